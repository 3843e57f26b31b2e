// Note ids (lanes, columns, partners, gem types, open and marker notes,
// text events) and the gem-list searches, over tables of ids and small gem
// lists; the gem-type setting from the real game data and game type.
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/markup_pool.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/track/gem_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Inside a block, places 4 to 13 are five pairs, one pair per lane, and the two ids of a pair are
// each other's partner. Place 14 is the open note, which reports lane 1 but has no partner and gem
// type -1. In the block from 55, place 8 is id 63: lane 2, partner 64, gem type 2 with the setting
// clear and 6 with it set.
TEST(GemNoteIds, LanesPartnersAndGemTypesOfEveryBlock) {
    // Per place of an 18-id block from its start: lane, partner offset
    // (-1 none), gem type with the setting clear and set.
    const struct {
        u32 place;
        i32 lane, partner, clear, set;
    } places[] = {
        {0, -1, -1, 0, 0},  {3, -1, -1, 0, 0},  {4, 0, 5, 0, 6},      {5, 0, 4, 3, 6},   {6, 1, 7, 1, 6},
        {7, 1, 6, 4, 7},    {8, 2, 9, 2, 6},    {9, 2, 8, 5, 8},      {10, 3, 11, 6, 9}, {11, 3, 10, 0, 0},
        {12, 4, 13, 7, 10}, {13, 4, 12, 0, 0},  {14, 1, -1, -1, -1},  {15, -1, -1, 0, 0}, {17, -1, -1, 0, 0},
    };
    for (u32 start : {19u, 37u, 55u}) {
        for (const auto& p : places) {
            const u32 id = start + p.place;
            SCOPED_TRACE(id);
            EXPECT_EQ(GemNote::GetLane(id), p.lane);
            // Notes without a lane give 5 here, one past the last lane, where GetLane gives -1.
            EXPECT_EQ(GemNote::GetLaneOrCount(id), p.lane < 0 ? 5 : p.lane);
            // The table holds the partner as a place in the block: in the block from 19, place 4
            // is id 23 and its partner is 24.
            EXPECT_EQ(GemNote::GetPartnerNoteId(id), p.partner < 0 ? -1 : i32(start + u32(p.partner)));
            EXPECT_EQ(GemNote::GetGemTypeFor(id, false), p.clear);
            EXPECT_EQ(GemNote::GetGemTypeFor(id, true), p.set);
            EXPECT_EQ(GemNote::IsOpenNote(id), p.place == 14);
        }
    }
}

TEST(GemNoteIds, TheBoundariesOfTheBlocks) {
    // The lowest block follows the 18-id pattern from 1, with lane 0 at 5 and the open note at 15,
    // except that id 1 is an open note too. The ids from 526 form another layout: four lanes
    // without partners, repeated 12 ids apart. 562 still starts such a group and 574 no longer
    // does. 2047 is the largest id that fits 11 bits.
    const struct {
        u32 id;
        i32 lane, partner, clear, set;
        bool open;
    } cases[] = {
        {0, -1, -1, 0, 0, false},     {1, 1, -1, -1, -1, true},     {2, -1, -1, 0, 0, false},
        {5, 0, 6, 0, 6, false},       {14, 4, 13, 0, 0, false},     {15, 1, -1, -1, -1, true},
        {19, -1, -1, 0, 0, false},    {23, 0, 24, 0, 6, false},     {33, 1, -1, -1, -1, true},
        {68, 4, 67, 0, 0, false},     {69, 1, -1, -1, -1, true},    {72, -1, -1, 0, 0, false},
        {73, -1, -1, 0, 0, false},    {525, -1, -1, 0, 0, false},   {526, 0, -1, 0, 6, false},
        {529, 3, -1, 3, 6, false},    {530, -1, -1, 0, 0, false},   {538, 0, -1, 0, 6, false},
        {562, 0, -1, 0, 6, false},    {565, 3, -1, 3, 6, false},    {566, -1, -1, 0, 0, false},
        {574, -1, -1, 0, 0, false},   {2047, -1, -1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GemNote::GetLane(c.id), c.lane);
        EXPECT_EQ(GemNote::GetLaneOrCount(c.id), c.lane < 0 ? 5 : c.lane);
        EXPECT_EQ(GemNote::GetPartnerNoteId(c.id), c.partner);
        EXPECT_EQ(GemNote::GetGemTypeFor(c.id, false), c.clear);
        EXPECT_EQ(GemNote::GetGemTypeFor(c.id, true), c.set);
        EXPECT_EQ(GemNote::IsOpenNote(c.id), c.open);
    }
}

TEST(GemNoteIds, ColumnsMarkersAndTextEvents) {
    // Lanes 0 to 5 wrap every three columns, so lane 4 is column 1. Anything outside that range,
    // negative or too large, has column -1.
    const i32 columns[][2] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 2}, {6, -1}, {100, -1}};
    for (const auto& c : columns) EXPECT_EQ(GemNote::GetLaneColumn(c[0]), c[1]) << c[0];

    // From 20 to 74 the markers lie 18 apart, one per block, and from 531 to 567 they lie 12
    // apart. The 3 of the lowest block does not fit the first spacing, which would put it at 2.
    const std::vector<u32> markers = {3, 20, 38, 56, 74, 531, 543, 555, 567};
    // Runs past 1025 and tries each id, so the neighbours of every marker and both ends of the
    // text range, 255 and 385 included, are checked as well.
    for (u32 id = 0; id < 1100; ++id) {
        const bool marker = std::find(markers.begin(), markers.end(), id) != markers.end();
        EXPECT_EQ(GemNote::IsMarkerNote(id), marker) << id;
        const bool text = (id >= 256 && id <= 384) || id == 896 || id == 1024 || id == 1025;
        EXPECT_EQ(MarkupEvent::HasText(id), text) << id;
    }
}

TEST(GemFilters, TheNoteIdTestExcludesTheOpenRangeBetweenHighAndLow) {
    // Two set bounds shut out only the ids strictly between them: 10 and 7 reject 8 and 9 but
    // accept 7, 10 and 600. With no low bound (-1) the high id alone passes. With no high bound
    // everything passes, and so it does when the two are equal, since nothing lies between them.
    const struct {
        i32 high, low;
        std::vector<u32> pass, fail;
    } cases[] = {
        {10, 7, {0, 6, 7, 10, 11, 600}, {8, 9}},
        {10, -1, {10}, {7, 9, 11}},
        {-1, 7, {0, 7, 8, 600}, {}},
        {-1, -1, {0, 9, 2047}, {}},
        {8, 8, {0, 8, 9}, {}},
    };
    for (const auto& c : cases) {
        for (u32 id : c.pass) EXPECT_TRUE(GemFilter::PassesNoteId(id, c.high, c.low)) << c.high << " " << c.low << " " << id;
        for (u32 id : c.fail) EXPECT_FALSE(GemFilter::PassesNoteId(id, c.high, c.low)) << c.high << " " << c.low << " " << id;
    }
}

// Packs the id into the low 11 bits and the difficulty above them: id 59 at difficulty 4 gives 59
// + 8192 = 8251 before the sustain bit. The id is masked but the difficulty is not, so callers
// have to keep it small.
GemRecord Gem(u32 id, u32 difficulty, f32 start, f32 end) {
    GemRecord g;
    g.m_uFlags = (id & 0x7FF) | (difficulty << 11) | GemRecord::kSustainBit;
    g.m_fTime = start;
    g.m_fEnd = end;
    return g;
}

// A list view over records the test keeps.
struct SList {
    // The pointers are taken only after the records have reached their final place in gems.
    // Neither vector may grow afterwards, and a copy of the list would still point into the
    // original.
    explicit SList(std::vector<GemRecord> records) : gems(std::move(records)) {
        for (const GemRecord& g : gems) pointers.push_back(&g);
        array.m_ppGems = pointers.data();
        array.m_uCount = u32(pointers.size());
    }
    std::vector<GemRecord> gems;
    std::vector<const GemRecord*> pointers;
    SGemArray array;
};

TEST(GemFilters, DifficultyAndLaneBounds) {
    // The filter's values are, in order, difficulty, high id, low id, start index, lowest lane and
    // highest lane. u32(-1) accepts any difficulty and -1 switches a bound off. A gem without a
    // lane compares as lane -1, so 55 fails a lowest lane of 0 but passes a highest lane of 4.
    const struct {
        GemRecord gem;
        SGemFilter filter;
        bool matches;
    } cases[] = {
        {Gem(59, 4, 0, 1), {}, true},
        {Gem(59, 4, 0, 1), {4, -1, -1, 0, -1, -1}, true},
        {Gem(59, 4, 0, 1), {3, -1, -1, 0, -1, -1}, false},
        // Lane bounds: 59 is lane 0, 62 lane 1, 67 lane 4, 55 none.
        {Gem(62, 4, 0, 1), {u32(-1), -1, -1, 0, 1, 1}, true},
        {Gem(59, 4, 0, 1), {u32(-1), -1, -1, 0, 1, -1}, false},
        {Gem(67, 4, 0, 1), {u32(-1), -1, -1, 0, -1, 3}, false},
        {Gem(67, 4, 0, 1), {u32(-1), -1, -1, 0, 4, 4}, true},
        {Gem(55, 4, 0, 1), {u32(-1), -1, -1, 0, 0, -1}, false},
        {Gem(55, 4, 0, 1), {u32(-1), -1, -1, 0, -1, 4}, true},
        {Gem(62, 4, 0, 1), {u32(-1), 62, -1, 0, -1, -1}, true},
        {Gem(62, 4, 0, 1), {u32(-1), 63, -1, 0, -1, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GemFilter::Matches(c.filter, c.gem), c.matches)
            << GemNote::IdOf(c.gem) << " d" << c.filter.m_uDifficulty << " lanes " << c.filter.m_iLowestLane << ".."
            << c.filter.m_iHighestLane;
}

TEST(GemLists, FindAtWrapsFromTheStartIndexAndHonoursTheEndTolerance) {
    // Gems 1 and 4 hold time 5 with difficulty 3; 0 and 2 are of another
    // difficulty, 3 ends before it.
    const SList list({Gem(41, 2, 4, 6), Gem(41, 3, 4, 6), Gem(42, 2, 5, 9), Gem(43, 3, 1, 5), Gem(44, 3, 5, 5.5f)});
    SGemFilter f;
    f.m_uDifficulty = 3;
    // A gem covers its start but not its end, and the tolerance moves the end earlier. From index
    // 3 at time 5, gem 3 has just ended and gem 4 is found. With tolerance 0.5, gem 4 ends at 5 as
    // well, so the search wraps to gem 1, which lasts until 5.5. Start indices outside the list,
    // -1 and 9, search from 0.
    const struct {
        i32 start;
        f32 time, tolerance;
        i32 found;
    } cases[] = {
        {3, 5, 0, 4},  {0, 5, 0, 1},  {4, 5, 0, 4}, {2, 5, 0, 4},  {-1, 5, 0, 1}, {9, 5, 0, 1},
        {0, 4, 0, 1},  {0, 6, 0, -1}, {3, 5, 0.5f, 1}, {0, 5.5f, 0.5f, -1}, {0, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " t " << c.time << " tol " << c.tolerance);
        f.m_iStartIndex = c.start;
        EXPECT_EQ(GemList::FindAtWithEndTolerance(list.array, c.time, c.tolerance, f), c.found);
        EXPECT_EQ(GemList::GetAtWithEndTolerance(list.array, c.time, c.tolerance, f),
                  c.found < 0 ? nullptr : &list.gems[u32(c.found)]);
        // With no tolerance the plain searches must agree with the tolerant ones.
        if (c.tolerance == 0) {
            EXPECT_EQ(GemList::FindAt(list.array, c.time, f), c.found);
            EXPECT_EQ(GemList::GetAt(list.array, c.time, f), c.found < 0 ? nullptr : &list.gems[u32(c.found)]);
        }
    }
}

TEST(GemLists, OverlapsAndStartsInARange) {
    const SList list({Gem(5, 1, 0, 2), Gem(7, 1, 2, 4), Gem(9, 1, 4, 6), Gem(23, 2, 4, 8)});
    // As a difficulty this accepts every gem.
    const u32 any = u32(-1);
    // Overlap: start < t1 and end > t0.
    EXPECT_EQ(GemList::FindOverlapping(list.array, 2, 3, any, -1, -1, 0), 1) << "a gem ending at t0 does not overlap";
    EXPECT_EQ(GemList::FindOverlapping(list.array, 1, 2, any, -1, -1, 0), 0);
    // From index 1 no gem fits, as gem 1 starts exactly at t1 and the later ones after it; only
    // the wrap reaches gem 0.
    EXPECT_EQ(GemList::FindOverlapping(list.array, 1, 2, any, -1, -1, 1), 0) << "wraps round";
    // A range of zero length still overlaps the gems around it. Gem 2 covers 5 too, but difficulty
    // 2 leaves only gem 3.
    EXPECT_EQ(GemList::FindOverlapping(list.array, 5, 5, 2, -1, -1, 0), 3);
    EXPECT_EQ(GemList::FindOverlapping(list.array, 5, 5, any, 23, -1, 0), 3) << "only the high id";
    EXPECT_EQ(GemList::FindOverlapping(list.array, 3, 1, any, -1, -1, 0), -1) << "t0 after t1";
    // Gem 2 overlaps as well; the start index decides that gem 3 is met first.
    EXPECT_EQ(GemList::GetOverlapping(list.array, 4.5f, 5, any, -1, -1, 3), &list.gems[3]);
    EXPECT_EQ(GemList::GetOverlapping(list.array, 9, 10, any, -1, -1, 0), nullptr);

    // Starting in: both ends included; counting: the end excluded.
    EXPECT_EQ(GemList::FindStartingIn(list.array, 3, 4, any, -1, -1, 0), 2);
    EXPECT_EQ(GemList::FindStartingIn(list.array, 3, 4, 2, -1, -1, 0), 3);
    // Gems 0 and 1 also start in the range, but the search begins at index 2 and stops at its
    // first hit.
    EXPECT_EQ(GemList::FindStartingIn(list.array, 0, 4, any, -1, -1, 2), 2);
    EXPECT_EQ(GemList::FindStartingIn(list.array, 4, 0, any, -1, -1, 0), -1);
    EXPECT_EQ(GemList::CountStartingIn(list.array, 0, 4, any, -1, -1), 2u) << "the gems at 4 start at t1";
    EXPECT_EQ(GemList::CountStartingIn(list.array, 0, 4.01f, any, -1, -1), 4u);
    // High id 9 and low id 5 let 5 and 9 through and drop 7; the last gem, 23, fails on
    // difficulty.
    EXPECT_EQ(GemList::CountStartingIn(list.array, 0, 10, 1, 9, 5), 2u) << "ids 6-8 excluded";
}

TEST(GemLists, CollectingWritesTheCountAfterEachHitUpToTheCapacity) {
    const SList list({Gem(5, 1, 0, 2), Gem(7, 1, 1, 3), Gem(9, 1, 4, 6), Gem(11, 1, 1.5f, 1.8f)});
    const u32 any = u32(-1);
    // Preset to values no call here should produce, so an entry or a count that was not written
    // would show.
    i32 indices[4] = {-7, -7, -7, -7};
    u32 count = 99;
    // start - before <= time < end + after.
    EXPECT_EQ(GemList::CollectAt(list.array, 2, 0, 0, indices, 4, &count, any, -1, -1), 1u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(indices[0], 1);
    // The added 0.25 moves gem 0's end to 2.25 and gem 3's to 2.05, so both now cover time 2
    // beside gem 1. Hits come in list order, not by start time.
    EXPECT_EQ(GemList::CollectAt(list.array, 2, 0, 0.25f, indices, 4, &count, any, -1, -1), 3u);
    EXPECT_EQ(std::vector<i32>(indices, indices + 3), (std::vector<i32>{0, 1, 3}));
    // Gem 2 starts at 4, and 4 - 0.5 is exactly 3.5, which still counts. Gem 1 ended at 3.
    EXPECT_EQ(GemList::CollectAt(list.array, 3.5f, 0.5f, 0, indices, 4, &count, any, -1, -1), 1u);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(GemList::CollectAt(list.array, 2, 0, 0.25f, indices, 2, &count, any, -1, -1), 2u) << "capacity";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(GemList::CollectAt(list.array, 9, 0, 0, indices, 4, &count, any, -1, -1), 0u);
    EXPECT_EQ(count, 0u) << "nothing matched";

    const GemRecord* gems[4] = {};
    SGemFilter f;
    // Ids 5, 7, 9 and 11 are lanes 0 to 3, so this drops the first gem alone.
    f.m_iLowestLane = 1;
    count = 99;
    EXPECT_EQ(GemList::CollectStartingIn(list.array, 0, 4, gems, 4, &count, f), 3u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(gems[0], &list.gems[1]);
    EXPECT_EQ(gems[1], &list.gems[2]) << "the end is included";
    EXPECT_EQ(gems[2], &list.gems[3]);
    // No gem here reaches lane 4, and the count left at 3 by the last call has to be overwritten
    // with 0.
    f.m_iLowestLane = 4;
    EXPECT_EQ(GemList::CollectStartingIn(list.array, 0, 4, gems, 4, &count, f), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(GemLists, AnEmptyListFindsNothing) {
    const SGemArray empty;
    const SGemFilter f;
    u32 count = 5;
    i32 indices[1];
    const GemRecord* gems[1];
    EXPECT_EQ(GemList::FindAt(empty, 0, f), -1);
    EXPECT_EQ(GemList::GetAt(empty, 0, f), nullptr);
    EXPECT_EQ(GemList::FindAtWithEndTolerance(empty, 0, 1, f), -1);
    EXPECT_EQ(GemList::FindOverlapping(empty, 0, 1, u32(-1), -1, -1, 0), -1);
    EXPECT_EQ(GemList::FindStartingIn(empty, 0, 1, u32(-1), -1, -1, 0), -1);
    EXPECT_EQ(GemList::CountStartingIn(empty, 0, 1, u32(-1), -1, -1), 0u);
    EXPECT_EQ(GemList::CollectAt(empty, 0, 1, 1, indices, 1, &count, u32(-1), -1, -1), 0u);
    EXPECT_EQ(count, 0u);
    // Raised again because the call before left it at 0, which would hide a count that was never
    // written.
    count = 5;
    EXPECT_EQ(GemList::CollectStartingIn(empty, 0, 1, gems, 1, &count, f), 0u);
    EXPECT_EQ(count, 0u);
}

// The setting follows the game data's option and the current game type's
// per-player table.
TEST(GemTypeSetting, TheGameDatasOptionAndTheGameTypesPlayerTable) {
    // These two checks have to come before the CGameData below, whose construction makes it the
    // current one.
    EXPECT_FALSE(GemNote::UsesSecondGemTypes(0)) << "no game data: the first column";
    // Id 29 is place 10 of the block from 19, which has type 6 with the setting clear and 9 with
    // it set.
    EXPECT_EQ(GemNote::GetGemType(29, 0), 6);
    CGameData data;
    ASSERT_EQ(CGameData::Get(), &data);
    EXPECT_FALSE(GemNote::UsesSecondGemTypes(0));
    data.SetGemTypeOption(true);
    ASSERT_EQ(CurrentGameType, nullptr);
    EXPECT_TRUE(GemNote::UsesSecondGemTypes(0)) << "no game type";
    EXPECT_EQ(GemNote::GetGemType(29, 0), 9);

    CGameType_Base type;
    // The global is about to point at a local object, so the old value is kept and put back before
    // that object dies.
    CGameType_Base* const previous = CurrentGameType;
    CurrentGameType = &type;
    EXPECT_TRUE(GemNote::UsesSecondGemTypes(1)) << "no per-player table";
    // One entry per player, non-zero for the second types. Players 3 and -1 lie outside the three
    // entries and count as clear, even though the game data's option is on.
    const u32 table[] = {1, 0, 1};
    type.SetPlayerTable(table, 3);
    const struct {
        i32 player;
        bool set;
    } players[] = {{0, true}, {1, false}, {2, true}, {3, false}, {-1, false}};
    for (const auto& p : players) {
        EXPECT_EQ(GemNote::UsesSecondGemTypes(p.player), p.set) << p.player;
        // Id 26 is place 7 of its block: type 4 with the setting clear, 7 with it set.
        EXPECT_EQ(GemNote::GetGemType(26, p.player), p.set ? 7 : 4) << p.player;
    }
    CurrentGameType = previous;
}

}  // namespace
