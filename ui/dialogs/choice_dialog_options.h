#pragma once
// Dialog options that carry state of their own and show it through their
// option object in a Flash dialog: the drop-down list, the on/off toggle,
// the check box, the standard option and the generic option (which can show
// wallet amounts beside its text). With render data of another kind they
// touch no Flash at all. Game thread only.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "ui/menus/dialog_manager.h"

class CDropDownDialogOption : public CDialogOption {
    ENGINE_TYPE(CDropDownDialogOption)
public:
    CDropDownDialogOption() = default;
    explicit CDropDownDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void OnHidden(i32 index, IDialogRenderData* renderData) override;
    void Refresh(i32 index, IDialogRenderData* renderData) override;
    void HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) override;
    void Bind(IDialogRenderData* renderData, i32 index) override;

    // Null adds an empty item.
    void AddItem(const char* itemText);
    void SelectItem(IDialogRenderData* renderData, i32 index, u32 item);

    bool open = false;
    PodArray<FieldFixedText> items;  // "Values"
    u32 highlighted = 0;
    u32 selected = 0;

private:
    void ShowItem(IDialogRenderData* renderData, i32 index, const char* function);
    void ShowHighlight(IDialogRenderData* renderData, i32 index);
    void Commit(IDialogRenderData* renderData, i32 index);
    void Open(IDialogRenderData* renderData, i32 index);
    void Close(IDialogRenderData* renderData, i32 index);
};

class CToggleDialogOption : public CDialogOption {
    ENGINE_TYPE(CToggleDialogOption)
public:
    static constexpr u32 kMaxLabels = 2;

    CToggleDialogOption() = default;
    explicit CToggleDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void Refresh(i32 index, IDialogRenderData* renderData) override;
    void HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) override;
    // With a dialog, its option object at that index shows the value at once.
    void SetValue(CDialog* dialog, bool on, i32 index);

    FieldFixedText labels[kMaxLabels];  // "Values": on, off
    u32 labelCount = 0;
    u8 value = 0;  // on
    bool autoToggle = true;  // "Auto Toggle"
};

class CCheckBoxDialogOption : public CDialogOption {
    ENGINE_TYPE(CCheckBoxDialogOption)
public:
    CCheckBoxDialogOption() = default;
    explicit CCheckBoxDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void Refresh(i32 index, IDialogRenderData* renderData) override;
    // Shown at the next refresh.
    void SetChecked(bool on) { checked = on; }

    bool checked = false;
};

class CScaleformStandardDialogOption : public CDialogOption {
    ENGINE_TYPE(CScaleformStandardDialogOption)
public:
    CScaleformStandardDialogOption() = default;
    explicit CScaleformStandardDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void Bind(IDialogRenderData* renderData, i32 index) override;
};

class CGenericDialogOption : public CDialogOption {
    ENGINE_TYPE(CGenericDialogOption)
public:
    static constexpr u32 kNoAmount = 0xFFFFFFFFu;

    CGenericDialogOption() = default;
    explicit CGenericDialogOption(u32 optionId) : CDialogOption(optionId) {}

    void OnHidden(i32 index, IDialogRenderData* renderData) override;
    void Refresh(i32 index, IDialogRenderData* renderData) override;

    u32 coins = kNoAmount;
    u32 vantaCash = kNoAmount;
    u32 playTokens = kNoAmount;
};

// The front end's generic dialogs ("GenericDialog", "GenericDialogP2").
class CGenericDialog : public CDialog {
    ENGINE_TYPE(CGenericDialog)
};
