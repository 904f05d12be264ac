// The wire protocol between corvane3d_client and corvane3d_server: message numbers, fixed sizes,
// and explicit little-endian encoders and decoders for every record. TCP port 1234; every message
// starts with the 8-byte header; integers are 32-bit little-endian, reals IEEE 754 doubles
// little-endian, texts 32 bytes NUL-terminated (at most 31 characters).
//
// Encoders write the whole message (header included) into buf, which must hold the returned size,
// and return the number of bytes written. Reserved fields are written as zero. Decoders check the
// length they are given (and the type and the header's length field where a record belongs to
// one type; whole messages must be given at exactly their size), return false on any
// mismatch and then leave *out untouched. Text fields without a NUL in their 32 bytes are cut at
// 31 characters.
//
// Protocol levels: types 1 to 16 are the first protocol. A client that understands more says so
// in a ProtocolLevel right after the greeting; the server sends a type above 16 only to a client
// whose declared level reaches it, relays a type it does not know only to members whose level
// reaches it, and sends a client that declared nothing nothing unasked while it is not a member
// (such a client reads its JoinReply by size).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_constants.h"
#include "vector3.h"

namespace proto {

enum MessageType : uint32_t {
    kJoin = 0,
    kLeaveGame = 1,
    kLabyrinthRequest = 2,
    kLabyrinth = 3,
    kWelcome = 4,
    kJoinReply = 5,
    kPlayerInfo = 6,
    kPlayerLeft = 7,
    kCloakState = 8,
    kVehicleMove = 9,
    kPlayerDead = 10,
    kBombDropped = 11,
    kBombExploded = 12,
    kBlockDestroyed = 13,
    kItemTaken = 14,
    kStartGame = 15,
    kEndGame = 16,
    kChatLine = 17,
    kLobbyOpen = 18,
    kProtocolLevel = 19,
    kKeepAlive = 20,
    kNotice = 21,
    kKickVote = 22,
    kKickVoteState = 23,
    kMessageTypeCount = 24
};

// The types of the first protocol: a client that declares no level understands 1 to 16 and reads
// the greeting and its JoinReply by size.
constexpr uint32_t kFirstLevel = kEndGame;
// The highest type this build understands; a client declares it in ProtocolLevel.
constexpr uint32_t kHighestType = kMessageTypeCount - 1;

// What a Notice is about, so that a client may choose how to show it.
enum NoticeKind : int32_t {
    kNoticeInfo = 0,
    kNoticeNick = 1,     // the receiver's nick was settled to another one
    kNoticeRename = 2,   // a member renamed itself
    kNoticeChatRate = 3, // the receiver's chat line was dropped, too fast
    kNoticeVote = 4,     // the receiver's vote call or ballot was refused
    kNoticeDropped = 5,  // a member was dropped for saying nothing during a game
    kNoticeKicked = 6,   // the receiver was voted out
    kNoticeKindCount = 7
};

// How a vote to kick stands.
enum VoteOutcome : int32_t {
    kVoteOpen = 0,
    kVotePassed = 1, // the target was removed and its address is refused for a while
    kVoteFailed = 2, // too few votes before the time ran out, or too many against
    kVoteEnded = 3,  // the target or every voter left
    kVoteOutcomeCount = 4
};

constexpr uint16_t kPort = 1234;
constexpr size_t kHeaderSize = 8;
constexpr size_t kTextSize = 32;
constexpr size_t kMaxClientMessage = 104;  // largest message a client sends
constexpr size_t kServerBufferSize = 1024; // the server's buffer for one message
constexpr size_t kLabyrinthHeadSize = 12;
constexpr size_t kBlockRecordSize = 88;
constexpr int32_t kMaxBlocks = 954;            // one block per planet-mesh triangle at most
constexpr uint32_t kWelcomeMagic = 0x43563344; // "CV3D", bytes 44 33 56 43 on the wire

constexpr size_t kJoinSize = 104;
constexpr size_t kIdMessageSize = 12; // LeaveGame, LabyrinthRequest, PlayerLeft, PlayerDead,
                                      // BlockDestroyed, ItemTaken
constexpr size_t kWelcomeSize = 44;
constexpr size_t kJoinReplySize = 40;
constexpr size_t kPlayerInfoSize = 104;
constexpr size_t kCloakStateSize = 16;
constexpr size_t kVehicleMoveSize = 64;
constexpr size_t kBombDroppedSize = 72;
constexpr size_t kBombExplodedSize = 16;
constexpr size_t kHeaderOnlySize = 8; // StartGame, EndGame, LobbyOpen, KeepAlive
constexpr size_t kChatTextSize = 64;  // the chat text field
constexpr size_t kChatTextLimit = 60; // characters of one chat line
constexpr size_t kChatLineSize = 112;
constexpr size_t kProtocolLevelSize = 12;
constexpr size_t kNoticeSize = 80;
constexpr size_t kKickVoteSize = 16;
constexpr size_t kKickVoteStateSize = 104;

// Discovery travels over UDP on kPort: a query broadcast by a client, one answer per server.
constexpr uint32_t kDiscoveryQueryMagic = 0x51445643;  // "CVDQ", bytes 43 56 44 51 on the wire
constexpr uint32_t kDiscoveryAnswerMagic = 0x41445643; // "CVDA", bytes 43 56 44 41 on the wire
constexpr uint32_t kDiscoveryVersion = 1;
constexpr size_t kDiscoveryQuerySize = 12;
constexpr size_t kDiscoveryAnswerSize = 88;

// --- The wire table: every record's fields, each once, with its offset, how it is stored and the
// values it may carry. The encoders, the decoders and the server's checks all read these.

// How a field is stored: int32, uint32, float64, three float64 (a vector, a colour, the corners
// of one axis), a 32-byte text, a 64-byte chat text, a reserved word written as zero.
enum class FieldType : uint8_t { kI32, kU32, kF64, kF64x3, kText, kChatText, kReserved };

// Who judges a field's value.
enum class FieldCheck : uint8_t {
    kNone,       // any value
    kRange,      // decoders refuse a value outside min..max
    kRelayRange, // the server hands on only values in min..max; receivers take any and clamp
    kSender,     // the server hands on only the sending member's own player id
};

struct Field {
    uint32_t offset = 0;
    FieldType type = FieldType::kReserved;
    FieldCheck check = FieldCheck::kNone;
    int64_t min = 0;
    int64_t max = 0;
};

// Bytes a field of that type occupies.
constexpr size_t fieldSize(FieldType type) {
    return type == FieldType::kF64        ? 8
           : type == FieldType::kF64x3    ? 24
           : type == FieldType::kText     ? kTextSize
           : type == FieldType::kChatText ? kChatTextSize
                                          : 4;
}

// Which way a message travels and what the server does with it.
enum class Route : uint8_t {
    kToServer, // a client asks the server; never handed on
    kToClient, // only the server sends it; refused from a client
    kRelayed,  // a member's event, handed on to the other members
};

struct MessageLayout {
    uint32_t type;
    uint32_t length; // the whole message, header included; 0 for Labyrinth (12 + 88 n)
    Route route;
    const Field* fields;
    size_t fieldCount;
};

namespace fields {
constexpr Field kType{0, FieldType::kU32};
constexpr Field kLength{4, FieldType::kU32};
// Join (0) and PlayerInfo (6); a Join carries only the nick, the rest reserved.
namespace player_info {
constexpr Field kId{8, FieldType::kI32};
constexpr Field kNick{12, FieldType::kText};
constexpr Field kAddress{44, FieldType::kText};
constexpr Field kGap{76, FieldType::kReserved};
constexpr Field kColour{80, FieldType::kF64x3};
} // namespace player_info
// LeaveGame 1, LabyrinthRequest 2 (reserved), PlayerLeft 7, BlockDestroyed 13, ItemTaken 14.
namespace id_message {
constexpr Field kId{8, FieldType::kI32};
}
// PlayerDead 10: only the dying player's own client reports it.
namespace player_dead {
constexpr Field kId{8, FieldType::kI32, FieldCheck::kSender};
}
namespace labyrinth {
constexpr Field kCount{8, FieldType::kI32, FieldCheck::kRange, 0, kMaxBlocks};
}
namespace welcome {
constexpr Field kMagic{8, FieldType::kU32};
constexpr Field kAddress{12, FieldType::kText};
} // namespace welcome
namespace join_reply {
constexpr Field kAccepted{8, FieldType::kI32};
constexpr Field kId{12, FieldType::kI32};
constexpr Field kColour{16, FieldType::kF64x3};
} // namespace join_reply
namespace cloak_state {
constexpr Field kId{8, FieldType::kI32, FieldCheck::kSender};
constexpr Field kCloak{12, FieldType::kU32};
} // namespace cloak_state
namespace vehicle_move {
constexpr Field kId{8, FieldType::kI32, FieldCheck::kSender};
constexpr Field kGap{12, FieldType::kReserved};
constexpr Field kPosition{16, FieldType::kF64x3};
constexpr Field kHeading{40, FieldType::kF64x3};
} // namespace vehicle_move
namespace bomb_dropped {
constexpr Field kOwner{8, FieldType::kI32, FieldCheck::kSender};
constexpr Field kNumber{12, FieldType::kI32};
constexpr Field kRange{16, FieldType::kI32, FieldCheck::kRelayRange, 0, game::kMaxFlameRange};
constexpr Field kGap{20, FieldType::kReserved};
constexpr Field kDropPoint{24, FieldType::kF64x3};
constexpr Field kHeading{48, FieldType::kF64x3};
} // namespace bomb_dropped
namespace bomb_exploded {
constexpr Field kOwner{8, FieldType::kI32, FieldCheck::kSender};
constexpr Field kNumber{12, FieldType::kI32};
} // namespace bomb_exploded
namespace chat_line {
constexpr Field kId{8, FieldType::kI32};
constexpr Field kGap{12, FieldType::kReserved};
constexpr Field kNick{16, FieldType::kText};
constexpr Field kText{48, FieldType::kChatText};
} // namespace chat_line
namespace protocol_level {
constexpr Field kHighestType{8, FieldType::kU32};
}
namespace notice {
constexpr Field kKind{8, FieldType::kI32, FieldCheck::kRange, 0, kNoticeKindCount - 1};
constexpr Field kGap{12, FieldType::kReserved};
constexpr Field kText{16, FieldType::kChatText};
} // namespace notice
namespace kick_vote {
constexpr Field kTarget{8, FieldType::kI32};
constexpr Field kChoice{12, FieldType::kI32, FieldCheck::kRange, 0, 1};
} // namespace kick_vote
namespace kick_vote_state {
constexpr Field kCaller{8, FieldType::kI32};
constexpr Field kTarget{12, FieldType::kI32};
constexpr Field kFor{16, FieldType::kI32};
constexpr Field kAgainst{20, FieldType::kI32};
constexpr Field kNeeded{24, FieldType::kI32};
constexpr Field kOutcome{28, FieldType::kI32, FieldCheck::kRange, 0, kVoteOutcomeCount - 1};
constexpr Field kSecondsLeft{32, FieldType::kI32};
constexpr Field kGap{36, FieldType::kReserved};
constexpr Field kCallerNick{40, FieldType::kText};
constexpr Field kTargetNick{72, FieldType::kText};
} // namespace kick_vote_state
// BlockRecord, no header: offsets from the record's start.
namespace block_record {
constexpr Field kId{0, FieldType::kI32};
constexpr Field kItem{4, FieldType::kI32, FieldCheck::kRange, 0, 7};
constexpr Field kHeight{8, FieldType::kF64};
constexpr Field kX{16, FieldType::kF64x3};
constexpr Field kY{40, FieldType::kF64x3};
constexpr Field kZ{64, FieldType::kF64x3};
} // namespace block_record
// Discovery datagrams, no header.
namespace discovery_query {
constexpr Field kMagic{0, FieldType::kU32, FieldCheck::kRange, kDiscoveryQueryMagic,
                       kDiscoveryQueryMagic};
constexpr Field kVersion{4, FieldType::kU32, FieldCheck::kRange, kDiscoveryVersion,
                         kDiscoveryVersion};
constexpr Field kNonce{8, FieldType::kU32};
} // namespace discovery_query
namespace discovery_answer {
constexpr Field kMagic{0, FieldType::kU32, FieldCheck::kRange, kDiscoveryAnswerMagic,
                       kDiscoveryAnswerMagic};
constexpr Field kVersion{4, FieldType::kU32, FieldCheck::kRange, kDiscoveryVersion,
                         kDiscoveryVersion};
constexpr Field kNonce{8, FieldType::kU32};
constexpr Field kPlayers{12, FieldType::kI32, FieldCheck::kRange, 0, game::kMaxPlayers};
constexpr Field kInGame{16, FieldType::kU32, FieldCheck::kRange, 0, 1};
constexpr Field kGap{20, FieldType::kReserved};
constexpr Field kName{24, FieldType::kText};
constexpr Field kAddress{56, FieldType::kText};
} // namespace discovery_answer
} // namespace fields

// The entry of a message type in the wire table; nullptr for a type the table does not know.
const MessageLayout* messageLayout(uint32_t type);
// Fixed length of a message type, header included; 0 for Labyrinth (12 + 88 n) and unknown types.
size_t messageLength(uint32_t type);
// The fields of the BlockRecord and of the two discovery datagrams, as MessageLayouts of no type.
extern const MessageLayout kBlockRecordLayout;
extern const MessageLayout kDiscoveryQueryLayout;
extern const MessageLayout kDiscoveryAnswerLayout;
// True when every field of layout that carries a kRange (or, with relayed, a kRelayRange) check
// holds a value in its range; record holds at least layout's length.
bool fieldsInRange(const uint8_t* record, const MessageLayout& layout, bool relayed = false);

// Field accessors: record is the start of the message (or of the BlockRecord or datagram); the
// field's type must match the accessor.
void setI32(uint8_t* record, const Field& f, int32_t v);
void setU32(uint8_t* record, const Field& f, uint32_t v);
void setF64(uint8_t* record, const Field& f, double v);
void setF64x3(uint8_t* record, const Field& f, const double v[3]);
void setVector(uint8_t* record, const Field& f, const Vector3& v);
// Writes text into a text field: at most 31 characters (60 in a chat text), NUL, zero padding.
void setText(uint8_t* record, const Field& f, const char* text);
int32_t getI32(const uint8_t* record, const Field& f);
uint32_t getU32(const uint8_t* record, const Field& f);
double getF64(const uint8_t* record, const Field& f);
void getF64x3(const uint8_t* record, const Field& f, double out[3]);
Vector3 getVector(const uint8_t* record, const Field& f);
// Copies a text field into out (32 or 64 bytes as the field), cut at 31 (60) characters, always
// NUL-terminated.
void getText(const uint8_t* record, const Field& f, char* out);

// True for a character a nick or a chat line may carry: one the client's font draws (upper-case
// letters, digits, space and ?:+-.,!()) or a lower-case letter, which it draws upper-cased.
bool isShownCharacter(char c);
// Copies text into out (size bytes, at least 1) keeping only shown characters, cut to fit and
// always NUL-terminated.
void keepShownCharacters(const char* text, char* out, size_t size);

// Little-endian primitives over byte buffers.
void putU32(uint8_t* p, uint32_t v);
uint32_t getU32(const uint8_t* p);
void putI32(uint8_t* p, int32_t v);
int32_t getI32(const uint8_t* p);
void putF64(uint8_t* p, double v);
double getF64(const uint8_t* p);
// Writes text into a 32-byte field: at most 31 characters, NUL, zero padding.
void putText(uint8_t* p, const char* text);
// Copies a 32-byte field into out[32], cut at 31 characters and always NUL-terminated.
void getText(const uint8_t* p, char* out);

//  MessageHeader (8 bytes)
//  +--------+--------+
//  | 0 type | 4 len  |   uint32 type, uint32 length of the whole message
//  +--------+--------+
struct Header {
    uint32_t type = 0;
    uint32_t length = 0;
};
void encodeHeader(uint8_t* buf, uint32_t type, uint32_t length);
// Needs len >= 8; does not judge the length field.
bool decodeHeader(const uint8_t* buf, size_t len, Header* out);

//  Join (type 0) and PlayerInfo (type 6), 104 bytes
//  +--------+-----------+--------------+----------+-------------------------+
//  | 0 hdr  | 8 id i32  | 12 nick[32]  | 44 addr  | 76 rsvd | 80 colour f64[3] |
//  +--------+-----------+--------------+----------+-------------------------+
struct PlayerInfo {
    int32_t playerId = 0;
    char nick[kTextSize] = {};
    char address[kTextSize] = {};
    double colour[3] = {0, 0, 0};
};
// Join: id, address and colour reserved (zero); only the nick is meaningful.
size_t encodeJoin(uint8_t* buf, const char* nick);
size_t encodePlayerInfo(uint8_t* buf, const PlayerInfo& info);
// Accepts a 104-byte message of type 0 or 6.
bool decodePlayerInfo(const uint8_t* buf, size_t len, PlayerInfo* out);

//  Id messages, 12 bytes: LeaveGame 1, LabyrinthRequest 2 (id reserved), PlayerLeft 7,
//  PlayerDead 10, BlockDestroyed 13, ItemTaken 14
//  +--------+-----------+
//  | 0 hdr  | 8 id i32  |
//  +--------+-----------+
size_t encodeIdMessage(uint8_t* buf, uint32_t type, int32_t id);
// Accepts a 12-byte message of the given type.
bool decodeIdMessage(const uint8_t* buf, size_t len, uint32_t type, int32_t* id);

//  Header-only messages, 8 bytes: StartGame 15, EndGame 16, LobbyOpen 18 (server to clients: the
//  lobby admits players again after a game)
size_t encodeHeaderOnly(uint8_t* buf, uint32_t type);

//  Welcome (type 4), 44 bytes
//  +--------+--------------+--------------------+
//  | 0 hdr  | 8 magic u32  | 12 address[32]     |
//  +--------+--------------+--------------------+
struct Welcome {
    uint32_t magic = 0;
    char address[kTextSize] = {};
};
size_t encodeWelcome(uint8_t* buf, const char* serverAddress);
// Needs exactly 44 bytes; the type and length fields are not examined (the client reads the
// greeting by size).
bool decodeWelcome(const uint8_t* buf, size_t len, Welcome* out);

//  JoinReply (type 5), 40 bytes
//  +--------+----------------+-------------+----------------------+
//  | 0 hdr  | 8 accepted i32 | 12 id i32   | 16 colour f64[3]     |
//  +--------+----------------+-------------+----------------------+
struct JoinReply {
    int32_t accepted = 0;
    int32_t playerId = 0;
    double colour[3] = {0, 0, 0};
};
size_t encodeJoinReply(uint8_t* buf, const JoinReply& reply);
// Accepts a 40-byte message of type 5.
bool decodeJoinReply(const uint8_t* buf, size_t len, JoinReply* out);

//  CloakState (type 8), 16 bytes
//  +--------+-----------+--------------+
//  | 0 hdr  | 8 id i32  | 12 cloak u32 |
//  +--------+-----------+--------------+
struct CloakState {
    int32_t playerId = 0;
    uint32_t cloak = 0;
};
size_t encodeCloakState(uint8_t* buf, const CloakState& msg);
bool decodeCloakState(const uint8_t* buf, size_t len, CloakState* out);

//  VehicleMove (type 9), 64 bytes
//  +--------+-----------+----------+-------------------+------------------+
//  | 0 hdr  | 8 id i32  | 12 rsvd  | 16 position f64x3 | 40 heading f64x3 |
//  +--------+-----------+----------+-------------------+------------------+
struct VehicleMove {
    int32_t playerId = 0;
    Vector3 position;
    Vector3 heading;
};
size_t encodeVehicleMove(uint8_t* buf, const VehicleMove& msg);
bool decodeVehicleMove(const uint8_t* buf, size_t len, VehicleMove* out);

//  BombDropped (type 11), 72 bytes
//  +--------+-------------+--------------+-------------+---------+---------------+--------------+
//  | 0 hdr  | 8 owner i32 | 12 number i32| 16 range i32| 20 rsvd | 24 drop f64x3 | 48 head f64x3|
//  +--------+-------------+--------------+-------------+---------+---------------+--------------+
struct BombDropped {
    int32_t owner = 0;
    int32_t number = 0;
    int32_t range = 0;
    Vector3 dropPoint;
    Vector3 heading;
};
size_t encodeBombDropped(uint8_t* buf, const BombDropped& msg);
bool decodeBombDropped(const uint8_t* buf, size_t len, BombDropped* out);

//  BombExploded (type 12), 16 bytes
//  +--------+-------------+---------------+
//  | 0 hdr  | 8 owner i32 | 12 number i32 |
//  +--------+-------------+---------------+
struct BombExploded {
    int32_t owner = 0;
    int32_t number = 0;
};
size_t encodeBombExploded(uint8_t* buf, const BombExploded& msg);
bool decodeBombExploded(const uint8_t* buf, size_t len, BombExploded* out);

//  Labyrinth (type 3): 12-byte head, then n BlockRecords of 88 bytes; length = 12 + 88 n
//  +--------+----------+----------------------+
//  | 0 hdr  | 8 n i32  | 12 records[n]        |
//  +--------+----------+----------------------+
// Writes the head for n records; n is clamped to 0..954.
size_t encodeLabyrinthHead(uint8_t* buf, int32_t n);
// Needs at least 12 bytes of type 3; refuses n < 0, n > 954 and a length field not 12 + 88 n.
bool decodeLabyrinthHead(const uint8_t* buf, size_t len, int32_t* n);

//  BlockRecord, 88 bytes (no header)
//  +----------+------------+--------------+-----------+-----------+-----------+
//  | 0 id i32 | 4 item i32 | 8 height f64 | 16 x f64x3| 40 y f64x3| 64 z f64x3|
//  +----------+------------+--------------+-----------+-----------+-----------+
struct BlockRecord {
    int32_t id = 0;
    int32_t item = 0;
    double height = 0;
    double x[3] = {0, 0, 0};
    double y[3] = {0, 0, 0};
    double z[3] = {0, 0, 0};
};
void encodeBlockRecord(uint8_t* buf, const BlockRecord& rec);
// Needs at least 88 bytes; refuses an item kind outside 0..7.
bool decodeBlockRecord(const uint8_t* buf, size_t len, BlockRecord* out);

//  ChatLine (type 17), 112 bytes: a lobby chat line, sent by a member and relayed by the server
//  to every joined member (the sender included) with the id and nick the server knows it by
//  +--------+-----------+----------+--------------+----------------+
//  | 0 hdr  | 8 id i32  | 12 rsvd  | 16 nick[32]  | 48 text[64]    |
//  +--------+-----------+----------+--------------+----------------+
struct ChatLine {
    int32_t playerId = 0;
    char nick[kTextSize] = {};
    char text[kChatTextSize] = {};
};
// Writes at most 60 characters of text, NUL, zero padding.
size_t encodeChatLine(uint8_t* buf, const ChatLine& line);
// Accepts a 112-byte message of type 17; the text is cut at 60 characters.
bool decodeChatLine(const uint8_t* buf, size_t len, ChatLine* out);

//  ProtocolLevel (type 19), 12 bytes, client to server, sent right after the greeting: the
//  highest message type the client understands. Without it the server treats the client as one
//  of the first protocol (types 1 to 16, replies read by size).
//  +--------+------------------+
//  | 0 hdr  | 8 highest u32    |
//  +--------+------------------+
size_t encodeProtocolLevel(uint8_t* buf, uint32_t highestType);
bool decodeProtocolLevel(const uint8_t* buf, size_t len, uint32_t* highestType);

//  KeepAlive (type 20), 8 bytes, client to server: a running game's client says it is there
//  about once a second, also while its car stands still. Header only (encodeHeaderOnly).

//  Notice (type 21), 80 bytes, server to client: a line the client shows as a notice
//  +--------+-------------+----------+----------------+
//  | 0 hdr  | 8 kind i32  | 12 rsvd  | 16 text[64]    |
//  +--------+-------------+----------+----------------+
struct Notice {
    int32_t kind = kNoticeInfo;
    char text[kChatTextSize] = {};
};
// Writes at most 60 characters of text.
size_t encodeNotice(uint8_t* buf, const Notice& notice);
// Accepts an 80-byte message of type 21 with a known kind; the text is cut at 60 characters.
bool decodeNotice(const uint8_t* buf, size_t len, Notice* out);

//  KickVote (type 22), 16 bytes, member to server: for (1) or against (0) removing the member
//  target; "for" with no vote running calls one.
//  +--------+--------------+---------------+
//  | 0 hdr  | 8 target i32 | 12 choice i32 |
//  +--------+--------------+---------------+
struct KickVote {
    int32_t target = 0;
    int32_t choice = 0;
};
size_t encodeKickVote(uint8_t* buf, const KickVote& vote);
// Accepts a 16-byte message of type 22 whose choice is 0 or 1.
bool decodeKickVote(const uint8_t* buf, size_t len, KickVote* out);

//  KickVoteState (type 23), 104 bytes, server to members: a vote to kick as it stands
//  +-------+-----------+-----------+--------+------------+-----------+------------+---------+
//  | 0 hdr | 8 caller  | 12 target | 16 for | 20 against | 24 needed | 28 outcome | 32 secs |
//  +-------+-----------+-----------+--------+------------+-----------+------------+---------+
//  | 36 rsvd | 40 caller nick[32] | 72 target nick[32] |         (all numbers int32)
//  +---------+--------------------+--------------------+
struct KickVoteState {
    int32_t caller = 0;
    int32_t target = 0;
    int32_t votesFor = 0;
    int32_t votesAgainst = 0;
    int32_t needed = 0;
    int32_t outcome = kVoteOpen;
    int32_t secondsLeft = 0;
    char callerNick[kTextSize] = {};
    char targetNick[kTextSize] = {};
};
size_t encodeKickVoteState(uint8_t* buf, const KickVoteState& state);
// Accepts a 104-byte message of type 23 with a known outcome.
bool decodeKickVoteState(const uint8_t* buf, size_t len, KickVoteState* out);

//  DiscoveryQuery (UDP), 12 bytes, no header
//  +-------------+---------------+--------------+
//  | 0 magic u32 | 4 version u32 | 8 nonce u32  |
//  +-------------+---------------+--------------+
struct DiscoveryQuery {
    uint32_t nonce = 0;
};
size_t encodeDiscoveryQuery(uint8_t* buf, const DiscoveryQuery& query);
// Needs exactly 12 bytes with the query magic and version 1.
bool decodeDiscoveryQuery(const uint8_t* buf, size_t len, DiscoveryQuery* out);

//  DiscoveryAnswer (UDP), 88 bytes, no header; the nonce is the query's
//  +---------+-----------+---------+---------------+---------------+---------+----------+----------+
//  | 0 magic | 4 version | 8 nonce | 12 players i32| 16 inGame u32 | 20 rsvd | 24 name  | 56 addr |
//  +---------+-----------+---------+---------------+---------------+---------+----------+----------+
struct DiscoveryAnswer {
    uint32_t nonce = 0;
    int32_t players = 0;
    uint32_t inGame = 0;
    char name[kTextSize] = {};
    char address[kTextSize] = {};
};
size_t encodeDiscoveryAnswer(uint8_t* buf, const DiscoveryAnswer& answer);
// Needs exactly 88 bytes with the answer magic and version 1; refuses players outside 0..7 and
// inGame other than 0 or 1.
bool decodeDiscoveryAnswer(const uint8_t* buf, size_t len, DiscoveryAnswer* out);

} // namespace proto
