#pragma once
// The enciphered file: a 32-byte header, then the plain text in chunks of
// 2^chunkShift bytes, each enciphered with AES-128 in counter mode and
// followed by its 16-byte tag. The layout is in storage/README.md.
#include "core/base/types.h"

#include <vector>

namespace Enciphered {

constexpr u32 kMagic = FourCC("ENCF");
constexpr u16 kVersion = 1;
constexpr u32 kHeaderSize = 32;
constexpr u32 kTagSize = 16;
constexpr u32 kKeySize = 16;
constexpr u16 kMinChunkShift = 8;
constexpr u16 kMaxChunkShift = 20;
constexpr u16 kDefaultChunkShift = 16;

enum EStatus : u32 {
    OK = 0,
    TRUNCATED,        // fewer bytes than the header or the length promise
    BAD_MAGIC,
    BAD_VERSION,
    BAD_CHUNK_SIZE,
    BAD_TAG,          // wrong key, or the bytes were changed
    CRYPTO_FAILED,
    OUT_OF_RANGE,
};
const char* StatusText(u32 status);

struct SHeader {
    u16 version = 0;
    u16 chunkShift = 0;
    u64 plainLength = 0;
    u8 tag[kTagSize] = {};
    u8 raw[16] = {};  // the first 16 bytes, as authenticated
    u64 ChunkSize() const { return u64(1) << chunkShift; }
    u64 ChunkCount() const { return (plainLength + ChunkSize() - 1) >> chunkShift; }
    // Bytes the whole file must have.
    u64 FileSize() const { return kHeaderSize + plainLength + ChunkCount() * kTagSize; }
};

// Reads the header's fields; says nothing yet about the key.
u32 ParseHeader(const u8* data, u64 size, SHeader& out);

// Everything a reader needs per key: the scheduled cipher and the tag key.
class CCipher {
public:
    CCipher();
    ~CCipher();
    CCipher(const CCipher&) = delete;
    CCipher& operator=(const CCipher&) = delete;
    // False when the key or counter is not 16 bytes.
    bool Start(const u8* key, u32 keySize, const u8* counter, u32 counterSize);
    // In-place counter-mode transform of bytes that begin at plain offset.
    bool Apply(u64 plainOffset, u8* data, u64 size);
    // Tag of the header (index ~0) or of one enciphered chunk.
    void Tag(const u8 header16[16], u64 index, const u8* data, u64 size, u8 out[kTagSize]) const;
    bool IsStarted() const { return m_bStarted; }

private:
    struct SState;
    SState* m_pState;
    bool m_bStarted = false;
    u8 m_aCounter[kKeySize] = {};
    u8 m_aMacKey[32] = {};
};

// Constant-time comparison of two tags.
bool TagsEqual(const u8* a, const u8* b);

// Where the enciphered bytes come from.
class ISource {
public:
    virtual ~ISource() = default;
    // Reads up to size bytes at offset; false on a read error.
    virtual bool ReadAt(u64 offset, u8* dst, u64 size, u64* got) = 0;
};

// Checks the header with the key, then reads and checks whole chunks.
class CReader {
public:
    // Reads and authenticates the header.
    u32 Open(ISource* source, const u8* key, u32 keySize, const u8* counter, u32 counterSize);
    // Plain bytes at offset (short at the end); every chunk touched is
    // authenticated before any of its bytes is handed out.
    u32 Read(u64 offset, u8* dst, u64 size, u64* got);
    const SHeader& Header() const { return m_tHeader; }

private:
    u32 LoadChunk(u64 index);

    ISource* m_pSource = nullptr;
    CCipher m_tCipher;
    SHeader m_tHeader;
    std::vector<u8> m_aChunk;  // the plain text of the chunk last checked
    u64 m_uChunkIndex = ~u64(0);
    u64 m_uChunkLength = 0;
};

// Enciphers a whole buffer into the file layout.
bool Encipher(const u8* plain, u64 size, const u8* key, const u8* counter, u16 chunkShift, std::vector<u8>& out);

}  // namespace Enciphered
