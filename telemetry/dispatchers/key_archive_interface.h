#pragma once
// Reads and writes of numbered 64-bit values in the signed-in user's
// key-value store of the online service. Each is a counted task wrapping one
// online task; the interface polls the running ones on every update, and a
// caller may wait for a task's completion from another thread.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/services/feature_stand_in.h"
#include "online/clients/key_archive_reads.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_key_archive.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class KeyArchiveTask : public CRefCounted {
public:
    enum EState : u32 {
        kCreated = 0,
        kRunning = 1,
        kSucceeded = 2,
        kCancelled = 3,
        // No signed-in user, no online id, no lobby, no service or no task.
        kNotStarted = 4,
        kFailed = 5,
    };

    KeyArchiveTask(const KeyArchiveTask&) = delete;
    KeyArchiveTask& operator=(const KeyArchiveTask&) = delete;

    bool IsCompleted() const { return m_uCompleted.load(std::memory_order_acquire) != 0; }
    // Blocks until the task completed; never on the thread that polls it
    // while it runs.
    void Wait();
    void Cancel() { m_uState.store(kCancelled, std::memory_order_release); }
    u32 GetState() const { return m_uState.load(std::memory_order_acquire); }
    u32 GetErrorCode() const { return m_uErrorCode; }
    // Checks the online task while running; otherwise lets it go. Completes
    // the task once it is no longer running.
    void Poll();
    // Idempotent: sets the flag and wakes every waiter once.
    void Complete();
    void Start();

protected:
    KeyArchiveTask() = default;
    ~KeyArchiveTask() override;
    // Starts the kind's online task for the user.
    virtual void StartOnlineTask(lkKeyArchive& archive, u64 user, lkReference<lkRemoteTask>& task) = 0;
    virtual void OnSucceeded() {}

private:
    std::atomic<u32> m_uState{kCreated};
    u32 m_uErrorCode = 0;
    RemoteTaskHandle m_task;
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_bSignalled = false;
    std::atomic<u32> m_uCompleted{0};
};

// One pending value of the key-archive dispatcher: its update type (0 to 6
// go out as the pair's code; anything else keeps the default code).
struct SKeyArchiveValue {
    u32 m_uUpdateType = 1;
    u16 m_uKey = 0;
    i64 m_iValue = 0;
};

class KeyArchiveWriteTask final : public KeyArchiveTask {
public:
    KeyArchiveWriteTask(const SKeyArchiveValue* values, u32 count);
    const std::vector<lkKeyValuePair>& GetPairs() const { return m_pairs; }

private:
    void StartOnlineTask(lkKeyArchive& archive, u64 user, lkReference<lkRemoteTask>& task) override;
    std::vector<lkKeyValuePair> m_pairs;
};

// The caller's read: count items whose values a successful read fills; it
// must outlive the task.
struct KeyArchiveReadRequest {
    u32 m_uCount = 0;
    u32 m_uReserved = 0;  // not read
    SKeyArchiveItem* m_pItems = nullptr;
};

class KeyArchiveReadTask final : public KeyArchiveTask {
public:
    explicit KeyArchiveReadTask(KeyArchiveReadRequest* request);

private:
    void StartOnlineTask(lkKeyArchive& archive, u64 user, lkReference<lkRemoteTask>& task) override;
    void OnSucceeded() override;
    KeyArchiveReadRequest* m_pRequest;
    std::vector<lkKeyValuePair> m_pairs;
};

class CKeyArchiveInterface final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    CKeyArchiveInterface() : CFeatureStandIn("CKeyArchiveInterface") {}
    ~CKeyArchiveInterface() override;
    static CKeyArchiveInterface* Find();

    // A started read of the request's keys; listed unless it did not start.
    void ReadValues(Pointer<KeyArchiveTask>& out, KeyArchiveReadRequest* request);
    void AddTask(const Pointer<KeyArchiveTask>& task);
    // Polls every listed task; those no longer running leave the list.
    void Update(f32 timeStep) override;
    // Cancels, polls and drops every listed task.
    void Shutdown() override;
    u32 GetTaskCount();

private:
    std::mutex m_lock;
    std::vector<Pointer<KeyArchiveTask>> m_tasks;
};
