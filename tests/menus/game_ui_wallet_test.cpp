// The wallet as the game UI makes it: the real inventory over its SQLite
// store (play tokens and the party pass as the marketplace's pages give
// them, the reward pack read from the shop database), the real bank
// balance, a real player whose superstar record the leaderboard service
// answered, the real channel guide behind the play session's host, and a
// movie whose wallet clip writes down what it is told.
#include "app/play_session_hooks.h"
#include "channel/session/session_state.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "online/time_provider.h"
#include "shop/commerce/marketplace.h"
#include "shop/inventory/bank_balance.h"
#include "storage/localisation.h"
#include "tests/menus/game_ui_element_movie.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/test_clock.h"
#include "ui/frontend/game_ui_wallet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
// One user id serves the play pass source, the primary user and the player made in GiveLevel. They
// have to agree, so change it here and not at a single use.
constexpr u32 kUser = 10;
// Milliseconds, shared by the inventory clock and the test clock. PartyPassLeft adds to it, so the
// time left on a pass is exact and does not depend on when the test runs.
constexpr i64 kNow = 1798934400000;

// Each wallet method of the clip logs its name and arguments as one line. The prefix keeps the
// number type visible: an unsigned 4 is logged as u4 and a signed 4 as i4, so a change of type
// fails a test even when the number is right. The clip starts invisible so that a test can see
// binding turn it visible.
const char* const kMovie = R"JS(
root.calls = [];
root.showing = undefined;
function show(v) {
  if (v instanceof UInt) return 'u' + v.value;
  if (v instanceof Int) return 'i' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  return String(v);
}
var w = new Sprite();
['showWallet', 'hideWallet', 'updateBalances', 'initVantaCoinsAndCash', 'updatePartyTimer'].forEach(function (f) {
  w[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
w.isShowing = function () { root.calls.push('isShowing()'); return root.showing; };
w.visible = false;
root.wallet = root.addChild(w);
)JS";

// The Name is the key the tests pass to movie.Element, and the path must match root.wallet in the
// script above, or the element has no clip to bind to.
const std::string kElements =
    "<Value><Class Type=\"CGameUIWallet\"><Property Name=\"Name\">Wallet</Property>"
    "<Property Name=\"Scaleform Object\">_root.wallet</Property></Class></Value>";

// Much of what the wallet reads is reached through process-wide objects, which SetUp installs and
// TearDown takes out again. Several of them are given the address of a member of this fixture, so
// none may stay installed after a test.
class GameUIWalletTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before its databases and inventory are used.
        if (HasFatalFailure()) return;
        InventoryClock::SetNowMs(kNow);
        Clock::Create().AddProvider(&clock, 1);
        // Two rows, so that the reward query has to pick by name: 500 is the login reward, and a
        // result of 50 would mean the wrong pack was read.
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "CREATE TABLE GameRewardPack(Name TEXT, Coins INTEGER);"
                      "INSERT INTO GameRewardPack VALUES('Daily', 50), ('Initial Login Reward', 500);");
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        inventory->GetPlayPass().SetUserSource(CPlayPass::UserSource(this, &GameUIWalletTest::User));
        inventory->GetPlayPass().Begin();
        AppPlaySessionHooks::Install();
        // The flag is static and outlives the wallet, so it is reset here and again in TearDown.
        // Otherwise one test's wish to show the wallet would leak into the next.
        CGameUIWallet::SetSessionWalletWanted(false);
        services.SetPrimaryUser(kUser);
        CPlayerServices::Install(&services);
        ILeaderboardAdapters::Install(&boards);
        players = CGamePlayers::Create();
        ASSERT_NO_FATAL_FAILURE(movie.Start("QBTV", kMovie, CGameUIElementMovie::Definition("QBTV", kElements)));
        wallet = movie.Element<CGameUIWallet>("Wallet");
        ASSERT_TRUE(wallet);
    }
    // Runs from the users to the used: the movie with its wallet stops first, then the statistics
    // go, which were built on player pointers, and only then the players and the installed
    // services. The clock is destroyed while its provider member still exists.
    void TearDown() override {
        movie.Stop();
        levels.clear();
        CGamePlayers::Destroy();
        ILeaderboardAdapters::Install(nullptr);
        CPlayerServices::Install(nullptr);
        CGameUIWallet::SetSessionWalletWanted(false);
        CQBTVSessionState::Get().GetGuide().SetPendingDialog(false);
        AppPlaySessionHooks::Uninstall();
        PublishBank(nullptr);
        Clock::Destroy();
        InventoryClock::SetNowMs(0);
        // Only some tests touch the localisation table, so it may not exist by now.
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        CInventoryFixture::TearDown();
    }
    u32 User() { return kUser; }

    // Hands the bank to the cache through its event handler, with the address of a local event as
    // the payload. Null takes the bank away again, which the first test uses for its case without
    // a balance.
    static void PublishBank(CBankBalance* b) {
        CEventDataBankUpdated created;
        created.m_pBank = b;
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
    }
    // The list is built from one reused entry, so id and amount must both be set before each
    // PushBack.
    void Balance(i32 coins, i32 cash) {
        CMarketplaceBalanceList list;
        SMarketplaceBalance c;
        c.m_uCurrencyId = kBalanceCoins;
        c.m_iAmount = coins;
        list.PushBack(c);
        c.m_uCurrencyId = kBalanceVantaCash;
        c.m_iAmount = cash;
        list.PushBack(c);
        bank.SetBalances(list);
    }
    // The level arrives the way a service answer does: the statistics are begun for an active
    // player, the leaderboard answers with a superstar row, and Dispatch delivers the events that
    // follow. The statistics are kept in levels so that they live until TearDown. The asserts only
    // leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void GiveLevel(u32 level, u32 percent) {
        CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
        ASSERT_NE(p, nullptr);
        p->Activate();
        auto stats = std::make_unique<CPlayerStatistics>(p);
        stats->Begin(true);
        stats->ProcessResults(10);
        CLeaderboardRowBuffer row = SuperstarRow(100, level, percent);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
        levels.push_back(std::move(stats));
        EventManager::Instance().Dispatch();
    }
    // Everything the wallet needs: the player's level, a balance, ready
    // inventory holding seven free plays.
    void Ready() {
        ASSERT_NO_FATAL_FAILURE(GiveLevel(4, 35));
        Balance(1200, 80);
        PublishBank(&bank);
        ASSERT_NO_FATAL_FAILURE(Own({{1, 7}}));
        ASSERT_EQ(inventory->GetPlayTokens(), 7u);
        // Reading the calls also empties the log, so a test starts without the lines caused by
        // this preparation.
        movie.Calls();
    }
    // Sets an absolute end time: 90 * 60000 gives a pass that ends an hour and a half after kNow.
    void PartyPassLeft(i64 ms) { inventory->GetPlayPass().SetEndTime(kNow + ms); }
    // What the clip's "isShowing" answers.
    void Showing(const FlashKit::Value& answer) { movie.movie->SetVariable("root.showing", answer); }
    // One frame: the update first, then the events it posted, then the calls both have caused. The
    // default step of 0.5 is exact in binary, so many frames add up without rounding error.
    Lines Tick(f32 dt = 0.5f) {
        movie.ui->Update(dt);
        EventManager::Instance().Dispatch();
        return movie.Calls();
    }
    void Post(const char* event) {
        EventManager::Instance().Post(CEventName(event), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // Shows the wallet and drops the calls of that frame.
    void ShowNow() {
        CGameUIWallet::SetSessionWalletWanted(true);
        Tick();
        ASSERT_TRUE(wallet->IsShown());
    }

    CTestClock clock{kNow};
    CBankBalance bank;
    CPlayerServices services;
    CQueuedLeaderboards boards;
    CGamePlayers* players = nullptr;
    // Owns the statistics made by GiveLevel. They refer to players, so this must be cleared before
    // CGamePlayers::Destroy.
    std::vector<std::unique_ptr<CPlayerStatistics>> levels;
    CGameUIElementMovie movie;
    CGameUIWallet* wallet = nullptr;
};

// What the wallet sends after Ready, in order: level 4, 35 percent, 80 cash, 7 free plays, 1200
// coins, and a last argument that is undefined.
const std::string kBalances = "updateBalances(u4, u35, i80, i7, i1200, undefined)";

// Adds the three sources one by one with the wallet wanted throughout. While one is missing the
// clip is not even asked whether it is showing.
TEST_F(GameUIWalletTest, NothingIsShownOrSentUntilPlayerBalanceAndInventoryAreThere) {
    CGameUIWallet::SetSessionWalletWanted(true);
    EXPECT_EQ(Tick(), Lines{}) << "no player";
    ASSERT_NO_FATAL_FAILURE(GiveLevel(4, 35));
    PublishBank(nullptr);
    EXPECT_EQ(Tick(), Lines{}) << "no balance";
    Balance(1200, 80);
    PublishBank(&bank);
    // Only the cache's pointer is cleared. The fixture keeps the inventory, so the same one can be
    // put back below.
    InventoryCache::SetInventory(nullptr);
    EXPECT_EQ(Tick(), Lines{}) << "no inventory";
    InventoryCache::SetInventory(inventory.get());
    // No plays were given in this test, hence i0. The order matters: balances go out before the
    // clip is shown, and the party timer follows at once, so the clip never appears with old
    // numbers.
    EXPECT_EQ(Tick(), (Lines{"updateBalances(u4, u35, i80, i0, i1200, undefined)", "isShowing()", "showWallet()",
                             "updatePartyTimer(u0, \"0m\", false)"}));
    EXPECT_TRUE(wallet->IsShown());
    EXPECT_FLOAT_EQ(wallet->GetTimer(), CGameUIWallet::kPartyTimerInterval);
}

TEST_F(GameUIWalletTest, ABoundWalletSendsCoinsAndCashOnceAndTheBalancesOnEveryChange) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    // SetUp bound the wallet before there was anything to send. Loading the movie again repeats
    // the binding with player, balance and inventory in place.
    movie.Unload();
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    wallet = movie.Element<CGameUIWallet>("Wallet");
    FlashKit::Value visible;
    movie.movie->GetVariable(&visible, "root.wallet.visible");
    EXPECT_TRUE(visible.GetBool()) << "the clip is made visible on binding";
    EXPECT_EQ(movie.Calls(), (Lines{"initVantaCoinsAndCash(i1200, i80)", kBalances, kBalances}))
        << "both listeners fire at once";
    // Coins drop from 1200 to 900. Only updateBalances is expected from here on, since
    // initVantaCoinsAndCash belongs to the binding.
    Balance(900, 80);
    Post("EVENT_PLAYER_BANK_BALANCE_UPDATED");
    EXPECT_EQ(movie.Calls(), Lines{"updateBalances(u4, u35, i80, i7, i900, undefined)"});
    Post(CGameUIWallet::kStatsReady);
    EXPECT_EQ(movie.Calls(), Lines{"updateBalances(u4, u35, i80, i7, i900, undefined)"});
    EXPECT_TRUE(wallet->WereCoinsAndCashSent());
}

TEST_F(GameUIWalletTest, TheShownWalletSendsOnlyThePartyTimerOnceAMinute) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    ASSERT_NO_FATAL_FAILURE(ShowNow());
    // The timer was set to its full interval in the frame that showed the wallet. 119 frames of
    // 0.5 leave half a second, the 120th reaches exactly zero, and the 121st goes below it and
    // sends.
    for (int i = 0; i < 119; ++i) ASSERT_EQ(Tick(), Lines{}) << i;  // 59.5 seconds
    EXPECT_EQ(Tick(), Lines{}) << "at the minute the timer is not yet below zero";
    EXPECT_EQ(Tick(), Lines{"updatePartyTimer(u0, \"0m\", false)"});
    EXPECT_EQ(Tick(), Lines{});
}

TEST_F(GameUIWalletTest, APartyPassThatStartsIsShownAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    ASSERT_NO_FATAL_FAILURE(ShowNow());
    PartyPassLeft(90 * 60000);
    // Nearly the whole minute is still on the timer, so this line comes from the pass becoming
    // active. The next frame is silent again.
    EXPECT_EQ(Tick(), Lines{"updatePartyTimer(u6, \"1h\", true)"});
    EXPECT_TRUE(wallet->IsPartyPassActive());
    EXPECT_EQ(Tick(), Lines{});
}

TEST_F(GameUIWalletTest, ThePartyTimerGivesTheShareOfADayAndTheTimeLeft) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    CLocalisation::Get().SetText("STR_PARTY_PASS_LESS_THAN_ONE_MINUTE_REMAINING", "under a minute left");
    struct SCase {
        i64 left;
        const char* hours;    // translation, or null
        const char* minutes;  // translation, or null
        std::string call;
    };
    // The share is rounded: 5 of 24 hours is 20.8 and gives u21, 90 minutes is 6.25 and gives u6,
    // and two days stop at u100 while the text still says 48h. Hours are cut to whole ones before
    // formatting, as 1.5 yields 1. The text for less than a minute arrives as its first 15
    // characters, which is why that line ends in a space.
    const SCase cases[] = {
        {90 * 60000, nullptr, nullptr, "updatePartyTimer(u6, \"1h\", true)"},
        {90 * 60000, "%.0f hours", nullptr, "updatePartyTimer(u6, \"1 hours\", true)"},
        {45 * 60000, nullptr, "%.0f min", "updatePartyTimer(u3, \"45 min\", true)"},
        {30000, nullptr, nullptr, "updatePartyTimer(u0, \"under a minute \", true)"},
        {2 * 86400000LL, nullptr, nullptr, "updatePartyTimer(u100, \"48h\", true)"},
        {1440 * 60000, nullptr, nullptr, "updatePartyTimer(u100, \"24h\", true)"},
        // A table's text that asks for more than the one number is not a format.
        {5 * 3600000, "%s%s%n", nullptr, "updatePartyTimer(u21, \"5h\", true)"},
        {5 * 3600000, "%.0f %d", nullptr, "updatePartyTimer(u21, \"5h\", true)"},
        {5 * 3600000, "100%% %.0f", nullptr, "updatePartyTimer(u21, \"100% 5\", true)"},
    };
    ASSERT_NO_FATAL_FAILURE(ShowNow());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.call);
        // Both texts are set again for each case, so that no translation carries over from the
        // case before.
        CLocalisation::Get().SetText("STR_PARTY_PASS_X_HOURS_REMAINING", c.hours ? c.hours : "");
        CLocalisation::Get().SetText("STR_PARTY_PASS_X_MINUTES_REMAINING", c.minutes ? c.minutes : "");
        PartyPassLeft(c.left);
        // A step of 61 seconds takes the timer below zero, so each case sends its line even though
        // the pass has been active since the first one.
        EXPECT_EQ(Tick(61.0f), Lines{c.call});
    }
}

TEST_F(GameUIWalletTest, OnboardingHoldsBackTheLoginRewardAndTheFreePlaysUntilTheyAreAwarded) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    ASSERT_NO_FATAL_FAILURE(ShowNow());
    Post(CGameUIWallet::kOnboardingStarted);
    EXPECT_TRUE(wallet->AreFreePlaysHidden());
    EXPECT_TRUE(wallet->IsLoginRewardHeldBack());
    // The reward is read by a query that runs on after the event, so its amount can be checked
    // only once it has finished.
    ASSERT_TRUE(RunUntil([&] { return !wallet->IsRewardQueryRunning(); }));
    EXPECT_EQ(wallet->GetInitialLoginReward(), 500);
    movie.Calls();
    EXPECT_TRUE(wallet->UpdateBalances());
    // The held reward is taken off the coins, 1200 - 500 = 700, and the seven plays are reported
    // as 0. Each of the two events below lifts one hold and leaves the other.
    EXPECT_EQ(movie.Calls(), Lines{"updateBalances(u4, u35, i80, i0, i700, undefined)"});
    Post(CGameUIWallet::kFreePlayAwarded);
    EXPECT_EQ(movie.Calls(), Lines{"updateBalances(u4, u35, i80, i7, i700, undefined)"});
    Post(CGameUIWallet::kFreeCoinsAwarded);
    EXPECT_EQ(movie.Calls(), Lines{"updateBalances(u4, u35, i80, i7, i1200, undefined)"});
}

TEST_F(GameUIWalletTest, OnlyABoundWalletListensAndUnbindingForgetsTheHold) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    movie.Unload();
    Post(CGameUIWallet::kOnboardingStarted);  // not bound: nobody listens
    EXPECT_FALSE(wallet->IsRewardQueryRunning());
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    wallet = movie.Element<CGameUIWallet>("Wallet");
    movie.Calls();
    Post(CGameUIWallet::kOnboardingStarted);
    ASSERT_TRUE(RunUntil([&] { return !wallet->IsRewardQueryRunning(); }));
    movie.Unload();
    // The element outlives the unloading of its clip, so the pointer may still be read here. After
    // the next Load the tests fetch it again.
    EXPECT_FALSE(wallet->IsLoginRewardHeldBack()) << "unbinding forgets the hold";
}

TEST_F(GameUIWalletTest, TheWalletHidesWhenNoLongerWantedAndTheGuideAsksForItToo) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    ASSERT_NO_FATAL_FAILURE(ShowNow());
    CGameUIWallet::SetSessionWalletWanted(false);
    Showing(FlashKit::Value(true));
    // Hiding asks the clip first and calls hideWallet only when the answer is true.
    EXPECT_EQ(Tick(), (Lines{"isShowing()", "hideWallet()"}));
    EXPECT_FALSE(wallet->IsShown());
    // Not wanted and not shown: the clip is no longer asked.
    EXPECT_EQ(Tick(), Lines{});
    // The channel guide's pending dialog wants it.
    CQBTVSessionState::Get().GetGuide().SetPendingDialog(true);
    Showing(FlashKit::Value(false));
    EXPECT_EQ(Tick(), (Lines{kBalances, "isShowing()", "showWallet()", "updatePartyTimer(u0, \"0m\", false)"}));
    EXPECT_TRUE(wallet->IsShown());
    // An answer that is no boolean is read as false: the clip is taken
    // as hidden already and the wallet stays shown.
    CQBTVSessionState::Get().GetGuide().SetPendingDialog(false);
    // A default value is not a boolean. The same reading lets the other tests show the wallet
    // while root.showing is still undefined.
    Showing(FlashKit::Value());
    EXPECT_EQ(Tick(), Lines{"isShowing()"});
    EXPECT_TRUE(wallet->IsShown());
}

TEST_F(GameUIWalletTest, AClipThatShowsItselfKeepsBeingAskedAndOneThatHidItselfKeepsItsTimer) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    Showing(FlashKit::Value(true));
    CGameUIWallet::SetSessionWalletWanted(true);
    for (int i = 0; i < 3; ++i) {
        // The wallet counts as shown only after it has called showWallet itself. As long as the
        // clip says it is already showing, that call is left out, so balances and question repeat
        // each frame.
        EXPECT_EQ(Tick(), (Lines{kBalances, "isShowing()"})) << i;
        EXPECT_FALSE(wallet->IsShown());
    }
    Showing(FlashKit::Value(false));
    EXPECT_EQ(Tick(), (Lines{kBalances, "isShowing()", "showWallet()", "updatePartyTimer(u0, \"0m\", false)"}));
    // To be hidden, but the clip says it is not showing: shown stays.
    CGameUIWallet::SetSessionWalletWanted(false);
    EXPECT_EQ(Tick(), Lines{"isShowing()"});
    EXPECT_TRUE(wallet->IsShown());
    // Still counted as shown, the wallet keeps its timer running and sends the party timer after
    // the question, though nobody wants it any more.
    EXPECT_EQ(Tick(61.0f), (Lines{"isShowing()", "updatePartyTimer(u0, \"0m\", false)"}));
}

TEST_F(GameUIWalletTest, DestroyingTheWalletWithItsRewardQueryRunningLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    Post(CGameUIWallet::kOnboardingStarted);
    // Makes sure the query is still under way, since the test would prove nothing if it had
    // already finished.
    ASSERT_TRUE(wallet->IsRewardQueryRunning());
    movie.Stop();  // the game UI and its elements go
    // Stop destroyed the element, so the pointer is dropped before anything can use it. TearDown
    // calls Stop a second time, which therefore has to be harmless.
    wallet = nullptr;
    EXPECT_TRUE(Settle());
}

}  // namespace
