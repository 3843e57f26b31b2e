/*
 * Ties a listener to one event from construction to destruction: each post raises the count, then
 * runs the handler, then the callback stored by Bind. The two derived listeners differ in their
 * event and in the cache that tells BindWhen whether an immediate call is due.
 */
#include "game/session/event_callback.h"

#include "core/event/event_manager.h"
#include "game/rules/inventory.h"

CEventCallback::CEventCallback(const char* event, const Handler& handler) : m_pszEvent(event), m_handler(handler) {
    EventManager& events = EventManager::Instance();
    // A listener built before the event manager is ready stays unsubscribed for good; nothing here
    // tries again later.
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
    // A copy: the callback may unbind or bind again.
    const Callback bound = m_bound;
    if (bound) bound();
}

void CEventCallback::BindWhen(const Callback& callback, bool fireNow, bool published) {
    m_bound = callback;
    if (fireNow && published && m_bound) m_bound();
}

void InventoryUpdatedCallback::Bind(const Callback& callback, bool fireNow) {
    BindWhen(callback, fireNow, InventoryCache::IsPublished());
}

void BankBalanceUpdatedCallback::Bind(const Callback& callback, bool fireNow) {
    BindWhen(callback, fireNow, BankBalanceCache::IsPublished());
}
