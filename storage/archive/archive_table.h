#pragma once
// The archives open for loading, and the archive object: its header, its
// table of contents (entry names carrying the mount prefix) and, when asked,
// the whole file held in memory.
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "storage/archive/far_format.h"
#include "storage/fs/file_types.h"

#include <atomic>

struct SFileCacheRecord;

// Archive flags, copied from the batch item.
enum : u32 {
    ARCHIVE_IN_MEMORY = 1,
    ARCHIVE_ITEM = 4,
};

// Called with an archive's path as the archive closes, before its file goes:
// the archive file system installs itself here to let go of the file and
// finish the reads queued before the close.
using ArchiveCloseHook = void (*)(const char* archivePath);
void SetArchiveCloseHook(ArchiveCloseHook hook);

class CArchive {
public:
    static CArchive* Create(const char* name, const char* prefix, u32 flags);
    static void Destroy(CArchive* archive);

    // Reads the header and the table of contents once. Any read error,
    // version below 2, or a table that does not fit the file leaves the
    // archive unopened.
    void ReadContents();
    bool LoadIntoMemory();
    void Close();

    // The entry of that path (backslashes and letter case do not matter).
    const Far::SFarEntry* FindEntry(const char* path) const;

    bool IsOpened() const { return m_opened != 0; }
    bool IsContentsLoaded() const { return m_contentsLoaded != 0; }
    bool IsInMemory() const { return (m_flags & ARCHIVE_IN_MEMORY) != 0; }
    const char* GetPath() const { return m_path.c_str(); }
    const char* GetMountPrefix() const { return m_prefix.c_str(); }
    u32 GetFlags() const { return m_flags; }
    // Tells this archive apart from a later one at the same address.
    u64 GetSerial() const { return m_serial; }
    const Far::SFarHeader& GetHeader() const { return m_header; }
    u32 GetEntryCount() const { return m_contents.Count(); }
    const Far::SFarEntry& GetEntry(u32 i) const { return m_contents[i]; }
    SFileCacheRecord* GetFileCache() const { return m_pFileCache; }
    // The archive file as opened to read the contents; empty in memory.
    const Pointer<IFileHandle>& GetFile() const { return m_file; }
    const u8* GetImage() const { return m_pImage; }
    u64 GetFileSize() const { return m_fileSize; }
    // Why the last ReadContents did not open the archive (Ok when it did).
    Far::EStatus GetLastError() const { return m_lastError; }

private:
    friend class ArchiveTable;
    CArchive() = default;
    ~CArchive();
    bool ReadDeviceContents();
    bool ReadMemoryContents();
    bool TakeEntries(const u8* records);
    void ClearContents();

    Pointer<IFileHandle> m_file;
    CFixedString<260> m_path;
    Far::SFarHeader m_header;
    PodArray<Far::SFarEntry> m_contents;
    // Read without the read lock by threads that share the archive.
    std::atomic<u32> m_opened{0};
    std::atomic<u32> m_contentsLoaded{0};
    CFixedString<260> m_prefix;
    u32 m_flags = 0;
    const u8* m_pImage = nullptr;
    u64 m_fileSize = 0;
    SFileCacheRecord* m_pFileCache = nullptr;
    Far::EStatus m_lastError = Far::EStatus::Ok;
    u64 m_serial = 0;
    // The opens not yet closed (under the table lock): two loads of one
    // archive share it and the last close destroys it.
    u32 m_uOpens = 0;
    // Two holders may read the contents at once: one reads, the other waits.
    CMutex m_readLock;
};

class ArchiveTable {
public:
    static ArchiveTable* Create();
    static void Destroy();
    static ArchiveTable* Get();
    // Guards the table against the archive file system's searches.
    static CMutex& GetLock();

    // The open archive of that name, opened and entered when absent; null
    // when the file is not there. Every open is matched by a close.
    CArchive* Open(const char* name, const char* prefix, u32 flags);
    // Ends one open of the archive of that name; the last one takes it out
    // of the table and destroys it.
    void Close(const char* name);

    // Under the table lock: the first archive holding the path, with the
    // archive's serial and the entry's size when asked (read while the
    // archive cannot go).
    bool FindEntry(const char* path, CArchive*& archive, const Far::SFarEntry*& entry, u64* serial = nullptr,
                   u64* size = nullptr);

    // Under the table lock: the archive is still in the table.
    bool Contains(const CArchive* archive, u64 serial);
    // Under the table lock, for a stored entry of an archive still in the
    // table and read from the device (not held in memory): the archive file,
    // the entry's data start and size. The handle keeps the file open for a read that outlasts the
    // archive.
    bool HoldStoredEntry(const CArchive* archive, u64 serial, const Far::SFarEntry* entry, Pointer<IFileHandle>& file,
                        u64& dataStart, u64& size);

    u32 GetCount() const { return m_archives.Count(); }

private:
    ArchiveTable();
    ~ArchiveTable();
    CArchive* FindLocked(const char* name) const;

    PodArray<CArchive*> m_archives;
};

// Backslashes to slashes, at most N - 1 characters.
template <u32 N>
void CopySlashed(CFixedString<N>& out, const char* text) {
    out.Assign(text ? text : "");
    char* p = out.Buffer();
    for (u32 i = 0; i < out.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
}
