#include "cpu_memory.h"

#include <algorithm>
#include <iterator>

#include "cpu_sight.h"
#include "cpu_sphere.h"
#include "danger_map.h"
#include "item_kind.h"
#include "planet_graph.h"
#include "vehicle.h"
#include "wall_block.h"

using cpu::arcUnits;

namespace {
// A cloaked computer car is heard by the other minds within this distance.
const double kHearingUnits = 40.0;
// A bomb or a vanished item this close to a car in sight is that car's doing.
const double kExplainedUnits = 12.0;

// True when a car in sight is near p and so explains what happened there.
bool explained(const CpuSight& sight, const Vector3& p) {
    bool any = false;
    for (const Vehicle* v : sight.cars)
        if (!v->cloak() && arcUnits(v->position(), p) < kExplainedUnits) any = true;
    return any;
}
} // namespace

std::vector<const Vehicle*> visibleEnemies(const Vehicle& self, const CpuSight& sight) {
    std::vector<const Vehicle*> out;
    for (const Vehicle* v : sight.cars) {
        if (v == &self || v->id() == self.id() || v->energy() <= 0) continue;
        if (v->cloak() && (std::find(sight.fellows.begin(), sight.fellows.end(), v->id()) ==
                               sight.fellows.end() ||
                           arcUnits(self.position(), v->position()) > kHearingUnits))
            continue;
        out.push_back(v);
    }
    return out;
}

int rivalCount(const Vehicle& self, const CpuSight& sight) {
    int count = 0;
    for (const Vehicle* v : sight.cars)
        if (v->id() != self.id() && v->energy() > 0) ++count;
    return count;
}

void CpuMemory::remember(const Vehicle& self, const CpuSight& sight) {
    if (lastContact_ == 0) lastContact_ = sight.now;
    for (const Vehicle* v : visibleEnemies(self, sight))
        seen_[v->id()] = {unit(v->position()), sight.now};
    noteBetrayingBombs(self, sight);
    noteVanishedItems(self, sight);
    for (auto s = seen_.begin(); s != seen_.end();) {
        bool alive = false;
        for (const Vehicle* v : sight.cars)
            alive = alive || (v->id() == s->first && v->energy() > 0);
        s = alive ? std::next(s) : seen_.erase(s);
    }
    for (const auto& s : seen_)
        lastContact_ = std::max(lastContact_, s.second.at);
}

// A bomb that appears where no car is seen betrays a cloaked one.
void CpuMemory::noteBetrayingBombs(const Vehicle& self, const CpuSight& sight) {
    for (int i = 0; i < sight.danger->count(); ++i) {
        const FlameZone& z = sight.danger->zone(i);
        if (z.seenAt != sight.now || z.owner == self.id()) continue;
        if (!explained(sight, z.origin)) seen_[z.owner] = {z.origin, sight.now};
    }
}

// So does an item that vanishes where no car is seen: the cloaked car seen longest ago took it.
void CpuMemory::noteVanishedItems(const Vehicle& self, const CpuSight& sight) {
    const Vehicle* hidden = nullptr;
    for (const Vehicle* v : sight.cars)
        if (v->id() != self.id() && v->cloak() && v->energy() > 0 &&
            (!hidden || seen_[v->id()].at < seen_[hidden->id()].at))
            hidden = v;
    if (items_.size() != static_cast<size_t>(kPlanetTriangleCount))
        items_.assign(kPlanetTriangleCount, kItemNone);
    for (int n = 0; n < kPlanetTriangleCount; ++n) {
        const WallBlock* b = sight.graph->block(n);
        int32_t item = b && b->state() != 0 ? b->item() : kItemNone;
        if (item == kItemNone && items_[n] != kItemNone && hidden &&
            !explained(sight, sight.graph->centre(n)))
            seen_[hidden->id()] = {sight.graph->centre(n), sight.now};
        items_[n] = item;
    }
}

std::vector<Vector3> CpuMemory::targets(const Vehicle& self, int64_t now) const {
    std::vector<Vector3> out;
    for (const auto& s : seen_)
        if (s.first != self.id() && now - s.second.at <= kFreshMs) out.push_back(s.second.position);
    return out;
}
