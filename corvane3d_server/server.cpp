/*
 * Runs the server's single-threaded loop. Each runPass polls the listening socket, the discovery
 * socket and every client, accepts new connections, reads byte streams and splits them into
 * messages for handleMessage, and flushes queued output. Then it applies time-outs and removes
 * clients marked closing. Within a pass, errors, refusals and votes only set closing;
 * dropClosedClients frees those records at the end and tells the others. Output goes straight to
 * the socket while nothing is queued and to the client's ByteQueue otherwise, and it is flushed
 * when poll reports room.
 */
#include "server.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kListenBacklog = SOMAXCONN;
// Caps the accepts made each time the listening socket is ready, so a burst of connects cannot
// take over one pass.
constexpr int kAcceptsPerPass = 32;
// Keeps what the kernel holds for a slow peer small (less than a labyrinth), so that the output
// queue, its cap and its time-out govern the backlog.
constexpr int kSocketSendBuffer = 32 * 1024;

// This is the default clock. It is monotonic, so time-outs and budgets do not jump when the wall
// clock is changed.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool wouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

// True for accept failures that leave the pending connection where it was: trying again at once
// fails again.
bool lastsAWhile(int err) {
    return err != EINTR && err != ECONNABORTED && err != EPROTO;
}

void makeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    // If F_GETFL fails, the descriptor is left as it is.
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void findServerAddress(char* hostName, size_t hostSize, char* address, size_t addressSize) {
    if (gethostname(hostName, hostSize) != 0) hostName[0] = '\0';
    // gethostname may leave a cut name without a NUL, so the last byte is forced.
    hostName[hostSize - 1] = '\0';
    std::snprintf(address, addressSize, "127.0.0.1");
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (hostName[0] == '\0' || getaddrinfo(hostName, nullptr, &hints, &found) != 0) return;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            std::snprintf(address, addressSize, "%s", text);
        // Only the first IPv4 entry is used, even when its conversion to text fails.
        break;
    }
    freeaddrinfo(found);
}

} // namespace

ClientRecord::~ClientRecord() {
    if (socket >= 0) close(socket);
}

// A null log gives a ConsoleLog on descriptor -1, and a null name gives a default prefix. The
// labyrinth's wire form is built before any client can be accepted.
Server::Server(const char* programName, FILE* log, FILE* errors)
    : programName_(programName ? programName : "corvane3d_server"), log_(log ? fileno(log) : -1),
      errors_(errors), clock_(steadyMs) {
    encodeLabyrinth();
}

Server::~Server() {
    if (listenSocket_ >= 0) close(listenSocket_);
}

void Server::setClock(ClockSource source) {
    // Tests can install a fake clock this way; null goes back to steadyMs.
    clock_ = source ? source : steadyMs;
}

bool Server::start(uint16_t port) {
    findServerAddress(hostName_, sizeof hostName_, serverAddress_, sizeof serverAddress_);
    log_.line("\n");
    log_.line("CORVANE 3D Server\n");
    log_.line("Server Name\t: %s\n", hostName_);
    log_.line("Server Address\t: %s\n\n", serverAddress_);
    log_.line("Press Ctrl-C to quit Server\n\n");

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(errors_, "%s: socket open failed <%d>\n", programName_, errno);
        return false;
    }
    int one = 1;
    // Lets a restarted server bind the port while old connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(errors_, "%s: bind server_socket failed <%d>\n", programName_, errno);
        close(fd);
        return false;
    }
    if (listen(fd, kListenBacklog) != 0) {
        std::fprintf(errors_, "%s: listen server_socket failed <%d>\n", programName_, errno);
        close(fd);
        return false;
    }
    // Non-blocking, so acceptPending can loop until EAGAIN without stalling the pass.
    makeNonBlocking(fd);
    listenSocket_ = fd;
    // Discovery is optional: a failure is logged and start still succeeds.
    if (!discovery_.open(port))
        log_.line("server: discovery on UDP port %u unavailable <%d>, going on without it\n",
                  static_cast<unsigned>(port), errno);
    return true;
}

void Server::run(const volatile std::sig_atomic_t* quit) {
    // quit is checked between passes, so a signal ends the loop within about one kPassWaitMs wait
    // plus that pass's work.
    while (!*quit)
        runPass(kPassWaitMs);
}

void Server::runPass(int timeoutMs) {
    nfds_t n = 0;
    int64_t t = now();
    // While the system refuses descriptors the listening socket stays readable: it rests.
    const bool accepting = acceptPausedUntilMs_ < 0 || t >= acceptPausedUntilMs_;
    // Shortens the wait so that accepting resumes on time. Paused until 1030 ms at t = 1000 with a
    // 100 ms timeout, poll waits 30 ms.
    if (!accepting && acceptPausedUntilMs_ - t < timeoutMs)
        timeoutMs = static_cast<int>(acceptPausedUntilMs_ - t);
    // Slots with no owner are the two server sockets. A paused listener, or any negative
    // descriptor, is left out.
    for (int fd : {accepting ? listenSocket_ : -1, discovery_.socket()}) {
        if (fd < 0) continue;
        pollSet_[n] = pollfd{fd, POLLIN, 0};
        pollOwner_[n] = nullptr;
        ++n;
    }
    // A peer past its budget is not read until the budget refills, so that a flood waits in its
    // own socket instead of costing the loop.
    bool throttled = false;
    // The bound on n keeps within pollSet_, whose two extra slots hold the server sockets.
    for (int32_t i = 0; i < clients_.count() && n < kMaxConnections + 2; ++i) {
        ClientRecord* rec = clients_.get(i);
        short events = 0;
        if (rec->budget.hasRoom(t))
            events = POLLIN;
        else
            throttled = true;
        // POLLOUT is requested only while output waits; otherwise poll would wake at once for
        // every writable socket.
        if (rec->output.size() > 0) events |= POLLOUT;
        pollSet_[n] = pollfd{rec->socket, events, 0};
        pollOwner_[n] = rec;
        ++n;
    }
    // A throttled peer gets no POLLIN, so the wait is cut to the refill time (1000 / 256 + 1 = 4
    // ms) so that it can be read again soon.
    if (throttled && timeoutMs > MessageBudget::kRefillMs) timeoutMs = MessageBudget::kRefillMs;

    int ready = poll(pollSet_, n, timeoutMs);
    if (ready > 0) {
        // pollOwner_ was filled in the same order as pollSet_, so index i names the client behind
        // slot i.
        for (nfds_t i = 0; i < n; ++i) {
            short revents = pollSet_[i].revents;
            if (revents == 0) continue;
            ClientRecord* rec = pollOwner_[i];
            if (!rec) {
                if (pollSet_[i].fd == listenSocket_)
                    acceptPending();
                else
                    answerDiscovery();
                continue;
            }
            // A client marked closing earlier in this pass, by a handler or when dropped to make
            // room, is neither read nor written.
            if (rec->closing) continue;
            // Flushing first shrinks the queue before this read's handlers add replies to it,
            // which count against kOutputCap.
            if (revents & POLLOUT) flushOutput(rec);
            // POLLHUP and POLLERR also lead to a read, so that recv returns 0 or an error and the
            // client is marked closing.
            if (revents & (POLLIN | POLLHUP | POLLERR)) readClient(rec);
        }
    }
    // Time-outs run after the I/O so they see this pass's traffic. Removal comes last, so no
    // record in pollOwner_ is freed while the pass still uses it.
    checkTimeouts();
    dropClosedClients();
}

void Server::acceptPending() {
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        sockaddr_in peer = {};
        socklen_t peerSize = sizeof peer;
        int fd = accept4(listenSocket_, reinterpret_cast<sockaddr*>(&peer), &peerSize,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (wouldBlock(err)) return;
            // EINTR, ECONNABORTED and EPROTO affect only one connection attempt, so the loop moves
            // on to the next.
            if (!lastsAWhile(err)) continue;
            logFrom(nullptr, "server: accept failed.<%d>\n", err);
            // Short of descriptors, the oldest connection that is not a member gives its one back
            // when the pass ends; until then, and longer while refusals go on, the accepts rest.
            const bool noDescriptor =
                err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
            for (int32_t k = 0; noDescriptor && k < clients_.count(); ++k) {
                ClientRecord* rec = clients_.get(k);
                if (rec->joined || rec->closing) continue;
                rec->closing = true;
                logFrom(rec->address, "client from %s dropped to free a descriptor\n",
                        rec->address);
                break;
            }
            // The pause doubles while refusals go on: 50, 100, 200, 400, 800 ms, then 1000 ms from
            // there on.
            acceptPausedUntilMs_ = now() + acceptPauseMs_;
            acceptPauseMs_ = acceptPauseMs_ * 2 > kLongestAcceptPauseMs ? kLongestAcceptPauseMs
                                                                        : acceptPauseMs_ * 2;
            return;
        }
        // An accept succeeded, so the pause ends and the back-off restarts from its first step.
        acceptPausedUntilMs_ = -1;
        acceptPauseMs_ = kFirstAcceptPauseMs;
        int one = 1;
        // TCP_NODELAY sends small game messages at once instead of holding them to combine with
        // later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int sendBuffer = kSocketSendBuffer;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        adoptConnection(fd, peer);
    }
}

void Server::answerDiscovery() {
    proto::DiscoveryAnswer answer;
    answer.players = memberCount();
    answer.inGame = state_ == GameState::kGame ? 1 : 0;
    size_t nameLength = std::strlen(hostName_);
    // The name is cut to one byte less than the field.
    if (nameLength >= sizeof answer.name) nameLength = sizeof answer.name - 1;
    std::memcpy(answer.name, hostName_, nameLength);
    std::memcpy(answer.address, serverAddress_, sizeof answer.address);
    discovery_.answerPending(answer, now());
}

bool Server::makeRoomFor(const sockaddr_in& peer, const char* address) {
    time_t wall = std::time(nullptr);
    // A voted-out address is refused before any connections are counted.
    if (bans_.refuses(peer.sin_addr.s_addr, now())) {
        logFrom(address, "client from %s refused, voted out, at %s", address, std::ctime(&wall));
        return false;
    }
    int32_t live = 0, idleHere = 0;
    ClientRecord* oldestIdle = nullptr;
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        // Connections already marked closing count neither as live nor as idle, since they go at
        // the end of this pass.
        if (rec->closing) continue;
        ++live;
        if (rec->joined) continue;
        // The first non-member in list order is the one dropped when the table is full.
        if (!oldestIdle) oldestIdle = rec;
        if (rec->peer.sin_addr.s_addr == peer.sin_addr.s_addr) ++idleHere;
    }
    // The per-address limit applies even when the table has room: with 4 non-member connections
    // from one address, a fifth is refused.
    if (idleHere >= kIdlePerAddress) {
        logFrom(address, "client from %s refused, too many connections from there, at %s", address,
                std::ctime(&wall));
        return false;
    }
    if (live < kMaxConnections) return true;
    // A table full of members leaves nothing to drop, so the newcomer is refused.
    if (!oldestIdle) {
        logFrom(address, "client from %s refused, too many connections, at %s", address,
                std::ctime(&wall));
        return false;
    }
    // The dropped record stays in clients_ until the pass ends, so the list briefly holds one more
    // record than kMaxConnections.
    oldestIdle->closing = true;
    logFrom(oldestIdle->address, "client from %s dropped to make room, it had not joined\n",
            oldestIdle->address);
    return true;
}

bool Server::adoptConnection(int fd, const sockaddr_in& peer) {
    char address[proto::kTextSize] = {};
    // An address that cannot be turned into text is logged as 0.0.0.0.
    if (peer.sin_family != AF_INET || !inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address))
        std::snprintf(address, sizeof address, "0.0.0.0");
    if (!makeRoomFor(peer, address)) {
        close(fd);
        return false;
    }
    // Sockets from acceptPending are already non-blocking; this covers descriptors handed in by
    // other callers of this public method.
    makeNonBlocking(fd);
    time_t wall = std::time(nullptr);
    logFrom(address, "client from %s connected at %s", address, std::ctime(&wall));
    auto* rec = new ClientRecord;
    rec->socket = fd;
    rec->peer = peer;
    rec->heardMs = now();
    // Both buffers are kTextSize bytes, so the whole zero-filled address is copied along with its
    // NUL.
    std::memcpy(rec->address, address, sizeof address);
    clients_.append(rec);
    uint8_t welcome[proto::kWelcomeSize];
    // The Welcome goes through sendTo, so it is queued if the socket cannot take it yet.
    sendTo(rec, welcome, proto::encodeWelcome(welcome, serverAddress_));
    return true;
}

void Server::readClient(ClientRecord* rec) {
    // The first read always happens, so that a hang-up is seen even past the budget.
    for (int reads = 0;
         reads < kReadsPerPass && !rec->closing && (reads == 0 || rec->budget.hasRoom(now()));
         ++reads) {
        // input holds four maximum-size messages. After the compaction below, what remains is only
        // part of one message of at most kServerBufferSize bytes, so space is never zero here.
        size_t space = sizeof rec->input - rec->inputFill;
        ssize_t got = recv(rec->socket, rec->input + rec->inputFill, space, 0);
        if (got < 0) {
            // An interrupted recv is retried, but it still counts as one of the kReadsPerPass
            // reads.
            if (errno == EINTR) continue;
            if (!wouldBlock(errno)) rec->closing = true;
            return;
        }
        // Zero bytes means the peer has closed its side.
        if (got == 0) {
            rec->closing = true;
            return;
        }
        rec->inputFill += static_cast<size_t>(got);

        size_t used = 0;
        while (!rec->closing && rec->inputFill - used >= proto::kHeaderSize) {
            uint32_t length = proto::getU32(rec->input + used, proto::fields::kLength);
            // A length below the header size or above kServerBufferSize cannot be framed, so the
            // connection is dropped rather than resynchronised.
            if (length < proto::kHeaderSize || length > proto::kServerBufferSize) {
                rec->closing = true;
                return;
            }
            if (rec->inputFill - used < length) break;
            handleMessage(rec, rec->input + used, length);
            used += length;
        }
        // A handler may have marked the client closing. The rest of its input is then left alone,
        // since the record goes at the end of the pass.
        if (rec->closing) return;
        // Moves the unhandled tail to the front, so the next recv appends after it.
        std::memmove(rec->input, rec->input + used, rec->inputFill - used);
        rec->inputFill -= used;
        // partialSinceMs is cleared when input is empty. It restarts when a message completed or a
        // new partial message begins. It is kept while the same partial only grows, so trickling
        // bytes cannot reset it.
        if (rec->inputFill == 0)
            rec->partialSinceMs = -1;
        else if (used > 0 || rec->partialSinceMs < 0)
            rec->partialSinceMs = now();
        // A short read means the socket is empty for now. A read that filled all the space may
        // leave more waiting, so the loop reads again.
        if (static_cast<size_t>(got) < space) return;
    }
}

void Server::handleMessage(ClientRecord* rec, uint8_t* message, size_t length) {
    // Every whole message counts as heard, even one then dropped for the budget.
    rec->heardMs = now();
    // Over budget, the message is dropped but the connection is kept, and this is logged once per
    // client.
    if (!rec->budget.take(now())) {
        if (!rec->overBudgetLogged) {
            rec->overBudgetLogged = true;
            logFrom(rec->address,
                    "client from %s sends too fast, its excess messages are dropped\n",
                    rec->address);
        }
        return;
    }
    uint32_t type = proto::getU32(message, proto::fields::kType);
    const proto::MessageLayout* layout = proto::messageLayout(type);
    // A wrong length is fatal only for types addressed to the server; relayed types are checked by
    // mayRelay instead.
    if (layout && layout->route == proto::Route::kToServer && length != layout->length) {
        rec->closing = true;
        return;
    }
    switch (type) {
    case proto::kJoin:
        return handleJoin(rec, message);
    case proto::kLabyrinthRequest:
        return handleLabyrinthRequest(rec);
    case proto::kProtocolLevel:
        return handleProtocolLevel(rec, message);
    case proto::kKeepAlive:
        // A keep-alive does nothing beyond refreshing heardMs above.
        return;
    default:
        break;
    }
    // Only members act on the game and speak to the others.
    if (!rec->joined) return;
    switch (type) {
    case proto::kLeaveGame:
        return handleLeaveGame(rec, message, length);
    case proto::kStartGame:
        return handleStartGame(rec, message, length);
    case proto::kEndGame:
        return handleEndGame(rec);
    case proto::kKickVote:
        return handleKickVote(rec, message);
    case proto::kChatLine:
        // A chat line of any other length is ignored without closing the connection.
        if (length == proto::kChatLineSize) handleChatLine(rec, message);
        return;
    default:
        // Any other message from a member reaches the others only if mayRelay accepts it; refused
        // messages are dropped without a notice.
        if (mayRelay(message, length, rec->playerId)) relay(rec, message, length);
    }
}

void Server::sendTo(ClientRecord* rec, const uint8_t* bytes, size_t length) {
    if (rec->closing || length == 0) return;
    // Sending directly only while nothing is queued keeps the bytes in order: new bytes never
    // overtake queued ones.
    if (rec->output.size() == 0) {
        ssize_t sent;
        do {
            sent = send(rec->socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0) {
            // On a hard send error these bytes are dropped, not queued.
            if (!wouldBlock(errno)) return;
            sent = 0;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
        if (length == 0) return;
        // The stuck-reader timer starts when bytes first have to wait for the socket.
        rec->backlogSinceMs = now();
    }
    rec->output.append(bytes, length);
    // Past kOutputCap (256 KiB) the reader is marked closing; the bytes stay queued until the
    // record is removed.
    if (rec->output.size() > kOutputCap) rec->closing = true;
}

void Server::flushOutput(ClientRecord* rec) {
    while (rec->output.size() > 0) {
        ssize_t sent =
            send(rec->socket, rec->output.data(), rec->output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            // A hard error discards the queue, which also clears the stuck-reader timer below.
            if (!wouldBlock(errno)) rec->output.clear();
            break;
        }
        rec->output.consume(static_cast<size_t>(sent));
    }
    if (rec->output.size() == 0) rec->backlogSinceMs = -1;
}

void Server::checkTimeouts() {
    int64_t t = now();
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        if (rec->closing) continue;
        // Only the first reason that applies is acted on for each client in a pass.
        if (rec->partialSinceMs >= 0 && t - rec->partialSinceMs >= kUnfinishedMessageMs) {
            rec->closing = true;
            logFrom(rec->address, "client from %s dropped, its message stayed unfinished\n",
                    rec->address);
        } else if (rec->backlogSinceMs >= 0 && t - rec->backlogSinceMs >= kStuckReaderMs) {
            rec->closing = true;
            logFrom(rec->address, "client from %s dropped, it stopped reading\n", rec->address);
        } else if (state_ == GameState::kGame && rec->joined && rec->level >= proto::kKeepAlive &&
                   t - rec->heardMs >= kSilentMemberMs) {
            // A client that keeps its connection alive and is silent has stopped (frozen,
            // suspended): the game cannot end while it stays.
            rec->closing = true;
            logFrom(rec->address, "client from %s dropped, silent for %lld s during the game\n",
                    rec->address, static_cast<long long>(kSilentMemberMs / 1000));
            char text[proto::kTextSize + proto::kChatTextSize];
            std::snprintf(text, sizeof text, "%s DROPPED: SILENT", rec->nick);
            noticeMembers(rec, proto::kNoticeDropped, text);
        }
    }
    // The vote is recounted every pass, so its time limit takes effect even when no ballots
    // arrive.
    if (vote_.running()) updateVote();
    char line[256];
    // Summaries of repeated lines whose period has ended are written here.
    while (summary_.takeEnded(t, line, sizeof line))
        log_.line("%s", line);
}

void Server::dropClosedClients() {
    // Removes one closing record per scan and then rescans, because removal shifts positions in
    // clients_. Each removal may also change the vote and the game state checked after it.
    for (;;) {
        int32_t position = 0;
        ClientRecord* gone = nullptr;
        for (int32_t i = 0; i < clients_.count(); ++i) {
            ClientRecord* rec = clients_.get(i);
            if (rec->closing) {
                gone = rec;
                position = i + 1;
                break;
            }
        }
        if (!gone) return;

        // A client of the first protocol reads its JoinReply by size: while it is not a member,
        // nothing comes to it unasked.
        uint8_t left[proto::kIdMessageSize];
        proto::encodeIdMessage(left, proto::kPlayerLeft, gone->playerId);
        for (int32_t i = 0; i < clients_.count(); ++i) {
            ClientRecord* rec = clients_.get(i);
            // sendTo skips clients marked closing, so other departing clients are not written to.
            if (rec != gone && (rec->joined || rec->declared)) sendTo(rec, left, sizeof left);
        }
        time_t wall = std::time(nullptr);
        logFrom(gone->address, "client from %s disconnected from server %s", gone->address,
                std::ctime(&wall));
        bool wasMember = gone->joined;
        clients_.remove(position);
        // The vote is recounted without the departed member, which may decide it.
        if (wasMember && vote_.running()) updateVote();
        // The last member gone, by leaving or by losing its connection, ends the game.
        if (clients_.count() == 0 || (wasMember && !anyJoined())) openLobby();
    }
}

int32_t Server::memberCount() {
    int32_t members = 0;
    for (int32_t i = 0; i < clients_.count(); ++i) {
        ClientRecord* rec = clients_.get(i);
        if (rec->joined && !rec->closing) ++members;
    }
    return members;
}

bool Server::anyJoined() {
    return memberCount() > 0;
}

void Server::logFrom(const char* address, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text is cut at 511 characters. summary_ decides from the address and format whether it
    // is written now.
    if (summary_.admit(address, format, text, now())) log_.line("%s", text);
}
