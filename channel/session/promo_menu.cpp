// The promotion menu's own operations: its feeds and marketing request,
// the premium-show query, its options and the navigation it records.
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "channel/session/welcome_state.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/rules/scheduled_content.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/menu_system.h"

namespace {
constexpr const char* kStatsReady = "EVENT_PLAYER_SUPERSTAR_STATS_READY";
constexpr const char* kShowExpired = "EVENT_QBTV_PREMIUM_SHOW_EXPIRED";

// Does nothing until the event manager is initialised, so callers need no check of their own.
void Post(const char* event) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), EventArgNone);
}

// The option names belong to feeds by index. UpdateCrmOptions fills and HandleInput recognises the
// options through this one mapping, so both must keep using it.
const char* CrmName(u32 i) { return i == 0 ? "crm1" : "crm2"; }
}  // namespace

// The premium-show query with its own list: rows go into it on the worker,
// and the menu copies it when the query ends.
class CQBTVPromoMenu::CShowQuery final : public SqlRequest {
public:
    explicit CShowQuery(CQBTVPromoMenu* menu) : m_pMenu(menu) {
        SetText(CQBTVPromoMenu::kPremiumShowQuery);
        SetCallbacks(Bind(this, &CShowQuery::OnBind), Row(this, &CShowQuery::OnRow), Done(this, &CShowQuery::OnDone));
    }
    void OnBind(SqlStatement* statement) {
        if (statement) statement->BindInt64ByName("@currentTimeInMs", ScheduleTimeSource::CurrentTime());
    }
    u32 OnRow(SqlStatement* row) { return m_pMenu->OnPremiumShowRow(row, m_list); }
    // Hands the finished list to the menu, which copies it. Until then the rows stay in this
    // request and the menu's own list is not touched by the worker.
    void OnDone() { m_pMenu->OnPremiumShowsComplete(m_list); }

private:
    CQBTVPromoMenu* m_pMenu;
    SPremiumShowList m_list;
};

CQBTVPromoMenu::CQBTVPromoMenu() {
    if (IOverviewMenuServices* services = IOverviewMenuServices::Current())
        for (u32 f = 0; f < kFeeds; ++f) {
            m_apOwnedFeeds[f] = services->CreateFeed();
            if (m_apOwnedFeeds[f]) m_apOwnedFeeds[f]->Configure(kFeedPlacements[f], 0, kFeedKinds[f]);
            // m_apFeeds holds plain pointers to the feeds owned by m_apOwnedFeeds. An entry can be
            // null when the service creates no feed, which is why the loops over it test each one.
            m_apFeeds[f] = m_apOwnedFeeds[f].get();
        }
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bExpiryListened =
            events.Subscribe(kShowExpired, EventDelegate(this, &CQBTVPromoMenu::OnPremiumShowExpired));
}

CQBTVPromoMenu::~CQBTVPromoMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        if (m_bExpiryListened)
            events.Unsubscribe(kShowExpired, EventDelegate(this, &CQBTVPromoMenu::OnPremiumShowExpired));
        Listen(false);
    }
    // Nothing of a request still running may reach the menu any more.
    if (m_pShowQuery) m_pShowQuery->Reset();
    m_pShowQuery.Reset();
    if (m_pCrmRequest)
        if (IOverviewMenuServices* services = IOverviewMenuServices::Current()) services->ResetCrmRequest(m_pCrmRequest);
    m_pCrmRequest.Reset();
}

void CQBTVPromoMenu::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    // Subscribes or unsubscribes only on a real change, so OnExit followed by the destructor does
    // not unsubscribe twice. The flag keeps its value while the event manager is not initialised.
    if (on == m_bStatsListened || !events.IsInitialised()) return;
    const EventDelegate d(this, &CQBTVPromoMenu::RefreshCrmData);
    if (on)
        events.Subscribe(kStatsReady, d);
    else
        events.Unsubscribe(kStatsReady, d);
    m_bStatsListened = on;
}

void CQBTVPromoMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // The navigation record of the last visit is dropped before the base class enters. A path left
    // over would also keep CheckGuideInput from reading the guide control.
    m_iGuideTarget = -1;
    m_uPath = 0;
    CMenu::OnEnter(fromMenu, player);
    Listen(true);
    Post("EVENT_QBTV_PROMO_ENTERED");
}

void CQBTVPromoMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    Listen(false);
    Post("EVENT_QBTV_PROMO_EXITED");
}

void CQBTVPromoMenu::SetupLegend(i32 player) {
    (void)player;
    ClearLegend();
    AddLegendItem("1", "STR_CONTINUE");
}

void CQBTVPromoMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    RequestCrmData();
    QueryPremiumShows();
}

void CQBTVPromoMenu::RequestCrmData() {
    // A held request blocks a second one. To ask again, go through RefreshCrmData, which releases
    // the old request first. When the service gives null, the next call may try again.
    if (m_pCrmRequest) return;
    IOverviewMenuServices* services = IOverviewMenuServices::Current();
    if (!services) return;
    // Null when the marketing service's table of requests is full.
    m_pCrmRequest = services->RequestCrmData(kFeedPlacements, kFeeds,
                                             IOverviewMenuServices::CrmItemFn(this, &CQBTVPromoMenu::OnServiceCrmItem),
                                             IOverviewMenuServices::CrmDoneFn(this, &CQBTVPromoMenu::OnServiceCrmDone));
}

void CQBTVPromoMenu::ReleaseCrmData() {
    // The request is reset before the feeds and the collected items are cleared, so that an answer
    // to the old request does not add to the emptied list.
    if (m_pCrmRequest) {
        if (IOverviewMenuServices* services = IOverviewMenuServices::Current()) services->ResetCrmRequest(m_pCrmRequest);
        m_pCrmRequest.Reset();
    }
    for (IOverviewFeed* feed : m_apFeeds)
        if (feed) feed->Clear();
    for (u32 i = 0; i < m_uCrmItems; ++i) m_aCrmItems[i] = SOverviewCrmItem();
    m_uCrmItems = 0;
}

void CQBTVPromoMenu::RefreshCrmData(u32, u32, u32, uptr) {
    ReleaseCrmData();
    RequestCrmData();
}

void CQBTVPromoMenu::QueryPremiumShows() {
    // This test stands before the Clear, so the list of shows is kept when a query is still held.
    // Without an inventory the list ends up empty.
    if (m_pShowQuery) return;
    m_shows.Clear();
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    inventory->SubmitRequest(m_pShowQuery, Pointer<SqlRequest>(new CShowQuery(this)));
}

void CQBTVPromoMenu::OnPremiumShowExpired(u32, u32, u32, uptr) { QueryPremiumShows(); }

void CQBTVPromoMenu::Update(f32 dt, i32 player) {
    bool changed = false;
    // The feeds are first updated and then asked for changes. The second loop does not stop at the
    // first change, so each feed's change is taken and several changes in one frame lead to a
    // single UpdateOptions.
    for (IOverviewFeed* feed : m_apFeeds)
        if (feed) feed->Update();
    for (IOverviewFeed* feed : m_apFeeds)
        if (feed && feed->TakeChange()) changed = true;
    if (changed) UpdateOptions(player);
    CMenu::Update(dt, player);
    CheckGuideInput();
}

void CQBTVPromoMenu::CheckGuideInput() {
    // A path already recorded wins, so the guide control cannot add a second destination behind
    // it.
    if (m_uPath != 0) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* guitarist = players ? players->GetPlayerForRole(kGuideRole, 0) : nullptr;
    if (!guitarist) return;
    const i32 index = guitarist->GetPlayerIndex();
    CQBTVGuideState& guide = CQBTVSessionState::Get().GetGuide();
    if (!IGuideHost::Current().HasControlMap(index)) return;
    // The press counts only for the player in the guide role, and only when that player has a
    // control map. The player's index is recorded with the path as the guide's target.
    if (!guide.IsGuideControlPressed(index, guide.IsIdle(true))) return;
    m_iGuideTarget = index;
    AddPathName("GuideMenu");
}

void CQBTVPromoMenu::UpdateOptions(i32 player) {
    // The menu's own options are brought up to date before the base class handles the options.
    UpdateOnNowOption();
    UpdateCrmOptions();
    CMenu::UpdateOptions(player);
}

void CQBTVPromoMenu::UpdateOnNowOption() {
    auto* onNow = ObjectAs<COnNowMenuOption>(FindOption("onnow"));
    if (!onNow) return;
    const i32 channel = IQBTVSessionSchedule::Current().GetCurrentChannelId();
    onNow->SetChannel(u32(channel));
    // Only channels 1 and 2 have a text. For another id, including -1 for no channel, the sub text
    // is emptied.
    onNow->subText.Assign(channel == 1 ? "STR_PLAY_QBTV_1_NOW" : channel == 2 ? "STR_PLAY_QBTV_2_NOW" : "");
}

void CQBTVPromoMenu::UpdateCrmOptions() {
    for (u32 f = 0; f < kFeeds; ++f) {
        auto* option = ObjectAs<CCRMMenuOption>(FindOption(CrmName(f)));
        if (!option) continue;
        SCrmOptionItem tile;
        if (m_apFeeds[f] && m_apFeeds[f]->HasContent() && m_apFeeds[f]->GetTile(tile))
            option->SetFromCrmItem(tile);
        else
            option->Clear();
    }
}

void CQBTVPromoMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Read before the base class handles the input, so the test below uses the code as it came in
    // even if the base class changes it.
    const u32 code = input ? input->code : SMenuInput::kNone;
    CMenu::HandleInput(input, player, touch);
    if (code != SMenuInput::kSelect || player < 0 || player >= i32(kMenuPlayers)) return;
    const CMenuOption* option = GetOption(GetHighlight(player));
    CGamePlayers* players = CGamePlayers::Get();
    const i32 port = owner ? owner->GetStack(player).port : 0;
    const CPlayer* selecting = players ? players->FindPlayerByInputPort(port) : nullptr;
    // A select starts a new record: the target is the player on the selecting stack's port, or -1
    // when no player is found there, and the path is emptied.
    m_iGuideTarget = selecting ? selecting->GetPlayerIndex() : -1;
    m_uPath = 0;
    if (!option) return;
    for (u32 f = 0; f < kFeeds; ++f) {
        if (option->id != HashName(CrmName(f))) continue;
        if (!option->HasFlag(CMenuOption::kAvailable) || option->HasFlag(CMenuOption::kLocked)) return;
        const SOverviewTargets targets = m_apFeeds[f] ? m_apFeeds[f]->GetTargetMenus(false) : SOverviewTargets();
        for (u32 i = 0; i < targets.count && i < SOverviewTargets::kMax; ++i) AddPathName(targets.names[i]);
        // A promotion without target menus leads nowhere, so the target is withdrawn and the
        // select is changed to kNone for whoever reads the input after this.
        if (m_uPath == 0) {
            m_iGuideTarget = -1;
            if (input) input->code = SMenuInput::kNone;
        }
        return;
    }
}
