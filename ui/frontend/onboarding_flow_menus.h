#pragma once
// The screens that carry the first-run set-up from its start to its end:
// a timed screen that moves on by itself (fetching the current licence
// agreement first when it leads to the agreement, or skipping the agreement
// when it is already agreed), the handedness choice that rebuilds player 0
// with the new grip, and the last screen, which after an online check
// starts the first concert set list (guitar attached) or leads a touch
// player through the touch tutorial to the main menu.
#include "core/base/types.h"
#include "core/time/ticks.h"
#include "ui/frontend/eula_document.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/menus/online_connection_check.h"

// A menu that is told where to go when it is done (the touch tutorial).
class INextMenuHolder {
public:
    virtual ~INextMenuHolder() = default;
    // At most 31 characters.
    virtual void SetNextMenuName(const char* name) = 0;
};

namespace OnboardingFlow {
constexpr const char* kEulaMenu = "OnboardingEULAMenu";
constexpr const char* kTouchTutorialMenu = "TouchTutorialMenu";
constexpr const char* kMainMenu = "MainMenu";
constexpr const char* kFirstFestival = "STR_VAZARUDE_FESTIVAL";
constexpr const char* kFirstSetlist = "Q2V4_QfkAecjfBminovz";
// The front end's exit kind of a set list started by the set-up.
constexpr u32 kExitKindSetlist = 3;
// The menu of the front end's menu system with that name, or null.
CMenu* FindFrontEndMenu(const char* name);
// Makes the named transition of the menu the player's pending one, its
// triggered mark set or cleared; false (nothing started) when the menu has
// no such transition.
bool StartTransition(CMenu& menu, HashName target, i32 player, bool triggered);
}  // namespace OnboardingFlow

class COnboardingTimedMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingTimedMenu)
public:
    enum EFetchState : u32 { kFetchIdle = 0, kFetchFallback = 1, kFetchDownloading = 2, kFetchDownloaded = 3 };

    COnboardingTimedMenu() = default;
    ~COnboardingTimedMenu() override = default;

    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    virtual void OnTimerElapsed(i32 player);

    // The clock the wait is counted on (the system's by default; not owned).
    void SetTickSource(ITickSource* source) { m_pTicks = source ? source : &SystemTickSource(); }
    // The platform's region for the agreement's extra text (any value but
    // 2 and 3 selects the world-wide text).
    static void SetPlatformRegion(i32 region) { s_iRegion = region; }

    f64 GetElapsed() const { return m_fElapsed; }
    bool IsStopped() const { return m_bStopped; }
    u32 GetFetchState() const { return m_uFetchState; }
    CEulaDocument& GetDocument() { return m_tDocument; }

    // "WaitTime", seconds.
    f32 waitTime = 0.0f;

private:
    void Count();
    void Stop();
    void StartFirstTransition(i32 player);

    f64 m_fElapsed = 0.0;
    bool m_bStopped = false;
    ITickSource* m_pTicks = &SystemTickSource();
    u64 m_uLastTime = 0;
    CEulaDocument m_tDocument;
    u32 m_uFetchState = kFetchIdle;
    static i32 s_iRegion;
};

class COnboardingHandednessMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingHandednessMenu)
public:
    void OnOptionSelected(i32 index, i32 player) override;
};

class COnboardingSetupCompleteMenu : public COnboardingMenu {
    ENGINE_TYPE(COnboardingSetupCompleteMenu)
public:
    // The waiting dialog of the check is shown from this update on.
    static constexpr u32 kDialogDelayUpdates = 5;
    static constexpr f32 kFadeDuration = 0.3f;
    static constexpr f32 kFadeDelay = 0.5f;

    COnboardingSetupCompleteMenu();
    ~COnboardingSetupCompleteMenu() override = default;

    void Update(f32 dt, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOnlineCheckPassed();

    u32 GetSelectingPlayer() const { return m_uSelectingPlayer; }
    COnlineConnectionCheck& GetOnlineCheck() { return m_tCheck; }

private:
    u32 m_uSelectingPlayer = 0;
    COnlineConnectionCheck m_tCheck;
    u32 m_uDialogUpdates = 0;
};
