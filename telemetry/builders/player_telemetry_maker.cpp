/*
 * Creates the concrete recorders behind the player statistics interfaces; each call returns a new
 * object for the given player and keeps no pointer to it.
 */
#include "telemetry/builders/player_telemetry_maker.h"

#include "telemetry/builders/track_stats_telemetry.h"
#include "telemetry/builders/vanta_power_telemetry.h"
#include "telemetry/builders/track_results_telemetry.h"

ITrackStatsRecorder* PlayerTelemetryMaker::MakeTrackStats(CPlayer* player) { return new TrackStatsTelemetry(player); }
IVantaPowerRecorder* PlayerTelemetryMaker::MakeVantaPower(CPlayer* player) { return new VantaPowerTelemetry(player); }
ITrackResultsRecorder* PlayerTelemetryMaker::MakeTrackResults(CPlayer* player) { return new TrackResultsTelemetry(player); }
