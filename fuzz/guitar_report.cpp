// Guitar reports as the input characteristic delivers them: any length, any
// bytes. Short reports are refused without a read past their end; stored
// ones read back by the unpacking rules.
#include "input/guitar_status.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_attached = [] {
        GuitarStatus::SetConnected(1, 0);
        return true;
    }();
    (void)s_attached;

    const bool stored = GuitarStatus::ReceiveReport(data, size, 0);
    if (stored != (size >= GuitarReport::kMinLength)) std::abort();
    GuitarReport::SFields f;
    if (GuitarReport::Unpack(data, size, f) != stored) std::abort();
    if (!stored) return 0;

    SGuitarState s;
    if (!GetBleGuitarState(0, s)) std::abort();
    const bool strumA = data[4] == 0x00 || (data[1] & 0x40);
    const bool strumB = data[4] == 0xFF || (data[1] & 0x80);
    if (bool(s.m_uStrum & 1) != strumA || bool(s.m_uStrum & 2) != strumB) std::abort();
    if (bool(s.m_uStrum & 4) != (strumA || strumB)) std::abort();
    if (s.m_uWhammy != u8(data[6] * 2) || s.m_uTilt != data[19]) std::abort();
    if (s.m_uButtons != (data[3] & 0x1F)) std::abort();
    if (data[2] >= 8 && (s.m_uDPad & 0x0F) != 0) std::abort();
    u8 frets = 0;
    GetBleGuitarFrets(0, &frets);
    if (frets != s.m_uFrets || (frets & 0xC0)) std::abort();
    GuitarStatus::TakeStrumEdges(0);
    return 0;
}
