/*
 * Serves the channel overview pages by adapting the marketing client, the channel store, commerce,
 * the marketplace queue and the guide's unlock record to one interface. Marketing data comes in
 * through a request, is copied into a counted record for the menu, and is shown once the menu
 * passes that record to a feed, which turns it into a tile. Install creates the single service
 * object and shares its unlock record with the guide menu; Uninstall withdraws both pointers
 * before it deletes the object.
 */
#include "app/overview_menu_services.h"

#include "app/game_marketing.h"

#include "channel/session/guide_menu.h"
#include "channel/session/guide_unlocks.h"
#include "channel/session/store.h"
#include "core/string/string.h"
#include "game/config/game_config.h"
#include "online/clients/marketing_messages.h"
#include "online/clients/overview_feed.h"
#include "online/clients/service_kill_switch.h"
#include "shop/commerce/commerce.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/showcase_menu_options.h"

#include <memory>

namespace {

constexpr u32 kFirstPartyCurrencyService = QBTVStore::kCommerceService;
// Where the overview pages' flags live among the guide's features.
constexpr u32 kMyGuitarFeature = 5;     // the guitar upgrades
constexpr u32 kPremiumFeature = 12;     // the premium shows' menu

// A received marketing record, held by the menus until a feed takes it.
class CCrmRecord final : public CRefCounted {
public:
    explicit CCrmRecord(const CCRMItem& item) : record(item) {}
    CCRMItem record;
};

// The marketing request of one menu: hands each record on with the
// placement it was asked for (the message's third word).
class CMenuCrmRequest final : public CrmRequest {
public:
    CMenuCrmRequest(const IOverviewMenuServices::CrmItemFn& item, const IOverviewMenuServices::CrmDoneFn& done)
        : m_item(item), m_done(done) {
        // Both delegates hold a bare pointer to this object, so it must stay alive while a client
        // can still call them.
        m_tRecordCallback = Delegate<bool(const CCRMItem&)>(this, &CMenuCrmRequest::OnRecord);
        m_tCompletionCallback = Delegate<void(bool)>(this, &CMenuCrmRequest::OnDone);
    }
    bool OnRecord(const CCRMItem& item) {
        SOverviewCrmItem held;
        held.placement = u32(item.m_aiKey[2]);
        held.record = OverviewMenuServices::HoldRecord(item);
        return m_item.IsBound() && m_item(held);
    }
    void OnDone(bool received) {
        if (m_done.IsBound()) m_done(received);
    }
    // Cuts the link to the menu while the request may still sit in a client's queue, so later
    // records and the completion reach nobody.
    void Detach() {
        m_item = IOverviewMenuServices::CrmItemFn();
        m_done = IOverviewMenuServices::CrmDoneFn();
    }

private:
    IOverviewMenuServices::CrmItemFn m_item;
    IOverviewMenuServices::CrmDoneFn m_done;
};

class CFeed final : public IOverviewFeed {
public:
    void Configure(u32 placement, u32 slot, u32 kind) override { m_feed.ConfigureTile(placement, slot, kind); }
    void Update() override { m_feed.Update(); }
    // Reading a change uses it up: a second call answers false until the feed changes again.
    bool TakeChange() override {
        const bool changed = m_feed.IsChanged();
        m_feed.ClearChanged();
        return changed;
    }
    bool HasContent() const override { return m_feed.IsValid(); }
    bool GetTile(SCrmOptionItem& out) const override {
        // Without content, out keeps what it held; with content it is reset first so nothing of an
        // earlier tile stays.
        if (!m_feed.IsValid()) return false;
        const CCRMItem& r = m_feed.GetRecord();
        const SCrmData& d = r.m_tDisplay;
        out = SCrmOptionItem();
        out.title.Assign(d.m_aszTexts[0].c_str());
        out.body.Assign(d.m_aszTexts[1].c_str());
        out.lineText.Assign(d.m_aszTexts[2].c_str());
        out.subText.Assign(d.m_aszTexts[3].c_str());
        out.backgroundPath.Assign(d.m_aEntries[0].m_szImagePath.c_str());
        out.bannerPath.Assign(d.m_aEntries[1].m_szImagePath.c_str());
        out.iconPath.Assign(d.m_aEntries[2].m_szImagePath.c_str());
        out.showLine = m_feed.IsText1Present();
        out.showDiamond = m_feed.IsText2Present();
        out.messageType = r.m_iMessageType;
        out.actionType = r.m_iActionTargetType;
        return true;
    }
    void QueryCatalog(const SOverviewCrmItem& item) override {
        // The cast is unchecked, so item.record must come from HoldRecord, the only maker of
        // CCrmRecord here. A null record leaves the feed as it was.
        if (auto* held = static_cast<CCrmRecord*>(item.record.Get())) m_feed.SetRecord(held->record);
    }
    // The fallback goes in through SetRecord like a received record, so GetTile and FeedRecord
    // treat both alike.
    void BuildTiles() override {
        CCRMItem tiles;
        COverviewFeed::MakeFallback(m_feed.GetKind(), m_feed.GetTile(), tiles);
        m_feed.SetRecord(tiles);
    }
    SOverviewTargets GetTargetMenus(bool fromShop) override {
        const SOverviewScreenPath path = m_feed.PerformAction(fromShop ? 1 : 0);
        SOverviewTargets out;
        for (u32 i = 0; i < path.m_uCount && i < SOverviewTargets::kMax; ++i) out.names[out.count++] = path.m_aszScreens[i];
        return out;
    }
    void Clear() override { m_feed.Clear(); }
    const CCRMItem& GetRecord() const { return m_feed.GetRecord(); }

private:
    COverviewFeed m_feed;
};

class CItemList final : public IOverviewItemList {
public:
    // The store may still be filling m_items, so the query is withdrawn before the members go.
    ~CItemList() override { Cancel(); }
    bool IsQueryRunning() override {
        m_items.Lock();
        const bool running = bool(m_items.m_pQuery);
        m_items.Unlock();
        return running;
    }
    void Cancel() override {
        // A list can outlive the store; then there is nothing to withdraw and only the callback is
        // dropped.
        if (CQBTVStore::Exists()) CQBTVStore::Get().ClearShopItems(m_items);
        m_done = Completion();
    }
    bool Query(i32 itemType, const Completion& done) override {
        m_items.Lock();
        m_items.SetItemType(itemType);
        // Both completions are in place before the query starts, so even an immediate answer finds
        // them. A new query replaces the callback of the one before.
        m_done = done;
        m_items.m_Completion = CQBTVShopItemCollection::Completion(this, &CItemList::OnDone);
        m_items.Unlock();
        return CQBTVStore::Get().QueryShopItems(m_items);
    }
    u32 GetCount() override { return m_items.GetItemCount(); }
    CSqlShopItemBase* GetItem(u32 index) override { return m_items.GetItem(index); }

private:
    void OnDone(i32 result, CQBTVShopItemCollection*) {
        if (m_done.IsBound()) m_done(result);
    }
    CQBTVShopItemCollection m_items;
    Completion m_done;
};

class CServices final : public IOverviewMenuServices {
public:
    // The game's client once it holds one (the game steps it); until then
    // one of the menus' own, stepped while a menu runs.
    CMarketingComms& Comms() {
        if (CMarketingComms* held = GameMarketing::Current()) return *held;
        if (!m_pComms) m_pComms = std::make_unique<CMarketingComms>();
        return *m_pComms;
    }
    void Step() override {
        // Steps the menus' own client even after Comms has switched to the game's, so requests
        // queued on it earlier can still finish.
        if (m_pComms) m_pComms->Update();
    }
    std::unique_ptr<IOverviewFeed> CreateFeed() override { return std::make_unique<CFeed>(); }
    Pointer<CRefCounted> RequestCrmData(const u32* placements, u32 count, const CrmItemFn& item,
                                        const CrmDoneFn& done) override {
        // This reference keeps the request alive through the queueing. If the client refuses it,
        // an empty pointer goes back and the request is let go.
        Pointer<CMenuCrmRequest> request(new CMenuCrmRequest(item, done));
        for (u32 i = 0; i < count; ++i) request->AddSelection(placements[i], 1);
        Pointer<CrmRequest> queued = Comms().RequestCrmData(Pointer<CrmRequest>(request.Get()), 1);
        return queued ? Pointer<CRefCounted>(request.Get()) : Pointer<CRefCounted>();
    }
    void ResetCrmRequest(const Pointer<CRefCounted>& request) override {
        auto* r = static_cast<CMenuCrmRequest*>(request.Get());
        if (!r) return;
        // Detached before the cancel, so a callback raised while cancelling cannot reach the menu.
        r->Detach();
        // Cancelling marks the request itself: whichever client queued it
        // drops it when it reaches the head.
        if (CMarketingComms* held = GameMarketing::Current()) held->CancelRequest(r);
        else if (m_pComms) m_pComms->CancelRequest(r);
    }
    std::unique_ptr<IOverviewItemList> CreateItemList() override { return std::make_unique<CItemList>(); }
    bool DescribeItem(const CSqlShopItemBase& item, SOverviewShopItem& out) override {
        out = SOverviewShopItem();
        out.type = item.GetShopItemType();
        out.shopItemId = item.GetShopItemId();
        out.purchasable = item.IsPurchasable();
        out.productId.Assign(item.GetPlatformProductId().c_str());
        out.nameKey.Assign(item.GetName().c_str());
        out.content = item.GetContent();
        return true;
    }
    bool IsStoreProductAvailable(const CSqlShopItemBase* item) override {
        return item && CQBTVStore::Exists() && CQBTVStore::Get().HasCommerceProduct(*item);
    }
    void ShowPurchaseDialog(CSqlShopItemBase* item) override {
        CQBTVStore::Get().BuildPurchaseDialog(item, CQBTVStore::DialogCallback(), CQBTVStore::DialogCallback(), 1);
    }
    // The queue has nothing in flight: no request waits for its answer
    // and no clear is pending.
    bool IsMarketplaceReady() override {
        CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
        CQbtvMarketPlaceRequestQueue* queue = marketplace ? marketplace->GetQueue() : nullptr;
        return queue && queue->GetCount() == 0 && !queue->IsClearPending();
    }
    bool IsServiceAvailable(u32 service) override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        // With no kill switch around, services count as available; platform commerce below is
        // stricter and stays off without a configuration.
        return !kill || kill->IsServiceAvailable(service);
    }
    bool IsPlatformCommerceEnabled() override {
        const CGameConfig* config = GameConfig::Get();
        return IsServiceAvailable(kFirstPartyCurrencyService) && config && config->EnablePlatformCommerce != 0;
    }
    void SetShopActive(bool active) override {
        if (CCommerce* commerce = CCommerce::Find()) commerce->SetShopActive(active);
    }
    void PurchaseProduct(const char* productId) override {
        // A null id is passed on as an empty string; without a commerce object the call does
        // nothing.
        if (CCommerce* commerce = CCommerce::Find()) commerce->Purchase(CHeapString(productId ? productId : ""));
    }
    bool GetLocalisedPrice(const char* productId, CFixedString<32>& out) override {
        CNonCVNCommerce* commerce = CNonCVNCommerce::Find();
        if (!commerce || !productId) return false;
        CHeapString price;
        commerce->GetLocalisedPrice(price, CHeapString(productId));
        // From here out is overwritten even when the answer is false, which then means an empty
        // price. The earlier return leaves it alone.
        out.Assign(price.c_str());
        return !out.IsEmpty();
    }
    // Hands out a pointer into m_unlocks, so a caller can change the flag in place and then call
    // SaveGuideUnlocks. It must not be used after Uninstall, which deletes the object.
    // kPremiumNew, for example, is flag 2 of feature 12.
    u8* GuideUnlockFlag(EGuideFlag flag) override {
        if (!m_unlocks.IsActive()) m_unlocks.Start();
        switch (flag) {
            case kMyGuitarSide: return &m_unlocks.Flag(kMyGuitarFeature, 0);
            case kMyGuitarMenu: return &m_unlocks.Flag(kMyGuitarFeature, 1);
            case kPremiumAvailable: return &m_unlocks.Flag(kPremiumFeature, 0);
            case kPremiumUnlocked: return &m_unlocks.Flag(kPremiumFeature, 1);
            case kPremiumNew: return &m_unlocks.Flag(kPremiumFeature, 2);
        }
        return nullptr;
    }
    void SaveGuideUnlocks() override { m_unlocks.SaveGuideUnlocks(); }
    CQBTVGuideUnlocks& GetUnlocks() { return m_unlocks; }

    // Requests are cleared before their client is destroyed. Only the menus' own client is
    // touched; the game's belongs to the game.
    void Shutdown() {
        if (m_pComms) m_pComms->ClearRequests();
        m_pComms.reset();
        m_unlocks.End();
    }

private:
    std::unique_ptr<CMarketingComms> m_pComms;
    CQBTVGuideUnlocks m_unlocks;
};

CServices* g_pServices = nullptr;

}  // namespace

Pointer<CRefCounted> OverviewMenuServices::HoldRecord(const CCRMItem& item) {
    return Pointer<CRefCounted>(new CCrmRecord(item));
}

const CCRMItem* OverviewMenuServices::FeedRecord(const IOverviewFeed* feed) {
    // The cast also answers null for a null feed. The result points at the feed's record, not at a
    // copy.
    const auto* ours = dynamic_cast<const CFeed*>(feed);
    return ours ? &ours->GetRecord() : nullptr;
}

void OverviewMenuServices::Install() {
    // A repeated Install keeps the existing object, so pointers already given to the menus and the
    // guide stay valid.
    if (!g_pServices) g_pServices = new CServices();
    IOverviewMenuServices::Install(g_pServices);
    // The guide's root menu shares the pages' unlock record.
    CGuideMenu::SetUnlockRecord(&g_pServices->GetUnlocks());
}

void OverviewMenuServices::Uninstall() {
    // Another implementation installed since is left in place.
    if (IOverviewMenuServices::Current() == g_pServices) IOverviewMenuServices::Install(nullptr);
    // The guide holds a pointer into the object, so it must be cleared before the delete; a record
    // set by someone else is kept.
    if (g_pServices && CGuideMenu::GetUnlockRecord() == &g_pServices->GetUnlocks()) CGuideMenu::SetUnlockRecord(nullptr);
    if (g_pServices) g_pServices->Shutdown();
    delete g_pServices;
    g_pServices = nullptr;
}
