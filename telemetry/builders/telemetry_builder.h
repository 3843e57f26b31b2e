#pragma once
// The game-wide telemetry session builders and the host that owns them.
// Each builder keeps its values bound under its own session from the save
// game's load to its unload; builders that produce single telemetry events
// hand them to the host's queue, which posts them to the directory once the
// online service has said it is ready.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/type/object.h"
#include "game/services/game_telemetry_builders.h"

class CGame;
class TelemetryBuilderHost;

// One queued telemetry event and the names its route is found under.
struct STelemetryQueueRecord {
    IObject* m_pEvent = nullptr;         // owned
    CFixedString<32> m_szItemName;       // element name of the route
    CFixedString<32> m_szSessionName;    // session name of the route
};

// A ring of eleven: empty when head equals tail, full when the slot after
// tail is head, so at most ten records wait.
struct STelemetryEventQueue {
    static constexpr u32 kRingSize = 11;
    STelemetryQueueRecord* m_apRecords[kRingSize] = {};
    u32 m_uHead = 0;
    u32 m_uTail = 0;

    bool IsEmpty() const { return m_uHead == m_uTail; }
    bool IsFull() const { return (m_uTail + 1) % kRingSize == m_uHead; }
    u32 Count() const { return (m_uTail + kRingSize - m_uHead) % kRingSize; }
};

// What the host hands every builder it makes. The game is null when the
// host runs without a game object.
struct STelemetryBuilderContext {
    STelemetryEventQueue* m_pQueue = nullptr;
    CMutex* m_pQueueLock = nullptr;
    CGame* m_pGame = nullptr;
    TelemetryBuilderHost* m_pHost = nullptr;
};

class TelemetryBuilder {
public:
    explicit TelemetryBuilder(const STelemetryBuilderContext& context);
    virtual ~TelemetryBuilder() = default;
    TelemetryBuilder(const TelemetryBuilder&) = delete;
    TelemetryBuilder& operator=(const TelemetryBuilder&) = delete;

    // Values back to their starting values.
    virtual void Reset() {}
    // Once per frame with the frame's time step in seconds.
    virtual void Update(f32 dt) { (void)dt; }
    // Opens the builder's session and binds its values; a no-op while bound.
    virtual void Begin() {}
    // Unbinds the values and closes the session; a no-op while not bound.
    virtual void End() {}

    bool IsBound() const { return m_bBound; }

    // Queues the event for posting under (item, session); takes the event in
    // every case (a full queue destroys it). Names are cut to 31 characters.
    void QueueEvent(IObject* event, const char* itemName, const char* sessionName);

protected:
    bool m_bBound = false;
    STelemetryEventQueue* m_pQueue = nullptr;
    CMutex* m_pQueueLock = nullptr;
    CGame* m_pGame = nullptr;
};

class TelemetrySessionContext;

// Opens a builder's own session (action 0, empty instance) and makes its
// context; gives the group its values register in. The caller releases the
// context.
const char* OpenBuilderSession(const char* session, TelemetrySessionContext*& context);

// The usual maker of a builder's row in the host's table.
template <typename T>
TelemetryBuilder* MakeTelemetryBuilder(const STelemetryBuilderContext& context) {
    return new T(context);
}

class TelemetryBuilderHost : public IGameTelemetryBuilders {
public:
    static constexpr u32 kSlotCount = 9;
    using Maker = TelemetryBuilder* (*)(const STelemetryBuilderContext&);
    struct SBuilderRow {
        u32 m_uSlot;
        Maker m_pMake;
    };

    // Subscribes to "EVENT_CORVENT_READY" on the calling thread and makes
    // every builder of the table into its slot.
    explicit TelemetryBuilderHost(CGame* game = nullptr);
    ~TelemetryBuilderHost() override;
    TelemetryBuilderHost(const TelemetryBuilderHost&) = delete;
    TelemetryBuilderHost& operator=(const TelemetryBuilderHost&) = delete;

    void OnCorventReady(u32 context, u32 kind, u32 reserved, uptr value);

    // Begin of slots 0 to 8.
    void BeginAll();
    // Update of slots 0 to 8, then the queue's posts once ready.
    void Update(f32 dt) override;
    // End of slots 8 down to 0, then every queued event destroyed.
    void EndAll();

    // The game object's calls.
    void OnSaveGameLoaded() override { BeginAll(); }
    void OnSaveGameUnloaded() override { EndAll(); }
    void OnReset() override { EndAll(); }
    void OnShutdown() override { EndAll(); }
    // Every game made from now on gets a host of its own (on: true) or none.
    static void Install(bool on);

    TelemetryBuilder* GetBuilder(u32 slot) const { return slot < kSlotCount ? m_apBuilders[slot] : nullptr; }
    bool IsReady() const { return m_bReady; }
    u32 GetQueuedCount();
    CGame* GetGame() const { return m_pGame; }

    // The table the constructor makes its builders from, in making order.
    static const SBuilderRow* GetRows(u32& count);

protected:
    // For hosts made over a table of their own: the builders of the rows,
    // each into its slot (a row whose slot is taken or out of range has its
    // builder destroyed at once).
    TelemetryBuilderHost(CGame* game, const SBuilderRow* rows, u32 count);

private:
    void Construct(const SBuilderRow* rows, u32 count);
    void DiscardQueue();

    TelemetryBuilder* m_apBuilders[kSlotCount] = {};
    bool m_bReady = false;
    bool m_bSubscribed = false;
    STelemetryEventQueue m_queue;
    CMutex m_queueLock;
    CGame* m_pGame = nullptr;
};
