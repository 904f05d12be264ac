// Crowds of connections that never join: from one address, from many until the table is full,
// and past the descriptors the system gives the server.
#include <gtest/gtest.h>

#include <memory>

#include "in_process_server.h"
#include "member_steps.h"

using namespace harness;

namespace {

using Crowd = std::vector<std::unique_ptr<Client>>;

// Opens n connections from addressOf(i), each a client that says nothing; returns how many were
// greeted (refused ones are closed at once).
int openCrowd(Crowd& crowd, int n, std::string (*addressOf)(int)) {
    int greeted = 0;
    for (int i = 0; i < n; ++i) {
        crowd.emplace_back(new Client);
        crowd.back()->from(addressOf(i).c_str());
        greeted += crowd.back()->connectGreeted(2000, proto::kFirstLevel);
    }
    return greeted;
}

} // namespace

TEST(Crowd, IdleConnectionsFromOneAddressAreCappedAndTheirLogLinesSummarised) {
    InProcessServer server;
    ASSERT_TRUE(server.start());
    Crowd idle;
    EXPECT_EQ(openCrowd(idle, 255, [](int) { return std::string("127.0.0.2"); }),
              Server::kIdlePerAddress);
    Client player;
    ASSERT_TRUE(player.connectGreeted());
    EXPECT_EQ(joinAs(player, "Ann").accepted, 1);
    server.advanceMs(LogSummary::kWindowMs);
    const std::string refused = "client from 127.0.0.2 refused, too many connections from there";
    EXPECT_TRUE(
        server.output().waitFor("... 241 more like this from 127.0.0.2 in 10 s (" + refused, 1000))
        << server.output().output();
    EXPECT_EQ(server.output().countOf(refused), LogSummary::kLinesPerWindow + 1);
}

TEST(Crowd, AFullTableDropsItsOldestConnectionThatHasNotJoinedForANewPlayer) {
    InProcessServer server;
    ASSERT_TRUE(server.start());
    Client a;
    ASSERT_TRUE(a.connectGreeted());
    joinAs(a, "Ann");
    Crowd idle;
    EXPECT_EQ(openCrowd(idle, Server::kMaxConnections - 1,
                        [](int i) { return "127.0.3." + std::to_string(1 + i / 4); }),
              Server::kMaxConnections - 1);
    Client player;
    ASSERT_TRUE(player.connectGreeted());
    EXPECT_EQ(joinAs(player, "Bob").accepted, 1);
    EXPECT_TRUE(idle[0]->closedWithin(1000));
    EXPECT_EQ(playerLeft(a), 0);
    EXPECT_STREQ(playerInfo(a).nick, "Bob");
    EXPECT_TRUE(idle[1]->quietFor(50));
}

TEST(Crowd, WithoutDescriptorsTheAcceptsRestAndANewPlayerStillGetsIn) {
    ServerProcess server;
    server.limitDescriptors(64);
    ASSERT_TRUE(server.startRetrying()) << server.output();
    Crowd idle;
    for (int i = 0; i < 100; ++i) {
        idle.emplace_back(new Client);
        idle.back()->from(("127.0.4." + std::to_string(1 + i)).c_str());
        ASSERT_TRUE(idle.back()->connect());
    }
    Client player;
    ASSERT_TRUE(player.connectGreeted(10000));
    EXPECT_EQ(joinAs(player, "Ann").accepted, 1);
    // A loop that spun on the refused accepts would have written thousands of lines by now.
    EXPECT_LT(server.countOf("server: accept failed."), 2 * LogSummary::kLinesPerWindow);
    EXPECT_EQ(server.interrupt(2000), 0);
}
