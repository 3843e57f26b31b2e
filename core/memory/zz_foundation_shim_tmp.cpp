// Temporary stand-in until the lock and system-pool implementation lands.
#include "core/memory/mem.h"
#include "core/thread/lock.h"

#include <cstdlib>

CMutex::CMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Recursive, so a thread that already holds the lock can take it again instead of blocking on
    // itself. Each Lock still needs its own Unlock.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
}
CMutex::~CMutex() { pthread_mutex_destroy(&m_mutex); }
void CMutex::Lock() { pthread_mutex_lock(&m_mutex); }
// The result reads backwards: pthread_mutex_trylock gives 0 on success, so true means the lock was
// not taken, and false means the caller now holds it and must unlock. The overlay queue's Post and
// Pop rely on this sense.
bool CMutex::TryLock() { return pthread_mutex_trylock(&m_mutex) != 0; }
void CMutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

namespace {
class CShimPool : public IAllocPool {
public:
    void* Alloc(size_t size, size_t alignment, u32, u32, const char*) override {
        void* p = nullptr;
        // posix_memalign refuses an alignment that is not a multiple of the pointer size, so the 4
        // that AllocArray passes would fail with 8-byte pointers.
        if (alignment < 16) alignment = 16;
        // An empty request still gets one byte, so null means failure and nothing else.
        return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
    }
    void Free(void* p, u32, u32, const char*) override { std::free(p); }
    void* Realloc(void* p, size_t size, size_t, u32, u32, const char*) override { return std::realloc(p, size); }
    const char* GetName() const override { return "System Pool"; }
    u32 GetTypeTag() const override { return FourCC("SYSP"); }
    size_t GetSize() const override { return 0; }
    uptr GetBase() const override { return 0; }
    size_t GetUsedBytes() const override { return 0; }
    size_t GetUsedBytesWithOverhead() const override { return 0; }
    size_t GetPeakUsedBytes() const override { return 0; }
    size_t GetPeakUsedBytesWithOverhead() const override { return 0; }
    size_t GetLiveAllocations() const override { return 0; }
    size_t GetAlignment() const override { return 16; }
    bool LockPool() override { return true; }
    bool UnlockPool() override { return true; }
    bool IsPoolLocked() const override { return false; }
    bool Owns(const void*) const override { return false; }
    void EnumerateRanges(RangeCallback cb, void* c) override { cb(c, this, 0, ~uptr(0), true); }
};
}  // namespace

IAllocPool* Mem::DefaultHeap() {
    // Built on the first call, so static initialisers elsewhere can allocate before main.
    static CShimPool pool;
    return &pool;
}
void* Mem::AllocArray(size_t size, IAllocPool* heap) {
    return (heap ? heap : DefaultHeap())->Alloc(size, 4, 1, 0, nullptr);
}
void Mem::FreeArray(void* p) { DefaultHeap()->Free(p, 1, 0, nullptr); }
