#pragma once
// The save data manager as the save controller drives it, the payloads of
// its events, and the save storage's user test. The storage subsystem
// installs the real manager.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"

struct SSaveHeader {
    u32 number = 0;
    u64 time = 0;  // milliseconds since 1970
};

// "EVENT_SAVE_DATA_SAVED" and "EVENT_SAVE_DATA_LOADED".
class CSaveFinishedEventData : public IObject {
public:
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    CFixedString<64> saveName;
    i32 result = -1;
    SSaveHeader online;
    SSaveHeader device;
};

// "EVENT_SAVE_DATA_INITIALISED".
class CSaveInitialisedEventData : public IObject {
public:
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    CFixedString<32> saveName;
    i32 result = -1;
};

// "EVENT_SAVE_DATA_DELETED".
class CSaveDeletedEventData : public IObject {
public:
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    CFixedString<32> saveName;
};

class CSaveDataManager {
public:
    virtual ~CSaveDataManager() = default;
    // Number of "EVENT_SAVE_DATA_INITIALISED" results to wait for.
    virtual u32 InitialiseUser(u32 user) = 0;
    virtual void DeleteSave(u32 user, const CFixedString<32>& name) = 0;
    virtual void LoadSection(u32 user, const CFixedString<32>& section) = 0;
    virtual void CloseSection(u32 user, const CFixedString<32>& section) = 0;
    virtual u32 IsSectionOpen(u32 user, const CFixedString<32>& section) = 0;
    virtual void SetStorageValue(u32 value) = 0;
};

namespace SaveStorage {
// 1 when the user-profile registry knows the user, else 0.
u32 IsUserValid(u32 user);
}  // namespace SaveStorage
