#pragma once
// The guide's menus: the guide's own menu (its entries re-evaluated once the
// guide is open), the premium-shows overview whose listed shows the guide
// watches for expiry, and the option of one listed channel with the
// programmes it shows. Created by name from the guide's menu files.
#include "core/base/types.h"
#include "game/payload/payload_records.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "game/stage/premium_selection.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "platform/flash/flash_kit.h"

class CDialogRequest;
class CPremiumMenuOption;
class SqlStatement;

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

// The premium shows that run now (at most 12), kept fresh while shown;
// choosing one opens "PremiumShowsMenu" once its data is downloaded, with a
// wait dialog meanwhile that gives up after 60 seconds.
class CQBTVPremiumShowOverviewMenu : public CGuideMenu {
    ENGINE_TYPE(CQBTVPremiumShowOverviewMenu)
public:
    using SShow = SSelectedPremiumShow;
    static constexpr const char* kMenuName = "PremiumShowsOverview";
    static constexpr const char* kShowsMenu = "PremiumShowsMenu";
    static constexpr const char* kExpiredEvent = "EVENT_QBTV_PREMIUM_SHOW_EXPIRED";
    static constexpr u32 kMaxShows = 12;
    static constexpr i64 kEndingMs = 60000;
    static constexpr f32 kFirstRefresh = 60.0f;
    static constexpr f32 kRefresh = 30.0f;
    static constexpr f32 kWaitLimit = 60.0f;
    static constexpr u32 kShowContentKind = 7;
    static constexpr u32 kShowImageAsset = 19;
    static constexpr const char* kQuery =
        "SELECT DISTINCT PremiumShow.Title, PremiumShow.Id, PremiumShow.StartTimeStamp, PremiumShow.ValidForDuration, "
        "PremiumShow.LeaderboardId, Definitions.Track.Artist, PremiumShow.SquareImageRevision, "
        "PremiumShow.EncryptionKey, PremiumShow.EncryptionCounter, PremiumShow.Description FROM PremiumShow INNER "
        "JOIN PremiumShowTrack INNER JOIN Definitions.Track ON PremiumShow.Id=PremiumShowTrack.PremiumShowId AND "
        "PremiumShowTrack.TrackId=Definitions.Track.Id WHERE ( ( PremiumShow.StartTimeStamp + "
        "PremiumShow.ValidForDuration ) > @currentTimeInMs ) AND ( PremiumShow.StartTimeStamp <= @currentTimeInMs );";

    CQBTVPremiumShowOverviewMenu();
    ~CQBTVPremiumShowOverviewMenu() override;

    // A page inside the guide: none of the root's own behaviour.
    void Update(f32 dt, i32 player) override;
    void CreateRenderMember() override;
    void PopulateOptions(i32 player) override { CMenu::PopulateOptions(player); }
    void UpdateOptions(i32 player) override { CMenu::UpdateOptions(player); }
    void SetupLegend(i32 player) override { CMenu::SetupLegend(player); }
    void OnEnter(CMenu* fromMenu, i32 player) override { CMenu::OnEnter(fromMenu, player); }
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override {
        CMenu::OnOptionHighlighted(index, player, touch);
    }
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    virtual CPremiumMenuOption* CreateOption();

    void QueryShows();
    void BindShows(SqlStatement* statement);
    u32 OnShowRow(SqlStatement* row);
    void OnShowsQueried();
    bool TryOpenShow(i32 index, i32 player);
    void OnWaitAnswer(CDialogRequest* request, u32 option);
    CPremiumMenuOption* GetOrCreateOption(u32 index);
    void OnShowExpired(u32 context, u32 kind, u32 reserved, uptr value);

    const std::vector<SShow>& GetShows() const { return m_aShows; }
    void SetShows(std::vector<SShow> shows) { m_aShows = std::move(shows); }
    bool IsQueryPending() const { return bool(m_pShowRequest); }
    void SetFocusShowId(i32 id) { m_iFocusShowId = id; }
    i32 GetFocusShowId() const { return m_iFocusShowId; }
    u32 GetWaitDialogId() const { return m_iWaitDialogId; }
    i32 GetWaitPlayer() const { return m_iWaitPlayer; }
    i32 GetWaitShow() const { return m_iWaitShow; }
    f32 GetWaitTime() const { return m_fWaitTime; }
    f32 GetRefreshTimer() const { return m_fRefreshTimer; }

private:
    void HideEnding();
    void StopWaiting();

    std::vector<SShow> m_aShows;
    std::vector<SShow> m_aReading;  // the query's rows until it completes
    Pointer<SqlRequest> m_pShowRequest;
    InventoryUpdatedCallback m_InventoryCallback;
    f32 m_fRefreshTimer = 0.0f;
    i32 m_iFocusShowId = -1;
    u32 m_iWaitDialogId = 0;
    i32 m_iWaitPlayer = -1;
    i32 m_iWaitShow = -1;
    f32 m_fWaitTime = 0.0f;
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
