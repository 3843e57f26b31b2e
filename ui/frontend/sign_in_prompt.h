#pragma once
// The dialog that asks the user to sign in to the online service while the
// connection comes up, and that tells them when the sign-in failed. Menus
// embed one and poll it every frame; it keeps the dialog's ticket, never
// its address, since a queued request moves.
#include "core/base/types.h"

class CDialogRequest;

class CSignInPrompt {
public:
    enum EState : u32 {
        kIdle = 0,
        kPromptShown = 1,
        kFailureShown = 2,
    };

    CSignInPrompt() = default;
    // A dialog still queued is closed.
    ~CSignInPrompt();
    CSignInPrompt(const CSignInPrompt&) = delete;
    CSignInPrompt& operator=(const CSignInPrompt&) = delete;

    // Shows the sign-in dialog unless this prompt's dialog is still up;
    // enters kPromptShown.
    void Start();
    // While the prompt shows: closes it once the service is online (back to
    // kIdle), or replaces it by the failure dialog when a connection was
    // made but did not sign in. Answers whether the service is online.
    bool Poll(i32 player);
    // The failure dialog in place of whatever this prompt showed.
    void ShowFailure();
    // Closes this prompt's dialog when it is still queued; kIdle.
    void Close();

    u32 GetState() const { return m_uState; }
    // Non-zero while a dialog of this prompt may be queued.
    u32 GetDialogTicket() const { return m_uDialog; }
    // True while the dialog manager still holds this prompt's dialog.
    bool IsDialogUp() const;

private:
    void CloseDialog();
    void OnDialogResult(CDialogRequest* request, u32 result);

    u32 m_uDialog = 0;
    u32 m_uState = kIdle;
};
