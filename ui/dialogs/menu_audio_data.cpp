/*
 * Each navigation code becomes at most one named event. Both classes share the mapping for select
 * and back, and only the general menu class goes on to previous and next; other codes post
 * nothing.
 */
#include "ui/dialogs/menu_audio_data.h"

#include "core/event/event_manager.h"

ENGINE_REGISTER_TYPE(CMenuEventAudioData, &IMenuAudioData::s_TypeInfo, 0, &MakeInstance<CMenuEventAudioData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CMainMenuAudioData, &IMenuAudioData::s_TypeInfo, 0, &MakeInstance<CMainMenuAudioData>,
                     &DeclareNoFields);

namespace {

void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    // Before the event manager is initialised the sound is dropped, not kept for later.
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

// Select and back sound the same in every front-end menu.
bool PostSelectOrBack(i32 code) {
    switch (code) {
        case SMenuInput::kSelect:
        // The combined code sounds as a select; no back event follows.
        case SMenuInput::kSelectAndBack:
            Post("EVENT_FE_MENU_PROCEED");
            return true;
        case SMenuInput::kBack:
            Post("EVENT_FE_MENU_BACK");
            return true;
        default:
            return false;
    }
}

}  // namespace

void CMenuEventAudioData::OnNavigation(i32 code) {
    if (PostSelectOrBack(code)) return;
    if (code == SMenuInput::kPrevious)
        Post("EVENT_FE_MENU_NAV_UP");
    else if (code == SMenuInput::kNext)
        Post("EVENT_FE_MENU_NAV_DOWN");
}

void CMainMenuAudioData::OnNavigation(i32 code) { PostSelectOrBack(code); }
