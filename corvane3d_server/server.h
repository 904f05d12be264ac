// The lobby and relay server: one thread, one poll loop over the listening socket and the
// client connections, each read and written without blocking.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <netinet/in.h>
#include <poll.h>

#include "byte_queue.h"
#include "console_log.h"
#include "discovery.h"
#include "kick_vote.h"
#include "list.h"
#include "log_summary.h"
#include "peer_rules.h"
#include "protocol.h"

// One accepted connection and what the server knows about its player.
struct ClientRecord {
    int socket = -1;
    sockaddr_in peer = {};
    int32_t playerId = 0;
    int32_t joined = 0;
    double colour[3] = {0, 0, 0};
    // Set at the first admission: a player coming back after a game keeps its colour.
    bool coloured = false;
    char nick[proto::kTextSize] = {};
    char address[proto::kTextSize] = {};

    // Bytes read but not yet handled: whole messages and the start of the next one.
    uint8_t input[4 * proto::kServerBufferSize] = {};
    size_t inputFill = 0;
    // Bytes accepted for sending that the socket has not taken yet.
    ByteQueue output;
    // Set when the connection is to be dropped at the end of the current pass.
    bool closing = false;
    // Clock times (ms) since when an unfinished message has waited in input and since when
    // output has waited for the socket; -1 while there is none.
    int64_t partialSinceMs = -1;
    int64_t backlogSinceMs = -1;
    // The connection's message budget; excess messages are dropped, logged once.
    MessageBudget budget;
    bool overBudgetLogged = false;
    // The highest message type the client understands: the first protocol's until it declares
    // more in a ProtocolLevel.
    uint32_t level = proto::kFirstLevel;
    bool declared = false;
    // Clock time (ms) of the last whole message received (or of the game's start).
    int64_t heardMs = 0;
    // Chat lines; a member whose line was dropped is told once until a line passes again.
    ChatBudget chat;
    bool chatDropTold = false;

    ClientRecord() = default;
    ClientRecord(const ClientRecord&) = delete;
    ClientRecord& operator=(const ClientRecord&) = delete;
    // Closes the socket.
    ~ClientRecord();
};

enum class GameState { kLobby = 1, kGame = 2 };

class Server {
  public:
    static constexpr int kPassWaitMs = 100;
    static constexpr int32_t kMaxConnections = 256;
    static constexpr size_t kOutputCap = 256 * 1024;
    static constexpr int kReadsPerPass = 16;
    static constexpr int32_t kMaxMembers = 7;
    static constexpr int32_t kMaxPlayerId = 100;
    // A peer whose message stays unfinished this long is dropped.
    static constexpr int64_t kUnfinishedMessageMs = 10000;
    // A peer whose output has waited for its socket this long is dropped.
    static constexpr int64_t kStuckReaderMs = 5000;
    // A member that keeps its connection alive and says nothing this long during a game is
    // dropped as if its connection had ended.
    static constexpr int64_t kSilentMemberMs = 15000;
    // Connections that are not members, from one address, at most.
    static constexpr int32_t kIdlePerAddress = 4;
    // Pause of the accepts after the system refused a descriptor: doubles from the first to the
    // longest while the refusals go on.
    static constexpr int64_t kFirstAcceptPauseMs = 50;
    static constexpr int64_t kLongestAcceptPauseMs = 1000;

    // The millisecond clock the time-outs and budgets read.
    using ClockSource = int64_t (*)();

    // log receives the console lines, each written whole or dropped (never waited for); errors
    // the start-up failures; programName prefixes the start-up failure lines.
    Server(const char* programName, FILE* log, FILE* errors);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Closes the listening socket and every connection without sending anything.
    ~Server();

    // Prints the start-up lines, then opens a listening socket on every interface at port, and
    // the discovery socket on UDP port (without discovery, and one log line, when that fails).
    // Returns false after printing the failure line to errors when the listening socket fails.
    bool start(uint16_t port = proto::kPort);

    // One pass of the loop: waits up to timeoutMs for activity, accepts new connections, reads
    // and handles every complete message, writes what is queued, then drops closed peers.
    void runPass(int timeoutMs);

    // Replaces the clock (a monotonic millisecond count); nullptr restores the steady clock.
    void setClock(ClockSource source);

    // Runs passes of 100 ms until *quit becomes nonzero.
    void run(const volatile std::sig_atomic_t* quit);

    // Takes a connected socket as a new client, as an accepted connection is taken: logs it,
    // adds a record and queues the Welcome. Closes fd and returns false when the peer's address
    // is refused (voted out), already has kIdlePerAddress connections that are not members, or
    // the table is full of members; a full table otherwise drops its oldest connection that is
    // not a member to make room.
    bool adoptConnection(int fd, const sockaddr_in& peer);

    // Observers for tests and tools.
    int32_t clientCount() const { return clients_.count(); }
    GameState gameState() const { return state_; }
    int32_t nextPlayerId() const { return nextPlayerId_; }
    int32_t labyrinthCount() const { return labyrinth_.count(); }
    const char* serverAddress() const { return serverAddress_; }
    int32_t memberCount();
    int64_t droppedLogLines() const { return log_.droppedLines(); }

  private:
    // The loop and the connections (server.cpp).
    void acceptPending();
    bool makeRoomFor(const sockaddr_in& peer, const char* address);
    void answerDiscovery();
    void readClient(ClientRecord* rec);
    void handleMessage(ClientRecord* rec, uint8_t* message, size_t length);
    void sendTo(ClientRecord* rec, const uint8_t* bytes, size_t length);
    void flushOutput(ClientRecord* rec);
    void checkTimeouts();
    void dropClosedClients();
    int64_t now() const { return clock_(); }
    // Writes one log line about the peer at address, as the summary of repeated lines allows.
    void logFrom(const char* address, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // The lobby and the game (lobby.cpp).
    void handleJoin(ClientRecord* rec, const uint8_t* message);
    void admit(ClientRecord* rec, const char* wanted);
    void rename(ClientRecord* rec, const char* wanted);
    void settleNick(const ClientRecord* rec, const char* wanted, char* out);
    void handleLeaveGame(ClientRecord* rec, uint8_t* message, size_t length);
    void handleStartGame(ClientRecord* rec, const uint8_t* message, size_t length);
    void handleEndGame(ClientRecord* rec);
    void handleLabyrinthRequest(ClientRecord* rec);
    void handleChatLine(ClientRecord* rec, uint8_t* message);
    void handleProtocolLevel(ClientRecord* rec, const uint8_t* message);
    void sendPlayerInfo(ClientRecord* to, const ClientRecord* about);
    void notice(ClientRecord* to, int32_t kind, const char* text);
    void noticeMembers(const ClientRecord* except, int32_t kind, const char* text);
    int32_t takePlayerId();
    void openLobby();
    void relay(ClientRecord* from, const uint8_t* bytes, size_t length);
    bool anyJoined();
    void encodeLabyrinth();

    // Votes to kick (votes.cpp).
    void handleKickVote(ClientRecord* rec, const uint8_t* message);
    void updateVote();
    ClientRecord* memberWithId(int32_t id);

    const char* programName_;
    ConsoleLog log_;
    FILE* errors_;
    ClockSource clock_;
    int listenSocket_ = -1;
    GameState state_ = GameState::kLobby;
    int32_t nextPlayerId_ = 1;
    List<ClientRecord> clients_;
    List<proto::BlockRecord> labyrinth_;
    ByteQueue labyrinthWire_;
    char hostName_[256] = {};
    char serverAddress_[proto::kTextSize] = {};

    DiscoveryResponder discovery_;
    LogSummary summary_;
    KickVote vote_;
    VoteTally voteShown_;
    BanList bans_;
    int64_t acceptPausedUntilMs_ = -1;
    int64_t acceptPauseMs_ = kFirstAcceptPauseMs;

    pollfd pollSet_[kMaxConnections + 2] = {};
    ClientRecord* pollOwner_[kMaxConnections + 2] = {};
};
