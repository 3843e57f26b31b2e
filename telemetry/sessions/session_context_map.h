#pragma once
// Session contexts by name: the key is the djb2 hash of the name, the
// bucket the key modulo the bucket count, and each bucket an ordered tree
// of entries by key. An entry keeps its own copy of the context's session
// id and four values, each copied under its own lock.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "telemetry/sessions/session_context.h"

#include <map>
#include <vector>

class TelemetrySessionContextMap {
public:
    struct SEntry {
        u32 m_uKey = 0;
        u32 m_uSessionId = 0;
        TelemetrySessionRecord m_record;
    };

    // Entries come from allocator; none: nothing can be added.
    TelemetrySessionContextMap(u32 buckets, IAllocPool* allocator);
    ~TelemetrySessionContextMap();
    TelemetrySessionContextMap(const TelemetrySessionContextMap&) = delete;
    TelemetrySessionContextMap& operator=(const TelemetrySessionContextMap&) = delete;

    // False, changing nothing, when the name's key is present, the map has
    // no buckets or no entry can be had.
    static bool Add(TelemetrySessionContextMap& map, const char* name, u32 sessionId,
                    const TelemetrySessionRecord& context);
    const SEntry* Find(const char* name) const;
    u32 Count() const { return m_uCount; }
    u32 BucketCount() const { return u32(m_buckets.size()); }

private:
    std::vector<std::map<u32, SEntry*>> m_buckets;
    IAllocPool* m_pAllocator;
    u32 m_uCount = 0;
};
