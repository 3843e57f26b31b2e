#pragma once
// The song cloud: a song menu whose songs and rows come from elsewhere, with
// a filter button in its legend and no header items. Game thread only.
#include "ui/menus/song_menu.h"

class CSongCloudMenu : public CSongMenu {
    ENGINE_TYPE(CSongCloudMenu)
public:
    CSongCloudMenu() = default;
    ~CSongCloudMenu() override = default;

    // Nothing of its own to fill.
    void PopulateOptions(i32) override {}
    void SetupLegend(i32 player) override;
};
