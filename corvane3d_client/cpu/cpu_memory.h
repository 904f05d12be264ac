// What a computer opponent knows of the other cars: those it sees now, and where the hidden ones
// last showed themselves (a bomb or a vanished item where no car is seen betrays a cloaked one).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "vector3.h"

struct CpuSight;
class Vehicle;

// The enemies self sees: other cars with energy left, not cloaked, except a computer car heard
// close by under its cloak.
std::vector<const Vehicle*> visibleEnemies(const Vehicle& self, const CpuSight& sight);
// Other cars still in the game, hidden ones included.
int rivalCount(const Vehicle& self, const CpuSight& sight);

class CpuMemory {
  public:
    struct Sighting {
        Vector3 position;
        int64_t at;
    };
    // A place where an enemy was seen (or betrayed itself) this recently is where it is.
    static constexpr int64_t kFreshMs = 1500;

    // Takes in what self sees at this tick; the first call also starts the silence clock.
    void remember(const Vehicle& self, const CpuSight& sight);
    // Where enemies are now, as far as self knows: those in sight and fresh signs of hidden ones.
    std::vector<Vector3> targets(const Vehicle& self, int64_t now) const;
    // Where each enemy still in the game was last seen (or betrayed itself), by id.
    const std::map<int32_t, Sighting>& sightings() const { return seen_; }
    // When any enemy was last seen or gave itself away.
    int64_t lastContact() const { return lastContact_; }

  private:
    void noteBetrayingBombs(const Vehicle& self, const CpuSight& sight);
    void noteVanishedItems(const Vehicle& self, const CpuSight& sight);

    std::map<int32_t, Sighting> seen_;
    std::vector<int32_t> items_;
    int64_t lastContact_ = 0;
};
