/*
 * Reads a container of typed blocks from a file or from the caller's memory, and builds new ones.
 * Opening checks the header and settles the byte order; Walk then steps through the blocks and
 * exposes the current one to its callback, which consumes it with Take. FindBlock is a Walk that
 * stops at the first match. Pointers handed out lead into the container's bytes, so those of an
 * opened file last until Close or the next open.
 */
#include "storage/blocks/block_container.h"

#include <cstdio>
#include <cstring>

namespace {
// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
u32 LoadLe(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
u32 Swap(u32 v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
void StoreLe(std::vector<u8>& out, u32 v) {
    for (u32 i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}
}  // namespace

u32 CBlockContainer::Word(const u8* p) const { return m_bSwapped ? Swap(LoadLe(p)) : LoadLe(p); }

bool CBlockContainer::Open(const char* path, bool aligned) {
    Close();
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        m_error = std::string("cannot open ") + (path ? path : "(null)");
        return false;
    }
    u8 buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) m_owned.insert(m_owned.end(), buffer, buffer + n);
    // fread answers 0 at the end of the file and on an error alike; ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        m_error = std::string("cannot read ") + path;
        m_owned.clear();
        return false;
    }
    // Points into m_owned, which must not change while the container is open.
    m_pData = m_owned.data();
    m_size = m_owned.size();
    m_uAlign = aligned ? 16 : 4;
    return ReadHeader();
}

bool CBlockContainer::OpenMemory(const u8* data, size_t size, bool aligned) {
    Close();
    m_pData = data;
    // Null data counts as zero bytes, which ReadHeader refuses.
    m_size = data ? size : 0;
    m_uAlign = aligned ? 16 : 4;
    return ReadHeader();
}

void CBlockContainer::Close() {
    m_owned.clear();
    m_pData = nullptr;
    m_size = 0;
    m_bSwapped = false;
    m_uBlockCount = 0;
    m_pBlock = nullptr;
    m_uBlockLeft = 0;
    m_error.clear();
}

bool CBlockContainer::ReadHeader() {
    if (m_size < kHeaderSize) {
        m_error = "shorter than a container header";
        return false;
    }
    // The tag is read without Word, because it decides how Word reads. Bytes "BLKC" load as
    // 0x434B4C42; a swapped container starts with "CKLB", which loads as 0x424C4B43.
    const u32 tag = LoadLe(m_pData);
    if (tag == kTag)
        m_bSwapped = false;
    else if (tag == Swap(kTag))
        m_bSwapped = true;
    else {
        m_error = "not a block container";
        return false;
    }
    if (Word(m_pData + 4) != kVersion) {
        m_error = "unknown container version";
        return false;
    }
    m_uBlockCount = Word(m_pData + 8);
    const u32 total = Word(m_pData + 16);
    // The size must match exactly, so trailing bytes are refused as well as missing ones.
    if (total != m_size) {
        m_error = "container size " + std::to_string(total) + " does not match its " + std::to_string(m_size) +
                  " bytes";
        return false;
    }
    return true;
}

bool CBlockContainer::Walk(BlockFn fn, void* user) {
    if (!m_pData) return false;
    size_t pos = kHeaderSize;
    for (u32 i = 0; i < m_uBlockCount; ++i) {
        // pos never passes m_size, so comparing with what is left cannot wrap, however large a
        // count the block claims.
        if (m_size - pos < kBlockHeaderSize) {
            m_error = "block " + std::to_string(i) + " header past the end";
            return false;
        }
        const u32 kind = Word(m_pData + pos);
        const u32 count = Word(m_pData + pos + 4);
        pos += kBlockHeaderSize;
        if (count > m_size - pos) {
            m_error = "block " + std::to_string(i) + " runs past the end";
            return false;
        }
        // Take works only during the callback; afterwards the block is closed again.
        m_pBlock = m_pData + pos;
        m_uBlockLeft = count;
        const bool more = fn(*this, kind, count, user);
        m_pBlock = nullptr;
        m_uBlockLeft = 0;
        // Stopping early counts as success, and the blocks after this one are not checked.
        if (!more) return true;
        pos += count;
        // With alignment 16, a block ending at 45 gets 3 bytes of padding and the next starts at
        // 48; one ending at 48 gets none. The last block's padding may be cut short, hence the
        // clamp.
        const size_t pad = (m_uAlign - pos % m_uAlign) % m_uAlign;
        pos = pad > m_size - pos ? m_size : pos + pad;
    }
    return true;
}

// All or nothing: a request that is too long consumes nothing. The bytes come as stored, without
// swapping.
const u8* CBlockContainer::Take(u32 n) {
    if (!m_pBlock || n > m_uBlockLeft) return nullptr;
    const u8* p = m_pBlock;
    m_pBlock += n;
    m_uBlockLeft -= n;
    return p;
}

bool CBlockContainer::FindBlock(u32 kind, const u8*& data, u32& size) {
    struct SFind {
        u32 kind;
        const u8* data = nullptr;
        u32 size = 0;
        bool found = false;
    } find{kind};
    // BlockFn is a plain function pointer, so the lambda captures nothing and its state travels
    // through user.
    const bool ok = Walk(
        [](CBlockContainer& r, u32 k, u32 count, void* user) {
            SFind& f = *static_cast<SFind*>(user);
            if (k != f.kind) return true;
            f.data = r.Take(count);
            f.size = count;
            f.found = true;
            return false;
        },
        &find);
    if (!ok || !find.found) {
        // When Walk itself failed, its own message is kept.
        if (ok) m_error = "no block of kind " + std::to_string(kind);
        return false;
    }
    data = find.data;
    size = find.size;
    return true;
}

std::vector<u8> CBlockContainer::Build(const std::vector<SBlock>& blocks, bool aligned) {
    const u32 align = aligned ? 16 : 4;
    std::vector<u8> out;
    StoreLe(out, kTag);
    StoreLe(out, kVersion);
    StoreLe(out, u32(blocks.size()));
    StoreLe(out, aligned ? kFlagAligned16 : 0);
    StoreLe(out, 0);  // total, patched below
    out.resize(kHeaderSize, 0);
    for (const SBlock& b : blocks) {
        StoreLe(out, b.kind);
        StoreLe(out, u32(b.bytes.size()));
        out.insert(out.end(), b.bytes.begin(), b.bytes.end());
        while (out.size() % align) out.push_back(0);
    }
    // The total includes the padding, as ReadHeader expects. One 5-byte block aligned to 16 takes
    // 32 + 8 + 5 = 45 bytes, padded to 48.
    const u32 total = u32(out.size());
    for (u32 i = 0; i < 4; ++i) out[16 + i] = u8(total >> (8 * i));
    return out;
}
