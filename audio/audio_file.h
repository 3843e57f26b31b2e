#pragma once
// Opening the sound engine's files through the engine's file system: the
// record hung on each descriptor, the pool the records live in, and the two
// I/O hooks (deferred and blocking) the engine reads through.
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "platform/sound/sound_memory.h"
#include "platform/sound/sound_types.h"
#include "storage/fs/file_types.h"

#include <atomic>

struct SAudioFileRecord {
    Pointer<IFileHandle> handle;
    CFixedString<260> name;
    std::atomic<u32> readsInFlight{0};
    Pointer<IFileRequest> openRequest;
    u8 ready = 0;
};

constexpr u32 kAudioFileRecords = 16;
// Put in the descriptor's custom-parameter size by the hooks.
constexpr u32 kAudioFileRecordMarker = 0x52454344u;

namespace AudioFiles {
// The record pool; made by the audio system's start, gone at its stop.
bool CreateRecordPool();
void DestroyRecordPool();
Snd::Memory::PoolId RecordPool();
u32 FreeRecords();
// Gives a record's references and block back and clears the descriptor.
void ReleaseRecord(Snd::SFileDesc& desc);
}  // namespace AudioFiles

// Opens path for the engine: 1 with a record in desc.pCustomParam, 2 when no
// handle (or no record) could be had, 31 for a null path.
i32 OpenAudioFile(const char* path, u32 openMode, Snd::SFileDesc& desc);

// The hook the engine streams through: opens finish on the engine's next
// call for the descriptor; reads run on the file system's threads.
class CAudioIOHookDeferred : public Snd::IIOHook {
public:
    // basePath ends with '/'; relative names are looked up below it.
    CAudioIOHookDeferred(const char* basePath, u32 deviceId, bool blocking = false);

    Snd::Result Open(const char* fileName, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen) override;
    Snd::Result Open(u32 fileId, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen) override;
    Snd::Result Poll(Snd::SFileDesc& desc, u32 waitMs) override;
    Snd::Result Read(Snd::SFileDesc& desc, Snd::SIOTransfer& transfer) override;
    void Update(Snd::SFileDesc& desc, Snd::SIOTransfer& transfer, u32 waitMs) override;
    Snd::Result Close(Snd::SFileDesc& desc) override;

    u32 GetDeviceId() const { return m_uDeviceId; }
    bool IsBlocking() const { return m_bBlocking; }
    // The full path a name resolves to; false when the name is unusable.
    bool Resolve(const char* fileName, CFixedString<260>& out) const;

private:
    Snd::Result OpenPath(const char* path, Snd::OpenMode mode, Snd::SFileDesc& desc, bool& syncOpen);

    CFixedString<260> m_tBasePath;
    u32 m_uDeviceId;
    bool m_bBlocking;
};

// The blocking hook beside it: opens and reads wait for their answer.
class CAudioIOHookBlocking : public CAudioIOHookDeferred {
public:
    CAudioIOHookBlocking(const char* basePath, u32 deviceId) : CAudioIOHookDeferred(basePath, deviceId, true) {}
};
