#include "shop/shop_features.h"

#include "game/services/game_features.h"
#include "shop/equipped_items.h"
#include "shop/guitar_modifier_settings.h"

const RegistryTypeInfo Commerce::kKey{"CommerceRef_featureTypeInfo"};
const RegistryTypeInfo NonCVNCommerce::kKey{"NonCVNCommerceRef_featureTypeInfo"};


void ShopFeatures::Install() {
    CGameFeatures::SetFactory(Commerce::kKey.m_szName, MakeGameFeature<Commerce>);
    CGameFeatures::SetFactory(NonCVNCommerce::kKey.m_szName, MakeGameFeature<NonCVNCommerce>);
    EquippedItems::Install(true);
    GuitarModifierSettings::Install(true);
}
