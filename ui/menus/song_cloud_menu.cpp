/*
 * Builds the legend from the current state: select and filter are added in every case, back only
 * outside onboarding with a non-zero stack depth.
 */
#include "ui/menus/song_cloud_menu.h"

#include "game/services/game_data.h"
#include "ui/menus/menu_system.h"

ENGINE_REGISTER_TYPE(CSongCloudMenu, &CSongMenu::s_TypeInfo, 0, &MakeInstance<CSongCloudMenu>,
                     &CSongMenu::DeclareSongMenuFields);

void CSongCloudMenu::SetupLegend(i32 player) {
    AddLegendItem("1", "STR_SELECT");
    const CGameData* data = CGameData::Get();
    const bool onboarding = data && data->IsOnboarding();
    // The player is checked before being used to fetch a stack.
    const bool canGoBack = owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0;
    if (!onboarding && canGoBack) AddLegendItem("2", "STR_BACK");
    AddLegendItem("3", "STR_FILTER");
}
