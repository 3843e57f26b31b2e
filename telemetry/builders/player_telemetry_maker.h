#pragma once
// What the application installs for the players' statistics: each player's
// track statistics and vanta power recorders.
#include "game/rules/score/player_telemetry.h"

class PlayerTelemetryMaker final : public IPlayerTelemetryMaker {
public:
    ITrackStatsRecorder* MakeTrackStats(CPlayer* player) override;
    IVantaPowerRecorder* MakeVantaPower(CPlayer* player) override;
};
