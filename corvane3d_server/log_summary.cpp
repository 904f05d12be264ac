/*
 * Each Entry counts the lines of one kind from one address over a window that starts at sinceMs.
 * admit lets kLinesPerWindow lines through and then holds and counts the rest, keeping a sample of
 * the first one held. takeEnded turns an ended window that held lines into one summary line and
 * restarts it.
 */
#include "log_summary.h"

#include <cstdio>
#include <cstring>

LogSummary::Entry* LogSummary::find(const char* address, const char* kind, int64_t nowMs) {
    Entry* reuse = nullptr;
    for (Entry& e : entries_) {
        if (e.kind == kind && std::strcmp(e.address, address) == 0) return &e;
        // An entry is free when it is unused, or when its window has ended with nothing held; of
        // the free entries, the one with the oldest window is reused.
        const bool free = e.kind == nullptr || (e.held == 0 && nowMs - e.sinceMs >= kWindowMs);
        if (free && (!reuse || e.sinceMs < reuse->sinceMs)) reuse = &e;
    }
    if (!reuse) {
        // No entry is free: the one with the oldest window that holds nothing back.
        for (Entry& e : entries_)
            if (e.held == 0 && (!reuse || e.sinceMs < reuse->sinceMs)) reuse = &e;
    }
    if (!reuse) return nullptr;
    *reuse = Entry();
    std::snprintf(reuse->address, sizeof reuse->address, "%s", address);
    reuse->kind = kind;
    reuse->sinceMs = nowMs;
    return reuse;
}

bool LogSummary::admit(const char* address, const char* kind, const char* text, int64_t nowMs) {
    Entry* e = find(address ? address : "", kind, nowMs);
    if (!e) return true;
    // A window restarts only if it held nothing back; otherwise it stays open until takeEnded
    // reports it, and every line is held meanwhile.
    if (nowMs - e->sinceMs >= kWindowMs && e->held == 0) {
        e->sinceMs = nowMs;
        e->written = 0;
    }
    if (e->written < kLinesPerWindow && e->held == 0) {
        ++e->written;
        return true;
    }
    // Only the first held line is kept as the sample, cut at its first newline and to kSampleSize
    // - 1 bytes.
    if (e->held++ == 0) {
        size_t n = std::strcspn(text, "\n");
        if (n >= sizeof e->sample) n = sizeof e->sample - 1;
        std::memcpy(e->sample, text, n);
        e->sample[n] = '\0';
    }
    return false;
}

bool LogSummary::takeEnded(int64_t nowMs, char* out, size_t size) {
    for (Entry& e : entries_) {
        if (e.held == 0 || nowMs - e.sinceMs < kWindowMs) continue;
        std::snprintf(out, size, "... %d more like this from %s in %lld s (%s)\n", e.held,
                      e.address[0] ? e.address : "the server",
                      static_cast<long long>((nowMs - e.sinceMs + 999) / 1000), e.sample);
        e.held = 0;
        e.written = 0;
        e.sinceMs = nowMs;
        return true;
    }
    return false;
}
