// The online-service processor as the registry's start creates it, driven
// through real attempts by the online rig: the servers (lobby,
// authentication, address discovery) run on the loopback, the platform
// stand-ins give a reachable network, a signed-in platform player and a
// signed-in local user. Its phases, the failures it records, the
// connection events, the lobby's pushes and the way out.
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "online/clients/online_event_data.h"
#include "online/connect_steps.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/features/platform_processor.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/users/user_profile_registry.h"
#include "platform/online/sim_online_platform.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;
using Events = std::vector<std::string>;

// The processor's events in order, each as its name without the
// "EVENT_CORVENT_" prefix, with what its payload carried.
class CCorventEvents {
public:
    // The position in this table is the context given to Subscribe, and On uses it to get the name
    // back. An event that is not listed is not recorded, so an empty result only speaks for the
    // names here.
    static constexpr const char* kNames[] = {
        "EVENT_CORVENT_CONNECTED",           "EVENT_CORVENT_DISCONNECTED",
        "EVENT_CORVENT_READY",               "EVENT_CORVENT_SHUTDOWN_STARTED",
        "EVENT_CORVENT_LOBBY_COINS_GRANTED", "EVENT_CORVENT_LOBBY_ITEM_GRANTED",
        "EVENT_CORVENT_LOBBY_GENERIC_REWARD", "EVENT_GAME_CENTER_AUTHENTICATION_FAILED",
        "EVENT_CORVENT_SESSION_INVITE_RECEIVED", "EVENT_CORVENT_SESSION_PLAYER_LEFT",
    };
    // Registers this object's address with the event manager, so the object has to stay where it
    // is until the destructor has unsubscribed the same delegates.
    CCorventEvents() {
        for (u32 i = 0; i < std::size(kNames); ++i)
            EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CCorventEvents::On), i);
    }
    // Has to run while the event manager is still up, which is why the fixture drops the recorder
    // before it shuts the manager down.
    ~CCorventEvents() {
        for (const char* name : kNames) EventManager::Instance().Unsubscribe(name, EventDelegate(this, &CCorventEvents::On));
    }
    // Swapping empties the record, so each call returns just what came since the last one. The
    // payload copies below are left as they are.
    Events Take() {
        Events out;
        out.swap(m_seen);
        return out;
    }
    // Counts without emptying the record. A test that counts in a loop has to call Take between
    // rounds.
    u32 Count(const std::string& what) const {
        u32 n = 0;
        for (const std::string& s : m_seen) n += s == what;
        return n;
    }

    // The last payload of each type, replaced when another of that type arrives.
    CCoinGrantedEvent coins;
    CItemsGrantedEvent items;
    CGenericRewardEvent reward;
    CEventDataCorventSessionInvite invite;
    CEventDataCorventSessionPlayer playerLeft;
    // Starts at a value that differs from what the test expects, so a match shows that a payload
    // really set it.
    u32 natType = 99;

private:
    // Removes the 14 characters of "EVENT_CORVENT_", so "EVENT_CORVENT_READY" is stored as
    // "READY". The game centre event has another prefix and keeps its full name.
    void On(u32 context, u32 kind, u32, uptr value) {
        std::string name = kNames[context];
        if (name.rfind("EVENT_CORVENT_", 0) == 0) name = name.substr(14);
        // PayloadAs checks the kind and gives null for another type, so each line only acts on its
        // own payload. The data is copied out, because the tests read it after the event has been
        // delivered.
        if (const auto* c = PayloadAs<CCorventProcessorEventData>(kind, value)) natType = c->m_uNATType;
        if (const auto* c = PayloadAs<CCoinGrantedEvent>(kind, value)) coins = *c;
        if (const auto* c = PayloadAs<CItemsGrantedEvent>(kind, value)) items = *c;
        if (const auto* c = PayloadAs<CGenericRewardEvent>(kind, value)) reward = *c;
        if (const auto* c = PayloadAs<CEventDataCorventSessionInvite>(kind, value)) invite = *c;
        if (const auto* c = PayloadAs<CEventDataCorventSessionPlayer>(kind, value)) playerLeft = *c;
        m_seen.push_back(name);
    }
    Events m_seen;
};

// The online user log (channel 2) as (tag, text) lines.
class CUserLog {
public:
    // The sink holds this object's address, so the destructor takes it off the channel before the
    // lines are destroyed.
    CUserLog() { Log::SetChannelSink(2, LogSink(this, &CUserLog::On)); }
    ~CUserLog() { Log::ClearChannelSink(2); }
    // Returns the first line with the tag. An empty result can mean that there was none, so
    // callers compare with a non-empty text.
    std::string Find(const std::string& tag) const {
        for (const auto& line : m_lines)
            if (line.first == tag) return line.second;
        return "";
    }

private:
    void On(const char* tag, const char* text) { m_lines.emplace_back(tag, text); }
    std::vector<std::pair<std::string, std::string>> m_lines;
};

u32 AuthRequests(onlinerig::COnlineRig& rig) { return rig.AuthRequests(); }

class CorventProcessorTest : public ::testing::Test {
protected:
    // The manager comes first and the payload types next, because Restart creates the services and
    // the recorder that use them.
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        OnlineEventData::RegisterTypes();
        ASSERT_NO_FATAL_FAILURE(Restart());
    }
    // The order matters: the recorder unsubscribes while the manager lives, the rig goes before
    // the registry it was started on, and the manager is shut down last.
    void TearDown() override {
        events.reset();
        rig.reset();
        registry.reset();
        EventManager::Instance().Shutdown();
    }
    // A fresh registry and rig, as for a new run of the game.
    void Restart(INetworkInitArgsProvider* ahead = nullptr) {
        // Takes the old objects down in the same order as TearDown, so that two registries never
        // exist side by side.
        events.reset();
        rig.reset();
        registry = std::make_unique<ServiceRegistry>();
        rig = std::make_unique<onlinerig::COnlineRig>();
        ASSERT_NO_FATAL_FAILURE(rig->Start(*registry, ahead));
        // Has to be fetched again after each restart, as the processor belongs to the registry
        // that was just replaced.
        processor = rig->processor();
        // Created last, so events posted while the rig starts are not in the record and a test
        // begins with an empty one.
        events = std::make_unique<CCorventEvents>();
    }
    // Needs a recorded failure, otherwise its own checks fail. Detail starts at 77 so that the 0
    // proves it was written.
    u32 FailureCode() const {
        u32 code = 0, detail = 77;
        EXPECT_EQ(processor->GetLastConnectFailure(code, detail), 1u);
        EXPECT_EQ(detail, 0u);
        return code;
    }
    void Frames(u32 count) {
        for (u32 i = 0; i < count; ++i) rig->Pump();
    }
    // A push of the lobby server, delivered by the next frames.
    void Push(const Wire& message) {
        ASSERT_TRUE(rig->lobby().sendData(2, message.bytes));
        Frames(2);
    }

    // Members are destroyed in reverse order of declaration, which matches the order used in
    // TearDown: recorder, rig, registry.
    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<onlinerig::COnlineRig> rig;
    std::unique_ptr<CCorventEvents> events;
    // Not owned. It is valid until the next Restart or the end of the test.
    CorventProcessor* processor = nullptr;
};

// Static, so it outlives every rig it is installed for. Its address also serves as the mark by
// which a test finds out that it is still installed.
CUserProfileRegistry& NobodySignedIn() {
    static CUserProfileRegistry registry;
    return registry;
}

Wire Type(uint32_t type) { return Wire().u32(type); }
Wire Account(uint64_t id, const std::string& type) { return Wire().u64(id).str(type); }

}  // namespace

TEST_F(CorventProcessorTest, NothingHappensUntilOnlineUseIsEnabledThenTheFirstUpdateStartsTheAttempt) {
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->IsInitialised());
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    u32 code = 5, detail = 6;
    EXPECT_EQ(processor->GetLastConnectFailure(code, detail), 0u);
    // Without a recorded failure the call answers 0 and leaves both arguments untouched, so a
    // caller must look at the result before it uses them.
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(detail, 6u);
    Frames(20);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_FALSE(processor->IsConnecting());
    EXPECT_FALSE(processor->IsOffline()) << "no attempt under way";
    EXPECT_EQ(AuthRequests(*rig), 0u);
    EXPECT_EQ(events->Take(), Events{});

    // Enabling is only a permission that the next update acts on. That single update already takes
    // the processor past waiting for its arguments, since the rig's provider has them ready.
    processor->SetOnlineEnabled(true);
    rig->Pump();
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kPrepareNet));
    EXPECT_EQ(processor->IsConnecting(), 1u);
    EXPECT_TRUE(processor->IsOffline()) << "the front end's \"offline\": still busy";
    EXPECT_FALSE(processor->IsOnline());
}

TEST_F(CorventProcessorTest, AnAttemptGoesThroughEveryPhaseToOnlineWithTheNatTypeAndOneReadyEvent) {
    CUserLog log;
    // Seeded with the idle phase, so the comparison with back() below is valid from the first
    // round.
    std::vector<u32> phases{processor->GetPhase()};
    rig->StartAttempt();
    // A phase is added only when it differs from the last one seen. The limit of 8 ends the loop
    // if the attempt keeps going round without connecting, and the comparison after it then fails.
    ASSERT_TRUE(rig->PumpUntil([&] {
        if (processor->GetPhase() != phases.back()) phases.push_back(processor->GetPhase());
        return processor->GetPhase() == CorventProcessor::kConnected || phases.size() > 8;
    }));
    // 1 is kIdle, recorded before the attempt, and 5 is kConnected, where the loop stops. No phase
    // is skipped or entered twice.
    EXPECT_EQ(phases, (std::vector<u32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(events->Take(), Events{"CONNECTED"});
    // What the net layer's start discovered, with the discovery server's
    // view of the game socket as the public address.
    lkReference<lkCommonAddr> own;
    ASSERT_NE(lkNetImpl::findInstance(), nullptr);
    lkNetImpl::findInstance()->getLocalCommonAddr(own);
    ASSERT_TRUE(own);
    // Checked first, because a NAT type left at 0 could otherwise pass the comparisons that
    // follow. The same value must then arrive by three routes: the event's payload, the
    // processor's getter and the user log.
    EXPECT_NE(u32(own->getNATType()), 0u) << "discovered";
    EXPECT_EQ(events->natType, u32(own->getNATType()));
    EXPECT_EQ(processor->GetNatType(), i32(own->getNATType()));
    EXPECT_EQ(log.Find("NATType"), std::to_string(int(own->getNATType())) + "\n");
    // Everything runs on the loopback with no address translation in between, so the discovery
    // server sees the game socket under its own port.
    const std::string publicAddress =
        "127.0.0.1:" + std::to_string(lkNetImpl::findInstance()->getConfig().port);
    EXPECT_EQ(log.Find("PublicAddress"), publicAddress + "\n");
    // Being connected and being online are separate steps: CONNECTED is posted once the connect
    // steps are done, READY only after the lobby's handshake. Until then the processor still
    // counts as connecting.
    EXPECT_FALSE(processor->IsOnline()) << "connected, the lobby not ready yet";
    EXPECT_TRUE(processor->IsConnecting());

    // The client's half of the handshake runs in the frames, so the server has to pump them while
    // it waits, or neither side would get further.
    ASSERT_TRUE(rig->lobby().handshake([&] { rig->Pump(); }));
    ASSERT_TRUE(rig->PumpUntil([&] { return processor->IsOnline(); }));
    EXPECT_EQ(events->Take(), Events{"READY"});
    EXPECT_FALSE(processor->IsConnecting());
    EXPECT_FALSE(processor->IsOffline());
    EXPECT_EQ(processor->IsReady(), 1u);
    EXPECT_NE(GetLobbyService(), nullptr);
    ASSERT_NE(GetAuthTicket(), nullptr);
    EXPECT_EQ(GetAuthTicket()->m_userId, onlinerig::kAccount);

    // A lobby that stays connected is not announced again.
    Frames(30);
    EXPECT_TRUE(processor->IsOnline());
    EXPECT_EQ(events->Take(), Events{});
}

TEST_F(CorventProcessorTest, AFailedAttemptWaitsForTheNextRequestAndEachRequestMakesOneAttempt) {
    ASSERT_NO_FATAL_FAILURE(rig->FailAttempt());
    EXPECT_EQ(FailureCode(), u32(kConnectAuthFailed));
    // The failed sign-in is announced first and the disconnection after it. There is no
    // SHUTDOWN_STARTED, which belongs to a connection or attempt that is ended from outside.
    EXPECT_EQ(events->Take(), (Events{"EVENT_GAME_CENTER_AUTHENTICATION_FAILED", "DISCONNECTED"}));
    // No automatic retry.
    Frames(50);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_EQ(AuthRequests(*rig), 1u);
    EXPECT_EQ(events->Take(), Events{});

    // Three ways to ask for the same thing: the processor's own call, the registry's call and the
    // platform's event. Each must behave alike.
    struct SCase {
        const char* what;
        void (*ask)(CorventProcessor&);
    } const cases[] = {
        {"a reconnect request", [](CorventProcessor& p) { p.RequestReconnect(); }},
        {"the registry's reconnect", [](CorventProcessor&) { ServiceRegistry::Instance()->ReconnectOnline(); }},
        {"the platform connecting", [](CorventProcessor&) { PostEvent("EVENT_PLATFORM_CONNECTED"); }},
    };
    // Begins at 1 for the attempt that failed above. Each round adds one, so the expected
    // authentication requests are 2, 3 and 4.
    u32 attempts = 1;
    for (const SCase& c : cases) {
        c.ask(*processor);
        // The phase changes within the request itself, before any frame has run, so a caller sees
        // at once that an attempt is under way.
        EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kWaitForArgs)) << c.what;
        EXPECT_TRUE(processor->IsConnecting()) << c.what;
        EXPECT_EQ(events->Take(), Events{}) << c.what << ": the request itself posts nothing";
        ASSERT_TRUE(rig->RunAttempt(CorventProcessor::kIdle)) << c.what;
        // Extra frames after the failure give an unwanted automatic retry the time to show up in
        // the request count.
        Frames(30);
        EXPECT_EQ(AuthRequests(*rig), ++attempts) << c.what;
        EXPECT_EQ(events->Count("DISCONNECTED"), 1u) << c.what;
        // Empties the record, so that the next round can again expect exactly one DISCONNECTED.
        events->Take();
    }
}

// The same event starts an attempt in the test above. The difference is that online use was never
// enabled on this fresh processor.
TEST_F(CorventProcessorTest, ThePlatformConnectingStartsNothingWhileOnlineUseIsNotEnabled) {
    PostEvent("EVENT_PLATFORM_CONNECTED");
    Frames(20);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_EQ(AuthRequests(*rig), 0u);
}

TEST_F(CorventProcessorTest, EachFailedStepLeavesItsCodeAsTheLastFailure) {
    struct SCase {
        const char* what;
        void (*prepare)(onlinerig::COnlineRig&);
        // What the authentication server answers. The first two cases fail by this code alone and
        // prepare nothing; the others pass the authentication or never reach it, and fail because
        // of what prepare changed.
        u32 authCode;
        // The failure code expected from the processor, which is not the server's number: 712
        // arrives as kConnectTitleDisabled.
        u32 code;
    } const cases[] = {
        {"the authentication refused", [](onlinerig::COnlineRig&) {}, onlinerig::COnlineRig::kRefusedCode,
         kConnectAuthFailed},
        {"the title disabled", [](onlinerig::COnlineRig&) {}, 712, kConnectTitleDisabled},
        {"a lobby host that does not resolve",
         [](onlinerig::COnlineRig& r) { r.SetLobbyHost("no-such-lobby.invalid"); }, onlinerig::COnlineRig::kAuthOk,
         kConnectHostLookupFailed},
        {"a lobby that cannot be reached",
         [](onlinerig::COnlineRig& r) { r.SetLobbyHost("255.255.255.255"); }, onlinerig::COnlineRig::kAuthOk,
         kConnectLobbyRefused},
        {"nobody signed in",
         // A profile registry of the test's own, in which nobody signs in.
         [](onlinerig::COnlineRig&) { UserProfileRegistry::Set(&NobodySignedIn()); }, onlinerig::COnlineRig::kAuthOk,
         kConnectNoSignedInUser},
        {"no discovery server that resolves",
         [](onlinerig::COnlineRig&) {
             // This case has to stay last, because the check after the loop looks at the net layer
             // that its failed start leaves behind. The ending .invalid is reserved and does not
             // resolve.
             const char* hosts[] = {"no-such-discovery.invalid"};
             lkNetConfig::setDefaultStunServers(hosts, 1, 3478);
         },
         onlinerig::COnlineRig::kAuthOk, CorventProcessor::kFailureNetStart},
    };
    for (const SCase& c : cases) {
        // A new processor for each case, so a code left by the case before cannot pass for this
        // one's.
        ASSERT_NO_FATAL_FAILURE(Restart());
        // Runs before the attempt starts, so the altered host, registry or discovery list is in
        // place when the steps read it.
        c.prepare(*rig);
        rig->StartAttempt(c.authCode);
        ASSERT_TRUE(rig->RunAttempt(CorventProcessor::kIdle)) << c.what;
        EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle)) << c.what;
        EXPECT_EQ(FailureCode(), c.code) << c.what;
        EXPECT_EQ(events->Count("DISCONNECTED"), 1u) << c.what;
        EXPECT_EQ(events->Count("CONNECTED"), 0u) << c.what;
        // Whatever step failed, nothing of the attempt is left. This includes the cases in which
        // the authentication had succeeded and only the lobby step went wrong.
        EXPECT_EQ(GetLobbyService(), nullptr) << c.what;
        EXPECT_EQ(CorventGlobals::GetAuthenticator(), nullptr) << c.what;
        // Undone only for the case that installed it; in the others the registry set by the rig
        // stays in place.
        if (UserProfileRegistry::Installed() == &NobodySignedIn()) UserProfileRegistry::Set(nullptr);
    }
    // The failed start shut the net layer down.
    ASSERT_NE(lkNetImpl::findInstance(), nullptr);
    // The net layer object itself is kept after the failed start. It is only back in its stopped
    // state, from which a later attempt can start it.
    EXPECT_EQ(lkNetImpl::findInstance()->getStatus(), LK_NET_STATUS_NOT_STARTED);
}

TEST_F(CorventProcessorTest, TheAuthenticationTimesOutOnlyWhileTheSignInSheetIsNotShown) {
    ASSERT_NO_FATAL_FAILURE(rig->HoldMidAttempt());
    // The sheet covers the view: the time does not count.
    for (int i = 0; i < 10; ++i) registry->Update(5.0f);
    // Ten updates of 5 seconds make 50 seconds with the sheet shown, and the attempt is still
    // alive.
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kConnectSteps));
    EXPECT_TRUE(processor->IsConnecting());
    rig->platform().SetPresented(false);
    // At most six updates of 2 seconds, so 12 seconds with the sheet gone must be enough for the
    // time-out. The loop ends as soon as the processor is idle.
    for (int i = 0; i < 6 && processor->GetPhase() != CorventProcessor::kIdle; ++i) registry->Update(2.0f);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_EQ(FailureCode(), u32(kConnectAuthTimedOut));
    // A time-out announces only the disconnection. The event for a refused sign-in is not posted,
    // as no answer came.
    EXPECT_EQ(events->Take(), Events{"DISCONNECTED"});
}

// The last failure is a record and not a state: 712 replaces the refusal, and a later success
// leaves it in place. A caller that finds a failure here cannot conclude that the processor is
// offline.
TEST_F(CorventProcessorTest, ALaterFailureOverwritesTheEarlierOne) {
    ASSERT_NO_FATAL_FAILURE(rig->FailAttempt());
    EXPECT_EQ(FailureCode(), u32(kConnectAuthFailed));
    ASSERT_NO_FATAL_FAILURE(rig->FailAttempt(712));
    EXPECT_EQ(FailureCode(), u32(kConnectTitleDisabled));
    // A success clears nothing.
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    EXPECT_EQ(FailureCode(), u32(kConnectTitleDisabled));
}

TEST_F(CorventProcessorTest, AReconnectRequestWhileOnlineDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    events->Take();
    // Read after the rig is online, so only requests caused by the three calls below would change
    // it.
    const u32 asked = AuthRequests(*rig);
    processor->RequestReconnect();
    ServiceRegistry::Instance()->ReconnectOnline();
    PostEvent("EVENT_PLATFORM_CONNECTED");
    Frames(30);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kConnected));
    EXPECT_TRUE(processor->IsOnline());
    EXPECT_EQ(AuthRequests(*rig), asked);
    EXPECT_EQ(events->Take(), Events{});
}

TEST_F(CorventProcessorTest, DisconnectAnnouncesTheShutdownThenTheDisconnectionAndNothingRetries) {
    // Idle: nothing to end, nothing posted.
    processor->Disconnect();
    // Calling Disconnect while idle is allowed and has no effect, so callers need not check the
    // phase first.
    EXPECT_EQ(events->Take(), Events{});

    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    EXPECT_EQ(events->Take(), (Events{"CONNECTED", "READY"}));
    processor->Disconnect();
    // Read without a frame in between: both events are posted inside the call, and the teardown is
    // complete when it returns.
    EXPECT_EQ(events->Take(), (Events{"SHUTDOWN_STARTED", "DISCONNECTED"}));
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_FALSE(processor->IsOnline());
    EXPECT_FALSE(processor->IsConnecting());
    EXPECT_EQ(GetLobbyService(), nullptr);
    EXPECT_EQ(CorventGlobals::GetAuthenticator(), nullptr);
    ASSERT_NE(lkNetImpl::findInstance(), nullptr);
    // The net layer is stopped but its object stays, unlike after CorventCore's shutdown, which
    // removes it.
    EXPECT_EQ(lkNetImpl::findInstance()->getStatus(), LK_NET_STATUS_NOT_STARTED);
    EXPECT_TRUE(rig->lobby().peerClosed());
    // Online use stays enabled, but nothing connects again by itself.
    EXPECT_EQ(processor->IsOnlineEnabled(), 1u);
    Frames(50);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    EXPECT_EQ(events->Take(), Events{});
    // A second disconnect finds nothing to end.
    ServiceRegistry::Instance()->DisconnectOnline();
    EXPECT_EQ(events->Take(), Events{});

    // The next connection is announced ready once more.
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    // READY is posted once for each connection and not once per run, so its marker has to be reset
    // when a connection ends.
    EXPECT_EQ(events->Take(), (Events{"CONNECTED", "READY"}));
}

TEST_F(CorventProcessorTest, ALobbyThatDropsOrNoSignedInUserEndsTheConnection) {
    struct SCase {
        const char* what;
        void (*end)(onlinerig::COnlineRig&);
    } const cases[] = {
        {"the server closes", [](onlinerig::COnlineRig& r) { r.lobby().closeClient(); }},
        {"the server resets", [](onlinerig::COnlineRig& r) { r.lobby().resetClient(); }},
        {"the last local user signs out",
         [](onlinerig::COnlineRig& r) { r.profiles()->Shutdown(); }},
    };
    // Each case ends its connection for good, so the next one starts with a new rig that is
    // brought online again.
    for (const SCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Restart());
        ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
        events->Take();
        c.end(*rig);
        // The loss is noticed by the frames and not at the moment it happens, so the test pumps
        // until the processor is idle, with 10.0 as the limit.
        ASSERT_TRUE(rig->PumpUntil([&] { return processor->GetPhase() == CorventProcessor::kIdle; }, 10.0))
            << c.what;
        // A lost connection is announced exactly like a requested Disconnect, so listeners need
        // only one way of handling the end.
        EXPECT_EQ(events->Take(), (Events{"SHUTDOWN_STARTED", "DISCONNECTED"})) << c.what;
        EXPECT_FALSE(processor->IsOnline()) << c.what;
        EXPECT_EQ(GetLobbyService(), nullptr) << c.what;
    }
}

TEST_F(CorventProcessorTest, TheNetworkGoingAwayMidAttemptStopsItOnlyThroughThePlatformsEvent) {
    ASSERT_NO_FATAL_FAILURE(rig->HoldMidAttempt());
    events->Take();
    PlatformProcessor* platform = PlatformProcessor::Find();
    ASSERT_NE(platform, nullptr);
    // The state alone: the attempt goes on.
    platform->SetState(PlatformProcessor::kStateUnreachable);
    registry->Update(0.01f);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kConnectSteps));
    EXPECT_TRUE(processor->IsConnecting());
    EXPECT_EQ(events->Take(), Events{});
    // The platform's event ends it: the next poll finds the network gone.
    platform->SetState(PlatformProcessor::kStateReachable);
    // The state is put back to reachable first, so that the poll has a change to find when the
    // simulated network disappears.
    rig->platform().SetReachability(0u);
    // One step of the whole poll interval makes the poll due in this update. Its event ends the
    // attempt at once, and the processor is idle when the update returns.
    registry->Update(PlatformProcessor::kPollSeconds);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
    // An attempt ended from outside announces the shutdown as well, even though CONNECTED was
    // never posted. A failing attempt posts DISCONNECTED without it.
    EXPECT_EQ(events->Take(), (Events{"SHUTDOWN_STARTED", "DISCONNECTED"}));
}

TEST_F(CorventProcessorTest, AProviderNotYetKnownHoldsTheProcessorWaitingForItsArguments) {
    class CPending final : public INetworkInitArgsProvider {
    public:
        // Answers from a field, so the test can change the provider from not known to ready while
        // the processor is waiting.
        u32 GetReadiness() override { return readiness; }
        const NetworkInitArgsRecord* GetArgs() override { return nullptr; }
        u32 readiness = kNotKnown;
    } pending;
    // Ahead of the rig's: its record is not looked at while this one is
    // not known.
    ASSERT_NO_FATAL_FAILURE(Restart(&pending));
    // Enabled and also requested, so the provider's missing answer is the only thing left that can
    // hold the processor back.
    processor->SetOnlineEnabled(true);
    processor->RequestReconnect();
    Frames(20);
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kWaitForArgs));
    EXPECT_EQ(processor->IsConnecting(), 1u);
    EXPECT_EQ(AuthRequests(*rig), 0u);
    // Known, without a record of its own: the rig's record serves.
    pending.readiness = INetworkInitArgsProvider::kReady;
    // The provider is ready but its GetArgs gives null, so the search goes on to the next
    // provider. Readiness and having a record are therefore two separate answers.
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    EXPECT_TRUE(processor->IsOnline());
}

TEST_F(CorventProcessorTest, TheLobbysTeardownDeletesTheLobbyAndTheAuthenticator) {
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    ASSERT_NE(GetLobbyService(), nullptr);
    ASSERT_NE(CorventGlobals::GetAuthenticator(), nullptr);
    // Called directly on the class, without Disconnect, so the test speaks only of the two objects
    // and the server's view and claims nothing about phase or events.
    CorventProcessor::TearDownLobby();
    EXPECT_EQ(GetLobbyService(), nullptr);
    EXPECT_EQ(CorventGlobals::GetAuthenticator(), nullptr);
    EXPECT_EQ(GetAuthTicket(), nullptr);
    EXPECT_TRUE(rig->lobby().peerClosed());
    // Nothing left: a second teardown does nothing.
    CorventProcessor::TearDownLobby();
    EXPECT_EQ(GetLobbyService(), nullptr);
}

TEST_F(CorventProcessorTest, TheLobbysGrantAndRewardPushesBecomeEvents) {
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    // Drops CONNECTED and READY, so that each comparison below contains only what a push caused.
    events->Take();

    // Six currencies: the first four are kept.
    Wire coins = Type(53).append(Account(42, "psn")).u32(6);
    // Sends the pairs (1, 100) to (6, 600). The event has room for four, so (4, 400) is the last
    // one kept and the other two are dropped without failing the push.
    for (uint8_t i = 1; i <= 6; ++i) coins.u8(i).u32(i * 100u);
    ASSERT_NO_FATAL_FAILURE(Push(coins));
    EXPECT_EQ(events->Take(), Events{"LOBBY_COINS_GRANTED"});
    EXPECT_EQ(events->coins.m_uUserId, 42u);
    ASSERT_EQ(events->coins.m_amountsIssued.Count(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(events->coins.m_amountsIssued[i], (SCorventPair{i + 1, (i + 1) * 100}));

    // The number 2 announces how many pairs follow: 10 with quantity 1 and 20 with quantity 5.
    // Their order is kept in the event.
    ASSERT_NO_FATAL_FAILURE(
        Push(Type(61).append(Account(43, "psn")).str("shop").u32(2).u32(10).u32(1).u32(20).u32(5)));
    EXPECT_EQ(events->Take(), Events{"LOBBY_ITEM_GRANTED"});
    EXPECT_EQ(events->items.m_uUserId, 43u);
    EXPECT_STREQ(events->items.m_szContext.c_str(), "shop");
    ASSERT_EQ(events->items.m_itemsGranted.Count(), 2u);
    EXPECT_EQ(events->items.m_itemsGranted[0], (SCorventPair{10, 1}));
    EXPECT_EQ(events->items.m_itemsGranted[1], (SCorventPair{20, 5}));

    const std::string json = "{\"reward\":\"vip\",\"days\":7}";
    ASSERT_NO_FATAL_FAILURE(Push(Type(57)
                                     .u8(1)
                                     .append(Account(44, "psn"))
                                     .str("season-end-bonus")
                                     .raw({7})
                                     .le(1, 4)
                                     .u32(1)
                                     .raw({7})
                                     .le(1, 4)
                                     .str(json)));
    EXPECT_EQ(events->Take(), Events{"LOBBY_GENERIC_REWARD"});
    EXPECT_EQ(events->reward.m_uUserId, 44u);
    // The context sent has 16 characters, so exactly the last one is lost. The JSON text has its
    // own larger field and must arrive whole.
    EXPECT_STREQ(events->reward.m_szContext.c_str(), "season-end-bonu") << "15 characters";
    EXPECT_EQ(std::string(events->reward.m_szJSONPayload.c_str()), json);
    EXPECT_TRUE(processor->IsOnline()) << "pushes change nothing of the connection";
}

TEST_F(CorventProcessorTest, TheLobbysSessionPushesBecomeEventsWithWholeCopies) {
    ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
    events->Take();
    const std::vector<uint8_t> session{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> attachment(1000);
    // Multiplying by 7 gives a byte pattern that repeats only after 256 bytes, for example index
    // 37 gives 259, stored as 3. A copy that is shifted or cut short therefore shows up in the
    // comparison.
    for (size_t i = 0; i < attachment.size(); ++i) attachment[i] = uint8_t(i * 7);

    ASSERT_NO_FATAL_FAILURE(Push(Type(6).u64(0x1122334455667788ull).str("host player").blob(session).blob(attachment)));
    EXPECT_EQ(events->Take(), Events{"SESSION_INVITE_RECEIVED"});
    // Refers to the recorder's own copy, which is still there after the push has been handled. The
    // event carries the session and the attachment by value and not as pointers into the message.
    const SCorventSessionInvite& invite = events->invite.m_invite;
    EXPECT_EQ(invite.m_uSenderId, 0x1122334455667788ull);
    EXPECT_STREQ(invite.m_szSenderName.c_str(), "host player");
    ASSERT_EQ(invite.m_sessionId.m_uSize, 8u);
    EXPECT_EQ(std::vector<uint8_t>(invite.m_sessionId.m_auBytes, invite.m_sessionId.m_auBytes + 8), session);
    // The size is asserted before the bytes are read, so a short copy stops the test instead of
    // being compared beyond its end.
    ASSERT_EQ(invite.m_uAttachmentSize, attachment.size());
    EXPECT_EQ(std::vector<uint8_t>(invite.m_auAttachment, invite.m_auAttachment + attachment.size()), attachment);

    // The player's 64-bit value arrives as two 32-bit words, low first.
    const std::vector<uint8_t> other{9, 8, 7, 6, 5, 4, 3, 2};
    ASSERT_NO_FATAL_FAILURE(Push(Type(17).u64(0xAABBCCDD00112233ull).str("leaver").blob(other)));
    EXPECT_EQ(events->Take(), Events{"SESSION_PLAYER_LEFT"});
    // The low half of 0xAABBCCDD00112233 is 0x00112233 and comes first, whatever order the value
    // had in the message.
    EXPECT_EQ(events->playerLeft.m_auWords[0], 0x00112233u);
    EXPECT_EQ(events->playerLeft.m_auWords[1], 0xAABBCCDDu);
    ASSERT_EQ(events->playerLeft.m_sessionId.m_uSize, 8u);
    EXPECT_EQ(std::vector<uint8_t>(events->playerLeft.m_sessionId.m_auBytes, events->playerLeft.m_sessionId.m_auBytes + 8),
              other);
}

TEST_F(CorventProcessorTest, AnItemsPushKeepsItsFirstSixtyFourPairs) {
    std::vector<uint32_t> ids, quantities;
    for (uint32_t i = 0; i < 70; ++i) {
        ids.push_back(1000 + i);
        quantities.push_back(i + 1);
    }
    // Calls the processor's handler directly instead of sending a push, which makes it possible to
    // pass a null context.
    processor->onItemsGranted(lkUserAccountID(7), nullptr, 70, ids.data(), quantities.data());
    EXPECT_EQ(events->Take(), Events{"LOBBY_ITEM_GRANTED"});
    EXPECT_STREQ(events->items.m_szContext.c_str(), "") << "no context: empty";
    ASSERT_EQ(events->items.m_itemsGranted.Count(), 64u);
    // The last pair kept is index 63, with id 1000 + 63 and quantity 64. The six pairs from index
    // 64 to 69 are dropped.
    EXPECT_EQ(events->items.m_itemsGranted[63], (SCorventPair{1063, 64}));
}

// Without a heap given to the registry the online core's hooks have nothing
// to allocate from: the processor makes no SDK object and starts nothing.
TEST(CorventProcessorWithoutHeap, StaysIdleInsteadOfAllocating) {
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    CSimOnlinePlatform platform;
    // Network, hosts and provider are all in order here, so the missing heap is the only reason
    // left for staying idle.
    platform.SetReachability(Platform::kReachReachable);
    class CProvider final : public INetworkInitArgsProvider {
    public:
        CProvider() {
            std::strcpy(record.m_aszAuthHosts[2], "127.0.0.1");
            std::strcpy(record.m_aszLobbyHosts[2], "127.0.0.1");
        }
        u32 GetReadiness() override { return kReady; }
        const NetworkInitArgsRecord* GetArgs() override { return &record; }
        NetworkInitArgsRecord record;
    } provider;
    {
        // The registrar has to be in place before the registry is initialised, since that is when
        // the core services are created. It is static, so it is cleared again right after and does
        // not affect other registries.
        OnlineFeatures::InstallCoreServices();
        ServiceRegistry registry;
        registry.Initialise(nullptr, nullptr);
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        // The provider is declared outside this scope, so it outlives the registry that holds its
        // address.
        NetworkInitArgs::Find()->AddProvider(&provider);
        CorventProcessor* processor = CorventProcessor::Find();
        ASSERT_NE(processor, nullptr);
        processor->SetOnlineEnabled(true);
        for (int i = 0; i < 10; ++i) registry.Update(0.1f);
        // Shows that the updates did run and the platform side is up. The processor's idle phase
        // below is therefore its own decision.
        EXPECT_EQ(PlatformProcessor::Find()->GetState(), u32(PlatformProcessor::kStateReachable));
        EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));
        EXPECT_FALSE(processor->IsConnecting());
        // Not even the net layer object was made, so the processor must check for the heap before
        // it touches the SDK.
        EXPECT_EQ(lkNetImpl::findInstance(), nullptr);
        registry.Shutdown();
    }
    // The hooks belong to the whole process and would otherwise carry over into the next test.
    lkSetMemoryHooks(nullptr, nullptr, nullptr);
    EventManager::Instance().Shutdown();
}
