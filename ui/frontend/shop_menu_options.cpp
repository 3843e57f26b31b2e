/*
 * Fills the Flash objects of the shop's menu options from an item description supplied by the
 * installed IShopOptionItems. CShopMenuOption::FillASObject writes the common texts, prices and
 * states; the derived fills call it first and then add or replace members, so that order matters.
 * The object has to be created before it is filled, because creation also fetches the nested
 * objects for prices and track details. Options without a describable item get only a reduced set
 * of members.
 */
#include "ui/frontend/shop_menu_options.h"

#include "core/type/field_descriptor.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/rules/inventory.h"
#include "game/util/game_utils.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/option_text.h"

#include <cstdio>

using FlashKit::Value;

namespace {


// Not owned. While it is null no item can be described.
IShopOptionItems* g_pShopItems = nullptr;

void DeclareGuitarModifier(FieldList& l) {
    using C = CGuitarModifierMenuOption;
    Attributes::Enum<C>(l, "Type", &C::m_eType, ShopItemNames::kTable);
    Attributes::Declare<C>(l, "Icon", &C::m_szIcon);
}

// Both 0 and kNone mean that there is no price, whereas only kNone means that there is no SKU.
bool IsPrice(u32 price) { return price != 0 && price != SShopOptionItem::kNone; }
bool HasSku(u32 sku) { return sku != SShopOptionItem::kNone; }

u32 Balance(const IBankBalance* balance, u32 currency) {
    // A missing bank counts as a balance of 0, so any real price is then shown as not affordable.
    return balance ? u32(balance->GetBalance(currency)) : 0;
}

bool PlatformCommerceEnabled() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->EnablePlatformCommerce != 0;
}

bool ServiceAvailable(u32 service) {
    IShopOptionItems* items = ShopOptionItems::Current();
    // Without installed items each service counts as available. The callers here ask only after
    // DescribeItem has succeeded, which needs them installed.
    return !items || items->IsServiceAvailable(service);
}

// "img://" and the streamed location of an asset; "img://" alone when
// the content kind has no key name.
void StreamedImagePath(CFixedString<260>& out, u32 assetKind, u32 contentKind, u32 id, u32 revision) {
    CFixedString<32> key;
    ContentKeyName::Make(key, contentKind, i32(id));
    CFixedString<260> location;
    ContentLocation::Build(location, assetKind, id, 0, key, revision);
    out.Assign("img://");
    out.Append(location.c_str());
}

}  // namespace

void ShopOptionItems::Install(IShopOptionItems* items) { g_pShopItems = items; }
IShopOptionItems* ShopOptionItems::Current() { return g_pShopItems; }

ENGINE_REGISTER_TYPE(CShopMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CShopMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPartyPassMenuOption, &CShopMenuOption::s_TypeInfo, 0, &MakeInstance<CPartyPassMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGuitarModifierMenuOption, &CShopMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CGuitarModifierMenuOption>, &DeclareGuitarModifier);
ENGINE_REGISTER_TYPE(CPlayercardMenuOption, &CShopMenuOption::s_TypeInfo, 0, &MakeInstance<CPlayercardMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CHighwayMenuOption, &CShopMenuOption::s_TypeInfo, 0, &MakeInstance<CHighwayMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CVantaPowerPackMenuOption, &CShopMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CVantaPowerPackMenuOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTrackMenuOption, &CShopMenuOption::s_TypeInfo, 0, &MakeInstance<CTrackMenuOption>,
                     &DeclareNoFields);

// ---- the shop option ----

CShopMenuOption::~CShopMenuOption() {
    // The references into the movie are dropped here, before the base class is destroyed.
    m_affordability.SetUndefined();
    m_currencyTexts.SetUndefined();
}

void CShopMenuOption::CreatePlainObject(CMenuScaleformData* renderData, const char* className,
                                        const char* defaultClass) {
    // Names the base version explicitly. A virtual call would come back to the derived
    // CreateASObject that called this and never end.
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, defaultClass));
}

// Also fetches the two nested objects that the shared fill writes prices into. Types that use
// CreatePlainObject do not get them here, and the fill leaves out its price section while either
// is undefined.
void CShopMenuOption::CreateShopObject(CMenuScaleformData* renderData, const char* className,
                                       const char* defaultClass) {
    CreatePlainObject(renderData, className, defaultClass);
    const Value* object = GetASObject();
    if (!object->IsObject()) return;
    object->GetMember("m_oCurrencyTexts", &m_currencyTexts);
    object->GetMember("m_oAffordable", &m_affordability);
}

void CShopMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreateShopObject(renderData, className, kDefaultClass);
}

void CShopMenuOption::ClearShopItem() {
    m_pShopItem = nullptr;
    // The equipped mark belongs to the item, so it must not carry over to the next one.
    m_bEquipped = false;
}

// Neither object is freed by this class, so the caller keeps them alive while the option uses
// them. Both may be null: the fill then counts balances and play tokens as 0.
void CShopMenuOption::SetInventoryAndBankBalance(IInventory* inventory, IBankBalance* bankBalance) {
    m_pInventory = inventory;
    m_pBankBalance = bankBalance;
}

bool CShopMenuOption::DescribeItem(SShopOptionItem& out) const {
    // Reset first, so a failed call leaves defaults and not the values of an earlier item.
    // FindPlatformProduct does the same.
    out = SShopOptionItem();
    IShopOptionItems* items = ShopOptionItems::Current();
    return m_pShopItem && items && items->Describe(*m_pShopItem, out);
}

bool CShopMenuOption::FindPlatformProduct(const CSqlShopItemBase& item, SShopPlatformProduct& out) {
    out = SShopPlatformProduct();
    IShopOptionItems* items = ShopOptionItems::Current();
    return items && items->FindPlatformProduct(item, out);
}

void CShopMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* object = GetASObject();
    if (!object->IsObject()) return;

    SShopOptionItem item;
    // Without an item only the two state members are written; texts, prices and the visible flag
    // keep what they had.
    if (!DescribeItem(item)) {
        object->SetMember("m_bPurchased", Value(false));
        object->SetMember("m_bEquipped", Value(m_bEquipped));
        return;
    }
    // Set again on each fill, because the product lookup below may have cleared it for an earlier
    // item.
    flags |= kVisible;
    object->SetMember("m_szText", Value(item.name.c_str()));
    object->SetMember("m_szSubText", Value(item.description.c_str()));
    object->SetMember("m_uType", Value::UInt(u32(item.type)));

    bool purchased = item.ownedQuantity != 0;
    // Whether held + pack stays within the maximum; a pack larger than the
    // maximum never fits (the subtraction would wrap).
    const auto fits = [&](u32 held) {
        // With a maximum of 100 and a pack of 30, 70 held still fits and 71 does not. A pack of
        // 120 is refused by the first test before anything is subtracted.
        return item.packSize <= item.maxQuantity && held <= item.maxQuantity - item.packSize;
    };
    bool canBuy;
    // The type decides which amount is held against the maximum: bank currency 1 for cash packs,
    // the inventory's play tokens for token packs, and the owned quantity for the rest.
    switch (item.type) {
    case EShopItemType::ESHOPITEM_VANTACASH_PACK:
        canBuy = item.purchasable && fits(Balance(m_pBankBalance, 1));
        break;
    case EShopItemType::ESHOPITEM_PLAYTOKENS_PACK:
        canBuy = item.purchasable && fits(m_pInventory ? m_pInventory->GetPlayTokens() : 0);
        break;
    default:
        canBuy = item.purchasable && fits(item.ownedQuantity);
        // A pass that can be bought counts as purchased only while it is active, even if some are
        // owned. When it cannot be bought, the owned quantity decides as for other items.
        if (canBuy && item.type == EShopItemType::ESHOPITEM_PLAYPASS)
            purchased = m_pInventory && m_pInventory->IsPlayPassActive();
        break;
    }

    if (!m_currencyTexts.IsUndefined() && !m_affordability.IsUndefined()) {
        static const char* const kCurrencies[] = {"Coins", "Vanta Points", "real_money"};
        // All three are cleared first, so a refill with another item cannot leave an old price on
        // screen. A null entry is one with nothing to offer.
        for (const char* c : kCurrencies) m_currencyTexts.SetMember(c, Value::Null());
        for (const char* c : kCurrencies) m_affordability.SetMember(c, Value::Null());

        bool priced = false;
        if (canBuy) {
            // One row for each currency held in the bank: its SKU, price and balance, the text key
            // the price is placed into, and the member name used in both nested objects.
            struct {
                u32 sku, price, balance;
                const char* key;
                const char* member;
            } const currencies[] = {
                {item.coinsSkuId, item.coinsPrice, Balance(m_pBankBalance, 0), "STR_X_COINS", "Coins"},
                {item.vantaCashSkuId, item.vantaCashPrice, Balance(m_pBankBalance, 1), "STR_X_VC", "Vanta Points"},
            };
            for (const auto& c : currencies) {
                if (!HasSku(c.sku) || !IsPrice(c.price)) continue;
                // Large enough for any 32-bit price: 4,294,967,295 takes 13 characters and a
                // terminator.
                char number[16];
                GameUtils::FormatGroupedNumber(c.price, number, sizeof number, ",");
                CFixedString<32> text;
                const char* args[] = {number};
                OptionText::Place(text, OptionText::Translate(c.key), args, 1);
                m_currencyTexts.SetMember(c.member, Value(text.c_str()));
                // A balance equal to the price is enough: a price of 500 is affordable with 500
                // and not with 499.
                m_affordability.SetMember(c.member, Value(c.price <= c.balance));
                priced = true;
            }
        }
        if (!HasSku(item.firstPartySkuId)) {
            // Free needs all of this together: no first-party SKU, an item that can be bought, and
            // neither bank currency with a price. It is shown in the coins entry.
            if (canBuy && !priced) {
                m_currencyTexts.SetMember("Coins", Value("STR_FREE"));
                m_affordability.SetMember("Coins", Value(true));
            }
        } else {
            SShopPlatformProduct product;
            // Looked up even when the item cannot be bought, since the result also decides below
            // whether the option is visible.
            const bool found = FindPlatformProduct(*m_pShopItem, product);
            if (canBuy && ServiceAvailable(kFirstPartyCurrencyService) && PlatformCommerceEnabled() &&
                item.type == EShopItemType::ESHOPITEM_VANTACASH_PACK && found) {
                CFixedString<32> text;
                // A price of -1.0 gives an empty text, 0.0005 counts as free, and 0.99 shows the
                // product's own formatted text. The small limit avoids comparing a floating-point
                // price with exactly zero.
                if (product.price < 0.0)
                    text.Assign("");
                else if (product.price < 0.001)
                    text.Assign("STR_FREE");
                else
                    text.Assign(product.formattedPrice.c_str());
                m_currencyTexts.SetMember("real_money", Value(text.c_str()));
                m_affordability.SetMember("real_money", Value(true));
            }
            if (!found) {
                // Both are needed: the flag is the option's own state, and the member tells the
                // movie. This lies inside the price section, so options without the nested objects
                // are not hidden here.
                flags &= u8(~kVisible);
                object->SetMember("m_bVisible", Value(false));
            }
        }
    }

    char tokens[32];
    std::snprintf(tokens, sizeof tokens, "%d", i32(item.packSize));
    object->SetMember("m_sTokenValue", Value(tokens));
    // Stays empty for types other than the two packs. A token pack of 1 uses the singular key and
    // one of 5 the plural.
    const char* typeView = "";
    if (item.type == EShopItemType::ESHOPITEM_VANTACASH_PACK)
        typeView = "STR_VANTA_CASH";
    else if (item.type == EShopItemType::ESHOPITEM_PLAYTOKENS_PACK)
        typeView = item.packSize > 1 ? "STR_PLAYS" : "STR_PLAY";
    object->SetMember("m_sTypeViewName", Value(typeView));
    object->SetMember("m_sFreeValue", Value(item.promoText.c_str()));
    object->SetMember("m_bPurchased", Value(purchased));
    object->SetMember("m_bEquipped", Value(m_bEquipped));
}

// Looks only at prices, not at whether the item can be bought, so an item already held at its
// maximum can still be free.
bool CShopMenuOption::IsFree() const {
    SShopOptionItem item;
    if (!DescribeItem(item)) return false;
    // Starts from the coins price alone, and the tests below can only take the result away. Coins
    // at 0 with a Vanta Points price of 200 is therefore not free.
    bool free = !HasSku(item.coinsSkuId) || !IsPrice(item.coinsPrice);
    if (HasSku(item.vantaCashSkuId) && IsPrice(item.vantaCashPrice)) free = false;
    // The same conditions under which the fill shows a real-money price; where they fail, such a
    // price is not taken into account.
    if (HasSku(item.firstPartySkuId) && ServiceAvailable(kFirstPartyCurrencyService) && PlatformCommerceEnabled() &&
        item.type == EShopItemType::ESHOPITEM_VANTACASH_PACK) {
        SShopPlatformProduct product;
        if (FindPlatformProduct(*m_pShopItem, product) && product.price > 0.0) free = false;
    }
    return free;
}

// ---- the party pass ----

CPartyPassMenuOption::~CPartyPassMenuOption() = default;

void CPartyPassMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreatePlainObject(renderData, className, kDefaultClass);
}

void CPartyPassMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    const Value* object = GetASObject();
    if (!object->IsObject()) return;
    object->SetMember("strBackgroundUrl", Value(m_szBackgroundUrl.c_str()));
    // Reads back what the shop fill has just written, so that call must come first. This type's
    // CreateASObject does not fetch the two objects; while either is undefined, the label is the
    // fixed text.
    if (!GetCurrencyTexts().IsUndefined() && !GetAffordability().IsUndefined()) {
        Value price;
        GetCurrencyTexts().GetMember("real_money", &price);
        object->SetMember("strPriceLabel", price);
    } else {
        object->SetMember("strPriceLabel", Value("STR_NEW"));
    }
    object->SetMember("strDescriptionBottomLine", Value(m_szBottomLine.c_str()));
    // Uses the shared inventory cache and not the inventory given to this option. While the cache
    // is not ready the pass is shown as not active.
    IInventory* inventory = InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr;
    const bool active = inventory && inventory->IsPlayPassActive();
    object->SetMember("strCallToAction", Value(active ? "STR_ACTIVE" : "PLT_STR_BUY_NOW_BUT_NON_DIRECT"));
}

// ---- guitar modifiers ----

CGuitarModifierMenuOption::~CGuitarModifierMenuOption() = default;

void CGuitarModifierMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreateShopObject(renderData, className, kDefaultClass);
}

void CGuitarModifierMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    const Value* object = GetASObject();
    if (!object->IsObject()) return;
    // A type without a name has no key: the texts stay what the shop fill
    // wrote.
    if (const char* name = ShopItemNames::ToName(m_eType)) {
        object->SetMember("m_szText", Value(name));
        CFixedString<128> key;
        // Without a shop item the key stays empty, which blanks the subtext.
        if (GetShopItem()) {
            // The limit of 127 leaves room for the terminator in the 128-character key.
            key.Assign(name, 127);
            key.Append("_DESC");
        }
        object->SetMember("m_szSubText", Value(key.c_str()));
    }
    object->SetMember("m_sNextLevelDescr", Value(""));
    char level[16];
    // Level 2 of 5 reads "2/5".
    std::snprintf(level, sizeof level, "%d/%d", i32(m_uCurrentLevel), i32(m_uLevelCount));
    object->SetMember("m_sCurrentLevel", Value(level));
    object->SetMember("m_sIcon", Value(m_szIcon.c_str()));
}

// ---- player cards and highways ----

namespace {
// Holds what differs between player cards and highways, so that FillArt can serve both. The item
// class is the one accepted, and the two kinds choose the image path.
struct SArtOption {
    u32 state;
    u32 itemClass;
    u32 assetKind;
    u32 contentKind;
};
constexpr SArtOption kPlayerCardArt = {0, SShopOptionItem::kPlayerCardClass, 13, 4};
constexpr SArtOption kHighwayArt = {1, SShopOptionItem::kHighwayClass, 7, 2};

void FillArt(CShopMenuOption& option, const SArtOption& art) {
    const Value* object = option.GetASObject();
    if (!object->IsObject()) return;
    object->SetMember("m_bIsBooster", Value(false));
    object->SetMember("m_uState", Value::UInt(art.state));
    object->SetMember("m_bIsNew", Value(false));
    object->SetMember("m_bIsOnOffer", Value(false));
    SShopOptionItem item;
    // An item of another class has no art of this kind: shown as none.
    if (!option.DescribeItem(item) || item.itemClass != art.itemClass) {
        object->SetMember("m_sImagePath", Value::Null());
        return;
    }
    CFixedString<260> path;
    StreamedImagePath(path, art.assetKind, art.contentKind, item.shopItemId, item.assetRevision);
    // The prefix alone is 6 characters, so a longer path means that a location was added.
    // Otherwise the member is left as it is, not set to null.
    if (path.Length() > 6) object->SetMember("m_sImagePath", Value(path.c_str()));
}
}  // namespace

CPlayercardMenuOption::~CPlayercardMenuOption() = default;

void CPlayercardMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreateShopObject(renderData, className, CShopMenuOption::kDefaultClass);
}

void CPlayercardMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    FillArt(*this, kPlayerCardArt);
}

CHighwayMenuOption::~CHighwayMenuOption() = default;

void CHighwayMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreateShopObject(renderData, className, CShopMenuOption::kDefaultClass);
}

void CHighwayMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    FillArt(*this, kHighwayArt);
}

// ---- vanta-power packs ----

CVantaPowerPackMenuOption::~CVantaPowerPackMenuOption() = default;

void CVantaPowerPackMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreatePlainObject(renderData, className, kDefaultClass);
}

// Adds the pack's quantity, purchase text and icon to the shop fill. The quantity and consumable
// members are written at the end in every case, so an item of another class ends up with kNone and
// false.
void CVantaPowerPackMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    const Value* object = GetASObject();
    if (!object->IsObject()) return;
    bool consumable = false;
    u32 quantity = SShopOptionItem::kNone;
    SShopOptionItem item;
    // An item of another class has no pack art or price: shown as none.
    if (DescribeItem(item) && item.itemClass == SShopOptionItem::kVantaPowerPackClass) {
        object->SetMember("m_uType", Value::UInt(u32(item.type)));
        object->SetMember("m_bInInventory", Value(true));
        const u32 price = item.coinsPrice;
        consumable = item.consumable;
        if (consumable) {
            quantity = item.ownedQuantity;
            // The offer text appears only when none are owned and none are pending. A pack of 5 at
            // 200 coins puts "5" and then "200" into the translated text, so the order of the
            // arguments matters.
            if (m_uPendingQuantity == 0 && item.ownedQuantity == 0) {
                char pack[16], coins[16];
                std::snprintf(pack, sizeof pack, "%d", i32(item.packSize));
                std::snprintf(coins, sizeof coins, "%d", i32(price));
                const char* args[] = {pack, coins};
                CFixedString<32> text;
                OptionText::Place(text, OptionText::Translate("STR_VANTA_POWER_TO_ADD_X_MORE"), args, 2);
                object->SetMember("m_purchaseQuantityText", Value(text.c_str()));
            } else {
                object->SetMember("m_purchaseQuantityText", Value::Null());
            }
        } else {
            object->SetMember("m_purchaseQuantityText", Value::Null());
        }
        // Fetched here because CreatePlainObject does not do it. The affordability object is not
        // fetched, so the shared fill goes on leaving its price section out, and the coins price
        // is written here as a plain number.
        object->GetMember("m_oCurrencyTexts", &CurrencyTexts());
        CurrencyTexts().SetMember("Coins", Value::UInt(price));
        CFixedString<260> icon;
        StreamedImagePath(icon, 2, 1, item.shopItemId, item.assetRevision);
        object->SetMember("m_iconURL", Value(icon.c_str()));
    }
    object->SetMember("m_uQuantity", Value::UInt(quantity));
    object->SetMember("m_bConsumable", Value(consumable));
}

void CVantaPowerPackMenuOption::SetUsed(bool used) {
    const Value* object = GetASObject();
    // Writes only to a member the movie's class already has, so that other classes do not gain
    // one.
    if (object->IsObject() && object->HasMember("m_bUsed")) object->SetMember("m_bUsed", Value(used));
}

// ---- songs ----

CTrackMenuOption::~CTrackMenuOption() { m_trackDetails.SetUndefined(); }

void CTrackMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CreateShopObject(renderData, className, kDefaultClass);
    const Value* object = GetASObject();
    // Kept for the option's lifetime, so that the fill and SetSelectedForPlayList can write to the
    // details directly.
    if (object->IsObject()) object->GetMember("m_trackDetails", &m_trackDetails);
}

CSqlShopItemBase* CTrackMenuOption::GetTrackItem() const {
    SShopOptionItem item;
    // Describing the item serves as the type test: the pointer is handed out only for the track
    // class, and is null for any other item or none.
    return DescribeItem(item) && item.itemClass == SShopOptionItem::kTrackClass ? GetShopItem() : nullptr;
}

void CTrackMenuOption::SetSelectedForPlayList(bool selected) {
    // Stored as well as written, because each fill writes the member again from this field.
    m_bSelectedForPlayList = selected;
    m_trackDetails.SetMember("m_bSelectedForPlayList", Value(selected));
}

// Has to come after FillASObject, which writes its own crowd rating and would replace the one
// given here. The details are fetched anew from the object, so this does not rely on the reference
// kept at creation.
void CTrackMenuOption::SetScoreDetails(u64 score, u32 difficulty, u32 crowdRating) {
    const Value* object = GetASObject();
    if (!object->IsObject()) return;
    Value details;
    object->GetMember("m_trackDetails", &details);
    // Passed as a double, which is exact for whole numbers up to 2^53; larger scores are rounded.
    details.SetMember("m_uScore", Value(f64(score)));
    details.SetMember("m_uCrowdRating", Value::UInt(crowdRating));
    details.SetMember("m_sDifficulty", Value(GameUtils::GetDifficultyNameId(i32(difficulty))));
}

void CTrackMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CShopMenuOption::FillASObject(renderData, player);
    const Value* object = GetASObject();
    SShopOptionItem item;
    if (!object->IsObject() || !DescribeItem(item)) return;
    object->SetMember("m_bIsInFavourites", Value(m_bInFavourites));
    // Owning the item is enough, even when the locker flag was not set.
    object->SetMember("m_bIsInLocker", Value(m_bInLocker || item.ownedQuantity != 0));
    // The two members above apply to items of any class; the track details below need a track.
    if (item.itemClass != SShopOptionItem::kTrackClass) return;
    m_trackDetails.SetMember("m_iTrackId", Value::Int(item.trackId));
    m_trackDetails.SetMember("m_sSongTitle", Value(item.trackTitle.c_str()));
    m_trackDetails.SetMember("m_sBandName", Value(item.trackArtist.c_str()));
    m_trackDetails.SetMember("m_bSelectedForPlayList", Value(m_bSelectedForPlayList));
    m_trackDetails.SetMember("m_uIntensity", Value::UInt(item.trackIntensity));
    CFixedString<260> icon;
    // The path is built from the track id, unlike the other options here, which use the shop item
    // id.
    StreamedImagePath(icon, 11, 3, u32(item.trackId), item.assetRevision);
    m_trackDetails.SetMember("m_sIcon", Value(icon.c_str()));
    m_trackDetails.SetMember("m_bNew", Value(false));
    m_trackDetails.SetMember("m_uCrowdRating", Value::UInt(2));
}
