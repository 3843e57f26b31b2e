// The bank balance's three values: set from the currency answer, debited,
// and only ever changed while registered; with the telemetry layer
// installed they are the directory's providers of the user's "SESSION_GAME".
#include "shop/inventory/bank_balance.h"
#include "tests/shop/shop_telemetry_fixture.h"

#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/shop_telemetry_bridge.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the entries in the order given, which matters when one currency appears twice. Each entry
// is a currency id and an amount; in these tests id 1 is coins and id 2 is Vanta cash.
CMarketplaceBalanceList List(std::initializer_list<SMarketplaceBalance> entries) {
    CMarketplaceBalanceList list;
    for (const SMarketplaceBalance& e : entries) list.PushBack(e);
    return list;
}

TEST(BankBalance, StartsAtZeroRegistered) {
    CBankBalance balance;
    for (u32 i = 0; i < IBankBalance::kCount; ++i) {
        EXPECT_EQ(balance.GetBalance(i), 0) << i;
        EXPECT_TRUE(balance.Value(i).IsRegistered()) << i;
    }
    // The index one past the last value reads as 0 and does not reach outside the values.
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCount), 0);
}

TEST(BankBalance, SetBalancesByCurrencyId) {
    const struct {
        const char* what;
        CMarketplaceBalanceList list;
        i32 coins, vantaCash;
    } cases[] = {
        {"both", List({{2, 500}, {1, 20}}), 20, 500},
        {"empty", List({}), 0, 0},
        {"unknown ids skipped", List({{3, 7}, {0, 9}}), 0, 0},
        {"a later entry of one currency wins", List({{1, 5}, {1, 8}}), 8, 0},
        {"negative amounts kept", List({{2, -40}}), 0, -40},
    };
    for (const auto& c : cases) {
        CBankBalance balance;
        // Starting from 111 and 222 shows that a new list replaces the balances: a currency it
        // does not mention falls to 0 and does not keep its old amount.
        balance.SetBalances(List({{1, 111}, {2, 222}}));
        balance.SetBalances(c.list);
        EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), c.coins) << c.what;
        EXPECT_EQ(balance.GetBalance(IBankBalance::kVantaCash), c.vantaCash) << c.what;
        // None of these lists moves the dollar value, not even the one with the unknown ids 3 and
        // 0.
        EXPECT_EQ(balance.GetBalance(IBankBalance::kUsDollars), 0) << c.what;
    }
}

TEST(BankBalance, DebitsHaveNoLowerBound) {
    CBankBalance balance;
    balance.SetBalances(List({{2, 200}, {1, 50}}));
    // 200 - 300 gives -100: the debit is neither refused nor stopped at 0.
    balance.DebitVantaCash(300);
    EXPECT_EQ(balance.GetBalance(IBankBalance::kVantaCash), -100);
    balance.DebitCoins(20);
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), 30);
    // A negative debit adds: 30 - (-5) = 35.
    balance.DebitCoins(-5);
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), 35);
    // Setting replaces the 35 and does not add to it.
    balance.SetCoins(250);
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), 250);
}

TEST(BankBalance, AValueNotRegisteredKeepsItsContent) {
    CBankBalance balance;
    balance.SetBalances(List({{2, 500}, {1, 20}}));
    // From here on the Vanta cash value ignores writes but can still be read.
    balance.Value(IBankBalance::kVantaCash).Unregister();
    balance.DebitVantaCash(100);
    // The list carries 1 for Vanta cash and nothing for coins. Vanta cash stays at 500, untouched
    // by the debit of 100 and by this list, while coins drop from 20 to 0.
    balance.SetBalances(List({{2, 1}}));
    EXPECT_EQ(balance.GetBalance(IBankBalance::kVantaCash), 500);
    // The others still follow.
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), 0);
    // Coins are still registered, so this debit counts: 0 - 5 = -5.
    balance.DebitCoins(5);
    EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), -5);
}

// The same through the telemetry layer: the values are the directory's,
// in the primary user's "SESSION_GAME" group, and leave it with the balance.
class BankBalanceTelemetryTest : public ShopTelemetryTest {
protected:
    // This version without arguments hides the base one, so the call has to name the base class;
    // it fills in the balance's own session.
    static std::string Group() { return ShopTelemetryTest::Group(CBankBalance::kSession); }
};

TEST_F(BankBalanceTelemetryTest, TheValuesAreTheDirectorysProviders) {
    TelemetryDirectory* directory = TelemetryDirectory::Find();
    {
        // The balance lives in this inner scope so that its destruction can be checked after it.
        // While it lives, each of its names must be found in the group.
        CBankBalance balance;
        for (const char* name : CBankBalance::kNames)
            EXPECT_NE(directory->GetProvider(name, Group().c_str()), nullptr) << name;
        // With the telemetry layer in place the sums are the same as without it: coins 20, Vanta
        // cash 500 - 300 = 200.
        balance.SetBalances(List({{2, 500}, {1, 20}}));
        balance.DebitVantaCash(300);
        EXPECT_EQ(balance.GetBalance(IBankBalance::kCoins), 20);
        EXPECT_EQ(balance.GetBalance(IBankBalance::kVantaCash), 200);
    }
    // The directory outlives the balance, so a provider left behind would still be found here.
    for (const char* name : CBankBalance::kNames)
        EXPECT_EQ(directory->GetProvider(name, Group().c_str()), nullptr) << name << " left with the balance";
}

}  // namespace
