// The festival band selection and set-list menus from their shipped files,
// run by the real front-end controller with real festivals, players, track
// listing, set lists, dialog manager and event manager; each menu is drawn
// by a member of a movie of the test's own whose functions write down their
// arguments, objects member by member.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "core/platformhooks/platform_hooks.h"
#include "game/config/setlists.h"
#include "game/config/touch_play.h"
#include "game/session/game_type_host.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/festival_guide_menu.h"
#include "ui/frontend/festival_menus.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/online_connection_check.h"

#include <typeinfo>

namespace {
using namespace concerttest;

// The same string is used when SetUp loads the movie and when Load binds the menus' render data,
// so the menus find the test's movie under this name.
const char* const kFestivalMovieFile = "UI/FestivalMenus.swf";
// Each listed function appends one line to root.calls in the form member.function(arguments).
// Object keys are sorted before printing, so an object filled as b then a still reads {a:1 b:2}
// and the expected strings do not depend on the order in which the menu sets its members. UInt and
// Int wrappers print as their plain value. A function that should be logged has to be in the list
// of names, and a data class the menus create has to be in the list of classes.
const char* const kFestivalMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object')
    return '{' + Object.keys(v).sort().map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  return String(v);
}
['BandOption', 'StageData', 'HeaderData', 'SetListData'].forEach(function (c) {
  defineClass('tdg.frontend.menus.data.' + c, function () {});
});
['bandselect', 'setlist'].forEach(function (name) {
  var m = new Sprite();
  m.name = name;
  ['buildStages', 'buildHeader', 'buildSetList', 'buildStage', 'updateLeftyStatus', 'populateOptions',
   'updateOptions'].forEach(function (f) {
    m[f] = function () { root.calls.push(name + '.' + f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
  });
  root[name] = root.addChild(m);
});
)JS";

// Only the online state can be varied: the player counts as signed in, with a network and no ban,
// so any difference in how Ready behaves comes from that one flag. Connect does nothing, so a
// connection request cannot change the state a test has set.
class CLink final : public IOnlineConnectionLink {
public:
    bool online = false;
    bool IsOnline() override { return online; }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return true; }
    bool IsPlatformSignedIn() override { return true; }
    void Connect() override {}
};

// The saved handedness lands in the game data, as the game's host puts it.
class CHandednessHost final : public IGameTypeHost {
public:
    // A negative index is dropped before the cast, since u32(-1) would be 4294967295 and pass for
    // a player number. The game data is looked up on each call because it may not exist at that
    // moment.
    void SetSavedLeftyFlip(i32 playerIndex, bool lefty) override {
        if (CGameData* data = CGameData::Get(); data && playerIndex >= 0) data->SetLeftyFlip(u32(playerIndex), lefty ? 1 : 0);
    }
};

// Idiom is a free function without a state of its own, so its answer lives at namespace scope. 0
// is the phone and 1 another device. SetUp puts it back to 1, since a value left by one test would
// otherwise reach the next.
i32 g_idiom = 1;
i32 Idiom() { return g_idiom; }

struct SStage {
    std::string name, icon;
};
// The set list is held by name only and may name one that does not exist, which is how the tests
// get an act that cannot be played. The stage is an index into the festival's stages. A bonus of 1
// makes the act appear as VIP in the movie's option data, 0 does not.
struct SFestAct {
    std::string band, setlist;
    u32 stage = 0;
    bool unlocked = true;
    u32 bonus = 0;
};

// A test first adds its festivals, then calls Load, then sets the current festival and enters a
// menu. The festival must be set before entering, because the options, header and stages are built
// from it on the way in. Results are read from the movie's call log, the menu objects and the
// recorded events.
class FestivalMenus_ : public ConcertMenusTest {
protected:
    void SetUp() override {
        // The base comes first because the lines below use what it sets up, such as the kit, the
        // game and the track listing.
        ConcertMenusTest::SetUp();
        GameConfig::Create();
        festivalMovie = kit.Load(kFestivalMovie, kFestivalMovieFile);
        ASSERT_TRUE(festivalMovie);
        // The id is kept because TearDown removes the movie by id and not by pointer.
        festivalMovieId = CScaleformManager::AddMovie(festivalMovie);
        // The current shell is copied whole and just one callback is replaced, so the other
        // platform functions keep working. The untouched copy goes back in TearDown.
        SPlatformShell shell = Platform::GetShell();
        savedShell = shell;
        shell.getUserInterfaceIdiom = &Idiom;
        Platform::SetShell(shell);
        g_idiom = 1;
        OnlineConnection::InstallLink(&link);
        // Touch play is global state. With it off, the beginner difficulty 0 is allowed, which
        // several tests start from.
        TouchPlay::SetActive(false);
        // With a guitar present LeftyFlip can be selected; the handedness test switches this off
        // itself to see the option locked.
        hooks.guitar = true;
        // The game's set lists come with its boot configurations.
        Write("Audio/AudioTracks/Setlists.xml",
              "<Setlists>" +
                  Object("CLiveSetlist", Prop("ID", "MainSet") +
                                             Prop("Tracks", "<Value>SongA</Value><Value>Lost</Value>"
                                                            "<Value>Tutor</Value><Value>SongB</Value>")) +
                  Object("CLiveSetlist", Prop("ID", "OtherSet") + Prop("Tracks", "<Value>SongB</Value>")) +
                  "</Setlists>");
        // The set-list file has to be written before this call, which reads it. The check that
        // follows ends SetUp at once if MainSet did not arrive, instead of letting later tests
        // fail on empty lists.
        game->LoadBootConfigs();
        ASSERT_NE(game->FindSetlist("MainSet"), nullptr);
        // One star count for each difficulty from 0 to 4. The highest of SongA is 4 in the second
        // place, neither first nor last, so a menu that showed a fixed difficulty instead of the
        // best would give 1 or 0. SongB has its 5 in the last place.
        AddTrack("SongA", "Artist A", "Title A", 3, {1, 4, 2, 0, 0});
        AddTrack("SongB", "Artist B", "Title B", 5, {0, 0, 0, 0, 5});
        // Flagged as a tutorial through the returned record, so MainSet names a listed track that
        // the menu must still leave out. "Lost" is named by MainSet too but is not added to the
        // listing.
        AddTrack("Tutor", "Teacher", "Lesson", 1, {3, 3, 3, 3, 3})->tutorialTrack = 1;
    }
    void TearDown() override {
        // Open dialogs belong to requests made by the menus, so they are closed while the menus
        // still exist. The manager is asked for only if it was created.
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogsForAllPlayers();
        // Still set only if the background test left a case early, as its loop releases the UI at
        // the end of each case.
        if (frontEndUI) {
            frontEndUI->UnloadMovie("FrontEnd");
            // The global pointer is cleared before the object is destroyed, so that the callbacks
            // are not left pointing at freed memory.
            CommonCallbacks::SetGameUI(nullptr);
            frontEndUI.reset();
        }
        // The menus drop their objects of the festival movie before it goes.
        controller.Shutdown();
        CScaleformManager::RemoveMovie(festivalMovieId);
        ConcertMenusTest::TearDown();
        DialogTesting::Reset();
        OnlineConnection::InstallLink(nullptr);
        // The host is a member of this fixture and dies with it, so it must not stay installed. A
        // host put there by someone else is left alone.
        if (IGameTypeHost::Get() == &handedness) IGameTypeHost::Install(nullptr);
        Platform::SetShell(savedShell);
        TouchPlay::SetActive(false);
        GameConfig::Destroy();
    }

    // The stars must hold at least five entries, since the loop reads indexes 0 to 4 without a
    // bounds check. The returned record is the listing's own, so a caller can go on changing it.
    STrackRecord* AddTrack(const char* name, const char* artist, const char* title, u32 intensity,
                           const std::vector<u32>& stars) {
        EXPECT_TRUE(listing->AddListedTrack(name));
        STrackRecord* t = listing->FindTrack(name);
        t->artist.Assign(artist);
        t->trackname.Assign(title);
        t->intensity = intensity;
        for (u32 d = 0; d < 5; ++d) t->bestStars.Set(d, stars[d]);
        return t;
    }

    // The festival is written as XML and read by the game's own loader, so the tests work on
    // objects made the same way as from a file. The result is null when the text does not load or
    // the manager refuses the file. The pointer is good only until the festival manager is
    // destroyed.
    CFestival* AddFestival(const std::string& name, const std::vector<SStage>& stages,
                           const std::vector<SFestAct>& acts) {
        // These values are the same for each festival made here, which is why the expected headers
        // read FestIcon, FestLogo and STR_LOCATION whatever the name.
        std::string body = Object("CFestival", Prop("Name", name) + Prop("Icon", "FestIcon") + Prop("Logo", "FestLogo") +
                                                   Prop("Location", "STR_LOCATION") +
                                                   Prop("Presence", "PRESENCE_FEST_RTB"));
        for (const SStage& s : stages) body += Object("CFestivalStage", Prop("Name", s.name) + Prop("Icon", s.icon));
        // Logo and VIP logo are derived from the band, so "First" gives FirstLogo and VIPFirst and
        // an expected string shows which act it came from. The start track is 2 for each act and
        // comes back as the last number of the set-list event.
        for (const SFestAct& a : acts)
            body += Object("CAct", Prop("Band", a.band) + Prop("Setlist", a.setlist) + Prop("Logo", a.band + "Logo") +
                                       Prop("VIPLogo", "VIP" + a.band) + Prop("VIPText", "STR_VIP") +
                                       Prop("HowToUnlock", "STR_HOW") + Prop("Time", "8PM") +
                                       Prop("Stage", std::to_string(a.stage)) + Prop("StartTrack", "2") +
                                       Prop("BonusStage", std::to_string(a.bonus)) +
                                       Prop("Unlocked", a.unlocked ? "1" : "0"));
        const std::string text = "<Festival>" + body + "</Festival>";
        CFestivalFile* file = LoadFestivalFromBytes(text.data(), u32(text.size()), name.c_str());
        if (!file) return nullptr;
        // Fetched before the file is handed to the manager, because the file pointer is not used
        // after that.
        CFestival* festival = file->GetFestival();
        return CFestivalManager::Instance().AddFestival(file) ? festival : nullptr;
    }
    // The three acts stand for three cases, and the tests pick them by position: 0 is unlocked
    // with a set list, 1 is locked with a set list, 2 is unlocked but names a set list that does
    // not exist. Each has a stage of its own, so the state of a stage can be traced to one act.
    CFestival* StandardFestival(const std::string& name = "STR_DEZUDEDOVUZU") {
        return AddFestival(name, {{"STR_MAIN", "MainIcon"}, {"STR_TENT", "TentIcon"}, {"STR_BARN", "BarnIcon"}},
                           {{"First", "MainSet", 0, true, 1}, {"Second", "OtherSet", 1, false, 0},
                            {"Ghost", "NoSuchSet", 2, true, 0}});
    }

    // Replaces the render data of the four festival menus so that they draw into the test's movie.
    // Both festivals share the two members, so the log says "bandselect" or "setlist" whichever
    // festival's menu made the call.
    void Load() {
        LoadFrontEnd({"ViredArozaz", "RTBFestivalGuideMenu"});
        for (const auto& [id, member] : std::vector<std::pair<const char*, const char*>>{
                 {"DezuDedOvuzuBandSelect", "bandselect"}, {"VazarudeBandSelect", "bandselect"},
                 {"DezuDedOvuzuSetlist", "setlist"}, {"VazarudeSetlist", "setlist"}}) {
            CMenu* menu = System()->FindMenu(HashName(id));
            ASSERT_NE(menu, nullptr) << id;
            auto* render = new CMenuScaleformData();
            menu->SetRenderData(render);
            // The link back to the menu is set by hand before binding, so the render data knows
            // its menu by the time it is attached to the movie's member.
            render->owner = menu;
            render->Bind(kFestivalMovieFile, member);
        }
        // The difficulty dialog asks for a panel of this name; a template is added for each of the
        // players 0 and 1.
        for (i32 p = 0; p < 2; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // Calls made while the front end loads are dropped, so a test counts only what its own
        // steps cause.
        MovieCallLog::Clear(festivalMovie);
    }
    // The calls of the festival movie that begin so.
    std::vector<std::string> FestCalls(const std::string& prefix) const {
        // The lines stay in the order of the calls, so back() is the latest one. The match covers
        // only the start of a line: "setlist.buildStage" would also take a call of
        // "setlist.buildStages".
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(festivalMovie))
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    // Both accessors name the menus of the first festival, also when a test makes another festival
    // current.
    CFestivalBandSelectMenu* BandSelect() const { return Menu<CFestivalBandSelectMenu>("DezuDedOvuzuBandSelect"); }
    CFestivalSetlistMenu* Setlist() const { return Menu<CFestivalSetlistMenu>("DezuDedOvuzuSetlist"); }
    // Into the set list with the festival's act at that position chosen.
    void EnterSetlist(CFestival* festival, u32 act) {
        // The game holds the festival and the game data holds the act, and the set-list menu needs
        // both. They are set before entering because the lists are built on the way in. With no
        // festival the act is null as well.
        game->m_pCurrentFestival = festival;
        data->m_pCurrentAct = festival ? festival->m_aActs[act] : nullptr;
        Enter("DezuDedOvuzuSetlist");
    }
    // Looks the option up by the hash of its name and calls the menu's handler for player 0
    // directly. The highlight and the option's flags are not checked on this path. The frames
    // afterwards give the menu time to act and refresh its texts; an unknown name fails the test.
    void Select(CMenu* m, const char* option) {
        for (u32 i = 0; i < m->GetOptionCount(); ++i)
            if (m->GetOption(i)->id == HashName(option)) {
                m->OnOptionSelected(i32(i), 0);
                Frames(4);
                return;
            }
        FAIL() << option;
    }
    // The slot is the guitar's number: 0 is the first guitar, 1 the second. Frames are run here so
    // that callers can check the result right away.
    void PostGuitar(const char* event, u32 slot) {
        EventManager::Instance().Post(CEventName(event), SEventArg{kEventArgInteger, 0, slot});
        Frames(2);
    }
    // The event carries the address of a local variable, so the frames run inside this function
    // while that variable still exists.
    void PublishMicrophone(bool connected) {
        CGameponentMicMicrophoneData info;
        info.m_auBytes[CGameponentMicMicrophoneData::kConnected] = connected ? 1 : 0;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO"),
                                      SEventArg::Payload(&info));
        Frames(2);
    }
    // Returns the target's number, 0 when none is set, and appends the arguments as pairs of type
    // and value. The vector is not cleared first, so a caller passes an empty one. The buffer has
    // room for eight arguments.
    u32 FrontEndTarget(std::vector<std::pair<u32, u32>>* args = nullptr) const {
        u32 target = 0, count = 0;
        CGame::SFrontEndArg a[8];
        game->GetFrontEndTarget(target, a, count);
        if (args)
            for (u32 i = 0; i < count; ++i) args->push_back({a[i].type, a[i].value});
        return target;
    }
    // The front end's game UI with the "Background" controller holding the
    // festivals' set-list image sets.
    CGameUIBackgroundImageSet* LoadBackground(const std::string& setName, u32 images) {
        // Builds three backgrounds that all carry the same name: position 0 is of another type, 1
        // and 2 are image sets. A search by name alone would stop at 0, and one that changed each
        // match would also touch 2. The image set at position 1 is returned, the one the menu is
        // expected to change.
        std::string list;
        for (u32 i = 0; i < images; ++i) list += "<Value>art/old" + std::to_string(i) + ".img</Value>";
        const std::string sets =
            "<Value>" + Object("CGameUIBackgroundNone", Prop("Name", setName)) + "</Value>" + "<Value>" +
            Object("CGameUIBackgroundImageSet", Prop("Name", setName) + Prop("Images", list)) + "</Value>" +
            "<Value>" + Object("CGameUIBackgroundImageSet", Prop("Name", setName) + Prop("Images", list)) + "</Value>";
        // Only the movie entry named "FrontEnd" and its "Background" element matter here, as those
        // are the names used to look the controller up.
        const std::string def =
            "<GameUI>" +
            Object("CGameUI",
                   Prop("Scaleform Movies",
                        "<Value>" +
                            Object("CGameUIMovie",
                                   Prop("Name", "FrontEnd") + Prop("Filename", "Flash/NotThere.swf") +
                                       Prop("UI Elements", "<Value>" +
                                                               Object("CGameUIBackgroundController",
                                                                      Prop("Name", "Background") +
                                                                          Prop("Image Sets", sets)) +
                                                               "</Value>")) +
                            "</Value>")) +
            "</GameUI>";
        // The unique pointer takes over the loaded object, and null means that the definition did
        // not load.
        frontEndUI.reset(CGameUI::LoadFromBytes(def.data(), u32(def.size()), "gameui.xml"));
        if (!frontEndUI) return nullptr;
        // The movie is loaded before the element is looked up in it, and the UI is published
        // through the common callbacks so that the menu reaches this same object.
        frontEndUI->LoadMovie("FrontEnd");
        CommonCallbacks::SetGameUI(frontEndUI.get());
        // The cast is unchecked and relies on the definition above, which gives the element this
        // type. The same holds for position 1 in the line after the next.
        auto* controller = static_cast<CGameUIBackgroundController*>(frontEndUI->FindElement("FrontEnd", "Background"));
        return controller ? static_cast<CGameUIBackgroundImageSet*>(controller->backgrounds[1]) : nullptr;
    }

    FlashKit::Movie* festivalMovie = nullptr;
    u32 festivalMovieId = 0;
    SPlatformShell savedShell;
    CLink link;
    // A member, but installed only by the handedness test; TearDown checks for it before removing
    // it.
    CHandednessHost handedness;
    std::unique_ptr<CGameUI> frontEndUI;
};

// Uses LoadFrontEnd and not Load, so the menus keep the render data from their own files and are
// checked as they ship.
TEST_F(FestivalMenus_, TheShippedFilesMakeBothMenusOfEachFestivalWithTheirWayOn) {
    LoadFrontEnd();
    struct SCase {
        const char* bandSelect;
        const char* setlist;
        const char* guide;
    } const cases[] = {{"DezuDedOvuzuBandSelect", "DezuDedOvuzuSetlist", "RTBFestivalGuideMenu"},
                       {"VazarudeBandSelect", "VazarudeSetlist", "RTBFestivalGuideMenu"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bandSelect);
        auto* bands = Menu<CFestivalBandSelectMenu>(c.bandSelect);
        ASSERT_NE(bands, nullptr);
        EXPECT_STREQ(bands->m_szSetlist.c_str(), c.setlist);
        EXPECT_STREQ(bands->m_szFestivalGuide.c_str(), c.guide);
        // The menu's texts only name where it leads. A transition of that name must exist too, so
        // both the set list and the guide are looked up as transitions here.
        EXPECT_NE(bands->FindTransition(HashName(c.setlist)), nullptr);
        EXPECT_NE(bands->FindTransition(HashName(c.guide)), nullptr);
        EXPECT_NE(Menu<CFestivalGuideMenu>(c.guide), nullptr) << "the guide it leads to ships";
        auto* setlist = Menu<CFestivalSetlistMenu>(c.setlist);
        ASSERT_NE(setlist, nullptr);
        // The other tests select these options by name, and Select fails on a name the menu lacks.
        for (const char* o : {"Ready", "Difficulty", "LeftyFlip"}) EXPECT_NE(setlist->FindOption(o), nullptr) << o;
    }
}

TEST_F(FestivalMenus_, TheShippedFestivalLoadsWithAnActForTheDemoSetList) {
    const std::string text = ReadSource("data/bundle/ui/viredarozaz/dezudedovuzu.xml");
    ASSERT_FALSE(text.empty());
    // The shipped text is put at the first path the manager reads. Only that one is written, which
    // is why exactly one festival is expected.
    Write(CFestivalManager::kFestivalFiles[0], text);
    ASSERT_EQ(CFestivalManager::Instance().LoadFestivals(), 1u);
    CFestival* festival = CFestivalManager::Instance().GetFestival(0);
    ASSERT_NE(festival, nullptr);
    EXPECT_STREQ(festival->m_szName.c_str(), "STR_DEZUDEDOVUZU");
    ASSERT_GE(festival->m_aStages.Count(), 1u);
    ASSERT_GE(festival->m_aActs.Count(), 1u);
    // The stage is used as an index, so it has to be below the number of stages: with three stages
    // 0 to 2 are allowed.
    for (const CAct* act : festival->m_aActs) EXPECT_LT(act->m_uStage, festival->m_aStages.Count()) << act->m_szBand.c_str();
    // The act plays the shipped demo set list.
    CSetlistTable shipped;
    // A separate table reads the shipped set lists. The game's own table was filled in SetUp with
    // the test's lists and does not contain them.
    Write(CSetlistTable::kPath, ReadSource("data/bundle/audio/audiotracks/setlists.xml"));
    shipped.LoadSetlists();
    EXPECT_NE(shipped.FindSetlist(festival->m_aActs[0]->m_szSetlist.c_str()), nullptr);
    EXPECT_TRUE(ConcertSelectMenus::IsActUnlocked(*festival->m_aActs[0]));
}

TEST_F(FestivalMenus_, TheBandSelectionListsTheActsWithTheFestivalsHeaderAndStages) {
    CFestival* festival = StandardFestival();
    ASSERT_NE(festival, nullptr);
    // Both this flag and the track id added below are set to the opposite of what entering should
    // leave, so the later checks cannot pass by default.
    festival->m_bIntroSeen = false;
    Load();
    game->m_pCurrentFestival = festival;
    game->m_aSelectedTrackIds.PushBack(7);
    // Recording starts after loading and just before the menu is entered, so exactly one
    // background event is expected.
    CPosts posts({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    Enter("DezuDedOvuzuBandSelect");
    CFestivalBandSelectMenu* m = BandSelect();
    EXPECT_STREQ(m->title.c_str(), "STR_DEZUDEDOVUZU");
    ASSERT_EQ(m->GetOptionCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const auto* o = dynamic_cast<const CFestivalBandOption*>(m->GetOption(i));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->act, festival->m_aActs[i]);
        EXPECT_EQ(o->id, HashName(festival->m_aActs[i]->m_szBand.c_str()));
        EXPECT_EQ(o->GetCustomData(), festival->m_aActs[i]->m_szBand.c_str()) << "the act's text, not a copy";
        EXPECT_EQ(o->transition.name, HashName("DezuDedOvuzuSetlist"));
    }
    EXPECT_TRUE(festival->m_bIntroSeen);
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 0u);
    std::vector<std::pair<u32, u32>> args;
    // Entering sets front-end target 3 with a single argument. Its value is the presence named in
    // the festival's XML, already turned from text into its number.
    EXPECT_EQ(FrontEndTarget(&args), 3u);
    EXPECT_EQ(args, (std::vector<std::pair<u32, u32>>{{0u, u32(PRESENCE_FEST_RTB)}}));
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    // The stage of the locked act has no unlocked act; the unlocked act
    // without a set list still opens its stage.
    EXPECT_EQ(FestCalls("bandselect.buildStages"),
              std::vector<std::string>{
                  "bandselect.buildStages([{m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:MainIcon "
                  "m_sStageName:STR_MAIN}, {m_bAvailable:false m_bLocked:true m_bVisible:true m_sIcon:TentIcon "
                  "m_sStageName:STR_TENT}, {m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:BarnIcon "
                  "m_sStageName:STR_BARN}])"});
    EXPECT_EQ(FestCalls("bandselect.buildHeader"),
              std::vector<std::string>{"bandselect.buildHeader({m_sIcon:FestIcon m_sLogo:FestLogo m_sText:STR_LOCATION})"});
    // Options may be sent to the movie more than once while the menu settles, so only the last
    // call is compared. The stages and the header above are compared as whole lists, so building
    // them twice would fail.
    const std::vector<std::string> updates = FestCalls("bandselect.updateOptions");
    ASSERT_FALSE(updates.empty());
    // Locked follows the act's own lock, while available needs a set list as well. That is why
    // Ghost is neither locked nor available, and Second, on a device that is not a phone, is
    // locked and unavailable. 4294967295 is the largest u32, the value -1 takes when stored
    // unsigned.
    EXPECT_EQ(updates.back(),
              "bandselect.updateOptions([{VIPIcon:VIPFirst VIPText:STR_VIP isVIP:true m_bAvailable:true "
              "m_bLocked:false m_bVisible:true m_sIcon:FirstLogo m_sLockedText:STR_HOW m_sPanelStatusText: "
              "m_sTimeText:8PM m_szSubText: m_szText:First m_uAwesomenessRating:0 m_uStage:0 m_uUnlockLevel:4294967295}, "
              "{VIPIcon:VIPSecond VIPText:STR_VIP isVIP:false m_bAvailable:false m_bLocked:true m_bVisible:true "
              "m_sIcon:SecondLogo m_sLockedText:STR_HOW m_sPanelStatusText: m_sTimeText:8PM m_szSubText: "
              "m_szText:Second m_uAwesomenessRating:0 m_uStage:1 m_uUnlockLevel:4294967295}, "
              "{VIPIcon:VIPGhost VIPText:STR_VIP isVIP:false m_bAvailable:false m_bLocked:false m_bVisible:true "
              "m_sIcon:GhostLogo m_sLockedText:STR_HOW m_sPanelStatusText: m_sTimeText:8PM m_szSubText: "
              "m_szText:Ghost m_uAwesomenessRating:0 m_uStage:2 m_uUnlockLevel:4294967295}])");
    EXPECT_FALSE(FestCalls("bandselect.populateOptions").empty());
}

// On a phone a locked act stays selectable and answers as locked; on other
// devices it is skipped. An act without a set list is never available.
TEST_F(FestivalMenus_, AnActsAvailabilityFollowsTheDeviceItsLockAndItsSetList) {
    // An act is available when its set list exists and it is either unlocked or shown on a phone.
    // So idiom 0, locked, MainSet gives true, idiom 1 with the same act gives false, and NoSuchSet
    // gives false in each of its three rows.
    struct SCase {
        i32 idiom;
        bool unlocked;
        const char* setlist;
        bool available;
    } const cases[] = {{0, false, "MainSet", true},  {1, false, "MainSet", false}, {0, true, "MainSet", true},
                       {1, true, "MainSet", true},   {0, true, "NoSuchSet", false}, {1, true, "NoSuchSet", false},
                       {0, false, "NoSuchSet", false}};
    // The first act is available in each case, so the highlight has somewhere to rest when the
    // second act refuses it.
    CFestival* festival = AddFestival("STR_DEZUDEDOVUZU", {{"S", "I"}}, {{"Opener", "OtherSet"}, {"Act", "MainSet"}});
    ASSERT_NE(festival, nullptr);
    Load();
    game->m_pCurrentFestival = festival;
    CAct* act = festival->m_aActs[1];
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "idiom " << c.idiom << " unlocked " << c.unlocked << " " << c.setlist);
        g_idiom = c.idiom;
        act->m_uUnlocked = c.unlocked ? 1 : 0;
        act->m_szSetlist.Assign(c.setlist);
        // The flags are worked out while the options are filled, so the list is rebuilt after each
        // change to the device, the lock or the set list. The menu need not be entered for this.
        BandSelect()->PopulateOptions(0);
        const CMenuOption* o = BandSelect()->GetOption(1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->HasFlag(CMenuOption::kAvailable), c.available);
        // The lock flag depends on the act alone: neither the device nor a missing set list
        // changes it.
        EXPECT_EQ(o->HasFlag(CMenuOption::kLocked), !c.unlocked);
        EXPECT_TRUE(o->HasFlag(CMenuOption::kVisible));
        // The highlight rests on the act only while it is available.
        BandSelect()->SetHighlightedOption(0, 1, false);
        // Moving to option 1 either succeeds or leaves the highlight at 0, the place of the
        // available act.
        EXPECT_EQ(BandSelect()->GetHighlight(0), c.available ? 1u : 0u);
    }
}

TEST_F(FestivalMenus_, ALockedActOnAPhoneTakesTheHighlightAndSelectGivesTheLockedAnswer) {
    // Set before the menu is entered, because availability is worked out from the device when the
    // options are filled.
    g_idiom = 0;
    CFestival* festival = StandardFestival();
    Load();
    game->m_pCurrentFestival = festival;
    Enter("DezuDedOvuzuBandSelect");
    CFestivalBandSelectMenu* m = BandSelect();
    m->SetHighlightedOption(0, 1, false);
    ASSERT_EQ(m->GetHighlight(0), 1u);
    SMenuInput in;
    in.code = SMenuInput::kSelect;
    // The menu answers by rewriting the code in the input it was given: select goes in and locked
    // comes out. No transition is pending afterwards, so the menu stays where it is.
    m->HandleInput(&in, 0, false);
    EXPECT_EQ(in.code, u32(SMenuInput::kLocked));
    EXPECT_EQ(m->GetPendingTransition(0), MenuNames::kInvalid);
}

TEST_F(FestivalMenus_, SelectingAnActPostsItsSetListAndLeadsToTheSetListMenu) {
    CFestival* festival = StandardFestival();
    Load();
    game->m_pCurrentFestival = festival;
    Enter("DezuDedOvuzuBandSelect");
    // Created after entering, so that only events caused by the selection can be recorded.
    CPosts posts({"EVENT_FE_SETLIST_SELECTED"});
    HighlightAndSelect(0);
    // The event carries the act's set list and its start track, here MainSet and the 2 that
    // AddFestival writes. The same selection also stores the set list's name in the controller and
    // the act in the game data, and the set-list menu reads that act next.
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_SETLIST_SELECTED MainSet 2"});
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "MainSet");
    EXPECT_EQ(data->m_pCurrentAct, festival->m_aActs[0]);
    EXPECT_EQ(Current(), "DezuDedOvuzuSetlist");
}

// No festival is an allowed state: the menu still opens, with zero options and without sending
// stages or a header to the movie.
TEST_F(FestivalMenus_, WithoutACurrentFestivalTheBandSelectionIsEmptyAndBuildsNothing) {
    Load();
    game->m_pCurrentFestival = nullptr;
    Enter("DezuDedOvuzuBandSelect");
    EXPECT_EQ(BandSelect()->GetOptionCount(), 0u);
    EXPECT_TRUE(FestCalls("bandselect.buildStages").empty());
    EXPECT_TRUE(FestCalls("bandselect.buildHeader").empty());
}

TEST_F(FestivalMenus_, TheGuideButtonAndItsLegendWorkOnlyWhileTheGalleryIsEnabled) {
    CFestival* festival = StandardFestival();
    Load();
    game->m_pCurrentFestival = festival;
    // The disabled case runs first because it stays on the band selection, while the enabled one
    // ends in the guide.
    for (const bool gallery : {false, true}) {
        SCOPED_TRACE(gallery);
        // Set before entering, so that the legend and the button are both judged by the new value.
        GameConfig::Get()->EnableFestivalGallery = gallery ? 1 : 0;
        Enter("DezuDedOvuzuBandSelect");
        const CFestivalBandSelectMenu* m = BandSelect();
        bool guide = false;
        // Stays false both when no legend item has button "3" and when that item has another text.
        for (u32 i = 0; i < m->GetLegendCount(); ++i)
            if (m->GetLegendItems()[i].button == "3") guide = m->GetLegendItems()[i].text == "STR_FESTIVAL_GUIDE";
        EXPECT_EQ(guide, gallery);
        Press(15);
        EXPECT_EQ(Current(), gallery ? "RTBFestivalGuideMenu" : "DezuDedOvuzuBandSelect");
    }
}

// OnExit is called directly with the menu that would come next, because the menu decides by its
// destination. The guide comes first, since going there must keep target 3; the festival list then
// clears it to 0, after which there would be nothing left to keep.
TEST_F(FestivalMenus_, LeavingTheBandSelectionForTheFestivalListClearsTheFrontEndTarget) {
    CFestival* festival = StandardFestival();
    Load();
    game->m_pCurrentFestival = festival;
    Enter("DezuDedOvuzuBandSelect");
    ASSERT_EQ(FrontEndTarget(), 3u);
    BandSelect()->OnExit(System()->FindMenu(HashName("RTBFestivalGuideMenu")), 0);
    EXPECT_EQ(FrontEndTarget(), 3u);
    BandSelect()->OnExit(System()->FindMenu(HashName("ViredArozaz")), 0);
    EXPECT_EQ(FrontEndTarget(), 0u);
}

TEST_F(FestivalMenus_, TheSetListShowsThePlayableTracksOfTheActWithTheirBestStars) {
    CFestival* festival = StandardFestival();
    Load();
    EnterSetlist(festival, 0);
    const std::vector<std::string> lists = FestCalls("setlist.buildSetList");
    ASSERT_FALSE(lists.empty());
    // "Lost" is not in the listing and "Tutor" is a tutorial.
    EXPECT_EQ(lists.back(),
              "setlist.buildSetList({m_sBandLogo:FirstLogo m_sTimeText:8PM m_uAwesomenessRating:0 m_uStageName:STR_MAIN "
              "m_vBandNames:[Artist A, Artist B] m_vIntensities:[3, 5] m_vSongTitles:[Title A, Title B] "
              "m_vStars:[4, 5]})");
    EXPECT_EQ(FestCalls("setlist.buildHeader").back(),
              "setlist.buildHeader({m_sIcon:FestIcon m_sLogo:FestLogo m_sText:STR_LOCATION})");
    EXPECT_EQ(FestCalls("setlist.buildStage").back(), "setlist.buildStage({m_sIcon:MainIcon m_sStageName:STR_MAIN})");
    EXPECT_FALSE(FestCalls("setlist.updateLeftyStatus").empty());

    // An act whose set list does not exist has empty lists.
    MovieCallLog::Clear(festivalMovie);
    // The act is swapped without leaving the menu, and UpdateOptions alone has to send the new
    // data. The act's logo, time and stage still appear although its set list cannot be found.
    data->m_pCurrentAct = festival->m_aActs[2];
    Setlist()->UpdateOptions(0);
    EXPECT_EQ(FestCalls("setlist.buildSetList").back(),
              "setlist.buildSetList({m_sBandLogo:GhostLogo m_sTimeText:8PM m_uAwesomenessRating:0 m_uStageName:STR_BARN "
              "m_vBandNames:[] m_vIntensities:[] m_vSongTitles:[] m_vStars:[]})");

    // Without a selected act nothing is built.
    MovieCallLog::Clear(festivalMovie);
    // Here nothing may be sent, not even the header, which comes from the festival that is still
    // set.
    data->m_pCurrentAct = nullptr;
    Setlist()->UpdateOptions(0);
    for (const char* f : {"setlist.buildSetList", "setlist.buildHeader", "setlist.buildStage"})
        EXPECT_TRUE(FestCalls(f).empty()) << f;
}

TEST_F(FestivalMenus_, EnteringTheSetListBringsInTheFirstGuitaristAndTheVocalistButNoSecondGuitarist) {
    // Touch play has no beginner difficulty: a saved 0 becomes 1, while a saved 3 is kept. Without
    // touch play the saved 0 stays 0.
    struct SCase {
        bool touch;
        i32 saved;
        i32 expected;
    } const cases[] = {{false, 0, 0}, {true, 0, 1}, {true, 3, 3}};
    CFestival* festival = StandardFestival();
    Load();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "touch " << c.touch << " saved " << c.saved);
        TouchPlay::SetActive(c.touch);
        services.SetSavedDifficulty(0, c.saved);
        // A port other than 0 is put in first, so the check after entering proves that the menu
        // resets it.
        System()->GetStack(0).port = 5;
        EnterSetlist(festival, 0);
        EXPECT_EQ(System()->GetStack(0).port, 0);
        ASSERT_NE(players->GetPlayerChecked(0), nullptr);
        // Player 0 is the first guitarist, 1 the second and 2 the vocalist, so the gap at 1 is
        // intended.
        EXPECT_EQ(players->GetPlayerChecked(1), nullptr);
        ASSERT_NE(players->GetPlayerChecked(2), nullptr);
        EXPECT_TRUE(players->GetPlayerChecked(2)->HasRole(kRoleVocals));
        EXPECT_EQ(players->GetPlayerChecked(0)->GetMenuDifficulty(), c.expected);
        // The menu has to be left so that the next case enters it anew, as the players and the
        // saved difficulty are taken on entering.
        System()->GoToMenu("MainMenu", 0);
        Frames(kSettle);
    }
}

TEST_F(FestivalMenus_, TheDifficultyDialogOffersTheDifficultiesOfThePlayAndAppliesTheAnswer) {
    // The first column after the touch flag is the lowest difficulty offered: 0 gives five
    // options, 1 gives four that start at STR_ROOKIE.
    struct SCase {
        bool touch;
        u32 first;
        const char* firstName;
    } const cases[] = {{false, 0, "STR_BEGINNER"}, {true, 1, "STR_ROOKIE"}};
    CFestival* festival = StandardFestival();
    Load();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.touch);
        TouchPlay::SetActive(c.touch);
        services.SetSavedDifficulty(0, 2);
        EnterSetlist(festival, 0);
        CPlayer* p = players->GetPlayerChecked(0);
        ASSERT_NE(p, nullptr);
        Select(Setlist(), "Difficulty");
        const u32 ticket = Setlist()->GetDifficultyDialogId();
        CDialogRequest* r = ticket ? CDialogManager::Get().FindByTicket(ticket) : nullptr;
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->title.c_str(), "STR_DIFFICULTY");
        EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
        ASSERT_EQ(r->optionCount, 5 - c.first);
        EXPECT_STREQ(r->options[0]->text.c_str(), c.firstName);
        // An option's id comes from the difficulty and not from its place in the list. With touch
        // play the option at place 0 has the id kCustom01 << 1, so the same answer means the same
        // difficulty in both lists.
        for (u32 d = c.first; d <= 4; ++d) EXPECT_EQ(r->options[d - c.first]->id, DialogOptions::kCustom01 << d);
        // The default is the player's present difficulty, the saved 2 from above.
        EXPECT_EQ(r->defaultOption, DialogOptions::kCustom01 << 2);

        // Cancelling forgets the dialog's ticket and leaves the difficulty at 2. The dialog
        // therefore has to be opened again below, with a new ticket, before 4 can be chosen.
        ASSERT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kCancelled));
        EXPECT_EQ(Setlist()->GetDifficultyDialogId(), 0u);
        EXPECT_EQ(p->GetMenuDifficulty(), 2);
        Select(Setlist(), "Difficulty");
        ASSERT_TRUE(DialogTesting::Answer(Setlist()->GetDifficultyDialogId(), DialogOptions::kCustom01 << 4));
        EXPECT_EQ(p->GetMenuDifficulty(), 4);
        EXPECT_EQ(Setlist()->GetDifficultyDialogId(), 0u);
        // The option's text is refreshed as frames run and not by the answer itself.
        Frames(2);
        EXPECT_STREQ(Setlist()->FindOption("Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_VETERAN");
        System()->GoToMenu("MainMenu", 0);
        Frames(kSettle);
    }
}

TEST_F(FestivalMenus_, ChoosingADifficultyWithDynamicDifficultyOnTurnsItOffForTheFirstPlayer) {
    CFestival* festival = StandardFestival();
    Load();
    data->SetProfileReady(true);
    EnterSetlist(festival, 0);
    // The value comes first and the player second: this switches it on for player 0, as the next
    // check confirms.
    data->SetDynamicDifficulty(1, 0);
    ASSERT_EQ(data->GetDynamicDifficulty(0), 1);
    // Recording begins after dynamic difficulty was switched on, so the single event expected
    // below comes from choosing a difficulty.
    CPosts posts({"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"});
    Select(Setlist(), "Difficulty");
    ASSERT_TRUE(DialogTesting::Answer(Setlist()->GetDifficultyDialogId(), DialogOptions::kCustom01 << 3));
    Frames(2);
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"});
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    // Off already: no more bounds.
    Select(Setlist(), "Difficulty");
    ASSERT_TRUE(DialogTesting::Answer(Setlist()->GetDifficultyDialogId(), DialogOptions::kCustom01 << 1));
    Frames(2);
    // The count covers both answers, so it is still 1 if the second posted nothing.
    EXPECT_EQ(posts.seen.size(), 1u);

    // Another player's answer turns the first player's off as well.
    data->SetDynamicDifficulty(1, 0);
    CPlayer* vocalist = players->GetPlayerChecked(2);
    ASSERT_NE(vocalist, nullptr);
    // The answer is matched to a player through the port in the request. This makes sure the
    // vocalist's port leads back to the vocalist, or the part below would only test the first
    // player again.
    ASSERT_EQ(players->FindPlayerByInputPort(vocalist->GetInputPort()), vocalist);
    CDialogRequest answered;
    answered.port = vocalist->GetInputPort();
    // Called directly with a request made by hand that has nothing but its port filled in. The
    // difficulty 3 goes to the vocalist, while the setting switched off is that of player 0.
    Setlist()->OnDifficultyAnswer(&answered, DialogOptions::kCustom01 << 3);
    Frames(2);
    EXPECT_EQ(vocalist->GetMenuDifficulty(), 3);
    EXPECT_EQ(posts.seen.size(), 2u);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
}

TEST_F(FestivalMenus_, TheFirstGuitarGoingClosesTheDifficultyDialogAndLiftsABeginner) {
    CFestival* festival = StandardFestival();
    Load();
    // A saved 0 makes the player a beginner, the only difficulty that losing the guitar has to
    // lift.
    services.SetSavedDifficulty(0, 0);
    EnterSetlist(festival, 0);
    CPlayer* p = players->GetPlayerChecked(0);
    ASSERT_EQ(p->GetMenuDifficulty(), 0);
    Select(Setlist(), "Difficulty");
    u32 ticket = Setlist()->GetDifficultyDialogId();
    // The request is put on display first, so that the guitar events meet a dialog that is open
    // and not merely queued.
    ASSERT_TRUE(DialogTesting::Show(CDialogManager::Get().FindByTicket(ticket)));

    PostGuitar("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 1);
    EXPECT_NE(CDialogManager::Get().FindByTicket(ticket), nullptr) << "the second guitar is not the first";
    EXPECT_EQ(p->GetMenuDifficulty(), 0);
    // Three things follow from losing the first guitar: the dialog closes, the menu forgets its
    // ticket, and difficulty 0 becomes 1, the lowest one that touch play offers.
    PostGuitar("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 0);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr);
    EXPECT_EQ(Setlist()->GetDifficultyDialogId(), 0u);
    EXPECT_EQ(p->GetMenuDifficulty(), 1);

    // A guitar connecting closes the dialog and changes nothing else.
    Select(Setlist(), "Difficulty");
    // The old ticket went with its dialog, so the new one is read again.
    ticket = Setlist()->GetDifficultyDialogId();
    ASSERT_TRUE(DialogTesting::Show(CDialogManager::Get().FindByTicket(ticket)));
    PostGuitar("EVENT_IOS_PAIRED_GUITAR_CONNECTED", 0);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr);
    EXPECT_EQ(p->GetMenuDifficulty(), 1);
}

TEST_F(FestivalMenus_, ReadyLeavesAtOnceOnlineAndOfflineOnlyAfterTheWarningIsConfirmed) {
    CFestival* festival = StandardFestival();
    Load();
    // Online: straight out.
    link.online = true;
    EnterSetlist(festival, 0);
    Select(Setlist(), "Ready");
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(controller.GetExitKind(), ConcertSelectMenus::kConcertModeWord);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Exit");
    // Select has already run some frames, so the fade may be under way or done by now; both show
    // that it was started.
    EXPECT_TRUE(fade->IsFading() || fade->IsFinished());
}

TEST_F(FestivalMenus_, ReadyOfflineAsksFirstAndACancelStays) {
    CFestival* festival = StandardFestival();
    Load();
    link.online = false;
    EnterSetlist(festival, 0);
    Select(Setlist(), "Ready");
    // The first dialog waiting for player 0. Offline, Ready has only asked at this point and the
    // controller has not moved.
    CDialogRequest* warning = DialogTesting::Head(0);
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning->title.c_str(), "STR_WARNING");
    EXPECT_STREQ(warning->message.c_str(), "STR_OFFLINE_PLAYER_SCORE_ONLY_SAVED_LOCALLY");
    ASSERT_EQ(warning->optionCount, 2u);
    EXPECT_EQ(warning->options[0]->id, DialogOptions::kOk);
    EXPECT_EQ(warning->options[1]->id, DialogOptions::kCancel);
    EXPECT_EQ(warning->defaultOption, DialogOptions::kOk);
    // After a cancel the controller's top state is still the front end and the menu is unchanged,
    // so Ready can be chosen again below and must ask a second time.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), DialogOptions::kCancel));
    Frames(2);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "FrontEnd");
    EXPECT_EQ(Current(), "DezuDedOvuzuSetlist");

    Select(Setlist(), "Ready");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), DialogOptions::kOk));
    Frames(2);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Exit");
}

TEST_F(FestivalMenus_, ReadyKeepsAVocalistOnlyWithAConnectedMicrophone) {
    CFestival* festival = StandardFestival();
    Load();
    // Online, Ready leaves without a dialog, so nothing needs answering before the players are
    // checked.
    link.online = true;
    for (const bool microphone : {false, true}) {
        SCOPED_TRACE(microphone);
        // Entering brings the vocalist back for the second case, after the first one removed them.
        EnterSetlist(festival, 0);
        ASSERT_NE(players->GetPlayerChecked(2), nullptr);
        // Published after entering and before Ready, because the choice to keep the vocalist is
        // made when Ready is selected.
        PublishMicrophone(microphone);
        Select(Setlist(), "Ready");
        EXPECT_NE(players->GetPlayerChecked(0), nullptr) << "the guitarist plays";
        EXPECT_EQ(players->GetPlayerChecked(2) != nullptr, microphone);
        // Ready has put the controller in its exit state, so it is sent back to the front end
        // before the next case can enter the menu.
        controller.SetState(CFrontEndController::kFrontEnd);
        Frames(4);
    }
}

TEST_F(FestivalMenus_, LeftyFlipIsOfferedWithAGuitarAndTogglesTheFirstPlayersHandedness) {
    CFestival* festival = StandardFestival();
    Load();
    data->SetProfileReady(true);
    // Installed before the option is used, so that a toggle reaches the game data, where the
    // checks below read it.
    IGameTypeHost::Install(&handedness);
    // Taken away before entering, so the option starts out locked and unavailable.
    hooks.guitar = false;
    EnterSetlist(festival, 0);
    // The pointer is used through the whole test: the menu changes this option's flags and text in
    // place.
    const CMenuOption* lefty = Setlist()->FindOption("LeftyFlip");
    EXPECT_FALSE(lefty->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(lefty->HasFlag(CMenuOption::kLocked));
    hooks.guitar = true;
    // No guitar event is posted here; the menu notices the change by itself as frames run.
    Frames(2);
    EXPECT_TRUE(lefty->HasFlag(CMenuOption::kAvailable));
    EXPECT_FALSE(lefty->HasFlag(CMenuOption::kLocked));
    // The text names what selecting will do and not the present state: "enable" while the flip is
    // off, "disable" while it is on.
    EXPECT_STREQ(lefty->text.c_str(), "STR_LEFTYFLIP_ENABLE");
    Select(Setlist(), "LeftyFlip");
    // The toggle is checked in two places, the game data that was saved through the host and the
    // grip of the player already in the game.
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(players->GetPlayerChecked(0)->GetGrip(), 1);
    EXPECT_STREQ(lefty->text.c_str(), "STR_LEFTYFLIP_DISABLE");
    Select(Setlist(), "LeftyFlip");
    EXPECT_EQ(data->IsLeftyFlip(0), 0);
    EXPECT_STREQ(lefty->text.c_str(), "STR_LEFTYFLIP_ENABLE");
}

// The picture behind the set list is the festival guide's of the act: its
// position plus three, two for an act that is not the festival's.
TEST_F(FestivalMenus_, TheSetListsBackgroundShowsTheActsGuidePicture) {
    // The image counts matter too: at most the first two pictures are replaced. With three images
    // the third keeps its old path, and with one image only that one changes. Act 0 gives 03, act
    // 2 gives 05, and an act from another festival gives 02. A festival of an unlisted name leaves
    // the pictures alone.
    struct SCase {
        const char* festival;
        const char* set;
        i32 act;  // -1: an act of another festival
        u32 images;
        const char* expected;  // null: unchanged
    } const cases[] = {
        {"STR_DEZUDEDOVUZU", "DezuDedOvuzuSetlist", 0, 3, "art/ui/images/Backgrounds/RTB/RTBFestivalGuide03.img"},
        {"STR_DEZUDEDOVUZU", "DezuDedOvuzuSetlist", 2, 1, "art/ui/images/Backgrounds/RTB/RTBFestivalGuide05.img"},
        {"STR_VAZARUDE_FESTIVAL", "VazarudeSetlist", 1, 2, "art/ui/images/Backgrounds/SD/SDFestivalGuide04.img"},
        {"STR_VAZARUDE_FESTIVAL", "VazarudeSetlist", -1, 2, "art/ui/images/Backgrounds/SD/SDFestivalGuide02.img"},
        {"STR_OTHER", "DezuDedOvuzuSetlist", 0, 2, nullptr},
    };
    CFestival* other = AddFestival("STR_ELSEWHERE", {{"S", "I"}}, {{"Stranger", "MainSet"}});
    Load();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.festival << " " << c.act);
        // Each case starts with no festivals. Pointers from the case before no longer count after
        // this, so the other festival is added again as well.
        CFestivalManager::Destroy();
        other = AddFestival("STR_ELSEWHERE", {{"S", "I"}}, {{"Stranger", "MainSet"}});
        CFestival* festival = StandardFestival(c.festival);
        ASSERT_NE(festival, nullptr);
        CGameUIBackgroundImageSet* set = LoadBackground(c.set, c.images);
        ASSERT_NE(set, nullptr);
        auto* controller = static_cast<CGameUIBackgroundController*>(frontEndUI->FindElement("FrontEnd", "Background"));
        game->m_pCurrentFestival = festival;
        data->m_pCurrentAct = c.act < 0 ? other->m_aActs[0] : festival->m_aActs[u32(c.act)];
        // Creating the render member is the step that changes the pictures, so the festival, the
        // act and the game UI must all be in place before it.
        Setlist()->CreateRenderMember();
        ASSERT_EQ(set->images.Count(), c.images);
        for (u32 i = 0; i < c.images; ++i) {
            const std::string old = "art/old" + std::to_string(i) + ".img";
            // Image i is expected to be new only if the case has a picture and i is 0 or 1;
            // otherwise it must still have the path LoadBackground gave it.
            EXPECT_STREQ(set->images[i].c_str(), c.expected && i < 2 ? c.expected : old.c_str()) << i;
        }
        // Only the first image set of that name.
        auto* second = static_cast<CGameUIBackgroundImageSet*>(controller->backgrounds[2]);
        EXPECT_STREQ(second->images[0].c_str(), "art/old0.img");
        // Released in the same order as in TearDown: the movie, then the global pointer, then the
        // object. The next case loads a UI with another set name or image count.
        frontEndUI->UnloadMovie("FrontEnd");
        CommonCallbacks::SetGameUI(nullptr);
        frontEndUI.reset();
    }
}

}  // namespace
