#include "input/ios/guitar_ios.h"

#include "core/memory/mem.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"

#include <cstring>
#include <new>

ENGINE_REGISTER_TYPE(CPTM_Guitar_iOS_Guitar, &CGuitarTemplate::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {
std::atomic<u32> g_auLefty[2];

// Strum down edges waiting to be shown, per direction; a device that
// strums faster than frames can show them does not build a long backlog.
constexpr u32 kMaxPendingStrums = 4;

f32 Digital(bool down) { return down ? 1.0f : 0.0f; }

f32 PendingValue(const SButton& b) {
    f32 v;
    std::memcpy(&v, &b.m_uAux, sizeof(v));
    return v;
}
void SetPendingValue(SButton& b, f32 v) { std::memcpy(&b.m_uAux, &v, sizeof(v)); }
}  // namespace

CPTM_Guitar_iOS_Guitar::CPTM_Guitar_iOS_Guitar(u32 slot) : CGuitarTemplate(slot), m_uSlot(slot) {}

void CPTM_Guitar_iOS_Guitar::SetLeftyFlip(u32 lefty) {
    m_uLeftyFlip = lefty;
    if (m_uSlot < 2) g_auLefty[m_uSlot].store(lefty, std::memory_order_relaxed);
}

bool CPTM_Guitar_iOS_Guitar::OnConnect() {
    m_auPendingStrums[0] = m_auPendingStrums[1] = 0;
    return true;
}

void CPTM_Guitar_iOS_Guitar::UpdateStrum(SButton& b, f32 value) {
    if (m_uStrumDelay == 0) {
        b.Set(value);
        return;
    }
    // The aux word holds last frame's value: a strum shows one frame late,
    // and only when it is still down; a release shows at once.
    if (PendingValue(b) > 0.0f) {
        SetPendingValue(b, value);
        b.Set(value);
    } else {
        SetPendingValue(b, value);
        b.ApplyRule(b.IsHeld());
    }
}

void CPTM_Guitar_iOS_Guitar::Update(f32) {
    SGuitarState st;
    if (!GetBleGuitarState(m_uSlot, st)) return;

    // Strums that came and went since the last frame are shown one frame
    // each; one that follows a strum still shown gets a release frame first.
    const u32 edges = GuitarStatus::TakeStrumEdges(m_uSlot);
    const u32 counted[2] = {edges & 0xFFFF, edges >> 16};
    bool strumDown[2];
    for (u32 d = 0; d < 2; ++d) {
        u32& pending = m_auPendingStrums[d];
        pending += counted[d];
        if (pending > kMaxPendingStrums) pending = kMaxPendingStrums;
        const bool current = (st.m_uStrum >> d) & 1;  // bit 0: byte 0x00, bit 1: byte 0xFF
        const bool shown = (m_uStrumShown >> d) & 1;
        bool down = current;
        if (pending) {
            down = !shown;
            if (down) --pending;
        }
        strumDown[d] = down;
        m_uStrumShown = (m_uStrumShown & ~(1u << d)) | (u32(down) << d);
    }

    SButton* b = m_aButtons.Data();
    if (m_aButtons.Count() < kButtons) return;
    const bool lefty = m_uLeftyFlip != 0;
    const u8 f = st.m_uFrets;
    // Fret bits are in playing order; without the lefty flip the two groups
    // of three trade places.
    static const u8 kRight[6] = {3, 4, 5, 0, 1, 2};
    for (u32 i = 0; i < 6; ++i) b[i].Set(Digital((f >> (lefty ? i : kRight[i])) & 1));

    const u8 x = st.m_uButtons;
    b[6].Set(Digital(x & 2));
    b[7].Set(Digital(x & 4));
    b[8].Set(Digital(x & 1));
    b[9].Set(Digital(x & 8));
    b[10].Set(Digital(x & 16));

    const u8 dp = st.m_uDPad;
    const bool up = dp & 1, down = dp & 2, left = dp & 4, right = dp & 8;
    UpdateStrum(b[GUITAR_STRUM_UP], Digital(lefty ? strumDown[1] : strumDown[0]));
    UpdateStrum(b[GUITAR_STRUM_DOWN], Digital(lefty ? strumDown[0] : strumDown[1]));
    b[GUITAR_DPAD_UP].Set(Digital(lefty ? down : up));
    b[GUITAR_DPAD_DOWN].Set(Digital(lefty ? up : down));
    b[GUITAR_STRUM_ANY].Set(Digital(strumDown[0] || strumDown[1]));
    b[GUITAR_DPAD_LEFT].Set(Digital(lefty ? right : left));
    b[GUITAR_DPAD_RIGHT].Set(Digital(lefty ? left : right));

    const f32 whammy = f32(st.m_uWhammy) / 255.0f;
    b[GUITAR_WHAMMY].Set(whammy);
    b[GUITAR_TILT].Set(f32(st.m_uTilt) / 255.0f);
    b[23].Set(Digital(dp & 0x10));
    b[24].Set(Digital(dp & 0x20));
    b[25].Set(Digital(dp & 0x80));
    if (whammy < 0.25f) b[26].Set(Digital(dp & 0x40));
}

void CGuitarPlugin_iOS::Create() {
    for (u32 slot = 0; slot < 2; ++slot) {
        CPTM_Guitar_iOS_Guitar* g = new CPTM_Guitar_iOS_Guitar(slot);
        g->Init(CGuitarTemplate::kButtons, 0, 0, 0, 0, CGuitarTemplate::kTransforms);
        m_apGuitars[slot] = g;
    }
    m_uCreated = 1;
}

void CGuitarPlugin_iOS::Destroy() {
    for (u32 slot = 0; slot < 2; ++slot) {
        CPTM_Guitar_iOS_Guitar* g = m_apGuitars[slot];
        if (!g) continue;
        while (g->GetExtension() && g->DetachExtension()) {
        }
        if (g->IsConnected()) g->Disconnect();
        delete g;
        m_apGuitars[slot] = nullptr;
        m_auConnected[slot] = 0;
    }
    m_uCreated = 0;
    ReleaseSingleton();
}

void CGuitarPlugin_iOS::Update(f32 dt) {
    for (u32 slot = 0; slot < 2; ++slot) {
        CPTM_Guitar_iOS_Guitar* g = m_apGuitars[slot];
        if (!g) continue;
        if (GuitarStatus::IsAttached(slot)) {
            if (!m_auConnected[slot] && g->Connect()) m_auConnected[slot] = 1;
            g->Update(dt);
        } else if (m_auConnected[slot] && g->Disconnect()) {
            m_auConnected[slot] = 0;
        }
    }
}

u8 GetBleGuitarFretsForPlayer(u32 slot) {
    u8 frets = 0;
    GetBleGuitarFrets(slot, &frets);
    if (slot < 2 && g_auLefty[slot].load(std::memory_order_relaxed)) return frets;
    return u8(((frets & 7) << 3) | ((frets >> 3) & 7));
}
