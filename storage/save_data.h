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
    // True while loads or initialisations are outstanding (each count falls
    // as its event is posted), or saves are queued or a section is dirty.
    virtual bool IsLoadPending() const { return false; }
    virtual bool IsInitialisationPending() const { return false; }
    virtual bool HasPendingSaves() const { return false; }
};

// Result codes of the save events.
enum ESaveResult : i32 {
    SAVE_RESULT_NONE = -1,
    SAVE_OK = 0,
    SAVE_NOTHING_SAVED = 1,   // a load found no save yet
    SAVE_INVALID_USER = 2,
    SAVE_NO_SPACE = 3,
    SAVE_CORRUPT = 5,         // damaged: the checksum or layout fails
    SAVE_CORRUPT_VERSION = 6, // a version or format this build cannot read
    SAVE_NEW = 8,             // initialised with no save on the device yet
    SAVE_STOPPED = 14,
    SAVE_UNKNOWN_SECTION = 15,
    SAVE_RETRY = 16,          // the device failed; trying again may work
    SAVE_CONFLICT = 17,
};

namespace SaveStorage {
// 1 when the user-profile registry knows the user, else 0.
u32 IsUserValid(u32 user);
}  // namespace SaveStorage
