/*
 * Routes every draw through one function pointer: null means std::rand masked to 15 bits, and
 * useSeededRandom points it at a file-local Random.
 */
#include "random.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {
int (*currentSource)() = nullptr;
Random seeded;

int seededNext() {
    return seeded.next();
}
} // namespace

int nextRandom() {
    return currentSource ? currentSource() : (std::rand() & 0x7fff);
}

void setRandomSource(int (*source)()) {
    currentSource = source;
}

void useSeededRandom(uint32_t seed) {
    seeded = Random(seed);
    currentSource = seededNext;
}

void seedRandomForThisProcess() {
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    seed ^= static_cast<uint32_t>(getpid()) * 2654435761u;
    uint32_t bytes = 0;
    // Only a full four-byte read is mixed in; otherwise time and process id alone make the seed.
    if (getrandom(&bytes, sizeof bytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bytes))
        seed ^= bytes;
    std::srand(seed);
}
