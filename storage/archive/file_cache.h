#pragma once
// A file read whole into one buffer: one read per 0x20000-byte block, all
// issued at once, so readers wait only for the blocks they need.
#include "storage/archive/block_cache.h"

struct SFileCacheRecord {
    SArchiveBlock* blocks = nullptr;
    u32 blockCount = 0;
    u8* image = nullptr;
    Pointer<IFileHandle> file;
    u64 fileSize = 0;
};

namespace FileCache {

// Rounds a size up to whole blocks (a multiple stays as it is).
inline u64 RoundedSize(u64 size) {
    return (size + kArchiveBlockSize - 1) & ~u64(kArchiveBlockSize - 1);
}

// Opens the file and starts every block read. Null when the file does not
// open, the size is 0 or memory runs out.
SFileCacheRecord* Load(const char* path, u64 size, u32 flags);

// Waits for every read, then frees the image and the record: memory that a
// running read writes into is never freed under it.
void Release(SFileCacheRecord* record);

// Waits for the blocks that hold bytes [begin, end) of the image; false when
// the range lies outside the file or one of those reads failed.
bool WaitRange(SFileCacheRecord* record, u64 begin, u64 end);

}  // namespace FileCache
