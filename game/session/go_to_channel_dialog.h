#pragma once
// The go-to-channel dialog the front end and the concert keep: a context
// value, the blocked-legend prompt, the mode it runs in (a concert song or
// the front end) and a per-frame step. The flow behind the step belongs to
// the menu layer above, which installs it (without it the step does
// nothing).
#include "core/base/types.h"

#include <memory>

class CDialogRequest;

class CQBLIveGoToQBTVDialog {
public:
    using StepHook = void (*)(CQBLIveGoToQBTVDialog& dialog, f32 step);
    enum : u32 { kModeSong = 1, kModeFrontEnd = 2 };

    // The flow an installed factory makes for each dialog.
    class IFlow {
    public:
        virtual ~IFlow() = default;
        virtual void Update(f32 step) = 0;
        virtual void SetMode(u32 mode) = 0;
        virtual void OnPendingDialogInput(CDialogRequest* request, u32 code) = 0;
    };
    using FlowFactory = IFlow* (*)();

    CQBLIveGoToQBTVDialog();
    virtual ~CQBLIveGoToQBTVDialog();

    void SetContext(u32 context) { m_uContext = context; }
    u32 GetContext() const { return m_uContext; }
    // 1 in a concert song (the default), 2 in the front end.
    void SetMode(u32 mode);
    u32 GetMode() const { return m_uMode; }
    // Posts EVENT_UI_LEGEND_BLOCKED_TRIGGERED without a payload.
    void PostLegendBlocked();
    void Update(f32 step);
    // The input observer of the dialogs the flow shows.
    void OnPendingDialogInput(CDialogRequest* request, u32 code);
    IFlow* GetFlow() const { return m_pFlow.get(); }

    static void SetStepHook(StepHook hook);
    // Dialogs made from now on get a flow from the factory (null: none).
    static void SetFlowFactory(FlowFactory factory);

private:
    u32 m_uContext = 0;
    u32 m_uMode = kModeSong;
    std::unique_ptr<IFlow> m_pFlow;
};
