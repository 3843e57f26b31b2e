#pragma once
// Song purchases, reported as "TELEMETRY_SONG_UNLOCKED" events of
// "SESSION_GAME" through the host's queue. Never bound: it reports with or
// without a loaded save.
#include "telemetry/builders/telemetry_builder.h"

class SongPurchaseTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kEvent = "EVENT_TELEMETRY_SONG_PURCHASED";
    static constexpr const char* kItem = "TELEMETRY_SONG_UNLOCKED";
    static constexpr const char* kSession = "SESSION_GAME";

    using TelemetryBuilder::TelemetryBuilder;
    ~SongPurchaseTelemetryBuilder() override;

    // Listens on the calling thread; the host calls it right after making.
    void Subscribe();
    void OnSongPurchased(u32 context, u32 kind, u32 reserved, uptr value);

private:
    bool m_bSubscribed = false;
};

// The host's maker: the builder, subscribed.
TelemetryBuilder* MakeSongPurchaseTelemetryBuilder(const STelemetryBuilderContext& context);
