#pragma once
// The commerce feature's product list as the shop's item query copies it
// into a shop section: at most 50 products, each with up to 16 prices and
// up to 16 offer entries. A copy never holds more than its capacities, and
// a destination's old entries never outlive the copy.
#include "core/base/types.h"
#include "core/string/string.h"

struct SPriceEntry {
    CFixedString<64> m_szPrice;
    CFixedString<16> m_szCurrency;
    u32 m_auValues[2] = {};
    f32 m_fAmount = -1.0f;
};

struct SProductOffer {
    u64 m_auIds[2] = {};
    CFixedString<32> m_szName;
    u32 m_auValues[2] = {};
};

class PriceEntryList {
public:
    static constexpr u32 kCapacity = 16;
    // Empties the list, then copies the source's entries in order.
    void Assign(const PriceEntryList& source);
    bool Add(const SPriceEntry& entry);
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const SPriceEntry& operator[](u32 i) const { return m_aEntries[i]; }

private:
    SPriceEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

class ProductOfferList {
public:
    static constexpr u32 kCapacity = 16;
    void Assign(const ProductOfferList& source);
    bool Add(const SProductOffer& offer);
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const SProductOffer& operator[](u32 i) const { return m_aOffers[i]; }

private:
    SProductOffer m_aOffers[kCapacity];
    u32 m_uCount = 0;
};

struct SCommerceProduct {
    CFixedString<64> m_szProductId;
    CFixedString<128> m_szTitle;
    u32 m_uItemType = 0;
    PriceEntryList m_prices;
    ProductOfferList m_offers;
};

class CommerceProductList {
public:
    static constexpr u32 kCapacity = 50;
    // Empties every product's sub-lists, then copies each source product
    // (a fresh record, its members, its prices and its offers) in order and
    // takes the source's count.
    void Assign(const CommerceProductList& source);
    bool Add(const SCommerceProduct& product);
    u32 Count() const { return m_uCount; }
    const SCommerceProduct& operator[](u32 i) const { return m_aProducts[i]; }

private:
    SCommerceProduct m_aProducts[kCapacity];
    u32 m_uCount = 0;
};
