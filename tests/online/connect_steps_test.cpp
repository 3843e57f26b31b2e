// The connect steps as the processor runs them: the start-up arguments from
// the providers, the environment, the authenticator; the authentication
// against the tests' authentication server with the platform's stand-in game
// centre; the host lookups on the system's resolver with the registry's
// timer; the lobby connection to the tests' lobby server; every failure code.
#include "online/connect_steps.h"
#include "online/corvent_core.h"
#include "online/features/online_features.h"
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/auth/lk_game_center_stand_in.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "platform/online/sim_online_platform.h"
#include "tests/online/online_core_fixture.h"
#include "tests/support/lobby_session.h"
#include "tests/support/online_users.h"
#include "tests/support/test_auth_server.h"
#include "tests/support/test_lobby_server.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Readiness and the presence of a record are set independently, so a test can build combinations
// such as an unusable provider that still holds a record. Both fields are read at each call, so a
// change made halfway through a test shows at the next search.
class CProvider final : public INetworkInitArgsProvider {
public:
    u32 GetReadiness() override { return readiness; }
    const NetworkInitArgsRecord* GetArgs() override { return has ? &record : nullptr; }
    u32 readiness = kReady;
    bool has = true;
    NetworkInitArgsRecord record;
};

// The destination is a reference to an array, so sizeof gives its full length and not a pointer's.
// strncpy is told to stop one short and leaves the last byte alone; the memset is what makes that
// byte zero, so a longer text is cut but still terminated.
void SetText(char (&out)[NetworkInitArgsRecord::kHostName], const char* text) {
    std::memset(out, 0, sizeof out);
    std::strncpy(out, text, sizeof out - 1);
}

// The search goes in the order of adding and stops at the first provider whose readiness is not 1,
// even if a usable record follows. A ready provider without a record is stepped over: with {1,
// no}, {1, yes}, {1, yes} the answer is index 1, while {0, no}, {1, yes} gives none.
TEST(StartUpArguments, TheFirstReadyProviderWithARecordAnswers) {
    struct Entry {
        u32 readiness;
        bool has;
    };
    struct Case {
        const char* name;
        std::vector<Entry> providers;
        int answer;  // index of the provider whose record is found, -1 none
    } const cases[] = {
        {"one ready with a record", {{1, true}}, 0},
        {"an unusable provider hides the record behind it", {{2, false}, {1, true}}, -1},
        {"an unusable provider with a record", {{2, true}}, -1},
        {"one not yet known", {{0, false}, {1, true}}, -1},
        {"a ready one without a record is passed", {{1, false}, {1, true}, {1, true}}, 1},
        {"an unusable one after the record does not matter", {{1, true}, {3, true}}, 0},
        {"no record anywhere", {{1, false}, {1, false}}, -1},
        {"no providers", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each provider is allocated separately, so its address stays the same while the vector
        // grows; the arguments are given plain pointers. Being declared first, the providers also
        // outlive the arguments that point to them.
        std::vector<std::unique_ptr<CProvider>> providers;
        NetworkInitArgs args;
        for (const Entry& e : c.providers) {
            providers.push_back(std::make_unique<CProvider>());
            providers.back()->readiness = e.readiness;
            providers.back()->has = e.has;
            args.AddProvider(providers.back().get());
        }
        // The comparison is by address, so the record must belong to the expected provider; one
        // with equal contents does not pass.
        const NetworkInitArgsRecord* expected = c.answer < 0 ? nullptr : &providers[size_t(c.answer)]->record;
        EXPECT_EQ(args.FindArgs(), expected);
    }
}

TEST(StartUpArguments, AnEighthProviderIsTakenANinthIgnored) {
    CProvider providers[9];
    NetworkInitArgs args;
    for (u32 i = 0; i < 8; ++i) {
        // The first eight are ready but empty, so a search passes over all of them. The ninth
        // keeps its default record and would be the answer if it had been taken.
        providers[i].has = false;
        args.AddProvider(&providers[i]);
    }
    args.AddProvider(nullptr);
    ASSERT_EQ(args.GetProviderCount(), 8u);
    EXPECT_EQ(args.GetProvider(7), &providers[7]);
    args.AddProvider(&providers[8]);
    EXPECT_EQ(args.GetProviderCount(), 8u);
    EXPECT_EQ(args.GetProvider(8), nullptr);
    // The ninth's record is never found.
    EXPECT_EQ(args.FindArgs(), nullptr);
}

// This runs without the fixture and needs no registry to be alive, so a test that makes a registry
// has to destroy it again. Both ways of finding the arguments must then answer null.
TEST(StartUpArguments, NoneWithoutTheService) {
    ASSERT_EQ(ServiceRegistry::Instance(), nullptr);
    EXPECT_EQ(NetworkInitArgs::Find(), nullptr);
    EXPECT_EQ(FindNetworkInitArgs(), nullptr);
}

// The value is 2 with the exact key USE_CERT_ENV and 3 otherwise. A longer name or another case
// does not count, nor does the key's position in the list. The choice is kept until
// ForgetServiceEnvironment, so changing the keys alone has no effect.
TEST(ServiceEnvironment, CertificationOnlyWithTheBundleKeyAndChosenOnce) {
    CSimOnlinePlatform sim;
    ForgetServiceEnvironment();
    sim.SetInfoDictionaryKeys({"USE_CERT_ENVIRONMENT", "use_cert_env"});
    EXPECT_EQ(GetServiceEnvironment(), 3u);
    sim.SetInfoDictionaryKeys({"CFBundleVersion", "USE_CERT_ENV"});
    // Chosen once per run.
    EXPECT_EQ(GetServiceEnvironment(), 3u);
    ForgetServiceEnvironment();
    EXPECT_EQ(GetServiceEnvironment(), 2u);
    sim.SetInfoDictionaryKeys({});
    EXPECT_EQ(GetServiceEnvironment(), 2u);
    ForgetServiceEnvironment();
    EXPECT_EQ(GetServiceEnvironment(), 3u);
    // The choice outlives the test, so it is dropped here to let the next one choose for itself.
    ForgetServiceEnvironment();
}

// Counts one event's deliveries.
class CEventCount {
public:
    // The name is kept as a pointer and used again by the destructor, so it must outlive the
    // counter; a string literal does. Unsubscribing builds an equal delegate from the same object
    // and method, which is why the counter must stay at one address.
    explicit CEventCount(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name, EventDelegate(this, &CEventCount::On));
    }
    ~CEventCount() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &CEventCount::On)); }
    // Waiting events are delivered first, then the count is read and set back to zero. Each call
    // therefore answers for the events since the previous call, which lets a loop check its rounds
    // separately.
    u32 Take() {
        EventManager::Instance().Dispatch();
        const u32 n = m_count;
        m_count = 0;
        return n;
    }

private:
    void On(u32, u32, u32, uptr) { ++m_count; }
    const char* m_name;
    u32 m_count = 0;
};

// A registry started with the start-up arguments and the processor, one
// provider, the profiles (nobody signed in yet), the stand-in online
// platform, the platform's stand-in game centre signed in, the tests'
// authentication and lobby servers; the SDK on the system allocator.
class ConnectSteps : public ::testing::Test {
public:
    // Process-wide state left by earlier tests is cleared before anything is built. The services
    // are registered before the registry is initialised, and the provider is added after that.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        ForgetServiceEnvironment();
        ASSERT_NO_FATAL_FAILURE(users.StartProfiles());
        registry = std::make_unique<ServiceRegistry>();
        // The fixture keeps plain pointers to the arguments and the processor and does not delete
        // them. They are for use only while the registry lives.
        args = new NetworkInitArgs();
        // RegisterService takes the address of an IRegistered pointer, so the conversion to the
        // base needs a variable of its own; it is used again for the processor.
        IRegistered* r = args;
        ASSERT_EQ(registry->RegisterService(NetworkInitArgs::kKey, &r), 1u);
        processor = new CorventProcessor();
        r = processor;
        ASSERT_EQ(registry->RegisterService(CorventProcessor::kKey, &r), 1u);
        registry->Initialise(nullptr, nullptr);
        args->AddProvider(&provider);

        NetworkInitArgsRecord& record = provider.record;
        record.m_uTitleId = 4711;
        // The ports are those the test servers report. The servers are members, so they exist
        // before SetUp runs.
        record.m_uAuthPort = auth.port();
        record.m_uLobbyPort = lobbyServer.port();
        record.m_uStartValue = 3;
        // All three environments lead to this machine, so a test works whichever is chosen and
        // needs to overwrite only the entry it is about. Environment 2 uses entry 1, and
        // environment 3 uses entry 2.
        for (u32 i = 0; i < 3; ++i) {
            SetText(record.m_aszAuthHosts[i], "127.0.0.1");
            SetText(record.m_aszLobbyHosts[i], "127.0.0.1");
        }

        settings.signedIn = true;
        settings.playerId = "G:1234";
        settings.bundleId = "org.example.rhythm";
        settings.displayName = "Ann";
        for (uint8_t b : {1, 2, 3}) settings.signature.append(b);
        for (uint8_t b : {4, 5, 6, 7}) settings.salt.append(b);
        settings.timestamp = 1700000000000ull;
        settings.publicKeyURL = auth.keyURL().c_str();
        gameCentre = std::make_unique<lkGameCenterStandIn>(settings);
        // This is a global pointer to an object the fixture owns, so TearDown has to clear it
        // before the fixture is destroyed.
        lkAuthGameCenterObjC::setPlatform(gameCentre.get());
    }
    // The order is roughly that of SetUp reversed. The authenticator and the lobby go while the
    // registry, the users and the servers still exist, and the SDK's memory is reset last, once
    // nothing made with it should remain.
    void TearDown() override {
        CorventGlobals::TearDownLobby();
        lkAuthGameCenterObjC::setPlatform(nullptr);
        registry->Shutdown();
        registry.reset();
        users.StopOnlineUsers();
        ForgetServiceEnvironment();
        ResetSdkMemory();
    }

    // The user counts as signed in only after the events have been dispatched. A failed ASSERT
    // here leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well.
    void SignIn() {
        users.profiles->Initialise(nullptr);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(CountSignedInUsers(), 1u);
    }
    void SignOut() {
        users.profiles->Shutdown();
        ASSERT_EQ(CountSignedInUsers(), 0u);
    }
    // As the processor starts a step.
    static void Begin(IConnectStep& step) {
        // The flags are set before the call because a step may end inside its own Begin, as a
        // failed authentication or a lobby connection does. Setting them afterwards would wipe out
        // that result.
        step.m_uActive = 1;
        step.m_uFailed = 0;
        step.Begin();
    }
    // Frames of the given step until the step is no longer active.
    static bool Finish(IConnectStep& step, f32 timeStep = 0.0f) {
        // With the default time step of 0 a step that adds up its frame times gets no older, so
        // only the wait's own limit in real time applies. The registry is not updated here either,
        // so the host lookup's timer stands still.
        return WaitWallTime([&] { return step.m_uActive == 0; }, [&] { step.Update(timeStep); });
    }
    static void ExpectFailed(const IConnectStep& step, u32 code) {
        EXPECT_EQ(step.m_uActive, 0u);
        EXPECT_EQ(step.m_uFailed, 1u);
        EXPECT_EQ(step.m_auFailure[0], code);
        EXPECT_EQ(step.m_auFailure[1], 0u);
    }
    static void ExpectSucceeded(const IConnectStep& step) {
        EXPECT_EQ(step.m_uActive, 0u);
        EXPECT_EQ(step.m_uFailed, 0u);
    }
    // The authentication step run to its end.
    void Authenticate() {
        Begin(authenticate);
        ASSERT_TRUE(Finish(authenticate));
        ExpectSucceeded(authenticate);
    }
    // The POST of the exchange is held unanswered; the key is served.
    void HoldTheExchange() {
        // The step stays active for as long as the test wants, with only the passed time steps to
        // end it. The handler must be in place before Begin. The key is built with an explicit
        // length since its bytes are not terminated text.
        auth.server().setHandler([](const authtest::Request& r) {
            if (r.method == "GET")
                return authtest::Http(200, std::string(reinterpret_cast<const char*>(authtest::kKeyBytes), 3));
            return authtest::Answer{authtest::Answer::kHold, ""};
        });
    }

    CSimOnlinePlatform sim;
    SOnlineUsers users;
    std::unique_ptr<ServiceRegistry> registry;
    NetworkInitArgs* args = nullptr;
    CorventProcessor* processor = nullptr;
    CProvider provider;
    authtest::StandardAuthServer auth;
    lobbytest::TestLobbyServer lobbyServer;
    lkGameCenterStandIn::Settings settings;
    std::unique_ptr<lkGameCenterStandIn> gameCentre;
    // These steps are the fixture's own, not the processor's, so a test decides when each one
    // begins and how many frames it gets.
    AuthenticateStep authenticate;
    ResolveHostsStep resolve;
    LobbyConnectStep connect;
};

TEST_F(ConnectSteps, TheAuthenticatorIsMadeOnceFromTheArguments) {
    provider.has = false;
    // A failed attempt leaves nothing behind: the global stays null, and the same call succeeds
    // once the record is there.
    EXPECT_EQ(GetAuthenticator(), nullptr);
    EXPECT_EQ(CorventGlobals::GetAuthenticator(), nullptr);

    provider.has = true;
    SetText(provider.record.m_aszAuthHosts[0], "dev.invalid");
    SetText(provider.record.m_aszAuthHosts[1], "cert.invalid");
    // A name that fills the record's text without a terminator.
    std::memset(provider.record.m_aszAuthHosts[2], 'p', NetworkInitArgsRecord::kHostName);
    lkAuthGameCenter* authenticator = GetAuthenticator();
    ASSERT_NE(authenticator, nullptr);
    EXPECT_EQ(CorventGlobals::GetAuthenticator(), authenticator);
    EXPECT_EQ(authenticator->getTitleId(), 4711u);
    EXPECT_EQ(authenticator->getPort(), auth.port());
    EXPECT_STREQ(authenticator->getEnvironmentString().getHost(0), "dev.invalid");
    EXPECT_STREQ(authenticator->getEnvironmentString().getHost(1), "cert.invalid");
    // All kHostName characters must come back, neither cut by one nor run on into the field
    // behind. The reader has to limit itself to the field's size, since the field holds no
    // terminator.
    EXPECT_EQ(std::string(authenticator->getEnvironmentString().getHost(2)),
              std::string(NetworkInitArgsRecord::kHostName, 'p'));
    EXPECT_EQ(GetAuthenticator(), authenticator);
    // The ticket is part of the authenticator, so a pointer to it is good only as long as the
    // authenticator exists.
    EXPECT_EQ(GetAuthTicket(), &authenticator->getAuthTicket());
}

TEST_F(ConnectSteps, TheAuthenticationSignsInWithTheStartValueAndTakesTheTicket) {
    const struct {
        const char* name;
        std::vector<std::string> keys;
        u32 sdkEnvironment;
    } cases[] = {{"production", {}, 2}, {"certification", {"USE_CERT_ENV"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both must go before each round: the environment so that the new keys are read, and the
        // authenticator so that it is made again for that environment. The SDK's index is one
        // lower than the service's number, 3 becoming 2 and 2 becoming 1.
        ForgetServiceEnvironment();
        CorventGlobals::TearDownLobby();
        sim.SetInfoDictionaryKeys(c.keys);
        ASSERT_NO_FATAL_FAILURE(Authenticate());
        ASSERT_NE(CorventGlobals::GetAuthenticator(), nullptr);
        EXPECT_EQ(CorventGlobals::GetAuthenticator()->getEnvironmentIndex(), c.sdkEnvironment);
        ASSERT_NE(GetAuthTicket(), nullptr);
        EXPECT_EQ(GetAuthTicket()->m_userId, authtest::Tickets().client.m_userId);
    }
    const std::vector<authtest::Request> requests = auth.server().requests();
    // Each of the two rounds makes two requests, the key's GET and then the POST, so entry 1 is
    // the first round's POST.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_NE(requests[1].body.find("\"title_id\": \"4711\""), std::string::npos);
    // The version travels in a JSON text inside the JSON body, so its quotes arrive with
    // backslashes before them. The 3 is the record's start value.
    EXPECT_NE(requests[1].body.find("{\\\"version\\\": \\\"3\\\""), std::string::npos);
}

// The event goes out only for failures found after the exchange began, and not for a disabled
// title: code 712 gives its own failure code and no event, while 714 or a 403 gives the general
// code and one event. Failing in Begin gives none.
TEST_F(ConnectSteps, EveryWayTheAuthenticationFails) {
    struct Case {
        const char* name;
        bool args;
        bool gameCentre;
        std::string reply;
        int status;
        bool failsAtBegin;
        u32 code;
        u32 events;
    } const cases[] = {
        {"no arguments", false, true, "", 200, true, kConnectAuthFailed, 0},
        {"no game centre to sign in with", true, false, "", 200, true, kConnectAuthFailed, 0},
        {"the title is disabled", true, true, authtest::Reply(authtest::Tickets(), "59", "712"), 200, false,
         kConnectTitleDisabled, 0},
        {"another code", true, true, authtest::Reply(authtest::Tickets(), "59", "714"), 200, false, kConnectAuthFailed, 1},
        {"a refused request", true, true, "{}", 403, false, kConnectAuthFailed, 1},
    };
    CEventCount failures("EVENT_GAME_CENTER_AUTHENTICATION_FAILED");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorventGlobals::TearDownLobby();
        provider.has = c.args;
        lkAuthGameCenterObjC::setPlatform(c.gameCentre ? gameCentre.get() : nullptr);
        // An empty reply in the table stands for the normal good one, so in those rows the failure
        // comes from the missing arguments or game centre and not from the server.
        auth.setReply(c.reply.empty() ? authtest::Reply(authtest::Tickets()) : c.reply, c.status);
        Begin(authenticate);
        if (c.failsAtBegin) {
            ExpectFailed(authenticate, c.code);
        } else {
            EXPECT_EQ(authenticate.m_uActive, 1u);
            ASSERT_TRUE(Finish(authenticate));
            ExpectFailed(authenticate, c.code);
        }
        EXPECT_EQ(failures.Take(), c.events);
    }
}

// The limit itself still passes: 6 + 4 makes exactly 10 seconds and the step stays active, and
// another 0.5 makes 10.5 and fails it with the time-out code.
TEST_F(ConnectSteps, AnAuthenticationStillBusyAfterTenSecondsFails) {
    HoldTheExchange();
    Begin(authenticate);
    ASSERT_EQ(authenticate.m_uActive, 1u);
    authenticate.Update(6.0f);
    authenticate.Update(4.0f);
    EXPECT_EQ(authenticate.m_uActive, 1u);
    EXPECT_FLOAT_EQ(authenticate.GetElapsed(), 10.0f);
    authenticate.Update(0.5f);
    ExpectFailed(authenticate, kConnectAuthTimedOut);
}

TEST_F(ConnectSteps, WhileTheSignInSheetIsShownTheTimeDoesNotRun) {
    HoldTheExchange();
    Begin(authenticate);
    sim.SetPresented(true);
    // Thirty seconds of frames count for nothing while the sheet is up. Afterwards the time starts
    // from 0: the first 6 seconds are within the limit of ten, and the second 6 make 12 and end
    // the step.
    for (int i = 0; i < 5; ++i) authenticate.Update(6.0f);
    EXPECT_EQ(authenticate.m_uActive, 1u);
    EXPECT_EQ(authenticate.GetElapsed(), 0.0f);
    sim.SetPresented(false);
    authenticate.Update(6.0f);
    EXPECT_EQ(authenticate.m_uActive, 1u);
    authenticate.Update(6.0f);
    ExpectFailed(authenticate, kConnectAuthTimedOut);
}

TEST_F(ConnectSteps, AnAuthenticatorGoneMidwayFailsTheStep) {
    CEventCount failures("EVENT_GAME_CENTER_AUTHENTICATION_FAILED");
    HoldTheExchange();
    Begin(authenticate);
    ASSERT_EQ(authenticate.m_uActive, 1u);
    // The authenticator is destroyed under a running step, which must notice at its next Update
    // instead of using the old object. Unlike a failed exchange, this sends no event.
    CorventGlobals::TearDownLobby();
    authenticate.Update(0.0f);
    ExpectFailed(authenticate, kConnectAuthFailed);
    EXPECT_EQ(failures.Take(), 0u);
}

TEST_F(ConnectSteps, TheHostsResolveToTheirAddresses) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    SetText(provider.record.m_aszAuthHosts[2], "127.0.0.1");
    SetText(provider.record.m_aszLobbyHosts[2], "localhost");
    // Without the bundle key entry 2 is used. Entry 1 cannot be resolved, so the step would fail
    // if it looked up the wrong environment's name.
    SetText(provider.record.m_aszLobbyHosts[1], "no-such-host.invalid");
    Begin(resolve);
    // The timer is taken in Begin with its full time. The handle is noted now so that its release
    // can be checked after the step has ended.
    const TimerHandle timer = resolve.GetTimer();
    ASSERT_NE(timer, kNoTimer);
    EXPECT_FLOAT_EQ(registry->GetTimerRemaining(timer), ResolveHostsStep::kTimeout);
    ASSERT_TRUE(Finish(resolve));
    ExpectSucceeded(resolve);
    EXPECT_STREQ(GetAuthHostName(), "127.0.0.1");
    EXPECT_STREQ(GetLobbyHostName(), "localhost");
    EXPECT_TRUE(CorventGlobals::GetResolvedAuthAddress() == lkInetAddr("127.0.0.1"));
    lkInetAddr v6;
    lkPlatform::inetAddrFromText(v6, LK_AF_INET6, "::1");
    const lkInetAddr& lobby = CorventGlobals::GetResolvedLobbyAddress();
    // The system may give localhost as an IPv4 or an IPv6 address, so either loopback address is
    // right.
    EXPECT_TRUE(lobby == lkInetAddr("127.0.0.1") || lobby == v6);
    // The timer goes back to the table.
    EXPECT_FALSE(registry->IsTimerValid(timer));
}

TEST_F(ConnectSteps, TheEnvironmentChoosesTheNamesLookedUp) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Entry 0 holds names that do not resolve, so using it in either round would fail the step.
    // With the key the environment is 2 and the lobby name comes from entry 1; without it the
    // environment is 3 and the name comes from entry 2.
    SetText(provider.record.m_aszAuthHosts[0], "auth-dev.invalid");
    SetText(provider.record.m_aszLobbyHosts[0], "lobby-dev.invalid");
    SetText(provider.record.m_aszLobbyHosts[1], "localhost");
    SetText(provider.record.m_aszLobbyHosts[2], "127.0.0.1");
    const struct {
        const char* name;
        std::vector<std::string> keys;
        const char* lobbyHost;
    } cases[] = {{"with the bundle key", {"USE_CERT_ENV"}, "localhost"}, {"without", {}, "127.0.0.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorventGlobals::TearDownLobby();
        ForgetServiceEnvironment();
        sim.SetInfoDictionaryKeys(c.keys);
        ASSERT_NO_FATAL_FAILURE(Authenticate());
        Begin(resolve);
        ASSERT_TRUE(Finish(resolve));
        ExpectSucceeded(resolve);
        EXPECT_STREQ(GetLobbyHostName(), c.lobbyHost);
        EXPECT_STREQ(GetAuthHostName(), "127.0.0.1");
    }
}

// A missing user outranks a failed lookup: when the user leaves after the first frame, the code is
// kConnectNoSignedInUser whether the name resolves or not. Every failure must also give the timer
// back.
TEST_F(ConnectSteps, EveryWayTheHostLookupFails) {
    struct Case {
        const char* name;
        bool signedIn;
        bool args;
        const char* lobbyHost;
        // The two hooks run on either side of the first Update. They take the fixture as a
        // parameter, which lets a row sign the user out or move the registry's clock.
        std::function<void(ConnectSteps&)> beforeFirstFrame;
        std::function<void(ConnectSteps&)> afterFirstFrame;
        u32 code;
    };
    auto nothing = [](ConnectSteps&) {};
    const Case cases[] = {
        {"nobody signed in", false, true, "127.0.0.1", nothing, nothing, kConnectNoSignedInUser},
        {"no arguments", true, false, "127.0.0.1", nothing, nothing, kConnectHostLookupFailed},
        {"a name that does not resolve", true, true, "no-such-host.invalid", nothing, nothing, kConnectHostLookupFailed},
        {"the user left before the lookup failed", true, true, "no-such-host.invalid", nothing,
         [](ConnectSteps& t) { t.SignOut(); }, kConnectNoSignedInUser},
        {"the user left before both resolved", true, true, "127.0.0.1", nothing, [](ConnectSteps& t) { t.SignOut(); },
         kConnectNoSignedInUser},
        {"the step's time ran out", true, true, "127.0.0.1", [](ConnectSteps& t) { t.registry->Update(5.0f); }, nothing,
         kConnectHostLookupFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round may have left a user signed in, so each one starts from nobody.
        users.profiles->Shutdown();
        if (c.signedIn) {
            ASSERT_NO_FATAL_FAILURE(SignIn());
        }
        provider.has = c.args;
        SetText(provider.record.m_aszLobbyHosts[2], c.lobbyHost);
        Begin(resolve);
        const TimerHandle timer = resolve.GetTimer();
        c.beforeFirstFrame(*this);
        resolve.Update(0.016f);
        c.afterFirstFrame(*this);
        ASSERT_TRUE(Finish(resolve, 0.016f));
        ExpectFailed(resolve, c.code);
        EXPECT_FALSE(registry->IsTimerValid(timer));
    }
}

TEST_F(ConnectSteps, WithoutAFreeTimerTheLookupsNeverStart) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    std::vector<TimerHandle> taken;
    // Every timer in the table is taken, so Begin cannot get one. The step fails after one frame
    // with its first lookup still not started, as it would otherwise have no time limit.
    for (u32 i = 0; i < ServiceRegistry::kTimerCount; ++i) taken.push_back(registry->AcquireTimer(60.0f, nullptr));
    Begin(resolve);
    EXPECT_EQ(resolve.GetTimer(), kNoTimer);
    resolve.Update(0.016f);
    ExpectFailed(resolve, kConnectHostLookupFailed);
    EXPECT_EQ(resolve.GetLookupState(0), ResolveHostsStep::kNotStarted);
    for (TimerHandle t : taken) registry->ReleaseTimer(t);
}

// 0.255.0.255 is the SDK's unset address: the lookup finishes, but with
// nothing usable.
TEST_F(ConnectSteps, ALookupWithoutAValidAddressIsAskedAgain) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    SetText(provider.record.m_aszLobbyHosts[2], "0.255.0.255");
    Begin(resolve);
    // Lookup 0 is the authentication host and lookup 1 the lobby host. The wait ends once the
    // first is resolved and the second has finished with its unusable address.
    ASSERT_TRUE(WaitWallTime(
        [&] {
            return resolve.GetLookupState(0) == ResolveHostsStep::kResolved &&
                   resolve.GetLookupStatus(1) == LK_GETHOSTBYNAME_DONE;
        },
        [&] { resolve.Update(0.016f); }));
    // Further frames neither fail the step nor complete it: the lookup goes back to pending, and
    // only the step's timer would end the repeats.
    for (int i = 0; i < 10; ++i) resolve.Update(0.016f);
    EXPECT_EQ(resolve.m_uActive, 1u);
    EXPECT_EQ(resolve.m_uFailed, 0u);
    EXPECT_EQ(resolve.GetLookupState(1), ResolveHostsStep::kPending);
    // The step is still running, so the test ends it itself, which also releases the timer.
    resolve.End();
    EXPECT_FALSE(registry->IsTimerValid(resolve.GetTimer()));
}

// The processor keeps its steps: each attempt runs them again, also after
// one was abandoned half-way.
TEST_F(ConnectSteps, TheLookupsRunAgainForEveryAttempt) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    Begin(resolve);
    // One frame is enough to start the lookups, so End below abandons them while they are pending.
    resolve.Update(0.016f);
    EXPECT_EQ(resolve.GetLookupState(0), ResolveHostsStep::kPending);
    const TimerHandle abandoned = resolve.GetTimer();
    resolve.End();
    EXPECT_FALSE(registry->IsTimerValid(abandoned));
    // The first attempt follows the abandoned run and the second a successful one, so Begin has to
    // reset the step from both states.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Begin(resolve);
        ASSERT_TRUE(Finish(resolve, 0.016f));
        ExpectSucceeded(resolve);
    }
}

TEST_F(ConnectSteps, TheThreeStepsConnectTheLobby) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(Authenticate());
    Begin(resolve);
    ASSERT_TRUE(Finish(resolve));
    ExpectSucceeded(resolve);
    // This step finishes within Begin and needs no Update. It relies on the two before it, for the
    // ticket and for the resolved address.
    Begin(connect);
    ExpectSucceeded(connect);
    lkLobbyService* lobby = GetLobbyService();
    ASSERT_NE(lobby, nullptr);
    // The cast matters for the comparison: the handler is a base part of the processor and need
    // not share its address.
    EXPECT_EQ(lobby->getEventHandler(), static_cast<lkLobbyEventHandler*>(processor));
    // The auth info the authentication gave opens the session.
    ASSERT_TRUE(lobbyServer.handshake([&] { lobby->pump(); }));
    lobby->pump();
    EXPECT_EQ(lobby->getStatus(), 2u);
    EXPECT_NE(GetFriendsService(), nullptr);
}

TEST_F(ConnectSteps, EveryWayTheLobbyConnectionFails) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    struct Case {
        const char* name;
        bool authenticator;
        bool args;
        const char* lobbyHost;
    } const cases[] = {
        {"no authenticator", false, true, "127.0.0.1"},
        {"no arguments", true, false, "127.0.0.1"},
        {"a connection that cannot be made", true, true, "255.255.255.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorventGlobals::TearDownLobby();
        // The broadcast address resolves as plain numeric text, so the lookup succeeds and only
        // the connection attempt fails.
        SetText(provider.record.m_aszLobbyHosts[2], c.lobbyHost);
        Begin(resolve);
        ASSERT_TRUE(Finish(resolve));
        ExpectSucceeded(resolve);
        if (c.authenticator) {
            // The call itself makes the authenticator, without signing in. In the first row it is
            // left out, and the host lookup manages without one.
            ASSERT_NE(GetAuthenticator(), nullptr);
        }
        // The arguments are taken away only now because the host lookup above needs them. They are
        // put back at the end of the round for the next one.
        provider.has = c.args;
        Begin(connect);
        ExpectFailed(connect, kConnectLobbyRefused);
        // The lobby service is made all the same, with the processor's handler.
        ASSERT_NE(GetLobbyService(), nullptr);
        EXPECT_EQ(GetLobbyService()->getEventHandler(), static_cast<lkLobbyEventHandler*>(processor));
        provider.has = true;
    }
}

TEST_F(ConnectSteps, ALobbyServiceThatExistsIsUsed) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(Authenticate());
    Begin(resolve);
    ASSERT_TRUE(Finish(resolve));
    auto* existing = new lkLobbyService();
    // The service is handed to the globals and not deleted here.
    CorventGlobals::SetLobby(existing);
    Begin(connect);
    ExpectSucceeded(connect);
    EXPECT_EQ(GetLobbyService(), existing);
    // The step connects a service it finds but does not give it the processor as handler; that
    // happens only when the step makes the service itself.
    EXPECT_EQ(existing->getEventHandler(), nullptr);
    EXPECT_TRUE(lobbyServer.handshake([&] { existing->pump(); }));
}

// The same three steps with the online core on an engine heap: the
// authenticator and the lobby service are the heap's, and the core's
// shutdown gives everything back.
class ConnectStepsOnTheHeap : public ConnectSteps {
protected:
    void SetUp() override {
        ConnectSteps::SetUp();
        // The count is taken before the core starts, so the core's own allocations are among those
        // that must be returned.
        before = memory.heap->GetLiveAllocations();
        core.Initialise(memory.heap.get());
    }
    void TearDown() override {
        // A test may have shut the core down already, so this is done only if the SDK still runs.
        // It comes before the base TearDown, which resets the SDK's memory.
        if (lkSdkIsStarted()) core.Shutdown();
        ConnectSteps::TearDown();
    }
    // Declared before the core, the heap is destroyed after it.
    SOnlineHeap memory;
    CorventCore core;
    size_t before = 0;
};

TEST_F(ConnectStepsOnTheHeap, TheConnectionLivesOnTheHeapUntilTheShutdown) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NO_FATAL_FAILURE(Authenticate());
    Begin(resolve);
    ASSERT_TRUE(Finish(resolve));
    Begin(connect);
    ExpectSucceeded(connect);
    ASSERT_NE(GetLobbyService(), nullptr);
    EXPECT_TRUE(memory.heap->Owns(GetLobbyService()));
    EXPECT_TRUE(memory.heap->Owns(CorventGlobals::GetAuthenticator()));
    ASSERT_TRUE(lobbyServer.handshake([&] { GetLobbyService()->pump(); }));
    GetLobbyService()->pump();
    EXPECT_EQ(GetLobbyService()->getStatus(), 2u);
    EXPECT_TRUE(memory.heap->Owns(GetMailService()));
    // The shutdown is called with the lobby still connected. It has to clear the globals as well
    // as free the objects, and the count must match exactly, so a single block left over fails the
    // test.
    core.Shutdown();
    EXPECT_EQ(GetLobbyService(), nullptr);
    EXPECT_EQ(GetAuthTicket(), nullptr);
    EXPECT_EQ(memory.heap->GetLiveAllocations(), before);
}

}  // namespace
