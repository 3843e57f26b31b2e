// What the booted game object does for the online layer: the friends list
// follows the activated user, the online processor hears it is ready (and
// connects: its attempt made against the online rig's servers), and the
// stream cache's device is handed out while it is mounted.
#include "tests/game_object/game_fixture.h"

#include "app/game_features_setup.h"
#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "game/services/game_storage.h"
#include "online/corvent_processor.h"
#include "online/clients/friends.h"
#include "online/features/online_features.h"
#include "online/users/user_profile_registry.h"
#include "storage/cache/cache_device.h"
#include "tests/support/online_rig.h"

#include <vector>

namespace {
struct SUserEvents {
    std::vector<uptr> activated;
    void On(u32, u32, u32, uptr value) { activated.push_back(value); }
    EventDelegate Delegate() { return EventDelegate(this, &SUserEvents::On); }
};

class GameOnlineHooks : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Platform::SetDocumentsPath(m_dir.c_str());
        events.Subscribe("EVENT_SINGLEACTIVEUSER_ACTIVATED", user.Delegate());
    }
    void TearDown() override {
        events.Unsubscribe("EVENT_SINGLEACTIVEUSER_ACTIVATED", user.Delegate());
        GameFixture::TearDown();
        if (installed) AppGameFeatures::Uninstall();
        Platform::SetDocumentsPath(nullptr);
    }
    // Registered with the booted game's registry, which owns it.
    template <typename T>
    T* Add(bool service) {
        ServiceRegistry* registry = ServiceRegistry::Instance();
        if (!registry) return nullptr;
        T* object = new T();
        IRegistered* r = object;
        const u32 added = service ? registry->RegisterService(T::kKey, &r) : registry->RegisterFeature(T::kKey, &r);
        if (!added) {
            delete object;
            return nullptr;
        }
        return object;
    }
    // The composition root's links, as the application installs them.
    void Install() {
        AppGameFeatures::Install();
        installed = true;
    }
    EventManager& events = EventManager::Instance();
    SUserEvents user;
    bool installed = false;
};
}  // namespace

TEST_F(GameOnlineHooks, AnActivatedUserIsAnnouncedAndBecomesTheFriendsListsLocalUser) {
    CGame& game = Booted();
    Install();
    Friends* friends = Add<Friends>(false);
    ASSERT_NE(friends, nullptr);
    ASSERT_FALSE(friends->GetResolver().IsRefreshRequested());

    game.GetActiveUser().SetActiveUser(41);
    events.Dispatch();
    EXPECT_EQ(user.activated, std::vector<uptr>{41});
    EXPECT_EQ(friends->GetLocalUser(), 41u);
    EXPECT_TRUE(friends->GetResolver().IsRefreshRequested()) << "the new user's list is asked for";

    // Another user takes over the list the same way.
    game.GetActiveUser().SetActiveUser(9);
    events.Dispatch();
    EXPECT_EQ(user.activated, (std::vector<uptr>{41, 9}));
    EXPECT_EQ(friends->GetLocalUser(), 9u);
}

// As in the application: the profile registry signs its user in after the
// boot, and the game's single active user follows it in and out.
TEST_F(GameOnlineHooks, AUserSigningInAfterTheBootIsActivatedAndTheFriendsListsLocalUser) {
    CUserProfileRegistry profiles({}, &events);
    UserProfileRegistry::Set(&profiles);
    CGame& game = Booted();
    Install();
    Friends* friends = Add<Friends>(false);
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(game.GetActiveUser().GetActiveUser(), SingleActiveUser::kNoUser);
    profiles.Initialise(nullptr);  // the device's own profile signs in
    events.Dispatch();
    PodArray<u32> handles;
    profiles.GetActiveUsers(handles);
    ASSERT_EQ(handles.Count(), 1u);
    const u32 signedIn = handles[0];
    EXPECT_EQ(u32(game.GetPrimaryUser()), signedIn);
    EXPECT_EQ(game.GetActiveUser().GetActiveUser(), signedIn);
    EXPECT_EQ(user.activated, std::vector<uptr>{signedIn});
    EXPECT_EQ(friends->GetLocalUser(), signedIn);
    profiles.Shutdown();  // signs it out
    events.Dispatch();
    EXPECT_EQ(game.GetActiveUser().GetActiveUser(), SingleActiveUser::kNoUser);
    UserProfileRegistry::Set(nullptr);
}

TEST_F(GameOnlineHooks, WithoutARegistryTheActivationIsOnlyAnnounced) {
    Install();
    ASSERT_FALSE(ServiceRegistry::Exists());
    CGameUserActivationHook hook;
    hook.SetActiveUser(3);
    events.Dispatch();
    EXPECT_EQ(user.activated, std::vector<uptr>{3});
    EXPECT_EQ(hook.GetActiveUser(), 3u);
}

// Told it is ready, the processor is enabled for online use (an offline
// mark would first be let go through a disconnect; nothing on this platform
// sets one), and its next update starts the attempt.
TEST_F(GameOnlineHooks, TheReadyOnlineProcessorIsEnabledForOnlineUseAndItsAttemptStarts) {
    CGame& game = Booted();
    Install();
    // No processor yet: nothing to tell.
    game.OnOnlineProcessorReady();
    ASSERT_NE(ServiceRegistry::Instance(), nullptr);
    onlinerig::COnlineRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(*ServiceRegistry::Instance()));
    CorventProcessor* processor = rig.processor();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->IsOnlineEnabled(), 0u);
    u32 shutdowns = 0;
    struct SCount {
        u32* n;
        void On(u32, u32, u32, uptr) { ++*n; }
    } count{&shutdowns};
    events.Subscribe("EVENT_CORVENT_SHUTDOWN_STARTED", EventDelegate(&count, &SCount::On));

    game.OnOnlineProcessorReady();
    EXPECT_EQ(processor->IsOnlineEnabled(), 1u);
    EXPECT_EQ(processor->GetOfflineFlag(), 0u);
    EXPECT_EQ(shutdowns, 0u) << "nothing to let go";
    rig.Pump();
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kPrepareNet)) << "the first update starts the attempt";
    // Told again: still enabled, and the attempt goes on undisturbed.
    game.OnOnlineProcessorReady();
    EXPECT_EQ(processor->IsOnlineEnabled(), 1u);
    EXPECT_EQ(shutdowns, 0u);
    EXPECT_TRUE(processor->IsConnecting());
    events.Unsubscribe("EVENT_CORVENT_SHUTDOWN_STARTED", EventDelegate(&count, &SCount::On));
}

TEST_F(GameOnlineHooks, TheCacheDeviceIsTheMountedStreamCacheAndNoneOnceUnmounted) {
    CGame& game = Booted();
    const u32 id = CGameStorage::GetStreamCacheMountId();
    ASSERT_GE(id, 1u);
    Pointer<CCacheStorageDevice> device;
    game.GetCacheDevice(device);
    ASSERT_TRUE(device);
    EXPECT_EQ(device.Get(), m_fsm->FindById(id).Get());
    EXPECT_EQ(game.GetCacheDeviceStatus(), 1u);
    device.Reset();

    GameStorage::Shutdown();
    game.GetCacheDevice(device);
    EXPECT_FALSE(device);
    EXPECT_EQ(game.GetCacheDeviceStatus(), 0u);
}

#include "game/config/config_overrides.h"
#include "shell/platform_info.h"
#include "tests/support/session_hooks.h"

#include <map>
#include <string>

namespace {
// The user defaults and the build kind as the shell would answer them.
class CSignInHooks final : public CTestSessionHooks {
public:
    i32 GetUserDefaultInt(const char* key) override {
        auto it = defaults.find(key);
        return it == defaults.end() ? 0 : it->second;
    }
    bool IsEnterpriseBuild() override { return enterprise; }
    std::map<std::string, i32> defaults;
    bool enterprise = false;
};
}  // namespace

// Sign-in is refused after attempts that never succeeded, whatever the
// configuration says; otherwise it follows "UseGameCenter" outside an
// enterprise build. The boot asks it: when allowed the online processor is
// told it is ready.
TEST_F(GameOnlineHooks, GameCenterSignInFollowsThePastAttemptsTheConfigurationAndTheBuild) {
    Install();
    CSignInHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    const struct {
        i32 attempted, succeeded;
        const char* useGameCenter;
        bool enterprise, allowed;
    } cases[] = {
        {0, 0, "UseGameCenter=1", false, true},  {1, 0, "UseGameCenter=1", false, false},
        {1, 1, "UseGameCenter=1", false, true},  {0, 1, "UseGameCenter=1", false, true},
        {0, 0, "UseGameCenter=0", false, false}, {1, 1, "UseGameCenter=0", false, false},
        {0, 0, "UseGameCenter=1", true, false},
    };
    const bool platformEnterprise = Platform::IsEnterpriseBuild();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.useGameCenter) + " attempted " + std::to_string(c.attempted) + " succeeded " +
                     std::to_string(c.succeeded) + (c.enterprise ? " enterprise" : ""));
        std::string error;
        ConfigOverrides::Clear();
        ASSERT_TRUE(ConfigOverrides::Add(c.useGameCenter, error)) << error;
        GameConfig::Destroy();
        hooks.defaults = {{"attemptedGCAuthAtLeastOnce", c.attempted}, {"previouslyAuthedWithGC", c.succeeded}};
        hooks.enterprise = c.enterprise;
        CGame& game = Booted();
        EXPECT_EQ(IsGameCenterSignInAllowed(), c.allowed);
        CorventProcessor* processor = CorventProcessor::Find();
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->IsOnlineEnabled(), (c.allowed || platformEnterprise) ? 1u : 0u);
        game.Shutdown();
        m_game.Reset();
    }
    ConfigOverrides::Clear();
}
