#pragma once
// Sequential reading of a file of the virtual file system through a 256 KB
// block: the next 64 KB read is in flight while the caller consumes the
// current data.
//
// The caller's pattern: Ensure(count) for the bytes it wants (at most
// kMaxEnsure), copy them from GetCursor(), then SeekTo(position + count).
//
// The block holds two buffers: buffer 0 (the first 64 KB), where the
// caller reads, and buffer 1 (the rest), which reads fill ahead. When the
// cursor runs past buffer 0's data into buffer 1's, that data is copied
// down into buffer 0 and buffer 1 is filled again, so the bytes at the
// cursor are always contiguous up to 64 KB.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "storage/fs/file_types.h"

class IAllocPool;

class CBufferedFileReader {
public:
    static constexpr size_t kBlockSize = 0x40000;
    static constexpr size_t kReadSize = 0x10000;
    static constexpr size_t kMaxEnsure = 0x10000;
    static constexpr u64 kSeekAlignment = 256;
    static constexpr u64 kNone = ~u64(0);

    CBufferedFileReader(const char* path, IAllocPool* heap);
    ~CBufferedFileReader();
    CBufferedFileReader(const CBufferedFileReader&) = delete;
    CBufferedFileReader& operator=(const CBufferedFileReader&) = delete;

    // Starts reading at position (aligned down to 256 bytes for the file).
    // Not blocking while the size is still unknown: remembered for Ensure.
    void Seek(u64 position, bool blocking);
    // Moves the cursor, inside the buffered data when it can; clamps to the
    // file size. True when the cursor is now at the position.
    bool SeekTo(u64 position, bool blocking);
    // True when count bytes from the cursor are buffered (count at most
    // kMaxEnsure). Blocking waits for them or for the end of the file; with
    // failureCloses a failed read closes the reader.
    bool Ensure(size_t count, bool blocking, bool failureCloses);
    void Poll();
    void Close(bool blocking);

    bool IsOpen() const { return m_bOpen; }
    const u8* GetCursor() const { return m_pCursor; }
    // File position of the cursor.
    u64 GetPosition() const;
    u64 GetFileSize() const { return m_uFileSize; }
    // File offset of the data in the caller's buffer and the cursor's place
    // in it.
    u64 GetBufferOffset() const { return m_aBuffers[0].uFileOffset; }
    size_t GetCursorOffset() const { return m_pCursor ? size_t(m_pCursor - m_aBuffers[0].pData) : 0; }

    // Copies count bytes at the cursor and advances; blocking.
    bool Read(void* destination, size_t count);

private:
    struct SBuffer {
        u8* pData = nullptr;
        u64 uSize = 0;        // capacity
        u64 uFileOffset = 0;  // file offset of pData[0]
        u64 uValid = 0;       // bytes read into it
    };

    bool WaitForSize();
    void FinishRead();    // pollLock held
    void StartRead();     // pollLock held
    void CancelRead(bool wait);
    void ShiftDown();     // buffer 1's data becomes buffer 0's
    size_t Available() const;

    IAllocPool* m_pHeap;
    u8* m_pBlock = nullptr;
    SBuffer m_aBuffers[2];
    CMutex m_tStateLock;
    CMutex m_tPollLock;
    CFixedString<260> m_tPath;
    Pointer<IFileHandle> m_tFile;
    Pointer<IFileRequest> m_tReadRequest;
    Pointer<IFileRequest> m_tLastRequest;
    Pointer<IFileRequest> m_tSizeRequest;
    u8* m_pCursor = nullptr;
    u64 m_uFileSize = 0;
    u64 m_uRemaining = 0;
    u64 m_uReadLimit = kNone;
    u64 m_uPendingSeek = kNone;
    u64 m_uRequestedSize = 0;
    u32 m_uPriority = 0;
    u32 m_uFilledBuffer = 2;  // the buffer a read is filling; 2: none
    bool m_bOpen = false;
    bool m_bMore = false;
    bool m_bSizeKnown = false;
    bool m_bReadFailed = false;
};
