#pragma once
// The content mounts the game adds at boot on top of the engine's file
// system manager: "/QBTV" (channel-mode tracks), "/encrypted" and
// "/encrypted_fast" (enciphered, keyed by the key store), the "/sql" and
// "/streamcache" cache devices and the HTTP-backed "/streamed_data". The
// ids of "/streamcache" and "/streamed_data" are kept game-wide; an id
// below 1 means not mounted.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "storage/crypt/key_store.h"

#include <functional>

class CCacheStorageDevice;
class CGameStreamCachePolicy;
class FileSystemManager;
class IAllocPool;
struct SCacheSource;

// The key store as a registered feature.
class CEncryptionKeyStoreFeature final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "EncryptionKeyStoreRef_featureTypeInfo"
    EncryptionKeyStore& Store() { return m_tStore; }
    // The registered feature's store, or null.
    static EncryptionKeyStore* Find();

private:
    EncryptionKeyStore m_tStore;
};

struct SGameStorageSettings {
    // Deployment settings, not code: the content key (32 hex digits) and
    // the base URLs of the two content servers (each ending in "/").
    CFixedString<33> tContentKey{"d4e7a0c2b9f51e38a6c0d7f24b1e9a53"};
    CFixedString<260> tServerA;
    CFixedString<260> tServerB;
    // Where the "/QBTV" tracks live (a native folder; relative means the
    // bundle folder).
    CFixedString<260> tQbtvFolder{"Tracks/QBTV"};
    // Folders of the two cache devices; empty means "<documents>/caches/<name>".
    CFixedString<260> tSqlFolder;
    CFixedString<260> tStreamCacheFolder;
    u64 uSqlBytes = 0x800000;
    u64 uStreamCacheBytes = 0x40000000;
    // Runs between the enciphered mounts and "/sql" (the platform's own step).
    std::function<void()> tPlatformHook;
    // Handed to the streamed-content system as the cache script block: the
    // stream cache's policy.
    CGameStreamCachePolicy* pScriptBlock = nullptr;
};

class CGameStorage {
public:
    static constexpr const char* kStreamedDataMountName = "/streamed_data";
    static constexpr const char* kKeyName = "content";

    // The sequence of mounts; qbtvDataSource is the game configuration's
    // "QBTVDataSource". False when a mount failed (what mounted stays).
    bool SetupStorage(FileSystemManager* manager, u32 qbtvDataSource, const SGameStorageSettings& settings);
    // The same with "QBTVDataSource" from the game configuration (made when
    // it does not exist yet).
    bool SetupStorage(FileSystemManager* manager, const SGameStorageSettings& settings);
    // Mounts "/streamcache"; posts EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED
    // once the device answers its status query with 1.
    u32 SetupStreamCache(FileSystemManager* manager, IAllocPool* heap, u32 deviceType,
                         const SGameStorageSettings& settings);
    // The status query of the cache device of that mount (1 for a cache
    // device), 0 when the id is no cache device.
    static u32 GetCacheDeviceStatus(FileSystemManager* manager, u32 mountId);
    // The stream cache's device on that manager, while "/streamcache" is
    // mounted; none otherwise.
    static Pointer<CCacheStorageDevice> GetCacheDevice(FileSystemManager* manager);
    // Gives the stream cache its streamed-data source; nothing without a
    // mounted cache device.
    void RegisterStreamedSource(FileSystemManager* manager, const SCacheSource& source);
    // Unmounts "/streamed_data" and releases the streamed-content system.
    void Shutdown(FileSystemManager* manager);
    // Unmounts the other content mounts: the enciphered ones use the key
    // store feature, which goes before the file system manager does, and a
    // second boot in the same process mounts them again.
    void ReleaseMounts(FileSystemManager* manager);

    // Game-wide, 0 until mounted.
    static u32 GetStreamCacheMountId() { return s_uStreamCacheId; }
    static u32 GetStreamedDataMountId() { return s_uStreamedDataId; }

    // Server flag and base URL for a "QBTVDataSource" value: 1 and 2 give
    // server A (flag 0), 0 gives server B (flag 1), anything else neither.
    static bool ChooseServer(u32 dataSource, const SGameStorageSettings& settings, u32& flag,
                             CFixedString<260>& url);

    u32 GetQbtvMountId() const { return m_uQbtvId; }
    u32 GetSqlMountId() const { return m_uSqlId; }
    u32 GetEncryptedMountId(bool fast) const { return fast ? m_uEncryptedFastId : m_uEncryptedId; }

private:
    static inline u32 s_uStreamCacheId = 0;
    static inline u32 s_uStreamedDataId = 0;
    u32 m_uQbtvId = 0, m_uEncryptedId = 0, m_uEncryptedFastId = 0, m_uSqlId = 0;
    bool m_bSystemCreated = false;
    CGameStreamCachePolicy* m_pPolicy = nullptr;
};

// The game's own content mounts, made by the boot and taken down with the
// game. The settings are deployment settings the composition root may give.
namespace GameStorage {
// The platform setting that replaces the settings' content key (32
// hexadecimal digits).
constexpr const char* kContentKeySetting = "ENGINE_CONTENT_KEY";
void SetSettings(const SGameStorageSettings& settings);
const SGameStorageSettings& GetSettings();
// The boot's step: every content mount on the engine's file system manager,
// with the content key of kContentKeySetting when that setting is given.
// The policy, when given, becomes the stream cache's and works on its device.
bool Setup(FileSystemManager* manager, CGameStreamCachePolicy* policy = nullptr);
// Null before Setup and after Shutdown.
CGameStorage* Get();
void Shutdown();
}  // namespace GameStorage
