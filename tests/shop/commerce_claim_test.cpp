// A controller claim for the primary user hands that user to the commerce
// feature: the booted game over the real input system, the engine's own
// session hooks and the real feature in the registry.
#include "app/game_session_hooks.h"
#include "core/service/service_registry.h"
#include "game/game_host.h"
#include "platform/store/store.h"
#include "shop/commerce/commerce.h"
#include "shop/commerce/store_commerce.h"
#include "tests/game_object/game_input_fixture.h"

#include <memory>

namespace {

constexpr u32 kNoUser = CCommerceBase::kNoUser;

class CommerceClaim : public GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        PlatformStore::StandIn().Reset();
        m_registry = std::make_unique<ServiceRegistry>();
        if (!WithCommerce()) return;
        m_commerce = new CCommerce();
        IRegistered* feature = m_commerce;
        ASSERT_EQ(m_registry->RegisterFeature(CCommerce::kKey, &feature), 1u);
        m_commerce->Initialise(nullptr);
        ASSERT_EQ(CCommerce::Find(), m_commerce);
        ASSERT_EQ(m_commerce->GetUserId(), kNoUser);
    }
    void TearDown() override {
        AppGameSessionHooks::Uninstall();
        GameInputFixture::TearDown();
        if (m_registry) m_registry->Shutdown();
        m_registry.reset();
        PlatformStore::StandIn().Reset();
    }
    virtual bool WithCommerce() const { return true; }
    // The game booted, then the engine's hooks: the boot's own steps stay
    // with the fixture's stand-ins.
    CGame& BootedWithHooks() {
        CGame& game = Booted();
        AppGameSessionHooks::Install();
        return game;
    }
    // The user as the feature and its platform object have it.
    void ExpectUser(u32 user, const char* what) {
        EXPECT_EQ(m_commerce->GetUserId(), user) << what;
        ASSERT_NE(m_commerce->GetPlatformObject(), nullptr);
        ASSERT_NE(m_commerce->GetPlatformObject()->GetImpl(), nullptr);
        EXPECT_EQ(m_commerce->GetPlatformObject()->GetImpl()->m_userId(), user) << what;
    }

    std::unique_ptr<ServiceRegistry> m_registry;
    CCommerce* m_commerce = nullptr;
};

TEST_F(CommerceClaim, EachClaimGivesTheFeatureThePrimaryUser) {
    CGame& game = BootedWithHooks();
    CUserPorts* ports = game.GetUserPorts();
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(Guitar(1), nullptr);

    Post("EVENT_USER_SIGNED_IN", 2);
    // The sign-in's own claim of port 0 has made user 2 the buyer already
    // (see below); taken back, so the press's claim shows on its own.
    m_commerce->SetUserId(kNoUser);
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    ExpectUser(2, "a free guitar claimed for the primary user");

    // Another user's guitar makes that user primary, and the buyer. (The
    // sign-in gives port 0's guitar back to user 2, freeing the other.)
    Post("EVENT_USER_SIGNED_IN", 4);
    ExpectUser(2, "a second sign-in");
    ASSERT_TRUE(ports->AssignController(4, Guitar(1)));
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    EXPECT_EQ(game.GetPrimaryUser(), 4);
    ExpectUser(4, "claim by user 4");
}

// A sign-in claims hardware port 0's controllers for the primary user
// through the same claim, so the buyer follows it before any press.
TEST_F(CommerceClaim, ASignInsClaimOfPortZeroGivesTheFeatureThePrimaryUser) {
    CGame& game = BootedWithHooks();
    Post("EVENT_USER_SIGNED_IN", 6);
    ASSERT_EQ(game.GetPrimaryUser(), 6);
    ExpectUser(6, "the sign-in's claim");

    // A second user signing in claims nothing of user 6's: the buyer stays.
    Post("EVENT_USER_SIGNED_IN", 7);
    EXPECT_EQ(game.GetPrimaryUser(), 6);
    ExpectUser(6, "a second sign-in");
}

TEST_F(CommerceClaim, AClaimThatDoesNothingLeavesTheUser) {
    CGame& game = BootedWithHooks();
    ASSERT_NE(Guitar(0), nullptr);
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(0)), 0u);
    ExpectUser(kNoUser, "nobody to give the guitar to");

    Post("EVENT_USER_SIGNED_IN", 3);
    ASSERT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    ExpectUser(3, "claimed");
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(nullptr), 0u);
    ExpectUser(3, "no controller");
}

TEST_F(CommerceClaim, WithoutTheHooksTheFeatureKeepsItsUser) {
    CGame& game = Booted();
    Post("EVENT_USER_SIGNED_IN", 5);
    ASSERT_NE(Guitar(1), nullptr);
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    EXPECT_EQ(game.GetUserPorts()->FindUserOfController(Guitar(1)), 5u);
    ExpectUser(kNoUser, "no hooks installed");
}

class CommerceClaimWithoutTheFeature : public CommerceClaim {
protected:
    bool WithCommerce() const override { return false; }
};

TEST_F(CommerceClaimWithoutTheFeature, TheClaimStillWorks) {
    CGame& game = BootedWithHooks();
    ASSERT_EQ(CCommerce::Find(), nullptr);
    Post("EVENT_USER_SIGNED_IN", 5);
    ASSERT_NE(Guitar(1), nullptr);
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    EXPECT_EQ(game.GetUserPorts()->FindUserOfController(Guitar(1)), 5u);
}

}  // namespace
