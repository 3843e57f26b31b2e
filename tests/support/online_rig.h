#pragma once
// The real online-service processor, in a real registry, driven through a
// real connection attempt against servers the test runs on 127.0.0.1: the
// tests' lobby server, an authentication server and a discovery server for
// the net layer's start. Around them the platform as a device would give
// it: the network reachable, the platform's game-centre player signed in,
// a local user signed in when an attempt starts (unless a user is signed in
// already or the test has a profile registry of its own), and a start-up
// arguments provider whose record names 127.0.0.1 and the servers' ports.
//
// The lobby server runs on the test's thread, so the rig drives the
// registry's updates itself (Pump) and inside the server's handshake.
//
// Declare the rig after the registry it is started in: its destruction
// shuts that registry down (when the test has not, and when the rig started
// its online core) while the platform stand-ins still exist, then gives the
// SDK its own allocator back. In a booted game whose registry came with
// its online core, stop the rig before the game ends.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/user/user_profile_registry.h"
#include "online/corvent_processor.h"
#include "platform/online/sim_online_platform.h"
#include "tests/support/test_auth_server.h"
#include "tests/support/test_discovery_server.h"
#include "tests/support/test_lobby_server.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class INetworkInitArgsProvider;
class CHeap;
class lkGameCenterStandIn;
class ServiceRegistry;

namespace onlinerig {

// The local user the rig signs in when an attempt needs one and the test
// has none: it posts nothing, so that a game under test hears no sign-in
// of the rig's own. Shutdown signs it out.
class CRigUsers final : public IUserProfileRegistry {
public:
    static constexpr u32 kUser = 0x00000101u;
    void Initialise(IAllocPool*) override { m_bSignedIn = true; }
    void Update(f32) override {}
    void Shutdown() override { m_bSignedIn = false; }
    bool IsInitialised() const override { return m_bSignedIn; }
    const SUserProfileEntry* FindById(u32 id) const override {
        return m_bSignedIn && id == kUser ? &m_entry : nullptr;
    }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        handles.Clear();
        if (m_bSignedIn) handles.PushBack(kUser);
    }
    bool IsValidHandle(u32 handle) const override { return m_bSignedIn && handle == kUser; }

private:
    SUserProfileEntry m_entry{nullptr, true};
    bool m_bSignedIn = false;
};

// The account the authentication server signs in by default.
constexpr u64 kAccount = 0x0102030405060708ull;
constexpr u32 kTitleId = 4711;
// The authentication's start value (its protocol version).
constexpr u32 kStartValue = 3;

// An "Online" heap in the heap manager (made when there is none) for the
// object's lifetime: a game booted meanwhile gives it to its online core,
// whose SDK objects live on it.
class COnlineHeap {
public:
    static constexpr size_t kSize = 16u << 20;
    COnlineHeap();
    ~COnlineHeap();
    COnlineHeap(const COnlineHeap&) = delete;
    COnlineHeap& operator=(const COnlineHeap&) = delete;

private:
    std::unique_ptr<CHeap> m_pHeap;
    bool m_bMadeManager = false;
};

class COnlineRig {
public:
    COnlineRig();
    ~COnlineRig();
    COnlineRig(const COnlineRig&) = delete;
    COnlineRig& operator=(const COnlineRig&) = delete;

    // Into the registry: starts it when it has not started (its core
    // services, the processor among them, are created then: register no
    // processor of your own), or, started without them (a booted game's),
    // gives it the core services, and adds the rig's arguments provider. A
    // registry that holds them already must have given the online core a
    // heap. A provider given goes ahead of the rig's. Call through
    // ASSERT_NO_FATAL_FAILURE, as every step.
    void Start(ServiceRegistry& registry, INetworkInitArgsProvider* ahead = nullptr);

    // Online use enabled, then frames until the processor is connected and
    // the lobby ready (phase 5, online); the account is the one the
    // authentication signs in, the ticket's user id.
    void BringOnline(u64 account = kAccount);
    // An attempt under way and held there (connecting, "offline" to the
    // front end): the authentication's request gets no answer while the
    // platform's sign-in sheet covers the view, so it never times out.
    void HoldMidAttempt();
    // An attempt the authentication server refuses with the code: the
    // processor back in phase 1, not connecting, the failure recorded (13
    // for a refusal, 15 for LK_AUTH_TITLE_DISABLED, 712).
    void FailAttempt(u32 authCode = kRefusedCode);
    static constexpr u32 kRefusedCode = 714;

    // The three states a test of the processor's callers needs, each
    // reached from whatever state the processor is in:
    // online as BringOnline leaves it (when not online yet), or not online
    // (a disconnect when it is);
    void SetOnline(bool online);
    // connecting: an attempt held as HoldMidAttempt holds it;
    void SetConnecting();
    // refused: an attempt under way ends in failure (a held one times out,
    // another one is refused by the authentication), or, with none under
    // way, a new one does.
    void SetRefused();

    // The parts of the above for tests of the attempt itself: online use
    // enabled (and a new attempt asked for when the last one ended), the
    // authentication answering with the code for the account, or holding
    // its answer; then frames until the phase is reached or the attempt
    // ended in phase 1 (false when neither came).
    void StartAttempt(u32 authCode = kAuthOk, bool holdAuth = false, u64 account = kAccount);
    bool RunAttempt(u32 phase);
    static constexpr u32 kAuthOk = 700;
    // The exchanges the authentication server has been asked for.
    u32 AuthRequests();
    // The lobby host name of every environment in the rig's record.
    void SetLobbyHost(const char* host);

    // For a game whose own start-up arguments providers come first: the
    // online service configuration they read gets an environment naming the
    // rig's servers as the build's, so that their record leads here.
    void LoadServiceEnvironment();

    // One frame: the discovery server answers, the registry updates with
    // the wall time since the last frame.
    void Pump();
    // Frames until done() holds; false after the seconds of wall time.
    template <class Done>
    bool PumpUntil(Done done, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return done();
            Pump();
        }
        return true;
    }

    // The lobby's own pump, as the processor runs it each frame; the tests
    // of a single client use it in place of whole registry frames.
    static void PumpLobby();
    // What reached the server, after the lobby's next pump sent it.
    std::vector<uint8_t> NextRequest();
    // Nothing more reached the server.
    bool IsQuiet();
    // A reply on the lobby's data channel, then the pump that reads it.
    bool SendReply(const std::vector<uint8_t>& bytes);

    // The registry's shutdown (when it still runs), before the platform
    // stand-ins go; the destructor calls it.
    void Stop();

    CorventProcessor* processor() const;
    ServiceRegistry* registry() const { return m_pRegistry; }
    lobbytest::TestLobbyServer& lobby() { return m_lobby; }
    authtest::StandardAuthServer& auth() { return m_auth; }
    discoverytest::TestDiscoveryServer& discovery() { return m_discovery; }
    CSimOnlinePlatform& platform() { return m_platform; }

    // The users the rig signed in, or null when the test has users or a
    // profile registry of its own (or no attempt has started yet).
    CRigUsers* profiles() const { return m_pProfiles.get(); }

private:
    class CArgsProvider;
    authtest::Answer AnswerAuth(const authtest::Request& request);
    void MakeGameCenter();

    ServiceRegistry* m_pRegistry = nullptr;
    bool m_bStartedEvents = false;
    CSimOnlinePlatform m_platform;
    lobbytest::TestLobbyServer m_lobby;
    discoverytest::TestDiscoveryServer m_discovery{"127.0.0.1", 0};
    authtest::StandardAuthServer m_auth;
    std::unique_ptr<CArgsProvider> m_pArgs;
    std::unique_ptr<CRigUsers> m_pProfiles;
    // Made on the allocator the SDK had then, and freed on the same one.
    lkGameCenterStandIn* m_pGameCenter = nullptr;
    bool m_bGameCenterOnSdkHeap = false;
    std::chrono::steady_clock::time_point m_lastPump;
    // What the authentication server's thread reads.
    std::mutex m_authLock;
    std::string m_sAuthReply;
    bool m_bHoldAuth = false;
    bool m_bMadeServiceConfig = false;
    bool m_bShutsRegistry = false;
};

}  // namespace onlinerig
