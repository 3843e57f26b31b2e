/*
 * Empties, copies and looks up product records whose slots are reused rather than rebuilt: the
 * list's Assign first runs Empty on its slots, then Copy for each source record it takes.
 */
#include "game/rules/commerce_products.h"

void SCommerceProductCopy::Empty(SCommerceProduct& product) {
    product.m_aPrices.Clear();
    product.m_aOffers.Clear();
}

void SCommerceProductCopy::Copy(SCommerceProduct& to, const SCommerceProduct& from) {
    // The two records must be different ones, because the source is read only after this clearing.
    to.m_szProductId.Assign("");
    to.m_szTitle.Assign("");
    to.m_szProductIdAgain.Assign("");
    to.m_szItemId.Assign("");
    Empty(to);
    to.m_szProductId.Assign(from.m_szProductId.c_str());
    to.m_szTitle.Assign(from.m_szTitle.c_str());
    to.m_aPrices.Assign(from.m_aPrices);
    to.m_aOffers.Assign(from.m_aOffers);
    to.m_szProductIdAgain.Assign(from.m_szProductIdAgain.c_str());
    to.m_szItemId.Assign(from.m_szItemId.c_str());
}

void CommerceProductList::Empty() {
    // Must run before Clear, since Count() bounds the loop and is 0 afterwards.
    for (u32 i = 0; i < Count(); ++i) SCommerceProductCopy::Empty((*this)[i]);
    Clear();
}

const SCommerceProduct* CommerceProductList::Find(const char* productId) const {
    if (!productId) return nullptr;
    for (const SCommerceProduct& d : *this)
        if (std::strcmp(d.m_szProductId.c_str(), productId) == 0) return &d;
    return nullptr;
}
