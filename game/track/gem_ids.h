#pragma once
// What a chart's note ids mean (lane, column, partner id, the gem type the
// HUD draws, open and marker notes, text-bearing events) and searches of a
// gem list by time and filter. Pure functions: the play rules, the HUD and
// the chart reader share them.
#include "core/base/types.h"

struct GemRecord;
struct SGemArray;

namespace GemNote {
// Guitar ids: four blocks of 18 from 1; touch ids: four blocks of 12 from 526.
constexpr u32 kGuitarFirst = 1, kGuitarBlock = 18, kGuitarBlocks = 4;
constexpr u32 kTouchFirst = 526, kTouchBlock = 12, kTouchBlocks = 4;
// The lane a lane-less id counts as in GetLaneOrCount.
constexpr i32 kLaneCount = 5;

// Bits 0-10 of a gem's packed word; bits 11-13 its difficulty.
u32 IdOf(const GemRecord& gem);
u32 DifficultyOf(const GemRecord& gem);

// The lane, -1 for none.
i32 GetLane(u32 id);
// The lane, kLaneCount for none.
i32 GetLaneOrCount(u32 id);
// Lanes 0-5 lie in two rows of three columns; -1 for any other value.
i32 GetLaneColumn(i32 lane);
// The other id of a lane's pair (ids 5 to 68 only), -1 for none.
i32 GetPartnerNoteId(u32 id);
// The gem type under the given setting (the second column when set).
i32 GetGemTypeFor(u32 id, bool setting);
// The gem type for the player, under the game's setting (UsesSecondGemTypes).
i32 GetGemType(u32 id, i32 playerIndex);
// The gem-type setting: the game data's option flag, and the current game
// type has no per-player table or its entry for the player is 1.
bool UsesSecondGemTypes(i32 playerIndex);
bool IsOpenNote(u32 id);
bool IsMarkerNote(u32 id);
}  // namespace GemNote

namespace MarkupEvent {
// Events whose record carries a text (256-384, 896, 1024, 1025).
bool HasText(u32 id);
}  // namespace MarkupEvent

// A gem filter: -1 in a field means "none" (any difficulty, no id or lane
// bound). The search starts at m_iStartIndex.
struct SGemFilter {
    u32 m_uDifficulty = u32(-1);
    i32 m_iHighNoteId = -1;
    i32 m_iLowNoteId = -1;
    i32 m_iStartIndex = 0;
    i32 m_iLowestLane = -1;
    i32 m_iHighestLane = -1;
};

namespace GemFilter {
// With high and low: the id is at least high or at most low (the range
// between is excluded); with only high: the id equals it; else any id.
bool PassesNoteId(u32 id, i32 high, i32 low);
bool PassesDifficulty(u32 difficulty, u32 wanted);
// Difficulty, note-id test and lane bounds (a note without a lane fails a
// lowest-lane bound).
bool Matches(const SGemFilter& filter, const GemRecord& gem);
}  // namespace GemFilter

// Searches of a gem list. Index results are -1 when nothing matches or the
// list is empty. Searches with a start index begin there when it lies in the
// list (else at 0) and wrap round once; collecting and counting scan from 0.
namespace GemList {
// The first matching gem with start <= time < end.
i32 FindAt(const SGemArray& list, f32 time, const SGemFilter& filter);
// The same with start <= time < end - tolerance.
i32 FindAtWithEndTolerance(const SGemArray& list, f32 time, f32 tolerance, const SGemFilter& filter);
const GemRecord* GetAt(const SGemArray& list, f32 time, const SGemFilter& filter);
const GemRecord* GetAtWithEndTolerance(const SGemArray& list, f32 time, f32 tolerance, const SGemFilter& filter);
// The first gem with start < t1 and end > t0 that passes the difficulty and
// note-id tests; -1 when t0 > t1.
i32 FindOverlapping(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low, i32 startIndex);
const GemRecord* GetOverlapping(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low,
                                i32 startIndex);
// The first gem with t0 <= start <= t1; -1 when t0 > t1.
i32 FindStartingIn(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low, i32 startIndex);
// Every gem with start - before <= time < end + after that passes the tests,
// in list order, up to the capacity. The count is written after each hit,
// and 0 when nothing matched. Answers the count.
u32 CollectAt(const SGemArray& list, f32 time, f32 before, f32 after, i32* outIndices, u32 capacity, u32* outCount,
              u32 difficulty, i32 high, i32 low);
// Every matching gem with t0 <= start <= t1, up to the capacity; the same
// count rule. Answers the count.
u32 CollectStartingIn(const SGemArray& list, f32 t0, f32 t1, const GemRecord** outGems, u32 capacity, u32* outCount,
                      const SGemFilter& filter);
// The gems with t0 <= start < t1 (t1 itself excluded) that pass the tests.
u32 CountStartingIn(const SGemArray& list, f32 t0, f32 t1, u32 difficulty, i32 high, i32 low);
}  // namespace GemList
