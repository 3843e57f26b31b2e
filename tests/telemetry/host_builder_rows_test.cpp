// The game's builder host makes the purchase, video, QoS and QoE builders
// into slots 2 to 5, and its BeginAll and EndAll open and close their
// sessions.
#include "telemetry/builders/purchase_telemetry_builder.h"
#include "telemetry/builders/qoe_telemetry_builder.h"
#include "telemetry/builders/qos_telemetry_builder.h"
#include "telemetry/builders/video_telemetry_builder.h"
#include "tests/telemetry/builder_fixture.h"

#include <gtest/gtest.h>

namespace {

// Each slot is checked by dynamic_cast, so an empty slot and a slot holding another builder class
// fail alike.
TEST_F(BuilderTest, TheHostHoldsThePurchaseVideoQosAndQoeBuildersInSlotsTwoToFive) {
    TelemetryBuilderHost host;
    EXPECT_NE(dynamic_cast<PurchaseTelemetryBuilder*>(host.GetBuilder(2)), nullptr);
    EXPECT_NE(dynamic_cast<VideoTelemetryBuilder*>(host.GetBuilder(3)), nullptr);
    EXPECT_NE(dynamic_cast<QosTelemetryBuilder*>(host.GetBuilder(4)), nullptr);
    EXPECT_NE(dynamic_cast<QoeTelemetryBuilder*>(host.GetBuilder(5)), nullptr);

    // Pump() runs between BeginAll and the checks, and again after EndAll, so bindings and
    // sessions are looked at only once the fixture has pumped.
    host.BeginAll();
    Pump();
    for (u32 slot = 2; slot <= 5; ++slot) EXPECT_TRUE(host.GetBuilder(slot)->IsBound()) << slot;
    for (const char* session : {"SESSION_VIDEO", "SESSION_QOS", "SESSION_QOE"})
        EXPECT_TRUE(tracker.IsOpen(session)) << session;
    // The purchase builder has no session in the list above; its sign of life is the transaction
    // id, provided under SESSION_GAME.
    EXPECT_NE(directory->GetProvider(PurchaseTelemetryBuilder::kTransactionId, "SESSION_GAME"), nullptr);
    host.EndAll();
    Pump();
    for (u32 slot = 2; slot <= 5; ++slot) EXPECT_FALSE(host.GetBuilder(slot)->IsBound()) << slot;
    for (const char* session : {"SESSION_VIDEO", "SESSION_QOS", "SESSION_QOE"})
        EXPECT_FALSE(tracker.IsOpen(session)) << session;
    // Ending must also withdraw the provider, so the lookup that succeeded before EndAll now gives
    // null.
    EXPECT_EQ(directory->GetProvider(PurchaseTelemetryBuilder::kTransactionId, "SESSION_GAME"), nullptr);
}

}  // namespace
