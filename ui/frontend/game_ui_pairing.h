#pragma once
// The front end's guitar prompt: once the player has reached the main menu
// or an onboarding menu it listens, while the front end is shown, for a
// found guitar, the movie's pairing button and a paired guitar dropping
// out, and opens the reconnect or control-mode dialog for them. While the
// dialog is up the guitar connection is restarted; its close decides where
// player 0 goes next. Nothing interrupts the start-up screens before the
// listening starts. Game thread only.
#include "core/base/types.h"
#include "ui/frontend/game_ui_element.h"

class CDialogRequest;

class CGameUIPairing : public CGameUIElement {
    ENGINE_TYPE(CGameUIPairing)
public:
    static constexpr const char* kPressOneToConnect = "STR_PRESS_ONE_TO_CONNECT";
    static constexpr const char* kReconnectDialog = "ReconnectDialog";
    static constexpr const char* kSwitchControlModeDialog = "SwitchControlModeDialog";
    static constexpr const char* kStayInTouchMode = "STR_STAY_IN_TOUCH_MODE";
    static constexpr const char* kSwitchToTouchMode = "STR_SWITCH_TO_TOUCH_MODE";
    // The control-mode dialog's one option, which it opens on.
    static constexpr u32 kControlModeOption = 1u << 16;  // "CUSTOM01"

    CGameUIPairing();
    // A dialog still queued keeps nothing that calls back into the element.
    ~CGameUIPairing() override;

    void OnBound() override;

    bool IsListening() const { return m_bListening; }
    bool AreGuitarListenersSubscribed() const { return m_bGuitarListeners; }
    // The stored request of the element's dialog while it is queued (shown
    // or waiting); null once it has left its queue by any road.
    CDialogRequest* GetCurrentDialog() const;

    // Opens "SwitchControlModeDialog" (with the stay-in or switch-to touch
    // option) or "ReconnectDialog" for player 0 and restarts the guitar
    // connection; false, doing nothing, while the element's dialog is still
    // queued or before the listening starts.
    bool ShowGuitarDialog(const char* title, const char* message, bool stayInTouchMode);
    // Whether the element's dialog is the one some player sees, not closing.
    bool IsCurrentDialogShown() const;
    // "handleCustomEvent" (value) on player 0's control-mode panel, when its
    // render data is ready; whether that dialog is shown is not asked.
    static void SendControlModeEvent(i32 value);
    // The dialog's result: the next menu, or the fade back to the game.
    void OnGuitarDialogClosed(CDialogRequest* request, u32 result);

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
    // The dialog manager's ticket of the current dialog (0: none). A stored
    // request's address is reused once it leaves its queue, also when it
    // is removed without a callback; the ticket is never given twice.
    u32 m_uCurrentDialog = 0;
};
