#pragma once
// The game layer's named values as telemetry directory providers: each
// value is a provider of its own kind, registered in its session's group,
// so that the dispatchers read it and save storage keeps it with the
// session. A value that is not loadable neither stores nor takes back a
// stored value.
#include "game/services/game_telemetry_values.h"

class TelemetryProvider;

class CGameTelemetryValueBridge final : public IGameTelemetryValues {
public:
    IGameTelemetryValue* MakeValue(EGameValueKind kind, bool loadable) override;
    IGameTelemetryValue* MakeArray(EGameValueKind element, u32 capacity, bool loadable) override;
    // The directory provider behind a value this bridge made; null for any
    // other value.
    static TelemetryProvider* ProviderOf(IGameTelemetryValue& value);
};
