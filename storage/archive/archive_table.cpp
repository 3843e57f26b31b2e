/*
 * Keeps the archives open for loading and finds the entry that a path names. Open shares or
 * creates an archive and counts the open; the contents arrive later, when a holder calls
 * ReadContents, which decodes them from the device or from the image in memory. Searches and
 * changes of the table go through one static lock, while slow work such as waiting for files and
 * closing is done outside it. Entry pointers point into the archive's contents, so users keep the
 * archive's serial beside them and check it before using them again.
 */
#include "storage/archive/archive_table.h"

#include "core/memory/mem.h"
#include "core/string/utf8_case.h"
#include "storage/fs/file_system_manager.h"
#include "storage/archive/file_cache.h"

#include <atomic>

#include <strings.h>

#include <cstring>
#include <new>

namespace {
std::atomic<ArchiveCloseHook> g_closeHook{nullptr};
}

void SetArchiveCloseHook(ArchiveCloseHook hook) { g_closeHook.store(hook); }

namespace {

ArchiveTable* s_pTable = nullptr;
// Starts at 1, so no archive made by Create has serial 0, the value of a serial not yet set.
std::atomic<u64> s_nextSerial{1};

// The letter case the asset keys and data paths fold (beyond ASCII too):
// a name asked for in that form finds the entry whatever case it was packed in.
bool SameFolded(const char* entry, const CFixedString<260>& foldedWanted) {
    // The table's entry is left as packed; folding works on a copy.
    CFixedString<260> folded(entry);
    CString::ToLower(folded);
    return folded.Length() == foldedWanted.Length() && std::strcmp(folded.c_str(), foldedWanted.c_str()) == 0;
}

// Waits for a request and tells whether it succeeded.
bool Finished(const Pointer<IFileRequest>& request, u32* status = nullptr) {
    // True means that a request was made and has ended. The outcome is in status, or for reads in
    // the transferred count, and callers test those themselves.
    if (!request) return false;
    request->Wait();
    if (status) *status = request->GetStatus();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CArchive* CArchive::Create(const char* name, const char* prefix, u32 flags) {
    if (name == nullptr || *name == '\0') return nullptr;
    CArchive* archive = new CArchive;
    CopySlashed(archive->m_path, name);
    CopySlashed(archive->m_prefix, prefix);
    archive->m_flags = flags;
    archive->m_serial = s_nextSerial.fetch_add(1);
    Pointer<IFileRequest> query;
    // Only asks whether the file is there. No header is read yet, so a damaged archive still gets
    // an object here and fails later in ReadContents.
    FileSystemManager::Get()->Query(query, archive->m_path.c_str(), 0);
    u32 status = 1;
    if (!Finished(query, &status) || status != 0) {
        delete archive;
        return nullptr;
    }
    return archive;
}

void CArchive::Destroy(CArchive* archive) {
    if (archive == nullptr) return;
    archive->Close();
    delete archive;
}

CArchive::~CArchive() {
    // Reached with a cache still held when Open deletes its own copy without Close. After Close
    // the pointer is null, so the cache is released once.
    if (m_pFileCache) FileCache::Release(m_pFileCache);
}

bool CArchive::LoadIntoMemory() {
    // Also false when the image is already held, so ReadMemoryContents tests the pointer before
    // calling this.
    if (m_pFileCache) return false;
    Pointer<IFileRequest> info;
    FileSystemManager::Get()->GetFileInfo(info, m_path.c_str(), 0);
    u32 status = 1;
    if (!Finished(info, &status) || status != 0) return false;
    const u64 size = info->GetSize();
    m_file.Reset();
    if (size == 0) return false;
    m_pFileCache = FileCache::Load(m_path.c_str(), size, m_flags);
    if (m_pFileCache == nullptr) return false;
    // The address is known now, but the bytes behind it may be used only after
    // FileCache::WaitRange has answered for their range.
    m_pImage = m_pFileCache->image;
    m_fileSize = size;
    return true;
}

void CArchive::ReadContents() {
    CScopedLock reading(m_readLock);
    // A second holder waits on the lock, then finds the flags set and leaves. After a failure both
    // flags are still 0, so a later call tries again.
    if (m_opened || m_contentsLoaded) return;
    const bool ok = IsInMemory() ? ReadMemoryContents() : ReadDeviceContents();
    if (!ok) {
        m_file.Reset();
        ClearContents();
        return;
    }
    m_lastError = Far::EStatus::Ok;
    // Set last: other threads read these flags without the read lock, and must not see them before
    // the contents are in place.
    m_opened = 1;
    m_contentsLoaded = 1;
}

bool CArchive::ReadMemoryContents() {
    // Set beforehand so that the early returns below report it; the decode steps then overwrite it
    // with their own result.
    m_lastError = Far::EStatus::ShortHeader;
    if (m_pFileCache == nullptr && !LoadIntoMemory()) return false;
    if (m_pFileCache == nullptr || m_pFileCache->blockCount == 0) return false;
    const u64 size = m_pFileCache->fileSize;
    // WaitRange takes a start and an end. A file shorter than a header is waited for only up to
    // its own size, and DecodeHeader gets that size to judge it.
    if (!FileCache::WaitRange(m_pFileCache, 0, size < Far::kHeaderSize ? size : Far::kHeaderSize)) return false;
    if ((m_lastError = Far::DecodeHeader(m_pImage, size_t(size), m_header)) != Far::EStatus::Ok) return false;
    if ((m_lastError = Far::CheckHeader(m_header, size)) != Far::EStatus::Ok) return false;
    // A failed block read under the table is a read error, not data.
    if (!FileCache::WaitRange(m_pFileCache, Far::kHeaderSize, Far::kHeaderSize + Far::ContentsLength(m_header))) {
        m_lastError = Far::EStatus::ShortContents;
        return false;
    }
    return TakeEntries(m_pImage + Far::kHeaderSize);
}

bool CArchive::ReadDeviceContents() {
    m_lastError = Far::EStatus::ShortHeader;
    FileSystemManager::Get()->OpenRead(m_file, m_path.c_str());
    if (!m_file) return false;

    Pointer<IFileRequest> info;
    m_file->GetInfo(info, 0);
    u32 status = 1;
    if (!Finished(info, &status) || status != 0) return false;
    m_fileSize = info->GetSize();

    u8 header[Far::kHeaderSize];
    Pointer<IFileRequest> read;
    m_file->Read(read, SFileBuffer{header, Far::kHeaderSize}, 0, 0, Far::kHeaderSize);
    if (!Finished(read, &status) || status != 0 || read->GetTransferred() != Far::kHeaderSize) return false;
    if ((m_lastError = Far::DecodeHeader(header, sizeof header, m_header)) != Far::EStatus::Ok) return false;
    // The entry count is believed only when its table fits in the file.
    if ((m_lastError = Far::CheckHeader(m_header, m_fileSize)) != Far::EStatus::Ok) return false;

    const u64 length = Far::ContentsLength(m_header);
    // The header checks have left Ok here, so the error for the table is set before any step that
    // can fail.
    m_lastError = Far::EStatus::ShortContents;
    // An empty table needs no read; with no entries the loop in TakeEntries never touches the null
    // pointer.
    if (length == 0) return TakeEntries(nullptr);
    u8* table = static_cast<u8*>(Mem::AllocArrayEx(size_t(length), ALLOC_HIGH));
    if (table == nullptr) return false;
    m_file->Read(read, SFileBuffer{table, length}, 0, Far::kHeaderSize, length);
    // Every byte of the table must have arrived; a status alone does not
    // reject a read that delivered all of it.
    bool ok = Finished(read) && read->GetTransferred() == length;
    if (ok) ok = TakeEntries(table);
    Mem::FreeArray(table);
    return ok;
}

bool CArchive::TakeEntries(const u8* records) {
    // Built apart and put in place under the table's lock: the archive is in
    // the table (and searched by other threads) while its contents load.
    const u32 count = m_header.entryCount;
    // Uses the allocator of m_contents, since the finished array is moved there.
    PodArray<Far::SFarEntry> entries(m_contents.Allocator());
    if (!entries.Reserve(count)) {
        ClearContents();
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Far::SFarEntry entry;
        m_lastError = Far::DecodeEntry(records + size_t(i) * Far::kEntrySize, m_header, m_fileSize, entry);
        if (m_lastError != Far::EStatus::Ok) {
            // One bad entry rejects the whole table: nothing of the partly built array is ever
            // visible to a search.
            ClearContents();
            return false;
        }
        // A separate buffer, because entry.name is the source of the new name as well as its
        // destination.
        char renamed[Far::kNameSize];
        Far::MakeEntryName(m_prefix.c_str(), entry.name, renamed);
        std::memcpy(entry.name, renamed, Far::kNameSize);
        entries.PushBack(entry);
    }
    // Works on the whole table, so it runs after the last entry is decoded. The test keeps
    // entries[0] from being taken of an empty array.
    if (count != 0) Far::BoundEntries(&entries[0], count, m_header, m_fileSize);
    CScopedLock hold(ArchiveTable::GetLock());
    m_contents = std::move(entries);
    return true;
}

void CArchive::ClearContents() {
    CScopedLock hold(ArchiveTable::GetLock());
    m_contents.Clear();
}

// The pointer leads into m_contents and is good only while those contents stay. Takes no lock
// itself; ArchiveTable::FindEntry holds the table lock around it.
const Far::SFarEntry* CArchive::FindEntry(const char* path) const {
    if (path == nullptr) return nullptr;
    CFixedString<260> wanted;
    CopySlashed(wanted, path);
    for (const Far::SFarEntry& entry : m_contents)
        if (strcasecmp(entry.name, wanted.c_str()) == 0) return &entry;
    // The second, slower pass is needed only for letters beyond ASCII, which strcasecmp may not
    // fold. A match from the first pass wins even if a folded match stands earlier in the table.
    if (!Utf8Case::HasNonAscii(wanted.c_str())) return nullptr;
    CString::ToLower(wanted);
    for (const Far::SFarEntry& entry : m_contents)
        if (Utf8Case::HasNonAscii(entry.name) && SameFolded(entry.name, wanted)) return &entry;
    return nullptr;
}

void CArchive::Close() {
    // The archive file system lets go of this file, and any read of it that
    // was queued before has finished when this returns.
    if (ArchiveCloseHook hook = g_closeHook.load()) hook(m_path.c_str());
    m_file.Reset();
    m_opened = 0;
    if (IsInMemory()) {
        if (m_pFileCache) {
            // Released after the hook has returned, because queued reads of an archive in memory
            // are served from this cache.
            FileCache::Release(m_pFileCache);
            m_pFileCache = nullptr;
        }
        m_pImage = nullptr;
        m_contentsLoaded = 0;
    }
}

// ---------------------------------------------------------------------------

CMutex& ArchiveTable::GetLock() {
    // Made on first use and independent of the table object, so it can be taken before Create and
    // after Destroy.
    static CMutex s_lock;
    return s_lock;
}

ArchiveTable* ArchiveTable::Create() {
    CScopedLock hold(GetLock());
    if (s_pTable == nullptr) s_pTable = new ArchiveTable;
    return s_pTable;
}

void ArchiveTable::Destroy() {
    ArchiveTable* table;
    {
        CScopedLock hold(GetLock());
        table = s_pTable;
        s_pTable = nullptr;
    }
    // Deleted outside the lock, since closing the archives runs the close hook, which waits for
    // queued reads. Archives go whatever their open counts are.
    delete table;
}

ArchiveTable* ArchiveTable::Get() { return s_pTable; }

ArchiveTable::ArchiveTable() { m_archives.Reserve(64); }

ArchiveTable::~ArchiveTable() {
    for (CArchive* archive : m_archives) CArchive::Destroy(archive);
    m_archives.Release();
}

CArchive* ArchiveTable::FindLocked(const char* name) const {
    for (CArchive* archive : m_archives)
        if (strcasecmp(archive->GetPath(), name) == 0) return archive;
    return nullptr;
}

CArchive* ArchiveTable::Open(const char* name, const char* prefix, u32 flags) {
    if (name == nullptr) return nullptr;
    CFixedString<260> path;
    CopySlashed(path, name);
    {
        CScopedLock hold(GetLock());
        if (CArchive* found = FindLocked(path.c_str())) {
            // An archive already open keeps the prefix and flags of its first open; those passed
            // now have no effect.
            ++found->m_uOpens;
            return found;
        }
    }
    // Made outside the lock (it waits for the device); another thread may
    // have entered the same archive meanwhile, and then that one is shared.
    CArchive* archive = CArchive::Create(path.c_str(), prefix, flags);
    if (archive == nullptr) return nullptr;
    // The result is not needed: if the load fails, ReadMemoryContents tries it again.
    if (flags & ARCHIVE_IN_MEMORY) archive->LoadIntoMemory();
    {
        CScopedLock hold(GetLock());
        if (CArchive* found = FindLocked(path.c_str())) {
            ++found->m_uOpens;
            // Never read, never seen by the file systems: no close hook.
            delete archive;
            return found;
        }
        archive->m_uOpens = 1;
        m_archives.PushBack(archive);
    }
    return archive;
}

void ArchiveTable::Close(const char* name) {
    if (name == nullptr) return;
    CFixedString<260> path;
    CopySlashed(path, name);
    CArchive* archive = nullptr;
    {
        // Searched under the lock: another thread may be changing the array.
        CScopedLock hold(GetLock());
        for (u32 i = 0; i < m_archives.Count(); ++i) {
            if (strcasecmp(m_archives[i]->GetPath(), path.c_str()) == 0) {
                // Opened twice, the count is 2: the first close makes it 1 and returns, the second
                // finds 1 and takes the archive out.
                if (m_archives[i]->m_uOpens > 1) {
                    --m_archives[i]->m_uOpens;
                    return;
                }
                archive = m_archives[i];
                m_archives.EraseAt(i);
                break;
            }
        }
    }
    // Out of the table first, so no new open finds it while it goes.
    CArchive::Destroy(archive);
}

bool ArchiveTable::FindEntry(const char* path, CArchive*& archive, const Far::SFarEntry*& entry, u64* serial,
                             u64* size) {
    CScopedLock hold(GetLock());
    // Archives are searched in array order, so when two hold the same path the earlier one
    // answers. One whose contents are not loaded has no entries to match.
    for (CArchive* a : m_archives) {
        if (const Far::SFarEntry* e = a->FindEntry(path)) {
            archive = a;
            entry = e;
            if (serial) *serial = a->GetSerial();
            if (size) *size = e->size;
            return true;
        }
    }
    return false;
}

bool ArchiveTable::Contains(const CArchive* archive, u64 serial) {
    CScopedLock hold(GetLock());
    // Only pointers from the table are followed; the caller's may be stale and is just compared.
    // If an archive with serial 3 is gone and one with serial 9 sits at its address, the serial
    // tells them apart.
    for (CArchive* a : m_archives)
        if (a == archive && a->GetSerial() == serial) return true;
    return false;
}

bool ArchiveTable::HoldStoredEntry(const CArchive* archive, u64 serial, const Far::SFarEntry* entry,
                                  Pointer<IFileHandle>& file, u64& dataStart, u64& size) {
    CScopedLock hold(GetLock());
    for (CArchive* a : m_archives) {
        if (a != archive || a->GetSerial() != serial) continue;
        // The entry may be looked at only now: the match above proves that its archive, and so the
        // memory it lies in, still exists.
        if (!entry->IsStored() || a->GetFileCache() != nullptr || !a->GetFile()) return false;
        file = a->GetFile();
        dataStart = Far::EntryDataStart(a->GetHeader(), *entry);
        size = entry->size;
        return true;
    }
    return false;
}
