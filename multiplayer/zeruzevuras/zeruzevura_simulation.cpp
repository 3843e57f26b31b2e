/*
 * Plays a song for a simulated guitarist without frames, by stepping from one gem time to the
 * next. Create builds the player, stream, input and rules, LoadSong hands over the gems, Reset
 * prepares a run at a difficulty, and Simulate runs it, in that order. In each step the input
 * generator, which is built on the hit decider, produces an input; the ruleset's logic judges it
 * and its scoring counts it into the player's statistics. The chart holds the chords in a compact
 * form that the predictor, the gem window and the time iterator share.
 */
#include "multiplayer/zeruzevuras/zeruzevura_simulation.h"

#include "core/thread/thread.h"
#include "game/component/gamehaviour.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/player_entries.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/services/game_feature_objects.h"
#include "game/session/players.h"
#include "game/track/track.h"

#include <cmath>

namespace {

// A float read as an unsigned count, truncated; negative or not a number
// reads as 0.
u32 Truncated(f32 v) {
    // Written as a negated comparison so that a value that is not a number fails it too.
    if (!(v > 0.0f)) return 0;
    // 4294967040 is the largest float below 2 to the 32nd; converting anything larger to u32 would
    // be undefined.
    return v >= 4294967040.0f ? 0xFFFFFF00u : u32(v);
}

// Halves go up: 2.5 becomes 3 and 2.4 becomes 2.
u32 Rounded(f32 v) { return Truncated(std::floor(v + 0.5f)); }

template <typename T>
T ModifierValue(const SModifierValueList<T>& list, u32 level, T fallback) {
    // Levels 6 and above take the default; a table that is short gives the
    // highest value it has.
    if (level >= 6 || list.count == 0) return fallback;
    // A table of four values gives its last one, index 3, for level 5.
    return list.values[level < list.count ? level : list.count - 1];
}

// Time added after the last gem's late tolerance, so that the closing step lies clearly outside
// the window.
constexpr f32 kClosingMargin = 0.01f;

// Unlocks in the destructor, so that the early returns of Simulate release the mutex as well.
class CScopedMutex {
public:
    explicit CScopedMutex(CMutex& m) : m_m(m) { m_m.Lock(); }
    ~CScopedMutex() { m_m.Unlock(); }
    CScopedMutex(const CScopedMutex&) = delete;
    CScopedMutex& operator=(const CScopedMutex&) = delete;

private:
    CMutex& m_m;
};

}  // namespace

// -------------------------------------------------------------------- chart

bool CZeruzevuraChart::Append(const SZeruzevuraGem& gem) {
    if (m_uCount >= ZeruzevuraLimits::kGems) return false;
    m_aGems[m_uCount++] = gem;
    return true;
}

bool CZeruzevuraChart::AppendSection(const SZeruzevuraSection& section) {
    // Set before the capacity test, so the chart counts as having sections even when this one does
    // not fit.
    m_bHasSections = true;
    if (m_uSectionCount >= ZeruzevuraLimits::kSections) return false;
    m_aSections[m_uSectionCount++] = section;
    return true;
}

// Makes one chart gem out of each chord: the time of its first readable gem, the number of its
// notes and a mask of its lanes. The stream's note window 0 must already hold the chords; without
// a window the chart ends up with no gems.
void CZeruzevuraChart::Take(const CGemStream& stream, u32 trackSlot, u32 difficulty, bool touch,
                            const SGemArray* sections) {
    Clear();
    const CNoteWindow* window = stream.GetNoteWindow(0);
    const SGemArray& gems = stream.GetSongGems();
    const u32 count = window ? window->GetChordCount(trackSlot, difficulty) : 0;
    for (u32 c = 0; c < count; ++c) {
        const SChordRecord* chord = window->GetChord(trackSlot, difficulty, i32(c));
        SZeruzevuraGem gem;
        bool first = true;
        for (u32 i = 0; chord && i < SChordRecord::kMaxGems; ++i) {
            const i32 index = GemIndexTable::Lookup(*chord, i);
            // The first negative index ends the chord's list, while an index without a record is
            // only skipped.
            if (index < 0) break;
            const GemRecord* g = gems.Get(index);
            if (!g) continue;
            if (first) gem.m_fTime = g->m_fTime;
            first = false;
            ++gem.m_uNotes;
            const i32 lane = GemTypes::LaneOf(*g, 0, touch);
            // Six lanes give a mask from 0 to 63: lanes 0 and 2 make 5. A lane outside that range
            // still counts as a note but sets no bit.
            if (lane >= 0 && lane < 6) gem.m_uMask = u8(gem.m_uMask | (1u << lane));
        }
        gem.m_fEnd = chord ? stream.ChordEndTime(difficulty, *chord, gems) : gem.m_fTime;
        // Keeps the end from lying before the start, which the gem window relies on when it drops
        // gems by their end.
        if (gem.m_fEnd < gem.m_fTime) gem.m_fEnd = gem.m_fTime;
        if (!Append(gem)) break;
    }
    // Null means no section data at all, which is different from an empty array: the latter still
    // sets the flag that Predict asks for.
    if (!sections) return;
    m_bHasSections = true;
    for (u32 i = 0; i < sections->m_uCount; ++i) {
        const GemRecord* s = sections->Get(i32(i));
        if (!s || GemTypes::DifficultyOf(*s) != difficulty) continue;
        if (!AppendSection({s->m_fTime, s->m_fEnd})) break;
    }
}

// ---------------------------------------------------------------- predictor

void CZeruzevuraHitPredictor::Begin(const SZeruzevuraSkillModel& profile, const CZeruzevuraChart& chart) {
    // Both are kept by pointer, so profile and chart must outlive the predictions.
    m_pProfile = &profile;
    m_pChart = &chart;
    m_fPrevious = 0.0f;
    m_uNextSection = 0;
    m_uBoosted = 0;
    m_bBoosting = false;
    m_uBoostCount = chart.GetSectionCount();
    // Section numbers are sorted by their rate, not the rates themselves, so that
    // IsAmongFirstBoosted can look for a section in the first k places.
    for (u32 i = 0; i < m_uBoostCount; ++i) m_auBoost[i] = u16(i);
    const f32* rates = profile.m_afSectionRates;
    SortRange(
        m_auBoost,
        [rates](u16 a, u16 b) {
            if (rates[a] > rates[b]) return 1;
            return rates[a] < rates[b] ? -1 : 0;
        },
        0, m_uBoostCount, 9);
}

bool CZeruzevuraHitPredictor::IsAmongFirstBoosted(u32 section, u32 k) const {
    for (u32 i = 0; i < k && i < m_uBoostCount; ++i)
        if (m_auBoost[i] == section) return true;
    return false;
}

// Carries the previous result and the current section from gem to gem, so after Begin it must be
// called with k rising from 0. On false p is left untouched, which happens past the end of the
// chart or, after the first gem, for a chart without sections.
bool CZeruzevuraHitPredictor::Predict(u32 k, f32& p) {
    if (!m_pProfile || !m_pChart || k >= m_pChart->GetCount()) return false;
    const SZeruzevuraSkillModel& P = *m_pProfile;
    const SZeruzevuraGem& gem = m_pChart->Get(k);
    // Six bits keep the index inside the 64 patterns and, further down, inside the 64 by 64
    // transition table.
    const u32 i = gem.m_uMask & 63u;
    const f32 h = P.m_afPatternRates[i];
    if (k == 0) {
        p = h;
        return true;
    }
    if (!m_pChart->HasSections()) return false;
    const f32 t = gem.m_fTime;
    // One look at the sections per gem.
    const u32 expected = Rounded(P.m_fVantaActivations);
    if (m_uBoosted <= expected && m_uNextSection < m_pChart->GetSectionCount()) {
        const SZeruzevuraSection& s = m_pChart->GetSection(m_uNextSection);
        if (t >= s.m_fStart && t < s.m_fEnd) {
            // A section under way stays boosted until it ends, and its gems are certain hits that
            // leave m_fPrevious alone. A section not chosen is stepped over at its first gem, so
            // the gems after it are not tested against it again.
            if (m_bBoosting || IsAmongFirstBoosted(m_uNextSection, expected)) {
                m_bBoosting = true;
                p = 1.0f;
                return true;
            }
            ++m_uNextSection;
        } else if (t >= s.m_fEnd) {
            ++m_uNextSection;
            // The boosted section is counted only when a gem at or after its end is reached.
            if (m_bBoosting) {
                ++m_uBoosted;
                m_bBoosting = false;
            }
        }
    }
    const SZeruzevuraGem& before = m_pChart->Get(k - 1);
    const f32 dt = t - before.m_fTime;
    // Gaps up to 0.1 count as none and gaps from 3.0 on as full: a gap of 1.55 gives 1.45 / 2.9 =
    // 0.5.
    const f32 g = dt < 0.1f ? 0.0f : std::min(dt - 0.1f, 2.9f);
    const f32 gap = g / 2.9f;
    const f32 transition = P.m_afTransitionRates[64u * i + (before.m_uMask & 63u)];
    const u32 period = Truncated(P.m_fStreak);
    // Falls from 0.05 towards 0 within each period and then starts again: period 20 and gem 5 give
    // 0.75 x 0.05 = 0.0375. A period of 0 would divide by zero, so it adds nothing.
    const f32 streak = period > 0 ? (1.0f - f32(k % period) / f32(period)) * 0.05f : 0.0f;
    // The largest shares add up to 1, so rates between 0 and 1 keep p in that range. Gap 0.5,
    // pattern 0.8, transition 0.6, streak 0.0375 and previous 0.7 give 0.6575.
    p = 0.25f * gap + 0.35f * h + 0.30f * transition + streak + 0.05f * m_fPrevious;
    m_fPrevious = p;
    return true;
}

// --------------------------------------------------------------- gem window

void CZeruzevuraGemWindow::Fill(const CZeruzevuraChart& chart, f32 now) {
    Reset();
    m_pChart = &chart;
    Advance(now);
}

// The window is the index range from m_iFirst to m_iLast, both included, and is empty when the
// first has passed the last. Gems leave at the front once they have ended long enough ago, and the
// room is then filled at the back.
void CZeruzevuraGemWindow::Advance(f32 now) {
    if (!m_pChart) return;
    while (m_iFirst >= 0 && m_iFirst <= m_iLast &&
           m_pChart->Get(u32(m_iFirst)).m_fEnd + kKeepAfterEnd < now) {
        m_uNotes -= m_pChart->Get(u32(m_iFirst)).m_uNotes;
        ++m_iFirst;
    }
    u32 next = u32(m_iLast + 1);
    while (GetGemCount() < ZeruzevuraLimits::kWindowGems && next < m_pChart->GetCount()) {
        const u32 notes = m_pChart->Get(next).m_uNotes;
        // Stops at the first gem whose notes do not fit instead of looking for a smaller one,
        // because the range must have no holes.
        if (m_uNotes + notes > ZeruzevuraLimits::kWindowNotes) break;
        // An empty window starts again at the gem that enters, which may lie several places after
        // the one dropped last.
        if (m_iFirst < 0 || m_iFirst > m_iLast) m_iFirst = i32(next);
        m_iLast = i32(next);
        m_uNotes += notes;
        ++next;
    }
}

// ----------------------------------------------------------------- iterator

bool CZeruzevuraGemIterator::Next(f32& time) {
    // When the gems are used up, time keeps its value.
    if (!m_pChart || m_uNext >= m_pChart->GetCount()) return false;
    time = m_pChart->Get(m_uNext++).m_fTime;
    return true;
}

// --------------------------------------------------------------- tolerances

void CZeruzevuraToleranceUpdater::Refresh(CGemStream& stream) {
    // Without a judgement configuration both tolerances are 0. The values are kept because
    // Simulate needs the late one for its closing step.
    const CGuitarConfig* config = GuitarJudgementConfig::Get();
    m_fBefore = config ? config->GetGemBeforeTolerance(m_uDifficulty) : 0.0f;
    m_fAfter = config ? config->GetGemAfterTolerance(m_uDifficulty) : 0.0f;
    CGemStream::SWindowFrame f;
    f.slot = 0;
    f.difficulty = m_uDifficulty;
    f.activation = -1.0f;
    f.now = m_fTime;
    f.trackSlot = 0;
    f.before = m_fBefore;
    f.after = m_fAfter;
    f.difficultyChange = -1.0f;
    f.touch = TouchPlay::IsActive();
    stream.UpdateNoteWindow(0, f);
}

// --------------------------------------------------------------------- song

void SZeruzevuraSong::Capture(const CGuitarGameponentData& guitar, const CGameponentDataTrack& track,
                              SZeruzevuraSong& out) {
    // Cleared first, so that whatever is not available now stays at its default instead of keeping
    // the last song's data.
    out = SZeruzevuraSong();
    const CGemStream* stream = guitar.guitarists[0].m_pGemStream;
    if (stream) {
        out.m_gems = stream->GetSongGems();
        out.m_sections = stream->GetSections();
        out.m_bHasSections = true;
        out.m_uTrackSlot = stream->m_uTrackSlot;
    }
    if (const auto* scheduled = static_cast<const SScheduledTrack*>(track.m_pScheduledTrack)) {
        out.m_bHasScheduledTrack = true;
        out.m_iIntensity = scheduled->m_iIntensity;
    }
    out.m_fEndGameTime = track.m_fEndGameTime;
    out.m_szTrackName.Assign(track.m_szTrackName.c_str());
    const CTrackManager* tracks = CTrackManager::Get();
    const CTrack* current = tracks ? tracks->GetCurrentTrack() : nullptr;
    // Without a current track the gems, sections and name are still captured, but there are no
    // reference scores or checkpoints.
    if (!current) return;
    const STrackChordStatistics& s = current->GetChordStatistics();
    out.m_uReferenceScoreCount = s.m_uMaxScoreCount < 5 ? s.m_uMaxScoreCount : 5;
    for (u32 d = 0; d < out.m_uReferenceScoreCount; ++d) out.m_auReferenceScores[d] = s.m_auMaxScore[d];
    // The starts of the track's sections become the checkpoints at which Simulate notes the score;
    // those beyond the capacity are dropped.
    if (const CSectionTracker* sections = current->GetSectionTracker())
        for (u32 i = 0; i < sections->GetSectionCount() && out.m_uCheckpointCount < ZeruzevuraLimits::kCheckpoints; ++i)
            out.m_afCheckpoints[out.m_uCheckpointCount++] = sections->GetSection(i)->start;
}

// --------------------------------------------------------------- simulation

CZeruzevuraSimulation::CZeruzevuraSimulation(u32 slot, CloudConfig* modifiers)
    : m_uSlot(slot), m_pChart(std::make_unique<CZeruzevuraChart>()),
      m_modifierTables(modifiers ? modifiers
                                 : (CCloudConfigFeature::FindCloudConfig() ? CCloudConfigFeature::FindCloudConfig()
                                                                           : &CloudConfig::Main())) {}

// Users go before what they use: the behaviours are bound to the guitarist and the binding, the
// input holds the decider and the player, the decider holds the stream, and the stream works on
// the state tables. The configuration is released only if Create acquired it.
CZeruzevuraSimulation::~CZeruzevuraSimulation() {
    DestroyGamehaviours();
    m_pInput.reset();
    m_pDecider.reset();
    delete m_pPlayer;
    m_pPlayer = nullptr;
    m_pStream.reset();
    delete[] m_pGemStates;
    delete[] m_pChordStates;
    if (m_bInitialised) GuitarJudgementConfig::Release();
}

// Works once; further calls return at once, and a change of rules goes through SetRuleset.
void CZeruzevuraSimulation::Create(const CRuleset* ruleset) {
    if (m_bInitialised) return;
    // Held for the simulation's life: the worker then only reads it.
    GuitarJudgementConfig::Acquire();
    m_bTouch = TouchPlay::IsActive();
    m_pGemStates = new CGemStateTable[2];
    m_pChordStates = new CChordStateTable[2];
    m_pStream = std::make_unique<CGemStream>(&m_pGemStates[0], &m_pGemStates[1], &m_pChordStates[0],
                                             &m_pChordStates[1], ZeruzevuraLimits::kGems, false);
    // The rules' player: it posts no events, so nothing of the game hears a
    // simulated strum.
    m_pPlayer = PlayerHeap::New<CPlayer>(false);
    const i32 index = PlayerIndexOf(m_uSlot);
    m_pPlayer->AddComponent(PlayerHeap::New<CPlayerDataPlayerIndex>(m_pPlayer, index));
    auto* roles = PlayerHeap::New<CPlayerDataRoles>(m_pPlayer, 1u << kRoleGuitar);
    roles->SetRoleIndex(kRoleGuitar, 0);
    m_pPlayer->AddComponent(roles);
    // The difficulty given here is only a start value, as Reset sets the one of the run.
    m_pPlayer->AddComponent(PlayerHeap::New<CPlayerDataDifficulty>(m_pPlayer, 2));
    m_pPlayer->AddComponent(PlayerHeap::New<CPlayerDataUserID>(m_pPlayer, 0xFFFFFFFFu, 0xFFFFFFFFu, 0));
    m_pPlayer->AddActivationData();
    const CGameConfig* config = GameConfig::Get();
    m_pPlayer->AddComponent(PlayerHeap::New<CPlayerDataGuitarInfo>(m_pPlayer, config ? config->DefaultP1Guitar : 0, 0));
    m_pPlayer->Activate();
    m_pDecider = std::make_unique<CZeruzevuraHitDecider>(m_pStream.get(), &m_window);
    if (m_bTouch)
        m_pInput = std::make_unique<CTouchInputGenerator>(m_pDecider.get());
    else
        m_pInput = std::make_unique<CButtonInputGenerator>(m_pDecider.get());
    m_pInput->SetPlayer(m_pPlayer);
    // Steps land on the gems' own times: a gem is due at its step.
    m_pInput->SetLeadTime(0.002f);
    // The guitarist shares the first state table of each pair with the stream.
    m_guitarist.BindTo(m_pStream.get(), &m_pGemStates[0], &m_pChordStates[0], nullptr, m_pPlayer, index, 0);
    m_binding.m_pGuitarist = &m_guitarist;
    m_binding.m_pSheet = &m_sheet;
    m_binding.m_iPlayerSlot = -1;
    m_binding.m_iRoleIndex = -1;
    m_binding.m_context = CGuitarScoringContext();
    m_binding.m_context.player = m_pPlayer;
    m_binding.m_context.roleIndex = -1;
    m_binding.RefreshContext();
    SetRuleset(ruleset);
    m_bInitialised = true;
}

// Stops each behaviour before deleting it and clears the pointer, so that SetRuleset and the
// destructor can both call this.
void CZeruzevuraSimulation::DestroyGamehaviours() {
    for (CGamehaviour** g : {&m_pLogic, &m_pScoring}) {
        if (!*g) continue;
        (*g)->Stop();
        delete *g;
        *g = nullptr;
    }
}

void CZeruzevuraSimulation::SetRuleset(const CRuleset* ruleset) {
    DestroyGamehaviours();
    // Without both parts no behaviour exists. Simulate still steps through the song then, but
    // nothing is judged or scored.
    if (!ruleset || !ruleset->m_pLogic || !ruleset->m_pScoring) return;
    // Copies of their own: the trait state is the simulated player's.
    m_pLogic = new CGamehaviour(*ruleset->m_pLogic);
    CGamehaviourBindContext logic;
    logic.m_pOwner = &m_guitarist;
    CGamehaviour::Bind(m_pLogic, logic);
    m_pScoring = new CGamehaviour(*ruleset->m_pScoring);
    CGamehaviourBindContext scoring;
    scoring.m_pOwner = &m_binding;
    scoring.m_uValue = 0;
    CGamehaviour::Bind(m_pScoring, scoring);
    // Both are bound before either starts.
    m_pLogic->Start();
    m_pScoring->Start();
}

// Needs Create. The chords are built before the song begins on the stream, and the stream is
// complete before the input is told. A song without gems is loaded too, but answers false.
bool CZeruzevuraSimulation::LoadSong(const SZeruzevuraSong& song) {
    if (!m_bInitialised) return false;
    m_szTrackName.Assign(song.m_szTrackName.c_str());
    m_pStream->BuildAllChords(song.m_gems, -FLT_MAX, FLT_MAX, 0);
    const i32 slots[CGemStream::kWindows] = {PlayerIndexOf(m_uSlot), -1};
    m_pStream->BeginSong(song.m_gems, 1, slots, m_bTouch);
    m_bHasSections = song.m_bHasSections;
    // An empty array replaces the sections of the song before.
    m_pStream->SetSections(m_bHasSections ? song.m_sections : SGemArray());
    // The input reads the chart the way a song begin hands it over.
    CEventDataSongBegin begin;
    begin.m_iSessionValue = 0;
    m_pInput->OnSongBegin(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&begin));
    m_guitarist.m_pGems = &m_pStream->GetSongGems();
    m_pChart->Take(*m_pStream, 0, m_uDifficulty, m_bTouch, song.m_bHasSections ? &m_pStream->GetSections() : nullptr);
    return song.m_gems.m_uCount > 0;
}

const CZeruzevuraChart& CZeruzevuraSimulation::TakeChart(u32 difficulty) {
    // Difficulties run from 0 to 4, and anything higher is taken as 4.
    m_uDifficulty = difficulty < 5 ? difficulty : 4;
    if (m_pStream) m_pChart->Take(*m_pStream, 0, m_uDifficulty, m_bTouch, m_bHasSections ? &m_pStream->GetSections() : nullptr);
    return *m_pChart;
}

CGuitarScoreState* CZeruzevuraSimulation::ScoreState() const {
    CPlayerStatistics* stats = CPlayerStatistics::Of(m_pPlayer);
    return stats ? stats->GetGuitarStatistics() : nullptr;
}

// The levels stand in the order base score, vanta power, highest multiplier, streak per multiplier
// level. The values used are also kept in m_applied.
void CZeruzevuraSimulation::ApplyModifiers(const u32 (&levels)[4]) {
    CGuitarScoreState* state = ScoreState();
    if (!state) return;
    const SGuitarModifierValues defaults;
    m_applied.scoreMultiplier = ModifierValue(m_modifierTables.baseScore, levels[0], defaults.baseScoreFactor);
    m_applied.fourth = u32(ModifierValue(m_modifierTables.vantaPower, levels[1], defaults.vantaPower));
    m_applied.maxMultiplier = ModifierValue(m_modifierTables.maxMultiplier, levels[2], defaults.maxMultiplier);
    m_applied.notesPerLevel =
        ModifierValue(m_modifierTables.streakCounter, levels[3], defaults.streakPerMultiplierLevel);
    state->SetMultiplierParams(m_applied.notesPerLevel, m_applied.maxMultiplier, m_applied.scoreMultiplier,
                               m_applied.fourth);
}

// Prepares a new run over the loaded song, so LoadSong has to come first. The run's state returns
// to its start, the player gets the difficulty, and the chart is taken again because its chords
// depend on it.
void CZeruzevuraSimulation::Reset(u32 difficulty, const SZeruzevuraVanta& vanta, const u32 (&modifiers)[4]) {
    if (!m_bInitialised) return;
    // Marks a run that has not begun; Simulate then measures its first step from time 0.
    m_fSimulatedTime = ZeruzevuraLimits::kLowestTime;
    m_uNextCheckpoint = 0;
    m_uSteps = 0;
    m_vanta = vanta;
    m_pInput->ResetState();
    m_window.Reset();
    m_tolerance.Reset();
    m_pGemStates[0].ResetAll();
    m_pChordStates[0].ResetAll();
    // The window's cursors go back to the first chord too.
    m_pStream->FastForwardFinished(1);
    // Saved across BindTo and put back after it, so that the guitarist still points at the song's
    // gems.
    const SGemArray* gems = m_guitarist.m_pGems;
    m_guitarist.BindTo(m_pStream.get(), &m_pGemStates[0], &m_pChordStates[0], nullptr, m_pPlayer,
                       PlayerIndexOf(m_uSlot), 0);
    m_guitarist.m_pGems = gems;
    m_sheet.ResetLines();
    m_pPlayer->Reset();
    m_iterator.Rewind();
    // An abort asked for before this point is forgotten.
    SetAbort(false);
    m_uDifficulty = difficulty < 5 ? difficulty : 4;
    m_pPlayer->SetDifficulty(i32(m_uDifficulty), true);
    m_pPlayer->SetMenuDifficulty(i32(m_uDifficulty));
    m_tolerance.SetDifficulty(m_uDifficulty);
    // The iterator walks this chart, so the chart has to be filled before Begin.
    TakeChart(m_uDifficulty);
    m_iterator.Begin(*m_pChart);
    // The rules score only an attached player; a song begin attaches a
    // player that existed then, one made later is attached here.
    if (CGuitarScoreState* state = ScoreState()) {
        // The qualified name calls this class's own Attach directly, without virtual dispatch.
        if (!state->IsAttached()) state->CGuitarScoreState::Attach(m_szTrackName.c_str());
        state->Reset();
    }
    ApplyModifiers(modifiers);
    // Every run starts the rules afresh.
    for (CGamehaviour* g : {m_pLogic, m_pScoring})
        if (g) g->Restart();
}

// Holds the lock for the whole run. An abort is noticed between two steps, and the results then
// show the score reached so far. The timeline is only appended to, so the caller hands in an empty
// one for a new run.
void CZeruzevuraSimulation::Simulate(const u8* decisions, const SZeruzevuraSong& song, SZeruzevuraTimeline& timeline,
                                     SZeruzevuraResults& results) {
    CScopedMutex hold(m_lock);
    // Cleared before the first return, so a simulation that was not created reports zeros.
    results = SZeruzevuraResults();
    if (!m_bInitialised) return;
    m_pDecider->SetDecisions(decisions);
    m_window.Fill(*m_pChart, 0.0f);
    f32 t = 0.0f;
    bool more = m_iterator.Next(t);
    f32 previous = m_fSimulatedTime == ZeruzevuraLimits::kLowestTime ? 0.0f : m_fSimulatedTime;
    CGuitarScoreState* state = ScoreState();
    // A chart without gems counts as closed already, so the loop does not run.
    bool closing = !more;
    while (more && !IsAborted()) {
        Thread::Yield();
        // The step is as long as the gap between two gems: gems at 2.0 and 2.5 give 0.5.
        const f32 dt = t - previous;
        m_pPlayer->Update(dt);
        m_tolerance.SetTime(t);
        // The tolerances and the note window must stand at t before the input is made and judged.
        m_tolerance.Refresh(*m_pStream);
        SGuitarPlayerInput input;
        m_pInput->GenerateInput(t, input);
        input.valid = 1;
        // Clears the previous step's results before the new input and time are set for the logic.
        m_guitarist.FrameClear();
        m_guitarist.m_input = input;
        m_guitarist.m_fJudgementTime = t;
        if (m_pLogic) m_pLogic->Update(dt);
        m_binding.RefreshContext();
        // Scoring follows the logic, since it counts what was judged in this same step.
        if (m_pScoring) m_pScoring->Update(dt);
        // Moved on only after judging, so the input of this step still saw the gems around t.
        m_window.Advance(t);
        // At most one checkpoint is noted per step. If two lie between the same two gems, the
        // second is written at the next step with the score of that time.
        if (m_uNextCheckpoint < song.m_uCheckpointCount && song.m_afCheckpoints[m_uNextCheckpoint] <= t) {
            timeline.Append(state ? u32(std::max(0, state->Record().GetScore())) : 0u);
            ++m_uNextCheckpoint;
        }
        m_fSimulatedTime = t;
        previous = t;
        ++m_uSteps;
        more = m_iterator.Next(t);
        // Happens once: a last gem at 120.0 with a late tolerance of 0.1 gives a step at 120.11.
        // The iterator then fails again, and with closing set the loop ends.
        if (!more && !closing) {
            // One step past the last gem's window, so that the judgement
            // also counts the last gems that were not played as missed.
            closing = true;
            more = true;
            t = m_fSimulatedTime + m_tolerance.GetAfter() + kClosingMargin;
        }
    }
    // Without statistics the results stay zero.
    if (!state) return;
    const IGuitarStatsRecord& record = state->Record();
    results.m_uScore = u32(std::max(0, record.GetScore()));
    results.m_uResultValue = record.GetStars();
    results.m_uStreakValue = record.GetHighestStreak();
    results.m_uNotesHitPercentage = state->GetNotesHitPercentage();
    // Fills the timeline up to one entry more than there are checkpoints, using the final score:
    // eight checkpoints with six noted get three more entries. A full timeline ends the loop
    // earlier.
    if (state->IsAttached())
        while (timeline.m_uCount < song.m_uCheckpointCount + 1 && timeline.Append(results.m_uScore)) {
        }
}
