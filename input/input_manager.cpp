#include "input/input_manager.h"

#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"

#include <new>

namespace {
CInputManager* g_pManager = nullptr;
}

CInputManager* CInputManager::Create(IAllocPool* heap) {
    if (g_pManager) return g_pManager;
    void* block = heap ? heap->Alloc(sizeof(CInputManager), Mem::kMinAlignment, 0, 0, "input manager")
                       : Mem::Alloc(sizeof(CInputManager));
    if (!block) return nullptr;
    g_pManager = new (block) CInputManager(heap);
    // A manager installed by someone else (a test, a tool) keeps the frame.
    if (!InputService::IsInstalled()) InputService::Set(g_pManager);
    return g_pManager;
}

CInputManager* CInputManager::Get() { return g_pManager; }

void CInputManager::Destroy() {
    CInputManager* manager = g_pManager;
    if (!manager) return;
    if (&InputService::Get() == manager) InputService::Set(nullptr);
    g_pManager = nullptr;
    IAllocPool* heap = manager->m_pHeap;
    manager->~CInputManager();
    if (heap)
        heap->Free(manager, 0, 0, "input manager");
    else
        Mem::Free(manager);
}

bool CInputManager::RegisterPlugin(const char* name) {
    if (m_uPluginCount >= kMaxPlugins) return false;
    m_apPlugins[m_uPluginCount++] = name;
    return true;
}
