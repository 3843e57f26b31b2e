// Answers for the menu stacks from the dialog queue until the dialog
// manager keeps per-player queues: any dialog holds every player.
#include "ui/dialog.h"
#include "ui/menus/menu_system.h"

namespace MenuDialogs {

bool HasQueuedDialog(i32) { return CDialogManager::Get().GetCount() != 0; }

bool HasShownDialog(i32) { return CDialogManager::Get().GetCount() != 0; }

}  // namespace MenuDialogs
