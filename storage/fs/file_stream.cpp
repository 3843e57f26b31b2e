/*
 * Turns the manager's asynchronous handles and requests into blocking calls: each operation issues
 * a request, waits for it and only then reads its result. The stream keeps its own position, hands
 * it to the handle as the offset of each transfer and moves it on by the bytes transferred.
 * FileBuffer builds on this by reading a whole file through a temporary stream into an array it
 * owns.
 */
#include "storage/fs/file_stream.h"

#include "storage/fs/file_system_manager.h"

#include <new>

bool CFileStream::Open(const char* path, u32 mode) {
    Close();
    FileSystemManager* fsm = FileSystemManager::Get();
    if (!fsm) return false;
    Pointer<IFileHandle> handle;
    switch (mode) {
        case MODE_READ: fsm->OpenRead(handle, path); break;
        case MODE_WRITE: fsm->OpenWrite(handle, path, 0); break;
        case MODE_UPDATE: fsm->OpenUpdate(handle, path, 0); break;
        default: return false;
    }
    if (!handle) return false;
    Pointer<IFileRequest> request;
    // The manager returns a handle before the file is open, so a non-null handle proves nothing.
    // Waiting on this request settles it, and m_tHandle is set only after FILE_OK, which is what
    // lets IsOpen test the handle alone.
    handle->QueryStatus(request, 0);
    if (!request) return false;
    request->Wait();
    m_uStatus = request->GetStatus();
    if (m_uStatus != FILE_OK) return false;
    m_tHandle = handle;
    m_uPosition = 0;
    return true;
}

void CFileStream::Close() {
    m_tHandle.Reset();
    m_uPosition = 0;
}

// The position moves by what was really transferred, whatever the status: at 100, a read of 50
// that yields 20 leaves it at 120 and sets moved to 20.
u32 CFileStream::Transfer(void* data, u64 count, u64* moved, bool writing) {
    if (moved) *moved = 0;
    if (!m_tHandle) return m_uStatus = FILE_NOT_OPENED;
    SFileBuffer b;
    b.pData = data;
    b.uSize = count;
    Pointer<IFileRequest> request;
    if (writing)
        m_tHandle->Write(request, b, 0, m_uPosition, count);
    else
        m_tHandle->Read(request, b, 0, m_uPosition, count);
    request->Wait();
    m_uStatus = request->GetStatus();
    const u64 n = request->GetTransferred();
    m_uPosition += n;
    if (moved) *moved = n;
    return m_uStatus;
}

u32 CFileStream::Read(void* destination, u64 count, u64* countRead) {
    return Transfer(destination, count, countRead, false);
}

u32 CFileStream::Write(const void* source, u64 count, u64* countWritten) {
    return Transfer(const_cast<void*>(source), count, countWritten, true);
}

// A target before the start is refused and the position kept; one past the end is accepted. In a
// file of 100 bytes, -30 from the end gives 70, while -130 gives -30 and fails. Seeking from the
// end waits on a size request.
bool CFileStream::Seek(u32 origin, i64 offset) {
    i64 base = 0;
    switch (origin) {
        case SEEK_FROM_START: base = 0; break;
        case SEEK_FROM_CURRENT: base = i64(m_uPosition); break;
        case SEEK_FROM_END: base = i64(GetSize()); break;
        default: return false;
    }
    if (base + offset < 0) return false;
    m_uPosition = u64(base + offset);
    return true;
}

// Blocks on an info request. The answer is 0 for a closed stream and a failed request as well as
// for an empty file.
u64 CFileStream::GetSize() {
    if (!m_tHandle) return 0;
    Pointer<IFileRequest> request;
    m_tHandle->GetInfo(request, 0);
    request->Wait();
    return request->GetStatus() == FILE_OK ? request->GetSize() : 0;
}

u32 FileBuffer::Load(const char* path, u32 mode, u64 maxBytes) {
    Free();
    CFileStream stream;
    if (!stream.Open(path, mode == 0 ? CFileStream::MODE_READ : mode)) return 2;
    const u64 size = stream.GetSize();
    if (maxBytes != 0 && size > maxBytes) return FILE_READ_FAILED;
    // At least one byte is allocated, so an empty file loads with a non-null pointer and size 0.
    u8* data = new (std::nothrow) u8[size ? size : 1];
    if (!data) return FILE_FAILED;
    u64 got = 0;
    const u32 status = size ? stream.Read(data, size, &got) : FILE_OK;
    // A read that ends with FILE_OK but falls short of the size also fails. The members are set
    // only after a full read, so a failed Load leaves the buffer empty.
    if (status != FILE_OK || got != size) {
        delete[] data;
        return status != FILE_OK ? status : FILE_READ_FAILED;
    }
    m_pData = data;
    m_uSize = size;
    return 0;
}

void FileBuffer::Free() {
    delete[] m_pData;
    m_pData = nullptr;
    m_uSize = 0;
}
