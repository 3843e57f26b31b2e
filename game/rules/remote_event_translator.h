#pragma once
// The remote event translator's own part: the deferral queue it creates and
// advances, its remote-player records and its table of listeners. What the
// listeners make of remote players' data belongs to the multiplayer layer,
// which derives from the two listener kinds.
#include "game/component/gameponent_set.h"
#include "game/payload/payload_records.h"
#include "game/rules/deferred_event_queue.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"

namespace RemoteTranslatorEvents {
constexpr const char* kGuitar = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR";
constexpr const char* kVantaPower = "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER";
constexpr const char* kVantaActivated = "EVENT_VANTAPOWER_ACTIVATED";
constexpr const char* kVantaDeactivated = "EVENT_VANTAPOWER_DEACTIVATED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSectionFailed = "EVENT_VANTAPOWER_SECTION_FAILED";
constexpr const char* kRivalsStart = "EVENT_RIVALS_START";
constexpr const char* kRivalsStop = "EVENT_RIVALS_STOP";
constexpr const char* kOutgoingUpdate = "EVENT_RIVALS_OUTGOING_PLAYER_UPDATE";
}  // namespace RemoteTranslatorEvents

// One remote player as the translator follows it.
struct SRemotePlayerRecord {
    SRemotePlayerUpdate m_update;  // starts 1, 0, 0, -1, -1, 0, -1, 0, 0, 0
    u32 m_uActive = 0;
    u16 m_uShort = 0;
};

struct SRemotePlayerRecords {
    static constexpr u32 kCapacity = 2;
    SRemotePlayerRecord m_aRecords[kCapacity];
    u32 m_uCount = 0;
};

// A listener of the translator: the queue it hands remote events to and
// the records it reads. It owns its subscriptions.
class CRemoteEventListener {
public:
    CRemoteEventListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
        : m_pQueue(queue), m_pRecords(records) {}
    virtual ~CRemoteEventListener();
    CRemoteEventListener(const CRemoteEventListener&) = delete;
    CRemoteEventListener& operator=(const CRemoteEventListener&) = delete;

    CDeferredEventQueue* GetQueue() const { return m_pQueue; }
    SRemotePlayerRecords* GetRecords() const { return m_pRecords; }
    u32 GetSubscriptionCount() const { return m_uSubscriptions; }
    // Run by the translator every frame, before its queue.
    virtual void Update() {}

protected:
    void Subscribe(const char* name, const EventDelegate& handler);

private:
    static constexpr u32 kMaxSubscriptions = 4;
    CDeferredEventQueue* m_pQueue;
    SRemotePlayerRecords* m_pRecords;
    const char* m_apNames[kMaxSubscriptions] = {};
    EventDelegate m_aHandlers[kMaxSubscriptions];
    u32 m_uSubscriptions = 0;
};

// Follows the published guitar data through a receiver of its own and the
// song's start.
class CGuitarDataListener : public CRemoteEventListener {
public:
    static constexpr u32 kRingSize = SRemotePlayerUpdate::kMaxListed;
    // The gem state a record reports before the first gem is judged.
    static constexpr i32 kSongStartGemState = 5;

    // The gem reports a record carries.
    static constexpr i32 kReportHit = 1;
    static constexpr i32 kReportMissedBatch = 2;
    // A hit whose held note was let go early: its chord goes into the ring.
    static constexpr u32 kRingedSustainMode = CGuitarHitData::kSustainReleasedEarly;

    CGuitarDataListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records);
    // Each guitar-role player's record reports gem 0 (kind 1, state 5) and
    // a list of six -1; the ring of section ids starts again.
    virtual void OnSongBegin(u32, u32, u32, uptr);
    // From each present guitar player's published data: the frame's last
    // hit (or else its last miss) with its chord state, and, once the song
    // has begun, the ring of early-released chords copied into the list.
    void Update() override;
    CGuitarGameponentData& GetGuitarData() { return m_guitar; }
    i32 GetRingEntry(u32 i) const { return i < kRingSize ? m_aiRing[i] : -1; }
    u32 GetRingCursor() const { return m_uCursor; }
    u32 GetRingCount() const { return m_uRingCount; }

private:
    void OnGuitarData(u32 context, u32 kind, u32 reserved, uptr payload);
    void Report(const CGuitaristData& g, SRemotePlayerUpdate& r) const;
    void FillRing(const CGuitaristData& g, SRemotePlayerUpdate& r);

    CGuitarGameponentData m_guitar;
    i32 m_aiRing[kRingSize] = {};
    u32 m_uRingCount = 0;  // six from the song's start; empty before
    u32 m_uCursor = 0;
    bool m_bFresh = false;  // published since the last update
};

// Follows the vanta powers: activation, deactivation, the song's start and
// the published vanta-power data.
class CVantaPowerListener : public CRemoteEventListener {
public:
    CVantaPowerListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records);
    // Player 0 only, with a user id and the guitar role: its record's
    // vanta-active flag set or cleared.
    virtual void OnActivated(u32, u32, u32, uptr);
    virtual void OnDeactivated(u32, u32, u32, uptr);
    // Every guitar-role player's vanta-active flag cleared.
    virtual void OnSongBegin(u32, u32, u32, uptr);
    // Each guitar-role player's record takes the stacked uses of its
    // role's block in the published vanta-power data.
    virtual void OnVantaPowerData(u32, u32, u32, uptr);

private:
    void SetActive(u32 kind, uptr payload, u8 active);
};

// The last failed vanta section of each guitar player.
class CVantaSectionListener : public CRemoteEventListener {
public:
    CVantaSectionListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records);
    // Every guitar-role player's section value back to -1.
    virtual void OnSongBegin(u32, u32, u32, uptr);
    // The payload's player, with a user id and the guitar role, takes the
    // payload's section value.
    virtual void OnSectionFailed(u32, u32, u32, uptr);
};

// Each guitar player's menu difficulty and difficulty, every frame.
class CDifficultyListener : public CRemoteEventListener {
public:
    using CRemoteEventListener::CRemoteEventListener;
    void Update() override;
};

// Players 0 and 1: score and current streak from their guitar statistics
// while they play (guitar role, activated, awake, statistics attached).
class CScoreListener : public CRemoteEventListener {
public:
    CScoreListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records);
    // Score and streak 0 in every record.
    virtual void OnSongBegin(u32, u32, u32, uptr);
    void Update() override;
};

// Whether each guitar player is activated and awake, every frame.
class CActivityListener : public CRemoteEventListener {
public:
    using CRemoteEventListener::CRemoteEventListener;
    void Update() override;
};

class CGameponentRemoteEventTranslator : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRemoteEventTranslator)
public:
    static constexpr u32 kMaxListeners = 10;

    CGameponentRemoteEventTranslator() = default;
    ~CGameponentRemoteEventTranslator() override;
    CGameponentRemoteEventTranslator(const CGameponentRemoteEventTranslator&) = delete;
    CGameponentRemoteEventTranslator& operator=(const CGameponentRemoteEventTranslator&) = delete;

    // Two remote-player records, the deferral queue, then (once) the
    // listeners: guitar data, vanta sections, difficulty, score, vanta
    // power, activity; then the rivals start and stop.
    u32 Initialise(IAllocPool* heap) override;
    // Every listener's update in table order, then the queue's posts; then,
    // while a rivals round runs, the first guitar player's record is queued
    // for the rivals channel (which sends it on only when it changed): the
    // queue posts it at the next update.
    u32 Update(f32 frameTime) override;
    // The rivals events dropped, every listener destroyed, then the queue.
    u32 Shutdown() override;

    // Records from the count up to n start afresh; those from n up to the
    // count go inactive; the count becomes n (at most two).
    void ResizeRemotePlayerRecords(u32 n);
    // Each stores its listener while fewer than ten are held; false (the
    // listener not made) when the table is full.
    bool AddGuitarDataListener();
    bool AddVantaPowerListener();
    bool AddVantaSectionListener();
    bool AddDifficultyListener();
    bool AddScoreListener();
    bool AddActivityListener();
    // Between EVENT_RIVALS_START and EVENT_RIVALS_STOP.
    bool IsRivalsRunning() const { return m_bRivalsRunning != 0; }

    CDeferredEventQueue* GetQueue() const { return m_pQueue; }
    SRemotePlayerRecords& GetRecords() { return m_records; }
    u32 GetListenerCount() const { return m_uListenerCount; }
    CRemoteEventListener* GetListener(u32 i) const { return i < m_uListenerCount ? m_aListeners[i].m_pListener : nullptr; }

private:
    template <typename T>
    bool Add();
    bool Store(CRemoteEventListener* listener);
    void DestroyListeners();
    void QueueOutgoingUpdate();
    void SubscribeRivals(bool on);
    void OnRivalsStart(u32, u32, u32, uptr) { m_bRivalsRunning = 1; }
    void OnRivalsStop(u32, u32, u32, uptr) { m_bRivalsRunning = 0; }

    struct SListenerEntry {
        CRemoteEventListener* m_pListener = nullptr;
        u32 m_uWord = 0;
    };
    SListenerEntry m_aListeners[kMaxListeners];
    u32 m_uListenerCount = 0;
    CDeferredEventQueue* m_pQueue = nullptr;
    SRemotePlayerRecords m_records;
    u8 m_bRivalsRunning = 0;
    bool m_bRivalsSubscribed = false;
};
