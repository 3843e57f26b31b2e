// Operations of the asset batch classes that live with the payload and UI
// type registrations.
#include "storage/asset/asset_manager.h"

void CAssetManager::CBatch::Complete(bool success) {
    // The outcome before the finished flag: whoever polls IsFinished reads
    // the state next and must find it settled.
    if (success) {
        m_state.store(STATE_LOADED);
        m_successCount.fetch_add(1);
    }
    m_finished.store(1);
    m_done.Signal();
}

Pointer<CAssetLoose> CAssetLoose::Create(IAllocPool* heap) {
    return ResourceRegistry::Instance().Create<CAssetLoose>(heap);
}
