// The pause controller on a real song session: pausing and the pause menus,
// the countdown and the dimming, the touch pause near a song's end, the
// deferred menu of a phone held in landscape, and the pause menus' answers.
#include "pause_fixture.h"

#include "core/time/ticks.h"
#include "game/config/touch_play.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/stage/stage_game_mode.h"

namespace {

// A channel type whose set list the test chooses.
class CTestChannelType final : public CGameType_Base {
public:
    bool HasNoSetlist() const override { return noSetlist; }
    bool noSetlist = false;
};

// Without a host of their own the controller's answers are the game's own
// facts: the current game type picks the menu file, the touch play flag is
// the game's, and the game data's block masks hold pausing back and take a
// drop-out's bit.
TEST(PauseHostDefaults, TheGameTypeTouchPlayAndBlockMasksAreTheGamesOwn) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    // Stacks owned by the port of their number; every other answer the default.
    struct SStacks final : IPauseHost {
        i32 GetStackOwnerPort(u32 s) override { return i32(s); }
    } host;
    IPauseHost::Install(&host);
    CGameType_Base* const before = CurrentGameType;
    CGamePlayers* players = CGamePlayers::Create();
    for (i32 slot : {0, 1}) players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1))->Activate();
    {
        CGameData data;
        ASSERT_EQ(CGameData::Get(), &data);
        CGamePauseController c;
        const struct {
            i32 typeIndex;  // -1: no game type
            bool noSetlist;
            bool concert, channel;
            const char* file;
        } types[] = {
            {-1, false, false, false, "UI_Phone/ViredArozaz/Pause/GamePause.xml"},
            {0, false, true, false, "UI_Phone/ViredArozaz/Pause/GamePause.xml"},
            {1, false, false, true, "UI_PHONE/QBTV/Pause/QBTVPause.xml"},
            {1, true, false, true, "UI_PHONE/QBTV/PlayerMenu/PlayerMenu.xml"},
        };
        CTestChannelType type;
        for (const auto& t : types) {
            SCOPED_TRACE(testing::Message() << "type " << t.typeIndex << " no set list " << t.noSetlist);
            type.SetTypeIndex(t.typeIndex);
            type.noSetlist = t.noSetlist;
            CurrentGameType = t.typeIndex < 0 ? nullptr : &type;
            EXPECT_EQ(host.IsConcertType(), t.concert);
            EXPECT_EQ(host.IsChannelType(), t.channel);
            EXPECT_EQ(host.HasNoSetlist(), t.noSetlist);
            // Outside the guide a channel without a set list is idle.
            EXPECT_EQ(host.IsChannelIdleOutsideGuide(), t.channel && t.noSetlist);
            EXPECT_EQ(CGamePauseController::IsGameplayActive(), !t.noSetlist);
            c.Load();
            EXPECT_STREQ(c.GetMenuFile(), t.file);
        }
        CurrentGameType = before;

        const bool touch = TouchPlay::IsActive();
        TouchPlay::SetActive(true);
        EXPECT_TRUE(host.IsTouchPlay());
        TouchPlay::SetActive(false);
        EXPECT_FALSE(host.IsTouchPlay());
        TouchPlay::SetActive(touch);

        EXPECT_TRUE(c.CanPause(0));
        data.SetBlockBits(1, 0x20, 0);
        EXPECT_FALSE(c.CanPause(0)) << "the game data's mask blocks the pause";
        data.SetBlockBits(0, 0x20, 0);
        EXPECT_TRUE(c.CanPause(0));
        CGamePauseController::DropOutPlayer(1);
        EXPECT_EQ(data.GetBlockMask(0), 4u) << "player 1's drop-out blocks player 0";
        EXPECT_FALSE(c.CanPause(0));
    }
    CGamePlayers::Destroy();
    IPauseHost::Install(nullptr);
}

TEST(PauseMenuFile, ChosenByDisplayIdiomAndGameType) {
    struct SCase {
        bool external;
        i32 idiom;
        bool channel, noSetlist;
        const char* file;
    };
    const SCase cases[] = {
        {false, 0, false, false, "UI_Phone/ViredArozaz/Pause/GamePause.xml"},
        {false, 0, true, true, "UI_PHONE/QBTV/PlayerMenu/PlayerMenu.xml"},
        {false, 1, true, false, "UI_TABLET/QBTV/Pause/QBTVPause.xml"},
        {false, 1, false, false, "UI_Tablet/ViredArozaz/Pause/GamePause.xml"},
        {true, 1, false, false, "UI_Console/ViredArozaz/Pause/GamePause.xml"},
        {true, 0, true, true, "UI_Console/QBTV/PlayerMenu/PlayerMenu.xml"},
        {false, 5, true, false, "UI/QBTV/Pause/QBTVPause.xml"},
        {false, 5, false, true, "UI/ViredArozaz/Pause/GamePause.xml"},
    };
    for (const SCase& c : cases)
        EXPECT_STREQ(CGamePauseController::ChooseMenuFile(c.external, c.idiom, c.channel, c.noSetlist), c.file)
            << c.external << " " << c.idiom << " " << c.channel << c.noSetlist;
}

using PauseControllerTest = PauseSession;

TEST_F(PauseControllerTest, PausePressOpensTheMenuDimsThenCountsDownAndResumes) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(menus.loadedFile, "UI_Phone/ViredArozaz/Pause/GamePause.xml");
    pauseHost.hasTrack = true;
    pauseHost.trackEnd = 100.0f;
    pauseHost.trackMode = 2;
    menus.pauseDown[0] = true;
    Frames(1);
    menus.pauseDown[0] = false;
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    EXPECT_EQ(menus.menus[0], "QPPauseMenu");
    EXPECT_EQ(menus.owners[0], 0);
    // The pause event pushed the paused song state.
    Frames(1);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    Frames(70);
    EXPECT_FLOAT_EQ(c->GetFade(), 1.0f);
    EXPECT_EQ(c->GetDarkeningAlpha(), 127);
    EXPECT_FLOAT_EQ(c->GetCountdown(), 4.0f);

    // Held first button on "PauseMenu": a press does not unpause.
    menus.idle[0] = true;
    menus.menus[0] = "PauseMenu";
    menus.firstDown[0] = true;
    menus.pauseDown[0] = true;
    Frames(1);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    menus.firstDown[0] = false;
    Frames(1);
    menus.pauseDown[0] = false;
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    EXPECT_EQ(menus.menus[0], "PauseCountdown");
    // The countdown runs down from 4 s; the fade falls only after it.
    Frames(128);
    EXPECT_FLOAT_EQ(c->GetCountdown(), 4.0f - 128 * kFrame);
    EXPECT_FLOAT_EQ(c->GetFade(), 1.0f);
    Frames(160);
    EXPECT_LT(c->GetCountdown(), 0.0f);
    EXPECT_LT(c->GetFade(), 1.0f);
    // The countdown menu's resume: the next update plays on with no dimming.
    c->RequestResume(0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kResumeNext);
    Frames(2);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    EXPECT_FLOAT_EQ(c->GetFade(), 0.0f);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
}

// The dimming and the countdown are one for the whole screen: they run on
// the frame's time however many players are paused or counting down.
TEST_F(PauseControllerTest, TheDimmingAndTheCountdownRunOnceAFrameForEveryPlayerPaused) {
    for (const i32 paused : {1, 2, 3}) {
        SCOPED_TRACE(paused);
        for (i32 p = 0; p < paused; ++p) Guitarist(p);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->HasMenus());
        for (i32 p = 0; p < paused; ++p) {
            ASSERT_TRUE(c->PausePlayer(p, false, true, 0, 0, false));
            menus.GoToMenu(u32(p), "QPPauseMenu");
            menus.owners[p] = players->GetPlayerAtIndex(p)->GetInputPort();
        }
        Frames(32);
        EXPECT_FLOAT_EQ(c->GetFade(), 0.5f) << "half a second into the dimming";
        Frames(40);
        ASSERT_FLOAT_EQ(c->GetFade(), 1.0f);
        for (i32 p = 0; p < paused; ++p) {
            c->CloseOverlays(p, false, false);
            ASSERT_EQ(c->GetPlayerPauseState(u32(p)), CGamePauseController::kCountdown);
        }
        Frames(128);
        EXPECT_FLOAT_EQ(c->GetCountdown(), 2.0f) << "two seconds into the countdown";
        EXPECT_FLOAT_EQ(c->GetFade(), 1.0f);
        Frames(160);
        EXPECT_FLOAT_EQ(c->GetCountdown(), 4.0f - 288 * kFrame);
        EXPECT_FLOAT_EQ(c->GetFade(), 1.0f - 32 * kFrame) << "half a second past the countdown";
        TearDown();
        SetUp();
    }
}

// A restart chosen from the pause menu comes while the player is paused:
// the restarted song must neither play under the darkening nor lose the
// next pause's menu.
TEST_F(PauseControllerTest, ARestartFromThePauseLeavesNoDimmingOrShownMenuBehind) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    Frames(70);
    ASSERT_EQ(c->GetDarkeningAlpha(), 127);
    ASSERT_TRUE(c->IsMenuShown());
    machine->RestartSong();
    menus.menus[0].clear();
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    Frames(2);
    EXPECT_EQ(c->GetDarkeningAlpha(), 0);
    EXPECT_FALSE(c->IsMultiPause());
    EXPECT_EQ(c->GetMoviePauseValue(), 0u);
    // The next pause may open its menu again.
    EXPECT_FALSE(c->IsMenuShown());
    EXPECT_FALSE(c->IsOpenWithoutPress());
}

TEST_F(PauseControllerTest, CalibrationMenusAndPopupDifficultyChangesDoNotUnpause) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    menus.idle[0] = true;
    menus.pauseDown[0] = true;
    menus.menus[0] = "GameplayCalibrationMenu";
    Frames(3);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    menus.menus[0] = "QBLivePopup";
    menus.kinds[0] = IPauseHost::kMenuPopup;
    c->GetDifficultyChange(0).SetNewValue(2);
    Frames(1);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    EXPECT_TRUE(menus.Logged("DifficultyConfirm 0"));
}

TEST_F(PauseControllerTest, TouchPauseNearTheEndWaitsUnlessTheSongIsAConcert) {
    struct SCase {
        i32 mode;
        f32 tolerance;
        bool pauses;
    };
    const SCase cases[] = {{2, 1.0f, true}, {0, 1.0f, false}};
    CHUDDataSet hud;
    for (const SCase& k : cases) {
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        pauseHost.hasTrack = true;
        pauseHost.trackEnd = 100.0f;
        pauseHost.trackMode = k.mode;
        pauseHost.tolerance = k.tolerance;
        CGameTimeRecord::Get()->SetTime(99.5f);
        hud.TouchPause();
        ASSERT_TRUE(c->IsTouchPauseRequested()) << "the HUD's data carries the touch";
        c->CheckTouchPause(0, true);
        EXPECT_EQ(c->GetPlayerPauseState(0) == CGamePauseController::kPaused, k.pauses) << k.mode;
        EXPECT_EQ(c->IsTouchPausePending(0), !k.pauses) << k.mode;
        // The check clears the HUD's flag each frame.
        hud.Publish();
        EXPECT_FALSE(c->IsTouchPauseRequested());
        machine->Destroy();
        machine = nullptr;
    }
}

// A touch pause waiting at a song's end is that song's: the song's end and a
// restart drop it, and the HUD's flag too, so the next song starts unpaused.
TEST_F(PauseControllerTest, AWaitingTouchPauseEndsWithItsSong) {
    struct SCase {
        const char* how;
        bool checkFirst;  // the wait is in the array, else still the HUD's flag
    };
    const SCase cases[] = {{"song end", true}, {"song end", false}, {"restart", true}, {"restart", false}};
    CHUDDataSet hud;
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.how << (k.checkFirst ? ", waiting" : ", flag only"));
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        pauseHost.hasTrack = true;
        pauseHost.trackEnd = 100.0f;
        pauseHost.trackMode = 0;
        pauseHost.tolerance = 1.0f;
        CGameTimeRecord::Get()->SetTime(99.5f);
        hud.TouchPause();
        if (k.checkFirst) {
            c->CheckTouchPause(0, true);
            ASSERT_TRUE(c->IsTouchPausePending(0));
        } else {
            ASSERT_TRUE(c->IsTouchPauseRequested());
        }
        if (std::string(k.how) == "restart") {
            machine->RestartSong();
        } else {
            CEventDataSongEnd end;
            EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end, kEventArgPayload2));
        }
        EXPECT_FALSE(c->IsTouchPausePending(0));
        EXPECT_FALSE(c->IsTouchPauseRequested());
        // The next song, early on.
        CGameTimeRecord::Get()->SetTime(10.0f);
        c->CheckTouchPause(0, true);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(PauseControllerTest, APhoneInLandscapeOpensTheMenuAtTheRotation) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    menus.landscape = true;
    ASSERT_TRUE(c->RequestPause(0, false));
    EXPECT_TRUE(c->IsShowDeferred());
    EXPECT_TRUE(menus.menus[0].empty());
    EXPECT_TRUE(menus.Logged("RequestMenuOrientation"));
    c->SetPendingPause(1);
    EXPECT_FALSE(c->IsPendingPause());
    menus.landscape = false;  // the orientation the game asked for
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(c->IsShowDeferred());
    EXPECT_EQ(menus.menus[0], "QPPauseMenu");
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
}

// A restart ends the pause whose menu waits for the rotation: the rotation
// after it opens no menu over the new song, and the pending pause is free
// to change again.
TEST_F(PauseControllerTest, ARestartDropsAMenuStillWaitingForTheRotation) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    menus.landscape = true;
    ASSERT_TRUE(c->RequestPause(0, false));
    ASSERT_TRUE(c->IsShowDeferred());
    machine->RestartSong();
    EXPECT_FALSE(c->IsShowDeferred());
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    c->SetPendingPause(1);
    EXPECT_TRUE(c->IsPendingPause());
    c->SetPendingPause(0);
    menus.landscape = false;
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(menus.menus[0].empty());
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// A pause whose menu waits for the rotation may end before the rotation
// comes: once the player plays on, the rotation opens no menu over the song
// and leaves the player playing, and the next pause gets its own menu.
TEST_F(PauseControllerTest, PlayingOnDropsTheMenuStillWaitingForTheRotation) {
    enum EResume { kUnpause, kReconnectContinue, kCountdownResume };
    struct SCase {
        EResume how;
        const char* name;
    };
    const SCase cases[] = {
        {kUnpause, "the unpause of a loading screen's end"},
        {kReconnectContinue, "the reconnect dialog's continue"},
        {kCountdownResume, "the countdown menu's resume"},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.name);
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        menus.landscape = true;
        menus.career = k.how == kReconnectContinue;  // a continue-only dialog
        ASSERT_TRUE(c->RequestPause(0, false));
        ASSERT_TRUE(c->IsShowDeferred());
        Frames(1);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
        switch (k.how) {
            case kUnpause:
                static_cast<ISongPauseController*>(c)->CloseOverlays(0);
                break;
            case kReconnectContinue: {
                c->ShowGuitarDisconnected(0);
                std::string panel;
                u32 handle = 0;
                ASSERT_TRUE(HeadPanel(0, panel, handle));
                ASSERT_EQ(panel, "ReconnectDialog");
                menus.attached[0] = true;
                ASSERT_TRUE(DialogTesting::Answer(handle, 1));
                break;
            }
            case kCountdownResume:
                c->RequestResume(0);
                break;
        }
        Frames(2);
        ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
        EXPECT_FALSE(c->IsShowDeferred());
        menus.landscape = false;
        EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
        EventManager::Instance().Dispatch();
        Frames(2);
        EXPECT_TRUE(menus.menus[0].empty());
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
        EXPECT_EQ(c->GetDarkeningAlpha(), 0);
        EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
        ASSERT_TRUE(c->RequestPause(0, false));
        EXPECT_EQ(menus.menus[0], "QPPauseMenu");
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(PauseControllerTest, MenuNamesFollowTheModeStackAndCareer) {
    CPlayer* p0 = Guitarist(0);
    CPlayer* p1 = Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->ShowPauseMenu(p1, 1, 1, 1));
    EXPECT_EQ(menus.menus[1], "QPPauseMenuP2");
    menus.channel = true;
    menus.noSetlist = true;
    EXPECT_TRUE(c->ShowPauseMenu(p1, 1, 1, 1));
    EXPECT_EQ(menus.menus[1], "PlayerPauseMenuP2");
    menus.noSetlist = false;
    EXPECT_TRUE(c->ShowPauseMenu(p0, 0, 0, 0));
    EXPECT_EQ(menus.menus[0], "OnDemandPauseMenu");
    // A singer gets no channel pause menu.
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 3);
    menus.menus[2].clear();
    EXPECT_FALSE(c->ShowPauseMenu(singer, 2, 2, 2));
    EXPECT_TRUE(menus.menus[2].empty());
}

TEST_F(PauseControllerTest, PlayerOneCannotPauseBehindPlayerZerosMenu) {
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->CanPause(1));
    ASSERT_TRUE(c->RequestPause(0, false));
    ASSERT_EQ(menus.kinds[0], u32(IPauseHost::kMenuPause));
    EXPECT_TRUE(c->CanPause(1)) << "the pause menus are popups";
    menus.kinds[0] = IPauseHost::kMenuOther;
    EXPECT_FALSE(c->CanPause(1));
    menus.kinds[0] = IPauseHost::kMenuPopup;
    EXPECT_TRUE(c->CanPause(1));
    // A queued dialog of any player holds every pause back.
    SSessionDialog d;
    d.owner = 3;
    ASSERT_NE(dialogs.Show(d), 0u);
    EXPECT_FALSE(c->CanPause(1));
    // And the block mask does too.
    dialogs.CloseAllDialogsForAllPlayers();
    menus.blockMask[1] = 4;
    EXPECT_FALSE(c->CanPause(1));
}

TEST_F(PauseControllerTest, WhilePausedAMenuOnTheStackOfThePlayersPortRefusesItsPause) {
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    // Stack 1 is player 1's by its number, though no port owns it yet.
    menus.menus[1] = "SomeMenu";
    menus.owners[1] = -1;
    EXPECT_FALSE(c->RequestPause(1, false));
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPlaying);
    menus.menus[1].clear();
    EXPECT_TRUE(c->RequestPause(1, false));
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPaused);
}

TEST_F(PauseControllerTest, ChannelModeRefusesAPauseWhileOnAir) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventDataGameModeStarted started;
    started.m_iGameMode = 2;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QB_STARTED"), SEventArg::Payload(&started, 5));
    EXPECT_EQ(c->GetGameModeId(), 2);
    for (i32 onAir : {1, 2}) {
        menus.onAir = onAir;
        EXPECT_FALSE(c->RequestPause(0, false));
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    }
    menus.onAir = 0;
    EXPECT_TRUE(c->RequestPause(0, false));
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
}

// In the channel mode a pending pause (the game's own, at a rotation on the
// highway) pauses once: kept, it paused the player again after every resume.
TEST_F(PauseControllerTest, InTheChannelModeAPendingPauseIsActedOnOnce) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventDataGameModeStarted started;
    started.m_iGameMode = 2;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QB_STARTED"), SEventArg::Payload(&started, 5));
    ASSERT_EQ(c->GetGameModeId(), 2);
    c->SetPendingPause(1);
    Frames(3);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    EXPECT_FALSE(c->IsPendingPause());
    // Played on the way a guide overlay closes, which leaves the flag alone.
    c->CloseOverlays(0);
    Frames(10);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown) << "counting down, not paused again";
    EXPECT_FALSE(c->IsPendingPause());
}

TEST_F(PauseControllerTest, SkipAnswerAppliesTheDifficultyAndRestartsTheMode) {
    CPlayer* p0 = Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    c->GetDifficultyChange(0).SetCurrentValue(1);
    c->GetDifficultyChange(0).SetNewValue(3);
    SSessionDialog keep;
    keep.owner = 0;
    keep.priority = 101;
    ASSERT_NE(dialogs.Show(keep), 0u);
    SSessionDialog other;
    other.owner = 1;
    ASSERT_NE(dialogs.Show(other), 0u);
    CEventRecorder events({"EVENT_GAMEMODE_REBOOT_REQUESTED"});
    SSessionDialog request;
    request.owner = 0;
    c->OnSkipConfirmed(request, 0x100);  // other options do nothing
    EXPECT_TRUE(events.names.empty());
    c->OnSkipConfirmed(request, CGamePauseController::kOptionConfirm);
    EXPECT_EQ(p0->GetMenuDifficulty(), 3);
    EXPECT_TRUE(menus.menus[0].empty());
    EXPECT_EQ(dialogs.GetCount(0), 1u);  // the error dialog stays
    EXPECT_EQ(dialogs.GetCount(1), 0u);
    ASSERT_EQ(events.names.size(), 1u);
}

TEST_F(PauseControllerTest, QuitAnswerChoosesTheExitDestination) {
    struct SCase {
        bool career;
        bool secondPlayer;
        bool bothAttached;
        u32 destination;
    };
    const SCase cases[] = {
        {false, false, false, 3}, {true, false, false, 5}, {false, true, false, 5}, {false, true, true, 3}};
    for (const SCase& k : cases) {
        Guitarist(0);
        if (k.secondPlayer) Guitarist(1);
        menus.career = k.career;
        menus.attached[0] = menus.attached[1] = k.bothAttached;
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        c->SetHUDMovie(&menus);
        CEventRecorder events({"EVENT_QUIT_SONG"});
        SSessionDialog request;
        c->OnQuitConfirmed(request, CGamePauseController::kOptionConfirm);
        EXPECT_EQ(menus.exitDestination, k.destination) << k.career << k.secondPlayer << k.bothAttached;
        EXPECT_EQ(events.names.size(), 1u);
        EXPECT_TRUE(menus.Logged("OpenGuide 1"));
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
    }
}

// The leave answer acts only on option 1 while player 0 is paused alone: a
// menu still current on stack 0 is asked to leave and every player's dialogs
// close; without one the channel mode starts afresh, and on air the guide's
// entry is selected again.
TEST_F(PauseControllerTest, LeaveAnswerLeavesThroughTheMenuOrRestartsTheChannel) {
    struct SCase {
        const char* name;
        u32 option;
        bool paused;
        bool menuStays;
        i32 onAir;
        std::vector<std::string> log;
        bool dialogsClosed;
    };
    const SCase cases[] = {
        {"other option", 0x100, true, false, 0, {}, false},
        {"player 0 playing", CGamePauseController::kOptionConfirm, false, false, 0, {}, false},
        {"menu stays", CGamePauseController::kOptionConfirm, true, true, 1,
         {"CloseAllMenus", "LeaveRequested 0"}, true},
        {"no menu, off air", CGamePauseController::kOptionConfirm, true, false, 0,
         {"CloseAllMenus", "RestartChannelGameMode"}, false},
        {"no menu, on air", CGamePauseController::kOptionConfirm, true, false, 2,
         {"CloseAllMenus", "RestartChannelGameMode", "SelectGuideEntry"}, false},
    };
    const std::vector<std::string> watched = {"CloseAllMenus", "LeaveRequested 0", "RestartChannelGameMode",
                                              "SelectGuideEntry"};
    for (const SCase& k : cases) {
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr) << k.name;
        if (k.paused) {
            ASSERT_TRUE(c->RequestPause(0, false)) << k.name;
        }
        if (k.menuStays) {
            ASSERT_FALSE(menus.menus[0].empty()) << "the pause opened its menu";
        }
        for (i32 owner : {0, 1, 3}) {
            SSessionDialog d;
            d.owner = owner;
            ASSERT_NE(dialogs.Show(d), 0u);
        }
        menus.closeKeepsMenus = k.menuStays;
        menus.onAir = k.onAir;
        menus.log.clear();
        c->OnLeaveConfirmed(SSessionDialog{}, k.option);
        std::vector<std::string> seen;
        for (const std::string& e : menus.log)
            if (std::find(watched.begin(), watched.end(), e) != watched.end()) seen.push_back(e);
        EXPECT_EQ(seen, k.log) << k.name;
        for (i32 owner : {0, 1, 3}) EXPECT_EQ(dialogs.GetCount(owner), k.dialogsClosed ? 0u : 1u) << k.name;
        dialogs.CloseAllDialogsForAllPlayers();
        menus.closeKeepsMenus = false;
        menus.onAir = 0;
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
    }
}

TEST_F(PauseControllerTest, VantaPowerSlotsFollowTheGuitarRoleIndex) {
    Guitarist(0);
    Guitarist(2);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventDataGuitarPlayerVantaPower e;
    e.m_iPlayerIndex = 2;
    e.m_tSlotInfo.m_szName.Assign("Overdrive");
    e.m_tSlotInfo.m_iPowerID = 7;
    EventManager::Instance().Post(CEventName("EVENT_VANTAPOWER_ENABLED"), SEventArg::Payload(&e));
    EXPECT_STREQ(c->GetVantaSlot(1).m_szName.c_str(), "Overdrive");
    EXPECT_EQ(c->GetVantaSlot(0).m_iPowerID, -1);
    // Another payload class is ignored.
    CEventDataPlayer other(0, nullptr);
    EventManager::Instance().Post(CEventName("EVENT_VANTAPOWER_ENABLED"), SEventArg::Payload(&other));
    EXPECT_EQ(c->GetVantaSlot(0).m_iPowerID, -1);
}

TEST(InventoryUpdated, ListensWhileItLives) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    auto post = [] { EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone); };
    {
        InventoryUpdatedCallback callback;
        post();
        post();
        EXPECT_EQ(callback.GetCalls(), 2u);
    }
    post();  // nobody is left to call
}

TEST_F(PauseControllerTest, RetryTutorialDialogAnswers) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventRecorder events({"EVENT_TUTORIAL_RESTART_DIALOG_SHOWN"});
    c->ShowRetryTutorialDialog(nullptr, 0);
    EXPECT_TRUE(c->IsMenuShown());
    EXPECT_EQ(events.names.size(), 1u);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_RETRYTUTORIAL_TITLE");
    EXPECT_EQ(head.defaultOption, CGamePauseController::kOptionNoRetry);
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionRetry));
    EXPECT_FALSE(c->IsMenuShown());
    EXPECT_TRUE(menus.Logged("FadeToBlack"));
}


// A game type that notes the players it is told resumed.
class CResumeProbeType final : public CGameType_Base {
public:
    void OnPlayerResumed(i32 player) override { resumed.push_back(player); }
    std::vector<i32> resumed;
};

// Unpause ends a player's own pause at once: its "GamePause" stack closes
// and it plays on; the song leaves its paused state only with the last
// pause, and a player that is not paused is left alone.
TEST_F(PauseControllerTest, UnpauseEndsThePlayersOwnPauseWithoutTheCountdown) {
    const struct {
        const char* what;
        bool slotOnePaused;
        bool slotZeroPaused;
        bool songPlaysOn;
    } cases[] = {
        {"slot 1 alone paused", true, false, true},
        {"slot 0 paused too", true, true, false},
        {"slot 1 not paused", false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        dialogs.CloseAllDialogsForAllPlayers();
        for (u32 s = 0; s < IPauseHost::kStacks; ++s) {
            menus.menus[s].clear();
            menus.owners[s] = -1;
        }
        CPlayer* first = Guitarist(0);
        CPlayer* second = Guitarist(1);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->HasMenus());
        CGameTypeHolder& holder = machine->GetGameTypeHolder();
        holder.Clear();
        auto* probe = new CResumeProbeType();
        ASSERT_TRUE(holder.Add(probe));
        CurrentGameType = probe;
        if (k.slotZeroPaused) {
            ASSERT_TRUE(c->PausePlayer(0, false, true, 0, 0, false));
            menus.GoToMenu(0, "QPPauseMenu");
            menus.owners[0] = first->GetInputPort();
        }
        if (k.slotOnePaused) {
            ASSERT_TRUE(c->PausePlayer(1, false, true, 0, 0, false));
            menus.GoToMenu(1, "PlayerProgressNotSavedMenuP2");
            menus.owners[1] = second->GetInputPort();
        }
        Frames(70);
        ASSERT_EQ(menus.menus[0], k.slotZeroPaused ? "QPPauseMenu" : "");
        if (k.slotOnePaused) {
            ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
            ASSERT_FLOAT_EQ(c->GetFade(), 1.0f);
        }
        // Its dialog is the caller's to dismiss.
        SSessionDialog d;
        d.owner = 1;
        ASSERT_NE(dialogs.Show(d), 0u);
        CEventRecorder events({"EVENT_GAMEPLAY_HAS_UNPAUSED", "EVENT_GAMEPLAY_HAS_PAUSED"});

        c->Unpause(1, false);
        EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPlaying);
        EXPECT_EQ(menus.menus[1], "") << "the stack of its port closed";
        EXPECT_EQ(dialogs.GetCount(1), 1u);
        EXPECT_EQ(c->GetPlayerPauseState(0),
                  k.slotZeroPaused ? CGamePauseController::kPaused : CGamePauseController::kPlaying);
        EXPECT_EQ(menus.menus[0], k.slotZeroPaused ? "QPPauseMenu" : "");
        const bool unpaused = k.slotOnePaused && !k.slotZeroPaused;
        EXPECT_EQ(events.names,
                  unpaused ? std::vector<std::string>{"EVENT_GAMEPLAY_HAS_UNPAUSED"} : std::vector<std::string>{});
        EXPECT_EQ(probe->resumed, unpaused ? std::vector<i32>{1} : std::vector<i32>{});
        EXPECT_FLOAT_EQ(c->GetFade(), k.slotZeroPaused ? 1.0f : 0.0f);
        Frames(2);
        EXPECT_EQ(machine->GetCurrentIndex(), k.songPlaysOn ? SongStates::kPlaying : SongStates::kPaused);
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

class CLoadingTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    u64 now = 1;
};

}  // namespace

// The stage's loading screen pauses a song that runs while it still waits,
// and its end lets the song play on.
TEST_F(PauseControllerTest, TheLoadingScreenResumesThePlayItPaused) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(machine->IsSongRunning());
    CLoadingTicks ticks;
    CStageLoadingScreen screen(&ticks);
    screen.Begin();
    ticks.now += 1000;
    ASSERT_TRUE(screen.Update(machine));
    ASSERT_TRUE(screen.IsActive());
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    // Its pause menu is open: the countdown to play on starts.
    screen.End();
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    c->RequestResume(0);
    Frames(2);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    // Ended without having paused: nothing is resumed.
    screen.Begin();
    screen.End();
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// Continue on the stage's disconnection dialog lets the song that the
// disconnection paused play on.
TEST_F(PauseControllerTest, ContinueAfterADisconnectionResumesThePausedSong) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    SViredArozazLaunchData launch;
    CGameModeViredArozaz mode(launch);
    c->Pause(0);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    SSessionDialog answered;
    mode.OnDisconnectDialogOption(answered, CGameModeViredArozaz::kDisconnectContinue);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    c->RequestResume(0);
    Frames(2);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// A movie's pause opens the pause menu at the player's press, unless the
// menu file did not load: then the pause goes on without any menu.
TEST_F(PauseControllerTest, AMoviesPauseOpensAMenuOnlyFromALoadedMenuFile) {
    const struct {
        bool menusLoad;
        const char* menu;
    } cases[] = {{true, "QPPauseMenu"}, {false, ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.menusLoad);
        for (u32 s = 0; s < IPauseHost::kStacks; ++s) {
            menus.menus[s].clear();
            menus.owners[s] = -1;
        }
        menus.log.clear();
        menus.pauseDown[0] = false;
        menus.menusLoad = k.menusLoad;
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        c->Load();
        ASSERT_EQ(c->HasMenus(), k.menusLoad);
        ASSERT_TRUE(c->PausePlayer(0, false, false, 1, 0, false));
        EXPECT_TRUE(menus.menus[0].empty());
        menus.pauseDown[0] = true;
        c->Update(kFrame);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
        EXPECT_EQ(menus.menus[0], k.menu);
        EXPECT_EQ(menus.Logged("Push 0"), k.menusLoad);
        // The next case plays a song of its own.
        machine->Destroy();
        machine = nullptr;
    }
}

namespace {
// A pending pause (what a rotation on the highway asks for) is one request:
// acted on once it can be, it pauses and lets play go on, instead of
// pausing and resuming the song every frame after.
TEST_F(PauseControllerTest, APendingPauseIsActedOnOnceWhenItCanBe) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventRecorder events({"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"});
    // A movie holds the game: the request waits.
    c->SetMoviePauseValue(1);
    c->SetPendingPause(1);
    Frames(3);
    EXPECT_TRUE(c->IsPendingPause());
    EXPECT_TRUE(events.names.empty());
    c->SetMoviePauseValue(0);
    Frames(10);
    EXPECT_FALSE(c->IsPendingPause());
    EXPECT_EQ(events.names, (std::vector<std::string>{"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"}));
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
}
}  // namespace
