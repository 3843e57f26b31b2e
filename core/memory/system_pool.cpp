#include "core/memory/system_pool.h"

#include "core/memory/mem.h"

#include <cstring>
#include <malloc.h>

namespace {
size_t PoolAlignment(size_t alignment) { return alignment < Mem::kMinAlignment ? Mem::kMinAlignment : alignment; }
}  // namespace

CSystemPool::~CSystemPool() { ReleaseRecords(); }

void CSystemPool::ReleaseRecords() {
    CScopedLock guard(m_lock);
    m_records.clear();
    m_bTracking = false;
    m_uUsed = 0;
    m_uLive = 0;
}

bool CSystemPool::Record(void* p, size_t size) {
    if (!p || !m_bTracking)
        return true;
    try {
        m_records[uptr(p)] = size;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_uUsed += size;
    m_uLive += 1;
    if (m_uUsed > m_uPeak)
        m_uPeak = m_uUsed;
    const size_t withOverhead = m_uUsed + kRecordOverhead * m_uLive;
    if (withOverhead > m_uPeakWithOverhead)
        m_uPeakWithOverhead = withOverhead;
    return true;
}

bool CSystemPool::Forget(uptr key, size_t* sizeOut) {
    auto it = m_records.find(key);
    if (it == m_records.end())
        return false;
    if (sizeOut)
        *sizeOut = it->second;
    m_uUsed -= it->second;
    m_uLive -= 1;
    m_records.erase(it);
    return true;
}

void* CSystemPool::Alloc(size_t size, size_t alignment, u32, u32, const char*) {
    CScopedLock guard(m_lock);
    void* p = nullptr;
    if (posix_memalign(&p, PoolAlignment(alignment), size) != 0)
        return nullptr;
    if (!Record(p, size)) {
        std::free(p);  // no room for its record: an untracked block could not be routed back here
        return nullptr;
    }
    return p;
}

void CSystemPool::Free(void* p, u32, u32, const char*) {
    CScopedLock guard(m_lock);
    if (p)
        Forget(uptr(p), nullptr);  // untracked blocks are freed all the same
    std::free(p);
}

void* CSystemPool::Realloc(void* p, size_t size, size_t alignment, u32, u32, const char*) {
    CScopedLock guard(m_lock);
    const uptr oldKey = uptr(p);
    auto it = p ? m_records.find(oldKey) : m_records.end();
    const bool tracked = it != m_records.end();
    void* q = nullptr;
    if (PoolAlignment(alignment) <= alignof(std::max_align_t) || size == 0) {
        q = std::realloc(p, size);
    } else {
        // realloc keeps only the C library's own alignment.
        if (posix_memalign(&q, PoolAlignment(alignment), size) != 0)
            q = nullptr;
        if (q && p) {
            const size_t old = tracked ? it->second : malloc_usable_size(p);
            std::memcpy(q, p, old < size ? old : size);
            std::free(p);
        }
    }
    if (!q && size != 0)
        return nullptr;  // the old block is untouched and keeps its record
    if (tracked)
        Forget(oldKey, nullptr);
    if (!Record(q, size)) {
        std::free(q);
        return nullptr;
    }
    return q;
}

size_t CSystemPool::GetSize() const { return GetPeakUsedBytesWithOverhead(); }

size_t CSystemPool::GetUsedBytes() const {
    CScopedLock guard(m_lock);
    return m_uUsed;
}

size_t CSystemPool::GetUsedBytesWithOverhead() const {
    CScopedLock guard(m_lock);
    return m_uUsed + kRecordOverhead * m_uLive;
}

size_t CSystemPool::GetPeakUsedBytes() const {
    CScopedLock guard(m_lock);
    return m_uPeak;
}

size_t CSystemPool::GetPeakUsedBytesWithOverhead() const {
    CScopedLock guard(m_lock);
    return m_uPeakWithOverhead;
}

size_t CSystemPool::GetLiveAllocations() const {
    CScopedLock guard(m_lock);
    return m_uLive;
}

bool CSystemPool::LockPool() {
    CScopedLock guard(m_lock);
    const bool wasClear = m_bLocked == 0;
    m_bLocked = 1;
    return wasClear;
}

bool CSystemPool::UnlockPool() {
    CScopedLock guard(m_lock);
    const bool wasSet = m_bLocked != 0;
    m_bLocked = 0;
    return wasSet;
}

bool CSystemPool::IsPoolLocked() const {
    CScopedLock guard(m_lock);
    return m_bLocked != 0;
}

bool CSystemPool::Owns(const void* p) const {
    CScopedLock guard(m_lock);
    return m_records.find(uptr(p)) != m_records.end();
}

void CSystemPool::EnumerateRanges(RangeCallback cb, void* context) {
    // The whole address space; each block is confirmed with Owns.
    if (cb)
        cb(context, this, 0, ~uptr(0), true);
}

// ------------------------------------------------------------ CRedirectPool

CRedirectPool::CRedirectPool(const char* name) {
    if (name) {
        std::strncpy(m_szName, name, kNameCapacity - 1);
        m_szName[kNameCapacity - 1] = '\0';
    }
}

void* CRedirectPool::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, siteText);
}
void CRedirectPool::Free(void* p, u32 flags, u32 site, const char* siteText) {
    Mem::DefaultHeap()->Free(p, flags, site, siteText);
}
void* CRedirectPool::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, siteText);
}
u32 CRedirectPool::GetTypeTag() const { return Mem::DefaultHeap()->GetTypeTag(); }
size_t CRedirectPool::GetSize() const { return Mem::DefaultHeap()->GetSize(); }
uptr CRedirectPool::GetBase() const { return Mem::DefaultHeap()->GetBase(); }
size_t CRedirectPool::GetUsedBytes() const { return Mem::DefaultHeap()->GetUsedBytes(); }
size_t CRedirectPool::GetUsedBytesWithOverhead() const { return Mem::DefaultHeap()->GetUsedBytesWithOverhead(); }
size_t CRedirectPool::GetPeakUsedBytes() const { return Mem::DefaultHeap()->GetPeakUsedBytes(); }
size_t CRedirectPool::GetPeakUsedBytesWithOverhead() const {
    return Mem::DefaultHeap()->GetPeakUsedBytesWithOverhead();
}
size_t CRedirectPool::GetLiveAllocations() const { return Mem::DefaultHeap()->GetLiveAllocations(); }
size_t CRedirectPool::GetFreeBlocks() const { return Mem::DefaultHeap()->GetFreeBlocks(); }
size_t CRedirectPool::GetLargestFreeBlock(u32 mode) const { return Mem::DefaultHeap()->GetLargestFreeBlock(mode); }
size_t CRedirectPool::GetTotalAllocations() const { return Mem::DefaultHeap()->GetTotalAllocations(); }
size_t CRedirectPool::GetAlignment() const { return Mem::DefaultHeap()->GetAlignment(); }
bool CRedirectPool::Validate(u32 level) { return Mem::DefaultHeap()->Validate(level); }
void CRedirectPool::PushMarker(const char* name, const char* description, u32 value) {
    Mem::DefaultHeap()->PushMarker(name, description, value);
}
void CRedirectPool::PopMarker() { Mem::DefaultHeap()->PopMarker(); }
void CRedirectPool::ReportStatistics() { Mem::DefaultHeap()->ReportStatistics(); }
void CRedirectPool::WalkAllocations() { Mem::DefaultHeap()->WalkAllocations(); }
void CRedirectPool::DumpToFile(const char* path) { Mem::DefaultHeap()->DumpToFile(path); }
bool CRedirectPool::LockPool() { return Mem::DefaultHeap()->LockPool(); }
bool CRedirectPool::UnlockPool() { return Mem::DefaultHeap()->UnlockPool(); }
bool CRedirectPool::IsPoolLocked() const { return Mem::DefaultHeap()->IsPoolLocked(); }
void CRedirectPool::SetQuiet(bool quiet) { Mem::DefaultHeap()->SetQuiet(quiet); }
bool CRedirectPool::IsQuiet() const { return Mem::DefaultHeap()->IsQuiet(); }
bool CRedirectPool::Owns(const void* p) const { return Mem::DefaultHeap()->Owns(p); }
void CRedirectPool::EnumerateRanges(RangeCallback cb, void* context) {
    Mem::DefaultHeap()->EnumerateRanges(cb, context);
}
