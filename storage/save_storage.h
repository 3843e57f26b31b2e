#pragma once
// Save storage as start-up makes it: one object on the "Save" heap, reached
// through its global pointer. It knows where a user's saves live (a
// "/UserStorage" path, one folder per user), writes them crash-safe, and
// keeps the persistent data of telemetry sessions.
#include "core/base/types.h"
#include "core/string/string.h"

#include <mutex>
#include <string>

class IAllocPool;

// A session whose persistent values save storage keeps.
class ISessionData {
public:
    virtual ~ISessionData() = default;
    virtual void SaveValues(std::string& out) = 0;
    virtual void RestoreValues(const std::string& data) = 0;
};

// Finds the open session of a user by its type and instance texts.
class ISessionDirectory {
public:
    virtual ~ISessionDirectory() = default;
    virtual ISessionData* FindSession(u32 user, const char* type, const char* instance) = 0;
    // The first open session of the user with that type, whatever its
    // instance.
    virtual ISessionData* FindSessionOfType(u32 user, const char* type) = 0;
};

class CSaveStorage {
public:
    static constexpr const char* kDefaultPath = "/UserStorage/SaveGame";
    static constexpr u32 kDefaultFlags = 0x10000;

    // Makes the storage on the heap (the allocator stack when null) unless it
    // exists.
    static CSaveStorage* Create(IAllocPool* heap);
    static CSaveStorage* Create(IAllocPool* heap, const char* path, u32 flags);
    static CSaveStorage* Get();
    // Destroys it and clears the pointer.
    static void Destroy();

    virtual ~CSaveStorage() = default;
    IAllocPool* GetHeap() const { return m_pHeap; }
    const char* GetPath() const { return m_tPath.c_str(); }
    u32 GetFlags() const { return m_uFlags; }

    // 1 when the user-profile registry knows the user, else 0.
    virtual u32 IsUserValid(u32 user);
    // Keeps whether the value handed over is 0.
    void SetStorageValue(u32 value) { m_bValueIsZero = value == 0; }
    bool IsStorageValueZero() const { return m_bValueIsZero; }

    // The native file of one save of a user; false for a refused name.
    bool MakeSavePath(u32 user, const char* file, std::string& native) const;

    // Session data: stored and restored for the open session that the
    // directory finds; false when none matches or the write failed.
    void SetSessionDirectory(ISessionDirectory* directory) { m_pSessions = directory; }
    // The directory a layer above storage installs for every save storage,
    // now and later; one set on the storage itself comes first.
    static void InstallSessionDirectory(ISessionDirectory* directory);
    static ISessionDirectory* GetInstalledSessionDirectory();
    ISessionDirectory* GetSessionDirectory() const;
    bool StoreSessionData(u32 user, const char* type, const char* instance);
    bool RestoreSessionData(u32 user, const char* type, const char* instance);

private:
    CSaveStorage(IAllocPool* heap, const char* path, u32 flags);
    IAllocPool* m_pHeap;
    CFixedString<260> m_tPath;
    u32 m_uFlags;
    bool m_bValueIsZero = true;
    ISessionDirectory* m_pSessions = nullptr;
};
