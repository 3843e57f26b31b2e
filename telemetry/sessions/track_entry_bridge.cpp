#include "telemetry/sessions/track_entry_bridge.h"

#include "core/service/service_registry.h"
#include "telemetry/directory/telemetry_values.h"

class CTrackTelemetryEntryBridge::CMirror final : public TelemetryDetail::CTypedBase, public ITelemetryArray {
public:
    explicit CMirror(const CTelemetryIdList& entry) : m_entry(entry) {}
    ~CMirror() override {
        Unregister();
        // A dispatcher that found it before it left finishes first.
        m_lock.Lock();
        m_lock.Unlock();
    }

    // The entry's elements as they are now; the pointers of GetAt stay
    // valid until the next count.
    u32 GetCount(u32& elementType) const override {
        elementType = kFieldUInt32;
        // The value's own lock, as the value templates take it in a read.
        CScopedLock guard(const_cast<CMirror*>(this)->m_lock);
        if (m_entry.IsA(CTelemetryIdList::kValueArrayInterface))
            m_uCount = static_cast<const CTelemetryIdListArray&>(m_entry).CopyValues(m_auElements, kMaxElements);
        else
            m_uCount = m_entry.CopyIds(m_auIds);
        return m_uCount;
    }
    const void* GetAt(u32 index) const override {
        const u32* elements = m_entry.IsA(CTelemetryIdList::kValueArrayInterface) ? m_auElements : m_auIds;
        return index < m_uCount ? &elements[index] : nullptr;
    }
    void* GetData() override { return m_entry.IsA(CTelemetryIdList::kValueArrayInterface) ? m_auElements : m_auIds; }
    const void* GetValue(u32& typeCode) const override {
        typeCode = kFieldCollection;
        return nullptr;
    }
    u32 GetType() const override { return kFieldCollection; }
    u32 GetValueSize() const override { return 0; }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ITelemetryArray_Id) {
            out = static_cast<ITelemetryArray*>(this);
            return true;
        }
        return TelemetryProvider::IsA(id, out);
    }
    // The configuration reader fills the entries; saved sessions do not.
    bool LoadStored(const u8*, u32) override { return false; }
    void SaveStored(std::string&) override {}

private:
    static constexpr u32 kMaxElements = 256;
    const CTelemetryIdList& m_entry;
    mutable u32 m_auIds[CTelemetryIdList::kMaxIds] = {};
    mutable u32 m_auElements[kMaxElements] = {};
    mutable u32 m_uCount = 0;
};

CTrackTelemetryEntryBridge::CTrackTelemetryEntryBridge() = default;
CTrackTelemetryEntryBridge::~CTrackTelemetryEntryBridge() { Clear(); }

bool CTrackTelemetryEntryBridge::Register(CTelemetryIdList& entry, const char* key, const char* group) {
    if (!key || !group || !ServiceRegistry::Exists() || !TelemetryDirectory::Find()) return false;
    CScopedLock guard(m_lock);
    std::unique_ptr<CMirror>& mirror = m_mirrors[&entry];
    if (!mirror) mirror = std::make_unique<CMirror>(entry);
    mirror->Register(key, group);
    if (mirror->IsRegistered()) return true;
    m_mirrors.erase(&entry);
    return false;
}

void CTrackTelemetryEntryBridge::Unregister(CTelemetryIdList& entry) {
    std::unique_ptr<CMirror> gone;
    {
        CScopedLock guard(m_lock);
        auto it = m_mirrors.find(&entry);
        if (it == m_mirrors.end()) return;
        gone = std::move(it->second);
        m_mirrors.erase(it);
    }
    // Leaves the directory outside the bridge's lock.
    gone.reset();
}

u32 CTrackTelemetryEntryBridge::GetMirrorCount() const {
    CScopedLock guard(m_lock);
    return u32(m_mirrors.size());
}

TelemetryProvider* CTrackTelemetryEntryBridge::FindMirror(const CTelemetryIdList& entry) const {
    CScopedLock guard(m_lock);
    auto it = m_mirrors.find(&entry);
    return it == m_mirrors.end() ? nullptr : it->second.get();
}

void CTrackTelemetryEntryBridge::Clear() {
    std::map<const CTelemetryIdList*, std::unique_ptr<CMirror>> gone;
    {
        CScopedLock guard(m_lock);
        gone.swap(m_mirrors);
    }
}

void CTrackTelemetryEntryBridge::Install(bool on) {
    // Never destroyed: a track record that outlives the installation still
    // tells it when it goes.
    static CTrackTelemetryEntryBridge* s_bridge = new CTrackTelemetryEntryBridge();
    if (on) {
        ITelemetryEntryRegistrar::Install(s_bridge);
    } else if (ITelemetryEntryRegistrar::Get() == s_bridge) {
        ITelemetryEntryRegistrar::Install(nullptr);
        // Out of the directory before it goes.
        s_bridge->Clear();
    }
}
