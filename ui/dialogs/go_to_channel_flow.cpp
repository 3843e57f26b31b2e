/*
 * Runs the checks as a state machine that Update advances, with dialog callbacks that can end a
 * run between updates. StepIdle waits for a press or a menu request, RunChecks makes the immediate
 * checks, and the permission, service, inventory and ownership steps lead on to the confirmation
 * or straight to SwitchToChannel. Event handlers and the query callback record flags that a later
 * step reads. Where a step both resets and announces an error, Reset must come before SetPending,
 * because Reset also clears the pending dialog. The link pointer and the permission step are
 * shared by all flows.
 */
#include "ui/dialogs/go_to_channel_flow.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/services/game_data.h"

#include <cstring>

namespace {

// Not owned: nothing here deletes it. Flows read it afresh at each use, so the installed link must
// outlive its time here.
IGoToChannelLink* g_pLink = nullptr;
// Shared with the front end's other channel entries: 0 idle, 1 requested,
// 2 running, 3 passed, 4 to 9 refused.
u32 g_uPermissionStep = 0;

bool ChannelEnabled() {
    CGameConfig* config = GameConfig::Get();
    return config && config->EnableQBTV == 1;
}

bool OnboardingComplete() {
    CGameData* data = CGameData::Get();
    // Without game data the onboarding counts as complete, so missing data does not block the
    // flow.
    return !data || COnboardingProgress::IsComplete(data->OnboardingRecord());
}

CQBLIveGoToQBTVDialog::IFlow* MakeFlow() { return new CGoToChannelFlow(); }

}  // namespace

void CGoToChannelFlow::InstallLink(IGoToChannelLink* link) { g_pLink = link; }
IGoToChannelLink* CGoToChannelFlow::GetLink() { return g_pLink; }
void CGoToChannelFlow::Install() { CQBLIveGoToQBTVDialog::SetFlowFactory(&MakeFlow); }
void CGoToChannelFlow::Uninstall() { CQBLIveGoToQBTVDialog::SetFlowFactory(nullptr); }
u32 CGoToChannelFlow::GetPermissionStep() { return g_uPermissionStep; }
void CGoToChannelFlow::SetPermissionStep(u32 step) { g_uPermissionStep = step; }

// The order of the tests decides when several fields match. With result 1, first 4 and second 5
// the answer is 4, not 7; with first 4 and the age text it is 6. A verdict that matches nothing,
// such as first 0 and second 0 with no error text, falls through to 5. A null error text is
// allowed.
u32 CGoToChannelFlow::StepForAnswer(const IGoToChannelLink::SPermission& p) {
    if (p.result == 2) return 3;
    if (p.second == 5) return 4;
    if (p.error && !std::strcmp(p.error, "STR_QBTV_NOT_AVAILABLE_AGE")) return 6;
    if (p.first == 4) return 7;
    if (p.first == 5) return 8;
    if (p.first == 6) return 9;
    return 5;
}

CGoToChannelFlow::CGoToChannelFlow() {
    EventManager& events = EventManager::Instance();
    if (g_pLink) m_fStateStart = g_pLink->Now();
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_QUIT_SONG", EventDelegate(this, &CGoToChannelFlow::OnQuitSong));
    events.Subscribe("EVENT_UI_QBTV_BUTTON_PRESSED", EventDelegate(this, &CGoToChannelFlow::OnButtonPressed));
    if (ChannelEnabled()) {
        events.Subscribe("EVENT_UI_QBTV_MENU_OPTION_SELECTED",
                         EventDelegate(this, &CGoToChannelFlow::OnMenuOptionSelected));
        // Remembered because the destructor must undo exactly what was subscribed here, whatever
        // the configuration says by then.
        m_bSubscribedMenu = true;
    }
}

CGoToChannelFlow::~CGoToChannelFlow() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Unsubscribe("EVENT_QUIT_SONG", EventDelegate(this, &CGoToChannelFlow::OnQuitSong));
        events.Unsubscribe("EVENT_UI_QBTV_BUTTON_PRESSED", EventDelegate(this, &CGoToChannelFlow::OnButtonPressed));
        if (m_bSubscribedMenu)
            events.Unsubscribe("EVENT_UI_QBTV_MENU_OPTION_SELECTED",
                               EventDelegate(this, &CGoToChannelFlow::OnMenuOptionSelected));
    }
    // A released query never calls back, which keeps OnOwnership from running on a destroyed flow.
    if (g_pLink && m_bQuerySubmitted) g_pLink->ReleaseOwnershipQuery();
    CloseDialog();
}

// Nothing in the flow clears this flag again, so StepIdle starts no further run once the song has
// been quit.
void CGoToChannelFlow::OnQuitSong(u32, u32, u32, uptr) { m_bQuitSong = true; }
void CGoToChannelFlow::OnButtonPressed(u32, u32, u32, uptr) { m_bButton = true; }
void CGoToChannelFlow::OnMenuOptionSelected(u32, u32, u32, uptr) {
    m_bMenuRequest = true;
    // Slot -1 stands for any slot in the guide calls, and the permission step accepts it like
    // player 0.
    m_iSlot = -1;
}

// ---------------------------------------------------------------- dialogs

bool CGoToChannelFlow::IsDialogUp() const {
    return m_uDialog && CDialogManager::Exists() && CDialogManager::Get().FindByTicket(m_uDialog);
}

void CGoToChannelFlow::CloseDialog() {
    if (IsDialogUp()) {
        CDialogManager& dialogs = CDialogManager::Get();
        // Closed by the flow itself: no answer to act on.
        const bool answering = m_bAnswering;
        // OnConfirmation returns at once while this is set. The former value is restored instead
        // of false, since the close may happen inside an answer that is still being handled.
        m_bAnswering = true;
        if (CDialogRequest* stored = dialogs.FindByTicket(m_uDialog)) dialogs.CloseDialog(stored);
        m_bAnswering = answering;
    }
    m_uDialog = 0;
}

// Only stores the dialog; ShowPendingDialog builds it later. A non-empty title is what marks a
// dialog as pending, so an empty or null title shows nothing. Each call restarts the frame count.
void CGoToChannelFlow::SetPending(const char* title, const char* message, u32 kind) {
    m_iFrames = 0;
    m_title.Assign(title ? title : "");
    m_message.Assign(message ? message : "");
    m_uKind = kind;
}

void CGoToChannelFlow::ClearPending() {
    m_title.Assign("");
    m_message.Assign("");
    m_uKind = kNoDialog;
    m_iFrames = 0;
}

void CGoToChannelFlow::ShowPendingDialog() {
    if (m_title.IsEmpty()) return;
    // With a delay of 5, the first five updates that see the dialog only count and the sixth shows
    // it. A step that finishes or replaces the text sooner spares the user a flicker.
    if (++m_iFrames <= i32(kPendingDelayFrames)) return;
    CDialogRequest r;
    r.panel.Assign(m_uDialogPlayer ? "GenericDialogP2" : "GenericDialog");
    r.AddLegendItem("2", "STR_CANCEL");
    r.title.Assign(m_title.c_str());
    r.message.Assign(m_message.c_str());
    r.priority = kPriority;
    r.player = m_uDialogPlayer;
    r.port = i32(m_uPort);
    if (m_uKind == kBackDialog) {
        r.AddOptionById(kBackOption);
        if (CDialogOption* back = r.FindOptionById(kBackOption)) back->text.Assign("STR_BACK");
        r.defaultOption = kBackOption;
    } else if (m_uKind == kOkDialog) {
        r.AddOptionById(DialogOptions::kOk);
        r.defaultOption = DialogOptions::kOk;
    }
    r.inputCallback = DialogInputFn(this, &CGoToChannelFlow::OnPendingDialogInput);
    // The request already holds copies of the texts, so the pending ones can be cleared. The
    // earlier dialog is closed first because the flow keeps a single ticket, which the new dialog
    // overwrites.
    CloseDialog();
    ClearPending();
    // On the splash menu the dialog is dropped, not delayed: the pending texts are already gone,
    // so the waiting steps then see neither a pending nor a shown dialog.
    const bool splash = g_pLink && g_pLink->IsFrontEndMenuCurrent(m_uDialogPlayer, "Splash");
    CDialogRequest* stored = nullptr;
    if (!splash) {
        CDialogManager& dialogs = CDialogManager::Get();
        stored = dialogs.ShowDialog(r);
        if (stored) m_uDialog = dialogs.GetTicket(stored);
    }
    // The queued copy owns the options; a request not queued frees its own.
    if (!stored) r.ReleaseOptions();
}

bool CGoToChannelFlow::GuideSlotActive() const {
    return g_pLink && g_pLink->IsChannelSessionRunning() && !g_pLink->IsGuidePaused() &&
           g_pLink->IsGuideSlotActive(m_iSlot);
}

// Either of the two accepted codes ends the whole run, whether the dialog was a wait or an error.
void CGoToChannelFlow::OnPendingDialogInput(CDialogRequest*, u32 code) {
    if (code != 5 && code != 8) return;
    // The manager closes the dialog that took the press itself.
    m_uDialog = 0;
    Reset();
    // Overlays that were already active when the run began stay open; otherwise the ones in the
    // requesting slot are closed. The mark is cleared afterwards so that it does not carry over to
    // the next run.
    if (!m_uGuideResume && GuideSlotActive()) g_pLink->CloseGuideOverlays(m_iSlot);
    m_uGuideResume = 0;
}

// An empty queue counts as 0, so the confirmation's "front plus one" starts at 1.
u32 CGoToChannelFlow::FrontPriority() const {
    if (!CDialogManager::Exists()) return 0;
    const CDialogRequest* front = CDialogManager::Get().GetQueued(i32(m_uDialogPlayer), 0);
    return front ? front->priority : 0;
}

// ---------------------------------------------------------------- state machine

void CGoToChannelFlow::SetState(u32 state) {
    // The clock restarts only on a real change of state. Setting the same state again keeps the
    // old start, which the inventory timeout measures from.
    if (state != m_uState && g_pLink) m_fStateStart = g_pLink->Now();
    m_uState = state;
}

// Ends a run from any state and returns to idle, dropping the menu request, the dialogs, the
// permission check and the query. It leaves the slot, the port, the found flag and the
// guide-resume mark alone, so callers can still use them afterwards.
void CGoToChannelFlow::Reset() {
    m_bMenuRequest = false;
    m_bConfirmShown = false;
    CloseDialog();
    ClearPending();
    if (g_pLink) g_pLink->ReleasePermissionCheck();
    g_uPermissionStep = 0;
    SetState(kIdle);
    if (g_pLink && m_bQuerySubmitted) g_pLink->ReleaseOwnershipQuery();
    m_bQuerySubmitted = false;
    m_bQueryDone = false;
    // Set when the availability verdict refused a run. The mark stays until a Reset finds the
    // guide slot active, and only then are the overlays closed.
    if (m_uOverlayClose && GuideSlotActive()) {
        m_uOverlayClose = 0;
        g_pLink->CloseGuideOverlays(m_iSlot);
    }
}

void CGoToChannelFlow::Update(f32) {
    // Runs before the state step, so a dialog set by a step is first counted on the next update.
    // It also runs without a link, while the state machine then stands still.
    ShowPendingDialog();
    if (g_pLink) switch (m_uState) {
            case kIdle: StepIdle(); break;
            case kPermission:
                AdvancePermission();
                ActOnPermission();
                break;
            case kWaitingForService: StepService(); break;
            case kErrorShown: StepErrorShown(); break;
            case kWaitingForSignIn: StepSignIn(); break;
            case kInventory: StepInventory(); break;
            case kOwnership: StepOwnership(); break;
            default: break;  // the confirmation's answer moves on
        }
    // A button press lasts for one update: if the flow is busy or blocked it is lost. A menu
    // request, in contrast, stays set until something clears it.
    m_bButton = false;
}

bool CGoToChannelFlow::TriggerPressed() {
    i32 player = 0;
    u32 port = 0;
    // Polled even when the on-screen button was pressed, because a press on a controller takes
    // precedence for the slot and port.
    const bool pressed = g_pLink->PollChannelButton(&player, &port);
    if (!(pressed || m_bButton) || !ChannelEnabled()) return false;
    // The player who pressed asks (a press of the on-screen button is player 0's).
    m_iSlot = pressed ? player : 0;
    m_uPort = pressed ? port : 0;
    m_uDialogPlayer = 0;
    return true;
}

void CGoToChannelFlow::StepIdle() {
    const bool pressed = TriggerPressed();
    if (!(pressed || m_bMenuRequest) || !OnboardingComplete() || m_bConfirmShown || m_bQuitSong) return;
    // A system dialog in front holds the run back. A menu request survives this and is tried again
    // on the next update.
    if (FrontPriority() >= CDialogRequest::kSystemFirst) return;
    if (m_uMode == kModeFrontEnd) {
        // In the front end only the menu option starts a run; the channel button alone does
        // nothing.
        if (g_pLink->IsFrontEndMenuSystemRunning() && m_bMenuRequest) RunChecks();
        return;
    }
    if (m_uMode == kModeSong) {
        if (!g_pLink->IsOnline()) return;
        const bool guide = g_pLink->IsChannelSessionRunning() && !g_pLink->IsGuidePaused();
        const bool slotActive = guide && g_pLink->IsGuideSlotActive(-1);
        const u32 session = g_pLink->GetSessionState();
        if (slotActive || session == 7 || session == 9) {
            // The guide was already active before the run, so backing out must not close its
            // overlays.
            if (slotActive) m_uGuideResume = 1;
            RunChecks();
        } else if (g_pLink->IsSongPlaying()) {
            // The song has to be paused before the checks begin; if the guide refuses the pause,
            // no run starts.
            if (g_pLink->PauseGuide(m_iSlot)) RunChecks();
        }
        return;
    }
    RunChecks();
}

void CGoToChannelFlow::RunChecks() {
    const IGoToChannelLink::SVerdict verdict = g_pLink->CheckAvailability();
    if (g_pLink->IsBanned()) {
        Reset();
        // Set after Reset, which goes to idle. StepErrorShown then watches the dialog and resets
        // once it is gone.
        SetState(kErrorShown);
        g_pLink->RequestConnection();
        SetPending("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED", kOkDialog);
        return;
    }
    if (!g_pLink->IsPlatformSignedIn()) {
        Reset();
        SetState(kErrorShown);
        g_pLink->RequestConnection();
        SetPending("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE", kOkDialog);
        return;
    }
    const u32 c = verdict.code;
    // Codes 0, 3, 4, 6 and 8 do not stop the run even when the verdict is unavailable; the later
    // steps decide. Code 5, for example, shows the verdict's own texts, while code 3 goes on to
    // the permission check.
    if (!verdict.available && c != 0 && c != 3 && c != 4 && c != 6 && c != 8) {
        // The state is still idle here, so a repeated press can come back to this point; a dialog
        // already pending or shown is kept instead of restarted.
        if (!HasPendingDialog() && !IsDialogUp()) SetPending(verdict.title, verdict.message, kOkDialog);
        m_uOverlayClose = 1;
        // Without this, StepIdle would run the checks again on every update.
        m_bMenuRequest = false;
        return;
    }
    if (g_pLink->IsPlatformSignedIn()) {
        // Step 1 makes AdvancePermission start the check on the next update. The wait dialog set
        // below stays up through the following states, where its absence ends the run.
        g_uPermissionStep = 1;
        SetState(kPermission);
        SetPending("STR_PLEASE_WAIT", "STR_DIALOGDESCRIPTION_CONNECTING", kBackDialog);
        return;
    }
    if (!g_pLink->IsServiceBusyConnecting()) g_pLink->RequestConnection();
    SetState(kWaitingForSignIn);
    if (m_bMenuRequest) SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN", kOkDialog);
}

void CGoToChannelFlow::AdvancePermission() {
    if (g_uPermissionStep == 1) {
        // A check that is already running is joined; otherwise the old one is released before a
        // new one starts. Polling begins on the next update.
        if (!(g_pLink->HasPermissionCheck() && g_pLink->IsPermissionCheckRunning())) {
            g_pLink->ReleasePermissionCheck();
            g_pLink->StartPermissionCheck();
        }
        g_uPermissionStep = 2;
        return;
    }
    if (g_uPermissionStep != 2) return;
    const IGoToChannelLink::SPermission p = g_pLink->PollPermissionCheck();
    // Any other result leaves the step at 2, so the poll repeats. A verdict stored here is acted
    // on in the same update by ActOnPermission.
    if (p.result == 1 || p.result == 2) g_uPermissionStep = StepForAnswer(p);
}

void CGoToChannelFlow::ActOnPermission() {
    switch (g_uPermissionStep) {
        case 3:
            // Only player 0 or the menu option may go on; slot 1 gets the second player's refusal
            // although the permission itself passed.
            if (m_iSlot != -1 && m_iSlot != 0) {
                Reset();
                SetPending("STR_DIALOGTITLE_P2_QBTV", "STR_DIALOGDESCRIPTION_P2_QBTV", kOkDialog);
                return;
            }
            g_pLink->ReleasePermissionCheck();
            // The step is shared, so it goes back to idle as soon as the pass is used; the flow's
            // own state carries the run from here.
            g_uPermissionStep = 0;
            if (g_pLink->IsOnline()) {
                SetState(kInventory);
            } else if (!g_pLink->IsPlatformSignedIn()) {
                Reset();
                SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ", kOkDialog);
            } else {
                if (!g_pLink->IsServiceBusyConnecting()) g_pLink->RequestConnection();
                SetState(kWaitingForService);
            }
            return;
        case 4:
            Reset();
            SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ", kOkDialog);
            return;
        case 5: {
            g_pLink->ReleasePermissionCheck();
            const bool signedIn = g_pLink->IsPlatformSignedIn();
            Reset();
            if (signedIn)
                SetPending("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION",
                           kOkDialog);
            else
                SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ", kOkDialog);
            return;
        }
        case 6:
            Reset();
            SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE", kOkDialog);
            return;
        case 7:
            Reset();
            SetPending("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_GAME_UPDATE", kOkDialog);
            return;
        case 8:
            Reset();
            SetPending("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE", kOkDialog);
            return;
        // This refusal ends the run without any dialog.
        case 9: Reset(); return;
        default: return;  // still running
    }
}

void CGoToChannelFlow::ServiceDialog() {
    SetPending("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE",
               g_pLink->GetLastServiceError() == 15 ? "STR_DIALOGDESCRIPTION_AUTH_FAIL_VERSION_MISMATCH"
                                                     : "STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE",
               kOkDialog);
}

// Being online is tested first, so a connection that has just completed is not taken for a failed
// one. When the service is neither online nor busy, the attempt has failed, and the platform
// sign-in chooses the message.
void CGoToChannelFlow::StepService() {
    if (g_pLink->IsOnline()) {
        SetState(kInventory);
        return;
    }
    if (!g_pLink->IsServiceBusyConnecting()) {
        const bool signedIn = g_pLink->IsPlatformSignedIn();
        Reset();
        if (!signedIn)
            SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ", kOkDialog);
        else
            ServiceDialog();
        return;
    }
    // The wait dialog may vanish without passing through OnPendingDialogInput, for example when it
    // was dropped on the splash menu; the run ends then too.
    if (!HasPendingDialog() && !IsDialogUp()) Reset();
}

void CGoToChannelFlow::StepErrorShown() {
    if (HasPendingDialog()) return;
    bool inFront = false;
    if (IsDialogUp()) {
        CDialogManager& dialogs = CDialogManager::Get();
        CDialogRequest* mine = dialogs.FindByTicket(m_uDialog);
        for (i32 p = 0; p < i32(CDialogManager::kPlayers) && mine; ++p)
            if (dialogs.GetQueued(p, 0) == mine && !mine->closing) inFront = true;
    }
    if (!inFront) Reset();
}

void CGoToChannelFlow::StepSignIn() {
    if (g_pLink->IsPlatformSignedIn()) {
        SetState(kPermission);
        g_uPermissionStep = 1;
        SetPending("STR_PLEASE_WAIT", "STR_DIALOGDESCRIPTION_CONNECTING", kBackDialog);
        return;
    }
    if (!g_pLink->IsServiceBusyConnecting()) {
        Reset();
        SetPending("STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ", kOkDialog);
        return;
    }
    // Before the platform processor has started, a missing dialog does not end the wait.
    if (g_pLink->HasPlatformProcessorStarted() && !HasPendingDialog() && !IsDialogUp()) Reset();
}

void CGoToChannelFlow::StepInventory() {
    if (!g_pLink->IsOnline()) {
        Reset();
        // Going offline restarts the checks from the top, so the first one that fails now chooses
        // the dialog.
        RunChecks();
        return;
    }
    // Any active dialog keeps the run alive here, not just the flow's own.
    const bool anyDialog = CDialogManager::Exists() && CDialogManager::Get().IsAnyDialogActive();
    if (!anyDialog && !HasPendingDialog()) {
        Reset();
        return;
    }
    if (!g_pLink->IsInventoryReady()) {
        // Counted from entering this state: entered at 100 s, it gives up at 160 s. The limit
        // applies only while the inventory is not ready, so a late but ready inventory still goes
        // on.
        if (g_pLink->Now() - m_fStateStart >= kInventoryTimeout) {
            Reset();
            SetPending("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_INVENTORY_TIMEOUT", kOkDialog);
        }
        return;
    }
    m_iItem = g_pLink->GetOnboardingTokenItem();
    m_bItemFound = false;
    // Cleared before the submit, so that an answer delivered inside that call is not overwritten.
    m_bQueryDone = false;
    m_bQuerySubmitted =
        g_pLink->SubmitOwnershipQuery(kOwnershipSql, m_iItem, Delegate<void(bool)>(this, &CGoToChannelFlow::OnOwnership));
    // A query that cannot be made finds nothing.
    if (!m_bQuerySubmitted) m_bQueryDone = true;
    SetState(kOwnership);
}

// Records the answer and releases the query; StepOwnership acts on it in a later update, so no
// switch happens inside the callback.
void CGoToChannelFlow::OnOwnership(bool found) {
    m_bItemFound = found;
    m_bQueryDone = true;
    if (g_pLink && m_bQuerySubmitted) g_pLink->ReleaseOwnershipQuery();
    m_bQuerySubmitted = false;
}

void CGoToChannelFlow::StepOwnership() {
    if (!g_pLink->IsOnline()) {
        Reset();
        RunChecks();
        return;
    }
    if (!m_bQueryDone) return;
    m_bQueryDone = false;
    // Only a button press during a song needs the confirmation. The menu option and the front end
    // switch directly.
    if (!m_bMenuRequest && m_uMode == kModeSong) {
        if (!m_bConfirmShown) ShowConfirmation();
        return;
    }
    SwitchToChannel();
    Reset();
}

void CGoToChannelFlow::ShowConfirmation() {
    m_bConfirmShown = true;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_UI_LEGEND_BLOCKED_TRIGGERED"), EventArgNone);
    // The wait dialog gives way to the question.
    CloseDialog();
    const u32 priority = FrontPriority() + 1;
    // The question must outrank what is in front: a front priority of 10 gives 11. A front of 99
    // would give 100, so the run is dropped without asking.
    if (priority > 99) {
        Reset();
        return;
    }
    CDialogRequest r;
    r.panel.Assign(m_uDialogPlayer ? "GenericDialogP2" : "GenericDialog");
    r.title.Assign("STR_QUIT_TO_QBTV");
    r.message.Assign("STR_CONFIRMDROPOUT_MESSAGE");
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    // Cancel is preselected, so leaving the song takes a deliberate change of choice.
    r.defaultOption = DialogOptions::kCancel;
    r.player = m_uDialogPlayer;
    r.port = i32(m_uPort);
    r.priority = priority;
    r.resultCallback = DialogResultFn(this, &CGoToChannelFlow::OnConfirmation);
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* stored = dialogs.ShowDialog(r)) {
        m_uDialog = dialogs.GetTicket(stored);
        SetState(kConfirmation);
        return;
    }
    r.ReleaseOptions();
    // Also clears the confirmation flag, which would otherwise keep StepIdle from starting another
    // run.
    Reset();
}

void CGoToChannelFlow::OnConfirmation(CDialogRequest* request, u32 result) {
    if (m_bAnswering) return;
    m_bAnswering = true;
    // The ticket is forgotten first, so the Reset below does not close the answered dialog a
    // second time.
    m_uDialog = 0;
    if (result == DialogOptions::kOk) {
        // The player's other dialogs are closed before the mode changes. Any answer other than OK
        // counts as a refusal and leaves the song as it is.
        if (request) CDialogManager::Get().CloseAllDialogs(i32(request->player));
        SwitchToChannel();
    } else if (!m_uGuideResume && GuideSlotActive()) {
        g_pLink->CloseGuideOverlays(m_iSlot);
    }
    m_uGuideResume = 0;
    m_bConfirmShown = false;
    Reset();
    m_bAnswering = false;
}

void CGoToChannelFlow::SwitchToChannel() {
    // The channel mode is told whether the onboarding token was found.
    const bool tokenMissing = !m_bItemFound;
    if (!g_pLink) return;
    if (m_uMode == kModeSong)
        g_pLink->SwitchFromSong(true, tokenMissing);
    else if (m_uMode == kModeFrontEnd)
        g_pLink->SwitchFromFrontEnd(true, tokenMissing);
}
