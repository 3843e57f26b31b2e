#pragma once
// Reading an archive file in blocks of 0x20000 bytes. The archive file
// system keeps a ring of eight such blocks with read-ahead; the file cache
// keeps one block per 0x20000 bytes of a file held whole in memory.
#include "core/base/types.h"
#include "storage/fs/file_types.h"

constexpr u32 kArchiveBlockSize = 0x20000;
constexpr u32 kArchiveBlockShift = 17;
constexpr u32 kArchiveRingBlocks = 8;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

struct SArchiveBlock {
    SFileBuffer buffer{};  // its part of the storage; size at most 0x20000
    u64 fileOffset = 0;
    u64 endOffset = 0;
    u32 state = 0;  // 0 empty, 1 read issued
    Pointer<IFileRequest> request;
    u32 blockNumber = kNoBlock;
    u64 length = 0;  // bytes asked of the read

    // Waits for the block's read. False when it failed or came back short:
    // the buffer then does not hold the file's bytes.
    bool WaitRead();
    // Waits for a read still running into the buffer, whatever its result.
    void Drain();
};

// Issues the read of `block` at offset (length min(remaining, 0x20000)) and
// moves offset and remaining on. Waits first for the block's previous read.
void FetchArchiveBlock(IFileHandle* file, SArchiveBlock& block, u64& offset, u64& remaining);

class CArchiveBlockCache {
public:
    CArchiveBlockCache();
    ~CArchiveBlockCache();
    CArchiveBlockCache(const CArchiveBlockCache&) = delete;
    CArchiveBlockCache& operator=(const CArchiveBlockCache&) = delete;

    // Another file empties every block; reads still running are drained
    // before a block is reused. Takes the file size from the handle.
    void SetFile(const Pointer<IFileHandle>& file);
    IFileHandle* GetFile() const { return m_file.Get(); }
    u64 GetFileSize() const { return m_fileSize; }

    // Copies up to size bytes from the file at offset, never past the file's
    // end. Sets `failed` when a block read failed; the bytes before it are
    // counted in the result.
    u64 Read(void* destination, u64 offset, u64 size, bool& failed);

private:
    void Empty(SArchiveBlock& block);
    u64 ReadDirect(u8* destination, u64 offset, u64 size);

    SArchiveBlock m_blocks[kArchiveRingBlocks];
    u8* m_pStorage = nullptr;
    Pointer<IFileHandle> m_file;
    u64 m_fileSize = 0;
    u32 m_lastBlock = kNoBlock;
};
