#pragma once
// The time-provider registry: sources of the current time in descending
// order of priority, and the converter that breaks a time into local date
// and time. The registry's time is that of the first available source.
#include "core/base/types.h"
#include "core/time/time_value.h"

#include <mutex>
#include <vector>

class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    virtual bool IsAvailable() = 0;
    virtual CTimeValue GetTime() = 0;
};

class ILocalTimeConverter {
public:
    virtual ~ILocalTimeConverter() = default;
    virtual void ToLocalDateTime(CTimeValue time, SDateTime& out) = 0;
    virtual const char* GetTimeZoneName() = 0;
};

class TimeProvider {
public:
    // Inserted before the first source whose priority is not above it.
    void AddSource(ITimeSource* source, i32 priority);
    void RemoveSource(ITimeSource* source);
    // False when no source is available; time is then left unchanged.
    bool GetTime(CTimeValue& time);
    void SetLocalTimeConverter(ILocalTimeConverter* converter);
    ILocalTimeConverter* GetLocalTimeConverter();
    size_t GetSourceCount();

    // The global registry, made and destroyed under its creation lock.
    static TimeProvider* Get();
    static TimeProvider& Create();
    static void Destroy();

private:
    struct SEntry {
        i32 priority;
        ITimeSource* source;
    };
    std::mutex m_lock;
    std::vector<SEntry> m_sources;
    ILocalTimeConverter* m_pConverter = nullptr;
};
