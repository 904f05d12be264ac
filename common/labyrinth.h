// The labyrinth generator both programs share: which triangles of the planet mesh carry a wall
// block, with the block's item and height.
#pragma once

#include <cstdint>

#include "list.h"
#include "protocol.h"
#include "random.h"

// A triangle mesh given as tables: vertices (x, y, z) and triangles (three vertex indices).
struct MeshTables {
    const double (*vertices)[3] = nullptr;
    int32_t vertexCount = 0;
    const int32_t (*triangles)[3] = nullptr;
    int32_t triangleCount = 0;
};

// The shared planet mesh (486 vertices, 954 triangles).
MeshTables planetMeshTables();

// Where the draws come from: a function such as the process's nextRandom, or a Random object of
// the caller's own (not owned; it must outlive the generation). Values are 0..32767.
class DrawSource {
  public:
    DrawSource(int (*draw)()) : function_(draw) {}
    DrawSource(Random& random) : random_(&random) {}
    // The next draw.
    int operator()() { return random_ ? random_->next() : function_(); }

  private:
    int (*function_)() = nullptr;
    Random* random_ = nullptr;
};

// The order of the two draws for a chosen triangle, which decides the labyrinth a seed gives.
enum class DrawOrder {
    kItemThenHeight, // the server's, for the labyrinth of a networked game
    kHeightThenItem, // the client's own, for a single-player game
};

// Builds a labyrinth one block at a time, so that a caller may make its own draws from the same
// source between two blocks (the client's wall block draws its debris as it is built) and the
// sequence stays the one the seed gives.
class LabyrinthGenerator {
  public:
    // Empties out, which then receives the blocks (owned by out); mesh's tables must outlive the
    // generator.
    LabyrinthGenerator(List<proto::BlockRecord>& out, const MeshTables& mesh, DrawOrder order);

    // Walks on through the triangles, in order, until one is chosen, appends its block to the
    // list and returns it; nullptr once every triangle has been seen. One draw per triangle
    // decides the choice; a chosen triangle takes two more, for its item kind and its height, in
    // the generator's order. Ids run 1, 2, 3, ...; corners are copied bit for bit from the vertex
    // table. Triangles naming a vertex outside the table are skipped without a draw.
    const proto::BlockRecord* next(DrawSource draw);

  private:
    List<proto::BlockRecord>& out_;
    MeshTables mesh_;
    DrawOrder order_;
    int32_t triangle_ = 0;
    int32_t nextId_ = 1;
};

// Empties out and fills it with a whole labyrinth, drawing nothing else in between.
void generateLabyrinth(List<proto::BlockRecord>& out, const MeshTables& mesh, DrawOrder order,
                       DrawSource draw);

// Item kind for a draw: r modulo 30 through the table of shares (6 bomb, 3 power, 3 range,
// 2 remote control, 1 cloak, 1 speed, 1 slow, 13 none).
int32_t itemKindForDraw(int r);
