/*
 * Runs the channel mode's shop pages: a common base that lists items for sale, and the pages for
 * vanta powers, guitar upgrades, player cards, power packs and highways built on it. Entering
 * hides the page and populating it starts a query; the completion filters the items into options,
 * then shows the page or reports the shop unavailable. Selecting an item queues a purchase or
 * opens a purchase dialog, and an inventory update queries again. All store work goes through one
 * installed service pointer, which may be null. Options hold plain pointers to the collection's
 * items, so cancelling a query and clearing the options belong together.
 */
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/qbtv_shop_page_helpers.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/qbtv_profile_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using QBTVShopPages::Facts;
using QBTVShopPages::FillCount;
using QBTVShopPages::Invoke;
using QBTVShopPages::InvokeUInt;
using QBTVShopPages::SetFlag;
using QBTVShopPages::Show;
using QBTVShopPages::ShopOption;

// Set by Install and only borrowed here. It is null until something is installed, which is why the
// code below tests it or first makes sure that the marketplace is ready.
IQBTVShopMenuServices* g_services = nullptr;

constexpr i32 kPlayTokensPack = 0;
constexpr i32 kVantaCashPack = 7;
constexpr i32 kVantaPower = 11;
constexpr u32 kVantaCashIndex = 1;
constexpr u32 kCoinsIndex = 0;
// The dialog option that GoToVantaCashMenu answers to; any other option leaves the player on the
// page.
constexpr u32 kGoToVantaCashOption = 0x80;

const SEnumTable& kCurrencyTable = CurrencyNames::kTable;

// "Currency Types": up to three names of the currency table, in order. A
// name outside the table, or a fourth entry, is dropped without failing the
// menu's definition.
template <typename C, u32 N>
class TCurrencyListField final : public CCollectionField {
public:
    // The array and its count are reached through member pointers, so the same field type serves
    // both the shop menu and the profile grid.
    TCurrencyListField(const char* name, i32 (C::*member)[N], u32 C::*count)
        : CCollectionField(name, 0), m_member(member), m_count(count) {}
    u32 GetElementKind() const override { return kFieldEnum; }
    u32 GetCount(const IObject* object) const override {
        const u32 n = static_cast<const C*>(object)->*m_count;
        // Capped at the array's size, so that readers stay inside it whatever the count member
        // holds.
        return n < N ? n : N;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object)) return false;
        *static_cast<u32*>(value) = u32((static_cast<const C*>(object)->*m_member)[i]);
        return true;
    }
    // Appended after the ones kept.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        // The index is only a wish: an entry beyond the kept ones is appended instead. With one
        // currency kept, setting index 5 writes slot 1 and raises the count to 2, so dropped names
        // leave no holes.
        const u32 v = *static_cast<const u32*>(value);
        C* c = static_cast<C*>(object);
        // A value without a name is refused here, whereas unknown text in SetElementFromText is
        // passed over as a success.
        if (!FindName(v)) return false;
        const u32 at = i < c->*m_count ? i : c->*m_count;
        // The array is full. Reporting success drops the entry without failing the definition.
        if (at >= N) return true;
        (c->*m_member)[at] = i32(v);
        if (c->*m_count <= at) c->*m_count = at + 1;
        return true;
    }
    bool SetElementFromText(IObject* object, u32 i, const char* text) const override {
        // The test for text is part of the loop condition, so a null text compares nothing and
        // falls through to the success below.
        for (u32 k = 0; text && k < kCurrencyTable.count; ++k)
            if (std::strcmp(kCurrencyTable.names[k].name, text) == 0)
                return SetElement(object, i, &kCurrencyTable.names[k].value);
        return true;
    }
    bool GetElementAsText(const IObject* object, u32 i, const char*& text) const override {
        u32 v;
        // The value is set only when GetElement succeeds, so it must not be looked at before this
        // test.
        if (!GetElement(object, i, &v)) return false;
        text = FindName(v);
        return text != nullptr;
    }

private:
    static const char* FindName(u32 v) {
        for (u32 k = 0; k < kCurrencyTable.count; ++k)
            if (kCurrencyTable.names[k].value == v) return kCurrencyTable.names[k].name;
        return nullptr;
    }
    i32 (C::*m_member)[N];
    u32 C::*m_count;
};

// "Shop Item Type": one of the 22 names, compared whole and with case; any
// other text leaves the value as it was.
template <typename C>
class TShopItemTypeField final : public CValueField {
public:
    TShopItemTypeField(const char* name, i32 C::*member) : CValueField(name, 0), m_member(member) {}
    u32 GetKind() const override { return kFieldText; }
    void GetValue(const IObject* object, void* value) const override {
        // A value without a name reads as an empty text and not as a null pointer.
        const char* name = ShopItemNames::ToName(EShopItemType(static_cast<const C*>(object)->*m_member));
        *static_cast<const char**>(value) = name ? name : "";
    }
    void SetValue(IObject* object, const void* value) const override {
        const char* text = *static_cast<const char* const*>(value);
        const SEnumTable& t = ShopItemNames::kTable;
        for (u32 i = 0; text && i < t.count; ++i)
            if (std::strcmp(t.names[i].name, text) == 0) static_cast<C*>(object)->*m_member = i32(t.names[i].value);
    }

private:
    i32 C::*m_member;
};

// The member pointers belong to CQBTVShopMenu, so the same declaration can be used for a type
// derived from it.
void DeclareShopFields(FieldList& f) {
    f.PushBack(new TShopItemTypeField<CQBTVShopMenu>("Shop Item Type", &CQBTVShopMenu::m_eShopItemType));
    f.PushBack(new TCurrencyListField<CQBTVShopMenu, CQBTVShopMenu::kMaxCurrencies>(
        "Currency Types", &CQBTVShopMenu::m_aCurrencyTypes, &CQBTVShopMenu::m_uCurrencyCount));
    Fields::Text(f, "Option Class", &CQBTVShopMenu::m_szOptionClass);
}

void ShowPurchaseFailed() {
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign("STR_PURCHASEFAILED_TITLE");
    request.message.Assign("STR_PURCHASEFAILED_MESSAGE");
    request.AddOptionById(DialogOptions::kOk);
    Show(request);
}

// Yields 0 until the superstar level has been received. Until then an item with unlock level 3
// counts as locked, while one with level 0 stays open because 0 < 0 is false.
i32 SuperstarLevel(const CPlayer* player) {
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar && superstar->IsLevelReceived() ? i32(superstar->GetStatus()) : 0;
}

bool IsLocalPlayerAtIndex(i32 index) {
    const CGamePlayers* players = CGamePlayers::Get();
    return players && players->IsPlayerLocal(index);
}

// The primary user's player has a superstar record that is set up and at
// least at the level.
bool IsSuperstarLevelReached(i32 level) {
    // Stricter than SuperstarLevel: without a received level the answer is false even for level 0.
    // It also asks about the primary user's player, not the one at the menu's port.
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (!players || user == CPlayerServices::kNoUser) return false;
    const CPlayer* player = players->FindPlayerByUserID(user);
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // Both sides are widened to i64 so that the comparison is signed and loses no bits.
    return superstar && superstar->IsLevelReceived() && i64(superstar->GetStatus()) >= i64(level);
}

void PostNoPayload(const char* event) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), EventArgNone);
}

}  // namespace

// The derived shop pages name this type as their parent; those with nothing of their own to
// declare pass DeclareNoFields.
ENGINE_REGISTER_TYPE(CQBTVShopMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVShopMenu>, &DeclareShopFields);
ENGINE_REGISTER_TYPE(CVantaPowerMenu, &CQBTVShopMenu::s_TypeInfo, 0, &MakeInstance<CVantaPowerMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopGuitarModifiersMenu, &CQBTVShopMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVShopGuitarModifiersMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopVantaPowerPacksMenu, &CQBTVShopMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVShopVantaPowerPacksMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVShopVantaPowerPacksConfirmationMenu, &CMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVShopVantaPowerPacksConfirmationMenu>, &DeclareNoFields);
// The in-play menu declares the shop menu's three attributes itself.
ENGINE_REGISTER_TYPE(CPlayerVantaPowerMenu, &CQBTVShopMenu::s_TypeInfo, 0, &MakeInstance<CPlayerVantaPowerMenu>,
                     &DeclareShopFields);

IQBTVShopMenuServices* IQBTVShopMenuServices::Current() { return g_services; }
void IQBTVShopMenuServices::Install(IQBTVShopMenuServices* services) { g_services = services; }

// With no item or no services the facts keep their default values, so callers get a usable record
// in each case.
SShopMenuItem QBTVShopMenuServices::Describe(const CSqlShopItemBase* item) {
    SShopMenuItem facts;
    if (item && g_services) g_services->DescribeItem(item, facts);
    return facts;
}

// Returns the first guitarist in the role list who is not the given player, or -1. With guitarists
// 0 and 1, asking for 0 gives 1; a lone guitarist gets -1, which IsEquippedForPlayer takes as
// "nobody".
i32 GetOtherGuitarPlayerIndex(i32 playerIndex) {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return -1;
    const PodArray<u32>& guitars = players->GetRoleList(kRoleGuitar);
    for (u32 i = 0; i < guitars.Count(); ++i)
        if (i32(guitars[i]) != playerIndex) return i32(guitars[i]);
    return -1;
}

// ---------------------------------------------------------------- the base

CQBTVShopMenu::CQBTVShopMenu() = default;

CQBTVShopMenu::~CQBTVShopMenu() {
    // Ends platform commerce if this page had it switched on; otherwise the call changes nothing.
    SetCommerceActive(false);
    if (g_services) g_services->CancelShopQuery(m_ItemCollection);
    m_aFilteredItems.clear();
    m_uCurrencyCount = 0;
    // The options point at the items the cancel just freed.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (CShopMenuOption* o = ShopOption(GetOption(i))) o->ClearShopItem();
}

IInventory* CQBTVShopMenu::GetCurrentInventory() const { return InventoryCache::GetInventory(); }
IBankBalance* CQBTVShopMenu::GetCurrentBankBalance() const { return BankBalanceCache::GetBankBalance(); }

i32 CQBTVShopMenu::FirstStackPort() const { return owner ? owner->GetStack(0).port : 0; }

// Finds the player by the input port of the first menu stack, not by player index. Null without
// players or when nobody holds that port.
CPlayer* CQBTVShopMenu::FirstStackPlayer() const {
    const CGamePlayers* players = CGamePlayers::Get();
    return players ? players->FindPlayerByInputPort(FirstStackPort()) : nullptr;
}

// Tells the service about changes only, so repeated calls with the same value are harmless and the
// flag matches what was last reported. With platform commerce off, neither the service nor the
// flag is touched.
void CQBTVShopMenu::SetCommerceActive(bool active) {
    if (!g_services || !g_services->IsPlatformCommerceEnabled() || active == m_bCommerceActive) return;
    g_services->SetCommerceShopActive(active);
    m_bCommerceActive = active;
}

// Every option is hidden, but only shop options have an item to let go. The options themselves
// remain in the menu for GetOrCreateOption to reuse.
void CQBTVShopMenu::ResetOptionItems() {
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (CShopMenuOption* o = ShopOption(GetOption(i))) o->ClearShopItem();
    for (u32 i = 0; i < GetOptionCount(); ++i) SetFlag(GetOption(i), CMenuOption::kVisible, false);
}

void CQBTVShopMenu::QueryItems() {
    {
        std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
        // A load already under way is left to finish, and its completion will fill the page.
        if (m_ItemCollection.pending) return;
    }
    // Cleared before the cancel frees the items, so that code asking whether they are loaded stops
    // using them.
    m_bItemsLoaded = false;
    if (g_services) g_services->CancelShopQuery(m_ItemCollection);
    // Follows the cancel at once, since the options still point at the items it freed.
    ResetOptionItems();
    {
        std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
        // Both fields are set before the query starts, because the service receives only the
        // collection and reports back through this completion.
        m_ItemCollection.kind = m_eShopItemType;
        m_ItemCollection.completion = CShopMenuItemCollection::Completion(this, &CQBTVShopMenu::OnShopItemsQueried);
    }
    if (g_services) g_services->QueryShopItems(m_ItemCollection);
}

// Runs when the query ends, 0 meaning success. The lock is held throughout because the items are
// read all the way down. A failed query and an empty page end the same way, in the unavailable
// dialog.
void CQBTVShopMenu::OnShopItemsQueried(i32 result) {
    std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
    m_bItemsLoaded = result == 0;
    if (m_bItemsLoaded) {
        ResetOptionItems();
        RefreshItems(m_ItemCollection.items);
    }
    // The base version is called by name, since the shop menu's own would start the next query
    // from here.
    CMenu::PopulateOptions(0);
    UpdateOptions(0);
    RefreshHighlight(0, false);
    // Counted after UpdateOptions because the guitar upgrades page creates and shows its options
    // there, not in RefreshItems. Counting earlier would make that page look empty.
    u32 visible = 0;
    for (u32 i = 0; i < GetOptionCount(); ++i) visible += GetOption(i)->HasFlag(CMenuOption::kVisible) ? 1 : 0;
    if (visible != 0 && m_bItemsLoaded) {
        IMenuRenderData* render = GetRenderData();
        // A page already on screen, as after an inventory update, keeps its state and gets no
        // second intro.
        if (render && render->IsVisible()) return;
        if (render) render->SetVisible(true);
        // The intro that PlayIntro held back. It goes through a method that derived pages replace
        // when their movie needs more than the base intro.
        PlayDeferredIntro(enteredFrom, 0);
        return;
    }
    ShowShopUnavailable(0, FirstStackPort());
}

void CQBTVShopMenu::ShowShopUnavailable(u32 playerIndex, i32 port) {
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign("STR_DIALOG_TITLE_ERROR");
    request.message.Assign("PLT_STR_QBTV_SHOP_CURRENTLY_UNAVAILABLE");
    request.AddOptionById(DialogOptions::kOk);
    request.defaultOption = DialogOptions::kOk;
    // The answer takes the player from once the visit is over, back out of the page, using the
    // player stored in the request below.
    request.resultCallback = DialogResultFn(this, &CQBTVShopMenu::OnShopUnavailableAnswer);
    request.player = playerIndex;
    request.port = port;
    Show(request);
}

void CQBTVShopMenu::OnShopUnavailableAnswer(CDialogRequest* request, u32) {
    if (owner) owner->Back(request ? i32(request->player) : 0);
}

// A cancelled dialog is ignored even if it carries the right option. A null request is accepted
// and stands for player 0.
void CQBTVShopMenu::GoToVantaCashMenu(CDialogRequest* request, u32 option) {
    if ((request && request->cancelled) || option != kGoToVantaCashOption) return;
    const HashName name("QBTVVantaCashMenu");
    // The page must list a transition to that menu; if it does not, nothing happens.
    if (SMenuReference* record = FindTransition(name)) {
        record->push = 1;
        SetPendingTransition(request ? i32(request->player) : 0, name);
    }
}

// Keeps the positions of the items that can be bought. Filling from m_uFirstVisible, not from 0,
// preserves the scroll position when the items are loaded again after a purchase.
void CQBTVShopMenu::RefreshItems(const std::vector<CSqlShopItemBase*>& items) {
    m_aFilteredItems.clear();
    for (u32 i = 0; i < items.size(); ++i)
        if (items[i] && Facts(items[i]).purchasable) m_aFilteredItems.push_back(i);
    FillVisibleOptions(m_uFirstVisible, items);
    UpdateScrollBarOffset();
}

// Puts one window of the filtered list on the options and settles what waited for new items: the
// equip offer for a finished purchase, the item counts and the highlight. Paging calls it as well,
// with the items already loaded.
void CQBTVShopMenu::FillVisibleOptions(u32 first, const std::vector<CSqlShopItemBase*>& items) {
    const CPlayer* player = FirstStackPlayer();
    IInventory* inventory = GetCurrentInventory();
    IBankBalance* bank = GetCurrentBankBalance();
    u32 filled = 0;
    u32 rows = 0;
    // rows counts the entries looked at and filled the options used. An entry without an item
    // raises only the first, so the visible options have no gaps.
    for (; first + rows < m_aFilteredItems.size() && rows < kWindow; ++rows) {
        const u32 at = m_aFilteredItems[first + rows];
        CSqlShopItemBase* item = at < items.size() ? items[at] : nullptr;
        if (!item) continue;
        CShopMenuOption* option = GetOrCreateOption(filled);
        if (!option) continue;
        ++filled;
        option->SetShopItem(item);
        option->SetInventoryAndBankBalance(inventory, bank);
        ApplyLevelLock(item, option, player);
        const SShopMenuItem facts = Facts(item);
        // Recognises a purchase that has gone through. If item 40 was picked while its owned
        // quantity was 0 and now shows 1, the player is offered to equip it, and the pending id is
        // cleared so that the offer comes once. An item owned beforehand brings no offer.
        if (m_uPendingPurchaseId != kNoItem && m_uPendingPurchaseId == facts.id && !m_bPendingPurchaseOwned &&
            facts.ownedQuantity != 0) {
            if (g_services) g_services->OfferEquip(item);
            m_uPendingPurchaseId = kNoItem;
            m_bPendingPurchaseOwned = false;
        }
    }
    // Reached the end of the list before the window was full, so options beyond the filled ones
    // are cut off.
    if (rows < kWindow) TruncateOptions(filled);

    // Owned adds up quantities while the second number counts items: purchasable items held 3, 0
    // and 1 times give 4 and 3. Both cover the whole list and not only the window.
    u32 owned = 0;
    m_uPurchasableCount = 0;
    for (const CSqlShopItemBase* item : items) {
        if (!item) continue;
        const SShopMenuItem facts = Facts(item);
        if (!facts.purchasable) continue;
        ++m_uPurchasableCount;
        owned += u32(facts.ownedQuantity);
    }
    const FlashKit::Value quantities[2] = {FlashKit::Value::UInt(owned), FlashKit::Value::UInt(m_uPurchasableCount)};
    Invoke(this, "updateQuantities", quantities, 2);
    // Two items to a row, rounded up, so 5 items give 3 scroll bar rows.
    InvokeUInt(this, "SetNumberOfScrollbarItems", (m_uPurchasableCount + 1) / 2);

    // A page opened for a particular item moves its highlight there once. A forced highlight takes
    // precedence, and an item that is not among the options falls back to option 0.
    if (m_iPendingHighlight == -1 && m_uFocusItemId != kNoItem) {
        u32 index = 0;
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            const CShopMenuOption* o = ShopOption(GetOption(i));
            if (o && o->GetShopItem() && Facts(o->GetShopItem()).id == m_uFocusItemId) {
                index = i;
                break;
            }
        }
        CMenu::OnOptionHighlighted(i32(index), 0, false);
        CMenu::PopulateOptions(0);
        SetHighlightedOption(0, i32(index), false);
        if (index != 0) UnhighlightOption(index - 1);
        m_uFocusItemId = kNoItem;
    } else if (m_iPendingHighlight != -1) {
        // The highlight stored by ForceHighlightedOption is applied only now, when the options it
        // refers to have been filled, and then reset to -1.
        const i32 index = m_iPendingHighlight;
        CMenu::OnOptionHighlighted(index, 0, false);
        CMenu::PopulateOptions(0);
        SetHighlightedOption(0, index, false);
        if (index != 0) UnhighlightOption(0);
        m_iPendingHighlight = -1;
    }
}

// The scroll bar counts rows, not items: cursor 5 lies in row 5 / 2 = 2, counting from 0.
void CQBTVShopMenu::UpdateScrollBarOffset() { InvokeUInt(this, "SetScrollBarOffset", m_uCursor / 2); }

void CQBTVShopMenu::UnhighlightOption(u32 index) { InvokeUInt(this, "unhighlightOption", index); }

void CQBTVShopMenu::ApplyLevelLock(const CSqlShopItemBase* item, CShopMenuOption* option, const CPlayer* player) {
    // Without a player or statistics there is no level to compare, and the option's lock is left
    // as it is.
    if (!option || !player || !CPlayerStatistics::Of(player)) return;
    const i32 unlock = Facts(item).unlockLevel;
    // Reaching the level is enough: level 5 opens an item with unlock level 5, level 4 does not.
    // The flag is written both ways, so a lock set earlier for another reason is lifted here when
    // the level suffices.
    const bool locked = SuperstarLevel(player) < unlock;
    SetFlag(option, CMenuOption::kLocked, locked);
    if (locked) option->SetUnlockLevel(u32(unlock));
}

// Hands out options by index, reusing a hidden one before appending a new one. Indices have to be
// asked for in rising order, because a new option goes to the end whatever index was given.
CShopMenuOption* CQBTVShopMenu::GetOrCreateOption(u32 index) {
    CShopMenuOption* option = nullptr;
    if (index < GetOptionCount()) {
        CMenuOption* held = GetOption(index);
        SetFlag(held, CMenuOption::kVisible, true);
        return ShopOption(held);
    }
    option = CreateOption();
    if (!option) return nullptr;
    AddOption(option);
    SetFlag(option, CMenuOption::kVisible, true);
    return option;
}

CShopMenuOption* CQBTVShopMenu::CreateOption() {
    return QBTVShopPages::MakeOption(m_szOptionClass.c_str(), this);
}

i32 CQBTVShopMenu::CompareOptionsByLock(const CMenuOption* a, const CMenuOption* b) {
    // Unlocked options go ahead of locked ones, and a lower unlock level ahead of a higher one.
    // Two unlocked options give 1 both ways round, so neither precedes the other and a stable sort
    // keeps their order.
    const bool aLocked = a->HasFlag(CMenuOption::kLocked);
    const bool bLocked = b->HasFlag(CMenuOption::kLocked);
    if (!aLocked && bLocked) return -1;
    if (aLocked && bLocked) {
        const auto* qa = dynamic_cast<const CQBLiveMenuOption*>(a);
        const auto* qb = dynamic_cast<const CQBLiveMenuOption*>(b);
        // An option of another class has no unlock level and counts as 0.
        const u32 la = qa ? qa->GetUnlockLevel() : 0;
        const u32 lb = qb ? qb->GetUnlockLevel() : 0;
        return la <= lb ? -1 : 1;
    }
    return 1;
}

bool CQBTVShopMenu::IsEquippedForPlayer(i32 playerIndex, const IInventory* inventory, const CSqlShopItemBase* item) {
    // A negative index is accepted so that the result of GetOtherGuitarPlayerIndex can be passed
    // straight in. A player who is not local counts as not having the item equipped.
    if (playerIndex < 0 || !inventory || !item || !IsLocalPlayerAtIndex(playerIndex)) return false;
    return inventory->IsItemEnabled(*item, playerIndex);
}

void CQBTVShopMenu::Update(f32 dt, i32 player) { CMenu::Update(dt, player); }

void CQBTVShopMenu::PopulateOptions(i32 player) {
    // QueryItems returns early when a query is pending, so the options are cleared here to cover
    // that case too.
    ResetOptionItems();
    QueryItems();
    CMenu::PopulateOptions(player);
}

void CQBTVShopMenu::UpdateOptions(i32 player) { CMenu::UpdateOptions(player); }

// Starts the visit at the top of the list, announces the open shop to the services and binds the
// update callbacks before the base menu is entered. OnExit takes these steps back.
void CQBTVShopMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_uCursor = 0;
    m_uFirstVisible = 0;
    // Platform commerce is switched on only for the page that sells vanta cash.
    if (m_eShopItemType == kVantaCashPack) SetCommerceActive(true);
    if (g_services) g_services->SetShopMenuOpen(true);
    m_BankBalanceCallback.Bind(CEventCallback::Callback(this, &CQBTVShopMenu::OnBankBalanceUpdated), true);
    m_InventoryCallback.Bind(CEventCallback::Callback(this, &CQBTVShopMenu::OnInventoryUpdated), true);
    if (IsMenuPlayer(player)) highlight[player] = 0;
    CMenu::OnEnter(fromMenu, player);
    RefreshBalanceText(player);
    // The page stays hidden until OnShopItemsQueried has options to show.
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
}

// Leaves the items on the options, because the outro still has to play with them; OnOutroComplete
// drops them afterwards.
void CQBTVShopMenu::OnExit(CMenu* toMenu, i32 player) {
    m_aFilteredItems.clear();
    if (m_eShopItemType == kVantaCashPack) SetCommerceActive(false);
    if (g_services) g_services->SetShopMenuOpen(false);
    m_BankBalanceCallback.Unbind();
    m_InventoryCallback.Unbind();
    CMenu::OnExit(toMenu, player);
}

void CQBTVShopMenu::PlayIntro(CMenu*, i32) {}

void CQBTVShopMenu::PlayDeferredIntro(CMenu* fromMenu, i32 player) { CMenu::PlayIntro(fromMenu, player); }

void CQBTVShopMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    CMenu::OnOutroComplete(nextMenu, player);
    // The options let go of their items before the cancel frees them.
    ResetOptionItems();
    if (g_services) g_services->CancelShopQuery(m_ItemCollection);
}

void CQBTVShopMenu::ForceHighlightedOption(i32 player, i32 index) {
    CMenu::ForceHighlightedOption(player, index);
    // Kept for the next FillVisibleOptions, which applies it to the filled options. The paging in
    // HandleInput relies on this.
    m_iPendingHighlight = index;
}

// Only the play token and vanta cash pages have a balance to show; the other kinds send an empty
// text. A missing inventory or bank counts as 0.
void CQBTVShopMenu::RefreshBalanceText(i32) {
    CFixedString<128> text;
    if (m_eShopItemType == kPlayTokensPack) {
        const IInventory* inventory = GetCurrentInventory();
        text = FillCount(CFrontEndController::Translate("STR_X_PLAY_TOKENS_REMAINING"),
                         inventory ? i64(inventory->GetPlayTokens()) : 0);
    } else if (m_eShopItemType == kVantaCashPack) {
        const IBankBalance* bank = GetCurrentBankBalance();
        text = FillCount(CFrontEndController::Translate("STR_X_VANTA_CASH_REMAINING"),
                         bank ? i64(bank->GetBalance(kVantaCashIndex)) : 0);
    }
    const FlashKit::Value v(text.c_str());
    Invoke(this, "refreshBalanceText", &v, 1);
}

void CQBTVShopMenu::OnBankBalanceUpdated() {
    // A new balance changes what the options show but not which items are for sale, so the options
    // are updated without a query.
    UpdateOptions(0);
    RefreshBalanceText(0);
}

void CQBTVShopMenu::OnInventoryUpdated() {
    QueryItems();
    RefreshBalanceText(0);
}

// Decides how the chosen item is bought. Vanta cash goes to the platform's store, token packs and
// priced items get a purchase dialog, and a free item is queued directly. Packs that would pass
// the item's maximum end here without a dialog.
void CQBTVShopMenu::OnOptionSelected(i32 index, i32 player) {
    // False without services. The uses of g_services further down need no test of their own
    // because a shop that is not ready returns before them.
    const bool ready = g_services && g_services->IsMarketplaceReady();
    CShopMenuOption* option = index >= 0 ? ShopOption(GetOption(u32(index))) : nullptr;
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    CMenu::OnOptionSelected(index, player);
    if (GetOptionCount() == 0 || !ready) {
        ShowPurchaseFailed();
        return;
    }
    if (!item) return;
    const SShopMenuItem facts = Facts(item);
    // FillVisibleOptions compares these two with the reloaded items to tell whether this purchase
    // has gone through.
    m_uPendingPurchaseId = facts.id;
    m_bPendingPurchaseOwned = facts.ownedQuantity != 0;
    const DialogResultFn toVantaCash(this, &CQBTVShopMenu::GoToVantaCashMenu);
    const i32 port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;

    if (facts.type == kVantaCashPack) {
        if (!g_services->IsPlatformCommerceEnabled()) {
            ShowShopUnavailable(IsMenuPlayer(player) ? u32(player) : 0, port);
            return;
        }
        const IBankBalance* bank = GetCurrentBankBalance();
        const i64 balance = bank ? bank->GetBalance(kVantaCashIndex) : 0;
        // The pack must fit under the maximum: with a maximum of 1000 and a pack of 100, a balance
        // of 900 still buys and 901 does not. The subtraction is done in i64 so that it cannot
        // overflow.
        if (!facts.purchasable || balance > i64(facts.maxQuantity) - facts.packSize) return;
        g_services->BuildPurchaseDialog(item, DialogResultFn(), true);
        return;
    }
    if (facts.type == kPlayTokensPack) {
        const IInventory* inventory = GetCurrentInventory();
        const i64 tokens = inventory ? i64(inventory->GetPlayTokens()) : 0;
        // The same limit as for vanta cash, measured against the play tokens held.
        if (!facts.purchasable || tokens > i64(facts.maxQuantity) - facts.packSize) return;
        Show(g_services->BuildPurchaseDialog(item, toVantaCash, false));
        return;
    }
    // There is no price to confirm, so no purchase dialog is shown. An item already owned gets a
    // notice instead of a second purchase.
    if (option->IsFree()) {
        if (facts.ownedQuantity != 0) {
            g_services->ShowAlreadyOwnedDialog(item);
            return;
        }
        const CGamePlayers* players = CGamePlayers::Get();
        const CPlayer* selecting = players ? players->FindPlayerByInputPort(port) : nullptr;
        // The purchase needs the index of the player at this port, which need not equal the menu
        // slot. The slot is used only if no player is found.
        const i32 playerIndex = selecting ? selecting->GetPlayerIndex() : player;
        g_services->QueuePurchase(playerIndex, facts.coinsSkuId, facts.id, facts.type, 0, 1);
        return;
    }
    Show(g_services->BuildPurchaseDialog(item, toVantaCash, false));
}

// The list is longer than the window, so near an edge the window moves by one row of two while the
// highlight stays inside it. Other moves only advance the cursor and leave the highlight to the
// base handler.
void CQBTVShopMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player) || !m_bPagedScrolling) {
        CMenu::HandleInput(input, player, touch);
        return;
    }
    const u32 h = highlight[player];
    // Stands for 0 on an empty list, where size minus one would wrap round to a huge number.
    const u32 last = m_aFilteredItems.empty() ? 0 : u32(m_aFilteredItems.size() - 1);
    if (input->code == SMenuInput::kPrevious) {
        // Worked out before the cursor changes, as it compares the old cursor with the highlight.
        // At option 2 with cursor 6 the window goes from 4 to 2, the cursor to 5 and the highlight
        // to 3, and 2 + 3 is again 5.
        const bool moves = h <= 2 && m_uCursor != h;
        if (moves) m_uFirstVisible = m_uCursor >= 2 + h ? m_uCursor - 2 - h : 0;
        if (m_uCursor != 0) --m_uCursor;
        UpdateScrollBarOffset();
        if (moves) {
            ForceHighlightedOption(player, 3);
            FillVisibleOptions(m_uFirstVisible, m_ItemCollection.items);
            // The move is done, so the code is cleared to keep the base handler from moving the
            // highlight once more.
            input->code = SMenuInput::kNone;
        }
    } else if (input->code == SMenuInput::kNext) {
        // The sum is the entry just past the window. With 8 options, highlight and cursor at 5 and
        // 12 items, 8 < 12 holds: the window starts at 2, the cursor becomes 6 and the highlight
        // 4.
        const bool moves = h > 4 && GetOptionCount() - h + m_uCursor < m_aFilteredItems.size();
        if (moves) m_uFirstVisible = m_uCursor + 2 - h;
        if (m_uCursor < last) ++m_uCursor;
        UpdateScrollBarOffset();
        if (moves) {
            ForceHighlightedOption(player, 4);
            FillVisibleOptions(m_uFirstVisible, m_ItemCollection.items);
            input->code = SMenuInput::kNone;
        }
    }
    CMenu::HandleInput(input, player, touch);
}

// ---------------------------------------------------------------- the guide's vanta power menu

void CVantaPowerMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (IsMenuPlayer(player)) highlight[player] = 0;
    CQBTVShopMenu::OnEnter(fromMenu, player);
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
}

void CVantaPowerMenu::PlayIntro(CMenu*, i32) {}

// Lists all matching items at once instead of a window, marks the power the player has equipped,
// plays the held-back intro and finally sorts the options. Without a player on the first port the
// index is -1 and no level locks are set.
void CVantaPowerMenu::RefreshItems(const std::vector<CSqlShopItemBase*>& items) {
    const CPlayer* player = FirstStackPlayer();
    const i32 p = player ? player->GetPlayerIndex() : -1;
    IInventory* inventory = GetCurrentInventory();
    IBankBalance* bank = GetCurrentBankBalance();
    const SEnabledItem* equipped = inventory ? inventory->FindEnabledItemOfType(kVantaPower, p) : nullptr;
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* owner0 = players ? players->GetPlayerAtIndex(p) : nullptr;
    u32 filled = 0;
    u32 owned = 0;
    for (CSqlShopItemBase* item : items) {
        if (!item) continue;
        const SShopMenuItem facts = Facts(item);
        // A consumable that is not for sale is left out; a power that is not consumable is listed
        // either way.
        if (!facts.purchasable && facts.consumable) continue;
        CShopMenuOption* option = GetOrCreateOption(filled);
        if (!option) continue;
        ++filled;
        option->SetShopItem(item);
        option->SetInventoryAndBankBalance(inventory, bank);
        option->SetEquipped(equipped && equipped->m_iItemId == facts.id);
        if (owner0 && CPlayerStatistics::Of(owner0)) {
            const bool locked = SuperstarLevel(owner0) < facts.unlockLevel;
            SetFlag(option, CMenuOption::kLocked, locked);
            if (locked) option->SetUnlockLevel(u32(facts.unlockLevel));
        }
        owned += u32(facts.ownedQuantity);
    }
    // The second number is the length of the whole list here, while the base page counts only what
    // can be bought.
    const FlashKit::Value quantities[2] = {FlashKit::Value::UInt(owned), FlashKit::Value::UInt(u32(items.size()))};
    Invoke(this, "updateQuantities", quantities, 2);
    IMenuRenderData* render = GetRenderData();
    if (render && !render->IsVisible()) {
        render->SetVisible(true);
        CMenu::PlayIntro(enteredFrom, 0);
    }
    // Sorting comes after the loop because it depends on the lock flags and unlock levels set
    // there. All options take part, including any that hold no item.
    if (GetOptionCount() > 1) {
        std::vector<CMenuOption*> order;
        for (u32 i = 0; i < GetOptionCount(); ++i) order.push_back(GetOption(i));
        std::stable_sort(order.begin(), order.end(),
                         [](const CMenuOption* a, const CMenuOption* b) { return CompareOptionsByLock(a, b) < 0; });
        ReorderOptions(order.data(), u32(order.size()));
    }
}

void CVantaPowerMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // The legend is rebuilt on each highlight, since its contents may depend on the option.
    ClearLegend();
    SetupLegend(player);
    ActivateHeaderAndLegend(player);
}

// The store option leads to the packs page; any other option equips its power for the player at
// this port. A power that cannot be used is passed over without a message.
void CVantaPowerMenu::OnOptionSelected(i32 index, i32 player) {
    const CGamePlayers* players = CGamePlayers::Get();
    const i32 port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    const CPlayer* selecting = players ? players->FindPlayerByInputPort(port) : nullptr;
    const i32 p = selecting ? selecting->GetPlayerIndex() : player;
    CMenu::OnOptionSelected(index, player);
    CMenuOption* chosen = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!chosen) return;
    // Handled before the test for loaded items, so the way to the store is open even while a query
    // is running.
    if (chosen->id == HashName(kStoreOption)) {
        // Normally the packs page is pushed as a transition of this menu. With a guide dialog
        // pending, the guide is asked to open it by the path of menus instead, whose end is marked
        // by the null entry.
        if (!g_services || !g_services->GuideHasPendingDialog()) {
            const HashName name(kPacksMenu);
            if (SMenuReference* record = FindTransition(name)) {
                record->push = 1;
                if (IsMenuPlayer(player)) SetPendingTransition(player, name);
            }
        } else {
            const char* const path[] = {"ShopOverviewMenu", "QBTVShopMyGuitarMenu", kPacksMenu, nullptr};
            g_services->ShowGuide(p, path);
        }
        return;
    }
    if (!AreItemsLoaded()) return;
    CShopMenuOption* option = ShopOption(chosen);
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    if (!item) return;
    IInventory* inventory = GetCurrentInventory();
    const SShopMenuItem facts = Facts(item);
    bool allowed = true;
    // A consumable needs at least one use left and must not be enabled for another local
    // guitarist. If player 1 on the same machine has it enabled, player 0 is refused even with 2
    // in stock. Powers that are not consumable are exempt from both.
    const i32 other = GetOtherGuitarPlayerIndex(p);
    if (other >= 0 && IsLocalPlayerAtIndex(other))
        allowed = !(inventory && inventory->IsItemEnabled(*item, other));
    allowed = facts.consumable ? allowed && facts.ownedQuantity != 0 : true;
    if (!allowed || !inventory) return;
    inventory->EnableItem(*item, p, false);
    // The power is enabled by now; with a guide dialog pending only the redrawing of the marks is
    // skipped.
    if (g_services && g_services->GuideHasPendingDialog()) return;
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CShopMenuOption* o = ShopOption(GetOption(i));
        if (!o) continue;
        // Comparing each option with the chosen one sets one mark and clears the rest in a single
        // pass. The movie is told once, after the last option.
        o->SetEquipped(o == option);
        if (FlashKit::Value* as = o->GetASObject(); as && as->IsObject())
            as->SetMember("m_bEquipped", FlashKit::Value(o == option));
    }
    Invoke(this, "UpdateItems");
}

// Adds the quick-buy button to the base handling: it buys one pack of the highlighted power with
// coins and opens no dialog.
void CVantaPowerMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CQBTVShopMenu::HandleInput(input, player, touch);
    if (!input || input->code != u32(CPlayerVantaPowerMenu::kCodeQuickBuy) || !IsMenuPlayer(player)) return;
    if (!g_services || !g_services->IsMarketplaceReady() || !AreItemsLoaded()) return;
    // The cast also filters out options without a pack, such as one that does not stand for a
    // power.
    auto* option = dynamic_cast<CVantaPowerPackMenuOption*>(GetOption(highlight[player]));
    if (!option) return;
    // An option that cannot be bought answers with the locked sound, while the later refusals are
    // silent.
    if (!option->HasFlag(CMenuOption::kAvailable) || option->HasFlag(CMenuOption::kLocked)) {
        if (IMenuAudioData* audio = GetAudioData()) audio->OnNavigation(SMenuInput::kLocked);
        return;
    }
    CSqlShopItemBase* item = option->GetShopItem();
    const SShopMenuItem facts = Facts(item);
    const IBankBalance* bank = GetCurrentBankBalance();
    const i64 coins = bank ? bank->GetBalance(kCoinsIndex) : 0;
    // Price and space are both checked: with a maximum of 99 and a pack of 5, 94 owned still
    // allows the purchase and 95 does not.
    if (!item || !facts.vantaPowerPack || !facts.consumable || i64(facts.coinsPrice) > coins ||
        facts.ownedQuantity > facts.maxQuantity - facts.packSize)
        return;
    if (IMenuAudioData* audio = GetAudioData()) audio->OnNavigation(SMenuInput::kSelect);
    const CGamePlayers* players = CGamePlayers::Get();
    const i32 port = owner ? owner->GetStack(player).port : 0;
    const CPlayer* selecting = players ? players->FindPlayerByInputPort(port) : nullptr;
    const i32 p = selecting ? selecting->GetPlayerIndex() : player;
    g_services->QueueCoinPurchase(p, facts.coinsSkuId, facts.id, facts.type, facts.coinsPrice, 1);
    PostNoPayload(kPurchasedEvent);
}

void CVantaPowerMenu::OnInventoryUpdated() {
    QueryItems();
    RefreshBalanceText(0);
}

// ---------------------------------------------------------------- the player vanta power menu

u32 CPlayerVantaPowerMenu::s_uOpenCount = 0;

CPlayerVantaPowerMenu::CPlayerVantaPowerMenu() = default;

CPlayerVantaPowerMenu::~CPlayerVantaPowerMenu() {
    // The event manager may already have shut down when the menu is destroyed, so it is asked
    // before each call. Removing the delegates matters because they point at this object.
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kItemEnabledEvent, EventDelegate(this, &CPlayerVantaPowerMenu::OnInventoryItemEnabled));
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kStatsReadyEvent, EventDelegate(this, &CPlayerVantaPowerMenu::OnSuperstarStatsReady));
    m_bSubscribed = false;
    if (CGame* game = CGame::GetInstance()) game->ClearPlayerVantaPowerMenuShown();
}

void CPlayerVantaPowerMenu::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Repeated calls do nothing. When the manager is not ready the flag keeps its value, so a
    // later call can still subscribe.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate enabled(this, &CPlayerVantaPowerMenu::OnInventoryItemEnabled);
    const EventDelegate stats(this, &CPlayerVantaPowerMenu::OnSuperstarStatsReady);
    if (on) {
        events.Subscribe(kItemEnabledEvent, enabled);
        events.Subscribe(kStatsReadyEvent, stats);
    } else {
        events.Unsubscribe(kItemEnabledEvent, enabled);
        events.Unsubscribe(kStatsReadyEvent, stats);
    }
    m_bSubscribed = on;
}

void CPlayerVantaPowerMenu::Update(f32 dt, i32 player) {
    CQBTVShopMenu::Update(dt, player);
    // Counts the delay down and stops at exactly 0, the value at which HandleInput starts to
    // accept input.
    if (m_fInputDelay > 0.0f) {
        m_fInputDelay -= dt;
        if (m_fInputDelay < 0.0f) m_fInputDelay = 0.0f;
    }
}

// Stays empty, so the places that clear the legend and call this end up with a bare one.
void CPlayerVantaPowerMenu::SetupLegend(i32) {}

void CPlayerVantaPowerMenu::PlayIntro(CMenu*, i32) {}

void CPlayerVantaPowerMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // An invalid player falls back to slot 0. The slot is stored because event and query callbacks
    // bring no player with them.
    const i32 s = IsMenuPlayer(player) ? player : 0;
    highlight[s] = 0;
    m_nSlot = u32(s);
    // All options are created before the base menu is entered and kept hidden until items fill
    // them. Pending quantities from an earlier opening are reset on the way.
    for (u32 i = 0; i < kOptions; ++i) {
        CShopMenuOption* option = GetOrCreateOption(i);
        SetFlag(GetOption(i), CMenuOption::kVisible, false);
        if (auto* pack = dynamic_cast<CVantaPowerPackMenuOption*>(option)) pack->SetPendingQuantity(0);
    }
    CQBTVShopMenu::OnEnter(fromMenu, s);
    const CGamePlayers* players = CGamePlayers::Get();
    const i32 port = owner ? owner->GetStack(s).port : 0;
    if (const CPlayer* p = players ? players->FindPlayerByInputPort(port) : nullptr) m_nPlayerIndex = p->GetPlayerIndex();
    if (m_nPlayerIndex == 1) {
        const FlashKit::Value args[2] = {FlashKit::Value::UInt(1), FlashKit::Value::UInt(2)};
        Invoke(this, "setPlayerNum", args, 2);
    }
    Subscribe(true);
    // Only a menu opened directly starts the countdown; coming back from another menu does not
    // start it again.
    if (!fromMenu) Invoke(this, "startCountDownTimer");
    // Null stands for "nothing chosen yet", which makes ApplySelectionOnExit pick a power when the
    // menu closes.
    m_pEquippedItem = nullptr;
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
    ClearLegend();
    ActivateHeaderAndLegend(s);
    // The count is shared by all instances, so with two players' menus open the services learn of
    // the closing only when the second one has gone.
    ++s_uOpenCount;
    if (g_services) g_services->SetVantaPowerMenuOpen(true);
    m_fInputDelay = kInputDelay;
    if (CGame* game = CGame::GetInstance()) game->SetPlayerVantaPowerMenuShown();
}

// The callbacks are removed before the selection is applied, so an update arriving because of it
// does not start a new query. The selection comes before the base exit, while the options still
// hold their items.
void CPlayerVantaPowerMenu::OnExit(CMenu* toMenu, i32 player) {
    Subscribe(false);
    m_InventoryCallback.Unbind();
    ApplySelectionOnExit(player);
    // Guards the unsigned count against wrapping below 0 if an exit comes without a matching
    // entry.
    if (s_uOpenCount) --s_uOpenCount;
    if (s_uOpenCount == 0 && g_services) g_services->SetVantaPowerMenuOpen(false);
    CQBTVShopMenu::OnExit(toMenu, player);
    if (CGame* game = CGame::GetInstance()) game->ClearPlayerVantaPowerMenuShown();
}

void CPlayerVantaPowerMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    // Options from kRows on are second places for the same rows, so index kRows + 1 is reported to
    // the base menu as 1.
    CMenu::OnOptionHighlighted(index >= i32(kRows) ? index - i32(kRows) : index, player, touch);
    ClearLegend();
    SetupLegend(i32(m_nSlot));
    ActivateHeaderAndLegend(i32(m_nSlot));
}

void CPlayerVantaPowerMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    if (m_fInputDelay > 0.0f) {
        // Input during the opening delay is cleared and not just ignored, so that the caller does
        // not act on it either.
        input->code = SMenuInput::kNone;
        return;
    }
    CQBTVShopMenu::HandleInput(input, player, touch);
    HandleVantaPowerInput(input);
}

// Handles select and quick buy for player index 0. Whatever must not reach the normal selection
// has its code set to kNone here.
void CPlayerVantaPowerMenu::HandleVantaPowerInput(SMenuInput* input) {
    if (m_nPlayerIndex != 0 || !input) return;
    if (input->code != SMenuInput::kSelect && input->code != u32(kCodeQuickBuy)) return;
    const u32 h = highlight[m_nSlot];
    // Folds a highlight in the second half back to its row; h itself is kept, since the half
    // decides whether select means buy.
    const u32 row = h >= kRows ? h - kRows : h;
    CShopMenuOption* option = ShopOption(GetOption(row));
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    if (!item) return;
    if (input->code == u32(kCodeQuickBuy)) {
        QuickBuy(option, item);
        return;
    }
    const SShopMenuItem facts = Facts(item);
    if (facts.consumable) {
        const i32 other = GetOtherGuitarPlayerIndex(m_nPlayerIndex);
        // A consumable the other local guitarist has equipped cannot be chosen, so the select is
        // swallowed.
        if (IsEquippedForPlayer(other, GetCurrentInventory(), item)) {
            input->code = SMenuInput::kNone;
            return;
        }
        // With no uses left the power cannot be equipped. In the second half select buys a pack
        // and returns the highlight to the row; in the first half nothing more happens.
        if (facts.ownedQuantity == 0) {
            input->code = SMenuInput::kNone;
            if (h >= kRows) {
                QuickBuy(option, item);
                SetHighlightedOption(i32(m_nSlot), i32(row), false);
            }
            return;
        }
    }
    // Reached when the power itself could be used: select in the second half still means buy.
    // QuickBuy turns down a power that is not consumable.
    if (h >= kRows) {
        input->code = SMenuInput::kNone;
        QuickBuy(option, item);
        SetHighlightedOption(i32(m_nSlot), i32(row), false);
    }
}

// Returns the number of uses bought, or 0 when nothing was queued: shop not ready, items not
// loaded, not a consumable, too few coins or no room for the pack.
u32 CPlayerVantaPowerMenu::QuickBuy(CShopMenuOption* option, CSqlShopItemBase* item) {
    if (!item || !g_services || !g_services->IsMarketplaceReady() || !AreItemsLoaded()) return 0;
    const IBankBalance* bank = GetCurrentBankBalance();
    const i64 coins = bank ? bank->GetBalance(kCoinsIndex) : 0;
    const SShopMenuItem facts = Facts(item);
    const u32 pack = u32(facts.packSize);
    if (!facts.consumable || i64(facts.coinsPrice) > coins ||
        u32(facts.ownedQuantity) > u32(facts.maxQuantity) - pack)
        return 0;
    g_services->QueueCoinPurchase(m_nPlayerIndex, facts.coinsSkuId, facts.id, facts.type, facts.coinsPrice, 1);
    PostNoPayload(CVantaPowerMenu::kPurchasedEvent);
    // Keeps the next RefreshItems from pulling the highlight back to the equipped power while the
    // player is buying.
    m_bPurchaseMade = 1;
    if (auto* pack_option = dynamic_cast<CVantaPowerPackMenuOption*>(option)) {
        // The bought uses are added as pending straight away, and the balance handler is called
        // directly to update the options without waiting for its event.
        pack_option->AddPendingQuantity(pack);
        OnBankBalanceUpdated();
    }
    return pack;
}

void CPlayerVantaPowerMenu::OnOptionSelected(i32 index, i32 player) {
    // Both halves select the same power, so the index is folded to the row first.
    const i32 row = index >= i32(kRows) ? index - i32(kRows) : index;
    CMenu::OnOptionSelected(row, player);
    CShopMenuOption* option = row >= 0 ? ShopOption(GetOption(u32(row))) : nullptr;
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    IInventory* inventory = GetCurrentInventory();
    if (!item || !inventory) return;
    const SShopMenuItem facts = Facts(item);
    // The same two refusals as in HandleVantaPowerInput, needed here because a selection can
    // arrive without passing through it.
    if (facts.consumable) {
        if (IsEquippedForPlayer(GetOtherGuitarPlayerIndex(m_nPlayerIndex), inventory, item)) return;
        if (facts.ownedQuantity == 0) return;
    }
    // Records that the player has chosen, so that closing the menu does not apply the highlighted
    // power over it.
    m_pEquippedItem = item;
    inventory->EnableItem(*item, m_nPlayerIndex, false);
}

// Lists the powers the primary user's level has reached and leaves out the rest, unlike the
// guide's menu, which shows them locked. A consumable is locked when none is left or when the
// other local guitarist uses it.
void CPlayerVantaPowerMenu::RefreshItems(const std::vector<CSqlShopItemBase*>& items) {
    IInventory* inventory = GetCurrentInventory();
    IBankBalance* bank = GetCurrentBankBalance();
    const i32 other = GetOtherGuitarPlayerIndex(m_nPlayerIndex);
    // Stays at kNoItem until an inventory that is ready reports an enabled power.
    i32 equippedId = kNoItem;
    if (InventoryCache::IsInventoryReady() && inventory)
        if (const SEnabledItem* equipped = inventory->FindEnabledItemOfType(kVantaPower, m_nPlayerIndex))
            equippedId = equipped->m_iItemId;
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player0 = players ? players->GetPlayerAtIndex(0) : nullptr;
    u32 n = 0;
    for (CSqlShopItemBase* item : items) {
        if (!item) continue;
        const SShopMenuItem facts = Facts(item);
        if (!IsSuperstarLevelReached(facts.unlockLevel)) continue;
        if (facts.consumable && !facts.purchasable) continue;
        CShopMenuOption* option = GetOrCreateOption(n);
        if (!option) continue;
        // The index advances only once an option has been obtained, so the rows stay contiguous.
        const u32 index = n++;
        option->SetShopItem(item);
        option->SetInventoryAndBankBalance(inventory, bank);
        const bool usedByOther = facts.consumable && IsEquippedForPlayer(other, inventory, item);
        SetFlag(option, CMenuOption::kLocked, (facts.consumable && facts.ownedQuantity == 0) || usedByOther);
        if (auto* pack = dynamic_cast<CVantaPowerPackMenuOption*>(option)) pack->SetUsed(usedByOther);
        // Puts the highlight on the equipped power, except in the refresh after a purchase, where
        // the player's position is kept.
        if (facts.id == equippedId && !m_bPurchaseMade) SetHighlightedOption(i32(m_nSlot), i32(index), false);
        // The level lock adds to the lock above: a power not owned, or the
        // other guitarist's, stays locked whatever the level.
        if (player0) {
            const bool lockedBefore = option->HasFlag(CMenuOption::kLocked);
            ApplyLevelLock(item, option, player0);
            if (lockedBefore) SetFlag(option, CMenuOption::kLocked, true);
        }
    }
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
    CMenu::PlayIntro(enteredFrom, i32(m_nSlot));
    ClearLegend();
    SetupLegend(i32(m_nSlot));
    ActivateHeaderAndLegend(i32(m_nSlot));
    // The exception for a purchase lasts for one refresh only.
    m_bPurchaseMade = 0;
    // Brings back the options of the second half, which ResetOptionItems hid along with the
    // others. They hold no items; input on them is folded to the rows.
    for (u32 i = kRows; i < kOptions; ++i) GetOrCreateOption(i);
}

// New statistics change levels and not items, so the list is rebuilt from the items already held,
// under their lock. Without loaded items there is nothing to do, and the pending query will see
// the new levels.
void CPlayerVantaPowerMenu::OnSuperstarStatsReady(u32, u32, u32, uptr) {
    if (!AreItemsLoaded()) return;
    std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
    ResetOptionItems();
    RefreshItems(m_ItemCollection.items);
    UpdateOptions(i32(m_nSlot));
}

void CPlayerVantaPowerMenu::OnInventoryItemEnabled(u32, u32, u32, uptr) {}

// If the player chose nothing, the highlighted power is enabled on closing. A row without an item,
// or a consumable that is used up or taken by the other guitarist, gives the default power
// instead.
void CPlayerVantaPowerMenu::ApplySelectionOnExit(i32 slot) {
    if (m_pEquippedItem || !IsMenuPlayer(slot)) return;
    const u32 row = highlight[slot];
    if (row >= GetOptionCount()) return;
    IInventory* inventory = GetCurrentInventory();
    if (!inventory) return;
    const CShopMenuOption* option = ShopOption(GetOption(row));
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    if (!item) {
        inventory->LoadDefaultVantaPower(m_nPlayerIndex);
        return;
    }
    const SShopMenuItem facts = Facts(item);
    if (facts.consumable &&
        (facts.ownedQuantity == 0 || IsEquippedForPlayer(GetOtherGuitarPlayerIndex(m_nPlayerIndex), inventory, item))) {
        inventory->LoadDefaultVantaPower(m_nPlayerIndex);
        return;
    }
    inventory->EnableItem(*item, m_nPlayerIndex, false);
}

// ---------------------------------------------------------------- guitar upgrades

namespace {
// The order of these types differs from that of the inventory's record: type 14 reads field 1 and
// type 15 reads field 0. LevelOf translates between them, so the type cannot be turned into a
// field by subtraction.
constexpr i32 kModifierVantaSection = 14;
constexpr i32 kModifierBaseScore = 15;
constexpr i32 kModifierMaxMultiplier = 16;
constexpr i32 kModifierStreakCounter = 17;
// The inventory's record: base score, vanta power, max multiplier, streak.
constexpr u32 kBaseScoreField = 0;
constexpr u32 kVantaPowerField = 1;
constexpr u32 kMaxMultiplierField = 2;
constexpr u32 kStreakCounterField = 3;
}  // namespace

CQBTVShopGuitarModifiersMenu::CQBTVShopGuitarModifiersMenu() : m_ModifierTuning(&CloudConfig::Main()) {}

CQBTVShopGuitarModifiersMenu::~CQBTVShopGuitarModifiersMenu() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kChangedEvent, EventDelegate(this, &CQBTVShopGuitarModifiersMenu::OnGuitarModifierChanged));
    m_aModifierItems.clear();
}

// The names are used as they stand for the option's icon. A type not listed gets the name of a
// placeholder image.
const char* CQBTVShopGuitarModifiersMenu::IconOf(i32 type) {
    switch (type) {
        case kModifierVantaSection:
            return "VantaPowerSections";
        case kModifierBaseScore:
            return "BaseScore";
        case kModifierMaxMultiplier:
            return "MaxMultiplier";
        case kModifierStreakCounter:
            return "MultiplierThreshhold";
        default:
            return "image_not_found";
    }
}

u32 CQBTVShopGuitarModifiersMenu::LevelOf(const SGuitarModifierSettings* levels, i32 type) {
    if (!levels) return 0;
    u32 value = 0;
    switch (type) {
        case kModifierVantaSection:
            value = levels->m_auValues[kVantaPowerField];
            break;
        case kModifierBaseScore:
            value = levels->m_auValues[kBaseScoreField];
            break;
        case kModifierMaxMultiplier:
            value = levels->m_auValues[kMaxMultiplierField];
            break;
        case kModifierStreakCounter:
            value = levels->m_auValues[kStreakCounterField];
            break;
        default:
            return 0;
    }
    // A stored value above the permitted maximum is treated as no level at all and not capped.
    return value > kMaxStoredLevel ? 0 : value;
}

// Picks what to offer for each upgrade type. The first pass takes unowned items whose requirement
// is met; the second finds the last step for types with nothing left to buy. For a chain 101, 102,
// 103 with 101 owned the result is 102; with all three owned it is 103.
std::vector<CSqlShopItemBase*> CQBTVShopGuitarModifiersMenu::ChooseEntries(const std::vector<CSqlShopItemBase*>& items) {
    // Parallel to the items: null entries get a record as well, so that one index fits both lists.
    std::vector<SShopMenuItem> facts;
    for (const CSqlShopItemBase* item : items) facts.push_back(Facts(item));
    std::vector<CSqlShopItemBase*> result;
    std::vector<i32> resultTypes;
    auto ownedId = [&](i32 id) {
        for (u32 i = 0; i < items.size(); ++i)
            if (items[i] && facts[i].ownedQuantity != 0 && facts[i].id == id) return true;
        return false;
    };
    for (u32 i = 0; i < items.size(); ++i) {
        if (!items[i] || facts[i].ownedQuantity != 0) continue;
        // A requirement of -1 means the item needs no other one, which makes it the first step of
        // its chain.
        if (facts[i].requiredItemId == -1 || ownedId(facts[i].requiredItemId)) {
            result.push_back(items[i]);
            resultTypes.push_back(facts[i].type);
        }
    }
    // Follows the chain from each item to the one that requires it. The list is walked once per
    // start, so this gets to the end when each step stands after the one it requires.
    for (u32 start = 0; start < items.size(); ++start) {
        if (!items[start]) continue;
        u32 at = start;
        for (u32 j = 0; j < items.size(); ++j)
            if (items[j] && facts[j].type == facts[at].type && facts[j].requiredItemId == facts[at].id) at = j;
        // A type already represented, by a buyable step or an earlier start, gets no second entry.
        if (std::find(resultTypes.begin(), resultTypes.end(), facts[at].type) != resultTypes.end()) continue;
        result.push_back(items[at]);
        resultTypes.push_back(facts[at].type);
    }
    // Sorted by type so that each upgrade keeps its place on the page, however the list was
    // ordered and whichever step is on offer.
    std::stable_sort(result.begin(), result.end(), [](const CSqlShopItemBase* a, const CSqlShopItemBase* b) {
        return Facts(a).type < Facts(b).type;
    });
    return result;
}

// Only copies the pointers; the items still belong to the collection. The options are filled in
// UpdateOptions, which OnShopItemsQueried calls next.
void CQBTVShopGuitarModifiersMenu::RefreshItems(const std::vector<CSqlShopItemBase*>& items) { m_aModifierItems = items; }

void CQBTVShopGuitarModifiersMenu::UpdateOptions(i32 player) {
    // Every option starts as unavailable, so those that get no entry below are not left selectable
    // from an earlier update.
    for (u32 i = 0; i < GetOptionCount(); ++i) SetFlag(GetOption(i), CMenuOption::kAvailable, false);
    // A query under way has freed the items of the copy.
    if (m_aModifierItems.empty() || !AreItemsLoaded()) return;
    IInventory* inventory = GetCurrentInventory();
    IBankBalance* bank = GetCurrentBankBalance();
    const SGuitarModifierSettings* levels = inventory ? inventory->GetGuitarModifierSettings() : nullptr;
    const std::vector<CSqlShopItemBase*> entries = ChooseEntries(m_aModifierItems);
    const u32 maxLevel = m_ModifierTuning.maxLevelOverride;
    for (u32 k = 0; k < entries.size(); ++k) {
        CSqlShopItemBase* item = entries[k];
        const SShopMenuItem facts = Facts(item);
        const u32 level = LevelOf(levels, facts.type);
        // The page depends on its option class: an option of any other class is skipped.
        auto* option = dynamic_cast<CGuitarModifierMenuOption*>(GetOrCreateOption(k));
        if (!option) continue;
        option->SetLevels(level, maxLevel);
        option->SetType(EShopItemType(facts.type));
        option->SetShopItem(item);
        option->SetInventoryAndBankBalance(inventory, bank);
        option->m_szIcon.Assign(IconOf(facts.type));
        // Three conditions: the item is for sale, one more pack fits, and the level is below the
        // maximum. With none owned, a pack of 1 and a maximum of 1, 0 + 1 <= 1 fits; once owned, 1
        // + 1 does not.
        const bool available = facts.purchasable && i64(facts.ownedQuantity) + facts.packSize <= facts.maxQuantity &&
                               level < maxLevel;
        SetFlag(option, CMenuOption::kAvailable, available);
        if (!available) UnhighlightOption(k);
    }
    CMenu::UpdateOptions(player);
    RefreshHighlight(IsMenuPlayer(player) ? player : 0, false);
}

void CQBTVShopGuitarModifiersMenu::RefreshBalanceText(i32 player) {
    CQBTVShopMenu::RefreshBalanceText(player);
    // The header calls below are of use only to a live movie, so the sum is not even formed
    // without one.
    if (!CMenuScaleformData::LiveOf(this)) return;
    const IInventory* inventory = GetCurrentInventory();
    const SGuitarModifierSettings* levels = inventory ? inventory->GetGuitarModifierSettings() : nullptr;
    u32 sum = 0;
    // Adds up the levels of all upgrades. Without an inventory record the loop does not run and
    // the header shows 0.
    for (u32 k = 0; levels && k < SGuitarModifierSettings::kCount; ++k) sum += levels->m_auValues[k];
    const FlashKit::Value header[3] = {FlashKit::Value(kHeaderImage), FlashKit::Value::UInt(sum),
                                       FlashKit::Value::UInt(16)};
    Invoke(this, "refreshHeaderImage", header, 3);
    const FlashKit::Value subtitle(CFrontEndController::Translate("EINVENTORYITEM_GUITAR_MODIFIER_HEADER_TEXT"));
    Invoke(this, "refreshSubtitle", &subtitle, 1);
}

void CQBTVShopGuitarModifiersMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CQBTVShopMenu::OnEnter(fromMenu, player);
    EventManager& events = EventManager::Instance();
    // The flag prevents a second subscription on re-entry, and OnExit or the destructor removes
    // the one made here.
    if (!m_bSubscribed && events.IsInitialised()) {
        events.Subscribe(kChangedEvent, EventDelegate(this, &CQBTVShopGuitarModifiersMenu::OnGuitarModifierChanged));
        m_bSubscribed = true;
    }
}

void CQBTVShopGuitarModifiersMenu::OnExit(CMenu* toMenu, i32 player) {
    CQBTVShopMenu::OnExit(toMenu, player);
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kChangedEvent, EventDelegate(this, &CQBTVShopGuitarModifiersMenu::OnGuitarModifierChanged));
    m_bSubscribed = false;
    // Dropped on leaving because OnOutroComplete cancels the query, which frees the items these
    // pointers refer to.
    m_aModifierItems.clear();
}

void CQBTVShopGuitarModifiersMenu::OnGuitarModifierChanged(u32, u32, u32, uptr) {
    // An upgrade changes which step each chain offers, so the items are queried again and not just
    // redrawn.
    QueryItems();
    RefreshBalanceText(0);
}

// ---------------------------------------------------------------- player cards

void CQBTVShopPlayercardsMenu::UpdateOptions(i32 player) { CMenu::UpdateOptions(player); }

void CQBTVShopPlayercardsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Set before the base is entered, so that paging is on from the first input; OnExit switches
    // it off again.
    m_bPagedScrolling = true;
    CQBTVShopMenu::OnEnter(fromMenu, player);
}

void CQBTVShopPlayercardsMenu::OnExit(CMenu* toMenu, i32 player) {
    m_bPagedScrolling = false;
    CQBTVShopMenu::OnExit(toMenu, player);
}

void CQBTVShopPlayercardsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CQBTVShopMenu::HandleInput(input, player, touch);
}

void CQBTVShopPlayercardsMenu::RefreshBalanceText(i32) {}

// ---------------------------------------------------------------- vanta power packs

void CQBTVShopVantaPowerPacksMenu::PlayDeferredIntro(CMenu* fromMenu, i32 player) {
    CMenu::PlayIntro(fromMenu, player);
    // The heading is sent after the intro has been started, which is why this page replaces the
    // deferred intro and not PlayIntro.
    const FlashKit::Value keys[2] = {FlashKit::Value("STR_VANTAPOWERS"), FlashKit::Value("STR_TOPUP_VANTAPOWER_USES")};
    Invoke(this, "buildBGInfo", keys, 2);
}

// The buy button acts like selecting the highlighted pack. It calls OnOptionSelected directly, so
// a locked option has to be turned away here.
void CQBTVShopVantaPowerPacksMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CQBTVShopMenu::HandleInput(input, player, touch);
    if (!input || input->code != u32(kCodeBuy) || !IsMenuPlayer(player)) return;
    const u32 index = highlight[player];
    CShopMenuOption* option = ShopOption(GetOption(index));
    if (!option || option->HasFlag(CMenuOption::kLocked)) return;
    OnOptionSelected(i32(index), player);
}

void CQBTVShopVantaPowerPacksMenu::RefreshBalanceText(i32) {}

void CQBTVShopVantaPowerPacksConfirmationMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CMenu::HandleInput(input, player, touch);
    // Changed only after the base menu has handled the select, so the selection takes place first
    // and the caller then sees a code that also goes back.
    if (input && input->code == SMenuInput::kSelect) input->code = SMenuInput::kSelectAndBack;
}

// ---------------------------------------------------------------- highways

namespace {

// "img://" and the highway's asset location, cut to the field's length.
template <u32 N>
void HighwayImageUrl(CFixedString<N>& out, u32 assetType, const SShopMenuItem& facts, i32 revision, u32 length) {
    constexpr u32 kContentHighway = 2;
    // The location is built from the key name, the asset type, the item id and the revision; a new
    // revision therefore gives a new address for the same highway.
    CFixedString<32> key;
    ContentKeyName::Make(key, kContentHighway, facts.id);
    CFixedString<260> location;
    ContentLocation::Build(location, assetType, u32(facts.id), 0, key, u32(revision));
    std::string url = std::string("img://") + location.c_str();
    // Cut to the given length so that the text fits the field. A longer location loses its end,
    // not its prefix.
    if (url.size() > length) url.resize(length);
    out.Assign(url.c_str());
}

}  // namespace

void CQBTVShopHighwaysMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_bPagedScrolling = true;
    CQBTVShopMenu::OnEnter(fromMenu, player);
}

void CQBTVShopHighwaysMenu::OnExit(CMenu* toMenu, i32 player) {
    m_bPagedScrolling = false;
    CQBTVShopMenu::OnExit(toMenu, player);
}

void CQBTVShopHighwaysMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // A full-size image belongs to one highway, so it is unloaded as soon as the highlight moves.
    Invoke(this, "unloadFullSizePreview");
}

void CQBTVShopHighwaysMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // While the preview is up, the next input only closes it. Its code is cleared so that the same
    // press does not also move or select something underneath.
    if (input && m_bPreviewShown) {
        Invoke(this, "hideFullSizePreview");
        input->code = SMenuInput::kNone;
        m_bPreviewShown = false;
    }
    CQBTVShopMenu::HandleInput(input, player, touch);
}

void CQBTVShopHighwaysMenu::RefreshBalanceText(i32) {}

// Differs from the base selection in three ways: a loaded HUD archive blocks the purchase, an
// unowned free highway is queued as a coin purchase at price 0, and the dialog carries a preview
// image and button.
void CQBTVShopHighwaysMenu::OnOptionSelected(i32 index, i32 player) {
    if (GetOptionCount() == 0) return;
    CShopMenuOption* option = index >= 0 ? ShopOption(GetOption(u32(index))) : nullptr;
    CMenu::OnOptionSelected(index, player);

    const CGamePlayers* players = CGamePlayers::Get();
    const i32 port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    const CPlayer* selecting = players ? players->FindPlayerByInputPort(port) : nullptr;
    const i32 playerIndex = selecting ? selecting->GetPlayerIndex() : player;
    // A player without a guitar position has no HUD block to ask about.
    bool hudBlocks = false;
    if (players && selecting) {
        const PodArray<u32>& guitars = players->GetRoleList(kRoleGuitar);
        for (u32 position = 0; position < guitars.Count(); ++position)
            if (i32(guitars[position]) == playerIndex) {
                // The HUD is asked by position in the guitar list and not by player index. With
                // guitarists 2 and 5, player 5 has position 1. The range test keeps a position
                // beyond the HUD's roles from being asked about.
                hudBlocks = position < CHUDSystemBase::kRoles && HUDAccess::IsArchiveLoaded(0, position);
                break;
            }
    }
    if (!g_services || !g_services->IsMarketplaceReady() || hudBlocks) {
        ShowPurchaseFailed();
        return;
    }

    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    if (!item) return;
    const SShopMenuItem facts = Facts(item);
    m_uPendingPurchaseId = facts.id;
    m_bPendingPurchaseOwned = facts.ownedQuantity != 0;
    // A free highway that is already owned does not stop here but goes on to the normal dialog.
    if (option->IsFree() && facts.ownedQuantity == 0) {
        g_services->QueueCoinPurchase(playerIndex, facts.coinsSkuId, facts.id, facts.type, 0, 1);
        return;
    }
    // The cast makes the object's type match the base class whose method is bound.
    const DialogResultFn toVantaCash(static_cast<CQBTVShopMenu*>(this), &CQBTVShopMenu::GoToVantaCashMenu);
    // Taken as a local copy so that the preview button, image and legend can be added before it is
    // shown.
    CDialogRequest request = g_services->BuildPurchaseDialog(item, toVantaCash, false);
    request.inputCallback = DialogInputFn(this, &CQBTVShopHighwaysMenu::OnPreviewButton);
    constexpr u32 kPreviewAsset = 7;
    HighwayImageUrl(request.image, kPreviewAsset, facts, facts.previewImageRevision, kPreviewUrlLength);
    request.AddLegendItem("3", "STR_PREVIEW");
    Show(request);
}

// Swaps the dialog for the full-size image. The highway is looked up through the player's current
// highlight, not through the request, which names only the player.
void CQBTVShopHighwaysMenu::OnPreviewButton(CDialogRequest* request, u32 code) {
    if (!request || code != kCodePreview) return;
    const u32 p = request->player;
    CShopMenuOption* option = IsMenuPlayer(i32(p)) ? ShopOption(GetOption(highlight[p])) : nullptr;
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    const SShopMenuItem facts = Facts(item);
    // Only a highway has a full-size image; anything else leaves the dialog be.
    if (!item || !facts.highway) return;
    constexpr u32 kFullSizeAsset = 5;
    CFixedString<260> url;
    HighwayImageUrl(url, kFullSizeAsset, facts, facts.fullSizeImageRevision, kFullSizeUrlLength);
    const FlashKit::Value v(url.c_str());
    Invoke(this, "showFullSizePreview", &v, 1);
    // From here on HandleInput treats the next input as closing the preview. The dialog is closed
    // last, after everything needed from the request has been read.
    m_bPreviewShown = true;
    CDialogManager::Get().CloseDialog(request);
}

// The profile grid takes the shop pages' three attributes as they are.
void QBTVProfileMenus::DeclareFields(FieldList& f) {
    // Defined here because the two field templates are local to these shop pages. They are
    // instantiated again for the profile grid, whose members are its own and not inherited from
    // the shop menu.
    f.PushBack(new TShopItemTypeField<CQBTVProfileMenu>("Shop Item Type", &CQBTVProfileMenu::m_eShopItemType));
    f.PushBack(new TCurrencyListField<CQBTVProfileMenu, CQBTVProfileMenu::kMaxCurrencies>(
        "Currency Types", &CQBTVProfileMenu::m_aCurrencyTypes, &CQBTVProfileMenu::m_uCurrencyCount));
    Fields::Text(f, "Option Class", &CQBTVProfileMenu::m_szOptionClass);
}
