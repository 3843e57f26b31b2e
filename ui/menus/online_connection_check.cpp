/*
 * Decides at once in Start, or over later frames in Poll, whether a menu may go on. Both end in
 * Pass, which runs the delegate, or in Leave, which only records a dialog. ShowWaitingDialog turns
 * that record into a request and keeps its ticket, the handle CloseLastDialog works from.
 */
#include "ui/menus/online_connection_check.h"

#include "ui/menus/dialog_manager.h"

namespace {
IOnlineConnectionLink* g_link = nullptr;
}  // namespace

namespace OnlineConnection {
void InstallLink(IOnlineConnectionLink* link) { g_link = link; }
IOnlineConnectionLink* GetLink() { return g_link; }
}  // namespace OnlineConnection

// The manager may be gone at shutdown, and CloseLastDialog calls Get without asking.
COnlineConnectionCheck::~COnlineConnectionCheck() {
    if (CDialogManager::Exists()) CloseLastDialog();
}

// State and dialog are settled before the delegate runs, so it meets a finished check and may call
// Start again; both callers return straight after.
void COnlineConnectionCheck::Pass() {
    m_uState = kPassed;
    CloseLastDialog();
    if (m_tPassed.IsBound()) m_tPassed();
}

// Keeps the pointers, not copies, so the texts must live until the dialog is shown; the callers
// pass literals.
void COnlineConnectionCheck::Leave(u32 kind, const char* title, const char* message) {
    m_uWaitingKind = kind;
    m_pszTitle = title;
    m_pszMessage = message;
}

// The first test that matches wins: a ban is reported even when the network is missing too.
void COnlineConnectionCheck::Start(i32 player) {
    m_iPlayer = player;
    m_uWaitingKind = kNoDialog;
    m_fConnectTime = 0.0f;
    IOnlineConnectionLink* link = g_link;
    if (link && link->IsOnline()) {
        Pass();
        return;
    }
    if (link && link->IsBanned()) {
        m_uState = kFailed;
        Leave(kNoticeDialog, "STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED");
        return;
    }
    if (!link || !link->IsNetworkAvailable()) {
        m_uState = kFailed;
        Leave(kNoticeDialog, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
        return;
    }
    if (!link->IsPlatformSignedIn()) {
        m_uState = kFailed;
        Leave(kSignInDialog, "STR_GAME_CENTER_REQUIRED_HEADER", "STR_DIALOGDESCRIPTION_SIGN_IN_IOS");
        return;
    }
    m_uState = kConnecting;
    Leave(kNoticeDialog, "STR_PLEASE_WAIT", "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING");
    link->Connect();
}

void COnlineConnectionCheck::Poll(f32 dt) {
    if (m_uState != kConnecting) return;
    IOnlineConnectionLink* link = g_link;
    if (link && link->IsOnline()) {
        m_uWaitingKind = kNoDialog;
        Pass();
        return;
    }
    // IsOnline was asked first, so a connection made in the frame that crosses the limit still
    // passes.
    m_fConnectTime += dt;
    if (m_fConnectTime > kConnectTimeout) {
        m_uState = kFailed;
        Leave(kNoticeDialog, "STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    }
}

void COnlineConnectionCheck::CloseLastDialog() {
    if (!m_uLastDialog) return;
    CDialogManager& dialogs = CDialogManager::Get();
    // Looked up by ticket because the player may have closed the dialog already; then nothing is
    // found.
    if (CDialogRequest* shown = dialogs.FindByTicket(m_uLastDialog)) dialogs.CloseDialog(shown);
    m_uLastDialog = 0;
}

bool COnlineConnectionCheck::ShowWaitingDialog() {
    if (m_uWaitingKind == kNoDialog) return false;
    CloseLastDialog();
    CDialogRequest request;
    request.panel = kPanel;
    request.title = m_pszTitle ? m_pszTitle : "";
    request.message = m_pszMessage ? m_pszMessage : "";
    request.player = u32(m_iPlayer < 0 ? 0 : m_iPlayer);
    // The connecting notice closes itself when the check ends.
    if (m_uState != kConnecting) request.AddOptionById(DialogOptions::kOk);
    // Cleared before the queue answers, so a refused dialog is dropped and not tried again.
    m_uWaitingKind = kNoDialog;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(request);
    m_uLastDialog = stored ? dialogs.GetTicket(stored) : 0;
    return stored != nullptr;
}
