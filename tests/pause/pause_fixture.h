#pragma once
// A song session whose machine owns the real pause controller, the real
// dialog queues of the menu layer, and a menu host that keeps what the
// "GamePause" menus would show per stack.
#include "game/component/gameponent_set.h"
#include "game/session/hud_gameponents.h"
#include "game/session/pause_controller.h"
#include "tests/songstates/song_session_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/game/game_dialog_queue.h"

#include <map>

class CPauseSessionHost : public CTestSessionHost {
public:
    // Handed out as a raw owning pointer; the delete in DestroyPauseController is its counterpart.
    ISongPauseController* CreatePauseController() override { return new CGamePauseController(); }
    void DestroyPauseController(ISongPauseController* c) override { delete c; }
};

class CMenuHost : public IPauseHost {
public:
    bool menusLoad = true;
    std::string loadedFile;
    // Name of the menu on each stack; an empty string means the stack shows nothing.
    std::string menus[kStacks];
    u32 kinds[kStacks] = {};
    // A menu just entered is in its transition until the test settles it.
    bool idle[kStacks] = {true, true, true, true};
    // Port that owns each stack, -1 while nobody does.
    i32 owners[kStacks] = {-1, -1, -1, -1};
    bool pauseDown[3] = {};
    bool firstDown[3] = {};
    bool external = false, landscape = false, touchPlay = false, career = false, processorReady = true;
    bool onboarded = true, touchOnboarded = true, channel = false, concert = true, noSetlist = false;
    bool attached[3] = {};
    i32 idiom = 0, onAir = 0;
    u32 blockMask[3] = {};
    u32 exitDestination = 0;
    std::vector<std::string> log;

    bool Logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

    bool LoadMenuSystem(const char* file) override {
        loadedFile = file;
        return menusLoad;
    }
    const char* GetCurrentMenu(u32 s) override { return menus[s].c_str(); }
    u32 GetCurrentMenuKind(u32 s) override { return kinds[s]; }
    bool IsStackIdle(u32 s) override { return idle[s]; }
    i32 GetStackOwnerPort(u32 s) override { return owners[s]; }
    void SetStackOwnerPort(u32 s, i32 port) override { owners[s] = port; }
    // Only the menu names are cleared. The stack keeps its owner, kind and idle flag, so a menu
    // opened on it later still belongs to the same port.
    void CloseStack(i32 port) override {
        for (u32 s = 0; s < kStacks; ++s)
            if (owners[s] == port) menus[s].clear();
    }
    // A menu system whose closing runs over a transition keeps its current
    // menus until the transition ends.
    bool closeKeepsMenus = false;
    void CloseAllMenus() override {
        if (!closeKeepsMenus)
            for (auto& m : menus) m.clear();
        // Logged even when closeKeepsMenus holds the menus, so a test can see the request apart
        // from its effect.
        log.push_back("CloseAllMenus");
    }
    void SetLeaveRequested(u32 s) override { log.push_back("LeaveRequested " + std::to_string(s)); }
    void RestartChannelGameMode() override { log.push_back("RestartChannelGameMode"); }
    void SelectGuideEntry() override { log.push_back("SelectGuideEntry"); }
    void PushMenuSystem(u32 s) override { log.push_back("Push " + std::to_string(s)); }
    // The stack stays busy until the test sets idle[s] again, so code that waits for an idle stack
    // does nothing before that. The kind follows the name: "QPPauseMenu" contains "PauseMenu" and
    // gives kMenuPause, "PauseCountdown" does not and gives kMenuOther.
    void GoToMenu(u32 s, const char* menu) override {
        menus[s] = menu;
        idle[s] = false;
        kinds[s] = std::string(menu).find("PauseMenu") != std::string::npos ? kMenuPause : kMenuOther;
    }
    void SetNextMenuByName(u32 s, const char* menu, i32, u32) override { GoToMenu(s, menu); }
    void ShowDifficultyConfirm(u32 s) override { log.push_back("DifficultyConfirm " + std::to_string(s)); }
    bool IsPauseButtonDown(i32 p) override { return pauseDown[p]; }
    bool IsFirstButtonDown(i32 p) override { return firstDown[p]; }
    bool IsExternalDisplayActive() override { return external; }
    i32 GetUserInterfaceIdiom() override { return idiom; }
    bool IsLandscape() override { return landscape; }
    void RequestMenuOrientation() override { log.push_back("RequestMenuOrientation"); }
    u32 GetBlockMask(i32 p) override { return blockMask[p]; }
    void SetBlockBits(i32 p, u32 bits, bool on) override {
        if (on)
            blockMask[p] |= bits;
        else
            blockMask[p] &= ~bits;
    }
    void StartFadeToBlack() override { log.push_back("FadeToBlack"); }
    void OpenGuide(u32 withFade) override { log.push_back("OpenGuide " + std::to_string(withFade)); }
    bool IsTouchPlay() override { return touchPlay; }
    bool IsCareerPlay() override { return career; }
    void SetExitDestination(u32 d) override { exitDestination = d; }
    // An index past the three guitars reads as not attached instead of running off the array.
    bool IsGuitarAttached(u32 g) override { return g < 3 && attached[g]; }
    void ReconnectGuitars() override { log.push_back("ReconnectGuitars"); }
    void ResetGuitarAssignments() override { log.push_back("ResetGuitarAssignments"); }
    bool IsOnlineProcessorReady() override { return processorReady; }
    bool IsOnboardingComplete() override { return onboarded; }
    bool IsTouchOnboardingComplete() override { return touchOnboarded; }
    bool IsChannelType() override { return channel; }
    bool IsConcertType() override { return concert; }
    bool HasNoSetlist() override { return noSetlist; }
    i32 GetOnAirState() override { return onAir; }
};

// The running mode's gameponent set with the HUD's gameponent in it: a
// controller loaded while it is current links its data listeners into it.
class CHUDDataSet {
public:
    CHUDDataSet() {
        EXPECT_EQ(set.Initialise(8, nullptr), 0u);
        EXPECT_EQ(set.Add(&hud), 0u);
        set.GetListenerGroup().SubscribeAll();
        // Made current last, so a controller that looks the set up finds it filled and subscribed.
        CGameponentSet::SetCurrent(&set);
    }
    ~CHUDDataSet() {
        set.GetListenerGroup().UnsubscribeAll();
        set.Shutdown();
        // Cleared only while it is still this set; one made current since then is left in place.
        if (CGameponentSet::GetCurrent() == &set) CGameponentSet::SetCurrent(nullptr);
    }
    // A frame of the set: every gameponent publishes its data.
    void Publish() { set.Update(0.0f); }
    // The HUD's touch-pause button, as the HUD reports it, and the frame
    // that publishes it.
    void TouchPause() {
        CEventDataTouchPauseRequest touch;
        EventManager::Instance().Post(CEventName("EVENT_HUD_TOUCH_PAUSE_REQUESTED"), SEventArg::Payload(&touch));
        Publish();
    }

    // Declared before the set that refers to it, so it is destroyed after the set.
    CHUDToGameGameponent hud;
    CGameponentSet set;
};

class PauseSession : public SongSession {
public:
    void SetUp() override {
        SongSession::SetUp();
        // Installed after the base's set-up, so the machine a test makes later gets its pause
        // controller from pauseHost.
        ISongSessionHost::Install(&pauseHost);
        IPauseHost::Install(&menus);
        IGameDialogQueue::Install(&dialogs);
    }
    void TearDown() override {
        // Runs while the menus and dialogs are still installed, so calls made as the session ends
        // still find them.
        SongSession::TearDown();
        IGameDialogQueue::Install(nullptr);
        IPauseHost::Install(nullptr);
        // The setting is static and would otherwise carry over into the next test.
        CGamePauseController::SetAutoPause(0);
    }
    // A concert song in play with the controller loaded.
    CGamePauseController* Playing() {
        Make(kConcert);
        Frames(2);
        machine->RequestState(SongStates::kLeadIn);
        machine->Update(kFrame);
        // Lets the lead-in finish, so that RunTo can reach kPlaying.
        audio.leadInDone = true;
        EXPECT_TRUE(RunTo(SongStates::kPlaying));
        auto* c = dynamic_cast<CGamePauseController*>(machine->GetPauseController());
        // Load is repeated only for a controller without menus; it may still have none afterwards,
        // when the host cannot load the file.
        if (c && !c->HasMenus()) c->Load();
        return c;
    }
    CPlayer* Guitarist(i32 slot) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        // A player who is not activated cannot pause with the button.
        p->Activate();
        return p;
    }
    static void PostInt(const char* name, uptr v) {
        EventManager::Instance().Post(CEventName(name), SEventArg{kEventArgInteger, 0, v});
    }
    bool HeadPanel(i32 player, std::string& panel, u32& handle) {
        SSessionDialog d;
        // With no dialog queued for the player, panel keeps its old text.
        if (!dialogs.GetHead(player, d, handle)) return false;
        panel = d.panel.c_str();
        return true;
    }

    CPauseSessionHost pauseHost;
    CMenuHost menus;
    CGameDialogQueue dialogs;
};
