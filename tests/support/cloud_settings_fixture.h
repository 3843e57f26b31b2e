#pragma once
// The main cloud configuration emptied around each test, with a registry
// that can hold its cloud feature, for settings that follow the cloud.
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"

#include <gtest/gtest.h>

#include <string>

class CloudSettings : public ::testing::Test {
protected:
    void SetUp() override {
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        m_listeners = CloudConfig::Main().GetListenerCount();
    }
    void TearDown() override {
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        registry.Shutdown();
    }
    void RegisterCloudConfig() {
        IRegistered* r = new CCloudConfigFeature(CloudConfig::Main());
        ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
    }
    void Load(const std::string& text) { ASSERT_TRUE(CloudConfig::Main().LoadText(text.c_str(), text.size(), "doc")); }

    ServiceRegistry registry;
    // The listeners the empty document had: what a test's objects add is above it.
    u32 m_listeners = 0;
};
