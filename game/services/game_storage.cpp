#include "game/services/game_storage.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/services/stream_cache_policy.h"
#include "platform/settings.h"
#include "storage/cache/cache_device.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/stream/streamed_content.h"

#include <algorithm>
#include <string>

const RegistryTypeInfo CEncryptionKeyStoreFeature::kKey{"EncryptionKeyStoreRef_featureTypeInfo"};

EncryptionKeyStore* CEncryptionKeyStoreFeature::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (!registry) return nullptr;
    auto* feature = dynamic_cast<CEncryptionKeyStoreFeature*>(registry->GetFeature(kKey));
    return feature ? &feature->Store() : nullptr;
}

namespace {
IAllocPool* FindHeap(const char* name) {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap(name) : nullptr;
}
}  // namespace

bool CGameStorage::ChooseServer(u32 dataSource, const SGameStorageSettings& settings, u32& flag,
                                CFixedString<260>& url) {
    flag = 0;
    url.Assign("");
    switch (dataSource) {
        case 1:
        case 2:
            url.Assign(settings.tServerA.c_str());
            return true;
        case 0:
            flag = 1;
            url.Assign(settings.tServerB.c_str());
            return true;
        default:
            return false;
    }
}

bool CGameStorage::SetupStorage(FileSystemManager* manager, const SGameStorageSettings& settings) {
    CGameConfig* config = GameConfig::Create();
    return SetupStorage(manager, config ? config->QBTVDataSource : 0u, settings);
}

bool CGameStorage::SetupStorage(FileSystemManager* manager, u32 qbtvDataSource,
                                const SGameStorageSettings& settings) {
    if (!manager) return false;
    bool ok = true;
    IAllocPool* storageHeap = FindHeap("Storage System");

    SNativeFilesystemDesc qbtv;
    qbtv.tBasePath.Assign(settings.tQbtvFolder.c_str());
    qbtv.uFlags = 1;
    ok &= manager->MountNative("/QBTV", qbtv, 1, &m_uQbtvId) == 0;

    EncryptionKeyStore* keys = CEncryptionKeyStoreFeature::Find();
    if (keys) {
        keys->SetHeap(storageHeap);
        if (!keys->AddKeyHex(kKeyName, settings.tContentKey.c_str())) {
            Log::Print(1, "Game", "The content key setting is not 32 hexadecimal digits\n");
            ok = false;
        }
    } else {
        Log::Print(1, "Game", "No key store: the enciphered mounts are left out\n");
        ok = false;
    }
    if (keys) {
        SEncryptedFilesystemDesc enc;
        enc.pManager = manager;
        enc.pKeyStore = keys;
        enc.pHeap = storageHeap;
        enc.uFast = 0;
        ok &= manager->MountEncrypted("/encrypted", enc, 0, &m_uEncryptedId) == 0;
        enc.uFast = 1;
        ok &= manager->MountEncrypted("/encrypted_fast", enc, 0, &m_uEncryptedFastId) == 0;
    }

    if (settings.tPlatformHook) settings.tPlatformHook();

    CacheDeviceDesc sql;
    CacheDeviceDesc::Init(sql, "Sql", storageHeap, 0, settings.uSqlBytes, 0);
    sql.tFolder.Assign(settings.tSqlFolder.c_str());
    ok &= manager->MountCache("/sql", sql, 0, &m_uSqlId) == 0;

    ok &= SetupStreamCache(manager, storageHeap, 0, settings) == 0;
    if (settings.pScriptBlock) settings.pScriptBlock->SetDevice(GetCacheDevice(manager).Get());

    IAllocPool* onlineHeap = FindHeap("Online");
    void* timeProvider = nullptr;
    if (ServiceRegistry* registry = ServiceRegistry::Instance())
        timeProvider = registry->GetService(RegistryTypeInfo{"RemoteTimeProviderRef_serviceTypeInfo"});
    CStreamedContentSystem* system = nullptr;
    m_bSystemCreated = SS::CreateSystem(onlineHeap, timeProvider, &system);

    SSSettings ss;
    SSSettings::Init(ss);
    SSSettings::SetCacheMountId(ss, s_uStreamCacheId);
    SSSettings::SetHeap(ss, storageHeap);
    SSSettings::SetTimeProvider(ss, timeProvider);
    SSSettings::SetScriptBlock(ss, settings.pScriptBlock);
    m_pPolicy = settings.pScriptBlock;
    u32 flag = 0;
    CFixedString<260> url;
    if (ChooseServer(qbtvDataSource, settings, flag, url)) {
        SSSettings::SetServerFlag(ss, flag);
        SSSettings::SetBaseUrl(ss, url.c_str());
    }
    u32 id = 0;
    if (SS::MountStreamedData(manager, kStreamedDataMountName, ss, 0, &id) == 0) {
        s_uStreamedDataId = id;
        Pointer<IFilesystem> fs = manager->GetDevice(id);
        if (fs) {
            SCacheSource source;
            source.pFilesystem = fs.Get();
            RegisterStreamedSource(manager, source);
        }
    } else {
        ok = false;
    }
    if (system) SS::ReleaseSystem(system);
    return ok;
}

u32 CGameStorage::SetupStreamCache(FileSystemManager* manager, IAllocPool* heap, u32 deviceType,
                                   const SGameStorageSettings& settings) {
    CacheDeviceDesc desc;
    CacheDeviceDesc::Init(desc, "StreamCache", heap, 0, settings.uStreamCacheBytes, 0);
    desc.tFolder.Assign(settings.tStreamCacheFolder.c_str());
    u32 id = 0;
    const u32 result = manager->MountCache("/streamcache", desc, deviceType, &id);
    if (result != 0) return result;
    s_uStreamCacheId = id;
    if (GetCacheDeviceStatus(manager, id) == 1)
        EventManager::Instance().Post(CEventName("EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED"), EventArgNone);
    return 0;
}

u32 CGameStorage::GetCacheDeviceStatus(FileSystemManager* manager, u32 mountId) {
    Pointer<CCacheStorageDevice> device = manager ? manager->FindById(mountId) : Pointer<CCacheStorageDevice>();
    return device ? device->GetStatus() : 0;
}

Pointer<CCacheStorageDevice> CGameStorage::GetCacheDevice(FileSystemManager* manager) {
    if (!manager || s_uStreamCacheId < 1) return Pointer<CCacheStorageDevice>();
    return manager->FindById(s_uStreamCacheId);
}

void CGameStorage::RegisterStreamedSource(FileSystemManager* manager, const SCacheSource& source) {
    if (!manager || s_uStreamCacheId < 1) return;
    Pointer<CCacheStorageDevice> device = manager->FindById(s_uStreamCacheId);
    if (device) device->SetSource(source);
}

void CGameStorage::Shutdown(FileSystemManager* manager) {
    // Held across the system's stop: the policy may go before a cache
    // someone else still holds, and must not while a fetch may use it.
    CStreamCache* cache = SS::GetStreamCache();
    if (manager && s_uStreamedDataId >= 1) manager->Unmount(s_uStreamedDataId);
    s_uStreamedDataId = 0;
    if (manager && s_uStreamCacheId >= 1) {
        Pointer<CCacheStorageDevice> device = manager->FindById(s_uStreamCacheId);
        if (device) device->SetSource(SCacheSource());
    }
    if (m_bSystemCreated) SS::Shutdown();
    m_bSystemCreated = false;
    if (cache) {
        if (m_pPolicy && cache->GetPolicy() == m_pPolicy) cache->SetPolicy(nullptr);
        SS::ReleaseStreamCache(cache);
    }
    if (m_pPolicy) m_pPolicy->SetDevice(nullptr);
    m_pPolicy = nullptr;
}

void CGameStorage::ReleaseMounts(FileSystemManager* manager) {
    if (manager && s_uStreamCacheId >= 1) manager->Unmount(s_uStreamCacheId);
    s_uStreamCacheId = 0;
    for (u32* id : {&m_uQbtvId, &m_uEncryptedId, &m_uEncryptedFastId, &m_uSqlId}) {
        if (manager && *id >= 1) manager->Unmount(*id);
        *id = 0;
    }
}

namespace {
SGameStorageSettings g_tSettings;
CGameStorage* g_pStorage = nullptr;
FileSystemManager* g_pManager = nullptr;
}  // namespace

void GameStorage::SetSettings(const SGameStorageSettings& settings) { g_tSettings = settings; }
const SGameStorageSettings& GameStorage::GetSettings() { return g_tSettings; }
CGameStorage* GameStorage::Get() { return g_pStorage; }

bool GameStorage::Setup(FileSystemManager* manager, CGameStreamCachePolicy* policy) {
    if (!manager) return false;
    if (g_pStorage) Shutdown();
    g_pStorage = new CGameStorage();
    g_pManager = manager;
    SGameStorageSettings settings = g_tSettings;
    if (policy) settings.pScriptBlock = policy;
    // A deployment gives its own content key without a build; the built-in
    // one stays the default. A text longer than a key is refused whole: cut
    // to 32 characters it would read as another key.
    std::string key;
    if (Platform::GetSetting(kContentKeySetting, key))
        settings.tContentKey.Assign(key.size() < settings.tContentKey.Capacity() ? key.c_str() : "");
    std::fill(key.begin(), key.end(), '\0');
    const bool ok = g_pStorage->SetupStorage(manager, settings);
    if (!ok) Log::Print(1, "Game", "Not every content mount could be made\n");
    return ok;
}

void GameStorage::Shutdown() {
    if (!g_pStorage) return;
    g_pStorage->Shutdown(g_pManager);
    g_pStorage->ReleaseMounts(g_pManager);
    delete g_pStorage;
    g_pStorage = nullptr;
    g_pManager = nullptr;
}
