// How a computer opponent drives along its route with a player's inputs, and how it works its car
// out of a corner where plain steering gets stuck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cpu_route.h"

struct CpuAction;
class PlanetGraph;
class Vehicle;

// Turn and move inputs, one pair per tick.
using CpuInputs = std::vector<std::pair<int32_t, int32_t>>;

// Sets the action's turn and move inputs that take the car towards the route's point next, first
// moving next past the points already reached or passed; the car waits while the point is held.
// Writes what it did into note (when a point is left to drive to). node is the car's node.
void steerAlong(const Vehicle& self, const CpuRoute& route, size_t& next, const PlanetGraph& graph,
                int node, int64_t now, CpuAction& action, char* note, size_t noteSize);

// Inputs (the last to be used first) that get the car from its place to within reach of target,
// or failing that furthest out of its corner; false when the car cannot move at all.
bool findRecovery(const Vehicle& self, const PlanetGraph& graph, const Vector3& target, int node,
                  CpuInputs& recovery);
