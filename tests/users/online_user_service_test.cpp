// The online ids of the device's users: the real user registry signs the
// local profile in and out through the events, the online processor in a
// real registry says which account is connected, and the players' services
// answer through the online layer's query.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/session/player_services.h"
#include "online/features/online_features.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;

bool DeviceName(CString& out) {
    out.Assign("studio-pc");
    return true;
}

class OnlineUsers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        queries.deviceName = &DeviceName;
        profiles = std::make_unique<CUserProfileRegistry>(queries, &EventManager::Instance());
        UserProfileRegistry::Set(profiles.get());
        IRegistered* r = processor = new CorventProcessor();
        ASSERT_EQ(registry.RegisterService(CorventProcessor::kKey, &r), 1u);
        r = service = new OnlineUserService();
        ASSERT_EQ(registry.RegisterService(OnlineUserService::kKey, &r), 1u);
    }
    void TearDown() override {
        service->Shutdown();
        registry.Shutdown();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
        EventManager::Instance().Shutdown();
    }
    void Connected(bool online, bool connecting, u64 account) {
        processor->SetConnectionState(online, false, true);
        processor->SetConnecting(connecting);
        processor->SetAuthenticatedAccountId(account);
    }
    u32 LocalHandle() const {
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        return handles.Count() ? handles[0] : 0;
    }
    static void Deliver() { EventManager::Instance().Dispatch(); }

    SLocalIdentityQueries queries;
    std::unique_ptr<CUserProfileRegistry> profiles;
    ServiceRegistry registry;
    CorventProcessor* processor = nullptr;
    OnlineUserService* service = nullptr;
};

}  // namespace

TEST_F(OnlineUsers, AtStartASignedInProfileGetsTheConnectedAccountOnlyWhenOneIsConnected) {
    const struct {
        bool online, connecting;
        u64 account;
        u64 expected;
    } cases[] = {
        {true, false, kAccount, kAccount},
        {false, false, kAccount, 0},  // not online
        {true, true, kAccount, 0},    // still connecting
        {true, false, 0, 0},          // nobody authenticated
    };
    profiles->Initialise(nullptr);
    Deliver();
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Connected(c.online, c.connecting, c.account);
        OnlineUserService fresh;
        EXPECT_EQ(fresh.GetUserID(OnlineUserService::kPlaceholderHandle), u64(OnlineUserService::kPlaceholderHandle))
            << "a fresh service holds its placeholder";
        EXPECT_EQ(fresh.GetUserID(handle), 0u);
        fresh.Initialise(nullptr);
        EXPECT_EQ(fresh.GetUserID(handle), c.expected);
        EXPECT_EQ(fresh.GetUserCount(), c.expected ? 2u : 1u) << "a profile without an account is not added";
        fresh.Shutdown();
        EXPECT_EQ(fresh.GetUserCount(), 0u);
        EXPECT_EQ(fresh.GetUserID(OnlineUserService::kPlaceholderHandle), 0u);
    }
}

TEST_F(OnlineUsers, SignInsSignOutsAndTheServiceBecomingReadyKeepTheTableAndThePlayersSeeIt) {
    OnlineUserService::InstallPlayerQuery();
    CPlayerServices players;
    service->Initialise(nullptr);
    Connected(false, false, 0);
    profiles->Initialise(nullptr);
    Deliver();
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(service->GetUserCount(), 2u) << "signed in before the service was connected";
    EXPECT_EQ(service->GetUserID(handle), 0u);
    EXPECT_EQ(players.GetOnlineUserId(handle), 0u);

    // The connection comes up: the ready event gives the entry its account.
    Connected(true, false, kAccount);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 2u) << "the entry is refreshed, not added again";
    EXPECT_EQ(service->GetUserID(handle), kAccount);
    EXPECT_EQ(players.GetOnlineUserId(handle), kAccount);
    EXPECT_EQ(players.GetOnlineUserId(handle + 1), 0u) << "another user has none";

    // A sign-in of a handle the profiles do not know is ignored.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(handle + 1));
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 2u);

    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNING_OUT"), 0, uptr(handle));
    Deliver();
    EXPECT_EQ(service->GetUserID(handle), 0u) << "signed out";
    EXPECT_EQ(players.GetOnlineUserId(handle), 0u);
    EXPECT_EQ(service->GetUserCount(), 1u) << "the placeholder stays";

    // The registry's own sign-out, then its sign-in again of the local
    // profile, which takes the connected account.
    profiles->SignOutUser(handle);
    profiles->Update(0.0f);
    profiles->Update(0.0f);
    Deliver();
    ASSERT_NE(LocalHandle(), 0u);
    EXPECT_EQ(service->GetUserID(LocalHandle()), kAccount);

    // Shut down, it listens no more and holds nobody.
    service->Shutdown();
    Connected(true, false, kAccount);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 0u) << "no longer listening";
}
