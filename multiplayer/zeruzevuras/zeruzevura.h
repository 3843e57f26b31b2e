#pragma once
// One zeruzevura: an avatar opponent that plays a song from the profile of
// the player it stands for. Per song it derives from the profile its
// difficulty, cosmetics and a hit probability for every gem, fixes a target
// score, and on the zeruzevura worker searches by bisection the fraction of
// missed gems whose simulated score lies within 5 % of the target. Nine of
// them share one worker, one lock and one turn list, so that one at a time
// prepares or searches.
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "multiplayer/zeruzevuras/zeruzevura_profile.h"
#include "multiplayer/zeruzevuras/zeruzevura_settings.h"
#include "multiplayer/zeruzevuras/zeruzevura_simulation.h"

#include <atomic>
#include <chrono>
#include <memory>

class CZeruzevura;
class CZeruzevuraRulesetGameponentData;

namespace ZeruzevuraHooks {
// Whether players without a vanta power of their own get the default one
// ("DefaultVantaPowerID"); none installed: they do not.
void SetDefaultVantaPowerCondition(bool (*condition)());
}  // namespace ZeruzevuraHooks

// The slots waiting for the worker, in the order they asked, and whose turn
// it is.
class CZeruzevuraTurnList {
public:
    static constexpr u32 kCapacity = 9;
    // False when the slot is listed already or the list is full.
    bool Append(u32 slot);
    // Keeps the cursor on the same next slot; a removed slot at the cursor
    // leaves the cursor at cursor modulo the new count.
    void Remove(u32 slot);
    void Advance() { m_uCursor = m_uCount ? (m_uCursor + 1) % m_uCount : 0; }
    // The slot at the cursor; false when the list is empty.
    bool AtCursor(u32& slot) const;
    u32 GetCount() const { return m_uCount; }
    u32 GetCursor() const { return m_uCursor; }
    u32 Get(u32 i) const { return m_auSlots[i < kCapacity ? i : 0]; }
    bool Contains(u32 slot) const;

private:
    u32 m_auSlots[kCapacity] = {};
    u32 m_uCount = 0;
    u32 m_uCursor = 0;
};

// The worker thread: it runs the job last handed to it, once per wake.
class CZeruzevuraWorker {
public:
    using Job = void (CZeruzevura::*)();
    static constexpr const char* kThreadName = "ZeruzevuraWorker";

    CZeruzevuraWorker();
    ~CZeruzevuraWorker();
    CZeruzevuraWorker(const CZeruzevuraWorker&) = delete;
    CZeruzevuraWorker& operator=(const CZeruzevuraWorker&) = delete;

    // Stores the job as the task and wakes the thread.
    void Hand(CZeruzevura* zeruzevura, Job job);
    // Drops a task of this zeruzevura not yet begun and waits for one that
    // runs: afterwards the worker no longer touches it.
    void Forget(CZeruzevura* zeruzevura);
    u32 GetRunCount() const { return m_uRuns.load(); }

private:
    void Run();

    CMutex m_taskLock;
    CMutex m_runLock;
    CZeruzevura* m_pTask = nullptr;
    Job m_job = nullptr;
    std::atomic<u32> m_uRuns{0};
    CSignalThread m_thread{kThreadName};
};

// Where a zeruzevura takes the song from before its worker starts; without
// one, from the shared guitar and track data (SZeruzevuraSong::Capture).
class IZeruzevuraSongSource {
public:
    virtual ~IZeruzevuraSongSource() = default;
    virtual void CaptureSong(SZeruzevuraSong& out) = 0;
};

// What the owner shares with its nine zeruzevuras.
struct SZeruzevuraShared {
    IZeruzevuraSongSource* m_pSongSource = nullptr;
    const CGuitarGameponentData* m_pGuitar = nullptr;
    const CGameponentDataTrack* m_pTrack = nullptr;
    CZeruzevuraRulesetGameponentData* m_pRulesets = nullptr;
    CZeruzevuraTurnList* m_pTurns = nullptr;
    CZeruzevuraWorker* m_pWorker = nullptr;
    CMutex* m_pLock = nullptr;
    IAllocPool* m_pHeap = nullptr;
    // The cloud configuration the settings and modifier tables follow
    // (null: the registered one).
    CloudConfig* m_pConfig = nullptr;
};

// The profile a zeruzevura plays from: the game's model holder, reading
// through the profile reader with the file system's result codes.
class CZeruzevuraProfileLoader final : public CZeruzevuraModelHolder {
public:
    CZeruzevuraProfileLoader(IZeruzevuraModelOwner* owner, bool touchScreen, u64 userId);
    ~CZeruzevuraProfileLoader() override;

    // A fresh profile with seed 0.
    void Allocate(IAllocPool* heap) { CreateModel(heap); }
    void Free() {
        CancelRead();
        DestroyModel();
    }
    // Copies the profile into the owner.
    void Apply() { Update(); }
    u32 Read();
    void CancelRead() { m_reader.Cancel(); }
    // 1 with the last result code once no read runs.
    u32 Poll(u32& code) const { return m_reader.Poll(code); }
    bool IsCurrentVersion() const { return IsModelValid(); }
    void Reset(u32 seed) { ResetModel(seed); }

    // A read under way lands in the model: it is stopped before the model
    // is replaced or freed.
    void CreateModel(IAllocPool* heap) override {
        CancelRead();
        CZeruzevuraModelHolder::CreateModel(heap);
    }
    void DestroyModel() override {
        CancelRead();
        CZeruzevuraModelHolder::DestroyModel();
    }
    void DownloadProfile() override { Read(); }
    void PollDownload() override {}
    bool GetStatus(u32& value) const override { return Poll(value) == 1; }

    const CZeruzevuraProfileReader& GetReader() const { return m_reader; }

private:
    CZeruzevuraProfileReader m_reader;
};

class CZeruzevura final : public IZeruzevuraModelOwner {
public:
    enum EState : u32 {
        kCreate = 0,
        kReadProfile = 1,
        kWaitProfile = 2,
        kWaitAssignment = 3,
        kReady = 4,
        kBusy = 5,
        kWaitTurn = 6,
        kStartSearch = 7,
        kPrepareSong = 8,
        kStartTarget = 9,
        kFinish = 10,
        kDone = 11,
    };
    static constexpr u32 kNoTarget = 0xFFFFFFFFu;
    static constexpr u32 kMaxIterations = 10;
    static constexpr u32 kDecisions = ZeruzevuraLimits::kGems;

    // slot, timeline, count, result value, notes-hit percentage, streak
    // value, difficulty.
    using ResultDelegate = Delegate<void(u32, const u32*, u32, u32, u32, u32, u32)>;

    CZeruzevura(u32 slot, const SZeruzevuraShared& shared, bool forceIntensityTargets = false);
    ~CZeruzevura() override;
    CZeruzevura(const CZeruzevura&) = delete;
    CZeruzevura& operator=(const CZeruzevura&) = delete;

    void Assign(u64 userId, f32 skill, u32 defaultProfileSeed);
    void Release();
    // Frees the profile loader and forgets the user (the owner's reset).
    void Unassign();
    void Update(f32 frameTime);

    // What the owner sets.
    void SetStartRequested(bool on) { m_bStartRequested = on; }
    void SetTarget(u32 target) { m_uTarget = target; }
    void SetAbort(bool abort);
    void SetResultDelegate(const ResultDelegate& d) { m_tResult = d; }
    // The game-loop time the search compares with the song's end.
    void SetGameTime(f32 seconds) { m_fGameTime.store(seconds); }

    // The worker jobs.
    void PrepareTarget();
    void Search();

    // The profile step of the model holder: applies the profile.
    void StepModel(SZeruzevuraSkillModel& model) override;

    // Builds the hit predictor over the chart and fills the probabilities and
    // the sorted gem list (exposed for the rules' own tests of them).
    void BuildProbabilities(const SZeruzevuraSkillModel& profile, const CZeruzevuraChart& chart);
    // The decision bytes for a miss fraction.
    void SetDecisions(f32 missFraction);

    u32 GetState() const { return m_uState.load(); }
    u32 GetReturnState() const { return m_uReturnState.load(); }
    u32 GetSlot() const { return m_uSlot; }
    bool IsAssigned() const { return m_bAssigned; }
    bool IsStartRequested() const { return m_bStartRequested; }
    bool HasProfileError() const { return m_bProfileError; }
    bool HasTurn() const { return m_bHasTurn; }
    bool IsAborted() const { return m_bAbort.load(); }
    u64 GetUserId() const { return m_uUserId; }
    f32 GetSkill() const { return m_fSkill; }
    u32 GetTarget() const { return m_uTarget; }
    u32 GetDifficulty() const { return m_uDifficulty; }
    u32 GetLevel() const { return m_uLevel; }
    u32 GetPlayerCardId() const { return m_uPlayerCardId; }
    u32 GetHighwayId() const { return m_uHighwayId; }
    const u32 (&GetModifiers() const)[4] { return m_auModifiers; }
    i32 GetVantaPowerId() const { return m_iVantaPowerId; }
    u32 GetFurtherValue(u32 i) const { return m_auFurther[i < 2 ? i : 0]; }
    f32 GetScorePerReference() const { return m_fScorePerReference; }
    const SZeruzevuraVanta& GetVanta() const { return m_vanta; }
    const SZeruzevuraTimeline& GetTimeline() const { return m_timeline; }
    const SZeruzevuraResults& GetResults() const { return m_results; }
    u32 GetIterations() const { return m_uIterations; }
    f32 GetMissFraction() const { return m_fMiss; }
    u32 GetPreviousScore() const { return m_uPreviousScore; }
    const u8* GetDecisions() const { return m_aDecisions; }
    u32 GetDecisionCount() const { return m_uDecisionCount; }
    const f32* GetProbabilities() const { return m_afProbabilities; }
    u32 GetProbabilityCount() const { return m_uProbabilityCount; }
    const u16* GetSortedGems() const { return m_auSorted; }
    u32 GetSortedCount() const { return m_uSortedCount; }
    const f32* GetActivationTimes() const { return m_afActivations; }
    u32 GetActivationCount() const { return m_uActivationCount; }
    f64 GetSeconds() const { return m_dSeconds; }
    CZeruzevuraProfileLoader* GetLoader() const { return m_pLoader.get(); }
    CZeruzevuraSimulation& GetSimulation() { return *m_pSimulation; }
    const CZeruzevuraSettings& GetSettings() const { return m_settings; }
    const SZeruzevuraSong& GetSong() const { return m_song; }
    // The telemetry values kept for the owner's session: target, last
    // simulated score, search iterations and seconds spent.
    struct STelemetry {
        u32 m_uTarget = 0;
        u32 m_uLastScore = 0;
        u32 m_uIterations = 0;
        f64 m_dSeconds = 0.0;
    };
    const STelemetry& GetTelemetry() const { return m_telemetry; }

private:
    void SetState(u32 state) { m_uState.store(state); }
    void SetStates(u32 state) {
        m_uReturnState.store(state);
        m_uState.store(state);
    }
    void Hand(CZeruzevuraWorker::Job job);
    void ResetProfile();
    const CRuleset* SlotRuleset() const;
    void Finish();
    void AccountTime();

    u32 m_uSlot;
    SZeruzevuraShared m_shared;
    bool m_bForceIntensity;
    std::atomic<u32> m_uState{kCreate};
    std::atomic<u32> m_uReturnState{kCreate};

    u16 m_auSorted[kDecisions] = {};
    u32 m_uSortedCount = 0;
    f32 m_afProbabilities[kDecisions] = {};
    u32 m_uProbabilityCount = 0;
    u8 m_aDecisions[kDecisions] = {};
    u32 m_uDecisionCount = 0;

    u32 m_uTarget = kNoTarget;
    u32 m_uPreviousScore = 0;
    SZeruzevuraResults m_results;
    f32 m_fMiss = 0.5f;
    f32 m_fUpper = 1.0f;
    f32 m_fLower = 0.0f;
    u32 m_uIterations = 0;
    bool m_bDone = false;

    f32 m_fSkill = 0.0f;
    f32 m_fScorePerReference = 0.0f;
    u32 m_uSeed = 0;
    u64 m_uUserId = CCorventUserID::kInvalid;
    std::unique_ptr<CZeruzevuraProfileLoader> m_pLoader;

    u32 m_uDifficulty = 2;
    u32 m_uLevel = 1;
    u32 m_uPlayerCardId = 0;
    u32 m_uHighwayId = 0;
    u32 m_auModifiers[4] = {1, 1, 1, 1};
    i32 m_iVantaPowerId = -1;
    u32 m_auFurther[2] = {};
    SZeruzevuraVanta m_vanta;

    SZeruzevuraTimeline m_timeline;
    f32 m_afActivations[ZeruzevuraLimits::kActivations] = {};
    u32 m_uActivationCount = 0;

    bool m_bAssigned = false;
    bool m_bStartRequested = false;
    bool m_bProfileError = false;
    bool m_bHasTurn = false;
    std::atomic<bool> m_bAbort{false};
    ResultDelegate m_tResult;

    f64 m_dSeconds = 0.0;
    std::chrono::steady_clock::time_point m_tLast;
    bool m_bTimingStopped = true;
    std::atomic<f32> m_fGameTime{0.0f};

    CZeruzevuraSettings m_settings;
    STelemetry m_telemetry;
    // What the worker reads, taken on the game loop before the hand-over.
    SZeruzevuraSong m_song;
    f32 m_afIntensityMin[5] = {};
    f32 m_afIntensityMax[5] = {};
    f32 m_fMinTimeLeft = 0.0f;
    std::unique_ptr<CZeruzevuraSimulation> m_pSimulation;
};
