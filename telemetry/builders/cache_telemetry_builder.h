#pragma once
// How well the streamed-content cache serves the game: hits, misses and
// their bytes, read from the game's stream-cache statistics and posted as
// "DATASET_CACHE" once per window of a little over a minute, in the session
// "SESSION_CACHE".
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class CacheTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kSession = "SESSION_CACHE";
    static constexpr const char* kDataSet = "DATASET_CACHE";
    static constexpr const char* kHits = "TELEMETRY_CACHE_NUM_CACHE_HITS";
    static constexpr const char* kMisses = "TELEMETRY_CACHE_NUM_CACHE_MISSES";
    static constexpr const char* kDuration = "TELEMETRY_CACHE_SAMPLE_DURATION";
    static constexpr const char* kHitBytes = "TELEMETRY_CACHE_NUM_HIT_BYTES";
    static constexpr const char* kMissedBytes = "TELEMETRY_CACHE_NUM_MISSED_BYTES";
    // A window ends at the first frame after more than this much bound time.
    static constexpr f32 kWindowSeconds = 60.0f;

    explicit CacheTelemetryBuilder(const STelemetryBuilderContext& context);
    ~CacheTelemetryBuilder() override;

    void Reset() override;
    void Update(f32 dt) override;
    void Begin() override;
    void End() override;

    f32 GetElapsed() const { return m_fElapsed; }

private:
    f32 m_fElapsed = 0.0f;
    TelemetryValue<u32> m_hits;
    TelemetryValue<u32> m_misses;
    TelemetryValue<f32> m_duration;
    TelemetryValue<u32> m_hitBytes;
    TelemetryValue<u32> m_missedBytes;
};

TelemetryBuilder* MakeCacheTelemetryBuilder(const STelemetryBuilderContext& context);
