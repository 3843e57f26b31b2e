#pragma once
// The rivals data channel ("mp.rivals"): once the pairing module found the
// local player's opponent, the two devices greet each other (message 101,
// reliable) and then stream the local player's update record to the rival
// (message 102, unreliable, only when it changed) until the round stops.
//
// The relay turns events and arriving messages into reports; the data
// controller hands each report to the receiver, then the transmitter. Every
// part acts only while its state word is 1 (activated). Game-loop thread
// only.
#include "core/base/types.h"
#include "core/time/ticks.h"
#include "game/payload/payload_records.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session/session_player.h"
#include "multiplayer/session_player_events.h"

class CSessionMessageReader;
class MultiplayerController;

// The report codes of this channel.
enum ERivalsChannelCode : u32 {
    RIVALS_CODE_GREET_ARRIVED = 1,
    RIVALS_CODE_CLEARED = 3,
    RIVALS_CODE_PLAYER_JOINED = 5,
    RIVALS_CODE_PLAYER_LEFT = 6,
    RIVALS_CODE_UPDATE_TO_SEND = 7,
    RIVALS_CODE_DATA_RECEIVED = 8,
    RIVALS_CODE_GREET_TO_SEND = 12,
};

namespace RivalsChannelEvents {
constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;
constexpr const char* kOutgoingUpdate = "EVENT_RIVALS_OUTGOING_PLAYER_UPDATE";
constexpr const char* kStart = "EVENT_RIVALS_START";
constexpr const char* kStop = "EVENT_RIVALS_STOP";
constexpr const char* kMatch = "EVENT_RIVALS_MATCH";
constexpr const char* kGreetTransmitted = "EVENT_RIVALS_GREET_TRANSMITTED";
constexpr const char* kGreetReceived = "EVENT_RIVALS_GREET_RECEIVED";
constexpr const char* kIncomingUpdate = "EVENT_RIVALS_INCOMING_PLAYER_UPDATE";
}  // namespace RivalsChannelEvents

// The greet time a rivals record carries in its two words (low, high).
namespace RivalsGreetTime {
inline u64 Get(const CEventDataRivals& e) { return u64(e.m_uFirst) | (u64(e.m_uSecond) << 32); }
inline void Set(CEventDataRivals& e, u64 time) {
    e.m_uFirst = u32(time);
    e.m_uSecond = u32(time >> 32);
}
}  // namespace RivalsGreetTime

// A rival's sample as this channel reports it: who, the greet time, the
// seconds since the sender's greet and the update record itself.
class CEventDataRivalsUpdate final : public CEventDataRivalsSample {
    ENGINE_TYPE(CEventDataRivalsUpdate)
public:
    f32 m_fElapsed = 0.0f;
    SRemotePlayerUpdate m_tUpdate;
};

// The listener side of a report: the channel's code and the session key.
struct SRivalsReport {
    u32 m_uCode = 0;
    u32 m_uSessionKey = 0;
};

class IRivalsListener {
public:
    virtual ~IRivalsListener() = default;
    // The answer is 1 when the report was handled, 0 when a step was missing.
    virtual u32 OnData(CDataCollector* collector, const SRivalsReport& report, const IObject* payload) = 0;
};

// Counts seconds since its last restart on a monotonic clock.
class CRivalsStopwatch {
public:
    void SetTickSource(ITickSource* ticks) {
        m_pTicks = ticks ? ticks : &SystemTickSource();
        Restart();
    }
    void Restart();
    f64 GetSeconds() const;

private:
    ITickSource* m_pTicks = &SystemTickSource();
    u64 m_uStart = 0;
};

class RivalsDataController final : public CDataController {
public:
    RivalsDataController() : CDataController("RivalsDataController") {}
    static const RegistryTypeInfo kKey;
    // The multiplayer session key, whatever the collector's.
    static constexpr u32 kSessionKey = 12345;
    // Every attached listener, in the order it was attached.
    void Report(CDataCollector* collector, u32 code, const IObject* payload);
    // The parts activated, then the relay's messages attached to the
    // multiplayer controller's session; Stop the reverse.
    void Start();
    void Stop();
};

class RivalsRelay final : public CDataCollector, public CRivalsRelay {
public:
    RivalsRelay();
    ~RivalsRelay() override;
    RivalsRelay(const RivalsRelay&) = delete;
    RivalsRelay& operator=(const RivalsRelay&) = delete;
    static const RegistryTypeInfo kKey;

    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    void Shutdown() override;

    // Handlers of messages 101 and 102 in the session's table; false at the
    // first that could not be added.
    bool Attach(MultiplayerController& controller);
    // True only when both handlers were there.
    bool Detach(MultiplayerController& controller);
    // Forgets the last greeter and reports Cleared.
    void Reset() override;

    bool IsRivalsRunning() const { return m_bRivalsRunning; }
    u64 GetLastGreeter() const { return m_uLastGreeter; }

private:
    void Subscribe(bool on);
    void OnPlayerJoin(u32, u32 kind, u32, uptr value);
    void OnPlayerLeave(u32, u32 kind, u32, uptr value);
    void OnOutgoingUpdate(u32, u32 kind, u32, uptr value);
    void OnStart(u32, u32, u32, uptr);
    void OnStop(u32, u32, u32, uptr);
    void OnMatch(u32, u32 kind, u32, uptr value);
    void OnGreetMessage(const SSessionPlayer& sender, u32 messageId, CSessionMessageReader& reader);
    void OnUpdateMessage(const SSessionPlayer& sender, u32 messageId, CSessionMessageReader& reader);
    void Report(u32 code, const IObject* payload);
    bool IsActive() const { return GetState() == kActive; }

    u64 m_uLastGreeter = 0;
    bool m_bRivalsRunning = false;
    bool m_bSubscribed = false;
};

class RivalsTransmitter final : public CDataTransmitter, public IRivalsListener {
public:
    RivalsTransmitter();
    static const RegistryTypeInfo kKey;
    u32 OnData(CDataCollector* collector, const SRivalsReport& report, const IObject* payload) override;
    void SetTickSource(ITickSource* ticks) { m_stopwatch.SetTickSource(ticks); }

    const SSessionPlayer& GetRival() const { return m_rival; }
    u64 GetGreetTime() const { return m_uGreetTime; }
    const SRemotePlayerUpdate& GetLastSent() const { return m_lastSent; }
    // Whether the update must go out after the last one that did.
    static bool Differs(const SRemotePlayerUpdate& a, const SRemotePlayerUpdate& b);

private:
    u32 SendGreet(const CMultiplayerEventDataPlayer& opponent);
    u32 SendUpdate(const CEventDataRivalsUpdate& sample);
    void Clear();
    bool HasChannel() const { return GetChannel().m_uCrc != 0; }

    SSessionPlayer m_rival;
    SRemotePlayerUpdate m_lastSent;
    u64 m_uGreetTime = 0;
    CRivalsStopwatch m_stopwatch;
};

class RivalsReceiver final : public CDataReceiver, public IRivalsListener {
public:
    RivalsReceiver() : CDataReceiver("RivalsReceiver") {}
    static const RegistryTypeInfo kKey;
    u32 OnData(CDataCollector* collector, const SRivalsReport& report, const IObject* payload) override;

    u64 GetRivalId() const { return m_uRival; }
    f32 GetLastAccepted() const { return m_fLastAccepted; }
    u64 GetGreetTime() const { return m_uGreetTime; }

private:
    u64 m_uRival = 0;
    f32 m_fLastAccepted = 0.0f;
    u64 m_uGreetTime = 0;
};
