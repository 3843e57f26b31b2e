#pragma once
// Loading and in-place conversion of ".xmk" note charts.
#include "core/base/types.h"
#include "core/resource/resource.h"
#include "game/chart/xmk_format.h"

#include <atomic>

class CAsset;
class IAllocPool;

enum class EXmkStatus : u8 {
    OK = 0,
    OPEN_FAILED,         // the file did not open
    SHORT_READ,          // fewer bytes arrived than the file size
    TOO_SMALL,           // not even a header
    TOO_LARGE,           // a chart is at most 4 GB - 1
    OUT_OF_MEMORY,
    TABLES_OVERRUN,      // the header's counts and sizes reach past the file
    ZERO_TEMPO,          // a tempo record of 0 microseconds per quarter
    BAD_TIME_SIGNATURE,  // numerator or denominator 0, or under one tick per beat
    TEXT_OUT_OF_RANGE,   // a text offset outside the chart's data
    TEXT_UNTERMINATED,   // a text without its zero before the end of the data
    NON_FINITE_TIME,     // a tempo's or event's time is NaN or infinite
};

const char* XmkStatusText(EXmkStatus status);

// The header words in host order and the three tables inside the buffer.
// Consumers read counts and tables from this one block.
struct SXmkHeaderBlock {
    u32 m_auWords[Xmk::HEADER_WORD_COUNT] = {};
    SXmkEvent* m_pEvents = nullptr;
    SXmkTempo* m_pTempos = nullptr;
    SXmkTimeSignature* m_pTimeSignatures = nullptr;
    // Bytes from the first event record to the end of the chart's data:
    // every text offset lies below it.
    size_t m_uTextLimit = 0;

    u32 EventCount() const { return m_auWords[Xmk::HEADER_EVENTS]; }
    u32 TempoCount() const { return m_auWords[Xmk::HEADER_TEMPOS]; }
    u32 TimeSignatureCount() const { return m_auWords[Xmk::HEADER_SIGNATURES]; }
    u32 Checksum() const { return m_auWords[Xmk::HEADER_CHECKSUM]; }

    // The zero-terminated text of a text-bearing event, resolved from its
    // offset; null for other types or an offset outside the data.
    const char* GetText(const SXmkEvent& e) const;
};

struct SXmkFixupResult {
    EXmkStatus m_eStatus = EXmkStatus::OK;
    u32 m_uComputedChecksum = 0;
    bool m_bChecksumMatches = false;
    u32 m_uRecord = 0;  // the offending record's index, for table and text errors
};

// Converts a chart buffer in place into host-order tables and fills the
// header block. Header bounds, tempos and time signatures are checked
// before anything is written, so such a refusal leaves the buffer as it
// was; a bad text is found after the conversion, and the caller then drops
// the buffer. Nothing outside [buffer, buffer + size) is read or written.
// A checksum mismatch is reported but does not refuse the chart.
SXmkFixupResult XmkFixup(u8* buffer, size_t size, SXmkHeaderBlock& header);

// A loaded chart: owns its buffer and the converted tables in it. Made
// only by the chart loader (no factory).
class CXMKFileResource : public IResource {
    ENGINE_TYPE(CXMKFileResource)
public:
    CXMKFileResource() = default;
    ~CXMKFileResource() override;
    CXMKFileResource(const CXMKFileResource&) = delete;
    CXMKFileResource& operator=(const CXMKFileResource&) = delete;

    // A chart buffer from the given heap (the current allocator when null).
    static u8* AllocBuffer(size_t size, IAllocPool* heap);
    static void FreeBuffer(u8* buffer, IAllocPool* heap);

    // Takes a buffer from AllocBuffer (same heap) holding the whole file,
    // converts it and keeps it. On a refusal the buffer is freed and the
    // resource stays empty. A checksum mismatch is logged and the chart kept.
    EXmkStatus Adopt(u8* buffer, size_t size, IAllocPool* heap);

    // Reads the whole file at path through the file system into a buffer
    // from heap and converts it. Null when the file does not open, is read
    // short or is refused; status (optional) says which.
    static Pointer<CXMKFileResource> Load(const char* path, IAllocPool* heap, EXmkStatus* status = nullptr);

    // The chart asset of a file name, loaded when needed: first under the
    // asset manager's path prefix, then under the plain name; an asset that
    // is not a chart does not count. The asset record lives while someone
    // holds it (record, optional); the chart while its pointer is held.
    // Exists only answers whether there is one.
    static Pointer<CXMKFileResource> Find(const char* name, Pointer<CAsset>* record = nullptr);
    static bool Exists(const char* name);

    // Frees the buffer and clears the header block, so that no count or
    // table pointer outlives the buffer. Returns 0.
    u32 ReleaseBuffer();

    bool IsLoaded() const { return m_pBuffer != nullptr; }
    const u8* GetBuffer() const { return m_pBuffer; }
    u32 GetSize() const { return m_uSize; }
    const SXmkHeaderBlock& GetHeader() const { return m_header; }
    const char* GetText(u32 eventIndex) const;

private:
    u8* m_pBuffer = nullptr;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uSize = 0;
    SXmkHeaderBlock m_header;
};

// The number of chart buffers held through the chart handler. Every change
// posts EVENT_MARKUP_XMK_ALLOCATED with the new count as the event's
// integer; the count never goes below zero.
class CXMKBufferCount {
public:
    static constexpr const char* kEventName = "EVENT_MARKUP_XMK_ALLOCATED";

    i32 Get() const { return m_iCount.load(); }
    void Increment();
    // A release with nothing held changes nothing and posts nothing.
    void Decrement();

private:
    static void Post(i32 count);
    std::atomic<i32> m_iCount{0};
};
