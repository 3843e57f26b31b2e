// The channel and content-tracks binders on a real movie over the real
// schedule (real SQLite channel databases on the SQL worker), the real
// channel-mode session and its guide: the tuned channel, the programme
// entry that holds the published date-time, the tracks inside the entry
// on now, channel-change requests and the onboarding channel id.
#include "channel/data/schedule.h"
#include "channel/session/channel_binder_functions.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/rivals_arena_data.h"
#include "game/rules/scheduled_content.h"
#include "game/services/game_data.h"
#include "game/session/game_clock.h"
#include "storage/cloud/cloud_config.h"
#include "storage/sql/database.h"
#include "tests/flash/binder_movie_fixture.h"
#include "tests/support/channel_databases.h"
#include "tests/support/wall_wait.h"
#include "ui/cached_cloud_config.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace {
// Calls the binders' functions from script in a real movie and checks the values they return and
// the events they post. Tests that need a schedule first write rows into the channel database
// files, then call Load(), which opens them and updates the schedule until its data has arrived,
// and only then bind. Two clocks are kept apart: the schedule and its host read g_now, while the
// channel binder follows the date-time sent by PublishDateTime(). Events caused by the script end
// up in SPosts, where a test compares them in order.
constexpr i64 kNowMs = 1700000000000;
// A global, since the time source is given a plain function that cannot capture the fixture. SetUp
// sets it back because the tracks test moves it.
i64 g_now = kNowMs;
i64 Now() { return g_now; }
constexpr i64 kHalfHour = 1800000;
// The first entry starts a second before now.
constexpr i64 kEntryStart = kNowMs - 1000;

struct CHost final : IScheduleHost {
    // Answers with -1, which is none of the channel ids the tests insert. SetUp makes channel 1
    // the default.
    bool GetRememberedChannel(i32& id) override {
        id = -1;
        return true;
    }
    bool IsSaveGameLoaded() override { return true; }
    // Reads the same variable as the schedule's time source, so the two cannot disagree.
    CTimeValue GetTime() override { return CTimeValue::FromMs(g_now); }
    void PostChannelChangeReason(u32) override {}
    IPremiumShowChannelHost* GetPremiumShowChannelHost() override { return nullptr; }
    bool MayCheckRevision() override { return false; }
};

struct SPosts {
    std::vector<std::string> names;
    std::vector<CEventDataChannelChange> changes;
    // The context is the index given at subscription, so kNames must keep the order of kPosted.
    void On(u32 context, u32, u32, uptr value) {
        static const char* const kNames[] = {"change", "exit", "guideExited"};
        names.push_back(kNames[context]);
        // The cast gives null for a payload of another type, so only channel changes are recorded.
        // They are copied because the object belongs to whoever posted it.
        if (auto* c = ObjectAs<CEventDataChannelChange>(reinterpret_cast<IObject*>(value))) changes.push_back(*c);
    }
};
const char* const kPosted[] = {"EVENT_QBTV_CHANNEL_CHANGE", "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED",
                               "EVENT_QBTV_MENU_GUIDE_EXITED"};

class ChannelBinderTest : public flashtest::BinderMovieFixture {
protected:
    // Gives the movie the class that the tracks binder's results must belong to, and a function
    // that turns the returned array into one comparable string. Times arrive in seconds, so they
    // are multiplied by 1000 and rounded to avoid comparing fractions. Track 202 comes out as
    // T202/A202/60000/120000/179999/true.
    std::string ExtraScript() override {
        return "defineClass('tdg.commondynamiccontent.databinders.QBTVTrackInfo', function QBTVTrackInfo() {});\n"
               "root.tracks = function () {\n"
               "  var a = root.target.ExtGetTracksOverlappingCurrentContent(), s = [];\n"
               "  for (var i = 0; i < a.length; ++i)\n"
               "    s.push(a[i].title + '/' + a[i].artist + '/' + a[i].duration + '/' + Math.round(a[i].startTime * 1000) +\n"
               "           '/' + Math.round(a[i].endTime * 1000) + '/' + (a[i] instanceof flash.utils.getDefinitionByName(\n"
               "           'tdg.commondynamiccontent.databinders.QBTVTrackInfo')));\n"
               "  return (a instanceof Array) + ':' + s.join('|');\n"
               "};\n";
    }
    void SetUp() override {
        flashtest::BinderMovieFixture::SetUp();
        g_now = kNowMs;
        // Must be asked before Create(), as afterwards a configuration exists either way. TearDown
        // destroys it only if this fixture made it.
        m_bMadeConfig = GameConfig::Get() == nullptr;
        config = GameConfig::Create();
        // The configuration may outlive this test, so the changed default is remembered and put
        // back.
        m_iDefault = config->QBTVDefaultChannelID;
        config->QBTVDefaultChannelID = 1;
        ScheduleTimeSource::Set(Now);
        CSchedule::InstallHost(&host);
        session = CQBTVSessionState::Create();
        // The loop index becomes the context by which SPosts::On tells the events apart.
        for (u32 i = 0; i < 3; ++i)
            EventManager::Instance().Subscribe(kPosted[i], EventDelegate(&posts, &SPosts::On), i);
        ChannelBinderFunctions::Install();
    }
    void TearDown() override {
        for (const char* e : kPosted) EventManager::Instance().Unsubscribe(e, EventDelegate(&posts, &SPosts::On));
        // The movie goes while the binder functions are still installed, so its handlers end
        // before the functions behind them are removed.
        flashtest::BinderMovieFixture::TearDown();
        ChannelBinderFunctions::Remove();
        CScaleformFunctionHandler::ClearBehaviours();
        CQBTVSessionState::Destroy();
        registry.Shutdown();  // owns the schedule, which lets the database go
        db.reset();
        // The host and the clock are taken away only after the schedule that uses them is gone.
        CSchedule::InstallHost(nullptr);
        ScheduleTimeSource::Set(nullptr);
        config->QBTVDefaultChannelID = m_iDefault;
        if (m_bMadeConfig) GameConfig::Destroy();
    }

    void Channel(i32 id) {
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO Channel(Id, Title, Description, IsTutorial, LogoImageRevision, RivalsImageRevision, "
                  "SortIndex) VALUES(" + std::to_string(id) + ", 'Channel', 'd', 0, 0, 0, " + std::to_string(id) + ");");
    }
    // Writes both the definition and the slot, so a test uses each track id once. The definition's
    // Length is 100 while the slot has its own PlayLength; the tracks test expects 60000 as the
    // duration, so the slot's value is the one reported.
    void Track(i32 channel, i32 trackId, i64 start, i64 length) {
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                  "INSERT INTO Track(Id, Title, Artist, Length) VALUES(" + std::to_string(trackId) + ", 'T" +
                      std::to_string(trackId) + "', 'A" + std::to_string(trackId) + "', 100);");
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO ScheduledTrack(ChannelId, TrackId, StartTimeStamp, PlayLength, IsPlayable) VALUES(" +
                      std::to_string(channel) + ", " + std::to_string(trackId) + ", " + std::to_string(start) + ", " +
                      std::to_string(length) + ", 1);");
    }
    // Two half-hour entries of channel 1 sharing a boundary.
    void Entries() {
        // The length of an entry stands in its Programme row and the scheduled row holds only the
        // start. First therefore runs from kEntryStart for 1800000 ms and Second starts on the
        // very millisecond at which First ends.
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                  "INSERT INTO Programme(Id, Title, Description, Length, SquareImageRevision) VALUES"
                  "(55, 'First', 'd', " + std::to_string(kHalfHour) + ", 1), (56, 'Second', 'd', " +
                      std::to_string(kHalfHour) + ", 1);");
        files.Sql(CChannelDatabases::SLOT_EPG,
                  "INSERT INTO ScheduledProgramme(ChannelId, ProgrammeId, StartTimeStamp) VALUES(1, 55, " +
                      std::to_string(kEntryStart) + "), (1, 56, " + std::to_string(kEntryStart + kHalfHour) + ");");
    }
    // One turn of the loop: finished queries first, then the schedule that uses them, then the
    // events that are waiting.
    void Frame() {
        db->Update();
        schedule->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    // Leaves the schedule out, so it can be called before one exists, and it does not give the
    // schedule another update while it waits for the queue to empty.
    void Drain() {
        ASSERT_TRUE(WaitWallTime([&] { return !db->HasPendingRequests(); }, [&] {
            db->Update();
            EventManager::Instance().Dispatch();
        }));
    }
    // The schedule registered and loaded, with channel 1 playing.
    void Load(u32 tracks) {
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
        // The schedule's data is spread over several files; attaching them under these names lets
        // one connection read them all.
        for (const auto& a : attach)
            ASSERT_TRUE(db->Execute(("ATTACH '" + files.Path(a.slot) + "' AS " + a.name).c_str()));
        // Lets the database finish its outstanding work before the schedule is created. Frame()
        // cannot be used yet because schedule is still null.
        Drain();
        schedule = new CSchedule();
        IRegistered* r = schedule;
        ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
        // Only a pointer is lent. The fixture keeps the database and must shut the registry down
        // before releasing it.
        schedule->SetDatabase(db.get());
        // This covers the list of channels only; programmes and tracks come later and have their
        // own wait below.
        ASSERT_TRUE(WaitWallTime([&] { return schedule->IsListLoaded(); }, [&] { Frame(); }));
        Drain();
        Frame();
        CQBTVChannel* playing = schedule->GetCurrentChannelObject();
        ASSERT_NE(playing, nullptr);
        // Needs two programmes, so Entries() must be called before Load(), and at least as many
        // tracks as the test asks for. Otherwise the wait runs out and the assertion fails.
        ASSERT_TRUE(WaitWallTime([&] {
            return playing->GetProgrammeCount() >= 2 && playing->GetTrackStore().RecentCount() >= tracks;
        }, [&] { Frame(); }));
    }
    // The payload is a local object and no Dispatch follows: the tests read the new values
    // straight after Post.
    void PublishDateTime(i64 ms) {
        CGameponentDateTimeData now;
        now.m_iCurrent = ms;
        // The payload travels as a bare value and is read back as an IObject pointer, as
        // SPosts::On does, so it is converted to that base before it is posted.
        EventManager::Instance().Post(CEventName(kDateTimePublishName),
                                      SEventArg::Payload(static_cast<IObject*>(&now), kEventArgPayload2));
    }
    f64 Number(const char* fn) { return Run(std::string("root.target.") + fn + "()").GetNumeric(); }

    CChannelDatabaseFiles files;
    ServiceRegistry registry;
    std::unique_ptr<CDatabase> db;
    // Belongs to the registry once Load() has registered it, so it is not deleted here.
    CSchedule* schedule = nullptr;
    CHost host;
    CGameConfig* config = nullptr;
    CQBTVSessionState* session = nullptr;
    SPosts posts;

private:
    bool m_bMadeConfig = false;
    i32 m_iDefault = 0;
};

TEST_F(ChannelBinderTest, TheEntryHoldingTheDateTimeAnswersAndTheLaterWinsAtABoundary) {
    Channel(1);
    Track(1, 100, kEntryStart, 60000);
    Entries();
    Load(1);
    Bind("CScaleformChannelBinder");
    EXPECT_EQ(Run("root.target.ExtGetChannel()").GetNumeric(), 1.0);

    // Before any date-time is published: no entry holds 0.
    EXPECT_EQ(Number("ExtGetTrackOnChannel"), -1.0);
    // The negated largest float marks that no entry holds the time. Duration and remaining time
    // fall back to 0 instead.
    EXPECT_EQ(Number("ExtGetSecondsFromStartOfCurrentContent"), -f64(FLT_MAX));
    EXPECT_EQ(Number("ExtGetContentDuration"), 0.0);
    EXPECT_EQ(Number("ExtGetTimeRemaining"), 0.0);

    // Both ends of an entry belong to it. At 1800000 ms after the start both entries match and the
    // later one answers, with 0 s gone and 1800 s left. At 3600000 ms the second entry still
    // answers with 0 s left, and one millisecond later none does.
    const struct {
        i64 at;
        f64 index, fromStart, duration, remaining;
    } cases[] = {
        {kEntryStart + kHalfHour, 1, 0, 1800, 1800},  // the shared boundary: the later entry
        {kEntryStart + 600000, 0, 600, 1800, 1200},
        {kEntryStart, 0, 0, 1800, 1800},
        {kEntryStart + 2 * kHalfHour, 1, 1800, 1800, 0},
        {kEntryStart + 2 * kHalfHour + 1, -1, -f64(FLT_MAX), 0, 0},
    };
    for (const auto& c : cases) {
        // Only the published date-time changes here; g_now stays where it was, so the answers
        // follow the event and not the schedule's clock.
        PublishDateTime(c.at);
        SCOPED_TRACE(c.at - kEntryStart);
        EXPECT_EQ(Number("ExtGetTrackOnChannel"), c.index);
        EXPECT_EQ(Number("ExtGetSecondsFromStartOfCurrentContent"), c.fromStart);
        EXPECT_EQ(Number("ExtGetContentDuration"), c.duration);
        EXPECT_EQ(Number("ExtGetTimeRemaining"), c.remaining);
    }

    // The premium-show channel's content lasts 120 s, whatever the date-time.
    ASSERT_TRUE(schedule->ChangeChannel(-2, 0));
    // No row was inserted for channel -2, and the host offers no premium-show host, yet the change
    // gives a channel of this kind.
    ASSERT_EQ(schedule->GetCurrentChannelObject()->GetChannelKind(), u32(CQBTVChannel::KIND_PREMIUM_SHOW));
    // Time 0 lies in no entry, so the 120 s cannot come from the programme list.
    PublishDateTime(0);
    EXPECT_EQ(Number("ExtGetContentDuration"), 120.0);
    EXPECT_EQ(Number("ExtGetTrackOnChannel"), -1.0);
}

TEST_F(ChannelBinderTest, TwelveTracksInTheEntryOnNowGiveTheLastTenReceived) {
    Channel(1);
    // Twelve one-minute tracks back to back from the start of the entry, ids 200 to 211, which is
    // two more than the binder returns.
    for (i32 i = 0; i < 12; ++i) Track(1, 200 + i, kEntryStart + i * 60000, 60000);
    Track(1, 300, kEntryStart + kHalfHour + 60000, 60000);  // in the next entry
    Entries();
    // Waits for all thirteen tracks, the one in the next entry included, so that its absence from
    // the result means it was filtered out and not that it had yet to load.
    Load(13);
    Bind("CScaleformContentTracksDataBinder");
    std::string expected = "true:";
    // The newest comes first and the two oldest, 200 and 201, are dropped. Times count from the
    // start of the entry: track 211 runs from 660000 to 719999.
    for (i32 i = 11; i >= 2; --i) {
        const i64 start = i * 60000, end = start + 60000 - 1;  // a slot's last millisecond
        expected += "T" + std::to_string(200 + i) + "/A" + std::to_string(200 + i) + "/60000/" +
                    std::to_string(start) + "/" + std::to_string(end) + "/true" + (i > 2 ? "|" : "");
    }
    EXPECT_EQ(RunText("root.tracks()"), expected);

    // No entry holds now: an empty array.
    g_now = kEntryStart + 4 * kHalfHour;
    // The clock is now 7200000 ms past the start, while the second entry ended at 3600000. No
    // frame ran in between, so the binder looks at the clock when it is called. The result is
    // still an Array.
    EXPECT_EQ(RunText("root.tracks()"), "true:");
}

TEST_F(ChannelBinderTest, AChangeRequestPostsTheChangeOrLeavesTheCustomSetListAndClosesTheGuide) {
    Channel(1);
    Channel(2);
    Track(1, 100, kEntryStart, 60000);
    Track(2, 101, kEntryStart, 60000);
    Entries();
    Load(1);
    Bind("CScaleformChannelBinder");

    // With both flags false the request is posted as an event with the channel id in its payload.
    Run("root.target.ExtRequestChannelChange(2, false, false)");
    ASSERT_EQ(posts.names, (std::vector<std::string>{"change"}));
    EXPECT_EQ(posts.changes[0].m_iChannel, 2);
    EXPECT_FALSE(posts.changes[0].m_bFlagB) << "not forced";
    EXPECT_FALSE(posts.changes[0].m_bFlagA);

    // The rivals-arena state last published goes with the change.
    CGameponentRivalsArenaData arena;
    arena.m_tFigures.m_uByte = 1;
    EventManager::Instance().Post(CEventName(CGameponentRivalsArenaData::kPublishName),
                                  SEventArg::Payload(static_cast<IObject*>(&arena), kEventArgPayload2));
    // Channel 3 is not in the database, yet the request is posted: the binder does not look the id
    // up.
    Run("root.target.ExtRequestChannelChange(3, false, false)");
    ASSERT_EQ(posts.changes.size(), 2u);
    EXPECT_EQ(posts.changes[1].m_iChannel, 3);
    EXPECT_TRUE(posts.changes[1].m_bFlagA);
    // Keeps just the first name, so the count checked below grows if the incomplete call posts
    // anything.
    posts.names.resize(1);

    // Two arguments: undefined, nothing posted.
    EXPECT_TRUE(Run("root.target.ExtRequestChannelChange(5, true)").IsUndefined());
    EXPECT_EQ(posts.names.size(), 1u);

    CQBTVGuideState& guide = session->GetGuide();
    // The guide has to be open, or the request would have nothing to close and guideExited would
    // prove nothing.
    guide.SetGuideVisible(true, 0, false, nullptr);
    ASSERT_FALSE(guide.IsIdle(false));
    posts.names.clear();
    Run("root.target.ExtRequestChannelChange(5, true, true)");
    // With both flags true the wanted channel is kept in the session and the exit is requested in
    // place of a channel change.
    EXPECT_EQ(session->GetRequestedChannelId(), 5u);
    EXPECT_EQ(posts.names, (std::vector<std::string>{"exit", "guideExited"})) << "no channel change";
    EXPECT_FALSE(guide.IsInGuide());
}

TEST_F(ChannelBinderTest, ChannelChangingIsLockedByTheFrontEndBitOnly) {
    // The binder is never handed this object; the calls below reach it merely because it exists.
    CGameData data;
    Bind("CScaleformChannelBinder");
    data.SetBlockBits(1, 2, CGameData::kChannelChangeLockMask);  // another owner's bit
    Run("root.target.ExtEnableChannelChanging(false)");
    // The front end holds bit 1 and the other owner bit 2, so the lock gives 3 and the release
    // must return to 2, not 0.
    EXPECT_EQ(data.GetBlockMask(CGameData::kChannelChangeLockMask), 3u);
    Run("root.target.ExtEnableChannelChanging()");
    Run("root.target.ExtEnableChannelChanging(true)");
    EXPECT_EQ(data.GetBlockMask(CGameData::kChannelChangeLockMask), 2u);
    Unload();
    // Unloading the movie must not clear a bit that belongs to another owner.
    EXPECT_EQ(data.GetBlockMask(CGameData::kChannelChangeLockMask), 2u);
}

TEST_F(ChannelBinderTest, TheOnboardingChannelFollowsTheCloudConfiguration) {
    // Hides the fixture's config member within this test.
    CloudConfig config("BinderCloud");
    // SetIfEmpty keeps a document that is already there, so one left by an earlier test has to be
    // cleared first.
    CachedCloudConfig::Clear();
    CachedCloudConfig::SetIfEmpty(&config);
    const std::string without = "<Config><Other>3</Other></Config>";
    ASSERT_TRUE(config.LoadText(without.data(), without.size(), "a.xml"));
    Bind("CScaleformChannelBinder");
    EXPECT_EQ(Run("root.target.ExtGetInitialOnboardingChannelID()").GetNumeric(), 0.0) << "no key";
    // The rows build on one another: the empty element keeps the 42 of the row before, so their
    // order matters. The last row shows that negative ids are accepted.
    for (const auto& [text, id] : std::vector<std::pair<std::string, f64>>{
             {"<Config><InitialOnboardingChannelID>42</InitialOnboardingChannelID></Config>", 42},
             {"<Config><InitialOnboardingChannelID></InitialOnboardingChannelID></Config>", 42},
             {"<Config><InitialOnboardingChannelID>-7</InitialOnboardingChannelID></Config>", -7}}) {
        // The same document is loaded again without a new Bind, so the handler has to learn of the
        // change by listening to it.
        ASSERT_TRUE(config.LoadText(text.data(), text.size(), "b.xml"));
        EXPECT_EQ(Run("root.target.ExtGetInitialOnboardingChannelID()").GetNumeric(), id) << text;
    }
    // Taken while the handler is still bound, since only the difference of one after Unload
    // matters.
    const u32 listening = config.GetListenerCount();
    Unload();
    EXPECT_EQ(config.GetListenerCount(), listening - 1) << "the handler stops listening";
    // The cached pointer leads to a local document and must not outlive it.
    CachedCloudConfig::Clear();
}

}  // namespace
