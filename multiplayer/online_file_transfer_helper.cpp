#include "multiplayer/online_file_transfer_helper.h"

#include "multiplayer/registry_lookup.h"
#include "storage/fs/file_request.h"
#include "storage/fs/file_system_manager.h"

const RegistryTypeInfo OnlineFileTransferHelper::kKey{"OnlineFileTransferHelperRef_featureTypeInfo"};

namespace {

// Without a file system there is nothing to transfer: the request ends at
// once as failed, and the caller hears so through the usual status.
Pointer<IFileRequest> Failed(const SFileBuffer& buffer = SFileBuffer()) {
    return Pointer<IFileRequest>(new CCompletedFileRequest(FILE_FAILED, buffer));
}

void Finish(FileTransferRequest& e, u32 status) {
    const u64 moved = e.m_pRequest ? e.m_pRequest->GetTransferred() : 0;
    e.m_uState = FileTransferRequest::kFinished;
    e.m_pRequest.Reset();
    // A copy: the callee may hand over a new request, which can move the
    // table under this entry.
    const FileTransferDelegate done = e.m_tDone;
    if (done.IsBound()) done(status, moved);
}

}  // namespace

OnlineFileTransferHelper::~OnlineFileTransferHelper() {
    for (u32 i = 0; i < m_uCount; ++i) m_aEntries[i].m_pRequest.Reset();
    m_uCount = 0;
}

OnlineFileTransferHelper* OnlineFileTransferHelper::Find() {
    return MultiplayerRegistry::Feature<OnlineFileTransferHelper>();
}

void OnlineFileTransferHelper::StartCheck(FileTransferRequest& request) {
    Pointer<IFileRequest> r;
    if (FileSystemManager* files = FileSystemManager::Get()) files->Query(r, request.m_szPath.c_str(), request.m_uFlags);
    request.m_pRequest = r ? r : Failed();
    request.m_uState = FileTransferRequest::kChecking;
}

void OnlineFileTransferHelper::StartRead(FileTransferRequest& request) {
    Pointer<IFileRequest> r;
    if (FileSystemManager* files = FileSystemManager::Get())
        files->ReadFile(r, request.m_szPath.c_str(), request.m_tBuffer, request.m_uFlags, 0, request.m_tBuffer.uSize);
    request.m_pRequest = r ? r : Failed(request.m_tBuffer);
    request.m_uState = FileTransferRequest::kReading;
}

void OnlineFileTransferHelper::StartWrite(FileTransferRequest& request) {
    Pointer<IFileRequest> r;
    if (FileSystemManager* files = FileSystemManager::Get())
        files->WriteFile(r, request.m_szPath.c_str(), request.m_tBuffer, request.m_uFlags, 0, request.m_tBuffer.uSize);
    request.m_pRequest = r ? r : Failed(request.m_tBuffer);
    request.m_uState = FileTransferRequest::kWriting;
}

bool OnlineFileTransferHelper::AddRequest(const FileTransferRequest& request) {
    if (m_uCount >= kCapacity) return false;
    m_aEntries[m_uCount++] = request;
    return true;
}

void OnlineFileTransferHelper::RemoveAt(u32 i) {
    if (i >= m_uCount) return;
    for (u32 j = i + 1; j < m_uCount; ++j) m_aEntries[j - 1] = m_aEntries[j];
    --m_uCount;
    m_aEntries[m_uCount] = FileTransferRequest();
}

void OnlineFileTransferHelper::Update(f32) {
    for (u32 i = 0; i < m_uCount;) {
        FileTransferRequest& e = m_aEntries[i];
        // The poll's own reference: a delegate that cancels the entry must
        // not free the request under this call.
        const Pointer<IFileRequest> held = e.m_pRequest;
        switch (e.m_uState) {
            case FileTransferRequest::kChecking:
                if (!held) {
                    Finish(e, FILE_FAILED);
                } else if (held->IsComplete()) {
                    const u32 status = held->GetStatus();
                    if (status == FILE_OK)
                        StartRead(e);  // polled from the next update on
                    else
                        Finish(e, status);
                }
                break;
            case FileTransferRequest::kReading:
            case FileTransferRequest::kWriting:
                if (!held)
                    Finish(e, FILE_FAILED);
                else if (held->IsComplete())
                    Finish(e, held->GetStatus());
                break;
            case FileTransferRequest::kFinished: break;
            default:
                // An entry nobody started cannot finish: it would hold its
                // place for ever.
                Finish(e, FILE_FAILED);
                break;
        }
        // The delegate may have removed entries (a cancel): look again at
        // whatever now stands at i.
        if (i < m_uCount && m_aEntries[i].m_uState == FileTransferRequest::kFinished)
            RemoveAt(i);
        else
            ++i;
    }
}
