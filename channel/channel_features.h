#pragma once
// The channel mode features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"

#include <atomic>
#include <vector>
#include "game/services/game_data.h"
#include "game/services/stream_cache_policy.h"

#include "channel/data/download_bank.h"
#include "channel/data/availability.h"
#include "channel/data/query_repository.h"

#include "channel/data/schedule.h"

#include "channel/data/channel_databases.h"

namespace ChannelFeatures {
// Installs the factory of every row of this subsystem with the game, and the
// session record's schedule step for the channel modes.
void Install();
}
