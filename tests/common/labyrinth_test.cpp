// The labyrinth generator of both programs: its thresholds, its two draw orders (the server's
// and the client's single-player one) and both kinds of draw source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "labyrinth.h"
#include "random.h"

namespace {

// A scripted random source: hands out the listed draws in order, then repeats the last one.
std::vector<int> script;
// Counts every draw, including those past the end of the script, so tests can check how many draws
// the generator took.
size_t scriptNext = 0;
// Hands out the script in order, then repeats its last entry; an empty script yields 0.
int scripted() {
    int v =
        script.empty() ? 0 : script[scriptNext < script.size() ? scriptNext : script.size() - 1];
    ++scriptNext;
    return v;
}
// Replaces the script and rewinds the draw counter.
void setScript(std::vector<int> draws) {
    script = std::move(draws);
    scriptNext = 0;
}
int alwaysZero() {
    return 0;
}
int alwaysTop() {
    return 32767;
}

// Eight vertices on a small fan; triangles are chosen per test.
const double fanVertices[8][3] = {{0, 100, 0},  {10, 99, 0}, {0, 99, 10}, {-10, 99, 0},
                                  {0, 99, -10}, {7, 99, 7},  {-7, 99, 7}, {7, 99, -7}};

// Wraps fanVertices and the given triangle table in MeshTables. Only pointers are stored, so
// callers pass static tables; count may be smaller than the table, which uses only its leading
// triangles.
MeshTables fan(const int32_t (*triangles)[3], int32_t count) {
    MeshTables m;
    m.vertices = fanVertices;
    m.vertexCount = 8;
    m.triangles = triangles;
    m.triangleCount = count;
    return m;
}

int32_t countOf(List<proto::BlockRecord>& l) {
    return l.count();
}

// kServer draws threshold, item, height; kClient draws threshold, height, item, as the draw-order
// test shows.
constexpr DrawOrder kServer = DrawOrder::kItemThenHeight;
constexpr DrawOrder kClient = DrawOrder::kHeightThenItem;

} // namespace

TEST(LabyrinthItems, DrawModulo30FollowsTheShares) {
    int shares[8] = {};
    // Counts item kinds over the residues 0..29. The shares sum to 30, and 42 behaves as 42 mod 30
    // = 12.
    for (int r = 0; r < 30; ++r)
        ++shares[itemKindForDraw(r)];
    EXPECT_EQ(shares[0], 13);
    EXPECT_EQ(shares[1], 6);
    EXPECT_EQ(shares[2], 3);
    EXPECT_EQ(shares[3], 3);
    EXPECT_EQ(shares[4], 2);
    EXPECT_EQ(shares[5], 1);
    EXPECT_EQ(shares[6], 1);
    EXPECT_EQ(shares[7], 1);
    EXPECT_EQ(itemKindForDraw(5), 1);
    EXPECT_EQ(itemKindForDraw(6), 2);
    EXPECT_EQ(itemKindForDraw(14), 5);
    EXPECT_EQ(itemKindForDraw(16), 7);
    EXPECT_EQ(itemKindForDraw(17), 0);
    EXPECT_EQ(itemKindForDraw(30 + 12), 4);
}

TEST(LabyrinthPlanet, DrawsOfZeroBuildNothing) {
    List<proto::BlockRecord> l;
    l.append(new proto::BlockRecord); // stale content is discarded
    // A zero draw fails every threshold, so the stale record is dropped and nothing replaces it.
    generateLabyrinth(l, planetMeshTables(), kServer, alwaysZero);
    EXPECT_EQ(l.count(), 0);
}

TEST(LabyrinthPlanet, TopDrawsGiveTheFirstTriangleAPowerBlock) {
    List<proto::BlockRecord> l;
    generateLabyrinth(l, planetMeshTables(), kServer, alwaysTop);
    ASSERT_GT(l.count(), 0);
    // The first triangle has no earlier neighbours, so 32767 passes; item draw 32767 mod 30 = 7
    // gives kind 2, the height is (32767 + 1) / 32767 * 5 + 4, and the corners are copied in the
    // mesh triangle's order.
    proto::BlockRecord* b = l.get(0);
    EXPECT_EQ(b->id, 1);
    EXPECT_EQ(b->item, 2);
    EXPECT_EQ(b->height, 32768.0 / 32767.0 * 5 + 4);
    MeshTables m = planetMeshTables();
    for (int j = 0; j < 3; ++j) {
        const double* v = m.vertices[m.triangles[0][j]];
        EXPECT_EQ(b->x[j], v[0]);
        EXPECT_EQ(b->y[j], v[1]);
        EXPECT_EQ(b->z[j], v[2]);
    }
}

// Finds the triangle whose corners equal the record's corners, position by position; -1 if none.
int32_t triangleOf(const MeshTables& m, const proto::BlockRecord& r, int32_t from) {
    // The search starts at from, so each record matching only a later triangle proves records
    // follow mesh order, at most one per triangle.
    for (int32_t t = from; t < m.triangleCount; ++t) {
        bool same = true;
        for (int j = 0; j < 3 && same; ++j) {
            const double* v = m.vertices[m.triangles[t][j]];
            same = v[0] == r.x[j] && v[1] == r.y[j] && v[2] == r.z[j];
        }
        if (same) return t;
    }
    return -1;
}

TEST(LabyrinthPlanet, IdsConsecutiveCornersExactAndInTriangleOrder) {
    MeshTables m = planetMeshTables();
    for (unsigned seed : {1u, 77u, 12345u}) {
        // Seed 77 checks the client order and the others check the server order.
        DrawOrder order = seed == 77u ? kClient : kServer;
        std::srand(seed);
        List<proto::BlockRecord> l;
        generateLabyrinth(l, m, order, nextRandom);
        ASSERT_GT(l.count(), 10) << seed;
        int32_t lastTriangle = -1;
        for (int32_t i = 0; i < l.count(); ++i) {
            proto::BlockRecord* r = l.get(i);
            EXPECT_EQ(r->id, i + 1);
            EXPECT_GE(r->item, 0);
            EXPECT_LE(r->item, 7);
            // Height draw d in 0..32767 gives (d + 1) / 32767 * 5 + 4, so heights lie above 4 and
            // at most 32768 / 32767 * 5 + 4.
            EXPECT_GT(r->height, 4.0);
            EXPECT_LE(r->height, 32768.0 / 32767.0 * 5 + 4);
            int32_t t = triangleOf(m, *r, lastTriangle + 1);
            ASSERT_GE(t, 0) << "record " << r->id << " is not a later mesh triangle";
            lastTriangle = t;
        }
    }
}

TEST(LabyrinthPlanet, NoBlockHasMoreOneCornerThanTwoCornerNeighboursBeforeIt) {
    std::srand(4242);
    List<proto::BlockRecord> l;
    generateLabyrinth(l, planetMeshTables(), kClient, nextRandom);
    for (int32_t i = 0; i < l.count(); ++i) {
        proto::BlockRecord r = *l.get(i);
        int c1 = 0, c2 = 0;
        // k counts corners equal at the same position index; earlier blocks with k = 1 and k = 2
        // are tallied separately.
        for (int32_t e = 0; e < i; ++e) {
            proto::BlockRecord* o = l.get(e);
            int k = 0;
            for (int j = 0; j < 3; ++j)
                k += o->x[j] == r.x[j] && o->y[j] == r.y[j] && o->z[j] == r.z[j];
            c1 += k == 1;
            c2 += k == 2;
        }
        // The generator places no block whose one-corner neighbours outnumber its two-corner ones;
        // this checks that rule across a whole planet.
        EXPECT_GE(c2, c1) << "block " << r.id;
    }
}

TEST(LabyrinthPlanet, SameSeedSameLabyrinth) {
    // Two runs from the same seed are compared on item, height and one corner coordinate per
    // record.
    List<proto::BlockRecord> a, b;
    std::srand(99);
    generateLabyrinth(a, planetMeshTables(), kServer, nextRandom);
    std::srand(99);
    generateLabyrinth(b, planetMeshTables(), kServer, nextRandom);
    ASSERT_EQ(a.count(), b.count());
    for (int32_t i = 0; i < a.count(); ++i) {
        proto::BlockRecord ra = *a.get(i);
        proto::BlockRecord* rb = b.get(i);
        EXPECT_EQ(ra.item, rb->item);
        EXPECT_EQ(ra.height, rb->height);
        EXPECT_EQ(ra.x[1], rb->x[1]);
    }
}

TEST(LabyrinthThresholds, NoNeighbourNeeds24576) {
    static const int32_t tris[1][3] = {{0, 1, 2}};
    List<proto::BlockRecord> l;
    // One failing draw ends the triangle; the item and height draws are not taken.
    setScript({24575});
    generateLabyrinth(l, fan(tris, 1), kServer, scripted);
    EXPECT_EQ(countOf(l), 0);
    EXPECT_EQ(scriptNext, 1u);
    // The draw passes, item draw 20 gives kind 0 and height draw 0 gives 1 / 32767 * 5 + 4; the
    // reused list is regenerated from empty.
    setScript({24576, 20, 0});
    generateLabyrinth(l, fan(tris, 1), kServer, scripted);
    ASSERT_EQ(countOf(l), 1);
    EXPECT_EQ(scriptNext, 3u);
    EXPECT_EQ(l.get(0)->item, 0);
    EXPECT_EQ(l.get(0)->height, 1.0 / 32767.0 * 5 + 4);
}

TEST(LabyrinthThresholds, TwoCornerNeighboursLowerTheBar) {
    // Triangles 1..3 share corner positions 0 and 1 with every triangle before them.
    static const int32_t tris[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 5}};
    const int top = 32767;
    List<proto::BlockRecord> l;

    // Triangle 0 takes the top draw, item 0 and height 0; triangle 1 has one two-corner neighbour,
    // and 14745 falls just under its bar.
    setScript({top, 0, 0, 14745});
    generateLabyrinth(l, fan(tris, 2), kServer, scripted);
    EXPECT_EQ(countOf(l), 1);
    // 14746 clears that bar, and two more draws build the second block.
    setScript({top, 0, 0, 14746, 0, 0});
    generateLabyrinth(l, fan(tris, 2), kServer, scripted);
    EXPECT_EQ(countOf(l), 2);

    // Triangle 2 has two two-corner neighbours; its bar lies between 4915 and 4916.
    setScript({top, 0, 0, top, 0, 0, 4915});
    generateLabyrinth(l, fan(tris, 3), kServer, scripted);
    EXPECT_EQ(countOf(l), 2);
    setScript({top, 0, 0, top, 0, 0, 4916, 0, 0});
    generateLabyrinth(l, fan(tris, 3), kServer, scripted);
    EXPECT_EQ(countOf(l), 3);

    // Top draws pass for all four triangles, and ids follow placement order.
    setScript({top, 0, 0, top, 0, 0, top, 0, 0, 0, 0, 0});
    generateLabyrinth(l, fan(tris, 4), kServer, scripted);
    ASSERT_EQ(countOf(l), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(l.get(i)->id, i + 1);
}

TEST(LabyrinthThresholds, AOneCornerNeighbourBlocksEvenTheTopDraw) {
    // Triangle 1 shares only position 0 with triangle 0.
    static const int32_t tris[2][3] = {{0, 1, 2}, {0, 3, 4}};
    List<proto::BlockRecord> l;
    // Triangle 1 shares only vertex 0 at position 0 with triangle 0, and even 32767 fails.
    generateLabyrinth(l, fan(tris, 2), kServer, alwaysTop);
    EXPECT_EQ(countOf(l), 1);

    // A shared vertex at another corner position does not count.
    static const int32_t crossed[2][3] = {{0, 1, 2}, {1, 5, 6}};
    // Vertex 1 sits at position 1 in triangle 0 but at position 0 in triangle 1, so they are not
    // neighbours and the no-neighbour bar of 24576 applies.
    setScript({32767, 0, 0, 24576, 0, 0});
    generateLabyrinth(l, fan(crossed, 2), kServer, scripted);
    EXPECT_EQ(countOf(l), 2);

    // A repeated triangle (k = 3) counts neither way.
    static const int32_t repeated[2][3] = {{0, 1, 2}, {0, 1, 2}};
    // 24575 fails just as it does for a triangle without neighbours.
    setScript({32767, 0, 0, 24575});
    generateLabyrinth(l, fan(repeated, 2), kServer, scripted);
    EXPECT_EQ(countOf(l), 1);
}

TEST(LabyrinthThresholds, OneCornerCancelsOneTwoCornerNeighbour) {
    // Triangle 2 shares two positions with triangle 0 and one with triangle 1: p = r/49150.5.
    static const int32_t tris[3][3] = {{0, 1, 2}, {0, 1, 3}, {0, 4, 2}};
    List<proto::BlockRecord> l;
    // Triangle 2 vs 0: positions 0 and 2 (k 2); vs 1: position 0 (k 1).
    setScript({32767, 0, 0, 32767, 0, 0, 24575});
    // With one neighbour of each kind the bar equals the no-neighbour one: 24575 fails and 24576
    // passes.
    generateLabyrinth(l, fan(tris, 3), kServer, scripted);
    EXPECT_EQ(countOf(l), 2);
    setScript({32767, 0, 0, 32767, 0, 0, 24576, 0, 0});
    generateLabyrinth(l, fan(tris, 3), kServer, scripted);
    EXPECT_EQ(countOf(l), 3);
}

TEST(LabyrinthInput, TrianglesNamingMissingVerticesAreSkipped) {
    // Triangle 0 names vertex 8, past the eight fan vertices, and triangle 1 names -1; both are
    // skipped without drawing.
    static const int32_t tris[3][3] = {{0, 1, 8}, {-1, 1, 2}, {5, 6, 7}};
    List<proto::BlockRecord> l;
    // Only triangle 2 draws: 32767 passes, item draw 9 gives kind 3, and height draw 100 gives 101
    // / 32767 * 5 + 4.
    setScript({32767, 9, 100});
    generateLabyrinth(l, fan(tris, 3), kServer, scripted);
    ASSERT_EQ(countOf(l), 1);
    EXPECT_EQ(l.get(0)->id, 1);
    // x[0] comes from vertex 5, whose x is 7.
    EXPECT_EQ(l.get(0)->x[0], 7.0);
    EXPECT_EQ(l.get(0)->item, 3);
    EXPECT_EQ(l.get(0)->height, 101.0 / 32767.0 * 5 + 4);
    EXPECT_EQ(scriptNext, 3u);
}

TEST(LabyrinthOrders, TheServerDrawsTheItemFirstTheClientTheHeight) {
    // Two triangles without a shared vertex: a block on the first, none on the second.
    static const int32_t tris[2][3] = {{0, 1, 2}, {5, 6, 7}};
    List<proto::BlockRecord> l;
    // Server order: item draw 16 gives kind 7 and height draw 0; the second triangle then takes
    // 24575 and fails, four draws in all.
    setScript({24576, 16, 0, 24575});
    generateLabyrinth(l, fan(tris, 2), kServer, scripted);
    ASSERT_EQ(countOf(l), 1);
    EXPECT_EQ(scriptNext, 4u);
    EXPECT_EQ(l.get(0)->item, 7);
    EXPECT_EQ(l.get(0)->height, 1.0 / 32767.0 * 5 + 4);

    // The client reads the same draws the other way: height draw 16 gives 17 / 32767 * 5 + 4, and
    // item draw 0 gives kind 1.
    setScript({24576, 16, 0, 24575});
    generateLabyrinth(l, fan(tris, 2), kClient, scripted);
    ASSERT_EQ(countOf(l), 1);
    EXPECT_EQ(scriptNext, 4u);
    EXPECT_EQ(l.get(0)->item, 1);
    EXPECT_EQ(l.get(0)->height, 17.0 / 32767.0 * 5 + 4);
}

TEST(LabyrinthSources, AGeneratorObjectDrawsAsTheSeededProcessSourceAndMovesOn) {
    const MeshTables planet = planetMeshTables();
    for (DrawOrder order : {kServer, kClient}) {
        // useSeededRandom and a Random object seeded alike must produce identical labyrinths;
        // reusing the object continues its sequence, so a second labyrinth differs.
        useSeededRandom(2024);
        List<proto::BlockRecord> process;
        generateLabyrinth(process, planet, order, nextRandom);
        Random own(2024);
        List<proto::BlockRecord> first, second;
        generateLabyrinth(first, planet, order, own);
        generateLabyrinth(second, planet, order, own);
        ASSERT_EQ(first.count(), process.count());
        bool secondDiffers = first.count() != second.count();
        for (int32_t i = 0; i < first.count(); ++i) {
            EXPECT_EQ(first.get(i)->item, process.get(i)->item);
            EXPECT_EQ(first.get(i)->height, process.get(i)->height);
            secondDiffers = secondDiffers || first.get(i)->height != second.get(i)->height;
        }
        EXPECT_TRUE(secondDiffers)
            << "the object's sequence goes on from one labyrinth to the next";
    }
    // Restores the default draw source for later tests.
    setRandomSource(nullptr);
}

TEST(LabyrinthSteps, ACallerDrawingBetweenBlocksTakesTheDrawsThatFollowEachBlock) {
    // Three separate triangles; the caller takes one draw after each block it receives.
    static const int32_t tris[3][3] = {{0, 1, 2}, {5, 6, 7}, {3, 4, 0}};
    List<proto::BlockRecord> l;
    // Trace: triangle 0 takes 32767, item 6 (kind 2) and height 0; the caller takes 24575;
    // triangle 1 fails on 0; triangle 2 shares vertex 0 only at another position and takes 32767,
    // item 17 (kind 0) and height 17; the caller takes 0. That makes nine draws.
    setScript({32767, 6, 0, /* caller */ 24575, /* no block */ 0, 32767, 17, 17, /* caller */ 0});
    // next places blocks one at a time and returns true after each, so the caller can draw from
    // the same source between blocks; it returns false at the end without drawing.
    LabyrinthGenerator generator(l, fan(tris, 3), kServer);
    std::vector<int> callerDraws;
    while (generator.next(scripted))
        callerDraws.push_back(scripted());
    EXPECT_EQ(callerDraws, std::vector<int>({24575, 0}));
    ASSERT_EQ(countOf(l), 2);
    EXPECT_EQ(l.get(0)->item, 2);
    EXPECT_EQ(l.get(1)->item, 0);
    EXPECT_EQ(l.get(1)->height, 18.0 / 32767.0 * 5 + 4);
    EXPECT_EQ(scriptNext, 9u);
}
