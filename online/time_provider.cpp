#include "online/time_provider.h"

#include <atomic>

namespace {
std::atomic<TimeProvider*> g_pProvider{nullptr};
std::mutex g_creationLock;
}  // namespace

void TimeProvider::AddSource(ITimeSource* source, i32 priority) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_sources.begin();
    while (it != m_sources.end() && it->priority > priority) ++it;
    m_sources.insert(it, SEntry{priority, source});
}

void TimeProvider::RemoveSource(ITimeSource* source) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
        if (it->source == source) {
            m_sources.erase(it);
            return;
        }
    }
}

bool TimeProvider::GetTime(CTimeValue& time) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const SEntry& e : m_sources) {
        if (e.source->IsAvailable()) {
            time = e.source->GetTime();
            return true;
        }
    }
    return false;
}

void TimeProvider::SetLocalTimeConverter(ILocalTimeConverter* converter) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pConverter = converter;
}

ILocalTimeConverter* TimeProvider::GetLocalTimeConverter() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pConverter;
}

size_t TimeProvider::GetSourceCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sources.size();
}

TimeProvider* TimeProvider::Get() { return g_pProvider.load(std::memory_order_acquire); }

TimeProvider& TimeProvider::Create() {
    TimeProvider* p = g_pProvider.load(std::memory_order_acquire);
    if (p) return *p;
    std::lock_guard<std::mutex> guard(g_creationLock);
    p = g_pProvider.load(std::memory_order_relaxed);
    if (!p) {
        p = new TimeProvider();
        g_pProvider.store(p, std::memory_order_release);
    }
    return *p;
}

void TimeProvider::Destroy() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    delete g_pProvider.exchange(nullptr);
}
