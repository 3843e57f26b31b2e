#pragma once
// Completed awards that stand for an achievement, reported as
// "TELEMETRY_ACHIEVEMENT_UNLOCKED" events of "SESSION_GAME" through the
// host's queue. Never bound: it reports with or without a loaded save.
#include "telemetry/builders/telemetry_builder.h"

class AwardTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kEvent = "EVENT_AWARD_COMPLETED";
    static constexpr const char* kItem = "TELEMETRY_ACHIEVEMENT_UNLOCKED";
    static constexpr const char* kSession = "SESSION_GAME";
    // Achievement ids from this one up are not reported.
    static constexpr u32 kFirstUnreported = 50;

    using TelemetryBuilder::TelemetryBuilder;
    ~AwardTelemetryBuilder() override;

    // Listens on the calling thread; the host calls it right after making.
    void Subscribe();
    void OnAwardCompleted(u32 context, u32 kind, u32 reserved, uptr value);

private:
    bool m_bSubscribed = false;
};

// The host's maker: the builder, subscribed.
TelemetryBuilder* MakeAwardTelemetryBuilder(const STelemetryBuilderContext& context);
