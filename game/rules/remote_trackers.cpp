/*
 * Applies a remote guitarist's reported play to the local player that stands for them. Each of the
 * three traits takes its guitarist data in Bind, listens between Enter and Exit, and runs Exit
 * again from its destructor. The statistics tracker's event handlers mostly store or clear
 * reported values, and its Update brings the score record in line with them. The gem tracker's
 * handler marks chords and gems, and its Update reads those gem states to rebuild the follow-on
 * list. The vanta handler does its work on the event itself. None of them keeps a player pointer:
 * the player is looked up again through CGamePlayers.
 */
#include "game/rules/remote_trackers.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

namespace {

// k is a position within the guitar role, not a player index. The sign test comes before the cast,
// since -1 as a u32 would become a huge position.
CPlayer* GuitarPlayer(i32 k) {
    const CGamePlayers* players = CGamePlayers::Get();
    return players && k >= 0 ? players->GetPlayerForRole(kRoleGuitar, u32(k)) : nullptr;
}

// A player without a user id is nobody's rival.
bool SentBy(const CEventDataRemotePlayerUpdateData& e, const CPlayer* p) {
    return p && p->GetUserID() != CPlayerServices::kNoUser && u64(p->GetUserID()) == e.m_tUserID.Get();
}

// Without data the result is -1, which the update handlers and lookups here treat as unbound.
i32 GuitarIndexOf(const CGuitaristData* data) { return data ? data->m_iWindowIndex : -1; }

}  // namespace

// ---- statistics ----

CTraitRemoteStatsTracker::~CTraitRemoteStatsTracker() { Exit(); }

void CTraitRemoteStatsTracker::Subscribe(bool on) {
    using C = CTraitRemoteStatsTracker;
    const SEventHandler<C> start[] = {
        {RemoteTrackerEvents::kSongBegin, &C::OnSongBegin},
        {RemoteTrackerEvents::kPlayerUpdate, &C::OnPlayerUpdate},
        {RemoteTrackerEvents::kPlayerDeactivated, &C::OnPlayerDeactivated},
    };
    // Taken off in the reverse order.
    const SEventHandler<C> stop[] = {start[2], start[1], start[0]};
    if (on)
        EventTable::Subscribe(this, start, true, m_bSubscribed);
    else
        EventTable::Subscribe(this, stop, false, m_bSubscribed);
}

// The player index is cleared first, so a rebind whose role position has no player ends at -1 and
// does not keep the previous player. For example, guitar index 1 with a role count of 1 fails the
// range test.
u32 CTraitRemoteStatsTracker::Bind(void* data, u32 value) {
    CGuitarTraitBase::Bind(data, value);
    m_iGuitarIndex = GuitarIndexOf(m_pContext);
    m_iPlayerIndex = -1;
    const CGamePlayers* players = CGamePlayers::Get();
    if (players && m_iGuitarIndex >= 0 && u32(m_iGuitarIndex) < players->GetRoleCount(kRoleGuitar))
        m_iPlayerIndex = i32(players->GetRoleList(kRoleGuitar)[u32(m_iGuitarIndex)]);
    m_pStats = nullptr;
    Statistics();
    return 0;
}

CPlayer* CTraitRemoteStatsTracker::BoundPlayer() const {
    const CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerAtIndex(m_iPlayerIndex) : nullptr;
}

// Refreshes m_pStats on every call and may return null, so callers test the result and do not rely
// on a pointer from an earlier call.
CGuitarTrackScoreState* CTraitRemoteStatsTracker::Statistics() {
    CPlayerStatistics* stats = CPlayerStatistics::Of(BoundPlayer());
    m_pStats = stats ? stats->GetGuitarStatistics() : nullptr;
    return m_pStats;
}

// Only the reported values go to zero here; the record itself is untouched. The next Update sees a
// reported score of 0 against a non-zero record and resets it.
void CTraitRemoteStatsTracker::ClearReports() {
    m_iReportedScore = m_iReportedStreak = m_iLastMissIndex = m_iReportedGem = m_iReportedKind = 0;
}

void CTraitRemoteStatsTracker::OnSongBegin(u32, u32, u32, uptr) { ClearReports(); }

// Stores the report and leaves the record alone until Update. If several updates arrive between
// two Update calls, only the last one takes effect.
void CTraitRemoteStatsTracker::OnPlayerUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    if (!e || !SentBy(*e, BoundPlayer())) return;
    const SRemotePlayerUpdate& u = e->m_tUpdate;
    // An asleep or inactive rival reports no streak.
    m_iReportedStreak = u.m_uFlag2 ? i32(u.m_uI) : 0;
    m_iReportedScore = i32(u.m_uH);
    m_iReportedGem = i32(u.m_uB);
    m_iReportedKind = u.m_iA;
}

void CTraitRemoteStatsTracker::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    const CPlayer* bound = BoundPlayer();
    if (!e || !bound) return;
    const CGamePlayers* players = CGamePlayers::Get();
    // The payload may name the player by pointer or only by index. players needs no test of its
    // own, because BoundPlayer returns null when there is no CGamePlayers and that case has
    // already returned.
    const CPlayer* p = e->m_pPlayer ? e->m_pPlayer : players->GetPlayerAtIndex(e->m_iPlayerIndex);
    if (p != bound) return;
    CGuitarTrackScoreState* s = Statistics();
    if (s && s->IsAttached()) s->Reset();
    ClearReports();
}

u32 CTraitRemoteStatsTracker::Update(f32) {
    CGuitarTrackScoreState* s = Statistics();
    if (!s) return 0;
    // A reported score of 0 over a non-zero record is taken as a fresh start, so the whole record
    // is reset and not just its score.
    if (m_iReportedScore == 0 && s->Record().GetScore() != 0) s->Reset();
    s->Record().SetScore(m_iReportedScore);
    u32 n = s->GetStreak();
    // Both sides are widened to i64 because one is unsigned and the other signed; a direct
    // comparison would turn a negative report into a huge count. With a record at 12 and a report
    // of 5 the streak is dropped and read again; if it is then 0, the loop below adds five.
    if (i64(n) > i64(m_iReportedStreak)) {
        s->OnStreakDropped();
        n = s->GetStreak();
    }
    // A report stays in place across frames, so the gem index decides whether a miss is new. Index
    // 40 with kind 2 seen in three successive Updates adds one miss, as the line below stores 40
    // the first time.
    if (m_iReportedGem != m_iLastMissIndex && m_iReportedKind == kMissedBatch) ++s->m_uMissCount;
    m_iLastMissIndex = m_iReportedGem;
    // The rival's streak comes over the network: once the record's streak
    // stops rising (its cap) the rest of the climb would change nothing, and
    // a wild value must not hold the frame.
    while (i64(n) < i64(m_iReportedStreak)) {
        const u32 before = s->GetStreak();
        s->IncrementStreak();
        ++n;
        if (s->GetStreak() == before) break;
    }
    return 0;
}

// ---- gem hits ----

CTraitRemoteGemHitTracker::~CTraitRemoteGemHitTracker() { Exit(); }

void CTraitRemoteGemHitTracker::Subscribe(bool on) {
    const SEventHandler<CTraitRemoteGemHitTracker> table[] = {
        {RemoteTrackerEvents::kPlayerUpdate, &CTraitRemoteGemHitTracker::OnPlayerUpdate}};
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

// Without a context the cached pointers become null, which MarkHitsFrom and Update check before
// using them.
u32 CTraitRemoteGemHitTracker::Bind(void* data, u32 value) {
    CGuitarTraitBase::Bind(data, value);
    m_iGuitarIndex = GuitarIndexOf(m_pContext);
    m_pChart = m_pContext ? m_pContext->GetNoteWindow() : nullptr;
    m_pChordStates = m_pContext ? m_pContext->m_pChordStates : nullptr;
    m_pGemStates = m_pContext ? m_pContext->m_pGemStates : nullptr;
    return 0;
}

void CTraitRemoteGemHitTracker::OnPlayerUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    if (!e || m_iGuitarIndex < 0) return;
    // Handling depends on the change of kind, so for one sender the kinds 2, 1, 1, 2, 1 mark hits
    // twice, at the first and last 1. The stored kind starts as kReportHit, so a hit as the very
    // first report marks nothing.
    const i32 a = e->m_tUpdate.m_iA;
    // Hits are marked on the change into a hit report only.
    if (SentBy(*e, GuitarPlayer(m_iGuitarIndex)) && a == kReportHit && m_iLastReportedKind != kReportHit)
        MarkHitsFrom(i32(e->m_tUpdate.m_uB));
    m_iLastReportedKind = a;
}

const GemRecord* CTraitRemoteGemHitTracker::FirstGem(u32 chord) const {
    const SChordRecord* c = m_pChart->GetChord(m_pContext->GetTrackSlot(), m_pContext->GetDifficulty(), i32(chord));
    return c ? m_pContext->m_pGems->Get(GemIndexTable::Lookup(*c, 0)) : nullptr;
}

// Walks forward and stops at the first chord that is missing or not yet begun, which relies on
// chords being in time order. With chords at 10.0, 10.5 and 11.0 and a judgement time of 10.8, the
// first two are marked. A chord starting exactly at the judgement time is not.
void CTraitRemoteGemHitTracker::MarkHitsFrom(i32 u0) {
    if (!m_pContext || !m_pChart || !m_pContext->m_pGems || u0 < 0) return;
    const u32 N = m_pContext->GetPlayerChordCount();
    const f32 now = m_pContext->m_fJudgementTime;
    const u32 slot = m_pContext->GetTrackSlot();
    const u32 d = m_pContext->GetDifficulty();
    for (u32 u = u32(u0); u < N; ++u) {
        const SChordRecord* chord = m_pChart->GetChord(slot, d, i32(u));
        const GemRecord* first = chord ? m_pContext->m_pGems->Get(GemIndexTable::Lookup(*chord, 0)) : nullptr;
        if (!first || !(first->m_fTime < now)) break;
        if (m_pChordStates && m_pChordStates->GetState(i32(u)) != kChordHit) m_pChordStates->SetState(i32(u), kChordHit);
        for (u32 i = 0; i < SChordRecord::kMaxGems && m_pGemStates; ++i) {
            const i32 gem = GemIndexTable::Lookup(*chord, i);
            // A negative index ends the chord's gem list, so chords with fewer than kMaxGems gems
            // stop early.
            if (gem < 0) break;
            m_pGemStates->SetState(gem, CGemStateTable::kDown);
        }
    }
}

u32 CTraitRemoteGemHitTracker::Update(f32) {
    if (!m_pContext || !m_pChart || !m_pGemStates || !m_pContext->m_pGems) return 0;
    const u32 N = m_pContext->GetPlayerChordCount();
    const u32 chords = m_pChart->GetChordCount(m_pContext->GetTrackSlot(), m_pContext->GetDifficulty());
    SChordList& current = m_pContext->m_followOn;
    bool found = false;
    f32 T = 0.0f;
    // Scanning from the last chord down makes the first one found down the latest, and its time
    // becomes T. The list is cleared only at that point, which is why it survives when nothing is
    // down. Chords visited afterwards are judged by time alone, not by gem state.
    for (u32 s = chords; s-- > 0;) {
        const SChordRecord* chord = m_pChart->GetChord(m_pContext->GetTrackSlot(), m_pContext->GetDifficulty(), i32(s));
        const i32 firstId = chord ? GemIndexTable::Lookup(*chord, 0) : -1;
        const GemRecord* first = m_pContext->m_pGems->Get(firstId);
        if (!first) continue;
        const f32 t = first->m_fTime;
        if (!found) {
            if (m_pGemStates->GetState(firstId) != CGemStateTable::kDown) continue;
            current.Clear();
            T = t;
            found = true;
        } else if (t < T - kSameTime || t > T + kSameTime) {
            continue;
        }
        // Adds the chord and its successor, the latter only while it is below the player's chord
        // count. If chords 7 and 6 share time T and N is 9, the list becomes 7, 8, 6; the second 7
        // is dropped by Contains.
        for (u32 g = s; g <= s + 1 && (g == s || g < N); ++g)
            if (!current.Contains(i32(g))) current.Push(i32(g));
    }
    return 0;
}

// ---- vanta power ----

CTraitRemoteVantaPowerHandler::~CTraitRemoteVantaPowerHandler() { Exit(); }

void CTraitRemoteVantaPowerHandler::Subscribe(bool on) {
    const SEventHandler<CTraitRemoteVantaPowerHandler> table[] = {
        {RemoteTrackerEvents::kPlayerUpdate, &CTraitRemoteVantaPowerHandler::OnPlayerUpdate}};
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

u32 CTraitRemoteVantaPowerHandler::Bind(void* data, u32 value) {
    CGuitarTraitBase::Bind(data, value);
    m_iGuitarIndex = GuitarIndexOf(m_pContext);
    return 0;
}

void CTraitRemoteVantaPowerHandler::OnPlayerUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    if (!e || m_iGuitarIndex < 0) return;
    CPlayer* p = GuitarPlayer(m_iGuitarIndex);
    // SentBy also rejects a null player, so p can be used freely below.
    if (!SentBy(*e, p)) return;
    const bool on = e->m_tUpdate.m_uFlag1 != 0;
    if (on == m_bRemoteVantaActive) return;
    m_bRemoteVantaActive = on;
    // The payload is a local object, so the pointer passed to Post is valid only until this
    // function returns.
    CEventDataPlayer announced(p->GetPlayerIndex(), p);
    EventManager::Instance().Post(
        CEventName(on ? RemoteTrackerEvents::kRemotelyActivated : RemoteTrackerEvents::kRemotelyDeactivated),
        SEventArg::Payload(&announced, kEventArgPayload2));
}
