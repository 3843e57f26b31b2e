/*
 * Checks the records that hold a player's figures, the container that owns them, and the vocal and
 * touch statistics built on top. A telemetry record takes values only between its Begin and End,
 * while a plain record takes them at any time; the container attaches the score states of a
 * player's roles at song begin and detaches them at song end. The telemetry log and touch source
 * installed by some tests are local objects, so those tests uninstall them before they return. The
 * last test follows the container's memory to a named heap.
 */
#include "scoring_fixture.h"

#include <climits>
#include <map>

namespace {

using Statistics = ScoringTest;

// The telemetry layer as the records see it: sessions and registrations.
class CTelemetryLog : public IScoreTelemetry {
public:
    std::vector<std::string> calls;
    // Holds the latest state per item name, true once registered and false once withdrawn. The
    // session calls go to the other list, so the order of sessions can be compared without the
    // registrations in between.
    std::map<std::string, bool> registered;
    void PostSessionData(u32 user, const char* session, const char*, u32 end) override {
        calls.push_back(std::string("data ") + session + " " + std::to_string(user) + " " + std::to_string(end));
    }
    void OpenSession(u32, const char* session) override { calls.push_back(std::string("open ") + session); }
    void CloseSession(u32, const char* session) override { calls.push_back(std::string("close ") + session); }
    void ItemRegistered(u32, const char*, const char* name, bool on) override { registered[name] = on; }
};

TEST_F(Statistics, ATelemetryRecordTakesScoresOnlyWhileItsSessionIsOpen) {
    CTelemetryLog telemetry;
    IScoreTelemetry::Install(&telemetry);
    CGuitarStatsTelemetryRecord telemetryRecord;
    CGuitarStatsRecord plain;
    // The casts give both records the common interface type, which the braced list needs to deduce
    // one element type. The same write then reaches a telemetry record that has not begun and a
    // plain one.
    for (IGuitarStatsRecord* r : {static_cast<IGuitarStatsRecord*>(&telemetryRecord), static_cast<IGuitarStatsRecord*>(&plain)})
        r->SetScore(10);
    EXPECT_EQ(telemetryRecord.GetScore(), 0) << "before Begin";
    EXPECT_EQ(plain.GetScore(), 10);
    telemetryRecord.Begin(player);
    EXPECT_TRUE(telemetry.registered["TELEMETRY_NOTES_PERFECT_HIT"]);
    EXPECT_TRUE(telemetry.registered["TELEMETRY_AVERAGE_MULTIPLIER"]);
    // Reading a map with [] inserts a missing name. The count of 14 therefore also shows that the
    // two names looked up above had been registered by Begin.
    EXPECT_EQ(telemetry.registered.size(), 14u);
    EXPECT_GT(telemetryRecord.GetTimestamp(), 0u);
    telemetryRecord.SetScore(20);
    EXPECT_EQ(telemetryRecord.GetScore(), 20);
    telemetryRecord.End(player);
    telemetryRecord.SetScore(30);
    EXPECT_EQ(telemetryRecord.GetScore(), 20) << "after End";
    EXPECT_FALSE(telemetry.registered["TELEMETRY_SCORE"]);
    // The whole list is compared, so it also shows what is absent. Begin opens the session and
    // posts data with end flag 0, End posts data with end flag 1, and the record itself makes no
    // close call.
    EXPECT_EQ(telemetry.calls, (std::vector<std::string>{"open SESSION_TRACK_STATS", "data SESSION_TRACK_STATS 1 0",
                                                          "data SESSION_TRACK_STATS 1 1"}));
    IScoreTelemetry::Install(nullptr);
}

// The two kinds of record differ after Reset. Code that multiplies by the average must expect 0
// from a plain record, although a newly made one starts at 1.
TEST_F(Statistics, AfterResetThePlainAverageMultiplierIsZeroAndTheTelemetryOneIsOne) {
    CGuitarStatsRecord plain;
    EXPECT_EQ(plain.GetAverageMultiplier(), 1.0f) << "a new record";
    plain.SetStreak(4);
    plain.Reset(player);
    EXPECT_EQ(plain.GetAverageMultiplier(), 0.0f);
    EXPECT_EQ(plain.GetStreak(), 0u);
    CGuitarStatsTelemetryRecord t;
    t.Begin(player);
    t.SetAverageMultiplier(3.0f);
    // Set so that the check below has something to find: Reset clears the streak and the average
    // but leaves the score as it was.
    t.SetScore(77);
    t.SetStreak(5);
    t.Reset(player);
    EXPECT_EQ(t.GetAverageMultiplier(), 1.0f);
    EXPECT_EQ(t.GetStreak(), 0u);
    EXPECT_EQ(t.GetScore(), 77) << "the owner clears the score";
    t.End(player);
}

TEST_F(Statistics, CrowdPercentagesAndTheNoteTypeRecordsRegistrations) {
    CNoteTypeStatsTelemetryRecord r;
    r.AddHopoHit();
    r.SetCrowdPositivePercentage(50.0f);
    EXPECT_EQ(r.GetHopoHits(), 0u) << "an item not registered takes nothing";
    r.Begin(player);
    // The one call sets both shares, the negative one as the rest to 100: 100 - 62.5 = 37.5.
    r.SetCrowdPositivePercentage(62.5f);
    EXPECT_EQ(r.GetCrowdPositivePercentage(), 62.5f);
    EXPECT_EQ(r.GetCrowdNegativePercentage(), 37.5f);
    r.AddHopoHit();
    r.AddBarChordMiss();
    EXPECT_EQ(r.GetHopoHits(), 1u);
    // A bar chord miss is counted in slot 6 of the chord misses.
    EXPECT_EQ(r.GetChordMisses(6), 1u);
    r.Reset(player);
    EXPECT_EQ(r.GetHopoHits(), 0u);
    r.End(player);
}

TEST_F(Statistics, AnOpponentGetsPlainRecords) {
    CPlayer opponent(false);
    CGuitarTrackScoreState s(&opponent);
    // There is no Begin before this write. With a telemetry record it would be dropped, so the 5
    // read back shows which kind the state chose for a player that is not real.
    s.Record().SetScore(5);
    EXPECT_EQ(s.Record().GetScore(), 5) << "a plain record takes a score at any time";
    s.NoteRecord().AddHopoHit();
    EXPECT_EQ(s.NoteRecord().GetHopoHits(), 1u);
}

TEST_F(Statistics, TheContainerAttachesEachRoleForTheSong) {
    CPlayer* both = players->AddPlayer(1, (1u << kRoleGuitar) | (1u << kRoleVocals), 2);
    // The container makes itself known for its player on construction, which is how Of() finds it.
    // A role that keeps no score state, such as the companion, gives null and has to be checked
    // for.
    CPlayerStatistics s(both);
    EXPECT_EQ(CPlayerStatistics::Of(both), &s);
    EXPECT_EQ(s.GetScoreState(kRoleGuitar), s.GetGuitarStatistics());
    EXPECT_EQ(s.GetScoreState(kRoleVocals), &s.GetVocalStatistics()->ScoreState());
    EXPECT_EQ(s.GetScoreState(kRoleCompanion), nullptr);
    CPostRecorder log({"EVENT_GAME_UNLOCK_ALL_POOLS", "EVENT_GAME_LOCK_ALL_POOLS"});
    BeginSong();
    EXPECT_EQ(log.posts.size(), 4u) << "each container brackets its song begin";
    EXPECT_TRUE(s.GetGuitarStatistics()->IsAttached());
    EXPECT_TRUE(s.GetGuitarStatistics()->IsActive());
    EXPECT_TRUE(s.GetVocalStatistics()->ScoreState().IsAttached());
    EXPECT_TRUE(s.GetVocalStatistics()->IsRegistered());
    EXPECT_EQ(s.GetCurrentTrack(), 3);
    EndSong();
    EXPECT_FALSE(s.GetGuitarStatistics()->IsAttached());
    EXPECT_FALSE(s.GetVocalStatistics()->ScoreState().IsAttached());
    EXPECT_FALSE(s.GetVocalStatistics()->IsRegistered());
    EXPECT_EQ(s.GetPreviousTrack(), -1);
}

// Hands out the same asset on each call and reports success. A test changes the public member
// between frames to play a load result.
class CTouchAsset : public ITouchTrackSource {
public:
    STouchTrackAsset asset;
    bool GetCurrentAsset(STouchTrackAsset& out) override {
        out = asset;
        return true;
    }
};

TEST_F(Statistics, TouchStarsRiseOncePerFrameAndAFailedAssetIsReported) {
    CTouchAsset touch;
    touch.asset.hasStarBoundaries = true;
    touch.asset.starBoundary[0] = 5;  // the track's first star; the rest from the configuration
    ITouchTrackSource::Install(&touch);
    CPlayer* tapper = players->AddPlayer(2, 1u << kRoleTouchGuitar, 3);
    CPlayerStatistics s(tapper);
    BeginSong();
    ASSERT_TRUE(s.IsTouchActive());
    // The score is past all five boundaries at once, yet each Update raises the stars by a single
    // one: frame 1 shows 1, frame 5 shows 5, and frames 6 and 7 stay there.
    s.GetTouchStatistics()->Record().SetScore(50000);  // 100 percent of the default maximum
    for (u32 frame = 1; frame <= 7; ++frame) {
        s.Update(0.016f);
        EXPECT_EQ(s.GetTouchStatistics()->Record().GetStars(), frame < 5 ? frame : 5u);
    }
    touch.asset.loadState = 2;
    touch.asset.description = "touch.bin";
    // Made after the good frames, so that the first post it holds comes from the update that meets
    // load state 2.
    CPostRecorder log({"EVENT_TRACK_ASSET_ERROR"});
    s.Update(0.016f);
    ASSERT_GE(log.posts.size(), 1u);
    EXPECT_EQ(log.posts[0].errorKind, 1);
    EXPECT_EQ(log.posts[0].path, "touch.bin");
    EndSong();
    ITouchTrackSource::Install(nullptr);
}

// Sections whose points each fit but not together, at a score multiplier:
// the singer's score stops at i32's top rather than wrapping negative.
TEST_F(Statistics, AVocalScorePastI32StopsAtItsTop) {
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 2);
    CVocalStatistics v(singer);
    v.ScoreState().Attach("song");
    v.ScoreState().SetMultiplierParams(10, 4, 1.5f, 0);
    // For the base score 1000000000 + 1000000000 still fits below 2147483647, and the third
    // section passes it. Both figures have to stop at the top and stay there.
    for (i32 points : {1000000000, 1000000000, INT32_MAX}) v.AddSectionScore(points, false, 1.0f);
    EXPECT_EQ(v.ScoreState().Record().GetScore(), INT32_MAX);
    EXPECT_EQ(v.ScoreState().Record().GetBaseScore(), INT32_MAX);
}

TEST_F(Statistics, VocalFiguresAndTheirEdges) {
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 2);
    CVocalStatistics v(singer);
    v.ScoreState().Attach("song");
    v.BeginTelemetry();
    v.AddSectionScore(10, false, 1.0f);
    v.AddSectionScore(10, false, 3.0f);
    // The tunings 1 and 3 have a mean of 2 and lie 1 away from it, so the deviation over all
    // values is 1. Dividing by n - 1 would give about 1.41.
    EXPECT_FLOAT_EQ(v.m_tuningStdDev.Get(), 1.0f);
    EXPECT_EQ(v.m_rapHit.Get(), 0.0f) << "no rap notes";
    // A total of 1 with a third section about to follow puts the share sung far beyond 100
    // percent, which is what the limit is for.
    v.SetSegmentTotal(1);
    v.AddSectionScore(10, false, 2.0f);
    EXPECT_EQ(v.m_percentSung.Get(), 100.0f) << "held to 100";
    v.ScoreState().SetMultiplierParams(10, 4, 1.5f, 0);
    // Earlier sections have already scored, so the bonus is measured as a difference. The base
    // score takes the 10 points as they are and the score rises by 15.
    const i32 before = v.ScoreState().Record().GetScore();
    const i32 beforeBase = v.ScoreState().Record().GetBaseScore();
    v.AddRichnessBonus(10, 0.5f);
    EXPECT_EQ(v.ScoreState().Record().GetScore() - before, 15);
    EXPECT_EQ(v.ScoreState().Record().GetBaseScore() - beforeBase, 10);
    EXPECT_EQ(v.m_richness.Get(), 10);
    v.EndTelemetry();
    v.ScoreState().Detach();
}

TEST_F(Statistics, AConstantSeriesHasNoNegativeVariance) {
    // Rounding in the sums can leave q - m*m*n a little below zero.
    const struct {
        u32 n;
        f32 s, q;
        f32 dev;
    } cases[] = {{3, 0.3f, 0.03f - 1e-7f, 0.0f}, {0, 0.0f, 0.0f, 0.0f}, {2, 4.0f, 10.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(VocalStdDev(c.n, c.s, c.q), c.dev) << c.n;
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 2);
    CVocalStatistics v(singer);
    v.BeginTelemetry();
    // 33.3 has no exact binary form, so equal values still leave rounding in the running sums.
    // This takes the same edge through the real accumulation path.
    for (u32 i = 0; i < 7; ++i) v.AddPhrasePercentage(33.3f);
    EXPECT_FALSE(std::isnan(v.m_phraseStdDev.Get()));
    EXPECT_GE(v.m_phraseStdDev.Get(), 0.0f);
    v.EndTelemetry();
}

}  // namespace

namespace {

TEST_F(ScoringTest, ResultsAreProcessedOnlyInTheChannelForThePrimaryUser) {
    const struct {
        bool channel;
        u32 primary;
        bool processed;
    } cases[] = {{false, 1, false}, {true, 2, false}, {true, 1, true}};
    for (const auto& c : cases) {
        // A new container per case, because the processed flag of an earlier round would hide a
        // wrong answer. The fixture's player is user 1, and just the last case has both the
        // channel and that user as primary.
        CPlayerStatistics s(player);
        s.Begin(c.channel);
        s.ProcessResults(c.primary);
        EXPECT_EQ(s.AreResultsProcessed(), c.processed) << c.channel << " " << c.primary;
    }
}

}  // namespace

#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"

namespace {

TEST_F(ScoringTest, TheScoreStatesAndTheirRecordsLiveOnTheGamePlayersHeap) {
    ASSERT_NE(HeapManager::Create(), nullptr);
    {
        // The container finds this heap by its name through the manager, so it has to be added
        // before the container is built.
        CHeap heap(static_cast<IAllocPool*>(nullptr), 256 * 1024, CGamePlayers::kHeapName, true);
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(&heap));
        const size_t before = heap.GetLiveAllocations();
        {
            // The inner scope ends the container's life while the heap is still in the manager.
            // The live count can then be compared, and no block is returned to a heap that has
            // been removed.
            CPlayerStatistics s(player);
            EXPECT_TRUE(heap.Owns(s.GetGuitarStatistics()));
            EXPECT_TRUE(heap.Owns(&s.GetGuitarStatistics()->Record()));
            EXPECT_TRUE(heap.Owns(&s.GetGuitarStatistics()->NoteRecord()));
            EXPECT_TRUE(heap.Owns(s.GetVocalStatistics()));
            EXPECT_TRUE(heap.Owns(s.GetTouchStatistics()));
        }
        EXPECT_EQ(heap.GetLiveAllocations(), before) << "all returned with the container";
        // The heap is a local object and has to leave the manager before it is destroyed; the
        // manager itself goes last.
        HeapManager::Instance()->RemoveHeap(&heap);
    }
    HeapManager::Destroy();
}

}  // namespace
