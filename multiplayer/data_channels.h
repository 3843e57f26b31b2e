#pragma once
// The multiplayer controller and the parts of its named data streams: per
// stream a data controller, the collector that gathers what is sent, the
// transmitter that sends on the stream and the receiver that takes what
// arrives. These are the controller's bookkeeping only: which controllers
// it holds, which streams it has, and who is bound or attached to whom. No
// data moves through them yet.
#include "core/string/string.h"
#include "game/services/feature_stand_in.h"
#include "game/session/game_to_hud.h"
#include "multiplayer/session_entry.h"
#include "multiplayer/user_message_dispatcher.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CDataController;
class ISessionReservedPlaces;
class SessionInvitationController;

// A collector, transmitter or receiver of a stream. Its state word is 0 at
// construction, 1 once activated and 2 once deactivated; it acts on
// reports only while it is 1.
class CDataChannelPart : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
    enum EState : u32 { kConstructed = 0, kActive = 1, kInactive = 2 };
    void Activate() { m_uState = kActive; }
    void Deactivate() { m_uState = kInactive; }
    u32 GetState() const { return m_uState; }

private:
    u32 m_uState = kConstructed;
};

// A named stream: the CRC-32 of its name and the name (at most 63 characters).
struct SDataChannel {
    static constexpr u32 kMaxName = 63;
    u32 m_uCrc = 0;
    CFixedString<kMaxName + 1> m_szName;
    static SDataChannel Named(const char* name);
};

// Gathers what a data controller sends on its stream.
class CDataCollector : public CDataChannelPart {
public:
    using CDataChannelPart::CDataChannelPart;
    CDataController* GetController() const { return m_pController; }
    // The stream the multiplayer controller bound it to; 0 for none.
    u32 GetChannel() const { return m_uChannel; }

private:
    friend class CDataController;
    friend class MultiplayerController;
    CDataController* m_pController = nullptr;
    u32 m_uChannel = 0;
};

// Sends on one stream.
class CDataTransmitter : public CDataChannelPart {
public:
    using CDataChannelPart::CDataChannelPart;
    void SetChannel(const SDataChannel& channel) { m_channel = channel; }
    void ClearChannel() { m_channel = SDataChannel(); }
    const SDataChannel& GetChannel() const { return m_channel; }

private:
    SDataChannel m_channel;
};

// Takes what arrives on a stream.
class CDataReceiver : public CDataChannelPart {
public:
    using CDataChannelPart::CDataChannelPart;
};

class CDataController : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
    // False when another collector is bound.
    bool BindCollector(CDataCollector* collector);
    void UnbindCollector(CDataCollector* collector);
    // An end point is attached once; a second attach is refused.
    bool AttachTransmitter(CDataTransmitter* transmitter);
    bool AttachReceiver(CDataReceiver* receiver);
    // Detaches both end points (the stream is taken down).
    void Detach();
    // Activates the collector, then the end points in the order they were
    // attached; Stop deactivates them in the same order.
    void Start();
    void Stop();

    CDataCollector* GetCollector() const { return m_pCollector; }
    CDataTransmitter* GetTransmitter() const { return m_pTransmitter; }
    CDataReceiver* GetReceiver() const { return m_pReceiver; }
    // The end points in the order they were attached.
    const std::vector<CDataChannelPart*>& GetAttachOrder() const { return m_aAttached; }
    bool IsDetached() const { return m_bDetached; }
    u32 GetStarts() const { return m_uStarts; }
    u32 GetStops() const { return m_uStops; }

private:
    CDataCollector* m_pCollector = nullptr;
    CDataTransmitter* m_pTransmitter = nullptr;
    CDataReceiver* m_pReceiver = nullptr;
    std::vector<CDataChannelPart*> m_aAttached;
    bool m_bDetached = true;
    u32 m_uStarts = 0;
    u32 m_uStops = 0;
};

class MultiplayerController final : public CFeatureStandIn {
public:
    static constexpr u32 kMaxChannels = 8;
    // The one session the channel mode plays in.
    static constexpr u32 kSessionKey = 12345;
    enum EState : u32 { kConstructed = 0, kDeactivated = 1, kActive = 2 };
    static const RegistryTypeInfo kKey;
    MultiplayerController() : CFeatureStandIn("MultiplayerController") {}
    ~MultiplayerController() override;
    MultiplayerController(const MultiplayerController&) = delete;
    MultiplayerController& operator=(const MultiplayerController&) = delete;

    // The session layer's peer notifications reach the game as the session's
    // player join and leave events, which carry the peer's record.
    static constexpr const char* kSessionStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
    static constexpr const char* kPeerJoin = "EVENT_P2P_SESSION_PEER_JOIN";
    static constexpr const char* kPeerRejoin = "EVENT_P2P_SESSION_PEER_REJOIN";
    static constexpr const char* kPeerLeave = "EVENT_P2P_SESSION_PEER_LEAVE";
    static constexpr const char* kUserMessage = "EVENT_P2P_SESSION_USER_MESSAGE";
    static constexpr const char* kOnlineShutdown = "EVENT_CORVENT_SHUTDOWN_STARTED";
    static constexpr const char* kSortValuesChanged = "EVENT_AVERAGE_SESSION_SORT_VALUES_CHANGED";
    static constexpr const char* kPlayerJoin = "EVENT_MULTIPLAYER_SESSION_PLAYER_JOIN";
    static constexpr const char* kPlayerLeave = "EVENT_MULTIPLAYER_SESSION_PLAYER_LEAVE";
    static constexpr u32 kDispatcherCapacity = 16;
    // Makes the session table and the message dispatcher, subscribes to the
    // session layer's notifications, keeps the invitation controller and
    // becomes the session controller's owner, which the sessions ask who
    // may take a reserved place; until then no session can start.
    void Initialise(IAllocPool* heap) override;
    // Unsubscribes, ends all sessions, clears the dispatcher and drops
    // every session entry. The session controller's owner delegate is taken
    // back, so that it never answers from a controller that is gone.
    void Shutdown() override;

    bool IsActive() const { return m_uState == kActive; }
    u32 GetState() const { return m_uState; }
    void Activate() { m_uState = kActive; }
    // Unless already deactivated: calls every entry's cancel callback, then
    // ends all sessions.
    bool Deactivate();
    // Stores the request as the pending one of the key's entry, made on
    // first use (and kept when a later step fails). False unless active and
    // initialised, when there is no session controller, it has no session
    // for the key or refuses the size, or when the local user has no online
    // id. No match agent takes the request up yet.
    bool StartSession(const SessionSummary& settings, u32 localUser, const SessionSizeParameters& size, u32 key);
    // The summary of the key's session: with no session layer, the pending
    // request's. False when there is none.
    bool GetSessionSummary(SessionSummary& out, u32 key) const;
    // Leaves every session; the pending requests go with them.
    void EndAllSessions();
    u32 GetEndAllSessionsCount() const { return m_uEndAll; }
    u32 GetSessionRequestCount() const { return m_uRequests; }
    // The user and size of the key's pending request (false when none).
    bool GetPendingRequest(u32 key, u32* user, SessionSizeParameters* size) const;
    // The key's entry, or null.
    MultiplayerSessionEntry* FindSessionEntry(u32 key) const;
    u32 GetSessionEntryCount() const { return m_pSessions ? u32(m_pSessions->size()) : 0; }
    // Null before Initialise.
    UserMessageDispatcher* GetMessageDispatcher() const { return m_pDispatcher.get(); }
    // Looked up once by Initialise; null when there was none.
    SessionInvitationController* GetInvitationController() const { return m_pInvitations; }

    // False for a null or an already registered controller.
    bool RegisterDataController(CDataController* controller);
    void UnregisterDataController(CDataController* controller);
    // False for a name already in the set, or when the set is full.
    bool AddChannel(const SDataChannel& channel);
    void RemoveChannel(u32 crc);
    // False for a stream not in the set.
    bool BindCollector(CDataCollector* collector, u32 crc);
    void UnbindCollector(CDataCollector* collector, u32 crc);
    void Stop() { ++m_uStops; }

    bool HasDataController(const CDataController* controller) const;
    const std::vector<CDataController*>& GetDataControllers() const { return m_aControllers; }
    const SDataChannel* FindChannel(u32 crc) const;
    u32 GetChannelCount() const { return u32(m_aChannels.size()); }
    u32 GetStopCount() const { return m_uStops; }

private:
    using SessionTable = std::unordered_map<u32, std::unique_ptr<MultiplayerSessionEntry>>;
    void OnSessionStateUpdate(u32, u32 kind, u32, uptr value);
    void OnPeerJoined(u32, u32 kind, u32, uptr value);
    void OnPeerLeft(u32, u32 kind, u32, uptr value);
    void OnUserMessage(u32, u32 kind, u32, uptr value);
    void OnOnlineShutdown(u32, u32, u32, uptr);
    void OnAverageSortValuesChanged(u32, u32 kind, u32, uptr value);
    void Subscribe(bool on);
    MultiplayerSessionEntry* CreateSessionEntry(u32 key);
    // The owner delegate's answer: the invitation controller when it is a
    // provider of reserved places (the stand-in is not).
    ISessionReservedPlaces* ProvideReservedPlaces();
    void ReleaseProvider();

    bool m_bSubscribed = false;
    std::vector<CDataController*> m_aControllers;
    std::vector<SDataChannel> m_aChannels;
    u32 m_uStops = 0;
    u32 m_uState = kConstructed;
    std::unique_ptr<SessionTable> m_pSessions;
    std::unique_ptr<UserMessageDispatcher> m_pDispatcher;
    SessionInvitationController* m_pInvitations = nullptr;
    u32 m_uEndAll = 0;
    u32 m_uRequests = 0;
};

#define MULTIPLAYER_PART(name, base)                 \
    class name final : public base {                 \
    public:                                          \
        name() : base(#name) {}                      \
        static const RegistryTypeInfo kKey;          \
    }

MULTIPLAYER_PART(OptionsDataController, CDataController);
MULTIPLAYER_PART(OptionsCollector, CDataCollector);
MULTIPLAYER_PART(OptionsTransmitter, CDataTransmitter);
MULTIPLAYER_PART(OptionsReceiver, CDataReceiver);
MULTIPLAYER_PART(RealTimeDataController, CDataController);
MULTIPLAYER_PART(RealTimeSampleCollector, CDataCollector);
MULTIPLAYER_PART(RealTimeSampleTransmitter, CDataTransmitter);
// The receiver of the real-time stream: the players of the channel's live
// ranking. The stream delivers nothing yet; the list is what was set.
class RealTimeTotem final : public CDataReceiver {
public:
    RealTimeTotem() : CDataReceiver("RealTimeTotem") {}
    static const RegistryTypeInfo kKey;
    void SetPlayers(const std::vector<STotemSourceEntry>& players) { m_aPlayers = players; }
    // A copy the caller owns.
    void GetPlayerList(std::vector<STotemSourceEntry>& out) const { out = m_aPlayers; }

private:
    std::vector<STotemSourceEntry> m_aPlayers;
};
MULTIPLAYER_PART(RivalsDataController, CDataController);
MULTIPLAYER_PART(RivalsRelay, CDataCollector);
MULTIPLAYER_PART(RivalsTransmitter, CDataTransmitter);
MULTIPLAYER_PART(RivalsReceiver, CDataReceiver);
MULTIPLAYER_PART(LobbyDataController, CDataController);
MULTIPLAYER_PART(LobbyCollector, CDataCollector);
MULTIPLAYER_PART(LobbyTransmitter, CDataTransmitter);
MULTIPLAYER_PART(LobbyReceiver, CDataReceiver);

#undef MULTIPLAYER_PART

// The channel modes' four streams, found in the registry at each use.
namespace MultiplayerDataChannels {
constexpr const char* kOptions = "mp.options";
constexpr const char* kRealTimeSampling = "mp.real_time_sampling";
constexpr const char* kRivals = "mp.rivals";
constexpr const char* kHostedPlaylist = "mp.hostedplaylist";
// Registers each stream's data controller, adds the stream, binds its
// collector and attaches its end points. A stream whose parts are not all
// in the registry is left out. The number of streams wired.
u32 Wire();
// Takes the streams down again: hosted play list, real-time sampling,
// rivals, then options.
void Unwire();
// Stops the multiplayer controller, when there is one.
void StopController();
}  // namespace MultiplayerDataChannels
