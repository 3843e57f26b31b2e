// Popup menus read from real menu files into a real menu system: their
// options shown as a dialog of the one dialog manager (templates whose render
// data finishes at once, answers injected as a player's input), the answers
// turned into the stack's navigation, and the shell's own pausing.
#include "core/event/event_manager.h"
#include "tests/menus/menu_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds no fields of its own, so the "Class" and "ID" properties that MenuFile writes must be read
// by the base type's fields.
class CPopupTestMenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CPopupTestMenuDefinition)
};
// Registration ties the type name to a factory, which lets a menu file create the object from its
// "Class Type" text.
ENGINE_REGISTER_TYPE(CPopupTestMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CPopupTestMenuDefinition>, &DeclareNoFields);

// A dialog option that counts its live instances: a second destruction
// shows as a count below zero.
class CCountedPopupDialogOption final : public CDialogOption {
    ENGINE_TYPE(CCountedPopupDialogOption)
public:
    CCountedPopupDialogOption() { ++live; }
    ~CCountedPopupDialogOption() override { --live; }
    // Shared by all instances: SetUp zeroes it, and TearDown expects zero again once the menu
    // system is gone.
    static inline int live = 0;
};
// Registered so that a menu file can name the class as a "Popup Option Class"; the test never
// makes one itself.
ENGINE_REGISTER_TYPE(CCountedPopupDialogOption, &CDialogOption::s_TypeInfo, 0,
                     &MakeInstance<CCountedPopupDialogOption>, &DeclareNoFields);

// Which shell calls the menus make, in order.
class CPauseHooks final : public CTestSessionHooks {
public:
    // Each call becomes one string, and the tests compare the whole list, so an extra, missing or
    // reordered call fails them.
    void SetCanPause(bool can) override { calls.push_back(std::string("SetCanPause ") + (can ? "1" : "0")); }
    void SetAllowSetCanPause(bool allow) override {
        calls.push_back(std::string("SetAllowSetCanPause ") + (allow ? "1" : "0"));
    }
    std::vector<std::string> calls;
};

// Name and value go in without escaping. That is what lets a value be a nested Object or a list of
// Values, but plain text must not hold markup characters.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
// The properties are markup already built with Prop, joined end to end; the default gives an
// element with nothing inside.
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// Values({"A", "B"}) gives <Value>A</Value><Value>B</Value>, and an empty list gives an empty
// string.
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// A front-end option record.
std::string Option(const std::string& text, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("Text", text) + more);
}
// One whose option is a popup option carrying a dialog option of that class.
std::string PopupOption(const std::string& text, const std::string& dialogClass, const std::string& more = "") {
    // Three levels deep: the option record's "Class" holds a popup option, whose "Popup Option
    // Class" holds the dialog option itself.
    return Option(text, Prop("Class", Object("CQBLivePopupMenuOption",
                                             Prop("Popup Option Class", Object(dialogClass)))) +
                            more);
}
// menuClass is a whole element made with Object, not a bare class name, so the menu's own
// attributes travel inside it; more goes on the definition around it.
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
    return "<Menu>" + Object("CPopupTestMenuDefinition", Prop("Class", menuClass) + Prop("ID", id) + more) +
           "</Menu>";
}

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// A test calls Load or LoadStandard first, then EnterPopup, then drives the result with Press and
// Frames. Press moves only the dialog manager, so a change of menu shows after a later Frames.
// Some tests call TearDown and SetUp themselves for a fresh state per case, so the pair must be
// repeatable within one test.
class PopupMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a process-wide singleton that TearDown leaves running, so Init is
        // called just when no earlier test has done it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        // The host is given the address of a member of this fixture, so TearDown has to take it
        // back before the fixture dies.
        GameHost::SetSessionHooks(&hooks);
        CCountedPopupDialogOption::live = 0;
    }
    void TearDown() override {
        // The system goes first, while the hooks and the dialog manager are still in place for
        // whatever its menus do as they are destroyed. The live count below also means something
        // only after this.
        system.reset();
        DialogTesting::Reset();
        GameHost::SetSessionHooks(nullptr);
        EXPECT_EQ(CCountedPopupDialogOption::live, 0) << "dialog options freed once each";
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        // Copies exactly the characters of the text, with no terminating zero in the file.
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // "Main" (a plain menu leading to the popup), the popup and "Next".
    void Load(const std::string& popupAttributes, const std::string& popupMore) {
        // The files are written in lower case but asked for as "UI/Main.xml" and so on, so loading
        // relies on a lookup in which both spellings reach the same file.
        Write("ui/main.xml", MenuFile(Object("CMenu"), "Main", Prop("Transitions", Values({"Popup"}))));
        Write("ui/popup.xml", MenuFile(Object("CQBLivePopupMenu", popupAttributes), "Popup", popupMore));
        Write("ui/next.xml", MenuFile(Object("CMenu"), "Next", ""));
        Write("ui/system.xml", "<MenuSystem>" +
                                   Object("CMenuSystem", Prop("Menus", Values({"UI/Main.xml", "UI/Popup.xml",
                                                                               "UI/Next.xml"}))) +
                                   "</MenuSystem>");
        // system takes ownership, and replacing it destroys any system loaded before.
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        ASSERT_TRUE(system);
        // A borrowed pointer into the loaded system, dangling once system is reset.
        popup = dynamic_cast<CQBLivePopupMenu*>(system->FindMenu(HashName("Popup")));
        ASSERT_NE(popup, nullptr);
    }
    // The three-option popup most tests use: a toggle, a plain option, and
    // one leading to "Next".
    void LoadStandard(const std::string& popupAttributes = "") {
        // The order of the options matters: highlights and events use the indices 0, 1 and 2, and
        // the dialog option ids are 0x10000, 0x20000 and 0x40000. Tests rely on index 1 having no
        // transition and index 2 leading to "Next".
        Load(popupAttributes,
             Prop("Title", "STR_POPUP") + Prop("SubTitle", "STR_POPUP_SUB") + Prop("Transitions", Values({"Next"})) +
                 Prop("Options", Values({PopupOption("STR_TOGGLEVOCALS", "CToggleDialogOption"),
                                         Option("STR_PLAIN"),
                                         Option("STR_GO", Prop("DefaultTransition", "Next"))})));
    }
    // Menus are updated before dialogs, so a dialog asked for or closed by a menu reaches the
    // manager in the same pass. The time step is zero, so frames move states along without running
    // down timers; timer tests call the popup's Update directly.
    void Frames(int n = 3) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.0f);
            CDialogManager::Get().Update(0.0f);
        }
    }
    // The player's stack at "Main", then in the popup (Main below it).
    void EnterPopup(i32 player) {
        // All three panels get a template for this player, so whichever one the popup ids select
        // can be shown.
        for (const char* panel : {"GenericDialog", "PanelA", "PanelB"})
            DialogTesting::AddTemplate(panel, player);
        system->GoToMenu("Main", player);
        Frames();
        // Going through "Main" first gives the stack a menu to return to; the back tests depend on
        // it.
        system->SetPendingTransition("Popup", true, player);
        Frames();
        ASSERT_EQ(system->GetStack(player).current, popup);
    }
    // Back in "Main" after leaving the popup, the stack comes into it again.
    void Reenter(i32 player = 0) {
        // These frames let the closing dialog leave the screen and the stack settle in "Main"; a
        // new transition is asked for only after that is confirmed.
        Frames(5);
        ASSERT_EQ(Current(player), system->FindMenu(HashName("Main")));
        system->SetPendingTransition("Popup", true, player);
        Frames(6);
        ASSERT_EQ(Current(player), popup);
    }
    // Reads the stack afresh on each call, so the answer follows transitions made by Frames.
    CMenu* Current(i32 player = 0) { return system->GetStack(player).current; }
    // A navigation code on the player's shown dialog, read by the manager.
    void Press(u32 code, i32 player = 0, u32 option = 0) {
        // option is an index and matters for kPointerSelect: Press(SMenuInput::kPointerSelect, 0,
        // 2) picks the third option. The other codes leave it at 0.
        SMenuInput in;
        in.code = code;
        in.option = option;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(player, in));
        // One manager update reads the input. The menu system is not updated here, so the test can
        // look at the moment between the answer and the navigation.
        CDialogManager::Get().Update(0.0f);
    }

    // Declared before system, so it is destroyed after it, as members die in reverse order.
    CPauseHooks hooks;
    SystemPtr system;
    CQBLivePopupMenu* popup = nullptr;
};

}  // namespace

TEST_F(PopupMenuTest, TheMenuFileBuildsTheRequestOneDialogOptionPerMenuOption) {
    // "CUSTOM02" names the second option, whose id is 0x10000 << 1 = 0x20000; the check on
    // defaultOption below expects that number.
    Load(Prop("Popup Id", "PanelA") + Prop("Popup Id P2", "PanelB") + Prop("Default Option", "CUSTOM02"),
         Prop("Title", "STR_POPUP") + Prop("SubTitle", "STR_POPUP_SUB") +
             Prop("Options", Values({PopupOption("STR_TOGGLEVOCALS", "CToggleDialogOption"),
                                     Option("STR_HIDDEN", Prop("Visible", "FALSE")),
                                     Option("STR_GREYED", Prop("Available", "FALSE"))})));
    EXPECT_STREQ(popup->popupId.c_str(), "PanelA");
    EXPECT_STREQ(popup->popupIdP2.c_str(), "PanelB");
    EXPECT_EQ(popup->defaultOption, 0x20000);

    const CDialogRequest& r = popup->GetRequest();
    ASSERT_EQ(r.optionCount, 3u);
    // Ids follow the position in the menu, 0x10000 << i. A hidden option still takes its place and
    // its id, so the third stays 0x40000. Visible and enabled are separate: hiding leaves enabled
    // at 1, and being unavailable leaves visible at 1.
    struct {
        u32 id;
        const char* text;
        u8 visible, enabled;
    } const expected[] = {{0x10000, "STR_TOGGLEVOCALS", 1, 1}, {0x20000, "STR_HIDDEN", 0, 1}, {0x40000, "STR_GREYED", 1, 0}};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.options[i]->id, expected[i].id);
        EXPECT_STREQ(r.options[i]->text.c_str(), expected[i].text);
        EXPECT_EQ(r.options[i]->visible, expected[i].visible);
        EXPECT_EQ(r.options[i]->enabled, expected[i].enabled);
    }
    // The popup option's own dialog option stands for it; the others get generic ones.
    auto* live = dynamic_cast<CQBLivePopupMenuOption*>(popup->GetOption(0));
    ASSERT_NE(live, nullptr);
    // The same object, not an equal copy, so a change made through the menu option is seen by the
    // request.
    EXPECT_EQ(r.options[0], live->GetDialogOption());
    EXPECT_NE(dynamic_cast<CToggleDialogOption*>(r.options[0]), nullptr);
    EXPECT_NE(dynamic_cast<CGenericDialogOption*>(r.options[1]), nullptr);
    EXPECT_EQ(dynamic_cast<CGenericDialogOption*>(r.options[1])->coins, CGenericDialogOption::kNoAmount);

    // A selection does not close the dialog by itself; the popup decides. With ownsOptions at 0
    // the request must not free the options, which belong to the menu.
    EXPECT_EQ(r.closeOnSelect, 0u);
    EXPECT_EQ(r.ownsOptions, 0u);
    EXPECT_STREQ(r.title.c_str(), "STR_POPUP");
    EXPECT_STREQ(r.message.c_str(), "STR_POPUP_SUB");
    EXPECT_EQ(r.defaultOption, 0x20000u);
    EXPECT_STREQ(r.panel.c_str(), "GenericDialog") << "the panel is chosen per player when shown";
}

// The cases give the rule: player 0 uses the first id; player 2 uses the second when it is set and
// otherwise the first; an empty first id gives "GenericDialog" for player 1 even though a second
// is set.
TEST_F(PopupMenuTest, EachPlayerIsShownOnThePanelOfItsPopupId) {
    struct {
        const char* popupId;
        const char* popupIdP2;
        i32 player;
        const char* panel;
    } const cases[] = {
        {"PanelA", "", 2, "PanelA"},
        {"PanelA", "PanelB", 2, "PanelB"},
        {"PanelA", "PanelB", 0, "PanelA"},
        {"", "PanelB", 1, "GenericDialog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.popupId) + "/" + c.popupIdP2 + " player " + std::to_string(c.player));
        // gtest has already run SetUp once and will run TearDown once more at the end, so this
        // order keeps the calls paired while each case starts clean.
        TearDown();
        SetUp();
        std::string attributes;
        if (*c.popupId) attributes += Prop("Popup Id", c.popupId);
        if (*c.popupIdP2) attributes += Prop("Popup Id P2", c.popupIdP2);
        LoadStandard(attributes);
        // Set before the popup is entered, as the port is expected in the request when it is
        // shown. 5 differs from every player number used here, so the two cannot be mixed up
        // unnoticed.
        system->GetStack(c.player).port = 5;
        EnterPopup(c.player);
        CDialogRequest* shown = DialogTesting::Head(c.player);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, popup->GetShownRequest(c.player));
        EXPECT_STREQ(shown->panel.c_str(), c.panel);
        EXPECT_EQ(shown->player, u32(c.player));
        EXPECT_EQ(shown->port, 5) << "the port the player's stack polls";
        EXPECT_EQ(shown->popup, 1u);
        EXPECT_EQ(CDialogManager::Get().GetShownRequest(c.player), shown);
    }
}

TEST_F(PopupMenuTest, TheHighlightedOptionStartsHighlightedInTheDialog) {
    LoadStandard();
    // Before entry the request holds 256, which is none of the three option ids; entering replaces
    // it with the id of the highlighted option.
    EXPECT_EQ(popup->GetRequest().defaultOption, 256u) << "no \"Default Option\"";
    EnterPopup(0);
    EXPECT_EQ(popup->GetRequest().defaultOption, 0x10000u);
    EXPECT_EQ(DialogTesting::Head()->highlight, 0u);

    // Back out, then come again with the third option highlighted.
    Press(SMenuInput::kBack);
    // Indexed by player. Set while the popup is being left, it must survive until the next entry,
    // where index 2 becomes 0x10000 << 2 = 0x40000.
    popup->highlight[0] = 2;
    Reenter();
    EXPECT_EQ(popup->GetRequest().defaultOption, 0x40000u);
    EXPECT_EQ(DialogTesting::Head()->highlight, 2u);
}

TEST_F(PopupMenuTest, NavigationInTheDialogMovesTheMenuHighlight) {
    LoadStandard();
    EnterPopup(0);
    // The menu's highlight runs one step behind. The first kNext is read at 0 and moves the dialog
    // to 1; the second is read at 1 and moves it to 2; kPrevious is then read at 2.
    Press(SMenuInput::kNext);  // read by the menu before the dialog moves
    Press(SMenuInput::kNext);
    EXPECT_EQ(DialogTesting::Head()->highlight, 2u);
    EXPECT_EQ(popup->GetHighlight(0), 1u);
    Press(SMenuInput::kPrevious);
    EXPECT_EQ(popup->GetHighlight(0), 2u);
    EXPECT_EQ(Current(), popup);
}

TEST_F(PopupMenuTest, SelectingAnOptionWithATransitionClosesTheDialogAndLeaves) {
    menutest::EventRecorder events({"EVENT_FE_OPTION_SELECTED"});
    LoadStandard();
    EnterPopup(0);
    // A ticket is kept rather than the request pointer, as looking it up gives null once that
    // dialog is closed and never touches a stale request.
    const u32 ticket = DialogTesting::HeadTicket();
    // Index 2 is "STR_GO", the option with a DefaultTransition; the event below carries the same
    // index.
    Press(SMenuInput::kPointerSelect, 0, 2);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr) << "closed";
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_FE_OPTION_SELECTED 2"}));
    EXPECT_EQ(popup->GetRequest().defaultOption, 0x40000u);
    EXPECT_EQ(popup->GetRequest().optionCount, 3u) << "the menu's options stay with the menu";

    // The stack leaves once the dialog has left the screen.
    system->Update(0.0f);
    EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle)) << "waits while the dialog is still closing";
    Frames(4);
    EXPECT_EQ(Current(), system->FindMenu(HashName("Next")));
    EXPECT_EQ(system->GetStack(0).depth, 2u);
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(PopupMenuTest, SelectingAPlainOptionKeepsTheDialogUp) {
    menutest::EventRecorder events({"EVENT_FE_OPTION_SELECTED"});
    LoadStandard();
    EnterPopup(0);
    const u32 ticket = DialogTesting::HeadTicket();
    // "STR_PLAIN" has no transition, so the choice is posted and remembered as the default but
    // nothing closes.
    Press(SMenuInput::kPointerSelect, 0, 1);
    CDialogRequest* shown = CDialogManager::Get().FindByTicket(ticket);
    ASSERT_NE(shown, nullptr) << "a select does not close a popup's dialog";
    // The choice is written to both the shown request and the menu's own, which are separate
    // objects.
    EXPECT_EQ(shown->defaultOption, 0x20000u);
    EXPECT_EQ(popup->GetRequest().defaultOption, 0x20000u);
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_FE_OPTION_SELECTED 1"}));
    Frames();
    EXPECT_EQ(Current(), popup);
}

// Leaving needs two things: back must not be blocked, and a menu must lie below. If either fails,
// the same dialog stays up under its old ticket.
TEST_F(PopupMenuTest, BackLeavesForTheMenuBelowUnlessBlockedOrThereIsNone) {
    struct {
        const char* name;
        bool blocked;
        bool entered;  // through Main, so there is a menu to go back to
        bool leaves;
    } const cases[] = {
        {"back", false, true, true},
        {"blocked", true, true, false},
        {"first menu", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LoadStandard();
        if (c.entered) {
            EnterPopup(0);
        } else {
            DialogTesting::AddTemplate("GenericDialog", 0);
            // Going straight to the popup leaves the stack with nothing below it. No popup id is
            // set, so one "GenericDialog" template is enough.
            system->GoToMenu("Popup", 0);
            Frames();
            ASSERT_EQ(Current(), popup);
        }
        // Set after entry, so the block is in force just for the back press that follows.
        popup->backBlocked = c.blocked ? 1 : 0;
        const u32 ticket = DialogTesting::HeadTicket();
        Press(SMenuInput::kBack);
        Frames(4);
        EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket) == nullptr, c.leaves);
        EXPECT_EQ(Current() == popup, !c.leaves);
        if (c.leaves) {
            EXPECT_EQ(Current(), system->FindMenu(HashName("Main")));
            EXPECT_EQ(popup->backBlocked, 0);
        }
    }
}

TEST_F(PopupMenuTest, EnteringTurnsTheShellsOwnPausingOffAndLeavingAllowsItAgain) {
    LoadStandard();
    EnterPopup(0);
    // Pausing is switched off first and further changes are refused second; the list checks that
    // order.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"SetCanPause 0", "SetAllowSetCanPause 0"}));
    // Emptied so that the next check sees just the calls made on leaving: changes are allowed
    // again, but pausing is not switched back on here.
    hooks.calls.clear();
    Press(SMenuInput::kBack);
    Frames();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"SetAllowSetCanPause 1"}));
}

TEST_F(PopupMenuTest, TheToggleHoldOffTimerRestartsOnEachEntryAndStopsBelowZero) {
    LoadStandard();
    EnterPopup(0);
    // Entry sets -1, a timer that is not running, so the first toggle change is accepted at once.
    EXPECT_FLOAT_EQ(popup->GetToggleTimer(), -1.0f);
    ASSERT_TRUE(popup->SetToggleOption(1, "STR_TOGGLEVOCALS", 0, 0, 0));
    EXPECT_FLOAT_EQ(popup->GetToggleTimer(), 0.25f);
    // 0.25 - 0.3 = -0.05. The second update finds the timer already below zero and leaves it
    // there.
    popup->Update(0.3f, 0);
    EXPECT_NEAR(popup->GetToggleTimer(), -0.05f, 1e-6);
    popup->Update(0.3f, 0);
    EXPECT_NEAR(popup->GetToggleTimer(), -0.05f, 1e-6) << "not counted below zero";

    // Starts the timer at 0.25 again, so the -1 seen after coming back can only have been set by
    // the new entry.
    ASSERT_TRUE(popup->SetToggleOption(1, "STR_TOGGLEVOCALS", 0, 0, 0));
    Press(SMenuInput::kBack);
    Reenter();
    EXPECT_FLOAT_EQ(popup->GetToggleTimer(), -1.0f) << "entered again";
}

TEST_F(PopupMenuTest, AToggleChangeWithinTheHoldOffIsRefusedUnlessForced) {
    LoadStandard();
    EnterPopup(0);
    auto* toggle = dynamic_cast<CToggleDialogOption*>(popup->GetRequest().options[0]);
    ASSERT_NE(toggle, nullptr);
    CDialogRequest* shown = popup->GetShownRequest(0);
    ASSERT_NE(shown, nullptr);

    // Changed on the menu's request alone; the shown request gets the text when the toggle change
    // refreshes it.
    popup->GetRequest().message.Assign("STR_CHANGED");
    ASSERT_TRUE(popup->SetToggleOption(1, "STR_TOGGLEVOCALS", 0, 0, 0));
    EXPECT_EQ(toggle->value, 1);
    EXPECT_STREQ(shown->message.c_str(), "STR_CHANGED") << "the shown request refreshed from the menu's";

    // 0.25 - 0.1 leaves 0.15 of the hold-off, so the unforced change is refused and the value
    // stays 1.
    popup->Update(0.1f, 0);
    EXPECT_FALSE(popup->SetToggleOption(0, "STR_TOGGLEVOCALS", 0, 0, 0));
    EXPECT_EQ(toggle->value, 1) << "as the first change set it";
    EXPECT_FALSE(popup->SetToggleOption(0, "STR_TOGGLEVOCALS", 0, 0, 2)) << "only 1 forces";
    EXPECT_TRUE(popup->SetToggleOption(0, "STR_TOGGLEVOCALS", 0, 0, 1));
    EXPECT_EQ(toggle->value, 0);

    // Runs the hold-off out, and the calls below also force, so their refusal comes from the
    // option itself and not from the timer.
    popup->Update(0.3f, 0);
    EXPECT_FALSE(popup->SetToggleOption(1, "STR_PLAIN", 0, 0, 1)) << "not a toggle";
    EXPECT_FALSE(popup->SetToggleOption(1, "STR_NONE", 0, 0, 1)) << "no such option";
    EXPECT_EQ(toggle->value, 0);
}

TEST_F(PopupMenuTest, UpdateOptionsShowsTheMenuOptionsNewStateInTheShownDialog) {
    LoadStandard();
    EnterPopup(0);
    popup->GetOption(1)->text.Assign("STR_RENAMED");
    // Replaces all the flags rather than clearing one, so the option stays visible while its
    // dialog option becomes disabled.
    popup->GetOption(1)->flags = CMenuOption::kVisible;  // no longer available
    popup->GetRequest().title.Assign("STR_NEW_TITLE");
    // The call carries the edits across: option text and flags into the dialog options, and the
    // request's title into the dialog on screen.
    popup->UpdateOptions(0);
    const CDialogOption* o = popup->GetRequest().options[1];
    EXPECT_STREQ(o->text.c_str(), "STR_RENAMED");
    EXPECT_EQ(o->enabled, 0);
    EXPECT_EQ(o->visible, 1);
    CDialog* dialog = CDialogManager::Get().GetDialog("GenericDialog", 0);
    EXPECT_STREQ(dialog->GetRenderData()->title.c_str(), "STR_NEW_TITLE") << "the shown dialog refreshed";
}

TEST_F(PopupMenuTest, UpdateOptionsLeavesADialogShownOverThePopupAlone) {
    LoadStandard();
    EnterPopup(0);
    CDialogRequest other;
    other.title.Assign("STR_SYSTEM");
    // Outranks the popup's request, which is moved back into the queue rather than closed, so the
    // popup still has a shown request below.
    other.priority = CDialogRequest::kSystemFirst;
    other.AddOptionById(DialogOptions::kOk);
    ASSERT_NE(CDialogManager::Get().ShowDialog(other), nullptr);
    CDialogManager::Get().Update(0.0f);  // the popup's dialog makes way
    ASSERT_STREQ(CDialogManager::Get().GetShownRequest(0)->title.c_str(), "STR_SYSTEM");
    ASSERT_NE(popup->GetShownRequest(0), nullptr) << "queued behind the system dialog";
    popup->GetRequest().title.Assign("STR_NEW_TITLE");
    popup->UpdateOptions(0);
    // Both requests use the panel "GenericDialog", so this render data now belongs to the system
    // dialog; a refresh that checked the panel alone would write the popup's title over it.
    CDialog* dialog = CDialogManager::Get().GetDialog("GenericDialog", 0);
    EXPECT_STREQ(dialog->GetRenderData()->title.c_str(), "STR_SYSTEM");
}

// One popup object serves both players' stacks, so it has to keep the shown request per player;
// remembering just the last one would close player 1's dialog when player 0 leaves.
TEST_F(PopupMenuTest, LeavingClosesEachPlayersOwnDialog) {
    LoadStandard(Prop("Popup Id", "PanelA") + Prop("Popup Id P2", "PanelB"));
    EnterPopup(0);
    EnterPopup(1);
    const u32 first = DialogTesting::HeadTicket(0);
    const u32 second = DialogTesting::HeadTicket(1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Player 0 is sent elsewhere by the stack, not by its dialog; player 1's
    // popup was shown last, on the other panel.
    system->GoToMenu("Next", 0);
    Frames(4);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(first), nullptr);
    EXPECT_EQ(Current(0), system->FindMenu(HashName("Next")));
    EXPECT_NE(CDialogManager::Get().FindByTicket(second), nullptr) << "player 1 is still in the popup";

    system->GoToMenu("Next", 1);
    Frames(4);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(second), nullptr);
    EXPECT_EQ(Current(1), system->FindMenu(HashName("Next")));
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(PopupMenuTest, LeavingAfterTheManagerClosedTheDialogClosesNothingElse) {
    LoadStandard();
    EnterPopup(0);
    // Closes the dialog without the popup's doing, so the popup is still the current menu but its
    // dialog is gone.
    CDialogManager::Get().CloseAllDialogs(0);
    Frames(1);
    // Another dialog on the same panel, in the slot the popup's had.
    CDialogRequest other;
    other.title.Assign("STR_OTHER");
    other.AddOptionById(DialogOptions::kOk);
    // ShowDialog returns the manager's stored request, not the local one, and the ticket has to be
    // taken from that.
    CDialogRequest* stored = CDialogManager::Get().ShowDialog(other);
    ASSERT_NE(stored, nullptr);
    const u32 ticket = CDialogManager::Get().GetTicket(stored);
    // Leaving must tell its own closed dialog from the new one; going by the slot or the panel
    // alone would close this one.
    system->GoToMenu("Next", 0);
    system->Update(0.0f);
    EXPECT_NE(CDialogManager::Get().FindByTicket(ticket), nullptr) << "not the popup's";
}

TEST_F(PopupMenuTest, TheOutroLastsUntilTheDialogHasLeftTheScreen) {
    LoadStandard();
    EnterPopup(0);
    EXPECT_FALSE(popup->IsOutroFinished(0)) << "showing";
    CDialogManager::Get().CloseDialog(popup->GetShownRequest(0));
    EXPECT_FALSE(popup->IsOutroFinished(0)) << "closed, still leaving the screen";
    CDialogManager::Get().Update(0.0f);  // the movie reports it closed
    EXPECT_TRUE(popup->IsOutroFinished(0));
    // Asked twice because the answer must hold: the query may not use up the state it reports.
    EXPECT_TRUE(popup->IsOutroFinished(0));
}

TEST_F(PopupMenuTest, DestroyingThePopupFreesEachDialogOptionOnceAndClosesItsDialog) {
    Load("", Prop("Options", Values({PopupOption("STR_A", "CCountedPopupDialogOption"), Option("STR_B"),
                                     PopupOption("STR_C", "CCountedPopupDialogOption")})));
    // Two, not three: the plain option gets a generic dialog option, which this counter does not
    // see. They exist from loading on, before the popup is shown.
    EXPECT_EQ(CCountedPopupDialogOption::live, 2);
    EnterPopup(0);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    // Destroys the popup while its dialog is still up. A count of -2 here would mean both the
    // request and the menu had freed the options. popup dangles from here on.
    system.reset();
    EXPECT_EQ(CCountedPopupDialogOption::live, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// The menu keeps all 34 options while the request stops at its limit. The first 32 are taken in
// order, so the last one is index 31, "STR_31", and the final two have no dialog option.
TEST_F(PopupMenuTest, MoreThanThirtyTwoOptionsGiveThirtyTwoDialogOptions) {
    std::vector<std::string> options;
    for (int i = 0; i < 34; ++i) options.push_back(Option("STR_" + std::to_string(i)));
    Load("", Prop("Options", Values(options)));
    EXPECT_EQ(popup->GetOptionCount(), 34u);
    EXPECT_EQ(popup->GetRequest().optionCount, CDialogRequest::kMaxOptions);
    EXPECT_STREQ(popup->GetRequest().options[31]->text.c_str(), "STR_31");
}

TEST_F(PopupMenuTest, APopupDestroyedWithItsDialogUpTakesTheDialogWithIt) {
    DialogTesting::AddTemplate("GenericDialog", 0);
    auto* menu = new CQBLivePopupMenu();  // made in code, in no menu system
    auto* option = new CMenuOption();
    option->text.Assign("STR_A");
    menu->AddOption(option);
    // The order matters: the option is added first, InitOptions then has something to build dialog
    // options from, and ShowPopup shows the result.
    menu->InitOptions(nullptr);
    menu->ShowPopup(0);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    // No stack is leaving the menu here, so closing the dialog falls to the destructor itself.
    delete menu;
    EXPECT_EQ(DialogTesting::Count(), 0u) << "nothing left to call back into the menu or show its options";
    // One more update after the menu is freed, as a request or callback left behind would be used
    // here.
    CDialogManager::Get().Update(0.0f);
}
