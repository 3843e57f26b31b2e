#pragma once
// Telemetry providers (named, typed values that dispatchers read by sink)
// and items (the handle through which finished records are posted).
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/type/attribute_binder.h"
#include "telemetry/directory/telemetry_directory.h"

#include <atomic>
#include <string>

// An interface id is the address of its static record.
struct TelemetryInterfaceId {
    const char* m_szName;
};
extern const TelemetryInterfaceId ITelemetryDataCore_Id;
extern const TelemetryInterfaceId ITelemetryArray_Id;
extern const TelemetryInterfaceId ITelemetryCleverEnum_Id;
extern const TelemetryInterfaceId ILoadTelemetryData_Id;
extern const TelemetryInterfaceId ILoadTelemetryArray_Id;

namespace Telemetry {
// Serialises registrations against route rebuilds, so that neither holds
// a provider's lock while it waits for the directory's table (and the
// reverse): registration, unregistration and rebuilds take it first.
CMutex& RegistrationLock();
}  // namespace Telemetry

// BeginRead holds the value's lock until EndRead on the same thread; a
// reader calls no directory operation in between (a route rebuild holding
// the directory waits for that lock).
class ITelemetryDataCore {
public:
    virtual ~ITelemetryDataCore() = default;
    virtual u32 BeginRead(u32& typeCode, u32 sink, bool& changed) = 0;
    virtual void EndRead(u32 sink) = 0;
    virtual bool IsChanged(u32 sink) const = 0;
    virtual bool GetAsBool() const = 0;
    virtual i32 GetAsInt32() const = 0;
    virtual u32 GetAsUInt32() const = 0;
    virtual i64 GetAsInt64() const = 0;
    virtual u64 GetAsUInt64() const = 0;
    virtual f32 GetAsFloat() const = 0;
    virtual void GetAsBlock16(u8 out[16]) const = 0;
    virtual const char* GetAsText() const = 0;
    virtual CFixedString<260> GetAsString() const = 0;
    virtual void* GetData() = 0;
};

class TelemetryProvider : public ITelemetryDataCore {
public:
    TelemetryProvider() = default;
    ~TelemetryProvider() override;
    TelemetryProvider(const TelemetryProvider&) = delete;
    TelemetryProvider& operator=(const TelemetryProvider&) = delete;

    bool GetAsBool() const override;
    i32 GetAsInt32() const override;
    u32 GetAsUInt32() const override;
    i64 GetAsInt64() const override;
    u64 GetAsUInt64() const override;
    f32 GetAsFloat() const override;
    void GetAsBlock16(u8 out[16]) const override;
    const char* GetAsText() const override;
    // For storage that is a string object (a CString).
    CFixedString<260> GetAsString() const override;

    virtual const void* GetValue(u32& typeCode) const = 0;
    virtual u32 GetType() const = 0;
    // Bytes of the storage GetValue points to (0 for lists).
    virtual u32 GetValueSize() const = 0;
    virtual void Register(const char* key, const char* group);
    virtual void AdoptSinks(const TelemetrySinkList& sinks) = 0;
    virtual bool IsA(const TelemetryInterfaceId* id, void*& out);

    // Restores a stored value of the provider's own type code (the session
    // data of save storage); false when the bytes do not fit.
    virtual bool LoadStored(const u8* data, u32 size) = 0;
    // The value as LoadStored takes it: little-endian numbers, text bytes.
    virtual void SaveStored(std::string& out) = 0;

    void Unregister();
    bool IsRegistered() const { return m_bRegistered.load(std::memory_order_acquire) != 0; }
    TelemetryGroup* GetGroup() const { return m_pGroup; }
    // The key hash it was last registered under.
    u32 GetKeyHash() const { return m_uKey; }
    u32 GetGroupHash() const { return m_uGroupHash; }
    CMutex& GetLock() { return m_lock; }

protected:
    // The base registration: out of the old group, into the new one.
    void RegisterBase(const char* key, const char* group);

    std::atomic<u8> m_bRegistered{0};
    CMutex m_lock;
    TelemetryGroup* m_pGroup = nullptr;
    u32 m_uKey = 0;
    u32 m_uGroupHash = 0;
};

// The posting handle: the route of one record name in one session.
struct TelemetryItem {
    u32 m_auSinks[8] = {};
    u32 m_uCount = 0;

    static TelemetryItem& Find(TelemetryItem& item, const char* element, const char* session);
    static void Reset(TelemetryItem& item) { item.m_uCount = 0; }
    // Takes the payload whatever happens and clears the caller's pointer.
    template <typename T>
    static u32 Post(TelemetryItem& item, T*& payload) {
        IObject* p = payload;
        payload = nullptr;
        return PostObject(item, p);
    }
    static u32 PostObject(TelemetryItem& item, IObject*& payload);
};

// A registered log entry of the telemetry unit.
class CTDGTelemetryLogData : public IObject {
    ENGINE_TYPE(CTDGTelemetryLogData)
public:
    CFixedString<64> m_szKey;
    CFixedString<1024> m_szMessage;
    void SetKey(const char* text) { m_szKey.Format("%s", text ? text : ""); }
    void SetMessage(const char* text) { m_szMessage.Format("%s", text ? text : ""); }
};
