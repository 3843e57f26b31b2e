/*
 * Serves the player's files from finished background loads, from Flash assets held by the asset
 * manager, or from a file stream, tried in that order. A background load is a small state machine:
 * Add queues it, each Pump moves it on by one step, and OpenFile collects the finished block
 * through Take, which removes the entry. One lock guards the list, and callbacks run inside Pump
 * while it is held.
 */
#include "ui/flash/flash_file_opener.h"

#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"

#include <climits>
#include <cstring>

// ---------------------------------------------------------------- stream file

CScaleformStreamFile::CScaleformStreamFile(const char* path) {
    // An over-long path leaves the stream unopened; it is not cut and tried.
    if (!path || std::strlen(path) > 259) return;
    m_path.Assign(path);
    m_bOpen = m_stream.Open(path, CFileStream::MODE_READ);
}

i32 CScaleformStreamFile::Write(const u8* buffer, i32 n) {
    // A negative count must be stopped before the cast to u64, which would make it a huge length.
    // A null buffer passes only with a count of 0.
    if (n < 0 || (!buffer && n)) return -1;
    u64 done = 0;
    if (m_stream.Write(buffer, u64(n), &done) != FILE_OK) return -1;
    return i32(done);
}

i32 CScaleformStreamFile::Read(u8* buffer, i32 n) {
    // Bad arguments, a failed read and the end of the file all give 0, unlike Write, which reports
    // failure as -1.
    if (n <= 0 || !buffer) return 0;
    u64 done = 0;
    if (m_stream.Read(buffer, u64(n), &done) != FILE_OK) return 0;
    return i32(done);
}

i32 CScaleformStreamFile::SkipBytes(i32 n) {
    const i64 position = Tell();
    const i64 length = GetLength();
    // In a file of 100 bytes at position 90, skipping 5 moves to 95 and gives 5, while skipping 20
    // stops at the end and gives 10, the distance really moved.
    if (position + i64(n) < length) {
        m_stream.Seek(CFileStream::SEEK_FROM_CURRENT, n);
        return n;
    }
    m_stream.Seek(CFileStream::SEEK_FROM_END, 0);
    return i32(Tell() - position);
}

i64 CScaleformStreamFile::Seek(i64 offset, i32 origin) {
    // The engine stream refuses origins it does not know; the position it
    // then reports is the answer.
    const u32 engineOrigin = origin >= 0 && origin <= 2 ? u32(origin) : 0x7FFFFFFFu;
    m_stream.Seek(engineOrigin, offset);
    return Tell();
}

bool CScaleformStreamFile::Close() {
    m_stream.Close();
    return true;
}

// ---------------------------------------------------------------- background loads

void SScaleformBackgroundLoad::Reset() {
    source.Assign("");
    name.Assign("");
    callbacks.clear();
    file.Reset();
    operation.Reset();
    data.Reset();
    state = STATE_IDLE;
}

namespace {

// Every ending of a load comes through here. The callbacks run last, when the state is final, the
// requests are let go and a failed load's data is dropped; after a success the data stays for
// Take.
void Finish(SScaleformBackgroundLoad& entry, u32 state, bool success) {
    entry.state = state;
    entry.file.Reset();
    entry.operation.Reset();
    if (!success) entry.data.Reset();
    for (const SScaleformBackgroundLoad::Callback& cb : entry.callbacks)
        if (cb) cb(entry.name.c_str(), success);
}

}  // namespace

// Does one step per call and does not block, so a load needs at least four calls: open, ask for
// the size, start the read, check the read. An entry in any other state is left as it is.
void UpdateBackgroundLoad(SScaleformBackgroundLoad& entry) {
    using E = SScaleformBackgroundLoad;
    switch (entry.state) {
        case E::STATE_START: {
            FileSystemManager* fsm = FileSystemManager::Get();
            if (fsm) fsm->OpenRead(entry.file, entry.source.c_str());
            entry.source.Assign("");
            if (entry.file) entry.file->QueryStatus(entry.operation, 0);
            // One test covers a missing file system, an open that gave no file and a status
            // request that was not made, since operation stays null in each case.
            if (!entry.operation) {
                Finish(entry, E::STATE_FAILED, false);
                return;
            }
            entry.state = E::STATE_OPENING;
            return;
        }
        case E::STATE_OPENING: {
            const u32 status = entry.operation->GetStatus();
            if (status == FILE_OK) {
                // The same operation field is used for each request in turn, so a null after the
                // call means that the new request was not made.
                entry.file->GetInfo(entry.operation, 0);
                entry.state = entry.operation ? u32(E::STATE_SIZE) : u32(E::STATE_FAILED);
                if (!entry.operation) Finish(entry, E::STATE_FAILED, false);
            } else if (status == FILE_NOT_OPENED) {
                Finish(entry, E::STATE_REFUSED, false);
            } else if (status != FILE_PENDING && status != 10 && status != 11 && status != 12) {
                Finish(entry, E::STATE_FAILED, false);
            }
            return;
        }
        case E::STATE_SIZE: {
            if (!entry.operation->IsComplete()) return;
            const u32 status = entry.operation->GetStatus();
            if (status == FILE_PENDING) return;
            if (status != FILE_OK) {
                Finish(entry, E::STATE_FAILED, false);
                return;
            }
            const u64 size = entry.operation->GetSize();
            entry.data = Pointer<CScaleformMemoryBlock>(new CScaleformMemoryBlock(FileSystemManager::GetHeap()));
            if (!entry.data->Allocate(size)) {
                Finish(entry, E::STATE_FAILED, false);
                return;
            }
            SFileBuffer buffer;
            // The read writes straight into the entry's block, so the block has to stay alive
            // until the operation is complete.
            buffer.pData = entry.data->GetBuffer();
            buffer.uSize = size;
            entry.file->Read(entry.operation, buffer, 0, 0, size);
            if (!entry.operation) {
                Finish(entry, E::STATE_FAILED, false);
                return;
            }
            entry.state = E::STATE_READING;
            return;
        }
        case E::STATE_READING: {
            if (!entry.operation->IsComplete()) return;
            // A read that came back short or failed would hand the player a
            // broken file: it fails instead.
            const bool whole = entry.operation->GetStatus() == FILE_OK &&
                               entry.operation->GetTransferred() == entry.data->GetSize();
            if (!whole) {
                Finish(entry, E::STATE_FAILED, false);
                return;
            }
            Finish(entry, E::STATE_COMPLETE, true);
            return;
        }
        default: return;
    }
}

bool CScaleformBackgroundLoads::Add(const char* source, const char* name,
                                    const SScaleformBackgroundLoad::Callback& callback) {
    // The leading slash is required because OpenFile looks among the loads only for names that
    // begin with one.
    if (!source || !*source || !name || name[0] != '/') return false;
    if (std::strlen(source) > 259 || std::strlen(name) > 259) return false;
    auto entry = std::make_unique<SScaleformBackgroundLoad>();
    entry->source.Assign(source);
    entry->name.Assign(name);
    if (callback) entry->callbacks.push_back(callback);
    entry->state = SScaleformBackgroundLoad::STATE_START;
    // The entry is built before the lock is taken, so the list is held just for the insertion.
    CScopedLock hold(m_lock);
    m_entries.push_back(std::move(entry));
    return true;
}

void CScaleformBackgroundLoads::Pump() {
    CScopedLock hold(m_lock);
    for (size_t i = 0; i < m_entries.size();) {
        UpdateBackgroundLoad(*m_entries[i]);
        const u32 state = m_entries[i]->state;
        if (state == SScaleformBackgroundLoad::STATE_REFUSED || state == SScaleformBackgroundLoad::STATE_FAILED) {
            // Erasing moves the next entry into slot i, so i stays put; stepping on would skip
            // that entry. Completed loads are not removed here but wait for Take.
            m_entries.erase(m_entries.begin() + long(i));
            continue;
        }
        ++i;
    }
}

// Hands out the first completed load of that name, in the order of adding. The found flag is
// separate from the result, so a caller can tell "no such load" from a load whose block is null.
Pointer<CScaleformMemoryBlock> CScaleformBackgroundLoads::Take(const char* name, bool* found) {
    if (found) *found = false;
    if (!name) return Pointer<CScaleformMemoryBlock>();
    CScopedLock hold(m_lock);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        SScaleformBackgroundLoad& e = *m_entries[i];
        // A load still reading would hand over a half-filled buffer.
        if (e.state != SScaleformBackgroundLoad::STATE_COMPLETE || std::strcmp(e.name.c_str(), name) != 0) continue;
        // Copied before the erase, which destroys the entry and with it the entry's own reference
        // to the block.
        Pointer<CScaleformMemoryBlock> data = e.data;
        m_entries.erase(m_entries.begin() + long(i));
        if (found) *found = true;
        return data;
    }
    return Pointer<CScaleformMemoryBlock>();
}

u32 CScaleformBackgroundLoads::GetCount() {
    CScopedLock hold(m_lock);
    return u32(m_entries.size());
}

u32 CScaleformBackgroundLoads::GetState(u32 index) {
    CScopedLock hold(m_lock);
    // An index past the end reads as idle. Entries shift when others are removed, so an index is
    // not a lasting handle to a load.
    return index < m_entries.size() ? m_entries[index]->state : u32(SScaleformBackgroundLoad::STATE_IDLE);
}

void CScaleformBackgroundLoads::Clear() {
    std::vector<std::unique_ptr<SScaleformBackgroundLoad>> gone;
    {
        CScopedLock hold(m_lock);
        // The list is emptied under the lock but the waiting happens after it is released, so a
        // slow read does not hold up other callers. The callbacks of dropped loads are not run.
        gone.swap(m_entries);
    }
    // A read still running goes on into the buffer its request was given:
    // the entry waits for it before the buffer is freed.
    for (auto& e : gone)
        if (e->operation && !e->operation->IsComplete()) e->operation->Wait();
}

// ---------------------------------------------------------------- file opener

namespace {
// A size above 2147483647 does not fit the player's signed length and becomes 0, an empty file
// instead of a negative length.
i32 KitSize(u64 size) { return size > u64(INT_MAX) ? 0 : i32(size); }
}  // namespace

FlashKit::File* CScaleformFileOpener::OpenFile(const char* url) {
    if (!url) return nullptr;
    if (url[0] == '/' && m_pLoads) {
        bool found = false;
        // Take removes the entry, so a second open of the same URL finds it only if it was loaded
        // again.
        Pointer<CScaleformMemoryBlock> data = m_pLoads->Take(url, &found);
        if (found) {
            const u8* bytes = data ? data->GetBuffer() : nullptr;
            const i32 size = data ? KitSize(data->GetSize()) : 0;
            // The file is given the block's pointer along with the raw bytes, because the entry
            // that held the block is already gone.
            return new TScaleformOwningMemoryFile<CScaleformMemoryBlock>(url, data, bytes, size);
        }
    }
    if (*url && CAssetManager::Exists()) {
        if (Pointer<CAsset> record = CAssetManager::Get()->LookupAsset(url)) {
            Pointer<IResource> data = record->GetData();
            // The type is checked before the static_cast below; a record of another type falls
            // through to the file stream.
            if (data && IsKindOf(data->GetTypeInfo(), HashName("CScaleformSwfFileResource"))) {
                Pointer<CScaleformSwfFileResource> swf(static_cast<CScaleformSwfFileResource*>(data.Get()));
                const Pointer<CScaleformMemoryBlock>& block = swf->GetBlock();
                const u8* bytes = block ? block->GetBuffer() : nullptr;
                const i32 size = block ? KitSize(block->GetSize()) : 0;
                return new TScaleformOwningMemoryFile<CScaleformSwfFileResource>(url, swf, bytes, size);
            }
        }
    }
    // A stream file is returned even when its path did not open, so a null result means only that
    // url was null.
    return new CScaleformStreamFile(url);
}
