#include "tests/support/online_rig.h"

#include "core/event/event_manager.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "game/config/online_service_config.h"
#include "online/features/network_init_providers.h"
#include "core/service/service_registry.h"
#include "online/connect_steps.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/features/online_features.h"
#include "online/sdk/auth/lk_game_center_stand_in.h"
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/users/user_profile_registry.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace onlinerig {

namespace {
constexpr const char* kLoopback = "127.0.0.1";
// The SDK's clock runs this far ahead per frame while the net layer
// starts: the port mapping's search waits seconds for gateways that a
// test machine does not have.
constexpr double kStartUpClockStep = 0.05;
constexpr f32 kMaxFrameStep = 0.1f;

// The device's interface list as the rig gives it: one IPv4 address beside
// the loopback, so that the net layer's start always discovers its public
// address (the machine's own list varies).
i32 RigInterfaces(void*, void (*add)(void* sink, const SNetInterfaceEntry& entry), void* sink) {
    SNetInterfaceEntry loopback;
    loopback.name = "lo";
    loopback.family = SNetInterfaceEntry::kFamilyIPv4;
    const u8 lo[4] = {127, 0, 0, 1};
    std::memcpy(loopback.bytes, lo, 4);
    add(sink, loopback);
    SNetInterfaceEntry wired;
    wired.name = "rig0";
    wired.family = SNetInterfaceEntry::kFamilyIPv4;
    const u8 address[4] = {192, 0, 2, 10};
    std::memcpy(wired.bytes, address, 4);
    add(sink, wired);
    return 0;
}

std::string ReplyFor(u64 account, u32 code = 700) {
    authtest::Tickets tickets;
    tickets.client.m_userId = account;
    return authtest::Reply(tickets, "59", std::to_string(code));
}
// An online core that a test started ends with the SDK's hooks taken away
// (the SDK's shutdown clears them): after every test of a suite that links
// the rig, the SDK's own allocator serves again unless a core still runs,
// so that a later test's SDK objects find memory.
class CSdkHooksAfterEachTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!lkSdkIsStarted() && !lkMemory::getAllocateFunction()) lkSetMemoryHooks(nullptr, nullptr, nullptr);
    }
};

const bool g_hooksListener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CSdkHooksAfterEachTest());
    return true;
}();
}  // namespace

// Ready at once, with a record naming the loopback and the servers' ports
// for every environment.
class COnlineRig::CArgsProvider final : public INetworkInitArgsProvider {
public:
    CArgsProvider(u16 authPort, u16 lobbyPort) {
        m_record.m_uTitleId = kTitleId;
        for (u32 i = 0; i < 3; ++i) {
            std::strcpy(m_record.m_aszAuthHosts[i], kLoopback);
            std::strcpy(m_record.m_aszLobbyHosts[i], kLoopback);
        }
        m_record.m_uAuthPort = authPort;
        m_record.m_uLobbyPort = lobbyPort;
        m_record.m_uStartValue = kStartValue;
    }
    u32 GetReadiness() override { return kReady; }
    const NetworkInitArgsRecord* GetArgs() override { return &m_record; }
    void SetLobbyHost(const char* host) {
        for (auto& name : m_record.m_aszLobbyHosts) {
            std::strncpy(name, host, NetworkInitArgsRecord::kHostName - 1);
            name[NetworkInitArgsRecord::kHostName - 1] = '\0';
        }
    }

private:
    NetworkInitArgsRecord m_record;
};

COnlineHeap::COnlineHeap() {
    if (!HeapManager::Instance()) {
        HeapManager::Create();
        m_bMadeManager = true;
    }
    m_pHeap = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), kSize, "Online");
    EXPECT_TRUE(HeapManager::Instance()->AddHeap(m_pHeap.get()));
}

COnlineHeap::~COnlineHeap() {
    if (HeapManager::Instance()) HeapManager::Instance()->RemoveHeap(m_pHeap.get());
    m_pHeap.reset();
    if (m_bMadeManager) HeapManager::Destroy();
}

COnlineRig::COnlineRig() : m_sAuthReply(ReplyFor(kAccount)) {
    m_platform.SetReachability(Platform::kReachReachable);
    m_auth.server().setHandler([this](const authtest::Request& r) { return AnswerAuth(r); });
    m_lastPump = std::chrono::steady_clock::now();
}

COnlineRig::~COnlineRig() { Stop(); }

authtest::Answer COnlineRig::AnswerAuth(const authtest::Request& r) {
    if (r.method == "GET" && r.path == authtest::StandardAuthServer::kKeyPath)
        return authtest::Http(200, std::string(reinterpret_cast<const char*>(authtest::kKeyBytes),
                                               sizeof authtest::kKeyBytes));
    if (r.method == "POST" && r.path == "/auth/") {
        std::lock_guard<std::mutex> lock(m_authLock);
        if (m_bHoldAuth) {
            authtest::Answer held;
            held.mode = authtest::Answer::kHold;
            return held;
        }
        return authtest::Http(200, m_sAuthReply);
    }
    return authtest::Http(404, "");
}

void COnlineRig::MakeGameCenter() {
    lkGameCenterStandIn::Settings settings;
    settings.signedIn = true;
    settings.playerId = "G:1234";
    settings.bundleId = "org.example.rhythm";
    settings.displayName = "Rig Player";
    for (uint8_t b : {0xFB, 0xFF, 0xBF}) settings.signature.append(b);
    for (uint8_t b = 1; b <= 4; ++b) settings.salt.append(b);
    settings.timestamp = 1700000000123ull;
    settings.publicKeyURL = m_auth.keyURL().c_str();
    m_bGameCenterOnSdkHeap = lkSdkIsStarted();
    m_pGameCenter = new lkGameCenterStandIn(settings);
    lkAuthGameCenterObjC::setPlatform(m_pGameCenter);
}

void COnlineRig::Start(ServiceRegistry& registry, INetworkInitArgsProvider* ahead) {
    ASSERT_EQ(m_pRegistry, nullptr) << "the rig starts once";
    ASSERT_TRUE(m_lobby.listening());
    ASSERT_TRUE(m_discovery.bound());
    m_pRegistry = &registry;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) {
        ASSERT_TRUE(events.Init(nullptr));
        m_bStartedEvents = true;
    }
    const char* hosts[] = {kLoopback};
    lkNetConfig::setDefaultStunServers(hosts, 1, m_discovery.port());
    SetNetInterfaceQuery(&RigInterfaces, nullptr);
    // An online core that ended earlier in the process took the SDK's
    // hooks with it: its own allocator serves again until a core starts.
    if (!lkSdkIsStarted() && !lkMemory::getAllocateFunction()) lkSetMemoryHooks(nullptr, nullptr, nullptr);
    // The stand-in lives on the allocator the SDK has before the online
    // core starts it on its heap, like every object the test keeps.
    MakeGameCenter();
    if (!registry.IsStarted()) {
        OnlineFeatures::InstallCoreServices();
        registry.Initialise(Mem::DefaultHeap(), nullptr);
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        m_bShutsRegistry = true;
    } else if (!CorventProcessor::Find()) {
        // A registry started without them (a booted game's): they start now.
        OnlineFeatures::RegisterCoreServices(registry, Mem::DefaultHeap());
        m_bShutsRegistry = true;
    }
    ASSERT_NE(CorventGlobals::GetSdkHeap(), nullptr) << "the online core needs a heap";
    CorventProcessor* p = processor();
    ASSERT_NE(p, nullptr) << "the registry's start creates the processor";
    IUpdatable* updatable = p;
    ASSERT_EQ(registry.HasUpdatable(&updatable), 1u) << "a processor of the test's own is never updated";
    NetworkInitArgs* args = NetworkInitArgs::Find();
    ASSERT_NE(args, nullptr);
    m_pArgs = std::make_unique<CArgsProvider>(m_auth.port(), m_lobby.port());
    if (ahead) args->AddProvider(ahead);
    args->AddProvider(m_pArgs.get());
    m_lastPump = std::chrono::steady_clock::now();
}

void COnlineRig::SetLobbyHost(const char* host) {
    if (m_pArgs) m_pArgs->SetLobbyHost(host);
}

void COnlineRig::LoadServiceEnvironment() {
    COnlineServiceConfig* config = OnlineServiceConfig::Get();
    if (!config) {
        config = OnlineServiceConfig::Create();
        m_bMadeServiceConfig = true;
    }
    ASSERT_NE(config, nullptr);
    char text[1024];
    // The build's environment, "LTSDEV", names the rig's servers; numbers
    // are hexadecimal as the file has them.
    std::snprintf(text, sizeof text,
                  "<config><Platform Name=\"iOS\"><Builds><Build Type=\"%s\"><Target Physical=\"LTS\" "
                  "Virtual=\"DEV\"/></Build></Builds><Environment Physical=\"LTS\" Virtual=\"DEV\">"
                  "<TitleID>%x</TitleID><Service Name=\"auth\" URI=\"%s\" Port=\"%u\" Version=\"%x\"/>"
                  "<Service Name=\"lobby\" URI=\"%s\" Port=\"%u\"/></Environment></Platform></config>",
                  NetworkInitProviders::kBuildName, kTitleId, kLoopback, unsigned(m_auth.port()), kStartValue,
                  kLoopback, unsigned(m_lobby.port()));
    ASSERT_TRUE(config->LoadFromMemory(text, std::strlen(text), "online rig"));
    ASSERT_TRUE(config->IsLoaded());
    const SOnlineEnvironment* environment = config->FindEnvironment(config->GetBuildEnvironment(NetworkInitProviders::kBuildName));
    ASSERT_NE(environment, nullptr) << "an environment of that id was there before";
    ASSERT_EQ(environment->lobbyPort, m_lobby.port()) << "an environment of that id was there before";
    NetworkInitProviders::ListedBuild().Reset();
}

CorventProcessor* COnlineRig::processor() const { return m_pRegistry ? CorventProcessor::Find() : nullptr; }

void COnlineRig::Pump() {
    ASSERT_NE(m_pRegistry, nullptr);
    const auto now = std::chrono::steady_clock::now();
    const f32 step = std::min(kMaxFrameStep, std::chrono::duration<f32>(now - m_lastPump).count());
    m_lastPump = now;
    m_discovery.serve();
    const CorventProcessor* p = processor();
    if (p && p->GetPhase() == CorventProcessor::kStartNet)
        lkPlatform::advanceClock(int64_t(kStartUpClockStep * 1e6));
    m_pRegistry->Update(step);
    // A short wait for the servers' answers instead of a spin.
    pollfd fd{m_discovery.handle(), POLLIN, 0};
    poll(&fd, 1, 1);
}

void COnlineRig::StartAttempt(u32 authCode, bool holdAuth, u64 account) {
    // Made only now, so that a test that never connects hears no sign-in.
    if (CountSignedInUsers() == 0 && !UserProfileRegistry::Installed()) {
        m_pProfiles = std::make_unique<CRigUsers>();
        UserProfileRegistry::Set(m_pProfiles.get());
        m_pProfiles->Initialise(nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(m_authLock);
        m_sAuthReply = ReplyFor(account, authCode);
        m_bHoldAuth = holdAuth;
    }
    CorventProcessor* p = processor();
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->IsOnline()) << "already online";
    // An attempt the game started on its own (with another record, before
    // the rig's platform was there) ends first: the rig's is the one made.
    if (p->GetPhase() != CorventProcessor::kIdle) p->Disconnect();
    // The lobby server takes the new attempt's connection.
    if (m_lobby.connected()) m_lobby.closeClient();
    p->SetOnlineEnabled(true);
    // An attempt that ended used the budget up: only a request starts another.
    if (p->GetPhase() == CorventProcessor::kIdle && p->GetAttempts() >= p->GetAttemptBudget()) p->RequestReconnect();
    m_lastPump = std::chrono::steady_clock::now();
}

void COnlineRig::BringOnline(u64 account) {
    ASSERT_NO_FATAL_FAILURE(StartAttempt(kAuthOk, false, account));
    CorventProcessor* p = processor();
    ASSERT_TRUE(RunAttempt(CorventProcessor::kConnected)) << "phase " << p->GetPhase();
    u32 code = 0, detail = 0;
    ASSERT_EQ(p->GetPhase(), u32(CorventProcessor::kConnected))
        << "the attempt failed: " << (p->GetLastConnectFailure(code, detail) ? code : 0);
    ASSERT_TRUE(m_lobby.handshake([&] { Pump(); })) << "the lobby's handshake";
    ASSERT_TRUE(PumpUntil([&] { return p->IsOnline(); }, 10.0)) << "the lobby never reported ready";
}

bool COnlineRig::RunAttempt(u32 phase) {
    const CorventProcessor* p = processor();
    if (!p) return false;
    bool left = false;
    return PumpUntil([&] {
        if (p->GetPhase() != CorventProcessor::kIdle) left = true;
        if (phase != CorventProcessor::kIdle && p->GetPhase() == phase) return true;
        return left && p->GetPhase() == CorventProcessor::kIdle;
    });
}

u32 COnlineRig::AuthRequests() {
    u32 n = 0;
    for (const authtest::Request& r : m_auth.server().requests()) n += r.method == "POST" && r.path == "/auth/";
    return n;
}

void COnlineRig::HoldMidAttempt() {
    m_platform.SetPresented(true);
    const u32 before = AuthRequests();
    ASSERT_NO_FATAL_FAILURE(StartAttempt(kAuthOk, true));
    CorventProcessor* p = processor();
    const auto asked = [&] { return AuthRequests() > before; };
    bool left = false;
    ASSERT_TRUE(PumpUntil([&] {
        if (p->GetPhase() != CorventProcessor::kIdle) left = true;
        return asked() || (left && p->GetPhase() == CorventProcessor::kIdle);
    })) << "phase " << p->GetPhase();
    ASSERT_EQ(p->GetPhase(), u32(CorventProcessor::kConnectSteps));
    ASSERT_TRUE(p->IsConnecting());
}

void COnlineRig::FailAttempt(u32 authCode) {
    ASSERT_NO_FATAL_FAILURE(StartAttempt(authCode));
    CorventProcessor* p = processor();
    ASSERT_TRUE(RunAttempt(CorventProcessor::kIdle)) << "phase " << p->GetPhase();
    ASSERT_EQ(p->GetPhase(), u32(CorventProcessor::kIdle));
    ASSERT_FALSE(p->IsOnline());
    ASSERT_FALSE(p->IsConnecting());
}

void COnlineRig::SetOnline(bool online) {
    CorventProcessor* p = processor();
    ASSERT_NE(p, nullptr);
    if (online == p->IsOnline()) return;
    if (online) {
        // An attempt held or connected without the lobby's answer ends first.
        if (p->GetPhase() != CorventProcessor::kIdle) p->Disconnect();
        ASSERT_NO_FATAL_FAILURE(BringOnline());
    } else {
        p->Disconnect();
        ASSERT_FALSE(p->IsOnline());
    }
}

void COnlineRig::SetConnecting() {
    CorventProcessor* p = processor();
    ASSERT_NE(p, nullptr);
    if (p->GetPhase() != CorventProcessor::kIdle) p->Disconnect();
    ASSERT_NO_FATAL_FAILURE(HoldMidAttempt());
}

void COnlineRig::SetRefused() {
    CorventProcessor* p = processor();
    ASSERT_NE(p, nullptr);
    if (p->IsOnline()) p->Disconnect();
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(m_authLock);
        held = m_bHoldAuth && p->GetPhase() == CorventProcessor::kConnectSteps;
        m_sAuthReply = ReplyFor(kAccount, kRefusedCode);
        m_bHoldAuth = false;
    }
    if (held) {
        // The held request never answers: with the sheet gone its time runs out.
        m_platform.SetPresented(false);
        for (int i = 0; i < 10 && p->GetPhase() != CorventProcessor::kIdle; ++i) m_pRegistry->Update(2.0f);
    } else if (p->GetPhase() == CorventProcessor::kIdle) {
        ASSERT_NO_FATAL_FAILURE(FailAttempt());
    } else {
        ASSERT_TRUE(RunAttempt(CorventProcessor::kIdle)) << "phase " << p->GetPhase();
    }
    ASSERT_EQ(p->GetPhase(), u32(CorventProcessor::kIdle));
    ASSERT_FALSE(p->IsConnecting());
}

void COnlineRig::Stop() {
    if (m_bGameCenterOnSdkHeap && m_pGameCenter && lkSdkIsStarted()) {
        // The stand-in was made on the online core's heap: it goes while
        // that heap still serves the SDK, after the authenticator.
        CorventGlobals::TearDownLobby();
        lkAuthGameCenterObjC::setPlatform(nullptr);
        delete m_pGameCenter;
        m_pGameCenter = nullptr;
    }
    // A registry whose online core the rig started is the rig's to end; a
    // game's own ends with the game.
    if (m_bShutsRegistry && m_pRegistry && ServiceRegistry::Instance() == m_pRegistry && m_pRegistry->IsStarted())
        m_pRegistry->Shutdown();
    m_pRegistry = nullptr;
    // The online core is gone: the SDK's own allocator serves whoever uses
    // the SDK next in this process.
    if (!lkSdkIsStarted()) lkSetMemoryHooks(nullptr, nullptr, nullptr);
    if (m_pGameCenter) {
        if (lkAuthGameCenterObjC::getPlatform() == m_pGameCenter) lkAuthGameCenterObjC::setPlatform(nullptr);
        delete m_pGameCenter;
        m_pGameCenter = nullptr;
    }
    if (m_bMadeServiceConfig) {
        OnlineServiceConfig::Destroy();
        m_bMadeServiceConfig = false;
    }
    lkNetConfig::setDefaultStunServers(nullptr, 0, 0);
    SetNetInterfaceQuery(nullptr, nullptr);
    lkPlatform::resetClock();
    if (m_pProfiles) {
        m_pProfiles->Shutdown();
        if (UserProfileRegistry::Installed() == m_pProfiles.get()) UserProfileRegistry::Set(nullptr);
        m_pProfiles.reset();
    }
    if (m_bStartedEvents) {
        EventManager::Instance().Shutdown();
        m_bStartedEvents = false;
    }
}

}  // namespace onlinerig

void onlinerig::COnlineRig::PumpLobby() {
    if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
}

std::vector<uint8_t> onlinerig::COnlineRig::NextRequest() {
    PumpLobby();
    lobbytest::DataFrame frame;
    EXPECT_TRUE(m_lobby.readDataFrame(frame));
    EXPECT_TRUE(frame.macOk);
    return frame.payload;
}

bool onlinerig::COnlineRig::IsQuiet() {
    PumpLobby();
    return m_lobby.available() == 0;
}

bool onlinerig::COnlineRig::SendReply(const std::vector<uint8_t>& bytes) {
    const bool sent = m_lobby.sendData(1, bytes);
    PumpLobby();
    return sent;
}
