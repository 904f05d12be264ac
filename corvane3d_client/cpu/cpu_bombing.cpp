#include "cpu_bombing.h"

#include <cmath>
#include <set>

#include "cpu_escape.h"
#include "cpu_memory.h"
#include "cpu_sight.h"
#include "cpu_sphere.h"
#include "cpu_traits.h"
#include "danger_view.h"
#include "game_constants.h"
#include "planet_graph.h"
#include "vehicle.h"
#include "wall_block.h"

using namespace cpu;

namespace {
const int64_t kForever = DangerMap::kForever;
// How far along its strip each flame quad reaches, in world units at the bomb's height.
const double kFlameStepUnits = 3.0 * game::kPi / 180.0 * game::kBombRadius;
// A car this far from the flames of its own remote bombs sets them off.
const double kFiringReach = DangerMap::kCarReach + 1.5;
// A remote bomb this much beyond an enemy's reach is still worth laying in its way.
const double kMineReach = 15.0;

// Blocks that the flames of other bombs than zone will break anyway.
std::set<int> doomedBlocks(const PlanetGraph& graph, const DangerView& danger, int zone) {
    std::set<int> doomed;
    for (int i = 0; i < danger.count(); ++i) {
        if (i == zone || danger.zone(i).waiting) continue;
        int hint = -1;
        for (const FlameRect& r : danger.zone(i).rects) {
            hint = graph.nodeAt(r.centre, hint);
            if (graph.blocked(hint)) doomed.insert(hint);
        }
    }
    return doomed;
}

// What the blocks the zone alone breaks are worth.
double blocksWorth(const BombScene& scene, const DangerView& danger, int zone) {
    const PlanetGraph& graph = *scene.sight.graph;
    const std::set<int> doomed = doomedBlocks(graph, danger, zone);
    std::set<int> burnt;
    int hint = scene.node;
    for (const FlameRect& r : danger.zone(zone).rects) {
        hint = graph.nodeAt(r.centre, hint);
        if (graph.blocked(hint) && !doomed.count(hint) &&
            graph.block(hint)->contains(r.centre * (game::kBombRadius / game::kPlanetRadius)))
            burnt.insert(hint);
    }
    double value = 0.0;
    for (int b : burnt)
        value += b == scene.openNode ? 3.0 : 1.0;
    return value;
}

// Enemies in sight within the zone's flames, a trapped one worth most.
void addSeenPrey(const BombScene& scene, const DangerView& danger, int zone, BombWorth* worth) {
    const CpuTraits& t = scene.traits;
    const CpuSight& sight = scene.sight;
    const FlameZone& z = danger.zone(zone);
    // A remote bomb goes off the moment its owner is clear of it: the race to get out.
    int64_t deadline = z.start;
    if (z.waiting && zone == danger.count() - 1 && t.traps) {
        deadline = timeToClear(scene.self, *sight.graph, danger, sight.now, kFiringReach, kForever);
        if (deadline != kForever) deadline += t.slackMs;
    }
    for (const Vehicle* e : visibleEnemies(scene.self, sight)) {
        double d = DangerMap::distance(z, e->position());
        // A remote bomb lies in wait: an enemy close to its flames may well drive in.
        if (z.waiting && t.traps && d < DangerMap::kCarReach + kMineReach) worth->value += 1.0;
        if (d >= DangerMap::kCarReach + 0.5) continue;
        double hit = 1.5;
        ++worth->prey;
        if (t.traps && deadline != kForever &&
            timeToClear(*e, *sight.graph, danger, sight.now, DangerMap::kCarReach + 0.5,
                        deadline) == kForever) {
            hit = kTrapValue;
            worth->trap = true;
        }
        if (e->id() == sight.favouriteTarget) hit *= 1.5;
        worth->value += hit;
    }
}

// Hidden enemies are pressed where they last gave themselves away.
void addHiddenPrey(const BombScene& scene, const FlameZone& z, BombWorth* worth) {
    const std::vector<const Vehicle*> inSight = visibleEnemies(scene.self, scene.sight);
    for (const auto& s : scene.memory.sightings()) {
        bool seen = false;
        for (const Vehicle* e : inSight)
            seen = seen || e->id() == s.first;
        if (seen || scene.sight.now - s.second.at > CpuMemory::kFreshMs) continue;
        if (DangerMap::distance(z, s.second.position) < DangerMap::kCarReach + 3.0) {
            worth->value += 1.2;
            ++worth->prey;
        }
    }
}

// The aims worth turning for: the nearest enemy in reach (an aiming mind), the block to open.
std::vector<Vector3> aimTargets(const BombScene& scene, const Vector3& p, double reach) {
    const PlanetGraph& graph = *scene.sight.graph;
    std::vector<Vector3> targets;
    if (scene.traits.aims) {
        const Vehicle* prey = nullptr;
        double best = reach;
        for (const Vehicle* e : visibleEnemies(scene.self, scene.sight)) {
            double d = arcUnits(p, e->position());
            if (e->id() == scene.sight.favouriteTarget) d *= 0.8;
            if (d < best) {
                best = d;
                prey = e;
            }
        }
        if (prey) targets.push_back(unit(prey->position()));
    }
    if (scene.opening && scene.openNode >= 0 && graph.blocked(scene.openNode) &&
        arcUnits(p, graph.centre(scene.openNode)) < reach)
        targets.push_back(graph.centre(scene.openNode));
    return targets;
}

// The smallest turn (radians) that lines one of the three flame strips up with d; sets least to
// its size.
double stripTurn(const Vector3& f, const Vector3& d, const Vector3& p, double* least) {
    double turn = 0.0;
    *least = 10.0;
    for (int k = 0; k < 3; ++k) {
        Vector3 strip = f;
        strip.rotateAround(k * 2.0 * game::kPi / 3.0, p);
        double a = signedAngle(strip, d, p);
        if (std::fabs(a) < *least) {
            *least = std::fabs(a);
            turn = a;
        }
    }
    return turn;
}
} // namespace

BombWorth bombWorth(const BombScene& scene, const DangerView& danger, int zone) {
    BombWorth worth;
    worth.value = blocksWorth(scene, danger, zone);
    addSeenPrey(scene, danger, zone, &worth);
    addHiddenPrey(scene, danger.zone(zone), &worth);
    return worth;
}

bool findBombAim(const BombScene& scene, const DangerView& danger, BombAim* aim) {
    const Vehicle& self = scene.self;
    const PlanetGraph& graph = *scene.sight.graph;
    if (self.bombsAvailable() <= 0) return false;
    const Vector3 p = unit(self.position());
    const double reach = self.flameRange() * kFlameStepUnits + 6.0;
    const Vector3 f = forwardOf(p, self.heading());
    for (const Vector3& target : aimTargets(scene, p, reach)) {
        double least = 0.0;
        double turn = stripTurn(f, towards(p, target), p, &least);
        if (least < 3.0 * game::kPi / 180.0) continue;
        Vector3 heading = self.heading();
        heading.rotateAround(turn, p);
        if (!graph.carFits(p, heading, scene.node)) continue;
        const FlameZone drop = DangerMap::dropZone(
            p, heading, self.flameRange(), self.remoteControl(), self.id(), scene.sight.now);
        if (bombWorth(scene, danger.with(drop), danger.count()).value < scene.traits.minBombValue)
            continue;
        aim->heading = heading;
        aim->ticks = static_cast<int>(degreesOf(least) / (kTurnDegreesPerTick * self.speed())) + 3;
        return true;
    }
    return false;
}

bool shouldFireRemote(const Vehicle& self, const DangerView& danger,
                      const std::vector<Vector3>& targets, int64_t now, int64_t holdingSince,
                      const CpuTraits& traits) {
    bool holding = false;
    for (int i = 0; i < danger.count(); ++i) {
        const FlameZone& z = danger.zone(i);
        if (z.owner != self.id() || !z.remote) continue;
        if (DangerMap::distance(z, self.position()) < kFiringReach) return false;
        holding = holding || z.waiting;
    }
    if (!holding || holdingSince < 0) return false;
    for (const Vector3& e : targets) {
        for (int i = 0; i < danger.count(); ++i) {
            const FlameZone& z = danger.zone(i);
            if (z.owner == self.id() && z.waiting &&
                DangerMap::distance(z, e) < DangerMap::kCarReach)
                return true;
        }
    }
    int64_t held = now - holdingSince;
    return held >= traits.remoteHoldMs ||
           (self.bombsAvailable() == 0 && held >= traits.remoteHoldMs / 3);
}
