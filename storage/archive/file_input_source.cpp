/*
 * Feeds file bytes to a stream through blocking reads; m_consumed advances by the bytes
 * transferred, even when the read fails, so the next call continues from there.
 */
#include "storage/archive/file_input_source.h"

u32 CFileInputSource::Read(void* destination, u64 count, u64* countRead) {
    if (countRead) *countRead = 0;
    if (!m_file) return STREAM_SHORT;
    Pointer<IFileRequest> read;
    m_file->Read(read, SFileBuffer{destination, count}, 0, m_start + m_consumed, count);
    if (!read) return STREAM_CORRUPT;
    read->Wait();
    const u64 n = read->GetTransferred();
    m_consumed += n;
    if (countRead) *countRead = n;
    const u32 status = read->GetStatus();
    return status == FILE_OK || status == 2 ? u32(STREAM_OK) : u32(STREAM_CORRUPT);
}
