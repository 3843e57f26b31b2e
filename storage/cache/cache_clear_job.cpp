#include "storage/cache/cache_clear_job.h"

#include "storage/cache/cache_device.h"

#include <string>
#include <vector>

CCacheClearJob::CCacheClearJob(CCacheStorageDevice* device) : m_device(device) {}

CCacheClearJob::~CCacheClearJob() {
    // The last reference may be the thread's own, dropped as it ends.
    std::lock_guard<std::mutex> hold(m_join);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CCacheClearJob::Start() {
    if (!m_device) {
        m_bFinished = true;
        return;
    }
    // The thread holds the job until it has run: dropping the owner's
    // reference does not stop the clearing.
    AddRef();
    m_thread = std::thread([this] {
        Run();
        Release();
    });
}

void CCacheClearJob::Run() {
    std::vector<std::string> files;
    m_device->List("/", [&files](const char* path, u64) {
        files.emplace_back(path);
        return true;
    });
    for (const std::string& f : files)
        if (m_device->Remove(f.c_str())) m_uRemoved.fetch_add(1);
    m_bFinished = true;
}

void CCacheClearJob::Complete() {
    std::lock_guard<std::mutex> hold(m_join);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

Pointer<CCacheClearJob> ClearContentCache(CCacheStorageDevice* device) {
    Pointer<CCacheClearJob> job(new CCacheClearJob(device));
    job->Start();
    return job;
}
