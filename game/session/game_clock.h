#pragma once
// The game clock's gameponents: the game-time gameponent that advances the
// game-time record, the time-stretch control of the concert mode, and the
// two date-time gameponents that publish the session's "now".
#include "core/time/ticks.h"
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"

class CGameTimeRecord;

constexpr const char* kDateTimePublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_DATE_TIME";

namespace DateTimeEvents {
constexpr const char* kHasPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
constexpr const char* kHasUnpaused = "EVENT_GAMEPLAY_HAS_UNPAUSED";
constexpr const char* kPauseRequested = "EVENT_GAMEPLAY_DATE_TIME_PAUSE_REQUESTED";
constexpr const char* kResumeRequested = "EVENT_GAMEPLAY_DATE_TIME_RESUME_REQUESTED";
constexpr const char* kForcePublish = "EVENT_GAMEPLAY_DATE_TIME_FORCE_PUBLISH_REQUESTED";
constexpr const char* kOffsetRequested = "EVENT_GAMEPLAY_DATE_TIME_OFFSET_REQUESTED";
constexpr const char* kScrollSpeedOverriden = "EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN";
}  // namespace DateTimeEvents

// The payload of an offset request: milliseconds.
class CEventDataDateTimeOffset : public IObject {
    ENGINE_TYPE(CEventDataDateTimeOffset)
public:
    i64 m_iOffset = 0;
};

class CGameponentDateTimeData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDateTimeData)
public:
    // Copies the three values from a date-time data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override;

    i64 m_iCurrent = 0;  // milliseconds
    i64 m_iOffset = 0;
    u8 m_bPaused = 0;
};

// What the asynchronous date-time follows while a song plays.
class CGameponentDateTimeReferenceData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDateTimeReferenceData)
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    // Back to no reference: a restarted run must not follow the song of the
    // run before until its own producer delivers again.
    u32 Reset() override;
    // Until a producer has delivered one, the zero values name no date: a
    // date-time following them would fall back to 1970 once a song plays.
    bool HasReference() const { return m_bReceived; }
    i64 m_iBase = 0;
    i64 m_iReference = 0;
    i64 m_iSongTimeReference = 0;

private:
    bool m_bReceived = false;
};

// Where the game-time gameponent takes the audio-video latency from.
class ILatencySource {
public:
    virtual ~ILatencySource() = default;
    virtual bool IsCalibrating() = 0;
    virtual f32 GetCalibrationLatency() = 0;
    virtual f32 GetStoredLatency() = 0;
};

class CGameponentGameTime : public CGameponent_Base {
    ENGINE_TYPE(CGameponentGameTime)
public:
    ~CGameponentGameTime() override;
    u32 Update(f32 frameTime) override;
    u32 ResetDataStreams() override;
    // The activation hook: the record takes the latency.
    void OnActivate(ILatencySource* latency);
};

// The playback that time stretch drives: the current track's audio and
// video, and the sound engine's global speed parameter.
class ITimeStretchPlayback {
public:
    static constexpr u32 kSpeedParameter = 0x4803AFCC;
    virtual ~ITimeStretchPlayback() = default;
    virtual bool HasCurrentTrack() = 0;
    // Whether the track's audio and video asset records are fine; a failed
    // one is reported instead of switched.
    virtual bool IsAudioRecordFine() { return true; }
    virtual bool IsVideoRecordFine() { return true; }
    virtual void ReportFailedRecord(const char* /*which*/) {}
    virtual void SetAudioStretched(bool on) = 0;
    virtual void SetVideoStretched(bool on) = 0;
    virtual void SetGlobalParameter(u32 id, f32 value) = 0;
};

// The "DebugControlMap" control record of a player slot: per button its
// input flags (bit 0 went down this frame, bit 1 is down).
class IDebugControls {
public:
    static constexpr u32 kButtons = 12;
    virtual ~IDebugControls() = default;
    // False when the slot has no debug control record.
    virtual bool GetButtons(u32 slot, u8 (&buttons)[kButtons]) = 0;
};

class CTimeStretchGameponent : public CGameponent_Base {
    ENGINE_TYPE(CTimeStretchGameponent)
public:
    static constexpr f32 kPointsPerSecond = 20.0f;

    CTimeStretchGameponent() = default;
    CTimeStretchGameponent(ITimeStretchPlayback* playback, IDebugControls* controls)
        : m_pPlayback(playback), m_pControls(controls) {}

    u32 Update(f32 frameTime) override;
    u32 Shutdown() override;
    // Switches stretched playback, clamps to 25..200 and posts the scroll
    // speed override.
    void SetSpeed(f32 percentage);
    f32 GetSpeed() const { return m_fSpeed; }
    ITimeStretchPlayback* GetPlayback() const { return m_pPlayback; }
    IDebugControls* GetControls() const { return m_pControls; }

private:
    void SwitchPlayback(bool stretched);
    f32 m_fSpeed = 100.0f;
    ITimeStretchPlayback* m_pPlayback = nullptr;
    IDebugControls* m_pControls = nullptr;
};

class CGameponentAsynchronousDateTime : public CGameponent_Base {
    ENGINE_TYPE(CGameponentAsynchronousDateTime)
public:
    enum : u32 {
        kPausedByGameplay = 1u << 0,
        kPauseRequested = 1u << 1,
    };

    CGameponentAsynchronousDateTime() : CGameponentAsynchronousDateTime(0) {}
    // Ticks come from the source (the monotonic clock when none is given).
    explicit CGameponentAsynchronousDateTime(i64 startMs, ITickSource* ticks = nullptr);
    ~CGameponentAsynchronousDateTime() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    u32 Shutdown() override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    void SetStopped(bool stopped) { m_bStopped = stopped ? 1 : 0; }
    u32 GetPauseMask() const { return m_uPauseMask; }
    i64 GetCurrent() const { return m_iCurrent; }
    i64 GetOffset() const { return m_iOffset; }
    f64 GetPendingSeconds() const { return m_dPending; }
    CGameponentDateTimeData& GetOutput() { return m_output; }
    CGameponentDateTimeReferenceData& GetReference() { return m_reference; }

private:
    void OnPaused(u32, u32, u32, uptr);
    void OnUnpaused(u32, u32, u32, uptr);
    void OnPauseRequested(u32, u32, u32, uptr);
    void OnResumeRequested(u32, u32, u32, uptr);
    void OnForcePublish(u32, u32, u32, uptr);
    void OnOffsetRequested(u32, u32, u32, uptr);
    void Subscribe(bool on);

    u32 m_uPauseMask = 0;
    i64 m_iStart;
    i64 m_iCurrent;
    CGameponentDateTimeData m_output;
    i64 m_iOffset = 0;
    f64 m_dPending = 0.0;
    u8 m_bStopped = 0;
    ITickSource* m_pTicks;
    u64 m_uTicksPerSecond;
    u64 m_uLastSample;
    CGameponentDateTimeReferenceData m_reference;
    bool m_bSubscribed = false;
};

// The online service's clock.
class IOnlineClock {
public:
    virtual ~IOnlineClock() = default;
    virtual i64 GetCurrentTimeMs() = 0;
};

class CGameponentSynchronousDateTime : public CGameponent_Base {
    ENGINE_TYPE(CGameponentSynchronousDateTime)
public:
    CGameponentSynchronousDateTime() = default;
    explicit CGameponentSynchronousDateTime(IOnlineClock* clock) : m_pClock(clock) {}
    ~CGameponentSynchronousDateTime() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 PublishOutputData() override;
    u32 Shutdown() override;
    u32 GetOutputStreamSize() const override { return 1; }
    CGameponentDateTimeData& GetOutput() { return m_output; }

private:
    void OnForcePublish(u32, u32, u32, uptr);
    IOnlineClock* m_pClock = nullptr;
    CGameponentDateTimeData m_output;
    bool m_bSubscribed = false;
};

// Links a consumer's date-time data object to the published date-time
// through the set's listener group.
u32 LinkDateTimeInput(CGameponent_Data& receiver, CGameponentSet& set);
