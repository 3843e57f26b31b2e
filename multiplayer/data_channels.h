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

#include <vector>

class CDataController;

// A named stream: the CRC-32 of its name and the name (at most 63 characters).
struct SDataChannel {
    static constexpr u32 kMaxName = 63;
    u32 m_uCrc = 0;
    CFixedString<kMaxName + 1> m_szName;
    static SDataChannel Named(const char* name);
};

// Gathers what a data controller sends on its stream.
class CDataCollector : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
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
class CDataTransmitter : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
    void SetChannel(const SDataChannel& channel) { m_channel = channel; }
    void ClearChannel() { m_channel = SDataChannel(); }
    const SDataChannel& GetChannel() const { return m_channel; }

private:
    SDataChannel m_channel;
};

// Takes what arrives on a stream.
class CDataReceiver : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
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
    // Detaches both end points and marks the controller stopped.
    void Stop();

    CDataCollector* GetCollector() const { return m_pCollector; }
    CDataTransmitter* GetTransmitter() const { return m_pTransmitter; }
    CDataReceiver* GetReceiver() const { return m_pReceiver; }
    // The end points in the order they were attached.
    const std::vector<const CFeatureStandIn*>& GetAttachOrder() const { return m_aAttached; }
    bool IsStopped() const { return m_bStopped; }

private:
    CDataCollector* m_pCollector = nullptr;
    CDataTransmitter* m_pTransmitter = nullptr;
    CDataReceiver* m_pReceiver = nullptr;
    std::vector<const CFeatureStandIn*> m_aAttached;
    bool m_bStopped = true;
};

class MultiplayerController final : public CFeatureStandIn {
public:
    static constexpr u32 kMaxChannels = 8;
    static const RegistryTypeInfo kKey;
    MultiplayerController() : CFeatureStandIn("MultiplayerController") {}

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
    std::vector<CDataController*> m_aControllers;
    std::vector<SDataChannel> m_aChannels;
    u32 m_uStops = 0;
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
