// The platform processor as the registry's start creates it, driven through
// the stand-in online platform: the network coming and going, the kind of
// connection and the radio technology changing, the platform player signing
// in, out and switching (also while the game is in the background), an
// enterprise build, and flags that cannot be read.
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "online/features/online_features.h"
#include "online/features/platform_processor.h"
#include "platform/online/sim_online_platform.h"
#include "ui/frontend/frontend_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Platform;
constexpr u32 kWiFi = kReachReachable;
constexpr u32 kCell = kReachReachable | kReachIsWWAN;
constexpr u32 kNone = 0;

// What the processor posted, in order: "connected", "disconnected",
// "quality k q".
class CRecorder {
public:
    CRecorder() {
        EventManager& e = EventManager::Instance();
        e.Subscribe("EVENT_PLATFORM_CONNECTED", EventDelegate(this, &CRecorder::OnConnected));
        e.Subscribe("EVENT_PLATFORM_DISCONNECTED", EventDelegate(this, &CRecorder::OnDisconnected));
        e.Subscribe("EVENT_NETWORK_QUALITY_CHANGED", EventDelegate(this, &CRecorder::OnQuality));
    }
    ~CRecorder() {
        EventManager& e = EventManager::Instance();
        e.Unsubscribe("EVENT_PLATFORM_CONNECTED", EventDelegate(this, &CRecorder::OnConnected));
        e.Unsubscribe("EVENT_PLATFORM_DISCONNECTED", EventDelegate(this, &CRecorder::OnDisconnected));
        e.Unsubscribe("EVENT_NETWORK_QUALITY_CHANGED", EventDelegate(this, &CRecorder::OnQuality));
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(m_seen);
        return out;
    }

private:
    void OnConnected(u32, u32, u32, uptr) { m_seen.push_back("connected"); }
    void OnDisconnected(u32, u32, u32, uptr) { m_seen.push_back("disconnected"); }
    void OnQuality(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataNetworkQualityChanged>(kind, value);
        m_seen.push_back(e ? "quality " + std::to_string(e->m_iConnectionType) + " " +
                                 std::to_string(e->m_iSignalQuality)
                           : "quality without payload");
    }
    std::vector<std::string> m_seen;
};

using Events = std::vector<std::string>;

class PlatformProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        OnlineFeatures::InstallCoreServices();
    }
    void TearDown() override {
        recorder.reset();
        if (registry) {
            registry->Shutdown();
            registry.reset();
        }
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        EventManager::Instance().Shutdown();
    }
    // The registry's start creates the processor (with the platform's
    // answers as they are now) and starts it.
    PlatformProcessor* Start() {
        registry = std::make_unique<ServiceRegistry>();
        registry->Initialise(nullptr, nullptr);
        recorder = std::make_unique<CRecorder>();
        return PlatformProcessor::Find();
    }
    // One poll: the first update polls at once, each later one a second on.
    Events Poll(std::optional<u32> flags, i32 radio = kRadioNone) {
        sim.SetReachability(flags);
        sim.SetRadioTechnology(radio);
        registry->Update(PlatformProcessor::kPollSeconds);
        return recorder->Take();
    }
    static Events Post(const char* name) {
        PostEvent(name);
        return {};
    }

    CSimOnlinePlatform sim;
    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CRecorder> recorder;
};

}  // namespace

TEST_F(PlatformProcessorTest, TheRegistryStartCreatesItInTheFirstGroupAndTheFirstUpdatePolls) {
    PlatformProcessor* p = Start();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsInitialised());
    EXPECT_EQ(p->GetState(), PlatformProcessor::kStateUnknown);
    EXPECT_FALSE(PlatformProcessor::IsPlatformConnected());
    EXPECT_EQ(p->IsRestricted(), 0u);

    EXPECT_EQ(Poll(kWiFi), (Events{"connected", "quality 2 0"}));
    EXPECT_EQ(p->GetState(), PlatformProcessor::kStateReachable);
    EXPECT_TRUE(PlatformProcessor::IsPlatformConnected());
    EXPECT_TRUE(PlatformProcessor::IsSignedIn());
}

// Each scenario is a run of polls from a fresh processor; every poll lists
// what it posts.
TEST_F(PlatformProcessorTest, NetworkChangesPostTheirEvents) {
    struct SPoll {
        u32 flags;
        i32 radio;
        Events posted;
        u32 state;
        i32 technology;
    };
    struct SCase {
        const char* name;
        std::vector<SPoll> polls;
    } const cases[] = {
        {"first poll on Wi-Fi", {{kWiFi, kRadioNone, {"connected", "quality 2 0"}, 2, 0}}},
        {"first poll without a network", {{kNone, kRadioNone, {}, 1, 0}}},
        {"Wi-Fi to LTE",
         {{kWiFi, kRadioNone, {"connected", "quality 2 0"}, 2, 0}, {kCell, kRadioLTE, {"quality 4 5"}, 3, kRadioLTE}}},
        {"HSDPA to LTE on cellular",
         {{kCell, kRadioHSDPA, {"connected", "quality 3 4"}, 3, kRadioHSDPA},
          {kCell, kRadioLTE, {"quality 6 5"}, 3, kRadioLTE}}},
        {"cellular technology unchanged",
         {{kCell, kRadioEdge, {"connected", "quality 3 2"}, 3, kRadioEdge}, {kCell, kRadioEdge, {}, 3, kRadioEdge}}},
        {"network lost over cellular",
         {{kCell, kRadioLTE, {"connected", "quality 3 5"}, 3, kRadioLTE},
          {kNone, kRadioLTE, {"disconnected", "quality 1 0"}, 1, 0}}},
        {"cellular to Wi-Fi",
         {{kCell, kRadioWCDMA, {"connected", "quality 3 3"}, 3, kRadioWCDMA},
          {kWiFi, kRadioWCDMA, {"quality 5 0"}, 2, 0}}},
        {"Wi-Fi lost and back",
         {{kWiFi, kRadioNone, {"connected", "quality 2 0"}, 2, 0},
          {kNone, kRadioNone, {"disconnected", "quality 1 0"}, 1, 0},
          {kWiFi, kRadioNone, {"connected", "quality 2 0"}, 2, 0}}},
        {"no network, then cellular",
         {{kNone, kRadioNone, {}, 1, 0}, {kCell, kRadioOther, {"connected", "quality 3 6"}, 3, kRadioOther}}},
        {"Wi-Fi stays Wi-Fi",
         {{kWiFi, kRadioNone, {"connected", "quality 2 0"}, 2, 0}, {kWiFi, kRadioLTE, {}, 2, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformProcessor* p = Start();
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.polls.size(); ++i) {
            SCOPED_TRACE("poll " + std::to_string(i + 1));
            const SPoll& poll = c.polls[i];
            EXPECT_EQ(Poll(poll.flags, poll.radio), poll.posted);
            EXPECT_EQ(p->GetState(), poll.state);
            EXPECT_EQ(p->GetRadioTechnology(), poll.technology);
        }
        recorder.reset();
        registry->Shutdown();
        registry.reset();
    }
}

// The system's flag combinations and the state each stands for.
TEST_F(PlatformProcessorTest, TheStateFollowsTheReachabilityFlags) {
    struct SCase {
        u32 flags;
        u32 state;
    } const cases[] = {
        {0, 1},
        {kReachIsWWAN, 1},                                     // not reachable at all
        {kReachReachable, 2},
        {kReachReachable | kReachIsLocalAddress | kReachIsDirect, 2},
        {kReachReachable | kReachTransientConnection, 2},
        {kReachReachable | kReachIsWWAN, 3},
        {kReachReachable | kReachIsWWAN | kReachTransientConnection | kReachConnectionRequired, 3},
        {kReachReachable | kReachTransientConnection | kReachConnectionRequired, 1},
        {kReachReachable | kReachTransientConnection | kReachConnectionRequired | kReachIsDirect, 1},
        {kReachReachable | kReachConnectionRequired, 2},
        {kReachReachable | 0x8, 1},                            // another bit, without transient
        {kReachReachable | kReachTransientConnection | 0x8, 2},
    };
    for (const SCase& c : cases) EXPECT_EQ(PlatformProcessor::StateFromFlags(c.flags), c.state) << std::hex << c.flags;
}

// Coming up on each cellular technology posts its quality; an index outside
// the table posts 0.
TEST_F(PlatformProcessorTest, EachRadioTechnologyPostsItsQuality) {
    const struct {
        i32 technology;
        i32 quality;
    } cases[] = {{kRadioNone, 0}, {kRadioGPRS, 1},         {kRadioEdge, 2},         {kRadioWCDMA, 3},
                 {kRadioHSDPA, 4}, {kRadioHSUPA, 3},       {kRadioCDMA1x, 1},       {kRadioCDMAEVDORev0, 3},
                 {kRadioCDMAEVDORevA, 3}, {kRadioCDMAEVDORevB, 3}, {kRadioEHRPD, 4}, {kRadioLTE, 5},
                 {kRadioOther, 6}, {13, 0},                {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.technology);
        Start();
        EXPECT_EQ(Poll(kWiFi), (Events{"connected", "quality 2 0"}));
        EXPECT_EQ(Poll(kCell, c.technology), (Events{"quality 4 " + std::to_string(c.quality)}));
        recorder.reset();
        registry->Shutdown();
        registry.reset();
    }
}

TEST_F(PlatformProcessorTest, TheFlagsArePolledOnceASecondAndAnUnreadablePollIsSkipped) {
    PlatformProcessor* p = Start();
    sim.SetReachability(std::nullopt);
    sim.SetLocalPlayer("G:1001");
    registry->Update(0.25f);
    EXPECT_EQ(sim.GetReachabilityReads(), 1u);
    // Nothing read: no state, and the player is not checked either.
    EXPECT_EQ(p->GetState(), PlatformProcessor::kStateUnknown);
    EXPECT_EQ(recorder->Take(), Events{});
    sim.SetReachability(kWiFi);
    for (int i = 0; i < 3; ++i) registry->Update(0.25f);
    EXPECT_EQ(sim.GetReachabilityReads(), 1u);
    EXPECT_EQ(recorder->Take(), Events{});
    registry->Update(0.25f);
    EXPECT_EQ(sim.GetReachabilityReads(), 2u);
    EXPECT_EQ(recorder->Take(), (Events{"connected", "quality 2 0", "connected"}));
    EXPECT_TRUE(p->IsPlayerSignedIn());
}

// The player's own events, on a device without a network.
TEST_F(PlatformProcessorTest, ThePlayerSigningInOutAndChangingPostsTheirEvents) {
    PlatformProcessor* p = Start();
    ASSERT_TRUE(p->IsTrackingPlayer());
    EXPECT_EQ(Poll(kNone), Events{});
    sim.SetLocalPlayer("G:1001");
    EXPECT_EQ(Poll(kNone), Events{"connected"});
    EXPECT_EQ(Poll(kNone), Events{});
    sim.SetLocalPlayer(nullptr);
    EXPECT_EQ(Poll(kNone), Events{"disconnected"});
    EXPECT_FALSE(p->IsPlayerSignedIn());
    EXPECT_EQ(Poll(kNone), Events{});
    sim.SetLocalPlayer("G:1001");
    EXPECT_EQ(Poll(kNone), Events{"connected"});
    // Another player: dropped by one check, picked up by the next.
    sim.SetLocalPlayer("G:2002");
    EXPECT_EQ(Poll(kNone), Events{"disconnected"});
    EXPECT_EQ(Poll(kNone), Events{"connected"});
    EXPECT_TRUE(p->IsPlayerSignedIn());
}

TEST_F(PlatformProcessorTest, APlayerSwitchedInTheBackgroundIsAnnouncedOnResuming) {
    PlatformProcessor* p = Start();
    sim.SetLocalPlayer("G:1001");
    EXPECT_EQ(Poll(kWiFi), (Events{"connected", "quality 2 0", "connected"}));
    Post("EVENT_GAME_SUSPENDED");
    sim.SetLocalPlayer("G:2002");
    Post("EVENT_GAME_RESUMING");
    EXPECT_EQ(recorder->Take(), (Events{"disconnected", "connected"}));
    EXPECT_TRUE(p->IsPlayerSignedIn());
    EXPECT_EQ(Poll(kWiFi), Events{});

    // The same player on both sides of the background: nothing.
    Post("EVENT_GAME_SUSPENDED");
    Post("EVENT_GAME_RESUMING");
    EXPECT_EQ(recorder->Take(), Events{});
    EXPECT_EQ(Poll(kWiFi), Events{});

    // Signed out while away: the check on resuming drops the player.
    Post("EVENT_GAME_SUSPENDED");
    sim.SetLocalPlayer(nullptr);
    Post("EVENT_GAME_RESUMING");
    EXPECT_EQ(recorder->Take(), Events{"disconnected"});
    EXPECT_FALSE(p->IsPlayerSignedIn());
}

TEST_F(PlatformProcessorTest, AnEnterpriseBuildPostsNoEventOfThePlayers) {
    sim.SetEnterpriseBuild(true);
    PlatformProcessor* p = Start();
    ASSERT_FALSE(p->IsTrackingPlayer());
    sim.SetLocalPlayer("G:1001");
    EXPECT_EQ(Poll(kWiFi), (Events{"connected", "quality 2 0"}));
    sim.SetLocalPlayer("G:2002");
    EXPECT_EQ(Poll(kWiFi), Events{});
    Post("EVENT_GAME_SUSPENDED");
    sim.SetLocalPlayer("G:3003");
    Post("EVENT_GAME_RESUMING");
    sim.SetLocalPlayer(nullptr);
    EXPECT_EQ(Poll(kWiFi), Events{});
    EXPECT_FALSE(p->IsPlayerSignedIn());
    // The network's events still come.
    EXPECT_EQ(Poll(kNone), (Events{"disconnected", "quality 1 0"}));
}

// An id longer than the processor keeps reads the same at every check: the
// player stays signed in instead of signing out and in again.
TEST_F(PlatformProcessorTest, AnOverlongPlayerIdStaysSignedIn) {
    PlatformProcessor* p = Start();
    const std::string id = "G:" + std::string(400, '7');
    sim.SetLocalPlayer(id.c_str());
    EXPECT_EQ(Poll(kNone), Events{"connected"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Poll(kNone), Events{});
    Post("EVENT_GAME_SUSPENDED");
    Post("EVENT_GAME_RESUMING");
    EXPECT_EQ(recorder->Take(), Events{});
    EXPECT_TRUE(p->IsPlayerSignedIn());
}

// The tests' stand-in for a network: a state set by hand holds until the
// next poll moves on from it.
TEST_F(PlatformProcessorTest, AStateSetByHandIsWhereTheNextPollStarts) {
    PlatformProcessor* p = Start();
    p->SetState(PlatformProcessor::kStateReachable);
    EXPECT_TRUE(PlatformProcessor::IsSignedIn());
    EXPECT_EQ(Poll(kNone), (Events{"disconnected", "quality 1 0"}));
    EXPECT_FALSE(PlatformProcessor::IsSignedIn());
}

TEST_F(PlatformProcessorTest, ShutdownStopsListeningToTheGameBeingSuspendedAndResumed) {
    Start();
    EventManager& e = EventManager::Instance();
    EXPECT_EQ(e.ListenerCount("EVENT_GAME_RESUMING"), 1u);
    EXPECT_EQ(e.ListenerCount("EVENT_GAME_SUSPENDED"), 1u);
    registry->Shutdown();
    EXPECT_EQ(e.ListenerCount("EVENT_GAME_RESUMING"), 0u);
    EXPECT_EQ(e.ListenerCount("EVENT_GAME_SUSPENDED"), 0u);
    registry.reset();
    sim.SetLocalPlayer("G:1001");
    Post("EVENT_GAME_SUSPENDED");
    Post("EVENT_GAME_RESUMING");
    EXPECT_EQ(recorder->Take(), Events{});
}
