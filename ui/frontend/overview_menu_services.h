#pragma once
// What the channel mode's shop overview and discover menus need of the
// layers above the front end: the marketing tiles and their feeds, the
// shop's item lists, the platform store, the marketplace queue and the
// guide's unlock flags. The composition root installs the real services;
// without them the menus show their options as the definitions give them.
// Game thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"

#include <memory>

class CSqlShopItemBase;
struct SCrmOptionItem;

// One marketing item as the service delivered it: the placement it was
// asked for and the service's own record.
struct SOverviewCrmItem {
    u32 placement = 0;
    Pointer<CRefCounted> record;
};

// The menus' target screens of a tile: at most three names, in order.
struct SOverviewTargets {
    static constexpr u32 kMax = 3;
    const char* names[kMax] = {};
    u32 count = 0;
};

// One marketing tile's feed.
class IOverviewFeed {
public:
    virtual ~IOverviewFeed() = default;
    virtual void Configure(u32 placement, u32 slot, u32 kind) = 0;
    // Once a frame.
    virtual void Update() = 0;
    // Whether the tiles changed since the last call; reading clears it.
    virtual bool TakeChange() = 0;
    // A tile to show.
    virtual bool HasContent() const = 0;
    // The shown tile as the marketing option reads it; false without one.
    virtual bool GetTile(SCrmOptionItem& out) const = 0;
    // The catalogue checks of a received item, then its tiles.
    virtual void QueryCatalog(const SOverviewCrmItem& item) = 0;
    // The built-in tiles of the feed's kind.
    virtual void BuildTiles() = 0;
    // The screens selecting the tile opens; presets the last one's item.
    virtual SOverviewTargets GetTargetMenus(bool fromShop) = 0;
    virtual void Clear() = 0;
};

// The shop items of one type, filled by the shop's query on its worker.
class IOverviewItemList {
public:
    // The query's result: 0 when it succeeded.
    using Completion = Delegate<void(i32)>;
    virtual ~IOverviewItemList() = default;
    virtual bool IsQueryRunning() = 0;
    // Cancels the running query and deletes the items: no type, no completion.
    virtual void Cancel() = 0;
    // Under the list's lock sets the type and the completion, then starts
    // the query; false when nothing was started.
    virtual bool Query(i32 itemType, const Completion& done) = 0;
    virtual u32 GetCount() = 0;
    virtual CSqlShopItemBase* GetItem(u32 index) = 0;
};

// What the menus read of a shop item.
struct SOverviewShopItem {
    i32 type = -2;
    i32 shopItemId = -1;
    bool purchasable = false;
    CFixedString<64> productId;  // the platform store's product; may be empty
    CFixedString<128> nameKey;
    ContentHandle content;
};

class IOverviewMenuServices {
public:
    using CrmItemFn = Delegate<bool(const SOverviewCrmItem&)>;
    using CrmDoneFn = Delegate<void(bool)>;
    // The guide's unlock flags the menus read and set.
    enum EGuideFlag : u32 {
        kMyGuitarSide = 0,
        kMyGuitarMenu = 1,
        kPremiumAvailable = 2,
        kPremiumUnlocked = 3,
        kPremiumNew = 4,
    };

    virtual ~IOverviewMenuServices() = default;
    static IOverviewMenuServices* Current();
    static void Install(IOverviewMenuServices* services);

    // Once a frame while an overview page is shown, before its feeds.
    virtual void Step() = 0;
    virtual std::unique_ptr<IOverviewFeed> CreateFeed() = 0;
    // Asks the marketing service for one item per placement; null when it
    // cannot queue the request.
    virtual Pointer<CRefCounted> RequestCrmData(const u32* placements, u32 count, const CrmItemFn& item,
                                                const CrmDoneFn& done) = 0;
    // Empties the request's callbacks; nothing of the menu runs again.
    virtual void ResetCrmRequest(const Pointer<CRefCounted>& request) = 0;

    virtual std::unique_ptr<IOverviewItemList> CreateItemList() = 0;
    virtual bool DescribeItem(const CSqlShopItemBase& item, SOverviewShopItem& out) = 0;
    // The platform store delivered the item's product.
    virtual bool IsStoreProductAvailable(const CSqlShopItemBase* item) = 0;
    // The store's purchase confirmation of the item, with its own answers.
    virtual void ShowPurchaseDialog(CSqlShopItemBase* item) = 0;
    // No request in flight and no online error pending.
    virtual bool IsMarketplaceReady() = 0;
    virtual bool IsServiceAvailable(u32 service) = 0;
    // Service 6 available and "EnablePlatformCommerce" on.
    virtual bool IsPlatformCommerceEnabled() = 0;
    virtual void SetShopActive(bool active) = 0;
    virtual void PurchaseProduct(const char* productId) = 0;
    // The product's localised price; false without one.
    virtual bool GetLocalisedPrice(const char* productId, CFixedString<32>& out) = 0;

    // Null while there is no unlock record.
    virtual u8* GuideUnlockFlag(EGuideFlag flag) = 0;
    virtual void SaveGuideUnlocks() = 0;
};

// The local player's level the unlock levels are compared with.
namespace OverviewPlayerLevel {
using Source = u32 (*)();
// Null: the superstar level of the primary user's player (0 without one).
void SetSource(Source source);
u32 Get();
}  // namespace OverviewPlayerLevel
