// The quick-pick menus as the shipped front-end files make them, in a
// booted game with its set lists and track listing, drawn by a test movie
// whose members write down every call and property change they get. The
// online side is the leaderboard suites' test services: their adapter keeps
// every query and answers when the test says.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/payload/content_data.h"
#include "game/services/festival_access.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "render/fade/screen_fade.h"
#include "core/resource/resource_registry.h"
#include "storage/asset/asset.h"
#include "tests/flash/kit_fixture.h"
#include "tests/game_object/game_fixture.h"
#include "tests/menus/leaderboard_menu_support.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace boardtest;

const char* const kMovie = R"JS(
root.calls = [];
root.run = function (src) { return eval(src); };
function show(v) {
  if (v === undefined) return 'undefined';
  if (v instanceof UInt || v instanceof Int) return String(v.value);
  return String(v);
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('Vector.<int>', function IntVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.frontend.menus.options.QPTrackDetailOption', function QPTrackDetailOption() {
  this.m_trackDetail = { m_bandDetailData: {} };
});
defineClass('tdg.frontend.menus.options.QPModeSelectOption', function QPModeSelectOption() {});
defineClass('tdg.frontend.menus.data.QPPlaylistStatsData', function QPPlaylistStatsData() {});
function logged(m, name, prop) {
  var v;
  Object.defineProperty(m, prop, {
    get: function () { return v; },
    set: function (x) { v = x; root.calls.push(prop + '=' + x); }
  });
}
var q = new Sprite();
q.name = 'QuickPick';
q.showPlaylist = function (b) { root.calls.push('showPlaylist(' + b + ')'); };
q.setPlaylistStats = function (s) {
  root.calls.push('stats ' + show(s.m_uNumbTracksInList) + ' ' + show(s.m_uMaxAllowedInList) + ' ' +
                  s.m_sFormattedTrackStats + ' ' + s.m_sDuration);
};
q.setOfflineText = function (t) { root.calls.push('setOfflineText(' + t + ')'); };
q.refreshLeaderboard = function () { root.calls.push('refreshLeaderboard'); };
q.refreshCurrentOption = function () { root.calls.push('refreshCurrentOption'); };
q.setPlaylistIds = function (v) { root.calls.push('setPlaylistIds[' + v.map(show).join(',') + ']'); };
q.populateOptions = function (v) { root.calls.push('populateOptions ' + v.length); };
q.updateOptions = function (v) { root.calls.push('updateOptions ' + v.length); };
logged(q, 'QuickPick', 'leaderboardBusy');
logged(q, 'QuickPick', 'leaderboardOnline');
q.leaderboardData = [];
for (var i = 0; i < 5; ++i) {
  q.leaderboardData.push({ Clear: function () { delete this.m_uRank; delete this.m_sPlayer; delete this.m_uScore;
                                              delete this.m_sDifficulty; delete this.m_bIsMe; } });
}
root.QuickPick = root.addChild(q);
function rows() {
  return root.QuickPick.leaderboardData.filter(function (r) { return r.m_uRank !== undefined; }).map(function (r) {
    return show(r.m_uRank) + ' ' + r.m_sPlayer + ' ' + show(r.m_uScore) + ' ' + r.m_sDifficulty + (r.m_bIsMe ? ' *' : '');
  }).join(', ');
}
var g = new Sprite();
g.name = 'QuickPickGameMode';
g.vectors = [];
function modes(v) {
  return v.map(function (o) {
    return o.m_sImage + '|' + o.m_szText + '|' + o.m_sDescription + '|' + o.m_bVisible + o.m_bAvailable + o.m_bLocked;
  }).join(' ');
}
g.populateOptions = function (v) { g.vectors.push(v); root.calls.push('populate ' + modes(v)); };
g.updateOptions = function (v) { g.vectors.push(v); root.calls.push('update ' + modes(v)); };
root.QuickPickGameMode = root.addChild(g);
)JS";

// A file that can't be opened yields an empty string instead of an error, which is why Load checks
// the text before writing it.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the kit's fixture usable as a plain member of another fixture: the using lines turn its
// methods public, so QuickPickMenuTest drives set-up and tear-down itself.
class CKit final : public flashtest::KitFixture {
public:
    // Nothing runs here; the override is there so that the class can be instantiated outside a
    // TEST macro.
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Ties the front-end controller to the game the fixture booted, so that exit requests from the
// menu can be read from this object.
class CTestController final : public CFrontEndController {
public:
    CGame* Game() override { return CGame::GetInstance(); }
};

// One festival whose one act plays the tracks named "F..."; the act is
// unlocked or not as the test says.
class CActFestivals final : public IFestivalManager {
public:
    // These texts are what the leaderboard hand-over test expects to find copied into the
    // leaderboard menu, so change them together.
    CActFestivals() {
        festival.m_szLogo.Assign("img://fest.png");
        festival.m_szLocation.Assign("Field");
        act.m_szLogo.Assign("img://act.png");
        act.m_szSetlist.Assign("ActSet");
    }
    u32 GetFestivalCount() const override { return 1; }
    CFestival* GetFestival(u32 i) const override { return i == 0 ? &festival : nullptr; }
    u32 GetStageCount(const CFestival*) const override { return 0; }
    CFestivalStage* GetStage(const CFestival*, u32) const override { return nullptr; }
    u32 GetActCount(const CFestival*) const override { return 1; }
    CAct* GetAct(const CFestival*, u32 i) const override { return i == 0 ? &act : nullptr; }
    CFestival* GetFestivalOfAct(const CAct* a) const override { return a == &act ? &festival : nullptr; }
    // When f is given it is written in either case, with null for no match, so a caller never
    // keeps a stale festival. The null test on setlist comes first because strcasecmp may not be
    // given a null pointer.
    CAct* FindActBySetlist(const char* setlist, CFestival** f = nullptr) const override {
        const bool match = setlist && strcasecmp(setlist, act.m_szSetlist.c_str()) == 0;
        if (f) *f = match ? &festival : nullptr;
        return match ? &act : nullptr;
    }
    IActProgress* GetActProgress(const CAct*) const override { return nullptr; }
    // The first letter alone decides: "FQBL0004" belongs to the act, while "QBL0001" to "QBL0003"
    // belong to none. A new test track starting with F would become a festival track too.
    CAct* FindActOfTrack(const char* track) const override { return track && track[0] == 'F' ? &act : nullptr; }
    // Mutable because the const getters hand out non-const pointers to these members. Tests also
    // change them directly, for example act.m_uUnlocked.
    mutable CFestival festival;
    mutable CAct act;
};

// One row of the track table in SetUp; unlocked becomes the record's default state, which a locked
// act can still override.
struct STrack {
    const char* name;
    const char* artist;
    bool unlocked;
};

class QuickPickMenuTest : public GameFixture {
protected:
    // The order matters here: set list file, boot configs, sign-in, dialogs, movie, track records,
    // services and last the menus, which are built against the rest.
    void SetUp() override {
        GameFixture::SetUp();
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        // Has to be written before LoadBootConfigs, since the set list is looked up right after
        // it. "Missing" never gets a track record, so building the options meets an id that
        // resolves to nothing.
        WriteFile("audio/audiotracks/setlists.xml",
                  "<Setlists><Class Type='CLiveSetlist'><Property Name='ID'>QBLive_Quickplay_AllTracks</Property>"
                  "<Property Name='Tracks'><Value>QBL0001</Value><Value>Missing</Value><Value>QBL0002</Value>"
                  "<Value>QBL0003</Value><Value>FQBL0004</Value></Property></Class></Setlists>");
        game = &Booted();
        game->LoadBootConfigs();
        SEventArg me;
        me.kind = kEventArgInteger;
        me.value = kMe;
        // Post only queues the event; the Dispatch after it delivers it, and the primary user
        // handle is checked straight afterwards.
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), me);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(game->GetPrimaryUserHandle(), kMe);
        ASSERT_NE(game->FindSetlist("QBLive_Quickplay_AllTracks"), nullptr);
        DialogTesting::Reset();
        for (const char* panel : {"GenericDialog", "SongDialog", "SongDialogDetailed"})
            DialogTesting::AddTemplate(panel, 0);
        kit.SetUp();
        movie = kit.Load(kMovie, "Flash/Output/FrontEnd.swf");
        ASSERT_TRUE(movie);
        // The id, not the pointer, is what InvokeWithResult and RemoveMovie take later on.
        movieId = CScaleformManager::AddMovie(movie);
        listing = TrackListing::Get();
        ASSERT_NE(listing, nullptr);
        // Leaderboard ids: the quick-play index plus the configuration's start.
        const STrack tracks[] = {{"QBL0001", "The Zebras", true}, {"QBL0002", "abba", true},
                                 {"QBL0003", "Metal", false}, {"FQBL0004", "Act Band", true}};
        // The index does double duty: record i is titled "Song i+1" and gets leaderboard index i.
        // QBL0002 is thus "Song 2" with index 1, values that the dialog tests rely on.
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_TRUE(listing->AddListedTrack(tracks[i].name));
            STrackRecord* t = listing->FindTrack(tracks[i].name);
            t->artist.Assign(tracks[i].artist);
            t->trackname.Format("Song %u", i + 1);
            t->unlockedInQBLiveByDefault = tracks[i].unlocked;
            // Lets savedUnlocked change the lock state; the sorting test clears it to see a record
            // keep the state it had.
            t->progressBound = true;
            t->quickplayLeaderboardIndex = i32(i);
        }
        // Upright: a phone's dialogs wait for that in landscape.
        screens.orientation = Orientation::kPortrait;
        // The replacements for festivals, leaderboards and profiles must be in place before Load
        // creates the menus. They are members of the fixture, so TearDown uninstalls them while
        // they still exist.
        FestivalAccess::Install(&festivals);
        LeaderboardMenus::Install(&services);
        UserProfileRegistry::Set(&profiles);
        CPlayerServices::Get().SetPrimaryUser(kMe);
        CPlayerServices::SetOnlineIdQuery(&OnlineId);
        // The fixture never deletes this pointer itself; TearDown ends it through
        // CFrontEndController::Destroy.
        controller = new CTestController();
        Load();
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so it has to cope with a
    // half-built fixture.
    void TearDown() override {
        // The menus go first, while the movie, the services and the game they refer to are still
        // there. From here on the menu pointer dangles.
        system.reset();
        DialogTesting::Reset();
        CFrontEndController::Destroy();
        CScreenFade::DestroyInstance();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Get().SetPrimaryUser(0);
        UserProfileRegistry::Set(nullptr);
        LeaderboardMenus::Install(nullptr);
        FestivalAccess::Install(nullptr);
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers whatever is still queued while the game exists, so that no event is left over
        // for the next test.
        EventManager::Instance().Dispatch();
        // The pointer is null if SetUp stopped before the game was booted.
        if (game) game->Shutdown();
        generic.Reset();
        GameFixture::TearDown();
    }
    // Copies the shipped menu files into the test's file tree and loads the menu system from
    // there, so the tests see the real attributes. It returns void because the ASSERT macros
    // require that.
    void Load() {
        for (const char* rel : {"ui/frontend/frontend.xml", "ui/frontend/menus/quickpick.xml",
                                "ui/frontend/menus/quickpickgamemode.xml", "ui/frontend/menus/quickplayplaylistmenu.xml"}) {
            const std::string text = ReadSource(std::string("data/bundle/") + rel);
            ASSERT_FALSE(text.empty()) << rel;
            WriteFile(rel, text);
        }
        // The path is spelled with other capitals than the one written above, so the load needs a
        // lookup that ignores case.
        system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
        ASSERT_TRUE(system);
        menu = ObjectAs<CQuickPickMenu>(system->FindMenu(HashName("QuickPick")));
        ASSERT_NE(menu, nullptr);
        // This menu isn't among the files copied above, so it is made by hand. The id and its hash
        // must be set together, because FindMenu looks it up by hash.
        auto* board = new CLeaderboardMenu();
        board->id = "QuickPlayLeaderboardMenu";
        board->idHash = HashName("QuickPlayLeaderboardMenu");
        ASSERT_TRUE(system->AddMenu(board));
        system->AddInputSource(&source);
    }
    // The dispatch comes last in each pass, so events posted by the menus or dialogs are handled
    // before the next frame. Ten frames at the default step are 3 seconds of menu time.
    void Frames(int n = 1, f32 dt = 0.3f) {
        for (int i = 0; i < n; ++i) {
            system->Update(dt);
            CDialogManager::Get().Update(dt);
            EventManager::Instance().Dispatch();
        }
    }
    // Brings the menu to the state most tests start from: current, with options built and sorted,
    // and with an empty call log.
    void Enter() {
        system->GoToMenu("QuickPick", 0);
        // The change of menu takes some frames. The bound of 30 turns a transition that never ends
        // into a failed assertion instead of a hang.
        for (int i = 0; i < 30 && system->GetStack(0).current != menu; ++i) Frames();
        ASSERT_EQ(system->GetStack(0).current, menu);
        menu->PopulateOptions(0);
        menu->UpdateOptions(0);
        // The result is dropped on purpose; reading the log clears it, so that a test sees the
        // calls it caused itself.
        Calls();
    }
    // Reading empties the log. Use this to mark a starting point, and Called() for checks that
    // must leave the log alone.
    std::vector<std::string> Calls() {
        std::vector<std::string> c = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return c;
    }
    // Doesn't clear the log, so several checks can look at the same calls. A hit may therefore
    // date from any moment since the last Calls().
    bool Called(const std::string& call) {
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c == call) return true;
        return false;
    }
    // A result that isn't a string comes back as "", so an expression giving a boolean has to be
    // wrapped in String(...) by the caller.
    std::string Js(const std::string& line) {
        FlashKit::Value src(line.c_str()), r;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(&movieId, "run", &r, &src, 1)) << line;
        return r.GetType() == FlashKit::VT_String ? r.GetString() : "";
    }
    // The tracks of the options in order ("-" for an option without one).
    std::string Order() const {
        // Each option becomes its track name, with "L" added when locked and "h" when not visible.
        // "QBL0003L" is a locked track that is shown, and "-h" is a hidden option without a track.
        std::string s;
        for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
            auto* o = ObjectAs<CQuickPickMenuOption>(menu->GetOption(i));
            const bool shown = o && o->HasFlag(CMenuOption::kVisible);
            s += (i ? " " : "") + std::string(o && o->GetTrack() ? o->GetTrack()->name.c_str() : "-") +
                 (o && o->HasFlag(CMenuOption::kLocked) ? "L" : "") + (shown ? "" : "h");
        }
        return s;
    }
    // Sorting moves tracks between options, so look the index up again after an UpdateOptions
    // instead of keeping it. Gives -1 when no option holds the track.
    i32 IndexOf(const char* track) const {
        for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
            auto* o = ObjectAs<CQuickPickMenuOption>(menu->GetOption(i));
            if (o && o->GetTrack() && o->GetTrack()->name == track) return i32(i);
        }
        return -1;
    }
    // The record is used without a check, so the name must be one that SetUp added and that no
    // test has renamed since.
    u32 IdOf(const char* track) const { return u32(listing->FindTrack(track)->id); }
    void Highlight(const char* track) { menu->SetHighlightedOption(0, IndexOf(track), false); }
    // Copies the used part of the fixed array, so the result stays valid after the menu empties
    // its playlist.
    std::vector<u32> List() const { return {menu->m_playlist.ids, menu->m_playlist.ids + menu->m_playlist.count}; }
    // A null request gives an empty vector, so a missing dialog shows up as a failed comparison
    // instead of a crash. Disabled options carry "(off)".
    std::vector<std::string> Texts(const CDialogRequest* d) const {
        std::vector<std::string> out;
        for (u32 i = 0; d && i < d->optionCount; ++i)
            out.push_back(d->options[i]->text.c_str() + std::string(d->options[i]->enabled ? "" : "(off)"));
        return out;
    }
    // Answers the dialog at the head of slot 0, which is the one Head(0) returns. Besides option
    // numbers, the tests pass 0x100 for backing out.
    bool Answer(u32 option) { return DialogTesting::Answer(DialogTesting::HeadTicket(0), option); }
    CTestAdapter* Adapter() const { return services.adapters[0]; }
    // Goes through the same configuration as the menu, so no test has to spell out the configured
    // start of the ids.
    i32 BoardOf(const char* track) const {
        return LeaderboardConfig::Get()->GetTrackLeaderboardId(listing->FindTrack(track));
    }

    CGame* game = nullptr;
    Pointer<CGenericFileHandler> generic;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CTrackListing* listing = nullptr;
    CActFestivals festivals;
    CTestServices services;
    CProfiles profiles;
    CScreens screens;
    CTestController* controller = nullptr;
    // Reset explicitly in TearDown rather than left to the destructor, because the menus must go
    // before the movie and the services.
    std::unique_ptr<CMenuSystem> system;
    // Points into system and isn't owned here.
    CQuickPickMenu* menu = nullptr;
    menutest::TestSource source;
};

TEST_F(QuickPickMenuTest, TheShippedFilesMakeBothMenusWithTheirAttributesAndTransitions) {
    ASSERT_NE(menu->m_pSongPreviewTimer, nullptr);
    EXPECT_FLOAT_EQ(menu->m_pSongPreviewTimer->m_fPreviewDelay, 3.0f);
    // The panel tests depend on this half second: they step 0.4 to stay below it and 0.6 in total
    // to pass it.
    EXPECT_FLOAT_EQ(menu->m_fLeaderboardRequestDelay, 0.5f);
    for (const char* to : {"QuickPlayPlaylistMenu", "QuickPlayLeaderboardMenu"})
        EXPECT_NE(menu->FindTransition(HashName(to)), nullptr) << to;
    auto* flash = ObjectAs<CMenuScaleformData>(menu->GetRenderData());
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->IsMemberValid());
    auto* modes = ObjectAs<CQuickPickGameModeMenu>(system->FindMenu(HashName("QuickPickGameMode")));
    ASSERT_NE(modes, nullptr);
    // The order counts as well as the number, because the movie receives the two modes by
    // position.
    ASSERT_EQ(modes->GetOptionCount(), 2u);
    EXPECT_EQ(modes->GetOption(0)->id, HashName("Performance"));
    EXPECT_EQ(modes->GetOption(1)->id, HashName("ScoreChaser"));
}

TEST_F(QuickPickMenuTest, OptionsFollowTheSetListAndSortUnlockedThenLockedThenFestivalLockedByArtist) {
    Enter();
    // "Missing" has no record; the act of FQBL0004 is not unlocked, so that
    // track is locked although it is unlocked by default.
    EXPECT_EQ(Order(), "QBL0002 QBL0001 QBL0003L FQBL0004L");
    // m_bHidden is separate from the visible flag: Order() above shows this option without an "h"
    // although it is marked hidden.
    EXPECT_TRUE(ObjectAs<CQuickPickMenuOption>(menu->GetOption(3))->m_bHidden);
    // Opens the act's track and then the third track, so no lock is left and the artist alone
    // decides the order.
    festivals.act.m_uUnlocked = 1;
    listing->FindTrack("QBL0003")->savedUnlocked = true;
    menu->UpdateOptions(0);
    EXPECT_EQ(Order(), "QBL0002 FQBL0004 QBL0003 QBL0001") << "abba, Act Band, Metal, (The) Zebras";
    // A record not bound to the saved progress keeps its state.
    listing->FindTrack("QBL0003")->progressBound = false;
    // With the record unbound, this false is ignored: QBL0003 still appears without an "L" after
    // the update.
    listing->FindTrack("QBL0003")->savedUnlocked = false;
    menu->UpdateOptions(0);
    EXPECT_EQ(Order(), "QBL0002 FQBL0004 QBL0003 QBL0001");
    // A smaller list on the next build hides the options past its end.
    listing->FindTrack("QBL0001")->name.Assign("Gone");
    // Renaming the record leaves the set list's QBL0001 without a match, so three tracks fill four
    // options. No UpdateOptions follows, so the order is that of the set list, not the sorted one.
    menu->PopulateOptions(0);
    EXPECT_EQ(Order(), "QBL0002 QBL0003 FQBL0004 -h");
}

TEST_F(QuickPickMenuTest, ArtistsSortWithLeadingTheStrippedAndCaseIgnored) {
    // The match is on "The " with its blank and its capital. "the Band" stays as it is, "The The"
    // keeps its last word for lack of a blank, and "The Band The End" loses both occurrences, not
    // just the first. "The " alone leaves an empty key.
    struct {
        const char* artist;
        const char* key;
    } const keys[] = {{"The Band", "Band"}, {"the Band", "the Band"}, {"The The", "The"},
                      {"The Band The End", "Band End"}, {"Band The", "Band The"}, {"The ", ""}};
    for (const auto& k : keys) {
        CFixedString<128> out;
        CQuickPickMenu::SortKey(k.artist, out);
        EXPECT_STREQ(out.c_str(), k.key) << k.artist;
    }
    Enter();
    auto* a = ObjectAs<CQuickPickMenuOption>(menu->GetOption(0));
    auto* b = ObjectAs<CQuickPickMenuOption>(menu->GetOption(1));
    a->GetTrack()->artist.Assign("The Band");
    b->GetTrack()->artist.Assign("band");
    // "The Band" is reduced to "Band" and equals "band" without regard to case. The comparison
    // then gives +1 whichever way round the two are passed, so its callers can't count on 0 for
    // equal artists.
    EXPECT_EQ(CQuickPickMenu::CompareTrackOptionsByArtist(*a, *b), 1) << "equal artists give +1";
    EXPECT_EQ(CQuickPickMenu::CompareTrackOptionsByArtist(*b, *a), 1);
    b->GetTrack()->artist.Assign("Cat");
    EXPECT_EQ(CQuickPickMenu::CompareTrackOptionsByArtist(*a, *b), -1);
}

TEST_F(QuickPickMenuTest, TheSongDialogOffersWhatThePlaylistStateAllows) {
    Enter();
    struct {
        std::vector<const char*> list;
        std::vector<std::string> options;
        // The track's place in the playlist, or -1 when it isn't listed. For the list QBL0003,
        // QBL0002 the dialog for QBL0002 remembers 1.
        i32 index;
    } const cases[] = {
        {{}, {"STR_PLAY_NOW", "STR_ADD_TO_PLAYLIST", "STR_VIEW_LEADERBOARD"}, -1},
        {{"QBL0003", "QBL0002"},
         {"STR_REMOVE_FROM_PLAYLIST", "STR_CLEAR_PLAYLIST", "STR_VIEW_LEADERBOARD"}, 1},
        {{"QBL0003"}, {"STR_ADD_TO_PLAYLIST", "STR_ADD_TO_PLAYLIST_START", "STR_CLEAR_PLAYLIST", "STR_VIEW_LEADERBOARD"}, -1},
    };
    // Set so that the leaderboard option is enabled and its text comes without "(off)".
    services.availability.profileFlag = true;
    for (const auto& c : cases) {
        // Each case starts without open dialogs; the template is added again after the reset
        // because the dialog is built from it.
        DialogTesting::Reset();
        DialogTesting::AddTemplate("SongDialogDetailed", 0);
        // The playlist alone decides which options appear: empty offers play, a list with the
        // track offers removal, and a list without it offers two ways to add.
        menu->m_playlist = SQuickPlaylist();
        for (const char* t : c.list) menu->m_playlist.Append(IdOf(t));
        ASSERT_NE(menu->ShowSongDialog(0, IndexOf("QBL0002")), 0u);
        CDialogRequest* d = DialogTesting::Head(0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->panel.c_str(), "SongDialogDetailed") << "no external display";
        EXPECT_STREQ(d->title.c_str(), "Song 2");
        EXPECT_STREQ(d->message.c_str(), "abba");
        EXPECT_STREQ(d->image.c_str(), "img://art/ui/images/Covers/QBL0002.img");
        EXPECT_EQ(d->defaultOption, CQuickPickMenu::kChoice1);
        EXPECT_EQ(Texts(d), c.options) << c.list.size();
        EXPECT_EQ(menu->m_iDialogPlaylistIndex, c.index);
    }
    // The board's option is there but not available without the profile
    // flag or a leaderboard id.
    for (int withFlag = 0; withFlag < 2; ++withFlag) {
        DialogTesting::Reset();
        DialogTesting::AddTemplate("SongDialogDetailed", 0);
        services.availability.profileFlag = withFlag != 0;
        // Each pass takes away just one condition: the first has a valid index but no profile
        // flag, the second has the flag but index -1.
        listing->FindTrack("QBL0002")->quickplayLeaderboardIndex = withFlag ? -1 : 1;
        menu->m_playlist = SQuickPlaylist();
        menu->ShowSongDialog(0, IndexOf("QBL0002"));
        EXPECT_EQ(Texts(DialogTesting::Head(0)).back(), "STR_VIEW_LEADERBOARD(off)") << withFlag;
    }
}

TEST_F(QuickPickMenuTest, RemovingFromTheMiddleMovesLaterEntriesUpAndUpdatesTheOptionsAtOnce) {
    Enter();
    for (const char* t : {"QBL0001", "QBL0002", "QBL0003"}) menu->m_playlist.Append(IdOf(t));
    // Brings the options' selected marks in line with the playlist, which was filled behind the
    // menu's back.
    menu->UpdateOptions(0);
    auto* middle = ObjectAs<CQuickPickMenuOption>(menu->GetOption(u32(IndexOf("QBL0002"))));
    EXPECT_TRUE(middle->m_bSelectedForPlaylist);
    menu->ShowSongDialog(0, IndexOf("QBL0002"));
    ASSERT_EQ(DialogTesting::Count(), 1u) << (DialogTesting::Head(0) ? DialogTesting::Head(0)->title.c_str() : "");
    // The same choice number means different things by state. The track is in the list here, so
    // the first option is the removal.
    ASSERT_TRUE(Answer(CQuickPickMenu::kChoice1));
    EXPECT_EQ(List(), (std::vector<u32>{IdOf("QBL0001"), IdOf("QBL0003")}));
    EXPECT_FALSE(middle->m_bSelectedForPlaylist);
    EXPECT_TRUE(Called("setPlaylistIds[" + std::to_string(IdOf("QBL0001")) + "," + std::to_string(IdOf("QBL0003")) + "]"));
    // Two tracks of at most ten, then the same as text, then the total length, which is zero
    // because the test gives its tracks no duration.
    EXPECT_TRUE(Called("stats 2 10 2/10 0m 00s"));
    // Backing out of the dialog changes nothing and goes back.
    menutest::EventRecorder events({"EVENT_FE_MENU_BACK"});
    menu->ShowSongDialog(0, IndexOf("QBL0001"));
    // Backing out arrives as 0x100, outside the range of the option numbers.
    ASSERT_TRUE(Answer(0x100));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_FE_MENU_BACK"});
    EXPECT_EQ(List(), (std::vector<u32>{IdOf("QBL0001"), IdOf("QBL0003")}));
}

TEST_F(QuickPickMenuTest, AddingToAFullListRaisesTheFullDialogAndAddToStartPlaysOnlyWithRoom) {
    Enter();
    struct {
        u32 before;
        u32 after;
        const char* dialog;
    } const cases[] = {
        {10, 10, "STR_PLAYLIST_FULL_TITLE"},  // full: refused, no play
        {9, 0, "STR_WARNING"},                // added, then play (offline: the warning first)
        {1, 0, "STR_WARNING"},
    };
    // Offline play raises a warning first, which gives the test a point between adding the track
    // and starting to play.
    services.online = false;
    for (const auto& c : cases) {
        DialogTesting::Reset();
        for (const char* panel : {"GenericDialog", "SongDialogDetailed"}) DialogTesting::AddTemplate(panel, 0);
        menu->m_playlist = SQuickPlaylist();
        // The same track fills the list, since Append accepts duplicates. QBL0002 isn't among
        // them, so the dialog offers adding.
        for (u32 i = 0; i < c.before; ++i) menu->m_playlist.Append(IdOf("QBL0001"));
        ASSERT_NE(menu->ShowSongDialog(0, IndexOf("QBL0002")), 0u);
        // With a non-empty list that lacks the track, the second option adds it and starts to
        // play.
        ASSERT_TRUE(Answer(CQuickPickMenu::kChoice2));
        CDialogRequest* next = DialogTesting::Head(0);
        ASSERT_NE(next, nullptr) << c.before;
        EXPECT_STREQ(next->title.c_str(), c.dialog) << c.before;
        // Read before the warning is answered, because playing empties the playlist. From 9 the
        // count is 10 here; from 10 it stays 10.
        const u32 listed = menu->m_playlist.count;
        EXPECT_EQ(listed, std::min(c.before + 1, 10u)) << c.before;
        // The full list ends at its dialog; there is no warning to answer and nothing was handed
        // to the game.
        if (c.before == 10) continue;
        EXPECT_EQ(menu->m_playlist.ids[listed - 1], IdOf("QBL0002"));
        ASSERT_TRUE(Answer(1));
        EXPECT_EQ(menu->m_playlist.count, c.after);
        // Nothing clears the game's selection between the cases. It holds 10 ids after the second
        // and must hold 2 after the third, so a new play replaces the old selection rather than
        // adding to it.
        EXPECT_EQ(game->m_aSelectedTrackIds.Count(), c.before + 1) << "the list went to the game";
    }
}

TEST_F(QuickPickMenuTest, AnOfflineSingleTrackRefusedIsDroppedButAPlaylistKeepsItsTracks) {
    Enter();
    services.online = false;
    // Play now from the empty list: the track alone, then the refusal.
    menu->ShowSongDialog(0, IndexOf("QBL0002"));
    // With an empty playlist the first option is to play now, which puts the track in the list by
    // itself.
    ASSERT_TRUE(Answer(CQuickPickMenu::kChoice1));
    EXPECT_TRUE(menu->m_bSingleTrackPlay);
    EXPECT_EQ(List(), std::vector<u32>{IdOf("QBL0002")});
    ASSERT_STREQ(DialogTesting::Head(0)->message.c_str(), "STR_OFFLINE_PLAYER_SCORE_ONLY_SAVED_LOCALLY");
    // Refusing the warning undoes the temporary one-track list; the flag checked above is what
    // tells it from a list the player built.
    ASSERT_TRUE(Answer(0x100));
    EXPECT_EQ(menu->m_playlist.count, 0u);
    // The same refusal for a list started as a list keeps it.
    for (const char* t : {"QBL0001", "QBL0002"}) menu->m_playlist.Append(IdOf(t));
    // Starting from the list clears the single-track flag left by the first half, so the refusal
    // below must not drop the tracks.
    menu->PlayPlaylist(0);
    EXPECT_FALSE(menu->m_bSingleTrackPlay);
    ASSERT_TRUE(Answer(0x100));
    EXPECT_EQ(menu->m_playlist.count, 2u);
    // Neither refusal may leave ids behind in the game.
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 0u);
    // An empty list asked to play gets the empty dialog.
    menu->m_playlist = SQuickPlaylist();
    menu->PlayPlaylist(0);
    EXPECT_STREQ(DialogTesting::Head(0)->title.c_str(), "STR_PLAYLIST_EMPTY_TITLE");
}

TEST_F(QuickPickMenuTest, OnlinePlayHandsTheListToTheGameFadesToBlackAndLeavesTheFrontEnd) {
    Enter();
    // The fade is a singleton that this test needs to inspect; TearDown destroys it.
    CScreenFade::CreateInstance();
    for (const char* t : {"QBL0003", "QBL0001"}) menu->m_playlist.Append(IdOf(t));
    menu->PlayPlaylist(0);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "no warning online";
    ASSERT_EQ(game->m_aSelectedTrackIds.Count(), 2u);
    // The ids arrive in playlist order, not in track or artist order.
    EXPECT_EQ(u32(game->m_aSelectedTrackIds[0]), IdOf("QBL0003"));
    EXPECT_EQ(u32(game->m_aSelectedTrackIds[1]), IdOf("QBL0001"));
    EXPECT_EQ(menu->m_playlist.count, 0u);
    EXPECT_TRUE(CScreenFade::GetInstance()->IsFading());
    EXPECT_EQ(controller->GetExitKind(), CQuickPickMenu::kConcertMode);
}

TEST_F(QuickPickMenuTest, ReEnteringEmptiesThePlaylistExceptOnceAfterTheLeaderboardHandOver) {
    Enter();
    menutest::EventRecorder events({"EVENT_FE_SETLIST_SELECTED"});
    menu->m_playlist.Append(IdOf("QBL0001"));
    // Exit and entry are called directly, so no transition frames come between them.
    menu->OnExit(nullptr, 0);
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(menu->m_playlist.count, 0u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(events.posts.size(), 1u);
    menu->m_playlist.Append(IdOf("QBL0001"));
    Highlight("QBL0001");
    // An index of -1 stands for the highlighted option, which is why QBL0001 is highlighted first
    // and "Song 1" is expected below.
    menu->GoToLeaderboardMenu(0, -1);
    // The hand-over gives the game the playlist while the menu keeps its own copy.
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 1u);
    auto* board = ObjectAs<CLeaderboardMenu>(system->FindMenu(HashName("QuickPlayLeaderboardMenu")));
    EXPECT_STREQ(board->m_szSongTitle.c_str(), "Song 1");
    EXPECT_STREQ(board->m_szBandName.c_str(), "The Zebras");
    EXPECT_EQ(board->m_iLeaderboardId, BoardOf("QBL0001"));
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QuickPlayLeaderboardMenu"));
    // The first return from the leaderboard uses up the keep mark; the second pair of calls below
    // finds it gone and empties the list.
    menu->OnExit(nullptr, 0);
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(menu->m_playlist.count, 1u) << "kept once";
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 0u) << "entry empties the game's selection";
    menu->OnExit(nullptr, 0);
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(menu->m_playlist.count, 0u);
}

TEST_F(QuickPickMenuTest, TheLeaderboardHandOverNamesTheActsLogosAndTheFestivalOfItsSetList) {
    Enter();
    festivals.act.m_uUnlocked = 1;
    menu->UpdateOptions(0);
    // The option is named by index this time, so no highlight is needed.
    menu->GoToLeaderboardMenu(0, IndexOf("FQBL0004"));
    auto* board = ObjectAs<CLeaderboardMenu>(system->FindMenu(HashName("QuickPlayLeaderboardMenu")));
    EXPECT_STREQ(board->m_szTrackIcon.c_str(), "FQBL0004");
    EXPECT_STREQ(board->m_szBandLogo.c_str(), "img://act.png");
    EXPECT_STREQ(board->m_szFestivalLogo.c_str(), "img://fest.png");
    EXPECT_STREQ(board->m_szFestivalDetails.c_str(), "Field");
    EXPECT_TRUE(board->m_TrackDetailItem.IsObject()) << "the option's track detail object";
}

TEST_F(QuickPickMenuTest, BackOnlyEmptiesTheSelectedTracksAndPlayWithAnEmptyListPlaysTheHighlightedTrack) {
    Enter();
    menutest::EventRecorder events({"EVENT_QBTV_MENU_HIDE_BREADCRUMB"});
    // Any value will do; the entry only has to be there for back to remove it.
    game->m_aSelectedTrackIds.PushBack(5);
    SMenuInput back;
    back.code = SMenuInput::kBack;
    menu->HandleInput(&back, 0, false);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 0u);
    EXPECT_TRUE(events.posts.empty()) << "the base handling is not called";

    SMenuInput play;
    play.code = CQuickPickMenu::kPlayCode;
    Highlight("QBL0003");  // locked
    // Play on a locked track does nothing, although the playlist is empty and the input would
    // otherwise start the highlighted track.
    menu->HandleInput(&play, 0, false);
    EXPECT_EQ(menu->m_playlist.count, 0u);
    Highlight("QBL0002");
    menu->HandleInput(&play, 0, false);
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 1u) << "online: straight to play";
    EXPECT_TRUE(menu->m_bSingleTrackPlay);
    // A list without an external display goes to the playlist menu.
    for (const char* t : {"QBL0001", "QBL0002"}) menu->m_playlist.Append(IdOf(t));
    // The single play above emptied the playlist, so it now holds just these two. With a list and
    // no external display, play copies it to the playlist menu and requests that transition
    // instead of starting.
    menu->HandleInput(&play, 0, false);
    auto* list = ObjectAs<CQuickPlayPlaylistMenu>(system->FindMenu(HashName("QuickPlayPlaylistMenu")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_playlist.count, 2u);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QuickPlayPlaylistMenu"));
}

TEST_F(QuickPickMenuTest, AGuitarLeavingSlotOneWhileEnteredResetsThatSlotOnly) {
    // Created for this test and destroyed at its end; each case reads and sets the second slot's
    // connection through it.
    CPlayerSetupPeripheralState::Create();
    // The slot number travels as the event's integer argument, and the dispatch makes the menu
    // react before the lambda returns.
    const auto post = [](uptr slot) {
        SEventArg arg;
        arg.kind = kEventArgInteger;
        arg.value = slot;
        EventManager::Instance().Post(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), arg);
        EventManager::Instance().Dispatch();
    };
    // Both conditions have to hold: the first case fails on not being entered, the second on the
    // slot, and the third resets.
    struct {
        bool entered;
        uptr slot;
        bool reset;
    } const cases[] = {{false, 1, false}, {true, 0, false}, {true, 1, true}};
    for (const auto& c : cases) {
        // Set up again for each case, so that a reset in one can't pass for a reset in the next.
        game->m_bSecondGuitaristJoined = true;
        CPlayerSetupPeripheralState::Get()->connected[1] = 1;
        // Set directly instead of through Enter(), so the same loaded menu can be tried in both
        // states.
        menu->m_bEntered = c.entered;
        post(c.slot);
        EXPECT_EQ(game->m_bSecondGuitaristJoined, !c.reset) << c.entered << c.slot;
        EXPECT_EQ(CPlayerSetupPeripheralState::Get()->connected[1], c.reset ? 0 : 1) << c.entered << c.slot;
    }
    CPlayerSetupPeripheralState::Destroy();
}

// ---- the leaderboard panel ----

TEST_F(QuickPickMenuTest, TheHighlightShowsTheBestOfThePrimaryPlayersDifficulty) {
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    CPlayer* me = players->AddPlayer(0, 1u << kRoleGuitar, kMe);
    ASSERT_NE(me, nullptr);
    me->SetDifficulty(3, false);
    ASSERT_EQ(me->GetDifficulty(), 3);
    STrackRecord* track = listing->FindTrack("QBL0001");
    // The score for difficulty 2 is a decoy: the panel must show 4242, the entry of the player's
    // own difficulty 3.
    track->bestScores.Set(2, 111);
    track->bestScores.Set(3, 4242);
    track->bestCrowdRatings.Set(3, 4);
    // Entering comes after the player and the scores, so the menu finds them from its first
    // update.
    Enter();
    Highlight("QBL0001");
    auto* option = ObjectAs<CQuickPickMenuOption>(menu->GetOption(u32(IndexOf("QBL0001"))));
    FlashKit::Value detail, v;
    ASSERT_TRUE(option->GetASObject()->GetMember("m_trackDetail", &detail));
    ASSERT_TRUE(detail.GetMember("m_uScore", &v));
    EXPECT_EQ(v.GetNumber(), 4242.0);
    ASSERT_TRUE(detail.GetMember("m_sDifficulty", &v));
    EXPECT_STREQ(v.GetString(), "STR_ADVANCED");
    ASSERT_TRUE(detail.GetMember("m_uCrowdRating", &v));
    EXPECT_EQ(v.GetNumeric(), 4.0);
    EXPECT_TRUE(Called("refreshCurrentOption"));
}

TEST_F(QuickPickMenuTest, WithoutAnExternalDisplayNoLeaderboardIsEverAskedFor) {
    Enter();
    Highlight("QBL0002");
    // Ten frames of 0.3 make 3 seconds, well past the half-second delay. The request stays pending
    // rather than being sent.
    Frames(10);
    EXPECT_TRUE(menu->m_bLeaderboardRequestPending);
    EXPECT_EQ(services.queries, 0u);
}

TEST_F(QuickPickMenuTest, AHighlightAsksAfterTheDelayForTheRowsAroundThePlayerAndTheSameBoardAsksNothing) {
    screens.external = true;
    Enter();
    Highlight("QBL0002");
    menu->Update(0.4f, 0);
    EXPECT_EQ(services.queries, 0u) << "still waiting";
    // 0.4 and 0.2 make 0.6, past the delay of 0.5, so the query goes out in this frame.
    menu->Update(0.2f, 0);
    ASSERT_EQ(services.queries, 1u);
    const SLeaderboardMenuQuery& q = Adapter()->Last();
    EXPECT_EQ(q.kind, SLeaderboardMenuQuery::kAroundUser);
    EXPECT_EQ(q.count, 5u);
    EXPECT_EQ(q.user, kMe);
    EXPECT_EQ(q.leaderboardId, BoardOf("QBL0002"));
    EXPECT_EQ(q.priority, 2);
    // The 30 seconds start in the sending frame and lose that frame's whole 0.2, not just the part
    // after the delay ran out.
    EXPECT_NEAR(menu->m_fLeaderboardTimeout, 30.0f - 0.2f, 1e-4) << "counts from the frame of the query";
    // The arguments of Row are rank, name, score, difficulty and, where given, the online id.
    // Difficulty 3 shows as STR_ADVANCED and 2 as STR_REGULAR. The second row carries the player's
    // own id, which gives it the "*" in rows().
    Adapter()->Answer(1, {Row(7, "Other", 900, 3, 55), Row(8, "Me", 800, 2, kMyOnlineId, 4)}, 2);
    EXPECT_EQ(Js("rows()"), "7 Other 900 STR_ADVANCED, 8 Me 800 STR_REGULAR *");
    // A value of -1 means that no time-out is running.
    EXPECT_FLOAT_EQ(menu->m_fLeaderboardTimeout, -1.0f);
    // The player's own row became the option's personal best.
    auto* option = ObjectAs<CQuickPickMenuOption>(menu->GetOption(u32(IndexOf("QBL0002"))));
    FlashKit::Value best;
    ASSERT_TRUE(option->GetASObject()->GetMember("m_trackDetail", &best));
    FlashKit::Value score;
    ASSERT_TRUE(best.GetMember("m_uScore", &score));
    EXPECT_EQ(score.GetNumber(), 800.0);
    Calls();
    // The same board highlighted again: rows kept, nothing asked.
    menu->SetHighlightedOption(0, IndexOf("QBL0002"), false);
    // One second would be enough for a new request, so the unchanged count shows that the board
    // was recognised as the one already loaded.
    menu->Update(1.0f, 0);
    EXPECT_EQ(services.queries, 1u);
    EXPECT_EQ(Js("rows()"), "7 Other 900 STR_ADVANCED, 8 Me 800 STR_REGULAR *");
}

TEST_F(QuickPickMenuTest, AnAnswerAfterTheTimeOutStillFillsTheRows) {
    screens.external = true;
    Enter();
    Highlight("QBL0001");
    menu->Update(0.6f, 0);
    ASSERT_EQ(services.queries, 1u);
    Calls();
    // The sending frame left 29.4 seconds, so 0.4 remain after this step and the panel is still
    // busy.
    menu->Update(29.0f, 0);
    EXPECT_TRUE(Called("leaderboardBusy=true"));
    // Uses up the remaining 0.4 seconds and raises the time-out text.
    menu->Update(1.5f, 0);
    EXPECT_TRUE(Called("setOfflineText(STR_LEADERBOARD_CONNECTION_TIMEOUT)"));
    // The time-out doesn't cancel the query, so a late answer is still taken and its rows are
    // shown.
    Adapter()->Answer(1, {Row(1, "Top", 5000, 4)}, 1);
    EXPECT_EQ(Js("rows()"), "1 Top 5000 STR_VETERAN");
}

TEST_F(QuickPickMenuTest, AnEmptyAnswerFallsBackToTheTopRowsAndAFailureShowsItsText) {
    screens.external = true;
    Enter();
    Highlight("QBL0001");
    menu->Update(0.6f, 0);
    ASSERT_EQ(services.queries, 1u);
    // An answer without rows makes the menu ask again at once, by rank from 0, without waiting for
    // the highlight delay.
    Adapter()->Answer(1, {}, 0);
    ASSERT_EQ(services.queries, 2u);
    EXPECT_EQ(Adapter()->Last().kind, SLeaderboardMenuQuery::kByRank);
    EXPECT_EQ(Adapter()->Last().startRank, 0u);
    EXPECT_EQ(menu->m_eFilter, u32(CQuickPickCommonMenu::kFilterTop));

    // The reason counts with kind 0, where 5, 4 and 3 have their own texts. Kind 2 with the same
    // reason 5 gets the general offline text, and kind 5 asks for a sign-in.
    struct {
        u32 kind, reason;
        const char* text;
    } const failures[] = {
        {0, 5, "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE"}, {0, 4, "STR_DIALOGDESCRIPTION_GAME_UPDATE"},
        {0, 3, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE"}, {0, 1, "PLT_STR_LEADERBOARD_OFFLINE"},
        {5, 0, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD"}, {2, 5, "PLT_STR_LEADERBOARD_OFFLINE"},
    };
    for (const auto& f : failures) {
        Calls();
        // Set before Answer, because the menu reads the failure while it handles the answer.
        // Reading clears the flag, so each pass has to set it anew.
        Adapter()->failed = true;
        Adapter()->failure = {f.kind, f.reason};
        Adapter()->Answer(0, {}, 0);
        EXPECT_TRUE(Called(std::string("setOfflineText(") + f.text + ")")) << f.kind << " " << f.reason;
        EXPECT_TRUE(Called("leaderboardOnline=false"));
        EXPECT_TRUE(menu->m_bTimeoutStopped);
        EXPECT_FALSE(Adapter()->failed) << "read and cleared";
    }
}

TEST_F(QuickPickMenuTest, OfflineThePanelTellsWhyAndTheMenuAsksToConnectWhenItMay) {
    Enter();
    // Switched off after entering, so the change is noticed by the next update and not by the
    // entry.
    services.online = false;
    services.availability.platformSignedIn = false;
    Calls();
    menu->Update(0.1f, 0);
    EXPECT_TRUE(Called("setOfflineText(STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE)"));
    EXPECT_EQ(services.retries, 0u);
    // The leaderboard dialog gives the same reason, with line breaks for
    // the sign-in text.
    services.availability.platformSignedIn = true;
    services.availability.checkState = SOnlineAvailability::kCheckSignInRequired;
    // Marks the services offline as well, which is what keeps OpenLeaderboard from trying to
    // connect again.
    services.offline = true;
    menu->OpenLeaderboard(0, -1);
    ASSERT_NE(DialogTesting::Head(0), nullptr);
    EXPECT_STREQ(DialogTesting::Head(0)->message.c_str(), "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD_WITH_BREAKS");
    EXPECT_EQ(services.retries, 0u) << "marked offline: no retry";
}

TEST_F(QuickPickMenuTest, WithAnExternalDisplayThePlaylistPanelAlternatesEveryTenSecondsWhileItHoldsTracks) {
    screens.external = true;
    Enter();
    menu->ShowPlaylist(true);
    EXPECT_FALSE(menu->m_bPlaylistShown) << "an empty list is not shown";
    EXPECT_FALSE(Called("showPlaylist(true)"));
    // Unlike the panel itself, the statistics are sent for an empty list too: none of ten tracks
    // and no duration.
    menu->UpdatePlaylistStats();
    EXPECT_TRUE(Called("stats 0 10 0/10 0m 00s"));
    menu->m_playlist.Append(IdOf("QBL0001"));
    menu->ShowPlaylist(true);
    Calls();
    // Just short of ten seconds; the 0.2 that follows makes 10.1 and flips the panel.
    menu->Update(9.9f, 0);
    EXPECT_TRUE(menu->m_bPlaylistShown);
    menu->Update(0.2f, 0);
    EXPECT_FALSE(menu->m_bPlaylistShown);
    EXPECT_TRUE(Called("showPlaylist(false)"));
    menu->Update(10.1f, 0);
    EXPECT_TRUE(menu->m_bPlaylistShown);
    // Emptied directly while the panel is showing, so the menu isn't told and has to find out in
    // its update.
    menu->m_playlist.count = 0;
    menu->Update(10.1f, 0);
    // The step before hides the panel in its normal turn. This one would show it again, which the
    // empty list prevents.
    menu->Update(10.1f, 0);
    EXPECT_FALSE(menu->m_bPlaylistShown) << "stays hidden once empty";
}

TEST_F(QuickPickMenuTest, TheDurationTextIsMinutesAndTwoDigitSeconds) {
    // Milliseconds are cut off, not rounded: 59999 stays at 59 seconds. Minutes aren't carried
    // into hours, so 3600000 gives 60.
    struct {
        u64 ms;
        const char* text;
    } const cases[] = {{0, "0m 00s"}, {59999, "0m 59s"}, {61000, "1m 01s"}, {3600000, "60m 00s"}};
    for (const auto& c : cases) {
        CFixedString<32> out;
        CQuickPickCommonMenu::FormatDuration(c.ms, out);
        EXPECT_STREQ(out.c_str(), c.text) << c.ms;
    }
}

// ---- the game-mode choice ----

TEST_F(QuickPickMenuTest, TheModeChoiceHandsTwoFreshVectorsWithFixedFacesAndTheOptionsFlags) {
    auto* modes = ObjectAs<CQuickPickGameModeMenu>(system->FindMenu(HashName("QuickPickGameMode")));
    ASSERT_NE(modes, nullptr);
    // Locks the second mode alone, to see that the flags come from the options while image and
    // texts stay fixed.
    modes->GetOption(1)->flags |= CMenuOption::kLocked;
    Calls();
    modes->PopulateOptions(0);
    modes->UpdateOptions(0);
    modes->UpdateOptions(0);
    // The three booleans are visible, available and locked, so the two entries differ in the last
    // one.
    const std::string faces = "coopImage|STR_PERFORMANCE|STR_PERFORMANCE_DESC|truetruefalse "
                              "vsImage|STR_SCORE_CHASER|STR_SCORE_CHASER_DESC|truetruetrue";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"populate " + faces, "update " + faces, "update " + faces}));
    // Entry 0 came from the populate call; 1 and 2 are the two updates. They must be separate
    // objects although their contents are the same.
    EXPECT_EQ(Js("String(root.QuickPickGameMode.vectors[1] !== root.QuickPickGameMode.vectors[2])"), "true");
}

}  // namespace
