/*
 * Registers the premium show screen and the shop's item, highway and player card screens under
 * their base types, so that each can be made by name; none of them declares fields to be read from
 * data.
 */
#include "ui/menus/channel_overview_screens.h"

#include "core/type/type_info.h"

ENGINE_REGISTER_TYPE(CPremiumShowsOverviewMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CPremiumShowsOverviewMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopItemsMenu, &CQBTVShopMenu::s_TypeInfo, 0, &MakeInstance<CQBTVShopItemsMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopHighwaysMenu, &CQBTVShopItemsMenu::s_TypeInfo, 0, &MakeInstance<CQBTVShopHighwaysMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopPlayercardsMenu, &CQBTVShopItemsMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVShopPlayercardsMenu>, &DeclareNoFields);
