/*
 * Encoders and decoders for each wire record, driven by the Field descriptors and the
 * MessageLayout table. Most encoders call begin to zero the fixed length and write the header,
 * then set each field. Most decoders pass through isMessage, which checks the exact size, the
 * header's type and length and every kRange field. The Labyrinth head, BlockRecord, Welcome, the
 * header-only and id messages and the discovery datagrams bypass one or both helpers, because
 * their length varies, they have no header or they serve several types.
 */
#include "protocol.h"

#include <cstring>

namespace proto {

namespace {

namespace F = fields;

// True when buf holds exactly the message of type whose header names it and its size, with every
// checked field in range.
bool isMessage(const uint8_t* buf, size_t len, uint32_t type) {
    // The && chain short-circuits: an unknown type fails before s is dereferenced, and len must
    // equal the table's length before any field is read. relayed is left false, so kRelayRange and
    // kSender fields pass whatever they hold.
    const MessageLayout* s = messageLayout(type);
    return buf && s && len == s->length && getU32(buf, F::kType) == type &&
           getU32(buf, F::kLength) == s->length && fieldsInRange(buf, *s);
}

// Starts a message of type: zeros its whole length (reserved words included) and writes the
// header; returns the length.
size_t begin(uint8_t* buf, uint32_t type) {
    // Zeroing first is what leaves the reserved words zero, since nothing written afterwards
    // covers them. buf must hold messageLength(type) bytes.
    size_t length = messageLength(type);
    std::memset(buf, 0, length);
    encodeHeader(buf, type, static_cast<uint32_t>(length));
    return length;
}
} // namespace

void encodeHeader(uint8_t* buf, uint32_t type, uint32_t length) {
    putU32(buf + F::kType.offset, type);
    putU32(buf + F::kLength.offset, length);
}

bool decodeHeader(const uint8_t* buf, size_t len, Header* out) {
    // The type is not compared with the wire table either.
    if (!buf || len < kHeaderSize) return false;
    out->type = getU32(buf, F::kType);
    out->length = getU32(buf, F::kLength);
    return true;
}

size_t encodeJoin(uint8_t* buf, const char* nick) {
    // Join shares the PlayerInfo layout, so the nick goes into player_info's field at offset 12.
    // begin has already zeroed the id, address and colour.
    size_t n = begin(buf, kJoin);
    setText(buf, F::player_info::kNick, nick);
    return n;
}

size_t encodePlayerInfo(uint8_t* buf, const PlayerInfo& info) {
    namespace P = F::player_info;
    size_t n = begin(buf, kPlayerInfo);
    setI32(buf, P::kId, info.playerId);
    setText(buf, P::kNick, info.nick);
    setText(buf, P::kAddress, info.address);
    setF64x3(buf, P::kColour, info.colour);
    return n;
}

bool decodePlayerInfo(const uint8_t* buf, size_t len, PlayerInfo* out) {
    namespace P = F::player_info;
    // Both types are 104 bytes in the table. For a Join, the id, address and colour come back as
    // sent, which is zero when it was built by encodeJoin.
    if (!isMessage(buf, len, kPlayerInfo) && !isMessage(buf, len, kJoin)) return false;
    out->playerId = getI32(buf, P::kId);
    getText(buf, P::kNick, out->nick);
    getText(buf, P::kAddress, out->address);
    getF64x3(buf, P::kColour, out->colour);
    return true;
}

size_t encodeIdMessage(uint8_t* buf, uint32_t type, int32_t id) {
    // begin is not used because this serves several types. The length written is 12 whatever type
    // is passed.
    std::memset(buf, 0, kIdMessageSize);
    encodeHeader(buf, type, kIdMessageSize);
    setI32(buf, F::id_message::kId, id);
    return kIdMessageSize;
}

bool decodeIdMessage(const uint8_t* buf, size_t len, uint32_t type, int32_t* id) {
    // The type must be a 12-byte type in the table. Asking for kJoin (104 bytes) or an unknown
    // type (length 0) fails without reading buf.
    if (messageLength(type) != kIdMessageSize || !isMessage(buf, len, type)) return false;
    *id = getI32(buf, F::id_message::kId);
    return true;
}

size_t encodeHeaderOnly(uint8_t* buf, uint32_t type) {
    encodeHeader(buf, type, kHeaderOnlySize);
    return kHeaderOnlySize;
}

size_t encodeWelcome(uint8_t* buf, const char* serverAddress) {
    size_t n = begin(buf, kWelcome);
    // decodeWelcome does not compare the magic; it only hands it back in out->magic.
    setU32(buf, F::welcome::kMagic, kWelcomeMagic);
    setText(buf, F::welcome::kAddress, serverAddress);
    return n;
}

bool decodeWelcome(const uint8_t* buf, size_t len, Welcome* out) {
    if (!buf || len != kWelcomeSize) return false;
    out->magic = getU32(buf, F::welcome::kMagic);
    getText(buf, F::welcome::kAddress, out->address);
    return true;
}

size_t encodeJoinReply(uint8_t* buf, const JoinReply& reply) {
    namespace J = F::join_reply;
    size_t n = begin(buf, kJoinReply);
    setI32(buf, J::kAccepted, reply.accepted);
    setI32(buf, J::kId, reply.playerId);
    setF64x3(buf, J::kColour, reply.colour);
    return n;
}

bool decodeJoinReply(const uint8_t* buf, size_t len, JoinReply* out) {
    namespace J = F::join_reply;
    if (!isMessage(buf, len, kJoinReply)) return false;
    out->accepted = getI32(buf, J::kAccepted);
    out->playerId = getI32(buf, J::kId);
    getF64x3(buf, J::kColour, out->colour);
    return true;
}

size_t encodeCloakState(uint8_t* buf, const CloakState& msg) {
    size_t n = begin(buf, kCloakState);
    setI32(buf, F::cloak_state::kId, msg.playerId);
    setU32(buf, F::cloak_state::kCloak, msg.cloak);
    return n;
}

bool decodeCloakState(const uint8_t* buf, size_t len, CloakState* out) {
    // cloak is a u32 with no range check, and the id's kSender check is not judged by isMessage,
    // so any values decode.
    if (!isMessage(buf, len, kCloakState)) return false;
    out->playerId = getI32(buf, F::cloak_state::kId);
    out->cloak = getU32(buf, F::cloak_state::kCloak);
    return true;
}

size_t encodeVehicleMove(uint8_t* buf, const VehicleMove& msg) {
    namespace V = F::vehicle_move;
    size_t n = begin(buf, kVehicleMove);
    setI32(buf, V::kId, msg.playerId);
    setVector(buf, V::kPosition, msg.position);
    setVector(buf, V::kHeading, msg.heading);
    return n;
}

bool decodeVehicleMove(const uint8_t* buf, size_t len, VehicleMove* out) {
    namespace V = F::vehicle_move;
    if (!isMessage(buf, len, kVehicleMove)) return false;
    out->playerId = getI32(buf, V::kId);
    out->position = getVector(buf, V::kPosition);
    out->heading = getVector(buf, V::kHeading);
    return true;
}

size_t encodeBombDropped(uint8_t* buf, const BombDropped& msg) {
    namespace B = F::bomb_dropped;
    size_t n = begin(buf, kBombDropped);
    setI32(buf, B::kOwner, msg.owner);
    setI32(buf, B::kNumber, msg.number);
    setI32(buf, B::kRange, msg.range);
    setVector(buf, B::kDropPoint, msg.dropPoint);
    setVector(buf, B::kHeading, msg.heading);
    return n;
}

bool decodeBombDropped(const uint8_t* buf, size_t len, BombDropped* out) {
    namespace B = F::bomb_dropped;
    // range is a kRelayRange field, which isMessage does not check, so a range outside 0..8
    // decodes unchanged and clamping is left to the receiver.
    if (!isMessage(buf, len, kBombDropped)) return false;
    out->owner = getI32(buf, B::kOwner);
    out->number = getI32(buf, B::kNumber);
    out->range = getI32(buf, B::kRange);
    out->dropPoint = getVector(buf, B::kDropPoint);
    out->heading = getVector(buf, B::kHeading);
    return true;
}

size_t encodeBombExploded(uint8_t* buf, const BombExploded& msg) {
    size_t n = begin(buf, kBombExploded);
    setI32(buf, F::bomb_exploded::kOwner, msg.owner);
    setI32(buf, F::bomb_exploded::kNumber, msg.number);
    return n;
}

bool decodeBombExploded(const uint8_t* buf, size_t len, BombExploded* out) {
    if (!isMessage(buf, len, kBombExploded)) return false;
    out->owner = getI32(buf, F::bomb_exploded::kOwner);
    out->number = getI32(buf, F::bomb_exploded::kNumber);
    return true;
}

size_t encodeLabyrinthHead(uint8_t* buf, int32_t n) {
    // For example, n = -5 writes 0 and n = 1000 writes 954. The length field is 12 + 88 n, at most
    // 12 + 88 * 954 = 83964.
    if (n < 0) n = 0;
    if (n > kMaxBlocks) n = kMaxBlocks;
    encodeHeader(
        buf, kLabyrinth,
        static_cast<uint32_t>(kLabyrinthHeadSize + kBlockRecordSize * static_cast<size_t>(n)));
    // The header and the count fill all 12 head bytes, so nothing is zeroed. The records follow at
    // buf + 12 + 88 i, written by encodeBlockRecord, and are not included in the returned size.
    setI32(buf, F::labyrinth::kCount, n);
    return kLabyrinthHeadSize;
}

bool decodeLabyrinthHead(const uint8_t* buf, size_t len, int32_t* n) {
    // Only the head must be present, because len is not compared with the length field. The
    // count's range 0..954 is checked before the count is used in the length sum.
    if (!buf || len < kLabyrinthHeadSize || getU32(buf, F::kType) != kLabyrinth ||
        !fieldsInRange(buf, *messageLayout(kLabyrinth)))
        return false;
    int32_t count = getI32(buf, F::labyrinth::kCount);
    // The product is widened to 64 bits and the count is already 0..954, so it cannot overflow. A
    // count of 2 expects a length field of 12 + 176 = 188.
    uint64_t expected = kLabyrinthHeadSize + kBlockRecordSize * static_cast<uint64_t>(count);
    if (getU32(buf, F::kLength) != expected) return false;
    *n = count;
    return true;
}

void encodeBlockRecord(uint8_t* buf, const BlockRecord& rec) {
    namespace R = F::block_record;
    // The six fields at offsets 0, 4, 8, 16, 40 and 64 cover all 88 bytes, so nothing is zeroed
    // first.
    setI32(buf, R::kId, rec.id);
    setI32(buf, R::kItem, rec.item);
    setF64(buf, R::kHeight, rec.height);
    setF64x3(buf, R::kX, rec.x);
    setF64x3(buf, R::kY, rec.y);
    setF64x3(buf, R::kZ, rec.z);
}

bool decodeBlockRecord(const uint8_t* buf, size_t len, BlockRecord* out) {
    namespace R = F::block_record;
    // There is no header to check, and item (0..7) is the only judged field. Bytes past the first
    // 88 are ignored.
    if (!buf || len < kBlockRecordSize || !fieldsInRange(buf, kBlockRecordLayout)) return false;
    out->id = getI32(buf, R::kId);
    out->item = getI32(buf, R::kItem);
    out->height = getF64(buf, R::kHeight);
    getF64x3(buf, R::kX, out->x);
    getF64x3(buf, R::kY, out->y);
    getF64x3(buf, R::kZ, out->z);
    return true;
}

size_t encodeChatLine(uint8_t* buf, const ChatLine& line) {
    namespace C = F::chat_line;
    size_t n = begin(buf, kChatLine);
    setI32(buf, C::kId, line.playerId);
    setText(buf, C::kNick, line.nick);
    setText(buf, C::kText, line.text);
    return n;
}

bool decodeChatLine(const uint8_t* buf, size_t len, ChatLine* out) {
    namespace C = F::chat_line;
    // No ChatLine field carries a check, so any 112-byte message of type 17 decodes, and no
    // characters are filtered here.
    if (!isMessage(buf, len, kChatLine)) return false;
    out->playerId = getI32(buf, C::kId);
    getText(buf, C::kNick, out->nick);
    getText(buf, C::kText, out->text);
    return true;
}

size_t encodeProtocolLevel(uint8_t* buf, uint32_t highestType) {
    size_t n = begin(buf, kProtocolLevel);
    setU32(buf, F::protocol_level::kHighestType, highestType);
    return n;
}

bool decodeProtocolLevel(const uint8_t* buf, size_t len, uint32_t* highestType) {
    if (!isMessage(buf, len, kProtocolLevel)) return false;
    *highestType = getU32(buf, F::protocol_level::kHighestType);
    return true;
}

size_t encodeNotice(uint8_t* buf, const Notice& notice) {
    size_t n = begin(buf, kNotice);
    // kind is written as given; decodeNotice refuses a kind outside 0..6 through its kRange check.
    setI32(buf, F::notice::kKind, notice.kind);
    setText(buf, F::notice::kText, notice.text);
    return n;
}

bool decodeNotice(const uint8_t* buf, size_t len, Notice* out) {
    if (!isMessage(buf, len, kNotice)) return false;
    out->kind = getI32(buf, F::notice::kKind);
    getText(buf, F::notice::kText, out->text);
    return true;
}

size_t encodeKickVote(uint8_t* buf, const KickVote& vote) {
    size_t n = begin(buf, kKickVote);
    setI32(buf, F::kick_vote::kTarget, vote.target);
    setI32(buf, F::kick_vote::kChoice, vote.choice);
    return n;
}

bool decodeKickVote(const uint8_t* buf, size_t len, KickVote* out) {
    if (!isMessage(buf, len, kKickVote)) return false;
    out->target = getI32(buf, F::kick_vote::kTarget);
    out->choice = getI32(buf, F::kick_vote::kChoice);
    return true;
}

size_t encodeKickVoteState(uint8_t* buf, const KickVoteState& state) {
    namespace K = F::kick_vote_state;
    size_t n = begin(buf, kKickVoteState);
    setI32(buf, K::kCaller, state.caller);
    setI32(buf, K::kTarget, state.target);
    setI32(buf, K::kFor, state.votesFor);
    setI32(buf, K::kAgainst, state.votesAgainst);
    setI32(buf, K::kNeeded, state.needed);
    setI32(buf, K::kOutcome, state.outcome);
    setI32(buf, K::kSecondsLeft, state.secondsLeft);
    setText(buf, K::kCallerNick, state.callerNick);
    setText(buf, K::kTargetNick, state.targetNick);
    return n;
}

bool decodeKickVoteState(const uint8_t* buf, size_t len, KickVoteState* out) {
    namespace K = F::kick_vote_state;
    // Only outcome (0..3) is judged; the ids, counts and seconds decode whatever they hold.
    if (!isMessage(buf, len, kKickVoteState)) return false;
    out->caller = getI32(buf, K::kCaller);
    out->target = getI32(buf, K::kTarget);
    out->votesFor = getI32(buf, K::kFor);
    out->votesAgainst = getI32(buf, K::kAgainst);
    out->needed = getI32(buf, K::kNeeded);
    out->outcome = getI32(buf, K::kOutcome);
    out->secondsLeft = getI32(buf, K::kSecondsLeft);
    getText(buf, K::kCallerNick, out->callerNick);
    getText(buf, K::kTargetNick, out->targetNick);
    return true;
}

size_t encodeDiscoveryQuery(uint8_t* buf, const DiscoveryQuery& query) {
    namespace Q = F::discovery_query;
    // No memset is needed, because magic, version and nonce fill all 12 bytes.
    setU32(buf, Q::kMagic, kDiscoveryQueryMagic);
    setU32(buf, Q::kVersion, kDiscoveryVersion);
    setU32(buf, Q::kNonce, query.nonce);
    return kDiscoveryQuerySize;
}

bool decodeDiscoveryQuery(const uint8_t* buf, size_t len, DiscoveryQuery* out) {
    // The magic and version fields have min equal to max, so fieldsInRange admits only the query
    // magic and version 1.
    if (!buf || len != kDiscoveryQuerySize || !fieldsInRange(buf, kDiscoveryQueryLayout))
        return false;
    out->nonce = getU32(buf, F::discovery_query::kNonce);
    return true;
}

size_t encodeDiscoveryAnswer(uint8_t* buf, const DiscoveryAnswer& answer) {
    namespace A = F::discovery_answer;
    // Zeroing covers the reserved word at offset 20, which none of the setters below writes.
    std::memset(buf, 0, kDiscoveryAnswerSize);
    setU32(buf, A::kMagic, kDiscoveryAnswerMagic);
    setU32(buf, A::kVersion, kDiscoveryVersion);
    setU32(buf, A::kNonce, answer.nonce);
    setI32(buf, A::kPlayers, answer.players);
    setU32(buf, A::kInGame, answer.inGame);
    setText(buf, A::kName, answer.name);
    setText(buf, A::kAddress, answer.address);
    return kDiscoveryAnswerSize;
}

bool decodeDiscoveryAnswer(const uint8_t* buf, size_t len, DiscoveryAnswer* out) {
    namespace A = F::discovery_answer;
    // The nonce is not compared with any query here.
    if (!buf || len != kDiscoveryAnswerSize || !fieldsInRange(buf, kDiscoveryAnswerLayout))
        return false;
    out->nonce = getU32(buf, A::kNonce);
    out->players = getI32(buf, A::kPlayers);
    out->inGame = getU32(buf, A::kInGame);
    getText(buf, A::kName, out->name);
    getText(buf, A::kAddress, out->address);
    return true;
}

} // namespace proto
