#pragma once
// The channel mode's shop controller: fills the shop menus' item lists from
// the shop database, asks the player to confirm a purchase in coins, vanta
// cash or real money, carries the purchase out through the marketplace
// request queue or the platform's commerce feature, offers to equip an
// owned item and tells why a purchase cannot be made. One for the process,
// made on first use and destroyed when the game resets. Game thread only;
// the collections' row handlers run on the SQL worker, under their lock.
//
// The shop lies above the channel layer: the store reaches its items, the
// marketplace request queue and commerce through IQBTVShop, which the app
// installs with the shop's real objects.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/payload/content_handle.h"
#include "game/rules/commerce_products.h"
#include "game/rules/inventory.h"
#include "game/rules/shop_queries.h"
#include "game/session/event_callback.h"

#include <atomic>
#include <memory>
#include <vector>

class CDialogRequest;
class CSqlShopItemBase;
class SqlStatement;

namespace QBTVStore {
// Item types (the collections' item type and the items' kind).
enum EItemType : i32 {
    kNoItemType = -2,
    kPlayTokenPack = 0,
    kVantaPowerPack = 1,
    kPlayerCard = 2,
    kHighway = 3,
    kSeasonPass = 4,
    kVantaCashPack = 7,
    kGuitarModifier = 9,
    kTrack = 10,
};
// The dialog framework's standard option ids.
enum EOption : u32 {
    kOk = 1,
    kYes = 128,
    kCancel = 256,
    kContinue = 512,
    kNo = 1024,
    kRealMoney = 0x10000,
    kVantaCash = 0x20000,
    kCoins = 0x40000,
};
constexpr const char* kPanel = "GenericDialog";
constexpr u32 kCommerceService = 6;  // "FirstPartyCurrencyTransactions"
constexpr const char* kEnablePlatformCommerce = "EnablePlatformCommerce";
constexpr f32 kPurchaseCooldown = 10.0f;
constexpr f32 kFallbackPrice = 0.99f;
constexpr u32 kMaxProducts = 50;
constexpr u32 kRestrictionPriority = 100;
constexpr u32 kShopRequestHeap = 6;

constexpr const char* kGameConstrained = "EVENT_GAME_CONSTRAINED";
constexpr const char* kGameUnconstrained = "EVENT_GAME_UNCONSTRAINED";
constexpr const char* kSetOnboardingRestriction = "EVENT_QBTV_SET_ONBOARDING_DIALOG_RESTRICTION";
constexpr const char* kReleaseOnboardingRestriction = "EVENT_QBTV_RELEASE_ONBOARDING_DIALOG_RESTRICTION";
constexpr const char* kCurrencyUpdate = "EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE";
constexpr const char* kCustomGuitarRequested = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
constexpr const char* kCustomisationParticipantRequested = "EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED";

// The statement of an item type and query mode (0 all, 1 one page, 2 one
// track); null for a type without a query.
const char* GetStatement(i32 itemType, u32 queryMode);
// "1,234,567": groups of three digits.
CFixedString<32> FormatGroupedPrice(i32 price);
}  // namespace QBTVStore

// What the store reads of one shop item.
struct SQBTVShopItem {
    CFixedString<128> m_szNameKey;
    i32 m_iKind = QBTVStore::kNoItemType;
    i32 m_iPackSize = 1;
    i32 m_iPurchaseState = 0;  // 1: can be bought
    i32 m_iCoinsPrice = -1;
    i32 m_iVantaCashPrice = -1;
    i32 m_iCoinsSkuId = -1;
    i32 m_iVantaCashSkuId = -1;
    i32 m_iFirstPartySkuId = -1;
    // A SKU id equal to its currency's invalid value: not sold in it.
    bool m_bCoinsSkuValid = false;
    bool m_bVantaCashSkuValid = false;
    bool m_bFirstPartySkuValid = false;
    i32 m_iShopItemId = -1;
    i32 m_iMaxQuantity = 1;
    i32 m_iOwnedQuantity = 0;
    CFixedString<64> m_szProductId;
    i32 m_iLeaderboardId = -1;  // a track's board, -1 none
    u32 m_uRevision = 0;
    ContentHandle m_tContent;
};

// What the shop shows and buys of one catalogue product: its id, its first
// price (as text and as an amount) and its marketplace item id.
struct SQBTVProduct {
    CFixedString<64> m_szProductId;
    CFixedString<64> m_szPriceText;
    CFixedString<16> m_szShortPriceText;
    f32 m_fPrice = -1.0f;
    CFixedString<128> m_szItemId;
    // From a catalogue product; without a price the texts stay empty and
    // the amount -1.
    static SQBTVProduct From(const SCommerceProduct& product);
};

// The marketplace-permission check the platform answers.
class CQBTVPermissionCheck : public CRefCounted {
public:
    enum EState : u32 { kNone = 0, kPending = 1, kDone = 2, kFailed = 3 };
    std::atomic<u32> m_uState{kPending};
    std::atomic<u32> m_uResult{0};  // 1 restricted, 0 allowed
    std::atomic<u32> m_uError{0};
};

// The shop's side, installed by the app; without it nothing is queried,
// shown as a price or bought.
class IQBTVShop {
public:
    virtual ~IQBTVShop() = default;
    static IQBTVShop* Current();
    static void Install(IQBTVShop* shop);

    // Items: the builder of an item type from one row (null for none), its
    // fields, and its destruction.
    virtual CSqlShopItemBase* BuildItem(i32 itemType, SqlStatement& row) = 0;
    virtual bool DescribeItem(const CSqlShopItemBase& item, SQBTVShopItem& out) = 0;
    virtual void DestroyItem(CSqlShopItemBase* item) = 0;
    // Service 6 is allowed by the kill switch and the game configuration's
    // "EnablePlatformCommerce" is true.
    virtual bool IsPlatformCommerceEnabled() = 0;
    // The commerce feature's product catalogue; null without one.
    virtual const CommerceProductList* GetProductCatalogue() = 0;
    virtual void PurchaseProduct(const SQBTVProduct& product) = 0;
    // The marketplace request queue (nothing without one).
    virtual void QueueCoinPurchase(i32 playerIndex, i32 skuId, i32 itemId, i32 kind, i32 price, u32 quantity) = 0;
    virtual void QueuePurchase(i32 playerIndex, i32 skuId, i32 itemId, i32 kind, i32 price, u32 quantity) = 0;
    virtual void RefreshBalance() = 0;
    // For the current user; null when it cannot start.
    virtual Pointer<CQBTVPermissionCheck> StartPermissionCheck() = 0;
    // The inventory equips the vanta power pack.
    virtual void EquipVantaPowerPack(const CSqlShopItemBase& item) = 0;
};

// What the store needs of the game: the dialogs, players and focus.
class IQBTVStoreHost {
public:
    virtual ~IQBTVStoreHost() = default;
    static IQBTVStoreHost* Current();
    static void Install(IQBTVStoreHost* host);

    virtual bool HasFocus() = 0;
    // The "PlayerIndex" of the player on the input port (-1 without one).
    virtual i32 GetPlayerIndexOfPort(i32 port) = 0;
    // The game's current user id and its CPlayerDataUserID pair (the
    // default pair without such a player).
    virtual u32 GetCurrentUserId() = 0;
    virtual void GetCurrentUserIdPair(u64& first, u64& second) = 0;
};

// The item list of a shop menu: the shop query's section (the query's mode,
// page, track and item type, the lock, the handle, the received items and
// the items the finished query hands over) with the caller's completion.
// Items belong to the collection and are destroyed through the shop.
class CQBTVShopItemCollection : public ShopQuery::TSection<CSqlShopItemBase*> {
public:
    enum EQueryMode : u32 { kQueryAll = ShopQuery::kAllItems, kQueryPage = ShopQuery::kPage, kQueryTrack = ShopQuery::kOneTrack };
    // (result, collection): the query's SQLite result (0 succeeded).
    using Completion = Delegate<void(i32, CQBTVShopItemCollection*)>;

    CQBTVShopItemCollection();
    // Cancels the query and destroys the items.
    ~CQBTVShopItemCollection();
    CQBTVShopItemCollection(const CQBTVShopItemCollection&) = delete;
    CQBTVShopItemCollection& operator=(const CQBTVShopItemCollection&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    void SetItemType(i32 type) { m_query.m_uItemType = u32(type); }
    i32 GetItemType() const { return i32(m_query.m_uItemType); }

    u32 GetItemCount() const { return u32(m_visible.size()); }
    CSqlShopItemBase* GetItem(u32 i) const { return i < m_visible.size() ? m_visible[i] : nullptr; }
    u32 GetReceivedCount() const { return u32(m_pending.size()); }

    // The worker's row handler (always 1) and the query-finished handler.
    u32 OnRow(SqlStatement* row);
    void OnQueryFinished();

    // The handle of the query in flight.
    Pointer<SqlRequest> m_pQuery;
    i32 m_iResult = 0;
    Completion m_Completion;

private:
    friend class CQBTVStore;
    void OnFinished(int result);
    void DestroyItems();
};

class CQBTVStore {
public:
    using DialogCallback = Delegate<void(CDialogRequest*, u32)>;

    static CQBTVStore& Get();
    static bool Exists();
    // The game's reset.
    static void Destroy();

    CQBTVStore(const CQBTVStore&) = delete;
    CQBTVStore& operator=(const CQBTVStore&) = delete;

    // False when nothing was started (a type without a query, no inventory).
    bool QueryShopItems(CQBTVShopItemCollection& collection);
    void ClearShopItems(CQBTVShopItemCollection& collection);
    void PollRequests();
    // The confirmation or the refusal; shown (its id kept) with show 1.
    CDialogRequest BuildPurchaseDialog(CSqlShopItemBase* item, const DialogCallback& dialogCallback,
                                       const DialogCallback& followUp, u32 show);
    void OnPurchaseChoice(CDialogRequest* request, u32 option);
    void ShowAlreadyOwnedDialog();
    void ShowEquipDialog(CSqlShopItemBase* item);
    void OnEquipChoice(CDialogRequest* request, u32 option);
    bool FindCommerceProduct(const CSqlShopItemBase& item, SQBTVProduct& out) const;
    bool HasCommerceProduct(const CSqlShopItemBase& item) const;
    void SetShopMenuFlag(u8 flag) { m_bShopMenuFlag = flag; }
    void OnFocusGained() {}
    void Update(f32 dt);

    // The store's view.
    CSqlShopItemBase* GetCurrentItem() const { return m_pCurrentItem; }
    u32 GetConfirmDialogId() const { return m_uConfirmDialogId; }
    f32 GetPurchaseCooldown() const { return m_fPurchaseCooldown; }
    bool IsGameConstrained() const { return m_bGameConstrained != 0; }
    bool IsOnboardingDialogRestricted() const { return m_bOnboardingDialogRestriction != 0; }
    u8 GetShopMenuFlag() const { return m_bShopMenuFlag; }
    u32 GetRequestCount() const { return u32(m_Requests.size()); }
    u32 GetProductCount() const { return m_pProducts->Count(); }
    const CommerceProductList& GetProducts() const { return *m_pProducts; }
    const char* GetWaitText() const { return m_szWaitText.c_str(); }

    void OnCurrencyUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSetOnboardingRestriction(u32 context, u32 kind, u32 reserved, uptr value);
    void OnReleaseOnboardingRestriction(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameConstrained(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameUnconstrained(u32 context, u32 kind, u32 reserved, uptr value);

private:
    CQBTVStore();
    ~CQBTVStore();
    // The commerce feature's catalogue copied into the store (nothing
    // without one).
    void CopyProductCatalogue();
    void ShowRefusal(const char* message, bool yesNo);

    BankBalanceUpdatedCallback m_bankBalance;
    InventoryUpdatedCallback m_inventory;
    CSqlShopItemBase* m_pCurrentItem = nullptr;
    std::vector<Pointer<SqlRequest>> m_Requests;
    DialogCallback m_PurchaseCallback;
    u32 m_uConfirmDialogId = 0;
    CFixedString<128> m_szWaitText;
    f32 m_fWaitTime = 0.0f;
    u32 m_uWaitDots = 0;
    struct SPermissionCheck {
        u32 m_uResult = 0;
        u32 m_uError = 0;
        u32 m_uState = 0;  // 0 none, 2 done, 3 failed
        Pointer<CQBTVPermissionCheck> m_pPending;
    } m_PermissionCheck;
    std::unique_ptr<CommerceProductList> m_pProducts = std::make_unique<CommerceProductList>();
    SQBTVProduct m_Product;  // the real-money purchase's product
    u8 m_bShopMenuFlag = 0;
    f32 m_fPurchaseCooldown = 0.0f;
    u8 m_bGameConstrained = 0;
    u8 m_bOnboardingDialogRestriction = 0;
};
