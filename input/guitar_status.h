#pragma once
// Guitar reports and the per-slot guitar status records.
//
// A guitar sends its whole input state as one report of at least 20 bytes.
// The platform's guitar side stores each report into its slot's record on
// its own thread; the game reads the records once per frame. Every field is
// one word written and read whole, without a lock.
//
// Strums shorter than a frame: the record keeps only the last report, so a
// strum that starts and ends between two frames would never be seen. Each
// strum's down edge is also counted, and the guitar peripheral takes the
// counts once per frame, so that every strum reaches the game.
#include "core/base/types.h"

#include <atomic>

namespace GuitarReport {
constexpr u32 kMinLength = 20;
constexpr u32 kSlots = 2;

enum : u32 {
    kStrumBitA = 0x4000,  // strum byte 0x00
    kStrumBitB = 0x8000,  // strum byte 0xFF
};

// The report's fields, as stored into a status record.
struct SFields {
    u32 m_uButtons = 0;  // bytes 0-1, with the strum folded into bits 14 and 15
    u32 m_uDPad = 0;     // byte 2
    u32 m_uSolo = 0;     // byte 3
    u32 m_uWhammy = 0;   // byte 6
    u32 m_uTilt = 0;     // byte 19
};

// False, with out untouched, for a report shorter than 20 bytes or no bytes.
bool Unpack(const u8* bytes, size_t length, SFields& out);
}  // namespace GuitarReport

// The unpacked guitar state, or-ed into by GetBleGuitarState.
struct SGuitarState {
    u8 m_uFrets = 0;
    u8 m_uButtons = 0;
    u8 m_uDPad = 0;  // 1 up, 2 down, 4 left, 8 right, 0x10-0x80 four buttons
    u8 m_uStrum = 0;  // 5 one way, 6 the other; bit 2 either way
    u8 m_uWhammy = 0;
    u8 m_uTilt = 0;
};

struct SGuitarStatus {
    std::atomic<u32> m_bBLEAttached{0};
    std::atomic<u32> m_iButtonState{0};
    std::atomic<u32> m_iButtonDPad{0};
    std::atomic<u32> m_iSoloButtonState{0};
    std::atomic<u32> m_iWhammyBarValue{0};
    std::atomic<u32> m_iTiltValue{0};
    // Down edges of each strum direction since the game last took them: low
    // half for bit 14, high half for bit 15.
    std::atomic<u32> m_uStrumEdges{0};
    // Strum bits of the previous report; the writer's own.
    u32 m_uLastStrumBits = 0;
};

namespace GuitarStatus {
// The record of a slot (0 or 1), or null.
SGuitarStatus* Get(u32 slot);

// Stores one report into the slot. False, storing nothing, for a slot
// outside 0-1 or a report shorter than 20 bytes.
bool ReceiveReport(const u8* bytes, size_t length, i32 slot);
// Sets the slot's attached flag; a disconnection posts
// EVENT_IOS_PAIRED_GUITAR_DISCONNECTED with the slot. Negative slots do
// nothing. A connection drops the strum edges counted while detached; the
// other fields keep their values.
void SetConnected(u32 connected, i32 slot);

bool IsAttached(u32 slot);
bool IsAnyAttached();

// The strum down edges counted since the last call: bit-14 strums in the
// low half, bit-15 strums in the high half.
u32 TakeStrumEdges(u32 slot);

// Every record back to zero (start-up and tests).
void ResetAll();
}  // namespace GuitarStatus

// False for a slot above 1; true without touching the outputs when the slot
// is not attached; otherwise or-es the unpacked state into the outputs.
bool GetBleGuitarState(u32 slot, u8* frets, u8* buttons, u8* dpad, u8* strum, u8* whammy, u8* tilt);
bool GetBleGuitarState(u32 slot, SGuitarState& state);
// The six fret bits in playing order; 0 when not attached.
void GetBleGuitarFrets(u32 slot, u8* frets);

// The unpacking rules on their own, for readers of stored fields.
namespace GuitarUnpack {
u8 Frets(u32 buttonWord);
u8 DPad(u32 hat, u32 buttonWord);
u8 Strum(u32 buttonWord);
}  // namespace GuitarUnpack
