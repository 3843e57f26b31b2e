#pragma once
// The guide's menus: the guide's own menu (its entries re-evaluated once the
// guide is open), the premium-shows overview whose listed shows the guide
// watches for expiry, and the option of one listed channel with the
// programmes it shows. Created by name from the guide's menu files.
#include "core/base/types.h"
#include "game/payload/payload_records.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "platform/flash/flash_kit.h"

#include <vector>

class CQBTVGuideUnlocks;
class CRivalsArenaUIState;

// The guide's root menu: unlocks its features one at a time as the player's
// level reaches them (waiting for the movie's unlock animation in between),
// hides or locks what the kill switch turns off, checks the rivals
// permission before the rivals arena opens, and leaves the guide on
// "Resume" and Back. Game thread only.
class CGuideMenu : public CMenu {
    ENGINE_TYPE(CGuideMenu)
public:
    static constexpr const char* kUnlockFunction = "ExtUnlockAnimationComplete";
    static constexpr const char* kRivalsArenaMenu = "RivalsArenaMenu";
    static constexpr u32 kOptionOk = 1;
    static constexpr u32 kOptionCancel = 256;

    // One guide feature: its option, its entry of the unlock record, its
    // front-end unlock id and its kill-switch service (26: none).
    struct SFeature {
        const char* option;
        u32 entry;
        u32 unlockId;
        u32 service;
    };
    // In the order the unlocks are evaluated.
    static const SFeature kFeatures[4];

    CGuideMenu();
    ~CGuideMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The entries re-evaluated once the guide is open.
    void RefreshEntries();
    u32 GetRefreshCount() const { return m_uRefreshes; }
    // Unlocks at most one feature whose level the player has reached.
    void RefreshUnlocks();
    void OnUnlockAnimationComplete();
    // Starts the rivals permission check; true when the selection is consumed.
    bool RequestRivalsArena(i32 player);
    void OnRivalsCheckResult(u32 state, i32 result, i32 error, bool second);
    void OnValidatingDialogClosed(CDialogRequest* request, u32 option);
    void CloseValidatingDialog();
    void GoToRivalsArena();
    void OnQuitAnswer(CDialogRequest* request, u32 option);

    CMenu* GetHighlightedSubmenu() const { return m_pHighlightedSubmenu; }
    bool IsUnlockInProgress() const { return m_bUnlockInProgress; }
    u32 GetValidatingDialog() const { return m_uValidatingDialog; }
    bool DidCheckFinishEarly() const { return m_bCheckFinishedEarly; }

    // A premium-show menu: the guide watches its shows for expiry.
    bool IsPremiumMenu() const { return m_bPremium; }
    void SetPremiumMenu(bool premium) { m_bPremium = premium; }

    // The unlock record the menus share; installed by its owner (none: no
    // feature unlocks and every one shows locked).
    static void SetUnlockRecord(CQBTVGuideUnlocks* record);
    static CQBTVGuideUnlocks* GetUnlockRecord();
    // The rivals-challenge panel of the channel's front-end panels, or null.
    static CRivalsArenaUIState* GetRivalsPanel();

private:
    class CUnlockHandler;
    void OnFirstCheckResult(u32 state, i32 result, i32 error) { OnRivalsCheckResult(state, result, error, false); }
    void OnSecondCheckResult(u32 state, i32 result, i32 error) { OnRivalsCheckResult(state, result, error, true); }
    void LeaveGuide();
    void ShowQuitConfirmation(i32 player);

    CMenu* m_pHighlightedSubmenu = nullptr;
    bool m_bUnlockInProgress = false;
    FlashKit::FunctionHandler* m_pUnlockHandler = nullptr;
    u32 m_uValidatingDialog = 0;  // the dialog's ticket; 0 none
    i32 m_iValidatingPlayer = 0;
    bool m_bCheckFinishedEarly = false;
    bool m_bCheckRunning = false;
    bool m_bQuitToChannel = false;
    u32 m_uRefreshes = 0;
    bool m_bPremium = false;
};

class CQBTVPremiumShowOverviewMenu : public CGuideMenu {
    ENGINE_TYPE(CQBTVPremiumShowOverviewMenu)
public:
    struct SShow {
        i64 startMs = 0;
        i64 lengthMs = 0;
    };
    static constexpr const char* kMenuName = "PremiumShowsOverview";
    CQBTVPremiumShowOverviewMenu() { SetPremiumMenu(true); }
    // A page inside the guide: none of the root's own behaviour.
    void Update(f32 dt, i32 player) override { CMenu::Update(dt, player); }
    void PopulateOptions(i32 player) override { CMenu::PopulateOptions(player); }
    void UpdateOptions(i32 player) override { CMenu::UpdateOptions(player); }
    void SetupLegend(i32 player) override { CMenu::SetupLegend(player); }
    void OnEnter(CMenu* fromMenu, i32 player) override { CMenu::OnEnter(fromMenu, player); }
    void OnExit(CMenu* toMenu, i32 player) override { CMenu::OnExit(toMenu, player); }
    void OnOptionSelected(i32 index, i32 player) override { CMenu::OnOptionSelected(index, player); }
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override {
        CMenu::OnOptionHighlighted(index, player, touch);
    }
    void HandleInput(SMenuInput* input, i32 player, bool touch) override { CMenu::HandleInput(input, player, touch); }
    const std::vector<SShow>& GetShows() const { return m_aShows; }
    void SetShows(std::vector<SShow> shows) { m_aShows = std::move(shows); }

private:
    std::vector<SShow> m_aShows;
};

class CQBTVEPGOption : public CMenuOption {
    ENGINE_TYPE(CQBTVEPGOption)
public:
    static constexpr const char* kFlashClass = "tdg.qbtv.discover.option.EPGChannelOption";
    u32 m_uChannelIndex = 0;
    const void* m_pChannel = nullptr;  // the schedule's channel; not owned
    bool m_bOnboarding = false;
    std::vector<const SChannelProgramme*> m_apProgrammes;  // the schedule's; not owned
};

namespace GuideMenus {
// Registers the three classes with the type registry (once).
void Install();
}  // namespace GuideMenus
