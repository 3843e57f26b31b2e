#include "telemetry/directory/telemetry_provider.h"

#include <cstring>

const TelemetryInterfaceId ITelemetryDataCore_Id{"ITelemetryDataCore"};
const TelemetryInterfaceId ITelemetryArray_Id{"ITelemetryArray"};
const TelemetryInterfaceId ITelemetryCleverEnum_Id{"ITelemetryCleverEnum"};
const TelemetryInterfaceId ILoadTelemetryData_Id{"ILoadTelemetryData"};
const TelemetryInterfaceId ILoadTelemetryArray_Id{"ILoadTelemetryArray"};

namespace Telemetry {
CMutex& RegistrationLock() {
    static CMutex lock;
    return lock;
}
}  // namespace Telemetry

namespace {
TelemetryDirectory* LiveDirectory() { return ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr; }

template <typename T>
T ReadStorage(const TelemetryProvider& p) {
    u32 type = 0;
    const void* v = p.GetValue(type);
    T out{};
    if (v) std::memcpy(&out, v, sizeof(T) < p.GetValueSize() ? sizeof(T) : p.GetValueSize());
    return out;
}
}  // namespace

TelemetryProvider::~TelemetryProvider() { Unregister(); }

bool TelemetryProvider::GetAsBool() const { return ReadStorage<u8>(*this) != 0; }
i32 TelemetryProvider::GetAsInt32() const { return ReadStorage<i32>(*this); }
u32 TelemetryProvider::GetAsUInt32() const { return ReadStorage<u32>(*this); }
i64 TelemetryProvider::GetAsInt64() const { return ReadStorage<i64>(*this); }
u64 TelemetryProvider::GetAsUInt64() const { return ReadStorage<u64>(*this); }
f32 TelemetryProvider::GetAsFloat() const { return ReadStorage<f32>(*this); }

// Never past the value's own bytes; the rest reads as zero.
void TelemetryProvider::GetAsBlock16(u8 out[16]) const {
    std::memset(out, 0, 16);
    u32 type = 0;
    const void* v = GetValue(type);
    const u32 n = GetValueSize() < 16 ? GetValueSize() : 16;
    if (v) std::memcpy(out, v, n);
}

const char* TelemetryProvider::GetAsText() const {
    u32 type = 0;
    const void* v = GetValue(type);
    if (!v || type != kFieldText) return nullptr;
    return *static_cast<const char* const*>(v);
}

CFixedString<260> TelemetryProvider::GetAsString() const {
    CFixedString<260> out;
    if (GetType() == kFieldText)
        if (const CString* s = static_cast<const CString*>(const_cast<TelemetryProvider*>(this)->GetData()))
            out.Assign(s->c_str(), s->Length());
    return out;
}

bool TelemetryProvider::IsA(const TelemetryInterfaceId* id, void*& out) {
    if (id == &ITelemetryDataCore_Id) {
        out = static_cast<ITelemetryDataCore*>(this);
        return true;
    }
    out = nullptr;
    return false;
}

void TelemetryProvider::Register(const char* key, const char* group) {
    CMutex& registration = Telemetry::RegistrationLock();
    registration.Lock();
    RegisterBase(key, group);
    registration.Unlock();
}

void TelemetryProvider::RegisterBase(const char* key, const char* group) {
    TelemetryDirectory* d = LiveDirectory();
    if (m_bRegistered.exchange(0) && d) d->Remove(this);
    if (!d) return;
    // Set before the group lists it: a look-up on another thread may meet
    // it there and ask for its group at once.
    const u32 oldKey = m_uKey, oldGroup = m_uGroupHash;
    m_uKey = Telemetry::HashName(key);
    m_uGroupHash = Telemetry::HashName(group);
    TelemetryGroup* g = d->Add(this, key, group);
    if (!g) {
        m_uKey = oldKey;
        m_uGroupHash = oldGroup;
        return;
    }
    m_pGroup = g;
    m_bRegistered.store(1, std::memory_order_release);
}

void TelemetryProvider::Unregister() {
    if (!m_bRegistered.load(std::memory_order_acquire)) return;
    CMutex& registration = Telemetry::RegistrationLock();
    registration.Lock();
    if (m_bRegistered.exchange(0))
        if (TelemetryDirectory* d = LiveDirectory()) d->Remove(this);
    registration.Unlock();
}

TelemetryItem& TelemetryItem::Find(TelemetryItem& item, const char* element, const char* session) {
    item.m_uCount = 0;
    TelemetryDirectory* d = TelemetryDirectory::Find();
    TelemetrySinkList route;
    if (d && d->Find(element, session, route)) {
        item.m_uCount = route.m_uCount < 8 ? route.m_uCount : 8;
        std::memcpy(item.m_auSinks, route.m_auSinks, sizeof(u32) * item.m_uCount);
    }
    return item;
}

u32 TelemetryItem::PostObject(TelemetryItem& item, IObject*& payload) {
    IObject* p = payload;
    payload = nullptr;
    if (!p) return 0;
    TelemetryDirectory* d = item.m_uCount ? TelemetryDirectory::Find() : nullptr;
    if (!d) {
        delete p;
        return 0;
    }
    TelemetryRecord* r = new TelemetryRecord();
    r->m_uCount = item.m_uCount < 8 ? item.m_uCount : 8;
    std::memcpy(r->m_auSinks, item.m_auSinks, sizeof(u32) * r->m_uCount);
    r->m_pPayload = p;
    d->Enqueue(r);
    return 0;
}

namespace {
void DeclareLogData(FieldList& list) {
    using C = CTDGTelemetryLogData;
    Attributes::Declare<C>(list, "Key", &C::m_szKey);
    Attributes::Declare<C>(list, "Message", &C::m_szMessage);
}
}  // namespace

ENGINE_REGISTER_TYPE(CTDGTelemetryLogData, nullptr, 0, &MakeInstance<CTDGTelemetryLogData>, &DeclareLogData);
