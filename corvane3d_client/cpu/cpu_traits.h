// What a computer opponent of each level is like (how quickly it reacts, how boldly it bombs, how
// carefully it drives), and the dice it throws for its own choices.
#pragma once

#include <cstdint>

struct CpuTraits {
    int64_t reactionMs; // a bomb of another car is noticed this long after it appears
    int64_t replanMs;   // goals are chosen again this often
    int64_t escapeReplanMs;
    int64_t bombLookMs;   // a drop is considered this often
    double bombChance;    // share of the considered drops that are made
    int64_t dropMarginMs; // a dropped bomb must leave this much time at the safe place
    int64_t slackMs;      // uncertainty of every planned arrival ...
    double slackGrowth;   // ... growing with the time ahead
    double transitReach;  // flames this close to the car's centre count while passing
    double restReach;     // and where it stops
    double misjudgeChance;
    double minBombValue;
    bool aims;
    bool traps;
    bool picky;
    bool cautious; // roams clear of flames to come
    int64_t remoteHoldMs;
    int searchBudget;
};

// The traits of a level: hard for kCpuHard and above, easy below.
const CpuTraits& cpuTraitsOf(int32_t level);

// A mind's own generator: the same seed gives the same choices, whatever else draws numbers.
class CpuRandom {
  public:
    // Seed 0 is replaced by a fixed non-zero seed.
    explicit CpuRandom(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}

    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A draw in [0, 1).
    double chance() { return (next() >> 8) / 16777216.0; }

  private:
    uint32_t state_;
};
