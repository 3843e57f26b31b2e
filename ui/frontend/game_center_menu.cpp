/*
 * Each visit to the sign-in page runs from OnEnter, which notes the menu to go back to, through
 * OnOptionSelected, which either leaves at once or starts a sign-in, to OnExit, which closes the
 * dialog and forgets the menu. While a sign-in is pending, Update polls for the online state and
 * OnConnectionDialogAnswer takes the player's answers, and both leave through Return. The pending
 * flag gates Update alone.
 */
#include "ui/frontend/game_center_menu.h"

#include "core/event/post_event.h"
#include "core/service/service_registry.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

namespace {

void DeclareGameCenterInformationFields(FieldList& f) {
    Fields::Value(f, "AttemptSignIn", &CGameCenterInformationMenu::m_iAttemptSignIn);
}

// Without a registered service this is false and IsOffline is true. Each asks the service its own
// question, so neither should be used as the negation of the other.
bool IsOnline() {
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    return online && online->IsOnline();
}

bool IsOffline() {
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    return !online || online->IsOffline();
}

// The online-service processor starts connecting again.
void StartOnlineSignIn() {
    if (CGame* game = CFrontEndController::CurrentGame()) game->EnableOnlineAutoConnect();
}

}  // namespace

ENGINE_REGISTER_TYPE(CAboutToLeaveMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CAboutToLeaveMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameCenterInformationMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGameCenterInformationMenu>,
                     &DeclareGameCenterInformationFields);

CGameCenterInformationMenu::CGameCenterInformationMenu() {
    // Backing out of the wait and retrying from the error are both offered.
    m_ConnectionDialog.SetRetryAllowed(true);
    m_ConnectionDialog.SetAnswerDelegate(
        DialogResultFn(this, &CGameCenterInformationMenu::OnConnectionDialogAnswer));
}

void CGameCenterInformationMenu::Return(i32 player) {
    if (!IsMenuPlayer(player) || m_szReturnMenu.IsEmpty()) return;
    SMenuReference* record = FindTransition(HashName(m_szReturnMenu.c_str()));
    if (!record) return;
    // The push flag is cleared on the menu's own transition record, before the transition is
    // queued under that record's name.
    record->push = 0;
    SetPendingTransition(player, record->name);
}

void CGameCenterInformationMenu::OnEnter(CMenu* fromMenu, i32 player) {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (flash && flash->IsMemberValid()) {
        const FlashKit::Value header[2] = {FlashKit::Value(title.c_str()), FlashKit::Value(subTitle.c_str())};
        flash->GetMemberObject().Invoke("setHeaderInfo", nullptr, header, 2);
    }
    m_bSignInPending = 0;
    // A return menu already set is kept. With neither that nor a fromMenu the name stays empty and
    // Return does nothing.
    if (m_szReturnMenu.IsEmpty() && fromMenu) m_szReturnMenu.Assign(fromMenu->id.c_str());
    CMenu::OnEnter(fromMenu, player);
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CGameCenterInformationMenu::OnExit(CMenu* toMenu, i32 player) {
    m_ConnectionDialog.CloseDialog();
    m_szReturnMenu.Assign("");
    CMenu::OnExit(toMenu, player);
}

void CGameCenterInformationMenu::SetupLegend(i32 player) {
    AddLegendItem("1", "STR_CONTINUE");
    if (owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0) AddLegendItem("2", "STR_BACK");
}

void CGameCenterInformationMenu::OnOptionSelected(i32, i32 player) {
    if (m_iAttemptSignIn != kAttemptSignIn) {
        Return(player);
        return;
    }
    StartOnlineSignIn();
    ServiceRegistry::RestartOnlineConnection();
    m_bSignInPending = 1;
    m_ConnectionDialog.ShowSignInDialog();
}

void CGameCenterInformationMenu::Update(f32, i32 player) {
    if (!m_bSignInPending) return;
    if (IsOnline()) {
        m_ConnectionDialog.CloseDialog();
        Return(player);
        m_bSignInPending = 0;
        return;
    }
    // An error stays up until the player answers it, but the online check above still runs and can
    // close it.
    if (m_ConnectionDialog.GetState() == CIOSConnectionDialogHelper::kErrorShown) return;
    m_ConnectionDialog.Update();
}

void CGameCenterInformationMenu::OnConnectionDialogAnswer(CDialogRequest* request, u32 answer) {
    // Once online, the answer is dropped and Update makes the return, so the page does not leave
    // twice.
    if (IsOnline()) return;
    if (answer == DialogOptions::kCancel) {
        m_bSignInPending = 0;
        // A later attempt starts afresh.
        if (m_iAttemptSignIn == kAttemptSignIn && IsOffline()) ServiceRegistry::ShutDownOnlineService();
        Return(request ? i32(request->player) : 0);
    } else if (answer == DialogOptions::kRetry || answer == CIOSConnectionDialogHelper::kLaunchGameCenter) {
        // The pending flag is left as it was, so Update goes on polling during the retry.
        ServiceRegistry::RestartOnlineConnection();
        m_ConnectionDialog.ShowSignInDialog();
    }
}
