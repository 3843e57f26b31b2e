/*
 * Drives the shop overview and discover menu pages: fills their marketing tiles, counts owned
 * content, offers a pass and locks options by level, commerce and store state. Outside work goes
 * through one installed services object, which may be null, and through SQL requests handed to the
 * inventory. Results return through callbacks bound to the menu; these store state and then call
 * UpdateOptions or raise a flag that a later Update consumes. The pass offer is a chain: an item
 * query, an image query for its first item, then the option is filled and the flash options
 * rebuilt. Since the callbacks point at the menu, leaving or destroying it must cancel or empty
 * what is still pending.
 */
#include "ui/frontend/channel_overview_menus.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "core/type/type_info.h"
#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/rules/scheduled_content.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/players.h"
#include "game/track/track_loaders.h"
#include "storage/sql/sql_statement.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <strings.h>
#include <cstring>

// --- services ---------------------------------------------------------------

namespace {
// Borrowed pointer: Install replaces it without deleting the old object. It is null until
// something is installed, so users go through Services() and test the result.
IOverviewMenuServices* g_pServices = nullptr;
OverviewPlayerLevel::Source g_levelSource = nullptr;

// Walks from the primary user to the superstar stats and gives 0 when a link is missing or the
// level has not been received. With 0, an entry whose unlock level is 1 or more stays locked until
// the stats arrive.
u32 PrimaryPlayerLevel() {
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return 0;
    CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar && superstar->IsLevelReceived() ? superstar->GetStatus() : 0;
}
}  // namespace

IOverviewMenuServices* IOverviewMenuServices::Current() { return g_pServices; }
void IOverviewMenuServices::Install(IOverviewMenuServices* services) { g_pServices = services; }

void OverviewPlayerLevel::SetSource(Source source) { g_levelSource = source; }
// An installed source replaces the primary player's statistics entirely; its result is not
// combined with them.
u32 OverviewPlayerLevel::Get() { return g_levelSource ? g_levelSource() : PrimaryPlayerLevel(); }

namespace {

// Subscribe and Unsubscribe both use these constants, so a handler is removed under the same name
// it was added with.
constexpr const char* kTransactionFailed = "MARKETPLACE_TRANSACTION_FAILED";
constexpr const char* kSpinnerShow = "EVENT_SPINNER_SHOW_REQUESTED";
constexpr const char* kSpinnerHide = "EVENT_SPINNER_HIDE_REQUESTED";
constexpr const char* kPremiumShowExpired = "EVENT_QBTV_PREMIUM_SHOW_EXPIRED";
constexpr const char* kEnteredFromGuide = "EVENT_MARKETPLACE_ENTERED_FROM_GUIDE";
constexpr const char* kUnlockAnimFunction = "ExtUnlockAnimationComplete";
// The column order is a contract with OfferImageRow, which reads by position: 2 is the revision, 6
// the version, 7 and 8 the width and height, 9 the path pattern. The names @Id, @Category and
// @Kind are the ones BindImageQuery looks up.
constexpr const char* kPassImageQuery =
    "SELECT AssetRevision.Id, AssetRevision.Type, AssetRevision.Revision, AssetTypeMetadata.Type, "
    "AssetTypeMetadata.Category, AssetTypeMetadata.Kind, AssetTypeMetadata.Version, AssetTypeMetadata.Width, "
    "AssetTypeMetadata.Height, AssetTypeMetadata.PathPattern FROM AssetRevision INNER JOIN AssetTypeMetadata ON "
    "AssetRevision.Type=AssetTypeMetadata.Type WHERE AssetTypeMetadata.Kind=@Kind AND "
    "AssetTypeMetadata.Category=@Category AND AssetRevision.Id=@Id;";
constexpr i32 kPassImageCategory = 1200;
constexpr i32 kPassImageKind = 4;
constexpr u32 kPassContentKind = 10;
// The discover page queries items of this type, and CollectPasses compares each item's type with
// it before offering the item for sale.
constexpr u32 kPlayPassType = 4;
constexpr u32 kGuitarRole = 1;

IOverviewMenuServices* Services() { return IOverviewMenuServices::Current(); }

// Without installed services nothing counts as available, so the premium option ends up locked
// rather than open.
bool ServiceAvailable(u32 service) {
    IOverviewMenuServices* s = Services();
    return s && s->IsServiceAvailable(service);
}

bool PlatformCommerceEnabled() {
    IOverviewMenuServices* s = Services();
    return s && s->IsPlatformCommerceEnabled();
}

// The local player's level reaches the unlock level of the UI entry.
bool LevelReaches(u32 unlockId) {
    // The level itself is enough: level 10 against an unlock level of 10 passes, 9 does not.
    // Without a game UI the answer is false.
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui && OverviewPlayerLevel::Get() >= ui->GetUIUnlockLevel(unlockId);
}

template <class T>
T* OptionAs(const CMenu& menu, const char* name) {
    // Callers must test the result, since a page may lack the named option or hold one of another
    // type under that name.
    return ObjectAs<T>(menu.FindOption(name));
}

// Tells whether this menu is what player zero's stack shows now. It guards highlight refreshes and
// turning the platform store on, which must not happen for a menu that is merely previewed or
// already left.
bool IsCurrentOfPlayerZero(const CMenu* menu) { return menu->owner && menu->owner->GetStack(0).current == menu; }

// Falls back to the key itself when there is no game or the translation is missing or empty. The
// result may therefore be the caller's own pointer, so it should be copied before the key's
// storage goes away.
const char* Translated(const char* key) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(key) : nullptr;
    return text && *text ? text : key;
}

// Null is accepted so that a failed lookup can be passed straight in. The u8 cast is there because
// ~ works on int and the result has to go back into an 8 bit flag field.
void SetLocked(CMenuOption* option, bool locked) {
    if (!option) return;
    if (locked)
        option->flags |= CMenuOption::kLocked;
    else
        option->flags &= u8(~CMenuOption::kLocked);
}

// Availability is a separate bit from the lock: the guitar option of the shop is available and
// locked at the same time while the player's level is too low.
void SetAvailable(CMenuOption* option, bool available) {
    if (!option) return;
    if (available)
        option->flags |= CMenuOption::kAvailable;
    else
        option->flags &= u8(~CMenuOption::kAvailable);
}

// The marketing option shows the feed's tile, or nothing.
void FillCrmOption(CCRMMenuOption* option, const IOverviewFeed* feed) {
    if (!option) return;
    SCrmOptionItem tile;
    if (feed && feed->HasContent() && feed->GetTile(tile))
        option->SetFromCrmItem(tile);
    else
        option->Clear();
}

// "crm1" .. "crm3".
void CrmName(CFixedString<8>& out, u32 index) {
    // A name such as "crm3" takes five bytes with its terminator, so eight are enough for
    // one-digit indexes; snprintf would cut a longer number instead of overrunning.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "crm%u", index);
    out.Assign(buffer);
}

// Hands each feed the first held item of its placement, else its built-in
// tiles; the rest of the items go.
void RouteCrmItems(SOverviewCrmItem* items, u32& count, bool received, IOverviewFeed* const* feeds,
                   const u32* placements, u32 feedCount) {
    // Feeds and placements are parallel arrays, and earlier feeds choose first. With items of
    // placements A, B, A and feeds for A then B, the first A goes to feed A, B goes to feed B, and
    // the second A is dropped at the end.
    for (u32 f = 0; f < feedCount; ++f) {
        IOverviewFeed* feed = feeds[f];
        if (!feed) continue;
        // An index equal to count means nothing was found. When the request failed the search is
        // skipped, so the feeds all build their own tiles even if some items had already arrived.
        u32 found = count;
        if (received)
            for (u32 i = 0; i < count; ++i)
                if (items[i].placement == placements[f]) {
                    found = i;
                    break;
                }
        if (found < count) {
            feed->QueryCatalog(items[found]);
            // Closes the gap while keeping the order, so a later feed still gets the earliest item
            // of its placement. The slot freed at the end is then blanked.
            for (u32 i = found; i + 1 < count; ++i) items[i] = items[i + 1];
            items[--count] = SOverviewCrmItem();
        } else {
            feed->BuildTiles();
        }
    }
    // Resetting both the slots and the count lets OnCrmItem start filling from index 0 again.
    for (u32 i = 0; i < count; ++i) items[i] = SOverviewCrmItem();
    count = 0;
}

// Returns null without services. The menus call this from their constructors' initialisers, so a
// menu built before the services are installed keeps null feeds, and code using a feed has to test
// for that.
std::unique_ptr<IOverviewFeed> MakeFeed(u32 placement, u32 slot, u32 kind) {
    IOverviewMenuServices* s = Services();
    std::unique_ptr<IOverviewFeed> feed = s ? s->CreateFeed() : nullptr;
    if (feed) feed->Configure(placement, slot, kind);
    return feed;
}

std::unique_ptr<IOverviewItemList> MakeItemList() {
    IOverviewMenuServices* s = Services();
    return s ? s->CreateItemList() : nullptr;
}

// The selected option's feed routes the player; no screen swallows the input.
void RouteToTargets(CMenu& menu, IOverviewFeed* feed, SMenuInput* input, i32 player) {
    // input must not be null here. Where the feed names target menus they are queued in order and
    // the input is left as it was; where it names none, the code becomes kNone before the base
    // HandleInput sees it.
    const SOverviewTargets targets = feed ? feed->GetTargetMenus(false) : SOverviewTargets();
    for (u32 i = 0; i < targets.count; ++i)
        if (menu.owner) menu.owner->SetPendingTransition(targets.names[i], true, player);
    if (targets.count == 0) input->code = SMenuInput::kNone;
}

// The request of a dialog for the player's stack and input port.
CDialogRequest RequestFor(const CMenu& menu, i32 player) {
    // The player field stays 0 and just the port follows the given player. IsMenuPlayer must pass
    // first because player is used as an index into the menu stacks.
    CDialogRequest request;
    request.player = 0;
    if (menu.owner && IsMenuPlayer(player)) request.port = menu.owner->GetStack(player).port;
    return request;
}

void ShowAlreadyActive(const CMenu& menu, i32 player) {
    if (!CDialogManager::Exists() && !IsMenuPlayer(player)) return;
    CDialogRequest request = RequestFor(menu, player);
    request.title.Assign("STR_1DAY_PASS");
    request.message.Assign("STR_1DAY_PASS_ALREADY_ACTIVE");
    request.AddOptionById(DialogOptions::kOk);
    request.defaultOption = DialogOptions::kOk;
    CDialogManager::Get().ShowDialog(request);
}

// The image path of the pass picture, or empty without a chosen row.
void PassImagePath(const SPassImageRow& row, i32 assetId, CFixedString<260>& out) {
    // Clearing the output first means that each early return leaves an empty path, never one from
    // an earlier pass.
    out.Assign("");
    if (!row.found) return;
    CFixedString<32> key;
    ContentKeyName::Make(key, kPassContentKind, assetId);
    CFixedString<260> path;
    // The key, the asset id and the row's version and revision all go into the path, so they must
    // describe the same asset as the row the image query picked.
    if (!TrackLoading::BuildStreamedAssetPath(path, row.pathPattern.c_str(), u32(assetId), row.version, row.revision,
                                              key.c_str()))
        return;
    CFixedString<260> url("img://");
    url.Append(path.c_str());
    out.Assign(url.c_str());
}

// Repopulates the movie's options for player 0, and does nothing while the menu has no render
// data. The callers follow it with UpdateOptions, which puts locks and tiles back in step.
void RebuildFlashOptions(CMenu& menu) {
    if (IMenuRenderData* data = menu.GetRenderData()) data->PopulateOptions(0);
}

}  // namespace

// --- the count query ----------------------------------------------------------

class CInventoryCountQuery::CRequest final : public SqlRequest {
public:
    // The owner is a plain back pointer, so the request must be cancelled or emptied before the
    // owner dies, which the owner's destructor does. No parameters are bound.
    explicit CRequest(CInventoryCountQuery* owner) : m_pOwner(owner) {
        SetCallbacks(Bind(), Row(this, &CRequest::OnRow), Done(this, &CRequest::OnDone));
    }
    // Runs on the worker while the game thread may read the total, hence the atomic counters. It
    // adds instead of assigning so that several requests can share one total: 3 packs and 5
    // highways end as 8, and the owner may hear 3 first and 8 later.
    u32 OnRow(SqlStatement* s) {
        m_uRows.fetch_add(1);
        m_pOwner->m_uCount.fetch_add(u32(s->GetInt(0)));
        return 1;
    }
    void OnDone() { m_pOwner->OnRequestDone(this); }
    u32 RowsRead() const { return m_uRows.load(); }

private:
    CInventoryCountQuery* m_pOwner;
    // Tells a count of zero from no answer at all. A COUNT query gives one row even when it counts
    // 0, so the owner hears about 0 but hears nothing from a query that read no row.
    std::atomic<u32> m_uRows{0};
};

// The stored flag tells Run how to use the returned text: true means the name of a stored query,
// false means SQL to be set as it stands. An unknown kind gives null, which Run turns into false.
const char* CInventoryCountQuery::Statement(u32 kind, bool& stored) {
    stored = false;
    switch (kind) {
        case kVantaPowerPacks:
            return "SELECT COUNT( VantaPowerPack.VantaPowerShopItemId ) AS Count FROM VantaPowerPack INNER JOIN "
                   "Inventory ON VantaPowerPack.VantaPowerShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0;";
        case kPlayerCards: stored = true; return "ShopCountPlayerCardsInInventory";
        case kHighways: stored = true; return "ShopCountAllOwnedHighways";
        case kTracks:
            return "SELECT COUNT( ShopTrack.ShopItemId ) AS Count FROM ShopTrack INNER JOIN Inventory ON "
                   "ShopTrack.ShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0;";
        default: return nullptr;
    }
}

// True means a request is pending; false means none was started, so no callback will follow. The
// total is not reset here: call ResetCount first for a fresh count, or leave it to add this kind
// to the previous one.
bool CInventoryCountQuery::Run(IInventory* inventory, u32 kind) {
    bool stored = false;
    const char* statement = Statement(kind, stored);
    if (!inventory || !statement) return false;
    Pointer<CRequest> request(new CRequest(this));
    if (!(stored ? request->SetNamedQuery(statement) : request->SetText(statement))) return false;
    // The handle is filled by SubmitRequest, and an empty one means the request was not accepted.
    // It is kept in m_pending so that the destructor can still reach the request.
    Pointer<SqlRequest> submitted;
    inventory->SubmitRequest(submitted, Pointer<SqlRequest>(request.Get()));
    if (!submitted) return false;
    m_pending.push_back(submitted);
    return true;
}

// The finished handle is removed before the callback runs. A callback that starts another Run
// therefore has its new handle added behind those still waiting, which keeps m_pending in the
// order of submission.
void CInventoryCountQuery::OnRequestDone(CRequest* request) {
    // The worker serves one request at a time, in order: the first handle
    // is the one that finished.
    if (!m_pending.empty()) m_pending.erase(m_pending.begin());
    // Rows arrive on the worker; the count reaches the owner here, on the
    // game thread, once per request that read a row.
    if (request->RowsRead() > 0 && m_fn.IsBound()) m_fn(m_uCount.load());
}

CInventoryCountQuery::~CInventoryCountQuery() {
    if (m_pending.empty()) return;
    // Each pending request still points at this object. With a ready inventory they are cancelled
    // through it, otherwise they are emptied one by one, so that a late row or completion cannot
    // reach freed memory.
    if (InventoryCache::IsInventoryReady()) {
        InventoryCache::GetInventory()->CancelRequests(m_pending);
    } else {
        // Nothing left to cancel them through: emptied, they reach nothing.
        for (Pointer<SqlRequest>& r : m_pending) r->Reset();
    }
    m_pending.clear();
}

// --- the pass offer -------------------------------------------------------------

COverviewPassOffer::COverviewPassOffer(u32 width, u32 height, bool first)
    : items(MakeItemList()), preferredWidth(width), preferredHeight(height), requireFirstItem(first) {}

// Two different resets are at work: -> empties the request so its callbacks reach nothing, and the
// last one with a dot drops the handle. The cancel lies between them because it needs the handle.
COverviewPassOffer::~COverviewPassOffer() {
    if (imageRequest) {
        imageRequest->Reset();
        if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(imageRequest);
        imageRequest.Reset();
    }
}

namespace {
// A height of 0 gives infinity instead of a division by zero, so such a row is infinitely far from
// the target and loses to a chosen row with a finite ratio.
f32 AspectRatio(u32 w, u32 h) { return h ? f32(w) / f32(h) : std::numeric_limits<f32>::infinity(); }
}  // namespace

// Keeps the best picture seen so far. The first row is taken whatever its size, an exact size is
// taken at once, and others compete by aspect ratio. For a preferred 200x100 the target is 2.0: a
// 300x200 row is 0.5 away, and a following 400x200 row, 0 away, replaces it.
bool COverviewPassOffer::OfferRow(u32 width, u32 height, u32 revision, u32 version, const char* pattern) {
    const bool exact = width == preferredWidth && height == preferredHeight;
    bool take = exact || !m_image.found;
    if (!take) {
        const f32 target = f32(preferredWidth) / f32(preferredHeight);
        const f32 mine = std::fabs(AspectRatio(width, height) - target);
        const f32 chosen = std::fabs(AspectRatio(m_image.width, m_image.height) - target);
        // On a tie the later row wins. Even an exact row would give way to a later one of the same
        // ratio, so the true result must reach the row callback, which answers differently for an
        // exact match.
        take = mine <= chosen;
    }
    if (take) {
        m_image.found = true;
        m_image.width = width;
        m_image.height = height;
        m_image.revision = revision;
        m_image.version = version;
        m_image.pathPattern.Assign(pattern ? pattern : "");
    }
    return exact;
}

// --- the shop overview ------------------------------------------------------------

CQBTVShopOverviewMenu::CQBTVShopOverviewMenu()
    : m_pPlayerCardFeed(MakeFeed(kPlayerCardPlacement, 4, 3)),
      m_pHighwayFeed(MakeFeed(kHighwayPlacement, 5, 2)),
      m_Pass(kPassImageWidth, kPassImageHeight, false) {
    // Both count callbacks ignore the number and ask for a refresh; the totals stay in the query
    // objects.
    m_PlayerCardCount.Bind(CInventoryCountQuery::CountFn(this, &CQBTVShopOverviewMenu::OnPlayerCardCount));
    m_MyGuitarCount.Bind(CInventoryCountQuery::CountFn(this, &CQBTVShopOverviewMenu::OnMyGuitarCount));
}

// A menu can be destroyed without OnExit having run, so the transaction event is unsubscribed here
// if it is still held. The marketing request and the item list are stopped as well because their
// callbacks are bound to this object.
CQBTVShopOverviewMenu::~CQBTVShopOverviewMenu() {
    if (m_bTransactionSubscribed)
        EventManager::Instance().Unsubscribe(kTransactionFailed,
                                             EventDelegate(this, &CQBTVShopOverviewMenu::OnTransactionFailed));
    if (IOverviewMenuServices* s = Services())
        if (m_pCrmRequest) s->ResetCrmRequest(m_pCrmRequest);
    m_pCrmRequest.Reset();
    if (m_pPlayerCardFeed) m_pPlayerCardFeed->Clear();
    if (m_pHighwayFeed) m_pHighwayFeed->Clear();
    for (SOverviewCrmItem& item : m_aCrmItems) item = SOverviewCrmItem();
    if (m_Pass.items) m_Pass.items->Cancel();
}

// Raises a flag instead of updating at once; Update or UpdatePreview then refreshes the options in
// its own turn. Without the option there is nothing to refresh.
void CQBTVShopOverviewMenu::OnPlayerCardCount(u32) {
    if (FindOption("playercards")) m_bRefreshOptions = true;
}

void CQBTVShopOverviewMenu::OnMyGuitarCount(u32) {
    if (FindOption("myguitar")) m_bRefreshOptions = true;
}

// Stores items until the array is full and returns false from the moment it is. The item that
// takes the last slot is kept even though the call already returns false.
bool CQBTVShopOverviewMenu::OnCrmItem(const SOverviewCrmItem& item) {
    if (m_uCrmItems < kCrmItems) m_aCrmItems[m_uCrmItems++] = item;
    return m_uCrmItems < kCrmItems;
}

// The two arrays must stay in the same order, as RouteCrmItems pairs them by index.
void CQBTVShopOverviewMenu::OnCrmDataDone(bool received) {
    IOverviewFeed* feeds[] = {m_pPlayerCardFeed.get(), m_pHighwayFeed.get()};
    const u32 placements[] = {kPlayerCardPlacement, kHighwayPlacement};
    RouteCrmItems(m_aCrmItems, m_uCrmItems, received, feeds, placements, 2);
}

void CQBTVShopOverviewMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    IOverviewMenuServices* s = Services();
    // The handle is kept until the destructor, so creating the render member again does not ask
    // for the marketing data a second time.
    if (m_pCrmRequest || !s) return;
    const u32 placements[] = {kPlayerCardPlacement, kHighwayPlacement};
    m_pCrmRequest = s->RequestCrmData(placements, 2,
                                      IOverviewMenuServices::CrmItemFn(this, &CQBTVShopOverviewMenu::OnCrmItem),
                                      IOverviewMenuServices::CrmDoneFn(this, &CQBTVShopOverviewMenu::OnCrmDataDone));
}

// Does nothing while an item query runs. Otherwise the old list, image request, chosen picture and
// shown item are dropped together before the new query, so that a picture from one offer cannot
// end up beside the item of another.
void CQBTVShopOverviewMenu::StartPassQuery() {
    IOverviewItemList* list = m_Pass.items.get();
    if (!list || list->IsQueryRunning()) return;
    list->Cancel();
    if (m_Pass.imageRequest) {
        m_Pass.imageRequest->Reset();
        if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(m_Pass.imageRequest);
        m_Pass.imageRequest.Reset();
    }
    m_Pass.ResetImage();
    if (auto* pass = OptionAs<CShopMenuOption>(*this, "season_pass")) pass->ClearShopItem();
    list->Query(i32(kPassType), IOverviewItemList::Completion(this, &CQBTVShopOverviewMenu::OnPartyPassItems));
}

void CQBTVShopOverviewMenu::PopulateOptions(i32 player) {
    StartPassQuery();
    CMenu::PopulateOptions(player);

    auto* guitar = OptionAs<CQBLiveMenuOption>(*this, "myguitar");
    if (CGameUI* ui = CommonCallbacks::GetGameUI(); ui && guitar) {
        // With a required level of 10, a player at 9 sees the option available but locked, while
        // at 10 it is unlocked and both guide flags are set and saved. The level is handed to the
        // option in either case.
        const u32 required = ui->GetUIUnlockLevel(kMyGuitarUnlockId);
        SetAvailable(guitar, true);
        if (OverviewPlayerLevel::Get() < required) {
            SetLocked(guitar, true);
        } else {
            SetLocked(guitar, false);
            if (IOverviewMenuServices* s = Services()) {
                u8* side = s->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide);
                u8* menu = s->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu);
                if (side) *side = 1;
                if (menu) *menu = 1;
                // Saves if at least one flag could be reached. The old value is not compared, so
                // the save is repeated on each populate at or above the level.
                if (side || menu) s->SaveGuideUnlocks();
            }
        }
        guitar->SetUnlockLevel(required);
    }

    // The counts need a published inventory. Without one the guitar lock above is still applied,
    // but no count starts and the pass option keeps its lock state.
    if (!InventoryCache::IsPublished()) return;
    IInventory* inventory = InventoryCache::GetInventory();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* option = GetOption(i);
        if (option->id == HashName("playercards")) {
            m_PlayerCardCount.ResetCount();
            m_PlayerCardCount.Run(inventory, CInventoryCountQuery::kPlayerCards);
        } else if (option->id == HashName("myguitar")) {
            m_MyGuitarCount.ResetCount();
            // Two kinds feed one total, so the reset comes once, before both runs. A reset between
            // them could discard rows the first run had already added.
            m_MyGuitarCount.Run(inventory, CInventoryCountQuery::kVantaPowerPacks);
            m_MyGuitarCount.Run(inventory, CInventoryCountQuery::kHighways);
        } else if (option->id == HashName("season_pass")) {
            SetLocked(option, false);
        }
    }
}

// Works out tiles and locks afresh from the current feeds, commerce state and shop item, so it can
// be called whenever one of them changes. The base update comes last and sees the new flags.
void CQBTVShopOverviewMenu::UpdateOptions(i32 player) {
    FillCrmOption(OptionAs<CCRMMenuOption>(*this, "crm1"), m_pPlayerCardFeed.get());
    FillCrmOption(OptionAs<CCRMMenuOption>(*this, "crm2"), m_pHighwayFeed.get());
    SetLocked(FindOption("vantacashpacks"), !PlatformCommerceEnabled());
    IOverviewMenuServices* s = Services();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        // Passes are matched by type, not by name. One is unlocked when it has a shop item and the
        // services say the product is available in the store.
        auto* pass = ObjectAs<CPartyPassMenuOption>(GetOption(i));
        if (!pass) continue;
        CSqlShopItemBase* item = pass->GetShopItem();
        const bool locked = !item || !s || !s->IsStoreProductAvailable(item);
        SetLocked(pass, locked);
        // This turns the platform store on but never off; OnExit does that. The test for the
        // current menu keeps a preview from activating it.
        if (!locked && IsCurrentOfPlayerZero(this)) SetPlatformStoreActive(true);
    }
    CMenu::UpdateOptions(player);
}

// Comparing with the stored state makes repeated calls harmless: UpdateOptions may ask for true
// many times, and the services are told just on the change. With commerce disabled neither the
// store nor the stored state is touched.
void CQBTVShopOverviewMenu::SetPlatformStoreActive(bool active) {
    IOverviewMenuServices* s = Services();
    if (!s || !PlatformCommerceEnabled() || active == m_bPlatformStoreActive) return;
    s->SetShopActive(active);
    m_bPlatformStoreActive = active;
}

void CQBTVShopOverviewMenu::StepFeeds(i32 player) {
    (void)player;
    if (IOverviewMenuServices* s = Services()) s->Step();
    bool changed = false;
    // TakeChange is called on each feed even after one has reported a change, so that no change is
    // left over for the next step. Several changes in one step cost a single UpdateOptions.
    for (IOverviewFeed* feed : {m_pPlayerCardFeed.get(), m_pHighwayFeed.get()}) {
        if (!feed) continue;
        feed->Update();
        if (feed->TakeChange()) changed = true;
    }
    if (changed) UpdateOptions(0);
}

void CQBTVShopOverviewMenu::Update(f32 dt, i32 player) {
    StepFeeds(player);
    CMenu::Update(dt, player);
    // The flag is cleared after the refresh, once per frame at most, so several counts finishing
    // together lead to one update.
    if (m_bRefreshOptions) {
        UpdateOptions(player);
        m_bRefreshOptions = false;
    }
    // The failure event just raises this flag, and the purchase state is cleared here. Clearing
    // m_bPurchasePending is what lets OnOptionSelected show the pass dialog again.
    if (m_bPurchaseFailed) {
        m_bPurchaseFailed = false;
        m_bPurchasePending = false;
        m_szPendingProductId.Assign("");
        m_szPendingPassTitle.Assign("");
    }
}

// Handles the feeds and the option refresh as Update does, but leaves a failed purchase flagged
// until the next Update.
void CQBTVShopOverviewMenu::UpdatePreview(f32 dt, i32 player) {
    StepFeeds(player);
    CMenu::UpdatePreview(dt, player);
    if (m_bRefreshOptions) {
        UpdateOptions(player);
        m_bRefreshOptions = false;
    }
}

void CQBTVShopOverviewMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    m_InventoryCallback.Bind(CEventCallback::Callback(this, &CQBTVShopOverviewMenu::OnInventoryUpdated), true);
    // The flag keeps the handler from being added twice when the menu is entered again without an
    // exit in between. OnExit and the destructor rely on the same flag.
    if (!m_bTransactionSubscribed) {
        EventManager::Instance().Subscribe(kTransactionFailed,
                                           EventDelegate(this, &CQBTVShopOverviewMenu::OnTransactionFailed));
        m_bTransactionSubscribed = true;
    }
    static const HashName kGuideMenu("CGuideMenu");
    if (fromMenu && fromMenu->GetTypeInfo()->IsKindOf(kGuideMenu))
        EventManager::Instance().Post(CEventName(kEnteredFromGuide), EventArgNone);
}

void CQBTVShopOverviewMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    SetPlatformStoreActive(false);
    m_InventoryCallback.Unbind();
    if (m_bTransactionSubscribed) {
        EventManager::Instance().Unsubscribe(kTransactionFailed,
                                             EventDelegate(this, &CQBTVShopOverviewMenu::OnTransactionFailed));
        m_bTransactionSubscribed = false;
    }
    // Without a ready inventory the handle is kept, and a later StartPassQuery or the offer's
    // destructor empties the request.
    if (InventoryCache::IsInventoryReady() && m_Pass.imageRequest) {
        InventoryCache::GetInventory()->CancelRequest(m_Pass.imageRequest);
        m_Pass.imageRequest.Reset();
    }
}

// Tiles are routed before the base class sees the input, because RouteToTargets may blank it. A
// locked or unselectable tile is not routed and its input goes on unchanged.
void CQBTVShopOverviewMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect && IsMenuPlayer(player)) {
        CMenuOption* option = GetOption(GetHighlight(player));
        IOverviewFeed* feed = nullptr;
        if (option && option->id == HashName("crm1")) feed = m_pPlayerCardFeed.get();
        if (option && option->id == HashName("crm2")) feed = m_pHighwayFeed.get();
        if (feed && option->IsSelectable() && !option->HasFlag(CMenuOption::kLocked))
            RouteToTargets(*this, feed, input, player);
    }
    CMenu::HandleInput(input, player, touch);
}

void CQBTVShopOverviewMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option || option->id != HashName("season_pass")) return;
    IOverviewMenuServices* s = Services();
    if (!s || !s->IsMarketplaceReady()) return;
    auto* pass = ObjectAs<CShopMenuOption>(option);
    if (!pass || !pass->GetShopItem() || !InventoryCache::IsInventoryReady()) return;
    // An active pass gives a notice instead of an offer. While a purchase is pending neither
    // dialog opens, which keeps the player from buying a second time before the first has been
    // settled.
    if (InventoryCache::GetInventory()->IsPlayPassActive())
        ShowPassAlreadyActiveDialog(player);
    else if (!m_bPurchasePending)
        ShowPartyPassDialog(player);
}

void CQBTVShopOverviewMenu::ShowPassAlreadyActiveDialog(i32 player) { ShowAlreadyActive(*this, player); }

// The dialog encodes a pass as its index in this result, and the answer handler collects again to
// decode it. Both must therefore use the same filter, order and capacity. At most capacity
// pointers are written, and the items stay owned by the list.
u32 CQBTVShopOverviewMenu::CollectPasses(CSqlShopItemBase** out, u32 capacity) const {
    IOverviewMenuServices* s = Services();
    IOverviewItemList* list = m_Pass.items.get();
    if (!s || !list) return 0;
    u32 n = 0;
    for (u32 i = 0; i < list->GetCount() && n < capacity; ++i) {
        CSqlShopItemBase* item = list->GetItem(i);
        SOverviewShopItem info;
        if (!item || !s->DescribeItem(*item, info)) continue;
        if (info.type != i32(kPlayPassType) || !info.purchasable || info.productId.IsEmpty()) continue;
        out[n++] = item;
    }
    return n;
}

void CQBTVShopOverviewMenu::ShowPartyPassDialog(i32 player) {
    IOverviewMenuServices* s = Services();
    if (!s || !IsMenuPlayer(player)) return;
    CDialogRequest request;
    request.panel.Assign("PartyPassDialog");
    request.message.Assign("STR_PARTY_PASS_DESCRIPTION");
    request.player = u32(player);
    if (owner) request.port = owner->GetStack(player).port;
    // Ids 0x10000 doubling below 0x2000000: at most nine passes.
    constexpr u32 kMaxPasses = 9;
    CSqlShopItemBase* passes[kMaxPasses];
    const u32 count = CollectPasses(passes, kMaxPasses);
    // Each option gets its own bit, one step above the last. With two passes the ids are 0x10000
    // and 0x20000, and cancel takes the next one, 0x40000; with no passes cancel gets 0x10000.
    u32 id = kFirstPassOption;
    for (u32 i = 0; i < count; ++i, id <<= 1) {
        SOverviewShopItem info;
        s->DescribeItem(*passes[i], info);
        CFixedString<128> text(Translated(info.nameKey.c_str()));
        CFixedString<32> price;
        // The name stands alone when no price is known. With one, the text becomes "name - price",
        // cut to 127 characters by the buffer.
        if (s->GetLocalisedPrice(info.productId.c_str(), price) && !price.IsEmpty()) {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "%s - %s", text.c_str(), price.c_str());
            text.Assign(buffer);
        }
        auto* option = new CDialogOption();
        option->id = id;
        option->text.Assign(text.c_str());
        // The request owns the option when AddOption succeeds; when it refuses, the option still
        // belongs to this function and has to be deleted.
        if (!request.AddOption(option)) delete option;
    }
    m_uPassCancelOptionId = id;
    auto* cancel = new CDialogOption();
    cancel->id = id;
    cancel->text.Assign("STR_CANCEL");
    if (!request.AddOption(cancel)) delete cancel;
    request.defaultOption = id;
    request.resultCallback = DialogResultFn(this, &CQBTVShopOverviewMenu::OnPartyPassDialogAnswer);
    request.ClearLegend();
    request.AddLegendItem("1", "STR_SELECT");
    request.AddLegendItem("2", "STR_BACK");
    request.customLegend = 1;
    request.flag = 1;
    CDialogManager::Get().ShowDialog(request);
}

void CQBTVShopOverviewMenu::OnPartyPassDialogAnswer(CDialogRequest*, u32 option) {
    // This test must come first: the cancel id is a single bit like the pass ids, and would
    // otherwise be decoded as the index just past the last pass.
    if (option == m_uPassCancelOptionId) {
        m_uPassCancelOptionId = 0;
        return;
    }
    // The last condition accepts a single set bit: 0x20000 & 0x1FFFF is 0 and passes, while
    // 0x30000 & 0x2FFFF is 0x20000 and is rejected.
    if (option == DialogOptions::kCancel || option < kFirstPassOption || (option & (option - 1)) != 0) return;
    u32 index = 0;
    // Counts how far the bit lies above 0x10000. For 0x40000 the shift gives 4, the loop halves it
    // twice, and the index is 2, the third pass.
    for (u32 bit = option >> 16; bit > 1; bit >>= 1) ++index;
    constexpr u32 kMaxPasses = 9;
    CSqlShopItemBase* passes[kMaxPasses];
    // The list may have changed while the dialog was open, so the passes are collected anew and an
    // index past the end is dropped.
    const u32 count = CollectPasses(passes, kMaxPasses);
    IOverviewMenuServices* s = Services();
    if (index >= count || !s) return;
    SOverviewShopItem info;
    if (!s->DescribeItem(*passes[index], info)) return;
    // The id is kept for two later uses: OnTransactionFailed compares a failed product with it,
    // and Update empties it once that failure is handled.
    m_szPendingProductId.Assign(info.productId.c_str());
    if (IInventory* inventory = InventoryCache::GetInventory())
        inventory->SetPlayPassProductId(CFixedString<135>(m_szPendingProductId.c_str()));
    s->PurchaseProduct(m_szPendingProductId.c_str());
    m_bPurchasePending = true;
    m_szPendingPassTitle.Assign(Translated(info.nameKey.c_str()));
}

void CQBTVShopOverviewMenu::OnInventoryUpdated() {
    IInventory* inventory = InventoryCache::GetInventory();
    // Inventory updates come for other reasons too, so the confirmation needs both an active pass
    // and a purchase begun here. The pending flag is cleared before the player is looked up, so it
    // is shown at most once per purchase.
    if (!inventory || !inventory->IsPlayPassActive() || !m_bPurchasePending) return;
    m_bPurchasePending = false;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* guitarist = players ? players->GetPlayerForRole(kGuitarRole, 0) : nullptr;
    if (!guitarist || !owner) return;
    const i32 port = guitarist->GetInputPort();
    // Finds the menu stack whose port is the one the guitarist plays on, as the dialog needs the
    // stack index and not the player object. If no stack matches, no dialog appears.
    for (i32 stack = 0; stack < i32(kMenuPlayers); ++stack) {
        if (owner->GetStack(stack).port != port) continue;
        CDialogRequest request;
        request.panel.Assign("PartyPassDialog");
        request.player = u32(stack);
        request.port = port;
        request.title.Assign(m_szPendingPassTitle.c_str());
        request.message.Assign("STR_PARTY_PASS_PURCHASE_CONFIRMED_UNKNOWN");
        request.AddOptionById(DialogOptions::kOk);
        request.defaultOption = DialogOptions::kOk;
        request.ClearLegend();
        request.AddLegendItem("1", "STR_SELECT");
        request.customLegend = 1;
        request.flag = 1;
        CDialogManager::Get().ShowDialog(request);
        return;
    }
}

void CQBTVShopOverviewMenu::OnTransactionFailed(u32, u32 kind, u32, uptr value) {
    // The block begins with the product id, 64 characters at most.
    if (kind != kEventArgBlock || !value || m_szPendingProductId.IsEmpty()) return;
    const char* block = reinterpret_cast<const char*>(value);
    CFixedString<64> product;
    // strnlen stops at 63 characters, leaving room for the terminator in the 64 byte string, and
    // works even if the block has no terminator within that range. A longer id is cut, and the
    // comparison below ignores case.
    product.Assign(std::string(block, strnlen(block, 63)).c_str());
    if (strcasecmp(product.c_str(), m_szPendingProductId.c_str()) == 0) m_bPurchaseFailed = true;
}

// A failed query leaves the page as it is. An empty result clears the item before UpdateOptions,
// which then locks the pass because it has none; a result with items goes on to the image query.
void CQBTVShopOverviewMenu::OnPartyPassItems(i32 result) {
    if (result != 0) return;
    IOverviewItemList* list = m_Pass.items.get();
    auto* pass = OptionAs<CShopMenuOption>(*this, "season_pass");
    if (!list) return;
    if (list->GetCount() == 0) {
        if (pass) pass->ClearShopItem();
        RebuildFlashOptions(*this);
        UpdateOptions(0);
        RefreshHighlight(0, false);
        return;
    }
    SubmitPassImageQuery();
}

namespace {
// Gives -1 when the list is empty, there are no services or the item cannot be described, so
// callers have to expect an id that belongs to no item.
i32 FirstItemId(IOverviewItemList* list) {
    IOverviewMenuServices* s = Services();
    CSqlShopItemBase* item = list && list->GetCount() ? list->GetItem(0) : nullptr;
    SOverviewShopItem info;
    return item && s && s->DescribeItem(*item, info) ? info.shopItemId : -1;
}

void BindImageQuery(SqlStatement* s, i32 id) {
    s->BindInt(s->GetParameterIndex("@Id"), id);
    s->BindInt(s->GetParameterIndex("@Category"), kPassImageCategory);
    s->BindInt(s->GetParameterIndex("@Kind"), kPassImageKind);
}

// Reads the columns by their position in kPassImageQuery, and returns 0 for an exact size and 1
// for any other row.
u32 OfferImageRow(COverviewPassOffer& pass, SqlStatement* s) {
    const bool exact = pass.OfferRow(u32(s->GetInt(7)), u32(s->GetInt(8)), u32(s->GetInt(2)), u32(s->GetInt(6)),
                                     s->GetTextOrEmpty(9));
    return exact ? 0 : 1;
}

// Both pages ask the same image query for their first pass, each with its
// own handlers.
template <class TMenu>
void SubmitPassImage(TMenu* menu, COverviewPassOffer& pass, void (TMenu::*bind)(SqlStatement*),
                     u32 (TMenu::*row)(SqlStatement*), void (TMenu::*done)()) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    // Stored before the request is submitted, because the bind callback reads the id from the
    // offer when the statement is prepared, not from this function.
    pass.imageItemId = FirstItemId(pass.items.get());
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kPassImageQuery);
    request->SetCallbacks(SqlRequest::Bind(menu, bind), SqlRequest::Row(menu, row), SqlRequest::Done(menu, done));
    // The handle goes into the offer, where the done callback takes it and where an exit or a new
    // pass query finds it to cancel.
    inventory->SubmitRequest(pass.imageRequest, request);
}
}  // namespace

void CQBTVShopOverviewMenu::SubmitPassImageQuery() {
    using C = CQBTVShopOverviewMenu;
    SubmitPassImage(this, m_Pass, &C::BindPassImage, &C::OnPassImageRow, &C::OnPassImageQueryDone);
}

void CQBTVShopOverviewMenu::BindPassImage(SqlStatement* s) { BindImageQuery(s, m_Pass.imageItemId); }

u32 CQBTVShopOverviewMenu::OnPassImageRow(SqlStatement* s) { return OfferImageRow(m_Pass, s); }

void CQBTVShopOverviewMenu::OnPassImageQueryDone() {
    // The local handle keeps the request alive for the result check while the member is emptied,
    // so the offer no longer counts as having an image request. A query that succeeds without a
    // row goes on with an empty picture path.
    Pointer<SqlRequest> done = m_Pass.imageRequest;
    m_Pass.imageRequest.Reset();
    if (done && done->GetResult() != 0) return;
    IOverviewItemList* list = m_Pass.items.get();
    auto* pass = OptionAs<CPartyPassMenuOption>(*this, "season_pass");
    if (pass && list) {
        CFixedString<260> url;
        PassImagePath(m_Pass.GetImage(), FirstItemId(list), url);
        pass->SetBackgroundUrl(url.c_str());
        pass->SetShopItem(list->GetCount() ? list->GetItem(0) : nullptr);
        pass->SetInventoryAndBankBalance(InventoryCache::GetInventory(), BankBalanceCache::GetBankBalance());
    }
    // The item has to be set before this point: UpdateOptions derives the lock from it, and the
    // rebuild passes the new picture and item to the movie. The highlight is refreshed just while
    // the page is current.
    RebuildFlashOptions(*this);
    UpdateOptions(0);
    if (IsCurrentOfPlayerZero(this)) RefreshHighlight(0, false);
}

ENGINE_REGISTER_TYPE(CQBTVShopOverviewMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVShopOverviewMenu>,
                     &DeclareNoFields);

// --- the discover page ------------------------------------------------------------

class CQBTVDiscoverMenu::CUnlockAnimHandler final : public FlashKit::FunctionHandler {
public:
    // The menu pointer is borrowed. The movie may hold the handler longer than the menu lives, so
    // Detach clears it and Call then does nothing.
    explicit CUnlockAnimHandler(CQBTVDiscoverMenu* menu) : m_pMenu(menu) {}
    void Call(const FlashKit::CallParams&) override {
        if (m_pMenu) m_pMenu->OnUnlockAnimationComplete();
    }
    void Detach() { m_pMenu = nullptr; }

private:
    CQBTVDiscoverMenu* m_pMenu;
};

// The spinner and expiry events stay subscribed for the whole life of the object, unlike the
// transaction event of the shop page, which follows enter and exit. The destructor must remove the
// same three.
CQBTVDiscoverMenu::CQBTVDiscoverMenu()
    : m_pPremiumFeed(MakeFeed(kPremiumPlacement, 1, 1)),
      m_pNewMusicFeed(MakeFeed(kNewMusicPlacement, 0, 0)),
      m_pHighwayFeed(MakeFeed(kHighwayPlacement, 3, 2)),
      m_Pass(kPassImageWidth, kPassImageHeight, true) {
    m_OwnedTrackCount.Bind(CInventoryCountQuery::CountFn(this, &CQBTVDiscoverMenu::OnOwnedTrackCount));
    // Made in the kit's heap: null while the kit has no room or is not up.
    m_pUnlockAnimCallback = new CUnlockAnimHandler(this);
    EventManager& events = EventManager::Instance();
    events.Subscribe(kSpinnerShow, EventDelegate(this, &CQBTVDiscoverMenu::OnSpinnerShow));
    events.Subscribe(kSpinnerHide, EventDelegate(this, &CQBTVDiscoverMenu::OnSpinnerHide));
    events.Subscribe(kPremiumShowExpired, EventDelegate(this, &CQBTVDiscoverMenu::OnPremiumShowExpired));
}

CQBTVDiscoverMenu::~CQBTVDiscoverMenu() {
    // Comes first so that SQL and item callbacks are stopped before the members they write to are
    // taken apart.
    ReleaseQueries();
    if (IOverviewMenuServices* s = Services())
        if (m_pCrmRequest) s->ResetCrmRequest(m_pCrmRequest);
    m_pCrmRequest.Reset();
    for (SOverviewCrmItem& item : m_aCrmItems) item = SOverviewCrmItem();
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kSpinnerShow, EventDelegate(this, &CQBTVDiscoverMenu::OnSpinnerShow));
    events.Unsubscribe(kSpinnerHide, EventDelegate(this, &CQBTVDiscoverMenu::OnSpinnerHide));
    events.Unsubscribe(kPremiumShowExpired, EventDelegate(this, &CQBTVDiscoverMenu::OnPremiumShowExpired));
    // The movie may keep the function past the menu: it then reaches nothing.
    if (m_pUnlockAnimCallback) {
        static_cast<CUnlockAnimHandler*>(m_pUnlockAnimCallback)->Detach();
        m_pUnlockAnimCallback->Release();
        m_pUnlockAnimCallback = nullptr;
    }
    for (IOverviewFeed* feed : {m_pPremiumFeed.get(), m_pNewMusicFeed.get(), m_pHighwayFeed.get()})
        if (feed) feed->Clear();
}

// The order is shared with the options: index 0 serves "crm1", 1 serves "crm2" and 2 serves
// "crm3". HandleInput depends on it matching the array in UpdateOptions.
IOverviewFeed* CQBTVDiscoverMenu::GetFeed(u32 index) const {
    switch (index) {
        case 0: return m_pPremiumFeed.get();
        case 1: return m_pNewMusicFeed.get();
        case 2: return m_pHighwayFeed.get();
        default: return nullptr;
    }
}

void CQBTVDiscoverMenu::OnSpinnerShow(u32, u32, u32, uptr) { busy = 1; }
void CQBTVDiscoverMenu::OnSpinnerHide(u32, u32, u32, uptr) { busy = 0; }
void CQBTVDiscoverMenu::OnPremiumShowExpired(u32, u32, u32, uptr) { RunPremiumShowQuery(); }

bool CQBTVDiscoverMenu::OnCrmItem(const SOverviewCrmItem& item) {
    if (m_uCrmItems < kCrmItems) m_aCrmItems[m_uCrmItems++] = item;
    return m_uCrmItems < kCrmItems;
}

void CQBTVDiscoverMenu::OnCrmDataDone(bool received) {
    IOverviewFeed* feeds[] = {m_pPremiumFeed.get(), m_pNewMusicFeed.get(), m_pHighwayFeed.get()};
    const u32 placements[] = {kPremiumPlacement, kNewMusicPlacement, kHighwayPlacement};
    RouteCrmItems(m_aCrmItems, m_uCrmItems, received, feeds, placements, 3);
}

void CQBTVDiscoverMenu::RunPremiumShowQuery() {
    IInventory* inventory = InventoryCache::GetInventory();
    // The handle doubles as a busy mark: while a query is pending, an expiry event or a new render
    // member does not start another. The done callback clears it.
    if (!InventoryCache::IsPublished() || !inventory || m_pPremiumShowRequest) return;
    m_uPremiumShows = 0;
    for (SPremiumShowRecord& r : m_aPremiumShows) r = SPremiumShowRecord();
    // Rows gather in a separate reading buffer and are copied out when the query is done, so the
    // published list is either empty or complete, not half filled.
    m_uReading = 0;
    for (SPremiumShowRecord& r : m_aReading) r = SPremiumShowRecord();
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kPremiumShowQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &CQBTVDiscoverMenu::BindPremiumShows),
                          SqlRequest::Row(this, &CQBTVDiscoverMenu::OnPremiumShowRow),
                          SqlRequest::Done(this, &CQBTVDiscoverMenu::OnPremiumShowQueryDone));
    inventory->SubmitRequest(m_pPremiumShowRequest, request);
}

void CQBTVDiscoverMenu::BindPremiumShows(SqlStatement* s) {
    // The time is taken when the statement is bound, so a request that waited its turn still
    // compares with the current time.
    s->BindInt64ByName("@currentTimeInMs", ScheduleTimeSource::CurrentTime());
}

// A show appears in one row per artist, and the rows are folded by show id. Rows (7, A), (7, B),
// (7, A), (8, A) give two records: show 7 with artists A and B, and show 8 with A. The other
// columns come from the first row of each show.
u32 CQBTVDiscoverMenu::OnPremiumShowRow(SqlStatement* s) {
    const i32 id = s->GetInt(1);
    SPremiumShowRecord* show = nullptr;
    for (u32 i = 0; i < m_uReading && !show; ++i)
        if (m_aReading[i].showId == id) show = &m_aReading[i];
    if (!show && m_uReading < kMaxPremiumShows) {
        show = &m_aReading[m_uReading++];
        show->title.Assign(s->GetTextOrEmpty(0));
        show->showId = id;
        show->startTime = s->GetInt64(2);
        show->validity = s->GetInt64(3);
        show->leaderboardId = s->GetInt(4);
    }
    // The table is full and this show is not in it, so the row is dropped. Later rows are still
    // worth reading, since they may add artists to shows already held.
    if (!show) return 1;
    const char* artist = s->GetTextOrEmpty(5);
    bool listed = false;
    for (u32 a = 0; a < show->artistCount && !listed; ++a) listed = show->artists[a] == artist;
    if (!listed && show->artistCount < SPremiumShowRecord::kMaxArtists)
        show->artists[show->artistCount++].Assign(artist);
    return 1;
}

// Copies all slots, so unused ones are overwritten too. The handle is released last, which keeps
// RunPremiumShowQuery from clearing the buffers while the options are being updated.
void CQBTVDiscoverMenu::OnPremiumShowQueryDone() {
    for (u32 i = 0; i < kMaxPremiumShows; ++i) m_aPremiumShows[i] = m_aReading[i];
    m_uPremiumShows = m_uReading;
    UpdateOptions(0);
    m_pPremiumShowRequest.Reset();
}

void CQBTVDiscoverMenu::StartPassQuery() {
    IOverviewItemList* list = m_Pass.items.get();
    if (!list || list->IsQueryRunning()) return;
    list->Cancel();
    if (m_Pass.imageRequest) {
        m_Pass.imageRequest->Reset();
        if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(m_Pass.imageRequest);
        m_Pass.imageRequest.Reset();
    }
    m_Pass.ResetImage();
    if (auto* pass = OptionAs<CShopMenuOption>(*this, "season_pass")) pass->ClearShopItem();
    list->Query(i32(kPlayPassType), IOverviewItemList::Completion(this, &CQBTVDiscoverMenu::OnPartyPassItems));
}

void CQBTVDiscoverMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    IOverviewMenuServices* s = Services();
    // The marketing data is asked for once per menu, while the show and pass queries run each time
    // the render member is created; those two guard themselves against overlapping.
    if (!m_pCrmRequest && s) {
        const u32 placements[] = {kPremiumPlacement, kNewMusicPlacement, kHighwayPlacement};
        m_pCrmRequest = s->RequestCrmData(placements, 3,
                                          IOverviewMenuServices::CrmItemFn(this, &CQBTVDiscoverMenu::OnCrmItem),
                                          IOverviewMenuServices::CrmDoneFn(this, &CQBTVDiscoverMenu::OnCrmDataDone));
    }
    RunPremiumShowQuery();
    StartPassQuery();
}

void CQBTVDiscoverMenu::OnPartyPassItems(i32 result) {
    if (result != 0) return;
    IOverviewItemList* list = m_Pass.items.get();
    auto* pass = OptionAs<CShopMenuOption>(*this, "season_pass");
    if (!list) return;
    if (list->GetCount() == 0) {
        if (pass) pass->ClearShopItem();
        RebuildFlashOptions(*this);
        UpdateOptions(0);
        RefreshHighlight(0, false);
        return;
    }
    using C = CQBTVDiscoverMenu;
    SubmitPassImage(this, m_Pass, &C::BindPassImage, &C::OnPassImageRow, &C::OnPassImageQueryDone);
}

void CQBTVDiscoverMenu::BindPassImage(SqlStatement* s) { BindImageQuery(s, m_Pass.imageItemId); }

u32 CQBTVDiscoverMenu::OnPassImageRow(SqlStatement* s) { return OfferImageRow(m_Pass, s); }

void CQBTVDiscoverMenu::OnPassImageQueryDone() {
    Pointer<SqlRequest> done = m_Pass.imageRequest;
    m_Pass.imageRequest.Reset();
    if (done && done->GetResult() != 0) return;
    IOverviewItemList* list = m_Pass.items.get();
    CSqlShopItemBase* first = list && list->GetCount() ? list->GetItem(0) : nullptr;
    // Unlike the shop page, an offer whose list has emptied meanwhile leaves the option and the
    // movie as they are.
    if (!first) return;
    if (auto* pass = OptionAs<CPartyPassMenuOption>(*this, "season_pass")) {
        CFixedString<260> url;
        PassImagePath(m_Pass.GetImage(), FirstItemId(list), url);
        pass->SetBackgroundUrl(url.c_str());
        pass->SetShopItem(first);
        SOverviewShopItem info;
        if (IOverviewMenuServices* s = Services(); s && s->DescribeItem(*first, info)) pass->content = info.content;
        pass->SetInventoryAndBankBalance(InventoryCache::GetInventory(), BankBalanceCache::GetBankBalance());
    }
    RebuildFlashOptions(*this);
    UpdateOptions(0);
    if (IsCurrentOfPlayerZero(this)) RefreshHighlight(0, false);
}

void CQBTVDiscoverMenu::StartOwnedTrackCount(i32 player) {
    (void)player;
    // One count at a time: a reset during a running query would mix old and new rows in the total.
    // The pending mark is set only when a request was really accepted, and OnOwnedTrackCount
    // clears it.
    if (!InventoryCache::IsPublished() || m_bOwnedTrackCountPending) return;
    m_OwnedTrackCount.ResetCount();
    if (m_OwnedTrackCount.Run(InventoryCache::GetInventory(), CInventoryCountQuery::kTracks))
        m_bOwnedTrackCountPending = true;
}

void CQBTVDiscoverMenu::RefreshOwnedSongs(i32 player) {
    if (m_bOwnedSongsRefreshed) return;
    StartOwnedTrackCount(player);
    // Counts as refreshed only if a query is pending after the attempt, so a call made before the
    // inventory is published is tried again next time.
    m_bOwnedSongsRefreshed = m_bOwnedTrackCountPending;
}

void CQBTVDiscoverMenu::OnOwnedTrackCount(u32 count) {
    m_uOwnedTrackCount = count;
    m_bOwnedTrackCountPending = false;
}

// The completion function is installed in the movie before UpdatePremiumOption, which may ask for
// the unlock animation; otherwise its end could go unreported and input would stay blocked.
void CQBTVDiscoverMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (flash && m_pUnlockAnimCallback) {
        const u32 movie = flash->GetMovieId();
        FlashKit::Value cls = FlashKit::Value::Null();
        if (CScaleformManager::GetDefinitionByName(&movie, CommonCallbacks::kClass, &cls))
            CScaleformManager::InstallFunction(&movie, cls, kUnlockAnimFunction, m_pUnlockAnimCallback);
    }
    CMenu::OnEnter(fromMenu, player);
    StartOwnedTrackCount(player);
    UpdatePremiumOption();
}

void CQBTVDiscoverMenu::OnUnlockAnimationComplete() {
    // A completion that no unlock is waiting for is ignored. Otherwise the second pass through
    // UpdatePremiumOption reads the flags saved at the start and opens the option.
    if (!m_bUnlockAnimPending) return;
    m_bUnlockAnimPending = false;
    UpdatePremiumOption();
}

// Unlocking takes two passes. At the first with enough level, locked and available are worked out
// from flags still at 0, so the option stays locked while the flags are set to 1 and the animation
// is requested. After the animation the second pass reads 1 and shows it unlocked.
void CQBTVDiscoverMenu::UpdatePremiumOption() {
    IOverviewMenuServices* s = Services();
    auto flag = [s](IOverviewMenuServices::EGuideFlag f) -> u8* { return s ? s->GuideUnlockFlag(f) : nullptr; };
    const bool killSwitchOk = ServiceAvailable(kPremiumService);
    u8* availableFlag = flag(IOverviewMenuServices::kPremiumAvailable);
    u8* unlockedFlag = flag(IOverviewMenuServices::kPremiumUnlocked);
    u8* newFlag = flag(IOverviewMenuServices::kPremiumNew);
    // With the service off the option is locked, unavailable and not new whatever the flags say.
    // The saved flags are not changed, so the former state returns with the service.
    const bool locked = killSwitchOk ? !(unlockedFlag && *unlockedFlag) : true;
    const bool available = killSwitchOk && availableFlag && *availableFlag;
    const bool isNew = killSwitchOk && newFlag && *newFlag;

    if (auto* premium = OptionAs<CPremiumShowMenuOption>(*this, "premium")) {
        SetLocked(premium, locked);
        SetAvailable(premium, available);
        premium->m_bNew = isNew;
        premium->m_bPlayUnlockAnim = false;
        m_bPremiumNewUnlock = false;
        if (m_bUnlockAnimPending) {
            // The animation plays on; the flags stay as they were.
        } else if (available) {
            m_bPremiumNewUnlock = isNew;
        } else if (killSwitchOk && LevelReaches(kPremiumUnlockId)) {
            if (availableFlag) *availableFlag = 1;
            if (unlockedFlag) *unlockedFlag = 1;
            if (newFlag) *newFlag = 1;
            // Saved when the animation starts and not when it ends, so leaving the page halfway
            // does not lose the unlock.
            if (s) s->SaveGuideUnlocks();
            m_bUnlockAnimPending = true;
            m_bPremiumNewUnlock = true;
            premium->m_bPlayUnlockAnim = true;
        }
    }
    UpdateOptions(0);
}

void CQBTVDiscoverMenu::UpdateOptions(i32 player) {
    // The index ties each feed to the option "crm1" to "crm3", so kCrmItems must not exceed the
    // three entries here.
    IOverviewFeed* feeds[] = {m_pPremiumFeed.get(), m_pNewMusicFeed.get(), m_pHighwayFeed.get()};
    for (u32 i = 0; i < kCrmItems; ++i) {
        CFixedString<8> name;
        CrmName(name, i + 1);
        FillCrmOption(OptionAs<CCRMMenuOption>(*this, name.c_str()), feeds[i]);
    }
    if (auto* songs = OptionAs<COverviewMenuOption>(*this, "songs")) {
        // Id, target menu, text and icon change together to turn the option into the plays entry.
        // After this, comparisons of its id with "songs" no longer match.
        songs->id = HashName("plays");
        songs->transition.name = HashName("QBTVPlayTokensMenu");
        songs->text.Assign("STR_PLAYS");
        songs->m_szIcon.Assign("img://art/ui/images/Marketplace/play_tokens_pack.img");
    }
    if (auto* pass = OptionAs<CPartyPassMenuOption>(*this, "season_pass")) {
        IOverviewMenuServices* s = Services();
        CSqlShopItemBase* item = pass->GetShopItem();
        // The pass needs a level here as well as an available store product, a condition the shop
        // page does not set.
        const bool locked = !item || !s || !s->IsStoreProductAvailable(item) || !LevelReaches(kPassUnlockId);
        SetLocked(pass, locked);
        if (!locked && IsCurrentOfPlayerZero(this)) SetPlatformStoreActive(true);
    }
    CMenu::UpdateOptions(player);
}

void CQBTVDiscoverMenu::SetPlatformStoreActive(bool active) {
    IOverviewMenuServices* s = Services();
    if (!s || !PlatformCommerceEnabled() || active == m_bPlatformStoreActive) return;
    s->SetShopActive(active);
    m_bPlatformStoreActive = active;
}

void CQBTVDiscoverMenu::StepFeeds(i32) {
    if (IOverviewMenuServices* s = Services()) s->Step();
    bool changed = false;
    for (IOverviewFeed* feed : {m_pPremiumFeed.get(), m_pNewMusicFeed.get(), m_pHighwayFeed.get()}) {
        if (!feed) continue;
        feed->Update();
        if (feed->TakeChange()) changed = true;
    }
    if (changed) UpdateOptions(0);
}

void CQBTVDiscoverMenu::Update(f32 dt, i32 player) {
    StepFeeds(player);
    CMenu::Update(dt, player);
}

void CQBTVDiscoverMenu::UpdatePreview(f32 dt, i32 player) {
    StepFeeds(player);
    CMenu::UpdatePreview(dt, player);
}

void CQBTVDiscoverMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // During the unlock animation the input is blanked but still passed to the base class, so the
    // page keeps its normal input path while nothing can be chosen.
    if (m_bUnlockAnimPending) input->code = SMenuInput::kNone;
    if (input->code == SMenuInput::kSelect && IsMenuPlayer(player)) {
        CMenuOption* option = GetOption(GetHighlight(player));
        const bool songs = option && option->id == HashName("songs");
        CMenu* found = owner ? owner->FindMenu(HashName(songs ? "SongCloudMenu" : "SongCatalogueMenu")) : nullptr;
        auto* catalogue = ObjectAs<CSongCatalogueMenu>(found);
        // The catalogue is put into a known state on each select, before the base class handles
        // the input, so filters from an earlier visit do not carry over. The branches below then
        // narrow it for owned songs or new music.
        if (catalogue) {
            catalogue->ResetFilter();
            catalogue->m_PendingFilter.owned = 0;
            catalogue->m_bNewSongsOnly = 0;
            catalogue->m_PendingFilter.sort = 0;
            catalogue->m_uEntrySource = CSongCatalogueMenu::kEntryFromSections;
        }
        if (songs) {
            // With no owned songs the select is swallowed and a dialog offers the way to the
            // catalogue instead of opening an empty list.
            if (m_uOwnedTrackCount == 0) {
                ShowNoSongsDialog(player);
                input->code = SMenuInput::kNone;
            } else if (catalogue) {
                catalogue->m_PendingFilter.owned = 1;
            }
            if (catalogue) catalogue->m_uEntrySource = CSongCatalogueMenu::kEntryOwnedSongs;
        } else if (option && option->id == HashName("newmusic")) {
            if (catalogue) {
                catalogue->m_bNewSongsOnly = 1;
                catalogue->m_PendingFilter.sort = 2;
                catalogue->m_uEntrySource = CSongCatalogueMenu::kEntryNewMusic;
            }
        } else if (option) {
            for (u32 i = 0; i < kCrmItems; ++i) {
                CFixedString<8> name;
                CrmName(name, i + 1);
                if (option->id != HashName(name.c_str())) continue;
                if (option->IsSelectable() && !option->HasFlag(CMenuOption::kLocked))
                    RouteToTargets(*this, GetFeed(i), input, player);
                break;
            }
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CQBTVDiscoverMenu::ShowNoSongsDialog(i32 player) {
    CDialogRequest request = RequestFor(*this, player);
    request.title.Assign("STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
    request.message.Assign("STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
    request.AddOptionById(DialogOptions::kOk);
    request.AddOptionById(DialogOptions::kCancel);
    // Cancel is the default, so leaving the page takes a deliberate choice of OK, which
    // OnNoSongsAnswer turns into the transition.
    request.defaultOption = DialogOptions::kCancel;
    request.resultCallback = DialogResultFn(this, &CQBTVDiscoverMenu::OnNoSongsAnswer);
    CDialogManager::Get().ShowDialog(request);
}

void CQBTVDiscoverMenu::OnNoSongsAnswer(CDialogRequest* request, u32 option) {
    if (option != DialogOptions::kOk || !owner) return;
    // The filter is reset before the transition so the whole catalogue is shown. The transition is
    // queued even if the menu was not found here, and a null request falls back to player 0.
    if (auto* catalogue = ObjectAs<CSongCatalogueMenu>(owner->FindMenu(HashName("SongCatalogueMenu"))))
        catalogue->ResetFilter();
    owner->SetPendingTransition("SongCatalogueMenu", true, request ? i32(request->player) : 0);
}

void CQBTVDiscoverMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option || option->id != HashName("season_pass")) return;
    auto* pass = ObjectAs<CShopMenuOption>(option);
    IOverviewMenuServices* s = Services();
    if (!pass || !pass->GetShopItem() || !InventoryCache::IsInventoryReady() || !s || !s->IsMarketplaceReady())
        return;
    // The purchase itself is left to the services' own dialog; this page keeps no pending purchase
    // state as the shop page does.
    if (InventoryCache::GetInventory()->IsPlayPassActive())
        ShowAlreadyActive(*this, player);
    else
        s->ShowPurchaseDialog(pass->GetShopItem());
}

void CQBTVDiscoverMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    IOverviewMenuServices* s = Services();
    u8* newFlag = s ? s->GuideUnlockFlag(IOverviewMenuServices::kPremiumNew) : nullptr;
    // Highlighting the premium option once counts as having seen it. The flag is cleared and saved
    // just when it was set, so moving over the option again causes no further save. A non-null
    // newFlag also implies that s is valid.
    if (option && option->id == HashName("premium") && newFlag && *newFlag) {
        *newFlag = 0;
        s->SaveGuideUnlocks();
        if (auto* premium = ObjectAs<CPremiumShowMenuOption>(option)) premium->m_bNew = false;
        UpdateOptions(0);
    }
    CMenu::OnOptionHighlighted(index, player, touch);
    ActivateHeaderAndLegend(player);
}

// Called on exit, when the preview is hidden and from the destructor, so it must bear being called
// twice: empty handles are skipped. Each request is emptied even if the inventory is not ready and
// the cancel cannot be made.
void CQBTVDiscoverMenu::ReleaseQueries() {
    if (auto* pass = OptionAs<CShopMenuOption>(*this, "season_pass")) pass->ClearShopItem();
    const bool ready = InventoryCache::IsInventoryReady();
    for (Pointer<SqlRequest>* r : {&m_pPremiumShowRequest, &m_Pass.imageRequest}) {
        if (!*r) continue;
        (*r)->Reset();
        if (ready) InventoryCache::GetInventory()->CancelRequest(*r);
        r->Reset();
    }
    if (m_Pass.items) m_Pass.items->Cancel();
}

void CQBTVDiscoverMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    SetPlatformStoreActive(false);
    ReleaseQueries();
}

// A preview can start queries without the menu being entered, so hiding it releases them as OnExit
// does.
void CQBTVDiscoverMenu::OnPreviewHidden(i32 player) {
    CMenu::OnPreviewHidden(player);
    ReleaseQueries();
}

ENGINE_REGISTER_TYPE(CQBTVDiscoverMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVDiscoverMenu>, &DeclareNoFields);

// --- the songs overview -------------------------------------------------------------

CQBTVSongsOverviewMenu::~CQBTVSongsOverviewMenu() = default;

void CQBTVSongsOverviewMenu::OnOptionSelected(i32 index, i32 player) { CMenu::OnOptionSelected(index, player); }

ENGINE_REGISTER_TYPE(CQBTVSongsOverviewMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVSongsOverviewMenu>,
                     &DeclareNoFields);
