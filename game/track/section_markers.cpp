/*
 * Builds section-marker events and ranks players from the same per-role statistics source. A
 * marker call fills a local payload, adds a record for each activated player and then posts it, so
 * the snapshot must come before the post. Ranking reads each player's statistic once into a key
 * and sorts the keys. The lyric lookup and the three-value list stand apart and use neither the
 * source nor the events.
 */
#include "game/track/section_markers.h"

#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/players.h"
#include "game/track/track_events.h"

#include <algorithm>
#include <atomic>

namespace {
// Held but not owned: replacing it deletes nothing, so whoever installs a source must keep it
// alive while it is in use. Installing null brings back the zero answers.
std::atomic<IRoleStatistics*> g_pRoleStatistics{nullptr};

bool RoleStatistics(const CPlayer& player, u32 role, SRoleStatistics& out) {
    // Cleared first, so a caller that ignores the result still reads zeros when no source is
    // installed.
    out = SRoleStatistics();
    IRoleStatistics* source = IRoleStatistics::Get();
    return source && source->Get(player, role, out);
}

void Post(const char* name, CEventDataSectionMarker& marker) {
    EventManager& events = EventManager::Instance();
    // The marker is dropped when the event manager is not initialised.
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&marker));
}
}  // namespace

IRoleStatistics* IRoleStatistics::Get() { return g_pRoleStatistics.load(); }
void IRoleStatistics::Install(IRoleStatistics* source) { g_pRoleStatistics.store(source); }

i32 SectionMarkers::HitPercentage(i32 hits, i32 misses) {
    // 64-bit arithmetic keeps the sum and the product by 100 from overflowing. Two hits and one
    // miss give 200 / 3 = 66.
    const i64 all = i64(hits) + i64(misses);
    return all == 0 ? 0 : i32(i64(hits) * 100 / all);
}

void SectionMarkers::SnapshotPlayers(const CSectionTracker* tracker, CEventDataSectionMarker& out,
                                     i32 endOfTrackIndex) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    for (i32 slot = 0; slot < i32(CGamePlayers::kSlots); ++slot) {
        CPlayer* p = players->GetPlayerChecked(slot);
        if (!p || !p->IsActivated()) continue;
        if (out.m_uPlayerSectionCount >= CEventDataSectionMarker::kMaxPlayers) break;
        SPlayerSectionRecord r;
        r.m_iPlayerIndex = slot;
        r.m_pPlayer = p;
        r.m_iPlayerId = p->GetPlayerIndex();
        r.m_uRoleMask = p->GetRoleMask();
        for (u32 role = 0; role < SPlayerSectionRecord::kRoles; ++role) {
            // Roles the player does not hold keep the record's initial values.
            if (!p->HasRole(role)) continue;
            SRoleStatistics s;
            RoleStatistics(*p, role, s);
            r.m_aiScore[role] = s.score;
            r.m_aiMultiplier[role] = s.multiplier;
            r.m_aiStatistic[role] = s.statistic;
            // The index counts from 0, hence the + 1: index 4 with a per-section value of 250
            // gives 1250. The default of -1 skips this step.
            if (endOfTrackIndex >= 0 && tracker)
                r.m_aiScoreBase[role] = i32(f32(endOfTrackIndex + 1) * tracker->GetPerSectionValue(role));
            r.m_aiHitPercent[role] = HitPercentage(s.hits, s.misses);
            r.m_aiStreak[role] = s.streak;
        }
        out.AddPlayerSection(r);
    }
}

void SectionMarkers::OnMarker(const CSectionTracker* tracker, const SMarkerRecord& m, i32 sectionIndex) {
    CEventDataSectionMarker marker;
    marker.m_iMarkerID = m.noteId;
    marker.m_fMarkerTime = m.time;
    marker.m_uStreamValue = u32(sectionIndex);
    SnapshotPlayers(tracker, marker);
    Post(kSectionHit, marker);
}

// The value serves both as the stream value and as the index for the score bases; marker id and
// time keep their defaults.
void SectionMarkers::OnEndOfTrackMarker(const CSectionTracker* tracker, i32 value) {
    CEventDataSectionMarker marker;
    marker.m_uStreamValue = u32(value);
    SnapshotPlayers(tracker, marker, value);
    Post(kEndOfTrackHit, marker);
}

f32 GetLargestGemAfterTolerance() { return CMarkerTracker::LargestGemAfterTolerance(); }

u32 LyricCursor::GetValue(const CTrackEventQueues& queues, f32 time) {
    u32 value = 255;
    for (const STrackEvent& e : queues.Queue(CTrackEventQueues::kLyrics)) {
        // Stopping here relies on the queue being in time order. Among the events passed, the last
        // in range wins: 663 gives 11 and 674 gives 0, so 255 cannot be mistaken for a lyric
        // value.
        if (e.time > time) break;
        if (e.id >= 663 && e.id <= 674) value = 674 - e.id;
    }
    return value;
}

namespace {
struct SRankKey {
    bool has = false;
    i64 value = 0;
};

SRankKey RankKey(CPlayer* player, u32 criterion, u32 role) {
    SRankKey k;
    SRoleStatistics s;
    if (!player || !RoleStatistics(*player, role, s)) return k;
    // Tells a record whose value is 0 from no record at all; the sort puts the latter last.
    k.has = true;
    switch (criterion) {
        case PlayerRanking::kScore: k.value = s.score; break;
        case PlayerRanking::kStatistic: k.value = s.statistic; break;
        case PlayerRanking::kStoredValue: k.value = s.storedValue; break;
        case PlayerRanking::kProduct: k.value = i64(s.productA) * i64(s.productB); break;
        case PlayerRanking::kHits: k.value = s.hits; break;
        case PlayerRanking::kMisses: k.value = s.misses; break;
        case PlayerRanking::kMultiplier: k.value = s.multiplier; break;
        case PlayerRanking::kHitPercentage: k.value = SectionMarkers::HitPercentage(s.hits, s.misses); break;
        case PlayerRanking::kStreak: k.value = s.streak; break;
        default: break;
    }
    return k;
}
}  // namespace

void PlayerRanking::Sort(CPlayer** players, u32 count, u32 criterion, u32 role) {
    if (!players || criterion > kStreak) return;
    // The local array has three entries, so with a larger count only the first three players are
    // ordered and the rest stay put.
    count = std::min<u32>(count, 3);
    struct SEntry {
        CPlayer* player;
        SRankKey key;
    };
    SEntry entries[3];
    // Keys are taken before sorting, so the comparisons stay consistent even if the statistics
    // change meanwhile.
    for (u32 i = 0; i < count; ++i) entries[i] = {players[i], RankKey(players[i], criterion, role)};
    // A strict weak order: with a record before without, then larger first.
    std::stable_sort(entries, entries + count, [](const SEntry& a, const SEntry& b) {
        if (a.key.has != b.key.has) return a.key.has;
        return a.key.value > b.key.value;
    });
    for (u32 i = 0; i < count; ++i) players[i] = entries[i].player;
}

void CThreeValueList::AddUnique(i32 value) {
    if (Contains(value) || m_uCount >= kCapacity) return;
    m_aiValues[m_uCount++] = value;
}

void CThreeValueList::Remove(i32 value) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aiValues[i] != value) continue;
        // Closes the gap and keeps the order: removing 8 from 7, 8, 9 leaves 7, 9. One removal is
        // enough, since AddUnique admits no duplicates.
        for (u32 j = i + 1; j < m_uCount; ++j) m_aiValues[j - 1] = m_aiValues[j];
        --m_uCount;
        return;
    }
}

bool CThreeValueList::Contains(i32 value) const {
    // Slots past the count may hold old values, so they are not examined.
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aiValues[i] == value) return true;
    return false;
}
