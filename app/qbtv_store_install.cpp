/*
 * Puts the game's real objects behind the interfaces that the channel's store and song offer call.
 * One static object covers items, commerce and queued purchases, a second focus, players and
 * users, a third on-demand songs. They keep no state: services are looked up at each call, and an
 * absent one leads to a fixed fallback answer or no action. Installing also brings in the shop
 * menu services and three further installers.
 */
#include "app/qbtv_store_install.h"

#include "app/qbtv_shop_menu_install.h"
#include "channel/session/guide_state.h"
#include "channel/session/song_offer.h"
#include "channel/session/store.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/qbtv_game_mode.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/clients/service_kill_switch.h"
#include "shop/commerce/commerce.h"
#include "shop/items/shop_items.h"
#include "shop/items/shop_option_items.h"
#include "shop/items/song_menu_tracks.h"
#include "shop/items/song_play_services.h"
#include "shop/items/shop_queries.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"

namespace {

constexpr u32 kFirstPartyCurrencyService = QBTVStore::kCommerceService;

CQbtvMarketPlaceRequestQueue* Queue() {
    CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
    return marketplace ? marketplace->GetQueue() : nullptr;
}

class CShopForChannel final : public IQBTVShop {
public:
    // Goes together with DestroyItem(), which frees the item with delete: an item built here has
    // to be handed back there once.
    CSqlShopItemBase* BuildItem(i32 itemType, SqlStatement& row) override {
        return ShopQueries::ReadRow(EShopItem(itemType), row);
    }
    bool DescribeItem(const CSqlShopItemBase& item, SQBTVShopItem& out) override {
        // Clears what an earlier item may have left in the struct before the fields are filled.
        out = SQBTVShopItem();
        out.m_szNameKey.Assign(item.GetName().c_str());
        out.m_iKind = item.GetShopItemType();
        out.m_iPackSize = item.GetPackSize();
        out.m_iPurchaseState = item.IsPurchasable() ? 1 : 0;
        out.m_iCoinsPrice = item.GetCoinsPrice();
        out.m_iVantaCashPrice = item.GetVantaCashPrice();
        out.m_iCoinsSkuId = item.GetShopCoinsSkuId();
        out.m_iVantaCashSkuId = item.GetShopVantaCashSkuId();
        out.m_iFirstPartySkuId = item.GetShopFirstPartySkuId();
        // The three flags are derived from the ids copied above and so have to follow them. An id
        // equal to kNoId gives false, every other value true.
        out.m_bCoinsSkuValid = out.m_iCoinsSkuId != ShopItemDefaults::kNoId;
        out.m_bVantaCashSkuValid = out.m_iVantaCashSkuId != ShopItemDefaults::kNoId;
        out.m_bFirstPartySkuValid = out.m_iFirstPartySkuId != ShopItemDefaults::kNoId;
        out.m_iShopItemId = item.GetShopItemId();
        out.m_iMaxQuantity = item.GetMaxQuantity();
        out.m_iOwnedQuantity = item.GetQuantity();
        out.m_szProductId.Assign(item.GetPlatformProductId().c_str());
        out.m_iLeaderboardId = item.GetLeaderboardId();
        out.m_uRevision = u32(item.GetDataAssetRevision());
        out.m_tContent = item.GetContent();
        return true;
    }
    void DestroyItem(CSqlShopItemBase* item) override { delete item; }
    bool IsPlatformCommerceEnabled() override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        const CGameConfig* config = GameConfig::Get();
        // The two lookups fall back in opposite ways: a missing kill switch allows commerce, a
        // missing configuration forbids it. With no kill switch and EnablePlatformCommerce at 1
        // the answer is true; with no configuration it is false whatever the kill switch says.
        return (!kill || kill->IsServiceAvailable(kFirstPartyCurrencyService)) && config &&
               config->EnablePlatformCommerce != 0;
    }
    const CommerceProductList* GetProductCatalogue() override {
        CCommerce* commerce = CCommerce::Find();
        return commerce ? commerce->GetProductDetails() : nullptr;
    }
    // Only the product id reaches commerce. Without commerce nothing happens, and the caller is
    // not told.
    void PurchaseProduct(const SQBTVProduct& product) override {
        if (CCommerce* commerce = CCommerce::Find()) commerce->Purchase(CHeapString(product.m_szProductId.c_str()));
    }
    // Without a marketplace queue the request is dropped silently, as in QueuePurchase() and
    // RefreshBalance().
    void QueueCoinPurchase(i32 playerIndex, i32 skuId, i32 itemId, i32 kind, i32 price, u32 quantity) override {
        if (CQbtvMarketPlaceRequestQueue* queue = Queue())
            queue->QueueCoinPurchase(u32(playerIndex), u32(skuId), u32(itemId), u32(kind), u32(price), quantity);
    }
    void QueuePurchase(i32 playerIndex, i32 skuId, i32 itemId, i32 kind, i32 price, u32 quantity) override {
        if (CQbtvMarketPlaceRequestQueue* queue = Queue())
            queue->QueuePurchase(u32(playerIndex), u32(skuId), u32(itemId), u32(kind), u32(price), quantity);
    }
    void RefreshBalance() override {
        if (CQbtvMarketPlaceRequestQueue* queue = Queue()) queue->RequestBalanceRefresh(0);
    }
    // This platform has no parental control of the marketplace: a purchase
    // is allowed at once.
    Pointer<CQBTVPermissionCheck> StartPermissionCheck() override {
        Pointer<CQBTVPermissionCheck> check(new CQBTVPermissionCheck());
        // The result is stored before the state, so a reader that sees kDone finds the result
        // already in place.
        check->m_uResult.store(0);
        check->m_uState.store(CQBTVPermissionCheck::kDone);
        return check;
    }
    // The item goes to the player on input port 0, whose index comes from the installed store
    // host. Without an inventory or a host nothing is equipped.
    void EquipVantaPowerPack(const CSqlShopItemBase& item) override {
        IInventory* inventory = InventoryCache::GetInventory();
        IQBTVStoreHost* host = IQBTVStoreHost::Current();
        if (inventory && host)
            inventory->SelectVantaPower(host->GetPlayerIndexOfPort(0), item.GetShopItemId());
    }
};

class CStoreHost final : public IQBTVStoreHost {
public:
    bool HasFocus() override {
        CGame* game = CGame::GetInstance();
        // Before the game exists it counts as focused; only a running game can report that focus
        // is lost.
        return !game || game->HasFocus();
    }
    // -1 covers every gap in the chain: no player list, nobody on the port, or a player without
    // index data.
    i32 GetPlayerIndexOfPort(i32 port) override {
        CGamePlayers* players = CGamePlayers::Get();
        CPlayer* player = players ? players->FindPlayerByInputPort(port) : nullptr;
        const CPlayerDataPlayerIndex* index = player ? player->Find<CPlayerDataPlayerIndex>() : nullptr;
        return index ? index->m_iPlayerIndex : -1;
    }
    u32 GetCurrentUserId() override {
        CGame* game = CGame::GetInstance();
        // Without a game the answer is 0xFFFFFFFF rather than 0. GetCurrentUserIdPair() passes
        // this value on to its player lookup.
        return game ? game->GetPrimaryUserHandle() : 0xFFFFFFFFu;
    }
    void GetCurrentUserIdPair(u64& first, u64& second) override {
        // Zeroed first, so that the caller gets the pair 0, 0 when no player or no user data is
        // found.
        first = 0;
        second = 0;
        CGamePlayers* players = CGamePlayers::Get();
        CPlayer* player = players ? players->GetPlayerByCurrentUser(GetCurrentUserId()) : nullptr;
        // The order matters to callers: the online id comes first, the current user's id second.
        if (const CPlayerDataUserID* id = player ? player->Find<CPlayerDataUserID>() : nullptr) {
            first = id->m_uOnlineId;
            second = id->m_uCurrentUser;
        }
    }
};

// The song offer's view of the game. Nothing in the game publishes the
// playing content's player entry yet, so no song is offered.
class CSongOfferHost final : public ISongOfferHost {
public:
    bool GetPlayingSong(SPlayingSong&) override { return false; }
    bool IsExternalDisplayActive() override { return IGuideHost::Current().IsExternalDisplayActive(); }
    bool CanStartOnDemand() override {
        CorventProcessor* processor = CorventProcessor::Find();
        CSongStateMachine* songs = CSongStateMachine::Get();
        // The two services are weighed differently. A missing online processor blocks the start,
        // while a missing song machine does not, since then no requests can be pending. Online
        // with no song machine gives true; online with a pending request gives false.
        return processor && processor->IsOnline() && !(songs && songs->HasPendingRequests());
    }
    void StartOnDemand(const SQBTVOnDemandRequest& request) override {
        CGame* game = CGame::GetInstance();
        if (!game) return;
        // The modes already running are flagged before the new one joins them; in the other order
        // the on-demand mode could be flagged as well.
        game->FlagGameModesForDestroy(0);
        game->AddGameMode(new CGameModeQBTVOnDemand(request));
    }
    void ActivatePlayer() override {
        CGamePlayers* players = CGamePlayers::Get();
        if (!players) return;
        CPlayer* player = players->FindPlayerByInputPort(0);
        // The player on port 0 is taken only with role 1. Otherwise the choice falls on the player
        // at index 0, and if there is none nobody is activated.
        if (!player || !player->HasRole(1)) player = players->GetPlayerAtIndex(0);
        if (player) player->Activate();
    }
};

CShopForChannel g_shop;
CStoreHost g_host;
CSongOfferHost g_songOffer;

}  // namespace

void QBTVStoreInstall::Install() {
    // The shop goes in before the menu services, which ask IQBTVShop::Current() whether platform
    // commerce is enabled and would get false without it.
    IQBTVShop::Install(&g_shop);
    IQBTVStoreHost::Install(&g_host);
    ISongOfferHost::Install(&g_songOffer);
    QBTVShopMenuInstall::Install();
    ShopOptionItemsInstall::Install();
    SongMenuTracksInstall::Install();
    SongPlayServicesInstall::Install();
}

void QBTVStoreInstall::Uninstall() {
    // The three slots are each cleared only while they still hold this file's object, so a
    // replacement installed since then survives.
    if (IQBTVShop::Current() == &g_shop) IQBTVShop::Install(nullptr);
    if (IQBTVStoreHost::Current() == &g_host) IQBTVStoreHost::Install(nullptr);
    if (ISongOfferHost::Current() == &g_songOffer) ISongOfferHost::Install(nullptr);
    QBTVShopMenuInstall::Uninstall();
    ShopOptionItemsInstall::Uninstall();
    SongMenuTracksInstall::Uninstall();
    SongPlayServicesInstall::Uninstall();
}
