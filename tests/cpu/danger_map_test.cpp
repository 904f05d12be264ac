// The danger zones computer opponents plan with, against the real bombs: the places their flame
// quads cover, every hit the game deals, the times a fused, burning or remote bomb can burn, and a
// bomb a mind only weighs dropping against the one it drops.
#include <gtest/gtest.h>

#include <cmath>

#include "bomb.h"
#include "clock.h"
#include "danger_map.h"
#include "danger_view.h"
#include "game.h"
#include "globals.h"
#include "platform.h"
#include "support/fake_clock.h"
#include "vehicle.h"

namespace {

uint32_t lcg = 1;
// Each call steps a linear congruential state, which wraps mod 2^32 through uint32_t. It returns
// 16 bits taken from bit 8 upward, scaled into [0, 1) in steps of 1/65536.
double draw() {
    lcg = lcg * 1103515245u + 12345u;
    return ((lcg >> 8) & 0xffff) / 65536.0;
}

Vector3 unitPoint() {
    // u is the z coordinate and a is the angle around z. Taking r = sqrt(1 - u*u) keeps the point
    // at length 1.
    double u = draw() * 2.0 - 1.0, a = draw() * 2.0 * M_PI, r = std::sqrt(1.0 - u * u);
    return Vector3(r * std::cos(a), r * std::sin(a), u);
}

// A unit vector tangent to the sphere at p, in a drawn direction.
Vector3 tangentAt(const Vector3& p) {
    // The cross product is perpendicular to p, so after normalizing it is tangent to the sphere at
    // p.
    Vector3 t = p.cross(unitPoint());
    return t.normalize();
}

// p moved over the surface by arc units (world units at radius 100) in a drawn direction.
Vector3 near(const Vector3& p, double arc) {
    Vector3 q = p;
    // The angle in radians is arc / 100, so arc is measured in world units on the radius-100
    // sphere.
    q.rotateAround(arc / 100.0, tangentAt(p));
    return q;
}

class DangerMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform = PlatformHooks();
        // A fixed clock makes the drop times, and every start and end derived from them, the same
        // on each run.
        testclock::now = 5000000;
        setClock(testclock::read);
        // Resetting the draw state makes each test see the same points whatever ran before it.
        lcg = 11;
    }
    void TearDown() override { setClock(nullptr); }
};

} // namespace

TEST_F(DangerMapTest, ZonesCoverTheBombsFlameQuadsAndNothingFarBeyond) {
    for (int i = 0; i < 60; ++i) {
        Vector3 p = unitPoint();
        Vector3 h = tangentAt(p);
        int range = 1 + i % 8;
        // The bomb sits at radius 102, on the same point and heading as the zone below, with
        // ranges cycling from 1 to 8.
        Bomb bomb(p * 102.0, h, 2, range, 0);
        const FlameZone zone = DangerMap::dropZone(p, h, range, 0, 2, testclock::now);
        // The zone holds three rectangles per unit of range, one set for each of the three flame
        // strips.
        ASSERT_EQ(zone.rects.size(), static_cast<size_t>(3 * range));
        for (int s = 0; s < 3; ++s) {
            List<Vector3>& centres = bomb.flameCentres(s);
            for (Vector3* c = centres.first(); c; c = centres.next())
                EXPECT_LT(DangerMap::distance(zone, *c), 1e-6);
        }
        for (FlameQuad* q = bomb.flameQuads().first(); q; q = bomb.flameQuads().next())
            for (const Vector3& corner : q->corner)
                EXPECT_LT(DangerMap::distance(zone, corner), 0.2);
        // Beyond the end of each strip and between the strips there is no flame.
        for (int s = 0; s < 3; ++s) {
            Vector3 beyond = p, between = p;
            Vector3 axis = h;
            // Strip s runs along the heading turned by s times 120 degrees about p.
            axis.rotateAround(s * 2.0 * M_PI / 3.0, p);
            // The point is moved (3 * range + 6) degrees along the strip, which is past its end by
            // the test's reckoning.
            beyond.rotateAround(-(3.0 * range + 6.0) * M_PI / 180.0, axis);
            EXPECT_GT(DangerMap::distance(zone, beyond), 4.0);
            Vector3 gap = axis;
            // Turning the axis by 60 degrees aims midway between two strips. Near the bomb the
            // strips meet, so the gap is checked only when range is at least 3.
            gap.rotateAround(M_PI / 3.0, p);
            between.rotateAround(-(3.0 * range) * M_PI / 180.0, gap);
            if (range >= 3) {
                EXPECT_GT(DangerMap::distance(zone, between), 5.0);
            }
        }
        // The point opposite the bomb is a far miss.
        EXPECT_GT(DangerMap::distance(zone, p * -1.0), 100.0);
    }
}

TEST_F(DangerMapTest, ZonesBurnFromTheFuseToTheEndOfTheFlamesAndRemoteOnesWait) {
    List<Bomb> bombs;
    Vector3 p(0, 0.6, 0.8), h(1, 0, 0);
    const int64_t dropped = testclock::now;
    bombs.append(new Bomb(p * 102.0, h, 2, 3, 0));
    // The second bomb is remote (last argument 1) and lies 60 units away, so its zone does not
    // cover p.
    bombs.append(new Bomb(near(p, 60.0) * 102.0, h, 3, 3, 1));
    DangerMap map;
    map.rebuild(bombs, testclock::now);
    ASSERT_EQ(map.count(), 2);
    // The fused bomb's zone runs from the drop plus 3000 to the drop plus 5040. A remote bomb's
    // zone waits with no end.
    EXPECT_EQ(map.zone(0).start, dropped + 3000);
    EXPECT_EQ(map.zone(0).end, dropped + 5040);
    EXPECT_FALSE(map.zone(0).waiting);
    EXPECT_TRUE(map.zone(1).waiting);
    EXPECT_EQ(map.zone(1).end, DangerMap::kForever);

    // A window that ends at 2999 stops before the fuse, so nothing burns. A window over 3000
    // includes it.
    EXPECT_FALSE(map.burning(p, 7.0, testclock::now, dropped + 2999));
    EXPECT_TRUE(map.burning(p, 7.0, dropped + 2999, dropped + 3001));
    EXPECT_EQ(map.lastBurn(p, 7.0), dropped + 5040);
    // A judge that ignores the first zone sees no flame there.
    std::vector<int8_t> judge = {-1, 0};
    EXPECT_EQ(map.lastBurn(p, 7.0, &judge), -1);

    // Moving 3200 past the drop passes the 3000 fuse, so update() explodes the bomb.
    testclock::now += 3200;
    bombs.first()->update();
    ASSERT_TRUE(bombs.first()->exploded());
    map.rebuild(bombs, testclock::now);
    // Once the bomb has exploded, the zone starts now and lasts 2000.
    EXPECT_EQ(map.zone(0).start, testclock::now);
    EXPECT_EQ(map.zone(0).end, testclock::now + 2000);
    EXPECT_EQ(map.zone(0).seenAt, dropped) << "a zone keeps the time it was first seen";

    // Flames that have hurt a car hurt nobody else: their zone is gone.
    bombs.first()->setHitDone(1);
    // After setHitDone the first bomb's zone drops out, so only the remote bomb owned by 3
    // remains.
    map.rebuild(bombs, testclock::now);
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(map.zone(0).owner, 3);
}

TEST_F(DangerMapTest, EveryHitTheGameDealsFallsWithinTheCarsReach) {
    Game game;
    gameMode = 1;
    game.setLocalPlayerId(1);
    game.addOpponent(2, 0.5, 0.5, 0.5, 1);
    Vehicle* target = game.opponents->first();
    // The local car's energy is set to 0 before any bomb is dropped.
    game.localVehicle->setEnergy(0);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        Vector3 p = unitPoint();
        Vector3 h = tangentAt(p);
        int range = 1 + i % 8;
        // The target is placed up to range * 5.4 + 14 units from the bomb, so some rounds hit and
        // some miss.
        Vector3 at = near(p, draw() * (range * 5.4 + 14.0));
        target->setPosition(at);
        target->setHeading(tangentAt(at));
        target->updateOrientation();
        // Energy is reset to 5 each round, so any drop below 5 means this round's flames hit the
        // car.
        target->setEnergy(5);
        game.bombs->clear();
        Bomb* bomb = new Bomb(p * 102.0, h, 1, range, 0);
        game.bombs->append(bomb);
        bomb->explode();
        DangerMap map;
        map.rebuild(*game.bombs, testclock::now);
        ASSERT_EQ(map.count(), 1);
        // The distance is taken before applyFlameEffects, from the same exploded bomb.
        double d = DangerMap::distance(map.zone(0), at);
        game.applyFlameEffects();
        if (target->energy() < 5) {
            ++hits;
            // Only hits are checked: a car that is hurt must lie within kCarReach of the zone.
            EXPECT_LT(d, DangerMap::kCarReach) << "bomb " << i;
        }
    }
    // Requiring more than 40 hits out of 400 keeps the check from passing on too few cases.
    EXPECT_GT(hits, 40);
    game.bombs->clear();
    gameMode = 0;
}

TEST_F(DangerMapTest, ABombAMindOnlyThinksOfDroppingBurnsWhereAndWhenTheDroppedOneWill) {
    for (int i = 0; i < 24; ++i) {
        const Vector3 p = unitPoint();
        const Vector3 h = tangentAt(p);
        const int32_t range = 1 + i % 8;
        // Every third bomb is remote, so both waiting and fused drops are compared.
        const uint8_t remote = i % 3 == 0 ? 1 : 0;
        const Vector3 other = near(p, 20.0);
        const Vector3 otherHeading = tangentAt(other);
        List<Bomb> before;
        // A bomb already 20 units away makes the view merge its own zone with the thought-of one.
        before.append(new Bomb(other * 102.0, otherHeading, 3, 4, 0));
        DangerMap thought;
        thought.rebuild(before, testclock::now);
        const FlameZone drop = DangerMap::dropZone(p, h, range, remote, 2, testclock::now);
        // The view lays the imagined drop over the thought map. The real map below gets an actual
        // bomb with the same place, range and remote flag.
        const DangerView view = DangerView(thought).with(drop);

        List<Bomb> after;
        after.append(new Bomb(other * 102.0, otherHeading, 3, 4, 0));
        after.append(new Bomb(p * 102.0, h, 2, range, remote));
        DangerMap real;
        real.rebuild(after, testclock::now);
        ASSERT_EQ(view.count(), real.count());

        // Judged in full, short by one quad, or left out: the view follows the judge's last entry.
        const std::vector<std::vector<int8_t>> judges = {{0, 0}, {0, 1}, {-1, -1}};
        for (int k = 0; k < 40; ++k) {
            // Query points fall up to range * 6 + 10 units from the drop. Each window starts up to
            // 6000 ahead and lasts up to 500.
            const Vector3 q = near(p, draw() * (range * 6.0 + 10.0));
            const int64_t from = testclock::now + static_cast<int64_t>(draw() * 6000.0);
            const int64_t to = from + static_cast<int64_t>(draw() * 500.0);
            for (const std::vector<int8_t>& judge : judges) {
                EXPECT_EQ(view.burning(q, 7.0, from, to, &judge),
                          real.burning(q, 7.0, from, to, &judge))
                    << "bomb " << i << " point " << k;
                EXPECT_EQ(view.lastBurn(q, 7.0, &judge), real.lastBurn(q, 7.0, &judge))
                    << "bomb " << i << " point " << k;
            }
        }
    }
}
