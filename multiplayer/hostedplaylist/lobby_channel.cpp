/*
 * Carries the shared lobby between devices. Game events and session messages change the
 * collector's peers and play list, and the collector then raises a coded report that the attached
 * end points handle one after the other, within the call. The transmitter turns a report into a
 * session message, chosen by its code and by whether this device is the host; the receiver copies
 * the lists and posts an event. The collector must update its lists before it raises a report,
 * because host messages are built from those lists and not from the payload. Remote messages reach
 * the collector through the handlers that AttachToSession registers.
 */
#include "multiplayer/hostedplaylist/lobby_channel.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/hostedplaylist/hosted_playlist_lobby.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/user_message_dispatcher.h"

const RegistryTypeInfo LobbyDataController::kKey{"LobbyDataControllerRef_featureTypeInfo"};
const RegistryTypeInfo LobbyCollector::kKey{"LobbyCollectorRef_serviceTypeInfo"};
const RegistryTypeInfo LobbyTransmitter::kKey{"LobbyTransmitterRef_featureTypeInfo"};
const RegistryTypeInfo LobbyReceiver::kKey{"LobbyReceiverRef_featureTypeInfo"};

namespace {
using MultiplayerRegistry::Feature;
using MultiplayerRegistry::Service;
constexpr u32 kSessionKey = MultiplayerController::kSessionKey;
// Every lobby post but the host's loading start carries its payload this way.
constexpr u32 kOutgoingArg = kEventArgPayload;
constexpr u32 kIncomingArg = kEventArgPayload2;

// Without a session controller the answer is false, so a false result does not prove that somebody
// else is the host. OnHostUpdate therefore looks up the host peer as well.
bool IsHost() {
    CSessionController* sessions = Service<CSessionController>();
    return sessions && sessions->IsHost(&kSessionKey);
}

// Callers must read the output only after a true result; false means there is no controller or it
// knows no local player for the session.
bool LocalPlayer(SSessionPlayer& out) {
    const MultiplayerController* mp = Feature<MultiplayerController>();
    return mp && mp->GetLocalPlayer(kSessionKey, out);
}

// A channel message sent as the session message of the given id.
class CLobbyWireMessage final : public IMultiplayerMessage {
public:
    CLobbyWireMessage(u32 type, CChannelMessage& message) : m_uType(type), m_message(message) {}
    u32 GetMessageType() const override { return m_uType; }
    bool Serialize(ISessionSerializer& serializer) override { return m_message.Serialize(serializer); }

private:
    u32 m_uType;
    // Held by reference, so the channel message must outlive this wrapper. The senders below
    // declare the message first and the wrapper second in one scope.
    CChannelMessage& m_message;
};

// Source and target may be the same list, for instance when a payload refers to the list being
// updated; then nothing is copied.
void CopyPlaylist(CHostedPlaylist& to, const CHostedPlaylist& from) {
    if (&to != &from) to = from;
}
}  // namespace

// Fills every part of the output anew, so a used message can be passed in again. The peers keep
// their list order.
void LobbyChannel::BuildHostUpdate(CHostUpdateMessage& out, const CCorventUserID& sender, const CLobbyPeerList& peers,
                                   const CHostedPlaylist& playlist) {
    out.m_sender = sender;
    out.m_uHeader = 0;
    out.m_peers.Clear();
    for (u32 i = 0; i < peers.Count(); ++i) {
        CHostUpdateMessage::SPeer peer;
        peer.m_userId = peers[i].m_user;
        // Only the value 1 counts as ready: a stored 2 would go out as false and come back as 0 in
        // OnHostUpdate.
        peer.m_bFlag = peers[i].m_uReady == 1;
        out.m_peers.PushBack(peer);
    }
    out.m_entries = playlist;
}

// ---- data controller

void LobbyDataController::Report(CDataCollector* collector, u32 code, const IObject* payload) {
    const SLobbyReport report{code, kSessionKey};
    // A listener may be detached by what it does; walk a copy.
    const std::vector<CDataChannelPart*> parts = GetAttachOrder();
    // Attached parts that do not implement the listener interface are passed over. The payload is
    // handed on as a bare pointer, so callers can pass objects from their own stack; a listener
    // must not keep the pointer after it returns.
    for (CDataChannelPart* part : parts)
        if (auto* listener = dynamic_cast<ILobbyChannelListener*>(part)) listener->OnData(collector, report, payload);
}

// Each lookup depends on the one before, and the handlers are registered only when both the
// collector and the table were found.
bool LobbyChannel::AttachToSession() {
    LobbyCollector* collector = Service<LobbyCollector>();
    MultiplayerController* mp = Feature<MultiplayerController>();
    UserMessageDispatcher* dispatcher = mp ? mp->GetMessageDispatcher() : nullptr;
    CSessionMessageHandlers* table = dispatcher ? dispatcher->AddHandlerTable(kSessionKey) : nullptr;
    return collector && table && collector->Register(*table);
}

// Uses GetHandlerTable where attaching uses AddHandlerTable, and does nothing when the collector
// or the table is no longer there.
void LobbyChannel::DetachFromSession() {
    LobbyCollector* collector = Service<LobbyCollector>();
    MultiplayerController* mp = Feature<MultiplayerController>();
    UserMessageDispatcher* dispatcher = mp ? mp->GetMessageDispatcher() : nullptr;
    CSessionMessageHandlers* table = dispatcher ? dispatcher->GetHandlerTable(kSessionKey) : nullptr;
    if (collector && table) collector->Unregister(*table);
}

// ---- collector

LobbyCollector::LobbyCollector() : CDataCollector("LobbyCollector") { Subscribe(true); }

// The delegates hold this object's address, so they have to be gone before it is.
LobbyCollector::~LobbyCollector() { Subscribe(false); }

void LobbyCollector::Subscribe(bool on) {
    using C = LobbyCollector;
    struct SRow {
        const char* name;
        void (C::*handler)(u32, u32, u32, uptr);
    };
    // One table serves both directions, so each delegate removed matches one that was added. The
    // outgoing host update is listed twice: a single post leads to both message 300 and message
    // 302 on the host.
    static constexpr SRow kRows[] = {
        {kSessionStateUpdate, &C::OnSessionState},
        {MultiplayerController::kPlayerJoin, &C::OnPlayerJoin},
        {MultiplayerController::kPlayerLeave, &C::OnPlayerLeave},
        {HostedPlaylistEvents::kOutgoingHostUpdate, &C::OnHostPlaylist},
        {HostedPlaylistEvents::kOutgoingHostUpdate, &C::OnHostPlaylistSend},
        {HostedPlaylistEvents::kOutgoingPeerReadiness, &C::OnPeerReadiness},
        {HostedPlaylistEvents::kOutgoingPeerSongVote, &C::OnPeerSongVote},
    };
    EventManager& events = EventManager::Instance();
    // Repeating a call changes nothing. When the event manager is not initialised the flag stays
    // as it was, so it tells what was really subscribed.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    for (const SRow& row : kRows) {
        if (on)
            events.Subscribe(row.name, EventDelegate(this, row.handler));
        else
            events.Unsubscribe(row.name, EventDelegate(this, row.handler));
    }
    m_bSubscribed = on;
}

// Runs the listeners before it returns. A collector that is not attached to a LobbyDataController
// drops the report.
void LobbyCollector::Raise(u32 code, const IObject* payload) {
    if (auto* controller = dynamic_cast<LobbyDataController*>(GetController())) controller->Report(this, code, payload);
}

// The lists are emptied before the report, so a listener that looks at the collector finds an
// empty lobby. The transmitter has no case for this code, so clearing sends no message.
void LobbyCollector::Reset() {
    CDataCollector::Reset();
    m_playlist.Clear();
    m_peers.Clear();
    Raise(LOBBY_CODE_CLEARED, nullptr);
}

bool LobbyCollector::Register(CSessionMessageHandlers& table) {
    // Both registrations are tried before the results are combined, so false can still mean that
    // one of the two handlers is in place.
    const bool host = table.Register(LobbyMessages::kHostUpdate,
                                     CSessionMessageHandlers::Handler(this, &LobbyCollector::ReadHostUpdate));
    const bool peer = table.Register(LobbyMessages::kPeerState,
                                     CSessionMessageHandlers::Handler(this, &LobbyCollector::ReadPeerState));
    return host && peer;
}

void LobbyCollector::Unregister(CSessionMessageHandlers& table) {
    // Only handlers that are this collector's.
    for (u32 type : {LobbyMessages::kHostUpdate, LobbyMessages::kPeerState}) {
        const CSessionMessageHandlers::Handler* h = table.Find(type);
        if (h && (*h == CSessionMessageHandlers::Handler(this, &LobbyCollector::ReadHostUpdate) ||
                  *h == CSessionMessageHandlers::Handler(this, &LobbyCollector::ReadPeerState)))
            table.Unregister(type);
    }
}

void LobbyCollector::ReadHostUpdate(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    CreateChannelMessage<CHostUpdateMessage>(message, reader, nullptr);
    // The smart pointer owns the message until this function ends, and the handler gets a plain
    // pointer for the length of the call. The handler checks for null itself.
    OnHostUpdate(sender, static_cast<const CHostUpdateMessage*>(message.Get()));
}

void LobbyCollector::ReadPeerState(const SSessionPlayer& sender, u32, CSessionMessageReader& reader) {
    Pointer<CChannelMessage> message;
    CreateChannelMessage<CIdListMessage>(message, reader, nullptr);
    OnPeerState(sender, static_cast<const CIdListMessage*>(message.Get()));
}

void LobbyCollector::OnSessionState(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    if (!change) return;
    // Only the multiplayer session's own handler speaks for the lobby.
    CSessionController* sessions = Service<CSessionController>();
    const CSessionJoinHandler* handler = sessions ? sessions->GetHandler(&kSessionKey) : nullptr;
    if (!handler || change->GetModel() != handler) return;
    // Entering state 12 lists the local player as ready; going from 12 to another state empties
    // the lobby. A change from 12 to 12 takes the first branch, where Add refuses the second
    // listing and the ready flag stays.
    if (change->m_newState == kInSessionState) {
        CMultiplayerEventDataPlayer local;
        if (!LocalPlayer(local.m_tPlayer)) return;
        m_peers.Add(local.m_tPlayer.m_userId, 1);
        Raise(LOBBY_CODE_PLAYER_JOINED, &local);
    } else if (change->m_oldState == kInSessionState) {
        Reset();
    }
}

void LobbyCollector::OnPlayerJoin(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    // Only the host edits its list from join and leave events. Other devices get the whole list in
    // message 300.
    if (!player || !IsActive() || !IsHost()) return;
    m_peers.Add(player->GetPlayer().m_userId, 0);
    Raise(LOBBY_CODE_PLAYER_JOINED, player);
}

void LobbyCollector::OnPlayerLeave(u32, u32 kind, u32, uptr value) {
    const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!player || !IsActive() || !IsHost()) return;
    // The removal comes before the report, because the transmitter builds its message from this
    // list and would otherwise still name the player who left.
    m_peers.Remove(player->GetPlayer().m_userId);
    Raise(LOBBY_CODE_PLAYER_LEFT, player);
}

void LobbyCollector::OnHostPlaylist(u32, u32 kind, u32, uptr value) {
    const auto* update = PayloadAs<CEventData_HostedPlaylist_OutgoingHostPlaylist>(kind, value);
    if (!update || !IsActive()) return;
    CopyPlaylist(m_playlist, update->m_playlist);
    // The entries come from an event, so the vote lists are put in order before they are sent or
    // announced.
    for (u32 i = 0; i < m_playlist.Count(); ++i) HostedPlaylistVotes::Normalise(m_playlist[i]);
    // Two reports with separate readers: the transmitter answers the first with message 300 on the
    // host, and the receiver answers the second by mirroring and announcing the lists. The view on
    // the stack only has to last through the second call.
    Raise(LOBBY_CODE_LOBBY_DATA_TO_SEND, update);
    const CLobbyHostUpdate announced(&m_peers, &m_playlist);
    Raise(LOBBY_CODE_LOBBY_HOST_UPDATED, &announced);
}

void LobbyCollector::OnHostPlaylistSend(u32, u32, u32, uptr) { Raise(LOBBY_CODE_DATA_TO_SEND, nullptr); }

void LobbyCollector::OnPeerReadiness(u32, u32 kind, u32, uptr value) {
    const auto* readiness = PayloadAs<CEventData_HostedPlaylist_OutgoingPeerReadiness>(kind, value);
    // Nothing is stored in the collector here. On a peer the transmitter adds the value to its own
    // state and sends that; on the host it ignores this payload type.
    if (readiness && IsActive()) Raise(LOBBY_CODE_LOBBY_DATA_TO_SEND, readiness);
}

void LobbyCollector::OnPeerSongVote(u32, u32 kind, u32, uptr value) {
    const auto* vote = PayloadAs<CEventData_HostedPlaylist_OutgoingPeerSongVote>(kind, value);
    if (vote && IsActive()) Raise(LOBBY_CODE_LOBBY_DATA_TO_SEND, vote);
}

bool LobbyCollector::OnHostUpdate(const SSessionPlayer& sender, const CHostUpdateMessage* message) {
    if (!message || IsHost()) return false;
    // Only the session's host speaks for the lobby.
    CSessionController* sessions = Service<CSessionController>();
    SSessionPlayer host;
    // Every refusal happens before the lists are touched, so a rejected message leaves the lobby
    // as it was.
    if (!sessions || !sessions->GetHostPeer(&kSessionKey, host) || host.m_userId != sender.m_userId) return false;
    // The message replaces the lobby and is not merged into it. Adding the peers one by one keeps
    // the list's own rules: a user named twice keeps the first flag, and peers beyond ten are left
    // out.
    m_peers.Clear();
    for (u32 i = 0; i < message->m_peers.Count(); ++i)
        m_peers.Add(message->m_peers[i].m_userId, message->m_peers[i].m_bFlag ? 1 : 0);
    m_playlist = message->m_entries;
    for (u32 i = 0; i < m_playlist.Count(); ++i) HostedPlaylistVotes::Normalise(m_playlist[i]);
    const CLobbyHostUpdate announced(&m_peers, &m_playlist);
    Raise(LOBBY_CODE_DATA_RECEIVED, &announced);
    return true;
}

bool LobbyCollector::OnPeerState(const SSessionPlayer& sender, const CIdListMessage* message) {
    if (!message || !IsHost()) return false;
    // The votes are the session sender's, whatever the body claims.
    const CCorventUserID& voter = sender.m_userId;
    if (voter.m_uId == CCorventUserID::kNull) return false;
    const SLobbyPeerState state = SLobbyPeerState::FromMessage(*message);
    // Votes for songs that are not in the play list are skipped. With song 7 listed, {7, 2} casts
    // vote 2 for the sender and {7, 0} withdraws the sender's vote.
    for (u32 i = 0; i < state.m_uVoteCount; ++i)
        if (CHostedPlaylistEntry* entry = HostedPlaylistVotes::FindSong(m_playlist, state.m_aVotes[i].m_iSongId))
            HostedPlaylistVotes::Cast(*entry, voter, state.m_aVotes[i].m_uVote);
    // Find is used and not Add, so a state message cannot put a new player in the lobby.
    if (SLobbyPeer* peer = m_peers.Find(voter)) peer->m_uReady = state.m_uReady == 1 ? 1 : 0;
    const CLobbyHostUpdate announced(&m_peers, &m_playlist);
    Raise(LOBBY_CODE_DATA_RECEIVED, &announced);
    // The transmitter checks for this payload type before it sends message 300, so the peer's
    // change is passed on to the session as a full host update.
    CEventData_HostedPlaylist_OutgoingHostPlaylist outgoing;
    outgoing.m_playlist = m_playlist;
    Raise(LOBBY_CODE_LOBBY_DATA_TO_SEND, &outgoing);
    return true;
}

// ---- transmitter

void LobbyTransmitter::OnData(CDataCollector* collector, const SLobbyReport& report, const IObject* payload) {
    const auto* lobby = dynamic_cast<const LobbyCollector*>(collector);
    // A transmitter whose channel has a crc of 0 sends nothing.
    if (!lobby || GetChannel().m_uCrc == 0) return;
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (!mp) return;
    SSessionPlayer local;
    switch (report.m_uCode) {
        case LOBBY_CODE_PLAYER_JOINED:
        case LOBBY_CODE_PLAYER_LEFT: {
            const auto* player = ObjectAs<CMultiplayerEventDataPlayer>(payload);
            if (!player || !IsHost() || !LocalPlayer(local)) return;
            CHostUpdateMessage message;
            LobbyChannel::BuildHostUpdate(message, local.m_userId, lobby->GetPeers(), lobby->GetPlaylist());
            CLobbyWireMessage wire(LobbyMessages::kHostUpdate, message);
            if (report.m_uCode == LOBBY_CODE_PLAYER_LEFT) {
                // The player who left is gone; those who stay learn of it.
                mp->SendMessageToAll(kSessionKey, wire, SSessionPlayer(), true);
            } else if (player->GetPlayer().m_userId != local.m_userId) {
                // A newcomer alone is sent the current lobby. When the host itself enters the
                // session, the player is the local one and no message goes out.
                mp->SendMessageToPlayer(kSessionKey, wire, player->GetPlayer(), true);
            }
            return;
        }
        case LOBBY_CODE_DATA_TO_SEND: {
            if (!LocalPlayer(local)) return;
            CHostUpdateMessage message;
            LobbyChannel::BuildHostUpdate(message, local.m_userId, lobby->GetPeers(), lobby->GetPlaylist());
            CLobbyWireMessage wire(LobbyMessages::kHostBroadcast, message);
            mp->SendMessageToAll(kSessionKey, wire, SSessionPlayer(), true);
            return;
        }
        case LOBBY_CODE_LOBBY_DATA_TO_SEND: {
            // The same code means different things by role: the host sends the full lobby as
            // message 300, a peer sends its own state as message 301.
            if (!IsHost()) {
                SendPeerState(*lobby, payload);
                return;
            }
            if (!ObjectAs<CEventData_HostedPlaylist_OutgoingHostPlaylist>(payload) || !LocalPlayer(local)) return;
            CHostUpdateMessage message;
            LobbyChannel::BuildHostUpdate(message, local.m_userId, lobby->GetPeers(), lobby->GetPlaylist());
            CLobbyWireMessage wire(LobbyMessages::kHostUpdate, message);
            mp->SendMessageToAll(kSessionKey, wire, SSessionPlayer(), true);
            return;
        }
        default: return;
    }
}

void LobbyTransmitter::SendPeerState(const LobbyCollector& collector, const IObject* payload) {
    CSessionController* sessions = Service<CSessionController>();
    MultiplayerController* mp = Feature<MultiplayerController>();
    SSessionPlayer host, local;
    // Checked before the stored state changes, so a readiness or vote that cannot be sent is not
    // remembered either.
    if (!sessions || !mp || !sessions->GetHostPeer(&kSessionKey, host) || !LocalPlayer(local)) return;
    if (const auto* readiness = ObjectAs<CEventData_HostedPlaylist_OutgoingPeerReadiness>(payload))
        m_ownState.m_uReady = readiness->m_uValue;
    else if (const auto* vote = ObjectAs<CEventData_HostedPlaylist_OutgoingPeerSongVote>(payload))
        m_ownState.SetVote(i32(vote->m_uFirst), vote->m_uSecond);
    else
        return;
    // The state builds up over calls, so each message is complete: after ready 1 and then vote 2
    // on song 7, the second message holds both. Votes on songs no longer listed are dropped here,
    // which also frees room for later ones.
    m_ownState.DropVotesNotIn(collector.GetPlaylist());
    CIdListMessage message;
    message.m_sender = local.m_userId;
    message.m_uHeader = 0;
    m_ownState.ToMessage(message);
    CLobbyWireMessage wire(LobbyMessages::kPeerState, message);
    mp->SendMessageToPlayer(kSessionKey, wire, host, true);
}

// ---- receiver

void LobbyReceiver::OnData(CDataCollector* collector, const SLobbyReport& report, const IObject* payload) {
    const auto* lobby = dynamic_cast<const LobbyCollector*>(collector);
    if (!lobby) return;
    EventManager& events = EventManager::Instance();
    switch (report.m_uCode) {
        case LOBBY_CODE_DATA_RECEIVED:
        case LOBBY_CODE_LOBBY_HOST_UPDATED: {
            const auto* update = ObjectAs<CEventData_HostedPlaylist_IncomingHostUpdate>(payload);
            if (!update) return;
            const auto* view = dynamic_cast<const CLobbyHostUpdate*>(update);
            // The lists named by the payload are preferred; the collector's own are the fallback
            // for an update without a view. Both copies are made before the post, so a listener
            // that asks this receiver sees the new lobby.
            m_peers = view && view->m_pPeers ? *view->m_pPeers : lobby->GetPeers();
            CopyPlaylist(m_playlist, view && view->m_pPlaylist ? *view->m_pPlaylist : lobby->GetPlaylist());
            events.Post(CEventName(HostedPlaylistEvents::kIncomingHostUpdate),
                        SEventArg::Payload(const_cast<IObject*>(payload), kIncomingArg));
            return;
        }
        case LOBBY_CODE_PLAYER_JOINED:
        case LOBBY_CODE_PLAYER_LEFT: {
            m_peers = lobby->GetPeers();
            CopyPlaylist(m_playlist, lobby->GetPlaylist());
            // The payload of these two codes is a player, so a host update is made here, pointing
            // at the receiver's own copies.
            CLobbyHostUpdate announced(&m_peers, &m_playlist);
            events.Post(CEventName(HostedPlaylistEvents::kIncomingHostUpdate),
                        SEventArg::Payload(&announced, kIncomingArg));
            return;
        }
        default: return;
    }
}
