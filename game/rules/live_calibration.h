#pragma once
// Live calibration: while a guitarist plays after a calibration request, it
// measures how early or late strums land against the chart's gems, keeps a
// running average of the last "BufferSize" measures and moves the
// hit-window offset part of the way toward it. Progress goes to the game
// data's calibration values (the session "SESSION_CALIBRATION", which
// outlives the game modes), and "CalibrationInfo" is sent to the event log
// when a song ends. Nothing runs while that session is closed.
#include "game/rules/guitar/guitarist_data.h"
#include "game/services/calibration_telemetry.h"
#include "game/session/game_mode_base.h"

#include <cfloat>

class CEventListenerGroup;
struct SOnboardingProgress;

// The offsets come from the player calibration record and the touch-play
// flag from the calibration source (IGameTimeCalibration); without one the
// gameponent keeps its own offsets. The event log lies above the game: it
// installs the sink that dispatches "CalibrationInfo".
using CalibrationEventLogFn = void (*)(const char* record);

class CGameponentLiveCalibration : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentLiveCalibration)
public:
    static constexpr u32 kMaxSamples = 256;
    static constexpr f32 kOffsetLimit = 500.0f;  // ms
    static constexpr f32 kUpcomingWindow = 0.1f;
    static constexpr f32 kRepeatGap = 0.5f;
    static constexpr f32 kHeldWindow = 0.5f;
    static constexpr const char* kRecord = "CalibrationInfo";

    CGameponentLiveCalibration() : CGameponentLiveCalibration(false) {}
    explicit CGameponentLiveCalibration(bool openingSet);
    ~CGameponentLiveCalibration() override;
    CGameponentLiveCalibration(const CGameponentLiveCalibration&) = delete;
    CGameponentLiveCalibration& operator=(const CGameponentLiveCalibration&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    // The published guitar data; Gameponent::LinkData's result.
    u32 LinkInputs(CEventListenerGroup& group);

    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnQuitSong(u32, u32, u32, uptr);
    void OnCalibrationRequested(u32, u32, u32, uptr);
    void OnCalibrationReset(u32, u32, u32, uptr);
    void OnDifficultyChanged(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);

    void CollectSample();
    void AdjustOffset(f32 average);
    void SendCalibrationInfo();
    // A measure in milliseconds into the ring (the oldest one replaced once
    // "BufferSize" are held).
    void AddSample(f32 ms);

    static void SetEventLogSink(CalibrationEventLogFn sink);
    // "CalibrationInfo" to the event log through the installed sink (others
    // than the gameponent write the items too); false without a sink.
    static bool PostCalibrationInfo();
    // The current gameponent set's live calibration, or null.
    static CGameponentLiveCalibration* FindCurrent();
    // The profile's onboarding progress: a song of the opening set is the
    // tutorial until onboarding is complete.
    void SetOnboardingRecord(const SOnboardingProgress* record) { m_pOnboarding = record; }

    CGuitarGameponentData& GetGuitarInput() { return m_guitar; }
    // The calibration values it writes: the given group, else the game
    // data's (null without either).
    CCalibrationTelemetryGroup* Telemetry() const;
    void SetTelemetryGroup(CCalibrationTelemetryGroup* group) { m_pGroup = group; }
    // Their session is open.
    bool IsSessionOpen() const;
    bool IsRunning() const { return m_bRunning; }
    bool IsTutorial() const { return m_bTutorial; }
    bool IsOpeningSet() const { return m_bOpeningSet; }
    u32 GetSampleCount() const { return m_uCount; }
    f32 GetSum() const { return m_fSum; }
    f32 GetAverage() const { return m_fAverage; }
    f32 GetHitWindowOffset() const { return m_fHitWindow; }
    u32 GetSongCounter() const { return m_uSongCounter; }
    f32 GetUpcomingGemTime() const { return m_fUpcomingGem; }
    void SetLastSampleValid(bool v) { m_bLastSampleValid = v; }

private:
    void ForgetUpcomingChord();
    void ForgetJudgedChords();
    void TrackUpcomingGem(const CGuitaristData& ctx, f32 songTime);
    // Whether the chord judged this frame is the one judged before.
    bool CheckJudgedLanes(const CGuitaristData& ctx);
    // Without a hit: whether a strum holding exactly the upcoming chord's
    // lanes lands within its window; `valid` otherwise.
    bool CheckHeldLanes(const CGuitaristData& ctx, f32 songTime, bool valid);
    bool IsTouchPlay() const;
    void GetOffsets(f32& hitWindow, f32& audioVideo) const;
    void SetHitWindowOffset(f32 ms);

    CGuitarGameponentData m_guitar;
    CCalibrationTelemetryGroup* m_pGroup = nullptr;
    bool m_bRunning = false;
    bool m_bSavedRunning = false;
    // A channel change asked for and not yet completed.
    bool m_bChannelChanging = false;
    f32 m_afSamples[kMaxSamples] = {};
    u32 m_uCount = 0;
    u32 m_uWrite = 0;
    f32 m_fSum = 0.0f;
    f32 m_fAverage = 0.0f;
    u32 m_uSongCounter = 1;
    bool m_bSongStarted = false;
    // The record went out on a quit of the song now ending.
    bool m_bQuitSent = false;
    bool m_bOpeningSet = false;
    bool m_bTutorial = false;
    bool m_bLastSampleValid = false;
    bool m_bLanesUnchanged = false;
    f32 m_fUpcomingGem = 0.0f;
    i32 m_iUpcomingPosition = 0;
    f32 m_fPreviousGem = 0.0f;
    f32 m_fGemOfLastSample = 0.0f;
    i32 m_aiSavedMissed[CGuitaristData::kLanes];
    i32 m_aiSavedHit[CGuitaristData::kLanes];
    i32 m_aiExpectedLanes[CGuitaristData::kLanes];
    // The offsets kept without a host (milliseconds).
    f32 m_fHitWindow = 0.0f;
    f32 m_fAudioVideo = 0.0f;
    bool m_bSubscribed = false;
    const SOnboardingProgress* m_pOnboarding = nullptr;
};
