// The pause menu read from a menu file into a real "GamePause" menu system,
// opened by the real pause controller of a concert song in play, answered
// through the one dialog manager as a player would, and the difficulty
// change confirmations it and the controller share.
#include "app/game_type_host.h"
#include "audio/audio_asset_handlers.h"
#include "game/rules/score/player_statistics.h"
#include "game/services/game_data.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_track_ring.h"
#include "game/stage/channel_mode_host.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "storage/asset/asset_manager.h"
#include "tests/pause/pause_fixture.h"
#include "tests/storage/content_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/pause_menu.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Concrete menu definition for the test files to name in their "Class Type" attribute. It is
// registered with no fields of its own, so the Class, ID, Title, Transitions and Options
// properties that MenuFile and Load write have to be understood by the base type.
class CPauseTestMenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CPauseTestMenuDefinition)
};
ENGINE_REGISTER_TYPE(CPauseTestMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CPauseTestMenuDefinition>, &DeclareNoFields);

// The value is pasted in without escaping. That is what lets a whole Object(...) be nested as a
// property value, and it also means that a plain text containing < or & would be read as markup.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// The extra markup lands inside the same Class element, after ID and Text, so it can add further
// properties of the option but not a sibling element. Toggle relies on this.
std::string Option(const std::string& id, const std::string& text, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("ID", id) + Prop("Text", text) + more);
}
// Three objects are nested here: the menu option's Class property holds a popup option, whose
// Popup Option Class property holds the toggle. ToggleOf later finds that innermost object in the
// popup's request. The flag is written as the text TRUE or FALSE.
std::string Toggle(const std::string& id, const std::string& text, bool autoToggle) {
    return Option(id, text,
                  Prop("Class", Object("CQBLivePopupMenuOption",
                                       Prop("Popup Option Class",
                                            Object("CToggleDialogOption",
                                                   Prop("Auto Toggle", autoToggle ? "TRUE" : "FALSE"))))));
}
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
    return "<Menu>" + Object("CPauseTestMenuDefinition", Prop("Class", menuClass) + Prop("ID", id) + more) +
           "</Menu>";
}

// The host's menu calls go to the real menu system the test loaded.
class CSystemMenuHost final : public CMenuHost {
public:
    // Borrowed pointer; the fixture owns the system. It is null until Load has run and is cleared
    // again in TearDown before the system is deleted. The overrides that use it therefore check it
    // first and answer as for an empty stack, or do nothing.
    CMenuSystem* system = nullptr;
    // The returned pointer points into the menu's own id string, so it is good for as long as that
    // menu exists and keeps its id. A stack without a current menu gives an empty string, not
    // null.
    const char* GetCurrentMenu(u32 s) override {
        CMenu* m = system ? system->GetStack(i32(s)).current : nullptr;
        return m ? m->id.c_str() : "";
    }
    // The kind is told by a dynamic cast of the current menu, so classes derived from the popup
    // menu count as popups too. An empty stack and a plain menu such as the countdown both give
    // kMenuOther.
    u32 GetCurrentMenuKind(u32 s) override {
        CMenu* m = system ? system->GetStack(i32(s)).current : nullptr;
        if (!m) return kMenuOther;
        return dynamic_cast<CQBLivePopupMenu*>(m) ? kMenuPopup : kMenuOther;
    }
    // Without a system this answers false, so code that waits for an idle stack keeps waiting
    // instead of going on.
    bool IsStackIdle(u32 s) override { return system && system->IsStackSettled(i32(s)); }
    i32 GetStackOwnerPort(u32 s) override { return system ? system->GetStack(i32(s)).port : -1; }
    void SetStackOwnerPort(u32 s, i32 port) override {
        if (system) system->GetStack(i32(s)).port = port;
    }
    // The argument is a port, not a stack index: the stacks are searched for those whose owner has
    // that port, and more than one may match. If the test has moved a stack to another port, as
    // with port 5 below, a call with the old port closes nothing.
    void CloseStack(i32 port) override {
        for (u32 s = 0; system && s < kStacks; ++s)
            if (system->GetStack(i32(s)).port == port) system->Close(i32(s));
    }
    // The call is logged even when no system is loaded, so a test can tell that it was made apart
    // from whether there was anything to close.
    void CloseAllMenus() override {
        if (system) system->CloseAll();
        log.push_back("CloseAllMenus");
    }
    void GoToMenu(u32 s, const char* menu) override {
        if (system) system->GoToMenu(menu, i32(s));
    }
    void SetNextMenuByName(u32 s, const char* menu, i32, u32) override { GoToMenu(s, menu); }
    // The name is hashed for the lookup, as in the fixture's Menu(). The count is dropped silently
    // if there is no such menu or if it is not a CPauseMenu.
    void GivePauseMenuSetlistData(const char* menu, u32 trackCount) override {
        if (auto* m = system ? dynamic_cast<CPauseMenu*>(system->FindMenu(HashName(menu))) : nullptr)
            m->SetSkipTrackCount(trackCount);
    }
    bool IsTutorialSong() override { return tutorialSong; }
    // The set-list quit answer's way to the menu player 0 shows.
    void SetLeaveRequested(u32 s) override {
        // The base class handles the request first. The override then marks the pause menu that is
        // current on that stack at this moment; if another kind of menu is showing, nothing is
        // marked. The channel set-list test expects the mark to be back at 0 once the menu has
        // left.
        CMenuHost::SetLeaveRequested(s);
        if (auto* m = system ? dynamic_cast<CPauseMenu*>(system->GetStack(i32(s)).current) : nullptr)
            m->SetChannelRestartPending(1);
    }
    void RestartChannelGameMode() override {
        CMenuHost::RestartChannelGameMode();
        // This is a static call, so it needs no menu and works after the pause menu has left its
        // stack. The channel set-list test sees its effect through IsChannelRestart() and the
        // schedule's reset count.
        CPauseMenu::StartChannelGameMode(0);
    }
    bool IsPlatformSignedIn() override { return signedIn; }
    bool tutorialSong = false;
    bool signedIn = true;
};

// Hands back whatever type the test stores, 0 unless set. The premium show test switches it
// between 3 and 1 before the menu opens.
class CSetlistTypeSession final : public ISetlistChannelSession {
public:
    u32 GetSessionSetlistType() override { return type; }
    u32 type = 0;
};

// Counts resets instead of acting on them, so a test can show that the schedule was reset exactly
// once and not merely at least once.
class CScheduleHost final : public IChannelModeHost {
public:
    void ResetSchedule() override { ++resets; }
    u32 resets = 0;
};

// A microphone on port 0 without hardware behind it. Update is empty, so polling cannot change its
// state: it is connected or unplugged just where a test calls SetConnected or Disconnect.
class CMicrophone final : public CHWPeripheral {
public:
    CMicrophone() : CHWPeripheral(InputType::kMicrophone, 0) {}
    void Update(f32) override {}
};

// Shell calls the popup makes.
class CPauseHooks final : public CTestSessionHooks {
public:
    // Both overrides write into one list, with the argument in the text, for instance "SetCanPause
    // 0". A single comparison then checks the order, the values and that no further call came in
    // between.
    void SetCanPause(bool can) override { calls.push_back(std::string("SetCanPause ") + (can ? "1" : "0")); }
    void SetAllowSetCanPause(bool allow) override {
        calls.push_back(std::string("SetAllowSetCanPause ") + (allow ? "1" : "0"));
    }
    std::vector<std::string> calls;
};

// Several tests run TearDown and SetUp between the rounds of a loop, so the two must work as a
// pair within one test as well as around it. Members such as host, hooks and setlistTracks are not
// rebuilt by this. A value set on them, or text in host.log, carries over into the next round
// unless the test sets it again.
class PauseMenuTest : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        // The temporary directory becomes the root "/", so a file that Write puts under "ui/" is
        // what the loader finds for "UI/...". The files must exist there before a menu system is
        // loaded.
        desc.tBasePath.Assign(m_dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        DialogTesting::Reset();
        IPauseHost::Install(&host);
        GameHost::SetSessionHooks(&hooks);
        ISetlistChannelSession::Install(&session);
        SInputManagerDesc input;
        ASSERT_NE(InputManager::Create(&input), nullptr);
        // Made anew in each SetUp, so saved settings such as lefty flip or vocals do not pass from
        // one round of a loop to the next. Tests that change a setting do so after this point and
        // before Paused(), so that the menu opens with it.
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        dataSet = std::make_unique<CHUDDataSet>();
    }
    void TearDown() override {
        // The order matters from here on. The microphone is a peripheral, so it goes while the
        // input manager still exists, and the state machine goes before dataSet, because the
        // controller has linked its data into that set.
        mic.reset();
        if (machine) machine->Destroy();
        machine = nullptr;
        dataSet.reset();
        // Cleared before the system is deleted, so a host call made while the menus are being
        // destroyed finds no system instead of one that is half gone.
        host.system = nullptr;
        system.reset();
        DialogTesting::Reset();
        data.reset();
        // Puts back empty hooks. Otherwise GuitarAttached, installed by one test, would still
        // report a guitar to the tests that run after it.
        CGameData::SetHooks(SGameDataHooks());
        AppGameTypeHost::Uninstall();
        IChannelModeHost::Install(nullptr);
        InputManager::Destroy();
        ISetlistChannelSession::Install(nullptr);
        GameHost::SetSessionHooks(nullptr);
        AudioAssets::ReleaseHandlers();
        // The fixture's own reference to the file handler is dropped before the asset manager and
        // archive table are destroyed. The file systems' manager, m_fsm, goes after them.
        m_generic.Reset();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        m_fsm.reset();
        PauseSession::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = m_dir.Path() / rel;
        // Missing folders are made on the way. The file is truncated, so a second Load in the same
        // test replaces the earlier menus instead of adding to them.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    // The pause menus under their names, the countdown, and the popup's
    // options as the pause menu definitions write them.
    void Load() {
        // This list fixes the option count of 8 and the indexes IndexOf returns: Continue is 0,
        // Skip is 2, Vocals is 7. LeftyFlip and Vocals differ on purpose in Auto Toggle, so both
        // settings are covered by the two toggle tests.
        const std::string options =
            Prop("Options", Values({Option("Continue", "STR_CONTINUE"), Option("Restart", "STR_RESTART"),
                                    Option("Skip", "STR_SKIP"), Option("Difficulty", "STR_DIFFICULTY"),
                                    Option("Quit", "STR_QUIT"), Option("DropOut", "STR_DROPOUT"),
                                    Toggle("LeftyFlip", "STR_TOGGLELEFTYFLIP", false),
                                    Toggle("Vocals", "STR_TOGGLEVOCALS", true)}));
        std::vector<std::string> files;
        for (const char* name : {"QPPauseMenu", "QPPauseMenuP2", "OnDemandPauseMenu"}) {
            std::string file = name;
            // The names are lowered for the disk while the paths listed in the menu system keep
            // their capitals, so reading depends on the path being lowered or on a disk that
            // ignores case. The cast is needed because tolower is undefined for a negative char.
            for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            Write("ui/" + file + ".xml",
                  MenuFile(Object("CPauseMenu", Prop("Popup Id P2", "GenericDialogP2")), name,
                           Prop("Title", "STR_PAUSED") + Prop("Transitions", Values({"PauseCountdown"})) + options));
            files.push_back(std::string("UI/") + name + ".xml");
        }
        Write("ui/countdown.xml", MenuFile(Object("CMenu"), "PauseCountdown", ""));
        files.push_back("UI/Countdown.xml");
        // Written last because it lists the paths collected above. For the three pause menus and
        // the countdown that makes four files, all on disk before the load below follows the list.
        Write("ui/gamepause.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", Values(files))) + "</MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/GamePause.xml"));
        ASSERT_TRUE(system);
        // From here the host's answers describe real stacks. This must precede a pause, since the
        // controller asks the host which menu is showing and tells it which menu to open.
        host.system = system.get();
        // Registers the four panel names for the indexes 0 to 3, 16 templates in all, so a dialog
        // naming one of these panels finds its template for whichever player it is shown to.
        for (i32 p = 0; p < 4; ++p)
            for (const char* panel : {"GenericDialog", "GenericDialogP2", "QBLiveGenericDialog", "QBLiveGenericDialogP2"})
                DialogTesting::AddTemplate(panel, p);
    }
    // Gives null both when the name is unknown and when the menu found is not a CPauseMenu. Tests
    // assert on the result before they use it.
    CPauseMenu* Menu(const char* name = "QPPauseMenu") {
        return dynamic_cast<CPauseMenu*>(system->FindMenu(HashName(name)));
    }
    void MenuFrames(int n = 3) {
        for (int i = 0; i < n; ++i) {
            // Menus are updated before dialogs, so a popup opened by a menu is taken up in the
            // same frame. The time step is zero: these frames move transitions along without
            // running down delays such as the lefty flip one.
            system->Update(0.0f);
            CDialogManager::Get().Update(0.0f);
        }
    }
    // A concert song in play with a guitarist at the difficulty, paused by
    // the controller, which opens the pause menu of its stack.
    CPauseMenu* Paused(i32 difficulty = 2, i32 slot = 0) {
        // The menus come first, then the player with its difficulty, then the running song. With
        // the defaults the player is at 2 before the pause, and that is what the difficulty record
        // shows as its current value once the menu is open.
        Load();
        CPlayer* p = Guitarist(slot);
        p->SetMenuDifficulty(difficulty);
        controller = Playing();
        EXPECT_NE(controller, nullptr);
        // The function returns a value, so the fatal ASSERT macros cannot be used in it. Failures
        // are recorded with EXPECT and a null result is handed to the caller, which asserts on it.
        if (!controller) return nullptr;
        // The set list in play, as its gameponent publishes it each frame.
        CGameponentDataSetlist published(SongDataEvents::kSetlist);
        // The count has to be published after the song has started and before the pause is
        // requested, because the menu decides about Skip when it opens. Tests set setlistTracks
        // before calling Paused().
        published.m_uTrackCount = setlistTracks;
        published.PostPublished(EventManager::Instance());
        EXPECT_TRUE(controller->RequestPause(slot, false));
        MenuFrames();
        CPauseMenu* m = Menu(slot == 0 ? "QPPauseMenu" : "QPPauseMenuP2");
        EXPECT_EQ(system->GetStack(slot).current, m);
        return m;
    }
    // The request is looked up afresh on each call, so the result should not be kept across a
    // close; tests keep the ticket for that. The menus must be loaded, as the menu found is used
    // without a check.
    CDialogRequest* Popup(i32 slot = 0) { return Menu(slot == 0 ? "QPPauseMenu" : "QPPauseMenuP2")->GetShownRequest(slot); }
    u32 IndexOf(CPauseMenu* m, const char* id) {
        for (u32 i = 0; i < m->GetOptionCount(); ++i)
            if (m->GetOption(i)->id == HashName(id)) return i;
        // A missing id fails the test but still returns 0, which is the index of Continue, so the
        // code that follows has a valid option to work on.
        ADD_FAILURE() << id;
        return 0;
    }
    CMenuOption* OptionOf(CPauseMenu* m, const char* id) { return m->GetOption(IndexOf(m, id)); }
    // The player selects the option in the popup's dialog.
    void Select(CPauseMenu* m, const char* id, i32 slot = 0) {
        SMenuInput in;
        // A pointer select names its option by index, so the highlight need not be moved there
        // first. It also lets a test select an option that is greyed out.
        in.code = SMenuInput::kPointerSelect;
        in.option = IndexOf(m, id);
        CDialogManager::Get().Update(0.0f);  // the popup is back on screen
        ASSERT_TRUE(CDialogManager::Get().InjectInput(slot, in));
        // A second update after the input lets the manager act on it, so a new question or a
        // changed setting can be checked as soon as Select returns.
        CDialogManager::Get().Update(0.0f);
    }
    void Back(i32 slot = 0) {
        SMenuInput in;
        in.code = SMenuInput::kBack;
        CDialogManager::Get().Update(0.0f);
        ASSERT_TRUE(CDialogManager::Get().InjectInput(slot, in));
        CDialogManager::Get().Update(0.0f);
    }
    CToggleDialogOption* ToggleOf(CPauseMenu* m, const char* text) {
        // The lookup goes by the option's text, not by its ID, so callers pass STR_TOGGLELEFTYFLIP
        // and not LeftyFlip. The result is null if that option is not a toggle.
        return dynamic_cast<CToggleDialogOption*>(m->GetRequest().FindOptionByName(text));
    }

    TempDir m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
    Pointer<CGenericFileHandler> m_generic;
    CSystemMenuHost host;
    CPauseHooks hooks;
    CSetlistTypeSession session;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CMicrophone> mic;
    std::unique_ptr<CMenuSystem> system;
    // Taken from Playing() for each song, so it must be fetched again after a TearDown and SetUp
    // within a test.
    CGamePauseController* controller = nullptr;
    // The running mode's set, into which the controller links its data.
    std::unique_ptr<CHUDDataSet> dataSet;
    // With 5 tracks Skip is offered by default, since it needs two or more. Zero or one would hide
    // the option that several tests select.
    u32 setlistTracks = 5;
};

}  // namespace

TEST_F(PauseMenuTest, TheMenuFileMakesThePauseMenuByItsClassName) {
    ASSERT_NE(CPauseMenu::s_TypeInfo.Name(), nullptr);
    Load();
    for (const char* name : {"QPPauseMenu", "QPPauseMenuP2", "OnDemandPauseMenu"}) {
        CPauseMenu* m = Menu(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->GetOptionCount(), 8u);
        EXPECT_STREQ(m->popupIdP2.c_str(), "GenericDialogP2");
        EXPECT_EQ(m->defaultOption, 256);
    }
}

TEST_F(PauseMenuTest, OpeningShowsThePopupWithItsOwnLegendAndStopsTheShellsPausing) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CDialogRequest* popup = Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(CDialogManager::Get().GetShownRequest(0), popup);
    EXPECT_EQ(popup->customLegend, 1u);
    ASSERT_EQ(popup->legendCount, 2u);
    EXPECT_STREQ(popup->legend[0].button.c_str(), "1");
    EXPECT_STREQ(popup->legend[0].text.c_str(), "STR_SELECT");
    EXPECT_STREQ(popup->legend[1].button.c_str(), "2");
    EXPECT_STREQ(popup->legend[1].text.c_str(), "STR_RESUME");
    // The whole list is compared: each call must come once, with 0, and in this order.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"SetCanPause 0", "SetAllowSetCanPause 0"}));
    // The record knows the menu system and the popup, and follows the player.
    const CDifficultyChange& record = controller->GetDifficultyChange(0);
    EXPECT_EQ(record.menuSystem, system.get());
    // The record keeps the popup's ticket and not its address. A ticket can be looked up after the
    // dialog has closed and then gives null, where a kept pointer would dangle.
    EXPECT_EQ(record.popupDialog, CDialogManager::Get().GetTicket(popup));
    EXPECT_EQ(record.GetCurrentValue(), 2);
    EXPECT_EQ(record.GetNewValue(), 2);
    EXPECT_FALSE(record.HasChanged());
    EXPECT_STREQ(OptionOf(m, "Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_REGULAR");
}

TEST_F(PauseMenuTest, BackResumesThePlayerAndNeverGoesBackInTheStack) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    // Taken while the popup is the head dialog. After Back the head may be another dialog or none,
    // so the check below has to go by this ticket.
    const u32 popup = DialogTesting::HeadTicket();
    Back();
    EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr) << "the popup closed";
    EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    MenuFrames(6);
    EXPECT_EQ(system->GetStack(0).current, system->FindMenu(HashName("PauseCountdown")))
        << "on to the countdown, not back";
    EXPECT_EQ(controller->GetDifficultyChange(0).popupDialog, 0u);
}

TEST_F(PauseMenuTest, LeavingWithAPendingChangeAsksFirstAndACancelKeepsEverything) {
    struct SCase {
        const char* leave;
        bool backOut;  // out of the question, else its cancel option
    };
    // Both ways of leaving are answered with the cancel option, and Back is also tried with the
    // question itself backed out of. The three must end alike: difficulty 2, request 4 still
    // pending, popup open, player paused.
    for (const SCase& c : {SCase{"back", false}, SCase{"Continue", false}, SCase{"back", true}}) {
        const char* leave = c.leave;
        SCOPED_TRACE(std::string(leave) + (c.backOut ? ", backed out" : ", cancelled"));
        CPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        CDifficultyChange& record = controller->GetDifficultyChange(0);
        // The player is at 2, so a request of 4 makes HasChanged() true, and that is what puts the
        // question in the way of leaving. In the test above, where both values are 2, Back resumes
        // at once.
        record.SetNewValue(4);
        const u32 popup = DialogTesting::HeadTicket();
        if (std::string(leave) == "back")
            Back();
        else
            Select(m, "Continue");
        CDialogRequest* question = DialogTesting::Head();
        ASSERT_NE(question, nullptr);
        EXPECT_STREQ(question->title.c_str(), "STR_CONFIRM_DIFFICULTYCHANGE_TITLE");
        EXPECT_STREQ(question->message.c_str(), "STR_CONFIRM_DIFFICULTYCHANGE_MESSAGE");
        EXPECT_STREQ(question->panel.c_str(), "GenericDialog");
        // One above the popup's priority puts the question at the head of the queue while the
        // popup stays in it, ready to return when the question is cancelled.
        EXPECT_EQ(question->priority, CDialogManager::Get().FindByTicket(popup)->priority + 1);
        ASSERT_EQ(question->optionCount, 2u);
        EXPECT_EQ(question->options[0]->id, 1u);
        EXPECT_EQ(question->options[1]->id, 256u);
        EXPECT_EQ(question->defaultOption, 256u);
        EXPECT_EQ(DialogTesting::HeadTicket(), CDialogManager::Get().GetTicket(question)) << "before the popup";

        const u32 asked = DialogTesting::HeadTicket();
        if (c.backOut) {
            Back();
            CDialogManager::Get().Update(0.0f);
            ASSERT_EQ(CDialogManager::Get().FindByTicket(asked), nullptr);
        } else {
            ASSERT_TRUE(DialogTesting::Answer(asked, 256));
        }
        EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 2);
        EXPECT_TRUE(record.HasChanged());
        EXPECT_NE(CDialogManager::Get().FindByTicket(popup), nullptr) << "the popup stays";
        EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kPaused);
        TearDown();
        SetUp();
    }
}

TEST_F(PauseMenuTest, AConfirmedChangeIsAppliedAndThePlayerResumes) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CDifficultyChange& record = controller->GetDifficultyChange(0);
    record.SetNewValue(4);
    // The score state is reached through the player's statistics and set to 2 first. The later
    // check for 1 can then tell that confirming resets the multiplier, as a fresh one might be 1
    // already.
    CPlayerStatistics stats(players->GetPlayerAtIndex(0));
    CGuitarScoreState* score = stats.GetScoreState(kRoleGuitar);
    ASSERT_NE(score, nullptr);
    score->SetMultiplierMultiplier(2.0f);
    const u32 popup = DialogTesting::HeadTicket();
    // Recording starts after the menu is open, so the events are those of the confirmation alone.
    // The comparison at the end also fixes their order: changed first, then reset.
    CEventRecorder events({"EVENT_PLAYER_CHANGED_DIFFICULTY", "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET"});
    Back();
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 4);
    EXPECT_FLOAT_EQ(score->GetMultiplierMultiplier(), 1.0f);
    EXPECT_EQ(record.GetCurrentValue(), 4);
    EXPECT_FALSE(record.HasChanged());
    EXPECT_EQ(record.popupDialog, 0u);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr);
    EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    EXPECT_EQ(events.names,
              (std::vector<std::string>{"EVENT_PLAYER_CHANGED_DIFFICULTY", "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET"}));
}

TEST_F(PauseMenuTest, AConfirmationForAPlayerGoneFromItsPortStillClosesThePopupAndResumes) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CDifficultyChange& record = controller->GetDifficultyChange(0);
    record.SetNewValue(4);
    const u32 popup = DialogTesting::HeadTicket();
    Back();
    const u32 question = DialogTesting::HeadTicket();
    // Changed after the question is up and before it is answered. The new difficulty finds no
    // player to go to, so 2 stays and the request of 4 remains pending, yet the popup must still
    // close or the player would be stuck in the pause.
    system->GetStack(0).port = 5;  // nobody plays on it
    ASSERT_TRUE(DialogTesting::Answer(question, 1));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 2);
    EXPECT_TRUE(record.HasChanged());
    EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr);
    // No stack on its port any more: it plays on without the countdown.
    EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kResumeNext);
}

TEST_F(PauseMenuTest, AConfirmedChangeOfPlayer1SwitchesPlayer0sDynamicDifficultyOff) {
    // Player 0 has to join before Paused(1, 1) adds player 1, because the setting checked at the
    // end belongs to player 0 although player 1 makes the change.
    Guitarist(0);
    CPauseMenu* m = Paused(1, 1);
    ASSERT_NE(m, nullptr);
    data->SetDynamicDifficulty(1, 0);
    CDifficultyChange& record = controller->GetDifficultyChange(1);
    record.SetNewValue(3);
    CEventRecorder events({"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED", "EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED"});
    Back(1);
    CDialogRequest* question = DialogTesting::Head(1);
    ASSERT_NE(question, nullptr);
    EXPECT_STREQ(question->panel.c_str(), "GenericDialogP2");
    // The dialog helpers take the player here. Without the 1 they would look at player 0, who has
    // no question to answer.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(1), 1));
    EXPECT_EQ(players->GetPlayerAtIndex(1)->GetMenuDifficulty(), 3);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    EXPECT_EQ(events.names, (std::vector<std::string>{"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                                                      "EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED"}));
}

TEST_F(PauseMenuTest, QuestionsGoToThePanelOfTheirPlayerOneAboveTheSource) {
    struct SCase {
        u32 player;
        const char* panel;
    };
    const SCase cases[] = {{0, "GenericDialog"}, {1, "GenericDialogP2"}, {2, "GenericDialogP2"}, {3, "GenericDialogP2"}};
    // One record serves all eight rounds, four players by two kinds of question. It holds no
    // pending change, so these dialogs can be shown whether or not there is something to confirm.
    CDifficultyChange record;
    for (const SCase& c : cases) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(std::to_string(c.player) + (reset ? " reset" : " change"));
            // This source is filled in by hand and never shown. Port 6 and priority 7 differ from
            // what the players would have, so the expected port 6 and priority 8 can come from
            // nowhere but the source.
            CDialogRequest source;
            source.player = c.player;
            source.port = 6;
            source.priority = 7;
            const u32 ticket = reset ? DifficultyChangeDialogs::ShowResetDialog(record, source)
                                     : DifficultyChangeDialogs::ShowConfirmDialog(record, source);
            CDialogRequest* shown = CDialogManager::Get().FindByTicket(ticket);
            ASSERT_NE(shown, nullptr);
            EXPECT_STREQ(shown->panel.c_str(), c.panel);
            EXPECT_EQ(shown->player, c.player);
            EXPECT_EQ(shown->port, 6);
            EXPECT_EQ(shown->priority, 8u);
            EXPECT_STREQ(shown->title.c_str(), reset ? "STR_CONFIRM_DIFFICULTYRESET_TITLE"
                                                     : "STR_CONFIRM_DIFFICULTYCHANGE_TITLE");
            EXPECT_EQ(shown->closeOnSelect, 1u);
            // Closed before the next round, so that at most one of these questions is queued at a
            // time.
            CDialogManager::Get().CloseDialog(shown);
        }
    }
}

TEST_F(PauseMenuTest, AConfirmedResetDropsTheRequestAndResumes) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CDifficultyChange& record = controller->GetDifficultyChange(0);
    // Zero is a real request and not a sign for "none": against the current 2 it counts as a
    // change.
    record.SetNewValue(0);
    const u32 popup = DialogTesting::HeadTicket();
    const u32 cancelled = DifficultyChangeDialogs::ShowResetDialog(record, *Popup());
    ASSERT_TRUE(DialogTesting::Answer(cancelled, 256));
    EXPECT_TRUE(record.HasChanged());
    EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kPaused);
    // The popup is still open after the cancel, so it can be the source once more. Confirming puts
    // the requested value back to the current 2 and resumes, without touching the player's
    // difficulty.
    ASSERT_TRUE(DialogTesting::Answer(DifficultyChangeDialogs::ShowResetDialog(record, *Popup()), 1));
    EXPECT_EQ(record.GetNewValue(), 2);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 2) << "nothing applied";
    EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr);
    EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kCountdown);
}

TEST_F(PauseMenuTest, AFreshRecordHasNoPendingChange) {
    CDifficultyChange record;
    EXPECT_FALSE(record.HasChanged());
    // Both values start at -1. They are equal, so nothing is pending, and neither can be mistaken
    // for a difficulty, which starts at 0.
    EXPECT_EQ(record.GetCurrentValue(), -1);
    EXPECT_EQ(record.GetNewValue(), -1);
    // The record's own address merely stands in as a pointer that is not null, and 9 as a ticket
    // that is not 0, so that Reset can be seen to clear both.
    record.SetContext(&record, 9);
    record.SetNewValue(3);
    EXPECT_TRUE(record.HasChanged());
    record.Reset();
    EXPECT_EQ(record.menuSystem, nullptr);
    EXPECT_EQ(record.popupDialog, 0u);
    EXPECT_FALSE(record.HasChanged());
}

TEST_F(PauseMenuTest, PickingADifficultyOnlyChangesTheOptionTextUntilTheSkipApplies) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    Select(m, "Difficulty");
    CDialogRequest* list = DialogTesting::Head();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->title.c_str(), "STR_DIFFICULTY");
    ASSERT_EQ(list->optionCount, 5u);
    // The ids carry one bit per difficulty, 0x10000 shifted left by it. Difficulty 0 gives
    // 0x10000, the current 2 gives 0x40000, which is the default here, and the answer 0x80000
    // below stands for 3.
    EXPECT_EQ(list->options[0]->id, 0x10000u);
    EXPECT_STREQ(list->options[0]->text.c_str(), "STR_BEGINNER");
    EXPECT_EQ(list->defaultOption, 0x40000u) << "the requested difficulty";
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 0x80000));
    EXPECT_STREQ(OptionOf(m, "Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_ADVANCED");
    // The text exists twice, in the menu's option and in the open popup's request. Both must
    // change, or the player would go on seeing the old difficulty.
    EXPECT_STREQ(Popup()->options[IndexOf(m, "Difficulty")]->text.c_str(), "STR_DIFFICULTY: STR_ADVANCED");
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 2);
    EXPECT_EQ(controller->GetDifficultyChange(0).GetNewValue(), 3);

    // Backing out of the list changes nothing.
    Select(m, "Difficulty");
    // The id 256 has none of the difficulty bits, so it must leave the request at 3 rather than be
    // turned into a difficulty.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 256));
    EXPECT_EQ(controller->GetDifficultyChange(0).GetNewValue(), 3);

    Select(m, "Skip");
    CDialogRequest* skip = DialogTesting::Head();
    ASSERT_NE(skip, nullptr);
    EXPECT_STREQ(skip->title.c_str(), "STR_CONFIRMSKIP_TITLE");
    CEventRecorder events({"EVENT_GAMEMODE_REBOOT_REQUESTED"});
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    // Here the pending 3 reaches the player without a separate difficulty question: confirming the
    // skip applies it.
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 3);
    EXPECT_EQ(events.names.size(), 1u);
}

TEST_F(PauseMenuTest, SkipIsShownForTwoTracksOrMoreAndNeverInATutorialSong) {
    struct SCase {
        u32 count;
        bool tutorial;
        bool shown;
    };
    // The boundary lies between 1 and 2. The largest unsigned value guards against a signed
    // comparison, in which it would be -1 and hide Skip. The last row shows that a tutorial song
    // hides it even with 5 tracks.
    const SCase cases[] = {{0, false, false}, {1, false, false}, {2, false, true},
                           {0xFFFFFFFFu, false, true}, {5, true, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.tutorial ? " tutorial" : ""));
        setlistTracks = c.count;
        host.tutorialSong = c.tutorial;
        CPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetSkipTrackCount(), c.count);
        const CMenuOption* skip = OptionOf(m, "Skip");
        EXPECT_EQ(skip->HasFlag(CMenuOption::kVisible), c.shown);
        EXPECT_EQ(skip->HasFlag(CMenuOption::kAvailable), c.shown);
        // The flags belong to the menu's option and this field to the popup's copy of it. Both are
        // checked, since the popup is what the player sees.
        EXPECT_EQ(Popup()->options[IndexOf(m, "Skip")]->visible, c.shown ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(PauseMenuTest, InTouchPlayTheListStartsAtRookieAndLeftyFlipIsLocked) {
    host.touchPlay = true;
    data->SetLeftyFlip(0, 1);  // no guitar attached: only the saved setting says so
    CPauseMenu* m = Paused(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ToggleOf(m, "STR_TOGGLELEFTYFLIP")->value, 1);
    const CMenuOption* lefty = OptionOf(m, "LeftyFlip");
    EXPECT_FALSE(lefty->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(lefty->HasFlag(CMenuOption::kLocked));
    Select(m, "Difficulty");
    CDialogRequest* list = DialogTesting::Head();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->optionCount, 4u);
    EXPECT_EQ(list->options[0]->id, 0x20000u);
    EXPECT_STREQ(list->options[0]->text.c_str(), "STR_ROOKIE");
    // Difficulty 1 is 0x10000 shifted by one, the same id as the first entry. The list is shorter
    // at its start, yet the ids do not move up: they still follow the difficulty and not the
    // position.
    EXPECT_EQ(list->defaultOption, 0x20000u);
}

// A plain function, because the hook takes a function pointer and so cannot carry state.
bool GuitarAttached() { return true; }

TEST_F(PauseMenuTest, TheLeftyFlipToggleFlipsOncePerDelay) {
    // The shown state follows the setting only while a guitar is attached.
    SGameDataHooks gameHooks;
    gameHooks.pIsAnyBLEGuitarAttached = &GuitarAttached;
    // Installed before the menu opens, so that the toggle's first value is already worked out with
    // a guitar attached.
    CGameData::SetHooks(gameHooks);
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CToggleDialogOption* toggle = ToggleOf(m, "STR_TOGGLELEFTYFLIP");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->value, 0);
    CEventRecorder events({"EVENT_PLAYER_HANDEDNESS_UPDATED"});
    Select(m, "LeftyFlip");
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1);
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(toggle->value, 1);
    EXPECT_FLOAT_EQ(m->GetLeftyFlipTimer(), 0.25f);
    // This leaves 0.15 of the 0.25 delay. The select that follows is inside it and must change
    // nothing but the timer, which goes back to 0.25.
    m->Update(0.1f, 0);
    Select(m, "LeftyFlip");  // within the delay: ignored, the delay starts again
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1);
    EXPECT_EQ(toggle->value, 1);
    EXPECT_FLOAT_EQ(m->GetLeftyFlipTimer(), 0.25f);
    // How many events one flip sends is left open. The count after the first flip becomes the
    // measure, so the end value of twice that count proves two flips took effect and the ignored
    // select sent nothing.
    const size_t once = events.names.size();
    EXPECT_GT(once, 0u);
    // The delay running out to exactly zero lets the next select through.
    m->Update(0.125f, 0);
    // Two steps of 0.125 take 0.25 to exactly 0, since these values have exact binary forms; steps
    // of 0.1 would not. Select passes zero time, so the timer moves just by these calls.
    m->Update(0.125f, 0);
    ASSERT_EQ(m->GetLeftyFlipTimer(), 0.0f);
    Select(m, "LeftyFlip");
    EXPECT_EQ(data->IsLeftyFlip(0), 0);
    EXPECT_EQ(toggle->value, 0);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 0);
    EXPECT_EQ(events.names.size(), 2 * once);
}

TEST_F(PauseMenuTest, TheVocalsToggleFlipsTheSavedSettingAndShowsIt) {
    // The fixture's game type host is replaced by the application's own for this test. TearDown
    // uninstalls it.
    IGameTypeHost::Install(nullptr);
    AppGameTypeHost::Install();
    // Connected before the menu opens, since Vocals is available only with a microphone present.
    // The saved setting is also switched off first, so the toggle has a known start of 0.
    mic = std::make_unique<CMicrophone>();
    mic->SetConnected();
    data->SetVocalsEnabled(false);
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    CToggleDialogOption* toggle = ToggleOf(m, "STR_TOGGLEVOCALS");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->value, 0);
    EXPECT_TRUE(OptionOf(m, "Vocals")->HasFlag(CMenuOption::kAvailable));
    CEventRecorder events({"EVENT_VOCAL_USER_TOGGLE_ENABLED", "EVENT_VOCAL_USER_TOGGLE_DISABLED"});
    Select(m, "Vocals");
    EXPECT_TRUE(data->IsVocalsEnabled());
    EXPECT_EQ(toggle->value, 1) << "the toggle shows the new setting";
    Select(m, "Vocals");  // within the delay
    EXPECT_TRUE(data->IsVocalsEnabled());
    EXPECT_EQ(events.names, (std::vector<std::string>{"EVENT_VOCAL_USER_TOGGLE_ENABLED"}));
}

TEST_F(PauseMenuTest, UnpluggingTheMicrophoneLocksVocalsAndMovesTheHighlightOff) {
    mic = std::make_unique<CMicrophone>();
    mic->SetConnected();
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    const u32 vocals = IndexOf(m, "Vocals");
    // The highlight is put on the option about to be locked. The menu notices the missing
    // microphone in its own Update, and must then move the highlight away, here to Continue.
    m->SetHighlightedOption(0, i32(vocals), false);
    ASSERT_EQ(m->GetHighlight(0), vocals);
    mic->Disconnect();
    m->Update(0.016f, 0);
    EXPECT_FALSE(m->IsMicrophonePresent());
    EXPECT_FALSE(OptionOf(m, "Vocals")->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(OptionOf(m, "Vocals")->HasFlag(CMenuOption::kLocked));
    EXPECT_EQ(m->GetHighlight(0), IndexOf(m, "Continue"));
    EXPECT_EQ(Popup()->options[vocals]->enabled, 0);
    // A select on the greyed toggle changes nothing.
    const bool before = data->IsVocalsEnabled();
    // The pointer select aims at the option directly, so it gets past the moved highlight and
    // tests that the locked option itself refuses.
    Select(m, "Vocals");
    EXPECT_EQ(data->IsVocalsEnabled(), before);
}

TEST_F(PauseMenuTest, DuringAPremiumShowTheDifficultyOptionIsHidden) {
    struct SCase {
        u32 setlistType;
        bool visible;
    };
    for (const SCase& c : {SCase{3, false}, SCase{1, true}}) {
        SCOPED_TRACE(c.setlistType);
        // The host is set up before the song starts. Paused() is not used here because it expects
        // a concert menu, whereas a pause in the channel opens OnDemandPauseMenu.
        host.channel = true;
        host.concert = false;
        session.type = c.setlistType;
        Load();
        Guitarist(0);
        controller = Playing();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(controller->RequestPause(0, false));
        MenuFrames();
        CPauseMenu* m = Menu("OnDemandPauseMenu");
        ASSERT_EQ(system->GetStack(0).current, m);
        EXPECT_EQ(OptionOf(m, "Difficulty")->HasFlag(CMenuOption::kVisible), c.visible);
        TearDown();
        SetUp();
    }
}

TEST_F(PauseMenuTest, QuitIsOfferedByTheGameTypeTheTutorialAndTheOnboarding) {
    struct SCase {
        const char* name;
        bool channel, noSetlist, channelStart, tutorial, onboarded;
        bool available;
    };
    // The second and third rows differ only in onboarding, the last two only in the channel start
    // flag. Each pair shows that this one value decides whether Quit is available.
    const SCase cases[] = {
        {"concert", false, false, false, false, false, true},
        {"tutorial, onboarding incomplete", false, false, false, true, false, false},
        {"tutorial, onboarded", false, false, false, true, true, true},
        {"channel start with a set list", true, false, true, false, false, false},
        {"channel with a set list", true, false, false, false, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.channel = c.channel;
        host.concert = !c.channel;
        host.noSetlist = c.noSetlist;
        host.onboarded = c.onboarded;
        data->GetChannelFlags().m_bOnboarding = c.channelStart;
        Load();
        Guitarist(0);
        controller = Playing();
        ASSERT_NE(controller, nullptr);
        // The tutorial must have begun before the pause, as the menu reads its state when it
        // opens. This differs from host.tutorialSong, which the Skip test uses.
        if (c.tutorial) Post("EVENT_TUTORIAL_STARTED");
        ASSERT_TRUE(controller->RequestPause(0, false));
        MenuFrames();
        CPauseMenu* m = Menu(c.channel ? "OnDemandPauseMenu" : "QPPauseMenu");
        ASSERT_EQ(system->GetStack(0).current, m);
        EXPECT_EQ(m->IsInTutorial(), c.tutorial);
        EXPECT_EQ(OptionOf(m, "Quit")->HasFlag(CMenuOption::kAvailable), c.available);
        if (!c.channel) EXPECT_EQ(OptionOf(m, "Difficulty")->HasFlag(CMenuOption::kAvailable), !c.tutorial);
        TearDown();
        SetUp();
    }
}

TEST_F(PauseMenuTest, TheQuitQuestionLeavesTheSongThroughTheController) {
    CPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    Select(m, "Quit");
    CDialogRequest* quit = DialogTesting::Head();
    ASSERT_NE(quit, nullptr);
    EXPECT_STREQ(quit->panel.c_str(), "QBLiveGenericDialog");
    EXPECT_STREQ(quit->title.c_str(), "STR_CONFIRMQUIT_TITLE");
    EXPECT_EQ(quit->defaultOption, 256u);
    CEventRecorder events({"EVENT_QUIT_SONG"});
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 256));
    EXPECT_TRUE(events.names.empty());
    // The cancelled quit left the popup open, so the option can be selected again. This time the
    // event must come exactly once.
    Select(m, "Quit");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    EXPECT_EQ(events.names.size(), 1u);
    EXPECT_TRUE(host.Logged("OpenGuide 1"));
}

TEST_F(PauseMenuTest, RestartAppliesTheRequestAndFadesOrQuitsWhenSignedOut) {
    for (bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn);
        host.signedIn = signedIn;
        // The host outlives the TearDown in the loop. Without clearing, FadeToBlack from the
        // signed-in round would still be in the log and fail the signed-out one.
        host.log.clear();
        CPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        controller->GetDifficultyChange(0).SetNewValue(0);
        Select(m, "Restart");
        CDialogRequest* restart = DialogTesting::Head();
        ASSERT_NE(restart, nullptr);
        EXPECT_STREQ(restart->title.c_str(), "STR_CONFIRMRESTART_TITLE");
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
        EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 0);
        EXPECT_TRUE(controller->GetDifficultyChange(0).HasChanged()) << "the record is left as it was";
        EXPECT_EQ(host.Logged("FadeToBlack"), signedIn);
        EXPECT_EQ(host.Logged("OpenGuide 1"), !signedIn);
        TearDown();
        SetUp();
    }
}

TEST_F(PauseMenuTest, QuittingAChannelSetListStartsANewChannelModeWhenTheOutroCompletes) {
    CScheduleHost schedule;
    IChannelModeHost::Install(&schedule);
    host.channel = true;
    host.concert = false;
    host.noSetlist = false;
    Load();
    Guitarist(0);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->RequestPause(0, false));
    MenuFrames();
    CPauseMenu* m = Menu("OnDemandPauseMenu");
    ASSERT_EQ(system->GetStack(0).current, m);
    EXPECT_FALSE(CPauseMenu::IsChannelRestart()) << "cleared on entry";
    Select(m, "Quit");
    CDialogRequest* quit = DialogTesting::Head();
    ASSERT_NE(quit, nullptr);
    EXPECT_STREQ(quit->title.c_str(), "STR_CONFIRMQUIT_TITLE");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    EXPECT_TRUE(host.Logged("LeaveRequested 0"));
    // Confirming goes through the host's SetLeaveRequested, which marks the menu with 1. The extra
    // frames let it finish leaving; by then the mark must be back at 0, the schedule reset once
    // and the stack empty.
    MenuFrames(8);
    EXPECT_TRUE(CPauseMenu::IsChannelRestart());
    EXPECT_EQ(schedule.resets, 1u);
    EXPECT_EQ(m->GetChannelRestartPending(), 0u);
    EXPECT_EQ(system->GetStack(0).depth, 0u);
}

TEST_F(PauseMenuTest, InTheChannelModeWithoutASetListQuitAsksNothing) {
    host.channel = true;
    host.concert = false;
    host.noSetlist = true;
    Load();
    Guitarist(0);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    // The live channel has its own pause menus: this one is reached by name.
    system->GoToMenu("OnDemandPauseMenu", 0);
    MenuFrames();
    CPauseMenu* m = Menu("OnDemandPauseMenu");
    ASSERT_EQ(system->GetStack(0).current, m);
    const u32 popup = DialogTesting::HeadTicket();
    Select(m, "Quit");
    // The head is still the popup and it is the one dialog there is, so no question was put before
    // it or queued behind it.
    EXPECT_EQ(DialogTesting::HeadTicket(), popup);
    EXPECT_EQ(DialogTesting::Count(), 1u);
}

TEST_F(PauseMenuTest, DroppingOutAsksAndDropsThePlayerOfTheDialog) {
    Guitarist(0);
    // Slot 1 pauses while player 0 is also in the game. The port, panel and pause state checked
    // below must therefore be those of player 1 and not the first player's.
    CPauseMenu* m = Paused(2, 1);
    ASSERT_NE(m, nullptr);
    Select(m, "DropOut", 1);
    CDialogRequest* question = DialogTesting::Head(1);
    ASSERT_NE(question, nullptr);
    EXPECT_STREQ(question->panel.c_str(), "GenericDialogP2");
    EXPECT_STREQ(question->title.c_str(), "STR_CONFIRMQUIT_TITLE");
    EXPECT_STREQ(question->message.c_str(), "");
    EXPECT_EQ(question->port, 1);
    CEventRecorder events({"EVENT_GAMEPLAY_DROP_OUT_PLAYER"});
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(1), 256));
    EXPECT_TRUE(events.names.empty());
    Select(m, "DropOut", 1);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(1), 1));
    EXPECT_EQ(events.names.size(), 1u);
    // The pause does not outlast the drop out: the same answer that posts the event also sends
    // this player on to the countdown.
    EXPECT_EQ(controller->GetPlayerPauseState(1), CGamePauseController::kCountdown);
}
