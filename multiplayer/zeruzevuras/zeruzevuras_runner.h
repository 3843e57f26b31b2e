#pragma once
// What the channel mode's zeruzevuras gameponent runs: nine zeruzevura
// slots sharing one worker thread, one lock and one turn list; the
// chooser's list given to the slots; per song a target score for each from
// the score estimator, the slots started one after the other, and one
// published record per zeruzevura with its identity, looks and results.
#include "core/thread/lock.h"
#include "game/rules/online/request_result.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/zeruzevuras/zeruzevura.h"
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"

#include <memory>

class CZeruzevurasRunner final : public IZeruzevurasLogic {
public:
    static constexpr u32 kSlots = 9;
    static constexpr u32 kLevelGenerator = 2;
    enum EState : u32 { kWaitOnline = 0, kWaitAssigned = 1, kWaitSongEnd = 2, kWaitSong = 3, kStarting = 4 };

    // song: where the slots take the song from (null: the owner's guitar and
    // track data); config: the cloud configuration of the slots' settings
    // (null: the registered one).
    CZeruzevurasRunner(CGameponentZeruzevuras& owner, IAllocPool* heap, IZeruzevuraSongSource* song = nullptr,
                       CloudConfig* config = nullptr);
    ~CZeruzevurasRunner() override;
    CZeruzevurasRunner(const CZeruzevurasRunner&) = delete;
    CZeruzevurasRunner& operator=(const CZeruzevurasRunner&) = delete;

    void Update(f32 frameTime) override;

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnChannelSet(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnResult(u32 slot, const u32* timeline, u32 count, u32 result, u32 percent, u32 streak, u32 difficulty);

    u32 GetState() const { return m_uState; }
    bool IsAssigned() const { return m_bAssigned; }
    bool IsSongPlaying() const { return m_bSongPlaying; }
    CZeruzevura& GetSlot(u32 i) { return *m_apSlots[i < kSlots ? i : 0]; }
    const ZeruzevuraEstimateTable& GetEstimates() const { return m_estimates; }
    u32 GetEstimateRequests() const { return m_uEstimateRequests; }

    // Makes the game's zeruzevuras gameponents use this logic.
    static void Install(bool on);

private:
    void RunStateMachine();
    void Reset();
    void AssignChooser();
    void InitialiseRecords();
    void ReleaseSlot(CZeruzevura& slot);
    void RequestEstimates();
    void TakeEstimates();
    void DropRequest();

    CGameponentZeruzevuras& m_owner;
    CZeruzevuraTurnList m_turns;
    CMutex m_lock;
    CZeruzevuraWorker m_worker;
    std::unique_ptr<CZeruzevura> m_apSlots[kSlots];
    SZeruzevuraActivationList m_aActivations[kSlots];
    u32 m_uState = kWaitOnline;
    bool m_bAssigned = false;
    bool m_bSongPlaying = false;
    CRequestResult m_request;
    bool m_bRequested = false;
    ZeruzevuraEstimateTable m_estimates;
    u32 m_uEstimateRequests = 0;
};
