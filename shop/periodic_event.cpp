/*
 * Adds up elapsed seconds from tick differences and posts the named event once the total is
 * strictly above the period. A list owns its timers and each timer owns its payload, so destroying
 * the list frees both. Update starts again from zero after an expiry, so time beyond the period is
 * not carried over.
 */
#include "shop/periodic_event.h"

#include "core/event/event_manager.h"
#include "core/type/object.h"

// The name is kept as a pointer, so its text must outlive the timer. A clock reporting zero ticks
// per second counts as one, which keeps Update from dividing by zero.
CPeriodicEvent::CPeriodicEvent(u32 periodSeconds, const char* eventName, IObject* payload, ITickSource* ticks)
    : m_uPeriod(periodSeconds),
      m_pszEvent(eventName),
      m_pPayload(payload),
      m_rTicks(ticks ? *ticks : SystemTickSource()),
      m_uTicksPerSecond(m_rTicks.GetTicksPerSecond() ? m_rTicks.GetTicksPerSecond() : 1),
      m_uLastTick(m_rTicks.GetTicks()) {}

CPeriodicEvent::~CPeriodicEvent() {
    delete m_pPayload;
    m_pPayload = nullptr;
}

CPeriodicEvent* CPeriodicEvent::Create(SPeriodicEventList& list, u32 periodSeconds, const char* eventName,
                                       IObject* payload, ITickSource* ticks) {
    CPeriodicEvent* timer = new CPeriodicEvent(periodSeconds, eventName, payload, ticks);
    if (list.m_uCount >= SPeriodicEventList::kCapacity) {
        delete timer;
        return nullptr;
    }
    list.m_apEvents[list.m_uCount++] = timer;
    return timer;
}

void CPeriodicEvent::DestroyAll(SPeriodicEventList& list) {
    for (u32 i = 0; i < list.m_uCount; ++i) {
        delete list.m_apEvents[i];
        list.m_apEvents[i] = nullptr;
    }
    list.m_uCount = 0;
}

void CPeriodicEvent::SetPaused(bool paused) {
    // Resumed, the paused stretch does not count.
    if (m_bPaused && !paused) m_uLastTick = m_rTicks.GetTicks();
    m_bPaused = paused;
}

void CPeriodicEvent::Update() {
    u64 now = m_rTicks.GetTicks();
    if (!m_bPaused) {
        // At 1000 ticks per second, 250 ticks add 0.25; with a period of 10, a total of 10.0 waits
        // and 10.25 fires.
        m_dElapsed += f64(now - m_uLastTick) / f64(m_uTicksPerSecond);
        m_uLastTick = now;
    }
    if (m_dElapsed > f64(m_uPeriod)) {
        EventManager& events = EventManager::Instance();
        // Without a ready manager or a name the expiry is dropped, not retried: the count restarts
        // below either way.
        if (events.IsInitialised() && m_pszEvent)
            events.Post(CEventName(m_pszEvent),
                        m_pPayload ? SEventArg::Payload(m_pPayload, kEventArgPayload2) : EventArgNone);
        m_uLastTick = now;
        m_dElapsed = 0.0;
        if (m_bPaused) {
            m_bPaused = false;
            m_uLastTick = m_rTicks.GetTicks();
        }
    }
}
