/*
 * Passes a dialog's mode, frame steps and input on to a flow object, made at construction if a
 * factory is installed by then. Without a flow the mode is still stored and input is dropped. The
 * step hook is read afresh on each update, so a new one also reaches existing dialogs.
 */
#include "game/session/go_to_channel_dialog.h"

#include "core/event/event_manager.h"

#include <atomic>

namespace {
std::atomic<CQBLIveGoToQBTVDialog::StepHook> g_step{nullptr};
std::atomic<CQBLIveGoToQBTVDialog::FlowFactory> g_factory{nullptr};
}  // namespace

CQBLIveGoToQBTVDialog::CQBLIveGoToQBTVDialog() {
    if (FlowFactory make = g_factory.load()) m_pFlow.reset(make());
}

CQBLIveGoToQBTVDialog::~CQBLIveGoToQBTVDialog() = default;

void CQBLIveGoToQBTVDialog::SetStepHook(StepHook hook) { g_step.store(hook); }
void CQBLIveGoToQBTVDialog::SetFlowFactory(FlowFactory factory) { g_factory.store(factory); }

void CQBLIveGoToQBTVDialog::SetMode(u32 mode) {
    m_uMode = mode;
    if (m_pFlow) m_pFlow->SetMode(mode);
}

void CQBLIveGoToQBTVDialog::PostLegendBlocked() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_UI_LEGEND_BLOCKED_TRIGGERED"), EventArgNone);
}

// The flow steps first, so the hook sees its state after this frame's step.
void CQBLIveGoToQBTVDialog::Update(f32 step) {
    if (m_pFlow) m_pFlow->Update(step);
    if (StepHook hook = g_step.load()) hook(*this, step);
}

void CQBLIveGoToQBTVDialog::OnPendingDialogInput(CDialogRequest* request, u32 code) {
    if (m_pFlow) m_pFlow->OnPendingDialogInput(request, code);
}
