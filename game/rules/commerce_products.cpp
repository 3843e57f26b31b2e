#include "game/rules/commerce_products.h"

namespace {

template <class T, u32 N>
void CopyRecords(T (&to)[N], u32& toCount, const T (&from)[N], u32 fromCount) {
    toCount = 0;
    const u32 n = fromCount < N ? fromCount : N;
    for (u32 i = 0; i < n; ++i) to[i] = from[i];
    toCount = n;
}

}  // namespace

bool PriceEntryList::Add(const SPriceEntry& entry) {
    if (m_uCount >= kCapacity) return false;
    m_aEntries[m_uCount++] = entry;
    return true;
}

void PriceEntryList::Assign(const PriceEntryList& source) {
    if (&source == this) return;
    CopyRecords(m_aEntries, m_uCount, source.m_aEntries, source.m_uCount);
}

bool ProductOfferList::Add(const SProductOffer& offer) {
    if (m_uCount >= kCapacity) return false;
    m_aOffers[m_uCount++] = offer;
    return true;
}

void ProductOfferList::Assign(const ProductOfferList& source) {
    if (&source == this) return;
    CopyRecords(m_aOffers, m_uCount, source.m_aOffers, source.m_uCount);
}

bool CommerceProductList::Add(const SCommerceProduct& product) {
    if (m_uCount >= kCapacity) return false;
    m_aProducts[m_uCount++] = product;
    return true;
}

void CommerceProductList::Assign(const CommerceProductList& source) {
    if (&source == this) return;
    for (SCommerceProduct& p : m_aProducts) {
        p.m_prices.Clear();
        p.m_offers.Clear();
    }
    const u32 n = source.m_uCount < kCapacity ? source.m_uCount : kCapacity;
    for (u32 i = 0; i < n; ++i) {
        const SCommerceProduct& from = source.m_aProducts[i];
        SCommerceProduct& to = m_aProducts[i];
        to = SCommerceProduct();
        to.m_szProductId.Assign(from.m_szProductId.c_str());
        to.m_szTitle.Assign(from.m_szTitle.c_str());
        to.m_uItemType = from.m_uItemType;
        to.m_prices.Assign(from.m_prices);
        to.m_offers.Assign(from.m_offers);
    }
    m_uCount = n;
}
