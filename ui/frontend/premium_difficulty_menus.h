#pragma once
// The two pages that start the premium show the player chose: the show's
// own difficulty page ("Easy" to "Expert", with the show's prizes, its tier
// and the player's level), which also tells the rewards system that the
// show starts, and the popup of the five standard difficulties that starts
// it without that request. The chosen show and its start come from the game
// object. Game thread only.
#include "core/base/types.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/menus/menu.h"

class CPlayer;
class CPremiumShowData;

class CQBTVPremiumShowDifficultyMenu : public CMenu {
    ENGINE_TYPE(CQBTVPremiumShowDifficultyMenu)
public:
    static constexpr const char* kInfoClass = "tdg.qbtv.premium.options.PremiumDifficultyInfo";
    static constexpr u32 kPrizeOptions = 4;

    void PopulateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void SetupPrizes();
    void SendPremiumInfo(i32 player);
    // "Easy" 1, "Regular" 2, "Advanced" 3, "Expert" 4, else -1.
    static i32 DifficultyOf(const CMenuOption* option);
};

class CPremiumRequirementDifficultyMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CPremiumRequirementDifficultyMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    // Answered through its dialog only.
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // "Beginner" 0 to "Expert" 4, else -1.
    static i32 DifficultyOf(const CMenuOption* option);
};

namespace PremiumDifficulty {
constexpr const char* kShowStarted = "EVENT_QBTV_PREMIUM_SHOW_STARTED";
constexpr const char* kSwipeOn = "EVENT_QBTV_DIFFICULTY_SWIPEON";
constexpr const char* kSwipeOff = "EVENT_QBTV_DIFFICULTY_SWIPEOFF";
// The record of the game's selected premium show, or null.
CPremiumShowData* FindSelectedShow();
// The difficulty for the player on the stack's port (-1 changes nothing),
// then player 0's dynamic difficulty off.
void ApplyDifficulty(const CMenu& menu, i32 stack, i32 difficulty);
// The on-demand mode from the game's start details, then (when announced)
// EVENT_QBTV_PREMIUM_SHOW_STARTED, the menu hidden and the guide left; the
// player who plays (the one on the first stack's port when it is a
// guitarist, else the first player), not yet activated, or null.
CPlayer* BeginOnDemandPlay(CMenu& menu, bool announce);
// Starts the selected show: BeginOnDemandPlay announced, and the playing
// player activated; that player, or null.
CPlayer* StartPremiumShow(CMenu& menu);
}  // namespace PremiumDifficulty
