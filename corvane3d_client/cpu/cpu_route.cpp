#include "cpu_route.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

#include "cpu_sphere.h"
#include "danger_view.h"
#include "planet_graph.h"
#include "vehicle.h"

using cpu::arcUnits;

namespace {
// A turn of this much is made while driving on, at no cost in time.
const double kFreeTurnDegrees = 20.0;
const double kSampleUnits = 4.0;
const int64_t kForever = DangerMap::kForever;
const int64_t kLurkPenaltyMs = 1500;
const int64_t kShunPenaltyMs = 4000;
const int64_t kNever = std::numeric_limits<int64_t>::max() / 2;
// A car that cannot go on waits for the flames to die this long at a time, this many times.
const int64_t kWaitStepMs = 250;
const int kMostWaits = 8;

// One straight stretch from a point to the next: when the car gets there, until when it waits
// before setting off, the extra cost of passing a lurking remote bomb, and its direction.
struct Leg {
    int64_t arrive = 0;
    int64_t hold = 0;
    int64_t cost = 0;
    Vector3 direction;
};

// Where a search ends: its node, the point driven to, and when.
struct RouteEnd {
    int node = -1;
    Vector3 point;
    int64_t time = 0;
    int64_t hold = 0;
};

class RouteSearch {
  public:
    RouteSearch(const RouteStart& start, const PlanetGraph& graph, const DangerView& danger,
                const RouteRules& rules);
    CpuRoute run();

  private:
    int64_t slackAt(int64_t t) const;
    bool mayLeave(const Vector3& a, int64_t t, int64_t depart, int64_t turnMs, bool here) const;
    bool clearWay(const Vector3& a, const Vector3& b, int64_t depart, int64_t turnMs,
                  int64_t driveMs, int samples, int64_t* penalty) const;
    bool leg(const Vector3& a, const Vector3& dirIn, const Vector3& b, int64_t t, bool here,
             Leg* out) const;
    bool reachGoal(int n, int64_t t);
    void relax(int n, int64_t t);
    CpuRoute assemble(const RouteEnd& end, bool reached) const;

    const PlanetGraph& graph_;
    const DangerView& danger_;
    const RouteRules& rules_;
    const double unitsPerMs_;
    const double degreesPerMs_;
    const bool lurk_;
    const int start_;
    std::vector<int64_t> arrival_;
    std::vector<int64_t> penalty_;
    std::vector<int64_t> hold_;
    std::vector<int> previous_;
    std::vector<Vector3> entry_;
    std::vector<Vector3> direction_;
    std::vector<uint8_t> done_;
    using Entry = std::pair<int64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open_;
    RouteEnd found_;
    RouteEnd fallback_;
    int64_t fallbackScore_ = std::numeric_limits<int64_t>::min();
};

RouteSearch::RouteSearch(const RouteStart& start, const PlanetGraph& graph,
                         const DangerView& danger, const RouteRules& rules)
    : graph_(graph), danger_(danger), rules_(rules),
      unitsPerMs_(cpu::kUnitsPerTick * start.speed / game::kTickMs),
      degreesPerMs_(cpu::kTurnDegreesPerTick * start.speed / game::kTickMs),
      lurk_(rules.lurking && std::any_of(rules.lurking->begin(), rules.lurking->end(),
                                         [](int8_t j) { return j >= 0; })),
      start_(start.node), arrival_(PlanetGraph::kNodeCount, kNever),
      penalty_(PlanetGraph::kNodeCount, 0), hold_(PlanetGraph::kNodeCount, 0),
      previous_(PlanetGraph::kNodeCount, -1), entry_(PlanetGraph::kNodeCount),
      direction_(PlanetGraph::kNodeCount), done_(PlanetGraph::kNodeCount, 0) {
    arrival_[start_] = rules.now;
    entry_[start_] = start.position;
    direction_[start_] = cpu::forwardOf(start.position, start.heading);
    open_.push({rules.now, start_});
}

int64_t RouteSearch::slackAt(int64_t t) const {
    return rules_.slack + static_cast<int64_t>(rules_.slackGrowth * (t - rules_.now));
}

// Whether the car may stay at a from t until it sets off at depart and has turned. Setting off at
// once from the car's own place is not questioned; staying on there is.
bool RouteSearch::mayLeave(const Vector3& a, int64_t t, int64_t depart, int64_t turnMs,
                           bool here) const {
    if (here && depart == t) return true;
    const int64_t from = here ? t : t - slackAt(t);
    const int64_t until = depart + turnMs + slackAt(depart);
    return !danger_.burning(a, rules_.transitReach, from, until, rules_.transit);
}

// Whether no flame is near the car driving from a to b; sets a penalty for passing where a remote
// bomb lurks.
bool RouteSearch::clearWay(const Vector3& a, const Vector3& b, int64_t depart, int64_t turnMs,
                           int64_t driveMs, int samples, int64_t* penalty) const {
    *penalty = 0;
    for (int i = 1; i <= samples; ++i) {
        double s = static_cast<double>(i) / samples;
        Vector3 p = cpu::between(a, b, s);
        int64_t at = depart + turnMs + static_cast<int64_t>(driveMs * s);
        int64_t slack = slackAt(at);
        int64_t from = rules_.cautious ? rules_.now : at - slack;
        if (danger_.burning(p, rules_.transitReach, from, at + slack, rules_.transit)) return false;
        if (lurk_ && *penalty == 0 &&
            danger_.burning(p, rules_.transitReach, rules_.now, kForever, rules_.lurking))
            *penalty = kLurkPenaltyMs;
    }
    return true;
}

// Whether the car, at a from time t, can turn and drive to b with no flame near it on the way
// (waiting at a for flames to die if need be).
bool RouteSearch::leg(const Vector3& a, const Vector3& dirIn, const Vector3& b, int64_t t,
                      bool here, Leg* out) const {
    double length = arcUnits(a, b);
    Vector3 d = length > 1e-6 ? cpu::towards(a, b) : dirIn;
    double turn = std::max(0.0, cpu::lineAngle(dirIn, d) - kFreeTurnDegrees);
    int64_t turnMs = static_cast<int64_t>(turn / degreesPerMs_);
    int64_t driveMs = static_cast<int64_t>(length / unitsPerMs_);
    int samples = std::max(1, static_cast<int>(std::ceil(length / kSampleUnits)));
    for (int wait = 0; wait <= kMostWaits; ++wait) {
        int64_t depart = t + wait * kWaitStepMs;
        int64_t penalty = 0;
        if (!mayLeave(a, t, depart, turnMs, here) ||
            !clearWay(a, b, depart, turnMs, driveMs, samples, &penalty))
            continue;
        out->arrive = depart + turnMs + driveMs;
        out->hold = wait > 0 ? depart : 0;
        out->cost = penalty;
        out->direction = d;
        return true;
    }
    return false;
}

// Tries to end the search at node n, reached at t; true when it ends there. Without goals, a
// place that cannot be rested at in time is kept as the fallback if the flames leave it soonest.
bool RouteSearch::reachGoal(int n, int64_t t) {
    const bool goal = rules_.goals ? (*rules_.goals)[n] != 0 : !graph_.blocked(n);
    if (!goal) return false;
    Vector3 target = (n == start_ && !rules_.goals) ? entry_[n] : graph_.centre(n);
    Leg l;
    if (!leg(entry_[n], direction_[n], target, t, n == start_, &l)) return false;
    bool rests = rules_.goals != nullptr;
    if (!rests) {
        int64_t last = danger_.lastBurn(target, rules_.restReach, rules_.rest);
        rests = last < 0 || last + rules_.slack < l.arrive;
    }
    if (rests && l.arrive <= rules_.restBy) {
        found_ = {n, target, l.arrive, l.hold};
        return true;
    }
    if (!rules_.goals) {
        int64_t lastBurn = danger_.lastBurn(target, rules_.restReach, rules_.rest);
        int64_t score = rests ? kForever - l.arrive : -lastBurn;
        if (score > fallbackScore_) {
            fallbackScore_ = score;
            fallback_ = {n, target, l.arrive, l.hold};
        }
    }
    return false;
}

void RouteSearch::relax(int n, int64_t t) {
    for (int m : graph_.neighbours(n)) {
        if (done_[m] || graph_.blocked(m)) continue;
        if (rules_.closed) {
            auto c = rules_.closed->find({n, m});
            if (c != rules_.closed->end() && c->second > rules_.now) continue;
        }
        Vector3 gate = graph_.portal(n, m);
        Leg l;
        if (!leg(entry_[n], direction_[n], gate, t, n == start_, &l)) continue;
        int64_t extra = l.cost + penalty_[n];
        if (rules_.shun && (*rules_.shun)[m] > 1 && !rules_.desperate) continue;
        if (rules_.shun && (*rules_.shun)[m]) extra += kShunPenaltyMs * (*rules_.shun)[m];
        if (l.arrive + extra < arrival_[m] + penalty_[m] || arrival_[m] == kNever) {
            arrival_[m] = l.arrive;
            hold_[m] = l.hold;
            penalty_[m] = extra;
            previous_[m] = n;
            entry_[m] = gate;
            direction_[m] = l.direction;
            open_.push({l.arrive + extra, m});
        }
    }
}

CpuRoute RouteSearch::run() {
    int expanded = 0;
    while (!open_.empty() && expanded < rules_.budget) {
        Entry e = open_.top();
        open_.pop();
        const int n = e.second;
        if (done_[n] || e.first > arrival_[n] + penalty_[n]) continue;
        done_[n] = 1;
        ++expanded;
        if (reachGoal(n, arrival_[n])) return assemble(found_, true);
        relax(n, arrival_[n]);
    }
    if (fallback_.node < 0) return CpuRoute();
    return assemble(fallback_, false);
}

CpuRoute RouteSearch::assemble(const RouteEnd& end, bool reached) const {
    CpuRoute route;
    route.reached = reached;
    for (int n = end.node; n >= 0; n = previous_[n])
        route.nodes.push_back(n);
    std::reverse(route.nodes.begin(), route.nodes.end());
    for (size_t k = 1; k < route.nodes.size(); ++k) {
        route.points.push_back(entry_[route.nodes[k]]);
        route.times.push_back(arrival_[route.nodes[k]]);
        route.holds.push_back(hold_[route.nodes[k]]);
    }
    route.points.push_back(end.point);
    route.times.push_back(end.time);
    route.holds.push_back(end.hold);
    return route;
}
} // namespace

RouteStart routeStart(const Vehicle& v, const PlanetGraph& graph, int hint) {
    RouteStart s;
    s.position = unit(v.position());
    s.heading = v.heading();
    s.speed = std::max(1, v.speed());
    s.node = graph.nodeAt(s.position, hint);
    return s;
}

CpuRoute findRoute(const RouteStart& start, const PlanetGraph& graph, const DangerView& danger,
                   const RouteRules& rules) {
    RouteSearch search(start, graph, danger, rules);
    return search.run();
}
