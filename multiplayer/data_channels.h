#pragma once
// The parts of the multiplayer controller's named data streams: per stream
// a data controller, the collector that gathers what is sent, the
// transmitter that sends on the stream and the receiver that takes what
// arrives. These are bookkeeping only: which streams there are, and who is
// bound or attached to whom. No data moves through them yet.
#include "core/string/string.h"
#include "game/services/feature_stand_in.h"
#include "game/session/game_to_hud.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/session_summary.h"

#include <vector>

class CDataController;

// A collector, transmitter or receiver of a stream. Its state word is 0 at
// construction, 1 once activated and 2 once deactivated; it acts on
// reports only while it is 1.
class CDataChannelPart : public CFeatureStandIn {
public:
    using CFeatureStandIn::CFeatureStandIn;
    enum EState : u32 { kConstructed = 0, kActive = 1, kInactive = 2 };
    virtual void Activate() { m_uState = kActive; }
    virtual void Deactivate() { m_uState = kInactive; }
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
    // The settings of the session last asked for, and the resets that
    // followed each request.
    void SetHeader(const SessionSummary& settings) { m_tHeader = settings; }
    const SessionSummary& GetHeader() const { return m_tHeader; }
    // A collector with state of its own clears it too.
    virtual void Reset() { ++m_uResets; }
    u32 GetResetCount() const { return m_uResets; }

private:
    friend class CDataController;
    friend class MultiplayerController;
    CDataController* m_pController = nullptr;
    u32 m_uChannel = 0;
    SessionSummary m_tHeader;
    u32 m_uResets = 0;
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
