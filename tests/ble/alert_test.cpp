// The shell's answer to Bluetooth being switched off: an alert with the
// localised texts, only while the game runs.
#include "tests/platform/shell_fixture.h"

#include "input/ble_discovery.h"
#include "platform/ble/sim_central.h"
#include "storage/localisation.h"

using namespace ShellTest;

using BluetoothOffAlert = ShellFixture;

TEST_F(BluetoothOffAlert, ShownOnlyInTheRunningStateAfterTheFirstCallback) {
    // The texts are set by hand so that the alert can be compared with known strings, and the
    // table is destroyed at the end of the test.
    CLocalisation::Get().SetText("STR_BLUETOOTH_OFF_TITLE", "Bluetooth is off");
    CLocalisation::Get().SetText("STR_BLUETOOTH_OFF_MESSAGE", "Switch it on to play with a guitar.");
    Ble::CQueue queue;
    CUserDefaults defaults;
    // The central takes the queue and the discovery takes the central, so they are declared in
    // that order and destroyed in reverse.
    Ble::CSimCentral central(queue);
    CBleDiscovery discovery(central, &defaults);

    AppDelegate& d = Launch();  // not running yet
    discovery.SetDiscoveryDelegate(&d);
    // The same on and off pair is played before and after the shell runs, so only the shell's
    // state can account for the different outcome.
    central.SetRadio(Ble::ECentralState::PoweredOn);
    central.SetRadio(Ble::ECentralState::PoweredOff);
    queue.RunPending();
    EXPECT_EQ(d.GetAlert(), nullptr);
    EXPECT_FALSE(m_log.Has("AppDelegate : Showing bluetooth disabled warning"));

    d.DidBecomeActive();
    // Two updates after activation bring the shell to kRunning, which is asserted before the radio
    // changes again.
    d.Update();
    d.Update();
    ASSERT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    central.SetRadio(Ble::ECentralState::PoweredOn);
    central.SetRadio(Ble::ECentralState::PoweredOff);
    queue.RunPending();
    EXPECT_TRUE(m_log.Has("AppDelegate : Showing bluetooth disabled warning"));
    ASSERT_NE(d.GetAlert(), nullptr);
    EXPECT_EQ(d.GetAlert()->GetTitle(), "Bluetooth is off");
    EXPECT_EQ(d.GetAlert()->GetMessage(), "Switch it on to play with a guitar.");
    // The count is asserted fatally because the next line indexes the first action.
    ASSERT_EQ(d.GetAlert()->GetActions().size(), 1u);
    EXPECT_EQ(d.GetAlert()->GetActions()[0].title, "OK");
    CLocalisation::Destroy();
}
