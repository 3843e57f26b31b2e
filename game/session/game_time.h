#pragma once
// The game clock of play: one record, advanced once per frame by the
// game-time gameponent and read by every part that judges or shows time.
// While a song plays it follows the current track's video stream, else its
// music player, and runs freely on the frame time where neither gives a
// time; a gap found when it takes up the music again is paid off 1 ms a
// frame. Two offsets (kind 0 and 1) come from the player's calibration and
// apply only while an external display is in use.
#include "core/base/types.h"

// What the clock reads of the current track's media. The track access
// installs one; without it there is no current track and the clock stands.
class IGameClockMedia {
public:
    enum EAssetState : i32 { kAssetReady = 0, kAssetFailed = 2 };
    struct SVideo {
        bool present = false;  // the track has a video stream
        bool playing = false;
        bool positionValid = false;
        f32 position = 0.0f;     // seconds
        f32 startOffset = 0.0f;  // the track's video start offset
    };
    struct SMusic {
        i32 assetState = -1;  // 0 ready, 2 failed, anything else not yet
        const char* path = "";
        bool playing = false;
        bool loaded = false;
        bool held = false;
        bool positionValid = false;
        f32 position = 0.0f;  // seconds
    };

    virtual ~IGameClockMedia() = default;
    // The track list's entry at its current index (an index of at most 3).
    virtual bool HasCurrentTrack() = 0;
    // A failed video asset reports its own error here.
    virtual void ReadVideo(SVideo& out) = 0;
    virtual void ReadMusic(SMusic& out) = 0;
    // The media time taken from the video: the sound engine's parameter
    // 0xA1BE6BFC and the game audio's track-analysis cursor follow it.
    virtual void OnVideoTime(f32 /*seconds*/) {}

    static IGameClockMedia* Get();
    static void Install(IGameClockMedia* media);
};

// Where the calibration comes from: the player's calibration record and the
// game data's settings. Without one installed every value is 0, nothing is
// stored, and play is not on the touch screen.
class IGameTimeCalibration {
public:
    enum : u32 { kHitWindow = 0, kAudioVideo = 1, kVocals = 2, kValues = 3 };
    virtual ~IGameTimeCalibration() = default;
    // Milliseconds: hit-window offset, audio/video offset, vocals.
    virtual void GetRecord(f32 (&values)[kValues]) = 0;
    virtual void SetRecord(const f32 (&values)[kValues]) = 0;
    // The game data's current settings (milliseconds).
    virtual f32 GetSetting(u32 which) = 0;
    virtual bool IsTouchGuitar() = 0;
    // Stores a setting under its lock and marks its observers changed, when
    // that setting is enabled.
    virtual void StoreSetting(u32 which, f32 ms) = 0;

    static IGameTimeCalibration* Get();
    static void Install(IGameTimeCalibration* calibration);
};

class CGameTimeRecord {
public:
    enum EOffset : u32 {
        kRaw = 0,               // plus offset 0
        kLatencyCorrected = 1,  // plus offset 1 (less the hit-window offset)
    };
    static constexpr f32 kCalibrationThreshold = 0.01f;  // ms; at or below: unset
    static constexpr f32 kMillisecond = 0.001f;
    static constexpr f32 kDriftStep = 0.001f;  // s per frame
    static constexpr f32 kDriftLimit = 1.0f;   // s
    static constexpr u32 kMediaTimeParameter = 0xA1BE6BFC;

    static CGameTimeRecord* Get();
    // Replaces any existing record with a zeroed one.
    static CGameTimeRecord* Create();
    static void Destroy();

    // One frame of the clock; see the file comment. Changes nothing without
    // a song state machine, outside lead-in, playing, paused, lead-out and
    // nothing-playing, while paused during gameplay, or without a track.
    void Update(f32 step);
    // Times, steps, drift and base offset to 0; offsets and calibration stay.
    void Reset();
    // Chooses the calibration values and sets the offsets from them.
    void ApplyCalibration();
    // Milliseconds; both offsets are 0 without an external display.
    void SetCalibrationOffsets(f32 hitWindowMs, f32 audioVideoMs);
    // The lead-in clears the base offset and its rebase flag.
    void ClearBaseOffset() {
        m_fBaseOffset = 0.0f;
        m_bRebase = 0;
    }

    f32 GetOffset(u32 kind) const { return kind == 0 ? m_fOffset0 : kind == 1 ? m_fOffset1 : 0.0f; }
    f32 GetGameTimeWithOffset(u32 kind) const { return m_fTime + GetOffset(kind); }
    f32 GetTime() const { return m_fTime; }
    f32 GetPreviousTime() const { return m_fPreviousTime; }
    f32 GetRawTime() const { return m_fRawTime; }
    f32 GetFrameStep() const { return m_fFrameStep; }
    // The frames the clock has run since its reset, one a frame even where
    // the media gave the time of the frame before: the music moves by whole
    // audio buffers, so times alone cannot tell one frame from the next.
    u32 GetFrames() const { return m_uFrames; }
    f32 GetDrift() const { return m_fDrift; }
    bool IsResyncPending() const { return m_bResync != 0; }
    f32 GetVideoOffset() const { return m_fVideoOffset; }
    f32 GetHitWindowOffset() const { return m_fHitWindowOffset; }
    f32 GetBaseOffset() const { return m_fBaseOffset; }

    // Places the clock at a time (tools and tests).
    void SetTime(f32 seconds) {
        m_fTime = m_fTimeCopy = seconds;
        m_fRawTime = seconds - m_fBaseOffset;
    }
    // Moves the clock on by one frame of the given length (tools and tests).
    void Step(f32 seconds) {
        m_fPreviousTime = m_fTime;
        SetTime(m_fTime + seconds);
        m_fFrameStep = seconds;
    }
    // The audio-video latency a game mode's activation hands over: readers
    // of kind 1 see the time less it.
    void SetLatency(f32 seconds) { m_fOffset1 = -seconds; }
    f32 GetLatency() const { return -m_fOffset1; }
    // The calibration switch: 0 makes offset 0 the audio/video offset less
    // the hit-window offset; otherwise (the default) offset 0 is the
    // audio/video offset alone.
    void SetCalibrationSwitch(u32 value) { m_uCalibrationSwitch = value; }

private:
    f32 m_fOffset0 = 0.0f;
    f32 m_fOffset1 = 0.0f;
    u32 m_uReserved = 0;
    f32 m_fFrameStep = 0.0f;
    f32 m_fTime = 0.0f;
    f32 m_fPreviousTime = 0.0f;
    f32 m_fRawTime = 0.0f;
    f32 m_fTimeCopy = 0.0f;
    f32 m_fFrameStepCopy = 0.0f;
    f32 m_fVideoOffset = 0.0f;
    f32 m_fHitWindowOffset = 0.0f;
    u32 m_bResync = 0;
    f32 m_fDrift = 0.0f;
    f32 m_fBaseOffset = 0.0f;
    u32 m_bRebase = 0;
    u32 m_uCalibrationSwitch = 1;
    u32 m_uFrames = 0;
};

// The record's operations under the names the play rules use.
CGameTimeRecord* CreateGameTimeRecord();
void DestroyGameTimeRecord();
f32 GetGameTimeOffset(const CGameTimeRecord* record, u32 kind);
// 0 without a record.
f32 GetGameTimeWithOffset(const CGameTimeRecord* record, u32 kind);
void ApplyGameTimeCalibration(CGameTimeRecord* record);
void SetGameTimeCalibrationOffsets(CGameTimeRecord* record, f32 hitWindowMs, f32 audioVideoMs);
void UpdateGameTimeRecord(CGameTimeRecord* record, f32 step);
void ResetGameTimeRecord(CGameTimeRecord* record);
