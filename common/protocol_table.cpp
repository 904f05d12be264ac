// The wire table and the field accessors that the codecs and the server's checks read.
#include "protocol.h"

#include <cassert>
#include <cstring>

namespace proto {

namespace {

namespace F = fields;

// The tables: every field of every record, in offset order.
constexpr Field kPlayerInfoFields[] = {F::player_info::kId, F::player_info::kNick,
                                       F::player_info::kAddress, F::player_info::kGap,
                                       F::player_info::kColour};
constexpr Field kIdFields[] = {F::id_message::kId};
constexpr Field kPlayerDeadFields[] = {F::player_dead::kId};
constexpr Field kLabyrinthFields[] = {F::labyrinth::kCount};
constexpr Field kWelcomeFields[] = {F::welcome::kMagic, F::welcome::kAddress};
constexpr Field kJoinReplyFields[] = {F::join_reply::kAccepted, F::join_reply::kId,
                                      F::join_reply::kColour};
constexpr Field kCloakFields[] = {F::cloak_state::kId, F::cloak_state::kCloak};
constexpr Field kMoveFields[] = {F::vehicle_move::kId, F::vehicle_move::kGap,
                                 F::vehicle_move::kPosition, F::vehicle_move::kHeading};
constexpr Field kBombDroppedFields[] = {F::bomb_dropped::kOwner,     F::bomb_dropped::kNumber,
                                        F::bomb_dropped::kRange,     F::bomb_dropped::kGap,
                                        F::bomb_dropped::kDropPoint, F::bomb_dropped::kHeading};
constexpr Field kBombExplodedFields[] = {F::bomb_exploded::kOwner, F::bomb_exploded::kNumber};
constexpr Field kChatFields[] = {F::chat_line::kId, F::chat_line::kGap, F::chat_line::kNick,
                                 F::chat_line::kText};
constexpr Field kLevelFields[] = {F::protocol_level::kHighestType};
constexpr Field kNoticeFields[] = {F::notice::kKind, F::notice::kGap, F::notice::kText};
constexpr Field kKickVoteFields[] = {F::kick_vote::kTarget, F::kick_vote::kChoice};
constexpr Field kVoteStateFields[] = {
    F::kick_vote_state::kCaller,      F::kick_vote_state::kTarget, F::kick_vote_state::kFor,
    F::kick_vote_state::kAgainst,     F::kick_vote_state::kNeeded, F::kick_vote_state::kOutcome,
    F::kick_vote_state::kSecondsLeft, F::kick_vote_state::kGap,    F::kick_vote_state::kCallerNick,
    F::kick_vote_state::kTargetNick};
constexpr Field kBlockFields[] = {F::block_record::kId,     F::block_record::kItem,
                                  F::block_record::kHeight, F::block_record::kX,
                                  F::block_record::kY,      F::block_record::kZ};
constexpr Field kQueryFields[] = {F::discovery_query::kMagic, F::discovery_query::kVersion,
                                  F::discovery_query::kNonce};
constexpr Field kAnswerFields[] = {F::discovery_answer::kMagic,  F::discovery_answer::kVersion,
                                   F::discovery_answer::kNonce,  F::discovery_answer::kPlayers,
                                   F::discovery_answer::kInGame, F::discovery_answer::kGap,
                                   F::discovery_answer::kName,   F::discovery_answer::kAddress};

// Takes the field array by reference, so N, the field count stored in the layout, is deduced from
// the array itself and cannot drift from it; length is narrowed to 32 bits.
template <size_t N>
constexpr MessageLayout entry(uint32_t type, size_t length, Route route, const Field (&f)[N]) {
    return MessageLayout{type, static_cast<uint32_t>(length), route, f, N};
}

// Indexed by message type: tableIsTight requires kTable[t].type == t, so entries must stay in type
// order with no type skipped. The Labyrinth length 0 marks a variable-length message, and the
// header-only rows have no fields, which makes tight require their length to equal kHeaderSize.
constexpr MessageLayout kTable[kMessageTypeCount] = {
    entry(kJoin, kJoinSize, Route::kToServer, kPlayerInfoFields),
    entry(kLeaveGame, kIdMessageSize, Route::kToServer, kIdFields),
    entry(kLabyrinthRequest, kIdMessageSize, Route::kToServer, kIdFields),
    entry(kLabyrinth, 0, Route::kToClient, kLabyrinthFields),
    entry(kWelcome, kWelcomeSize, Route::kToClient, kWelcomeFields),
    entry(kJoinReply, kJoinReplySize, Route::kToClient, kJoinReplyFields),
    entry(kPlayerInfo, kPlayerInfoSize, Route::kToClient, kPlayerInfoFields),
    entry(kPlayerLeft, kIdMessageSize, Route::kToClient, kIdFields),
    entry(kCloakState, kCloakStateSize, Route::kRelayed, kCloakFields),
    entry(kVehicleMove, kVehicleMoveSize, Route::kRelayed, kMoveFields),
    entry(kPlayerDead, kIdMessageSize, Route::kRelayed, kPlayerDeadFields),
    entry(kBombDropped, kBombDroppedSize, Route::kRelayed, kBombDroppedFields),
    entry(kBombExploded, kBombExplodedSize, Route::kRelayed, kBombExplodedFields),
    entry(kBlockDestroyed, kIdMessageSize, Route::kRelayed, kIdFields),
    entry(kItemTaken, kIdMessageSize, Route::kRelayed, kIdFields),
    MessageLayout{kStartGame, kHeaderOnlySize, Route::kToServer, nullptr, 0},
    MessageLayout{kEndGame, kHeaderOnlySize, Route::kToServer, nullptr, 0},
    entry(kChatLine, kChatLineSize, Route::kRelayed, kChatFields),
    MessageLayout{kLobbyOpen, kHeaderOnlySize, Route::kToClient, nullptr, 0},
    entry(kProtocolLevel, kProtocolLevelSize, Route::kToServer, kLevelFields),
    MessageLayout{kKeepAlive, kHeaderOnlySize, Route::kToServer, nullptr, 0},
    entry(kNotice, kNoticeSize, Route::kToClient, kNoticeFields),
    entry(kKickVote, kKickVoteSize, Route::kToServer, kKickVoteFields),
    entry(kKickVoteState, kKickVoteStateSize, Route::kToClient, kVoteStateFields),
};

// A layout is sound when its fields follow one another without gap or overlap from the header's
// end to the record's end (from 0 for records without a header), every float64 on a multiple of
// 8, every text field NUL-padded in place.
constexpr bool tight(const MessageLayout& s, uint32_t from) {
    // Walks the fields in array order, requiring each to start exactly where the previous one
    // ended, beginning at from, so padding must be listed as its own field. For example, after a
    // 4-byte field at offset 12 the next must start at 16, and a float64 there passes the
    // alignment test where one at 12 would not.
    uint32_t at = from;
    for (size_t i = 0; i < s.fieldCount; ++i) {
        const Field& f = s.fields[i];
        if (f.offset != at) return false;
        // Only the start of a float64 triple is checked; its other two elements then lie at +8 and
        // +16, also multiples of 8.
        bool real = f.type == FieldType::kF64 || f.type == FieldType::kF64x3;
        if (real && f.offset % 8 != 0) return false;
        at += static_cast<uint32_t>(fieldSize(f.type));
    }
    // A length of 0 skips the end check, so only the offsets of a variable-length record are
    // verified.
    return s.length == 0 || at == s.length;
}

constexpr bool tableIsTight() {
    for (uint32_t t = 0; t < kMessageTypeCount; ++t) {
        if (kTable[t].type != t) return false;
        // Labyrinth is left out here; its fixed head is checked against kLabyrinthHeadSize by its
        // own static_assert below.
        if (t != kLabyrinth && !tight(kTable[t], kHeaderSize)) return false;
    }
    return true;
}

} // namespace

// These records are not in kTable and carry no header, so they are checked from offset 0; the
// static_asserts rebuild the layouts because these globals are const, not constexpr.
const MessageLayout kBlockRecordLayout = entry(0, kBlockRecordSize, Route::kToClient, kBlockFields);
const MessageLayout kDiscoveryQueryLayout =
    entry(0, kDiscoveryQuerySize, Route::kToServer, kQueryFields);
const MessageLayout kDiscoveryAnswerLayout =
    entry(0, kDiscoveryAnswerSize, Route::kToClient, kAnswerFields);

// Evaluated at compile time, so any edit to a field offset, size or record length that breaks the
// chaining stops the build instead of changing the wire format.
static_assert(tableIsTight(), "a message's fields leave a gap, overlap or misalign a float64");
static_assert(tight(entry(0, kBlockRecordSize, Route::kToClient, kBlockFields), 0), "BlockRecord");
static_assert(tight(entry(0, kDiscoveryQuerySize, Route::kToServer, kQueryFields), 0), "query");
static_assert(tight(entry(0, kDiscoveryAnswerSize, Route::kToClient, kAnswerFields), 0), "answer");
// Adds 4 for the count's own width, so the head must end right after the count.
static_assert(F::labyrinth::kCount.offset + 4 == kLabyrinthHeadSize, "Labyrinth head");

// Any type at or past kMessageTypeCount gives nullptr; since type is unsigned, no negative value
// needs its own check.
const MessageLayout* messageLayout(uint32_t type) {
    return type < kMessageTypeCount ? &kTable[type] : nullptr;
}

size_t messageLength(uint32_t type) {
    const MessageLayout* s = messageLayout(type);
    // Both unknown types and the variable-length Labyrinth give 0, so a caller must use
    // messageLayout to tell them apart.
    return s ? s->length : 0;
}

// Writes little-endian whatever the host order: 0x01020304 becomes bytes 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The cast keeps the two's-complement bit pattern, so -1 goes out as FF FF FF FF and getI32 turns
// it back into -1.
void putI32(uint8_t* p, int32_t v) {
    putU32(p, static_cast<uint32_t>(v));
}

int32_t getI32(const uint8_t* p) {
    return static_cast<int32_t>(getU32(p));
}

// memcpy copies the double's bit pattern without breaking aliasing rules; the bytes then go out
// low first, like putU32.
void putF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double getF64(const uint8_t* p) {
    uint64_t bits = 0;
    // Reading from p[7] down and shifting left leaves p[0] in the lowest byte, the mirror of
    // putF64.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

namespace {
// Writes text into a field of size bytes: at most size - 1 characters (60 of a chat text), then
// zeros.
void putField(uint8_t* p, const char* text, size_t size) {
    // Chat text fields get their own limit; every other field keeps one byte for the terminating
    // zero. With size 8 and text "abcdefghij" the field gets abcdefg and one zero.
    size_t limit = size == kChatTextSize ? kChatTextLimit : size - 1;
    size_t i = 0;
    if (text) {
        for (; i < limit && text[i] != '\0'; ++i)
            p[i] = static_cast<uint8_t>(text[i]);
    }
    // Zero-filling the rest means no bytes left in the buffer from earlier use go onto the wire; a
    // null text gives an all-zero field.
    for (; i < size; ++i)
        p[i] = 0;
}

// Copies a field of size bytes into out[size], cut as putField cuts, always NUL-terminated.
void getField(const uint8_t* p, char* out, size_t size) {
    // out must hold size bytes; reading stops at the first zero or at the limit, so a field with
    // no zero inside still yields a cut string.
    size_t limit = size == kChatTextSize ? kChatTextLimit : size - 1;
    size_t i = 0;
    for (; i < limit && p[i] != 0; ++i)
        out[i] = static_cast<char>(p[i]);
    for (; i < size; ++i)
        out[i] = '\0';
}

// Only kI32 fields are read as signed; every other type is read as an unsigned 32-bit value
// widened to int64, so 0xFFFFFFFF compares as 4294967295, not -1.
bool inRange(const uint8_t* record, const Field& f) {
    int64_t v = f.type == FieldType::kI32 ? getI32(record + f.offset)
                                          : static_cast<int64_t>(getU32(record + f.offset));
    return v >= f.min && v <= f.max;
}
} // namespace

// A kRange field is always checked, a kRelayRange field only when relayed is true, and any other
// check kind is ignored. The first field outside [min, max] fails the whole record; a layout with
// no fields passes.
bool fieldsInRange(const uint8_t* record, const MessageLayout& layout, bool relayed) {
    for (size_t i = 0; i < layout.fieldCount; ++i) {
        const Field& f = layout.fields[i];
        bool checked =
            f.check == FieldCheck::kRange || (relayed && f.check == FieldCheck::kRelayRange);
        if (checked && !inRange(record, f)) return false;
    }
    return true;
}

void setI32(uint8_t* record, const Field& f, int32_t v) {
    // The type asserts vanish under NDEBUG, and the write then goes to the field's offset whatever
    // its type.
    assert(f.type == FieldType::kI32);
    putI32(record + f.offset, v);
}

void setU32(uint8_t* record, const Field& f, uint32_t v) {
    assert(f.type == FieldType::kU32);
    putU32(record + f.offset, v);
}

void setF64(uint8_t* record, const Field& f, double v) {
    assert(f.type == FieldType::kF64);
    putF64(record + f.offset, v);
}

// Writes the three doubles at offset, offset + 8 and offset + 16, 24 bytes in all.
void setF64x3(uint8_t* record, const Field& f, const double v[3]) {
    assert(f.type == FieldType::kF64x3);
    for (int i = 0; i < 3; ++i)
        putF64(record + f.offset + 8 * i, v[i]);
}

void setVector(uint8_t* record, const Field& f, const Vector3& v) {
    // Stored in x, y, z order, which getVector reads back the same way.
    const double xyz[3] = {v.x, v.y, v.z};
    setF64x3(record, f, xyz);
}

void setText(uint8_t* record, const Field& f, const char* text) {
    assert(f.type == FieldType::kText || f.type == FieldType::kChatText);
    // The size comes from the field's type, so chat fields get the chat limit in putField.
    putField(record + f.offset, text, fieldSize(f.type));
}

int32_t getI32(const uint8_t* record, const Field& f) {
    assert(f.type == FieldType::kI32);
    return getI32(record + f.offset);
}

uint32_t getU32(const uint8_t* record, const Field& f) {
    assert(f.type == FieldType::kU32);
    return getU32(record + f.offset);
}

double getF64(const uint8_t* record, const Field& f) {
    assert(f.type == FieldType::kF64);
    return getF64(record + f.offset);
}

void getF64x3(const uint8_t* record, const Field& f, double out[3]) {
    assert(f.type == FieldType::kF64x3);
    for (int i = 0; i < 3; ++i)
        out[i] = getF64(record + f.offset + 8 * i);
}

Vector3 getVector(const uint8_t* record, const Field& f) {
    double xyz[3];
    getF64x3(record, f, xyz);
    return Vector3(xyz[0], xyz[1], xyz[2]);
}

void getText(const uint8_t* record, const Field& f, char* out) {
    assert(f.type == FieldType::kText || f.type == FieldType::kChatText);
    getField(record + f.offset, out, fieldSize(f.type));
}

void putText(uint8_t* p, const char* text) {
    putField(p, text, kTextSize);
}

void getText(const uint8_t* p, char* out) {
    getField(p, out, kTextSize);
}

bool isShownCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(" ?:+-.,!()", c) != nullptr);
}

// Drops other characters instead of replacing them, so "a\tb" becomes "ab"; at most size - 1
// characters are kept, and a null text gives an empty string. size must be at least 1, since
// out[n] is written even when nothing is copied.
void keepShownCharacters(const char* text, char* out, size_t size) {
    size_t n = 0;
    for (const char* p = text ? text : ""; *p && n + 1 < size; ++p)
        if (isShownCharacter(*p)) out[n++] = *p;
    out[n] = '\0';
}
} // namespace proto
