// What the HUD reads of the game through the composition root's link: the
// guitars' fret buttons, and neutral answers while no game type, clock or
// track exists; the touch screen the shell hosts.
#include "app/hud_game_link.h"
#include "core/platformhooks/platform_hooks.h"
#include "input/guitar_status.h"
#include "tests/platform/shell_fixture.h"

#include <gtest/gtest.h>

TEST(AppHUDGameLink, TheFretMaskIsTheAttachedGuitarsSixFretBits) {
    GuitarStatus::ResetAll();
    CAppHUDGameLink link;
    SGuitarStatus* first = GuitarStatus::Get(0);
    ASSERT_NE(first, nullptr);
    const struct {
        u32 attached, buttons, mask;
    } cases[] = {
        {0, 0x3F, 0},     // not attached: nothing pressed
        {1, 0, 0},
        {1, 0x01, 0x01},  // button bits 0, 4, 5 are the first group of three
        {1, 0x30, 0x06},
        {1, 0x0E, 0x38},  // bits 1, 2, 3 the second
        {1, 0x3F | 0xC000, 0x3F},  // strum bits are not frets
    };
    for (const auto& c : cases) {
        first->m_bBLEAttached.store(c.attached);
        first->m_iButtonState.store(c.buttons);
        EXPECT_EQ(link.GetFretMask(0), c.mask) << "buttons " << c.buttons;
        EXPECT_EQ(link.GetFretMask(1), 0u) << "the second guitar is not attached";
    }
    EXPECT_EQ(link.GetFretMask(2), 0u) << "no third guitar";
    GuitarStatus::ResetAll();
}

TEST(AppHUDGameLink, WithoutAGameItAnswersNeutrally) {
    CAppHUDGameLink link;
    CFixedString<260> path("unchanged");
    u32 key = 7;
    EXPECT_EQ(link.GetChartState(path, key), IHUDGameLink::kChartNone);
    EXPECT_STREQ(path.c_str(), "unchanged");
    EXPECT_EQ(link.GetChartHighwaySpeed(3), 1.0f);
    EXPECT_EQ(link.GetChartHighwaySpeed(-1), 1.0f);
    EXPECT_EQ(link.GetChartVocalSpeed(), 1.0f);
    EXPECT_EQ(link.GetGameTime(0), 0.0f);
    EXPECT_FALSE(link.IsGameTypeCurrent());
    EXPECT_FALSE(link.GameTypeHasNoSetlist());
    EXPECT_EQ(link.GetCurrentUser(), -1) << "no game: nobody signed in";
    EXPECT_FALSE(link.IsPortrait()) << "no screens: landscape";
    f32 w = 0.0f, h = 0.0f;
    EXPECT_FALSE(link.GetScreenSize(w, h));
    link.SetInGameLayerFlag(false);
    EXPECT_FALSE(link.GetInGameLayerFlag());
}

namespace {
i32 g_idiom = 0;
bool g_external = false;
i32 Idiom() { return g_idiom; }
bool External() { return g_external; }
}  // namespace

// Only the phone idiom is a phone; an unknown idiom and a tablet showing on
// a second screen are still tablets.
TEST(AppHUDGameLink, EveryIdiomButThePhonesIsATablet) {
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    shell.isExternalDisplayActive = &External;
    Platform::SetShell(shell);
    CAppHUDGameLink link;
    const struct {
        i32 idiom;
        bool external, tablet;
    } cases[] = {{0, false, false}, {1, false, true}, {-1, false, true}, {1, true, true}, {0, true, false}};
    for (const auto& c : cases) {
        g_idiom = c.idiom;
        g_external = c.external;
        EXPECT_EQ(link.IsTablet(), c.tablet) << "idiom " << c.idiom << " external " << c.external;
    }
    Platform::SetShell(SPlatformShell{});
    EXPECT_FALSE(link.IsTablet()) << "no shell: a phone";
}

TEST(AppHUDGameLink, InstallingItMakesItTheHUDsLink) {
    AppHUDGameLink::Install();
    EXPECT_EQ(&IHUDGameLink::Get(), &AppHUDGameLink::Get());
    AppHUDGameLink::Uninstall();
    EXPECT_NE(&IHUDGameLink::Get(), &AppHUDGameLink::Get());
}

// The touch screen the HUD maps its touch areas onto is the shell's main
// view in pixels; with no shell there is none.
using AppHUDTouchScreen = ShellTest::ShellFixture;

TEST_F(AppHUDTouchScreen, TheSizeIsTheShellsTouchScreenInPixels) {
    CAppHUDGameLink link;
    f32 w = -1.0f, h = -1.0f;
    EXPECT_FALSE(link.GetTouchScreenSize(w, h)) << "no shell yet";
    EXPECT_EQ(w, -1.0f);
    SScreenInfo retina;
    retina.width = 568;
    retina.height = 320;
    retina.scale = 2.0f;
    retina.modes = {{1136, 640}};
    m_windows.SetMainScreen(retina);
    Run();
    ASSERT_TRUE(link.GetTouchScreenSize(w, h));
    EXPECT_EQ(w, 1136.0f);
    EXPECT_EQ(h, 640.0f);
}
