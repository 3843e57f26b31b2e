/*
 * Connects game features and services to the service registry, so that other code can reach them
 * through static lookups that give null when nothing suitable is registered. Some lookups return
 * the registered object itself, while the download and file watcher ones return the object it
 * wraps. The filtered queue and the file watcher prefer an instance from the storage services and
 * create their own only when there is none. That choice is made once, in the constructor, so the
 * storage services should be ready before these features are built.
 */
#include "game/services/game_feature_objects.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/services/game_storage.h"
#include "storage/cloud/file_watcher.h"
#include "storage/crypt/key_store.h"
#include "storage/download/download_queue.h"
#include "storage/storage_services.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

const RegistryTypeInfo CScheduleSelector::kKey{"CScheduleSelectorRef_featureTypeInfo"};
const RegistryTypeInfo RichPresence::kKey{"RichPresenceRef_featureTypeInfo"};
const RegistryTypeInfo RemoteTaskDiagnostics::kKey{"RemoteTaskDiagnosticsRef_featureTypeInfo"};
const RegistryTypeInfo MatchMakingVersion::kKey{"MatchMakingVersionRef_serviceTypeInfo"};
const RegistryTypeInfo CCloudConfigFeature::kCloudKey{"CloudConfigRef_featureTypeInfo"};
const RegistryTypeInfo CCloudConfigFeature::kKillswitchKey{"KillswitchConfigRef_featureTypeInfo"};
const RegistryTypeInfo CFileDownloaderService::kKey{"CFileDownloaderRef_serviceTypeInfo"};
const RegistryTypeInfo CFileDownloadQueueService::kKey{"CFileDownloadQueueRef_serviceTypeInfo"};
const RegistryTypeInfo CFilteredFileDownloadQueueFeature::kKey{"FilteredFileDownloadQueueRef_featureTypeInfo"};
const RegistryTypeInfo CFileWatcherFeature::kKey{"FileWatcherRef_featureTypeInfo"};

namespace {
// Yields null in three cases: no registry exists, nothing is registered under the key, or the
// registered object is not a T, which the dynamic_cast detects.
template <typename T>
T* FindFeature(const RegistryTypeInfo& key) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<T*>(registry->GetFeature(key)) : nullptr;
}
template <typename T>
T* FindService(const RegistryTypeInfo& key) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<T*>(registry->GetService(key)) : nullptr;
}
}  // namespace

RichPresence* RichPresence::Find() { return FindFeature<RichPresence>(kKey); }

namespace {
// Shared by the whole process rather than held per instance, so a hook can be set before any
// diagnostics object exists.
std::atomic<RemoteTaskDiagnostics::FrameHook> g_diagnosticsFrameHook{nullptr};
}  // namespace

void RemoteTaskDiagnostics::SetFrameHook(FrameHook hook) { g_diagnosticsFrameHook.store(hook); }

void RemoteTaskDiagnostics::Update(f32 timeStep) {
    // Loads the hook once into a local, so a concurrent SetFrameHook(nullptr) cannot clear it
    // between the test and the call. A hook that was just replaced may still run one last time.
    if (FrameHook hook = g_diagnosticsFrameHook.load()) hook(timeStep);
}

MatchMakingVersion* MatchMakingVersion::Find() { return FindService<MatchMakingVersion>(kKey); }

CloudConfig* CCloudConfigFeature::FindCloudConfig() { return CloudConfigFeatures::Find(kCloudKey); }

CloudConfig* CCloudConfigFeature::FindKillswitchConfig() { return CloudConfigFeatures::Find(kKillswitchKey); }

CFileDownloaderService::CFileDownloaderService() : m_pDownloader(std::make_unique<CFileDownloader>()) {}
CFileDownloaderService::~CFileDownloaderService() = default;

CFileDownloader* CFileDownloaderService::Find() {
    auto* s = FindService<CFileDownloaderService>(kKey);
    return s ? &s->Downloader() : nullptr;
}

CFileDownloadQueueService::CFileDownloadQueueService() : m_pQueue(std::make_unique<CFileDownloadQueue>()) {}
CFileDownloadQueueService::~CFileDownloadQueueService() = default;
void CFileDownloadQueueService::Update(f32) { m_pQueue->Update(); }

CFilteredFileDownloadQueueFeature::CFilteredFileDownloadQueueFeature() {
    // A queue obtained here is borrowed: m_pOwned stays empty, so this object never deletes it,
    // and it must outlive the feature.
    m_pQueue = StorageServices::GetDownloadQueue();
    if (!m_pQueue) {
        m_pOwned = std::make_unique<FilteredFileDownloadQueue>();
        m_pQueue = m_pOwned.get();
    }
}
CFilteredFileDownloadQueueFeature::~CFilteredFileDownloadQueueFeature() = default;

FilteredFileDownloadQueue* CFilteredFileDownloadQueueFeature::Find() {
    auto* f = FindFeature<CFilteredFileDownloadQueueFeature>(kKey);
    return f ? &f->Queue() : nullptr;
}

// The storage services update their own queue.
void CFilteredFileDownloadQueueFeature::Update(f32) {
    // Tests m_pOwned, not m_pQueue, because m_pQueue is also set for a borrowed queue, which would
    // then be updated twice.
    if (m_pOwned) m_pOwned->Update();
}

CFileWatcherFeature::CFileWatcherFeature() {
    m_pWatcher = StorageServices::GetFileWatcher();
    if (!m_pWatcher) {
        m_pOwned = std::make_unique<FileWatcher>();
        m_pWatcher = m_pOwned.get();
        // The queue is attached only here, so the queue feature must already be registered when
        // this constructor runs; otherwise the new watcher starts without one. A borrowed watcher
        // keeps whatever queue it has.
        if (auto* queue = CFilteredFileDownloadQueueFeature::Find()) m_pOwned->SetQueue(queue);
    }
}

CFileWatcherFeature::~CFileWatcherFeature() = default;

FileWatcher* CFileWatcherFeature::Find() {
    auto* f = FindFeature<CFileWatcherFeature>(kKey);
    return f ? &f->Watcher() : nullptr;
}
