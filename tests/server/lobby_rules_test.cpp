// What keeps a lobby usable against one member: nicks nobody can take over, a chat rate, a
// silent member dropped from a game, and votes to kick.
#include <gtest/gtest.h>

#include "in_process_server.h"
#include "member_steps.h"

using namespace harness;

namespace {

// The next message of type that reaches c, decoded (a failed decode fails the test).
template <typename T>
T nextDecoded(Client& c, uint32_t type, bool (*decode)(const uint8_t*, size_t, T*)) {
    // nextOfType reads and throws away every other message before the first one of this type; when
    // none comes in time, b is empty, so the decode fails and the failure names the type that was
    // awaited.
    T out;
    Bytes b = nextOfType(c, type);
    EXPECT_TRUE(decode(b.data(), b.size(), &out)) << "no message of type " << type;
    return out;
}

proto::Notice noticeOf(Client& c) {
    return nextDecoded(c, proto::kNotice, proto::decodeNotice);
}

proto::KickVoteState voteOf(Client& c) {
    return nextDecoded(c, proto::kKickVoteState, proto::decodeKickVoteState);
}

// The target is a player id; a and t join fourth, so t is id 4 and kickVote(4, 1) names t.
Bytes kickVote(int32_t target, int32_t choice) {
    Bytes b(proto::kKickVoteSize);
    proto::encodeKickVote(b.data(), proto::KickVote{target, choice});
    return b;
}

} // namespace

TEST(Nicks, AClashIsSettledVisiblyARenameIsAnnouncedAndControlCharactersStayOut) {
    ServerProcess server;
    ASSERT_TRUE(server.startRetrying()) << server.output();
    Client a, b, old;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    // old declares no level, so it is sent none of the message types added after the first
    // protocol, the Notice among them.
    ASSERT_TRUE(old.connectGreeted(2000, proto::kFirstLevel));
    joinAll({&a, &old});
    // With its control characters gone the nick reads p1, and it clashes with a's P1 although the
    // case differs; the server names b p12 instead.
    EXPECT_EQ(joinAs(b, "p1\x1b\a\r\n").accepted, 1);
    proto::Notice told = noticeOf(b);
    EXPECT_EQ(told.kind, proto::kNoticeNick);
    EXPECT_STREQ(told.text, "NICK TAKEN, YOU ARE p12");
    EXPECT_STREQ(playerInfo(a).nick, "p12");
    EXPECT_STREQ(playerInfo(old).nick, "p12");
    EXPECT_STREQ(playerInfo(b).nick, "P1");
    EXPECT_STREQ(playerInfo(b).nick, "P2");

    // Every member that understands it sees the rename; the first protocol's would list b twice.
    joinAs(b, "Robert");
    EXPECT_STREQ(playerInfo(a).nick, "Robert");
    proto::Notice rename = noticeOf(a);
    EXPECT_EQ(rename.kind, proto::kNoticeRename);
    EXPECT_STREQ(rename.text, "p12 IS NOW Robert");
    // old's very next message has to be b's move, so the rename sent old neither a PlayerInfo nor
    // a Notice.
    expectRelayWorks(b, 3, old, 1);
    EXPECT_TRUE(server.waitFor("client from 127.0.0.1 renamed p12 to Robert\n", 1000));
}

TEST(ChatRate, AFloodReachesTheOthersAtALineASecondAndItsSenderIsToldOnce) {
    InProcessServer server;
    ASSERT_TRUE(server.start());
    Client a, b;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    joinPair(a, b);
    Bytes flood;
    for (int i = 0; i < 20; ++i) {
        Bytes line = chatLine(2, "P2", ("spam " + std::to_string(i)).c_str());
        flood.insert(flood.end(), line.begin(), line.end());
    }
    ASSERT_TRUE(b.send(flood));
    // Each reads up to the other's move, which follows the flood.
    ASSERT_TRUE(b.send(vehicleMove(2, 1)));
    for (Client* c : {&a, &b}) {
        if (c == &b) {
            ASSERT_TRUE(a.send(vehicleMove(1, 1)));
        }
        int lines = 0, notices = 0;
        Bytes m;
        // The loop stops at the first VehicleMove; if a read times out it stops too, and the
        // counts below then fail.
        while (c->readMessage(&m) && proto::getU32(m.data()) != proto::kVehicleMove) {
            lines += proto::getU32(m.data()) == proto::kChatLine;
            notices += proto::getU32(m.data()) == proto::kNotice;
        }
        // The sender hears its own lines like everyone else, so b counts the same 3 lines as a.
        EXPECT_EQ(lines, 3) << "the burst";
        EXPECT_EQ(notices, c == &b ? 1 : 0);
    }
    // One second on the test's clock lets one more line through.
    server.advanceMs(1000);
    ASSERT_TRUE(b.send(chatLine(2, "P2", "one more")));
    proto::ChatLine heard;
    Bytes m = nextOfType(a, proto::kChatLine);
    ASSERT_TRUE(proto::decodeChatLine(m.data(), m.size(), &heard));
    EXPECT_STREQ(heard.text, "one more");
}

TEST(SilentMember, IsDroppedFifteenSecondsIntoAGameUnlessItKeepsAliveOrNeverSaidItWould) {
    InProcessServer server;
    ASSERT_TRUE(server.start());
    Client a, b, old;
    ASSERT_TRUE(a.connectGreeted());
    ASSERT_TRUE(b.connectGreeted());
    ASSERT_TRUE(old.connectGreeted(2000, proto::kFirstLevel));
    joinAll({&a, &b, &old});
    // Sixty seconds with no message from anyone drops nobody while they are in the lobby.
    server.advanceMs(60000); // silence in the lobby is no fault
    ASSERT_TRUE(a.send(headerOnly(proto::kStartGame)));
    EXPECT_FALSE(nextOfType(b, proto::kStartGame).empty());
    // b has said nothing since it joined; it is dropped when exactly 15000 ms of the game have
    // passed (14000 + 1000).
    server.advanceMs(14000);
    ASSERT_TRUE(a.send(headerOnly(proto::kKeepAlive)));
    server.advanceMs(1000);
    // The Notice goes to a, one of the remaining members, and says that someone was dropped.
    EXPECT_EQ(noticeOf(a).kind, proto::kNoticeDropped);
    EXPECT_EQ(playerLeft(a), 2);
    EXPECT_TRUE(b.closedWithin(1000));
    ASSERT_TRUE(a.send(headerOnly(proto::kKeepAlive)));
    // a's keep-alive restarts its clock, so 14999 ms later a is still a member.
    server.advanceMs(14999);
    // old is never dropped although it sends nothing, because it never declared that it would keep
    // alive.
    EXPECT_EQ(
        proto::getI32(nextOfType(old, proto::kPlayerLeft).data(), proto::fields::id_message::kId),
        2);
    expectRelayWorks(a, 1, old, 1);
    EXPECT_TRUE(server.output().waitFor("dropped, silent for 15 s during the game\n", 1000));
}

TEST(KickVote, AMajorityRemovesAMemberAndItsAddressIsRefusedForFiveMinutes) {
    InProcessServer server;
    ASSERT_TRUE(server.start());
    Client a, b, c, t;
    t.from("127.0.0.9");
    for (Client* x : {&a, &b, &c, &t})
        ASSERT_TRUE(x->connectGreeted());
    joinAll({&a, &b, &c, &t});
    // a calls the vote against t; with four members, 2 votes are needed.
    ASSERT_TRUE(a.send(kickVote(4, 1)));
    for (Client* x : {&a, &b, &c, &t}) {
        proto::KickVoteState s = voteOf(*x);
        EXPECT_EQ(s.outcome, proto::kVoteOpen);
        EXPECT_EQ(s.votesFor, 1);
        EXPECT_EQ(s.needed, 2);
        EXPECT_STREQ(s.callerNick, "P1");
        EXPECT_STREQ(s.targetNick, "P4");
    }
    ASSERT_TRUE(t.send(kickVote(2, 1))); // a second vote waits for the first
    EXPECT_EQ(noticeOf(t).kind, proto::kNoticeVote);
    ASSERT_TRUE(b.send(kickVote(4, 1)));
    EXPECT_EQ(voteOf(t).outcome, proto::kVotePassed);
    EXPECT_EQ(noticeOf(t).kind, proto::kNoticeKicked);
    EXPECT_TRUE(t.closedWithin(1000));
    for (Client* x : {&a, &b, &c}) {
        EXPECT_EQ(voteOf(*x).outcome, proto::kVotePassed);
        EXPECT_EQ(playerLeft(*x), 4);
    }
    Client back;
    back.from("127.0.0.9");
    // While the ban lasts, a connection from t's address is not greeted.
    EXPECT_FALSE(back.connectGreeted());
    // Exactly five minutes on the test's clock lifts the ban.
    server.advanceMs(5 * 60 * 1000);
    Client later;
    later.from("127.0.0.9");
    EXPECT_TRUE(later.connectGreeted());

    // Nobody seconds c's call against b: when its time is out, it has failed.
    ASSERT_TRUE(c.send(kickVote(2, 1)));
    // Earlier states are already read, so b's next vote state is the one for c's call.
    EXPECT_EQ(voteOf(b).outcome, proto::kVoteOpen);
    server.advanceMs(30000);
    EXPECT_EQ(voteOf(b).outcome, proto::kVoteFailed);
    // b, the target of the vote that failed, is still relayed to.
    expectRelayWorks(a, 1, b, 1);
}
