// The song menus' base over a real catalogue: shop tracks and master genres
// written into the downloaded SQLite databases, read by the real inventory
// (the shop's track query and the menu's own genre query), and filtered,
// sorted and paged into the menu's rows; the filter dialog and its answer
// through the real dialog manager; entry, input, legend and the profile
// menu's "no songs" dialog.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/game_host.h"
#include "game/services/on_demand_play_settings.h"
#include "platform/display_host.h"
#include "shop/inventory/shop_item_collection.h"
#include "shop/items/shop_items.h"
#include "shop/items/shop_option_items.h"
#include "shop/items/shop_queries.h"
#include "shop/items/song_menu_tracks.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/events_heard.h"
#include "tests/support/session_hooks.h"
#include "tests/support/shop_item_rows.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/song_catalogue_menu.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Rows = CShopItemRows;
using Filter = CSongMenu::SSongFilter;
// The inventory clock is pinned to this time in milliseconds, so the age of a song is exact and
// does not depend on when the test runs.
constexpr i64 kNow = 1800000000000;
// Twenty-eight days in milliseconds: 28 * 24 * 60 * 60 * 1000.
constexpr i64 kWindow = 2419200000;

// The kill switch with chosen services off.
class CKillSwitch final : public CTestSessionHooks {
public:
    // Each service runs unless its number is in the set, which a test may change at any point to
    // switch a service off or on under a living menu.
    bool IsServiceAvailable(u32 service) override { return killed.count(service) == 0; }
    std::set<u32> killed;
};

// A shell's screens with or without the external one.
class CScreens final : public IDisplayHost {
public:
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32&, u32&) override { return false; }
    i32 GetMainScreenIndex() override { return 0; }
    // Follows the same switch as IsExternalDisplayActive, so a test that sets external gets both
    // answers in step: index 1 when it is on, -1 when it is off.
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    bool external = false;
};

// The catalogue menus' part: a track option per row.
class CRowsSongMenu final : public CSongMenu {
public:
    // The base menu returns null here and so makes no rows. Counting the options made lets a test
    // tell reused rows from new ones.
    CMenuOption* CreateTrackOption() override {
        ++made;
        return new CTrackMenuOption();
    }
    u32 made = 0;
};

// One song of the test catalogue; released is in milliseconds on the same scale as kNow.
struct STrack {
    int id;
    std::string artist;
    std::string title;
    int year;
    int genre;
    i64 released;
};

// Carries a song menu over a catalogue written by the test. Tracks and genres go into the
// databases first, Build opens the inventory and hands the songs to the menu, and LoadGenres then
// runs the genre query. After that a test calls the menu directly and reads its lists, its rows
// and the waiting dialogs.
class SongMenuTest : public ::testing::Test {
protected:
    // Hooks, screens and the option and track installs are in place before any menu or inventory
    // query runs. The genre table is created empty, so the genre query has a table to read even in
    // tests that add no genres.
    void SetUp() override {
        GameHost::SetSessionHooks(&hooks);
        DisplayHost::Install(&screens);
        ShopOptionItemsInstall::Install();
        SongMenuTracksInstall::Install();
        InventoryClock::SetNowMs(kNow);
        DialogTesting::Reset();
        RunSql(world.definitions(), "CREATE TABLE MasterGenre(Id INTEGER, Name TEXT);");
    }
    // The menu goes first and then the collection whose items its entries point to, both while the
    // installs are still there. Destroying the menu posts an exit event, which the last dispatch
    // delivers.
    void TearDown() override {
        system.reset();
        collection.reset();
        DialogTesting::Reset();
        InventoryClock::SetNowMs(0);
        SongMenuTracksInstall::Uninstall();
        ShopOptionItemsInstall::Uninstall();
        DisplayHost::Remove(&screens);
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
    }

    void AddTracks(const std::vector<STrack>& tracks) {
        for (const STrack& t : tracks) {
            // One id ties the two tables together: track 3 becomes shop item 9003, which refers
            // back to track 3. Tests rely on this offset when they name items to own.
            const std::string id = std::to_string(t.id);
            rows.Shop("ShopTrack", std::to_string(9000 + t.id) + ", 1, 2, " + id + ", 0, 100, 0, 1, NULL");
            rows.Definitions("Track", id + ", '" + t.artist + "', '" + t.title + "', 1, 1000, NULL, NULL, 12.5, 1, " +
                                          "1, 1, 1, -1, " + std::to_string(t.year) + ", " + std::to_string(t.genre) +
                                          ", " + std::to_string(t.released));
        }
    }
    void AddGenres(const std::vector<int>& ids) {
        // The name is the same for every genre because the menu takes just the ids; the labels it
        // shows are made from the id, as in STR_MASTERGENRE_4.
        for (int id : ids) RunSql(world.definitions(), "INSERT INTO MasterGenre VALUES(" + std::to_string(id) + ", 'g');");
    }

    // The menu in a menu system, with Flash render data (no movie: the
    // Flash calls are skipped) and the catalogue's songs read through the
    // shop's track query.
    void Build(bool open = true) {
        // With open false the menu stands alone, without a ready inventory or songs. A failed
        // assertion in here leaves just this helper, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        if (open) {
            ASSERT_TRUE(world.Open());
        }
        system.reset(new CMenuSystem());
        // The menu system takes the menu over in AddMenu and destroys it with itself; the member
        // menu is a borrowed pointer that must not be used after system.reset().
        menu = new CRowsSongMenu();
        menu->id.Assign("SongTestMenu");
        menu->idHash = HashName("SongTestMenu");
        menu->SetRenderData(new CMenuScaleformData());
        ASSERT_TRUE(system->AddMenu(menu));
        if (!open) return;
        collection.reset(new CShopItemCollection());
        ASSERT_TRUE(QueryShopItems(*collection, ESHOPITEM_TRACK));
        // The track query finishes while the world is drained, so the collection can be read only
        // after this.
        ASSERT_TRUE(world.Drain());
        for (u32 i = 0; i < collection->GetItemCount(); ++i) menu->AddSong(collection->GetItem(i));
    }
    // The genre query started by the render member, run to its end.
    void LoadGenres() {
        // Needs an open inventory: the render member starts no genre request before that. The
        // loaded flag, not the request itself, tells that the ids have arrived.
        menu->CreateRenderMember();
        ASSERT_TRUE(menu->m_pGenreRequest);
        ASSERT_TRUE(world.RunUntil([&] { return menu->m_bGenresLoaded != 0; }));
    }

    static u32 TrackId(const CSongMenu::SSongEntry* e) { return ISongMenuTracks::Current()->GetTrackId(*e->song); }
    // Returns the ids in the order the menu holds them, so a test may check the sort as well as
    // the choice of songs.
    std::vector<u32> Filtered() const {
        std::vector<u32> ids;
        for (const CSongMenu::SSongEntry* e : menu->m_FilteredSongs) ids.push_back(TrackId(e));
        return ids;
    }
    // For checks that care about which songs are there but not about their order.
    static std::vector<u32> Sorted(std::vector<u32> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    CSongMenu::SSongEntry* Entry(u32 trackId) const { return menu->FindEntry(trackId); }
    // Gives 0 for a row without a track option; the track ids in these tests start at 1, so 0
    // cannot be mistaken for a song.
    u32 RowTrack(u32 row) const {
        auto* option = menu->GetRowTrackOption(row);
        return option ? ISongMenuTracks::Current()->GetTrackId(*option->GetShopItem()) : 0;
    }
    // Takes the selections in the order favourites, genre, era, artist, title, owned, sort. The
    // fields reserved and highlight keep the defaults of a new filter.
    static Filter Make(u32 favourites, u32 genre, u32 era, u32 artist, u32 title, u32 owned, u32 sort) {
        Filter f;
        f.favourites = favourites;
        f.genre = genre;
        f.era = era;
        f.artistInitial = artist;
        f.titleInitial = title;
        f.owned = owned;
        f.sort = sort;
        return f;
    }

    CKillSwitch hooks;
    CScreens screens;
    CShopWorld world;
    // Built from references into world, so it has to be declared after it.
    Rows rows{world.shop(), world.definitions()};
    std::unique_ptr<CMenuSystem> system;
    std::unique_ptr<CShopItemCollection> collection;
    // Owned by system; null until Build has run.
    CRowsSongMenu* menu = nullptr;
};

// Each song sits on an edge some filter needs: artists and titles in either letter case, two
// spellings of one artist (5 and 6), years in different eras and release times around the window.
// Ignoring case, the artists run 1, 2, 4, then 5 and 6, then 3.
const std::vector<STrack> kCatalogue = {
    {1, "abba", "Waterloo", 1974, 3, kNow - 10 * kWindow},
    {2, "Alpha", "Big in Japan", 1984, 5, kNow - kWindow},  // exactly 28 days old
    {3, "Zed", "anthem", 2012, 3, kNow - kWindow - 1},      // a millisecond too old
    {4, "beta band", "Dry the Rain", 1998, 7, kNow + 1},    // released in the future
    {5, "Cure", "Lullaby", 1989, 5, kNow},
    {6, "cure", "apart", 2005, 3, kNow - 5},
};

}  // namespace

TEST(SongMenuEras, BoundsAndNamesFollowTheTable) {
    // Both bounds belong to the era. Era 1 has no real upper end and uses the largest u32. Eras 9
    // and 10 overlap others: 9 spans 4 and 5, and 10 spans 2 and 3. Era 11 lies past the table and
    // gets 0 to 0 with a name made from those bounds, unlike era 0 with its own name.
    const struct {
        u32 era, lower, upper;
        const char* name;
    } cases[] = {
        {0, 0, 0, "STR_ALL"},
        {1, 2011, 4294967295u, "STR_2011_TO_PRESENT"},
        {2, 2005, 2010, "STR_2005_TO_2010"},
        {3, 2000, 2004, "STR_2000_TO_2004"},
        {4, 1995, 1999, "STR_1995_TO_1999"},
        {5, 1990, 1994, "STR_1990_TO_1994"},
        {6, 1980, 1989, "STR_80S"},
        {7, 1970, 1979, "STR_70S"},
        {8, 1960, 1969, "STR_60S"},
        {9, 1990, 1999, "STR_90S"},
        {10, 2000, 2010, "STR_2000_TO_2010"},
        {11, 0, 0, "STR_0_TO_0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.era);
        const CSongMenu::SEraBounds b = CSongMenu::GetEraBounds(c.era);
        EXPECT_EQ(b.lower, c.lower);
        EXPECT_EQ(b.upper, c.upper);
        EXPECT_STREQ(CSongMenu::GetEraName(c.era).c_str(), c.name);
    }
}

TEST_F(SongMenuTest, EachFilterTestKeepsTheSongsThatPassIt) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(menu->m_AllSongs.Count(), 6u);
    // Set by hand because ApplyFilter takes the flags as they are; RefreshSongList would work them
    // out anew and lose them.
    Entry(2)->flags |= CSongMenu::SSongEntry::kFavourite;
    Entry(5)->flags |= CSongMenu::SSongEntry::kFavourite;
    Entry(4)->flags |= CSongMenu::SSongEntry::kOwned;
    // Conditions add up: genre 5 with era 6 keeps tracks 2 (1984) and 5 (1989). For new songs the
    // window includes its far edge, so track 2 stays while track 3, one millisecond older, goes;
    // adding genre 3 leaves track 6.
    const struct {
        const char* what;
        Filter filter;
        u32 newOnly;
        std::vector<u32> kept;
    } cases[] = {
        {"all", Make(0, 0, 0, 0, 0, 0, 0), 0, {1, 2, 3, 4, 5, 6}},
        {"favourites", Make(1, 0, 0, 0, 0, 0, 0), 0, {2, 5}},
        {"owned", Make(0, 0, 0, 0, 0, 1, 0), 0, {4}},
        {"genre 3", Make(0, 3, 0, 0, 0, 0, 0), 0, {1, 3, 6}},
        {"era 1: 2011 on", Make(0, 0, 1, 0, 0, 0, 0), 0, {3}},
        {"era 6: the eighties", Make(0, 0, 6, 0, 0, 0, 0), 0, {2, 5}},
        {"era 9: the nineties", Make(0, 0, 9, 0, 0, 0, 0), 0, {4}},
        {"era 10: 2000 to 2010", Make(0, 0, 10, 0, 0, 0, 0), 0, {6}},
        {"artist A, either case", Make(0, 0, 0, 1, 0, 0, 0), 0, {1, 2}},
        {"artist C", Make(0, 0, 0, 3, 0, 0, 0), 0, {5, 6}},
        {"title A, either case", Make(0, 0, 0, 0, 1, 0, 0), 0, {3, 6}},
        {"genre and era together", Make(0, 5, 6, 0, 0, 0, 0), 0, {2, 5}},
        {"new songs: 28 days, not the future", Make(0, 0, 0, 0, 0, 0, 0), 1, {2, 5, 6}},
        {"new songs and genre", Make(0, 3, 0, 0, 0, 0, 0), 1, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Showing new songs only is a switch of the menu and no field of the filter, so it is set
        // beside it.
        menu->m_bNewSongsOnly = c.newOnly;
        // The first flag forces the rows to be filled even when the filter has not changed, the
        // second keeps the filter on record even when no song passes it.
        menu->ApplyFilter(c.filter, true, true);
        // Sorted before comparing, since the menu orders these by artist.
        EXPECT_EQ(Sorted(Filtered()), c.kept);
    }
}

TEST_F(SongMenuTest, AFavouritesFilterWhileTheServiceIsKilledKeepsEverySong) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    Entry(2)->flags |= CSongMenu::SSongEntry::kFavourite;
    // Track 2 is the one favourite, so a filter still in force would leave one song; with the
    // service off the condition is passed over and all six stay, with no dialog for an empty
    // result.
    hooks.killed = {CSongMenu::kFavouritesService};
    menu->ApplyFilter(Make(1, 0, 0, 0, 0, 0, 0), true, true);
    EXPECT_EQ(Filtered().size(), 6u);
    EXPECT_EQ(menu->m_AppliedFilter.favourites, 1u) << "the record is kept as asked";
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(SongMenuTest, SortsByArtistOrTitleIgnoringCaseAndTheLatestAsTheArtists) {
    // More songs than an insertion-sorted range, in no order.
    std::vector<STrack> tracks;
    const char* artists[] = {"mno", "ABC", "xyz", "Def", "abd", "Ghi", "pqr", "jkl", "STU", "vwx", "bcd", "efg",
                             "Hij", "klm", "nop", "qrs", "Tuv", "wxy", "cde", "fgh", "ijk", "LMN", "opq", "rst"};
    // Titles run backwards, from "z song" for track 1 to "c song" for track 24, so the order by
    // title is the reverse of the ids and has nothing to do with the order by artist.
    for (int i = 0; i < 24; ++i)
        tracks.push_back({i + 1, artists[i], std::string(1, char('z' - i)) + " song", 2000, 1, 0});
    AddTracks(tracks);
    ASSERT_NO_FATAL_FAILURE(Build());
    auto keys = [&](bool title) {
        std::vector<std::string> out;
        for (const CSongMenu::SSongEntry* e : menu->m_FilteredSongs) {
            // The keys are lowered before the check because plain byte order puts every capital
            // before the small letters, so \"Def\" would come before \"abd\".
            std::string k = title ? ISongMenuTracks::Current()->GetTitle(*e->song)
                                  : ISongMenuTracks::Current()->GetArtist(*e->song);
            std::transform(k.begin(), k.end(), k.begin(), ::tolower);
            out.push_back(k);
        }
        return out;
    };
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    std::vector<std::string> byArtist = keys(false);
    EXPECT_TRUE(std::is_sorted(byArtist.begin(), byArtist.end()));
    EXPECT_EQ(byArtist.size(), 24u);
    // Kept to compare with the later sorts, which must give the same sequence and not merely one
    // that is sorted by artist.
    const std::vector<u32> artistOrder = Filtered();

    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 1), true, true);
    std::vector<std::string> byTitle = keys(true);
    EXPECT_TRUE(std::is_sorted(byTitle.begin(), byTitle.end()));
    EXPECT_EQ(Filtered().front(), 24u) << "\"a song\" first";

    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 2), true, true);
    EXPECT_EQ(Filtered(), artistOrder) << "the latest sort orders as the artists";
    // A sort number outside the offered three falls back to the order by artist.
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 7), true, true);
    EXPECT_EQ(Filtered(), artistOrder) << "an unknown sort orders as the artists";
}

TEST_F(SongMenuTest, SongsOfOneArtistStayTogetherInEitherOrder) {
    std::vector<STrack> tracks;
    // Fourteen songs whose artist differs in letter case alone and whose titles are equal, so no
    // key separates them.
    for (int i = 0; i < 14; ++i) tracks.push_back({i + 1, i % 2 ? "Same" : "same", "t", 2000, 1, 0});
    tracks.push_back({20, "Other", "t", 2000, 1, 0});
    AddTracks(tracks);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    const std::vector<u32> ids = Filtered();
    ASSERT_EQ(ids.size(), 15u);
    // Ignoring case, \"other\" comes before \"same\", so track 20 leads although it was added
    // last.
    EXPECT_EQ(ids.front(), 20u);
    std::vector<u32> rest(ids.begin() + 1, ids.end());
    // The order among equal songs is left open: the ids are sorted before the comparison, which
    // still catches a song lost or doubled.
    EXPECT_EQ(Sorted(rest), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(SongMenuTest, MoreThanTenSongsFillExactlyTenRowsAndAShorterListCutsThem) {
    std::vector<STrack> tracks;
    // The artists run from A to L, so the order by artist is the order of the ids and row n shows
    // track n + 1. The first three songs get genre 2 for the shorter list further down.
    for (int i = 0; i < 12; ++i) tracks.push_back({i + 1, std::string("Artist ") + char('A' + i), "t", 2000, i < 3 ? 2 : 1, 0});
    AddTracks(tracks);
    ASSERT_NO_FATAL_FAILURE(Build());
    // The flags are set before the filter runs because the rows take their marks from the entries
    // while they are being filled.
    Entry(1)->flags |= CSongMenu::SSongEntry::kInPlaylist | CSongMenu::SSongEntry::kFavourite;
    Entry(2)->flags |= CSongMenu::SSongEntry::kOwned;
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    ASSERT_EQ(menu->GetOptionCount(), 10u);
    EXPECT_EQ(menu->made, 10u);
    for (u32 row = 0; row < 10; ++row) EXPECT_EQ(RowTrack(row), row + 1) << row;
    auto* first = menu->GetRowTrackOption(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_bSelectedForPlayList);
    EXPECT_TRUE(first->m_bInFavourites);
    EXPECT_FALSE(first->m_bInLocker);
    EXPECT_TRUE(menu->GetRowTrackOption(1)->m_bInLocker);
    EXPECT_EQ(first->GetInventory(), InventoryCache::GetInventory());
    EXPECT_EQ(menu->GetRowOption(10), nullptr) << "no eleventh row";

    // Starts at the third song of the list: rows 0 to 9 then show tracks 3 to 12, just enough
    // songs for all ten rows.
    menu->PopulateRows(2, 0);
    EXPECT_EQ(RowTrack(0), 3u) << "rows show the list from the first row on";
    EXPECT_EQ(RowTrack(9), 12u);

    // Three songs have genre 2, so seven rows are cut. The three left are the options made before,
    // which the unchanged counter shows.
    menu->ApplyFilter(Make(0, 2, 0, 0, 0, 0, 0), true, true);
    EXPECT_EQ(menu->GetOptionCount(), 3u);
    EXPECT_EQ(menu->made, 10u) << "the rows left are reused";
    for (u32 row = 0; row < 3; ++row) EXPECT_EQ(RowTrack(row), row + 1);
}

TEST_F(SongMenuTest, WithoutRenderDataTheRowsAreNotFilled) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    // Filling the rows needs render data. Without it the filter still works out its list, so the
    // two counts below differ.
    menu->SetRenderData(nullptr);
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    EXPECT_EQ(Filtered().size(), 6u);
    EXPECT_EQ(menu->GetOptionCount(), 0u);
}

TEST_F(SongMenuTest, NoResultsShowTheDialogAndCommitOnlyWhenAsked) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->ApplyFilter(Make(0, 3, 0, 0, 0, 0, 0), true, true);
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    // A copy, since the applied filter may change during the next call.
    const Filter before = menu->m_AppliedFilter;

    // No song has genre 9. The rows and the list are emptied and the dialog is shown, but with the
    // last flag false the filter on record stays at genre 3.
    menu->ApplyFilter(Make(0, 9, 0, 0, 0, 0, 0), false, false);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    CDialogRequest* r = DialogTesting::Head();
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_SONGS_FILTER");
    EXPECT_STREQ(r->message.c_str(), "STR_NO_RESULTS_FOR_APPLIED_FILTER");
    ASSERT_EQ(r->optionCount, 1u);
    EXPECT_EQ(r->options[0]->id, 1u);
    EXPECT_EQ(menu->GetOptionCount(), 0u);
    EXPECT_TRUE(Filtered().empty());
    EXPECT_EQ(menu->m_AppliedFilter.genre, before.genre) << "not committed";

    menu->ApplyFilter(Make(0, 9, 0, 0, 0, 0, 0), false, true);
    // The first dialog was never answered, so the second one waits behind it.
    EXPECT_EQ(DialogTesting::Count(), 2u);
    EXPECT_EQ(menu->m_AppliedFilter.genre, 9u) << "committed";
}

// With nothing to filter and the same songs, the rows stay as they are
// unless forced or the sort changed; the list keeps the order they show.
TEST_F(SongMenuTest, AnUnchangedFilterRefillsTheRowsOnlyWhenForcedOrResorted) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    // Starts from a filled list sorted by title, which the cases below compare against.
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 1), true, true);
    const std::vector<u32> byTitle = Filtered();
    ASSERT_EQ(RowTrack(0), byTitle[0]);
    // The same option object stays on row 0 throughout, as rows are reused, so the pointer can be
    // kept over the cases.
    auto* row0 = menu->GetRowTrackOption(0);
    ASSERT_NE(row0, nullptr);

    // The order of the cases counts, as each is measured against the sort the last one left: sort
    // 0 is new in the third case and already in force in the fourth.
    const struct {
        const char* what;
        bool force;
        u32 sort;
        bool refilled;
    } cases[] = {
        {"unchanged", false, 1, false},
        {"forced", true, 1, true},
        {"another sort", false, 0, true},
        {"that sort again", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu->ResetFilter();
        // No song here is a favourite, so filling the row resets this mark to false; if the mark
        // survives, the row was left alone.
        row0->m_bInFavourites = true;  // marks whether the rows were filled again
        menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, c.sort), c.force, false);
        EXPECT_EQ(row0->m_bInFavourites, !c.refilled);
        EXPECT_EQ(RowTrack(0), Filtered()[0]) << "the rows show the list's order";
        // The last flag is false and the sort is recorded all the same: it holds a filter back
        // only when the result is empty.
        EXPECT_EQ(menu->m_AppliedFilter.sort, c.sort);
    }
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(SongMenuTest, ResetFilterClearsThePendingRecordAndTheFixedFlagsButNotTheNewOnlyFlag) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    // Every field gets a value other than its reset value, so one the reset forgets will show.
    menu->m_PendingFilter = Make(1, 2, 3, 4, 5, 1, 2);
    menu->m_PendingFilter.reserved = 7;
    menu->m_PendingFilter.highlight = 12;
    menu->m_bGenreFixed = menu->m_bEraFixed = menu->m_bReopenFilterDialog = menu->m_bNewSongsOnly = 1;
    menu->m_uFilterDialogPage = 3;
    menu->m_bFilterDialogPageOpen = 1;
    menu->ResetFilter();
    // Reads eight u32 in a row from reserved on: reserved itself and the seven selections. This
    // relies on the fields lying next to each other in the filter; highlight is checked apart
    // because it resets to all ones and not to zero.
    const u32* fields = &menu->m_PendingFilter.reserved;
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(fields[i], 0u) << i;
    EXPECT_EQ(menu->m_PendingFilter.highlight, 0xFFFFFFFFu);
    EXPECT_EQ(menu->m_bGenreFixed, 0u);
    EXPECT_EQ(menu->m_bEraFixed, 0u);
    EXPECT_EQ(menu->m_bReopenFilterDialog, 0u);
    // Page 6 stands for no particular page: the dialog then opens on its first option.
    EXPECT_EQ(menu->m_uFilterDialogPage, 6u);
    EXPECT_EQ(menu->m_bFilterDialogPageOpen, 0u);
    EXPECT_EQ(menu->m_bNewSongsOnly, 1u);
}

TEST_F(SongMenuTest, ANewMenuStartsWithTheInitialValues) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    EXPECT_EQ(menu->m_uSelectedSongId, 0xFFFFFFFFu);
    EXPECT_EQ(menu->m_uReturnSongId, 0xFFFFFFFFu);
    // All ones in the song and row numbers means none, so that 0 stays usable as a real row.
    EXPECT_EQ(menu->m_uHighlightedSongRow, 0xFFFFFFFFu);
    EXPECT_EQ(menu->m_iDetailsPlayRecord, -1);
    EXPECT_EQ(menu->m_uFilterDialogPage, 6u);
    EXPECT_EQ(menu->m_AppliedFilter.highlight, 0xFFFFFFFFu);
    EXPECT_EQ(menu->m_PendingFilter.highlight, 0xFFFFFFFFu);
    EXPECT_FALSE(menu->m_PlaylistTracks.IsSet());
    // This is why every menu with rows has to override CreateTrackOption, as the test's own menu
    // does.
    EXPECT_EQ(CSongMenu().CreateTrackOption(), nullptr) << "the base makes no rows";
}

TEST_F(SongMenuTest, RefreshAppliesThePendingFilterWithTheOwnedSongsOfTheInventory) {
    AddTracks(kCatalogue);
    // Items 9003 and 9005 are tracks 3 and 5. The two differ in the second argument, and both must
    // count as owned.
    world.OwnAtOpen(9003, 1);
    world.OwnAtOpen(9005, 2);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->m_bCameFromOtherMenu = 1;
    menu->m_PendingFilter.owned = 1;
    // The song selected before becomes the highlight of the applied filter, checked further down.
    menu->m_uSelectedSongId = 5;
    Entry(1)->flags |= CSongMenu::SSongEntry::kFavourite;  // no session state lists it
    // Works out the owned and favourite flags of the entries before filtering: track 1 loses the
    // favourite flag set by hand, and tracks 3 and 5 gain the owned flag.
    menu->RefreshSongList(menu->m_PendingFilter);
    EXPECT_EQ(Sorted(Filtered()), (std::vector<u32>{3, 5}));
    EXPECT_EQ(menu->m_AppliedFilter.owned, 1u);
    EXPECT_EQ(menu->m_AppliedFilter.highlight, 5u);
    EXPECT_EQ(Entry(1)->flags & CSongMenu::SSongEntry::kFavourite, 0u);
    EXPECT_NE(Entry(3)->flags & CSongMenu::SSongEntry::kOwned, 0u);
    EXPECT_EQ(menu->GetOptionCount(), 2u);
}

TEST_F(SongMenuTest, TheGenreQueryRunsOnceAndWaitsForAReadyInventory) {
    // Genre 0 is put between the others and must come back in its place, so the list is neither
    // sorted nor cleaned of it.
    AddGenres({4, 0, 9});
    ASSERT_NO_FATAL_FAILURE(Build(false));
    // Asking too early must not use up the one query: no request is made, and the same call works
    // once the inventory is open.
    menu->CreateRenderMember();
    EXPECT_FALSE(menu->m_pGenreRequest) << "the inventory is not ready";
    ASSERT_TRUE(world.Open());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    EXPECT_EQ(std::vector<u32>(menu->m_GenreIds.begin(), menu->m_GenreIds.end()), (std::vector<u32>{4, 0, 9}));
    // Holding the first request keeps it alive, so a new one could not reuse its address and pass
    // the comparison below.
    Pointer<SqlRequest> first = menu->m_pGenreRequest;
    menu->CreateRenderMember();
    EXPECT_EQ(menu->m_pGenreRequest.Get(), first.Get());
    // Still three ids and not six: the second call did not append the list again.
    EXPECT_EQ(menu->m_GenreIds.Count(), 3u);
}

namespace {

// What one drop-down of the filter dialog should look like; selected is an index into values.
struct SExpected {
    u32 id;
    const char* label;
    std::vector<std::string> values;
    u32 selected;
    bool enabled;
};

// Compares the dialog's options in order. The drop-downs come first and are followed by two
// buttons, 0x2000 for reset and 0x4000 for apply, hence the two extra options in the count.
void ExpectOptions(const CDialogRequest& r, const std::vector<SExpected>& expected) {
    ASSERT_EQ(r.optionCount, expected.size() + 2);
    for (u32 i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        auto* o = ObjectAs<CDropDownDialogOption>(r.options[i]);
        // The cast gives null for an option of another type, which would end the check here before
        // its fields are read.
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->id, expected[i].id);
        EXPECT_STREQ(o->text.c_str(), expected[i].label);
        std::vector<std::string> values;
        for (const auto& v : o->items) values.push_back(v.c_str());
        EXPECT_EQ(values, expected[i].values);
        EXPECT_EQ(o->selected, expected[i].selected);
        EXPECT_EQ(o->enabled != 0, expected[i].enabled);
    }
    EXPECT_EQ(r.options[expected.size()]->id, 0x2000u);
    EXPECT_EQ(r.options[expected.size() + 1]->id, 0x4000u);
}

// Index 0 means no choice, so A is 1, C is 3 and Z is 26, the same numbers the filter keeps for
// the initials.
std::vector<std::string> Letters() {
    std::vector<std::string> v{"STR_ALL"};
    for (char c = 'A'; c <= 'Z'; ++c) v.push_back(std::string(1, c));
    return v;
}
// The index is the era number. Eras 9 and 10 are known to the menu but are not offered in this
// list.
const std::vector<std::string> kEraValues = {"STR_ALL", "STR_2011_TO_PRESENT", "STR_2005_TO_2010", "STR_2000_TO_2004",
                                             "STR_1995_TO_1999", "STR_1990_TO_1994", "STR_80S", "STR_70S", "STR_60S"};
// The index is the sort number kept in the filter.
const std::vector<std::string> kSortValues = {"STR_ARTIST", "STR_SONG", "STR_LATEST"};

}  // namespace

TEST_F(SongMenuTest, TheFilterDialogWithoutAnExternalDisplay) {
    // Genre 4 is there twice and genre 0 once, to see how the list treats repeats and the id that
    // means all.
    AddGenres({4, 0, 9, 4});
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    // Era 12 lies past the end of the list and so selects its last value, index 8. Genre 4 stands
    // at indices 1 and 4, and the later one is selected.
    menu->m_AppliedFilter = Make(1, 4, 12, 3, 26, 1, 2);
    menu->m_bReopenFilterDialog = 1;
    menu->m_uFilterDialogPage = 2;
    menu->m_bFilterDialogPageOpen = 1;
    const u32 ticket = menu->ShowFilterDialog(0, 6, true);
    ASSERT_NE(ticket, 0u);
    CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "FilterSongsDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_FILTER_SONGS_TITLE");
    // Favourites and owned have no options here, though both are set in the applied filter. The
    // ids therefore start at 0x10000 with the genre and double from one option to the next.
    ExpectOptions(*r, {
                          {0x10000, "STR_GENRE", {"STR_ALL", "STR_MASTERGENRE_4", "STR_ALL", "STR_MASTERGENRE_9", "STR_MASTERGENRE_4"}, 4, true},
                          {0x20000, "STR_ERA", kEraValues, 8, true},
                          {0x40000, "STR_SORT", kSortValues, 2, true},
                          {0x80000, "STR_ARTISTS_A_TO_Z", Letters(), 3, true},
                          {0x100000, "STR_SONGS_A_TO_Z", Letters(), 26, true},
                      });
    EXPECT_EQ(r->defaultOption, 0x10000u) << "page 6: the first option";
    // Showing the dialog uses up the request to reopen it: flag, page and open list go back to
    // their reset values.
    EXPECT_EQ(menu->m_bReopenFilterDialog, 0u);
    EXPECT_EQ(menu->m_uFilterDialogPage, 6u);
    EXPECT_EQ(menu->m_bFilterDialogPageOpen, 0u);
}

TEST_F(SongMenuTest, TheFilterDialogWithAnExternalDisplayAndFixedSections) {
    screens.external = true;
    // Without the purchasing service the owned option is still listed with its value but cannot be
    // changed.
    hooks.killed = {CSongMenu::kSongPurchasingService};
    AddGenres({4});
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    // Genre 7 is not among the loaded genres and era 9 is not among the offered eras, so their
    // labels can come only from the filter itself.
    menu->m_AppliedFilter = Make(1, 7, 9, 0, 0, 1, 0);
    // A fixed section shows its one value and is disabled.
    menu->m_bGenreFixed = menu->m_bEraFixed = 1;
    const u32 ticket = menu->ShowFilterDialog(0, 3, false);
    CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
    ASSERT_NE(r, nullptr);
    // With favourites in front the ids move up by one place: the genre is 0x20000 here and 0x10000
    // without the external display. Owned stands second but has 0x400000, outside that sequence.
    ExpectOptions(*r, {
                          {0x10000, "STR_FAVOURITES", {"STR_OFF", "STR_ON"}, 1, true},
                          {0x400000, "STR_OWNED", {"STR_OFF", "STR_ON"}, 1, false},
                          {0x20000, "STR_GENRE", {"STR_MASTERGENRE_7"}, 0, false},
                          {0x40000, "STR_ERA", {"STR_90S"}, 0, false},
                          {0x80000, "STR_SORT", kSortValues, 0, true},
                          {0x100000, "STR_ARTISTS_A_TO_Z", Letters(), 0, true},
                          {0x200000, "STR_SONGS_A_TO_Z", Letters(), 0, true},
                      });
    // Pages name sections and not ids: page 3 is the sort on any display, which is 0x80000 here
    // and 0x40000 without the external one.
    EXPECT_EQ(r->defaultOption, 0x80000u) << "page 3: the sort";
    EXPECT_FALSE(ObjectAs<CDropDownDialogOption>(r->FindOptionById(0x80000))->open) << "the byte was not set";
}

TEST_F(SongMenuTest, TheDialogsPageHighlightsItsOptionAndOpensItsListWhenChangeable) {
    AddGenres({4});
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    // Pages 1 to 5 are genre, era, sort, artist and title. Any other page falls back to the first
    // option with its list closed. A fixed genre is still highlighted, but its list stays closed
    // since there is nothing to choose.
    const struct {
        u32 page;
        bool genreFixed;
        u32 highlighted;
        bool open;
    } cases[] = {
        {1, false, 0x10000, true}, {1, true, 0x10000, false}, {2, false, 0x20000, true},
        {3, false, 0x40000, true}, {4, false, 0x80000, true}, {5, false, 0x100000, true},
        {0, false, 0x10000, false}, {9, false, 0x10000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        DialogTesting::Reset();
        menu->m_bGenreFixed = c.genreFixed;
        // Needed in every round, because showing the dialog clears it.
        menu->m_bFilterDialogPageOpen = 1;
        CDialogRequest* r = CDialogManager::Get().FindByTicket(menu->ShowFilterDialog(0, c.page, true));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->defaultOption, c.highlighted);
        auto* o = ObjectAs<CDropDownDialogOption>(r->FindOptionById(c.highlighted));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->open, c.open);
    }
}

TEST_F(SongMenuTest, ApplyingTheDialogFiltersByItsSelections) {
    AddTracks(kCatalogue);
    AddGenres({3, 5});
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    const u32 ticket = menu->ShowFilterDialog(0, 6, true);
    CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
    ASSERT_NE(r, nullptr);
    // Captures r by reference, so once r points to the next dialog the same helper changes the
    // options of that one.
    auto select = [&](u32 id, u32 item) { ObjectAs<CDropDownDialogOption>(r->FindOptionById(id))->selected = item; };
    // The list holds all, 3 and 5, so index 2 is genre 5.
    select(0x10000, 2);  // genre 5
    select(0x40000, 1);  // by title
    ASSERT_TRUE(DialogTesting::Answer(ticket, 0x4000));
    // By title, \"Big in Japan\" comes before \"Lullaby\".
    EXPECT_EQ(Filtered(), (std::vector<u32>{2, 5}));
    EXPECT_EQ(menu->m_AppliedFilter.genre, 5u);
    EXPECT_EQ(menu->m_AppliedFilter.sort, 1u);
    EXPECT_EQ(menu->m_AppliedFilter.highlight, 0xFFFFFFFFu);

    // The initials and the era, and a fixed genre that the dialog cannot change.
    menu->m_bGenreFixed = 1;
    const u32 second = menu->ShowFilterDialog(0, 6, true);
    r = CDialogManager::Get().FindByTicket(second);
    ASSERT_NE(r, nullptr);
    // Fixing the genre takes away its choices but not its id, so the era is still 0x20000.
    select(0x20000, 6);  // the eighties
    select(0x80000, 3);  // artists with C
    ASSERT_TRUE(DialogTesting::Answer(second, 0x4000));
    // Genre 5 leaves tracks 2 and 5, both from the eighties, and the initial C takes out Alpha.
    EXPECT_EQ(Filtered(), (std::vector<u32>{5}));
    EXPECT_EQ(menu->m_AppliedFilter.genre, 5u);

    // Reset: everything, the fixed flags too.
    const u32 third = menu->ShowFilterDialog(0, 6, true);
    // The reset button needs no selections: it drops the genre, even the fixed one, together with
    // the era and the initial.
    ASSERT_TRUE(DialogTesting::Answer(third, 0x2000));
    EXPECT_EQ(Filtered().size(), 6u);
    EXPECT_EQ(menu->m_bGenreFixed, 0u);
    EXPECT_EQ(menu->m_AppliedFilter.era, 0u);
    EXPECT_EQ(menu->m_AppliedFilter.highlight, 0xFFFFFFFFu);
}

TEST_F(SongMenuTest, TheDialogsFavouritesAndOwnedCountOnlyWhileTheirServicesRun) {
    screens.external = true;
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    // Track 4 has both flags and track 5 has one, so the single song left shows that both
    // conditions were applied.
    Entry(4)->flags |= CSongMenu::SSongEntry::kOwned | CSongMenu::SSongEntry::kFavourite;
    Entry(5)->flags |= CSongMenu::SSongEntry::kFavourite;
    // Shows the dialog, switches both options on and applies it. A failed assertion returns from
    // the lambda alone, so the calls are wrapped as well.
    auto answer = [&]() {
        const u32 ticket = menu->ShowFilterDialog(0, 6, false);
        CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
        ASSERT_NE(r, nullptr);
        ObjectAs<CDropDownDialogOption>(r->FindOptionById(0x10000))->selected = 1;
        ObjectAs<CDropDownDialogOption>(r->FindOptionById(0x400000))->selected = 1;
        ASSERT_TRUE(DialogTesting::Answer(ticket, 0x4000));
    };
    ASSERT_NO_FATAL_FAILURE(answer());
    EXPECT_EQ(menu->m_AppliedFilter.favourites, 1u);
    EXPECT_EQ(menu->m_AppliedFilter.owned, 1u);
    EXPECT_EQ(Filtered(), (std::vector<u32>{4}));
    // The selections are the same as before, but with the services off they are recorded as 0. A
    // filter handed straight to ApplyFilter keeps its favourites field in that case.
    hooks.killed = {CSongMenu::kFavouritesService, CSongMenu::kSongPurchasingService};
    ASSERT_NO_FATAL_FAILURE(answer());
    EXPECT_EQ(menu->m_AppliedFilter.favourites, 0u);
    EXPECT_EQ(menu->m_AppliedFilter.owned, 0u);
    EXPECT_EQ(Filtered().size(), 6u);
}

TEST_F(SongMenuTest, OtherDialogAnswersChangeNothing) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    menu->ApplyFilter(Make(0, 3, 0, 0, 0, 0, 0), true, true);
    const u32 ticket = menu->ShowFilterDialog(0, 6, true);
    // Closing the dialog without choosing a button must neither filter again nor reset anything.
    ASSERT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kCancelled));
    EXPECT_EQ(menu->m_AppliedFilter.genre, 3u);
    EXPECT_EQ(Filtered().size(), 3u);
}

TEST_F(SongMenuTest, CodeFifteenOpensTheFilterDialogOnlyOnceTheGenresArrived) {
    AddGenres({4});
    ASSERT_NO_FATAL_FAILURE(Build());
    SMenuInput input;
    input.code = CSongMenu::kCodeFilter;
    // The dialog's genre list comes from the query, so until that has finished the press shows
    // nothing.
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "before the genre list";
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    input.code = CSongMenu::kCodeFilter;
    menu->HandleInput(&input, 0, false);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    EXPECT_STREQ(DialogTesting::Head()->panel.c_str(), "FilterSongsDialog");
    // Five drop-downs and the two buttons.
    EXPECT_EQ(DialogTesting::Head()->optionCount, 7u) << "no external display: no favourites or owned";
}

TEST_F(SongMenuTest, TheUpdateReopensTheFilterDialogAtItsPageOnceTheGenresArrived) {
    AddGenres({4});
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->m_bReopenFilterDialog = 1;
    menu->m_uFilterDialogPage = 4;
    menu->m_bFilterDialogPageOpen = 1;
    // The update must leave the request standing while the genres are missing, or the dialog would
    // never come back.
    menu->Update(0.016f, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    ASSERT_NO_FATAL_FAILURE(LoadGenres());
    menu->Update(0.016f, 0);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    CDialogRequest* r = DialogTesting::Head();
    // Page 4 is the artist's initial, and its list is open as asked.
    EXPECT_EQ(r->defaultOption, 0x80000u);
    EXPECT_TRUE(ObjectAs<CDropDownDialogOption>(r->FindOptionById(0x80000))->open);
    // Showing the dialog has cleared the reopen flag, so further updates add no second one.
    menu->Update(0.016f, 0);
    EXPECT_EQ(DialogTesting::Count(), 1u) << "shown once";
}

TEST_F(SongMenuTest, TheUpdateDropsAFavouritesOnlyFilterWhenNoFavouritesAreLeft) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    // The flag is set on the entry alone and no session lists the song as a favourite. It is
    // enough for the filter below but does not count as a favourite left when the update decides.
    Entry(1)->flags |= CSongMenu::SSongEntry::kFavourite;
    menu->ApplyFilter(Make(1, 0, 0, 0, 0, 0, 0), true, true);
    ASSERT_EQ(Filtered().size(), 1u);
    hooks.killed = {CSongMenu::kFavouritesService};
    // While the service is off, a missing list of favourites says nothing about the player, so the
    // filter has to stay.
    menu->Update(0.016f, 0);
    EXPECT_EQ(menu->m_AppliedFilter.favourites, 1u) << "the service is off: nothing to decide";
    hooks.killed.clear();
    menu->Update(0.016f, 0);
    EXPECT_EQ(menu->m_AppliedFilter.favourites, 0u);
    EXPECT_EQ(Filtered().size(), 6u);
    // Dropping the filter brings the whole catalogue back and not an empty result, so the player
    // sees no message.
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(SongMenuTest, TheLegendOffersBackOnlyWithSomewhereToGo) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    auto legend = [&]() {
        // Starts from an empty legend, so the second call does not show the items of the first
        // again.
        menu->ClearLegend();
        menu->SetupLegend(0);
        std::vector<std::string> items;
        for (u32 i = 0; i < menu->GetLegendCount(); ++i)
            items.push_back(std::string(menu->GetLegendItems()[i].button.c_str()) + "=" +
                            menu->GetLegendItems()[i].text.c_str());
        return items;
    };
    EXPECT_EQ(legend(), (std::vector<std::string>{"1=STR_SELECT", "3=STR_FILTER"}));
    // A menu on the stack to go back to brings in the back button, which takes its place between
    // the other two.
    system->GetStack(0).depth = 1;
    EXPECT_EQ(legend(), (std::vector<std::string>{"1=STR_SELECT", "2=STR_BACK", "3=STR_FILTER"}));
}

TEST_F(SongMenuTest, CodeSixteenWithoutAnExternalDisplayDoesNothing) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    SMenuInput input;
    input.code = CSongMenu::kCodePlay;
    // The song rows are filled and there is one to play, so the missing display is the only thing
    // that stops it.
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
    EXPECT_EQ(menu->m_bStartPlayPending, 0u);
}

TEST_F(SongMenuTest, EnteringKeepsTheReturnSongOnlyFromTheShop) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    CQBTVShopMenu shop;
    CMenu other;
    const struct {
        const char* what;
        CMenu* from;
        u32 returnSong;
        u8 cameFromOther;
    } cases[] = {
        {"from the shop", &shop, 44, 0},
        {"from another menu", &other, 0xFFFFFFFFu, 1},
        {"from nowhere", nullptr, 0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entering changes these fields, so each round sets them up anew.
        menu->m_uReturnSongId = 44;
        menu->m_bPlayingFromDetails = 1;
        // A null entry will do, because only its removal from the list is checked.
        menu->m_PurchasedOptions.PushBack(nullptr);
        menu->OnEnter(c.from, 0);
        EXPECT_EQ(menu->m_uReturnSongId, c.returnSong);
        EXPECT_EQ(menu->m_bCameFromOtherMenu, c.cameFromOther);
        // The details flag shares the fate of the return song: kept on the way back from the shop,
        // cleared otherwise.
        EXPECT_EQ(menu->m_bPlayingFromDetails, c.returnSong == 44 ? 1 : 0);
        EXPECT_EQ(menu->m_PurchasedOptions.Count(), 0u);
        // The menu listens to the inventory between entering and leaving and must not be called
        // after that, which the check after OnExit covers.
        EXPECT_TRUE(menu->m_InventoryCallback.IsBound());
        menu->OnExit(nullptr, 0);
        EXPECT_FALSE(menu->m_InventoryCallback.IsBound());
    }
}

TEST_F(SongMenuTest, LeavingDropsTheRowsAndTheSongsButKeepsTheFilters) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->OnEnter(nullptr, 0);
    menu->ApplyFilter(Make(0, 3, 0, 0, 0, 0, 1), true, true);
    // A pending choice that was never applied, to see that it outlives the exit beside the applied
    // one.
    menu->m_PendingFilter.era = 4;
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    menu->OnExit(nullptr, 0);
    EXPECT_EQ(menu->GetOptionCount(), 0u);
    // Songs and rows go while both filters stay, so the menu can apply them again when it next
    // gets its songs.
    EXPECT_EQ(menu->m_AllSongs.Count(), 0u);
    EXPECT_EQ(menu->m_FilteredSongs.Count(), 0u);
    EXPECT_EQ(menu->m_AppliedFilter.genre, 3u);
    EXPECT_EQ(menu->m_PendingFilter.era, 4u);
}

TEST_F(SongMenuTest, TheNoSongsDialogLeadsToTheCatalogueWithAResetFilter) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    auto* catalogue = new CSongCatalogueMenu();
    catalogue->id.Assign("SongCatalogueMenu");
    catalogue->idHash = HashName("SongCatalogueMenu");
    ASSERT_TRUE(system->AddMenu(catalogue));
    auto* profile = new CMenu();
    profile->id.Assign("ProfileMenu");
    profile->idHash = HashName("ProfileMenu");
    auto* transition = new SMenuReference();
    transition->name = HashName("SongCatalogueMenu");
    // Starts at 0 so that the accepted answer can be seen to turn the transition into a push.
    transition->push = 0;
    profile->AddTransition(transition);
    ASSERT_TRUE(system->AddMenu(profile));

    // Cancel has to come first: OK leaves the transition pending and its push set, and the
    // cancelled round expects neither.
    for (u32 answer : {u32(DialogOptions::kCancel), u32(DialogOptions::kOk)}) {
        SCOPED_TRACE(answer);
        catalogue->m_PendingFilter.genre = 5;
        catalogue->m_bEraFixed = 1;
        // Asked for stack 1, so the dialog must go to that stack's port and the transition must be
        // pending there too.
        const u32 ticket = CSongMenu::ShowNoMySongsDialog(profile, 1);
        CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(r->title.c_str(), "STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
        EXPECT_STREQ(r->message.c_str(), "STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
        ASSERT_EQ(r->optionCount, 2u);
        EXPECT_EQ(r->options[0]->id, 1u);
        EXPECT_EQ(r->options[1]->id, 256u);
        EXPECT_EQ(r->defaultOption, 256u);
        EXPECT_EQ(r->port, system->GetStack(1).port);
        ASSERT_TRUE(DialogTesting::Answer(ticket, answer));
        const bool ok = answer == DialogOptions::kOk;
        // Only OK resets the catalogue's filter. Otherwise genre 5 and the fixed era would go on
        // hiding songs from a player sent there to add some.
        EXPECT_EQ(catalogue->m_PendingFilter.genre, ok ? 0u : 5u);
        EXPECT_EQ(catalogue->m_bEraFixed, ok ? 0u : 1u);
        EXPECT_EQ(profile->GetPendingTransition(1) == HashName("SongCatalogueMenu"), ok);
        EXPECT_EQ(transition->push, ok ? 1 : 0);
    }
    // Without a menu to leave from there is no dialog, and the ticket is 0.
    EXPECT_EQ(CSongMenu::ShowNoMySongsDialog(nullptr, 0), 0u);
}

TEST_F(SongMenuTest, TheCatalogueIsASongMenu) {
    CSongCatalogueMenu catalogue;
    EXPECT_NE(ObjectAs<CSongMenu>(&catalogue), nullptr);
    EXPECT_EQ(catalogue.m_uFilterDialogPage, 6u);
    EXPECT_EQ(catalogue.m_PendingFilter.highlight, 0xFFFFFFFFu);
}

TEST_F(SongMenuTest, BackWithQueuedPlayRecordsAsksBeforeLeaving) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued);
        DialogTesting::Reset();
        menu->m_PlayRecords.Clear();
        // A play record is enough for the question; the playlist itself stays empty here.
        if (queued) menu->m_PlayRecords.PushBack({7, 9007, 0});
        SMenuInput input;
        input.code = SMenuInput::kBack;
        menu->HandleInput(&input, 0, false);
        // With nothing queued the code passes through unchanged, so the menu can be left as usual.
        // With a record it is consumed until the question is answered.
        EXPECT_EQ(input.code, queued ? u32(SMenuInput::kNone) : u32(SMenuInput::kBack));
        ASSERT_EQ(DialogTesting::Count(), queued ? 1u : 0u);
        if (queued) {
            EXPECT_STREQ(DialogTesting::Head()->title.c_str(), "STR_CONFIRM_CLEAR_PLAYLIST");
        }
    }
}

TEST_F(SongMenuTest, HighlightingASongHandsItToThePreviewTimer) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->m_pSongPreviewTimer = new CSongPreviewTimer();
    Entry(6)->flags |= CSongMenu::SSongEntry::kFavourite;
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 1), true, true);  // by title: 3, 6, 2, 4, 5, 1
    ASSERT_EQ(RowTrack(0), 3u);
    // A value other than ten, so that the restart by the highlight can be seen.
    menu->m_fPlaylistPanelTimer = 2.0f;
    menu->OnOptionHighlighted(0, 0, false);
    EXPECT_FLOAT_EQ(menu->m_fPlaylistPanelTimer, 10.0f);
    EXPECT_STREQ(menu->m_pSongPreviewTimer->GetPending().m_szTrackName.c_str(), "3");
    // Track 3 is no favourite, so the update hands its half second on to the preview timer.
    menu->Update(0.5f, 0);
    EXPECT_FLOAT_EQ(menu->m_pSongPreviewTimer->GetElapsed(), 0.5f);

    // The row's favourite flag holds the delay.
    menu->OnOptionHighlighted(1, 0, false);
    menu->highlight[0] = 1;
    EXPECT_STREQ(menu->m_pSongPreviewTimer->GetPending().m_szTrackName.c_str(), "6");
    const f32 before = menu->m_pSongPreviewTimer->GetElapsed();
    // Row 1 holds track 6, which is a favourite: the same half second adds nothing to the elapsed
    // time.
    menu->Update(0.5f, 0);
    EXPECT_FLOAT_EQ(menu->m_pSongPreviewTimer->GetElapsed(), before);
}

TEST_F(SongMenuTest, DestroyingTheMenuAnnouncesItsExit) {
    struct SSeen {
        std::string event;
    };
    CEventsHeard<SSeen> heard({"EVENT_FE_MENU_SONGTESTMENU_EXITED"}, [](SSeen&, u32, uptr) {});
    ASSERT_NO_FATAL_FAILURE(Build(false));
    // Destroying the system destroys its menu, which posts an event named after its id in
    // capitals. The event is queued, so it is heard only after the dispatch.
    system.reset();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard.Count("EVENT_FE_MENU_SONGTESTMENU_EXITED"), 1u);
}

// Back from the shop with a song whose details were open: the rows start a
// little above it and its details open again, for that song.
TEST_F(SongMenuTest, TheDetailsOfTheReturnSongOpenAgainAfterTheFilter) {
    std::vector<STrack> tracks;
    // As the artists run from A to N, row n again shows track n + 1, and each title tells which
    // song's details are open.
    for (int i = 0; i < 14; ++i) tracks.push_back({i + 1, std::string("Artist ") + char('A' + i), "T" + std::to_string(i + 1), 2000, 1, 0});
    AddTracks(tracks);
    ASSERT_NO_FATAL_FAILURE(Build());
    // For row 8 the list starts at 5 and the song is the fourth one shown, highlight 3. For rows 6
    // and 2 it starts at the top and the highlight is the row itself.
    const struct {
        u32 selectedRow;
        u32 firstRow;
    } cases[] = {{8, 5}, {6, 0}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectedRow);
        DialogTesting::Reset();
        // The return song must match the selected row; ids are one higher than rows here.
        menu->m_uReturnSongId = c.selectedRow + 1;
        menu->m_uSelectedRow = c.selectedRow;
        menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
        EXPECT_EQ(menu->m_uFirstRow, c.firstRow);
        EXPECT_EQ(menu->m_uHighlightedSongRow, c.selectedRow);
        EXPECT_EQ(RowTrack(0), c.firstRow + 1);
        // The highlight counts from the first row shown and not from the start of the list.
        EXPECT_EQ(menu->GetHighlight(0), c.selectedRow - c.firstRow);
        ASSERT_EQ(DialogTesting::Count(), 1u);
        EXPECT_STREQ(DialogTesting::Head()->title.c_str(), ("T" + std::to_string(c.selectedRow + 1)).c_str());
    }
    // The selected row keeps its last value, so the missing return song alone keeps the details
    // closed.
    menu->m_uReturnSongId = CSongMenu::kNone;
    DialogTesting::Reset();
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "no return song: no details";
}

TEST_F(SongMenuTest, CodeSixteenWithAnExternalDisplayRunsThePlayConfirmation) {
    screens.external = true;
    // These settings are shared by all tests in the process. A stored wish not to be asked would
    // start the play without the dialog expected here.
    COnDemandPlaySettings::Get().Reset();
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    SMenuInput input;
    input.code = CSongMenu::kCodePlay;
    menu->HandleInput(&input, 0, false);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    EXPECT_STREQ(DialogTesting::Head()->panel.c_str(), "GenericConfirmNeverShowDialog");
}

TEST_F(SongMenuTest, TheLegendOffersNoBackDuringTheTutorial) {
    ASSERT_NO_FATAL_FAILURE(Build(false));
    // At this depth the back button would be offered, so its absence below is due to the tutorial.
    system->GetStack(0).depth = 1;
    COnDemandPlaySettings::Get().m_bTutorial = true;
    menu->SetupLegend(0);
    // Cleared before the checks, since a failed assertion leaves the test at once and the shared
    // settings would carry the tutorial into the next one.
    COnDemandPlaySettings::Get().m_bTutorial = false;
    ASSERT_EQ(menu->GetLegendCount(), 2u);
    EXPECT_STREQ(menu->GetLegendItems()[0].button.c_str(), "1");
    EXPECT_STREQ(menu->GetLegendItems()[1].text.c_str(), "STR_FILTER");
}

// A row queued for play or bought stays a live option when the list
// shrinks below it, until the menu is left.
TEST_F(SongMenuTest, RowsCutFromTheListStayUsableWhileQueued) {
    AddTracks(kCatalogue);
    ASSERT_NO_FATAL_FAILURE(Build());
    menu->OnEnter(nullptr, 0);
    menu->ApplyFilter(Make(0, 0, 0, 0, 0, 0, 0), true, true);
    ASSERT_EQ(menu->GetOptionCount(), 6u);
    // The last row shows track 3, as Zed sorts behind the other artists.
    CMenuOption* queued = menu->GetOption(5);
    CSqlShopItemBase* song = menu->GetRowTrackOption(5)->GetShopItem();
    menu->m_PlaylistOptions.PushBack(queued);
    menu->m_PurchasedOptions.PushBack(queued);
    // Track 3 passes this filter but moves up to row 2, so the option of row 5 is cut. The
    // playlist still refers to that option, which has to stay alive with its song.
    menu->ApplyFilter(Make(0, 3, 0, 0, 0, 0, 0), true, true);
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    auto* kept = ObjectAs<CTrackMenuOption>(menu->m_PlaylistOptions[0]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetShopItem(), song);
    // No song has genre 99, so every row is cut; the option in the list of purchases must survive
    // that too.
    menu->ApplyFilter(Make(0, 99, 0, 0, 0, 0, 0), true, true);
    EXPECT_EQ(menu->GetOptionCount(), 0u);
    EXPECT_EQ(ObjectAs<CTrackMenuOption>(menu->m_PurchasedOptions[0])->GetShopItem(), song);
    // Leaving is the point where both lists let go of the options kept for them.
    menu->OnExit(nullptr, 0);
    EXPECT_EQ(menu->m_PlaylistOptions.Count(), 0u);
    EXPECT_EQ(menu->m_PurchasedOptions.Count(), 0u);
}
