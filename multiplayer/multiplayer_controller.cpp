/*
 * Connects the game to online sessions: requests go down to the session and invitation
 * controllers, and session events come back up as player events or dispatched messages. Initialise
 * must run first, then Activate, since StartSession needs both. StartSession leaves a request in
 * the key's entry, and Update's signals let that entry's agent pick it up. The entries, the
 * listeners and the state are shared by the methods below, while the session controller is fetched
 * from the registry by each method that needs it. Shutdown undoes Initialise and has to come
 * before destruction.
 */
#include "multiplayer/multiplayer_controller.h"

#include "core/event/event_manager.h"
#include "core/memory/alloc_pool.h"
#include "game/payload/payload_cast.h"
#include "game/session/player_services.h"
#include "game/util/event_table.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_notifications.h"
#include "game/services/game_feature_objects.h"
#include "online/sdk/foundation/lk_base64.h"

#include <algorithm>
#include <cstring>

const RegistryTypeInfo MultiplayerController::kKey{"MultiplayerControllerRef_featureTypeInfo"};

namespace {
constexpr u32 kSessionBuckets = 8;

// May answer null, so the result is tested before each use.
CSessionController* Sessions() { return MultiplayerRegistry::Service<CSessionController>(); }

// The invitation controller's sessions: the registry's, at each use.
ISessionController* RegistrySessions() { return Sessions(); }
// One named value for both uses: Initialise installs it, and ReleaseProvider compares against it
// to see whether the source in place is still this one.
const ISessionInvitationController::SessionSource kRegistrySessions =
    ISessionInvitationController::SessionSource::FromFunction(&RegistrySessions);

void PostPlayer(const char* event, u32 kind, uptr value) {
    // A payload of another kind, or one without a player, posts nothing.
    const auto* action = PayloadAs<CEventDataSessionPeerAction>(kind, value);
    if (!action || !action->m_player) return;
    CMultiplayerEventDataPlayer player;
    player.m_tPlayer = *action->m_player;
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&player, SessionEvents::kArgSession));
}

SessionSummary SummaryOf(const CSessionMatchMakingInfo& info) {
    SessionSummary s;
    s.m_uGameMode = u32(info.GetGameMode());
    s.m_uSubGameMode = u32(info.GetSubGameMode());
    s.m_uInstrument = u32(info.GetInstrument());
    s.m_uChannelId = u32(info.GetChannel());
    for (u32 i = 0; i < 4; ++i) {
        s.m_auAttributes[i] = u32(info.GetFilter(i));
        const f32 sort = info.GetSort(i);
        // Copies the float's bits, not its value: a sort value of 1.0 is stored as 0x3F800000,
        // where a cast would give 1. A reader must copy the bits back into a float.
        std::memcpy(&s.m_auSortValues[i], &sort, sizeof sort);
    }
    return s;
}
}  // namespace

MultiplayerController::MultiplayerController() = default;

// The registry may be taking its objects down: no look-ups here.
MultiplayerController::~MultiplayerController() {
    // Unlike Shutdown, this neither leaves the sessions nor takes back the owner delegate, as both
    // need the registry. Shutdown therefore has to run first, or the session controller keeps a
    // delegate bound to a destroyed object. After a Shutdown the map is already empty and
    // DestroyEntries finds nothing to do.
    Subscribe(false);
    DestroyEntries();
}

void MultiplayerController::Subscribe(bool on) {
    using C = MultiplayerController;
    // Join and rejoin share one handler, so the game sees a returning peer as an ordinary player
    // join.
    static const SEventHandler<C> kEvents[] = {
        {kSessionStateUpdate, &C::OnSessionStateUpdate},
        {kPeerJoin, &C::OnPeerJoined},
        {kPeerRejoin, &C::OnPeerJoined},
        {kPeerLeave, &C::OnPeerLeft},
        {kUserMessage, &C::OnUserMessage},
        {kOnlineShutdown, &C::OnOnlineShutdown},
        {kSortValuesChanged, &C::OnAverageSortValuesChanged},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void MultiplayerController::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    // The node allocator, the map and the dispatcher outlive Shutdown, so a later Initialise takes
    // them up again instead of making new ones. The allocator is declared before the map in the
    // class and is thus destroyed after it.
    if (!m_pSessionNodes) {
        m_pSessionNodes = std::make_unique<CHeapNodeAllocator>(HashMap<MultiplayerSessionEntry*>::kNodeSize, heap);
        m_sessions.Init(m_pSessionNodes.get(), kSessionBuckets, heap);
    }
    if (!m_pDispatcher)
        m_pDispatcher =
            std::make_unique<UserMessageDispatcher>(kDispatcherCapacity, kDispatcherCapacity, kDispatcherCapacity);
    Subscribe(true);
    m_pInvitations = MultiplayerRegistry::Service<CSessionInvitationController>();
    if (m_pInvitations) m_pInvitations->SetSessionSource(kRegistrySessions);
    // The sessions ask the controller, at each use, who may take a reserved
    // place: the invitation controller kept here.
    if (CSessionController* sessions = Sessions())
        sessions->SetOwnerDelegate(SessionOwnerDelegate(this, &MultiplayerController::ProvideReservedPlaces));
    // CreateSessionEntry refuses to work until this is set, because it needs the heap and the map
    // prepared above.
    m_bInitialised = true;
}

// Called by the session controller through the owner delegate; null when Initialise found no
// invitation controller.
ISessionReservedPlaces* MultiplayerController::ProvideReservedPlaces() { return m_pInvitations; }

// Takes back only what is still this controller's: a delegate bound to another object, or a
// different session source, stays in place. The invitation controller is looked up again instead
// of used through m_pInvitations, so one that has left the registry is not touched.
void MultiplayerController::ReleaseProvider() {
    CSessionController* sessions = Sessions();
    if (sessions && sessions->GetOwnerDelegate().GetObject() == this) sessions->SetOwnerDelegate(SessionOwnerDelegate());
    CSessionInvitationController* invitations = MultiplayerRegistry::Service<CSessionInvitationController>();
    if (invitations && invitations->GetSessionSource() == kRegistrySessions)
        invitations->SetSessionSource(ISessionInvitationController::SessionSource());
    m_pInvitations = nullptr;
}

void MultiplayerController::Shutdown() {
    // Unsubscribing comes first, so that events raised while the sessions end no longer reach the
    // handlers. The sessions are left before the owner delegate is withdrawn, and the entries go
    // last.
    Subscribe(false);
    EndAllSessions();
    ReleaseProvider();
    if (m_pDispatcher) m_pDispatcher->Clear();
    DestroyEntries();
    m_bInitialised = false;
}

void MultiplayerController::DestroyEntries() {
    // The map holds bare pointers, so each entry must be destroyed before Clear forgets it. In
    // between, the map's pointers are stale and must not be followed.
    m_sessions.ForEach([](u32, MultiplayerSessionEntry* const& entry) { MultiplayerSessionEntry::Destroy(entry); });
    m_sessions.Clear();
}

void MultiplayerController::Update(f32 timeStep) {
    // Seconds become whole milliseconds, with the fraction cut off: 0.0166 gives 16 and 0.0005
    // gives 0. Negative steps are raised to 0 first, since converting a negative float to an
    // unsigned integer is undefined.
    const u32 signal = u32(std::max(timeStep, 0.0f) * 1000.0f);
    m_sessions.ForEach([signal](u32, MultiplayerSessionEntry* const& entry) { entry->m_agent.Signal(signal); });
}

// ---- listeners

bool MultiplayerController::AddListener(CDataController* listener) {
    // A listener held twice would have its collector given the header and reset twice by
    // StartSession.
    if (!listener || HasListener(listener)) return false;
    return m_listeners.PushBack(listener);
}

bool MultiplayerController::RemoveListener(CDataController* listener) {
    const i32 at = FindSlotIndex(m_listeners, listener);
    if (at < 0) return false;
    // Indices passed to GetListener shift: with three listeners, removing index 1 makes the former
    // index 2 the new index 1.
    m_listeners.EraseAt(u32(at));
    return true;
}

bool MultiplayerController::HasListener(const CDataController* listener) const {
    for (const CDataController* held : m_listeners)
        if (held == listener) return true;
    return false;
}

// ---- state

bool MultiplayerController::Deactivate() {
    // Also runs from the constructed state, not only from the active one. The entries stay in the
    // map, so after another Activate, StartSession reuses them.
    if (m_uState != kDeactivated) {
        m_sessions.ForEach([](u32, MultiplayerSessionEntry* const& entry) {
            entry->m_model.Cancel();
            // A request the agent has not taken would start matchmaking
            // again after the deactivation.
            entry->m_model.ClearPendingRequest();
        });
        EndAllSessions();
        m_uState = kDeactivated;
    }
    return true;
}

// ---- sessions

MultiplayerSessionEntry* MultiplayerController::FindSessionEntry(u32 key) const {
    // FindValue points at the map's slot, which holds the entry's pointer. The entry itself is
    // what is returned, and it lives until DestroyEntries.
    MultiplayerSessionEntry* const* found = m_sessions.FindValue(key);
    return found ? *found : nullptr;
}

MultiplayerSessionEntry* MultiplayerController::CreateSessionEntry(u32 key) {
    if (!m_bInitialised) return nullptr;
    MultiplayerSessionEntry* entry = MultiplayerSessionEntry::Create(m_pHeap, key);
    if (!entry) return nullptr;
    // When the insert fails nothing else holds the entry, so it is destroyed here. StartAgent
    // comes after the insert, so the agent of a rejected entry never starts.
    if (!m_sessions.Insert(key, entry)) {
        MultiplayerSessionEntry::Destroy(entry);
        return nullptr;
    }
    entry = FindSessionEntry(key);
    entry->StartAgent();
    return entry;
}

bool MultiplayerController::StartSession(const SessionSummary& settings, u32 localUser,
                                         const SessionSizeParameters& size, u32 key) {
    // Every check comes before SetPendingRequest, so a call that returns false places no request.
    // The settings go only to the listeners' collectors; the request's session info comes from the
    // query generator.
    if (!IsActive()) return false;
    MultiplayerSessionEntry* entry = FindSessionEntry(key);
    if (!entry) entry = CreateSessionEntry(key);
    if (!entry) return false;
    // The order within the condition matters: the slot question concerns the key's session, so
    // EnsureSession must have succeeded before it is asked.
    CSessionController* sessions = Sessions();
    if (!sessions || !sessions->EnsureSession(&key) ||
        !sessions->IsValidSlotRequest(&key, size.m_auValues[0], size.m_auValues[1]))
        return false;
    // Without the generator there is no session to publish nor to look for.
    const MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>();
    if (!generator) return false;
    const MatchMakingVersion* version = MatchMakingVersion::Find();
    MatchRequest request;
    // A missing version does not stop the request; it then carries version 0.0.
    request.m_info = CSessionMatchMakingInfo(version ? version->m_uMajor : 0, version ? version->m_uMinor : 0);
    generator->FillSessionInfo(request.m_info, request.m_name);
    // A user without an online id cannot be matched.
    if (CPlayerServices::Get().GetOnlineUserId(localUser) == 0) return false;
    entry->m_model.SetSessionName(MatchMakingQueryGenerator::BuildSessionName().c_str());
    // Sizes of {6, 2, 1} ask for six open and two reserved places with one local player. The slot
    // check above looked at the first two values only.
    request.m_slots.m_openCapacity = size.m_auValues[0];
    request.m_slots.m_reservedCapacity = size.m_auValues[1];
    request.m_slots.m_localPlayers = size.m_auValues[2];
    request.m_localUser = i32(localUser);
    // Nothing after this can fail. Listeners without a collector are passed over.
    entry->m_model.SetPendingRequest(request);
    for (CDataController* listener : m_listeners) {
        if (CDataCollector* collector = listener->GetCollector()) {
            collector->SetHeader(settings);
            collector->Reset();
        }
    }
    return true;
}

const CSessionMatchMakingInfo* MultiplayerController::JoinedSessionInfo(u32 key) const {
    CSessionController* sessions = Sessions();
    const CSessionJoinHandler* handler = sessions ? sessions->GetHandler(&key) : nullptr;
    // The test is a range over the enum's order, both ends included, so inserting or moving
    // session states changes what counts as joined.
    if (!handler || handler->GetState() < ESESSIONSTATE_TICKING ||
        handler->GetState() > ESESSIONSTATE_CHANGING_PARAMETERS)
        return nullptr;
    // Points at the handler's own info, not at a copy, so it must not be kept beyond the handler's
    // life. The name from GetSessionName has the same limit.
    return &handler->GetSessionInfo();
}

bool MultiplayerController::GetSessionSummary(SessionSummary& out, u32 key) const {
    const CSessionMatchMakingInfo* info = JoinedSessionInfo(key);
    if (!info) {
        const MultiplayerSessionEntry* entry = FindSessionEntry(key);
        // Only a request the agent has already taken counts. Straight after StartSession the
        // request is still pending, so without a joined session the answer is false and out stays
        // untouched.
        if (entry && entry->m_model.HasCurrentRequest()) info = &entry->m_model.GetCurrentRequest().m_info;
    }
    if (!info) return false;
    out = SummaryOf(*info);
    return true;
}

bool MultiplayerController::IsSessionConnected(u32 key) const {
    CSessionController* sessions = Sessions();
    return sessions && sessions->IsEstablished(&key);
}

const char* MultiplayerController::GetSessionName(u32 key) const {
    const CSessionMatchMakingInfo* info = JoinedSessionInfo(key);
    return info ? info->GetName() : nullptr;
}

bool MultiplayerController::GetSessionId(u64& out, u32 key) const {
    CSessionController* sessions = Sessions();
    return sessions && sessions->GetPublishedSessionId(&key, out);
}

bool MultiplayerController::GetSessionIdText(CString& out, u32 key) const {
    u64 id = 0;
    if (!GetSessionId(id, key) || out.Capacity() < kSessionIdTextCapacity) return false;
    // The id's eight bytes, first byte lowest, as the session controller gives them.
    u8 bytes[8];
    // Shifting makes the text independent of the machine's byte order. The id 0x0102030405060708
    // becomes the bytes 08 07 06 05 04 03 02 01 and the text CAcGBQQDAgE=.
    for (u32 i = 0; i < 8; ++i) bytes[i] = u8(id >> (8 * i));
    char text[kSessionIdTextCapacity] = {};
    lkBase64::encode(bytes, sizeof bytes, text, sizeof text);
    return out.Assign(text);
}

// The key's entry stays in the table, and a later StartSession for the key uses it again.
void MultiplayerController::LeaveSession(u32 key) {
    if (CSessionController* sessions = Sessions()) sessions->LeaveSession(&key);
}

void MultiplayerController::EndAllSessions() {
    if (CSessionController* sessions = Sessions()) sessions->LeaveAllSessions();
}

bool MultiplayerController::GetLocalPlayer(u32 key, SSessionPlayer& out) const {
    CSessionController* sessions = Sessions();
    return sessions && sessions->FindPeer(&key, out);
}

const SessionPlayerList* MultiplayerController::GetSessionPlayers(u32 key) const {
    CSessionController* sessions = Sessions();
    return sessions ? sessions->GetPeers(&key) : nullptr;
}

bool MultiplayerController::FindPlayerByUserId(SSessionPlayer& out, const CCorventUserID& userId, u32 key) const {
    const SessionPlayerList* players = GetSessionPlayers(key);
    // A missing session controller or player list counts as not found.
    return players && SessionPlayers::FindByUserId(*players, out, userId);
}

bool MultiplayerController::FindPlayerBySlot(SSessionPlayer& out, u32 slot, u32 key) const {
    const SessionPlayerList* players = GetSessionPlayers(key);
    return players && SessionPlayers::FindByAnnouncedIndex(*players, out, slot);
}

bool MultiplayerController::SendMessageToPlayer(u32 key, IMultiplayerMessage& message, const SSessionPlayer& player,
                                                bool reliable) {
    CSessionController* sessions = Sessions();
    if (!FindSessionEntry(key) || !sessions) return false;
    // The envelope refers to the caller's message by pointer, so the message has to stay alive
    // during the send.
    CSessionUserMessage envelope(message.GetMessageType(), &message);
    return sessions->SendToPeer(&key, envelope, player, reliable);
}

bool MultiplayerController::SendMessageToAll(u32 key, IMultiplayerMessage& message, const SSessionPlayer& player,
                                             bool reliable) {
    CSessionController* sessions = Sessions();
    if (!FindSessionEntry(key) || !sessions || !sessions->HasSession(&key) || message.GetMessageType() == 0)
        return false;
    CSessionUserMessage envelope(message.GetMessageType(), &message);
    // The null id stands for nobody: the pointer passed on is then null and no peer is skipped.
    const bool leaveOut = player.m_userId.m_uId != CCorventUserID::kNull;
    sessions->SendToAllPeers(&key, envelope, leaveOut ? &player.m_userId : nullptr, reliable);
    // The result says that the message was handed over, not that each peer got it.
    return true;
}

// ---- invitations

void MultiplayerController::AcceptInvitation(u32 key) {
    CSessionController* sessions = Sessions();
    // Does nothing, without telling the caller, when the session or the invitation controller is
    // missing.
    if (sessions && sessions->HasSession(&key) && m_pInvitations) m_pInvitations->CreateInviteRequest(key);
}

bool MultiplayerController::Invite(u32 key, const SSessionPlayer& player, const IMultiplayerInvite& invite,
                                   bool forward) {
    CSessionController* sessions = Sessions();
    if (key != invite.GetSessionKey() || !sessions || !sessions->HasSession(&key) || !m_pInvitations) return false;
    u8 buffer[IMultiplayerInvite::kBufferSize] = {};
    // Write is implemented by the game, so its count is capped at the buffer's size: an answer of
    // 300 becomes 280, and Assign does not read past the end.
    const u32 written = std::min(invite.Write(buffer, sizeof buffer), u32(sizeof buffer));
    SSessionInviteAttachment attachment;
    attachment.Assign(buffer, written);
    // Both ways carry the same attachment. A response goes to the single player directly, a
    // forwarded invitation through the list call with a list of one.
    if (!forward) return m_pInvitations->InviteUser(key, player.m_userId, &attachment);
    SessionInvitees invitees;
    invitees.PushBack(player.m_userId);
    return m_pInvitations->InviteUsers(key, invitees, &attachment);
}

bool MultiplayerController::RespondToInvitation(u32 key, const SSessionPlayer& player,
                                                const IMultiplayerInvite& invite) {
    return Invite(key, player, invite, false);
}

bool MultiplayerController::ForwardInvitation(u32 key, const SSessionPlayer& player,
                                              const IMultiplayerInvite& invite) {
    return Invite(key, player, invite, true);
}

// ---- events

void MultiplayerController::OnSessionStateUpdate(u32, u32 kind, u32, uptr value) {
    // The controller follows no session state; the payload is only checked.
    (void)PayloadAs<CEventDataSessionStateChange>(kind, value);
}

void MultiplayerController::OnPeerJoined(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerJoin, kind, value); }

void MultiplayerController::OnPeerLeft(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerLeave, kind, value); }

void MultiplayerController::OnUserMessage(u32, u32 kind, u32, uptr value) {
    const auto* received = PayloadAs<CEventDataSessionUserMessage>(kind, value);
    // The reader and the sender are dereferenced below, so both must be present. Messages arriving
    // before the channel session has an entry are dropped, as are those for which the dispatcher
    // has no handler table.
    if (!received || !received->m_reader || !received->m_sender || !FindSessionEntry(kSessionKey) || !m_pDispatcher)
        return;
    CSessionMessageHandlers* table = m_pDispatcher->GetHandlerTable(kSessionKey);
    if (!table) return;
    m_pDispatcher->Dispatch(table, kSessionKey, *received->m_sender, received->m_messageId, *received->m_reader);
}

// From here on StartSession answers false until Activate is called again.
void MultiplayerController::OnOnlineShutdown(u32, u32, u32, uptr) { Deactivate(); }

void MultiplayerController::OnAverageSortValuesChanged(u32, u32 kind, u32, uptr value) {
    const auto* details = PayloadAs<CEventDataSortValueDetails>(kind, value);
    CSessionController* sessions = Sessions();
    if (!details || !sessions) return;
    f32 values[4];
    for (u32 i = 0; i < 4; ++i) values[i] = details->m_sortValues[i];
    // SetSortValues takes the key by address, hence the local copy of the constant.
    const u32 key = kSessionKey;
    sessions->SetSortValues(&key, values);
}

// ---- the data channels' streams

const SDataChannel* MultiplayerController::FindChannel(u32 crc) const {
    for (const SDataChannel& c : m_aChannels)
        if (c.m_uCrc == crc) return &c;
    return nullptr;
}

u32 MultiplayerController::GetChannelCount() const { return u32(m_aChannels.size()); }

bool MultiplayerController::AddChannel(const SDataChannel& channel) {
    // A crc of 0 is refused because 0 in a collector's m_uChannel means that it is bound to no
    // stream.
    if (channel.m_uCrc == 0 || FindChannel(channel.m_uCrc) || m_aChannels.size() >= kMaxChannels) return false;
    m_aChannels.push_back(channel);
    return true;
}

void MultiplayerController::RemoveChannel(u32 crc) {
    // An unknown crc removes nothing, and the remaining channels keep their order. Collectors
    // bound to the stream are not changed here; UnbindCollector releases them and works even after
    // the stream has gone.
    m_aChannels.erase(std::remove_if(m_aChannels.begin(), m_aChannels.end(),
                                     [crc](const SDataChannel& c) { return c.m_uCrc == crc; }),
                      m_aChannels.end());
}

bool MultiplayerController::BindCollector(CDataCollector* collector, u32 crc) {
    if (!collector || !FindChannel(crc)) return false;
    collector->m_uChannel = crc;
    return true;
}

void MultiplayerController::UnbindCollector(CDataCollector* collector, u32 crc) {
    // Clears the binding only if it is still to this stream: a collector since bound to another
    // one keeps its new binding when a late unbind for the old crc arrives.
    if (collector && collector->m_uChannel == crc) collector->m_uChannel = 0;
}
