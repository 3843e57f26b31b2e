#pragma once
// The calibration results the game data keeps for the telemetry session
// "SESSION_CALIBRATION": the player's audio, video and microphone
// calibration, whether the opening set was played, and the live
// calibration's progress. The session (progression layer) registers the
// values with their defaults when it opens and sets the active flag; the
// live calibration reads the flag and writes the values, which outlive its
// game modes. The offsets and flags come back from storage with the
// session; the figures of one calibration run do not.
#include "game/services/game_telemetry_values.h"

#include <atomic>
#include <cfloat>

class CCalibrationTelemetryGroup {
public:
    static constexpr const char* kSession = "SESSION_CALIBRATION";
    static constexpr f32 kMicDefault = -20.0f;

    CCalibrationTelemetryGroup() = default;
    // The values leave the telemetry directory as they go.
    virtual ~CCalibrationTelemetryGroup();
    CCalibrationTelemetryGroup(const CCalibrationTelemetryGroup&) = delete;
    CCalibrationTelemetryGroup& operator=(const CCalibrationTelemetryGroup&) = delete;

    // Every value under its name in the group, holding its default, in
    // the order below.
    void RegisterAll(const char* group);
    void UnregisterAll();
    // The session is open: the live calibration runs only then.
    bool IsActive() const { return m_bActive.load(); }
    void SetActive(bool active) { m_bActive.store(active); }

    TGameTelemetryValue<f32> audio{"TELEMETRY_AUDIO_CALIBRATION", true, 0.0f};
    TGameTelemetryValue<f32> video{"TELEMETRY_VIDEO_CALIBRATION", true, 0.0f};
    TGameTelemetryValue<f32> mic{"TELEMETRY_MIC_CALIBRATION", true, kMicDefault};
    TGameTelemetryValue<bool> playedOpeningSet{"TELEMETRY_LIVE_PLAYED_OPENING_SET", true, false};
    TGameTelemetryValue<bool> active{"TELEMETRY_LIVE_CALIBRATION_ACTIVE", true, false};
    TGameTelemetryValue<f32> minOffset{"TELEMETRY_CALIBRATION_MIN_AUDIO_OFFSET", false, FLT_MAX};
    TGameTelemetryValue<f32> maxOffset{"TELEMETRY_CALIBRATION_MAX_AUDIO_OFFSET", false, -FLT_MAX};
    TGameTelemetryValue<u32> strums{"TELEMETRY_CALIBRATION_NUM_STRUMS", false, 0u};
    TGameTelemetryValue<const char*> stage{"TELEMETRY_CALIBRATION_STAGE", false, ""};

private:
    std::atomic<bool> m_bActive{false};
};
