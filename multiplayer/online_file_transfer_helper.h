#pragma once
// Whole-file transfers between memory and the online user storage for
// callers that want one completion call instead of polling. A caller fills
// a request, starts its first file request (or lets the helper's Start*
// do it on the entry in place) and hands it over; every frame the helper
// polls the entries in order, follows a successful existence check with
// the read, calls the caller's delegate once with the final status and
// forgets the entry.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "storage/fs/file_types.h"

// Called once with the final status (the file system's codes: 0 done, 1 no
// such file, ...) and the bytes the last file request moved, so that a
// reader can tell a whole file from a short one.
using FileTransferDelegate = Delegate<void(u32 status, u64 transferred)>;

struct FileTransferRequest {
    enum EState : u32 { kNone = 0, kChecking = 1, kReading = 2, kWriting = 3, kFinished = 4 };

    u32 m_uCaller = 0;
    u32 m_uState = kNone;
    CFixedString<260> m_szPath;
    Pointer<IFileRequest> m_pRequest;
    SFileBuffer m_tBuffer;
    FileTransferDelegate m_tDone;
    u32 m_uFlags = 0;
};

class OnlineFileTransferHelper final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kCapacity = 32;

    OnlineFileTransferHelper() = default;
    ~OnlineFileTransferHelper() override;
    OnlineFileTransferHelper(const OnlineFileTransferHelper&) = delete;
    OnlineFileTransferHelper& operator=(const OnlineFileTransferHelper&) = delete;

    // The registered helper, or null.
    static OnlineFileTransferHelper* Find();

    // The request's first file request through the file system manager;
    // without a manager the request is one that already failed (9).
    static void StartCheck(FileTransferRequest& request);
    static void StartRead(FileTransferRequest& request);
    static void StartWrite(FileTransferRequest& request);

    // False, and nothing kept, when 32 requests are held.
    bool AddRequest(const FileTransferRequest& request);
    u32 GetCount() const { return m_uCount; }
    bool IsFull() const { return m_uCount >= kCapacity; }
    FileTransferRequest& GetEntry(u32 i) { return m_aEntries[i < kCapacity ? i : 0]; }
    const FileTransferRequest& GetEntry(u32 i) const { return m_aEntries[i < kCapacity ? i : 0]; }
    // Drops entry i (later ones move down); its delegate is not called.
    void RemoveAt(u32 i);

    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    void Shutdown() override {}

private:
    FileTransferRequest m_aEntries[kCapacity];
    u32 m_uCount = 0;
};
