#pragma once
// The render data of a dialog drawn by Flash: the dialog's panel object
// inside a loaded movie, a data object the panel displays, and one object
// per dialog option that the option widgets fill. The panel is driven
// through named ActionScript functions and reports the end of its intro
// and of its closing through two functions installed on it; the legend and
// header bars hear of the dialog by events. Game thread only.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/dialog_manager.h"

class CDialogScaleformData : public IDialogRenderData {
    ENGINE_TYPE(CDialogScaleformData)
public:
    static constexpr u32 kMaxOptionObjects = 32;
    static constexpr u32 kLegendLayer = 2;  // menus use layer 1
    static constexpr const char* kOptionsVectorClass = "Vector.<tdg.common.dialog::DialogOption>";

    CDialogScaleformData();
    ~CDialogScaleformData() override;
    CDialogScaleformData(const CDialogScaleformData&) = delete;
    CDialogScaleformData& operator=(const CDialogScaleformData&) = delete;

    // Neither undefined nor null, and its movie still there.
    bool IsReady() override;
    void Advance(f32 dt) override;
    void Render() override;
    void Activate(CDialogRequest* request, CDialog* dialog) override;
    void Deactivate(CDialogRequest* request, CDialog* dialog) override;
    void SetIntroFinished() override { m_bIntroFinished = true; }
    void Update(CDialogRequest* request, CDialog* dialog) override;
    bool IsIntroFinished() override { return m_bIntroFinished; }
    void HighlightOption(i32 index) override;
    void Init() override;
    // Writes the request into the data object; subclasses add their members.
    virtual void FillDataObject(CDialogRequest* request);

    // The option widgets' objects, in option order; null past the held ones.
    const FlashKit::Value* GetOptionObject(u32 index) const;
    u32 GetOptionObjectCount() const { return m_uOptionObjectCount; }
    const FlashKit::Value& GetPanelObject() const { return m_panel; }
    const FlashKit::Value& GetDataObject() const { return m_dataObject; }
    u32 GetMovieId() const { return m_uMovieId; }

    CFixedString<128> movieFile;     // "Scaleform Movie"
    CFixedString<128> memberName;    // "Scaleform Member"
    CFixedString<64> panelName;      // "Panel"
    CFixedString<256> dataClass;     // "Data Object"
    PodArray<FieldFixedText> optionClasses;  // "Option Objects"

protected:
    void CallPanel(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0);
    void ReleaseObjects();

    u32 m_uMovieId = 0;
    FlashKit::Value m_panel;
    FlashKit::Value m_dataObject;
    FlashKit::Value m_optionObjects[kMaxOptionObjects];
    u32 m_uOptionObjectCount = 0;
    bool m_bIntroFinished = false;
};

// Calls the named method of the render data's panel with the arguments and
// answers the call's result; false, without a call, while the panel is not
// ready (or without render data). For the panels' own functions, such as
// "handleCustomEvent" and "populateOption".
bool InvokeDialogMethod(CDialogScaleformData* renderData, const char* method, const FlashKit::Value* args, u32 count,
                        FlashKit::Value* result = nullptr);
