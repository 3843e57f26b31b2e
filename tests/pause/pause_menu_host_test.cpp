// The "GamePause" menus of a real menu system read from files behind the
// menu host, driven by the real pause controller of a song session.
#include "tests/pause/pause_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/frontend/pause_menu_host.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/frontend/pause_menu.h"
#include "ui/frontend/pause_submenus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_definitions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Adds no fields to its base, so the files below need no more than the Class and ID properties.
class CPauseHostTestMenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CPauseHostTestMenuDefinition)
};
// Registration is what lets the loader create the record from the type name written in the XML.
ENGINE_REGISTER_TYPE(CPauseHostTestMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CPauseHostTestMenuDefinition>, &DeclareNoFields);

// Values are inserted without escaping, which is what allows Prop to take the output of Object as
// a nested value. Plain text passed here must therefore contain no markup characters.
std::string Prop(const std::string& n, const std::string& v) { return "<Property Name=\"" + n + "\">" + v + "</Property>"; }
std::string Object(const std::string& t, const std::string& p = "") { return "<Class Type=\"" + t + "\">" + p + "</Class>"; }
// One menu record: the class to create for the menu is nested in its Class property, and the ID is
// the name that the tests and the controller look it up by.
std::string MenuFile(const std::string& cls, const std::string& id) {
    return "<Menu>" + Object("CPauseHostTestMenuDefinition", Prop("Class", Object(cls)) + Prop("ID", id)) + "</Menu>";
}

// The asset stack the menu files are read through.
struct SFiles : AssetTest {
    // Defined only to make the type concrete, so that it can be a member of another fixture. The
    // framework does not run it as a test, which is why its SetUp and TearDown are made public and
    // called by hand.
    void TestBody() override {}
    using AssetTest::SetUp;
    using AssetTest::TearDown;
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
};

// The player's pause button as the test holds it, and the confirmations the
// controller asks for.
class CPressHost : public CPauseMenuHost {
public:
    bool pauseDown[3] = {};
    std::vector<u32> confirms;
    // A port outside 0 to 2, such as the -1 of a stack without an owner, reads as not pressed.
    bool IsPauseButtonDown(i32 p) override { return p >= 0 && p < 3 && pauseDown[p]; }
    void ShowDifficultyConfirm(u32 s) override { confirms.push_back(s); }
};

class PauseMenuHostTest : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        files.SetUp();
        // Replaces the recording menu host that PauseSession::SetUp has just installed, so the
        // controller's calls go to real menus. The inherited member named menus plays no part in
        // these tests.
        IPauseHost::Install(&host);
    }
    void TearDown() override {
        // The session ends before its menus are unloaded, and the menus are unloaded while the
        // asset stack they were read through is still up.
        PauseSession::TearDown();
        host.UnloadMenuSystem();
        files.TearDown();
    }
    // The phone's pause menus, as the shipped file names them, with the
    // classes given; the countdown a plain menu.
    void WriteMenus(const std::string& pauseClass) {
        std::string menus;
        for (const char* name : {"QPPauseMenu", "QPPauseMenuP2", "CareerPauseMenu", "PauseCountdown"}) {
            // The countdown keeps the plain class whatever the caller asks for, so a test varies
            // only the pause menus.
            const std::string cls = std::string(name) == "PauseCountdown" ? "CMenu" : pauseClass;
            std::string file = std::string("ui/m/") + name + ".xml";
            // Files are written under lower-case paths while the menu list below keeps mixed case:
            // UI/M/QPPauseMenu.xml is listed and ui/m/qppausemenu.xml is written. The cast matters
            // because tolower is undefined for negative char values.
            for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            files.Write(file, MenuFile(cls, name));
            menus += std::string("<Value>UI/M/") + name + ".xml</Value>";
        }
        // This path has to be the lower-case form of the file the controller chooses. If the two
        // part ways, the load finds nothing and HasMenus is false.
        files.Write("ui_phone/viredarozaz/pause/gamepause.xml",
                    "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", menus)) + "</MenuSystem>");
    }
    // The game UI's part: the pushed system's frames.
    void MenuFrames(u32 n) {
        // Frames advances the song and this advances the menus, so a test has to run both: a menu
        // the controller has asked for is checked only after a few of these.
        for (u32 i = 0; i < n; ++i) host.UpdateMenus(kFrame);
    }

    // Declared before the host, so it outlives the host and the menus read through it.
    SFiles files;
    CPressHost host;
};

TEST_F(PauseMenuHostTest, APauseOpensThePlayersMenuAndTheUnpauseRunsTheCountdownToTheEnd) {
    WriteMenus("CMenu");
    // Each player's input port is its slot, and its stack the port's.
    struct SCase {
        i32 player;
        const char* menu;
    };
    // Two cases, so that each player is seen to get a menu of their own on their own stack.
    const SCase cases[] = {{0, "QPPauseMenu"}, {1, "QPPauseMenuP2"}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.menu);
        Guitarist(0);
        Guitarist(1);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->HasMenus()) << "the phone's file: " << c->GetMenuFile();
        ASSERT_NE(host.GetMenuSystem(), nullptr);
        // Works for players 0 and 1 only: stack 0 is checked against 1, and 1 against 0.
        const u32 s = u32(k.player), other = 1 - s;

        ASSERT_TRUE(c->RequestPause(k.player, false));
        MenuFrames(2);
        EXPECT_STREQ(host.GetCurrentMenu(s), k.menu);
        EXPECT_STREQ(host.GetCurrentMenu(other), "");
        EXPECT_EQ(host.GetStackOwnerPort(s), k.player);
        EXPECT_TRUE(host.IsStackIdle(s));
        EXPECT_TRUE(c->IsPauseMenuOpen(k.player));
        EXPECT_EQ(c->GetPlayerPauseState(k.player), CGamePauseController::kPaused);

        // Closing the overlays of a paused player does not resume play at once; it puts the
        // countdown on the same stack.
        c->CloseOverlays(k.player);
        MenuFrames(3);
        EXPECT_STREQ(host.GetCurrentMenu(s), "PauseCountdown");
        EXPECT_EQ(c->GetPlayerPauseState(k.player), CGamePauseController::kCountdown);
        // Ends the countdown early instead of waiting for it to run down; the state is read after
        // one more song frame.
        c->RequestResume(k.player);
        Frames(1);
        EXPECT_EQ(c->GetPlayerPauseState(k.player), CGamePauseController::kPlaying);
        machine->Destroy();
        machine = nullptr;
        // New players for the next case, so that both slots are empty when Guitarist fills them
        // again. The machine is destroyed first, while the players of its session still exist.
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
    }
}

TEST_F(PauseMenuHostTest, AnUnpauseClosesThePlayersStack) {
    WriteMenus("CMenu");
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    MenuFrames(2);
    ASSERT_STREQ(host.GetCurrentMenu(0), "QPPauseMenu");
    // Unlike CloseOverlays, this goes straight back to playing, with no countdown in between.
    c->Unpause(0, true);
    // The stack is given ten menu frames to finish closing before it is read as empty.
    MenuFrames(10);
    EXPECT_STREQ(host.GetCurrentMenu(0), "");
    EXPECT_FALSE(c->IsPauseMenuOpen(0));
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// The menu name stays the same in all three cases and only its class changes, so the kind can come
// from nothing but the class. The recording host of the fixture goes by the name instead.
TEST_F(PauseMenuHostTest, MenuKindsFollowTheClass) {
    struct SCase {
        const char* menuClass;
        u32 kind;
    };
    const SCase cases[] = {{"CPauseMenu", IPauseHost::kMenuPause},
                           {"CQBLivePopupMenu", IPauseHost::kMenuPopup},
                           {"CMenu", IPauseHost::kMenuOther}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.menuClass);
        WriteMenus(k.menuClass);
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(host.GetMenuSystem(), nullptr);
        // The menu is put on stack 2 directly, without a pause, so no player's state is involved.
        // Stack 3 never gets a menu and serves as the empty one.
        host.GoToMenu(2, "QPPauseMenu");
        MenuFrames(2);
        ASSERT_STREQ(host.GetCurrentMenu(2), "QPPauseMenu");
        EXPECT_EQ(host.GetCurrentMenuKind(2), k.kind);
        EXPECT_EQ(host.GetCurrentMenuKind(3), u32(IPauseHost::kMenuOther)) << "an empty stack";
        host.CloseAllMenus();
        machine->Destroy();
        machine = nullptr;
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
    }
}

// A pause menu is a popup: a pause press on it with a difficulty change
// waiting asks to confirm the change instead of unpausing.
TEST_F(PauseMenuHostTest, APopupPauseMenuAsksToConfirmTheDifficultyBeforeItUnpauses) {
    WriteMenus("CPauseMenu");
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    MenuFrames(2);
    ASSERT_STREQ(host.GetCurrentMenu(0), "QPPauseMenu");
    ASSERT_EQ(host.GetCurrentMenuKind(0), u32(IPauseHost::kMenuPause));

    // A pick that differs from the difficulty played, whatever an earlier
    // test left the player's menu difficulty at.
    CDifficultyChange& change = c->GetDifficultyChange(0);
    // With 2 as the played value and 3 as the picked one, a change is waiting. Equal values would
    // leave nothing to confirm.
    change.SetCurrentValue(2);
    change.SetNewValue(3);
    // The button was up in all earlier frames, so the single frame below sees a new press. The two
    // asserts after it rule out a busy stack or a refused unpause as the reason why the player
    // stays paused.
    host.pauseDown[0] = true;
    ASSERT_TRUE(host.IsStackIdle(0));
    ASSERT_TRUE(c->CanUnpause(0));
    Frames(1);
    // Exactly one request, for stack 0; a second one would make the vector longer and fail here.
    EXPECT_EQ(host.confirms, std::vector<u32>{0});
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
}

// WriteMenus is not called, so the load fails. The pause itself must still work: the player's
// state changes while the stack stays empty.
TEST_F(PauseMenuHostTest, WithoutItsFileTheControllerRunsWithoutMenus) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->HasMenus());
    EXPECT_EQ(host.GetMenuSystem(), nullptr);
    ASSERT_TRUE(c->RequestPause(0, false));
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    EXPECT_STREQ(host.GetCurrentMenu(0), "");
}

// Thirty seconds without input pause the song with its menu; a resume
// plays on.
TEST_F(PauseMenuHostTest, TheIdlePauseOfARealSessionPausesAndAResumeLeavesIt) {
    WriteMenus("CMenu");
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    Post(SongStateMachineEvents::kHighwayEnter);
    ASSERT_TRUE(machine->IsHighwayShown());
    // 1920 frames at 64 a second make the thirty seconds: 1920 / 64 = 30.
    Frames(1920);
    MenuFrames(2);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    // The player's state changes first; the song machine needs one more frame to enter its paused
    // state.
    Frames(1);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    EXPECT_STREQ(host.GetCurrentMenu(0), "QPPauseMenu");
    c->CloseOverlays(0);
    MenuFrames(3);
    c->RequestResume(0);
    Frames(2);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    // The player is already back in play here; RunTo gives the machine the frames it may still
    // need to follow.
    EXPECT_TRUE(RunTo(SongStates::kPlaying));
}

// The shipped files, read through the loader with the classes they name:
// every display's file gives the five pause menus with their options in
// order, their popup ids and event sounds, and the countdown, and the two
// toggles flip as their menu needs.
TEST_F(PauseMenuHostTest, TheShippedFilesGiveThePauseMenusTheirOptions) {
    // Reads from the source tree. A missing file gives an empty string and no error, so each
    // caller has to check for empty text before using it.
    auto read = [](const std::string& rel) {
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/" + rel);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // The record class the files name, linked in by naming it here (the
    // libraries are static).
    ASSERT_EQ(TypeRegistry::Find(HashName("CQBLiveSerialisableMenu")), &CQBLiveSerialisableMenu::s_TypeInfo);
    // Copied once and shared by the system files of all displays; only the system file changes
    // from one display to the next.
    const char* const menus[] = {"careerpausemenu", "qppausemenu", "qppausemenup2", "ondemandpausemenu",
                                 "ondemandpausemenup2", "pausecountdown"};
    for (const char* m : menus) {
        const std::string rel = std::string("ui/viredarozaz/pause/menus/") + m + ".xml";
        const std::string text = read(rel);
        ASSERT_FALSE(text.empty()) << rel;
        files.Write(rel, text);
    }
    struct SDisplay {
        bool external;
        i32 idiom;
    };
    // Holds what the choice is made from, not the paths: the controller's own ChooseMenuFile turns
    // each row into a file name, so the test follows the same choice as the game.
    const SDisplay displays[] = {{true, 0}, {false, 0}, {false, 1}, {false, 2}};
    const char* const pauseMenus[] = {"CareerPauseMenu", "QPPauseMenu", "QPPauseMenuP2", "OnDemandPauseMenu",
                                      "OnDemandPauseMenuP2"};
    // The order is part of the check, since option i is compared with entry i. The toggles below
    // are also reached by position: 6 is LeftyFlip and 7 is Vocals.
    const char* const options[] = {"Continue", "Restart", "Skip", "Difficulty", "Quit", "DropOut", "LeftyFlip", "Vocals"};
    for (const SDisplay& d : displays) {
        const char* file = CGamePauseController::ChooseMenuFile(d.external, d.idiom, false, false);
        SCOPED_TRACE(file);
        std::string rel = file;
        // The files are read and stored under the lower-case path, while the host is given the
        // name exactly as the controller chose it.
        for (char& ch : rel) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::string system = read(rel);
        ASSERT_FALSE(system.empty());
        files.Write(rel, system);
        // Loaded into the host directly. No controller takes part in this test, so the loop has to
        // unload the system itself.
        ASSERT_TRUE(host.LoadMenuSystem(file));
        CMenuSystem* ms = host.GetMenuSystem();
        // Five pause menus and the countdown.
        EXPECT_EQ(ms->GetMenuCount(), 6u);
        EXPECT_NE(dynamic_cast<CPauseCountdown*>(ms->FindMenu(HashName("PauseCountdown"))), nullptr);
        for (const char* name : pauseMenus) {
            auto* menu = dynamic_cast<CPauseMenu*>(ms->FindMenu(HashName(name)));
            // Fails both when the name is not found and when the menu found is of another class.
            ASSERT_NE(menu, nullptr) << name;
            EXPECT_STREQ(menu->popupId.c_str(), "PauseMenu");
            EXPECT_STREQ(menu->popupIdP2.c_str(), "PauseMenuP2");
            EXPECT_EQ(menu->GetRenderData(), nullptr) << "the pause menus are drawn by their popups";
            ASSERT_NE(menu->GetAudioData(), nullptr);
            EXPECT_EQ(menu->GetAudioData()->GetTypeInfo(), &CMenuEventAudioData::s_TypeInfo);
            // Asserted, not just expected, because the loop and the toggles below index options 0
            // to 7.
            ASSERT_EQ(menu->GetOptionCount(), 8u) << name;
            for (u32 i = 0; i < 8; ++i) EXPECT_EQ(menu->GetOption(i)->id, HashName(options[i])) << name;
            // Gives null when the option is not a popup option, when it has no dialog option, or
            // when that one is not a toggle. The asserts on both toggles therefore have to come
            // before their flags are read.
            auto toggle = [&](u32 i) {
                auto* o = dynamic_cast<CQBLivePopupMenuOption*>(menu->GetOption(i));
                return o ? dynamic_cast<CToggleDialogOption*>(o->GetDialogOption()) : nullptr;
            };
            ASSERT_NE(toggle(6), nullptr);
            ASSERT_NE(toggle(7), nullptr);
            EXPECT_FALSE(toggle(6)->autoToggle) << "lefty flip flips in its menu";
            EXPECT_TRUE(toggle(7)->autoToggle) << "vocals flips itself";
        }
        // Empties the host before the next display's file is loaded, so menus of one system cannot
        // be found in the check of another.
        host.UnloadMenuSystem();
    }
}

}  // namespace
