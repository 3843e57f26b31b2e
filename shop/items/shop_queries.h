#pragma once
// The shop sections' selections: one per item type that has a reader, each
// run through the inventory's request table, whose row handler hands every
// row to the reader of the section's type and appends the new item to the
// section's collection. Rows arrive on the database worker; the collection
// takes its own lock.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "shop/items/shop_items.h"

class CShopItemCollection;
class SqlRequest;
class SqlStatement;

namespace ShopQueries {
// A section's selection: its statement text, or the name of a statement of
// the query repository (player cards and highways).
struct SSelection {
    const char* m_szText = nullptr;
    const char* m_szStoredName = nullptr;
};
// False for item types without a reader: their sections stay empty.
bool GetSelection(EShopItem type, SSelection& out);

using RowReader = CSqlShopItemBase* (*)(SqlStatement& row);
// The reader of the type's rows, or null when its rows are skipped.
RowReader GetRowReader(EShopItem type);
// The item of one row of the type's selection, or null for a type whose
// rows are skipped. The caller owns the item.
CSqlShopItemBase* ReadRow(EShopItem type, SqlStatement& row);

constexpr const char* kPlayerCardsQuery = "ShopGetAllPlayerCardsAvailable";
constexpr const char* kHighwaysQuery = "ShopGetAllHighways";
}  // namespace ShopQueries

// Starts the selection of the section's item type into the collection;
// false (nothing started) without an inventory, for a type without a
// reader, or when the statement cannot be had or submitted.
bool QueryShopItems(CShopItemCollection& collection, EShopItem type);
// Empties the collection (cancelling its request) and selects again, so
// that the owned quantities are the current inventory's; false when the
// inventory is not ready (the collection is left as it is).
bool QueryShopItemsFromInventory(CShopItemCollection& collection, EShopItem type);
