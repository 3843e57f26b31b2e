#pragma once
// The telemetry directory with the score telemetry bridged into it, as the
// game installs it.
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "tests/telemetry/telemetry_fixture.h"

class ScoreBridgeTest : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        IScoreTelemetry::Install(&bridge);
    }
    void TearDown() override {
        IScoreTelemetry::Install(nullptr);
        TelemetryTest::TearDown();
    }
    CScoreTelemetryBridge bridge;
};
