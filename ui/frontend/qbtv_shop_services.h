#pragma once
// What the channel mode's shop menus need of the layers above the front
// end: the store flow that fills a menu's item list from the shop database
// and asks for purchases, the facts of one shop item, commerce, the
// marketplace request queue and the channel guide. The app installs the
// real objects; without an installation nothing is queried or bought.
// The inventory and the bank balance are reached through their caches
// (game/rules/inventory.h). Game thread only, except the collection, whose
// list the store flow fills under its lock.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "ui/menus/dialog_manager.h"

#include <mutex>
#include <vector>

// The shop's item (shop/items/), only handed on here.
class CSqlShopItemBase;

// What the menus read of one item.
struct SShopMenuItem {
    i32 type = -2;  // EShopItem
    i32 id = -1;
    i32 packSize = 1;
    i32 unlockLevel = 0;
    i32 maxQuantity = 1;
    i32 ownedQuantity = 0;
    i32 coinsPrice = -1;
    i32 vantaCashPrice = -1;
    i32 coinsSkuId = -1;
    i32 vantaCashSkuId = -1;
    i32 requiredItemId = -1;  // a guitar modifier's prerequisite; -1 none
    bool purchasable = false;
    bool consumable = false;
    bool vantaPowerPack = false;  // of the vanta power pack class
    bool highway = false;         // of the highway class
    // A highway's images: the one shown in the shop and the full-size one.
    i32 previewImageRevision = -1;
    i32 fullSizeImageRevision = -1;
    // A catalogue song's track id and board (-1 none); 0 and -1 for others.
    bool track = false;  // of the track class
    u32 trackId = 0;
    i32 leaderboardId = -1;
};

// The item list of one shop menu (the shop has a collection class of its
// own). The store flow moves the query's rows in and calls the completion
// (result 0 on success) with the lock held.
class CShopMenuItemCollection {
public:
    static constexpr i32 kIdle = -2;
    using Completion = Delegate<void(i32)>;

    CShopMenuItemCollection() = default;
    CShopMenuItemCollection(const CShopMenuItemCollection&) = delete;
    CShopMenuItemCollection& operator=(const CShopMenuItemCollection&) = delete;

    std::recursive_mutex lock;
    bool pending = false;  // a query runs
    std::vector<CSqlShopItemBase*> items;
    i32 kind = kIdle;
    Completion completion;
};

class IQBTVShopMenuServices {
public:
    virtual ~IQBTVShopMenuServices() = default;
    static IQBTVShopMenuServices* Current();
    static void Install(IQBTVShopMenuServices* services);

    // The store flow. A query of the collection's kind; false when nothing
    // started (the completion is then never called).
    virtual bool QueryShopItems(CShopMenuItemCollection& collection) = 0;
    // Cancels the query, deletes the items, kind idle, no completion.
    virtual void CancelShopQuery(CShopMenuItemCollection& collection) = 0;
    // The confirmation of buying the item (or its refusal); with show set
    // it is shown at once. shortOfVantaCash answers the "not enough vanta
    // cash" question.
    virtual CDialogRequest BuildPurchaseDialog(CSqlShopItemBase* item, const DialogResultFn& shortOfVantaCash,
                                               bool show) = 0;
    virtual void ShowAlreadyOwnedDialog(CSqlShopItemBase* item) = 0;
    virtual void OfferEquip(CSqlShopItemBase* item) = 0;
    virtual void SetShopMenuOpen(bool open) = 0;

    // False (out unchanged) for a null item.
    virtual bool DescribeItem(const CSqlShopItemBase* item, SShopMenuItem& out) = 0;

    // Kill switch service 6 allows it and "EnablePlatformCommerce" is set.
    virtual bool IsPlatformCommerceEnabled() = 0;
    virtual void SetCommerceShopActive(bool active) = 0;

    // No online error pending and no request in flight.
    virtual bool IsMarketplaceReady() = 0;
    virtual void QueuePurchase(i32 player, i32 skuId, i32 itemId, i32 type, i32 amount, u32 flag) = 0;
    virtual void QueueCoinPurchase(i32 player, i32 skuId, i32 itemId, i32 type, i32 price, u32 count) = 0;

    // The channel guide.
    virtual bool GuideHasPendingDialog() = 0;
    virtual void ShowGuide(i32 player, const char* const* path) = 0;
    // The session's byte kept set while a player vanta power menu is open.
    virtual void SetVantaPowerMenuOpen(bool open) = 0;
};

namespace QBTVShopMenuServices {
// The item's facts; the defaults without services or item.
SShopMenuItem Describe(const CSqlShopItemBase* item);
}  // namespace QBTVShopMenuServices
