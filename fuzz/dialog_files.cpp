// Dialog template files read from the bytes for one player; a request is
// then shown on each template name the bytes may have made, the manager
// runs a frame, and everything is closed and destroyed.
#include "core/event/event_manager.h"
#include "ui/menus/dialog_manager.h"

namespace {

// Templates are kept only with render data: a class that draws nothing.
class CFuzzDialogRenderData final : public IDialogRenderData {
    ENGINE_TYPE(CFuzzDialogRenderData)
public:
    bool IsReady() override { return true; }
    void Advance(f32) override {}
    void Render() override {}
    void Activate(CDialogRequest*, CDialog*) override {}
    void Deactivate(CDialogRequest*, CDialog*) override {}
    void SetIntroFinished() override {}
    void Update(CDialogRequest*, CDialog*) override {}
    bool IsIntroFinished() override { return true; }
    void HighlightOption(i32) override {}
    void Init() override {}
};

}  // namespace

ENGINE_REGISTER_TYPE(CFuzzDialogRenderData, &IDialogRenderData::s_TypeInfo, 0, &MakeInstance<CFuzzDialogRenderData>,
                     &DeclareNoFields);

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    if (size > 1u << 16) return 0;
    CDialogManager manager;
    manager.LoadDialogFileFromBytes(reinterpret_cast<const char*>(data), u32(size), "fuzz.xml", 0);
    for (const char* panel : {"GenericDialog", "A", ""}) {
        CDialogRequest request;
        request.panel = panel;
        request.AddOptionById(DialogOptions::kOk);
        request.AddOptionById(DialogOptions::kCancel);
        if (!manager.ShowDialog(request)) request.ReleaseOptions();
    }
    manager.Update(1.0f / 60.0f);
    manager.Render();
    manager.CloseAllDialogsForAllPlayers();
    return 0;
}
