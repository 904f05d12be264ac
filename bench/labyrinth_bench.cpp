// Time to generate one labyrinth over the planet mesh.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "labyrinth.h"
#include "random.h"

namespace {

// Each iteration generates a whole labyrinth into the same list, which generateLabyrinth empties
// first.
void BM_GeneratePlanetLabyrinth(benchmark::State& state) {
    List<proto::BlockRecord> labyrinth;
    unsigned seed = 1;
    for (auto _ : state) {
        // Successive iterations seed the C library generator with 1, 2, 3 and so on.
        std::srand(seed++);
        generateLabyrinth(labyrinth, planetMeshTables(), DrawOrder::kItemThenHeight, nextRandom);
        benchmark::DoNotOptimize(labyrinth.count());
    }
    // This is the block count of the last iteration's labyrinth only.
    state.counters["blocks"] = labyrinth.count();
}
BENCHMARK(BM_GeneratePlanetLabyrinth)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
