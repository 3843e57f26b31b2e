#include "game/rules/commerce_products.h"

void SCommerceProductCopy::Empty(SCommerceProduct& product) {
    product.m_prices.Clear();
    product.m_offers.Clear();
}

void SCommerceProductCopy::Copy(SCommerceProduct& to, const SCommerceProduct& from) {
    to = SCommerceProduct();
    to.m_szProductId.Assign(from.m_szProductId.c_str());
    to.m_szTitle.Assign(from.m_szTitle.c_str());
    to.m_uItemType = from.m_uItemType;
    to.m_prices.Assign(from.m_prices);
    to.m_offers.Assign(from.m_offers);
}
