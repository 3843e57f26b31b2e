#pragma once
// The block container that model files travel in: a 32-byte header, then
// blocks of {kind, byte count, bytes}. The header's tag tells the byte order
// of the header and block words; a byte-swapped container is read in native
// order. Block contents are the content's own business.
//
// Header (32 bytes): tag "BLKC" (4), version (4, 1), block count (4),
// flags (4, bit 0: blocks padded to 16 bytes instead of 4), total byte
// count (4), 12 bytes zero. Block: kind (4), byte count (4), the bytes,
// padding to the alignment.
#include "core/base/types.h"

#include <string>
#include <vector>

class CBlockContainer {
public:
    static constexpr u32 kHeaderSize = 32;
    static constexpr u32 kBlockHeaderSize = 8;
    static constexpr u32 kTag = 0x434B4C42;  // "BLKC" little-endian
    static constexpr u32 kVersion = 1;
    static constexpr u32 kFlagAligned16 = 1;

    // Reads the whole file; false with the reason when it cannot be read or
    // its header is not a container's. aligned: blocks padded to 16.
    bool Open(const char* path, bool aligned);
    // Over bytes the caller keeps alive.
    bool OpenMemory(const u8* data, size_t size, bool aligned);
    void Close();

    // Visits the blocks in order; the callback answers false to stop.
    // False when a block does not fit the container (after the blocks before
    // it were visited).
    using BlockFn = bool (*)(CBlockContainer& reader, u32 kind, u32 byteCount, void* user);
    bool Walk(BlockFn fn, void* user);
    // The next n bytes of the current block, or null when fewer remain.
    const u8* Take(u32 n);

    // Finds the first block of a kind: its bytes and count, or false.
    bool FindBlock(u32 kind, const u8*& data, u32& size);

    u32 GetBlockCount() const { return m_uBlockCount; }
    const std::string& GetError() const { return m_error; }

    // Writes a container of the given blocks (little-endian).
    struct SBlock {
        u32 kind;
        std::vector<u8> bytes;
    };
    static std::vector<u8> Build(const std::vector<SBlock>& blocks, bool aligned);

private:
    bool ReadHeader();
    u32 Word(const u8* p) const;

    std::vector<u8> m_owned;
    const u8* m_pData = nullptr;
    size_t m_size = 0;
    bool m_bSwapped = false;
    u32 m_uAlign = 4;
    u32 m_uBlockCount = 0;
    const u8* m_pBlock = nullptr;
    u32 m_uBlockLeft = 0;
    std::string m_error;
};
