#pragma once
// The objects of the feature table that the game itself makes: the empty
// rich presence and remote-task diagnostics of this platform, the
// match-making version record, the features
// around the storage layer's download queues, file watcher and the two
// cloud-configuration documents.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "game/services/feature_stand_in.h"
#include "storage/cloud/cloud_config.h"

#include <memory>

class CFileDownloadQueue;
class CFileDownloader;
class FilteredFileDownloadQueue;
class FileWatcher;

// The song sessions' schedule selector (a stand-in until that subsystem has it).
GAME_FEATURE_STAND_IN(CScheduleSelector);

// Empty on this platform: every operation does nothing; it exists so that
// look-ups succeed.
class RichPresence final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    // One argument of a presence state (the front-end target's arguments).
    struct SArg {
        u32 uType = 0;
        u32 uValue = 0;
        bool operator==(const SArg&) const = default;
    };
    static constexpr u32 kMaxArgs = 8;
    void Publish(u32 /*user*/, u32 /*state*/, const SArg* /*args*/, u32 /*count*/) {}
    void Clear(u32 /*user*/) {}
    static RichPresence* Find();
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
};

// Empty on this platform but for its frame: each update lowers the online
// layer's remote task meter by the step, through the hook that layer
// installs (it sits above the game).
class RemoteTaskDiagnostics final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    using FrameHook = void (*)(f32 timeStep);
    // Null removes the hook.
    static void SetFrameHook(FrameHook hook);
    void Report(const char* /*task*/, u32 /*status*/) {}
    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    void Shutdown() override {}
};

// Two version numbers of the match-making protocol; 0 means not set.
class MatchMakingVersion final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    static MatchMakingVersion* Find();
    u32 m_uMajor = 0;
    u32 m_uMinor = 0;
};

// One of the two cloud-configuration documents as a feature. The program's
// two documents are CloudConfig::Main and ::Killswitches; the feature
// refers to one of them (the program's readers use them directly).
class CCloudConfigFeature final : public CloudConfigFeatures::CFeature {
public:
    static const RegistryTypeInfo kCloudKey;       // "CloudConfigRef_featureTypeInfo"
    static const RegistryTypeInfo kKillswitchKey;  // "KillswitchConfigRef_featureTypeInfo"
    explicit CCloudConfigFeature(CloudConfig& config) : CFeature(config) {}
    // The registered document, or null.
    static CloudConfig* FindCloudConfig();
    static CloudConfig* FindKillswitchConfig();
};

// The download objects as features and services. Where the storage
// services run, the queue and the watcher are theirs (updated by them);
// otherwise the feature owns one and updates it itself.
class CFileDownloaderService final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    CFileDownloaderService();
    ~CFileDownloaderService() override;
    CFileDownloader& Downloader() { return *m_pDownloader; }
    static CFileDownloader* Find();

private:
    std::unique_ptr<CFileDownloader> m_pDownloader;
};

class CFileDownloadQueueService final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    CFileDownloadQueueService();
    ~CFileDownloadQueueService() override;
    CFileDownloadQueue& Queue() { return *m_pQueue; }
    void Initialise(IAllocPool*) override {}
    void Update(f32) override;
    void Shutdown() override {}

private:
    std::unique_ptr<CFileDownloadQueue> m_pQueue;
};

class CFilteredFileDownloadQueueFeature final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    CFilteredFileDownloadQueueFeature();
    ~CFilteredFileDownloadQueueFeature() override;
    FilteredFileDownloadQueue& Queue() { return *m_pQueue; }
    static FilteredFileDownloadQueue* Find();
    void Initialise(IAllocPool*) override {}
    void Update(f32) override;
    void Shutdown() override {}

private:
    FilteredFileDownloadQueue* m_pQueue = nullptr;
    std::unique_ptr<FilteredFileDownloadQueue> m_pOwned;
};

class CFileWatcherFeature final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    CFileWatcherFeature();
    ~CFileWatcherFeature() override;
    FileWatcher& Watcher() { return *m_pWatcher; }
    static FileWatcher* Find();
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}

private:
    FileWatcher* m_pWatcher = nullptr;
    std::unique_ptr<FileWatcher> m_pOwned;
};
