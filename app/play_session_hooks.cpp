/*
 * Connects the play components to the guide, the dialogs, onboarding and the event log. Install
 * registers one host object and three plain functions; the components call them back later, and
 * each call looks up current state instead of keeping a copy. Uninstall undoes this.
 */
#include "app/play_session_hooks.h"

#include "channel/channel_session.h"
#include "game/front/player_setup.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/live_calibration.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/registry_lookup.h"
#include "telemetry/features/telemetry_features.h"
#include "ui/menus/dialog_manager.h"

namespace {
class CAppDropInDropOutHost final : public IDropInDropOutHost {
public:
    bool IsGuideOpen() override { return CQBTVSessionState::Get().GetGuide().IsInGuide(); }
    bool GuideHasPendingDialog() override { return CQBTVSessionState::Get().GetGuide().HasPendingDialog(); }
    bool IsGuideIdle() override { return CQBTVSessionState::Get().GetGuide().IsIdle(1); }
    // The session's per-player queues, and the menus' own manager.
    bool IsDialogOpen() override {
        // Exists is asked first so that Get is not called without a manager.
        return IDropInDropOutHost::IsDialogOpen() ||
               (CDialogManager::Exists() && CDialogManager::Get().GetTotalQueuedCount() != 0);
    }
    // The multiplayer controller's state: active once the gate enabled it.
    bool IsMultiplayerEnabled() override {
        const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
        return mp && mp->IsActive();
    }
};

bool IsPlayBlocked() {
    const CGameData* data = CGameData::Get();
    // Without game data, onboarding blocks nothing; an open menu still does.
    return IPauseHost::Current().IsAnyMenuOpen() || (data && data->IsOnboardingBlocking());
}

u32 LayoutFlags(i32 player) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    // The sign is checked before the cast, since -1 would become player 4294967295.
    return setup && player >= 0 ? setup->GetGameControlLayoutFlags(u32(player)) : 0;
}

void DispatchEventLog(const char* record) {
    // Without a dispatcher the record is dropped.
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(record);
}

CAppDropInDropOutHost g_dropInHost;
}  // namespace

namespace AppPlaySessionHooks {
void Install() {
    // A host that is already there is kept, and Uninstall removes only this one. The three
    // functions differ: they are set and cleared whoever set them before.
    if (!IDropInDropOutHost::Get()) IDropInDropOutHost::Install(&g_dropInHost);
    GuitarTrackerHooks::SetBlockedQuery(&IsPlayBlocked);
    GuitarTrackerHooks::SetLayoutQuery(&LayoutFlags);
    CGameponentLiveCalibration::SetEventLogSink(&DispatchEventLog);
}
void Uninstall() {
    if (IDropInDropOutHost::Get() == &g_dropInHost) IDropInDropOutHost::Install(nullptr);
    GuitarTrackerHooks::SetBlockedQuery(nullptr);
    GuitarTrackerHooks::SetLayoutQuery(nullptr);
    CGameponentLiveCalibration::SetEventLogSink(nullptr);
}
}  // namespace AppPlaySessionHooks
