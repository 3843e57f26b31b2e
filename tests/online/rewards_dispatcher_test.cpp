// The rewards dispatcher against the test lobby server, with the real
// online-service processor of a registry the online rig brings online and
// a real telemetry directory: reward records sent through the
// application's route reach the rewards sink, the dispatcher collects
// them, and each upload is read off the wire and compared byte for byte;
// the server's answers drive the back-off. The registry's remote time
// provider is left out of its updates, so that the server sees only the
// uploads.
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "online/clients/reward_requests.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;

// The value goes out as the tag byte 7 and its four bytes. The cast keeps the bit pattern of a
// negative value.
Wire I32(int32_t value) { return Wire().raw({7}).le(uint32_t(value), 4); }
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }

// Task 4 of service 139: the context, the count, then each event as its
// type and its JSON text.
std::vector<uint8_t> Upload(const std::vector<std::string>& events) {
    // The count is taken from the list itself, so the expected bytes follow from the events alone.
    // It is cut to 16 bits, far above the 64 events of the largest upload here.
    Wire w = Wire().raw({139}).u8(4).str("live_appl").append(U16(uint16_t(events.size())));
    for (const std::string& e : events) w.append(I32(1)).str(e);
    return w.raw({0}).bytes;
}

// The text one match result of the rivals travels as.
std::string MatchText(u32 result, u32 major = 1, u32 minor = 0) {
    // Uploads are compared as bytes, so the key order and the closing newline matter. The keys
    // stand in the sorted order in which JsonCpp keeps object members, capitals before small
    // letters, which puts metaData last. The streak is fixed at 5 and has to agree with SendMatch.
    return R"({"Action":"RivalsArenaMatchResult","CompletionistStreak":5,"Result":)" + std::to_string(result) +
           R"(,"metaData":{"versionMajor":)" + std::to_string(major) + R"(,"versionMinor":)" +
           std::to_string(minor) + "}}\n";
}

class RewardsDispatcherOnline : public ::testing::Test {
protected:
    // The order counts: the rig starts on the bare registry, the directory is created before its
    // configuration is loaded, and the connection comes last, when the dispatcher is already
    // registered and initialised. A failed assertion leaves this method early, and GoogleTest
    // still runs TearDown, so the pointers start as null and are checked there.
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        config = std::make_unique<CloudConfig>("RewardsDispatcherConfig");
        directory = TelemetryStart::CreateDirectory(registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        // This routes the element Rivals of the session Rewards to the dispatcher name Rewards,
        // the way the match results of these tests take to the sink.
        const std::string doc =
            "<CloudConfig><Telemetry><Session Name=\"Rewards\"><Element Name=\"Rivals\">"
            "<Destination DispatcherName=\"Rewards\"/></Element></Session></Telemetry></CloudConfig>";
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
        dispatcher = new CRewardsDispatcher();
        // RegisterService wants the address of an IRegistered pointer, so the dispatcher is passed
        // through a local of that type, while the fixture keeps its own typed pointer for the
        // tests.
        IRegistered* r = dispatcher;
        ASSERT_EQ(registry.RegisterService(CRewardsDispatcher::kKey, &r), 1u);
        dispatcher->Initialise(nullptr);
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    }
    // The route is cut first, so that no request keeps the telemetry while the rest is taken down.
    // The event manager, started first, is shut down after the rig. The shutdown test has already
    // called Shutdown once, so the dispatcher must bear a second call here.
    void TearDown() override {
        RewardRequests::SetTelemetry(nullptr);
        if (dispatcher) dispatcher->Shutdown();
        // Members are destroyed in reverse order, so the listener dies before the configuration.
        // It has to be taken off the list while both exist.
        if (config) config->RemoveListener(&listener, "Telemetry");
        rig.Stop();
        EventManager::Instance().Shutdown();
        lobbytest::ResetWallClock();
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    // The lobby is pumped before the update, so an answer that has arrived is handled before the
    // dispatcher decides whether to collect. With the default of zero seconds the timer stays
    // where it is.
    void Frame(f32 seconds = 0.0f) {
        Pump();
        dispatcher->Update(seconds);
    }
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    // A failed ASSERT returns only from the helper, not from the test. Callers therefore wrap
    // these helpers in ASSERT_NO_FATAL_FAILURE.
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyDone() { ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 0))); }
    // The dispatcher counts this answer as a failed send, which is what raises the back-off.
    void ReplyError() { ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(3700))); }
    // Queues one match result for the rewards sink.
    void SendMatch(u32 result) {
        // Only the result differs between records, so it shows which record an upload carries and
        // in what order.
        CRivalsSeasonMatchResult r;
        r.SetResult(result);
        r.SetCompletionistStreak(5);
        ASSERT_TRUE(r.Send());
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CRewardsDispatcher* dispatcher = nullptr;
};

}  // namespace

TEST(RewardsDispatcher, ItStartsWithOneSecondTheFirstVersionAndNoFailure) {
    CRewardsDispatcher d;
    EXPECT_EQ(d.GetTimer(), 1.0f);
    EXPECT_EQ(d.GetInterval(), 1.0f);
    // The back-off is a factor on the interval, so 1 means the plain wait of one second.
    EXPECT_EQ(d.GetBackOff(), 1u);
    EXPECT_EQ(d.GetVersionMajor(), 1u);
    EXPECT_EQ(d.GetVersionMinor(), 0u);
    EXPECT_TRUE(d.IsLastSendSuccessful());
    EXPECT_EQ(d.GetBatchCount(), 0u);
    EXPECT_STREQ(CRewardsDispatcher::GetContextName(), "live_appl");
    d.SetVersion(4, 2);
    EXPECT_EQ(d.GetVersionMajor(), 4u);
    EXPECT_EQ(d.GetVersionMinor(), 2u);
}

TEST(RewardsDispatcher, EveryMemberOfAValueIsAnEventWithTheSameMetaData) {
    CRewardsDispatcher d;
    d.SetVersion(2, 5);
    Json::Value three(Json::objectValue);
    // The member names CFirst, CSecond and CThird do not appear in the event texts; only the
    // objects under them do.
    three["CFirst"]["a"] = 1;
    three["CSecond"]["b"] = "x";
    // An empty object is still an event and carries the metaData alone.
    three["CThird"] = Json::Value(Json::objectValue);
    EXPECT_EQ(d.AddEvents(three), 3u);
    ASSERT_EQ(d.GetBatchCount(), 3u);
    EXPECT_STREQ(d.GetBatchEvent(0), "{\"a\":1,\"metaData\":{\"versionMajor\":2,\"versionMinor\":5}}\n");
    EXPECT_STREQ(d.GetBatchEvent(1), "{\"b\":\"x\",\"metaData\":{\"versionMajor\":2,\"versionMinor\":5}}\n");
    EXPECT_STREQ(d.GetBatchEvent(2), "{\"metaData\":{\"versionMajor\":2,\"versionMinor\":5}}\n");
    EXPECT_EQ(d.GetBatchEvent(3), nullptr);

    // What is no event adds nothing.
    struct SCase {
        const char* what;
        Json::Value value;
    };
    Json::Value numberMember(Json::objectValue);
    numberMember["n"] = 5;
    Json::Value tooLong(Json::objectValue);
    // The 2100 characters alone exceed the record, so the event is dropped whole and not cut
    // short.
    tooLong["CLong"]["text"] = std::string(2100, 'x');
    const SCase none[] = {
        {"a number", Json::Value(5)},
        {"an array", Json::Value(Json::arrayValue)},
        {"null", Json::Value()},
        {"a member that is no object", numberMember},
        {"an event longer than its record", tooLong},
    };
    // The count must stay at the three events added above, which also shows that a refused value
    // does not clear the batch.
    for (const SCase& c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.AddEvents(c.value), 0u);
        EXPECT_EQ(d.GetBatchCount(), 3u);
    }
}

TEST_F(RewardsDispatcherOnline, AQueuedRecordIsUploadedWhenTheTimerRunsOut) {
    ASSERT_NO_FATAL_FAILURE(SendMatch(2));
    Frame(0.5f);
    EXPECT_EQ(dispatcher->GetBatchCount(), 0u) << "half a second: still waiting";
    EXPECT_TRUE(Quiet());
    Frame(0.5f);
    ASSERT_EQ(dispatcher->GetBatchCount(), 1u);
    EXPECT_STREQ(dispatcher->GetBatchEvent(0), MatchText(2).c_str());
    EXPECT_TRUE(dispatcher->IsSending());
    EXPECT_EQ(dispatcher->GetTimer(), 1.0f) << "the interval again";
    EXPECT_EQ(Request(), Upload({MatchText(2)}));
    EXPECT_EQ(directory->GetQueueCount(), 0u) << "the sink acknowledged it";

    // Pending: the timer runs, nothing more happens.
    ASSERT_NO_FATAL_FAILURE(SendMatch(3));
    // The timer goes from 1 to -1 while the upload is pending. The second record is not collected,
    // so the batch still holds only the first.
    Frame(2.0f);
    EXPECT_TRUE(dispatcher->IsSending());
    EXPECT_EQ(dispatcher->GetBatchCount(), 1u);
    EXPECT_TRUE(Quiet());
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    // This one frame does two things: the pump delivers the answer, then the update finds the
    // timer at -1 and collects the waiting record.
    Frame(0.0f);
    EXPECT_TRUE(dispatcher->IsLastSendSuccessful());
    EXPECT_EQ(Request(), Upload({MatchText(3)})) << "the timer had run out: the next record goes at once";
}

TEST_F(RewardsDispatcherOnline, FailuresDoubleTheWaitUpToSixteenAndASuccessRestoresIt) {
    struct SStep {
        bool fails;
        // This is the interval of 1 second times the back-off, for example 8 after three failures
        // in a row.
        f32 timerAtNextUpload;  // the wait started by the upload after this answer
        u32 backOff;
    };
    const SStep steps[] = {
        {true, 2.0f, 2},   {true, 4.0f, 4},    {true, 8.0f, 8},  // three failures: 8 times the interval
        {false, 1.0f, 1},                                        // one success: back to the interval
        {true, 2.0f, 2},   {true, 4.0f, 4},    {true, 8.0f, 8},   {true, 16.0f, 16},
        {true, 16.0f, 16},                                       // and no further than 16
    };
    dispatcher->SetTimer(0.0f);
    ASSERT_NO_FATAL_FAILURE(SendMatch(1));
    Frame();
    EXPECT_EQ(Request(), Upload({MatchText(1)}));
    EXPECT_EQ(dispatcher->GetTimer(), 1.0f);
    u32 result = 1;
    for (const SStep& s : steps) {
        SCOPED_TRACE(result);
        if (s.fails)
            ASSERT_NO_FATAL_FAILURE(ReplyError());
        else
            ASSERT_NO_FATAL_FAILURE(ReplyDone());
        // The timer is still above zero here, so this frame only handles the answer. The new
        // factor shows in the timer once the next upload restarts it.
        Frame();
        EXPECT_EQ(dispatcher->IsLastSendSuccessful(), !s.fails);
        EXPECT_EQ(dispatcher->GetBackOff(), s.backOff);
        EXPECT_EQ(dispatcher->GetBatchCount(), 0u) << "an ended upload empties the batch";
        EXPECT_FALSE(dispatcher->IsSending());
        // The next record, sent as soon as the wait is over.
        ASSERT_NO_FATAL_FAILURE(SendMatch(++result));
        // Setting the timer to zero skips the wait, so even the 16 second step takes no real time.
        dispatcher->SetTimer(0.0f);
        Frame();
        EXPECT_EQ(dispatcher->GetTimer(), s.timerAtNextUpload);
        EXPECT_EQ(Request(), Upload({MatchText(result)}));
    }
}

TEST_F(RewardsDispatcherOnline, SeventyEventsMakeOneUploadOfSixtyFourAndTheRestIsLost) {
    for (u32 i = 0; i < 70; ++i) ASSERT_NO_FATAL_FAILURE(SendMatch(i));
    // A timer of exactly zero counts as run out, so a frame of zero seconds is enough to collect.
    dispatcher->SetTimer(0.0f);
    Frame();
    ASSERT_EQ(dispatcher->GetBatchCount(), 64u);
    std::vector<std::string> expected;
    for (u32 i = 0; i < 64; ++i) expected.push_back(MatchText(i));
    EXPECT_EQ(Request(), Upload(expected));
    // All 70 records have left the queue although the batch took only results 0 to 63.
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    // With the timer at zero again, a record kept back anywhere would be collected and uploaded by
    // these frames.
    dispatcher->SetTimer(0.0f);
    Frame();
    Frame();
    EXPECT_EQ(dispatcher->GetBatchCount(), 0u);
    EXPECT_TRUE(Quiet()) << "the other six are gone";
}

TEST_F(RewardsDispatcherOnline, WithAnEmptyBatchEveryUpdateCollectsAgain) {
    dispatcher->SetTimer(0.0f);
    Frame(0.25f);
    EXPECT_EQ(dispatcher->GetTimer(), -0.25f) << "nothing to send: the timer is not restarted";
    // The timer sinks further, to -0.5, and stays run out, so the record sent next goes with the
    // very next update.
    Frame(0.25f);
    EXPECT_TRUE(Quiet());
    ASSERT_NO_FATAL_FAILURE(SendMatch(7));
    Frame(0.25f);
    EXPECT_EQ(Request(), Upload({MatchText(7)}));
}

TEST_F(RewardsDispatcherOnline, WithoutALobbyTheBatchWaitsAndLaterCollectionsAddToIt) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    ASSERT_EQ(GetLobbyService(), nullptr);
    ASSERT_NO_FATAL_FAILURE(SendMatch(1));
    ASSERT_NO_FATAL_FAILURE(SendMatch(2));
    dispatcher->SetTimer(0.0f);
    Frame();
    EXPECT_EQ(dispatcher->GetBatchCount(), 2u);
    EXPECT_FALSE(dispatcher->IsSending());
    EXPECT_EQ(dispatcher->GetTimer(), 1.0f) << "restarted whether or not an upload started";
    ASSERT_NO_FATAL_FAILURE(SendMatch(3));
    // The full second runs the timer out again. The third record joins the two that are waiting,
    // which keep their places.
    Frame(1.0f);
    EXPECT_EQ(dispatcher->GetBatchCount(), 3u);

    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    // Now that there is a lobby, the next expiry sends all three in one upload, oldest first.
    Frame(1.0f);
    EXPECT_EQ(Request(), Upload({MatchText(1), MatchText(2), MatchText(3)}));
}

TEST_F(RewardsDispatcherOnline, TheVersionSetIsWrittenIntoEveryEvent) {
    // The version is set before the records are collected, since it is written into the events as
    // they join the batch.
    dispatcher->SetVersion(3, 7);
    ASSERT_NO_FATAL_FAILURE(SendMatch(1));
    ASSERT_NO_FATAL_FAILURE(SendMatch(2));
    dispatcher->SetTimer(0.0f);
    Frame();
    EXPECT_EQ(Request(), Upload({MatchText(1, 3, 7), MatchText(2, 3, 7)}));
}

TEST_F(RewardsDispatcherOnline, ShutdownLetsTheUploadGo) {
    ASSERT_NO_FATAL_FAILURE(SendMatch(1));
    dispatcher->SetTimer(0.0f);
    Frame();
    // The upload is read off the wire but not answered, so it is still under way when Shutdown is
    // called.
    Request();
    ASSERT_TRUE(dispatcher->IsSending());
    EXPECT_TRUE(dispatcher->IsInitialised());
    dispatcher->Shutdown();
    EXPECT_FALSE(dispatcher->IsInitialised());
    EXPECT_FALSE(dispatcher->IsSending());
    EXPECT_TRUE(dispatcher->IsLastSendSuccessful()) << "no upload ended";
}
