// A client of the first protocol on this server: it declares nothing, knows types 1 to 16, reads
// its JoinReply and the labyrinth by size and holds 104 bytes for any other message.
#include <gtest/gtest.h>

#include "member_steps.h"

using namespace harness;

namespace {

// Reads old's messages up to one of type last (or, with last 0, until none comes for 100 ms);
// every message must be of a type 1 to 16 and at most 104 bytes long. Returns the types.
std::vector<uint32_t> readFirstProtocol(Client& old, uint32_t last) {
    std::vector<uint32_t> types;
    Bytes m;
    while (old.readMessage(&m, last ? 2000 : 100)) {
        uint32_t type = proto::getU32(m.data(), proto::fields::kType);
        EXPECT_TRUE(type >= proto::kLeaveGame && type <= proto::kFirstLevel) << type;
        EXPECT_LE(m.size(), proto::kMaxClientMessage) << type;
        types.push_back(type);
        if (type == last) break;
    }
    return types;
}

// Joins as the first protocol does: the 40 bytes after the Join must be its reply.
proto::JoinReply joinBySize(Client& old, const char* nick) {
    proto::JoinReply r;
    r.accepted = -1;
    Bytes b;
    EXPECT_TRUE(old.send(join(nick)));
    EXPECT_TRUE(old.read(proto::kJoinReplySize, &b));
    EXPECT_TRUE(proto::decodeJoinReply(b.data(), b.size(), &r)) << "something came ahead of it";
    return r;
}

} // namespace

TEST(FirstProtocol, APeerOfTypesUpToSixteenJoinsAmidChatPlaysLeavesAndJoinsAgain) {
    ServerProcess server;
    ASSERT_TRUE(server.startRetrying()) << server.output();
    Client a, b, old, menu;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(old.connectGreeted(2000, proto::kFirstLevel));
    ASSERT_TRUE(menu.connectGreeted());
    joinPair(a, b);
    // A connection in the menus goes just before old joins: the members hear of it, old not.
    menu.close();
    EXPECT_EQ(playerLeft(a), 0);
    EXPECT_EQ(playerLeft(b), 0);
    EXPECT_EQ(joinBySize(old, "Old").accepted, 1);
    playerInfo(a);
    playerInfo(b);

    // Chat, a rename and a type newer than anyone's level go round; old sees only a's move.
    ASSERT_TRUE(b.send(chatLine(2, "Bob", "hello")));
    Bytes got;
    ASSERT_TRUE(a.readMessage(&got));
    EXPECT_EQ(proto::getU32(got.data(), proto::fields::kType), proto::kChatLine);
    joinAs(a, "Alf");
    ASSERT_TRUE(b.readMessage(&got)); // b's own chat line
    EXPECT_STREQ(playerInfo(b).nick, "Alf");
    Bytes newer(1024);
    proto::encodeHeader(newer.data(), 99, 1024);
    ASSERT_TRUE(a.send(newer));
    ASSERT_TRUE(a.send(vehicleMove(1, 1)));
    EXPECT_EQ(readFirstProtocol(old, proto::kVehicleMove),
              std::vector<uint32_t>({proto::kPlayerInfo, proto::kPlayerInfo, proto::kVehicleMove}));

    // A game: the start, the labyrinth read by size, the others leaving.
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    ASSERT_TRUE(old.send(idMessage(proto::kLabyrinthRequest, 0)));
    Bytes head, records;
    ASSERT_TRUE(old.readMessage(&head));
    EXPECT_EQ(head, headerOnly(proto::kStartGame));
    int32_t n = 0;
    ASSERT_TRUE(old.read(proto::kLabyrinthHeadSize, &head));
    ASSERT_TRUE(proto::decodeLabyrinthHead(head.data(), head.size(), &n));
    ASSERT_TRUE(old.read(proto::kBlockRecordSize * static_cast<size_t>(n), &records));
    ASSERT_TRUE(a.send(idMessage(proto::kLeaveGame, 1)));
    EXPECT_EQ(readFirstProtocol(old, proto::kPlayerLeft), std::vector<uint32_t>({7}));
    ASSERT_TRUE(old.send(idMessage(proto::kLeaveGame, 3)));
    for (int32_t id : {1, 3})
        EXPECT_EQ(
            proto::getI32(nextOfType(b, proto::kPlayerLeft).data(), proto::fields::id_message::kId),
            id);
    ASSERT_TRUE(b.send(idMessage(proto::kLeaveGame, 2)));
    // The lobby opens for a and b; old, out of the game, joins by size at once.
    for (Client* c : {&a, &b}) {
        do
            ASSERT_TRUE(c->readMessage(&got));
        while (got != headerOnly(proto::kLobbyOpen));
    }
    EXPECT_EQ(joinBySize(old, "Old").accepted, 1);
    EXPECT_EQ(readFirstProtocol(old, 0), std::vector<uint32_t>());
}
