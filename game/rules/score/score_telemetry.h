#pragma once
// The telemetry items of the score records: each item holds its value under
// its own lock (the telemetry dispatcher reads it on its own thread) and up
// to eight sink flags that a write marks changed. The telemetry layer sees
// the sessions and registrations through IScoreTelemetry, which it installs;
// without one the items keep their values locally.
#include "core/base/types.h"

#include <atomic>
#include <mutex>

class IScoreTelemetry {
public:
    virtual ~IScoreTelemetry() = default;
    // The session data of a user's session, with its end flag.
    virtual void PostSessionData(u32 user, const char* session, const char* subSession, u32 end) = 0;
    virtual void OpenSession(u32 user, const char* session) = 0;
    virtual void CloseSession(u32 user, const char* session) = 0;
    // An item entering or leaving a user's session under its name.
    virtual void ItemRegistered(u32 user, const char* session, const char* name, bool registered) = 0;

    static IScoreTelemetry* Get();
    static void Install(IScoreTelemetry* telemetry);
};

template <class T>
class TScoreTelemetryItem {
public:
    static constexpr u32 kSinks = 8;
    explicit TScoreTelemetryItem(const char* name, T initial = T{}) : m_name(name), m_value(initial) {}

    const char* Name() const { return m_name; }
    bool IsRegistered() const { return m_bRegistered; }
    void Register(u32 user, const char* session, T value) {
        Set(value);
        m_bRegistered = true;
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->ItemRegistered(user, session, m_name, true);
    }
    void Unregister(u32 user, const char* session) {
        if (!m_bRegistered) return;
        m_bRegistered = false;
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->ItemRegistered(user, session, m_name, false);
    }
    void Set(T value) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_value = value;
        m_uChanged = (1u << kSinks) - 1u;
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
    const char* m_name;
    mutable std::mutex m_lock;
    T m_value;
    u32 m_uChanged = 0;
    bool m_bRegistered = false;
};

// The current time in milliseconds (the timestamp item's default).
u64 ScoreTelemetryNowMs();
