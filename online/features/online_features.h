#pragma once
// The online-service clients features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "core/ref/ref_counted.h"
#include "core/time/ticks.h"
#include "game/services/feature_stand_in.h"
#include "online/clients/ab_testing.h"
#include "online/clients/marketing_service.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "online/clients/user_groups.h"
#include "online/connect_steps.h"
#include "online/corvent_core.h"
#include "online/deferred_task_trigger.h"
#include "online/features/platform_processor.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"

#include <string>

GAME_FEATURE_STAND_IN(MessageRelay);
GAME_FEATURE_STAND_IN(SingleIdentityMock);
GAME_FEATURE_STAND_IN(LinkCode);
GAME_FEATURE_STAND_IN(GeoLocation);
GAME_FEATURE_STAND_IN(TotemLeaderboard);
GAME_FEATURE_STAND_IN(TotemLeaderboardCache);

// The friends list: the local user and the list option, each marking the
// list for a refresh when it changes.
class Friends final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    Friends() : CFeatureStandIn("Friends") {}
    static Friends* Find();
    // Stores a different user and marks a refresh when the list is active.
    void SetLocalUser(u64 user);
    // The list's second setter: a refresh request with the value.
    void SetListOption(u32 value);
    u64 GetLocalUser() const { return m_uUser; }
    u32 GetListOption() const { return m_uOption; }
    bool IsRefreshPending() const { return m_bRefresh; }
    void SetActive(bool active) { m_bActive = active; }
    void SetBusy(bool busy) { m_bBusy = busy; }
    bool IsBusy() const { return m_bBusy; }
    // Unless a request is running: stores the argument and marks the list
    // for a refresh.
    void RequestRefresh(u32 argument) {
        if (m_bBusy) return;
        m_uOption = argument;
        m_bRefresh = true;
    }
    u32 GetSetterCalls() const { return m_uSetterCalls; }
    // The friends' online ids in the list's order; nothing fills the list
    // on this platform yet.
    static constexpr u32 kMaxFriends = 100;
    u32 GetFriendCount() const { return m_uFriends; }
    u64 GetFriendId(u32 i) const { return i < m_uFriends ? m_auFriends[i] : 0; }
    // Further ids past 100 are dropped.
    void SetFriends(const u64* ids, u32 count) {
        m_uFriends = 0;
        for (u32 i = 0; ids && i < count && m_uFriends < kMaxFriends; ++i) m_auFriends[m_uFriends++] = ids[i];
    }

private:
    u64 m_auFriends[kMaxFriends] = {};
    u32 m_uFriends = 0;
    u64 m_uUser = 0;
    u32 m_uOption = 0xFFFFFFFFu;
    bool m_bActive = true;
    bool m_bBusy = false;
    bool m_bRefresh = false;
    u32 m_uSetterCalls = 0;
};

// The remote file systems' mounts: where they are, at what priority.
class RemoteFileSystemService final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    RemoteFileSystemService() : CFeatureStandIn("RemoteFileSystemService") {}
    static RemoteFileSystemService* Find();
    void Mount(const char* point, u32 priority);
    u32 GetMountCount() const { return u32(m_aMounts.size()); }
    const char* GetMountPoint(u32 i) const { return i < m_aMounts.size() ? m_aMounts[i].point.c_str() : nullptr; }
    u32 GetMountPriority(u32 i) const { return i < m_aMounts.size() ? m_aMounts[i].priority : 0; }

private:
    struct SMount {
        std::string point;
        u32 priority;
    };
    std::vector<SMount> m_aMounts;
};

// The push-notification service: the device token it was handed.
class PushNotifications final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    PushNotifications() : CFeatureStandIn("PushNotifications") {}
    static PushNotifications* Find();
    // The token's bytes as the device hands them: binary, not text.
    void SetDeviceToken(const u8* token, u32 size) {
        m_sToken.assign(reinterpret_cast<const char*>(token), token ? size : 0);
    }
    const std::string& GetDeviceToken() const { return m_sToken; }

private:
    std::string m_sToken;
};

// The core services the registry's start registers: platform processor,
// online core (online/corvent_core.h), remote time provider, online-service
// processor (updated in group 1), network start-up arguments
// (online/connect_steps.h) and connection status (not updated).

// No fields and no operations.
class ConnectionStatus final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
};

// Hands the device token of EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED (a
// text payload) to the push-notification service.
class PushTokenForwarder {
public:
    ~PushTokenForwarder();
    void Start(IAllocPool* heap);
    void Stop();
    bool IsStarted() const { return m_bStarted; }

private:
    void OnToken(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bStarted = false;
};

namespace OnlineFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
// The registry's core services, installed as the registry's start-up registrar.
void InstallCoreServices();
// The same registration into a registry that has started already: each
// updated service starts at once with the heap.
void RegisterCoreServices(ServiceRegistry& registry, IAllocPool* heap);
// The game's three network start-up providers (network_init_providers.h),
// in order.
void AddNetworkInitProviders(NetworkInitArgs& args);
}
