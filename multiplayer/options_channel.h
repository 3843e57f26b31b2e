#pragma once
// The options stream of the multiplayer session: players tell each other
// their options (small records that describe a player to the others), the
// zeruzevura ids the host picked, the first-party session id and the start
// of a round. Four parts, each in the registry:
// - the data controller, which hands every report of its collectors to its
//   listeners in the order they were added;
// - the collector, which turns local events and the peers' messages 200,
//   202, 203 and 205 into reports, and keeps the options that are state so
//   that they go out again at every session start and to every joiner;
// - the transmitter, a listener that sends the local reports to the peers;
// - the receiver, a listener that posts what arrived as events.
//
// Everything runs on the thread that pumps the events; the peers' messages
// arrive on the same thread through the multiplayer controller's message
// dispatcher.
#include "core/base/delegate.h"
#include "core/containers/fixed_array.h"
#include "core/ref/ref_counted.h"
#include "multiplayer/channel_messages.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session_player_events.h"

#include <map>
#include <memory>

class CSessionMessageHandlers;
class CSessionMessageReader;
class MultiplayerController;
class OptionsCollector;

namespace OptionsChannel {
// Every report names the one session of the channel mode.
constexpr u32 kSessionKey = 12345;
constexpr const char* kName = "mp.options";

// What a report is about.
enum ECode : u32 {
    kDataToSend = 1,    // local data the peers must get
    kCleared = 3,       // the collector forgot its session state; no payload
    kRoundReset = 4,
    kPlayerJoined = 5,  // a CMultiplayerEventDataPlayer
    kPlayerLeft = 6,
    kDataReceived = 8,  // data that arrived from a peer
    kSampleSet = 10,
};
struct SReport {
    u32 m_uCode = 0;
    u32 m_uSessionKey = kSessionKey;
};

// The session states 12 to 18 are those of a joined session.
inline bool IsJoined(u32 state) { return state >= 12 && state <= 18; }

constexpr const char* kSessionStateUpdate = "EVENT_P2P_SESSION_STATE_UPDATE";
constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
constexpr const char* kZeruzevuraIdsGenerated = "EVENT_MULTIPLAYER_OPTIONS_ZERUZEVURAIDS_GENERATED";
constexpr const char* kIdentifierGenerated = "EVENT_SESSION_DUPLICATION_IDENTIFIER_GENERATED";
constexpr const char* kOptionChanged = "EVENT_MULTIPLAYER_OPTION_CHANGED";
constexpr const char* kOptionTransmitted = "EVENT_MULTIPLAYER_OPTION_TRANSMITTED";
constexpr const char* kOptionsUpdated = "EVENT_MULTIPLAYER_OPTIONS_UPDATED";
constexpr const char* kRoundStart = "EVENT_MULTIPLAYER_ROUND_START";
constexpr const char* kFirstPartySessionIdReceived = "EVENT_FIRST_PARTY_SESSION_ID_RECEIVED";
constexpr const char* kOptionReceived = "EVENT_MULTIPLAYER_OPTION_RECEIVED";

// Wires the stream's extra links once the shared wiring bound its parts:
// the collector to the data controller and to the session's messages, the
// transmitter and the receiver as the controller's listeners. False when a
// part is missing or the controller has no message dispatcher.
bool Attach(MultiplayerController& mp);
// Undoes Attach.
void Detach(MultiplayerController& mp);
}  // namespace OptionsChannel

// A listener of the options data controller.
class IOptionsListener {
public:
    virtual ~IOptionsListener() = default;
    // Acts only while active; 1 when it did what the report asked.
    virtual u32 OnData(OptionsCollector* collector, const OptionsChannel::SReport& report, IObject* payload) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
};

class OptionsDataController final : public CDataController {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxCollectors = 8;
    static constexpr u32 kMaxListeners = 16;
    OptionsDataController() : CDataController("OptionsDataController") {}

    void SetOwner(void* owner) { m_pOwner = owner; }
    void* GetOwner() const { return m_pOwner; }
    // False when 8 are held or the (key, collector) pair is; the collector
    // then reports to this controller.
    bool AddCollector(u32 key, OptionsCollector* collector);
    // False when the pair is not held; else the collector is deactivated,
    // reset and forgotten.
    bool RemoveCollector(u32 key, OptionsCollector* collector);
    // False when 16 are held or the listener is.
    bool AddListener(IOptionsListener* listener);
    bool RemoveListener(IOptionsListener* listener);
    // Empties the list without telling the listeners.
    void ClearListeners() { m_listeners.Clear(); }
    u32 GetCollectorCount() const { return m_collectors.Count(); }
    u32 GetListenerCount() const { return m_listeners.Count(); }

    // Every listener in order, always for the session key 12345.
    void Report(OptionsCollector* collector, u32 code, IObject* payload);
    // Activates every collector, then every listener; Stop deactivates.
    void Start();
    void Stop();

private:
    struct SCollector {
        u32 m_uKey = 0;
        OptionsCollector* m_pCollector = nullptr;
    };
    void* m_pOwner = nullptr;
    CFixedArray<SCollector, kMaxCollectors> m_collectors;
    CFixedArray<IOptionsListener*, kMaxListeners> m_listeners;
};

class OptionsCollector final : public CDataCollector, public COptionsCollector {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxEntries = 9;
    static constexpr u32 kMapBuckets = 50;
    static constexpr u32 kMessageIds[4] = {200, 202, 203, 205};
    using Report = Delegate<void(OptionsCollector*, u32, IObject*)>;

    // The options kept as state, in the order a map of 50 buckets walks
    // them: by kind modulo 50, then by kind.
    struct SMapOrder {
        bool operator()(u32 a, u32 b) const {
            return a % kMapBuckets != b % kMapBuckets ? a % kMapBuckets < b % kMapBuckets : a < b;
        }
    };
    using OptionMap = std::map<u32, Pointer<COptionsEventData>, SMapOrder>;

    // Subscribes to the session state, player joins, the host's zeruzevura
    // ids, the first-party session id and option changes.
    OptionsCollector();
    ~OptionsCollector() override;

    // Makes the option map; Shutdown drops it.
    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    void Shutdown() override;

    void SetReport(const Report& report) { m_report = report; }
    // Registers the handlers of messages 200, 202, 203 and 205 in that
    // order; false at the first that is refused.
    bool Attach(CSessionMessageHandlers& session);
    // Removes the four; true only when all four were there.
    bool Detach(CSessionMessageHandlers& session);
    // Forgets the zeruzevura ids (the options stay) and reports Cleared.
    void Reset() override;

    u32 GetSessionState() const { return m_uSessionState; }
    bool HasZeruzevuraIds() const { return m_bHasZeruzevuraIds; }
    const ZeruzevuraIdList& GetZeruzevuraIds() const { return m_entries; }
    u32 GetTimeStamp() const { return m_uTimeStamp; }
    const CFirstPartySessionIDAvailable& GetFirstPartySessionId() const { return m_firstPartyId; }
    // Null before Initialise.
    const OptionMap* GetOptions() const { return m_pOptions.get(); }
    // The snapshot of this device's player: the zeruzevura ids and their time.
    void FillSnapshot(COptionsEvent& out, u64 playerId) const;

private:
    void OnSessionStateUpdate(u32, u32 kind, u32, uptr value);
    void OnPlayerJoined(u32, u32 kind, u32, uptr value);
    void OnZeruzevuraIdsGenerated(u32, u32 kind, u32, uptr value);
    void OnIdentifierGenerated(u32, u32 kind, u32, uptr value);
    void OnOptionChanged(u32, u32 kind, u32, uptr value);
    void OnOptionsMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);
    void OnRoundStartMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);
    void OnFirstPartySessionIdMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);
    void OnOptionRecordMessage(const SSessionPlayer& sender, u32, CSessionMessageReader& reader);
    void Emit(u32 code, IObject* payload);
    // Reports the snapshot when the local player's record is there.
    bool SendSnapshot();
    void Subscribe(bool on);

    Report m_report;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uSessionState = 0;
    bool m_bHasZeruzevuraIds = false;
    ZeruzevuraIdList m_entries;
    u32 m_uTimeStamp = 0;
    CFirstPartySessionIDAvailable m_firstPartyId;
    std::unique_ptr<OptionMap> m_pOptions;
    bool m_bSubscribed = false;
};

// Sends the local reports to the session's peers.
class OptionsTransmitter final : public CDataTransmitter, public IOptionsListener {
public:
    static const RegistryTypeInfo kKey;
    OptionsTransmitter() : CDataTransmitter("OptionsTransmitter") {}
    u32 OnData(OptionsCollector* collector, const OptionsChannel::SReport& report, IObject* payload) override;
    void Activate() override { CDataTransmitter::Activate(); }
    void Deactivate() override { CDataTransmitter::Deactivate(); }
    void SetChannel(const SDataChannel& channel) {
        CDataTransmitter::SetChannel(channel);
        m_bChannelSet = true;
    }
    void ClearChannel() {
        CDataTransmitter::ClearChannel();
        m_bChannelSet = false;
    }
    bool IsChannelSet() const { return m_bChannelSet; }

private:
    u32 SendToJoiner(OptionsCollector& collector, IObject* payload);
    bool m_bChannelSet = false;
};

// Posts what arrived from the peers.
class OptionsReceiver final : public CDataReceiver, public IOptionsListener {
public:
    static const RegistryTypeInfo kKey;
    OptionsReceiver() : CDataReceiver("OptionsReceiver") {}
    u32 OnData(OptionsCollector* collector, const OptionsChannel::SReport& report, IObject* payload) override;
    void Activate() override { CDataReceiver::Activate(); }
    void Deactivate() override { CDataReceiver::Deactivate(); }
};
