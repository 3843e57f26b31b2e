// The song catalogue read from a menu file into the real menu system and
// drawn by one real movie whose functions write down their calls; its songs
// come from the real store flow over the real inventory and its SQLite shop
// files, its dialogs from the real dialog manager: the list built from the
// purchasable track items, the breadcrumb of each entry source, the song
// highlighted or selected once the list is in, the error of a failed shop
// query, and the window of rows that scrolls through a longer list.
#include "app/leaderboard_menu_services.h"
#include "app/qbtv_store_install.h"
#include "core/service/service_registry.h"
#include "game/session/player_services.h"
#include "online/users/online_user_service.h"
#include "channel/session/store.h"
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/goals/song_goals.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "tests/support/run_sql.h"
#include "tests/support/shop_item_rows.h"
#include "tests/support/wall_wait.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_catalogue_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A sixteenth is exact in binary, so adding up frame times brings in no rounding of its own.
constexpr f32 kFrame = 1.0f / 16.0f;

const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  return String(v);
}
function logger(f) {
  return function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
['Vector.<tdg.ui.menusystem::MenuOption>', 'Vector.<tdg.ui.menusystem.MenuOption>', 'Vector.<String>',
 'Vector.<uint>', 'Vector.<tdg.qbtv.songs.items.GoalItem>'].forEach(function (c) {
  defineClass(c, function () { return []; });
});
['tdg.ui.menusystem.MenuOption', 'tdg.qbtv.songs.items.SongsLocaleItem', 'tdg.qbtv.songs.items.SongStatsItem',
 'tdg.qbtv.songs.items.GoalItem'].forEach(function (c) { defineClass(c, function () {}); });
defineClass('tdg.qbtv.songs.options.TrackDetailOption', function () { this.m_trackDetails = {}; });
var m = new Sprite();
m.name = 'catalogue';
['GetImage', 'NavReset', 'SetCurrentOffset', 'SetNumberOfTracks', 'refreshCurrentOption', 'refreshLeaderboard',
 'setAllMedals', 'enableCarousel', 'OnSongGoalRetrieved'].forEach(function (f) { m[f] = logger(f); });
m.leaderboardData = [];
for (var i = 0; i < 5; ++i) m.leaderboardData.push({ Clear: function () {} });
m.getGoalData = function () { return []; };
root.catalogue = root.addChild(m);
)JS";

// Makes the kit fixture usable as a member: the empty TestBody lets it be instantiated outside a
// test of its own, and the using lines make its set-up functions callable from the real fixture.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The value goes in unescaped, which is what lets a property hold nested Class and Value elements.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

// The cast to u8 matters: tolower is undefined for a negative char.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

// Holds the whole path from shop rows to movie calls. A test writes its rows first, then calls
// Load to open the shop files and build the two menus, then Open to enter the catalogue and wait
// for its songs. Frames is the one place where shop, menus and events advance together, so nothing
// arrives unless the test runs it or calls the menu directly.
class SongCatalogueMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        { CQBLiveSerialisableMenu linked; }
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The inventory reads a time the test sets, so what is on sale does not depend on the day
        // of the run.
        InventoryClock::SetNowMs(5000);
        QBTVStoreInstall::Install();
        DialogTesting::Reset();
        // Dialogs are requested per player, so a template is added for each of the four slots; the
        // error and details dialogs need one to come up.
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        kit.SetUp();
        // The same path stands in the catalogue's "Scaleform Movie" property, and that is how the
        // menu and this movie come together.
        movie = kit.Load(kMovie, "UI/Catalogue.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
    }
    void TearDown() override {
        // The menus draw into the movie, so they are deleted before it is removed and the kit is
        // shut down.
        system.reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        DialogTesting::Reset();
        CQBTVStore::Destroy();
        QBTVStoreInstall::Uninstall();
        // Delivers what the steps above may have posted, so that no event is left in the queue for
        // the next test.
        EventManager::Instance().Dispatch();
        InventoryClock::SetNowMs(0);
        AssetTest::TearDown();
    }
    // A released shop track with its catalogue row and board 5000 + track.
    void Track(i32 item, i32 track, bool purchasable) {
        // Two rows describe one song: the shop row is keyed by the item and refers to the track,
        // and the definitions row is keyed by the track. Track(101, 1, true) gives item 101,
        // "Title 101" and board 5001. The purchasable flag is the one thing a caller can vary
        // besides the ids.
        rows.Shop("ShopTrack", std::to_string(item) + ", 0, " + std::to_string(60 + item) + ", " +
                                   std::to_string(track) + ", 0, 25, 0, " + (purchasable ? "1" : "0") + ", ''");
        // Adding 100 gives each title three digits, so sorting by text and by number agree for the
        // counts used here.
        rows.Definitions("Track", std::to_string(track) + ", 'Artist', 'Title " + std::to_string(100 + track) +
                                      "', 1, 200, NULL, NULL, 0, 1, 1, 1, 7, " + std::to_string(5000 + track) +
                                      ", 2001, 1, 1000");
    }
    void Tracks(i32 count) {
        // Items start at 101 and tracks at 1, so the two kinds of id cannot be mistaken for each
        // other, and 0 is free to mean no song.
        for (i32 i = 1; i <= count; ++i) Track(100 + i, i, true);
    }
    void WriteText(const std::string& rel, const std::string& text) {
        // Files are written under lower-case names, while the menu files refer to them in mixed
        // case.
        WriteFile(Lower(rel), std::vector<u8>(text.begin(), text.end()));
    }
    // The catalogue beside the menu that opens it.
    void Load() {
        // Rows have to be in the shop files by now, which is why the tests call Track, Tracks or
        // RunSql before Load.
        ASSERT_TRUE(world.Open());
        ASSERT_TRUE(world.Drain());
        // The outer class is the wrapper that is read from the file, and its "Class" property
        // names the menu to be made inside it. The ID is what FindMenu and the transitions look up
        // by hash.
        WriteText("UI/Catalogue.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                          Prop("Class", "<Class Type=\"CSongCatalogueMenu\"></Class>") +
                                          Prop("ID", "SongCatalogueMenu") +
                                          Prop("Scaleform Movie", "UI/Catalogue.swf") +
                                          Prop("Scaleform Member", "catalogue") + "</Class></Menu>");
        // The transition list names the catalogue, the target that Open asks this menu for.
        WriteText("UI/From.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                     Prop("Class", "<Class Type=\"CMenu\"></Class>") + Prop("ID", "From") +
                                     Prop("Transitions", "<Value>SongCatalogueMenu</Value>") + "</Class></Menu>");
        WriteText("UI/Flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/From.xml"
                                 "</Value><Value>UI/Catalogue.xml</Value></Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        ASSERT_TRUE(system);
        // The cast gives null if the file produced another class, which the next line turns into a
        // failure. The system owns the menu, so this pointer is good only until system is reset.
        catalogue = dynamic_cast<CSongCatalogueMenu*>(system->FindMenu(HashName("SongCatalogueMenu")));
        ASSERT_NE(catalogue, nullptr);
        // Starts player 0 on the plain menu, so that entering the catalogue is a real transition
        // and there is a menu to go back to.
        system->GoToMenu("From", 0);
        Frames(3);
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            // The shop moves first, so an answer it finishes can be seen by the menus in the same
            // frame; events posted by either are delivered before the next one.
            world.Frame();
            system->Update(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    // Runs frames until the condition holds or the wall-clock wait gives up, so callers must check
    // the result. A fixed number of frames would not do, because the work waited for may need real
    // time on another thread; the yield gives that thread a chance to run.
    template <class Fn>
    bool Until(const Fn& done) {
        return WaitWallTime(done, [&] {
            Frames(1);
            std::this_thread::yield();
        });
    }
    // The catalogue opened from "From", its songs in.
    void Open(u32 entrySource) {
        // Set before the transition, because the menu chooses its breadcrumb from it while
        // entering.
        catalogue->m_uEntrySource = entrySource;
        system->FindMenu(HashName("From"))->SetPendingTransition(0, HashName("SongCatalogueMenu"));
        // Being current is not enough: the menu is entered first and its songs come in later, so
        // both are waited for.
        ASSERT_TRUE(Until([&] { return system->GetStack(0).current == catalogue && catalogue->AreOptionsReady(); }));
        Frames(2);
    }
    std::vector<std::string> Calls(const std::string& function) const {
        std::vector<std::string> out;
        // The opening bracket is part of the comparison, so a function whose name merely begins
        // with the given one is left out.
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    u32 SongOf(u32 option) const {
        // Gives 0 when there is no such option or it is not a track; the tests' tracks start at 1,
        // so 0 cannot be taken for a song.
        auto* track = dynamic_cast<CTrackMenuOption*>(catalogue->GetOption(option));
        return track ? CSongCatalogueMenu::GetSongId(track->GetTrackItem()) : 0;
    }
    u32 FilteredSong(u32 row) const {
        // Looks up a row of the whole filtered list, while SongOf looks at the visible options.
        // With a window starting at 12, option 3 and filtered row 15 must be the same song.
        CSongMenu::SSongEntry* entry = catalogue->GetFilteredEntry(row);
        return entry ? CSongCatalogueMenu::GetSongId(entry->song) : 0;
    }
    u32 Press(u32 code) {
        // Goes straight to the catalogue, past the menu system. The handler rewrites the code in
        // place: kNone on return means the press was used up, and an unchanged code means it was
        // passed on.
        SMenuInput input;
        input.code = code;
        catalogue->HandleInput(&input, 0, false);
        return input.code;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CShopWorld world;
    // Built from the files of world, which therefore has to be declared above it.
    CShopItemRows rows{world.shop(), world.definitions()};
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    CSongCatalogueMenu* catalogue = nullptr;
};

// Only the enabled (purchasable) track items of the shop become songs;
// the list starts at its first song with option 0 highlighted and the
// movie shown.
TEST_F(SongCatalogueMenuTest, TheListIsTheShopsEnabledTrackItems) {
    Track(11, 1, true);
    // The one item that is not purchasable; the list below must come out as 1 and 3 without it.
    Track(12, 2, false);
    Track(13, 3, true);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    std::vector<u32> songs;
    for (u32 i = 0; i < catalogue->m_AllSongs.Count(); ++i)
        songs.push_back(CSongCatalogueMenu::GetSongId(catalogue->m_AllSongs[i]->song));
    // The order of the list is not what is checked here, so the ids are sorted before the
    // comparison.
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(songs, (std::vector<u32>{1, 3}));
    EXPECT_EQ(catalogue->GetOptionCount(), 2u);
    EXPECT_EQ(catalogue->m_uHighlightedSongRow, 0u);
    EXPECT_EQ(catalogue->GetHighlight(0), 0u);
    ASSERT_NE(catalogue->GetRenderData(), nullptr);
    EXPECT_TRUE(catalogue->GetRenderData()->IsVisible());
    EXPECT_EQ(CSongCatalogueMenu::GetLeaderboardId(catalogue->m_AllSongs[0]->song),
              i32(5000 + CSongCatalogueMenu::GetSongId(catalogue->m_AllSongs[0]->song)));
    // Leaving lets the items go and forgets the song to highlight.
    catalogue->SelectSongOnPopulate(3, 1);
    // Called directly, without a transition. The song 3 and the select flag set just before must
    // both be gone, or the next visit would highlight and select it.
    catalogue->OnExit(nullptr, 0);
    EXPECT_EQ(catalogue->m_AllSongs.Count(), 0u);
    EXPECT_TRUE(catalogue->GetShopItems().items.empty());
    EXPECT_EQ(catalogue->m_uSongToHighlight, 0u);
    EXPECT_EQ(catalogue->m_bSelectIt, 0u);
    EXPECT_FALSE(catalogue->AreOptionsReady());
}

// New music and my songs post the discover breadcrumb on enter and hide it
// on back; the sections menu posts neither.
TEST_F(SongCatalogueMenuTest, TheBreadcrumbFollowsTheEntrySource) {
    Tracks(3);
    ASSERT_NO_FATAL_FAILURE(Load());
    const struct {
        const char* what;
        u32 source;
        const char* crumb;
    } cases[] = {
        {"new music", CSongCatalogueMenu::kEntryNewMusic, "{STR_DISCOVER|STR_NEW_MUSIC|1}"},
        {"sections menu", CSongCatalogueMenu::kEntryFromSections, nullptr},
        {"my songs", CSongCatalogueMenu::kEntryOwnedSongs, "{STR_DISCOVER|STR_MY_SONGS|1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case so that earlier posts are not counted, and before Open so that
        // the one sent on entering is caught.
        menutest::EventRecorder posts({"EVENT_QBTV_MENU_SHOW_BREADCRUMB", "EVENT_QBTV_MENU_HIDE_BREADCRUMB"});
        ASSERT_NO_FATAL_FAILURE(Open(c.source));
        const auto count = [&](const std::string& post) {
            return std::count(posts.posts.begin(), posts.posts.end(), post);
        };
        // The recorder writes the event name, a space and the payload, so this is the complete
        // text of one expected post.
        const std::string show = std::string("EVENT_QBTV_MENU_SHOW_BREADCRUMB ") + (c.crumb ? c.crumb : "");
        const std::string hide = std::string("EVENT_QBTV_MENU_HIDE_BREADCRUMB ") + (c.crumb ? c.crumb : "");
        for (const std::string& p : posts.posts) {
            if (!c.crumb) {
                EXPECT_EQ(p.find("STR_DISCOVER"), std::string::npos) << p;
            }
        }
        if (c.crumb) {
            EXPECT_EQ(count(show), 1);
        }
        EXPECT_EQ(Press(SMenuInput::kBack), u32(SMenuInput::kBack)) << "back is passed on";
        // The hide is posted rather than delivered at once, so it has to be dispatched before the
        // recorder can have it.
        EventManager::Instance().Dispatch();
        if (c.crumb) {
            EXPECT_EQ(count(hide), 1);
        }
        // Only the catalogue's own crumbs name the discover page.
        for (const std::string& p : posts.posts) {
            if (p.find("STR_DISCOVER") != std::string::npos) {
                EXPECT_TRUE(p == show || p == hide) << p;
            }
        }
        // Press reached only the catalogue, so the system still has to be told to go back. The
        // next case can open the catalogue only from the "From" menu.
        system->Back(0);
        ASSERT_TRUE(Until([&] { return system->GetStack(0).current != catalogue; }));
        Frames(2);
    }
}

// A song named before the list arrives is highlighted, and selected when
// asked; one no option carries leaves option 0 highlighted.
TEST_F(SongCatalogueMenuTest, ASongNamedBeforehandIsHighlightedOrSelectedOnceTheListIsIn) {
    Tracks(5);
    ASSERT_NO_FATAL_FAILURE(Load());
    // Selection and search are separate: song 99 with select 1 is on no option, so the highlight
    // stays at 0 and the song of option 0 is the one selected. With select 0 the selected song
    // stays kNone, whether or not the song was found.
    const struct {
        const char* what;
        u32 song;
        u32 select;
        bool found;
        bool openOnTrack;  // named as the overview and the song offer do
    } cases[] = {
        {"highlight", 4, 0, true, false},
        {"select (any non-zero value)", 2, 7, true, false},
        {"a song no option carries", 99, 1, false, false},
        {"the opening track with mode 0", 5, 0, true, true},
        {"the opening track with mode 1", 3, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // OpenOnTrack records the track in a field of its own as well as the song to highlight;
        // after that both routes must end in the same state.
        if (c.openOnTrack) {
            catalogue->OpenOnTrack(c.song, c.select);
            EXPECT_EQ(catalogue->m_uTrackToOpen, c.song);
        } else {
            catalogue->SelectSongOnPopulate(c.song, c.select);
            // Any non-zero request is stored as 1, so the 7 of the second case reads back as 1.
            EXPECT_EQ(catalogue->m_bSelectIt, c.select ? 1u : 0u);
        }
        EXPECT_EQ(catalogue->m_uSongToHighlight, c.song);
        ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
        const u32 h = catalogue->GetHighlight(0);
        if (c.found) {
            EXPECT_EQ(SongOf(h), c.song);
        } else {
            EXPECT_EQ(h, 0u);
        }
        // A song that is not found gives 0, the same as a match on the first option. The result
        // alone does not tell the two apart.
        EXPECT_EQ(catalogue->FindOptionBySongId(c.song), c.found ? h : 0u);
        // Selecting opens the song's details dialog for player 0.
        EXPECT_EQ(catalogue->m_uSelectedSongId, c.select && c.found ? c.song : (c.select ? SongOf(0) : CSongMenu::kNone));
        // Takes away the details dialog a selection may have opened. Reset is followed by adding
        // the templates, just as in SetUp, so that the next case can open its own.
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // The selection is cleared by hand, since the next case may expect kNone.
        catalogue->m_uSelectedSongId = CSongMenu::kNone;
        system->Back(0);
        ASSERT_TRUE(Until([&] { return system->GetStack(0).current != catalogue; }));
        EXPECT_EQ(catalogue->m_uSongToHighlight, 0u) << "the song to highlight lasts until exit";
        Frames(2);
    }
}

// A failed shop query (the shop file lacks its track table) leaves the
// menu without songs and shows the error; closing it goes back one menu.
TEST_F(SongCatalogueMenuTest, AFailedShopQueryShowsTheErrorAndClosingItGoesBack) {
    // Dropped before Load opens the shop files, so the query fails while everything around it
    // works as usual.
    RunSql(world.shop(), "DROP TABLE ShopTrack;");
    ASSERT_NO_FATAL_FAILURE(Load());
    catalogue->m_uEntrySource = CSongCatalogueMenu::kEntryFromSections;
    system->FindMenu(HashName("From"))->SetPendingTransition(0, HashName("SongCatalogueMenu"));
    // Open cannot be used here because it waits for options that will not come; the head of player
    // 0's dialog queue is the sign that the failure has arrived.
    ASSERT_TRUE(Until([&] { return system->GetStack(0).current == catalogue && DialogTesting::Head(0); }));
    EXPECT_FALSE(catalogue->AreOptionsReady());
    EXPECT_EQ(catalogue->m_AllSongs.Count(), 0u);
    EXPECT_EQ(catalogue->GetOptionCount(), 0u);
    CDialogRequest* r = DialogTesting::Head(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_DIALOG_TITLE_ERROR");
    EXPECT_STREQ(r->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
    // A single option, so the error can be closed in one way and the step back below has one
    // cause.
    ASSERT_EQ(r->optionCount, 1u);
    EXPECT_EQ(r->options[0]->id, CSongCatalogueMenu::kPopulateErrorOption);
    // The answer is tied to the ticket of the request now at the head. Answering it is the only
    // thing done here to leave the menu; no Back call follows.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), CSongCatalogueMenu::kPopulateErrorOption));
    ASSERT_TRUE(Until([&] { return system->GetStack(0).current == system->FindMenu(HashName("From")); }));
}

// Without the shop nothing can be asked: the same error instead of a menu
// that waits for ever.
TEST_F(SongCatalogueMenuTest, WithoutAShopThePopulationFailsWithTheError) {
    ASSERT_NO_FATAL_FAILURE(Load());
    // Taken away after Load, so the menus exist and only the shop behind them is missing.
    QBTVStoreInstall::Uninstall();
    // No frames are run after this call: the failure has to be reported before it returns.
    catalogue->PopulateOptions(0);
    EXPECT_FALSE(catalogue->AreOptionsReady());
    CDialogRequest* r = DialogTesting::Head(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
    // Put back because TearDown destroys the store and uninstalls it once more.
    QBTVStoreInstall::Install();
}

// Ten rows over twenty-five songs: down moves the window once the highlight
// reaches row 6 while songs remain below it, and the current song never
// passes the last; up moves it back from row 2, and never below song 0.
TEST_F(SongCatalogueMenuTest, TheWindowScrollsThroughALongerList) {
    Tracks(25);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    ASSERT_EQ(catalogue->GetSongCount(), 25u);
    // Options are rows on screen, not songs: ten rows stand for twenty-five songs, and
    // m_uRefreshRow says which song the first row shows.
    ASSERT_EQ(catalogue->GetOptionCount(), 10u);
    EXPECT_EQ(Press(SMenuInput::kPrevious), u32(SMenuInput::kPrevious));
    EXPECT_EQ(catalogue->m_uHighlightedSongRow, 0u) << "never below the first song";

    // State taken just before a press, so steps[i + 1] is also the result of press i.
    struct SStep {
        u32 current, h, windowStart;
    };
    std::vector<SStep> steps;
    // Twenty-four presses reach the last song from the first; the other six press against the end
    // of the list.
    for (int i = 0; i < 30; ++i) {
        const SStep before{catalogue->m_uHighlightedSongRow, catalogue->GetHighlight(0), catalogue->m_uRefreshRow};
        MovieCallLog::Clear(movie);
        const u32 left = Press(SMenuInput::kNext);
        const bool moved = catalogue->m_uRefreshRow != before.windowStart;
        // A press that moves the window is used up. One that moves within the rows, or finds
        // nothing further down, is passed on.
        EXPECT_EQ(left, moved ? u32(SMenuInput::kNone) : u32(SMenuInput::kNext)) << i;
        EXPECT_EQ(Calls("SetCurrentOffset").back(),
                  "SetCurrentOffset(" + std::to_string(catalogue->m_uHighlightedSongRow) + ")");
        steps.push_back(before);
        // The rows show the songs from the window start.
        for (u32 row = 0; row < catalogue->GetOptionCount(); ++row)
            ASSERT_EQ(SongOf(row), FilteredSong(catalogue->m_uRefreshRow + row)) << i << " row " << row;
    }
    // Finds the first press made with the given song current. Songs 18 and 21 come well before the
    // thirtieth press, so reading the step after them stays inside the list.
    const auto at = [&](u32 current) {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].current == current) return i;
        ADD_FAILURE() << "never at " << current;
        return size_t(0);
    };
    // 10 - 6 + 18 = 22 is below 25: the window moves from 12 to 13.
    size_t i = at(18);
    // The current song is the window start plus the highlighted row: 12 + 6 = 18.
    EXPECT_EQ(steps[i].h, 6u);
    EXPECT_EQ(steps[i].windowStart, 12u);
    EXPECT_EQ(steps[i + 1].windowStart, 13u);
    EXPECT_EQ(steps[i + 1].current, 19u);
    // 10 - 6 + 21 = 25 is not: the window stays at 15, the song moves on.
    i = at(21);
    EXPECT_EQ(steps[i].h, 6u);
    // 15 is the last possible start, since rows 15 to 24 are the final ten songs. From here on the
    // highlight itself has to go down, to row 7 for song 22.
    EXPECT_EQ(steps[i].windowStart, 15u);
    EXPECT_EQ(steps[i + 1].windowStart, 15u);
    EXPECT_EQ(steps[i + 1].current, 22u);
    EXPECT_EQ(catalogue->m_uHighlightedSongRow, 24u) << "never past the last song";

    // Back up: the window follows once the highlight is above row 3.
    for (int k = 0; k < 40; ++k) {
        // Read before the press, because the rule below depends on where the highlight was. Forty
        // presses are more than the twenty-four needed to come back to song 0.
        const u32 h = catalogue->GetHighlight(0);
        const u32 current = catalogue->m_uHighlightedSongRow;
        const u32 start = catalogue->m_uRefreshRow;
        const u32 left = Press(SMenuInput::kPrevious);
        // current - h is the window start, so current != h means there are songs above the window.
        // At row 2 with song 17 current the start is 15, and the press makes it 17 - 2 - 1 = 14.
        if (h < 3 && current != h) {
            EXPECT_EQ(catalogue->m_uRefreshRow, current - h - 1) << k;
            EXPECT_EQ(left, u32(SMenuInput::kNone));
        } else {
            EXPECT_EQ(catalogue->m_uRefreshRow, start) << k;
        }
        for (u32 row = 0; row < catalogue->GetOptionCount(); ++row)
            ASSERT_EQ(SongOf(row), FilteredSong(catalogue->m_uRefreshRow + row)) << k << " row " << row;
    }
    EXPECT_EQ(catalogue->m_uHighlightedSongRow, 0u);
    // Highlight and window come back to the top together; a start left above 0 would hide the
    // first songs.
    EXPECT_EQ(catalogue->m_uRefreshRow, 0u);
}

// The medals a goal batch delivers stay with their songs through the frames
// that follow, and the list's next refresh starts them again from 0.
TEST_F(SongCatalogueMenuTest, MedalsOfAGoalBatchStayWithTheirSongs) {
    Tracks(4);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    CBatchSongGoalTracker batch;
    // Medals 1 to 4, all different and none of them 0, so a medal that ends up with the wrong song
    // or gets lost can be seen.
    for (u32 i = 0; i < 4; ++i) batch.m_aMedals[i] = i + 1;
    // The batch is laid over the songs from this start, so medal i belongs to row i. The tracker
    // is handed over directly and no goal service is needed.
    catalogue->GetGoalMedals().m_uWindowStart = 0;
    catalogue->GetGoalMedals().OnGoalBatchDone(&batch);
    Frames(5);
    for (u32 row = 0; row < 4; ++row) {
        ASSERT_NE(catalogue->GetFilteredEntry(row), nullptr);
        EXPECT_EQ(catalogue->GetFilteredEntry(row)->medal, 0u) << "not yet written back";
        EXPECT_EQ(catalogue->GetGoalMedals().m_Songs[row].medal, row + 1) << row;
        EXPECT_EQ(catalogue->GetGoalMedals().m_Songs[row].songId, FilteredSong(row));
    }
    // A refresh of the list keeps each song's medal with its entry.
    catalogue->m_bGoalsAvailable = 0;
    // This is the step that carries medals from the goal list to the song entries: row 2 had 0 in
    // its entry before the call and has 3 after it.
    catalogue->UpdateOptions(0);
    for (u32 row = 0; row < 4; ++row) EXPECT_EQ(catalogue->GetFilteredEntry(row)->medal, row + 1) << row;
    // With goals, the refresh clears them for the next batch.
    catalogue->m_bGoalsAvailable = 1;
    // Both copies must go to 0. If the goal list kept its medals, the next refresh could write old
    // ones back to the entries.
    catalogue->UpdateOptions(0);
    for (u32 row = 0; row < 4; ++row) {
        EXPECT_EQ(catalogue->GetFilteredEntry(row)->medal, 0u) << row;
        EXPECT_EQ(catalogue->GetGoalMedals().m_Songs[row].medal, 0u) << row;
    }
    EXPECT_EQ(Calls("SetNumberOfTracks").back(), "SetNumberOfTracks(4)");
}

// Input waits while the list is not in, or while a song is starting.
TEST_F(SongCatalogueMenuTest, InputIsSwallowedUntilTheListIsIn) {
    Tracks(12);
    ASSERT_NO_FATAL_FAILURE(Load());
    // Load has only made the menu and it has not been entered, so there are no songs yet and the
    // press must be used up without effect.
    EXPECT_EQ(Press(SMenuInput::kNext), u32(SMenuInput::kNone));
    EXPECT_EQ(Press(SMenuInput::kSelect), u32(SMenuInput::kNone));
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    // Set by hand to stand for a song being started; the list is in by now, so this flag alone
    // holds the input back.
    catalogue->m_bStartPlayPending = 1;
    EXPECT_EQ(Press(SMenuInput::kNext), u32(SMenuInput::kNone));
    EXPECT_EQ(catalogue->m_uHighlightedSongRow, 0u);
    catalogue->m_bStartPlayPending = 0;
}

// "SetNumberOfTracks" goes out with the goals only when the menu has rows.
TEST_F(SongCatalogueMenuTest, TheTrackCountIsSentOnlyWithRows) {
    for (i32 songs : {0, 4}) {
        SCOPED_TRACE(songs);
        // Each round builds its own menu system, so the rows of one cannot reach the other.
        ASSERT_NO_FATAL_FAILURE(Load());
        catalogue->m_bGoalsAvailable = 1;
        // Empties the rows, then the loop below asks for rows 0 to songs - 1, which is what makes
        // them. No shop songs are involved, so rows and songs can be told apart.
        catalogue->TruncateOptions(0);
        for (i32 i = 1; i <= songs; ++i) catalogue->GetRowOption(u32(i - 1));
        MovieCallLog::Clear(movie);
        // Raised by hand, because the catalogue is never opened here and so does not become ready
        // by itself.
        catalogue->m_bOptionsReady = 1;
        catalogue->UpdateOptions(0);
        const auto sent = Calls("SetNumberOfTracks");
        if (songs == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            // The number sent is the count of songs, not that of the four rows.
            EXPECT_EQ(sent[0], "SetNumberOfTracks(" + std::to_string(catalogue->GetSongCount()) + ")");
            EXPECT_EQ(Calls("SetCurrentOffset"), std::vector<std::string>{"SetCurrentOffset(0)"});
        }
        catalogue->m_bOptionsReady = 0;
        // The old system goes before Load makes the next one; resetting the pointer inside Load
        // would have both alive for a moment.
        system.reset();
    }
}

// The timers run only while the list is in: an image request every quarter
// second.
TEST_F(SongCatalogueMenuTest, ImagesAreAskedForOnlyWhileTheListIsIn) {
    Tracks(3);
    ASSERT_NO_FATAL_FAILURE(Load());
    catalogue->m_bOptionsReady = 0;
    MovieCallLog::Clear(movie);
    // Two steps of 0.3 s would be past the quarter second if the timer were running.
    catalogue->Update(0.3f, 0);
    catalogue->Update(0.3f, 0);
    EXPECT_TRUE(Calls("GetImage").empty());
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    // The frames run by Open have already moved the timer, so it is set to 0 for an exact count.
    catalogue->m_fImageTimer = 0.0f;
    MovieCallLog::Clear(movie);
    catalogue->Update(0.2f, 0);
    EXPECT_TRUE(Calls("GetImage").empty());
    catalogue->Update(0.1f, 0);
    EXPECT_TRUE(Calls("GetImage").empty()) << "0.2 s is not yet past the quarter";
    // The timer is compared before the step is added: it stood at 0.2 for the previous call and
    // stands at 0.3 now, so this call sends the request, starts again from 0 and adds its own 0.1.
    catalogue->Update(0.1f, 0);
    EXPECT_EQ(Calls("GetImage").size(), 1u);
    EXPECT_FLOAT_EQ(catalogue->m_fImageTimer, 0.1f);
}

}  // namespace

namespace {

TEST(LeaderboardFilterSelector, NamesAndSelectionFollowTheFilterTable) {
    const struct {
        u32 filter;
        const char* name;
        bool valid;
    } cases[] = {
        {0, "STR_LEADERBOARD_FILTER_ALL", true},
        {1, "STR_LEADERBOARD_FILTER_PLAYER", true},
        {2, "STR_LEADERBOARD_FILTER_FRIENDS", true},
        {3, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Past the table the name is an empty string and not null, so it can be shown without a
        // check.
        EXPECT_STREQ(CLeaderboardFilterSelector::GetName(c.filter), c.name);
        CLeaderboardFilterSelector selector;
        // Starts from 1 so that a refused filter is seen to leave the earlier choice in place, and
        // not to fall back to 0.
        selector.Select(1);
        EXPECT_EQ(selector.Select(c.filter), c.valid);
        EXPECT_EQ(selector.GetCurrent(), c.valid ? c.filter : 1u) << "a filter past the table is refused";
    }
}

using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::Wire;

// The catalogue online against the tests' lobby server: its leaderboard
// panel reads the highlighted song's board through the real service.
class SongCatalogueLeaderboard : public SongCatalogueMenuTest {
protected:
    void SetUp() override {
        SongCatalogueMenuTest::SetUp();
        // A failed ASSERT in the base only returns from the base's SetUp, so it has to be asked
        // for here.
        if (HasFatalFailure()) return;
        // The panel's adapter is made for the primary user with the menu.
        CPlayerServices::Get().SetPrimaryUser(lbtest::CLeaderboardLobby::kUser);
    }
    // Online once the shop's files are open.
    void StartOnline() {
        // The order counts: the rig needs the registry, the lobby is given both, and the menu
        // services go in last, when there is an account to ask about. Tests call this after Load
        // and before Open, so the panel finds the services when the menu is entered.
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
        ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
        ASSERT_NO_FATAL_FAILURE(lobby.Start(registry.get(), lbtest::CLeaderboardLobby::kUser, &rig));
        OnlineUserService::InstallPlayerQuery();
        CPlayerServices::Get().SetPrimaryUser(lbtest::CLeaderboardLobby::kUser);
        AppLeaderboardMenuServices::Install();
        ASSERT_EQ(LeaderboardMenus::PrimaryOnlineId(), kAccount);
        // Set last, so TearDown takes the longer path only after a complete start.
        online = true;
    }
    void TearDown() override {
        // The panel uses the services released below, so the menus go first on both paths.
        system.reset();
        if (!online) {
            CPlayerServices::Get().SetPrimaryUser(0);
            SongCatalogueMenuTest::TearDown();
            return;
        }
        AppLeaderboardMenuServices::Uninstall();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Get().SetPrimaryUser(0);
        lobby.Stop();
        registry->Shutdown();
        registry.reset();
        SongCatalogueMenuTest::TearDown();
    }
    // Frames of the catalogue and of the service until a request waits.
    bool UntilRequest() {
        // The menu sends its request from its own frames and the service carries it on in its
        // steps, so both have to be driven until the lobby holds one.
        return WaitWallTime([&] { return lobby.HasPending(); },
                            [&] {
                                Frames(1);
                                lobby.Updater().UpdateAll();
                                lobby.ServiceStep(kFrame);
                                EventManager::Instance().Dispatch();
                                std::this_thread::yield();
                            });
    }
    void Answer(const Wire& records, u32 count) {
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(count, 100, records)));
        // A few rounds let the reply pass through the service and come to the panel as an event
        // before the test looks at the result.
        for (int i = 0; i < 4; ++i) {
            Frames(1);
            lobby.Updater().UpdateAll();
            lobby.ServiceStep(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    i32 HighlightedBoard() {
        // Gives -1 when the highlighted option is not a track, which no board made by Track can
        // equal.
        auto* track = dynamic_cast<CTrackMenuOption*>(catalogue->GetOption(catalogue->GetHighlight(0)));
        return track ? CSongCatalogueMenu::GetLeaderboardId(track->GetTrackItem()) : -1;
    }

    static constexpr u64 kAccount = lbtest::CLeaderboardLobby::kAccount;
    std::unique_ptr<ServiceRegistry> registry;
    // Members are destroyed in reverse order, so the lobby, which was given the rig, goes before
    // it.
    onlinerig::COnlineRig rig;
    lbtest::CLeaderboardLobby lobby;
    bool online = false;
};

// Player-centred rows of the highlighted song's board; a new highlight
// reads the new song's board.
TEST_F(SongCatalogueLeaderboard, TheHighlightedSongsBoardIsReadAroundThePlayer) {
    Tracks(4);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_NO_FATAL_FAILURE(Open(CSongCatalogueMenu::kEntryFromSections));
    const i32 first = HighlightedBoard();
    // Boards are 5000 + track and tracks start at 1, so 5000 itself would mean the track id was
    // lost.
    ASSERT_GT(first, 5000);
    ASSERT_TRUE(UntilRequest());
    // The body holds the board, the player's account and the number of rows, in that order;
    // comparing bytes also fixes the width of each.
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(5, Wire().u32(u32(first)).u64(kAccount).u32(5)))
        << "five rows around the player";
    EXPECT_EQ(catalogue->m_LeaderboardFilter.GetCurrent(), u32(CLeaderboardFilterSelector::kPlayer));
    EXPECT_STREQ(catalogue->m_LeaderboardFilter.GetCurrentName(), "STR_LEADERBOARD_FILTER_PLAYER");
    EXPECT_EQ(catalogue->m_uShownLeaderboard, u32(first));
    EXPECT_NE(catalogue->m_uPendingLeaderboardQuery, CSongLeaderboardPanel::kNone);
    const Wire rows = Wire().append(RowRead(77, 1, 3, "Other")).append(Wire().i64(50).append(lbtest::I32(1)).append(lbtest::I32(1)));
    ASSERT_NO_FATAL_FAILURE(Answer(rows, 1));
    // One answer settles the board: the panel must not ask for it again while the highlight stays
    // where it is.
    EXPECT_FALSE(lobby.HasPending());
    Frames(1);

    // Four songs fit into the rows, so the window does not move and the press is passed on.
    EXPECT_EQ(Press(SMenuInput::kNext), u32(SMenuInput::kNext));
    const i32 second = HighlightedBoard();
    ASSERT_NE(second, first);
    EXPECT_TRUE(catalogue->m_bLeaderboardRefresh) << "another board waits for the refresh step";
    // The key press itself sends nothing. It marks the panel, and a later frame sends the read for
    // the board then highlighted.
    ASSERT_TRUE(UntilRequest());
    EXPECT_EQ(lobby.Pending().leaderboardId, u32(second));
    EXPECT_EQ(catalogue->m_uShownLeaderboard, u32(second));
}

}  // namespace
