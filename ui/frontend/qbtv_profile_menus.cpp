/*
 * Fills the profile's my-guitars page and its grid of owned items, and carries out an equip. The
 * grid asks the shop service for the items of one kind, keeps the indices of the owned ones, and
 * puts a sliding window of them on reusable menu options. Entering hides the page; it is shown
 * once the query has succeeded. Picking an item opens a dialog, and a confirmed answer posts the
 * participant event and, for a highway, queries its asset facts to post a second event. The
 * options hold plain pointers to the collection's items, so they must let go of them whenever a
 * shop query is cancelled.
 */
#include "ui/frontend/qbtv_profile_menus.h"
#include "ui/frontend/qbtv_shop_page_helpers.h"

#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/type/type_info.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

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

// These values are compared both with the page's m_eShopItemType and with the type in an item's
// facts, so they have to agree with the shop's item types.
constexpr i32 kPlayTokensPack = 0;
constexpr i32 kPlayerCard = 2;
constexpr i32 kHighway = 3;
constexpr i32 kVantaCashPack = 7;
constexpr u32 kVantaCashIndex = 1;
constexpr u32 kHighwayContentKind = 2;
constexpr u32 kHighwayAsset = 4;
constexpr const char* kCustomGuitarRequested = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
constexpr const char* kParticipantRequested = "EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED";

// May be null when no services are installed, so each caller tests the pointer before using it.
IQBTVShopMenuServices* Services() { return IQBTVShopMenuServices::Current(); }
// The local player's level reaches the unlock level of the UI entry (no
// game UI: no level known, so closed).
bool LevelReaches(u32 unlockId) {
    // The null test comes first because the unlock level is read through the pointer. The level
    // itself is enough: with an unlock level of 10, a player at 10 passes and one at 9 does not.
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui && OverviewPlayerLevel::Get() >= ui->GetUIUnlockLevel(unlockId);
}

}  // namespace

ENGINE_REGISTER_TYPE(CQBTVMyGuitarsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVMyGuitarsMenu>, &DeclareNoFields);
// Only the grid declares the attributes. The highway and player-card pages name it as their parent
// type and add none of their own.
ENGINE_REGISTER_TYPE(CQBTVProfileMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVProfileMenu>,
                     &QBTVProfileMenus::DeclareFields);
ENGINE_REGISTER_TYPE(CQBTVProfileHighwaysMenu, &CQBTVProfileMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVProfileHighwaysMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVProfilePlayercardsMenu, &CQBTVProfileMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVProfilePlayercardsMenu>, &DeclareNoFields);

// ---------------------------------------------------------------- my guitars

void CQBTVMyGuitarsMenu::PopulateOptions(i32 player) {
    if (auto* guitar = ObjectAs<CQBLiveMenuOption>(FindOption("guitarmodifiers"))) {
        CGameUI* ui = CommonCallbacks::GetGameUI();
        // Without a game UI the required level falls back to 255, so a player of level 30, for
        // example, finds the option locked rather than open.
        const u32 required = ui ? ui->GetUIUnlockLevel(kMyGuitarUnlockId) : 255u;
        SetFlag(guitar, CMenuOption::kAvailable, true);
        if (OverviewPlayerLevel::Get() < required) {
            SetFlag(guitar, CMenuOption::kLocked, true);
        } else {
            SetFlag(guitar, CMenuOption::kLocked, false);
            // Reaching the level also sets the two guide unlock flags. Either pointer may be null,
            // so each is tested, and one save covers both once they are written.
            if (IOverviewMenuServices* s = IOverviewMenuServices::Current()) {
                u8* side = s->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide);
                u8* menu = s->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu);
                if (side) *side = 1;
                if (menu) *menu = 1;
                if (side || menu) s->SaveGuideUnlocks();
            }
        }
        // Set in both cases, so the option carries its level whether or not it is locked at the
        // moment.
        guitar->SetUnlockLevel(required);
    }
    if (auto* packs = ObjectAs<CQBLiveMenuOption>(FindOption("vantapowerpacks"))) {
        // The icon is written straight into the option's Flash object, so it is skipped while that
        // object does not exist. The path depends on the platform name, and snprintf cuts it to
        // the 260 bytes of the buffer.
        FlashKit::Value* object = packs->GetASObject();
        if (object && object->IsObject()) {
            char url[260];
            std::snprintf(url, sizeof(url), kIconFormat, Platform::GetPlatformName());
            object->SetMember("m_iconURL", FlashKit::Value(url));
        }
    }
    CMenu::PopulateOptions(player);
}

// ---------------------------------------------------------------- the grid

CQBTVProfileMenu::CQBTVProfileMenu() = default;

// Callbacks go first so that no balance or inventory update reaches a menu that is being torn
// down. The highway requests are then cancelled and reset, because their delegates point at this
// object, and the shop query is cancelled last, which frees the items.
CQBTVProfileMenu::~CQBTVProfileMenu() {
    m_BankBalanceCallback.Unbind();
    m_InventoryCallback.Unbind();
    if (InventoryCache::IsInventoryReady()) {
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequests(m_aHighwayQueries);
    }
    // A query still queued calls nobody once its delegates are gone.
    for (Pointer<SqlRequest>& q : m_aHighwayQueries)
        if (q) q->Reset();
    m_aHighwayQueries.clear();
    if (IQBTVShopMenuServices* s = Services()) s->CancelShopQuery(m_ItemCollection);
    // The options point at the items the cancel just freed.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (CShopMenuOption* o = ShopOption(GetOption(i))) o->ClearShopItem();
}

i32 CQBTVProfileMenu::FirstStackPort() const { return owner ? owner->GetStack(0).port : 0; }

// Options are emptied and hidden but stay in the menu, so that GetOrCreateOption can reuse them by
// index. Options that are not shop options have no item to drop and are only hidden.
void CQBTVProfileMenu::ResetOptionItems() {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        if (CShopMenuOption* shop = ShopOption(o)) {
            shop->ClearShopItem();
            shop->SetEquipped(false);
        }
        SetFlag(o, CMenuOption::kVisible, false);
    }
}

// Starts a fresh load unless one is already pending, in which case that one's completion fills the
// page. The lock covers only the reads and writes of the collection's fields, not the calls into
// the service.
void CQBTVProfileMenu::QueryItems() {
    {
        std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
        if (m_ItemCollection.pending) return;
    }
    // Cleared before the cancel, since from then on the old items must not be taken as loaded.
    m_bItemsLoaded = false;
    IQBTVShopMenuServices* s = Services();
    if (s) s->CancelShopQuery(m_ItemCollection);
    {
        std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
        // Kind and completion have to be in place before QueryShopItems, which is handed nothing
        // but the collection.
        m_ItemCollection.kind = m_eShopItemType;
        m_ItemCollection.completion = CShopMenuItemCollection::Completion(this, &CQBTVProfileMenu::OnShopItemsQueried);
    }
    if (s) s->QueryShopItems(m_ItemCollection);
}

// A result of 0 means success. The lock is held to the end because the item list is read
// throughout; it is recursive, so code called from here on the same thread may take it again.
void CQBTVProfileMenu::OnShopItemsQueried(i32 result) {
    std::lock_guard<std::recursive_mutex> hold(m_ItemCollection.lock);
    m_bItemsLoaded = result == 0;
    if (!m_bItemsLoaded) {
        CDialogRequest request;
        request.panel.Assign("GenericDialog");
        request.title.Assign("STR_DIALOG_TITLE_ERROR");
        request.message.Assign("STR_SHOP_ITEMS_POPULATE_ERROR");
        request.AddOptionById(DialogOptions::kContinue);
        request.resultCallback = DialogResultFn(this, &CQBTVProfileMenu::OnPopulateErrorAnswer);
        // The error dialog goes to the port of the first stack. The page is left as it was, and
        // the answer to the dialog leads back out of it.
        request.port = FirstStackPort();
        Show(request);
        return;
    }
    ResetOptionItems();
    RefreshItems(m_ItemCollection.items);
    // The base versions are named on purpose: this class's own PopulateOptions would start another
    // query from inside the completion of the last one.
    CMenu::PopulateOptions(0);
    CMenu::UpdateOptions(0);
    RefreshHighlight(0, false);
    IMenuRenderData* render = GetRenderData();
    // A page already on screen is left alone, so the intro plays on the first load and not again
    // when an inventory update reloads the items.
    if (render && !render->IsVisible()) {
        render->SetVisible(true);
        CMenu::PlayIntro(enteredFrom, 0);
    }
}

void CQBTVProfileMenu::OnPopulateErrorAnswer(CDialogRequest* request, u32) {
    if (owner) owner->Back(request ? i32(request->player) : 0);
}

// The filter keeps positions in the item list, not pointers. With owned quantities 1, 0 and 3 the
// filtered list becomes 0 and 2, and the window then runs over those two.
void CQBTVProfileMenu::RefreshItems(const std::vector<CSqlShopItemBase*>& items) {
    m_aFilteredItems.clear();
    for (u32 i = 0; i < items.size(); ++i)
        if (items[i] && Facts(items[i]).ownedQuantity != 0) m_aFilteredItems.push_back(i);
    FillVisibleOptions(m_uFirstVisible, items);
}

// Shows up to kWindow filtered entries from the given first one. The two counters differ when an
// entry has no item: rows counts entries looked at, filled counts options used, so that the
// options stay without gaps.
void CQBTVProfileMenu::FillVisibleOptions(u32 first, const std::vector<CSqlShopItemBase*>& items) {
    IInventory* inventory = InventoryCache::GetInventory();
    IBankBalance* bank = BankBalanceCache::GetBankBalance();
    u32 filled = 0;
    u32 rows = 0;
    for (; first + rows < m_aFilteredItems.size() && rows < kWindow; ++rows) {
        const u32 at = m_aFilteredItems[first + rows];
        // The bounds test covers a filtered index that lies beyond the list passed in.
        CSqlShopItemBase* item = at < items.size() ? items[at] : nullptr;
        if (!item) continue;
        CShopMenuOption* option = GetOrCreateOption(filled);
        if (!option) continue;
        ++filled;
        option->SetShopItem(item);
        option->SetInventoryAndBankBalance(inventory, bank);
        option->SetEquipped(Facts(item).id == 0);
    }
    // A window that reaches the end of the list drops the options left over. With 20 entries, a
    // first of 0 uses all 15 rows and cuts nothing, while a first of 6 looks at 14 and truncates
    // to what it filled.
    if (rows < kWindow) TruncateOptions(filled);

    // The total counts every item present, owned or not, so 4 owned out of 12 reads "4/12".
    u32 total = 0;
    for (const CSqlShopItemBase* item : items) total += item ? 1 : 0;
    char counts[32];
    std::snprintf(counts, sizeof(counts), "%u/%u", u32(m_aFilteredItems.size()), total);
    const FlashKit::Value info[2] = {FlashKit::Value(title.c_str()), FlashKit::Value(counts)};
    Invoke(this, "buildBGInfo", info, 2);
    const u32 listed = u32(m_aFilteredItems.size());
    // Rounded up to whole rows of three: 7 listed items need (7 + 2) / 3 = 3 rows, and an empty
    // list needs 0.
    InvokeUInt(this, "SetNumberOfScrollbarItems", (listed + kPerRow - 1) / kPerRow);

    // A highlight forced earlier is applied now that the options are filled, and then cleared with
    // -1 so that it takes effect once. Option 0 gives up its highlight unless it is the one
    // wanted.
    if (m_iPendingHighlight != -1) {
        const i32 index = m_iPendingHighlight;
        CMenu::OnOptionHighlighted(index, 0, false);
        CMenu::PopulateOptions(0);
        SetHighlightedOption(0, index, false);
        if (index != 0) InvokeUInt(this, "unhighlightOption", 0);
        m_iPendingHighlight = -1;
    }
}

// Reuses the option at the index and makes it visible again, or appends a new one. Callers test
// for null, as no option may come of it.
CShopMenuOption* CQBTVProfileMenu::GetOrCreateOption(u32 index) {
    if (index < GetOptionCount()) {
        CMenuOption* held = GetOption(index);
        SetFlag(held, CMenuOption::kVisible, true);
        return ShopOption(held);
    }
    CShopMenuOption* option = CreateOption();
    if (!option) return nullptr;
    AddOption(option);
    SetFlag(option, CMenuOption::kVisible, true);
    return option;
}

CShopMenuOption* CQBTVProfileMenu::CreateOption() {
    return QBTVShopPages::MakeOption(m_szOptionClass.c_str(), this);
}

void CQBTVProfileMenu::PopulateOptions(i32 player) {
    // The query's result arrives through OnShopItemsQueried, which runs the base population again
    // with the filled options.
    QueryItems();
    CMenu::PopulateOptions(player);
}

void CQBTVProfileMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_uCursor = 0;
    m_uFirstVisible = 0;
    m_BankBalanceCallback.Bind(CEventCallback::Callback(this, &CQBTVProfileMenu::OnBankBalanceUpdated), true);
    m_InventoryCallback.Bind(CEventCallback::Callback(this, &CQBTVProfileMenu::OnInventoryUpdated), true);
    // The test guards the array: only a valid menu player may index the highlights.
    if (IsMenuPlayer(player)) highlight[player] = 0;
    CMenu::OnEnter(fromMenu, player);
    RefreshBalanceText(player);
    // Hidden until the items are there; OnShopItemsQueried makes it visible and plays the intro
    // that PlayIntro here leaves out.
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
}

void CQBTVProfileMenu::OnExit(CMenu* toMenu, i32 player) {
    m_aFilteredItems.clear();
    m_BankBalanceCallback.Unbind();
    m_InventoryCallback.Unbind();
    // Must come before the cancel below, which frees the items the options still point at.
    ResetOptionItems();
    if (IQBTVShopMenuServices* s = Services()) s->CancelShopQuery(m_ItemCollection);
    CMenu::OnExit(toMenu, player);
}

void CQBTVProfileMenu::PlayIntro(CMenu*, i32) {}

// Keeps the index for the next FillVisibleOptions. The paging in HandleInput calls the base
// version directly and so leaves no pending highlight behind.
void CQBTVProfileMenu::ForceHighlightedOption(i32 player, i32 index) {
    CMenu::ForceHighlightedOption(player, index);
    m_iPendingHighlight = index;
}

// Only play tokens and vanta cash have a balance. Any other kind sends an empty text, and a
// missing inventory or bank counts as 0.
void CQBTVProfileMenu::RefreshBalanceText(i32) {
    CFixedString<128> text;
    if (m_eShopItemType == kPlayTokensPack) {
        const IInventory* inventory = InventoryCache::GetInventory();
        text = FillCount(CFrontEndController::Translate("STR_X_PLAY_TOKENS_REMAINING"),
                         inventory ? i64(inventory->GetPlayTokens()) : 0);
    } else if (m_eShopItemType == kVantaCashPack) {
        const IBankBalance* bank = BankBalanceCache::GetBankBalance();
        text = FillCount(CFrontEndController::Translate("STR_X_VANTA_CASH_REMAINING"),
                         bank ? i64(bank->GetBalance(kVantaCashIndex)) : 0);
    }
    const FlashKit::Value v(text.c_str());
    Invoke(this, "refreshBalanceText", &v, 1);
    const FlashKit::Value unlocked(true);
    Invoke(this, "setStoreUnlocked", &unlocked, 1);
}

void CQBTVProfileMenu::OnBankBalanceUpdated() { RefreshBalanceText(0); }

void CQBTVProfileMenu::OnInventoryUpdated() {
    // Ownership decides what the grid lists, so a changed inventory needs a new query and not just
    // a redraw.
    QueryItems();
    RefreshBalanceText(0);
}

void CQBTVProfileMenu::OnOptionSelected(i32 index, i32 player) {
    if (GetOptionCount() == 0) return;
    // Remembered for OnEquipAnswer, which marks this option as equipped once the player has
    // confirmed.
    m_uSelectedOption = index >= 0 ? u32(index) : 0;
    CMenu::OnOptionSelected(index, player);
    CShopMenuOption* option = index >= 0 ? ShopOption(GetOption(u32(index))) : nullptr;
    CSqlShopItemBase* item = option ? option->GetShopItem() : nullptr;
    if (!item) return;
    // The highway in play cannot change under the player.
    if (Facts(item).type == kHighway && HUDAccess::IsArchiveLoaded(0, 0)) return;
    ShowEquipDialog(item);
}

void CQBTVProfileMenu::ShowEquipDialog(CSqlShopItemBase* item) {
    const SShopMenuItem facts = Facts(item);
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    if (facts.ownedQuantity != 0) {
        if (facts.type == kHighway) {
            request.title.Assign("STR_EQUIP_HIGHWAY");
            request.message.Assign("STR_EQUIP_HIGHWAY_MSG");
        } else if (facts.type == kPlayerCard) {
            request.title.Assign("PLT_STR_EQUIP_PLAYERCARD");
            request.message.Assign("PLT_STR_EQUIP_PLAYERCARD_MSG");
        }
        // The id is kept instead of the item, because a new query can free the item while the
        // dialog is open.
        m_uEquipItemId = facts.id;
        request.resultCallback = DialogResultFn(this, &CQBTVProfileMenu::OnEquipAnswer);
        request.AddOptionById(kConfirm);
        if (CDialogOption* confirm = request.FindOptionById(kConfirm)) confirm->text.Assign("STR_CONFIRM");
    }
    request.AddOptionById(DialogOptions::kCancel);
    // Cancel is the default, so confirming takes a deliberate move to the other option.
    request.defaultOption = DialogOptions::kCancel;
    Show(request);
}

// Acts on a confirmation only. The participant event is posted for each kind of item; a highway
// also gets a query whose completion posts the guitar event. The equipped marks change at once,
// without waiting for either.
void CQBTVProfileMenu::OnEquipAnswer(CDialogRequest*, u32 option) {
    if (option != kConfirm) return;
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players && user != CPlayerServices::kNoUser ? players->FindPlayerByUserID(user) : nullptr;
    const u64 userId = player ? player->CopyUserID() : 0;

    // The value the event carries for the kind of item: 0 for a highway, 1 for a player card, 2
    // for anything else.
    i32 kind = 2;
    if (m_eShopItemType == kPlayerCard) {
        kind = 1;
    } else if (m_eShopItemType == kHighway) {
        kind = 0;
        if (IInventory* inventory = InventoryCache::GetInventory()) {
            Pointer<SqlRequest> request(new SqlRequest());
            request->SetText(kHighwayStatement);
            request->SetCallbacks(SqlRequest::Bind(this, &CQBTVProfileMenu::BindHighway),
                                  SqlRequest::Row(this, &CQBTVProfileMenu::OnHighwayRow),
                                  SqlRequest::Done(this, &CQBTVProfileMenu::OnHighwayQueryDone));
            Pointer<SqlRequest> handle;
            inventory->SubmitRequest(handle, request);
            // The handle is kept so that the destructor can cancel a request still under way.
            if (handle) m_aHighwayQueries.push_back(handle);
        }
    }
    CEventDataCustomisationParticipantRequested participant;
    participant.m_iSlot = i32(user);
    participant.m_tUserID = UserID(userId);
    participant.m_iValue = kind;
    participant.m_uAssetID = u32(m_uEquipItemId);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(kParticipantRequested), SEventArg::Payload(&participant, kEventArgPayload));

    // All marks are cleared before the chosen one is set, which leaves at most one. The Flash
    // objects then get the same state, and the movie is told to update after the last of them.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (CShopMenuOption* o = ShopOption(GetOption(i))) o->SetEquipped(false);
    if (CShopMenuOption* chosen = ShopOption(GetOption(m_uSelectedOption))) chosen->SetEquipped(true);
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CShopMenuOption* o = ShopOption(GetOption(i));
        FlashKit::Value* object = o ? o->GetASObject() : nullptr;
        if (object && object->IsObject()) object->SetMember("m_bEquipped", FlashKit::Value(o->IsEquipped()));
    }
    Invoke(this, "UpdateItems");
}

void CQBTVProfileMenu::BindHighway(SqlStatement* statement) {
    if (statement) statement->BindInt64ByName("@highwayId", i64(m_uEquipItemId));
}

// Reads columns in the order kHighwayStatement selects them. This runs on the inventory's worker,
// so the row is only stored here, under the highway lock, for OnHighwayQueryDone to pick up.
u32 CQBTVProfileMenu::OnHighwayRow(SqlStatement* row) {
    if (!row) return 0;
    SHighwayRow read;
    read.id = row->GetInt(0);
    const u8* key = row->GetBlobOfSize(1, 16);
    const u8* counter = row->GetBlobOfSize(2, 16);
    // Key and counter count only as a pair of 16-byte blobs. If either is absent, hasKey stays
    // false and the content is later set without them.
    if (key && counter) {
        read.hasKey = true;
        std::memcpy(read.key, key, sizeof read.key);
        std::memcpy(read.counter, counter, sizeof read.counter);
    }
    read.revision = u32(row->GetInt(3));
    std::lock_guard<std::mutex> hold(m_tHighwayLock);
    m_aHighwayRows.push_back(read);
    return 1;
}

// On the game thread: the event's listeners must not run on the worker.
void CQBTVProfileMenu::OnHighwayQueryDone() {
    if (!m_aHighwayQueries.empty()) m_aHighwayQueries.erase(m_aHighwayQueries.begin());
    std::vector<SHighwayRow> rows;
    {
        std::lock_guard<std::mutex> hold(m_tHighwayLock);
        // The swap empties the shared list under the lock, and the events are posted after the
        // lock is released, so listeners do not run while it is held.
        rows.swap(m_aHighwayRows);
    }
    EventManager& events = EventManager::Instance();
    for (const SHighwayRow& read : rows) {
        CEventDataCustomGuitar guitar;
        if (read.hasKey)
            guitar.m_tContent.Set(kHighwayContentKind, read.id, read.key, read.counter);
        else
            guitar.m_tContent.Set(kHighwayContentKind, read.id);
        CFixedString<32> keyName;
        ContentKeyName::Make(keyName, kHighwayContentKind, read.id);
        CFixedString<260> location;
        ContentLocation::Build(location, kHighwayAsset, u32(read.id), 0, keyName, read.revision);
        guitar.m_iPlayerIndex = 0;
        guitar.m_pszGuitarName.Assign(location.c_str());
        guitar.m_iGuitarID = read.id;
        guitar.m_bEquipped = true;
        if (events.IsInitialised())
            events.Post(CEventName(kCustomGuitarRequested), SEventArg::Payload(&guitar, kEventArgPayload));
    }
}

// Paged scrolling moves the window by one row of three near its edges. Going back from cursor 9 at
// option 3, the window starts at 3 instead of 6, the cursor becomes 8 and option 5 is highlighted,
// since 3 + 5 = 8.
void CQBTVProfileMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player) || !m_bPagedScrolling) {
        CMenu::HandleInput(input, player, touch);
        return;
    }
    // This is a position inside the window, while m_uCursor is one in the filtered list; their
    // difference is the first entry shown.
    const u32 h = highlight[player];
    const u32 listed = u32(m_aFilteredItems.size());
    if (input->code == SMenuInput::kPrevious) {
        if (h < 4 && m_uCursor != h) {
            m_uFirstVisible = m_uCursor >= 3 + h ? m_uCursor - 3 - h : 0;
            if (m_uCursor != 0) {
                --m_uCursor;
                InvokeUInt(this, "SetScrollBarOffset", m_uCursor / kPerRow);
            }
            CMenu::ForceHighlightedOption(player, 5);
            FillVisibleOptions(m_uFirstVisible, m_ItemCollection.items);
            // The move has been carried out already. Left in place, the code would make the base
            // handler move the highlight a second time.
            input->code = SMenuInput::kNone;
        } else if (m_uCursor != 0) {
            --m_uCursor;
            InvokeUInt(this, "SetScrollBarOffset", m_uCursor / kPerRow);
        }
    } else if (input->code == SMenuInput::kNext) {
        // Option count minus h plus cursor is the entry just past the window, so this asks whether
        // more follow. With 15 options, h and cursor at 8 and 20 listed, 15 < 20 holds: the window
        // starts at 3, the cursor is 9, the highlight 6.
        if (h >= 8 && GetOptionCount() - h + m_uCursor < listed) {
            m_uFirstVisible = m_uCursor + 3 - h;
            if (m_uCursor + 1 < listed) {
                ++m_uCursor;
                InvokeUInt(this, "SetScrollBarOffset", m_uCursor / kPerRow);
            }
            CMenu::ForceHighlightedOption(player, 6);
            FillVisibleOptions(m_uFirstVisible, m_ItemCollection.items);
            input->code = SMenuInput::kNone;
        } else if (m_uCursor + 1 < listed) {
            ++m_uCursor;
            InvokeUInt(this, "SetScrollBarOffset", m_uCursor / kPerRow);
        }
    }
    CMenu::HandleInput(input, player, touch);
}

// Opens the shop section only for the shop button, a valid menu player and a level that reaches
// the shop's unlock entry. A menu without that transition does nothing.
void CQBTVProfileMenu::OpenShopOnButton(SMenuInput* input, i32 player, const char* shopMenu) {
    if (!input || input->code != u32(kCodeShop) || !IsMenuPlayer(player) || !LevelReaches(kShopUnlockId)) return;
    const HashName name(shopMenu);
    if (SMenuReference* record = FindTransition(name)) {
        record->push = 1;
        record->type = SMenuReference::kNormal;
        SetPendingTransition(player, name);
    }
}

// ---------------------------------------------------------------- the two paged pages

void CQBTVProfileHighwaysMenu::OnEnter(CMenu* fromMenu, i32 player) {
    SetPaged(true);
    CQBTVProfileMenu::OnEnter(fromMenu, player);
}
void CQBTVProfileHighwaysMenu::OnExit(CMenu* toMenu, i32 player) {
    SetPaged(false);
    CQBTVProfileMenu::OnExit(toMenu, player);
}
void CQBTVProfileHighwaysMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Looks at the button before the grid's handler, which may replace the input code.
    OpenShopOnButton(input, player, kShopMenu);
    CQBTVProfileMenu::HandleInput(input, player, touch);
}

void CQBTVProfilePlayercardsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    SetPaged(true);
    CQBTVProfileMenu::OnEnter(fromMenu, player);
}
void CQBTVProfilePlayercardsMenu::OnExit(CMenu* toMenu, i32 player) {
    SetPaged(false);
    CQBTVProfileMenu::OnExit(toMenu, player);
}
void CQBTVProfilePlayercardsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    OpenShopOnButton(input, player, kShopMenu);
    CQBTVProfileMenu::HandleInput(input, player, touch);
}
