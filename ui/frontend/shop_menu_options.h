#pragma once
// The shop options: a shop item with its prices in each currency, whether
// the player can afford it and whether it is owned, and the variants that
// add what one kind of item needs on screen (the party pass, guitar
// modifiers, player cards, highways, vanta-power packs and songs).
//
// The shop lies above this layer: an option holds the shop's item by
// pointer and reads it through IShopOptionItems, which the shop installs.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "game/rules/shop_item_types.h"
#include "ui/frontend/qblive_menu_option.h"

class CSqlShopItemBase;  // shop/items
class IInventory;        // game/rules/inventory.h
class IBankBalance;

// What an option reads of a shop item. Prices and SKU ids are unsigned:
// 0xFFFFFFFF is none.
struct SShopOptionItem {
    static constexpr u32 kNone = 0xFFFFFFFFu;
    // The item's own class, for the options that need its art.
    enum EClass : u32 {
        kOtherClass = 0,
        kPlayerCardClass = 1,
        kHighwayClass = 2,
        kVantaPowerPackClass = 3,
        kPlayPassClass = 4,
        kTrackClass = 5,
    };

    CFixedString<136> name;
    CFixedString<240> description;
    CFixedString<240> promoText;
    EShopItemType type = EShopItemType::ESHOPITEM_INVALID;
    u32 itemClass = kOtherClass;
    u32 packSize = 1;
    u32 coinsPrice = kNone;
    u32 vantaCashPrice = kNone;
    u32 coinsSkuId = kNone;
    u32 vantaCashSkuId = kNone;
    u32 firstPartySkuId = kNone;
    bool purchasable = false;
    u32 maxQuantity = 1;
    u32 ownedQuantity = 0;
    bool consumable = false;
    u32 shopItemId = kNone;
    u32 assetRevision = 0;
    // A track item's song.
    i32 trackId = -1;
    CFixedString<128> trackTitle;
    CFixedString<128> trackArtist;
    u32 trackIntensity = 0;
};

// The platform store's product of an item sold for real money.
struct SShopPlatformProduct {
    f64 price = -1.0;
    CFixedString<64> formattedPrice;
};

// The shop's side of the options, installed by the shop; without it an
// option's item reads as none.
class IShopOptionItems {
public:
    virtual ~IShopOptionItems() = default;
    virtual bool Describe(const CSqlShopItemBase& item, SShopOptionItem& out) = 0;
    // The platform store's product of the item; false when it lists none.
    virtual bool FindPlatformProduct(const CSqlShopItemBase& item, SShopPlatformProduct& out) = 0;
    // The service kill switch (absent: every service available).
    virtual bool IsServiceAvailable(u32 service) = 0;
};

namespace ShopOptionItems {
void Install(IShopOptionItems* items);
IShopOptionItems* Current();
}  // namespace ShopOptionItems

class CShopMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CShopMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.shop.options.ComplexShopOption";
    // "FirstPartyCurrencyTransactions" of the kill switch.
    static constexpr u32 kFirstPartyCurrencyService = 6;

    CShopMenuOption() = default;
    ~CShopMenuOption() override;

    // The object, then its "m_oCurrencyTexts" and "m_oAffordable".
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    // The common members, then the item, its prices and whether it is owned.
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    void SetShopItem(CSqlShopItemBase* item) { m_pShopItem = item; }
    CSqlShopItemBase* GetShopItem() const { return m_pShopItem; }
    // No item, not equipped.
    void ClearShopItem();
    void SetInventoryAndBankBalance(IInventory* inventory, IBankBalance* bankBalance);
    IInventory* GetInventory() const { return m_pInventory; }
    IBankBalance* GetBankBalance() const { return m_pBankBalance; }
    void SetEquipped(bool equipped) { m_bEquipped = equipped; }
    bool IsEquipped() const { return m_bEquipped; }
    // Whether buying the item costs nothing (an item is needed: none is free).
    bool IsFree() const;

    // The held item as the options read it; false without an item or shop.
    bool DescribeItem(SShopOptionItem& out) const;
    static bool FindPlatformProduct(const CSqlShopItemBase& item, SShopPlatformProduct& out);

    const FlashKit::Value& GetCurrencyTexts() const { return m_currencyTexts; }
    const FlashKit::Value& GetAffordability() const { return m_affordability; }

protected:
    // The object of the named class (or the default), without sub-objects.
    void CreatePlainObject(CMenuScaleformData* renderData, const char* className, const char* defaultClass);
    // The same, then the two sub-objects.
    void CreateShopObject(CMenuScaleformData* renderData, const char* className, const char* defaultClass);
    FlashKit::Value& CurrencyTexts() { return m_currencyTexts; }

private:
    CSqlShopItemBase* m_pShopItem = nullptr;  // not owned
    bool m_bEquipped = false;
    IInventory* m_pInventory = nullptr;      // not owned
    IBankBalance* m_pBankBalance = nullptr;  // not owned
    // Undefined until fetched (a class or movie without them keeps them so).
    FlashKit::Value m_currencyTexts;
    FlashKit::Value m_affordability;
};

// The party pass: a time-limited pass bought with real money.
class CPartyPassMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CPartyPassMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.PartyPassOption";
    CPartyPassMenuOption() = default;
    ~CPartyPassMenuOption() override;
    // Plain creation: the pass holds no currency objects.
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    void SetBackgroundUrl(const char* url) { m_szBackgroundUrl.Assign(url ? url : ""); }
    void SetBottomLine(const char* text) { m_szBottomLine.Assign(text ? text : ""); }

    CFixedString<260> m_szBackgroundUrl;
    CFixedString<128> m_szBottomLine;
};

// An upgrade with levels.
class CGuitarModifierMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CGuitarModifierMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.shop.options.GuitarModOption";
    CGuitarModifierMenuOption() = default;
    ~CGuitarModifierMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    void SetType(EShopItemType type) { m_eType = type; }
    EShopItemType GetType() const { return m_eType; }
    void SetLevels(u32 current, u32 count) {
        m_uCurrentLevel = current;
        m_uLevelCount = count;
    }

    EShopItemType m_eType = EShopItemType::ESHOPITEM_INVALID;  // "Type"
    CFixedString<128> m_szIcon;                                // "Icon"
    u32 m_uCurrentLevel = 0;
    u32 m_uLevelCount = 0;
};

// A player card, shown with its art.
class CPlayercardMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CPlayercardMenuOption)
public:
    CPlayercardMenuOption() = default;
    ~CPlayercardMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
};

// A highway, shown with its art.
class CHighwayMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CHighwayMenuOption)
public:
    CHighwayMenuOption() = default;
    ~CHighwayMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
};

// A consumable pack of gameplay powers bought with coins.
class CVantaPowerPackMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CVantaPowerPackMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.shop.options.VantaPowerPackOption";
    CVantaPowerPackMenuOption() = default;
    ~CVantaPowerPackMenuOption() override;
    // Plain creation: the fill fetches the currency texts itself.
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // "m_bUsed", when the object has that member.
    void SetUsed(bool used);
    void SetPendingQuantity(u32 quantity) { m_uPendingQuantity = quantity; }
    void AddPendingQuantity(u32 quantity) { m_uPendingQuantity += quantity; }
    u32 GetPendingQuantity() const { return m_uPendingQuantity; }

    // Bought in the current menu and not yet in the inventory.
    u32 m_uPendingQuantity = 0;
};

// The channel mode's song tile: a shop option whose item is a track.
class CTrackMenuOption : public CShopMenuOption {
    ENGINE_TYPE(CTrackMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.songs.options.TrackDetailOption";
    CTrackMenuOption() = default;
    ~CTrackMenuOption() override;
    // The shop creation, then "m_trackDetails".
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // The item when it is a track, else null.
    CSqlShopItemBase* GetTrackItem() const;
    // Stored and written at once into "m_trackDetails".
    void SetSelectedForPlayList(bool selected);
    void SetScoreDetails(u64 score, u32 difficulty, u32 crowdRating);
    const FlashKit::Value& GetTrackDetails() const { return m_trackDetails; }

    bool m_bSelectedForPlayList = false;
    bool m_bInLocker = false;
    bool m_bInFavourites = false;

private:
    FlashKit::Value m_trackDetails = FlashKit::Value::Null();
};
