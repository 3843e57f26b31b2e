/*
 * Runs one connection dialog at a time, either a wait for sign-in or an error, and remembers it by
 * ticket and state. ShowSignInDialog starts the wait, Update polls the online connection while it
 * lasts, and ShowErrorDialog replaces it with a message chosen from the sign-in checks. Both kinds
 * go through Show, and the player's answer returns through OnDialogAnswered to the owner's
 * callback.
 */
#include "ui/dialogs/connection_dialog_helper.h"

#include "core/platformhooks/platform_hooks.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/menus/online_connection_check.h"

#include <cstring>

namespace {

// With no link set, the platform counts as signed out.
bool PlatformSignedIn() {
    IOnlineConnectionLink* link = OnlineConnection::GetLink();
    return link && link->IsPlatformSignedIn();
}

// The primary user's profile as an authenticated platform player.
bool PrimaryProfileSignedIn() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (user == CPlayerServices::kNoUser) return false;
    const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(user);
    return entry && entry->m_bSignedIn;
}

// The shell's hooks are optional; a missing one here means no external display.
bool ExternalDisplayActive() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.isExternalDisplayActive && shell.isExternalDisplayActive();
}

void OpenUrl(const char* url) {
    const SPlatformShell& shell = Platform::GetShell();
    if (shell.openURL) shell.openURL(url);
}

}  // namespace

// A queued request holds a callback bound to this object, so it must be closed before the object
// goes.
CIOSConnectionDialogHelper::~CIOSConnectionDialogHelper() { CloseDialog(); }

// Looking the ticket up also notices a dialog that has left the queue by another way. The Exists
// test comes first, so a missing manager simply means that no dialog is up.
bool CIOSConnectionDialogHelper::IsDialogUp() const {
    return m_uDialog && CDialogManager::Exists() && CDialogManager::Get().FindByTicket(m_uDialog);
}

void CIOSConnectionDialogHelper::CloseDialog() {
    if (IsDialogUp()) {
        CDialogManager& dialogs = CDialogManager::Get();
        // While this is set, OnDialogAnswered ignores any result reported for the closing, so the
        // owner does not take it for the player's choice.
        m_bClosing = true;
        if (CDialogRequest* stored = dialogs.FindByTicket(m_uDialog)) dialogs.CloseDialog(stored);
        m_bClosing = false;
    }
    // Reset even when the dialog had already gone, so the helper always ends up idle.
    m_uDialog = 0;
    m_uState = kIdle;
}

void CIOSConnectionDialogHelper::Show(CDialogRequest& r, u32 state) {
    r.panel.Assign(kPanel);
    r.player = 0;
    r.priority = 0;
    r.resultCallback = DialogResultFn(this, &CIOSConnectionDialogHelper::OnDialogAnswered);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uDialog = stored ? dialogs.GetTicket(stored) : 0;
    // A queued request owns its options; a refused one leaves them here.
    if (!stored) r.ReleaseOptions();
    // Set even when the request was refused, so Update goes on following a wait that has no
    // dialog.
    m_uState = state;
}

void CIOSConnectionDialogHelper::ShowSignInDialog() {
    if (IsDialogUp()) return;
    // There is no sign-in to wait for when the platform itself is signed out, so the error comes
    // at once.
    if (!PlatformSignedIn()) {
        ShowErrorDialog();
        return;
    }
    CDialogRequest r;
    r.title.Assign("STR_PLEASE_WAIT");
    if (PrimaryProfileSignedIn())
        r.message.Assign("STR_DIALOGDESCRIPTION_SIGN_IN");
    else
        r.message.Assign(ExternalDisplayActive() ? "STR_DIALOGDESCRIPTION_SIGN_IN_IOS_SECOND_SCREEN"
                                                 : "STR_DIALOGDESCRIPTION_SIGN_IN_IOS");
    r.backAllowed = m_bRetryAllowed ? 1 : 0;
    // Without retry the wait has no options and no back, and it ends through Update or
    // CloseDialog.
    if (m_bRetryAllowed) r.AddOptionById(DialogOptions::kCancel);
    r.AddLegendItem("Header_Connect", "");
    Show(r, kWaitShown);
}

void CIOSConnectionDialogHelper::Update() {
    // An error dialog is not polled; it stays until it is answered or closed. With no connection
    // object the wait simply goes on.
    if (m_uState != kWaitShown) return;
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    if (online && online->IsOnline())
        CloseDialog();
    else if (online && !online->IsOffline())
        ShowErrorDialog();
}

void CIOSConnectionDialogHelper::ShowErrorDialog() {
    // Takes down the waiting dialog first, because Show overwrites the only ticket kept.
    CloseDialog();
    CDialogRequest r;
    // The checks run from the platform to the profile to the service, so the message names the
    // first one that fails.
    if (!PlatformSignedIn()) {
        r.title.Assign("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
        r.message.Assign("STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
    } else if (!PrimaryProfileSignedIn()) {
        r.title.Assign("STR_CONNECTIONERROR_TITLE");
        r.message.Assign("STR_GAME_CENTER_AUTH_FAILED_ERROR");
    } else {
        r.title.Assign("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE");
        r.message.Assign("STR_DIALOGDESCRIPTION_CONNECTION_TRYAGAIN");
    }
    // Both branches below add this option to the request, which then owns it; Show releases it if
    // the queue refuses the request.
    auto* launch = new CGenericDialogOption(kLaunchGameCenter);
    launch->text.Assign(kLaunchGameCenterText);
    if (m_bRetryAllowed) {
        r.AddOptionById(DialogOptions::kRetry);
        r.AddOption(launch);
        r.AddOptionById(DialogOptions::kCancel);
        r.defaultOption = DialogOptions::kRetry;
        r.backAllowed = 1;
    } else {
        r.AddOptionById(DialogOptions::kOk);
        r.AddOption(launch);
        r.defaultOption = DialogOptions::kOk;
        r.backAllowed = 0;
        r.customLegend = 1;
        r.AddLegendItem("1", "STR_OK");
    }
    Show(r, kErrorShown);
}

void CIOSConnectionDialogHelper::OnDialogAnswered(CDialogRequest* request, u32 answer) {
    if (m_bClosing) return;
    const CDialogOption* chosen = request ? request->FindOptionById(answer) : nullptr;
    // The launch option is recognised by its text key, not by its id.
    if (chosen && std::strcmp(chosen->text.c_str(), kLaunchGameCenterText) == 0) OpenUrl(kGameCenterUrl);
    // The dialog has left its queue; the state stays for the owner to read.
    m_uDialog = 0;
    // Called last, after the ticket is cleared, so an owner that opens a new dialog from here
    // keeps the new ticket. It receives the launch answer too.
    if (m_tAnswer) m_tAnswer(request, answer);
}
