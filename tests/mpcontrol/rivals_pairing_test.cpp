// The rivals pairing module on a real session with the rivals channel
// wired: the host pairs and greets, a peer takes the host's list, greets
// go both ways and confirm the rival; time-outs, round checks, stops,
// aborted rounds and departures; and both pairing strategies as tables.
#include "multiplayer/options_model.h"
#include "multiplayer/rivals/rivals.h"
#include "multiplayer/rivals/rivals_records.h"
#include "online/clients/reward_requests.h"
#include "tests/mpcontrol/rivals_world.h"
#include "tests/support/totem_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rivalstest;

constexpr u64 kBo = 0x0000000C00000002ull;
constexpr u64 kCy = 0x0000000C00000003ull;

// What the pairing module hands to telemetry.
class CTelemetrySink final : public IRewardTelemetry {
public:
    // The sink takes ownership of the record: the unique_ptr deletes it with the sink, so the
    // caller must hand over a heap object and not delete it.
    void Post(const char* item, const char* session, IObject* record) override {
        entries.push_back({item, session, std::unique_ptr<IObject>(record)});
    }
    // Picks the debug log records out of everything posted and keeps their order; records of other
    // types are skipped.
    std::vector<std::string> Logs() const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (const auto* m = ObjectAs<CRivalsChangeModuleLogDebugMessage>(e.record.get())) out.push_back(m->m_szLog.c_str());
        return out;
    }
    // Matches a part of the text, so a test can pin the telling words without the whole line. The
    // count covers the fixture's whole life, not just the last step.
    size_t CountLogs(const std::string& part) const {
        const auto logs = Logs();
        return size_t(std::count_if(logs.begin(), logs.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    template <class T>
    std::vector<const T*> Of() const {
        // The pointers refer to records the sink still owns. They stay valid when entries grows,
        // since moving a unique_ptr leaves its object in place.
        std::vector<const T*> out;
        for (const auto& e : entries)
            if (const auto* m = ObjectAs<T>(e.record.get())) out.push_back(m);
        return out;
    }
    struct SEntry {
        std::string item, session;
        std::unique_ptr<IObject> record;
    };
    // Nothing empties this during a test, so counts add up. A test that needs the effect of one
    // step takes the count before it and compares afterwards.
    std::vector<SEntry> entries;
};

// The pairing module's events with what they carried.
struct SPairingSeen {
    std::string event;
    // Set when the event came with an object as its payload, and empty otherwise. It tells apart
    // the different options that all travel in kOptionChanged.
    std::string type;
    // Filled from whichever payload type the event carried; 0 means that it named no player, as
    // with a pair list.
    u64 player = 0;
    // The round of a pair list or of an abort; 0 for the other events.
    u64 round = 0;
    std::vector<u64> ids;
    bool pairing = false;
};
class CPairingHeard : public CEventsHeard<SPairingSeen> {
public:
    // One reader serves five events by trying each payload type in turn. A cast that does not fit
    // yields null and leaves the field at its default, so a new payload type needs just one more
    // line here.
    CPairingHeard()
        : CEventsHeard({RivalsEvents::kMatch, RivalsEvents::kNoMatch, RivalsEvents::kPlayerJoined,
                        RivalsEvents::kPlayerLeft, RivalsEvents::kOptionChanged},
                       [](SPairingSeen& s, u32 kind, uptr value) {
                           const auto* object = reinterpret_cast<const IObject*>(value);
                           if (object && kind == kEventArgPayload) s.type = object->GetTypeInfo()->Name();
                           if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value))
                               s.player = p->GetPlayerID();
                           if (const auto* p = PayloadAs<CEventDataRivalsPlayer>(kind, value)) {
                               s.player = p->m_tUserID.Get();
                               // A rivals player event carries the same id twice, and both copies
                               // must agree.
                               EXPECT_EQ(p->m_uRivalID, s.player);
                           }
                           if (const auto* o = PayloadAs<COptionsEventData>(kind, value)) s.player = o->m_uOnlinePlayerID;
                           if (const auto* l = PayloadAs<CEventDataRivalsPairList>(kind, value)) {
                               s.round = l->m_uRoundId;
                               for (u32 i = 0; i < l->m_playerIds.Count(); ++i) s.ids.push_back(l->m_playerIds[i]);
                           }
                           if (const auto* r = PayloadAs<CEventRivalAbortedGameplay>(kind, value)) s.round = r->m_uRoundId;
                           if (const auto* e = PayloadAs<CEventDataRivalsEnabled>(kind, value)) s.pairing = e->m_bPairing;
                       }) {}
};

class RivalsPairing : public RivalsWorld {
protected:
    // The telemetry sink goes in before the modules exist, so that even their first records are
    // caught. The options model is initialised before the rivals module. The tick source is the
    // test's stopwatch, so time-outs move with watch.Advance() and not with real time.
    void SetUp() override {
        RewardRequests::SetTelemetry(&sink);
        RivalsWorld::SetUp();
        if (HasFatalFailure()) return;
        options = Register<OptionsModel>(OptionsModel::kKey, false);
        totem = Register<RealTimeTotem>(RealTimeTotem::kKey, false);
        rivals = Register<CRivals>(CRivals::kKey, false);
        options->Initialise(nullptr);
        rivals->SetTickSource(&watch);
        rivals->Initialise(nullptr);
    }
    void TearDown() override {
        // SetUp can return before the modules are registered, which leaves these pointers null.
        // The shutdowns run in reverse of the initialising order, and the telemetry pointer is
        // reset at the end because the sink is destroyed with the fixture.
        if (rivals) rivals->Shutdown();
        if (options) options->Shutdown();
        RivalsWorld::TearDown();
        RewardRequests::SetTelemetry(nullptr);
    }

    // This game joins the session the other device hosts.
    CDevice& Joined(const char* name, u64 id) {
        CDevice& other = Add(name, id);
        Host(other);
        // The session search is held so that the test can answer it itself with the details of the
        // other device's session, which exist once that device hosts.
        desk.hold = true;
        controller->Activate();
        // The checks here are EXPECT because this helper returns a value, and gtest allows ASSERT
        // just in functions returning void.
        EXPECT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        EXPECT_TRUE(StepUntil([&] { return HeldSearch() != nullptr; }));
        AnswerSearch(1, ResultWire(other.handler().GetSessionInfo(), 1));
        EXPECT_TRUE(StepUntil([&] { return Game() && !Game()->IsHost() && Listed(2); }));
        return other;
    }
    void Start(u64 round, bool arena = false) {
        CEventDataRivalsRound e;
        // The round id travels as two 32-bit halves, the low one first: 0x1122334455667788 becomes
        // 0x55667788 and 0x11223344.
        e.m_tRoundTime[0] = u32(round);
        e.m_tRoundTime[1] = u32(round >> 32);
        e.m_bFlag = arena;
        Post(RivalsEvents::kStart, &e);
    }
    void Enabled(bool pairing) {
        // Sets the local player's preference through the module's own event, which changes what
        // HasChallenges() reports and announces the option. Prefers() instead writes straight into
        // the options model, for any player, and the module is not told.
        CEventDataRivalsEnabled e;
        e.m_uOnlinePlayerID = kOnlineId;
        e.m_bPairing = pairing;
        Post(RivalsEvents::kEnabled, &e);
    }
    void Prefers(u64 id, bool pairing) {
        // The same id may be given again to change its preference, as the strategy cases do. The
        // ASSERTs end just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well.
        ASSERT_TRUE(options->AddUser(id));
        CEventDataRivalsEnabled e;
        e.m_uOnlinePlayerID = id;
        e.m_bPairing = pairing;
        ASSERT_TRUE(options->SetOption(id, e.GetKind(), e));
    }
    void PairListArrives(u64 round, std::vector<u64> ids) {
        // Posts the list as a received option without sending it over the loopback, so a test
        // chooses exactly when it arrives and which round it claims.
        CEventDataRivalsPairList list;
        list.m_uRoundId = round;
        for (u64 id : ids) list.m_playerIds.PushBack(id);
        Post(RivalsEvents::kOptionReceived, &list);
    }
    void Greet(const char* event, u64 id) {
        // Feeds a greet event to the module directly. Tests that do not start the data channel use
        // it to play one direction at a time.
        CMultiplayerEventDataPlayer e;
        e.m_tPlayer.m_userId = CCorventUserID(id);
        Post(event, &e);
    }
    // The totem's player records, highest score first after the sort. The
    // one place that fills the totem for these tests.
    void SetTotem(const std::vector<STotemSourceEntry>& players) {
        // The feed is built at first use because it needs the totem, which SetUp registers. Later
        // calls reuse it and set a new list of players.
        if (!feed) feed = std::make_unique<CTotemFeed>(*totem);
        feed->Set(players);
    }

    CTelemetrySink sink;
    OptionsModel* options = nullptr;
    RealTimeTotem* totem = nullptr;
    std::unique_ptr<CTotemFeed> feed;
    CRivals* rivals = nullptr;
};

TEST_F(RivalsPairing, TheHostPairsSendsTheListAndConfirmsTheRivalOnceGreetsWentBothWays) {
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CPairingHeard heard;
    SetTotem({TotemEntry(kOnlineId, 100), TotemEntry(kBo, 500)});
    ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
    ASSERT_NO_FATAL_FAILURE(Prefers(kBo, true));
    // Prefers() filled the options of both players but no kEnabled event was posted, so the
    // module's own preference is still off. The host pairs all the same, going by the options.
    EXPECT_FALSE(rivals->HasChallenges()) << "the host pairs with rivals off locally";

    Start(0x1122334455667788ull);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_PAIR);
    // One update runs the whole chain: pair, send the list, find the opponent in it and post the
    // match. The data channel answers the match with a greet within the same call, so the state
    // and the greeted id are both set when Update() returns.
    rivals->Update(0.0f);
    const auto lists = heard.Of(RivalsEvents::kOptionChanged);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].type, "CEventDataRivalsPairList");
    EXPECT_EQ(lists[0].player, 0u);
    EXPECT_EQ(lists[0].round, 0x1122334455667788ull);
    EXPECT_EQ(lists[0].ids, (std::vector<u64>{kBo, kOnlineId})) << "highest score first";
    ASSERT_EQ(heard.Of(RivalsEvents::kMatch).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kMatch)[0].player, kBo);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
    EXPECT_EQ(rivals->GetGreetTransmittedTo(), kBo) << "the channel greeted at once";
    ASSERT_TRUE(StepUntil([&] { return tap->Of(101).size() == 1; }));

    const auto pairings = sink.Of<CRivalsPairingMessage>();
    ASSERT_EQ(pairings.size(), 1u);
    EXPECT_EQ(pairings[0]->m_uPlayersFound, 2u);
    EXPECT_EQ(pairings[0]->m_uPlayersConsidered, 2u);
    EXPECT_STREQ(pairings[0]->m_szRivalsMode.c_str(), "Challenge");

    // One greet of the two is not enough. The module holds the greet state until it has both sent
    // one to Bo and received one from Bo.
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET) << "Bo has not greeted yet";
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 9)));
    ASSERT_TRUE(StepUntil([&] { return rivals->GetGreetReceivedFrom() == kBo; }));
    // One second is well inside the five that the greet state lasts, so this update confirms the
    // rival and does not time out.
    watch.Advance(1.0);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);
    ASSERT_EQ(heard.Of(RivalsEvents::kPlayerJoined).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kPlayerJoined)[0].player, kBo);
    // On confirmation the round and the opponent move from the pairing fields to the active ones,
    // and the pairing fields go back to 0. The next round's pairing can then not be mistaken for
    // this one.
    EXPECT_EQ(rivals->GetActiveRoundId(), 0x1122334455667788ull);
    EXPECT_EQ(rivals->GetActiveOpponent().m_userId.m_uId, kBo);
    EXPECT_EQ(rivals->GetPairRoundId(), 0u);
    EXPECT_EQ(rivals->GetOpponent().m_userId.m_uId, 0u);
    EXPECT_TRUE(heard.Of(RivalsEvents::kNoMatch).empty());
    EXPECT_EQ(sink.Of<CEventDataRivalsPlayer>().size(), 1u);

    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto* c : sink.Of<CRivalsChangeStateMessage>()) changes.emplace_back(c->m_szFrom.c_str(), c->m_szTo.c_str());
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{
                           {"ready", "pair"}, {"pair", "greet"}, {"greet", "realtime"}}));
    // rfind with position 0 tests for a prefix. Every rivals record must be filed under the one
    // session name; other items are not looked at.
    for (const auto& e : sink.entries) {
        if (e.item.rfind("CRivals", 0) == 0 || e.item.rfind("CEventDataRivals", 0) == 0) {
            EXPECT_EQ(e.session, "CRivals") << e.item;
        }
    }

    // Bo leaves the session: the rival left, the state stays.
    bo.controller->LeaveSession(&bo.key);
    ASSERT_TRUE(StepUntil([&] { return heard.Of(RivalsEvents::kPlayerLeft).size() == 1; }));
    EXPECT_EQ(heard.Of(RivalsEvents::kPlayerLeft)[0].player, kBo);
    // A departure is announced but does not end the round; the module stays in realtime until it
    // is stopped.
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);
}

TEST_F(RivalsPairing, WithoutGreetsBothWaysTheGreetStateEndsAfterFiveSeconds) {
    HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CPairingHeard heard;
    SetTotem({TotemEntry(kOnlineId, 100), TotemEntry(kBo, 500)});
    ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
    ASSERT_NO_FATAL_FAILURE(Prefers(kBo, true));
    Start(7);
    rivals->Update(0.0f);
    ASSERT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
    // The data channel was not started, so nothing greets by itself. The test reports our own
    // greet as sent, and the missing half is Bo's.
    Greet(RivalsEvents::kGreetTransmitted, kBo);
    watch.Advance(5.0);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET) << "5.0 s is not above 5.0 s";
    // The limit is exclusive: at exactly 5.0 s the state holds, and 5.01 s ends it. Ready, the
    // cleared opponent and one kNoMatch come together in that update.
    watch.Advance(0.01);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_EQ(heard.Of(RivalsEvents::kNoMatch).size(), 1u);
    EXPECT_EQ(rivals->GetOpponent().m_userId.m_uId, 0u);
    EXPECT_EQ(sink.CountLogs("CRivals::UpdateGreet() - Rival not found within timeout value."), 1u);
}

TEST_F(RivalsPairing, TheHostOutsideThePairsOrWithoutARoundIdHasNoMatch) {
    HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CPairingHeard heard;
    // Five candidates: two pairs, the host last by score sits out. (The
    // totem keys players by the halves of their ids, so no id here shares
    // the host's.)
    SetTotem({TotemEntry(kOnlineId, 1), TotemEntry(11, 50), TotemEntry(12, 40), TotemEntry(15, 30), TotemEntry(14, 20)});
    for (u64 id : {kOnlineId, u64(11), u64(12), u64(15), u64(14)}) ASSERT_NO_FATAL_FAILURE(Prefers(id, true));
    Start(5);
    rivals->Update(0.0f);
    EXPECT_EQ(heard.Of(RivalsEvents::kOptionChanged)[0].ids, (std::vector<u64>{11, 12, 15, 14}));
    EXPECT_EQ(heard.Of(RivalsEvents::kNoMatch).size(), 1u);
    EXPECT_TRUE(heard.Of(RivalsEvents::kMatch).empty());
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_EQ(sink.CountLogs("CRivals::FindOpponent() - Rival opponent not found in pair list."), 1u);

    // Round 0 means that no round is set. The update gives up before pairing, so kNoMatch rises to
    // two while the number of lists sent stays at one.
    Start(0);
    rivals->Update(0.0f);
    EXPECT_EQ(heard.Of(RivalsEvents::kNoMatch).size(), 2u);
    EXPECT_EQ(sink.CountLogs("CRivals::UpdatePair() - Local round ID is not set."), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kOptionChanged).size(), 1u) << "no list without a round";

    // The host never takes a list back.
    Start(6);
    // The list names the host and matches its round, so being the host is the reason left for
    // ignoring it.
    PairListArrives(6, {kOnlineId, kBo});
    EXPECT_EQ(sink.CountLogs("Pair list ignored; we are the host."), 1u);
}

TEST_F(RivalsPairing, APeerKeepsAListThatCameBeforeTheStartAndGreetsAtTheFirstMatchingUpdate) {
    CDevice& bo = Joined("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CPairingHeard heard;
    Enabled(true);
    ASSERT_EQ(heard.Of(RivalsEvents::kOptionChanged).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kOptionChanged)[0].type, "CEventDataRivalsEnabled");
    EXPECT_TRUE(heard.Of(RivalsEvents::kOptionChanged)[0].pairing);
    EXPECT_EQ(heard.Of(RivalsEvents::kOptionChanged)[0].player, kOnlineId);

    // The list comes before the round starts. The opponent is looked up at once and kept with the
    // round id, but no match is posted, as there is no round yet to compare it with.
    PairListArrives(31, {kBo, kOnlineId});
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_TRUE(rivals->HasPairList()) << "taken in ready";
    EXPECT_EQ(rivals->GetPairRoundId(), 31u);
    EXPECT_EQ(rivals->GetOpponent().m_userId.m_uId, kBo);
    EXPECT_TRUE(heard.Of(RivalsEvents::kMatch).empty());
    EXPECT_EQ(sink.Of<CEventDataRivalsPairList>().size(), 1u);

    Start(31);
    // The start leaves the kept list alone, and the next update compares the rounds. As 31 equals
    // 31, it goes on to greet with no further message from the host.
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_MATCH);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
    ASSERT_EQ(heard.Of(RivalsEvents::kMatch).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kMatch)[0].player, kBo);
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 4)));
    ASSERT_TRUE(StepUntil([&] { return rivals->GetGreetReceivedFrom() == kBo; }));
    rivals->Update(0.0f);
    ASSERT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);

    // The next round: the confirmed round's pair id is gone, so the old
    // list no longer matches until the new one comes.
    Start(32);
    // Each update in match compares again and logs again, hence two lines for two updates. The
    // state stays, so the list for round 32 can still arrive.
    rivals->Update(0.0f);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_MATCH);
    EXPECT_EQ(sink.CountLogs("Round ID mismatch. Expected 32, given 0."), 2u);
    // A list arriving in match leads to greet from within its own event, with no update needed.
    // Our id stands first here and second in the earlier list; either place of the pair gives the
    // same opponent.
    PairListArrives(32, {kOnlineId, kBo});
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
    EXPECT_EQ(heard.Of(RivalsEvents::kMatch).size(), 2u);
}

TEST_F(RivalsPairing, APeerInMatchGreetsAtOnceOnAListOfAnyRoundAndTimesOutWithoutOne) {
    Joined("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CPairingHeard heard;
    Enabled(true);
    Start(40);
    ASSERT_EQ(rivals->GetState(), RIVALS_STATE_MATCH);
    // The round is 40 and the list says 99. The rounds are compared when an update finds a list
    // kept from before, not when a list arrives in match.
    PairListArrives(99, {kOnlineId, kBo});
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_GREET) << "no round check on this path";
    EXPECT_EQ(heard.Of(RivalsEvents::kMatch).size(), 1u);

    // A list in the wrong state, and one without a round, are ignored.
    PairListArrives(41, {kOnlineId, kBo});
    EXPECT_EQ(sink.CountLogs("Pair list ignored; we are in the wrong state: greet (4)."), 1u);
    // A new start also works from greet: it returns to match and waits for a list again.
    Start(42);
    PairListArrives(0, {kOnlineId, kBo});
    EXPECT_EQ(sink.CountLogs("Pair list ignored; it has no round ID."), 1u);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_MATCH);
    // The ignored list left the module without an opponent, so after 5.5 s in match the update
    // gives up, in the same way as the greet state does.
    watch.Advance(5.5);
    rivals->Update(0.0f);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_EQ(heard.Of(RivalsEvents::kNoMatch).size(), 1u);

    // A list that names us without an opponent in the session.
    Start(43);
    // Cy pairs with us in the list but is not in the session, so there are no player details to
    // greet with. The list is thrown away and the module keeps waiting in match.
    PairListArrives(43, {kOnlineId, kCy});
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_MATCH);
    EXPECT_EQ(sink.CountLogs("Rival opponent details not found in session."), 1u);
    EXPECT_FALSE(rivals->HasPairList());
}

TEST_F(RivalsPairing, APeerWithoutChallengesOrArenaHasNoMatchAtTheStart) {
    Joined("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CPairingHeard heard;
    // The refusal comes from the start event itself, before any update: the state is still ready
    // and kNoMatch is already posted.
    Start(50);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_EQ(heard.Of(RivalsEvents::kNoMatch).size(), 1u);
    EXPECT_EQ(sink.CountLogs("Rivals cannot start as it is not enabled."), 1u);
    Start(51, true);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_MATCH) << "an arena round needs no opt-in";
}

TEST_F(RivalsPairing, AThirdPlayersGreetCountsOnlyWhileNoOpponentIsKnown) {
    Joined("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    Enabled(true);
    Start(60);
    // Before the list names an opponent there is nobody to compare with, so a greet from anyone is
    // kept. This lets a rival greet before our list has arrived.
    Greet(RivalsEvents::kGreetReceived, kCy);
    EXPECT_EQ(rivals->GetGreetReceivedFrom(), kCy) << "no opponent yet";
    PairListArrives(60, {kOnlineId, kBo});
    ASSERT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
    Greet(RivalsEvents::kGreetReceived, kCy);
    EXPECT_EQ(rivals->GetGreetReceivedFrom(), kCy) << "dropped, the old value stays";
    // Bo is now the known opponent, so this greet replaces the value kept from Cy, and it is the
    // one that can confirm the rival.
    Greet(RivalsEvents::kGreetReceived, kBo);
    EXPECT_EQ(rivals->GetGreetReceivedFrom(), kBo);
}

TEST_F(RivalsPairing, AStopWithAPayloadTellsTheRivalWhoseAbortEndsTheRival) {
    CDevice& bo = Joined("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    dataController->Start();
    CPairingHeard heard;
    Enabled(true);
    Start(70);
    PairListArrives(70, {kOnlineId, kBo});
    ASSERT_TRUE(SendFrom(bo, 101, GreetBytes(kBo, 4)));
    ASSERT_TRUE(StepUntil([&] { return rivals->GetGreetReceivedFrom() == kBo; }));
    rivals->Update(0.0f);
    ASSERT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);

    // Another player's abort changes nothing; the rival's ends it.
    CEventRivalAbortedGameplay other;
    // An abort is matched by its owner's id against the active opponent. Cy is not that opponent,
    // so nothing is posted.
    other.m_uOnlinePlayerID = kCy;
    Post(RivalsEvents::kOptionReceived, &other);
    EXPECT_TRUE(heard.Of(RivalsEvents::kPlayerLeft).empty());
    CEventRivalAbortedGameplay rival;
    rival.m_uOnlinePlayerID = kBo;
    // The round differs from the active one on purpose: the owner alone decides. The event is
    // posted once and the state stays realtime until our own stop.
    rival.m_uRoundId = 12345678;  // not compared
    Post(RivalsEvents::kOptionReceived, &rival);
    ASSERT_EQ(heard.Of(RivalsEvents::kPlayerLeft).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kPlayerLeft)[0].player, kBo);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);

    const size_t before = heard.Of(RivalsEvents::kOptionChanged).size();
    // A stop without a payload is a normal end. It clears the round and the active opponent but
    // sends no option.
    Post(RivalsEvents::kStop);
    EXPECT_EQ(heard.Of(RivalsEvents::kOptionChanged).size(), before) << "a normal end tells nobody";
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY);
    EXPECT_EQ(rivals->GetRoundId(), 0u);
    EXPECT_EQ(rivals->GetActiveOpponent().m_userId.m_uId, 0u);
    EXPECT_TRUE(rivals->HasChallenges()) << "the preference survives a stop";

    Start(71);
    // The payload's presence marks the stop as an abort. Its own round fields are left at their
    // defaults, and the 71 in the announced option comes from the module's round, which must be
    // read before the stop clears it.
    CEventDataRivalsRound mark;
    Post(RivalsEvents::kStop, &mark);
    const auto sent = heard.Of(RivalsEvents::kOptionChanged);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().type, "CEventRivalAbortedGameplay");
    EXPECT_EQ(sent.back().player, kOnlineId);
    EXPECT_EQ(sent.back().round, 71u) << "the stopped round's id";

    // With no active rival, an abort of no owner is nobody's.
    CEventRivalAbortedGameplay nobody;
    Post(RivalsEvents::kOptionReceived, &nobody);
    EXPECT_EQ(heard.Of(RivalsEvents::kPlayerLeft).size(), 1u);
}

TEST(RivalsStates, NamesOfTheTableAndEmptyOutside) {
    const char* names[] = {"none", "ready", "pair", "match", "greet", "realtime", "max"};
    // Each state's number is its index in the table, so the order of the names is part of the
    // check. Index 7 is the first one past the end.
    for (u32 i = 0; i < std::size(names); ++i) EXPECT_STREQ(RivalsStates::Name(i), names[i]);
    EXPECT_STREQ(RivalsStates::Name(7), "");
    EXPECT_STREQ(RivalsStates::Name(0xFFFFFFFFu), "");
}

// ---- the strategies

std::vector<u64> Entries(const RivalsArenaStrategy& a) {
    // Holes are included and read as 0, so the result shows the seats and not just the players.
    std::vector<u64> out;
    for (u32 i = 0; i < a.GetCount(); ++i) out.push_back(a.GetEntry(i));
    return out;
}
std::vector<std::pair<u64, u64>> Pairs(const RivalsPairList& l) {
    std::vector<std::pair<u64, u64>> out;
    for (u32 i = 0; i < l.m_uCount; ++i) out.emplace_back(l.m_aPairs[i].m_auIds[0], l.m_aPairs[i].m_auIds[1]);
    return out;
}

// The ids are signed so that a step can carry a leave as a negative number and the session's end
// as 0.
constexpr i64 A = 1, B = 2, C = 3, D = 4, E = 5;

// The arena list has an even length, and entry i faces entry count - 1 - i. A player without a
// partner faces a hole, which is stored as 0.
TEST(RivalsArena, JoinsKeepCouplesFacingAndLeavesLeaveHoles) {
    struct SCase {
        const char* what;
        std::vector<i64> steps;  // positive joins, negative leaves, 0 the session's end
        std::vector<u64> list;
    };
    // When there is no hole, a join swaps the first and last entries and wraps the list with the
    // new player in front and a hole behind. {C, B, A, D} becomes {D, B, A, C} and then {E, D, B,
    // A, C, 0}, so C still faces D and B still faces A. A leave puts 0 in the player's place, and
    // the next join fills it: B leaves, and E then faces A.
    const SCase cases[] = {
        {"first join", {A}, {A, 0}},
        {"the hole taken", {A, B}, {A, B}},
        {"a third in front", {A, B, C}, {C, B, A, 0}},
        {"then the hole", {A, B, C, D}, {C, B, A, D}},
        {"a fifth", {A, B, C, D, E}, {E, D, B, A, C, 0}},
        {"twice the same", {A, B, A}, {A, B}},
        {"a leave", {A, B, C, D, -i64(B)}, {C, 0, A, D}},
        {"a leave then a join", {A, B, C, D, -i64(B), E}, {C, E, A, D}},
        {"a stranger leaves", {A, B, -9}, {A, B}},
        {"the session ends", {A, B, C, 0}, {}},
    };
    for (const SCase& c : cases) {
        RivalsArenaStrategy arena;
        for (i64 s : c.steps) {
            if (s > 0) arena.OnPlayerJoined(u64(s));
            if (s < 0) arena.OnPlayerLeft(u64(-s));
            if (s == 0) arena.OnDisconnected();
        }
        EXPECT_EQ(Entries(arena), c.list) << c.what;
    }
    RivalsArenaStrategy full;
    // Odd joins add two entries and even joins fill the hole, so ten joins give ten entries
    // without a hole. The eleventh player finds neither a hole nor room.
    for (u64 id = 1; id <= 10; ++id) full.OnPlayerJoined(id);
    EXPECT_EQ(full.GetCount(), 10u);
    const std::vector<u64> before = Entries(full);
    EXPECT_EQ(std::count(before.begin(), before.end(), 0u), 0) << "ten players, no hole";
    full.OnPlayerJoined(11);
    EXPECT_EQ(Entries(full), before) << "a full list takes nobody";
}

TEST(RivalsArena, PairsFaceEachOtherHolesCompactAndTheListRotates) {
    RivalsArenaStrategy arena;
    for (u64 id : {A, B, C, D}) arena.OnPlayerJoined(id);
    RivalsPairList pairs;
    // The list is {C, B, A, D} here. Pairs are read from the outside in, C with D and then B with
    // A. Afterwards the first entry stays and the last moves to second place, which gives {C, D,
    // B, A} for the next round.
    arena.GeneratePairs(1, pairs);
    EXPECT_EQ(Pairs(pairs), (std::vector<std::pair<u64, u64>>{{C, D}, {B, A}}));
    EXPECT_EQ(Entries(arena), (std::vector<u64>{C, D, B, A}));

    // Round-robin: every couple meets once in three rounds.
    std::vector<std::pair<u64, u64>> met;
    // From {C, D, B, A} the three rounds give C-A and D-B, then C-B and A-D, then C-D and B-A.
    // With four players that is all six couples, once each.
    for (int round = 0; round < 3; ++round) {
        arena.GeneratePairs(2 + round, pairs);
        // Which player comes first in a pair depends on the seats, so each couple is put in
        // ascending order before the sort and the comparison.
        for (auto p : Pairs(pairs)) met.emplace_back(std::min(p.first, p.second), std::max(p.first, p.second));
    }
    std::sort(met.begin(), met.end());
    EXPECT_EQ(met, (std::vector<std::pair<u64, u64>>{{A, B}, {A, C}, {A, D}, {B, C}, {B, D}, {C, D}}));

    // [C, hole, hole, D]: both holes go.
    RivalsArenaStrategy holes;
    for (u64 id : {A, B, C, D}) holes.OnPlayerJoined(id);
    holes.OnPlayerLeft(B);
    holes.OnPlayerLeft(A);
    // The two holes face each other and make up a whole empty couple, so both can be removed
    // without changing who faces whom. {C, 0, 0, D} shrinks to {C, D}.
    holes.GeneratePairs(1, pairs);
    EXPECT_EQ(Pairs(pairs), (std::vector<std::pair<u64, u64>>{{C, D}}));
    EXPECT_EQ(Entries(holes), (std::vector<u64>{C, D}));

    // A single hole stays; its partner sits out.
    RivalsArenaStrategy one;
    for (u64 id : {A, B, C}) one.OnPlayerJoined(id);
    // From {C, B, A, 0} C faces the hole and sits out while B meets A. The hole rotates like a
    // player: in {C, 0, B, A} it faces B, so a different player sits out next time.
    one.GeneratePairs(1, pairs);
    EXPECT_EQ(Pairs(pairs), (std::vector<std::pair<u64, u64>>{{B, A}}));
    EXPECT_EQ(Entries(one), (std::vector<u64>{C, 0, B, A}));

    RivalsArenaStrategy empty;
    // The pair list still holds the pair of the case before, so a count of 0 shows that
    // GeneratePairs() resets it even when there is nothing to pair.
    empty.GeneratePairs(1, pairs);
    EXPECT_EQ(pairs.m_uCount, 0u);
    EXPECT_EQ(empty.GetCount(), 0u);
    RivalsArenaStrategy alone;
    alone.OnPlayerJoined(A);
    alone.GeneratePairs(1, pairs);
    EXPECT_EQ(pairs.m_uCount, 0u);
    EXPECT_EQ(Entries(alone), (std::vector<u64>{A, 0})) << "unchanged";
}

// The strategy tests need the options, the totem and the sink of the pairing fixture; the subclass
// just gives them a suite name of their own.
class RivalsChallenge : public RivalsPairing {};

TEST_F(RivalsChallenge, OptedInPlayersPairWithTheirNeighbourByScoreAtMostTen) {
    struct SCase {
        const char* what;
        u32 players;
        std::vector<u32> optedOut;  // indexes into the players
        u32 pairs;
        u32 considered;
    };
    // Considered counts the opted-in players, ten at most, including one who is left over: five
    // players give two pairs but five considered. With six players and indexes 1 and 4 opted out,
    // 105, 103, 102 and 100 remain, which pair as 105 with 103 and 102 with 100. Of twelve, 101
    // and 100 score lowest and fall outside the first ten.
    const SCase cases[] = {
        {"none", 0, {}, 0, 0},
        {"one", 1, {}, 0, 1},
        {"two", 2, {}, 1, 2},
        {"five: the fifth sits out", 5, {}, 2, 5},
        {"six, two opted out", 6, {1, 4}, 2, 4},
        {"twelve: the first ten", 12, {}, 5, 10},
    };
    for (const SCase& c : cases) {
        std::vector<STotemSourceEntry> entries;
        for (u32 i = 0; i < c.players; ++i) {
            const u64 id = 100 + i;
            // Scores in reverse of the ids' order, so the sort shows.
            entries.push_back(TotemEntry(id, 10 + i * 10));
            const bool out = std::find(c.optedOut.begin(), c.optedOut.end(), i) != c.optedOut.end();
            // The options outlive each case, so the preference is written for every player, opted
            // in or out. Otherwise the players opted out in one case would still be out in the
            // next.
            ASSERT_NO_FATAL_FAILURE(Prefers(id, !out));
        }
        SetTotem(entries);
        RivalsChallengeStrategy strategy;
        RivalsPairList pairs;
        const size_t before = sink.Of<CRivalsPairingMessage>().size();
        strategy.GeneratePairs(9, pairs);
        ASSERT_EQ(pairs.m_uCount, c.pairs) << c.what;
        std::vector<u64> order;
        // Walks from the highest score down, as scores grow with the index. The test i-- > 0 makes
        // an unsigned index stop after 0 and skips the loop for no players.
        for (u32 i = c.players; i-- > 0;)
            if (std::find(c.optedOut.begin(), c.optedOut.end(), i) == c.optedOut.end()) order.push_back(100 + i);
        for (u32 p = 0; p < pairs.m_uCount; ++p) {
            EXPECT_EQ(pairs.m_aPairs[p].m_auIds[0], order[2 * p]) << c.what;
            EXPECT_EQ(pairs.m_aPairs[p].m_auIds[1], order[2 * p + 1]) << c.what;
        }
        const auto pairings = sink.Of<CRivalsPairingMessage>();
        // A pairing record is posted even when no pair came out, so each case adds exactly one,
        // the empty ones included.
        ASSERT_EQ(pairings.size(), before + 1) << c.what;
        EXPECT_EQ(pairings.back()->m_uRoundID, 9u);
        EXPECT_EQ(pairings.back()->m_uPlayersFound, c.players) << c.what;
        EXPECT_EQ(pairings.back()->m_uPlayersConsidered, c.considered) << c.what;
        EXPECT_EQ(pairings.back()->m_players.Count(), c.pairs * 2) << c.what;
    }
    // A player the options model does not know is not a candidate.
    SetTotem({TotemEntry(900, 5), TotemEntry(901, 6)});
    RivalsChallengeStrategy strategy;
    RivalsPairList pairs;
    strategy.GeneratePairs(9, pairs);
    EXPECT_EQ(pairs.m_uCount, 0u);
}

TEST_F(RivalsChallenge, TheArenaRoundOnTheHostPairsEverybodyInTheSession) {
    HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    CPairingHeard heard;
    // The arena list followed the session's joins: Bo, and this game when
    // the controller announced it.
    const std::vector<u64> list = Entries(rivals->GetArenaStrategy());
    ASSERT_EQ(std::count(list.begin(), list.end(), kBo), 1) << "Bo joined";
    // Whether this game is already in the list depends on how its join was announced. Joining
    // twice changes nothing, so this line ensures that the host is there either way.
    rivals->GetArenaStrategy().OnPlayerJoined(kOnlineId);
    // No preferences were set and no scores were fed, so the match with Bo can come from the arena
    // list alone.
    Start(80, true);
    rivals->Update(0.0f);
    ASSERT_EQ(heard.Of(RivalsEvents::kMatch).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kMatch)[0].player, kBo);
    EXPECT_STREQ(sink.Of<CRivalsPairingMessage>().back()->m_szRivalsMode.c_str(), "Arena");
}

}  // namespace
