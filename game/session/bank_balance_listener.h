#pragma once
// A listener of the bank balance's updates: it subscribes its delegate to
// EVENT_PLAYER_BANK_BALANCE_UPDATED while it lives (a delegate that does
// nothing when none is given).
#include "core/base/delegate.h"
#include "core/base/types.h"

class BankBalanceUpdatedCallback {
public:
    static constexpr const char* kEvent = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
    using Handler = Delegate<void(u32, u32, u32, uptr)>;
    explicit BankBalanceUpdatedCallback(const Handler& handler = Handler());
    ~BankBalanceUpdatedCallback();
    BankBalanceUpdatedCallback(const BankBalanceUpdatedCallback&) = delete;
    BankBalanceUpdatedCallback& operator=(const BankBalanceUpdatedCallback&) = delete;
    u32 GetCalls() const { return m_uCalls; }

private:
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);
    Handler m_handler;
    u32 m_uCalls = 0;
    bool m_bSubscribed = false;
};
