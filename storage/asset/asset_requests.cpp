// Batch creators under their call names, asset paths, the manager's file
// requests and the request groups.
#include "core/memory/heap_manager.h"
#include "storage/archive/far_format.h"
#include "storage/asset/asset_manager.h"

#include <cstring>
#include <strings.h>

void CAssetManager::NewBatch(Pointer<CBatch>& out, IAllocPool* heap) {
    out.Reset();
    Pointer<CArchiveBatch> batch = CArchiveBatch::Create(heap);
    if (!batch) return;
    batch->SetResolveEntities(true);
    batch->SetSync(true);
    out = Pointer<CBatch>(batch.Get());
}

void CAssetManager::CreateBatch(Pointer<CBatch>& out, u8 option) {
    NewBatch(out, nullptr);
    if (out) out->SetResolveEntities(option != 0);
}

void CAssetManager::CreateBatch2(Pointer<CBatch>& out, u8 option) {
    out.Reset();
    Pointer<CAssetBatch> batch = CreateAssetBatch(option != 0);
    if (batch) out = Pointer<CBatch>(batch.Get());
}

void CAssetManager::RegisterFileRequest(SFileRequest* request, const char* path, u32 a, u32 b) {
    if (!request) return;
    CScopedLock hold(m_fileRequestLock);
    if (request->bLinked) return;  // a request is in the list once
    NormalisePath(path, request->path);
    request->a = a;
    request->b = b;
    request->pPrev = nullptr;
    request->pNext = m_pFileRequests;
    if (m_pFileRequests) m_pFileRequests->pPrev = request;
    m_pFileRequests = request;
    request->bLinked = true;
    ++m_uFileRequestCount;
}

void CAssetManager::UnregisterFileRequest(SFileRequest* request) {
    if (!request) return;
    CScopedLock hold(m_fileRequestLock);
    if (!request->bLinked) return;
    if (request->pPrev)
        request->pPrev->pNext = request->pNext;
    else
        m_pFileRequests = request->pNext;
    if (request->pNext) request->pNext->pPrev = request->pPrev;
    request->pNext = request->pPrev = nullptr;
    request->bLinked = false;
    --m_uFileRequestCount;
}

u32 CAssetManager::GetFileRequestCount() {
    CScopedLock hold(m_fileRequestLock);
    return m_uFileRequestCount;
}

// ---------------------------------------------------------------------------

CAssetRequestGroup::~CAssetRequestGroup() {
    // The completion calls into this object: it must have run or never run.
    if (m_tBatch) {
        m_tBatch->Cancel();
        m_tBatch->Wait();
    }
}

bool CAssetRequestGroup::AddPath(const char* path) {
    if (!path || !*path || m_uPathCount >= CAssetManager::kMaxItems) return false;
    CAssetManager::NormalisePath(path, m_aPaths[m_uPathCount++]);
    return true;
}

void CAssetRequestGroup::ClearPaths() { m_uPathCount = 0; }

Pointer<CGenericFileContainer> CAssetRequestGroup::FindFile(const char* name) {
    CAssetManager* manager = CAssetManager::Get();
    if (!manager || !name) return Pointer<CGenericFileContainer>();
    CFixedString<260> wanted;
    CAssetManager::NormalisePath(name, wanted);
    for (u32 i = 0; i < m_uPathCount; ++i)
        if (strcasecmp(m_aPaths[i].c_str(), wanted.c_str()) == 0) return manager->FindGenericFileDirect(wanted.c_str());
    return Pointer<CGenericFileContainer>();
}

bool CAssetRequestGroup::Load() {
    CAssetManager* manager = CAssetManager::Get();
    if (!manager || m_uPathCount == 0) return false;
    if (m_tBatch && !m_tBatch->IsFinished() && m_tBatch->GetState() == CAssetManager::STATE_SUBMITTED) return false;
    Pointer<CAssetManager::CBatch> batch;
    CAssetManager::CreateBatch2(batch, 0);
    if (!batch) return false;
    for (u32 i = 0; i < m_uPathCount; ++i) batch->AddLoose(m_aPaths[i].c_str());
    batch->SetCallback(CAssetManager::BatchCallback(this, &CAssetRequestGroup::Completed), 0);
    m_tBatch = batch;
    manager->SubmitBatch(batch);
    return true;
}

void CAssetRequestGroup::Completed(bool success, u32) { OnBatchLoaded(success); }
