/*
 * Carries the song menus' actions to the marketplace and the channel session. A purchase takes two
 * calls: DescribeSong copies a track's ids, price and revisions into a facts record, and
 * QueuePurchase later sends those facts to the marketplace queue. The session is fetched on each
 * call, and without one the session calls do nothing or count zero.
 */
#include "shop/items/song_play_services.h"

#include "channel/session/session_state.h"
#include "core/type/object_cast.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "ui/menus/song_play_services.h"

namespace {

class CSongPlayServices final : public ISongPlayServices {
public:
    // For an item that is not a track it returns false with out already reset, so no facts of an
    // earlier song remain.
    bool DescribeSong(const CSqlShopItemBase& song, SSongShopFacts& out) override {
        out = SSongShopFacts();
        const auto* track = ObjectAs<CShopItemTrack>(&song);
        if (!track) return false;
        out.shopItemId = u32(track->GetShopItemId());
        // The sku and the price below are both the vanta cash ones and must stay a pair, since
        // QueuePurchase sends them together.
        out.skuId = u32(track->GetShopVantaCashSkuId());
        out.itemType = u32(track->GetShopItemType());
        out.price = u32(track->GetVantaCashPrice());
        out.imageRevision = u32(track->GetCoverImageRevision());
        out.contentRevision = u32(track->GetMarkupRevision());
        out.leaderboardId = track->GetLeaderboardId();
        return true;
    }
    // True means only that the request was queued, not that the song was bought. The price sent is
    // the one in the facts, not read again from the item.
    bool QueuePurchase(i32 player, const SSongShopFacts& song, u32 quantity) override {
        CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
        CQbtvMarketPlaceRequestQueue* queue = marketplace ? marketplace->GetQueue() : nullptr;
        if (!queue) return false;
        queue->QueuePurchase(u32(player), song.skuId, song.shopItemId, song.itemType, song.price, quantity);
        return true;
    }
    void ReloadFavourites() override {
        if (CQBTVSessionState* state = CQBTVSessionState::Instance()) state->LoadFavourites();
    }
    // The session gives only a yes or no, so the count is 0 or 1.
    u32 CountOnDemandSongsInProgress() override {
        CQBTVSessionState* state = CQBTVSessionState::Instance();
        return state && state->IsOnDemand() ? 1 : 0;
    }
    void SelectGuideEntry(i32 entry) override {
        if (CQBTVSessionState* state = CQBTVSessionState::Instance()) state->SelectEntry(entry);
    }
};

CSongPlayServices g_services;

}  // namespace

ISongPlayServices* SongPlayServicesInstall::Get() { return &g_services; }
void SongPlayServicesInstall::Install() { ISongPlayServices::Install(&g_services); }
void SongPlayServicesInstall::Uninstall() {
    if (ISongPlayServices::Current() == &g_services) ISongPlayServices::Install(nullptr);
}
