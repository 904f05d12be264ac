/*
 * Answers the same questions as a DangerMap, but with one optional extra zone added on top. The
 * extra zone takes the judge entry just after the map's zones, so judge then needs count() + 1
 * entries.
 */
#include "danger_view.h"

bool DangerView::burning(Vector3 p, double reach, int64_t from, int64_t to,
                         const std::vector<int8_t>* judge) const {
    if (map_->burning(p, reach, from, to, judge)) return true;
    if (!extra_) return false;
    const int shortBy = judge ? (*judge)[map_->count()] : 0;
    if (shortBy < 0 || extra_->end < from || extra_->start > to) return false;
    return DangerMap::distance(*extra_, p, shortBy) < reach;
}

int64_t DangerView::lastBurn(Vector3 p, double reach, const std::vector<int8_t>* judge) const {
    int64_t last = map_->lastBurn(p, reach, judge);
    if (!extra_) return last;
    const int shortBy = judge ? (*judge)[map_->count()] : 0;
    // The extra zone replaces last only when it ends later and reaches p.
    if (shortBy < 0 || extra_->end <= last) return last;
    return DangerMap::distance(*extra_, p, shortBy) < reach ? extra_->end : last;
}
