// The channel welcome screen on a real menu movie, fed by the game UI's
// daily award read from a real inventory database: the five-day board,
// today's reward, the play-token bonus on its timeline and the rivals
// arena window.
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "channel/session/welcome_menu.h"
#include "core/event/event_manager.h"
#include "tests/channelmenus/daily_award_fixture.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// The menu member logs its calls with their arguments; its panels keep
// their "visible" member. "alt" has only the second player-card name.
const char* const kWelcomeMovie = R"JS(
root.calls = [];
function show(v) { return typeof v === 'string' ? "'" + v + "'" : String(v); }
function log(name) {
  return function () { root.calls.push(name + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
function child(owner, name) {
  var c = new Sprite();
  c.name = name;
  c.visible = true;
  c.refreshPlayerCard = log(name + '.refreshPlayerCard');
  return c;
}
function makeMember(name, cardName) {
  var m = new Sprite();
  m.name = name;
  ['populateOptions', 'updateOptions', 'menuIntro', 'menuOutro', 'buildBGInfo', 'clearOptions'].forEach(function (f) {
    m[f] = function () {};
  });
  ['populateBonusDay', 'playDailyReward', 'preparePlayTokensBonus', 'playPlayTokensBonus'].forEach(function (f) {
    m[f] = log(f);
  });
  m[cardName] = child(m, 'card');
  m.myBoardPanel = child(m, 'board');
  m.myBonusPanel = child(m, 'bonus');
  m.myDailyArenaRewardWindow = child(m, 'window');
  m.myDailyArenaRewardFooter = child(m, 'footer');
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
root.welcome = root.addChild(makeMember('welcome', 'myPlayerCard'));
root.alt = root.addChild(makeMember('alt', 'm_welcomePlayerCardController'));
)JS";

// Lets the movie kit be held as a member instead of a base. The using lines make the fixture's
// protected methods callable from outside, and TestBody is defined only because the gtest base
// leaves it pure virtual.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The clock, the seasons and the kill switch the screen reads from above.
class CSessionHost final : public IQBTVSessionHost {
public:
    i64 GetRemoteTimeMs() override { return now; }
    bool HasRivalsSeason(bool lastEnded) override { return lastEnded ? endedSeason : currentSeason; }
    // The clock moves only when a test steps it, so every time in the tests counts from this value
    // in milliseconds.
    i64 now = 1000000;
    bool currentSeason = false;
    bool endedSeason = false;
};
class CGuideHost final : public IGuideHost {
public:
    // Service 16 is the only one a test can switch off; the others are always reported as
    // available.
    bool IsServiceAvailable(u32 service) override { return service != 16 || seasonsService; }
    bool seasonsService = true;
};

// The level lives in a global because the level source is a plain function pointer and cannot
// carry a fixture.
u32 g_uLevel = 0;
u32 Level() { return g_uLevel; }

class WelcomeMenu : public ::testing::Test, public CDailyAwardWorld {
protected:
    // Builds the world from the bottom up: databases, hosts, movie, then the game UI that the menu
    // reads its award from. The menu itself is left to MakeMenu, so that a test can load the award
    // first or leave it out.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartAwards());
        // The arena unlocks at level 12 under id 17. LoadAward waits for this row, and the arena
        // conditions test works around it with levels 11 and 12.
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "CREATE TABLE UIUnlockLevel(UIName TEXT, UnlockLevel INTEGER, Id INTEGER);"
                      "INSERT INTO UIUnlockLevel VALUES('RivalsArena', 12, 17);");
        IQBTVSessionHost::Install(&session);
        IGuideHost::Install(&guide);
        // Level 20 is above the 12 the arena needs, so the level blocks nothing unless a test
        // lowers it.
        g_uLevel = 20;
        OverviewPlayerLevel::SetSource(&Level);
        kit.SetUp();
        movie = kit.Load(kWelcomeMovie, "UI/Welcome.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        ui = std::make_unique<CGameUI>();
        CommonCallbacks::SetGameUI(ui.get());
        EventManager::Instance().Subscribe("EVENT_QBTV_WELCOME_ENTERED", EventDelegate(this, &WelcomeMenu::OnEntered));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_QBTV_WELCOME_ENTERED", EventDelegate(this, &WelcomeMenu::OnEntered));
        // The menu goes before the game UI and the movie it uses, and the hosts are taken down
        // only when nothing is left that could ask them.
        menu.reset();
        CommonCallbacks::SetGameUI(nullptr);
        ui.reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        OverviewPlayerLevel::SetSource(nullptr);
        IGuideHost::Install(nullptr);
        IQBTVSessionHost::Install(nullptr);
        StopAwards();
    }
    void OnEntered(u32, u32, u32, uptr) { ++entered; }

    // The award loaded into the game UI's own model, and the unlock levels.
    void LoadAward() {
        // An ASSERT inside a helper returns from that helper only; this wrapper makes the failure
        // end LoadAward too, and the tests wrap LoadAward for the same reason.
        ASSERT_NO_FATAL_FAILURE(Load(&ui->GetDailyAward()));
        // The unlock levels arrive from the database some time later, and only while the game UI
        // is being updated, so the wait has to drive Update itself.
        ASSERT_TRUE(RunUntil([&] {
            ui->Update(0.016f);
            return ui->GetUnlockLevels().IsLoaded();
        }));
        ASSERT_EQ(ui->GetUIUnlockLevel(17), 12u);
    }
    // Makes a menu bound to one of the movie's two members and enters it. The binding must be in
    // place before CreateRenderMember, and the member before OnEnter, which hides the panels on
    // it.
    void MakeMenu(const char* member = "welcome") {
        menu = std::make_unique<CQBTVWelcomeMenu>();
        menu->id.Assign("QBTVWelcomeMenu");
        auto* data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        data->Bind("UI/Welcome.swf", member);
        menu->CreateRenderMember();
        menu->OnEnter(nullptr, 0);
        // Drops whatever creating and entering the menu logged, so a test sees only the calls made
        // after it.
        MovieCallLog::Clear(movie);
    }
    bool Visible(const char* member, const char* panel) {
        Value v;
        movie->GetVariable(&v, (std::string("root.") + member + "." + panel + ".visible").c_str());
        return v.GetBool();
    }
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }
    // Moves the session clock by the given time, while the frame time passed to Update stays 0.016
    // s. The timeline follows the clock, so Step(8000) is one update that finds itself 8 s later.
    void Step(i64 ms = 16) {
        session.now += ms;
        menu->Update(0.016f, 0);
        // Delivers what Update has just posted; without it the entered count would lag behind.
        EventManager::Instance().Dispatch();
    }
    void Select() {
        SMenuInput input;
        input.code = SMenuInput::kSelect;
        menu->HandleInput(&input, 0, false);
    }

    CKit kit;
    Movie* movie = nullptr;
    u32 movieId = 0;
    CSessionHost session;
    CGuideHost guide;
    std::unique_ptr<CGameUI> ui;
    std::unique_ptr<CQBTVWelcomeMenu> menu;
    // Counts the welcome-entered events, which the menu posts on each attempt to show its content.
    u32 entered = 0;
};

TEST_F(WelcomeMenu, TheBoardAndTodaysRewardComeFromTheDailyAward) {
    Awards(kFiveDays);
    databases.AddItem("PlayerCard", 31, "Neon Card", "A card");
    // Type 2, item 31, one piece. The shop knows the item, so the board shows its name; day 4's
    // item has no shop entry and shows its count, '2', instead.
    PackItem(20, 2, 31, 1);  // day 2: a player card the shop resolves
    PackItem(40, 5, 44, 2);  // day 4: an item of another kind
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    // Entering hides every panel but the player card, until there is content to show.
    for (const char* panel : {"myBoardPanel", "myBonusPanel", "myDailyArenaRewardWindow", "myDailyArenaRewardFooter"})
        EXPECT_FALSE(Visible("welcome", panel)) << panel;
    EXPECT_TRUE(Visible("welcome", "myPlayerCard")) << "the card keeps its visibility";

    DailyAward(2);
    Acquire(31, 2, 1, "Neon Card");
    Step();
    EXPECT_TRUE(menu->IsContentShown());
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    EXPECT_EQ(entered, 1u);
    EXPECT_EQ(menu->GetTodayAward().m_uDay, 2u);
    const std::string image = menu->GetTodayAward().m_tItems.m_aItems[0].m_szImage.c_str();
    ASSERT_EQ(image.rfind("img://", 0), 0u);
    // The order matters as well as the content: five board rows, then today's reward, then the
    // bonus. Rows and the reward count from 0, so day 2 is index 1, and days without a typed item
    // pass -1 with their amount as text.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "populateBonusDay(0, 'STR_DAY_X', -1, '100')",
                           "populateBonusDay(1, 'STR_DAY_X', 2, 'Neon Card')",
                           "populateBonusDay(2, 'STR_DAY_X', -1, '200')",
                           "populateBonusDay(3, 'STR_DAY_X', 5, '2')",
                           "populateBonusDay(4, 'STR_DAY_X', -1, '500')",
                           "playDailyReward(1, 2, 'Neon Card', '" + image + "')",
                           "preparePlayTokensBonus(0)",
                       }));
    for (const char* panel : {"myPlayerCard", "myBoardPanel", "myBonusPanel"}) EXPECT_TRUE(Visible("welcome", panel));
    EXPECT_FALSE(Visible("welcome", "myDailyArenaRewardWindow"));
    EXPECT_FALSE(Visible("welcome", "myDailyArenaRewardFooter")) << "no season running";
    MovieCallLog::Clear(movie);
    Step();
    EXPECT_TRUE(Calls().empty()) << "shown once";
    EXPECT_EQ(entered, 1u);
}

TEST_F(WelcomeMenu, DayZeroAndOneBothShowDayOne) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    for (u32 day : {0u, 1u}) {
        SCOPED_TRACE(day);
        // Day 0 is what the award holds before any daily award was announced; both days must come
        // out as day 1, index 0 on the board.
        if (day == 1) DailyAward(1);
        // A menu shows its content once, so each case needs a new one.
        MakeMenu();
        // The coins notification is enough to mark the award as new, which lets the menu show its
        // content without naming a reward.
        Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
        Step();
        EXPECT_EQ(menu->GetTodayAward().m_uDay, 1u);
        const std::vector<std::string> calls = Calls();
        ASSERT_EQ(calls.size(), 7u);
        // Index 5 is the call right after the five board rows. The type -2 stands for no item
        // found, distinct from -1 for an untyped one.
        EXPECT_EQ(calls[5], "playDailyReward(0, -2, '', '')") << "nothing typed and resolved: the defaults";
    }
}

// The walk looks at the items in order. It skips a typed item that is not resolved, takes an
// untyped one but goes on, and stops at the first typed and resolved one, which replaces what was
// taken before.
TEST_F(WelcomeMenu, TheRewardWalkTakesUntypedItemsAndStopsAtAResolvedOne) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    // Today's pack as the walk sees it: a typed item without shop data, an
    // untyped one, a resolved highway, then an untyped one past the stop.
    SDailyAward today;
    CRewardPackItem item;
    item.m_iItemType = 3;
    item.m_szCountText.Assign("unresolved");
    today.m_tItems.PushBack(item);
    item.m_iItemType = -1;
    item.m_szCountText.Assign("loose");
    today.m_tItems.PushBack(item);
    item.m_iItemType = 3;
    item.m_bResolved = true;
    item.m_szCountText.Assign("Lava Road");
    item.m_szImage.Assign("img://road");
    today.m_tItems.PushBack(item);
    // The item is reused from one push to the next, so it is made anew here to drop the resolved
    // flag and the image of the highway.
    item = CRewardPackItem();
    item.m_iItemType = -1;
    item.m_szCountText.Assign("after");
    today.m_tItems.PushBack(item);
    struct SCase {
        // How many of the four items the walk may see. With 0 it keeps the defaults, with 2 it
        // skips 'unresolved' and keeps 'loose', and with 4 it stops at 'Lava Road' and never
        // reaches 'after'.
        u32 items;
        const char* call;
    };
    for (const SCase c : {SCase{0, "playDailyReward(0, -2, '', '')"}, SCase{2, "playDailyReward(0, -1, 'loose', '')"},
                          SCase{4, "playDailyReward(0, 3, 'Lava Road', 'img://road')"}}) {
        SCOPED_TRACE(c.items);
        SDailyAward cut = today;
        // Lowering the count is enough to cut the list: the later items stay in the array but are
        // out of the walk's range.
        cut.m_tItems.m_uCount = c.items;
        // The getter is const, so the cast writes the prepared award straight into the menu, which
        // gives item mixes that need no database rows.
        const_cast<SDailyAward&>(menu->GetTodayAward()) = cut;
        MovieCallLog::Clear(movie);
        menu->PopulateDailyReward();
        const std::vector<std::string> calls = Calls();
        ASSERT_EQ(calls.size(), 7u);
        EXPECT_EQ(calls[5], c.call);
    }
}

TEST_F(WelcomeMenu, ThePlayTokenBonusPlaysOnTheTimeline) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    // Six play tokens are both a reason to show the content and the amount passed to the bonus
    // calls.
    Acquire(1, 0, 6, "Play Tokens");
    Step();
    ASSERT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    EXPECT_EQ(Calls().back(), "preparePlayTokensBonus(6)");
    MovieCallLog::Clear(movie);
    // The first step took 16 ms, so this update runs at 8.016 s and the next one at 10.016 s, just
    // past the 10 s at which the bonus plays.
    Step(8000);
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward)) << "under 10 s";
    Step(2000);
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepBonus));
    EXPECT_EQ(Calls(), std::vector<std::string>{"playPlayTokensBonus(6)"});
    // At 40.016 s the 20 s mark for the arena window is long past, but without a season the menu
    // stays on the bonus.
    Step(30000);
    EXPECT_EQ(Calls().size(), 1u) << "played once";
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepBonus)) << "no arena season";
}

TEST_F(WelcomeMenu, WithoutABonusSelectGoesStraightToTheArenaWindow) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    // A season that has ended is enough for the arena reward window, though not for the footer.
    session.endedSeason = true;
    MakeMenu();
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    Step();
    ASSERT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    EXPECT_EQ(Calls().back(), "preparePlayTokensBonus(0)");
    // Select does not wait for the timeline. With 0 tokens there is no bonus to play, so the bonus
    // step is passed over and the arena window opens at once.
    Select();
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepArena));
    EXPECT_TRUE(Visible("welcome", "myDailyArenaRewardWindow"));
    EXPECT_FALSE(Visible("welcome", "myBoardPanel"));
    EXPECT_FALSE(Visible("welcome", "myBonusPanel"));
    // Looks through the whole log, since the bonus must not have been played at any point on the
    // way.
    for (const std::string& call : Calls()) EXPECT_EQ(call.find("playPlayTokensBonus"), std::string::npos);
}

// The thresholds of 10 and 20 are compared with the seconds field, not with the total time.
// Content first shown at 61 s therefore still waits until 70 s for the bonus and 80 s for the
// arena window, instead of running through both at once.
TEST_F(WelcomeMenu, TheTimelineCountsTheSecondsWithinEachMinute) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    session.endedSeason = true;
    MakeMenu();
    Acquire(1, 0, 3, "Play Tokens");
    Step(61000);  // shown at 61 s since entering: the seconds field reads 1
    ASSERT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    Step(8000);  // 69 s: 9
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    Step(1000);  // 70 s: 10
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepBonus));
    Step(9000);  // 79 s: 19
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepBonus));
    Step(1000);  // 80 s: 20, with the arena window's condition
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepArena));
}

// Both panels need service 16 and at least level 12; equal is enough, 11 is not. Beyond that the
// footer needs a running season, while the reward window takes a running or an ended one.
TEST_F(WelcomeMenu, TheArenaConditions) {
    struct SCase {
        const char* name;
        bool service;
        u32 level;
        bool current, ended;
        bool footer, reward;
    };
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    for (const SCase& c : {SCase{"both", true, 12, true, true, true, true},
                           SCase{"killed", false, 20, true, true, false, false},
                           SCase{"below the level", true, 11, true, true, false, false},
                           SCase{"ended only", true, 12, false, true, false, true},
                           SCase{"no season", true, 30, false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        // The menu is made once and only the hosts change, so each answer must be worked out from
        // the current values, not remembered from entering.
        guide.seasonsService = c.service;
        g_uLevel = c.level;
        session.currentSeason = c.current;
        session.endedSeason = c.ended;
        EXPECT_EQ(menu->IsArenaFooterAvailable(), c.footer);
        EXPECT_EQ(menu->IsArenaRewardAvailable(), c.reward);
    }
}

TEST_F(WelcomeMenu, NoRewardTodayShowsTheArenaWindowOrNothing) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    Step();
    Step();
    EXPECT_FALSE(menu->IsContentShown());
    // With the award loaded but nothing new in it, each update tries again and posts the entered
    // event again, so two steps make two.
    EXPECT_EQ(entered, 2u) << "the attempt repeats every update";
    EXPECT_TRUE(Calls().empty());
    // The season is asked for at every attempt, so one that starts while the screen is open still
    // brings up the window.
    session.currentSeason = true;
    Step();
    EXPECT_TRUE(menu->IsContentShown());
    // Content shown and step none go together here, so the step alone does not tell whether
    // anything is on the screen.
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepNone)) << "the arena window first: the step stays";
    EXPECT_TRUE(Visible("welcome", "myDailyArenaRewardWindow"));
    EXPECT_TRUE(Visible("welcome", "myPlayerCard"));
    // The footer stays hidden on this path even though a season is running.
    EXPECT_FALSE(Visible("welcome", "myDailyArenaRewardFooter"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WelcomeMenu, LeavingPostsTheExitThatClearsTheAwardsFlagsAndShowsAgainOnReturn) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu();
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    Step();
    ASSERT_TRUE(menu->IsContentShown());
    Post("EVENT_PLAYER_SUPERSTAR_STATS_READY", nullptr);
    // The card is refreshed as long as the menu is entered, which the same event after OnExit
    // contrasts with.
    EXPECT_EQ(Calls().back(), "card.refreshPlayerCard()");
    menu->OnExit(nullptr, 0);
    // The exit only posts its event; the award's flags are cleared when it is dispatched.
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(menu->IsContentShown());
    EXPECT_FALSE(ui->GetDailyAward().HasNewAward()) << "the award heard EVENT_QBTV_WELCOME_EXITED";
    MovieCallLog::Clear(movie);
    Post("EVENT_PLAYER_SUPERSTAR_STATS_READY", nullptr);
    EXPECT_TRUE(Calls().empty()) << "no longer listening";
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepNone));
    // The award is no longer new after the exit, so the second display needs another reason, here
    // a running season.
    session.currentSeason = true;
    Step();
    EXPECT_TRUE(menu->IsContentShown()) << "the first display is made anew";
}

TEST_F(WelcomeMenu, TheSecondPlayerCardNameAndNoMovie) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(LoadAward());
    MakeMenu("alt");
    Post("EVENT_PLAYER_SUPERSTAR_STATS_READY", nullptr);
    // Proves that the card was found under its second name, since this member has no myPlayerCard.
    EXPECT_EQ(Calls(), std::vector<std::string>{"card.refreshPlayerCard()"});
    // Without a movie member the steps still move.
    menu = std::make_unique<CQBTVWelcomeMenu>();
    // This menu was given no render data, so there is no member for it to call.
    menu->CreateRenderMember();
    menu->OnEnter(nullptr, 0);
    MovieCallLog::Clear(movie);
    Acquire(1, 0, 2, "Play Tokens");
    Step();
    EXPECT_EQ(menu->GetStep(), u32(CQBTVWelcomeMenu::kStepReward));
    Step(10000);
    // At 10.016 s the bonus counts as played although no movie call was made: the progress depends
    // on the clock and the award, not on the movie.
    EXPECT_TRUE(menu->IsTokensBonusPlayed());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WelcomeMenu, NothingIsShownBeforeTheAwardIsLoaded) {
    MakeMenu();
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    Step();
    EXPECT_FALSE(menu->IsContentShown());
    // Before the award is loaded the menu does not even attempt to show anything, unlike a loaded
    // award without a reward, where each update posts the event.
    EXPECT_EQ(entered, 0u);
    menu->AddLegendItem("2", "STR_BACK");
    // Setting up the legend discards the entry added just before and leaves a single select entry
    // on button "1".
    menu->SetupLegend(0);
    ASSERT_EQ(menu->GetLegendCount(), 1u) << "the one entry replaces the legend";
    EXPECT_STREQ(menu->GetLegendItems()[0].button.c_str(), "1");
    EXPECT_STREQ(menu->GetLegendItems()[0].text.c_str(), "STR_SELECT");
}

}  // namespace
