#pragma once
// What the commerce tests share: purchasable lists built from (product,
// item) pairs and their ids.
#include "shop/commerce/commerce.h"
#include "shop/commerce/marketplace.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace commercetest {

inline std::unique_ptr<PurchasableProducts> Products(const std::vector<std::pair<std::string, u32>>& entries) {
    auto list = std::make_unique<PurchasableProducts>();
    for (const auto& e : entries) {
        SFirstPartyProductType p;
        p.m_szProductId.Assign(e.first.c_str());
        p.m_uFirstPartySkuId = e.second;
        list->PushBack(p);
    }
    return list;
}

inline std::vector<std::string> Ids(const PurchasableProducts& list) {
    std::vector<std::string> ids;
    for (const SFirstPartyProductType& p : list) ids.emplace_back(p.m_szProductId.c_str());
    return ids;
}

}  // namespace commercetest
