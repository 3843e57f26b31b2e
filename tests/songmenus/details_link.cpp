// The song details and credits are built apart from this suite's menu
// base; until they are in the tree the suite links these empty ones. None
// of the tests here reaches them. Remove this file once they are.
#include "ui/menus/song_menu.h"

u32 CSongMenu::ShowSongDetailsDialog(i32, u32) { return 0; }
u32 CSongMenu::ShowCreditsDialog(i32) { return 0; }
void CSongMenu::UpdateCredits() {}
void CSongMenu::OpenSongCredits(i32) {}
