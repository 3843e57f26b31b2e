// The multiplayer controller with its entries' real match agents: requests
// searched for at the tests' lobby server, hosted when nothing is found and
// joined when a session is, the controller's answers about the session, the
// session layer's peer events as multiplayer events, messages both ways,
// invitations, the online shutdown, refusals and its listeners.
#include "tests/mpcontrol/multiplayer_world.h"

#include "multiplayer/matchmaking/match_agent_states.h"
#include "multiplayer/session/session_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mpcontrol;
namespace Names = multiplayer::MatchAgentStates::Names;

constexpr u64 kOtherId = 0x0000000C00000002ull;

// A game message of one word.
struct SWordMessage final : IMultiplayerMessage {
    SWordMessage(u32 type, u32 word) : type(type), word(word) {}
    u32 GetMessageType() const override { return type; }
    // The same call serves both directions: the serializer takes the word by reference, so it is
    // written out when sending and filled in when reading.
    bool Serialize(ISessionSerializer& s) override { return s.SerializeUInt32(word); }
    u32 type;
    u32 word;
};

// An invitation whose bytes are given.
struct SInvite final : IMultiplayerInvite {
    SInvite(u32 key, Bytes bytes) : key(key), bytes(std::move(bytes)) {}
    u32 GetSessionKey() const override { return key; }
    // Copies no more than the capacity and returns the number of bytes copied. A longer invite is
    // cut without an error: 400 bytes into a 280-byte buffer give 280.
    u32 Write(u8* buffer, u32 capacity) const override {
        const u32 n = std::min(u32(bytes.size()), capacity);
        std::copy(bytes.begin(), bytes.begin() + n, buffer);
        return n;
    }
    u32 key;
    Bytes bytes;
};

// Adds the common start to the multiplayer world: a controller activated, a request started, a
// search that finds nothing and a session hosted in its place. The work goes on in steps, so the
// tests start something, wait with StepUntil for its outcome and then look at the entry, the
// session handler and the lobby desk's record.
class MultiplayerControl : public MultiplayerWorld {
protected:
    // The request hosted, the search having found nothing.
    void Hosted() {
        // StartSession is refused until the controller is active, so this comes first.
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        // The assertions here end this helper but not the test that called it, so callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(StepUntil([&] { return AgentState() == Names::kTicking; })) << AgentState().Value();
        // Ticking comes before the local player has a connection, and the tests that go on to send
        // messages or invite need that connection.
        ASSERT_TRUE(StepUntil([&] { return Game()->GetPeers().Count() == 1 && Connected(1); }));
    }
    // Holds when the list has exactly the given number of players and none of them is without a
    // connection; a player listed but still connecting makes it false.
    bool Connected(u32 count) const {
        const SessionPlayerList& players = Game()->GetPeers();
        if (players.Count() != count) return false;
        for (const SSessionPlayer& p : players)
            if (!p.m_connection) return false;
        return true;
    }
};

TEST_F(MultiplayerControl, ASearchThatFindsNothingHostsTheRequestAndTheSessionsEndIsHeard) {
    // Set up before the controller is activated, so that the connected event can't come before the
    // recorder.
    CMultiplayerEvents heard;
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    ASSERT_NE(Entry(), nullptr);
    EXPECT_EQ(AgentState(), Names::kIdle) << "started, waiting for its signal";
    // A reference into the entry, which stays in place through the search, the session and the
    // leaving, so the model can be looked at again later on.
    const CMultiplayerModel& model = Entry()->m_model;
    // Starting just leaves the request in the model. Nothing has been stepped yet, so it can be
    // looked at before the agent takes it.
    ASSERT_TRUE(model.HasPendingRequest());
    const MatchRequest& pending = model.GetPendingRequest();
    EXPECT_STREQ(pending.m_name.c_str(), "versus") << "the algorithm's context";
    EXPECT_EQ(pending.m_info.GetVersionMajor(), 3u);
    EXPECT_EQ(pending.m_info.GetVersionMinor(), 1u);
    EXPECT_TRUE(pending.m_info.IsHostLocal()) << "this device would host";
    EXPECT_EQ(pending.m_info.GetChannel(), 7);
    EXPECT_EQ(pending.m_info.GetMaxPlayers(), 10u);
    // Size(10) gives ten open places, one of which the local player fills.
    EXPECT_EQ(pending.m_slots.m_openCapacity, 10u);
    EXPECT_EQ(pending.m_slots.m_localPlayers, 1u);
    EXPECT_EQ(pending.m_localUser, i32(kUser));
    EXPECT_STREQ(model.GetSessionName().c_str(), "_QBTVMP");
    SessionSummary summary;
    EXPECT_FALSE(controller->GetSessionSummary(summary, kKey)) << "nothing taken up yet";

    ASSERT_TRUE(StepUntil([&] { return Count(5) == 1; }));
    EXPECT_EQ(Last(5)->payload, Search());
    EXPECT_FALSE(model.HasPendingRequest()) << "the agent took it";
    // There is still no session, so the summary comes from the request the agent took: mode 2,
    // instrument 1 and channel 7.
    ASSERT_TRUE(controller->GetSessionSummary(summary, kKey));
    EXPECT_EQ(summary.m_uGameMode, 2u);
    EXPECT_EQ(summary.m_uInstrument, 1u);
    EXPECT_EQ(summary.m_uChannelId, 7u);

    ASSERT_TRUE(StepUntil([&] { return heard.Of(MultiplayerSessionEvents::kConnected).size() == 1; }));
    EXPECT_EQ(AgentState(), Names::kTicking);
    EXPECT_TRUE(Game()->IsHost());
    const auto connected = heard.Of(MultiplayerSessionEvents::kConnected);
    EXPECT_EQ(connected[0].sessionKey, kKey);
    EXPECT_EQ(connected[0].type, "CMultiplayerEventDataSession");
    // Guards the index used on the next line; the order of the desk's tasks shows that hosting was
    // the second choice after an empty search.
    ASSERT_GE(desk.Tasks().size(), 2u);
    EXPECT_EQ(desk.Tasks()[1], 1u) << "published after the search";
    EXPECT_EQ(model.GetResults().Count(), 0u);

    ASSERT_TRUE(StepUntil([&] { return Connected(1); }));
    EXPECT_TRUE(controller->IsSessionConnected(kKey));
    // Key 9 has no entry. The lookups below use it too, to show that an unknown key gives a plain
    // refusal.
    EXPECT_FALSE(controller->IsSessionConnected(9));
    ASSERT_NE(controller->GetSessionName(kKey), nullptr);
    EXPECT_STREQ(controller->GetSessionName(kKey), "_QBTVMP");
    u64 id = 0;
    ASSERT_TRUE(controller->GetSessionId(id, kKey));
    EXPECT_EQ(id, 0x88776655443322A1ull) << "the published id, first byte lowest";
    // The text is twelve characters long and needs one more place for its terminator, so 13 is the
    // smallest string that holds it. With 12 the call fails and leaves the string empty, not cut
    // short.
    CFixedString<12> small;
    CFixedString<13> exact;
    CFixedString<64> large;
    EXPECT_FALSE(controller->GetSessionIdText(small, kKey));
    EXPECT_TRUE(small.IsEmpty());
    ASSERT_TRUE(controller->GetSessionIdText(exact, kKey));
    EXPECT_STREQ(exact.c_str(), "oSIzRFVmd4g=");
    ASSERT_TRUE(controller->GetSessionIdText(large, kKey));
    EXPECT_STREQ(large.c_str(), "oSIzRFVmd4g=");
    EXPECT_FALSE(controller->GetSessionIdText(large, 9)) << "no session";

    SSessionPlayer player;
    ASSERT_TRUE(controller->GetLocalPlayer(kKey, player));
    EXPECT_EQ(player.m_userId.m_uId, kOnlineId);
    EXPECT_STREQ(player.m_name.c_str(), "Vera");
    ASSERT_TRUE(controller->FindPlayerBySlot(player, kUser, kKey)) << "the local player's own index";
    EXPECT_EQ(player.m_userId.m_uId, kOnlineId);
    EXPECT_FALSE(controller->FindPlayerBySlot(player, kUser + 1, kKey));
    EXPECT_TRUE(controller->FindPlayerByUserId(player, CCorventUserID(kOnlineId), kKey));
    EXPECT_FALSE(controller->FindPlayerByUserId(player, CCorventUserID(kOtherId), kKey));
    EXPECT_FALSE(controller->FindPlayerByUserId(player, CCorventUserID(kOnlineId), 9)) << "no list";
    ASSERT_NE(controller->GetSessionPlayers(kKey), nullptr);
    EXPECT_EQ(controller->GetSessionPlayers(kKey)->Count(), 1u);

    controller->LeaveSession(kKey);
    // The event and the end of the session are waited for separately, since the agent and the
    // session handler may still be closing down when the event is heard.
    ASSERT_TRUE(StepUntil([&] { return heard.Of(MultiplayerSessionEvents::kDisconnected).size() == 1; }));
    ASSERT_TRUE(StepUntil([&] { return AgentState() == Names::kIdle && Game()->GetState() == ESESSIONSTATE_OFFLINE; }));
    EXPECT_EQ(heard.Of(MultiplayerSessionEvents::kDisconnected)[0].sessionKey, kKey);
    EXPECT_EQ(heard.Of(MultiplayerSessionEvents::kConnected).size(), 1u);
    // A session left on request counts as disconnected, not as failed.
    EXPECT_TRUE(heard.Of(MultiplayerSessionEvents::kFailed).empty());
    EXPECT_FALSE(controller->GetSessionSummary(summary, kKey)) << "no session and no request";
    EXPECT_EQ(controller->GetSessionName(kKey), nullptr);
    EXPECT_FALSE(controller->IsSessionConnected(kKey));
}

TEST_F(MultiplayerControl, AFoundSessionIsJoinedAndItsInfoIsTheSessionsSummary) {
    // A second real device hosts the session that will be found, so the join runs against a live
    // host and not a made-up answer.
    CDevice& other = Add("Bo", kOtherId);
    ASSERT_NO_FATAL_FAILURE(Host(other));
    CMultiplayerEvents heard;
    // The desk keeps the search open instead of answering at once, which gives the test time to
    // reply with the other device's own session info.
    desk.hold = true;
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    ASSERT_TRUE(StepUntil([&] { return HeldSearch() != nullptr; }));
    EXPECT_EQ(HeldSearch()->payload, Search());
    ASSERT_NO_FATAL_FAILURE(AnswerSearch(1, ResultWire(other.handler().GetSessionInfo(), 1)));

    ASSERT_TRUE(StepUntil([&] { return heard.Of(MultiplayerSessionEvents::kConnected).size() == 1; }));
    EXPECT_EQ(AgentState(), Names::kTicking);
    EXPECT_FALSE(Game()->IsHost());
    // The result list still holds the session after the join; in the hosting case it is empty.
    const CMatchMakingResultList& found = Entry()->m_model.GetResults();
    ASSERT_EQ(found.Count(), 1u) << "kept through the filter";
    EXPECT_EQ(found[0].GetChannel(), 77);
    // Publishing is what a host does, so a single publish proves that this device joined without
    // offering a session as well.
    EXPECT_EQ(Count(1), 1u) << "only the other device published";
    ASSERT_TRUE(StepUntil([&] { return Connected(2); }));
    SessionSummary summary;
    ASSERT_TRUE(controller->GetSessionSummary(summary, kKey));
    // The request asked for channel 7 and the host's session has 77, so the number tells which of
    // the two the summary was taken from.
    EXPECT_EQ(summary.m_uChannelId, 77u) << "the joined session's, not the request's";
    EXPECT_STREQ(controller->GetSessionName(kKey), "room");
    SSessionPlayer player;
    ASSERT_TRUE(controller->FindPlayerByUserId(player, CCorventUserID(kOtherId), kKey));
    EXPECT_STREQ(player.m_name.c_str(), "Bo");
    EXPECT_FALSE(player.m_hasAnnouncedIndex);
    ASSERT_TRUE(controller->GetLocalPlayer(kKey, player));
    EXPECT_EQ(player.m_userId.m_uId, kOnlineId);
    u64 id = 0;
    ASSERT_TRUE(controller->GetSessionId(id, kKey));
    // Asks the host for its id as well: both sides must turn the same published bytes into the
    // same number.
    u64 published = 0;
    ASSERT_TRUE(other.controller->GetPublishedSessionId(&other.key, published));
    EXPECT_EQ(id, published);
}

TEST_F(MultiplayerControl, EachPeerJoinRejoinAndLeaveBecomesOnePlayerEventAndMessagesGoBothWays) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& other = Add("Bo", kOtherId);
    // Recording starts here and the session events are cleared right after, so both lists cover
    // the same span. They are compared entry by entry at the end, and the host's own join would
    // upset that.
    CMultiplayerEvents heard;
    events.Clear();
    ASSERT_TRUE(other.Start(Game()->GetSessionInfo(), 4, 0));
    // Waits for both sides: the guest's handler has to be ticking and the host has to see two
    // connected players.
    ASSERT_TRUE(StepUntil([&] { return other.handler().GetState() == ESESSIONSTATE_TICKING && Connected(2); }));
    ASSERT_TRUE(StepUntil([&] { return events.Count(Game(), SessionEvents::kPeerJoin) == 1; }));

    // The other device answers a greeting again: a rejoin.
    SSessionPlayer own;
    // The guest's own player record is what a reply to a greeting carries. The host knows this
    // player already, so a second reply is taken as a rejoin and not as a new join.
    ASSERT_TRUE(other.handler().FindPeer(own));
    const CSessionPlayerDetails details(own);
    lkReference<lkMessage> again = lkMakeReference<lkMessage>(u8(SESSION_MESSAGE_PLAYER_REPLY), false);
    lkReference<lkBitBuffer> bits;
    // The details are written straight into the message's buffer, behind the type it was made
    // with.
    again->getBitBuffer(bits);
    ASSERT_TRUE(details.write(*bits));
    lkReference<lkConnection> toHost;
    other.session().getHostConnection(toHost);
    ASSERT_TRUE(other.session().sendTo(toHost, again, true));
    ASSERT_TRUE(StepUntil([&] { return events.Count(Game(), SessionEvents::kPeerRejoin) == 1; }));

    // Messages: from the other device to this one's dispatcher, and back.
    struct SHandler {
        std::vector<std::pair<u64, u32>> calls;
        void On(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
            u32 word = 0;
            reader.SerializeUInt32(word);
            calls.emplace_back(sender.m_userId.m_uId, word);
        }
    } handler;
    CSessionMessageHandlers* table = controller->GetMessageDispatcher()->AddHandlerTable(kKey);
    ASSERT_NE(table, nullptr);
    // A handler is registered for type 40 and none for 41, so the pair sent below shows that the
    // dispatcher sorts by type.
    ASSERT_TRUE(table->Register(40, CSessionMessageHandlers::Handler(&handler, &SHandler::On)));
    SSessionPlayer game;
    // The receiver is looked up in the guest's own peer list, because the guest has to use its own
    // connection to this player.
    ASSERT_TRUE(SessionPlayers::FindByUserId(other.handler().GetPeers(), game, CCorventUserID(kOnlineId)));
    // Two words: the handler reads the first; the session world's own
    // recorder only peeks at it.
    struct SWord final : ISessionSerializable {
        SWord(u32 a, u32 b) : first(a), second(b) {}
        bool Serialize(ISessionSerializer& s) override { return s.SerializeUInt32(first) && s.SerializeUInt32(second); }
        u32 first, second;
    };
    SWord cafe(0xCAFE, 1), none(1, 2);
    CSessionUserMessage toGame(40, &cafe), unhandled(41, &none);
    ASSERT_TRUE(other.controller->SendToPeer(&other.key, toGame, game, true));
    ASSERT_TRUE(other.controller->SendToPeer(&other.key, unhandled, game, true));
    // The recorder sees both messages, including the one without a handler; waiting for two makes
    // sure that the second had its chance to be wrongly dispatched.
    ASSERT_TRUE(StepUntil([&] { return events.From(kOtherId).size() == 2; }));
    ASSERT_EQ(handler.calls.size(), 1u) << "only the type with a handler";
    EXPECT_EQ(handler.calls[0], (std::pair<u64, u32>{kOtherId, 0xCAFE}));

    SSessionPlayer peer;
    ASSERT_TRUE(controller->FindPlayerByUserId(peer, CCorventUserID(kOtherId), kKey));
    // Type 42 is an ordinary message. Type 0 is refused by both ways of sending, even with a valid
    // key and receiver.
    SWordMessage one(42, 7), zero(0, 8);
    EXPECT_TRUE(controller->SendMessageToPlayer(kKey, one, peer, true));
    // The player passed here is the one to leave out. An empty player matches nobody, so the
    // message goes to all the others.
    EXPECT_TRUE(controller->SendMessageToAll(kKey, one, SSessionPlayer(), true));
    EXPECT_TRUE(controller->SendMessageToAll(kKey, one, peer, true)) << "to everyone but the peer: nobody";
    EXPECT_FALSE(controller->SendMessageToAll(kKey, zero, SSessionPlayer(), true));
    EXPECT_FALSE(controller->SendMessageToPlayer(kKey, zero, peer, true));
    EXPECT_FALSE(controller->SendMessageToPlayer(9, one, peer, true)) << "no entry for the key";
    ASSERT_TRUE(StepUntil([&] { return events.From(kOnlineId).size() == 2; }));
    // Two messages are expected, from the direct send and the send to all. The further steps give
    // a third one, from the send that leaves the peer out, time to show up if it was sent.
    Steps(20);
    const auto received = events.From(kOnlineId);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& r : received) {
        EXPECT_EQ(r.messageId, 42u);
        EXPECT_EQ(r.payloadWord, 7u);
    }

    other.controller->LeaveSession(&other.key);
    ASSERT_TRUE(StepUntil([&] { return events.Count(Game(), SessionEvents::kPeerLeave) == 1; }));
    Steps(5);

    // Every peer notification of any handler, as the multiplayer events
    // it became, in order.
    std::vector<std::pair<std::string, u64>> notified, posted;
    // A rejoin is passed on as a player join too, so joins and rejoins are noted under one name.
    // The pairs are kept in the order seen, and the comparison below therefore fails on a lost,
    // doubled or swapped event.
    for (const auto& s : events.seen) {
        if (s.event == SessionEvents::kPeerJoin || s.event == SessionEvents::kPeerRejoin)
            notified.emplace_back(MultiplayerController::kPlayerJoin, s.playerId);
        else if (s.event == SessionEvents::kPeerLeave)
            notified.emplace_back(MultiplayerController::kPlayerLeave, s.playerId);
    }
    for (const auto& s : heard.seen)
        if (s.event == MultiplayerController::kPlayerJoin || s.event == MultiplayerController::kPlayerLeave)
            posted.emplace_back(s.event, s.playerId);
    EXPECT_EQ(posted, notified);
    // Both devices report to the one event manager, so the lists above mix their handlers. This
    // narrows them to the host's handler, where the guest joined, rejoined and left exactly once.
    const auto onGame = [&](const char* event) {
        std::vector<u64> ids;
        for (const auto& s : events.Of(Game(), event)) ids.push_back(s.playerId);
        return ids;
    };
    EXPECT_EQ(onGame(SessionEvents::kPeerJoin), (std::vector<u64>{kOtherId}));
    EXPECT_EQ(onGame(SessionEvents::kPeerRejoin), (std::vector<u64>{kOtherId}));
    EXPECT_EQ(onGame(SessionEvents::kPeerLeave), (std::vector<u64>{kOtherId}));
}

TEST_F(MultiplayerControl, TheOnlineShutdownCancelsTheRunningSearchOnceAndNothingIsHosted) {
    struct SQueries {
        u32 cancelled = 0;
        void On(u32, u32 kind, u32, uptr value) {
            // The kind is checked against the payload's type before use, so events with another
            // payload are passed over, and of the query results only the cancelled ones count.
            if (const auto* r = PayloadAs<CEventDataMatchMakingQueryResult>(kind, value))
                cancelled += r->GetResult() == CEventDataMatchMakingQueryResult::kCancelled;
        }
    } queries;
    EventManager::Instance().Subscribe(SessionEvents::kMatchMakingQuery, EventDelegate(&queries, &SQueries::On));
    CMultiplayerEvents heard;
    // Keeps the search unanswered, so there is a running query to cancel when the shutdown comes.
    desk.hold = true;
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    ASSERT_TRUE(StepUntil([&] { return HeldSearch() != nullptr; }));
    EXPECT_EQ(AgentState(), Names::kMatchQuery);
    EXPECT_TRUE(matchmaking->IsQueryPending());

    // The second round finds the controller already deactivated. The expected count stays at 1, so
    // a repeated shutdown must not cancel again.
    for (u32 shutdown = 1; shutdown <= 2; ++shutdown) {
        SCOPED_TRACE(shutdown);
        // Takes effect inside the call: the state and the cancelled query are checked with no step
        // in between. Only the agent's way back to idle needs stepping.
        EventManager::Instance().Post(CEventName(MultiplayerController::kOnlineShutdown), EventArgNone);
        EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kDeactivated));
        EXPECT_EQ(queries.cancelled, 1u);
        EXPECT_FALSE(matchmaking->IsQueryPending());
        ASSERT_TRUE(StepUntil([&] { return AgentState() == Names::kIdle; }));
    }
    // Lets the held answer go out after the cancellation. An agent still listening would take the
    // answer as "nothing found" and host, which the steps that follow would bring to light.
    desk.Release();
    Steps(20);
    EXPECT_EQ(Count(1), 0u) << "nothing hosted";
    EXPECT_TRUE(heard.seen.empty());
    EXPECT_FALSE(controller->StartSession(Request(), kUser, Size(10), kKey)) << "deactivated";
    // The delegate points to a local object, so it has to be taken off before the test returns.
    EventManager::Instance().Unsubscribe(SessionEvents::kMatchMakingQuery, EventDelegate(&queries, &SQueries::On));
}

TEST_F(MultiplayerControl, TwoRequestsBeforeTheNextSignalSearchOnlyForTheSecond) {
    controller->Activate();
    desk.hold = true;
    ASSERT_TRUE(controller->StartSession(Request(7), kUser, Size(10), kKey));
    // The generator gets the context of the second request, so that the search payload can be
    // compared with the one for channel 9.
    generator->SetRequestContext(Request(9), Size(10));
    // The model has room for one pending request, so the second replaces the first before the
    // agent's next signal.
    ASSERT_TRUE(controller->StartSession(Request(9), kUser, Size(10), kKey));
    EXPECT_EQ(Entry()->m_model.GetPendingRequest().m_info.GetChannel(), 9);
    ASSERT_TRUE(StepUntil([&] { return Count(5) == 1; }));
    EXPECT_EQ(Last(5)->payload, Search(9));
    // Gives a leftover search for channel 7 time to reach the desk; the count must stay at one.
    Steps(10);
    EXPECT_EQ(Count(5), 1u);
    desk.Release();
}

TEST_F(MultiplayerControl, RequestsAreRefusedUntilActiveAndOfTwelvePlacesAtMost) {
    // The two numbers of a size are added and the sum must lie from 1 to 12. 0xFFFFFFFF plus 2
    // wraps to 1 in 32 bits and would look valid, so a check of the sum alone isn't enough.
    const struct {
        const char* what;
        SessionSizeParameters size;
        u32 user;
        bool accepted;
    } cases[] = {
        {"10 and 3: thirteen places", Size(10, 3), kUser, false},
        {"0 and 0", Size(0, 0), kUser, false},
        {"a sum that wraps to 1", Size(0xFFFFFFFFu, 2), kUser, false},
        {"no online id", Size(10), kUser + 1, false},
        {"12 and 0", Size(12), kUser, true},
        {"10 and 0", Size(10), kUser, true},
    };
    // A refusal for being inactive leaves no trace, unlike the refusals in the table, after which
    // the entry made for the key remains.
    EXPECT_FALSE(controller->StartSession(Request(), kUser, Size(10), kKey)) << "not active";
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u) << "and no entry";
    EXPECT_FALSE(sessions->HasSession(&kKey));
    controller->Activate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(controller->StartSession(Request(), c.user, c.size, kKey), c.accepted);
        EXPECT_EQ(controller->GetSessionEntryCount(), 1u) << "the entry stays";
        EXPECT_EQ(Entry()->m_model.HasPendingRequest(), c.accepted);
        // Clears what an accepted row left behind, so that the check for a pending request speaks
        // of the next row alone.
        Entry()->m_model.ClearPendingRequest();
    }
    EXPECT_TRUE(sessions->HasSession(&kKey)) << "the session controller made the key's handler";

    EXPECT_TRUE(controller->Deactivate());
    EXPECT_FALSE(controller->StartSession(Request(), kUser, Size(10), 8)) << "deactivated";
    EXPECT_EQ(controller->FindSessionEntry(8), nullptr);
    controller->Activate();
    EXPECT_TRUE(controller->StartSession(Request(), kUser, Size(10), 8)) << "another key, its own entry";
    // The entry made before the deactivation is still there: deactivating stops new requests but
    // doesn't drop entries.
    EXPECT_EQ(controller->GetSessionEntryCount(), 2u);
    EXPECT_TRUE(sessions->HasSession(&kKey));
}

TEST_F(MultiplayerControl, ListenersAreSixteenAtMostEachOnceAndTheirCollectorsHearEveryRequest) {
    // Seventeen is one more than the controller holds. The vector owns the listeners while the
    // controller keeps plain pointers, so they are removed again before the vector is destroyed.
    std::vector<std::unique_ptr<OptionsDataController>> listeners(17);
    for (auto& l : listeners) l = std::make_unique<OptionsDataController>();
    for (u32 i = 0; i < 16; ++i) ASSERT_TRUE(controller->AddListener(listeners[i].get())) << i;
    EXPECT_FALSE(controller->AddListener(listeners[16].get())) << "a seventeenth";
    EXPECT_FALSE(controller->AddListener(listeners[3].get())) << "held already";
    EXPECT_FALSE(controller->AddListener(nullptr));
    // Taken from the middle on purpose: the entries behind it close the gap, so position 3 now
    // holds listener 4 and position 14 holds listener 15.
    ASSERT_TRUE(controller->RemoveListener(listeners[3].get()));
    EXPECT_FALSE(controller->RemoveListener(listeners[3].get()));
    EXPECT_EQ(controller->GetListenerCount(), 15u);
    EXPECT_EQ(controller->GetListener(3), listeners[4].get()) << "the later ones move up";
    EXPECT_EQ(controller->GetListener(14), listeners[15].get());
    EXPECT_EQ(controller->GetListener(15), nullptr);

    OptionsCollector first, second;
    ASSERT_TRUE(listeners[0]->BindCollector(&first));
    // Listener 4 has just moved to another position, so its collector shows that moved listeners
    // still hear requests.
    ASSERT_TRUE(listeners[4]->BindCollector(&second));
    controller->Activate();
    SessionSummary settings = Request(7);
    settings.m_uSubGameMode = 2;
    settings.m_auAttributes[3] = 44;
    // Thirteen places are refused, and the refusal has to come before the listeners are told.
    EXPECT_FALSE(controller->StartSession(settings, kUser, Size(10, 3), kKey));
    EXPECT_EQ(first.GetResetCount(), 0u) << "a refused request reaches nobody";
    ASSERT_TRUE(controller->StartSession(settings, kUser, Size(10), kKey));
    ASSERT_TRUE(controller->StartSession(settings, kUser, Size(10), kKey));
    for (const OptionsCollector* c : {&first, &second}) {
        // Two accepted requests with the same settings give two resets, so a repeat isn't skipped.
        EXPECT_EQ(c->GetResetCount(), 2u);
        EXPECT_EQ(c->GetHeader().m_uSubGameMode, 2u);
        EXPECT_EQ(c->GetHeader().m_auAttributes[3], 44u);
    }
    // The collectors are declared after the listeners and so destroyed before them; unbinding
    // keeps the listeners from holding pointers to collectors that are gone.
    listeners[0]->UnbindCollector(&first);
    listeners[4]->UnbindCollector(&second);
    while (controller->GetListenerCount()) controller->RemoveListener(controller->GetListener(0));
}

TEST_F(MultiplayerControl, InvitationsIntoTheHostedSessionGoThroughTheInvitationController) {
    EXPECT_EQ(invitations->GetSessionSource()(), static_cast<ISessionController*>(sessions))
        << "the registry's session controller";
    const SInvite invite(kKey, {'j', 'a', 'm', 1, 2, 3});
    SSessionPlayer guest;
    guest.m_userId = CCorventUserID(kOtherId);
    // Accepting returns nothing, so its effect is read from the invitation controller. Without a
    // hosted session there is nothing to invite into.
    controller->AcceptInvitation(kKey);
    EXPECT_FALSE(invitations->HasInviteRequest(kKey)) << "no session yet";
    EXPECT_FALSE(controller->RespondToInvitation(kKey, guest, invite));

    ASSERT_NO_FATAL_FAILURE(Hosted());
    controller->AcceptInvitation(kKey);
    ASSERT_TRUE(invitations->HasInviteRequest(kKey));
    // The invite carries a key of its own, and it has to match the key the call is made for.
    EXPECT_FALSE(controller->RespondToInvitation(kKey, guest, SInvite(9, {1}))) << "the invite is for another key";
    const Bytes session = IdBytes(Game()->GetSessionID().getId());
    ASSERT_TRUE(controller->RespondToInvitation(kKey, guest, invite));
    // Waits for the answer as well as the sending, so that the key's request is free for the next
    // invitation.
    ASSERT_TRUE(StepUntil([&] { return Count(8) == 1 && invitations->IsRequestIdle(kKey); }));
    // The desk gets the session id, then the bytes the invite wrote, then the guest's user id.
    EXPECT_EQ(Last(8)->payload, CLobbyDesk::Sent(8, Wire().blob(session).blob(invite.bytes).u64(kOtherId)));
    EXPECT_FALSE(invitations->IsNotInvited(kKey, CCorventUserID(kOtherId)));

    const SInvite long_(kKey, Bytes(400, 0x5C));
    SSessionPlayer third;
    third.m_userId = CCorventUserID(kOtherId + 1);
    // Forwarding sends the same kind of request as responding, here for a guest who wasn't part of
    // the first exchange.
    ASSERT_TRUE(controller->ForwardInvitation(kKey, third, long_));
    ASSERT_TRUE(StepUntil([&] { return Count(8) == 2 && invitations->IsRequestIdle(kKey); }));
    EXPECT_EQ(Last(8)->payload, CLobbyDesk::Sent(8, Wire().blob(session).blob(Bytes(280, 0x5C)).u64(kOtherId + 1)))
        << "what the invite writes into its 280 bytes";
    EXPECT_EQ(sessions->GetOwnerDelegate()(), static_cast<ISessionReservedPlaces*>(invitations))
        << "the invited may take reserved places";
}

TEST_F(MultiplayerControl, ShutdownLeavesTheSessionsDropsTheEntriesAndGivesBackWhatItGave) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    // Puts a table in the dispatcher, so that the count of zero after the shutdown means it was
    // dropped.
    ASSERT_NE(controller->GetMessageDispatcher()->AddHandlerTable(kKey), nullptr);
    CMultiplayerEvents heard;
    controller->Shutdown();
    // Shutting down starts the leaving but doesn't wait for it. The handler belongs to the session
    // layer and goes offline in later steps, when the controller's entry is already gone.
    EXPECT_EQ(Game()->GetState(), ESESSIONSTATE_CLOSING);
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u);
    EXPECT_EQ(controller->GetMessageDispatcher()->GetTableCount(), 0u);
    // Initialise ties the session and invitation controllers to this one. Both ties must be cut
    // here, or they would call into a controller that has been shut down.
    EXPECT_FALSE(sessions->GetOwnerDelegate().IsBound());
    EXPECT_FALSE(invitations->GetSessionSource().IsBound());
    EXPECT_EQ(controller->GetInvitationController(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return Game()->GetState() == ESESSIONSTATE_OFFLINE; }));
    EXPECT_TRUE(heard.seen.empty()) << "no longer listening: the peer's leave is not relayed";
    controller->Initialise(nullptr);
    // Activate isn't called again: the active state outlives the shutdown, so initialising is
    // enough to take requests.
    EXPECT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey)) << "usable again, still active";
    EXPECT_TRUE(sessions->GetOwnerDelegate().IsBound());
}

}  // namespace
