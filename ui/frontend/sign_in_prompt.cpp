#include "ui/frontend/sign_in_prompt.h"

#include "core/platformhooks/platform_hooks.h"
#include "core/service/service_registry.h"
#include "game/game.h"
#include "ui/menus/dialog_manager.h"

namespace {

bool ExternalDisplayActive() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.isExternalDisplayActive && shell.isExternalDisplayActive();
}

// The prompt's text follows what the user can do about it: wait for a
// connection under way, sign in on the device or on the second screen.
const char* PromptText(bool gameCenter, const IOnlineConnection* online) {
    if (online && !online->IsOnline() && !online->IsOffline()) return "STR_PLEASE_WAIT";
    if (!gameCenter) return "STR_DIALOGDESCRIPTION_SIGN_IN";
    if (ExternalDisplayActive()) return "STR_DIALOGDESCRIPTION_SIGN_IN_IOS_SECOND_SCREEN";
    const CGame* game = CGame::GetInstance();
    if (!game || !game->IsSaveGameLoaded()) return "STR_DIALOGDESCRIPTION_SIGN_IN_REQ_STARTUP_IOS";
    return "STR_DIALOGDESCRIPTION_SIGN_IN_IOS";
}

}  // namespace

CSignInPrompt::~CSignInPrompt() { CloseDialog(); }

bool CSignInPrompt::IsDialogUp() const {
    return m_uDialog && CDialogManager::Exists() && CDialogManager::Get().FindByTicket(m_uDialog);
}

void CSignInPrompt::CloseDialog() {
    if (IsDialogUp()) {
        CDialogManager& dialogs = CDialogManager::Get();
        const u32 ticket = m_uDialog;
        // The result callback runs from here and must not reopen anything.
        m_uDialog = 0;
        if (CDialogRequest* stored = dialogs.FindByTicket(ticket)) dialogs.CloseDialog(stored);
    }
    m_uDialog = 0;
}

void CSignInPrompt::Start() {
    if (IsDialogUp()) return;
    const bool gameCenter = IsGameCenterSignInAllowed();
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(gameCenter ? "STR_GAME_CENTER_REQUIRED_HEADER" : "Header_Connect");
    r.message.Assign(PromptText(gameCenter, ServiceRegistry::FindOnlineConnection()));
    r.priority = 1;
    r.resultCallback = DialogResultFn(this, &CSignInPrompt::OnDialogResult);
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* stored = dialogs.ShowDialog(r)) m_uDialog = dialogs.GetTicket(stored);
    m_uState = kPromptShown;
}

bool CSignInPrompt::Poll(i32 /*player*/) {
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    const bool isOnline = online && online->IsOnline();
    if (m_uState != kPromptShown) return isOnline;
    if (isOnline) {
        Close();
    } else if (online && !online->IsOffline()) {
        ShowFailure();
    }
    return isOnline;
}

void CSignInPrompt::ShowFailure() {
    CloseDialog();
    const bool gameCenter = IsGameCenterSignInAllowed();
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(gameCenter ? "STR_CONNECTIONERROR_TITLE" : "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE");
    // Still no answer from the service reads as a time-out, a refusal as a
    // failed sign-in.
    const bool timedOut = !online || online->IsOffline();
    r.message.Assign(timedOut ? "STR_GAME_CENTER_AUTH_TIMEOUT_ERROR" : "STR_GAME_CENTER_AUTH_FAILED_ERROR");
    r.AddOptionById(DialogOptions::kOk);
    if (CDialogOption* o = r.FindOptionById(DialogOptions::kOk))
        o->text.Assign(gameCenter ? "STR_LAUNCH_GAME_CENTER" : "STR_OK");
    r.defaultOption = DialogOptions::kOk;
    r.priority = 1;
    r.resultCallback = DialogResultFn(this, &CSignInPrompt::OnDialogResult);
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* stored = dialogs.ShowDialog(r)) m_uDialog = dialogs.GetTicket(stored);
    m_uState = kFailureShown;
}

void CSignInPrompt::Close() {
    CloseDialog();
    m_uState = kIdle;
}

void CSignInPrompt::OnDialogResult(CDialogRequest* /*request*/, u32 /*result*/) {
    // The dialog left its queue (answered, cancelled or closed): the ticket
    // is spent. The state stays, so a menu still sees that sign-in failed.
    m_uDialog = 0;
}
