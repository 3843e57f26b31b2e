// The shop unit's start-up: its classes in the type registry in table order,
// each made by name as its own class with its declared fields, the shop
// items under the base shop item only; and the marketplace section's keys
// as the manager reads them.
#include "shop/shop_registrations.h"

#include "core/event/event_manager.h"
#include "core/type/attribute_binder.h"
#include "shop/currencies.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace_manager.h"
#include "storage/cloud/cloud_config.h"
#include "tests/support/marketplace_requests_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The cast also succeeds for an object of a class derived from Class, so on its own it can't tell
// a base from a derived class. The test that uses it compares the type record as well. A null
// pointer gives false.
template <typename Class>
bool MadeAs(const IObject* o) {
    return dynamic_cast<const Class*>(o) != nullptr;
}

struct SExpectedRow {
    const char* name;
    // Compared by name with the parent of the registered record. Null means the record must have
    // no parent at all, not that the check is skipped.
    const char* parent;  // null: none
    bool (*madeAs)(const IObject*);
    // Names are hashed for the look-up and their number is compared too, so an empty list demands
    // a class that declares no fields.
    std::vector<const char*> fields;
};

// The order is part of the expectation: row i is compared with row i of the unit's own table, so a
// class added or moved there needs the same change at the same place here.
const SExpectedRow kExpected[] = {
    {"CCurrency", nullptr, &MadeAs<CCurrency>, {"CurrencyType", "CurrencyValue"}},
    {"CQbtvMarketPlaceRequestQueueError", nullptr, &MadeAs<CQbtvMarketPlaceRequestQueueError>,
     {"criticality", "request state", "time stamp"}},
    {"CSqlShopItemBase", nullptr, &MadeAs<CSqlShopItemBase>, {}},
    {"CShopItemShopGameplayEntity", "CSqlShopItemBase", &MadeAs<CShopItemShopGameplayEntity>, {}},
    {"CShopItemGuitarModifier", "CSqlShopItemBase", &MadeAs<CShopItemGuitarModifier>, {}},
    {"CShopItemVantaCashPack", "CSqlShopItemBase", &MadeAs<CShopItemVantaCashPack>, {}},
    {"CShopItemVantaPower", "CSqlShopItemBase", &MadeAs<CShopItemVantaPower>, {}},
    {"CShopItemVantaPowerPack", "CSqlShopItemBase", &MadeAs<CShopItemVantaPowerPack>, {}},
    {"CShopItemHighway", "CSqlShopItemBase", &MadeAs<CShopItemHighway>, {}},
    {"CShopItemPlayerCard", "CSqlShopItemBase", &MadeAs<CShopItemPlayerCard>, {}},
    {"CShopItemPlayTokenPack", "CSqlShopItemBase", &MadeAs<CShopItemPlayTokenPack>, {}},
    {"CShopItemPlayPass", "CSqlShopItemBase", &MadeAs<CShopItemPlayPass>, {}},
    {"CShopItemTrack", "CSqlShopItemBase", &MadeAs<CShopItemTrack>, {}},
};

TEST(ShopRegistrations, TheUnitRegistersItsClassesInTableOrderWithFlagZero) {
    u32 count = 0;
    const SGameplayTypeRow* rows = ShopRegistration::Rows(count);
    // Stops the test on a mismatch, because the loop below indexes kExpected with the unit's own
    // count.
    ASSERT_EQ(count, std::size(kExpected));
    for (u32 i = 0; i < count; ++i) {
        const SExpectedRow& want = kExpected[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(rows[i].name, want.name);
        EXPECT_EQ(rows[i].flag, 0);
        // The registry holds the row's own record under the class name.
        const CTypeInfo* record = TypeRegistry::Find(HashName(want.name));
        // Pointer identity, not equal contents: a different record registered under the same name
        // would fail here even if its name and flag matched.
        ASSERT_EQ(record, rows[i].record);
        EXPECT_STREQ(record->Name(), want.name);
        EXPECT_EQ(record->Flag(), 0);
        if (want.parent) {
            ASSERT_NE(record->Parent(), nullptr);
            EXPECT_STREQ(record->Parent()->Name(), want.parent);
        } else {
            EXPECT_EQ(record->Parent(), nullptr);
        }
    }
}

TEST(ShopRegistrations, EachClassIsMadeByNameAsItselfWithItsDeclaredFields) {
    ShopRegistration::EnsureRegistered();
    for (const SExpectedRow& want : kExpected) {
        SCOPED_TRACE(want.name);
        // Create hands over an object that the caller must delete, so the unique_ptr takes it at
        // once and a failed assertion doesn't leak it.
        std::unique_ptr<IObject> o(TypeRegistry::Create(want.name));
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(want.madeAs(o.get()));
        EXPECT_EQ(o->GetTypeInfo(), TypeRegistry::Find(HashName(want.name)));
        // Count and look-up work together. For CCurrency the count must be 2 and both names must
        // be found, so neither a missing field nor a third one gets through.
        EXPECT_EQ(o->GetTypeInfo()->Fields().Count(), want.fields.size());
        for (const char* field : want.fields)
            EXPECT_NE(FindAttribute(o->GetTypeInfo(), HashName(field)), nullptr) << field;
    }
}

TEST(ShopRegistrations, EveryShopItemIsKindOfTheBaseItemAndOfNoOtherItem) {
    ShopRegistration::EnsureRegistered();
    const HashName base("CSqlShopItemBase");
    std::unique_ptr<IObject> power(TypeRegistry::Create("CShopItemVantaPower"));
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->GetTypeInfo()->IsKindOf(base));
    for (const SExpectedRow& a : kExpected) {
        // Rows without a parent are skipped: CCurrency and the queue error are no shop items, and
        // the base item is what the others are measured against.
        if (!a.parent) continue;
        const CTypeInfo* record = TypeRegistry::Find(HashName(a.name));
        ASSERT_NE(record, nullptr) << a.name;
        EXPECT_TRUE(record->IsKindOf(base)) << a.name;
        EXPECT_FALSE(record->IsKindOf(HashName("CCurrency"))) << a.name;
        // Comparing a.name with b.name compares pointers, which is enough because both come from
        // the same table: only a row met with itself has the same pointer. The b.parent test
        // leaves out the base item, of which each item is rightly a kind.
        for (const SExpectedRow& b : kExpected)
            if (b.parent && a.name != b.name)
                EXPECT_FALSE(record->IsKindOf(HashName(b.name))) << a.name << " as " << b.name;
    }
    // The relation runs one way only: the base must not count as a kind of an item derived from
    // it.
    EXPECT_FALSE(TypeRegistry::Find(base)->IsKindOf(HashName("CShopItemVantaPower")));
}

// A second start-up finds the unit registered: the records, and the field
// descriptors that binders already hold, stay the ones there were.
TEST(ShopRegistrations, ASecondStartUpRegistersNothingAgain) {
    // Makes the test independent of the others: whether or not one of them has registered the
    // unit, the pointers taken below exist before the second call.
    ShopRegistration::EnsureRegistered();
    const CTypeInfo* currency = TypeRegistry::Find(HashName("CCurrency"));
    ASSERT_NE(currency, nullptr);
    const CFieldDescriptor* type = FindAttribute(currency, HashName("CurrencyType"));
    ASSERT_NE(type, nullptr);
    // The count is compared with its own earlier value rather than with zero, so refusals from
    // elsewhere in the process don't matter. A second attempt to register that was turned away
    // would raise it.
    const u32 refused = TypeRegistry::RefusedCount();
    EXPECT_TRUE(ShopRegistration::EnsureRegistered());
    u32 count = 0;
    ShopRegistration::Rows(count);
    EXPECT_EQ(TypeRegistry::Find(HashName("CCurrency")), currency);
    EXPECT_EQ(FindAttribute(currency, HashName("CurrencyType")), type);
    EXPECT_EQ(currency->Fields().Count(), 2u);
    EXPECT_EQ(TypeRegistry::RefusedCount(), refused);
}

// The section's three keys as the manager reads them, from a document
// loaded before the manager is made.
class MarketplaceSectionKeys : public ::testing::Test {
protected:
    // The event manager is one instance for the whole process, so it is initialised only if no
    // earlier test has done so, and TearDown leaves it running.
    void SetUp() override {
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) {
            ASSERT_TRUE(events.Init(nullptr));
        }
    }
    void TearDown() override {
        manager.reset();
        EventManager::Instance().Dispatch();
    }
    // Builds a fresh manager for one case. The old manager goes first because it was given a raw
    // pointer to the config that is replaced next. An empty document means that nothing is loaded
    // at all, which differs from loading an empty section. The config is filled before the manager
    // is constructed.
    void Make(const std::string& document) {
        manager.reset();
        EventManager::Instance().Dispatch();
        config = std::make_unique<CloudConfig>();
        if (!document.empty()) {
            const std::string text = "<CloudConfig>" + document + "</CloudConfig>";
            ASSERT_TRUE(config->LoadText(text.c_str(), text.size(), "test"));
        }
        manager = std::make_unique<CQbtvMarketplace>(config.get(), &ticks);
        EventManager::Instance().Dispatch();
    }
    // Declaration order matters: members are destroyed in reverse, so the manager goes before the
    // config and the ticks it points to.
    marketplacetest::CManualTicks ticks;
    std::unique_ptr<CloudConfig> config;
    std::unique_ptr<CQbtvMarketplace> manager;
};

TEST_F(MarketplaceSectionKeys, EachKeyIsReadWithItsDefaultUntilADocumentGivesIt) {
    // Each row gives the section's text and the three values expected of the manager. The defaults
    // are 4294967295, the largest u32, then 0 and 60.
    const struct {
        const char* what;
        std::string document;
        u32 rate;
        f32 delay, timeout;
    } cases[] = {
        {"no document", "", 4294967295u, 0.0f, 60.0f},
        {"an empty section", "<QbtvMarketplace/>", 4294967295u, 0.0f, 60.0f},
        // The keys the unit names but the manager does not read change
        // nothing, whatever they hold.
        {"only the unread keys",
         "<QbtvMarketplace><DefaultVantaPowerSkuId>7</DefaultVantaPowerSkuId><DefaultSKUId>8</DefaultSKUId>"
         "<DefaultCoins>9</DefaultCoins><ItemCatalogRefreshRate>10</ItemCatalogRefreshRate>"
         "<InventoryRefreshRate>11</InventoryRefreshRate><SuperstarStatus>12</SuperstarStatus>"
         "<SuperstarXPInitial>13</SuperstarXPInitial></QbtvMarketplace>",
         4294967295u, 0.0f, 60.0f},
        // An element without text leaves the default.
        {"keys without text",
         "<QbtvMarketplace><BankBalanceRefreshRate/><RefreshRequestDelay></RefreshRequestDelay>"
         "<RequestTimeoutDelay/></QbtvMarketplace>",
         4294967295u, 0.0f, 60.0f},
        {"every key", "<QbtvMarketplace><BankBalanceRefreshRate>45</BankBalanceRefreshRate>"
                      "<RefreshRequestDelay>1.5</RefreshRequestDelay><RequestTimeoutDelay>20</RequestTimeoutDelay>"
                      "</QbtvMarketplace>",
         45u, 1.5f, 20.0f},
        // The keys belong to the section: the same names elsewhere are not it.
        {"the keys in another section",
         "<Other><BankBalanceRefreshRate>45</BankBalanceRefreshRate>"
         "<RequestTimeoutDelay>20</RequestTimeoutDelay></Other>",
         4294967295u, 0.0f, 60.0f},
    };
    for (const auto& c : cases) {
        // An ASSERT inside Make returns from Make only. This wrapper ends the test as well, so the
        // getters below aren't called on a manager that was never made.
        ASSERT_NO_FATAL_FAILURE(Make(c.document)) << c.what;
        EXPECT_EQ(manager->GetBankBalanceRefreshRate(), c.rate) << c.what;
        EXPECT_FLOAT_EQ(manager->GetRefreshDelay(), c.delay) << c.what;
        EXPECT_FLOAT_EQ(manager->GetRequestTimeout(), c.timeout) << c.what;
    }
}

}  // namespace
