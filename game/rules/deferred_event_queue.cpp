#include "game/rules/deferred_event_queue.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"

CDeferredEventQueue::~CDeferredEventQueue() { m_uCount = 0; }

void CDeferredEventQueue::Queue(const char* eventName, const IObject* payload) {
    const CTypeInfo* type = payload ? payload->GetTypeInfo() : nullptr;
    if (!type || !type->IsKindOf(CEventDataRemotePlayerUpdateData::s_TypeInfo.NameHash())) {
        Log::Print(1, "RemoteEvents", "%s: not queued, its payload is not a remote player update\n",
                   eventName ? eventName : "");
        return;
    }
    if (m_uCount >= kCapacity) {
        ++m_uDropped;
        Log::Print(1, "RemoteEvents", "%s: dropped, %u remote events already wait\n", eventName ? eventName : "",
                   kCapacity);
        return;
    }
    SEntry& e = m_aEntries[m_uCount];
    e.m_szEventName.Assign(eventName ? eventName : "");
    e.m_payload = *static_cast<const CEventDataRemotePlayerUpdateData*>(payload);
    e.m_fDueTime = m_fClock;
    ++m_uCount;
}

void CDeferredEventQueue::Update(f32 step) {
    m_fClock += step;
    // Every due entry is posted from its own slot before any entry moves:
    // moving them down after each post would write the next entry over the
    // payload just handed to the listeners. Entries queued by a listener
    // meanwhile wait for the next update.
    const u32 posted = m_uCount;
    bool anyDue = false;
    EventManager& events = EventManager::Instance();
    for (u32 i = 0; i < posted; ++i) {
        SEntry& e = m_aEntries[i];
        if (e.m_fDueTime > m_fClock) continue;
        anyDue = true;
        if (events.IsInitialised())
            events.Post(CEventName(e.m_szEventName.c_str()), SEventArg::Payload(&e.m_payload, kEventArgPayload2));
    }
    if (!anyDue) return;
    u32 kept = 0;
    for (u32 i = 0; i < m_uCount; ++i) {
        const bool wasPosted = i < posted && m_aEntries[i].m_fDueTime <= m_fClock;
        if (wasPosted) continue;
        if (kept != i) m_aEntries[kept] = m_aEntries[i];
        ++kept;
    }
    m_uCount = kept;
}
