#include "app/game_session_hooks.h"

#include "game/game_host.h"
#include "online/features/online_features.h"
#include "shell/app_delegate.h"
#include "shell/platform_queries.h"
#include "telemetry/features/telemetry_features.h"

namespace {
class CAppGameSessionHooks final : public IGameSessionHooks {
public:
    bool IsServiceAvailable(u32 service) override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(service);
    }
    // The kill switch keeps no level of its own yet: a killed high-quality
    // service holds video to level 1, the mid tiers' level.
    i32 GetKilledVideoLevel() override { return 1; }
    void SetEventLogDisabled(bool disabled) override {
        if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->SetDisabled(disabled);
    }
    // The processor signs in through the platform only: source 0.
    i32 GetSignInSource() override { return CorventProcessor::Find() ? 0 : -1; }
    void SetUserDefaultInt(const char* key, i32 value) override { Platform::SetUserDefaultInt(key, value); }
    bool IsAnyBLEGuitarAttached() override { return AppDelegate::IsAnyBLEGuitarAttached(); }
    void SetCanChangeScreen(bool can) override { AppDelegate::SetCanChangeScreen(can ? 1u : 0u); }
    void SetCanBackout(bool can) override { AppDelegate::SetCanBackout(can); }
    // No song session exists yet, so there is no pause controller.
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}
};

CAppGameSessionHooks g_hooks;
}  // namespace

namespace AppGameSessionHooks {
void Install() {
    if (!GameHost::GetSessionHooks()) GameHost::SetSessionHooks(&g_hooks);
}
void Uninstall() {
    if (GameHost::GetSessionHooks() == &g_hooks) GameHost::SetSessionHooks(nullptr);
}
}  // namespace AppGameSessionHooks
