#pragma once
// How a zeruzevura plays a song: a synthetic guitar player judged and
// scored by the same gamehaviours as a real one, fed by auto-play input
// that strums exactly the gems the decisions allow. The song is stepped
// from gem to gem rather than frame by frame. Beside it: the chart as the
// simulation reads it, the hit predictor that ranks the gems from the
// profile, the window of upcoming gems, the iterator over gem times and
// the tolerance updater that moves the judgement's note window.
#include "core/thread/lock.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/scoring_gameponent.h"
#include "game/rules/zeruzevura_model.h"

#include <atomic>
#include <cfloat>
#include <memory>

class CGamehaviour;
class CRuleset;
class CPlayer;
class CloudConfig;

namespace ZeruzevuraLimits {
constexpr u32 kGems = 7500;
constexpr u32 kSections = 500;
constexpr u32 kTimeline = 51;
constexpr u32 kCheckpoints = kTimeline - 1;
constexpr u32 kWindowGems = 15;
constexpr u32 kWindowNotes = 60;
constexpr u32 kActivations = 16;
// The simulated time before the first step.
constexpr f32 kLowestTime = -FLT_MAX;
}  // namespace ZeruzevuraLimits

// One gem of the chart (the notes played at one time): its time, when its
// last note ends, its fret mask (six fret bits) and its number of notes.
struct SZeruzevuraGem {
    f32 m_fTime = 0.0f;
    f32 m_fEnd = 0.0f;
    u8 m_uMask = 0;
    u8 m_uNotes = 0;
};

struct SZeruzevuraSection {
    f32 m_fStart = 0.0f;
    f32 m_fEnd = 0.0f;
};

// The chart at one difficulty, as the predictor, the gem window and the
// iterator read it; gem k is chord k of the judgement.
class CZeruzevuraChart {
public:
    void Clear() {
        m_uCount = 0;
        m_uSectionCount = 0;
        m_bHasSections = false;
    }
    // False (nothing kept) past 7,500 gems.
    bool Append(const SZeruzevuraGem& gem);
    // False past 500 sections; the list then exists.
    bool AppendSection(const SZeruzevuraSection& section);
    void SetHasSections(bool has) { m_bHasSections = has; }

    u32 GetCount() const { return m_uCount; }
    const SZeruzevuraGem& Get(u32 k) const { return m_aGems[k < ZeruzevuraLimits::kGems ? k : 0]; }
    bool HasSections() const { return m_bHasSections; }
    u32 GetSectionCount() const { return m_uSectionCount; }
    const SZeruzevuraSection& GetSection(u32 i) const { return m_aSections[i < ZeruzevuraLimits::kSections ? i : 0]; }

    // The chords of a stream's track slot at the difficulty, and the vanta
    // sections of that difficulty (none when sections is null).
    void Take(const CGemStream& stream, u32 trackSlot, u32 difficulty, bool touch, const SGemArray* sections);

private:
    SZeruzevuraGem m_aGems[ZeruzevuraLimits::kGems];
    u32 m_uCount = 0;
    SZeruzevuraSection m_aSections[ZeruzevuraLimits::kSections];
    u32 m_uSectionCount = 0;
    bool m_bHasSections = false;
};

// The hit probability of each gem from the profile, gem after gem.
class CZeruzevuraHitPredictor {
public:
    // Sorts the chart's sections by the profile's section success rate,
    // lowest first, and rewinds.
    void Begin(const SZeruzevuraSkillModel& profile, const CZeruzevuraChart& chart);
    // Gem k's probability, for k = 0, 1, 2, ... in order; false when the
    // chart has no section list (gem 0 needs none).
    bool Predict(u32 k, f32& p);

    u32 GetBoostListCount() const { return m_uBoostCount; }
    u16 GetBoostListEntry(u32 i) const { return m_auBoost[i < ZeruzevuraLimits::kSections ? i : 0]; }
    u32 GetBoostedCount() const { return m_uBoosted; }

private:
    bool IsAmongFirstBoosted(u32 section, u32 k) const;

    const SZeruzevuraSkillModel* m_pProfile = nullptr;
    const CZeruzevuraChart* m_pChart = nullptr;
    f32 m_fPrevious = 0.0f;
    u32 m_uNextSection = 0;
    u32 m_uBoosted = 0;
    bool m_bBoosting = false;
    u16 m_auBoost[ZeruzevuraLimits::kSections] = {};
    u32 m_uBoostCount = 0;
};

// The upcoming gems of the simulated difficulty: at most 15 gems and 60
// notes, gems that ended more than 0.5 s ago dropped from the front.
class CZeruzevuraGemWindow {
public:
    static constexpr f32 kKeepAfterEnd = 0.5f;
    void Reset() {
        m_iFirst = m_iLast = -1;
        m_uNotes = 0;
        m_pChart = nullptr;
    }
    // Empties the window and fills it from the chart's start.
    void Fill(const CZeruzevuraChart& chart, f32 now);
    void Advance(f32 now);

    // Gems m_iFirst to m_iLast (-1 both when empty).
    i32 GetFirst() const { return m_iFirst; }
    i32 GetLast() const { return m_iLast; }
    u32 GetGemCount() const { return m_iFirst < 0 ? 0 : u32(m_iLast - m_iFirst + 1); }
    u32 GetNoteCount() const { return m_uNotes; }

private:
    const CZeruzevuraChart* m_pChart = nullptr;
    i32 m_iFirst = -1;
    i32 m_iLast = -1;
    u32 m_uNotes = 0;
};

// The gem times of the chart, in order.
class CZeruzevuraGemIterator {
public:
    void Begin(const CZeruzevuraChart& chart) {
        m_pChart = &chart;
        m_uNext = 0;
    }
    void Rewind() { m_uNext = 0; }
    // The next gem time; false at the end.
    bool Next(f32& time);

private:
    const CZeruzevuraChart* m_pChart = nullptr;
    u32 m_uNext = 0;
};

// Moves the judgement's note window to the simulated time with the gem
// timing windows of the difficulty (the guitar configuration's; its touch
// table on the touch screen).
class CZeruzevuraToleranceUpdater {
public:
    void Reset() {
        m_fTime = ZeruzevuraLimits::kLowestTime;
        m_fBefore = m_fAfter = 0.0f;
    }
    void SetDifficulty(u32 difficulty) { m_uDifficulty = difficulty < 5 ? difficulty : 4; }
    void SetTime(f32 time) { m_fTime = time; }
    // Takes the windows for the difficulty and updates the stream's window 0.
    void Refresh(CGemStream& stream);
    f32 GetBefore() const { return m_fBefore; }
    f32 GetAfter() const { return m_fAfter; }
    f32 GetTime() const { return m_fTime; }

private:
    u32 m_uDifficulty = 4;
    f32 m_fTime = ZeruzevuraLimits::kLowestTime;
    f32 m_fBefore = 0.0f;
    f32 m_fAfter = 0.0f;
};

// What auto-play strums: the gems of the gem window that the judgement
// still waits for and the decisions allow.
class CZeruzevuraHitDecider final : public CJudgementForwardingChordOwner {
public:
    static constexpr u32 kDecisions = ZeruzevuraLimits::kGems;

    CZeruzevuraHitDecider(const CGemStream* stream, const CZeruzevuraGemWindow* window)
        : CJudgementForwardingChordOwner(stream, 0), m_pWindow(window) {}
    void SetDecisions(const u8* decisions) { m_pDecisions = decisions; }
    // Hit gem x exactly when x is below 7,500 and its byte is 1.
    static bool Hits(const u8* decisions, u32 x) { return decisions && x < kDecisions && decisions[x] == 1; }

    u32 GetCandidateCount() const override { return m_pWindow ? m_pWindow->GetGemCount() : 0; }
    u32 GetCandidate(u32 i) const override { return u32(m_pWindow->GetFirst()) + i; }
    u32 IsChordPending(u32 c) const override { return Hits(m_pDecisions, c) ? m_judgement.IsChordPending(c) : 0; }

private:
    const CZeruzevuraGemWindow* m_pWindow;
    const u8* m_pDecisions = nullptr;
};

// The song as one simulation run sees it, taken on the game loop before the
// worker starts: the chart's gems and sections, the track's reference
// scores and checkpoints, the song's intensity and its end.
struct SZeruzevuraSong {
    SGemArray m_gems;
    bool m_bHasSections = false;
    SGemArray m_sections;
    u32 m_uTrackSlot = 0;
    // The scheduled-track record's intensity; -1 with no record.
    bool m_bHasScheduledTrack = false;
    i32 m_iIntensity = -1;
    // The reference score table (entry 4 is the reference score).
    u32 m_auReferenceScores[5] = {};
    u32 m_uReferenceScoreCount = 0;
    f32 m_afCheckpoints[ZeruzevuraLimits::kCheckpoints] = {};
    u32 m_uCheckpointCount = 0;
    f32 m_fEndGameTime = 0.0f;
    CFixedString<32> m_szTrackName;

    bool HasReferenceScore() const { return m_uReferenceScoreCount >= 5; }
    u32 GetReferenceScore() const { return HasReferenceScore() ? m_auReferenceScores[4] : 0; }
    // From the guitar data (chart and sections) and the track data, with
    // the current track's reference scores and checkpoint sections.
    static void Capture(const CGuitarGameponentData& guitar, const CGameponentDataTrack& track, SZeruzevuraSong& out);
};

// Scores at the checkpoints.
struct SZeruzevuraTimeline {
    u32 m_auScores[ZeruzevuraLimits::kTimeline] = {};
    u32 m_uCount = 0;
    bool Append(u32 score) {
        if (m_uCount >= ZeruzevuraLimits::kTimeline) return false;
        m_auScores[m_uCount++] = score;
        return true;
    }
    u32 Last() const { return m_uCount ? m_auScores[m_uCount - 1] : 0; }
};

struct SZeruzevuraResults {
    u32 m_uResultValue = 0;
    u32 m_uStreakValue = 0;
    u32 m_uNotesHitPercentage = 0;
    u32 m_uScore = 0;
};

// The vanta power the profile expects of the player; carried, not used to
// activate (see the report on the simulation).
struct SZeruzevuraVanta {
    u32 m_uActivations = 0;
    f32 m_fDelay = 0.0f;
    f32 m_fDuration = 0.0f;
    f32 m_fMultiplier = 0.0f;
    u32 m_uStatistic = 0;
};

class CZeruzevuraSimulation {
public:
    explicit CZeruzevuraSimulation(u32 slot, CloudConfig* modifiers = nullptr);
    ~CZeruzevuraSimulation();
    CZeruzevuraSimulation(const CZeruzevuraSimulation&) = delete;
    CZeruzevuraSimulation& operator=(const CZeruzevuraSimulation&) = delete;

    // Builds the synthetic player, the judgement's lists, the auto-play
    // input and the gamehaviours of the ruleset (none without one).
    void Create(const CRuleset* ruleset);
    bool IsInitialised() const { return m_bInitialised; }
    // New clones of the ruleset's logic and scoring gamehaviours; the
    // caller holds the simulation's lock.
    void SetRuleset(const CRuleset* ruleset);
    bool HasGamehaviours() const { return m_pLogic && m_pScoring; }

    // The song's chart into the judgement's chord tables; false when the
    // song has no gems.
    bool LoadSong(const SZeruzevuraSong& song);
    // The chart at a difficulty as loaded.
    const CZeruzevuraChart& TakeChart(u32 difficulty);
    const CZeruzevuraChart& GetChart() const { return *m_pChart; }

    // Back to the start of the song for a run at the difficulty with the
    // modifier levels (each 0 to 5; 6 or more takes the default).
    void Reset(u32 difficulty, const SZeruzevuraVanta& vanta, const u32 (&modifiers)[4]);
    // One run; decisions are the 7,500 hit bytes.
    void Simulate(const u8* decisions, const SZeruzevuraSong& song, SZeruzevuraTimeline& timeline,
                  SZeruzevuraResults& results);

    CMutex& GetLock() { return m_lock; }
    void SetAbort(bool abort) { m_bAbort.store(abort, std::memory_order_release); }
    bool IsAborted() const { return m_bAbort.load(std::memory_order_acquire); }

    CPlayer* GetPlayer() const { return m_pPlayer; }
    const CZeruzevuraGemWindow& GetGemWindow() const { return m_window; }
    const CZeruzevuraToleranceUpdater& GetToleranceUpdater() const { return m_tolerance; }
    const SGuitarModifierRecord& GetAppliedModifiers() const { return m_applied; }
    u32 GetSteps() const { return m_uSteps; }
    f32 GetSimulatedTime() const { return m_fSimulatedTime; }
    // The synthetic player's index: past the three local slots, so that no
    // event of a real player names it.
    static i32 PlayerIndexOf(u32 slot) { return 3 + i32(slot); }

private:
    void DestroyGamehaviours();
    void ApplyModifiers(const u32 (&modifiers)[4]);
    class CGuitarScoreState* ScoreState() const;

    u32 m_uSlot;
    CPlayer* m_pPlayer = nullptr;
    CGemStateTable* m_pGemStates = nullptr;
    CChordStateTable* m_pChordStates = nullptr;
    std::unique_ptr<CGemStream> m_pStream;
    std::unique_ptr<CZeruzevuraChart> m_pChart;
    CZeruzevuraGemWindow m_window;
    CZeruzevuraToleranceUpdater m_tolerance;
    CZeruzevuraGemIterator m_iterator;
    std::unique_ptr<CZeruzevuraHitDecider> m_pDecider;
    std::unique_ptr<CGuitarInputGenerator> m_pInput;
    CGuitaristData m_guitarist;
    CScoringGameponentData m_sheet;
    CScoringBinding m_binding;
    CGamehaviour* m_pLogic = nullptr;
    CGamehaviour* m_pScoring = nullptr;
    CGuitarModifierCloudValues m_modifierTables;
    SGuitarModifierRecord m_applied;
    SZeruzevuraVanta m_vanta;
    u32 m_uDifficulty = 2;
    CFixedString<32> m_szTrackName;
    f32 m_fSimulatedTime = ZeruzevuraLimits::kLowestTime;
    u32 m_uNextCheckpoint = 0;
    u32 m_uSteps = 0;
    bool m_bInitialised = false;
    bool m_bTouch = false;
    bool m_bHasSections = false;
    std::atomic<bool> m_bAbort{false};
    CMutex m_lock;
};
