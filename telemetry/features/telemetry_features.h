#pragma once
// The telemetry and online message records features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"
#include "online/clients/config_listeners.h"
#include "online/clients/event_log_session_id.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/dispatchers/key_archive_dispatcher.h"
#include "telemetry/dispatchers/key_archive_interface.h"
#include "telemetry/records/online_facade.h"

#include <mutex>
#include <string>
#include <vector>

GAME_FEATURE_STAND_IN(CDiagnosticsDispatcher);

namespace TelemetryFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
}
