#pragma once
// zlib compression behind three small classes. Each gives zlib an allocator
// that prefers two caller-supplied blocks, then two shared 32 KiB blocks,
// and only then the heap, keeping the common inflate path off the heap.
#include "core/stream/binary_stream.h"

#include <zlib.h>

// Caller-supplied blocks zlib may take before anything else.
struct SZlibBlocks {
    void* pBlock[2] = {nullptr, nullptr};
    size_t uSize[2] = {0, 0};
};

constexpr size_t kZlibSharedBlockSize = 32768;

namespace Compression {
// How many of the two shared blocks are taken right now.
u32 SharedBlocksInUse();
}  // namespace Compression

class CZlibUser {
public:
    CZlibUser(const CZlibUser&) = delete;
    CZlibUser& operator=(const CZlibUser&) = delete;
    SZlibBlocks& GetBlocks() { return m_tBlocks; }

protected:
    CZlibUser();
    ~CZlibUser() = default;

    u32 m_bInitialised = 0;
    z_stream m_tStream;
    SZlibBlocks m_tBlocks;
};

class CDeflater : public CZlibUser {
public:
    explicit CDeflater(int level);
    ~CDeflater();
    void SetInput(const void* data, size_t size);
    // One deflate step into out; returns the bytes produced (0 on a stream error).
    size_t Compress(void* out, size_t outSize, bool finish, bool* finished);

private:
    int m_iLevel;
    int m_iFlush = Z_NO_FLUSH;
};

class CInflateInputStream : public CZlibUser, public IInputStream {
public:
    static constexpr u64 kNoLimit = ~u64(0);
    explicit CInflateInputStream(u64 compressedSize = kNoLimit);
    ~CInflateInputStream() override;
    void SetSource(IInputStream* source);
    void Reset();
    u32 Read(void* out, u64 count, u64* countRead) override;
    void End();

private:
    bool Begin();
    bool Unlimited() const { return (m_uRemaining >> 32) == 0xFFFFFFFFu; }

    IInputStream* m_pSource = nullptr;
    u32 m_bEnd = 0;
    u64 m_uRemaining;
    u8 m_aInput[32768];
};

// Inflates one whole buffer in one call.
class CInflateBuffer : public CZlibUser {
public:
    CInflateBuffer(const void* input, size_t inputSize);
    ~CInflateBuffer();
    u32 Read(void* out, u64 count, u64* countRead);

private:
    const u8* m_pInput;
    size_t m_uInputSize;
};
