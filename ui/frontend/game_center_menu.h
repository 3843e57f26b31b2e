#pragma once
// The page that tells the player about the platform sign-in and then goes
// back to the menu it was entered from. With "AttemptSignIn" 1, confirming
// the page first starts a sign-in to the platform and the online service,
// shows the connection dialogs while it runs and goes back as soon as the
// game is online; cancelling the dialogs goes back without it. Made by
// class name from the front end's menu definitions. Game thread only.
#include "core/base/types.h"
#include "ui/dialogs/connection_dialog_helper.h"
#include "ui/menus/menu.h"

class CGameCenterInformationMenu : public CMenu {
    ENGINE_TYPE(CGameCenterInformationMenu)
public:
    static constexpr i32 kAttemptSignIn = 1;

    CGameCenterInformationMenu();
    ~CGameCenterInformationMenu() override = default;

    // Waits for the sign-in started here; nothing otherwise.
    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // Any option confirms the page.
    void OnOptionSelected(i32 index, i32 player) override;

    // The answers of the connection dialogs.
    void OnConnectionDialogAnswer(CDialogRequest* request, u32 answer);

    const char* GetReturnMenu() const { return m_szReturnMenu.c_str(); }
    bool IsSignInPending() const { return m_bSignInPending != 0; }
    const CIOSConnectionDialogHelper& GetConnectionDialog() const { return m_ConnectionDialog; }

    // "AttemptSignIn": 1 starts a sign-in on confirming.
    i32 m_iAttemptSignIn = 0;

private:
    // The transition named by the return menu replaces this page.
    void Return(i32 player);

    CFixedString<128> m_szReturnMenu;
    u32 m_bSignInPending = 0;
    CIOSConnectionDialogHelper m_ConnectionDialog;
};

// The page shown before the player leaves for another app, registered as a
// plain menu: it behaves as the menu base does.
class CAboutToLeaveMenu : public CMenu {
    ENGINE_TYPE(CAboutToLeaveMenu)
};
