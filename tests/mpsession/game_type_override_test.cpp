// The matchmaking test grouping read from the signed-in user's key archive:
// the real profile registry, online user service and connection processor,
// connected by the online rig to the tests' lobby server, which reads each
// key-archive request byte for byte and answers it. And the key-archive
// read itself, and the multiplayer logging feature.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/session/player_services.h"
#include "multiplayer/game_type_override.h"
#include "online/clients/key_archive_reads.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/online_users.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using taskwire::Wire;

// No two bytes are alike, so a swapped or cut account id shows up when a request is compared byte
// for byte.
constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;

Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
// A read of the user's own category (0) without the flag, for the keys.
std::vector<uint8_t> ReadRequest(std::vector<uint16_t> keys) {
    // The keys follow in the order given and a 0 byte closes them, so comparing with this also
    // checks the order of the keys.
    Wire w = Wire().raw({15}).u8(2).u64(kAccount).append(U16(0)).raw({1, 0});
    for (uint16_t k : keys) w.append(U16(k));
    return w.raw({0}).bytes;
}
Wire Pair(uint16_t key, int64_t value) { return U16(key).i64(value); }

// Drives one read from end to end: Ready makes the override start it, Request takes what reached
// the server, Answer or Fail replies under the same transaction, and Frame lets the override take
// the outcome.
class KeyArchiveTest : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        // The server-time request would share the lobby with the reads.
        IUpdatable* time = RemoteTimeProvider::Find();
        if (time) {
            ASSERT_TRUE(registry.RemoveUpdatable(&time));
        }
        // Asked before Create, because afterwards Get is not null in either case and the teardown
        // could not tell whose configuration it is.
        madeConfig = GameConfig::Get() == nullptr;
        GameConfig::Create()->MatchmakingTestGrouping = 0;
    }
    void TearDown() override {
        // The override stops first, while the user service and the registry behind its read are
        // still there.
        override.Shutdown();
        users->Shutdown();
        registry.Shutdown();
        if (madeConfig)
            GameConfig::Destroy();
        else
            GameConfig::Get()->MatchmakingTestGrouping = 0;
        // This hook is static and would otherwise carry over into the next test.
        CPlayerServices::SetOnlineIdQuery(nullptr);
        StopOnlineUsers();
    }
    void Online() {
        u32 user = 0;
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
        // Whatever the sign-in sent is left out of the count, so the first read after it is
        // transaction 1.
        tasks = 0;
    }
    static void Pump() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }
    // The next request the server received; its transaction is counted.
    std::vector<uint8_t> Request() {
        // The client's bytes have to go out before the server can read a frame.
        Pump();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig->lobby().readDataFrame(frame));
        EXPECT_TRUE(frame.macOk);
        // From here until the next request, tasks is the transaction that a reply to this one has
        // to name.
        ++tasks;
        return frame.payload;
    }
    // Pumps first, so that a request still waiting in the client would reach the server and be
    // seen. Without that, an empty server would prove nothing.
    bool Quiet() {
        Pump();
        return rig->lobby().available() == 0;
    }
    // The pump after the send lets the client take the reply before this returns.
    void Reply(const Wire& reply) {
        ASSERT_TRUE(rig->lobby().sendData(1, reply.bytes));
        Pump();
    }
    void Answer(u64 transaction, int64_t value) {
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(transaction, 1, Pair(400, value))));
    }
    // A transaction followed by an error code and no records. A failed read gives the 108 back
    // from GetErrorCode.
    void Fail(u64 transaction) { ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(transaction).u32(108))); }
    // Post queues the event and Dispatch delivers it, so the override has already reacted when
    // this returns.
    void Ready() {
        EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    void Frame() { override.Update(1.0f / 60.0f); }
    // The game type is the grouping in the shared configuration plus 1, so it needs no override
    // object.
    static u32 GameType() { return GameTypeOverride::GetGameType(); }

    ServiceRegistry registry;
    GameTypeOverride override;
    bool madeConfig = false;
    // The transactions sent since the user came online: the lobby numbers
    // each connection's tasks from 1.
    u64 tasks = 0;
};

}  // namespace

TEST_F(KeyArchiveTest, TheGroupingIsReadOnceTheServiceIsReadyAndGivesTheGameType) {
    ASSERT_NO_FATAL_FAILURE(Online());
    override.Initialise(nullptr);
    ASSERT_EQ(override.GetKeys().Count(), 1u);
    EXPECT_EQ(override.GetKeys()[0].m_uKey, 400u);
    EXPECT_EQ(override.GetKeys()[0].m_iValue, 0);
    EXPECT_EQ(GameType(), 1u);
    Frame();
    EXPECT_TRUE(Quiet()) << "nothing before the service is ready";

    Ready();
    EXPECT_TRUE(override.IsReadPending());
    EXPECT_EQ(Request(), ReadRequest({400}));
    Frame();
    EXPECT_EQ(GameType(), 1u) << "still reading";
    // The low word of the value.
    ASSERT_NO_FATAL_FAILURE(Answer(tasks, (int64_t(5) << 32) | 7));
    // The reply holds 5 x 2^32 + 7. The low 32 bits give the grouping 7, and so the game type 7 +
    // 1 = 8.
    Frame();
    EXPECT_FALSE(override.IsReadPending());
    EXPECT_EQ(GameTypeOverride::GetTestGrouping(), 7u);
    EXPECT_EQ(GameType(), 8u);

    // Once set, it is never read again.
    Ready();
    EXPECT_FALSE(override.IsReadPending());
    EXPECT_TRUE(Quiet());
}

TEST_F(KeyArchiveTest, AGroupingTheConfigurationSetsIsLeftAlone) {
    // Any grouping other than 0 counts as set, so three rounds of readiness start no read and the
    // game type stays 3 + 1 = 4.
    GameConfig::Get()->MatchmakingTestGrouping = 3;
    ASSERT_NO_FATAL_FAILURE(Online());
    override.Initialise(nullptr);
    for (int i = 0; i < 3; ++i) {
        Ready();
        Frame();
    }
    EXPECT_FALSE(override.IsReadPending());
    EXPECT_TRUE(Quiet()) << "no key-archive read is ever started";
    EXPECT_EQ(GameType(), 4u);
}

TEST_F(KeyArchiveTest, AFailedReadLeavesTheGroupingUntilTheNextReadiness) {
    ASSERT_NO_FATAL_FAILURE(Online());
    override.Initialise(nullptr);
    // The rows run in order on one override. The third can read again because the first two leave
    // the grouping at 0; its value 2 then gives the game type 3.
    const struct {
        const char* what;
        bool fails;
        int64_t value;
        u32 gameType;
    } reads[] = {
        {"an error reply", true, 0, 1},
        {"a value of 0 leaves it to be read again", false, 0, 1},
        {"then a value", false, 2, 3},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        Ready();
        ASSERT_EQ(Request(), ReadRequest({400}));
        if (r.fails)
            ASSERT_NO_FATAL_FAILURE(Fail(tasks));
        else
            ASSERT_NO_FATAL_FAILURE(Answer(tasks, r.value));
        Frame();
        EXPECT_FALSE(override.IsReadPending());
        EXPECT_EQ(GameType(), r.gameType);
        // A further update must not send the read again by itself; a retry waits for the next
        // Ready.
        Frame();
        EXPECT_TRUE(Quiet()) << "no retry before the next readiness";
    }
}

TEST_F(KeyArchiveTest, ANewReadinessReplacesAPendingReadAndTheShutdownCancelsIt) {
    ASSERT_NO_FATAL_FAILURE(Online());
    override.Initialise(nullptr);
    Ready();
    ASSERT_EQ(Request(), ReadRequest({400}));
    // Kept because tasks moves on with the next request: the first read is transaction 1, the
    // second 2.
    const u64 first = tasks;
    Ready();
    ASSERT_EQ(Request(), ReadRequest({400}));
    const u64 second = tasks;
    // The first read's answer is nobody's any more.
    ASSERT_NO_FATAL_FAILURE(Answer(first, 5));
    Frame();
    // Still waiting for the second read. Had the stale 5 been taken, the game type would be 6.
    EXPECT_TRUE(override.IsReadPending());
    EXPECT_EQ(GameType(), 1u);
    ASSERT_NO_FATAL_FAILURE(Answer(second, 9));
    Frame();
    EXPECT_EQ(GameType(), 10u);

    // Back to 0, since the 9 just read would keep the next Ready from starting a read.
    GameConfig::Get()->MatchmakingTestGrouping = 0;
    Ready();
    ASSERT_EQ(Request(), ReadRequest({400}));
    override.Shutdown();
    EXPECT_FALSE(override.IsReadPending());
    ASSERT_NO_FATAL_FAILURE(Answer(tasks, 4));
    Frame();
    // The late answer 4 would have made the game type 5.
    EXPECT_EQ(GameType(), 1u) << "a cancelled read sets nothing";
    Ready();
    // The grouping is still 0 here, so it is the ended listening, not a set value, that keeps a
    // read from starting.
    EXPECT_FALSE(override.IsReadPending()) << "no longer listening";
    EXPECT_TRUE(Quiet());
}

TEST_F(KeyArchiveTest, WithoutASignedInUserTheReadEndsAtOnce) {
    override.Initialise(nullptr);
    Ready();
    // The override holds a read that could not start, and lets it go at its next update.
    EXPECT_TRUE(override.IsReadPending());
    Frame();
    EXPECT_FALSE(override.IsReadPending()) << "dropped at the next update";
    EXPECT_EQ(GameType(), 1u);

    SKeyArchiveItem item;
    item.m_uKey = 9;
    item.m_iValue = 33;
    Pointer<CKeyArchiveRead> read = CKeyArchiveRead::Start(&item, 1);
    ASSERT_TRUE(read);
    // A read that never started already counts as finished, so a caller waiting on IsFinished does
    // not hang, and the item keeps the value it came with.
    EXPECT_EQ(read->GetState(), u32(CKeyArchiveRead::kNotStarted));
    EXPECT_TRUE(read->IsFinished());
    EXPECT_EQ(item.m_iValue, 33);
}

TEST_F(KeyArchiveTest, AReadFillsItsItemsInOrderOrLeavesThem) {
    ASSERT_NO_FATAL_FAILURE(Online());
    // The read writes its results into this array when the reply arrives, so the array has to live
    // as long as the read is running. The -1 marks an item nothing was written to.
    SKeyArchiveItem items[3];
    for (u32 i = 0; i < 3; ++i) {
        items[i].m_uKey = uint16_t(10 + i);
        items[i].m_iValue = -1;
    }
    Pointer<CKeyArchiveRead> read = CKeyArchiveRead::Start(items, 3);
    EXPECT_EQ(read->GetState(), u32(CKeyArchiveRead::kRunning));
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    EXPECT_FALSE(read->IsFinished());
    ASSERT_NO_FATAL_FAILURE(
        Reply(taskwire::RecordsReply(tasks, 3, Pair(10, 100).append(Pair(11, -7)).append(Pair(12, 1LL << 40)))));
    // Finished by the pump inside Reply; the read needs no update of its own.
    EXPECT_TRUE(read->IsFinished());
    EXPECT_EQ(read->GetState(), u32(CKeyArchiveRead::kSucceeded));
    EXPECT_EQ(items[0].m_iValue, 100);
    // A negative value and one past 32 bits show that the full signed 64-bit value arrives.
    EXPECT_EQ(items[1].m_iValue, -7);
    EXPECT_EQ(items[2].m_iValue, 1LL << 40);

    for (SKeyArchiveItem& item : items) item.m_iValue = -1;
    read = CKeyArchiveRead::Start(items, 3);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    ASSERT_NO_FATAL_FAILURE(Fail(tasks));
    EXPECT_TRUE(read->IsFinished());
    EXPECT_EQ(read->GetState(), u32(CKeyArchiveRead::kFailed));
    EXPECT_EQ(read->GetErrorCode(), 108u);
    for (const SKeyArchiveItem& item : items) EXPECT_EQ(item.m_iValue, -1);

    read = CKeyArchiveRead::Start(items, 3);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    // Cancelled after the request went out, so the server's reply still comes in and has to find
    // nothing to fill.
    read->Cancel();
    EXPECT_TRUE(read->IsFinished());
    EXPECT_EQ(read->GetState(), u32(CKeyArchiveRead::kCancelled));
    ASSERT_NO_FATAL_FAILURE(
        Reply(taskwire::RecordsReply(tasks, 3, Pair(10, 1).append(Pair(11, 2)).append(Pair(12, 3)))));
    EXPECT_TRUE(read->IsFinished());
    for (const SKeyArchiveItem& item : items) EXPECT_EQ(item.m_iValue, -1) << "a cancelled read fills nothing";
}

TEST(MultiplayerLogging, KeepsTheWordItIsStartedWith) {
    MultiplayerLogging logging;
    EXPECT_EQ(logging.GetValue(), 0u);
    logging.SetValue(0x1234);
    EXPECT_EQ(logging.GetValue(), 0x1234u);
    // Just the address of this int matters: the start stores the pointer itself as the word, in
    // place of 0x1234, and the stop does not clear it.
    int heap = 0;
    logging.Initialise(reinterpret_cast<IAllocPool*>(&heap));
    EXPECT_EQ(logging.GetValue(), reinterpret_cast<uptr>(&heap));
    logging.Update(1.0f);
    logging.Shutdown();
    EXPECT_EQ(logging.GetValue(), reinterpret_cast<uptr>(&heap));
}
