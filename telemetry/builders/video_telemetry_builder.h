#pragma once
// How the streamed music video behaved, song by song: time at each quality
// level, level changes, time the test card stood in for the video, and how
// the first buffering went. Measured for songs with a scheduled track, in
// the builder's own session "SESSION_VIDEO", and posted as "DATASET_VIDEO"
// at each such song's end.
#include "core/base/types.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class VideoTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kSession = "SESSION_VIDEO";
    static constexpr const char* kDataSet = "DATASET_VIDEO";
    static constexpr const char* kQualityUp = "EVENT_VIDEOLOD_QUALITY_UP";
    static constexpr const char* kQualityDown = "EVENT_VIDEOLOD_QUALITY_DOWN";
    static constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
    static constexpr const char* kSongEnd = "EVENT_SONG_END";
    static constexpr const char* kTimeInLods = "TELEMETRY_VIDEO_TIME_SPENT_IN_LODS";
    static constexpr const char* kNumLodUps = "TELEMETRY_VIDEO_NUM_LOD_UPS";
    static constexpr const char* kNumLodDowns = "TELEMETRY_VIDEO_NUM_LOD_DOWNS";
    static constexpr const char* kTestCardTime = "TELEMETRY_VIDEO_TIME_TEST_CARD_VISIBLE";
    static constexpr const char* kSampleDuration = "TELEMETRY_VIDEO_SAMPLE_DURATION";
    static constexpr const char* kWaitingToBuffer = "TELEMETRY_WAITING_FOR_VIDEO_TO_BUFFER";
    static constexpr const char* kTimeToBuffer = "TELEMETRY_VIDEO_TIME_TO_BUFFER_INITIAL_VIDEO";
    static constexpr u32 kLevels = 3;

    explicit VideoTelemetryBuilder(const STelemetryBuilderContext& context) : TelemetryBuilder(context) {}
    ~VideoTelemetryBuilder() override;

    void Reset() override;
    void Update(f32 dt) override;
    void Begin() override;
    void End() override;

    void OnQualityUp(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQualityDown(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr value);

    bool IsSongActive() const { return m_bSongActive; }

private:
    void Subscribe(bool on);
    void AddToLevel(u32 level, f32 dt);

    TelemetryFloatList m_timeInLods;
    TelemetryValue<u32> m_numLodUps;
    TelemetryValue<u32> m_numLodDowns;
    TelemetryValue<f32> m_testCardTime;
    TelemetryValue<f32> m_sampleDuration;
    TelemetryValue<bool> m_waitingToBuffer;
    TelemetryValue<f32> m_timeToBuffer;
    bool m_bSongActive = false;
};

// What the host makes its builder with.
TelemetryBuilder* MakeVideoTelemetryBuilder(const STelemetryBuilderContext& context);
