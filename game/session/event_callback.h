#pragma once
// Listeners that subscribe a delegate to one event while they live (a
// delegate that does nothing when none is given), for the updates of the
// inventory and of the bank balance.
#include "core/base/delegate.h"
#include "core/base/types.h"

class CEventCallback {
public:
    using Handler = Delegate<void(u32, u32, u32, uptr)>;
    CEventCallback(const char* event, const Handler& handler);
    ~CEventCallback();
    CEventCallback(const CEventCallback&) = delete;
    CEventCallback& operator=(const CEventCallback&) = delete;
    u32 GetCalls() const { return m_uCalls; }

private:
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);
    const char* m_pszEvent;
    Handler m_handler;
    u32 m_uCalls = 0;
    bool m_bSubscribed = false;
};

class InventoryUpdatedCallback final : public CEventCallback {
public:
    static constexpr const char* kEvent = "EVENT_QBTV_INVENTORY_UPDATED";
    explicit InventoryUpdatedCallback(const Handler& handler = Handler()) : CEventCallback(kEvent, handler) {}
};

class BankBalanceUpdatedCallback final : public CEventCallback {
public:
    static constexpr const char* kEvent = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
    explicit BankBalanceUpdatedCallback(const Handler& handler = Handler()) : CEventCallback(kEvent, handler) {}
};
