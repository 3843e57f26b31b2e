// The front-end and channel-mode callback sets as a real movie calls them:
// installed from a movie definition onto the classes the movie's script
// defines, acting on real menus of a real menu system in a game UI.
#include "storage/localisation.h"
#include "tests/menus/movie_callbacks_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_callback_sets.h"
#include "ui/frontend/leaderboard_menu.h"
#include "game/config/track_listing.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace moviecalls;
using FlashKit::Value;

namespace {

// The script of each test movie: the fixture's kScript, then empty classes for the callback sets
// and the objects they return, so that Install finds classes to put its functions on. FE and TV
// are short names for the two callback classes. show() turns an object into "key=value" pairs in
// the order its keys were added and unwraps Int and UInt, so an expected string checks the order
// of the fields as well as their values.
const std::string kSets = std::string(kScript) + R"JS(
defineClass('tdg.frontend.callbacks.FrontEndCallbacks', function FrontEndCallbacks() {});
defineClass('tdg.qbtv.callbacks.Callbacks', function Callbacks() {});
defineClass('tdg.qbtv.objects.GuitarModifierInfo', function GuitarModifierInfo() {});
defineClass('tdg.qbtv.objects.PlayerCard', function PlayerCard() {});
defineClass('tdg.qbtv.objects.PremiumShowInfo', function PremiumShowInfo() {});
defineClass('tdg.qbtv.objects.SuperstarProgressionInfo', function SuperstarProgressionInfo() {});
var FE = tdg.frontend.callbacks.FrontEndCallbacks;
var TV = tdg.qbtv.callbacks.Callbacks;
function show(o) {
  if (o === undefined) return 'undefined';
  if (o === null) return 'null';
  return Object.keys(o).map(function (k) { var v = o[k]; return k + '=' + (v instanceof UInt || v instanceof Int ? v.value : v); }).join(' ');
}
)JS";

// Channel services whose answers a test sets through the public fields. The requests to act only
// write a line into calls, so one comparison at the end checks their arguments and their order.
class CChannel final : public IChannelCallbackServices {
public:
    void SetRivalsMovie(u32 id) override { rivalsMovie = id; }
    bool HasRivalsPanel() override { return true; }
    bool IsInRivalsMode() override { return rivals; }
    bool IsRivalsArenaActive() override { return arena; }
    // Each slot gets the same card, but a slot above 1 is marked not ready after the copy. The
    // card's name and levels are still filled in there, so a test can see that the callback blanks
    // them itself: slot 5 gives an empty m_szGamerTag although the card says "Ann".
    bool GetPlayerCard(i32 slot, SChannelPlayerCard* out) override {
        *out = card;
        if (slot > 1) out->readyState = 0;
        return true;
    }
    void RequestPlayerCard(i32 slot, i32 value) override { calls.push_back("card " + std::to_string(slot) + " " + std::to_string(value)); }
    // The counts are 1, 2, 3 and 4, which add up to the level of 10 expected from
    // ExtGetGuitarModifierInfo.
    bool GetGuitarModifierCounts(u32 c[4]) override {
        for (u32 i = 0; i < 4; ++i) c[i] = i + 1;
        return true;
    }
    // False leaves *out untouched and means that there is no current show; the script then gets
    // null rather than an object with empty fields.
    bool GetPremiumShow(SChannelPremiumShow* out) override {
        if (!hasShow) return false;
        *out = show;
        return true;
    }
    void StartHighlightedSong() override { calls.push_back("song"); }
    void BuyPartyPass() override { calls.push_back("pass"); }
    u32 rivalsMovie = 0;
    bool rivals = true, arena = false;
    SChannelPlayerCard card;
    bool hasShow = false;
    SChannelPremiumShow show;
    std::vector<std::string> calls;
};

class FrontEndCallbackSetsTest : public MovieCallbacksFixture {
protected:
    // The order matters: the movie's bytes must be with the opener before LoadMovie asks for them,
    // and def needs the loaded movie's id before a test installs a set on it. The menu system is
    // registered as "FrontEnd" and the game UI handed to the common callbacks, which is how a call
    // from the script gets to the menus.
    void SetUp() override {
        MovieCallbacksFixture::SetUp();
        m_opener->files["Flash/Sets.swf"] = flashtest::MakeMovie(kSets.c_str());
        m_files.push_back("Flash/Sets.swf");
        // A failed load ends SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, where resetting the empty ui and system does nothing.
        ASSERT_TRUE(CScaleformManager::LoadMovie("Flash/Sets.swf", &movie, true));
        def.movieId = movie;
        ui = std::make_unique<CGameUI>();
        system = std::make_unique<CMenuSystem>();
        ui->RegisterMenuSystem("FrontEnd", system.get());
        CommonCallbacks::SetGameUI(ui.get());
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
    void TearDown() override {
        DialogTesting::Reset();
        // A test's CChannel is a local of its body and is already gone by now, so its address must
        // be dropped before another test calls a channel function.
        ChannelCallbacks::Install(nullptr);
        // The game UI holds the plain pointer given to RegisterMenuSystem, so it has to go before
        // the menu system that the pointer names.
        ui.reset();
        system.reset();
        MovieCallbacksFixture::TearDown();
    }
    // Adds a menu whose options carry consecutive track ids: three options from the default first
    // track are 100, 101 and 102. The id and its hash come from the same name, because menus are
    // looked up by hash while the script passes names. The menu system is given the menu, and the
    // pointer returned is for the test to look through, not to delete.
    template <typename T>
    T* AddMenu(const char* name, u32 options, u32 firstTrack = 100) {
        auto* m = new T();
        m->id = name;
        m->idHash = HashName(name);
        for (u32 i = 0; i < options; ++i) {
            auto* o = new CQuickPickMenuOption();
            o->id = HashName(("o" + std::to_string(i)).c_str());
            o->m_bHasTrack = true;
            o->m_uTrackId = firstTrack + i;
            m->AddOption(o);
        }
        EXPECT_TRUE(system->AddMenu(m));
        return m;
    }
    // Runs one script line and returns its string. Another type comes back as "type N", so a
    // failed comparison shows what kind of value arrived; that is why the tests wrap booleans and
    // numbers in String(...).
    std::string Do(const std::string& line) {
        const Value r = Run(movie, line);
        return r.GetType() == FlashKit::VT_String ? r.GetString() : "type " + std::to_string(r.GetType());
    }

    u32 movie = 0;
    CGameUIMovie def;
    std::unique_ptr<CGameUI> ui;
    std::unique_ptr<CMenuSystem> system;
};

TEST_F(FrontEndCallbackSetsTest, EachSetInstallsTheCommonSetThenItsOwnFunctionsInOrder) {
    CFrontEndScaleformCallbacks frontEnd;
    frontEnd.Install(def);
    for (u32 i = 0; i < CFrontEndScaleformCallbacks::kCount; ++i)
        EXPECT_EQ(Do(std::string("typeof FE.") + CFrontEndScaleformCallbacks::GetName(i)), "function") << i;
    EXPECT_EQ(Do("typeof CC.ExtIsMobile"), "function");
    // Installing the front-end set must leave the channel's class alone, although both classes are
    // defined in this movie.
    EXPECT_EQ(Do("typeof TV.ExtIsInRivalsMode"), "undefined");
    CChannel channel;
    // The services go in before the set, since installing the channel set is what reports the
    // movie's id to them. The id in channel starts at 0 and is checked below.
    ChannelCallbacks::Install(&channel);
    CQBTVScaleformCallbacks tv;
    tv.Install(def);
    EXPECT_EQ(channel.rivalsMovie, movie);
    for (u32 i = 0; i < CQBTVScaleformCallbacks::kCount; ++i)
        EXPECT_EQ(Do(std::string("typeof TV.") + CQBTVScaleformCallbacks::GetName(i)), "function") << i;
    // Pins one name to its index, so a reordered table is noticed even when each function is still
    // installed.
    EXPECT_EQ(CQBTVScaleformCallbacks::GetName(10), std::string("ExtVantaPowerOptionPurchaseRequest"));
}

// A positive step pages back and a negative one pages on, by a single page whatever its size. The
// menu has four rows, so paging back highlights row 3 and paging on highlights row 0.
TEST_F(FrontEndCallbackSetsTest, PageLeaderboardPagesByTheNegatedStep) {
    CFrontEndScaleformCallbacks().Install(def);
    auto* board = AddMenu<CLeaderboardMenu>("QuickPlayLeaderboardMenu", 4);
    // The cases run in sequence on one board, each starting where the one before it ended. From
    // page 0 the two steps of -1 reach page 2, the 1 goes back to page 1, the lowest Int goes on
    // to page 2 and the 5 goes back to 1. The lowest Int is there because its negation does not
    // fit in 32 bits; the last case also passes an argument too many. Moving a case changes the
    // values expected after it.
    struct {
        const char* call;
        u32 page, highlight;
    } const cases[] = {
        {"FE.ExtPageLeaderboard(Int(1))", 0, 2},   // back on the first page: nothing
        {"FE.ExtPageLeaderboard()", 0, 2},         // no step: nothing
        {"FE.ExtPageLeaderboard(Int(0))", 0, 2},
        {"FE.ExtPageLeaderboard(Int(-1))", 1, 0},  // on, first row
        {"FE.ExtPageLeaderboard(Int(-1))", 2, 0},
        {"FE.ExtPageLeaderboard(Int(1))", 1, 3},   // back, last row
        {"FE.ExtPageLeaderboard(Int(-2147483648))", 2, 0},  // the lowest Int is a step on
        {"FE.ExtPageLeaderboard(Int(5), Int(9))", 1, 3},
    };
    // Row 2 is neither the first nor the last, so a call that should do nothing cannot pass by
    // landing on the row that paging would have chosen.
    board->ForceHighlightedOption(0, 2);
    for (const auto& c : cases) {
        Run(movie, c.call);
        EXPECT_EQ(board->m_uPage, c.page) << c.call;
        EXPECT_EQ(board->GetHighlight(0), c.highlight) << c.call;
    }
}

TEST_F(FrontEndCallbackSetsTest, AddingAnEleventhTrackShowsThePlaylistFullDialog) {
    CFrontEndScaleformCallbacks().Install(def);
    auto* pick = AddMenu<CQuickPickMenu>("QuickPick", 3);
    // Option 1 carries track 101, which each of the calls below adds again.
    pick->ForceHighlightedOption(0, 1);
    for (int i = 0; i < 10; ++i) Run(movie, "FE.ExtAddTrackToPlaylist()");
    ASSERT_EQ(pick->m_playlist.count, 10u);
    EXPECT_EQ(pick->m_playlist.ids[9], 101u) << "the same track may be added again";
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // The list holds ten tracks. This call must leave it at ten and open the dialog, which the ten
    // calls before it did not do.
    Run(movie, "FE.ExtAddTrackToPlaylist()");
    EXPECT_EQ(pick->m_playlist.count, 10u);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    CDialogRequest* d = DialogTesting::Head(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title.c_str(), "STR_PLAYLIST_FULL_TITLE");
    EXPECT_STREQ(d->message.c_str(), "STR_PLAYLIST_FULL_MESSAGE");
    ASSERT_EQ(d->optionCount, 1u);
    EXPECT_EQ(d->options[0]->id, 512u);
    EXPECT_EQ(d->defaultOption, 512u);
}

// Offline (no online services), play starts behind the offline warning.
TEST_F(FrontEndCallbackSetsTest, StartSongNowAddsTheTrackUnlessTheListIsFullOrTheOptionLocked) {
    CFrontEndScaleformCallbacks().Install(def);
    auto* pick = AddMenu<CQuickPickMenu>("QuickPick", 2);
    // Option 1 is locked and option 0 is not, so moving the highlight is all that separates the
    // refused start from the accepted one.
    pick->GetOption(1)->flags |= CMenuOption::kLocked;
    pick->ForceHighlightedOption(0, 1);
    Run(movie, "FE.ExtStartSongNow()");
    // For a locked option the call stops before the offline warning and before it marks
    // single-track play, so nothing is left behind for a later start.
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_FALSE(pick->m_bSingleTrackPlay);

    pick->ForceHighlightedOption(0, 0);
    Run(movie, "FE.ExtStartSongNow()");
    ASSERT_EQ(DialogTesting::Count(), 1u);
    EXPECT_STREQ(DialogTesting::Head(0)->message.c_str(), "STR_OFFLINE_PLAYER_SCORE_ONLY_SAVED_LOCALLY");
    EXPECT_TRUE(pick->m_bSingleTrackPlay);
    EXPECT_EQ(pick->m_playlist.count, 1u);
    EXPECT_EQ(pick->m_playlist.ids[0], 100u);
    // The first start left track 100 in the list, so nine more entries fill it to ten. Starting
    // again must not append the highlighted 100 or replace the 7 at the end, yet it still brings
    // up a second offline warning.
    for (u32 i = 1; i < 10; ++i) pick->m_playlist.Append(7);
    Run(movie, "FE.ExtStartSongNow()");
    EXPECT_EQ(pick->m_playlist.count, 10u) << "a full list starts as it is";
    EXPECT_EQ(pick->m_playlist.ids[9], 7u);
    EXPECT_EQ(DialogTesting::Count(), 2u);

    // The board cannot open offline: the reason is shown instead.
    DialogTesting::Reset();
    DialogTesting::AddTemplate("GenericDialog", 0);
    Run(movie, "FE.ExtViewLeaderboard()");
    ASSERT_EQ(DialogTesting::Count(), 1u);
    EXPECT_STREQ(DialogTesting::Head(0)->message.c_str(), "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
}

// The call has to name the menu whose list it changes, and it removes the highlighted option's
// track. In the first part the highlight is on track 100: the list goes from 100, 101, 100 to 101,
// 100 and then to 101 alone.
TEST_F(FrontEndCallbackSetsTest, RemoveTakesTheFirstOccurrenceAndTheLastTrackOfThePlaylistMenuGoesBack) {
    CFrontEndScaleformCallbacks().Install(def);
    auto* pick = AddMenu<CQuickPickMenu>("QuickPick", 2);
    for (u32 id : {100u, 101u, 100u}) pick->m_playlist.Append(id);
    struct {
        const char* arg;
        u32 count;
    } const cases[] = {{"", 3}, {"'Other'", 3}, {"''", 3}, {"'QuickPick'", 2}, {"'QuickPick'", 1}, {"'QuickPick'", 1}};
    for (const auto& c : cases) {
        Run(movie, std::string("FE.ExtRemoveTrackFromPlaylist(") + c.arg + ")");
        EXPECT_EQ(pick->m_playlist.count, c.count) << c.arg;
    }
    EXPECT_EQ(pick->m_playlist.ids[0], 101u);

    // The playlist page builds its song options from the track listing.
    CTrackListing* listing = TrackListing::Create();
    ASSERT_TRUE(listing->AddListedTrack("QBL0055"));
    auto* list = AddMenu<CQuickPlayPlaylistMenu>("QuickPlayPlaylistMenu", 0);
    list->m_playlist.Append(55);
    // Walking the path puts QuickPick on the stack below the playlist page, which gives the page a
    // menu to go back to once its last track is removed.
    const char* const path[] = {"QuickPick", "QuickPlayPlaylistMenu", nullptr};
    system->GoToMenuPath(path, 0);
    // A transition needs several updates. The loop stops as soon as the page is current and gives
    // up after 30 steps of 0.3, so a transition that does not end fails the next check instead of
    // hanging the test.
    for (int i = 0; i < 30 && system->GetStack(0).current != list; ++i) system->Update(0.3f);
    ASSERT_EQ(system->GetStack(0).current, list);
    list->PopulateOptions(0);
    list->ForceHighlightedOption(0, 1);  // after "ClearPlaylist"
    Run(movie, "FE.ExtRemoveTrackFromPlaylist('QuickPlayPlaylistMenu')");
    // The listing is shared by the whole program, so it is destroyed before the checks; it was
    // needed until the options were built and the removal had run.
    TrackListing::Destroy();
    EXPECT_EQ(list->m_playlist.count, 0u);
    for (int i = 0; i < 30 && system->GetStack(0).current == list; ++i) system->Update(0.3f);
    EXPECT_EQ(system->GetStack(0).current, pick);
}

// Two movies run the same script, each with its own definition and its own Install. The call
// passes no menu name, so which list is cleared depends on the movie it came from alone.
TEST_F(FrontEndCallbackSetsTest, ClearPlaylistClearsTheListOfTheMenuTheCallingMovieDraws) {
    m_opener->files["Flash/Other.swf"] = flashtest::MakeMovie(kSets.c_str());
    m_files.push_back("Flash/Other.swf");
    u32 other = 0;
    ASSERT_TRUE(CScaleformManager::LoadMovie("Flash/Other.swf", &other, true));
    CFrontEndScaleformCallbacks().Install(def);
    CGameUIMovie otherDef;
    otherDef.movieId = other;
    CFrontEndScaleformCallbacks().Install(otherDef);

    auto* pick = AddMenu<CQuickPickMenu>("QuickPick", 1);
    auto* list = AddMenu<CQuickPlayPlaylistMenu>("QuickPlayPlaylistMenu", 1);
    // The render data ties each menu to the file of the movie that draws it: QuickPick to Sets.swf
    // and the playlist page to Other.swf. Without this link the callback could not tell the two
    // menus apart.
    for (CMenu* m : {static_cast<CMenu*>(pick), static_cast<CMenu*>(list)}) {
        auto* data = new CMenuScaleformData();
        data->Bind(m == pick ? "Flash/Sets.swf" : "Flash/Other.swf", "");
        m->SetRenderData(data);
    }
    const char* const path[] = {"QuickPick", "QuickPlayPlaylistMenu", nullptr};
    system->GoToMenuPath(path, 0);
    for (int i = 0; i < 30 && system->GetStack(0).current != list; ++i) system->Update(0.3f);
    ASSERT_EQ(system->GetStack(0).current, list);
    pick->m_playlist.Append(1);
    list->m_playlist.Append(2);

    // The list menu's movie: only its list, and back to the pick menu.
    Run(other, "FE.ExtClearPlaylist()");
    EXPECT_EQ(pick->m_playlist.count, 1u);
    EXPECT_EQ(list->m_playlist.count, 0u);
    for (int i = 0; i < 30 && system->GetStack(0).current == list; ++i) system->Update(0.3f);
    EXPECT_EQ(system->GetStack(0).current, pick);
    // The same call from the first movie now clears the other list, which the first call had to
    // leave at one track.
    Run(movie, "FE.ExtClearPlaylist()");
    EXPECT_EQ(pick->m_playlist.count, 0u);
}

TEST_F(FrontEndCallbackSetsTest, ChannelFunctionsAnswerFromTheServicesAndTheirEmptyAnswersWithout) {
    // The set is installed once, before there are any services, and not again after
    // ChannelCallbacks::Install below. The answers change all the same, so each function has to
    // look up its services when it is called.
    CQBTVScaleformCallbacks().Install(def);
    // Nothing installed: the empty answers.
    EXPECT_EQ(Do("show(TV.ExtGetPremiumShowInfo())"), "null");
    EXPECT_EQ(Do("show(TV.ExtGetSuperstarProgressionInfo())"), "undefined");
    EXPECT_EQ(Do("String(TV.ExtIsInRivalsMode())"), "false");
    EXPECT_EQ(Do("String(TV.ExtGetNeededPlayerCardType())"), "0");
    EXPECT_EQ(Do("show(TV.ExtGetPlayerCardDataByCardType(Int(1), Int(0), false, Int(0)))"), "m_iReadyState=0");
    EXPECT_EQ(Do("show(TV.ExtGetGuitarModifierInfo())"), "level=0 highestLevel=16");
    EXPECT_EQ(Do("show(TV.ExtVantaPowerOptionPurchaseRequest(1, 'x'))"), "undefined");

    CChannel channel;
    channel.arena = true;
    channel.card.readyState = 2;
    channel.card.gamerTag.Assign("Ann");
    // levels holds 3 and 9, and kind 1 selects the second, so m_uLevel is expected to be 9.
    // Different numbers and different image names show which entry was read.
    channel.card.levelKind = 1;
    channel.card.levels[0] = 3;
    channel.card.levels[1] = 9;
    channel.card.tier = 2;
    channel.card.title.Assign("Champ");
    channel.card.imageUrls[0].Assign("a.png");
    channel.card.imageUrls[1].Assign("b.png");
    channel.card.totalWins = 12;
    ChannelCallbacks::Install(&channel);
    EXPECT_EQ(Do("show(TV.ExtGetGuitarModifierInfo())"), "level=10 highestLevel=16");
    EXPECT_EQ(Do("String(TV.ExtIsRivalsArenaActive())"), "true");
    EXPECT_EQ(Do("String(TV.ExtGetNeededPlayerCardType())"), "1");
    EXPECT_EQ(Do("String(TV.ExtGetRivalsTotalWinsForPlayer(Int(0)))"), "12");
    EXPECT_EQ(Do("show(TV.ExtGetPlayerCardDataByCardType(Int(1), Int(0), true, Int(0)))"),
              "m_iReadyState=2 m_szGamerTag=Ann m_uLevel=9 m_uTier=2 m_bZeruzevura=false m_szTitle=Champ "
              "m_szPlayerCardImageUrl=b.png");
    // Slot 5 is answered with a card that is not ready: the object keeps its full set of fields,
    // but with empty texts and zeros.
    EXPECT_EQ(Do("show(TV.ExtGetPlayerCardDataByCardType(Int(1), Int(0), false, Int(5)))"),
              "m_iReadyState=0 m_szGamerTag= m_uLevel=0 m_uTier=0 m_bZeruzevura=false m_szTitle= "
              "m_szPlayerCardImageUrl=");
    EXPECT_EQ(Do("show(TV.ExtGetPlayerCardDataByCardType(Int(2), Int(0), false, Int(0)))"), "undefined");
    // Asking for type 0 returns nothing at once and requests a card instead, with the fourth
    // argument as the slot and the second as the value: "card 1 7" in the journal. Type 2 above
    // leaves no such line.
    EXPECT_EQ(Do("show(TV.ExtGetPlayerCardDataByCardType(Int(0), Int(7), false, Int(1)))"), "undefined");
    Run(movie, "TV.ExtStartSongNow()");
    Run(movie, "TV.ExtBuyPartyPass()");
    // This function is installed but makes no request, so it adds no line to calls.
    Run(movie, "TV.ExtVantaPowerOptionPurchaseRequest()");
    EXPECT_EQ(channel.calls, (std::vector<std::string>{"card 1 7", "song", "pass"}));
}

TEST_F(FrontEndCallbackSetsTest, PremiumShowInfoFillsTheShowWithItsTextsAndTimeLeft) {
    Start();
    // Builds a localisation table in memory, with singular and plural forms kept apart, and parses
    // it back as the "game" table so that the callbacks format real texts.
    const std::vector<u8> table = CLocalisation::WriteLie({
        {"STR_DAYLEFT", "%llu day left"},
        {"STR_DAYSLEFT", "%llu days left"},
        {"STR_HOURLEFT", "%llu hour left"},
        {"STR_HOURSLEFT", "%llu hours left"},
        {"STR_MINUTELEFT", "%llu minute left"},
        {"STR_MINUTESLEFT", "%llu minutes left"},
        {"STR_PREMIUM_SHOW_ARTISTS", "%s, %s and %s"},
        {"STR_PREMIUM_SHOW_ARTISTS_2", "%s and %s"},
        {"STR_PREMIUM_SHOW_COINS_AWARD", "%d coins"},
        // A text whose conversions do not match its argument reads nothing it was not given.
        {"STR_PREMIUM_SHOW_STATUS_AWARD", "%s status %s%n"},
    });
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("game");
    ASSERT_EQ(loc.ParseIntoTable("game", table.data(), table.size()), u32(LOC_OK));
    CQBTVScaleformCallbacks().Install(def);
    CChannel channel;
    ChannelCallbacks::Install(&channel);
    EXPECT_EQ(Do("show(TV.ExtGetPremiumShowInfo())"), "null") << "no current show";

    channel.hasShow = true;
    channel.show.title.Assign("Late Show");
    channel.show.description.Assign("Loud");
    for (const char* a : {"Ann", "Bo", "Cy"}) channel.show.artists[channel.show.artistCount++].Assign(a);
    // The count says four while three names are filled in, and the text must still be the
    // three-name form "Ann, Bo and Cy".
    channel.show.artistCount = 4;
    channel.show.startMs = 1000;
    // 47 hours are one whole day and 23 hours. The rest is dropped, so the text is "1 day left" in
    // the singular.
    channel.show.lengthMs = 47ull * 3600000;
    channel.show.nowMs = 1000;
    // The status text has more conversions than arguments: the first %s takes 25, the second has
    // nothing to take and disappears, and %n stays as plain text and writes nothing to memory.
    EXPECT_EQ(Do("show(TV.ExtGetPremiumShowInfo())"),
              "m_szTitle=Late Show m_szDescription=Loud m_szArtists=Ann, Bo and Cy "
              "m_szBackgroundImageURL=../Images/PremiumShow_BackgroundImg.jpg m_szTimeRemaining=1 day left "
              "m_uTier=0 m_requirementsUnlocked=0 m_coinsAwarded=50 coins m_statusAwarded=25 status %n");

    // With a record, the object also carries the promotion's fields, taken from the display that
    // selector names: index 1 here, the one filled in below.
    channel.show.hasRecord = true;
    channel.show.selector = 1;
    channel.show.displays[1].imageUrl.Assign("promo.png");
    channel.show.displays[1].itemType = 6;
    channel.show.displays[1].text.Assign("A hat");
    // Two artists use the STR_PREMIUM_SHOW_ARTISTS_2 text, and none at all, further down, gives an
    // empty string.
    channel.show.artistCount = 2;
    EXPECT_EQ(Do("var o = TV.ExtGetPremiumShowInfo(); [o.m_szArtists, o.m_szPromoImageURL, o.m_rewardType.value, "
                 "o.m_additionalAward].join('|')"),
              "Ann and Bo|promo.png|6|A hat");
    channel.show.artistCount = 0;
    EXPECT_EQ(Do("TV.ExtGetPremiumShowInfo().m_szArtists"), "");

    // The largest unit with at least one whole count is shown, rounded down: 5 hours and 1 ms are
    // "5 hours left", and 30 seconds are "0 minutes left" because there is no smaller unit. A
    // count of one takes the singular text.
    struct {
        u64 leftMs;
        const char* text;
    } const cases[] = {
        {47ull * 3600000, "1 day left"},  {3ull * 86400000, "3 days left"}, {3600000, "1 hour left"},
        {5ull * 3600000 + 1, "5 hours left"}, {59ull * 60000, "59 minutes left"}, {60000, "1 minute left"},
        {30000, "0 minutes left"},
    };
    channel.show.lengthMs = 10ull * 86400000;
    for (const auto& c : cases) {
        // Sets the clock so that exactly leftMs remain before the show's end at start plus length.
        channel.show.nowMs = channel.show.startMs + channel.show.lengthMs - c.leftMs;
        EXPECT_EQ(Do("TV.ExtGetPremiumShowInfo().m_szTimeRemaining"), c.text) << c.leftMs;
    }
    // Ended an hour ago: nothing left, not a wrapped count of days.
    channel.show.nowMs = channel.show.startMs + channel.show.lengthMs + 3600000;
    EXPECT_EQ(Do("TV.ExtGetPremiumShowInfo().m_szTimeRemaining"), "0 minutes left");
    // No primary user's superstar record: no progression object.
    EXPECT_EQ(Do("show(TV.ExtGetSuperstarProgressionInfo())"), "undefined");
    // The localisation object outlives the test, so its table and then the object itself are taken
    // down here.
    loc.UnloadTable("game");
    CLocalisation::Destroy();
}

// Reads both definition files from the source tree and checks the type of the first callback set
// on each of the two movies, so a renamed or reordered set in the data is noticed.
TEST_F(FrontEndCallbackSetsTest, ShippedDefinitionsNameTheSetsOnTheFrontEndAndChannelMovies) {
    for (const char* path : {"data/flash/UI/GameUI.xml", "data/flash/UI_Console/GameUITV.xml"}) {
        std::FILE* f = std::fopen((std::string(ENGINE_SOURCE_DIR "/") + path).c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string text;
        char buf[4096];
        // fread returns 0 at the end of the file, which ends the loop; a last block shorter than
        // the buffer is appended with its own length n.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        std::unique_ptr<CGameUI> shipped(CGameUI::LoadFromBytes(text.data(), u32(text.size()), path));
        ASSERT_TRUE(shipped) << path;
        const struct {
            const char* movie;
            const CTypeInfo* set;
        } want[] = {{"FrontEnd", &CFrontEndScaleformCallbacks::s_TypeInfo}, {"QBTV", &CQBTVScaleformCallbacks::s_TypeInfo}};
        for (const auto& w : want) {
            CGameUIMovie* m = shipped->FindDefinition(w.movie);
            ASSERT_NE(m, nullptr) << path << " " << w.movie;
            ASSERT_GE(m->GetCallbackCount(), 1u);
            // Type information is compared by address, which works because each class has one
            // static s_TypeInfo.
            EXPECT_EQ(m->GetCallbacks(0)->GetTypeInfo(), w.set) << path << " " << w.movie;
        }
    }
}

}  // namespace
