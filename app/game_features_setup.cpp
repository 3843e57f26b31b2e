#include "app/game_features_setup.h"

#include "channel/channel_features.h"
#include "game/services/game_features.h"
#include "multiplayer/multiplayer_features.h"
#include "online/features/online_features.h"
#include "online/time_provider.h"
#include "progression/progression_features.h"
#include "shop/shop_features.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/telemetry_features.h"
#include "ui/cached_cloud_config.h"

namespace {
class CAppGameFeatureLinks final : public IGameFeatureLinks {
public:
    void ConfigureFriends(ServiceRegistry&, u64 primaryUser) override {
        if (Friends* friends = Friends::Find()) {
            friends->SetLocalUser(primaryUser);
            friends->SetListOption(0);
        }
    }
    void AnnounceDatabase(ServiceRegistry&) override {
        if (CDatabaseDownloadManager* db = CDatabaseDownloadManager::Find()) db->AnnounceInitialised();
    }
    void SetEventLogTempHeap(ServiceRegistry&, IAllocPool* heap) override {
        if (CEventLogDispatcher* d = CEventLogDispatcher::Find()) d->SetTempHeap(heap);
    }
    void AddNetworkInitProviders(ServiceRegistry&) override {
        if (NetworkInitArgs* args = NetworkInitArgs::Find()) OnlineFeatures::AddNetworkInitProviders(*args);
    }
    void LoadCorventFacade(ServiceRegistry&) override {
        if (CorventFacadeFramework* f = CorventFacadeFramework::Find()) f->Load(0);
    }
    void SetProcessorReady(ServiceRegistry&, bool ready) override {
        if (CorventProcessor* p = CorventProcessor::Find()) p->m_bReady = ready ? 1 : 0;
    }
    void MountRemoteFileSystems(ServiceRegistry&) override {
        if (RemoteFileSystemService* r = RemoteFileSystemService::Find()) {
            r->Mount("/cvncontent", 99);
            r->Mount("/UserStorage", 99);
        }
    }
    void AddRemoteTimeProvider(ServiceRegistry&) override {
        RemoteTimeProvider* remote = RemoteTimeProvider::Find();
        if (!remote) return;
        TimeProvider& list = TimeProvider::Create();
        list.AddSource(remote, 10);
        m_pTimeSource = remote;
    }
    void StartPushForwarder(ServiceRegistry&, IAllocPool* heap) override { m_tForwarder.Start(heap); }
    void StopPushForwarder() override {
        m_tForwarder.Stop();
        // The time source goes with the registry.
        if (m_pTimeSource)
            if (TimeProvider* list = TimeProvider::Get()) list->RemoveSource(m_pTimeSource);
        m_pTimeSource = nullptr;
    }
    void CacheCloudConfig(CloudConfig* config) override {
        if (config) CachedCloudConfig::SetIfEmpty(config);
    }
    void SetTelemetryHeap(ServiceRegistry&, IAllocPool* heap) override {
        if (TelemetryDirectory* d = TelemetryDirectory::Find()) d->SetHeap(heap);
    }

private:
    PushTokenForwarder m_tForwarder;
    ITimeSource* m_pTimeSource = nullptr;
};

CAppGameFeatureLinks g_links;
}  // namespace

void AppGameFeatures::Install() {
    TelemetryFeatures::Install();
    OnlineFeatures::Install();
    ChannelFeatures::Install();
    MultiplayerFeatures::Install();
    ProgressionFeatures::Install();
    ShopFeatures::Install();
    OnlineFeatures::InstallCoreServices();
    CGameFeatures::SetLinks(&g_links);
}

void AppGameFeatures::Uninstall() {
    CGameFeatures::ResetFactories();
    ServiceRegistry::SetCoreServicesRegistrar(nullptr);
}
