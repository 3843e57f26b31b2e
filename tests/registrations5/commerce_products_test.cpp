// The commerce product list as the shop's item query copies it: capacities,
// order, and nothing left over from what the destination held before.
#include "game/rules/commerce_products.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds a product whose texts and numbers come from its id and from each entry's position, so a
// copied field can be traced to its origin: price 15 reads "$15" and 15.0, and offer 15 has the id
// 1015. More than 16 prices or offers fail the expectations inside.
SCommerceProduct Product(const std::string& id, u32 prices, u32 offers) {
    SCommerceProduct p;
    p.m_szProductId.Assign(id.c_str());
    p.m_szTitle.Assign(("Title " + id).c_str());
    p.m_szProductIdAgain.Assign(id.c_str());
    p.m_szItemId.Assign(("item " + id).c_str());
    for (u32 i = 0; i < prices; ++i) {
        SPriceEntry e;
        e.m_szProductId.Assign(id.c_str());
        e.m_szPrice.Assign(("$" + std::to_string(i)).c_str());
        e.m_fPrice = f32(i);
        EXPECT_TRUE(p.m_aPrices.Add(e));
    }
    for (u32 i = 0; i < offers; ++i) {
        SProductOffer o;
        o.m_auIds[0] = 1000 + i;
        o.m_szName.Assign(("offer " + std::to_string(i)).c_str());
        EXPECT_TRUE(p.m_aOffers.Add(o));
    }
    return p;
}

TEST(CommerceProducts, TheListsHoldTheirCapacitiesAndAFreshPriceHasNoAmount) {
    // -1 keeps "no amount" apart from a real price of 0, which Product gives its first entry.
    EXPECT_EQ(SPriceEntry().m_fPrice, -1.0f);
    SCommerceProduct full = Product("full", 16, 16);
    EXPECT_FALSE(full.m_aPrices.Add(SPriceEntry())) << "a seventeenth price";
    EXPECT_FALSE(full.m_aOffers.Add(SProductOffer())) << "a seventeenth offer";
    // The lists are large: they live on the heap here.
    auto list = std::make_unique<CommerceProductList>();
    for (u32 i = 0; i < CommerceProductList::kCapacity; ++i) EXPECT_TRUE(list->Add(Product(std::to_string(i), 0, 0)));
    EXPECT_FALSE(list->Add(full)) << "a fifty-first product";
    // The refused product left the count as it was.
    EXPECT_EQ(list->Count(), 50u);
}

TEST(CommerceProducts, AnAssignCopiesEveryProductInOrderAndDropsWhatTheDestinationHeld) {
    auto sourceList = std::make_unique<CommerceProductList>();
    auto targetList = std::make_unique<CommerceProductList>();
    CommerceProductList& source = *sourceList;
    CommerceProductList& target = *targetList;
    // The sizes make each list both grow and shrink. The target holds five products with 4 prices
    // and 4 offers each. Its first goes to 16 prices and 2 offers, its second to 0 prices and 16
    // offers, and the product count falls from 5 to 2.
    ASSERT_TRUE(source.Add(Product("season", 16, 2)));
    ASSERT_TRUE(source.Add(Product("cash", 0, 16)));
    for (u32 i = 0; i < 5; ++i) ASSERT_TRUE(target.Add(Product("old" + std::to_string(i), 4, 4)));

    target.Assign(source);
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_STREQ(target[0].m_szProductId.c_str(), "season");
    EXPECT_STREQ(target[0].m_szTitle.c_str(), "Title season");
    EXPECT_STREQ(target[0].m_szProductIdAgain.c_str(), "season");
    EXPECT_STREQ(target[0].m_szItemId.c_str(), "item season");
    ASSERT_EQ(target[0].m_aPrices.Count(), 16u);
    EXPECT_STREQ(target[0].m_aPrices[15].m_szPrice.c_str(), "$15");
    EXPECT_STREQ(target[0].m_aPrices[15].m_szProductId.c_str(), "season");
    EXPECT_EQ(target[0].m_aPrices[15].m_fPrice, 15.0f);
    EXPECT_EQ(target[0].m_aOffers.Count(), 2u);
    EXPECT_EQ(target[1].m_aPrices.Count(), 0u) << "the old product's prices are gone";
    ASSERT_EQ(target[1].m_aOffers.Count(), 16u);
    EXPECT_EQ(target[1].m_aOffers[15].m_auIds[0], 1015u);
    EXPECT_STREQ(target[1].m_aOffers[15].m_szName.c_str(), "offer 15");
    // Find gives the address of the element in the list, not of a copy, so the pointer is good
    // only while the list keeps that product in place.
    EXPECT_EQ(target.Find("cash"), &target[1]);
    EXPECT_EQ(target.Find("old0"), nullptr) << "nothing of the old products is found";

    // A list assigned to itself keeps all; an empty source empties it.
    target.Assign(target);
    // An Assign that emptied the target before reading the source would lose everything here, as
    // both are the same list.
    EXPECT_EQ(target.Count(), 2u);
    EXPECT_EQ(target[0].m_aPrices.Count(), 16u);
    // The temporary list lives until the end of this statement, long enough for the copy.
    target.Assign(*std::make_unique<CommerceProductList>());
    EXPECT_EQ(target.Count(), 0u);
}

}  // namespace
