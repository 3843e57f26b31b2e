// The player statistics' leaderboards over the real leaderboard service,
// online against the tests' lobby server: the four rows' typed columns, the
// statistics requester with its ready events and online-error dialogs, and
// the adapters the statistics read their rows through.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "progression/leaderboards/stats_leaderboards.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::Wire;
using Rivals = CStatsLeaderboardRequester<CRivalResultsLeaderboardRow>;
constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;
constexpr const char* kReady = "EVENT_PLAYER_RIVAL_STATS_READY";
constexpr const char* kLifetimeKey = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_LIFETIME_CONNECTION_TRYAGAIN";

// The four 32-bit columns of a rivals row in the order the row reads them, 16 bytes in all. The
// total is passed in and not summed, so a test can choose it freely.
Wire RivalColumns(u32 wins, u32 losses, u32 draws, u32 total) { return Wire().u32(wins).u32(losses).u32(draws).u32(total); }

// What the events tell: the ready events posted and the dialogs asked for.
class CHeard {
public:
    // The subscriptions point at this object, so they must be gone before it is. Stop may run
    // twice, from TearDown and from here; the second call finds the flag cleared and does nothing.
    ~CHeard() { Stop(); }
    // Once the event manager runs.
    void Start() {
        EventManager& e = EventManager::Instance();
        e.Subscribe("ERROR_ONLINE", EventDelegate(this, &CHeard::OnError));
        for (const char* name : kReadyEvents) e.Subscribe(name, EventDelegate(this, &CHeard::OnReady));
        m_bStarted = true;
    }
    void Stop() {
        EventManager& e = EventManager::Instance();
        // If the event manager is no longer running there is nothing left to unsubscribe from, and
        // if Start was never reached nothing was subscribed.
        if (!m_bStarted || !e.IsInitialised()) return;
        e.Unsubscribe("ERROR_ONLINE", EventDelegate(this, &CHeard::OnError));
        for (const char* name : kReadyEvents) e.Unsubscribe(name, EventDelegate(this, &CHeard::OnReady));
        m_bStarted = false;
    }
    std::vector<CEventDataOnlineError> errors;
    std::vector<std::pair<u32, uptr>> ready;  // kind, value
    // Dispatches before counting, because a posted event waits in the queue until then. Reading
    // the list directly could miss an event posted since the last frame.
    u32 readyCount() {
        EventManager::Instance().Dispatch();
        return u32(ready.size());
    }

private:
    static constexpr const char* kReadyEvents[] = {kReady, "EVENT_PLAYER_RIVAL_ARENA_STATS_READY",
                                                   "EVENT_PLAYER_RIVAL_ARENA_LIFETIME_STATS_READY"};
    void OnError(u32, u32 kind, u32, uptr value) {
        // The payload is taken only if its kind matches, and it is copied, so a test can look at
        // it after the dispatch has ended.
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) errors.push_back(*e);
    }
    void OnReady(u32, u32 kind, u32, uptr value) { ready.push_back({kind, value}); }
    bool m_bStarted = false;
};

class StatsLeaderboards : public ::testing::Test {
protected:
    // What the events tell is heard once the lobby runs the event manager.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobby.Start());
        heard.Start();
    }
    void TearDown() override { heard.Stop(); }
    // One step of the service followed by one dispatch, so events posted during the step are heard
    // in the same frame.
    void Frame() {
        lobby.Frame();
        EventManager::Instance().Dispatch();
    }
    // Records the number of rows in each call. A delivered list of {1} therefore means one call
    // with one row, and an empty list means that the delegate was not called.
    void OnRows(const Rivals::Rows& rows) {
        delivered.push_back(rows.Count());
        if (rows.Count()) lastRow = rows[0];
    }
    // A complete request for the test user's own row. The default of 0 retries makes the first
    // failure final; tests change single fields to reach the other paths.
    Rivals::SRequest Ask(u32 leaderboard = 40, u32 retries = 0) {
        Rivals::SRequest r;
        r.m_uUser = kUser;
        r.m_uLeaderboardId = leaderboard;
        r.m_uRetries = retries;
        r.m_szOptionKey = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_CONNECTION_TRYAGAIN";
        r.m_delegate = Rivals::RowDelegate(this, &StatsLeaderboards::OnRows);
        return r;
    }

    // The lobby is declared before the listener and so is destroyed after it, which lets the
    // listener's destructor still find the event manager if TearDown did not stop it.
    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
    CHeard heard;
    std::vector<u32> delivered;
    CRivalResultsLeaderboardRow lastRow;
};

// Each statistics row reads its typed columns in order and reports their
// bytes as its row-type constant.
TEST_F(StatsLeaderboards, EachStatisticsRowReadsItsTypedColumns) {
    struct SCase {
        const char* name;
        Wire columns;
        u32 size;
        std::function<u32(CLeaderboardLobby&)> read;
    };
    // Makes a reader for one row type. The row argument serves to name the type of the page, which
    // holds one row. A row that fails to parse is not added, and the reader then returns 0, so a
    // wrong column shows up as a wrong size.
    auto readWith = [](auto row, const Wire& columns) {
        return [row, columns](CLeaderboardLobby& lobby) mutable -> u32 {
            CLeaderboardRowSet<decltype(row), 1> page;
            CRequestResult result;
            lobby.Service().ReadByRank(result, 5, 1, 1, page);
            lobby.Frame();
            lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 7, 3, "me").append(columns)));
            return page.Count() ? page.GetRowDataSize() : 0;
        };
    };
    // The expected sizes are the sums of the columns. Here that is 8 + 4 + 4 and ten times 4, or
    // 56 bytes.
    const Wire superstar = Wire().u64(7000).u32(4).u32(55).append([] {
        Wire w;
        for (int i = 0; i < 10; ++i) w.u32(0);
        return w;
    }());
    // Two single bytes and three 32-bit values make 14, so the bytes are counted without padding.
    const Wire season = Wire().u8(9).u8(12).u32(300).u32(4).u32(2);
    const Wire lifetime = Wire().u32(5).u32(40).u32(90).append(lbtest::F32(44.5f));
    const SCase cases[] = {
        {"superstar", superstar, 56, readWith(CSuperstarLeaderboardRow(), superstar)},
        {"rival results", RivalColumns(3, 2, 1, 6), 16, readWith(CRivalResultsLeaderboardRow(), RivalColumns(3, 2, 1, 6))},
        {"arena season", season, 14, readWith(CArenaSeasonLeaderboardRow(), season)},
        {"arena lifetime", lifetime, 16, readWith(CArenaLifetimeLeaderboardRow(), lifetime)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(lobby), c.size) << "the row was taken and reports its columns' bytes";
    }
}

// A row whose buffer carries a Float32 where a UInt32 is expected fails its
// read and is not added: the read succeeds with no row.
TEST_F(StatsLeaderboards, ARowWithAFloatWhereAWordBelongsIsNotTaken) {
    Rivals requester(kReady);
    ASSERT_TRUE(requester.Request(Ask()));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    // The second column is the float. Parsing stops the row from being added, yet the reply as a
    // whole counts as a success, so the ready event is posted with nothing to deliver.
    lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 0, 1, "me").u32(1).append(lbtest::F32(2.0f)).u32(3).u32(4)));
    Frame();
    EXPECT_TRUE(delivered.empty()) << "no row for the delegate";
    EXPECT_EQ(heard.readyCount(), 1u) << "the read itself succeeded";
}

TEST_F(StatsLeaderboards, AReadRowIsDeliveredOnceWithTheReadyEvent) {
    Rivals requester(kReady);
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    ASSERT_TRUE(requester.Request(Ask()));
    // The adapter is made by the first valid request, not by the constructor, and is bound to the
    // user of that request.
    ASSERT_NE(requester.GetAdapter(), nullptr);
    EXPECT_EQ(requester.GetAdapter()->GetActiveUser(), i32(kUser));
    EXPECT_NE(requester.GetPendingQuery(), Rivals::kNone);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(3, Wire().u32(40).u64(kAccount))) << "the player's own row";
    lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 0, 1, "me").append(RivalColumns(7, 3, 1, 11))));
    Frame();
    EXPECT_EQ(delivered, std::vector<u32>{1});
    EXPECT_EQ(lastRow.m_uWins, 7u);
    EXPECT_EQ(lastRow.m_uLosses, 3u);
    EXPECT_EQ(lastRow.m_uDraws, 1u);
    EXPECT_EQ(lastRow.m_uTotal, 11u);
    EXPECT_EQ(requester.GetRow().m_uTotal, 11u);
    ASSERT_EQ(heard.readyCount(), 1u);
    EXPECT_EQ(heard.ready[0].first, 0u) << "no payload";
    EXPECT_EQ(heard.ready[0].second, 0u);
    EXPECT_TRUE(requester.WasDelivered());
    EXPECT_EQ(requester.GetPendingQuery(), Rivals::kNone);
    EXPECT_TRUE(heard.errors.empty());

    // A second successful completion before a new request: nothing more.
    Rivals::Rows again;
    again.Append(CRivalResultsLeaderboardRow());
    // Calls the completion by hand with a good row. The requester remembers that this request was
    // already delivered, so neither the delegate nor the ready event fires a second time.
    EXPECT_EQ(requester.OnQueryComplete(1, again), Rivals::kNone);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(heard.readyCount(), 1u);
}

TEST_F(StatsLeaderboards, APlayerWithoutARowGetsTheReadyEventButNoDelegateCall) {
    Rivals requester(kReady);
    ASSERT_TRUE(requester.Request(Ask()));
    Frame();
    lobby.Reply(RowsReply(0, 0, Wire()));
    Frame();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(heard.readyCount(), 1u);
    // Delivered means that the request was answered, not that a row arrived. Listeners to the
    // ready event have to allow for a player without a row.
    EXPECT_TRUE(requester.WasDelivered());
}

// A request without a user or a leaderboard changes nothing and answers
// whether there is an adapter.
TEST_F(StatsLeaderboards, ARequestWithoutUserOrLeaderboardDoesNothing) {
    Rivals requester(kReady);
    Rivals::SRequest noUser = Ask(), noBoard = Ask();
    noUser.m_uUser = Rivals::kNone;
    noBoard.m_uLeaderboardId = Rivals::kNone;
    // The return value tells whether an adapter exists, not whether the request was taken. The
    // same bad request gives false here and true further down, once a good one has made the
    // adapter.
    EXPECT_FALSE(requester.Request(noBoard)) << "no adapter yet";
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    ASSERT_TRUE(requester.Request(Ask()));
    const u32 pending = requester.GetPendingQuery();
    for (const Rivals::SRequest* bad : {&noUser, &noBoard}) {
        EXPECT_TRUE(requester.Request(*bad)) << "the adapter exists";
        EXPECT_EQ(requester.GetPendingQuery(), pending) << "the pending query stays";
        EXPECT_EQ(requester.GetLeaderboardId(), 40u);
    }
    Frame();
    // The one call belongs to the good request; neither bad one was queued or displaced it.
    EXPECT_EQ(lobby.CallCount(), 1u);
}

TEST_F(StatsLeaderboards, ANewRequestDropsThePendingOne) {
    Rivals requester(kReady);
    ASSERT_TRUE(requester.Request(Ask(40)));
    const u32 first = requester.GetPendingQuery();
    ASSERT_TRUE(requester.Request(Ask(41)));
    EXPECT_NE(requester.GetPendingQuery(), first);
    // A single query is left in the queue. The one for leaderboard 40 was removed before it went
    // out, so the lobby sees only 41.
    EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 1u);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 41u);
}

// A read that fails for good asks for the online-error dialog its failure
// names; the delegate is not called and no ready event is posted.
TEST_F(StatsLeaderboards, AFailedReadAsksForTheDialogItsFailureNames) {
    // One way for a read to fail. A privilege of 1 lets the query through and 2 refuses it; the
    // type is the source number expected in the dialog's payload.
    struct SCase {
        const char* name;
        u32 privilege;
        bool ticketsTaken;
        i32 type;  // -1: no dialog
        const char* title;
    };
    const SCase cases[] = {
        {"a server error", 1, false, 6, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR"},
        {"a refused privilege check", 2, false, 8, "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR"},
        {"a refused query: no ticket left", 1, true, -1, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        heard.errors.clear();
        heard.ready.clear();
        delivered.clear();
        privileges.Set(kUser, c.privilege);
        // Uses up every ticket the privilege checker has, until it answers -1. The query is then
        // refused before its check can begin.
        if (c.ticketsTaken)
            while (lobby.Checker().AddTicket(2) != -1) {
            }
        Rivals requester(kReady);
        Rivals::SRequest ask = Ask();
        ask.m_uErrorLevel = 2;
        ASSERT_TRUE(requester.Request(ask));
        Frame();
        // Only the first case gets as far as a call at the lobby. The other two have already
        // failed during the frame above, so there is nothing to complete.
        if (lobby.HasPending()) {
            lobby.Complete(false, LK_NO_STATS_FOR_USER);
            Frame();
        }
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(heard.readyCount(), 0u);
        EXPECT_EQ(requester.GetPendingQuery(), Rivals::kNone);
        // A refused query gives no dialog, but it does clear the pending query, so the requester
        // is not left waiting for an answer.
        if (c.type < 0) {
            EXPECT_TRUE(heard.errors.empty());
        } else {
            ASSERT_EQ(heard.errors.size(), 1u);
            const CEventDataOnlineError& e = heard.errors[0];
            EXPECT_EQ(e.m_iSource, c.type);
            EXPECT_EQ(e.m_iCode, 0);
            EXPECT_EQ(e.m_iValueC, 3) << "fatal priority";
            EXPECT_EQ(e.m_iValueD, 2) << "the requester's error level";
            EXPECT_STREQ(e.m_szOptionKey.c_str(), c.title);
            EXPECT_STREQ(e.m_szDescriptionKey.c_str(), "STR_DIALOGOPTION_LEADERBOARD_RIVAL_CONNECTION_TRYAGAIN");
        }
        while (lobby.Checker().Count()) lobby.Checker().Remove(lobby.Checker().TicketAt(0));
        privileges.Clear();
    }
}

// The 63-character option key of the lifetime read fills the option key
// exactly and reaches the dialog whole.
TEST_F(StatsLeaderboards, TheLifetimeOptionKeyFitsWhole) {
    // Guards the test itself: with a shorter key the checks below would still pass without
    // reaching the limit.
    ASSERT_EQ(std::string(kLifetimeKey).size(), 63u);
    // Uses another row type and leaves the delegate unset, since a failed read does not call it.
    CStatsLeaderboardRequester<CArenaLifetimeLeaderboardRow> requester("EVENT_PLAYER_RIVAL_ARENA_LIFETIME_STATS_READY");
    CStatsLeaderboardRequester<CArenaLifetimeLeaderboardRow>::SRequest ask;
    ask.m_uUser = kUser;
    ask.m_uLeaderboardId = 42;
    ask.m_szOptionKey = kLifetimeKey;
    ASSERT_TRUE(requester.Request(ask));
    EXPECT_STREQ(requester.GetOptionKey().c_str(), kLifetimeKey);
    Frame();
    lobby.Complete(false, LK_NO_STATS_FOR_USER);
    Frame();
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_STREQ(heard.errors[0].m_szDescriptionKey.c_str(), kLifetimeKey);
}

// A failing read is queued again up to its retries; without a retry count
// (all ones) after every failure.
TEST_F(StatsLeaderboards, AFailingReadIsTriedAgainUpToItsRetries) {
    for (const u32 retries : {2u, Rivals::kNone}) {
        SCOPED_TRACE(retries);
        heard.errors.clear();
        Rivals requester(kReady);
        ASSERT_TRUE(requester.Request(Ask(40, retries)));
        // The lobby is shared by both rounds, so calls are counted from here. With 2 retries the
        // expected count is the first try plus two, 3 in all.
        const u32 before = lobby.CallCount();
        // Each failure is seen on the frame after its answer, and the query
        // queued again goes out on the next.
        for (int frame = 0; frame < 40 && lobby.CallCount() - before < 6; ++frame) {
            // The loop ends at six calls or forty frames. Limited retries run through all the
            // frames and still stop at three calls; unlimited ones reach six, and the bound keeps
            // the test from running on.
            Frame();
            if (lobby.HasPending()) lobby.Complete(false, LK_NO_STATS_FOR_USER);
        }
        for (int i = 0; i < 4; ++i) Frame();
        if (retries == 2) {
            EXPECT_EQ(lobby.CallCount() - before, 3u);
            EXPECT_EQ(heard.errors.size(), 1u) << "one dialog, after the last try";
            EXPECT_EQ(requester.GetPendingQuery(), Rivals::kNone);
        } else {
            EXPECT_GE(lobby.CallCount() - before, 6u);
            EXPECT_TRUE(heard.errors.empty()) << "still trying";
            // The endless retry is caught in one of two places, depending on the frame: out at the
            // lobby or waiting in the adapter's queue.
            EXPECT_TRUE(lobby.HasPending() || requester.GetAdapter()->QueuedQueries() == 1u);
        }
    }
}

TEST_F(StatsLeaderboards, DestroyingTheAdapterDropsThePendingReadQuietly) {
    Rivals requester(kReady);
    ASSERT_TRUE(requester.Request(Ask()));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    requester.DestroyAdapter();
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    EXPECT_EQ(requester.GetPendingQuery(), Rivals::kNone);
    EXPECT_EQ(requester.GetLeaderboardId(), Rivals::kNone);
    // The adapter must also leave the list of objects updated each frame; an entry left behind
    // would point at a destroyed one.
    EXPECT_EQ(lobby.Updater().Count(), 0u);
    // The answer comes after its receiver is gone. Two frames are run so that a late delivery
    // would have time to show.
    lobby.Send(RowsReply(1, 1, RowRead(kAccount, 0, 1, "me").append(RivalColumns(1, 1, 1, 3))));
    Frame();
    Frame();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(heard.readyCount(), 0u);
    EXPECT_TRUE(heard.errors.empty());
}

// ------------------------------------------------ the statistics' adapters

struct SAnswers : ILeaderboardAnswerHandler {
    // One answer as the statistics receive it. The flag records whether a row was passed at all,
    // because a missing row and an empty one would leave the same bytes.
    struct SAnswer {
        i32 status, error;
        bool row;
        CLeaderboardRowBuffer bytes;
    };
    std::vector<SAnswer> answers;
    void OnLeaderboardAnswer(i32, i32 status, i32 error, CLeaderboardRowBuffer* row) override {
        answers.push_back({status, error, row != nullptr, row ? *row : CLeaderboardRowBuffer()});
    }
};

// Fills a query in the statistics' own form. The leaderboard id goes into both places that carry
// it, so the two always agree.
SLeaderboardQuery StatsQuery(u32 user, i32 leaderboard, i32 retries, const char* key = "STR_TEST_TRYAGAIN") {
    SLeaderboardQuery q;
    q.m_uUser = user;
    q.m_aiFields[1] = 2;
    q.m_aiFields[4] = q.m_iLeaderboardId = leaderboard;
    q.m_iRetries = retries;
    q.m_szRetryKey = key;
    return q;
}

// The rivals rows reach the statistics as the row bytes they read: the
// row's board, its entity and name, its rank (the base's 64-bit value, the
// arena's season rank) and the columns.
TEST_F(StatsLeaderboards, RivalsRowsReachTheStatisticsAsTheirRowBytes) {
    CStatsLeaderboardAdapters set;
    EXPECT_EQ(set.Create(2, kUser), nullptr) << "no statistics kind";
    ILeaderboardAdapter* lifetime = set.Create(ILeaderboardAdapter::kRivalsLifetime, kUser);
    ILeaderboardAdapter* season = set.Create(ILeaderboardAdapter::kRivalsSeason, kUser);
    ASSERT_NE(lifetime, nullptr);
    ASSERT_NE(season, nullptr);
    // Each read has its own handler, so an answer sent to the wrong one would be noticed by the
    // counts below.
    SAnswers lifetimeAnswers, seasonAnswers;
    EXPECT_NE(lifetime->Queue(StatsQuery(kUser, 77, 0), &lifetimeAnswers), -1);
    EXPECT_NE(season->Queue(StatsQuery(kUser, 78, 0), &seasonAnswers), -1);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 77u) << "equal priorities in the order asked";
    // The columns follow the lifetime row's order: a best streak of 4, 12 wins, 20 matches and 60
    // percent. The last is sent as a float, not worked out from the two before it.
    lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 0, 12, "me").u32(4).u32(12).u32(20).append(lbtest::F32(60.0f))));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 0, 345, "me").u8(6).u8(9).u32(1200).u32(3).u32(2)));
    Frame();
    ASSERT_EQ(lifetimeAnswers.answers.size(), 1u);
    ASSERT_TRUE(lifetimeAnswers.answers[0].row);
    CLeaderboardRowB b;
    // Reads the answer back from its bytes, as the statistics do, so both the order and the types
    // written by the adapter are checked.
    ASSERT_TRUE(b.Read(lifetimeAnswers.answers[0].bytes));
    EXPECT_EQ(b.m_uLeaderboardId, 77u);
    EXPECT_EQ(b.m_uEntityId, kAccount);
    EXPECT_STREQ(b.m_szName.c_str(), "me");
    EXPECT_EQ(b.m_uBestWinStreak, 4u);
    EXPECT_EQ(b.m_uWinTotal, 12u);
    EXPECT_EQ(b.m_uMatchTotal, 20u);
    EXPECT_FLOAT_EQ(b.m_fWinPercentage, 60.0f);
    ASSERT_EQ(seasonAnswers.answers.size(), 1u);
    CLeaderboardRowD d;
    ASSERT_TRUE(d.Read(seasonAnswers.answers[0].bytes));
    EXPECT_EQ(d.m_uRivalRank, 6u);
    EXPECT_EQ(d.m_uPeakRivalRank, 9u);
    EXPECT_EQ(d.m_uTokenTotal, 1200u);
    EXPECT_EQ(d.m_iValue, 345) << "the row's rank is the season rank";
    EXPECT_EQ(heard.readyCount(), 2u) << "the lifetime's and the season's";
    // Adapters are handed back to the set that made them. Afterwards neither the set nor the
    // updater may still hold one.
    set.Destroy(lifetime);
    set.Destroy(season);
    EXPECT_EQ(set.LiveCount(), 0u);
    EXPECT_EQ(lobby.Updater().Count(), 0u);
}

// The superstar row is read straight from its adapter: priority 0, three
// retries, and the failure goes back to the statistics, which raise their
// own dialog.
TEST_F(StatsLeaderboards, TheSuperstarReadIsTriedThreeTimesMoreAndItsFailureGoesToTheStatistics) {
    CStatsLeaderboardAdapters set;
    ILeaderboardAdapter* adapter = set.Create(ILeaderboardAdapter::kSuperstar, kUser);
    SAnswers answers;
    // The query asks for -1 retries, but the superstar adapter goes by its own count of three.
    // That makes four calls at the lobby.
    ASSERT_NE(adapter->Queue(StatsQuery(kUser, 100, -1), &answers), -1);
    for (int attempt = 0; attempt < 4; ++attempt) {
        Frame();
        if (!lobby.HasPending()) Frame();  // the failure handed on, the retry not out yet
        ASSERT_TRUE(lobby.HasPending()) << attempt;
        EXPECT_EQ(lobby.Pending().leaderboardId, 100u);
        lobby.Complete(false, LK_NO_STATS_FOR_USER);
    }
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(lobby.CallCount(), 4u);
    // The handler hears once, after the last try; the three earlier failures stay inside the
    // adapter. It gets the service's general server failure and not the lobby's code.
    ASSERT_EQ(answers.answers.size(), 1u);
    EXPECT_EQ(answers.answers[0].status, 0);
    EXPECT_EQ(answers.answers[0].error, ILeaderboardService::kFailureServer);
    EXPECT_FALSE(answers.answers[0].row);
    EXPECT_TRUE(heard.errors.empty()) << "the statistics raise their own";
    EXPECT_FALSE(adapter->HasPermissionFlag());
    set.Destroy(adapter);
}

TEST_F(StatsLeaderboards, TheSuperstarQueryGoesAheadOfTheRivalsReads) {
    CStatsLeaderboardAdapters set;
    ILeaderboardAdapter* rivals = set.Create(ILeaderboardAdapter::kRivalsResults, kUser);
    ILeaderboardAdapter* superstar = set.Create(ILeaderboardAdapter::kSuperstar, kUser);
    SAnswers answers;
    // The rivals read is queued first on purpose. If the order of asking decided, leaderboard 40
    // would go out ahead of 100.
    rivals->Queue(StatsQuery(kUser, 40, 0), &answers);
    superstar->Queue(StatsQuery(kUser, 100, 0), &answers);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 100u) << "priority 0 before 2";
    set.Destroy(rivals);
    set.Destroy(superstar);
}

// A query without a user or a leaderboard (the game parameter missing) asks
// nothing; a removed query, and a retry it left waiting, answer nothing.
TEST_F(StatsLeaderboards, AQueryWithoutUserOrLeaderboardAsksNothingAndARemovedOneAnswersNothing) {
    CStatsLeaderboardAdapters set;
    SAnswers answers;
    const struct {
        u32 kind;
        u32 user;
        i32 leaderboard;
    } refused[] = {{ILeaderboardAdapter::kRivalsResults, 0xFFFFFFFFu, 5},
                   {ILeaderboardAdapter::kRivalsLifetime, kUser, -1},
                   {ILeaderboardAdapter::kSuperstar, 0xFFFFFFFFu, 100}};
    for (const auto& c : refused) {
        // An adapter can be made even for a missing user; it is Queue that refuses, with -1. The
        // frame that follows would send a query that had been queued in spite of that.
        ILeaderboardAdapter* adapter = set.Create(c.kind, c.user);
        EXPECT_EQ(adapter->Queue(StatsQuery(c.user, c.leaderboard, 0), &answers), -1);
        Frame();
        set.Destroy(adapter);
    }
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_EQ(heard.readyCount(), 0u) << "no lifetime read, no lifetime ready event";
    // Covers both ways of reading: the superstar row straight from its adapter, and a rivals row
    // whose failure would raise a dialog.
    for (u32 kind : {u32(ILeaderboardAdapter::kSuperstar), u32(ILeaderboardAdapter::kRivalsSeason)}) {
        SCOPED_TRACE(kind);
        ILeaderboardAdapter* adapter = set.Create(kind, kUser);
        const i32 id = adapter->Queue(StatsQuery(kUser, 9, 2), &answers);
        ASSERT_NE(id, -1);
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        lobby.Complete(false, LK_NO_STATS_FOR_USER);
        Frame();
        const u32 calls = lobby.CallCount();
        // The first try has failed by now and a retry is waiting. Removing by the id that Queue
        // returned must reach that retry as well, so the caller need not know how many tries were
        // made.
        adapter->Remove(id);
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_EQ(lobby.CallCount(), calls) << "the retry is dropped too";
        set.Destroy(adapter);
    }
    EXPECT_TRUE(answers.answers.empty());
    EXPECT_TRUE(heard.errors.empty());
}

}  // namespace
