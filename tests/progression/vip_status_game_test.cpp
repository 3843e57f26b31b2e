// The VIP status in the booted game with what the composition root
// installs: the game makes the feature under its key, a channel mode's
// gameponent starts it, and the game's teardown closes its session.
#include "app/game_features_setup.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/vip_status.h"
#include "game/session/player_services.h"
#include "online/users/user_profile_registry.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Boots the game with the application's features installed, signs in the machine's own profile and
// starts the VIP component, then checks that the session is announced as opened and that the
// game's teardown closes it once. The fixture listens for EVENT_SESSION_SET and keeps the posts
// for the VIP session. Events reach it through Dispatch, so the test pumps the event manager after
// each step before looking at the result.
struct SSessionPost {
    i32 action = -1;
    std::string session;
};

class BootedVIPStatus : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        UserProfileRegistry::Set(&users);
        users.Initialise(nullptr);
        EventManager::Instance().Dispatch();
        PodArray<u32> handles;
        users.GetActiveUsers(handles);
        ASSERT_EQ(handles.Count(), 1u) << "the machine's own profile";
        profile = handles[0];
        // Has to come before the test calls Booted(), because the feature is made while the game
        // boots.
        AppGameFeatures::Install();
        EventManager::Instance().SubscribeEx("EVENT_SESSION_SET", EventDelegate(this, &BootedVIPStatus::OnSession), 0);
    }
    void TearDown() override {
        // The delegate is rebuilt from the same object and method to match the subscription; one
        // left behind would point at a destroyed fixture.
        EventManager::Instance().Unsubscribe("EVENT_SESSION_SET", EventDelegate(this, &BootedVIPStatus::OnSession));
        AppGameFeatures::Uninstall();
        users.Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        GameFixture::TearDown();
    }
    void OnSession(u32, u32 kind, u32, uptr value) {
        // The argument is an address only when the kind says payload; otherwise it may be a plain
        // number and must not be dereferenced.
        const auto* s = (kind == kEventArgPayload && value) ? reinterpret_cast<const IObject*>(value) : nullptr;
        // static_cast checks nothing at run time, so the type has to be confirmed first.
        if (!s || !s->GetTypeInfo()->IsKindOf(CEventDataSession::s_TypeInfo.NameHash())) return;
        const auto* e = static_cast<const CEventDataSession*>(s);
        if (std::string(e->m_tSessionName.Get().c_str()) == VIPStatus::kSession)
            posts.push_back({e->m_iSessionID, VIPStatus::kSession});
    }
    CUserProfileRegistry users{SOnlineUsers::DeviceOnlyQueries(), &EventManager::Instance()};
    u32 profile = CPlayerServices::kNoUser;
    std::vector<SSessionPost> posts;
};

TEST_F(BootedVIPStatus, TheGameMakesTheFeatureAndItsTeardownClosesTheStartedSession) {
    CGame& game = Booted();
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(profile));
    EventManager::Instance().Dispatch();
    ASSERT_EQ(CPlayerServices::Get().GetPrimaryUser(), profile);
    VIPStatus* vip = VIPStatus::Find();
    ASSERT_NE(vip, nullptr) << "made at boot under its key";
    EXPECT_FALSE(vip->IsStarted());

    // The parameters are not loaded: the start cannot read yet, but it
    // announces the session for the signed-in user.
    CGameponentVIP component;
    component.Initialise(nullptr);
    EventManager::Instance().Dispatch();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().action, 0) << "opened";
    component.Shutdown();
    // Drops the opening post, so the count below covers only what is delivered from here on.
    posts.clear();

    game.Shutdown();
    EventManager::Instance().Dispatch();
    ASSERT_EQ(posts.size(), 1u) << "closed once";
    EXPECT_EQ(posts[0].action, 1);
}

}  // namespace
