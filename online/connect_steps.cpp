/*
 * Carries a connection attempt from sign-in through host lookup to the lobby connection. Each step
 * ends by clearing m_uActive through Fail or Succeed, and only Fail calls End by itself. Results
 * pass through shared state: AuthenticateStep sets the environment on the authenticator,
 * ResolveHostsStep reads it back to pick host names and stores two addresses in file globals, and
 * LobbyConnectStep connects to the lobby one. The order matters because the last step needs both
 * the authenticator and that address.
 */
#include "online/connect_steps.h"

#include "core/event/event_manager.h"
#include "online/corvent_core.h"
#include "online/features/online_features.h"
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "platform/online/online_platform.h"

#include <cstring>

const RegistryTypeInfo NetworkInitArgs::kKey{"NetworkInitArgsRef_serviceTypeInfo"};

namespace {
lkInetAddr g_resolvedAuthAddress;
lkInetAddr g_resolvedLobbyAddress;
// 0 not chosen yet, 2 certification, 3 production.
u32 g_environment = 0;

// Certification, 2 here, becomes SDK index 1, and production, 3, becomes 2. The host name arrays
// are ordered by the SDK index, not by these values.
constexpr u32 kCertification = 2;
constexpr u32 kProduction = 3;
// The SDK's environment index of the processor's environment.
u32 SdkEnvironment(u32 environment) { return environment == kCertification ? 1u : 2u; }

// A record's host name as a terminated text, whatever the provider left in
// its last byte.
struct SHostName {
    explicit SHostName(const char (&text)[NetworkInitArgsRecord::kHostName]) {
        // A field filled to its last byte gives n = 144; value has 145 bytes, so the terminator
        // still fits.
        const size_t n = strnlen(text, sizeof text);
        std::memcpy(value, text, n);
        value[n] = 0;
    }
    char value[NetworkInitArgsRecord::kHostName + 1];
};
}  // namespace

void IConnectStep::Fail(u32 code) {
    // The failure is stored before End runs, so an override can see it. End may have released the
    // step's resources by the time Fail returns, so a caller should do no more work on the step
    // afterwards.
    m_uFailed = 1;
    m_uActive = 0;
    m_auFailure[0] = code;
    m_auFailure[1] = 0;
    End();
}

NetworkInitArgs* NetworkInitArgs::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<NetworkInitArgs*>(registry->GetService(kKey)) : nullptr;
}

void NetworkInitArgs::AddProvider(INetworkInitArgsProvider* provider) {
    // Only the pointer is kept, and it is not deleted here, so a provider has to outlive its use
    // by FindArgs.
    if (provider && m_uCount < kMaxProviders) m_apProviders[m_uCount++] = provider;
}

const NetworkInitArgsRecord* NetworkInitArgs::FindArgs() const {
    for (u32 i = 0; i < m_uCount; ++i) {
        // An unready provider ends the search, so a later provider's record is not taken while an
        // earlier one may still supply its own. A ready provider without a record is passed over.
        if (m_apProviders[i]->GetReadiness() != INetworkInitArgsProvider::kReady) return nullptr;
        if (const NetworkInitArgsRecord* args = m_apProviders[i]->GetArgs()) return args;
    }
    return nullptr;
}

const NetworkInitArgsRecord* FindNetworkInitArgs() {
    const NetworkInitArgs* args = NetworkInitArgs::Find();
    return args ? args->FindArgs() : nullptr;
}

u32 GetServiceEnvironment() {
    if (g_environment == 0)
        g_environment = OnlinePlatform::Get().HasInfoDictionaryKey("USE_CERT_ENV") ? kCertification : kProduction;
    return g_environment;
}

void ForgetServiceEnvironment() { g_environment = 0; }

lkAuthGameCenter* GetAuthenticator() {
    if (lkAuthGameCenter* existing = CorventGlobals::GetAuthenticator()) return existing;
    const NetworkInitArgsRecord* args = FindNetworkInitArgs();
    if (!args) return nullptr;
    const lkEnvironmentString hosts(SHostName(args->m_aszAuthHosts[0]).value, SHostName(args->m_aszAuthHosts[1]).value,
                                    SHostName(args->m_aszAuthHosts[2]).value);
    GetServiceEnvironment();
    const CorventProcessor* processor = CorventProcessor::Find();
    lkAuthGameCenter* authenticator = nullptr;
    // Without a processor the service counts as online. With the offline flag set, null is stored,
    // so the next call comes through here again and can create the object once the flag is clear.
    if (!processor || processor->GetOfflineFlag() == 0)
        authenticator = new lkAuthGameCenter(args->m_uTitleId, hosts, args->m_uAuthPort);
    CorventGlobals::SetAuthenticator(authenticator);
    return authenticator;
}

void AuthenticateStep::End() {}

void AuthenticateStep::Begin() {
    m_fElapsed = 0.0f;
    lkAuthGameCenter* authenticator = GetAuthenticator();
    if (!authenticator) {
        Fail(kConnectAuthFailed);
        return;
    }
    authenticator->setEnvironment(SdkEnvironment(GetServiceEnvironment()));
    const NetworkInitArgsRecord* args = FindNetworkInitArgs();
    // The platform's sign-in is asked for when nobody is signed in yet.
    if (args && authenticator->authorize(args->m_uStartValue, true)) return;
    Fail(kConnectAuthFailed);
}

void AuthenticateStep::Update(f32 timeStep) {
    // The sign-in sheet's time is the player's, not the service's.
    if (OnlinePlatform::Get().IsNothingPresented()) m_fElapsed += timeStep;
    lkAuthGameCenter* authenticator = CorventGlobals::GetAuthenticator();
    if (!authenticator) {
        Fail(kConnectAuthFailed);
        return;
    }
    // The time limit applies only while the result is pending: a result found at 11 seconds still
    // counts. Thirty seconds spent in the sign-in sheet add nothing to m_fElapsed.
    if (authenticator->getStatus() == lkAuth::kPending) {
        if (m_fElapsed > kTimeout) Fail(kConnectAuthTimedOut);
        return;
    }
    const i32 code = authenticator->getErrorCode();
    if (code == LK_AUTH_NO_ERROR) {
        Succeed();
        return;
    }
    // A disabled title returns before the event below, which is posted for the remaining error
    // codes.
    if (code == LK_AUTH_TITLE_DISABLED) {
        Fail(kConnectTitleDisabled);
        return;
    }
    EventManager::Instance().Post(CEventName("EVENT_GAME_CENTER_AUTHENTICATION_FAILED"), EventArgNone);
    Fail(kConnectAuthFailed);
}

ResolveHostsStep::~ResolveHostsStep() = default;

void ResolveHostsStep::Begin() {
    // Begin starts no lookup itself; these states send the next Update into its starting branch.
    for (SLookup& l : m_aLookups) l.state = kNotStarted;
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (!registry) {
        m_hTimer = kNoTimer;
        return;
    }
    if (registry->IsTimerValid(m_hTimer)) registry->ReleaseTimer(m_hTimer);
    m_hTimer = registry->AcquireTimer(kTimeout, nullptr);
}

void ResolveHostsStep::Start(SLookup& l, const char* host) {
    // Back to idle first: the lookup of an earlier attempt may still hold
    // its thread.
    l.lookup.cleanup();
    l.address = lkInetAddr();
    lkGetHostByNameConfig config;
    config.timeout = kTimeout;
    // A lookup that cannot start reports it in its status.
    l.lookup.start(host, config);
    l.state = kPending;
}

void ResolveHostsStep::Poll(SLookup& l) {
    switch (l.lookup.getStatus()) {
    case LK_GETHOSTBYNAME_PENDING:
        l.lookup.pump();
        break;
    case LK_GETHOSTBYNAME_DONE: {
        lkInetAddr address;
        if (l.lookup.getNumAddresses() > 0) l.lookup.getAddress(address, 0);
        // Without a usable address the lookup is asked again next frame.
        if (address.isValid()) {
            l.address = address;
            l.state = kResolved;
        }
        break;
    }
    // Update polls only lookups that Start has marked pending, so idle counts as a failure here
    // and not as work still to begin.
    case LK_GETHOSTBYNAME_IDLE:
    case LK_GETHOSTBYNAME_FAILED:
    case LK_GETHOSTBYNAME_CANCELLED:
    case LK_GETHOSTBYNAME_TIMED_OUT:
    case LK_GETHOSTBYNAME_THREAD_FAILED:
        l.state = kFailed;
        break;
    default:
        break;
    }
}

void ResolveHostsStep::CancelLookups() {
    for (SLookup& l : m_aLookups) l.lookup.cancel();
}

void ResolveHostsStep::Update(f32) {
    SLookup& auth = m_aLookups[0];
    SLookup& lobby = m_aLookups[1];
    if (auth.state == kNotStarted && lobby.state == kNotStarted) {
        if (CountSignedInUsers() == 0) {
            Fail(kConnectNoSignedInUser);
            return;
        }
        ServiceRegistry* registry = ServiceRegistry::Instance();
        // The timer is looked at only here, before the lookups start; from then on the limit is
        // the one Start gives to the SDK. The negated comparison also makes a remaining time that
        // is not a number a failure.
        if (!registry || !registry->IsTimerValid(m_hTimer) || !(registry->GetTimerRemaining(m_hTimer) > 0.0f)) {
            Fail(kConnectHostLookupFailed);
            return;
        }
        const NetworkInitArgsRecord* args = FindNetworkInitArgs();
        if (!args) {
            Fail(kConnectHostLookupFailed);
            return;
        }
        // Production is the fallback. The authenticator's index replaces it only when below 3, the
        // size of the host arrays; an index of 1 picks the second authentication host and the
        // second lobby host.
        u32 index = 2;
        if (lkAuthGameCenter* authenticator = CorventGlobals::GetAuthenticator()) {
            u32 environment = 0;
            if (authenticator->getEnvironment(environment) && environment < 3) index = environment;
        }
        CorventGlobals::SetAuthHostName(SHostName(args->m_aszAuthHosts[index]).value);
        CorventGlobals::SetLobbyHostName(SHostName(args->m_aszLobbyHosts[index]).value);
        Start(auth, GetAuthHostName());
        Start(lobby, GetLobbyHostName());
        return;
    }

    for (SLookup& l : m_aLookups)
        if (l.state == kPending) Poll(l);
    // One failure ends the attempt for both lookups. The users are counted again so that a
    // sign-out during the lookups is reported as such and not as a host failure.
    if (auth.state == kFailed || lobby.state == kFailed) {
        CancelLookups();
        Fail(CountSignedInUsers() == 0 ? kConnectNoSignedInUser : kConnectHostLookupFailed);
        return;
    }
    if (auth.state == kResolved && lobby.state == kResolved) {
        CancelLookups();
        if (CountSignedInUsers() == 0) {
            Fail(kConnectNoSignedInUser);
            return;
        }
        // Both addresses are stored together, so an attempt that fails earlier leaves the previous
        // pair in place.
        g_resolvedAuthAddress = auth.address;
        g_resolvedLobbyAddress = lobby.address;
        Succeed();
        // The timer and the lookups' threads are done with.
        End();
    }
}

void ResolveHostsStep::End() {
    if (ServiceRegistry* registry = ServiceRegistry::Instance()) {
        if (registry->IsTimerValid(m_hTimer)) registry->ReleaseTimer(m_hTimer);
    }
    m_hTimer = kNoTimer;
    // The states are not reset here, so GetLookupState still tells how the attempt went until the
    // next Begin.
    for (SLookup& l : m_aLookups) {
        if (l.state != kResolved && l.state != kFailed) l.lookup.cancel();
        // A lookup whose thread has finished gives it back now; one still in
        // the system's resolver is left to finish and is taken back when
        // the next attempt starts its lookups (waiting would hold the frame).
        const u32 status = l.lookup.getStatus();
        if (status == LK_GETHOSTBYNAME_DONE || status == LK_GETHOSTBYNAME_FAILED) l.lookup.cleanup();
    }
}

void LobbyConnectStep::Begin() {
    CorventProcessor* processor = CorventProcessor::Find();
    // The service is created once and used again by later attempts; the event handler is attached
    // at creation.
    if (!CorventGlobals::GetLobby()) {
        lkLobbyService* created = new lkLobbyService();
        CorventGlobals::SetLobby(created);
        if (processor) created->setEventHandler(static_cast<lkLobbyEventHandler*>(processor));
    }
    lkLobbyService* lobby = CorventGlobals::GetLobby();
    const lkAuthGameCenter* authenticator = CorventGlobals::GetAuthenticator();
    const NetworkInitArgsRecord* args = FindNetworkInitArgs();
    // A missing lobby, authenticator or argument record ends in the same code as a refused
    // connect, so kConnectLobbyRefused does not prove that connect was called.
    if (lobby && authenticator && args) {
        const lkAddr address(g_resolvedLobbyAddress, args->m_uLobbyPort);
        const lkAuthInfo info = authenticator->getAuthInfo();
        if (lobby->connect(address, &info, true)) {
            Succeed();
            return;
        }
    }
    Fail(kConnectLobbyRefused);
}

namespace CorventGlobals {
// Both functions return references to the file's globals, so a reference held by a caller shows
// new contents after the next successful lookup.
const lkInetAddr& GetResolvedAuthAddress() { return g_resolvedAuthAddress; }
const lkInetAddr& GetResolvedLobbyAddress() { return g_resolvedLobbyAddress; }
}  // namespace CorventGlobals
