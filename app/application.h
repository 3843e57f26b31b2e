#pragma once
// The application object: owns the engine systems that belong to no one
// else and walks every engine system once per frame in a fixed order.
#include "core/base/types.h"
#include "core/memory/heap.h"
#include "core/overlay/overlay_message_queue.h"
#include "core/ref/ref_counted.h"
#include "core/sysmap/memory_map.h"
#include "core/time/frame_timer.h"
#include "core/time/time_value.h"
#include "online/time_provider.h"

#include "game/game.h"
class CDeviceLayer;
class FileSystemManager;
class IRenderDevice;
class IResource;

// An entry of the application's record table.
class IApplicationRecord {
public:
    virtual ~IApplicationRecord() = default;
};

class Application {
public:
    static constexpr u32 kMaxRecords = 16;

    // ticks: where the frame timer reads time; null for the system clock.
    explicit Application(ITickSource* ticks = nullptr);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Hooks around the maps, start-up and shutdown; nothing by default.
    virtual void OnBeforeLoadMaps() {}
    virtual void OnBeforeStartup() {}
    virtual void OnBeforeShutdown() {}
    virtual void OnShutdownFinished() {}
    // False puts the game object on its inactive update.
    virtual bool IsActive() { return true; }

    void Startup();
    void Shutdown();
    // One pass over the engine; nonzero asks for another frame.
    u32 Update(f32 step);
    // One frame of the Game Loop: 0 ends the loop.
    u32 Frame();

    // Listeners of the suspend and resume events; they run on the thread
    // that posts the event.
    void OnSuspended(u32 kind, u32 reserved, u32 value);
    void OnResumed(u32 kind, u32 reserved, u32 value);
    // Listeners of the pool lock and unlock events: one request each.
    void OnPoolsLocked(u32 kind, u32 reserved, u32 value);
    void OnPoolsUnlocked(u32 kind, u32 reserved, u32 value);

    CHeap& GetApplicationHeap() { return m_appHeap; }
    CMemoryMap& GetMemoryMap() { return m_memoryMap; }
    // The same, as event delegates (context word first, pointer-wide value).
    void OnSuspendedEvent(u32 context, u32 kind, u32 reserved, uptr value);
    void OnResumedEvent(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPoolsLockedEvent(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPoolsUnlockedEvent(u32 context, u32 kind, u32 reserved, uptr value);

    FrameTimer& GetFrameTimer() { return m_timer; }
    f32 GetLastFrameStep() const { return m_fLastFrameStep; }
    bool IsExitLatched() const { return m_uExitLatch != 0; }
    u32 GetMapsLoaded() const { return m_uMapsLoaded; }
    void SetMapsLoaded(u32 loaded) { m_uMapsLoaded = loaded; }
    bool HasStartupFailed() const { return m_uStartupFailed != 0; }
    void SetStartupFailed(u32 failed) { m_uStartupFailed = failed; }
    // When set, data the engine cannot run without (the system maps, the
    // render configuration, the engine archive) that is missing or damaged
    // fails start-up with one log line naming the file. The program sets it.
    void SetDataRequired(bool required) { m_bDataRequired = required; }
    // Called on the start-up thread right before the render thread starts,
    // after the steps that need no GL (the asset manager, the input plug-ins,
    // the handlers, the sound): the first step that needs the thread's GL
    // context. Null: none.
    void SetBeforeRenderingHook(void (*hook)()) { m_pfnBeforeRendering = hook; }
    bool IsDataRequired() const { return m_bDataRequired; }
    // When set, shutdown leaves the process's heap manager in place for the
    // threads that outlive the engine (the shell's, which allocate through it
    // until the process ends) instead of destroying it under them.
    void SetHeapManagerKept(bool kept) { m_bHeapManagerKept = kept; }
    bool IsHeapManagerKept() const { return m_bHeapManagerKept; }
    // Records the failure and reports it on stderr and log channel 2.
    void FailStartup(const char* file, const char* problem);
    // Heaps of the memory map that still held blocks when shutdown released
    // them (each is reported on stderr).
    u32 GetLeakedHeapCount() const { return m_uLeakedHeaps; }
    void SetLeakedHeapCount(u32 count) { m_uLeakedHeaps = count; }
    // While nonzero the running loop goes on even when the game wants to stop.
    void SetHoldCount(u32 count) { m_uHoldCount = count; }

    // The game object, held as a counted reference. Start-up makes the
    // default one through the resource registry.
    void SetGame(CGame* game);
    CGame* GetGame() const { return m_pGame.Get(); }
    IRenderDevice* GetRenderDevice() const { return m_pRenderDevice; }
    COverlayMessageQueue& GetOverlayQueue() { return m_overlayQueue; }
    CDeviceLayer* GetOverlayLayer() const { return m_overlayLayer.Get(); }
    CDeviceLayer* GetKeyboardLayer() const { return m_keyboardLayer.Get(); }
    IResource* GetEngineArchiveBatch() const { return m_engineArchive.Get(); }
    void* GetReservedBlock() const { return m_pReservedBlock; }

    // Takes ownership; false when the table is full.
    bool AddRecord(IApplicationRecord* record);
    u32 GetRecordCount() const { return m_uRecordCount; }

    // The clock's date converter: the device's local time. The parts are
    // left as they were when the C library cannot convert the time.
    class LocalDateConverter final : public IDateConverter {
    public:
        void ToDate(CTimeValue time, DateParts& out) override;
        const char* GetTimeZoneName() { return "Unknown"; }
    };
    LocalDateConverter& GetDateConverter() { return m_localTime; }

private:
    class CUnixTimeSource final : public ITimeProvider {
    public:
        bool IsAvailable() override { return true; }
        CTimeValue GetTime() override;
    };

    // The platform's on-screen keyboard: nothing to do on this platform.
    class COnScreenKeyboard {
    public:
        void Initialise(IAllocPool*) {}
        void Update() {}
        void Draw() {}
        void Shutdown() {}
    };

    void ReleaseLayers();
    void ReleaseRenderDevice();
    // Start-up's steps from the render device to the engine archive.
    void StartRenderingAndContent(const class SRenderConfig& config, u32 seed);
    // Start-up's steps after the maps; may throw std::bad_alloc.
    void StartupSystems();
    // The render device's callback record points here; it does nothing.
    void OnRenderDeviceCallback() {}

    IApplicationRecord* m_apRecords[kMaxRecords] = {};
    u32 m_uRecordCount = 0;
    CUnixTimeSource m_unixTime;
    LocalDateConverter m_localTime;
    static constexpr size_t kApplicationHeapSize = 0x30000;
    CHeap m_appHeap;
    CMemoryMap m_memoryMap;  // after the heap it lives on
    u32 m_uMapsLoaded = 0;
    u32 m_uExitLatch = 0;
    u32 m_uStartupFailed = 0;
    void (*m_pfnBeforeRendering)() = nullptr;
    u32 m_uHoldCount = 0;
    // The context-table transaction held for the length of start-up.
    u32 m_uStartupTransaction = 0;
    // The memory-map heap start-up is filling, for the message when it is full.
    const char* m_pStartupHeap = nullptr;
    bool m_bListenersSubscribed = false;
    IRenderDevice* m_pRenderDevice = nullptr;
    bool m_bOwnsRenderDevice = false;
    bool m_bDataRequired = false;
    bool m_bHeapManagerKept = false;
    u32 m_uLeakedHeaps = 0;
    void* m_pReservedBlock = nullptr;  // the "ZORUV" block
    Pointer<IResource> m_engineArchive;
    Pointer<CDeviceLayer> m_overlayLayer;
    Pointer<CDeviceLayer> m_keyboardLayer;
    COverlayMessageQueue m_overlayQueue;
    COnScreenKeyboard m_keyboard;
    Pointer<CGame> m_pGame;
    FileSystemManager* m_pFileSystem = nullptr;
    f32 m_fLastFrameStep = 0.0f;
    FrameTimer m_timer;
};
