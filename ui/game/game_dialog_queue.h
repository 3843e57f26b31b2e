#pragma once
// The session's dialog queues over the dialog manager: one queue per player
// (0 to 3), each ordered by priority; the answer of a shown dialog reaches
// the session request's callback with the request as it was shown.
#include "game/session/game_dialogs.h"
#include "ui/dialog.h"

#include <map>
#include <mutex>

class CGameDialogQueue final : public IGameDialogQueue {
public:
    CGameDialogQueue() = default;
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

    // The player chose an option of the dialog: it leaves its queue and its
    // callback runs. False for a handle that is not queued.
    bool Answer(u32 handle, u32 option);
    // The manager of a player's queue (null out of range).
    CDialogManager* GetManager(i32 player) { return InRange(player) ? &m_managers[player] : nullptr; }
    // The last custom event sent to a dialog; -1 when none.
    i32 GetLastCustomEvent(u32 handle);

private:
    struct SEntry {
        i32 player = 0;
        u32 managerHandle = 0;
        SSessionDialog request;
        i32 customEvent = -1;
    };
    static bool InRange(i32 player) { return player >= 0 && player < i32(kPlayers); }
    void OnAnswer(u32 context, u32 option);
    void Forget(i32 player, bool errorsToo);
    // Takes a request out of the table, false when it is not there.
    bool Take(u32 handle, SEntry& out);

    CDialogManager m_managers[kPlayers];
    std::mutex m_lock;
    std::map<u32, SEntry> m_entries;
    u32 m_uNext = 1;
};
