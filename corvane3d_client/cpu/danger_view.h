// The live bombs' zones as a mind weighs them, with at most one bomb it only thinks of dropping
// after them; the map underneath is never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "danger_map.h"

class DangerView {
  public:
    explicit DangerView(const DangerMap& map) : map_(&map) {}

    // The same zones with extra after them (index count() of this view); extra must outlive the
    // view returned.
    DangerView with(const FlameZone& extra) const {
        DangerView v(*map_);
        v.extra_ = &extra;
        return v;
    }

    int count() const { return map_->count() + (extra_ ? 1 : 0); }
    const FlameZone& zone(int i) const { return i < map_->count() ? map_->zone(i) : *extra_; }

    // As DangerMap::burning, over the map's zones and the extra one (judge has an entry for each).
    bool burning(Vector3 p, double reach, int64_t from, int64_t to,
                 const std::vector<int8_t>* judge = nullptr) const;
    // As DangerMap::lastBurn, over the map's zones and the extra one.
    int64_t lastBurn(Vector3 p, double reach, const std::vector<int8_t>* judge = nullptr) const;

  private:
    const DangerMap* map_;
    const FlameZone* extra_ = nullptr;
};
