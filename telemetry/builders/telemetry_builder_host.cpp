/*
 * Makes the telemetry builders from a table of slots and makers, runs them through begin, update
 * and end, and owns the record queue they share. Construct gives the makers the addresses of that
 * queue and its lock, and Update sends queued records on once the ready event has come. Until then
 * records wait, and EndAll throws away what is left. Install registers the function through which
 * the game obtains a host.
 */
#include "telemetry/builders/telemetry_builder.h"

#include "core/event/event_manager.h"
#include "telemetry/directory/telemetry_provider.h"

namespace {
constexpr const char* kCorventReady = "EVENT_CORVENT_READY";
}  // namespace

// The builders the host makes, in making order, each with its slot. A
// builder's own file defines its maker:
//     TelemetryBuilder* Make<Class>(const STelemetryBuilderContext&)
// and adds one row here.
#define TELEMETRY_BUILDER_ROWS(ROW)         \
    ROW(0, GameSessionTelemetryBuilder)     \
    ROW(1, UITelemetryBuilder)              \
    ROW(2, PurchaseTelemetryBuilder)        \
    ROW(3, VideoTelemetryBuilder)           \
    ROW(4, QosTelemetryBuilder)             \
    ROW(5, QoeTelemetryBuilder)             \
    ROW(6, AwardTelemetryBuilder)           \
    ROW(7, SongPurchaseTelemetryBuilder)    \
    ROW(8, CacheTelemetryBuilder)

#define TELEMETRY_BUILDER_DECLARE(slot, name) TelemetryBuilder* Make##name(const STelemetryBuilderContext&);
#define TELEMETRY_BUILDER_ROW(slot, name) {slot, &Make##name},
TELEMETRY_BUILDER_ROWS(TELEMETRY_BUILDER_DECLARE)

namespace {
const TelemetryBuilderHost::SBuilderRow kRows[] = {TELEMETRY_BUILDER_ROWS(TELEMETRY_BUILDER_ROW)};
}  // namespace

#undef TELEMETRY_BUILDER_ROW
#undef TELEMETRY_BUILDER_DECLARE
#undef TELEMETRY_BUILDER_ROWS

const TelemetryBuilderHost::SBuilderRow* TelemetryBuilderHost::GetRows(u32& count) {
    count = u32(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

TelemetryBuilderHost::TelemetryBuilderHost(CGame* game) : m_pGame(game) {
    u32 count = 0;
    const SBuilderRow* rows = GetRows(count);
    Construct(rows, count);
}

TelemetryBuilderHost::TelemetryBuilderHost(CGame* game, const SBuilderRow* rows, u32 count) : m_pGame(game) {
    Construct(rows, count);
}

// Subscribes before a maker runs, so a ready event raised while builders are being made is not
// missed. A null table gives a host with no builders.
void TelemetryBuilderHost::Construct(const SBuilderRow* rows, u32 count) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kCorventReady, EventDelegate(this, &TelemetryBuilderHost::OnCorventReady));
    STelemetryBuilderContext context;
    context.m_pQueue = &m_queue;
    context.m_pQueueLock = &m_queueLock;
    context.m_pGame = m_pGame;
    context.m_pHost = this;
    for (u32 i = 0; rows && i < count; ++i) {
        if (!rows[i].m_pMake) continue;
        TelemetryBuilder* builder = rows[i].m_pMake(context);
        if (!builder) continue;
        const u32 slot = rows[i].m_uSlot;
        // The first builder to claim a slot keeps it. A second one for the same slot, or one at
        // kSlotCount or above, is deleted here because nothing else would own it.
        if (slot < kSlotCount && !m_apBuilders[slot])
            m_apBuilders[slot] = builder;
        else
            delete builder;
    }
}

// Unsubscribing comes first, so no ready event reaches a host being torn down, and End is called
// on the builders before they are deleted.
TelemetryBuilderHost::~TelemetryBuilderHost() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kCorventReady, EventDelegate(this, &TelemetryBuilderHost::OnCorventReady));
    m_bSubscribed = false;
    EndAll();
    for (u32 i = kSlotCount; i-- > 0;) {
        delete m_apBuilders[i];
        m_apBuilders[i] = nullptr;
    }
}

namespace {
IGameTelemetryBuilders* MakeHost(CGame& game) { return new TelemetryBuilderHost(&game); }
}  // namespace

void TelemetryBuilderHost::Install(bool on) { IGameTelemetryBuilders::SetMaker(on ? &MakeHost : nullptr); }

void TelemetryBuilderHost::OnCorventReady(u32, u32, u32, uptr) { m_bReady = true; }

void TelemetryBuilderHost::BeginAll() {
    for (TelemetryBuilder* builder : m_apBuilders)
        if (builder) builder->Begin();
}

void TelemetryBuilderHost::Update(f32 dt) {
    for (TelemetryBuilder* builder : m_apBuilders)
        if (builder) builder->Update(dt);
    // Builders update before the ready event too; only the sending waits for it.
    if (!m_bReady) return;
    CScopedLock hold(m_queueLock);
    while (!m_queue.IsEmpty()) {
        STelemetryQueueRecord* record = m_queue.m_apRecords[m_queue.m_uHead];
        m_queue.m_apRecords[m_queue.m_uHead] = nullptr;
        // The head moves on, from kRingSize - 1 back to 0, before the null check below: skipping
        // an empty slot without moving would loop for ever.
        m_queue.m_uHead = (m_queue.m_uHead + 1) % STelemetryEventQueue::kRingSize;
        if (!record) continue;
        TelemetryItem item;
        TelemetryItem::Find(item, record->m_szItemName.c_str(), record->m_szSessionName.c_str());
        TelemetryItem::PostObject(item, record->m_pEvent);
        delete record;
        TelemetryItem::Reset(item);
    }
}

void TelemetryBuilderHost::EndAll() {
    // Slots end in reverse order and the queue is emptied last, so records added by a builder
    // while ending are discarded too.
    for (u32 i = kSlotCount; i-- > 0;)
        if (m_apBuilders[i]) m_apBuilders[i]->End();
    DiscardQueue();
}

void TelemetryBuilderHost::DiscardQueue() {
    CScopedLock hold(m_queueLock);
    while (!m_queue.IsEmpty()) {
        STelemetryQueueRecord* record = m_queue.m_apRecords[m_queue.m_uHead];
        m_queue.m_apRecords[m_queue.m_uHead] = nullptr;
        m_queue.m_uHead = (m_queue.m_uHead + 1) % STelemetryEventQueue::kRingSize;
        if (!record) continue;
        // Update passes the event to PostObject; a discarded record is not posted, so its event is
        // deleted here.
        delete record->m_pEvent;
        delete record;
    }
}

u32 TelemetryBuilderHost::GetQueuedCount() {
    CScopedLock hold(m_queueLock);
    return m_queue.Count();
}
