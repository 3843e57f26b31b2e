/*
 * Runs the lobby as a set of phase objects that the lobby owns and a state machine finds by name.
 * A phase finishes through a call such as RequestHost or, while waiting for the session, by
 * itself; the lobby's Update then asks the machine to replace it with its next state. The links
 * lead a host through ready, creating, created, loading gather sync and gameplay, and a joining
 * player through ready, joining, joined, loading sync and gameplay. Player actions leave as posted
 * events, while peers and play list are read back from the lobby receiver.
 */
#include "multiplayer/hostedplaylist/hosted_playlist_lobby.h"

#include "core/event/event_manager.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/registry_lookup.h"

const RegistryTypeInfo CHostedPlaylistLobby::kKey{"HostedPlaylistLobbyRef_featureTypeInfo"};

namespace {
struct SStateName {
    u32 value;
    const char* name;
};
// These texts are also the keys the phases are registered and requested under, so each must stay
// unique.
constexpr SStateName kStateNames[] = {
    {LOBBY_STATE_NONE, "none"},
    {LOBBY_STATE_READY, "ready"},
    {LOBBY_STATE_CREATING, "creating"},
    {LOBBY_STATE_CREATED, "created"},
    {LOBBY_STATE_LOADING_GATHER_SYNC, "loading gather sync"},
    {LOBBY_STATE_JOINING, "joining"},
    {LOBBY_STATE_JOINED, "joined"},
    {LOBBY_STATE_LOADING_SYNC, "loading sync"},
    {LOBBY_STATE_GAMEPLAY, "gameplay"},
    {LOBBY_STATE_MAX, "max"},
};

// Shared by every phase without a provider; they live for the program.
const CLobbyPeerList& EmptyPeers() {
    static const CLobbyPeerList empty{};
    return empty;
}
const CHostedPlaylist& EmptyPlaylist() {
    static const CHostedPlaylist empty{};
    return empty;
}
}  // namespace

// Goes by the table, not by the phases: 0 gives "none" and 9 gives "max", although GetPhase has no
// phase for either. Only values outside the table, such as 10, give null.
const char* LobbyStates::Name(u32 state) {
    for (const SStateName& s : kStateNames)
        if (s.value == state) return s.name;
    return nullptr;
}

const CLobbyPeerList& CLobbyPeerListProvider::Get() const {
    const CLobbyReceiver* receiver = MultiplayerRegistry::Feature<CLobbyReceiver>();
    return receiver ? receiver->GetPeers() : EmptyPeers();
}

const CHostedPlaylist& CLobbyPlaylistProvider::Get() const {
    const CLobbyReceiver* receiver = MultiplayerRegistry::Feature<CLobbyReceiver>();
    return receiver ? receiver->GetPlaylist() : EmptyPlaylist();
}

// ---- phases

const CLobbyPeerList& CHostedPlaylistPhase::GetPeerList() const { return m_pPeers ? m_pPeers->Get() : EmptyPeers(); }

const CHostedPlaylist& CHostedPlaylistPhase::GetPlaylist() const {
    return m_pPlaylist ? m_pPlaylist->Get() : EmptyPlaylist();
}

// Picks one of the two branches Initialise stored. Nothing moves yet: GetNextState shows the
// choice once the phase is finished, and the lobby's Update acts on it.
void CLobbyPhaseReady::RequestHost() {
    SetNextState(m_uHostNextState);
    Finish();
}

void CLobbyPhaseReady::RequestJoin() {
    EventManager::Instance().Post(CEventName(HostedPlaylistEvents::kMultiplayerEnable), EventArgNone);
    SetNextState(m_uJoinNextState);
    Finish();
}

// Polls on each update. Without a controller in the registry the phase simply goes on waiting, and
// it sets no time limit.
void CLobbyPhaseWaitForSession::Update(f32) {
    const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    if (mp && mp->IsSessionConnected(MultiplayerController::kSessionKey)) Finish();
}

// Posts a copy of the caller's list. GetPlaylist is not affected by this call, since it answers
// with what the receiver holds.
void CLobbyPhaseCreated::UpdateHostPlaylist(const CHostedPlaylist& playlist) {
    CEventData_HostedPlaylist_OutgoingHostPlaylist payload;
    payload.m_playlist = playlist;
    EventManager::Instance().Post(CEventName(HostedPlaylistEvents::kOutgoingHostUpdate), SEventArg::Payload(&payload));
}

void CLobbyPhaseCreated::StartLoading() {
    EventManager::Instance().Post(CEventName(HostedPlaylistEvents::kOutgoingHostStartLoading), EventArgNone);
    Finish();
}

// Does not finish the phase, so a player can switch between ready (1) and not ready (0)
// repeatedly.
void CLobbyPhaseJoined::SetReady(bool ready) {
    CEventData_HostedPlaylist_OutgoingPeerReadiness payload;
    payload.m_uValue = ready ? 1 : 0;
    EventManager::Instance().Post(CEventName(HostedPlaylistEvents::kOutgoingPeerReadiness),
                                  SEventArg::Payload(&payload));
}

void CLobbyPhaseJoined::VoteForSong(u32 songId, u32 vote) {
    CEventData_HostedPlaylist_OutgoingPeerSongVote payload;
    // The payload's first word is the song and its second the vote; both are plain numbers, so
    // swapping them would still compile.
    payload.m_uFirst = songId;
    payload.m_uSecond = vote;
    EventManager::Instance().Post(CEventName(HostedPlaylistEvents::kOutgoingPeerSongVote),
                                  SEventArg::Payload(&payload));
}

// ---- the lobby

CHostedPlaylistLobby::CHostedPlaylistLobby() = default;

// The phases are still alive here, so the OnExit calls in Shutdown reach valid objects.
CHostedPlaylistLobby::~CHostedPlaylistLobby() { Shutdown(); }

CHostedPlaylistPhase* CHostedPlaylistLobby::GetPhase(u32 state) {
    switch (state) {
        case LOBBY_STATE_READY: return &m_ready;
        case LOBBY_STATE_CREATING: return &m_creating;
        case LOBBY_STATE_CREATED: return &m_created;
        case LOBBY_STATE_LOADING_GATHER_SYNC: return &m_loadingGatherSync;
        case LOBBY_STATE_JOINING: return &m_joining;
        case LOBBY_STATE_JOINED: return &m_joined;
        case LOBBY_STATE_LOADING_SYNC: return &m_loadingSync;
        case LOBBY_STATE_GAMEPLAY: return &m_gameplay;
        default: return nullptr;
    }
}

CHostedPlaylistPhase* CHostedPlaylistLobby::GetTopPhase() const {
    if (!m_pMachine || m_pMachine->GetDepth() == 0) return nullptr;
    // The cast holds because Initialise registers nothing but the phases GetPhase returns.
    return static_cast<CHostedPlaylistPhase*>(m_pMachine->Find(m_pMachine->GetTopName()));
}

void CHostedPlaylistLobby::Initialise(IAllocPool*) {
    m_ready.m_uHostNextState = LOBBY_STATE_CREATING;
    m_ready.m_uJoinNextState = LOBBY_STATE_JOINING;
    m_creating.SetNextState(LOBBY_STATE_CREATED);
    m_created.SetNextState(LOBBY_STATE_LOADING_GATHER_SYNC);
    m_loadingGatherSync.SetNextState(LOBBY_STATE_GAMEPLAY);
    m_joining.SetNextState(LOBBY_STATE_JOINED);
    m_joined.SetNextState(LOBBY_STATE_LOADING_SYNC);
    m_loadingSync.SetNextState(LOBBY_STATE_GAMEPLAY);

    // Only the created and joined phases get providers; the others answer with the shared empty
    // lists.
    m_created.SetPeerListProvider(&m_peerProvider);
    m_created.SetPlaylistProvider(&m_playlistProvider);
    m_joined.SetPeerListProvider(&m_peerProvider);
    m_joined.SetPlaylistProvider(&m_playlistProvider);

    // A second Init starts over from a fresh machine.
    m_pMachine = std::make_unique<CStackedStateMachine>(kMachineStates, kMachineRequests);
    // Runs over states 1 to 8, leaving out the two table entries that have no phase.
    for (u32 state = LOBBY_STATE_READY; state < LOBBY_STATE_MAX; ++state) {
        const char* name = LobbyStates::Name(state);
        if (!m_pMachine->Find(name)) m_pMachine->Register(name, GetPhase(state));
    }
    m_pMachine->Request(CStateStack::REQ_REPLACE_TOP, LobbyStates::Name(LOBBY_STATE_READY), nullptr,
                        m_pMachine->GetTime());
}

void CHostedPlaylistLobby::Update(f32 timeStep) {
    if (!m_pMachine || m_pMachine->GetDepth() == 0) return;
    m_pMachine->Update(timeStep);
    // Goes from the highest index down: a depth of 3 visits 2, 1, 0. Testing before the decrement
    // keeps the unsigned index from wrapping below 0.
    for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
        if (CStackState* phase = m_pMachine->GetState(i)) phase->Update(timeStep);

    CHostedPlaylistPhase* top = GetTopPhase();
    // While a request is still queued no second one is added, or a finished phase could ask for
    // the same move again. The phase stays finished, so a move held back here is tried again on a
    // later frame.
    if (!top || m_pMachine->GetRequestCount() != 0 || top->GetStatus() != CHostedPlaylistPhase::kFinished) return;
    const u32 next = top->GetNextState();
    const char* name = LobbyStates::Name(next);
    // A finished phase without a next state stays where it is.
    if (next == LOBBY_STATE_NONE || !name || m_pMachine->IsRequestQueueFull()) return;
    // Set when the move is requested, so GetLastState can be ahead of GetTopPhase. The opening
    // request for "ready" is not recorded.
    m_uLastState = next;
    m_pMachine->Request(CStateStack::REQ_REPLACE_TOP, name, nullptr, m_pMachine->GetTime());
}

void CHostedPlaylistLobby::Shutdown() {
    if (!m_pMachine) return;
    // No state follows, so each phase is passed the invalid name. The machine is released
    // afterwards, which makes IsEnabled false and a second Shutdown do nothing.
    for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
        if (CStackState* phase = m_pMachine->GetState(i)) phase->OnExit(kInvalidStateName);
    m_pMachine->Clear();
    m_pMachine.reset();
}
