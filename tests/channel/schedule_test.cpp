// The schedule over real SQLite channel databases on the real SQL worker,
// with the real event manager and registry: the channel list, the start
// channel, channel changes and their fallbacks, the forecast, the
// connection hand-back, and the log-in heartbeat.
#include "channel/data/schedule.h"
#include "app/game_session_hooks.h"
#include "game/stage/song_session_hosts.h"
#include "app/channel_session_views.h"
#include "game/setlist/setlist_policies.h"
#include "game/setlist/setlist_populator.h"
#include "game/setlist/setlist_record.h"
#include "game/setlist/setlist_track_ring.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "core/type/object_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/scheduled_content.h"
#include "storage/sql/database.h"
#include "tests/support/channel_databases.h"
#include "tests/support/wall_wait.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "ui/frontend/showcase_menu_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Fixed time shared by the schedule's time source and the test host, so the rows a test writes at
// an offset from it fall in the same place on each run. Now() is a plain function because
// ScheduleTimeSource::Set takes a function to call.
constexpr i64 kNowMs = 1700000000000;
i64 Now() { return kNowMs; }

// What app installs above the schedule, driven by the test.
struct CTestScheduleHost final : IScheduleHost {
    // False makes GetRememberedChannel return false and leave its output untouched, which is a
    // different answer from a remembered id of -1.
    bool bGameLayer = true;
    i32 iRemembered = -1;
    // While this is false the schedule does not finish loading its list, even with its queries
    // done, so Load() would wait in vain. A test that clears it has to run its frames by hand.
    bool bSaveLoaded = true;
    CTimeValue tNow = CTimeValue::FromMs(kNowMs);
    // Reasons in the order they were posted. Loading posts some as well, so tests that compare the
    // whole list clear it just before the change they look at.
    std::vector<u32> aReasons;
    bool GetRememberedChannel(i32& id) override {
        if (!bGameLayer) return false;
        id = iRemembered;
        return true;
    }
    bool IsSaveGameLoaded() override { return bSaveLoaded; }
    CTimeValue GetTime() override { return tNow; }
    void PostChannelChangeReason(u32 reason) override { aReasons.push_back(reason); }
    IPremiumShowChannelHost* GetPremiumShowChannelHost() override { return nullptr; }
    // Off by default, so the revision check timer only counts up and does not start over unless a
    // test turns this on.
    bool bMayCheckRevision = false;
    bool MayCheckRevision() override { return bMayCheckRevision; }
};

// Records what the schedule posts. A payload arrives as a number holding an IObject pointer, and
// ObjectAs tests its type before use. A payload of another type is dropped, so the test then fails
// on the count. Values are copied out because the tests read them after the handler has returned.
struct SEvents {
    u32 uLoaded = 0;
    std::vector<CEventDataScheduleForecast> aForecasts;
    std::vector<i32> aAssetChannels;
    std::vector<CChannelDatabasesRig::SError> aErrors;
    void OnLoaded(u32, u32, u32, uptr) { ++uLoaded; }
    void OnForecast(u32, u32, u32, uptr value) {
        if (auto* e = ObjectAs<CEventDataScheduleForecast>(reinterpret_cast<IObject*>(value))) aForecasts.push_back(*e);
    }
    void OnAssetChannel(u32, u32, u32, uptr value) {
        if (auto* e = ObjectAs<CEventScheduledAssetChannelChanged>(reinterpret_cast<IObject*>(value)))
            aAssetChannels.push_back(e->m_iChannel);
    }
    void OnError(u32, u32, u32, uptr value) {
        // The four words are stored as source, code, C and D, the order in which the not-found
        // test compares them with 1, 0, 3, 2.
        if (auto* e = ObjectAs<CEventDataOnlineError>(reinterpret_cast<IObject*>(value)))
            aErrors.push_back({{e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD}, e->m_szOptionKey.c_str(),
                               e->m_szDescriptionKey.c_str()});
    }
};

// Runs one schedule over database files the test fills first. The usual order is rows into the
// files, Open, Make, SetDatabase and then frames, and Load does whatever of that is still to be
// done. The fixture owns the schedule until a test registers it. From then on the registry does,
// and the test must set the pointer to null.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the whole process, so an earlier test may have
        // initialised it already.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Has to be read before Create, as afterwards there is a config in either case. TearDown
        // destroys the config only if this fixture made it, and otherwise just puts the saved
        // default channel back.
        m_bMadeConfig = GameConfig::Get() == nullptr;
        config = GameConfig::Create();
        m_iDefault = config->QBTVDefaultChannelID;
        config->QBTVDefaultChannelID = 1;
        ScheduleTimeSource::Set(Now);
        // The host and the time source are in place before a test makes its schedule, so the
        // schedule can ask them from its first update on.
        CSchedule::InstallHost(&host);
        EventManager& ev = EventManager::Instance();
        ev.Subscribe("EVENT_QBTV_SCHEDULE_LOADED", EventDelegate(&events, &SEvents::OnLoaded));
        ev.Subscribe("EVENT_SCHEDULE_FORECAST", EventDelegate(&events, &SEvents::OnForecast));
        ev.Subscribe("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED", EventDelegate(&events, &SEvents::OnAssetChannel));
        ev.Subscribe("ERROR_ONLINE", EventDelegate(&events, &SEvents::OnError));
    }
    // The schedule goes first, while the connection, the host and the time source it uses are
    // still there. Deleting null does nothing, which covers the tests that handed their schedule
    // to the registry.
    void TearDown() override {
        delete schedule;
        schedule = nullptr;
        EventManager& ev = EventManager::Instance();
        // The delegates point into this fixture while the event manager lives on, so they must be
        // removed before the fixture is destroyed. Each is built again from the same object and
        // method to match the one subscribed.
        ev.Unsubscribe("EVENT_QBTV_SCHEDULE_LOADED", EventDelegate(&events, &SEvents::OnLoaded));
        ev.Unsubscribe("EVENT_SCHEDULE_FORECAST", EventDelegate(&events, &SEvents::OnForecast));
        ev.Unsubscribe("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED", EventDelegate(&events, &SEvents::OnAssetChannel));
        ev.Unsubscribe("ERROR_ONLINE", EventDelegate(&events, &SEvents::OnError));
        db.reset();
        registry.Shutdown();
        CSchedule::InstallHost(nullptr);
        ScheduleTimeSource::Set(nullptr);
        config->QBTVDefaultChannelID = m_iDefault;
        if (m_bMadeConfig) GameConfig::Destroy();
    }

    // Writes to the file and not through the schedule's connection, which is read-only. The id and
    // the sort index are separate so that a test can tell list order from id order: ids 4 and 1
    // with sort indexes 2 and 1 are listed as 1, 4.
    void Channel(i32 id, i32 sort, i32 tutorial = 0, i32 logo = 0, i32 rivals = 0) {
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO Channel(Id, Title, Description, IsTutorial, LogoImageRevision, RivalsImageRevision, "
                  "SortIndex) VALUES(" + std::to_string(id) + ", 'Channel " + std::to_string(id) + "', 'd', " +
                      std::to_string(tutorial) + ", " + std::to_string(logo) + ", " + std::to_string(rivals) + ", " +
                      std::to_string(sort) + ");");
    }
    // The table has its own sort indexes and is listed after the day's channels: channel 30 with
    // sort index 1 still follows channel 4 with sort index 2. There is no tutorial column to fill,
    // as the schedule's statement for this table supplies a constant 1.
    void OnboardingChannel(i32 id, i32 sort) {
        files.Sql(CChannelDatabases::SLOT_ONBOARDING,
                  "INSERT INTO OnboardingChannel(Id, Title, Description, LogoImageRevision, SortIndex) VALUES(" +
                      std::to_string(id) + ", 'Tour', 'd', 3, " + std::to_string(sort) + ");");
    }
    // A track of the channel starting offset ms from now, lasting length ms.
    void Track(i32 channel, i32 trackId, i64 offsetMs, i64 lengthMs) {
        // The definition is added only if the id has none yet, so one track can be scheduled
        // several times without a second definition row that would double it in a join.
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                  "INSERT INTO Track(Id, Title, Artist, Length) SELECT " + std::to_string(trackId) + ", 'T" +
                      std::to_string(trackId) + "', 'A', 100 WHERE NOT EXISTS (SELECT 1 FROM Track WHERE Id = " +
                      std::to_string(trackId) + ");");
        // The start is kNowMs plus the offset. An offset of -1000 with a length of 60000 gives a
        // track that began a second ago and ends at +59000, so a track at offset 59000 follows it
        // without a gap.
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO ScheduledTrack(ChannelId, TrackId, StartTimeStamp, PlayLength, IsPlayable) VALUES(" +
                      std::to_string(channel) + ", " + std::to_string(trackId) + ", " +
                      std::to_string(kNowMs + offsetMs) + ", " + std::to_string(lengthMs) + ", 1);");
    }

    // The main connection as the channel databases leave it: the day
    // schedule opened, the others attached.
    void Open() {
        // Opened read-only, so a test adds its rows through the files, also while this connection
        // is open.
        db = std::make_unique<CDatabase>();
            db->Open(files.Path(CChannelDatabases::SLOT_DAY_SCHEDULE).c_str(), SQLITE_OPEN_READONLY, nullptr);
        ASSERT_TRUE(db->IsOpen());
        db->SetFirstUse(false);
        const struct {
            u32 slot;
            const char* name;
        } attach[] = {{CChannelDatabases::SLOT_DEFINITIONS, "Definitions"},
                      {CChannelDatabases::SLOT_EPG, "EpgSchedule"},
                      {CChannelDatabases::SLOT_ONBOARDING, "Onboarding"}};
        // Execute only queues the statement, so its result says nothing yet about the attach
        // having run. The Drain below waits until the worker has run them, before the schedule
        // puts its own queries on the connection.
        for (const auto& a : attach) ASSERT_TRUE(db->Execute(("ATTACH '" + files.Path(a.slot) + "' AS " + a.name).c_str()));
        Drain();
    }
    // The new schedule has no connection. A test that needs it in the registry calls this,
    // registers it and then calls Load, which keeps a schedule that already exists.
    void Make() {
        schedule = new CSchedule();
    }
    // The connection is updated first so that the schedule can use finished queries in the same
    // frame. Dispatch comes last, so events posted by either are delivered before the frame ends.
    // Both db and schedule must exist.
    void Frame() {
        db->Update();
        schedule->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    // Leaves out the schedule's update, so it also works before there is a schedule, and a caller
    // that wants the results taken up runs a Frame afterwards. It returns void because ASSERT_TRUE
    // can only be used in such a function.
    void Drain() {
        ASSERT_TRUE(WaitWallTime([&] { return !db->HasPendingRequests(); }, [&] {
            db->Update();
            EventManager::Instance().Dispatch();
        }));
    }
    // Reads the list and runs frames until the first channel queries end.
    void Load() {
        // What the test has already opened or made is kept. The list counts as loaded before the
        // channels' own queries have ended, so Drain waits for those and the last Frame lets the
        // schedule act on their results.
        if (!db) Open();
        if (!schedule) Make();
        schedule->SetDatabase(db.get());
        ASSERT_TRUE(WaitWallTime([&] { return schedule->IsListLoaded(); }, [&] { Frame(); }));
        Drain();
        Frame();
    }
    // Ids in list order. The premium-show channel is not among them, although FindChannel finds it
    // under -2.
    std::vector<i32> Ids() {
        std::vector<i32> ids;
        for (u32 i = 0; i < schedule->GetChannelCount(); ++i) ids.push_back(i32(schedule->GetChannelAt(i)->GetChannelId()));
        return ids;
    }

    // Declared before the connection, so it is destroyed after it and the files outlive whatever
    // has them open.
    CChannelDatabaseFiles files;
    ServiceRegistry registry;
    std::unique_ptr<CDatabase> db;
    // A raw pointer because ownership can pass to the registry. It must be null by the time
    // TearDown runs if that has happened, or the schedule would be deleted twice.
    CSchedule* schedule = nullptr;
    CTestScheduleHost host;
    SEvents events;
    CGameConfig* config = nullptr;

private:
    bool m_bMadeConfig = false;
    i32 m_iDefault = 0;
};

// An id or an index of -1 stands for no channel. GetCurrentChannel hands out an unsigned id and
// cannot carry that value, so it reports the case by returning false.
TEST_F(ScheduleTest, StartsEmptyAndUnloaded) {
    Make();
    EXPECT_EQ(schedule->GetChannelCount(), 0u);
    EXPECT_EQ(schedule->GetCurrentChannelId(), -1);
    EXPECT_EQ(schedule->GetPreviousChannelId(), -1);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), -1);
    EXPECT_EQ(schedule->GetStartChannelId(), -1);
    EXPECT_EQ(schedule->GetCurrentChannelObject(), nullptr);
    EXPECT_FALSE(schedule->IsLoaded());
    EXPECT_EQ(schedule->GetChannelAt(0), nullptr);
    u32 channel = 0;
    EXPECT_FALSE(schedule->GetCurrentChannel(channel));
}

TEST_F(ScheduleTest, ReadsBothChannelListsInSortOrderAndStartsOnTheDefaultChannel) {
    // Channel 4 is written before channel 1 but sorts after it, so the expected order can come
    // only from the sort index and not from the order of insertion.
    Channel(4, 2, 0, 11, 12);
    Channel(1, 1);
    OnboardingChannel(30, 1);
    Track(1, 100, -1000, 60000);
    Track(4, 101, -1000, 60000);
    Load();
    EXPECT_EQ(Ids(), (std::vector<i32>{1, 4, 30}));
    EXPECT_FALSE(schedule->GetChannelAt(0)->IsTutorial());
    EXPECT_TRUE(schedule->GetChannelAt(2)->IsTutorial()) << "every onboarding channel is a tutorial channel";
    EXPECT_STREQ(schedule->GetChannelAt(1)->GetTitle(), "Channel 4");
    EXPECT_EQ(schedule->GetChannelAt(1)->GetLogoImageRevision(), 11u);
    EXPECT_EQ(schedule->GetChannelAt(1)->GetRivalsImageRevision(), 12u);
    EXPECT_EQ(schedule->GetChannelAt(3), nullptr);
    EXPECT_EQ(schedule->GetStartChannelId(), 1);
    EXPECT_EQ(schedule->GetCurrentChannelId(), 1);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), 0);
    EXPECT_EQ(events.uLoaded, 1u);
    // Only the first reason is compared, as the change to the start channel may post more after
    // it.
    ASSERT_FALSE(host.aReasons.empty());
    EXPECT_EQ(host.aReasons.front(), 2u) << "the schedule has loaded";
    // The game's and the watermark's view.
    u32 current = 0;
    ASSERT_TRUE(schedule->GetCurrentChannel(current));
    EXPECT_EQ(current, 1u);
    // The cast selects the interface's lookup by unsigned id, which returns an SItem with the
    // image revisions. CSchedule's own lookup by signed id returns the channel object instead,
    // which is why other tests write i32(...) around the id.
    const IChannelScheduleFeature::SItem* item = static_cast<IChannelScheduleFeature*>(schedule)->FindChannel(4u);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->auLogoRef[0], 11u);
    EXPECT_EQ(item->auLogoRef[1], 12u);
    // Loaded once; later frames post nothing more.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(events.uLoaded, 1u);
}

TEST_F(ScheduleTest, WaitsForTheSavedGameBeforeChoosingTheStartChannel) {
    Channel(1, 1);
    Track(1, 100, -1000, 60000);
    host.bSaveLoaded = false;
    Open();
    Make();
    schedule->SetDatabase(db.get());
    // Waits for the queries and not for the list, since the list cannot become loaded while the
    // saved game is missing. The frames after it show that the schedule keeps holding back with
    // all of its data at hand.
    ASSERT_TRUE(WaitWallTime([&] { return schedule->AreQueriesDone(); }, [&] { Frame(); }));
    Drain();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(schedule->IsListLoaded());
    EXPECT_EQ(schedule->GetCurrentChannelId(), -1);
    host.bSaveLoaded = true;
    Frame();
    EXPECT_TRUE(schedule->IsListLoaded());
    EXPECT_EQ(schedule->GetCurrentChannelId(), 1);
}

// None of these channels has a track, so the table also shows that choosing the start channel does
// not look at what is queued. Whether the chosen channel can be shown is decided later, when the
// schedule changes to it.
TEST_F(ScheduleTest, TheStartChannelFollowsTheRememberedChannelOnlyWhenTheDefaultIsOne) {
    Channel(1, 1);
    Channel(7, 2);
    OnboardingChannel(9, 1);
    Load();
    const struct {
        i32 iDefault;
        bool bGameLayer;
        i32 iRemembered;
        i32 iExpected;
    } cases[] = {
        {1, true, 7, 7},    // remembered, present and not a tutorial channel
        {1, true, 8, 1},    // remembered but not in the list
        {1, true, 9, 1},    // remembered but a tutorial channel
        {1, false, 7, 1},   // no game layer
        {3, true, 7, 3},    // another default: taken as it is, even absent
        {7, true, 1, 7},
    };
    for (const auto& c : cases) {
        config->QBTVDefaultChannelID = c.iDefault;
        host.bGameLayer = c.bGameLayer;
        host.iRemembered = c.iRemembered;
        // The default and the remembered channel are read again on each call, so one loaded
        // schedule serves for all the cases.
        schedule->SelectStartChannel();
        EXPECT_EQ(schedule->GetStartChannelId(), c.iExpected)
            << "default " << c.iDefault << ", remembered " << c.iRemembered << ", layer " << c.bGameLayer;
    }
}

// The list order is 5, 2, 3. Channel 5 has nothing queued, so the search from the front of the
// list stops at 2, even though 3 is the channel current before the call.
TEST_F(ScheduleTest, ChangingToAChannelWithoutQueuedTracksFallsBackToTheFirstAvailable) {
    Channel(5, 1);
    Channel(2, 2);
    Channel(3, 3);
    Track(2, 100, -1000, 60000);
    Track(3, 101, -1000, 60000);
    config->QBTVDefaultChannelID = 3;
    Load();
    ASSERT_EQ(schedule->GetCurrentChannelId(), 3);
    // Checks the ground for the fallback: the requested channel must be empty and the expected one
    // must not be, or the change below would prove nothing.
    ASSERT_EQ(schedule->FindChannel(i32(5))->GetQueuedTrackCount(), 0u);
    ASSERT_NE(schedule->FindChannel(i32(2))->GetQueuedTrackCount(), 0u);
    host.aReasons.clear();
    // True means that some channel could be shown, not that it is the one asked for. Callers have
    // to read the current id to learn where they ended up.
    EXPECT_TRUE(schedule->ChangeChannel(5, 4));
    EXPECT_EQ(schedule->GetCurrentChannelId(), 2);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), 1);
    EXPECT_EQ(schedule->GetCurrentChannelObject(), schedule->GetChannelAt(1));
    EXPECT_EQ(host.aReasons, (std::vector<u32>{4, 11})) << "the caller's reason, then the fallback's";
    // A known channel with tracks: no fallback, reason 0 posts nothing.
    host.aReasons.clear();
    EXPECT_TRUE(schedule->ChangeChannel(3, 0));
    EXPECT_EQ(schedule->GetCurrentChannelId(), 3);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), 2);
    EXPECT_TRUE(host.aReasons.empty());
    EXPECT_TRUE(events.aErrors.empty());
}

// The list still counts as loaded when no channel can be shown, so Load returns normally here. The
// failed change to the start channel posts the first error, and each failed ChangeChannel after it
// posts one of its own.
TEST_F(ScheduleTest, WithoutAnyChannelToShowTheNotFoundDialogIsPosted) {
    Channel(5, 1);
    OnboardingChannel(9, 1);
    Load();
    // Loaded with channels but none has tracks: the start channel change failed.
    EXPECT_EQ(schedule->GetCurrentChannelObject(), nullptr);
    EXPECT_EQ(schedule->GetCurrentChannelId(), -1);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), -1);
    ASSERT_EQ(events.aErrors.size(), 1u);
    const CChannelDatabasesRig::SError& e = events.aErrors[0];
    EXPECT_EQ(std::vector<i32>(e.aiWords, e.aiWords + 4), (std::vector<i32>{1, 0, 3, 2}));
    EXPECT_EQ(e.title, "STR_CHANNEL_NOT_FOUND_ERROR_MESSAGE_TITLE");
    EXPECT_EQ(e.message, "STR_CHANNEL_NOT_FOUND_ERROR_MESSAGE_DESC");
    EXPECT_FALSE(schedule->ChangeChannel(9, 0));
    // Read with no Dispatch in between, so this relies on the error being delivered within the
    // ChangeChannel call.
    EXPECT_EQ(events.aErrors.size(), 2u);
    EXPECT_FALSE(schedule->SelectFirstAvailableChannel());
}

// With the premium show current the index is -1 but the channel object is not null, so an index of
// -1 alone does not mean that no channel is current. The previous id is written on the way into
// the show and left alone on the way back.
TEST_F(ScheduleTest, ThePremiumShowChannelBecomesCurrentAndKeepsThePreviousId) {
    Channel(2, 1);
    Track(2, 100, -1000, 60000);
    Load();
    ASSERT_NE(schedule->GetPremiumShowChannel(), nullptr);
    EXPECT_TRUE(schedule->IsLoaded());
    EXPECT_EQ(schedule->FindChannel(i32(-2)), schedule->GetPremiumShowChannel());
    ASSERT_EQ(schedule->GetCurrentChannelId(), 2);
    EXPECT_TRUE(schedule->ChangeChannel(-2, 0));
    EXPECT_EQ(schedule->GetCurrentChannelId(), -2);
    EXPECT_EQ(schedule->GetPreviousChannelId(), 2);
    EXPECT_EQ(schedule->GetCurrentChannelIndex(), -1);
    EXPECT_EQ(schedule->GetCurrentChannelObject(), schedule->GetPremiumShowChannel());
    // Back to a listed channel; the previous id stays as it was.
    EXPECT_TRUE(schedule->ChangeChannel(2, 0));
    EXPECT_EQ(schedule->GetCurrentChannelId(), 2);
    EXPECT_EQ(schedule->GetPreviousChannelId(), 2);
}

TEST_F(ScheduleTest, WithoutThePremiumShowChannelItsIdFallsBack) {
    Channel(2, 1);
    Track(2, 100, -1000, 60000);
    Load();
    // Takes the listed channels, the premium-show channel and the current id away together. The
    // change to -2 then finds neither its target nor a channel to fall back to, which gives the
    // single error counted below.
    schedule->ClearChannels();
    EXPECT_EQ(schedule->GetPremiumShowChannel(), nullptr);
    EXPECT_FALSE(schedule->IsLoaded()) << "loaded needs the premium-show channel";
    EXPECT_EQ(schedule->GetChannelCount(), 0u);
    EXPECT_EQ(schedule->GetCurrentChannelId(), -1);
    EXPECT_FALSE(schedule->ChangeChannel(-2, 0));
    EXPECT_EQ(events.aErrors.size(), 1u);
}

// Handing over the same connection again reads the list again. Channels 1 and 2 are recognised by
// id and not added twice, channel 3 is new, and the loaded event is not repeated.
TEST_F(ScheduleTest, ASecondReadOfTheListAddsOnlyNewChannelsAndTellsOfTheCurrentOne) {
    Channel(1, 1);
    Channel(2, 2);
    Track(1, 100, -1000, 60000);
    Load();
    ASSERT_EQ(schedule->GetCurrentChannelId(), 1);
    Channel(3, 3);
    schedule->SetDatabase(db.get());
    Drain();
    Frame();
    EXPECT_EQ(Ids(), (std::vector<i32>{1, 2, 3}));
    EXPECT_EQ(events.aAssetChannels, (std::vector<i32>{1})) << "the current channel's row came again";
    EXPECT_EQ(events.uLoaded, 1u);
}

// The sort index equals the id, so the rows kept are exactly 1 to 64: index 63 holds id 64, and 65
// is the first one left out.
TEST_F(ScheduleTest, RowsBeyondSixtyFourChannelsAreIgnored) {
    std::string sql;
    for (int i = 1; i <= 70; ++i)
        sql += "INSERT INTO Channel(Id, Title, SortIndex, IsTutorial) VALUES(" + std::to_string(i) + ", 'c', " +
               std::to_string(i) + ", 0);";
    files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE, sql);
    Track(1, 100, -1000, 60000);
    Load();
    ASSERT_EQ(schedule->GetChannelCount(), 64u);
    EXPECT_EQ(schedule->GetChannelAt(63)->GetChannelId(), 64u);
    EXPECT_EQ(schedule->FindChannel(i32(65)), nullptr);
}

// At the fixed time track 100 runs from -1 s to +59 s, and 101 and 102 start at +59 s and +119 s.
// So 100 is the current one and 101 the next. The two events only mark a forecast as pending, and
// the next update posts one and clears the mark.
TEST_F(ScheduleTest, TwoSongBeginsBeforeOneUpdateGiveOneForecastOfNowAndNext) {
    Channel(1, 1);
    Track(1, 100, -1000, 60000);
    Track(1, 101, 59000, 60000);
    Track(1, 102, 119000, 60000);
    Load();
    ASSERT_EQ(schedule->GetCurrentChannelId(), 1);
    ASSERT_GE(schedule->GetCurrentChannelObject()->GetQueuedTrackCount(), 2u);
    // Drops forecasts posted while loading, so the count below covers the two events alone.
    events.aForecasts.clear();
    EventManager::Instance().PostKind1(CEventName("EVENT_SONG_BEGIN"), 0, 0);
    EventManager::Instance().PostKind1(CEventName("EVENT_SONG_BEGIN"), 0, 0);
    EXPECT_TRUE(schedule->IsForecastPending());
    Frame();
    // The first frame already delivers the forecast. The second would bring out a surplus one.
    Frame();
    ASSERT_EQ(events.aForecasts.size(), 1u);
    EXPECT_EQ(events.aForecasts[0].m_tCurrent.m_tStart.GetMs(), kNowMs - 1000);
    EXPECT_EQ(events.aForecasts[0].m_tNext.m_tStart.GetMs(), kNowMs + 59000) << "the first start after now";
    EXPECT_FALSE(schedule->IsForecastPending());
}

TEST_F(ScheduleTest, ForecastNextIsEmptyWhenNothingStartsLater) {
    Channel(1, 1);
    Track(1, 100, -1000, 60000);
    Load();
    events.aForecasts.clear();
    EventManager::Instance().PostKind1(CEventName("EVENT_SONG_BEGIN"), 0, 0);
    Frame();
    ASSERT_EQ(events.aForecasts.size(), 1u);
    EXPECT_EQ(events.aForecasts[0].m_tCurrent.m_tStart.GetMs(), kNowMs - 1000);
    // With no later start the next track is left as constructed, so it is compared with a fresh
    // one and not with a fixed number.
    EXPECT_EQ(events.aForecasts[0].m_tNext.m_tStart.GetMs(), SScheduledTrack().m_tStart.GetMs());
}

// Calls PostForecast directly because Frame needs a connection and this test opens none.
TEST_F(ScheduleTest, NoForecastWithoutACurrentChannel) {
    Make();
    EventManager::Instance().PostKind1(CEventName("EVENT_SONG_BEGIN"), 0, 0);
    schedule->PostForecast();
    EXPECT_TRUE(events.aForecasts.empty());
    EXPECT_TRUE(schedule->IsForecastPending()) << "kept for when a channel is current";
}

// With no query waiting the schedule drops the connection inside the call. The release delegate is
// needed only when it has to wait.
TEST_F(ScheduleTest, AnIdleConnectionIsLetGoAtOnceWhenTheDatabasesChange) {
    Channel(1, 1);
    Track(1, 100, -1000, 60000);
    Load();
    ASSERT_EQ(schedule->GetDatabase(), db.get());
    schedule->OnDatabasesChanged();
    EXPECT_EQ(schedule->GetDatabase(), nullptr);
    EXPECT_FALSE(schedule->HasReleaseDelegate());
}

// A schedule with queries still queued cannot let go at once. It adds a pending load to the
// databases, which holds their close back, and keeps a release delegate. When its queries have
// ended it drops the connection, the pending load and the delegate.
TEST_F(ScheduleTest, ABusyConnectionHoldsTheDatabasesCloseUntilItsQueriesEnd) {
    auto* databases = new CChannelDatabases();
    IRegistered* d = databases;
    ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
    Channel(1, 1);
    Track(1, 100, -1000, 60000);
    Load();
    // A long query keeps the worker busy.
    ASSERT_TRUE(db->Execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
                            "SELECT count(*) FROM c;"));
    // If the query were already done, the call below would take the idle path and the test would
    // check the wrong case.
    ASSERT_TRUE(db->HasPendingRequests());
    schedule->OnDatabasesChanged();
    EXPECT_EQ(schedule->GetDatabase(), db.get());
    EXPECT_EQ(databases->GetPendingLoads(), 1u);
    EXPECT_TRUE(schedule->HasReleaseDelegate());
    EXPECT_FALSE(schedule->IsChannelDatabaseReady());
    ASSERT_TRUE(WaitWallTime([&] { return schedule->GetDatabase() == nullptr; }, [&] { Frame(); }));
    EXPECT_EQ(databases->GetPendingLoads(), 0u);
    EXPECT_FALSE(schedule->HasReleaseDelegate());
}

// Id 0 reads the day's channels and id 1 the onboarding ones, with a constant 1 in place of the
// tutorial column. Id 14 is a gap in the numbering, and an unknown or negative id gives null.
TEST_F(ScheduleTest, TheStatementTableNamesEachIdOnce) {
    Make();
    EXPECT_STREQ(schedule->FindChannelStatement(0),
                 "SELECT Channel.Id, Channel.Title, Channel.Description, Channel.IsTutorial, Channel.LogoImageRevision, "
                 "Channel.RivalsImageRevision, Channel.EncryptionKey, Channel.EncryptionCounter FROM Channel ORDER BY "
                 "Channel.SortIndex;");
    ASSERT_NE(schedule->FindChannelStatement(1), nullptr);
    EXPECT_NE(std::string(schedule->FindChannelStatement(1)).find("1 As 'IsTutorial'"), std::string::npos);
    for (i32 id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}) EXPECT_NE(schedule->FindChannelStatement(id), nullptr) << id;
    EXPECT_EQ(schedule->FindChannelStatement(14), nullptr);
    EXPECT_EQ(schedule->FindChannelStatement(-1), nullptr);
    // The comparison is strict, so a track that starts exactly at the given time is not read a
    // second time.
    EXPECT_NE(std::string(schedule->FindChannelStatement(3)).find("> @startTimeOfLastTrackInBuffer"), std::string::npos);
}

// The periodic revision check: the timer counts up and starts over once it
// passes the databases' pause, but only while the host allows the check.
TEST_F(ScheduleTest, TheRevisionCheckTimerStartsOverPastThePauseOnlyWhileChecksAreAllowed) {
    auto* databases = new CChannelDatabases();
    IRegistered* d = databases;
    ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
    const f32 pause = f32(databases->GetRefreshSeconds());
    struct Case {
        bool allowed;
        f32 start, elapsed, after;
    };
    // The limit itself does not count as passed: a timer standing at the pause with nothing added
    // stays there. A quarter second more starts it over at 0 and not at the surplus 0.25. With
    // checks not allowed it goes on counting to the pause plus 0.25.
    for (const Case& c : {Case{true, 0.0f, 0.25f, 0.25f}, Case{true, pause, 0.0f, pause}, Case{true, pause, 0.25f, 0.0f},
                          Case{false, pause, 0.25f, pause + 0.25f}}) {
        Make();
        host.bMayCheckRevision = c.allowed;
        schedule->SetRevisionCheckTimer(c.start);
        schedule->Update(c.elapsed);
        EXPECT_FLOAT_EQ(schedule->GetRevisionCheckTimer(), c.after) << c.allowed << " " << c.start << " " << c.elapsed;
        EXPECT_EQ(schedule->GetUpdateCount(), 1u);
        // Each case needs a new schedule because the update count must read 1, and Make overwrites
        // the pointer without deleting the old one.
        delete schedule;
        schedule = nullptr;
    }
}

// A failed revision answer sets the schedule's timer to the pause, so the
// next frame checks again.
TEST_F(ScheduleTest, AFailedRevisionAnswerMakesTheNextFrameCheckAgain) {
    auto* databases = new CChannelDatabases();
    IRegistered* d = databases;
    ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
    Make();
    // Between this call and Shutdown the schedule listens for failed revision answers. After
    // Shutdown the same answer leaves its timer alone.
    schedule->Initialise(nullptr);
    host.bMayCheckRevision = true;
    schedule->Update(0.5f);
    ASSERT_FLOAT_EQ(schedule->GetRevisionCheckTimer(), 0.5f);
    const u8 validator[17] = {};
    databases->OnRevisionDownloaded(5, SDownloadData{}, validator);
    EXPECT_FLOAT_EQ(schedule->GetRevisionCheckTimer(), f32(databases->GetRefreshSeconds()));
    // The answer has put the timer exactly at the pause, which is not past it yet. Adding 0.016 s
    // passes it, so the timer starts over at 0.
    schedule->Update(0.016f);
    EXPECT_FLOAT_EQ(schedule->GetRevisionCheckTimer(), 0.0f) << "checked at once";
    schedule->Shutdown();
    databases->OnRevisionDownloaded(5, SDownloadData{}, validator);
    EXPECT_FLOAT_EQ(schedule->GetRevisionCheckTimer(), 0.0f) << "a shut-down schedule takes no timer";
}

// The log-in heartbeat.
struct CTestRewards final : ILogInRewards {
    CTimeValue tNow;
    // The action is copied into a string, so the record does not depend on how long the caller's
    // text lives.
    struct SRequest {
        u64 time;
        u8 flag;
        std::string action;
    };
    std::vector<SRequest> aRequests;
    CTimeValue GetTime() override { return tNow; }
    void SendDailyAwardRequest(u64 t, u8 flag, const char* action) override { aRequests.push_back({t, flag, action}); }
};

class LogInHeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The heartbeat's rewards pointer is shared by the class, and this object belongs to the
        // fixture, so TearDown must clear the pointer before the fixture is destroyed.
        CQBTVLogInHeartbeat::InstallRewards(&rewards);
    }
    void TearDown() override { CQBTVLogInHeartbeat::InstallRewards(nullptr); }
    CTestRewards rewards;
};

TEST_F(LogInHeartbeatTest, AChannelModeStartSendsOneLogInInWholeSecondsAndRestartsTheCount) {
    // Ends in 999 ms to show that the time is cut down to whole seconds: 1234567890999 ms is sent
    // as 1234567890 and not rounded up.
    rewards.tNow = CTimeValue::FromMs(1234567890999);
    CQBTVLogInHeartbeat heartbeat;
    EXPECT_EQ(heartbeat.m_dElapsedSeconds, 0.0);
    EXPECT_EQ(heartbeat.m_bPaused, 0);
    EXPECT_EQ(heartbeat.m_uTicksPerSecond, Time::GetTicksPerSecond());
    // Advance takes an absolute tick count and not a difference, so the test adds to the last
    // count seen. This also keeps it independent of the real clock.
    heartbeat.Advance(heartbeat.m_uLastTicks + 3 * heartbeat.m_uTicksPerSecond);
    EXPECT_DOUBLE_EQ(heartbeat.m_dElapsedSeconds, 3.0);
    EventManager::Instance().PostKind1(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), 0, 0);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(rewards.aRequests.size(), 1u);
    EXPECT_EQ(rewards.aRequests[0].time, 1234567890u);
    EXPECT_EQ(rewards.aRequests[0].flag, 1);
    EXPECT_EQ(rewards.aRequests[0].action, "LogIn");
    EXPECT_EQ(heartbeat.m_dElapsedSeconds, 0.0);
}

// While paused the last tick count still moves on to start + 5 s. The step to start + 7 s
// therefore adds 2 seconds. Had the last count stood still, it would have added all 7.
TEST_F(LogInHeartbeatTest, APausedCountDoesNotAdvanceButFollowsTheClock) {
    CQBTVLogInHeartbeat heartbeat;
    const u64 start = heartbeat.m_uLastTicks;
    const u64 rate = heartbeat.m_uTicksPerSecond;
    heartbeat.m_bPaused = 1;
    heartbeat.Advance(start + 5 * rate);
    EXPECT_EQ(heartbeat.m_dElapsedSeconds, 0.0);
    EXPECT_EQ(heartbeat.m_uLastTicks, start + 5 * rate);
    heartbeat.m_bPaused = 0;
    heartbeat.Advance(start + 7 * rate);
    EXPECT_DOUBLE_EQ(heartbeat.m_dElapsedSeconds, 2.0) << "the paused time is not counted afterwards";
}

// The inner braces end the heartbeat's life before the event is posted, so the test depends on its
// destructor removing the subscription.
TEST_F(LogInHeartbeatTest, AHeartbeatGoneHearsNoMoreStarts) {
    { CQBTVLogInHeartbeat heartbeat; }
    EventManager::Instance().PostKind1(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), 0, 0);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(rewards.aRequests.empty());
}
}  // namespace

namespace {

// The session state's own view of the schedule answers from the registered
// schedule: the list, each channel's content, the current and previous
// channel, a change with its reason, and the listener renewal.
TEST_F(ScheduleTest, TheSessionsViewAnswersFromTheRegisteredSchedule) {
    Channel(5, 1);
    Channel(2, 2);
    OnboardingChannel(30, 1);
    Track(2, 100, -1000, 60000);
    config->QBTVDefaultChannelID = 2;
    Make();
    // Registered before Load, as the session's view finds the schedule through the registry. Load
    // sees that one exists and does not make another.
    IRegistered* r = schedule;
    ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
    Load();
    IQBTVSessionSchedule& view = IQBTVSessionSchedule::Current();
    ASSERT_TRUE(view.IsLoaded());
    EXPECT_EQ(view.GetChannelCount(), 3u);
    IQBTVSessionSchedule::SChannel c;
    ASSERT_TRUE(view.GetChannelAt(1, c));
    EXPECT_EQ(c.m_uId, 2u);
    EXPECT_FALSE(c.m_bTutorial);
    EXPECT_EQ(c.m_uQueuedTracks, schedule->GetChannelAt(1)->GetQueuedTrackCount());
    EXPECT_GT(c.m_uQueuedTracks, 0u);
    ASSERT_TRUE(view.GetChannelAt(2, c));
    EXPECT_EQ(c.m_uId, 30u);
    EXPECT_TRUE(c.m_bTutorial);
    EXPECT_FALSE(view.GetChannelAt(3, c));
    EXPECT_EQ(view.GetCurrentChannelId(), 2);
    EXPECT_EQ(view.GetCurrentChannelIndex(), 1);

    host.aReasons.clear();
    EXPECT_TRUE(view.ChangeChannel(5, 4));
    // The 11 comes from the schedule's own fallback, which shows that the view passes the change
    // on instead of only setting an id.
    EXPECT_EQ(host.aReasons, (std::vector<u32>{4, 11})) << "the real change: the empty channel falls back";
    EXPECT_EQ(view.GetCurrentChannelId(), 2);

    ASSERT_TRUE(schedule->ChangeChannel(CSchedule::kPremiumShowChannelId, 0));
    EXPECT_TRUE(view.IsCurrentPremiumShow());
    EXPECT_EQ(view.GetPreviousChannelId(), 2);

    auto* databases = new CChannelDatabases();
    IRegistered* d = databases;
    ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
    view.RenewDatabaseListeners(*databases);
    view.RenewDatabaseListeners(*databases);
    EXPECT_EQ(databases->GetOpenedListenerCount(), 1u) << "a listener already there is not added again";
    EXPECT_EQ(databases->GetClosedListenerCount(), 1u);

    // The registry owns the schedule now.
    schedule = nullptr;
    // Done here and not left to TearDown, which resets the connection before it shuts the registry
    // down. The schedule has to go while its connection still exists.
    registry.Shutdown();
}

// The on-now option reads the registered schedule: the programme whose
// start and end hold the schedule's time, with the channel's and the
// programme's art.
TEST_F(ScheduleTest, TheOnNowOptionShowsTheProgrammeOnNowWithItsArt) {
    // The logo revision 7 comes back in the channel image's expected address, as the programme's 9
    // does in the background's. Different numbers show that the two are not mixed up.
    Channel(1, 1, 0, 7);
    Channel(2, 2);
    Track(1, 100, -1000, 60000);
    Track(2, 101, -1000, 60000);
    files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
              "INSERT INTO Programme(Id, Title, Description, Length, SquareImageRevision) VALUES"
              "(55, 'Morning Show', 'd', 3600000, 9), (56, 'Later Show', 'd', 3600000, 4);");
    // Programme 55 began a second ago and lasts an hour, so it holds the fixed time. Programme 56
    // starts ten minutes later, which leaves channel 2 with a programme but nothing on now.
    files.Sql(CChannelDatabases::SLOT_EPG,
              "INSERT INTO ScheduledProgramme(ChannelId, ProgrammeId, StartTimeStamp) VALUES(1, 55, " +
                  std::to_string(kNowMs - 1000) + "), (2, 56, " + std::to_string(kNowMs + 600000) + ");");
    Make();
    IRegistered* r = schedule;
    ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
    Load();
    // Load does not promise that the programmes have been read. Channel 2 must have its own as
    // well, or its empty result below would only show that its data had not come yet.
    ASSERT_TRUE(WaitWallTime([&] { return schedule->FindChannel(1)->GetProgrammeCount() > 0 &&
                                          schedule->FindChannel(2)->GetProgrammeCount() > 0; },
                             [&] { Frame(); }));

    // Builds the expected address with the same key and location helpers, so the comparison checks
    // which kinds, ids and revisions the option picks and not how an address is spelled.
    const auto art = [](u32 assetKind, u32 contentKind, u32 id, u32 revision) {
        CFixedString<32> key;
        ContentKeyName::Make(key, contentKind, i32(id));
        CFixedString<260> location;
        ContentLocation::Build(location, assetKind, id, 0, key, revision);
        return std::string("img://") + location.c_str();
    };
    COnNowMenuOption option;
    option.SetChannel(1);
    EXPECT_STREQ(option.text.c_str(), "Morning Show");
    EXPECT_EQ(option.m_szChannelImageUrl.c_str(), art(14, 5, 1, 7));
    EXPECT_EQ(option.m_szBackgroundUrl.c_str(), art(15, 6, 55, 9));

    // Nothing on now, or no such channel: all empty, whatever was shown.
    for (u32 channel : {2u, 99u}) {
        // Fills the option with channel 1 first, so the empty strings afterwards prove that the
        // old values were cleared.
        option.SetChannel(1);
        option.SetChannel(channel);
        EXPECT_STREQ(option.text.c_str(), "") << channel;
        EXPECT_STREQ(option.m_szChannelImageUrl.c_str(), "") << channel;
        EXPECT_STREQ(option.m_szBackgroundUrl.c_str(), "") << channel;
    }

    // The registry owns the schedule now.
    schedule = nullptr;
    registry.Shutdown();
    option.SetChannel(1);
    EXPECT_STREQ(option.text.c_str(), "") << "no schedule";
}

}  // namespace

namespace {

// Reads only the first m_uCount entries of the array. In these tests an entry's name is its track
// id as text.
std::vector<std::string> EntryNames(const CSetlistPopulatorGameponentData& list) {
    std::vector<std::string> names;
    for (u32 i = 0; i < list.m_uCount; ++i) names.push_back(list.m_aEntries[i].m_szName.c_str());
    return names;
}

// The set list's view of the channel session, as the composition root
// installs it: the registered schedule's load state, the session record's
// requested channel and set-list type, and that channel's queued programme.
class SetlistChannelSessionTest : public ScheduleTest {
protected:
    void SetUp() override {
        ScheduleTest::SetUp();
        record = CQBTVSessionState::Create();
        // The requested channel and the set-list type are kept so that TearDown can put them back
        // before it calls Destroy.
        m_uRequested = record->GetRequestedChannelId();
        m_iType = record->GetSetlistType();
        AppChannelSessionViews::Install();
    }
    void TearDown() override {
        AppChannelSessionViews::Uninstall();
        record->SetRequestedChannelId(m_uRequested);
        record->SetSetlistType(m_iType);
        CQBTVSessionState::Destroy();
        // The registry owns the schedule, which lets go of the connection
        // as it goes: before the connection itself.
        schedule = nullptr;
        // The base TearDown calls this once more, on a registry that is then empty, and its delete
        // finds a null schedule.
        registry.Shutdown();
        ScheduleTest::TearDown();
    }
    // Channel 2's programme, back to back: one item ending 5 s from now,
    // then a minute, then half a minute.
    void Programme() {
        // Channel 5 gets no track on purpose, as the channel with nothing queued. Channel 2's
        // items meet at +5000 and +65000 ms and end at +95000, the bounds that the lookup cases
        // step around.
        Channel(5, 1);
        Channel(2, 2);
        Track(2, 99, -30000, 35000);
        Track(2, 100, 5000, 60000);
        Track(2, 101, 65000, 30000);
        config->QBTVDefaultChannelID = 2;
        // Only makes and registers the schedule. Nothing has been read until the test calls Load,
        // and one test checks the state in between.
        Make();
        IRegistered* r = schedule;
        ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
    }
    CQBTVSessionState* record = nullptr;

private:
    u32 m_uRequested = 0;
    i32 m_iType = 0;
};

TEST_F(SetlistChannelSessionTest, TheInstalledViewAnswersFromTheRealSchedule) {
    ISetlistChannelSession& view = ISetlistChannelSession::Get();
    ASSERT_EQ(&view, &AppChannelSessionViews::SetlistView());
    // No schedule registered yet.
    EXPECT_FALSE(view.IsScheduleLoaded());
    EXPECT_FALSE(view.IsSelectorScheduleLoaded());
    EXPECT_FALSE(view.HasChannelLoaded());
    SSetlistEntry tracks[4];
    // With no channel at all the answer is -1, while a channel whose own list is empty gives 0.
    EXPECT_EQ(view.GetChannelTracks(tracks, 4), -1);

    Programme();
    EXPECT_FALSE(view.IsScheduleLoaded()) << "registered but not read yet";
    Load();
    EXPECT_TRUE(view.HasChannelLoaded());
    ASSERT_TRUE(schedule->IsLoaded());
    EXPECT_TRUE(view.IsScheduleLoaded());
    EXPECT_TRUE(view.IsSelectorScheduleLoaded());

    const struct {
        i32 type;
        u32 expected;
    } types[] = {{0, 0}, {3, 3}, {2, 2}, {-1, 0}};
    // A negative type reads as 0, as the view returns an unsigned value.
    for (const auto& t : types) {
        record->SetSetlistType(t.type);
        EXPECT_EQ(view.GetSessionSetlistType(), t.expected) << t.type;
    }
}

TEST_F(SetlistChannelSessionTest, TheRequestedChannelsProgrammeAnswersItemsAtAndAfterATime) {
    Programme();
    Load();
    ISetlistChannelSession& view = ISetlistChannelSession::Get();
    SSetlistEntry e;
    EXPECT_FALSE(view.FindItemAt(kNowMs, e)) << "no channel requested";

    record->SetRequestedChannelId(2);
    ASSERT_GE(schedule->FindChannel(i32(2))->GetQueuedTrackCount(), 3u);
    const struct {
        bool after;
        i64 time;
        const char* name;  // null: none
    } cases[] = {
        {false, kNowMs, "99"},
        {false, kNowMs + 4999, "99"},  // the item's last millisecond
        {false, kNowMs + 5000, "100"},
        {true, kNowMs + 4999, "100"},
        {true, kNowMs + 5000, "101"},
        {true, kNowMs + 65000, nullptr},
        {false, kNowMs + 95000, nullptr},  // past the programme
    };
    // An item covers its start but not its end: at +4999 ms item 99 is still on, and at +5000 it
    // is 100. FindItemAfter wants a start strictly later than the given time, so +4999 gives 100
    // while +5000 already gives 101.
    for (const auto& c : cases) {
        SSetlistEntry item;
        const bool found = c.after ? view.FindItemAfter(c.time, item) : view.FindItemAt(c.time, item);
        ASSERT_EQ(found, c.name != nullptr) << c.after << " " << c.time - kNowMs;
        if (!c.name) continue;
        EXPECT_STREQ(item.m_szName.c_str(), c.name);
        EXPECT_EQ(item.m_uKind, 1u);
        EXPECT_EQ(item.m_tTrack.m_uTrackId, u32(std::stoi(c.name)));
    }
    record->SetRequestedChannelId(5);
    EXPECT_FALSE(view.FindItemAt(kNowMs, e)) << "channel 5 has nothing queued";
    record->SetRequestedChannelId(77);
    EXPECT_FALSE(view.FindItemAfter(kNowMs, e)) << "no such channel";
}

// The scheduled populator over the real schedule: the item on air now ends
// within ten seconds and is passed over; the rest is handed out once.
TEST_F(SetlistChannelSessionTest, TheScheduledPopulatorFillsFromTheRealProgramme) {
    Programme();
    Load();
    record->SetRequestedChannelId(2);
    // Declared before the populator, which is given its address, so it is also destroyed after it.
    CGameponentDateTimeData now;
    now.m_iCurrent = kNowMs;
    CScheduledSetlistPopulator populator(&now);
    EventManager& ev = EventManager::Instance();
    // The populator has to exist before these two events are dispatched, as it learns from them
    // that the channel is ready. Its flags must read 0 before the test asks it to fill a list.
    ev.Post(CEventName(SetlistEvents::kChannelLoaded), EventArgNone);
    ev.Post(CEventName(SetlistEvents::kChannelChangeResetCompleted), EventArgNone);
    ev.Dispatch();
    ASSERT_EQ(populator.GetFlags(), 0u);
    CSetlistPopulatorGameponentData list;
    populator.Fill(list);
    // Item 99 ends 5 s from now, inside the ten-second limit, so the list starts with 100.
    EXPECT_EQ(EntryNames(list), (std::vector<std::string>{"100", "101"}));
    list.Release();
    populator.Fill(list);
    EXPECT_EQ(EntryNames(list), (std::vector<std::string>{})) << "handed out once";
    list.Release();
}

// The game session's hooks hand the view to the set list at boot and take
// it back at teardown.
TEST_F(SetlistChannelSessionTest, TheGameSessionHooksInstallTheView) {
    // SetUp has already installed the views. Without taking them out first, the checks after
    // Install would pass even if the hooks did nothing.
    AppChannelSessionViews::Uninstall();
    ASSERT_NE(&ISetlistChannelSession::Get(), &AppChannelSessionViews::SetlistView());
    ASSERT_EQ(ISongChannelSession::Get(), nullptr);
    AppGameSessionHooks::Install();
    EXPECT_EQ(&ISetlistChannelSession::Get(), &AppChannelSessionViews::SetlistView());
    EXPECT_EQ(ISongChannelSession::Get(), &AppChannelSessionViews::SongView());
    AppGameSessionHooks::Uninstall();
    EXPECT_NE(&ISetlistChannelSession::Get(), &AppChannelSessionViews::SetlistView());
    EXPECT_EQ(ISongChannelSession::Get(), nullptr);
}

// The song states' channel change through the game's session host and
// the installed view: the session's requested channel goes to the real
// schedule with the change's reason, and the schedule answers its current
// channel, and the selector's schedule as the channel-change event carries
// it: the asset list of the channel now current.
TEST_F(SetlistChannelSessionTest, TheSongStatesChannelChangeReachesTheRealSchedule) {
    Programme();
    // Written after the schedule was made but before Load reads the list, so channel 7 arrives
    // with the others.
    Channel(7, 3);
    Track(7, 200, -1000, 60000);
    Load();
    CTrackRingSessionHost songHost;
    EXPECT_TRUE(songHost.HasChannelSession());
    EXPECT_EQ(songHost.GetScheduleCurrentChannel(), 2);
    ASSERT_NE(schedule->GetCurrentChannelObject(), nullptr);
    // Compares addresses: the host must hand out the current channel's own asset ring and not a
    // copy with the same content.
    EXPECT_EQ(songHost.GetScheduleSelectorSchedule(),
              static_cast<const void*>(&schedule->GetCurrentChannelObject()->GetAssetRing()));

    // With no channel requested the host answers -1 and the schedule stays on channel 2.
    record->SetRequestedChannelId(QBTVSession::kNoChannel);
    EXPECT_EQ(songHost.RequestScheduledChannel(), -1) << "nothing requested";
    EXPECT_EQ(songHost.GetScheduleCurrentChannel(), 2);

    host.aReasons.clear();
    // This only records the wish in the session. RequestScheduledChannel below carries it to the
    // schedule. A single reason in the list also shows that no fallback took place, as that would
    // have added 11.
    record->RequestChannel(7, CQBTVSessionState::kReasonEvent, true);
    EXPECT_EQ(songHost.RequestScheduledChannel(), 7);
    EXPECT_EQ(host.aReasons, (std::vector<u32>{u32(CQBTVSessionState::kReasonEvent)}));
    EXPECT_EQ(songHost.GetScheduleCurrentChannel(), 7);
    EXPECT_EQ(schedule->GetCurrentChannelId(), 7);
    CQBTVChannel* seven = schedule->GetCurrentChannelObject();
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->GetChannelId(), 7u);
    EXPECT_EQ(songHost.GetScheduleSelectorSchedule(), static_cast<const void*>(&seven->GetAssetRing()));
    // The channel mode's host answers the same list.
    EXPECT_EQ(record->GetCurrentChannelAssets(), static_cast<const void*>(&seven->GetAssetRing()));

    // Without a view the host reports no channel, although the schedule itself is still on 7.
    ISongChannelSession::Install(nullptr);
    EXPECT_FALSE(songHost.HasChannelSession());
    EXPECT_EQ(songHost.GetScheduleCurrentChannel(), -1);
    EXPECT_EQ(songHost.GetScheduleSelectorSchedule(), nullptr);
}

// The on-demand channel's track list is the current channel's own list.
TEST_F(SetlistChannelSessionTest, TheCurrentChannelsTrackListIsCopiedUpToTheRoom) {
    Programme();
    Load();
    ASSERT_TRUE(schedule->IsLoaded());
    CQBTVChannel* channel = schedule->GetCurrentChannelObject();
    ASSERT_NE(channel, nullptr);
    SSetlistEntry tracks[2];
    // Channel 2 has tracks queued at this point, so the 0 shows that the view reads the channel's
    // track array and not its queue.
    EXPECT_EQ(ISetlistChannelSession::Get().GetChannelTracks(tracks, 2), 0) << "the channel holds no list of its own";
    {
        // The array is changed under the channel's track lock. The inner block releases the lock
        // before the view is asked for the tracks.
        CScopedLock hold(channel->GetTrackLock());
        for (u32 id : {7u, 8u, 9u}) {
            SScheduledTrack t;
            t.m_uTrackId = id;
            t.m_tStart = CTimeValue::FromMs(kNowMs + i64(id) * 1000);
            t.m_tPlayLength = CTimeValue::FromMs(1000);
            t.Complete(nullptr, nullptr);
            channel->GetTrackArray().PushBack(t);
        }
    }
    // Three tracks are there but only two fit. The return value is the number copied, taken from
    // the front of the list, so track 9 is left out.
    ASSERT_EQ(ISetlistChannelSession::Get().GetChannelTracks(tracks, 2), 2);
    EXPECT_STREQ(tracks[0].m_szName.c_str(), "7");
    EXPECT_STREQ(tracks[1].m_szName.c_str(), "8");
    EXPECT_EQ(tracks[1].m_tTrack.m_tStart.GetMs(), kNowMs + 8000);
    // Each copied entry carries its own content handle, which the caller has to release.
    for (SSetlistEntry& t : tracks) t.m_tTrack.m_Content.Release();
}

}  // namespace
