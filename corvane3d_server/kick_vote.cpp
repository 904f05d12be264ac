/*
 * KickVote keeps one vote's ballots in the parallel arrays voters_ and choices_, which cast fills.
 * tally counts only the ballots of the ids it is given, so members who have left stop counting.
 * BanList keeps fixed slots of address and end time, which are reused once expired.
 */
#include "kick_vote.h"

#include <cstdio>

void KickVote::start(int32_t caller, const char* callerNick, int32_t target, const char* targetNick,
                     int64_t nowMs) {
    running_ = true;
    caller_ = caller;
    target_ = target;
    std::snprintf(callerNick_, sizeof callerNick_, "%s", callerNick);
    std::snprintf(targetNick_, sizeof targetNick_, "%s", targetNick);
    startedMs_ = nowMs;
    ballots_ = 0;
    // The caller's ballot goes in through cast, so a caller who is its own target gets no ballot.
    cast(caller, 1);
}

void KickVote::cast(int32_t voter, int32_t choice) {
    if (voter == target_) return;
    for (int i = 0; i < ballots_; ++i) {
        if (voters_[i] == voter) {
            choices_[i] = choice;
            return;
        }
    }
    if (ballots_ == kMaxVoters) return;
    voters_[ballots_] = voter;
    choices_[ballots_] = choice;
    ++ballots_;
}

VoteTally KickVote::tally(const int32_t* voters, int count, bool targetPresent,
                          int64_t nowMs) const {
    VoteTally t;
    // Example: 5 voters need 3, and the vote fails once more than 2 are against, since 3 in favour
    // can then no longer be reached.
    t.needed = count / 2 + 1;
    for (int v = 0; v < count; ++v) {
        for (int i = 0; i < ballots_; ++i) {
            if (voters_[i] != voters[v]) continue;
            if (choices_[i])
                ++t.votesFor;
            else
                ++t.votesAgainst;
        }
    }
    if (!targetPresent || count == 0)
        t.outcome = proto::kVoteEnded;
    else if (t.votesFor >= t.needed)
        t.outcome = proto::kVotePassed;
    else if (t.votesAgainst > count - t.needed || secondsLeft(nowMs) == 0)
        t.outcome = proto::kVoteFailed;
    return t;
}

int32_t KickVote::secondsLeft(int64_t nowMs) const {
    int64_t left = startedMs_ + kDurationMs - nowMs;
    // Rounds up: 1500 ms left gives 2 seconds, and 1 ms gives 1.
    return left > 0 ? static_cast<int32_t>((left + 999) / 1000) : 0;
}

void BanList::ban(uint32_t address, int64_t nowMs) {
    int slot = 0;
    for (int i = 0; i < kEntries; ++i) {
        // A slot that already holds the address, or whose ban has expired, is taken at once;
        // otherwise the slot whose ban ends first is replaced.
        if (addresses_[i] == address || untilMs_[i] <= nowMs) {
            slot = i;
            break;
        }
        if (untilMs_[i] < untilMs_[slot]) slot = i;
    }
    addresses_[slot] = address;
    untilMs_[slot] = nowMs + kBanMs;
}

bool BanList::refuses(uint32_t address, int64_t nowMs) const {
    for (int i = 0; i < kEntries; ++i)
        if (addresses_[i] == address && untilMs_[i] > nowMs) return true;
    return false;
}
