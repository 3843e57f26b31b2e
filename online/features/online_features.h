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
#include "online/features/platform_processor.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"

#include <string>

class lkLobbyService;

GAME_FEATURE_STAND_IN(CDeferredCorventTaskTrigger);
GAME_FEATURE_STAND_IN(MessageRelay);
GAME_FEATURE_STAND_IN(SingleIdentityMock);
GAME_FEATURE_STAND_IN(LinkCode);
GAME_FEATURE_STAND_IN(GeoLocation);
GAME_FEATURE_STAND_IN(TotemLeaderboard);
GAME_FEATURE_STAND_IN(TotemLeaderboardCache);
GAME_FEATURE_STAND_IN(Leaderboard);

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
// online core, remote time provider, online-service processor (updated in
// group 1), network start-up arguments and connection status (not updated).
GAME_FEATURE_STAND_IN(CorventCore);

// No online time on this platform yet: never available.
class RemoteTimeProvider final : public CFeatureStandIn, public ITimeSource {
public:
    static const RegistryTypeInfo kKey;
    RemoteTimeProvider() : CFeatureStandIn("RemoteTimeProvider") {}
    static RemoteTimeProvider* Find();
    bool IsAvailable() override { return false; }
    CTimeValue GetTime() override { return CTimeValue(); }
};

class CorventProcessor final : public CFeatureStandIn, public IOnlineConnection {
public:
    static const RegistryTypeInfo kKey;
    CorventProcessor() : CFeatureStandIn("CorventProcessor") {}
    static CorventProcessor* Find();
    // 1 after construction.
    u8 m_bReady = 1;
    // The connection state: online while the service is reached; offline
    // when it is known to be unavailable. Nothing connects on this
    // platform yet, so neither is set.
    bool IsOnline() const override { return m_bOnline; }
    bool IsOffline() const override { return m_bOfflineStatus || !m_bConnection; }
    void SetConnectionState(bool online, bool offlineStatus, bool connection) {
        m_bOnline = online;
        m_bOfflineStatus = offlineStatus;
        m_bConnection = connection;
    }
    bool IsConnecting() const { return m_bConnecting; }
    void SetConnecting(bool connecting) { m_bConnecting = connecting; }
    // Whether the processor holds a connection to the service (the part of
    // the connection state that IsOffline reads besides the status).
    bool HasConnection() const { return m_bConnection; }
    // The account the platform's authentication signed in (0: none; no
    // authenticator exists on this platform yet).
    u64 GetAuthenticatedAccountId() const { return m_uAccountId; }
    void SetAuthenticatedAccountId(u64 id) { m_uAccountId = id; }
    // A request the processor keeps until the game hears it is ready.
    void SetPendingRequest(Pointer<CRefCounted> request) { m_pPending = std::move(request); }
    bool HasPendingRequest() const { return m_pPending.Get() != nullptr; }
    void ReleasePendingRequest() { m_pPending.Reset(); }
    void RequestReconnect() override { ++m_uReconnects; }
    void Disconnect() override { ++m_uDisconnects; }
    u32 m_uReconnects = 0, m_uDisconnects = 0;

    // The connection's retry state: phase 0 connects afresh, phase 1 waits
    // to retry. A last result of 9 is final: no restart brings it back.
    static constexpr u32 kFinalResult = 9;
    u32 GetConnectionPhase() const { return m_uPhase; }
    void SetConnectionPhase(u32 phase) { m_uPhase = phase; }
    void SetErrorPending(bool pending) { m_bErrorPending = pending; }
    void SetLastResult(u32 result) { m_uLastResult = result; }
    u32 GetLastResult() const { return m_uLastResult; }
    void SetRetryFlags(u32 flags) { m_uRetryFlags = flags; }
    u32 GetRetryFlags() const { return m_uRetryFlags; }
    void RestartConnection() override;
    // Posts EVENT_CORVENT_SHUTDOWN_STARTED unless in phase 1.
    void StartShutdown() override;
    // The shutdown drops the connection and switches the service off.
    bool FinishPendingShutdown() override;
    bool IsShutdownPending() const { return m_bShutdownPending; }
    u32 GetShutdownCount() const { return m_uShutdowns; }
    void SetServiceEnabled(bool enabled) override { m_bEnabled = enabled; }
    bool IsServiceEnabled() const override { return m_bEnabled; }
    void SetAutoConnect(bool on) override { m_bAutoConnect = on; }
    bool IsAutoConnect() const { return m_bAutoConnect; }
    void OnPrimaryUserChanged(u32 user) override { m_uPrimaryUser = user; }
    u32 GetPrimaryUser() const { return m_uPrimaryUser; }
    // The lobby service of the connection, not owned: whoever brings the
    // connection up hands it here, and null when it goes down.
    void SetLobbyService(lkLobbyService* service) { m_pLobbyService = service; }
    lkLobbyService* GetLobbyService() const { return m_pLobbyService; }

private:
    bool m_bOnline = false;
    bool m_bOfflineStatus = false;
    bool m_bConnection = false;
    bool m_bConnecting = false;
    u64 m_uAccountId = 0;
    Pointer<CRefCounted> m_pPending;
    u32 m_uPhase = 0;
    bool m_bErrorPending = false;
    u32 m_uLastResult = 0;
    u32 m_uRetryFlags = 0;
    bool m_bShutdownPending = false;
    u32 m_uShutdowns = 0;
    bool m_bEnabled = false;
    bool m_bAutoConnect = false;
    u32 m_uPrimaryUser = 0xFFFFFFFFu;
    lkLobbyService* m_pLobbyService = nullptr;
};

// The lobby service of the current online connection; null when there is
// none (no processor, or no connection).
lkLobbyService* GetLobbyService();

class INetworkInitArgsProvider {
public:
    virtual ~INetworkInitArgsProvider() = default;
    virtual bool GetReadiness() = 0;
};

class NetworkInitArgs final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxProviders = 8;
    static NetworkInitArgs* Find();
    // Further providers past 8 are ignored.
    void AddProvider(INetworkInitArgsProvider* provider);
    u32 GetProviderCount() const { return m_uCount; }
    INetworkInitArgsProvider* GetProvider(u32 i) const { return i < m_uCount ? m_apProviders[i] : nullptr; }

private:
    INetworkInitArgsProvider* m_apProviders[kMaxProviders] = {};
    u32 m_uCount = 0;
};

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
// The three network start-up providers, in order.
void AddNetworkInitProviders(NetworkInitArgs& args);
}
