// The matchmaking query service against the tests' lobby server: every
// request byte for byte, the sessions it answers handed to the listener (16
// at most), failures, cancelling, refusals and the relay's event.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/type/object_cast.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/session/session_notifications.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using servicetest::Float;
using servicetest::Head;
using servicetest::Request;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

constexpr char kName[] = "versus";

// The tag 7 marks a signed number; the cast keeps the two's complement bits, so -4 becomes FC FF
// FF FF.
Wire I32(int32_t v) { return Wire().raw({7}).le(uint32_t(v), 4); }
// Only the first byte tells ids apart, which is enough for the tests to see which session a
// request or a result means.
Bytes Id(uint8_t first) { return {first, 2, 3, 4, 5, 6, 7, 8}; }
lkSessionID SessionId(uint8_t first) {
    const Bytes b = Id(first);
    return lkSessionID(lkSecurityId(b.data()));
}

// A session record as the service sends it back: the SDK's fields, then the
// game's, flat.
Wire Record(uint8_t idByte, const std::string& name, int32_t gameMode, uint32_t players) {
    Wire w;
    // The address is 37 equal bytes, a filler that is stored but not decoded in these tests. The
    // id, game type 3, the limit of 8 players and the player count follow.
    w.blob(Bytes(37, idByte)).blob(Id(idByte)).u32(3).u32(8).u32(players);
    // The key and the block must have exactly 16 and 60 bytes, or the record is refused when it is
    // read. After the name comes version 1.2.
    w.blob(Bytes(16, 0x5A)).blob(Bytes(60, 0x0C)).str(name).u32(1).u32(2);
    // The three plain values -4, 5 and 6 come first, then game mode, sub mode 7, channel 8,
    // instrument 9 and time offset -10.
    w.append(I32(-4)).u32(5).u32(6).append(I32(gameMode)).append(I32(7)).append(I32(8)).append(I32(9)).append(I32(-10));
    for (int i = 0; i < 4; ++i) w.append(I32(20 + i));
    for (int i = 0; i < 4; ++i) w.append(Float(0.5f + float(i)));
    return w;
}
Wire Records(uint32_t count) {
    Wire w;
    // The index goes into the id, the name, the game mode and the player count: record 1 has an id
    // starting with 0x41, the name "s1", mode 1 and one player. The records follow each other with
    // nothing in between, so a wrong field size in one would spoil the next.
    for (uint32_t i = 0; i < count; ++i) w.append(Record(uint8_t(0x40 + i), "s" + std::to_string(i), int32_t(i), i));
    return w;
}

// Every call the listener gets, with a copy of the results while they last.
struct SListener final : IMatchMakingQueryListener {
    // Holds both the number of results the query claims and the number it really copied, so that
    // the tests can check one against the other. Calls without results leave both at 0.
    struct SCall {
        std::string what;
        u32 queryId;
        u32 error;
        u32 numResults;
        u32 copied;
    };
    std::vector<SCall> calls;
    CMatchMakingResultList kept;
    void OnQueryResults(u32 queryId, const IMatchMakingQueryResults* results) override {
        // The copy has to be made inside the call, because the service deletes the query together
        // with its results once the report is done.
        const u32 copied = results->CopyResults(kept);
        calls.push_back({"results", queryId, 0, results->GetNumResults(), copied});
    }
    void OnQueryFailed(u32 queryId, const u32* error) override {
        // A missing error code is recorded as ~0u, so it cannot pass for the code a test expects.
        calls.push_back({"failed", queryId, error ? *error : ~0u, 0, 0});
    }
    void OnQueryCancelled(u32 queryId) override { calls.push_back({"cancelled", queryId, 0, 0, 0}); }
};

// The sink is given a plain function, which has no object to write to, so the lines go into this
// global; SetUp() empties it for each test.
std::vector<std::string> g_log;
void Capture(const char* tag, const char* text) { g_log.push_back(std::string(tag) + "|" + text); }

class MatchMakingQueries : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        // The searches reach the lobby through this global and are refused while it is null, so it
        // has to be set before the first one.
        CorventGlobals::SetLobby(&service);
        matchmaking.Initialise(nullptr);
        g_log.clear();
        ASSERT_TRUE(Log::SetChannelSink(2, sink.Sink()));
    }
    void TearDown() override {
        // The service is shut down while the lobby is still set and the listener, a member of this
        // fixture, still exists, since a search that is still running may report to it.
        matchmaking.Shutdown();
        Log::ClearChannelSink(2);
        // Cleared only if it still points to this fixture's service, so that the offline test,
        // which needs it null, does not find a stale pointer.
        if (CorventGlobals::GetLobby() == &service) CorventGlobals::SetLobby(nullptr);
        servicetest::Connected::TearDown();
    }
    // Builds the whole request expected for a search: the head with the task number, the service
    // name as first argument, then the arguments of that kind of search.
    Bytes Sent(uint8_t task, const Wire& arguments) {
        return Request(Head(138, task), Wire().str(kName).append(arguments));
    }
    // Answers the oldest request and lets the service poll it.
    void AnswerRecords(uint32_t count, const Wire& records) {
        Answer(count, records);
        // The answer alone calls no listener; the query looks at its task only when the service is
        // updated.
        matchmaking.Update(0.016f);
    }
    // ParamsWire() writes the same values by hand, so the two have to be changed together.
    static CMatchMakingSearchParams Params() {
        CMatchMakingSearchParams p(1, 2);
        p.m_queryValue = 3;
        for (u32 i = 0; i < 5; ++i) p.m_criteria[i] = -int32_t(i);
        p.m_countLess1 = 3;
        p.m_timeSeconds = 90;
        for (u32 i = 0; i < 4; ++i) {
            p.m_filter[i] = int32_t(10 + i);
            p.m_sortValue[i] = float(i);
            p.m_sortRange[i] = 0.25f;
        }
        return p;
    }
    static Wire ParamsWire() {
        Wire w;
        w.u32(1).u32(2).u32(3);
        for (int i = 0; i < 5; ++i) w.append(I32(-i));
        w.u32(3).append(I32(90));
        for (int i = 0; i < 4; ++i) w.append(I32(10 + i));
        // Each sort value goes out next to its range: 0 and 0.25, then 1 and 0.25, and so on.
        for (int i = 0; i < 4; ++i) w.append(Float(float(i))).append(Float(0.25f));
        return w;
    }

    Log::CFunctionSink sink{&Capture};
    CMatchMakingService matchmaking;
    SListener listener;
};

TEST_F(MatchMakingQueries, ASearchByParametersSendsItsQueryAndHandsOnTheSessions) {
    ASSERT_TRUE(matchmaking.FindSessions(31, kName, Params(), &listener));
    EXPECT_TRUE(matchmaking.IsQueryPending());
    // Task 5 carries the caller's query id, the limit of 16 results and then the criteria.
    EXPECT_EQ(NextRequest(), Sent(5, Wire().u32(31).u32(16).append(ParamsWire())));
    matchmaking.Update(0.016f);
    EXPECT_TRUE(listener.calls.empty()) << "pending";

    AnswerRecords(2, Records(2));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "results");
    EXPECT_EQ(listener.calls[0].queryId, 31u);
    EXPECT_EQ(listener.calls[0].numResults, 2u);
    EXPECT_EQ(listener.calls[0].copied, 2u);
    EXPECT_EQ(matchmaking.GetCurrentQuery(), nullptr) << "deleted once reported";
    EXPECT_FALSE(matchmaking.IsQueryPending());

    ASSERT_EQ(listener.kept.Count(), 2u);
    // The second record is checked because it only comes out right if the first was read to its
    // exact end. By Record()'s pattern its last filter is 20 + 3 and its third sort value 0.5 + 2.
    const CSessionMatchMakingInfo& second = listener.kept[1];
    EXPECT_STREQ(second.GetName(), "s1");
    EXPECT_EQ(second.GetSessionId(), SessionId(0x41).getId());
    EXPECT_EQ(second.GetPlayerCount(), 1u);
    EXPECT_EQ(second.GetMaxPlayers(), 8u);
    EXPECT_EQ(second.GetGameMode(), 1);
    EXPECT_EQ(second.GetValue0(), -4);
    EXPECT_EQ(second.GetTimeOffset(), -10);
    EXPECT_EQ(second.GetFilter(3), 23);
    EXPECT_EQ(second.GetSort(2), 2.5f);
    // With the query gone, a further update has nothing to report.
    matchmaking.Update(0.016f);
    EXPECT_EQ(listener.calls.size(), 1u) << "reported once";
}

TEST_F(MatchMakingQueries, MoreThanSixteenSessionsAreCutToSixteen) {
    ASSERT_TRUE(matchmaking.FindSessions(2, kName, Params(), &listener));
    // Takes the request off the server's side, so that the answer that follows belongs to it.
    NextRequest();
    AnswerRecords(20, Records(20));
    ASSERT_EQ(listener.calls.size(), 1u);
    // The count is cut as well as the list, so a listener that loops up to GetNumResults() stays
    // within the 16 records there are.
    EXPECT_EQ(listener.calls[0].numResults, 16u);
    EXPECT_EQ(listener.calls[0].copied, 16u);
    ASSERT_EQ(listener.kept.Count(), 16u);
    EXPECT_STREQ(listener.kept[15].GetName(), "s15");
}

TEST_F(MatchMakingQueries, SearchesByIdAndByUserSendTheirIdsAndReportQueryIdZero) {
    const lkSessionID ids[] = {SessionId(1), SessionId(2)};
    const u64 users[] = {11, 12, 13};
    struct Case {
        const char* what;
        std::function<bool()> start;
        Bytes expected;
    };
    // Searches by id use task 15 and searches by user task 14. Neither sends a query id or a
    // limit, which is why their listeners hear id 0 and cannot tell such searches apart by it. The
    // single forms send the same request as a list of one.
    const Case cases[] = {
        {"by session ids", [&] { return matchmaking.FindSessionsById(ids, 2, kName, &listener); },
         Sent(15, Wire().blob(Id(1)).blob(Id(2)))},
        {"by one session id", [&] { return matchmaking.FindSessionById(SessionId(9), kName, &listener); },
         Sent(15, Wire().blob(Id(9)))},
        {"by users", [&] { return matchmaking.FindSessionsByUser(users, 3, kName, &listener); },
         Sent(14, Wire().u64(11).u64(12).u64(13))},
        {"for one user", [&] { return matchmaking.FindSessionsForUser(77, kName, &listener); },
         Sent(14, Wire().u64(77))},
    };
    // All four run on one service, and each is reported before the next one starts; a search still
    // pending would make the next start fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.calls.clear();
        ASSERT_TRUE(c.start());
        EXPECT_EQ(NextRequest(), c.expected);
        AnswerRecords(1, Records(1));
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0].what, "results");
        EXPECT_EQ(listener.calls[0].queryId, 0u);
        EXPECT_EQ(listener.calls[0].copied, 1u);
        EXPECT_STREQ(listener.kept[0].GetName(), "s0");
    }
}

// The records are one array of 16: a longer id list sends its first 16.
TEST_F(MatchMakingQueries, MoreThanSixteenSessionIdsSendTheFirstSixteen) {
    std::vector<lkSessionID> ids;
    Wire expected;
    for (uint8_t i = 0; i < 20; ++i) {
        ids.push_back(SessionId(i));
        // The ids 0 to 15 are expected on the wire; the last four are dropped without the call
        // failing.
        if (i < 16) expected.blob(Id(i));
    }
    ASSERT_TRUE(matchmaking.FindSessionsById(ids.data(), 20, kName, &listener));
    EXPECT_EQ(NextRequest(), Sent(15, expected));
    AnswerRecords(20, Records(20));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].copied, 16u);
}

TEST_F(MatchMakingQueries, ASecondSearchWhileOneIsPendingIsRefusedUntilTheFirstIsReported) {
    ASSERT_TRUE(matchmaking.FindSessions(1, kName, Params(), &listener));
    NextRequest();
    // The pointer is kept to show that a refused search neither replaces nor restarts the running
    // one.
    const CMatchMakingQuery* first = matchmaking.GetCurrentQuery();
    SListener other;
    EXPECT_FALSE(matchmaking.FindSessions(2, kName, Params(), &other));
    EXPECT_FALSE(matchmaking.FindSessionById(SessionId(1), kName, &other));
    EXPECT_FALSE(matchmaking.FindSessionsForUser(5, kName, &other));
    EXPECT_TRUE(Quiet()) << "nothing sent";
    EXPECT_EQ(matchmaking.GetCurrentQuery(), first) << "the running search untouched";

    // Finding no session is a success: the listener gets an empty result, not a failure. After
    // that report the service takes the next search.
    AnswerRecords(0, Wire());
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "results");
    EXPECT_EQ(listener.calls[0].numResults, 0u);
    ASSERT_TRUE(matchmaking.FindSessions(2, kName, Params(), &other));
    EXPECT_EQ(NextRequest(), Sent(5, Wire().u32(2).u32(16).append(ParamsWire())));
    EXPECT_TRUE(other.calls.empty());
    // Ended while its listener, a local of this test, is still there.
    matchmaking.CancelQuery();
}

TEST_F(MatchMakingQueries, AFailedSearchIsLoggedAndReportedWithItsErrorCode) {
    ASSERT_TRUE(matchmaking.FindSessionsForUser(5, kName, &listener));
    NextRequest();
    // The reply brings an error code in place of sessions. pump() lets the lobby take it in, and
    // the update after it finds the task failed.
    ASSERT_TRUE(server.sendData(1, Wire().u64(1).u32(LK_INVALID_SESSION_ID).bytes));
    service.pump();
    matchmaking.Update(0.016f);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "failed");
    EXPECT_EQ(listener.calls[0].queryId, 0u);
    EXPECT_EQ(listener.calls[0].error, u32(LK_INVALID_SESSION_ID));
    EXPECT_EQ(matchmaking.GetCurrentQuery(), nullptr);
    ASSERT_EQ(g_log.size(), 1u);
    const std::string& line = g_log[0];
    // rfind() with position 0 only tests whether the line starts with this text. The error's name
    // has to come after it, and the last four characters close the brace and end the line.
    EXPECT_EQ(line.rfind("MultiplayerSession|CMatchMakingQuery::Update() - Query failed. Remote task: { ", 0), 0u)
        << line;
    EXPECT_NE(line.find(GetLobbyErrorName(LK_INVALID_SESSION_ID)), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " }.\n");
}

TEST_F(MatchMakingQueries, CancellingAPendingSearchTellsTheListenerOnceAndNothingFollows) {
    ASSERT_TRUE(matchmaking.FindSessions(8, kName, Params(), &listener));
    NextRequest();
    matchmaking.CancelQuery();
    // The listener is told within CancelQuery() itself, without an update, and the query is gone
    // when the call returns.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "cancelled");
    EXPECT_EQ(listener.calls[0].queryId, 8u);
    EXPECT_EQ(matchmaking.GetCurrentQuery(), nullptr);
    EXPECT_FALSE(matchmaking.IsQueryPending());
    // The server answers anyway.
    AnswerRecords(1, Records(1));
    matchmaking.CancelQuery();
    matchmaking.Shutdown();
    // The late answer, the second cancel and the shutdown must not add a call, since the query
    // that knew the listener no longer exists.
    EXPECT_EQ(listener.calls.size(), 1u);
}

// A search whose task keeps a second hold, so that the test can cancel the
// task behind the query's back as the SDK may.
class CWatchedQuery final : public CMatchMakingQuery {
public:
    explicit CWatchedQuery(IMatchMakingQueryListener* listener) : CMatchMakingQuery(12, listener) {}
    // Starts the search like an ordinary one, with results going to the base class's array. The
    // task exists only after findSessions() has filled the reference, so the second hold is taken
    // after it.
    void CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) override {
        matchMaking.findSessions(task, 12, kMaxMatchMakingResults, CMatchMakingSearchParams(), m_results);
        held = task;
    }
    lkReference<lkRemoteTask> held;
};

TEST_F(MatchMakingQueries, ATaskCancelledElsewhereEndsTheSearchSilently) {
    // The query is started directly on the SDK's matchmaking object, without the service, so it
    // stays alive after it has ended and its state can be examined.
    lkMatchMaking* mm = GetMatchMakingService(kName);
    ASSERT_NE(mm, nullptr);
    CWatchedQuery query(&listener);
    ASSERT_TRUE(query.Start(*mm));
    EXPECT_FALSE(query.Start(*mm)) << "a task is held already";
    NextRequest();
    // Update() returns 0 while the task is pending and 1 once the query is over; the status goes
    // from 1 to 4 when the task is cancelled.
    EXPECT_EQ(query.Update(), 0u);
    EXPECT_EQ(query.GetStatus(), 1u);
    query.held->cancel();
    EXPECT_EQ(query.GetStatus(), 4u);
    EXPECT_EQ(query.Update(), 1u) << "ended";
    EXPECT_EQ(query.GetNumResults(), 0u);
    EXPECT_EQ(query.GetResults(), nullptr);
    CMatchMakingResultList list;
    // The list gets an entry beforehand, so that the count of 0 below proves CopyResults() emptied
    // it.
    list.PushBack(CSessionMatchMakingInfo());
    EXPECT_EQ(query.CopyResults(list), 0u);
    EXPECT_EQ(list.Count(), 0u) << "emptied whatever the status";
    // CancelQuery() tells the listener, but a task cancelled from outside does not. An owner
    // waiting for a call has to watch the return value of Update() too.
    EXPECT_TRUE(listener.calls.empty());
}

TEST(MatchMakingOffline, EverySearchIsRefusedAndNoListenerIsCalled) {
    // This test runs without the fixture and depends on the lobby being unset. The assertion stops
    // it if an earlier test left one behind, as the refusals below would then mean nothing.
    ASSERT_EQ(CorventGlobals::GetLobby(), nullptr);
    CMatchMakingService matchmaking;
    matchmaking.Initialise(nullptr);
    SListener listener;
    const lkSessionID id = SessionId(1);
    const u64 user = 5;
    CMatchMakingSearchParams params;
    EXPECT_FALSE(matchmaking.FindSessions(1, kName, params, &listener));
    EXPECT_FALSE(matchmaking.FindSessionsById(&id, 1, kName, &listener));
    EXPECT_FALSE(matchmaking.FindSessionById(id, kName, &listener));
    EXPECT_FALSE(matchmaking.FindSessionsByUser(&user, 1, kName, &listener));
    EXPECT_FALSE(matchmaking.FindSessionsForUser(user, kName, &listener));
    EXPECT_FALSE(matchmaking.IsQueryPending());
    // Updating or cancelling with no query is allowed and does nothing.
    EXPECT_EQ(matchmaking.UpdateQuery(0.016f), 0u);
    matchmaking.CancelQuery();
    matchmaking.Shutdown();
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(MatchMakingQueries, ASearchWithoutANameOrListenerIsRefused) {
    EXPECT_FALSE(matchmaking.FindSessions(1, nullptr, Params(), &listener));
    EXPECT_FALSE(matchmaking.FindSessionsForUser(1, nullptr, &listener));
    EXPECT_FALSE(matchmaking.FindSessions(1, kName, Params(), nullptr));
    EXPECT_FALSE(matchmaking.FindSessionsForUser(1, kName, nullptr));
    // The refusal comes before anything is sent, for a missing name and for a missing listener
    // alike.
    EXPECT_TRUE(Quiet());
    matchmaking.Shutdown();
    EXPECT_TRUE(listener.calls.empty());
}

// A whole search through the relay: the event carries the sessions found,
// or none.
TEST_F(MatchMakingQueries, TheRelayPostsWhatTheSearchFound) {
    // The event manager is shared by the whole process, so it is initialised only if no earlier
    // test has done so.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    struct SSeen {
        u32 result, tag, count;
        bool has;
        std::string first;
    };
    std::vector<SSeen> seen;
    struct SOn {
        std::vector<SSeen>* out;
        void On(u32, u32, u32, uptr value) {
            // The event's value is the address of the event object. The checked cast gives null
            // for any other class, which the assertion reports before the fields are touched.
            auto* p = ObjectAs<CEventDataMatchMakingQueryResult>(reinterpret_cast<const IObject*>(value));
            ASSERT_NE(p, nullptr);
            // The list is null when the event carries no sessions. The count and the first name
            // are copied here, so nothing is read from the event after the handler returns.
            const CMatchMakingResultList* r = p->GetResults();
            out->push_back({p->GetResult(), p->GetTag(), r ? r->Count() : 0u, p->HasResults(),
                            r && r->Count() ? r->Data()[0].GetName() : ""});
        }
    } on{&seen};
    const EventDelegate d(&on, &SOn::On);
    ASSERT_TRUE(EventManager::Instance().Subscribe(SessionEvents::kMatchMakingQuery, d));
    // The relay is an ordinary query listener that turns each of the three calls into an event,
    // with the query id as its tag. It has to outlive the searches that are given its address.
    CMatchMakingQueryEventRelay relay;
    ASSERT_TRUE(matchmaking.FindSessions(44, kName, Params(), &relay));
    NextRequest();
    AnswerRecords(0, Wire());
    ASSERT_TRUE(matchmaking.FindSessions(45, kName, Params(), &relay));
    NextRequest();
    AnswerRecords(3, Records(3));
    ASSERT_TRUE(matchmaking.FindSessions(46, kName, Params(), &relay));
    NextRequest();
    matchmaking.CancelQuery();
    // The handler and its vector are locals of this test, so the subscription must end before they
    // do.
    EventManager::Instance().Unsubscribe(SessionEvents::kMatchMakingQuery, d);
    ASSERT_EQ(seen.size(), 3u);
    // Result 1 stands for a completed search even if it found nothing, so HasResults() is what
    // separates search 44 from 45. The cancelled search 46 gives result 3.
    EXPECT_EQ(seen[0].result, 1u);
    EXPECT_EQ(seen[0].tag, 44u);
    EXPECT_EQ(seen[0].count, 0u);
    EXPECT_FALSE(seen[0].has);
    EXPECT_EQ(seen[1].result, 1u);
    EXPECT_EQ(seen[1].tag, 45u);
    EXPECT_EQ(seen[1].count, 3u);
    EXPECT_TRUE(seen[1].has);
    EXPECT_EQ(seen[1].first, "s0");
    EXPECT_EQ(seen[2].result, 3u);
    EXPECT_EQ(seen[2].tag, 46u);
    EXPECT_FALSE(seen[2].has);
}

}  // namespace
