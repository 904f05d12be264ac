/*
 * Reads the danger view as one mind does, and plans that mind's escapes from it. judge rebuilds
 * three lists that line up with the zone indices, where -1 leaves a zone out. judgeDrop and
 * dropJudged append and remove one entry, in step with a bomb added as the last zone. mindRules
 * points RouteRules at those lists, so the rules must not outlive the judge.
 */
#include "cpu_escape.h"

#include "cpu_traits.h"
#include "danger_view.h"
#include "planet_graph.h"
#include "vehicle.h"

namespace {
// Misjudgements remembered at most, by bomb, before they are drawn anew.
const size_t kMostMisjudged = 400;
// The search for the time to get clear of a bomb expands this many nodes at most.
const int kClearBudget = 150;
} // namespace

void ZoneJudge::judge(const Vehicle& self, const DangerView& danger, int64_t now,
                      const CpuTraits& traits, CpuRandom& random) {
    const int n = danger.count();
    transit_.assign(n, 0);
    rest_.assign(n, 0);
    lurking_.assign(n, -1);
    for (int i = 0; i < n; ++i) {
        const FlameZone& z = danger.zone(i);
        const bool own = z.owner == self.id();
        // Its own bombs that wait for a remote control it no longer has never go off.
        const bool orphan = own && z.waiting && !self.remoteControl();
        // With reactionMs 300, another car's zone first seen at 1000 stays left out while now is
        // below 1300.
        if (orphan || (!own && now < z.seenAt + traits.reactionMs)) {
            transit_[i] = rest_[i] = -1;
            continue;
        }
        // Keyed by owner and bomb number, so the draw is made once per bomb and kept across ticks.
        auto key = std::make_pair(z.owner, z.number);
        auto found = misjudged_.find(key);
        if (found == misjudged_.end())
            found = misjudged_.emplace(key, random.chance() < traits.misjudgeChance).first;
        // A range of 1 is never shortened.
        int8_t shortBy = found->second && z.range > 1 ? 1 : 0;
        rest_[i] = shortBy;
        // A waiting bomb is left out while passing but still counts where the car stops; only
        // other cars' waiting bombs are lurking.
        transit_[i] = z.waiting ? -1 : shortBy;
        if (z.waiting && !own) lurking_[i] = shortBy;
    }
    // Clearing drops every remembered draw, so bombs still around are drawn again.
    if (misjudged_.size() > kMostMisjudged) misjudged_.clear();
}

void ZoneJudge::judgeDrop(const FlameZone& zone) {
    // Judged exactly, with no reaction delay or misjudgement.
    transit_.push_back(zone.waiting ? -1 : 0);
    rest_.push_back(0);
    lurking_.push_back(-1);
}

void ZoneJudge::dropJudged() {
    transit_.pop_back();
    rest_.pop_back();
    lurking_.pop_back();
}

RouteRules mindRules(const ZoneJudge& judge, const CpuTraits& traits, int64_t now,
                     const ClosedGates* closed) {
    RouteRules rules;
    rules.transit = &judge.transit();
    rules.rest = &judge.rest();
    rules.lurking = &judge.lurking();
    rules.now = now;
    rules.budget = traits.searchBudget;
    rules.transitReach = traits.transitReach;
    rules.restReach = traits.restReach;
    rules.slack = traits.slackMs;
    rules.slackGrowth = traits.slackGrowth;
    rules.closed = closed;
    return rules;
}

CpuRoute escapeRoute(const RouteStart& start, const PlanetGraph& graph, const DangerView& danger,
                     RouteRules rules, bool* desperate) {
    *desperate = false;
    CpuRoute strict = findRoute(start, graph, danger, rules);
    if (strict.reached) return strict;
    // Trapped by the timing: run through flames that have not started yet, around burning ones.
    std::vector<int8_t> loose = *rules.transit;
    for (size_t i = 0; i < loose.size(); ++i)
        if (danger.zone(static_cast<int>(i)).start > rules.now) loose[i] = -1;
    rules.transit = &loose;
    rules.desperate = true;
    // With no slack, the desperate search passes as close to flames as their times allow.
    rules.slack = 0;
    rules.slackGrowth = 0.0;
    CpuRoute flight = findRoute(start, graph, danger, rules);
    *desperate = true;
    // strict is kept only when it found a way of more than one point.
    if (flight.reached || strict.points.size() <= 1) return flight;
    return strict;
}

int64_t timeToClear(const Vehicle& car, const PlanetGraph& graph, const DangerView& danger,
                    int64_t now, double reach, int64_t by) {
    const int n = danger.count();
    std::vector<int8_t> transit(n, 0), rest(n, -1);
    for (int i = 0; i < n; ++i)
        if (danger.zone(i).waiting) transit[i] = -1;
    // Only the newest zone counts where the car ends, so at least one zone is needed.
    rest[n - 1] = 0;
    RouteRules rules;
    rules.transit = &transit;
    rules.rest = &rest;
    rules.now = now;
    rules.restBy = by;
    rules.budget = kClearBudget;
    rules.transitReach = DangerMap::kCarReach;
    rules.restReach = reach;
    rules.slack = 0;
    rules.slackGrowth = 0.0;
    CpuRoute r = findRoute(routeStart(car, graph, -1), graph, danger, rules);
    // The arrival at the last point, when the car rests clear.
    return r.reached ? r.times.back() : DangerMap::kForever;
}

bool routeStillGood(const CpuRoute& route, size_t next, const DangerView& danger,
                    const ZoneJudge& judge, const CpuTraits& traits, int64_t now) {
    for (size_t k = next; k < route.points.size(); ++k) {
        int64_t at = route.times[k];
        // With slackMs 100 and slackGrowth 0.1, a point 2000 ms ahead is checked from 300 ms
        // before its time to 300 ms after.
        int64_t slack = traits.slackMs + static_cast<int64_t>(traits.slackGrowth * (at - now));
        if (danger.burning(route.points[k], traits.transitReach, at - slack, at + slack,
                           &judge.transit()))
            return false;
    }
    return true;
}
