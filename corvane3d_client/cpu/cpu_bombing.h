// When a computer opponent drops a bomb, turns first so its flames catch more, and sets off its
// remote bombs: what a bomb would break and whom it would catch, before the car decides.
#pragma once

#include <cstdint>
#include <vector>

#include "vector3.h"

namespace cpu {
// What a bomb is worth that an enemy in its flames cannot get away from.
constexpr double kTrapValue = 8.0;
} // namespace cpu

class CpuMemory;
struct CpuSight;
struct CpuTraits;
class DangerView;
class Vehicle;

// What a bomb would be worth, and the enemies in its flames.
struct BombWorth {
    double value = 0.0;
    int prey = 0;      // enemies (seen or betrayed) in its flames
    bool trap = false; // one of them could not get away
};

// Everything a bomb is weighed against: the car, what it sees and knows, and where it is going.
struct BombScene {
    const Vehicle& self;
    const CpuSight& sight;
    const CpuTraits& traits;
    const CpuMemory& memory;
    int node;     // the car's node
    int openNode; // the block the car last meant to open, -1 for none
    bool opening; // and it still does
};

// What the bomb of zone (a zone of danger; the newest one is the bomb in question) is worth:
// blocks its flames alone would break (the one to open counts thrice), enemies caught or trapped,
// and for a remote bomb of a trapping mind, enemies near enough to drive in.
BombWorth bombWorth(const BombScene& scene, const DangerView& danger, int zone);

// A heading the car could turn to where it stands so that a bomb dropped then catches an enemy (an
// aiming mind) or breaks the block to open, worth at least the traits' least value; with the ticks
// the turn may take.
struct BombAim {
    Vector3 heading;
    int ticks = 0;
};
bool findBombAim(const BombScene& scene, const DangerView& danger, BombAim* aim);

// True when the car should set off its remote bombs now: clear of their flames, and either an
// enemy is in them or they have waited long enough (since holdingSince, -1 for not waiting).
bool shouldFireRemote(const Vehicle& self, const DangerView& danger,
                      const std::vector<Vector3>& targets, int64_t now, int64_t holdingSince,
                      const CpuTraits& traits);
