#pragma once
// Dialog options that carry state of their own: the generic option (which
// can show wallet amounts beside its text) and the on/off toggle.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/menus/dialog_manager.h"

class CGenericDialogOption : public CDialogOption {
    ENGINE_TYPE(CGenericDialogOption)
public:
    static constexpr u32 kNoAmount = 0xFFFFFFFFu;

    CGenericDialogOption() = default;
    explicit CGenericDialogOption(u32 optionId) : CDialogOption(optionId) {}

    u32 coins = kNoAmount;
    u32 vantaCash = kNoAmount;
    u32 playTokens = kNoAmount;
};

class CToggleDialogOption : public CDialogOption {
    ENGINE_TYPE(CToggleDialogOption)
public:
    CToggleDialogOption() = default;
    explicit CToggleDialogOption(u32 optionId) : CDialogOption(optionId) {}

    u8 value = 0;  // on
    bool autoToggle = true;  // "Auto Toggle"
};
