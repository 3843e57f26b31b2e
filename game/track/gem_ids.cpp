/*
 * Turns chart note ids into lanes, partners and gem types, and scans gem lists with those answers.
 * A guitar id is split into a block start and a place that indexes one shared table, while a touch
 * id needs just a remainder. The searches unpack id and difficulty from a gem's flags and apply
 * the filter tests; they either stop at the first hit of a wrapping scan or gather hits from index
 * 0. Game settings come in at UsesSecondGemTypes, which picks the gem-type column for a player.
 */
#include "game/track/gem_ids.h"

#include "game/chart/xmk_format.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/markup_pool.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"

namespace {

// One place of an 18-id guitar block (from the block's start): its lane,
// its partner's offset from the block start and its two gem types.
struct SGuitarPlace {
    i32 lane;
    i32 partner;  // -1: none
    i32 type[2];
};
constexpr u32 kFirstLanePlace = 4;
// Indexed by place minus 4, so the row order matters. Paired rows name each other: place 4 points
// to 5 and 5 back to 4. The last row, place 14, is the open note, with no partner and no gem type.
constexpr SGuitarPlace kGuitarPlaces[] = {
    {0, 5, {0, 6}},  {0, 4, {3, 6}},   {1, 7, {1, 6}},   {1, 6, {4, 7}},  {2, 9, {2, 6}},  {2, 8, {5, 8}},
    {3, 11, {6, 9}}, {3, 10, {0, 0}},  {4, 13, {7, 10}}, {4, 12, {0, 0}}, {1, -1, {-1, -1}},
};
constexpr u32 kPlaces = sizeof kGuitarPlaces / sizeof kGuitarPlaces[0];
constexpr u32 kTouchLanes = 4;
constexpr u32 kMarkers[] = {3, 20, 38, 56, 74, 531, 543, 555, 567};

// The id's place in its guitar block, or null outside the lane places.
const SGuitarPlace* GuitarPlace(u32 id, u32* blockStart = nullptr) {
    using namespace GemNote;
    if (id < kGuitarFirst || id >= kGuitarFirst + kGuitarBlock * kGuitarBlocks) return nullptr;
    // Integer division rounds down to the block's first id: 24 gives 1 + 23 / 18 * 18 = 19, hence
    // place 5, the table's second row.
    const u32 start = kGuitarFirst + (id - kGuitarFirst) / kGuitarBlock * kGuitarBlock;
    const u32 place = id - start;
    if (place < kFirstLanePlace || place >= kFirstLanePlace + kPlaces) return nullptr;
    if (blockStart) *blockStart = start;
    return &kGuitarPlaces[place - kFirstLanePlace];
}

// The touch lane 0-3 of an id, -1 for none.
i32 TouchLane(u32 id) {
    using namespace GemNote;
    if (id < kTouchFirst || id >= kTouchFirst + kTouchBlock * kTouchBlocks) return -1;
    const u32 place = (id - kTouchFirst) % kTouchBlock;
    // Id 540 lies 14 past 526, so its place and lane are 2; id 530 is place 4 and has no lane.
    return place < kTouchLanes ? i32(place) : -1;
}

// The index a wrapping search starts at.
u32 StartOf(const SGemArray& list, i32 start) { return start >= 0 && u32(start) < list.m_uCount ? u32(start) : 0; }

bool PassesTests(const GemRecord& g, u32 difficulty, i32 high, i32 low) {
    return GemFilter::PassesDifficulty(GemNote::DifficultyOf(g), difficulty) &&
           GemFilter::PassesNoteId(GemNote::IdOf(g), high, low);
}

// Visits every gem once from the start index, wrapping; the first that the
// test accepts.
template <class Test>
i32 FindWrapping(const SGemArray& list, i32 startIndex, Test test) {
    const u32 n = list.m_uCount;
    const u32 first = StartOf(list, startIndex);
    // An empty list never enters the loop, so the remainder by n cannot divide by zero. Five gems
    // and a start of 3 give the order 3, 4, 0, 1, 2.
    for (u32 k = 0; k < n; ++k) {
        const i32 i = i32((first + k) % n);
        const GemRecord* g = list.Get(i);
        if (g && test(*g)) return i;
    }
    return -1;
}

}  // namespace

namespace GemNote {

u32 IdOf(const GemRecord& gem) { return gem.m_uFlags & 0x7FF; }
// A packed word of 4101 is 2 * 2048 + 5: difficulty 2, id 5.
u32 DifficultyOf(const GemRecord& gem) { return (gem.m_uFlags >> 11) & 7; }

i32 GetLane(u32 id) {
    // Id 1 sits at place 0, ahead of the table's first row, so the lookup below would find no lane
    // for it.
    if (id == 1) return 1;
    if (const SGuitarPlace* p = GuitarPlace(id)) return p->lane;
    return TouchLane(id);
}

i32 GetLaneOrCount(u32 id) {
    const i32 lane = GetLane(id);
    return lane < 0 ? kLaneCount : lane;
}

i32 GetLaneColumn(i32 lane) { return lane >= 0 && lane < 6 ? lane % 3 : -1; }

i32 GetPartnerNoteId(u32 id) {
    u32 start = 0;
    const SGuitarPlace* p = GuitarPlace(id, &start);
    // The partner is stored relative to the block, so one table serves all four: id 23 starts from
    // 19 and gives 19 + 5 = 24.
    return p && p->partner >= 0 ? i32(start + u32(p->partner)) : -1;
}

// Open notes give -1. An id without a lane gives 0, which is also the type of some real lanes, so
// 0 alone does not show that an id has no lane.
i32 GetGemTypeFor(u32 id, bool setting) {
    const u32 column = setting ? 1 : 0;
    if (id == 1) return -1;
    if (const SGuitarPlace* p = GuitarPlace(id)) return p->type[column];
    const i32 touch = TouchLane(id);
    if (touch >= 0) return setting ? 6 : touch;
    return 0;
}

bool UsesSecondGemTypes(i32 playerIndex) {
    const CGameData* data = CGameData::Get();
    if (!data || !data->GetGemTypeOption()) return false;
    const CGameType_Base* type = CurrentGameType;
    // Without a current game type or a player table, the option flag decides alone.
    return !type || !type->HasPlayerTable() || type->GetPlayerTableEntry(playerIndex) == 1;
}

i32 GetGemType(u32 id, i32 playerIndex) { return GetGemTypeFor(id, UsesSecondGemTypes(playerIndex)); }

bool IsOpenNote(u32 id) { return id == 1 || id == 15 || id == 33 || id == 51 || id == 69; }

bool IsMarkerNote(u32 id) {
    // The guitar markers share no single place (3 is place 2, 20 is place 1, 74 lies past the last
    // block), so a list is searched instead of a remainder.
    for (u32 m : kMarkers)
        if (m == id) return true;
    return false;
}

}  // namespace GemNote

namespace MarkupEvent {
// The chart reader's own rule.
bool HasText(u32 id) { return Xmk::IsTextType(id); }
}  // namespace MarkupEvent

namespace GemFilter {

bool PassesNoteId(u32 id, i32 high, i32 low) {
    // With high 10 and low 5, ids 5 and 10 pass and 6 to 9 fail. A low bound without a high one
    // has no effect. The 64-bit casts keep the comparison signed.
    if (high != -1 && low != -1) return i64(id) >= high || i64(id) <= low;
    if (high != -1) return i64(id) == high;
    return true;
}

bool PassesDifficulty(u32 difficulty, u32 wanted) { return wanted == u32(-1) || difficulty == wanted; }

bool Matches(const SGemFilter& filter, const GemRecord& gem) {
    if (!PassesTests(gem, filter.m_uDifficulty, filter.m_iHighNoteId, filter.m_iLowNoteId)) return false;
    const i32 lane = GemNote::GetLane(GemNote::IdOf(gem));
    if (filter.m_iLowestLane != -1 && (lane < 0 || lane < filter.m_iLowestLane)) return false;
    // A note without a lane counts as -1 here, so it passes an upper bound used alone.
    if (filter.m_iHighestLane != -1 && lane > filter.m_iHighestLane) return false;
    return true;
}

}  // namespace GemFilter

namespace GemList {

i32 FindAt(const SGemArray& list, f32 time, const SGemFilter& filter) {
    return FindAtWithEndTolerance(list, time, 0.0f, filter);
}

i32 FindAtWithEndTolerance(const SGemArray& list, f32 time, f32 tolerance, const SGemFilter& filter) {
    return FindWrapping(list, filter.m_iStartIndex, [&](const GemRecord& g) {
        // A gem from 10 to 12 with tolerance 0.5 is found from 10 up to, but not including, 11.5.
        // A tolerance as long as the gem leaves no time at which it matches.
        return g.m_fTime <= time && time < g.m_fEnd - tolerance && GemFilter::Matches(filter, g);
    });
}

const GemRecord* GetAt(const SGemArray& list, f32 time, const SGemFilter& filter) {
    return list.Get(FindAt(list, time, filter));
}

const GemRecord* GetAtWithEndTolerance(const SGemArray& list, f32 time, f32 tolerance, const SGemFilter& filter) {
    return list.Get(FindAtWithEndTolerance(list, time, tolerance, filter));
}

i32 FindOverlapping(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low, i32 startIndex) {
    if (t0 > t1) return -1;
    return FindWrapping(list, startIndex, [&](const GemRecord& g) {
        // Both comparisons are strict, so a gem that merely touches the window, ending at t0 or
        // starting at t1, is not an overlap.
        return g.m_fTime < t1 && g.m_fEnd > t0 && PassesTests(g, difficulty, high, low);
    });
}

const GemRecord* GetOverlapping(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low,
                                i32 startIndex) {
    return list.Get(FindOverlapping(list, t0, t1, difficulty, high, low, startIndex));
}

i32 FindStartingIn(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low, i32 startIndex) {
    if (t0 > t1) return -1;
    return FindWrapping(list, startIndex, [&](const GemRecord& g) {
        return t0 <= g.m_fTime && g.m_fTime <= t1 && PassesTests(g, difficulty, high, low);
    });
}

u32 CollectAt(const SGemArray& list, f32 time, f32 before, f32 after, i32* outIndices, u32 capacity, u32* outCount,
              u32 difficulty, i32 high, i32 low) {
    u32 n = 0;
    // The scan stops once capacity is reached, so a result equal to capacity may mean that further
    // matches were left out. A null outIndices still counts, under the same limit.
    for (u32 i = 0; i < list.m_uCount && n < capacity; ++i) {
        const GemRecord* g = list.Get(i32(i));
        if (!g || !(g->m_fTime - before <= time && time < g->m_fEnd + after) || !PassesTests(*g, difficulty, high, low))
            continue;
        if (outIndices) outIndices[n] = i32(i);
        ++n;
        if (outCount) *outCount = n;
    }
    if (n == 0 && outCount) *outCount = 0;
    return n;
}

// The filter's start index plays no part, because Matches does not read it; hits keep list order.
u32 CollectStartingIn(const SGemArray& list, f32 t0, f32 t1, const GemRecord** outGems, u32 capacity, u32* outCount,
                      const SGemFilter& filter) {
    u32 n = 0;
    for (u32 i = 0; i < list.m_uCount && n < capacity; ++i) {
        const GemRecord* g = list.Get(i32(i));
        if (!g || !(t0 <= g->m_fTime && g->m_fTime <= t1) || !GemFilter::Matches(filter, *g)) continue;
        if (outGems) outGems[n] = g;
        ++n;
        if (outCount) *outCount = n;
    }
    if (n == 0 && outCount) *outCount = 0;
    return n;
}

u32 CountStartingIn(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low) {
    u32 n = 0;
    for (u32 i = 0; i < list.m_uCount; ++i) {
        const GemRecord* g = list.Get(i32(i));
        // Leaving out t1 lets adjoining windows be summed: a gem starting at 2 counts in 2 to 4
        // but not in 0 to 2.
        if (g && t0 <= g->m_fTime && g->m_fTime < t1 && PassesTests(*g, difficulty, high, low)) ++n;
    }
    return n;
}

}  // namespace GemList
