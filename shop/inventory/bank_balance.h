#pragma once
// The player's bank balance: the coins, vanta-cash and US-dollar values,
// each a telemetry value of "SESSION_GAME". The marketplace manager owns it
// and sets it from the marketplace's currency answer; everyone else reads
// it through BankBalanceCache.
#include "core/base/types.h"
#include "game/rules/inventory.h"
#include "shop/shop_telemetry.h"

// The marketplace's currency ids of a balance entry.
enum EBalanceCurrency : u8 { kBalanceCoins = 1, kBalanceVantaCash = 2 };

struct SBankBalanceEntry {
    u8 m_uCurrencyId = 0;
    i32 m_iAmount = 0;
};

// What the balance request fills: up to two entries and their count.
struct SBankBalanceList {
    static constexpr u32 kCapacity = 2;
    SBankBalanceEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

class CBankBalance final : public IBankBalance {
public:
    static constexpr const char* kSession = "SESSION_GAME";
    static constexpr const char* kNames[kCount] = {"TELEMETRY_MARKETPLACE_COINS", "TELEMETRY_MARKETPLACE_VANTA_CASH",
                                                   "TELEMETRY_MARKETPLACE_US_DOLLARS"};

    // The three values at 0, registered in the active user's "SESSION_GAME".
    CBankBalance();
    ~CBankBalance() override;
    CBankBalance(const CBankBalance&) = delete;
    CBankBalance& operator=(const CBankBalance&) = delete;

    // 0 for an index past the three.
    i32 GetBalance(u32 index) const override;
    // All three to 0, then each entry in order (later ones win); other
    // currency ids are skipped. A count past the list's room reads the room.
    void SetBalances(const SBankBalanceList& balances);
    void DebitVantaCash(i32 amount);
    void DebitCoins(i32 amount);
    // The coins value as a notification reports it.
    void SetCoins(i32 amount);

    // The value of an index, for the telemetry readers and tests.
    CShopTelemetryValue& Value(u32 index) { return *m_apValues[index < kCount ? index : 0]; }

private:
    void Store(u32 index, i32 value);
    void Debit(u32 index, i32 amount);

    CShopTelemetryValue m_coins{EAwardValueType::Int32};
    CShopTelemetryValue m_vantaCash{EAwardValueType::Int32};
    CShopTelemetryValue m_usDollars{EAwardValueType::Int32};
    CShopTelemetryValue* m_apValues[kCount] = {};
};
