// A song's details dialog in a song menu over the real shop: its options on
// each screen and in the tutorial, its answers (play now, the confirmation
// before a playlist is cleared, favourites through the channel session's
// favourites over a real "UserPrefs.db", buying over the real bank balance
// and marketplace queue), the hand-over to the goals, credits and
// leaderboard menus, and the credits read from a real song archive by the
// asset manager and shown in the movie's credits dialog.
#include "channel/session/favourites.h"
#include "channel/session/session_state.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "shop/inventory/bank_balance.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "storage/sql/database.h"
#include "tests/songmenus/song_play_fixture.h"
#include "tests/support/wall_wait.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/frontend/channel_menus.h"
#include "ui/menus/song_credits_menu.h"
#include "ui/menus/song_goals_menu.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace songplay;
using Entry = CSongMenu::SSongEntry;

// Answer ids as the details handler takes them. Options() prints ids in hex, so kPlayNow reads
// "10000" in the expected lists. kSecond follows the second option's meaning: the goals on the
// device's own screen, the favourite toggle on an external one.
constexpr u32 kPlayNow = 0x10000, kSecond = 0x20000, kBoard = 0x40000, kCredits = 0x80000;
constexpr u32 kPlayClearing = 0x100000, kFavourite = 0x200000, kCreditsAnswer = 0x800000, kBuy = 0x1000000;

// One balance for the process: the cache keeps what it was given.
CBankBalance& Bank() {
    // A function-local static outlives every test in the process, so the pointer kept by the cache
    // stays valid. The amount also survives from test to test, which is why SetUp sets it back to
    // 0.
    static CBankBalance bank;
    return bank;
}

// Copies the characters without a terminating zero, so an archive entry holds just the text.
std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// Adds a bank balance, a game config and, for the tests that ask for them, a marketplace and a
// favourites database to the song play fixture. Tests reach the details in two ways: Details()
// shows the real dialog and returns its request, while AnswerDetails() calls the menu's handler
// directly. Work on the database advances only while prefs.Update() is pumped, so the helpers that
// touch it wait until it has settled.
class SongDetailsTest : public SongPlayTest {
protected:
    void SetUp() override {
        SongPlayTest::SetUp();
        // The event lives on this stack frame and its address is passed as the payload, so it
        // serves only for the duration of the call. What may be kept is the bank pointer inside
        // it.
        CEventDataBankUpdated created;
        created.m_pBank = &Bank();
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
        SetVantaCash(0);
        // A config that already exists is used as it is. ownConfig records that this test created
        // one, so that TearDown destroys only its own.
        if (!GameConfig::Get()) {
            GameConfig::Create()->SetDefaults();
            ownConfig = true;
        }
        // The charts come from the local archives.
        GameConfig::Get()->StreamMarkup = false;
    }
    void TearDown() override {
        // Has to come before the possible Destroy, because it goes through GameConfig::Get(). A
        // config that outlives the test is left with streaming on.
        GameConfig::Get()->StreamMarkup = true;
        if (ownConfig) GameConfig::Destroy();
        CQbtvMarketplace::Destroy();
        // The store lets go of the database before it is closed, so nothing can reach a closing
        // prefs through it. Close is followed by a drain because requests may still be pending and
        // need Update to finish. Tests that never opened the database skip this part.
        PlayerPrefsStore::Install(nullptr);
        if (prefs.IsOpen()) {
            prefs.Close();
            DrainPrefs();
        }
        CQBTVSessionState::Destroy();
        SongPlayTest::TearDown();
    }
    // Replaces the whole balance list with a single Vanta Cash entry, so the amount is set and not
    // added to what was there.
    static void SetVantaCash(i32 amount) {
        CMarketplaceBalanceList list;
        list.PushBack(SMarketplaceBalance{kBalanceVantaCash, amount});
        Bank().SetBalances(list);
    }
    // Creates the marketplace on first use and returns the same one's queue afterwards. A buying
    // test has to call it before the purchase is answered; TearDown destroys the marketplace.
    CQbtvMarketPlaceRequestQueue* Marketplace() {
        CQbtvMarketplace* m = CQbtvMarketplace::Get();
        if (!m) {
            m = CQbtvMarketplace::Create();
            // The marketplace publishes an inventory of its own: the world's stays.
            InventoryCache::SetInventory(world.inventory.get());
        }
        return m ? m->GetQueue() : nullptr;
    }
    // The details of the track's row, shown.
    CDialogRequest* Details(u32 trackId) {
        // Highlighting comes first because the next line reads the row from highlight[0]. A ticket
        // of 0 means no dialog was made: the failure is recorded and null returned, so callers
        // check the pointer before using it.
        Highlight(trackId);
        const u32 ticket = menu->ShowSongDetailsDialog(0, menu->highlight[0]);
        EXPECT_NE(ticket, 0u);
        return ticket ? CDialogManager::Get().FindByTicket(ticket) : nullptr;
    }
    // Turns each option into one comparable string: the id in hex, the text, and " (off)" when
    // disabled. Id 0x20000 with a disabled goals option gives "20000 STR_QBTV_SONGGOALS (off)". A
    // null request gives an empty list.
    static std::vector<std::string> Options(const CDialogRequest* r) {
        std::vector<std::string> out;
        for (u32 i = 0; r && i < r->optionCount; ++i) {
            const CDialogOption* o = r->options[i];
            char id[16];
            std::snprintf(id, sizeof(id), "%x", o->id);
            out.push_back(std::string(id) + " " + o->text.c_str() + (o->enabled ? "" : " (off)"));
        }
        return out;
    }
    // The details dialog answered with an id its panels may give.
    void AnswerDetails(u32 trackId, u32 option) {
        // Goes round the dialog manager with a bare request that carries only the player. No
        // details dialog is left open by this, so any dialog found afterwards was opened by the
        // answer itself, and ids can be tried that the current panel doesn't list.
        Highlight(trackId);
        CDialogRequest r;
        r.player = 0;
        menu->OnDetailsDialogAnswer(&r, option);
    }
    // An empty string stands for no dialog, so a comparison with a title fails cleanly where
    // reading through a null head would crash.
    std::string HeadTitle() const {
        const CDialogRequest* r = DialogTesting::Head();
        return r ? r->title.c_str() : "";
    }

    // The session's favourites read from a real player-preferences file.
    void OpenFavourites(const std::vector<u32>& ids) {
        // The file and its table are made first, since prefs opens it read-write without the
        // create flag. The ids {2, 3} would give two INSERT statements after the CREATE. The open
        // has to be drained before IsOpen is checked, and the store installed before the session
        // loads its favourites.
        const std::string path = (m_dir.Path() / "UserPrefs.db").string();
        std::string sql = "CREATE TABLE FavouriteSongs(SongId INTEGER);";
        for (u32 id : ids) sql += "INSERT INTO FavouriteSongs VALUES(" + std::to_string(id) + ");";
        RunSql(path, sql);
        prefs.Open(path.c_str(), SQLITE_OPEN_READWRITE, nullptr);
        DrainPrefs();
        ASSERT_TRUE(prefs.IsOpen());
        PlayerPrefsStore::Install(&prefs);
        session = CQBTVSessionState::Create();
        ReloadFavourites();
    }
    // Needs the session made by OpenFavourites. Finishing the database requests is one condition
    // and the session leaving its loading state another, so both are waited for, with prefs pumped
    // during each wait.
    void ReloadFavourites() {
        session->LoadFavourites();
        DrainPrefs();
        ASSERT_TRUE(WaitWallTime([&] { return !session->IsLoadingFavourites(); }, [&] { prefs.Update(); }));
    }
    void DrainPrefs() {
        EXPECT_TRUE(WaitWallTime([&] { return !prefs.HasPendingRequests(); }, [&] { prefs.Update(); }));
    }
    // What the favourites store does with the events: the table follows.
    void Store(const std::string& sql) {
        // The statement goes to the file directly and not through the session, so the session's
        // list stays as it was until the reload that follows.
        RunSql((m_dir.Path() / "UserPrefs.db").string(), sql);
        ReloadFavourites();
    }

    CDatabase prefs;
    // Null until OpenFavourites creates the session. Tests that don't open favourites run without
    // one.
    CQBTVSessionState* session = nullptr;
    bool ownConfig = false;
};

TEST_F(SongDetailsTest, TheDialogOffersWhatTheScreenAndTheTutorialAllow) {
    AddTracks(3);
    // 9003 is the ownership id that goes with track 3. The "owned song" case therefore expects
    // kNoAmount on its play option, while track 1 costs one token. In the tutorial the same owned
    // track is expected to show 1 again.
    world.OwnAtOpen(9003, 1);
    ASSERT_NO_FATAL_FAILURE(Build());
    const std::vector<std::string> rest = {"40000 STR_VIEW_LEADERBOARD", "80000 STR_VIEW_SONG_CREDITS"};
    // Each row sets up one state and lists the whole expected dialog. With the favourites service
    // killed the second option is gone altogether, leaving three, whereas the goals option stays
    // in the list but disabled.
    const struct {
        const char* what;
        bool external;
        bool killed;
        bool favourite;
        bool tutorial;
        u32 track;
        const char* panel;
        std::vector<std::string> options;
        u32 tokens;
    } cases[] = {
        {"the device's screen", false, false, false, false, 1, "SongDetailsDialog",
         {"10000 STR_PLAY_NOW", "20000 STR_QBTV_SONGGOALS (off)", rest[0], rest[1]}, 1},
        {"an owned song", false, false, false, false, 3, "SongDetailsDialog",
         {"10000 STR_PLAY_NOW", "20000 STR_QBTV_SONGGOALS (off)", rest[0], rest[1]}, CGenericDialogOption::kNoAmount},
        {"an external screen", true, false, false, false, 1, "SongDialog",
         {"10000 STR_PLAY_NOW", "20000 STR_ADD_FAVOURITE", rest[0], rest[1]}, 1},
        {"a favourite", true, false, true, false, 1, "SongDialog",
         {"10000 STR_PLAY_NOW", "20000 STR_REMOVE_FROM_FAVOURITES", rest[0], rest[1]}, 1},
        {"favourites killed", true, true, false, false, 1, "SongDialog", {"10000 STR_PLAY_NOW", rest[0], rest[1]}, 1},
        {"the tutorial", false, false, false, true, 3, "SongDetailsDialog", {"10000 STR_PLAY_NOW"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the dialog of the previous case, so the request examined belongs to this one.
        DialogTesting::Reset();
        screens.external = c.external;
        hooks.killed.clear();
        if (c.killed) hooks.killed.insert(CSongMenu::kFavouritesService);
        COnDemandPlaySettings::Get().m_bTutorial = c.tutorial;
        // The row has to be highlighted before its favourite flag can be set, and the flag set
        // before Details() builds the options from it.
        Highlight(c.track);
        Row(menu->highlight[0])->m_bInFavourites = c.favourite;
        CDialogRequest* r = Details(c.track);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->panel.c_str(), c.panel);
        EXPECT_EQ(r->title.c_str(), "Title " + std::to_string(c.track));
        EXPECT_EQ(r->message.c_str(), "Artist " + std::to_string(c.track));
        EXPECT_EQ(std::string(r->image.c_str()).rfind("img://", 0), 0u);
        EXPECT_NE(std::string(r->image.c_str()).find(std::to_string(c.track)), std::string::npos);
        EXPECT_EQ(Options(r), c.options);
        EXPECT_EQ(ObjectAs<CGenericDialogOption>(r->options[0])->playTokens, c.tokens);
        EXPECT_EQ(menu->m_bDetailsFavourite, c.favourite ? 1u : 0u);
    }
}

TEST_F(SongDetailsTest, ASongInThePlaylistNamesItsPlayRecord) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    // Play records count from 0: with songs 1 and 3 queued, song 3 is record 1. Asking for song 2
    // next must replace both values, giving -1 and a cleared flag, so nothing of the earlier song
    // lingers.
    Queue({1, 3});
    ASSERT_NE(Details(3), nullptr);
    EXPECT_EQ(menu->m_bDetailsInPlaylist, 1u);
    EXPECT_EQ(menu->m_iDetailsPlayRecord, 1);
    ASSERT_NE(Details(2), nullptr);
    EXPECT_EQ(menu->m_bDetailsInPlaylist, 0u);
    EXPECT_EQ(menu->m_iDetailsPlayRecord, -1);
}

TEST_F(SongDetailsTest, AnsweringWhileOfflineDoesNothing) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    // The balance covers the price, so being offline is what holds the buy answer back and not a
    // lack of cash.
    SetVantaCash(1000);
    online.online = false;
    for (u32 option : {kPlayNow, kPlayClearing, kFavourite, kBoard, kCredits, kBuy}) {
        SCOPED_TRACE(option);
        AnswerDetails(1, option);
        EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
        EXPECT_EQ(DialogTesting::Count(), 0u);
        EXPECT_EQ(menu->m_bCreditsRequested, 0u);
    }
    // Online, the same answer plays.
    online.online = true;
    // This time the answer goes through a dialog that is really shown, which also checks that the
    // request is wired to the menu's handler.
    ASSERT_NE(Details(1), nullptr);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), kPlayNow));
    EXPECT_EQ(RecordIds(), std::vector<u32>{1});
    EXPECT_EQ(menu->m_bPlayingFromDetails, 1u);
    EXPECT_EQ(menu->m_uReturnSongId, 1u);
}

TEST_F(SongDetailsTest, PlayingOverAPlaylistAsksUntilNeverShowIsConfirmed) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    world.inventory->SetPlayTokens(5);
    COnDemandPlaySettings& settings = COnDemandPlaySettings::Get();
    settings.SetSettingsLoaded(true);
    Queue({1, 2});
    AnswerDetails(3, kPlayClearing);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "PlayClearPlaylistDialogue");
    EXPECT_STREQ(r->title.c_str(), "STR_CONFIRM_PLAYSONG_CLEAR_PLAYLIST_TITLE");
    EXPECT_STREQ(r->message.c_str(), "STR_CONFIRM_CLEAR_PLAYLIST");
    EXPECT_EQ(RecordIds(), (std::vector<u32>{1, 2})) << "nothing changed before the answer";

    // Cancel shows the details again.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    ASSERT_NE(DialogTesting::Head(), nullptr);
    EXPECT_STREQ(DialogTesting::Head()->panel.c_str(), "SongDetailsDialog");
    // Drops the reopened details dialog, so that the head ticket taken below belongs to the new
    // confirmation.
    DialogTesting::Reset();

    AnswerDetails(3, kPlayClearing);
    const u32 ticket = DialogTesting::HeadTicket();
    // The value equals kPlayNow, but here it goes to the confirmation's own box. Answer returns
    // false because the dialog stays open, and the same ticket can then be answered with OK. Only
    // that OK makes the ticked choice count, as the settings check shows.
    EXPECT_FALSE(DialogTesting::Answer(ticket, 0x10000)) << "a select on the box keeps the dialog";
    ASSERT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kOk));
    EXPECT_FALSE(settings.AsksPlayClearsPlaylist());
    EXPECT_EQ(RecordIds(), std::vector<u32>{3}) << "the playlist gave way to the song";

    // Asked no more: the song plays at once.
    Queue({1});
    AnswerDetails(2, kPlayClearing);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(RecordIds(), std::vector<u32>{2});
}

TEST_F(SongDetailsTest, APriceEqualToTheBalanceAsksToBuyAndOneMoreOffersVantaCash) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NE(Marketplace(), nullptr);
    AddMenu<CQBTVShopMenu>("QBTVVantaCashMenu");
    // Tests the boundary: a balance of 101 against a price of 101 is enough and leads to the
    // confirmation. Further down, the same 101 against 102 is one short and leads to the offer of
    // more cash.
    SetVantaCash(101);  // song 1 costs 101
    AnswerDetails(1, kBuy);
    ASSERT_EQ(HeadTitle(), "STR_CONFIRMPURCHASE_HEADER");
    EXPECT_EQ(menu->m_uPurchaseDialogId, DialogTesting::HeadTicket());
    EXPECT_EQ(Marketplace()->GetCount(), 0u) << "nothing bought before the answer";
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kOk));
    EXPECT_EQ(Marketplace()->GetCount(), 1u) << "queued with the marketplace";
    ASSERT_EQ(menu->m_PurchasedOptions.Count(), 1u);
    EXPECT_EQ(menu->m_PurchasedOptions[0], Row(menu->highlight[0]));
    EXPECT_EQ(menu->m_uPurchaseDialogId, 0u);

    // Set again so that the amount is known here, whatever the purchase above did to it.
    SetVantaCash(101);
    AnswerDetails(2, kBuy);  // song 2 costs 102
    ASSERT_EQ(HeadTitle(), "STR_PURCHASEFAILED_INSUFFICIENTXQ_TITLE");
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_PURCHASEFAILED_INSUFFICIENTXQ_MESSAGE");
    EXPECT_EQ(menu->m_uReturnSongId, 2u);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kOk));
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QBTVVantaCashMenu"));
    EXPECT_EQ(menu->m_uReturnSongId, 2u) << "the details reopen on the way back";

    // Refused: the details again, nothing to return to.
    AnswerDetails(2, kBuy);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    EXPECT_EQ(menu->m_uReturnSongId, CSongMenu::kNone);
    ASSERT_NE(DialogTesting::Head(), nullptr);
    EXPECT_STREQ(DialogTesting::Head()->panel.c_str(), "SongDetailsDialog");
    // The one request is still the purchase of song 1. Neither answer to the insufficient-cash
    // dialog queued anything for song 2.
    EXPECT_EQ(Marketplace()->GetCount(), 1u);
}

TEST_F(SongDetailsTest, FavouritesFollowTheSessionsListAndPostTheirEvents) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenFavourites({2}));
    CPosts posts({"EVENT_SONG_ADDED_TO_FAVOURITES", "EVENT_SONG_REMOVED_FROM_FAVOURITES"});
    // The decision rests on the session's list, {2}, and not on the entry's flag. Song 1 is new
    // and posts an event; song 2 is listed and song 3 is not, so those two calls post nothing.
    menu->AddFavourite(menu->FindEntry(1));
    menu->AddFavourite(menu->FindEntry(2));  // listed already
    menu->RemoveFavourite(menu->FindEntry(3));  // not listed
    // Posted events wait in the queue until Dispatch, so the recorder sees nothing before this
    // call.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_SONG_ADDED_TO_FAVOURITES 1"});
    EXPECT_TRUE(menu->FindEntry(1)->flags & Entry::kFavourite);
    EXPECT_FALSE(menu->FindEntry(2)->flags & Entry::kFavourite) << "no change asked of a listed song";

    // The store writes the add; the session reads it back.
    Store("INSERT INTO FavouriteSongs VALUES(1);");
    // Set by hand, because the add above left song 2's flag alone; without it the check that
    // removal clears the flag would prove nothing.
    menu->FindEntry(2)->flags |= Entry::kFavourite;
    menu->SetFavourite(false, 2, 0, false);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen.back(), "EVENT_SONG_REMOVED_FROM_FAVOURITES 2");
    EXPECT_FALSE(menu->FindEntry(2)->flags & Entry::kFavourite);

    // The details dialog's answer on an external screen toggles.
    screens.external = true;
    // Brings the stored list in line with the removal, leaving only song 1. Song 3 is not in it,
    // so its dialog offers to add and the answer posts the added event.
    Store("DELETE FROM FavouriteSongs WHERE SongId = 2;");
    ASSERT_NE(Details(3), nullptr);
    EXPECT_EQ(Options(DialogTesting::Head())[1], "20000 STR_ADD_FAVOURITE");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), kSecond));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen.back(), "EVENT_SONG_ADDED_TO_FAVOURITES 3");
    EXPECT_TRUE(Row(u32(RowOfTrack(3)))->m_bInFavourites) << "the rows are filled again";
}

TEST_F(SongDetailsTest, RemovingAFavouriteWhileOnlyFavouritesShowFiltersAgainFromTheTop) {
    AddTracks(4);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenFavourites({2, 3, 4}));
    // The entries were built before the favourites were loaded, so their flags are set here to
    // match the list. The filter then keeps three of the four songs.
    for (u32 id : {2u, 3u, 4u}) menu->FindEntry(id)->flags |= Entry::kFavourite;
    CSongMenu::SSongFilter favourites;
    favourites.favourites = 1;
    menu->ApplyFilter(favourites, true, true);
    ASSERT_EQ(menu->m_FilteredSongs.Count(), 3u);
    // The three positions start away from 0 so that the reset can be seen. Removing song 3 from 2,
    // 3, 4 leaves songs 2 and 4 in rows 0 and 1, where the old highlight at row 2 would lie past
    // the end.
    menu->m_uHighlightedSongRow = 2;
    menu->m_uFirstRow = 1;
    menu->m_uRefreshRow = 1;
    menu->SetFavourite(false, 3, 0, false);
    EXPECT_EQ(menu->m_FilteredSongs.Count(), 2u);
    EXPECT_EQ(menu->m_uHighlightedSongRow, 0u);
    EXPECT_EQ(menu->m_uFirstRow, 0u);
    EXPECT_EQ(menu->m_uRefreshRow, 0u);
    EXPECT_EQ(RowTrack(0), 2u);
    EXPECT_EQ(RowTrack(1), 4u);
    EXPECT_EQ(menu->GetOptionCount(), 2u);
}

TEST_F(SongDetailsTest, TheSongIsHandedToItsGoalsCreditsAndLeaderboardMenus) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    auto* goals = AddMenu<CSongGoalsMenu>("SongGoalsMenu");
    auto* credits = AddMenu<CSongCreditsMenu>("SongCreditsMenu");
    auto* board = AddMenu<CSongLeaderboardMenu>("SongLeaderboardMenu");
    Highlight(2);
    menu->m_uHighlightedSongRow = menu->highlight[0];

    AnswerDetails(2, kSecond);
    EXPECT_STREQ(goals->m_szBandName.c_str(), "Artist 2");
    EXPECT_STREQ(goals->m_szSongTitle.c_str(), "Title 2");
    EXPECT_EQ(std::string(goals->m_szIcon.c_str()).rfind("img://", 0), 0u);
    EXPECT_TRUE(goals->m_GoalData.IsObject()) << "the list's detail option";
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("SongGoalsMenu"));
    EXPECT_EQ(menu->m_uSelectedSongId, 2u);

    AnswerDetails(2, kBoard);
    EXPECT_EQ(board->m_bSongSet, 1u);
    EXPECT_STREQ(board->m_szTitle.c_str(), "Title 2");
    EXPECT_EQ(board->m_iLeaderboardValue, 5002);
    EXPECT_LE(board->m_szImage.Length(), 31u);
    EXPECT_TRUE(board->m_TrackDetailOption.IsObject());
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("SongLeaderboardMenu"));

    // The archive is named after the track id and has to exist before the credits are requested,
    // because the batch started for the credits menu loads from it.
    WriteFar("far/tracks/qbtv/2.far", {{"Trackconfig.xml", Bytes("<Track><Credits>Made by us</Credits></Track>"), false}});
    AnswerDetails(2, kCreditsAnswer);
    // The answer only raises a flag. The next Update takes it up, starts the load, fills in the
    // credits menu and sets the transition, so these checks come after that frame.
    EXPECT_EQ(menu->m_bCreditsRequested, 1u);
    menu->Update(kFrame, 0);
    EXPECT_EQ(menu->m_bCreditsRequested, 0u);
    EXPECT_TRUE(credits->m_pSongBatch) << "the song's files load for the credits menu";
    EXPECT_STREQ(credits->m_szSongTitle.c_str(), "Title 2");
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("SongCreditsMenu"));
}

TEST_F(SongDetailsTest, OnAnExternalScreenTheCreditsDialogShowsTheTextOnceItIsOnScreen) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    screens.external = true;
    // The panel is built by hand with the movie file and the member name of its credits dialog, so
    // the menu has a "SongCreditsDialog" template to show.
    auto* dialog = new CDialog();
    dialog->id = "SongCreditsDialog";
    auto* data = new CDialogScaleformData();
    data->movieFile.Assign("UI/Songs.swf");
    data->memberName.Assign("creditsDialog");
    dialog->SetRenderData(data);
    dialog->OnLoaded();
    ASSERT_TRUE(CDialogManager::Get().AddDialog(0, dialog));
    WriteFar("far/tracks/qbtv/1.far", {{"Trackconfig.xml", Bytes("<Track><Credits>Written by someone</Credits></Track>"),
                                        false},
                                       {"Other.txt", Bytes("other"), false}});
    // Makes the movie refuse the text at first, so the test can tell offering the credits from
    // having them accepted.
    movie->SetVariable("root.accept", FlashKit::Value(false));
    // Another dialog is on screen first.
    DialogTesting::AddTemplate("GenericDialog", 0);
    CDialogRequest other;
    other.AddOptionById(DialogOptions::kOk);
    const u32 first = CDialogManager::Get().GetTicket(CDialogManager::Get().ShowDialog(other));
    ASSERT_TRUE(DialogTesting::Show(CDialogManager::Get().FindByTicket(first)));
    // On an external screen this answer starts the archive batch at once, and the dialog itself is
    // requested in the next Update. The dialog already on screen keeps it waiting.
    AnswerDetails(1, kCredits);
    ASSERT_TRUE(menu->m_pCreditsBatch);
    menu->Update(kFrame, 0);
    ASSERT_NE(menu->m_uCreditsDialogId, 0u);
    CDialogRequest* shown = CDialogManager::Get().FindByTicket(menu->m_uCreditsDialogId);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->panel.c_str(), "SongCreditsDialog");
    EXPECT_EQ(shown->optionCount, 0u);
    ASSERT_TRUE(WaitWallTime([&] { return menu->m_pCreditsTrack != nullptr; }, [&] { menu->Update(kFrame, 0); }));
    EXPECT_STREQ(menu->m_pCreditsTrack->credits.c_str(), "Written by someone");
    // The text has been read by now, yet this extra frame must not send it: the credits dialog is
    // still behind the first one.
    menu->Update(kFrame, 0);
    EXPECT_TRUE(Calls("setCreditsText").empty()) << "not before the dialog is on screen";

    ASSERT_TRUE(DialogTesting::Answer(first, DialogOptions::kOk));
    ASSERT_TRUE(DialogTesting::Show(shown));
    menu->Update(kFrame, 0);
    EXPECT_EQ(Calls("setCreditsText"), std::vector<std::string>{"setCreditsText(Written by someone)"});
    EXPECT_EQ(menu->m_bCreditsShown, 0u) << "the movie refused it";
    movie->SetVariable("root.accept", FlashKit::Value(true));
    menu->Update(kFrame, 0);
    EXPECT_EQ(menu->m_bCreditsShown, 1u);
    menu->Update(kFrame, 0);
    // Two calls in all: one refused and one accepted. The last Update adds none because
    // m_bCreditsShown is set.
    EXPECT_EQ(Calls("setCreditsText").size(), 2u) << "offered until taken, then no more";
}

TEST_F(SongDetailsTest, ACreditsBatchThatFailsOrIsCancelledEndsWithoutCredits) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    screens.external = true;
    // No archive for song 1.
    AnswerDetails(1, kCredits);
    ASSERT_TRUE(menu->m_pCreditsBatch);
    // The batch pointer is dropped once loading ends, even on failure. That makes it the condition
    // to wait for, as no track record will ever appear here; the kept state tells how it ended.
    ASSERT_TRUE(WaitWallTime([&] { return !menu->m_pCreditsBatch; }, [&] { menu->Update(kFrame, 0); }));
    EXPECT_EQ(menu->m_pCreditsTrack, nullptr);
    EXPECT_GE(menu->m_eCreditsBatchState, u32(CAssetManager::STATE_CANCELLED));

    // A new request replaces a record read before.
    WriteFar("far/tracks/qbtv/2.far", {{"Trackconfig.xml", Bytes("<Track><Credits>Two</Credits></Track>"), false}});
    AnswerDetails(2, kCredits);
    ASSERT_TRUE(WaitWallTime([&] { return menu->m_pCreditsTrack != nullptr; }, [&] { menu->Update(kFrame, 0); }));
    // The old record is dropped in the answer itself, before any Update, so the credits read
    // earlier can't be shown for the new request.
    AnswerDetails(2, kCreditsAnswer);
    EXPECT_EQ(menu->m_pCreditsTrack, nullptr);
    EXPECT_EQ(menu->m_bCreditsShown, 0u);
    EXPECT_EQ(menu->m_bCreditsRequested, 1u);
}

}  // namespace
