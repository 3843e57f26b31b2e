/*
 * Brings up the heap manager, memory map, XML allocation hooks and thread map, in that order, and
 * later takes the heaps and hooks down. LoadSystemMaps registers the application heap before it
 * loads the memory map, and returns before installing the hooks if start-up has been marked as
 * failed by then. The allocation hook looks up its heap once and caches the result, found or not,
 * until loading or release clears the flag.
 */
#include "core/app/engine_maps.h"

#include "core/app/application.h"
#include "core/device/device.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/sysmap/memory_map.h"
#include "core/xml/xml_value.h"

#include <atomic>

namespace {
std::atomic<IAllocPool*> g_tempHeap{nullptr};
std::atomic<bool> g_tempLookedUp{false};
}  // namespace

void* XmlTempAlloc(size_t size) {
    if (!g_tempLookedUp.load(std::memory_order_acquire)) {
        HeapManager* hm = HeapManager::Instance();
        // Stored before the flag, so a thread that sees the flag set also sees this pointer.
        g_tempHeap.store(hm ? hm->FindHeap("Temp (Hi)") : nullptr, std::memory_order_release);
        g_tempLookedUp.store(true, std::memory_order_release);
    }
    return Mem::AllocArray(size, g_tempHeap.load(std::memory_order_acquire));
}

void XmlTempFree(void* p) {
    if (p) Mem::FreeArray(p);
}

namespace Engine {
const char* const kMemoryMapPath = "System/MemoryMap.xml";
const char* const kMemoryMapLowPath = "System/MemoryMapLow.xml";
const char* const kThreadMapPath = "System/ThreadMap.xml";

const char* MemoryMapPathForTier(unsigned tier) { return tier == Device::kTierLow ? kMemoryMapLowPath : kMemoryMapPath; }

void LoadSystemMaps(Application& app) {
    app.OnBeforeLoadMaps();
    HeapManager* hm = HeapManager::Create();
    bool registered = false;
    for (u32 i = 0; hm && i < hm->GetHeapCount(); ++i) registered |= hm->GetHeap(i) == &app.GetApplicationHeap();
    if (hm && !registered) hm->AddHeap(&app.GetApplicationHeap());
    app.GetMemoryMap().Load(MemoryMapPathForTier(Device::GetTier()));
    if (app.HasStartupFailed()) return;
    // An allocation made before the map was loaded may have cached a null heap; clearing the flag
    // makes the next one search again.
    g_tempLookedUp.store(false, std::memory_order_release);
    Xml::SetAllocationHooks(&XmlTempAlloc, &XmlTempFree);
    CThreadMapParser::Load(kThreadMapPath);
    app.SetMapsLoaded(1);
}

void ReleaseSystemMaps(Application& app) {
    // Documents read from now on must not reach the heaps going away.
    Xml::SetAllocationHooks(nullptr, nullptr);
    g_tempHeap.store(nullptr, std::memory_order_release);
    g_tempLookedUp.store(false, std::memory_order_release);
    app.GetMemoryMap().Clear(true);
    app.GetApplicationHeap().Release();
    if (HeapManager* hm = HeapManager::Instance()) {
        hm->RemoveHeap(&app.GetApplicationHeap());
        HeapManager::Destroy();
    }
}
}  // namespace Engine
