/*
 * Translates shop item kinds to and from their text names and lists the currency names, each from
 * one static table. Both shop item lookups read the same table, so a name and its value cannot
 * drift apart between directions.
 */
#include "game/rules/shop_item_types.h"

namespace {

// A new enumerator needs a row here, or both lookups fail for it. A second row with an existing
// value would make ToName return null for that value.
const SEnumName kShopItemNames[] = {
    EnumName(ESHOPITEM_INVALID, "ESHOPITEM_INVALID"),
    EnumName(ESHOPITEM_TEST, "ESHOPITEM_TEST"),
    EnumName(ESHOPITEM_PLAYTOKENS_PACK, "ESHOPITEM_PLAYTOKENS_PACK"),
    EnumName(ESHOPITEM_VANTAPOWERPACK, "ESHOPITEM_VANTAPOWERPACK"),
    EnumName(ESHOPITEM_PLAYERCARD, "ESHOPITEM_PLAYERCARD"),
    EnumName(ESHOPITEM_HIGHWAY, "ESHOPITEM_HIGHWAY"),
    EnumName(ESHOPITEM_PLAYPASS, "ESHOPITEM_PLAYPASS"),
    EnumName(ESHOPITEM_BOOSTER, "ESHOPITEM_BOOSTER"),
    EnumName(ESHOPITEM_GAMEPLAY_ENTITY, "ESHOPITEM_GAMEPLAY_ENTITY"),
    EnumName(ESHOPITEM_VANTACASH_PACK, "ESHOPITEM_VANTACASH_PACK"),
    EnumName(ESHOPITEM_BUNDLE, "ESHOPITEM_BUNDLE"),
    EnumName(ESHOPITEM_GUITAR_MODIFIER, "ESHOPITEM_GUITAR_MODIFIER"),
    EnumName(ESHOPITEM_TRACK, "ESHOPITEM_TRACK"),
    EnumName(ESHOPITEM_VANTAPOWER, "ESHOPITEM_VANTAPOWER"),
    EnumName(ESHOPITEM_SKIP, "ESHOPITEM_SKIP"),
    EnumName(ESHOPITEM_VIP_PACK, "ESHOPITEM_VIP_PACK"),
    EnumName(ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION, "ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION"),
    EnumName(ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE, "ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE"),
    EnumName(ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER, "ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER"),
    EnumName(ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER, "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER"),
    EnumName(ESHOPITEM_ONBOARDING_TOKEN, "ESHOPITEM_ONBOARDING_TOKEN"),
    EnumName(ESHOPITEM_MAX, "ESHOPITEM_MAX"),
};

// These are readable texts, unlike the shop item rows, which repeat the enumerator's spelling.
const SEnumName kCurrencyNames[] = {
    EnumName(ECURRENCY_INVALID, "Invalid currency"), EnumName(ECURRENCY_COINS, "Coins"),
    EnumName(ECURRENCY_VANTA_POINTS, "Vanta Points"), EnumName(ECURRENCY_USD, "USD"),
    EnumName(ECURRENCY_MAX, "Max"),
};

}  // namespace

const SEnumTable CurrencyNames::kTable = MakeEnumTable(kCurrencyNames);
const SEnumTable ShopItemNames::kTable = MakeEnumTable(kShopItemNames);

bool ShopItemNames::FromName(const char* name, EShopItem& value) {
    // The match lands in a local first, so a failed lookup leaves the caller's value alone.
    // "ESHOPITEM_TRACK" gives 10; the INVALID and MAX rows match too, so true does not prove a
    // real item.
    i32 found = 0;
    if (!name || !AttributeDetail::FindValue(kTable, name, found)) return false;
    value = EShopItem(found);
    return true;
}

const char* ShopItemNames::ToName(EShopItem value) {
    const char* name = nullptr;
    return AttributeDetail::FindUniqueName(kTable, value, name) ? name : nullptr;
}

