/*
 * Hands out memory from one caller-supplied block through a boundary-tag allocator. StartMemory
 * turns the block into a single free chunk followed by a sentinel; Alloc takes and splits a chunk,
 * and Free merges it with free neighbours before putting it back in a bin. One mutex guards the
 * bins and chunk links, while the counters are atomics that Alloc updates after releasing it. No
 * two free chunks lie side by side, which is why a free looks just one chunk each way.
 */
#include "platform/flash/flash_memory.h"

#include <cstring>
#include <mutex>

namespace FlashKit {
namespace {

// Chunks carry a 16-byte header {size with the used bit, size of the chunk
// before}; free chunks keep their list links in the payload. Free chunks
// sit in bins by the top bit of their size, first fit within a bin.
constexpr u64 kUsed = 1;
constexpr size_t kHeader = 16;
// A free chunk needs its header plus two 8-byte list links, so nothing smaller can go back in a
// bin.
constexpr size_t kMinChunk = 32;
constexpr u32 kBins = 48;

struct SChunk {
    u64 uSizeUsed;
    u64 uPrevSize;
    SChunk* pNext;  // free chunks only
    SChunk* pPrev;
    u64 Size() const { return uSizeUsed & ~u64(15); }
    bool Used() const { return (uSizeUsed & kUsed) != 0; }
    SChunk* After() { return reinterpret_cast<SChunk*>(reinterpret_cast<u8*>(this) + Size()); }
    SChunk* Before() { return reinterpret_cast<SChunk*>(reinterpret_cast<u8*>(this) - uPrevSize); }
};

struct SState {
    std::mutex lock;
    u8* pBase = nullptr;
    u8* pEnd = nullptr;  // the sentinel chunk
    SChunk* apBins[kBins] = {};
    bool bStarted = false;
    std::atomic<u64> uAllocs{0}, uFrees{0}, uFailed{0}, uInUse{0}, uPeak{0};
    u64 uSize = 0;
};

SState& State() {
    static SState s;
    return s;
}

// Size must not be zero, as clzll is undefined there. 32 gives bin 5 and 112 gives bin 6; sizes
// too big for the table share the last bin.
u32 BinOf(u64 size) {
    u32 b = 63 - u32(__builtin_clzll(size));
    return b < kBins ? b : kBins - 1;
}

void Link(SState& s, SChunk* c) {
    const u32 b = BinOf(c->Size());
    c->pPrev = nullptr;
    c->pNext = s.apBins[b];
    if (c->pNext) c->pNext->pPrev = c;
    s.apBins[b] = c;
}

// The bin is worked out from the size, so unlink before changing the header.
void Unlink(SState& s, SChunk* c) {
    const u32 b = BinOf(c->Size());
    if (c->pPrev) c->pPrev->pNext = c->pNext;
    else s.apBins[b] = c->pNext;
    if (c->pNext) c->pNext->pPrev = c->pPrev;
}

// Writes the size at both ends: here and in the next chunk's uPrevSize, which Before() relies on.
// Size must be a multiple of 16 to leave the low bits for flags.
void SetSize(SChunk* c, u64 size, bool used) {
    c->uSizeUsed = size | (used ? kUsed : 0);
    c->After()->uPrevSize = size;
}

// 100 bytes become 128 with the header; 0 bytes round to 16 and are raised to 32. A result of 0
// means the request is too large, and the limit keeps the sum from overflowing.
size_t ChunkFor(size_t size) {
    if (size > (size_t(1) << 46)) return 0;
    size_t n = (size + kHeader + 15) & ~size_t(15);
    return n < kMinChunk ? kMinChunk : n;
}

SChunk* TakeLocked(SState& s, size_t need) {
    for (u32 b = BinOf(need); b < kBins; ++b) {
        for (SChunk* c = s.apBins[b]; c; c = c->pNext) {
            // Only the first bin searched can hold chunks that are too small, since sizes within a
            // bin differ by up to a factor of two.
            if (c->Size() < need) continue;
            Unlink(s, c);
            const u64 rest = c->Size() - need;
            if (rest >= kMinChunk) {
                SetSize(c, need, true);
                SChunk* r = c->After();
                SetSize(r, rest, false);
                Link(s, r);
            } else {
                // The remainder is 0 or 16 bytes here, too little for a chunk, so it stays with
                // the allocation as extra payload.
                SetSize(c, c->Size(), true);
            }
            return c;
        }
    }
    return nullptr;
}

void CountAlloc(SState& s, u64 payload) {
    s.uAllocs.fetch_add(1, std::memory_order_relaxed);
    const u64 now = s.uInUse.fetch_add(payload, std::memory_order_relaxed) + payload;
    u64 peak = s.uPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this or another thread has stored a
    // value at least as high.
    while (now > peak && !s.uPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void FreeLocked(SState& s, SChunk* c) {
    u64 size = c->Size();
    // The first chunk has uPrevSize 0, so Before() would return the chunk itself.
    if (reinterpret_cast<u8*>(c) > s.pBase) {
        SChunk* before = c->Before();
        if (!before->Used()) {
            Unlink(s, before);
            size += before->Size();
            c = before;
        }
    }
    SChunk* after = reinterpret_cast<SChunk*>(reinterpret_cast<u8*>(c) + size);
    if (!after->Used()) {
        Unlink(s, after);
        size += after->Size();
    }
    SetSize(c, size, false);
    Link(s, c);
}

}  // namespace

bool StartMemory(void* block, size_t size) {
    SState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.bStarted || !block || size < 4096 || (reinterpret_cast<uptr>(block) & 15) != 0) return false;
    size &= ~size_t(15);
    s.pBase = static_cast<u8*>(block);
    s.pEnd = s.pBase + size - kHeader;
    std::memset(s.apBins, 0, sizeof(s.apBins));
    SChunk* first = reinterpret_cast<SChunk*>(s.pBase);
    first->uPrevSize = 0;
    SChunk* end = reinterpret_cast<SChunk*>(s.pEnd);
    end->uSizeUsed = kUsed;  // size 0, used: stops merging at the end
    // For a 4096-byte block the first chunk is 4080 bytes and the sentinel takes the last 16. This
    // also fills in the sentinel's uPrevSize.
    SetSize(first, size - kHeader, false);
    Link(s, first);
    s.uAllocs = s.uFrees = s.uFailed = s.uInUse = s.uPeak = 0;
    s.uSize = size;
    s.bStarted = true;
    return true;
}

void StopMemory() {
    SState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.bStarted = false;
    s.pBase = s.pEnd = nullptr;
    std::memset(s.apBins, 0, sizeof(s.apBins));
}

bool IsMemoryStarted() {
    SState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.bStarted;
}

void* Alloc(size_t size) {
    SState& s = State();
    const size_t need = ChunkFor(size);
    SChunk* c = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.bStarted && need) c = TakeLocked(s, need);
    }
    if (!c) {
        s.uFailed.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // Counts the chunk's whole payload, 112 for a request of 100, so that Free can subtract the
    // same figure from the header alone.
    CountAlloc(s, c->Size() - kHeader);
    return reinterpret_cast<u8*>(c) + kHeader;
}

void Free(void* p) {
    if (!p) return;
    SState& s = State();
    SChunk* c = reinterpret_cast<SChunk*>(static_cast<u8*>(p) - kHeader);
    std::lock_guard<std::mutex> g(s.lock);
    // The header is read only after this check, so pointers outside the block, or freed after a
    // stop, are ignored.
    if (!s.bStarted || static_cast<u8*>(p) < s.pBase || static_cast<u8*>(p) >= s.pEnd) return;
    s.uFrees.fetch_add(1, std::memory_order_relaxed);
    s.uInUse.fetch_sub(c->Size() - kHeader, std::memory_order_relaxed);
    FreeLocked(s, c);
}

// Never shrinks or grows a chunk in place beyond its existing payload. When the new allocation
// fails, p stays valid and still belongs to the caller; a size of 0 also returns nullptr, but
// there p has been freed.
void* Realloc(void* p, size_t size) {
    if (!p) return Alloc(size);
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    SChunk* c = reinterpret_cast<SChunk*>(static_cast<u8*>(p) - kHeader);
    const size_t have = c->Size() - kHeader;
    if (size <= have) return p;
    void* n = Alloc(size);
    if (!n) return nullptr;
    std::memcpy(n, p, have);
    Free(p);
    return n;
}

SMemoryCounts GetMemoryCounts() {
    SState& s = State();
    SMemoryCounts c;
    c.uAllocations = s.uAllocs.load();
    c.uFrees = s.uFrees.load();
    c.uFailed = s.uFailed.load();
    c.uBytesInUse = s.uInUse.load();
    c.uPeakBytes = s.uPeak.load();
    c.uBlockSize = s.uSize;
    return c;
}

size_t LargestFree() {
    SState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    size_t best = 0;
    for (u32 b = 0; b < kBins; ++b)
        for (SChunk* c = s.apBins[b]; c; c = c->pNext)
            if (c->Size() - kHeader > best) best = c->Size() - kHeader;
    return best;
}

// Being noexcept, a nullptr from here makes the new expression skip the constructor and yield
// nullptr.
void* RefCounted::operator new(size_t size) noexcept { return Alloc(size); }

void RefCounted::operator delete(void* p) { Free(p); }

}  // namespace FlashKit
