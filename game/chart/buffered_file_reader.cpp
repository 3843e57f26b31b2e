/*
 * Streams a file through asynchronous reads while the caller's cursor points straight into the
 * buffered bytes. The constructor asks for the file size; Seek settles it, allocates the block and
 * sets the cursor. After that each Poll, and each pass of Ensure, runs the same three steps under
 * the poll lock: take in a finished read, move buffer 1 down if the cursor has left buffer 0, and
 * start the next read. Seek and Close take the state lock before the poll lock, so new code must
 * nest them in that order.
 */
#include "game/chart/buffered_file_reader.h"

#include "game/chart/heap_block.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <cstring>

CBufferedFileReader::CBufferedFileReader(const char* path, IAllocPool* heap) : m_pHeap(heap) {
    m_tPath = path != nullptr ? path : "";
    m_aBuffers[0].uSize = kReadSize;
    // Room for 192 KB, but StartRead asks for at most 64 KB, so whatever lands here fits buffer 0
    // when ShiftDown copies it.
    m_aBuffers[1].uSize = kBlockSize - kReadSize;
    FileSystemManager* fsm = FileSystemManager::Get();
    if (fsm == nullptr || path == nullptr)
        return;
    fsm->OpenRead(m_tFile, m_tPath.c_str());
    if (!m_tFile)
        return;
    m_tFile->GetInfo(m_tSizeRequest, 0);
    // Open only provisionally: WaitForSize clears the flag if the size request fails.
    m_bOpen = bool(m_tSizeRequest);
}

CBufferedFileReader::~CBufferedFileReader() {
    // Waits for the running read, which would otherwise write into the block after it is freed
    // below.
    Close(true);
    if (m_tSizeRequest) {
        m_tSizeRequest->Cancel();
        m_tSizeRequest->Wait();
    }
    HeapBlock::Free(m_pBlock, m_pHeap);
}

bool CBufferedFileReader::WaitForSize() {
    if (m_bSizeKnown)
        return m_bOpen;
    if (!m_tSizeRequest)
        return false;
    m_tSizeRequest->Wait();
    if (m_tSizeRequest->GetStatus() == FILE_OK) {
        m_uFileSize = m_tSizeRequest->GetSize();
        m_bSizeKnown = true;
    } else {
        m_bOpen = false;
    }
    m_tSizeRequest.Reset();
    return m_bOpen;
}

// Holds even when the cursor has run into buffer 1, as the two buffers lie back to back in memory
// and their data follows on in the file.
u64 CBufferedFileReader::GetPosition() const {
    if (m_pCursor == nullptr)
        return 0;
    return m_aBuffers[0].uFileOffset + u64(m_pCursor - m_aBuffers[0].pData);
}

void CBufferedFileReader::CancelRead(bool wait) {
    CScopedLock lock(m_tPollLock);
    if (!m_tReadRequest)
        return;
    m_tReadRequest->Cancel();
    if (!wait)
        return;
    m_tReadRequest->Wait();
    m_tLastRequest = m_tReadRequest;
    m_tReadRequest.Reset();
    m_uFilledBuffer = 2;
}

void CBufferedFileReader::Seek(u64 position, bool blocking) {
    CScopedLock state(m_tStateLock);
    if (!m_bSizeKnown) {
        if (!blocking && m_tSizeRequest && !m_tSizeRequest->IsComplete()) {
            m_uPendingSeek = position;
            return;
        }
        if (!WaitForSize())
            return;
    }
    m_uPendingSeek = kNone;
    if (!m_bOpen)
        return;
    if (m_pBlock == nullptr) {
        m_pBlock = static_cast<u8*>(HeapBlock::Alloc(kBlockSize, m_pHeap));
        if (m_pBlock == nullptr) {
            m_bOpen = false;
            return;
        }
        m_aBuffers[0].pData = m_pBlock;
        m_aBuffers[1].pData = m_pBlock + kReadSize;
    }
    // The read in flight writes into the buffers: it must end first.
    CancelRead(true);
    position = std::min(position, m_uFileSize);
    // Position 1000 gives 768: reading starts there and the cursor is set 232 bytes into buffer 0,
    // ahead of any valid data until the read ends.
    const u64 aligned = position & ~(kSeekAlignment - 1);
    // StartRead derives its file offset from this count, so it must cover the file from the
    // aligned position, not from the requested one.
    m_uRemaining = m_uFileSize - aligned;
    m_bMore = true;
    m_bReadFailed = false;
    m_aBuffers[0].uFileOffset = aligned;
    m_aBuffers[0].uValid = 0;
    m_aBuffers[1].uFileOffset = aligned;
    m_aBuffers[1].uValid = 0;
    m_pCursor = m_aBuffers[0].pData + (position - aligned);
    Poll();
}

size_t CBufferedFileReader::Available() const {
    if (m_pCursor == nullptr)
        return 0;
    const SBuffer& b0 = m_aBuffers[0];
    const SBuffer& b1 = m_aBuffers[1];
    u64 total = b0.uValid;
    // Buffer 1 follows buffer 0 in memory: its data counts once buffer 0 is
    // full and the read into it is done.
    if (b0.uValid == b0.uSize && m_uFilledBuffer != 1 && b1.uValid != 0 && b1.uFileOffset == b0.uFileOffset + b0.uValid)
        total += b1.uValid;
    const u64 at = u64(m_pCursor - b0.pData);
    return at < total ? size_t(total - at) : 0;
}

void CBufferedFileReader::ShiftDown() {
    SBuffer& b0 = m_aBuffers[0];
    SBuffer& b1 = m_aBuffers[1];
    if (m_pCursor == nullptr || m_uFilledBuffer == 1 || b1.uValid == 0 || b0.uValid != b0.uSize ||
        b1.uFileOffset != b0.uFileOffset + b0.uValid)
        return;
    const u64 at = u64(m_pCursor - b0.pData);
    if (at < b0.uValid)
        return;
    std::memcpy(b0.pData, b1.pData, size_t(b1.uValid));
    b0.uFileOffset = b1.uFileOffset;
    b0.uValid = b1.uValid;
    b1.uValid = 0;
    // Same file position, new place: offset 65636 in the block becomes 100.
    m_pCursor = b0.pData + (at - b0.uSize);
}

void CBufferedFileReader::FinishRead() {
    if (!m_tReadRequest || !m_tReadRequest->IsComplete())
        return;
    const u32 status = m_tReadRequest->GetStatus();
    const u64 got = std::min(m_tReadRequest->GetTransferred(), m_uRequestedSize);
    m_tLastRequest = m_tReadRequest;
    m_tReadRequest.Reset();
    SBuffer& b = m_aBuffers[m_uFilledBuffer];
    m_uFilledBuffer = 2;
    if (status != FILE_OK) {
        m_bMore = false;
        m_bReadFailed = true;
        return;
    }
    b.uValid = got;
    // A read that comes back short ends the file here.
    if (got == 0 || got < m_uRequestedSize) {
        // Clearing the remainder keeps StartRead from asking past the real end, even if the
        // reported size was larger.
        m_uRemaining = 0;
        if (got == 0)
            m_bMore = false;
    }
}

void CBufferedFileReader::StartRead() {
    if (!m_bOpen || !m_bMore || m_tReadRequest || m_pBlock == nullptr)
        return;
    if (m_uRemaining == 0) {
        m_bMore = false;
        return;
    }
    // Buffer 1 is filled only behind a full buffer 0; otherwise its bytes would not follow on in
    // the file.
    u32 target = 2;
    if (m_aBuffers[0].uValid == 0)
        target = 0;
    else if (m_aBuffers[1].uValid == 0 && m_aBuffers[0].uValid == m_aBuffers[0].uSize)
        target = 1;
    if (target == 2)
        return;
    // With a 100000-byte file read from 0, the first read takes 65536 bytes and leaves 34464, so
    // the second starts at 100000 - 34464 = 65536.
    const u64 offset = m_uFileSize - m_uRemaining;
    if (offset >= m_uReadLimit)
        return;
    const u64 size = std::min<u64>(m_uRemaining, kReadSize);
    SBuffer& b = m_aBuffers[target];
    b.uFileOffset = offset;
    b.uValid = 0;
    SFileBuffer destination;
    destination.pData = b.pData;
    destination.uSize = size;
    m_tFile->Read(m_tReadRequest, destination, m_uPriority, offset, size);
    if (!m_tReadRequest) {
        m_bMore = false;
        m_bReadFailed = true;
        return;
    }
    m_uFilledBuffer = target;
    m_uRequestedSize = size;
    m_uRemaining -= size;
}

void CBufferedFileReader::Poll() {
    CScopedLock lock(m_tPollLock);
    FinishRead();
    ShiftDown();
    StartRead();
}

bool CBufferedFileReader::SeekTo(u64 position, bool blocking) {
    if (!m_bSizeKnown && !(blocking ? WaitForSize() : false)) {
        Seek(position, blocking);
        return m_pCursor != nullptr && m_uPendingSeek == kNone && GetPosition() == position;
    }
    position = std::min(position, m_uFileSize);
    if (m_pCursor != nullptr) {
        const SBuffer& b0 = m_aBuffers[0];
        const u64 bufferedEnd = GetPosition() + Available();
        // Going back works only as far as buffer 0's first byte; a target outside the buffered
        // range drops the buffers and reads afresh.
        if (position >= b0.uFileOffset && position <= std::max(bufferedEnd, b0.uFileOffset + b0.uValid)) {
            m_pCursor = b0.pData + (position - b0.uFileOffset);
            Poll();
            return true;
        }
    }
    Seek(position, blocking);
    return m_pCursor != nullptr && m_uPendingSeek == kNone && GetPosition() == position;
}

bool CBufferedFileReader::Ensure(size_t count, bool blocking, bool failureCloses) {
    if (m_uPendingSeek != kNone) {
        if (!blocking && m_tSizeRequest && !m_tSizeRequest->IsComplete())
            return false;
        Seek(m_uPendingSeek, true);
    }
    if (count > kMaxEnsure || m_pCursor == nullptr)
        return false;
    for (;;) {
        Pointer<IFileRequest> inFlight;
        {
            CScopedLock lock(m_tPollLock);
            FinishRead();
            ShiftDown();
            StartRead();
            if (Available() >= count)
                return true;
            if (m_bReadFailed && failureCloses)
                m_bOpen = false;
            if (!blocking || !m_bOpen || !m_tReadRequest)
                return false;
            // Keeps its own reference and waits outside the lock, so another thread's Poll may
            // collect or replace the request meanwhile; the loop then looks again.
            inFlight = m_tReadRequest;
        }
        inFlight->Wait();
    }
}

// Copies in pieces of at most 64 KB, the limit of Ensure: 150000 bytes go as 65536, 65536 and
// 18928. On failure the earlier pieces are already in destination and the cursor has moved past
// them.
bool CBufferedFileReader::Read(void* destination, size_t count) {
    u8* out = static_cast<u8*>(destination);
    while (count != 0) {
        const size_t piece = std::min(count, kMaxEnsure);
        if (!Ensure(piece, true, true))
            return false;
        std::memcpy(out, m_pCursor, piece);
        if (!SeekTo(GetPosition() + piece, true))
            return false;
        out += piece;
        count -= piece;
    }
    return true;
}

// Stops further reads but keeps the block, so Ensure can still answer from bytes already buffered.
void CBufferedFileReader::Close(bool blocking) {
    CScopedLock state(m_tStateLock);
    m_bOpen = false;
    CancelRead(blocking);
}
