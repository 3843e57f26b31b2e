/*
 * Writes and reads a chunked file enciphered with AES in counter mode and authenticated with
 * shortened HMAC-SHA256 tags. Encipher fills the header, then transforms each chunk and tags the
 * enciphered result; CReader goes the opposite way and checks a tag before it deciphers. Both work
 * through CCipher, whose Start must succeed before Apply or Tag is used. CReader keeps one
 * deciphered chunk, so several small reads within it cost a single read of the source.
 */
#include "storage/crypt/enciphered_format.h"

#include <cstring>
#include <mutex>
#include <tomcrypt.h>

namespace Enciphered {
namespace {

int CipherIndex() {
    // The static registers the cipher with the library once, on first use, and keeps the index
    // that later calls need.
    static const int index = register_cipher(&aes_desc);
    return index;
}
int HashIndex() {
    static const int index = register_hash(&sha256_desc);
    return index;
}

// Shifting single bytes fixes the file's order as little-endian on any host and asks no alignment
// of the pointer.
void PutLE16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void PutLE64(u8* p, u64 v) {
    for (int i = 0; i < 8; ++i) p[i] = u8(v >> (8 * i));
}
u16 GetLE16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 GetLE32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 GetLE64(const u8* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Counter + blocks as one 128-bit big-endian number.
void AddToCounter(const u8 in[kKeySize], u64 blocks, u8 out[kKeySize]) {
    u64 carry = blocks;
    for (int i = int(kKeySize) - 1; i >= 0; --i) {
        const u64 sum = u64(in[i]) + (carry & 0xFF);
        out[i] = u8(sum);
        // The carry holds the block count's remaining bytes plus the overflow of this sum. A
        // counter ending in 00 FF plus 1 gives 0x100 in the last byte, so 00 is stored, 1 is
        // carried, and the result ends in 01 00. Overflow past the first byte is dropped.
        carry = (carry >> 8) + (sum >> 8);
    }
}

// No chunk can have this index: a parsed length is at most 2^56 and a chunk at least 256 bytes, so
// chunk indices stay below 2^48.
constexpr u64 kHeaderIndex = ~u64(0);

}  // namespace

const char* StatusText(u32 status) {
    switch (status) {
        case OK: return "ok";
        case TRUNCATED: return "truncated";
        case BAD_MAGIC: return "not an enciphered file";
        case BAD_VERSION: return "unknown version";
        case BAD_CHUNK_SIZE: return "bad chunk size";
        case BAD_TAG: return "authentication failed (wrong key or damaged file)";
        case CRYPTO_FAILED: return "cipher failed";
        case OUT_OF_RANGE: return "offset out of range";
        default: return "unknown";
    }
}

u32 ParseHeader(const u8* data, u64 size, SHeader& out) {
    if (!data || size < kHeaderSize) return TRUNCATED;
    if (GetLE32(data) != kMagic) return BAD_MAGIC;
    SHeader h;
    h.version = GetLE16(data + 4);
    if (h.version != kVersion) return BAD_VERSION;
    h.chunkShift = GetLE16(data + 6);
    // Checked before ChunkSize shifts by it. The range 8 to 20 means chunks from 256 bytes to 1
    // MiB, which also bounds the reader's buffer.
    if (h.chunkShift < kMinChunkShift || h.chunkShift > kMaxChunkShift) return BAD_CHUNK_SIZE;
    h.plainLength = GetLE64(data + 8);
    // A length whose layout would not fit in 64 bits cannot be a real file.
    if (h.plainLength > (u64(1) << 56)) return TRUNCATED;
    // The bytes are kept as read, so the tag is computed over exactly what the file holds. The
    // output is written only after every check has passed.
    std::memcpy(h.raw, data, 16);
    std::memcpy(h.tag, data + 16, kTagSize);
    out = h;
    return OK;
}

struct CCipher::SState {
    symmetric_CTR ctr;
};

CCipher::CCipher() : m_pState(new SState()) {}

CCipher::~CCipher() {
    if (m_bStarted) ctr_done(&m_pState->ctr);
    // The key schedule, tag key and counter are cleared before their memory is given back.
    zeromem(m_pState, sizeof *m_pState);
    zeromem(m_aMacKey, sizeof m_aMacKey);
    zeromem(m_aCounter, sizeof m_aCounter);
    delete m_pState;
}

bool CCipher::Start(const u8* key, u32 keySize, const u8* counter, u32 counterSize) {
    if (!key || !counter || keySize != kKeySize || counterSize != kKeySize) return false;
    // Start may be called again with another key. The flag falls first, so a failed restart leaves
    // the cipher refusing work instead of running with the old key.
    if (m_bStarted) ctr_done(&m_pState->ctr);
    m_bStarted = false;
    if (ctr_start(CipherIndex(), counter, key, int(kKeySize), 0, CTR_COUNTER_BIG_ENDIAN, &m_pState->ctr) != CRYPT_OK)
        return false;
    std::memcpy(m_aCounter, counter, kKeySize);
    // The tag key is derived, so one 16-byte key serves both purposes.
    static const char kLabel[] = "ENCF tag key";
    hash_state md;
    sha256_init(&md);
    // The tag key is the SHA-256 of key, counter and label, without the label's closing zero. A
    // different counter therefore gives a different tag key too.
    sha256_process(&md, key, kKeySize);
    sha256_process(&md, counter, kKeySize);
    sha256_process(&md, reinterpret_cast<const u8*>(kLabel), sizeof kLabel - 1);
    sha256_done(&md, m_aMacKey);
    zeromem(&md, sizeof md);
    m_bStarted = true;
    return true;
}

bool CCipher::Apply(u64 plainOffset, u8* data, u64 size) {
    if (!m_bStarted) return false;
    u8 iv[kKeySize];
    // Any offset can be reached directly: offset 40 is block 2 with 8 bytes to skip. Enciphering
    // and deciphering are the same operation, a XOR with the key stream.
    AddToCounter(m_aCounter, plainOffset / 16, iv);
    if (ctr_setiv(iv, kKeySize, &m_pState->ctr) != CRYPT_OK) return false;
    const u32 skip = u32(plainOffset % 16);
    if (skip) {
        // Enciphering dummy bytes uses up the part of the key stream that belongs to the bytes
        // before the offset.
        u8 pad[16] = {};
        if (ctr_encrypt(pad, pad, skip, &m_pState->ctr) != CRYPT_OK) return false;
    }
    return size == 0 || ctr_encrypt(data, data, static_cast<unsigned long>(size), &m_pState->ctr) == CRYPT_OK;
}

void CCipher::Tag(const u8 header16[16], u64 index, const u8* data, u64 size, u8 out[kTagSize]) const {
    hmac_state h;
    u8 mac[32];
    unsigned long macLength = sizeof mac;
    u8 indexBytes[8];
    PutLE64(indexBytes, index);
    hmac_init(&h, HashIndex(), m_aMacKey, sizeof m_aMacKey);
    hmac_process(&h, header16, 16);
    // The index ties a chunk to its place, so chunks that have been swapped fail the check; the
    // header bytes tie it to this length and chunk size.
    hmac_process(&h, indexBytes, 8);
    if (size) hmac_process(&h, data, static_cast<unsigned long>(size));
    hmac_done(&h, mac, &macLength);
    // Only the first 16 of the 32 HMAC bytes are kept.
    std::memcpy(out, mac, kTagSize);
}

bool TagsEqual(const u8* a, const u8* b) {
    u8 diff = 0;
    for (u32 i = 0; i < kTagSize; ++i) diff |= u8(a[i] ^ b[i]);
    return diff == 0;
}

u32 CReader::Open(ISource* source, const u8* key, u32 keySize, const u8* counter, u32 counterSize) {
    // Cleared first, so after a failed Open, Read refuses instead of serving the earlier file or
    // its cached chunk.
    m_pSource = nullptr;
    m_uChunkIndex = ~u64(0);
    if (!source) return TRUNCATED;
    if (!m_tCipher.Start(key, keySize, counter, counterSize)) return CRYPTO_FAILED;
    u8 raw[kHeaderSize];
    u64 got = 0;
    if (!source->ReadAt(0, raw, kHeaderSize, &got) || got < kHeaderSize) return TRUNCATED;
    SHeader h;
    if (const u32 s = ParseHeader(raw, got, h); s != OK) return s;
    u8 tag[kTagSize];
    // The header has its own tag, so a wrong key shows up here even for an empty file, which has
    // no chunks.
    m_tCipher.Tag(h.raw, kHeaderIndex, nullptr, 0, tag);
    if (!TagsEqual(tag, h.tag)) return BAD_TAG;
    m_tHeader = h;
    m_pSource = source;
    m_aChunk.resize(size_t(h.ChunkSize() + kTagSize));
    return OK;
}

u32 CReader::LoadChunk(u64 index) {
    if (index == m_uChunkIndex) return OK;
    const u64 chunkSize = m_tHeader.ChunkSize();
    // The index must lie below the chunk count, or the subtraction for the length would wrap; Read
    // ensures it. With 256-byte chunks and 600 plain bytes, chunk 2 starts at plain offset 512, is
    // 88 bytes long and lies at 32 + 2 * 272 = 576 in the file.
    const u64 start = index * chunkSize;
    const u64 length = std::min<u64>(chunkSize, m_tHeader.plainLength - start);
    const u64 at = kHeaderSize + index * (chunkSize + kTagSize);
    u64 got = 0;
    // The buffer is about to be overwritten, so the cached index is dropped until the new chunk
    // has been checked and deciphered.
    m_uChunkIndex = ~u64(0);
    if (!m_pSource->ReadAt(at, m_aChunk.data(), length + kTagSize, &got) || got < length + kTagSize)
        return TRUNCATED;
    u8 tag[kTagSize];
    m_tCipher.Tag(m_tHeader.raw, index, m_aChunk.data(), length, tag);
    if (!TagsEqual(tag, m_aChunk.data() + length)) return BAD_TAG;
    if (!m_tCipher.Apply(start, m_aChunk.data(), length)) return CRYPTO_FAILED;
    m_uChunkIndex = index;
    m_uChunkLength = length;
    return OK;
}

u32 CReader::Read(u64 offset, u8* dst, u64 size, u64* got) {
    if (got) *got = 0;
    if (!m_pSource) return TRUNCATED;
    if (offset > m_tHeader.plainLength) return OUT_OF_RANGE;
    // Limiting size first keeps the sum from wrapping when a caller passes a huge size. Of 600
    // bytes, a read of 200 at 500 ends at 600: 12 bytes from chunk 1 and 88 from chunk 2. A read
    // at exactly 600 succeeds with no bytes.
    const u64 end = std::min(m_tHeader.plainLength, offset + std::min(size, m_tHeader.plainLength));
    u64 done = 0;
    for (u64 at = offset; at < end;) {
        const u64 index = at >> m_tHeader.chunkShift;
        // A failure here leaves the reported count at 0, even when earlier chunks have already
        // been copied to the destination.
        if (const u32 s = LoadChunk(index); s != OK) return s;
        const u64 inChunk = at - (index << m_tHeader.chunkShift);
        const u64 n = std::min(end - at, m_uChunkLength - inChunk);
        std::memcpy(dst + done, m_aChunk.data() + inChunk, size_t(n));
        done += n;
        at += n;
    }
    if (got) *got = done;
    return OK;
}

bool Encipher(const u8* plain, u64 size, const u8* key, const u8* counter, u16 chunkShift, std::vector<u8>& out) {
    if (chunkShift < kMinChunkShift || chunkShift > kMaxChunkShift || (size && !plain)) return false;
    CCipher cipher;
    // Counter mode repeats its key stream for the same key and counter, so a pair must not be used
    // for two different plain texts.
    if (!cipher.Start(key, kKeySize, counter, kKeySize)) return false;
    SHeader h;
    h.chunkShift = chunkShift;
    h.plainLength = size;
    out.assign(size_t(h.FileSize()), 0);
    u8* p = out.data();
    PutLE64(p, 0);
    p[0] = 'E';
    p[1] = 'N';
    p[2] = 'C';
    p[3] = 'F';
    PutLE16(p + 4, kVersion);
    PutLE16(p + 6, chunkShift);
    PutLE64(p + 8, size);
    // The tag covers the first 16 bytes, so it can be computed only once they are all in place.
    cipher.Tag(p, kHeaderIndex, nullptr, 0, p + 16);
    const u64 chunkSize = h.ChunkSize();
    for (u64 index = 0; index < h.ChunkCount(); ++index) {
        const u64 start = index * chunkSize;
        const u64 length = std::min(chunkSize, size - start);
        u8* chunk = p + kHeaderSize + index * (chunkSize + kTagSize);
        std::memcpy(chunk, plain + start, size_t(length));
        if (!cipher.Apply(start, chunk, length)) return false;
        // Tagged after Apply, because the reader checks the enciphered bytes. The tag directly
        // follows the data, also behind a shorter last chunk.
        cipher.Tag(p, index, chunk, length, chunk + length);
    }
    return true;
}

}  // namespace Enciphered
