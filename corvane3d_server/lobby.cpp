// The server's lobby and game: admission and nicks, leaving, starting and ending a game, the
// labyrinth, chat, protocol levels and what is handed on to whom.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "labyrinth.h"
#include "random.h"
#include "server.h"

namespace {

// The nick of a Join with only the characters a screen shows; a nick with none is "PLAYER".
void nickOfJoin(const uint8_t* message, char* out) {
    char sent[proto::kTextSize];
    proto::getText(message, proto::fields::player_info::kNick, sent);
    proto::keepShownCharacters(sent, out, proto::kTextSize);
    // A nick left empty after filtering becomes PLAYER.
    if (out[0] == '\0') std::snprintf(out, proto::kTextSize, "PLAYER");
}

} // namespace

void Server::handleJoin(ClientRecord* rec, const uint8_t* message) {
    char wanted[proto::kTextSize];
    nickOfJoin(message, wanted);
    // A second Join from a joined client goes to rename instead of taking a new id.
    if (rec->joined) {
        rename(rec, wanted);
        return;
    }
    // Refused while a game runs or the room is full; the reply is a JoinReply without accepted
    // set, and the wanted nick is stored only so that the log can name it.
    if (state_ != GameState::kLobby || memberCount() >= kMaxMembers) {
        std::memcpy(rec->nick, wanted, sizeof rec->nick);
        proto::JoinReply reply;
        uint8_t wire[proto::kJoinReplySize];
        sendTo(rec, wire, proto::encodeJoinReply(wire, reply));
        logFrom(rec->address, "client from %s joined %s denied\n", rec->address, rec->nick);
        return;
    }
    admit(rec, wanted);
}

void Server::admit(ClientRecord* rec, const char* wanted) {
    proto::JoinReply reply;
    reply.accepted = 1;
    reply.playerId = takePlayerId();
    // The colour is drawn once per connection, so a client that leaves and joins again keeps it.
    if (!rec->coloured) {
        for (double& c : rec->colour)
            c = nextRandom() / game::kColourDivisor;
        rec->coloured = true;
    }
    for (int i = 0; i < 3; ++i)
        reply.colour[i] = rec->colour[i];
    rec->joined = 1;
    rec->playerId = reply.playerId;
    // settleNick writes the final nick straight into rec->nick; comparing it with wanted below
    // shows whether the nick had to change.
    settleNick(rec, wanted, rec->nick);
    uint8_t wire[proto::kJoinReplySize];
    sendTo(rec, wire, proto::encodeJoinReply(wire, reply));
    logFrom(rec->address, "client from %s joined %s accepted\n", rec->address, wanted);
    if (std::strcmp(rec->nick, wanted) != 0) {
        logFrom(rec->address, "client from %s is called %s, %s was taken\n", rec->address,
                rec->nick, wanted);
        char text[proto::kTextSize + proto::kChatTextSize];
        std::snprintf(text, sizeof text, "NICK TAKEN, YOU ARE %s", rec->nick);
        notice(rec, proto::kNoticeNick, text);
    }

    // First every other joined client learns of the newcomer, including those closing; then the
    // newcomer learns of every other member that is not closing.
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* other = clients_.get(i);
        if (other != rec && other->joined) sendPlayerInfo(other, rec);
    }
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* other = clients_.get(i);
        if (other != rec && other->joined && !other->closing) sendPlayerInfo(rec, other);
    }
}

void Server::rename(ClientRecord* rec, const char* wanted) {
    // A member joining again keeps its id and colour; only its nick may change.
    proto::JoinReply reply;
    reply.accepted = 1;
    reply.playerId = rec->playerId;
    for (int i = 0; i < 3; ++i)
        reply.colour[i] = rec->colour[i];
    uint8_t wire[proto::kJoinReplySize];
    sendTo(rec, wire, proto::encodeJoinReply(wire, reply));
    logFrom(rec->address, "client from %s joined %s accepted\n", rec->address, wanted);

    char nick[proto::kTextSize];
    settleNick(rec, wanted, nick);
    // Sized for two nicks and the wording, since the rename notice names both of them.
    char text[2 * proto::kTextSize + proto::kChatTextSize];
    if (std::strcmp(nick, wanted) != 0) {
        std::snprintf(text, sizeof text, "NICK TAKEN, YOU ARE %s", nick);
        notice(rec, proto::kNoticeNick, text);
    }
    // Nothing more is done when the settled nick equals the current one, as when the same Join is
    // sent again.
    if (std::strcmp(nick, rec->nick) == 0) return;
    logFrom(rec->address, "client from %s renamed %s to %s\n", rec->address, rec->nick, nick);
    std::snprintf(text, sizeof text, "%s IS NOW %s", rec->nick, nick);
    // The old nick is written into the notice text before rec->nick is overwritten.
    std::memcpy(rec->nick, nick, sizeof rec->nick);
    // A client of the first protocol would list the same player twice.
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* other = clients_.get(i);
        // declared is set only in handleProtocolLevel.
        if (other != rec && other->joined && other->declared) sendPlayerInfo(other, rec);
    }
    noticeMembers(nullptr, proto::kNoticeRename, text);
}

void Server::settleNick(const ClientRecord* rec, const char* wanted, char* out) {
    // Tries numbered variants n = 1, 2, and so on, and ends only at one that no other joined,
    // non-closing client holds.
    for (int n = 1;; ++n) {
        numberedNick(wanted, n, out);
        bool taken = false;
        for (int32_t i = 0; i < clients_.count() && !taken; ++i) {
            const ClientRecord* other = clients_.get(i);
            taken = other != rec && other->joined && !other->closing && sameNick(other->nick, out);
        }
        if (!taken) return;
    }
}

void Server::sendPlayerInfo(ClientRecord* to, const ClientRecord* about) {
    proto::PlayerInfo info;
    info.playerId = about->playerId;
    std::memcpy(info.nick, about->nick, sizeof info.nick);
    std::memcpy(info.address, about->address, sizeof info.address);
    for (int c = 0; c < 3; ++c)
        info.colour[c] = about->colour[c];
    uint8_t wire[proto::kPlayerInfoSize];
    sendTo(to, wire, proto::encodePlayerInfo(wire, info));
}

int32_t Server::takePlayerId() {
    // Walks ids from nextPlayerId_, wrapping from kMaxPlayerId back to 1, and returns the first
    // one held by no client, whether joined or not. Example: with nextPlayerId_ at kMaxPlayerId
    // and that id free, it returns kMaxPlayerId and leaves 1 as the next id.
    for (int32_t tries = 0; tries < kMaxPlayerId; ++tries) {
        int32_t id = nextPlayerId_;
        if (++nextPlayerId_ > kMaxPlayerId) nextPlayerId_ = 1;
        bool held = false;
        for (int32_t i = 0; i < clients_.count() && !held; ++i)
            held = clients_.get(i)->playerId == id;
        if (!held) return id;
    }
    return nextPlayerId_;
}

void Server::handleLeaveGame(ClientRecord* rec, uint8_t* message, size_t length) {
    rec->joined = 0;
    logFrom(rec->address, "client from %s left game\n", rec->address);
    // The leave always names the leaver, whatever id the message carried.
    proto::setU32(message, proto::fields::kType, proto::kPlayerLeft);
    proto::setI32(message, proto::fields::id_message::kId, rec->playerId);
    relay(rec, message, length);
    // The id is cleared only after the relay, whose message carries it; at 0 it no longer keeps
    // takePlayerId from handing the id out again.
    rec->playerId = 0;
    if (vote_.running()) updateVote();
    // The lobby reopens once no client is joined any more, even during a game.
    if (!anyJoined()) openLobby();
}

void Server::handleStartGame(ClientRecord* rec, const uint8_t* message, size_t length) {
    // Only a StartGame sent in the lobby takes effect; one sent during a game is neither acted on
    // nor relayed.
    if (state_ != GameState::kLobby) return;
    state_ = GameState::kGame;
    logFrom(rec->address, "client from %s started game\n", rec->address);
    // A new labyrinth every game, the same for two games started in the same second.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    generateLabyrinth(labyrinth_, planetMeshTables(), DrawOrder::kItemThenHeight, nextRandom);
    encodeLabyrinth();
    // Every member's silence is counted from the start.
    for (int32_t i = 0; i < clients_.count(); ++i)
        clients_.get(i)->heardMs = now();
    // The start is relayed only after the new labyrinth is encoded, so a labyrinth request that
    // follows gets the new one.
    relay(rec, message, length);
}

void Server::handleEndGame(ClientRecord* rec) {
    // Only the last member may end a game; the others play on.
    if (memberCount() > 1) return;
    logFrom(rec->address, "client from %s ended game\n", rec->address);
    nextPlayerId_ = 1;
    labyrinth_.clear();
    // Encoding the empty labyrinth leaves a head with zero blocks for any later request.
    encodeLabyrinth();
    openLobby();
}

void Server::openLobby() {
    // Returning early means members get one LobbyOpen per change of state, even when both leaving
    // and ending reach this point.
    if (state_ == GameState::kLobby) return;
    state_ = GameState::kLobby;
    uint8_t wire[proto::kHeaderOnlySize];
    proto::encodeHeaderOnly(wire, proto::kLobbyOpen);
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        // Clients below that level are skipped; the level is compared with the message type, as in
        // relay.
        if (rec->level >= proto::kLobbyOpen) sendTo(rec, wire, sizeof wire);
    }
}

void Server::handleLabyrinthRequest(ClientRecord* rec) {
    logFrom(rec->address, "client from %s asks for the labyrinth\n", rec->address);
    const uint8_t* wire = labyrinthWire_.data();
    // Sent as the head and then the block records, both copied from the image that encodeLabyrinth
    // built.
    sendTo(rec, wire, proto::kLabyrinthHeadSize);
    sendTo(rec, wire + proto::kLabyrinthHeadSize,
           labyrinthWire_.size() - proto::kLabyrinthHeadSize);
}

void Server::handleChatLine(ClientRecord* rec, uint8_t* message) {
    // Over the chat rate the line is dropped and the sender told once; chatDropTold stays set
    // until a line gets through, so a whole burst brings a single notice.
    if (!rec->chat.take(now())) {
        if (!rec->chatDropTold) notice(rec, proto::kNoticeChatRate, "CHAT TOO FAST, LINE DROPPED");
        rec->chatDropTold = true;
        return;
    }
    rec->chatDropTold = false;
    // The line is rewritten with the sender's own id and nick, so the relayed line names the
    // sender whatever it carried.
    rewriteChatLine(message, rec->playerId, rec->nick);
    relay(rec, message, proto::kChatLineSize);
    // relay skips the sender, so the sender gets its line back here, and only if its level knows
    // ChatLine.
    if (rec->level >= proto::kChatLine) sendTo(rec, message, proto::kChatLineSize);
}

void Server::handleProtocolLevel(ClientRecord* rec, const uint8_t* message) {
    uint32_t highest = 0;
    if (!proto::decodeProtocolLevel(message, proto::kProtocolLevelSize, &highest)) return;
    // A level below kFirstLevel is raised to it, so a declared level is never lower than the
    // first.
    rec->level = highest > proto::kFirstLevel ? highest : proto::kFirstLevel;
    rec->declared = true;
}

void Server::notice(ClientRecord* to, int32_t kind, const char* text) {
    if (to->level < proto::kNotice) return;
    proto::Notice n;
    n.kind = kind;
    // At most kChatTextLimit bytes of text are copied, and longer text is cut.
    std::memcpy(n.text, text, strnlen(text, proto::kChatTextLimit));
    uint8_t wire[proto::kNoticeSize];
    sendTo(to, wire, proto::encodeNotice(wire, n));
}

void Server::noticeMembers(const ClientRecord* except, int32_t kind, const char* text) {
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        if (rec != except && rec->joined) notice(rec, kind, text);
    }
}

void Server::encodeLabyrinth() {
    int32_t n = labyrinth_.count();
    // A labyrinth with more than kMaxBlocks blocks is cut to that many on the wire.
    if (n > proto::kMaxBlocks) n = proto::kMaxBlocks;
    labyrinthWire_.clear();
    uint8_t head[proto::kLabyrinthHeadSize];
    labyrinthWire_.append(head, proto::encodeLabyrinthHead(head, n));
    uint8_t record[proto::kBlockRecordSize];
    for (int32_t i = 0; i < n; ++i) {
        proto::encodeBlockRecord(record, *labyrinth_.get(i));
        labyrinthWire_.append(record, sizeof record);
    }
}

void Server::relay(ClientRecord* from, const uint8_t* bytes, size_t length) {
    // A member gets only the types it understands: a newer one goes to those that declared it.
    const uint32_t type = proto::getU32(bytes, proto::fields::kType);
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        // Example: a message of type kChatLine reaches only joined members, other than the sender,
        // whose level is at least kChatLine.
        if (rec != from && rec->joined && type <= rec->level) sendTo(rec, bytes, length);
    }
}
