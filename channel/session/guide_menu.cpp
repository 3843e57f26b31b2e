/*
 * Runs the guide's main menu and the premium shows overview built on it. The main menu turns the
 * unlock record, the player's level and the available services into option flags, unlocking one
 * feature per animation, and guards the rivals arena with an asynchronous permission check behind
 * a dialog. The overview reads its shows through an inventory request into a staging list, moves
 * that into the list its options point to, and opens a show once its data is loaded, waiting in a
 * dialog until then. Dialogs are remembered by ticket, with 0 meaning none.
 */
#include "channel/session/guide_menu.h"

#include "channel/session/guide_state.h"
#include "channel/session/guide_unlocks.h"
#include "channel/session/session_state.h"
#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/type/type_info.h"
#include "core/user/user_profile_registry.h"
#include "game/front/channel_panels_host.h"
#include "game/game.h"
#include "game/payload/content_location.h"
#include "game/rules/scheduled_content.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/premium_shows_menu.h"
#include "ui/frontend/rivals_arena_ui_state.h"
#include "ui/frontend/ui_unlock_levels.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include <string>

#include <string>

ENGINE_REGISTER_TYPE(CGuideMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGuideMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVPremiumShowOverviewMenu, &CGuideMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVPremiumShowOverviewMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVEPGOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBTVEPGOption>, &DeclareNoFields);

namespace {

// Held but not owned. While it is null every feature flag reads as 0, so the features show as
// locked and unavailable.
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
    // The complement is computed as an int, hence the cast back to the flag byte. A null option is
    // accepted, so lookups can be passed straight in.
    if (o) o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

constexpr u32 kLoadedShow = 5;

// Compares with the show's end less the margin: a show starting at 1000 and lasting 5000 counts as
// ending once now is greater than 6000 - kEndingMs.
bool EndsSoon(const SSelectedPremiumShow& show, i64 now) {
    return now > show.m_iStartMs + show.m_iDurationMs - CQBTVPremiumShowOverviewMenu::kEndingMs;
}

// An entry without a service can't be killed, and the host isn't asked about it.
bool Killed(u32 service) { return service != kNoService && !Host().IsServiceAvailable(service); }

u32 UnlockLevelOf(u32 unlockId) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui ? ui->GetUIUnlockLevel(unlockId) : CUIUnlockLevels::kNoLevel;
}

bool IsFeatureUnlocked(u32 unlockId) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    // Reaching the level exactly is enough. Without a game UI nothing counts as unlocked, so no
    // unlock is saved before the levels can be read.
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

// kShop and kRivalsArena are positions in this table and the loops below run to 4, so rows can't
// be moved or added without changing those. The order also decides which of several reached
// features unlocks first.
const CGuideMenu::SFeature CGuideMenu::kFeatures[4] = {
    {"Premium", 11, 10, QBTVGuide::kServicePremiumShows},
    {"Shop", 0, 5, kNoService},
    {"Profile", 3, 8, kNoService},
    {"RivalsArena", 15, 17, QBTVGuide::kServiceRivalsSeasons},
};

// The movie can hold a reference of its own, so this may outlive the menu; the plain back pointer
// is therefore cleared by Detach, after which a call does nothing.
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
    // Null without panels or with panels of another class; callers treat both as having no rivals
    // arena.
    auto* panels = dynamic_cast<CChannelPanels*>(ChannelPanels::Get());
    return panels ? panels->GetRivalsArena() : nullptr;
}

// Made in the kit's heap: null while the kit has no room or is not up.
CGuideMenu::CGuideMenu() : m_pUnlockHandler(new CUnlockHandler(this)) {}

CGuideMenu::~CGuideMenu() {
    // Done first, since the dialog's result callback is bound to this menu.
    CloseValidatingDialog();
    // The panel would call back into a menu that is gone.
    if (m_bCheckRunning)
        if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->ResetPermissionCheck();
    if (m_pUnlockHandler) {
        // Detached before the release, because the release frees the object only if the movie
        // doesn't hold it too.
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

// Unlocks at most one feature per pass. The first one that qualifies sets m_bUnlockInProgress,
// which makes the remaining rows update only their level. When the animation ends the pass runs
// again, so if Premium and Shop are both reached, Premium plays first and Shop follows.
void CGuideMenu::RefreshUnlocks() {
    CQBTVGuideUnlocks* record = Record();
    for (const SFeature& f : kFeatures) {
        const bool killed = Killed(f.service);
        // A killed rivals season leaves the rivals arena out altogether.
        if (killed && f.service == QBTVGuide::kServiceRivalsSeasons) continue;
        // A menu may lack the option or hold one of another type; that feature is then passed over
        // and not unlocked.
        auto* option = ObjectAs<CUnlockableMenuOption>(FindOption(f.option));
        if (!option) continue;
        option->SetUnlockLevel(UnlockLevelOf(f.unlockId));
        // An entry already marked available was unlocked earlier, so its animation isn't started
        // again.
        if (killed || m_bUnlockInProgress || !record || record->Flag(f.entry, kAvailable)) continue;
        if (!IsFeatureUnlocked(f.unlockId)) continue;
        // The three flags are set together and saved at once, before the animation has finished,
        // so an interrupted animation doesn't lose the unlock.
        record->Flag(f.entry, kAvailable) = 1;
        record->Flag(f.entry, kUnlocked) = 1;
        record->Flag(f.entry, kNew) = 1;
        m_bUnlockInProgress = true;
        record->SaveGuideUnlocks();
    }
    // Runs even when nothing was unlocked, as this is what carries the record's flags over to the
    // options.
    UpdateOptions(0);
}

void CGuideMenu::OnUnlockAnimationComplete() {
    // Cleared before the refresh, which would otherwise skip every further unlock.
    m_bUnlockInProgress = false;
    RefreshUnlocks();
}

// ---- options ----

void CGuideMenu::PopulateOptions(i32 player) {
    CMenu::PopulateOptions(player);
    // The shop stays available only when the host is online and at least one profile is active.
    // Tested after the base call, which has to create the options first.
    if (Host().IsOnline() && CountActiveProfiles() >= 1) return;
    if (CMenuOption* shop = FindOption(kFeatures[kShop].option)) SetFlag(shop, CMenuOption::kAvailable, false);
}

// Works the flags out afresh from the services and the record on each call, so a flag set by hand
// on one of the four feature options lasts only until the next one.
void CGuideMenu::UpdateOptions(i32 player) {
    for (u32 i = 0; i < 4; ++i) {
        const SFeature& f = kFeatures[i];
        auto* option = ObjectAs<CUnlockableMenuOption>(FindOption(f.option));
        if (!option) continue;
        const bool killed = Killed(f.service);
        // The rivals arena alone disappears when its service is off; the other features stay in
        // the list but unavailable and locked.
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
    // Called last so that the base class works with the flags just set.
    CMenu::UpdateOptions(player);
}

void CGuideMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    // The sign is tested first, because -1 cast to u32 would become a huge index.
    CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    m_pHighlightedSubmenu = nullptr;
    // Kept so that Update can run the submenu while it is merely highlighted. The pointer was
    // cleared just above, so moving to another option stops that.
    if (option && option->id == HashName("TVGUIDE") && owner) m_pHighlightedSubmenu = owner->FindMenu(option->transition.name);
    CQBTVGuideUnlocks* record = Record();
    for (u32 i = 0; option && record && i < 4; ++i) {
        const SFeature& f = kFeatures[i];
        if (option->id != HashName(f.option) || !record->Flag(f.entry, kNew)) continue;
        // The "new" mark goes away the first time the option is highlighted, and the save keeps it
        // from coming back.
        record->Flag(f.entry, kNew) = 0;
        record->SaveGuideUnlocks();
        // No UpdateOptions call of its own is needed in this branch, since RefreshUnlocks ends
        // with one.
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
    // The back hint is left out while onboarding runs.
    if (!Host().IsOnboarding()) AddLegendItem("2", "STR_BACK");
}

// ---- entering, leaving ----

void CGuideMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Opening without a previous menu starts at the first option; coming back from another menu
    // keeps the player's highlight.
    if (!fromMenu && IsMenuPlayer(player)) highlight[player] = 0;
    // The completion function is put on the movie's callback class at each entry. Without Flash
    // render data or a handler this is skipped and the rest of the entry goes on.
    if (auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData()); flash && m_pUnlockHandler) {
        const u32 movie = flash->GetMovieId();
        FlashKit::Value cls = FlashKit::Value::Null();
        if (CScaleformManager::GetDefinitionByName(&movie, CommonCallbacks::kClass, &cls))
            CScaleformManager::InstallFunction(&movie, cls, kUnlockFunction, m_pUnlockHandler);
    }
    // Comes before the base entry, so the menu opens with the pending channel already committed.
    if (Host().HasGame()) Host().CommitPendingChannel();
    CMenu::OnEnter(fromMenu, player);
}

void CGuideMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    CloseValidatingDialog();
    if (Host().GetGameStateWord() == 2)
        if (CRivalsArenaUIState* panel = GetRivalsPanel()) {
            panel->ResetPermissionCheck();
            // The flag goes down with the check, so the destructor won't reset the panel a second
            // time.
            m_bCheckRunning = false;
        }
}

void CGuideMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    // The highlighted submenu isn't the active menu, so it gets its frame time from here.
    if (m_pHighlightedSubmenu) m_pHighlightedSubmenu->Update(dt, player);
    // Polled on every update, whether or not this menu started a check.
    if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->PollPermissionCheck();
}

void CGuideMenu::LeaveGuide() { SelectGuideEntry(0); }

// ---- input ----

void CGuideMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // While an unlock animation is due the input is blanked but still travels on to the base
    // class, so no option can be chosen underneath it.
    if (m_bUnlockInProgress) input->code = SMenuInput::kNone;
    if (input->code == SMenuInput::kBack) {
        IMenuRenderData* render = GetRenderData();
        auto* flash = ObjectAs<CMenuScaleformData>(render);
        // Without Flash render data there is no intro to wait for.
        if (!flash || flash->IsIntroFinished()) LeaveGuide();
    } else if (input->code == SMenuInput::kSelect && IsMenuPlayer(player)) {
        // Selecting the rivals arena without a granted permission starts the check and consumes
        // the input, because the base class would otherwise act on the selection at once. If the
        // check can't be started the input goes through unchanged.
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
    // Cancel is the default, so a hasty confirm doesn't quit.
    r.defaultOption = kOptionCancel;
    // Settled when the question is asked, so the answer acts on the situation the player saw even
    // if the channel type changes while the dialog is open.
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
    // The check needs a user, who is found through the input port of the menu player's stack, or
    // port 0 without an owner.
    const CPlayer* who = players ? players->FindPlayerByInputPort(port) : nullptr;
    if (!who) return false;
    // Both flags are set before the call, because a result may be delivered inside
    // StartPermissionCheck and would then be overwritten.
    m_bCheckFinishedEarly = false;
    m_bCheckRunning = true;
    const u32 started =
        panel->StartPermissionCheck(who->GetUserID(), CRivalsArenaUIState::Callback(this, &CGuideMenu::OnFirstCheckResult),
                                    CRivalsArenaUIState::Callback(this, &CGuideMenu::OnSecondCheckResult));
    if (started != 1) {
        m_bCheckRunning = false;
        return false;
    }
    // The answer is already in, so a dialog shown now would have nothing left to close it.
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
    // The ticket is kept instead of the pointer, so a dialog that has gone in the meantime is
    // simply not found. When none could be shown it is 0 and the check runs on without one.
    m_uValidatingDialog = stored ? dialogs.GetTicket(stored) : 0;
    m_iValidatingPlayer = player;
    return true;
}

// Receives the results that end the check. The order matters: the transition needs the dialog's
// ticket to know the player, and closing the dialog sets that ticket to 0.
void CGuideMenu::OnRivalsCheckResult(u32 state, i32 result, i32, bool) {
    if (state == kCheckFinished && result == 0) GoToRivalsArena();
    // A progress report leaves the dialog and the running flag as they are.
    if (state == kCheckRunning) return;
    m_bCheckRunning = false;
    // A failed check reaches only the first delegate: either one notes that
    // the check ended before its dialog was shown.
    if (m_uValidatingDialog == 0) m_bCheckFinishedEarly = true;
    CloseValidatingDialog();
}

void CGuideMenu::GoToRivalsArena() {
    // Without a dialog the waiting player wasn't recorded for this check, so player 0 is used.
    const i32 player = m_uValidatingDialog ? m_iValidatingPlayer : 0;
    CMenu* arena = owner ? owner->FindMenu(HashName(kRivalsArenaMenu)) : nullptr;
    IMenuRenderData* render = arena ? arena->GetRenderData() : nullptr;
    // The transition is requested only when the arena menu has visible Flash render data and,
    // below, this menu has a transition to it.
    if (!render || !ObjectAs<CMenuScaleformData>(render) || !render->IsVisible()) return;
    if (!FindTransition(HashName(kRivalsArenaMenu))) return;
    SetPendingTransition(player, HashName(kRivalsArenaMenu));
}

void CGuideMenu::CloseValidatingDialog() {
    const u32 ticket = m_uValidatingDialog;
    // Cleared before the close, so a nested call finds no ticket and returns.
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
    // Reached only when the dialog ends by itself, since CloseValidatingDialog drops the callback
    // first. Here the player has given up, so the check is cancelled as well.
    if (CRivalsArenaUIState* panel = GetRivalsPanel()) panel->CancelPermissionCheck();
    m_bCheckRunning = false;
    m_uValidatingDialog = 0;
}


// ---------------------------------------------------------------- the premium shows overview

CQBTVPremiumShowOverviewMenu::CQBTVPremiumShowOverviewMenu() {
    SetPremiumMenu(true);
    EventManager& events = EventManager::Instance();
    // The same delegate and event name are used in the destructor, so that the subscription is
    // matched and removed.
    if (events.IsInitialised())
        events.Subscribe(kExpiredEvent, EventDelegate(this, &CQBTVPremiumShowOverviewMenu::OnShowExpired), 0);
}

CQBTVPremiumShowOverviewMenu::~CQBTVPremiumShowOverviewMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Unsubscribe(kExpiredEvent, EventDelegate(this, &CQBTVPremiumShowOverviewMenu::OnShowExpired));
    // A pending request has callbacks bound to this menu, so it is withdrawn before the members
    // go.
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
    // The first look for ending shows has an interval of its own; from then on Update uses
    // kRefresh.
    m_fRefreshTimer = kFirstRefresh;
}

void CQBTVPremiumShowOverviewMenu::QueryShows() {
    // A query already running is left alone, so the staging list isn't emptied while rows are
    // being added to it.
    if (m_pShowRequest) return;
    // The options point into the list that is emptied.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (auto* o = dynamic_cast<CPremiumMenuOption*>(GetOption(i))) o->SetEntry(nullptr);
    m_aShows.clear();
    m_aReading.clear();
    IInventory* inventory = InventoryCache::GetInventory();
    // Without an inventory the list stays empty and no request is pending, so a later call can try
    // again.
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &CQBTVPremiumShowOverviewMenu::BindShows),
                          SqlRequest::Row(this, &CQBTVPremiumShowOverviewMenu::OnShowRow),
                          SqlRequest::Done(this, &CQBTVPremiumShowOverviewMenu::OnShowsQueried));
    inventory->SubmitRequest(m_pShowRequest, request);
}

void CQBTVPremiumShowOverviewMenu::BindShows(SqlStatement* s) {
    // Read when the statement is bound rather than when the request is made, so time spent in the
    // queue doesn't count.
    if (s) s->BindInt64ByName("@currentTimeInMs", ScheduleTimeSource::CurrentTime());
}

// Folds rows with the same show id into one show and collects their artists. Rows for show 7 with
// artists A, B and A give one show with two artists. Columns are read by position, so the order in
// the query text matters.
u32 CQBTVPremiumShowOverviewMenu::OnShowRow(SqlStatement* s) {
    if (!s) return 0;
    const i32 id = s->GetInt(1);
    SShow* show = nullptr;
    for (SShow& listed : m_aReading)
        if (listed.m_iShowId == id) show = &listed;
    // Past kMaxShows new shows are dropped, while rows of shows already listed still add their
    // artists.
    if (!show && m_aReading.size() < kMaxShows) {
        // Growing the list may move its elements, so the pointer is taken from the new element and
        // none is kept from one row to the next.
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
        // The key and the counter are used only as a pair; if either is missing the content is set
        // without both.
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
    // A dropped show still returns 1, so the read goes on to rows that may belong to listed shows.
    if (!show) return 1;
    const char* artist = s->GetTextOrEmpty(5);
    bool listed = false;
    // Compared by text, so an artist repeated across rows takes one place; artists past
    // kMaxArtists are left out.
    for (u32 a = 0; a < show->m_uArtistCount && !listed; ++a) listed = show->m_aszArtists[a] == artist;
    if (!listed && show->m_uArtistCount < SShow::kMaxArtists) show->m_aszArtists[show->m_uArtistCount++].Assign(artist);
    return 1;
}

void CQBTVPremiumShowOverviewMenu::OnShowsQueried() {
    // Read before the reset below lets the request go. No request counts as a failure.
    const i32 result = m_pShowRequest ? m_pShowRequest->GetResult() : -1;
    m_pShowRequest.Reset();
    // After a failure the list remains empty, as QueryShows cleared it before asking.
    if (result != 0) return;
    // The options go before the list they were built from is replaced.
    ClearOptions();
    // The options take addresses of elements in this list, so it must not grow or shrink until
    // they have been cleared again.
    m_aShows = std::move(m_aReading);
    m_aReading.clear();
    SetHighlightedOption(0, 0, false);
    const i64 now = ScheduleTimeSource::CurrentTime();
    for (u32 i = 0; i < m_aShows.size(); ++i) {
        CPremiumMenuOption* option = GetOrCreateOption(i);
        if (!option) continue;
        // An ending show keeps its hidden option instead of being skipped, so option i always
        // belongs to show i. The selection and HideEnding depend on that.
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
        // Falls back to the first show when the wanted one isn't in the list.
        i32 index = 0;
        for (u32 i = 0; i < m_aShows.size(); ++i)
            if (m_aShows[i].m_iShowId == m_iFocusShowId) index = i32(i);
        // Calls the base version directly, so the guide's handling of "new" marks isn't run for
        // the shows.
        CMenu::OnOptionHighlighted(index, 0, false);
        if (flash) flash->PopulateOptions(0);
        SetHighlightedOption(0, index, false);
        // The wish is used up by one successful load; a later reload starts at the first show.
        m_iFocusShowId = -1;
    }
    UpdateOptions(0);
}

CPremiumMenuOption* CQBTVPremiumShowOverviewMenu::GetOrCreateOption(u32 index) {
    // An existing option is reused and shown again, as an earlier pass may have hidden it. One of
    // another type gives null and the caller passes over it.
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
    // A new option starts visible and available; the caller hides it if its show is about to end.
    option->flags = u8(CMenuOption::kVisible | CMenuOption::kAvailable);
    if (CMenuScaleformData* flash = dynamic_cast<CMenuScaleformData*>(GetRenderData()))
        option->CreateASObject(flash, nullptr);
    return option;
}

void CQBTVPremiumShowOverviewMenu::HideEnding() {
    const i64 now = ScheduleTimeSource::CurrentTime();
    // Bounded by both lists, since there may be fewer options than shows.
    for (u32 i = 0; i < m_aShows.size() && i < GetOptionCount(); ++i)
        if (EndsSoon(m_aShows[i], now)) SetFlag(GetOption(i), CMenuOption::kVisible, false);
    if (IMenuRenderData* render = GetRenderData()) render->UpdateOptions(0);
}

// The zero ticket is what Update reads as "not waiting"; the player and the show go back to -1,
// which TryOpenShow refuses.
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
        // Only hides shows whose end is near; new ones appear through QueryShows.
        HideEnding();
    }
    if (m_iWaitDialogId == 0) return;
    m_fWaitTime += dt;
    // Copied because closing the dialog may call OnWaitAnswer, which sets the member back to -1
    // while the player is still needed for the failure dialog's port.
    const i32 waiting = m_iWaitPlayer;
    // Tried on every update while waiting, so the show opens in the first frame in which its data
    // is ready, even if that is also when the time runs out.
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
        // A request that wasn't shown still has its options, so they are released here.
        if (!dialogs.ShowDialog(failed)) failed.ReleaseOptions();
    }
    StopWaiting();
}

// Opens the show only when its data is loaded and the manager is idle, and otherwise changes
// nothing, so it can be called repeatedly. True means the show was ready.
bool CQBTVPremiumShowOverviewMenu::TryOpenShow(i32 index, i32 player) {
    if (index < 0 || u32(index) >= m_aShows.size() || !IsMenuPlayer(player)) return false;
    IPremiumShowsOwner* shows = PremiumShowsOwner::Get();
    CPremiumShowDataManager* manager = shows ? shows->GetPremiumShowDataManager() : nullptr;
    const CPremiumShowData* data = manager ? manager->FindShow(m_aShows[u32(index)].m_iShowId) : nullptr;
    if (!data || data->GetLoadState() != kLoadedShow) return false;
    // Loaded data alone isn't enough: while its manager is busy the show counts as not ready yet.
    if (const CPremiumShowDataManager* holder = data->GetManager(); holder && holder->IsBusy()) return false;
    // The selection is handed to the game before the transition is requested, so the next menu can
    // find it.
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
    // A show that is ready opens without any dialog; the rest of the method only sets up the wait
    // that Update carries on.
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
    // With no dialog on screen no wait begins, and the player can simply select the show again.
    if (!shown) {
        wait.ReleaseOptions();
        return;
    }
    m_iWaitDialogId = dialogs.GetTicket(shown);
    m_iWaitPlayer = player;
    m_iWaitShow = index;
    m_fWaitTime = 0.0f;
}

// Ends the waiting only; the show's data isn't touched and may still finish loading.
void CQBTVPremiumShowOverviewMenu::OnWaitAnswer(CDialogRequest*, u32) { StopWaiting(); }

void CQBTVPremiumShowOverviewMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    // A query still running is withdrawn on leaving, which also lets the next QueryShows start a
    // new one.
    if (m_pShowRequest && InventoryCache::IsInventoryReady()) {
        m_pShowRequest->Reset();
        InventoryCache::GetInventory()->CancelRequest(m_pShowRequest);
        m_pShowRequest.Reset();
    }
    // A focus wish that wasn't used doesn't carry over to the next visit.
    m_iFocusShowId = -1;
}

// With three shows and the highlight on index 2, 2 + 1 reaches the count and the step is blanked;
// from index 1 it passes.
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
