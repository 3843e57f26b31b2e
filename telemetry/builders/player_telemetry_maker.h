#pragma once
// What the application installs for the players' statistics: each player's
// track statistics, vanta power and track results recorders.
#include "game/rules/score/player_telemetry.h"

class PlayerTelemetryMaker final : public IPlayerTelemetryMaker {
public:
    ITrackStatsRecorder* MakeTrackStats(CPlayer* player) override;
    IVantaPowerRecorder* MakeVantaPower(CPlayer* player) override;
    ITrackResultsRecorder* MakeTrackResults(CPlayer* player) override;
};
