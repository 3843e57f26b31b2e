#include "game/session/go_to_channel_dialog.h"

#include "core/event/event_manager.h"

#include <atomic>

namespace {
std::atomic<CQBLIveGoToQBTVDialog::StepHook> g_step{nullptr};
}

void CQBLIveGoToQBTVDialog::SetStepHook(StepHook hook) { g_step.store(hook); }

void CQBLIveGoToQBTVDialog::PostLegendBlocked() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_UI_LEGEND_BLOCKED_TRIGGERED"), EventArgNone);
}

void CQBLIveGoToQBTVDialog::Update(f32 step) {
    if (StepHook hook = g_step.load()) hook(*this, step);
}
