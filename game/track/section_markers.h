#pragma once
// What the song session does at the chart's section markers, and the small
// helpers beside it: the players' statistics snapshots the markers carry,
// the lyric value at a time, the ordering of players by a statistic and the
// three-value list of the player model.
#include "core/base/types.h"

class CPlayer;
class CSectionTracker;
class CTrackEventQueues;
class CEventDataSectionMarker;

// A player's statistics in one role, as the play rules keep them.
struct SRoleStatistics {
    i32 score = 0;
    i32 multiplier = 0;
    i32 statistic = 0;    // the per-role statistic of the statistics record
    i32 storedValue = 0;  // the player's stored value
    i32 productA = 0;     // two stored statistics ranked by their product
    i32 productB = 0;
    i32 hits = 0;
    i32 misses = 0;
    i32 streak = 0;
};

// The play rules' answer for a player's role; without one installed (or for
// a role the player has no record of) Get answers false and every value is 0.
class IRoleStatistics {
public:
    virtual ~IRoleStatistics() = default;
    virtual bool Get(const CPlayer& player, u32 role, SRoleStatistics& out) = 0;
    static IRoleStatistics* Get();
    static void Install(IRoleStatistics* source);
};

namespace SectionMarkers {
constexpr const char* kSectionHit = "EVENT_GEMSTREAM_SECTIONMARKER_HIT";
constexpr const char* kEndOfTrackHit = "EVENT_GEMSTREAM_END_OF_TRACK_SECTIONMARKER_HIT";
// The chart event a marker stands for.
struct SMarkerRecord {
    i32 noteId = -1;
    f32 time = 0.0f;
};
// hits x 100 / (hits + misses), truncated; 0 when both are 0.
i32 HitPercentage(i32 hits, i32 misses);
// The activated players (slot order, at most three): id, role mask and, for
// each role held, its statistics. endOfTrackIndex >= 0 also fills the score
// bases: (index + 1) x the tracker's per-section value of the role.
void SnapshotPlayers(const CSectionTracker* tracker, CEventDataSectionMarker& out, i32 endOfTrackIndex = -1);
// Snapshot, then EVENT_GEMSTREAM_SECTIONMARKER_HIT.
void OnMarker(const CSectionTracker* tracker, const SMarkerRecord& marker, i32 sectionIndex);
// Snapshot with the score bases, then EVENT_GEMSTREAM_END_OF_TRACK_SECTIONMARKER_HIT.
void OnEndOfTrackMarker(const CSectionTracker* tracker, i32 value);
}  // namespace SectionMarkers

// The largest "GemAfterTolerance" of the five difficulties (the touch
// table's while touch play is set), never below 0.
f32 GetLargestGemAfterTolerance();

// Note ids 256 to 384 are vocal notes.
constexpr bool IsVocalNoteId(u32 id) { return id >= 256 && id <= 384; }

namespace LyricCursor {
// 674 minus the id of the last lyric event (ids 663 to 674, in order) whose
// time is not after the given time; 255 when there is none.
u32 GetValue(const CTrackEventQueues& queues, f32 time);
}  // namespace LyricCursor

namespace PlayerRanking {
enum ECriterion : u32 {
    kScore = 0, kStatistic = 1, kStoredValue = 2, kProduct = 3, kHits = 4, kMisses = 5,
    kMultiplier = 6, kHitPercentage = 7, kStreak = 8,
};
// Larger values first, equal values in their order, players without a
// record of the role last; criteria above 8 keep the order.
void Sort(CPlayer** players, u32 count, u32 criterion, u32 role);
}  // namespace PlayerRanking

// A fixed list of at most three values.
class CThreeValueList {
public:
    static constexpr u32 kCapacity = 3;
    void Clear() { m_uCount = 0; }
    // Nothing when the value is held or the list is full.
    void AddUnique(i32 value);
    void Remove(i32 value);
    bool Contains(i32 value) const;
    u32 Count() const { return m_uCount; }
    i32 Get(u32 i) const { return i < m_uCount ? m_aiValues[i] : -1; }

private:
    i32 m_aiValues[kCapacity] = {};
    u32 m_uCount = 0;
};
