/*
 * Feeds the shell's touch slots into the one touch screen each frame. An update first clears last
 * frame's releases and records, then passes on slots in use, releases touches whose slot was
 * dropped, and finally applies queued touches. HasTouchRecords reads the records that the update
 * gathered.
 */
#include "input/ios/touchscreen_ios.h"

#include "input/input_manager.h"
#include "platform/shell_input.h"

ENGINE_REGISTER_TYPE(CPTM_Touchscreen_iOS_Touchscreen, &CTouchscreenIOSTemplate::s_TypeInfo, 1, MakeNothing,
                     DeclareNoFields);

CPTM_Touchscreen_iOS_Touchscreen::CPTM_Touchscreen_iOS_Touchscreen() : CTouchscreenIOSTemplate(0) {}

void CPTM_Touchscreen_iOS_Touchscreen::Update(f32 dt) {
    // The screen connects itself on its first update; the check keeps it from joining the
    // connected list again every frame.
    if (!IsConnected()) SetConnected();
    STouchScreen* screen = m_aTouchScreens.Get(0);
    if (!screen) return;
    screen->ResetFrame();
    // A release is visible for one frame: the touch is reset at the start of the next update.
    for (u32 i = 0; i < STouchScreen::kTouches; ++i)
        if (screen->m_aTouches[i].IsReleased()) screen->m_aTouches[i].Reset();
    m_records.Clear();

    bool pointerDown = false;  // the queued pointer holds slot 0 itself
    {
        // The lock covers only this read and is dropped before the slots are updated.
        CScopedLock lock(m_lock);
        pointerDown = m_uLastPointerState != 0;
    }
    const SShellTouchTable& table = ShellInput::GetTouchSlots();
    const u32 slots = table.m_uCount < SShellTouchTable::kSlots ? table.m_uCount : SShellTouchTable::kSlots;
    for (u32 i = 0; i < slots; ++i) {
        if (!ShellInput::IsSlotInUse(i)) {
            // The shell dropped the touch without an end phase: released
            // where it was, or it would stay held.
            STouch& t = screen->m_aTouches[i];
            if (i < STouchScreen::kTouches && t.IsDown() && !(i == 0 && pointerDown)) UpdateTouchSlot(*screen, i, t.m_start, t.m_current, false, dt);
            continue;
        }
        const SShellTouchSlot& s = table.m_aSlots[i];
        // Only slots in use add a record here; a dropped touch is released without one.
        m_records.PushBack(STouchRecord{s.m_fX, s.m_fY, s.m_fPrevX, s.m_fPrevY, s.m_fStartX, s.m_fStartY, s.m_uPhase});
        // Phases below TOUCH_PHASE_ENDED count as down. With a step of 0.016 a touch that has just
        // begun is passed 0, and later phases are passed 0.016.
        UpdateTouchSlot(*screen, i, Point4(s.m_fStartX, s.m_fStartY), Point4(s.m_fX, s.m_fY),
                        s.m_uPhase < TOUCH_PHASE_ENDED, s.m_uPhase == TOUCH_PHASE_BEGAN ? 0.0f : dt);
    }
    FlushPendingTouches(*screen, dt);
}

void CTouchscreenPlugin_iOS::Create() {
    m_pTouchscreen = new CPTM_Touchscreen_iOS_Touchscreen();
    m_pTouchscreen->Init(0, 0, 1, 1);
    m_uCreated = 1;
}

void CTouchscreenPlugin_iOS::Destroy() {
    // Disconnecting first lets OnDisconnect run while the object is whole; if it refuses, the
    // destructor still marks the screen disconnected.
    if (m_pTouchscreen && m_pTouchscreen->IsConnected()) m_pTouchscreen->Disconnect();
    delete m_pTouchscreen;
    m_pTouchscreen = nullptr;
    m_uCreated = 0;
    ReleaseSingleton();
}

void CTouchscreenPlugin_iOS::Update(f32 dt) {
    if (m_pTouchscreen) m_pTouchscreen->Update(dt);
}

bool HasTouchRecords() {
    InputManager* m = InputManager::Get();
    if (!m) return false;
    const u32 id = InputType::kTouchscreenIOS;
    CHWPeripheral* p = m->FindPeripheral(&id, 0);
    // A peripheral of another class found under this id counts as having no records.
    if (!p || !p->IsKindOf(CPTM_Touchscreen_iOS_Touchscreen::s_TypeInfo)) return false;
    return static_cast<CTouchscreenIOSTemplate*>(p)->GetTouchRecords().Count() != 0;
}
