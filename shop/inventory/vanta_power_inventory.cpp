/*
 * Supplies the two queries for a player's vanta power, the reader that turns a row into an item,
 * and the life of the per-slot record. The reader takes columns by position, so the SELECT lists
 * and VantaPowerRowReader must change together.
 */
#include "shop/inventory/vanta_power_inventory.h"

#include "shop/items/shop_items.h"
#include "storage/sql/sql_statement.h"

namespace VantaPowerQueries {
// The LEFT JOIN keeps powers that have no Inventory row; an inner join would drop the ones not
// owned.
const char* const kDefault =
    "SELECT Inventory.Quantity, VantaPower.ShopItemId, VantaPower.MaxQuantity, VantaPower.DataAssetRevision, "
    "VantaPower.IsConsumable, VantaPower.Name, VantaPower.Description, VantaPower.PromoText, "
    "VantaPower.EncryptionKey, VantaPower.EncryptionCounter, VantaPower.IconImageRevision, "
    "VantaPower.LargeIconImageRevision, VantaPower.UnlockAtLevel FROM VantaPower LEFT JOIN Inventory ON "
    "VantaPower.ShopItemId=Inventory.ItemId WHERE VantaPower.IsConsumable=0 ORDER BY VantaPower.Name;";
// Selects the same thirteen columns in the same order, so one reader serves both.
const char* const kById =
    "SELECT Inventory.Quantity, VantaPower.ShopItemId, VantaPower.MaxQuantity, VantaPower.DataAssetRevision, "
    "VantaPower.IsConsumable, VantaPower.Name, VantaPower.Description, VantaPower.PromoText, "
    "VantaPower.EncryptionKey, VantaPower.EncryptionCounter, VantaPower.IconImageRevision, "
    "VantaPower.LargeIconImageRevision, VantaPower.UnlockAtLevel FROM VantaPower LEFT JOIN Inventory ON "
    "VantaPower.ShopItemId=Inventory.ItemId WHERE VantaPower.ShopItemId=@itemId ORDER BY VantaPower.Name;";
}  // namespace VantaPowerQueries

void VantaPowerRowReader(SqlStatement* statement, CShopItemVantaPower& item) {
    using namespace ShopItemColumns;
    const SqlStatement& row = *statement;
    item.m_iQuantity = Int(row, 0);
    item.m_iShopItemId = Int(row, 1);
    item.m_iMaxQuantity = Int(row, 2);
    item.m_iDataAssetRevision = Int(row, 3);
    item.m_bIsConsumable = Flag(row, 4);
    Text(row, 5, item.m_name);
    Text(row, 6, item.m_description);
    Text(row, 7, item.m_promoText);
    // Uses the shop item id as content index, so column 1 must be read before this.
    Content(row, 8, 9, ShopItemDefaults::kContentVantaPower, item.m_iShopItemId, item.GetContent());
    item.m_iIconImageRevision = Int(row, 10);
    item.m_iLargeIconImageRevision = Int(row, 11);
    item.m_iUnlockAtLevel = Int(row, 12);
    item.m_eShopItemType = ESHOPITEM_VANTAPOWER;
}

SPlayerVantaPower::SPlayerVantaPower() : m_pItem(std::make_unique<CShopItemVantaPower>()) {}
// Defined here because the header only forward-declares the item class, and unique_ptr needs the
// full type to delete it.
SPlayerVantaPower::~SPlayerVantaPower() = default;

void SPlayerVantaPower::Reset() {
    m_bLoaded = false;
    // A fresh item replaces the old one, so m_pItem is never null after Reset, but pointers to the
    // former item are dead.
    m_pItem = std::make_unique<CShopItemVantaPower>();
    m_iPlayerIndex = -1;
    m_bHasResult = false;
}
