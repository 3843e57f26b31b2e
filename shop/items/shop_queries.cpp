/*
 * Fills a shop section with items read from the database. A section's item type picks both a
 * statement and a row reader; the statement goes to the inventory as a request, the reader turns
 * rows into items that collect inside the request, and the completion moves them into the
 * section's collection in one go. The request has a lock for its waiting items and the collection
 * has its own, and the two are never held together here. The collection keeps the submitted
 * request's handle so that clearing it can cancel work still under way.
 */
#include "shop/items/shop_queries.h"

#include "game/rules/inventory.h"
#include "game/rules/shop_queries.h"
#include "game/rules/vanta/stored_statements.h"
#include "shop/inventory/shop_item_collection.h"
#include "storage/sql/sql_statement.h"

#include <mutex>
#include <vector>

namespace {

// Packs that can be bought, smallest first, with the most a player may hold.
constexpr const char* kPlayTokenPacks =
    "SELECT PlayTokenPack.ShopProductId, PlayTokenPack.ShopVantaCashSkuId, PlayTokenPack.ShopCoinsSkuId, "
    "PlayTokenPack.UnlockAtLevel, PlayTokenPack.VantaCashPrice, PlayTokenPack.CoinsPrice, PlayTokenPack.PackSize, "
    "PlayTokenPack.IsPurchasable, PlayTokenPack.Name, PlayTokenPack.Description, PlayTokenPack.PromoText, "
    "Definitions.GameParameter.Value "
    "FROM PlayTokenPack INNER JOIN Definitions.GameParameter ON Definitions.GameParameter.Name = "
    "'MaxVantaCashQuantity' "
    "WHERE PlayTokenPack.IsPurchasable = 1 ORDER BY PlayTokenPack.PackSize;";

// A pack's own texts and price; the power's content, limits and revisions.
constexpr const char* kVantaPowerPacks =
    "SELECT VantaPowerPack.VantaPowerShopItemId, VantaPowerPack.ShopProductId, VantaPowerPack.ShopCoinsSkuId, "
    "VantaPowerPack.CoinsPrice, VantaPowerPack.PackSize, VantaPowerPack.IsPurchasable, VantaPowerPack.Name, "
    "VantaPowerPack.Description, VantaPowerPack.PromoText, VantaPower.EncryptionKey, VantaPower.EncryptionCounter, "
    "VantaPower.MaxQuantity, VantaPower.UnlockAtLevel, VantaPower.IsConsumable, VantaPower.DataAssetRevision, "
    "VantaPower.IconImageRevision, Inventory.Quantity "
    "FROM VantaPowerPack INNER JOIN VantaPower ON VantaPower.ShopItemId = VantaPowerPack.VantaPowerShopItemId "
    "LEFT JOIN Inventory ON Inventory.ItemId = VantaPowerPack.VantaPowerShopItemId "
    "ORDER BY VantaPower.IsConsumable;";

// Has no WHERE and no join, so every pass in the table is listed, and the rows carry neither an
// owned quantity nor a purchasable flag.
constexpr const char* kPlayPasses =
    "SELECT SeasonPass.ShopFirstPartySkuId, SeasonPass.DurationInSeconds, SeasonPass.Name, SeasonPass.Description, "
    "SeasonPass.PromoText, SeasonPass.PlayStation3EntitlementId, SeasonPass.PlayStation4EntitlementId, "
    "SeasonPass.XboxOneProductId, SeasonPass.Xbox360OfferId, SeasonPass.WiiUNoaFirstPartySkuId, "
    "SeasonPass.WiiUNoeFirstPartySkuId, SeasonPass.ShopProductId, SeasonPass.EncryptionKey, "
    "SeasonPass.EncryptionCounter, SeasonPass.PlayStation3ProductId, SeasonPass.PlayStation4ProductId, "
    "SeasonPass.IosProductId "
    "FROM SeasonPass ORDER BY SeasonPass.Name;";

// Only packs that have a place in the shop's slots, in slot order.
constexpr const char* kVantaCashPacks =
    "SELECT VantaCashPack.ShopFirstPartySkuId, VantaCashPack.PackSize, VantaCashPack.Name, "
    "VantaCashPack.Description, VantaCashPack.PromoText, VantaCashPack.PlayStation3EntitlementId, "
    "VantaCashPack.PlayStation4EntitlementId, VantaCashPack.XboxOneProductId, VantaCashPack.Xbox360OfferId, "
    "VantaCashPack.WiiUNoaFirstPartySkuId, VantaCashPack.WiiUNoeFirstPartySkuId, VantaCashPack.ShopProductId, "
    "VantaCashPack.PlayStation3ProductId, VantaCashPack.PlayStation4ProductId, VantaCashPack.IosProductId, "
    "Definitions.GameParameter.Value "
    "FROM VantaCashPack INNER JOIN Definitions.GameParameter ON Definitions.GameParameter.Name = "
    "'MaxVantaCashQuantity' "
    "INNER JOIN VantaCashPackUISlot ON VantaCashPackUISlot.ShopProductId = VantaCashPack.ShopProductId "
    "ORDER BY VantaCashPackUISlot.SlotIndex;";

// The LEFT JOIN keeps modifiers that have no inventory row; their Quantity comes back as NULL. An
// inner join would drop everything the player does not own from the section.
constexpr const char* kGuitarModifiers =
    "SELECT GuitarModifier.ShopItemId, GuitarModifier.ShopProductId, GuitarModifier.ShopCoinsSkuId, "
    "GuitarModifier.CoinsPrice, GuitarModifier.Kind, GuitarModifier.Name, GuitarModifier.Description, "
    "GuitarModifier.RequiredItemId, Inventory.Quantity "
    "FROM GuitarModifier LEFT JOIN Inventory ON Inventory.ItemId = GuitarModifier.ShopItemId "
    "ORDER BY GuitarModifier.Name;";

// One row per track: its genre ids joined with commas.
constexpr const char* kTracks =
    "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, "
    "ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, "
    "ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, "
    "Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, "
    "Definitions.Track.PreviewStartTime, Definitions.Track.AudioRevision, Definitions.Track.VideoRevision, "
    "Definitions.Track.MarkupRevision, Definitions.Track.CoverImageRevision, Definitions.Track.LeaderboardId, "
    "Definitions.Track.ReleaseYear, group_concat(Definitions.TrackToGenreMapping.GenreId, ','), "
    "Definitions.Track.MasterGenreId, Definitions.Track.ReleasedToCatalogue, Inventory.Quantity "
    "FROM ShopTrack INNER JOIN Definitions.Track ON ShopTrack.TrackId = Definitions.Track.Id "
    "LEFT JOIN Definitions.TrackToGenreMapping ON Definitions.TrackToGenreMapping.TrackId = ShopTrack.TrackId "
    "LEFT JOIN Inventory ON Inventory.ItemId = ShopTrack.ShopItemId "
    "GROUP BY ShopTrack.ShopItemId ORDER BY ShopTrack.TrackId;";

// Gives the static CreateFromRow of each item class the same plain function signature, so that
// GetRowReader can return any of them as a RowReader.
template <class Item>
CSqlShopItemBase* Read(SqlStatement& row) {
    return Item::CreateFromRow(row);
}

// One section's request. Its rows become items on the database worker and
// wait in the request; the completion, on the game thread, hands them to
// the collection. The worker never takes the collection's lock: clearing
// the collection cancels the request under that lock, and the cancel waits
// for a row the worker is handling.
class CShopSectionRequest : public SqlRequest {
public:
    // The callbacks are bound to this object and the collection is held by reference, not kept
    // alive: the collection must outlast the request's completion or cancel the request first.
    CShopSectionRequest(CShopItemCollection& collection, EShopItem type) : m_collection(collection), m_eType(type) {
        SetCallbacks(Bind(this, &CShopSectionRequest::OnBind), Row(this, &CShopSectionRequest::OnRow),
                     Done(this, &CShopSectionRequest::OnDone));
    }
    // Items of a request cancelled before its completion go with it.
    ~CShopSectionRequest() override {
        // After a completion m_pending is empty, so items already given to the collection are not
        // deleted here.
        for (CSqlShopItemBase* item : m_pending) delete item;
    }

private:
    // Asks for all items of the section's type. When no binder fits, nothing is bound and the
    // statement keeps its parameters unset. The time is taken when the statement is bound, not
    // when the request is created.
    void OnBind(SqlStatement* statement) {
        ShopQuery::SParameters query;
        query.m_uMode = ShopQuery::kAllItems;
        query.m_uItemType = u32(m_eType);
        if (const ShopQuery::Binder binder = ShopQuery::ChooseBinder(query))
            binder(*statement, query, InventoryClock::NowMs());
    }
    // Builds the item before taking the lock, so the lock covers only the append. A row that
    // yields no item returns the same 1 as a stored row and is simply passed over.
    u32 OnRow(SqlStatement* statement) {
        CSqlShopItemBase* item = ShopQueries::ReadRow(m_eType, *statement);
        if (!item) return 1;
        std::lock_guard<std::mutex> hold(m_pendingLock);
        m_pending.push_back(item);
        return 1;
    }
    // Moves the items across in two steps. With three rows waiting, the swap leaves m_pending
    // empty and three items in the local list, and the destructor then has nothing to delete.
    void OnDone() {
        std::vector<CSqlShopItemBase*> items;
        {
            // This scope ends before the collection's lock is taken. Holding both would let a
            // worker in OnRow wait on a thread that waits for the collection, while a clear
            // holding that lock waits for the worker.
            std::lock_guard<std::mutex> hold(m_pendingLock);
            items.swap(m_pending);
        }
        // Held across the whole loop, so anyone reading under this lock sees either none or all of
        // this request's items. They are added in row order, which keeps the statement's ORDER BY.
        CScopedLock hold(m_collection.GetLock());
        for (CSqlShopItemBase* item : items) m_collection.AddItem(item);
    }

    CShopItemCollection& m_collection;
    // Fixed at construction, so OnRow can read it without a lock.
    const EShopItem m_eType;
    // Guards m_pending alone, which the worker appends to and the completion empties.
    std::mutex m_pendingLock;
    std::vector<CSqlShopItemBase*> m_pending;
};

}  // namespace

// On true exactly one of the two pointers is set; on false both are null. The cases must match
// those of GetRowReader: a type with a selection but no reader would run its statement and drop
// every row.
bool ShopQueries::GetSelection(EShopItem type, SSelection& out) {
    out = SSelection();
    switch (type) {
        case ESHOPITEM_PLAYTOKENS_PACK:
            out.m_szText = kPlayTokenPacks;
            return true;
        case ESHOPITEM_VANTAPOWERPACK:
            out.m_szText = kVantaPowerPacks;
            return true;
        case ESHOPITEM_PLAYERCARD:
            // Only the name is given here; QueryShopItems looks up the text. ESHOPITEM_PLAYERCARD
            // thus leaves m_szText null.
            out.m_szStoredName = kPlayerCardsQuery;
            return true;
        case ESHOPITEM_HIGHWAY:
            out.m_szStoredName = kHighwaysQuery;
            return true;
        case ESHOPITEM_PLAYPASS:
            out.m_szText = kPlayPasses;
            return true;
        case ESHOPITEM_VANTACASH_PACK:
            out.m_szText = kVantaCashPacks;
            return true;
        case ESHOPITEM_GUITAR_MODIFIER:
            out.m_szText = kGuitarModifiers;
            return true;
        case ESHOPITEM_TRACK:
            out.m_szText = kTracks;
            return true;
        default:
            return false;
    }
}

// Each reader must belong to the statement GetSelection gives for the same type, since it is
// handed that statement's rows. A new item type needs a case in both switches.
ShopQueries::RowReader ShopQueries::GetRowReader(EShopItem type) {
    switch (type) {
        case ESHOPITEM_PLAYTOKENS_PACK:
            return &Read<CShopItemPlayTokenPack>;
        case ESHOPITEM_VANTAPOWERPACK:
            return &Read<CShopItemVantaPowerPack>;
        case ESHOPITEM_PLAYERCARD:
            return &Read<CShopItemPlayerCard>;
        case ESHOPITEM_HIGHWAY:
            return &Read<CShopItemHighway>;
        case ESHOPITEM_PLAYPASS:
            return &Read<CShopItemPlayPass>;
        case ESHOPITEM_VANTACASH_PACK:
            return &Read<CShopItemVantaCashPack>;
        case ESHOPITEM_GUITAR_MODIFIER:
            return &Read<CShopItemGuitarModifier>;
        case ESHOPITEM_TRACK:
            return &Read<CShopItemTrack>;
        default:
            return nullptr;
    }
}

CSqlShopItemBase* ShopQueries::ReadRow(EShopItem type, SqlStatement& row) {
    const RowReader reader = GetRowReader(type);
    return reader ? reader(row) : nullptr;
}

// Appends to whatever the collection already holds and does not cancel an earlier request; a
// caller that wants a fresh list must clear first, as QueryShopItemsFromInventory does.
bool QueryShopItems(CShopItemCollection& collection, EShopItem type) {
    IInventory* inventory = InventoryCache::GetInventory();
    ShopQueries::SSelection selection;
    if (!inventory || !ShopQueries::GetSelection(type, selection)) return false;
    // Declared out here because text may point into it until SetText has been called; inside the
    // if block it would be gone too early.
    StoredStatements::Text stored;
    const char* text = selection.m_szText;
    if (selection.m_szStoredName) {
        const CSqlQueryRepository* repository = CSqlQueryRepository::Get();
        if (!repository || !repository->Find(selection.m_szStoredName, stored)) return false;
        text = stored.c_str();
    }
    Pointer<SqlRequest> request(new CShopSectionRequest(collection, type));
    if (!request->SetText(text)) return false;
    // The handle that comes back is the one to keep, and a null one means that the inventory did
    // not take the request.
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, request);
    if (!submitted) return false;
    // Clearing cancels the stored request under this same lock, so the handle is changed only
    // while holding it.
    CScopedLock hold(collection.GetLock());
    collection.GetRequest() = submitted;
    return true;
}

bool QueryShopItemsFromInventory(CShopItemCollection& collection, EShopItem type) {
    // Checked before Clear, so an inventory that is not ready costs the player none of the items
    // on show. Past this point a false result leaves the collection empty.
    if (!InventoryCache::IsInventoryReady()) return false;
    collection.Clear();
    return QueryShopItems(collection, type);
}
