/*
 * Keeps the round's wall blocks in one list, built from the local generator or fetched from the
 * server, then queried for collisions and lookups and changed by destroy and item events. A
 * spatial grid over the list is rebuilt lazily whenever the list's revision moves.
 */
#include "world.h"

#include <cstdio>
#include <cstdlib>

#include "labyrinth.h"
#include "net.h"
#include "platform.h"
#include "random.h"

World::World() {
    if (platform.loadPlanetTexture) {
        planetTexture_ = platform.loadPlanetTexture();
        if (planetTexture_ == 0) {
            std::fputs("Problem loading sphere.png\n", stderr);
            std::exit(1);
        }
    }
}

void World::buildLabyrinth(uint8_t singlePlayer) {
    blocks_.clear();
    // Only the value 1 selects local generation; any other value fetches the labyrinth over the
    // network.
    if (singlePlayer == 1)
        generateLocal();
    else
        NetFetchLabyrinth(blocks_);
}

void World::generateLocal() {
    List<proto::BlockRecord> records;
    LabyrinthGenerator generator(records, planetMeshTables(), DrawOrder::kHeightThenItem);
    // Each block is built before the next triangle draws: its debris takes the draws that follow.
    while (const proto::BlockRecord* r = generator.next(nextRandom)) {
        WallBlock* block =
            new WallBlock(Vector3(r->x[0], r->y[0], r->z[0]), Vector3(r->x[1], r->y[1], r->z[1]),
                          Vector3(r->x[2], r->y[2], r->z[2]), r->height);
        block->setId(r->id);
        block->setItem(r->item);
        // State 0 counts as standing for isFree; destroyBlock moves a block to 1.
        block->setState(0);
        blocks_.append(block);
    }
}

bool World::isFree(Vector3 position, Vector3 heading, Vector3 view) {
    for (WallBlock* b = blocks_.first(); b; b = blocks_.next()) {
        if (b->state() != 0) continue;
        if (b->blocks(position, heading, view)) return false;
    }
    return true;
}

// Marks only the first block with the id; an unknown id changes nothing.
void World::destroyBlock(int32_t id) {
    for (WallBlock* b = blocks_.first(); b; b = blocks_.next()) {
        if (b->id() == id) {
            b->setState(1);
            return;
        }
    }
}

void World::takeItem(int32_t id) {
    for (WallBlock* b = blocks_.first(); b; b = blocks_.next()) {
        if (b->id() == id) {
            b->setItem(kItemNone);
            return;
        }
    }
}

WallBlock* World::firstIntactBlockAt(const Vector3& p) {
    // Rebuilding on a revision change keeps the grid in step with appends and clears without
    // rebuilding on every query.
    if (!gridBuilt_ || gridRevision_ != blocks_.revision()) {
        grid_.build(blocks_);
        gridBuilt_ = true;
        gridRevision_ = blocks_.revision();
    }
    return grid_.firstIntactContaining(p);
}
