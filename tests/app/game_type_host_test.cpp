// The game types' host the program installs: the handedness and vocals
// options go to the game data and the players' guitars, the players'
// preparation tells their guitars the grip, and the solo sections keep the
// guitar component's gem streams.
#include "app/game_type_host.h"
#include "app/hud_game_link.h"
#include "channel/channel_session.h"
#include "game/front/player_setup_services.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/solo_sections.h"
#include "tests/playersetup/playersetup_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

bool g_bGuitarAttached = true;

class ProgramGameTypeHost : public PlayerSetupTest::PlayerSetup {
protected:
    void SetUp() override {
        PlayerSetup::SetUp();
        AppGameTypeHost::Install();
        CPlayerSetupBindings::Install();
        SGameDataHooks hooks;
        hooks.pIsAnyBLEGuitarAttached = [] { return g_bGuitarAttached; };
        CGameData::SetHooks(hooks);
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        players = CGamePlayers::Create();
        Make();
    }
    void BeforeDestroy() override {
        holder.Clear();
        CGamePlayers::Destroy();
        data.reset();
        CGameData::SetHooks(SGameDataHooks());
        CPlayerServices::Install(nullptr);
        AppGameTypeHost::Uninstall();
        PlayerSetup::BeforeDestroy();
    }
    // Bob plays in slot 1 with guitar 1 claimed for him.
    CPlayer* AddBob() {
        setup->SetPlayerUser(1, kBob);
        EXPECT_TRUE(setup->AssignPendingController(Guitar(1)));
        EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob);
        return players->AddPlayer(1, 1u << kRoleGuitar, kBob);
    }
    struct SRecorder {
        std::vector<std::string> names;
        void Enabled(u32, u32, u32, uptr) { names.push_back("enabled"); }
        void Disabled(u32, u32, u32, uptr) { names.push_back("disabled"); }
    };

    std::unique_ptr<CGameData> data;
    CGamePlayers* players = nullptr;
    CGameTypeHolder holder;
};

// A player's handedness is saved for its slot and given to the guitar of
// its user, and the player's grip follows.
TEST_F(ProgramGameTypeHost, APlayersHandednessIsSavedAndReachesItsGuitar) {
    CPlayer* bob = AddBob();
    ASSERT_NE(bob, nullptr);
    for (const i32 value : {1, 0, 1}) {
        SetPlayerHandedness(bob, value);
        EXPECT_EQ(data->IsLeftyFlip(1), value);
        EXPECT_EQ(i32(Guitar(1)->GetLeftyFlip()), value);
        EXPECT_EQ(bob->GetGrip(), value);
    }
    TogglePlayerHandedness(bob);
    EXPECT_EQ(data->IsLeftyFlip(1), 0) << "a lefty grip toggles to regular";
    EXPECT_EQ(bob->GetGrip(), 0);
}

// Without a player the first player's saved setting flips from the one now
// active, which needs a connected guitar.
TEST_F(ProgramGameTypeHost, TheFirstPlayersSettingFlipsFromTheActiveOne) {
    struct SCase {
        const char* what;
        bool attached;
        i32 saved;
        i32 after;
    } cases[] = {
        {"regular, with a guitar", true, 0, 1},
        {"lefty, with a guitar", true, 1, 0},
        {"lefty, on the touch screen (regular in play)", false, 1, 1},
    };
    for (const SCase& c : cases) {
        g_bGuitarAttached = c.attached;
        data->SetLeftyFlip(0, c.saved);
        SetPlayerHandedness(nullptr, 0);
        EXPECT_EQ(data->IsLeftyFlip(0), c.after) << c.what;
    }
    g_bGuitarAttached = true;
}

// The players' preparation for a song tells each guitar player's guitar
// whether the player holds it flipped; the solo sections hold the guitar
// component's gem streams.
TEST_F(ProgramGameTypeHost, PreparingThePlayersTellsTheirGuitarsTheGrip) {
    CGuitarGameponent guitarComponent;
    CPlayer* bob = AddBob();
    ASSERT_NE(bob, nullptr);
    SetPendingGameType(0);
    CreatePendingGameType(holder, nullptr);
    auto* type = dynamic_cast<CGameType_Guitar*>(CurrentGameType);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(CGuitarGameponent::GetGemStream(0), nullptr);
    EXPECT_EQ(type->GetSoloSections()->GetGemStream(0), CGuitarGameponent::GetGemStream(0));
    EXPECT_EQ(type->GetSoloSections()->GetGemStream(1), CGuitarGameponent::GetGemStream(1));
    for (const i32 grip : {1, 0}) {
        bob->SetGrip(grip);
        Guitar(1)->SetLeftyFlip(u32(1 - grip));
        type->PreparePlayers();
        EXPECT_EQ(i32(Guitar(1)->GetLeftyFlip()), grip);
    }
    holder.Clear();
    TakePendingGameType();
}

// The vocals toggle flips the game data's option and says which way it
// went; any other request changes nothing.
TEST_F(ProgramGameTypeHost, TheVocalsToggleFlipsTheGameDatasOption) {
    SRecorder recorder;
    EventManager& events = EventManager::Instance();
    const EventDelegate on(&recorder, &SRecorder::Enabled), off(&recorder, &SRecorder::Disabled);
    events.Subscribe("EVENT_VOCAL_USER_TOGGLE_ENABLED", on);
    events.Subscribe("EVENT_VOCAL_USER_TOGGLE_DISABLED", off);
    ASSERT_FALSE(data->IsVocalsEnabled());
    SetVocalUserToggle(1);
    EXPECT_TRUE(data->IsVocalsEnabled());
    SetVocalUserToggle(0);
    SetVocalUserToggle(2);
    EXPECT_TRUE(data->IsVocalsEnabled());
    SetVocalUserToggle(1);
    EXPECT_FALSE(data->IsVocalsEnabled());
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"enabled", "disabled"}));
    events.Unsubscribe("EVENT_VOCAL_USER_TOGGLE_ENABLED", on);
    events.Unsubscribe("EVENT_VOCAL_USER_TOGGLE_DISABLED", off);
}

// The game types and the HUD ask the host whether the channel guide is
// open: the channel session record's guide answers, while it opens and shows.
TEST_F(ProgramGameTypeHost, TheGuideIsOpenWhileTheChannelSessionsGuideOpensOrShows) {
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    CQBTVSessionState& session = CQBTVSessionState::Get();
    session.Reset();
    EXPECT_FALSE(host->IsInGuide());
    session.GetGuide().SetGuideVisible(1, 0, nullptr);
    EXPECT_TRUE(host->IsInGuide());
    CAppHUDGameLink link;
    EXPECT_TRUE(link.IsGuideShowing());
    EXPECT_FALSE(link.IsGuideIdle());
    EXPECT_FALSE(link.IsGuideInOverlay());
    session.Reset();
    EXPECT_FALSE(host->IsInGuide());
    EXPECT_TRUE(link.IsGuideIdle());
    EXPECT_FALSE(link.IsGuideInOverlay());
}

// Closing or leaving, the guide is no longer open but not idle either: it
// covers the play as an overlay until its menus are gone.
TEST_F(ProgramGameTypeHost, AClosingOrLeavingGuideIsAnOverlayUntilItsMenusAreGone) {
    CQBTVSessionState& session = CQBTVSessionState::Get();
    CAppHUDGameLink link;
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leaving" : "closing");
        session.Reset();
        CQBTVGuideState& guide = session.GetGuide();
        guide.SetGuideVisible(true, 0, false, nullptr);
        ASSERT_TRUE(guide.IsInGuide());
        guide.SetGuideVisible(false, 0, leave, nullptr);
        EXPECT_EQ(guide.GetState(), leave ? CQBTVGuideState::kLeaving : CQBTVGuideState::kClosing);
        EXPECT_FALSE(link.IsGuideShowing());
        EXPECT_FALSE(link.IsGuideIdle()) << "the guide still has a state";
        EXPECT_TRUE(link.IsGuideInOverlay());
        guide.Update(0.016f);  // no menu left: closed
        EXPECT_EQ(guide.GetState(), CQBTVGuideState::kClosed);
        EXPECT_TRUE(link.IsGuideIdle());
        EXPECT_FALSE(link.IsGuideInOverlay());
    }
    session.Reset();
}

}  // namespace
