// Keeps the console readable under a flood: of the lines of one kind from one address, the first
// few of each 10-second window are written and the rest counted and told in one line when the
// window ends ("... 300 more like this from 10.0.0.5 in 10 s (client from 10.0.0.5 ...)").
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol.h"

class LogSummary {
  public:
    static constexpr int64_t kWindowMs = 10000;
    static constexpr int kLinesPerWindow = 10;
    static constexpr int kEntries = 64;
    static constexpr size_t kSampleSize = 96;

    // True when the line text of kind (the format it was written with; compared by address)
    // from address may be written at nowMs; false when it is held back and counted. While every
    // entry holds back lines of another kind, a new kind is let through.
    bool admit(const char* address, const char* kind, const char* text, int64_t nowMs);
    // Writes into out (size bytes) the summary of one window that has ended by nowMs with lines
    // held back, and forgets that window; false when there is none.
    bool takeEnded(int64_t nowMs, char* out, size_t size);

  private:
    struct Entry {
        char address[proto::kTextSize] = {};
        const char* kind = nullptr;
        int64_t sinceMs = 0;
        int written = 0;
        int held = 0;
        char sample[kSampleSize] = {};
    };
    Entry* find(const char* address, const char* kind, int64_t nowMs);

    Entry entries_[kEntries];
};
