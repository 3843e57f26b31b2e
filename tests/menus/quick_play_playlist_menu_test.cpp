// The quick-play playlist page as the shipped front-end file makes it: a
// real menu system drawn by a test movie whose member writes down the
// figures and option lists it is handed, the real track listing, dialog
// manager, screen fade and front-end controller.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "render/fade/screen_fade.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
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

using menutest::EventRecorder;
using menutest::TestSource;

// Checks that the playlist page turns the song ids in m_playlist into option tiles, figures for
// the movie, dialogs and a track selection for the game. SetUp registers the scripted movie and
// the three-song listing before it loads the menu system, and Enter fills the list and walks the
// menu stack onto the page. Results are read back from the options, the movie's call log and the
// dialog at the head of the queue. Menu changes take several frames, so the helpers pump updates
// and event dispatch until the stack has moved. Dialogs, listing, controller, fade and movie
// registry are shared by the whole process, so TearDown clears them for the next test.
const char* const kMovieFile = "Flash/Output/FrontEnd.swf";

// The sprite bears the menu's id as its name. Each call is logged as one line of text: three
// listed songs give "stats 3 10 Playlist 3/10". In the tile text a locked option adds L and an
// invisible one h, so a plain option adds nothing and four plain ones read "[,,,]". The show
// function unwraps boxed integers, which would otherwise not print as bare numbers.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt || v instanceof Int) return String(v.value);
  return String(v);
}
// Each option: T (the clear tile) or the song's id, with L when locked.
function tiles(v) {
  return v.map(function (o) { return (o.m_bLocked ? 'L' : '') + (o.m_bVisible ? '' : 'h'); }).join(',');
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.frontend.menus.options.QPTrackDetailOption', function QPTrackDetailOption() {});
defineClass('tdg.frontend.menus.data.QPPlaylistStatsData', function QPPlaylistStatsData() {});
var m = new Sprite();
m.name = 'QuickPlayPlaylistMenu';
m.setPlaylistStats = function (s) {
  root.calls.push('stats ' + show(s.m_uNumbTracksInList) + ' ' + show(s.m_uMaxAllowedInList) + ' ' + s.m_sFormattedTrackStats);
};
m.populateOptions = function (v) { root.calls.push('populate ' + v.length + ' [' + tiles(v) + ']'); };
m.updateOptions = function (v) { root.calls.push('update ' + v.length); };
root.QuickPlayPlaylistMenu = root.addChild(m);
)JS";

// A file that can't be opened yields an empty string rather than an error, which is why Load
// asserts that the text is not empty.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lets the Flash fixture be a member, since the test class already derives from AssetTest. The
// using declarations make its set-up and loading callable from outside, and the empty TestBody
// makes it a class that can be instantiated. GoogleTest doesn't run this inner fixture, so SetUp
// and TearDown below must call it themselves.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// A menu the playlist page is entered from.
class CFromMenu final : public CMenu {};

// Supplies the game from a plain pointer it doesn't own. The pointer is null until a test sets it,
// and the game must outlive the controller.
class CTestController final : public CFrontEndController {
public:
    CGame* Game() override { return game; }
    CGame* game = nullptr;
};

class QuickPlayPlaylistMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is one instance for the whole process, so it is initialised by the
        // first test that needs it and left running.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // These are the two panels the page asks for: GenericDialog to confirm clearing and
        // SongDialog for a single song.
        for (const char* panel : {"GenericDialog", "SongDialog"}) DialogTesting::AddTemplate(panel, 0);
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        // The movie is registered before the menus are loaded, so that the page's render data can
        // find it; the first test compares the id it found with this one.
        movieId = CScaleformManager::AddMovie(movie);
        listing = TrackListing::Create();
        const char* const names[] = {"QBL0001", "QBL0002", "QBL0003"};
        for (u32 i = 0; i < 3; ++i) {
            // The tests rely on the song at index i having id i + 1: id 2 is QBL0002, "Song 2" by
            // "Band 2", with its preview at 31 seconds.
            ASSERT_TRUE(listing->AddListedTrack(names[i]));
            STrackRecord* t = listing->GetTrackByIndex(i);
            t->trackname.Format("Song %u", i + 1);
            t->artist.Format("Band %u", i + 1);
            // Every song starts unlocked, so a tile carries no lock unless a test changes these
            // flags.
            t->unlockedInQBLiveByDefault = true;
            t->previewStartTime = 30.0f + f32(i);
        }
        Load();
    }
    void TearDown() override {
        // The menu system goes first, while the dialogs, listing and movie its menus refer to
        // still exist.
        system.reset();
        DialogTesting::Reset();
        TrackListing::Destroy();
        // The start-code test makes a controller and a fade. Destroying them here covers the case
        // where a failed assertion ends that test early.
        CFrontEndController::Destroy();
        CScreenFade::DestroyInstance();
        // The id must leave the registry before the kit tears down the movie behind it.
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers what the teardown itself posted, so that no event is left over for the next
        // test.
        EventManager::Instance().Dispatch();
        // A translation set by one test must not outlive it: others expect the raw key, as in
        // "STR_PLAYLIST 1/10".
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The shipped front-end file and its menu, with "From" and "QuickPick"
    // added in code.
    void Load() {
        for (const char* rel : {"ui/frontend/frontend.xml", "ui/frontend/menus/quickplayplaylistmenu.xml"}) {
            const std::string text = ReadSource(std::string("data/bundle/") + rel);
            // A fatal failure here also counts against SetUp, so GoogleTest skips the test body
            // and no test runs with a null menu.
            ASSERT_FALSE(text.empty()) << rel;
            Write(rel, text);
        }
        // The files were written under lower-case paths while the name asked for here is mixed
        // case, so the load also depends on the lookup ignoring case.
        system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
        ASSERT_TRUE(system);
        menu = ObjectAs<CQuickPlayPlaylistMenu>(system->FindMenu(HashName("QuickPlayPlaylistMenu")));
        ASSERT_NE(menu, nullptr);
        for (const char* name : {"From", "QuickPick"}) {
            // QuickPick has to be the real class because the page hands its list to it on leaving;
            // "From" needs no behaviour of its own.
            CMenu* m = std::string(name) == "QuickPick" ? static_cast<CMenu*>(new CQuickPickMenu()) : new CFromMenu();
            m->id = name;
            // Menus made in code need the hash set by hand, since FindMenu looks them up by hash
            // and not by text.
            m->idHash = HashName(name);
            ASSERT_TRUE(system->AddMenu(m));
        }
        pick = ObjectAs<CQuickPickMenu>(system->FindMenu(HashName("QuickPick")));
        // The system is given the address of a fixture member. TearDown resets the system while
        // that member is still alive.
        system->AddInputSource(&source);
    }
    // Menus update first, then dialogs, and events are dispatched last, so what either of them
    // posts is delivered within the same frame.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.3f);
            CDialogManager::Get().Update(0.3f);
            EventManager::Instance().Dispatch();
        }
    }
    // From "From" onto the page with the listed ids.
    void Enter(std::initializer_list<u32> ids) {
        // The list is filled before the page is entered, because entering already shows its
        // figures.
        for (u32 id : ids) menu->m_playlist.Append(id);
        const char* const path[] = {"From", "QuickPlayPlaylistMenu", nullptr};
        system->GoToMenuPath(path, 0);
        // The change of menu is not immediate. The bound of 30 frames is 9 simulated seconds,
        // after which the assertion fails instead of the loop hanging.
        for (int i = 0; i < 30 && system->GetStack(0).current != menu; ++i) Frames();
        ASSERT_EQ(system->GetStack(0).current, menu);
        // Builds the tiles directly, so a test can index the options as soon as Enter returns.
        menu->PopulateOptions(0);
    }
    // Reading also empties the log, so each result holds just the calls made since the previous
    // read. Tests call it and drop the result to forget earlier calls before the step they check.
    std::vector<std::string> Calls() {
        std::vector<std::string> c = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return c;
    }
    // The songs of the options in order (0 for a command tile).
    std::vector<i32> Songs() const {
        std::vector<i32> out;
        for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
            auto* o = ObjectAs<CQuickPickMenuOption>(menu->GetOption(i));
            // Listed ids start at 1, so 0 can't be mistaken for a song.
            out.push_back(o && o->GetTrack() ? o->GetTrack()->id : 0);
        }
        return out;
    }
    // Copies the raw ids in use, including those with no track in the listing, which Songs can't
    // show because they get no tile.
    std::vector<u32> List() const { return {menu->m_playlist.ids, menu->m_playlist.ids + menu->m_playlist.count}; }
    // Player 0 picks the option of that id on the head dialog.
    bool Answer(u32 option) { return DialogTesting::Answer(DialogTesting::HeadTicket(0), option); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CTrackListing* listing = nullptr;
    // Holds the menus that menu and pick point to; both pointers are stale once it is reset.
    std::unique_ptr<CMenuSystem> system;
    CQuickPlayPlaylistMenu* menu = nullptr;
    CQuickPickMenu* pick = nullptr;
    TestSource source;
};

TEST_F(QuickPlayPlaylistMenuTest, TheShippedFileMakesThePageWithItsPreviewTimerDrawnByTheFrontEndMovie) {
    ASSERT_NE(menu->m_pPreviewTimer, nullptr);
    // The preview test steps the page by exactly this delay to start playback.
    EXPECT_FLOAT_EQ(menu->m_pPreviewTimer->m_fPreviewDelay, 3.0f);
    auto* flash = ObjectAs<CMenuScaleformData>(menu->GetRenderData());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->GetMovieId(), movieId);
    EXPECT_TRUE(flash->IsMemberValid());
    EXPECT_TRUE(menu->GetTypeInfo()->IsKindOf(CQuickPlayPlaylistCommonMenu::s_TypeInfo.NameHash()));
}

TEST_F(QuickPlayPlaylistMenuTest, EnteringShowsTheFiguresWithTheTranslatedKey) {
    // The translation must be in place before the page is entered, as the text is formatted at
    // that moment.
    CLocalisation::Get().SetText("STR_PLAYLIST", "Playlist");
    Enter({1, 2, 3});
    const std::vector<std::string> calls = Calls();
    // The line is searched for rather than compared with the whole log, since entering also logs
    // other calls.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stats 3 10 Playlist 3/10"), calls.end()) << ::testing::PrintToString(calls);
    CFixedString<64> text;
    CQuickPlayPlaylistCommonMenu::FormatStats(0, text);
    EXPECT_STREQ(text.c_str(), "Playlist 0/10");
}

TEST_F(QuickPlayPlaylistMenuTest, PopulateMakesTheClearTileAndOneTilePerKnownSongInPlayOrder) {
    Enter({3, 77, 1, 3});
    // Four entries less the unknown 77 leave three songs, and the clear tile in front makes four
    // options. Song 3 is listed twice and keeps both tiles.
    EXPECT_EQ(Songs(), (std::vector<i32>{0, 3, 1, 3})) << "song 77 is not in the listing";
    EXPECT_EQ(menu->GetOption(0)->id, HashName("ClearPlaylist"));
    EXPECT_EQ(List(), (std::vector<u32>{3, 77, 1, 3})) << "the unknown song stays listed";
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "populate 4 [,,,]"), calls.end()) << ::testing::PrintToString(calls);
    // Starts at 1 because option 0 is the clear tile.
    for (u32 i = 1; i < 4; ++i) {
        auto* o = ObjectAs<CQuickPickMenuOption>(menu->GetOption(i));
        EXPECT_TRUE(o->m_bSelectedForPlaylist);
        EXPECT_EQ(o->m_uItemType, 1u);
        EXPECT_TRUE(o->GetASObject()->IsObject()) << "made in the menu's movie";
    }
}

TEST_F(QuickPlayPlaylistMenuTest, ASongIsLockedUnlessOneOfItsFlagsUnlocksItAndALockedActHidesIt) {
    // The option will hold a plain pointer to this local, so the pointer is taken back before the
    // test ends.
    CAct act;
    struct {
        bool byDefault, saved, withAct, actUnlocked;
        bool locked, hidden;
    } const cases[] = {
        {true, false, false, false, false, false}, {false, true, false, false, false, false},
        {false, false, false, false, true, false}, {true, true, true, false, true, true},
        {true, false, true, true, false, false},
    };
    Enter({2});
    auto* o = ObjectAs<CQuickPickMenuOption>(menu->GetOption(1));
    ASSERT_NE(o, nullptr);
    STrackRecord* t = listing->FindTrackById(2);
    for (const auto& c : cases) {
        t->unlockedInQBLiveByDefault = c.byDefault;
        t->savedUnlocked = c.saved;
        act.m_uUnlocked = c.actUnlocked ? 1 : 0;
        o->m_pAct = c.withAct ? &act : nullptr;
        // Refreshes the existing options in place, so the option fetched before the loop stays
        // valid through all the cases.
        menu->UpdateOptions(0);
        EXPECT_EQ(o->HasFlag(CMenuOption::kLocked), c.locked) << c.byDefault << c.saved << c.withAct << c.actUnlocked;
        EXPECT_EQ(o->m_bHidden, c.hidden) << c.byDefault << c.saved << c.withAct << c.actUnlocked;
    }
    o->m_pAct = nullptr;
}

TEST_F(QuickPlayPlaylistMenuTest, TheSongDialogRemovesThatSongAndTheLastOneLeavesThePage) {
    Enter({1, 2});
    menu->ForceHighlightedOption(0, 2);
    menu->OnOptionSelected(2, 0);
    CDialogRequest* d = DialogTesting::Head(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->panel.c_str(), "SongDialog");
    EXPECT_STREQ(d->title.c_str(), "Song 2");
    EXPECT_STREQ(d->message.c_str(), "Band 2");
    EXPECT_STREQ(d->image.c_str(), "img://art/ui/images/Covers/QBL0002.img");
    ASSERT_EQ(d->optionCount, 1u);
    EXPECT_EQ(d->options[0]->id, 0x10000u);
    EXPECT_STREQ(d->options[0]->text.c_str(), "STR_REMOVE_FROM_PLAYLIST");
    EXPECT_EQ(d->record, listing->FindTrackById(2));
    // This is an index into m_playlist, not an option number: tile 2 is entry 1 because the clear
    // tile takes option 0.
    EXPECT_EQ(menu->m_iDialogEntry, 1);
    // The timer keeps the dialog's ticket, which ties the preview to this dialog.
    EXPECT_EQ(menu->m_pPreviewTimer->GetPreviewDialog(), DialogTesting::HeadTicket(0));
    EXPECT_TRUE(menu->m_pPreviewTimer->IsPlaying()) << "the dialog's song plays at once";

    // Removing one of several rebuilds the page.
    Calls();
    // The answer is handled during the call, so the list and tiles can be checked without running
    // a frame.
    ASSERT_TRUE(Answer(0x10000));
    EXPECT_EQ(List(), std::vector<u32>{1});
    EXPECT_EQ(Songs(), (std::vector<i32>{0, 1}));
    // -1 means that no entry is waiting for a song dialog's answer.
    EXPECT_EQ(menu->m_iDialogEntry, -1);
    std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stats 1 10 STR_PLAYLIST 1/10"), calls.end())
        << ::testing::PrintToString(calls);

    // Another answer leaves the song; removing the last leaves the page.
    menu->ForceHighlightedOption(0, 1);
    menu->OnOptionSelected(1, 0);
    // This id is not the dialog's remove option, so the handler must leave the list alone.
    ASSERT_TRUE(Answer(256));
    EXPECT_EQ(List(), std::vector<u32>{1});
    menu->OnOptionSelected(1, 0);
    ASSERT_TRUE(Answer(0x10000));
    EXPECT_EQ(menu->m_playlist.count, 0u);
    // With the list empty the page goes back by itself, but the stack needs some frames to get
    // there.
    for (int i = 0; i < 30 && system->GetStack(0).current == menu; ++i) Frames();
    EXPECT_STREQ(system->GetStack(0).current->id.c_str(), "From");
}

TEST_F(QuickPlayPlaylistMenuTest, TheSongDialogRemovesItsOwnEntryWhenAnUnknownSongComesFirst) {
    // The tiles skip song 77, so the tile's place alone would name song 1.
    Enter({77, 1, 2});
    menu->ForceHighlightedOption(0, 2);
    menu->OnOptionSelected(2, 0);
    // The tiles are clear, song 1 and song 2, so tile 2 is song 2, whose entry is 2. Taking one
    // off the tile number would give entry 1, which is song 1.
    EXPECT_EQ(menu->m_iDialogEntry, 2);
    ASSERT_TRUE(Answer(0x10000));
    EXPECT_EQ(List(), (std::vector<u32>{77, 1}));
}

TEST_F(QuickPlayPlaylistMenuTest, ClearingAsksFirstAndOnlyTheConfirmationEmptiesTheListAndLeaves) {
    Enter({1, 2});
    menu->OnOptionSelected(0, 0);
    CDialogRequest* d = DialogTesting::Head(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(d->title.c_str(), "STR_CLEAR_PLAYLIST");
    EXPECT_STREQ(d->message.c_str(), "STR_CONFIRM_CLEAR_PLAYLIST");
    ASSERT_EQ(d->optionCount, 2u);
    EXPECT_EQ(d->options[0]->id, 1u);
    EXPECT_EQ(d->options[1]->id, 0x100u);
    // 0x100 is the refusing answer: the list and the current menu stay as they were.
    ASSERT_TRUE(Answer(0x100));
    EXPECT_EQ(List(), (std::vector<u32>{1, 2}));
    EXPECT_EQ(system->GetStack(0).current, menu);

    menu->OnOptionSelected(0, 0);
    // Forgets the calls made so far, so the figures found below must come from the confirmation.
    Calls();
    ASSERT_TRUE(Answer(1));
    EXPECT_EQ(menu->m_playlist.count, 0u);
    const std::vector<std::string> calls = Calls();
    // The page redraws its figures as 0/10 before it leaves.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stats 0 10 STR_PLAYLIST 0/10"), calls.end())
        << ::testing::PrintToString(calls);
    for (int i = 0; i < 30 && system->GetStack(0).current == menu; ++i) Frames();
    EXPECT_STREQ(system->GetStack(0).current->id.c_str(), "From");
}

TEST_F(QuickPlayPlaylistMenuTest, CodeSixteenStartsTheListAndOtherCodesRestartTheAccessCheck) {
    Pointer<CGame> game = CGame::Create();
    CScreenFade* fade = CScreenFade::CreateInstance();
    // The controller the front end runs on, over this game; the fixture
    // destroys it.
    auto* made = new CTestController();
    made->game = game.Get();
    // Constructing the controller is enough to make it the one Find returns, which is how the page
    // reaches it.
    ASSERT_EQ(CFrontEndController::Find(), made);
    CFrontEndController& controller = *made;
    Enter({2, 77, 1});
    SMenuInput other;
    other.code = SMenuInput::kNext;
    menu->HandleInput(&other, 0, false);
    // Any code other than the start code raises the access check to 1 and selects no track.
    EXPECT_EQ(controller.GetChannelAccessCheck(), 1u);
    EXPECT_EQ(game->m_aSelectedTrackIds.Count(), 0u);

    // An empty list starts nothing.
    const SQuickPlaylist kept = menu->m_playlist;
    // Setting the count to 0 is enough to empty the list; the saved copy brings it back for the
    // second try.
    menu->m_playlist.count = 0;
    SMenuInput start;
    start.code = CQuickPlayPlaylistMenu::kStartCode;
    menu->HandleInput(&start, 0, false);
    EXPECT_FALSE(fade->IsFading());
    EXPECT_EQ(controller.GetExitKind(), 0u);

    menu->m_playlist = kept;
    menu->HandleInput(&start, 0, false);
    // All three entries are passed on in list order, without the filtering that the tiles go
    // through.
    ASSERT_EQ(game->m_aSelectedTrackIds.Count(), 3u);
    EXPECT_EQ(game->m_aSelectedTrackIds[0], 2);
    EXPECT_EQ(game->m_aSelectedTrackIds[1], 77) << "unknown songs are handed to play too";
    EXPECT_EQ(game->m_aSelectedTrackIds[2], 1);
    EXPECT_TRUE(fade->IsFading());
    EXPECT_EQ(controller.GetExitKind(), 3u);
    EXPECT_EQ(controller.GetCurrentStateIndex(), CFrontEndController::kExit);
    // The controller points at the game without owning it, so it is destroyed here, before the
    // game is released.
    CFrontEndController::Destroy();
    game.Reset();
}

TEST_F(QuickPlayPlaylistMenuTest, LeavingForQuickPickHandsAFullListOverAndAnEmptyOneNot) {
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        pick->m_playlist = SQuickPlaylist();
        // A lone id 9 and a raised flag give Quick Pick a known state in both rounds, so it shows
        // whether the exit overwrote it or left it.
        pick->m_playlist.Append(9);
        pick->m_bClearPlaylistOnEntry = true;
        menu->m_playlist = SQuickPlaylist();
        if (!empty)
            for (u32 id : {3u, 1u, 2u}) menu->m_playlist.Append(id);
        menu->m_pPreviewTimer->SetPendingTrack("QBL0001", false, 0.0);
        // Calls the exit directly with Quick Pick as the next menu, so neither the stack nor any
        // frames are involved.
        menu->OnExit(pick, 0);
        EXPECT_FALSE(menu->m_pPreviewTimer->HasPending()) << "the preview stops";
        if (empty) {
            EXPECT_EQ(pick->m_playlist.count, 1u);
            EXPECT_EQ(pick->m_playlist.ids[0], 9u);
            EXPECT_TRUE(pick->m_bClearPlaylistOnEntry);
        } else {
            ASSERT_EQ(pick->m_playlist.count, 3u);
            EXPECT_EQ(pick->m_playlist.ids[0], 3u);
            EXPECT_EQ(pick->m_playlist.ids[2], 2u);
            // The flag is lowered together with the hand-over; with an empty list it stays raised.
            EXPECT_FALSE(pick->m_bClearPlaylistOnEntry);
            EXPECT_EQ(menu->m_playlist.count, 3u) << "copied, not moved";
        }
    }
}

TEST_F(QuickPlayPlaylistMenuTest, HighlightingASongQueuesItsPreviewAndTheClearTileStopsIt) {
    // Recording starts before the page is entered, so a preview event posted during entry would
    // show up too.
    EventRecorder events({"EVENT_TRACK_PREVIEW_STARTED", "EVENT_TRACK_PREVIEW_STOPPED"});
    Enter({1, 2});
    menu->SetHighlightedOption(0, 1, false);
    EXPECT_STREQ(menu->m_pPreviewTimer->GetPending().m_szTrackName.c_str(), "QBL0001");
    // Song 1 has index 0, so its preview starts at 30.0 + 0.
    EXPECT_DOUBLE_EQ(menu->m_pPreviewTimer->GetPending().m_dTime, 30.0);
    // One step of the full 3 second delay turns the pending preview into a playing one.
    menu->Update(3.0f, 0);
    EXPECT_TRUE(menu->m_pPreviewTimer->IsPlaying());
    menu->SetHighlightedOption(0, 0, false);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(menu->m_pPreviewTimer->IsPlaying());
    EXPECT_FALSE(menu->m_pPreviewTimer->HasPending());
    std::vector<std::string> seen;
    // Keeps the posts that begin with the preview prefix and cuts each at its first space, leaving
    // the event name without its arguments.
    for (const std::string& p : events.posts)
        if (p.rfind("EVENT_TRACK_PREVIEW", 0) == 0) seen.push_back(p.substr(0, p.find(' ')));
    EXPECT_EQ(seen, (std::vector<std::string>{"EVENT_TRACK_PREVIEW_STARTED", "EVENT_TRACK_PREVIEW_STOPPED"}));
}

TEST_F(QuickPlayPlaylistMenuTest, DialogsLeftQueuedWhenThePageGoesAnswerNobody) {
    Enter({1, 2});
    menu->OnOptionSelected(0, 0);  // clear
    menu->ForceHighlightedOption(0, 1);
    menu->OnOptionSelected(1, 0);  // the song dialog, queued behind
    ASSERT_EQ(DialogTesting::Count(), 2u);
    // The ticket is kept so that it can be answered after its dialog has gone.
    const u32 clear = DialogTesting::HeadTicket(0);
    system.reset();
    menu = nullptr;
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // Destroying the system withdrew both dialogs, so the old ticket finds nothing to answer and
    // no handler runs on a destroyed page.
    EXPECT_FALSE(DialogTesting::Answer(clear, 1));
}

}  // namespace
