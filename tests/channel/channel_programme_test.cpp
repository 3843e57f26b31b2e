// The channel programme over real SQLite files and the real SQL worker: the
// window of tracks, interface items and programmes filled ahead of a
// settable clock and emptied behind it.
#include "channel/data/channel.h"
#include "core/event/event_manager.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "storage/sql/database.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Atomic so that a test can move the clock while another thread reads it. The tests work with
// offsets from its starting value, 1000000.
std::atomic<i64> g_nowMs{0};
i64 TestNow() { return g_nowMs.load(); }
// Makes interface items resolve through the IosPhone column of the binding table: an item
// scheduled as 500 and bound to 600 there turns up as 600.
i32 PhoneItems() { return 1; }

// Tables of the main database. The tests insert with plain VALUES lists, so the order of the
// columns here is part of each insert; a column added in the middle would shift the values after
// it without an error in every case, since SQLite's column types are loose.
constexpr const char* kScheduleTables =
    "CREATE TABLE ScheduledTrack (ChannelId INTEGER, TrackId INTEGER, StartTimeStamp INTEGER, PlayLength INTEGER,"
    " PlayOffset INTEGER, LeadIn INTEGER, LeadOut INTEGER, IsPlayable INTEGER, ChecksumLow INTEGER,"
    " ChecksumHigh INTEGER, IsRivalsMarker INTEGER);"
    "CREATE TABLE OnboardingTrack (OnboardingChannelId INTEGER, TrackId INTEGER, StartTimeStamp INTEGER,"
    " PlayLength INTEGER, PlayOffset INTEGER, LeadIn INTEGER, LeadOut INTEGER, IsPlayable INTEGER,"
    " ChecksumLow INTEGER, ChecksumHigh INTEGER);"
    "CREATE TABLE ScheduledProgramme (ProgrammeId INTEGER, ChannelId INTEGER, StartTimeStamp INTEGER);"
    "CREATE TABLE OnBoardingProgramme (Id INTEGER, ChannelId INTEGER, StartTimeStamp INTEGER, Title TEXT,"
    " Description TEXT, Length INTEGER, EnvelopeImageRevision INTEGER, SquareImageRevision INTEGER,"
    " BlurredSquareImageRevision INTEGER, SmallEnvelopeImageRevision INTEGER, EncryptionKey BLOB,"
    " EncryptionCounter BLOB);"
    "CREATE TABLE ScheduledUIItem (Id INTEGER, ChannelId INTEGER, UIItemId INTEGER, StartTimeStamp INTEGER,"
    " PlayLength INTEGER, ChecksumLow INTEGER, ChecksumHigh INTEGER);"
    "CREATE TABLE OnboardingUIItem (Id INTEGER, OnboardingChannelId INTEGER, UIItemId INTEGER,"
    " StartTimeStamp INTEGER, PlayLength INTEGER, ChecksumLow INTEGER, ChecksumHigh INTEGER);"
    "CREATE TABLE UIScopeBinding (Console INTEGER, IosPhone INTEGER, IosTablet INTEGER, IosConsole INTEGER);";

// These go into a second file that is attached as Definitions. A schedule row holds only ids and
// times; titles, keys and revisions come from here, so a scheduled id needs a row in both files to
// be found.
constexpr const char* kDefinitionTables =
    "CREATE TABLE Track (Id INTEGER, Title TEXT, Artist TEXT, Length INTEGER, Intensity INTEGER,"
    " EncryptionKey BLOB, EncryptionCounter BLOB, HasAudio INTEGER, HasVideo INTEGER, HasMarkup INTEGER,"
    " LeaderboardId INTEGER, AudioRevision INTEGER, VideoRevision INTEGER, MarkupRevision INTEGER,"
    " CoverImageRevision INTEGER, MasterGenreId INTEGER, LeadInTime INTEGER, LeadOutTime INTEGER,"
    " PreviewStartTime INTEGER);"
    "CREATE TABLE Programme (Id INTEGER, Title TEXT, Description TEXT, Length INTEGER,"
    " EnvelopeImageRevision INTEGER, SquareImageRevision INTEGER, BlurredSquareImageRevision INTEGER,"
    " SmallEnvelopeImageRevision INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB);"
    "CREATE TABLE UIItem (Id INTEGER, Title TEXT, EncryptionKey BLOB, EncryptionCounter BLOB, Type INTEGER,"
    " DataAssetRevision INTEGER);";

// The schedule's side a channel reads: the database once attached, the
// channel statements, and the count of queries in flight.
class CTestScheduleHost final : public IChannelScheduleHost {
public:
    // Gives out no connection while the schedule is not ready, so a channel that skipped the
    // readiness check would get null.
    CDatabase* GetChannelDatabase() override { return ready ? database : nullptr; }
    bool IsChannelDatabaseReady() override { return ready; }
    const char* FindChannelStatement(i32 id) override {
        return ScheduleRequest::FindStatement(ChannelStatements::Rows(), ChannelStatements::Count(), id);
    }
    // Remains set once the first query has been counted, so a false value at the end of a test
    // proves that none was started at any time.
    void CountQueryIn() override {
        ++inFlight;
        started = true;
    }
    void CountQueryOff() override {
        // The count can touch zero between two queries if the first is answered before the second
        // is queued, and the flag isn't taken back then. Tests therefore look at the count as well
        // when they need to know that nothing is left.
        if (--inFlight == 0) done = true;
    }
    CDatabase* database = nullptr;
    bool ready = true;
    std::atomic<i32> inFlight{0};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
};

// Builds an SQL blob literal of 16 consecutive byte values: Key(102) runs from 66 to 75 in hex.
// The mask keeps a value to two digits, so 256 becomes 00 and fits the three-character buffer with
// its terminator.
std::string Key(int seed) {
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", (seed + i) & 0xff);
        hex += b;
    }
    return "x'" + hex + "'";
}

class ChannelProgramme : public ::testing::Test {
protected:
    void SetUp() override {
        ScheduleTimeSource::Set(&TestNow);
        g_nowMs = 1000000;
        ChannelDisplay::SetUiItemTypeSource(&PhoneItems);
        // The event manager is a singleton that outlives the fixture, so only the first test to
        // get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager::Instance().Subscribe(kTutorialDone, EventDelegate(this, &ChannelProgramme::OnTutorialDone));
        // Both files are created on a separate connection first. The open below asks for reading
        // and writing but not for creation, so it would fail on a file that isn't there.
        RunSql(dir.File("schedule.db"), kScheduleTables);
        RunSql(dir.File("definitions.db"), kDefinitionTables);
        database.Open(dir.File("schedule.db").c_str(), SQLITE_OPEN_READWRITE, nullptr);
        // Open and Execute only queue work for the worker. Draining after each one lets IsOpen be
        // checked and makes sure the definitions are attached before the host gives the connection
        // to a channel.
        Drain();
        ASSERT_TRUE(database.IsOpen());
        database.Execute(("ATTACH '" + dir.File("definitions.db") + "' AS Definitions;").c_str());
        Drain();
        host.database = &database;
    }
    // The first drain delivers answers still on their way, the second lets the close finish before
    // the folder with the files is removed. The time and item type sources are global, so they are
    // put back for the tests that follow.
    void TearDown() override {
        Drain();
        EventManager::Instance().Unsubscribe(kTutorialDone, EventDelegate(this, &ChannelProgramme::OnTutorialDone));
        database.Close();
        Drain();
        ScheduleTimeSource::Set(nullptr);
        ChannelDisplay::SetUiItemTypeSource(nullptr);
    }
    void OnTutorialDone(u32, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CEventDataOnStartTimeRequestComplete>(kind, value);
        // A payload of another kind is recorded as -100, which matches no channel id in these
        // tests, so a wrong event fails the comparison instead of being passed over.
        tutorialDone.push_back(p ? p->m_iResult : -100);
    }
    void Drain() {
        // Update is called again and again during the wait, so answers are handed over on the
        // test's thread. The wait ends when nothing is pending.
        EXPECT_TRUE(WaitWallTime([this] { return !database.HasPendingRequests(); }, [this] { database.Update(); }))
            << "the database worker did not finish";
    }
    // A frame of the channel, then the worker's answers and the events.
    void Frame(CQBTVChannel& channel) {
        // The order decides what a test sees after one frame. Queries queued by Update are
        // answered in the drain, after Update has looked at the window, so a step that depends on
        // their rows may need a second frame.
        channel.Update();
        Drain();
        EventManager::Instance().Dispatch();
    }
    void Sql(const std::string& sql) {
        // The rows are written through a connection of their own. Draining first makes sure the
        // channel's connection isn't in the middle of a read, which could leave the file locked
        // for the writer.
        Drain();
        RunSql(dir.File("schedule.db"), sql);
    }
    void Definitions(const std::string& sql) {
        Drain();
        RunSql(dir.File("definitions.db"), sql);
    }
    // Track id t on channel 7 at start, playing for length ms.
    void ScheduleTrack(int channel, int track, i64 start, i64 length, int playable = 1) {
        // Writes the schedule row and the definition that goes with it, with the fixed values
        // later checks rely on: play offset 250, lead-in 100, lead-out 200, intensity 3, audio and
        // markup but no video, leaderboard 77. The tables have no unique keys, so a track id
        // should be used once per test; a second call would add a second definition.
        Sql("INSERT INTO ScheduledTrack VALUES (" + std::to_string(channel) + "," + std::to_string(track) + "," +
            std::to_string(start) + "," + std::to_string(length) + ",250,100,200," + std::to_string(playable) +
            ",11,12,0);");
        Definitions("INSERT INTO Track VALUES (" + std::to_string(track) + ",'Title " + std::to_string(track) +
                    "','Artist',1000,3," + Key(track) + "," + Key(track + 100) +
                    ",1,0,1,77,1,2,3,4,5,0,0,0);");
    }
    void Init(CQBTVChannel& channel, u32 id, bool tutorial) {
        channel.Init(id, "Channel", tutorial, &host, 4, 5, nullptr, nullptr);
    }
    static constexpr const char* kTutorialDone = "EVENT_START_TIME_OF_FIRST_TUTORIAL_TRACK_REQUEST_COMPLETED";

    TempDir dir;
    CDatabase database;
    CTestScheduleHost host;
    std::vector<i32> tutorialDone;
};

TEST_F(ChannelProgramme, EveryStatementTheChannelRunsIsHeldOnceAndTheContinuationsDifferOnlyInTheirCondition) {
    // The first statement of a pair selects by end time, so an entry already running is included:
    // start 1000 and length 1000 at time 1500 gives 2000 > 1500. The second selects by start after
    // the last one held, so that entry isn't fetched again. The conditions are compared as text,
    // double spaces included.
    const struct {
        i32 first, next;
        const char* firstCondition;
        const char* nextCondition;
    } pairs[] = {
        {2, 3, "( ScheduledTrack.StartTimeStamp + ScheduledTrack.PlayLength ) > @timeStampNow",
         "ScheduledTrack.StartTimeStamp > @startTimeOfLastTrackInBuffer"},
        {4, 5, "( OnboardingTrack.StartTimeStamp + OnboardingTrack.PlayLength ) > @timeStampNow",
         "OnboardingTrack.StartTimeStamp > @startTimeOfLastTrackInBuffer"},
        {6, 7, "( ScheduledProgramme.StartTimeStamp + Programme.Length ) >  @timeStampNow",
         "ScheduledProgramme.StartTimeStamp > @startTimeOfLastProgrammeInBuffer"},
        {8, 9, "( OnBoardingProgramme.StartTimeStamp + OnBoardingProgramme.Length ) >  @timeStampNow",
         "OnBoardingProgramme.StartTimeStamp > @startTimeOfLastProgrammeInBuffer"},
        {10, 11, "( ScheduledUIItem.StartTimeStamp + ScheduledUIItem.PlayLength ) >  @timeStampNow",
         "( ScheduledUIItem.StartTimeStamp ) > @startTimeOfLastAssetInBuffer"},
        {12, 13, "( OnboardingUIItem.StartTimeStamp + OnboardingUIItem.PlayLength ) >  @timeStampNow",
         "( OnboardingUIItem.StartTimeStamp ) > @startTimeOfLastAssetInBuffer"},
    };
    for (const auto& p : pairs) {
        const char* first = host.FindChannelStatement(p.first);
        const char* next = host.FindChannelStatement(p.next);
        ASSERT_NE(first, nullptr) << p.first;
        ASSERT_NE(next, nullptr) << p.next;
        std::string expected = first;
        const size_t at = expected.find(p.firstCondition);
        // The condition must be found before it is replaced, since std::string::replace throws for
        // a position of npos.
        ASSERT_NE(at, std::string::npos) << p.first;
        expected.replace(at, std::strlen(p.firstCondition), p.nextCondition);
        // With the one condition swapped the texts must be equal, so a column added to a first
        // statement but not to its continuation fails here. Rows are read by the same code for
        // both, and different columns would mix up the values.
        EXPECT_EQ(expected, next) << p.next;
    }
    EXPECT_STREQ(host.FindChannelStatement(15),
                 "SELECT OnboardingTrack.StartTimeStamp FROM OnboardingTrack WHERE "
                 "OnboardingTrack.OnboardingChannelId= @channelId ORDER BY OnboardingTrack.StartTimeStamp;");
    // An id without a statement gives null rather than an empty text.
    EXPECT_EQ(host.FindChannelStatement(14), nullptr);
}

TEST_F(ChannelProgramme, AConstructedChannelIsEmptyUntilInitAndSetsItselfUpOnTheFirstFrame) {
    // Before Init the id is all ones, which can't be mistaken for a real channel, and there is no
    // clock to read.
    CQBTVChannel channel;
    EXPECT_EQ(channel.GetChannelId(), ~u32(0));
    EXPECT_STREQ(channel.GetTrackDriver().m_szFirst.c_str(), "Not initialised");
    EXPECT_EQ(channel.GetQueuedTrackCount(), 0u);
    EXPECT_EQ(channel.GetClock(), nullptr);
    const u8 key[16] = {1}, counter[16] = {2};
    // The two image revisions differ, so swapped arguments would show.
    channel.Init(7, "Seven", false, &host, 41, 42, key, counter);
    EXPECT_TRUE(channel.NeedsSetup());
    EXPECT_EQ(channel.GetChannelKind(), u32(CQBTVChannel::KIND_SCHEDULED));
    EXPECT_EQ(channel.GetLogoImageRevision(), 41u);
    EXPECT_EQ(channel.GetRivalsImageRevision(), 42u);
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(5, 7), 1) << "the channel's handle, kind 5";
    Frame(channel);
    EXPECT_FALSE(channel.NeedsSetup());
    ASSERT_NE(channel.GetClock(), nullptr);
    EXPECT_EQ(channel.GetClock()->GetTime().GetMs(), g_nowMs.load()) << "a live channel reads the remote time";
    // A live channel takes its time from the shared source, so setting the clock must have no
    // effect; only a tutorial channel runs on a time of its own.
    channel.GetClock()->SetTime(CTimeValue::FromMs(5));
    EXPECT_EQ(channel.GetClock()->GetTime().GetMs(), g_nowMs.load()) << "and ignores SetTime";
    EXPECT_STREQ(channel.GetTrackDriver().m_szFirst.c_str(), host.FindChannelStatement(2));
    EXPECT_STREQ(channel.GetAssetDriver().m_szSecond.c_str(), host.FindChannelStatement(11));
    // Each store's schedule request: the schedule, the channel id, the store
    // and the channel's clock.
    EXPECT_EQ(channel.GetTrackDriver().m_pSource, &host);
    EXPECT_EQ(channel.GetTrackDriver().m_pDestination, &channel.GetTrackStore());
    EXPECT_EQ(channel.GetAssetDriver().m_pDestination, &channel.GetAssetStore());
    EXPECT_EQ(channel.GetTrackDriver().m_pTimeSource, channel.GetClock());
    ASSERT_NE(channel.GetAssetDriver().m_pContext, nullptr);
    // The request carries a pointer to the channel's id as its context, not the id itself.
    EXPECT_EQ(*static_cast<const u32*>(channel.GetAssetDriver().m_pContext), 7u);
    EXPECT_EQ(channel.GetTrackDriver().m_pTimeSource->CurrentTime(), g_nowMs.load());
    EXPECT_STREQ(channel.GetProgrammeFirstQuery(), host.FindChannelStatement(6));
    EXPECT_TRUE(host.started);
    EXPECT_TRUE(host.done) << "three counted queries, all answered";
    EXPECT_EQ(host.inFlight.load(), 0);
}

TEST_F(ChannelProgramme, TrackRowsBecomeScheduledTracksInTheQueueAndTheWindowAdvancesWithTheClock) {
    const i64 now = g_nowMs;
    // With now at 1000000 this entry runs from 999500 to 1000499 and is the current one. Track id
    // 0 marks it as a gap without content, but it takes a place in the queue like a track.
    ScheduleTrack(7, 0, now - 500, 1000);  // a gap in the programme
    for (int i = 1; i <= 3; ++i) ScheduleTrack(7, 100 + i, now + 1000 * i, 1000, i == 2 ? 0 : 1);
    ScheduleTrack(8, 999, now, 1000);  // another channel
    // Ended at 996000, before now, so the first statement leaves it out. With the row of channel 8
    // left out too, four entries remain: the gap and tracks 101 to 103.
    ScheduleTrack(7, 98, now - 5000, 1000);  // already over
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    ASSERT_EQ(channel.GetQueuedTrackCount(), 4u);
    const SScheduledTrack& gap = channel.GetTrackStore().Queued(0);
    EXPECT_EQ(gap.m_uTrackId, 0u);
    EXPECT_EQ(gap.m_bNoContent, 1);
    EXPECT_STREQ(gap.m_szTrackId.c_str(), "0");
    SScheduledTrack t;
    ASSERT_TRUE(channel.FindQueuedTrackByStart(CTimeValue::FromMs(now + 2000), t));
    EXPECT_EQ(t.m_uTrackId, 102u);
    EXPECT_EQ(t.m_ePlayable, u32(SScheduledTrack::PLAYABLE_NO));
    // The end is the last millisecond that belongs to the track: 2000 + 1000 - 1 gives 2999 after
    // now. The next track starts at 3000, so the two don't overlap.
    EXPECT_EQ(t.m_tEnd.GetMs(), now + 2999);
    EXPECT_EQ(t.m_tPlayOffset.GetMs(), 250);
    EXPECT_EQ(t.m_tLeadIn.GetMs(), 100);
    EXPECT_EQ(t.m_tLeadOut.GetMs(), 200);
    EXPECT_STREQ(t.m_szTitle.c_str(), "Title 102");
    EXPECT_EQ(t.m_iIntensity, 3);
    EXPECT_EQ(t.m_bHasAudio, 1);
    EXPECT_EQ(t.m_bHasVideo, 0);
    EXPECT_EQ(t.m_bHasMarkup, 1);
    EXPECT_EQ(t.m_iLeaderboardId, 77);
    EXPECT_EQ(t.m_uAudioRevision, 1u);
    EXPECT_EQ(t.m_uCoverImageRevision, 4u);
    EXPECT_EQ(t.m_uMasterGenreId, 5u);
    EXPECT_TRUE(t.m_Content.IsLive());
    // The search compares the start exactly; one millisecond off finds nothing, even though the
    // time lies inside the track.
    EXPECT_FALSE(channel.FindQueuedTrackByStart(CTimeValue::FromMs(now + 2001), t));
    // Whether the first frame's advance already saw the rows depends on how
    // fast the worker was; the second frame's does.
    Frame(channel);
    EXPECT_FALSE(channel.IsTrackBoundaryPassed()) << "now lies inside the gap";

    g_nowMs = now + 1;  // inside the gap
    Frame(channel);
    EXPECT_FALSE(channel.IsTrackBoundaryPassed());
    EXPECT_EQ(channel.GetQueuedTrackCount(), 4u);
    g_nowMs = now + 500;  // one past the gap's last millisecond
    Frame(channel);
    EXPECT_TRUE(channel.IsTrackBoundaryPassed());
    ASSERT_EQ(channel.GetQueuedTrackCount(), 3u);
    EXPECT_EQ(channel.GetTrackStore().Queued(0).m_uTrackId, 101u);
}

TEST_F(ChannelProgramme, AFirstWindowOfMoreThanTwentyTracksStopsAtTheRowThatFillsTheBackBank) {
    const i64 now = g_nowMs;
    // The tracks follow each other without a gap and the first starts now, so all 25 rows qualify
    // and only the store's capacity can end the reading.
    for (int i = 0; i < 25; ++i) ScheduleTrack(7, 200 + i, now + 100 * i, 100);
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    const CChannelTrackStore& store = channel.GetTrackStore();
    // The queue is not extra room: it holds the first eight of the tracks that are also in the
    // banks. Two banks of ten make 20, which is where reading stops.
    EXPECT_EQ(store.QueueCount(), 8u);
    EXPECT_EQ(store.FrontBankCount(), 10u);
    EXPECT_EQ(store.BackBankCount(), 10u);
    ASSERT_EQ(store.RecentCount(), 20u);
    EXPECT_EQ(store.Recent(0).m_uTrackId, 200u);
    EXPECT_EQ(store.Recent(19).m_uTrackId, 219u) << "no row after the twentieth was read";
}

TEST_F(ChannelProgramme, ReadingThroughTheFrontBankSwapsTheBanksAndTheContinuationFetchesWhatFollows) {
    const i64 now = g_nowMs;
    for (int i = 0; i < 30; ++i) ScheduleTrack(7, 300 + i, now + 100 * i, 100);
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    // Each frame past the first queued track's end moves the window on by one.
    for (int i = 0; i < 10; ++i) {
        // Track 300 + i ends at now + 100 * i + 99, so this is the first millisecond after it. For
        // i = 0 the clock stands at now + 100 and track 301 moves to the head of the queue.
        g_nowMs = now + 100 * i + 100;
        Frame(channel);
        ASSERT_EQ(channel.GetTrackStore().Queued(0).m_uTrackId, u32(300 + i + 1)) << i;
        ASSERT_EQ(channel.GetQueuedTrackCount(), 8u) << i;
    }
    // The tenth advance swapped the banks and asked for a refill, which the
    // next frame queued from the last track of the new front bank (319).
    Frame(channel);
    const CChannelTrackStore& store = channel.GetTrackStore();
    EXPECT_FALSE(store.NeedsRefill());
    EXPECT_EQ(store.FrontBankCount(), 10u);
    ASSERT_EQ(store.BackBankCount(), 10u);
    // The continuation asks for starts after that of track 319. Ten of the thirty rows are left,
    // 320 to 329, and they fill the back bank exactly, with no track twice and none missing.
    EXPECT_EQ(store.BackBank(0).m_uTrackId, 320u);
    EXPECT_EQ(store.BackBank(9).m_uTrackId, 329u);
    for (int i = 10; i < 20; ++i) {
        g_nowMs = now + 100 * i + 100;
        Frame(channel);
        ASSERT_EQ(channel.GetTrackStore().Queued(0).m_uTrackId, u32(300 + i + 1)) << i;
    }
    // After twenty advances the queue runs from 320 to 327. All eight came from the continuation,
    // so the window would have run dry without it.
    EXPECT_EQ(channel.GetTrackStore().Queued(7).m_uTrackId, 327u);
}

TEST_F(ChannelProgramme, NothingIsQueriedWhileTheScheduleDatabaseIsNotReady) {
    // The row would qualify if it were asked for, so the empty queue is due to the host not being
    // ready.
    ScheduleTrack(7, 101, g_nowMs + 10, 1000);
    host.ready = false;
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    EXPECT_EQ(channel.GetQueuedTrackCount(), 0u);
    EXPECT_FALSE(host.started);
}

class ChannelInterfaceItems : public ChannelProgramme {
protected:
    // UI item `console` on the console scope, bound to `phone` on a phone.
    void ScheduleItem(int id, int console, int phone, i64 start, i64 length, int checksum, const char* title) {
        // The schedule names the console id, the binding leads from there to the phone id, and
        // only the phone id has a definition. A statement that skipped the binding would find no
        // item at all.
        Sql("INSERT INTO ScheduledUIItem VALUES (" + std::to_string(id) + ",7," + std::to_string(console) + "," +
            std::to_string(start) + "," + std::to_string(length) + "," + std::to_string(checksum) + ",0);"
            "INSERT INTO UIScopeBinding VALUES (" + std::to_string(console) + "," + std::to_string(phone) + ",0,0);");
        Definitions("INSERT INTO UIItem VALUES (" + std::to_string(phone) + ",'" + title + "'," + Key(phone) + "," +
                    Key(phone + 1) + ",9,6);");
    }
};

TEST_F(ChannelInterfaceItems, ItemRowsGoToTheRingWithTheirLocationAndADuplicateIsNotAddedTwice) {
    const i64 now = g_nowMs;
    ScheduleItem(1, 500, 600, now + 100, 1000, 55, "Same");
    ScheduleItem(2, 501, 601, now + 200, 1000, 55, "Same");   // same kind, checksum and (empty) title
    ScheduleItem(3, 502, 602, now + 300, 1000, 56, "Other");
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    // The store takes all three rows; the duplicate is only turned away at the ring, which
    // therefore holds 600 and 602 but not 601.
    EXPECT_EQ(channel.GetAssetStore().QueueCount(), 3u);
    std::vector<u32> platformIds;
    for (const CScheduledContentRecord& slot : channel.GetAssetRing().m_aSlots)
        if (slot.m_szAssetPath.Length()) platformIds.push_back(slot.m_uPlatformItemId);
    ASSERT_EQ(platformIds, (std::vector<u32>{600, 602}));
    const CScheduledContentRecord& item = channel.GetAssetRing().m_aSlots[0];
    EXPECT_EQ(item.m_uKind, 1u);
    EXPECT_EQ(item.m_uItemId, 1u);
    EXPECT_EQ(item.m_tStart.GetMs(), now + 100);
    // The end is the last millisecond of the item, as with tracks: 100 + 1000 - 1 after now.
    EXPECT_EQ(item.m_tEnd.GetMs(), now + 1099);
    EXPECT_EQ(item.m_uChecksumLow, 55u);
    EXPECT_EQ(item.m_uItemType, 9u);
    EXPECT_EQ(item.m_uDataAssetRevision, 6u);
    EXPECT_STREQ(item.m_szTitle.c_str(), "") << "the row's title is not read";
    EXPECT_STREQ(item.m_szAssetFileName.c_str(), "600.far");
    EXPECT_STREQ(item.m_szKeyName.c_str(), "a600");
    CFixedString<32> key;
    key.Assign("a600");
    CFixedString<260> location;
    // The expected path is built with the same function the channel's items use, so this checks
    // the arguments: platform id 600, key name a600 and revision 6. The fixed prefix below checks
    // the folders themselves.
    ContentLocation::Build(location, 0, 600, 0, key, 6);
    EXPECT_STREQ(item.m_szAssetPath.c_str(), location.c_str());
    EXPECT_EQ(std::string(item.m_szAssetPath.c_str()).rfind("/streamed_data/assets/ui/600/data/v2/r6/ios/", 0), 0u);
    EXPECT_TRUE(item.m_hContent.IsLive());

    // An item whose end has passed, untouched by the timeline, is cleared.
    g_nowMs = now + 1100;
    Frame(channel);
    EXPECT_EQ(channel.GetAssetRing().m_aSlots[0].m_szAssetPath.Length(), 0u);
}

TEST_F(ChannelInterfaceItems, ADatabaseChangeEmptiesTheRingButModeOneKeepsThePlayingSlot) {
    for (u32 mode : {0u, 1u}) {
        // The channel isn't initialised; emptying the ring and the track array doesn't need a host
        // or a database.
        CQBTVChannel channel;
        CScheduledContentRecord record;
        record.Init(1, CTimeValue::FromMs(0), CTimeValue::FromMs(10), 700, 1, "T", 1, 0, "", 0, 1, nullptr, nullptr,
                    false);
        channel.AddScheduledAsset(record);
        // Written straight into the slot after the add, as there is no timeline in this test to
        // move it. In mode 1 this state is what saves the slot; in mode 0 it is emptied all the
        // same.
        channel.GetAssetRing().m_aSlots[0].m_eTimelineState = 4;
        channel.GetTrackArray().PushBack(SScheduledTrack());
        channel.OnDatabasesChanged(mode);
        EXPECT_EQ(channel.GetAssetRing().m_aSlots[0].m_szAssetPath.Length() != 0, mode == 1) << mode;
        EXPECT_EQ(channel.GetTrackArray().Count(), 0u);
    }
}

class ChannelProgrammes : public ChannelProgramme {
protected:
    void ScheduleProgramme(int id, i64 start, i64 length) {
        // The schedule row has no length. It comes from the definition, so the end of a programme
        // can only be worked out from both rows together.
        Sql("INSERT INTO ScheduledProgramme VALUES (" + std::to_string(id) + ",7," + std::to_string(start) + ");");
        Definitions("INSERT INTO Programme VALUES (" + std::to_string(id) + ",'P" + std::to_string(id) + "','D'," +
                    std::to_string(length) + ",1,2,3,4," + Key(id) + "," + Key(id + 1) + ");");
    }
};

TEST_F(ChannelProgrammes, ProgrammesPastTheirEndAreDroppedAndAContinuationFollows) {
    const i64 now = g_nowMs;
    ScheduleProgramme(1, now - 100, 200);
    ScheduleProgramme(2, now + 100, 200);
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    ASSERT_EQ(channel.GetProgrammeCount(), 2u);
    const SChannelProgramme& p = channel.GetProgramme(0);
    EXPECT_EQ(p.m_iProgrammeID, 1);
    EXPECT_STREQ(p.m_szTitle.c_str(), "P1");
    // Unlike the tracks and items, a programme's end is start plus length with nothing taken off:
    // -100 + 200 gives now + 100.
    EXPECT_EQ(p.m_tEnd.GetMs(), now + 100);
    EXPECT_EQ(p.m_uSquareImageRevision, 2u);
    EXPECT_TRUE(p.m_Content.IsLive());
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(6, 1), 1);

    // Added after the first query has been answered, so only a continuation can bring it in. It
    // starts at now + 300, later than programme 2 at now + 100, and so meets the condition. The
    // reference p points into the list and isn't used after the drop.
    ScheduleProgramme(3, now + 300, 200);
    g_nowMs = now + 101;
    Frame(channel);  // drops programme 1; the continuation from programme 2's start brings 3
    Frame(channel);
    ASSERT_EQ(channel.GetProgrammeCount(), 2u);
    EXPECT_EQ(channel.GetProgramme(0).m_iProgrammeID, 2);
    EXPECT_EQ(channel.GetProgramme(1).m_iProgrammeID, 3);
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(6, 1), 0) << "the dropped programme's handle is released";
}

TEST_F(ChannelProgrammes, TheProgrammeListHoldsTwenty) {
    // All 25 programmes end after now, so the statement has 25 rows to offer and the limit of the
    // list decides.
    for (int i = 0; i < 25; ++i) ScheduleProgramme(100 + i, g_nowMs + 10 * i, 10);
    CQBTVChannel channel;
    Init(channel, 7, false);
    Frame(channel);
    EXPECT_EQ(channel.GetProgrammeCount(), 20u);
}

TEST_F(ChannelProgramme, ATutorialChannelStartsItsClockAtTheFirstOnboardingTrack) {
    // The later track is inserted first, so the first start is 40000 only if the statement sorts
    // by time. Both tracks end long before the test clock's 1000000, so a channel running on the
    // remote time would find neither.
    Sql("INSERT INTO OnboardingTrack VALUES (9, 401, 50000, 1000, 0, 0, 0, 1, 0, 0);"
        "INSERT INTO OnboardingTrack VALUES (9, 402, 40000, 1000, 0, 0, 0, 1, 0, 0);");
    Definitions("INSERT INTO Track VALUES (401,'A','B',1,1,NULL,NULL,1,1,1,1,1,1,1,1,1,0,0,0);"
                "INSERT INTO Track VALUES (402,'A','B',1,1,NULL,NULL,1,1,1,1,1,1,1,1,1,0,0,0);");
    CQBTVChannel channel;
    Init(channel, 9, true);
    Frame(channel);  // set-up asks for the first start
    Frame(channel);  // the start arrives: clock set, queries started, completion posted
    EXPECT_EQ(channel.GetFirstTutorialTrackStart().GetMs(), 40000);
    EXPECT_EQ(channel.GetClock()->GetTime().GetMs(), 40000);
    EXPECT_EQ(tutorialDone, std::vector<i32>{9});
    // The track query was started in the second frame, after the clock was set. This frame makes
    // sure its rows have arrived.
    Frame(channel);
    ASSERT_EQ(channel.GetQueuedTrackCount(), 2u);
    EXPECT_EQ(channel.GetTrackStore().Queued(0).m_uTrackId, 402u);
    EXPECT_EQ(channel.GetTrackStore().Queued(0).m_tStart.GetMs(), 43000) << "tutorial times are moved by 3 s";
}

TEST_F(ChannelProgramme, ATutorialChannelWithoutOnboardingTracksKeepsTimeZeroAndQueriesNothing) {
    CQBTVChannel channel;
    Init(channel, 9, true);
    Frame(channel);
    Frame(channel);
    EXPECT_EQ(channel.GetClock()->GetTime().GetMs(), 0);
    // The completion is posted with the channel id even when there was no track to find, so
    // whoever waits for it gets an answer.
    EXPECT_EQ(tutorialDone, std::vector<i32>{9});
    // Shows as well that the request for the first start isn't counted with the host; only the
    // window's own queries are.
    EXPECT_FALSE(host.started) << "no track, item or programme query";
    EXPECT_FALSE(channel.GetTrackDriver().m_bActive);
}

TEST_F(ChannelProgramme, TheFirstTutorialStartWaitsForTheDatabaseAndIsAtOnceTrueForAScheduledChannel) {
    CQBTVChannel tutorial, scheduled;
    Init(tutorial, 9, true);
    Init(scheduled, 7, false);
    host.ready = false;
    // False means "ask again later" for both kinds of channel as long as the database isn't ready.
    // A scheduled channel has no first start to fetch, so it is done as soon as the database is.
    EXPECT_FALSE(tutorial.RequestFirstTutorialTrackStart());
    EXPECT_FALSE(scheduled.RequestFirstTutorialTrackStart());
    host.ready = true;
    EXPECT_TRUE(scheduled.RequestFirstTutorialTrackStart());
}

}  // namespace

// The store is the schedule buffer under the channel's lock: its queue is
// the recent list, its banks the pages, its recent list the history
// window; advancing moves the two position words and a reset brings them
// back to their start.
TEST(ChannelTrackStore, AdvancingMovesThePositionWordsAndAResetBringsThemBack) {
    // The store keeps a reference to this lock and doesn't own it, so the lock is declared first
    // and outlives it.
    CMutex lock;
    CChannelTrackStore store(lock);
    EXPECT_EQ(&store.Lock(), &lock);
    EXPECT_EQ(store.AdvanceCount(), 0u);
    // The position of the last queued entry when the queue of eight is full. The next advance
    // therefore reads the ninth.
    EXPECT_EQ(store.ReadPosition(), 7u);
    for (u32 id = 1; id <= 12; ++id) {
        SScheduledTrack t;
        t.m_uTrackId = id;
        bool queued = false;
        EXPECT_TRUE(store.Add(t, &queued)) << id;
        // The first eight ids go into the queue and a bank, the other four only into a bank: ten
        // in front and two at the back make the twelve.
        EXPECT_EQ(queued, id <= 8) << id;
    }
    EXPECT_EQ(store.QueueCount(), 8u);
    EXPECT_EQ(store.FrontBankCount(), 10u);
    EXPECT_EQ(store.BackBankCount(), 2u);
    EXPECT_EQ(store.RecentCount(), 12u);
    {
        // The advance runs with the channel's lock held, and the block gives it up again before
        // the counters are read.
        CScopedLock hold(store.Lock());
        for (u32 i = 0; i < 3; ++i) {
            const SScheduledTrack* in = store.Advance();
            ASSERT_NE(in, nullptr) << i;
            EXPECT_EQ(in->m_uTrackId, 9 + i) << "read on from the front bank";
        }
    }
    EXPECT_EQ(store.AdvanceCount(), 3u);
    // Three advances take the position from 7 to 10, and the queue from ids 1 to 8 on to 4 to 11.
    EXPECT_EQ(store.ReadPosition(), 10u);
    EXPECT_EQ(store.Queued(0).m_uTrackId, 4u);
    // Set before the reset, so that the last check can tell a flag that was kept from one that was
    // cleared.
    store.SetNeedsRefill(true);
    store.Reset();
    EXPECT_EQ(store.AdvanceCount(), 0u);
    EXPECT_EQ(store.ReadPosition(), 7u);
    EXPECT_EQ(store.QueueCount(), 0u);
    EXPECT_EQ(store.FrontBankCount() + store.BackBankCount(), 0u);
    EXPECT_EQ(store.RecentCount(), 0u);
    EXPECT_TRUE(store.NeedsRefill()) << "the refill flag is kept";
}
