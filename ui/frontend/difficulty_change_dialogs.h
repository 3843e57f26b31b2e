#pragma once
// The two yes/no questions about a difficulty picked in a pause: apply it
// (the change confirmation) or drop it (the reset confirmation). Each is
// shown one priority above the pause popup it is asked from, for that
// popup's player and port; a yes closes the popup and resumes the player.
// Game thread only, as the dialog manager is.
#include "core/base/types.h"
#include "game/session/pause_controller.h"
#include "ui/menus/dialog_manager.h"

namespace DifficultyChangeDialogs {
// The source is the pause popup's request (or its queued copy). The id of
// the shown question (the manager's ticket), 0 when it was not queued.
u32 ShowConfirmDialog(CDifficultyChange& record, const CDialogRequest& source);
u32 ShowResetDialog(CDifficultyChange& record, const CDialogRequest& source);

// The answers, as the dialog manager calls them.
void OnConfirmAnswer(CDialogRequest* dialog, u32 answer);
void OnResetAnswer(CDialogRequest* dialog, u32 answer);

// The record a question was asked for, while it is one of the current pause
// controller's; null otherwise (the pause it belonged to is gone).
CDifficultyChange* RecordOf(const CDialogRequest* dialog);
// The player on the stack of the record's menu system for that slot; null
// without a menu system or a player on that port.
CPlayer* FindPlayer(const CDifficultyChange& record, u32 slot);
// Player 0's dynamic difficulty goes off, with the bounds event, once the
// profile's settings are ready and it is on.
void SwitchDynamicDifficultyOff();
}  // namespace DifficultyChangeDialogs
