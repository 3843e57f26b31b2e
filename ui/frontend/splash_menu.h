#pragma once
// The title screen: waits for the first press, makes the pressed controller
// the primary user's, signs that user in, waits for the save game and then
// leads on to the main menu, the first-run set-up or the licence agreement
// (fetching the current agreement first). Made by class name from the
// front end's menu definition. Game thread only.
#include "core/base/types.h"
#include "ui/frontend/eula_document.h"
#include "ui/frontend/sign_in_prompt.h"
#include "ui/menus/menu.h"

class CHWPeripheral;

class CSplashMenu : public CMenu {
    ENGINE_TYPE(CSplashMenu)
public:
    enum EFetchState : u32 {
        kFetchIdle = 0,
        kFetchFallback = 1,
        kFetchDownloading = 2,
        kFetchDownloaded = 3,
    };
    // Whammy, tilt and button 25 never count as a press here.
    static bool IsIgnoredButton(u32 index) { return index == 21 || index == 22 || index == 25; }
    static constexpr const char* kCornerText = "1.0";
    // Where the corner text goes on a target of that size; the fixed place
    // without a target.
    static void CornerTextPosition(u32 width, u32 height, bool hasTarget, f32& x, f32& y);

    CSplashMenu() = default;
    ~CSplashMenu() override = default;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void Render(i32 player) override;

    bool IsSignInRequested() const { return m_uSignInRequested != 0; }
    bool IsIntentShown() const { return m_uIntentShown != 0; }
    u32 GetFetchState() const { return m_uFetchState; }
    CSignInPrompt& GetSignInPrompt() { return m_tSignInPrompt; }
    CEulaDocument& GetEulaDocument() { return m_tEula; }

private:
    struct SOnlineStatus {
        bool online = false;
        bool unavailable = false;
    };
    static SOnlineStatus ReadOnlineStatus();
    void ScanInput(const SOnlineStatus& status);
    void ClaimController(CHWPeripheral* controller);
    void ChooseNextMenu(i32 player);
    void StartTransition(const char* target, i32 player);
    // The agreement texts into the named menu; false without the menu.
    bool FillAgreementMenu(const char* menuName);

    CSignInPrompt m_tSignInPrompt;
    u32 m_uSignInRequested = 0;
    u32 m_uIntentShown = 0;
    CEulaDocument m_tEula;
    u32 m_uFetchState = kFetchIdle;
};
