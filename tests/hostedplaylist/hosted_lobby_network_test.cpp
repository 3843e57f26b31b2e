// The hosted play list lobby across devices on the loopback: the game hosts
// with two other players joining, or joins another device's session as a
// peer; the lobby's phases in order, the host's lobby reaching the peers
// byte for byte, the peers' readiness and votes reaching the host, a
// player leaving mid-lobby, and the stream's refusals.
#include "tests/hostedplaylist/lobby_world.h"

#include "multiplayer/matchmaking/match_agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace lobbytestworld;
namespace Names = multiplayer::MatchAgentStates::Names;

// Fixture for the game as host. The helpers use ASSERTs, which return only from the helper itself,
// so the tests wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class HostedLobby : public LobbyWorld {
protected:
    // The lobby asked to host, the search finds nothing and the game hosts.
    void HostLobby() {
        // One step puts the ready phase on top; the request is made on that phase. It then takes
        // two more steps: the first queues the move and the second makes it.
        LobbyStep();
        ASSERT_EQ(Top(), u32(LOBBY_STATE_READY));
        lobby->GetReadyPhase().RequestHost();
        LobbySteps(2);
        ASSERT_EQ(Top(), u32(LOBBY_STATE_CREATING));
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        // Three separate waits, because the lobby's phase, the session's state and the collector's
        // list are reached by different routes. The last one ends when the host itself is the
        // single listed peer.
        ASSERT_TRUE(LobbyUntil([&] { return Top() == LOBBY_STATE_CREATED; }));
        ASSERT_TRUE(LobbyUntil([&] { return Game()->GetState() == ESESSIONSTATE_TICKING; })) << Game()->GetState();
        ASSERT_TRUE(LobbyUntil([&] { return collector->GetPeers().Count() == 1; }));
    }
    // Waits at both ends: first until the joining device's own session ticks, then until the
    // game's collector lists the player. A test that changed the lobby after the first wait alone
    // could run ahead of the join.
    void JoinGame(CDevice& d) {
        ASSERT_TRUE(d.Start(Game()->GetSessionInfo(), 4, 0));
        ASSERT_TRUE(LobbyUntil([&] { return d.handler().GetState() == ESESSIONSTATE_TICKING; }));
        ASSERT_TRUE(LobbyUntil([&] { return collector->GetPeers().Find(CCorventUserID(d.onlineId)) != nullptr; }));
    }
    // The two braced lists of Song are the voters for vote 1 and for vote 2. Song 9 therefore
    // starts with Ben's vote 2, even before Ben has joined.
    static CHostedPlaylist TwoSongs() {
        CHostedPlaylist list;
        list.Append(Song(7, "Alpha"));
        list.Append(Song(9, "Beta", {}, {kPeerB}));
        return list;
    }
    // The bodies of the 300s the host sent, oldest first.
    std::vector<Bytes> HostUpdates() const {
        // The wire records one send for each recipient, so with two peers a single change of the
        // lobby adds two equal bodies here.
        std::vector<Bytes> out;
        for (const auto& s : wire.Of(LobbyMessages::kHostUpdate, kOnlineId)) out.push_back(s.body);
        return out;
    }
};

// Follows one lobby from an empty session to loading. The steps build on each other: the votes and
// ready flags expected late in the test are the result of the messages sent earlier.
TEST_F(HostedLobby, TheHostsLobbyReachesEachJoinerByteForByteAndFollowsReadinessVotesAndALeave) {
    ASSERT_NO_FATAL_FAILURE(HostLobby());
    EXPECT_EQ(visited, (std::vector<u32>{LOBBY_STATE_READY, LOBBY_STATE_CREATING, LOBBY_STATE_CREATED}));
    // The host is in its own lobby; the session names it as a joining
    // player before it is in the session, so it is listed as not ready.
    ASSERT_EQ(receiver->GetPeers().Count(), 1u);
    EXPECT_EQ(receiver->GetPeers()[0].m_user.m_uId, kOnlineId);
    EXPECT_EQ(receiver->GetPeers()[0].m_uReady, 0);
    // The created phase reads the receiver's lists.
    EXPECT_EQ(&lobby->GetPhase(LOBBY_STATE_CREATED)->GetPeerList(), &receiver->GetPeers());

    lobby->GetTopPhase()->UpdateHostPlaylist(TwoSongs());
    EXPECT_EQ(collector->GetPlaylist().Count(), 2u);
    EXPECT_EQ(receiver->GetPlaylist().Count(), 2u);

    CDevice& a = Add("Ana", kPeerA);
    ASSERT_NO_FATAL_FAILURE(JoinGame(a));
    ASSERT_TRUE(LobbyUntil([&] { return !wire.Of(LobbyMessages::kHostUpdate, kOnlineId).empty(); }));
    const CHostedPlaylist songs = TwoSongs();
    // The songs were set before Ana joined, so the first update she gets must already carry them
    // along with both peers, neither of them ready.
    EXPECT_EQ(HostUpdates().front(), HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerA, 0}}, songs));

    CDevice& b = Add("Ben", kPeerB);
    // The count is taken before Ben joins, so that index "before" is the first update sent because
    // of him.
    const size_t before = HostUpdates().size();
    ASSERT_NO_FATAL_FAILURE(JoinGame(b));
    ASSERT_TRUE(LobbyUntil([&] { return HostUpdates().size() > before; }));
    EXPECT_EQ(HostUpdates()[before], HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerA, 0}, {kPeerB, 0}}, songs));
    // All three players have to be connected before the sends are counted below, since the test
    // expects each change to go out to two peers.
    ASSERT_TRUE(LobbyUntil([&] { return GameConnected(3); }));

    // Ana says ready and votes 1 for song 7, 2 for song 9, and for a song
    // the list does not hold; the body names Ben, the session names Ana.
    const size_t sent = HostUpdates().size();
    CIdListMessage state;
    state.m_sender = CCorventUserID(kPeerB);
    state.m_uValue = 1;
    // A vote travels as one 64-bit value with the song id in the low half and the vote in the high
    // half. Vote 2 for song 9 is 0x0000000200000009.
    state.m_ids.PushBack(u64(7) | (u64(1) << 32));
    state.m_ids.PushBack(u64(9) | (u64(2) << 32));
    state.m_ids.PushBack(u64(42) | (u64(1) << 32));
    const size_t heard = incoming.seen.size();
    ASSERT_TRUE(SendFrom(a, LobbyMessages::kPeerState, state, GamePlayerOn(a)));
    // Waits for two more bodies, one for each peer, so that both can be compared below by their
    // index from "sent".
    ASSERT_TRUE(LobbyUntil([&] { return HostUpdates().size() >= sent + 2; })) << "to each of the two peers";
    const CHostedPlaylist& kept = collector->GetPlaylist();
    ASSERT_EQ(kept.Count(), 2u);
    EXPECT_EQ(kept[0].m_firstUsers.Count(), 1u);
    EXPECT_EQ(kept[0].m_firstUsers[0].m_uId, kPeerA);
    // Ben's vote from TwoSongs stays first and Ana's is added behind it. The order matters,
    // because the lists are later compared as bytes.
    ASSERT_EQ(kept[1].m_secondUsers.Count(), 2u);
    EXPECT_EQ(kept[1].m_secondUsers[1].m_uId, kPeerA);
    // Ready is booked to Ana, the player the session delivered the message from, and not to Ben,
    // whom the body names as sender.
    EXPECT_EQ(collector->GetPeers().Find(CCorventUserID(kPeerA))->m_uReady, 1);
    EXPECT_EQ(collector->GetPeers().Find(CCorventUserID(kPeerB))->m_uReady, 0) << "Ben said nothing";
    ASSERT_GT(incoming.seen.size(), heard);
    EXPECT_EQ(incoming.seen.back().kind, u32(kEventArgPayload2));
    EXPECT_TRUE(incoming.seen.back().peers == collector->GetPeers());
    EXPECT_TRUE(receiver->GetPeers() == collector->GetPeers());
    // The expected lobby is built from scratch with song 42 absent, so the byte comparison also
    // shows that a vote for an unknown song adds no entry.
    CHostedPlaylist voted;
    voted.Append(Song(7, "Alpha", {kPeerA}));
    voted.Append(Song(9, "Beta", {}, {kPeerB, kPeerA}));
    const Bytes after = HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerA, 1}, {kPeerB, 0}}, voted);
    EXPECT_EQ(HostUpdates()[sent], after);
    EXPECT_EQ(HostUpdates()[sent + 1], after);

    // Ana withdraws from song 9 (vote 0) and moves to vote 2 on song 7.
    CIdListMessage again;
    again.m_sender = CCorventUserID(kPeerA);
    again.m_uValue = 0;
    // Without a high half the vote is 0, which takes Ana off song 9 and leaves Ben there alone.
    // The next value moves her from the first list of song 7 to the second.
    again.m_ids.PushBack(u64(9));
    again.m_ids.PushBack(u64(7) | (u64(2) << 32));
    const size_t sent2 = HostUpdates().size();
    ASSERT_TRUE(SendFrom(a, LobbyMessages::kPeerState, again, GamePlayerOn(a)));
    ASSERT_TRUE(LobbyUntil([&] { return HostUpdates().size() >= sent2 + 2; }));
    EXPECT_EQ(kept[0].m_firstUsers.Count(), 0u);
    ASSERT_EQ(kept[0].m_secondUsers.Count(), 1u);
    EXPECT_EQ(kept[1].m_secondUsers.Count(), 1u);
    EXPECT_EQ(collector->GetPeers().Find(CCorventUserID(kPeerA))->m_uReady, 0);

    // Ana leaves mid-lobby: Ben hears a lobby without her.
    const size_t sent3 = HostUpdates().size();
    // Leaving takes Ana out of the peer list only. Her vote 2 on song 7 stays in the play list,
    // which is why afterLeave still holds her id.
    a.controller->LeaveSession(&a.key);
    ASSERT_TRUE(LobbyUntil([&] { return collector->GetPeers().Count() == 2; }));
    ASSERT_TRUE(LobbyUntil([&] { return HostUpdates().size() > sent3; }));
    const Bytes left = HostUpdates().back();
    CHostedPlaylist afterLeave;
    afterLeave.Append(Song(7, "Alpha", {}, {kPeerA}));
    afterLeave.Append(Song(9, "Beta", {}, {kPeerB}));
    EXPECT_EQ(left, HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerB, 0}}, afterLeave));
    EXPECT_TRUE(receiver->GetPeers() == collector->GetPeers());
    EXPECT_EQ(Top(), u32(LOBBY_STATE_CREATED));

    // The host starts loading: once, and the lobby stays in its last state.
    CPostCount loading(HostedPlaylistEvents::kOutgoingHostStartLoading);
    lobby->GetTopPhase()->StartLoading();
    EXPECT_EQ(loading.count, 1u);
    LobbySteps(5);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_LOADING_GATHER_SYNC));
    EXPECT_EQ(lobby->GetLastState(), u32(LOBBY_STATE_LOADING_GATHER_SYNC));
    EXPECT_EQ(lobby->GetStackDepth(), 1u);
}

TEST_F(HostedLobby, AJoinHeardTwiceListsThePlayerOnceAndSendsTheLobbyAgain) {
    ASSERT_NO_FATAL_FAILURE(HostLobby());
    CDevice& a = Add("Ana", kPeerA);
    ASSERT_NO_FATAL_FAILURE(JoinGame(a));
    ASSERT_TRUE(LobbyUntil([&] { return !HostUpdates().empty(); }));
    // Lets updates still under way from the join go out first, so that the count taken next is not
    // raised by them.
    LobbySteps(10);
    const size_t sent = HostUpdates().size();
    CMultiplayerEventDataPlayer join;
    ASSERT_TRUE(controller->FindPlayerByUserId(join.m_tPlayer, CCorventUserID(kPeerA), kKey));
    // Posts the same join event again by hand, with the player data the controller already holds
    // for Ana. The collector must not add her twice, but it answers with one more update, a single
    // send because she is the only other peer.
    EventManager::Instance().Post(CEventName(MultiplayerController::kPlayerJoin), SEventArg::Payload(&join));
    ASSERT_TRUE(LobbyUntil([&] { return HostUpdates().size() == sent + 1; }));
    EXPECT_EQ(collector->GetPeers().Count(), 2u);
    EXPECT_EQ(HostUpdates().back(), HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerA, 0}}, CHostedPlaylist()));
}

TEST_F(HostedLobby, AnInactiveStreamStillBroadcastsTheHostsPlaylistAsTheUnreadMessage) {
    ASSERT_NO_FATAL_FAILURE(HostLobby());
    CDevice& a = Add("Ana", kPeerA);
    ASSERT_NO_FATAL_FAILURE(JoinGame(a));
    // Stopping the data controller makes the stream inactive while the session itself goes on, so
    // messages can still be sent.
    dataController->Stop();
    const size_t updates = HostUpdates().size();
    lobby->GetTopPhase()->UpdateHostPlaylist(TwoSongs());
    ASSERT_TRUE(LobbyUntil([&] { return !wire.Of(LobbyMessages::kHostBroadcast, kOnlineId).empty(); }));
    // Extra steps give a wrongly sent 300 time to appear; checking straight after the broadcast
    // could miss it.
    LobbySteps(10);
    EXPECT_EQ(collector->GetPlaylist().Count(), 0u) << "inactive: the list is not taken";
    EXPECT_EQ(HostUpdates().size(), updates) << "and no 300 goes out";
    // The broadcast carries what the collector holds and not the list passed in: both peers, but
    // no songs, as TwoSongs was not taken.
    EXPECT_EQ(wire.Of(LobbyMessages::kHostBroadcast, kOnlineId).back().body,
              HostUpdateBytes(kOnlineId, {{kOnlineId, 0}, {kPeerA, 0}}, CHostedPlaylist()));
}

TEST_F(HostedLobby, LeavingTheSessionEmptiesTheLobby) {
    ASSERT_NO_FATAL_FAILURE(HostLobby());
    lobby->GetTopPhase()->UpdateHostPlaylist(TwoSongs());
    ASSERT_EQ(collector->GetPlaylist().Count(), 2u);
    // Resets may have happened while the lobby was set up, so the wait compares with the count
    // just before leaving and ends only on a new one.
    const u32 resets = collector->GetResetCount();
    controller->LeaveSession(kKey);
    ASSERT_TRUE(LobbyUntil([&] { return collector->GetResetCount() > resets; }));
    EXPECT_EQ(collector->GetPeers().Count(), 0u);
    EXPECT_EQ(collector->GetPlaylist().Count(), 0u);
}

// The game joins another device's session as a peer; a third device
// joins too.
class PeerLobby : public LobbyWorld {
protected:
    // Brings the game into the session of "host" as a peer. The search is held and answered by the
    // test, which decides that this session is the one found.
    void JoinLobby(CDevice& host) {
        ASSERT_NO_FATAL_FAILURE(Host(host));
        LobbyStep();
        // Counts from before the request, because RequestJoin posts the enable event within the
        // call and not on a later frame.
        CPostCount enable(HostedPlaylistEvents::kMultiplayerEnable);
        lobby->GetReadyPhase().RequestJoin();
        EXPECT_EQ(enable.count, 1u) << "at once";
        LobbySteps(2);
        ASSERT_EQ(Top(), u32(LOBBY_STATE_JOINING));
        // Must be set before StartSession, or the search could be answered before the test can
        // supply the host's session as its one result.
        desk.hold = true;
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        ASSERT_TRUE(StepUntil([&] { return HeldSearch() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(AnswerSearch(1, ResultWire(host.handler().GetSessionInfo(), 1)));
        ASSERT_TRUE(LobbyUntil([&] { return Top() == LOBBY_STATE_JOINED; }));
        // The peer tests mean nothing if the game ended up hosting, so this stops them here.
        ASSERT_FALSE(Game()->IsHost());
        ASSERT_TRUE(LobbyUntil([&] { return GameConnected(2); }));
    }
    std::vector<Bytes> PeerStates() const {
        std::vector<Bytes> out;
        for (const auto& s : wire.Of(LobbyMessages::kPeerState, kOnlineId)) out.push_back(s.body);
        return out;
    }
};

// Covers both directions of the stream on a peer: the host's lobby coming in to the receiver, and
// the game's own ready flag and votes going out through the transmitter.
TEST_F(PeerLobby, AHostsUpdateIsMirroredAndTheGamesReadinessAndVotesGoToTheHost) {
    CDevice& host = Add("Ana", kPeerA);
    ASSERT_NO_FATAL_FAILURE(JoinLobby(host));
    EXPECT_EQ(visited, (std::vector<u32>{LOBBY_STATE_READY, LOBBY_STATE_JOINING, LOBBY_STATE_JOINED}));
    CDevice& other = Add("Ben", kPeerB);
    ASSERT_TRUE(other.Start(host.handler().GetSessionInfo(), 4, 0));
    ASSERT_TRUE(LobbyUntil([&] { return other.handler().GetState() == ESESSIONSTATE_TICKING && GameConnected(3); }));

    // The host's lobby, sent to the game alone.
    CHostUpdateMessage update;
    update.m_sender = CCorventUserID(kPeerA);
    update.m_peers.PushBack({CCorventUserID(kPeerA), true});
    update.m_peers.PushBack({CCorventUserID(kOnlineId), false});
    update.m_peers.PushBack({CCorventUserID(kPeerB), true});
    update.m_entries.Append(Song(7, "Alpha", {kPeerB}));
    update.m_entries.Append(Song(9, "Beta"));
    const size_t heard = incoming.seen.size();
    ASSERT_TRUE(SendFrom(host, LobbyMessages::kHostUpdate, update, GamePlayerOn(host)));
    ASSERT_TRUE(LobbyUntil([&] { return receiver->GetPlaylist().Count() == 2; }));
    // One update gives exactly one notification, although it changes both the peers and the songs.
    ASSERT_EQ(incoming.seen.size(), heard + 1);
    // What the game keeps writes back to the bytes the host sent.
    CHostUpdateMessage mirrored;
    // Builds a new message from the receiver's lists and writes it out. Equal bytes show that
    // peers, ready flags, songs and voters were all kept, and in the order they came.
    LobbyChannel::BuildHostUpdate(mirrored, CCorventUserID(kPeerA), receiver->GetPeers(), receiver->GetPlaylist());
    std::vector<u8> buffer(1024);
    CSessionByteWriter writer(buffer.data(), u32(buffer.size()));
    ASSERT_TRUE(mirrored.Serialize(writer));
    // Only the part the writer filled is compared; the rest of the 1024 bytes is unused space.
    const Bytes written(buffer.begin(), buffer.begin() + writer.Size());
    EXPECT_EQ(written, HostUpdateBytes(kPeerA, {{kPeerA, 1}, {kOnlineId, 0}, {kPeerB, 1}}, update.m_entries));
    EXPECT_EQ(&lobby->GetTopPhase()->GetPlaylist(), &receiver->GetPlaylist());

    // A lobby from a player who is not the host is not taken.
    CHostUpdateMessage forged;
    // The body names Ana, the real host, but the message is sent from Ben's device. It must be
    // judged by the player who delivered it, not by the sender written inside.
    forged.m_sender = CCorventUserID(kPeerA);
    forged.m_entries.Append(Song(1, "Forged"));
    ASSERT_TRUE(SendFrom(other, LobbyMessages::kHostUpdate, forged, GamePlayerOn(other)));
    // First makes sure the message went out, then steps on so that it has time to arrive. Without
    // this the unchanged list below would prove nothing.
    ASSERT_TRUE(LobbyUntil([&] { return !wire.Of(LobbyMessages::kHostUpdate, kPeerB).empty(); }));
    LobbySteps(5);
    EXPECT_EQ(receiver->GetPlaylist().Count(), 2u);
    EXPECT_EQ(incoming.seen.size(), heard + 1);

    // The game's readiness and votes reach the host; a vote for a song the
    // list does not hold is dropped before sending.
    CHostedPlaylistPhase* joined = lobby->GetTopPhase();
    joined->SetReady(true);
    ASSERT_TRUE(LobbyUntil([&] { return PeerStates().size() == 1; }));
    EXPECT_EQ(PeerStates()[0], PeerStateBytes(kOnlineId, 1, {}));
    // Each call sends the whole state again, so four votes after SetReady make five messages. Song
    // 42 is not kept, yet its call still sends, which repeats {7, 2}. The last call changes song 7
    // in its place, so it stays ahead of song 9.
    joined->VoteForSong(7, 2);
    joined->VoteForSong(42, 1);
    joined->VoteForSong(9, 1);
    joined->VoteForSong(7, 1);
    ASSERT_TRUE(LobbyUntil([&] { return PeerStates().size() == 5; }));
    EXPECT_EQ(PeerStates()[1], PeerStateBytes(kOnlineId, 1, {{7, 2}}));
    EXPECT_EQ(PeerStates()[2], PeerStateBytes(kOnlineId, 1, {{7, 2}})) << "42 is not in the list";
    EXPECT_EQ(PeerStates()[3], PeerStateBytes(kOnlineId, 1, {{7, 2}, {9, 1}}));
    EXPECT_EQ(PeerStates()[4], PeerStateBytes(kOnlineId, 1, {{7, 1}, {9, 1}}));
    EXPECT_EQ(transmitter->GetPeerState().m_uVoteCount, 2u);

    // Song 9 leaves the host's list: its vote goes at the next send.
    CHostUpdateMessage smaller;
    smaller.m_sender = CCorventUserID(kPeerA);
    smaller.m_peers.PushBack({CCorventUserID(kPeerA), true});
    smaller.m_entries.Append(Song(7, "Alpha"));
    ASSERT_TRUE(SendFrom(host, LobbyMessages::kHostUpdate, smaller, GamePlayerOn(host)));
    ASSERT_TRUE(LobbyUntil([&] { return receiver->GetPlaylist().Count() == 1; }));
    joined->SetReady(false);
    ASSERT_TRUE(LobbyUntil([&] { return PeerStates().size() == 6; }));
    // This sixth message already has ready 0, so the arrival of the smaller list sent nothing by
    // itself; the vote for song 9 was left out when SetReady(false) sent the state.
    EXPECT_EQ(PeerStates()[5], PeerStateBytes(kOnlineId, 0, {{7, 1}}));
}

// The collector does the host's part of the work. On a peer it has to ignore joins and refuse peer
// states, or the peer would keep a second lobby that differs from the host's.
TEST_F(PeerLobby, OnAPeerJoinsAndPeerStatesChangeNothing) {
    CDevice& host = Add("Ana", kPeerA);
    ASSERT_NO_FATAL_FAILURE(JoinLobby(host));
    LobbySteps(5);
    // A copy and not a reference, since the collector's own list would otherwise be compared with
    // itself.
    const CLobbyPeerList before = collector->GetPeers();
    const size_t heard = incoming.seen.size();
    CMultiplayerEventDataPlayer join;
    // Names Ben, who is not in this session, so taking the join would show as an added peer.
    join.m_tPlayer.m_userId = CCorventUserID(kPeerB);
    EventManager::Instance().Post(CEventName(MultiplayerController::kPlayerJoin), SEventArg::Payload(&join));
    EXPECT_TRUE(collector->GetPeers() == before);
    EXPECT_EQ(incoming.seen.size(), heard);
    CIdListMessage state;
    state.m_uValue = 1;
    // Calls the handlers directly to see their result: false tells that the message was not taken.
    // The second call passes no message at all and is refused too.
    EXPECT_FALSE(collector->OnPeerState(GamePlayerOn(host), &state)) << "only the host takes peer states";
    EXPECT_FALSE(collector->OnHostUpdate(GamePlayerOn(host), nullptr));
    // The host's readiness at the host's end: nothing on the wire.
    EXPECT_EQ(Top(), u32(LOBBY_STATE_JOINED));
    // In the created phase the same call moves the lobby to loading. The joined phase must stay,
    // even after enough steps for a queued move to be made.
    lobby->GetTopPhase()->StartLoading();
    LobbySteps(3);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_JOINED)) << "joined has no loading of its own";
}

}  // namespace

namespace {

using namespace lobbytestworld;

// Adds nothing to LobbyWorld; the derived name only gives these tests a suite of their own.
class LobbyWiring : public LobbyWorld {};

TEST_F(LobbyWiring, TheMessageHandlersComeWithTheWiringAndGoWithIt) {
    // The table is fetched once and used to the end. Unwire takes the lobby's handlers out of it
    // but leaves the table in place, and Wire puts them back into the same one.
    CSessionMessageHandlers* table = controller->GetMessageDispatcher()->GetHandlerTable(kKey);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->Find(LobbyMessages::kHostUpdate), nullptr);
    EXPECT_NE(table->Find(LobbyMessages::kPeerState), nullptr);
    EXPECT_EQ(table->Find(LobbyMessages::kHostBroadcast), nullptr) << "no device reads 302";
    // Being first in the attach order is what makes the transmitter hear a report before the other
    // attached parts.
    EXPECT_EQ(dataController->GetAttachOrder().front(), transmitter) << "the transmitter hears a report first";
    MultiplayerDataChannels::Unwire();
    EXPECT_EQ(table->Find(LobbyMessages::kHostUpdate), nullptr);
    EXPECT_EQ(table->Find(LobbyMessages::kPeerState), nullptr);
    EXPECT_EQ(MultiplayerDataChannels::Wire(), 1u);
    EXPECT_NE(table->Find(LobbyMessages::kPeerState), nullptr);
}

}  // namespace
