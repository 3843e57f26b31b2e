// The game-wide session builder of the host's slot 0 over the real
// directory, session tracker and event-log dispatcher, with the real profile
// registry and online user service signed in through the online rig: the
// values it binds, what the game's events change, and the data sets it
// queues for the event log.
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/util/game_utils.h"
#include "online/clients/online_event_data.h"
#include "online/sdk/platform/lk_platform.h"
#include "online/sdk/services/lk_service_records.h"
#include "online/time_provider.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/builders/game_session_telemetry_builder.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;
// The time ends in 123 milliseconds, so a value rounded to whole seconds anywhere on the way would
// fail the comparisons.
constexpr i64 kStartMs = 1767000000123;
constexpr const char* kGroup = "SESSION_GAME";

// Every element reads from the builder's session. The tests recognise a posted data set by its
// category: 11 for the player, 12 for the main set and 13 for the channel start.
const char* const kDataSets =
    "<EventLogDispatcher>"
    "<TelemetryItem Name=\"DATASET_PLAYER\" CorventId=\"11\"><Session Name=\"SESSION_GAME\">"
    "<Element Name=\"TELEMETRY_CVNID\" DispatchName=\"cvnid\"/>"
    "<Element Name=\"TELEMETRY_GAMER_TAG\" DispatchName=\"tag\"/>"
    "<Element Name=\"TELEMETRY_SESSIONID\" DispatchName=\"session\"/>"
    "</Session></TelemetryItem>"
    "<TelemetryItem Name=\"DATASET_MAIN\" CorventId=\"12\"><Session Name=\"SESSION_GAME\">"
    "<Element Name=\"TELEMETRY_ABTESTGROUP\" DispatchName=\"ab\"/>"
    "<Element Name=\"TELEMETRY_GAMEMODE\" DispatchName=\"mode\"/>"
    "</Session></TelemetryItem>"
    "<TelemetryItem Name=\"DATASET_QBTV_STARTED\" CorventId=\"13\"><Session Name=\"SESSION_GAME\">"
    "<Element Name=\"TELEMETRY_TIMESTAMP\" DispatchName=\"ts\"/>"
    "</Session></TelemetryItem>"
    "</EventLogDispatcher>";

// Time stands still until a test changes nowMs, which makes every timestamp exact.
class CTestClock final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(nowMs); }
    i64 nowMs = kStartMs;
};

// The payload is the caller's own object, passed by pointer. The handlers run before Post returns,
// which is why tests can check the effect on the next line. The session events raised by Begin and
// End are different: they arrive with the next Dispatch.
template <typename T>
void Post(const char* name, T& payload) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
}
void PostBare(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

class GameSessionBuilder : public ::testing::Test, protected SOnlineUsers {
protected:
    // The host is made last, after the directory, the dispatcher, the clock, the tracker and both
    // recorders, so that whatever a builder does finds its partners in place.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        // Sends download events to the Analytics dispatcher, the sink from which the download test
        // collects them.
        const std::string routes =
            "<CloudConfig><Telemetry><Session Name=\"TELEMETRY_FILE_DOWNLOAD\">"
            "<Element Name=\"CTelemetryEvent_FileDownloads\"><Destination DispatcherName=\"Analytics\"/></Element>"
            "</Session></Telemetry></CloudConfig>";
        ASSERT_TRUE(config.LoadText(routes.c_str(), routes.size(), "cloudconfig.xml"));
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        // The text is copied to a member because the parser needs a writable buffer that lives as
        // long as the document.
        text = kDataSets;
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
        // Create() gives access to the shared clock: TearDown calls it again to remove this
        // provider, which is a fixture member and must not stay registered after the test.
        Clock::Create().AddProvider(&clock, 1000);
        tracker.Init();
        EventManager::Instance().Subscribe(GameSessionTelemetryBuilder::kSessionStartedEvent,
                                           EventDelegate(this, &GameSessionBuilder::OnSessionStarted));
        EventManager::Instance().Subscribe("EVENT_SESSION_SET", EventDelegate(this, &GameSessionBuilder::OnSessionSet));
        host = std::make_unique<TelemetryBuilderHost>();
        // Slot 0 belongs to the game session builder; the cast gives null if another class sits
        // there.
        builder = dynamic_cast<GameSessionTelemetryBuilder*>(host->GetBuilder(0));
        ASSERT_NE(builder, nullptr);
    }
    void TearDown() override {
        // The builders go before everything they use. The rest follows in roughly the reverse of
        // the set-up order.
        host.reset();
        EventManager::Instance().Unsubscribe("EVENT_SESSION_SET",
                                             EventDelegate(this, &GameSessionBuilder::OnSessionSet));
        EventManager::Instance().Unsubscribe(GameSessionTelemetryBuilder::kSessionStartedEvent,
                                             EventDelegate(this, &GameSessionBuilder::OnSessionStarted));
        tracker.Shutdown();
        Clock::Create().RemoveProvider(&clock);
        log->Shutdown();
        registry.Shutdown();
        config.RemoveListener(&listener, "Telemetry");
        // The primary user is static state, and the channel start test changes it; without this
        // reset later tests would inherit that user.
        TelemetrySession::SetPrimaryUser(0);
        StopOnlineUsers();
    }

    // A payload of the wrong class is recorded as null instead of being skipped, so the count
    // still shows the event and the comparison with the builder fails.
    void OnSessionStarted(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataTelemetryGameSessionStarted>(kind, value);
        started.push_back(e ? e->m_pSession : nullptr);
    }
    void OnSessionSet(u32, u32 kind, u32, uptr value) {
        // Only this builder's session: the host's other builders open theirs.
        const auto* e = PayloadAs<CEventDataSession>(kind, value);
        // The action is carried in m_iSessionID: 0 when the session opens, 1 when it closes.
        if (e && std::string(e->m_tSessionName.Get().c_str()) == kGroup) sessionActions.push_back(e->m_iSessionID);
    }

    // Gives null while the value is not bound, which the tests use to tell a withdrawn value from
    // one that is merely zero.
    TelemetryProvider* Value(const char* key) { return directory->GetProvider(key, kGroup); }
    u64 U64(const char* key) {
        TelemetryProvider* p = Value(key);
        return p ? p->GetAsUInt64() : ~0ull;
    }
    u32 U32(const char* key) {
        TelemetryProvider* p = Value(key);
        return p ? p->GetAsUInt32() : ~0u;
    }
    std::string Text(const char* key) {
        TelemetryProvider* p = Value(key);
        const char* t = p ? p->GetAsText() : nullptr;
        return t ? t : "<none>";
    }
    // The records the event log has queued, as its next batch would send
    // them: category and JSON text.
    std::vector<std::pair<u32, std::string>> Drain() {
        // Gathering takes the records out of the queue, so a second call returns only what was
        // posted in between. The texts are copied into strings before the local buffers go out of
        // scope.
        std::vector<lkEventInfo> entries(CEventLogDispatcher::kMaxEvents);
        std::vector<u8> buffer(CEventLogDispatcher::kBatchBytes);
        u32 count = 0;
        u32 offset = 0;
        log->GatherBatch(count, entries.data(), buffer.data(), offset);
        std::vector<std::pair<u32, std::string>> out;
        // Each text is sent with its terminator.
        for (u32 i = 0; i < count; ++i) {
            // The length includes the terminator, which is dropped so that the texts compare
            // cleanly. Testing n first keeps n - 1 from wrapping for an empty record.
            const u32 n = entries[i].m_length;
            const char* data = static_cast<const char*>(entries[i].m_data);
            out.emplace_back(entries[i].m_category, std::string(data, n && !data[n - 1] ? n - 1 : n));
        }
        return out;
    }
    // This empties the queue as well. A check that nothing was sent therefore also clears the way
    // for the next one.
    std::vector<u32> DrainedCategories() {
        std::vector<u32> out;
        for (const auto& e : Drain()) out.push_back(e.first);
        return out;
    }
    // Connected and ready, as the online processor reports it, and the
    // A/B group known.
    void ConnectAndAssign(const char* group = "B") {
        // Supplies three of the four conditions for the game data sets. The fourth, the end of the
        // sign-in flow, is left to each test, and the posting itself waits for the next host
        // update.
        PostBare("EVENT_CORVENT_CONNECTED");
        PostBare("EVENT_CORVENT_READY");
        CEventDataABTestGroup ab;
        ab.m_szGroup.Assign(group);
        Post("EVENT_ABTESTGROUP_ASSIGNED", ab);
    }
    // The slot field carries the user and the value field the asset kind. The channel start waits
    // for kinds 0 and 1; the asset id itself plays no part in the checks.
    void AssetReady(u32 user, i32 assetKind) {
        CEventDataCustomisationParticipantAssetIDReady e;
        e.m_iSlot = i32(user);
        e.m_uAssetID = 77;
        e.m_iValue = assetKind;
        Post("EVENT_CUSTOMISATION_PARTICIPANT_ASSETID_READY", e);
    }

    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CEventLogDispatcher* log = nullptr;
    std::string text;
    XmlDocument doc;
    CTestClock clock;
    TelemetrySessionTracker tracker;
    std::unique_ptr<TelemetryBuilderHost> host;
    GameSessionTelemetryBuilder* builder = nullptr;
    // These pointers are only compared with the builder and never followed.
    std::vector<const void*> started;
    std::vector<i32> sessionActions;
};

}  // namespace

TEST_F(GameSessionBuilder, BeginOpensTheSessionAndBindsTheFortyTwoValuesWithTheirStartingValues) {
    EXPECT_EQ(Value("TELEMETRY_TIMESTAMP"), nullptr);
    host->BeginAll();
    // Delivers the queued session event; only after it do the tracker and the recorder know of the
    // session.
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(builder->IsBound());
    EXPECT_TRUE(tracker.IsOpen(kGroup));
    EXPECT_EQ(sessionActions, std::vector<i32>{0});

    EXPECT_EQ(U64("TELEMETRY_WRITE_DATETIME"), u64(kStartMs));
    EXPECT_EQ(U64("TELEMETRY_TIMESTAMP"), u64(kStartMs));
    EXPECT_EQ(U64("TELEMETRY_CVNID"), 0u);
    EXPECT_EQ(Text("TELEMETRY_SESSIONID"), "");
    EXPECT_EQ(Text("TELEMETRY_ABTESTGROUP"), "");
    ASSERT_NE(Value("TELEMETRY_GAMEMODE"), nullptr);
    EXPECT_EQ(Value("TELEMETRY_GAMEMODE")->GetAsInt32(), -1);
    EXPECT_EQ(U32("TELEMETRY_CHANGELIST"), 0u) << "no game object: no data change list";
    EXPECT_EQ(U32("TELEMETRY_CLOUDCONFIG_VERSION"), 103u);
    EXPECT_EQ(Text("TELEMETRY_GAMER_TAG"), "");
    for (const char* level : {"TELEMETRY_GUIT_VANTA_SECTIONS_LEVEL", "TELEMETRY_GUIT_MAX_MULTIPLIER_LEVEL",
                              "TELEMETRY_GUIT_MULT_STREAK_COUNTER_LEVEL", "TELEMETRY_GUIT_BASESCORE_LEVEL"})
        EXPECT_EQ(U32(level), 0u) << level;
    EXPECT_EQ(Text("TELEMETRY_BRANCH_NAME"), GameSessionTelemetryBuilder::kBranchName);
    EXPECT_EQ(U64("TELEMETRY_QEX_ID"), 0u);
    EXPECT_EQ(Text("TELEMETRY_LANGUAGE"), Language::ToCode(GameUtils::GetGameLanguage()));
    ASSERT_NE(Value("TELEMETRY_PLAYER_PLACEHOLDER_4"), nullptr);
    EXPECT_EQ(Value("TELEMETRY_PLAYER_PLACEHOLDER_4")->GetAsInt32(), 0);
    EXPECT_EQ(Text("TELEMETRY_PURCHASES_PLACEHOLDER_3"), "");
    // The numbers are two digits with a leading zero and run from 02 to 23, 22 values in all. The
    // neighbours 01 and 24 are checked to be absent, which catches a range that is off by one at
    // either end.
    for (u32 i = 2; i <= 23; ++i) {
        char key[48];
        std::snprintf(key, sizeof key, "TELEMETRY_MORE_MEM_PLACEHOLDER_%02u", i);
        EXPECT_EQ(Text(key), "") << key;
    }
    EXPECT_EQ(Value("TELEMETRY_MORE_MEM_PLACEHOLDER_01"), nullptr);
    EXPECT_EQ(Value("TELEMETRY_MORE_MEM_PLACEHOLDER_24"), nullptr);

    // The device's own texts.
    char os[128];
    ASSERT_TRUE(Device::GetOSVersion(os, sizeof os));
    // The bound text keeps at most 31 characters, so the device's text is cut to the same length
    // before comparing.
    EXPECT_EQ(Text("TELEMETRY_OS_VERSION"), std::string(os).substr(0, 31));
    u8 id[16] = {};
    lkPlatform::getDeviceId(id, sizeof id);
    // The expected text comes from the builder's own function; its format is pinned separately by
    // the console id test.
    EXPECT_EQ(Text("TELEMETRY_CONSOLE_ID"),
              GameSessionTelemetryBuilder::BuildConsoleId(Device::GetModelId(), id).c_str());

    // A second Begin opens nothing and publishes nothing anew.
    clock.nowMs += 5000;
    host->BeginAll();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(sessionActions, std::vector<i32>{0});
    EXPECT_EQ(U64("TELEMETRY_TIMESTAMP"), u64(kStartMs));
    EXPECT_TRUE(tracker.IsOpen(kGroup));
}

TEST_F(GameSessionBuilder, EndWithdrawsEveryValueAndClosesTheSessionAndALaterBeginOpensItAgain) {
    host->EndAll();
    EXPECT_TRUE(sessionActions.empty()) << "End without Begin closes nothing";
    host->BeginAll();
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(tracker.IsOpen(kGroup));
    host->EndAll();
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(builder->IsBound());
    EXPECT_FALSE(tracker.IsOpen(kGroup));
    EXPECT_EQ(sessionActions, (std::vector<i32>{0, 1}));
    for (const char* key : {"TELEMETRY_WRITE_DATETIME", "TELEMETRY_CVNID", "TELEMETRY_GAMEMODE", "TELEMETRY_OS_VERSION",
                            "TELEMETRY_LANGUAGE", "TELEMETRY_MORE_MEM_PLACEHOLDER_23"})
        EXPECT_EQ(Value(key), nullptr) << key;
    // Unbound, the handlers write nothing.
    CEventDataGuitarModifierChanged change;
    change.m_iPlayerIndex = 0;
    change.m_auModifiers[0] = 3;
    Post("EVENT_GUITAR_MODIFIER_CHANGED", change);

    // A minute later the new session must take its own start time, so a timestamp left over from
    // the first one would be noticed.
    clock.nowMs += 60000;
    host->BeginAll();
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(tracker.IsOpen(kGroup));
    EXPECT_EQ(U64("TELEMETRY_TIMESTAMP"), u64(kStartMs + 60000));
    EXPECT_EQ(U32("TELEMETRY_GUIT_BASESCORE_LEVEL"), 0u);
}

TEST(GameSessionConsoleId, ModelPrefixThenTheFirstTwentySevenHexDigitsOfTheIdentifier) {
    // The text is "d", the model in hex with at least two digits, "m", and then as many identifier
    // digits as fit in 31 characters. Model 23 is hex 17, so "d17m" takes four characters and
    // leaves 27. Model 0x1AB needs three digits, so "d1ABm" takes five and leaves 26, and the
    // final D is lost.
    const u8 id[16] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    const struct {
        u32 model;
        const char* expected;
    } cases[] = {
        {9, "d09m001A2B3C4D5E6F708192A3B4C5D"},
        {23, "d17m001A2B3C4D5E6F708192A3B4C5D"},
        {0x1AB, "d1ABm001A2B3C4D5E6F708192A3B4C5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const CFixedString<32> text = GameSessionTelemetryBuilder::BuildConsoleId(c.model, id);
        EXPECT_STREQ(text.c_str(), c.expected);
        EXPECT_EQ(text.Length(), 31u);
    }
}

TEST_F(GameSessionBuilder, TheDataSetsWaitForTheSignInFlowAndGoOncePerConnection) {
    u32 user = 0;
    ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
    // Signing in must not have queued anything, or the counts below would be wrong.
    ASSERT_TRUE(DrainedCategories().empty());
    host->BeginAll();
    // Moves time past the start of the session. The session id checked below must still end in the
    // start time, not in the time of connecting or posting.
    clock.nowMs += 250;
    ConnectAndAssign("GroupB12");
    host->Update(0.016f);
    host->Update(0.016f);
    EXPECT_FALSE(builder->AreGameDataSetsPosted());
    EXPECT_EQ(log->GetQueueCount(), 0u) << "the sign-in flow has not ended";
    EXPECT_EQ(Text("TELEMETRY_ABTESTGROUP"), "GroupB1") << "cut to seven characters";

    // A cancelled sign-in ends the flow just as a completed one does. It is the last condition
    // missing, so the next update posts both sets.
    PostBare("EVENT_UI_QEX_SIGNIN_CANCELLED");
    host->Update(0.016f);
    EXPECT_TRUE(builder->AreGameDataSetsPosted());
    // The session id is the account number in decimal, a dash, and the session's start in
    // milliseconds.
    const std::string session = std::to_string(kAccount) + "-" + std::to_string(kStartMs);
    const char* name = profiles->GetUserName(user);
    ASSERT_NE(name, nullptr);
    const auto sent = Drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 11u) << "DATASET_PLAYER first";
    // The members come out in alphabetical order, not in the order of the elements: the data set
    // lists the tag before the session.
    EXPECT_EQ(sent[0].second, "{\"cvnid\":" + std::to_string(kAccount) + ",\"session\":\"" + session + "\",\"tag\":\"" +
                                  name + "\"}\n");
    EXPECT_EQ(sent[1].first, 12u);
    // No game mode has started yet, so the value is still -1, and the event log writes its name,
    // "Invalid".
    EXPECT_EQ(sent[1].second, "{\"ab\":\"GroupB1\",\"mode\":\"Invalid\"}\n");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], builder);

    // Not again on this connection, whatever arrives but a disconnect.
    ConnectAndAssign();
    // The conditions are all met again, but the sets have already gone out on this connection, so
    // repeated updates post nothing.
    for (int i = 0; i < 3; ++i) host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty());
    EXPECT_EQ(started.size(), 1u);

    // A disconnect re-arms them; they wait for connection, readiness and a
    // new A/B group, each.
    PostBare("EVENT_CORVENT_DISCONNECTED");
    // The disconnect takes effect at once, without an update in between.
    EXPECT_FALSE(builder->AreGameDataSetsPosted());
    PostBare("EVENT_CORVENT_CONNECTED");
    PostBare("EVENT_CORVENT_READY");
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty()) << "no A/B group since the disconnect";
    CEventDataABTestGroup ab;
    ab.m_szGroup.Assign("C");
    // This group completes the conditions, but the next disconnect arrives before any update and
    // clears them all again. After it, only readiness is missing.
    Post("EVENT_ABTESTGROUP_ASSIGNED", ab);
    PostBare("EVENT_CORVENT_DISCONNECTED");
    PostBare("EVENT_CORVENT_CONNECTED");
    Post("EVENT_ABTESTGROUP_ASSIGNED", ab);
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty()) << "not ready since the disconnect";
    PostBare("EVENT_CORVENT_READY");
    // No new sign-in event was needed: the end of the flow outlasts a disconnect, unlike the
    // connection, the readiness and the group.
    host->Update(0.016f);
    EXPECT_EQ(DrainedCategories(), (std::vector<u32>{11, 12}));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(GameSessionBuilder, AnABGroupAssignedBeforeBeginIsIgnoredAndTheDataSetsWaitForALaterOne) {
    u32 user = 0;
    ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
    // Everything arrives before Begin. The connection, the readiness and the end of the sign-in
    // flow are remembered; only the group is dropped.
    ConnectAndAssign("A");
    PostBare("EVENT_UI_QEX_SIGNIN_CANCELLED");
    host->BeginAll();
    for (int i = 0; i < 3; ++i) host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty());
    EXPECT_EQ(Text("TELEMETRY_ABTESTGROUP"), "");

    CEventDataABTestGroup ab;
    ab.m_szGroup.Assign("A");
    // The same group posted again while bound is enough to release both sets, which shows that
    // nothing else was missing.
    Post("EVENT_ABTESTGROUP_ASSIGNED", ab);
    host->Update(0.016f);
    EXPECT_EQ(DrainedCategories(), (std::vector<u32>{11, 12}));
    EXPECT_EQ(Text("TELEMETRY_ABTESTGROUP"), "A");
}

// The online service knows no id for the signed-in profile: the ids and the
// tag keep their values and the session id starts with 0.
TEST_F(GameSessionBuilder, AnUnknownOnlineUserLeavesIdAndTagAndTheSessionIdStartsWithZero) {
    profiles->Initialise(nullptr);
    EventManager::Instance().Dispatch();
    host->BeginAll();
    ConnectAndAssign();
    PostBare("EVENT_UI_QEX_SIGNIN_CANCELLED");
    host->Update(0.016f);
    EXPECT_TRUE(builder->AreGameDataSetsPosted());
    // An unknown user does not hold the data sets back; they go out with the starting values.
    EXPECT_EQ(log->GetQueueCount(), 2u);
    EXPECT_EQ(U64("TELEMETRY_CVNID"), 0u);
    EXPECT_EQ(Text("TELEMETRY_GAMER_TAG"), "");
    EXPECT_EQ(Text("TELEMETRY_SESSIONID"), "0-" + std::to_string(kStartMs));
}

TEST_F(GameSessionBuilder, TheChannelStartNeedsSuperstarStatsAndBothAssetIdsOfTheCurrentUserEachTime) {
    constexpr u32 kUser = 0x51;
    // The builder compares the asset events with this user. A value other than the default 0 shows
    // that it really looks the user up.
    TelemetrySession::SetPrimaryUser(kUser);
    u32 signedIn = 0;
    ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, signedIn));
    host->BeginAll();

    // Another user's ids and other asset kinds change nothing.
    PostBare("EVENT_PLAYER_SUPERSTAR_STATS_READY");
    // Only the stats and the current user's kind 0 count here. Kind 1 has arrived for another user
    // alone, so the first update posts nothing.
    AssetReady(kUser + 1, 0);
    AssetReady(kUser + 1, 1);
    AssetReady(kUser, 2);
    AssetReady(kUser, 0);
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty());
    // Completes the three conditions. There has been no connection, readiness or A/B group yet, so
    // the channel start does not depend on them.
    AssetReady(kUser, 1);
    host->Update(0.016f);
    EXPECT_EQ(DrainedCategories(), std::vector<u32>{13});
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty()) << "the three flags are cleared";

    // Each post needs all three again; not while the game data sets wait.
    AssetReady(kUser, 0);
    AssetReady(kUser, 1);
    // Both asset ids are back but the stats are not, since the earlier post used them up.
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty());
    PostBare("EVENT_PLAYER_SUPERSTAR_STATS_READY");
    ConnectAndAssign();  // the data sets now wait for the sign-in flow
    host->Update(0.016f);
    EXPECT_TRUE(DrainedCategories().empty());
    PostBare("EVENT_UI_QEX_SIGNIN_CANCELLED");
    host->Update(0.016f);
    // The update that releases the game data sets sends only those. The channel start, complete
    // since before, follows one update later.
    EXPECT_EQ(DrainedCategories(), (std::vector<u32>{11, 12}));
    host->Update(0.016f);
    EXPECT_EQ(DrainedCategories(), std::vector<u32>{13});
}

TEST_F(GameSessionBuilder, GuitarModifierLevelsOfPlayerZeroGoToTheirValuesInThePayloadsOrder) {
    host->BeginAll();
    const struct {
        i32 player;
        u32 base, vanta, multiplier, streak;
    } cases[] = {
        {0, 1, 2, 3, 4},
        {1, 5, 5, 5, 5},  // other players change nothing
        {2, 5, 5, 5, 5},
        {-1, 5, 5, 5, 5},
        {0, 4, 0, 2, 1},
    };
    // Carried over from case to case, so after an event for another player the checks still expect
    // the levels player 0 had before.
    u32 expected[4] = {0, 0, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        CEventDataGuitarModifierChanged e;
        e.m_iPlayerIndex = c.player;
        // The payload's order is base score, Vanta sections, maximum multiplier, streak counter.
        // Each level of the first case is different, so two swapped values would be seen. The last
        // case lowers every level but the base score, so the values are replaced and not raised to
        // a maximum.
        e.m_auModifiers[0] = c.base;
        e.m_auModifiers[1] = c.vanta;
        e.m_auModifiers[2] = c.multiplier;
        e.m_auModifiers[3] = c.streak;
        Post("EVENT_GUITAR_MODIFIER_CHANGED", e);
        if (c.player == 0) {
            expected[0] = c.base;
            expected[1] = c.vanta;
            expected[2] = c.multiplier;
            expected[3] = c.streak;
        }
        EXPECT_EQ(U32("TELEMETRY_GUIT_BASESCORE_LEVEL"), expected[0]);
        EXPECT_EQ(U32("TELEMETRY_GUIT_VANTA_SECTIONS_LEVEL"), expected[1]);
        EXPECT_EQ(U32("TELEMETRY_GUIT_MAX_MULTIPLIER_LEVEL"), expected[2]);
        EXPECT_EQ(U32("TELEMETRY_GUIT_MULT_STREAK_COUNTER_LEVEL"), expected[3]);
    }
    // Another payload class under the name is ignored.
    CEventDataPlayer other;
    // With player 0 set, the payload's class is the only reason left for ignoring the event.
    other.m_iPlayerIndex = 0;
    Post("EVENT_GUITAR_MODIFIER_CHANGED", other);
    EXPECT_EQ(U32("TELEMETRY_GUIT_BASESCORE_LEVEL"), 4u);
}

TEST_F(GameSessionBuilder, TheAccountSignInEndsTheFlowAlwaysAndWritesItsIdOnlyWhileBound) {
    u32 user = 0;
    ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
    constexpr u64 kQex = 0x1122334455667788ull;
    CEventDataQEXSignIn signIn;
    // The 64-bit id travels as two 32-bit words, the low one first: 0x55667788, then 0x11223344.
    // Swapped halves would give a different id.
    signIn.m_auValues[0] = u32(kQex);
    signIn.m_auValues[1] = u32(kQex >> 32);
    // Unbound: the id goes nowhere, but the flow has ended.
    Post("EVENT_UI_QEX_SIGNIN_COMPLETED", signIn);
    host->BeginAll();
    EXPECT_EQ(U64("TELEMETRY_QEX_ID"), 0u);
    ConnectAndAssign();
    // The sets go out without a cancel event, so the sign-in completed before Begin did end the
    // flow.
    host->Update(0.016f);
    EXPECT_EQ(DrainedCategories(), (std::vector<u32>{11, 12}));

    Post("EVENT_UI_QEX_SIGNIN_COMPLETED", signIn);
    EXPECT_EQ(U64("TELEMETRY_QEX_ID"), kQex);
}

TEST_F(GameSessionBuilder, UpdatesKeepTheWriteTimeAndTheGameModeCurrent) {
    host->BeginAll();
    CEventDataGameModeStarted mode;
    mode.m_iGameMode = 2;
    Post("EVENT_GAMEMODE_QB_STARTED", mode);
    // The builder notes the mode as soon as the event arrives; the bound value is checked after
    // the next update.
    EXPECT_EQ(builder->GetGameMode(), 2);
    clock.nowMs += 1500;
    host->Update(0.016f);
    EXPECT_EQ(U64("TELEMETRY_WRITE_DATETIME"), u64(kStartMs + 1500));
    // Only the write time follows the clock. The timestamp stays at the moment the session began.
    EXPECT_EQ(U64("TELEMETRY_TIMESTAMP"), u64(kStartMs));
    ASSERT_NE(Value("TELEMETRY_GAMEMODE"), nullptr);
    EXPECT_EQ(Value("TELEMETRY_GAMEMODE")->GetAsInt32(), 2);
    void* e = nullptr;
    // Asks the value for its enum interface, which is returned through e. This is how the event
    // log can write a mode's name instead of its number.
    ASSERT_TRUE(Value("TELEMETRY_GAMEMODE")->IsA(&ITelemetryCleverEnum_Id, e));
    EXPECT_STREQ(static_cast<ITelemetryCleverEnum*>(e)->GetName(), "QBTV");

    // The mode seen before Begin is the one bound.
    host->EndAll();
    // Posted while unbound: the builder still remembers the mode, and the next Begin binds 4
    // without waiting for an update.
    mode.m_iGameMode = 4;
    Post("EVENT_GAMEMODE_QB_STARTED", mode);
    host->BeginAll();
    EXPECT_EQ(Value("TELEMETRY_GAMEMODE")->GetAsInt32(), 4);
}

TEST_F(GameSessionBuilder, EveryFinishedDownloadBecomesAnEventBoundOrNot) {
    const std::string longName(1500, 'n');
    for (const std::string& name : {std::string("cloudconfig.xml_103"), longName}) {
        COnlineFileDownloadedEventData e;
        e.m_szFileName.Assign(name.c_str());
        Post("EVENT_FILE_DOWNLOADED", e);
        // Begin runs after the short name only, so the first download is reported while unbound
        // and the second while bound.
        if (name.size() < 100) host->BeginAll();
    }
    PodArray<IObject*> out;
    directory->Collect(Telemetry::kSinkAnalytics, out);
    ASSERT_EQ(out.Count(), 2u);
    const auto* first = dynamic_cast<const CTelemetryEvent_FileDownloads*>(out[0]);
    const auto* second = dynamic_cast<const CTelemetryEvent_FileDownloads*>(out[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->m_szDescription.c_str(), "cloudconfig.xml_103");
    // The description keeps 1023 characters, so the name of 1500 loses its last 477.
    EXPECT_EQ(std::string(second->m_szDescription.c_str()), longName.substr(0, 1023));
    // Acknowledged only after the last read of the collected events.
    directory->Acknowledge(Telemetry::kSinkAnalytics);
    EXPECT_EQ(host->GetQueuedCount(), 0u) << "downloads do not go through the host's queue";
}
