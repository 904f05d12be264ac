// The mind of a computer opponent: it picks goals (items, enemies, blocks worth opening), finds a
// way there that no flame will cross while it passes, steers its car along it with the same
// inputs a player has, drops bombs it can outrun and escapes the flames of every bomb it knows of.
// It reads what it is shown and changes nothing of the game: what it wants done is its action.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu_escape.h"
#include "cpu_goal.h"
#include "cpu_memory.h"
#include "cpu_route.h"
#include "cpu_sight.h"
#include "cpu_steer.h"
#include "cpu_traits.h"
#include "vector3.h"

class DangerView;
struct BombScene;

// What a mind has done so far, for whoever studies its play.
struct CpuStats {
    int32_t dropsForBlocks = 0; // bombs dropped for the blocks they break
    int32_t dropsPressing = 0;  // with an enemy in the flames that could still get away
    int32_t dropsTrapping = 0;  // with an enemy in the flames that could not
    int32_t remoteFirings = 0;
    int32_t unsticks = 0;
    int32_t desperateEscapes = 0;
};

class CpuDriver {
  public:
    // A mind of level (easy or hard) whose random choices come from its own generator.
    CpuDriver(int32_t level, uint32_t seed);

    // Decides the car's inputs for this tick.
    CpuAction think(const Vehicle& self, const CpuSight& sight);

    // How the car would leave the zones around it: the earliest-arriving way to a place no known
    // flame will reach, avoiding flames on the way (exposed for tests and tools).
    CpuRoute planEscape(const Vehicle& car, const CpuSight& sight);
    // True when a bomb dropped now, where the car stands, leaves it a way out in time; that way
    // becomes the car's route.
    bool canOutrunBombHere(const Vehicle& car, const CpuSight& sight);

    int32_t level() const { return level_; }
    uint32_t seed() const { return seed_; }
    bool escaping() const { return mode_ == kEscape; }
    // What the car is after: 0 nothing, 1 an item, 2 an enemy, 3 a block to open, 4 wandering.
    int goal() const { return goal_; }
    const CpuRoute& route() const { return route_; }
    // A short account of the last decision, for watching a mind at work.
    const char* note() const { return note_; }
    const CpuStats& stats() const { return stats_; }

  private:
    enum Mode { kRoam, kEscape, kAim };

    void observe(const Vehicle& self, const CpuSight& sight, const DangerView& danger);
    void watchRemote(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                     CpuAction& action);
    void escapeIfThreatened(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                            bool unsafe);
    void lookForDrop(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                     bool unsafe, CpuAction& action);
    bool keepAiming(const Vehicle& self, int64_t now, CpuAction& action);
    void watchRestlessness(const Vector3& p, int64_t now);
    void roam(const Vehicle& self, const CpuSight& sight, const DangerView& danger);
    void unstick(const Vehicle& self, const CpuSight& sight);
    void drive(const Vehicle& self, const CpuSight& sight, CpuAction& action);
    void setGoal(const Vehicle& self, const CpuSight& sight, const DangerView& danger);
    CpuRoute escapeFrom(const Vehicle& car, const CpuSight& sight, const DangerView& danger);
    bool outrun(const Vehicle& car, const CpuSight& sight, const DangerView& danger);
    bool considerBomb(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                      double least);
    BombScene bombScene(const Vehicle& self, const CpuSight& sight) const;
    bool routeGood(const CpuSight& sight, const DangerView& danger) const;

    int32_t level_;
    uint32_t seed_;
    CpuRandom random_;
    Mode mode_ = kRoam;
    cpu::Goal goal_ = cpu::kNoGoal;
    int goalNode_ = -1;
    int openNode_ = -1;
    int node_ = -1;
    CpuRoute route_;
    size_t next_ = 0;
    int64_t plannedAt_ = -1;
    uint32_t plannedVersion_ = 0;
    int plannedZones_ = -1;
    int64_t nextBombLook_ = 0;
    int64_t holdingSince_ = -1;
    Vector3 aimHeading_;
    int aimTicks_ = 0;
    // Last seen place and heading, to notice a car that does not move as asked.
    Vector3 lastPosition_;
    Vector3 lastHeading_;
    char note_[160] = "";
    CpuStats stats_;
    int lastPrey_ = 0;
    bool lastTrap_ = false;
    int stuckTicks_ = 0;
    bool asked_ = false;
    int64_t wedgedUntil_ = -1;
    // Where the car has lingered since when, and until when it goes somewhere else instead.
    Vector3 anchor_;
    int64_t anchorAt_ = 0;
    int64_t restlessUntil_ = -1;
    CpuInputs recovery_;
    ClosedGates closed_;
    ZoneJudge judge_;
    CpuMemory memory_;
};
