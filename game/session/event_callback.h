#pragma once
// Listeners that subscribe a delegate to one event while they live (a
// delegate that does nothing when none is given), for the updates of the
// inventory and of the bank balance.
#include "core/base/delegate.h"
#include "core/base/types.h"

class CEventCallback {
public:
    using Handler = Delegate<void(u32, u32, u32, uptr)>;
    // What Bind stores: called with nothing on every post while bound.
    using Callback = Delegate<void()>;
    CEventCallback(const char* event, const Handler& handler);
    ~CEventCallback();
    CEventCallback(const CEventCallback&) = delete;
    CEventCallback& operator=(const CEventCallback&) = delete;
    u32 GetCalls() const { return m_uCalls; }
    void Unbind() { m_bound = Callback(); }
    bool IsBound() const { return m_bound.IsBound(); }

protected:
    // Stores the callback; calls it once at once when fireNow is set and
    // the object the event is about has been published.
    void BindWhen(const Callback& callback, bool fireNow, bool published);

private:
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);
    const char* m_pszEvent;
    Handler m_handler;
    Callback m_bound;
    u32 m_uCalls = 0;
    bool m_bSubscribed = false;
};

class InventoryUpdatedCallback final : public CEventCallback {
public:
    static constexpr const char* kEvent = "EVENT_QBTV_INVENTORY_UPDATED";
    explicit InventoryUpdatedCallback(const Handler& handler = Handler()) : CEventCallback(kEvent, handler) {}
    // Fired at once only after the inventory has been published (ready or not).
    void Bind(const Callback& callback, bool fireNow);
};

class BankBalanceUpdatedCallback final : public CEventCallback {
public:
    static constexpr const char* kEvent = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
    explicit BankBalanceUpdatedCallback(const Handler& handler = Handler()) : CEventCallback(kEvent, handler) {}
    // Fired at once only after the bank balance has been published.
    void Bind(const Callback& callback, bool fireNow);
};
