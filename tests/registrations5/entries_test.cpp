// Player entries and their lists, the sort that orders them, the remote
// player map, the rival records and the standings that rank a session.
#include "game/rules/player_entries.h"
#include "game/rules/rulesets.h"
#include "game/rules/session_player_entry.h"
#include "game/rules/zeruzevura_gameponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A counted object with nothing of its own, so the storage request test can watch its reference
// count.
struct SRunningRequest : CRefCounted {};

// Fields not set here keep their defaults; m_iIndex, for one, stays at -1.
SPlayerEntry Entry(u64 id, u32 score, u32 stars, const char* name = "") {
    SPlayerEntry e;
    e.m_userId.m_uId = id;
    e.SetScore(score);
    e.SetStars(stars);
    e.m_szName.Assign(name);
    return e;
}

// Reads the scores in list order up to the count, so one comparison checks both the order and the
// length.
std::vector<u32> Scores(const PlayerEntryList& l) {
    std::vector<u32> out;
    for (u32 i = 0; i < l.m_uCount; ++i) out.push_back(l.m_aEntries[i].Score());
    return out;
}

}  // namespace

TEST(PlayerEntries, AFreshEntryStartsWithTheCustomisationDefaults) {
    const SPlayerEntry e;
    EXPECT_EQ(e.m_userId.m_uId, 0u);
    EXPECT_EQ(e.m_iIndex, -1);
    EXPECT_EQ(e.m_iSecondIndex, -1);
    // Counters start at 1, not 0, while the values beside them start at 0.
    for (u32 c : e.m_auCounters) EXPECT_EQ(c, 1u);
    for (u32 v : e.m_auValues) EXPECT_EQ(v, 0u);
    EXPECT_EQ(e.m_uHighwayId, 573u);
    EXPECT_EQ(e.m_uPlayerCardId, 787u);
    EXPECT_EQ(e.m_szName.Length(), 0u);
}

TEST(PlayerEntries, FixedListsRefuseTheAppendPastTheirCapacity) {
    // The four lists share no base class, so each case wraps its append and count in functions and
    // one loop can test them all. The functions hold the lists by reference.
    struct SCase {
        const char* list;
        u32 capacity;
        std::function<u32()> append;
        std::function<u32()> count;
    };
    PlayerEntryList players;
    ZeruzevuraCandidateList candidates;
    ZeruzevuraDefinitionList rows;
    ZeruzevuraStorageRequestList requests;
    const SCase cases[] = {
        {"player entries", 10, [&] { return players.Add(Entry(1, 2, 3)); }, [&] { return players.m_uCount; }},
        {"candidates", 9, [&] { return candidates.Add(SZeruzevuraCandidate()); }, [&] { return candidates.Count(); }},
        {"definition rows", 9, [&] { return rows.Add(SZeruzevuraDefinitionRow()); }, [&] { return rows.Count(); }},
        {"storage requests", 32, [&] { return requests.Add(SZeruzevuraStorageRequest()); },
         [&] { return requests.Count(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.list);
        // Add answers 1 when it took the entry and 0 when the list is full; the refused append
        // leaves the count at the capacity.
        for (u32 i = 0; i < c.capacity; ++i) EXPECT_EQ(c.append(), 1u) << i;
        EXPECT_EQ(c.append(), 0u);
        EXPECT_EQ(c.count(), c.capacity);
    }
}

TEST(PlayerEntries, RivalRecordsStartWithTheirDefaults) {
    const SZeruzevuraCandidate candidate;
    EXPECT_EQ(candidate.m_userId.m_uId, CCorventUserID::kInvalid);
    EXPECT_EQ(candidate.m_iIndex, -1);
    // A candidate starts with the same counters of 1 and the same card 787 as a player entry.
    EXPECT_EQ(candidate.m_auCounters[3], 1u);
    EXPECT_EQ(candidate.m_uPlayerCardId, 787u);
    const SZeruzevuraDefinitionRow row;
    EXPECT_STREQ(row.m_szName.c_str(), "NotSet");
    EXPECT_EQ(row.m_aiValues[0], -1);
    EXPECT_EQ(row.m_aiValues[1], -1);
}

TEST(PlayerEntries, AStorageRequestCopyHoldsItsOwnCountOnTheRequest) {
    Pointer<CRefCounted> request(new SRunningRequest());
    ZeruzevuraStorageRequestList list;
    SZeruzevuraStorageRequest r;
    r.m_tRequest = request;
    r.m_szPath.Assign("/UserStorage/rival.bin");
    ASSERT_EQ(list.Add(r), 1u);
    // The count goes from 1 to 2 when r takes the request and to 3 when the list stores its copy
    // of r.
    EXPECT_EQ(request->GetRefCount(), 3) << "ours, the record's and the list's";
    r.m_tRequest.Reset();
    // Clear must give up the stored references too. If it only set the count of entries to 0, the
    // request would still be held twice here.
    list.Clear();
    EXPECT_EQ(request->GetRefCount(), 1);
}

TEST(PlayerEntries, SlotResizeBuildsNewSlotsAndClearsTheFinalWordOfDroppedOnes) {
    ZeruzevuraSlotList slots;
    slots.Resize(4);
    ASSERT_EQ(slots.Count(), 4u);
    // A new slot does not know its position: the index is -1 even in slot 3.
    EXPECT_EQ(slots.m_aSlots[3].m_iSlotIndex, -1);
    EXPECT_EQ(slots.m_aSlots[3].m_userId.m_uId, CCorventUserID::kInvalid);
    // Marks the slots so that later checks can tell a kept member from a cleared or rebuilt one;
    // slot 3 gets the value 43.
    for (u32 i = 0; i < 4; ++i) {
        slots.m_aSlots[i].m_uFinalWord = 7;
        slots.m_aSlots[i].m_uValue = 40 + i;
    }
    // Slots 2 and 3 leave the list but their memory stays, which is why they can still be read
    // below.
    slots.Resize(2);
    EXPECT_EQ(slots.Count(), 2u);
    EXPECT_EQ(slots.m_aSlots[1].m_uFinalWord, 7u) << "kept slots keep their members";
    EXPECT_EQ(slots.m_aSlots[2].m_uFinalWord, 0u);
    EXPECT_EQ(slots.m_aSlots[3].m_uFinalWord, 0u);
    EXPECT_EQ(slots.m_aSlots[3].m_uValue, 43u) << "only the final word is cleared";
    // A size above the capacity is cut to 9, not refused.
    slots.Resize(20);
    EXPECT_EQ(slots.Count(), 9u);
    // Growing rebuilds the slots it brings in, so the 43 left in slot 3 does not come back into
    // use.
    EXPECT_EQ(slots.m_aSlots[3].m_uValue, 0u) << "grown slots start fresh";
}

TEST(PlayerEntries, CopyTakesEveryEntryUpToTheCountAndAnEmptyListGivesNone) {
    PlayerEntryList from;
    // The two halves of the id differ, so a copy that kept only 32 bits would show.
    SPlayerEntry a = Entry(0x1122334455667788ull, 500, 3, "Ada");
    a.m_iIndex = 2;
    a.m_uHighwayId = 9;
    a.m_auExtras[3] = 44;
    a.m_uFinal = 6;
    from.Add(a);
    from.Add(Entry(7, 10, 1, "Bo"));
    PlayerEntryList to;
    // The target starts with three entries and the source has two, so the copy must lower the
    // count as well as overwrite.
    to.Add(Entry(99, 1, 1, "stale"));
    to.Add(Entry(98, 1, 1, "stale"));
    to.Add(Entry(97, 1, 1, "stale"));
    to.CopyFrom(from);
    ASSERT_EQ(to.m_uCount, 2u);
    const SPlayerEntry& c = to.m_aEntries[0];
    EXPECT_EQ(c.m_userId.m_uId, 0x1122334455667788ull);
    EXPECT_EQ(c.m_iIndex, 2);
    EXPECT_EQ(c.Score(), 500u);
    EXPECT_EQ(c.Stars(), 3u);
    EXPECT_EQ(c.m_uHighwayId, 9u);
    EXPECT_EQ(c.m_auExtras[3], 44u);
    EXPECT_STREQ(c.m_szName.c_str(), "Ada");
    EXPECT_EQ(c.m_uFinal, 6u);
    EXPECT_STREQ(to.m_aEntries[1].m_szName.c_str(), "Bo");

    PlayerEntryList empty;
    // Copying an empty list empties the target; it is not skipped as having nothing to copy.
    to.CopyFrom(empty);
    EXPECT_EQ(to.m_uCount, 0u);
}

TEST(PlayerEntries, TheSortOrdersByTheComparisonAndLeavesShortRangesAlone) {
    // Unsorted, single, empty, all equal, exactly reversed, and interleaved. The two long ones
    // have ten entries, which fills the list.
    const std::vector<u32> orders[] = {
        {5, 9, 7}, {1}, {}, {3, 3, 3, 3}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {2, 4, 6, 8, 10, 1, 3, 5, 7, 9},
    };
    for (const std::vector<u32>& scores : orders) {
        PlayerEntryList list;
        for (u32 s : scores) list.Add(Entry(s, s, 0));
        // The range takes in its first index and leaves out its end, so 0 to m_uCount is the whole
        // list.
        PlayerEntryList::Sort(list, &CRulesetStandings::CompareScore, 0, list.m_uCount, 9);
        std::vector<u32> want = scores;
        std::sort(want.begin(), want.end(), std::greater<u32>());
        EXPECT_EQ(Scores(list), want);
    }
    // A range of one is left as it is, whatever lies around it.
    PlayerEntryList list;
    for (u32 s : {1u, 2u, 3u}) list.Add(Entry(s, s, 0));
    // From 1 up to but not including 2: only the middle entry. Sorting more than that would put
    // the 3 first.
    PlayerEntryList::Sort(list, &CRulesetStandings::CompareScore, 1, 2, 9);
    EXPECT_EQ(Scores(list), (std::vector<u32>{1, 2, 3}));
}

TEST(PlayerEntries, TheIndexSortPutsLongRangesInAscendingOrder) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (u32 n : {0u, 1u, 2u, 9u, 10u, 40u, 300u}) {
        SCOPED_TRACE(n);
        std::vector<u16> values(n);
        // Only 50 different values are possible, so the range of 300 is certain to hold many equal
        // ones.
        for (u16& v : values) v = u16(random() % 50);
        std::vector<u16> indices(n);
        for (u32 i = 0; i < n; ++i) indices[i] = u16(i);
        // A positive answer puts a after b. Equal values give -1 whichever way round they are
        // asked, never 0, so the sort has to finish without a consistent answer for ties.
        auto byValue = [&](u16 a, u16 b) { return values[a] > values[b] ? 1 : -1; };
        // Only the indices move; values stays in place and is read through them.
        SortRange(indices.data(), byValue, 0, n, 9);
        for (u32 i = 1; i < n; ++i) EXPECT_LE(values[indices[i - 1]], values[indices[i]]) << i;
        std::vector<u16> seen = indices;
        std::sort(seen.begin(), seen.end());
        // The order check alone would pass if one index were written twice and another lost.
        // Sorted, the indices must read 0 to n - 1.
        for (u32 i = 0; i < n; ++i) EXPECT_EQ(seen[i], i) << "every index once";
    }
}

TEST(PlayerEntryMap, TwoPlayersWhoseKeysCollideAreBothTracked) {
    CPlayerEntryMap map;
    // 0x00000001_00000000 and 0x00000000_00000001 both give the key 1.
    const SPlayerEntry first = Entry(0x0000000100000000ull, 10, 0, "first");
    const SPlayerEntry second = Entry(0x0000000000000001ull, 20, 0, "second");
    // Guards the test itself: if KeyOf changed and the keys no longer met, the checks below would
    // pass without trying a collision.
    ASSERT_EQ(CPlayerEntryMap::KeyOf(first.m_userId), CPlayerEntryMap::KeyOf(second.m_userId));
    EXPECT_EQ(map.Insert(first), 1u);
    EXPECT_EQ(map.Insert(second), 1u) << "a second remote player is not lost";
    EXPECT_EQ(map.GetCount(), 2u);
    ASSERT_NE(map.Find(first.m_userId), nullptr);
    ASSERT_NE(map.Find(second.m_userId), nullptr);
    EXPECT_STREQ(map.Find(first.m_userId)->m_szName.c_str(), "first");
    EXPECT_STREQ(map.Find(second.m_userId)->m_szName.c_str(), "second");
    // The same player again is refused and changes nothing.
    EXPECT_EQ(map.Insert(Entry(0x0000000100000000ull, 99, 0, "again")), 0u);
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_EQ(map.Find(first.m_userId)->Score(), 10u);
    // Both entries sit under one key, so the removal has to compare the full id and leave the
    // other entry reachable.
    EXPECT_EQ(map.Remove(first.m_userId), 1u);
    EXPECT_EQ(map.Find(first.m_userId), nullptr);
    EXPECT_NE(map.Find(second.m_userId), nullptr);
}

// The remote players' form: entries keyed by an id given beside them (the
// entry's own id stays 0), found and updated in place, visited bucket by
// bucket, and all given back to the pool at the next song.
TEST(PlayerEntryMap, EntriesKeyedBesideTheirIdAreUpdatedVisitedAndClearedForTheNextSong) {
    // The argument is the number of buckets; how many entries fit is set apart from it, by kNodes.
    TPlayerEntryMap<PlayerEntry> map(10);
    const u64 ids[] = {0x0000000100000000ull, 0x0000000000000001ull, 12};  // the first two collide
    for (u64 id : ids) {
        PlayerEntry pending;
        pending.m_szName.Assign(("p" + std::to_string(id)).c_str());
        EXPECT_EQ(map.Insert(CCorventUserID(id), pending), 1u) << id;
    }
    EXPECT_EQ(map.Insert(CCorventUserID(12), PlayerEntry()), 0u) << "held already";
    PlayerEntry* second = map.Find(CCorventUserID(ids[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_playerId.m_uId, 0u) << "the entry keeps its own id";
    // Find gives the entry in the map itself, so this write is what the next Find sees. Score
    // reads this value, and the entry with the colliding key keeps its 0.
    second->m_aiValues[0] = 77;
    EXPECT_EQ(map.Find(CCorventUserID(ids[1]))->Score(), 77);
    EXPECT_EQ(map.Find(CCorventUserID(ids[0]))->Score(), 0);
    std::vector<u64> seen;
    map.ForEach([&](const CCorventUserID& id, const PlayerEntry&) { seen.push_back(id.m_uId); });
    // The two entries under key 1 come out in the order they were inserted.
    EXPECT_EQ(seen, (std::vector<u64>{ids[0], ids[1], 12})) << "key 1 before key 12; colliding keys both visited";
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Find(CCorventUserID(12)), nullptr);
    EXPECT_EQ(map.GetBucketCount(), 10u) << "the buckets stay";
    // Fills the pool to its last node. Had Clear kept any of the three nodes used before, the last
    // inserts would be refused.
    for (u64 id = 1; id <= TPlayerEntryMap<PlayerEntry>::kNodes; ++id)
        EXPECT_EQ(map.Insert(CCorventUserID(id), PlayerEntry()), 1u) << "every node back in the pool: " << id;
    // Id 1 was in the map before under the name "p1"; nothing of that may be left.
    EXPECT_STREQ(map.Find(CCorventUserID(1))->m_szName.c_str(), "") << "a node taken again starts fresh";
}

TEST(PlayerEntryMap, TenNodesAtMostAndNothingWithoutBuckets) {
    // Four buckets hold more than four entries, since a bucket can hold several; the pool of nodes
    // is what sets the limit.
    CPlayerEntryMap map(4);
    for (u64 id = 1; id <= CPlayerEntryMap::kNodes; ++id) EXPECT_EQ(map.Insert(Entry(id, 0, 0)), 1u) << id;
    EXPECT_EQ(map.Insert(Entry(100, 0, 0)), 0u) << "the pool is spent";
    EXPECT_EQ(map.GetCount(), CPlayerEntryMap::kNodes);
    // Frees exactly one node, so the id 100 refused just above now fits.
    ASSERT_EQ(map.Remove(CCorventUserID{5}), 1u);
    EXPECT_EQ(map.Insert(Entry(100, 0, 0)), 1u) << "a freed node is taken again";
    // Release gives up the buckets as well as the entries, and the map takes nothing afterwards.
    // Clear, by contrast, keeps the buckets and the map stays usable.
    map.Release();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 0u);
    EXPECT_EQ(map.Insert(Entry(1, 0, 0)), 0u);
    // A map made without buckets answers like a released one: inserts are refused and lookups find
    // nothing.
    CPlayerEntryMap none(0);
    EXPECT_EQ(none.Insert(Entry(1, 0, 0)), 0u);
    EXPECT_EQ(none.Find(CCorventUserID{1}), nullptr);
}

TEST(Standings, AFreshStandingsRanksByScoreHighestFirst) {
    CRulesetStandings standings;
    EXPECT_EQ(standings.m_eType, CRulesetStandings::kScore);
    EXPECT_EQ(standings.GetComparison(), &CRulesetStandings::CompareScore);
    PlayerEntryList list;
    // The scores 5, 9, 7 and the stars 3, 1, 8 rank the players differently, 2, 3, 1 against 3, 1,
    // 2, so the second sort cannot pass on the order left by the first.
    list.Add(Entry(1, 5, 3));
    list.Add(Entry(2, 9, 1));
    list.Add(Entry(3, 7, 8));
    standings.SortEntries(list);
    EXPECT_EQ(Scores(list), (std::vector<u32>{9, 7, 5}));
    // Changing the type is enough to change the next sort; no session has to begin.
    standings.m_eType = CRulesetStandings::kStars;
    standings.SortEntries(list);
    EXPECT_EQ(list.m_aEntries[0].Stars(), 8u);
    EXPECT_EQ(list.m_aEntries[1].Stars(), 3u);
    EXPECT_EQ(list.m_aEntries[2].Stars(), 1u);
}

TEST(Standings, ATypeWithoutAComparisonKeepsTheOneInForce) {
    EXPECT_EQ(CRulesetStandings::ComparisonFor(CRulesetStandings::kMax), nullptr);
    CRulesetStandings standings;
    standings.m_eType = CRulesetStandings::kStars;
    // The session puts the comparison by stars in force, and it stays so after the session ends.
    // Type 2 has none of its own, so the stars comparison still answers.
    standings.BeginSession(1, nullptr);
    standings.EndSession();
    standings.m_eType = CRulesetStandings::EType(2);
    EXPECT_EQ(standings.GetComparison(), &CRulesetStandings::CompareStars);
    // With no session before it, an unknown type falls back on the comparison by score that a new
    // object starts with.
    CRulesetStandings fresh;
    fresh.m_eType = CRulesetStandings::EType(7);
    EXPECT_EQ(fresh.GetComparison(), &CRulesetStandings::CompareScore);
    PlayerEntryList list;
    list.Add(Entry(1, 1, 0));
    list.Add(Entry(2, 4, 0));
    fresh.SortEntries(list);
    EXPECT_EQ(Scores(list), (std::vector<u32>{4, 1}));
}

TEST(Standings, AFreshGamehaviourEntryNamesNoneOfTheThreeTypes) {
    const CRulesetGamehaviour entry;
    EXPECT_EQ(i32(entry.m_eType), 3);
    EXPECT_NE(entry.m_eType, CRulesetGamehaviour::kLogic);
    EXPECT_NE(entry.m_eType, CRulesetGamehaviour::kScoring);
    EXPECT_NE(entry.m_eType, CRulesetGamehaviour::kStandings);
}

TEST(Standings, TheSeventeenthGamehaviourRaisesTheRepositoryToThirtyTwo) {
    CRulesetGamehaviourRepository repository;
    CRulesetGamehaviourListField field;
    for (u32 i = 0; i < 16; ++i) ASSERT_TRUE(field.Append(&repository, new CRulesetGamehaviour()));
    // Sixteen entries fit exactly and the capacity has not moved: the list grows on the append
    // that no longer fits, here from 16 to 32, not when it becomes full.
    EXPECT_EQ(repository.m_aGamehaviours.Capacity(), 16u);
    ASSERT_TRUE(field.Append(&repository, new CRulesetGamehaviour()));
    EXPECT_EQ(repository.m_aGamehaviours.Count(), 17u);
    EXPECT_EQ(repository.m_aGamehaviours.Capacity(), 32u);
}
