// The server overrides: the offset file fetched by the real filtered
// download queue from nginx, while the real online processor (the online
// rig) is online; the offset handed to the real remote time provider and
// read by the matchmaking query generator.
#include "game/services/game_feature_objects.h"
#include "multiplayer/server_override.h"
#include "online/corvent_processor.h"
#include "online/remote_time_provider.h"
#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"
#include "tests/support/online_rig.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test runs the feature by hand: feature->Update() is the frame in which it may ask for its
// file, and Downloaded() then pumps the queue until the request has ended. The outcome is read in
// three places: the feature's own offset, the provider's offset and the count of attempts left,
// which starts at 3. The request needs both features registered, the rig online and the personal
// schedule off. The contents test skips the server and passes texts straight to
// OnDownloadComplete().
class ServerOverrideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before Create(), because afterwards a configuration exists either way and
        // TearDown() could not tell whether this fixture made it.
        madeConfig = GameConfig::Get() == nullptr;
        GameConfig::Create();
        GameConfig::Get()->UsePersonalSchedule = 0;
        GameConfig::Get()->TimeOffsetDays = 0;
        downloads = new CFilteredFileDownloadQueueFeature();
        // RegisterFeature takes the address of an IRegistered pointer, and the address of a
        // derived pointer does not convert to that, hence the local r.
        IRegistered* r = downloads;
        ASSERT_EQ(registry.RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &r), 1u);
        feature = new ServerOverride();
        r = feature;
        ASSERT_EQ(registry.RegisterFeature(ServerOverride::kKey, &r), 1u);
        ASSERT_TRUE(server.Running());
        SDownloadSettings s;
        s.baseUrl = server.Base();
        s.timeoutMs = 3000;
        downloads->Queue().Configure(s);
        // An ASSERT inside the helper returns from the helper only; the wrapper makes SetUp() stop
        // too. The provider is looked up after this, once the rig has started on the registry.
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        provider = RemoteTimeProvider::Find();
        ASSERT_NE(provider, nullptr);
    }
    void TearDown() override {
        rig.Stop();
        if (madeConfig) {
            GameConfig::Destroy();
        } else {
            // A configuration that was there before outlives the test, so the two fields the tests
            // change go back to 0 for whoever runs next.
            GameConfig::Get()->UsePersonalSchedule = 0;
            GameConfig::Get()->TimeOffsetDays = 0;
        }
    }
    void Serve(const std::string& text) { server.Put(ServerOverride::kFileName, text); }
    // Frames of the feature and the queue until the download ends.
    bool Downloaded() {
        // True means only that no download is in flight: a failed one counts, and so does none at
        // all. The feature's Update() is not called here, so no new request starts while waiting
        // and the attempts can be checked afterwards.
        return WaitWallTime([&] { return !feature->IsDownloadInFlight(); }, [&] { downloads->Update(0.016f); }, 20.0);
    }

    bool madeConfig = false;
    // Declared before the server, whose initialiser uses the path; members are destroyed in
    // reverse order, so the directory also outlasts the server.
    TempDir dir;
    NginxServer server{dir.Path() / "nginx"};
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CFilteredFileDownloadQueueFeature* downloads = nullptr;
    ServerOverride* feature = nullptr;
    RemoteTimeProvider* provider = nullptr;
};

TEST_F(ServerOverrideTest, TheFileFetchedOnlineSetsTheOffsetTheProviderAndTheQueriesUse) {
    Serve(R"({"other": 4, "server_time_offset_milliseconds": -1500})");
    feature->Update();
    EXPECT_FALSE(feature->IsDownloadInFlight()) << "offline: nothing asked";
    EXPECT_EQ(feature->GetAttemptsLeft(), 3u) << "and no attempt used";
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    CTimeValue before;
    provider->GetServerTime(before);
    feature->Update();
    EXPECT_TRUE(feature->IsDownloadInFlight()) << "the first online frame asks";
    EXPECT_EQ(feature->GetAttemptsLeft(), 2u);
    ASSERT_TRUE(Downloaded());
    EXPECT_TRUE(feature->IsOffsetReceived());
    EXPECT_EQ(feature->GetServerTimeOffset().GetMs(), -1500);
    EXPECT_EQ(provider->GetTimeOffset().GetMs(), -1500);
    CTimeValue after;
    provider->GetServerTime(after);
    // The exact difference needs the time beneath the offset to stand still between the two
    // readings.
    EXPECT_EQ(after.GetMs() - before.GetMs(), -1500) << "the reported time moves by the offset";
    EXPECT_EQ(MatchMakingPlayer::ServerTimeOffset().GetMs(), -1500) << "the query generator reads it";
    // Read once a run, also after going offline and online again.
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    feature->Update();
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    feature->Update();
    EXPECT_FALSE(feature->IsDownloadInFlight());
    EXPECT_EQ(feature->GetAttemptsLeft(), 2u);
}

TEST_F(ServerOverrideTest, DaysOfTheConfigurationGoToTheProviderOnly) {
    GameConfig::Get()->TimeOffsetDays = 2;
    Serve(R"({"server_time_offset_milliseconds": -1500})");
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    feature->Update();
    ASSERT_TRUE(Downloaded());
    EXPECT_EQ(feature->GetServerTimeOffset().GetMs(), -1500);
    // 2 days are 172800000 ms, and 172800000 - 1500 = 172798500. The feature's own offset above
    // stays at -1500, without the days.
    EXPECT_EQ(provider->GetTimeOffset().GetMs(), 172798500);
}

TEST_F(ServerOverrideTest, AMissingFileUsesAnAttemptAndThreeFailuresEndTheRequests) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    for (u32 attempt = 0; attempt < 3; ++attempt) {
        // Nothing has been served, so each request fails; the attempts left go 2, 1, 0.
        feature->Update();
        ASSERT_TRUE(feature->IsDownloadInFlight()) << attempt;
        ASSERT_TRUE(Downloaded()) << attempt;
        EXPECT_FALSE(feature->IsOffsetReceived());
        EXPECT_EQ(feature->GetAttemptsLeft(), 2u - attempt);
    }
    // The file appears, but no fourth request is made during the run.
    Serve(R"({"server_time_offset_milliseconds": 10})");
    feature->Update();
    EXPECT_FALSE(feature->IsDownloadInFlight());
    EXPECT_EQ(feature->GetServerTimeOffset().GetMs(), 0);
    EXPECT_EQ(provider->GetTimeOffset().GetMs(), 0) << "never set by the feature";
}

TEST_F(ServerOverrideTest, WithThePersonalScheduleNothingIsEverAsked) {
    GameConfig::Get()->UsePersonalSchedule = 1;
    Serve(R"({"server_time_offset_milliseconds": 10})");
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    // Three frames, as many as there are attempts; a request in any of them would lower the count
    // from 3.
    for (u32 i = 0; i < 3; ++i) feature->Update();
    EXPECT_FALSE(feature->IsDownloadInFlight());
    EXPECT_EQ(feature->GetAttemptsLeft(), 3u);
    EXPECT_EQ(feature->GetServerTimeOffset().GetMs(), 0);
}

TEST_F(ServerOverrideTest, ContentsGiveAnOffsetOnlyForAnIntegerMemberOfAnyLetterCase) {
    // A whole number written as 250.0 counts as an integer, 250.5 does not. 3000000000 is refused
    // for its size, being above 2147483647, the largest signed 32-bit value. An array at the root
    // is refused even though an object inside it has the member.
    struct SCase {
        const char* text;
        bool received;
        i64 offset;
    } cases[] = {
        {R"({"server_time_offset_milliseconds": -1500})", true, -1500},
        {R"({"SERVER_TIME_OFFSET_MILLISECONDS": 250})", true, 250},
        {R"({"Server_Time_Offset_Milliseconds": 250.0})", true, 250},
        {R"({"server_time_offset_milliseconds": 250.5})", false, 0},
        {R"({"server_time_offset_milliseconds": "250"})", false, 0},
        {R"({"server_time_offset_milliseconds": true})", false, 0},
        {R"({"server_time_offset_milliseconds": null})", false, 0},
        {R"({"server_time_offset_milliseconds": 3000000000})", false, 0},
        {R"({"other": 5})", false, 0},
        {R"([{"server_time_offset_milliseconds": 5}])", false, 0},
        {"null", false, 0},
        {"not json {", false, 0},
        {"", false, 0},
    };
    // Nesting past the reader's limit, which it reports by throwing.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    for (const SCase& c : cases) {
        // A new feature for each text, so an offset accepted from one case cannot show up in the
        // next.
        ServerOverride own;
        own.OnDownloadComplete(0, c.text);
        EXPECT_EQ(own.IsOffsetReceived(), c.received) << c.text;
        EXPECT_EQ(own.GetServerTimeOffset().GetMs(), c.offset) << c.text;
        EXPECT_FALSE(own.IsDownloadInFlight());
    }
    ServerOverride nested;
    // The reader's exception must end inside OnDownloadComplete(); the feature is left as after
    // any other unreadable text.
    nested.OnDownloadComplete(0, deep.c_str());
    EXPECT_FALSE(nested.IsOffsetReceived());
    EXPECT_EQ(nested.GetServerTimeOffset().GetMs(), 0);
    EXPECT_FALSE(nested.IsDownloadInFlight());
    ServerOverride failed;
    // The text would give 9 with a first argument of 0, so it is the 1 that keeps it from being
    // read.
    failed.OnDownloadComplete(1, R"({"server_time_offset_milliseconds": 9})");
    EXPECT_FALSE(failed.IsOffsetReceived()) << "a file that did not arrive is not read";
}

TEST_F(ServerOverrideTest, AnUnreadableFileUsesTheAttemptAndTheNextFollowsAtOnce) {
    Serve(R"({"server_time_offset_milliseconds": 250.5})");
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    feature->Update();
    ASSERT_TRUE(Downloaded());
    EXPECT_FALSE(feature->IsOffsetReceived());
    Serve(R"({"server_time_offset_milliseconds": 40})");
    feature->Update();
    EXPECT_TRUE(feature->IsDownloadInFlight()) << "the next frame asks again";
    ASSERT_TRUE(Downloaded());
    // Two requests were made: 3 - 2 = 1. The unreadable file cost as much as a missing one.
    EXPECT_EQ(feature->GetAttemptsLeft(), 1u);
    EXPECT_EQ(provider->GetTimeOffset().GetMs(), 40);
}

TEST_F(ServerOverrideTest, AFeatureGoneWhileItsDownloadIsQueuedIsNotCompleted) {
    Serve(R"({"server_time_offset_milliseconds": 40})");
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    {
        ServerOverride own;
        // The queue is not updated before the block ends, so the feature is destroyed with its
        // request still pending.
        own.Update();
        ASSERT_TRUE(own.IsDownloadInFlight());
    }
    // Waits on the queue itself: Downloaded() watches the fixture's feature, which asked for
    // nothing here and would end the wait at once.
    EXPECT_TRUE(WaitWallTime([&] { return downloads->Queue().GetLiveCount() == 0; },
                             [&] { downloads->Update(0.016f); }, 20.0));
    // The file holds 40, so a completion that still ran would show here.
    EXPECT_EQ(provider->GetTimeOffset().GetMs(), 0);
}

}  // namespace
