#pragma once
// The hosted play list lobby: one player hosts a play list, the others join
// it, say they are ready and vote on its songs. Each lobby state is a phase
// on a stacked state machine; a finished phase moves the lobby to its next
// state on the following frame. The phases reach the rest of the game only
// through the hosted play list events and the multiplayer controller.
//
// Game-loop thread only.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "game/state/state_stack.h"
#include "multiplayer/hostedplaylist/hosted_playlist_records.h"

#include <memory>

enum ELobbyState : u32 {
    LOBBY_STATE_NONE = 0,
    LOBBY_STATE_READY = 1,
    LOBBY_STATE_CREATING = 2,
    LOBBY_STATE_CREATED = 3,
    LOBBY_STATE_LOADING_GATHER_SYNC = 4,
    LOBBY_STATE_JOINING = 5,
    LOBBY_STATE_JOINED = 6,
    LOBBY_STATE_LOADING_SYNC = 7,
    LOBBY_STATE_GAMEPLAY = 8,
    LOBBY_STATE_MAX = 9,
};

namespace LobbyStates {
// The state's name ("ready", "loading gather sync", ...), or null for a
// value that has none. The texts are the machine's state keys.
const char* Name(u32 state);
}  // namespace LobbyStates

namespace HostedPlaylistEvents {
constexpr const char* kMultiplayerEnable = "EVENT_MULTIPLAYER_ENABLE";
constexpr const char* kOutgoingHostUpdate = "EVENT_HOSTEDPLAYLIST_OUTGOING_HOST_UPDATE";
constexpr const char* kOutgoingHostStartLoading = "EVENT_HOSTEDPLAYLIST_OUTGOING_HOST_STARTLOADING";
constexpr const char* kOutgoingPeerReadiness = "EVENT_HOSTEDPLAYLIST_OUTGOING_PEER_READINESS";
constexpr const char* kOutgoingPeerSongVote = "EVENT_HOSTEDPLAYLIST_OUTGOING_PEER_SONGVOTE";
constexpr const char* kIncomingHostUpdate = "EVENT_HOSTEDPLAYLIST_INCOMING_HOST_UPDATE";
}  // namespace HostedPlaylistEvents

// Hands a phase the lobby's peers or play list as the lobby receiver holds
// them, looked up anew at each call.
class ILobbyPeerListProvider {
public:
    virtual ~ILobbyPeerListProvider() = default;
    virtual const CLobbyPeerList& Get() const = 0;
};
class ILobbyPlaylistProvider {
public:
    virtual ~ILobbyPlaylistProvider() = default;
    virtual const CHostedPlaylist& Get() const = 0;
};
// An empty list while the receiver is not in the registry.
class CLobbyPeerListProvider final : public ILobbyPeerListProvider {
public:
    const CLobbyPeerList& Get() const override;
};
class CLobbyPlaylistProvider final : public ILobbyPlaylistProvider {
public:
    const CHostedPlaylist& Get() const override;
};

class CHostedPlaylistPhase : public CStackState {
public:
    enum EStatus : u32 { kRunning = 0, kFinished = 2 };
    explicit CHostedPlaylistPhase(u32 state) : m_uState(state) {}

    void Update(f32) override {}
    u32 GetStatus() const { return m_uStatus; }
    u32 GetState() const { return m_uState; }
    // Only once finished.
    u32 GetNextState() const { return m_uStatus == kFinished ? m_uNextState : LOBBY_STATE_NONE; }
    void SetNextState(u32 state) { m_uNextState = state; }

    virtual void RequestHost() {}
    // The shared empty lists without a provider.
    const CLobbyPeerList& GetPeerList() const;
    const CHostedPlaylist& GetPlaylist() const;
    virtual void SetReady(bool) {}
    virtual void VoteForSong(u32, u32) {}
    virtual void UpdateHostPlaylist(const CHostedPlaylist&) {}
    virtual void StartLoading() {}
    void SetPeerListProvider(const ILobbyPeerListProvider* provider) { m_pPeers = provider; }
    void SetPlaylistProvider(const ILobbyPlaylistProvider* provider) { m_pPlaylist = provider; }

protected:
    void Finish() { m_uStatus = kFinished; }

private:
    u32 m_uStatus = kRunning;
    u32 m_uNextState = LOBBY_STATE_NONE;
    u32 m_uState;
    const ILobbyPeerListProvider* m_pPeers = nullptr;
    const ILobbyPlaylistProvider* m_pPlaylist = nullptr;
};

class CLobbyPhaseReady final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseReady() : CHostedPlaylistPhase(LOBBY_STATE_READY) {}
    void RequestHost() override;
    // Multiplayer is switched on first.
    void RequestJoin();
    u32 m_uHostNextState = LOBBY_STATE_NONE;
    u32 m_uJoinNextState = LOBBY_STATE_NONE;
};

// Finishes once the multiplayer session is connected.
class CLobbyPhaseWaitForSession : public CHostedPlaylistPhase {
public:
    using CHostedPlaylistPhase::CHostedPlaylistPhase;
    void Update(f32) override;
};
class CLobbyPhaseCreating final : public CLobbyPhaseWaitForSession {
public:
    CLobbyPhaseCreating() : CLobbyPhaseWaitForSession(LOBBY_STATE_CREATING) {}
};
class CLobbyPhaseJoining final : public CLobbyPhaseWaitForSession {
public:
    CLobbyPhaseJoining() : CLobbyPhaseWaitForSession(LOBBY_STATE_JOINING) {}
};

class CLobbyPhaseCreated final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseCreated() : CHostedPlaylistPhase(LOBBY_STATE_CREATED) {}
    void UpdateHostPlaylist(const CHostedPlaylist& playlist) override;
    void StartLoading() override;
};

class CLobbyPhaseJoined final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseJoined() : CHostedPlaylistPhase(LOBBY_STATE_JOINED) {}
    void SetReady(bool ready) override;
    void VoteForSong(u32 songId, u32 vote) override;
};

class CLobbyPhaseLoadingGatherSync final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseLoadingGatherSync() : CHostedPlaylistPhase(LOBBY_STATE_LOADING_GATHER_SYNC) {}
};
class CLobbyPhaseLoadingSync final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseLoadingSync() : CHostedPlaylistPhase(LOBBY_STATE_LOADING_SYNC) {}
};
class CLobbyPhaseGameplay final : public CHostedPlaylistPhase {
public:
    CLobbyPhaseGameplay() : CHostedPlaylistPhase(LOBBY_STATE_GAMEPLAY) {}
};

class CHostedPlaylistLobby final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMachineStates = 32;
    static constexpr u32 kMachineRequests = 32;

    CHostedPlaylistLobby();
    ~CHostedPlaylistLobby() override;
    CHostedPlaylistLobby(const CHostedPlaylistLobby&) = delete;
    CHostedPlaylistLobby& operator=(const CHostedPlaylistLobby&) = delete;

    // Links the phases, registers them in state order and asks for "ready".
    void Initialise(IAllocPool* heap) override;
    // The machine's step, every stacked phase's, then the move of a
    // finished top phase (seen on the next frame).
    void Update(f32 timeStep) override;
    // Every stacked phase exits; the machine's storage goes.
    void Shutdown() override;

    // The phase of a state 1 to 8, else null.
    CHostedPlaylistPhase* GetPhase(u32 state);
    CLobbyPhaseReady& GetReadyPhase() { return m_ready; }
    // The phase on top, or null before the first update.
    CHostedPlaylistPhase* GetTopPhase() const;
    u32 GetStackDepth() const { return m_pMachine ? m_pMachine->GetDepth() : 0; }
    // The state most recently moved to; 0 before the first move.
    u32 GetLastState() const { return m_uLastState; }
    bool IsEnabled() const { return m_pMachine != nullptr; }

private:
    CLobbyPhaseReady m_ready;
    CLobbyPhaseCreating m_creating;
    CLobbyPhaseCreated m_created;
    CLobbyPhaseLoadingGatherSync m_loadingGatherSync;
    CLobbyPhaseJoining m_joining;
    CLobbyPhaseJoined m_joined;
    CLobbyPhaseLoadingSync m_loadingSync;
    CLobbyPhaseGameplay m_gameplay;
    u32 m_uLastState = LOBBY_STATE_NONE;
    std::unique_ptr<CStackedStateMachine> m_pMachine;
    CLobbyPeerListProvider m_peerProvider;
    CLobbyPlaylistProvider m_playlistProvider;
};
