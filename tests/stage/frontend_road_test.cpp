// The front end a player meets in the booted game, on the shipped data: the
// engine runs in this process as its program does (headless, booting into
// the front end), and its game object, the real one with a look at each
// frame's end, follows player 0's menus while select is pressed on the
// keyboard now and then, as a player would.
#include "app/application_thread.h"
#include "game/game.h"
#include "platform/online/sim_online_platform.h"
#include "platform/shell_input.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

int Main(int argc, char** argv);

namespace {

constexpr u32 kSelectKey = 4;  // A: the first fret, select in the UI control map
constexpr i32 kFrontEndState = 1;
// The reachability flags of a network that is up (not cellular).
constexpr u32 kReachable = 2;

struct SSeen {
    bool frontEnd = false;
    // Player 0's menus in the order they were current.
    std::vector<std::string> menus;
    bool dialogAtEnd = false;
};

class CFrontEndRoadGame final : public CGame {
public:
    explicit CFrontEndRoadGame(SSeen& seen) : m_seen(seen) {}

    u32 UpdateActive(f32 step) override {
        const u32 r = CGame::UpdateActive(step);
        if (r == 0 || m_bDone) return 0;
        if (GetGameState() != kFrontEndState) return 1;
        m_seen.frontEnd = true;
        m_wait += step;
        CFrontEndController* c = CFrontEndController::Find();
        CMenuSystem* system = c ? c->GetMenuSystem() : nullptr;
        const CMenu* current = system ? system->GetStack(0).current : nullptr;
        const std::string name = current ? current->id.c_str() : "";
        if (m_seen.menus.empty() || m_seen.menus.back() != name) m_seen.menus.push_back(name);
        // Select pressed for three frames every second and a half.
        m_press += step;
        if (m_press >= 1.5f) {
            ShellInput::SetKeyState(kSelectKey, true);
            m_held = 1;
            m_press = 0.0f;
        } else if (m_held && ++m_held > 3) {
            ShellInput::SetKeyState(kSelectKey, false);
            m_held = 0;
        }
        if (m_wait >= 30.0f) {
            m_seen.dialogAtEnd = CDialogManager::Exists() && CDialogManager::Get().IsAnyDialogActive();
            m_bDone = true;
        }
        return 1;
    }

private:
    SSeen& m_seen;
    f32 m_wait = 0.0f, m_press = 0.0f;
    u32 m_held = 0;
    bool m_bDone = false;
};

// The guitar search passes its checks once the platform reports the
// network (no platform game service is asked for), a select stands for a found guitar,
// the agreement's download finds no server and the stand-alone agreement
// opens with its fallback text; its "Accept" leads to the main menu. With
// the set-up still to do and no guitar, the main menu sends the player to
// the set-up's guitar pairing page, whose "Continue" leads to the touch
// tutorial; without the set-up the main menu leads to the concerts, whose first
// place holds the festival the bundle ships: its intro, not yet seen, waits
// for the player.
struct SRoadCase {
    const char* onboarding;
    std::vector<std::string> road;
};

class FrontEndRoad : public ::testing::TestWithParam<SRoadCase> {};

TEST_P(FrontEndRoad, TheGuitarSearchLeadsThroughTheAgreementToTheMainMenuAndOn) {
    char dir[] = "/tmp/frontend_road_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> args = {"engine", "--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                     std::string(dir) + "/documents", "--headless", "--frames", "6000",
                                     "--set", "BootToFEM=1", "--set", "UseGameCenter=0",
                                     "--set", std::string("EnableLiveOnboarding=") + GetParam().onboarding,
                                     "--set", "UseLocalQBLiveSWF=1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The network is up whatever this machine has: the platform processor
    // reads it from the stand-in.
    CSimOnlinePlatform platform;
    platform.SetReachability(kReachable);
    SSeen seen;
    // The first landing since the program started, whatever ran before.
    FrontEndStates::SetFirstEntry(true);
    TheGameLoop().GetApplication().SetGame(new CFrontEndRoadGame(seen));
    const int status = Main(int(args.size()), argv.data());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.frontEnd) << "the boot did not reach the front end";
    std::vector<std::string> road;
    for (const std::string& m : seen.menus)
        if (!m.empty()) road.push_back(m);
    EXPECT_EQ(road, GetParam().road);
    EXPECT_FALSE(seen.dialogAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Onboarding, FrontEndRoad,
    ::testing::Values(SRoadCase{"1", {"SearchForGuitars", "StandaloneEULAMenu", "MainMenu", "OnboardingGuitarPairingMenu",
                                       "TouchTutorialMenu"}},
                      SRoadCase{"0", {"SearchForGuitars", "StandaloneEULAMenu", "MainMenu", "ViredArozaz", "FestivalIntro"}}),
    [](const ::testing::TestParamInfo<SRoadCase>& info) {
        return std::string(info.param.onboarding[0] == '1' ? "SetUpToDo" : "NoSetUp");
    });

}  // namespace
