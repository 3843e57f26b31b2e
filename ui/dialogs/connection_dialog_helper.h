#pragma once
// The dialogs a front-end menu shows while it waits for the online service:
// a wait dialog while the service connects, replaced by an error dialog
// when the attempt ends without a connection, which can open the platform's
// game application. The helper drives no connection itself; its menu
// starts the attempt, calls Update every frame while it waits and gets the
// answers of both dialogs through its delegate. It keeps the dialog's
// ticket, never its address, since a queued request moves. Game thread only.
#include "core/base/types.h"
#include "ui/menus/dialog_manager.h"

class CIOSConnectionDialogHelper {
public:
    enum EState : u32 { kIdle = 0, kWaitShown = 1, kErrorShown = 2 };
    // The error dialog's choice that opens the platform's game application.
    static constexpr u32 kLaunchGameCenter = DialogOptions::kCustom01;
    static constexpr const char* kLaunchGameCenterText = "STR_LAUNCH_GAME_CENTER";
    static constexpr const char* kGameCenterUrl = "gamecenter:";
    static constexpr const char* kPanel = "GenericDialog";

    CIOSConnectionDialogHelper() = default;
    // A dialog still queued is closed (its delegate is not told).
    ~CIOSConnectionDialogHelper();
    CIOSConnectionDialogHelper(const CIOSConnectionDialogHelper&) = delete;
    CIOSConnectionDialogHelper& operator=(const CIOSConnectionDialogHelper&) = delete;

    // Set by the owner before the first dialog; called with (request,
    // answer) when one of the helper's dialogs is answered or cancelled.
    void SetAnswerDelegate(const DialogResultFn& answer) { m_tAnswer = answer; }
    // The user may cancel the wait and retry from the error dialog.
    void SetRetryAllowed(bool allowed) { m_bRetryAllowed = allowed; }
    bool IsRetryAllowed() const { return m_bRetryAllowed; }

    // The wait dialog, or at once the error dialog while the platform has
    // no signed-in player; nothing while a dialog of the helper is up.
    void ShowSignInDialog();
    // While the wait dialog is up: closed once the service is online,
    // replaced by the error dialog once the processor is no longer busy
    // connecting (not marked offline). Nothing in the other states.
    void Update();
    // The error dialog in place of whatever the helper showed.
    void ShowErrorDialog();
    // Closes the helper's dialog while it is still queued, without telling
    // the delegate; back to kIdle.
    void CloseDialog();

    u32 GetState() const { return m_uState; }
    // Non-zero while a dialog of the helper may be queued.
    u32 GetDialogTicket() const { return m_uDialog; }
    bool IsDialogUp() const;

private:
    void Show(CDialogRequest& request, u32 state);
    void OnDialogAnswered(CDialogRequest* request, u32 answer);

    u32 m_uDialog = 0;
    u32 m_uState = kIdle;
    DialogResultFn m_tAnswer;
    bool m_bRetryAllowed = false;
    // Set while the helper closes its own dialog: that is no answer.
    bool m_bClosing = false;
};
