#pragma once
// Clearing the downloaded content of a cache device: every file the device
// holds is removed on a thread of the job's own, which runs to its end
// whoever still holds the job. The owner polls IsFinished and, once it has
// finished, calls Complete and then Release.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"

#include <atomic>
#include <mutex>
#include <thread>

class CCacheStorageDevice;

class CCacheClearJob final : public CRefCounted {
public:
    ~CCacheClearJob() override;

    bool IsFinished() const { return m_bFinished.load(); }
    // Files removed; final once finished.
    u32 GetRemovedCount() const { return m_uRemoved.load(); }
    // Waits for the thread (it has finished when the owner asks).
    void Complete();
    // Drops the owner's reference.
    void ReleaseJob() { Release(); }

private:
    friend Pointer<CCacheClearJob> ClearContentCache(CCacheStorageDevice* device);
    explicit CCacheClearJob(CCacheStorageDevice* device);
    void Start();
    void Run();

    Pointer<CCacheStorageDevice> m_device;
    std::thread m_thread;
    std::mutex m_join;
    std::atomic<bool> m_bFinished{false};
    std::atomic<u32> m_uRemoved{0};
};

// Starts clearing the device's files; a job that has finished at once when
// there is no device.
Pointer<CCacheClearJob> ClearContentCache(CCacheStorageDevice* device);
