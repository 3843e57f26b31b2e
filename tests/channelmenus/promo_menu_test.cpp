// The channel promotion menu: its marketing options filled from its two
// overview feeds, the on-now option from the selected channel, the guide
// navigation its selections and the guide control record, and its
// premium-show query run once over the real inventory database.
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "channel/session/welcome_state.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/rules/scheduled_content.h"
#include "game/session/players.h"
#include "tests/support/inventory_fixture.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/showcase_menu_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Scripted feed: a test sets its public fields, and the menu reads them back through the
// interface. The overrides with empty bodies drop their arguments, so what the menu shows depends
// only on tile, content, changed and targets.
class CFeed final : public IOverviewFeed {
public:
    void Configure(u32, u32, u32) override {}
    void Update() override { ++updates; }
    // Reading the flag also lowers it, so one raised change is reported once and a second call
    // returns false until a test raises it again.
    bool TakeChange() override {
        const bool was = changed;
        changed = false;
        return was;
    }
    bool HasContent() const override { return content; }
    // The title is written even when there is no content, so the return value, not the text, tells
    // the caller whether a tile exists.
    bool GetTile(SCrmOptionItem& out) const override {
        out.title.Assign(tile.c_str());
        return content;
    }
    void QueryCatalog(const SOverviewCrmItem&) override {}
    void BuildTiles() override {}
    // Each call is logged with its argument, so the size of asked shows how often the menu wanted
    // targets and its values show what it passed.
    SOverviewTargets GetTargetMenus(bool fromShop) override {
        asked.push_back(fromShop);
        return targets;
    }
    void Clear() override { ++clears; }
    u32 updates = 0, clears = 0;
    bool changed = false, content = false;
    std::string tile;
    SOverviewTargets targets;
    std::vector<bool> asked;
};

class CSchedule final : public IQBTVSessionSchedule {
public:
    i32 GetCurrentChannelId() override { return channel; }
    i32 channel = 1;
};

// The guitarist's guide control, as the control map reads it.
class CGuideHost final : public IGuideHost {
public:
    // These answers ignore the index passed in, so the fields hold for whichever player is asked
    // about. One field answers both the open and the close question.
    bool HasControlMap(i32) override { return hasMap; }
    bool IsOpenGuideControl(i32) override { return pressed; }
    bool IsCloseGuideControl(i32) override { return pressed; }
    bool hasMap = true;
    bool pressed = false;
};

// Fixture with one menu of four options: 0 is the on-now option, 1 takes its content from
// feeds[0], 2 from feeds[1], and 3 is a plain option with no feed. The tests address options by
// these indexes.
class PromoMenu : public ::testing::Test, public CInventoryWorld {
protected:
    void SetUp() override {
        // A fatal failure inside Start() returns only from Start(). The wrapper makes SetUp return
        // too, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(Start());
        IQBTVSessionSchedule::Install(&schedule);
        IGuideHost::Install(&guide);
        players = CGamePlayers::Create();
        menu = std::make_unique<CQBTVPromoMenu>();
        menu->SetFeeds(&feeds[0], &feeds[1]);
        // The order of this list fixes the option indexes, so a new name belongs at the end unless
        // the tests are renumbered.
        for (const char* name : {"onnow", "crm1", "crm2", "other"}) {
            CMenuOption* option = std::string(name) == "onnow" ? static_cast<CMenuOption*>(new COnNowMenuOption())
                                  : std::string(name) == "other" ? new CMenuOption()
                                                                 : new CCRMMenuOption();
            option->id = HashName(name);
            menu->AddOption(option);
        }
    }
    // Runs even when SetUp or the test failed, so menu may still be null here, which reset()
    // accepts. The menu goes first, while the schedule, the guide host and the players it was
    // built with still exist. The installed pointers refer to fixture members and must be
    // withdrawn before those are destroyed.
    void TearDown() override {
        menu.reset();
        CGamePlayers::Destroy();
        IGuideHost::Install(nullptr);
        IQBTVSessionSchedule::Install(nullptr);
        ScheduleTimeSource::Set(nullptr);
        Stop();
    }
    // The cast is unchecked and holds only for indexes 1 and 2.
    CCRMMenuOption* Crm(u32 i) { return static_cast<CCRMMenuOption*>(menu->GetOption(i)); }
    // Highlights the option for the player, sends a select, and returns the code as HandleInput
    // left it: kSelect if untouched, kNone if consumed, kLocked if rewritten.
    u32 Select(u32 option, i32 player = 0) {
        menu->highlight[player] = option;
        SMenuInput input;
        input.code = SMenuInput::kSelect;
        menu->HandleInput(&input, player, false);
        return input.code;
    }
    static SOverviewTargets Targets(std::initializer_list<const char*> names) {
        SOverviewTargets t;
        for (const char* n : names) t.names[t.count++] = n;
        return t;
    }

    CFeed feeds[2];
    CSchedule schedule;
    CGuideHost guide;
    CGamePlayers* players = nullptr;
    std::unique_ptr<CQBTVPromoMenu> menu;
};

TEST_F(PromoMenu, OptionsComeFromTheFeedsAndTheSelectedChannel) {
    feeds[0].content = true;
    feeds[0].tile = "Tonight's show";
    // Old text is planted so that the later empty string proves the option was cleared and not
    // merely never filled.
    Crm(2)->text.Assign("stale");
    struct SCase {
        i32 channel;
        const char* subText;
    };
    // Channel 7 comes last on purpose: the text from channel 2 is still in place, so the empty
    // result shows that a channel without an entry resets it.
    for (const SCase c : {SCase{1, "STR_PLAY_QBTV_1_NOW"}, SCase{2, "STR_PLAY_QBTV_2_NOW"}, SCase{7, ""}}) {
        SCOPED_TRACE(c.channel);
        schedule.channel = c.channel;
        menu->UpdateOptions(0);
        EXPECT_STREQ(menu->GetOption(0)->subText.c_str(), c.subText);
    }
    EXPECT_STREQ(Crm(1)->text.c_str(), "Tonight's show");
    EXPECT_STREQ(Crm(2)->text.c_str(), "") << "a feed without content clears its option";
    EXPECT_TRUE(Crm(2)->m_bShowSpinner);

    // A change of either feed updates the options once, on the next update.
    feeds[1].content = true;
    feeds[1].tile = "New songs";
    menu->Update(0.016f, 0);
    EXPECT_STREQ(Crm(2)->text.c_str(), "") << "no change raised";
    // Both flags are raised together to catch a menu that stops asking after the first one. The
    // second flag would then stay up and cause another refresh on a later update.
    feeds[0].changed = feeds[1].changed = true;
    menu->Update(0.016f, 0);
    EXPECT_STREQ(Crm(2)->text.c_str(), "New songs");
    EXPECT_FALSE(feeds[0].changed || feeds[1].changed) << "both flags taken";
    // Two Update calls were made on the menu. The UpdateOptions calls in the loop do not advance
    // the feed.
    EXPECT_EQ(feeds[0].updates, 2u);
}

TEST_F(PromoMenu, SelectingAMarketingEntryRecordsItsTargets) {
    ASSERT_NE(players->AddPlayer(0, 1u << kRoleGuitar, 10), nullptr);
    menu->OnEnter(nullptr, 0);
    feeds[0].targets = Targets({"PremiumShowsOverview"});
    EXPECT_EQ(Select(1), SMenuInput::kSelect);
    EXPECT_EQ(feeds[0].asked, std::vector<bool>{false}) << "not from the shop";
    EXPECT_EQ(menu->GetGuideTarget(), 0);
    ASSERT_EQ(menu->GetPathLength(), 1u);
    EXPECT_STREQ(menu->GetPathName(0), "PremiumShowsOverview");

    // Two names after an earlier path of one: a length of 2, not 3, shows that a selection
    // replaces the path instead of adding to it.
    feeds[1].targets = Targets({"DiscoverMenu", "SongCatalogueMenu"});
    Select(2);
    ASSERT_EQ(menu->GetPathLength(), 2u);
    EXPECT_STREQ(menu->GetPathName(1), "SongCatalogueMenu");

    feeds[1].targets = Targets({});
    EXPECT_EQ(Select(2), SMenuInput::kNone) << "a feed without targets: consumed";
    EXPECT_EQ(menu->GetGuideTarget(), -1);
    EXPECT_EQ(menu->GetPathLength(), 0u);

    Crm(1)->flags |= CMenuOption::kLocked;
    EXPECT_EQ(Select(1), SMenuInput::kLocked) << "the base's own rewrite";
    EXPECT_EQ(menu->GetGuideTarget(), 0) << "the selecting player, with no path";
    EXPECT_EQ(menu->GetPathLength(), 0u);
    EXPECT_EQ(feeds[0].asked.size(), 1u) << "a locked entry asks nothing";
    // Assigning, not masking, leaves visible as the only flag. feeds[0] still has a target to
    // offer, so the empty path comes from the option's state.
    Crm(1)->flags = CMenuOption::kVisible;
    Select(1);
    EXPECT_EQ(menu->GetPathLength(), 0u) << "unavailable";

    Select(3);
    EXPECT_EQ(menu->GetPathLength(), 0u) << "another option records no path";
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(menu->GetGuideTarget(), -1) << "entering clears the navigation";
}

TEST_F(PromoMenu, TheGuideControlOpensTheGuideUnlessANavigationIsPending) {
    menu->Update(0.016f, 0);
    // The control stays pressed through the next three updates. The guide opens as soon as both a
    // guitarist and a control map exist, without a fresh press.
    guide.pressed = true;
    menu->Update(0.016f, 0);
    EXPECT_EQ(menu->GetPathLength(), 0u) << "no guitarist";
    ASSERT_NE(players->AddPlayer(1, 1u << kRoleGuitar, 11), nullptr);
    guide.hasMap = false;
    menu->Update(0.016f, 0);
    EXPECT_EQ(menu->GetPathLength(), 0u) << "no control map";
    guide.hasMap = true;
    menu->Update(0.016f, 0);
    // The target is the index of the guitarist, here player 1.
    EXPECT_EQ(menu->GetGuideTarget(), 1);
    ASSERT_EQ(menu->GetPathLength(), 1u);
    EXPECT_STREQ(menu->GetPathName(0), "GuideMenu");

    // Entering again drops the guide path from above, so the selection below starts with nothing
    // pending.
    menu->OnEnter(nullptr, 0);
    guide.pressed = false;
    feeds[0].targets = Targets({"PremiumShowsOverview"});
    Select(1, 0);
    guide.pressed = true;
    menu->Update(0.016f, 0);
    EXPECT_STREQ(menu->GetPathName(0), "PremiumShowsOverview") << "pending: the control changes nothing";
    EXPECT_EQ(menu->GetPathLength(), 1u);
}

TEST_F(PromoMenu, TheLegendAndTheEvents) {
    std::vector<std::string> heard;
    struct SEars {
        std::vector<std::string>* out;
        void Entered(u32, u32, u32, uptr) { out->push_back("entered"); }
        void Exited(u32, u32, u32, uptr) { out->push_back("exited"); }
    } ears{&heard};
    // The manager outlives this test while ears is a local that the delegates point to, hence the
    // matching Unsubscribe calls further down.
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_QBTV_PROMO_ENTERED", EventDelegate(&ears, &SEars::Entered));
    events.Subscribe("EVENT_QBTV_PROMO_EXITED", EventDelegate(&ears, &SEars::Exited));
    menu->OnEnter(nullptr, 0);
    events.Dispatch();
    // Refreshing on the stats: the feeds drop their items.
    events.Post(CEventName("EVENT_PLAYER_SUPERSTAR_STATS_READY"), EventArgNone);
    events.Dispatch();
    EXPECT_EQ(feeds[0].clears, 1u);
    menu->OnExit(nullptr, 0);
    events.Dispatch();
    events.Post(CEventName("EVENT_PLAYER_SUPERSTAR_STATS_READY"), EventArgNone);
    events.Dispatch();
    EXPECT_EQ(feeds[0].clears, 1u) << "no longer listening";
    // One entry for each event, in order: the two stats events posted in between and afterwards
    // trigger neither.
    EXPECT_EQ(heard, (std::vector<std::string>{"entered", "exited"}));
    events.Unsubscribe("EVENT_QBTV_PROMO_ENTERED", EventDelegate(&ears, &SEars::Entered));
    events.Unsubscribe("EVENT_QBTV_PROMO_EXITED", EventDelegate(&ears, &SEars::Exited));

    // An item is added beforehand to show that SetupLegend replaces the legend: one item remains,
    // and it is not this one.
    menu->AddLegendItem("2", "STR_BACK");
    menu->SetupLegend(0);
    ASSERT_EQ(menu->GetLegendCount(), 1u);
    EXPECT_STREQ(menu->GetLegendItems()[0].button.c_str(), "1");
    EXPECT_STREQ(menu->GetLegendItems()[0].text.c_str(), "STR_CONTINUE");
}

// The time source is a plain function without state, so the test moves the clock through this
// global. Values are in milliseconds.
i64 g_iNow = 0;
i64 Now() { return g_iNow; }

TEST_F(PromoMenu, ThePremiumShowsOnNowAreQueriedOnce) {
    // Start plus duration gives the windows 1000 to 6000 for show 1, 9000 to 14000 for show 2 and
    // 0 to 500 for show 3. At 3000 only show 1 is running. Its tracks 100 and 101 have different
    // artists, which gives the artist count of 2.
    databases.Sql(IChannelDatabaseFeature::PREMIUM,
                  "DROP TABLE PremiumShow;"
                  "CREATE TABLE PremiumShow(Id INTEGER, Title TEXT, StartTimeStamp INTEGER, ValidForDuration INTEGER,"
                  " LeaderboardId INTEGER, SquareImageRevision INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB,"
                  " Description TEXT);"
                  "CREATE TABLE PremiumShowTrack(PremiumShowId INTEGER, TrackId INTEGER);"
                  "INSERT INTO PremiumShow VALUES(1, 'On Now', 1000, 5000, 71, 0, NULL, NULL, 'd'),"
                  " (2, 'Later', 9000, 5000, 72, 0, NULL, NULL, 'd'), (3, 'Over', 0, 500, 73, 0, NULL, NULL, 'd');"
                  "INSERT INTO PremiumShowTrack VALUES(1, 100), (1, 101), (2, 100), (3, 100);");
    // Artists live in a different database from the shows, so the count also proves that the query
    // reaches across both.
    databases.Sql(IChannelDatabaseFeature::DEFINITIONS,
                  "INSERT INTO Track(Id, Artist, Title) VALUES(100, 'Alpha', 'A'), (101, 'Beta', 'B');");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    // The clock is set before CreateRenderMember, which starts the query. Settle then lets it
    // finish before the list is read.
    g_iNow = 3000;
    ScheduleTimeSource::Set(&Now);
    menu->CreateRenderMember();
    ASSERT_TRUE(menu->HasShowQuery());
    ASSERT_TRUE(Settle());
    const SPremiumShowList& shows = menu->GetPremiumShows();
    ASSERT_EQ(shows.m_uCount, 1u) << "only the show running at 3 s";
    EXPECT_STREQ(shows.m_aEntries[0].m_szTitle.c_str(), "On Now");
    EXPECT_EQ(shows.m_aEntries[0].m_iLeaderboardId, 71);
    EXPECT_EQ(shows.m_aEntries[0].m_uArtistCount, 2u);

    // At 10000 show 1 has ended and show 2 is running, so a fresh query would return 'Later'.
    // Still finding 'On Now' proves that neither the expiry event nor a second CreateRenderMember
    // repeats it.
    g_iNow = 10000;
    EventManager::Instance().Post(CEventName("EVENT_QBTV_PREMIUM_SHOW_EXPIRED"), EventArgNone);
    EventManager::Instance().Dispatch();
    menu->CreateRenderMember();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(menu->GetPremiumShows().m_uCount, 1u) << "no second query";
    EXPECT_STREQ(menu->GetPremiumShows().m_aEntries[0].m_szTitle.c_str(), "On Now");
}

}  // namespace
