#pragma once
// How the Flash player gets its files: from a finished background load
// (names beginning with "/"), from a Flash asset already loaded by the asset
// manager, or straight from the engine file system. Every path goes through
// the engine file system, whose mounts refuse paths that climb out of them.
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "platform/flash/flash_kit.h"
#include "storage/fs/file_stream.h"
#include "ui/flash_asset_handler.h"

#include <memory>
#include <vector>

// The player's file interface over an engine file stream.
class CScaleformStreamFile : public FlashKit::File {
public:
    // Opens the path (at most 259 characters; longer paths open nothing).
    explicit CScaleformStreamFile(const char* path);
    ~CScaleformStreamFile() override = default;

    const char* GetFilePath() override { return m_path.c_str(); }
    bool IsValid() override { return m_bOpen; }
    bool IsWritable() override { return false; }
    i64 Tell() override { return i64(m_stream.GetPosition()); }
    i64 GetLength() override { return i64(m_stream.GetSize()); }
    i32 GetErrorCode() override { return 0; }
    i32 Write(const u8* buffer, i32 n) override;
    i32 Read(u8* buffer, i32 n) override;
    i32 SkipBytes(i32 n) override;
    i32 BytesAvailable() override { return i32(GetLength() - Tell()); }
    bool Flush() override { return true; }
    i64 Seek(i64 offset, i32 origin) override;
    bool ChangeSize(i32) override { return false; }
    i32 CopyFromStream(FlashKit::File*, i32) override { return -1; }
    bool Close() override;

private:
    CFileStream m_stream;
    CFixedString<260> m_path;
    bool m_bOpen = false;
};

// The player's memory file over bytes another object owns; the owner is
// held until the player lets the file go.
template <class Owner>
class TScaleformOwningMemoryFile final : public FlashKit::MemoryFile {
public:
    TScaleformOwningMemoryFile(const char* url, const Pointer<Owner>& owner, const u8* data, i32 size)
        : MemoryFile(url, data, size), m_owner(owner) {}
    ~TScaleformOwningMemoryFile() override { m_owner.Reset(); }
    const Pointer<Owner>& GetOwner() const { return m_owner; }

private:
    Pointer<Owner> m_owner;
};

// One file read in the background for the player, handed over under its
// name.
struct SScaleformBackgroundLoad {
    enum EState : u32 {
        STATE_IDLE = 0,
        STATE_START = 1,
        STATE_OPENING = 2,
        STATE_SIZE = 3,
        STATE_READING = 4,
        STATE_COMPLETE = 5,
        STATE_REFUSED = 6,
        STATE_FAILED = 7,
    };
    using Callback = Delegate<void(const char* name, bool success)>;

    CFixedString<260> source;  // cleared once the request starts
    CFixedString<260> name;    // begins with "/"
    std::vector<Callback> callbacks;
    Pointer<IFileHandle> file;
    Pointer<IFileRequest> operation;
    Pointer<CScaleformMemoryBlock> data;
    u32 state = STATE_IDLE;

    // Back to idle with empty names and no data.
    void Reset();
};

// One step of an entry's load; every frame for every entry.
void UpdateBackgroundLoad(SScaleformBackgroundLoad& entry);

// The entries in creation order. The pump and the player's opens may run on
// different threads: every access is under the list's lock.
class CScaleformBackgroundLoads {
public:
    CScaleformBackgroundLoads() = default;
    ~CScaleformBackgroundLoads() { Clear(); }
    CScaleformBackgroundLoads(const CScaleformBackgroundLoads&) = delete;
    CScaleformBackgroundLoads& operator=(const CScaleformBackgroundLoads&) = delete;

    // A new entry in the start state; false for an empty source or a name
    // that does not begin with "/" (the player asks for such names only).
    bool Add(const char* source, const char* name, const SScaleformBackgroundLoad::Callback& callback = {});
    // One step of every entry; an entry that ended refused or failed is
    // removed at once, and the entry after it still gets its step.
    void Pump();
    // The data of the first entry of that name, which leaves the list; empty
    // (found false) when no entry has it.
    Pointer<CScaleformMemoryBlock> Take(const char* name, bool* found);
    u32 GetCount();
    // The state of the entry at index, or idle beyond the count.
    u32 GetState(u32 index);
    // Drops every entry; no callback is called.
    void Clear();

private:
    CMutex m_lock;
    std::vector<std::unique_ptr<SScaleformBackgroundLoad>> m_entries;
};

// The player's file opener: background loads, then loaded Flash assets,
// then the file system.
class CScaleformFileOpener : public FlashKit::FileOpener {
public:
    explicit CScaleformFileOpener(CScaleformBackgroundLoads* loads = nullptr) : m_pLoads(loads) {}
    FlashKit::File* OpenFile(const char* url) override;
    void SetBackgroundLoads(CScaleformBackgroundLoads* loads) { m_pLoads = loads; }

private:
    CScaleformBackgroundLoads* m_pLoads;
};
