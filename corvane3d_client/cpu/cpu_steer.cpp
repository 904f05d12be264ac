#include "cpu_steer.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "cpu_sight.h"
#include "cpu_sphere.h"
#include "driving.h"
#include "planet_graph.h"
#include "vehicle.h"

using namespace cpu;

namespace {
// The recovery search tries this many states at most, each at most this many ticks from the start.
const size_t kMostStates = 1500;
const int kDeepest = 48;

// Skips the route's points the car at p, driving step units a tick, has reached or passed.
void passReached(const CpuRoute& route, size_t& next, const Vector3& p, double step) {
    while (next < route.points.size()) {
        const Vector3& w = route.points[next];
        double d = arcUnits(p, w);
        bool last = next + 1 == route.points.size();
        if (d < (last ? std::max(1.5, step * 0.6) : std::max(3.0, step))) {
            ++next;
            continue;
        }
        if (!last) {
            // Passed the point already: it lies behind on the way to the next one.
            Vector3 along = towards(w, route.points[next + 1]);
            if ((p - w).dot(along) > 0.0 && d < 6.0) {
                ++next;
                continue;
            }
        }
        break;
    }
}

// One place and heading the car can get to, and the inputs of its last tick.
struct Pose {
    Vector3 p;
    Vector3 h;
    int node;
    int parent;
    int8_t turn;
    int8_t move;
    int depth;
};

using PoseKey = std::tuple<long, long, long, long>;

// Poses that are the same to a car: the same place to a unit, the same line of travel to 6 degrees.
PoseKey poseKey(const Vector3& p, const Vector3& h) {
    const Vector3 reference(0.37, 0.59, 0.71);
    Vector3 r = unit(reference.cross(p));
    double a = degreesOf(std::atan2(p.dot(r.cross(h)), r.dot(h)));
    if (a < 0) a += 180.0;
    if (a >= 180.0) a -= 180.0;
    return std::make_tuple(std::lround(p.x * game::kPlanetRadius),
                           std::lround(p.y * game::kPlanetRadius),
                           std::lround(p.z * game::kPlanetRadius), std::lround(a / 6.0) % 30);
}

// A breadth-first search over the inputs of successive ticks, through the world's own car test.
class RecoverySearch {
  public:
    RecoverySearch(const Vehicle& self, const PlanetGraph& graph, const Vector3& target, int node);
    // The pose to get to, -1 for none.
    int run();
    void inputsTo(int goal, CpuInputs& recovery) const;

  private:
    void expand(size_t i);
    Pose step(const Pose& s, int turn, int move) const;
    void judge(const Pose& s);

    const PlanetGraph& graph_;
    const Vector3 target_;
    const int speed_;
    const Vector3 p0_;
    const double start_;
    std::vector<Pose> poses_;
    std::set<PoseKey> seen_;
    int goal_ = -1;
    // Failing a step towards the point, the pose that has got the car furthest out of its corner
    // while losing least ground.
    int loose_ = -1;
    double looseScore_ = -1e9;
};

RecoverySearch::RecoverySearch(const Vehicle& self, const PlanetGraph& graph, const Vector3& target,
                               int node)
    : graph_(graph), target_(target), speed_(std::max(1, self.speed())), p0_(unit(self.position())),
      start_(arcUnits(p0_, target)) {
    poses_.push_back({p0_, self.heading(), node, -1, 0, 0, 0});
    seen_.insert(poseKey(p0_, self.heading()));
}

int RecoverySearch::run() {
    for (size_t i = 0; i < poses_.size() && poses_.size() < kMostStates && goal_ < 0; ++i)
        expand(i);
    return goal_ >= 0 ? goal_ : loose_;
}

void RecoverySearch::expand(size_t i) {
    const Pose s = poses_[i];
    if (s.depth >= kDeepest) return;
    for (int turn = -1; turn <= 1 && goal_ < 0; ++turn) {
        for (int move = -1; move <= 1 && goal_ < 0; ++move) {
            if (turn == 0 && move == 0) continue;
            Pose n = step(s, turn, move);
            if (!seen_.insert(poseKey(n.p, n.h)).second) continue;
            n.parent = static_cast<int>(i);
            poses_.push_back(n);
            judge(n);
        }
    }
}

// Where one tick of the inputs takes the car from s; a turn or a move the walls refuse is left out.
Pose RecoverySearch::step(const Pose& s, int turn, int move) const {
    Pose n = s;
    if (turn) {
        Vector3 c = turnedHeading(n.p, n.h, speed_, turn * kTurnLeft);
        if (graph_.carFits(n.p, c, s.node)) n.h = c;
    }
    if (move) {
        Vector3 c = drivenPosition(n.p, n.h, speed_, move);
        int cn = graph_.nodeAt(c, n.node);
        if (graph_.carFits(c, n.h, cn)) {
            n.p = c;
            n.node = cn;
        }
    }
    n.turn = static_cast<int8_t>(turn);
    n.move = static_cast<int8_t>(move);
    n.depth = s.depth + 1;
    return n;
}

// Ends the search at the newest pose when it gets the car nearer the point.
void RecoverySearch::judge(const Pose& s) {
    const int index = static_cast<int>(poses_.size()) - 1;
    double d = arcUnits(s.p, target_);
    if (d < start_ - 3.0 || d < 2.0) goal_ = index;
    double away = arcUnits(s.p, p0_);
    double score = (start_ - d) + 0.5 * away;
    if (away >= 3.0 && score > looseScore_) {
        looseScore_ = score;
        loose_ = index;
    }
}

void RecoverySearch::inputsTo(int goal, CpuInputs& recovery) const {
    recovery.clear();
    for (int i = goal; poses_[i].parent >= 0; i = poses_[i].parent)
        recovery.push_back({poses_[i].turn * kTurnLeft, poses_[i].move});
}
} // namespace

void steerAlong(const Vehicle& self, const CpuRoute& route, size_t& next, const PlanetGraph& graph,
                int node, int64_t now, CpuAction& action, char* note, size_t noteSize) {
    const Vector3 p = unit(self.position());
    passReached(route, next, p, kUnitsPerTick * std::max(1, self.speed()));
    if (next >= route.points.size()) return;

    const Vector3 target = route.points[next];
    const bool early = route.holds[next] > now;
    Vector3 f = forwardOf(p, self.heading());
    double a = signedAngle(f, towards(p, target), p);
    int32_t move = -1;
    if (std::fabs(a) > game::kPi / 2.0) {
        move = 1;
        a = a > 0 ? a - game::kPi : a + game::kPi;
    }
    double degrees = degreesOf(a);
    double perTick = kTurnDegreesPerTick * std::max(1, self.speed());
    if (std::fabs(degrees) > perTick / 2.0) action.turnInput = degrees > 0 ? kTurnLeft : -kTurnLeft;
    double tolerance = graph.crowding(node) > 0 ? 25.0 : 40.0;
    if (std::fabs(degrees) < tolerance && !early) action.moveInput = move;
    std::snprintf(note, noteSize, "pt %zu/%zu d%.1f a%.0f early%d t%+lld", next,
                  route.points.size(), arcUnits(p, target), degrees, early ? 1 : 0,
                  static_cast<long long>(route.times[next] - now));
}

bool findRecovery(const Vehicle& self, const PlanetGraph& graph, const Vector3& target, int node,
                  CpuInputs& recovery) {
    RecoverySearch search(self, graph, target, node);
    const int goal = search.run();
    if (goal < 0) return false;
    search.inputsTo(goal, recovery);
    return true;
}
