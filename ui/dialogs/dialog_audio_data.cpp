/*
 * Callbacks from a dialog come in here and leave as named events without arguments, all through
 * one helper; a navigation code without a case stays silent.
 */
#include "ui/dialogs/dialog_audio_data.h"

#include "core/event/event_manager.h"

ENGINE_REGISTER_TYPE(CDialogEventAudioData, &IDialogAudioData::s_TypeInfo, 0, &MakeInstance<CDialogEventAudioData>,
                     &DeclareNoFields);

namespace {

void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    // The check drops the sound while the event manager is not initialised; it is not kept for
    // later, so showing a dialog that early is merely silent.
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

}  // namespace

void CDialogEventAudioData::OnDialogShown(CDialogRequest*) { Post("EVENT_FE_MENU_POPUP"); }

void CDialogEventAudioData::OnDialogHidden(CDialogRequest*) { Post("EVENT_FE_MENU_POPUP_OFF"); }

// Unlike the menus, select-and-back (6) is silent in a dialog.
void CDialogEventAudioData::OnNavigation(i32 code) {
    switch (code) {
        case SMenuInput::kPrevious: Post("EVENT_FE_MENU_NAV_UP"); break;
        case SMenuInput::kNext: Post("EVENT_FE_MENU_NAV_DOWN"); break;
        case SMenuInput::kSelect: Post("EVENT_FE_MENU_PROCEED"); break;
        case SMenuInput::kBack: Post("EVENT_FE_MENU_BACK"); break;
        default: break;
    }
}
