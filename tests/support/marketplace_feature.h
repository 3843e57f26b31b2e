#pragma once
// A registry of its own with the online core services and the marketplace
// feature registered and updated, as the game sets them up. The online core
// runs the SDK on the engine's default heap while the registry is started.
#include "core/memory/mem.h"
#include "core/service/service_registry.h"
#include "online/corvent_core.h"
#include "online/features/online_features.h"
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "shop/commerce/marketplace.h"

#include <gtest/gtest.h>

#include <memory>

namespace marketplacetest {

// Call under ASSERT_NO_FATAL_FAILURE; feature is the registered marketplace.
inline void StartRegistry(std::unique_ptr<ServiceRegistry>& registry, CorventProcessor*& processor,
                          CMarketplace*& feature) {
    OnlineFeatures::InstallCoreServices();
    registry = std::make_unique<ServiceRegistry>();
    registry->Initialise(Mem::DefaultHeap(), nullptr);
    processor = CorventProcessor::Find();
    ASSERT_NE(processor, nullptr);
    // Once online with a connected lobby the remote time provider would ask
    // the test server for the time; these tests read every request the
    // server gets themselves, so it stays registered but is not updated.
    IUpdatable* time = RemoteTimeProvider::Find();
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(registry->RemoveUpdatable(&time));
    feature = new CMarketplace();
    IRegistered* r = feature;
    ASSERT_TRUE(registry->RegisterFeature(CMarketplace::kKey, &r));
    IUpdatable* u = feature;
    ASSERT_TRUE(registry->AddUpdatable(&u, CMarketplace::kKey, 2, nullptr));
}

// The test's lobby as the connection's: the online core's accessors reach
// it. Not owned: DetachLobby hands it back.
inline void AttachLobby(lkLobbyService& service) { CorventGlobals::SetLobby(&service); }

// Before the registry's shutdown: the lobby leaves the online core (whose
// shutdown deletes the connection's lobby) and drops its connection while
// the SDK's memory is still the core's.
inline void DetachLobby(lkLobbyService& service) {
    if (CorventGlobals::GetLobby() == &service) CorventGlobals::SetLobby(nullptr);
    service.disconnect();
}

// The registry shut down and gone; the SDK back on the system allocator
// that the test's own SDK objects were made with.
inline void StopRegistry(std::unique_ptr<ServiceRegistry>& registry) {
    if (registry) registry->Shutdown();
    registry.reset();
    if (!lkSdkIsStarted()) lkSetMemoryHooks(nullptr, nullptr, nullptr);
}

}  // namespace marketplacetest
