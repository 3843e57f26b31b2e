/*
 * Gives builders their shared way to queue single events and to open a session with its value
 * group.
 */
#include "telemetry/builders/telemetry_builder.h"

#include "telemetry/sessions/session_context.h"

TelemetryBuilder::TelemetryBuilder(const STelemetryBuilderContext& context)
    : m_pQueue(context.m_pQueue), m_pQueueLock(context.m_pQueueLock), m_pGame(context.m_pGame) {}

void TelemetryBuilder::QueueEvent(IObject* event, const char* itemName, const char* sessionName) {
    if (!event) return;
    if (!m_pQueue || !m_pQueueLock) {
        // A builder made outside a host has nowhere to queue.
        delete event;
        return;
    }
    // Held from the full check to the tail update, so the free slot found is still free when the
    // record is stored.
    CScopedLock hold(*m_pQueueLock);
    if (m_pQueue->IsFull()) {
        delete event;
        return;
    }
    auto* record = new STelemetryQueueRecord();
    record->m_pEvent = event;
    record->m_szItemName.Format("%s", itemName ? itemName : "");
    record->m_szSessionName.Format("%s", sessionName ? sessionName : "");
    m_pQueue->m_apRecords[m_pQueue->m_uTail] = record;
    // Wraps within the ring of eleven: after slot 10 the tail is (10 + 1) % 11 = 0.
    m_pQueue->m_uTail = (m_pQueue->m_uTail + 1) % STelemetryEventQueue::kRingSize;
}

const char* OpenBuilderSession(const char* session, TelemetrySessionContext*& context) {
    const CFixedString<32> type(session), instance("");
    TelemetrySession::Post(0, type, instance);
    context = nullptr;
    TelemetrySessionContext::Create(context, type, instance);
    // Without a context the session name itself serves as the group, so callers get a name either
    // way.
    return context ? TelemetrySessionContext::GetId(context) : session;
}
