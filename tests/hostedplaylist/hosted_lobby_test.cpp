// The lobby's state machine and the lobby's lists on their own, without a
// session: the states' names, the first frames, the moves a request makes,
// the shared empty lists, the votes of a play-list entry and the peer
// state a player keeps.
#include "tests/hostedplaylist/lobby_world.h"

#include <gtest/gtest.h>

namespace {

using namespace lobbytestworld;

// The end marker 9 has a name too, although no phase exists for it. 10 is the first value without
// a name, and the largest u32 checks that the lookup is bounded for far values as well.
TEST(LobbyStates, EveryValueHasItsNameAndOthersNone) {
    const std::pair<u32, const char*> table[] = {
        {0, "none"},     {1, "ready"},  {2, "creating"},     {3, "created"}, {4, "loading gather sync"},
        {5, "joining"},  {6, "joined"}, {7, "loading sync"}, {8, "gameplay"}, {9, "max"},
    };
    for (const auto& [value, name] : table) {
        ASSERT_NE(LobbyStates::Name(value), nullptr) << value;
        EXPECT_STREQ(LobbyStates::Name(value), name);
    }
    EXPECT_EQ(LobbyStates::Name(10), nullptr);
    EXPECT_EQ(LobbyStates::Name(0xFFFFFFFFu), nullptr);
}

// A registry of its own with the lobby alone: no multiplayer controller, so
// no session ever connects.
class LobbyAlone : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one object shared by all tests in the process, so it is set up only
        // if no earlier test has done it. The registry is new for each test.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        registry = std::make_unique<ServiceRegistry>();
    }
    void TearDown() override {
        // The lobby is shut down while its registry still exists. Declaring the lobby after the
        // registry keeps the same order in the destructor, as members are destroyed in reverse.
        lobby.Shutdown();
        registry.reset();
    }
    // Gives 0, the value named "none", when the stack is empty, so that callers can compare states
    // without checking for null.
    u32 Top() const {
        const CHostedPlaylistPhase* top = lobby.GetTopPhase();
        return top ? top->GetState() : 0;
    }
    // The tests count updates and not time; the moves they check take a fixed number of frames.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) lobby.Update(1.0f / 60.0f);
    }
    std::unique_ptr<ServiceRegistry> registry;
    CHostedPlaylistLobby lobby;
};

// TearDown relies on this as well: it calls Shutdown again after tests that have already shut the
// lobby down.
TEST_F(LobbyAlone, ShutdownAndUpdateBeforeInitDoNothing) {
    lobby.Shutdown();
    lobby.Update(0.5f);
    EXPECT_FALSE(lobby.IsEnabled());
    EXPECT_EQ(lobby.GetTopPhase(), nullptr);
    EXPECT_EQ(lobby.GetStackDepth(), 0u);
}

TEST_F(LobbyAlone, TheLobbyStaysReadyAloneFrameAfterFrame) {
    lobby.Initialise(nullptr);
    Frames(1);
    EXPECT_EQ(lobby.GetStackDepth(), 1u);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_READY));
    Frames(30);
    EXPECT_EQ(lobby.GetStackDepth(), 1u);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_READY));
    // The last state is still 0 because the ready phase was not reached by a move; after a request
    // it holds the state moved to.
    EXPECT_EQ(lobby.GetLastState(), 0u);
}

// A request passes through three points: the call sets the phase's next state, the first frame
// queues the move while ready is still on top, and the second frame puts creating there. Depth
// stays 1, so the new phase replaces the old one.
TEST_F(LobbyAlone, RequestHostMovesToCreatingOnTheNextFrameWhichWaitsForTheSession) {
    lobby.Initialise(nullptr);
    Frames(1);
    lobby.GetReadyPhase().RequestHost();
    EXPECT_EQ(lobby.GetReadyPhase().GetNextState(), u32(LOBBY_STATE_CREATING));
    Frames(1);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_READY)) << "the move is queued this frame";
    Frames(1);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_CREATING));
    EXPECT_EQ(lobby.GetLastState(), u32(LOBBY_STATE_CREATING));
    Frames(20);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_CREATING)) << "no session connects";
    EXPECT_EQ(lobby.GetStackDepth(), 1u);
}

TEST_F(LobbyAlone, RequestJoinSwitchesMultiplayerOnAtOnceAndJoinsOnTheNextFrame) {
    lobby.Initialise(nullptr);
    Frames(1);
    CPostCount enable(HostedPlaylistEvents::kMultiplayerEnable);
    lobby.GetReadyPhase().RequestJoin();
    EXPECT_EQ(enable.count, 1u);
    Frames(2);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_JOINING));
    Frames(20);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_JOINING));
    // Still one after 22 frames: the event belongs to the request, and waiting in the joining
    // phase does not repeat it.
    EXPECT_EQ(enable.count, 1u);
}

TEST_F(LobbyAlone, RequestsOnPhasesNotOnTopChangeOnlyThoseFields) {
    lobby.Initialise(nullptr);
    Frames(1);
    CPostCount loading(HostedPlaylistEvents::kOutgoingHostStartLoading);
    // This phase exists but is not on the stack. Calling it directly still posts the event and
    // sets its status and next state, yet the lobby does not move, because it reads these from the
    // top phase.
    CHostedPlaylistPhase* created = lobby.GetPhase(LOBBY_STATE_CREATED);
    created->StartLoading();
    EXPECT_EQ(loading.count, 1u) << "the phase's own post";
    EXPECT_EQ(created->GetStatus(), u32(CHostedPlaylistPhase::kFinished));
    EXPECT_EQ(created->GetNextState(), u32(LOBBY_STATE_LOADING_GATHER_SYNC));
    Frames(5);
    EXPECT_EQ(Top(), u32(LOBBY_STATE_READY)) << "only the top phase moves the lobby";
    // A phase without a request of its own ignores one.
    lobby.GetPhase(LOBBY_STATE_GAMEPLAY)->StartLoading();
    EXPECT_EQ(lobby.GetPhase(LOBBY_STATE_GAMEPLAY)->GetStatus(), u32(CHostedPlaylistPhase::kRunning));
    EXPECT_EQ(lobby.GetPhase(LOBBY_STATE_GAMEPLAY)->GetNextState(), 0u);
}

TEST_F(LobbyAlone, PhasesWithoutProvidersShareTheEmptyLists) {
    lobby.Initialise(nullptr);
    // Addresses are kept and compared, so the loop shows that the phases return one shared empty
    // list each for peers and songs, and not merely lists that happen to be empty.
    const CLobbyPeerList* peers = &lobby.GetPhase(LOBBY_STATE_READY)->GetPeerList();
    const CHostedPlaylist* songs = &lobby.GetPhase(LOBBY_STATE_READY)->GetPlaylist();
    for (u32 state : {LOBBY_STATE_CREATING, LOBBY_STATE_LOADING_GATHER_SYNC, LOBBY_STATE_JOINING,
                      LOBBY_STATE_LOADING_SYNC, LOBBY_STATE_GAMEPLAY}) {
        EXPECT_EQ(&lobby.GetPhase(state)->GetPeerList(), peers) << state;
        EXPECT_EQ(&lobby.GetPhase(state)->GetPlaylist(), songs) << state;
    }
    EXPECT_EQ(peers->Count(), 0u);
    EXPECT_EQ(songs->Count(), 0u);
    // Created and joined read the receiver, which this registry lacks:
    // empty lists all the same.
    EXPECT_EQ(lobby.GetPhase(LOBBY_STATE_CREATED)->GetPeerList().Count(), 0u);
    EXPECT_EQ(lobby.GetPhase(LOBBY_STATE_JOINED)->GetPlaylist().Count(), 0u);
    // The values at both ends, 0 for none and 9 for max, have no phase, so callers must expect
    // null for them.
    EXPECT_EQ(lobby.GetPhase(0), nullptr);
    EXPECT_EQ(lobby.GetPhase(9), nullptr);
}

TEST_F(LobbyAlone, ShutdownExitsTheStackedPhaseAndASecondInitStartsOver) {
    lobby.Initialise(nullptr);
    Frames(1);
    lobby.GetReadyPhase().RequestJoin();
    Frames(2);
    ASSERT_EQ(Top(), u32(LOBBY_STATE_JOINING));
    // Shutdown has to work from a phase reached by a move, not just from ready. The update after
    // it must leave the stack empty and not bring a phase back.
    lobby.Shutdown();
    EXPECT_FALSE(lobby.IsEnabled());
    EXPECT_EQ(lobby.GetStackDepth(), 0u);
    lobby.Update(0.1f);
    EXPECT_EQ(lobby.GetTopPhase(), nullptr);
}

// ---- the lobby's lists

TEST(LobbyVotes, ANewEntryHasNoSongNoNameAndNoVoters) {
    const CHostedPlaylistEntry e;
    // An entry without a song has id -1 and not 0, as 0 is a usable song id: the play-list test
    // further down appends songs 0 to 9.
    EXPECT_EQ(HostedPlaylistVotes::SongId(e), -1);
    EXPECT_STREQ(e.m_szName.c_str(), "");
    EXPECT_EQ(e.m_firstUsers.Count(), 0u);
    EXPECT_EQ(e.m_secondUsers.Count(), 0u);
}

// User 5 starts in the second list. A vote 1 takes them out of it, so a user is in one list at a
// time, and a repeated vote returns false without adding them again.
TEST(LobbyVotes, AVoteMovesTheUserBetweenListsAndOtherValuesWithdraw) {
    const CCorventUserID u(5), v(6);
    CHostedPlaylistEntry e = Song(7, "Alpha", {}, {5});
    EXPECT_TRUE(HostedPlaylistVotes::AddVote1(e, u));
    EXPECT_EQ(e.m_firstUsers.Count(), 1u);
    EXPECT_EQ(e.m_secondUsers.Count(), 0u) << "moved";
    EXPECT_FALSE(HostedPlaylistVotes::AddVote1(e, u)) << "already there";
    EXPECT_EQ(e.m_firstUsers.Count(), 1u);
    EXPECT_TRUE(HostedPlaylistVotes::AddVote2(e, v));
    for (u32 withdraw : {0u, 3u, 0xFFFFFFFFu}) {
        // Each value works on a fresh copy, so that all three start from the same votes: user 5 in
        // the first list and user 6 in the second.
        CHostedPlaylistEntry f = e;
        HostedPlaylistVotes::Cast(f, u, withdraw);
        HostedPlaylistVotes::Cast(f, v, withdraw);
        EXPECT_EQ(f.m_firstUsers.Count() + f.m_secondUsers.Count(), 0u) << withdraw;
    }
    HostedPlaylistVotes::Cast(e, u, 2);
    EXPECT_EQ(e.m_firstUsers.Count(), 0u);
    // User 6 was there already and user 5 has moved over, which makes two.
    EXPECT_EQ(e.m_secondUsers.Count(), 2u);
}

TEST(LobbyVotes, TenVotersFillAListAndTheEleventhIsRefused) {
    CHostedPlaylistEntry e;
    for (u64 u = 1; u <= 10; ++u) EXPECT_TRUE(HostedPlaylistVotes::AddVote1(e, CCorventUserID(u)));
    EXPECT_FALSE(HostedPlaylistVotes::AddVote1(e, CCorventUserID(11)));
    EXPECT_EQ(e.m_firstUsers.Count(), 10u);
}

TEST(LobbyVotes, AnEntryReadWithTwelveVotersKeepsTheFirstTenEachOnce) {
    BE wire;
    // The entry is written as song id, name, then each voter list as a count followed by its ids.
    // Here the first count is 12, two more than a list can hold.
    wire.u32v(7).text("Alpha").u32v(12);
    for (u64 u = 1; u <= 12; ++u) wire.u64v(u);
    // Two voters listed twice more: once again in vote 1, once in vote 2.
    wire.u32v(2).u64v(3).u64v(20);
    CSessionByteReader reader(wire.bytes.data(), u32(wire.bytes.size()));
    CHostedPlaylistEntry e;
    ASSERT_TRUE(e.Serialize(reader));
    // Users 11 and 12 are not kept but must still be read. Otherwise their bytes would be taken
    // for the count of the second list.
    EXPECT_EQ(reader.Remaining(), 0u) << "every voter sent is consumed";
    // Reading only fills the lists; Normalise then settles users found in both. User 3 is in both
    // and stays in vote 2, so of users 1 to 10 nine remain in vote 1, with user 10 last at index
    // 8.
    HostedPlaylistVotes::Normalise(e);
    ASSERT_EQ(e.m_firstUsers.Count(), 9u) << "user 3 moved to vote 2";
    EXPECT_EQ(e.m_firstUsers[0].m_uId, 1u);
    EXPECT_EQ(e.m_firstUsers[8].m_uId, 10u);
    ASSERT_EQ(e.m_secondUsers.Count(), 2u);
    EXPECT_EQ(e.m_secondUsers[0].m_uId, 3u);
    EXPECT_EQ(e.m_secondUsers[1].m_uId, 20u);
}

TEST(LobbyVotes, AnEleventhEntryLeavesThePlaylistAsItWas) {
    CHostedPlaylist list;
    for (i32 i = 0; i < 10; ++i) ASSERT_TRUE(list.Append(Song(i, "s")));
    // The refused song must leave no trace: the count stays at 10, and the last song that fitted,
    // 9, is still found.
    EXPECT_FALSE(list.Append(Song(99, "late")));
    EXPECT_EQ(list.Count(), 10u);
    EXPECT_FALSE(HostedPlaylistVotes::HasSong(list, 99));
    EXPECT_TRUE(HostedPlaylistVotes::HasSong(list, 9));
}

TEST(LobbyPeers, APlayerIsListedOnceTenAtMostAndLeavesInOrder) {
    CLobbyPeerList peers;
    for (u64 u = 1; u <= 10; ++u) EXPECT_TRUE(peers.Add(CCorventUserID(u), 0));
    EXPECT_FALSE(peers.Add(CCorventUserID(11), 0)) << "full";
    // Adding a listed player is refused and does not update them: user 3 keeps ready 0 although
    // the call passed 1.
    EXPECT_FALSE(peers.Add(CCorventUserID(3), 1)) << "listed";
    EXPECT_EQ(peers.Find(CCorventUserID(3))->m_uReady, 0);
    EXPECT_TRUE(peers.Remove(CCorventUserID(3)));
    EXPECT_FALSE(peers.Remove(CCorventUserID(3)));
    ASSERT_EQ(peers.Count(), 9u);
    // Removing user 3 closes the gap without changing the order, so user 4 moves from index 3 to
    // 2.
    EXPECT_EQ(peers[1].m_user.m_uId, 2u);
    EXPECT_EQ(peers[2].m_user.m_uId, 4u);
}

TEST(LobbyPeerState, VotesAreReplacedByTheirSongTenAtMostAndTravelAsIds) {
    SLobbyPeerState state;
    for (i32 song = 1; song <= 10; ++song) state.SetVote(song, 1);
    // The ten places are taken, so a vote for a new song is dropped. A change to a song already
    // held still works: song 4 sits at index 3 and gets vote 2 there.
    state.SetVote(11, 2);
    EXPECT_EQ(state.m_uVoteCount, 10u) << "an eleventh song is ignored";
    state.SetVote(4, 2);
    EXPECT_EQ(state.m_aVotes[3].m_uVote, 2u);
    CHostedPlaylist list;
    list.Append(Song(2, "b"));
    list.Append(Song(4, "d"));
    // Keeps the votes for songs 2 and 4, moves them to the front in their old order and lowers the
    // count to match.
    state.DropVotesNotIn(list);
    ASSERT_EQ(state.m_uVoteCount, 2u);
    EXPECT_EQ(state.m_aVotes[0].m_iSongId, 2);
    EXPECT_EQ(state.m_aVotes[1].m_iSongId, 4);
    state.m_uReady = 1;
    CIdListMessage message;
    state.ToMessage(message);
    ASSERT_EQ(message.m_ids.Count(), 2u);
    // Song in the low half, vote in the high half: song 4 with vote 2 is 0x0000000200000004.
    // FromMessage below has to split it the same way.
    EXPECT_EQ(message.m_ids[1], u64(4) | (u64(2) << 32));
    const SLobbyPeerState back = SLobbyPeerState::FromMessage(message);
    EXPECT_EQ(back.m_uReady, 1u);
    EXPECT_EQ(back.m_uVoteCount, 2u);
    EXPECT_EQ(back.m_aVotes[1].m_uVote, 2u);
    // On the wire: sender, header, ready, count, {song, vote} each.
    message.m_sender = CCorventUserID(0x0102030405060708ull);
    std::vector<u8> buffer(64);
    CSessionByteWriter writer(buffer.data(), u32(buffer.size()));
    ASSERT_TRUE(message.Serialize(writer));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + writer.Size()),
              PeerStateBytes(0x0102030405060708ull, 1, {{2, 1}, {4, 2}}));
}

}  // namespace
