/*
 * Turns each live bomb into a FlameZone: surface rectangles plus a window of clock times in which
 * they may burn. rebuild is meant to run once per tick with the bomb list. A bomb matched to a
 * zone of the previous list keeps that zone's geometry and seenAt, and only its times are
 * refreshed. The queries test each point first against a cone around the bomb, then measure to the
 * nearest rectangle. Any judge list is indexed in zone order, so it needs at least count()
 * entries.
 */
#include "danger_map.h"

#include <algorithm>
#include <cmath>

#include "bomb.h"
#include "game_constants.h"
#include "planet_graph.h"

namespace {
using game::kBombRadius;
using game::kFlameMs;
using game::kFuseMs;
using game::kPlanetRadius;
// A fuse runs out during a tick, and flames are applied until the tick after they die.
using game::kTickMs;
const double kFar = 1e9;

bool sameBomb(const FlameZone& a, const FlameZone& b) {
    return a.owner == b.owner && a.number == b.number && a.origin == b.origin;
}
} // namespace

// Flame geometry comes in bomb-radius units and is scaled by down onto the planet's surface.
// rebuild passes the bomb's own position, while dropZone first scales a unit position by
// kBombRadius.
FlameZone DangerMap::makeZone(Vector3 position, Vector3 heading, int32_t range) {
    FlameZone zone;
    zone.origin = unit(position);
    zone.range = range;
    std::vector<FlameQuad> quads;
    buildFlameGeometry(position, heading, range, quads);
    const double down = kPlanetRadius / kBombRadius;
    double extent = 0.0;
    Vector3 ground = zone.origin * kPlanetRadius;
    for (size_t n = 0; n < quads.size(); ++n) {
        const FlameQuad& q = quads[n];
        FlameRect r;
        r.centre = flameQuadCentre(q) * down;
        Vector3 along = (q.corner[1] - q.corner[0]) * down;
        Vector3 across = (q.corner[3] - q.corner[0]) * down;
        r.halfAlong = along.length() / 2.0;
        r.halfAcross = across.length() / 2.0;
        r.along = unit(along);
        r.across = unit(across);
        // Steps repeat every range quads, so quads are taken as grouped by strip, nearest first.
        // With range 3, quads 0 to 5 get steps 0, 1, 2, 0, 1, 2.
        r.step = range > 0 ? static_cast<int32_t>(n % range) : 0;
        zone.rects.push_back(r);
        for (const Vector3& c : q.corner)
            extent = std::max(extent, (c * down - ground).length());
    }
    // The cone half-angle covers the farthest corner plus the widest query reach, capped at pi.
    // With an extent of 20 units, any point more than (20 + 16) / kPlanetRadius radians from the
    // origin is far.
    zone.reachCos = std::cos(std::min(game::kPi, (extent + kMaxReach) / kPlanetRadius));
    return zone;
}

void DangerMap::rebuild(List<Bomb>& bombs, int64_t now) {
    std::vector<FlameZone> before;
    before.swap(zones_);
    for (Bomb* b = bombs.first(); b; b = bombs.next()) {
        // Bombs with no owner, and bombs whose flames have already hurt a car, get no zone.
        if (b->owner() <= 0 || b->hitDone()) continue;
        FlameZone probe;
        probe.owner = b->owner();
        probe.number = b->number();
        probe.origin = unit(b->position());
        const FlameZone* old = nullptr;
        // A bomb is matched by owner, number and origin together; with several matches the last
        // one wins.
        for (const FlameZone& z : before)
            if (sameBomb(z, probe)) old = &z;
        FlameZone zone = old ? *old : makeZone(b->position(), b->heading(), b->range());
        zone.owner = b->owner();
        zone.number = b->number();
        if (!old) zone.seenAt = now;
        zone.remote = b->remote() != 0;
        zone.waiting = false;
        // An exploded bomb burns from now until its deadline. A remote bomb not yet set off may
        // burn from now on without end. A fused bomb burns from its deadline for kFlameMs plus one
        // tick.
        if (b->exploded()) {
            zone.start = now;
            zone.end = b->deadlineMs();
        } else if (b->remote()) {
            zone.waiting = true;
            zone.start = now;
            zone.end = kForever;
        } else {
            zone.start = b->deadlineMs();
            zone.end = b->deadlineMs() + kFlameMs + kTickMs;
        }
        zones_.push_back(zone);
    }
}

FlameZone DangerMap::dropZone(Vector3 position, Vector3 heading, int32_t range, uint8_t remote,
                              int32_t owner, int64_t now) {
    FlameZone zone = makeZone(position * kBombRadius, heading, range);
    zone.owner = owner;
    zone.seenAt = now;
    zone.remote = remote != 0;
    zone.waiting = remote != 0;
    // A fused drop at now 1000 may burn from 1000 + kFuseMs until one flame time and one tick
    // after that.
    zone.start = remote ? now : now + kFuseMs;
    zone.end = remote ? kForever : now + kFuseMs + kFlameMs + kTickMs;
    return zone;
}

double DangerMap::distance(const FlameZone& zone, Vector3 p, int shortBy) {
    Vector3 u = unit(p);
    if (u.dot(zone.origin) < zone.reachCos) return kFar;
    Vector3 q = u * kPlanetRadius;
    // With range 4 and shortBy 1, only steps 0 to 2 of each strip count.
    const int32_t lastStep = zone.range - shortBy;
    double best = kFar;
    for (const FlameRect& r : zone.rects) {
        if (r.step >= lastStep) continue;
        Vector3 d = q - r.centre;
        // Each offset is clamped at the rectangle's half-size, so a point inside the rectangle is
        // at 0. The offset normal to the rectangle's plane is left out.
        double a = std::max(0.0, std::fabs(d.dot(r.along)) - r.halfAlong);
        double c = std::max(0.0, std::fabs(d.dot(r.across)) - r.halfAcross);
        best = std::min(best, std::sqrt(a * a + c * c));
    }
    return best;
}

std::vector<int> DangerMap::coveredNodes(const FlameZone& zone, const PlanetGraph& graph,
                                         double reach) {
    std::vector<int> nodes;
    // Each node centre is measured against every quad of the zone (shortBy 0).
    for (int n = 0; n < PlanetGraph::kNodeCount; ++n)
        if (distance(zone, graph.centre(n)) < reach) nodes.push_back(n);
    return nodes;
}

bool DangerMap::burning(Vector3 p, double reach, int64_t from, int64_t to,
                        const std::vector<int8_t>* judge) const {
    for (size_t i = 0; i < zones_.size(); ++i) {
        const FlameZone& z = zones_[i];
        int shortBy = judge ? (*judge)[i] : 0;
        // The time windows overlap inclusively: a zone ending exactly at from still counts.
        if (shortBy < 0 || z.end < from || z.start > to) continue;
        if (distance(z, p, shortBy) < reach) return true;
    }
    return false;
}

int64_t DangerMap::lastBurn(Vector3 p, double reach, const std::vector<int8_t>* judge) const {
    int64_t last = -1;
    for (size_t i = 0; i < zones_.size(); ++i) {
        const FlameZone& z = zones_[i];
        int shortBy = judge ? (*judge)[i] : 0;
        // Zones that could not raise the latest time found so far are not measured at all.
        if (shortBy < 0 || z.end <= last) continue;
        if (distance(z, p, shortBy) < reach) last = z.end;
    }
    return last;
}
