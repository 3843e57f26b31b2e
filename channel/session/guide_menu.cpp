#include "channel/session/guide_menu.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "game/game.h"
#include "game/payload/content_location.h"
#include "game/rules/scheduled_content.h"
#include "storage/sql/sql_statement.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/premium_shows_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <string>

ENGINE_REGISTER_TYPE(CGuideMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGuideMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVPremiumShowOverviewMenu, &CGuideMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVPremiumShowOverviewMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVEPGOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBTVEPGOption>, &DeclareNoFields);

namespace {

constexpr u32 kLoadedShow = 5;

void SetFlag(CMenuOption* o, u8 flag, bool on) {
    if (o) o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

bool EndsSoon(const SSelectedPremiumShow& show, i64 now) {
    return now > show.m_iStartMs + show.m_iDurationMs - CQBTVPremiumShowOverviewMenu::kEndingMs;
}

}  // namespace

void CGuideMenu::RefreshEntries() {
    ++m_uRefreshes;
    UpdateOptions(0);
}

// ---------------------------------------------------------------- the premium shows overview

CQBTVPremiumShowOverviewMenu::CQBTVPremiumShowOverviewMenu() {
    SetPremiumMenu(true);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Subscribe(kExpiredEvent, EventDelegate(this, &CQBTVPremiumShowOverviewMenu::OnShowExpired), 0);
}

CQBTVPremiumShowOverviewMenu::~CQBTVPremiumShowOverviewMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Unsubscribe(kExpiredEvent, EventDelegate(this, &CQBTVPremiumShowOverviewMenu::OnShowExpired));
    if (m_pShowRequest) {
        m_pShowRequest->Reset();
        if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(m_pShowRequest);
        m_pShowRequest.Reset();
    }
    m_InventoryCallback.Unbind();
    // The options point into the list.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (auto* o = dynamic_cast<CPremiumMenuOption*>(GetOption(i))) o->SetEntry(nullptr);
    m_aShows.clear();
}

void CQBTVPremiumShowOverviewMenu::OnShowExpired(u32, u32, u32, uptr) { QueryShows(); }

void CQBTVPremiumShowOverviewMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    QueryShows();
    m_fRefreshTimer = kFirstRefresh;
}

void CQBTVPremiumShowOverviewMenu::QueryShows() {
    if (m_pShowRequest) return;
    // The options point into the list that is emptied.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (auto* o = dynamic_cast<CPremiumMenuOption*>(GetOption(i))) o->SetEntry(nullptr);
    m_aShows.clear();
    m_aReading.clear();
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &CQBTVPremiumShowOverviewMenu::BindShows),
                          SqlRequest::Row(this, &CQBTVPremiumShowOverviewMenu::OnShowRow),
                          SqlRequest::Done(this, &CQBTVPremiumShowOverviewMenu::OnShowsQueried));
    inventory->SubmitRequest(m_pShowRequest, request);
}

void CQBTVPremiumShowOverviewMenu::BindShows(SqlStatement* s) {
    if (s) s->BindInt64ByName("@currentTimeInMs", ScheduleTimeSource::CurrentTime());
}

u32 CQBTVPremiumShowOverviewMenu::OnShowRow(SqlStatement* s) {
    if (!s) return 0;
    const i32 id = s->GetInt(1);
    SShow* show = nullptr;
    for (SShow& listed : m_aReading)
        if (listed.m_iShowId == id) show = &listed;
    if (!show && m_aReading.size() < kMaxShows) {
        SShow& added = m_aReading.emplace_back();
        added.m_szTitle.Assign(s->GetTextOrEmpty(0));
        added.m_iShowId = id;
        added.m_iStartMs = s->GetInt64(2);
        added.m_iDurationMs = s->GetInt64(3);
        added.m_iLeaderboardId = s->GetInt(4);
        added.m_iImageRevision = s->GetInt(6);
        added.m_szDescription.Assign(s->GetTextOrEmpty(9));
        const u8* key = s->GetBlobOfSize(7, 16);
        const u8* counter = s->GetBlobOfSize(8, 16);
        if (key && counter)
            added.m_tContent.Set(kShowContentKind, id, key, counter);
        else
            added.m_tContent.Set(kShowContentKind, id);
        CFixedString<32> keyName;
        ContentKeyName::Make(keyName, kShowContentKind, id);
        CFixedString<260> location;
        ContentLocation::Build(location, kShowImageAsset, u32(id), 0, keyName, u32(added.m_iImageRevision));
        added.m_szImageUrl.Assign(("img://" + std::string(location.c_str())).c_str());
        show = &added;
    }
    if (!show) return 1;
    const char* artist = s->GetTextOrEmpty(5);
    bool listed = false;
    for (u32 a = 0; a < show->m_uArtistCount && !listed; ++a) listed = show->m_aszArtists[a] == artist;
    if (!listed && show->m_uArtistCount < SShow::kMaxArtists) show->m_aszArtists[show->m_uArtistCount++].Assign(artist);
    return 1;
}

void CQBTVPremiumShowOverviewMenu::OnShowsQueried() {
    const i32 result = m_pShowRequest ? m_pShowRequest->GetResult() : -1;
    m_pShowRequest.Reset();
    if (result != 0) return;
    ClearOptions();
    m_aShows = std::move(m_aReading);
    m_aReading.clear();
    SetHighlightedOption(0, 0, false);
    const i64 now = ScheduleTimeSource::CurrentTime();
    for (u32 i = 0; i < m_aShows.size(); ++i) {
        CPremiumMenuOption* option = GetOrCreateOption(i);
        if (!option) continue;
        if (EndsSoon(m_aShows[i], now)) {
            SetFlag(option, CMenuOption::kVisible, false);
        } else {
            SetFlag(option, CMenuOption::kVisible, true);
            option->SetEntry(&m_aShows[i]);
        }
    }
    CMenuScaleformData* flash = dynamic_cast<CMenuScaleformData*>(GetRenderData());
    if (m_iFocusShowId == -1) {
        if (flash) flash->PopulateOptions(0);
    } else {
        i32 index = 0;
        for (u32 i = 0; i < m_aShows.size(); ++i)
            if (m_aShows[i].m_iShowId == m_iFocusShowId) index = i32(i);
        CMenu::OnOptionHighlighted(index, 0, false);
        if (flash) flash->PopulateOptions(0);
        SetHighlightedOption(0, index, false);
        m_iFocusShowId = -1;
    }
    UpdateOptions(0);
}

CPremiumMenuOption* CQBTVPremiumShowOverviewMenu::GetOrCreateOption(u32 index) {
    if (index < GetOptionCount()) {
        CMenuOption* held = GetOption(index);
        SetFlag(held, CMenuOption::kVisible, true);
        return dynamic_cast<CPremiumMenuOption*>(held);
    }
    CPremiumMenuOption* option = CreateOption();
    if (!option) return nullptr;
    AddOption(option);
    return option;
}

CPremiumMenuOption* CQBTVPremiumShowOverviewMenu::CreateOption() {
    auto* option = new CPremiumMenuOption();
    option->flags = u8(CMenuOption::kVisible | CMenuOption::kAvailable);
    if (CMenuScaleformData* flash = dynamic_cast<CMenuScaleformData*>(GetRenderData()))
        option->CreateASObject(flash, nullptr);
    return option;
}

void CQBTVPremiumShowOverviewMenu::HideEnding() {
    const i64 now = ScheduleTimeSource::CurrentTime();
    for (u32 i = 0; i < m_aShows.size() && i < GetOptionCount(); ++i)
        if (EndsSoon(m_aShows[i], now)) SetFlag(GetOption(i), CMenuOption::kVisible, false);
    if (IMenuRenderData* render = GetRenderData()) render->UpdateOptions(0);
}

void CQBTVPremiumShowOverviewMenu::StopWaiting() {
    m_iWaitDialogId = 0;
    m_iWaitPlayer = -1;
    m_iWaitShow = -1;
    m_fWaitTime = 0.0f;
}

void CQBTVPremiumShowOverviewMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    m_fRefreshTimer -= dt;
    if (m_fRefreshTimer < 0.0f) {
        m_fRefreshTimer = kRefresh;
        HideEnding();
    }
    if (m_iWaitDialogId == 0) return;
    m_fWaitTime += dt;
    const i32 waiting = m_iWaitPlayer;
    const bool opened = TryOpenShow(m_iWaitShow, waiting);
    if (!opened && m_fWaitTime < kWaitLimit) return;
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* shown = dialogs.FindByTicket(m_iWaitDialogId)) dialogs.CloseDialog(shown);
    if (!opened) {
        CDialogRequest failed;
        failed.panel.Assign("GenericDialog");
        failed.title.Assign("STR_DOWNLOADFAILED_TITLE");
        failed.message.Assign("STR_DOWNLOADFAILED_MESSAGE");
        failed.AddOptionById(DialogOptions::kOk);
        failed.port = owner && IsMenuPlayer(waiting) ? owner->GetStack(waiting).port : 0;
        if (!dialogs.ShowDialog(failed)) failed.ReleaseOptions();
    }
    StopWaiting();
}

bool CQBTVPremiumShowOverviewMenu::TryOpenShow(i32 index, i32 player) {
    if (index < 0 || u32(index) >= m_aShows.size() || !IsMenuPlayer(player)) return false;
    IPremiumShowsOwner* shows = PremiumShowsOwner::Get();
    CPremiumShowDataManager* manager = shows ? shows->GetPremiumShowDataManager() : nullptr;
    const CPremiumShowData* data = manager ? manager->FindShow(m_aShows[u32(index)].m_iShowId) : nullptr;
    if (!data || data->GetLoadState() != kLoadedShow) return false;
    if (const CPremiumShowDataManager* holder = data->GetManager(); holder && holder->IsBusy()) return false;
    if (CGame* game = CGame::GetInstance()) game->SetSelectedPremiumShow(m_aShows[u32(index)]);
    const HashName name(kShowsMenu);
    if (SMenuReference* record = FindTransition(name)) {
        record->push = 1;
        SetPendingTransition(player, name);
    }
    return true;
}

void CQBTVPremiumShowOverviewMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    if (TryOpenShow(index, player)) return;
    CDialogRequest wait;
    wait.panel.Assign("GenericDialog");
    wait.title.Assign("STR_PLEASE_WAIT");
    wait.message.Assign("STR_DOWNLOADING_PREMIUM_SHOW_DATA");
    wait.AddOptionById(DialogOptions::kCancel);
    wait.port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    wait.resultCallback = DialogResultFn(this, &CQBTVPremiumShowOverviewMenu::OnWaitAnswer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* shown = dialogs.ShowDialog(wait);
    if (!shown) {
        wait.ReleaseOptions();
        return;
    }
    m_iWaitDialogId = dialogs.GetTicket(shown);
    m_iWaitPlayer = player;
    m_iWaitShow = index;
    m_fWaitTime = 0.0f;
}

void CQBTVPremiumShowOverviewMenu::OnWaitAnswer(CDialogRequest*, u32) { StopWaiting(); }

void CQBTVPremiumShowOverviewMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    if (m_pShowRequest && InventoryCache::IsInventoryReady()) {
        m_pShowRequest->Reset();
        InventoryCache::GetInventory()->CancelRequest(m_pShowRequest);
        m_pShowRequest.Reset();
    }
    m_iFocusShowId = -1;
}

void CQBTVPremiumShowOverviewMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // No wrap from the last show to the first.
    if (input && IsMenuPlayer(player) && input->code == SMenuInput::kNext && !m_aShows.empty() &&
        GetHighlight(player) + 1 >= u32(m_aShows.size()))
        input->code = SMenuInput::kNone;
    CMenu::HandleInput(input, player, touch);
}

void GuideMenus::Install() {
    // Referenced so that the registrations above are linked in.
    (void)CGuideMenu::s_TypeInfo;
    (void)CQBTVPremiumShowOverviewMenu::s_TypeInfo;
    (void)CQBTVEPGOption::s_TypeInfo;
}
