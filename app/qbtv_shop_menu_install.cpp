/*
 * Connects the shop menus with the store, commerce, the marketplace queue and the channel guide. A
 * query creates or reuses one SBridge for the menu's collection and points the store's completion
 * at it; when the store answers, the bridge copies the item pointers into the menu's list and runs
 * the menu's own completion. The map of bridges is the only state: CancelShopQuery() removes one
 * entry, Drop() all of them. Most other calls are passed straight on.
 */
#include "app/qbtv_shop_menu_install.h"

#include "channel/session/session_state.h"
#include "channel/session/store.h"
#include "shop/commerce/commerce.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "ui/frontend/qbtv_shop_services.h"

#include <map>
#include <memory>

namespace {

CQbtvMarketPlaceRequestQueue* Queue() {
    CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
    return marketplace ? marketplace->GetQueue() : nullptr;
}

// One menu's list over the store's own collection, which owns the items.
struct SBridge {
    // Not owned. OnDone() writes through this pointer, so a menu has to cancel its query before
    // its collection goes away.
    CShopMenuItemCollection* menu = nullptr;
    CQBTVShopItemCollection store;

    void OnDone(i32 result, CQBTVShopItemCollection* done) {
        // Held through the completion below as well. The mutex is recursive, so a handler on this
        // thread may lock the collection again without blocking itself.
        std::lock_guard<std::recursive_mutex> hold(menu->lock);
        // The list is replaced, not extended, and a failed query leaves it empty. The copied
        // pointers last only as long as the store collection in this bridge keeps its items.
        menu->items.clear();
        if (result == 0 && done)
            for (u32 i = 0; i < done->GetItemCount(); ++i) menu->items.push_back(done->GetItem(i));
        // Cleared before the completion runs, so the handler sees a finished query. If it starts a
        // new one, pending becomes true again and nothing after the call resets it.
        menu->pending = false;
        if (menu->completion.IsBound()) menu->completion(result);
    }
};

class CShopMenuServices final : public IQBTVShopMenuServices {
public:
    bool QueryShopItems(CShopMenuItemCollection& collection) override {
        i32 kind;
        {
            // Locked just to read the kind. The store is called further down without this lock
            // held.
            std::lock_guard<std::recursive_mutex> hold(collection.lock);
            kind = collection.kind;
        }
        // The first query from a collection inserts an empty entry that is filled below; later
        // ones reuse the bridge. Its address stays the same while the map grows, which the
        // completion bound to it relies on.
        std::unique_ptr<SBridge>& bridge = m_bridges[&collection];
        if (!bridge) {
            bridge = std::make_unique<SBridge>();
            bridge->menu = &collection;
        }
        bridge->store.SetItemType(kind);
        bridge->store.m_Completion = CQBTVShopItemCollection::Completion(bridge.get(), &SBridge::OnDone);
        {
            // Has to come before the query: if the store finished within QueryShopItems(), setting
            // pending afterwards would overwrite the false from OnDone() and leave the menu
            // waiting.
            std::lock_guard<std::recursive_mutex> hold(collection.lock);
            collection.pending = true;
        }
        if (CQBTVStore::Get().QueryShopItems(bridge->store)) return true;
        // The store refused the query, so pending is taken back. The caller learns of it from the
        // return value; the menu's completion is not run from here.
        std::lock_guard<std::recursive_mutex> hold(collection.lock);
        collection.pending = false;
        return false;
    }
    void CancelShopQuery(CShopMenuItemCollection& collection) override {
        auto it = m_bridges.find(&collection);
        if (it != m_bridges.end()) {
            // The store collection lives inside the bridge, so the store has to let go of it
            // before the erase destroys it.
            CQBTVStore::Get().ClearShopItems(it->second->store);
            m_bridges.erase(it);
        }
        // Runs without a bridge too, so cancelling a collection that has not queried still leaves
        // it empty, idle and without a completion.
        std::lock_guard<std::recursive_mutex> hold(collection.lock);
        collection.items.clear();
        collection.pending = false;
        collection.kind = CShopMenuItemCollection::kIdle;
        collection.completion = CShopMenuItemCollection::Completion();
    }
    CDialogRequest BuildPurchaseDialog(CSqlShopItemBase* item, const DialogResultFn& shortOfVantaCash,
                                       bool show) override {
        return CQBTVStore::Get().BuildPurchaseDialog(item, {}, shortOfVantaCash, show ? 1 : 0);
    }
    void ShowAlreadyOwnedDialog(CSqlShopItemBase*) override { CQBTVStore::Get().ShowAlreadyOwnedDialog(); }
    void OfferEquip(CSqlShopItemBase* item) override { CQBTVStore::Get().ShowEquipDialog(item); }
    void SetShopMenuOpen(bool open) override { CQBTVStore::Get().SetShopMenuFlag(open ? 1 : 0); }

    bool DescribeItem(const CSqlShopItemBase* item, SShopMenuItem& out) override {
        if (!item) return false;
        // Starts from defaults, so the subtype fields below stay at them unless the item is of
        // that subtype.
        out = SShopMenuItem();
        out.type = item->GetShopItemType();
        out.id = item->GetShopItemId();
        out.packSize = item->GetPackSize();
        out.unlockLevel = item->GetUnlockAtLevel();
        out.maxQuantity = item->GetMaxQuantity();
        out.ownedQuantity = item->GetQuantity();
        out.coinsPrice = item->GetCoinsPrice();
        out.vantaCashPrice = item->GetVantaCashPrice();
        out.coinsSkuId = item->GetShopCoinsSkuId();
        out.vantaCashSkuId = item->GetShopVantaCashSkuId();
        out.purchasable = item->IsPurchasable();
        out.consumable = item->IsConsumable();
        // The item's class decides here, not its type number. A track, for example, gets its track
        // flag, track id and leaderboard id, while the highway fields keep their defaults.
        out.vantaPowerPack = dynamic_cast<const CShopItemVantaPowerPack*>(item) != nullptr;
        if (const auto* modifier = dynamic_cast<const CShopItemGuitarModifier*>(item))
            out.requiredItemId = modifier->GetRequiredItemId();
        if (const auto* highway = dynamic_cast<const CShopItemHighway*>(item)) {
            out.highway = true;
            out.previewImageRevision = highway->GetSmallImageRevision();
            out.fullSizeImageRevision = highway->GetLargeImageRevision();
        }
        if (const auto* track = dynamic_cast<const CShopItemTrack*>(item)) {
            out.track = true;
            out.trackId = u32(track->GetTrackId());
            out.leaderboardId = track->GetLeaderboardId();
        }
        return true;
    }

    bool IsPlatformCommerceEnabled() override {
        IQBTVShop* shop = IQBTVShop::Current();
        // Asks whichever shop is installed at the moment; without one platform commerce counts as
        // disabled.
        return shop && shop->IsPlatformCommerceEnabled();
    }
    void SetCommerceShopActive(bool active) override {
        if (CCommerce* commerce = CCommerce::Find()) commerce->SetShopActive(active);
    }

    // A request queued counts as in flight: a second purchase waits for it.
    bool IsMarketplaceReady() override {
        const CQbtvMarketPlaceRequestQueue* queue = Queue();
        // No queue means not ready. With a queue, one waiting request makes the count 1 and the
        // answer false until it has gone.
        return queue && !queue->IsClearPending() && queue->GetCount() == 0;
    }
    // Without a queue the purchase is dropped with no result, so IsMarketplaceReady() is the
    // caller's means to find out first.
    void QueuePurchase(i32 player, i32 skuId, i32 itemId, i32 type, i32 amount, u32 flag) override {
        if (CQbtvMarketPlaceRequestQueue* queue = Queue())
            queue->QueuePurchase(u32(player), u32(skuId), u32(itemId), u32(type), u32(amount), flag);
    }
    void QueueCoinPurchase(i32 player, i32 skuId, i32 itemId, i32 type, i32 price, u32 count) override {
        if (CQbtvMarketPlaceRequestQueue* queue = Queue())
            queue->QueueCoinPurchase(u32(player), u32(skuId), u32(itemId), u32(type), u32(price), count);
    }

    bool GuideHasPendingDialog() override { return CQBTVSessionState::Get().GetGuide().HasPendingDialog(); }
    void ShowGuide(i32 player, const char* const* path) override {
        CQBTVSessionState::Get().GetGuide().SetGuideVisible(1u, player, path);
    }
    void SetVantaPowerMenuOpen(bool open) override { CQBTVSessionState::Get().SetVantaPowerMenuOpen(open ? 1 : 0); }

    void Drop() {
        // The store releases each collection before the map destroys the bridges that contain
        // them.
        for (auto& [collection, bridge] : m_bridges) CQBTVStore::Get().ClearShopItems(bridge->store);
        m_bridges.clear();
    }

private:
    std::map<CShopMenuItemCollection*, std::unique_ptr<SBridge>> m_bridges;
};

CShopMenuServices g_services;

}  // namespace

void QBTVShopMenuInstall::Install() { IQBTVShopMenuServices::Install(&g_services); }

void QBTVShopMenuInstall::Uninstall() {
    // Leaves at once when another object is installed or the slot is already empty, so a second
    // call has no effect.
    if (IQBTVShopMenuServices::Current() != &g_services) return;
    // The slot is emptied first, so no menu can reach the services through it while the bridges
    // are dropped.
    IQBTVShopMenuServices::Install(nullptr);
    // Drop() goes through CQBTVStore::Get(), so it runs only while the store exists.
    if (CQBTVStore::Exists()) g_services.Drop();
}
