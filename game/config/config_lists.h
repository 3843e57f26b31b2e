#pragma once
// Small mechanics the configuration readers share: the integer-list parser
// of particle values, the telemetry entries a track record exposes, and the
// one-file addition to an asset batch.
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "storage/asset/asset_manager.h"

namespace ConfigLists {
constexpr u32 kMaxInts = 4;
// Reads up to four integers separated by commas or blanks into out; each
// item is stripped of white space and an empty or non-numeric item gives 0.
// Answers the number of slots written (at least 1).
u32 ParseIntList(const char* text, i32 (&out)[kMaxInts]);

// Adds the file, with backslashes turned into slashes, to the batch; a full
// batch (30 files) takes nothing. False when nothing was added.
bool QueueFileRequest(CAssetManager::CBatch& batch, const char* path);
}  // namespace ConfigLists

class CTelemetryIdList;

// The telemetry directory lies above the configuration: its layer installs
// the registrar that enters a track record's entry in the directory.
class ITelemetryEntryRegistrar {
public:
    virtual ~ITelemetryEntryRegistrar() = default;
    // False when the directory took nothing (none registered, or full).
    virtual bool Register(CTelemetryIdList& entry, const char* key, const char* group) = 0;
    // Out of the directory; nothing reads the entry once this returns.
    virtual void Unregister(CTelemetryIdList& entry) = 0;
    static ITelemetryEntryRegistrar* Get();
    // Null takes the installed one away.
    static void Install(ITelemetryEntryRegistrar* registrar);
};

// A telemetry entry of the list kind: up to eight {id, flag} pairs.
class CTelemetryIdList {
public:
    static constexpr u32 kMaxIds = 8;
    struct SPair {
        u32 id = 0;
        u8 flag = 0;
    };
    // The interfaces the directory's type query asks for.
    enum EInterface : u32 { kIdListInterface = 1, kValueArrayInterface = 2 };

    CTelemetryIdList() = default;
    virtual ~CTelemetryIdList();
    CTelemetryIdList(const CTelemetryIdList&) = delete;
    CTelemetryIdList& operator=(const CTelemetryIdList&) = delete;

    // Replaces the ids (at most eight kept); an id that stays keeps its flag,
    // a new one starts at 0.
    void SetIds(const u32* ids, u32 count);
    // False when the id is not listed.
    bool SetFlag(u32 id, u8 flag);
    u32 Count() const;
    SPair Get(u32 i) const;
    // The ids in list order, at most eight; their count.
    u32 CopyIds(u32 (&out)[kMaxIds]) const;

    virtual bool IsA(u32 iface) const { return iface == kIdListInterface; }
    // Enters the entry in the telemetry directory under the names; false
    // without a registrar or when the directory took nothing. A second
    // registration moves it.
    bool Register(const char* key, const char* group);
    void Unregister();
    bool IsRegistered() const;

protected:
    mutable CMutex m_lock;
    SPair m_aPairs[kMaxIds];
    u32 m_uCount = 0;

private:
    // Held across the registrar's calls, never with m_lock: the directory
    // reads the entry under its own lock.
    mutable CMutex m_registration;
    ITelemetryEntryRegistrar* m_pRegistrar = nullptr;
};

// The list kind plus an array of 32-bit values.
class CTelemetryIdListArray : public CTelemetryIdList {
public:
    // Out of the directory before the array goes.
    ~CTelemetryIdListArray() override { Unregister(); }
    // The array takes size / 4 values (native order, as the block holds
    // them); values beyond the previous count start at zero.
    void SetArray(const void* bytes, u32 size);
    // False for an index outside the array.
    bool SetValue(u32 index, u32 value);
    u32 ValueCount() const;
    u32 GetValue(u32 index) const;
    // Up to capacity values into out; the number copied.
    u32 CopyValues(u32* out, u32 capacity) const;

    bool IsA(u32 iface) const override { return iface == kIdListInterface || iface == kValueArrayInterface; }

private:
    PodArray<u32> m_values;
};
