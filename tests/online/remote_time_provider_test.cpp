// The remote time provider against the test lobby server: one server-time
// request once the online-service processor is online and the lobby
// connected, the server's seconds plus the monotonic clock's count from
// then on, a failed request that stays failed, a Stop that lets a later
// update ask again, and the provider as a source of the time-provider
// registry. The processor is the real one of a registry the online rig
// starts and connects to the test server; the registry's own provider is
// left out of its updates, so that the provider under test is the one
// asking.
#include "core/service/service_registry.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/remote_task_meter.h"
#include "online/remote_time_provider.h"
#include "online/time_provider.h"
#include "tests/support/lobby_session.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using taskwire::Wire;

// The server-time request: service 12 raw, task 6 as a UChar8, the end tag.
const std::vector<uint8_t> kServerTimeRequest = {12, 3, 6, 0};

class RemoteTime : public ::testing::Test {
protected:
    void SetUp() override {
        RemoteTaskMeter::Reset();
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        processor = rig.processor();
        IUpdatable* registered = RemoteTimeProvider::Find();
        ASSERT_NE(registered, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&registered));
        ASSERT_NO_FATAL_FAILURE(GoOnline());
        provider.SetTickSource(&ticks);
    }
    void TearDown() override {
        provider.Stop();
        rig.Stop();
        RemoteTaskMeter::Reset();
        lobbytest::ResetWallClock();
    }
    void GoOnline() { ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true)); }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    // One frame: the lobby's pump as the processor runs it, then the provider.
    void Frame() {
        Pump();
        provider.Update(1.0f / 60.0f);
    }
    // What reached the server, after the lobby's next pump sent it.
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyTime(uint32_t seconds) { Reply(taskwire::RecordsReply(1, 1, Wire().u32(seconds))); }
    i64 ServerMs() {
        CTimeValue now;
        provider.GetServerTime(now);
        return now.GetMs();
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CorventProcessor* processor = nullptr;
    CTestTicks ticks;
    RemoteTimeProvider provider;
};

TEST_F(RemoteTime, OneRequestThenTheServerSecondsPlusTheLocalCount) {
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    EXPECT_FALSE(provider.IsAvailable());
    Frame();
    EXPECT_EQ(Request(), kServerTimeRequest);
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kWaiting);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 1.0f) << "the request counts in the meter";
    Frame();
    EXPECT_TRUE(Quiet()) << "one request while it is pending";
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kWaiting);

    ReplyTime(1000);
    ticks.AdvanceSeconds(7.0);  // before the reply is taken: not counted
    Frame();
    ASSERT_TRUE(provider.IsSynchronised());
    EXPECT_EQ(ServerMs(), 1000000);
    ticks.AdvanceSeconds(2.5);
    Frame();
    EXPECT_EQ(ServerMs(), 1002500);
    EXPECT_TRUE(provider.IsAvailable());
    EXPECT_EQ(provider.GetTime().GetMs(), 1002500);

    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Quiet()) << "once per run";
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 1.0f);
}

TEST_F(RemoteTime, TheLocalCountRunsOnWhileTheServiceIsOffline) {
    Frame();
    Request();
    ReplyTime(50);
    Frame();
    ASSERT_TRUE(provider.IsSynchronised());
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    ticks.AdvanceSeconds(1.25);
    Frame();
    EXPECT_EQ(ServerMs(), 51250);
    // A clock read without anything passing adds nothing.
    Frame();
    EXPECT_EQ(ServerMs(), 51250);
}

TEST_F(RemoteTime, NothingIsAskedUntilTheProcessorIsOnlineAndTheLobbyConnected) {
    const struct {
        const char* name;
        void (*reach)(onlinerig::COnlineRig&);
    } cases[] = {
        // Still connecting: no lobby yet.
        {"processor offline", [](onlinerig::COnlineRig& r) { r.SetConnecting(); }},
        // Online, its lobby torn down before the processor's next update.
        {"no lobby service",
         [](onlinerig::COnlineRig& r) {
             r.SetOnline(true);
             CorventProcessor::TearDownLobby();
         }},
        {"neither", [](onlinerig::COnlineRig& r) { r.SetRefused(); }},
    };
    provider.Stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.reach(rig));
        Frame();
        EXPECT_TRUE(Quiet());
        EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    }
}

TEST(RemoteTimeAlone, WithoutARegistryOrAProcessorNothingIsAsked) {
    RemoteTimeProvider provider;
    provider.Update(0.5f);
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    ServiceRegistry registry;
    provider.Update(0.5f);
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    CTimeValue now;
    provider.GetServerTime(now);
    EXPECT_EQ(now.GetMs(), 0);
}

// A provider deleted while the game's clock still lists it leaves the
// clock: its time is never asked of freed memory.
TEST(RemoteTimeAlone, ADeletedProviderLeavesTheClock) {
    const bool made = Clock::Get() == nullptr;
    Clock& clock = Clock::Create();
    const size_t before = clock.GetProviderCount();
    auto* provider = new RemoteTimeProvider();
    clock.AddProvider(provider, 10);
    ASSERT_EQ(clock.GetProviderCount(), before + 1);
    delete provider;
    EXPECT_EQ(clock.GetProviderCount(), before);
    clock.GetTime();  // reads only the providers left
    if (made) Clock::Destroy();
}

// The lobby drops before the processor's next update sees it: the processor
// still says online.
TEST_F(RemoteTime, ALobbyThatIsNotConnectedIsNotAsked) {
    GetLobbyService()->disconnect();
    rig.lobby().closeClient();
    ASSERT_NE(GetLobbyService()->getStatus(), 2u);
    ASSERT_TRUE(processor->IsOnline());
    Frame();
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    // Connected again, it asks.
    processor->Disconnect();
    ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
    Frame();
    EXPECT_EQ(Request(), kServerTimeRequest);
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kWaiting);
}

TEST_F(RemoteTime, AFailedRequestStaysFailedForTheRun) {
    const struct {
        const char* name;
        Wire reply;
    } cases[] = {
        {"an error reply", Wire().u64(1).u32(108)},
        // Done, but without the record that carries the time.
        {"a reply without a record", taskwire::RecordsReply(1, 0)},
        {"an unreadable record", taskwire::RecordsReply(1, 1, Wire().u64(9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider.Stop();
        Frame();
        ASSERT_EQ(Request(), kServerTimeRequest);
        Reply(c.reply);
        Frame();
        EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kFailed);
        EXPECT_FALSE(provider.IsAvailable());
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_TRUE(Quiet()) << "no further request";
        EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kFailed);
    }
}

TEST_F(RemoteTime, AStopLetsALaterUpdateAskAgain) {
    // Stopped while waiting: the reply to the dropped request is not taken.
    Frame();
    Request();
    provider.Stop();
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kNotRequested);
    ReplyTime(1);
    Frame();
    EXPECT_EQ(Request(), kServerTimeRequest);
    EXPECT_EQ(provider.GetState(), RemoteTimeProvider::kWaiting);
    ReplyTime(2000);
    Frame();
    ASSERT_TRUE(provider.IsSynchronised());
    EXPECT_EQ(ServerMs(), 2000000);

    // Stopped once synchronised: unsynchronised until the next reply.
    provider.Shutdown();
    EXPECT_FALSE(provider.IsSynchronised());
    Frame();
    EXPECT_EQ(Request(), kServerTimeRequest);
    ReplyTime(3000);
    Frame();
    EXPECT_EQ(ServerMs(), 3000000);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 3.0f);
}

TEST_F(RemoteTime, ItIsATimeSourceExactlyWhileSynchronised) {
    Clock sources;
    CTestClock local(123);
    sources.AddProvider(&provider, 10);
    sources.AddProvider(&local, 0);
    CTimeValue now;
    ASSERT_TRUE(sources.GetTime(now));
    EXPECT_EQ(now.GetMs(), 123) << "not synchronised: the next source answers";
    Frame();
    Request();
    ReplyTime(4000);
    Frame();
    ASSERT_TRUE(sources.GetTime(now));
    EXPECT_EQ(now.GetMs(), 4000000);
    provider.Stop();
    ASSERT_TRUE(sources.GetTime(now));
    EXPECT_EQ(now.GetMs(), 123);
}

// The registry's start makes it one of its core services, updated in
// group 1; the registered pointer is its registry base.
TEST(RemoteTimeRegistration, TheRegistryStartCreatesItAsACoreService) {
    OnlineFeatures::InstallCoreServices();
    {
        ServiceRegistry registry;
        registry.Initialise(nullptr, nullptr);
        RemoteTimeProvider* provider = RemoteTimeProvider::Find();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(registry.GetService(RemoteTimeProvider::kKey), static_cast<IRegistered*>(provider));
        IUpdatable* updatable = provider;
        EXPECT_EQ(registry.HasUpdatable(&updatable), 1u);
        EXPECT_EQ(provider->GetState(), RemoteTimeProvider::kNotRequested);
        // Offline, the registry's frames ask nothing.
        registry.Update(1.0f / 60.0f);
        EXPECT_EQ(provider->GetState(), RemoteTimeProvider::kNotRequested);
        registry.Shutdown();
    }
    ServiceRegistry::SetCoreServicesRegistrar(nullptr);
}

// The start registers the online layer's core entries, each only under a
// key still free: four services updated in group 1, the network start-up
// arguments and the connection status not updated.
TEST(CoreServicesRegistration, TheStartFillsEachFreeKeyOnce) {
    OnlineFeatures::InstallCoreServices();
    {
        ServiceRegistry registry;
        class CTaken final : public IRegistered {};
        IRegistered* taken = new CTaken;
        ASSERT_EQ(registry.RegisterFeature(RegistryTypeInfo{"ConnectionStatusRef_featureTypeInfo"}, &taken), 1u);
        registry.Initialise(nullptr, nullptr);
        for (const char* key : {"PlatformProcessorRef_serviceTypeInfo", "CorventCoreRef_serviceTypeInfo",
                                "RemoteTimeProviderRef_serviceTypeInfo", "CorventProcessorRef_serviceTypeInfo",
                                "NetworkInitArgsRef_serviceTypeInfo"})
            EXPECT_NE(registry.GetService(RegistryTypeInfo{key}), nullptr) << key;
        EXPECT_EQ(registry.GetFeature(RegistryTypeInfo{"ConnectionStatusRef_featureTypeInfo"}), taken);
        EXPECT_EQ(registry.GetServiceCount(), 5u);
        EXPECT_EQ(registry.GetFeatureCount(), 1u);
        EXPECT_EQ(registry.GetUpdatableCount(1), 4u);
        EXPECT_EQ(registry.GetUpdatableCount(2), 0u);
        registry.Shutdown();
        EXPECT_EQ(registry.GetOwnedCount(), 0u);
    }
    ServiceRegistry::SetCoreServicesRegistrar(nullptr);
}

}  // namespace
