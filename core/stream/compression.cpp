/*
 * Compresses and decompresses zlib streams, with zlib's working memory supplied by ZAlloc and
 * ZFree. A request is met from the two blocks listed in the object, then from two blocks shared
 * under a lock, then from the heap. CDeflater works in steps on input the caller sets,
 * CInflateInputStream pulls compressed data from another stream as needed, and CInflateBuffer
 * unpacks one buffer in a single call. Each checks m_bInitialised, because a failed zlib init
 * leaves nothing to run or end.
 */
#include "core/stream/compression.h"

#include "core/thread/lock.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

struct SSharedBlock {
    alignas(16) u8 aData[kZlibSharedBlockSize];
    bool bInUse = false;
};

SSharedBlock g_aShared[2];

CMutex& SharedLock() {
    // Built on first use, so it is ready even for a zlib user constructed during static
    // initialisation.
    static CMutex lock;
    return lock;
}

voidpf ZAlloc(voidpf opaque, uInt items, uInt size) {
    auto* blocks = static_cast<SZlibBlocks*>(opaque);
    const size_t bytes = size_t(items) * size_t(size);
    for (int i = 0; i < 2; ++i) {
        if (blocks->pBlock[i] && blocks->uSize[i] >= bytes) {
            // A size of 0 marks the block as taken. ZFree leaves it at 0, so freeing does not make
            // the block available again.
            blocks->uSize[i] = 0;
            return blocks->pBlock[i];
        }
    }
    if (bytes <= kZlibSharedBlockSize) {
        CScopedLock hold(SharedLock());
        for (auto& b : g_aShared) {
            if (!b.bInUse) {
                b.bInUse = true;
                return b.aData;
            }
        }
    }
    // Failure must come back as null, which zlib reports as a memory error; an exception must not
    // pass through its C code.
    return ::operator new[](bytes, std::nothrow);
}

void ZFree(voidpf opaque, voidpf p) {
    if (!p) return;
    auto* blocks = static_cast<SZlibBlocks*>(opaque);
    if (p == blocks->pBlock[0] || p == blocks->pBlock[1]) return;
    for (auto& b : g_aShared) {
        if (p == b.aData) {
            CScopedLock hold(SharedLock());
            b.bInUse = false;
            return;
        }
    }
    ::operator delete[](p);
}

}  // namespace

u32 Compression::SharedBlocksInUse() {
    CScopedLock hold(SharedLock());
    return u32(g_aShared[0].bInUse) + u32(g_aShared[1].bInUse);
}

CZlibUser::CZlibUser() {
    std::memset(&m_tStream, 0, sizeof m_tStream);
    m_tStream.zalloc = ZAlloc;
    m_tStream.zfree = ZFree;
    // zlib keeps this address and hands it to ZAlloc and ZFree, so the object must stay where it
    // is while a stream is open.
    m_tStream.opaque = &m_tBlocks;
}

// ---------------------------------------------------------------------------

CDeflater::CDeflater(int level) : m_iLevel(level) {
    // 15 window bits select the zlib format with a 32 KB window, which inflateInit below can read.
    if (deflateInit2(&m_tStream, m_iLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK) m_bInitialised = 1;
}

CDeflater::~CDeflater() {
    if (m_bInitialised) deflateEnd(&m_tStream);
}

void CDeflater::SetInput(const void* data, size_t size) {
    // Only the pointer is kept: the data must stay valid until Compress has consumed it.
    m_tStream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_tStream.avail_in = uInt(size);
}

size_t CDeflater::Compress(void* out, size_t outSize, bool finish, bool* finished) {
    if (finished) *finished = false;
    if (!m_bInitialised) return 0;
    m_iFlush = finish ? Z_FINISH : Z_NO_FLUSH;
    m_tStream.next_out = static_cast<Bytef*>(out);
    m_tStream.avail_out = uInt(outSize);
    const int r = deflate(&m_tStream, m_iFlush);
    if (r == Z_STREAM_ERROR) return 0;
    if (r == Z_STREAM_END && finished) *finished = true;
    // With 4096 bytes offered and 1000 left over, the result is 3096. When finishing, call again
    // with finish set and fresh room until finished comes back true.
    return outSize - m_tStream.avail_out;
}

// ---------------------------------------------------------------------------

CInflateInputStream::CInflateInputStream(u64 compressedSize) : m_uRemaining(compressedSize) {}

CInflateInputStream::~CInflateInputStream() { End(); }

bool CInflateInputStream::Begin() {
    m_tStream.next_in = nullptr;
    m_tStream.avail_in = 0;
    m_bInitialised = inflateInit(&m_tStream) == Z_OK ? 1 : 0;
    m_bEnd = 0;
    return m_bInitialised != 0;
}

void CInflateInputStream::End() {
    if (m_bInitialised) {
        inflateEnd(&m_tStream);
        m_bInitialised = 0;
    }
}

void CInflateInputStream::SetSource(IInputStream* source) {
    // Setting the same source again keeps the decoding position; a different one starts a new zlib
    // stream and drops input still buffered.
    if (source == m_pSource && m_bInitialised) return;
    End();
    Begin();
    m_pSource = source;
}

void CInflateInputStream::Reset() {
    End();
    Begin();
}

u32 CInflateInputStream::Read(void* out, u64 count, u64* countRead) {
    u64 produced = 0;
    if (countRead) *countRead = 0;
    if (count == 0 || m_bEnd) return m_bEnd ? STREAM_OK : STREAM_MORE;
    if (!m_bInitialised || !m_pSource) return STREAM_CORRUPT;
    u8* dst = static_cast<u8*>(out);
    for (;;) {
        if (m_tStream.avail_in == 0) {
            u64 want = sizeof m_aInput;
            if (!Unlimited() && m_uRemaining < want) want = m_uRemaining;
            // The source's status is ignored and only the byte count decides. Once the
            // compressed-size budget is used up, want is 0 and the read ends as STREAM_SHORT,
            // still reporting the bytes produced.
            u64 got = 0;
            if (want) m_pSource->Read(m_aInput, want, &got);
            if (got == 0) {
                if (countRead) *countRead = produced;
                return STREAM_SHORT;
            }
            m_tStream.next_in = m_aInput;
            m_tStream.avail_in = uInt(got);
            if (!Unlimited()) m_uRemaining -= got;
        }
        // zlib takes at most 4 GiB of output per call.
        u64 room = count - produced;
        if (room > 0x40000000u) room = 0x40000000u;
        m_tStream.next_out = dst + produced;
        m_tStream.avail_out = uInt(room);
        const int r = inflate(&m_tStream, Z_NO_FLUSH);
        produced += room - m_tStream.avail_out;
        if (countRead) *countRead = produced;
        if (r == Z_STREAM_END) m_bEnd = 1;
        // A preset dictionary is never supplied: such data cannot be read
        // and would otherwise be retried forever.
        else if (r < 0 || r == Z_NEED_DICT) return STREAM_CORRUPT;
        if (produced == count || m_bEnd) return m_bEnd ? STREAM_OK : STREAM_MORE;
    }
}

// ---------------------------------------------------------------------------

CInflateBuffer::CInflateBuffer(const void* input, size_t inputSize)
    : m_pInput(static_cast<const u8*>(input)), m_uInputSize(inputSize) {
    if (inflateInit(&m_tStream) == Z_OK) m_bInitialised = 1;
}

CInflateBuffer::~CInflateBuffer() {
    if (m_bInitialised) inflateEnd(&m_tStream);
}

u32 CInflateBuffer::Read(void* out, u64 count, u64* countRead) {
    if (countRead) *countRead = 0;
    if (!m_bInitialised) return STREAM_INCOMPLETE;
    m_tStream.next_in = const_cast<Bytef*>(m_pInput);
    m_tStream.avail_in = uInt(m_uInputSize);
    m_tStream.next_out = static_cast<Bytef*>(out);
    m_tStream.avail_out = uInt(count);
    const uLong before = m_tStream.total_out;
    // Z_FINISH asks for everything at once, so STREAM_OK means the whole stream fitted into out;
    // too little room, cut input and damaged data all give STREAM_INCOMPLETE.
    const int r = inflate(&m_tStream, Z_FINISH);
    if (countRead) *countRead = m_tStream.total_out - before;
    return r == Z_STREAM_END ? STREAM_OK : STREAM_INCOMPLETE;
}
