// The spreading of the online sends after channel songs, over the real
// services the game installs: the key-archive, event-log and rewards
// dispatchers in a service registry, the kill switch, the user's bucket from
// the real profile registry and online user service, the time provider (on a
// clock the test sets) and the main cloud configuration.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/send_distribution.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_services.h"
#include "game/types/players_unit.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/features/send_delay_accessors.h"
#include "telemetry/features/telemetry_features.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/online_users.h"
#include "tests/support/test_clock.h"
#include "tests/support/xml_text.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Profile names whose buckets are known (the CRC-32 of the name, scaled).
constexpr const char kBucket0[] = "Player81,Ym;";
constexpr const char kBucket22[] = "Dave";
constexpr const char kBucket90[] = "Alice";
constexpr const char kBucket99[] = "Player97:83Y";

constexpr i64 kStart = 1'700'000'000'000;

// What EVENT_ONLINE_USER_STORAGE_DELAY carried, in order.
struct SUserStorageDelays {
    std::vector<f32> seen;
    void On(u32, u32 kind, u32, uptr value) {
        if ((kind == kEventArgPayload || kind == kEventArgPayload2) && value)
            if (auto* d = dynamic_cast<const CEventDataUserStorageDelay*>(reinterpret_cast<const IObject*>(value)))
                seen.push_back(d->m_fDelay);
    }
};

using Delays = std::array<f32, 4>;

// One device: its services, its signed-in user (or none) and the
// distributor the game would own.
class SendDistribution : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        m_listeners = CloudConfig::Main().GetListenerCount();
        ASSERT_NO_FATAL_FAILURE(Start(kBucket22));
    }
    void TearDown() override {
        Stop();
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
    }

    // user: the profile name of the signed-in user; null for nobody.
    // config: a cloud configuration loaded before the distributor is made.
    void Start(const char* user, const std::string& config = "") {
        ASSERT_NO_FATAL_FAILURE(StartProfiles(user ? user : ""));
        if (user) profiles->Initialise(nullptr);
        CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser);
        registry = std::make_unique<ServiceRegistry>();
        IRegistered* r = new CCloudConfigFeature(CloudConfig::Main());
        ASSERT_EQ(registry->RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
        r = new OnlineUserService();
        ASSERT_EQ(registry->RegisterService(OnlineUserService::kKey, &r), 1u);
        r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        r = keyArchive = new CKeyArchiveDispatcher();
        ASSERT_EQ(registry->RegisterService(CKeyArchiveDispatcher::kKey, &r), 1u);
        r = eventLog = new CEventLogDispatcher();
        ASSERT_EQ(registry->RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        r = rewards = new CRewardsDispatcher();
        ASSERT_EQ(registry->RegisterService(CRewardsDispatcher::kKey, &r), 1u);
        clock.ms = kStart;
        Clock::Create().AddProvider(&clock, 1000);
        OnlineSendServices::Install(true);
        if (!config.empty()) Load(config);
        distributor = std::make_unique<COnlineServicesDistributor>();
        EventManager::Instance().Subscribe("EVENT_ONLINE_USER_STORAGE_DELAY",
                                           EventDelegate(&userStorage, &SUserStorageDelays::On));
    }
    void Stop() {
        if (!profiles) return;
        EventManager::Instance().Unsubscribe("EVENT_ONLINE_USER_STORAGE_DELAY",
                                             EventDelegate(&userStorage, &SUserStorageDelays::On));
        userStorage.seen.clear();
        distributor.reset();
        OnlineSendServices::Install(false);
        if (Clock* t = Clock::Get()) t->RemoveProvider(&clock);
        Clock::Destroy();
        registry->Shutdown();
        registry.reset();
        CPlayerServices::Get().SetPrimaryUser(0);
        StopOnlineUsers();
    }
    void Restart(const char* user, const std::string& config = "") {
        Stop();
        ASSERT_NO_FATAL_FAILURE(Start(user, config));
    }

    static void Load(const std::string& text) {
        ASSERT_TRUE(CloudConfig::Main().LoadText(text.c_str(), text.size(), "doc"));
    }
    static std::string Section(const std::string& inner) {
        return "<CloudConfig><OnlineServicesDistribution>" + inner + "</OnlineServicesDistribution></CloudConfig>";
    }
    void KillSpread() {
        CXmlText xml("<ServiceAvailability><CorventClientResultsSpread Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
                     "</ServiceAvailability>");
        kill->OnConfigurationChanged(xml.Root());
    }

    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    static void SongEnd(bool playable = true) {
        CEventDataSongEnd end;
        end.m_bStageSong = playable;
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end, kEventArgPayload2));
    }

    // The delays the four services hold now: the key-archive and event-log
    // dispatchers' hold-backs, the rewards dispatcher's delay and the last
    // user-storage delay posted (-1 when none was).
    Delays Held() const {
        return {keyArchive->GetSendHoldBack(), rewards->GetTimer(), eventLog->GetSendHoldBack(),
                userStorage.seen.empty() ? -1.0f : userStorage.seen.back()};
    }

    std::unique_ptr<ServiceRegistry> registry;
    CServiceKillSwitch* kill = nullptr;
    CKeyArchiveDispatcher* keyArchive = nullptr;
    CEventLogDispatcher* eventLog = nullptr;
    CRewardsDispatcher* rewards = nullptr;
    CTestClock clock;
    SUserStorageDelays userStorage;
    std::unique_ptr<COnlineServicesDistributor> distributor;
    u32 m_listeners = 0;
};

TEST_F(SendDistribution, WithoutACloudConfigurationEachSendFallsInsideItsBuiltInWindow) {
    // key archive, rewards, telemetry, user storage: delay and duration.
    const f32 windows[4][2] = {{10, 5}, {10, 10}, {10, 5}, {10, 5}};
    for (const char* user : {kBucket0, kBucket22, kBucket90, kBucket99, static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(user ? user : "nobody signed in");
        ASSERT_NO_FATAL_FAILURE(Restart(user));
        EXPECT_EQ(distributor->GetWindow(0).m_tWindowStart.GetMs(), kStart) << "made: every window starts now";
        Post("EVENT_GAMEMODE_QBTV_STARTED");
        clock.ms += 3000;
        SongEnd();
        const Delays held = Held();
        ASSERT_EQ(userStorage.seen.size(), 1u);
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(held[i], windows[i][0]);
            EXPECT_LE(held[i], windows[i][0] + windows[i][1]);
            EXPECT_EQ(distributor->GetWindow(i).m_tWindowStart.GetMs(), clock.ms + i64(windows[i][0] * 1000));
        }
        // The gate counts the user-storage delay just given.
        EXPECT_FLOAT_EQ(distributor->GetUserStorageDelay(), held[3]);
        EXPECT_FALSE(distributor->IsUserStorageDelayElapsed());
    }
}

TEST_F(SendDistribution, DevicesOfOneBucketSendTogetherAndAnotherBucketSendsApart) {
    // Each device plays two songs; what every service was given is kept.
    const auto play = [this](const char* user) {
        std::vector<f32> given;
        Restart(user);
        Post("EVENT_GAMEMODE_QBTV_STARTED");
        for (int song = 0; song < 2; ++song) {
            clock.ms += 240'000;
            SongEnd();
            const Delays held = Held();
            given.insert(given.end(), held.begin(), held.end());
        }
        return given;
    };
    const std::vector<f32> bucketZero = play(kBucket0);
    ASSERT_EQ(bucketZero.size(), 8u);
    EXPECT_EQ(play(kBucket0), bucketZero) << "another device of the same bucket";
    EXPECT_EQ(play(nullptr), bucketZero) << "without a signed-in user: bucket 0";
    // Seeded afresh at every song end: the second song repeats the first.
    EXPECT_EQ(std::vector<f32>(bucketZero.begin(), bucketZero.begin() + 4),
              std::vector<f32>(bucketZero.begin() + 4, bucketZero.end()));
    const std::vector<f32> dave = play(kBucket22);
    const std::vector<f32> alice = play(kBucket90);
    EXPECT_NE(dave, bucketZero);
    EXPECT_NE(dave, alice);
}

// A service whose window would open where its last one did keeps its send
// time and draws nothing: the services after it take the draws one place
// earlier. Every window starts at the current time when the distributor is
// made, so a song end in that same millisecond with a key-archive delay of
// 0 finds the key archive's window unchanged.
TEST_F(SendDistribution, AServiceWhoseWindowIsUnchangedIsSkippedAndTheOthersDrawEarlier) {
    const std::string config =
        Section("<Delays><KeyArchiveSendDelay>0</KeyArchiveSendDelay></Delays><Durations>"
                "<KeyArchiveSendDuration>10</KeyArchiveSendDuration><TelemetrySendDuration>10</TelemetrySendDuration>"
                "<UserStorageSendDuration>10</UserStorageSendDuration></Durations>");
    ASSERT_NO_FATAL_FAILURE(Restart(kBucket22, config));
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    clock.ms += 1;
    SongEnd();
    const Delays drawn = Held();
    ASSERT_GE(drawn[0], 0.0f);
    ASSERT_LE(drawn[0], 10.0f);

    ASSERT_NO_FATAL_FAILURE(Restart(kBucket22, config));
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    SongEnd();  // the same millisecond as the distributor's making
    const Delays shifted = Held();
    EXPECT_EQ(shifted[0], 0.0f) << "the key archive is left untouched";
    EXPECT_EQ(distributor->GetWindow(0).m_tWindowStart.GetMs(), kStart);
    EXPECT_NEAR(shifted[1], 10.0f + drawn[0], 1e-3f) << "rewards take the key archive's draw";
    EXPECT_EQ(shifted[2], drawn[1]) << "telemetry takes the rewards' draw";
    EXPECT_EQ(shifted[3], drawn[2]) << "user storage takes the telemetry's draw";
    EXPECT_EQ(userStorage.seen.size(), 1u);
}

TEST_F(SendDistribution, SongEndsThatMustNotSpreadChangeNoDelay) {
    const struct {
        const char* what;
        bool channel;
        bool playable;
        bool killed;
        bool otherPayload;
    } cases[] = {
        {"outside the channel mode", false, true, false, false},
        {"a song that was not playable", true, false, false, false},
        {"the spread service killed for this user", true, true, true, false},
        {"a payload of another class", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Restart(kBucket22));
        rewards->SetTimer(1.5f);
        keyArchive->HoldBackSends(0.5f);
        if (c.channel) Post("EVENT_GAMEMODE_QBTV_STARTED");
        if (c.killed) KillSpread();
        clock.ms += 5000;
        if (c.otherPayload) {
            CEventDataUserStorageDelay other;
            other.m_fDelay = 7.0f;
            EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&other));
        } else {
            SongEnd(c.playable);
        }
        EXPECT_EQ(Held(), (Delays{0.5f, 1.5f, 0.0f, -1.0f}));
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(distributor->GetWindow(i).m_tWindowStart.GetMs(), kStart) << i;
    }
    // The channel mode's end stops the spreading of later songs.
    ASSERT_NO_FATAL_FAILURE(Restart(kBucket22));
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    Post("EVENT_GAMEMODE_QBTV_ENDED");
    userStorage.seen.clear();
    clock.ms += 5000;
    SongEnd();
    EXPECT_EQ(Held(), (Delays{0.0f, 0.0f, 0.0f, -1.0f}));
}

TEST_F(SendDistribution, EndingTheChannelModeSetsEveryDelayToZeroAndRestartsTheWindows) {
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    EXPECT_TRUE(distributor->IsQBTVActive());
    clock.ms += 2000;
    SongEnd();
    const Delays given = Held();
    ASSERT_GT(given[1], 0.0f);
    clock.ms += 61'000;
    Post("EVENT_GAMEMODE_QBTV_ENDED");
    EXPECT_FALSE(distributor->IsQBTVActive());
    // The user-storage accessor posts the 0, and the gate takes it.
    EXPECT_EQ(userStorage.seen, (std::vector<f32>{given[3], 0.0f}));
    EXPECT_TRUE(distributor->IsUserStorageDelayElapsed());
    EXPECT_EQ(rewards->GetTimer(), 0.0f) << "the rewards dispatcher's timer is a plain store";
    // The key-archive and event-log dispatchers only lengthen a hold.
    EXPECT_EQ(keyArchive->GetSendHoldBack(), given[0]);
    EXPECT_EQ(eventLog->GetSendHoldBack(), given[2]);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(distributor->GetWindow(i).m_tWindowStart.GetMs(), clock.ms) << i;
}

TEST_F(SendDistribution, TheUserStorageGateCountsDownTheLastDelayPosted) {
    EXPECT_TRUE(distributor->IsUserStorageDelayElapsed()) << "no delay set yet";
    distributor->Update(1.0f);
    EXPECT_EQ(distributor->GetUserStorageDelay(), 0.0f);
    // Posted outside the channel mode too: the gate does not ask.
    CUserStorageSendDelayAccessor().SetSendDelay(2.5f);
    EXPECT_FALSE(distributor->IsUserStorageDelayElapsed());
    for (f32 step : {1.0f, 1.0f}) {
        distributor->Update(step);
        EXPECT_FALSE(distributor->IsUserStorageDelayElapsed());
    }
    EXPECT_FLOAT_EQ(distributor->GetUserStorageDelay(), 0.5f);
    distributor->Update(0.5f);
    EXPECT_TRUE(distributor->IsUserStorageDelayElapsed());
    EXPECT_EQ(distributor->GetUserStorageDelay(), 0.0f);
    distributor->Update(3.0f);
    EXPECT_EQ(distributor->GetUserStorageDelay(), 0.0f) << "it stays at 0";
    // Another class of payload, or none, sets nothing.
    CEventDataSongEnd other;
    EventManager::Instance().Post(CEventName("EVENT_ONLINE_USER_STORAGE_DELAY"), SEventArg::Payload(&other));
    Post("EVENT_ONLINE_USER_STORAGE_DELAY");
    EXPECT_TRUE(distributor->IsUserStorageDelayElapsed());
}

// The installed accessors on their own: the key-archive and event-log
// dispatchers keep the longer of two hold-backs, the rewards dispatcher
// takes whatever it is told.
TEST_F(SendDistribution, TheAccessorsLengthenTheDispatchersHoldBacksAndStoreTheRewardsDelay) {
    IOnlineSendServices* services = OnlineSendHooks::Get();
    ASSERT_NE(services, nullptr);
    const struct {
        const char* what;
        IOnlineSendServices::EService service;
        f32 waiting;
        f32 told;
        f32 held;
    } cases[] = {
        {"key archive waiting longer", IOnlineSendServices::kKeyArchive, 5.0f, 3.0f, 5.0f},
        {"key archive waiting less", IOnlineSendServices::kKeyArchive, 2.0f, 3.0f, 3.0f},
        {"event log waiting longer", IOnlineSendServices::kTelemetry, 5.0f, 3.0f, 5.0f},
        {"event log waiting less", IOnlineSendServices::kTelemetry, 2.0f, 3.0f, 3.0f},
        {"rewards waiting longer", IOnlineSendServices::kRewards, 5.0f, 3.0f, 3.0f},
        {"rewards told nothing", IOnlineSendServices::kRewards, 5.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Restart(kBucket22));
        const auto held = [&] {
            switch (c.service) {
                case IOnlineSendServices::kKeyArchive:
                    return keyArchive->GetSendHoldBack();
                case IOnlineSendServices::kTelemetry:
                    return eventLog->GetSendHoldBack();
                case IOnlineSendServices::kRewards:
                    break;
            }
            return rewards->GetTimer();
        };
        std::unique_ptr<ISendDelayAccessor> accessor(services->CreateAccessor(c.service));
        ASSERT_NE(accessor, nullptr);
        accessor->SetSendDelay(c.waiting);
        ASSERT_EQ(held(), c.waiting);
        accessor->SetSendDelay(c.told);
        EXPECT_EQ(held(), c.held);
    }
}

TEST_F(SendDistribution, TheUserStorageAccessorPostsItsDelayWithNobodyListening) {
    Stop();
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    CUserStorageSendDelayAccessor().SetSendDelay(4.0f);  // nobody subscribed: nothing to reach
    SUserStorageDelays seen;
    EventManager::Instance().Subscribe("EVENT_ONLINE_USER_STORAGE_DELAY", EventDelegate(&seen, &SUserStorageDelays::On));
    CUserStorageSendDelayAccessor().SetSendDelay(4.0f);
    EXPECT_EQ(seen.seen, (std::vector<f32>{4.0f}));
    EventManager::Instance().Unsubscribe("EVENT_ONLINE_USER_STORAGE_DELAY",
                                         EventDelegate(&seen, &SUserStorageDelays::On));
    EventManager::Instance().Shutdown();
}

TEST_F(SendDistribution, TheSectionIsReadByNameInAnyLetterCaseUntilTheParametersAreUnregistered) {
    COnlineServicesParameterAdapter& p = distributor->GetParameters();
    const auto values = [&p] {
        return std::vector<f32>{p.m_fKeyArchiveSendDelay,    p.m_fRewardsSendDelay,      p.m_fTelemetrySendDelay,
                                p.m_fUserStorageSendDelay,   p.m_fKeyArchiveSendDuration, p.m_fRewardsSendDuration,
                                p.m_fTelemetrySendDuration, p.m_fUserStorageSendDuration};
    };
    EXPECT_EQ(values(), (std::vector<f32>{10, 10, 10, 10, 5, 10, 5, 5}));
    EXPECT_STREQ(p.m_szKey.c_str(), "OnlineServicesDistribution");
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 1);
    // Durations only, in other letter cases; a value without text keeps its own.
    Load(Section("<DURATIONS><keyarchivesendduration>2.5</keyarchivesendduration>"
                 "<RewardsSendDuration>30</RewardsSendDuration><TelemetrySendDuration/></DURATIONS>"));
    EXPECT_EQ(values(), (std::vector<f32>{10, 10, 10, 10, 2.5f, 30, 5, 5}));
    // The old short names are not the section's.
    Load(Section("<Delays><KeyArchive>1</KeyArchive><UserStorageSendDelay>20</UserStorageSendDelay></Delays>"));
    EXPECT_EQ(values(), (std::vector<f32>{10, 10, 10, 20, 2.5f, 30, 5, 5}));
    // The new durations place the next sends.
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    SongEnd();
    EXPECT_GE(Held()[1], 10.0f);
    EXPECT_LE(Held()[1], 40.0f);
    EXPECT_GE(Held()[3], 20.0f);
    EXPECT_LE(Held()[3], 25.0f);

    distributor->UnregisterParameters();
    EXPECT_TRUE(p.IsUnregistered());
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
    Load(Section("<Delays><RewardsSendDelay>1</RewardsSendDelay></Delays>"));
    EXPECT_EQ(p.m_fRewardsSendDelay, 10.0f) << "no longer told";
    distributor->UnregisterParameters();  // a second call changes nothing
    distributor.reset();
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
}

TEST_F(SendDistribution, ADestroyedDistributorHearsNoMoreEvents) {
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    distributor.reset();
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners) << "its parameters left the configuration";
    SongEnd();
    CUserStorageSendDelayAccessor().SetSendDelay(3.0f);
    Post("EVENT_GAMEMODE_QBTV_ENDED");
    EXPECT_EQ(rewards->GetTimer(), CRewardsDispatcher::kInterval) << "never told";
    EXPECT_EQ(userStorage.seen, (std::vector<f32>{3.0f}));
}

// The game object makes its distributor at the boot, steps its gate in
// every frame and lets it go at the shutdown.
class GameSendDistribution : public GameFixture {};

TEST_F(GameSendDistribution, TheBootedGameOwnsOneDistributorAndStepsItEveryFrame) {
    CGame& game = Booted();
    COnlineServicesDistributor* distributor = game.GetSendDistributor();
    ASSERT_NE(distributor, nullptr);
    CUserStorageSendDelayAccessor().SetSendDelay(0.5f);
    ASSERT_FALSE(distributor->IsUserStorageDelayElapsed());
    game.Update(0.25f);
    EXPECT_FLOAT_EQ(distributor->GetUserStorageDelay(), 0.25f);
    game.Update(0.25f);
    EXPECT_TRUE(distributor->IsUserStorageDelayElapsed());
    EXPECT_EQ(game.GetSendDistributor(), distributor) << "one for the whole run";
    game.Shutdown();
    EXPECT_EQ(game.GetSendDistributor(), nullptr);
    // Gone with its subscriptions: the event reaches nothing.
    CUserStorageSendDelayAccessor().SetSendDelay(1.0f);
}

}  // namespace
