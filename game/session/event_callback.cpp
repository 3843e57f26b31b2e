#include "game/session/event_callback.h"

#include "core/event/event_manager.h"

CEventCallback::CEventCallback(const char* event, const Handler& handler) : m_pszEvent(event), m_handler(handler) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe(m_pszEvent, EventDelegate(this, &CEventCallback::OnEvent));
    m_bSubscribed = true;
}

CEventCallback::~CEventCallback() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(m_pszEvent, EventDelegate(this, &CEventCallback::OnEvent));
}

void CEventCallback::OnEvent(u32 context, u32 kind, u32 reserved, uptr value) {
    ++m_uCalls;
    m_handler(context, kind, reserved, value);
}
