/*
 * Turns a big-endian chart file into host-order tables inside the same buffer. Load reads the file
 * and hands the buffer to Adopt, which runs XmkFixup and owns the buffer from then on, keeping it
 * on success and freeing it on refusal. The header block points into that buffer, so tables and
 * texts obtained from it become invalid at ReleaseBuffer. CXMKBufferCount stands apart: an atomic
 * count that posts an event on each change.
 */
#include "game/chart/xmk_file.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "game/chart/heap_block.h"
#include "storage/fs/file_stream.h"

#include <zlib.h>

#include <cmath>


using namespace Xmk;

namespace {

inline void StoreHost32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// Under one tick per signature beat the tempo map would divide by zero.
bool TimeSignatureUsable(u32 numerator, u32 denominator) {
    // Same formula as CTempoMap::TicksPerBeat, so the two must change together; the denominator is
    // tested before it divides. Denominators above 4 * kTicksPerQuarter truncate to 0 ticks and
    // are refused.
    return numerator != 0 && denominator != 0 && u32(f32(kTicksPerQuarter) * (4.0f / f32(denominator))) != 0;
}

constexpr u32 kLogChannel = 1;
constexpr const char* kLogTag = "XMK";

}  // namespace

ENGINE_REGISTER_TYPE(CXMKFileResource, &IResource::s_TypeInfo, 1, &MakeNothing, nullptr);

const char* XmkStatusText(EXmkStatus status) {
    switch (status) {
        case EXmkStatus::OK: return "ok";
        case EXmkStatus::OPEN_FAILED: return "the file did not open";
        case EXmkStatus::SHORT_READ: return "the file was read short";
        case EXmkStatus::TOO_SMALL: return "the file is smaller than a chart header";
        case EXmkStatus::TOO_LARGE: return "the file is too large for a chart";
        case EXmkStatus::OUT_OF_MEMORY: return "no memory for the chart";
        case EXmkStatus::TABLES_OVERRUN: return "the header's tables reach past the end of the file";
        case EXmkStatus::ZERO_TEMPO: return "a tempo record has 0 microseconds per quarter note";
        case EXmkStatus::BAD_TIME_SIGNATURE: return "a time signature has a zero or unusable numerator or denominator";
        case EXmkStatus::TEXT_OUT_OF_RANGE: return "an event's text offset lies outside the chart";
        case EXmkStatus::TEXT_UNTERMINATED: return "an event's text has no terminator";
        case EXmkStatus::NON_FINITE_TIME: return "a tempo or event time is not a finite number";
    }
    return "unknown chart status";
}

const char* SXmkHeaderBlock::GetText(const SXmkEvent& e) const {
    // Offsets count from the first event record, not from the start of the file. A cleared block
    // has a limit of 0 and so refuses every offset.
    if (!e.HasText() || m_pEvents == nullptr || e.m_uValueLow >= m_uTextLimit)
        return nullptr;
    return reinterpret_cast<const char*>(m_pEvents) + e.m_uValueLow;
}

// Works in passes whose order matters: bounds, checks of the raw tempo and signature records, the
// checksum over unconverted bytes, then conversion. The header argument is filled last, so a
// refusal leaves the caller's block untouched.
SXmkFixupResult XmkFixup(u8* buffer, size_t size, SXmkHeaderBlock& header) {
    SXmkFixupResult result;
    if (buffer == nullptr || size < kHeaderSize) {
        result.m_eStatus = EXmkStatus::TOO_SMALL;
        return result;
    }
    if (size > 0xFFFFFFFFu) {
        result.m_eStatus = EXmkStatus::TOO_LARGE;
        return result;
    }

    u32 words[HEADER_WORD_COUNT];
    for (u32 i = 0; i < HEADER_WORD_COUNT; ++i)
        words[i] = ReadBE32(buffer + 4 * i);
    const u64 events = words[HEADER_EVENTS];
    const u64 tempos = words[HEADER_TEMPOS];
    const u64 signatures = words[HEADER_SIGNATURES];

    // 64-bit sums of 32-bit counts cannot overflow.
    const u64 tempoOffset = kHeaderSize;
    // The tables follow the header without gaps: tempos, signatures, events, then two areas whose
    // sizes the header gives. Bytes past dataEnd are tolerated but stay out of the checksum and
    // out of reach of texts.
    const u64 signatureOffset = tempoOffset + kTempoRecordSize * tempos;
    const u64 eventOffset = signatureOffset + kTimeSignatureRecordSize * signatures;
    const u64 trailingOffset = eventOffset + kEventRecordSize * events;
    const u64 dataEnd = trailingOffset + u64(words[HEADER_AREA_A]) + u64(words[HEADER_AREA_B]);
    if (dataEnd > size) {
        result.m_eStatus = EXmkStatus::TABLES_OVERRUN;
        return result;
    }

    for (u64 i = 0; i < tempos; ++i) {
        if (ReadBE32(buffer + tempoOffset + kTempoRecordSize * i + 8) == 0) {
            result.m_eStatus = EXmkStatus::ZERO_TEMPO;
            result.m_uRecord = u32(i);
            return result;
        }
        // A NaN tempo time makes every later time a NaN tick and measure.
        if (!std::isfinite(BitsFloat(ReadBE32(buffer + tempoOffset + kTempoRecordSize * i + 4)))) {
            result.m_eStatus = EXmkStatus::NON_FINITE_TIME;
            result.m_uRecord = u32(i);
            return result;
        }
    }
    for (u64 i = 0; i < signatures; ++i) {
        const u8* p = buffer + signatureOffset + kTimeSignatureRecordSize * i;
        if (!TimeSignatureUsable(ReadBE32(p + 8), ReadBE32(p + 12))) {
            result.m_eStatus = EXmkStatus::BAD_TIME_SIGNATURE;
            result.m_uRecord = u32(i);
            return result;
        }
    }

    // Header bytes 8..27 and the body are contiguous: one pass, still raw.
    const u32 crc = u32(crc32_z(crc32_z(0, nullptr, 0), buffer + 8, size_t(dataEnd - 8)));
    // Stored before the event checks, so a chart refused there still reports its checksum.
    result.m_uComputedChecksum = crc;
    result.m_bChecksumMatches = crc == words[HEADER_CHECKSUM];

    // Tempo and time-signature records are all 32-bit words.
    for (u8* p = buffer + tempoOffset, *end = buffer + eventOffset; p < end; p += 4)
        StoreHost32(p, ReadBE32(p));

    bool deferredTexts = false;
    u8* p = buffer + eventOffset;
    for (u64 i = 0; i < events; ++i, p += kEventRecordSize) {
        // All six words are read into a local before the record is overwritten, because source and
        // destination are the same bytes.
        SXmkEvent e;
        e.m_uId = ReadBE32(p);
        e.m_uDescriptor = ReadBE32(p + 4);
        e.m_fStart = BitsFloat(ReadBE32(p + 8));
        e.m_fEnd = BitsFloat(ReadBE32(p + 12));
        e.m_uValueHigh = ReadBE32(p + 16);
        e.m_uValueLow = ReadBE32(p + 20);
        // Gems and sections are found by comparing times: NaN compares with
        // nothing and an infinity ends no window.
        if (!std::isfinite(e.m_fStart) || !std::isfinite(e.m_fEnd)) {
            result.m_eStatus = EXmkStatus::NON_FINITE_TIME;
            result.m_uRecord = u32(i);
            return result;
        }
        // Reversed spans are turned round, not refused: 5.0 to 4.0 becomes 4.0 to 5.0, so m_fStart
        // <= m_fEnd holds in every accepted event.
        if (e.m_fStart > e.m_fEnd) {
            const f32 t = e.m_fStart;
            e.m_fStart = e.m_fEnd;
            e.m_fEnd = t;
        }
        std::memcpy(p, &e, kEventRecordSize);
        if (!e.HasText())
            continue;
        // The sum is 64-bit, so an offset near 4 GB cannot wrap round to a valid position.
        const u64 text = eventOffset + e.m_uValueLow;
        if (text >= dataEnd) {
            result.m_eStatus = EXmkStatus::TEXT_OUT_OF_RANGE;
            result.m_uRecord = u32(i);
            return result;
        }
        // A text inside the tables changes as they convert: look at it after.
        if (text < trailingOffset) {
            // Conversion can move a terminator in front of the text: on a little-endian host the
            // bytes 41 42 43 00 become 00 43 42 41, and a text starting at the second byte loses
            // its zero.
            deferredTexts = true;
        } else if (std::memchr(buffer + text, 0, size_t(dataEnd - text)) == nullptr) {
            result.m_eStatus = EXmkStatus::TEXT_UNTERMINATED;
            result.m_uRecord = u32(i);
            return result;
        }
    }
    if (deferredTexts) {
        // Every record is now in its final form, so the search sees the bytes GetText will return.
        // Texts past the tables were already checked in the first pass.
        const SXmkEvent* table = reinterpret_cast<const SXmkEvent*>(buffer + eventOffset);
        for (u64 i = 0; i < events; ++i) {
            if (!table[i].HasText())
                continue;
            const u64 text = eventOffset + table[i].m_uValueLow;
            if (text < trailingOffset && std::memchr(buffer + text, 0, size_t(dataEnd - text)) == nullptr) {
                result.m_eStatus = EXmkStatus::TEXT_UNTERMINATED;
                result.m_uRecord = u32(i);
                return result;
            }
        }
    }

    for (u32 i = 0; i < HEADER_WORD_COUNT; ++i)
        header.m_auWords[i] = words[i];
    header.m_pTempos = reinterpret_cast<SXmkTempo*>(buffer + tempoOffset);
    header.m_pTimeSignatures = reinterpret_cast<SXmkTimeSignature*>(buffer + signatureOffset);
    header.m_pEvents = reinterpret_cast<SXmkEvent*>(buffer + eventOffset);
    // Measured from the event table, the same base as the text offsets: an offset below this limit
    // lands before dataEnd.
    header.m_uTextLimit = size_t(dataEnd - eventOffset);
    return result;
}

// The buffer normally goes with ReleaseBuffer; a chart dropped without it
// must not keep its buffer.
CXMKFileResource::~CXMKFileResource() { ReleaseBuffer(); }

u8* CXMKFileResource::AllocBuffer(size_t size, IAllocPool* heap) {
    return static_cast<u8*>(HeapBlock::Alloc(size, heap));
}

void CXMKFileResource::FreeBuffer(u8* buffer, IAllocPool* heap) { HeapBlock::Free(buffer, heap); }

EXmkStatus CXMKFileResource::Adopt(u8* buffer, size_t size, IAllocPool* heap) {
    // The earlier chart goes first, even if the new one is then refused; buffer must therefore not
    // be the one already held.
    ReleaseBuffer();
    SXmkHeaderBlock header;
    const SXmkFixupResult r = XmkFixup(buffer, size, header);
    if (r.m_eStatus != EXmkStatus::OK) {
        FreeBuffer(buffer, heap);
        return r.m_eStatus;
    }
    if (!r.m_bChecksumMatches)
        Log::Print(kLogChannel, kLogTag, "Chart checksum mismatch: stored %08x, computed %08x; the chart is used as read\n",
                   header.Checksum(), r.m_uComputedChecksum);
    m_pBuffer = buffer;
    m_pHeap = heap;
    m_uSize = u32(size);
    m_header = header;
    return EXmkStatus::OK;
}

Pointer<CXMKFileResource> CXMKFileResource::Load(const char* path, IAllocPool* heap, EXmkStatus* status) {
    EXmkStatus result = EXmkStatus::OK;
    Pointer<CXMKFileResource> chart;
    CFileStream stream;
    if (path == nullptr || !stream.Open(path, CFileStream::MODE_READ)) {
        result = EXmkStatus::OPEN_FAILED;
    } else {
        const u64 size = stream.GetSize();
        u8* buffer = size > 0xFFFFFFFFu ? nullptr : AllocBuffer(size_t(size), heap);
        // An empty file skips the read, and got == size still holds at 0; given a buffer, it is
        // then refused by XmkFixup as TOO_SMALL.
        u64 got = 0;
        if (size > 0xFFFFFFFFu) {
            result = EXmkStatus::TOO_LARGE;
        } else if (buffer == nullptr) {
            result = EXmkStatus::OUT_OF_MEMORY;
        } else if ((size != 0 && stream.Read(buffer, size, &got) != FILE_OK) || got != size) {
            result = EXmkStatus::SHORT_READ;
            FreeBuffer(buffer, heap);
        } else {
            chart = ResourceRegistry::Instance().Create<CXMKFileResource>(nullptr);
            result = chart ? chart->Adopt(buffer, size_t(size), heap) : EXmkStatus::OUT_OF_MEMORY;
            // Adopt has already freed the buffer if it refused; only a failed Create leaves that
            // to this function.
            if (!chart)
                FreeBuffer(buffer, heap);
            if (result != EXmkStatus::OK)
                chart.Reset();
        }
        stream.Close();
    }
    // An open failure is reported through status alone, which also keeps a null path out of the
    // message.
    if (result != EXmkStatus::OK && result != EXmkStatus::OPEN_FAILED)
        Log::Print(kLogChannel, kLogTag, "Chart %s refused: %s\n", path, XmkStatusText(result));
    if (status != nullptr)
        *status = result;
    return chart;
}

u32 CXMKFileResource::ReleaseBuffer() {
    FreeBuffer(m_pBuffer, m_pHeap);
    // With the pointer cleared, the destructor's release after an explicit one does not free the
    // same block again.
    m_pBuffer = nullptr;
    m_pHeap = nullptr;
    m_uSize = 0;
    m_header = SXmkHeaderBlock{};
    return 0;
}

const char* CXMKFileResource::GetText(u32 eventIndex) const {
    if (m_pBuffer == nullptr || eventIndex >= m_header.EventCount())
        return nullptr;
    return m_header.GetText(m_header.m_pEvents[eventIndex]);
}

void CXMKBufferCount::Post(i32 count) {
    EventManager::Instance().PostKind1(CEventName(kEventName), 0, uptr(u32(count)));
}

// fetch_add returns the old count, so the posted value is the one this call produced, even if
// another thread changes the count meanwhile.
void CXMKBufferCount::Increment() { Post(m_iCount.fetch_add(1) + 1); }

void CXMKBufferCount::Decrement() {
    i32 now = m_iCount.load();
    // A failed exchange reloads now and the loop tests it again, so two threads releasing the last
    // buffer cannot take the count to -1. After success now still holds the old count: 1 posts 0.
    while (now > 0 && !m_iCount.compare_exchange_weak(now, now - 1)) {
    }
    if (now > 0)
        Post(now - 1);
}
