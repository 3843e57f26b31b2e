/*
 * Turns enumeration values into their table names and moves stored or loaded bytes into
 * enumerations and short integer lists. An enumeration load goes through SetValue, so it reaches
 * the sinks as a live set does, while a list load writes its elements under the value's lock.
 */
#include "telemetry/directory/telemetry_values.h"

const char* FindTelemetryEnumName(const STelemetryEnumTable& table, i32 value) {
    const char* found = nullptr;
    for (u32 i = 0; i < table.m_uCount; ++i) {
        if (table.m_pNames[i].m_iValue != value) continue;
        // A second match makes the value ambiguous, so the scan runs on past the first one: with
        // entries for 1, 2 and 2, value 1 gives its name and value 2 gives null.
        if (found) return nullptr;
        found = table.m_pNames[i].m_szName;
    }
    return found;
}

const char* TelemetryCleverEnum::GetName() const { return FindTelemetryEnumName(m_table, m_iValue); }

bool TelemetryCleverEnum::IsA(const TelemetryInterfaceId* id, void*& out) {
    // Ids are compared by address. The cast picks the interface's own subobject, since a void
    // pointer cannot be adjusted later.
    if (id == &ITelemetryCleverEnum_Id) {
        out = static_cast<ITelemetryCleverEnum*>(this);
        return true;
    }
    return TelemetryProvider::IsA(id, out);
}

bool TelemetryCleverEnum::LoadStored(const u8* data, u32 size) {
    if (!data || size != 4) return false;
    // The bytes 05 01 00 00 become 261. If a reader holds the lock, the value waits in the
    // hand-over slot.
    SetValue(TelemetryDetail::GetLE<i32>(data));
    return true;
}

void TelemetryCleverEnum::SaveStored(std::string& out) {
    m_lock.Lock();
    // Without this step a value still waiting in the hand-over slot would be missing from the
    // saved bytes.
    ApplyPending();
    TelemetryDetail::PutLE(out, m_iValue);
    ReleaseLock();
}

// More than six elements would run past the list: the rest is cut.
void TelemetryIntList::SetElements(const void* data, u32 bytes) {
    u32 n = bytes / 4;
    if (n > 6) n = 6;
    m_lock.Lock();
    // With null data, growing from 2 to 4 elements keeps the first two and adds two zeros.
    for (u32 i = m_uCount; i < n; ++i) m_aElements[i] = 0;
    m_uCount = n;
    if (n && data) std::memcpy(m_aElements, data, n * 4);
    ReleaseLock();
}

void TelemetryIntList::SetElementAt(const void* value, u32, u32 index) {
    if (!value || index >= 6) return;
    m_lock.Lock();
    std::memcpy(&m_aElements[index], value, 4);
    ReleaseLock();
}

bool TelemetryIntList::IsA(const TelemetryInterfaceId* id, void*& out) {
    if (id == &ILoadTelemetryData_Id) {
        out = static_cast<ILoadTelemetryData*>(this);
        return true;
    }
    if (id == &ILoadTelemetryArray_Id) {
        out = static_cast<ILoadTelemetryArray*>(this);
        return true;
    }
    return TelemetryArray<i32, 6>::IsA(id, out);
}
