#pragma once
// A registry of its own with the online core services and the marketplace
// feature registered and updated, as the game sets them up; the online rig
// makes the processor's attempts.
#include "core/service/service_registry.h"
#include "online/corvent_processor.h"
#include "shop/commerce/marketplace.h"
#include "tests/support/online_rig.h"

#include <gtest/gtest.h>

#include <memory>

namespace marketplacetest {

// Call under ASSERT_NO_FATAL_FAILURE; feature is the registered marketplace.
// The rig shuts the registry down: reset it before the registry.
inline void StartRegistry(std::unique_ptr<ServiceRegistry>& registry, std::unique_ptr<onlinerig::COnlineRig>& rig,
                          CorventProcessor*& processor, CMarketplace*& feature) {
    registry = std::make_unique<ServiceRegistry>();
    rig = std::make_unique<onlinerig::COnlineRig>();
    ASSERT_NO_FATAL_FAILURE(rig->Start(*registry));
    processor = rig->processor();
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

}  // namespace marketplacetest
