/*
 * Turns a frame of guitar judgement into the plain records the scoring rules read, and answers
 * score questions from statistics kept per player. Once installed, the factory gives players a
 * performance record with a statistics container inside, and the hook and the answers find that
 * container through the player. Fill copies hits, misses and gem facts into the scoring context
 * and points the judgement tables at the same guitarist, so that held-note rules can write back to
 * it.
 */
#include "game/rules/guitar_scoring_link.h"

#include "game/config/touch_play.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/track/section_markers.h"

#include <algorithm>
#include <atomic>

namespace {
// The end of the latest song's last gem, as the judgement records show it;
// negative until one was seen.
std::atomic<f32> g_lastGemEnd{-1.0f};

// A player's performance record that is its statistics container.
class CStatisticsPerformance : public CPlayerPerformance {
public:
    explicit CStatisticsPerformance(CPlayer* owner) : CPlayerPerformance(owner), m_stats(owner) {}
    // The base record runs first and the statistics follow, here and in the four overrides below.
    // Begin learns only whether the argument is non-zero.
    void Start(u32 argument) override {
        CPlayerPerformance::Start(argument);
        m_stats.Begin(argument != 0);
    }
    void End() override {
        CPlayerPerformance::End();
        m_stats.End();
    }
    void Reset() override {
        CPlayerPerformance::Reset();
        m_stats.Reset();
    }
    void InGameReset() override {
        CPlayerPerformance::InGameReset();
        m_stats.InGameReset();
    }
    void Update(f32 frameTime) override {
        CPlayerPerformance::Update(frameTime);
        m_stats.Update(frameTime);
    }

private:
    CPlayerStatistics m_stats;
};

CPlayerPerformance* MakeStatistics(CPlayer* owner) { return PlayerHeap::New<CStatisticsPerformance>(owner); }

CGuitarTrackScoreState* GuitarStateOf(CPlayer* player) {
    CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    return stats ? stats->GetGuitarStatistics() : nullptr;
}

class CScoreStateHook : public IGuitarScoreStateHook {
public:
    void OnStreakBrokenInPlay(CPlayer* player) override {
        if (CGuitarTrackScoreState* s = GuitarStateOf(player)) s->OnStreakBrokenInPlay();
    }
    void OnStreakDropped(CPlayer* player) override {
        if (CGuitarTrackScoreState* s = GuitarStateOf(player)) s->OnStreakDropped();
    }
};

class CStatisticsAnswers : public IRoleStatistics, public IScoringSources {
public:
    // Returns false without touching out when the role has no score state. Multiplier and
    // percentage are asked of the state, the rest of its record; the casts cut a fraction, so 97.8
    // would give 97.
    bool Get(const CPlayer& player, u32 role, SRoleStatistics& out) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(&player);
        const CGuitarScoreState* s = stats ? stats->GetScoreState(role) : nullptr;
        if (!s) return false;
        const IGuitarStatsRecord& r = s->Record();
        out.score = r.GetScore();
        out.multiplier = i32(s->GetEffectiveMultiplier());
        out.statistic = i32(s->GetNotesHitPercentage());
        out.hits = i32(r.GetNotesHit());
        out.misses = i32(r.GetNotesMissed());
        out.streak = i32(r.GetStreak());
        return true;
    }
    bool GetGuitarStatistics(const CPlayer& player, SGuitarStatisticsView& out) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(&player);
        const CGuitarTrackScoreState* s = stats ? stats->GetGuitarStatistics() : nullptr;
        if (!s) return false;
        out.m_bLive = s->IsActive();
        const i32 score = s->Record().GetScore();
        // The view's score is unsigned: a score of -50 is shown as 0, where a bare cast would give
        // 4294967246.
        out.m_uScore = score > 0 ? u32(score) : 0u;
        out.m_uMultiplier = s->GetMultiplier();
        out.m_fMultiplierFactor = s->GetMultiplierMultiplier();
        return true;
    }
    bool GetLastPlayableGemEnd(const CGameponentDataTrack&, f32& end) override {
        // Loaded once, so the test and the answer use the same value. The track argument plays no
        // part: this is the latest gem end Fill stored, for whichever guitarist.
        const f32 last = g_lastGemEnd.load();
        if (last < 0.0f) return false;
        end = last;
        return true;
    }
};

CScoreStateHook g_hook;
CStatisticsAnswers g_answers;

void FillGem(const GemRecord& g, i32 playerIndex, bool touch, SScoringGem& out) {
    out.time = g.m_fTime;
    out.endTime = g.m_fEnd;
    out.id = i32(g.m_uId);
    const i32 lane = GemTypes::LaneOf(g, playerIndex, touch);
    // Keeps the lane within 0 to 5: -1 becomes 0 and 7 becomes 5.
    out.lane = lane < 0 ? 0u : std::min<u32>(u32(lane), 5u);
    out.held = g.IsSustain();
    out.hopo = GemTypes::IsHammerOn(g, touch);
    out.secondLane = GemTypes::HasSecondLane(g, touch);
    out.linkedHeld = false;
}

const CNoteWindow* WindowOf(const CGuitaristData* g) { return g ? g->GetNoteWindow() : nullptr; }
}  // namespace

void CGuitaristJudgementTables::SetHeldChordDone(i32 chordIndex) {
    if (m_pGuitarist && m_pGuitarist->m_pChordStates) m_pGuitarist->m_pChordStates->SetHeldDone(chordIndex, true);
}

// gemPosition counts within the chord, while the state table is indexed by gem, so the chord is
// looked up first with the guitarist's own track slot and difficulty. A missing window, table,
// chord or gem, or a bit not listed below, means no write.
void CGuitaristJudgementTables::SetGemStateBit(i32 chordIndex, u32 gemPosition, u32 bit) {
    const CNoteWindow* window = WindowOf(m_pGuitarist);
    CGemStateTable* states = m_pGuitarist ? m_pGuitarist->m_pGemStates : nullptr;
    if (!window || !states) return;
    const SChordRecord* chord =
        window->GetChord(m_pGuitarist->GetTrackSlot(), m_pGuitarist->GetDifficulty(), chordIndex);
    const i32 gem = chord ? GemIndexTable::Lookup(*chord, gemPosition) : -1;
    if (gem < 0) return;
    switch (bit) {
        case 2: states->SetHit(gem, true); break;
        case 3: states->SetBit3(gem, true); break;
        case 4: states->SetInSection(gem, true); break;
        case 8: states->SetVantaGem(gem, true); break;
        case 9: states->SetBit9(gem, true); break;
        default: break;
    }
}

// Searches the track slot and difficulty the caller names, not the guitarist's own. On failure out
// is left as it was. A found chord implies a guitarist, so the pointer needs no further test.
bool CGuitaristJudgementTables::FindChord(i32 chordIndex, u32 trackSlot, u32 difficulty, SScoringChord& out) {
    const CNoteWindow* window = WindowOf(m_pGuitarist);
    const SChordRecord* chord = window ? window->GetChord(trackSlot, difficulty, chordIndex) : nullptr;
    if (!chord) return false;
    GuitarScoringLink::FillChord(chord, m_pGuitarist->m_pGems, m_pGuitarist->m_iPlayerIndex, out);
    return true;
}

namespace GuitarScoringLink {
void FillChord(const SChordRecord* chord, const SGemArray* gems, i32 playerIndex, SScoringChord& out) {
    // Cleared before the null checks, so a reused record keeps no gems of an earlier chord.
    out = SScoringChord();
    if (!chord || !gems) return;
    const bool touch = TouchPlay::IsActive();
    const u32 n = std::min<u32>(chord->GetGemCount(), SScoringChord::kMaxGems);
    for (u32 i = 0; i < n; ++i) {
        const GemRecord* g = gems->Get(GemIndexTable::Lookup(*chord, i));
        if (!g) continue;
        FillGem(*g, playerIndex, touch, out.gems[out.count++]);
    }
}

void Fill(const CGuitaristData& g, CGuitarScoringContext& out, CGuitaristJudgementTables* tables) {
    out.ClearFrame();
    if (!out.player) out.player = g.m_pPlayer;
    out.judgementTime = g.m_fJudgementTime;
    for (u32 i = 0; i < g.hitCount && i < CGuitaristData::kListSize && out.hitCount < CGuitarScoringContext::kEntries;
         ++i) {
        const CGuitarHitData& h = g.hits[i];
        // Invalid entries take no place: if only entries 0 and 2 are valid, they land in places 0
        // and 1. The loop ends at the reported count, the list size or a full context, whichever
        // comes first.
        if (!h.m_uValid) continue;
        SScoringHit& e = out.hits[out.hitCount++];
        e.chordIndex = h.m_iChordIndex;
        FillChord(h.m_pChord, g.m_pGems, g.m_iPlayerIndex, e.chord);
        e.newHit = h.m_uNewHit ? 1 : 0;
        e.valid = 1;
        e.sustainMode = h.m_uSustainMode;
    }
    for (u32 i = 0;
         i < g.missCount && i < CGuitaristData::kListSize && out.missCount < CGuitarScoringContext::kEntries; ++i) {
        const CGuitarMissData& m = g.misses[i];
        if (!m.m_uValid) continue;
        SScoringMiss& e = out.misses[out.missCount++];
        e.chordIndex = m.m_iChordIndex;
        // A miss may bring its own gem array, and its chord is then resolved against that one
        // instead of the guitarist's.
        FillChord(m.m_pChord, m.m_pGems ? m.m_pGems : g.m_pGems, g.m_iPlayerIndex, e.chord);
        e.valid = 1;
        e.countsAsMiss = m.m_uCountsAsMiss ? 1 : 0;
    }
    out.missed = g.m_uMissed ? 1 : 0;
    out.hitBatchPending = g.m_uHitBatchPending ? 1 : 0;
    out.previousChord = g.m_iPreviousChord;
    out.lastChord = g.m_iLastChord;
    const CNoteWindow* window = g.GetNoteWindow();
    out.dueCount = window && window->m_pDue ? window->m_pDue->m_uCount : 0;
    out.gemCount = g.m_pGems ? g.m_pGems->m_uCount : 0;
    // The count is tested first, since subtracting 1 from an unsigned 0 would wrap round.
    const GemRecord* last = g.m_pGems && g.m_pGems->m_uCount ? g.m_pGems->Get(i32(g.m_pGems->m_uCount - 1)) : nullptr;
    out.lastGemTime = last ? last->m_fTime : 0.0f;
    out.lastGemDifficulty = last ? GemTypes::DifficultyOf(*last) : 0;
    // The later of the two times: a gem from 180.0 to 182.5 stores 182.5. A frame without gems
    // leaves the earlier value in place.
    if (last) g_lastGemEnd.store(std::max(last->m_fTime, last->m_fEnd));
    // The tables keep the guitarist's address, so the record must outlive their use. Without
    // tables the context's pointer becomes null.
    if (tables) tables->SetGuitarist(&g);
    out.tables = tables;
}

void Install() {
    CPlayerPerformance::SetFactory(&MakeStatistics);
    IGuitarScoreStateHook::Install(&g_hook);
    IRoleStatistics::Install(&g_answers);
    IScoringSources::Install(&g_answers);
}

void Uninstall() {
    // Each entry is cleared only while it still points at this object, so a replacement installed
    // later survives. The performance factory is cleared without such a test.
    if (IScoringSources::Get() == &g_answers) IScoringSources::Install(nullptr);
    if (IRoleStatistics::Get() == &g_answers) IRoleStatistics::Install(nullptr);
    if (IGuitarScoreStateHook::Get() == &g_hook) IGuitarScoreStateHook::Install(nullptr);
    CPlayerPerformance::SetFactory(nullptr);
    // Back to negative, so no gem end is reported until Fill sees gems again.
    g_lastGemEnd.store(-1.0f);
}
}  // namespace GuitarScoringLink
