// The channel promotion's answers: premium-show rows read by real SQLite
// into the show list, the finished list handed to the menu's movie, and the
// marketing items handed to the two overview feeds.
#include "channel/session/welcome_state.h"

#include "core/event/event_manager.h"
#include "storage/sql/sql_statement.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/showcase_menu_options.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FlashKit;
using flashtest::KitFixture;

namespace {

// A menu movie whose placed member writes each call into root.calls.
const char* const kPromoMovie = R"JS(
root.calls = [];
function show(v) {
  if (Array.isArray(v)) return '[' + v.length + ']';
  return typeof v;
}
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  ['populateOptions', 'updateOptions', 'menuIntro', 'menuOutro', 'buildBGInfo', 'clearOptions'].forEach(function (f) {
    m[f] = function () { root.calls.push(name + '.' + f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
  });
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
root.promo = root.addChild(makeMember('promo'));
)JS";

// The marketing service's record of an item, named for the test.
class CCrmRecord final : public CRefCounted {
public:
    explicit CCrmRecord(const char* text) : name(text) {}
    std::string name;
};

// The cast is unchecked and relies on Item() below, which puts a CCrmRecord in every item these
// tests build. An item without a record gives an empty string.
std::string NameOf(const SOverviewCrmItem& item) {
    const auto* record = static_cast<const CCrmRecord*>(item.record.Get());
    return record ? record->name : std::string();
}

// An overview feed of the online layer as the promotion drives it.
class CFeed final : public IOverviewFeed {
public:
    void Configure(u32 p, u32 s, u32 k) override { configured = {p, s, k}; }
    void Update() override { ++updates; }
    // Reading the flag also resets it, so one change is reported to one caller only.
    bool TakeChange() override {
        const bool was = changed;
        changed = false;
        return was;
    }
    bool HasContent() const override { return content; }
    // The title is written whatever the result; the return value tells the caller whether the feed
    // has content to show.
    bool GetTile(SCrmOptionItem& out) const override {
        out.title.Assign(tile.c_str());
        return content;
    }
    void QueryCatalog(const SOverviewCrmItem& item) override { calls.push_back("catalog " + NameOf(item)); }
    void BuildTiles() override { calls.push_back("tiles"); }
    SOverviewTargets GetTargetMenus(bool fromShop) override {
        calls.push_back(fromShop ? "targets from shop" : "targets");
        return targets;
    }
    void Clear() override { calls.push_back("clear"); }
    // One log for the recorded calls in the order they came. An item's name goes into its
    // "catalog" entry, so a test can tell which item reached which feed.
    std::vector<std::string> calls;
    std::vector<u32> configured;
    u32 updates = 0;
    bool changed = false;
    bool content = false;
    std::string tile;
    SOverviewTargets targets;
};

constexpr u32 kFirst = CQBTVPromoMenu::kFeedPlacements[0];
constexpr u32 kSecond = CQBTVPromoMenu::kFeedPlacements[1];

// The new record is held through the item's Pointer, and nothing in these tests deletes it by
// hand.
SOverviewCrmItem Item(u32 placement, const char* text) {
    SOverviewCrmItem item;
    item.placement = placement;
    item.record = Pointer<CRefCounted>(new CCrmRecord(text));
    return item;
}

// The premium shows and their tracks in an in-memory database; the rows
// of the promotion's query, one per show and distinct artist.
class CShowsDatabase {
public:
    // Each ":memory:" connection has a database of its own, so tests share no rows and need no
    // cleanup between them.
    CShowsDatabase() {
        sqlite3_open(":memory:", &m_db);
        Exec("CREATE TABLE PremiumShow (Id INTEGER, Title TEXT, StartTimeStamp INTEGER, ValidForDuration INTEGER,"
             " LeaderboardId INTEGER);"
             "CREATE TABLE PremiumShowTrack (PremiumShowId INTEGER, TrackId INTEGER);"
             "CREATE TABLE Track (Id INTEGER, Artist TEXT);");
    }
    ~CShowsDatabase() { sqlite3_close(m_db); }
    // A fatal assertion returns from the enclosing void function only, so a failed statement ends
    // this helper and the caller runs on. The SQL text is printed with the failure.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    // Every value follows from the id: show 1 is titled "Show 1", starts at 1000 and has
    // leaderboard 301. The duration of 5000000000 does not fit in 32 bits, so a narrowed read
    // would show up in the comparison.
    void Show(int id) {
        Exec("INSERT INTO PremiumShow VALUES (" + std::to_string(id) + ",'Show " + std::to_string(id) + "'," +
             std::to_string(1000 * id) + ",5000000000," + std::to_string(300 + id) + ");");
    }
    // Adds both the link row and the track row. Give each call a new track id: the join matches on
    // it, so a reused id with another artist would credit both artists to every show linked to
    // that id. The artist is placed between single quotes and must not contain one.
    void Track(int show, int track, const std::string& artist) {
        Exec("INSERT INTO PremiumShowTrack VALUES (" + std::to_string(show) + "," + std::to_string(track) + ");"
             "INSERT INTO Track VALUES (" + std::to_string(track) + ",'" + artist + "');");
    }
    // Every row through the menu's row callback.
    void Read(CQBTVPromoMenu& menu, SPremiumShowList& list) {
        SqlStatement statement;
        // DISTINCT folds two tracks of one show by the same artist into one row. Ordering by the
        // link table's rowid delivers rows in the order Track() was called, which decides the
        // artists that come first. The inner joins leave out a show without tracks.
        ASSERT_EQ(sqlite3_prepare_v2(m_db,
                                     "SELECT DISTINCT PremiumShow.Title, PremiumShow.Id, PremiumShow.StartTimeStamp,"
                                     " PremiumShow.ValidForDuration, PremiumShow.LeaderboardId, Track.Artist, 0"
                                     " FROM PremiumShow INNER JOIN PremiumShowTrack ON"
                                     " PremiumShow.Id=PremiumShowTrack.PremiumShowId INNER JOIN Track ON"
                                     " PremiumShowTrack.TrackId=Track.Id ORDER BY PremiumShowTrack.rowid;",
                                     -1, statement.GetHandleAddress(), nullptr),
                  SQLITE_OK);
        while (sqlite3_step(statement.GetHandle()) == SQLITE_ROW) EXPECT_EQ(menu.OnPremiumShowRow(&statement, list), 1u);
    }

private:
    sqlite3* m_db = nullptr;
};

// Only the first m_uArtistCount slots are copied, so whatever the later slots hold does not affect
// a comparison.
std::vector<std::string> Artists(const SPremiumShowList::SPremiumShowEntry& e) {
    std::vector<std::string> out;
    for (u32 i = 0; i < e.m_uArtistCount; ++i) out.push_back(e.m_aszArtists[i].c_str());
    return out;
}

// Binds a real menu to a movie whose "promo" member logs its calls, with two recording feeds in
// place of the online ones.
class PromoMenuCallbacks : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is a single instance shared by the tests of one process, so only the
        // first fixture to find it uninitialised calls Init.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kPromoMovie, "UI/Promo.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CQBTVPromoMenu>();
        menu->id.Assign("QBTVPromoMenu");
        auto* data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        // The second name must match the member the script places as root.promo; the logged calls
        // start with that same name.
        data->Bind("UI/Promo.swf", "promo");
        // The menu receives plain addresses of fixture members, so it has to be gone before the
        // fixture is.
        menu->SetFeeds(&first, &second);
    }
    // The menu goes first, while the movie its render data is bound to is still registered and
    // both feeds still exist.
    void TearDown() override {
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        EventManager::Instance().Dispatch();
        KitFixture::TearDown();
    }

    Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CQBTVPromoMenu> menu;
    CFeed first;
    CFeed second;
};

TEST_F(PromoMenuCallbacks, RowsBecomeShowsWithAtMostThreeDistinctArtists) {
    CShowsDatabase db;
    db.Show(1);
    db.Show(2);
    // Five artists for show 1, two tracks by one artist for show 2.
    const char* artists[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    // Five distinct artists give five rows. Read() expects 1 for each, so the callback must go on
    // accepting rows after the third artist has filled the show.
    for (int i = 0; i < 5; ++i) db.Track(1, 10 + i, artists[i]);
    db.Track(2, 20, "Solo");
    db.Track(2, 21, "Solo");
    // This row does differ from the "Solo" one, so it reaches the callback, which must add no
    // artist for it.
    db.Track(2, 22, "");  // an artist without a name
    SPremiumShowList list;
    db.Read(*menu, list);
    ASSERT_EQ(list.m_uCount, 2u);
    const auto* one = list.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->m_szTitle.c_str(), "Show 1");
    EXPECT_EQ(one->m_iStart, 1000);
    EXPECT_EQ(one->m_iDuration, 5000000000LL);
    EXPECT_EQ(one->m_iLeaderboardId, 301);
    EXPECT_EQ(Artists(*one), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(Artists(*list.Find(2)), std::vector<std::string>{"Solo"});
    EXPECT_STREQ(one->m_szSecondText.c_str(), "");
    EXPECT_TRUE(one->m_tImage.IsEmpty());
}

// Shows 1 to 13 give thirteen rows and the two extra tracks make fifteen. The callback has to
// return 1 for the dropped show too, or the row for "Second 4" would never be read.
TEST_F(PromoMenuCallbacks, AThirteenthShowIsDroppedWhileListedShowsStillTakeArtists) {
    CShowsDatabase db;
    for (int s = 1; s <= 13; ++s) {
        db.Show(s);
        db.Track(s, 100 + s, "First " + std::to_string(s));
    }
    // After the thirteenth: more artists of a listed show and of the dropped one.
    db.Track(4, 200, "Second 4");
    db.Track(13, 201, "Second 13");
    SPremiumShowList list;
    db.Read(*menu, list);
    ASSERT_EQ(list.m_uCount, 12u);
    EXPECT_EQ(list.Find(13), nullptr);
    EXPECT_EQ(Artists(*list.Find(4)), (std::vector<std::string>{"First 4", "Second 4"}));
}

TEST_F(PromoMenuCallbacks, TheFinishedListReplacesTheMenusAndUpdatesItsOptions) {
    menu->GetRenderData()->PopulateOptions(0);
    // Clears what populating logged, so the log checked at the end holds update calls only.
    MovieCallLog::Clear(movie);
    SPremiumShowList list;
    ASSERT_TRUE(list.AppendShow("Old", 9, 0, 0, 0));
    menu->OnPremiumShowsComplete(list);
    SPremiumShowList fresh;
    ASSERT_TRUE(fresh.AppendShow("New A", 1, 10, 20, 30));
    fresh.AddArtist(1, "X");
    ASSERT_TRUE(fresh.AppendShow("New B", 2, 10, 20, 31));
    menu->OnPremiumShowsComplete(fresh);
    const SPremiumShowList& held = menu->GetPremiumShows();
    ASSERT_EQ(held.m_uCount, 2u);
    EXPECT_EQ(held.Find(9), nullptr);
    EXPECT_STREQ(held.m_aEntries[0].m_szTitle.c_str(), "New A");
    EXPECT_EQ(Artists(held.m_aEntries[0]), std::vector<std::string>{"X"});
    // Each finished list causes one update. The script's show() prints an array as its length, so
    // [0] stands for an empty array passed as the argument.
    EXPECT_EQ(MovieCallLog::Read(movie), (std::vector<std::string>{"promo.updateOptions([0])", "promo.updateOptions([0])"}));
}

TEST_F(PromoMenuCallbacks, TheMarketingListKeepsTwoItems) {
    EXPECT_EQ(menu->OnCrmItem(Item(kFirst, "a")), 1u);
    // The item that fills the list is stored even though the answer is 0; the next one is refused
    // and the count stays at 2.
    EXPECT_EQ(menu->OnCrmItem(Item(kSecond, "b")), 0u);  // now full: the request stops
    EXPECT_EQ(menu->OnCrmItem(Item(kFirst, "c")), 0u);
    ASSERT_EQ(menu->GetCrmItemCount(), 2u);
    EXPECT_EQ(NameOf(menu->GetCrmItem(1)), "b");
}

TEST_F(PromoMenuCallbacks, EachFeedTakesItsItemOrBuildsWithoutOne) {
    struct Case {
        const char* what;
        std::vector<SOverviewCrmItem> items;
        u32 success;
        std::vector<std::string> first, second;
    };
    // The first case delivers the items in reverse feed order, which shows that they are matched
    // by placement and not by position. With two items for one placement, the earlier one wins.
    const Case cases[] = {
        {"both feeds' items", {Item(kSecond, "for second"), Item(kFirst, "for first")}, 1,
         {"catalog for first"}, {"catalog for second"}},
        {"an item for one feed", {Item(kSecond, "for second")}, 1, {"tiles"}, {"catalog for second"}},
        {"the first of two for one feed", {Item(kFirst, "one"), Item(kFirst, "two")}, 1, {"catalog one"}, {"tiles"}},
        {"a failed request", {Item(kFirst, "x"), Item(kSecond, "y")}, 0, {"tiles"}, {"tiles"}},
        {"nothing delivered", {}, 1, {"tiles"}, {"tiles"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The menu and feeds live through all the cases, so the logs are emptied here. The items
        // need no reset because OnCrmComplete leaves none behind, even after a failed request.
        first.calls.clear();
        second.calls.clear();
        for (const SOverviewCrmItem& item : c.items) menu->OnCrmItem(item);
        menu->OnCrmComplete(c.success);
        EXPECT_EQ(first.calls, c.first);
        EXPECT_EQ(second.calls, c.second);
        EXPECT_EQ(menu->GetCrmItemCount(), 0u);
    }
}

TEST(PremiumShowList, AddArtistRules) {
    SPremiumShowList list;
    ASSERT_TRUE(list.AppendShow("A", 5, 0, 0, 0));
    ASSERT_TRUE(list.AppendShow("A again", 5, 0, 0, 0));  // a second entry of one show
    // p, q and r fill the first entry and s moves on to the second. The repeated p is already in
    // the first entry, so the second does not take it despite having room, and the empty name is
    // ignored.
    for (const char* a : {"p", "q", "r", "s", "p", ""}) list.AddArtist(5, a);
    EXPECT_EQ(Artists(list.m_aEntries[0]), (std::vector<std::string>{"p", "q", "r"}));
    // Full entries pass the artist on; one held anywhere is not added again.
    EXPECT_EQ(Artists(list.m_aEntries[1]), std::vector<std::string>{"s"});
    list.AddArtist(6, "nobody");  // no such show
    EXPECT_EQ(list.m_aEntries[1].m_uArtistCount, 1u);
    // Two entries exist already, so these ten, with ids 102 to 111, bring the list to its limit of
    // twelve. The next append returns false and leaves the count unchanged.
    for (int i = 2; i < 12; ++i) EXPECT_TRUE(list.AppendShow("x", i + 100, 0, 0, 0));
    EXPECT_FALSE(list.AppendShow("thirteenth", 99, 0, 0, 0));
    EXPECT_EQ(list.m_uCount, 12u);
}

}  // namespace
