#pragma once
// The commerce catalogue the channel shop's tests stand behind the shop:
// each product with its one price, as the commerce feature keeps it.
#include "channel/session/store.h"
#include "game/rules/commerce_products.h"

#include <vector>

inline const CommerceProductList* FillProductCatalogue(CommerceProductList& catalogue,
                                                       const std::vector<SQBTVProduct>& products) {
    catalogue.Empty();
    for (const SQBTVProduct& p : products) {
        SCommerceProduct product;
        product.m_szProductId.Assign(p.m_szProductId.c_str());
        product.m_szItemId.Assign(p.m_szItemId.c_str());
        SPriceEntry price;
        price.m_szProductId.Assign(p.m_szProductId.c_str());
        price.m_szPrice.Assign(p.m_szShortPriceText.IsEmpty() ? p.m_szPriceText.c_str() : p.m_szShortPriceText.c_str());
        price.m_fPrice = p.m_fPrice;
        product.m_aPrices.Add(price);
        catalogue.Add(product);
    }
    return &catalogue;
}
