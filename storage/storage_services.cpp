/*
 * Builds the storage services as one group, steps them each frame and takes them down in
 * dependency order. Start fills a local group and publishes it in g_pServices at its end, so the
 * getters answer null or 0 until then and again after Stop. The services are linked by raw
 * pointers, which is what fixes the order in Stop. The file system manager is borrowed and has to
 * outlive the group.
 */
#include "storage/storage_services.h"

#include "storage/cloud/cloud_config.h"
#include "storage/crypt/key_store.h"
#include "storage/download/download_queue.h"
#include "storage/fs/file_system_manager.h"
#include "storage/localisation_handler.h"
#include "storage/save/save_manager.h"
#include "storage/save/user_storage.h"
#include "storage/save_storage.h"
#include "storage/stream/streamed_content.h"

#include <memory>

namespace {
struct SServices {
    FileSystemManager* manager = nullptr;
    std::unique_ptr<EncryptionKeyStore> keys;
    std::unique_ptr<FilteredFileDownloadQueue> queue;
    std::unique_ptr<FileWatcher> watcher;
    std::unique_ptr<SaveManager> saves;
    u32 userId = 0;
};
std::unique_ptr<SServices> g_pServices;
}  // namespace

bool StorageServices::Start(FileSystemManager* manager, const SStorageServicesSettings& settings) {
    // False here means this call started nothing. A failed mount also answers false, but leaves
    // the group published and in need of Stop.
    if (g_pServices || !manager) return false;
    auto s = std::make_unique<SServices>();
    s->manager = manager;
    s->keys = std::make_unique<EncryptionKeyStore>();
    s->keys->SetHeap(nullptr);
    s->queue = std::make_unique<FilteredFileDownloadQueue>();
    SDownloadSettings d;
    d.baseUrl = settings.downloadBase;
    s->queue->Configure(d);
    s->queue->SetLiveCategory(CFixedString<128>("live"));
    s->queue->SetContentCategory(CFixedString<128>("cvncontent"));
    s->queue->SetUserStorageCategory(CFixedString<128>("UserStorage"));
    s->watcher = std::make_unique<FileWatcher>();
    s->watcher->SetQueue(s->queue.get());
    CloudConfig::Main().SetWatcher(s->watcher.get());
    CloudConfig::Killswitches().SetWatcher(s->watcher.get());
    CLocalisationAssetHandler::Start();
    // A failed mount is only remembered in the result: the save manager is still made and the
    // group still published.
    const bool ok = CUserStorageFilesystem::Mount(manager, &s->userId) == 0;
    CSaveStorage* storage = CSaveStorage::Get();
    // A save storage that already exists is used as it is; the default path and flags count only
    // when there is none.
    if (!storage) storage = CSaveStorage::Create(nullptr, CSaveStorage::kDefaultPath, CSaveStorage::kDefaultFlags);
    s->saves = std::make_unique<SaveManager>(nullptr, storage, settings.saveFormat);
    s->saves->LoadConfig(settings.saveConfig.c_str());
    g_pServices = std::move(s);
    return ok;
}

void StorageServices::Update() {
    if (!g_pServices) return;
    g_pServices->queue->Update();
    g_pServices->saves->Update();
    SS::Pump();
}

void StorageServices::Stop() {
    if (!g_pServices) return;
    // The configurations are reached through static accessors and are not part of the group, so
    // they have to let go of the watcher before it is destroyed.
    CloudConfig::Main().SetWatcher(nullptr);
    CloudConfig::Killswitches().SetWatcher(nullptr);
    g_pServices->saves.reset();
    g_pServices->watcher.reset();
    // After the watcher, which was given this queue as a raw pointer.
    g_pServices->queue.reset();
    CLocalisationAssetHandler::Stop();
    FileSystemManager* m = g_pServices->manager;
    // Id 0 stands for no mount, so there is nothing to undo.
    if (g_pServices->userId) m->Unmount(g_pServices->userId);
    g_pServices.reset();
}

bool StorageServices::IsStarted() { return g_pServices != nullptr; }
EncryptionKeyStore* StorageServices::GetKeyStore() { return g_pServices ? g_pServices->keys.get() : nullptr; }
FilteredFileDownloadQueue* StorageServices::GetDownloadQueue() {
    return g_pServices ? g_pServices->queue.get() : nullptr;
}
FileWatcher* StorageServices::GetFileWatcher() { return g_pServices ? g_pServices->watcher.get() : nullptr; }
SaveManager* StorageServices::GetSaveManager() { return g_pServices ? g_pServices->saves.get() : nullptr; }
u32 StorageServices::GetUserStorageMountId() { return g_pServices ? g_pServices->userId : 0; }
