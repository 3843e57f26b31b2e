#pragma once
// The storage services boot starts beyond files, archives, assets and SQL,
// in one place: the key store, the download queue with the file watcher,
// the cloud configuration and kill switches, the lie handler, the cache
// mounts "/sql" and "/streamcache", "/UserStorage", the save manager and
// the streamed-content system. Update runs their per-frame steps on the
// game loop.
#include "core/base/types.h"

#include <string>

class CFileDownloadQueue;
class EncryptionKeyStore;
class FileSystemManager;
class FileWatcher;
class FilteredFileDownloadQueue;
class SaveManager;

struct SStorageServicesSettings {
    std::string downloadBase = "http://127.0.0.1:4488/";  // loopback: nothing online by default
    u64 sqlCacheBytes = 32ull << 20;
    u64 streamCacheBytes = 256ull << 20;
    std::string saveConfig = "Configs/Config_Save.xml";
    u32 saveFormat = 0;
};

namespace StorageServices {
// False when a mount failed; what started stays until Stop.
bool Start(FileSystemManager* manager, const SStorageServicesSettings& settings);
void Update();
void Stop();
bool IsStarted();

EncryptionKeyStore* GetKeyStore();
FilteredFileDownloadQueue* GetDownloadQueue();
FileWatcher* GetFileWatcher();
SaveManager* GetSaveManager();
u32 GetSqlCacheMountId();
u32 GetStreamCacheMountId();
}  // namespace StorageServices
