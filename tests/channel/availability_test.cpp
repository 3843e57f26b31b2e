// The channel-mode availability check in its fixed order, with the real
// registry, event manager and cloud configuration documents; the platform
// user, kill switch and marketplace come through the host that app
// installs, here one the test drives.
#include "channel/data/availability.h"
#include "channel/data/schedule.h"
#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "game/rules/scheduled_content.h"
#include "storage/cloud/cloud_config.h"
#include "storage/sql/database.h"
#include "tests/support/channel_databases.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Runs the availability check against a real registry and real configuration documents, while the
// host and the connection answer with whatever a test has set in their fields. SetUp leaves a
// state that passes as far as the connection, with version 103 and required build 3, so a test
// changes only the inputs it is about. Reason() runs the check and compares its three outputs; 0
// lets the player in and another number tells which test blocked. The check keeps the required
// build it has read, so a test that changes the document must also signal a resume before the new
// value counts. The message tests at the end need no fixture and work from reason numbers alone.
struct CTestHost final : IQBTVAvailabilityHost {
    bool bGuest = false;
    bool bSignedIn = true;
    bool bKillSwitchOn = true;  // the channel mode's service available
    // State 2 lets the check pass; the schedule test sets 1 to get reason 8.
    u32 uMarketplace = 2;
    // Starts at a value that differs from the expected service 0, so the later comparison holds
    // only if the check really asked.
    u32 uAskedService = ~0u;
    bool IsActiveUserGuest() override { return bGuest; }
    bool IsPlatformSignedIn() override { return bSignedIn; }
    bool IsServiceAvailable(u32 service) override {
        uAskedService = service;
        return bKillSwitchOn;
    }
    u32 GetMarketplaceSyncState() override { return uMarketplace; }
};

// The online-service processor as far as the check reads it.
struct CTestConnection final : IRegistered, IOnlineConnection {
    // With bOnline false, bOffline selects the reason: true gives 4 and false gives 3. With
    // bOnline true the check goes on to the schedule.
    bool bOnline = true;
    bool bOffline = false;
    void RequestReconnect() override {}
    void Disconnect() override {}
    bool IsOnline() const override { return bOnline; }
    bool IsOffline() const override { return bOffline; }
};

class AvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole process and may have been started by an
        // earlier test, so it is initialised only when needed and is not stopped in TearDown.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The pointer leads to a member of this fixture, so TearDown has to take it out again
        // before the fixture is destroyed.
        CServiceQBTVCheck::InstallHost(&host);
        connection = new CTestConnection();
        // RegisterService takes the address of an IRegistered pointer. A CTestConnection** does
        // not convert to that, and the class has two bases, so the conversion goes through a local
        // of the base type.
        IRegistered* c = connection;
        ASSERT_EQ(registry.RegisterService(RegistryTypeInfo{"CorventProcessorRef_serviceTypeInfo"}, &c), 1u);
        check = new CServiceQBTVCheck();
        IRegistered* k = check;
        ASSERT_EQ(registry.RegisterService(CServiceQBTVCheck::kKey, &k), 1u);
        // The document is still empty at this point. That works because the check keeps the
        // pointer and reads the build when it runs, so Document() may fill it afterwards.
        check->SetCloudConfig(&cloud);
        Version("103");
        Document("<Config><iOS><RequiredGameBuildVersion>3</RequiredGameBuildVersion></iOS></Config>");
    }
    void TearDown() override {
        // Members are destroyed in reverse order, cloud and host before registry. Shutting the
        // registry down here ends its use of the services while both objects still exist.
        registry.Shutdown();
        CServiceQBTVCheck::InstallHost(nullptr);
    }
    // Takes the version as text so that a test can also pass something that is no number, such as
    // "abc". The document lives only for this call, so the check has to take the value out of the
    // node before OnConfigNode returns.
    void Version(const char* value) {
        const std::string text = std::string("<Config><CloudConfigVersion>") + value + "</CloudConfigVersion></Config>";
        CloudConfig doc("version");
        ASSERT_TRUE(doc.LoadText(text.c_str(), text.size(), "version"));
        check->OnConfigNode(doc.GetElement("CloudConfigVersion"));
    }
    // Reloads the same object the check already points to. This alone does not make the check
    // forget a build it has read.
    void Document(const std::string& text) { ASSERT_TRUE(cloud.LoadText(text.c_str(), text.size(), "cloud")); }
    u32 Reason() {
        // No test expects 99, so a check that leaves the out parameter unwritten is noticed.
        u32 reason = 99;
        const bool ok = CheckQBTVAvailability(check, &reason);
        // The return value must be true exactly when the reason is 0, and the service must
        // remember the same reason it handed out.
        EXPECT_EQ(ok, reason == 0u);
        EXPECT_EQ(check->GetLastReason(), reason);
        return reason;
    }

    ServiceRegistry registry;
    CTestHost host;
    CTestConnection* connection = nullptr;
    CServiceQBTVCheck* check = nullptr;
    CloudConfig cloud{"cloud"};
};

TEST_F(AvailabilityTest, StartsWithNoCheckRunAndRegistersUnderItsKey) {
    // A second instance that is never registered, so Find() must still return the one from SetUp.
    CServiceQBTVCheck fresh;
    // 11 is the reason held before the first check has run.
    EXPECT_EQ(fresh.GetLastReason(), 11u);
    EXPECT_EQ(fresh.GetCloudConfigVersion(), 0u);
    EXPECT_EQ(fresh.GetRequiredBuild(), 0u);
    EXPECT_EQ(CServiceQBTVCheck::Find(), check);
    EXPECT_STREQ(CServiceQBTVCheck::kKey.m_szName, "CServiceQBTVCheckRef_serviceTypeInfo");
}

TEST_F(AvailabilityTest, TheTestsRunInOrderAndTheFirstThatBlocksGivesTheReason) {
    // A row usually leaves later inputs blocking as well, which proves the order. The guest row
    // also has no sign-in, the kill switch off, version 1 and build 9, yet gives 9. Together the
    // rows run guest 9, sign-in 5, kill switch 1, version 2, build 10, connection 3 or 4, schedule
    // 6.
    const struct {
        const char* name;
        bool guest, signedIn, killSwitchOn;
        const char* version;
        const char* build;
        bool online, offline;
        u32 expected;
    } cases[] = {
        {"guest before everything", true, false, false, "1", "9", false, false, 9},
        {"kill switch off and no network: the network first", false, false, false, "103", "3", true, false, 5},
        {"kill switch", false, true, false, "1", "9", true, false, 1},
        {"cloud configuration older", false, true, true, "102", "9", true, false, 2},
        {"cloud configuration without a number", false, true, true, "abc", "3", true, false, 2},
        {"a newer build required", false, true, true, "103", "4", true, false, 10},
        {"the required build itself", false, true, true, "103", "3", false, false, 3},
        {"a newer cloud configuration is fine", false, true, true, "104", "2", false, true, 4},
        {"not online, still working on it", false, true, true, "103", "3", false, true, 4},
        {"not online", false, true, true, "103", "3", false, false, 3},
        {"online, no schedule", false, true, true, "103", "3", true, false, 6},
    };
    for (const auto& c : cases) {
        host.bGuest = c.guest;
        host.bSignedIn = c.signedIn;
        host.bKillSwitchOn = c.killSwitchOn;
        Version(c.version);
        Document(std::string("<Config><iOS><RequiredGameBuildVersion>") + c.build +
                 "</RequiredGameBuildVersion></iOS></Config>");
        // Drops the build read for an earlier row. Without this the check would go on using that
        // number and ignore the document just loaded.
        check->OnGameResumed(0, 0, 0, 0);
        connection->bOnline = c.online;
        connection->bOffline = c.offline;
        EXPECT_EQ(Reason(), c.expected) << c.name;
    }
    EXPECT_EQ(host.uAskedService, 0u) << "the kill switch is asked for the channel mode";
}

// A frozen clock that equals the start of the track inserted below, so that track, 60000 ms long,
// is on throughout the test.
i64 ScheduleNow() { return 1700000000000; }

// Online with a schedule that has loaded from a real channel database.
TEST_F(AvailabilityTest, OnlineTheScheduleAndThenTheMarketplaceDecide) {
    CChannelDatabaseFiles files;
    ScheduleTimeSource::Set(ScheduleNow);
    files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
              "INSERT INTO Channel(Id, Title, IsTutorial, SortIndex) VALUES(1, 'c', 0, 1);"
              "INSERT INTO ScheduledTrack(ChannelId, TrackId, StartTimeStamp, PlayLength) VALUES(1, 5, 1700000000000, 60000);");
    files.Sql(CChannelDatabases::SLOT_DEFINITIONS, "INSERT INTO Track(Id, Title) VALUES(5, 't');");
    CDatabase db;
    // The day schedule is the main database of this connection, opened read-only; the other files
    // are attached to it so that one query can reach them all.
    db.Open(files.Path(CChannelDatabases::SLOT_DAY_SCHEDULE).c_str(), SQLITE_OPEN_READONLY, nullptr);
    ASSERT_TRUE(db.IsOpen());
    db.SetFirstUse(false);
    for (u32 slot : {u32(CChannelDatabases::SLOT_DEFINITIONS), u32(CChannelDatabases::SLOT_EPG), u32(CChannelDatabases::SLOT_ONBOARDING)}) {
        // Indexed by slot number, so a name must stand at the position of its slot: Definitions at
        // 1, EpgSchedule at 2 and Onboarding at 7.
        const char* names[] = {"", "Definitions", "EpgSchedule", "", "", "", "", "Onboarding"};
        ASSERT_TRUE(db.Execute(("ATTACH '" + files.Path(slot) + "' AS " + names[slot]).c_str()));
    }
    auto* schedule = new CSchedule();
    IRegistered* r = schedule;
    ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);

    // A schedule that is registered but has no database yet gives the same reason 6 as having no
    // schedule at all.
    EXPECT_EQ(Reason(), 6u) << "the schedule has not loaded yet";
    SQBTVAvailabilityMessage notReady(check->GetLastReason());
    EXPECT_TRUE(notReady.IsTransient());

    schedule->SetDatabase(&db);
    // Loading advances only while both objects are updated, so the second function drives the
    // database and the schedule until the first one is satisfied.
    ASSERT_TRUE(WaitWallTime([&] { return schedule->IsLoaded(); }, [&] {
        db.Update();
        schedule->Update(0.016f);
    }));
    host.uMarketplace = 1;
    EXPECT_EQ(Reason(), 8u);
    SQBTVAvailabilityMessage m(check->GetLastReason());
    EXPECT_TRUE(m.IsTransient()) << "the front end waits and asks again";
    host.uMarketplace = 2;
    EXPECT_EQ(Reason(), 0u);
    // The schedule's queries end before the connection goes.
    WaitWallTime([&] { return !db.HasPendingRequests(); }, [&] { db.Update(); });
    // Done here and not left to TearDown, because db and files are locals that are gone before
    // TearDown runs, while the schedule still points to db. TearDown then calls Shutdown a second
    // time.
    registry.Shutdown();
    ScheduleTimeSource::Set(nullptr);
}

TEST_F(AvailabilityTest, TheRequiredBuildIsReadOnceUntilTheGameResumes) {
    // Being offline gives reason 3, but only after the build test has passed. A later change to 10
    // therefore shows that a new build number was read.
    connection->bOnline = false;
    EXPECT_EQ(Reason(), 3u);
    EXPECT_TRUE(check->IsRequiredBuildRead());
    EXPECT_EQ(check->GetRequiredBuild(), 3u);
    Document("<Config><iOS><RequiredGameBuildVersion>4</RequiredGameBuildVersion></iOS></Config>");
    EXPECT_EQ(Reason(), 3u) << "not read again before a resume";
    // Sent through the event manager to prove that the check is subscribed; the table test above
    // calls OnGameResumed directly. The event is queued until Dispatch.
    EventManager::Instance().PostKind1(CEventName("EVENT_GAME_RESUMED"), 0, 0);
    EventManager::Instance().Dispatch();
    // The resume only clears the mark. The new number 4 is read by the next check.
    EXPECT_FALSE(check->IsRequiredBuildRead());
    EXPECT_EQ(Reason(), 10u);
    EXPECT_EQ(check->GetRequiredBuild(), 4u);
}

TEST_F(AvailabilityTest, OnlyADocumentWithAConfigRootGivesTheRequiredBuild) {
    connection->bOnline = false;
    // Without a Config root nothing counts as read. With one, a missing or non-numeric iOS value
    // counts as read with build 0, and the last row shows that the largest 64-bit number is kept
    // whole.
    const struct {
        const char* doc;
        bool read;
        u64 build;
    } cases[] = {
        {"<Other><iOS><RequiredGameBuildVersion>9</RequiredGameBuildVersion></iOS></Other>", false, 0},
        {"<Config><Android><RequiredGameBuildVersion>9</RequiredGameBuildVersion></Android></Config>", true, 0},
        {"<Config><iOS/></Config>", true, 0},
        {"<Config><iOS><RequiredGameBuildVersion>x</RequiredGameBuildVersion></iOS></Config>", true, 0},
        {"<Config><iOS><RequiredGameBuildVersion>18446744073709551615</RequiredGameBuildVersion></iOS></Config>", true,
         18446744073709551615ull},
    };
    for (const auto& c : cases) {
        // A new check for each row starts with nothing read, so no resume is needed between rows.
        CServiceQBTVCheck fresh;
        CloudConfig doc("case");
        ASSERT_TRUE(doc.LoadText(c.doc, std::strlen(c.doc), "case"));
        fresh.SetCloudConfig(&doc);
        fresh.OnConfigNode(nullptr);
        CloudConfig version("v");
        const char text[] = "<Config><CloudConfigVersion>103</CloudConfigVersion></Config>";
        ASSERT_TRUE(version.LoadText(text, sizeof text - 1, "v"));
        // The version test comes before the build test. With its initial version 0 the check would
        // stop at reason 2 and the build would not be judged.
        fresh.OnConfigNode(version.GetElement("CloudConfigVersion"));
        EXPECT_EQ(fresh.GetCloudConfigVersion(), 103u);
        u32 reason = 0;
        fresh.Check(&reason);
        EXPECT_EQ(fresh.IsRequiredBuildRead(), c.read) << c.doc;
        EXPECT_EQ(fresh.GetRequiredBuild(), c.build) << c.doc;
    }
}

TEST_F(AvailabilityTest, WithoutACloudDocumentTheBuildNeverBlocks) {
    CloudConfig empty("empty");
    check->SetCloudConfig(&empty);
    check->OnGameResumed(0, 0, 0, 0);
    connection->bOnline = false;
    // The build test lets an unread build through and the check reaches the connection, hence 3.
    EXPECT_EQ(Reason(), 3u);
    EXPECT_FALSE(check->IsRequiredBuildRead());
    EXPECT_EQ(check->GetRequiredBuild(), 0u);
}

TEST_F(AvailabilityTest, ANullConfigNodeLeavesTheVersion) {
    check->OnConfigNode(nullptr);
    EXPECT_EQ(check->GetCloudConfigVersion(), 103u);
}

TEST_F(AvailabilityTest, WithoutTheAppsHostTheCheckBlocks) {
    // With no host there is nobody to ask about the guest or the sign-in, and the result is the
    // same reason 5 as for a player who is not signed in.
    CServiceQBTVCheck::InstallHost(nullptr);
    EXPECT_EQ(Reason(), 5u);
}

TEST_F(AvailabilityTest, WithoutTheServiceTheFrontEndMayEnter) {
    u32 reason = 99;
    // A null service counts as available: the reason is overwritten with 0, and a null out pointer
    // is accepted too.
    EXPECT_TRUE(CheckQBTVAvailability(nullptr, &reason));
    EXPECT_EQ(reason, 0u);
    EXPECT_TRUE(CheckQBTVAvailability(nullptr, nullptr));
}

TEST(AvailabilityMessageTest, EachReasonCarriesItsKeysAndTransience) {
    // Reasons 11, 12 and the largest value share the texts of reason 0 but are not transient, so
    // the texts alone do not tell them apart.
    const struct {
        u32 reason;
        const char* title;
        const char* text;
        bool transient;
    } cases[] = {
        {0, "STR_DIALOGTITLE_SERVICE_AVAILABLE", "STR_DIALOGDESCRIPTION_SERVICE_AVAILABLE", true},
        {1, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE", false},
        {2, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CLOUDCONFIGMISMATCH", false},
        {3, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_DISCONNECTED", true},
        {4, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CONNECTING", true},
        {5, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE", false},
        {6, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_SCHEDULE_NOT_READY_YET", true},
        {7, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_QBTV_REQUIRES_HARD_DRIVE", false},
        {8, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_MARKETPLACE_NOT_SYNCED", true},
        {9, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_QBTV_REQUIRES_NON_GUEST", false},
        {10, "STR_DIALOGTITLE_GAME_UPDATE_REQUIRED", "STR_GAME_NEW_VERSION_AVAILABLE_UPDATE_REQUIRED_TO_CONTINUE", false},
        {11, "STR_DIALOGTITLE_SERVICE_AVAILABLE", "STR_DIALOGDESCRIPTION_SERVICE_AVAILABLE", false},
        {12, "STR_DIALOGTITLE_SERVICE_AVAILABLE", "STR_DIALOGDESCRIPTION_SERVICE_AVAILABLE", false},
        {0xFFFFFFFFu, "STR_DIALOGTITLE_SERVICE_AVAILABLE", "STR_DIALOGDESCRIPTION_SERVICE_AVAILABLE", false},
    };
    for (const auto& c : cases) {
        SQBTVAvailabilityMessage m(c.reason);
        EXPECT_EQ(m.m_eReason, c.reason);
        EXPECT_STREQ(m.m_szTitle.c_str(), c.title) << c.reason;
        EXPECT_STREQ(m.m_szText.c_str(), c.text) << c.reason;
        EXPECT_EQ(m.IsTransient(), c.transient) << c.reason;
        EXPECT_EQ(m.m_bFlag, 0);
    }
}

TEST(AvailabilityMessageTest, SetReasonReplacesTheKeysAndClearEmptiesThem) {
    SQBTVAvailabilityMessage m(10);
    // Set by hand so that the return to 0 in SetReason can be seen.
    m.m_bFlag = 1;
    m.SetReason(6);
    EXPECT_STREQ(m.m_szText.c_str(), "STR_SCHEDULE_NOT_READY_YET");
    EXPECT_EQ(m.m_bFlag, 0);
    m.Clear();
    EXPECT_STREQ(m.m_szTitle.c_str(), "");
    EXPECT_STREQ(m.m_szText.c_str(), "");
    // Clear empties the two texts but leaves the reason as it was.
    EXPECT_EQ(m.m_eReason, 6u);
}
}  // namespace
