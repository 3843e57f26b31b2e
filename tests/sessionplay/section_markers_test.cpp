/*
 * Checks the snapshot of player results that goes out with section and end-of-track markers, the
 * ranking of players by one statistic, and a few small track helpers. For the markers, a test
 * fills a table of statistics that the fixture installs as the global source, triggers a marker,
 * dispatches, and reads the payload copy kept by a log. The ranking tests read the same table
 * without any event. The remaining tests need no session and call their functions directly.
 */
#include "game/track/section_markers.h"

#include "../session/session_fixture.h"
#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/payload/track_payloads.h"
#include "game/track/track_events.h"

#include <map>
#include <utility>

namespace {

// The play rules' statistics as a table by (player index, role).
class CTableStatistics : public IRoleStatistics {
public:
    std::map<std::pair<i32, u32>, SRoleStatistics> rows;
    bool Get(const CPlayer& player, u32 role, SRoleStatistics& out) override {
        auto it = rows.find({player.GetPlayerIndex(), role});
        // A missing row returns false and leaves the output untouched. The ranking test relies on
        // this for a player without a record.
        if (it == rows.end()) return false;
        out = it->second;
        return true;
    }
};

struct SMarkerLog {
    explicit SMarkerLog(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name, EventDelegate(this, &SMarkerLog::On));
    }
    ~SMarkerLog() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &SMarkerLog::On)); }
    // The value arrives as an untyped address, so it is read as an IObject and its class checked
    // before the cast to a marker. The payload is copied, which lets a test examine it after the
    // dispatch has ended.
    void On(u32, u32, u32, uptr value) {
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (o && o->GetTypeInfo()->IsKindOf(CEventDataSectionMarker::s_TypeInfo.NameHash()))
            hits.push_back(*static_cast<const CEventDataSectionMarker*>(o));
    }
    const char* m_name;
    std::vector<CEventDataSectionMarker> hits;
};

class SectionMarkersTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        IRoleStatistics::Install(&stats);
    }
    void TearDown() override {
        // The table is a member of the fixture, so the global pointer to it is cleared before the
        // session is taken down and the fixture destroyed.
        IRoleStatistics::Install(nullptr);
        SessionTest::TearDown();
    }
    CTableStatistics stats;
};

TEST_F(SectionMarkersTest, AMarkerSnapshotsTheActivatedPlayersRoleByRole) {
    players->AddPlayer(0, kGuitar | kVocals, 10);
    players->AddPlayer(1, kGuitar, 11);  // never activated
    players->AddPlayer(2, kVocals, 12);
    players->GetPlayerAtIndex(0)->Activate();
    players->GetPlayerAtIndex(2)->Activate();
    // The table is keyed by what GetPlayerIndex returns, so the ids are read from the players
    // rather than assumed to be 0 and 2.
    const i32 id0 = players->GetPlayerAtIndex(0)->GetPlayerIndex();
    const i32 id2 = players->GetPlayerAtIndex(2)->GetPlayerIndex();
    stats.rows[{id0, kRoleGuitar}] = {1200, 4, 7, 0, 0, 0, 30, 10, 12};
    stats.rows[{id0, kRoleVocals}] = {300, 2, 1, 0, 0, 0, 0, 0, 0};
    stats.rows[{id2, kRoleVocals}] = {50, 1, 0, 0, 0, 0, 2, 1, 2};
    stats.rows[{id2, kRoleGuitar}] = {999, 9, 9, 0, 0, 0, 9, 9, 9};  // a role player 2 does not hold

    SMarkerLog log(SectionMarkers::kSectionHit);
    SectionMarkers::OnMarker(nullptr, {896, 12.5f}, 3);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(log.hits.size(), 1u);
    const CEventDataSectionMarker& m = log.hits[0];
    EXPECT_EQ(m.m_iMarkerID, 896);
    EXPECT_FLOAT_EQ(m.m_fMarkerTime, 12.5f);
    EXPECT_EQ(m.m_uStreamValue, 3u);
    ASSERT_EQ(m.m_uPlayerSectionCount, 2u) << "the inactive player is left out";
    const SPlayerSectionRecord& a = m.m_aPlayerSections[0];
    EXPECT_EQ(a.m_iPlayerId, id0);
    EXPECT_EQ(a.m_uRoleMask, kGuitar | kVocals);
    EXPECT_EQ(a.m_aiScore[kRoleGuitar], 1200);
    EXPECT_EQ(a.m_aiMultiplier[kRoleGuitar], 4);
    EXPECT_EQ(a.m_aiStatistic[kRoleGuitar], 7);
    // 30 hits and 10 misses: 30 x 100 / 40 = 75.
    EXPECT_EQ(a.m_aiHitPercent[kRoleGuitar], 75);
    EXPECT_EQ(a.m_aiStreak[kRoleGuitar], 12);
    EXPECT_EQ(a.m_aiScoreBase[kRoleGuitar], 0) << "score bases only at the end of the track";
    EXPECT_EQ(a.m_aiScore[kRoleVocals], 300);
    // With nothing played the total is 0, and the percentage has to come out as 0 without a
    // division by it.
    EXPECT_EQ(a.m_aiHitPercent[kRoleVocals], 0) << "no hits and no misses";
    const SPlayerSectionRecord& b = m.m_aPlayerSections[1];
    EXPECT_EQ(b.m_iPlayerId, id2);
    EXPECT_EQ(b.m_aiScore[kRoleVocals], 50);
    // 2 hits and 1 miss give 66.67, and the fraction is dropped, not rounded up to 67.
    EXPECT_EQ(b.m_aiHitPercent[kRoleVocals], 66) << "truncated";
    EXPECT_EQ(b.m_aiScore[kRoleGuitar], 0) << "a role not held stays 0";
}

TEST_F(SectionMarkersTest, TheEndOfTrackMarkerAddsTheSectionScoreBases) {
    players->AddPlayer(1, kGuitar, 11);
    players->GetPlayerAtIndex(1)->Activate();
    CTrackEventQueues q;
    // Four sections, starting at 1, 2, 3 and 4 s. The guitar's 400 is shared among them, which
    // gives the 100 for each.
    for (f32 t : {1.0f, 2.0f, 3.0f, 4.0f}) q.Push(CTrackEventQueues::kSections, STrackEvent{896, t, t, 0});
    CSectionTracker tracker;
    const f32 perPart[CSectionTracker::kParts] = {0.0f, 400.0f, 80.0f, 0.0f, 0.0f};
    tracker.Setup(q, 5.0f, perPart);  // 100 per guitar section
    SMarkerLog log(SectionMarkers::kEndOfTrackHit);
    SectionMarkers::OnEndOfTrackMarker(&tracker, 2);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(log.hits.size(), 1u);
    ASSERT_EQ(log.hits[0].m_uPlayerSectionCount, 1u);
    EXPECT_EQ(log.hits[0].m_uStreamValue, 2u);
    // The marker value 2 is a section index counted from 0, and the base includes that section, so
    // the fourth section's 100 is still missing from the sum.
    EXPECT_EQ(log.hits[0].m_aPlayerSections[0].m_aiScoreBase[kRoleGuitar], 300) << "(2 + 1) x 100";
    EXPECT_EQ(log.hits[0].m_aPlayerSections[0].m_aiScoreBase[kRoleVocals], 0) << "a role not held";
}

TEST_F(SectionMarkersTest, NoMoreThanThreeSnapshotsAreHeld) {
    for (i32 s = 0; s < 3; ++s) {
        players->AddPlayer(s, kGuitar, 10 + u32(s));
        players->GetPlayerAtIndex(s)->Activate();
    }
    CEventDataSectionMarker m;
    SPlayerSectionRecord earlier;
    // Takes one of the three places in advance. Three active players then compete for two, so
    // players 0 and 1 are recorded after the earlier entry and player 2 is left out.
    ASSERT_TRUE(m.AddPlayerSection(earlier));
    SectionMarkers::SnapshotPlayers(nullptr, m);
    EXPECT_EQ(m.m_uPlayerSectionCount, 3u);
    EXPECT_EQ(m.m_aPlayerSections[1].m_iPlayerIndex, 0);
    EXPECT_EQ(m.m_aPlayerSections[2].m_iPlayerIndex, 1);
}

TEST_F(SectionMarkersTest, PlayersRankByTheChosenStatisticKeepingTiesInOrder) {
    for (i32 s = 0; s < 3; ++s) players->AddPlayer(s, kGuitar, 10 + u32(s));
    CPlayer* p0 = players->GetPlayerAtIndex(0);
    CPlayer* p1 = players->GetPlayerAtIndex(1);
    CPlayer* p2 = players->GetPlayerAtIndex(2);
    // score, multiplier, statistic, stored, productA, productB, hits, misses, streak
    stats.rows[{p0->GetPlayerIndex(), kRoleGuitar}] = {100, 2, 5, 9, 3, 3, 10, 10, 4};
    stats.rows[{p1->GetPlayerIndex(), kRoleGuitar}] = {300, 2, 1, 1, 2, 5, 30, 1, 4};
    stats.rows[{p2->GetPlayerIndex(), kRoleGuitar}] = {200, 8, 5, 5, 4, 2, 9, 0, 1};
    struct SCase {
        u32 criterion;
        CPlayer* expected[3];
    };
    // The highest value comes first for each criterion, misses included: 10, 1 and 0 misses put p0
    // in front. Equal values keep the order of the list passed in, as with the streaks 4, 4 and 1.
    const SCase cases[] = {
        {PlayerRanking::kScore, {p1, p2, p0}},
        {PlayerRanking::kStatistic, {p0, p2, p1}},  // a tie keeps p0 before p2
        {PlayerRanking::kStoredValue, {p0, p2, p1}},
        {PlayerRanking::kProduct, {p1, p0, p2}},    // 10, 9, 8
        {PlayerRanking::kHits, {p1, p0, p2}},
        {PlayerRanking::kMisses, {p0, p1, p2}},
        {PlayerRanking::kMultiplier, {p2, p0, p1}},
        {PlayerRanking::kHitPercentage, {p2, p1, p0}},  // 100, 96, 50
        {PlayerRanking::kStreak, {p0, p1, p2}},
        {9, {p0, p1, p2}},                               // an unknown criterion keeps the order
    };
    for (const SCase& c : cases) {
        // Sort reorders the array in place, so each case starts from a new one in the order p0,
        // p1, p2, which the expected ties depend on.
        CPlayer* list[3] = {p0, p1, p2};
        PlayerRanking::Sort(list, 3, c.criterion, kRoleGuitar);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(list[i], c.expected[i]) << "criterion " << c.criterion << " #" << i;
    }
    // A player without a record of the role goes last, whatever it holds.
    stats.rows.erase({p1->GetPlayerIndex(), kRoleGuitar});
    // p1 had the highest score and stands first in the list, so it ends up last only if the
    // missing record is really taken into account. The other two follow by score, 200 before 100.
    CPlayer* list[3] = {p1, p0, p2};
    PlayerRanking::Sort(list, 3, PlayerRanking::kScore, kRoleGuitar);
    EXPECT_EQ(list[0], p2);
    EXPECT_EQ(list[1], p0);
    EXPECT_EQ(list[2], p1);
}

TEST(ThreeValueList, AddsUniqueValuesUpToThreeAndClosesGapsOnRemoval) {
    CThreeValueList l;
    l.AddUnique(4);
    l.AddUnique(4);
    l.AddUnique(7);
    l.AddUnique(9);
    // A fourth value is ignored without disturbing the three already held.
    l.AddUnique(11);  // full
    ASSERT_EQ(l.Count(), 3u);
    EXPECT_EQ(l.Get(0), 4);
    EXPECT_EQ(l.Get(2), 9);
    EXPECT_FALSE(l.Contains(11));
    // Removing the first entry moves 7 and 9 down one place, so the indices from 0 to Count() - 1
    // stay valid.
    l.Remove(4);
    ASSERT_EQ(l.Count(), 2u);
    EXPECT_EQ(l.Get(0), 7);
    EXPECT_EQ(l.Get(1), 9);
    // Removing a value that is not in the list changes nothing.
    l.Remove(42);
    EXPECT_EQ(l.Count(), 2u);
    l.Clear();
    EXPECT_EQ(l.Count(), 0u);
    l.AddUnique(11);
    EXPECT_EQ(l.Get(0), 11);
}

TEST(LyricValue, FollowsTheLastLyricEventNotAfterTheTime) {
    CTrackEventQueues q;
    q.Push(CTrackEventQueues::kLyrics, STrackEvent{670, 1.0f, 1.5f, 0});
    q.Push(CTrackEventQueues::kLyrics, STrackEvent{674, 2.0f, 2.5f, 1});
    q.Push(CTrackEventQueues::kLyrics, STrackEvent{663, 3.0f, 3.5f, 2});
    // The expected value is 674 minus the event's id: 670 gives 4, 674 gives 0 and 663 gives 11.
    // An event counts from exactly its start time and holds until the next one starts, even past
    // its own end, as 1.9 and 10.0 show. Before the first event the value is 255.
    const std::pair<f32, u32> cases[] = {{0.5f, 255}, {1.0f, 4}, {1.9f, 4}, {2.0f, 0}, {10.0f, 11}};
    for (auto [t, v] : cases) EXPECT_EQ(LyricCursor::GetValue(q, t), v) << t;
    EXPECT_EQ(LyricCursor::GetValue(CTrackEventQueues(), 5.0f), 255u);
}

TEST(VocalNoteIds, AreTheIdsFrom256To384) {
    // Both limits belong to the range, so each is tested together with its neighbour outside.
    for (auto [id, vocal] : {std::pair{255u, false}, {256u, true}, {384u, true}, {385u, false}})
        EXPECT_EQ(IsVocalNoteId(id), vocal) << id;
}

TEST(GemAfterTolerance, TheLargestOfTheDifficultiesNeverBelowZero) {
    EXPECT_FLOAT_EQ(GetLargestGemAfterTolerance(), 0.0f) << "no configuration";
    CGuitarConfig* cfg = GuitarConfig::Create();
    // With -1 in each entry the largest is negative too, which shows that the result is held at 0.
    for (u32 d = 0; d < CGuitarConfig::D; ++d) cfg->GemAfterTolerance[d] = -1.0f;
    EXPECT_FLOAT_EQ(GetLargestGemAfterTolerance(), 0.0f);
    // A single positive entry is enough: 0.125 exceeds both the floor of 0 and the -1 in the other
    // entries.
    cfg->GemAfterTolerance[3] = 0.125f;
    EXPECT_FLOAT_EQ(GetLargestGemAfterTolerance(), 0.125f);
    // The configuration is global, so it is destroyed here to keep later tests from finding these
    // values.
    GuitarConfig::Destroy();
}

}  // namespace
