// The asynchronous match agent over an owner of the test's own, the real
// matchmaking query service against the tests' lobby server and the real
// session controller with sessions between devices on the loopback: the
// idle state and its request, the search and its outcomes, the filter, the
// join attempts over several candidates with their telemetry, hosting,
// the running session and its ends, cancels at every step, missing
// contexts and an agent destroyed half-way.
#include "tests/mpstates/match_agent_world.h"

#include "core/type/type_info.h"

namespace {

using namespace agenttest;
using Path = std::vector<std::string>;
using RecordList = std::vector<SRecord>;
using Codes = std::vector<u32>;

// Three ids that differ, so devices hosting at the same time in one test are told apart.
constexpr u64 kFirstId = 0x0000000C00000011ull;
constexpr u64 kSecondId = 0x0000000C00000012ull;
constexpr u64 kThirdId = 0x0000000C00000013ull;

// The agent, its owner, the device `me` and the lists of what happened come from the base and last
// for a whole test. A test that loops over cases therefore has to drop the agent, leave the
// session and empty the lists itself before the next case.
class MatchAgent : public MatchAgentWorld {
protected:
    // The agent hosts its own session ("mine") and plays it.
    void HostAlone() {
        // A fatal assertion in this helper returns from the helper alone, so callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE to stop as well. On success the agent is in "ticking" and the
        // owner has been told the one code 1.
        MakeAgent();
        owner.requests.Place(Request("asked"));
        ASSERT_TRUE(Settled("ticking", ESESSIONSTATE_TICKING));
        ASSERT_EQ(owner.codes, Codes{1});
        // Reading the records also takes them away. Without this the record of the hosting would
        // turn up in the caller's own check, which may expect none.
        Records();
    }
    // The event manager is one instance for the whole process, so a count means something only
    // against one taken earlier, not against zero.
    u32 Listeners(const char* event) { return EventManager::Instance().ListenerCount(event); }
};

// ---- idle ----

TEST_F(MatchAgent, AfterTheFirstTickTheAgentIsIdleHasCalledOnIdleOnceAndWaits) {
    MakeAgent();
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(owner.requests.idles, 1);
    // OnIdle belongs to entering the state, not to a tick: further steps in idle must leave the
    // count at 1.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(owner.requests.idles, 1);
    EXPECT_EQ(owner.query.queries, 0);
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(owner.codes.empty());
}

TEST_F(MatchAgent, OneSignalTakesThePendingRequestAndStartsOneSearch) {
    MakeAgent();
    owner.requests.Place(Request("asked"));
    // A held search gets no answer, which keeps the agent in "match_query" while the checks below
    // are made.
    search = ESearch::kHold;
    Signal();
    EXPECT_EQ(State(), "match_query");
    EXPECT_FALSE(owner.requests.HasPendingRequest());
    EXPECT_EQ(owner.requests.cleared, 1);
    EXPECT_EQ(owner.requests.activations, 1);
    EXPECT_STREQ(owner.requests.active.m_info.GetName(), "asked") << "taken before it was cleared";
    EXPECT_EQ(owner.query.starting, 1);
    EXPECT_EQ(owner.query.queries, 1);
    EXPECT_TRUE(matchmaking.IsQueryPending());
    // The query is pending as soon as the signal returns, but the server counts it only once the
    // message has arrived, so this has to be waited for.
    ASSERT_TRUE(Run([&] { return searches == 1; }));
    // The expected start of the message as the server receives it. The size check comes first so
    // that the comparison cannot read past the payload; the last byte of `head` is left out of the
    // comparison.
    const Bytes head = CLobbyDesk::Sent(5, Wire().u32(kQueryId).u32(16));
    const Bytes& sent = heldSearches[0].payload;
    ASSERT_GT(sent.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end() - 1, sent.begin())) << "the owner's name and query id";
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(State(), "match_query");
}

// ---- search and filter ----

TEST_F(MatchAgent, WhatTheSearchAndTheFilterFindDecidesBetweenJoiningAndHosting) {
    CDevice& open = Hosting("open", kFirstId, 4);
    // Put into the owner's list before each case. If "stale" is still there afterwards, the search
    // stored nothing; if "open" is there, the results replaced it.
    CSessionMatchMakingInfo stale = open.HostInfo("stale");
    // Two ways to end up hosting: this filter succeeds with an empty list, while `refuse` below
    // reports failure and leaves the list as it is. The difference shows in `listAfter`, which is
    // empty for the first and still holds "open" for the second.
    const auto keepNone = [](CMatchMakingResultList& out, const CMatchMakingResultList&) {
        out.Clear();
        return true;
    };
    const auto refuse = [](CMatchMakingResultList&, const CMatchMakingResultList&) { return false; };
    struct Case {
        const char* what;
        bool offline;
        bool searchable;
        ESearch search;
        bool foundOpen;
        CTestQuery::Filter filter;
        Path path;
        std::vector<std::string> filterSaw;  // empty: not called
        std::vector<std::string> listAfter;
        std::vector<u32> outcomes;  // of the query result events
    };
    // An empty `outcomes` means that no search was started at all. An answered search gives 1 even
    // when it found nothing, a refused one gives 2. With nothing found the owner's list is not
    // overwritten, so the filter sees "stale"; keepNone then empties the list and the agent hosts.
    const Case cases[] = {
        {"offline: the service refuses the search", true, true, ESearch::kAnswer, true, nullptr,
         {"idle", "match_query", "try_to_host"}, {}, {"stale"}, {}},
        {"found, all kept", false, true, ESearch::kAnswer, true, nullptr,
         {"idle", "match_query", "filter_query_results", "try_to_join"}, {"open"}, {"open"}, {1}},
        {"found, none kept", false, true, ESearch::kAnswer, true, keepNone,
         {"idle", "match_query", "filter_query_results", "try_to_host"}, {"open"}, {}, {1}},
        {"found, the filter fails", false, true, ESearch::kAnswer, true, refuse,
         {"idle", "match_query", "filter_query_results", "try_to_host"}, {"open"}, {"open"}, {1}},
        {"nothing found: the owner's list is filtered as it was", false, true, ESearch::kAnswer, false, keepNone,
         {"idle", "match_query", "filter_query_results", "try_to_host"}, {"stale"}, {}, {1}},
        {"the search fails", false, true, ESearch::kRefuse, true, nullptr, {"idle", "match_query", "try_to_host"}, {},
         {"stale"}, {2}},
        {"nothing to search for", false, false, ESearch::kAnswer, true, nullptr, {"idle", "match_query", "try_to_host"},
         {}, {"stale"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.query.results.Clear();
        owner.query.results.PushBack(stale);
        owner.query.filtered.clear();
        owner.query.searchable = c.searchable;
        owner.query.filter = c.filter;
        search = c.search;
        searchError = 0x20;
        found.clear();
        if (c.foundOpen) Found({&open});
        queryResults.clear();
        // The lobby is taken away before the agent is made and put back once the path is complete,
        // so that the clean-up and the next case have it again.
        if (c.offline) CorventGlobals::SetLobby(nullptr);
        MakeAgent();
        owner.requests.Place(Request("asked"));
        // The last entry of the expected path is also where the run stops; what the agent would do
        // after that state is not part of the case.
        ASSERT_TRUE(RunTo(c.path.back().c_str()));
        CorventGlobals::SetLobby(lobby);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(queryResults, c.outcomes);
        // `filtered` holds one list of names for each call of the filter, so comparing with a
        // single list also proves that the filter ran just once.
        if (c.filterSaw.empty())
            EXPECT_TRUE(owner.query.filtered.empty());
        else
            EXPECT_EQ(owner.query.filtered, std::vector<std::vector<std::string>>{c.filterSaw});
        EXPECT_EQ(Names(owner.query.results), c.listAfter);
        // Back to no session before the next case.
        agent.reset();
        // The agent goes first, so the end of this session cannot drive it any further. Leaving
        // takes time, and hosting cannot start while a session is being left, hence the wait for
        // offline.
        me->controller->LeaveSession(&me->key);
        ASSERT_TRUE(Run([&] { return me->handler().GetState() == ESESSIONSTATE_OFFLINE; }));
        Records();
    }
}

TEST_F(MatchAgent, ACancelWhileSearchingEndsInAbortOnceTheCancelledSearchIsReported) {
    MakeAgent();
    search = ESearch::kHold;
    owner.requests.Place(Request("asked"));
    // The search must have reached the server before the cancel, or there would be no held answer
    // to release late at the end of the test.
    ASSERT_TRUE(Run([&] { return searches == 1; }));
    ASSERT_EQ(State(), "match_query");
    // The cancelled outcome is raised inside this call: it is checked below with no step in
    // between, while the agent's state has not moved yet.
    EXPECT_TRUE(owner.cancel.Cancel());
    EXPECT_EQ(queryResults, std::vector<u32>{CEventDataMatchMakingQueryResult::kCancelled});
    EXPECT_FALSE(matchmaking.IsQueryPending());
    EXPECT_EQ(State(), "match_query") << "the label is followed at the next signal";
    Signal();
    EXPECT_EQ(State(), "abort");
    EXPECT_FALSE(owner.cancel.handler) << "cleared on leaving the search";
    // "abort" is passed through: one more signal leads to idle with no request or event needed.
    Signal();
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(path, (Path{"idle", "match_query", "abort", "idle"}));
    EXPECT_TRUE(owner.codes.empty());
    // Once after the first tick and once on coming back from "abort".
    EXPECT_EQ(owner.requests.idles, 2);
    // The server answers only now. The agent is idle again, so the answer must neither raise an
    // outcome nor store results with the owner.
    ReleaseSearches();
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(queryResults.size(), 1u) << "the late answer of a cancelled search is no outcome";
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(owner.query.stored, 0);
}

TEST_F(MatchAgent, ASearchOutcomeOutsideTheSearchStateMovesNothing) {
    CDevice& open = Hosting("open", kFirstId, 4);
    MakeAgent();
    // A filter that keeps nothing sends the agent to hosting, which brings it to "ticking" with
    // its own search behind it.
    owner.query.filter = [](CMatchMakingResultList& out, const CMatchMakingResultList&) {
        out.Clear();
        return true;
    };
    owner.requests.Place(Request("asked"));
    ASSERT_TRUE(Settled("ticking", ESESSIONSTATE_TICKING));
    // The agent's own search may have stored results already, so the later check compares with
    // this count and not with zero.
    const int stored = owner.query.stored;
    // A search of someone else's ends while the agent plays.
    CMatchMakingQueryEventRelay relay;
    found = {open.handler().GetSessionInfo()};
    // Started directly at the service with a relay of its own, so the agent has no part in this
    // search.
    ASSERT_TRUE(matchmaking.FindSessions(7, kService, CMatchMakingSearchParams(3, 1), &relay));
    ASSERT_TRUE(Run([&] { return !matchmaking.IsQueryPending(); }));
    // Proves that an outcome with results really was raised; without it the checks below would
    // pass even if nothing had happened.
    ASSERT_EQ(queryResults.back(), u32(CEventDataMatchMakingQueryResult::kResults));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(State(), "ticking");
    EXPECT_EQ(owner.query.stored, stored);
    EXPECT_EQ(owner.codes, Codes{1});
}

// ---- joining ----

TEST_F(MatchAgent, TwoCandidatesThatRefuseAreCountedAndTheThirdIsJoined) {
    // The last argument decides how a candidate behaves here: with 1 the host already fills its
    // session and a join is refused, with 4 there is room.
    CDevice& first = Hosting("first", kFirstId, 1);
    CDevice& second = Hosting("second", kSecondId, 1);
    CDevice& third = Hosting("third", kThirdId, 4);
    // Found last to first; the owner's filter puts them in the order to try.
    Found({&third, &second, &first});
    // Reverses the list: with third, second, first coming in, i runs 2, 1, 0 and first, second,
    // third go out. The decrement sits in the condition, so the body never sees a wrapped index
    // although i is unsigned.
    owner.query.filter = [](CMatchMakingResultList& out, const CMatchMakingResultList& in) {
        for (u32 i = in.Count(); i-- > 0;) out.PushBack(in[i]);
        return true;
    };
    MakeAgent();
    owner.requests.Place(Request("asked"));
    ASSERT_TRUE(Settled("ticking", ESESSIONSTATE_TICKING));
    EXPECT_EQ(path, (Path{"idle", "match_query", "filter_query_results", "try_to_join", "ticking"}));
    // The number in each record is how many attempts had failed before it: 0 for the first
    // candidate, 1 for the second, and 2 when the third connects.
    EXPECT_EQ(Records(), (RecordList{JoinRecord("ConnectionAttemptFailed", 0, "first"),
                                  JoinRecord("ConnectionAttemptFailed", 1, "second"), JoinRecord("Connected", 2, "third")}));
    EXPECT_EQ(me->handler().GetSessionInfo().GetSessionId(), third.handler().GetSessionInfo().GetSessionId());
    EXPECT_FALSE(me->controller->IsHost(&me->key));
    // The host counts itself as a peer, so 2 means host and joiner. Its side may lag behind the
    // agent's, hence the wait.
    ASSERT_TRUE(RunUntil([&] { return third.handler().GetPeers().Count() == 2; }));
    EXPECT_EQ(owner.codes, Codes{1});
    EXPECT_TRUE(owner.cancel.handler) << "the running session can be cancelled";
}

TEST_F(MatchAgent, AfterTheOnlyCandidateRefusesTheAgentSaysAllFailedOneSignalLaterAndHosts) {
    CDevice& full = Hosting("full", kFirstId, 1);
    Found({&full});
    MakeAgent();
    owner.requests.Place(Request("asked"));
    ASSERT_TRUE(RunTo("try_to_join"));
    // Reaching "try_to_join" does not start an attempt yet; the next signal does.
    Signal();
    ASSERT_NE(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE)) << "the attempt has started";
    // The attempt's end arrives between two signals.
    for (int i = 0; i < 3000 && me->handler().GetState() != ESESSIONSTATE_OFFLINE; ++i) {
        // The session state is looked at again between pumping and signalling. Once the attempt
        // has ended no signal is given, so the agent is caught still in "try_to_join" with the end
        // not yet acted on. The limit of 3000 rounds keeps a stuck attempt from hanging the test.
        Pump();
        if (me->handler().GetState() != ESESSIONSTATE_OFFLINE) Signal();
    }
    // The records from before and after the next signal are joined, so the check fixes their order
    // and content but not on which side of the signal the first one was written.
    std::vector<SRecord> seen = Records();
    ASSERT_EQ(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE));
    EXPECT_EQ(State(), "try_to_join");
    Signal();
    const RecordList after = Records();
    seen.insert(seen.end(), after.begin(), after.end());
    // The closing record carries the number of failed attempts, here 1, and no candidate's name.
    EXPECT_EQ(seen, (RecordList{JoinRecord("ConnectionAttemptFailed", 0, "full"), JoinRecord("AllConnectionAttemptsFailed", 1)}));
    EXPECT_EQ(State(), "try_to_host");
    ASSERT_TRUE(Settled("ticking", ESESSIONSTATE_TICKING));
    EXPECT_TRUE(me->controller->IsHost(&me->key));
    EXPECT_STREQ(me->handler().GetSessionInfo().GetName(), "mine") << "the owner's own session is hosted";
    // The join records were taken above, so only the record of the hosting may be left.
    EXPECT_EQ(Records(), (RecordList{HostRecord("SessionCreated", "player ticking")}));
    EXPECT_EQ(owner.codes, Codes{1});
}

// "try_to_join:fail" goes on to hosting, as a rejection does.
TEST_F(MatchAgent, AJoinedSessionThatMovesOnBeforeTheNextSignalFailsTheJoin) {
    CDevice& open = Hosting("open", kFirstId, 4);
    Found({&open});
    MakeAgent();
    owner.requests.Place(Request("asked"));
    ASSERT_TRUE(RunTo("try_to_join"));
    for (int i = 0; i < 3000 && me->handler().GetState() != ESESSIONSTATE_TICKING; ++i) {
        // Signals stop as soon as the session is ticking, so the agent has not yet noticed that
        // its join succeeded.
        Pump();
        if (me->handler().GetState() != ESESSIONSTATE_TICKING) Signal();
    }
    ASSERT_EQ(me->handler().GetState(), u32(ESESSIONSTATE_TICKING));
    // Left before the agent's next signal: the session moves on while the
    // join is made.
    ASSERT_TRUE(me->controller->LeaveSession(&me->key));
    // Pumping without a signal lets the session leave its ticking state while the agent still
    // stands in "try_to_join". At its next signal the agent finds a session that is neither joined
    // nor offline.
    Pump();
    ASSERT_NE(me->handler().GetState(), u32(ESESSIONSTATE_TICKING));
    ASSERT_TRUE(Settled("idle", ESESSIONSTATE_OFFLINE));
    EXPECT_EQ(path,
              (Path{"idle", "match_query", "filter_query_results", "try_to_join", "try_to_host", "fail", "idle"}));
    EXPECT_EQ(owner.codes, Codes{3}) << "hosting cannot start while the session is being left";
    // The join was never taken as made and the hosting never started, so neither leaves a record.
    EXPECT_TRUE(Records().empty());
}

TEST_F(MatchAgent, ACandidateTheControllerRefusesRejectsTheRestAndHosts) {
    CDevice& a = Hosting("a", kFirstId, 4);
    CDevice& b = Hosting("b", kSecondId, 4);
    Found({&a, &b});
    // A record that cannot be a session: the controller refuses to start it.
    owner.query.filter = [](CMatchMakingResultList& out, const CMatchMakingResultList& in) {
        // Only the first entry is spoilt; b stays a good candidate in second place. That the agent
        // hosts and does not go on to b shows that a refused start gives up the whole list, unlike
        // a failed attempt, which moves on to the next.
        out = in;
        out[0] = CSessionMatchMakingInfo();
        return true;
    };
    MakeAgent();
    owner.requests.Place(Request("asked"));
    ASSERT_TRUE(RunTo("try_to_host"));
    EXPECT_EQ(path, (Path{"idle", "match_query", "filter_query_results", "try_to_join", "try_to_host"}));
    EXPECT_TRUE(Records().empty()) << "a refused start is no attempt";
    ASSERT_TRUE(Settled("ticking", ESESSIONSTATE_TICKING));
    EXPECT_TRUE(me->controller->IsHost(&me->key));
    EXPECT_EQ(b.handler().GetPeers().Count(), 1u) << "b was never tried";
}

TEST_F(MatchAgent, ACancelDuringTheJoinsEndsInAbortWithOneUserCancelledRecord) {
    struct Case {
        const char* what;
        bool attemptStarted;
    };
    // The first case cancels before anything was started, the second has to leave a session that
    // is being joined. Both must end alike, on the same path and with the same record.
    for (const Case c : {Case{"before the first attempt", false}, Case{"while an attempt is under way", true}}) {
        SCOPED_TRACE(c.what);
        found.clear();
        // Each case hosts under a name and id of its own, so the second search cannot find the
        // first case's device by mistake.
        CDevice& open = Hosting(c.attemptStarted ? "later" : "sooner", c.attemptStarted ? kSecondId : kFirstId, 4);
        Found({&open});
        MakeAgent();
        owner.requests.Place(Request("asked"));
        ASSERT_TRUE(RunTo("try_to_join"));
        if (c.attemptStarted) {
            Signal();
            ASSERT_NE(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE)) << "the attempt has started";
        }
        EXPECT_TRUE(owner.cancel.Cancel());
        EXPECT_TRUE(owner.cancel.Cancel()) << "a second cancel is taken as well";
        ASSERT_TRUE(RunTo("idle"));
        EXPECT_EQ(path, (Path{"idle", "match_query", "filter_query_results", "try_to_join", "abort", "idle"}));
        // Two cancels give one record. Its number is 0 in both cases: an attempt cut short by the
        // cancel does not count as failed.
        EXPECT_EQ(Records(), (RecordList{JoinRecord("UserCancelled", 0)}));
        EXPECT_EQ(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE));
        // The host is alone again, so the cancelled attempt left no joiner behind in its session.
        EXPECT_EQ(open.handler().GetPeers().Count(), 1u);
        // A cancel before the session runs tells the owner nothing, neither that it plays nor that
        // it failed.
        EXPECT_TRUE(owner.codes.empty());
        EXPECT_FALSE(owner.cancel.handler);
        EXPECT_FALSE(owner.cancel.Cancel()) << "nothing to cancel in idle";
        for (int i = 0; i < 5; ++i) Step();
        EXPECT_EQ(State(), "idle");
        agent.reset();
    }
}

// ---- hosting ----

TEST_F(MatchAgent, HostingEndsPlayingFailedOrCancelledWithItsRecords) {
    // The inputs that steer the hosting: a `publishError` of 0 lets the lobby accept the session,
    // and `localPlayers` of 0 makes the controller refuse to start it at all.
    struct Case {
        const char* what;
        u32 publishError;
        u32 localPlayers;
        bool cancel;
        Path path;
        RecordList records;
        Codes codes;
    };
    const Path toHost{"idle", "match_query", "filter_query_results", "try_to_host"};
    // Works on a copy of `toHost`, so each row gets the common start of the path plus its own
    // ending.
    const auto with = [&](std::initializer_list<const char*> more) {
        Path p = toHost;
        p.insert(p.end(), more.begin(), more.end());
        return p;
    };
    // The owner is told 1 when the session runs and 3 when it could not be hosted; a cancel tells
    // nothing. A refused publish leaves two records, the error and then the failed hosting once
    // offline. A refused start leaves none, as nothing had begun.
    const Case cases[] = {
        {"published", 0, 1, false, with({"ticking"}), {HostRecord("SessionCreated", "player ticking")}, {1}},
        {"the lobby refuses the publish", 0x1F, 1, false, with({"fail", "idle"}),
         {HostRecord("SessionError", "creating/publishing", "create/publish",
               "Session FAILED during \"create/publish\" (1) action"),
          HostRecord("HostingFailed", "offline")},
         {3}},
        {"the controller refuses the start", 0, 0, false, with({"fail", "idle"}), {}, {3}},
        {"cancelled", 0, 1, true, with({"abort", "idle"}), {HostRecord("UserCancelled", "offline")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.codes.clear();
        publishError = c.publishError;
        // Made anew for each case, so the 0 local players of one row do not carry over into the
        // next.
        owner.session.request = Request("mine");
        owner.session.request.m_slots.m_localPlayers = c.localPlayers;
        MakeAgent();
        owner.requests.Place(Request("asked"));
        ASSERT_TRUE(RunTo("try_to_host"));
        if (c.cancel) {
            // Unlike a join, hosting is already under way when its state is first seen; no further
            // signal is needed before the cancel has a session to end.
            ASSERT_NE(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE));
            EXPECT_TRUE(owner.cancel.Cancel());
        }
        ASSERT_TRUE(RunTo(c.path.back().c_str()));
        // The agent may reach its last state before the session has settled, so the session is
        // waited for on its own before the records are compared.
        ASSERT_TRUE(Run([&] { return me->handler().GetState() == (c.path.back() == "ticking" ? 12u : 1u); }));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(Records(), c.records);
        EXPECT_EQ(owner.codes, c.codes);
        agent.reset();
        me->controller->LeaveSession(&me->key);
        ASSERT_TRUE(Run([&] { return me->handler().GetState() == ESESSIONSTATE_OFFLINE; }));
        Records();
    }
}

// ---- the running session ----

TEST_F(MatchAgent, WhileTheSessionRunsItsOwnChangesAndOtherSessionsMoveNothing) {
    ASSERT_NO_FATAL_FAILURE(HostAlone());
    CDevice& other = Hosting("other", kFirstId, 4);
    // Remembers how many states the session has gone through so far, so that only those caused by
    // the new sort values are compared.
    const size_t before = events.States(&me->handler()).size();
    const f32 sort[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(me->controller->SetSortValues(&me->key, sort));
    // The session is ticking before the change too, so waiting for that state alone would end at
    // once. Three more states must have been seen as well.
    ASSERT_TRUE(Run([&] {
        return events.States(&me->handler()).size() >= before + 3 && me->handler().GetState() == ESESSIONSTATE_TICKING;
    }));
    const std::vector<u32> states = events.States(&me->handler());
    // The session passes through two other states and returns to ticking. The agent must not take
    // leaving the ticking state in this way for the end of the session.
    EXPECT_EQ(std::vector<u32>(states.begin() + long(before), states.end()), (std::vector<u32>{17, 18, 12}));
    EXPECT_EQ(State(), "ticking");
    // Another key's session ends while ours plays on.
    other.controller->LeaveSession(&other.key);
    // State updates of every session go through the same event manager, so the agent has to tell
    // its own session's end from this one.
    ASSERT_TRUE(Run([&] { return other.handler().GetState() == ESESSIONSTATE_OFFLINE; }));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(State(), "ticking");
    EXPECT_EQ(owner.codes, Codes{1});
}

TEST_F(MatchAgent, TheSessionsEndLeadsBackToIdleOrThroughAbortWhenCancelled) {
    struct Case {
        const char* what;
        bool cancel;
        Path after;
    };
    // Both ways end the session and tell the owner the same; they differ in the path, where only
    // the agent's own cancel passes through "abort".
    for (const Case& c : {Case{"left by a cancel", true, {"ticking", "abort", "idle"}},
                          Case{"ended by someone else", false, {"ticking", "idle"}}}) {
        SCOPED_TRACE(c.what);
        owner.codes.clear();
        ASSERT_NO_FATAL_FAILURE(HostAlone());
        if (c.cancel) {
            EXPECT_TRUE(owner.cancel.Cancel());
            EXPECT_TRUE(owner.cancel.Cancel()) << "already leaving";
        } else {
            ASSERT_TRUE(me->controller->LeaveSession(&me->key));
        }
        ASSERT_TRUE(Settled("idle", ESESSIONSTATE_OFFLINE));
        // Only the end of the path is compared, from "ticking" on; how the agent got there belongs
        // to other tests.
        const Path tail(path.end() - long(c.after.size()), path.end());
        EXPECT_EQ(tail, c.after);
        // 1 when the session began to run, 2 when the running session ended, whoever ended it.
        EXPECT_EQ(owner.codes, (Codes{1, 2}));
        EXPECT_FALSE(owner.cancel.handler);
        // Records cover joining and hosting; the end of a running session adds none, even when it
        // was cancelled.
        EXPECT_TRUE(Records().empty());
        agent.reset();
    }
}

TEST_F(MatchAgent, ANewRequestWhilePlayingLeavesTheSessionAndSearchesAgain) {
    ASSERT_NO_FATAL_FAILURE(HostAlone());
    // Hosting made a search of its own, so the new one is counted from here.
    const int searched = searches;
    search = ESearch::kHold;
    owner.requests.Place(Request("again"));
    ASSERT_TRUE(Run([&] { return searches == searched + 1; }));
    // The new search starts only after the old session has been left completely.
    EXPECT_EQ(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE));
    EXPECT_EQ(State(), "match_query");
    const Path tail(path.end() - 3, path.end());
    // The agent goes through idle and not through "abort": a new request is not a cancel, and idle
    // is where a request is taken.
    EXPECT_EQ(tail, (Path{"ticking", "idle", "match_query"}));
    EXPECT_STREQ(owner.requests.active.m_info.GetName(), "again");
    EXPECT_FALSE(owner.requests.HasPendingRequest());
    EXPECT_EQ(owner.codes, (Codes{1, 2}));
}

// ---- missing contexts and the owner delegate ----

TEST_F(MatchAgent, MissingContextsEndEachStepAsItsStateSays) {
    // There is something to join, so the case without a session context gets as far as
    // "try_to_join" before it fails.
    CDevice& open = Hosting("open", kFirstId, 4);
    Found({&open});
    struct Case {
        const char* what;
        bool query, session, cancel, delegate;
        Path path;
        Codes codes;
    };
    // Without the query context there is nothing to search for, so the agent goes straight on to
    // hosting; without the session context hosting cannot start and the agent fails with code 3.
    // The last row takes the same path as the first, but with no delegate nobody is told.
    const Case cases[] = {
        {"only requests", false, false, false, true, {"idle", "match_query", "try_to_host", "fail", "idle"}, {3}},
        {"no session: the join fails and so does hosting", true, false, true, true,
         {"idle", "match_query", "filter_query_results", "try_to_join", "try_to_host", "fail", "idle"},
         {3}},
        {"no owner delegate", false, false, false, false,
         {"idle", "match_query", "try_to_host", "fail", "idle"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.codes.clear();
        // Made by hand and not by MakeAgent, because each context may be null here.
        agent = std::make_unique<CAsyncMatchAgent_GameType>(nullptr, &owner.requests, c.query ? &owner.query : nullptr,
                                                            c.session ? &owner.session : nullptr,
                                                            c.cancel ? &owner.cancel : nullptr);
        if (c.delegate) agent->SetOwnerDelegate(CAsyncMatchAgent_GameType::OwnerDelegate(&owner, &COwner::OnCode));
        agent->Tick();
        // The path has to be started by hand as well: the first tick has already brought the agent
        // to idle, and the steps add the states that follow.
        path = {State()};
        owner.requests.Place(Request("asked"));
        for (int i = 0; i < 3000 && path.size() < c.path.size(); ++i) Step();
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(owner.codes, c.codes);
        EXPECT_EQ(me->handler().GetState(), u32(ESESSIONSTATE_OFFLINE));
        EXPECT_TRUE(Records().empty());
    }
    // Without the request context nothing is ever taken.
    agent = std::make_unique<CAsyncMatchAgent_GameType>(nullptr, nullptr, &owner.query, &owner.session, &owner.cancel);
    // All other contexts are present, so it is the missing request context alone that keeps the
    // agent in idle.
    agent->Tick();
    owner.requests.Place(Request("asked"));
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(State(), "idle");
    EXPECT_TRUE(owner.requests.HasPendingRequest());
}

TEST_F(MatchAgent, AnAgentDestroyedHalfWayDropsItsSubscriptionsCancelHandlerAndSearch) {
    CDevice& open = Hosting("open", kFirstId, 4);
    // Listener counts from before this test makes an agent. After each agent is destroyed the
    // counts must be back at exactly these values.
    const u32 updates = Listeners(SessionEvents::kStateUpdate);
    const u32 errors = Listeners(SessionEvents::kError);
    const u32 queries = Listeners(SessionEvents::kMatchMakingQuery);
    struct Case {
        const char* what;
        const char* state;
        bool joinable;
        ESearch search;
    };
    // Each row stops the agent in a different state. `joinable` chooses the branch: with a
    // candidate the agent goes to "try_to_join", without one it hosts.
    const Case cases[] = {
        {"searching", "match_query", true, ESearch::kHold},
        {"joining", "try_to_join", true, ESearch::kAnswer},
        {"hosting", "try_to_host", false, ESearch::kAnswer},
        {"playing", "ticking", false, ESearch::kAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search = c.search;
        found.clear();
        // An empty answer leaves the owner's list as it was, so "open" from the joining row would
        // otherwise be filtered again in the hosting row and lead to a join.
        owner.query.results.Clear();
        if (c.joinable) Found({&open});
        MakeAgent();
        EXPECT_EQ(Listeners(SessionEvents::kMatchMakingQuery), queries + 1) << "the request listens from the start";
        owner.requests.Place(Request("asked"));
        ASSERT_TRUE(RunTo(c.state));
        if (std::string(c.state) == "match_query") {
            ASSERT_TRUE(Run([&] { return matchmaking.IsQueryPending(); }));
        }
        EXPECT_TRUE(owner.cancel.handler);
        // The checks below follow with no step in between: subscriptions, cancel handler and
        // pending search must be gone when the destructor returns.
        agent.reset();
        EXPECT_EQ(Listeners(SessionEvents::kStateUpdate), updates);
        EXPECT_EQ(Listeners(SessionEvents::kError), errors);
        EXPECT_EQ(Listeners(SessionEvents::kMatchMakingQuery), queries);
        EXPECT_FALSE(owner.cancel.handler);
        EXPECT_FALSE(matchmaking.IsQueryPending());
        // The held answer arrives when the agent no longer exists, and nothing may try to reach
        // it.
        ReleaseSearches();
        // The session belongs to the controller and may outlive the agent, so the test leaves it
        // before the next case.
        me->controller->LeaveSession(&me->key);
        ASSERT_TRUE(RunUntil([&] { return me->handler().GetState() == ESESSIONSTATE_OFFLINE; }));
        Records();
    }
}

// ---- the search request on its own ----

TEST_F(MatchAgent, TheSearchRequestTellsItsOutcomeOnceAndIsReadyAgain) {
    // The states checked below are 0 for a new request, 2 while a search runs, and 1 when the
    // request is ready again after an outcome or a start that failed.
    multiplayer::CMatchMakingRequest request;
    EXPECT_EQ(request.GetState(), 0u);
    using Told = std::vector<std::tuple<u32, u32, std::string, std::vector<std::string>>>;
    // One entry for each outcome told: code, query id, query name and the names of the results.
    // The codes seen below are 3 for results, 4 for a failed search and 5 for a cancelled one.
    Told told;
    bool restart = false;
    // Holds pointers, so the test can switch `restart` on and off between searches without setting
    // the delegate again.
    struct SListener {
        void On(multiplayer::CMatchMakingRequest* r, IObject* object) {
            const auto* n = ObjectAs<CAsyncMatchAgent_GameType::CNotification>(object);
            if (!n) {
                ADD_FAILURE() << "not a notification";
                return;
            }
            told->emplace_back(n->m_code, n->m_queryId, n->m_name.c_str(), Names(n->m_results));
            // Starting from inside the callback must be refused, since the request is ready again
            // only after the outcome has been told.
            if (*restart) {
                EXPECT_FALSE(r->Start()) << "an outcome is being told";
            }
        }
        Told* told;
        bool* restart;
    } listener{&told, &restart};
    request.SetCompletionDelegate(
        multiplayer::CMatchMakingRequest::CompletionDelegate(&listener, &SListener::On));

    CDevice& open = Hosting("open", kFirstId, 4);
    Found({&open});
    search = ESearch::kAnswer;
    CMatchMakingSearchParams params(3, 1);
    // A value set on purpose, so that the comparison with default parameters after the outcome can
    // show that the query was reset.
    params.m_queryValue = 9;
    // All 31 characters must come back in the outcome; a copy that lost even one would fail the
    // comparison below.
    request.SetQuery(CFixedString<32>("a-name-of-exactly-thirty-one-ch"), 44, params);
    ASSERT_TRUE(request.Start());
    EXPECT_EQ(request.GetState(), 2u);
    EXPECT_FALSE(request.Start()) << "one search at a time";
    ASSERT_TRUE(Run([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_tuple(3u, 44u, std::string("a-name-of-exactly-thirty-one-ch"),
                                       std::vector<std::string>{"open"}));
    EXPECT_EQ(request.GetState(), 1u);
    // Telling an outcome also clears the query, so a caller has to set it again for the next
    // search. A start with the cleared query is still accepted, as the later ones without SetQuery
    // show.
    EXPECT_EQ(request.GetQueryId(), 0u);
    EXPECT_EQ(request.GetParams().m_queryValue, CMatchMakingSearchParams().m_queryValue);

    // No search starts while an outcome is told; a cancelled one is told
    // too, and the request is ready again.
    request.SetQuery(CFixedString<32>("versus"), 45, params);
    restart = true;
    ASSERT_TRUE(request.Start());
    ASSERT_TRUE(Run([&] { return told.size() == 2; }));
    restart = false;
    EXPECT_EQ(request.GetState(), 1u);
    request.SetQuery(CFixedString<32>("versus"), 46, params);
    search = ESearch::kHold;
    ASSERT_TRUE(request.Start());
    // The third search of this request. The starts refused so far, while searching and from inside
    // the callback, must not have reached the server, or the count would be higher.
    ASSERT_TRUE(Run([&] { return searches == 3; }));
    // Cancel tells the outcome before it returns, and its result is the state the request is in
    // afterwards.
    EXPECT_EQ(request.Cancel(), 1u) << "told and ready again";
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(std::get<0>(told[2]), 5u) << "cancelled";
    EXPECT_EQ(std::get<1>(told[2]), 46u);
    // With no search running, a cancel changes nothing and tells nothing: the count of outcomes
    // stays at 3.
    EXPECT_EQ(request.Cancel(), 1u) << "nothing to cancel";
    ReleaseSearches();
    Step();
    EXPECT_EQ(told.size(), 3u) << "the late answer of a cancelled search";

    // A failed search; then one that cannot start leaves the request ready.
    search = ESearch::kRefuse;
    searchError = 0x20;
    ASSERT_TRUE(request.Start());
    ASSERT_TRUE(Run([&] { return told.size() == 4; }));
    EXPECT_EQ(std::get<0>(told[3]), 4u);
    EXPECT_TRUE(std::get<3>(told[3]).empty());
    // Without a lobby the start fails at once. The request stays ready and the delegate is not
    // called; the false result is all the caller gets.
    CorventGlobals::SetLobby(nullptr);
    EXPECT_FALSE(request.Start()) << "offline";
    EXPECT_EQ(request.GetState(), 1u);
    CorventGlobals::SetLobby(lobby);
    ASSERT_TRUE(request.Start());
    EXPECT_EQ(request.GetState(), 2u);

    // Without a delegate the outcome is kept to itself.
    request.SetCompletionDelegate({});
    // The search started just above is still running when the delegate is removed. Its outcome
    // makes the request ready again but adds nothing to `told`.
    search = ESearch::kAnswer;
    ASSERT_TRUE(Run([&] { return request.GetState() == 1u; }));
    EXPECT_EQ(told.size(), 4u);
}

// ---- registrations ----

TEST(MatchAgentTypes, TheNotificationAndTheFourContextsAreRegisteredUnderTheirNames) {
    const CTypeInfo* notification = TypeRegistry::Find(HashName("multiplayer::CAsyncMatchAgent_GameType::CNotification"));
    ASSERT_NE(notification, nullptr);
    // Compares addresses: the registry must hand out the class's own type object, not another one
    // registered under the same name.
    EXPECT_EQ(notification, &CAsyncMatchAgent_GameType::CNotification::s_TypeInfo);
    EXPECT_TRUE(notification->IsKindOf(HashName("CNotificationBase")));
    // The caller owns what Create returns, hence the unique_ptr. A fresh notification has code 0,
    // which is none of the outcome codes, and no results.
    std::unique_ptr<IObject> made(notification->Create());
    ASSERT_NE(made, nullptr);
    const auto* empty = ObjectAs<CAsyncMatchAgent_GameType::CNotification>(made.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_code, 0u);
    EXPECT_EQ(empty->m_results.Count(), 0u);

    // The four contexts are roots of their own with no parent, and being abstract they give null
    // when asked to create an object.
    for (const char* name : {"multiplayer::CRequestContext", "multiplayer::CMatchMakingQueryContext",
                             "multiplayer::CSessionContext", "multiplayer::CCancelContext"}) {
        SCOPED_TRACE(name);
        const CTypeInfo* type = TypeRegistry::Find(HashName(name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->Parent(), nullptr);
        EXPECT_EQ(type->Create(), nullptr) << "abstract";
    }
    // An owner's derived context is found by the abstract type.
    EXPECT_TRUE(CTestCancel::s_TypeInfo.IsKindOf(HashName("multiplayer::CCancelContext")));
    // A derived context must match its own base alone; matching a sibling would let one context be
    // taken for another.
    EXPECT_FALSE(CTestCancel::s_TypeInfo.IsKindOf(HashName("multiplayer::CSessionContext")));
    for (const char* telemetry : {"CMatchMakingHostTelemetryMessage", "CMatchMakingJoinTelemetryMessage"})
        EXPECT_NE(TypeRegistry::Find(HashName(telemetry)), nullptr) << telemetry;
}

}  // namespace
