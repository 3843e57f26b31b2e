// The song menus' playlist over a real catalogue: adding and removing songs
// (at most 20), the side panel and its statistics in the movie, the play
// cost and tokens read from the real inventory, the dialogs before play
// through the real dialog manager, the game's play list, the inventory's
// answers and the start of on-demand play in a real game object.
#include "channel/session/session_state.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "shop/inventory/play_pass.h"
#include "tests/songmenus/song_play_fixture.h"
#include "ui/dialogs/choice_dialog_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace songplay;
using Entry = CSongMenu::SSongEntry;

// Adds a play pass that can be switched on and a look at the waiting dialog's title to the shared
// song fixture. A test writes its tracks first, then builds the menu, and then queues or
// highlights songs; shop items carry the track id plus 9000, so track 2 is item 9002.
class SongPlaylistTest : public SongPlayTest {
protected:
    u32 User() { return 1; }
    // The play pass of the active user, running for a long time.
    void ActivatePlayPass() {
        // The pass gets its user through a callback into this fixture, and a frame is run with
        // that user in place before the end time is set.
        CPlayPass& pass = world.inventory->GetPlayPass();
        pass.SetUserSource(CPlayPass::UserSource(this, &SongPlaylistTest::User));
        world.Frame();
        // The cast matters: shifting a plain int by 60 would be undefined. The result, about
        // 1.15e18, lies far beyond any real clock time in milliseconds.
        pass.SetEndTime(i64(1) << 60);
        ASSERT_TRUE(world.inventory->IsPlayPassActive());
    }
    // Gives an empty string when no dialog is waiting, so a missing dialog fails the comparison
    // instead of reading through a null pointer.
    std::string HeadTitle() const {
        const CDialogRequest* r = DialogTesting::Head();
        return r ? r->title.c_str() : "";
    }
};

TEST_F(SongPlaylistTest, AddingKeepsTwentySongsInOrderAndRemovingKeepsTheOthersOrder) {
    AddTracks(21);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(menu->m_AllSongs.Count(), 21u);
    // Ids go in ascending, so after twenty adds index 19 holds id 20 and the add of 21 finds the
    // list full.
    for (u32 id = 1; id <= 21; ++id) menu->AddToPlaylist(menu->FindEntry(id));
    ASSERT_EQ(menu->m_PlaylistIds.Count(), 20u) << "the 21st is dropped";
    EXPECT_EQ(menu->m_PlaylistIds[19], 20u);
    // A song the rows show, in the middle of the list.
    const u32 shown = RowTrack(4);
    // Which track sits on row 4 depends on the sort, so the id is read from the row. Keeping it
    // strictly between 1 and 20 gives it a queued neighbour on both sides, which the removal must
    // leave in order.
    ASSERT_GT(shown, 1u);
    ASSERT_LT(shown, 20u);
    EXPECT_TRUE(menu->FindEntry(shown)->flags & Entry::kInPlaylist);
    EXPECT_TRUE(Row(4)->m_bSelectedForPlayList) << "the row showing it is marked";

    menu->RemoveFromPlaylist(menu->FindEntry(shown));
    // With track 5 on the row, for example, the list would have to read 1 to 4 and then 6 to 20,
    // with the gap closed.
    std::vector<u32> expected;
    for (u32 id = 1; id <= 20; ++id)
        if (id != shown) expected.push_back(id);
    EXPECT_EQ(PlaylistIds(), expected);
    EXPECT_FALSE(menu->FindEntry(shown)->flags & Entry::kInPlaylist);
    EXPECT_FALSE(Row(4)->m_bSelectedForPlayList);
    EXPECT_FALSE(menu->IsPlaylistTrack(shown));
    EXPECT_TRUE(menu->IsPlaylistTrack(shown + 1));
}

TEST_F(SongPlaylistTest, ClearingEmptiesTheListTheRecordsAndTheMarks) {
    AddTracks(4);
    ASSERT_NO_FATAL_FAILURE(Build());
    Queue({2, 4, 1});
    // Forgets the movie calls made while building and queueing, so the LastCall checks below see
    // what the clearing itself sent.
    ClearCalls();
    menu->ClearPlaylist(false);
    EXPECT_TRUE(PlaylistIds().empty());
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
    EXPECT_EQ(menu->m_PlaylistOptions.Count(), 0u);
    // Track 3 was never queued, so these three are the ones whose flag and row mark had to be
    // taken back.
    for (u32 id : {1u, 2u, 4u}) {
        EXPECT_FALSE(menu->FindEntry(id)->flags & Entry::kInPlaylist) << id;
        EXPECT_FALSE(Row(u32(RowOfTrack(id)))->m_bSelectedForPlayList) << id;
    }
    EXPECT_EQ(LastCall("setTrackListPlayListLabel"), "setTrackListPlayListLabel(false)");
    EXPECT_EQ(LastCall("setCostToPlayCurrentItem"), "setCostToPlayCurrentItem(1)") << "an unowned song again";
}

TEST_F(SongPlaylistTest, ThePanelShowsOnlyAPlaylistAndItsStatisticsCountTenAtMost) {
    AddTracks(11);
    ASSERT_NO_FATAL_FAILURE(Build());
    ClearCalls();
    menu->ShowPlaylistPanel(true);
    EXPECT_TRUE(Calls("showPlaylist").empty()) << "no play records";
    // One song played straight from the list is no playlist.
    menu->m_PlayRecords.PushBack(CSongMenu::SPlayRecord{5, 9005, 0});
    menu->ShowPlaylistPanel(true);
    EXPECT_TRUE(Calls("showPlaylist").empty());
    EXPECT_EQ(menu->m_bPlaylistPanelShown, 0u);
    menu->m_PlayRecords.Clear();

    std::vector<u32> eleven;
    for (u32 id = 1; id <= 11; ++id) eleven.push_back(id);
    // Eleven songs fit the playlist's limit of twenty, so the ten seen below comes from the panel
    // and not from the queue.
    Queue(eleven);
    menu->ShowPlaylistPanel(true);
    EXPECT_EQ(LastCall("showPlaylist"), "showPlaylist(true)");
    EXPECT_EQ(LastCall("setPlayListDetails"), "setPlayListDetails(stats 10 10 0 0 0m 00s)");
    EXPECT_EQ(LastCall("SetIsTutorialMode"), "SetIsTutorialMode(false)");
    EXPECT_EQ(menu->m_bPlaylistPanelShown, 1u);
    // Showing the panel loads the timer that later decides when it gives way, as the next test
    // follows step by step.
    EXPECT_FLOAT_EQ(menu->m_fPlaylistPanelTimer, 10.0f);

    // The panel's own list holds the first ten.
    menu->UpdateOptions(0);
    // All eleven songs are still queued; the list handed to the movie and the menu's extra options
    // both stop at ten.
    EXPECT_EQ(LastCall("updatePlayListTracks"), "updatePlayListTracks(list 10)");
    EXPECT_EQ(menu->m_ExtraOptions.Count(), 10u);
}

TEST_F(SongPlaylistTest, ThePanelAlternatesEveryTenSecondsUntilARowIsHighlighted) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    Queue({1, 2});
    menu->ShowPlaylistPanel(true);
    ClearCalls();
    const struct {
        f32 step;
        u8 shown;
    } steps[] = {{9.5f, 1}, {0.6f, 0}, {9.5f, 0}, {0.6f, 1}, {5.0f, 1}};
    // Ten seconds are on the clock at the start: 9.5 leaves the panel up, 0.6 more passes the end
    // and hides it with a new ten seconds, and the same pair brings it back. The last 5.0 leaves
    // about half of the third period.
    for (const auto& s : steps) {
        menu->UpdatePlaylistPanelTimer(s.step);
        EXPECT_EQ(menu->m_bPlaylistPanelShown, s.shown);
    }
    // Five steps but two calls: the movie is told when the state flips, not on every update.
    EXPECT_EQ(Calls("showPlaylist"), (std::vector<std::string>{"showPlaylist(false)", "showPlaylist(true)"}));
    // A highlight starts the ten seconds again.
    menu->OnOptionHighlighted(u32(RowOfTrack(1)), 0, false);
    EXPECT_FLOAT_EQ(menu->m_fPlaylistPanelTimer, 10.0f);
    // About five seconds were left before the highlight, so 9.9 more would have hidden the panel
    // had the timer not started again.
    menu->UpdatePlaylistPanelTimer(9.9f);
    EXPECT_EQ(menu->m_bPlaylistPanelShown, 1u);
}

TEST_F(SongPlaylistTest, ThePlayCostCountsTheSongsNeitherOwnedNorBought) {
    AddTracks(4);
    // Makes item 9002, and with it track 2, owned before the menu is built.
    world.OwnAtOpen(9002, 1);
    ASSERT_NO_FATAL_FAILURE(Build());
    const u32 owned = u32(RowOfTrack(2)), unowned = u32(RowOfTrack(1));
    EXPECT_EQ(menu->GetPlayCost(owned), 0u) << "an owned song highlighted with an empty queue";
    EXPECT_EQ(menu->GetPlayCost(unowned), 1u) << "an unowned one";
    // The locker mark on the row is enough to make the song free, though the inventory does not
    // own it.
    Row(unowned)->m_bInLocker = true;
    EXPECT_EQ(menu->GetPlayCost(unowned), 0u) << "bought in this menu";
    Row(unowned)->m_bInLocker = false;
    // The locker mark has just been taken off, so the row counts as bought purely because it waits
    // in the list of purchases.
    menu->m_PurchasedOptions.PushBack(Row(unowned));
    EXPECT_TRUE(menu->IsRowOwnedOrBought(unowned)) << "its purchase is on the way";
    menu->m_PurchasedOptions.Clear();

    Queue({2, 1, 3});
    // Track 2 is owned, tracks 1 and 3 are not, which makes two. The highlighted row is owned and
    // would cost 0 by itself, but a queue takes precedence over the highlight.
    EXPECT_EQ(menu->GetPlayCost(owned), 2u) << "the queue's unowned songs, whatever is highlighted";
    world.inventory->SetPlayTokens(1);
    EXPECT_FALSE(menu->HasEnoughTokens(0));
    // Having exactly as many tokens as the cost is enough; one token against a cost of two was
    // not.
    world.inventory->SetPlayTokens(2);
    EXPECT_TRUE(menu->HasEnoughTokens(0));

    // The highlight is put on the owned row so that the 2 sent to the movie can come from the
    // queue alone.
    menu->highlight[0] = owned;
    menu->UpdatePlayCost(0);
    EXPECT_EQ(LastCall("setCostToPlayCurrentItem"), "setCostToPlayCurrentItem(2)");
    menu->UpdatePlayTokenDisplay();
    EXPECT_EQ(LastCall("setPlayTokensVisible"), "setPlayTokensVisible(true)");
    EXPECT_EQ(LastCall("setNumberOfPlayTokens"), "setNumberOfPlayTokens(2)");
}

TEST_F(SongPlaylistTest, WithAPlayPassTheCostShowsAllOnesAndPlayingNeedsNoTokens) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(ActivatePlayPass());
    Queue({1, 2});
    // All bits set marks a play covered by the pass and is no number of tokens, so it must not be
    // compared with the token count: HasEnoughTokens answers true in spite of it.
    EXPECT_EQ(menu->GetPlayCost(0), 4294967295u);
    EXPECT_TRUE(menu->HasEnoughTokens(0));
    menu->UpdatePlayTokenDisplay();
    EXPECT_EQ(LastCall("setPlayTokensVisible"), "setPlayTokensVisible(false)");
    // Two queued songs would normally bring up the set-list question; with the pass the start is
    // pending at once.
    menu->ConfirmAndPlay(0, true);
    EXPECT_EQ(menu->m_bStartPlayPending, 1u) << "no set-list question with a pass";
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(SongPlaylistTest, TooFewTokensOfferThePlayTokensShop) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    AddMenu<CQBTVShopMenu>("QBTVPlayTokensMenu");
    Highlight(1);
    // Nothing is queued, so the highlighted song becomes the single play record and the tokens are
    // checked for it.
    menu->PlayHighlightedSong(0, true);
    EXPECT_EQ(RecordIds(), std::vector<u32>{1});
    EXPECT_EQ(COnDemandPlaySettings::Get().m_PlayList, std::vector<u32>{1}) << "stored before the question";
    ASSERT_EQ(HeadTitle(), "STR_INSUFFICIENTPLAYTOKENS_TITLE");
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_INSUFFICIENTPLAYTOKENS_MESSAGE");
    EXPECT_EQ(DialogTesting::Head()->defaultOption, DialogOptions::kCancel);
    // The start stays off while the question waits, even though the game already holds the play
    // list.
    EXPECT_EQ(menu->m_bStartPlayPending, 0u);
    // Accepting does not play the song: it asks for the transition to the token shop and drops the
    // record, so the player has to choose the song again on return.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kOk));
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QBTVPlayTokensMenu"));
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u) << "played from the details: the song goes again";
}

TEST_F(SongPlaylistTest, ASetListAsksFirstAndAnOnDemandPlayAlreadyRunningAsksToQuit) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    // Five tokens cover the two unowned songs, so the token shop cannot come up in place of the
    // questions tested here.
    world.inventory->SetPlayTokens(5);
    Queue({1, 2});
    menu->ConfirmAndPlay(0, true);
    ASSERT_EQ(HeadTitle(), "STR_CONFIRM_PLAYSETLIST_TITLE");
    EXPECT_EQ(DialogTesting::Head()->defaultOption, DialogOptions::kNo);
    // Refusing leaves the start off and the queue untouched, which is why the same confirmation
    // can be run again right away.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kNo));
    EXPECT_EQ(menu->m_bStartPlayPending, 0u);
    menu->ConfirmAndPlay(0, true);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kYes));
    EXPECT_EQ(menu->m_bStartPlayPending, 1u);

    // With an on-demand play running the quit question comes first.
    menu->m_bStartPlayPending = 0;
    CQBTVSessionState* session = CQBTVSessionState::Create();
    // An on-demand session already running is what puts the quit question in front of the next
    // play. The session is shared, so it is destroyed again at the end of the test.
    session->SetOnDemand(true);
    menu->ConfirmAndPlay(0, false);
    ASSERT_EQ(HeadTitle(), "STR_QUIT_ONDEMAND_TITLE");
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_QUIT_ONDEMAND_PLAY_NEW_MESSAGE");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    EXPECT_EQ(menu->m_bStartPlayPending, 0u);
    EXPECT_EQ(RecordIds(), (std::vector<u32>{1, 2})) << "a playlist stays";
    menu->ConfirmAndPlay(0, false);
    // One answer is enough here: the start is pending with no set-list question after it.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kOk));
    EXPECT_EQ(menu->m_bStartPlayPending, 1u);

    // A single song played from the list goes again when the quit is refused.
    menu->m_bStartPlayPending = 0;
    Highlight(3);
    // Tracks 1 and 2 were still queued when this single song was played. After the refusal the
    // count is 0, so neither the song nor the earlier records remain.
    menu->PlayHighlightedSong(0, false);
    ASSERT_EQ(HeadTitle(), "STR_QUIT_ONDEMAND_TITLE");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
    CQBTVSessionState::Destroy();
}

TEST_F(SongPlaylistTest, ConfirmingTheSkipDialogWithNeverShowCheckedStopsItAppearingAgain) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    world.inventory->SetPlayTokens(5);
    screens.external = true;
    Highlight(2);
    SMenuInput play;
    play.code = CSongMenu::kCodePlay;
    menu->HandleInput(&play, 0, false);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "GenericConfirmNeverShowDialog");
    EXPECT_STREQ(r->message.c_str(), "STR_SKIP_SONG_CONFIRMATION_MESSAGE");
    // The check box is an option of the dialog like the buttons, found by its own id.
    auto* box = ObjectAs<CCheckBoxDialogOption>(r->FindOptionById(0x10000));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->checked);
    const u32 ticket = DialogTesting::HeadTicket();
    // A select on the box flips it; the dialog stays.
    EXPECT_FALSE(DialogTesting::Answer(ticket, 0x10000));
    ASSERT_EQ(CDialogManager::Get().FindByTicket(ticket), r);
    EXPECT_TRUE(box->checked);
    EXPECT_TRUE(COnDemandPlaySettings::Get().AsksSkipConfirmation()) << "nothing stored before the answer";
    // The box is checked by now, so OK does two things: it stores the wish not to be asked and
    // plays the highlighted song.
    ASSERT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kOk));
    EXPECT_FALSE(COnDemandPlaySettings::Get().AsksSkipConfirmation());
    EXPECT_EQ(RecordIds(), std::vector<u32>{2}) << "the highlighted song plays";
    EXPECT_EQ(menu->m_bStartPlayPending, 1u);

    // Lowered by hand so that the next press can be seen to raise it again.
    menu->m_bStartPlayPending = 0;
    menu->HandleInput(&play, 0, false);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "never shown again";
    EXPECT_EQ(menu->m_bStartPlayPending, 1u) << "the records play at once";
}

TEST_F(SongPlaylistTest, BackWithQueuedSongsAsksAndOnlyCancelKeepsThem) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    Queue({1, 2});
    SMenuInput back;
    back.code = SMenuInput::kBack;
    menu->HandleInput(&back, 0, false);
    // The menu consumes the press, so nothing handling the input afterwards can take it as leaving
    // the menu while the question is open.
    EXPECT_EQ(back.code, SMenuInput::kNone);
    ASSERT_EQ(HeadTitle(), "STR_CONFIRM_CLEAR_PLAYLIST");
    EXPECT_EQ(DialogTesting::Head()->defaultOption, DialogOptions::kCancel);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    EXPECT_EQ(RecordIds(), (std::vector<u32>{1, 2}));
    // The first call wiped the code, so it has to be set again to stand for a second press.
    back.code = SMenuInput::kBack;
    menu->HandleInput(&back, 0, false);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kOk));
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
    EXPECT_TRUE(PlaylistIds().empty());
}

TEST_F(SongPlaylistTest, TheRecordsAreStoredInTheGameAndRestoredInItsOrder) {
    AddTracks(4);
    world.OwnAtOpen(9004, 1);
    ASSERT_NO_FATAL_FAILURE(Build());
    // The order is deliberately neither ascending nor the rows' own, so a stored list that had
    // been sorted would show.
    Queue({3, 1, 4});
    menu->StorePlayRecords();
    EXPECT_EQ(COnDemandPlaySettings::Get().m_PlayList, (std::vector<u32>{3, 1, 4}));

    // The game's list may name songs the rows do not show.
    COnDemandPlaySettings::Get().m_PlayList = {4, 99, 3, 1};
    // Empties the menu's own lists; the game's list set above outlives it, as the restore reads it
    // next.
    menu->ClearPlaylist(false);
    menu->RestorePlaylist();
    EXPECT_EQ(PlaylistIds(), (std::vector<u32>{4, 3, 1}));
    EXPECT_EQ(RecordIds(), (std::vector<u32>{4, 3, 1}));
    ASSERT_EQ(menu->m_PlaylistOptions.Count(), 3u);
    EXPECT_EQ(menu->m_PlaylistOptions[0], Row(u32(RowOfTrack(4))));
    EXPECT_EQ(menu->m_PlayRecords[0].shopItemId, 9004u);
    EXPECT_EQ(menu->m_PlayRecords[0].ownedOrBought, 1u) << "owned";
    EXPECT_EQ(menu->m_PlayRecords[1].ownedOrBought, 0u);
    EXPECT_TRUE(Row(u32(RowOfTrack(3)))->m_bSelectedForPlayList);

    // The tutorial restores nothing.
    COnDemandPlaySettings::Get().m_bTutorial = true;
    // Three songs were queued before this call and none is left after it, so the restore clears
    // the menu even when it brings nothing back.
    menu->RestorePlaylist();
    EXPECT_TRUE(PlaylistIds().empty());
    EXPECT_EQ(menu->m_PlayRecords.Count(), 0u);
}

TEST_F(SongPlaylistTest, AnAcquiredTrackMarksItsPlayRecordsOwned) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    Queue({1, 2});
    // The cases run on one menu and a mark once set would stay, so the one that marks a record
    // comes last. Item 9002 belongs to track 2, the second record.
    const struct {
        const char* what;
        i32 type;
        i32 item;
        std::vector<u8> owned;
    } cases[] = {
        {"another type", 4, 9002, {0, 0}},
        {"no item", 10, -1, {0, 0}},
        {"the invalid item", 10, -2, {0, 0}},
        {"a track item", 10, 9002, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CEventDataInventoryItemAcquired acquired;
        acquired.m_iItemType = c.type;
        acquired.m_iItemId = c.item;
        CInventoryWorld::Post("EVENT_INVENTORY_ITEM_ACQUIRED", &acquired);
        EXPECT_EQ((std::vector<u8>{menu->m_PlayRecords[0].ownedOrBought, menu->m_PlayRecords[1].ownedOrBought}),
                  c.owned);
    }
}

TEST_F(SongPlaylistTest, TheNextInventoryReportsThePurchasesOfTheMenu) {
    AddTracks(3);
    ASSERT_NO_FATAL_FAILURE(Build());
    CPosts posts({"EVENT_TELEMETRY_SONG_PURCHASED"});
    CTrackMenuOption* bought = Row(u32(RowOfTrack(2)));
    // Puts the row among the purchases still waiting for the inventory, as if it had been bought
    // in this menu.
    menu->m_PurchasedOptions.PushBack(bought);
    menu->OnInventoryUpdated();
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(bought->m_bInLocker);
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_TELEMETRY_SONG_PURCHASED 2/1"});
    EXPECT_EQ(menu->m_PurchasedOptions.Count(), 0u);

    // Without rows the list only empties.
    menu->m_PurchasedOptions.PushBack(bought);
    menu->ClearOptions();
    menu->OnInventoryUpdated();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(menu->m_PurchasedOptions.Count(), 0u);
}

TEST_F(SongPlaylistTest, StartConditionsNotMetKeepTheStartPending) {
    AddTracks(2);
    ASSERT_NO_FATAL_FAILURE(Build());
    Queue({2, 1});
    menu->m_bStartPlayPending = 1;
    CPosts posts({"EVENT_QBTV_SONG_SELECTED"});
    // No game object and no game type: nothing starts, every frame tries again.
    for (int frame = 0; frame < 3; ++frame) menu->Update(kFrame, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(menu->m_bStartPlayPending, 1u);
    EXPECT_EQ(RecordIds(), (std::vector<u32>{2, 1}));
    EXPECT_TRUE(posts.seen.empty());
}

}  // namespace
