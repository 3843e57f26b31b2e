// Stored session data as save storage hands it back: parsed, and restored
// into a session's values of every kind.
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/session_context.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TelemetrySessionData::SEntry> entries;
    if (!TelemetrySessionData::Parse(data, size, entries)) return 0;
    TelemetryValue<u32> u;
    TelemetryValue<bool> b;
    TelemetryValue<u64> q;
    TelemetryString<32> s;
    TelemetryIntList l;
    TelemetryCleverEnum e(STelemetryEnumTable{});
    TelemetryProvider* all[] = {&u, &b, &q, &s, &l, &e};
    for (const auto& entry : entries)
        for (TelemetryProvider* p : all)
            if (p->GetType() == entry.m_uType)
                p->LoadStored(reinterpret_cast<const u8*>(entry.m_bytes.data()), u32(entry.m_bytes.size()));
    std::string again;
    TelemetrySessionData::Write(entries, again);
    return 0;
}
