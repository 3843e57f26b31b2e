/*
 * Connects the online classes with the game's two ways of creating them. RegisterCore creates the
 * core services itself and hands them to a registry, either as the registrar a registry's start
 * calls or directly through RegisterCoreServices. The other features are made known to
 * CGameFeatures as factories, each under its key's name. Both ways rest on the class's kKey, so
 * the key and the class have to stay a pair.
 */
#include "online/features/online_features.h"

#include "game/services/game_features.h"
#include "online/clients/channel_offline_mode.h"
#include "online/clients/config_listeners.h"
#include "online/clients/friends.h"
#include "online/clients/push_notifications.h"
#include "online/clients/reward_notifications.h"
#include "online/clients/store_product_sync.h"
#include "online/clients/user_storage_log.h"
#include "online/clients/video_quality.h"
#include "online/corvent_processor.h"
#include "online/features/network_init_providers.h"
#include "online/leaderboard/leaderboard_service.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/xml/xml_value.h"

#include <cstdlib>
#include <cstring>

const RegistryTypeInfo TotemLeaderboard::kKey{"TotemLeaderboardRef_featureTypeInfo"};
const RegistryTypeInfo TotemLeaderboardCache::kKey{"TotemLeaderboardCacheRef_featureTypeInfo"};

const RegistryTypeInfo ConnectionStatus::kKey{"ConnectionStatusRef_featureTypeInfo"};

namespace {
template <typename T>
T* FindFeature() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetFeature(T::kKey)) : nullptr;
}
template <typename T>
T* FindService() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetService(T::kKey)) : nullptr;
}
}  // namespace

namespace {
// Each entry starts with the heap the registry was started with.
template <typename T, bool kUpdated>
void AddCore(ServiceRegistry& registry, IAllocPool* heap) {
    // A key that is taken is left alone, so a second registration neither replaces the service
    // already there nor adds another object to the updates.
    if (registry.IsRegistered(T::kKey)) return;
    T* object = new T();
    // The registry takes the address of a base pointer. A T** does not convert to IRegistered**,
    // and the base may lie at an offset inside T, so the converted pointer needs a variable of its
    // own.
    IRegistered* r = object;
    if (!registry.RegisterService(T::kKey, &r)) {
        // The registry refused the object, so it still belongs to this function.
        delete object;
        return;
    }
    // With kUpdated false this branch is discarded at compile time, so a class that is not updated
    // need not derive from IUpdatable.
    if constexpr (kUpdated) {
        IUpdatable* u = object;
        registry.AddUpdatable(&u, T::kKey, 1, heap);
    }
}

void RegisterCore(ServiceRegistry& registry, IAllocPool* heap) {
    AddCore<PlatformProcessor, true>(registry, heap);
    AddCore<CorventCore, true>(registry, heap);
    AddCore<RemoteTimeProvider, true>(registry, heap);
    AddCore<CorventProcessor, true>(registry, heap);
    AddCore<NetworkInitArgs, false>(registry, heap);
    // Registered as a feature and not as a service, so AddCore does not fit; the test for a taken
    // key and the delete on refusal follow the same rules.
    if (!registry.IsRegistered(ConnectionStatus::kKey)) {
        auto* status = new ConnectionStatus();
        IRegistered* r = status;
        if (!registry.RegisterFeature(ConnectionStatus::kKey, &r)) delete status;
    }
}
}  // namespace

void OnlineFeatures::InstallCoreServices() { ServiceRegistry::SetCoreServicesRegistrar(RegisterCore); }

void OnlineFeatures::RegisterCoreServices(ServiceRegistry& registry, IAllocPool* heap) { RegisterCore(registry, heap); }

void OnlineFeatures::AddNetworkInitProviders(NetworkInitArgs& args) { NetworkInitProviders::AddTo(args); }

void OnlineFeatures::Install() {
    OnlineUserService::InstallPlayerQuery();
    ConfigListeners::Install();
    // Each row passes a function, not an object. A row that paired a key with another class would
    // still compile, but a look-up such as CDeferredCorventTaskTrigger::Find casts the entry to
    // the class it expects and would return null.
    CGameFeatures::SetFactory(RemoteFileSystemService::kKey.m_szName, MakeGameFeature<RemoteFileSystemService>);
    CGameFeatures::SetFactory(OnlineUserService::kKey.m_szName, MakeGameFeature<OnlineUserService>);
    CGameFeatures::SetFactory(CDeferredCorventTaskTrigger::kKey.m_szName, MakeGameFeature<CDeferredCorventTaskTrigger>);
    CGameFeatures::SetFactory(MessageRelay::kKey.m_szName, MakeGameFeature<MessageRelay>);
    CGameFeatures::SetFactory(QBTVOfflineMode::kKey.m_szName, MakeGameFeature<QBTVOfflineMode>);
    CGameFeatures::SetFactory(VideoQuality::kKey.m_szName, MakeGameFeature<VideoQuality>);
    CGameFeatures::SetFactory(CUserStorageLog::kKey.m_szName, MakeGameFeature<CUserStorageLog>);
    CGameFeatures::SetFactory(Friends::kKey.m_szName, MakeGameFeature<Friends>);
    CGameFeatures::SetFactory(SingleIdentityMock::kKey.m_szName, MakeGameFeature<SingleIdentityMock>);
    CGameFeatures::SetFactory(LinkCode::kKey.m_szName, MakeGameFeature<LinkCode>);
    CGameFeatures::SetFactory(GeoLocation::kKey.m_szName, MakeGameFeature<GeoLocation>);
    CGameFeatures::SetFactory(TotemLeaderboard::kKey.m_szName, MakeGameFeature<TotemLeaderboard>);
    CGameFeatures::SetFactory(TotemLeaderboardCache::kKey.m_szName, MakeGameFeature<TotemLeaderboardCache>);
    CGameFeatures::SetFactory(Leaderboard::kKey.m_szName, MakeGameFeature<Leaderboard>);
    CGameFeatures::SetFactory(MarketingComms::kKey.m_szName, MakeGameFeature<MarketingComms>);
    CGameFeatures::SetFactory(CRewardsDispatcher::kKey.m_szName, MakeGameFeature<CRewardsDispatcher>);
    CGameFeatures::SetFactory(UserGroup::kKey.m_szName, MakeGameFeature<UserGroup>);
    CGameFeatures::SetFactory(ABTesting::kKey.m_szName, MakeGameFeature<ABTesting>);
    CGameFeatures::SetFactory(InventorySynchronise::kKey.m_szName, MakeGameFeature<InventorySynchronise>);
    CGameFeatures::SetFactory(CRewardProcess::kKey.m_szName, MakeGameFeature<CRewardProcess>);
    CGameFeatures::SetFactory(CServiceKillSwitch::kKey.m_szName, MakeGameFeature<CServiceKillSwitch>);
    CGameFeatures::SetFactory(PushNotifications::kKey.m_szName, MakeGameFeature<PushNotifications>);
}
