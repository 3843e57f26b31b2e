// The game types' host the program installs: the handedness and vocals
// options go to the game data and the players' guitars, the players'
// preparation tells their guitars the grip, and the solo sections keep the
// guitar component's gem streams.
#include "app/game_type_host.h"
#include "app/hud_game_link.h"
#include "channel/channel_session.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/session/qbtv_social.h"
#include "game/session/song_state_machine.h"
#include "online/clients/channel_offline_mode.h"
#include "storage/localisation.h"
#include "storage/stream/streamed_content.h"
#include "game/front/player_setup_services.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/game_clock.h"
#include "game/session/song_states.h"
#include "game/setlist/setlist_manager.h"
#include "game/session/solo_sections.h"
#include "game/session/song_state_machine.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"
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

// The channel's quit prompt holds while any player of an active menu system
// shows a menu or waits to enter one; a registered system that is not
// active does not count.
TEST_F(ProgramGameTypeHost, TheQuitPromptHoldsWhileAnActiveMenuIsOpenOrAboutToOpen) {
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->AnyMenuOpenOrPending()) << "no game UI";
    CGameUI ui;
    CMenuSystem system;
    CMenu* menu = new CMenu();
    ASSERT_TRUE(system.AddMenu(menu));
    ui.RegisterMenuSystem("GamePause", &system);
    CommonCallbacks::SetGameUI(&ui);
    struct SCase {
        const char* what;
        bool active;
        i32 player;
        bool open;
        u32 state;
        bool expected;
    };
    const SCase cases[] = {
        {"active, every stack idle and empty", true, 0, false, CMenuStack::kIdle, false},
        {"registered only, a menu shown", false, 2, true, CMenuStack::kIdle, false},
        {"active, player 3 shows a menu", true, 3, true, CMenuStack::kIdle, true},
        {"active, player 1 waits to enter one", true, 1, false, CMenuStack::kEnterPending, true},
        {"active, player 0 cools down after closing", true, 0, false, CMenuStack::kCooldown, false},
    };
    for (const SCase& c : cases) {
        if (c.active) ui.PushMenuSystem("GamePause", 0);
        CMenuStack& stack = system.GetStack(c.player);
        stack.current = c.open ? menu : nullptr;
        stack.state = c.state;
        EXPECT_EQ(host->AnyMenuOpenOrPending(), c.expected) << c.what;
        stack.current = nullptr;
        stack.state = CMenuStack::kIdle;
        ui.PopMenuSystem("GamePause", 0);
    }
    CommonCallbacks::SetGameUI(nullptr);
    ui.UnregisterMenuSystem("GamePause");
}

// The prompt reads player 0's select button in the form of the hand that
// plays: a lefty's select is its own entry of the map.
TEST_F(ProgramGameTypeHost, TheQuitPromptReadsPlayerZerosSelectButtonInTheHandsForm) {
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    CFeatureSet* map = setup->GetUIControlMap(0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(host->GetUIControlMap(false) & 1u, 0u);
    map->m_aButtons[UI_CONTROL_SELECT].Set(1.0f);
    EXPECT_EQ(host->GetUIControlMap(false) & 1u, 1u) << "went down this frame";
    EXPECT_EQ(host->GetUIControlMap(true) & 1u, 0u) << "the lefty entry is still up";
    map->m_aButtons[UI_CONTROL_SELECT].Set(1.0f);
    EXPECT_EQ(host->GetUIControlMap(false) & 1u, 0u) << "held, not pressed again";
    map->m_aButtons[UI_CONTROL_SELECT_LEFTY].Set(1.0f);
    EXPECT_EQ(host->GetUIControlMap(true) & 1u, 1u);
    setup.reset();
    EXPECT_EQ(host->GetUIControlMap(false), 0u) << "no set-up, no map";
}

// The channel type's entry sets the session record's channel flag.
TEST_F(ProgramGameTypeHost, TheChannelFlagGoesToTheSongStateMachinesSessionRecord) {
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    host->SetSessionChannelFlag(0);  // no machine: nothing to set, nothing breaks
    CSongStateMachine machine;
    ASSERT_EQ(CSongStateMachine::Get(), &machine);
    host->SetSessionChannelFlag(0);
    EXPECT_EQ(machine.GetSessionRecord().m_uChannel, 0u);
    host->SetSessionChannelFlag(1);
    EXPECT_EQ(machine.GetSessionRecord().m_uChannel, 1u);
}

// The channel type's entry lets the channel session look at its
// channel-change controls when the guitar on hardware port 0 is of a kind
// that has them (2, 6 or 7); a touch-screen guitar (8) or another kind
// switches them off again. The kind is the one the player set-up gives the
// port's guitar template.
TEST_F(ProgramGameTypeHost, TheChannelsEntrySwitchesItsControlsByTheKindOfPortZerosGuitar) {
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    CQBTVSessionState& session = CQBTVSessionState::Get();
    session.Reset();
    session.SetChannelControlsEnabled(false);
    CGameType_QBTV channel;
    struct SCase {
        i32 touchOverride;  // -1 none
        i32 defaultGuitar;
        u32 kind;
        bool controls;
    };
    const SCase cases[] = {
        {0, 7, 7, true},   {1, 7, 8, false}, {0, 2, 2, true},  {0, 3, 3, false},
        {0, 6, 6, true},   {0, 1, 1, false}, {0, 12, 2, true}, {1, 6, 8, false},
    };
    for (const SCase& c : cases) {
        setup->SetTouchGuitarOverride(c.touchOverride);
        config->DefaultP1Guitar = c.defaultGuitar;
        setup->ApplyGuitarIndicators();
        ASSERT_EQ(Guitar(0)->GetIndicator(), c.kind) << c.defaultGuitar << " " << c.touchOverride;
        EXPECT_EQ(host->QueryPortState(0), i32(c.kind));
        channel.SetState(0);
        EXPECT_EQ(session.AreChannelControlsEnabled(), c.controls) << "kind " << c.kind;
    }
    EXPECT_EQ(host->QueryPortState(7), -1) << "no such port";
    setup->SetTouchGuitarOverride(-1);
    session.SetChannelControlsEnabled(false);
    session.Reset();
}

// With the game configuration's dynamic-difficulty option on, preparing the
// players switches it on for each guitar player by its guitar position.
TEST_F(ProgramGameTypeHost, TheDynamicDifficultyOptionSwitchesItOnForEachGuitarPlayer) {
    CGuitarGameponent guitarComponent;
    CPlayer* bob = AddBob();
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(bob->GetRoleIndex(kRoleGuitar), 0);
    SetPendingGameType(0);
    CreatePendingGameType(holder, nullptr);
    ASSERT_NE(CurrentGameType, nullptr);
    data->SetDynamicDifficulty(0, 0);
    config->DynamicDifficulty = 0;
    CurrentGameType->PreparePlayers();
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0) << "option off";
    config->DynamicDifficulty = 1;
    CurrentGameType->PreparePlayers();
    EXPECT_EQ(data->GetDynamicDifficulty(0), 1);
    EXPECT_EQ(data->GetDynamicDifficulty(1), 0) << "nobody plays guitar 1";
    holder.Clear();
    TakePendingGameType();
}

// The channel's game type has a set list of its own unless the channel
// session plays the channel's schedule (set-list type 0).
TEST_F(ProgramGameTypeHost, TheChannelTypeHasASetlistUnlessTheSessionPlaysItsSchedule) {
    CGameType_QBTV channel;
    CQBTVSessionState& session = CQBTVSessionState::Get();
    session.Reset();
    struct SCase {
        i32 setlistType;
        bool noSetlist;
    };
    for (const SCase& c : {SCase{0, true}, SCase{3, false}, SCase{1, false}, SCase{0, true}}) {
        session.SetSetlistType(c.setlistType);
        EXPECT_EQ(channel.HasNoSetlist(), c.noSetlist) << c.setlistType;
    }
    session.Reset();
}

// The share texts take the artist and title of the song on the channel
// session's current slot.
TEST_F(ProgramGameTypeHost, ShareTextsNameTheSongOnTheChannelsCurrentSlot) {
    CQBTVSessionState& session = CQBTVSessionState::Get();
    session.Reset();
    CSongStateMachine* machine = CSongStateMachine::Create();
    SScheduledTrack track;
    track.m_szArtist.Assign("Foo, The");
    track.m_szTitle.Assign("Bar");
    session.AdvanceTrack(&track, nullptr);
    CLocalisation::Get().SetText("STR_TWEET_1", "@fan *ARTIST NAME* plays *SONG NAME*");
    CQBTVSocialMessages social;
    EXPECT_TRUE(social.BuildShareText(1));
    EXPECT_STREQ(social.GetSender(), "@fan");
    EXPECT_STREQ(social.GetMessage(), "The Foo plays Bar");
    // An empty slot names no song: nothing is built.
    session.Reset();
    CQBTVSocialMessages none;
    EXPECT_FALSE(none.BuildShareText(1));
    machine->Destroy();
    session.Reset();
}

// The local endpoint the channel asks for becomes the streamed-content
// service's base; an empty one changes nothing.
TEST_F(ProgramGameTypeHost, TheLocalEndpointBecomesTheStreamedContentBase) {
    CStreamedContentSystem* system = nullptr;
    ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, &system));
    ASSERT_NE(system, nullptr);
    IGameTypeHost* host = IGameTypeHost::Get();
    host->SetStreamedContentEndpoint("http://127.0.0.1:4488/local/");
    EXPECT_EQ(system->GetServerBase(), "http://127.0.0.1:4488/local/");
    host->SetStreamedContentEndpoint("");
    EXPECT_EQ(system->GetServerBase(), "http://127.0.0.1:4488/local/");
    SS::ReleaseSystem(system);
    SS::Shutdown();
}

// With the connection lost (no online service, no network) the channel's
// frame raises one connection-error dialog per entry, chosen from the
// offline-mode feature's status and the platform's sign-in.
TEST_F(ProgramGameTypeHost, ALostConnectionRaisesOneErrorPerEntry) {
    ServiceRegistry registry;
    IRegistered* mode = new QBTVOfflineMode();
    ASSERT_EQ(registry.RegisterFeature(QBTVOfflineMode::kKey, &mode), 1u);
    ASSERT_NE(QBTVOfflineMode::Find(), nullptr);
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CGameType_Base* saved = CurrentGameType;
    CurrentGameType = &channel;
    struct SErrors {
        std::vector<std::string> keys;
        void On(u32, u32 kind, u32, uptr payload) {
            if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, payload))
                keys.push_back(std::string(e->m_szOptionKey.c_str()) + " " + e->m_szDescriptionKey.c_str());
        }
    } errors;
    EventManager& events = EventManager::Instance();
    const EventDelegate on(&errors, &SErrors::On);
    events.Subscribe("ERROR_ONLINE", on);
    IGameTypeHost* host = IGameTypeHost::Get();
    EXPECT_EQ(host->UpdateConnectionStatus(), QBTVOfflineMode::kCategoryOfflinePlay);
    EXPECT_FALSE(host->IsOnline());
    EXPECT_FALSE(host->IsPlatformSignedIn());
    channel.CheckConnection();
    channel.CheckConnection();
    EXPECT_EQ(errors.keys,
              (std::vector<std::string>{"STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE STR_DIALOGDESCRIPTION_NETWORK_LOST"}));
    events.Unsubscribe("ERROR_ONLINE", on);
    CurrentGameType = saved;
    registry.Shutdown();
}

// Every song state keeps the set list of the session's current set-list
// manager as it was when the machine made the state, and the channel type's
// entry takes the current one; with no set-list manager running they hold
// none.
TEST_F(ProgramGameTypeHost, SongStatesAndTheChannelTypeKeepTheCurrentManagersSetlist) {
    CGameponentDateTimeData now;
    CQBTVSessionState::Get().Reset();
    CGameType_QBTV channel;
    ASSERT_EQ(CSetlistManager::GetCurrent(), nullptr);
    channel.SetState(0);
    EXPECT_EQ(channel.GetSetlist(), nullptr);
    {
        CSongStateMachine* machine = CSongStateMachine::Create();
        ASSERT_NE(machine, nullptr);
        for (u32 i = 0; i < CSongStateMachine::kStateCount; ++i)
            EXPECT_EQ(machine->GetState(i32(i))->GetSetlist(), nullptr) << i;
        machine->Destroy();
    }

    CSetlistManager manager(2, &now);
    manager.Assign("Rock Set", 1, 20, false);
    CSetlistManager::SetCurrent(&manager);
    CSongStateMachine* machine = CSongStateMachine::Create();
    ASSERT_NE(machine, nullptr);
    for (u32 i = 0; i < CSongStateMachine::kStateCount; ++i)
        EXPECT_EQ(machine->GetState(i32(i))->GetSetlist(), &manager.GetSetlist()) << i;
    channel.SetState(0);
    EXPECT_EQ(channel.GetSetlist(), &manager.GetSetlist());
    machine->Destroy();
    CSetlistManager::SetCurrent(nullptr);
    channel.SetState(0);
    EXPECT_EQ(channel.GetSetlist(), nullptr);
    CQBTVSessionState::Get().Reset();
}

// The concert type keeps the guitar component's pair of gem state tables as
// its guitar players' objects, and so do its solo sections.
TEST_F(ProgramGameTypeHost, TheConcertTypeKeepsTheGuitarComponentsGemStateTables) {
    CGuitarGameponent guitarComponent;
    SetPendingGameType(0);
    CreatePendingGameType(holder, nullptr);
    auto* type = dynamic_cast<CGameType_Guitar*>(CurrentGameType);
    ASSERT_NE(type, nullptr);
    for (u32 position = 0; position < 2; ++position) {
        CGemStateTable* table = CGuitarGameponent::GetGemStateTable(position);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(type->GetSoloSections()->GetGuitarPlayer(position), table) << position;
    }
    EXPECT_EQ(IGameTypeHost::Get()->GetGuitarPlayer(2), nullptr);
    holder.Clear();
    TakePendingGameType();
}

// Preparing the players for a song, and resetting them, starts each guitar
// player's gem states again; a guitar position nobody plays keeps its own.
TEST_F(ProgramGameTypeHost, PreparingAndResettingThePlayersClearTheirGemStates) {
    CGuitarGameponent guitarComponent;
    CPlayer* bob = AddBob();
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(bob->GetRoleIndex(kRoleGuitar), 0);
    SetPendingGameType(0);
    CreatePendingGameType(holder, nullptr);
    auto* type = dynamic_cast<CGameType_Guitar*>(CurrentGameType);
    ASSERT_NE(type, nullptr);
    CGemStateTable* bobs = CGuitarGameponent::GetGemStateTable(0);
    CGemStateTable* nobodys = CGuitarGameponent::GetGemStateTable(1);
    const struct {
        const char* what;
        void (*step)(CGameType_Guitar&);
    } steps[] = {
        {"prepare", [](CGameType_Guitar& t) { t.PreparePlayers(); }},
        {"reset", [](CGameType_Guitar& t) { t.Reset(); }},
    };
    for (const auto& s : steps) {
        for (CGemStateTable* t : {bobs, nobodys}) {
            t->SetHit(7, true);
            t->SetState(7, CGemStateTable::kFinished);
        }
        bobs->Clear();
        s.step(*type);
        EXPECT_EQ(bobs->GetCount(), CGemStateTable::kCapacity) << s.what;
        EXPECT_FALSE(bobs->GetHit(7)) << s.what;
        EXPECT_EQ(bobs->GetState(7), u32(CGemStateTable::kPending)) << s.what;
        EXPECT_TRUE(nobodys->GetHit(7)) << s.what << ": the unplayed position is left alone";
        EXPECT_EQ(nobodys->GetState(7), u32(CGemStateTable::kFinished)) << s.what;
    }
    holder.Clear();
    TakePendingGameType();
}

// A punishment gem's time is the start of that gem of the song in play on
// the guitar position's gem stream; an index past the song's gems is none.
TEST_F(ProgramGameTypeHost, APunishmentGemsTimeIsThatOfTheSongsGem) {
    IGameTypeHost* host = IGameTypeHost::Get();
    f32 t = -1.0f;
    EXPECT_FALSE(host->GetGemTime(0, 1, t)) << "no guitar component";
    CGuitarGameponent guitarComponent;
    GemRecord gems[3];
    const GemRecord* pointers[3];
    for (u32 i = 0; i < 3; ++i) {
        gems[i].m_uFlags = 59u | 4u << 11;
        gems[i].m_fTime = gems[i].m_fEnd = 2.0f + f32(i);
        pointers[i] = &gems[i];
    }
    const i32 slots[CGemStream::kWindows] = {0, -1};
    CGuitarGameponent::GetGemStream(0)->BeginSong(SGemArray{pointers, 3}, 1, slots, false);
    const struct {
        u32 position, index;
        bool found;
        f32 time;
    } cases[] = {{0, 1, true, 3.0f}, {0, 2, true, 4.0f}, {1, 2, true, 4.0f}, {0, 3, false, 0.0f}, {2, 1, false, 0.0f}};
    for (const auto& c : cases) {
        t = -1.0f;
        EXPECT_EQ(host->GetGemTime(c.position, c.index, t), c.found) << c.position << " " << c.index;
        if (c.found) EXPECT_EQ(t, c.time) << c.position << " " << c.index;
    }
}

}  // namespace
