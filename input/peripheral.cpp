#include "input/peripheral.h"

#include "input/control_map.h"
#include "input/input_manager.h"
#include "input/keyboard_template.h"
#include "input/touchscreen_template.h"

#include <ctime>

// Registered in this order, each with its parent; flag 1 keeps them out of
// the by-name type map.
ENGINE_REGISTER_TYPE(CFeatureSet, nullptr, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CPeripheral, &CFeatureSet::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CAddOnPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CHWPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMapPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CClassicTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDRCTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDurangoPadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CGuitarTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CKeyboardTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CTouchscreenIOSTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMicrophoneTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMouseTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CNunchukTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CPS3PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CPS4PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CWiiURemoteTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CX360PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CControlMasher_AddOn, &CAddOnPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

CPeripheral::~CPeripheral() {
    // Each port's RemovePeripheral takes its entry out of m_ports.
    while (CPeripheralPort* port = m_ports.First()) {
        const u32 before = m_ports.Count();
        port->RemovePeripheral(this);
        if (m_ports.Count() == before) m_ports.Remove(port);
    }
    m_addOns.Clear();
}

CHWPeripheral::CHWPeripheral(u32 typeId, u32 portIndex) : CPeripheral(typeId) {
    InputManager* m = InputManager::Get();
    if (!m) return;
    CScopedLock lock(m->GetLock());
    if (CRootPort* port = m->GetPort(portIndex)) port->AddPeripheral(this);
    m->GetHWPeripherals().PushBack(this);
}

CHWPeripheral::~CHWPeripheral() {
    InputManager* m = InputManager::Get();
    if (!m) return;
    CScopedLock lock(m->GetLock());
    if (m_uConnected) MarkDisconnected();
    m->GetHWPeripherals().Remove(this);
}

void CHWPeripheral::MarkDisconnected() {
    m_uConnected = 0;
    if (InputManager* m = InputManager::Get()) {
        m->GetConnected().Remove(this);
        m->QueueEvent(PERIPHERAL_DISCONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
    }
}

void CHWPeripheral::SetConnected() {
    m_uConnected = 1;
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetConnected().PushBack(this);
        m->QueueEvent(PERIPHERAL_CONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
    }
}

u32 CHWPeripheral::Connect() {
    m_uConnected = OnConnect() ? 1 : 0;
    if (m_uConnected) {
        if (InputManager* m = InputManager::Get()) {
            CScopedLock lock(m->GetLock());
            m->GetConnected().PushBack(this);
            m->QueueEvent(PERIPHERAL_CONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
        }
    }
    return m_uConnected;
}

bool CHWPeripheral::Disconnect() {
    if (!OnDisconnect()) {
        m_uConnected = 1;
        return false;
    }
    CInputLock lock;
    MarkDisconnected();
    return true;
}

bool CHWPeripheral::DetachExtension() {
    CHWPeripheral* ext = m_pExtension;
    if (!ext) return false;
    if (!ext->Disconnect()) return false;
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->QueueEvent(PERIPHERAL_EXTENSION_DETACHED, this, reinterpret_cast<uptr>(ext));
    }
    ext->m_pHost = nullptr;
    m_pExtension = nullptr;
    return true;
}

CTemplatePlugin::CTemplatePlugin() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetPlugins().PushBack(this);
    }
}

namespace {
// Ticks per second of the monotonic clock, read once per process.
u64 ClockFrequency() {
    static const u64 s_frequency = [] {
        timespec res{};
        if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return u64(0);
        return u64(1e9);  // the clock counts nanoseconds whatever its resolution
    }();
    return s_frequency;
}
u64 MonotonicTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}
}  // namespace

CGuitarTemplate::CGuitarTemplate(u32 slot) : CHWPeripheral(InputType::kGuitar, slot) {
    m_uClockFrequency = ClockFrequency();
    m_uCreationTime = MonotonicTicks();
}

CKeyboardTemplate::CKeyboardTemplate(u32 portIndex) : CHWPeripheral(InputType::kKeyboard, portIndex) {}

void CKeyboardTemplate::QueueKey(u32 buttonIndex, u32 value) {
    CScopedLock lock(m_lock);
    m_pending.PushBack(SPendingKey{buttonIndex, value});
}

void CKeyboardTemplate::FlushPendingKeys() {
    CScopedLock lock(m_lock);
    for (const SPendingKey& k : m_pending)
        if (SButton* b = m_aButtons.Get(k.m_uButton)) b->Set(f32(k.m_uValue));
    m_pending.Clear();
}

u32 CKeyboardTemplate::GetPendingKeyCount() {
    CScopedLock lock(m_lock);
    return m_pending.Count();
}

CTouchscreenIOSTemplate::CTouchscreenIOSTemplate(u32 portIndex)
    : CHWPeripheral(InputType::kTouchscreenIOS, portIndex) {}

void CTouchscreenIOSTemplate::QueueTouch(const STouchPoint& current, const STouchPoint& previous,
                                         const STouchPoint& start, u32 down) {
    CScopedLock lock(m_lock);
    if (down != 1 && m_uLastPointerState == 0) return;
    u32 phase = TOUCH_PHASE_ENDED;
    if (down == 1) phase = m_uLastPointerState ? TOUCH_PHASE_MOVED : TOUCH_PHASE_BEGAN;
    m_pending.PushBack(STouchRecord{current.x, current.y, previous.x, previous.y, start.x, start.y, phase});
    m_uLastPointerState = u8(down == 1 ? 1 : 0);
}

void CTouchscreenIOSTemplate::FlushPendingTouches(STouchScreen& screen, f32 dt) {
    CScopedLock lock(m_lock);
    for (const STouchRecord& r : m_pending) {
        m_records.PushBack(r);
        UpdateTouchSlot(screen, 0, Point4(r.m_fStartX, r.m_fStartY), Point4(r.m_fX, r.m_fY),
                        r.m_uPhase < TOUCH_PHASE_ENDED, r.m_uPhase == TOUCH_PHASE_BEGAN ? 0.0f : dt);
    }
    m_pending.Clear();
}

namespace {
SVec4 Sub(const SVec4& a, const SVec4& b) { return SVec4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
f32 Dot(const SVec4& a, const SVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

void CTouchscreenIOSTemplate::UpdateTouchSlot(STouchScreen& screen, u32 slot, const SVec4& p, const SVec4& q,
                                              bool down, f32 step) {
    if (slot >= screen.m_uTouchCount || slot >= STouchScreen::kTouches) return;
    STouch& t = screen.m_aTouches[slot];
    if (down) {
        t.m_movement = Sub(q, t.m_current);
        if (step > 0.00001f || step < -0.00001f) {
            const SVec4 d = t.m_movement;
            const SVec4 e = Sub(q, t.m_anchor);
            if (Dot(d, d) <= 9.0f || Dot(d, e) < 0.0f) {
                t.m_anchor = p;
                t.m_fSwipeTime = 0.0f;
                t.m_swipeVelocity = SVec4{};
            } else if (Dot(e, e) > 9.0f) {
                t.m_fSwipeTime += step;
                const SVec4 travel = Sub(q, t.m_start);
                t.m_swipeVelocity = SVec4{travel.x / t.m_fSwipeTime, travel.y / t.m_fSwipeTime,
                                          travel.z / t.m_fSwipeTime, 1.0f};
            }
        } else {
            t.m_movement = SVec4{};
            t.m_swipeVelocity = SVec4{};
            t.m_anchor = p;
        }
    }
    t.m_start = p;
    t.m_current = q;
    t.m_fHeldTime += step;
    t.m_uFlags = u8((t.m_uFlags & ~(TOUCH_DOWN | TOUCH_UPDATED)) | (down ? TOUCH_DOWN : 0) | TOUCH_UPDATED);
}
