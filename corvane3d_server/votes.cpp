// The server's votes to kick: calling one, casting ballots, telling every member how it stands
// and carrying out its outcome.
#include <cstdio>

#include "server.h"

namespace {

const char* outcomeText(int32_t outcome) {
    switch (outcome) {
    case proto::kVotePassed:
        return "passed";
    case proto::kVoteFailed:
        return "failed";
    default:
        // Any outcome other than passed or failed is logged as ended.
        return "ended";
    }
}

} // namespace

ClientRecord* Server::memberWithId(int32_t id) {
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        // Members marked closing are not matched, so a departing member can be neither targeted
        // nor kicked.
        if (rec->joined && !rec->closing && rec->playerId == id) return rec;
    }
    return nullptr;
}

void Server::handleKickVote(ClientRecord* rec, const uint8_t* message) {
    proto::KickVote ballot;
    // Ballots from clients below the kKickVoteState level, or ones that cannot be decoded, are
    // ignored without a notice.
    if (rec->level < proto::kKickVoteState ||
        !proto::decodeKickVote(message, proto::kKickVoteSize, &ballot))
        return;
    // Only one vote runs at a time, and a ballot against any other target gets a notice.
    if (vote_.running() && ballot.target != vote_.target()) {
        notice(rec, proto::kNoticeVote, "ANOTHER VOTE IS RUNNING");
        return;
    }
    if (vote_.running()) {
        vote_.cast(rec->playerId, ballot.choice);
    } else {
        ClientRecord* target = memberWithId(ballot.target);
        // A new vote needs a yes ballot against a current member other than the caller.
        if (ballot.choice != 1 || !target || target == rec) {
            notice(rec, proto::kNoticeVote, "NO SUCH VOTE");
            return;
        }
        vote_.start(rec->playerId, rec->nick, target->playerId, target->nick, now());
        // voteShown_ is reset with outcome -1, so the first updateVote finds a difference and
        // sends the state.
        voteShown_ = VoteTally();
        voteShown_.outcome = -1;
        logFrom(rec->address, "client from %s calls a vote to kick %s\n", rec->address,
                target->nick);
    }
    updateVote();
}

void Server::updateVote() {
    int32_t voters[KickVote::kMaxVoters];
    int count = 0;
    // Voters are members at kKickVoteState or above, other than the target, and at most kMaxVoters
    // of them.
    for (int32_t i = 0; i < clients_.count() && count < KickVote::kMaxVoters; ++i) {
        const ClientRecord* rec = clients_.get(i);
        if (rec->joined && !rec->closing && rec->level >= proto::kKickVoteState &&
            rec->playerId != vote_.target())
            voters[count++] = rec->playerId;
    }
    ClientRecord* target = memberWithId(vote_.target());
    const VoteTally t = vote_.tally(voters, count, target != nullptr, now());
    // Nothing is sent while the tally matches the last one sent, so the per-pass recount stays
    // quiet; a change in secondsLeft alone sends nothing.
    if (t.votesFor == voteShown_.votesFor && t.votesAgainst == voteShown_.votesAgainst &&
        t.needed == voteShown_.needed && t.outcome == voteShown_.outcome)
        return;
    voteShown_ = t;

    proto::KickVoteState state;
    state.caller = vote_.caller();
    state.target = vote_.target();
    state.votesFor = t.votesFor;
    state.votesAgainst = t.votesAgainst;
    state.needed = t.needed;
    state.outcome = t.outcome;
    state.secondsLeft = vote_.secondsLeft(now());
    std::snprintf(state.callerNick, sizeof state.callerNick, "%s", vote_.callerNick());
    std::snprintf(state.targetNick, sizeof state.targetNick, "%s", vote_.targetNick());
    uint8_t wire[proto::kKickVoteStateSize];
    proto::encodeKickVoteState(wire, state);
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        // The state goes to every member at kKickVoteState or above, the target included.
        if (rec->joined && rec->level >= proto::kKickVoteState) sendTo(rec, wire, sizeof wire);
    }
    if (t.outcome == proto::kVoteOpen) return;

    // The vote stops before the kick, so when the closing target is removed, dropClosedClients
    // finds no vote running and does not recount.
    vote_.stop();
    log_.line("server: the vote to kick %s %s, %d for, %d against\n", vote_.targetNick(),
              outcomeText(t.outcome), t.votesFor, t.votesAgainst);
    if (t.outcome != proto::kVotePassed || !target) return;
    // The notice is sent before closing is set, because sendTo writes nothing to a client marked
    // closing.
    notice(target, proto::kNoticeKicked, "YOU WERE VOTED OUT");
    // The address ban makes makeRoomFor refuse new connections from it while the ban lasts.
    bans_.ban(target->peer.sin_addr.s_addr, now());
    target->closing = true;
    logFrom(target->address, "client from %s voted out, refused for %lld min\n", target->address,
            static_cast<long long>(BanList::kBanMs / 60000));
}
