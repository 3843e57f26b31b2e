#include "app/game_type_host.h"

#include "game/rules/hud_access.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_type_host.h"
#include "ui/dialog.h"

namespace {
class CAppGameTypeHost final : public IGameTypeHost {
public:
    void ShowDialog(const SGameDialogRequest& r) override {
        CDialogRequest d;
        d.panel.Assign(r.panel.c_str());
        d.title.Assign(r.title.c_str());
        d.message.Assign(r.message.c_str());
        for (u32 i = 0; i < r.optionCount && i < SGameDialogRequest::kMaxOptions; ++i) d.AddOptionById(r.options[i]);
        d.defaultOption = r.defaultOption;
        d.callback = r.answer;
        CDialogManager::Get().ShowDialog(d);
    }
    // The players' queues count too: the online-error dialogs wait there.
    bool IsDialogManagerIdle() override {
        if (CDialogManager::Get().GetCount() != 0) return false;
        if (IGameDialogQueue* queue = IGameDialogQueue::Get())
            for (i32 player = 0; player < i32(IGameDialogQueue::kPlayers); ++player)
                if (queue->GetCount(player) != 0) return false;
        return true;
    }
    // The HUD system the game made at boot (nothing without one).
    void ResetHUD() override { HUDAccess::ResetHUDSession(); }
    void UpdateHUD(f32 step) override { HUDAccess::UpdateHUD(step); }
    void RenderHUD() override { HUDAccess::RenderHUD(); }
    bool AnyGuitarHUDActive() override { return HUDAccess::IsGuitarHUDActive(); }
    bool AreGuitarHUDsReady() override { return HUDAccess::AreGuitarHUDsReady(); }
};

CAppGameTypeHost g_host;
}  // namespace

namespace AppGameTypeHost {
void Install() {
    if (!IGameTypeHost::Get()) IGameTypeHost::Install(&g_host);
}
void Uninstall() {
    if (IGameTypeHost::Get() == &g_host) IGameTypeHost::Install(nullptr);
}
}  // namespace AppGameTypeHost
