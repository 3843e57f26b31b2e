#include "channel/session/guide_menu.h"

#include "channel/session/guide_state.h"
#include "channel/session/guide_unlocks.h"
#include "channel/session/session_state.h"
#include "core/containers/pod_array.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/front/channel_panels_host.h"
#include "game/session/players.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/rivals_arena_ui_state.h"
#include "ui/frontend/ui_unlock_levels.h"
#include "ui/menus/menu_system.h"

ENGINE_REGISTER_TYPE(CGuideMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGuideMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVPremiumShowOverviewMenu, &CGuideMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVPremiumShowOverviewMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVEPGOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBTVEPGOption>, &DeclareNoFields);

namespace {

CQBTVGuideUnlocks* g_record = nullptr;

constexpr u32 kNoService = QBTVGuide::kServiceNone;
constexpr u32 kShop = 1;
constexpr u32 kRivalsArena = 3;
// The unlock record's flags of an entry.
constexpr u32 kAvailable = 0;
constexpr u32 kUnlocked = 1;
constexpr u32 kNew = 2;
// The panel's states of a permission check.
constexpr u32 kCheckRunning = 1;
constexpr u32 kCheckFinished = 2;

IGuideHost& Host() { return IGuideHost::Current(); }

// The record, started for the current user on first use.
CQBTVGuideUnlocks* Record() {
    if (g_record && !g_record->IsActive()) g_record->Start();
    return g_record;
}

u8 Flag(u32 entry, u32 flag) {
    CQBTVGuideUnlocks* r = Record();
    return r ? r->Flag(entry, flag) : 0;
}

void SetFlag(CMenuOption* o, u8 flag, bool on) {
    o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

bool Killed(u32 service) { return service != kNoService && !Host().IsServiceAvailable(service); }

u32 UnlockLevelOf(u32 unlockId) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui ? ui->GetUIUnlockLevel(unlockId) : CUIUnlockLevels::kNoLevel;
}

bool IsFeatureUnlocked(u32 unlockId) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui && OverviewPlayerLevel::Get() >= ui->GetUIUnlockLevel(unlockId);
}

u32 CountActiveProfiles() {
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    return users.Count();
}

// Leaves the guide through the session state's guide.
void SelectGuideEntry(u32 entry) { CQBTVSessionState::Get().GetGuide().SelectEntry(entry); }

}  // namespace

const CGuideMenu::SFeature CGuideMenu::kFeatures[4] = {
    {"Premium", 11, 10, QBTVGuide::kServicePremiumShows},
    {"Shop", 0, 5, kNoService},
    {"Profile", 3, 8, kNoService},
    {"RivalsArena", 15, 17, QBTVGuide::kServiceRivalsSeasons},
};

class CGuideMenu::CUnlockHandler final : public FlashKit::FunctionHandler {
public:
    explicit CUnlockHandler(CGuideMenu* menu) : m_pMenu(menu) {}
    void Call(const FlashKit::CallParams&) override {
        if (m_pMenu) m_pMenu->OnUnlockAnimationComplete();
    }
    // The movie may keep the function past the menu.
    void Detach() { m_pMenu = nullptr; }

private:
    CGuideMenu* m_pMenu;
};

void CGuideMenu::SetUnlockRecord(CQBTVGuideUnlocks* record) { g_record = record; }
CQBTVGuideUnlocks* CGuideMenu::GetUnlockRecord() { return g_record; }

CRivalsArenaUIState* CGuideMenu::GetRivalsPanel() {
    auto* panels = dynamic_cast<CChannelPanels*>(ChannelPanels::Get());
    return panels ? panels->GetRivalsArena() : nullptr;
}

// Made in the kit's heap: null while the kit has no room or is not up.
CGuideMenu::CGuideMenu() : m_pUnlockHandler(new CUnlockHandler(this)) {}

CGuideMenu::~CGuideMenu() {
    CloseValidatingDialog();
    // The panel would call back into a menu that is gone.
    if (m_bCheckRunning)
        if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->ResetPermissionCheck();
    if (m_pUnlockHandler) {
        static_cast<CUnlockHandler*>(m_pUnlockHandler)->Detach();
        m_pUnlockHandler->Release();
        m_pUnlockHandler = nullptr;
    }
}

// ---- unlocks ----

void CGuideMenu::RefreshEntries() {
    ++m_uRefreshes;
    RefreshUnlocks();
}

void CGuideMenu::RefreshUnlocks() {
    CQBTVGuideUnlocks* record = Record();
    for (const SFeature& f : kFeatures) {
        const bool killed = Killed(f.service);
        // A killed rivals season leaves the rivals arena out altogether.
        if (killed && f.service == QBTVGuide::kServiceRivalsSeasons) continue;
        auto* option = ObjectAs<CUnlockableMenuOption>(FindOption(f.option));
        if (!option) continue;
        option->SetUnlockLevel(UnlockLevelOf(f.unlockId));
        if (killed || m_bUnlockInProgress || !record || record->Flag(f.entry, kAvailable)) continue;
        if (!IsFeatureUnlocked(f.unlockId)) continue;
        record->Flag(f.entry, kAvailable) = 1;
        record->Flag(f.entry, kUnlocked) = 1;
        record->Flag(f.entry, kNew) = 1;
        m_bUnlockInProgress = true;
        record->SaveGuideUnlocks();
    }
    UpdateOptions(0);
}

void CGuideMenu::OnUnlockAnimationComplete() {
    m_bUnlockInProgress = false;
    RefreshUnlocks();
}

// ---- options ----

void CGuideMenu::PopulateOptions(i32 player) {
    CMenu::PopulateOptions(player);
    if (Host().IsOnline() && CountActiveProfiles() >= 1) return;
    if (CMenuOption* shop = FindOption(kFeatures[kShop].option)) SetFlag(shop, CMenuOption::kAvailable, false);
}

void CGuideMenu::UpdateOptions(i32 player) {
    for (u32 i = 0; i < 4; ++i) {
        const SFeature& f = kFeatures[i];
        auto* option = ObjectAs<CUnlockableMenuOption>(FindOption(f.option));
        if (!option) continue;
        const bool killed = Killed(f.service);
        if (i == kRivalsArena) SetFlag(option, CMenuOption::kVisible, !killed);
        SetFlag(option, CMenuOption::kAvailable, !killed && Flag(f.entry, kAvailable));
        SetFlag(option, CMenuOption::kLocked, killed || !Flag(f.entry, kUnlocked));
        option->m_bNew = !killed && Flag(f.entry, kNew);
        option->m_bIconVisible = true;
    }
    if (CMenuOption* multiplayer = FindOption("Multiplayer")) {
        SetFlag(multiplayer, CMenuOption::kVisible, false);
        SetFlag(multiplayer, CMenuOption::kAvailable, false);
    }
    CMenu::UpdateOptions(player);
}

void CGuideMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    m_pHighlightedSubmenu = nullptr;
    if (option && option->id == HashName("TVGUIDE") && owner) m_pHighlightedSubmenu = owner->FindMenu(option->transition.name);
    CQBTVGuideUnlocks* record = Record();
    for (u32 i = 0; option && record && i < 4; ++i) {
        const SFeature& f = kFeatures[i];
        if (option->id != HashName(f.option) || !record->Flag(f.entry, kNew)) continue;
        record->Flag(f.entry, kNew) = 0;
        record->SaveGuideUnlocks();
        if (i == kShop) {
            // Seeing the shop may let the next feature unlock.
            RefreshUnlocks();
        } else {
            if (auto* unlockable = ObjectAs<CUnlockableMenuOption>(option)) unlockable->m_bNew = false;
            UpdateOptions(0);
        }
        break;
    }
    CMenu::OnOptionHighlighted(index, player, touch);
    ActivateHeaderAndLegend(player);
}

void CGuideMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    if (!Host().IsOnboarding()) AddLegendItem("2", "STR_BACK");
}

// ---- entering, leaving ----

void CGuideMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (!fromMenu && IsMenuPlayer(player)) highlight[player] = 0;
    if (auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData()); flash && m_pUnlockHandler) {
        const u32 movie = flash->GetMovieId();
        FlashKit::Value cls = FlashKit::Value::Null();
        if (CScaleformManager::GetDefinitionByName(&movie, CommonCallbacks::kClass, &cls))
            CScaleformManager::InstallFunction(&movie, cls, kUnlockFunction, m_pUnlockHandler);
    }
    if (Host().HasGame()) Host().CommitPendingChannel();
    CMenu::OnEnter(fromMenu, player);
}

void CGuideMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    CloseValidatingDialog();
    if (Host().GetGameStateWord() == 2)
        if (CRivalsArenaUIState* panel = GetRivalsPanel()) {
            panel->ResetPermissionCheck();
            m_bCheckRunning = false;
        }
}

void CGuideMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (m_pHighlightedSubmenu) m_pHighlightedSubmenu->Update(dt, player);
    if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->PollPermissionCheck();
}

void CGuideMenu::LeaveGuide() { SelectGuideEntry(0); }

// ---- input ----

void CGuideMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    if (m_bUnlockInProgress) input->code = SMenuInput::kNone;
    if (input->code == SMenuInput::kBack) {
        IMenuRenderData* render = GetRenderData();
        auto* flash = ObjectAs<CMenuScaleformData>(render);
        // Without Flash render data there is no intro to wait for.
        if (!flash || flash->IsIntroFinished()) LeaveGuide();
    } else if (input->code == SMenuInput::kSelect && IsMenuPlayer(player)) {
        const CMenuOption* option = GetOption(GetHighlight(player));
        CRivalsArenaUIState* panel = GetRivalsPanel();
        if (option && option->id == HashName(kFeatures[kRivalsArena].option) && panel &&
            !panel->IsPermissionGranted() && RequestRivalsArena(player))
            input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}

void CGuideMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (option && option->id == HashName("Resume")) {
        LeaveGuide();
    } else if (option && option->id == HashName("Quit") && Host().GetGuideTransitionState() != 1) {
        ShowQuitConfirmation(player);
    }
    CMenu::OnOptionSelected(index, player);
}

void CGuideMenu::ShowQuitConfirmation(i32 player) {
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_CONFIRMQUIT_TITLE");
    r.message.Assign("STR_CONFIRMQUIT_MESSAGE");
    r.player = IsMenuPlayer(player) ? u32(player) : 0;
    r.port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    r.AddOptionById(kOptionOk);
    r.AddOptionById(kOptionCancel);
    r.defaultOption = kOptionCancel;
    m_bQuitToChannel = Host().IsChannelTypeWithSetlist();
    r.resultCallback = DialogResultFn(this, &CGuideMenu::OnQuitAnswer);
    CDialogManager::Get().ShowDialog(r);
}

void CGuideMenu::OnQuitAnswer(CDialogRequest*, u32 option) {
    if (option != kOptionOk) return;
    if (m_bQuitToChannel)
        Host().QuitChannel();
    else
        Host().QuitSong();
}

// ---- rivals permission ----

bool CGuideMenu::RequestRivalsArena(i32 player) {
    CRivalsArenaUIState* panel = GetRivalsPanel();
    if (!panel || !IsMenuPlayer(player)) return false;
    const i32 port = owner ? owner->GetStack(player).port : 0;
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* who = players ? players->FindPlayerByInputPort(port) : nullptr;
    if (!who) return false;
    m_bCheckFinishedEarly = false;
    m_bCheckRunning = true;
    const u32 started =
        panel->StartPermissionCheck(who->GetUserID(), CRivalsArenaUIState::Callback(this, &CGuideMenu::OnFirstCheckResult),
                                    CRivalsArenaUIState::Callback(this, &CGuideMenu::OnSecondCheckResult));
    if (started != 1) {
        m_bCheckRunning = false;
        return false;
    }
    if (m_bCheckFinishedEarly) return true;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_VALIDATING");
    r.message.Assign("STR_PLEASE_WAIT");
    r.player = u32(player);
    r.port = port;
    r.AddOptionById(kOptionCancel);
    r.defaultOption = kOptionCancel;
    r.resultCallback = DialogResultFn(this, &CGuideMenu::OnValidatingDialogClosed);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uValidatingDialog = stored ? dialogs.GetTicket(stored) : 0;
    m_iValidatingPlayer = player;
    return true;
}

void CGuideMenu::OnRivalsCheckResult(u32 state, i32 result, i32, bool) {
    if (state == kCheckFinished && result == 0) GoToRivalsArena();
    if (state == kCheckRunning) return;
    m_bCheckRunning = false;
    // A failed check reaches only the first delegate: either one notes that
    // the check ended before its dialog was shown.
    if (m_uValidatingDialog == 0) m_bCheckFinishedEarly = true;
    CloseValidatingDialog();
}

void CGuideMenu::GoToRivalsArena() {
    const i32 player = m_uValidatingDialog ? m_iValidatingPlayer : 0;
    CMenu* arena = owner ? owner->FindMenu(HashName(kRivalsArenaMenu)) : nullptr;
    IMenuRenderData* render = arena ? arena->GetRenderData() : nullptr;
    if (!render || !ObjectAs<CMenuScaleformData>(render) || !render->IsVisible()) return;
    if (!FindTransition(HashName(kRivalsArenaMenu))) return;
    SetPendingTransition(player, HashName(kRivalsArenaMenu));
}

void CGuideMenu::CloseValidatingDialog() {
    const u32 ticket = m_uValidatingDialog;
    m_uValidatingDialog = 0;
    if (!ticket || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* shown = dialogs.FindByTicket(ticket)) {
        // Closed by the menu, not by the player: the check is not cancelled.
        shown->resultCallback.Reset();
        dialogs.CloseDialog(shown);
    }
}

void CGuideMenu::OnValidatingDialogClosed(CDialogRequest*, u32) {
    if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->CancelPermissionCheck();
    m_bCheckRunning = false;
    m_uValidatingDialog = 0;
}

void GuideMenus::Install() {
    // Referenced so that the registrations above are linked in.
    (void)CGuideMenu::s_TypeInfo;
    (void)CQBTVPremiumShowOverviewMenu::s_TypeInfo;
    (void)CQBTVEPGOption::s_TypeInfo;
}
