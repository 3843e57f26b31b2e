/*
 * Turns rows of the shop tables into typed item objects that answer questions about price, name,
 * type, ids and stock. A class's CreateFromRow takes a SqlStatement, and the ShopItemColumns
 * readers define how its columns become field values; some classes also take the values through a
 * constructor. The finished object is then asked through the virtual getters of CSqlShopItemBase,
 * where an override returns the stored field and a missing override gives the base answer.
 * Downloadable content goes another way: key and counter blobs reach the base's ContentHandle
 * together with a content kind and an index. The fields are public and start at the "not set"
 * values, so an item that was never filled still gives defined answers.
 */
#pragma once
// The shop's items: one object per row of the downloaded shop database's
// tables. Every kind answers the same queries, so the shop menus can show
// and price items of any kind alike; a kind overrides only the queries its
// table has and every other query answers the shared default. Items are
// built once (factory, row reader or value constructor) and only read after.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/content_handle.h"
#include "game/rules/shop_item_types.h"

// A forward declaration is enough because this header only passes the statement by reference; code
// that reads columns needs the full type.
class SqlStatement;



namespace ShopItemDefaults {
// What "not set" is for every id and SKU.
constexpr i32 kNoId = -1;
// Has the same value as kNoId but marks an item that has no price in that currency. Test for it
// before comparing or adding prices: -1 would sort below an item that costs 0.
constexpr i32 kNoPrice = -1;
// Play tokens are one item of the marketplace, whatever pack sells them.
constexpr i32 kPlayTokenItemId = 1;
// The starting value of the revision fields in this header, and the base answer of
// GetDataAssetRevision for kinds that keep no such revision.
constexpr i32 kRevision = 1000;
// Content kinds of the items whose rows carry downloadable content.
constexpr u32 kContentVantaPower = 1;
constexpr u32 kContentHighway = 2;
constexpr u32 kContentTrack = 3;
constexpr u32 kContentPlayerCard = 4;
// Does not follow on from the 4 above. These numbers are passed as the kind argument of Content,
// so they must stay distinct and agree with whatever registers content under the same kind.
constexpr u32 kContentPlayPass = 10;
// Content keys and counters are 16 bytes.
constexpr int kKeyBytes = 16;
}  // namespace ShopItemDefaults

using ShopItemName = CFixedString<135>;
using ShopItemText = CFixedString<240>;
using ShopTrackText = CFixedString<128>;
// The genre ids of a track, in the order of its row's text.
using ShopGenreIds = PodArray<u32>;

// Column readers every row reader shares: a NULL column reads as 0, false
// or an empty text; a flag is set only by exactly 1; a text is cut to the
// field's capacity.
namespace ShopItemColumns {
// Since NULL becomes 0, an id or price assigned straight from an empty column ends up as 0 and not
// as the -1 of kNoId or kNoPrice.
i32 Int(const SqlStatement& row, int column);
// For values wider than 32 bits, like the i64 release value a track keeps; going through Int would
// have to narrow them.
i64 Int64(const SqlStatement& row, int column);
// A column holding 2 or -1 therefore reads as false, unlike a plain conversion to bool.
bool Flag(const SqlStatement& row, int column);
// No length is passed, so the cut depends on the string given as out: the same long column can
// survive in a ShopItemText and be shortened in a ShopItemName.
void Text(const SqlStatement& row, int column, CString& out);
// Sets the handle to the item's content with the row's key and counter
// blobs; a blob that is missing or shorter than a key registers no key
// (the reference is taken all the same).
void Content(const SqlStatement& row, int keyColumn, int counterColumn, u32 kind, i32 index, ContentHandle& out);
// The ids of a comma-separated genre text; 0 and non-numbers are dropped.
void ParseGenreIds(const char* text, ShopGenreIds& out);
}  // namespace ShopItemColumns

// Holds the shared answers and the content handle for every item kind. The defaults describe a
// single unpriced item: ids, SKUs and prices are -1, pack size and maximum quantity are 1, and the
// quantity is 0. A query added here with a default leaves the existing kinds compiling, but each
// kind whose table has that column must then override it, or callers silently get the default.
class CSqlShopItemBase : public IObject {
    ENGINE_TYPE(CSqlShopItemBase)
public:
    // Has to be spelled out, because declaring the copy constructor, even as deleted, stops the
    // language from supplying a default constructor.
    CSqlShopItemBase() = default;
    // An item owns one reference on its content: copies are not made.
    CSqlShopItemBase(const CSqlShopItemBase&) = delete;
    // With both copy operations declared, no move operations are generated either, so items cannot
    // be held by value in containers that relocate their elements; pass them by pointer or
    // reference.
    CSqlShopItemBase& operator=(const CSqlShopItemBase&) = delete;
    // Virtual through IObject, so deleting an item through a base pointer also destroys the texts
    // and arrays of the concrete kind.
    ~CSqlShopItemBase() override;

    const CTypeInfo* GetTypeRecord() const { return GetTypeInfo(); }
    virtual i32 GetPackSize() const { return 1; }
    virtual i32 GetUnlockAtLevel() const { return 0; }
    virtual i32 GetVantaCashPrice() const { return ShopItemDefaults::kNoPrice; }
    virtual i32 GetCoinsPrice() const { return ShopItemDefaults::kNoPrice; }
    // Kinds without a purchasable flag count as purchasable. This answer is independent of the
    // prices, which may both still be kNoPrice.
    virtual bool IsPurchasable() const { return true; }
    // The text queries return references, so each definition must return an object that outlives
    // the call; a local text would leave the caller with a dangling reference.
    virtual const ShopItemName& GetName() const;
    virtual const ShopItemText& GetDescription() const;
    virtual const ShopItemText& GetPromoText() const;
    virtual EShopItem GetShopItemType() const { return ESHOPITEM_INVALID; }
    virtual i32 GetShopItemId() const { return ShopItemDefaults::kNoId; }
    virtual i32 GetShopProductId() const { return ShopItemDefaults::kNoId; }
    virtual i32 GetShopCoinsSkuId() const { return ShopItemDefaults::kNoId; }
    virtual i32 GetShopVantaCashSkuId() const { return ShopItemDefaults::kNoId; }
    virtual i32 GetShopFirstPartySkuId() const { return ShopItemDefaults::kNoId; }
    virtual f32 GetPreviewStartTime() const { return 0.0f; }
    virtual i32 GetLeaderboardId() const { return ShopItemDefaults::kNoId; }
    // The limit and the quantity are separate queries with different defaults: an item that
    // overrides neither reports a limit of 1 and a quantity of 0.
    virtual i32 GetMaxQuantity() const { return 1; }
    virtual i32 GetQuantity() const { return 0; }
    virtual bool IsConsumable() const { return false; }
    virtual i32 GetDataAssetRevision() const { return ShopItemDefaults::kRevision; }
    // Overridden by the vanta cash pack and the play pass, the two kinds that keep per-platform
    // texts; both answer with their iOS product id.
    virtual const ShopItemName& GetPlatformProductId() const;

    const ContentHandle& GetContent() const { return m_content; }
    // For the readers of other units (the inventory's vanta powers).
    ContentHandle& GetContent() { return m_content; }

protected:
    // Lives in the base, so every kind has a handle even if its row carries no content. Five kinds
    // have a content constant in ShopItemDefaults; for the rest the handle stays as it was
    // constructed unless other code sets it.
    ContentHandle m_content;
};

// Can carry a price and a SKU in both currencies, coins and vanta cash. It declares no factory or
// row reader, so the public fields keep their "not set" values until other code fills them. Pack
// size, quantity and unlock level come from the base.
class CShopItemShopGameplayEntity : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemShopGameplayEntity)
public:
    i32 GetVantaCashPrice() const override { return m_iVantaCashPrice; }
    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetShopVantaCashSkuId() const override { return m_iShopVantaCashSkuId; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopVantaCashSkuId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iVantaCashPrice = ShopItemDefaults::kNoPrice;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
};

// Priced in coins only: the vanta cash price and SKU queries fall through to -1. An item can be
// made by CreateFromRow or built in storage the caller supplies. That storage must be aligned for
// this class as well as large enough, and such an item is ended by calling its destructor, not by
// delete, because its memory did not come from new.
class CShopItemGuitarModifier : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemGuitarModifier)
public:
    static CShopItemGuitarModifier* CreateFromRow(SqlStatement& row);
    // Builds into the caller's storage (room for one item); the caller
    // destroys it.
    static CShopItemGuitarModifier* ReadRowInPlace(SqlStatement& row, void* storage);
    // The item type of a modifier kind: 1 to 4, anything else invalid.
    static EShopItem TypeOfKind(i32 kind);

    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetQuantity() const override { return m_iQuantity; }
    // Not part of the shared queries and not virtual, so a caller needs a CShopItemGuitarModifier
    // and not just a base pointer.
    i32 GetRequiredItemId() const { return m_iRequiredItemId; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    ShopItemName m_name;
    ShopItemText m_description;
    // Invalid is also what TypeOfKind gives for a kind outside 1 to 4, such as 0 or 5, so this
    // value alone does not tell an unfilled item from one with an unknown kind.
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iQuantity = 0;
    // Stays at kNoId when no required item is set; check for that before looking the id up.
    i32 m_iRequiredItemId = ShopItemDefaults::kNoId;

private:
    // Fills an item that has already been constructed, which is why it is a member and not a
    // factory. Being private, it is reachable from the static builders above but not from outside
    // the class.
    void Read(SqlStatement& row);
};

// The nine product texts of the platforms a pack or pass is sold on.
struct SShopPlatformIds {
    // All nine members have the same type, so the compiler cannot notice two swapped texts. Assign
    // them by name, or keep strictly to this order when initialising by position.
    ShopItemName m_playStation3EntitlementId;
    ShopItemName m_playStation4EntitlementId;
    ShopItemName m_xboxOneProductId;
    ShopItemName m_xbox360OfferId;
    ShopItemName m_wiiUNoaFirstPartySkuId;
    ShopItemName m_wiiUNoeFirstPartySkuId;
    ShopItemName m_playStation3ProductId;
    ShopItemName m_playStation4ProductId;
    ShopItemName m_iosProductId;
};

// The same nine texts in the order a play pass keeps them.
struct SPlayPassPlatformIds {
    // Not interchangeable with SShopPlatformIds. The two PlayStation product ids come first here
    // but are seventh and eighth there, the six texts from the PlayStation 3 entitlement to the
    // Wii U NOE SKU move from places 1 to 6 to places 3 to 8, and only the iOS id is last in both.
    // Copy between the two structs member by member.
    ShopItemName m_playStation3ProductId;
    ShopItemName m_playStation4ProductId;
    ShopItemName m_playStation3EntitlementId;
    ShopItemName m_playStation4EntitlementId;
    ShopItemName m_xboxOneProductId;
    ShopItemName m_xbox360OfferId;
    ShopItemName m_wiiUNoaFirstPartySkuId;
    ShopItemName m_wiiUNoeFirstPartySkuId;
    ShopItemName m_iosProductId;
};

// Sold through a first-party SKU and not for in-game currency, so both price queries answer
// kNoPrice. GetShopItemId is not overridden and answers kNoId: packs are told apart by product id
// or first-party SKU.
class CShopItemVantaCashPack : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemVantaCashPack)
public:
    // Needed beside the value constructor, which would otherwise remove the implicit default one;
    // the member initialisers below supply the starting state.
    CShopItemVantaCashPack() = default;
    // The platform texts in the order PlayStation3EntitlementId,
    // PlayStation4EntitlementId, XboxOneProductId, Xbox360OfferId,
    // WiiUNoaFirstPartySkuId, WiiUNoeFirstPartySkuId, PlayStation3ProductId,
    // PlayStation4ProductId, IosProductId.
    CShopItemVantaCashPack(i32 firstPartySkuId, i32 packSize, const ShopItemName& name, const ShopItemText& description,
                           const ShopItemText& promoText, EShopItem type, i32 productId, const SShopPlatformIds& platform,
                           i32 maxQuantity);
    static CShopItemVantaCashPack* CreateFromRow(SqlStatement& row);

    i32 GetPackSize() const override { return m_iPackSize; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopFirstPartySkuId() const override { return m_iShopFirstPartySkuId; }
    i32 GetMaxQuantity() const override { return m_iMaxQuantity; }
    // Gives the same answer as the base. There is no purchasable flag among the fields, so a pack
    // cannot be switched off through this query.
    bool IsPurchasable() const override { return true; }
    // The shared query reaches only the iOS text; code that needs another platform's id must read
    // it from m_platform.
    const ShopItemName& GetPlatformProductId() const override { return m_platform.m_iosProductId; }

    i32 m_iShopFirstPartySkuId = ShopItemDefaults::kNoId;
    i32 m_iPackSize = 1;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    SShopPlatformIds m_platform;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iMaxQuantity = 1;
};

// Describes the power itself, not an offer to buy it: prices, product id and SKUs all keep the
// base's -1. CShopItemVantaPowerPack carries the coin price and points back here through its item
// id. No factory is declared; readers elsewhere fill the public fields and reach the content
// through the non-const GetContent.
class CShopItemVantaPower : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemVantaPower)
public:
    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetMaxQuantity() const override { return m_iMaxQuantity; }
    i32 GetQuantity() const override { return m_iQuantity; }
    bool IsConsumable() const override { return m_bIsConsumable; }
    i32 GetDataAssetRevision() const override { return m_iDataAssetRevision; }
    // The icon revisions are introduced here and not in the base, so they can only be asked
    // through this class. The power pack declares its own GetIconImageRevision, which is a
    // separate virtual and not an override of this one.
    virtual i32 GetIconImageRevision() const { return m_iIconImageRevision; }
    virtual i32 GetLargeIconImageRevision() const { return m_iLargeIconImageRevision; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    // Starts at 1, whereas the base answers 0 and the other kinds with a quantity field start at
    // 0. A power whose quantity is never assigned therefore reports one.
    i32 m_iQuantity = 1;
    i32 m_iMaxQuantity = 1;
    // The data asset and the two icons each have their own revision, so one can change without the
    // others.
    i32 m_iDataAssetRevision = ShopItemDefaults::kRevision;
    i32 m_iIconImageRevision = ShopItemDefaults::kRevision;
    i32 m_iLargeIconImageRevision = ShopItemDefaults::kRevision;
    bool m_bIsConsumable = false;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iUnlockAtLevel = 0;
};

// A coin offer for a vanta power. Its item id names the power and its product id names the offer,
// so packs of different sizes may answer the same GetShopItemId; use the product id to tell offers
// apart. The vanta cash price and SKU stay at -1.
class CShopItemVantaPowerPack : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemVantaPowerPack)
public:
    static CShopItemVantaPowerPack* CreateFromRow(SqlStatement& row);

    i32 GetPackSize() const override { return m_iPackSize; }
    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    bool IsPurchasable() const override { return m_bIsPurchasable; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetMaxQuantity() const override { return m_iMaxQuantity; }
    // Separate from the pack size and the maximum quantity: the three come from different fields,
    // and nothing here keeps them consistent with one another.
    i32 GetQuantity() const override { return m_iQuantity; }
    bool IsConsumable() const override { return m_bIsConsumable; }
    i32 GetDataAssetRevision() const override { return m_iDataAssetRevision; }
    virtual i32 GetIconImageRevision() const { return m_iIconImageRevision; }

    // The vanta power the pack holds.
    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    i32 m_iPackSize = 1;
    bool m_bIsPurchasable = true;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iMaxQuantity = 1;
    i32 m_iUnlockAtLevel = 0;
    i32 m_iQuantity = 0;
    i32 m_iDataAssetRevision = ShopItemDefaults::kRevision;
    i32 m_iIconImageRevision = ShopItemDefaults::kRevision;
    bool m_bIsConsumable = false;
};

// Can be priced in coins and in vanta cash, each with its own SKU; either price may be kNoPrice,
// so test both. Its content kind is kContentHighway.
class CShopItemHighway : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemHighway)
public:
    static CShopItemHighway* CreateFromRow(SqlStatement& row);

    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    i32 GetVantaCashPrice() const override { return m_iVantaCashPrice; }
    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    bool IsPurchasable() const override { return m_bIsPurchasable; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetShopVantaCashSkuId() const override { return m_iShopVantaCashSkuId; }
    i32 GetQuantity() const override { return m_iQuantity; }
    i32 GetDataAssetRevision() const override { return m_iDataAssetRevision; }
    // One revision per image size, apart from the data asset revision, which belongs to the shared
    // queries. Callers need the concrete type for these three.
    virtual i32 GetSmallImageRevision() const { return m_iSmallImageRevision; }
    virtual i32 GetMediumImageRevision() const { return m_iMediumImageRevision; }
    virtual i32 GetLargeImageRevision() const { return m_iLargeImageRevision; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopVantaCashSkuId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iUnlockAtLevel = 0;
    i32 m_iVantaCashPrice = ShopItemDefaults::kNoPrice;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    i32 m_iSmallImageRevision = ShopItemDefaults::kRevision;
    i32 m_iMediumImageRevision = ShopItemDefaults::kRevision;
    i32 m_iLargeImageRevision = ShopItemDefaults::kRevision;
    // Kept from the row; no shared query answers it.
    bool m_bIsEarlyAccess = false;
    // Starts true to match the base answer, so an item whose flag is never assigned counts as
    // purchasable. A row's flag column read through Flag gives false for NULL, which is the
    // opposite of this default.
    bool m_bIsPurchasable = true;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iQuantity = 0;
    i32 m_iDataAssetRevision = ShopItemDefaults::kRevision;
};

// Has the same selling fields as a highway, but no large image and no data asset revision of its
// own: GetDataAssetRevision always answers the base's 1000 for a card.
class CShopItemPlayerCard : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemPlayerCard)
public:
    static CShopItemPlayerCard* CreateFromRow(SqlStatement& row);

    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    i32 GetVantaCashPrice() const override { return m_iVantaCashPrice; }
    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    bool IsPurchasable() const override { return m_bIsPurchasable; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetShopVantaCashSkuId() const override { return m_iShopVantaCashSkuId; }
    i32 GetQuantity() const override { return m_iQuantity; }
    // The name matches the highway's query, but the two are unrelated virtuals because the base
    // does not declare them; code cannot treat cards and highways alike here.
    virtual i32 GetSmallImageRevision() const { return m_iSmallImageRevision; }
    virtual i32 GetMediumImageRevision() const { return m_iMediumImageRevision; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopVantaCashSkuId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iUnlockAtLevel = 0;
    i32 m_iVantaCashPrice = ShopItemDefaults::kNoPrice;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    i32 m_iSmallImageRevision = ShopItemDefaults::kRevision;
    i32 m_iMediumImageRevision = ShopItemDefaults::kRevision;
    // Kept from the row; no shared query answers it.
    bool m_bIsEarlyAccess = false;
    bool m_bIsPurchasable = true;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iQuantity = 0;
};

// All packs share one item id, so there is no item id field, and a lookup by GetShopItemId cannot
// separate a small pack from a large one. Use the product id or a SKU for that. GetQuantity is not
// overridden and answers 0.
class CShopItemPlayTokenPack : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemPlayTokenPack)
public:
    static CShopItemPlayTokenPack* CreateFromRow(SqlStatement& row);

    i32 GetPackSize() const override { return m_iPackSize; }
    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    i32 GetVantaCashPrice() const override { return m_iVantaCashPrice; }
    i32 GetCoinsPrice() const override { return m_iCoinsPrice; }
    bool IsPurchasable() const override { return m_bIsPurchasable; }
    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    // Every pack sells the one play-token item.
    i32 GetShopItemId() const override { return ShopItemDefaults::kPlayTokenItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopCoinsSkuId() const override { return m_iShopCoinsSkuId; }
    i32 GetShopVantaCashSkuId() const override { return m_iShopVantaCashSkuId; }
    i32 GetMaxQuantity() const override { return m_iMaxQuantity; }

    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopVantaCashSkuId = ShopItemDefaults::kNoId;
    i32 m_iShopCoinsSkuId = ShopItemDefaults::kNoId;
    i32 m_iUnlockAtLevel = 0;
    i32 m_iVantaCashPrice = ShopItemDefaults::kNoPrice;
    i32 m_iCoinsPrice = ShopItemDefaults::kNoPrice;
    i32 m_iPackSize = 1;
    bool m_bIsPurchasable = true;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    i32 m_iMaxQuantity = 1;
};

// Sold through a first-party SKU, with both in-game prices left at -1. The product id is reached
// through GetShopItemId; GetShopProductId is not overridden and answers kNoId, so code that
// collects product ids across kinds has to treat passes separately.
class CShopItemPlayPass : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemPlayPass)
public:
    CShopItemPlayPass() = default;
    // The key and counter blobs (16 bytes each, or null) go to the content
    // handle, kind 10 with the product id as index.
    CShopItemPlayPass(i32 productId, i32 firstPartySkuId, i32 durationInSeconds, const ShopItemName& name,
                      const ShopItemText& description, const ShopItemText& promoText, EShopItem type,
                      const SPlayPassPlatformIds& platform, const u8* encryptionKey, const u8* encryptionCounter);
    static CShopItemPlayPass* CreateFromRow(SqlStatement& row);

    const ShopItemName& GetName() const override { return m_name; }
    const ShopItemText& GetDescription() const override { return m_description; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    // A pass is bought and owned under its product id.
    i32 GetShopItemId() const override { return m_iShopProductId; }
    i32 GetShopFirstPartySkuId() const override { return m_iShopFirstPartySkuId; }
    const ShopItemName& GetPlatformProductId() const override { return m_platform.m_iosProductId; }
    // Whole seconds: a pass of one day holds 24 * 60 * 60 = 86400. The default of 0 means no
    // duration was set.
    virtual i32 GetDurationInSeconds() const { return m_iDurationInSeconds; }

    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopFirstPartySkuId = ShopItemDefaults::kNoId;
    i32 m_iDurationInSeconds = 0;
    ShopItemName m_name;
    ShopItemText m_description;
    ShopItemText m_promoText;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    // Uses the play pass order of the nine texts, not that of the vanta cash pack; see the two
    // structs before filling it by position.
    SPlayPassPlatformIds m_platform;
};

// Presents itself by artist and title: GetName and GetDescription are not overridden and give the
// base texts, so a menu that shows tracks needs GetTitle and GetArtist. It has a vanta cash price
// but no coin price or coin SKU. It is also the only kind that overrides the preview start and
// leaderboard queries.
class CShopItemTrack : public CSqlShopItemBase {
    ENGINE_TYPE(CShopItemTrack)
public:
    CShopItemTrack() = default;
    // The genre ids are copied; the key and counter blobs (16 bytes each, or
    // null) go to the content handle, kind 3 with the track id as index.
    CShopItemTrack(i32 shopItemId, i32 productId, i32 vantaCashSkuId, i32 trackId, i32 unlockAtLevel,
                   i32 vantaCashPrice, bool isEarlyAccess, bool isPurchasable, const ShopItemText& promoText,
                   const ShopTrackText& artist, const ShopTrackText& title, i32 intensity, CTimeValue length,
                   EShopItem type, f32 previewStartTime, i32 audioRevision, i32 videoRevision, i32 markupRevision,
                   i32 coverImageRevision, i32 leaderboardId, i32 quantity, i32 releaseYear,
                   const ShopGenreIds& genreIds, i32 masterGenreId, i64 releasedToCatalogue,
                   const u8* encryptionKey, const u8* encryptionCounter);
    // Declared here and defined out of line; the genre array and the texts are destroyed after its
    // body, followed by the base with the content handle.
    ~CShopItemTrack() override;
    static CShopItemTrack* CreateFromRow(SqlStatement& row);

    i32 GetUnlockAtLevel() const override { return m_iUnlockAtLevel; }
    i32 GetVantaCashPrice() const override { return m_iVantaCashPrice; }
    bool IsPurchasable() const override { return m_bIsPurchasable; }
    const ShopItemText& GetPromoText() const override { return m_promoText; }
    EShopItem GetShopItemType() const override { return m_eShopItemType; }
    i32 GetShopItemId() const override { return m_iShopItemId; }
    i32 GetShopProductId() const override { return m_iShopProductId; }
    i32 GetShopVantaCashSkuId() const override { return m_iShopVantaCashSkuId; }
    f32 GetPreviewStartTime() const override { return m_fPreviewStartTime; }
    i32 GetLeaderboardId() const override { return m_iLeaderboardId; }
    i32 GetQuantity() const override { return m_iQuantity; }
    // A different number from GetShopItemId: the shop item id identifies what is sold, while this
    // one is the index the content is registered under. Mixing them up would look up another
    // track's content.
    virtual i32 GetTrackId() const { return m_iTrackId; }
    // Tracks expose this flag through a query, whereas highways and player cards only store it.
    virtual bool IsEarlyAccess() const { return m_bIsEarlyAccess; }
    virtual const ShopTrackText& GetArtist() const { return m_artist; }
    virtual const ShopTrackText& GetTitle() const { return m_title; }
    virtual CTimeValue GetLength() const { return m_length; }
    virtual i32 GetIntensity() const { return m_iIntensity; }
    virtual i32 GetAudioRevision() const { return m_iAudioRevision; }
    virtual i32 GetVideoRevision() const { return m_iVideoRevision; }
    virtual i32 GetMarkupRevision() const { return m_iMarkupRevision; }
    virtual i32 GetCoverImageRevision() const { return m_iCoverImageRevision; }
    virtual i32 GetReleaseYear() const { return m_iReleaseYear; }
    // Returns a reference to the item's own array, valid only while the item exists; copy the ids
    // to keep them longer.
    virtual const ShopGenreIds& GetGenreIds() const { return m_genreIds; }
    virtual i32 GetMasterGenreId() const { return m_iMasterGenreId; }
    virtual i64 GetReleasedToCatalogue() const { return m_iReleasedToCatalogue; }

    i32 m_iShopItemId = ShopItemDefaults::kNoId;
    i32 m_iShopProductId = ShopItemDefaults::kNoId;
    i32 m_iShopVantaCashSkuId = ShopItemDefaults::kNoId;
    // Starts at 0 and not at kNoId like the ids above, so a test against -1 does not detect a
    // track id that was never set.
    i32 m_iTrackId = 0;
    i32 m_iUnlockAtLevel = 0;
    i32 m_iVantaCashPrice = ShopItemDefaults::kNoPrice;
    i32 m_iIntensity = 0;
    bool m_bIsEarlyAccess = false;
    bool m_bIsPurchasable = true;
    ShopItemText m_promoText;
    ShopTrackText m_artist;
    ShopTrackText m_title;
    CTimeValue m_length;
    EShopItem m_eShopItemType = ESHOPITEM_INVALID;
    f32 m_fPreviewStartTime = 0.0f;
    i32 m_iAudioRevision = ShopItemDefaults::kRevision;
    i32 m_iVideoRevision = ShopItemDefaults::kRevision;
    i32 m_iMarkupRevision = ShopItemDefaults::kRevision;
    i32 m_iCoverImageRevision = ShopItemDefaults::kRevision;
    i32 m_iLeaderboardId = ShopItemDefaults::kNoId;
    i32 m_iQuantity = 0;
    i32 m_iReleaseYear = 0;
    // Filled in text order: ParseGenreIds turns "3,0,x,12" into 3 and 12, so the count can be
    // smaller than the number of commas suggests, and an empty list is possible.
    ShopGenreIds m_genreIds;
    i32 m_iMasterGenreId = 0;
    // Kept as i64 through the constructor, the field and the getter; storing it in an i32 on the
    // way could cut off its upper half.
    i64 m_iReleasedToCatalogue = 0;
};
