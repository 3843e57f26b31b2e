#include "app/game_mode_services.h"

#include "channel/session/store.h"
#include "game/game_host.h"
#include "game/session/game_mode_qb.h"
#include "hud/hud_render_sync.h"
#include "hud/hud_system.h"
#include "online/features/platform_processor.h"
#include "platform/bundle_info.h"
#include "progression/sessions/telemetry_sessions.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/main_menu.h"
#include "ui/menus/menu_system.h"

namespace {
constexpr const char* kMainMenu = "MainMenu";

CMenuSystem* FrontEndMenus() {
    CFrontEndController* controller = CFrontEndController::Find();
    return controller ? controller->GetMenuSystem() : nullptr;
}

// Made on first use and let go by Uninstall: a static object's destructor
// would run after the track listing's creation lock is gone.
CUserSessions* g_pUserSessions = nullptr;
CUserSessions& UserSessions() {
    if (!g_pUserSessions) g_pUserSessions = new CUserSessions();
    return *g_pUserSessions;
}
// The user the sessions were opened for; all ones while none was.
u32 g_uTelemetryUser = 0xFFFFFFFFu;
bool g_bTelemetryStarted = false;

class CAppGameModeServices final : public IGameModeServices {
public:
    // The unload states ask every frame: the HUD unloads each per-role
    // archive once and answers true when none is loaded, loading or
    // unloading and no release waits for the render thread.
    bool IsHUDIdle() override {
        CHUDSystem* hud = CHUDSystem::Get();
        return hud ? hud->UnloadGuitarHUDs() : HUDRenderSync::IsFrameClockIdle();
    }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    // The store's queries in flight go to a ready inventory; a channel mode
    // that never opened the store leaves it uncreated.
    void FinishPurchaseFlow() override {
        if (CQBTVStore::Exists()) CQBTVStore::Get().PollRequests();
    }
    void OpenFrontEndMenus() override {
        if (IFrontEndHost* frontEnd = GameHost::GetFrontEnd()) frontEnd->LoadFrontEnd();
    }
    // The first call reports the user's onboarding, track-unlock and licence
    // state; later ones do nothing, a reset's front end included.
    void StartOnboardingTelemetry(i32 user) override {
        if (g_bTelemetryStarted) return;
        g_bTelemetryStarted = true;
        g_uTelemetryUser = u32(user);
        UserSessions().Open(g_uTelemetryUser);
    }
    // The primary user's profile keeps the game's own answer (signed in): the
    // registry knows no signed-in profile without an online sign-in, and a
    // concert song's end would then send every player back to the front end.
    bool IsEnterpriseBuild() override { return Platform::IsEnterpriseBuild(); }
    // Player 0's current front-end menu is the main menu itself, not a class
    // derived from it.
    bool IsMainMenuCurrent() override {
        CMenuSystem* system = FrontEndMenus();
        const CMenu* current = system ? system->GetStack(0).current : nullptr;
        return current && current->GetTypeInfo() == &CMainMenu::s_TypeInfo;
    }
    void GoToMainMenu() override {
        if (CMenuSystem* system = FrontEndMenus()) system->GoToMenu(kMainMenu, 0);
    }
};

CAppGameModeServices g_services;
}  // namespace

namespace AppGameModeServices {
void Install() { IGameModeServices::Install(&g_services); }
void Uninstall() {
    if (g_bTelemetryStarted) {
        UserSessions().Close(g_uTelemetryUser);
        g_bTelemetryStarted = false;
        g_uTelemetryUser = 0xFFFFFFFFu;
    }
    delete g_pUserSessions;
    g_pUserSessions = nullptr;
    if (&IGameModeServices::Current() == &g_services) IGameModeServices::Install(nullptr);
}
CUserSessions& GetUserSessions() { return UserSessions(); }
}  // namespace AppGameModeServices
