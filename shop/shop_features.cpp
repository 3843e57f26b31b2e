#include "shop/shop_features.h"

#include "game/services/game_features.h"
#include "shop/commerce/marketplace.h"
#include "shop/equipped_items.h"
#include "shop/guitar_modifier_settings.h"

const RegistryTypeInfo Commerce::kKey{"CommerceRef_featureTypeInfo"};
const RegistryTypeInfo NonCVNCommerce::kKey{"NonCVNCommerceRef_featureTypeInfo"};

Commerce* Commerce::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<Commerce*>(r->GetFeature(kKey)) : nullptr;
}

void Commerce::RequestFirstPartyProducts(const SFirstPartyProductType* products, u32 count, u32 userHandle,
                                         const SUserProfileEntry&) {
    m_uLastUser = userHandle;
    PlatformStore::Get().RequestProducts(products, count);
}


void ShopFeatures::Install() {
    CGameFeatures::SetFactory(CMarketplace::kKey.m_szName, MakeGameFeature<CMarketplace>);
    CGameFeatures::SetFactory(Commerce::kKey.m_szName, MakeGameFeature<Commerce>);
    CGameFeatures::SetFactory(NonCVNCommerce::kKey.m_szName, MakeGameFeature<NonCVNCommerce>);
    EquippedItems::Install(true);
    GuitarModifierSettings::Install(true);
}
