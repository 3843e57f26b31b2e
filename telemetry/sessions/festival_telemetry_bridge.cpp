#include "telemetry/sessions/festival_telemetry_bridge.h"

#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/user_session_calls.h"

namespace {

// A signed number whose compare-and-store happens in one hold of its lock.
class CRaisableValue final : public TelemetryValue<i32> {
public:
    bool Raise(i32 value) {
        m_lock.Lock();
        ApplyPending();
        const bool raise = value > Get();
        if (raise) {
            Store(value);
            MarkAllChanged();
        }
        ReleaseLock();
        return raise;
    }
};

class CProgressValue final : public IProgressValue {
public:
    void Register(const char* name, const char* group, i32 value) override { m_value.Publish(name, group, value); }
    void Unregister() override { m_value.Unregister(); }
    bool IsRegistered() const override { return m_value.IsRegistered(); }
    i32 Get() const override { return m_value.GetLocked(); }
    void Set(i32 value) override { m_value.SetValue(value); }
    bool Raise(i32 value) override { return m_value.Raise(value); }

private:
    CRaisableValue m_value;
};

// Booleans of capacity N; the loader's element writes and whole loads mark
// no sink changed.
template <u32 N>
class CFlagList final : public TelemetryArray<bool, N>, public ILoadTelemetryData, public ILoadTelemetryArray {
    using Base = TelemetryArray<bool, N>;

public:
    ~CFlagList() override { this->Unregister(); }

    void Fill() {
        this->m_lock.Lock();
        for (u32 i = this->m_uCount; i < N; ++i) this->m_aElements[i] = false;
        this->m_uCount = N;
        this->MarkAllChanged();
        this->ReleaseLock();
    }
    void Clear() {
        this->m_lock.Lock();
        this->m_uCount = 0;
        this->MarkAllChanged();
        this->ReleaseLock();
    }
    bool GetFlag(u32 index) const {
        auto* self = const_cast<CFlagList*>(this);
        self->m_lock.Lock();
        const bool set = index < this->m_uCount && this->m_aElements[index];
        self->ReleaseLock();
        return set;
    }
    u32 CountLocked() const {
        auto* self = const_cast<CFlagList*>(this);
        self->m_lock.Lock();
        const u32 n = this->m_uCount;
        self->ReleaseLock();
        return n;
    }

    u32 GetLoadType() const override { return kFieldCollection; }
    void Load(const void* data, u32 bytes) override {
        const u32 n = bytes < N ? bytes : N;
        if (n && !data) return;
        this->m_lock.Lock();
        for (u32 i = 0; i < n; ++i) this->m_aElements[i] = static_cast<const u8*>(data)[i] != 0;
        this->m_uCount = n;
        this->ReleaseLock();
    }
    void LoadAt(const void* value, u32, u32 index) override {
        if (!value || index >= N) return;
        this->m_lock.Lock();
        this->m_aElements[index] = *static_cast<const u8*>(value) != 0;
        this->ReleaseLock();
    }
    bool IsA(const TelemetryInterfaceId* id, void*& out) override {
        if (id == &ILoadTelemetryData_Id) {
            out = static_cast<ILoadTelemetryData*>(this);
            return true;
        }
        if (id == &ILoadTelemetryArray_Id) {
            out = static_cast<ILoadTelemetryArray*>(this);
            return true;
        }
        return Base::IsA(id, out);
    }
};

template <u32 N>
class CProgressFlags final : public IProgressFlags {
public:
    u32 Capacity() const override { return N; }
    void Register(const char* name, const char* group) override { m_list.Register(name, group); }
    void Unregister() override { m_list.Unregister(); }
    bool IsRegistered() const override { return m_list.IsRegistered(); }
    void Fill() override { m_list.Fill(); }
    void Clear() override { m_list.Clear(); }
    u32 Count() const override { return m_list.CountLocked(); }
    bool Get(u32 index) const override { return m_list.GetFlag(index); }
    bool Set(u32 index, bool value) override { return m_list.SetAt(index, value); }

private:
    CFlagList<N> m_list;
};

}  // namespace

IProgressValue* CFestivalTelemetryBridge::MakeValue() { return new CProgressValue(); }

IProgressFlags* CFestivalTelemetryBridge::MakeFlags(u32 capacity) {
    switch (capacity) {
        case 7: return new CProgressFlags<7>();
        case 8: return new CProgressFlags<8>();
        case 56: return new CProgressFlags<56>();
        default: return nullptr;
    }
}

void CFestivalTelemetryBridge::PostSession(i32 action, u32 user, const char* session, const char* instance) {
    UserSessionCalls::PostSession(action, user, session, instance);
}

void CFestivalTelemetryBridge::PostSessionData(i32 action, u32 user, const char* session, const char* instance) {
    UserSessionCalls::PostSessionData(action, user, session, instance);
}

void* CFestivalTelemetryBridge::CreateContext(u32 user, const char* session, const char* instance) {
    return UserSessionCalls::CreateContext(user, session, instance);
}

const char* CFestivalTelemetryBridge::GetContextId(void* context) { return UserSessionCalls::GetContextId(context); }

void CFestivalTelemetryBridge::ReleaseContext(void* context) { UserSessionCalls::ReleaseContext(context); }
