#pragma once
// The three steps of a connection attempt, run one after another by the
// online-service processor: the platform sign-in and authentication, the
// host lookups, the lobby connection. What they need (title id, host names,
// ports) comes from the network start-up argument providers the game adds
// at boot. Game-loop thread.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/net/startup/lk_get_host_by_name.h"

class lkAuthGameCenter;

// One step of the connect sequence. A step that fails sets failed, clears
// active, stores its failure code as the first detail and 0 as the second,
// and calls its own End.
class IConnectStep {
public:
    virtual ~IConnectStep() = default;
    virtual void End() = 0;
    virtual void Begin() = 0;
    virtual void Update(f32 timeStep) = 0;

    u32 m_uActive = 0;
    u32 m_uFailed = 0;
    u32 m_auFailure[2] = {};

protected:
    void Fail(u32 code);
    // Finished without failure.
    void Succeed() { m_uActive = 0; }
};

// The codes a failed step stores.
enum EConnectFailure : u32 {
    kConnectNoSignedInUser = 1,
    kConnectLobbyRefused = 4,
    kConnectHostLookupFailed = 8,
    kConnectAuthFailed = 13,
    kConnectAuthTimedOut = 14,
    kConnectTitleDisabled = 15,
};

struct NetworkInitArgsRecord {
    static constexpr u32 kHostName = 144;
    u32 m_uTitleId = 0;
    // Index 0 development, 1 certification, 2 production.
    char m_aszAuthHosts[3][kHostName] = {};
    u16 m_uAuthPort = 0;
    u16 m_uLobbyPort = 0;
    // Handed to the authentication when it starts (its protocol version).
    u32 m_uStartValue = 0;
    char m_aszLobbyHosts[3][kHostName] = {};
};

class INetworkInitArgsProvider {
public:
    enum : u32 { kNotKnown = 0, kReady = 1 };
    virtual ~INetworkInitArgsProvider() = default;
    // 0 not yet known, 1 ready, anything else: known but unusable.
    virtual u32 GetReadiness() = 0;
    // Null when the provider has no record.
    virtual const NetworkInitArgsRecord* GetArgs() = 0;
};

class NetworkInitArgs final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxProviders = 8;
    static NetworkInitArgs* Find();
    // Further providers past 8 are ignored.
    void AddProvider(INetworkInitArgsProvider* provider);
    u32 GetProviderCount() const { return m_uCount; }
    INetworkInitArgsProvider* GetProvider(u32 i) const {
        return i < m_uCount && i < kMaxProviders ? m_apProviders[i] : nullptr;
    }
    // In provider order: none at the first provider that is not ready, else
    // the record of the first one that has one.
    const NetworkInitArgsRecord* FindArgs() const;

private:
    INetworkInitArgsProvider* m_apProviders[kMaxProviders] = {};
    u32 m_uCount = 0;
};

// The registered service's FindArgs, or null without the service.
const NetworkInitArgsRecord* FindNetworkInitArgs();

// The authenticator, created on first use from the arguments (null when
// there are none, or while the processor's offline flag is set).
lkAuthGameCenter* GetAuthenticator();

// 2 certification when the bundle's information has "USE_CERT_ENV", else 3
// production; chosen once per run.
u32 GetServiceEnvironment();
// Forgets the choice, so that the next GetServiceEnvironment asks again.
void ForgetServiceEnvironment();

class AuthenticateStep final : public IConnectStep {
public:
    static constexpr f32 kTimeout = 10.0f;
    void End() override;
    void Begin() override;
    void Update(f32 timeStep) override;
    f32 GetElapsed() const { return m_fElapsed; }

private:
    f32 m_fElapsed = 0.0f;
};

class ResolveHostsStep final : public IConnectStep {
public:
    static constexpr f32 kTimeout = 5.0f;
    enum : u32 { kNotStarted = 0, kPending = 1, kResolved = 2, kFailed = 3 };
    ~ResolveHostsStep() override;
    void End() override;
    void Begin() override;
    void Update(f32 timeStep) override;
    // 0 the authentication host's lookup, 1 the lobby host's.
    u32 GetLookupState(u32 i) const { return i < 2 ? m_aLookups[i].state : kNotStarted; }
    // The SDK lookup's own status (lkGetHostByNameStatus).
    u32 GetLookupStatus(u32 i) const { return i < 2 ? m_aLookups[i].lookup.getStatus() : 0; }
    TimerHandle GetTimer() const { return m_hTimer; }

private:
    struct SLookup {
        u32 state = kNotStarted;
        lkGetHostByName lookup;
        lkInetAddr address;
    };
    void Start(SLookup& lookup, const char* host);
    void Poll(SLookup& lookup);
    void CancelLookups();
    SLookup m_aLookups[2];
    TimerHandle m_hTimer = kNoTimer;
};

class LobbyConnectStep final : public IConnectStep {
public:
    void End() override {}
    void Begin() override;
    void Update(f32) override {}
};

namespace CorventGlobals {
// What the host lookups resolved.
const lkInetAddr& GetResolvedAuthAddress();
const lkInetAddr& GetResolvedLobbyAddress();
}  // namespace CorventGlobals
