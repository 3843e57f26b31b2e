#pragma once
// The quality of the connection while the game is online: at the interval
// the cloud configuration gives ("QoSTelemetrySampleDuration", 300 s
// without it) a sample of the stream cache's bandwidth estimate, and at
// every online error a report of it, each posted as "DATASET_QOS" from the
// builder's own session "SESSION_QOS".
#include "core/base/types.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class QosTelemetryBuilder final : public TelemetryBuilder, public ICloudConfigListener {
public:
    static constexpr const char* kSession = "SESSION_QOS";
    static constexpr const char* kDataSet = "DATASET_QOS";
    static constexpr const char* kSampleDurationKey = "QoSTelemetrySampleDuration";
    static constexpr const char* kOnlineError = "ERROR_ONLINE";
    static constexpr f32 kDefaultSampleDuration = 300.0f;

    static constexpr const char* kEstimatedBandwidth = "TELEMETRY_QOS_ESTIMATED_BANDWIDTH_MBPS";
    static constexpr const char* kConfidence = "TELEMETRY_QOS_CONFIDENCE";
    static constexpr const char* kAverageError = "TELEMETRY_QOS_AVERAGE_ERROR";
    static constexpr const char* kSampleDuration = "TELEMETRY_QOS_SAMPLE_DURATION";
    static constexpr const char* kErrorTitle = "TELEMETRY_QOS_ONLINE_ERROR_TITLE";
    static constexpr const char* kErrorMessage = "TELEMETRY_QOS_ONLINE_ERROR_MESSAGE";
    static constexpr const char* kErrorSeverity = "TELEMETRY_QOS_ONLINE_ERROR_SEVERITY";
    static constexpr const char* kErrorType = "TELEMETRY_QOS_ONLINE_ERROR_TYPE";
    static constexpr const char* kErrorNumber = "TELEMETRY_QOS_ONLINE_ERROR_NUMBER";

    explicit QosTelemetryBuilder(const STelemetryBuilderContext& context);
    ~QosTelemetryBuilder() override;

    void Reset() override;
    void Update(f32 dt) override;
    void Begin() override;
    void End() override;
    // The cloud configuration's value node; without one the interval stays.
    virtual void OnCloudValue(const XmlElement* node);

    void OnCloudConfigChanged(const XmlElement* element) override { OnCloudValue(element); }
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr value);

    f32 GetSampleDuration() const { return m_fSampleDuration; }
    f32 GetElapsed() const { return m_fElapsed; }

    // The names of an error's priority and type; empty for a number the
    // table does not hold once.
    static const char* PriorityName(i32 priority);
    static const char* TypeName(i32 type);

private:
    void Post();

    f32 m_fSampleDuration = kDefaultSampleDuration;
    f32 m_fElapsed = 0.0f;
    TelemetryValue<f32> m_estimatedBandwidth;
    TelemetryValue<f32> m_confidence;
    TelemetryValue<f32> m_averageError;
    TelemetryValue<f32> m_sampleDuration;
    TelemetryString<128> m_errorTitle;
    TelemetryString<128> m_errorMessage;
    TelemetryString<32> m_errorSeverity;
    TelemetryString<32> m_errorType;
    TelemetryValue<u32> m_errorNumber;
    CloudConfig* m_pListenedConfig = nullptr;
};

// What the host makes its builder with.
TelemetryBuilder* MakeQosTelemetryBuilder(const STelemetryBuilderContext& context);
