/*
 * Holds three balance values behind an index table, so that reading, storing, debiting and
 * telemetry registration go through the same pointers. Debits adjust the amounts locally until the
 * next marketplace list replaces them.
 */
#include "shop/inventory/bank_balance.h"

CBankBalance::CBankBalance() {
    CShopTelemetryContext context(kSession, "");
    m_apValues[kCoins] = &m_coins;
    m_apValues[kVantaCash] = &m_vantaCash;
    m_apValues[kUsDollars] = &m_usDollars;
    for (u32 i = 0; i < kCount; ++i) m_apValues[i]->Register(kNames[i], context.GetId());
}

CBankBalance::~CBankBalance() {
    for (CShopTelemetryValue* v : m_apValues) v->Unregister();
}

i32 CBankBalance::GetBalance(u32 index) const { return index < kCount ? m_apValues[index]->GetI32() : 0; }

void CBankBalance::Store(u32 index, i32 value) { m_apValues[index]->Set(SAwardValue::Of(value)); }

void CBankBalance::SetBalances(const CMarketplaceBalanceList& balances) {
    // Clearing first makes a currency that the list leaves out read 0 instead of its old amount;
    // US dollars have no case below and stay at 0.
    for (u32 i = 0; i < kCount; ++i) Store(i, 0);
    for (const SMarketplaceBalance& e : balances) {
        if (e.m_uCurrencyId == kBalanceVantaCash)
            Store(kVantaCash, e.m_iAmount);
        else if (e.m_uCurrencyId == kBalanceCoins)
            Store(kCoins, e.m_iAmount);
    }
}

void CBankBalance::Debit(u32 index, i32 amount) {
    // Wraps like the 32-bit value it is: no lower bound.
    const i32 now = GetBalance(index);
    // Unsigned arithmetic keeps an overflow defined: 5 less 8 gives 0xFFFFFFFD, stored as -3.
    Store(index, i32(u32(now) - u32(amount)));
}

void CBankBalance::DebitVantaCash(i32 amount) { Debit(kVantaCash, amount); }
void CBankBalance::DebitCoins(i32 amount) { Debit(kCoins, amount); }
void CBankBalance::SetCoins(i32 amount) { Store(kCoins, amount); }
