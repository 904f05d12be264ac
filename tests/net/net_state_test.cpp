// Start-up, connect and the not-connected state of the network layer, against a fake server.
#include <gtest/gtest.h>

#include <cstring>

#include "net_support.h"
#include "wall_block.h"

using namespace nettest;

namespace {

// NetState adds nothing to NetTest, so each test begins with the layer started and unconnected
// under a 300 ms receive bound, and NetTest's TearDown cleans up after it.
class NetState : public NetTest {};

// Every message the senders can send, in one call each; returns how many reported 1.
int callEverySender() {
    // A total of 0 means none of the ten senders reported a send; the ids and vectors are only
    // plausible arguments.
    return NetLeaveGame(3) + NetStartGame() + NetEndGame() +
           NetSendVehicleMove(3, Vector3(0, 0, 1), Vector3(0, 1, 0)) + NetSendCloak(3, 1) +
           NetSendPlayerDead(3) +
           NetSendBombDropped(3, 4, 5, Vector3(0, 0, 102), Vector3(0, 1, 0)) +
           NetSendBombExploded(3, 4) + NetSendBlockDestroyed(9) + NetSendItemTaken(9);
}

} // namespace

// SetUp has already started the layer, so this second start is expected to return 0 and leave that
// state unchanged.
TEST_F(NetState, StartupTwiceChangesNothingAndCleanupStops) {
    EXPECT_EQ(NetStartup(), 0);
    // The script waits for the client's close, so the connection that NetCleanup drops is what
    // lets waitDone succeed.
    FakeServer server([](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        s.waitClosed(fd);
    });
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(NetConnect("127.0.0.1"), 1);
    EXPECT_EQ(NetCleanup(), 1);
    EXPECT_EQ(NetIsConnected(), 0);
    EXPECT_TRUE(server.waitDone());
    // The layer is already stopped here, so a second cleanup has nothing to stop and reports 0.
    EXPECT_EQ(NetCleanup(), 0);
    // After cleanup, connect must fail until NetStartup runs again; TearDown's NetCleanup then
    // also finds nothing to stop.
    EXPECT_EQ(NetConnect("127.0.0.1"), 0) << "a stopped layer must not connect";
}

TEST_F(NetState, SendersSendNothingWhileNotConnected) {
    Bytes afterGreeting;
    // The script records every byte the client sends after the greeting, up to the close that
    // NetClose causes.
    FakeServer server([&](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        afterGreeting = s.readUntilClosed(fd);
    });
    // No NetConnect has happened yet, so every sender must refuse.
    EXPECT_EQ(callEverySender(), 0) << "never connected";

    ASSERT_EQ(NetConnect("127.0.0.1"), 1);
    NetClose();
    EXPECT_EQ(callEverySender(), 0) << "after close";
    int32_t accepted = 7, id = 7;
    double colour[3] = {7, 7, 7};
    // The outputs start at 7, so the checks show that a refused join still overwrites them with
    // zeros.
    EXPECT_EQ(NetJoin(&accepted, &id, colour), 0);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(colour[0], 0.0);
    EXPECT_EQ(NetSend("x", 1), 0);

    List<WallBlock> blocks;
    blocks.append(new WallBlock(Vector3(100, 0, 0), Vector3(0, 100, 0), Vector3(0, 0, 100), 5));
    EXPECT_EQ(NetFetchLabyrinth(blocks), 0);
    // One block was appended before the fetch, so a count of 1 shows that the refused fetch did
    // not clear or fill the list.
    EXPECT_EQ(blocks.count(), 1) << "a refused fetch leaves the list alone";

    ASSERT_TRUE(server.waitDone());
    // The client writes its declaration after a valid greeting, so anything beyond it would have
    // come from one of the refused calls.
    EXPECT_EQ(afterGreeting, declaration()) << "only the declaration follows the greeting";
}

TEST_F(NetState, ConnectWhileConnectedKeepsTheConnection) {
    Bytes got;
    FakeServer server([&](FakeServer& s, int fd) {
        // greet sends the welcome and checks the declaration; recording starts only after both
        // succeed, so got holds what follows the declaration.
        if (greet(fd)) got = s.readUntilClosed(fd);
    });
    testing::internal::CaptureStdout();
    ASSERT_EQ(NetConnect("127.0.0.1"), 1);
    // The second connect returns 0 and prints nothing; accepted() == 1 below shows that it opened
    // no second socket.
    EXPECT_EQ(NetConnect("127.0.0.1"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "connected to server 127.0.0.1\n");
    EXPECT_EQ(NetIsConnected(), 1);
    EXPECT_EQ(NetSendBlockDestroyed(42), 1);
    NetClose();
    ASSERT_TRUE(server.waitDone());
    EXPECT_EQ(server.accepted(), 1);
    int32_t id = 0;
    ASSERT_TRUE(proto::decodeIdMessage(got.data(), got.size(), proto::kBlockDestroyed, &id));
    EXPECT_EQ(id, 42);
}

TEST_F(NetState, AddressTheClassicConversionRefusesFailsCleanly) {
    FakeServer server([](FakeServer& s, int fd) {
        sendAll(fd, welcome());
        s.waitClosed(fd);
    });
    // The four addresses are a name, an empty string, an octet above 255 and five parts; none of
    // them reaches the server.
    for (const char* bad : {"localhost", "", "300.1.1.1", "1.2.3.4.5"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(NetConnect(bad), 0) << bad;
        std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 is a starts-with check, because the text after "<" can differ.
        EXPECT_EQ(err.rfind(std::string("ERROR: connect to ") + bad + " failed <", 0), 0u) << err;
    }
    EXPECT_EQ(NetConnect(nullptr), 0);
    EXPECT_EQ(server.accepted(), 0);
    EXPECT_EQ(NetIsConnected(), 0);
}

TEST_F(NetState, NoServerListeningReportsTheFailedConnect) {
    // No FakeServer exists here, so nothing listens on port 1234 and the connect is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(NetConnect("127.0.0.1"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("ERROR: connect to 127.0.0.1 failed <", 0), 0u) << err;
    EXPECT_EQ(NetIsConnected(), 0);
    EXPECT_EQ(NetPoll(), 0);
}

TEST_F(NetState, SendersWriteTheirFieldsInWireOrder) {
    Bytes got;
    FakeServer server([&](FakeServer& s, int fd) {
        if (greet(fd)) got = s.readUntilClosed(fd);
    });
    ASSERT_EQ(NetConnect("127.0.0.1"), 1);
    EXPECT_EQ(NetSendBombDropped(3, 17, 5, Vector3(1.5, -2.25, 102), Vector3(0, -1, 0)), 1);
    EXPECT_EQ(NetSendCloak(6, 1), 1);
    EXPECT_EQ(NetSendVehicleMove(8, Vector3(0.6, 0, 0.8), Vector3(0, 1, 0)), 1);
    EXPECT_EQ(NetSendBombExploded(3, 17), 1);
    EXPECT_EQ(NetLeaveGame(3), 1);
    NetClose();
    ASSERT_TRUE(server.waitDone());
    // The messages arrive in send order, with sizes 72, 16, 64, 16 and 12, so the offsets below
    // are running sums: 72, 88, 152 and 168.
    ASSERT_EQ(got.size(), 72u + 16 + 64 + 16 + 12);
    const uint8_t* p = got.data();
    proto::BombDropped bomb;
    ASSERT_TRUE(proto::decodeBombDropped(p, 72, &bomb));
    EXPECT_EQ(bomb.owner, 3);
    EXPECT_EQ(bomb.number, 17);
    EXPECT_EQ(bomb.range, 5);
    EXPECT_EQ(bomb.dropPoint, Vector3(1.5, -2.25, 102));
    EXPECT_EQ(bomb.heading, Vector3(0, -1, 0));
    proto::CloakState cloak;
    ASSERT_TRUE(proto::decodeCloakState(p + 72, 16, &cloak));
    EXPECT_EQ(cloak.playerId, 6);
    EXPECT_EQ(cloak.cloak, 1u);
    proto::VehicleMove move;
    ASSERT_TRUE(proto::decodeVehicleMove(p + 88, 64, &move));
    EXPECT_EQ(move.playerId, 8);
    EXPECT_EQ(move.position, Vector3(0.6, 0, 0.8));
    proto::BombExploded exploded;
    ASSERT_TRUE(proto::decodeBombExploded(p + 152, 16, &exploded));
    EXPECT_EQ(exploded.number, 17);
    int32_t id = 0;
    ASSERT_TRUE(proto::decodeIdMessage(p + 168, 12, proto::kLeaveGame, &id));
    EXPECT_EQ(id, 3);
}
