// Ways across the planet planned against the clock: from the car's place, through the gates
// between triangles, to a goal or to any place no flame will reach, passing no flame while it
// burns.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "danger_map.h"
#include "vector3.h"

class DangerView;
class PlanetGraph;
class Vehicle;

// One way across the planet planned against the clock.
struct CpuRoute {
    std::vector<int> nodes;      // graph nodes, the start node first
    std::vector<Vector3> points; // unit points to drive through, the last one the goal
    std::vector<int64_t> times;  // when the car is expected at each point
    std::vector<int64_t> holds;  // before this time the car waits instead of heading there
    bool reached = false;        // false: the best the search found, not its goal
};

// Where a search starts: the car's unit position and heading, its speed (at least 1) and node.
struct RouteStart {
    Vector3 position;
    Vector3 heading;
    int32_t speed;
    int node;
};

// Gates between two nodes (either way round) closed until the time given.
using ClosedGates = std::map<std::pair<int, int>, int64_t>;

// What a search may cross and where it may end. The judge lists have one entry per zone (below 0:
// ignored, above 0: that many quads short).
struct RouteRules {
    const std::vector<int8_t>* transit = nullptr;
    const std::vector<int8_t>* rest = nullptr;
    const std::vector<int8_t>* lurking = nullptr;
    const std::vector<uint8_t>* goals = nullptr; // nullptr: any place safe to rest at
    int64_t now = 0;
    int64_t restBy = DangerMap::kForever;
    int budget = 400;
    double transitReach = 7.0;
    double restReach = 9.0;
    int64_t slack = 100;
    double slackGrowth = 0.1;
    // Keep clear of every flame still to come, not only of those burning as the car passes.
    bool cautious = false;
    // Nodes whose uncovered item the car would rather not pick up: 1 passed at a cost, 2 not
    // entered unless fleeing for its life.
    const std::vector<uint8_t>* shun = nullptr;
    bool desperate = false;
    const ClosedGates* closed = nullptr;
};

// Where car v starts a search; hint is a node near it (or -1).
RouteStart routeStart(const Vehicle& v, const PlanetGraph& graph, int hint);

// The earliest-arriving way from start to a goal node (with no goals: to a place safe to rest at
// by rules.restBy), passing no flame while it may burn. When the goal is out of reach within the
// budget, the best way found instead (reached false), or an empty route when there is none; with
// no goals that is the place the flames leave soonest.
CpuRoute findRoute(const RouteStart& start, const PlanetGraph& graph, const DangerView& danger,
                   const RouteRules& rules);
