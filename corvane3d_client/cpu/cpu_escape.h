// A computer opponent's reasoning about flames: which zones it has noticed and how far it believes
// they reach, how it gets out of them, and how soon any car could be clear of a bomb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "cpu_route.h"

struct CpuTraits;
class CpuRandom;
class DangerView;
class Vehicle;

// How one mind reads each zone, one entry per zone in the judge lists of RouteRules.
class ZoneJudge {
  public:
    // Judges every zone of danger for the car self at now: zones of other cars are ignored until
    // the car has had time to react, its own waiting bombs without a remote control never go off,
    // and a zone first met may be misjudged one quad short (drawn once per bomb from random).
    void judge(const Vehicle& self, const DangerView& danger, int64_t now, const CpuTraits& traits,
               CpuRandom& random);
    // Adds the judgement of one more zone after the others, a bomb the car itself would drop;
    // dropJudged takes it away again.
    void judgeDrop(const FlameZone& zone);
    void dropJudged();

    size_t size() const { return rest_.size(); }
    // Zones that count while passing, where the car stops, and waiting remote bombs of others.
    const std::vector<int8_t>& transit() const { return transit_; }
    const std::vector<int8_t>& rest() const { return rest_; }
    const std::vector<int8_t>& lurking() const { return lurking_; }

  private:
    std::vector<int8_t> transit_;
    std::vector<int8_t> rest_;
    std::vector<int8_t> lurking_;
    std::map<std::pair<int32_t, int32_t>, bool> misjudged_;
};

// The rules of a mind's own searches at now: its judgement, its traits' reaches, budget and
// slack, and the gates it has closed.
RouteRules mindRules(const ZoneJudge& judge, const CpuTraits& traits, int64_t now,
                     const ClosedGates* closed);

// How the car at start gets out of the zones around it under rules: the earliest-arriving way to
// a place no known flame will reach. Failing that it runs through flames that have not started
// yet (desperate set true) and takes that way if it gets out, or if the careful search found no
// way at all.
CpuRoute escapeRoute(const RouteStart& start, const PlanetGraph& graph, const DangerView& danger,
                     RouteRules rules, bool* desperate);

// The earliest time at which car can be out of reach of the newest zone of danger, passing no
// flame that burns on the way; DangerMap::kForever when it cannot make it by the deadline by.
int64_t timeToClear(const Vehicle& car, const PlanetGraph& graph, const DangerView& danger,
                    int64_t now, double reach, int64_t by);

// True when no flame the mind knows of may touch the route at or after its point next.
bool routeStillGood(const CpuRoute& route, size_t next, const DangerView& danger,
                    const ZoneJudge& judge, const CpuTraits& traits, int64_t now);
