// The asset timeline's providers: the channel modes' one over the real
// schedule, its channels and the session's set-list type (SQLite channel
// databases on the real SQL worker); the stage mode's tutorial one with
// its events, its one local video and the timeline that plays it.
#include "channel/data/asset_channel_source.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/asset_timeline_providers.h"
#include "platform/display_host.h"
#include "storage/sql/database.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/channel_databases.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The one instant the scheduled tests run at: it feeds the schedule's time source, the host's
// GetTime and the start stamps of the inserted tracks, so none of them depends on the wall clock.
constexpr i64 kNowMs = 1700000000000;
i64 Now() { return kNowMs; }

// Gives the schedule no remembered channel and no premium-show host. GetRememberedChannel returns
// false without writing its output, so a caller must not read that output.
struct CQuietScheduleHost final : IScheduleHost {
    bool GetRememberedChannel(i32&) override { return false; }
    bool IsSaveGameLoaded() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(kNowMs); }
    void PostChannelChangeReason(u32) override {}
    IPremiumShowChannelHost* GetPremiumShowChannelHost() override { return nullptr; }
};

// The scheduled provider over a schedule read from the channel databases.
class ScheduledProvider : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Asked before Create, so that TearDown destroys the config only when none existed before
        // this test.
        m_bMadeConfig = GameConfig::Get() == nullptr;
        CGameConfig* config = GameConfig::Create();
        // Kept so that TearDown can put it back: a config made elsewhere outlives this test, and
        // later tests would otherwise see default channel 2.
        m_iDefault = config->QBTVDefaultChannelID;
        config->QBTVDefaultChannelID = 2;
        ScheduleTimeSource::Set(Now);
        // The host is a member of the fixture, so TearDown has to uninstall it before the fixture
        // is destroyed.
        CSchedule::InstallHost(&m_host);
        CScheduleAssetChannelSource::Install();
        CQBTVSessionState::Get().SetSetlistType(0);
    }
    // Takes things down from the consumer to the source: the provider, the channel source, the
    // pending database work, the registry with its schedule, and last the database and the global
    // hooks.
    void TearDown() override {
        m_provider.Shutdown();
        CQBTVSessionState::Get().SetSetlistType(0);
        CScheduleAssetChannelSource::Remove();
        // Null in a test that never calls Load. Otherwise the requests still out are pumped to
        // their end before the schedule and the database go.
        if (m_db) {
            ASSERT_TRUE(WaitWallTime([&] { return !m_db->HasPendingRequests(); }, [&] { m_db->Update(); }));
        }
        // The registered schedule was given m_db's raw pointer, so the registry shuts down before
        // the database is destroyed.
        m_registry.Shutdown();
        m_db.reset();
        CSchedule::InstallHost(nullptr);
        ScheduleTimeSource::Set(nullptr);
        GameConfig::Get()->QBTVDefaultChannelID = m_iDefault;
        if (m_bMadeConfig) GameConfig::Destroy();
    }
    // Writes one channel with one track on air. Channel(5, 2) makes channel 5 at sort index 2 and
    // track 105, scheduled from 1000 ms before kNowMs. The tests call it before Load, which opens
    // the day schedule read-only.
    void Channel(i32 id, i32 sort) {
        m_files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                    "INSERT INTO Channel(Id, Title, Description, IsTutorial, LogoImageRevision, RivalsImageRevision, "
                    "SortIndex) VALUES(" + std::to_string(id) + ", 'Channel', 'd', 0, 0, 0, " + std::to_string(sort) +
                        ");");
        // Track ids are 100 + the channel id. The NOT EXISTS guard keeps a track that the
        // definitions already hold from being inserted twice.
        m_files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                    "INSERT INTO Track(Id, Title, Artist, Length) SELECT " + std::to_string(100 + id) +
                        ", 'T', 'A', 100 WHERE NOT EXISTS (SELECT 1 FROM Track WHERE Id = " + std::to_string(100 + id) +
                        ");");
        // Load waits until each listed channel has a queued track, so each channel needs a
        // scheduled track of its own.
        m_files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                    "INSERT INTO ScheduledTrack(ChannelId, TrackId, StartTimeStamp, PlayLength, IsPlayable) VALUES(" +
                        std::to_string(id) + ", " + std::to_string(100 + id) + ", " + std::to_string(kNowMs - 1000) +
                        ", 600000, 1);");
    }
    // The schedule registered under its key, read to its start channel.
    CSchedule& Load() {
        m_db = std::make_unique<CDatabase>();
        m_db->Open(m_files.Path(CChannelDatabases::SLOT_DAY_SCHEDULE).c_str(), SQLITE_OPEN_READONLY, nullptr);
        // EXPECT rather than ASSERT throughout this method: a fatal gtest assertion returns
        // without a value, which a method returning a reference cannot do.
        EXPECT_TRUE(m_db->IsOpen());
        m_db->SetFirstUse(false);
        const struct {
            u32 slot;
            const char* name;
        } attach[] = {{CChannelDatabases::SLOT_DEFINITIONS, "Definitions"},
                      {CChannelDatabases::SLOT_EPG, "EpgSchedule"},
                      {CChannelDatabases::SLOT_ONBOARDING, "Onboarding"}};
        // ATTACH puts the other files on the same connection, where SQL reaches their tables under
        // these schema names.
        for (const auto& a : attach)
            EXPECT_TRUE(m_db->Execute(("ATTACH '" + m_files.Path(a.slot) + "' AS " + a.name).c_str()));
        auto* schedule = new CSchedule();
        // RegisterFeature takes the address of an IRegistered pointer. A CSchedule** does not
        // convert to that, hence the separate base pointer.
        IRegistered* r = schedule;
        EXPECT_EQ(m_registry.RegisterFeature(CSchedule::kKey, &r), 1u);
        schedule->SetDatabase(m_db.get());
        // One turn of the pump for both waits below: the database first, then the schedule, then
        // the events queued by either.
        const auto step = [&] {
            m_db->Update();
            schedule->Update(0.016f);
            EventManager::Instance().Dispatch();
        };
        // Waits in real time because the SQL worker runs on its own thread, while the schedule's
        // own clock stands still at kNowMs.
        EXPECT_TRUE(WaitWallTime([&] { return schedule->IsListLoaded(); }, step));
        // A channel is chosen only once its tracks are queued: the worker
        // fills each channel's queue after the list.
        EXPECT_TRUE(WaitWallTime(
            [&] {
                // With no channels this loop is true at once, so it proves something only after
                // the wait for the list above.
                for (u32 i = 0; i < schedule->GetChannelCount(); ++i)
                    if (schedule->GetChannelAt(i)->GetQueuedTrackCount() == 0) return false;
                return true;
            },
            step));
        return *schedule;
    }
    // Steps the provider alone. The schedule and its database are not advanced, so a change
    // between two frames comes from what the test did in between.
    void Frame() { m_provider.Update(0.016f); }
    i32 Published() const { return m_provider.m_AssetChannelData.m_iChannel; }
    const CScheduleRing* PublishedList() const { return m_provider.m_AssetChannelData.m_pAssets; }

    CChannelDatabaseFiles m_files;
    ServiceRegistry m_registry;
    std::unique_ptr<CDatabase> m_db;
    CQuietScheduleHost m_host;
    CGameponentScheduledAssetTimelineProvider m_provider;

private:
    bool m_bMadeConfig = false;
    i32 m_iDefault = 0;
};

}  // namespace

// On the live schedule the provider publishes the current channel's id and
// the asset ring of its record, under the timeline's name.
TEST_F(ScheduledProvider, TheLiveScheduleGivesTheCurrentChannelAndItsRing) {
    Channel(2, 1);
    Channel(5, 2);
    CSchedule& schedule = Load();
    ASSERT_EQ(m_provider.Initialise(nullptr), 0u);
    EXPECT_STREQ(m_provider.m_AssetChannelData.GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA");
    // Searched by address: the stream has to hold the provider's own data object, not another of
    // the same name.
    bool listed = false;
    for (u32 i = 0; i < m_provider.GetOutputStream()->GetSize(); ++i)
        listed = listed || m_provider.GetOutputStream()->Get(i) == &m_provider.m_AssetChannelData;
    EXPECT_TRUE(listed) << "in the output stream";
    EXPECT_EQ(Published(), -1) << "nothing before the first update";
    Frame();
    ASSERT_EQ(schedule.GetCurrentChannelId(), 2);
    EXPECT_EQ(Published(), 2);
    // Compares addresses: the provider publishes a pointer to the ring inside the schedule's
    // channel record, so the pointer is good only as long as that record.
    EXPECT_EQ(PublishedList(), &schedule.FindChannel(2)->GetAssetRing());

    // The change shows on the provider's next frame with no schedule update between, since the
    // provider reads the current channel anew on its update.
    ASSERT_TRUE(schedule.ChangeChannel(5, 0));
    Frame();
    EXPECT_EQ(Published(), 5);
    EXPECT_EQ(PublishedList(), &schedule.FindChannel(5)->GetAssetRing());
}

// An on-demand set list publishes the premium-show channel; without one it
// falls back to the current channel, and without a current channel record
// the list is null.
TEST_F(ScheduledProvider, AnOnDemandSetListGivesThePremiumShowChannelElseTheCurrentOne) {
    Channel(2, 1);
    CSchedule& schedule = Load();
    ASSERT_EQ(m_provider.Initialise(nullptr), 0u);
    // The test uses set-list types 3 and 1 as on-demand ones and 0 as the live schedule.
    CQBTVSessionState::Get().SetSetlistType(3);
    Frame();
    CQBTVPremiumShowChannel* premium = schedule.GetPremiumShowChannel();
    ASSERT_NE(premium, nullptr);
    EXPECT_EQ(Published(), i32(premium->GetChannelId()));
    EXPECT_EQ(PublishedList(), &premium->GetAssetRing());

    CQBTVSessionState::Get().SetSetlistType(0);
    Frame();
    EXPECT_EQ(Published(), 2) << "back on the live schedule";

    // Drops the channel records. The expected id is then read from the schedule rather than
    // written as 2, because only the fallback to its current id matters here.
    schedule.ClearChannels();
    CQBTVSessionState::Get().SetSetlistType(1);
    Frame();
    EXPECT_EQ(Published(), schedule.GetCurrentChannelId()) << "no premium-show channel: the current one";
    EXPECT_EQ(PublishedList(), nullptr) << "and no record to take a ring from";
}

// Without a schedule (or the channel layer's source) there is no channel.
TEST_F(ScheduledProvider, WithoutAScheduleNoChannelIsPublished) {
    // Load was not called, so the source installed by SetUp is there but finds no schedule. The
    // second half of the test takes the source away too.
    ASSERT_EQ(m_provider.Initialise(nullptr), 0u);
    Frame();
    EXPECT_EQ(Published(), -1);
    EXPECT_EQ(PublishedList(), nullptr);
    // TearDown removes the source again, so a second Remove has to do no harm.
    CScheduleAssetChannelSource::Remove();
    EXPECT_EQ(IAssetChannelSource::Current(), nullptr);
    const IAssetChannelSource::SChannel none = CGameponentScheduledAssetTimelineProvider::ChooseChannel(nullptr);
    EXPECT_EQ(none.m_iChannel, -1);
    EXPECT_EQ(none.m_pAssets, nullptr);
}

// ---------------------------------------------------------------------------
// The tutorial provider

namespace {

// Installs itself as the display host for its own lifetime. Only the external flag varies: it
// drives both the active state and the screen index, 1 when set and -1 when not.
class CScreens final : public IDisplayHost {
public:
    CScreens() { DisplayHost::Install(this); }
    ~CScreens() override { DisplayHost::Remove(this); }
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32& width, u32& height) override {
        width = 1280;
        height = 720;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    bool external = false;
};

// The shell's hook is a plain function pointer and cannot carry state, so the tests set the idiom
// through this global. They use 1 for a tablet and 0 for a phone.
i32 g_idiom = 0;
i32 Idiom() { return g_idiom; }

// The tutorial's posts in order: the name, and the list or flag they carry.
struct STutorialEvents {
    static constexpr const char* kNames[] = {
        "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED", "EVENT_GAMEPLAY_DATE_TIME_PAUSE_REQUESTED",
        "EVENT_SETLIST_BLOCK_TRACK_CHANGES", "EVENT_GAMEPLAY_DATE_TIME_RESUME_REQUESTED",
        "EVENT_SCHEDULED_ASSET_LOADED"};
    std::vector<std::string> seen;
    // Both directions build the delegate from this object and On, so the recorder must stay at one
    // address between subscribing and unsubscribing.
    void Subscribe(bool on) {
        EventManager& events = EventManager::Instance();
        for (const char* n : kNames) {
            if (on)
                events.Subscribe(n, EventDelegate(this, &STutorialEvents::On));
            else
                events.Unsubscribe(n, EventDelegate(this, &STutorialEvents::On));
        }
    }
    // Tells posts apart by payload type, not by name. The clock's pause and resume both carry
    // nothing and are both recorded as EMPTY, so only their place in the sequence distinguishes
    // them.
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventScheduledAssetChannelChanged>(kind, value))
            seen.push_back("CHANGED " + std::to_string(e->m_iChannel) + " " +
                           std::to_string(reinterpret_cast<uptr>(e->m_pChannelData)));
        else if (const auto* b = PayloadAs<CEventDataBlockTrackChanges>(kind, value))
            seen.push_back(b->m_bBlock ? "BLOCK 1" : "BLOCK 0");
        else if (PayloadAs<CEventScheduledAssetLoaded>(kind, value))
            seen.push_back("LOADED");
        else
            seen.push_back(kind == kEventArgNone ? "EMPTY" : "OTHER");
    }
};

class TutorialProvider : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Listens before the provider starts, so a post made during Initialise would also show up
        // in the exact sequences the tests compare.
        m_events.Subscribe(true);
        SPlatformShell shell;
        shell.getUserInterfaceIdiom = &Idiom;
        Platform::SetShell(shell);
        g_idiom = 1;
        ASSERT_EQ(m_provider.Initialise(nullptr), 0u);
    }
    void TearDown() override {
        // One test has already shut the provider down by now, so Shutdown has to bear being called
        // twice.
        m_provider.Shutdown();
        m_events.Subscribe(false);
        Platform::SetShell(SPlatformShell{});
        AssetTest::TearDown();
    }
    // The payload lives on this stack frame, which works because Post runs its listeners before
    // returning. The tests rely on that too: they check the result with no Dispatch in between.
    void PostMarkup(f32 first, f32 second) {
        CEventDataPostMarkupLoaded markup;
        markup.m_fRangeAStart = first;
        markup.m_fRangeAEnd = second;
        EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&markup));
    }
    // Hands the time straight to the provider's date-time input, as a publication would. The
    // provider's clock then stays at this value until the next call.
    void HoldClock(i64 now) {
        CGameponentDateTimeData published;
        published.m_iCurrent = now;
        m_provider.m_DateTimeInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
    }
    u32 LiveAssets() const {
        u32 n = 0;
        for (const CScheduledContentRecord& r : m_provider.m_Assets.m_aSlots) n += r.IsLive() ? 1 : 0;
        return n;
    }
    // The first live record in slot order, or null when none is live; callers check that an asset
    // exists before using it.
    const CScheduledContentRecord* TheAsset() const {
        for (const CScheduledContentRecord& r : m_provider.m_Assets.m_aSlots)
            if (r.IsLive()) return &r;
        return nullptr;
    }

    CScreens m_screens;
    STutorialEvents m_events;
    CGameponentTutorialAssetTimelineProvider m_provider;
};

}  // namespace

// The mode's start hands the provider's own list over, pauses the clock
// and blocks track changes, in that order; the song's begin resumes the
// clock and the loaded movie unblocks the track changes.
TEST_F(TutorialProvider, TheModesStartHandsOverItsListPausesTheClockAndBlocksTrackChanges) {
    m_provider.OnActivate();
    // The recorder writes the list pointer as a decimal number, so the same conversion here proves
    // that the event carried the provider's own ring.
    const std::string list = std::to_string(reinterpret_cast<uptr>(&m_provider.m_Assets));
    EXPECT_EQ(m_events.seen, (std::vector<std::string>{"CHANGED 0 " + list, "EMPTY", "BLOCK 1"}));
    m_events.seen.clear();
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), EventArgNone);
    EventManager::Instance().Post(CEventName("EVENT_UI_DYNAMIC_CONTENT_MOVIE_LOADED"), EventArgNone);
    // This EMPTY is the clock's resume, where the one before was its pause.
    EXPECT_EQ(m_events.seen, (std::vector<std::string>{"EMPTY", "BLOCK 0"}));

    // The list already went out by event, but the published data keeps -1 until the first update
    // fills it.
    EXPECT_EQ(m_provider.m_AssetChannelData.m_iChannel, -1);
    m_provider.Update(0.016f);
    EXPECT_EQ(m_provider.m_AssetChannelData.m_iChannel, 0);
    EXPECT_EQ(m_provider.m_AssetChannelData.m_pAssets, &m_provider.m_Assets);
    EXPECT_STREQ(m_provider.m_AssetChannelData.GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA");

    // Shut down, it hears none of its events.
    m_provider.Shutdown();
    m_events.seen.clear();
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), EventArgNone);
    PostMarkup(0.0f, 10.0f);
    EXPECT_TRUE(m_events.seen.empty());
    EXPECT_EQ(LiveAssets(), 0u);
}

// The first post-markup event builds the one asset: from 1 ms after the
// held clock for the duration between the payload's two times; a second
// builds nothing more.
TEST_F(TutorialProvider, TheFirstPostMarkupBuildsTheOneLocalAssetOverTheTutorialsLength) {
    // With the clock held at 5000 the asset starts at 5001. The payload's times are seconds: 92.5
    // - 2.0 = 90.5 s, or 90500 ms, so it ends at 95501.
    HoldClock(5000);
    PostMarkup(2.0f, 92.5f);
    ASSERT_EQ(LiveAssets(), 1u);
    const CScheduledContentRecord& a = *TheAsset();
    EXPECT_EQ(a.m_tStart.GetMs(), 5001);
    EXPECT_EQ(a.m_tEnd.GetMs(), 5001 + 90500);
    EXPECT_EQ(a.m_uKind, 1u);
    EXPECT_EQ(a.m_uPlatformItemId, 1051u) << "a tablet without an external screen";
    EXPECT_STREQ(a.m_szAssetFileName.c_str(), "1051.far");
    EXPECT_STREQ(a.m_szKeyName.c_str(), "t0");
    EXPECT_EQ(a.m_bLocalOnly, 1);
    EXPECT_EQ(a.m_uItemId, 0u);
    CFixedString<260> streamed;
    // The expected path comes from the shared builder instead of a literal, so this checks which
    // arguments the provider passes, not how a location is spelt.
    ContentLocation::Build(streamed, 0, 1051, 0, a.m_szKeyName, 0);
    EXPECT_STREQ(a.m_szAssetPath.c_str(), streamed.c_str());

    // A rebuilt asset would start at 9001, so the unchanged 5001 shows that the first record was
    // neither replaced nor moved.
    HoldClock(9000);
    PostMarkup(0.0f, 30.0f);
    EXPECT_EQ(LiveAssets(), 1u) << "built once";
    EXPECT_EQ(TheAsset()->m_tStart.GetMs(), 5001);
}

// The platform item of the tutorial video by display: an external screen
// first, then tablet or phone.
TEST_F(TutorialProvider, TheVideoIsChosenByTheDisplay) {
    // The external screen wins whatever the idiom. Without one only idiom 1 gives the tablet's
    // item, and an unknown idiom such as -1 gets the phone's.
    const struct {
        bool external;
        i32 idiom;
        u32 item;
    } cases[] = {{true, 1, 1030}, {true, 0, 1030}, {false, 1, 1051}, {false, 0, 1052}, {false, -1, 1052}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        m_screens.external = c.external;
        g_idiom = c.idiom;
        EXPECT_EQ(CGameponentTutorialAssetTimelineProvider::TutorialPlatformItemId(), c.item);
    }
}

// A duration no millisecond count holds is cut to its nearest end rather
// than wrapping.
TEST_F(TutorialProvider, ADurationOutsideTheCountsRangeIsCutToItsEnd) {
    // 5 - 10 = -5 s is cut to 0. 1e12 s would be 1e15 ms, far above the largest unsigned 32-bit
    // count, and is cut to 4294967295.
    const struct {
        f32 first, second;
        i64 length;
    } cases[] = {{10.0f, 5.0f, 0}, {0.0f, 1e12f, 4294967295LL}, {0.0f, 0.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // A fresh provider for each case, because a tutorial asset is built only once. It is never
        // initialised, so it hears no events and its asset sits in slot 0.
        CGameponentTutorialAssetTimelineProvider provider;
        provider.BuildTutorialAsset(c.second - c.first);
        const CScheduledContentRecord& a = provider.m_Assets.m_aSlots[0];
        EXPECT_EQ(a.m_tEnd.GetMs() - a.m_tStart.GetMs(), c.length);
    }
}

// The tutorial on the real timeline: the mode's start hands the list over,
// and the one asset, local only, loads its local copy from the manifest at
// once.
TEST_F(TutorialProvider, TheTimelinePlaysTheTutorialsLocalCopy) {
    CGameponentAssetTimeline timeline;
    // The timeline has to be listening before OnActivate, since the list reaches it through the
    // event posted there.
    ASSERT_EQ(timeline.Initialise(nullptr), 0u);
    CScheduledContentOverrideSystem overrides;
    CScheduledContentOverrideSystem::AddAsset(overrides, "1051.far", "tutorial", "");
    // The timeline is given the address of this local, which therefore has to live until the
    // timeline is shut down.
    timeline.SetModeContext(&overrides);
    // Written under the name the loader is asked for: the native file
    // system takes the whole location, precache query and all.
    WriteFar("encrypted/tutorial/1051.far?keyname=t0&precache=true", {{"movie.txt", {'m'}, false}});

    m_provider.OnActivate();
    EXPECT_EQ(timeline.GetAssetList(), &m_provider.m_Assets);
    EXPECT_EQ(timeline.m_bHasAssetList, 1);
    // Provider and timeline each have their own date-time input, so both are set to 5000. The
    // asset then runs from 5001 to 65001 and is due almost at once.
    HoldClock(5000);
    PostMarkup(0.0f, 60.0f);
    CGameponentDateTimeData clock;
    clock.m_iCurrent = 5000;
    timeline.m_DateTimeInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&clock));
    timeline.Update(0.016f);
    const CScheduledContentRecord* a = TheAsset();
    ASSERT_NE(a, nullptr);
    // The first update has replaced the streamed location with the local one. The precache query
    // is part of the request to the loader only and does not stay in the record.
    EXPECT_STREQ(a->m_szAssetPath.c_str(), "/encrypted/tutorial/1051.far?keyname=t0");
    ASSERT_TRUE(a->m_Load.m_pLoadJob);
    a->m_Load.m_pLoadJob->Wait();
    // The first update only asked for the load. With the job finished, this second one sees the
    // result and posts LOADED.
    timeline.Update(0.016f);
    EXPECT_EQ(m_events.seen.back(), "LOADED");
    timeline.Shutdown();
}
