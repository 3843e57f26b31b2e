/*
 * Reads the shop's season passes into a collection, offers them in a dialog with their prices and
 * starts the purchase of the one chosen. QueryPasses and its completion fill m_PassItems, and
 * BuildPartyPassDialog turns that list into options. The link between an option and its pass is
 * only the position in the filtered list: OnPartyPassDialogClosed gets the position back from the
 * option id and walks the list again. The callbacks are bound to this object, so ClearPasses
 * detaches the collection before the object goes.
 */
#include "channel/session/party_pass.h"

#include "game/rules/inventory.h"
#include "game/session/players.h"
#include "storage/localisation.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

#include <vector>

namespace {
// Both the building of the dialog and the lookup of the chosen pass count items through this test.
// If one of them filtered differently, an option id would lead to the wrong pass.
bool IsOffered(const SQBTVShopItem& info) {
    return info.m_iKind == QBTVStore::kSeasonPass && info.m_iPurchaseState == 1 && !info.m_szProductId.IsEmpty();
}

// The localised price of the product, empty when commerce gives none.
CFixedString<32> PriceOf(const char* productId) {
    CFixedString<32> price;
    IQBTVShop* shop = IQBTVShop::Current();
    if (!shop) return price;
    const CommerceProductList* catalogue = shop->GetProductCatalogue();
    const SCommerceProduct* product = catalogue ? catalogue->Find(productId) : nullptr;
    if (product) price.Assign(SQBTVProduct::From(*product).m_szPriceText.c_str());
    return price;
}
}  // namespace

CPartyPassOffer::CPartyPassOffer(CMenu* menu) : m_pMenu(menu) {}

CPartyPassOffer::~CPartyPassOffer() { ClearPasses(); }

bool CPartyPassOffer::QueryPasses() {
    // Cleared before the query starts, so passes of an earlier query do not count as ready, and a
    // completion that runs inside the call is not overwritten afterwards.
    m_bPassItemsReady = 0;
    m_PassItems.Lock();
    m_PassItems.SetItemType(QBTVStore::kSeasonPass);
    m_PassItems.m_Completion = CQBTVShopItemCollection::Completion(this, &CPartyPassOffer::OnPassItemsPopulated);
    m_PassItems.Unlock();
    return CQBTVStore::Get().QueryShopItems(m_PassItems);
}

void CPartyPassOffer::OnPassItemsPopulated(i32 result, CQBTVShopItemCollection*) {
    if (result != 0) {
        // The ready flag stays 0 on a failure, and closing the error dialog goes back from the
        // menu.
        ShowError();
        return;
    }
    m_bPassItemsReady = 1;
}

void CPartyPassOffer::ClearPasses() {
    m_bPassItemsReady = 0;
    if (CQBTVStore::Exists()) {
        CQBTVStore::Get().ClearShopItems(m_PassItems);
    } else {
        // Without the store the collection is emptied of its type and completion by hand, so that
        // no callback bound to this object remains in it.
        m_PassItems.Lock();
        m_PassItems.SetItemType(QBTVStore::kNoItemType);
        m_PassItems.m_Completion = CQBTVShopItemCollection::Completion();
        m_PassItems.Unlock();
    }
}

void CPartyPassOffer::ShowError() {
    CDialogRequest r;
    r.panel.Assign(QBTVStore::kPanel);
    r.title.Assign(kErrorTitle);
    r.message.Assign(kErrorText);
    r.AddOptionById(DialogOptions::kContinue);
    r.resultCallback = DialogResultFn(this, &CPartyPassOffer::OnErrorClosed);
    // The stored copy takes the options; nobody does when it is refused.
    if (!CDialogManager::Get().ShowDialog(r)) r.ReleaseOptions();
}

void CPartyPassOffer::OnErrorClosed(CDialogRequest*, u32) {
    if (m_pMenu && m_pMenu->owner) m_pMenu->owner->Back(0);
}

CSqlShopItemBase* CPartyPassOffer::GetOfferedPass(u32 k) const {
    IQBTVShop* shop = IQBTVShop::Current();
    if (!shop) return nullptr;
    u32 n = 0;
    for (u32 i = 0; i < m_PassItems.GetItemCount(); ++i) {
        CSqlShopItemBase* item = m_PassItems.GetItem(i);
        SQBTVShopItem info;
        if (!item || !shop->DescribeItem(*item, info) || !IsOffered(info)) continue;
        // n counts offered items only. With items A (not offered), B and C, k = 0 gives B and k =
        // 1 gives C.
        if (n++ == k) return item;
    }
    return nullptr;
}

CDialogRequest CPartyPassOffer::BuildPartyPassDialog(i32 port, u32 player) {
    CDialogRequest r;
    r.panel.Assign(kPanel);
    r.message.Assign(kDescription);
    r.port = port;
    r.player = player;
    IQBTVShop* shop = IQBTVShop::Current();
    u32 id = kFirstOption;
    // Each pass gets one bit as its id: 0x10000, 0x20000, 0x40000 and so on. The last id below
    // kOptionLimit is 0x1000000, so at most nine passes are offered. The continue option takes the
    // next free bit, so with two passes it is 0x40000, and the id is kept in m_uContinueOption
    // because it depends on the number of passes.
    for (u32 i = 0; shop && i < m_PassItems.GetItemCount() && id < kOptionLimit; ++i) {
        CSqlShopItemBase* item = m_PassItems.GetItem(i);
        SQBTVShopItem info;
        if (!item || !shop->DescribeItem(*item, info) || !IsOffered(info)) continue;
        const char* translated = LocalisationTable::Get().Translate(info.m_szNameKey.c_str());
        const char* name = translated ? translated : info.m_szNameKey.c_str();
        const CFixedString<32> price = PriceOf(info.m_szProductId.c_str());
        CDialogOption* option = new CDialogOption(id);
        if (price.IsEmpty()) {
            option->SetText("%s", name);
        } else {
            option->SetText("%s - %s", name, price.c_str());
        }
        if (!r.AddOption(option)) {
            // A refused option still belongs to this method. Its id was not used up, so the
            // continue option takes it.
            delete option;
            break;
        }
        id <<= 1;
    }
    m_uContinueOption = id;
    CDialogOption* next = new CDialogOption(id);
    next->SetText("%s", kContinueText);
    if (!r.AddOption(next)) delete next;
    r.defaultOption = id;
    r.AddLegendItem("1", "STR_SELECT");
    r.AddLegendItem("2", "STR_BACK");
    r.resultCallback = DialogResultFn(this, &CPartyPassOffer::OnPartyPassDialogClosed);
    return r;
}

bool CPartyPassOffer::ShowPartyPassDialog(i32 port, u32 player) {
    CDialogRequest r = BuildPartyPassDialog(port, player);
    if (CDialogManager::Get().ShowDialog(r)) return true;
    r.ReleaseOptions();
    return false;
}

void CPartyPassOffer::OnPartyPassDialogClosed(CDialogRequest*, u32 option) {
    if (option == m_uContinueOption) {
        m_uContinueOption = 0;
        return;
    }
    // Only a single bit at or above kFirstOption can be turned into a position. The loop below
    // shifts until it meets the option, and would not end properly for another value. 0x40000
    // gives k = 2.
    if (option == DialogOptions::kCancel || option < kFirstOption || (option & (option - 1)) != 0) return;
    u32 k = 0;
    while ((kFirstOption << k) != option) ++k;
    CSqlShopItemBase* item = GetOfferedPass(k);
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    // The item is described and tested again, since its purchase state may have changed while the
    // dialog was open.
    if (!item || !shop || !shop->DescribeItem(*item, info) || !IsOffered(info)) return;
    if (IInventory* inventory = InventoryCache::GetInventory()) {
        CFixedString<135> id;
        id.Assign(info.m_szProductId.c_str());
        inventory->SetPlayPassProductId(id);
    }
    SQBTVProduct product;
    product.m_szProductId.Assign(info.m_szProductId.c_str(), kMaxProductId);
    shop->PurchaseProduct(product);
}

i32 CPartyPassOffer::FindBuyerStack(const CMenuSystem* menus) {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* buyer = players ? players->GetPlayerForRole(kBuyerRole, 0) : nullptr;
    if (!menus || !buyer) return -1;
    const i32 port = buyer->GetInputPort();
    // Stacks are matched by input port, not by player index, and the first stack on the buyer's
    // port wins.
    for (i32 s = 0; s < i32(kMenuPlayers); ++s)
        if (menus->GetStack(s).port == port) return s;
    return -1;
}

bool CPartyPassOffer::BuyPartyPass(CMenuSystem* menus) {
    const i32 stack = FindBuyerStack(menus);
    if (stack < 0) return false;
    return ShowPartyPassDialog(menus->GetStack(stack).port, u32(stack));
}
