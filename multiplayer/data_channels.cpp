#include "multiplayer/data_channels.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"
#include "game/session/player_services.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session_invitation_controller.h"
#include "multiplayer/session/session_notifications.h"

#include <algorithm>

SDataChannel SDataChannel::Named(const char* name) {
    SDataChannel c;
    c.m_szName.Assign(name ? name : "");
    c.m_uCrc = HashName(c.m_szName.c_str()).Value();
    return c;
}

// ---- data controller

bool CDataController::BindCollector(CDataCollector* collector) {
    if (!collector || (m_pCollector && m_pCollector != collector)) return false;
    m_pCollector = collector;
    collector->m_pController = this;
    return true;
}

void CDataController::UnbindCollector(CDataCollector* collector) {
    if (!collector || collector != m_pCollector) return;
    collector->m_pController = nullptr;
    m_pCollector = nullptr;
}

bool CDataController::AttachTransmitter(CDataTransmitter* transmitter) {
    if (!transmitter || m_pTransmitter) return false;
    m_pTransmitter = transmitter;
    m_aAttached.push_back(transmitter);
    m_bDetached = false;
    return true;
}

bool CDataController::AttachReceiver(CDataReceiver* receiver) {
    if (!receiver || m_pReceiver) return false;
    m_pReceiver = receiver;
    m_aAttached.push_back(receiver);
    m_bDetached = false;
    return true;
}

void CDataController::Detach() {
    m_pTransmitter = nullptr;
    m_pReceiver = nullptr;
    m_aAttached.clear();
    m_bDetached = true;
}

void CDataController::Start() {
    ++m_uStarts;
    if (m_pCollector) m_pCollector->Activate();
    for (CDataChannelPart* part : m_aAttached) part->Activate();
}

void CDataController::Stop() {
    ++m_uStops;
    if (m_pCollector) m_pCollector->Deactivate();
    for (CDataChannelPart* part : m_aAttached) part->Deactivate();
}

// ---- multiplayer controller

namespace {
void PostPlayer(const char* event, u32 kind, uptr value) {
    const auto* action = PayloadAs<CEventDataSessionPeerAction>(kind, value);
    if (!action || !action->m_player) return;
    CMultiplayerEventDataPlayer player;
    player.m_tPlayer = *action->m_player;
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&player));
}
}  // namespace

// The registry may be taking its objects down: no look-ups here.
MultiplayerController::~MultiplayerController() { Subscribe(false); }

void MultiplayerController::Subscribe(bool on) {
    using C = MultiplayerController;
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
    CFeatureStandIn::Initialise(heap);
    if (!m_pSessions) m_pSessions = std::make_unique<SessionTable>();
    if (!m_pDispatcher)
        m_pDispatcher =
            std::make_unique<UserMessageDispatcher>(kDispatcherCapacity, kDispatcherCapacity, kDispatcherCapacity);
    Subscribe(true);
    m_pInvitations = MultiplayerRegistry::Service<SessionInvitationController>();
    // The sessions ask the controller, at each use, who may take a reserved
    // place: the invitation controller kept here, when it answers that.
    if (CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>())
        sessions->SetOwnerDelegate(SessionOwnerDelegate(this, &MultiplayerController::ProvideReservedPlaces));
}

ISessionReservedPlaces* MultiplayerController::ProvideReservedPlaces() {
    return dynamic_cast<ISessionReservedPlaces*>(m_pInvitations);
}

void MultiplayerController::ReleaseProvider() {
    CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>();
    if (sessions && sessions->GetOwnerDelegate().GetObject() == this) sessions->SetOwnerDelegate(SessionOwnerDelegate());
}

void MultiplayerController::Shutdown() {
    Subscribe(false);
    ReleaseProvider();
    EndAllSessions();
    if (m_pDispatcher) m_pDispatcher->Clear();
    if (m_pSessions) m_pSessions->clear();
    CFeatureStandIn::Shutdown();
}

void MultiplayerController::OnSessionStateUpdate(u32, u32 kind, u32, uptr value) {
    // The controller follows no session state; the payload is only checked.
    (void)PayloadAs<CEventDataSessionStateChange>(kind, value);
}

void MultiplayerController::OnPeerJoined(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerJoin, kind, value); }

void MultiplayerController::OnPeerLeft(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerLeave, kind, value); }

void MultiplayerController::OnUserMessage(u32, u32 kind, u32, uptr value) {
    const auto* received = PayloadAs<CEventDataSessionUserMessage>(kind, value);
    if (!received || !received->m_reader || !received->m_sender || !FindSessionEntry(kSessionKey) || !m_pDispatcher)
        return;
    CSessionMessageHandlers* table = m_pDispatcher->GetHandlerTable(kSessionKey);
    if (!table) return;
    m_pDispatcher->Dispatch(table, kSessionKey, *received->m_sender, received->m_messageId, *received->m_reader);
}

void MultiplayerController::OnOnlineShutdown(u32, u32, u32, uptr) { Deactivate(); }

void MultiplayerController::OnAverageSortValuesChanged(u32, u32 kind, u32, uptr value) {
    const auto* details = PayloadAs<CEventDataSortValueDetails>(kind, value);
    CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>();
    if (!details || !sessions) return;
    f32 values[4];
    for (u32 i = 0; i < 4; ++i) values[i] = details->m_sortValues[i];
    const u32 key = kSessionKey;
    sessions->SetSortValues(&key, values);
}

MultiplayerSessionEntry* MultiplayerController::FindSessionEntry(u32 key) const {
    if (!m_pSessions) return nullptr;
    auto it = m_pSessions->find(key);
    return it == m_pSessions->end() ? nullptr : it->second.get();
}

MultiplayerSessionEntry* MultiplayerController::CreateSessionEntry(u32 key) {
    if (!m_pSessions) return nullptr;
    auto made = m_pSessions->emplace(key, std::make_unique<MultiplayerSessionEntry>(GetHeap(), key));
    return made.first->second.get();
}

bool MultiplayerController::RegisterDataController(CDataController* controller) {
    if (!controller || HasDataController(controller)) return false;
    m_aControllers.push_back(controller);
    return true;
}

void MultiplayerController::UnregisterDataController(CDataController* controller) {
    m_aControllers.erase(std::remove(m_aControllers.begin(), m_aControllers.end(), controller), m_aControllers.end());
}

bool MultiplayerController::HasDataController(const CDataController* controller) const {
    return std::find(m_aControllers.begin(), m_aControllers.end(), controller) != m_aControllers.end();
}

const SDataChannel* MultiplayerController::FindChannel(u32 crc) const {
    for (const SDataChannel& c : m_aChannels)
        if (c.m_uCrc == crc) return &c;
    return nullptr;
}

bool MultiplayerController::AddChannel(const SDataChannel& channel) {
    if (channel.m_uCrc == 0 || FindChannel(channel.m_uCrc) || m_aChannels.size() >= kMaxChannels) return false;
    m_aChannels.push_back(channel);
    return true;
}

void MultiplayerController::RemoveChannel(u32 crc) {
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
    if (collector && collector->m_uChannel == crc) collector->m_uChannel = 0;
}

bool MultiplayerController::Deactivate() {
    if (m_uState != kDeactivated) {
        if (m_pSessions)
            for (auto& held : *m_pSessions) held.second->m_model.Cancel();
        EndAllSessions();
        m_uState = kDeactivated;
    }
    return true;
}

bool MultiplayerController::StartSession(const SessionSummary& settings, u32 localUser,
                                         const SessionSizeParameters& size, u32 key) {
    if (!IsActive()) return false;
    MultiplayerSessionEntry* entry = FindSessionEntry(key);
    if (!entry) entry = CreateSessionEntry(key);
    if (!entry) return false;
    CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>();
    if (!sessions || !sessions->EnsureSession(&key) ||
        !sessions->IsValidSlotRequest(&key, size.m_auValues[0], size.m_auValues[1]))
        return false;
    // A user without an online id cannot be matched.
    if (CPlayerServices::Get().GetOnlineUserId(localUser) == 0) return false;
    MatchRequest request;
    request.m_tInfo = settings;
    request.m_tSize = size;
    request.m_uLocalUser = localUser;
    entry->m_model.SetPendingRequest(request);
    ++m_uRequests;
    return true;
}

bool MultiplayerController::GetSessionSummary(SessionSummary& out, u32 key) const {
    const MultiplayerSessionEntry* entry = FindSessionEntry(key);
    if (!entry || !entry->m_model.HasPendingRequest()) return false;
    out = entry->m_model.GetPendingRequest().m_tInfo;
    return true;
}

bool MultiplayerController::GetPendingRequest(u32 key, u32* user, SessionSizeParameters* size) const {
    const MultiplayerSessionEntry* entry = FindSessionEntry(key);
    if (!entry || !entry->m_model.HasPendingRequest()) return false;
    if (user) *user = entry->m_model.GetPendingRequest().m_uLocalUser;
    if (size) *size = entry->m_model.GetPendingRequest().m_tSize;
    return true;
}

void MultiplayerController::EndAllSessions() {
    ++m_uEndAll;
    if (CSessionController* sessions = MultiplayerRegistry::Service<CSessionController>()) sessions->LeaveAllSessions();
    if (m_pSessions)
        for (auto& held : *m_pSessions) held.second->m_model.ClearPendingRequest();
}

// ---- the channel modes' streams

namespace {
using MultiplayerRegistry::Feature;
using MultiplayerRegistry::Service;

struct SStream {
    const char* name;
    CDataController* controller;
    CDataCollector* collector;
    CDataTransmitter* transmitter;
    CDataReceiver* receiver;
    bool Complete() const { return controller && collector && transmitter && receiver; }
};

SStream Options() {
    return {MultiplayerDataChannels::kOptions, Feature<OptionsDataController>(), Service<OptionsCollector>(),
            Feature<OptionsTransmitter>(), Feature<OptionsReceiver>()};
}
SStream RealTime() {
    return {MultiplayerDataChannels::kRealTimeSampling, Feature<RealTimeDataController>(),
            Service<RealTimeSampleCollector>(), Feature<RealTimeSampleTransmitter>(), Feature<RealTimeTotem>()};
}
SStream Rivals() {
    return {MultiplayerDataChannels::kRivals, Feature<RivalsDataController>(), Service<RivalsRelay>(),
            Feature<RivalsTransmitter>(), Feature<RivalsReceiver>()};
}
SStream Lobby() {
    return {MultiplayerDataChannels::kHostedPlaylist, Feature<LobbyDataController>(), Service<LobbyCollector>(),
            Feature<LobbyTransmitter>(), Feature<LobbyReceiver>()};
}

bool WireStream(MultiplayerController& mp, const SStream& s, bool receiverFirst) {
    if (!s.Complete()) return false;
    const SDataChannel channel = SDataChannel::Named(s.name);
    // A stream already wired (or a name taken) is not wired a second time.
    if (mp.HasDataController(s.controller) || mp.FindChannel(channel.m_uCrc)) return false;
    mp.RegisterDataController(s.controller);
    mp.AddChannel(channel);
    s.controller->BindCollector(s.collector);
    mp.BindCollector(s.collector, channel.m_uCrc);
    s.transmitter->SetChannel(channel);
    if (receiverFirst) {
        s.controller->AttachReceiver(s.receiver);
        s.controller->AttachTransmitter(s.transmitter);
    } else {
        s.controller->AttachTransmitter(s.transmitter);
        s.controller->AttachReceiver(s.receiver);
    }
    return true;
}

void UnwireStream(MultiplayerController& mp, const SStream& s, bool unbindFromChannel) {
    if (!s.controller || !mp.HasDataController(s.controller)) return;
    const u32 crc = SDataChannel::Named(s.name).m_uCrc;
    // The collector leaves deactivated.
    if (s.collector) s.collector->Deactivate();
    s.controller->UnbindCollector(s.collector);
    s.controller->Detach();
    mp.RemoveChannel(crc);
    if (unbindFromChannel) mp.UnbindCollector(s.collector, crc);
    mp.UnregisterDataController(s.controller);
}
}  // namespace

u32 MultiplayerDataChannels::Wire() {
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (!mp) return 0;
    u32 wired = 0;
    wired += WireStream(*mp, Options(), false);
    wired += WireStream(*mp, RealTime(), false);
    wired += WireStream(*mp, Rivals(), true);
    wired += WireStream(*mp, Lobby(), false);
    return wired;
}

void MultiplayerDataChannels::Unwire() {
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (!mp) return;
    UnwireStream(*mp, Lobby(), false);
    UnwireStream(*mp, RealTime(), true);
    UnwireStream(*mp, Rivals(), false);
    UnwireStream(*mp, Options(), false);
}

void MultiplayerDataChannels::StopController() {
    if (MultiplayerController* mp = Feature<MultiplayerController>()) mp->Stop();
}
