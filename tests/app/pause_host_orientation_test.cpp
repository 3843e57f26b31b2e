// The engine's pause host tells the pause controller whether the phone lies
// sideways from the running shell's status bar, so a pause on a sideways
// phone waits for the screen to turn before its menu opens; a screen that
// cannot turn upright never holds the menu back.
#include "app/game_session_hooks.h"
#include "game/session/pause_controller.h"
#include "tests/platform/shell_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AppPauseHostOrientation : public ShellTest::ShellFixture {
protected:
    void SetUp() override {
        ShellTest::ShellFixture::SetUp();
        AppGameSessionHooks::Install();
    }
    void TearDown() override {
        AppGameSessionHooks::Uninstall();
        ShellTest::ShellFixture::TearDown();
    }
};

TEST_F(AppPauseHostOrientation, TheHostsLandscapeIsTheStatusBarOfAScreenThatCanTurnUpright) {
    IPauseHost& host = IPauseHost::Current();
    EXPECT_FALSE(host.IsLandscape()) << "no shell: upright";
    struct SCase {
        u32 width, height;
        bool turns;
    } cases[] = {{640, 1136, true}, {800, 800, true}, {1136, 640, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetMainScreenSize(c.width, c.height);
        AppDelegate& d = Run();
        for (const i32 bar : {Orientation::kLandscapeLeft, Orientation::kPortrait, Orientation::kLandscapeRight,
                              Orientation::kPortraitUpsideDown}) {
            d.m_iStatusBarOrientation = bar;
            const bool sideways = bar == Orientation::kLandscapeLeft || bar == Orientation::kLandscapeRight;
            EXPECT_EQ(host.IsLandscape(), sideways && c.turns) << bar;
        }
        m_delegate.reset();
    }
}

}  // namespace
