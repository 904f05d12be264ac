// What a computer opponent is shown of the game at one tick, and what it asks of its car in return.
#pragma once

#include <cstdint>
#include <vector>

class DangerMap;
class PlanetGraph;
class Vehicle;

enum CpuLevel : int32_t { kCpuParked = 0, kCpuEasy = 1, kCpuHard = 2 };

// What a computer opponent asks of its car for one tick, with the meaning the local player's
// inputs have in the game.
struct CpuAction {
    int32_t turnInput = 0; // -4, 0 or +4
    int32_t moveInput = 0; // -1 forward, 0, +1 backward
    bool dropBomb = false;
    bool fireRemote = false;
    // The car is wedged where plain steering cannot get it out: let it slide along the walls.
    bool slide = false;
};

// What a computer opponent sees at one tick. A mind only reads it: whatever it wants done comes
// back as its action.
struct CpuSight {
    const PlanetGraph* graph = nullptr;
    // Zones of the live bombs, rebuilt this tick.
    const DangerMap* danger = nullptr;
    // Every car still in the game, this one included.
    std::vector<const Vehicle*> cars;
    // The car a hard opponent hunts first (the local player), 0 for none.
    int32_t favouriteTarget = 0;
    // Ids of the other computer-driven cars: a mind hears one of them nearby even under a cloak.
    std::vector<int32_t> fellows;
    int64_t now = 0;
};
