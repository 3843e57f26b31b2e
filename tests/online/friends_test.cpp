// The friends feature against the test lobby server, with the real
// online-service processor of a registry the online rig brings online: the
// platform's friends (the rig's stand-in platform, answering from a thread
// of the test's) turned into online user ids by the utilities' user query,
// byte for byte; the list published whole; the 15-second window between
// fetches, the retries of failed ones, a user change during a fetch; and
// the friends service's proposal query and pending lists. The feature is
// registered with the rig's registry and updated by the test with the
// frame time it chooses; the registry's own remote time provider is left
// out of its updates, so that the server sees only the feature's requests.
#include "core/service/service_registry.h"
#include "online/clients/friends.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using taskwire::Wire;

Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
std::vector<uint8_t> RequestBytes(const Wire& head, const Wire& parameters) {
    return Wire(head).append(parameters).raw({0}).bytes;
}
// The user query: the count, then each player id.
std::vector<uint8_t> UserQuery(const std::vector<std::string>& names) {
    Wire w = Wire().u32(uint32_t(names.size()));
    for (const std::string& n : names) w.str(n);
    return RequestBytes(Head(12, 10), w);
}
Wire UserRecord(uint64_t id, const std::string& name) { return Wire().u64(id).str(name); }

class FriendsOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        friends = new Friends();
        IRegistered* r = friends;
        ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &r), 1u);
        friends->Initialise(nullptr);
        rig.platform().SetLocalPlayer("G:me");
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        // Once online, the feature's first update asks for the proposals.
        Frame();
        ASSERT_EQ(Request(), RequestBytes(Head(9, 14), Wire().u32(Friends::kMaxProposals)));
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 0)));
        Frame();
    }
    // The feature's reset comes before the online core's shutdown, as the
    // registry's updates would order it: its tasks go back to a live SDK.
    void TearDown() override {
        if (friends) friends->Shutdown();
        rig.Stop();
        lobbytest::ResetWallClock();
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    // One frame: the lobby's pump as the processor runs it, then the feature.
    void Frame(f32 step = 1.0f / 60.0f) {
        Pump();
        friends->Update(step);
    }
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    // The platform's answer, from a thread of its own as the system gives it.
    void AnswerFromPlatform(bool listed = true) {
        bool answered = false;
        std::thread main([&] { answered = rig.platform().FinishFriendLoad(listed); });
        main.join();
        ASSERT_TRUE(answered);
    }
    void SetFriends(const std::vector<std::pair<std::string, std::string>>& list) {
        std::vector<SPlatformFriend> platformList;
        for (const auto& [id, name] : list) platformList.push_back({id, name});
        rig.platform().SetFriends(std::move(platformList));
    }
    // A whole fetch: asked for, the platform's list, the user query and its
    // reply with the records; then the frame that publishes it.
    void Fetch(const std::vector<std::string>& ids, const Wire& records, uint32_t recordCount) {
        friends->RequestRefresh(0);
        Frame();
        ASSERT_TRUE(rig.platform().IsFriendLoadWaiting());
        ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
        Frame();
        ASSERT_EQ(Request(), UserQuery(ids));
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, recordCount, records)));
        Frame();
        ASSERT_FALSE(friends->IsBusy());
    }
    // Idle frames until the next fetch may start.
    void PassWindow() {
        for (int i = 0; i < 16; ++i) Frame(1.0f);
    }
    FriendEntry Entry(u32 i) {
        FriendEntry e;
        EXPECT_TRUE(friends->GetEntry(i, e)) << i;
        return e;
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    Friends* friends = nullptr;
};

TEST_F(FriendsOnline, APlatformListBecomesFriendsWithTheirOnlineIds) {
    SetFriends({{"G:1", "Ann"}, {"G:2", "Bob"}, {"G:3", std::string(70, 'c')}});
    friends->SetLocalUser(0x21);
    friends->RequestRefresh(0);
    Frame();
    EXPECT_TRUE(friends->IsBusy());
    EXPECT_EQ(rig.platform().GetFriendLoads(), 1u);
    ASSERT_TRUE(rig.platform().IsFriendLoadWaiting());
    // Nothing is published while the fetch runs.
    EXPECT_EQ(friends->GetCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    Frame();
    EXPECT_EQ(Request(), UserQuery({"G:1", "G:2", "G:3"}));
    Frame();
    EXPECT_TRUE(Quiet()) << "one query while it runs";
    EXPECT_EQ(friends->GetCount(), 0u);

    // The service knows two of them, in an order of its own, and one
    // player it was not asked for.
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(
        1, 3, Wire().append(UserRecord(3003, "G:3")).append(UserRecord(99, "G:9")).append(UserRecord(1001, "G:1")))));
    Frame();
    EXPECT_FALSE(friends->IsBusy());
    EXPECT_EQ(friends->GetResolver().GetLastResult(), 0);
    ASSERT_EQ(friends->GetCount(), 3u);
    const struct {
        std::string name;
        u64 id;
    } expected[] = {{"Ann", 1001}, {"Bob", CCorventUserID::kInvalid}, {std::string(63, 'c'), 3003}};
    for (u32 i = 0; i < 3; ++i) {
        const FriendEntry e = Entry(i);
        EXPECT_STREQ(e.m_szName.c_str(), expected[i].name.c_str()) << i;
        EXPECT_EQ(e.m_tUserId.m_uId, expected[i].id) << i;
    }
    FriendEntry past;
    EXPECT_FALSE(friends->GetEntry(3, past)) << "index = count";
    EXPECT_FALSE(friends->GetEntry(100, past));
}

TEST_F(FriendsOnline, NoFriendsIsACompleteEmptyList) {
    friends->SetLocalUser(1);
    ASSERT_NO_FATAL_FAILURE(Fetch({}, Wire(), 0));
    EXPECT_EQ(friends->GetCount(), 0u);
    EXPECT_EQ(friends->GetResolver().GetLastResult(), 0);
    // Succeeded: no fetch starts by itself.
    PassWindow();
    EXPECT_EQ(rig.platform().GetFriendLoads(), 1u);
}

TEST_F(FriendsOnline, RequestsWithinFifteenSecondsGiveOneFetch) {
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}});
    ASSERT_NO_FATAL_FAILURE(Fetch({"G:1"}, UserRecord(5, "G:1"), 1));
    ASSERT_EQ(rig.platform().GetFriendLoads(), 1u);
    // Two requests in the window, a few seconds apart: one fetch, about 15
    // seconds after the first one started (its three frames of 1/60 s).
    f32 elapsed = 3.0f / 60.0f;
    friends->RequestRefresh(0);
    for (int i = 0; i < 4; ++i, elapsed += 1.0f) Frame(1.0f);
    friends->RequestRefresh(0);
    while (rig.platform().GetFriendLoads() == 1u && elapsed < 30.0f) {
        Frame(1.0f);
        elapsed += 1.0f;
    }
    EXPECT_EQ(rig.platform().GetFriendLoads(), 2u);
    EXPECT_GE(elapsed, 15.0f);
    EXPECT_LE(elapsed, 17.0f);
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    Frame();
    EXPECT_EQ(Request(), UserQuery({"G:1"}));
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 1, UserRecord(5, "G:1"))));
    Frame();
    PassWindow();
    EXPECT_EQ(rig.platform().GetFriendLoads(), 2u) << "both requests were served by the one fetch";
}

// Each way a fetch fails: published as failed, and the next fetch starts
// 15 seconds after the failed one started, without a request.
TEST_F(FriendsOnline, AFailedFetchStartsAgainFifteenSecondsAfterItsStart) {
    const struct {
        const char* name;
        bool signedIn;
        bool listed;
        Wire reply;
    } cases[] = {
        {"the platform brings no list", true, false, Wire()},
        {"the user query fails", true, true, Wire().u64(1).u32(108)},
        {"the platform's player is not signed in", false, true, Wire()},
    };
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.platform().SetLocalPlayer(c.signedIn ? "G:me" : nullptr);
        const u32 loads = rig.platform().GetFriendLoads();
        friends->RequestRefresh(0);
        // The start frame: 0.25 seconds of the window.
        Frame(0.25f);
        f32 sinceStart = 0.25f;
        if (c.signedIn) {
            ASSERT_EQ(rig.platform().GetFriendLoads(), loads + 1);
            ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform(c.listed));
            if (c.listed) {
                Frame(0.25f);
                sinceStart += 0.25f;
                EXPECT_EQ(Request(), UserQuery({"G:1"}));
                ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
            }
            Frame(0.25f);
            sinceStart += 0.25f;
        } else {
            EXPECT_EQ(rig.platform().GetFriendLoads(), loads) << "the platform is not asked";
        }
        ASSERT_FALSE(friends->IsBusy());
        EXPECT_EQ(friends->GetResolver().GetLastResult(), 1);
        Frame(0.25f);
        sinceStart += 0.25f;
        EXPECT_TRUE(friends->GetResolver().IsRefreshRequested()) << "it asks again by itself";

        // Signed in again, the retry shows as a platform request.
        rig.platform().SetLocalPlayer("G:me");
        const u32 before = rig.platform().GetFriendLoads();
        while (rig.platform().GetFriendLoads() == before && sinceStart < 30.0f) {
            Frame(0.25f);
            sinceStart += 0.25f;
        }
        EXPECT_EQ(rig.platform().GetFriendLoads(), before + 1);
        EXPECT_GE(sinceStart, 15.0f);
        EXPECT_LE(sinceStart, 16.0f);
        // It ends well; the next case starts from a quiet list.
        ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
        Frame();
        EXPECT_EQ(Request(), UserQuery({"G:1"}));
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 1, UserRecord(5, "G:1"))));
        Frame();
        EXPECT_EQ(friends->GetResolver().GetLastResult(), 0);
        PassWindow();
    }
}

TEST_F(FriendsOnline, AFailedQueryPublishesTheNamesWithoutOnlineIds) {
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}, {"G:2", "Bob"}});
    // Two good fetches fill both buffers with ids.
    const Wire both = Wire().append(UserRecord(11, "G:1")).append(UserRecord(22, "G:2"));
    ASSERT_NO_FATAL_FAILURE(Fetch({"G:1", "G:2"}, both, 2));
    PassWindow();
    ASSERT_NO_FATAL_FAILURE(Fetch({"G:1", "G:2"}, both, 2));
    ASSERT_EQ(Entry(0).m_tUserId.m_uId, 11u);
    PassWindow();

    // The third fetch fills the first buffer again; its query fails.
    SetFriends({{"G:2", "Bob"}, {"G:1", "Ann"}});
    friends->RequestRefresh(0);
    Frame();
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    Frame();
    EXPECT_EQ(Request(), UserQuery({"G:2", "G:1"}));
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(108)));
    Frame();
    EXPECT_EQ(friends->GetResolver().GetLastResult(), 1);
    ASSERT_EQ(friends->GetCount(), 2u);
    EXPECT_STREQ(Entry(0).m_szName.c_str(), "Bob");
    // Not the ids that buffer held for other friends.
    EXPECT_EQ(Entry(0).m_tUserId.m_uId, CCorventUserID::kInvalid);
    EXPECT_EQ(Entry(1).m_tUserId.m_uId, CCorventUserID::kInvalid);
}

TEST_F(FriendsOnline, ChangingTheUserDuringAFetchPublishesAnEmptyList) {
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}});
    ASSERT_NO_FATAL_FAILURE(Fetch({"G:1"}, UserRecord(5, "G:1"), 1));
    ASSERT_EQ(friends->GetCount(), 1u);
    PassWindow();

    friends->RequestRefresh(0);
    Frame();
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    Frame();
    EXPECT_EQ(Request(), UserQuery({"G:1"}));
    friends->SetLocalUser(2);
    EXPECT_EQ(friends->GetCount(), 0u) << "the old user's list is gone at once";
    friends->SetLocalUser(2);  // the same user again changes nothing
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 1, UserRecord(5, "G:1"))));
    Frame();
    EXPECT_FALSE(friends->IsBusy());
    EXPECT_EQ(friends->GetCount(), 0u);
    EXPECT_EQ(friends->GetResolver().GetLastResult(), -1);
    EXPECT_FALSE(friends->GetResolver().IsRefreshRequested()) << "nothing asks for the new user's list";
}

TEST_F(FriendsOnline, TheFirstHundredFriendsAreKept) {
    friends->SetLocalUser(1);
    std::vector<std::pair<std::string, std::string>> list;
    std::vector<std::string> ids;
    for (int i = 0; i < 130; ++i) {
        list.emplace_back("P" + std::to_string(i), "N" + std::to_string(i));
        if (i < 100) ids.push_back("P" + std::to_string(i));
    }
    SetFriends(list);
    ASSERT_NO_FATAL_FAILURE(Fetch(ids, UserRecord(777, "P99"), 1));
    ASSERT_EQ(friends->GetCount(), 100u);
    EXPECT_STREQ(Entry(99).m_szName.c_str(), "N99");
    EXPECT_EQ(Entry(99).m_tUserId.m_uId, 777u);
    EXPECT_EQ(Entry(98).m_tUserId.m_uId, CCorventUserID::kInvalid);
}

// Offline, a requested fetch waits for the service before it asks anyone;
// with the platform's list in hand, the query waits for it too.
TEST_F(FriendsOnline, AFetchWaitsForTheOnlineService) {
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}});
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    friends->RequestRefresh(0);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(friends->IsBusy());
    EXPECT_EQ(rig.platform().GetFriendLoads(), 0u);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    // Online again: the proposal query has gone once already.
    ASSERT_EQ(rig.platform().GetFriendLoads(), 1u);
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(friends->IsBusy());
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    EXPECT_EQ(Request(), UserQuery({"G:1"}));
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 1, UserRecord(8, "G:1"))));
    Frame();
    ASSERT_EQ(friends->GetCount(), 1u);
    EXPECT_EQ(Entry(0).m_tUserId.m_uId, 8u);
}

// The feature's reset drops the fetch under way: the platform's late answer
// fills nothing, and the next fetch runs as usual.
TEST_F(FriendsOnline, APlatformAnswerAfterTheResetIsDropped) {
    friends->SetLocalUser(1);
    SetFriends({{"G:1", "Ann"}});
    friends->RequestRefresh(0);
    Frame();
    ASSERT_TRUE(rig.platform().IsFriendLoadWaiting());
    friends->Shutdown();
    EXPECT_FALSE(friends->IsBusy());
    ASSERT_NO_FATAL_FAILURE(AnswerFromPlatform());
    Frame();
    EXPECT_TRUE(Quiet()) << "no query for a dropped fetch";
    EXPECT_EQ(friends->GetCount(), 0u);
    PassWindow();
    ASSERT_NO_FATAL_FAILURE(Fetch({"G:1"}, UserRecord(5, "G:1"), 1));
    EXPECT_EQ(friends->GetCount(), 1u);
}

// The pending lists go out in the order first (proposals), third (list A),
// second (list B), each in one request; a list queued after its request
// ended goes out too.
TEST_F(FriendsOnline, PendingListsAreSentInTheirOrder) {
    lkFriendProposal proposals[2];
    proposals[0].m_userId = 31;
    proposals[0].m_message[0] = 9;
    proposals[0].m_message[1] = 8;
    proposals[0].m_messageLength = 2;
    proposals[1].m_userId = 32;
    EXPECT_EQ(friends->QueueProposals(proposals, 2), 2u);
    const u64 a[] = {1, 2};
    const u64 b[] = {0xFFFFFFFFFFFFFFFEull};
    EXPECT_EQ(friends->QueueFriendListB(b, 1), 1u);
    EXPECT_EQ(friends->QueueFriendListA(a, 2), 2u);
    Frame();
    // The proposals go as task 18: the value -1 sends no extra first.
    EXPECT_EQ(Request(), RequestBytes(Head(9, 18), Wire().u64(31).blob({9, 8}).u64(32)));
    EXPECT_EQ(Request(), RequestBytes(Head(9, 19), Wire().u64(1).u64(2)));
    EXPECT_EQ(Request(), RequestBytes(Head(9, 20), Wire().u64(0xFFFFFFFFFFFFFFFEull)));
    Frame();
    EXPECT_TRUE(Quiet()) << "each list went once";

    // While list A's request runs, its next entries wait.
    const u64 more[] = {7};
    friends->QueueFriendListA(more, 1);
    Frame();
    EXPECT_TRUE(Quiet());
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 0)));
    Frame();
    EXPECT_EQ(Request(), RequestBytes(Head(9, 19), Wire().u64(7)));
    // A failed request frees its list's turn as well.
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(901)));
    friends->QueueFriendListA(a, 1);
    Frame();
    EXPECT_EQ(Request(), RequestBytes(Head(9, 19), Wire().u64(1)));
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 0)));
    Frame();
    // The list holds at most 100 entries.
    std::vector<u64> many(130, 3);
    EXPECT_EQ(friends->QueueFriendListB(many.data(), 130), Friends::kMaxPending);
    EXPECT_EQ(friends->QueueFriendListB(many.data(), 1), 0u);
}

TEST_F(FriendsOnline, OfflineNothingOfTheFriendsServiceIsSent) {
    const u64 a[] = {1};
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    friends->QueueFriendListA(a, 1);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    EXPECT_EQ(Request(), RequestBytes(Head(9, 19), Wire().u64(1)));
    EXPECT_TRUE(Quiet()) << "the proposal query went once, on the first connection";
}

// A fresh feature: the one proposal query, its results read back.
TEST(FriendsProposals, TheProposalQueryIsAskedOnceAndItsResultsKept) {
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
    IUpdatable* time = RemoteTimeProvider::Find();
    ASSERT_TRUE(registry.RemoveUpdatable(&time));
    auto* friends = new Friends();
    IRegistered* r = friends;
    ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &r), 1u);
    friends->Update(0.1f);
    EXPECT_FALSE(friends->IsProposalQueryIssued()) << "offline";
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    auto pump = [] {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    };
    pump();
    friends->Update(0.1f);
    EXPECT_TRUE(friends->IsProposalQueryIssued());
    pump();
    lobbytest::DataFrame frame;
    ASSERT_TRUE(rig.lobby().readDataFrame(frame));
    EXPECT_EQ(frame.payload, RequestBytes(Head(9, 14), Wire().u32(10)));
    ASSERT_TRUE(rig.lobby().sendData(
        1, taskwire::RecordsReply(1, 2,
                                  Wire().u64(21).str("ann").blob({1, 2, 3}).u64(22).str("bob").blob({}))
               .bytes));
    pump();
    friends->Update(0.1f);
    ASSERT_EQ(friends->GetProposalCount(), 2u);
    EXPECT_EQ(friends->GetProposal(0)->m_userId, 21u);
    EXPECT_STREQ(friends->GetProposal(0)->m_userName, "ann");
    EXPECT_EQ(friends->GetProposal(0)->m_messageLength, 3u);
    EXPECT_STREQ(friends->GetProposal(1)->m_userName, "bob");
    EXPECT_EQ(friends->GetProposal(2), nullptr);
    for (int i = 0; i < 3; ++i) {
        pump();
        friends->Update(0.1f);
    }
    pump();
    EXPECT_EQ(rig.lobby().available(), 0u) << "asked once";
    friends->Shutdown();
    rig.Stop();
}

// Without the platform processor, or without a user, nothing is fetched.
TEST(FriendsAlone, NoFetchWithoutThePlatformProcessorOrAUser) {
    ServiceRegistry registry;
    auto* friends = new Friends();
    IRegistered* r = friends;
    ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &r), 1u);
    friends->SetLocalUser(1);
    friends->RequestRefresh(0);
    friends->Update(20.0f);
    EXPECT_FALSE(friends->IsBusy()) << "no platform processor";
    EXPECT_TRUE(friends->GetResolver().IsRefreshRequested());

    auto* platform = new PlatformProcessor();
    IRegistered* p = platform;
    ASSERT_EQ(registry.RegisterService(PlatformProcessor::kKey, &p), 1u);
    friends->SetLocalUser(FriendListResolver::kNoUser);
    friends->Update(20.0f);
    EXPECT_FALSE(friends->IsBusy()) << "no user";
    friends->SetLocalUser(1);
    friends->Update(0.0f);
    EXPECT_TRUE(friends->IsBusy()) << "both there: the fetch starts and waits for the service";
    friends->RequestRefresh(0);
    EXPECT_FALSE(friends->GetResolver().IsRefreshRequested()) << "a request while busy is ignored";
    registry.Shutdown();
}

}  // namespace
