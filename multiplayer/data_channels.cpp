#include "multiplayer/data_channels.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"
#include "game/session/player_services.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session_records.h"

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
    if (!action) return;
    CMultiplayerEventDataPlayer player;
    player.m_uPlayerID = action->m_tPlayer.m_tUserID.m_uId;
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&player));
}
}  // namespace

MultiplayerController::~MultiplayerController() { Subscribe(false); }

void MultiplayerController::Subscribe(bool on) {
    using C = MultiplayerController;
    static const SEventHandler<C> kEvents[] = {
        {kPeerJoin, &C::OnPeerJoined},
        {kPeerRejoin, &C::OnPeerJoined},
        {kPeerLeave, &C::OnPeerLeft},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void MultiplayerController::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    Subscribe(true);
}

void MultiplayerController::Shutdown() {
    Subscribe(false);
    CFeatureStandIn::Shutdown();
}

void MultiplayerController::OnPeerJoined(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerJoin, kind, value); }

void MultiplayerController::OnPeerLeft(u32, u32 kind, u32, uptr value) { PostPlayer(kPlayerLeave, kind, value); }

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
        EndAllSessions();
        m_uState = kDeactivated;
    }
    return true;
}

bool MultiplayerController::StartSession(const SessionSummary& settings, u32 localUser,
                                         const SessionSizeParameters& size, u32 key) {
    if (!IsActive()) return false;
    auto it = std::find_if(m_aSessions.begin(), m_aSessions.end(), [key](const SSessionEntry& e) { return e.key == key; });
    if (it == m_aSessions.end()) {
        m_aSessions.push_back(SSessionEntry());
        it = m_aSessions.end() - 1;
        it->key = key;
    }
    const u32 players = size.m_auValues[0] + size.m_auValues[1];
    if (players < 1 || players > 12) return false;
    // A user without an online id cannot be matched.
    if (CPlayerServices::Get().GetOnlineUserId(localUser) == 0) return false;
    it->pending = true;
    it->summary = settings;
    it->size = size;
    it->user = localUser;
    ++m_uRequests;
    return true;
}

bool MultiplayerController::GetSessionSummary(SessionSummary& out, u32 key) const {
    for (const SSessionEntry& e : m_aSessions)
        if (e.key == key && e.pending) {
            out = e.summary;
            return true;
        }
    return false;
}

bool MultiplayerController::GetPendingRequest(u32 key, u32* user, SessionSizeParameters* size) const {
    for (const SSessionEntry& e : m_aSessions)
        if (e.key == key && e.pending) {
            if (user) *user = e.user;
            if (size) *size = e.size;
            return true;
        }
    return false;
}

void MultiplayerController::EndAllSessions() {
    ++m_uEndAll;
    for (SSessionEntry& e : m_aSessions) e.pending = false;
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
