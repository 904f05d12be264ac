// Votes to remove a member: one vote at a time, decided by a majority of the members who may
// vote, and the addresses of the members voted out, refused for a while.
#pragma once

#include <cstdint>

#include "protocol.h"

// How a vote stands among the members who may vote (the target left out).
struct VoteTally {
    int32_t votesFor = 0;
    int32_t votesAgainst = 0;
    int32_t needed = 0;
    int32_t outcome = proto::kVoteOpen;
};

class KickVote {
  public:
    static constexpr int64_t kDurationMs = 30000;
    static constexpr int kMaxVoters = 16;

    bool running() const { return running_; }
    int32_t caller() const { return caller_; }
    int32_t target() const { return target_; }
    const char* callerNick() const { return callerNick_; }
    const char* targetNick() const { return targetNick_; }

    // Starts a vote of caller against target (nicks as they are now) at nowMs, the caller's
    // ballot for.
    void start(int32_t caller, const char* callerNick, int32_t target, const char* targetNick,
               int64_t nowMs);
    // Records voter's choice (1 for, 0 against), replacing its earlier one; a ballot of the
    // target, or beyond kMaxVoters, is not kept.
    void cast(int32_t voter, int32_t choice);
    // The standing at nowMs when voters (count ids) may vote and targetPresent says whether the
    // target is still a member: passed once the ballots for reach a majority of the voters,
    // failed once that cannot happen or the time is out, ended without target or voters.
    VoteTally tally(const int32_t* voters, int count, bool targetPresent, int64_t nowMs) const;
    // Whole seconds left at nowMs, rounded up; 0 once the time is out.
    int32_t secondsLeft(int64_t nowMs) const;
    // Forgets the vote.
    void stop() { running_ = false; }

  private:
    bool running_ = false;
    int32_t caller_ = 0;
    int32_t target_ = 0;
    char callerNick_[proto::kTextSize] = {};
    char targetNick_[proto::kTextSize] = {};
    int64_t startedMs_ = 0;
    int32_t voters_[kMaxVoters] = {};
    int32_t choices_[kMaxVoters] = {};
    int ballots_ = 0;
};

// IPv4 addresses (network order) refused until a time.
class BanList {
  public:
    static constexpr int64_t kBanMs = 5 * 60 * 1000;
    static constexpr int kEntries = 32;

    // Refuses address from nowMs for kBanMs; when the list is full the ban ending first goes.
    void ban(uint32_t address, int64_t nowMs);
    // True while address is refused at nowMs.
    bool refuses(uint32_t address, int64_t nowMs) const;

  private:
    uint32_t addresses_[kEntries] = {};
    int64_t untilMs_[kEntries] = {};
};
