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
    feature = new CMarketplace();
    IRegistered* r = feature;
    ASSERT_TRUE(registry->RegisterFeature(CMarketplace::kKey, &r));
    IUpdatable* u = feature;
    ASSERT_TRUE(registry->AddUpdatable(&u, CMarketplace::kKey, 2, nullptr));
}

}  // namespace marketplacetest
