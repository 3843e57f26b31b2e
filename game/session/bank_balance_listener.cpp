/*
 * Forwards a bank-balance event to a handler for as long as the object lives, counting the calls.
 */
#include "game/session/bank_balance_listener.h"

#include "core/event/event_manager.h"

BankBalanceUpdatedCallback::BankBalanceUpdatedCallback(const Handler& handler) : m_handler(handler) {
    EventManager& events = EventManager::Instance();
    // Without an initialised event manager the object stays unsubscribed, and the constructor does
    // not try again later.
    if (!events.IsInitialised()) return;
    events.Subscribe(kEvent, EventDelegate(this, &BankBalanceUpdatedCallback::OnEvent));
    m_bSubscribed = true;
}

BankBalanceUpdatedCallback::~BankBalanceUpdatedCallback() {
    EventManager& events = EventManager::Instance();
    // Unsubscribes because the delegate points at this object.
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kEvent, EventDelegate(this, &BankBalanceUpdatedCallback::OnEvent));
}

void BankBalanceUpdatedCallback::OnEvent(u32 context, u32 kind, u32 reserved, uptr value) {
    ++m_uCalls;
    m_handler(context, kind, reserved, value);
}
