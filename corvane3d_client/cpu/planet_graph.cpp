/*
 * Turns the planet mesh into a graph of its triangles plus two pole nodes. The constructor links
 * triangles that share an edge and stores the edge midpoint as the portal. An edge owned by one
 * triangle only is a rim edge, and it links that triangle to the pole on its side. bind maps wall
 * blocks onto triangles and marks those whose state is 0 as blocked. refresh clears marks as
 * blocks change, and both keep the crowding counts and version in step. nodeAt locates points,
 * shortestPaths runs Dijkstra over neighbours_, and pathTo reads a route back out of its previous
 * array.
 */
#include "planet_graph.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <utility>

#include "game_constants.h"
#include "wall_block.h"

namespace {
using game::kPlanetRadius;
// Scales the unit position into the view argument that carFits hands to WallBlock::blocks.
const double kCarViewHeight = -70.0;
// Below this |z| of a unit direction a point is too far from a pole to lie in its opening.
const double kPoleRegionZ = 0.965;

// The raw mesh vertex, not normalised.
Vector3 vertex(int index) {
    const double* v = planetVertices[index];
    return Vector3(v[0], v[1], v[2]);
}

Vector3 cornerOf(int triangle, int k) {
    return vertex(planetTriangles[triangle][k]);
}

// Sorting makes the key independent of corner order: (7, 2, 5) and (5, 7, 2) both give (2, 5, 7).
std::array<int, 3> sortedCorners(int a, int b, int c) {
    std::array<int, 3> key = {a, b, c};
    std::sort(key.begin(), key.end());
    return key;
}
// The mesh's vertices by their exact coordinates and its triangles by their sorted corners.
struct MeshIndex {
    std::map<std::array<double, 3>, int> vertex;
    std::map<std::array<int, 3>, int> triangle;
};

// Built once, on the first call. Lookups use exact double coordinates, so a block corner that
// differs from a mesh vertex by any rounding finds nothing. If two vertices share coordinates, the
// later index wins.
const MeshIndex& meshIndex() {
    static const MeshIndex index = [] {
        MeshIndex m;
        for (int v = 0; v < kPlanetVertexCount; ++v)
            m.vertex[{planetVertices[v][0], planetVertices[v][1], planetVertices[v][2]}] = v;
        for (int t = 0; t < kPlanetTriangleCount; ++t)
            m.triangle[sortedCorners(planetTriangles[t][0], planetTriangles[t][1],
                                     planetTriangles[t][2])] = t;
        return m;
    }();
    return index;
}

// The mesh triangle whose corners are exactly the block's ground corners, -1 for none.
int meshTriangleOf(const WallBlock& b) {
    const MeshIndex& index = meshIndex();
    int corner[3];
    // A single corner that is not exactly a mesh vertex makes the whole match fail.
    for (int k = 0; k < 3; ++k) {
        const Vector3& c = b.baseCorner(k);
        auto found = index.vertex.find({c.x, c.y, c.z});
        if (found == index.vertex.end()) return -1;
        corner[k] = found->second;
    }
    auto found = index.triangle.find(sortedCorners(corner[0], corner[1], corner[2]));
    return found == index.triangle.end() ? -1 : found->second;
}
} // namespace

PlanetGraph::PlanetGraph() {
    // Maps each undirected edge (lower vertex, higher vertex) to the triangles that use it.
    std::map<std::pair<int, int>, std::vector<int>> edges;
    std::vector<std::vector<int>> byVertex(kPlanetVertexCount);
    for (int t = 0; t < kPlanetTriangleCount; ++t) {
        centre_[t] = unit(cornerOf(t, 0) + cornerOf(t, 1) + cornerOf(t, 2));
        for (int k = 0; k < 3; ++k) {
            int a = planetTriangles[t][k];
            int b = planetTriangles[t][(k + 1) % 3];
            // Ordering the pair lets both windings of a shared edge meet under one key.
            edges[{std::min(a, b), std::max(a, b)}].push_back(t);
            // Over the three k this lists the triangle once under each of its corners.
            byVertex[a].push_back(t);
        }
    }
    // The poles take the two slots after the triangles, since centre_ has kNodeCount entries.
    centre_[kNorthPole] = Vector3(0, 0, 1);
    centre_[kSouthPole] = Vector3(0, 0, -1);

    auto link = [this](int a, int b, const Vector3& midpoint) {
        neighbours_[a].push_back(b);
        portals_[a].push_back(midpoint);
        neighbours_[b].push_back(a);
        portals_[b].push_back(midpoint);
    };
    std::vector<int> rimVertices[2];
    // Edges with two triangles become links. Edges with one are rim edges of an opening. Edges
    // with three or more are left unlinked.
    for (const auto& e : edges) {
        Vector3 midpoint = unit(vertex(e.first.first) + vertex(e.first.second));
        if (e.second.size() == 2) {
            link(e.second[0], e.second[1], midpoint);
        } else if (e.second.size() == 1) {
            // A rim edge whose midpoint has z exactly 0 goes to the south side.
            int side = midpoint.z > 0 ? 0 : 1;
            link(e.second[0], side == 0 ? kNorthPole : kSouthPole, midpoint);
            // Rim vertices are pushed once per rim edge, so repeats occur; buildRings removes them
            // after merging.
            rimVertices[side].push_back(e.first.first);
            rimVertices[side].push_back(e.first.second);
        }
    }
    buildRings(byVertex, rimVertices);
}

void PlanetGraph::buildRings(const std::vector<std::vector<int>>& byVertex,
                             const std::vector<int> rimVertices[2]) {
    // A triangle's ring holds every other triangle touching any of its corners, sorted and without
    // duplicates.
    for (int t = 0; t < kPlanetTriangleCount; ++t) {
        std::vector<int>& ring = around_[t];
        for (int k = 0; k < 3; ++k)
            for (int other : byVertex[planetTriangles[t][k]])
                if (other != t) ring.push_back(other);
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    }
    // A pole's ring holds every triangle touching a rim vertex, the rim triangles included. Poles
    // never appear in a ring, because byVertex lists triangles only.
    for (int side = 0; side < 2; ++side) {
        std::vector<int>& ring = around_[side == 0 ? kNorthPole : kSouthPole];
        for (int v : rimVertices[side])
            ring.insert(ring.end(), byVertex[v].begin(), byVertex[v].end());
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    }
}

Vector3 PlanetGraph::portal(int a, int b) const {
    // Linear search over a's links. If b is not a neighbour, the result falls back to the
    // normalised midpoint of the two centres.
    const std::vector<int>& n = neighbours_[a];
    for (size_t k = 0; k < n.size(); ++k)
        if (n[k] == b) return portals_[a][k];
    return unit(centre_[a] + centre_[b]);
}

bool PlanetGraph::inside(int node, const Vector3& p) const {
    // p is projected onto the sphere, so only its direction matters.
    Vector3 q = unit(p) * kPlanetRadius;
    if (node == kNorthPole || node == kSouthPole) {
        double z = node == kNorthPole ? q.z : -q.z;
        // A pole holds what lies beyond the z threshold and is not claimed by any triangle around
        // it.
        if (z < kPoleRegionZ * kPlanetRadius) return false;
        for (int t : around_[node])
            if (inside(t, q)) return false;
        return true;
    }
    Vector3 a0 = cornerOf(node, 0), a1 = cornerOf(node, 1), a2 = cornerOf(node, 2);
    // Rejects points on the hemisphere facing away from the triangle before the median-plane test.
    if (q.dot(a0 + a1 + a2) <= 0.0) return false;
    return insideMedianPlanes(a0, a1, a2, q);
}

int PlanetGraph::nodeAt(Vector3 p, int hint) const {
    // With a valid hint, only the hint, its edge neighbours and its corner ring are tried. A rim
    // triangle's neighbours include its pole.
    if (hint >= 0 && hint < kNodeCount) {
        if (inside(hint, p)) return hint;
        for (int n : neighbours_[hint])
            if (inside(n, p)) return n;
        for (int n : around_[hint])
            if (inside(n, p)) return n;
    }
    Vector3 u = unit(p);
    int nearest = 0;
    // Below any dot product of two unit vectors, so the first triangle always replaces it.
    double best = -2.0;
    // Falls back to scanning every triangle for the centroid direction closest to u.
    for (int t = 0; t < kPlanetTriangleCount; ++t) {
        double d = centre_[t].dot(u);
        if (d > best) {
            best = d;
            nearest = t;
        }
    }
    if (inside(nearest, u)) return nearest;
    for (int n : around_[nearest])
        if (inside(n, u)) return n;
    // Reached only when no nearby triangle holds u. A point near a pole is given that pole;
    // anything else keeps the nearest triangle, so a valid node is always returned.
    if (u.z >= kPoleRegionZ) return kNorthPole;
    if (u.z <= -kPoleRegionZ) return kSouthPole;
    return nearest;
}

void PlanetGraph::bind(List<WallBlock>& blocks) {
    // Drops any previous binding before mapping again.
    std::fill(block_, block_ + kNodeCount, nullptr);
    for (WallBlock* b = blocks.first(); b; b = blocks.next()) {
        int node = meshTriangleOf(*b);
        // Without an exact corner match, the block goes to the node under the direction of its
        // corners' sum.
        if (node < 0) node = nodeAt(b->baseCorner(0) + b->baseCorner(1) + b->baseCorner(2));
        // Pole results are skipped, and on a triangle already taken the first block bound keeps
        // it.
        if (node >= kPlanetTriangleCount || block_[node]) continue;
        block_[node] = b;
    }
    for (int n = 0; n < kNodeCount; ++n)
        blocked_[n] = block_[n] && block_[n]->state() == 0 ? 1 : 0;
    updateCrowding();
    version_ = 1;
}

// Only turns marks off. A node whose block's state returns to 0 is not marked again here; only
// bind sets marks.
bool PlanetGraph::refresh() {
    bool changed = false;
    for (int n = 0; n < kPlanetTriangleCount; ++n) {
        if (!blocked_[n] || block_[n]->state() == 0) continue;
        blocked_[n] = 0;
        changed = true;
    }
    if (changed) {
        updateCrowding();
        ++version_;
    }
    return changed;
}

void PlanetGraph::updateCrowding() {
    // Must rerun after any change to blocked_. Poles count the blocked triangles around their
    // rims.
    for (int n = 0; n < kNodeCount; ++n) {
        int count = 0;
        for (int t : around_[n])
            count += blocked_[t];
        crowding_[n] = count;
    }
}

bool PlanetGraph::carFits(Vector3 position, Vector3 heading, int node) const {
    if (node < 0) node = nodeAt(position);
    // position is taken as a unit vector, so at lies on the planet's surface.
    Vector3 at = position * kPlanetRadius;
    Vector3 view = position * kCarViewHeight;
    // Only the node's own block and those in its ring are asked. A pole node is never blocked, so
    // only its ring counts.
    if (blocked_[node] && block_[node]->blocks(at, heading, view)) return false;
    for (int t : around_[node])
        if (blocked_[t] && block_[t]->blocks(at, heading, view)) return false;
    return true;
}

void PlanetGraph::shortestPaths(int source, const Costs& costs, std::vector<double>& distance,
                                std::vector<int>& previous) const {
    const double unreached = std::numeric_limits<double>::infinity();
    distance.assign(kNodeCount, unreached);
    previous.assign(kNodeCount, -1);
    // An out-of-range source leaves every node unreached.
    if (source < 0 || source >= kNodeCount) return;
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    distance[source] = 0.0;
    open.push({0.0, source});
    while (!open.empty()) {
        Entry e = open.top();
        open.pop();
        int n = e.second;
        // Stale queue entries, pushed before a shorter distance was found, are skipped.
        if (e.first > distance[n]) continue;
        for (int m : neighbours_[n]) {
            // Cost of entering m: with crowdingWeight 0.5 and crowding 2, the step is twice the
            // chord between the centres. The source itself is never charged, even when blocked.
            double step = (centre_[m] - centre_[n]).length() * kPlanetRadius *
                          (1.0 + costs.crowdingWeight * crowding_[m]);
            if (blocked_[m]) {
                if (costs.blockedCost < 0.0) continue;
                step += costs.blockedCost;
            }
            double d = e.first + step;
            if (d < distance[m]) {
                distance[m] = d;
                previous[m] = n;
                open.push({d, m});
            }
        }
    }
}

// previous must come from the same shortestPaths run as distance.
std::vector<int> PlanetGraph::pathTo(int goal, const std::vector<int>& previous,
                                     const std::vector<double>& distance) {
    std::vector<int> path;
    if (goal < 0 || goal >= static_cast<int>(distance.size()) ||
        distance[goal] == std::numeric_limits<double>::infinity())
        return path;
    // Walks back until the source, whose previous is -1.
    for (int n = goal; n >= 0; n = previous[n])
        path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}
