/*
 * Unpacks guitar reports into one record per slot and lets the game read them as state bits and
 * strum counts. ReceiveReport and SetConnected write the records, and the atomics let readers poll
 * them from another thread. The state readers check the attached flag first, so values left from a
 * dropped link are not reported while the slot is detached.
 */
#include "input/guitar_status.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "platform/guitar_sim.h"

namespace {
SGuitarStatus g_aBLEGuitar[GuitarReport::kSlots];

// The simulated guitar in the platform layer delivers into these records.
const bool g_bSimSinkInstalled = [] {
    GuitarSim::SReportSink sink;
    sink.receiveReport = &GuitarStatus::ReceiveReport;
    sink.setConnected = &GuitarStatus::SetConnected;
    GuitarSim::SetReportSink(sink);
    return true;
}();
}  // namespace

// Byte 19 is the highest one read, so kMinLength must be at least 20. On failure out is untouched.
bool GuitarReport::Unpack(const u8* bytes, size_t length, SFields& out) {
    if (!bytes || length < kMinLength) return false;
    u32 buttons = u32(bytes[0]) | (u32(bytes[1]) << 8);
    // Byte 4 sets a strum bit only at its two extremes; values between them set neither.
    if (bytes[4] == 0xFF) buttons |= kStrumBitB;
    if (bytes[4] == 0x00) buttons |= kStrumBitA;
    out.m_uButtons = buttons;
    out.m_uDPad = bytes[2];
    out.m_uSolo = bytes[3];
    out.m_uWhammy = bytes[6];
    out.m_uTilt = bytes[19];
    return true;
}

SGuitarStatus* GuitarStatus::Get(u32 slot) { return slot < GuitarReport::kSlots ? &g_aBLEGuitar[slot] : nullptr; }

bool GuitarStatus::ReceiveReport(const u8* bytes, size_t length, i32 slot) {
    if (slot < 0) return false;
    SGuitarStatus* s = Get(u32(slot));
    GuitarReport::SFields f;
    if (!s || !GuitarReport::Unpack(bytes, length, f)) return false;
    const u32 strum = f.m_uButtons & (GuitarReport::kStrumBitA | GuitarReport::kStrumBitB);
    // Only bits that were clear in the last report count, so a bar held over three reports is one
    // strum.
    const u32 edges = strum & ~s->m_uLastStrumBits;
    s->m_uLastStrumBits = strum;
    // The edge count goes first: a reader that sees the new button word then
    // sees its edge as well, so one strum is never taken twice.
    if (edges) {
        // Two counts share the word, A in the low 16 bits and B in the high 16: one A and two B
        // read 0x00020001.
        u32 add = 0;
        if (edges & GuitarReport::kStrumBitA) add += 1;
        if (edges & GuitarReport::kStrumBitB) add += 1u << 16;
        s->m_uStrumEdges.fetch_add(add, std::memory_order_release);
    }
    s->m_iButtonDPad.store(f.m_uDPad, std::memory_order_relaxed);
    s->m_iSoloButtonState.store(f.m_uSolo, std::memory_order_relaxed);
    s->m_iWhammyBarValue.store(f.m_uWhammy, std::memory_order_relaxed);
    s->m_iTiltValue.store(f.m_uTilt, std::memory_order_relaxed);
    // Stored last with release: a reader that loads this word with acquire also sees the four
    // values stored just above.
    s->m_iButtonState.store(f.m_uButtons, std::memory_order_release);
    return true;
}

void GuitarStatus::SetConnected(u32 connected, i32 slot) {
    if (slot < 0) return;
    SGuitarStatus* s = Get(u32(slot));
    if (!s) return;
    // Strums counted while detached came from the link that dropped: the
    // game must not play them on the new one. Dropped before the flag shows.
    if (connected && !s->m_bBLEAttached.load(std::memory_order_acquire))
        s->m_uStrumEdges.store(0, std::memory_order_release);
    s->m_bBLEAttached.store(connected != 0 ? 1 : 0, std::memory_order_release);
    if (connected) {
        Log::Print(0, "BLE", "BLE Guitar %d connected", int(slot));
    } else {
        Log::Print(0, "BLE", "BLE Guitar %d disconnected", int(slot));
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Post(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), SEventArg{kEventArgInteger, 0, uptr(slot)});
    }
}

bool GuitarStatus::IsAttached(u32 slot) {
    const SGuitarStatus* s = Get(slot);
    return s && s->m_bBLEAttached.load(std::memory_order_acquire) != 0;
}

bool GuitarStatus::IsAnyAttached() { return IsAttached(0) || IsAttached(1); }

// Reading and zeroing are one atomic step, so a strum that arrives meanwhile is kept for the next
// call. A bad slot also gives 0.
u32 GuitarStatus::TakeStrumEdges(u32 slot) {
    SGuitarStatus* s = Get(slot);
    return s ? s->m_uStrumEdges.exchange(0, std::memory_order_acquire) : 0;
}

void GuitarStatus::ResetAll() {
    for (SGuitarStatus& s : g_aBLEGuitar) {
        s.m_bBLEAttached = 0;
        s.m_iButtonState = 0;
        s.m_iButtonDPad = 0;
        s.m_iSoloButtonState = 0;
        s.m_iWhammyBarValue = 0;
        s.m_iTiltValue = 0;
        s.m_uStrumEdges = 0;
        // A bar still held after the reset counts as a new strum with the next report.
        s.m_uLastStrumBits = 0;
    }
}

// Reorders the bits: 0, 4, 5, 1, 2 and 3 of the word become bits 0 to 5, so 0x12 gives 0x0A.
u8 GuitarUnpack::Frets(u32 w) {
    return u8((w & 1) | ((w >> 4) & 1) << 1 | ((w >> 5) & 1) << 2 | ((w >> 1) & 1) << 3 | ((w >> 2) & 1) << 4 |
              ((w >> 3) & 1) << 5);
}

// Odd hat positions set two direction bits: 3 gives 8 and 2, and with 0x200 in the word the result
// is 0x1A. Hat values above 7 set no direction.
u8 GuitarUnpack::DPad(u32 hat, u32 w) {
    u8 d = 0;
    if (hat == 0 || hat == 1 || hat == 7) d |= 1;
    if (hat >= 1 && hat <= 3) d |= 8;
    if (hat >= 3 && hat <= 5) d |= 2;
    if (hat >= 5 && hat <= 7) d |= 4;
    if (w & 0x200) d |= 0x10;
    if (w & 0x800) d |= 0x20;
    if (w & 0x400) d |= 0x40;
    if (w & 0x100) d |= 0x80;
    return d;
}

u8 GuitarUnpack::Strum(u32 w) {
    u8 s = 0;
    if (w & GuitarReport::kStrumBitA) s |= 5;
    if (w & GuitarReport::kStrumBitB) s |= 6;
    return s;
}

// Returns false only for a bad slot; a detached guitar gives true with the outputs untouched.
// Values are ORed in, so the caller must initialise them. Whammy is doubled first: 0x40 becomes
// 0x80.
bool GetBleGuitarState(u32 slot, u8* frets, u8* buttons, u8* dpad, u8* strum, u8* whammy, u8* tilt) {
    const SGuitarStatus* s = GuitarStatus::Get(slot);
    if (!s) return false;
    if (!s->m_bBLEAttached.load(std::memory_order_acquire)) return true;
    const u32 w = s->m_iButtonState.load(std::memory_order_acquire);
    *frets |= GuitarUnpack::Frets(w);
    *buttons |= u8(s->m_iSoloButtonState.load(std::memory_order_relaxed) & 0x1F);
    *dpad |= GuitarUnpack::DPad(s->m_iButtonDPad.load(std::memory_order_relaxed), w);
    *strum |= GuitarUnpack::Strum(w);
    *whammy |= u8(s->m_iWhammyBarValue.load(std::memory_order_relaxed) * 2);
    *tilt |= u8(s->m_iTiltValue.load(std::memory_order_relaxed));
    return true;
}

bool GetBleGuitarState(u32 slot, SGuitarState& st) {
    return GetBleGuitarState(slot, &st.m_uFrets, &st.m_uButtons, &st.m_uDPad, &st.m_uStrum, &st.m_uWhammy,
                             &st.m_uTilt);
}

// Overwrites instead of ORing, so a bad slot or a detached guitar gives 0.
void GetBleGuitarFrets(u32 slot, u8* frets) {
    *frets = 0;
    const SGuitarStatus* s = GuitarStatus::Get(slot);
    if (s && s->m_bBLEAttached.load(std::memory_order_acquire))
        *frets = GuitarUnpack::Frets(s->m_iButtonState.load(std::memory_order_acquire));
}
