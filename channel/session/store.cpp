/*
 * Reads shop items with SQL and leads the player through buying or equipping one. QueryShopItems
 * picks a statement for the collection's type, wraps it in a CStoreQuery and submits it to the
 * inventory; rows gather in m_pending, and the finish empties m_visible for the new list.
 * BuildPurchaseDialog and ShowEquipDialog keep the chosen item in m_pCurrentItem for the answer
 * that comes later. Update has to run regularly: it counts down the purchase cooldown, drops
 * finished requests and unlocks the real-money option when the permission check ends.
 */
#include "channel/session/store.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "game/game.h"
#include "game/payload/content_location.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/shop_queries.h"
#include "game/rules/vanta/stored_statements.h"
#include "storage/localisation.h"
#include "storage/sql/sql_statement.h"
#include "ui/menus/dialog_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The join puts the quantity limit from GameParameter on every row. It is an inner join, so if
// that parameter is absent the query returns no packs at all.
constexpr const char* kPlayTokenPacks =
    "SELECT PlayTokenPack.ShopProductId, PlayTokenPack.ShopVantaCashSkuId, PlayTokenPack.ShopCoinsSkuId, PlayTokenPack.UnlockAtLevel, PlayTokenPack.VantaCashPrice, PlayTokenPack.CoinsPrice, PlayTokenPack.PackSize, PlayTokenPack.IsPurchasable, PlayTokenPack.Name, PlayTokenPack.Description, PlayTokenPack.PromoText, GameParameter.Value FROM PlayTokenPack JOIN GameParameter ON GameParameter.Name=\"MaxVantaCashQuantity\" WHERE PlayTokenPack.IsPurchasable = 1 ORDER BY PlayTokenPack.PackSize;";
// The left join on Inventory keeps packs the player owns none of; their quantity is NULL.
// IsPurchasable is returned as a column here, not used as a filter.
constexpr const char* kVantaPowerPacks =
    "SELECT VantaPowerPack.VantaPowerShopItemId, VantaPowerPack.ShopProductId, VantaPowerPack.ShopCoinsSkuId, VantaPowerPack.CoinsPrice, VantaPowerPack.PackSize, VantaPowerPack.IsPurchasable, VantaPowerPack.Name, VantaPowerPack.Description, VantaPowerPack.PromoText, VantaPower.EncryptionKey, VantaPower.EncryptionCounter, VantaPower.MaxQuantity, VantaPower.UnlockAtLevel, VantaPower.IsConsumable, VantaPower.DataAssetRevision, VantaPower.IconImageRevision, Inventory.Quantity FROM VantaPowerPack INNER JOIN VantaPower ON VantaPowerPack.VantaPowerShopItemId=VantaPower.ShopItemId LEFT JOIN Inventory ON VantaPowerPack.VantaPowerShopItemId=Inventory.ItemId ORDER BY VantaPower.IsConsumable ASC;";
constexpr const char* kSeasonPasses =
    "SELECT SeasonPass.ShopFirstPartySkuId, SeasonPass.DurationInSeconds, SeasonPass.Name, SeasonPass.Description, SeasonPass.PromoText, SeasonPass.PlayStation3EntitlementId, SeasonPass.PlayStation4EntitlementId, SeasonPass.XboxOneProductId, SeasonPass.Xbox360OfferId, SeasonPass.WiiUNoaFirstPartySkuId, SeasonPass.WiiUNoeFirstPartySkuId, SeasonPass.ShopProductId, SeasonPass.EncryptionKey, SeasonPass.EncryptionCounter, SeasonPass.PlayStation3ProductId, SeasonPass.PlayStation4ProductId, SeasonPass.IosProductId FROM SeasonPass ORDER BY SeasonPass.Name;";
// The inner join on the slot table means that a pack without a slot is not listed; the slot's
// index also sets the order.
constexpr const char* kVantaCashPacks =
    "SELECT VantaCashPack.ShopFirstPartySkuId, VantaCashPack.PackSize, VantaCashPack.Name, VantaCashPack.Description, VantaCashPack.PromoText, VantaCashPack.PlayStation3EntitlementId, VantaCashPack.PlayStation4EntitlementId, VantaCashPack.XboxOneProductId, VantaCashPack.Xbox360OfferId, VantaCashPack.WiiUNoaFirstPartySkuId, VantaCashPack.WiiUNoeFirstPartySkuId, VantaCashPack.ShopProductId, VantaCashPack.PlayStation3ProductId, VantaCashPack.PlayStation4ProductId, VantaCashPack.IosProductId, GameParameter.Value FROM VantaCashPack JOIN GameParameter ON GameParameter.Name=\"MaxVantaCashQuantity\" INNER JOIN VantaCashPackGameUiSlot ON VantaCashPack.ShopProductId = VantaCashPackGameUiSlot.VantaCashPackId ORDER BY VantaCashPackGameUiSlot.'Index' ASC;";
constexpr const char* kGuitarModifiers =
    "SELECT GuitarModifier.ShopItemId, GuitarModifier.ShopProductId, GuitarModifier.ShopCoinsSkuId, GuitarModifier.CoinsPrice, GuitarModifier.Kind, GuitarModifier.Name, GuitarModifier.Description, GuitarModifier.RequiredItemId, Inventory.Quantity FROM GuitarModifier LEFT JOIN Inventory ON GuitarModifier.ShopItemId=Inventory.ItemId ORDER BY GuitarModifier.Name;";
// AND binds tighter than OR in SQL, so an owned track is listed even when it is not purchasable or
// not yet released. The genre join gives one row per genre, and GROUP BY folds them back into one:
// genres 3 and 7 become a single row with both ids, and a track without a genre gets "0".
constexpr const char* kTracksAll =
    "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, Definitions.Track.PreviewStartTime, Definitions.Track.AudioRevision, Definitions.Track.VideoRevision, Definitions.Track.MarkupRevision, Definitions.Track.CoverImageRevision, Definitions.Track.LeaderboardId, Definitions.Track.ReleaseYear, GROUP_CONCAT(IFNULL(Definitions.TrackToGenreMapping.GenreId, 0)), Definitions.Track.MasterGenreId, Definitions.Track.ReleasedToCatalogue,Inventory.Quantity FROM ShopTrack INNER JOIN Definitions.Track ON ShopTrack.TrackId=Definitions.Track.Id LEFT JOIN Definitions.TrackToGenreMapping ON ShopTrack.TrackId=Definitions.TrackToGenreMapping.TrackId LEFT JOIN Inventory ON ShopTrack.ShopItemId=Inventory.ItemId WHERE Definitions.Track.ReleasedToCatalogue < @now AND ShopTrack.IsPurchasable = 1 OR Inventory.Quantity > 0 GROUP BY ShopTrack.TrackId ORDER BY ShopTrack.TrackId;";
// The same selection as kTracksAll, cut into pages: offset 20 with 10 rows skips the first 20
// tracks and returns the next 10. The fixed order by TrackId is what keeps pages from overlapping.
constexpr const char* kTracksPage =
    "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, Definitions.Track.PreviewStartTime, Definitions.Track.AudioRevision, Definitions.Track.VideoRevision, Definitions.Track.MarkupRevision, Definitions.Track.CoverImageRevision, Definitions.Track.LeaderboardId, Definitions.Track.ReleaseYear, GROUP_CONCAT(IFNULL(Definitions.TrackToGenreMapping.GenreId, 0)), Definitions.Track.MasterGenreId, Definitions.Track.ReleasedToCatalogue,Inventory.Quantity FROM ShopTrack INNER JOIN Definitions.Track ON ShopTrack.TrackId=Definitions.Track.Id LEFT JOIN Definitions.TrackToGenreMapping ON ShopTrack.TrackId=Definitions.TrackToGenreMapping.TrackId LEFT JOIN Inventory ON ShopTrack.ShopItemId=Inventory.ItemId WHERE Definitions.Track.ReleasedToCatalogue < @now AND ShopTrack.IsPurchasable = 1 OR Inventory.Quantity > 0 GROUP BY ShopTrack.TrackId ORDER BY ShopTrack.TrackId LIMIT @offset,@maxRows;";
// Looks up one track without joining Inventory, so its rows have no quantity column. The release
// date still applies, but neither ownership nor IsPurchasable is asked for.
constexpr const char* kOneTrackStatement =
    "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, Definitions.Track.PreviewStartTime, Definitions.Track.AudioRevision, Definitions.Track.VideoRevision, Definitions.Track.MarkupRevision, Definitions.Track.CoverImageRevision, Definitions.Track.LeaderboardId, Definitions.Track.ReleaseYear, GROUP_CONCAT(IFNULL(Definitions.TrackToGenreMapping.GenreId, 0)), Definitions.Track.MasterGenreId, Definitions.Track.ReleasedToCatalogue FROM ShopTrack INNER JOIN Definitions.Track ON ShopTrack.TrackId=Definitions.Track.Id LEFT JOIN Definitions.TrackToGenreMapping ON ShopTrack.TrackId=Definitions.TrackToGenreMapping.TrackId WHERE ShopTrack.TrackId=@trackid AND Definitions.Track.ReleasedToCatalogue < @now GROUP BY ShopTrack.TrackId ORDER BY ShopTrack.TrackId;";

// These two are names of stored statements, not SQL text; QueryShopItems looks the text up in the
// repository.
constexpr const char* kPlayerCardsStatement = "ShopGetAllPlayerCardsAvailable";
constexpr const char* kHighwaysStatement = "ShopGetAllHighways";

IQBTVShop* g_pShop = nullptr;
IQBTVStoreHost* g_pHost = nullptr;
// Guards g_pStore alone; the shop and host pointers above are set and read without it.
std::mutex g_storeLock;
CQBTVStore* g_pStore = nullptr;

// The gate for QueryShopItems. Its cases must match those of GetStatement: a type accepted here
// but unknown there would reach SetText with a null statement.
bool IsQueriedType(i32 type) {
    switch (type) {
        case QBTVStore::kPlayTokenPack:
        case QBTVStore::kVantaPowerPack:
        case QBTVStore::kPlayerCard:
        case QBTVStore::kHighway:
        case QBTVStore::kSeasonPass:
        case QBTVStore::kVantaCashPack:
        case QBTVStore::kGuitarModifier:
        case QBTVStore::kTrack:
            return true;
        default:
            return false;
    }
}

// The translation, or the key itself without one.
CFixedString<768> Translate(const char* key) {
    CFixedString<768> out;
    const char* text = LocalisationTable::Get().Translate(key);
    out.Assign(text ? text : key);
    return out;
}

// The translated message format with the item's name in place of its first
// "%s" (and "%%" as "%"): the table's text is data, never a printf format.
CFixedString<768> FormatWithName(const char* format, const char* name) {
    CFixedString<768> out;
    bool named = false;
    for (const char* p = format; *p; ++p) {
        // Looking at p[1] is valid even on the last character, where it reads the terminator. A
        // lone '%' at the end is therefore copied as it is. "Buy %s, 100%%" with the name "Axe"
        // becomes "Buy Axe, 100%", and a second "%s" would stay in the text unchanged.
        if (p[0] == '%' && p[1] == '%') {
            out.AppendChar('%');
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !named) {
            out.Append(name);
            named = true;
            ++p;
        } else {
            out.AppendChar(*p);
        }
    }
    return out;
}

CDialogRequest NewDialog(const char* title, const char* message) {
    CDialogRequest r;
    r.panel.Assign(QBTVStore::kPanel);
    r.title.Assign(title);
    r.message.Assign(message);
    return r;
}

void AddOption(CDialogRequest& r, u32 id, const char* text) {
    r.AddOptionById(id);
    // The text goes in as an argument of "%s", so a percent sign in a translation or price is not
    // read as a format.
    if (CDialogOption* o = r.FindOptionById(id)) o->SetText("%s", text);
}

// Returns the ticket by which the dialog can be found again, or 0 when the manager did not take
// the request. Callers hold the ticket, not the pointer, because the stored request can go away
// between frames.
u32 Show(const CDialogRequest& request) {
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(request);
    if (!stored) {
        // Nobody took the options: they go with the request.
        CDialogRequest lost = request;
        lost.ReleaseOptions();
        return 0;
    }
    return dialogs.GetTicket(stored);
}

// The shown request of the id: on screen for one of the four players.
CDialogRequest* ShownRequest(u32 id, i32* player) {
    // Ticket 0 stands for no dialog, as returned by Show. A request that the manager stores but
    // shows to none of the four players also gives null.
    if (!id || !CDialogManager::Exists()) return nullptr;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.FindByTicket(id);
    if (!stored) return nullptr;
    for (i32 p = 0; p < 4; ++p) {
        if (dialogs.GetShownRequest(p) == stored) {
            if (player) *player = p;
            return stored;
        }
    }
    return nullptr;
}

void RefreshShown(CDialogRequest* stored, i32 player) {
    if (CDialog* d = CDialogManager::Get().GetShownDialog(player)) d->Refresh(stored);
}

// The request of one collection's query: "@now" and the mode's parameters
// bound from the collection, each row an item of its type, the finish
// handed to the collection.
class CStoreQuery final : public SqlRequest {
public:
    // Keeps a copy of the query parameters but just a bare pointer to the collection. The
    // collection therefore has to outlive the request or cancel it first, which its destructor and
    // ClearShopItems both do.
    CStoreQuery(CQBTVShopItemCollection& collection, const ShopQuery::SParameters& query)
        : m_pCollection(&collection), m_query(query) {
        SetCallbacks(Bind(this, &CStoreQuery::OnBind), Row(this, &CStoreQuery::OnRow),
                     Done(this, &CStoreQuery::OnDone));
    }

private:
    void OnBind(SqlStatement* statement) {
        // A statement without parameters may have no binder, and then nothing is bound. The time
        // is read when the statement is bound, not when the query was created, so a request that
        // waited in the queue still compares release dates with the current time.
        if (const ShopQuery::Binder binder = ShopQuery::ChooseBinder(m_query))
            binder(*statement, m_query, InventoryClock::NowMs());
    }
    u32 OnRow(SqlStatement* statement) { return m_pCollection->OnRow(statement); }
    void OnDone() {
        // The result is stored first because OnQueryFinished passes m_iResult on.
        m_pCollection->m_iResult = GetResult();
        m_pCollection->OnQueryFinished();
    }

    CQBTVShopItemCollection* m_pCollection;
    ShopQuery::SParameters m_query;
};

}  // namespace

// Returns SQL text for most types but a repository name for player cards and highways, so a caller
// has to treat those two differently. The query mode matters for tracks alone: page and
// single-track modes have their own statements, and any other mode gets the full list. An unknown
// type gives null.
const char* QBTVStore::GetStatement(i32 itemType, u32 queryMode) {
    switch (itemType) {
        case kPlayTokenPack:
            return kPlayTokenPacks;
        case kVantaPowerPack:
            return kVantaPowerPacks;
        case kPlayerCard:
            return kPlayerCardsStatement;
        case kHighway:
            return kHighwaysStatement;
        case kSeasonPass:
            return kSeasonPasses;
        case kVantaCashPack:
            return kVantaCashPacks;
        case kGuitarModifier:
            return kGuitarModifiers;
        case kTrack:
            return queryMode == CQBTVShopItemCollection::kQueryPage    ? kTracksPage
                   : queryMode == CQBTVShopItemCollection::kQueryTrack ? kOneTrackStatement
                                                                       : kTracksAll;
        default:
            return nullptr;
    }
}

CFixedString<32> QBTVStore::FormatGroupedPrice(i32 price) {
    char digits[16];
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
    // positive counterpart in 32 bits. The result has at most ten digits, which fits the buffer.
    const i64 value = price;
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
    CFixedString<32> out;
    if (value < 0) out.Append("-");
    const size_t n = std::strlen(digits);
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 1234567,
        // n is 7, so commas fall before i = 1 and i = 4, giving "1,234,567". The test i > 0 stops
        // 123456 from starting with a comma.
        if (i > 0 && (n - i) % 3 == 0) out.Append(",");
        const char c[2] = {digits[i], 0};
        out.Append(c);
    }
    return out;
}

IQBTVShop* IQBTVShop::Current() { return g_pShop; }
void IQBTVShop::Install(IQBTVShop* shop) { g_pShop = shop; }
IQBTVStoreHost* IQBTVStoreHost::Current() { return g_pHost; }
void IQBTVStoreHost::Install(IQBTVStoreHost* host) { g_pHost = host; }

// --- the collection ---------------------------------------------------------

CQBTVShopItemCollection::CQBTVShopItemCollection() {
    m_query.m_uItemType = u32(QBTVStore::kNoItemType);
    // Two fields differ only in the case of one letter. m_completion is internal and leads to
    // OnFinished, which then calls m_Completion, the callback set by the collection's owner. The
    // owner can thus change or clear its callback without touching the internal link.
    m_completion = Delegate<void(int)>(this, &CQBTVShopItemCollection::OnFinished);
}

CQBTVShopItemCollection::~CQBTVShopItemCollection() {
    if (m_pQuery) {
        // The worker may be reading rows for it: cancel before the items go.
        m_pQuery->Reset();
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(m_pQuery);
        m_pQuery.Reset();
    }
    DestroyItems();
}

// Each row is built into m_pending, so the list on show stays whole while a query runs. A row for
// which the shop builds no item is skipped, and 1 is returned in every case.
u32 CQBTVShopItemCollection::OnRow(SqlStatement* row) {
    IQBTVShop* shop = IQBTVShop::Current();
    if (!shop || !row) return 1;
    CScopedLock hold(m_lock);
    if (CSqlShopItemBase* item = shop->BuildItem(i32(m_query.m_uItemType), *row)) m_pending.push_back(item);
    return 1;
}

// Swaps the lists over at the end of a query. When ShopQuery::OnComplete is called, the old items
// are destroyed, m_visible is empty and the new rows are still in m_pending. Pointers that other
// code took to the old items are dead from here on.
void CQBTVShopItemCollection::OnQueryFinished() {
    CScopedLock hold(m_lock);
    // The items shown before go: the new list replaces them.
    IQBTVShop* shop = IQBTVShop::Current();
    for (CSqlShopItemBase* item : m_visible)
        if (shop) shop->DestroyItem(item);
    m_visible.clear();
    // Dropped before OnComplete, so that if a new query is started on this collection from there,
    // its handle is not wiped afterwards.
    m_pQuery.Reset();
    ShopQuery::OnComplete(*this, m_iResult);
}

// Covers both lists, because a cancelled query can leave rows in m_pending that never reached
// m_visible.
void CQBTVShopItemCollection::DestroyItems() {
    CScopedLock hold(m_lock);
    IQBTVShop* shop = IQBTVShop::Current();
    for (CSqlShopItemBase* item : m_pending)
        if (shop) shop->DestroyItem(item);
    for (CSqlShopItemBase* item : m_visible)
        if (shop) shop->DestroyItem(item);
    m_pending.clear();
    m_visible.clear();
}

void CQBTVShopItemCollection::OnFinished(int result) {
    // The owner may have no callback set, as after ClearShopItems, and the finish then passes
    // without notice.
    if (m_Completion) m_Completion(i32(result), this);
}

// --- the store --------------------------------------------------------------

CQBTVStore& CQBTVStore::Get() {
    // The lock covers creation and the pointer read, not the use of the returned reference. A
    // caller must therefore not keep the reference across Destroy.
    std::lock_guard<std::mutex> hold(g_storeLock);
    if (!g_pStore) g_pStore = new CQBTVStore();
    return *g_pStore;
}

bool CQBTVStore::Exists() {
    std::lock_guard<std::mutex> hold(g_storeLock);
    return g_pStore != nullptr;
}

void CQBTVStore::Destroy() {
    CQBTVStore* store;
    {
        std::lock_guard<std::mutex> hold(g_storeLock);
        store = g_pStore;
        g_pStore = nullptr;
    }
    // Deleted outside the lock. The mutex is not recursive, so a call to Get or Exists from the
    // destructor's work would otherwise block forever. Such a call now finds no store, and Get
    // would create a new one.
    delete store;
}

namespace {
struct SStoreEvent {
    const char* name;
    void (CQBTVStore::*handler)(u32, u32, u32, uptr);
};
// The constructor subscribes from this table and the destructor unsubscribes from it, which keeps
// the two sets of delegates equal. A new event needs just a new row here.
const SStoreEvent kStoreEvents[] = {
    {QBTVStore::kCurrencyUpdate, &CQBTVStore::OnCurrencyUpdate},
    {QBTVStore::kSetOnboardingRestriction, &CQBTVStore::OnSetOnboardingRestriction},
    {QBTVStore::kReleaseOnboardingRestriction, &CQBTVStore::OnReleaseOnboardingRestriction},
    {QBTVStore::kGameConstrained, &CQBTVStore::OnGameConstrained},
    {QBTVStore::kGameUnconstrained, &CQBTVStore::OnGameUnconstrained},
};
}  // namespace

CQBTVStore::CQBTVStore() {
    EventManager& events = EventManager::Instance();
    // Events are hooked up once, at creation, so the event manager must be initialised before the
    // first Get() for the store to receive them.
    if (events.IsInitialised())
        for (const SStoreEvent& e : kStoreEvents) events.Subscribe(e.name, EventDelegate(this, e.handler));
}

CQBTVStore::~CQBTVStore() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        for (const SStoreEvent& e : kStoreEvents) events.Unsubscribe(e.name, EventDelegate(this, e.handler));
    // Requests are cancelled before their handles are dropped; clearing the list alone would
    // release the handles without telling the inventory to stop.
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequests(m_Requests);
    m_Requests.clear();
    m_pProducts->Empty();
    m_PermissionCheck = SPermissionCheck();
}

void CQBTVStore::OnCurrencyUpdate(u32, u32, u32, uptr) {
    if (IQBTVShop* shop = IQBTVShop::Current()) shop->RefreshBalance();
}
// The flag is read when a purchase dialog is built, so a dialog already on screen keeps the
// options it was made with.
void CQBTVStore::OnSetOnboardingRestriction(u32, u32, u32, uptr) { m_bOnboardingDialogRestriction = 1; }
void CQBTVStore::OnReleaseOnboardingRestriction(u32, u32, u32, uptr) { m_bOnboardingDialogRestriction = 0; }
// While this is set, Update does not count down the purchase cooldown.
void CQBTVStore::OnGameConstrained(u32, u32, u32, uptr) { m_bGameConstrained = 1; }
void CQBTVStore::OnGameUnconstrained(u32, u32, u32, uptr) { m_bGameConstrained = 0; }

SQBTVProduct SQBTVProduct::From(const SCommerceProduct& product) {
    SQBTVProduct out;
    out.m_szProductId.Assign(product.m_szProductId.c_str());
    out.m_szItemId.Assign(product.m_szItemId.c_str());
    // Only the first price entry is used, and its text fills both the long and the short price. A
    // product without prices keeps the default price fields.
    if (product.m_aPrices.Count() > 0) {
        const SPriceEntry& price = product.m_aPrices[0];
        out.m_szPriceText.Assign(price.m_szPrice.c_str());
        out.m_szShortPriceText.Assign(price.m_szPrice.c_str());
        out.m_fPrice = price.m_fPrice;
    }
    return out;
}

void CQBTVStore::CopyProductCatalogue() {
    IQBTVShop* shop = IQBTVShop::Current();
    const CommerceProductList* catalogue = shop ? shop->GetProductCatalogue() : nullptr;
    if (catalogue)
        m_pProducts->Assign(*catalogue);
    else
        m_pProducts->Empty();
}

// Returns true once the inventory has accepted the request; the items come later through the
// collection. The caller must set the item type, the mode and the completion beforehand. On false
// no request was taken on and the collection's handles are unchanged.
bool CQBTVStore::QueryShopItems(CQBTVShopItemCollection& collection) {
    const i32 type = i32(collection.m_query.m_uItemType);
    if (!IsQueriedType(type)) return false;
    if (type == QBTVStore::kSeasonPass || type == QBTVStore::kVantaCashPack) {
        IQBTVShop* shop = IQBTVShop::Current();
        // These two types are sold through the platform's own shop, so the product list is
        // refreshed before their items are shown; FindCommerceProduct matches against this copy.
        if (shop && shop->IsPlatformCommerceEnabled()) CopyProductCatalogue();
    }
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return false;
    const char* statement = QBTVStore::GetStatement(type, collection.m_query.m_uMode);
    StoredStatements::Text stored;
    if (type == QBTVStore::kPlayerCard || type == QBTVStore::kHighway) {
        const CSqlQueryRepository* repository = CSqlQueryRepository::Get();
        if (!repository || !repository->Find(statement, stored)) return false;
        // The pointer now refers into stored, which therefore has to stay alive until SetText has
        // been called.
        statement = stored.c_str();
    }
    ShopQuery::SParameters query;
    {
        CScopedLock hold(collection.m_lock);
        // A snapshot taken under the lock: later changes to the collection's query do not affect
        // the request already made.
        query = collection.m_query;
    }
    Pointer<SqlRequest> request(new CStoreQuery(collection, query));
    if (!request->SetText(statement)) return false;
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, request);
    if (!submitted) return false;
    // The store keeps its own handle next to the collection's, so its destructor can cancel
    // whatever is still running. Finished handles are removed by PollRequests or Update.
    m_Requests.push_back(submitted);
    CScopedLock hold(collection.m_lock);
    collection.m_pQuery = submitted;
    collection.m_request = Pointer<CRefCounted>(submitted.Get());
    collection.m_requests.push_back(1);
    return true;
}

// Stops the query and empties the collection. The cancel comes first, before the lock, since OnRow
// and OnQueryFinished take the same lock. The item type and the completion are reset as well, so a
// collection that is used again has to set both before its next query, as PopulateOptions does.
void CQBTVStore::ClearShopItems(CQBTVShopItemCollection& collection) {
    if (InventoryCache::IsInventoryReady() && collection.m_pQuery)
        InventoryCache::GetInventory()->CancelRequest(collection.m_pQuery);
    // The current item may be one of those about to be destroyed. Clearing any collection thus
    // also ends a pending purchase: OnPurchaseChoice finds no item and shows the failure dialog.
    m_pCurrentItem = nullptr;
    CScopedLock hold(collection.m_lock);
    if (collection.m_pQuery) collection.m_pQuery->Reset();
    // DestroyItems locks m_lock again while it is held here, so the lock has to let the same
    // thread in twice.
    collection.DestroyItems();
    collection.m_query.m_uItemType = u32(QBTVStore::kNoItemType);
    collection.m_Completion = CQBTVShopItemCollection::Completion();
    collection.m_requests.clear();
    collection.m_request.Reset();
    collection.m_pQuery.Reset();
}

void CQBTVStore::PollRequests() {
    if (m_Requests.empty() || !InventoryCache::IsInventoryReady()) return;
    // The inventory completes what its worker finished on its own update;
    // here the finished handles go.
    for (size_t i = 0; i < m_Requests.size();) {
        // Erasing moves the next handle into place i, so i advances only when nothing was erased.
        if (m_Requests[i]->GetState() >= SqlRequest::kStateFinished)
            m_Requests.erase(m_Requests.begin() + i);
        else
            ++i;
    }
}

bool CQBTVStore::FindCommerceProduct(const CSqlShopItemBase& item, SQBTVProduct& out) const {
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    // An item without a product id cannot be matched, so an empty id ends the search before the
    // catalogue is asked.
    if (!shop || !shop->DescribeItem(item, info) || info.m_szProductId.IsEmpty()) return false;
    const SCommerceProduct* product = m_pProducts->Find(info.m_szProductId.c_str());
    if (!product) return false;
    out = SQBTVProduct::From(*product);
    return true;
}

bool CQBTVStore::HasCommerceProduct(const CSqlShopItemBase& item) const {
    SQBTVProduct product;
    return FindCommerceProduct(item, product);
}

// Builds the confirm dialog with one option for each way to pay, or a refusal if the item cannot
// be bought. With show equal to 1 the dialog is shown here and its ticket kept, which is what lets
// Update unlock the real-money option. Otherwise the caller gets the request with its options and
// has to show it itself. followUp is kept for the yes/no question that ShowRefusal can ask later.
CDialogRequest CQBTVStore::BuildPurchaseDialog(CSqlShopItemBase* item, const DialogCallback& dialogCallback,
                                               const DialogCallback& followUp, u32 show) {
    m_pCurrentItem = item;
    m_PurchaseCallback = followUp;
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    const bool described = item && shop && shop->DescribeItem(*item, info);
    const CFixedString<768> name = Translate(info.m_szNameKey.c_str());

    CDialogRequest r;
    r.panel.Assign(QBTVStore::kPanel);
    // The pack has to fit whole under the limit: with 8 owned, a pack of 5 and a limit of 10 the
    // sum 13 is refused, while 5 owned gives exactly 10 and passes. The sum is made in 64 bits so
    // that it cannot overflow. Token packs and Vanta Cash packs are not checked against the limit
    // here.
    const bool overQuantity = info.m_iKind != QBTVStore::kPlayTokenPack && info.m_iKind != QBTVStore::kVantaCashPack &&
                              i64(info.m_iOwnedQuantity) + info.m_iPackSize > info.m_iMaxQuantity;
    // When the item could not be described, info holds just its defaults, so that case is tested
    // first. Purchase state 1 is the one that goes on to the prices.
    if (!described || info.m_iPurchaseState != 1 || overQuantity) {
        r.title.Assign("STR_PURCHASEFAILED_TITLE");
        r.message.Assign("STR_PURCHASEFAILED_ALREADYOWNED_MESSAGE");
    } else {
        r.title.Assign("STR_CONFIRMPURCHASE_HEADER");
        if (info.m_iKind == QBTVStore::kVantaPowerPack) {
            r.message.Format("%s x%d", name.c_str(), info.m_iPackSize);
        } else {
            // The translation is the system's own format with one %s.
            const CFixedString<768> format = Translate("STR_CONFIRMPURCHASE_SHOP_PACK_MESSAGE");
            r.message.Assign(FormatWithName(format.c_str(), name.c_str()).c_str());
        }
        // A callback from the caller replaces OnPurchaseChoice entirely, and starting the purchase
        // is then up to that callback.
        r.resultCallback = dialogCallback ? dialogCallback : DialogCallback(this, &CQBTVStore::OnPurchaseChoice);
        if (info.m_bCoinsSkuValid) {
            // A coin price of 0 is offered as free, whereas a Vanta Cash price of 0 below gives no
            // option at all. The temporary price string lives until AddOption returns.
            AddOption(r, QBTVStore::kCoins,
                      info.m_iCoinsPrice == 0 ? "STR_FREE" : QBTVStore::FormatGroupedPrice(info.m_iCoinsPrice).c_str());
        }
        if (!m_bOnboardingDialogRestriction && info.m_bVantaCashSkuValid && info.m_iVantaCashPrice != 0)
            AddOption(r, QBTVStore::kVantaCash, QBTVStore::FormatGroupedPrice(info.m_iVantaCashPrice).c_str());
        if (shop->IsPlatformCommerceEnabled()) {
            SQBTVProduct product;
            if ((info.m_iKind == QBTVStore::kVantaCashPack || info.m_iKind == QBTVStore::kSeasonPass) &&
                FindCommerceProduct(*item, product)) {
                m_Product = product;
                // Translated once and then kept, since Update writes this text again each time the
                // dots change.
                if (m_szWaitText.IsEmpty()) m_szWaitText.Assign(Translate("STR_PLEASE_WAIT").c_str());
                r.AddOptionById(QBTVStore::kRealMoney);
                if (CDialogOption* o = r.FindOptionById(QBTVStore::kRealMoney)) {
                    o->SetText("%s", m_szWaitText.c_str());
                    // The option starts disabled with a wait text. Update puts in the price and
                    // enables it when the permission check allows the purchase.
                    o->enabled = 0;
                }
                m_fWaitTime = 0.0f;
                m_uWaitDots = 0;
                // The old record is reset first, so a result from an earlier dialog cannot unlock
                // this one.
                m_PermissionCheck = SPermissionCheck();
                m_PermissionCheck.m_pPending = shop->StartPermissionCheck();
            }
        } else if (info.m_bFirstPartySkuValid) {
            r.AddOptionById(QBTVStore::kRealMoney);
            if (CDialogOption* o = r.FindOptionById(QBTVStore::kRealMoney))
                o->SetText("$%.02f", double(QBTVStore::kFallbackPrice));
        }
    }
    // Under the onboarding restriction the cancel option is left out and coins become the default
    // choice.
    if (!m_bOnboardingDialogRestriction) {
        r.AddOptionById(QBTVStore::kCancel);
        r.defaultOption = QBTVStore::kCancel;
    } else {
        r.defaultOption = QBTVStore::kCoins;
    }
    if (show == 1) {
        m_uConfirmDialogId = Show(r);
        // The manager holds the options now; the copy handed back only reads them.
        r.ownsOptions = 0;
    }
    return r;
}

// With yesNo set, the answer goes to m_PurchaseCallback, the follow-up given to
// BuildPurchaseDialog, so the screen that opened the purchase decides what happens next. Otherwise
// a single OK closes the matter and no callback is set.
void CQBTVStore::ShowRefusal(const char* message, bool yesNo) {
    CDialogRequest r = NewDialog("STR_PURCHASEFAILED_TITLE", message);
    if (yesNo) {
        r.AddOptionById(QBTVStore::kYes);
        r.AddOptionById(QBTVStore::kNo);
        r.resultCallback = m_PurchaseCallback;
    } else {
        r.AddOptionById(QBTVStore::kOk);
    }
    Show(r);
}

// Carries out the chosen way to pay. The item is described again here rather than remembered from
// the dialog, so prices and ids are those of the moment of the answer. A running cooldown refuses
// every way to pay, not just real money.
void CQBTVStore::OnPurchaseChoice(CDialogRequest* request, u32 option) {
    if (option == QBTVStore::kCancel) return;
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    if (!m_pCurrentItem || m_fPurchaseCooldown > 0.0f || !shop || !shop->DescribeItem(*m_pCurrentItem, info)) {
        ShowRefusal("STR_PURCHASEFAILED_MESSAGE", false);
        return;
    }
    IQBTVStoreHost* host = IQBTVStoreHost::Current();
    // Stays -1 when there is no host or no request to take the port from.
    const i32 playerIndex = host && request ? host->GetPlayerIndexOfPort(request->port) : -1;
    IBankBalance* balance = BankBalanceCache::GetBankBalance();
    switch (option) {
        case QBTVStore::kCoins:
            // A balance equal to the price is enough: 500 coins buy an item for 500. If no balance
            // is available, the purchase is refused as if the coins were short.
            if (balance && info.m_iCoinsPrice <= balance->GetBalance(IBankBalance::kCoins)) {
                shop->QueueCoinPurchase(playerIndex, info.m_iCoinsSkuId, info.m_iShopItemId, info.m_iKind,
                                        info.m_iCoinsPrice, 1);
                return;
            }
            ShowRefusal("STR_PURCHASEFAILED_INSUFFICIENTCOINS_MESSAGE", false);
            return;
        case QBTVStore::kVantaCash:
            if (balance && info.m_iVantaCashPrice <= balance->GetBalance(IBankBalance::kVantaCash)) {
                shop->QueuePurchase(playerIndex, info.m_iVantaCashSkuId, info.m_iShopItemId, info.m_iKind,
                                    info.m_iVantaCashPrice, 1);
                return;
            }
            // Short of Vanta Cash, the player gets a yes/no question instead of a plain OK, and
            // the follow-up callback receives the answer.
            ShowRefusal("STR_PURCHASEFAILED_INSUFFICIENTVTP_MESSAGE", true);
            return;
        case QBTVStore::kRealMoney: {
            SQBTVProduct product;
            // The product is looked up again instead of using m_Product, which holds the one from
            // the last dialog built.
            if (!shop->IsPlatformCommerceEnabled() || !FindCommerceProduct(*m_pCurrentItem, product)) return;
            shop->PurchaseProduct(product);
            if (info.m_iKind == QBTVStore::kSeasonPass) {
                if (IInventory* inventory = InventoryCache::GetInventory()) {
                    CFixedString<135> id;
                    id.Assign(info.m_szProductId.c_str());
                    // The inventory is told which product stands for the play pass just requested;
                    // other kinds skip this step.
                    inventory->SetPlayPassProductId(id);
                }
            }
            // Only a real-money purchase starts the cooldown; coin and Vanta Cash purchases return
            // before this point.
            m_fPurchaseCooldown = QBTVStore::kPurchaseCooldown;
            return;
        }
        default:
            return;
    }
}

void CQBTVStore::ShowAlreadyOwnedDialog() {
    CDialogRequest r = NewDialog("STR_PURCHASEFAILED_TITLE", "STR_PURCHASEFAILED_ALREADYOWNED_MESSAGE");
    r.AddOptionById(QBTVStore::kCancel);
    r.defaultOption = QBTVStore::kCancel;
    Show(r);
}

void CQBTVStore::ShowEquipDialog(CSqlShopItemBase* item) {
    // Stored before the checks and read again in OnEquipChoice, so the item must still exist when
    // the player answers.
    m_pCurrentItem = item;
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    if (!item || !shop || !shop->DescribeItem(*item, info)) return;
    const char* title = nullptr;
    const char* message = nullptr;
    switch (info.m_iKind) {
        case QBTVStore::kVantaPowerPack:
            title = "STR_EQUIP_VANTAPOWER_PACK";
            message = "STR_EQUIP_VANTAPOWER_PACK_MSG";
            break;
        case QBTVStore::kHighway:
            title = "STR_EQUIP_HIGHWAY";
            message = "STR_EQUIP_HIGHWAY_MSG";
            break;
        case QBTVStore::kPlayerCard:
            title = "PLT_STR_EQUIP_PLAYERCARD";
            message = "PLT_STR_EQUIP_PLAYERCARD_MSG";
            break;
        default:
            // Other kinds of item cannot be equipped and show no dialog.
            return;
    }
    CDialogRequest r = NewDialog(title, message);
    // The confirm button borrows the kRealMoney option id, and OnEquipChoice tests for exactly
    // that id. No money is involved.
    AddOption(r, QBTVStore::kRealMoney, "STR_CONFIRM");
    AddOption(r, QBTVStore::kCancel, "STR_CANCEL");
    r.resultCallback = DialogCallback(this, &CQBTVStore::OnEquipChoice);
    Show(r);
}

// Equips by kind. A power pack goes straight to the shop. A highway first posts its guitar event
// and then goes on to the participant event, while a player card posts the participant event
// alone.
void CQBTVStore::OnEquipChoice(CDialogRequest*, u32 option) {
    if (option != QBTVStore::kRealMoney) return;
    IQBTVStoreHost* host = IQBTVStoreHost::Current();
    const u32 user = host ? host->GetCurrentUserId() : 0xFFFFFFFFu;
    u64 first = 0, second = 0;
    if (host) host->GetCurrentUserIdPair(first, second);
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    if (!m_pCurrentItem || !shop || !shop->DescribeItem(*m_pCurrentItem, info)) {
        CDialogRequest r = NewDialog("STR_DIALOGTITLE_MARKETPLACE_ERROR", "STR_PURCHASEFAILED_MESSAGE");
        r.AddOptionById(QBTVStore::kOk);
        Show(r);
        return;
    }
    if (info.m_iKind == QBTVStore::kVantaPowerPack) {
        shop->EquipVantaPowerPack(*m_pCurrentItem);
        // Returns here because power packs take no part in the customisation events below.
        return;
    }
    if (info.m_iKind == QBTVStore::kHighway) {
        CFixedString<32> keyName;
        ContentKeyName::Make(keyName, 2, info.m_iShopItemId);
        CFixedString<260> location;
        ContentLocation::Build(location, 4, u32(info.m_iShopItemId), 0, keyName, info.m_uRevision);
        CEventDataCustomGuitar guitar;
        guitar.m_pszGuitarName.Assign(location.c_str());
        guitar.m_iGuitarID = info.m_iShopItemId;
        guitar.m_tContent = info.m_tContent;
        guitar.m_bEquipped = true;
        EventManager::Instance().Post(CEventName(QBTVStore::kCustomGuitarRequested),
                                      SEventArg::Payload(&guitar, kEventArgPayload));
    }
    CEventDataCustomisationParticipantRequested participant;
    // Without a host the user id is 0xFFFFFFFF, which becomes slot -1 on the platforms' usual
    // two's complement integers.
    participant.m_iSlot = i32(user);
    participant.m_tUserID = UserID(first);
    // The number tells the receiver what changed: 0 for a highway, 1 for a player card, 2 for
    // anything else.
    participant.m_iValue = info.m_iKind == QBTVStore::kHighway ? 0 : info.m_iKind == QBTVStore::kPlayerCard ? 1 : 2;
    participant.m_uAssetID = u32(info.m_iShopItemId);
    (void)second;
    PostEvent(QBTVStore::kCustomisationParticipantRequested, &participant);
}

// Does the store's regular work. The cooldown and the request list are handled first, because the
// early returns further down depend on the confirm dialog alone and must not hold them up.
void CQBTVStore::Update(f32 dt) {
    CGame* game = CGame::GetInstance();
    const bool focused = game ? game->HasFocus() : true;
    // Time without focus or under a game constraint does not count, so a player who spends a while
    // in a system overlay comes back to the same remaining cooldown. Without a game object the
    // focus is taken as given.
    if (focused && !m_bGameConstrained && m_fPurchaseCooldown > 0.0f) {
        m_fPurchaseCooldown -= dt;
        // The last step usually overshoots: 0.1 left and a dt of 0.25 give -0.15, which is set to
        // 0.
        if (m_fPurchaseCooldown < 0.0f) m_fPurchaseCooldown = 0.0f;
    }
    for (size_t i = 0; i < m_Requests.size();) {
        if (m_Requests[i]->GetState() >= SqlRequest::kStateFinished)
            m_Requests.erase(m_Requests.begin() + i);
        else
            ++i;
    }
    if (!m_uConfirmDialogId) return;
    i32 player = -1;
    CDialogRequest* shown = ShownRequest(m_uConfirmDialogId, &player);
    // A dialog that is closing or off screen is no longer followed, so the code below does not
    // write to a request on its way out.
    if (!shown || shown->closing) {
        m_uConfirmDialogId = 0;
        return;
    }
    if (m_PermissionCheck.m_pPending) {
        // The state is loaded before the result or the error, so whoever finishes the check has to
        // store those values first and the state last.
        const u32 state = m_PermissionCheck.m_pPending->m_uState.load();
        if (state == CQBTVPermissionCheck::kDone) {
            m_PermissionCheck.m_uState = 2;
            m_PermissionCheck.m_uResult = m_PermissionCheck.m_pPending->m_uResult.load();
        } else if (state == CQBTVPermissionCheck::kFailed) {
            m_PermissionCheck.m_uState = 3;
            m_PermissionCheck.m_uError = m_PermissionCheck.m_pPending->m_uError.load();
        }
    }
    if (m_PermissionCheck.m_uState == 3) {
        // A failed check closes the purchase dialog without a further message.
        CDialogManager::Get().CloseDialog(shown);
        m_uConfirmDialogId = 0;
    } else if (m_PermissionCheck.m_uState == 2) {
        // Result 1 means the purchase is not permitted: the dialog is closed and replaced by the
        // parental controls notice with its own priority.
        if (m_PermissionCheck.m_uResult == 1) {
            CDialogManager::Get().CloseDialog(shown);
            m_uConfirmDialogId = 0;
            CDialogRequest r = NewDialog("STR_ESHOP_AUTH_TITLE", "STR_PARENTALCONTROLS_MARKETPLACE");
            r.AddOptionById(QBTVStore::kOk);
            r.defaultOption = QBTVStore::kOk;
            r.priority = QBTVStore::kRestrictionPriority;
            Show(r);
        } else if (m_PermissionCheck.m_uResult == 0) {
            if (CDialogOption* first = shown->FindOptionById(QBTVStore::kRealMoney)) {
                // A price below 0.001 is shown as free instead of comparing a float with exactly
                // 0; 0.99 shows the product's own price text.
                first->SetText("%s", m_Product.m_fPrice < 0.001f ? "STR_FREE" : m_Product.m_szShortPriceText.c_str());
                first->enabled = 1;
                RefreshShown(shown, player);
            }
            // The dialog stays open for the player's choice. Only the tracking ends, since there
            // is no wait text left to animate.
            m_uConfirmDialogId = 0;
        }
    }
    if (m_PermissionCheck.m_uState == 2 || m_PermissionCheck.m_uState == 3) {
        // The record is reset and the frame ends here: shown may just have been closed, and the
        // wait text must not overwrite the price.
        m_PermissionCheck = SPermissionCheck();
        return;
    }
    if (m_uConfirmDialogId && m_PermissionCheck.m_pPending) {
        m_fWaitTime += dt;
        // Whole seconds modulo 4 give 0 to 3 dots: 2.3 seconds gives 2, and at 4.0 seconds the
        // count starts again at 0. BuildPurchaseDialog sets the time back to 0 for each new check.
        const u32 dots = u32(m_fWaitTime) % 4;
        CDialogOption* first = shown->FindOptionById(QBTVStore::kRealMoney);
        // The dialog is refreshed only when the number of dots changes, about once a second, not
        // on every frame.
        if (dots != m_uWaitDots && first) {
            m_uWaitDots = dots;
            // The precision cuts the literal "..." to the wanted length, so 2 dots print "..".
            first->SetText("%s%.*s", m_szWaitText.c_str(), int(dots), "...");
            first->enabled = 0;
            RefreshShown(shown, player);
        }
    }
}
