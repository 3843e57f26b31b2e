/*
 * Finds a score timeline for one slot by simulating the song with a share of its notes missed and
 * halving that share's range until the score comes near a target. Update is a state machine on the
 * game loop: it readies the profile, waits for the slot's turn, captures the song, then hands
 * PrepareTarget and Search to the worker. Each job ends by setting the state from which Update
 * goes on, and Finish delivers the result on the game loop. Jobs hold the shared lock while they
 * run, and the turn list lets slots go one after another.
 */
#include "multiplayer/zeruzevuras/zeruzevura.h"

#include "core/signal/mersenne_twister.h"
#include "game/config/touch_play.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_parameters.h"
#include "game/session/game_time.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Atomic, since it may be set while another thread runs StepModel. Null means that no default
// power is looked up.
std::atomic<bool (*)()> g_defaultVantaCondition{nullptr};

// A non-negative product as an unsigned score; beyond the range it stops
// below the "no target" value.
u32 ScoreOf(f64 v) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(v > 0.0)) return 0;
    // The limit is tested before the cast, because converting a double beyond the range of u32 is
    // undefined.
    return v >= 4294967294.0 ? 0xFFFFFFFEu : u32(v);
}

// Holds a mutex for a scope, or nothing when given null, which lets the shared lock be optional.
class CScopedOptionalLock {
public:
    explicit CScopedOptionalLock(CMutex* m) : m_p(m) {
        if (m_p) m_p->Lock();
    }
    ~CScopedOptionalLock() {
        if (m_p) m_p->Unlock();
    }
    CScopedOptionalLock(const CScopedOptionalLock&) = delete;
    CScopedOptionalLock& operator=(const CScopedOptionalLock&) = delete;

private:
    CMutex* m_p;
};

}  // namespace

namespace ZeruzevuraHooks {
void SetDefaultVantaPowerCondition(bool (*condition)()) { g_defaultVantaCondition.store(condition); }
}  // namespace ZeruzevuraHooks

// ---------------------------------------------------------------- turn list

bool CZeruzevuraTurnList::Contains(u32 slot) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_auSlots[i] == slot) return true;
    return false;
}

bool CZeruzevuraTurnList::Append(u32 slot) {
    // A slot stands in the list at most once, so Remove can stop at its first match.
    if (m_uCount >= kCapacity || Contains(slot)) return false;
    m_auSlots[m_uCount++] = slot;
    return true;
}

void CZeruzevuraTurnList::Remove(u32 slot) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_auSlots[i] != slot) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_auSlots[j - 1] = m_auSlots[j];
        --m_uCount;
        // The cursor stays with its slot. With slots 4, 5, 6 and the cursor at 2, removing 4 moves
        // the cursor to 1, still at 6. Removing 6 itself leaves two entries, and 2 % 2 = 0 passes
        // the turn to 4; a removed entry further forward passes it to its successor.
        if (i < m_uCursor)
            --m_uCursor;
        else if (i == m_uCursor)
            m_uCursor = m_uCount ? m_uCursor % m_uCount : 0;
        return;
    }
}

bool CZeruzevuraTurnList::AtCursor(u32& slot) const {
    if (m_uCount == 0) return false;
    slot = m_auSlots[m_uCursor < m_uCount ? m_uCursor : 0];
    return true;
}

// ------------------------------------------------------------------- worker

CZeruzevuraWorker::CZeruzevuraWorker() {
    m_thread.SetCallback(Delegate<void()>(this, &CZeruzevuraWorker::Run));
    m_thread.Start();
}

CZeruzevuraWorker::~CZeruzevuraWorker() { m_thread.Shutdown(); }

void CZeruzevuraWorker::Hand(CZeruzevura* zeruzevura, Job job) {
    {
        CScopedOptionalLock hold(&m_taskLock);
        // There is room for one job: a Hand that comes before the thread has taken the last one
        // replaces it.
        m_pTask = zeruzevura;
        m_job = job;
    }
    m_thread.Wake();
}

// After this returns the worker no longer touches the object: a waiting job is withdrawn, and a
// running one is waited for. The task lock is let go before the run lock is taken, as Run takes
// them in the opposite order and holding both here could deadlock.
void CZeruzevuraWorker::Forget(CZeruzevura* zeruzevura) {
    {
        CScopedOptionalLock hold(&m_taskLock);
        if (m_pTask == zeruzevura) {
            m_pTask = nullptr;
            m_job = nullptr;
        }
    }
    // A job of it that already runs ends before this returns.
    CScopedOptionalLock wait(&m_runLock);
}

void CZeruzevuraWorker::Run() {
    // Taken before the task is picked up. Otherwise Forget could come between the two, find no
    // task and a free run lock, and return while the job was about to start.
    CScopedOptionalLock running(&m_runLock);
    CZeruzevura* task = nullptr;
    Job job = nullptr;
    {
        // Held only while the job is taken, so that Hand on the game loop does not wait for a
        // whole job.
        CScopedOptionalLock hold(&m_taskLock);
        task = m_pTask;
        job = m_job;
        m_pTask = nullptr;
        m_job = nullptr;
    }
    if (task && job) (task->*job)();
    m_uRuns.fetch_add(1);
}

// ------------------------------------------------------------------- loader

CZeruzevuraProfileLoader::CZeruzevuraProfileLoader(IZeruzevuraModelOwner* owner, bool touchScreen, u64 userId)
    : CZeruzevuraModelHolder(owner, userId, touchScreen),
      m_reader(CZeruzevuraProfile::PrefixFor(touchScreen), userId) {}

// The read's buffer is the reader's own: it goes before the model does.
CZeruzevuraProfileLoader::~CZeruzevuraProfileLoader() { m_reader.Cancel(); }

// Returns 0 without starting a read when there is no model, so Allocate has to come first.
u32 CZeruzevuraProfileLoader::Read() { return GetModel() ? m_reader.Read(GetModel()) : 0; }

// --------------------------------------------------------------- zeruzevura

CZeruzevura::CZeruzevura(u32 slot, const SZeruzevuraShared& shared, bool forceIntensityTargets)
    : m_uSlot(slot), m_shared(shared), m_bForceIntensity(forceIntensityTargets),
      m_settings(shared.m_pConfig ? shared.m_pConfig
                                  : (CCloudConfigFeature::FindCloudConfig() ? CCloudConfigFeature::FindCloudConfig()
                                                                            : &CloudConfig::Main())),
      m_pSimulation(std::make_unique<CZeruzevuraSimulation>(slot, shared.m_pConfig)) {}

CZeruzevura::~CZeruzevura() {
    // Abort comes first so that a running Search leaves its loop early; Forget then waits for it.
    // Only after that may the loader and the simulation go, since the jobs use both.
    SetAbort(true);
    if (m_shared.m_pWorker) m_shared.m_pWorker->Forget(this);
    {
        // A job of another slot may still run: the turn list stays the
        // game loop's, the shared lock keeps it out of this one's fields.
        CScopedOptionalLock hold(m_shared.m_pLock);
    }
    if (m_shared.m_pTurns) m_shared.m_pTurns->Remove(m_uSlot);
    m_pLoader.reset();
    m_pSimulation.reset();
}

void CZeruzevura::SetAbort(bool abort) {
    m_bAbort.store(abort);
    if (m_pSimulation) m_pSimulation->SetAbort(abort);
}

void CZeruzevura::Assign(u64 userId, f32 skill, u32 defaultProfileSeed) {
    // Dropped before the new one is built, so the old read is cancelled first; a plain assignment
    // would construct the new loader while the old one still lived.
    m_pLoader.reset();
    m_pLoader = std::make_unique<CZeruzevuraProfileLoader>(this, TouchPlay::IsActive(), userId);
    m_pLoader->Allocate(m_shared.m_pHeap);
    m_uUserId = userId;
    m_fSkill = skill;
    m_uSeed = defaultProfileSeed;
    m_bProfileError = false;
    m_bAssigned = true;
}

void CZeruzevura::Release() {
    m_bStartRequested = false;
    m_bHasTurn = false;
    if (m_shared.m_pTurns) m_shared.m_pTurns->Remove(m_uSlot);
    // Relies on the order of the state values: a slot still on its way to a run keeps its state,
    // one at kBusy or beyond goes back to kReady. This also frees a slot whose aborted job left it
    // at kBusy.
    if (GetState() >= kBusy) SetStates(kReady);
}

void CZeruzevura::Unassign() {
    if (m_pLoader) m_pLoader->Free();
    m_pLoader.reset();
    m_uUserId = CCorventUserID::kInvalid;
    m_bAssigned = false;
    SetStates(kWaitAssignment);
}

const CRuleset* CZeruzevura::SlotRuleset() const {
    const CZeruzevuraRulesetGameponentData* r = m_shared.m_pRulesets;
    if (!r || m_uSlot >= CZeruzevuraRulesetGameponentData::kRulesets) return nullptr;
    return r->m_apRulesets[m_uSlot].Get();
}

void CZeruzevura::ResetProfile() {
    if (m_pLoader) m_pLoader->Reset(m_uSeed);
}

void CZeruzevura::Hand(CZeruzevuraWorker::Job job) {
    // Set before the job is handed over. The job may finish before Hand returns, and a later kBusy
    // would overwrite the state it set and leave Update waiting for good.
    SetState(kBusy);
    if (m_shared.m_pWorker)
        m_shared.m_pWorker->Hand(this, job);
    else
        (this->*job)();  // no worker: the job runs here
}

void CZeruzevura::AccountTime() {
    if (m_bTimingStopped) return;
    const auto now = std::chrono::steady_clock::now();
    m_dSeconds += std::chrono::duration<f64>(now - m_tLast).count();
    m_tLast = now;
}

void CZeruzevura::Update(f32) {
    // A new ruleset is taken only when no run holds the simulation (a true
    // TryLock means the lock was busy).
    CZeruzevuraRulesetGameponentData* rulesets = m_shared.m_pRulesets;
    if (m_bAssigned && GetState() >= kReadProfile && rulesets && m_uSlot < CZeruzevuraRulesetGameponentData::kRulesets &&
        rulesets->m_abChanged[m_uSlot] && !m_pSimulation->GetLock().TryLock()) {
        m_pSimulation->SetRuleset(SlotRuleset());
        // Lowered only once the ruleset is in; while a run holds the lock the flag stays up and
        // the next Update tries again.
        rulesets->m_abChanged[m_uSlot] = false;
        m_pSimulation->GetLock().Unlock();
    }
    AccountTime();
    if (const CGameTimeRecord* clock = CGameTimeRecord::Get()) SetGameTime(GetGameTimeWithOffset(clock, 0));
    switch (GetState()) {
        case kCreate:
            m_pSimulation->Create(SlotRuleset());
            SetStates(kWaitAssignment);
            break;
        case kReadProfile:
            if (m_pLoader) m_pLoader->Read();
            SetState(kWaitProfile);
            break;
        case kWaitProfile: {
            u32 code = 0;
            if (!m_pLoader) {
                SetState(kReady);
            } else if (m_pLoader->Poll(code) == 1) {
                // Another version, or a download that failed: a fresh one.
                if (!m_pLoader->IsCurrentVersion() || CZeruzevuraProfile::IsFailedTransfer(code)) {
                    ResetProfile();
                    // Makes PrepareTarget derive the target from the song's intensity instead of
                    // the profile's score share.
                    m_bProfileError = true;
                }
                SetState(kReady);
            }
            break;
        }
        case kWaitAssignment:
            if (!m_bAssigned) break;
            // An id that can own no stored profile skips the read and gets a default one made from
            // the seed.
            if (CZeruzevuraProfile::IsOwnerId(m_uUserId)) {
                SetState(kReadProfile);
            } else {
                ResetProfile();
                SetState(kReady);
            }
            break;
        case kReady:
            if (!m_bStartRequested) break;
            if (m_shared.m_pTurns) m_shared.m_pTurns->Append(m_uSlot);
            // Timing starts on entering the turn list, so the reported seconds include the wait
            // for the turn.
            m_dSeconds = 0.0;
            m_tLast = std::chrono::steady_clock::now();
            m_bTimingStopped = false;
            SetState(kPrepareSong);
            break;
        case kPrepareSong:
            m_uIterations = 0;
            m_timeline = SZeruzevuraTimeline();
            m_uActivationCount = 0;
            // The search starts in the middle of the whole range, from 0 (nothing missed) to 1
            // (everything missed).
            m_fMiss = 0.5f;
            m_fUpper = 1.0f;
            m_fLower = 0.0f;
            m_bDone = false;
            m_uPreviousScore = 0;
            // With the count at 0, BuildProbabilities clears and predicts each gem anew for this
            // song.
            m_uProbabilityCount = 0;
            m_uReturnState.store(kStartTarget);
            SetState(kWaitTurn);
            break;
        case kWaitTurn: {
            CZeruzevuraTurnList* turns = m_shared.m_pTurns;
            if (!turns) {
                SetState(GetReturnState());
                break;
            }
            // A slot that comes back with the turn still in hand passes it on before it asks
            // again.
            if (m_bHasTurn) {
                turns->Advance();
                m_bHasTurn = false;
            }
            u32 at = 0;
            if (turns->AtCursor(at) && at == m_uSlot) {
                m_bHasTurn = true;
                SetState(GetReturnState());
            }
            break;
        }
        case kStartTarget:
            // What the worker reads is taken here, on the game loop.
            if (m_shared.m_pSongSource)
                m_shared.m_pSongSource->CaptureSong(m_song);
            else if (m_shared.m_pGuitar && m_shared.m_pTrack)
                SZeruzevuraSong::Capture(*m_shared.m_pGuitar, *m_shared.m_pTrack, m_song);
            else
                m_song = SZeruzevuraSong();
            // Intensities run from 1 to 5 and the arrays from 0, so intensity 3 lies at index 2.
            // The copies spare the worker from reading the settings.
            for (u32 i = 0; i < 5; ++i) {
                m_afIntensityMin[i] = m_settings.GetIntensityMin(i32(i) + 1);
                m_afIntensityMax[i] = m_settings.GetIntensityMax(i32(i) + 1);
            }
            m_fMinTimeLeft = m_settings.GetMinTimeLeftInTrackToContinue();
            Hand(&CZeruzevura::PrepareTarget);
            break;
        case kStartSearch:
            Hand(&CZeruzevura::Search);
            break;
        case kBusy: break;
        case kFinish:
            Finish();
            SetState(kDone);
            break;
        case kDone:
            // Stays here until the start request is withdrawn, so one request gives one run.
            if (!m_bStartRequested) SetState(kReady);
            break;
        default: break;
    }
}

void CZeruzevura::Finish() {
    CZeruzevuraTurnList* turns = m_shared.m_pTurns;
    if (m_bHasTurn) {
        if (turns) turns->Advance();
        m_bHasTurn = false;
    }
    // The last stretch is added before timing stops; later Updates then add nothing to the total.
    AccountTime();
    m_bTimingStopped = true;
    m_telemetry.m_uTarget = m_uTarget;
    m_telemetry.m_uLastScore = m_uPreviousScore;
    m_telemetry.m_uIterations = m_uIterations;
    m_telemetry.m_dSeconds = m_dSeconds;
    if (turns) turns->Remove(m_uSlot);
    // With no simulated scores the target fills every entry: 3 checkpoints give 4 entries.
    if (m_timeline.m_uCount == 0)
        for (u32 i = 0; i < m_song.m_uCheckpointCount + 1; ++i) m_timeline.Append(m_uTarget);
    // The scores are passed as a pointer into this object, and the next run clears them, so a
    // handler that keeps them must copy them.
    if (m_tResult.IsBound())
        m_tResult(m_uSlot, m_timeline.m_auScores, m_timeline.m_uCount, m_results.m_uResultValue,
                  m_results.m_uNotesHitPercentage, m_results.m_uStreakValue, m_uDifficulty);
}

// Needs the song captured and loaded first, as it reads m_song and takes the chart from the
// simulation.
void CZeruzevura::StepModel(SZeruzevuraSkillModel& P) {
    // The most played difficulty; a strictly greater share replaces the
    // running maximum, so ties go to the easier one.
    f32 best = 0.0f;
    i32 difficulty = -1;
    for (u32 d = 0; d < SZeruzevuraSkillModel::kDifficulties; ++d)
        if (P.m_afDifficultyShares[d] > best) {
            best = P.m_afDifficultyShares[d];
            difficulty = i32(d);
        }
    // When no share is above 0 the difficulty falls back to 2.
    m_uDifficulty = difficulty < 0 ? 2u : u32(difficulty);
    m_uLevel = P.m_uLevel;
    m_uPlayerCardId = P.m_uPlayerCardId;
    m_uHighwayId = P.m_uHighwayId;
    for (u32 i = 0; i < 4; ++i) m_auModifiers[i] = P.m_auModifiers[i];
    m_auFurther[0] = P.m_auPlayerValues[0];
    m_auFurther[1] = P.m_auPlayerValues[1];
    // A value of 0 is replaced by a draw, 0 to 19 for the first and 0 to 99 for the second. The
    // generator is seeded from the clock, so the draw does not follow from the profile's seed.
    if (m_auFurther[0] == 0 || m_auFurther[1] == 0) {
        const u64 now = u64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
        MersenneTwister generator{u32(now)};
        if (m_auFurther[0] == 0) m_auFurther[0] = generator.Next() % 20;
        if (m_auFurther[1] == 0) m_auFurther[1] = generator.Next() % 100;
    }
    m_iVantaPowerId = P.m_iVantaPowerId;
    // Both 0 and -1 count as no power and end as -1, unless the hook's condition holds and the
    // game data has an integer default.
    if (m_iVantaPowerId == 0 || m_iVantaPowerId == -1) {
        m_iVantaPowerId = -1;
        bool (*condition)() = g_defaultVantaCondition.load();
        const CGameData* data = condition && condition() ? CGameData::Get() : nullptr;
        if (data) {
            const auto parameter = const_cast<CGameData*>(data)->GetParameters().Find("DefaultVantaPowerID");
            if (parameter && parameter->IsInteger()) m_iVantaPowerId = parameter->GetInt();
        }
    }
    // An intensity outside 1 to 5 gives a share of 0; without a scheduled track the former share
    // is kept.
    if (m_song.m_bHasScheduledTrack) {
        const i32 d = m_song.m_iIntensity;
        m_fScorePerReference = d >= 1 && d <= 5 ? P.m_afScorePerReference[d - 1] : 0.0f;
    }
    BuildProbabilities(P, m_pSimulation->TakeChart(m_uDifficulty));
    // Rounds to the nearest whole number, halves upwards: 2.4 gives 2 and 2.5 gives 3. The test
    // keeps negative values at 0, as casting them to unsigned is undefined.
    m_vanta.m_uActivations = P.m_fVantaActivations + 0.5f > 0.0f ? u32(std::floor(P.m_fVantaActivations + 0.5f)) : 0u;
    m_vanta.m_fDelay = P.m_fVantaDelay;
    m_vanta.m_fDuration = P.m_fVantaDuration;
    m_vanta.m_fMultiplier = P.m_fVantaMultiplier;
    m_vanta.m_uStatistic = P.m_fVantaStatistic + 0.5f > 0.0f ? u32(std::floor(P.m_fVantaStatistic + 0.5f)) : 0u;
}

void CZeruzevura::BuildProbabilities(const SZeruzevuraSkillModel& profile, const CZeruzevuraChart& chart) {
    const u32 n = chart.GetCount() < kDecisions ? chart.GetCount() : kDecisions;
    for (u32 k = m_uProbabilityCount; k < n; ++k) m_afProbabilities[k] = 0.0f;
    m_uProbabilityCount = n;
    CZeruzevuraHitPredictor predictor;
    predictor.Begin(profile, chart);
    for (u32 k = 0; k < n; ++k) {
        if (!(m_afProbabilities[k] >= 0.0f && m_afProbabilities[k] <= 1.0f)) continue;
        f32 p = 0.0f;
        // Gems from here on keep the value they had, 0 in a fresh run, which sorts them among the
        // first to be missed.
        if (!predictor.Predict(k, p)) break;
        m_afProbabilities[k] = p;
    }
    // Stable: gems of equal probability keep their chart order.
    for (u32 k = 0; k < n; ++k) {
        const u16 gem = u16(k);
        // An insertion sort of chart positions by rising probability: 0.9, 0.2, 0.5 gives the
        // order 1, 2, 0. Positions are stored in 16 bits, which limits how large kDecisions may
        // be.
        u32 j = k;
        while (j > 0 && m_afProbabilities[m_auSorted[j - 1]] > m_afProbabilities[gem]) {
            m_auSorted[j] = m_auSorted[j - 1];
            --j;
        }
        m_auSorted[j] = gem;
    }
    m_uSortedCount = n;
}

// Marks the least likely gems as missed (0) and the others as hit (1). With 10 gems and a fraction
// of 0.25, floor(2.5) = 2, so the first two in sorted order are missed and eight are hit. Entries
// beyond the chart stay 0.
void CZeruzevura::SetDecisions(f32 missFraction) {
    const u32 n = m_uSortedCount;
    const f32 product = std::floor(missFraction * f32(n));
    const u32 misses = product > 0.0f ? (product >= f32(n) ? n : u32(product)) : 0u;
    std::memset(m_aDecisions, 0, sizeof m_aDecisions);
    m_uDecisionCount = kDecisions;
    if (misses >= n) return;
    for (u32 pos = misses; pos < n && pos < kDecisions; ++pos) m_aDecisions[m_auSorted[pos]] = 1;
}

void CZeruzevura::PrepareTarget() {
    CScopedOptionalLock shared(m_shared.m_pLock);
    // An aborted job returns without setting a state, so the slot stays at kBusy until Release or
    // Unassign moves it on.
    if (IsAborted()) return;
    {
        CScopedOptionalLock simulation(&m_pSimulation->GetLock());
        m_pSimulation->LoadSong(m_song);
    }
    if (m_pLoader) m_pLoader->Apply();
    // A target that is already set is kept; one is worked out only when there is none and the song
    // has a reference score.
    if (m_uTarget == kNoTarget && m_song.HasReferenceScore()) {
        const f64 reference = f64(m_song.GetReferenceScore());
        const bool fromIntensity =
            !CZeruzevuraProfile::IsOwnerId(m_uUserId) || m_bProfileError || m_bForceIntensity;
        if (fromIntensity) {
            const i32 d = m_song.m_iIntensity;
            if (m_song.m_bHasScheduledTrack && d >= 1 && d <= 5) {
                const f32 min = m_afIntensityMin[d - 1];
                const f32 max = m_afIntensityMax[d - 1];
                // Skill picks a point between the two shares. With a reference of 100000, shares
                // 0.5 and 0.75 and a skill of 0.5, the share is 0.625 and the target 62500.
                m_uTarget = ScoreOf(reference * f64(min + (max - min) * m_fSkill));
            }
        } else {
            m_uTarget = ScoreOf(reference * f64(m_fScorePerReference));
        }
    }
    SetStates(kStartSearch);
}

void CZeruzevura::Search() {
    CScopedOptionalLock shared(m_shared.m_pLock);
    for (;;) {
        const u64 target = m_uTarget;
        // Five percent to either side is near enough: a target of 200000 accepts 190000 to 210000.
        // The sums are made in 64 bits so that a target near the top of the range cannot wrap.
        const u64 tolerance = u64(ScoreOf(f64(f32(target) * 0.05f)));
        const u64 low = target > tolerance ? target - tolerance : 0;
        const u64 high = target + tolerance;
        // Worked out afresh in each round, so a search that runs late stops with the timeline it
        // has.
        const f32 left = m_song.m_fEndGameTime - m_fGameTime.load();
        // With a target of 0 the starting score of 0 is already within range, so nothing is
        // simulated and Finish fills the timeline.
        if (m_bDone || m_uIterations >= kMaxIterations || (m_uPreviousScore >= low && m_uPreviousScore <= high) ||
            left < m_fMinTimeLeft)
            break;
        if (IsAborted()) return;
        Thread::Yield();
        SetDecisions(m_fMiss);
        m_timeline = SZeruzevuraTimeline();
        {
            CScopedOptionalLock simulation(&m_pSimulation->GetLock());
            m_pSimulation->Reset(m_uDifficulty, m_vanta, m_auModifiers);
        }
        m_pSimulation->Simulate(m_aDecisions, m_song, m_timeline, m_results);
        if (IsAborted()) return;
        if (m_timeline.m_uCount == 0) {
            m_bDone = true;
            continue;
        }
        const u32 score = m_timeline.Last();
        // The same score twice running means that the smaller step no longer changes the result,
        // so further halving is given up.
        if (score == m_uPreviousScore || u64(score) == target) {
            m_bDone = true;
        } else if (u64(score) < target) {
            // Too low a score calls for fewer misses, too high a one for more. From 0.5, a low
            // score sets the upper bound to 0.5 and tries 0.25; a high score then sets the lower
            // bound to 0.25 and tries 0.375.
            m_fUpper = m_fMiss;
            m_fMiss = m_fLower + (m_fMiss - m_fLower) * 0.5f;
        } else {
            m_fLower = m_fMiss;
            m_fMiss = m_fMiss + (m_fUpper - m_fMiss) * 0.5f;
        }
        m_uPreviousScore = score;
        ++m_uIterations;
    }
    // The worker's part ends here; Update calls Finish, so the result handler and the turn list
    // are used on the game loop.
    SetStates(kFinish);
}
