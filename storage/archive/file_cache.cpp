/*
 * Holds a file in one aligned image that separate block reads fill. Load returns while those reads
 * may still be running, so a caller passes WaitRange for the bytes it needs before touching the
 * image, and ends with Release. Each block points at its own slice of the image and owns none of
 * it.
 */
#include "storage/archive/file_cache.h"

#include "core/memory/mem.h"
#include "storage/fs/file_system_manager.h"

#include <new>

namespace FileCache {

SFileCacheRecord* Load(const char* path, u64 size, u32 /*flags*/) {
    if (path == nullptr || size == 0) return nullptr;
    Pointer<IFileHandle> file;
    FileSystemManager::Get()->OpenRead(file, path);
    if (!file) return nullptr;
    // Opens complete later: ask once, so that a file that does not open
    // gives no record.
    Pointer<IFileRequest> query;
    file->QueryStatus(query, 0);
    if (!query) return nullptr;
    query->Wait();
    if (query->GetStatus() != FILE_OK) return nullptr;

    // A size of 0x20001 rounds to 0x40000, which makes two blocks.
    const u64 rounded = RoundedSize(size);
    const u64 count = rounded >> kArchiveBlockShift;
    if (count > 0xFFFFFFFFu || rounded != size_t(rounded)) return nullptr;
    void* recordMemory = Mem::Alloc(sizeof(SFileCacheRecord), ALLOC_HIGH);
    u8* image = static_cast<u8*>(Mem::AllocAligned(size_t(rounded), 64, ALLOC_TOP));
    void* blockMemory = Mem::AllocArrayEx(size_t(count) * sizeof(SArchiveBlock), ALLOC_HIGH);
    // The three allocations are tested together, and no constructor has run yet, so giving back
    // the raw memory is enough.
    if (recordMemory == nullptr || image == nullptr || blockMemory == nullptr) {
        if (recordMemory) Mem::Free(recordMemory);
        if (image) Mem::FreeArray(image);
        if (blockMemory) Mem::FreeArray(blockMemory);
        return nullptr;
    }

    SFileCacheRecord* record = new (recordMemory) SFileCacheRecord;
    record->blocks = static_cast<SArchiveBlock*>(blockMemory);
    record->blockCount = u32(count);
    record->image = image;
    record->fileSize = size;
    for (u32 i = 0; i < record->blockCount; ++i) {
        // The array is raw memory: each block is constructed in place, and Release runs the
        // destructors by hand.
        SArchiveBlock* block = new (&record->blocks[i]) SArchiveBlock;
        const u64 start = u64(i) << kArchiveBlockShift;
        block->buffer.pData = image + start;
        // The last block may be shorter: for size 0x20001, block 1 covers one byte.
        block->buffer.uSize = size - start < kArchiveBlockSize ? size - start : kArchiveBlockSize;
    }
    record->file = file;

    // Each fetch moves offset and remaining on, so the blocks must be fetched in index order to
    // match their slices.
    u64 offset = 0, remaining = size;
    for (u32 i = 0; i < record->blockCount; ++i)
        FetchArchiveBlock(record->file.Get(), record->blocks[i], offset, remaining);
    return record;
}

void Release(SFileCacheRecord* record) {
    if (record == nullptr) return;
    // Every read must have finished before its buffer goes.
    for (u32 i = record->blockCount; i-- > 0;) record->blocks[i].Drain();
    Mem::FreeArray(record->image);
    for (u32 i = record->blockCount; i-- > 0;) record->blocks[i].~SArchiveBlock();
    Mem::FreeArray(record->blocks);
    // The destructor drops the file handle, after the blocks have dropped their requests.
    record->~SFileCacheRecord();
    Mem::Free(record);
}

bool WaitRange(SFileCacheRecord* record, u64 begin, u64 end) {
    if (record == nullptr || begin > end || end > record->fileSize) return false;
    if (begin == end) return true;
    const u64 first = begin >> kArchiveBlockShift;
    // `end` is exclusive: a range ending at 0x20000 needs only block 0. The empty range has
    // returned already, so the subtraction cannot wrap.
    const u64 last = (end - 1) >> kArchiveBlockShift;
    for (u64 b = first; b <= last; ++b)
        if (b >= record->blockCount || !record->blocks[b].WaitRead()) return false;
    return true;
}

}  // namespace FileCache
