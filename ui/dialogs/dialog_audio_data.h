#pragma once
// Navigation feedback of dialogs: shown, hidden and the navigation codes a
// dialog handles become named sound events, which the sound layer plays.
// No state.
#include "ui/menus/dialog_manager.h"

class CDialogEventAudioData : public IDialogAudioData {
    ENGINE_TYPE(CDialogEventAudioData)
public:
    ~CDialogEventAudioData() override = default;
    void OnDialogShown(CDialogRequest* request) override;
    void OnDialogHidden(CDialogRequest* request) override;
    void OnNavigation(i32 code) override;
};
