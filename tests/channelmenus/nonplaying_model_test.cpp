// The non-playing model without the shop: song goals, the rivals standings
// and their movement, the message panel, and the content the spinner hides,
// on a real movie whose functions write down their calls and the real event
// manager.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/support/events_heard.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/channel_nonplaying_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Row = NonPlayingHooks::SAwardRow;
using Result = CQBTVNonPlayingModel::SRivalsResult;

// Exactly one of the two flags is set. The rival index selects the entry in a result's rival
// totals; the local row uses -1, since its totals come from the own total instead.
Row Award(const char* name, bool local, i32 rival) {
    Row r;
    r.m_szName.Assign(name);
    r.m_bLocal = local ? 1 : 0;
    r.m_bOther = local ? 0 : 1;
    r.m_iRivalIndex = rival;
    return r;
}

// The rivals have to fit into m_auRivalTotals, as the loop copies them without a limit; the tests
// pass two at most. The third argument matters only to HasRivalsScore, so it defaults to a value
// that counts as a score.
Result Totals(u32 own, std::vector<u32> rivals, u32 second = 1) {
    Result r;
    r.m_uOwnTotal = own;
    r.m_uSecond = second;
    for (u32 i = 0; i < rivals.size(); ++i) r.m_auRivalTotals[i] = rivals[i];
    r.m_uRivalCount = u32(rivals.size());
    return r;
}

class NonPlayingModel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        model.Initialise();
    }
    CQBTVNonPlayingModel model;
};

// With three goals held, 5 is not below the count and is left out of the list, but it is still
// remembered as the last one. Clearing resets both the list and the last goal.
TEST_F(NonPlayingModel, AchievedGoalsAreKeptOnlyBelowTheHeldCountAndUpToTwenty) {
    const u32 medals[] = {1, 2, 3};
    model.SetSongGoals(medals, 3);
    const u32 five = 5;
    model.OnSongGoalAchieved(&five, 1);
    EXPECT_TRUE(model.GetAchievedGoals().empty());
    EXPECT_EQ(model.GetLastAchievedGoal(), 5);

    // The round brackets make 21 elements of value 1; braces would make a vector of the two
    // elements 21 and 1. It also shows that repeated goals are kept, up to the limit of twenty.
    std::vector<u32> many(21, 1);
    model.OnSongGoalAchieved(many.data(), u32(many.size()));
    EXPECT_EQ(model.GetAchievedGoals().size(), 20u);
    model.ClearAchievedGoals();
    EXPECT_TRUE(model.GetAchievedGoals().empty());
    EXPECT_EQ(model.GetLastAchievedGoal(), -1);
}

// The last goal staying at -1 shows that the whole notification is ignored, unlike a goal number
// that is too high, which still updates it. Each condition is checked alone before both are met.
TEST_F(NonPlayingModel, GoalNotificationsNeedHeldGoalsAndTheChannelMode) {
    const u32 one = 1;
    model.OnSongGoalAchieved(&one, 1);  // no goals held
    EXPECT_EQ(model.GetLastAchievedGoal(), -1);
    const u32 medals[] = {1, 2};
    model.SetSongGoals(medals, 2);
    model.SetChannelMode(false);
    model.OnSongGoalAchieved(&one, 1);
    EXPECT_EQ(model.GetLastAchievedGoal(), -1);
    model.SetChannelMode(true);
    model.OnSongGoalAchieved(&one, 1);
    EXPECT_EQ(model.GetAchievedGoals(), std::vector<u32>{1});
}

// The first result holds the earlier totals and the second the current ones. A rise from 120 to
// 150 gives 30 points. Without earlier rivals the previous total takes the current 150, but the
// points are the full 150 and not the difference of 0. Without current rivals everything is 0, so
// the earlier 120 does not become a loss.
TEST_F(NonPlayingModel, StandingsTotalsAndPoints) {
    struct SCase {
        const char* what;
        Result a, b;
        u32 total, previous;
        i32 points;
    } cases[] = {
        {"rose", Totals(0, {120}), Totals(0, {150}), 150, 120, 30},
        {"no previous rivals", Totals(0, {}), Totals(0, {150}), 150, 150, 150},
        {"no current rivals", Totals(0, {120}), Totals(0, {}), 0, 0, 0},
    };
    for (const SCase& c : cases) {
        const Row rows[] = {Award("rival", false, 0)};
        // Award rows and results have to be set before BuildRivalsStandings, which combines the
        // two. Each case sets both again, so nothing carries over from the one before.
        model.SetAwardRows(rows, 1);
        model.SetRivalsResults(&c.a, &c.b);
        model.BuildRivalsStandings();
        ASSERT_EQ(model.GetStandings().size(), 1u) << c.what;
        const auto& s = model.GetStandings()[0];
        EXPECT_EQ(s.m_uTotal, c.total) << c.what;
        EXPECT_EQ(s.m_uPreviousTotal, c.previous) << c.what;
        EXPECT_EQ(s.m_iPoints, c.points) << c.what;
        EXPECT_STREQ(s.m_szName.c_str(), "rival");
        EXPECT_EQ(s.m_uPlace, 1u);
    }
}

// Both have 200 now, and the local row is listed first although it comes second in the award rows.
// Its points come from the own totals, 200 - 90 = 110, and its rival ID is 1000 because it has no
// index of its own.
TEST_F(NonPlayingModel, TheLocalRowTakesTheOwnTotalsAndWinsTies) {
    const Row rows[] = {Award("other", false, 0), Award("me", true, -1)};
    model.SetAwardRows(rows, 2);
    const Result a = Totals(90, {100}), b = Totals(200, {200});
    model.SetRivalsResults(&a, &b);
    model.BuildRivalsStandings();
    const auto& s = model.GetStandings();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_STREQ(s[0].m_szName.c_str(), "me");
    EXPECT_EQ(s[0].m_iRivalId, 1000);
    EXPECT_EQ(s[0].m_iPoints, 110);
    EXPECT_EQ(s[0].m_uPlace, 2u);  // its place in award order
    EXPECT_STREQ(s[1].m_szName.c_str(), "other");
}

// Movement is 2 for a rise, 3 for a fall and 1 for no change. It follows the rank and not the
// total: "me" goes from 300 to 350 and still counts as fallen, because rival 1 has overtaken it.
TEST_F(NonPlayingModel, MovementComparesThePreviousRankingWithTheCurrentOne) {
    // Before: me 300, rival 0 200, rival 1 100 (third). Now: rival 1 400
    // (first), me 350 (second), rival 0 250 (third).
    const Row rows[] = {Award("me", true, -1), Award("zero", false, 0), Award("one", false, 1)};
    model.SetAwardRows(rows, 3);
    const Result a = Totals(300, {200, 100}), b = Totals(350, {250, 400});
    model.SetRivalsResults(&a, &b);
    model.BuildRivalsStandings();
    const auto& s = model.GetStandings();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_STREQ(s[0].m_szName.c_str(), "one");
    EXPECT_EQ(s[0].m_uMovement, 2u);
    EXPECT_STREQ(s[1].m_szName.c_str(), "me");
    EXPECT_EQ(s[1].m_uMovement, 3u);
    EXPECT_STREQ(s[2].m_szName.c_str(), "zero");
    EXPECT_EQ(s[2].m_uMovement, 3u);

    // These earlier totals equal the current ones, so both rankings agree and each row must report
    // 1.
    const Result same = Totals(350, {250, 400});
    model.SetRivalsResults(&same, &b);
    model.BuildRivalsStandings();
    for (const auto& r : model.GetStandings()) EXPECT_EQ(r.m_uMovement, 1u) << r.m_szName.c_str();
}

// Each input is left out in turn: first the award rows, then the second leaderboard. In both cases
// the standings are empty rather than partly filled.
TEST_F(NonPlayingModel, StandingsNeedBothLeaderboardsAndAwardRows) {
    const Result a = Totals(1, {2}), b = Totals(3, {4});
    model.SetRivalsResults(&a, &b);
    model.BuildRivalsStandings();
    EXPECT_TRUE(model.GetStandings().empty());
    const Row rows[] = {Award("me", true, -1)};
    model.SetAwardRows(rows, 1);
    model.SetRivalsResults(&a, nullptr);
    model.BuildRivalsStandings();
    EXPECT_TRUE(model.GetStandings().empty());
    // The score depends on the first result alone. It is present here although the second result
    // is null, and absent below, where the first result has 0 and the second one still has 1.
    EXPECT_TRUE(model.HasRivalsScore());
    const Result zero = Totals(1, {2}, 0);
    model.SetRivalsResults(&zero, &b);
    EXPECT_FALSE(model.HasRivalsScore());
}

TEST_F(NonPlayingModel, APanelFollowsTheMessageKindAndAnEmptyFeedShowsTheSpinner) {
    NonPlayingHooks::SFeedMessage m;
    m.m_uKind = 1;
    const char* texts[] = {"main", "details", "line", "sub"};
    for (u32 i = 0; i < 4; ++i) m.m_aszText[i].Assign(texts[i]);
    m.m_aszImage[0].Assign("art/bg.img");
    m.m_aszImage[2].Assign("art/icon.img");
    m.m_abFlags[0] = 1;
    // This is a reference to the model's own panel, so the changes OnFeedChanged makes later are
    // visible through it.
    CNonPlayingMessagePanel& p = model.GetMessagePanel();
    p.Fill(m);
    EXPECT_STREQ(p.m_szMainText.c_str(), "main");
    EXPECT_STREQ(p.m_szMoreDetails.c_str(), "details");
    EXPECT_TRUE(p.m_szTrackDetails.IsEmpty());
    EXPECT_STREQ(p.m_szLineText.c_str(), "line");
    EXPECT_STREQ(p.m_szSubText.c_str(), "sub");
    EXPECT_STREQ(p.m_szBackground.c_str(), "img://art/bg.img");
    EXPECT_TRUE(p.m_szBanner.IsEmpty());
    EXPECT_STREQ(p.m_szIcon.c_str(), "img://art/icon.img");
    EXPECT_EQ(p.m_bShowDiamond, 1);
    EXPECT_EQ(p.m_bShowSpinner, 0);

    m.m_uKind = 0;
    // The panel is filled again without being cleared, so details left behind from kind 1 would be
    // found.
    p.Fill(m);
    EXPECT_STREQ(p.m_szTrackDetails.c_str(), "details");
    EXPECT_TRUE(p.m_szMoreDetails.IsEmpty());

    model.OnFeedChanged();  // no services: no message
    EXPECT_TRUE(p.m_szMainText.IsEmpty());
    EXPECT_TRUE(p.m_szBackground.IsEmpty());
    EXPECT_EQ(p.m_bShowDiamond, 0);
    EXPECT_EQ(p.m_bShowSpinner, 1);
}

// The marketing service and the overview feed as the panel's request meets
// them: the items it delivers and what the feed was asked to do.
class CFeed final : public NonPlayingHooks::IServices {
public:
    u32 ReadAwardRows(Row*, u32) override { return 0; }
    bool IsGameTypeActive() override { return true; }
    bool ReadFeedMessage(NonPlayingHooks::SFeedMessage&) override { return false; }
    u32 GetFeedMessageId() override { return wanted; }
    // The answer arrives inside the call itself: the items are handed over until the panel refuses
    // one, then the result follows. That is why the test can check the finished state right after
    // Request.
    bool RequestMarketingMessage(u32 id, CNonPlayingMessagePanel& panel) override {
        asked.push_back(id);
        for (const auto& item : items)
            if (!panel.OnItem(item)) break;
        if (answer) panel.OnDone(result);
        return true;
    }
    void QueryCatalog(const NonPlayingHooks::SMarketingMessage& m) override { catalog.push_back(m.m_uId); }
    void BuildTiles() override { ++tiles; }
    u32 wanted = 7;
    u32 result = 1;
    bool answer = true;
    std::vector<NonPlayingHooks::SMarketingMessage> items;
    std::vector<u32> asked, catalog;
    u32 tiles = 0;
};

NonPlayingHooks::SMarketingMessage Message(u32 id) {
    NonPlayingHooks::SMarketingMessage m;
    m.m_uId = id;
    return m;
}

// The catalogue is asked only when the request succeeds and the kept item has the ID the feed
// wants, which is 7. Another ID, a result of 0 or no item at all leads to the tiles instead.
TEST_F(NonPlayingModel, TheMessageRequestHandsTheFeedsMessageToItsCatalogueOrBuildsTheTiles) {
    CFeed feed;
    NonPlayingHooks::SetServices(&feed);
    struct SCase {
        const char* what;
        std::vector<u32> ids;
        u32 result;
        u32 catalog, tiles;
    } cases[] = {
        {"the feed's message", {7, 8}, 1, 1, 0},
        {"another message", {8}, 1, 0, 1},
        {"a failed request", {7}, 0, 0, 1},
        {"no message", {}, 1, 0, 1},
    };
    CNonPlayingMessagePanel& panel = model.GetMessagePanel();
    for (const SCase& c : cases) {
        feed.items.clear();
        for (u32 id : c.ids) feed.items.push_back(Message(id));
        feed.result = c.result;
        feed.catalog.clear();
        feed.tiles = 0;
        // The old text makes the clearing visible, since an untouched panel could be empty anyway.
        // The spinner stays on in all four cases because none of them fills in a message.
        panel.m_szMainText.Assign("old");
        panel.Request();
        EXPECT_TRUE(panel.m_szMainText.IsEmpty()) << c.what;
        EXPECT_EQ(panel.m_bShowSpinner, 1) << c.what;
        EXPECT_EQ(feed.catalog.size(), c.catalog) << c.what;
        EXPECT_EQ(feed.tiles, c.tiles) << c.what;
        EXPECT_EQ(panel.GetMessageCount(), 0u) << c.what;
        EXPECT_FALSE(panel.IsRequestPending()) << c.what;
    }
    // The list of requests is not cleared between the cases, so it holds one entry for each. All
    // ask for 7, whatever the earlier answer was.
    EXPECT_EQ(feed.asked, (std::vector<u32>{7, 7, 7, 7}));
    // Only the first item is kept: a second of the feed's id is not asked for.
    feed.items = {Message(8), Message(7)};
    feed.catalog.clear();
    panel.Request();
    EXPECT_TRUE(feed.catalog.empty());
    // The feed is a local object and this fixture has no TearDown, so the hooks must let go of it
    // here. The checks above are EXPECTs, which do not leave the test early; an ASSERT could skip
    // this line.
    NonPlayingHooks::SetServices(nullptr);
}

TEST_F(NonPlayingModel, AChannelChangeRequestClearsTheRival) {
    // The rival is set first so that the later check cannot pass on the starting value alone.
    model.SetRivalPresent(true);
    EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(model.IsRivalPresent());
}

// The results movie: "_root.HideContent" and "_root.ShowContent" write
// themselves down.
const char* const kResultsMovie = R"JS(
root.calls = [];
root.HideContent = function () { root.calls.push('HideContent'); };
root.ShowContent = function () { root.calls.push('ShowContent'); };
)JS";

struct SBlur {
    std::string event;
    u32 state = 0, value = 0;
};

class NonPlayingContent : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kResultsMovie);
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        model.Initialise();
    }
    void TearDown() override {
        if (id) CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    void Post(const char* event) {
        EventManager::Instance().Post(CEventName(event), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    FlashKit::Movie* movie = nullptr;
    u32 id = 0;
    CQBTVNonPlayingModel model;
};

TEST_F(NonPlayingContent, ContentShownAgainOnTheResultsScreenCallsShowContentAndBlursOnce) {
    // Values are copied only from a payload of the expected type. Otherwise both stay at 0, so the
    // 1 and 32 expected below can come only from a real blur event.
    CEventsHeard<SBlur> heard({"EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"}, [](SBlur& s, u32 kind, uptr value) {
        if (const auto* b = PayloadAs<CEventDataVideoTransitionChangeBlurState>(kind, value)) {
            s.state = b->m_uState;
            s.value = b->m_uValue;
        }
    });
    model.BindMovie(id);
    // Both the bound movie and the results screen are needed for the calls; the next test leaves
    // out one at a time.
    model.SetResultsScreenShown(true);
    Post("EVENT_SCHEDULED_ASSET_HIDE");
    Post("EVENT_SCHEDULED_ASSET_HIDE");  // already hidden: nothing
    EXPECT_EQ(MovieCallLog::Read(movie), std::vector<std::string>{"HideContent"});
    // Clearing the log separates the two halves, so the second check sees the show calls alone.
    MovieCallLog::Clear(movie);
    Post("EVENT_SCHEDULED_ASSET_SHOW");
    Post("EVENT_SCHEDULED_ASSET_SHOW");
    EXPECT_EQ(MovieCallLog::Read(movie), std::vector<std::string>{"ShowContent"});
    // The count covers all four posts, so hiding and the repeated show add no blur of their own.
    // It is an ASSERT because the lines below index the first entry.
    ASSERT_EQ(heard.Count("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"), 1u);
    EXPECT_EQ(heard.seen[0].state, 1u);
    EXPECT_EQ(heard.seen[0].value, 32u);
}

TEST_F(NonPlayingContent, WithoutTheResultsScreenOrAMovieNothingIsCalled) {
    CEventsHeard<SBlur> heard({"EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"}, nullptr);
    model.BindMovie(id);
    Post("EVENT_SCHEDULED_ASSET_HIDE");
    Post("EVENT_SCHEDULED_ASSET_SHOW");
    // Binding 0 takes the movie away, so the second round has the results screen but no movie, the
    // reverse of the first. The shown state is still tracked without any calls and ends as shown.
    model.BindMovie(0);
    model.SetResultsScreenShown(true);
    Post("EVENT_SCHEDULED_ASSET_HIDE");
    Post("EVENT_SCHEDULED_ASSET_SHOW");
    EXPECT_TRUE(MovieCallLog::Read(movie).empty());
    EXPECT_EQ(heard.seen.size(), 0u);
    EXPECT_TRUE(model.IsContentShown());
}

}  // namespace
