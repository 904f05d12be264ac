#include "cpu_goal.h"

#include <algorithm>
#include <limits>

#include "cpu_sight.h"
#include "cpu_sphere.h"
#include "cpu_traits.h"
#include "danger_map.h"
#include "game_constants.h"
#include "item_kind.h"
#include "planet_graph.h"
#include "vehicle.h"
#include "wall_block.h"

using namespace cpu;

namespace {
// A car out of sight is looked for where it was last seen for this long.
const int64_t kMemoryMs = 10000;
const double kUnreached = std::numeric_limits<double>::infinity();

double itemWorth(int32_t item) {
    switch (item) {
    case kItemBomb:
        return 3.0;
    case kItemPower:
        return 3.0;
    case kItemRange:
        return 2.5;
    case kItemRemoteControl:
        return 4.0;
    case kItemCloak:
        return 0.4;
    case kItemSpeed:
        return 1.5;
    default:
        return 0.5;
    }
}

// The goals on offer, the best scoring one kept.
class GoalOffers {
  public:
    explicit GoalOffers(const GoalScene& scene) : scene_(scene) {
        PlanetGraph::Costs costs;
        costs.crowdingWeight = 0.15;
        scene.sight.graph->shortestPaths(scene.node, costs, distance_, previous_);
    }

    CpuGoal choose();

  private:
    void offer(Goal g, int node, double score, int opens);
    void offerWander(int tries, double farther);
    void offerItems();
    void offerHunt();
    void offerBlocks();
    int32_t nearestPrey(Vector3* at) const;
    double wayThrough(int n, int* gate, int* opens) const;

    const GoalScene& scene_;
    std::vector<double> distance_;
    std::vector<int> previous_;
    CpuGoal best_;
    double bestScore_ = 0.0;
};

void GoalOffers::offer(Goal g, int node, double score, int opens) {
    if (node < 0 || score <= bestScore_) return;
    // An item under another car's waiting remote bomb is bait.
    const CpuSight& sight = scene_.sight;
    if (g == kGoItem && sight.danger->burning(sight.graph->centre(node), scene_.traits.transitReach,
                                              sight.now, DangerMap::kForever, &scene_.lurking))
        return;
    bestScore_ = score;
    best_ = {g, node, opens};
}

// Somewhere farther than farther, drawn at random, when nothing else is on offer.
void GoalOffers::offerWander(int tries, double farther) {
    for (int t = 0; t < tries && best_.goal == kNoGoal; ++t) {
        int n = static_cast<int>(scene_.random.next() % PlanetGraph::kNodeCount);
        if (distance_[n] < kUnreached && distance_[n] > farther) offer(kGoWander, n, 0.05, -1);
    }
}

void GoalOffers::offerItems() {
    const PlanetGraph& graph = *scene_.sight.graph;
    for (int n = 0; n < kPlanetTriangleCount; ++n) {
        const WallBlock* b = graph.block(n);
        if (!b || b->state() == 0 || b->item() == kItemNone || distance_[n] == kUnreached) continue;
        if (!wantsItem(scene_.self, b->item(), scene_.sight, scene_.traits)) continue;
        offer(kGoItem, n, itemWorth(b->item()) / (1.0 + distance_[n] / 30.0), -1);
    }
}

// The enemy remembered nearest (a picky mind counts its favourite nearer), 0 for none.
int32_t GoalOffers::nearestPrey(Vector3* at) const {
    const Vector3 p = unit(scene_.self.position());
    int32_t prey = 0;
    double nearest = kUnreached;
    for (const auto& s : scene_.memory.sightings()) {
        if (scene_.sight.now - s.second.at > kMemoryMs) continue;
        double d = arcUnits(p, s.second.position);
        if (scene_.traits.picky && s.first == scene_.sight.favouriteTarget) d *= 0.6;
        if (d < nearest) {
            nearest = d;
            prey = s.first;
            *at = s.second.position;
        }
    }
    return prey;
}

// The length of the way to node n that blasts through walls; gate is the last node reachable
// before the first wall on it and opens that wall (both left alone, and the length unreached,
// when the way starts with a wall).
double GoalOffers::wayThrough(int n, int* gate, int* opens) const {
    const PlanetGraph& graph = *scene_.sight.graph;
    PlanetGraph::Costs costsThrough;
    costsThrough.blockedCost = 80.0;
    costsThrough.crowdingWeight = 0.15;
    std::vector<double> d2;
    std::vector<int> p2;
    graph.shortestPaths(scene_.node, costsThrough, d2, p2);
    std::vector<int> path = PlanetGraph::pathTo(n, p2, d2);
    for (size_t k = 1; k < path.size(); ++k) {
        if (!graph.blocked(path[k])) continue;
        if (distance_[path[k - 1]] == kUnreached) break;
        *gate = path[k - 1];
        *opens = path[k];
        return d2[n];
    }
    return kUnreached;
}

void GoalOffers::offerHunt() {
    const CpuTraits& t = scene_.traits;
    const Vehicle& self = scene_.self;
    const PlanetGraph& graph = *scene_.sight.graph;
    Vector3 preyAt;
    const int32_t preyId = nearestPrey(&preyAt);
    if (!preyId) return;
    int n = graph.nodeAt(preyAt);
    // Armed well, a hard opponent would rather hunt than gather.
    double armed = std::min(2.0, 0.25 * (self.flameRange() + self.bombCapacity()));
    double hunt = t.picky ? (preyId == scene_.sight.favouriteTarget ? 2.0 : 1.5) * armed : 1.5;
    if (scene_.sight.now - scene_.memory.sightings().at(preyId).at > 0) hunt *= 0.7;
    // With a single enemy left, a hard opponent goes for it rather than wait to be found.
    if (t.picky && rivalCount(self, scene_.sight) == 1) hunt *= 1.5;
    double through = kUnreached;
    int gate = -1;
    int opens = -1;
    if (distance_[n] == kUnreached) through = wayThrough(n, &gate, &opens);
    // A long way round is worth less than blasting through the wall in between.
    if (distance_[n] < kUnreached && distance_[n] < through + 60.0)
        offer(kGoEnemy, n, hunt / (1.0 + distance_[n] / 60.0), -1);
    else if (gate >= 0)
        offer(kGoOpen, gate, 1.2 * hunt / (1.0 + distance_[gate] / 60.0), opens);
}

// A block next to the way: breaking it may uncover an item.
void GoalOffers::offerBlocks() {
    const Vehicle& self = scene_.self;
    const PlanetGraph& graph = *scene_.sight.graph;
    double blockWorth = self.flameRange() < 6 || self.bombCapacity() < 5 ? 0.9 : 0.4;
    if (scene_.restless && best_.goal != kNoGoal) blockWorth = 0.0;
    for (int n = 0; n < kPlanetTriangleCount; ++n) {
        if (!graph.blocked(n)) continue;
        for (int m : graph.neighbours(n)) {
            if (graph.blocked(m) || distance_[m] == kUnreached || m == scene_.node) continue;
            offer(kGoOpen, m, blockWorth / (1.0 + distance_[m] / 25.0), n);
        }
    }
}

CpuGoal GoalOffers::choose() {
    if (scene_.restless) {
        // Somewhere else at last: a far place, or failing that a wall to break out through.
        offerWander(32, 40.0);
    } else {
        offerItems();
        offerHunt();
    }
    offerBlocks();
    if (best_.goal == kNoGoal) offerWander(8, 30.0);
    return best_;
}
} // namespace

CpuGoal chooseGoal(const GoalScene& scene) {
    GoalOffers offers(scene);
    return offers.choose();
}

bool wantsItem(const Vehicle& self, int32_t item, const CpuSight& sight, const CpuTraits& traits) {
    if (!traits.picky) return item != kItemNone;
    switch (item) {
    case kItemBomb:
        return self.bombCapacity() < game::kMaxBombCapacity;
    case kItemPower:
        return self.energy() < game::kMaxEnergy;
    case kItemRange:
        return self.flameRange() < game::kMaxFlameRange;
    case kItemRemoteControl:
        return !self.remoteControl();
    case kItemCloak:
        // Hiding from the player is for a car that has taken a beating; among computer cars
        // alone, cloaks only end in a blind search.
        return !self.cloak() && self.energy() <= 2 && sight.favouriteTarget != 0;
    case kItemSpeed:
        return self.speed() < game::kMaxSpeed;
    default:
        return false;
    }
}

std::vector<uint8_t> unwantedItems(const Vehicle& self, const CpuSight& sight,
                                   const CpuTraits& traits) {
    std::vector<uint8_t> shun(PlanetGraph::kNodeCount, 0);
    if (!traits.picky) return shun;
    for (int n = 0; n < kPlanetTriangleCount; ++n) {
        const WallBlock* b = sight.graph->block(n);
        if (!b || b->state() == 0 || b->item() == kItemNone ||
            wantsItem(self, b->item(), sight, traits))
            continue;
        // Switching remote control off would leave its waiting bombs unable to go off, and a
        // cloak hides the car from the others it hunts: such items are never driven over.
        const int32_t item = b->item();
        if (item == kItemRemoteControl || item == kItemCloak)
            shun[n] = 2;
        else if (item == kItemSlow || item == kItemSpeed)
            shun[n] = 1;
    }
    return shun;
}
