/*
 * Sets the factories of the marketplace and the two commerce features under their own key names,
 * then runs the separate installers of equipped items, power archives and guitar modifier
 * settings.
 */
#include "shop/shop_features.h"

#include "game/services/game_features.h"
#include "shop/commerce/marketplace.h"
#include "shop/equipped_items.h"
#include "shop/guitar_modifier_settings.h"
#include "shop/items/vanta_power_archives.h"

void ShopFeatures::Install() {
    CGameFeatures::SetFactory(CMarketplace::kKey.m_szName, MakeGameFeature<CMarketplace>);
    CGameFeatures::SetFactory(CCommerce::kKey.m_szName, MakeGameFeature<CCommerce>);
    CGameFeatures::SetFactory(CNonCVNCommerce::kKey.m_szName, MakeGameFeature<CNonCVNCommerce>);
    EquippedItems::Install(true);
    VantaPowerArchives::Install(true);
    GuitarModifierSettings::Install(true);
}
