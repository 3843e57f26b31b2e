#pragma once
// The telemetry items of the score records: each item holds its value under
// its own lock (the telemetry dispatcher reads it on its own thread) and up
// to eight sink flags that a write marks changed. The telemetry layer sees
// the sessions and registrations through IScoreTelemetry, which it installs;
// without one the items keep their values locally.
#include "core/base/types.h"

#include <atomic>
#include <mutex>
#include <type_traits>

// A copy of one item's value that the telemetry layer keeps (its
// directory's provider); every write of the item reaches it.
class IScoreTelemetryMirror {
public:
    virtual ~IScoreTelemetryMirror() = default;
    virtual void OnSet(i32 v) = 0;
    virtual void OnSet(u32 v) = 0;
    virtual void OnSet(i64 v) = 0;
    virtual void OnSet(u64 v) = 0;
    virtual void OnSet(f32 v) = 0;
    virtual void OnSet(const char* v) = 0;
};

class IScoreTelemetry {
public:
    // Value kinds of MirrorItem.
    enum EValue : u32 { kInt32, kUInt32, kInt64, kUInt64, kFloat, kText };

    virtual ~IScoreTelemetry() = default;
    // The session data of a user's session, with its end flag.
    virtual void PostSessionData(u32 user, const char* session, const char* subSession, u32 end) = 0;
    virtual void OpenSession(u32 user, const char* session) = 0;
    virtual void CloseSession(u32 user, const char* session) = 0;
    // An item entering or leaving a user's session under its name.
    virtual void ItemRegistered(u32 user, const char* session, const char* name, bool registered) = 0;
    // The copy the telemetry layer keeps of a registered item, or null;
    // given back when the item leaves the session.
    virtual IScoreTelemetryMirror* MirrorItem(u32 /*user*/, const char* /*session*/, const char* /*name*/,
                                              u32 /*kind*/) {
        return nullptr;
    }
    virtual void ReleaseMirror(IScoreTelemetryMirror* /*mirror*/) {}

    static IScoreTelemetry* Get();
    static void Install(IScoreTelemetry* telemetry);
};

namespace ScoreTelemetryDetail {
template <class T>
constexpr u32 Kind() {
    if constexpr (std::is_same_v<T, i32>) return IScoreTelemetry::kInt32;
    else if constexpr (std::is_same_v<T, u32>) return IScoreTelemetry::kUInt32;
    else if constexpr (std::is_same_v<T, i64>) return IScoreTelemetry::kInt64;
    else if constexpr (std::is_same_v<T, u64>) return IScoreTelemetry::kUInt64;
    else if constexpr (std::is_same_v<T, f32>) return IScoreTelemetry::kFloat;
    else return IScoreTelemetry::kText;
}
}  // namespace ScoreTelemetryDetail

template <class T>
class TScoreTelemetryItem {
public:
    static constexpr u32 kSinks = 8;
    explicit TScoreTelemetryItem(const char* name, T initial = T{}) : m_name(name), m_value(initial) {}
    ~TScoreTelemetryItem() { DropMirror(); }
    TScoreTelemetryItem(const TScoreTelemetryItem&) = delete;
    TScoreTelemetryItem& operator=(const TScoreTelemetryItem&) = delete;

    const char* Name() const { return m_name; }
    bool IsRegistered() const { return m_bRegistered; }
    void Register(u32 user, const char* session, T value) {
        IScoreTelemetry* t = IScoreTelemetry::Get();
        if (t && !m_pMirror) {
            IScoreTelemetryMirror* mirror = t->MirrorItem(user, session, m_name, ScoreTelemetryDetail::Kind<T>());
            std::lock_guard<std::mutex> lock(m_lock);
            m_pMirror = mirror;
            m_pMirrorOwner = t;
        }
        Set(value);
        m_bRegistered = true;
        if (t) t->ItemRegistered(user, session, m_name, true);
    }
    void Unregister(u32 user, const char* session) {
        if (!m_bRegistered) return;
        m_bRegistered = false;
        DropMirror();
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->ItemRegistered(user, session, m_name, false);
    }
    void Set(T value) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_value = value;
        m_uChanged = (1u << kSinks) - 1u;
        if (m_pMirror) m_pMirror->OnSet(value);
    }
    T Get() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_value;
    }
    // Which sinks have not yet taken the last write; taking clears the flag.
    bool TakeChanged(u32 sink) {
        std::lock_guard<std::mutex> lock(m_lock);
        const u32 bit = 1u << (sink % kSinks);
        const bool changed = (m_uChanged & bit) != 0;
        m_uChanged &= ~bit;
        return changed;
    }

private:
    void DropMirror() {
        IScoreTelemetryMirror* mirror;
        IScoreTelemetry* owner;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            mirror = m_pMirror;
            owner = m_pMirrorOwner;
            m_pMirror = nullptr;
            m_pMirrorOwner = nullptr;
        }
        if (mirror && owner) owner->ReleaseMirror(mirror);
    }

    const char* m_name;
    mutable std::mutex m_lock;
    T m_value;
    u32 m_uChanged = 0;
    bool m_bRegistered = false;
    IScoreTelemetryMirror* m_pMirror = nullptr;
    IScoreTelemetry* m_pMirrorOwner = nullptr;
};

// The current time in milliseconds (the timestamp item's default).
u64 ScoreTelemetryNowMs();
