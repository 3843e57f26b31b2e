/*
 * Holds at most one tap between the movie's call and the next poll: OnExternalCall stores the
 * option index, and Poll turns it into a pointer select and clears it, so a second tap before the
 * poll replaces the first.
 */
#include "ui/flash/flash_option_click_input.h"

#include <cstring>

CFlashOptionClickInput::CFlashOptionClickInput() { CScaleformManager::AddExternalInterfaceHandler(this); }

CFlashOptionClickInput::~CFlashOptionClickInput() { CScaleformManager::RemoveExternalInterfaceHandler(this); }

void CFlashOptionClickInput::Poll(i32, IMenuRenderData*) {
    // Without a waiting tap, pending is left as it was.
    if (m_iClicked == kNoClick) return;
    pending.code = SMenuInput::kPointerSelect;
    pending.option = u32(m_iClicked);
    m_iClicked = kNoClick;
}

void CFlashOptionClickInput::OnExternalCall(FlashKit::Movie*, const char* method, const FlashKit::Value* args,
                                            u32 count) {
    if (!method || std::strcmp(method, "UC_SetCurrentOption") == 0) return;
    if (std::strcmp(method, "UC_OptionClicked") != 0 || count == 0 || !args) return;
    // The index travels as an Int; its 32 bits are taken whatever the type.
    m_iClicked = args[0].GetInt();
}
