/*
 * Chooses which triangles of a mesh carry a wall block and fills in each block's id, item kind,
 * height and corners. LabyrinthGenerator keeps a triangle cursor and the next id between calls to
 * next, which walks on until one triangle is chosen. Each choice depends on the blocks already
 * appended, so the triangle order and the draw order fix the result.
 */
#include "labyrinth.h"

#include "game_constants.h"
#include "item_kind.h"
#include "planet_mesh.h"

namespace {

constexpr double kNeighbourWeight = 0.2;
// Before neighbours a draw gives 0..0.667, so with no neighbours a draw of 24576 or more is
// chosen. A triangle with one single-corner neighbour and none sharing two would need 0.7, so it
// is never chosen.
constexpr double kChoiceThreshold = 0.5;
constexpr double kDrawTop = 32767.0;
constexpr double kLowestHeight = 4.0;
constexpr double kHeightSpan = 5.0;
constexpr int kItemShares = 30;

bool triangleIsValid(const MeshTables& mesh, int32_t t) {
    for (int j = 0; j < 3; ++j) {
        int32_t v = mesh.triangles[t][j];
        if (v < 0 || v >= mesh.vertexCount) return false;
    }
    return true;
}

// The number of earlier blocks sharing exactly one (c1) and exactly two (c2) corner positions
// with the triangle (X, Y, Z), corner j against corner j only.
void countNeighbours(List<proto::BlockRecord>& blocks, const double X[3], const double Y[3],
                     const double Z[3], int* c1, int* c2) {
    *c1 = *c2 = 0;
    for (proto::BlockRecord* r = blocks.first(); r; r = blocks.next()) {
        int k = 0;
        for (int j = 0; j < 3; ++j) {
            // Exact double equality works because every corner is copied from the same vertex
            // table. Corner 0 of one block matching corner 1 of another is not counted.
            if (X[j] == r->x[j] && Y[j] == r->y[j] && Z[j] == r->z[j]) ++k;
        }
        if (k == 1) ++*c1;
        if (k == 2) ++*c2;
    }
}

} // namespace

MeshTables planetMeshTables() {
    MeshTables mesh;
    mesh.vertices = planetVertices;
    mesh.vertexCount = kPlanetVertexCount;
    mesh.triangles = planetTriangles;
    mesh.triangleCount = kPlanetTriangleCount;
    return mesh;
}

int32_t itemKindForDraw(int r) {
    // For example, r = 31 gives share 1, a bomb. r = -1 leaves k = -1 after %, which is raised to
    // 29, no item.
    int k = r % kItemShares;
    if (k < 0) k += kItemShares;
    if (k <= 5) return kItemBomb;
    if (k <= 8) return kItemPower;
    if (k <= 11) return kItemRange;
    if (k <= 13) return kItemRemoteControl;
    if (k == 14) return kItemCloak;
    if (k == 15) return kItemSpeed;
    if (k == 16) return kItemSlow;
    return kItemNone;
}

LabyrinthGenerator::LabyrinthGenerator(List<proto::BlockRecord>& out, const MeshTables& mesh,
                                       DrawOrder order)
    : out_(out), mesh_(mesh), order_(order) {
    // Clearing means ids restart at 1 and no earlier labyrinth's blocks take part in the neighbour
    // counts.
    out_.clear();
}

const proto::BlockRecord* LabyrinthGenerator::next(DrawSource draw) {
    while (triangle_ < mesh_.triangleCount) {
        const int32_t t = triangle_++;
        if (!triangleIsValid(mesh_, t)) continue;
        double X[3], Y[3], Z[3];
        for (int j = 0; j < 3; ++j) {
            const double* v = mesh_.vertices[mesh_.triangles[t][j]];
            X[j] = v[0];
            Y[j] = v[1];
            Z[j] = v[2];
        }
        int c1 = 0, c2 = 0;
        // Only blocks already appended are compared, so the triangle is never counted against
        // itself.
        countNeighbours(out_, X, Y, Z, &c1, &c2);

        double p = draw() / game::kColourDivisor;
        p += kNeighbourWeight * c2;
        p -= kNeighbourWeight * c1;
        if (p < kChoiceThreshold) continue;

        auto* rec = new proto::BlockRecord;
        rec->id = nextId_++;
        if (order_ == DrawOrder::kItemThenHeight) rec->item = itemKindForDraw(draw());
        // A draw of 0 gives about 4.00015 and a draw of 32767 about 9.00015.
        rec->height = (draw() + 1) / kDrawTop * kHeightSpan + kLowestHeight;
        if (order_ == DrawOrder::kHeightThenItem) rec->item = itemKindForDraw(draw());
        for (int j = 0; j < 3; ++j) {
            rec->x[j] = X[j];
            rec->y[j] = Y[j];
            rec->z[j] = Z[j];
        }
        out_.append(rec);
        return rec;
    }
    return nullptr;
}

void generateLabyrinth(List<proto::BlockRecord>& out, const MeshTables& mesh, DrawOrder order,
                       DrawSource draw) {
    LabyrinthGenerator generator(out, mesh, order);
    while (generator.next(draw)) {
    }
}
