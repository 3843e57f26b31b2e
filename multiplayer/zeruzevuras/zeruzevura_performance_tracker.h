#pragma once
// The tracker gameponent's logic: waits for the online connection and the
// local player's online id, makes the performance recorder and loads the
// stored profile into it, samples every song the player plays by hand and,
// after each, reports the score to the player rating and uploads the
// profile.
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/zeruzevuras/zeruzevura_performance_recorder.h"

#include <memory>

class CloudConfig;

class CZeruzevuraPerformanceTrackerLogic final : public IZeruzevuraTrackerLogic {
public:
    static constexpr const char* kErrorEvent = "ERROR_ONLINE";
    // config: the recorder's cloud configuration (null: the registered one).
    CZeruzevuraPerformanceTrackerLogic(CGameponentZeruzevuraPerformanceTracker& owner, IAllocPool* heap,
                                       CloudConfig* config = nullptr);
    // Cancels the read, stops and destroys the recorder.
    ~CZeruzevuraPerformanceTrackerLogic() override;
    CZeruzevuraPerformanceTrackerLogic(const CZeruzevuraPerformanceTrackerLogic&) = delete;
    CZeruzevuraPerformanceTrackerLogic& operator=(const CZeruzevuraPerformanceTrackerLogic&) = delete;

    void Update(f32 frameTime) override;
    void FinishSong(bool force) override;
    CZeruzevuraPerformanceRecorder* GetRecorder() const { return m_pRecorder.get(); }

    // Sets the tracker hook (or clears it).
    static void Install(bool on);

private:
    bool ShouldSample() const;
    void CheckProfile(u32 code);

    CGameponentZeruzevuraPerformanceTracker& m_owner;
    IAllocPool* m_pHeap;
    CloudConfig* m_pConfig;
    std::unique_ptr<CZeruzevuraPerformanceRecorder> m_pRecorder;
};
