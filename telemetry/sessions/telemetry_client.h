#pragma once
// The game's telemetry data-set client. It is started once the save game
// has loaded and stopped when it is unloaded and by the game's teardown;
// its updates count only while it is started. It sends nothing yet: what
// it keeps is what it was told. Game-loop thread.
#include "game/game_host.h"

class CTelemetryClient final : public IGameTelemetryClient {
public:
    void Start() override;
    bool IsStarted() const override { return m_bStarted; }
    void Update(f32 step) override;
    // A stopped client stays stopped.
    void Stop() override;

    u32 GetStartCount() const { return m_uStarts; }
    u32 GetStopCount() const { return m_uStops; }
    // The updates while started, and their steps summed.
    u32 GetUpdateCount() const { return m_uUpdates; }
    f64 GetUpdatedSeconds() const { return m_dSeconds; }

private:
    bool m_bStarted = false;
    u32 m_uStarts = 0, m_uStops = 0, m_uUpdates = 0;
    f64 m_dSeconds = 0.0;
};
