// What the play rules read of the song in play, from the track ring's
// current track: the shipped demo song loaded by the real loader, its chords
// counted by the real guitar gameponent, and vanta sections of charts
// compiled by the project's chart compiler.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"
#include "game/config/guitar_config.h"
#include "game/config/track_listing.h"
#include "game/config/score_config.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/track/track_score_sources.h"
#include "tests/track/track_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace track_test;

namespace {

// Event starts in the sources below are seconds, not beats of this tempo: the section written with
// start=2 is found at time 2.0.
constexpr const char* kHeader = "tempo tick=0 bpm=120\ntimesig tick=0 measure=1 sig=4/4\n";

// A chart compiled from source, sorted into the track's queues.
struct SSortedChart {
    // Held as a member, not a local of the constructor, so the storage given to XmkFixup lives as
    // long as block and queues.
    std::vector<u8> bytes;
    SXmkHeaderBlock block;
    CTrackEventQueues queues;
    // The checks are EXPECT because gtest's ASSERT cannot be used in a constructor. A source that
    // fails to compile is reported and the constructor runs on, so the first failure in the log is
    // the one to read.
    explicit SSortedChart(const std::string& source) {
        std::string error;
        EXPECT_TRUE(CompileXmkSource(source, bytes, error)) << error;
        EXPECT_EQ(XmkFixup(bytes.data(), bytes.size(), block).m_eStatus, EXmkStatus::OK);
        STrackCharts charts;
        charts.guitar = &block;
        SortChartEvents(charts, false, queues);
    }
};

TEST(VantaSections, TheSectionHoldingATimeAtADifficultyGivesItsEnd) {
    // Expert and Easy sections; a gem (queue 0) is no section.
    const SSortedChart chart(std::string(kHeader) +
                             "event start=2 end=4 type=74 b11=4\n"
                             "event start=3 end=6 type=20 b11=1\n"
                             "event start=5 type=59 b11=4\n"
                             "event start=8 end=9 type=74 b11=4\n");
    // Three of the four events land in this queue: both of type 74 and the one of type 20. The
    // event of type 59 is the gem.
    ASSERT_EQ(chart.queues.Count(TrackScoreFigures::kVantaSectionQueue), 3u);
    // A section holds its start but not its end: the one from 2 to 4 answers at 2.0 and 3.9 but
    // not at 4.0. The difficulty must match too: at 3.0 two sections overlap, yet difficulty 2
    // finds neither, and at 5.0 only the difficulty 1 section is open, so 4 finds nothing.
    const struct {
        f32 time;
        i32 difficulty;
        bool found;
        f32 end;
    } cases[] = {
        {2.0f, 4, true, 4.0f},  {3.9f, 4, true, 4.0f}, {4.0f, 4, false, 0.0f}, {1.9f, 4, false, 0.0f},
        {3.0f, 1, true, 6.0f},  {2.5f, 1, false, 0.0f}, {3.0f, 2, false, 0.0f}, {8.5f, 4, true, 9.0f},
        {5.0f, 4, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " at " << c.difficulty);
        // No row expects -1, so a lookup that writes its output without finding a section shows up
        // below.
        f32 end = -1.0f;
        EXPECT_EQ(TrackScoreFigures::FindVantaSection(chart.queues, c.time, c.difficulty, end), c.found);
        if (c.found) {
            EXPECT_FLOAT_EQ(end, c.end);
        } else {
            EXPECT_FLOAT_EQ(end, -1.0f) << "left alone";
        }
    }
}

// The demo song's chart source, read independently of the engine: per
// difficulty the gem count and the number of distinct gem times (chords),
// and the first gem's time.
struct SChartFacts {
    // Indexed by difficulty, 0 to 4. With gems at 1.0, 1.0 and 1.5 a difficulty has 3 gems but 2
    // chords.
    u32 gems[5] = {};
    u32 chords[5] = {};
    // Starts above the times expected in a song so the first gem replaces it; without gems it
    // stays 1e9.
    f32 firstGem = 1e9f;
};
SChartFacts ReadFacts() {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/charts/warmup/Guitar_3X2.xmks");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SXmkSource source;
    std::string error;
    EXPECT_TRUE(ParseXmkSource(text, source, error)) << error;
    SChartFacts f;
    std::set<f32> times[5];
    for (const SXmkSourceEvent& e : source.m_events) {
        // The low 11 bits are the id and the next three the difficulty: 8199 is 4 * 2048 + 7, so
        // id 7 at difficulty 4.
        const u32 id = e.m_uDescriptor & 0x7FF;
        if (id < 5 || id > 16) continue;  // the first block's lanes
        const u32 d = (e.m_uDescriptor >> 11) & 7;
        // Three bits can hold up to 7, but the arrays have five entries.
        if (d > 4) continue;
        ++f.gems[d];
        // Gems form one chord only when their starts are exactly equal; there is no tolerance.
        times[d].insert(e.m_fStart);
        // The earliest over the five difficulties together, not of one of them.
        f.firstGem = std::min(f.firstGem, e.m_fStart);
    }
    for (u32 d = 0; d < 5; ++d) f.chords[d] = u32(times[d].size());
    return f;
}

// Counts gem slots up to the first empty one, so a chord of three gives 150. As the points depend
// on gems alone, a difficulty's full score is 50 times its gem count however the gems are grouped
// into chords.
u32 FiftyPerGem(u32, const SChordRecord& chord, const SGemArray& gems, u32) {
    u32 n = 0;
    for (u32 i = 0; i < SChordRecord::kMaxGems && gems.Get(GemIndexTable::Lookup(chord, i)); ++i) ++n;
    return 50 * n;
}

class TrackScoreSourcesTest : public TrackFixture {
protected:
    void SetUp() override {
        TrackFixture::SetUp();
        const std::string guitar = File("configs/config_guitar.xml");
        fs::create_directories(fs::path(guitar).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test loads anything.
        std::ofstream(guitar) << "<config><HOPOsAsTaps>1</HOPOsAsTaps></config>";
        sources.Install(true);
    }
    // The installed source is a member of this fixture and must be taken out before the fixture
    // goes. One test has already done so itself, so Install(false) can run twice.
    void TearDown() override {
        sources.Install(false);
        // The points function is global: left installed, it would give scores to the test that
        // expects none.
        ChordPoints::Install(nullptr);
        TrackListing::Destroy();
        GuitarConfig::Destroy();
        TrackFixture::TearDown();
    }
    // Returns the track even when a check here fails, since a function with a return value cannot
    // use ASSERT. A non-null result therefore does not prove that the song became ready.
    CTrack* LoadWarmup() {
        CTrackManager* ring = Ring();
        EXPECT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetTrack(0);
        EXPECT_TRUE(RunUntil(t, kLoadReady));
        EXPECT_EQ(ring->GetCurrentTrack(), t);
        return ring->GetCurrentTrack();
    }
    CTrackScoreSources sources;
};

TEST_F(TrackScoreSourcesTest, WithoutACurrentTrackNothingIsAnswered) {
    // One object answers through three interfaces, each with its own installed pointer.
    EXPECT_EQ(ITrackScoreSource::Get(), &sources);
    EXPECT_EQ(ITouchTrackSource::Get(), &sources);
    EXPECT_EQ(IVantaSectionQuery::Get(), &sources);
    EXPECT_EQ(sources.GetTrackFigures(), nullptr) << "no ring";
    Ring();
    EXPECT_EQ(sources.GetTrackFigures(), nullptr) << "a ring without a current track";
    SCrowdTrackEntry entry;
    EXPECT_FALSE(sources.GetCurrentEntry(entry));
    STouchTrackAsset asset;
    EXPECT_FALSE(sources.GetCurrentAsset(asset));
    f32 end = 0.0f;
    EXPECT_FALSE(sources.FindSection(1.0f, 4, end));
    sources.Install(false);
    EXPECT_EQ(ITrackScoreSource::Get(), nullptr);
    EXPECT_EQ(IVantaSectionQuery::Get(), nullptr);
}

TEST_F(TrackScoreSourcesTest, TheLoadedSongGivesItsChordCountsPointsFirstGemAndListingThresholds) {
    // Points, listing and gameponent are in place before the song is loaded, so the figures can
    // draw on them.
    ChordPoints::Install(&FiftyPerGem);
    CTrackListing* listing = TrackListing::Create();
    ASSERT_TRUE(listing->AddListedTrack("warmup"));
    listing->FindTrack("warmup")->starOverride[0] = 42;
    CGuitarGameponent guitar;
    CTrack* t = LoadWarmup();
    ASSERT_NE(t, nullptr);
    const SChartFacts facts = ReadFacts();
    // Without this, a chart read as empty would let zero counts match zero counts.
    ASSERT_GT(facts.chords[4], 0u);

    STrackScoreFigures* f = sources.GetTrackFigures();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->hasStatistics);
    for (u32 d = 0; d < 5; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(f->noteCount[d], facts.chords[d]);
        EXPECT_EQ(f->maxScore[d], i32(50 * facts.gems[d]));
    }
    EXPECT_FLOAT_EQ(f->firstGemTime, facts.firstGem);
    EXPECT_TRUE(f->hasRecord);
    EXPECT_TRUE(f->trackingEnabled);
    EXPECT_EQ(f->starThreshold[0], 42);
    EXPECT_EQ(f->starThreshold[1], -1) << "no override: the score configuration's";
    EXPECT_TRUE(f->setlistFlag) << "a concert track";

    // Bests written by the score state stay with the track's figures.
    f->bestScore[4] = 777;
    // The address alone would not prove it: figures refilled in place would keep the pointer but
    // lose the 777.
    EXPECT_EQ(sources.GetTrackFigures(), f);
    EXPECT_EQ(sources.GetTrackFigures()->bestScore[4], 777);

    STouchTrackAsset asset;
    ASSERT_TRUE(sources.GetCurrentAsset(asset));
    EXPECT_EQ(asset.loadState, 0);
    EXPECT_STREQ(asset.description, t->GetRecord(kAssetMarkup).path.c_str());
    EXPECT_TRUE(asset.hasStarBoundaries);
    EXPECT_EQ(asset.starBoundary[0], 42);
    EXPECT_TRUE(asset.hasScoreTable);
    for (u32 d = 0; d < 5; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(asset.hasScoreFor[d], facts.gems[d] != 0) << "an entry only where the chart scores";
        EXPECT_EQ(asset.maxScore[d], i32(50 * facts.gems[d]));
    }

    // Videos are off here: the crowd entry says its video is not used, so
    // the crowd rating rates nothing.
    SCrowdTrackEntry entry;
    ASSERT_TRUE(sources.GetCurrentEntry(entry));
    EXPECT_EQ(entry.assetState, kAssetNotUsed);
    EXPECT_STREQ(entry.assetName, t->GetRecord(kAssetVideo).path.c_str());
    f32 end = 0.0f;
    EXPECT_FALSE(sources.FindSection(facts.firstGem, 4, end)) << "the demo chart marks no vanta section";
}

// The gameponent still counts chords here, so the statistics exist while the scores stay 0. The
// record and tracking flags are off for want of a listing.
TEST_F(TrackScoreSourcesTest, WithoutChordPointsOrAListingTheSongScoresNothingAndKeepsNoBests) {
    CGuitarGameponent guitar;
    ASSERT_NE(LoadWarmup(), nullptr);
    const SChartFacts facts = ReadFacts();
    STrackScoreFigures* f = sources.GetTrackFigures();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->hasStatistics);
    EXPECT_EQ(f->noteCount[4], facts.chords[4]);
    EXPECT_EQ(f->maxScore[4], 0) << "points come with the chord points";
    EXPECT_FALSE(f->hasRecord);
    EXPECT_FALSE(f->trackingEnabled);
    STouchTrackAsset asset;
    ASSERT_TRUE(sources.GetCurrentAsset(asset));
    EXPECT_FALSE(asset.hasStarBoundaries);
    // The table and its entries are flagged apart: the table is there, but difficulty 4 has no
    // score in it.
    EXPECT_TRUE(asset.hasScoreTable);
    EXPECT_FALSE(asset.hasScoreFor[4]) << "a zero entry is no entry";
}

TEST_F(TrackScoreSourcesTest, TheCrowdEntryFollowsThePositiveVideoAndCountsEachSongAfresh) {
    // Comes before the load; in the listing test, which leaves videos off, the same record ends as
    // not used.
    EnableVideos();
    CTrack* t = LoadWarmup();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
    CTrackVideo* video = t->GetVideo();
    ASSERT_NE(video, nullptr);
    CGameTimeRecord* clock = CGameTimeRecord::Get();
    clock->SetTime(1.0f);

    video->SetPositive(true);
    SCrowdTrackEntry entry;
    ASSERT_TRUE(sources.GetCurrentEntry(entry));
    EXPECT_EQ(entry.assetState, 0);
    ASSERT_NE(entry.transition, nullptr);
    EXPECT_EQ(entry.transition->state, 1u) << "the positive version shows";
    // Written through the pointer into state the source keeps, so the next GetCurrentEntry must
    // show it again. The clock only moves from 1 to 2, so 5 cannot come from elapsed time.
    entry.transition->positiveTime = 5.0f;  // as the crowd rating counts it

    video->SetPositive(false);
    clock->SetTime(2.0f);
    ASSERT_TRUE(sources.GetCurrentEntry(entry));
    EXPECT_EQ(entry.transition->state, 0u);
    EXPECT_FLOAT_EQ(entry.transition->positiveTime, 5.0f) << "kept through the song";

    // The song begins again: its clock goes back.
    clock->SetTime(0.0f);
    // No event announces the restart: the clock falling from 2 to 0 between two calls is what
    // clears the time.
    ASSERT_TRUE(sources.GetCurrentEntry(entry));
    EXPECT_FLOAT_EQ(entry.transition->positiveTime, 0.0f);
}

// The score state of a player's statistics reads the installed figures: its
// percentage is of the loaded song's full score at the player's difficulty.
TEST_F(TrackScoreSourcesTest, APlayersScoreStateScoresAgainstTheLoadedSong) {
    ChordPoints::Install(&FiftyPerGem);
    CPlayerServices services;
    CPlayerServices::Install(&services);
    StreakConfig::Create();
    ScoreConfig::Create();
    CGamePlayers* players = CGamePlayers::Create();
    {
        // The inner scope ends the gameponent and the statistics, which were built on the player,
        // before the players are destroyed.
        CGuitarGameponent guitar;
        ASSERT_NE(LoadWarmup(), nullptr);
        const SChartFacts facts = ReadFacts();
        CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        ASSERT_NE(player, nullptr);
        player->SetDifficulty(4, true);
        CPlayerStatistics stats(player);
        CEventDataSongBegin begin;
        begin.m_szTrackName = "warmup";
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        CGuitarTrackScoreState* state = stats.GetGuitarStatistics();
        ASSERT_TRUE(state->IsAttached());
        const i32 full = i32(50 * facts.gems[4]);
        // The division truncates, so the expected percentage is computed from the truncated score:
        // with 101 gems, full is 5050 and a quarter is 1262, which is 24.99 and not 25.
        state->Record().SetScore(full / 4);
        EXPECT_NEAR(state->GetScorePercent(), 100.0f * f32(full / 4) / f32(full), 1e-3f);
        // The same score measured against difficulty 1's own full score. Its gem count is the
        // divisor, so the demo chart must have gems there.
        EXPECT_NEAR(state->GetScorePercentAt(1), 100.0f * f32(full / 4) / f32(50 * facts.gems[1]), 1e-3f);
        CEventDataSongEnd end;
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end));
        // Runs a frame after the song's end while the statistics and the gameponent still exist.
        Frame();
    }
    // Torn down in the reverse order of creation; the services are a local and are uninstalled
    // before they go out of scope.
    CGamePlayers::Destroy();
    ScoreConfig::Destroy();
    StreakConfig::Destroy();
    CPlayerServices::Install(nullptr);
}

}  // namespace
