// What drop-in and drop-out reads of a booted game object: the state the
// game is on its way to, so that leaving the guide while the game heads for
// it wakes nobody. Also the game object's guide and save spinner, as the
// game types' host and the game modes' services reach them.
#include "app/game_type_host.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/session/game_mode_qb.h"
#include "game/session/game_type_host.h"
#include "game/services/game_features.h"
#include "game/services/game_transitions.h"
#include "game/session/players.h"
#include "multiplayer/multiplayer_features.h"
#include "storage/cloud/cloud_config.h"
#include "tests/game_object/game_fixture.h"

#include <cstring>

namespace {
using DropInHostGame = GameFixture;
}  // namespace

TEST_F(DropInHostGame, TheTransitionStateIsTheGamesRequestThenItsWaitingTarget) {
    IDropInDropOutHost host;  // the game's own answers
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    EXPECT_EQ(host.GetTransitionState(), -1) << "no game";
    CGame& game = Booted();
    CGameTransitions* transitions = game.GetTransitions();
    ASSERT_NE(transitions, nullptr);
    transitions->ClearRequest();
    game.SetBootTarget(-1, 0);
    EXPECT_EQ(host.GetTransitionState(), -1) << "nothing pending";
    // The guide's state held back behind the fade to black.
    game.SetBootTarget(CGameTransitions::kFrontEnd, 0);
    EXPECT_EQ(host.GetTransitionState(), 1);
    transitions->StartFadeToBlack();
    EXPECT_EQ(host.GetTransitionState(), CGameTransitions::kReboot) << "a request not yet taken comes first";
    transitions->ClearRequest();
    EXPECT_EQ(host.GetTransitionState(), 1);
    game.SetBootTarget(-1, 0);
    game.Shutdown();
}

// Going to channel play after a fade deactivates every player of the game.
TEST_F(DropInHostGame, TheFadeToChannelPlayDeactivatesEveryPlayer) {
    CGame& game = Booted();
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    CPlayer* a = players->AddPlayer(0, 1u << kRoleGuitar, 3);
    CPlayer* b = players->AddPlayer(2, 1u << kRoleGuitar, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Activate();
    b->Activate();
    ASSERT_TRUE(a->IsActivated() && b->IsActivated());
    game.GetTransitions()->FadeOutAndDeactivatePlayers();
    EXPECT_FALSE(a->IsActivated());
    EXPECT_FALSE(b->IsActivated());
    EXPECT_EQ(game.GetTransitions()->GetRequestedState(), CGameTransitions::kChannelPlayStart);
    game.GetTransitions()->ClearRequest();
    game.Shutdown();
}

// Leaving play for the channel guide and the save spinner are the game
// object's own: the game types' host (the quit prompt, the online errors)
// and the mode services without answers of their own reach them.
TEST_F(DropInHostGame, TheGuideAndTheSaveSpinnerAreTheGameObjectsOwn) {
    CGame& game = Booted();
    CGameTransitions* transitions = game.GetTransitions();
    ASSERT_NE(transitions, nullptr);
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 3);
    ASSERT_NE(guitarist, nullptr);
    AppGameTypeHost::Install();
    ASSERT_NE(IGameTypeHost::Get(), nullptr);
    IGameModeServices modes;  // no answers of its own
    const struct {
        const char* who;
        void (*open)(IGameModeServices&);
    } cases[] = {
        {"game-type host, no fade", [](IGameModeServices&) { IGameTypeHost::Get()->OpenGuide(0); }},
        {"game-type host, fade", [](IGameModeServices&) { IGameTypeHost::Get()->OpenGuide(1); }},
        {"mode services", [](IGameModeServices& m) { m.OpenGuide(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        transitions->ClearRequest();
        guitarist->Activate();
        ASSERT_TRUE(guitarist->IsActivated());
        c.open(modes);
        EXPECT_FALSE(guitarist->IsActivated()) << "leaving play deactivates every player";
    }
    transitions->ClearRequest();
    const u32 before = transitions->GetSaveIndicatorReasons();
    modes.ShowSaveSpinner(2);
    EXPECT_EQ(transitions->GetSaveIndicatorReasons(), before | 2u);
    EXPECT_TRUE(transitions->GetSaveIndicator().IsShown());
    AppGameTypeHost::Uninstall();
    game.Shutdown();
}

// The song-end delay before multiplayer ends is the one the cloud gives the
// game's own multiplayer settings ("OnlineMultiplayer"), not a default.
TEST_F(DropInHostGame, TheSongEndDelayIsTheGamesOnlineMultiplayerSetting) {
    IDropInDropOutHost host;  // the game's own answers
    EXPECT_EQ(host.GetSongEndDelay(3.0f), 3.0f) << "no game: the fallback";
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kMultiplayerSettings, []() -> ICloudConfigListener* {
        return new MultiplayerSettingsListener();
    });
    CGame& game = Booted();
    EXPECT_EQ(host.GetSongEndDelay(3.0f), 0.0f) << "the settings' own value until the cloud gives one";
    const char kCloud[] =
        "<CloudConfig><OnlineMultiplayer><DisableInactivePlayerOnSongEndDelay>12.5"
        "</DisableInactivePlayerOnSongEndDelay></OnlineMultiplayer></CloudConfig>";
    CloudConfig::Main().LoadText(kCloud, std::strlen(kCloud), "test");
    EXPECT_EQ(host.GetSongEndDelay(3.0f), 12.5f);
    game.Shutdown();
    EXPECT_EQ(host.GetSongEndDelay(3.0f), 3.0f) << "the settings go with the game's features";
    CGameFeatures::ResetFactories();
    CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
}
