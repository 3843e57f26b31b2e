#pragma once
// The storage services boot starts beyond files, archives, assets and SQL,
// in one place: the key store, the download queue with the file watcher,
// the cloud configuration and kill switches, the lie handler,
// "/UserStorage" and the save manager. The cache mounts and the
// streamed-content system are the game's own (its boot makes them). Update
// runs the per-frame steps on the game loop, the streamed-content system's
// among them while it exists.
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
u32 GetUserStorageMountId();
}  // namespace StorageServices
