// The commerce features over the platform store stand-in: the user they
// start with, the purchasable list they keep, the product details the store
// answer becomes, and the payload of the platform commerce event.
#include "shop/commerce/commerce.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"
#include "core/user/user_profile_registry.h"
#include "game/payload/payload_cast.h"
#include "platform/store/store.h"
#include "shop/commerce/store_commerce.h"
#include "tests/shop/commerce_support.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A registry of the test's own: the real one signs in one profile at most.
class CUsers final : public IUserProfileRegistry {
public:
    // Takes the handles that will be reported as signed in, in the order they are to be offered.
    explicit CUsers(std::vector<u32> handles) : m_aHandles(std::move(handles)) {}
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Appends the handles without checking them, so a stale one is reported too and the caller has
    // to ask IsValidHandle about it.
    void GetActiveUsers(PodArray<u32>& handles) const override {
        for (u32 h : m_aHandles) handles.PushBack(h);
    }
    bool IsValidHandle(u32 handle) const override { return handle != m_uInvalid; }
    // The one handle that IsValidHandle refuses. The default is not in any list used here, so
    // handles are valid unless a case changes it.
    u32 m_uInvalid = 0xFFFFFFFEu;

private:
    std::vector<u32> m_aHandles;
};

using commercetest::Ids;
using commercetest::Products;

// A catalogue entry whose title is derived from its id, so a detail record can be traced back to
// its product. The locale decides how the price is written: 5 in "en_US" becomes "$5.00".
SStoreProduct Product(const std::string& id, f64 price, const char* locale = "en_US") {
    return SStoreProduct{id, "Title of " + id, price, locale};
}

class CommerceTest : public ::testing::Test {
protected:
    // The feature is a member, so it is constructed before this runs but not yet initialised. The
    // events, a clean store and the user registry are therefore ready when a test calls
    // Initialise.
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        store().Reset();
        UserProfileRegistry::Set(&users);
    }
    void TearDown() override {
        // The feature goes first, while the store, the user registry and the event manager it may
        // use are still there. Left to the fixture's destructor, it would go after all of them.
        commerce.reset();
        store().Reset();
        UserProfileRegistry::Set(nullptr);
        EventManager::Instance().Shutdown();
    }
    static CPlatformStoreStandIn& store() { return PlatformStore::StandIn(); }
    // The store's answer reaches the feature at its next update.
    void Answered() {
        // The wait comes first: an update that ran before the store had finished would find no
        // answer to take over.
        store().WaitIdle();
        commerce->Update(0.016f);
    }

    // Nobody is signed in by default, so Initialise leaves the feature without a user unless a
    // test sets one.
    CUsers users{{}};
    std::unique_ptr<CCommerce> commerce = std::make_unique<CCommerce>();
};

TEST_F(CommerceTest, ConstructionLeavesNoUserNoPlatformObjectAndEmptyArrays) {
    // This is the "no user" value. The platform object is null too, as it is made by Initialise
    // and not by the constructor.
    EXPECT_EQ(commerce->GetUserId(), 0xFFFFFFFFu);
    EXPECT_EQ(commerce->GetPlatformObject(), nullptr);
    EXPECT_EQ(commerce->GetHeap(), nullptr);
    EXPECT_EQ(commerce->GetPurchasableProducts().Count(), 0u);
    EXPECT_EQ(commerce->GetProductDetails()->Count(), 0u);
}

TEST_F(CommerceTest, InitialiseTakesTheFirstSignedInUserOrNone) {
    struct Case {
        std::vector<u32> handles;
        u32 invalid;
        u32 expected;
    } const cases[] = {
        {{}, 0xFFFFFFFEu, 0xFFFFFFFFu},
        {{0x21, 0x42}, 0xFFFFFFFEu, 0x21},
        {{0x21, 0x42}, 0x21, 0x42},  // a handle that is no longer valid is not signed in
    };
    // Each case runs its own feature against its own registry. In the last one 0x21 is reported
    // but not valid, so the feature moves on to 0x42.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CUsers signedIn(c.handles);
        signedIn.m_uInvalid = c.invalid;
        UserProfileRegistry::Set(&signedIn);
        CCommerce feature;
        feature.Initialise(nullptr);
        EXPECT_EQ(feature.GetUserId(), c.expected);
        ASSERT_NE(feature.GetPlatformObject(), nullptr);
        // The platform object must hold the same user as the feature, also when there is none.
        EXPECT_EQ(feature.GetPlatformObject()->GetImpl()->m_userId(), c.expected);
        EXPECT_FALSE(feature.AreProductsValidated());
        feature.Shutdown();
        EXPECT_EQ(feature.GetPlatformObject(), nullptr);
        // The case's registry is a local that ends with this pass, so the pointer goes back to the
        // fixture's before it would dangle.
        UserProfileRegistry::Set(&users);
    }
}

// The user is held in two places, the feature and its platform object, and the setter has to
// change both.
TEST_F(CommerceTest, SetUserIdReachesThePlatformObject) {
    commerce->Initialise(nullptr);
    commerce->SetUserId(77);
    EXPECT_EQ(commerce->GetUserId(), 77u);
    EXPECT_EQ(commerce->GetPlatformObject()->GetImpl()->m_userId(), 77u);
}

TEST_F(CommerceTest, AnEmptyListClearsTheProductsAndStillAsksTheStore) {
    commerce->Initialise(nullptr);
    // The list passed in is a temporary that is gone after this statement, so the count below
    // reads the feature's own copy.
    commerce->ValidateProducts(*Products({{"a", 1}, {"b", 2}}));
    ASSERT_EQ(commerce->GetPurchasableProducts().Count(), 2u);
    // Takes the first request out of the store, so the single request counted below is the one for
    // the empty list.
    store().TakeRequests();
    commerce->ValidateProducts(*Products({}));
    EXPECT_EQ(commerce->GetPurchasableProducts().Count(), 0u);
    const auto requests = store().TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].empty());
}

TEST_F(CommerceTest, AFullListIsCopiedWholeAndTrimmingNeverTouchesTheCallersList) {
    std::vector<std::pair<std::string, u32>> entries;
    std::vector<SStoreProduct> catalogue;
    // 128 products are asked for, but the store knows just the ones with an even number: 64 of
    // them.
    for (u32 i = 0; i < 128; ++i) {
        entries.emplace_back("p." + std::to_string(i), 1000 + i);
        if (i % 2 == 0) catalogue.push_back(Product("p." + std::to_string(i), 0.99));
    }
    store().SetCatalogue(catalogue);
    auto given = Products(entries);
    commerce->Initialise(nullptr);
    commerce->ValidateProducts(*given);
    ASSERT_EQ(commerce->GetPurchasableProducts().Count(), 128u);
    // The last entry arrived as well: 1000 + 127 = 1127.
    EXPECT_EQ(commerce->GetPurchasableProducts()[127].m_uFirstPartySkuId, 1127u);
    // The store is asked about all 128 ids, since nothing is trimmed until its answer is in.
    EXPECT_EQ(store().TakeRequests().at(0).size(), 128u);
    Answered();
    // The update drops the 64 ids the store does not know from the feature's copy; the caller's
    // list keeps its 128.
    EXPECT_EQ(commerce->GetPurchasableProducts().Count(), 64u);
    EXPECT_EQ(given->Count(), 128u);
    EXPECT_TRUE(commerce->AreProductsValidated());
    // 64 products known, 50 details at most.
    EXPECT_EQ(commerce->GetProductDetails()->Count(), 50u);
}

// The limit of 50 belongs to the details alone. The purchasable list may be longer, so a listed
// product can be without a detail record.
TEST_F(CommerceTest, SixtyKnownProductsMakeFiftyDetailsAndTheListKeepsAllSixty) {
    std::vector<std::pair<std::string, u32>> entries;
    std::vector<SStoreProduct> catalogue;
    for (u32 i = 0; i < 60; ++i) {
        entries.emplace_back("item." + std::to_string(i), i);
        catalogue.push_back(Product("item." + std::to_string(i), 1.0 + i));
    }
    store().SetCatalogue(catalogue);
    commerce->Initialise(nullptr);
    commerce->ValidateProducts(*Products(entries));
    Answered();
    EXPECT_EQ(commerce->GetPurchasableProducts().Count(), 60u);
    const CCommerceProductDetailsArray& details = *commerce->GetProductDetails();
    ASSERT_EQ(details.Count(), 50u);
    // The first 50 in list order are kept, "item.0" to "item.49"; "item.50" is purchasable but has
    // no details.
    EXPECT_STREQ(details[49].m_szProductId.c_str(), "item.49");
    EXPECT_EQ(details.Find("item.50"), nullptr);
}

TEST_F(CommerceTest, TheAnswerBecomesOneDetailRecordPerKnownProductInListOrder) {
    // The catalogue has "gems.big" before "gems.small", the request below has them the other way
    // round. The details must follow the request.
    store().SetCatalogue({Product("gems.big", 19.99, "de_DE"), Product("gems.small", 1234.5, "en_US"),
                          Product("gems.odd", 3.5, "xx_XX")});
    commerce->Initialise(nullptr);
    // "gone" is not in the catalogue and drops out without leaving a gap. The item id 0x80000001
    // does not fit a signed 32-bit number and prints as 2147483649 - 4294967296 = -2147483647.
    commerce->ValidateProducts(*Products({{"gems.small", 41}, {"gone", 7}, {"gems.big", 0x80000001u}, {"gems.odd", 9}}));
    // The request alone does not count as validation; the flag changes when the answer is taken
    // over.
    EXPECT_FALSE(commerce->AreProductsValidated());
    Answered();
    EXPECT_TRUE(commerce->AreProductsValidated());
    EXPECT_EQ(Ids(commerce->GetPurchasableProducts()), (std::vector<std::string>{"gems.small", "gems.big", "gems.odd"}));
    const CCommerceProductDetailsArray& details = *commerce->GetProductDetails();
    ASSERT_EQ(details.Count(), 3u);
    struct Expected {
        const char* id;
        const char* itemId;
        const char* price;
        f32 value;
    } const expected[] = {
        {"gems.small", "41", "$1,234.50", 1234.5f},
        {"gems.big", "-2147483647", "19,99 \xE2\x82\xAC", 19.99f},  // "%d" of the item id
        {"gems.odd", "9", "", 3.5f},  // a price that formats to nothing keeps its value
    };
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].id);
        const SCommerceProductDetails& d = details[i];
        EXPECT_STREQ(d.m_szProductId.c_str(), expected[i].id);
        // The record carries the product id twice, and its price entry holds it a third time; all
        // have to agree.
        EXPECT_STREQ(d.m_szProductIdAgain.c_str(), expected[i].id);
        EXPECT_EQ(std::string(d.m_szTitle.c_str()), std::string("Title of ") + expected[i].id);
        EXPECT_STREQ(d.m_szItemId.c_str(), expected[i].itemId);
        ASSERT_EQ(d.m_aPrices.Count(), 1u);
        EXPECT_STREQ(d.m_aPrices[0].m_szProductId.c_str(), expected[i].id);
        EXPECT_STREQ(d.m_aPrices[0].m_szPrice.c_str(), expected[i].price);
        EXPECT_FLOAT_EQ(d.m_aPrices[0].m_fPrice, expected[i].value);
        EXPECT_EQ(d.m_aOffers.Count(), 0u);
    }
}

TEST_F(CommerceTest, ASecondAnswerReplacesTheDetails) {
    store().SetCatalogue({Product("a", 1), Product("b", 2)});
    commerce->Initialise(nullptr);
    commerce->ValidateProducts(*Products({{"a", 1}, {"b", 2}}));
    Answered();
    ASSERT_EQ(commerce->GetProductDetails()->Count(), 2u);
    // The new catalogue has "b" at 5 in place of 2, and "a" is gone. If details were added to or
    // kept from the first answer, the count or the price below would show it.
    store().SetCatalogue({Product("b", 5)});
    commerce->ValidateProducts(*Products({{"b", 2}}));
    Answered();
    ASSERT_EQ(commerce->GetProductDetails()->Count(), 1u);
    EXPECT_STREQ((*commerce->GetProductDetails())[0].m_aPrices[0].m_szPrice.c_str(), "$5.00");
}

TEST_F(CommerceTest, TheProductSyncHandOverSetsTheUserAndValidatesTheProducts) {
    commerce->Initialise(nullptr);
    auto list = Products({{"x", 3}, {"y", 4}});
    SUserProfileEntry profile;
    IFirstPartyProductRequests* requests = commerce.get();
    // Called through the interface that the product sync uses, with a bare pointer and a count.
    // One call both sets the user and starts the validation.
    requests->RequestFirstPartyProducts(list->Data(), list->Count(), 0x55, profile);
    EXPECT_EQ(commerce->GetUserId(), 0x55u);
    EXPECT_EQ(Ids(commerce->GetPurchasableProducts()), (std::vector<std::string>{"x", "y"}));
    // Both ids go out in a single request, with no update needed in between.
    EXPECT_EQ(store().TakeRequests(), (std::vector<std::vector<std::string>>{{"x", "y"}}));
}

TEST_F(CommerceTest, TheRegistryHandsTheFeatureOutUnderItsKey) {
    ServiceRegistry registry;
    auto* feature = new CCommerce();
    // RegisterFeature wants the address of an IRegistered pointer, and the address of a CCommerce
    // pointer does not convert to that, hence the extra variable.
    IRegistered* r = feature;
    ASSERT_EQ(registry.RegisterFeature(CCommerce::kKey, &r), 1u);
    EXPECT_EQ(CCommerce::Find(), feature);
    // The two features have separate keys, so registering one does not make the other findable.
    EXPECT_EQ(CNonCVNCommerce::Find(), nullptr);
    EXPECT_STREQ(CCommerce::kKey.m_szName, "CommerceRef_featureTypeInfo");
    EXPECT_STREQ(CNonCVNCommerce::kKey.m_szName, "NonCVNCommerceRef_featureTypeInfo");
    // The test never deletes the feature itself; after registration that is left to the registry.
    registry.Shutdown();
}

TEST_F(CommerceTest, TheUnnamedOperationsKeepTheirConstantAnswers) {
    commerce->Initialise(nullptr);
    ICommerce& c = *commerce;
    // Neither of these two calls may change the answers checked below.
    c.SetShopActive(true);
    c.OnPlatformCommerceAllowed();
    EXPECT_FALSE(c.IsRestoreInProgress());
    EXPECT_TRUE(c.IsPurchaseAllowed());
    EXPECT_FALSE(c.IsPurchaseInProgress());
    // The outputs start with text so that a getter which wrote anything, even an empty string,
    // would be noticed.
    CFixedString<128> offer("kept"), entitlement("kept too");
    c.GetFirstPartyOfferId(&offer);
    c.GetFirstPartyEntitlementId(&entitlement);
    EXPECT_STREQ(offer.c_str(), "kept");
    EXPECT_STREQ(entitlement.c_str(), "kept too");
}

TEST_F(CommerceTest, TheFactoryMakesResultZeroAndAQueuedCopyKeepsTheResult) {
    // The factory returns a plain pointer that the caller has to delete. The cast below gives null
    // unless the object really is of the type asked for.
    IObject* made = TypeRegistry::Create("CCommercePlatformCommerceEventData");
    const auto* data = PayloadAs<CCommercePlatformCommerceEventData>(kEventArgPayload, uptr(made));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_uResult, 0u);
    delete made;
    IObject* other = TypeRegistry::Create("CEventDataMarketPlacePriceDetails");
    EXPECT_NE((PayloadAs<CEventDataMarketPlacePriceDetails>(kEventArgPayload, uptr(other))), nullptr);
    delete other;

    // A listener of another thread gets its own copy, with the result in it.
    EventManager& events = EventManager::Instance();
    struct SListener {
        void On(u32, u32 kind, u32, uptr value) {
            const auto* p = PayloadAs<CCommercePlatformCommerceEventData>(kind, value);
            // 99 marks a payload of the wrong type, so it cannot be confused with the initial 0 or
            // the expected 2.
            result = p ? p->m_uResult : 99;
        }
        u32 result = 0;
    } listener;
    // Two signals fix the order: the listener subscribes before the post, and dispatches after it.
    std::promise<void> subscribed, posted;
    std::thread listening([&] {
        // Subscribing with this thread's id makes the event wait in a queue until this thread
        // dispatches; the post does not call the handler directly.
        events.SubscribeEx("EVENT_PLATFORM_COMMERCE_FINISHED", EventDelegate(&listener, &SListener::On),
                           Thread::GetCurrentId());
        subscribed.set_value();
        posted.get_future().wait();
        events.Dispatch();
        // The delegate points at a local of the test, so it is removed before that local ends.
        events.Unsubscribe("EVENT_PLATFORM_COMMERCE_FINISHED", EventDelegate(&listener, &SListener::On));
    });
    subscribed.get_future().wait();
    {
        // The payload is destroyed at the end of this block, before the listener is told to
        // dispatch. What the listener reads must therefore be a copy.
        CCommercePlatformCommerceEventData payload(CCommercePlatformCommerceEventData::kFailed);
        EXPECT_TRUE(events.Post(CEventName("EVENT_PLATFORM_COMMERCE_FINISHED"), SEventArg::Payload(&payload)));
    }
    posted.set_value();
    // After the join no other thread touches the listener, so its result can be read without a
    // lock.
    listening.join();
    EXPECT_EQ(listener.result, 2u);
}

}  // namespace
