// The non-playing model's event handlers with the real event manager and a
// real movie: the dynamic-content buttons and the favourites, the channel
// change and song events with the leaderboards, the premium-show unlock, the
// reward-pack lists and the set-list position.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/progression_stores.h"
#include "game/session/song_data.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/support/events_heard.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/channel_nonplaying_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// What the channel session and the leaderboards would answer, with each
// request written down.
class CServices final : public NonPlayingHooks::IServices {
public:
    u32 ReadAwardRows(NonPlayingHooks::SAwardRow*, u32) override { return 0; }
    bool IsGameTypeActive() override { return true; }
    bool ReadFeedMessage(NonPlayingHooks::SFeedMessage&) override { return false; }
    bool ReadCurrentTrack(NonPlayingHooks::SCurrentTrack& out) override {
        if (!hasTrack) return false;
        out = track;
        return true;
    }
    void OpenSongDialog() override { calls.push_back("dialog"); }
    void AddToFavourites() override { calls.push_back("favourite"); }
    void ReloadFavourites() override { calls.push_back("reload"); }
    // Only service 20 follows the favouritesOn switch; each other index answers as available, so a
    // test can take the favourites away without touching the rest.
    bool IsServiceAvailable(u32 index) override { return index != 20 || favouritesOn; }
    bool HasPremiumShow(u32 id) override { return id == 12; }
    // The request is logged whether or not it is accepted, and a refusal reads as -1. Accepted
    // requests are numbered from 40 upwards, so a test that binds a movie gets 40 for the bind and
    // 41 for the next request. The expected "prioritise 41" further down rests on this counting.
    i32 RequestSongLeaderboard(u32 id) override {
        calls.push_back("leaderboard " + std::to_string(id));
        return idle ? nextQuery++ : -1;
    }
    void PrioritiseLeaderboardQuery(i32 q) override { calls.push_back("prioritise " + std::to_string(q)); }
    bool RequestRivalsLeaderboard(u32 which) override {
        calls.push_back("rivals " + std::to_string(which));
        return true;
    }
    u32 GetScheduleSlotCount() override { return slots; }
    bool hasTrack = true;
    bool favouritesOn = true;
    bool idle = true;
    i32 nextQuery = 40;
    u32 slots = 0;
    NonPlayingHooks::SCurrentTrack track;
    Strings calls;
};

const char* const kMovie = R"JS(
root.calls = [];
root.updateNonPlayingMessagePanel = function () { root.calls.push('message'); };
root.updateNonPlayingLeaderboardPanel = function () { root.calls.push('leaderboard'); };
)JS";

struct SLegend {
    std::string event;
    u32 values[3] = {};
};

class NonPlayingEvents : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is a singleton that outlives a single test, so Init runs only when no
        // earlier test has done it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMovie);
        ASSERT_TRUE(movie);
        // The movie is added here but not bound to the model. A test that wants movie calls or the
        // leaderboard request must call BindMovie(id) itself, and some tests leave it out on
        // purpose.
        id = CScaleformManager::AddMovie(movie);
        services.track.m_szTitle.Assign("Song");
        services.track.m_szArtist.Assign("Band");
        services.track.m_uTrackId = 300;
        services.track.m_uLeaderboardId = 9;
        services.track.m_uImageRevision = 4;
        // The hooks keep a plain pointer to this fixture's member, so TearDown has to take it out
        // again before the fixture is destroyed. The track is filled in first, so whatever the
        // model reads finds it complete.
        NonPlayingHooks::SetServices(&services);
        model.Initialise();
    }
    void TearDown() override {
        NonPlayingHooks::SetServices(nullptr);
        // TearDown also runs after a failed ASSERT in SetUp. In that case id is still 0 and there
        // is no movie to remove.
        if (id) CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    // Posting and dispatching in one step means the handlers have run when this returns, so a test
    // can check the model on the next line. It also delivers the payload while the caller's local
    // object is still alive.
    void Post(const char* event, IObject* payload = nullptr) {
        EventManager& events = EventManager::Instance();
        if (payload)
            events.Post(CEventName(event), SEventArg::Payload(payload, kEventArgPayload2));
        else
            events.Post(CEventName(event), EventArgNone);
        events.Dispatch();
    }
    void Register(i32 button, const char* event = "EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON") {
        CEventUIDynamicContentRegisterButton r;
        r.m_iButtonID = button;
        Post(event, &r);
    }
    void Unregister(i32 button) {
        CEventUIDynamicContentUnregisterButton r;
        r.m_iButtonID = button;
        Post("EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON", &r);
    }
    // The code pressed is not the button ID that was registered: code 20 belongs to button 0 and
    // opens the dialog, code 2 belongs to button 1 and adds a favourite.
    void Press(i32 player, i32 code) {
        CEventUIDynamicContentButtonPressed p;
        p.m_iPlayerIndex = player;
        p.m_iButton = code;
        Post("EVENT_UI_DYNAMICCONTENT_BUTTON_PRESSED", &p);
    }
    // Swapping empties the log, so each check sees only the calls made since the one before it.
    Strings TakeCalls() {
        Strings out;
        out.swap(services.calls);
        return out;
    }

    // The services are declared before the model, so the model is destroyed first and never
    // outlives them.
    CServices services;
    CQBTVNonPlayingModel model;
    FlashKit::Movie* movie = nullptr;
    u32 id = 0;
};

// The same presses are made before and after registering, so the registration alone explains the
// difference. The replay event opens the dialog too, but only while button 0 is registered, which
// is why "dialog" appears twice in the expected list.
TEST_F(NonPlayingEvents, ButtonsActOnlyOnceRegisteredAndOnlyForPlayerZero) {
    Press(0, 20);
    Post("EVENT_UI_REPLAY_BUTTON_PRESSED");
    EXPECT_TRUE(TakeCalls().empty());
    Register(0);
    Register(1);
    Press(1, 20);
    EXPECT_TRUE(TakeCalls().empty());
    Press(0, 20);
    Press(0, 2);
    Post("EVENT_UI_REPLAY_BUTTON_PRESSED");
    EXPECT_EQ(TakeCalls(), (Strings{"dialog", "favourite", "dialog"}));
    Unregister(1);
    Press(0, 2);
    EXPECT_TRUE(TakeCalls().empty());
}

// The legend events are counted over the whole stretch from the first Register to the Unregister,
// with three in total. A second subscription would handle the posts twice and show up both in that
// count and in the single "reload".
TEST_F(NonPlayingEvents, TheFavouritesButtonFollowsAddsAndTheGuideUntilUnregistered) {
    CEventsHeard<SLegend> heard({"EVENT_UI_LEGEND_DEACTIVATED"}, [](SLegend& s, u32 kind, uptr value) {
        if (const auto* l = PayloadAs<CEventUILegendDeactivated>(kind, value))
            for (u32 i = 0; i < 3; ++i) s.values[i] = l->m_auValues[i];
    });
    Post("EVENT_SONG_ADDED_TO_FAVOURITES");
    EXPECT_EQ(heard.seen.size(), 0u);
    Register(1);
    Register(1);  // registered once: one subscription
    Post("EVENT_SONG_ADDED_TO_FAVOURITES");
    Post("EVENT_QBTV_MENU_GUIDE_ENTERED");
    EXPECT_EQ(TakeCalls(), Strings{"reload"});
    Unregister(1);
    ASSERT_EQ(heard.seen.size(), 3u);
    for (const SLegend& l : heard.seen) {
        EXPECT_EQ(l.values[0], 3u);
        EXPECT_EQ(l.values[1], 1u);
    }
    // The count stays at three, which shows that unregistering also drops the subscription to the
    // favourite event.
    Post("EVENT_SONG_ADDED_TO_FAVOURITES");
    EXPECT_EQ(heard.seen.size(), 3u);
}

// Registration and subscription are separate: with service 20 off the button still counts as
// registered, but the model does not react to the event. The switch has to be off before Register.
// No reader is passed because only the number of events matters.
TEST_F(NonPlayingEvents, AKilledFavouritesServiceLeavesTheFavouriteEventsUnheard) {
    CEventsHeard<SLegend> heard({"EVENT_UI_LEGEND_DEACTIVATED"}, nullptr);
    services.favouritesOn = false;
    Register(1);
    EXPECT_TRUE(model.IsButtonRegistered(1));
    Post("EVENT_SONG_ADDED_TO_FAVOURITES");
    EXPECT_EQ(heard.seen.size(), 0u);
}

TEST_F(NonPlayingEvents, AChannelChangeWithoutAMovieRefreshesAndCallsNothing) {
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    EXPECT_TRUE(model.IsNowPlayingValid());
    EXPECT_STREQ(model.GetNowPlaying().m_szTitle.c_str(), "Song");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the image path begins with the prefix.
    EXPECT_EQ(std::string(model.GetNowPlayingImage()).rfind("img://", 0), 0u);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(MovieCallLog::Read(movie).empty());
}

TEST_F(NonPlayingEvents, AChannelChangeWithAMovieAsksTheLeaderboardAndRefreshesThePanels) {
    model.BindMovie(id);
    // Binding already sends a leaderboard request, which takes query 40. Taking the calls here
    // keeps it apart from the request of the channel change, which takes query 41.
    EXPECT_EQ(TakeCalls(), Strings{"leaderboard 9"});
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    EXPECT_EQ(TakeCalls(), Strings{"leaderboard 9"});
    EXPECT_TRUE(model.IsLeaderboardRefreshPending());
    // Only the message panel is redrawn at once. The leaderboard panel waits until the rows
    // arrive, and reading the movie's log does not clear it, so the later check expects both
    // entries.
    EXPECT_EQ(MovieCallLog::Read(movie), Strings{"message"});
    NonPlayingHooks::SLeaderboardRow rows[2];
    rows[0].m_szName.Assign("a");
    rows[1].m_szName.Assign("b");
    // The first argument tells success from failure. On success the rows are stored, the pending
    // refresh ends, the query is prioritised and its number goes back to -1.
    model.OnSongLeaderboard(1, rows, 2);
    EXPECT_EQ(model.GetSongLeaderboardRows().size(), 2u);
    EXPECT_FALSE(model.IsLeaderboardRefreshPending());
    EXPECT_EQ(MovieCallLog::Read(movie), (Strings{"message", "leaderboard"}));
    EXPECT_EQ(TakeCalls(), Strings{"prioritise 41"});
    EXPECT_EQ(model.GetSongLeaderboardQuery(), -1);
    model.OnSongLeaderboard(0, rows, 2);  // a failure leaves no rows
    EXPECT_TRUE(model.GetSongLeaderboardRows().empty());
}

// The friends' rows 3 and 4 are the close and the highest friend's; a row
// past the count reads empty, also after a longer list was there before.
TEST_F(NonPlayingEvents, TheCloseAndHighestFriendAreFriendsRowsThreeAndFour) {
    // Twenty-five rows are more than the twenty the model keeps. The scores lie above 32 bits, so
    // a score cut to 32 bits anywhere on the way would fail the comparison.
    std::vector<NonPlayingHooks::SLeaderboardRow> rows(25);
    for (u32 i = 0; i < rows.size(); ++i) {
        rows[i].m_szName.Format("friend %u", i);
        rows[i].m_uRank = 10 + i;
        rows[i].m_iDifficulty = i32(i % 5);
        rows[i].m_uScore = 0x100000000ull + 1000 * i;
    }
    EXPECT_STREQ(model.GetCloseFriendRow().m_szName.c_str(), "") << "none yet";
    const struct {
        u32 count;
        u32 kept;
        const char* close;
        const char* highest;
    } cases[] = {
        {25, 20, "friend 3", "friend 4"},
        {5, 5, "friend 3", "friend 4"},
        {4, 4, "friend 3", ""},
        {3, 3, "", ""},
        {0, 0, "", ""},
    };
    // The counts run from long to short, so rows left over from the longer list would be noticed.
    // With 5 rows after 25, row 5 must read empty although "friend 5" stood there before; with 25
    // offered, row 20 reads empty because it was never kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        model.SetFriendsRows(rows.data(), c.count);
        EXPECT_EQ(model.GetFriendsRowCount(), c.kept);
        EXPECT_STREQ(model.GetCloseFriendRow().m_szName.c_str(), c.close);
        EXPECT_STREQ(model.GetHighestFriendRow().m_szName.c_str(), c.highest);
        EXPECT_STREQ(model.GetFriendsRow(c.kept).m_szName.c_str(), "") << "past the count";
    }
    model.SetFriendsRows(rows.data(), 5);
    const NonPlayingHooks::SLeaderboardRow& highest = model.GetHighestFriendRow();
    EXPECT_EQ(highest.m_uRank, 14u);
    EXPECT_EQ(highest.m_iDifficulty, 4);
    EXPECT_EQ(highest.m_uScore, 0x100000000ull + 4000);
    EXPECT_EQ(model.GetCloseFriendRow().m_uRank, 13u);
    // A null pointer counts as an empty list, whatever count comes with it.
    model.SetFriendsRows(nullptr, 5);
    EXPECT_EQ(model.GetFriendsRowCount(), 0u);
    const NonPlayingHooks::SLeaderboardRow& empty = model.GetCloseFriendRow();
    EXPECT_EQ(empty.m_uRank, 0u);
    // An empty row has difficulty -1 rather than 0, because 0 is a difficulty a real row can have,
    // as rows 0 and 5 above do.
    EXPECT_EQ(empty.m_iDifficulty, -1);
    EXPECT_EQ(empty.m_uScore, 0u);
}

TEST_F(NonPlayingEvents, TheArenaAsksNoSongLeaderboardOnBindAndTimesItsRivalsLeaderboards) {
    // The mode must be set before BindMovie, since it is what keeps the bind from requesting
    // leaderboard 9 as it does in the channel change test.
    services.track.m_uMode = 3;
    model.BindMovie(id);
    EXPECT_TRUE(TakeCalls().empty());
    // The event carries only a pointer to the track, so this local has to live until Post has
    // returned.
    SScheduledTrack scheduled;
    CEventDataSongBegin begin;
    begin.m_pScheduledTrack = &scheduled;
    Post("EVENT_SONG_BEGIN", &begin);
    EXPECT_FLOAT_EQ(model.GetTimer(2), 8.0f);
    CEventDataSongEnd end;
    end.m_bScheduledFlag = true;
    Post("EVENT_SONG_END", &end);
    EXPECT_FLOAT_EQ(model.GetTimer(3), 0.0f);  // one flag is not enough
    end.m_bReachedEnd = true;
    Post("EVENT_SONG_END", &end);
    EXPECT_FLOAT_EQ(model.GetTimer(3), 15.0f);
    // The log was last emptied after the bind, so this one "reload" covers the song begin and both
    // song ends, and no song leaderboard was requested in between.
    EXPECT_EQ(TakeCalls(), Strings{"reload"});
    // The rivals timers count down only with the inventory ready.
}

TEST_F(NonPlayingEvents, ASongBeginWithoutItsTrackChangesNothing) {
    // In this mode a song begin with its track starts timer 2 at 8 seconds, so a timer still at 0
    // shows that the event was dropped.
    services.track.m_uMode = 3;
    CEventDataSongBegin begin;
    Post("EVENT_SONG_BEGIN", &begin);
    EXPECT_FALSE(model.IsNowPlayingValid());
    EXPECT_FLOAT_EQ(model.GetTimer(2), 0.0f);
}

// The services know show 12 only. An unlock for show 99 still sets the unlocked flag but leaves
// the show at -1; the following one for 12 is then stored.
TEST_F(NonPlayingEvents, APremiumShowUnlockKeepsAKnownShow) {
    CRewardsProcessEventData_PremiumShowUnlock unlock;
    unlock.PremiumShowId = 99;
    Post("EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &unlock);
    EXPECT_TRUE(model.IsPremiumShowUnlocked());
    EXPECT_EQ(model.GetUnlockedPremiumShow(), -1);
    unlock.PremiumShowId = 12;
    Post("EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &unlock);
    EXPECT_EQ(model.GetUnlockedPremiumShow(), 12);
}

// The reward-pack queries' side: what the model asks for.
class CPackQueries final : public IRewardPackQueries {
public:
    // Tier, position and type are written without spaces, so "6 020" reads as show 6, tier 0,
    // position 2, type 0.
    void RequestPremiumShowPackItems(i32 show, i32 tier, i32 position, i32 type) override {
        asked.push_back(std::to_string(show) + " " + std::to_string(tier) + std::to_string(position) +
                        std::to_string(type));
    }
    Strings asked;
};

TEST_F(NonPlayingEvents, RewardPackResultsFillTheFourListsInOrder) {
    CPackQueries queries;
    IRewardPackQueries::Install(&queries);
    model.SetRewardPackSetting(6);
    model.RequestRewardPacks();
    // The queries object is local to the test, so it is uninstalled as soon as the requests are
    // made.
    IRewardPackQueries::Install(nullptr);
    EXPECT_EQ(queries.asked, (Strings{"6 020", "6 010", "6 000", "6 001"}));
    // Five results are posted for four lists, with 7, 8, 9, 10 and 11 items. The fifth must not
    // replace an earlier list: if it went into list 0, that list would hold eight entries instead
    // of seven.
    for (u32 list = 0; list < 5; ++list) {
        CEventDataRewardPackItemResult result;
        for (u32 i = 0; i < list + 7; ++i) {
            SRewardPackItem item;
            item.m_iRewardPackID = i32(list);
            item.m_iItemType = 5;
            item.m_iItemID = i32(100 * list + i);
            item.m_iItemCount = 2;
            result.m_aItems.PushBack(item);
        }
        Post("EVENT_SQL_REWARD_PACK_ITEM_RESULT", &result);
    }
    EXPECT_EQ(model.GetRewardList(0).size(), 7u);
    EXPECT_EQ(model.GetRewardList(3).size(), 8u);  // ten offered, eight kept
    // Item 1 of result 2 has the ID 100 * 2 + 1 = 201, so the check covers both the list and the
    // order within it.
    EXPECT_EQ(model.GetRewardList(2)[1].m_iItemId, 201);
    EXPECT_EQ(model.GetRewardList(2)[1].m_uKind, 5u);
    EXPECT_EQ(model.GetRewardList(2)[1].m_uQuantity, 2u);
    EXPECT_TRUE(model.GetRewardList(2)[1].m_szName.IsEmpty());
}

TEST_F(NonPlayingEvents, ScheduleSlotsAreCopiedAtTheSecondToLastPosition) {
    EXPECT_FALSE(model.CopyScheduleSlots());  // -1 against 0 - 2
    CGameponentDataSetlist setlist;
    setlist.m_iCurrentIndex = -2;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST", &setlist);
    EXPECT_TRUE(model.CopyScheduleSlots());
    // With five slots the position to match is 5 - 2 = 3. The index is still -2 from the last
    // publish, so the copy is refused until the set list is published again with 3.
    services.slots = 5;
    EXPECT_FALSE(model.CopyScheduleSlots());
    setlist.m_iCurrentIndex = 3;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST", &setlist);
    EXPECT_TRUE(model.CopyScheduleSlots());
}

TEST_F(NonPlayingEvents, AGoalNotificationRecordsItsNewGoals) {
    const u32 medals[] = {1, 1, 2};
    // Three goals have to be held first, as only goal numbers below the held count are recorded.
    // Goal 2 is kept and goal 4 is not, yet 4 still becomes the last achieved goal because it
    // comes last in the notification.
    model.SetSongGoals(medals, 3);
    CEventDataSongGoalAchieved goals;
    goals.m_auNewGoals[0] = 2;
    goals.m_auNewGoals[1] = 4;
    goals.m_uNewGoalCount = 2;
    Post("EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", &goals);
    EXPECT_EQ(model.GetAchievedGoals(), std::vector<u32>{2});
    EXPECT_EQ(model.GetLastAchievedGoal(), 4);
}

}  // namespace
