#pragma once
// The game's one way into online multiplayer sessions. It keeps one session
// entry per session key (the entry's match agent finds, joins or hosts the
// session), places the game's matchmaking requests, turns the session
// layer's peer notifications into the game's multiplayer events, hands the
// peers' messages to the message dispatcher, and answers the game's
// questions about a session through the session controller and the
// session invitation controller. The data controllers of the multiplayer
// data channels listen to it.
//
// The channel mode plays in the one session of key 12345, which the
// controller's own event handlers use; every other operation takes the key
// from the caller. Every service is looked up at each use.
//
// Game-loop thread only.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "multiplayer/session/session_join_handler.h"
#include "multiplayer/session/session_player.h"
#include "multiplayer/session/session_serializer.h"
#include "multiplayer/session_entry.h"
#include "multiplayer/session_player_events.h"
#include "multiplayer/session_summary.h"
#include "multiplayer/user_message_dispatcher.h"

#include <memory>
#include <vector>

class CDataCollector;
class CDataController;
class CSessionInvitationController;
class CSessionController;
struct SDataChannel;

// A message the game sends to the players of a session: its type (34 and
// up; 0 sends nothing) and what it writes of itself.
class IMultiplayerMessage : public ISessionSerializable {
public:
    virtual u32 GetMessageType() const = 0;
};

// An invitation into one of the controller's sessions, as the game hands it
// on: the session's key, and what it writes of itself for the invited.
class IMultiplayerInvite {
public:
    static constexpr u32 kBufferSize = 280;
    virtual ~IMultiplayerInvite() = default;
    virtual u32 GetSessionKey() const = 0;
    // Writes into the buffer of kBufferSize bytes; the number of bytes
    // written.
    virtual u32 Write(u8* buffer, u32 capacity) const = 0;
};

class IMultiplayerInvitationHandler {
public:
    virtual ~IMultiplayerInvitationHandler() = default;
    // With a session for the key: its invitations may go out.
    virtual void AcceptInvitation(u32 key) = 0;
    // Invites the player into the invite's session (the key must be the
    // invite's); the invitation controller's answer.
    virtual bool RespondToInvitation(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite) = 0;
    virtual bool ForwardInvitation(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite) = 0;
};

class MultiplayerController final : public IRegistered, public IUpdatable, public IMultiplayerInvitationHandler {
public:
    static constexpr u32 kMaxChannels = 8;
    static constexpr u32 kMaxListeners = 16;
    // The one session the channel mode plays in.
    static constexpr u32 kSessionKey = 12345;
    static constexpr u32 kDispatcherCapacity = 16;
    // Twelve Base64 characters of the eight id bytes and the terminator.
    static constexpr u32 kSessionIdTextCapacity = 13;
    enum EState : u32 { kConstructed = 0, kDeactivated = 1, kActive = 2 };
    static const RegistryTypeInfo kKey;

    static constexpr const char* kSessionStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
    static constexpr const char* kPeerJoin = "EVENT_P2P_SESSION_PEER_JOIN";
    static constexpr const char* kPeerRejoin = "EVENT_P2P_SESSION_PEER_REJOIN";
    static constexpr const char* kPeerLeave = "EVENT_P2P_SESSION_PEER_LEAVE";
    static constexpr const char* kUserMessage = "EVENT_P2P_SESSION_USER_MESSAGE";
    static constexpr const char* kOnlineShutdown = "EVENT_CORVENT_SHUTDOWN_STARTED";
    static constexpr const char* kSortValuesChanged = "EVENT_AVERAGE_SESSION_SORT_VALUES_CHANGED";
    static constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
    static constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;

    MultiplayerController();
    ~MultiplayerController() override;
    MultiplayerController(const MultiplayerController&) = delete;
    MultiplayerController& operator=(const MultiplayerController&) = delete;

    // Makes the session table and the message dispatcher, listens to the
    // session layer, keeps the invitation controller (which finds its
    // sessions through the registry's session controller from now on) and
    // becomes the session controller's owner, whose answer on reserved
    // places is the invitation controller's.
    void Initialise(IAllocPool* heap) override;
    // Signals every entry's match agent.
    void Update(f32 timeStep) override;
    // Stops listening, ends every session, clears the dispatcher, destroys
    // every entry and gives the session and invitation controllers back
    // what it gave them.
    void Shutdown() override;
    bool IsInitialised() const { return m_bInitialised; }

    // The data controllers that listen: at most 16, each once.
    bool AddListener(CDataController* listener);
    // The later ones move up.
    bool RemoveListener(CDataController* listener);
    bool HasListener(const CDataController* listener) const;
    u32 GetListenerCount() const { return m_listeners.Count(); }
    CDataController* GetListener(u32 i) const { return i < m_listeners.Count() ? m_listeners[i] : nullptr; }

    bool IsActive() const { return m_uState == kActive; }
    u32 GetState() const { return m_uState; }
    void Activate() { m_uState = kActive; }
    // Unless already deactivated: every entry's current step is cancelled
    // and its unclaimed request dropped, then every session is left.
    // Always true.
    bool Deactivate();

    // Places a matchmaking request for the key: its entry is made on first
    // use (and kept when a later step fails), the session controller must
    // have the key's session and take the size, the query generator fills
    // the session info and names the request, and the local user must have
    // an online id. Then every listener's collectors get the settings and
    // are reset. The entry's agent takes the request at its next signal.
    bool StartSession(const SessionSummary& settings, u32 localUser, const SessionSizeParameters& size, u32 key);
    // The session controller's answers for the key's session.
    bool IsSessionConnected(u32 key) const;
    // The joined session's name, or null.
    const char* GetSessionName(u32 key) const;
    bool GetSessionId(u64& out, u32 key) const;
    // The Base64 text of the session id's eight bytes; false when there is
    // no id or the string holds fewer than 13 characters with its end.
    bool GetSessionIdText(CString& out, u32 key) const;
    // The joined session's summary, else that of the request the key's
    // agent works on; false when there is neither.
    bool GetSessionSummary(SessionSummary& out, u32 key) const;
    void LeaveSession(u32 key);
    void EndAllSessions();
    // The local player's record (host and peers alike).
    bool GetLocalPlayer(u32 key, SSessionPlayer& out) const;
    bool FindPlayerByUserId(SSessionPlayer& out, const CCorventUserID& userId, u32 key) const;
    // By the first of a record's optional values; records without it never match.
    bool FindPlayerBySlot(SSessionPlayer& out, u32 slot, u32 key) const;
    const SessionPlayerList* GetSessionPlayers(u32 key) const;
    // Null before Initialise.
    UserMessageDispatcher* GetMessageDispatcher() const { return m_pDispatcher.get(); }
    // False without the key's entry, without the session controller or
    // when the session layer did not send it.
    bool SendMessageToPlayer(u32 key, IMultiplayerMessage& message, const SSessionPlayer& player, bool reliable);
    // To every player of the session but the given one (none when its id is
    // the null id); false without the key's entry or session, or for a
    // message of type 0.
    bool SendMessageToAll(u32 key, IMultiplayerMessage& message, const SSessionPlayer& player, bool reliable);

    void AcceptInvitation(u32 key) override;
    bool RespondToInvitation(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite) override;
    bool ForwardInvitation(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite) override;

    // The key's entry, or null.
    MultiplayerSessionEntry* FindSessionEntry(u32 key) const;
    u32 GetSessionEntryCount() const { return m_sessions.Count(); }
    // Looked up once by Initialise; null when there was none.
    CSessionInvitationController* GetInvitationController() const { return m_pInvitations; }

    // The data channels' streams and the collectors bound to them.
    // False for a name already in the set, or when the set is full.
    bool AddChannel(const SDataChannel& channel);
    void RemoveChannel(u32 crc);
    // False for a stream not in the set.
    bool BindCollector(CDataCollector* collector, u32 crc);
    void UnbindCollector(CDataCollector* collector, u32 crc);
    const SDataChannel* FindChannel(u32 crc) const;
    u32 GetChannelCount() const;
    void Stop() { ++m_uStops; }
    u32 GetStopCount() const { return m_uStops; }

private:
    void OnSessionStateUpdate(u32, u32 kind, u32, uptr value);
    void OnPeerJoined(u32, u32 kind, u32, uptr value);
    void OnPeerLeft(u32, u32 kind, u32, uptr value);
    void OnUserMessage(u32, u32 kind, u32, uptr value);
    void OnOnlineShutdown(u32, u32, u32, uptr);
    void OnAverageSortValuesChanged(u32, u32 kind, u32, uptr value);
    void Subscribe(bool on);
    MultiplayerSessionEntry* CreateSessionEntry(u32 key);
    void DestroyEntries();
    // The info of the key's session while it is joined (states 12 to 18).
    const CSessionMatchMakingInfo* JoinedSessionInfo(u32 key) const;
    bool Invite(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite, bool forward);
    // The owner delegate's answer: the invitation controller.
    ISessionReservedPlaces* ProvideReservedPlaces();
    void ReleaseProvider();

    IAllocPool* m_pHeap = nullptr;
    CSessionInvitationController* m_pInvitations = nullptr;
    u32 m_uState = kConstructed;
    std::unique_ptr<CHeapNodeAllocator> m_pSessionNodes;
    HashMap<MultiplayerSessionEntry*> m_sessions;
    std::unique_ptr<UserMessageDispatcher> m_pDispatcher;
    CFixedArray<CDataController*, kMaxListeners> m_listeners;
    std::vector<SDataChannel> m_aChannels;
    u32 m_uStops = 0;
    bool m_bSubscribed = false;
    bool m_bInitialised = false;
};
