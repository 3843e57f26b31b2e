/*
 * Reads an archive file through a ring of block buffers that requests fill ahead of the reader.
 * SetFile chooses the file and learns its size; Read finds the block at the offset, requests it
 * and those after it, then copies from each once its request has ended. While a request runs it
 * owns its slot's buffer, so a slot is drained before it is reused or freed. There is no lock
 * here, so calls on one cache must not overlap.
 */
#include "storage/archive/block_cache.h"

#include "core/memory/mem.h"

#include <cstring>

bool SArchiveBlock::WaitRead() {
    if (!request) return false;
    if (!request->IsComplete()) request->Wait();
    // A short transfer counts as failure. The last block of a file still passes, as its length was
    // cut to the bytes left.
    return request->GetStatus() == 0 && request->GetTransferred() == length;
}

void SArchiveBlock::Drain() {
    if (request && !request->IsComplete()) request->Wait();
}

// Moves offset and remaining on by the length asked for, even if no request came back. With block
// size B, offset 2B and remaining B + 10, one call asks for B bytes and leaves 3B and 10; the next
// asks for 10.
void FetchArchiveBlock(IFileHandle* file, SArchiveBlock& block, u64& offset, u64& remaining) {
    const u64 length = remaining < kArchiveBlockSize ? remaining : kArchiveBlockSize;
    block.Drain();
    block.request.Reset();
    block.state = 0;
    block.blockNumber = kNoBlock;
    if (file == nullptr) return;
    SFileBuffer buffer = block.buffer;
    buffer.uSize = length;
    Pointer<IFileRequest> request;
    file->Read(request, buffer, 0, offset, length);
    if (request) {
        block.request = request;
        block.length = length;
        block.blockNumber = u32(offset >> kArchiveBlockShift);
        block.fileOffset = offset;
        block.endOffset = offset + length;
        // Means issued, not arrived: WaitRead must succeed before the buffer is used.
        block.state = 1;
    }
    offset += length;
    remaining -= length;
}

CArchiveBlockCache::CArchiveBlockCache() {
    m_pStorage = static_cast<u8*>(Mem::AllocAligned(size_t(kArchiveRingBlocks) * kArchiveBlockSize, 32));
    for (u32 i = 0; i < kArchiveRingBlocks; ++i) {
        // If the allocation failed the buffers are null, and Read reports failure before touching
        // them.
        m_blocks[i].buffer.pData = m_pStorage ? m_pStorage + size_t(i) * kArchiveBlockSize : nullptr;
        m_blocks[i].buffer.uSize = m_pStorage ? kArchiveBlockSize : 0;
    }
}

CArchiveBlockCache::~CArchiveBlockCache() {
    // Running reads still write into the storage, so they must end before it is freed.
    for (SArchiveBlock& block : m_blocks) Empty(block);
    if (m_pStorage) Mem::FreeArray(m_pStorage);
}

void CArchiveBlockCache::Empty(SArchiveBlock& block) {
    block.Drain();
    block.request.Reset();
    block.state = 0;
    block.blockNumber = kNoBlock;
}

u64 CArchiveBlockCache::ReadDirect(u8* destination, u64 offset, u64 size) {
    Pointer<IFileRequest> request;
    m_file->Read(request, SFileBuffer{destination, size}, 0, offset, size);
    if (!request) return 0;
    request->Wait();
    if (request->GetStatus() != FILE_OK) return 0;
    const u64 n = request->GetTransferred();
    return n < size ? n : size;
}

void CArchiveBlockCache::SetFile(const Pointer<IFileHandle>& file) {
    // Setting the same handle again keeps the cached blocks.
    if (file.Get() == m_file.Get()) return;
    for (SArchiveBlock& block : m_blocks) Empty(block);
    m_file = file;
    // Stays 0 if the size cannot be learned, and Read then copies nothing.
    m_fileSize = 0;
    m_lastBlock = kNoBlock;
    if (!m_file) return;
    Pointer<IFileRequest> info;
    m_file->GetInfo(info, 0);
    if (!info) return;
    info->Wait();
    if (info->GetStatus() == 0) m_fileSize = info->GetSize();
}

u64 CArchiveBlockCache::Read(void* destination, u64 offset, u64 size, bool& failed) {
    failed = false;
    u8* out = static_cast<u8*>(destination);
    u64 copied = 0;
    if (m_pStorage == nullptr || !m_file) {
        failed = size != 0;
        return 0;
    }
    // Never past the end of the file.
    if (offset >= m_fileSize) return 0;
    // Being cut at the end of the file is not a failure: in a file of 100 bytes, 50 asked for at
    // offset 90 give 10, with failed false.
    if (size > m_fileSize - offset) size = m_fileSize - offset;

    while (size != 0) {
        const u32 b = u32(offset >> kArchiveBlockShift);
        u32 s = 0;
        bool cached = false;
        for (u32 i = 0; i < kArchiveRingBlocks; ++i) {
            if (m_blocks[i].state == 1 && m_blocks[i].blockNumber == b) {
                s = i;
                cached = true;
                break;
            }
        }
        // A read of a block or more that the ring does not hold goes
        // straight into the caller's buffer: one copy instead of two.
        if (!cached && size >= kArchiveBlockSize) {
            const u64 n = ReadDirect(out + copied, offset, size);
            failed = n < size;
            return copied + n;
        }
        // Read-ahead: slots s .. s+6 hold blocks b .. b+6.
        for (u32 i = 0; i + 1 < kArchiveRingBlocks; ++i) {
            SArchiveBlock& block = m_blocks[(s + i) % kArchiveRingBlocks];
            const u64 number = u64(b) + i;
            if (block.state == 1 && block.blockNumber == number) continue;
            Empty(block);
            u64 at = number << kArchiveBlockShift;
            // Slots for blocks past the end of the file stay empty.
            if (at < m_fileSize) {
                u64 remaining = m_fileSize - at;
                FetchArchiveBlock(m_file.Get(), block, at, remaining);
            }
        }
        // Copy from consecutive blocks in ring order.
        bool progressed = false;
        for (u32 i = 0; i + 1 < kArchiveRingBlocks && size != 0; ++i) {
            SArchiveBlock& block = m_blocks[(s + i) % kArchiveRingBlocks];
            // Stops at a slot whose request was not issued; if something was copied, the outer
            // loop tries that block again.
            if (block.state != 1 || block.blockNumber != u32(offset >> kArchiveBlockShift)) break;
            if (!block.WaitRead()) {
                // The buffer does not hold the file's bytes: forget it so a
                // later read asks the file again.
                Empty(block);
                failed = true;
                return copied;
            }
            // At offset 3B + 10 the block starts at 3B, so within is 10 and at most B - 10 bytes
            // come from a full block; a request for 30 takes 30.
            const u64 within = offset - block.fileOffset;
            u64 n = block.length - within;
            if (n > size) n = size;
            std::memcpy(out + copied, static_cast<u8*>(block.buffer.pData) + within, size_t(n));
            copied += n;
            offset += n;
            size -= n;
            m_lastBlock = block.blockNumber;
            progressed = true;
        }
        if (!progressed) {
            // The block read could not even be issued.
            failed = true;
            return copied;
        }
    }
    return copied;
}
