#pragma once
// Two waits the player sees: how long the game waited for the online
// service, and how long a channel change of the channel mode takes on
// average. Posted as "DATASET_QOE" from the builder's own session
// "SESSION_QOE" when the service becomes ready and after every completed
// channel change.
#include "core/base/types.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class QoeTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kSession = "SESSION_QOE";
    static constexpr const char* kDataSet = "DATASET_QOE";
    static constexpr const char* kCorventReady = "EVENT_CORVENT_READY";
    static constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
    static constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
    static constexpr const char* kConnectionTime = "TELEMETRY_QOE_CORVENT_CONNECTION_TIME";
    static constexpr const char* kAverageChannelChangeTime = "TELEMETRY_QOE_AVERAGE_CHANNEL_CHANGE_TIME";
    static constexpr const char* kNumChannelChanges = "TELEMETRY_QOE_NUM_CHANNEL_CHANGES";

    explicit QoeTelemetryBuilder(const STelemetryBuilderContext& context) : TelemetryBuilder(context) {}
    ~QoeTelemetryBuilder() override;

    void Reset() override;
    void Update(f32 dt) override;
    void Begin() override;
    void End() override;

    void OnCorventReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelChangeRequested(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelChangeCompleted(u32 context, u32 kind, u32 reserved, uptr value);

    bool IsChannelChangeRunning() const { return m_bChannelChangeRunning; }
    f32 GetChannelChangeTimer() const { return m_fChannelChangeTimer; }

private:
    void Subscribe(bool on);
    void Post();

    bool m_bChannelChangeRunning = false;
    f32 m_fChannelChangeTimer = 0.0f;
    TelemetryValue<f32> m_connectionTime;
    TelemetryValue<f32> m_averageChannelChangeTime;
    TelemetryValue<u32> m_numChannelChanges;
};

// What the host makes its builder with.
TelemetryBuilder* MakeQoeTelemetryBuilder(const STelemetryBuilderContext& context);
