/*
 * Joins hand-written or shipped menu XML to running menu code and makes the results readable as
 * text. SetUp installs the services the menus use and initialises the controller, but loads no
 * menus. A test first prepares the festivals, tracks or flags its menus read, then calls
 * LoadFrontEnd, which writes the definition files, has the controller parse them and binds the
 * listed menus to sprites of the test movie. Input goes in through Press or HighlightAndSelect,
 * and Frames moves events, fade, UI and controller forward. Results come back through Calls for
 * the movie, CPosts for events, and Current or the controller for state. Much of this state is
 * global, so TearDown has to undo it before the next test.
 */
#pragma once
// The shipped concert, difficulty and gallery menu files read by the real
// front-end controller into its real menu system, each menu drawn by a
// member of one real movie whose functions write down their arguments;
// real festivals from festival files in the festival manager, real players,
// a real track listing, real game data, the real screen fade and the real
// event manager. Input comes from a test source on the menus' ports.
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "progression/setlists/festival_manager.h"
#include "render/fade/screen_fade.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/difficulty_menus.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace concerttest {

// A sixteenth of a second is exact in binary floating point, so adding up frames brings no
// rounding error into the menus' time limits. The 112 frames of kSettle make 7 seconds, and the 10
// frames run after loading make 0.625.
constexpr f32 kFrame = 1.0f / 16.0f;
// Frames enough for a menu's outro and intro to run out their time limits
// (the test movie reports neither).
constexpr u32 kSettle = 112;
// SetUp loads the test movie under this name and LoadFrontEnd passes the same name to Bind, so the
// menus' render data and the loaded movie must keep sharing this one constant.
const char* const kMovieFile = "UI/FrontEnd.swf";

// Members by menu; each function writes its name and arguments.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  return String(v);
}
function logger(f) {
  return function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
['viredarozaz', 'festival', 'tracks', 'difficulty', 'galleryimage', 'gamecenter', 'handedness', 'extras',
 'setlists'].forEach(function (name) {
  var m = new Sprite();
  m.name = name;
  ['buildImages', 'buildTracks', 'buildBGInfo', 'setPlayerColour', 'setPlayerNum', 'setHeaderInfo'].forEach(function (f) {
    m[f] = logger(name + '.' + f);
  });
  root[name] = root.addChild(m);
});
// The player set-up cards and the difficulty lists drawn inside them.
['setupP1', 'setupP2', 'setupP3', 'myPlayerSetupMenuP1', 'myPlayerSetupMenuP2'].forEach(function (name) {
  var m = new Sprite();
  m.name = name;
  ['setDefaultPlayerCard', 'showGuitarPairingButton', 'setIsControllerConnected', 'updateInstructionPanel',
   'setIsPlayerJoined', 'setIsMicConnected', 'setVolume', 'selectVolumeSlider', 'buildHeaderInfo',
   'updateLeftyStatus', 'buildBGInfo', 'setSinglePlayerMode', 'setPlayerNum'].forEach(function (f) {
    m[f] = logger(name + '.' + f);
  });
  root[name] = root.addChild(m);
});
root.GoToFrame = logger('GoToFrame');
root.buildBGInfo = logger('_root.buildBGInfo');
)JS";

// Paths are relative to the source tree, not to the test's asset folder. A file that can't be
// opened gives an empty string and no error, which is why the callers check for empty text
// themselves.
inline std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The value goes in unescaped on purpose: it may itself be markup, such as the result of Object or
// a list of Value elements. Plain text holding an ampersand or an angle bracket would therefore
// break the XML.
inline std::string Prop(const std::string& n, const std::string& v) {
    return "<Property Name=\"" + n + "\">" + v + "</Property>";
}
// Without properties the element is empty but still names its type, which is how Object("CMenu")
// serves as a class reference inside another object's property.
inline std::string Object(const std::string& t, const std::string& p = "") {
    return "<Class Type=\"" + t + "\">" + p + "</Class>";
}

// Lets a Google Test fixture be used as a plain member. The framework only drives
// ConcertMenusTest, so this class needs an empty TestBody to be constructible, and the using lines
// make the inherited members callable from the outer fixture, which must call SetUp and TearDown
// itself.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Fixed answers for what the game asks of its platform session, so that no test depends on the
// machine it runs on. The guitar answer is the one a test may change.
class CGuitarHooks final : public IGameSessionHooks {
public:
    // Returned afresh on each IsAnyBLEGuitarAttached call, so a test can change it after loading.
    // The tutorial tests set it before entering the concert menu, and it decides between the touch
    // tutorial and the tutorial track.
    bool guitar = false;
    bool IsServiceAvailable(u32) override { return true; }
    i32 GetKilledVideoLevel() override { return 1; }
    void SetEventLogDisabled(bool) override {}
    i32 GetSignInSource() override { return -1; }
    void SetUserDefaultInt(const char*, i32) override {}
    bool IsAnyBLEGuitarAttached() override { return guitar; }
    void SetCanChangeScreen(bool) override {}
    void SetCanBackout(bool) override {}
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}
};

// Replaces the controller's lookups with the fixture's own objects. Neither pointer is owned, and
// SetUp fills both before it calls Initialise.
class CTestController final : public CFrontEndController {
public:
    CGameUI* ui = nullptr;
    CGame* game = nullptr;
    CGame* Game() override { return game; }

protected:
    CGameUI* GameUI() override { return ui; }
    bool IsExternalDisplayActive() override { return false; }
    // This answer and the path LoadFrontEnd writes the menu system definition to belong together:
    // another idiom could lead the controller to a definition file the test never wrote.
    i32 GetUserInterfaceIdiom() override { return 2; }  // "UI/FrontEnd/Frontend.xml"
};

// The names posted, with the selection payloads' texts.
class CPosts {
public:
    // The name's index is given to Subscribe as the context, and Record uses it to find the name
    // again, so one method serves every event. The delegates hold this object's address, so it
    // must not be copied or moved while subscribed. Create it before the action under test, since
    // earlier events are not recorded.
    explicit CPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPosts::Record), i);
    }
    // The event manager lives on after the test's scope ends, so a delegate left behind would call
    // into a destroyed object. The same object and method are named again to find the subscription
    // made in the constructor.
    ~CPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPosts::Record));
    }
    // One entry per delivered event, in delivery order. Events arrive during Dispatch, so
    // something posted directly by a test shows up here only after a dispatch. A test that goes on
    // to a second step clears the list itself.
    std::vector<std::string> seen;

private:
    // Turns an event into text a test can compare whole. A set list gives its name and number, as
    // in "EVENT_FE_SETLIST_SELECTED FirstSet 2". A track's name is quoted, so an empty one still
    // shows as ''. Other events leave the bare name.
    void Record(u32 context, u32 kind, u32, uptr value) {
        std::string s = m_names[context];
        // The argument is a plain integer unless the kind says it is a payload, so the kind has to
        // be tested before the cast: the dynamic_cast below reads the object's type through this
        // pointer. A null pointer makes both casts give null, and only the name is recorded.
        const IObject* o = (kind == kEventArgPayload || kind == kEventArgPayload2) && value
                               ? reinterpret_cast<const IObject*>(value)
                               : nullptr;
        if (const auto* set = dynamic_cast<const CEventDataSetlistSelected*>(o))
            s += " " + std::string(set->m_pszSetlistName.c_str()) + " " + std::to_string(set->m_uSetlistID);
        else if (const auto* track = dynamic_cast<const CEventDataTrackSelected*>(o))
            s += " '" + std::string(track->m_pszTrackName.c_str()) + "'";
        seen.push_back(s);
    }
    // The order is fixed once the constructor has run, because each subscription's context is an
    // index into this list.
    std::vector<std::string> m_names;
};

// An act as a festival file holds it.
struct SAct {
    // The band becomes the act option's id and custom data in the festival menu, and the set list
    // is the name posted when the act is chosen.
    std::string band, setlist;
    // Comes back as the number in the set list selection: an act with set list FirstSet and start
    // track 2 posts "FirstSet 2".
    i32 startTrack = 0;
    // Written to the file as 1 or 0. The movie is given the opposite sense, so an unlocked act
    // appears there with false.
    bool unlocked = true;
};

class ConcertMenusTest : public AssetTest {
protected:
    // The order matters: the event manager comes first because later steps may post or subscribe,
    // the movie must be loaded before it can be added to the Scaleform manager, and the controller
    // is initialised last, when its UI, game, hooks, data and players are in place.
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by all tests in the process and TearDown does not shut it
        // down, so only the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        // The shipped files' menu record, linked in with its registration.
        { CQBLiveSerialisableMenu linked; }
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        game = CGame::Create();
        controller.ui = &ui;
        controller.game = game.Get();
        fade = CScreenFade::CreateInstance();
        FrontEndStates::SetFirstEntry(false);
        GameHost::SetSessionHooks(&hooks);
        data = std::make_unique<CGameData>();
        // Saved difficulties of this test's own.
        CPlayerServices::Install(&services);
        players = CGamePlayers::Create();
        listing = TrackListing::Create();
        ASSERT_NE(listing, nullptr);
        // The pending game type is kept outside the fixture, so a value left by an earlier test is
        // taken away before this one starts. TearDown does the same for the next test.
        TakePendingGameType();
        TakePendingGameType();
        // The gallery index is also held outside the fixture and would otherwise carry over from
        // an earlier test.
        DifficultyMenus::SetGalleryImageIndex(-1);
        controller.Initialise();
    }
    // The controller goes first, while the festivals, players, data and hooks its menus may use
    // still exist. The services and hooks are members of the fixture, so their global pointers are
    // set to null before the fixture is destroyed.
    void TearDown() override {
        controller.Shutdown();
        CFestivalManager::Destroy();
        TrackListing::Destroy();
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        data.reset();
        GameHost::SetSessionHooks(nullptr);
        CScreenFade::DestroyInstance();
        // Delivers what the shutdown steps may have queued while the game object still exists, so
        // that no event waits in the shared event manager for the next test.
        EventManager::Instance().Dispatch();
        game.Reset();
        FrontEndStates::SetFirstEntry(true);
        TakePendingGameType();
        TakePendingGameType();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        AssetTest::TearDown();
    }

    // Only the file's path is put in lower case; the text, and the paths written inside it, keep
    // their case. "UI/FrontEnd/Frontend.xml" is stored as "ui/frontend/frontend.xml". The cast to
    // u8 matters because tolower is undefined for negative values, which a plain char can hold.
    void Write(std::string rel, const std::string& text) {
        for (char& c : rel) c = char(std::tolower(u8(c)));
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // A festival file with its acts, read into the festival manager.
    CFestival* AddFestival(const std::string& name, const std::vector<SAct>& acts) {
        std::string body = Object("CFestival", Prop("Name", name) + Prop("Icon", "img://" + name + "_icon.png") +
                                                   Prop("Logo", "img://" + name + "_logo.png"));
        for (const SAct& a : acts)
            body += Object("CAct", Prop("Band", a.band) + Prop("Setlist", a.setlist) +
                                       Prop("StartTrack", std::to_string(a.startTrack)) +
                                       Prop("Unlocked", a.unlocked ? "1" : "0"));
        const std::string text = "<Festival>" + body + "</Festival>";
        CFestivalFile* file = LoadFestivalFromBytes(text.data(), u32(text.size()), name.c_str());
        if (!file) return nullptr;
        CFestival* festival = file->GetFestival();
        return CFestivalManager::Instance().AddFestival(file) ? festival : nullptr;
    }

    // The shipped front end's menu files written where the test's front
    // end reads them, but its main menu (the tests' plain one stands for
    // it); the list of their paths.
    std::string WriteShippedMenus() {
        // Finds the menu paths by plain text search, not with an XML parser, and so relies on the
        // shipped list having a closing tag after each opening one and nothing nested between
        // them.
        std::string list;
        const std::string shipped = ReadSource("data/bundle/ui/frontend/frontend.xml");
        EXPECT_FALSE(shipped.empty());
        for (size_t at = shipped.find("<Value>"); at != std::string::npos; at = shipped.find("<Value>", at + 1)) {
            const size_t end = shipped.find("</Value>", at);
            // The 7 is the length of the opening Value tag, so the substring holds exactly the
            // path.
            const std::string path = shipped.substr(at + 7, end - at - 7);
            std::string lower = path;
            for (char& c : lower) c = char(std::tolower(u8(c)));
            // The compared ending has 13 characters; the size test keeps the subtraction from
            // wrapping round on a shorter path. The leading slash limits the match to a file of
            // exactly that name.
            if (lower.size() >= 13 && lower.compare(lower.size() - 13, 13, "/mainmenu.xml") == 0) continue;
            const std::string text = ReadSource("data/bundle/" + lower);
            // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
            // returns a value. An unreadable file is reported with its path and the loop goes on.
            EXPECT_FALSE(text.empty()) << path;
            Write(path, text);
            list += "<Value>" + path + "</Value>";
        }
        return list;
    }

    // The shipped front end's menus beside small plain menus the concert
    // menus lead to (and the test's own), under the front end's definition;
    // loaded by the controller. Each shipped menu is drawn by its member of
    // the movie.
    void LoadFrontEnd(const std::vector<std::string>& extraPlain = {}) {
        // Has to run before System, Enter or Press are of use, as the menu system exists only
        // after the controller has loaded it. Its fatal assertions leave this function only, not
        // the test that called it.
        std::string list = WriteShippedMenus();
        std::vector<std::string> plainMenus = {"MainMenu", "PlayerSetupGuitarP1", "TouchTutorialMenu"};
        plainMenus.insert(plainMenus.end(), extraPlain.begin(), extraPlain.end());
        for (const std::string& name : plainMenus) {
            const char* plain = name.c_str();
            // The shipped touch tutorial and player set-up serve as they are.
            if (list.find(std::string("/") + plain + ".xml") != std::string::npos) continue;
            const std::string path = std::string("UI/FrontEnd/Test/") + plain + ".xml";
            // The main menu leads to the difficulty menu.
            const std::string to = std::string(plain) == "MainMenu" ? Prop("Transitions", "<Value>DifficultyMenu</Value>") : "";
            Write(path, "<Menu>" +
                            Object("CQBLiveSerialisableMenu", Prop("Class", Object("CMenu")) + Prop("ID", plain) + to) +
                            "</Menu>");
            list += "<Value>" + path + "</Value>";
        }
        // The definition is written last, once the list holds the shipped and the plain menus'
        // paths. Loading starts directly after, so files it names must already exist.
        Write("UI/FrontEnd/Frontend.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", list)) + "</MenuSystem>");
        controller.LoadFrontEnd();
        ASSERT_NE(System(), nullptr);
        System()->AddInputSource(&source);
        // TrackSelect and SoloSelect share the member "tracks", so a logged "tracks.buildTracks"
        // does not tell which of them made the call.
        const std::pair<const char*, const char*> members[] = {
            {"ViredArozaz", "viredarozaz"}, {"FestivalMenu", "festival"}, {"TrackSelect", "tracks"},
            {"SoloSelect", "tracks"},       {"DifficultyMenu", "difficulty"}, {"GalleryImage", "galleryimage"},
            {"GameCenterInformationMenu", "gamecenter"}, {"TutorialHandednessMenu", "handedness"},
            {"ExtrasMenu", "extras"},       {"QLSetlistsMenu", "setlists"}};
        for (const auto& [id, member] : members) {
            CMenu* menu = System()->FindMenu(HashName(id));
            ASSERT_NE(menu, nullptr) << id;
            // The fixture keeps no pointer to the render data and hands it to the menu. The owner
            // is set before Bind, so the data already knows its menu when it is joined to the
            // movie's member.
            auto* render = new CMenuScaleformData();
            menu->SetRenderData(render);
            render->owner = menu;
            render->Bind(kMovieFile, member);
        }
        Frames(10);
        FinishFade();
    }
    // Replaces whatever fade is running with one of zero length, so that each test starts with a
    // finished fade. The guitar tutorial test relies on this when it takes an unfinished fade as
    // the sign of a new fade-out.
    void FinishFade() {
        const f32 clear[4] = {0, 0, 0, 0};
        fade->FadeIn(0.0f, clear, 0.0f, false);
        for (u32 i = 0; i < 3 && !fade->IsFinished(); ++i) fade->Tick(kFrame);
        ASSERT_TRUE(fade->IsFinished());
    }
    // Events are dispatched on both sides of the updates: first those posted since the last frame,
    // then those the updates have just posted. After the last frame a CPosts has therefore seen
    // what that frame caused. Afterwards the menu system may be gone, if the front end has left.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            fade->Tick(kFrame);
            ui.Update(kFrame);
            controller.Update(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    // Into the menu and past its intro.
    void Enter(const char* id) {
        // Goes straight to the menu by name without needing a transition from the current one, so
        // tests can start at any page.
        System()->GoToMenu(id, 0);
        Frames(kSettle);
        ASSERT_EQ(Current(), id);
    }
    void Press(u32 code, u32 frames = kSettle) {
        source.Give(code, 0);
        Frames(frames);
    }
    // Uses the menu that is current on port 0 and selects by real input, so the choice passes
    // through the same input handling and transitions as a player's. Pass fewer frames to look at
    // a state that would be gone after kSettle.
    void HighlightAndSelect(u32 index, u32 frames = kSettle) {
        CMenu* m = System()->GetStack(0).current;
        ASSERT_NE(m, nullptr);
        m->SetHighlightedOption(0, i32(index), false);
        Press(SMenuInput::kSelect, frames);
    }
    CMenuSystem* System() const { return controller.GetMenuSystem(); }
    // Gives an empty string when there is no menu system or no current menu, so a comparison fails
    // with a readable message and does not crash.
    std::string Current() const {
        const CMenu* m = System() ? System()->GetStack(0).current : nullptr;
        return m ? m->id.c_str() : "";
    }
    // Null if the front end isn't loaded, the id is unknown, or the menu is of another class.
    template <class T>
    T* Menu(const char* id) const {
        return System() ? dynamic_cast<T*>(System()->FindMenu(HashName(id))) : nullptr;
    }
    // The calls of the named functions ("member.function"), in order.
    std::vector<std::string> Calls(const std::vector<std::string>& functions) const {
        // The opening bracket is part of the comparison, so a function whose name merely begins
        // the same does not match. The result follows the order of the calls, not of the names
        // asked for.
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            for (const std::string& f : functions)
                if (c.compare(0, f.size() + 1, f + "(") == 0) out.push_back(c);
        return out;
    }
    void ClearCalls() { MovieCallLog::Clear(movie); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    Pointer<CGame> game;
    CGameUI ui;
    CGuitarHooks hooks;
    // Declared after the UI, game and hooks, so it is destroyed before them, as C++ destroys
    // members in reverse order.
    CTestController controller;
    CScreenFade* fade = nullptr;
    std::unique_ptr<CGameData> data;
    CPlayerServices services;
    CGamePlayers* players = nullptr;
    CTrackListing* listing = nullptr;
    menutest::TestSource source;
};

}  // namespace concerttest
