// The purchase builder: its values in the game session's group, filled by
// the marketplace's responses and the store's first-party ids, and posted
// once per frame as "DATASET_PURCHASES".
#include "game/payload/ui_payloads.h"
#include "shop/commerce/commerce.h"
#include "shop/marketplace/requests.h"
#include "telemetry/builders/purchase_telemetry_builder.h"
#include "tests/telemetry/builder_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using B = PurchaseTelemetryBuilder;

const std::vector<const char*> kKeys = {
    B::kItemQuantity,     B::kSkuQuantity, B::kCurrencyQuantity, B::kItemId,
    B::kSkuId,            B::kCurrencyId,  B::kTransactionId,    B::kMarketplaceAction,
    B::kMarketplaceState, B::kShopItemType, B::kFirstPartyOfferId, B::kFirstPartyEntitlementId,
};
constexpr u32 kPurchasesId = 21;
constexpr u64 kNotSet = 4294967295u;

// A store that hands out first-party ids, as other platforms' do.
class CFirstPartyCommerce final : public CCommerceBase {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    void SetUserId(u32) override {}
    void Purchase(const CString&) override {}
    void ValidateProducts(const PurchasableProducts&) override {}
    void GetFirstPartyEntitlementId(CFixedString<128>* id) override { id->Assign(entitlement.c_str()); }
    void GetFirstPartyOfferId(CFixedString<128>* id) override { id->Assign(offer.c_str()); }
    std::string offer, entitlement;
};

CEventDataMarketplacePurchaseResponse PurchaseResponse(u32 state, u32 sku, u32 quantity, i32 shopItemType, i32 itemId,
                                                       u32 currencyQuantity, i32 currencyId) {
    CEventDataMarketplacePurchaseResponse r;
    r.m_uResult = state;
    r.m_auValues[0] = sku;
    r.m_auValues[1] = quantity;
    r.m_szProductID.Assign("transaction");
    r.m_iState = shopItemType;
    r.m_iQuantity = itemId;
    r.m_uValue = currencyQuantity;
    r.m_iBalance = currencyId;
    return r;
}

CEventDataMarketplaceConsumeResponse ConsumeResponse(u32 state, u32 id, u32 quantity, i32 shopItemType) {
    CEventDataMarketplaceConsumeResponse r;
    r.m_uResult = state;
    r.m_auValues[0] = id;
    r.m_szProductID.Assign("transaction");
    r.m_iState = shopItemType;
    r.m_uQuantity = quantity;
    return r;
}

// The values a post carries when nothing filled them.
Json::Value StartingValues(u64 transaction) {
    Json::Value v;
    v[B::kItemQuantity] = 0u;
    v[B::kSkuQuantity] = 0u;
    v[B::kCurrencyQuantity] = 0u;
    v[B::kItemId] = Json::UInt(kNotSet);
    v[B::kSkuId] = Json::UInt(kNotSet);
    v[B::kCurrencyId] = Json::UInt(kNotSet);
    v[B::kTransactionId] = Json::UInt64(transaction);
    v[B::kMarketplaceAction] = "EMarketplaceAction_NotSet";
    v[B::kMarketplaceState] = "Request state none";
    v[B::kShopItemType] = "ESHOPITEM_INVALID";
    v[B::kFirstPartyOfferId] = "";
    v[B::kFirstPartyEntitlementId] = "";
    return v;
}

class PurchaseBuilder : public BuilderTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BuilderTest::SetUp());
        LoadDataSets(DataSet(B::kDataSet, kPurchasesId, B::kSession, kKeys));
        time.m_iMs = 1767225600123;
        builder = std::make_unique<B>(Context());
    }
    void TearDown() override {
        builder.reset();
        BuilderTest::TearDown();
    }
    // The record the data set would carry now.
    Json::Value Current() { return CEventLogSets::Current(B::kDataSet); }

    std::unique_ptr<B> builder;
};

TEST_F(PurchaseBuilder, BeginPublishesTheStartingValuesInTheGameSessionAndStampsTheTransaction) {
    EXPECT_FALSE(builder->IsBound());
    EXPECT_TRUE(Current().isNull()) << "nothing is bound before Begin";
    builder->Begin();
    ASSERT_TRUE(builder->IsBound());
    EXPECT_EQ(Current(), StartingValues(1767225600123u));

    // Published in the order of the rows 1, 4, 2, 5, 3, 6, 8, 9, 10, 7, 11, 12.
    std::vector<u32> order;
    struct SCollect {
        std::vector<u32>* keys;
        void On(u32 key, TelemetryProvider*) { keys->push_back(key); }
    } collect{&order};
    ASSERT_TRUE(directory->ForEachProviderInGroup(Telemetry::HashName(B::kSession),
                                                  TelemetryDirectory::GroupDelegate(&collect, &SCollect::On)));
    const char* expected[] = {B::kItemQuantity,      B::kItemId,           B::kSkuQuantity,
                              B::kSkuId,             B::kCurrencyQuantity, B::kCurrencyId,
                              B::kMarketplaceAction, B::kMarketplaceState, B::kShopItemType,
                              B::kTransactionId,     B::kFirstPartyOfferId, B::kFirstPartyEntitlementId};
    ASSERT_EQ(order.size(), 12u);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(order[i], Telemetry::HashName(expected[i])) << expected[i];

    // A second Begin changes nothing: the transaction keeps the first time.
    time.m_iMs += 5000;
    builder->Begin();
    EXPECT_EQ(Current(), StartingValues(1767225600123u));
    builder->Update(0.016f);
    EXPECT_TRUE(Posted().empty()) << "Begin marks no post";

    // End unbinds the twelve; the game session stays for its own builder.
    builder->End();
    EXPECT_FALSE(builder->IsBound());
    EXPECT_TRUE(Current().isNull());
    for (const char* k : kKeys) EXPECT_EQ(directory->GetProvider(k, B::kSession), nullptr) << k;
    builder->End();
    EXPECT_FALSE(builder->IsBound());
}

TEST_F(PurchaseBuilder, TwoPurchaseResponsesInOneFramePostOnceWithTheSecondsValues) {
    builder->Begin();
    auto first = PurchaseResponse(7, 11, 1, 4, 300, 50, 2);
    auto second = PurchaseResponse(4, 12, 2, 7, 301, 250, 1);
    Post(MarketplaceEvents::kPurchaseResponse, &first);
    Post(MarketplaceEvents::kPurchaseResponse, &second);
    EXPECT_TRUE(Posted().empty()) << "the post waits for the update";
    builder->Update(0.016f);

    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, kPurchasesId);
    Json::Value expected = StartingValues(1767225600123u);
    expected[B::kSkuQuantity] = 2u;
    expected[B::kSkuId] = 12u;
    expected[B::kItemId] = 301u;
    expected[B::kMarketplaceAction] = "EMarketplaceAction_Purchase";
    expected[B::kShopItemType] = "ESHOPITEM_VANTACASH_PACK";
    expected[B::kMarketplaceState] = "Request has completed";
    expected[B::kCurrencyQuantity] = 250u;
    expected[B::kCurrencyId] = 1u;
    EXPECT_EQ(posted[0].record, expected) << posted[0].record.toStyledString();

    // Back to the starting values, the transaction kept; nothing more posts.
    EXPECT_EQ(Current(), StartingValues(1767225600123u));
    builder->Update(0.016f);
    EXPECT_EQ(Posted().size(), 1u);

    // A later frame's response is a post of its own.
    Post(MarketplaceEvents::kPurchaseResponse, &first);
    builder->Update(0.016f);
    posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].record[B::kMarketplaceState], "Request failed");
    EXPECT_EQ(posted[1].record[B::kCurrencyQuantity], 50u);
}

TEST_F(PurchaseBuilder, AConsumeResponseAloneLeavesTheSkuAndCurrencyAtTheirStart) {
    builder->Begin();
    // The consumption of an invalid shop item type is reported too.
    const struct {
        i32 shopItemType;
        const char* name;
    } cases[] = {{5, "ESHOPITEM_BOOSTER"}, {-2, "ESHOPITEM_INVALID"}, {19, "ESHOPITEM_MAX"}};
    u32 n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto consume = ConsumeResponse(4, 77, 3, c.shopItemType);
        Post(MarketplaceEvents::kConsumeResponse, &consume);
        builder->Update(0.016f);
        std::vector<SPosted> posted = Posted();
        ASSERT_EQ(posted.size(), ++n);
        Json::Value expected = StartingValues(1767225600123u);
        expected[B::kItemQuantity] = 3u;
        expected[B::kItemId] = 77u;
        expected[B::kMarketplaceAction] = "EMarketplaceAction_Consume";
        expected[B::kShopItemType] = c.name;
        expected[B::kMarketplaceState] = "Request has completed";
        EXPECT_EQ(posted.back().record, expected) << posted.back().record.toStyledString();
    }
}

TEST_F(PurchaseBuilder, WhatIsNotAResponseOfItsEventPostsNothing) {
    builder->Begin();
    auto invalid = PurchaseResponse(4, 12, 2, -2, 301, 250, 1);
    CEventDataMarketplaceCurrencyResponse other;
    auto consume = ConsumeResponse(4, 77, 3, 5);
    auto purchase = PurchaseResponse(4, 12, 2, 7, 301, 250, 1);
    const struct {
        const char* what;
        const char* event;
        IObject* payload;
    } cases[] = {
        {"a purchase of an invalid shop item type", MarketplaceEvents::kPurchaseResponse, &invalid},
        {"another class on the purchase event", MarketplaceEvents::kPurchaseResponse, &other},
        {"a consumption on the purchase event", MarketplaceEvents::kPurchaseResponse, &consume},
        {"a purchase on the consume event", MarketplaceEvents::kConsumeResponse, &purchase},
        {"no payload on the consume event", MarketplaceEvents::kConsumeResponse, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Post(c.event, c.payload);
        EXPECT_FALSE(builder->IsPostPending());
        builder->Update(0.016f);
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(Current(), StartingValues(1767225600123u));
    }
}

TEST_F(PurchaseBuilder, AnEntryFromTheGuideRestampsTheTransactionAndPostsNothing) {
    builder->Begin();
    time.m_iMs = 1767225700999;
    Post("EVENT_MARKETPLACE_ENTERED_FROM_GUIDE");
    builder->Update(0.016f);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Current(), StartingValues(1767225700999u));

    // The next post carries the new transaction, and keeps it afterwards.
    auto purchase = PurchaseResponse(4, 12, 2, 7, 301, 250, 1);
    Post(MarketplaceEvents::kPurchaseResponse, &purchase);
    builder->Update(0.016f);
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0].record[B::kTransactionId].asUInt64(), 1767225700999u);
    EXPECT_EQ(Current()[B::kTransactionId].asUInt64(), 1767225700999u);

    // Unbound, an entry writes nothing.
    builder->End();
    time.m_iMs = 1767225800000;
    Post("EVENT_MARKETPLACE_ENTERED_FROM_GUIDE");
    builder->Begin();
    EXPECT_EQ(Current()[B::kTransactionId].asUInt64(), 1767225800000u) << "Begin's own stamp";
}

TEST_F(PurchaseBuilder, ACompletedTransactionPostsOnlyTheFirstPartyIdsItGets) {
    builder->Begin();
    // The App Store commerce hands out no first-party ids: nothing posts.
    IRegistered* store = new CCommerce();
    ASSERT_EQ(registry->RegisterFeature(CCommerce::kKey, &store), 1u);
    CCommercePlatformCommerceEventData completed(CCommercePlatformCommerceEventData::kCompleted);
    Post("EVENT_PLATFORM_COMMERCE_FINISHED", &completed);
    builder->Update(0.016f);
    builder->Update(0.016f);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Current(), StartingValues(1767225600123u));
}

TEST_F(PurchaseBuilder, FirstPartyIdsPostAPurchaseOfOneAndStayAfterIt) {
    builder->Begin();
    auto* store = new CFirstPartyCommerce();
    store->offer = "offer-" + std::string(140, 'o');
    store->entitlement = "entitlement-1";
    IRegistered* r = store;
    ASSERT_EQ(registry->RegisterFeature(CCommerce::kKey, &r), 1u);

    // A failed transaction asks for nothing; no transaction result, neither.
    CCommercePlatformCommerceEventData failed(CCommercePlatformCommerceEventData::kFailed);
    Post("EVENT_PLATFORM_COMMERCE_FINISHED", &failed);
    Post("EVENT_PLATFORM_COMMERCE_FINISHED");
    builder->Update(0.016f);
    EXPECT_TRUE(Posted().empty());

    CCommercePlatformCommerceEventData completed(CCommercePlatformCommerceEventData::kCompleted);
    Post("EVENT_PLATFORM_COMMERCE_FINISHED", &completed);
    EXPECT_TRUE(Posted().empty()) << "the ids wait for the update";
    builder->Update(0.016f);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    Json::Value expected = StartingValues(1767225600123u);
    expected[B::kItemQuantity] = 1u;
    expected[B::kMarketplaceAction] = "EMarketplaceAction_Purchase";
    expected[B::kFirstPartyOfferId] = store->offer.substr(0, 127);
    expected[B::kFirstPartyEntitlementId] = "entitlement-1";
    EXPECT_EQ(posted[0].record, expected) << posted[0].record.toStyledString();

    // The ids stay; the rest is back at the start; the pending ids are spent.
    Json::Value after = StartingValues(1767225600123u);
    after[B::kFirstPartyOfferId] = store->offer.substr(0, 127);
    after[B::kFirstPartyEntitlementId] = "entitlement-1";
    EXPECT_EQ(Current(), after);
    builder->Update(0.016f);
    EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(PurchaseBuilder, AResponseWhileUnboundWritesNothingAndItsPostFindsNoValues) {
    auto purchase = PurchaseResponse(4, 12, 2, 7, 301, 250, 1);
    Post(MarketplaceEvents::kPurchaseResponse, &purchase);
    EXPECT_TRUE(builder->IsPostPending());
    for (const char* k : kKeys) EXPECT_EQ(directory->GetProvider(k, B::kSession), nullptr) << k;
    builder->Update(0.016f);
    EXPECT_FALSE(builder->IsPostPending());
    EXPECT_TRUE(Posted().empty()) << "the data set has no value bound";

    // Bound later, the values start from their starting values.
    builder->Begin();
    EXPECT_EQ(Current(), StartingValues(1767225600123u));
}

}  // namespace
