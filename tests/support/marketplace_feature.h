#pragma once
// A registry of its own with the online core services and the marketplace
// feature registered and updated, as the game sets them up.
#include "core/service/service_registry.h"
#include "online/features/online_features.h"
#include "shop/commerce/marketplace.h"

#include <gtest/gtest.h>

#include <memory>

namespace marketplacetest {

// Call under ASSERT_NO_FATAL_FAILURE; feature is the registered marketplace.
inline void StartRegistry(std::unique_ptr<ServiceRegistry>& registry, CorventProcessor*& processor,
                          CMarketplace*& feature) {
    OnlineFeatures::InstallCoreServices();
    registry = std::make_unique<ServiceRegistry>();
    registry->Initialise(nullptr, nullptr);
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

}  // namespace marketplacetest
