#include "ui/frontend/pause_menu_host.h"

#include "ui/frontend/qblive_popup_menu.h"

CPauseMenuHost::~CPauseMenuHost() { UnloadMenuSystem(); }

bool CPauseMenuHost::LoadMenuSystem(const char* file) {
    UnloadMenuSystem();
    m_pSystem = CMenuSystem::LoadFromFile(file);
    if (!m_pSystem) return false;
    m_pSystem->AddInputSource(&m_input);
    RegisterWithGameUI(m_pSystem);
    // Inactive until a pause pushes it.
    PopFromGameUI(0);
    PopFromGameUI(1);
    return true;
}

void CPauseMenuHost::UnloadMenuSystem() {
    if (!m_pSystem) return;
    UnregisterFromGameUI();
    m_pSystem->CloseAll();
    m_pSystem->RemoveInputSource(&m_input);
    delete m_pSystem;
    m_pSystem = nullptr;
}

CMenu* CPauseMenuHost::Current(u32 stack) const {
    return m_pSystem && stack < kStacks ? m_pSystem->GetStack(i32(stack)).current : nullptr;
}

const char* CPauseMenuHost::GetCurrentMenu(u32 stack) {
    const CMenu* m = Current(stack);
    return m ? m->id.c_str() : "";
}

bool CPauseMenuHost::IsPauseMenuName(HashName name) {
    static const HashName kNames[] = {HashName("CareerPauseMenu"), HashName("QPPauseMenu"), HashName("QPPauseMenuP2"),
                                      HashName("OnDemandPauseMenu"), HashName("OnDemandPauseMenuP2")};
    for (const HashName& n : kNames)
        if (n == name) return true;
    return false;
}

// The pause menus are popups of their own class; until that class is in,
// a popup of one of their names stands for it.
u32 CPauseMenuHost::GetCurrentMenuKind(u32 stack) {
    CMenu* m = Current(stack);
    if (!dynamic_cast<CQBLivePopupMenu*>(m)) return kMenuOther;
    return IsPauseMenuName(m->idHash) ? kMenuPause : kMenuPopup;
}

bool CPauseMenuHost::IsStackIdle(u32 stack) {
    return m_pSystem && stack < kStacks && m_pSystem->GetStack(i32(stack)).state == CMenuStack::kIdle;
}

i32 CPauseMenuHost::GetStackOwnerPort(u32 stack) {
    return m_pSystem && stack < kStacks ? m_pSystem->GetStack(i32(stack)).port : -1;
}

void CPauseMenuHost::SetStackOwnerPort(u32 stack, i32 port) {
    if (m_pSystem && stack < kStacks) m_pSystem->GetStack(i32(stack)).port = port;
}

// The menu system closes by stack number; a pausing player's port is its
// stack's number.
void CPauseMenuHost::CloseStack(i32 port) {
    if (m_pSystem && port >= 0 && port < i32(kStacks)) m_pSystem->Close(port);
}

void CPauseMenuHost::CloseAllMenus() {
    if (m_pSystem) m_pSystem->CloseAll();
}

void CPauseMenuHost::UpdateMenus(f32 step) {
    if (m_pSystem) m_pSystem->Update(step);
}

void CPauseMenuHost::PushMenuSystem(u32 stack) {
    if (m_pSystem && stack < kStacks) PushOnGameUI(stack);
}

void CPauseMenuHost::GoToMenu(u32 stack, const char* menu) {
    if (m_pSystem && stack < kStacks && menu) m_pSystem->GoToMenu(menu, i32(stack));
}

// The stack's current menu hands over to the named one: the menu system's
// own move from menu to menu, with its outro and the next one's intro.
void CPauseMenuHost::SetNextMenuByName(u32 stack, const char* menu, i32 /*port*/, u32 /*value*/) {
    if (Current(stack)) GoToMenu(stack, menu);
}

void CPauseMenuHost::SetLeaveRequested(u32 stack) {
    if (CMenu* m = Current(stack)) MarkLeaveRequested(m);
}
