// Chart loader: any bytes either convert into tables that every accessor
// can walk, or are refused, without touching memory outside the buffer.
#include "game/chart/tempo_map.h"
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's size, so ASan sees any overrun.
    std::unique_ptr<u8[]> buffer(new u8[size ? size : 1]);
    if (size) std::memcpy(buffer.get(), data, size);
    SXmkHeaderBlock h;
    const SXmkFixupResult r = XmkFixup(buffer.get(), size, h);
    if (r.m_eStatus != EXmkStatus::OK)
        return 0;

    size_t textBytes = 0;
    for (u32 i = 0; i < h.EventCount(); ++i)
        if (const char* text = h.GetText(h.m_pEvents[i]))
            textBytes += std::strlen(text);

    CTempoMap map;
    map.SetTempoTable(h.m_pTempos, h.TempoCount());
    map.SetTimeSignatureTable(h.m_pTimeSignatures, h.TimeSignatureCount());
    i32 measure = 0, sub = 0;
    u32 beat = 0;
    for (u32 i = 0; i < h.EventCount() && i < 64; ++i) {
        const f32 t = h.m_pEvents[i].m_fStart;
        map.GetBeatPosition(t, measure, beat, true, &sub);
        (void)map.MeasureToTime(map.TimeToMeasure(t));
        (void)map.GetTimeSignatureAtMeasure(measure);
        map.SetTime(t);
    }
    const std::string dump = XmkToSource(h);
    return int(textBytes + dump.size()) & 0;
}
