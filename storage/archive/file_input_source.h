#pragma once
// Compressed bytes for an inflate stream, pulled from an open file from a
// start offset on.
#include "core/stream/binary_stream.h"
#include "storage/fs/file_types.h"

class CFileInputSource : public IInputStream {
public:
    CFileInputSource() = default;
    CFileInputSource(const Pointer<IFileHandle>& file, u64 start) : m_file(file), m_start(start) {}
    ~CFileInputSource() override = default;

    // Reads at start + consumed and waits. Without a file: 61 (short);
    // a read that failed: 5 (corrupt); else 0.
    u32 Read(void* destination, u64 count, u64* countRead) override;

    u64 GetConsumed() const { return m_consumed; }

protected:
    Pointer<IFileHandle> m_file;
    u64 m_start = 0;
    u64 m_consumed = 0;
};
