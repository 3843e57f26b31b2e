#include "telemetry/sessions/score_telemetry_bridge.h"

#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/directory/typed_values.h"
#include "telemetry/sessions/session_context.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr u32 kNoUser = 0xFFFFFFFFu;

// One provider for the item's kind; the others take no writes.
template <typename V, typename T>
class TMirror final : public IScoreTelemetryMirror {
public:
    TMirror(const char* name, const char* group) : m_key(name), m_group(group) {}
    void Start(T first) { m_value.Publish(m_key.c_str(), m_group.c_str(), first); }
    void OnSet(i32 v) override { Take(v); }
    void OnSet(u32 v) override { Take(v); }
    void OnSet(i64 v) override { Take(v); }
    void OnSet(u64 v) override { Take(v); }
    void OnSet(f32 v) override { Take(v); }
    void OnSet(const char* v) override {
        if constexpr (std::is_same_v<T, CFixedString<64>>) m_value.SetValue(CFixedString<64>(v ? v : ""));
    }
    V& Value() { return m_value; }

private:
    template <typename S>
    void Take(S v) {
        if constexpr (std::is_same_v<T, S>)
            m_value.SetValue(v);
        else if constexpr (std::is_same_v<T, u64> && std::is_same_v<S, i64>)
            m_value.SetValue(u64(v));
    }
    CFixedString<64> m_key;
    CFixedString<85> m_group;
    V m_value;
};

template <typename V, typename T>
IScoreTelemetryMirror* Make(const char* name, const char* group, T first) {
    auto* m = new TMirror<V, T>(name, group);
    m->Start(first);
    return m;
}

// A value the statistics rules declare as a single-number value of its own
// class: the item's writes arrive converted to the declared type.
template <typename V>
class TTypedMirror final : public IScoreTelemetryMirror {
    using T = typename V::ValueType;

public:
    TTypedMirror(const char* name, const char* group, f64 initial) { m_value.Init(name, group, Convert(initial)); }
    void OnSet(i32 v) override { m_value.Set(Convert(v)); }
    void OnSet(u32 v) override { m_value.Set(Convert(v)); }
    void OnSet(i64 v) override { m_value.Set(Convert(v)); }
    void OnSet(u64 v) override { m_value.Set(Convert(v)); }
    void OnSet(f32 v) override { m_value.Set(Convert(v)); }
    void OnSet(const char*) override {}
    V& Value() { return m_value; }

private:
    // Integers wrap as the item's own casts do; a float kept within the
    // target's range (NaN as 0).
    template <typename S>
    static T Convert(S v) {
        if constexpr (std::is_floating_point_v<S> && !std::is_floating_point_v<T>) {
            if (!(v == v)) return T{};
            const f64 d = f64(v);
            if (d <= f64(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
            if (d >= f64(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
            return static_cast<T>(d);
        } else {
            return static_cast<T>(v);
        }
    }

private:
    V m_value;
};

// An enumeration item's copy: the number under type code 11, and its name
// through the enumeration interface the readers ask for.
class CNamedEnumMirror final : public IScoreTelemetryMirror {
public:
    CNamedEnumMirror(const char* name, const char* group, IScoreTelemetry::ValueNameFn valueName)
        : m_value(valueName) {
        m_value.Publish(name, group, 0);
    }
    void OnSet(i32 v) override { m_value.SetValue(v); }
    void OnSet(u32 v) override { m_value.SetValue(i32(v)); }
    void OnSet(i64 v) override { m_value.SetValue(i32(v)); }
    void OnSet(u64 v) override { m_value.SetValue(i32(v)); }
    void OnSet(f32) override {}
    void OnSet(const char*) override {}

private:
    class CValue final : public TelemetryCleverEnum {
    public:
        explicit CValue(IScoreTelemetry::ValueNameFn valueName)
            : TelemetryCleverEnum(STelemetryEnumTable{}), m_valueName(valueName) {}
        const char* GetName() const override { return m_valueName ? m_valueName(u32(Get())) : nullptr; }

    private:
        IScoreTelemetry::ValueNameFn m_valueName;
    };
    CValue m_value;
};

IScoreTelemetryMirror* MakeTyped(const STypedValueDeclaration& d, const char* name, const char* group) {
    const f64 first = d.m_dInitial;
    switch (d.m_uType) {
        case kFieldInt32:
            if (d.m_bLoadable) return new TTypedMirror<CLoadableTelemetryValueInt>(name, group, first);
            return new TTypedMirror<CTelemetryValueInt>(name, group, first);
        case kFieldUInt32:
            if (d.m_bLoadable) return new TTypedMirror<CLoadableTelemetryValueUint>(name, group, first);
            return new TTypedMirror<CTelemetryValueUint>(name, group, first);
        case kFieldInt64:
            if (d.m_bLoadable) return new TTypedMirror<CLoadableTelemetryValueInt64>(name, group, first);
            return new TTypedMirror<CTelemetryValueInt64>(name, group, first);
        case kFieldFloat:
            if (d.m_bLoadable) return new TTypedMirror<CLoadableTelemetryValueFloat>(name, group, first);
            return new TTypedMirror<CTelemetryValueFloat>(name, group, first);
        default: return nullptr;
    }
}

}  // namespace

CScoreTelemetryBridge::~CScoreTelemetryBridge() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (IScoreTelemetryMirror* m : m_mirrors) delete m;
    m_mirrors.clear();
}

CFixedString<85> CScoreTelemetryBridge::GroupOf(u32 user, const char* session) {
    TelemetrySessionRecord r;
    r.Set(user, session ? session : "", "", false);
    r.FormId();
    return r.m_szId;
}

void CScoreTelemetryBridge::OpenSession(u32 user, const char* session) {
    if (user == kNoUser || !session) return;
    TelemetrySession::PostForUser(0, user, CFixedString<64>(session), CFixedString<64>(""), true);
}

void CScoreTelemetryBridge::CloseSession(u32 user, const char* session) {
    if (user == kNoUser || !session) return;
    TelemetrySession::PostForUser(1, user, CFixedString<64>(session), CFixedString<64>(""), true);
}

void CScoreTelemetryBridge::PostSessionData(u32 user, const char* session, const char* subSession, u32 end) {
    if (user == kNoUser || !session) return;
    // A store is taken now: the items leave the session right after this
    // call, and a session's close is delivered before the data events
    // posted with it, so a queued store would find nothing to save. The
    // event stays for a session the tracker has not opened yet.
    if (end) {
        CSaveStorage* storage = CSaveStorage::Get();
        if (storage && storage->StoreSessionData(user, session, subSession ? subSession : "")) return;
    }
    TelemetrySession::PostDataForUser(end ? 1 : 0, user, CFixedString<64>(session),
                                      CFixedString<64>(subSession ? subSession : ""), true);
}

IScoreTelemetryMirror* CScoreTelemetryBridge::MirrorItem(u32 user, const char* session, const char* name, u32 kind) {
    if (user == kNoUser || !session || !name) return nullptr;
    const CFixedString<85> group = GroupOf(user, session);
    IScoreTelemetryMirror* m = nullptr;
    const STypedValueDeclaration* declared = TelemetryTypedValues::FindDeclared(session, name);
    if (declared && kind != kText) m = MakeTyped(*declared, name, group.c_str());
    if (!m) switch (kind) {
        case kInt32: m = Make<TelemetryValue<i32>, i32>(name, group.c_str(), 0); break;
        case kUInt32: m = Make<TelemetryValue<u32>, u32>(name, group.c_str(), 0u); break;
        case kInt64:
        case kUInt64: m = Make<TelemetryValue<u64>, u64>(name, group.c_str(), 0u); break;
        case kFloat: m = Make<TelemetryValue<f32>, f32>(name, group.c_str(), 0.0f); break;
        default: m = Make<TelemetryString<64>, CFixedString<64>>(name, group.c_str(), CFixedString<64>("")); break;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_mirrors.insert(m);
    return m;
}

IScoreTelemetryMirror* CScoreTelemetryBridge::MirrorEnumItem(u32 user, const char* session, const char* name,
                                                             ValueNameFn valueName) {
    if (user == kNoUser || !session || !name) return nullptr;
    const CFixedString<85> group = GroupOf(user, session);
    IScoreTelemetryMirror* m = new CNamedEnumMirror(name, group.c_str(), valueName);
    std::lock_guard<std::mutex> hold(m_lock);
    m_mirrors.insert(m);
    return m;
}

void CScoreTelemetryBridge::ReleaseMirror(IScoreTelemetryMirror* mirror) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_mirrors.erase(mirror)) return;
    }
    delete mirror;
}

void* CScoreTelemetryBridge::CreateSessionContext(u32 user, const char* session, const char* subSession) {
    if (user == kNoUser || !session) return nullptr;
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, user, CFixedString<64>(session),
                                          CFixedString<64>(subSession ? subSession : ""));
    return context;
}

const char* CScoreTelemetryBridge::GetSessionContextId(void* context) {
    return context ? TelemetrySessionContext::GetId(static_cast<TelemetrySessionContext*>(context)) : "";
}

void CScoreTelemetryBridge::ReleaseSessionContext(void* context) {
    auto* c = static_cast<TelemetrySessionContext*>(context);
    TelemetrySessionContext::Release(c);
}

bool CScoreTelemetryBridge::FindReaderIds(u32 user, const char* session, const char* name, u32* ids, u32 capacity,
                                          u32& count) {
    count = 0;
    if (user == kNoUser || !session || !name || !ids) return false;
    TelemetryDirectory* directory = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
    TelemetrySinkList route;
    if (!directory || !directory->Find(name, GroupOf(user, session).c_str(), route)) return false;
    for (u32 i = 0; i < route.m_uCount && count < capacity; ++i) ids[count++] = route.m_auSinks[i];
    return true;
}

u32 CScoreTelemetryBridge::GetMirrorCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return u32(m_mirrors.size());
}
