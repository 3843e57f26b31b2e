#pragma once
// The session's dialog requests over the dialog manager: each joins the
// queue of its owner (players 0 to 3) by priority; the answer of a shown
// dialog reaches the session request's callback with the request as it was
// shown. Handles are the manager's tickets. Game thread only, as the
// manager is.
#include "game/session/game_dialogs.h"
#include "ui/menus/dialog_manager.h"

#include <map>

class CGameDialogQueue final : public IGameDialogQueue {
public:
    CGameDialogQueue() = default;
    // Its requests still queued are withdrawn unanswered.
    ~CGameDialogQueue() override;

    u32 Show(const SSessionDialog& request) override;
    bool IsQueued(u32 handle) override;
    u32 GetCount(i32 player) override;
    bool GetHead(i32 player, SSessionDialog& out, u32& handle) override;
    void CloseAllDialogs(i32 player) override;
    void CloseAllDialogsForAllPlayers() override;
    void CloseNonErrorDialogs() override;
    void ClosePlayerNonErrorDialogs(i32 player) override;
    void CloseDialog(u32 handle) override;
    void SendCustomEvent(u32 handle, i32 value) override;

    // The last custom event sent to a dialog; -1 when none.
    i32 GetLastCustomEvent(u32 handle);

private:
    struct SEntry {
        i32 player = 0;
        SSessionDialog request;
        i32 customEvent = -1;
    };
    static bool InRange(i32 player) { return player >= 0 && player < i32(kPlayers); }
    void OnResult(CDialogRequest* request, u32 option);
    void Forget(i32 player, bool errorsToo);
    // Takes the manager's request back without an answer.
    static void Withdraw(u32 handle);

    std::map<u32, SEntry> m_entries;
};
