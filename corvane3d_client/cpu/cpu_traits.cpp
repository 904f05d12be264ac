/*
 * Builds the easy and hard trait sets once, as static constants, and hands out one of them by
 * level. The hard set reacts, replans and looks at drops sooner, makes every considered drop,
 * leaves a wider margin, plans with more slack and reach, and searches with a larger budget.
 */
#include "cpu_traits.h"

#include "cpu_sight.h"

namespace {

CpuTraits easyTraits() {
    CpuTraits t;
    t.reactionMs = 700;
    t.replanMs = 1200;
    t.escapeReplanMs = 600;
    t.bombLookMs = 500;
    t.bombChance = 0.35;
    t.dropMarginMs = 100;
    t.slackMs = 40;
    t.slackGrowth = 0.05;
    t.transitReach = 6.9;
    t.restReach = 8.0;
    t.misjudgeChance = 0.25;
    t.minBombValue = 1.0;
    t.aims = false;
    t.traps = false;
    t.picky = false;
    t.cautious = false;
    t.remoteHoldMs = 2500;
    t.searchBudget = 250;
    return t;
}

CpuTraits hardTraits() {
    CpuTraits t;
    t.reactionMs = 250;
    t.replanMs = 400;
    t.escapeReplanMs = 200;
    t.bombLookMs = 120;
    t.bombChance = 1.0;
    t.dropMarginMs = 700;
    t.slackMs = 120;
    t.slackGrowth = 0.15;
    t.transitReach = 7.6;
    t.restReach = 10.0;
    t.misjudgeChance = 0.0;
    t.minBombValue = 1.0;
    t.aims = true;
    t.traps = true;
    t.picky = true;
    t.cautious = true;
    t.remoteHoldMs = 3000;
    t.searchBudget = 600;
    return t;
}

const CpuTraits kEasyTraits = easyTraits();
const CpuTraits kHardTraits = hardTraits();

} // namespace

// Every level below kCpuHard, kCpuParked and negative values included, gets the easy set; the
// reference stays valid for the whole program.
const CpuTraits& cpuTraitsOf(int32_t level) {
    return level >= kCpuHard ? kHardTraits : kEasyTraits;
}
