#include "telemetry/sessions/session_context_map.h"

#include "telemetry/directory/telemetry_directory.h"

#include <new>

TelemetrySessionContextMap::TelemetrySessionContextMap(u32 buckets, IAllocPool* allocator)
    : m_buckets(buckets), m_pAllocator(allocator) {}

TelemetrySessionContextMap::~TelemetrySessionContextMap() {
    for (auto& bucket : m_buckets) {
        for (auto& [key, entry] : bucket) {
            entry->~SEntry();
            m_pAllocator->Free(entry, 0, 0, "SessionContextMap");
        }
        bucket.clear();
    }
}

bool TelemetrySessionContextMap::Add(TelemetrySessionContextMap& map, const char* name, u32 sessionId,
                                     const TelemetrySessionRecord& context) {
    if (map.m_buckets.empty() || !map.m_pAllocator) return false;
    const u32 key = Telemetry::HashName(name ? name : "");
    std::map<u32, SEntry*>& bucket = map.m_buckets[key % map.m_buckets.size()];
    if (bucket.count(key)) return false;
    void* p = map.m_pAllocator->Alloc(sizeof(SEntry), alignof(SEntry), 0, 0, "SessionContextMap");
    if (!p) return false;
    SEntry* entry = new (p) SEntry();
    entry->m_uKey = key;
    entry->m_uSessionId = sessionId;
    // Each value's contents are copied under that value's lock.
    entry->m_record.CopyFrom(context);
    bucket.emplace(key, entry);
    ++map.m_uCount;
    return true;
}

const TelemetrySessionContextMap::SEntry* TelemetrySessionContextMap::Find(const char* name) const {
    if (m_buckets.empty()) return nullptr;
    const u32 key = Telemetry::HashName(name ? name : "");
    const auto& bucket = m_buckets[key % m_buckets.size()];
    auto it = bucket.find(key);
    return it == bucket.end() ? nullptr : it->second;
}
