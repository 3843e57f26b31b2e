// The premium-show channel over the game's inventory (the real shop
// inventory and its SQL connection) with the five downloaded databases
// written by the test: set lists of premium shows in tiers, entry
// requirements and on-demand tracks, and the premium shows running now.
#include "channel/data/premium_show_channel.h"
#include "game/services/game_parameters.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// The time source is installed as a plain function pointer, so the time it returns has to be kept
// at namespace scope. It is atomic so that it may be read from another thread than the one that
// sets it.
std::atomic<i64> g_nowMs{0};
i64 TestNow() { return g_nowMs.load(); }
// With this source the channel resolves a console item through the IosTablet column of
// UIScopeBinding, which is why the tests store item 900 but expect 901.
i32 TabletItems() { return 2; }

// The game and session side the channel reports to, as the test sees it.
class CTestPremiumHost final : public IPremiumShowChannelHost {
public:
    CGameParameters* GetGameParameters() override { return parameters; }
    IChannelDatabaseFeature* GetDatabaseFeature() override { return feature; }
    void SetSetlistType(u32 kind) override { types.push_back(kind); }
    bool IsOnboarding() override { return onboarding; }
    void NotifyDatabasesReady() override { ++notified; }
    CGameParameters* parameters = nullptr;
    IChannelDatabaseFeature* feature = nullptr;
    // Keeps each kind in the order it was reported, so a test sees both the value and that it was
    // reported just once.
    std::vector<u32> types;
    bool onboarding = false;
    u32 notified = 0;
};

// Writes sixteen consecutive byte values, wrapped at 256, as an SQL blob literal. Key(601) starts
// at 601 & 0xff, which is 0x59, and runs up to 0x68. The buffer of three holds two hex digits and
// the terminator.
std::string Key(int seed) {
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", (seed + i) & 0xff);
        hex += b;
    }
    return "x'" + hex + "'";
}

class PremiumShowChannel : public CInventoryFixture {
protected:
    using DB = IChannelDatabaseFeature;
    void SetUp() override {
        CInventoryFixture::SetUp();
        ScheduleTimeSource::Set(&TestNow);
        // No test here moves the clock on, so the times computed from it can be compared exactly.
        g_nowMs = 5000000;
        ChannelDisplay::SetUiItemTypeSource(&TabletItems);
        host.feature = feature;
        EventManager::Instance().Subscribe(kLastTrackSet, EventDelegate(this, &PremiumShowChannel::OnLastTrackSet));
        // The base fixture has already created Track with fewer columns; the ones the channel's
        // queries read in addition are appended here.
        databases.Sql(DB::DEFINITIONS,
                      "ALTER TABLE Track ADD COLUMN HasAudio INTEGER; ALTER TABLE Track ADD COLUMN HasVideo INTEGER;"
                      "ALTER TABLE Track ADD COLUMN HasMarkup INTEGER; ALTER TABLE Track ADD COLUMN LeadInTime INTEGER;"
                      "ALTER TABLE Track ADD COLUMN LeadOutTime INTEGER;"
                      "CREATE TABLE UIItem (Id INTEGER, Title TEXT, EncryptionKey BLOB, EncryptionCounter BLOB,"
                      " Type INTEGER, DataAssetRevision INTEGER);");
        // The rows for these tables are inserted without column names, so the order of the columns
        // here is the order in which the helpers must give their values. The two columns added to
        // PremiumShow come after its existing ones, as in the test of the running shows.
        databases.Sql(DB::PREMIUM,
                      "ALTER TABLE PremiumShow ADD COLUMN StartTimeStamp INTEGER;"
                      "ALTER TABLE PremiumShow ADD COLUMN ValidForDuration INTEGER;"
                      "CREATE TABLE EntryRequirement (Id INTEGER, PremiumShowId INTEGER, TrackId INTEGER);"
                      "CREATE TABLE PremiumShowTrack (PremiumShowId INTEGER, Tier INTEGER, TrackId INTEGER,"
                      " StartTimeOffset INTEGER, PlayLength INTEGER, PlayOffset INTEGER, LeadIn INTEGER,"
                      " LeadOut INTEGER, IsPlayable INTEGER);"
                      "CREATE TABLE EntryRequirementTrack (EntryRequirementId INTEGER, TrackId INTEGER,"
                      " StartTimeOffset INTEGER, PlayLength INTEGER, PlayOffset INTEGER, LeadIn INTEGER,"
                      " LeadOut INTEGER, IsPlayable INTEGER);"
                      "CREATE TABLE PremiumShowUIItem (PremiumShowId INTEGER, Tier INTEGER, UIItemId INTEGER,"
                      " StartTimeOffset INTEGER, PlayLength INTEGER);"
                      "CREATE TABLE EntryRequirementUIItem (EntryRequirementId INTEGER, UIItemId INTEGER,"
                      " StartTimeOffset INTEGER, PlayLength INTEGER);"
                      "CREATE TABLE UIScopeBinding (Console INTEGER, IosPhone INTEGER, IosTablet INTEGER,"
                      " IosConsole INTEGER);");
    }
    // The subscription and the two function pointers are process-wide and would reach into the
    // next test, so they are undone here, before the base fixture goes.
    void TearDown() override {
        EventManager::Instance().Unsubscribe(kLastTrackSet, EventDelegate(this, &PremiumShowChannel::OnLastTrackSet));
        ScheduleTimeSource::Set(nullptr);
        ChannelDisplay::SetUiItemTypeSource(nullptr);
        CInventoryFixture::TearDown();
    }
    // Any argument that is not an integer is noted as -100, so an event of the wrong kind shows up
    // as a wrong word and is not lost. The casts cut the pointer-sized value to 32 bits and give
    // it back its sign.
    void OnLastTrackSet(u32, u32 kind, u32, uptr value) {
        words.push_back(kind == kEventArgInteger ? i32(u32(value)) : -100);
    }
    // Besides the id, length and lead times the row is fixed, and some tests rely on its values:
    // 321 is the preview start that turns up as an on-demand track's play offset, and 88 is the
    // leaderboard id.
    void Track(int id, i64 length = 1000, int leadIn = 0, int leadOut = 0) {
        databases.Sql(DB::DEFINITIONS, "INSERT INTO Track (Id, Artist, Title, Intensity, Length, EncryptionKey,"
                                       " EncryptionCounter, PreviewStartTime, AudioRevision, VideoRevision,"
                                       " MarkupRevision, CoverImageRevision, LeaderboardId, MasterGenreId, HasAudio,"
                                       " HasVideo, HasMarkup, LeadInTime, LeadOutTime) VALUES (" +
                                           std::to_string(id) + ",'Artist','T" + std::to_string(id) + "',2," +
                                           std::to_string(length) + "," + Key(id) + "," + Key(id + 1) +
                                           ",321,1,2,3,4,88,6,1,1,0," + std::to_string(leadIn) + "," +
                                           std::to_string(leadOut) + ");");
    }
    // A tier's track at an offset of the set list.
    void ShowTrack(int show, int tier, int track, i64 offset, i64 length, int playable) {
        // The Track row gets the default length of 1000, while the length given here goes into the
        // show's own row. Track 602 has 1000 in the one and 2000 in the other, and the set list
        // must use the show's. Each call adds a Track row, so a test uses a track id once.
        Track(track);
        databases.Sql(DB::PREMIUM, "INSERT INTO PremiumShowTrack VALUES (" + std::to_string(show) + "," +
                                       std::to_string(tier) + "," + std::to_string(track) + "," +
                                       std::to_string(offset) + "," + std::to_string(length) + ",0,0,0," +
                                       std::to_string(playable) + ");");
    }
    // Three rows make one item: the show refers to the console id, the binding turns it into the
    // tablet id, and UIItem knows the tablet id alone. An item looked up without the binding would
    // find no UIItem row.
    void ShowItem(int show, int tier, int console, int tablet, i64 offset, i64 length) {
        databases.Sql(DB::PREMIUM, "INSERT INTO PremiumShowUIItem VALUES (" + std::to_string(show) + "," +
                                       std::to_string(tier) + "," + std::to_string(console) + "," +
                                       std::to_string(offset) + "," + std::to_string(length) + ");"
                                       "INSERT INTO UIScopeBinding VALUES (" + std::to_string(console) + ",0," +
                                       std::to_string(tablet) + ",0);");
        databases.Sql(DB::DEFINITIONS, "INSERT INTO UIItem VALUES (" + std::to_string(tablet) + ",'I'," +
                                           Key(tablet) + "," + Key(tablet + 1) + ",4,9);");
    }
    // Frames of the channel and the inventory until the set list is built.
    bool Build(CQBTVPremiumShowChannel& channel) {
        // The condition itself runs a channel frame each time it is tested, so the channel submits
        // its queries and takes their answers while RunUntil drives the inventory. A false result
        // means the set list was not built in the time RunUntil allows.
        return RunUntil([&] {
            channel.Update();
            return channel.GetSetlist().m_bBuilt != 0;
        });
    }
    static constexpr const char* kLastTrackSet = "EVENT_QBTV_PREMIUM_LAST_TRACK_SET";
    CTestPremiumHost host;
    std::vector<i32> words;
};

TEST_F(PremiumShowChannel, ConstructionGivesTheDefaultsAndRegistersOnTheDatabaseFeature) {
    // The counts are taken before the channel exists and compared as differences, so listeners
    // that the fixture may have registered do not matter.
    const u32 ready = feature->GetOpenedListenerCount();
    const u32 changed = feature->GetClosedListenerCount();
    {
        CQBTVPremiumShowChannel channel(&host, 3);
        EXPECT_EQ(channel.GetChannelKind(), u32(CQBTVChannel::KIND_PREMIUM_SHOW));
        EXPECT_TRUE(channel.HasNoPlayThrough());
        // No parameters have been loaded yet, so these three are the values the channel is built
        // with. The on-demand test relies on the 30000 ms and on item 1046.
        EXPECT_EQ(channel.GetResultsDuration().GetMs(), 30000);
        EXPECT_EQ(channel.GetResultsItemId(), 1046u);
        EXPECT_EQ(channel.GetOnboardingResultsItemId(), 1027u);
        EXPECT_EQ(channel.GetLocalUserId(), 3);
        // Starts as 0 so that the -1 below proves the call writes its output even when it returns
        // false.
        i32 id = 0;
        EXPECT_FALSE(channel.GetPremiumShowId(id));
        EXPECT_EQ(id, -1);
        EXPECT_EQ(feature->GetOpenedListenerCount(), ready + 1);
        EXPECT_EQ(feature->GetClosedListenerCount(), changed + 1);
        // By this condition a show runs from its start up to, but not including, start + duration.
        // A show that starts now with a duration of 1 ms is therefore running.
        EXPECT_STREQ(StoredStatements::FindRow(PremiumShowStatements::Table(), 10),
                     "SELECT DISTINCT PremiumShow.Id, EntryRequirement.TrackId FROM PremiumShow INNER JOIN "
                     "EntryRequirement ON PremiumShow.Id=EntryRequirement.PremiumShowId WHERE ( ( "
                     "PremiumShow.StartTimeStamp + PremiumShow.ValidForDuration ) > @now ) AND ( "
                     "PremiumShow.StartTimeStamp <= @now );");
    }
    // The destructor must take both listeners off again; the feature lives longer than the channel
    // and would otherwise call into a dead object.
    EXPECT_EQ(feature->GetOpenedListenerCount(), ready);
    EXPECT_EQ(feature->GetClosedListenerCount(), changed);
}

TEST_F(PremiumShowChannel, MissingGameParametersGiveAnEndlessResultsScreenAndNoIds) {
    CGameParameters parameters;  // nothing loaded: every parameter is missing
    CQBTVPremiumShowChannel channel(&host);
    channel.OnGameParametersLoaded(&parameters);
    // A missing duration becomes 2^32 seconds, here in milliseconds, which no longer fits in 32
    // bits. It replaces the 30000 ms from construction, so loading an empty set of parameters is
    // not the same as loading none.
    EXPECT_EQ(channel.GetResultsDuration().GetMs(), 4294967296LL * 1000);
    EXPECT_EQ(channel.GetResultsItemId(), ~u32(0));
    EXPECT_EQ(channel.GetOnboardingResultsItemId(), ~u32(0));
}

TEST_F(PremiumShowChannel, APremiumShowTierBuildsItsTracksAndItemsFromTheSetListStart) {
    ShowTrack(5, 1, 601, 0, 1000, 1);
    ShowTrack(5, 1, 602, 1000, 2000, 2);
    ShowTrack(5, 2, 603, 0, 1000, 1);  // another tier
    ShowItem(5, 1, 900, 901, 500, 100);
    // AttachNow makes fatal assertions of its own, which would end just that function; this macro
    // ends the test as well. The tests write their rows before this call.
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CQBTVPremiumShowChannel channel(&host);
    // The third argument is the play-through index. 0 means there is none, so the whole tier is
    // built and HasNoPlayThrough stays true.
    channel.StartPremiumShow(5, 1, 0, 44, CTimeValue::FromMs(10000));
    EXPECT_EQ(host.types, std::vector<u32>{3});
    EXPECT_TRUE(channel.HasNoPlayThrough());
    i32 tier = 0;
    EXPECT_TRUE(channel.GetPremiumShowTier(tier));
    EXPECT_EQ(tier, 1);
    // The set list starts 5000 ms after the time passed in: 10000 becomes 15000. The other tests
    // follow the same sum, 20000 giving 25000 and 0 giving 5000.
    EXPECT_EQ(channel.GetSetlist().m_tStart.GetMs(), 15000);
    ASSERT_TRUE(Build(channel));
    ASSERT_EQ(channel.GetSetlistTrackCount(), 2u);
    const SScheduledTrack& a = channel.GetSetlistTrack(0);
    const SScheduledTrack& b = channel.GetSetlistTrack(1);
    EXPECT_EQ(a.m_uTrackId, 601u);
    EXPECT_EQ(a.m_tStart.GetMs(), 15000);
    // The end is the last millisecond that belongs to the track: 15000 + 1000 - 1. The next track,
    // at offset 1000, then starts at 16000 without an overlap.
    EXPECT_EQ(a.m_tEnd.GetMs(), 15999);
    EXPECT_EQ(a.m_eSource, u32(SScheduledTrack::SOURCE_PREMIUM_SHOW));
    EXPECT_EQ(a.m_iLeaderboardId, 88);
    EXPECT_TRUE(a.m_Content.IsLive());
    EXPECT_EQ(b.m_tStart.GetMs(), 16000);
    // The 2 in the row's last column makes the track unplayable, but it stays in the set list and
    // keeps its time.
    EXPECT_EQ(b.m_ePlayable, u32(SScheduledTrack::PLAYABLE_NO));
    ASSERT_EQ(channel.GetSetlistItemCount(), 1u);
    const CScheduledContentRecord& item = channel.GetSetlistItem(0);
    EXPECT_EQ(item.m_uPlatformItemId, 901u) << "the tablet's item";
    // The item's offset counts from the start of the set list: 15000 + 500, and 100 ms long with
    // the last millisecond included gives 15599.
    EXPECT_EQ(item.m_tStart.GetMs(), 15500);
    EXPECT_EQ(item.m_tEnd.GetMs(), 15599);
    EXPECT_EQ(item.m_uItemType, 4u);
    EXPECT_EQ(item.m_uDataAssetRevision, 9u);
    // Given to the channel: its track array and its ring.
    EXPECT_EQ(channel.GetTrackArray().Count(), 2u);
    EXPECT_EQ(channel.GetTrackStore().RecentCount(), 2u);
    EXPECT_EQ(channel.GetAssetRing().m_aSlots[0].m_uPlatformItemId, 901u);
    // The query for the running shows travels apart from the set list's queries and may still be
    // out when the list is built. It has to be answered before the number of requests can be
    // expected to be 0.
    ASSERT_TRUE(RunUntil([&] { return channel.GetActiveShowsQueryState() == CQBTVPremiumShowChannel::QUERY_ANSWERED; }));
    EXPECT_EQ(channel.GetRequestCount(), 0u) << "each completion released its request";
}

TEST_F(PremiumShowChannel, APlayThroughIndexStartsTheShowAtThatPlayableTrack) {
    // The index counts playable tracks from 1. Here these are 601 and 603, so index 2 means 603,
    // although it is the third track. Its offset of 2000 is then taken off everything that
    // remains: 603 starts at 15000 and the item at 2500 moves to offset 500, or 15500.
    ShowTrack(5, 1, 601, 0, 1000, 1);
    ShowTrack(5, 1, 602, 1000, 1000, 2);
    ShowTrack(5, 1, 603, 2000, 1000, 1);
    ShowItem(5, 1, 900, 901, 500, 100);    // before the second playable track: dropped
    ShowItem(5, 1, 910, 911, 2500, 100);   // moved with it
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    const struct {
        i32 index;
        std::vector<u32> tracks;
        i64 firstStart;
        u32 items;
    } cases[] = {
        {2, {603}, 15000, 1},
        {1, {601, 602, 603}, 15000, 2},
        {3, {601, 602, 603}, 15000, 2},  // beyond the playable tracks: unchanged
    };
    for (const auto& c : cases) {
        // Each case has a channel of its own, while the words gathered by the fixture run on over
        // all three.
        CQBTVPremiumShowChannel channel(&host);
        channel.StartPremiumShow(5, 1, c.index, -1, CTimeValue::FromMs(10000));
        EXPECT_FALSE(channel.HasNoPlayThrough());
        ASSERT_TRUE(Build(channel)) << c.index;
        std::vector<u32> ids;
        for (u32 i = 0; i < channel.GetSetlistTrackCount(); ++i) ids.push_back(channel.GetSetlistTrack(i).m_uTrackId);
        EXPECT_EQ(ids, c.tracks) << c.index;
        EXPECT_EQ(channel.GetSetlistTrack(0).m_tStart.GetMs(), c.firstStart) << c.index;
        ASSERT_EQ(channel.GetSetlistItemCount(), c.items) << c.index;
        if (c.index == 2) {
            EXPECT_EQ(channel.GetSetlistItem(0).m_tStart.GetMs(), 15500);
        }
    }
    // Each start adds a 0 and then its index. Index 3 is announced too, even though it lies beyond
    // the playable tracks and leaves the set list whole.
    EXPECT_EQ(words, (std::vector<i32>{0, 2, 0, 1, 0, 3}));
}

TEST_F(PremiumShowChannel, AnEntryRequirementBuildsItsTracks) {
    Track(701);
    databases.Sql(DB::PREMIUM, "INSERT INTO EntryRequirementTrack VALUES (12, 701, 100, 1000, 0, 0, 0, 1);");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CQBTVPremiumShowChannel channel(&host);
    // The track's offset of 100 comes on top of the start of the set list: 0 + 5000 + 100.
    channel.StartEntryRequirement(5, 12, CTimeValue::FromMs(0));
    ASSERT_TRUE(Build(channel));
    ASSERT_EQ(channel.GetSetlistTrackCount(), 1u);
    EXPECT_EQ(channel.GetSetlistTrack(0).m_tStart.GetMs(), 5100);
    EXPECT_EQ(channel.GetSetlistTrack(0).m_eSource, u32(SScheduledTrack::SOURCE_ENTRY_REQUIREMENT));
    // No row was added to EntryRequirementUIItem, so the list is built with its track and no
    // items.
    EXPECT_EQ(channel.GetSetlistItemCount(), 0u);
    EXPECT_EQ(host.types, std::vector<u32>{2});
}

TEST_F(PremiumShowChannel, OnDemandTracksAlternateWithResultsEntriesEachOneMillisecondAfterTheLast) {
    // Each track has a shop item numbered 1000 higher, so 801 belongs to item 1801. The test
    // passes track ids, and the shop row links the two.
    for (int id : {801, 802, 803}) {
        Track(id, 1000, 100, 200);
        databases.Sql(DB::SHOP, "INSERT INTO ShopTrack (ShopItemId, TrackId) VALUES (" + std::to_string(id + 1000) +
                                    "," + std::to_string(id) + ");");
    }
    // 1046 is the results item the channel has from its construction, as no parameters are loaded
    // here. The binding takes it to 1500, whose row has NULL for both key columns and must still
    // be usable.
    databases.Sql(DB::PREMIUM, "INSERT INTO UIScopeBinding VALUES (1046, 0, 1500, 0);");
    databases.Sql(DB::DEFINITIONS, "INSERT INTO UIItem VALUES (1500, 'Results', NULL, NULL, 7, 3);");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CQBTVPremiumShowChannel channel(&host);
    const u32 ids[] = {801, 802, 803};
    channel.StartOnDemandTracks(ids, 3, CTimeValue::FromMs(20000));
    ASSERT_TRUE(Build(channel));
    ASSERT_EQ(channel.GetSetlistTrackCount(), 6u);
    // Traced from the start: track 801 runs from 25000 to 26299, being 1000 long with 100 lead-in
    // and 200 lead-out. Its results entry runs from 26300 to 56299, and track 802 starts at 56300.
    i64 expectedStart = 25000;
    for (u32 i = 0; i < 6; ++i) {
        const SScheduledTrack& t = channel.GetSetlistTrack(i);
        EXPECT_EQ(t.m_tStart.GetMs(), expectedStart) << i;
        // Even places hold the requested tracks, in the order they were asked for, so place i
        // holds ids[i / 2]. Odd places hold the results entries.
        if (i % 2 == 0) {
            EXPECT_EQ(t.m_uTrackId, ids[i / 2]) << i;
            EXPECT_EQ(t.m_tPlayLength.GetMs(), 1300) << "lead-in, lead-out and length";
            EXPECT_EQ(t.m_ePlayable, u32(SScheduledTrack::PLAYABLE_YES));
            EXPECT_EQ(t.m_tPlayOffset.GetMs(), 321);
            EXPECT_EQ(t.m_eSource, u32(SScheduledTrack::SOURCE_ON_DEMAND));
        } else {
            EXPECT_EQ(t.m_ePlayable, u32(SScheduledTrack::PLAYABLE_NO)) << i;
            EXPECT_EQ(t.m_tPlayLength.GetMs(), 30000) << i;
        }
        expectedStart = t.m_tEnd.GetMs() + 1;
    }
    // A results item over each results entry.
    ASSERT_EQ(channel.GetSetlistItemCount(), 3u);
    EXPECT_EQ(channel.GetResultsItem().m_uPlatformItemId, 1500u);
    // Results item n lies over entry 2n + 1, so item 1 covers entry 3, and its last millisecond is
    // 29999 after its start.
    EXPECT_EQ(channel.GetSetlistItem(1).m_tStart.GetMs(), channel.GetSetlistTrack(3).m_tStart.GetMs());
    EXPECT_EQ(channel.GetSetlistItem(1).m_tEnd.GetMs(), channel.GetSetlistTrack(3).m_tStart.GetMs() + 29999);
    EXPECT_EQ(channel.GetSetlistItem(1).m_uItemType, 7u);
    EXPECT_FALSE(channel.UsesOnboardingResults());
}

TEST_F(PremiumShowChannel, OnDemandResultsEntriesLastTheMissingDurationWhenTheParameterIsAbsent) {
    Track(801, 1000);
    databases.Sql(DB::SHOP, "INSERT INTO ShopTrack (ShopItemId, TrackId) VALUES (1801, 801);");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CGameParameters parameters;
    CQBTVPremiumShowChannel channel(&host);
    // An empty parameter set is loaded before the start, so the results entry is built with the
    // missing duration and not with the 30000 ms from construction.
    channel.OnGameParametersLoaded(&parameters);
    host.onboarding = true;
    const u32 id = 801;
    channel.StartOnDemandTracks(&id, 1, CTimeValue::FromMs(0));
    ASSERT_TRUE(Build(channel));
    ASSERT_EQ(channel.GetSetlistTrackCount(), 2u);
    EXPECT_EQ(channel.GetSetlistTrack(1).m_tPlayLength.GetMs(), 4294967296LL * 1000);
    EXPECT_TRUE(channel.UsesOnboardingResults());
}

TEST_F(PremiumShowChannel, TheRunningShowsAreAskedOnceTheInventoryIsReadyAndKeepNineEntryTracks) {
    const i64 now = g_nowMs;
    // Show 1 began 10 ms ago and lasts 1000, show 2 begins in 10 ms, and show 3 ended 1000 ms ago.
    // Shows 4 and 5 begin at this very millisecond, and show 4 lasts just 1 ms, so both ends of
    // the condition are tested at their limits.
    std::string rows = "INSERT INTO PremiumShow VALUES (1,'Now'," + std::to_string(now - 10) + ",1000),"
                       "(2,'Later'," + std::to_string(now + 10) + ",1000),(3,'Over'," + std::to_string(now - 2000) +
                       ",1000),(4,'Also now'," + std::to_string(now) + ",1),(5,'Five'," + std::to_string(now) + ",100);";
    // Ten entry requirements for show 1, tracks 100 to 109, are one more than a show's record
    // keeps.
    for (int t = 0; t < 10; ++t) rows += "INSERT INTO EntryRequirement VALUES (" + std::to_string(t) + ",1," +
                                         std::to_string(100 + t) + ");";
    // Four shows require track 300, but shows 2 and 3 are not running, so a search for the track
    // must give 4 and 5 alone.
    rows += "INSERT INTO EntryRequirement VALUES (20,2,300),(21,3,300),(22,4,300),(23,5,300);";
    databases.Sql(DB::PREMIUM, rows);
    CQBTVPremiumShowChannel channel(&host);
    // Runs a frame before the databases are attached. The channel must leave its query for later
    // and not count it as asked, or the running shows would never be loaded.
    channel.Update();
    EXPECT_EQ(channel.GetActiveShowsQueryState(), u32(CQBTVPremiumShowChannel::QUERY_NOT_ASKED))
        << "the inventory is not ready";
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    EXPECT_EQ(host.notified, 1u) << "the feature's databases-ready reached the channel";
    channel.Update();
    EXPECT_EQ(channel.GetActiveShowsQueryState(), u32(CQBTVPremiumShowChannel::QUERY_ASKED));
    ASSERT_TRUE(RunUntil([&] { return channel.GetActiveShowsQueryState() == CQBTVPremiumShowChannel::QUERY_ANSWERED; }));
    ASSERT_EQ(channel.GetActiveShowCount(), 3u) << "shows 1, 4 and 5 run now";
    for (u32 i = 0; i < 3; ++i) {
        // The query sets no order for its rows, so each show is checked by its id and not by its
        // place in the table. The ids found for track 300 are compared by minimum and maximum for
        // the same reason.
        const auto& show = channel.GetActiveShow(i);
        EXPECT_EQ(show.m_uTrackCount, show.m_iPremiumShowId == 1 ? 9u : 1u) << "a tenth entry track is dropped";
    }
    i32 shows[CQBTVPremiumShowChannel::kMaxActiveShows];
    ASSERT_EQ(channel.FindShowsRequiringTrack(300, shows), 2u);
    EXPECT_EQ(std::min(shows[0], shows[1]), 4);
    EXPECT_EQ(std::max(shows[0], shows[1]), 5);
    // The test doesn't fix which of the ten tracks is dropped. It adds up the shows found for each
    // one, and since show 1 alone requires them, the sum is the number of tracks it kept.
    u32 heldOfShowOne = 0;
    for (u32 t = 100; t < 110; ++t) heldOfShowOne += channel.FindShowsRequiringTrack(t, shows);
    EXPECT_EQ(heldOfShowOne, 9u);

    // A databases-ready empties the table; the next frame asks again.
    channel.OnDatabasesReady();
    // The old shows go at once, before any new answer, and the state returns to not asked, which
    // is what lets a later Update send the query again.
    EXPECT_EQ(channel.GetActiveShowCount(), 0u);
    EXPECT_EQ(host.notified, 2u);
    EXPECT_EQ(channel.GetActiveShowsQueryState(), u32(CQBTVPremiumShowChannel::QUERY_NOT_ASKED));
}

TEST_F(PremiumShowChannel, ClearingAndTheOnDemandEndResetTheSetList) {
    ShowTrack(5, 1, 601, 0, 1000, 1);
    ShowItem(5, 1, 900, 901, 0, 100);
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CQBTVPremiumShowChannel channel(&host);
    channel.StartPremiumShow(5, 1, 0, -1, CTimeValue::FromMs(0));
    ASSERT_TRUE(Build(channel));
    // Drops the words that the start announced, so the single 0 below comes from ClearSetlist.
    words.clear();
    channel.ClearSetlist();
    EXPECT_EQ(words, std::vector<i32>{0});
    EXPECT_EQ(channel.GetSetlist().m_eKind, u32(SPremiumSetlist::KIND_NONE));
    EXPECT_EQ(channel.GetSetlistTrackCount(), 0u);
    EXPECT_EQ(channel.GetSetlistItemCount(), 0u);
    EXPECT_EQ(channel.GetTrackArray().Count(), 0u);
    EXPECT_EQ(channel.GetAssetRing().m_aSlots[0].m_szAssetPath.Length(), 0u);

    // Starts the same show on the same channel again, which also shows that a cleared channel can
    // be used anew.
    channel.StartPremiumShow(5, 1, 0, -1, CTimeValue::FromMs(0));
    // A single frame submits the queries but does not wait for them, so the end event arrives in
    // the middle of a build.
    channel.Update();  // the build's queries are in flight
    EXPECT_GT(channel.GetRequestCount(), 0u);
    Post("EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED", nullptr);
    EXPECT_EQ(channel.GetSetlist().m_eKind, u32(SPremiumSetlist::KIND_NONE));
    EXPECT_EQ(channel.GetRequestCount(), 0u) << "the requests in flight were cancelled";
    // The inventory then runs on until it is quiet, with the cancelled requests gone and the
    // channel still alive.
    EXPECT_TRUE(Settle());
}

TEST_F(PremiumShowChannel, TheCurrentTimeBindIsAMinuteAhead) {
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    CQBTVPremiumShowChannel channel(&host);
    // A small request that uses the channel's own bind function and reads the bound value straight
    // back, so the time is checked as SQL sees it.
    struct SQuery final : SqlRequest {
        explicit SQuery(CQBTVPremiumShowChannel* c) : channel(c) {
            SetText("SELECT @currentTimeInMs;");
            SetCallbacks(Bind(this, &SQuery::OnBind), Row(this, &SQuery::OnRow), Done());
        }
        void OnBind(SqlStatement* s) { channel->BindCurrentTimeInMs(s); }
        u32 OnRow(SqlStatement* s) {
            value = s->GetInt64(0);
            return 1;
        }
        CQBTVPremiumShowChannel* channel;
        // 0 stands for no answer yet and is what the wait below polls for. That works because the
        // expected value is not 0. It is atomic so that the row callback may write it from another
        // thread.
        std::atomic<i64> value{0};
    };
    // This reference keeps the request alive after the inventory has finished with it, so value
    // can still be read at the end.
    Pointer<SQuery> q(new SQuery(&channel));
    Pointer<SqlRequest> out;
    inventory->SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
    ASSERT_TRUE(out);
    ASSERT_TRUE(RunUntil([&] { return q->value.load() != 0; }));
    // 5000000 + 60000 gives 5060000. The running shows can't be asked with this time: a minute
    // ahead, show 1 of the test above, with 990 ms left to run, would already be over.
    EXPECT_EQ(q->value.load(), g_nowMs.load() + 60000);
}

}  // namespace
