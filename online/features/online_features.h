#pragma once
// The online-service clients features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "core/ref/ref_counted.h"
#include "core/time/ticks.h"
#include "game/services/feature_stand_in.h"
#include "online/clients/ab_testing.h"
#include "online/clients/geo_location.h"
#include "online/clients/marketing_service.h"
#include "online/clients/remote_file_system.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "online/clients/single_identity_mock.h"
#include "online/clients/user_groups.h"
#include "online/connect_steps.h"
#include "online/corvent_core.h"
#include "online/deferred_task_trigger.h"
#include "online/features/platform_processor.h"
#include "online/relay/link_code.h"
#include "online/relay/message_relay.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"

#include <string>

GAME_FEATURE_STAND_IN(TotemLeaderboard);
GAME_FEATURE_STAND_IN(TotemLeaderboardCache);

// The core services the registry's start registers: platform processor,
// online core (online/corvent_core.h), remote time provider, online-service
// processor (updated in group 1), network start-up arguments
// (online/connect_steps.h) and connection status (not updated).

// No fields and no operations.
class ConnectionStatus final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
};

namespace OnlineFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
// The registry's core services, installed as the registry's start-up registrar.
void InstallCoreServices();
// The same registration into a registry that has started already: each
// updated service starts at once with the heap.
void RegisterCoreServices(ServiceRegistry& registry, IAllocPool* heap);
// The game's three network start-up providers (network_init_providers.h),
// in order.
void AddNetworkInitProviders(NetworkInitArgs& args);
}
