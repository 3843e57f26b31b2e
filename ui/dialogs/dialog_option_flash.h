#pragma once
// How the dialog option widgets reach their dialog's Flash objects: only
// through render data that is the dialog's Flash render data, the panel only
// while that is ready for its functions.
#include "core/base/types.h"
#include "ui/flash/dialog_scaleform_data.h"

namespace DialogOptionFlash {

inline CDialogScaleformData* FlashData(IDialogRenderData* renderData) {
    if (!renderData || !renderData->GetTypeInfo()->IsKindOf(CDialogScaleformData::s_TypeInfo.NameHash()))
        return nullptr;
    return static_cast<CDialogScaleformData*>(renderData);
}

// Option object i of Flash render data when it is an object; null otherwise.
inline const FlashKit::Value* OptionObject(IDialogRenderData* renderData, i32 index) {
    CDialogScaleformData* data = FlashData(renderData);
    if (!data || index < 0) return nullptr;
    const FlashKit::Value* object = data->GetOptionObject(u32(index));
    return object && object->IsObject() ? object : nullptr;
}

inline const FlashKit::Value* ReadyPanel(IDialogRenderData* renderData) {
    CDialogScaleformData* data = FlashData(renderData);
    if (!data || !data->IsReady()) return nullptr;
    return &data->GetPanelObject();
}

// The panel's function with the option's index, skipped while not ready.
inline void CallPanel(IDialogRenderData* renderData, const char* function, i32 index) {
    if (const FlashKit::Value* panel = ReadyPanel(renderData)) {
        const FlashKit::Value arg = FlashKit::Value::UInt(u32(index));
        panel->Invoke(function, nullptr, &arg, 1);
    }
}

}  // namespace DialogOptionFlash
