/*
 * Runs a real server process and talks to it through raw protocol clients, checking both the bytes
 * it sends and the lines it logs. ServerTest starts a ServerProcess before each test and
 * interrupts it afterwards, so every test begins with a fresh server, a fresh id counter and an
 * empty labyrinth. Tests drive Client objects directly or through helpers such as joinAs,
 * playerInfo, playerLeft and expectRelayWorks. The tests cover the greeting, admission and id
 * numbering, relay rules, game start and end, and start-up failures. ServerAbuseTest first joins
 * two members and connects a third, unjoined peer, then sends malformed input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "labyrinth.h"
#include "member_steps.h"

using namespace harness;

namespace {

// Fixture that gives each test its own server process; nothing is shared between tests.
class ServerTest : public ::testing::Test {
  protected:
    // ASSERT stops the test at once if the server never came up, and the streamed output shows why
    // it failed.
    void SetUp() override { ASSERT_TRUE(server.startRetrying()) << server.output(); }
    // Every test also checks that the interrupted server exits with status 0, so a crash while a
    // test runs fails that test.
    void TearDown() override { EXPECT_EQ(server.interrupt(2000), 0); }

    ServerProcess server;
};

} // namespace

// Reads exactly 44 bytes as the greeting, compares its first 12 bytes with a fixed sequence, and
// decodes the rest as a Welcome.
TEST_F(ServerTest, GreetingIsTheWelcomeWithMagicAndAddress) {
    Client c;
    ASSERT_TRUE(c.connect());
    Bytes w;
    ASSERT_TRUE(c.read(44, &w));
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 12),
              Bytes({4, 0, 0, 0, 44, 0, 0, 0, 0x44, 0x33, 0x56, 0x43}));
    proto::Welcome welcome;
    ASSERT_TRUE(proto::decodeWelcome(w.data(), w.size(), &welcome));
    // The decoded address must appear on the server's "Server Address" start-up line, followed by
    // a blank line.
    EXPECT_NE(server.output().find(std::string("Server Address\t: ") + welcome.address + "\n\n"),
              std::string::npos);
    // The server sends nothing more until the client asks for something.
    EXPECT_TRUE(c.quietFor(100));
}

TEST_F(ServerTest, StartUpLinesAndConnectionLogLines) {
    std::string out = server.output();
    // rfind with start position 0 can only match at index 0, so this checks that the output begins
    // with the banner, leading newline included.
    EXPECT_EQ(out.rfind("\nCORVANE 3D Server\nServer Name\t: ", 0), 0u) << out;
    EXPECT_NE(out.find("\nServer Address\t: "), std::string::npos);
    EXPECT_NE(out.find("\n\nPress Ctrl-C to quit Server\n\n"), std::string::npos);

    Client a;
    // Each step waits for its own log line before the next step starts, so the test also checks
    // the order of the log lines.
    ASSERT_TRUE(a.connectGreeted());
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 connected at ", 1000));
    joinAs(a, "Ann");
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 joined Ann accepted\n", 1000));
    ASSERT_TRUE(a.send(idMessage(proto::kLabyrinthRequest, 0)));
    Bytes head;
    // Only the 12-byte labyrinth head is read: no game has started, so the labyrinth is still
    // empty and nothing follows the head.
    ASSERT_TRUE(a.read(12, &head));
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 asks for the labyrinth\n", 1000));
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 started game\n", 1000));
    ASSERT_TRUE(a.send(headerOnly(proto::kEndGame)));
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 ended game\n", 1000));
    // Ann is the first member admitted, so her id is 1.
    ASSERT_TRUE(a.send(idMessage(proto::kLeaveGame, 1)));
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 left game\n", 1000));
    a.close();
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 disconnected from server ", 1000));

    // Every connection event line ends with the ctime text: a weekday, a date and a newline.
    out = server.output();
    size_t at = out.find("connected at ");
    ASSERT_NE(at, std::string::npos);
    size_t end = out.find('\n', at);
    // The ctime text is a fixed 24 characters before its newline, so the line end must lie 13 + 24
    // = 37 characters after "connected at ".
    EXPECT_EQ(end - at, std::string("connected at ").size() + 24);
}

// Ids are handed out from 1 in admission order, and the PlayerInfo sent to other members repeats
// the joiner's nick, address and colour.
TEST_F(ServerTest, AdmissionsFanOutPlayerInfo) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    proto::JoinReply ra = joinAs(a, "Ann");
    EXPECT_EQ(ra.accepted, 1);
    EXPECT_EQ(ra.playerId, 1);
    // Every colour component must lie in this closed range.
    for (double c : ra.colour) {
        EXPECT_GE(c, 0.0);
        EXPECT_LE(c, 32767 / 49150.5);
    }
    // While Ann is the only member, no PlayerInfo goes to her.
    EXPECT_TRUE(a.quietFor(50)); // nobody else has joined yet

    proto::JoinReply rb = joinAs(b, "Bob");
    EXPECT_EQ(rb.accepted, 1);
    EXPECT_EQ(rb.playerId, 2);
    // Admitting Bob sends Bob the PlayerInfo of each existing member and sends the existing
    // members Bob's PlayerInfo; the colours must equal those in the JoinReplies.
    proto::PlayerInfo aboutA = playerInfo(b);
    EXPECT_EQ(aboutA.playerId, 1);
    EXPECT_STREQ(aboutA.nick, "Ann");
    EXPECT_STREQ(aboutA.address, "127.0.0.1");
    EXPECT_EQ(aboutA.colour[0], ra.colour[0]);
    EXPECT_EQ(aboutA.colour[2], ra.colour[2]);
    proto::PlayerInfo aboutB = playerInfo(a);
    EXPECT_EQ(aboutB.playerId, 2);
    EXPECT_STREQ(aboutB.nick, "Bob");
    EXPECT_EQ(aboutB.colour[1], rb.colour[1]);
}

// Builds a Join with an empty nick, then fills 64 bytes from offset 12 with 'Z', so neither text
// field holds a terminator.
TEST_F(ServerTest, LongNickWithoutNulIsCutAt31) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    joinAs(a, "Ann");
    Bytes j = join("");
    std::memset(j.data() + 12, 'Z', 64); // nick and address fields without any NUL
    ASSERT_TRUE(b.send(j));
    Bytes reply;
    // The JoinReply is read before a's PlayerInfo is checked.
    ASSERT_TRUE(b.readMessage(&reply));
    proto::PlayerInfo info = playerInfo(a);
    // Only 31 characters are kept, which leaves room for a terminator in the server's copy.
    EXPECT_EQ(std::string(info.nick), std::string(31, 'Z'));
    // The reported address comes from the connection, not from the 'Z' bytes in the message.
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_TRUE(server.waitFor("joined " + std::string(31, 'Z') + " accepted\n", 1000));
}

TEST_F(ServerTest, SevenMembersAdmitTheEighthIsDeniedWhateverSitsInTheMenus) {
    // Silent connections (players in the menus, on other machines) do not take lobby places.
    std::vector<std::unique_ptr<Client>> silent, cs;
    for (int i = 0; i < 6; ++i) {
        silent.emplace_back(new Client);
        silent.back()->from(("127.0.0." + std::to_string(2 + i)).c_str());
        ASSERT_TRUE(silent.back()->connectGreeted());
    }
    // Seven clients join and the eighth only connects: the break at i == 7 skips its join.
    for (int i = 0; i < 8; ++i) {
        cs.emplace_back(new Client);
        ASSERT_TRUE(cs.back()->connectGreeted());
        if (i == 7) break;
        ASSERT_EQ(joinAs(*cs[i], ("member" + std::to_string(i)).c_str()).accepted, 1);
        // Drains the PlayerInfo pairs that an admission causes, so that later reads find the
        // JoinReply first; for example, at i = 2, cs[2] reads two infos and cs[0] and cs[1] read
        // one each.
        for (int k = 0; k < i; ++k) {
            playerInfo(*cs[i]);
            playerInfo(*cs[k]);
        }
    }
    proto::JoinReply r = joinAs(*cs[7], "eighth");
    EXPECT_EQ(r.accepted, 0);
    EXPECT_EQ(r.playerId, 0);
    EXPECT_TRUE(server.waitFor("joined eighth denied\n", 1000));
    // cs[6], the last member, hears nothing about the denied join.
    EXPECT_TRUE(cs[6]->quietFor(50)); // a denied join is not announced
    // Once a member goes, the eighth can join.
    cs[0]->close();
    // Closing cs[0], which holds id 1, sends PlayerLeft 1 to every connection, including the
    // unjoined cs[7].
    EXPECT_EQ(playerLeft(*cs[7]), 1);
    EXPECT_EQ(joinAs(*cs[7], "eighth").accepted, 1);
}

// Once the game has started, a join gets accepted 0 and id 0, and the log says "denied".
TEST_F(ServerTest, JoinDuringGameIsDenied) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    joinAs(a, "Ann");
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    ASSERT_TRUE(server.waitFor("started game\n", 1000));
    proto::JoinReply r = joinAs(b, "Late");
    EXPECT_EQ(r.accepted, 0);
    EXPECT_EQ(r.playerId, 0);
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 joined Late denied\n", 1000));
    // Leaving the game with no joined player left returns to the lobby, which says so to all.
    ASSERT_TRUE(a.send(idMessage(proto::kLeaveGame, 1)));
    Bytes open;
    ASSERT_TRUE(b.readMessage(&open));
    EXPECT_EQ(open, headerOnly(proto::kLobbyOpen));
    ASSERT_TRUE(a.readMessage(&open));
    EXPECT_EQ(open, headerOnly(proto::kLobbyOpen));
    // With the lobby open again, the same join is now admitted.
    EXPECT_EQ(joinAs(b, "Late").accepted, 1);
}

// For each type from kCloakState to kItemTaken, the test sends a patterned message from member a
// and expects member b to get a byte-identical copy, the sender no echo, and the unjoined c
// nothing.
TEST_F(ServerTest, RelayGoesOnlyToOtherJoinedClients) {
    Client a, b, c;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(c.connectGreeted());
    joinPair(a, b);
    for (uint32_t type = proto::kCloakState; type <= proto::kItemTaken; ++type) {
        Bytes m(proto::messageLength(type));
        proto::encodeHeader(m.data(), type, static_cast<uint32_t>(m.size()));
        // The pattern starts past the 8-byte header and mixes in the type, so each type carries
        // different payload bytes; for example, type 9 puts 8 * 7 + 9 = 65 at offset 8.
        for (size_t i = 8; i < m.size(); ++i)
            m[i] = static_cast<uint8_t>(i * 7 + type);
        // Puts 1, which is a's id, in the id field of each message.
        proto::putI32(m.data() + proto::fields::id_message::kId.offset, 1); // own id or a block id
        // After the pattern and the id are written, BombDropped's range field is replaced with 8.
        if (type == proto::kBombDropped)
            proto::setI32(m.data(), proto::fields::bomb_dropped::kRange, 8);
        ASSERT_TRUE(a.send(m));
        Bytes got;
        ASSERT_TRUE(b.readMessage(&got)) << type;
        EXPECT_EQ(got, m);
    }
    EXPECT_TRUE(a.quietFor(50));
    // One millisecond is enough for c here, because a's check has already waited 50 ms.
    EXPECT_TRUE(c.quietFor(1));
}

// Types outside the known range, each 1024 bytes long, sent by b must reach a unchanged; a was
// greeted with 0xffffffff as its second argument and old with kFirstLevel.
TEST_F(ServerTest, NewerTypesAreRelayedUnchangedToMembersThatDeclaredThem) {
    Client a, b, old;
    ASSERT_TRUE(a.connectGreeted(2000, 0xffffffffu));
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(old.connectGreeted(2000, proto::kFirstLevel));
    joinPair(a, b);
    joinAs(old, "Old");
    // These four reads drain the PlayerInfo messages caused by old's admission: two about a and b
    // go to old, and one about old goes to each of a and b.
    playerInfo(old);
    playerInfo(old);
    playerInfo(a);
    playerInfo(b);
    for (uint32_t type : {99u, 1000u, 0xffffffffu}) {
        Bytes m(1024);
        proto::encodeHeader(m.data(), type, 1024);
        for (size_t i = 8; i < m.size(); ++i)
            m[i] = static_cast<uint8_t>(i ^ type);
        ASSERT_TRUE(b.send(m));
        Bytes got;
        ASSERT_TRUE(a.readMessage(&got));
        EXPECT_EQ(got, m);
    }
    // After the unknown types, relays of known types still reach old.
    expectRelayWorks(b, 2, old, 1);
}

// A member's LeaveGame reaches the other member as a PlayerLeft with the same id, while the
// unjoined c hears nothing.
TEST_F(ServerTest, LeaveGameIsRelayedAsPlayerLeft) {
    Client a, b, c;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(c.connectGreeted());
    joinPair(a, b);
    ASSERT_TRUE(b.send(idMessage(proto::kLeaveGame, 2)));
    Bytes got;
    ASSERT_TRUE(a.readMessage(&got));
    EXPECT_EQ(got, idMessage(proto::kPlayerLeft, 2));
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 left game\n", 1000));
    EXPECT_TRUE(c.quietFor(50));
    // b is no longer joined: relays pass it by, and the connection stays open.
    ASSERT_TRUE(a.send(vehicleMove(1, 5)));
    EXPECT_TRUE(b.quietFor(100));
    EXPECT_EQ(joinAs(b, "Bob").accepted, 1);
    // Ids are not reused while the counter runs on: Bob returns as id 3, and a's PlayerInfo shows
    // it.
    EXPECT_EQ(playerInfo(a).playerId, 3);
}

// A dropped connection is announced to every connection, joined or not; a client that never joined
// is announced with id 0.
TEST_F(ServerTest, DisconnectIsAnnouncedToEveryConnection) {
    Client a, b, c;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(c.connectGreeted());
    joinAs(a, "Ann");
    c.close(); // never joined: id 0
    EXPECT_EQ(playerLeft(a), 0);
    EXPECT_EQ(playerLeft(b), 0);
    a.close();
    EXPECT_EQ(playerLeft(b), 1);
    // Two disconnect lines are expected, one for c and one for a.
    EXPECT_TRUE(server.waitForCount("client from 127.0.0.1 disconnected from server ", 2, 1000));
}

// A StartGame from a client that has not joined is neither relayed nor logged, and the server
// stays in the lobby.
TEST_F(ServerTest, StartGameFromUnjoinedClientIsIgnored) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    joinAs(a, "Ann");
    ASSERT_TRUE(b.send(headerOnly(proto::kStartGame)));
    EXPECT_TRUE(a.quietFor(100));
    EXPECT_EQ(server.countOf("started game"), 0);
    // Still the lobby: b can join, and the labyrinth is still empty.
    EXPECT_EQ(joinAs(b, "Bob").accepted, 1);
    ASSERT_TRUE(b.send(idMessage(proto::kLabyrinthRequest, 0)));
    Bytes head;
    // b's admission first sent it a PlayerInfo about a, which comes ahead of the labyrinth head.
    ASSERT_TRUE(b.readMessage(&head)); // PlayerInfo about a
    ASSERT_TRUE(b.read(12, &head));
    EXPECT_EQ(head, Bytes({3, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
}

// Before any game, a LabyrinthRequest is answered with a 12-byte head and nothing after it.
TEST_F(ServerTest, LabyrinthIsEmptyBeforeTheFirstGame) {
    Client a;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(a.send(idMessage(proto::kLabyrinthRequest, 0)));
    Bytes head;
    ASSERT_TRUE(a.read(12, &head));
    EXPECT_EQ(head, Bytes({3, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(a.quietFor(100));
}

// StartGame is relayed to b but not echoed to a; both then request the labyrinth and must get
// identical bytes.
TEST_F(ServerTest, StartGameBuildsALabyrinthOfMeshTriangles) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    joinPair(a, b);
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    Bytes got;
    ASSERT_TRUE(b.readMessage(&got));
    EXPECT_EQ(got, headerOnly(proto::kStartGame));
    EXPECT_TRUE(a.quietFor(50));

    Bytes heads[2];
    Bytes records[2];
    Client* both[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(both[k]->send(idMessage(proto::kLabyrinthRequest, 0)));
        int32_t n = 0;
        ASSERT_TRUE(both[k]->read(12, &heads[k]));
        ASSERT_TRUE(proto::decodeLabyrinthHead(heads[k].data(), 12, &n));
        ASSERT_GT(n, 0);
        // The head gives the record count n, and each block record is 88 bytes long.
        ASSERT_TRUE(both[k]->read(88 * static_cast<size_t>(n), &records[k]));
    }
    EXPECT_EQ(heads[0], heads[1]);
    EXPECT_EQ(records[0], records[1]);

    // Each block corner must equal one of the planet mesh vertices exactly, so the corners are
    // mesh vertices passed through unchanged.
    MeshTables mesh = planetMeshTables();
    size_t n = records[0].size() / 88;
    for (size_t i = 0; i < n; ++i) {
        proto::BlockRecord r;
        ASSERT_TRUE(proto::decodeBlockRecord(records[0].data() + 88 * i, 88, &r));
        // Records are numbered from 1 in the order they are sent.
        EXPECT_EQ(r.id, static_cast<int32_t>(i + 1));
        for (int j = 0; j < 3; ++j) {
            bool found = false;
            for (int32_t v = 0; v < mesh.vertexCount && !found; ++v) {
                found = mesh.vertices[v][0] == r.x[j] && mesh.vertices[v][1] == r.y[j] &&
                        mesh.vertices[v][2] == r.z[j];
            }
            EXPECT_TRUE(found) << "record " << r.id << " corner " << j;
        }
    }
}

// An EndGame counts only from the last member: earlier it is ignored; then it reopens the lobby,
// empties the labyrinth and restarts the id counter.
TEST_F(ServerTest, EndGameFromTheLastMemberResetsIdsAndEmptiesTheLabyrinth) {
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    EXPECT_EQ(joinAs(a, "Ann").playerId, 1);
    EXPECT_EQ(joinAs(b, "Bob").playerId, 2);
    playerInfo(a);
    playerInfo(b);
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    Bytes got;
    ASSERT_TRUE(b.readMessage(&got));
    // b's EndGame does not end a's game: a still plays, and nobody can join.
    ASSERT_TRUE(b.send(headerOnly(proto::kEndGame)));
    // a's game still runs after b's first EndGame: relays work and no LobbyOpen arrives.
    expectRelayWorks(a, 1, b, 1);
    EXPECT_TRUE(a.quietFor(50));
    Client c;
    ASSERT_TRUE(c.connectGreeted());
    // Joining is still closed, because the game is still on.
    EXPECT_EQ(joinAs(c, "Cy").accepted, 0);
    // Once b is the last member, its EndGame acts; it is not relayed, the lobby opens again.
    ASSERT_TRUE(a.send(idMessage(proto::kLeaveGame, 1)));
    EXPECT_EQ(playerLeft(b), 1);
    ASSERT_TRUE(b.send(headerOnly(proto::kEndGame)));
    // The acting EndGame is not relayed; a, which is no longer a member, gets a LobbyOpen instead.
    ASSERT_TRUE(a.readMessage(&got));
    EXPECT_EQ(got, headerOnly(proto::kLobbyOpen));
    EXPECT_TRUE(a.quietFor(100));
    EXPECT_TRUE(server.waitFor("ended game\n", 1000));
    // Only the second EndGame is logged.
    EXPECT_EQ(server.countOf("ended game"), 1);
    ASSERT_TRUE(a.send(idMessage(proto::kLabyrinthRequest, 0)));
    ASSERT_TRUE(a.read(12, &got));
    EXPECT_EQ(got, Bytes({3, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    // The counter starts at 1 again but passes over the ids the members still hold.
    ASSERT_TRUE(c.readMessage(&got));
    EXPECT_EQ(got, headerOnly(proto::kLobbyOpen));
    // The restarted counter gives c id 1, which a gave up by leaving, and passes over 2, still
    // held by b, so a gets 3.
    EXPECT_EQ(joinAs(c, "Cy").playerId, 1);
    EXPECT_EQ(joinAs(a, "Ann").playerId, 3);
}

// Runs 100 join-and-leave rounds to show that the id after 100 is 1, and that closing the last
// connection does not reset the counter.
TEST_F(ServerTest, IdsWrapToOneAfterHundredAdmissions) {
    Client a;
    ASSERT_TRUE(a.connectGreeted());
    for (int i = 1; i <= 100; ++i) {
        ASSERT_EQ(joinAs(a, "Ann").playerId, i);
        // Leaving the game frees a's membership, so the same connection can join again.
        ASSERT_TRUE(a.send(idMessage(proto::kLeaveGame, i)));
    }
    EXPECT_EQ(joinAs(a, "Ann").playerId, 1);
    // The counter survives an empty table.
    a.close();
    ASSERT_TRUE(server.waitFor("disconnected from server", 1000));
    Client b;
    ASSERT_TRUE(b.connectGreeted());
    // The counter goes on from 1 to 2 even though the table was empty in between.
    EXPECT_EQ(joinAs(b, "Bob").playerId, 2);
}

// An interrupt ends the server with status 0 in under 500 ms, even while a client is still
// connected.
TEST_F(ServerTest, CtrlCEndsWithStatusZeroWithinAWait) {
    Client a;
    ASSERT_TRUE(a.connectGreeted());
    auto before = Clock::now();
    EXPECT_EQ(server.interrupt(1000), 0);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

// A second server on the same port fails to start, exits with status 1, and logs a bind error that
// begins with its binary path.
TEST(ServerStartUp, PortInUseFailsWithStatusOne) {
    ServerProcess first;
    ASSERT_TRUE(first.startRetrying());
    ServerProcess second;
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.waitExit(2000), 1);
    EXPECT_NE(
        second.output().find(std::string(CORVANE_SERVER_BIN) + ": bind server_socket failed <"),
        std::string::npos)
        << second.output();
    EXPECT_EQ(first.interrupt(2000), 0);
}

// Two rounds of start, serve and stop use start() without retry, so the port must be free to bind
// again at once after a stop.
TEST(ServerStartUp, RestartRightAfterStopBinds) {
    for (int round = 0; round < 2; ++round) {
        ServerProcess s;
        ASSERT_TRUE(s.start()); // no retry: the port must be free again at once
        Client a;
        ASSERT_TRUE(a.connectGreeted());
        // A full Join round trip shows that the new server is serving before it is stopped.
        ASSERT_TRUE(a.send(join("Ann")));
        Bytes r;
        ASSERT_TRUE(a.readMessage(&r));
        EXPECT_EQ(s.interrupt(2000), 0) << s.output();
    }
}

// --- malformed input: the offending peer goes, the others are still served.

class ServerAbuseTest : public ServerTest {
  protected:
    // After the base SetUp, a and b become members through joinPair, holding ids 1 and 2 as the
    // relay checks below use them; bad is greeted but never joins.
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(a.connectGreeted());
        ASSERT_TRUE(b.connectGreeted());
        ASSERT_TRUE(bad.connectGreeted());
        joinPair(a, b);
    }
    Client a, b, bad;
};

// A length of 1025 is one byte more than the 1024 the newer-type test shows being relayed; the
// peer is closed, and since it never joined, both members get PlayerLeft 0.
TEST_F(ServerAbuseTest, OversizedLengthDropsThePeer) {
    Bytes m(16, 0);
    proto::encodeHeader(m.data(), proto::kVehicleMove, 1025);
    ASSERT_TRUE(bad.send(m));
    EXPECT_TRUE(bad.closedWithin(1000));
    EXPECT_EQ(playerLeft(a), 0);
    EXPECT_EQ(playerLeft(b), 0);
    expectRelayWorks(a, 1, b, 1);
}

// Each of these lengths is smaller than the 8-byte header; every such peer is dropped on its own
// connection.
TEST_F(ServerAbuseTest, UndersizedLengthDropsThePeer) {
    for (uint32_t length : {0u, 4u, 7u}) {
        Client c;
        ASSERT_TRUE(c.connectGreeted());
        Bytes m(8, 0);
        proto::encodeHeader(m.data(), proto::kCloakState, length);
        ASSERT_TRUE(c.send(m));
        EXPECT_TRUE(c.closedWithin(1000)) << length;
        EXPECT_EQ(playerLeft(a), 0);
        EXPECT_EQ(playerLeft(b), 0);
    }
    expectRelayWorks(b, 2, a, 2);
}

// Join is a type the server handles; 40 bytes is not its length, so the peer is dropped.
TEST_F(ServerAbuseTest, HandledTypeWithWrongLengthDropsThePeer) {
    Bytes m(40, 0);
    proto::encodeHeader(m.data(), proto::kJoin, 40);
    ASSERT_TRUE(bad.send(m));
    EXPECT_TRUE(bad.closedWithin(1000));
    EXPECT_EQ(playerLeft(a), 0);
    EXPECT_EQ(playerLeft(b), 0);
    expectRelayWorks(a, 1, b, 3);
}

// Only 4 header bytes arrive, and the server must still relay between the other members in the
// meantime.
TEST_F(ServerAbuseTest, HalfAHeaderDoesNotBlockTheOthers) {
    ASSERT_TRUE(bad.send(join("Late").data(), 4));
    expectRelayWorks(a, 1, b, 4);
    expectRelayWorks(b, 2, a, 5);
    // The rest of the message arrives later and is then handled.
    Bytes rest = join("Late");
    ASSERT_TRUE(bad.send(rest.data() + 4, rest.size() - 4));
    Bytes reply;
    ASSERT_TRUE(bad.readMessage(&reply));
    proto::JoinReply r;
    ASSERT_TRUE(proto::decodeJoinReply(reply.data(), reply.size(), &r));
    // The completed join is admitted, and it gets id 3 after the members' 1 and 2.
    EXPECT_EQ(r.playerId, 3);
}

// The vehicle move is sent one byte per send and must still reach b as one whole, unchanged
// message.
TEST_F(ServerAbuseTest, MessageSplitIntoSingleBytesIsAssembled) {
    Bytes move = vehicleMove(1, 6);
    for (uint8_t byte : move)
        ASSERT_TRUE(a.send(&byte, 1));
    Bytes got;
    ASSERT_TRUE(b.readMessage(&got));
    EXPECT_EQ(got, move);
}

// A fixed seed makes the junk the same on each run; each junk peer is dropped or closes, and is
// announced with id 0.
TEST_F(ServerAbuseTest, RandomBytesDoNotHurtTheOthers) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        Client r;
        ASSERT_TRUE(r.connectGreeted());
        Bytes junk(4096);
        for (uint8_t& x : junk)
            x = static_cast<uint8_t>(rng());
        r.send(junk);
        r.close();
        EXPECT_EQ(playerLeft(a), 0);
        EXPECT_EQ(playerLeft(b), 0);
    }
    expectRelayWorks(a, 1, b, 7);
    // Eight connections are logged: a, b, bad and the five junk clients.
    EXPECT_EQ(server.countOf("connected at"), 8);
}
