#pragma once
// Runs queued online tasks once, on the next frame: any thread may add a
// task; the game loop's update triggers every held task in order and
// empties the list. At most 20 are held; more are ignored.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/thread/lock.h"

class IDeferredTask {
public:
    virtual ~IDeferredTask() = default;
    virtual void Trigger() = 0;
};

class CDeferredCorventTaskTrigger final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "CDeferredCorventTaskTriggerRef_serviceTypeInfo"
    static constexpr u32 kMaxTasks = 20;

    static CDeferredCorventTaskTrigger* Find();

    // Appended unless null or kMaxTasks are held; true when it was.
    bool Add(IDeferredTask* task);
    // The first occurrence goes; the rest keep their order.
    void Remove(IDeferredTask* task);
    // Triggers the tasks held now, in order, and lets them go.
    void Flush();
    u32 GetCount();

    void Initialise(IAllocPool*) override {}
    void Update(f32) override { Flush(); }
    void Shutdown() override {}

private:
    CMutex m_lock;
    IDeferredTask* m_apTasks[kMaxTasks] = {};
    u32 m_uCount = 0;
    // While a flush runs: how many of the tasks it found are still to run.
    u32 m_uFlushLeft = 0;
    bool m_bFlushing = false;
};
