#pragma once
// The song menus' dialog requests and menu hand-overs, shared by their
// playlist and details code.
#include "core/base/types.h"
#include "core/type/object_cast.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace SongMenuDialogs {
// A "GenericDialog" for the player, owned by the player's input port.
CDialogRequest Make(const CMenu& menu, i32 player, const char* title, const char* message);
// "OK" then "STR_CANCEL", the latter highlighted first and the back answer.
void AddOkCancel(CDialogRequest& r);
// Queues it; the dialog's ticket, 0 when the queue refused it (its
// options are then released).
u32 Show(CDialogRequest& r);
// A select on the highlighted check box of that id flips it and keeps the
// dialog open; any other input leaves the dialog to close as usual.
void ToggleCheckBoxOnSelect(CDialogRequest* request, u32 code, u32 boxId);
// The menu's transition of that name becomes the player's target, pushing;
// false without such a transition.
bool GoToTransition(CMenu& menu, const char* name, i32 player);
// The menu of that name in the owner's system, when it is of class T.
template <typename T>
T* FindMenuOf(const CMenu& menu, const char* name) {
    return menu.owner ? ObjectAs<T>(menu.owner->FindMenu(HashName(name))) : nullptr;
}
}  // namespace SongMenuDialogs
