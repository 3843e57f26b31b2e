#pragma once
// The real telemetry layer behind the shop's values: a directory in its own
// registry, a primary user, and the shop's bridge installed, so that a value
// the shop registers lands in the user's session group.
#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/shop_telemetry_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ShopTelemetryTest : public ::testing::Test {
protected:
    static constexpr u32 kUser = 42;
    void SetUp() override {
        TelemetryStart::CreateDirectory(*registry, config, listener);
        ASSERT_NE(TelemetryDirectory::Find(), nullptr);
        TelemetrySession::SetPrimaryUser(kUser);
        CShopTelemetryBridge::Install(true);
    }
    void TearDown() override {
        CShopTelemetryBridge::Install(false);
        TelemetrySession::SetPrimaryUser(0xFFFFFFFFu);
        config.RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
    // The primary user's group id of a session.
    static std::string Group(const char* session) {
        TelemetrySessionRecord record;
        record.Set(kUser, session, "", false);
        return record.m_szId.c_str();
    }
    std::unique_ptr<ServiceRegistry> registry = std::make_unique<ServiceRegistry>();
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
};
