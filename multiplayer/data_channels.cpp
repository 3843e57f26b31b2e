/*
 * Connects the four data streams of the channel modes (options, real-time samples, rivals and
 * lobby) to the multiplayer controller and takes them off again. Each stream is a CDataController
 * with a collector, a transmitter and a receiver, and its channel is identified by the hash of its
 * name. Wire makes the data controllers listeners of the multiplayer controller; their Start and
 * Stop then switch the collector and the attached parts on and off. Being a listener is also the
 * mark by which Wire and Unwire tell whether a stream is connected.
 */
#include "multiplayer/data_channels.h"

#include "core/hash/hash_name.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/rivals/rivals_channel.h"

#include <algorithm>

SDataChannel SDataChannel::Named(const char* name) {
    SDataChannel c;
    c.m_szName.Assign(name ? name : "");
    // Hashed from the stored text, so name and hash agree. The same name gives the same hash each
    // time, which is how UnwireStream finds the channel again.
    c.m_uCrc = HashName(c.m_szName.c_str()).Value();
    return c;
}

// ---- data controller

bool CDataController::BindCollector(CDataCollector* collector) {
    // Binding the same collector again succeeds; a different one is refused until the first is
    // unbound.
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
    // Unlike a collector, a transmitter is refused even when it is the one already attached, so it
    // cannot enter m_aAttached twice and be activated twice.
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

// Forgets the parts without deactivating them, and leaves the collector bound. A later Stop no
// longer reaches the transmitter or the receiver.
void CDataController::Detach() {
    m_pTransmitter = nullptr;
    m_pReceiver = nullptr;
    m_aAttached.clear();
    m_bDetached = true;
}

void CDataController::Start() {
    ++m_uStarts;
    if (m_pCollector) m_pCollector->Activate();
    // Parts follow the collector in the order they were attached; Stop uses the same order, not
    // the reverse.
    for (CDataChannelPart* part : m_aAttached) part->Activate();
}

void CDataController::Stop() {
    ++m_uStops;
    if (m_pCollector) m_pCollector->Deactivate();
    for (CDataChannelPart* part : m_aAttached) part->Deactivate();
}

// ---- the channel modes' streams

namespace {
using MultiplayerRegistry::Feature;
using MultiplayerRegistry::Service;

// The parts of one stream, looked up anew at each use. Any pointer may be null, and a stream
// lacking one is not wired at all.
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
    if (mp.HasListener(s.controller) || mp.FindChannel(channel.m_uCrc)) return false;
    if (!mp.AddListener(s.controller)) return false;
    mp.AddChannel(channel);
    s.controller->BindCollector(s.collector);
    mp.BindCollector(s.collector, channel.m_uCrc);
    // Set before the transmitter is attached, because from then on Start can activate it.
    s.transmitter->SetChannel(channel);
    // The order of attaching becomes the order of activation. For the rivals that is collector,
    // receiver, transmitter.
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
    // A stream that was never wired, or is unwired already, is left alone, so Unwire can follow a
    // partial Wire or be repeated.
    if (!s.controller || !mp.HasListener(s.controller)) return;
    const u32 crc = SDataChannel::Named(s.name).m_uCrc;
    // The collector leaves deactivated.
    if (s.collector) s.collector->Deactivate();
    s.controller->UnbindCollector(s.collector);
    s.controller->Detach();
    mp.RemoveChannel(crc);
    if (unbindFromChannel) mp.UnbindCollector(s.collector, crc);
    mp.RemoveListener(s.controller);
}
}  // namespace

u32 MultiplayerDataChannels::Wire() {
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (!mp) return 0;
    u32 wired = 0;
    // The extra attachment is made only when this call wired the stream, so calling Wire again
    // does not repeat it. The lobby below follows the same rule.
    if (WireStream(*mp, Options(), false)) {
        ++wired;
        OptionsChannel::Attach(*mp);
    }
    wired += WireStream(*mp, RealTime(), false);
    wired += WireStream(*mp, Rivals(), true);
    if (WireStream(*mp, Lobby(), false)) {
        ++wired;
        LobbyChannel::AttachToSession();
    }
    return wired;
}

void MultiplayerDataChannels::Unwire() {
    MultiplayerController* mp = Feature<MultiplayerController>();
    if (!mp) return;
    // Asked before the lobby stream is unwired, since afterwards its controller is no longer a
    // listener and the session would stay attached.
    if (mp->HasListener(Lobby().controller)) LobbyChannel::DetachFromSession();
    UnwireStream(*mp, Lobby(), false);
    UnwireStream(*mp, RealTime(), true);
    UnwireStream(*mp, Rivals(), false);
    OptionsChannel::Detach(*mp);
    UnwireStream(*mp, Options(), false);
}

void MultiplayerDataChannels::StopController() {
    if (MultiplayerController* mp = Feature<MultiplayerController>()) mp->Stop();
}
