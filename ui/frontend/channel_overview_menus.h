#pragma once
// The channel mode's overview pages: the shop's entry page, the discover
// page and the songs overview. Their options come from the menu
// definitions; the classes add the marketing tiles, the level and store
// locks, the owned-item counts and the party-pass purchase. Game thread
// only; the count and image rows arrive on the database worker.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/menus/menu.h"

#include <atomic>
#include <memory>
#include <vector>

class CDialogRequest;
class CMenuOption;
class CSqlShopItemBase;
class SqlStatement;

// Counts owned items of one kind through the inventory's connection. Rows
// are summed on the worker; the count reaches the delegate on the game
// thread when its request completes.
class CInventoryCountQuery {
public:
    enum EKind : u32 { kVantaPowerPacks = 1, kPlayerCards = 2, kHighways = 3, kTracks = 10 };
    using CountFn = Delegate<void(u32)>;

    CInventoryCountQuery() = default;
    // Cancels what is still pending.
    ~CInventoryCountQuery();
    CInventoryCountQuery(const CInventoryCountQuery&) = delete;
    CInventoryCountQuery& operator=(const CInventoryCountQuery&) = delete;

    void Bind(const CountFn& fn) { m_fn = fn; }
    // Adds the kind's count to the total; false when nothing was submitted
    // (no inventory, a kind without a statement, a refused request).
    bool Run(IInventory* inventory, u32 kind);
    void ResetCount() { m_uCount.store(0); }
    u32 GetCount() const { return m_uCount.load(); }
    u32 GetPendingCount() const { return u32(m_pending.size()); }
    // The literal statement of a kind, or the stored query's name (stored
    // set); null for another kind.
    static const char* Statement(u32 kind, bool& stored);

private:
    class CRequest;
    friend class CRequest;
    void OnRequestDone(CRequest* request);

    CountFn m_fn;
    std::atomic<u32> m_uCount{0};
    std::vector<Pointer<SqlRequest>> m_pending;
};

// The pass image chosen among the asset rows of the pass's picture.
struct SPassImageRow {
    bool found = false;
    u32 width = 0;
    u32 height = 0;
    u32 revision = 0;
    u32 version = 0;
    CFixedString<260> pathPattern;
};

// The party-pass part the two overview pages share: the pass list, its
// picture and the store state.
class COverviewPassOffer {
public:
    // The preferred picture size of a page.
    COverviewPassOffer(u32 width, u32 height, bool requireFirstItem);
    ~COverviewPassOffer();
    COverviewPassOffer(const COverviewPassOffer&) = delete;
    COverviewPassOffer& operator=(const COverviewPassOffer&) = delete;

    // Whether a row replaces the chosen one, and whether it ends the reading.
    bool OfferRow(u32 width, u32 height, u32 revision, u32 version, const char* pattern);
    const SPassImageRow& GetImage() const { return m_image; }
    void ResetImage() { m_image = SPassImageRow(); }

    std::unique_ptr<IOverviewItemList> items;
    Pointer<SqlRequest> imageRequest;
    // The item whose picture the request reads, taken on the game thread.
    i32 imageItemId = -1;
    u32 preferredWidth;
    u32 preferredHeight;
    bool requireFirstItem;

private:
    SPassImageRow m_image;
};

class CQBTVShopOverviewMenu : public CMenu {
    ENGINE_TYPE(CQBTVShopOverviewMenu)
public:
    static constexpr u32 kCrmItems = 2;
    static constexpr u32 kPlayerCardPlacement = 9;
    static constexpr u32 kHighwayPlacement = 10;
    static constexpr u32 kMyGuitarUnlockId = 9;
    static constexpr u32 kCommerceService = 6;
    static constexpr u32 kPassType = 4;
    static constexpr u32 kFirstPassOption = 0x10000;
    static constexpr u32 kPassOptionLimit = 0x2000000;
    static constexpr u32 kPassImageWidth = 612;
    static constexpr u32 kPassImageHeight = 352;

    CQBTVShopOverviewMenu();
    ~CQBTVShopOverviewMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void UpdatePreview(f32 dt, i32 player) override;

    // The marketing service's callbacks.
    bool OnCrmItem(const SOverviewCrmItem& item);
    void OnCrmDataDone(bool received);
    void OnPartyPassDialogAnswer(CDialogRequest* request, u32 option);
    void OnInventoryUpdated();
    void OnTransactionFailed(u32 context, u32 kind, u32 reserved, uptr value);

    IOverviewFeed* GetPlayerCardFeed() const { return m_pPlayerCardFeed.get(); }
    IOverviewFeed* GetHighwayFeed() const { return m_pHighwayFeed.get(); }
    u32 GetCrmItemCount() const { return m_uCrmItems; }
    const CInventoryCountQuery& GetPlayerCardCount() const { return m_PlayerCardCount; }
    const CInventoryCountQuery& GetMyGuitarCount() const { return m_MyGuitarCount; }
    const COverviewPassOffer& GetPassOffer() const { return m_Pass; }
    bool IsPlatformStoreActive() const { return m_bPlatformStoreActive; }
    bool IsPurchasePending() const { return m_bPurchasePending; }
    u32 GetPassCancelOptionId() const { return m_uPassCancelOptionId; }
    const char* GetPendingProductId() const { return m_szPendingProductId.c_str(); }
    // The party passes the dialog lists, in order.
    u32 CollectPasses(CSqlShopItemBase** out, u32 capacity) const;

private:
    void StartPassQuery();
    void OnPartyPassItems(i32 result);
    void SubmitPassImageQuery();
    void BindPassImage(SqlStatement* s);
    u32 OnPassImageRow(SqlStatement* s);
    void OnPassImageQueryDone();
    void SetPlatformStoreActive(bool active);
    void StepFeeds(i32 player);
    void ShowPassAlreadyActiveDialog(i32 player);
    void ShowPartyPassDialog(i32 player);
    void OnPlayerCardCount(u32 count);
    void OnMyGuitarCount(u32 count);

    SOverviewCrmItem m_aCrmItems[kCrmItems];
    u32 m_uCrmItems = 0;
    Pointer<CRefCounted> m_pCrmRequest;
    std::unique_ptr<IOverviewFeed> m_pPlayerCardFeed;
    std::unique_ptr<IOverviewFeed> m_pHighwayFeed;
    CInventoryCountQuery m_PlayerCardCount;
    CInventoryCountQuery m_MyGuitarCount;
    InventoryUpdatedCallback m_InventoryCallback;
    BankBalanceUpdatedCallback m_BankBalanceCallback;
    bool m_bRefreshOptions = false;
    COverviewPassOffer m_Pass;
    bool m_bPlatformStoreActive = false;
    u32 m_uPassCancelOptionId = 0;
    bool m_bPurchasePending = false;
    bool m_bPurchaseFailed = false;
    CFixedString<64> m_szPendingProductId;
    CFixedString<128> m_szPendingPassTitle;
    bool m_bTransactionSubscribed = false;
};

// One premium show running now.
struct SPremiumShowRecord {
    static constexpr u32 kMaxArtists = 3;
    CFixedString<128> title;
    i32 showId = 0;
    i64 startTime = 0;
    i64 validity = 0;
    i32 leaderboardId = 0;
    CFixedString<128> artists[kMaxArtists];
    u32 artistCount = 0;
    ContentHandle content;
};

class CQBTVDiscoverMenu : public CMenu {
    ENGINE_TYPE(CQBTVDiscoverMenu)
public:
    static constexpr u32 kCrmItems = 3;
    static constexpr u32 kPremiumPlacement = 6;
    static constexpr u32 kNewMusicPlacement = 7;
    static constexpr u32 kHighwayPlacement = 8;
    static constexpr u32 kMaxPremiumShows = 12;
    static constexpr u32 kPremiumService = 9;
    static constexpr u32 kPremiumUnlockId = 10;
    static constexpr u32 kPassUnlockId = 20;
    static constexpr u32 kPassImageWidth = 560;
    static constexpr u32 kPassImageHeight = 248;
    static constexpr const char* kPremiumShowQuery =
        "SELECT DISTINCT PremiumShow.Title, PremiumShow.Id, PremiumShow.StartTimeStamp, "
        "PremiumShow.ValidForDuration, PremiumShow.LeaderboardId, Definitions.Track.Artist, "
        "PremiumShow.SquareImageRevision, PremiumShow.EncryptionKey, PremiumShow.EncryptionCounter, "
        "PremiumShow.Description FROM PremiumShow INNER JOIN PremiumShowTrack INNER JOIN Definitions.Track ON "
        "PremiumShow.Id=PremiumShowTrack.PremiumShowId AND PremiumShowTrack.TrackId=Definitions.Track.Id WHERE ( ( "
        "PremiumShow.StartTimeStamp + PremiumShow.ValidForDuration ) > @currentTimeInMs ) AND ( "
        "PremiumShow.StartTimeStamp <= @currentTimeInMs );";

    CQBTVDiscoverMenu();
    ~CQBTVDiscoverMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void CreateRenderMember() override;
    void OnPreviewHidden(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void UpdatePreview(f32 dt, i32 player) override;

    // Recounts the owned tracks unless a count runs (the profile page asks).
    void StartOwnedTrackCount(i32 player);
    // The profile page's ask: counts the owned tracks the first time only
    // (until a count has started, each ask tries again).
    void RefreshOwnedSongs(i32 player);
    void UpdatePremiumOption();
    // "ExtUnlockAnimationComplete".
    void OnUnlockAnimationComplete();
    void RunPremiumShowQuery();

    bool OnCrmItem(const SOverviewCrmItem& item);
    void OnCrmDataDone(bool received);
    void OnNoSongsAnswer(CDialogRequest* request, u32 option);
    void OnSpinnerShow(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSpinnerHide(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPremiumShowExpired(u32 context, u32 kind, u32 reserved, uptr value);

    IOverviewFeed* GetFeed(u32 index) const;
    u32 GetPremiumShowCount() const { return m_uPremiumShows; }
    const SPremiumShowRecord& GetPremiumShow(u32 i) const { return m_aPremiumShows[i]; }
    bool IsPremiumShowQueryRunning() const { return bool(m_pPremiumShowRequest); }
    u32 GetOwnedTrackCount() const { return m_uOwnedTrackCount; }
    bool IsOwnedTrackCountPending() const { return m_bOwnedTrackCountPending; }
    bool WasOwnedSongsRefreshed() const { return m_bOwnedSongsRefreshed; }
    bool IsUnlockAnimPending() const { return m_bUnlockAnimPending; }
    bool IsPremiumNewUnlock() const { return m_bPremiumNewUnlock; }
    bool IsPlatformStoreActive() const { return m_bPlatformStoreActive; }
    const COverviewPassOffer& GetPassOffer() const { return m_Pass; }

private:
    class CUnlockAnimHandler;
    void StartPassQuery();
    void OnPartyPassItems(i32 result);
    void BindPassImage(SqlStatement* s);
    u32 OnPassImageRow(SqlStatement* s);
    void OnPassImageQueryDone();
    void BindPremiumShows(SqlStatement* s);
    u32 OnPremiumShowRow(SqlStatement* s);
    void OnPremiumShowQueryDone();
    void OnOwnedTrackCount(u32 count);
    void SetPlatformStoreActive(bool active);
    void StepFeeds(i32 player);
    void ReleaseQueries();
    void ShowNoSongsDialog(i32 player);

    SOverviewCrmItem m_aCrmItems[kCrmItems];
    u32 m_uCrmItems = 0;
    Pointer<CRefCounted> m_pCrmRequest;
    std::unique_ptr<IOverviewFeed> m_pPremiumFeed;
    std::unique_ptr<IOverviewFeed> m_pNewMusicFeed;
    std::unique_ptr<IOverviewFeed> m_pHighwayFeed;
    SPremiumShowRecord m_aPremiumShows[kMaxPremiumShows];
    u32 m_uPremiumShows = 0;
    // Filled on the worker, taken on completion.
    SPremiumShowRecord m_aReading[kMaxPremiumShows];
    u32 m_uReading = 0;
    Pointer<SqlRequest> m_pPremiumShowRequest;
    InventoryUpdatedCallback m_InventoryCallback;
    BankBalanceUpdatedCallback m_BankBalanceCallback;
    CInventoryCountQuery m_OwnedTrackCount;
    bool m_bOwnedTrackCountPending = false;
    u32 m_uOwnedTrackCount = 0;
    bool m_bOwnedSongsRefreshed = false;
    COverviewPassOffer m_Pass;
    bool m_bUnlockAnimPending = false;
    // The option's new-unlock mark, which the movie does not show.
    bool m_bPremiumNewUnlock = false;
    FlashKit::FunctionHandler* m_pUnlockAnimCallback = nullptr;
    bool m_bPlatformStoreActive = false;
};

// Everything it shows and does comes from its definition.
class CQBTVSongsOverviewMenu : public CMenu {
    ENGINE_TYPE(CQBTVSongsOverviewMenu)
public:
    ~CQBTVSongsOverviewMenu() override;
    void OnOptionSelected(i32 index, i32 player) override;
};
