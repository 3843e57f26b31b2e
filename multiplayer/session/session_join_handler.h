#pragma once
// One peer-to-peer session from the local player's side: it publishes a
// session and hosts it, or joins one that matchmaking found, waits until the
// SDK's peer session is established and the players are gathered, keeps
// the session alive while it is played (roster reports to the lobby, a
// republish after the host changed, changes of its published parameters,
// clock samples) and leaves it again. The session controller steps one
// handler per key once a frame.
//
// The player side lives here too: who is in the session and in which
// group of places, how a connecting peer is greeted and admitted, how the
// host decides on join requests, the clock ping, the republish notice and
// the game's user messages between players.
//
// Everything, the SDK's callbacks included, runs on the thread that steps
// the handler; nothing is locked.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/time/callback_timer.h"
#include "core/time/ticks.h"
#include "multiplayer/session/session_listener_adapter.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/session/session_platform.h"
#include "multiplayer/session/session_player.h"
#include "multiplayer/session/session_roster_reporter.h"
#include "multiplayer/session/session_serializer.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <vector>

class IAllocPool;
class lkDeliveryManager;
class lkNetImpl;
class lkPlayerManager;
class lkSession;

// The handler's states, as EVENT_P2P_SESSION_STATE_UPDATE carries them.
enum ESessionState : u32 {
    ESESSIONSTATE_UNINITIALISED = 0,
    ESESSIONSTATE_OFFLINE = 1,
    ESESSIONSTATE_PUBLISH = 2,
    ESESSIONSTATE_PUBLISHING = 3,
    ESESSIONSTATE_ARBITRATE = 4,
    ESESSIONSTATE_ARBITRATING = 5,
    ESESSIONSTATE_JOIN = 6,
    ESESSIONSTATE_JOINING = 7,
    ESESSIONSTATE_HANDSHAKING = 8,
    ESESSIONSTATE_CREATE_PLAYER = 9,
    ESESSIONSTATE_CREATING_PLAYER = 10,
    ESESSIONSTATE_GATHER_WAITING = 11,
    ESESSIONSTATE_TICKING = 12,
    ESESSIONSTATE_REPUBLISH = 13,
    ESESSIONSTATE_REPUBLISHING = 14,
    ESESSIONSTATE_MIGRATE_PEERS = 15,
    ESESSIONSTATE_MIGRATING_PEERS = 16,
    ESESSIONSTATE_CHANGE_PARAMETERS = 17,
    ESESSIONSTATE_CHANGING_PARAMETERS = 18,
    ESESSIONSTATE_CLOSE = 19,
    ESESSIONSTATE_CLOSING = 20,
    ESESSIONSTATE_DELETE = 21,
    ESESSIONSTATE_DELETING = 22,
    ESESSIONSTATE_CLOSED = 23,
};

// Why the host refused a join request; written into the refusal after the
// data type 5.
enum ESessionJoinRefusal : u16 {
    ESESSIONJOIN_ADMITTED = 0,
    ESESSIONJOIN_UNREADABLE = 2,
    ESESSIONJOIN_VERSION = 3,
    ESESSIONJOIN_PLACES = 5,
    ESESSIONJOIN_NOT_HOST = 6,
    ESESSIONJOIN_NO_OPEN_PLACE = 7,
    ESESSIONJOIN_FULL = 9,
    ESESSIONJOIN_NO_PLACE = 10,
};

// The places a session is started with.
struct SSessionSlotRequest {
    u32 m_openCapacity = 0;
    u32 m_reservedCapacity = 0;
    u32 m_localPlayers = 0;
};

enum ESessionSlotKind : u32 {
    ESESSIONSLOT_OPEN = 1,
    ESESSIONSLOT_RESERVED = 2,
};

struct SSessionSlotGroup {
    u32 m_id = 0;
    u32 m_kind = 0;
    u32 m_capacity = 0;
    u32 m_members = 0;
    bool HasPlaces(u32 places) const { return u64(m_members) + places <= m_capacity; }
};

struct SSessionSlotGroups {
    static constexpr u32 kMax = 2;
    SSessionSlotGroup m_groups[kMax];
    u32 m_count = 0;
};

// One exchange of the clock ping with the session's primary connection.
struct SSessionClockSample {
    u64 m_pingSent = 0;  // local ms
    u64 m_copied = 0;    // the ping's second field, as the reply carries it back
    u64 m_replyTime = 0;  // the replier's ms
    u64 m_received = 0;   // local ms
    u32 m_sequence = 0;
};

struct SSessionClockSamples {
    static constexpr u32 kCapacity = 20;
    SSessionClockSample m_samples[kCapacity];
    u32 m_index = 0;  // where the next sample goes
    u32 m_count = 0;
    void Clear() { *this = SSessionClockSamples(); }
    void Add(const SSessionClockSample& sample);
};

// Who may take a reserved place; supplied by the session controller's owner.
class ISessionReservedPlaces {
public:
    virtual ~ISessionReservedPlaces() = default;
    // 1 when the player may take a reserved place of the handler's session.
    virtual u32 MayTakeReservedPlace(const u32* handlerKey, const CCorventUserID& onlineId) = 0;
};
// Yields the provider, or null when there is none.
using SessionOwnerDelegate = Delegate<ISessionReservedPlaces*()>;

// The local users that play: their display names and online ids.
class ISessionLocalUsers {
public:
    virtual ~ISessionLocalUsers() = default;
    // False for a user that is not known.
    virtual bool GetUserName(i32 user, CFixedString<64>& out) = 0;
    // 0 (or the invalid id) for a user that is not signed in.
    virtual CCorventUserID GetUserId(i32 user) = 0;
};

// The online user service of the feature/service registry.
class CSessionOnlineUsers final : public ISessionLocalUsers {
public:
    bool GetUserName(i32 user, CFixedString<64>& out) override;
    CCorventUserID GetUserId(i32 user) override;
    static CSessionOnlineUsers& Shared();
};

// Where a handler's session runs: its network object, the clock of its
// stopwatch and ping timer, and its local users. Unset: the process-wide
// network object, the processor's tick clock and the online user service.
struct SSessionDevice {
    lkNetImpl* m_pNet = nullptr;
    ITickSource* m_pTicks = nullptr;
    ISessionLocalUsers* m_pUsers = nullptr;
};

// What the host decides on a join request from: its role, how many players
// it holds, its groups of places and who may take a reserved place.
struct SSessionPlaceState {
    bool m_isHost = false;
    u32 m_playerCount = 0;
    const SSessionSlotGroups* m_groups = nullptr;
    ISessionReservedPlaces* m_reserved = nullptr;
    const u32* m_handlerKey = nullptr;
};
// The host's answer to a join request read from the request's bits (read
// position at the request): 0 to admit, else the refusal's reason. The
// requester's id is written out when the request reads.
u16 DecideSessionJoin(lkBitBuffer& request, const SSessionPlaceState& state, CCorventUserID* requester = nullptr);

// A session action's name in the error texts; "unknown" outside 0 to 10.
const char* GetSessionActionName(u32 action);

class CSessionJoinHandler : public ISessionPlatformClient {
public:
    static constexpr f64 kTimeoutSeconds = 20.0;
    static constexpr f64 kPingPeriod = 3.0;
    static constexpr f64 kMigrateSeconds = 3.0;
    static constexpr u32 kMaxPlayers = 12;
    static constexpr u32 kActionRecords = 10;

    // One action's four outcome handlers; unset ones do nothing.
    struct SSessionActionRecord {
        using Handler = Delegate<void(u32 action)>;
        u32 m_action = 0;
        Handler m_started;
        Handler m_succeeded;
        Handler m_failed;
        Handler m_cancelled;
    };

    CSessionJoinHandler(u32 handlerKey, CSessionPlatform_Corvent* platform, const SessionOwnerDelegate& owner,
                        const SSessionDevice& device = SSessionDevice());
    virtual ~CSessionJoinHandler();
    CSessionJoinHandler(const CSessionJoinHandler&) = delete;
    CSessionJoinHandler& operator=(const CSessionJoinHandler&) = delete;

    virtual const u32* GetKey() const { return &m_handlerKey; }
    const lkSessionID& GetSessionID() const override { return m_sessionId; }
    const char* GetServiceName() const override { return m_matchmakingName.c_str(); }
    // Bit 0: a group of open places exists; bit 1: one of reserved places.
    virtual u32 GetSlotGroupFlags() const;
    virtual const SSessionSlotGroups& GetSlotGroups() const { return m_slotGroups; }
    bool IsHost() const override { return m_isHost; }
    // The local player is in the player list.
    virtual bool HasLocalPlayer() const;
    // The local player's record; false without one.
    virtual bool FindPeer(SSessionPlayer& out) const;
    virtual const SessionPlayerList& GetPeers() const { return m_players; }
    // Makes the SDK's session objects and enters state 1.
    virtual void Init(IAllocPool* heap);
    // Leaves whatever session runs, silently, destroys the SDK's objects and
    // enters state 0.
    virtual void Shutdown();
    virtual void Update(f32 dt);

    // Hosts (the information names this device as host) or joins the
    // session of the information. False when the request is not valid, a
    // session still runs or the local player cannot be added.
    bool Start(const char* matchmakingName, const CSessionMatchMakingInfo& info, const char* sessionName,
               const SSessionSlotRequest& slots, i32 localUser);
    // False when the state is unchanged; else the stopwatch restarts and
    // EVENT_P2P_SESSION_STATE_UPDATE is posted.
    bool SetState(u32 state);
    // EVENT_P2P_SESSION_ERROR with the text, then, in an active state, the
    // session is closed.
    void Fail(const char* text);
    // In an active state: closes the session.
    void Leave();
    // In state 12: new sort values are kept and, on the host, published.
    void SetSortValues(const f32 (&values)[4]);

    // A user message to one player (false when it was not sent), to every
    // player of a list that has a connection, or to every player of the
    // session but one; the counts are of successful sends.
    bool SendToPeer(CSessionUserMessage& envelope, const SSessionPlayer& player, bool reliable);
    u32 SendToPeers(CSessionUserMessage& envelope, const SessionPlayerList& players, bool reliable);
    u32 SendToAllPeers(CSessionUserMessage& envelope, const CCorventUserID* leaveOut, bool reliable);

    u32 GetState() const { return m_state; }
    u32 GetSdkSessionState() const { return m_sdkSessionState; }
    bool IsGatherDone() const { return m_gatherDone; }
    const CSessionMatchMakingInfo& GetSessionInfo() const override { return m_info; }
    CSessionMatchMakingInfo& GetSessionInfo() { return m_info; }
    const char* GetSessionName() const { return m_sessionName.c_str(); }
    const SSessionSlotRequest& GetSlotRequest() const { return m_slotRequest; }
    const SSessionClockSamples& GetClockSamples() const { return m_clock; }
    const CCorventUserID& GetLocalOnlineId() const { return m_localOnlineId; }
    i32 GetLocalUser() const { return m_localUser; }
    const std::vector<u64>& GetRegisteredSessionIds() const { return m_registeredIds; }
    const CSessionRosterReporter& GetRosterReporter() const { return m_roster; }
    const CCallbackTimer& GetPingTimer() const { return m_pingTimer; }
    f64 GetStateSeconds() const;
    const SSessionActionRecord& GetActionRecord(u32 i) const { return m_actions[i]; }
    // The player whose connection is the SDK session's primary one.
    bool FindHostPeer(SSessionPlayer& out) const;

    // ISessionPlatformClient
    bool GetLocalPlayer(SSessionPlayer& out) const override { return FindPeer(out); }
    i32 GetLocalPlayerIndex() const override { return m_localUser; }
    lkSession* GetSession() const override { return m_pSession; }
    lkDeliveryManager* GetDeliveryManager() const override { return m_pDelivery; }
    lkPlayerManager* GetPlayerManager() const override { return m_pPlayers; }

private:
    // The time spent in the current state, on the device's tick clock.
    struct SStopwatch {
        f64 m_elapsed = 0.0;
        bool m_paused = false;
        u64 m_ticksPerSecond = 0;
        u64 m_lastTick = 0;
    };

    CSessionPlatform_Corvent& Platform();
    lkNetImpl* Net() const;
    ISessionLocalUsers& Users() const;
    u64 NowMs() const;
    void RestartStopwatch();
    bool TimedOut() const;
    bool IsActive() const { return m_state >= ESESSIONSTATE_PUBLISH && m_state <= ESESSIONSTATE_CLOSE; }
    void PumpDelivery();
    void FillActionRecords();
    void CloseSession();

    // Action reports from the platform and the listener.
    void OnPlatformResult(const SSessionPlatformResult* result);
    void OnListenerAction(const SSessionActionReport* report);
    void Dispatch(u32 action, u32 outcome);
    void ActionFailure(u32 action);
    void OnPublished(u32);
    void OnPublishCancelled(u32);
    void OnJoined(u32);
    void OnGathered(u32);
    void OnGatherFailed(u32);
    void OnPlayerCreated(u32);
    void OnDeleteStarted(u32);
    void OnDeleteEnded(u32);
    void OnCloseStarted(u32);
    void OnClosed(u32);
    void OnRepublished(u32);
    void OnParametersChanged(u32);
    static void Nothing(u32) {}

    // SDK callbacks.
    void OnConnection(u32 event, const lkReference<lkConnection>& connection);
    void OnSdkState(u32 previous, u32 next);
    void OnRole(u32 clientFlag);
    void OnLoss() { Leave(); }
    bool OnSessionMessage(const lkDispatchedMessage& message);
    bool OnUserMessage(const lkDispatchedMessage& message);
    bool DecideJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply);

    void Establish();
    void Republish();
    void Reset();

    // Players.
    bool AddLocalPlayer();
    const SSessionSlotGroup* ChooseSlotGroup(const CCorventUserID& id);
    SSessionSlotGroup* GroupById(u32 id);
    void LeaveGroupOf(const SSessionPlayer& player);
    i32 IndexOfUser(const CCorventUserID& id) const;
    i32 IndexOfConnection(const lkConnection* connection) const;
    ISessionReservedPlaces* ReservedPlaces() const;
    bool Greet(const lkReference<lkConnection>& connection, u8 type);
    void GreetFailed(const lkConnection* connection);
    void OnGreeting(const lkReference<lkConnection>& connection);
    void OnGreetingReply(const lkReference<lkConnection>& connection, lkBitBuffer& bits);
    void PostPeerReady(const lkReference<lkConnection>& connection, const CSessionNotifier::SFlags& flags);
    void OnConnectionClosed(const lkReference<lkConnection>& connection);
    CSessionNotifier::SFlags* FlagsOf(const lkConnection& connection, bool make);
    void QueueRoster(u32 kind, const CCorventUserID& id);
    void SendPing(u32 sequence);
    void OnPing(const lkReference<lkConnection>& connection, lkBitBuffer& bits);
    void OnPingReply(const lkReference<lkConnection>& connection, lkBitBuffer& bits);
    void SendRepublishNotice();
    void OnRepublishNotice(lkBitBuffer& bits);
    bool Send(const lkReference<lkConnection>& connection, CSessionUserMessage& envelope, bool reliable);
    void PostPeer(const char* event, const SSessionPlayer* player);

    IAllocPool* m_pHeap = nullptr;
    u32 m_handlerKey;
    CSessionPlatform_Corvent* m_pPlatform;
    CSessionJoinRequestHandler m_joinRequests;
    CSessionJoinHandler* m_pSelf = nullptr;
    SessionOwnerDelegate m_owner;
    SSessionDevice m_device;
    lkSession* m_pSession = nullptr;
    lkDeliveryManager* m_pDelivery = nullptr;
    lkPlayerManager* m_pPlayers = nullptr;
    bool m_isHost = false;
    bool m_gatherDone = false;
    u32 m_state = ESESSIONSTATE_UNINITIALISED;
    SSessionSlotRequest m_slotRequest;
    CFixedString<32> m_matchmakingName;
    CFixedString<64> m_sessionName;
    CSessionMatchMakingInfo m_info;
    std::vector<u64> m_registeredIds;
    lkSessionID m_sessionId;
    CSessionRosterReporter m_roster;
    CCallbackTimer m_pingTimer;
    SSessionClockSamples m_clock;
    SessionPlayerList m_players;
    SSessionSlotGroups m_slotGroups;
    i32 m_localUser = -1;
    CCorventUserID m_localOnlineId{CCorventUserID::kInvalid};
    CSessionListenerAdapter m_listener;
    CSessionMessageInterceptor m_sessionMessages;
    CSessionMessageInterceptor m_userMessages;
    SSessionActionRecord m_actions[kActionRecords];
    SStopwatch m_stopwatch;
    u32 m_sdkSessionState = 0;
    CSessionNotifier m_notifier;
    CSessionMessageWriter m_writer;
};
