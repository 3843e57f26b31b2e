/*
 * Drives both entry flows as small state machines, advanced once per frame. A failed check or a
 * wait only records a pending dialog; a later update shows it in place of the flow's current one,
 * and the player's answer returns through an input callback that ends the run. The live flow
 * starts from a menu event and keeps its permission step in CGoToChannelFlow, not in itself. The
 * onboarding flow is started by its owner and reports success through a delegate. Both read the
 * one installed link.
 */
#include "ui/dialogs/online_entry_flow.h"

#include "core/event/event_manager.h"

namespace {

// Null until a link is installed. The flows look at it again on each update, so removing it halts
// the live flow's steps and ends onboarding's checks with the network error.
IOnlineEntryLink* g_pLink = nullptr;

constexpr u32 kSelect = 5;
constexpr u32 kBack = 8;
constexpr const char* kPanel = "GenericDialog";
constexpr const char* kMenuEvent = "EVENT_UI_QBLIVE_MENU_OPTION_SELECTED";

constexpr const char* kNetworkTitle = "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE";
constexpr const char* kServiceTitle = "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE";
constexpr const char* kSignInTitle = "STR_DIALOGTITLE_SIGN_IN";
constexpr const char* kBanned = "STR_DIALOGDESCRIPTION_PLAYER_BANNED";
constexpr const char* kNoNetwork = "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE";
constexpr const char* kSignInRequiredTitle = "STR_GAME_CENTER_REQUIRED_HEADER";
constexpr const char* kSignInRequired = "STR_DIALOGDESCRIPTION_SIGN_IN_REQ_STARTUP_IOS";
constexpr const char* kWaitTitle = "STR_PLEASE_WAIT";
constexpr const char* kWaitMessage = "STR_QBLIVE_SERVICE_CONNECT";

// Some codes let the player go on even when the verdict is not available: code 3 with available
// false passes, code 5 with available false does not and stops the flow with the verdict's own
// texts.
bool Proceeds(const IGoToChannelLink::SVerdict& v) {
    const u32 c = v.code;
    return v.available || c == 0 || c == 3 || c == 4 || c == 6 || c == 8;
}

// Onboarding's title and message pointers are null whenever nothing is pending, so null has to
// become empty text here.
const char* Text(const char* s) { return s ? s : ""; }

CGameModeFrontEnd::IEntryFlow* MakeEntryFlow() { return new CQBLiveEntryDialog(); }

}  // namespace

namespace OnlineEntry {

void InstallLink(IOnlineEntryLink* link) { g_pLink = link; }
IOnlineEntryLink* GetLink() { return g_pLink; }

u32 NextPriority() {
    if (!CDialogManager::Exists()) return 0;
    const CDialogRequest* front = CDialogManager::Get().GetQueued(0, 0);
    // With a front dialog of priority 4 the new one gets 5; if that dialog is already closing, it
    // gets 0.
    return front && !front->closing ? front->priority + 1 : 0;
}

void CloseIfInFront(u32 ticket) {
    if (!ticket || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* mine = dialogs.FindByTicket(ticket);
    if (!mine || mine->closing) return;
    // The ticket alone does not tell whose queue holds the dialog, so each player's front entry is
    // compared. A dialog waiting behind another is left alone.
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
        if (dialogs.GetQueued(p, 0) == mine) {
            dialogs.CloseDialog(mine);
            return;
        }
}

void InstallInFrontEnd() { CGameModeFrontEnd::SetEntryFlowFactory(&MakeEntryFlow); }
void UninstallFromFrontEnd() { CGameModeFrontEnd::SetEntryFlowFactory(nullptr); }

}  // namespace OnlineEntry

// ---------------------------------------------------------------- live entry

CQBLiveEntryDialog::CQBLiveEntryDialog() {
    EventManager& events = EventManager::Instance();
    // Without an initialised event manager the flow hears no menu selections. The flag then stays
    // false, so the destructor does not unsubscribe what was never subscribed.
    if (!events.IsInitialised()) return;
    events.Subscribe(kMenuEvent, EventDelegate(this, &CQBLiveEntryDialog::OnMenuOptionSelected));
    m_bSubscribed = true;
}

CQBLiveEntryDialog::~CQBLiveEntryDialog() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised())
        events.Unsubscribe(kMenuEvent, EventDelegate(this, &CQBLiveEntryDialog::OnMenuOptionSelected));
    // Its input would reach a flow that is gone.
    CloseDialog();
}

// Only notes the request. Update runs the checks once the flow is idle and a link is there, so
// several selections before that make one run, and one made during a run starts another
// afterwards.
void CQBLiveEntryDialog::OnMenuOptionSelected(u32, u32, u32, uptr) { m_bRequest = true; }

void CQBLiveEntryDialog::ClearPending() {
    m_uKind = kNoDialog;
    m_iFrames = 0;
    m_title.Assign("");
    m_message.Assign("");
}

// Replaces whatever was pending and restarts the count. If a check fails three updates after the
// wait dialog was set, that dialog never appears and the error shows six updates later. A wait
// dialog already up stays until then.
void CQBLiveEntryDialog::Error(const char* title, const char* message) {
    m_uState = kErrorShown;
    m_iFrames = 0;
    m_title.Assign(Text(title));
    m_message.Assign(Text(message));
    m_uKind = kErrorDialog;
}

// Ends a run without a message. Clearing the pending dialog matters when the service is online
// within five updates: the wait dialog would otherwise appear after the run has finished.
void CQBLiveEntryDialog::Accept() {
    m_uState = kIdle;
    CloseDialog();
    ClearPending();
}

// The run is ended before the menu moves, so anything the menu change sets off finds the flow
// idle.
void CQBLiveEntryDialog::Cancel() {
    Accept();
    if (g_pLink && !g_pLink->IsMainMenuCurrent()) g_pLink->BackOneMenu(0);
}

// Dropping the ticket makes a second call do nothing.
void CQBLiveEntryDialog::CloseDialog() {
    OnlineEntry::CloseIfInFront(m_uDialog);
    m_uDialog = 0;
}

void CQBLiveEntryDialog::Update() {
    // The count goes up before the comparison, so from 0 it reaches 6 on the sixth update. This
    // block stands before the link test, so a pending error still shows after the link has been
    // removed.
    if (m_uKind != kNoDialog && ++m_iFrames >= i32(kShowOnUpdate)) {
        CloseDialog();
        if (m_uKind == kErrorDialog)
            ShowErrorDialog();
        else
            ShowWaitDialog();
        // Must follow the Show call, which reads the pending texts. Without it the same dialog
        // would be shown again on the next update.
        ClearPending();
    }
    if (!g_pLink) return;
    switch (m_uState) {
        case kIdle:
            if (m_bRequest) {
                m_bRequest = false;
                RunChecks();
            }
            break;
        case kPermission:
            AdvancePermission();
            ActOnPermission();
            break;
        case kWaitingForService: StepService(); break;
        default: break;  // the error dialog's answer ends it
    }
}

// The first failure picks the message, so the order matters: a banned player who is also signed
// out sees the ban text. The verdict is fetched first but counts only once the ban and sign-in
// checks have passed.
void CQBLiveEntryDialog::RunChecks() {
    const IGoToChannelLink::SVerdict verdict = g_pLink->CheckAvailability();
    if (g_pLink->IsBanned()) return Error(kNetworkTitle, kBanned);
    if (!g_pLink->IsPlatformSignedIn()) return Error(kNetworkTitle, kNoNetwork);
    const bool signInAllowed = g_pLink->IsGameCenterSignInAllowed();
    if (signInAllowed && !g_pLink->IsPrimaryProfileAuthenticated()) return Error(kSignInRequiredTitle, kSignInRequired);
    if (!Proceeds(verdict)) return Error(verdict.title, verdict.message);
    // Where sign-in is not allowed the run ends here, with no permission check and no wait for the
    // service.
    if (!signInAllowed) return Accept();
    m_uState = kPermission;
    m_title.Assign(kWaitTitle);
    m_message.Assign(kWaitMessage);
    m_uKind = kWaitDialog;
    m_iFrames = 0;
    CGoToChannelFlow::SetPermissionStep(1);
    m_uWait = 0;
}

// Moves only the step; ActOnPermission runs straight after it in the same update and acts on the
// new value. The update that starts the check therefore already counts as the first of the wait.
void CQBLiveEntryDialog::AdvancePermission() {
    const u32 step = CGoToChannelFlow::GetPermissionStep();
    if (step == 1) {
        // A check already running for the channel switch is taken over.
        if (!(g_pLink->HasPermissionCheck() && g_pLink->IsPermissionCheckRunning())) {
            g_pLink->ReleasePermissionCheck();
            g_pLink->StartPermissionCheck();
        }
        CGoToChannelFlow::SetPermissionStep(2);
        return;
    }
    if (step != 2) return;
    const IGoToChannelLink::SPermission p = g_pLink->PollPermissionCheck();
    // Other results leave the step at 2, and the next update polls again.
    if (p.result == 1 || p.result == 2) CGoToChannelFlow::SetPermissionStep(CGoToChannelFlow::StepForAnswer(p));
}

void CQBLiveEntryDialog::ActOnPermission() {
    switch (CGoToChannelFlow::GetPermissionStep()) {
        case 2:
            if (++m_uWait >= kWaitLimit) Error(kNetworkTitle, "STR_DIALOGDESCRIPTION_CONNECTION_NETWORK_NOT_AVAILABLE");
            return;
        case 3:
            // The check and the step are given up before the outcome is known, so both ways out of
            // this case leave them free.
            g_pLink->ReleasePermissionCheck();
            CGoToChannelFlow::SetPermissionStep(0);
            if (g_pLink->IsOnline()) return Accept();
            // An attempt already under way is not asked for a second time.
            if (!g_pLink->IsServiceBusyConnecting()) g_pLink->RequestConnection();
            m_uState = kWaitingForService;
            return;
        case 5:
            if (g_pLink->IsBanned()) return Error(kNetworkTitle, kBanned);
            if (g_pLink->IsOnline()) return Error(kNetworkTitle, kNoNetwork);
            if (!g_pLink->IsServiceBusyConnecting()) g_pLink->RequestConnection();
            g_pLink->ReleasePermissionCheck();
            CGoToChannelFlow::SetPermissionStep(0);
            return Error(kSignInTitle, "STR_DIALOGDESCRIPTION_SIGN_IN_REQ");
        case 6: return Error(kSignInTitle, "STR_DIALOGDESCRIPTION_SIGN_IN_AGE");
        default: return;  // the wait dialog stays until the player leaves it
    }
}

// Online is tested before busy: a service that has connected and is no longer busy would otherwise
// end in the error. The limit covers both waits together, so 300 updates counted during the
// permission check leave 1500 here.
void CQBLiveEntryDialog::StepService() {
    if (g_pLink->IsOnline()) return Accept();
    if (!g_pLink->IsServiceBusyConnecting())
        return Error(kServiceTitle, "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING");
    // Goes on from what the permission check already spent.
    if (++m_uWait >= kWaitLimit) Error(kNetworkTitle, "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
}

void CQBLiveEntryDialog::ShowWaitDialog() {
    CDialogRequest r;
    r.panel.Assign(kPanel);
    r.title.Assign(m_title.c_str());
    r.message.Assign(m_message.c_str());
    r.player = 0;
    r.AddOptionById(kBackOption);
    if (CDialogOption* back = r.FindOptionById(kBackOption)) back->text.Assign("STR_BACK");
    r.defaultOption = kBackOption;
    // The dialog does not close itself on a selection; the callback ends the run, and that closes
    // it by its ticket.
    r.closeOnSelect = 0;
    r.backAllowed = 1;
    r.inputCallback = DialogInputFn(this, &CQBLiveEntryDialog::OnWaitDialogInput);
    r.AddLegendItem("Header_Connect", "");
    r.priority = OnlineEntry::NextPriority();
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uDialog = stored ? dialogs.GetTicket(stored) : 0;
    // The queued copy owns the options; a request not queued frees its own.
    if (!stored) r.ReleaseOptions();
}

void CQBLiveEntryDialog::ShowErrorDialog() {
    CDialogRequest r;
    r.panel.Assign(kPanel);
    r.title.Assign(m_title.c_str());
    r.message.Assign(m_message.c_str());
    r.player = 0;
    r.AddOptionById(DialogOptions::kOk);
    r.defaultOption = DialogOptions::kOk;
    r.closeOnSelect = 0;
    // With back switched off, confirming is the way out, and the callback accordingly reacts to
    // kSelect alone.
    r.backAllowed = 0;
    r.inputCallback = DialogInputFn(this, &CQBLiveEntryDialog::OnErrorDialogInput);
    r.priority = OnlineEntry::NextPriority();
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uDialog = stored ? dialogs.GetTicket(stored) : 0;
    if (!stored) r.ReleaseOptions();
}

void CQBLiveEntryDialog::OnWaitDialogInput(CDialogRequest*, u32 code) {
    if (code == kSelect || code == kBack) Cancel();
}

void CQBLiveEntryDialog::OnErrorDialogInput(CDialogRequest*, u32 code) {
    if (code == kSelect) Cancel();
}

// ---------------------------------------------------------------- onboarding

COnboardingEntryDialog::~COnboardingEntryDialog() { CloseDialog(); }

void COnboardingEntryDialog::ClearPending() {
    m_iFrames = 0;
    m_pszTitle = nullptr;
    m_pszMessage = nullptr;
    m_uKind = kNoDialog;
}

// Keeps the pointers, not copies, so the texts must live until the dialog is shown. The string
// constants passed in this class do; the live flow copies its texts, some of which come from the
// link's verdict.
void COnboardingEntryDialog::Error(const char* title, const char* message) {
    m_uState = kErrorShown;
    m_iFrames = 0;
    m_pszTitle = title;
    m_pszMessage = message;
    m_uKind = kErrorDialog;
}

void COnboardingEntryDialog::Complete() {
    m_uState = kIdle;
    CloseDialog();
    ClearPending();
    // Called last, so the owner finds the flow idle, and a new Start made from inside the callback
    // is not overwritten.
    if (m_tDone) m_tDone();
}

// The player's way out of either dialog. Unlike Complete it does not call the owner back, and
// nothing more is checked until the next Start.
void COnboardingEntryDialog::Stop() {
    m_uState = kIdle;
    CloseDialog();
    ClearPending();
}

void COnboardingEntryDialog::CloseDialog() {
    OnlineEntry::CloseIfInFront(m_uDialog);
    m_uDialog = 0;
}

void COnboardingEntryDialog::Start(i32 player) {
    m_iPlayer = player;
    m_uState = kChecking;
    m_fElapsed = 0.0f;
    IOnlineEntryLink* link = g_pLink;
    // Without the online service's link there is no network to reach.
    if (!link) return Error(kNetworkTitle, kNoNetwork);
    if (link->IsBanned()) return Error(kNetworkTitle, kBanned);
    if (!link->IsPlatformSignedIn()) return Error(kNetworkTitle, kNoNetwork);
    if (link->IsGameCenterSignInAllowed() && !link->IsPrimaryProfileAuthenticated())
        return Error(kSignInRequiredTitle, kSignInRequired);
    if (link->IsPlatformSignedIn()) return Complete();
    link->StartConnecting();
    m_uKind = kWaitDialog;
    m_iFrames = 0;
    m_pszTitle = kWaitTitle;
    m_pszMessage = kWaitMessage;
}

// The ban and sign-in checks are repeated on each call, as either can change during the wait.
void COnboardingEntryDialog::Update(f32 dt) {
    IOnlineEntryLink* link = g_pLink;
    if (!link) return Error(kNetworkTitle, kNoNetwork);
    if (link->IsBanned()) return Error(kNetworkTitle, kBanned);
    if (!link->IsPlatformSignedIn()) return Error(kNetworkTitle, kNoNetwork);
    if (link->IsOnline()) return Complete();
    if (!link->IsServiceBusyConnecting())
        return Error(kServiceTitle, "STR_DIALOGDESCRIPTION_ONBOARDING_IS_CONNECTING");
    // At 0.5 seconds a frame, the 60th call reaches 30 and reports the timeout.
    if (m_fElapsed < kWaitSeconds) m_fElapsed += dt;
    if (m_fElapsed >= kWaitSeconds) Error(kServiceTitle, "STR_DIALOGDESCRIPTION_ONBOARDING_CONNECTION_TIMEOUT");
}

void COnboardingEntryDialog::OwnerUpdate(f32 dt) {
    if (m_uKind != kNoDialog && ++m_iFrames >= i32(kShowOnFrame)) {
        CloseDialog();
        m_uDialog = m_uKind == kErrorDialog ? ShowErrorDialog() : ShowWaitDialog();
        ClearPending();
    }
    // The checks must stop once an error is set. Running on, they would raise it again each frame
    // and reset the frame count, and its dialog would never be shown.
    if (m_uState == kChecking) Update(dt);
}

// Builds both dialogs, which differ in option, back handling and callback. The ticket is returned,
// 0 when nothing was queued, but not stored: OwnerUpdate does that, and CloseDialog acts only on
// the stored one.
u32 COnboardingEntryDialog::Show(u32 option, bool back, const DialogInputFn& input) {
    CDialogRequest r;
    r.panel.Assign(kPanel);
    r.title.Assign(Text(m_pszTitle));
    r.message.Assign(Text(m_pszMessage));
    r.player = u32(m_iPlayer);
    r.port = 0;
    r.AddOptionById(option);
    r.defaultOption = option;
    r.closeOnSelect = 0;
    r.backAllowed = back ? 1 : 0;
    r.inputCallback = input;
    r.priority = OnlineEntry::NextPriority();
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    if (!stored) {
        r.ReleaseOptions();
        return 0;
    }
    return dialogs.GetTicket(stored);
}

u32 COnboardingEntryDialog::ShowWaitDialog() {
    return Show(DialogOptions::kCancel, true, DialogInputFn(this, &COnboardingEntryDialog::OnWaitDialogInput));
}

u32 COnboardingEntryDialog::ShowErrorDialog() {
    return Show(DialogOptions::kOk, false, DialogInputFn(this, &COnboardingEntryDialog::OnErrorDialogInput));
}

void COnboardingEntryDialog::OnWaitDialogInput(CDialogRequest*, u32 code) {
    if (code == kSelect || code == kBack) Stop();
}

void COnboardingEntryDialog::OnErrorDialogInput(CDialogRequest*, u32 code) {
    if (code == kSelect) Stop();
}
