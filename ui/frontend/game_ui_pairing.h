#pragma once
// The front end's guitar prompt: once the player has reached the main menu
// or an onboarding menu it listens, while the front end is shown, for a
// found guitar, the movie's pairing button and a paired guitar dropping
// out, and opens the reconnect or control-mode dialog for them. Nothing
// interrupts the start-up screens before that. Game thread only.
#include "core/base/types.h"
#include "ui/frontend/game_ui_element.h"

class CDialogRequest;

class CGameUIPairing : public CGameUIElement {
    ENGINE_TYPE(CGameUIPairing)
public:
    static constexpr const char* kPressOneToConnect = "STR_PRESS_ONE_TO_CONNECT";

    CGameUIPairing();
    ~CGameUIPairing() override;

    void OnBound() override;

    bool IsListening() const { return m_bListening; }
    bool AreGuitarListenersSubscribed() const { return m_bGuitarListeners; }
    CDialogRequest* GetCurrentDialog() const { return m_pCurrentDialog; }
    void SetCurrentDialog(CDialogRequest* request) { m_pCurrentDialog = request; }

    // The reconnect and control-mode dialogs. The base shows nothing; the
    // dialog flow puts its dialog up here and keeps it as the current one.
    virtual void OpenGuitarDialog(const char* title, const char* message, bool stayInTouchMode);
    // Whether the current dialog is the one player 0 sees and not closing.
    virtual bool IsCurrentDialogOpen() const;
    // A custom event for the control-mode dialog.
    virtual void SendControlModeEvent(u32 event);

    // The handlers, by their events.
    void OnFrontEndEntered(u32 context, u32 kind, u32 reserved, uptr value);
    void OnFrontEndExited(u32 context, u32 kind, u32 reserved, uptr value);
    void OnEnteredMenu(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairingButtonPressed(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarFound(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairedGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);

private:
    void SubscribeGuitarListeners(bool on);
    void SubscribeEnteredMenu(bool on);

    u32 m_bListening = 0;
    bool m_bGuitarListeners = false;
    bool m_bEnteredMenu = false;
    CDialogRequest* m_pCurrentDialog = nullptr;
};
