// Hostile servers against the steps the client polls once a frame: whatever the server does, every
// poll returns at once (no frame gap over 100 ms), a step that waits in vain fails when the
// receive bound has passed on the client's clock, and a broken stream reads as a lost connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bomb.h"
#include "game.h"
#include "globals.h"
#include "lobby_feed.h"
#include "net_support.h"
#include "notices.h"
#include "platform.h"
#include "round.h"
#include "support/fake_clock.h"
#include "vehicle.h"
#include "wall_block.h"

using namespace nettest;

namespace {

// Each frame moves the client's clock by kFrameMs. kLongestFrameMs limits the real time of a
// single step.
constexpr int64_t kFrameMs = 40;
constexpr int64_t kLongestFrameMs = 100;

// Runs step once a frame, the client's clock moving kFrameMs a frame, until it returns non-zero or
// the frames run out (600: 24 s on that clock); records the longest real time one step took.
class Frames {
  public:
    template <typename Step> int run(Step step, int limit = 600) {
        for (int frame = 0; frame < limit; ++frame) {
            // The clock moves before the step, so each poll sees time pass.
            testclock::now += kFrameMs;
            auto start = std::chrono::steady_clock::now();
            int r = step();
            auto took = std::chrono::steady_clock::now() - start;
            longestMs = std::max<int64_t>(
                longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
            // This counts client-clock time, including the frame that returned non-zero.
            elapsedMs += kFrameMs;
            if (r != 0) return r;
            // The real sleep gives the fake server's thread time to send.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    // Both totals carry over between run calls on the same object, so checks on a reused Frames
    // cover every run.
    int64_t longestMs = 0;
    int64_t elapsedMs = 0;
};

class NetHostile : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        // Receive bound of 5000 ms on the client's clock; setClock makes the client read
        // testclock, and TearDown puts the real clock back with nullptr.
        NetSetReceiveTimeout(5000);
        testclock::now = 1000000;
        setClock(testclock::read);
        // Notices and the lobby list are global, so they are cleared to keep earlier tests from
        // leaking into counts.
        clearNotices();
        lobbyList.clear();
    }
    void TearDown() override {
        setClock(nullptr);
        lobbyList.clear();
        NetTest::TearDown();
    }
    // Connects through the polled steps to a fake server that has sent its greeting.
    void connect() {
        ASSERT_EQ(NetBeginConnect("127.0.0.1"), 1);
        // Output is captured so the connect message shows only when the connection fails.
        testing::internal::CaptureStdout();
        const int connected = frames.run([] { return NetPollConnect(); });
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(connected, 1) << said;
    }
    Frames frames;
};

Bytes idMessage(uint32_t type, int32_t id) {
    Bytes b(proto::kIdMessageSize);
    proto::encodeIdMessage(b.data(), type, id);
    return b;
}

// Sends bytes one at a time, 20 ms apart, until all went or the server stops.
void drip(FakeServer& s, int fd, const Bytes& bytes) {
    // The stopping check lets a server being torn down end early instead of dripping to the last
    // byte.
    for (size_t i = 0; i < bytes.size() && !s.stopping(); ++i) {
        sendAll(fd, &bytes[i], 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Bytes labyrinth(int32_t n) {
    // Records follow the head at 88 bytes each. At 20 ms a byte, the 3520 record bytes of 40
    // records alone take over 70 s to drip.
    Bytes b(proto::kLabyrinthHeadSize + proto::kBlockRecordSize * n);
    proto::encodeLabyrinthHead(b.data(), n);
    for (int32_t i = 0; i < n; ++i) {
        proto::BlockRecord r;
        r.id = i + 1;
        r.height = 5;
        r.x[0] = 100;
        r.y[1] = 100;
        r.z[2] = 100;
        proto::encodeBlockRecord(b.data() + proto::kLabyrinthHeadSize + 88 * i, r);
    }
    return b;
}

} // namespace

TEST_F(NetHostile, GreetingsThatNeverComeRightFailInTimeWithoutHoldingUpAFrame) {
    struct Case {
        const char* name;
        FakeServer::Script script;
        const char* failure;
    };
    // Cases: a silent server, a greeting sent one byte at a time, a wrong magic, and a close after
    // 10 bytes. Each must end in -1 with its own failure text.
    const Case cases[] = {
        {"silent", [](FakeServer& s, int fd) { s.waitClosed(fd); }, "NO ANSWER"},
        {"dripped", [](FakeServer& s, int fd) { drip(s, fd, welcome()); }, "NO ANSWER"},
        {"wrong magic",
         [](FakeServer& s, int fd) {
             sendAll(fd, welcome(0x44335643));
             s.waitClosed(fd);
         },
         "NOT A GAME SERVER"},
        {"closed", [](FakeServer&, int fd) { sendAll(fd, welcome().data(), 10); }, "NO GREETING"},
    };
    for (const Case& c : cases) {
        FakeServer server(c.script);
        ASSERT_EQ(NetBeginConnect("127.0.0.1"), 1) << c.name;
        testing::internal::CaptureStdout();
        Frames f;
        EXPECT_EQ(f.run([] { return NetPollConnect(); }), -1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "invalid server command ... closing connection\n");
        EXPECT_STREQ(NetFailure(), c.failure) << c.name;
        // The 5000 ms bound from SetUp plus the one frame that notices it has passed.
        EXPECT_LE(f.elapsedMs, 5000 + kFrameMs) << c.name;
        EXPECT_LT(f.longestMs, kLongestFrameMs) << c.name;
        EXPECT_EQ(NetIsConnected(), 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(NetBeginConnect("127.0.0.1"), 1);
    // The fake servers are gone, so this connect finds nothing listening.
    EXPECT_EQ(frames.run([] { return NetPollConnect(); }), -1) << "nobody listens";
    EXPECT_STREQ(NetFailure(), "NO SERVER THERE");
    // An address containing a space is refused at once, before any poll.
    EXPECT_EQ(NetBeginConnect("10.0.0.1 x"), 0);
    EXPECT_STREQ(NetFailure(), "BAD ADDRESS");
    testing::internal::GetCapturedStderr();
}

TEST_F(NetHostile, ControlBytesInTheGreetingNeverReachTheConsole) {
    FakeServer server([](FakeServer& s, int fd) {
        // Escape, bell, carriage return, line feed and delete surround the text; both the printed
        // line and NetServerText keep only the printable bytes.
        sendAll(fd, welcome(proto::kWelcomeMagic, "\x1b[2J\x07"
                                                  "10.0.0.9\r\n\x7f"));
        s.waitClosed(fd);
    });
    ASSERT_EQ(NetBeginConnect("127.0.0.1"), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(frames.run([] { return NetPollConnect(); }), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "connected to server [2J10.0.0.9\n");
    EXPECT_STREQ(NetServerText(), "[2J10.0.0.9");
}

TEST_F(NetHostile, BrokenStreamsReadAsALostConnection) {
    struct Case {
        const char* name;
        FakeServer::Script script;
        bool wholeFirst; // a whole message comes before the break
    };
    auto cutShort = [](FakeServer&, int fd) {
        sendAll(fd, welcome());
        sendAll(fd, idMessage(proto::kPlayerLeft, 4));
        Bytes part = header(proto::kVehicleMove, 64);
        part.resize(20, 1);
        sendAll(fd, part);
    };
    auto hugeLength = [](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        sendAll(fd, idMessage(proto::kPlayerLeft, 4));
        sendAll(fd, header(proto::kVehicleMove, 0xFFFFFFFFu));
        s.waitClosed(fd);
    };
    std::atomic<bool> connected{false};
    auto reset = [&connected](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        // A reset before the client has seen its connection complete reads as a failed connect.
        for (int i = 0; i < 3000 && !connected.load() && !s.stopping(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A zero linger time makes close send a reset instead of a normal end of stream.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    };
    auto leftHanging = [](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        sendAll(fd, idMessage(proto::kPlayerLeft, 4));
        Bytes part = header(proto::kBombDropped, 72);
        part.resize(30, 2);
        sendAll(fd, part);
        s.waitClosed(fd);
    };
    const Case cases[] = {{"closed mid-message", cutShort, true},
                          {"4 GiB length", hugeLength, true},
                          {"reset", reset, false},
                          {"half a message", leftHanging, true}};
    for (const Case& c : cases) {
        connected = false;
        FakeServer server(c.script);
        connect();
        connected = true;
        uint8_t buffer[proto::kServerBufferSize];
        Frames f;
        // In these cases a PlayerLeft must still be delivered before the break is seen.
        if (c.wholeFirst) {
            EXPECT_EQ(f.run([&] { return NetNextMessage(buffer, sizeof buffer); }), 1) << c.name;
            EXPECT_EQ(proto::getU32(buffer), uint32_t(proto::kPlayerLeft)) << "a whole one counts";
        }
        EXPECT_EQ(f.run([&] { return NetNextMessage(buffer, sizeof buffer); }), -1) << c.name;
        EXPECT_LT(f.longestMs, kLongestFrameMs) << c.name;
        // The bound covers both run calls, since f is shared between them.
        EXPECT_LE(f.elapsedMs, 15000 + 2 * kFrameMs) << c.name;
        EXPECT_EQ(NetLost(), 1) << c.name;
        EXPECT_EQ(NetIsConnected(), 0) << c.name;
        // The lobby drain must report the loss too.
        EXPECT_EQ(drainLobby(true, 1), LobbyNews::kLost) << c.name;
    }
}

TEST_F(NetHostile, JoinAndLabyrinthWaitsEndInTime) {
    int requests = 0;
    Bytes ahead(proto::kVehicleMoveSize);
    proto::VehicleMove move;
    move.playerId = 5;
    proto::encodeVehicleMove(ahead.data(), move);
    {
        FakeServer server([](FakeServer& s, int fd) {
            sendAll(fd, welcome());
            s.waitClosed(fd);
        });
        connect();
        int32_t accepted = 9, id = 9;
        double colour[3] = {9, 9, 9};
        // Presets of 9 show that a failed join zeroes accepted.
        ASSERT_EQ(NetBeginJoin(), 1);
        EXPECT_EQ(frames.run([&] { return NetPollJoin(&accepted, &id, colour); }), -1);
        EXPECT_EQ(accepted, 0);
        EXPECT_STREQ(NetFailure(), "NO ANSWER TO JOIN");
        EXPECT_EQ(NetIsConnected(), 1) << "an unanswered join keeps the connection";

        ASSERT_EQ(NetBeginFetchLabyrinth(), 1);
        EXPECT_EQ(frames.run([] { return NetPollLabyrinth(); }), -1) << "StartGame, no labyrinth";
        EXPECT_EQ(NetLost(), 1);
        // The shared frames covers the join and the labyrinth waits together.
        EXPECT_LT(frames.longestMs, kLongestFrameMs);
    }
    {
        FakeServer server([&](FakeServer& s, int fd) {
            greet(fd);
            readBytes(fd, proto::kIdMessageSize);
            // The labyrinth request is read, then the reply is dripped much too slowly to finish
            // within the bound.
            drip(s, fd, labyrinth(40));
        });
        connect();
        ASSERT_EQ(NetBeginFetchLabyrinth(), 1);
        Frames f;
        EXPECT_EQ(f.run([] { return NetPollLabyrinth(); }), -1) << "dripped labyrinth";
        EXPECT_LE(f.elapsedMs, 15000 + kFrameMs);
        EXPECT_LT(f.longestMs, kLongestFrameMs);
    }
    {
        FakeServer server([&](FakeServer& s, int fd) {
            greet(fd);
            // Each request is answered with a move ahead of a 3-record labyrinth. A 500 ms wait
            // ends the loop once the client stops asking.
            while (readBytes(fd, proto::kIdMessageSize, 500).size() == proto::kIdMessageSize) {
                ++requests;
                sendAll(fd, ahead);
                sendAll(fd, labyrinth(3));
            }
            s.waitClosed(fd);
        });
        connect();
        ASSERT_EQ(NetBeginFetchLabyrinth(), 1);
        EXPECT_EQ(frames.run([] { return NetPollLabyrinth(); }), 1);
        List<WallBlock> blocks;
        // The labyrinth already read by the polls must be handed over without another request, so
        // requests stays 1.
        ASSERT_EQ(NetFetchLabyrinth(blocks), 1) << "the held labyrinth is handed over";
        EXPECT_EQ(blocks.count(), 3);
        uint8_t buffer[proto::kServerBufferSize];
        ASSERT_EQ(NetNextMessage(buffer, sizeof buffer), 1) << "the move ahead was set aside";
        EXPECT_EQ(proto::getU32(buffer), uint32_t(proto::kVehicleMove));
        NetClose();
    }
    EXPECT_EQ(requests, 1) << "the labyrinth was asked for once";
}

TEST_F(NetHostile, FloodsAreAppliedAFewAtATimeAndBombsAndPlayersStayBounded) {
    constexpr int kMoves = 20000;
    std::atomic<bool> firstSent{false};
    FakeServer server([&](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        Bytes burst;
        // 300 moves for player 5 with z from 1 to 300, sent in one burst.
        for (int i = 1; i <= 300; ++i) {
            Bytes m(proto::kVehicleMoveSize);
            proto::VehicleMove move;
            move.playerId = 5;
            move.position = Vector3(0, 0, i);
            proto::encodeVehicleMove(m.data(), move);
            burst.insert(burst.end(), m.begin(), m.end());
        }
        sendAll(fd, burst);
        firstSent = true;
        for (int i = 0; i < kMoves && !s.stopping(); ++i) {
            Bytes m(proto::kBombDroppedSize);
            proto::BombDropped bomb;
            // Odd i drop for player 5, even i for 99, which is never added as an opponent.
            bomb.owner = i % 2 ? 5 : 99;
            bomb.number = i;
            bomb.range = 3;
            bomb.dropPoint = Vector3(0, 0, 102);
            bomb.heading = Vector3(0, 1, 0);
            proto::encodeBombDropped(m.data(), bomb);
            if (!sendAll(fd, m)) break;
        }
        // After the flood, player 5 dies, which ends the frame loop below.
        sendAll(fd, idMessage(proto::kPlayerDead, 5));
        s.waitClosed(fd);
    });
    connect();
    platform = PlatformHooks();
    Game game;
    gameMode = 2;
    game.addOpponent(5, 1, 0, 0, 0);
    game.addOpponent(6, 0, 1, 0, 0);
    game.startTicks = 40;
    roundReset();
    while (!firstSent)
        std::this_thread::yield();
    game.tick();
    ASSERT_EQ(game.opponents->count(), 2);
    // One tick applies 100 moves, so z stops at the hundredth move; the next tick reaches 200.
    EXPECT_EQ(game.opponents->first()->position().z, 100) << "100 messages in the first tick";
    game.tick();
    EXPECT_EQ(game.opponents->first()->position().z, 200);

    Frames f;
    f.run([&] {
        game.tick();
        int own = 0, strangers = 0;
        for (Bomb* b = game.bombs->first(); b; b = game.bombs->next())
            (b->owner() == 5 ? own : strangers)++;
        // No more than ten of player 5's bombs may exist at once, and none of the stranger's may
        // be kept.
        EXPECT_LE(own, 10);
        EXPECT_EQ(strangers, 0);
        // The loop ends once player 5 has been removed.
        return game.opponents->count() == 1 ? 1 : 0;
    });
    EXPECT_EQ(game.opponents->count(), 1) << "the flood was worked through to the end";
    EXPECT_LT(f.longestMs, kLongestFrameMs);
    EXPECT_EQ(noticeCount(), 1);
    EXPECT_STREQ(noticeText(0), "A PLAYER WAS HIT OUT");
    gameMode = 0;
}

TEST_F(NetHostile, ALobbyHoldsSevenPlayersWhateverTheServerAnnounces) {
    FakeServer server([](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        for (int i = 0; i < 20000 && !s.stopping(); ++i) {
            Bytes m(proto::kPlayerInfoSize);
            proto::PlayerInfo info;
            // i = 10 gives id 13, the local id passed to drainLobby, so the first id that may be
            // listed is 14 from i = 11.
            info.playerId = i < 10 ? 2 : 3 + i; // the first ten all name player 2
            std::snprintf(info.nick, sizeof info.nick, "P%d", i);
            proto::encodePlayerInfo(m.data(), info);
            Bytes chat(proto::kChatLineSize);
            proto::ChatLine line;
            line.playerId = 2;
            std::snprintf(line.text, sizeof line.text, "LINE %d", i);
            proto::encodeChatLine(chat.data(), line);
            m.insert(m.end(), chat.begin(), chat.end());
            if (!sendAll(fd, m)) break;
        }
        sendAll(fd, idMessage(proto::kPlayerLeft, 2));
        s.waitClosed(fd);
    });
    connect();
    Frames f;
    int drains = 0;
    f.run(
        [&] {
            ++drains;
            drainLobby(true, 13);
            // Stops once player 2's leave has been applied and someone else heads the list.
            return lobbyList.count() > 0 && lobbyList.first()->playerId != 2 ? 1 : 0;
        },
        2000);
    EXPECT_LT(f.longestMs, kLongestFrameMs);
    // The server sends 20000 pairs, or 40000 messages, so at least 40000 / kLobbyMessagesPerDrain
    // drains are needed.
    EXPECT_GE(drains, 40000 / kLobbyMessagesPerDrain) << "a bounded number per drain";
    ASSERT_EQ(lobbyList.count(), 5) << "six at most, then player 2 left";
    EXPECT_EQ(lobbyList.get(0)->playerId, 14) << "the local id 13 is never listed";
    // Chat keeps only the newest kChatLineLimit lines, so the last one is the last line sent.
    EXPECT_EQ(chatLineCount(), kChatLineLimit);
    EXPECT_STREQ(chatLine(kChatLineLimit - 1), "?: LINE 19999");
}
