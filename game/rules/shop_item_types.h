#pragma once
// The kinds of shop item, shared by the shop's records, the inventory's
// queries and the front end's shop options (the "Type" and "Shop Item
// Type" attributes). The names are also the string-table keys of the
// guitar modifiers.
#include "core/base/types.h"
#include "core/type/attribute_binder.h"

enum EShopItem : i32 {
    ESHOPITEM_INVALID = -2,
    ESHOPITEM_TEST = -1,
    ESHOPITEM_PLAYTOKENS_PACK = 0,
    ESHOPITEM_VANTAPOWERPACK = 1,
    ESHOPITEM_PLAYERCARD = 2,
    ESHOPITEM_HIGHWAY = 3,
    ESHOPITEM_PLAYPASS = 4,
    ESHOPITEM_BOOSTER = 5,
    ESHOPITEM_GAMEPLAY_ENTITY = 6,
    ESHOPITEM_VANTACASH_PACK = 7,
    ESHOPITEM_BUNDLE = 8,
    ESHOPITEM_GUITAR_MODIFIER = 9,
    ESHOPITEM_TRACK = 10,
    ESHOPITEM_VANTAPOWER = 11,
    ESHOPITEM_SKIP = 12,
    ESHOPITEM_VIP_PACK = 13,
    ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION = 14,
    ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE = 15,
    ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER = 16,
    ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER = 17,
    ESHOPITEM_ONBOARDING_TOKEN = 18,
    ESHOPITEM_MAX = 19,
};

// The front end's name for the same enumeration.
using EShopItemType = EShopItem;

namespace ShopItemNames {
// {value, name} in value order, for the menus' "Shop Item Type" attribute.
extern const SEnumTable kTable;
// False (value unchanged) unless the name matches one exactly.
bool FromName(const char* name, EShopItem& value);
// Null unless exactly one pair holds the value.
const char* ToName(EShopItem value);
}  // namespace ShopItemNames

// The currencies prices are given in: the shop menus' "Currency Types" and
// the inventory's currency amounts.
enum ECurrency : i32 {
    ECURRENCY_INVALID = -1,
    ECURRENCY_COINS = 0,
    ECURRENCY_VANTA_POINTS = 1,
    ECURRENCY_USD = 2,
    ECURRENCY_MAX = 3,
};
// The front end's name for the same enumeration.
using ECurrencyType = ECurrency;

namespace CurrencyNames {
// "Invalid currency", "Coins", "Vanta Points", "USD", "Max", in value order.
extern const SEnumTable kTable;
}  // namespace CurrencyNames
