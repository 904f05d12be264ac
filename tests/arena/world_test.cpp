// The world: planet texture start-up, local labyrinth generation, free-place test and the
// block and item updates that arrive from the network.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform.h"
#include "random.h"
#include "world.h"

namespace {

// Draw source that always yields 32767, the highest value; with no earlier neighbours the first
// mesh triangle passes its bar, so the planet gets at least one block.
int always32767() {
    return 32767;
}

// A scripted draw sequence, then zeros.
const int* script = nullptr;
// Number of scripted values; scriptIndex stops advancing once it reaches this.
int scriptLength = 0;
int scriptIndex = 0;
// Returns the scripted values in order and 0 for every draw after them, so running past the script
// gives failing threshold draws.
int scripted() {
    return scriptIndex < scriptLength ? script[scriptIndex++] : 0;
}
// Installs scripted as the process random source and starts from the first value; only the pointer
// is kept, so the array must stay alive while World draws.
void useScript(const int* values, int n) {
    script = values;
    scriptLength = n;
    scriptIndex = 0;
    setRandomSource(scripted);
}

// Loader that reports texture handle 42, which World must keep unchanged.
unsigned planetTexture42() {
    return 42;
}
// Loader that returns 0; World treats that as a load failure and exits, as the death test expects.
unsigned failingPlanetTexture() {
    return 0;
}

// Height divisor of a block: its ground centroid's distance over the roof's rise.
double heightDivisor(const WallBlock& b) {
    // Mean of the three ground corners. For generated blocks the tests expect the ratio to equal
    // the drawn height, (draw + 1) / 32767 * 5 + 4.
    Vector3 centroid = (b.base().c0 + b.base().c1 + b.base().c2) / 3.0;
    return centroid.length() / (b.top().c0 - b.base().c0).length();
}

// Builds an equilateral block centred on the axis at z = 100, its corners r from it at 0, 120 and
// 240 degrees, with height 5; it is allocated with new and returned to the caller.
WallBlock* centredBlock(double r, int32_t id, int32_t item) {
    Vector3 a[3];
    for (int i = 0; i < 3; ++i) {
        double angle = i * 2.0 * M_PI / 3.0;
        a[i] = Vector3(r * std::cos(angle), r * std::sin(angle), 100.0);
    }
    WallBlock* b = new WallBlock(a[0], a[1], a[2], 5.0);
    b->setId(id);
    b->setItem(item);
    return b;
}

class WorldTest : public ::testing::Test {
  protected:
    // Starts each test without a texture loader, so World keeps texture 0.
    void SetUp() override { platform.loadPlanetTexture = nullptr; }
    // Restores the default draw source and clears the loader, so scripted sources and loaders do
    // not leak into later tests.
    void TearDown() override {
        setRandomSource(nullptr);
        platform.loadPlanetTexture = nullptr;
    }
};

} // namespace

TEST_F(WorldTest, WithoutLoaderPlanetHasNoTexture) {
    World w;
    EXPECT_EQ(w.planetTexture(), 0u);
    EXPECT_EQ(w.radius(), 100.0);
    EXPECT_EQ(w.slices(), 36);
    EXPECT_EQ(w.stacks(), 36);
    EXPECT_EQ(w.blocks().count(), 0);
}

TEST_F(WorldTest, KeepsTextureFromLoader) {
    platform.loadPlanetTexture = planetTexture42;
    World w;
    EXPECT_EQ(w.planetTexture(), 42u);
}

TEST(WorldDeathTest, FailedPlanetTextureEndsProgramWithStatus1) {
    // The threadsafe style re-runs the test binary for the death statement, so the loader set
    // inside it affects only the child, which must exit with status 1 and print exactly the shown
    // line to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform.loadPlanetTexture = failingPlanetTexture;
            World w;
        },
        ::testing::ExitedWithCode(1), "^Problem loading sphere\\.png\n$");
}

// The generator's own cases are in tests/common; here the world's choice of the client's order.
TEST_F(WorldTest, DrawsThresholdThenHeightThenItem) {
    // 24575 is one below the bar for a block with no neighbours, so the only triangle stays empty
    // after a single draw.
    const int noBlock[] = {24575};
    useScript(noBlock, 1);
    World w;
    w.buildLabyrinth(1);
    EXPECT_EQ(w.blocks().count(), 0);

    // Client order: threshold, height draw 0, item draw 16; the height becomes (0 + 1) / 32767 * 5
    // + 4.
    const int slow[] = {24576, 0, 16};
    useScript(slow, 3);
    // Rebuilding discards the previous blocks, so the count belongs to the new labyrinth alone.
    w.buildLabyrinth(1);
    ASSERT_EQ(w.blocks().count(), 1);
    EXPECT_EQ(w.blocks().get(0)->item(), kItemSlow);
    EXPECT_NEAR(heightDivisor(*w.blocks().get(0)), 1.0 / 32767.0 * 5.0 + 4.0, 1e-9);

    // Height draw 32766 gives (32766 + 1) / 32767 * 5 + 4 = 9, and item draw 17 gives no item.
    const int none[] = {24576, 32766, 17};
    useScript(none, 3);
    w.buildLabyrinth(1);
    ASSERT_EQ(w.blocks().count(), 1);
    EXPECT_EQ(w.blocks().get(0)->item(), kItemNone);
    EXPECT_NEAR(heightDivisor(*w.blocks().get(0)), 9.0, 1e-9);
}

TEST_F(WorldTest, IdsRunFromOneInListOrderAndRestartOnRebuild) {
    World w;
    // With the process source seeded by std::srand, each rebuild must number blocks 1, 2, ... in
    // list order and leave every block intact with state 0.
    for (unsigned seed : {7u, 8u}) {
        std::srand(seed);
        w.buildLabyrinth(1);
        ASSERT_GT(w.blocks().count(), 0);
        int32_t expected = 1;
        for (WallBlock* b = w.blocks().first(); b; b = w.blocks().next()) {
            EXPECT_EQ(b->id(), expected++);
            EXPECT_EQ(b->state(), 0);
        }
    }
}

TEST_F(WorldTest, MultiPlayerWithoutServerLeavesPlanetEmpty) {
    // Top draws ensure at least one block; building with argument 0 must then leave the list
    // empty.
    setRandomSource(always32767);
    World w;
    w.buildLabyrinth(1);
    ASSERT_GT(w.blocks().count(), 0);
    w.buildLabyrinth(0);
    EXPECT_EQ(w.blocks().count(), 0);
}

TEST_F(WorldTest, IsFreeIgnoresDestroyedBlocks) {
    World w;
    // A block of radius 30 at z = 100 covers the point on the axis; once it is destroyed, isFree
    // no longer counts it.
    w.blocks().append(centredBlock(30.0, 1, kItemNone));
    Vector3 position(0, 0, 100), heading(1, 0, 0), view(0, 0, 0);
    EXPECT_FALSE(w.isFree(position, heading, view));
    EXPECT_TRUE(w.isFree(Vector3(0, 100, 0), heading, view));
    w.destroyBlock(1);
    EXPECT_TRUE(w.isFree(position, heading, view));
}

TEST_F(WorldTest, DestroyBlockMarksOnlyFirstMatchAndIgnoresUnknownIds) {
    World w;
    w.blocks().append(centredBlock(20.0, 5, kItemBomb));
    w.blocks().append(centredBlock(20.0, 5, kItemBomb));
    w.blocks().append(centredBlock(20.0, 6, kItemBomb));
    // Id 5 appears twice: destroying 5 marks only the first block, and a second call finds that
    // same block again rather than the duplicate; id 7 matches nothing and changes nothing.
    w.destroyBlock(7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.blocks().get(i)->state(), 0);
    w.destroyBlock(5);
    EXPECT_EQ(w.blocks().get(0)->state(), 1);
    EXPECT_EQ(w.blocks().get(1)->state(), 0);
    EXPECT_EQ(w.blocks().get(2)->state(), 0);
    w.destroyBlock(5);
    EXPECT_EQ(w.blocks().get(0)->state(), 1);
    EXPECT_EQ(w.blocks().get(1)->state(), 0);
}

TEST_F(WorldTest, TakeItemClearsOnlyFirstMatchAndIgnoresUnknownIds) {
    World w;
    w.blocks().append(centredBlock(20.0, 5, kItemCloak));
    w.blocks().append(centredBlock(20.0, 5, kItemSpeed));
    // takeItem resets only the first matching block's item to kItemNone and leaves its state
    // intact; unknown id 9 changes nothing.
    w.takeItem(9);
    EXPECT_EQ(w.blocks().get(0)->item(), kItemCloak);
    EXPECT_EQ(w.blocks().get(1)->item(), kItemSpeed);
    w.takeItem(5);
    EXPECT_EQ(w.blocks().get(0)->item(), kItemNone);
    EXPECT_EQ(w.blocks().get(1)->item(), kItemSpeed);
    EXPECT_EQ(w.blocks().get(0)->state(), 0);
}
