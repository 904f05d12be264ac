#include "cpu_driver.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "cpu_bombing.h"
#include "cpu_sphere.h"
#include "danger_view.h"
#include "item_kind.h"
#include "planet_graph.h"
#include "vehicle.h"
#include "wall_block.h"

using namespace cpu;

namespace {
const int64_t kForever = DangerMap::kForever;
// A car that has had no sign of any enemy for this long drops a bomb to draw them out.
const int64_t kSilenceMs = 12000;
// A roaming car that has stayed within this distance for kRestlessMs drives off somewhere else.
const double kRestlessUnits = 12.0;
const int64_t kRestlessMs = 10000;
const int64_t kWanderMs = 4000;
// An escaping car this far behind its plan plans again.
const int64_t kLateMs = 600;
// A car that cannot be worked out of its corner slides this long; the gate it failed at stays
// closed for longer.
const int64_t kWedgedMs = 2000;
const int64_t kClosedMs = 4000;
} // namespace

CpuDriver::CpuDriver(int32_t level, uint32_t seed) : level_(level), seed_(seed), random_(seed) {}

CpuAction CpuDriver::think(const Vehicle& self, const CpuSight& sight) {
    CpuAction action;
    if (level_ == kCpuParked || self.energy() < 1 || !sight.graph || !sight.danger) return action;
    const CpuTraits& t = cpuTraitsOf(level_);
    const DangerView danger(*sight.danger);
    const Vector3 p = unit(self.position());
    observe(self, sight, danger);
    watchRemote(self, sight, danger, action);
    // Near flames that will burn: leave, and stay away until well clear of them.
    const bool unsafe = danger.burning(p, t.restReach, sight.now, kForever, &judge_.rest());
    escapeIfThreatened(self, sight, danger, unsafe);
    if (sight.now >= nextBombLook_) lookForDrop(self, sight, danger, unsafe, action);
    if (mode_ == kAim && !action.dropBomb && keepAiming(self, sight.now, action)) return action;
    watchRestlessness(p, sight.now);
    if (mode_ == kRoam) roam(self, sight, danger);
    if (recovery_.empty() && stuckTicks_ >= 3 && next_ < route_.points.size()) unstick(self, sight);
    drive(self, sight, action);
    return action;
}

CpuRoute CpuDriver::planEscape(const Vehicle& car, const CpuSight& sight) {
    const DangerView danger(*sight.danger);
    if (judge_.size() != static_cast<size_t>(danger.count()))
        judge_.judge(car, danger, sight.now, cpuTraitsOf(level_), random_);
    return escapeFrom(car, sight, danger);
}

bool CpuDriver::canOutrunBombHere(const Vehicle& car, const CpuSight& sight) {
    return outrun(car, sight, DangerView(*sight.danger));
}

// Takes in where the car is, the zones and the other cars; notices a car that did not move as
// asked, and opens the gates closed long enough.
void CpuDriver::observe(const Vehicle& self, const CpuSight& sight, const DangerView& danger) {
    node_ = sight.graph->nodeAt(unit(self.position()), node_);
    judge_.judge(self, danger, sight.now, cpuTraitsOf(level_), random_);
    memory_.remember(self, sight);

    bool moved = !(self.position() == lastPosition_) || !(self.heading() == lastHeading_);
    lastPosition_ = self.position();
    lastHeading_ = self.heading();
    stuckTicks_ = moved || !asked_ ? 0 : stuckTicks_ + 1;

    for (auto c = closed_.begin(); c != closed_.end();)
        c = c->second <= sight.now ? closed_.erase(c) : std::next(c);
}

void CpuDriver::watchRemote(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                            CpuAction& action) {
    bool remoteHeld = false;
    for (int i = 0; i < danger.count(); ++i)
        remoteHeld = remoteHeld || (danger.zone(i).owner == self.id() && danger.zone(i).waiting);
    if (!remoteHeld)
        holdingSince_ = -1;
    else if (holdingSince_ < 0)
        holdingSince_ = sight.now;
    action.fireRemote =
        self.remoteControl() && shouldFireRemote(self, danger, memory_.targets(self, sight.now),
                                                 sight.now, holdingSince_, cpuTraitsOf(level_));
    if (action.fireRemote) ++stats_.remoteFirings;
}

void CpuDriver::escapeIfThreatened(const Vehicle& self, const CpuSight& sight,
                                   const DangerView& danger, bool unsafe) {
    const CpuTraits& t = cpuTraitsOf(level_);
    const int64_t now = sight.now;
    const bool threatened =
        danger.burning(unit(self.position()), t.transitReach + 1.0, now, kForever, &judge_.rest());
    if (mode_ == kEscape && !unsafe && next_ >= route_.points.size()) {
        mode_ = kRoam;
        goal_ = kNoGoal;
        route_ = CpuRoute();
    }
    if (!threatened && mode_ != kEscape) return;
    // Keep to a good way out: planning again at every step makes a car dither.
    bool late =
        recovery_.empty() && next_ < route_.points.size() && now > route_.times[next_] + kLateMs;
    bool stale = mode_ != kEscape || plannedZones_ != danger.count() ||
                 (next_ >= route_.points.size() && unsafe) || late ||
                 (!route_.reached && now - plannedAt_ >= t.escapeReplanMs) ||
                 !routeGood(sight, danger);
    if (!stale) return;
    mode_ = kEscape;
    route_ = escapeFrom(self, sight, danger);
    next_ = 0;
    plannedAt_ = now;
    plannedZones_ = danger.count();
    recovery_.clear();
}

void CpuDriver::lookForDrop(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                            bool unsafe, CpuAction& action) {
    const CpuTraits& t = cpuTraitsOf(level_);
    nextBombLook_ = sight.now + t.bombLookMs;
    // Fleeing, a hard opponent still springs a trap it can get away from.
    if (mode_ == kEscape || unsafe) {
        if (t.traps && considerBomb(self, sight, danger, kTrapValue)) action.dropBomb = true;
        return;
    }
    // Long without a sign of anyone, a hard opponent now and then drops a bomb to make the hidden
    // ones move.
    bool probe =
        t.traps && sight.now - memory_.lastContact() > kSilenceMs && random_.chance() < 0.03;
    if (considerBomb(self, sight, danger, probe ? 0.0 : t.minBombValue)) {
        action.dropBomb = true;
        return;
    }
    BombAim aim;
    if (mode_ != kAim && findBombAim(bombScene(self, sight), danger, &aim)) {
        aimHeading_ = aim.heading;
        aimTicks_ = aim.ticks;
        mode_ = kAim;
    }
}

// Turns the car towards the heading it aims a bomb with; false when done or given up.
bool CpuDriver::keepAiming(const Vehicle& self, int64_t now, CpuAction& action) {
    const Vector3 p = unit(self.position());
    Vector3 f = forwardOf(p, self.heading());
    Vector3 want = forwardOf(p, aimHeading_);
    double a = degreesOf(signedAngle(f, want, p));
    double perTick = kTurnDegreesPerTick * std::max(1, self.speed());
    if (std::fabs(a) <= perTick / 2.0 || aimTicks_-- <= 0 || stuckTicks_ > 1) {
        mode_ = kRoam;
        nextBombLook_ = now;
        return false;
    }
    action.turnInput = a > 0 ? kTurnLeft : -kTurnLeft;
    asked_ = true;
    return true;
}

void CpuDriver::watchRestlessness(const Vector3& p, int64_t now) {
    if (mode_ != kRoam || arcUnits(p, anchor_) > kRestlessUnits) {
        anchor_ = p;
        anchorAt_ = now;
    } else if (now - anchorAt_ > kRestlessMs) {
        // Stuck in a stand-off: break it by going somewhere else for a while.
        restlessUntil_ = now + kWanderMs;
        anchorAt_ = now;
        plannedAt_ = -1;
    }
}

// Chooses a goal again when the plan is done, old, or overtaken by the labyrinth or the flames.
void CpuDriver::roam(const Vehicle& self, const CpuSight& sight, const DangerView& danger) {
    const CpuTraits& t = cpuTraitsOf(level_);
    const int64_t now = sight.now;
    bool due = route_.points.empty() || next_ >= route_.points.size() ||
               now - plannedAt_ >= t.replanMs || plannedVersion_ != sight.graph->version() ||
               plannedZones_ != danger.count();
    if (!due && goal_ == kGoItem) {
        const WallBlock* b = sight.graph->block(goalNode_);
        due = !b || b->item() == kItemNone;
    }
    if (!due && !routeGood(sight, danger)) due = true;
    if (!due) return;
    setGoal(self, sight, danger);
    plannedAt_ = now;
    plannedVersion_ = sight.graph->version();
    plannedZones_ = danger.count();
    recovery_.clear();
}

void CpuDriver::unstick(const Vehicle& self, const CpuSight& sight) {
    stuckTicks_ = 0;
    ++stats_.unsticks;
    if (findRecovery(self, *sight.graph, route_.points[next_], node_, recovery_)) return;
    wedgedUntil_ = sight.now + kWedgedMs;
    // No way on from here: try another way, or (fleeing) the best way the search knows.
    if (mode_ == kRoam && next_ + 1 < route_.nodes.size()) {
        int to = route_.nodes[next_ + 1];
        closed_[{node_, to}] = sight.now + kClosedMs;
        closed_[{to, node_}] = sight.now + kClosedMs;
    }
    route_ = CpuRoute();
    plannedAt_ = -1;
}

void CpuDriver::drive(const Vehicle& self, const CpuSight& sight, CpuAction& action) {
    note_[0] = 0;
    if (!recovery_.empty()) {
        action.turnInput = recovery_.back().first;
        action.moveInput = recovery_.back().second;
        recovery_.pop_back();
        std::snprintf(note_, sizeof note_, "recovery %zu left", recovery_.size());
    } else {
        steerAlong(self, route_, next_, *sight.graph, node_, sight.now, action, note_,
                   sizeof note_);
    }
    asked_ = action.turnInput != 0 || action.moveInput != 0;
    action.slide = sight.now < wedgedUntil_;
    if (action.dropBomb)
        std::snprintf(note_, sizeof note_, "drop: %s",
                      lastTrap_   ? "trap"
                      : lastPrey_ ? "enemy in the flames"
                                  : "blocks");
}

void CpuDriver::setGoal(const Vehicle& self, const CpuSight& sight, const DangerView& danger) {
    const CpuTraits& t = cpuTraitsOf(level_);
    const PlanetGraph& graph = *sight.graph;
    const GoalScene scene{
        self, sight, t, memory_, random_, node_, sight.now < restlessUntil_, judge_.lurking()};
    const CpuGoal choice = chooseGoal(scene);
    goal_ = choice.goal;
    goalNode_ = choice.node;
    openNode_ = choice.opens;
    route_ = CpuRoute();
    next_ = 0;
    if (goal_ == kNoGoal) return;

    std::vector<uint8_t> goals(PlanetGraph::kNodeCount, 0);
    goals[goalNode_] = 1;
    if (goal_ == kGoEnemy)
        for (int n : graph.around(goalNode_))
            goals[n] = 1;
    RouteRules rules = mindRules(judge_, t, sight.now, &closed_);
    rules.goals = &goals;
    rules.cautious = t.cautious;
    std::vector<uint8_t> shun = unwantedItems(self, sight, t);
    rules.shun = &shun;
    rules.budget = t.searchBudget * 2;
    route_ = findRoute(routeStart(self, graph, node_), graph, danger, rules);
    if (!route_.reached) {
        route_ = CpuRoute();
        goal_ = kNoGoal;
    }
}

CpuRoute CpuDriver::escapeFrom(const Vehicle& car, const CpuSight& sight,
                               const DangerView& danger) {
    const CpuTraits& t = cpuTraitsOf(level_);
    RouteRules rules = mindRules(judge_, t, sight.now, &closed_);
    std::vector<uint8_t> shun = unwantedItems(car, sight, t);
    rules.shun = &shun;
    bool desperate = false;
    CpuRoute route =
        escapeRoute(routeStart(car, *sight.graph, node_), *sight.graph, danger, rules, &desperate);
    if (desperate) ++stats_.desperateEscapes;
    return route;
}

// Whether the car has a way out in time from a bomb dropped now; if so it becomes the route.
bool CpuDriver::outrun(const Vehicle& car, const CpuSight& sight, const DangerView& danger) {
    const CpuTraits& t = cpuTraitsOf(level_);
    judge_.judge(car, danger, sight.now, t, random_);
    const FlameZone drop =
        DangerMap::dropZone(unit(car.position()), car.heading(), car.flameRange(),
                            car.remoteControl(), car.id(), sight.now);
    judge_.judgeDrop(drop);
    RouteRules rules = mindRules(judge_, t, sight.now, &closed_);
    rules.restBy = drop.waiting ? kForever : drop.start - t.dropMarginMs;
    CpuRoute escape =
        findRoute(routeStart(car, *sight.graph, node_), *sight.graph, danger.with(drop), rules);
    judge_.dropJudged();
    if (escape.reached) {
        route_ = escape;
        next_ = 0;
    }
    return escape.reached;
}

bool CpuDriver::considerBomb(const Vehicle& self, const CpuSight& sight, const DangerView& danger,
                             double least) {
    const CpuTraits& t = cpuTraitsOf(level_);
    if (self.bombsAvailable() <= 0) return false;
    const FlameZone drop =
        DangerMap::dropZone(unit(self.position()), self.heading(), self.flameRange(),
                            self.remoteControl(), self.id(), sight.now);
    const BombWorth worth = bombWorth(bombScene(self, sight), danger.with(drop), danger.count());
    lastPrey_ = worth.prey;
    lastTrap_ = worth.trap;
    if (worth.value < least) return false;
    if (random_.chance() >= t.bombChance) return false;
    if (!outrun(self, sight, danger)) return false;
    if (lastTrap_)
        ++stats_.dropsTrapping;
    else if (lastPrey_ > 0)
        ++stats_.dropsPressing;
    else
        ++stats_.dropsForBlocks;
    mode_ = kEscape;
    plannedAt_ = sight.now;
    plannedZones_ = danger.count() + 1;
    return true;
}

BombScene CpuDriver::bombScene(const Vehicle& self, const CpuSight& sight) const {
    return {self, sight, cpuTraitsOf(level_), memory_, node_, openNode_, goal_ == kGoOpen};
}

bool CpuDriver::routeGood(const CpuSight& sight, const DangerView& danger) const {
    return routeStillGood(route_, next_, danger, judge_, cpuTraitsOf(level_), sight.now);
}
