// The live channel's per-player menus read from menu files the test writes
// (and the shipped ones) into the real "GamePause" menu system behind the
// real pause menu host, opened by the real pause controller of a song in
// play, with real players on their input ports. Every dialog goes through
// the one dialog manager to panels of a real movie, which keeps what each
// panel was asked to show; answers are a player's input on the shown dialog.
#include "app/game_type_host.h"
#include "audio/audio_asset_handlers.h"
#include "core/ref/async.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/services/game_data.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "storage/asset/asset_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/pause/pause_fixture.h"
#include "tests/storage/content_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/frontend/pause_menu.h"
#include "ui/frontend/pause_menu_host.h"
#include "ui/frontend/pause_submenus.h"
#include "ui/frontend/player_menus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The outer definition type that each menu file written here names. It adds nothing to
// CSerialisableMenu; the real menu under test sits in its "Class" property, so one definition type
// can carry a CPlayerPauseMenu, a CPlayerOptionsMenu or a plain CMenu.
class CPlayerMenuTestDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CPlayerMenuTestDefinition)
};
// The type is registered as a child of CSerialisableMenu with no fields of its own, so the ID,
// Title, Transitions and Options written by the tests are not declared here. The registered name
// must match the string in MenuFile and in the countdown file, or those files would name an
// unknown class.
ENGINE_REGISTER_TYPE(CPlayerMenuTestDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CPlayerMenuTestDefinition>, &DeclareNoFields);

// Neither argument is escaped. That lets a caller nest whole Class or Value elements inside a
// property, but a plain text holding "<" or "&" would break the file.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// Wraps each text in its own Value element, so {"A", "B"} gives
// "<Value>A</Value><Value>B</Value>". A text may itself contain "</Value><Value>" and so stand for
// several entries, which is how the pause menu's option list is passed.
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// The extra text goes after ID and Text inside the same Class element, so it must be complete
// Property elements, such as a DefaultTransition or a popup option class.
std::string Option(const std::string& id, const std::string& text, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("ID", id) + Prop("Text", text) + more);
}
// Nests two classes: the menu option's "Class" is a CQBLivePopupMenuOption, and that one's "Popup
// Option Class" is the dialog option the popup shows. The tests use it where the popup needs a
// toggle or a drop-down instead of a plain entry.
std::string DialogOption(const std::string& id, const std::string& text, const std::string& dialogClass) {
    return Option(id, text, Prop("Class", Object("CQBLivePopupMenuOption", Prop("Popup Option Class", dialogClass))));
}
// Auto Toggle is off, so the value a test reads from the dialog option is the one the menu has set
// from the saved setting. With it on, the option could show a change that the menu had refused.
std::string Toggle(const std::string& id, const std::string& text) {
    return DialogOption(id, text, Object("CToggleDialogOption", Prop("Auto Toggle", "FALSE")));
}
// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold.
std::string Lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
// A file that cannot be opened gives an empty string and no error, so a caller that depends on the
// file has to check the text itself.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each panel keeps what it was asked to show in root.calls, as "open
// <panel>" and "show <panel> p<player> <title>|<message>|<option texts>",
// and reports its intro and its close a movie frame later, as the game's
// panels do.
const char* const kMovieFile = "UI/PlayerMenuDialogs.swf";
// These names tie three things together: PanelScript makes a clip root.<name> for each,
// DialogTemplate gives each a dialog with that ID and member, and the menus and questions ask for
// panels by these names. The P2 names are the second player's panels. A panel a test expects to
// see has to be in this list.
const char* const kPanels[] = {"PauseMenu", "PauseMenuP2", "GenericDialog", "GenericDialogP2", "QBLiveGenericDialog",
                               "QBLiveGenericDialogP2"};
// Only defines the classes and makePanel; PanelScript appends the calls that make the panels.
// report takes its listener off and swaps the pending list for a fresh one before it runs the
// callbacks, so a callback that queues another call registers anew and is not lost. populateDialog
// stores the player number that the later "show" line prints, and describe skips option slots
// without a text, whatever their visibility.
const char* const kMovie = R"JS(
root.calls = [];
defineClass('tdg.common.dialog.DialogData', function DialogData() {});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() {});
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
function describe(d, data) {
  var options = data.DialogOptions || [], texts = [];
  for (var i = 0; i < options.length; ++i)
    if (options[i] && options[i].m_szText !== undefined) texts.push(String(options[i].m_szText));
  return d.name + ' p' + d.player + ' ' + String(data.TitleText || '') + '|' + String(data.MessageText || '') + '|' +
    texts.join(',');
}
function makePanel(name) {
  var d = root.addChild(new Sprite());
  d.name = name; d.player = 0; d.pending = [];
  function report() {
    root.removeEventListener('enterFrame', report);
    var calls = d.pending;
    d.pending = [];
    calls.forEach(function (c) { if (d[c]) d[c](d.player); });
  }
  function later(call) {
    d.pending.push(call);
    root.addEventListener('enterFrame', report);
  }
  d.populateDialog = function (data, selected, panel, player) {
    d.player = +player;
    root.calls.push('open ' + name);
  };
  d.activateDialog = function () { later('AS_DialogIntroFinished'); };
  // The option texts arrive with the update that follows the opening.
  d.updateDialog = function (data) { root.calls.push('show ' + describe(d, data)); };
  d.highlightOption = function () {};
  d.deactivateDialog = function () { later('AS_DialogClosed'); };
  root[name] = d;
}
)JS";

// Builds the dialog template of one panel. The movie name must be the one the test movie is loaded
// under, and the member is the clip that makePanel stores on the root, for example
// "root.GenericDialogP2".
std::string DialogTemplate(const char* panel) {
    std::string options;
    // Ten option objects cover the largest popup written here: the eight entries of the pause menu
    // plus one "Go" entry for each extra menu, of which a test adds at most two.
    for (int i = 0; i < 10; ++i) options += "<Value>tdg.common.dialog.DialogOption</Value>";
    return Object("CDialog", Prop("ID", panel) +
                                 Prop("Data", Object("CDialogScaleformData",
                                                     Prop("Scaleform Movie", kMovieFile) +
                                                         Prop("Scaleform Member", std::string("root.") + panel) +
                                                         Prop("Panel", panel) +
                                                         Prop("Data Object", "tdg.common.dialog.DialogData") +
                                                         Prop("Option Objects", options))));
}

// Lets the test own the movie kit as a member, since its own base class is already the pause
// session. The wrapper makes the kit's set-up, tear-down and loading callable from outside, so the
// test decides when the kit starts and stops relative to the managers that use its movie.
class CKit final : public flashtest::KitFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    FlashKit::Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }

private:
    // GoogleTest leaves TestBody pure virtual, so without this empty body the kit could not be
    // created as an ordinary object.
    void TestBody() override {}
};

// The real host over the test's game type, touch play, block masks and guide.
class CTestPauseHost final : public CPauseMenuHost {
public:
    bool IsChannelType() override { return channel; }
    bool IsConcertType() override { return !channel; }
    bool HasNoSetlist() override { return noSetlist; }
    bool IsTouchPlay() override { return touchPlay; }
    // Only players 0 to 2 have a mask; any other index, negative ones included, reads as 0 and is
    // ignored by SetBlockBits.
    u32 GetBlockMask(i32 p) override { return p >= 0 && p < 3 ? blockMask[p] : 0; }
    void SetBlockBits(i32 p, u32 bits, bool on) override {
        if (p < 0 || p >= 3) return;
        // Turns just the given bits on or off and keeps the rest. Clearing 0x10 from 0x11 leaves
        // 0x01, which is what the difficulty menu's back test expects to find.
        blockMask[p] = on ? blockMask[p] | bits : blockMask[p] & ~bits;
    }
    // Nothing is opened; the call is kept as text with its argument, so a quit with a fade reads
    // "OpenGuide 1".
    void OpenGuide(u32 withFade) override { log.push_back("OpenGuide " + std::to_string(withFade)); }
    void StartFadeToBlack() override { log.push_back("FadeToBlack"); }
    // Compares whole entries, so "OpenGuide 1" does not match a call logged as "OpenGuide 0".
    bool Logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

    // The defaults describe the live channel without a set list, played on a guitar. A test
    // changes them before it pauses. They and the log belong to the host object, so they outlive
    // the TearDown and SetUp that looping tests call between cases; a case that depends on one has
    // to set it again.
    bool channel = true, noSetlist = true, touchPlay = false;
    u32 blockMask[3] = {};
    std::vector<std::string> log;
};

class CKillSwitchHooks final : public CTestSessionHooks {
public:
    // Service 15 follows rivalsMode and service 8 follows companionApp; other services count as
    // available, so a test switches off just the feature it is about.
    bool IsServiceAvailable(u32 service) override {
        return service == 15 ? rivalsMode : service == 8 ? companionApp : true;
    }
    // The two pause permissions are swallowed, so nothing in a test can forbid the pause that it
    // is about to request.
    void SetCanPause(bool) override {}
    void SetAllowSetCanPause(bool) override {}
    bool rivalsMode = true;
    bool companionApp = true;
};

// The game's permission check has no implementation of its own yet: this one
// keeps what it is asked and answers as the test says.
class CRecordedPermissionCheck final : public IPlayerPermissionCheck {
public:
    u32 Start(u32 userId, Callback s, Callback e) override {
        calls.push_back("Start " + std::to_string(userId));
        // The call is logged before this test, so a refused start still shows in calls. 0 means
        // that no check was begun, either because one is running or because the test switched
        // starting off.
        if (running || !starts) return 0;
        running = true;
        status = s;
        error = e;
        return 1;
    }
    void Update() override {
        if (!running || !answer) return;
        // The answer is copied and the flags are cleared before the callback runs, so a callback
        // that starts or cancels a check finds this one finished. A nonzero error picks the error
        // callback: status 2 with error 5 calls error(2, 5), while status 2 with error 0 calls
        // status(2, 0).
        const u32 st = answerStatus, err = answerError;
        running = false;
        answer = false;
        (err ? error : status)(st, err);
    }
    void Cancel() override {
        calls.push_back("Cancel");
        // Once running is off, Update returns early, so neither callback is called for a cancelled
        // check.
        running = false;
    }
    void Reset() override { calls.push_back("Reset"); }
    // Only stores the answer. It is delivered by the next Update, so a test can look at the
    // validating dialog first and then choose the moment at which the menu hears the result.
    void Finish(u32 st, u32 err) {
        answer = true;
        answerStatus = st;
        answerError = err;
    }
    std::vector<std::string> calls;
    bool starts = true, running = false, answer = false;
    u32 answerStatus = 0, answerError = 0;
    // Set by a successful Start only, so they are valid whenever running is true.
    Callback status, error;
};

// A microphone without hardware. The test plugs it in and out through SetConnected and Disconnect;
// its Update does nothing, so the connection state changes only when the test says so.
class CMicrophone final : public CHWPeripheral {
public:
    CMicrophone() : CHWPeripheral(InputType::kMicrophone, 0) {}
    void Update(f32) override {}
};

class CKnownUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Ids 1 to 3 are known and share one blank entry; any other id gives null, the answer for a
    // user without a profile.
    const SUserProfileEntry* FindById(u32 id) const override { return id >= 1 && id <= 3 ? &m_entry : nullptr; }

private:
    SUserProfileEntry m_entry;
};

// Privilege answers the test gives per query kind.
class CPrivileges final : public IPrivilegeSource {
public:
    bool Request(u32 kind, u32, CAsyncFuture& future) override {
        // Each query is recorded and left open: the promise stays in the map and the caller's
        // future is tied to it, so the query finishes only when the test calls SetValue on
        // promises[kind]. Asking again for the same kind replaces the earlier promise.
        asked.push_back(kind);
        promises[kind] = std::make_unique<CAsyncPromise>();
        promises[kind]->GetFuture(nullptr, future);
        return true;
    }
    std::vector<u32> asked;
    std::map<u32, std::unique_ptr<CAsyncPromise>> promises;
};

// Eight entries joined by "</Value><Value>" without an outer pair, because WriteSystem passes the
// whole string to Values as one text and that adds the first and last tag. The order here is the
// order in which the popup lists them. The three settings are toggles; the others are plain
// entries.
const std::string kPauseOptions =
    Option("Resume", "STR_RESUME") + "</Value><Value>" + Option("Difficulty", "STR_DIFFICULTY") + "</Value><Value>" +
    Option("Quit", "STR_QUIT") + "</Value><Value>" + Option("DropOut", "STR_DROPOUT") + "</Value><Value>" +
    Toggle("Vocals", "STR_TOGGLEVOCALS") + "</Value><Value>" + Option("VantaPower", "STR_VANTA") + "</Value><Value>" +
    Toggle("LeftyFlip", "STR_TOGGLELEFTYFLIP") + "</Value><Value>" + Toggle("Rivals", "STR_TOGGLERIVALS");

// Several tests run a table of cases and call TearDown and SetUp between them, so both must work
// repeatedly on one object. Managers, the movie and game data are made anew in each round, while
// the plain members, such as host, hooks and written, keep the values that the last round left.
class PlayerMenusTest : public PauseSession {
protected:
    // The order follows what each step needs: the file system over the temporary folder comes
    // first, then the asset manager and its file handler, then the movie, and only then the dialog
    // file that names the movie. The hosts and hooks go in before any menu can be loaded.
    void SetUp() override {
        PauseSession::SetUp();
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        // Drops a dialog manager left from before, so its templates and queued requests do not mix
        // with the ones loaded below.
        CDialogManager::Destroy();
        kit.Start();
        // The panels are made by the calls appended to the script. The name given here must equal
        // the "Scaleform Movie" of the dialog templates, since that is how a dialog finds its
        // panel.
        movie = kit.LoadMovie(std::string(kMovie) + PanelScript(), kMovieFile);
        ASSERT_TRUE(movie);
        // The id is kept because TearDown removes the movie from the manager by id, not by
        // pointer.
        movieId = CScaleformManager::AddMovie(movie);
        std::string list;
        for (const char* panel : kPanels) list += DialogTemplate(panel);
        Write("ui/playermenudialogs.xml", "<Dialogs>" + list + "</Dialogs>");
        // The templates are loaded separately for each of the player indexes 0 to 3, so that a
        // dialog can be opened for whichever slot a test pauses.
        for (i32 p = 0; p < 4; ++p) ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/PlayerMenuDialogs.xml", p));
        IPauseHost::Install(&host);
        GameHost::SetSessionHooks(&hooks);
        SInputManagerDesc input;
        ASSERT_NE(InputManager::Create(&input), nullptr);
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        dataSet = std::make_unique<CHUDDataSet>();
        // Starts without a permission check or channel-change functions, so a test gets only the
        // hooks that it installs itself.
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        // The game type's saved lefty flip and vocals options.
        IGameTypeHost::Install(nullptr);
        AppGameTypeHost::Install();
    }
    // Takes things down roughly in the reverse order of SetUp: menus before dialogs, dialogs
    // before the movie, the movie before the kit, and the file system last. The steps are not
    // freely interchangeable, since leaving a menu closes dialogs and closing a dialog reaches its
    // panel.
    void TearDown() override {
        AppGameTypeHost::Uninstall();
        // The hooks, the privilege source and the user registry point at objects that live in a
        // test's body. They are detached before the menus are unloaded, because leaving a menu
        // calls Reset on the installed permission check.
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        CAsyncResult::SetPrivilegeSource(nullptr);
        UserProfileRegistry::Set(nullptr);
        mic.reset();
        if (machine) machine->Destroy();
        machine = nullptr;
        dataSet.reset();
        // Unloading the menus closes the questions they still have queued, which needs the dialog
        // manager, so this comes before its Destroy.
        host.UnloadMenuSystem();
        CDialogManager::Destroy();  // the panels' data go while the movie is there
        CScaleformManager::RemoveMovie(movieId);
        // Events still queued are delivered here, while the game data, the input manager and the
        // session hooks are still in place.
        EventManager::Instance().Dispatch();
        kit.Stop();
        data.reset();
        InputManager::Destroy();
        GameHost::SetSessionHooks(nullptr);
        AudioAssets::ReleaseHandlers();
        m_generic.Reset();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        m_fsm.reset();
        PauseSession::TearDown();
    }
    // One makePanel call for each name in kPanels, to be run after the definitions in kMovie.
    static std::string PanelScript() {
        std::string s;
        for (const char* panel : kPanels) s += std::string("makePanel('") + panel + "');\n";
        return s;
    }
    // The path is written in lower case while the menu and dialog files are asked for in mixed
    // case, such as "UI/M/Countdown.xml". The folders are made as needed and an existing file is
    // replaced, so a looping test can write the same menus again.
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = m_dir.Path() / Lower(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    // The menu's own class and its two popup panels go into the inner "Class", while the ID and
    // the extra text go to the outer definition. Title, Options and Transitions therefore belong
    // in the last argument. The ID is what FindMenu and GoToMenu look up.
    static std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
        return "<Menu>" +
               Object("CPlayerMenuTestDefinition",
                      Prop("Class", Object(menuClass, Prop("Popup Id", "PauseMenu") + Prop("Popup Id P2", "PauseMenuP2"))) +
                          Prop("ID", id) + more) +
               "</Menu>";
    }
    // The live channel's menus at the phone's path the controller loads, with
    // the extra menus given (id, class, definition text).
    struct SMenu {
        // The id serves as menu name, as file name and as the tail of the pause menu's "Go" entry,
        // so it has to be unique among the menus of one system.
        std::string id, cls, more;
    };
    // Writes a complete menu system: the extra menus, the two pause menus and the countdown, each
    // in its own file, then the system file that lists them. With an extra menu "Options", the
    // pause menus gain the entry "GoOptions" and the transition target "Options". It must run
    // before the controller is made, as that is when the files are loaded.
    void WriteSystem(const std::vector<SMenu>& extra = {}) {
        std::vector<SMenu> menus = extra;
        // Each extra menu is reached from the pause menu by an entry "Go<id>".
        std::vector<std::string> targets = {"PauseCountdown"};
        std::string entries = kPauseOptions;
        for (const SMenu& m : extra) {
            targets.push_back(m.id);
            // An entry leads to its menu only through both halves: the target's name in the menu's
            // Transitions, added just above, and the entry's own DefaultTransition.
            entries += "</Value><Value>" + Option("Go" + m.id, "STR_GO", Prop("DefaultTransition", m.id));
        }
        // Both pause menus get the same entries and targets, so a test can run the same steps for
        // slot 0 and slot 1. The entries are one text because they already carry the inner Value
        // tags.
        for (const char* name : {"PlayerPauseMenuP1", "PlayerPauseMenuP2"})
            menus.push_back({name, "CPlayerPauseMenu",
                             Prop("Title", "STR_PAUSED") + Prop("Transitions", Values(targets)) +
                                 Prop("Options", Values({entries}))});
        std::vector<std::string> files;
        for (const SMenu& m : menus) {
            Write("ui/m/" + m.id + ".xml", MenuFile(m.cls, m.id, m.more));
            files.push_back("UI/M/" + m.id + ".xml");
        }
        // A plain CMenu takes the countdown's place: it gives a resume somewhere to go, and the
        // tests only look at whether it has become the current menu.
        Write("ui/m/countdown.xml", "<Menu>" + Object("CPlayerMenuTestDefinition", Prop("Class", Object("CMenu")) +
                                                                                  Prop("ID", "PauseCountdown")) +
                                        "</Menu>");
        files.push_back("UI/M/Countdown.xml");
        // The same menus whichever file the controller picks.
        for (const char* file : {"ui_phone/qbtv/playermenu/playermenu.xml", "ui_phone/qbtv/pause/qbtvpause.xml",
                                 "ui_phone/viredarozaz/pause/gamepause.xml"})
            Write(file, "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", Values(files))) + "</MenuSystem>");
    }
    CMenuSystem* System() { return host.GetMenuSystem(); }
    template <typename T = CPlayerPauseMenu>
    T* Menu(const char* name) {
        // Null when no system is loaded, when no menu has that name, or when the menu is of
        // another class than the one asked for, so a test that checks the result also checks the
        // class.
        return System() ? dynamic_cast<T*>(System()->FindMenu(HashName(name))) : nullptr;
    }
    // Frames of the menus, the dialogs and the movie.
    void MenuFrames(int n = 4) {
        // The menus run first, so a dialog they ask for is seen by the dialog manager in the same
        // frame, and the movie runs last. A panel reports its intro or close on a later movie
        // frame, so one round is not enough to open a dialog; tests wait longer, mostly eight
        // rounds, when one popup must close before the next menu opens.
        for (int i = 0; i < n; ++i) {
            host.UpdateMenus(kFrame);
            CDialogManager::Get().Update(kFrame);
            movie->Advance(kFrame, 0, false);
        }
    }
    // A live-channel song in play with guitarists on slots 0 to last (their
    // ports), the given one paused by the controller.
    CPlayerPauseMenu* Paused(i32 slot = 0, i32 difficulty = 2, i32 last = 0) {
        // Writes the plain system unless the test has written its own. Files have to be there
        // before Playing(), which brings up the controller and its menus.
        if (!System() && !written) WriteSystem();
        // Fills each slot from 0 up to the larger of last and slot, so pausing slot 1 also puts a
        // guitarist on slot 0. The second player's menu needs that: it is not entered while port 0
        // is empty.
        for (i32 s = 0; s <= std::max(last, slot); ++s) Guitarist(s)->SetMenuDifficulty(difficulty);
        controller = Playing();
        EXPECT_NE(controller, nullptr);
        if (!controller) return nullptr;
        EXPECT_TRUE(controller->HasMenus());
        EXPECT_TRUE(controller->RequestPause(slot, false));
        // Gives the popup the frames it needs to open, so that callers can read GetShownRequest
        // straight away.
        MenuFrames();
        // With a set list the controller opens a menu of another name.
        if (!host.noSetlist) {
            System()->GoToMenu(slot == 0 ? "PlayerPauseMenuP1" : "PlayerPauseMenuP2", slot);
            MenuFrames();
        }
        auto* m = Menu(slot == 0 ? "PlayerPauseMenuP1" : "PlayerPauseMenuP2");
        EXPECT_NE(m, nullptr);
        if (m) EXPECT_EQ(System()->GetStack(slot).current, m);
        return m;
    }
    // The first request in the player's queue. A question goes in one priority above the popup
    // that asked it, so after an entry is picked this is the question; when none was asked, it is
    // the popup itself.
    CDialogRequest* Head(i32 slot = 0) { return CDialogManager::Get().GetQueued(slot, 0); }
    // The ticket outlives the request pointer: looking it up after the dialog has closed gives
    // null, so tests keep tickets across frames and not pointers. 0 stands for an empty queue.
    u32 HeadTicket(i32 slot = 0) {
        CDialogRequest* r = Head(slot);
        return r ? CDialogManager::Get().GetTicket(r) : 0;
    }
    // What the panels were asked to show, in order.
    std::vector<std::string> Shown(const char* prefix = "show ") {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start, so this keeps calls that begin with the
        // prefix and cuts it off: "show PauseMenu p0 A||B" becomes "PauseMenu p0 A||B".
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(std::string(prefix).size()));
        return out;
    }
    std::string LastShown() {
        const auto all = Shown();
        return all.empty() ? "" : all.back();
    }
    // The player's input on the dialog of the ticket once it is on screen:
    // the option of that id, or back when it has none.
    bool Answer(u32 ticket, u32 optionId) {
        CDialogManager& m = CDialogManager::Get();
        for (int frame = 0; frame < 20; ++frame) {
            // The request is looked up again in each frame because it can close while the loop
            // waits; a ticket that no longer leads to a request ends the wait with false.
            CDialogRequest* r = m.FindByTicket(ticket);
            if (!r) return false;
            const i32 p = i32(r->player);
            SMenuInput in;
            const CDialogOption* o = r->FindOptionById(optionId);
            // An id that the dialog does not have is sent as back. Tests use 0xFFFFFFFF for this
            // on purpose, so a mistyped id would also back out of the dialog instead of failing
            // the lookup.
            in.code = o ? SMenuInput::kPointerSelect : SMenuInput::kBack;
            in.option = o ? u32(r->IndexOfOption(o)) : 0;
            // Input is sent only when this request is the one on screen for its player; otherwise
            // one more frame passes, up to 20 in all. After input has been accepted, three frames
            // let the menu react before the test goes on.
            if (m.GetShownRequest(p) == r && m.InjectInput(p, in)) {
                MenuFrames(3);
                return true;
            }
            MenuFrames(1);
        }
        return false;
    }
    u32 IndexOf(CMenu* menu, const char* id) {
        for (u32 i = 0; i < menu->GetOptionCount(); ++i)
            if (menu->GetOption(i)->id == HashName(id)) return i;
        // An unknown id fails the test but still returns 0, so the code after it goes on with the
        // first option.
        ADD_FAILURE() << id;
        return 0;
    }
    CMenuOption* OptionOf(CMenu* menu, const char* id) { return menu->GetOption(IndexOf(menu, id)); }
    // The player picks the menu's option in its popup.
    bool Select(CQBLivePopupMenu* menu, const char* id, i32 slot = 0) {
        // Popup options sit in the same order as the menu's options but have ids of their own, so
        // the menu index of the name is turned into the popup option's id. The result is false
        // when this menu has no popup on screen for the slot.
        CDialogRequest* popup = menu->GetShownRequest(slot);
        if (!popup) return false;
        return Answer(CDialogManager::Get().GetTicket(popup), popup->options[IndexOf(menu, id)]->id);
    }
    bool Back(CQBLivePopupMenu* menu, i32 slot = 0) {
        CDialogRequest* popup = menu->GetShownRequest(slot);
        // 0xFFFFFFFF matches no option of the popup, which makes Answer send the back input.
        return popup && Answer(CDialogManager::Get().GetTicket(popup), 0xFFFFFFFFu);
    }
    CToggleDialogOption* ToggleOf(CQBLivePopupMenu* m, const char* text) {
        // Dialog options are found by their text key, not by the menu option's id:
        // "STR_TOGGLEVOCALS" and not "Vocals". Null also when the option is not a toggle.
        return dynamic_cast<CToggleDialogOption*>(m->GetRequest().FindOptionByName(text));
    }
    // No unlock table is loaded here, so the rivals entry is hidden; its
    // dialog option is shown by hand.
    void ShowRivals(CPlayerPauseMenu* m) {
        // The popup's option and the menu's option each hold their own visible state, so both are
        // set; one alone would leave the two disagreeing when the entry is picked.
        m->GetRequest().FindOptionByName("STR_TOGGLERIVALS")->visible = 1;
        OptionOf(m, "Rivals")->flags |= CMenuOption::kVisible;
    }
    // A queued request of that title, or null.
    CDialogRequest* Queued(const char* title, i32 slot = 0) {
        // Searches the player's whole queue, for questions that are not at its head. The first one
        // with exactly this title is returned.
        for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(slot); ++i)
            if (CDialogRequest* r = CDialogManager::Get().GetQueued(slot, i); r && r->title == title) return r;
        return nullptr;
    }
    // Past the toggle delay of the popup.
    void PastDelay(CMenu* m, i32 slot = 0) { m->Update(0.3f, slot); }

    TempDir m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
    Pointer<CGenericFileHandler> m_generic;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    // Declared as a plain member, so it is not rebuilt between the cases of a looping test:
    // switches set in one round, and the calls logged in it, are still there in the next.
    CTestPauseHost host;
    CKillSwitchHooks hooks;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CMicrophone> mic;
    std::unique_ptr<CHUDDataSet> dataSet;
    CGamePauseController* controller = nullptr;
    // Set by tests that call WriteSystem themselves, so that Paused does not overwrite their menus
    // with the plain ones. It stays true over the rounds of a looping test.
    bool written = false;
};

}  // namespace

// ---- the shipped files ----

TEST_F(PlayerMenusTest, TheShippedFilesGiveTheLiveChannelsPauseMenusAndTheSetListsPauseMenus) {
    // The shipped menus are copied into the temporary folder under their own paths, because the
    // file system mounted at "/" reads from there and not from the source tree.
    for (const char* m : {"playerpausemenup1", "playerpausemenup2", "playerpausemenup3"})
        Write(std::string("ui/qbtv/playermenu/menus/") + m + ".xml",
              ReadSource(std::string("data/bundle/ui/qbtv/playermenu/menus/") + m + ".xml"));
    for (const char* m : {"ondemandpausemenu", "ondemandpausemenup2", "pausecountdown"})
        Write(std::string("ui/viredarozaz/pause/menus/") + m + ".xml",
              ReadSource(std::string("data/bundle/ui/viredarozaz/pause/menus/") + m + ".xml"));
    // The order matters: the loop below compares the shipped options index by index.
    const char* const options[] = {"Resume", "Difficulty", "Quit", "DropOut", "Vocals", "LeftyFlip", "Rivals"};
    struct SDisplay {
        bool external;
        i32 idiom;
    };
    // Four displays with and without a set list give eight choices of file. Different choices may
    // name the same file; each is loaded and checked again after the one before has been unloaded.
    for (const SDisplay d : {SDisplay{true, 0}, SDisplay{false, 0}, SDisplay{false, 1}, SDisplay{false, 2}}) {
        for (bool noSetlist : {true, false}) {
            const std::string file = CGamePauseController::ChooseMenuFile(d.external, d.idiom, true, noSetlist);
            SCOPED_TRACE(file);
            const std::string text = ReadSource("data/bundle/" + Lower(file));
            // An empty text means that the path the controller chose has no shipped file behind
            // it, so this checks the choice itself before anything is loaded.
            ASSERT_FALSE(text.empty());
            Write(file, text);
            ASSERT_TRUE(host.LoadMenuSystem(file.c_str()));
            EXPECT_NE(dynamic_cast<CPauseCountdown*>(System()->FindMenu(HashName("PauseCountdown"))), nullptr);
            if (!noSetlist) {
                // Three menus are the countdown and the two on-demand pause menus. Without a set
                // list there are four: the countdown and the three player pause menus.
                EXPECT_EQ(System()->GetMenuCount(), 3u);
                for (const char* name : {"OnDemandPauseMenu", "OnDemandPauseMenuP2"})
                    EXPECT_NE(Menu<CPauseMenu>(name), nullptr) << name;
                host.UnloadMenuSystem();
                continue;
            }
            EXPECT_EQ(System()->GetMenuCount(), 4u);
            for (const char* name : {"PlayerPauseMenuP1", "PlayerPauseMenuP2", "PlayerPauseMenuP3"}) {
                CPlayerPauseMenu* menu = Menu(name);
                ASSERT_NE(menu, nullptr) << name;
                EXPECT_STREQ(menu->popupId.c_str(), "PauseMenu");
                EXPECT_STREQ(menu->popupIdP2.c_str(), "PauseMenuP2");
                ASSERT_EQ(menu->GetOptionCount(), 7u);
                for (u32 i = 0; i < 7; ++i) EXPECT_EQ(menu->GetOption(i)->id, HashName(options[i])) << name << " " << i;
                for (const char* key : {"STR_TOGGLEVOCALS", "STR_TOGGLELEFTYFLIP", "STR_TOGGLERIVALS"}) {
                    CToggleDialogOption* toggle = ToggleOf(menu, key);
                    ASSERT_NE(toggle, nullptr) << key;
                    EXPECT_FALSE(toggle->autoToggle) << key << ": the menu sets the state it shows";
                }
            }
            host.UnloadMenuSystem();
        }
    }
}

// ---- the pause menu ----

TEST_F(PlayerMenusTest, PausingInTheLiveChannelShowsThePlayersPopupWithItsSettings) {
    // The settings are made before the pause because the menu reads them when it is entered; the
    // toggle values checked further down come from here.
    data->SetVocalsEnabled(true);
    data->SetRivalsOptIn(1);
    CPlayerPauseMenu* m = Paused(0, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPlayerIndex(), 0);
    ASSERT_NE(m->GetShownRequest(0), nullptr);
    // Difficulty 3 appears as "STR_DIFFICULTY: STR_ADVANCED". The rivals text is listed although
    // its menu option is hidden without an unlock table, because the panel writes the text of each
    // option it gets, whatever its visibility.
    EXPECT_EQ(LastShown(), "PauseMenu p0 STR_PAUSED||STR_RESUME,STR_DIFFICULTY: STR_ADVANCED,STR_QUIT,STR_DROPOUT,"
                           "STR_TOGGLEVOCALS,STR_VANTA,STR_TOGGLELEFTYFLIP,STR_TOGGLERIVALS");
    const CDifficultyChange& record = controller->GetDifficultyChange(0);
    EXPECT_EQ(record.GetCurrentValue(), 3);
    // Current and new value are both 3 on entry, so the record starts without a pending change and
    // a resume would not ask anything.
    EXPECT_EQ(record.GetNewValue(), 3);
    EXPECT_EQ(record.menuSystem, System());
    EXPECT_EQ(record.popupDialog, CDialogManager::Get().GetTicket(m->GetShownRequest(0)));
    EXPECT_EQ(ToggleOf(m, "STR_TOGGLEVOCALS")->value, 1);
    EXPECT_EQ(ToggleOf(m, "STR_TOGGLERIVALS")->value, 1);
    // The live channel has no set list: lefty flip is locked, vanta power offered.
    EXPECT_FALSE(OptionOf(m, "LeftyFlip")->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(OptionOf(m, "LeftyFlip")->HasFlag(CMenuOption::kLocked));
    EXPECT_TRUE(OptionOf(m, "VantaPower")->HasFlag(CMenuOption::kAvailable));
    std::vector<std::string> legend;
    for (u32 i = 0; i < m->GetLegendCount(); ++i) legend.push_back(m->GetLegendItems()[i].button.c_str());
    EXPECT_NE(std::find(legend.begin(), legend.end(), "2"), legend.end());
}

// Paused() is not used here, since it would also put a guitarist on slot 0, and the empty port is
// the point. Only slot 1 is filled, and the controller still accepts the pause.
TEST_F(PlayerMenusTest, TheSecondPlayersMenuIsNotEnteredWhileNobodyPlaysOnPortZero) {
    WriteSystem();
    written = true;
    Guitarist(1);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->RequestPause(1, false));
    MenuFrames();
    CPlayerPauseMenu* m = Menu("PlayerPauseMenuP2");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPlayerIndex(), -1) << "the enter returned at once";
    EXPECT_EQ(m->GetShownRequest(1), nullptr);
    EXPECT_EQ(controller->GetDifficultyChange(1).menuSystem, nullptr);
}

// Answer ids are 0x10000 shifted left by the difficulty: 0 gives 0x10000, 2 gives 0x40000 and 4
// gives 0x100000. Touch play lacks the first entry, yet the other ids stay the same, so an answer
// does not depend on its place in the list.
TEST_F(PlayerMenusTest, TheDifficultyListFollowsTouchPlayAndItsAnswerChangesOnlyTheRequest) {
    struct SCase {
        bool touch;
        std::vector<u32> ids;
        std::string texts;
    };
    const SCase cases[] = {
        {false, {0x10000, 0x20000, 0x40000, 0x80000, 0x100000}, "STR_BEGINNER,STR_ROOKIE,STR_REGULAR,STR_ADVANCED,STR_VETERAN"},
        {true, {0x20000, 0x40000, 0x80000, 0x100000}, "STR_ROOKIE,STR_REGULAR,STR_ADVANCED,STR_VETERAN"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.touch ? "touch" : "guitar");
        host.touchPlay = c.touch;
        CPlayerPauseMenu* m = Paused(0, 2);
        ASSERT_NE(m, nullptr);
        const u32 popupPriority = m->GetShownRequest(0)->priority;
        ASSERT_TRUE(Select(m, "Difficulty"));
        CDialogRequest* list = Head();
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(list->title.c_str(), "STR_DIFFICULTY");
        EXPECT_EQ(list->priority, popupPriority + 1);
        ASSERT_EQ(list->optionCount, c.ids.size());
        for (u32 i = 0; i < list->optionCount; ++i) EXPECT_EQ(list->options[i]->id, c.ids[i]);
        EXPECT_EQ(list->defaultOption, 0x40000u) << "the requested difficulty";
        const u32 ticket = HeadTicket();
        MenuFrames();
        EXPECT_EQ(LastShown(), "GenericDialog p0 STR_DIFFICULTY||" + c.texts);
        ASSERT_TRUE(Answer(ticket, 0x100000));
        // Answer 0x100000 sets the requested value to 4, while the player's own difficulty stays
        // 2. The menu's text already follows the request.
        EXPECT_EQ(controller->GetDifficultyChange(0).GetNewValue(), 4);
        EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 2) << "applied only when the pause ends";
        EXPECT_STREQ(OptionOf(m, "Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_VETERAN");
        // Backing out of the list changes nothing.
        ASSERT_TRUE(Select(m, "Difficulty"));
        ASSERT_TRUE(Answer(HeadTicket(), 0xFFFFFFFFu));
        EXPECT_EQ(controller->GetDifficultyChange(0).GetNewValue(), 4);
        TearDown();
        SetUp();
    }
}

// The labels cover 0 to 4, so -1 and 5 lie just outside on either side. The two menus fall back
// differently: the pause menu to the regular label, the options menu to the text "Null".
TEST_F(PlayerMenusTest, ARequestedDifficultyOutsideTheLabelsReadsRegularInThePauseMenuAndNullInTheOptionsMenu) {
    WriteSystem({{"Options", "CPlayerOptionsMenu", Prop("Options", Values({Option("Difficulty", "STR_DIFFICULTY")}))}});
    written = true;
    for (i32 requested : {-1, 5}) {
        SCOPED_TRACE(requested);
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        controller->GetDifficultyChange(0).SetNewValue(requested);
        m->UpdateOptions(0);
        EXPECT_STREQ(OptionOf(m, "Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_REGULAR");
        auto* options = Menu<CPlayerOptionsMenu>("Options");
        ASSERT_NE(options, nullptr);
        System()->GoToMenu("Options", 0);
        MenuFrames();
        ASSERT_EQ(System()->GetStack(0).current, options);
        // The value is set again after the change of menu, so that UpdateOptions reads the value
        // out of range whatever entering the menu did to the record.
        controller->GetDifficultyChange(0).SetNewValue(requested);
        options->UpdateOptions(0);
        EXPECT_STREQ(OptionOf(options, "Difficulty")->text.c_str(), "STR_DIFFICULTY: Null");
        TearDown();
        SetUp();
        WriteSystem({{"Options", "CPlayerOptionsMenu", Prop("Options", Values({Option("Difficulty", "STR_DIFFICULTY")}))}});
    }
}

// Paused() starts at difficulty 2, so a requested 4 is a pending change. Resuming then asks
// whether to apply it and backing out whether to drop it; without a change both resume at once.
TEST_F(PlayerMenusTest, ResumeAndBackResumeOrAskAboutAPendingChange) {
    struct SCase {
        const char* how;
        bool pending;
        const char* question;  // null: resumed
    };
    const SCase cases[] = {{"Resume", false, nullptr},
                           {"Resume", true, "STR_CONFIRM_DIFFICULTYCHANGE_TITLE"},
                           {"back", false, nullptr},
                           {"back", true, "STR_CONFIRM_DIFFICULTYRESET_TITLE"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.pending ? " with a change" : ""));
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        if (c.pending) controller->GetDifficultyChange(0).SetNewValue(4);
        const u32 popup = CDialogManager::Get().GetTicket(m->GetShownRequest(0));
        const u32 priority = m->GetShownRequest(0)->priority;
        ASSERT_TRUE(std::string(c.how) == "back" ? Back(m) : Select(m, c.how));
        if (c.question) {
            CDialogRequest* q = Head();
            ASSERT_NE(q, nullptr);
            EXPECT_STREQ(q->title.c_str(), c.question);
            // One priority above the popup puts the question in front while the popup stays
            // queued, so the menu is still there if the player cancels. The player remains paused
            // until the question is answered.
            EXPECT_EQ(q->priority, priority + 1);
            EXPECT_NE(CDialogManager::Get().FindByTicket(popup), nullptr) << "the popup waits";
            EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kPaused);
        } else {
            EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr);
            EXPECT_EQ(controller->GetPlayerPauseState(0), CGamePauseController::kCountdown);
            // The state changes to countdown at once, but the menu system reaches the countdown
            // menu only after the popup has had frames to close.
            MenuFrames(8);
            EXPECT_EQ(System()->GetStack(0).current, System()->FindMenu(HashName("PauseCountdown")));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerMenusTest, TheChannelQuitDialogOffersQuitToTheFirstPlayerOnly) {
    struct SCase {
        i32 slot;
        std::vector<u32> ids;
        std::string shown;
    };
    const SCase cases[] = {
        {0, {0x10000, 0x20000}, "GenericDialog p0 STR_CONFIRMQUIT_TITLE|STR_CONFIRMQUIT_MESSAGE|STR_DROPOUT,STR_QUIT"},
        {1, {0x10000}, "GenericDialogP2 p1 STR_CONFIRMQUIT_TITLE|STR_CONFIRMQUIT_MESSAGE|STR_DROPOUT"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.slot);
        // Two guitarists play in both cases, so the different lists come from the slot that asks
        // and not from the number of players.
        CPlayerPauseMenu* m = Paused(c.slot, 2, 1);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(Select(m, "Quit", c.slot));
        CDialogRequest* quit = Head(c.slot);
        ASSERT_NE(quit, nullptr);
        // The live channel's quit question is remembered by the menu as its pending dialog; the
        // quit question used outside the channel is not.
        EXPECT_EQ(m->GetPendingDialogId(), HeadTicket(c.slot));
        ASSERT_EQ(quit->optionCount, c.ids.size());
        for (u32 i = 0; i < quit->optionCount; ++i) EXPECT_EQ(quit->options[i]->id, c.ids[i]);
        EXPECT_EQ(quit->defaultOption, 0x10000u);
        MenuFrames();
        EXPECT_EQ(LastShown(), c.shown);
        TearDown();
        SetUp();
    }
}

// In this dialog 0x10000 drops the player out and 0x20000 quits. The recorders are made after the
// dialog has been opened, so they hold only the events that the answer caused.
TEST_F(PlayerMenusTest, TheChannelQuitAnswersQuitToTheGuideOrDropThePlayerOut) {
    {
        CPlayerPauseMenu* m = Paused(0, 2, 1);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(Select(m, "Quit"));
        CEventRecorder events({"EVENT_QUIT_SONG"});
        ASSERT_TRUE(Answer(HeadTicket(), 0x20000));
        EXPECT_EQ(events.names.size(), 1u);
        EXPECT_TRUE(host.Logged("OpenGuide 1"));
        EXPECT_EQ(System()->GetStack(0).current, nullptr) << "every menu closed";
        EXPECT_EQ(m->GetPendingDialogId(), 0u);
    }
    TearDown();
    SetUp();
    {
        CPlayerPauseMenu* m = Paused(1, 2, 1);
        ASSERT_NE(m, nullptr);
        // A request of 0 against the current 2 is a pending change. Dropping out has to put it
        // back, which HasChanged shows below.
        controller->GetDifficultyChange(1).SetNewValue(0);
        ASSERT_TRUE(Select(m, "Quit", 1));
        CEventRecorder events({"EVENT_GAMEPLAY_DROP_OUT_PLAYER", "EVENT_QUIT_SONG"});
        ASSERT_TRUE(Answer(HeadTicket(1), 0x10000));
        EXPECT_EQ(events.names, std::vector<std::string>{"EVENT_GAMEPLAY_DROP_OUT_PLAYER"});
        EXPECT_FALSE(controller->GetDifficultyChange(1).HasChanged()) << "the request went back";
        EXPECT_EQ(m->GetPendingDialogId(), 0u);
    }
}

// Paused takes the last slot and not a count, so one guitarist is 0 and two are 1. The arena
// starts after the pause, which works because the message is chosen when Quit is picked.
TEST_F(PlayerMenusTest, TheRivalsDropOutMessageNeedsTheRivalsSessionAndTwoGuitarists) {
    for (i32 guitarists : {1, 2}) {
        SCOPED_TRACE(guitarists);
        CPlayerPauseMenu* m = Paused(0, 2, guitarists - 1);
        ASSERT_NE(m, nullptr);
        data->OnRivalsArenaStarted(0, 0, 0, 0);
        ASSERT_TRUE(data->IsRivalsArenaActive());
        ASSERT_TRUE(Select(m, "Quit"));
        ASSERT_NE(Head(), nullptr);
        EXPECT_STREQ(Head()->message.c_str(), guitarists == 2 ? "STR_CONFIRM_RIVALS_DROP_OUT" : "STR_CONFIRMQUIT_MESSAGE");
        TearDown();
        SetUp();
    }
}

// Here the dialog's ids are 1 for OK and 256 for cancel, unlike the live channel's quit with its
// 0x10000 and 0x20000. A cancel leaves the popup up, so each case can pick Quit twice in the same
// pause.
TEST_F(PlayerMenusTest, OutsideTheLiveChannelQuitAsksAndThePauseControllerAnswers) {
    struct SCase {
        const char* name;
        bool noSetlist, onboarding;
        const char* event;  // what a confirmed quit posts
    };
    // The set list case has to come first: the host's log is kept between rounds, and the
    // onboarding case leaves "OpenGuide 1" in it, which the set list case checks is absent.
    const SCase cases[] = {{"set list", false, false, "EVENT_QUIT_SONG"},
                           {"onboarding", true, true, "EVENT_QUIT_SONG"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.noSetlist = c.noSetlist;
        data->GetChannelFlags().m_bOnboarding = c.onboarding;
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(Select(m, "Quit"));
        CDialogRequest* quit = Head();
        ASSERT_NE(quit, nullptr);
        ASSERT_EQ(quit->optionCount, 2u);
        EXPECT_EQ(quit->options[0]->id, 1u);
        EXPECT_EQ(quit->options[1]->id, 256u);
        EXPECT_EQ(quit->defaultOption, 256u);
        EXPECT_EQ(m->GetPendingDialogId(), 0u) << "not kept";
        MenuFrames();
        EXPECT_EQ(LastShown(), "GenericDialog p0 STR_CONFIRMQUIT_TITLE|STR_CONFIRMQUIT_MESSAGE|OK,STR_CANCEL");
        ASSERT_TRUE(Answer(HeadTicket(), 256));
        EXPECT_FALSE(host.Logged("OpenGuide 1"));
        if (c.noSetlist) {
            ASSERT_TRUE(Select(m, "Quit"));
            ASSERT_TRUE(Answer(HeadTicket(), 1));
            EXPECT_TRUE(host.Logged("OpenGuide 1"));
        } else {
            ASSERT_TRUE(Select(m, "Quit"));
            ASSERT_TRUE(Answer(HeadTicket(), 1));
            EXPECT_FALSE(host.Logged("OpenGuide 1")) << "the set list's quit starts the channel again";
        }
        TearDown();
        SetUp();
    }
}

// The player is taken from the dialog: the request carries port 1 and the question opens on the
// second player's panel. Cancelling with 256 posts nothing, and only the second try, with 1, drops
// the player.
TEST_F(PlayerMenusTest, DroppingOutAsksOnTheSecondPlayersPanelAndDropsTheDialogsPlayer) {
    CPlayerPauseMenu* m = Paused(1, 2, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Select(m, "DropOut", 1));
    CDialogRequest* q = Head(1);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->panel.c_str(), "QBLiveGenericDialogP2");
    EXPECT_EQ(q->port, 1);
    MenuFrames();
    EXPECT_EQ(LastShown(), "QBLiveGenericDialogP2 p1 STR_CONFIRMDROPOUT_TITLE|STR_CONFIRMDROPOUT_MESSAGE|OK,STR_CANCEL");
    CEventRecorder events({"EVENT_GAMEPLAY_DROP_OUT_PLAYER"});
    ASSERT_TRUE(Answer(HeadTicket(1), 256));
    EXPECT_TRUE(events.names.empty());
    ASSERT_TRUE(Select(m, "DropOut", 1));
    ASSERT_TRUE(Answer(HeadTicket(1), 1));
    EXPECT_EQ(events.names.size(), 1u);
}

TEST_F(PlayerMenusTest, ASecondToggleWithinTheDelayIsRefusedAndTheSettingStaysAsTheFirstLeftIt) {
    host.noSetlist = false;  // lefty flip is offered with a set list
    SGameDataHooks gameHooks;
    gameHooks.pIsAnyBLEGuitarAttached = [] { return true; };
    // These hooks are set on the class and not on the data object, so they outlast this test
    // unless the default ones are put back at the end.
    CGameData::SetHooks(gameHooks);
    CPlayerPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(OptionOf(m, "LeftyFlip")->HasFlag(CMenuOption::kAvailable));
    CToggleDialogOption* toggle = ToggleOf(m, "STR_TOGGLELEFTYFLIP");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->value, 0);
    // Uses up the toggle delay first, so that the first pick counts and only the second one falls
    // within the delay that it started.
    PastDelay(m);
    ASSERT_TRUE(Select(m, "LeftyFlip"));
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1);
    EXPECT_EQ(toggle->value, 1);
    // The pick itself goes through, so Select returns true; the refusal shows only in the values.
    // Saved setting, grip and toggle are all checked, since a partial refusal would leave them
    // apart.
    ASSERT_TRUE(Select(m, "LeftyFlip"));  // within 0.25 s
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1);
    EXPECT_EQ(toggle->value, 1);
    PastDelay(m);
    ASSERT_TRUE(Select(m, "LeftyFlip"));
    EXPECT_EQ(data->IsLeftyFlip(0), 0);
    EXPECT_EQ(toggle->value, 0);
    CGameData::SetHooks(SGameDataHooks());
}

TEST_F(PlayerMenusTest, TheVocalsToggleFlipsTheSavedSettingOnlyWhileAMicrophoneIsThere) {
    mic = std::make_unique<CMicrophone>();
    // Connected before the pause, so the menu finds the microphone when it is entered.
    mic->SetConnected();
    data->SetVocalsEnabled(false);
    CPlayerPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsMicrophonePresent());
    PastDelay(m);
    ASSERT_TRUE(Select(m, "Vocals"));
    EXPECT_TRUE(data->IsVocalsEnabled());
    EXPECT_EQ(ToggleOf(m, "STR_TOGGLEVOCALS")->value, 1);
    // Unplugged with the highlight on it: locked, and the highlight moves on.
    const u32 vocals = IndexOf(m, "Vocals");
    // The highlight is put on the entry that is about to be locked, to show that it moves to
    // another one that can be selected and does not stay on a dead entry.
    m->SetHighlightedOption(0, i32(vocals), false);
    mic->Disconnect();
    m->Update(kFrame, 0);
    EXPECT_FALSE(m->IsMicrophonePresent());
    EXPECT_FALSE(OptionOf(m, "Vocals")->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(OptionOf(m, "Vocals")->HasFlag(CMenuOption::kLocked));
    EXPECT_NE(m->GetHighlight(0), vocals);
    EXPECT_TRUE(m->GetOption(m->GetHighlight(0))->IsSelectable());
    PastDelay(m);
    // The result is not checked, as a locked entry may refuse the input altogether; only the
    // unchanged setting matters.
    Select(m, "Vocals");
    EXPECT_TRUE(data->IsVocalsEnabled()) << "a locked toggle changes nothing";
}

TEST_F(PlayerMenusTest, RivalsStaysHiddenWhileTheKillSwitchOrTheUnknownUnlockLevelSaySo) {
    // No unlock table is loaded: the level needed is "none known" (255),
    // which no player reaches; with the kill switch off it is hidden anyway.
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        hooks.rivalsMode = allowed;
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        m->UpdateOptions(0);
        EXPECT_FALSE(m->FindOption("Rivals")->HasFlag(CMenuOption::kVisible));
        TearDown();
        SetUp();
    }
}

// Granted and refused carry the same status 2, so it is the error that decides. In the last two
// cases no check begins: no validating dialog may appear, the popup stays at the head of the queue
// and the setting stays off.
TEST_F(PlayerMenusTest, SwitchingRivalsOnPassesThroughThePermissionCheck) {
    struct SCase {
        const char* name;
        bool installed, starts;
        u32 status, error;
        bool on;
    };
    const SCase cases[] = {
        {"granted", true, true, 2, 0, true},
        {"refused", true, true, 2, 5, false},
        {"cannot start", true, false, 0, 0, false},
        {"no check", false, false, 0, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordedPermissionCheck check;
        check.starts = c.starts;
        SPlayerMenuHooks menuHooks;
        if (c.installed) menuHooks.pPermissionCheck = &check;
        PlayerMenus::SetHooks(menuHooks);
        data->SetRivalsOptIn(0);
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        ShowRivals(m);
        // Entering the menu may already have called the check, so the list is emptied to keep only
        // what the pick causes.
        check.calls.clear();
        PastDelay(m);
        const u32 popup = HeadTicket();
        CEventRecorder events({"EVENT_RIVALS_OPT_IN_SET"});
        ASSERT_TRUE(Select(m, "Rivals"));
        if (c.installed) EXPECT_EQ(check.calls, std::vector<std::string>{"Start 1"});
        if (c.starts) {
            ASSERT_NE(m->GetPendingDialogId(), 0u);
            CDialogRequest* validating = CDialogManager::Get().FindByTicket(m->GetPendingDialogId());
            ASSERT_NE(validating, nullptr);
            EXPECT_STREQ(validating->title.c_str(), "STR_VALIDATING");
            EXPECT_STREQ(validating->message.c_str(), "STR_PLEASE_WAIT");
            ASSERT_EQ(validating->optionCount, 1u);
            EXPECT_EQ(validating->options[0]->id, 256u);
            const u32 ticket = m->GetPendingDialogId();
            // Time passes before the answer is given, so the check has nothing to deliver during
            // this update. The next, short update then brings the answer after the toggle delay
            // has run out.
            PastDelay(m);
            check.Finish(c.status, c.error);
            m->Update(kFrame, 0);
            EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr) << "the validating dialog closed";
            EXPECT_EQ(m->GetPendingDialogId(), 0u);
        } else {
            EXPECT_EQ(m->GetPendingDialogId(), 0u);
            EXPECT_EQ(HeadTicket(), popup);
        }
        EXPECT_EQ(data->GetRivalsFlag(), c.on);
        EXPECT_EQ(events.names.size(), c.on ? 1u : 0u);
        // The toggle must agree with the saved flag in the refused cases too, where it has to show
        // off although the player picked it.
        EXPECT_EQ(ToggleOf(m, "STR_TOGGLERIVALS")->value, c.on ? 1 : 0);
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerMenusTest, CancellingTheValidationCancelsTheCheckAndLeavingResetsIt) {
    CRecordedPermissionCheck check;
    SPlayerMenuHooks menuHooks;
    menuHooks.pPermissionCheck = &check;
    PlayerMenus::SetHooks(menuHooks);
    CPlayerPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    ShowRivals(m);
    check.calls.clear();
    PastDelay(m);
    ASSERT_TRUE(Select(m, "Rivals"));
    const u32 validating = m->GetPendingDialogId();
    ASSERT_NE(validating, 0u);
    // 256 is the only option of the validating dialog. Choosing it cancels the running check, so
    // no late answer can switch the setting on.
    ASSERT_TRUE(Answer(validating, 256));
    EXPECT_EQ(check.calls, (std::vector<std::string>{"Start 1", "Cancel"}));
    EXPECT_EQ(m->GetPendingDialogId(), 0u);
    EXPECT_FALSE(data->GetRivalsFlag());
    // A second validation is left queued when the menu goes.
    PastDelay(m);
    ASSERT_TRUE(Select(m, "Rivals"));
    const u32 second = m->GetPendingDialogId();
    ASSERT_NE(second, 0u);
    // Closing the stack leaves the menu while its dialog is still queued. The dialog has to go
    // with it, because its answer would otherwise reach a menu that is no longer open.
    System()->Close(0);
    MenuFrames();
    EXPECT_EQ(CDialogManager::Get().FindByTicket(second), nullptr);
    EXPECT_EQ(check.calls.back(), "Reset");
    EXPECT_EQ(m->GetPendingDialogId(), 0u);
}

// Uses the real permission check over privilege answers that the test controls. Verdict 1 switches
// rivals on; 0 and 3 both refuse, each with a different error dialog, which the check opens and
// not the menu.
TEST_F(PlayerMenusTest, TheGamesPermissionCheckAsksForTheRivalsPrivilegeAndShowsARefusal) {
    struct SCase {
        const char* name;
        u32 verdict;
        bool on;
        const char* title;  // of the check's own dialog, or null
        const char* message;
    };
    const SCase cases[] = {
        {"full privilege", 1, true, nullptr, nullptr},
        {"a limited account", 0, false, "STR_ESHOP_AUTH_TITLE", "PLT_STR_RIVAL_CHALLENGES"},
        {"refused for age", 3, false, "STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKnownUsers users;
        UserProfileRegistry::Set(&users);
        CPrivileges privileges;
        CAsyncResult::SetPrivilegeSource(&privileges);
        CPermissionCheck check;
        SPlayerMenuHooks menuHooks;
        menuHooks.pPermissionCheck = &check;
        PlayerMenus::SetHooks(menuHooks);
        data->SetRivalsOptIn(0);
        CPlayerPauseMenu* m = Paused();
        ASSERT_NE(m, nullptr);
        ShowRivals(m);
        PastDelay(m);
        ASSERT_TRUE(Select(m, "Rivals"));
        EXPECT_EQ(privileges.asked, std::vector<u32>{CPermissionCheck::kRivalsPrivilege});
        ASSERT_TRUE(check.IsRunning());
        // The pick has already started a check, so a second start returns 0 and leaves the first
        // one running.
        EXPECT_EQ(check.Start(1, {}, {}), 0u) << "one check at a time";
        const u32 validating = m->GetPendingDialogId();
        ASSERT_NE(validating, 0u);
        // While the platform has not answered the validation stays up.
        MenuFrames(2);
        EXPECT_NE(CDialogManager::Get().FindByTicket(validating), nullptr);
        PastDelay(m);
        // Settling the promise changes nothing by itself; the frames that follow let the check see
        // the finished query and report to the menu.
        privileges.promises[CPermissionCheck::kRivalsPrivilege]->SetValue(c.verdict);
        MenuFrames(2);
        EXPECT_FALSE(check.IsRunning());
        EXPECT_EQ(CDialogManager::Get().FindByTicket(validating), nullptr) << "the validating dialog closed";
        EXPECT_EQ(data->GetRivalsFlag(), c.on);
        if (c.title) {
            CDialogRequest* error = CDialogManager::Get().FindByTicket(check.GetErrorDialog());
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error->title.c_str(), c.title);
            EXPECT_STREQ(error->message.c_str(), c.message);
        } else {
            EXPECT_EQ(check.GetErrorDialog(), 0u);
        }
        // Taken out while the check still exists, since it is local to the round and TearDown
        // still leaves the menus.
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        TearDown();
        SetUp();
    }
    // A user the profile registry does not know is not checked.
    CPermissionCheck check;
    EXPECT_EQ(check.Start(99, {}, {}), 0u);
    EXPECT_FALSE(check.IsRunning());
}

// ---- the difficulty, quit and rulesets menus ----

const std::string kDifficultyOptions =
    Prop("Options", Values({Option("Beginner", "STR_BEGINNER"), Option("Easy", "STR_ROOKIE"),
                            Option("Medium", "STR_REGULAR"), Option("Hard", "STR_ADVANCED"),
                            Option("Expert", "STR_VETERAN")}));

TEST_F(PlayerMenusTest, TheDifficultyMenuHighlightsThePlayersDifficultyAndFollowsTheSwitches) {
    WriteSystem({{"Difficulty", "CPlayerDifficultyMenu", kDifficultyOptions}});
    written = true;
    GameConfig::Create();
    // With the beginner and expert switches off, entries 0 and 4 become unavailable, while the
    // middle three keep their places. The highlight index therefore still equals the difficulty, 3
    // for the player below.
    GameConfig::Get()->EnableBeginner = 0;
    GameConfig::Get()->EnableExpert = 0;
    Guitarist(0)->SetMenuDifficulty(3);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    CEventRecorder events({"EVENT_QBTV_DIFFICULTY_SWIPEON", "EVENT_QBTV_DIFFICULTY_SWIPEOFF",
                           "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"});
    // No pause has been requested in this test, so nothing has tied the menu stack to a port yet;
    // it is done by hand before the menu is opened.
    System()->GetStack(0).port = 0;
    System()->GoToMenu("Difficulty", 0);
    MenuFrames();
    auto* m = Menu<CPlayerDifficultyMenu>("Difficulty");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(System()->GetStack(0).current, m);
    EXPECT_EQ(m->GetHighlight(0), 3u);
    const bool available[] = {false, true, true, true, false};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(m->GetOption(i)->HasFlag(CMenuOption::kAvailable), available[i]) << i;
    EXPECT_EQ(events.names, std::vector<std::string>{"EVENT_QBTV_DIFFICULTY_SWIPEON"});
    // Picked with dynamic difficulty on: its bounds open and it goes off.
    data->SetDynamicDifficulty(1, 0);
    // "Easy" is entry 1 and becomes menu difficulty 1, applied to the player at once. The pause
    // menu's list, in contrast, only changes the request.
    ASSERT_TRUE(Select(m, "Easy"));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 1);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    EXPECT_NE(std::find(events.names.begin(), events.names.end(), "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"),
              events.names.end());
    GameConfig::Destroy();
}

// The same menu is reached in two ways: GoToMenu leaves the stack at depth 0, while the pause
// menu's entry puts the pause menu beneath it. The depth decides whether back resumes and
// deactivates the player or returns to the pause menu.
TEST_F(PlayerMenusTest, BackingOutOfTheFirstDifficultyMenuResumesAndDeactivatesButDeeperOnlyGoesBack) {
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first menu" : "deeper");
        WriteSystem({{"Difficulty", "CPlayerDifficultyMenu", kDifficultyOptions}});
        written = true;
        CPlayerPauseMenu* pause = Paused();
        ASSERT_NE(pause, nullptr);
        // Two bits are set so that the test sees which one is cleared: 0x11 becomes 0x01 when back
        // resumes and stays 0x11 when it only goes up a level.
        host.blockMask[0] = 0x11;
        if (first) {
            System()->GoToMenu("Difficulty", 0);
        } else {
            ASSERT_TRUE(Select(pause, "GoDifficulty"));
        }
        MenuFrames(8);
        auto* m = Menu<CPlayerDifficultyMenu>("Difficulty");
        ASSERT_EQ(System()->GetStack(0).current, m);
        ASSERT_EQ(System()->GetStack(0).depth == 0, first);
        ASSERT_TRUE(Back(m));
        MenuFrames(8);
        CPlayer* player = players->GetPlayerAtIndex(0);
        EXPECT_EQ(!player->IsActivated(), first);
        EXPECT_EQ(host.blockMask[0], first ? 0x01u : 0x11u);
        EXPECT_EQ(controller->GetPlayerPauseState(0) == CGamePauseController::kCountdown, first);
        if (!first) EXPECT_EQ(System()->GetStack(0).current, pause) << "back to the pause menu";
        TearDown();
        SetUp();
    }
}

// Both entries lead to the same confirmation menu, which cannot tell from its own options what
// "Yes" means. The entry chosen before decides it: after DropOut it drops the player, after Quit
// it ends the song, and "No" returns to the quit menu in both cases.
TEST_F(PlayerMenusTest, TheQuitMenuHandsItsConfirmationTheAnswerOfTheChosenEntry) {
    const std::string confirmOptions = Prop("Options", Values({Option("Yes", "STR_YES"), Option("No", "STR_NO")}));
    const std::string quitOptions =
        Prop("Transitions", Values({"Confirm"})) +
        Prop("Options", Values({Option("DropOut", "STR_DROPOUT", Prop("DefaultTransition", "Confirm")),
                                Option("Quit", "STR_QUIT", Prop("DefaultTransition", "Confirm")),
                                Option("Cancel", "STR_CANCEL")}));
    struct SCase {
        const char* entry;
        const char* answer;
        const char* event;  // null: the stack goes back
    };
    const SCase cases[] = {{"DropOut", "Yes", "EVENT_GAMEPLAY_DROP_OUT_PLAYER"},
                           {"Quit", "Yes", "EVENT_QUIT_SONG"},
                           {"DropOut", "No", nullptr},
                           {"Quit", "No", nullptr}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.answer);
        WriteSystem({{"QuitMenu", "CPlayerQuitMenu", quitOptions}, {"Confirm", "CPlayerConfirmQuitMenu", confirmOptions}});
        written = true;
        CPlayerPauseMenu* pause = Paused();
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(Select(pause, "GoQuitMenu"));
        MenuFrames(8);
        auto* quit = Menu<CPlayerQuitMenu>("QuitMenu");
        ASSERT_EQ(System()->GetStack(0).current, quit);
        ASSERT_TRUE(Select(quit, c.entry));
        MenuFrames(8);
        auto* confirm = Menu<CPlayerConfirmQuitMenu>("Confirm");
        ASSERT_EQ(System()->GetStack(0).current, confirm);
        // Index 1 is "No", so accepting without moving the highlight does not quit.
        EXPECT_EQ(confirm->GetHighlight(0), 1u) << "the second option first";
        CEventRecorder events({"EVENT_GAMEPLAY_DROP_OUT_PLAYER", "EVENT_QUIT_SONG"});
        ASSERT_TRUE(Select(confirm, c.answer));
        MenuFrames(8);
        if (c.event) {
            EXPECT_EQ(events.names, std::vector<std::string>{c.event});
        } else {
            EXPECT_TRUE(events.names.empty());
            EXPECT_EQ(System()->GetStack(0).current, quit);
        }
        TearDown();
        SetUp();
    }
}

// At depth 0 there is nothing to go back to, so Cancel leaves both the quit menu and its popup as
// they are. Reached through the pause menu, it closes the popup and returns there.
TEST_F(PlayerMenusTest, CancelInTheQuitMenuGoesBackOnlyWhenThereIsAMenuToGoBackTo) {
    const std::string quitOptions = Prop("Options", Values({Option("Cancel", "STR_CANCEL")}));
    for (bool deeper : {false, true}) {
        SCOPED_TRACE(deeper);
        WriteSystem({{"QuitMenu", "CPlayerQuitMenu", quitOptions}});
        written = true;
        CPlayerPauseMenu* pause = Paused();
        ASSERT_NE(pause, nullptr);
        if (deeper) {
            ASSERT_TRUE(Select(pause, "GoQuitMenu"));
        } else {
            System()->GoToMenu("QuitMenu", 0);
        }
        MenuFrames(8);
        auto* quit = Menu<CPlayerQuitMenu>("QuitMenu");
        ASSERT_EQ(System()->GetStack(0).current, quit);
        const u32 popup = CDialogManager::Get().GetTicket(quit->GetShownRequest(0));
        ASSERT_TRUE(Select(quit, "Cancel"));
        MenuFrames(8);
        // The cast gives both arms of the conditional a common type; two sibling menu pointers
        // would not convert to each other.
        EXPECT_EQ(System()->GetStack(0).current, deeper ? static_cast<CMenu*>(pause) : quit);
        EXPECT_EQ(CDialogManager::Get().FindByTicket(popup) == nullptr, deeper);
        TearDown();
        SetUp();
    }
}

// The file gives the menu two options, yet the menu ends up with none, so the last part of the
// shown text, where the options would stand, is empty.
TEST_F(PlayerMenusTest, TheRulesetsMenusDialogListsNoneOfItsOptions) {
    WriteSystem({{"Rulesets", "CPlayerRulesetsMenu",
                  Prop("Title", "STR_RULESETS") + Prop("Options", Values({Option("A", "STR_A"), Option("B", "STR_B")}))}});
    written = true;
    Guitarist(0);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    System()->GoToMenu("Rulesets", 0);
    MenuFrames();
    auto* m = Menu<CPlayerRulesetsMenu>("Rulesets");
    ASSERT_EQ(System()->GetStack(0).current, m);
    EXPECT_EQ(m->GetOptionCount(), 0u);
    EXPECT_EQ(LastShown(), "PauseMenu p0 STR_RULESETS||");
}

// ---- the options menu ----

TEST_F(PlayerMenusTest, TheOptionsMenusCapabilityQueriesSetTheirEntriesOnceFinished) {
    // Entering the menu starts two queries, kind 4 for the rival challenges entry and kind 8 for
    // the totem entry. Neither entry changes while its query is open; the next UpdateOptions after
    // the answers applies both results and releases the queries.
    CKnownUsers users;
    UserProfileRegistry::Set(&users);
    CPrivileges privileges;
    CAsyncResult::SetPrivilegeSource(&privileges);
    WriteSystem({{"Options", "CPlayerOptionsMenu",
                  Prop("Options", Values({Option("RivalChallenges", "STR_RC"), Option("Totem", "STR_TOTEM")}))}});
    written = true;
    Guitarist(0);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    System()->GoToMenu("Options", 0);
    MenuFrames();
    auto* m = Menu<CPlayerOptionsMenu>("Options");
    ASSERT_EQ(System()->GetStack(0).current, m);
    EXPECT_EQ(privileges.asked, (std::vector<u32>{4, 8}));
    EXPECT_TRUE(m->HasQueries());
    m->UpdateOptions(0);
    EXPECT_TRUE(OptionOf(m, "RivalChallenges")->HasFlag(CMenuOption::kAvailable)) << "left alone while running";
    privileges.promises[4]->SetValue(3);  // refused
    privileges.promises[8]->SetValue(1);  // full privilege
    m->UpdateOptions(0);
    EXPECT_FALSE(OptionOf(m, "RivalChallenges")->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(OptionOf(m, "Totem")->HasFlag(CMenuOption::kAvailable));
    EXPECT_FALSE(m->HasQueries()) << "released once applied";
    // The flag is cleared by hand to tell the two cases apart: a result applied a second time
    // would set it again.
    OptionOf(m, "Totem")->flags &= u8(~CMenuOption::kAvailable);
    m->UpdateOptions(0);
    EXPECT_FALSE(OptionOf(m, "Totem")->HasFlag(CMenuOption::kAvailable)) << "applied once";
}

// No time is let pass before the first pick, unlike in the pause menu's test: this menu's timer
// starts with the first toggle. An update of 0.3 seconds then runs it out, so the third pick flips
// the grip back to 0.
TEST_F(PlayerMenusTest, TheOptionsMenusLeftyFlipWaitsForItsOwnDelay) {
    SGameDataHooks gameHooks;
    gameHooks.pIsAnyBLEGuitarAttached = [] { return true; };
    CGameData::SetHooks(gameHooks);
    WriteSystem({{"Options", "CPlayerOptionsMenu",
                  Prop("Options", Values({Toggle("LeftyFlip", "STR_TOGGLELEFTYFLIP")}))}});
    written = true;
    Guitarist(0);
    controller = Playing();
    ASSERT_NE(controller, nullptr);
    System()->GoToMenu("Options", 0);
    MenuFrames();
    auto* m = Menu<CPlayerOptionsMenu>("Options");
    ASSERT_EQ(System()->GetStack(0).current, m);
    ASSERT_TRUE(Select(m, "LeftyFlip"));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1);
    EXPECT_EQ(ToggleOf(m, "STR_TOGGLELEFTYFLIP")->value, 1);
    EXPECT_GT(m->GetLeftyFlipTimer(), 0.0f);
    ASSERT_TRUE(Select(m, "LeftyFlip"));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 1) << "within the delay";
    m->Update(0.3f, 0);
    ASSERT_TRUE(Select(m, "LeftyFlip"));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetGrip(), 0);
    CGameData::SetHooks(SGameDataHooks());
}

// The question comes up only in the live channel with more than one player. An answer of 1 goes on
// to the video menu and sends the player on index 2 to sleep; 256 stays in the options menu and
// brings its popup back.
TEST_F(PlayerMenusTest, TheVideoEntryAsksFirstWhenTwoPlayPlay) {
    struct SCase {
        const char* name;
        bool channel;
        i32 players;
        bool asks;
        const char* title;
        u32 answer;
    };
    const SCase cases[] = {
        {"one player", true, 1, false, nullptr, 0},
        {"channel, two players", true, 2, true, "STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE", 1},
        {"channel, two players, cancelled", true, 2, true, "STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE", 256},
        {"concert, second player playing", false, 2, false, nullptr, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.channel = c.channel;
        // The entry leads on to the video menu, which closes the popup.
        WriteSystem({{"Options", "CPlayerOptionsMenu",
                      Prop("Transitions", Values({"VideoMenu"})) +
                          Prop("Options", Values({Option("Video", "STR_VIDEO", Prop("DefaultTransition", "VideoMenu"))}))},
                     {"VideoMenu", "CPlayerMenu", Prop("Title", "STR_VIDEO")}});
        written = true;
        for (i32 s = 0; s < c.players; ++s) Guitarist(s);
        // A player of role 0 beside the guitarists: the one sent to sleep.
        CPlayer* generic = c.players > 1 ? players->AddPlayer(2, 1u << kRoleGeneric, 3) : nullptr;
        if (generic) generic->Activate();
        controller = Playing();
        ASSERT_NE(controller, nullptr);
        System()->GoToMenu("Options", 0);
        MenuFrames();
        auto* m = Menu<CPlayerOptionsMenu>("Options");
        ASSERT_EQ(System()->GetStack(0).current, m);
        // The ticket is taken before the pick because the popup closes in all four cases: either
        // the move to the video menu or the question takes its place.
        const u32 popup = CDialogManager::Get().GetTicket(m->GetShownRequest(0));
        ASSERT_TRUE(Select(m, "Video"));
        MenuFrames(8);
        EXPECT_EQ(CDialogManager::Get().FindByTicket(popup), nullptr);
        if (!c.asks) {
            EXPECT_EQ(Queued(c.title ? c.title : "STR_CHECK_UNPAUSE_PLAYERS_TITLE"), nullptr);
        } else {
            CDialogRequest* q = Queued(c.title);
            ASSERT_NE(q, nullptr);
            EXPECT_STREQ(q->message.c_str(), "STR_AUDIOVIDEOSYNC_CHECKFIRST_MESSAGE");
            EXPECT_EQ(q->priority, 0u);
            CEventRecorder events({"EVENT_HUD_SYSTEM_DISABLE_REQUESTED"});
            // The entry's move on to the video menu waits behind the question.
            EXPECT_EQ(System()->GetStack(0).current, m);
            ASSERT_TRUE(Answer(CDialogManager::Get().GetTicket(q), c.answer));
            MenuFrames(8);
            const bool ok = c.answer == 1;
            EXPECT_EQ(events.names.size(), ok ? 1u : 0u);
            EXPECT_EQ(players->IsPlayerAsleep(2), ok);
            EXPECT_FALSE(players->IsPlayerAsleep(0));
            EXPECT_FALSE(players->IsPlayerAsleep(1));
            // A cancel keeps the player in the options, with their popup back.
            EXPECT_EQ(System()->GetStack(0).current,
                      ok ? System()->FindMenu(HashName("VideoMenu")) : static_cast<CMenu*>(m));
            EXPECT_EQ(m->GetShownRequest(0) != nullptr, !ok);
        }
        TearDown();
        SetUp();
    }
}

// The difficulty, quit and drop-out questions are not remembered while the
// menu lives, but one left queued when the menus go would answer a menu
// that is gone.
TEST_F(PlayerMenusTest, QuestionsStillQueuedWhenTheMenusGoAreClosed) {
    CPlayerPauseMenu* m = Paused(1, 2, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Select(m, "Difficulty", 1));
    // The question is left unanswered on purpose. Its ticket is kept, so that after the unload the
    // test can show that the request itself is gone and not just off the screen.
    const u32 asked = HeadTicket(1);
    ASSERT_NE(asked, 0u);
    ASSERT_STREQ(Head(1)->title.c_str(), "STR_DIFFICULTY");
    host.UnloadMenuSystem();
    EXPECT_EQ(CDialogManager::Get().FindByTicket(asked), nullptr);
}

// The game's two channel-change settings have no records in this game yet:
// these stand in for them, each with its own "exists".
struct SChannelChangeRecords {
    // All state is static because the hooks are plain functions without an object. It therefore
    // lives on between cases and tests, and each case has to set every value that it relies on.
    static inline bool exists[2] = {true, true};
    static inline bool on[2] = {};
    static inline std::vector<std::string> writes;
    static bool Get(u32 which, bool& value) {
        // For a missing record the result is false and the caller's value stays untouched; a
        // refused Set leaves no entry in writes.
        if (which > 1 || !exists[which]) return false;
        value = on[which];
        return true;
    }
    static bool Set(u32 which, bool value) {
        if (which > 1 || !exists[which]) return false;
        on[which] = value;
        writes.push_back(std::to_string(which) + "=" + (value ? "1" : "0"));
        return true;
    }
};

TEST_F(PlayerMenusTest, TheQuickChannelChangeDropDownShowsAndWritesTheTwoSettings) {
    SPlayerMenuHooks menuHooks;
    menuHooks.pGetChannelChangeSetting = &SChannelChangeRecords::Get;
    menuHooks.pSetChannelChangeSetting = &SChannelChangeRecords::Set;
    struct SCase {
        bool confirm, second;
        u32 shown;   // the drop-down's entry on enter
        u32 picked;  // the entry chosen
        bool secondExists;
        std::vector<std::string> writes;
    };
    // The first column is setting 0 and the second setting 1. On entry, setting 0 on shows entry 0
    // whatever setting 1 says, otherwise setting 1 on shows entry 1, and neither shows entry 2.
    // Picking 0 writes on and off, 1 writes off and on, 2 writes both off. In the last case
    // setting 1 does not exist, so only "0=0" is recorded.
    const SCase cases[] = {
        {true, false, 0, 1, true, {"0=0", "1=1"}},
        {false, true, 1, 2, true, {"0=0", "1=0"}},
        {true, true, 0, 0, true, {"0=1", "1=0"}},
        {false, false, 2, 1, false, {"0=0"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + " then " + std::to_string(c.picked));
        PlayerMenus::SetHooks(menuHooks);
        SChannelChangeRecords::exists[1] = c.secondExists;
        SChannelChangeRecords::on[0] = c.confirm;
        SChannelChangeRecords::on[1] = c.second;
        SChannelChangeRecords::writes.clear();
        WriteSystem({{"Options", "CPlayerOptionsMenu",
                      Prop("Options", Values({DialogOption("QuickChannelChange", "STR_QCC",
                                                           Object("CDropDownDialogOption",
                                                                  Prop("Values", Values({"A", "B", "C"}))))}))}});
        written = true;
        Guitarist(0);
        controller = Playing();
        ASSERT_NE(controller, nullptr);
        System()->GoToMenu("Options", 0);
        MenuFrames();
        auto* m = Menu<CPlayerOptionsMenu>("Options");
        ASSERT_EQ(System()->GetStack(0).current, m);
        CDropDownDialogOption* dropDown = m->GetQuickChannelChangeOption();
        ASSERT_NE(dropDown, nullptr);
        EXPECT_EQ(dropDown->selected, c.shown);
        EXPECT_TRUE(SChannelChangeRecords::writes.empty()) << "entering writes nothing";
        // Stands for the player moving the drop-down to another value; the settings are written
        // only when the entry is then selected.
        dropDown->selected = c.picked;
        ASSERT_TRUE(Select(m, "QuickChannelChange"));
        EXPECT_EQ(SChannelChangeRecords::writes, c.writes);
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        TearDown();
        SetUp();
    }
    // Put back because the last case switched the second record off and static state would carry
    // that into later tests.
    SChannelChangeRecords::exists[1] = true;
}

TEST_F(PlayerMenusTest, ADifficultyAnswerForAPortWithoutAPlayerChangesNothing) {
    CPlayerPauseMenu* m = Paused();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Select(m, "Difficulty"));
    const u32 list = HeadTicket();
    CDifficultyChange& record = controller->GetDifficultyChange(0);
    // The player leaves while the list is still queued. The answer 0x10000 would request
    // difficulty 0, but no player is on the port any more, so the record keeps its 2.
    players->RemovePlayer(0);
    ASSERT_TRUE(Answer(list, 0x10000));
    EXPECT_EQ(record.GetNewValue(), 2);
}

// The entry follows the companion-app feature query, which answers false
// whatever the kill switch says: it is never shown and never posts.
TEST_F(PlayerMenusTest, TheAppCodeEntryFollowsTheCompanionFeatureQuery) {
    for (bool companionAvailable : {true, false}) {
        SCOPED_TRACE(companionAvailable);
        // Set in each round, because the hooks object keeps its switches over TearDown and SetUp.
        // The expected result is the same for both values.
        hooks.companionApp = companionAvailable;
        WriteSystem({{"Options", "CPlayerOptionsMenu",
                      Prop("Options", Values({Option("AppCode", "STR_APPCODE"), Option("Other", "STR_OTHER")}))}});
        written = true;
        Guitarist(0);
        controller = Playing();
        ASSERT_NE(controller, nullptr);
        System()->GoToMenu("Options", 0);
        MenuFrames();
        auto* m = Menu<CPlayerOptionsMenu>("Options");
        ASSERT_EQ(System()->GetStack(0).current, m);
        const bool shown = false;
        EXPECT_EQ(OptionOf(m, "AppCode")->HasFlag(CMenuOption::kVisible), shown);
        CEventRecorder events({"EVENT_COMPANION_LINK_CODE_SHOW_REQUESTED"});
        // The hidden entry cannot be picked in the popup, so the menu's handler is called directly
        // to show that the selection itself also posts nothing.
        m->OnOptionSelected(i32(IndexOf(m, "AppCode")), 0);
        EXPECT_EQ(events.names.size(), shown ? 1u : 0u);
        TearDown();
        SetUp();
    }
}
