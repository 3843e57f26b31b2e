#include "app/engine_maps.h"

#include "app/application.h"
#include "core/device/device.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/sysmap/memory_map.h"
#include "core/platformhooks/stdio_file.h"
#include "core/xml/xml_value.h"

#include <cstdio>

#include <atomic>

namespace {
std::atomic<IAllocPool*> g_tempHeap{nullptr};
std::atomic<bool> g_tempLookedUp{false};
}  // namespace

void* XmlTempAlloc(size_t size) {
    if (!g_tempLookedUp.load(std::memory_order_acquire)) {
        HeapManager* hm = HeapManager::Instance();
        g_tempHeap.store(hm ? hm->FindHeap("Temp (Hi)") : nullptr, std::memory_order_release);
        g_tempLookedUp.store(true, std::memory_order_release);
    }
    return Mem::AllocArray(size, g_tempHeap.load(std::memory_order_acquire));
}

void XmlTempFree(void* p) {
    if (p) Mem::FreeArray(p);
}

namespace {
// Blocks each heap of the map holds right after the map is built: the
// nested heaps' memory and the book-keeping of heaps that keep it outside.
constexpr u32 kMaxBaseline = 64;
size_t g_aBaseline[kMaxBaseline] = {};

void RecordBaseline(const CMemoryMap& map) {
    for (u32 i = 0; i < map.GetCount() && i < kMaxBaseline; ++i) {
        const SMemoryMapEntry& e = map.GetEntry(i);
        g_aBaseline[i] = e.heap ? e.heap->GetLiveAllocations() : 0;
    }
}

}  // namespace

namespace Engine {
const char* const kMemoryMapPath = "System/MemoryMap.xml";
const char* const kMemoryMapLowPath = "System/MemoryMapLow.xml";
const char* const kThreadMapPath = "System/ThreadMap.xml";

const char* MemoryMapPathForTier(unsigned tier) { return tier == Device::kTierLow ? kMemoryMapLowPath : kMemoryMapPath; }

const char* StartupFileProblem(const char* path, bool sizeLimited) {
    CStdioFile file;
    if (!file.Open(path, CStdioFile::kRead)) return CStdioFile::ErrorText(file.GetError());
    if (sizeLimited && file.GetSize() > kMaxSystemFileBytes) return "larger than the 4 MiB limit for start-up files";
    return nullptr;
}

void LoadSystemMaps(Application& app) {
    app.OnBeforeLoadMaps();
    HeapManager* hm = HeapManager::Create();
    bool registered = false;
    for (u32 i = 0; hm && i < hm->GetHeapCount(); ++i) registered |= hm->GetHeap(i) == &app.GetApplicationHeap();
    if (hm && !registered) hm->AddHeap(&app.GetApplicationHeap());
    const char* memoryMap = MemoryMapPathForTier(Device::GetTier());
    CMemoryMap& map = app.GetMemoryMap();
    map.Load(memoryMap);
    // Also for a map refused below: shutdown compares its heaps with this.
    RecordBaseline(map);
    if (app.IsDataRequired()) {
        // A map that builds nothing was missing or could not be read; one
        // whose heap could not be made leaves its users without it.
        if (map.GetCount() == 0) {
            const char* problem = StartupFileProblem(memoryMap);
            app.FailStartup(memoryMap, problem ? problem : "memory map is malformed or names no pool");
        } else if (map.GetFailedPools() != 0) {
            app.FailStartup(memoryMap, map.GetFailure());
        }
    }
    if (app.HasStartupFailed()) return;
    g_tempLookedUp.store(false, std::memory_order_release);
    Xml::SetAllocationHooks(&XmlTempAlloc, &XmlTempFree);
    CThreadMapParser::Load(kThreadMapPath);
    const CThreadMap* threads = CThreadMap::GetIfCreated();
    if (app.IsDataRequired() && (!threads || threads->GetCount() == 0)) {
        const char* problem = StartupFileProblem(kThreadMapPath);
        app.FailStartup(kThreadMapPath, problem ? problem : "thread map is malformed or names no thread");
        return;
    }
    app.SetMapsLoaded(1);
}

void ReleaseSystemMaps(Application& app) {
    // Every engine system is gone: a heap of the map holding more blocks
    // than when the map was built has leaked them.
    u32 leaked = 0;
    const CMemoryMap& map = app.GetMemoryMap();
    for (u32 i = 0; i < map.GetCount(); ++i) {
        const SMemoryMapEntry& e = map.GetEntry(i);
        if (!e.heap || e.dummy) continue;
        // The small heap serves every small block of the process, statics
        // made on first use included: its count says nothing of the engine's
        // leaks (the pool is kept for the process when blocks remain).
        if (HeapManager* hm = HeapManager::Instance(); hm && hm->GetSmallHeap() == e.heap) continue;
        const size_t base = i < kMaxBaseline ? g_aBaseline[i] : 0;
        const size_t blocks = e.heap->GetLiveAllocations();
        if (blocks > base) {
            std::fprintf(stderr, "engine: heap \"%s\" still holds %zu blocks at shutdown\n", e.heap->GetName(),
                         blocks - base);
            ++leaked;
        }
    }
    app.SetLeakedHeapCount(leaked);
    // Documents read from now on must not reach the heaps going away.
    Xml::SetAllocationHooks(nullptr, nullptr);
    g_tempHeap.store(nullptr, std::memory_order_release);
    g_tempLookedUp.store(false, std::memory_order_release);
    app.GetMemoryMap().Clear(true);
    app.GetApplicationHeap().Release();
    if (HeapManager* hm = HeapManager::Instance()) {
        hm->RemoveHeap(&app.GetApplicationHeap());
        // Another thread may be inside the manager's dispatch right now: a
        // kept one serves it from the system pool, no heap of the map.
        if (app.IsHeapManagerKept()) {
            hm->SetDefaultHeap(Mem::DefaultHeap());
            hm->SetDefaultGpuHeap(nullptr);
        } else {
            HeapManager::Destroy();
        }
    }
}
}  // namespace Engine
