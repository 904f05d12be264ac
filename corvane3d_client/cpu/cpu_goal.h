// What a computer opponent goes after: an item it wants, an enemy it knows of (or the wall between
// them), a block worth opening, or somewhere else when it has lingered too long.
#pragma once

#include <cstdint>
#include <vector>

#include "cpu_memory.h"

struct CpuSight;
struct CpuTraits;
class CpuRandom;
class Vehicle;

namespace cpu {
enum Goal : int { kNoGoal = 0, kGoItem = 1, kGoEnemy = 2, kGoOpen = 3, kGoWander = 4 };
}

// A goal chosen: the node to drive to, and for kGoOpen the blocked node to open from there.
struct CpuGoal {
    cpu::Goal goal = cpu::kNoGoal;
    int node = -1;
    int opens = -1;
};

// What a goal is chosen from besides the sight: the mind's traits, memory and dice, the car's
// node, whether it is restless, and its judgement of waiting remote bombs.
struct GoalScene {
    const Vehicle& self;
    const CpuSight& sight;
    const CpuTraits& traits;
    const CpuMemory& memory;
    CpuRandom& random;
    int node;
    bool restless;
    const std::vector<int8_t>& lurking;
};

// The most promising goal for the car, or kNoGoal when nothing can be reached.
CpuGoal chooseGoal(const GoalScene& scene);

// True when the car would go for item (a picky mind only for what it lacks).
bool wantsItem(const Vehicle& self, int32_t item, const CpuSight& sight, const CpuTraits& traits);
// Per node, how much a picky mind avoids the uncovered item there: 0 not, 1 passed at a cost, 2
// never entered unless fleeing for its life.
std::vector<uint8_t> unwantedItems(const Vehicle& self, const CpuSight& sight,
                                   const CpuTraits& traits);
