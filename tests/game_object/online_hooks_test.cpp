// What the booted game object does for the online layer: the friends list
// follows the activated user, the online processor hears it is ready, and
// the stream cache's device is handed out while it is mounted.
#include "tests/game_object/game_fixture.h"

#include "app/game_features_setup.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "game/services/game_storage.h"
#include "online/features/online_features.h"
#include "storage/cache/cache_device.h"

#include <vector>

namespace {
struct SUserEvents {
    std::vector<uptr> activated;
    void On(u32, u32, u32, uptr value) { activated.push_back(value); }
    EventDelegate Delegate() { return EventDelegate(this, &SUserEvents::On); }
};

// A held request that says when its last holder lets it go.
class CTrackedRequest final : public CRefCounted {
public:
    explicit CTrackedRequest(bool& gone) : m_bGone(gone) {}
    ~CTrackedRequest() override { m_bGone = true; }

private:
    bool& m_bGone;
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
    friends->SetListOption(5);
    ASSERT_EQ(friends->GetListOption(), 5u);

    game.GetActiveUser().SetActiveUser(41);
    events.Dispatch();
    EXPECT_EQ(user.activated, std::vector<uptr>{41});
    EXPECT_EQ(friends->GetLocalUser(), 41u);
    EXPECT_EQ(friends->GetListOption(), 0u);

    // Another user takes over the list the same way.
    game.GetActiveUser().SetActiveUser(9);
    events.Dispatch();
    EXPECT_EQ(user.activated, (std::vector<uptr>{41, 9}));
    EXPECT_EQ(friends->GetLocalUser(), 9u);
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

TEST_F(GameOnlineHooks, TheReadyOnlineProcessorLetsItsPendingRequestGoAndIsMarkedReady) {
    CGame& game = Booted();
    Install();
    // No processor yet: nothing to tell.
    game.OnOnlineProcessorReady();
    CorventProcessor* processor = Add<CorventProcessor>(true);
    ASSERT_NE(processor, nullptr);

    struct SCase {
        bool pending;
    } const cases[] = {{true}, {false}};
    for (const SCase& c : cases) {
        bool gone = false;
        processor->m_bReady = 0;
        if (c.pending) processor->SetPendingRequest(Pointer<CRefCounted>(new CTrackedRequest(gone)));
        ASSERT_EQ(processor->HasPendingRequest(), c.pending);
        game.OnOnlineProcessorReady();
        EXPECT_FALSE(processor->HasPendingRequest()) << c.pending;
        EXPECT_EQ(gone, c.pending);
        EXPECT_EQ(processor->m_bReady, 1) << c.pending;
    }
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
