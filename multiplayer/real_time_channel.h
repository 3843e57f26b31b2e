#pragma once
// The real-time sample stream ("mp.real_time_sampling"): while a song is
// played every device samples its local players, sends the sample to the
// peers at most ten times a second and only when it changed, and keeps the
// latest sample of every player of the session in the real-time totem, which
// hands them out as player entries for the rankings.
//
// Game-loop thread only.
#include "core/base/delegate.h"
#include "core/time/ticks.h"
#include "game/payload/track_payloads.h"
#include "multiplayer/channel_messages.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/player_entry.h"
#include "multiplayer/session_player_events.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

class CSessionMessageReader;
class MultiplayerController;

// The fields of a sample, by their meaning.
namespace RealTimeSamples {
inline f32 Clock(const SRealTimeSample& s) { return s.m_aEntries[0].m_fValue; }
inline f32 Reserved(const SRealTimeSample& s) { return s.m_aEntries[1].m_fValue; }
// Values 1 to 4: the score, the streak value, the notes-hit percentage and
// the result value.
inline u32 Value(const SRealTimeSample& s, u32 i) {
    const SRealTimeSampleEntry& e = s.m_aEntries[i / 2];
    return i % 2 ? e.m_uSecond : e.m_uFirst;
}
inline bool Flag(const SRealTimeSample& s) { return s.m_uFlags != 0; }
SRealTimeSample Make(f32 clock, u32 v1, u32 v2, u32 v3, u32 v4, bool flag, f32 reserved = 0.0f);
}  // namespace RealTimeSamples

// The round the samples belong to: the song announced by the last round
// reset.
struct SRealTimeRound {
    static constexpr u32 kMaxName = 31;
    u32 m_uId = 0xFFFFFFFFu;
    CFixedString<kMaxName + 1> m_szName;
    u32 m_uValue = 0;  // the CRC-32 of the name
    u32 m_uSecond = 0;
    u8 m_bSet = 0;
};

namespace RealTimeCodes {
constexpr u32 kCleared = 3;
constexpr u32 kRoundReset = 4;
constexpr u32 kPlayerJoined = 5;
constexpr u32 kPlayerLeft = 6;
constexpr u32 kDataReceived = 8;
constexpr u32 kSampleSet = 10;
}  // namespace RealTimeCodes

// What a listener of the stream's data controller is told: the code and the
// session key (always the multiplayer session's).
struct SRealTimeReport {
    u32 m_uCode = 0;
    u32 m_uSessionKey = 0;
};

// A listener of the stream's data controller.
class IRealTimeListener {
public:
    virtual ~IRealTimeListener() = default;
    virtual u32 OnData(const IObject* collector, const SRealTimeReport& report, const IObject* payload) = 0;
};

// ---- the collector

class RealTimeSampleCollector final : public CDataCollector, public CRealTimeSampleCollector {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxSamples = 3;
    static constexpr const char* kShuttingDown = "EVENT_MULTIPLAYER_SHUTTING_DOWN";
    static constexpr const char* kEndOfTrack = "EVENT_GEMSTREAM_END_OF_TRACK_SECTIONMARKER_HIT";
    static constexpr const char* kRoundReset = "EVENT_MULTIPLAYER_ROUND_RESET";
    static constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
    static constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;

    RealTimeSampleCollector();
    ~RealTimeSampleCollector() override;

    // Keeps the heap and subscribes.
    void Initialise(IAllocPool* heap) override;
    // The registry's per-frame update samples.
    void Update(f32) override { Sample(); }
    // Unsubscribes, leaves the session's message table and forgets the
    // sample source.
    void Shutdown() override;

    // Activation also takes up message 1 of the channel session.
    void Activate() override;
    void Deactivate() override;
    bool IsActive() const { return GetState() == kActive; }
    // Reports Cleared.
    void Reset() override;

    // The handler of message 1 in the controller's table of the session.
    bool Attach(MultiplayerController& controller);
    // True when the handler was there.
    bool Detach(MultiplayerController& controller);

    // The local players' samples of this frame, reported as one set; 1 when
    // a set was reported.
    u32 Sample();

    u32 GetRoundValue() const { return m_round.m_uValue; }
    const SRealTimeRound& GetRound() const { return m_round; }
    bool IsSampling() const { return m_bSampling; }
    bool HasSampleSource() const { return bool(m_source); }

    // Message 1 from a peer: the reader stands at the message.
    void OnSampleMessage(const SSessionPlayer& sender, u32 messageId, CSessionMessageReader& reader);
    // 1 when reported as received.
    u32 Receive(const CRealTimeSampleMessage& message);

private:
    void Subscribe(bool on);
    void OnShuttingDown(u32, u32, u32, uptr);
    void OnEndOfTrack(u32, u32, u32, uptr);
    void OnRoundReset(u32, u32 kind, u32, uptr value);
    void OnPlayerJoin(u32, u32 kind, u32, uptr value);
    void OnPlayerLeave(u32, u32 kind, u32, uptr value);
    void Report(u32 code, const IObject* payload);

    SRealTimeRound m_round;
    CEventDataMultiplayerRoundReset::SampleSource m_source;
    bool m_bSampling = false;
    bool m_bSubscribed = false;
    MultiplayerController* m_pAttached = nullptr;
};

// ---- the transmitter

class RealTimeSampleTransmitter final : public CDataTransmitter, public IRealTimeListener {
public:
    static const RegistryTypeInfo kKey;
    static constexpr f64 kMinimumInterval = 0.1;
    static constexpr f32 kClockThreshold = 0.1f;

    RealTimeSampleTransmitter() : CDataTransmitter("RealTimeSampleTransmitter") { Restart(); }
    // The clock the stopwatch reads (the monotonic clock unless given).
    void SetTickSource(ITickSource* source) {
        m_pTicks = source ? source : &SystemTickSource();
        Restart();
    }
    u32 OnData(const IObject* collector, const SRealTimeReport& report, const IObject* payload) override;
    const SRealTimeSample& GetLastSent() const { return m_lastSent; }

private:
    void Restart();
    f64 Elapsed();

    ITickSource* m_pTicks = &SystemTickSource();
    u64 m_uStartTick = 0;
    SRealTimeSample m_lastSent;
};

// ---- the totem

// One player of the totem with the latest sample. Shared: a reader that
// holds an entry keeps it after the player leaves.
struct RealTimeTotemEntry {
    SSessionPlayer m_player;
    SRealTimeSample m_sample;
    void Reset() { m_sample = SRealTimeSample(); }
    // "name id=... (role)"
    void Describe(CFixedString<128>& out) const;
};

class RealTimeTotem;

// Walks the totem's players in map order: bucket 0 to 9, within a bucket by
// ascending hash.
class RealTimeTotemIterator {
public:
    bool IsValid() const { return m_pBuckets && m_uBucket < kBuckets; }
    void Next();
    PlayerEntry GetPlayerEntry() const;
    const RealTimeTotemEntry* GetEntry() const { return IsValid() ? m_at->second.get() : nullptr; }

private:
    friend class RealTimeTotem;
    static constexpr u32 kBuckets = 10;
    using Bucket = std::map<u32, std::shared_ptr<RealTimeTotemEntry>>;
    void Settle();
    const std::array<Bucket, kBuckets>* m_pBuckets = nullptr;
    u32 m_uBucket = kBuckets;
    Bucket::const_iterator m_at;
};

class RealTimeTotem final : public CDataReceiver, public IRealTimeListener {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kBuckets = 10;

    RealTimeTotem() : CDataReceiver("RealTimeTotem") {}
    void Initialise(IAllocPool* heap) override;
    // Releases every entry and forgets the map.
    void Shutdown() override;

    u32 OnData(const IObject* collector, const SRealTimeReport& report, const IObject* payload) override;

    // The hash of a player: the exclusive or of the id's halves.
    static u32 Hash(const CCorventUserID& id) { return id.Low() ^ id.High(); }
    RealTimeTotemIterator FirstPlayer() const;
    u32 GetCount() const { return m_pMap ? m_pMap->m_uCount : 0; }
    // Appends the entries in map order until the list holds
    // min(its count before + the map's count, limit); the number appended.
    u32 GetTotemPlayers(PlayerEntryVector& list, u32 limit) const;
    // The entry of the player (by hash), or null.
    std::shared_ptr<RealTimeTotemEntry> Find(const CCorventUserID& id) const;
    const SRealTimeRound& GetRound() const { return m_round; }

    // The players as the HUD's ranking and the finish position read them.
    void GetPlayerList(std::vector<STotemSourceEntry>& out) const;

private:
    struct SMap {
        std::array<RealTimeTotemIterator::Bucket, kBuckets> m_buckets;
        u32 m_uCount = 0;
    };
    void Clear();
    bool Update(const CCorventUserID& id, const SRealTimeSample& sample, bool localOnly);
    void FollowRound(const IObject* collector, u32 roundValue);

    IAllocPool* m_pHeap = nullptr;
    SRealTimeRound m_round;
    std::unique_ptr<SMap> m_pMap;
};

// ---- the data controller

class RealTimeDataController final : public CDataController {
public:
    static const RegistryTypeInfo kKey;
    RealTimeDataController() : CDataController("RealTimeDataController") {}
    // Hands the report to every attached end point, in the order attached,
    // with the multiplayer session's key.
    void Report(const IObject* collector, u32 code, const IObject* payload);
};
