/*
 * Submits one archive as an asset batch and keeps the batch, so repeat calls do nothing until
 * Shutdown drops it.
 */
#include "hud/hud_system_standin.h"

#include "core/memory/heap_manager.h"

void CStandInHUDSystem::LoadCommonArchive() {
    if (m_batch || !CAssetManager::Exists()) return;
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    // m_batch stays empty here, so the state still reads -1 and a later call tries again.
    if (!batch) return;
    if (HeapManager* heaps = HeapManager::Instance()) batch->SetHeap(heaps->FindHeap("HUD"));
    batch->AddArchive(kCommonArchive, 0, nullptr);
    m_batch = Pointer<CAssetManager::CBatch>(batch.Get());
    CAssetManager::Get()->SubmitBatch(m_batch);
}
