#pragma once
// Two per-player menus of the channel mode: the options popup, which tells
// its movie whose options these are (role, number and colour), and the
// profile page, which shows the player's level and tier on its VIP cards,
// offers the player's own songs only while song purchasing runs, and opens
// them only when the player owns at least one. Game thread only.
#include "core/base/types.h"
#include "ui/frontend/options_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

class CPlayer;

class CQBTVOptionsMenu : public COptionsMenu {
    ENGINE_TYPE(CQBTVOptionsMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
};

class CProfileMenu : public CMenu {
    ENGINE_TYPE(CProfileMenu)
public:
    static constexpr u32 kSongPurchasingService = 14;
    static constexpr const char* kEnteredEvent = "EVENT_QBTV_PROFILE_ENTERED";
    static constexpr const char* kExitedEvent = "EVENT_QBTV_PROFILE_EXITED";

    // The tier a superstar level shows: one per four levels, 5 from 20 on.
    static u32 StatusOfLevel(u32 level);

    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The player owns no song yet: offers the catalogue instead.
    void ShowNoMySongsDialog(i32 player);
    void OnNoMySongsAnswer(CDialogRequest* request, u32 option);
};

