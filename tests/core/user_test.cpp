#include "core/event/event_manager.h"
#include "core/user/single_active_user.h"
#include "core/user/user_profile_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands out whatever list a test assigns to active. Order counts, because the first entry is the
// primary user.
class CUsers : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    void GetActiveUsers(PodArray<u32>& out) const override {
        for (u32 h : active)
            out.PushBack(h);
    }
    std::vector<u32> active;
};

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(events.Init(nullptr));
        events.Subscribe("EVENT_SINGLEACTIVEUSER_ACTIVATED", EventDelegate(this, &UserTest::OnActivated));
        events.Subscribe("EVENT_SINGLEACTIVEUSER_DEACTIVATED", EventDelegate(this, &UserTest::OnDeactivated));
        UserProfileRegistry::Set(&users);
    }
    // The registry pointer is global and users dies with the fixture, so it is withdrawn here.
    void TearDown() override { UserProfileRegistry::Set(nullptr); }
    void OnActivated(u32, u32 kind, u32 reserved, uptr value) {
        EXPECT_EQ(kind, 1u);
        EXPECT_EQ(reserved, 0u);
        log.push_back("+" + std::to_string(value));
    }
    void OnDeactivated(u32, u32 kind, u32, uptr value) {
        EXPECT_EQ(kind, 1u);
        log.push_back("-" + std::to_string(value));
    }
    EventManager events;
    CUsers users;
    std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(UserTest, ChangesPostDeactivationThenActivation) {
    SingleActiveUser u(&events);
    u.SetActiveUser(3);
    u.SetActiveUser(3);  // same handle: nothing
    EXPECT_EQ(log, (Lines{"+3"}));
    u.SetActiveUser(5);
    EXPECT_EQ(log, (Lines{"+3", "-3", "+5"}));
    // Moving to kNoUser posts only the deactivation, as there is nobody to activate.
    u.SetActiveUser(SingleActiveUser::kNoUser);
    EXPECT_EQ(log, (Lines{"+3", "-3", "+5", "-5"}));
    EXPECT_EQ(u.GetActiveUser(), SingleActiveUser::kNoUser);
}

TEST_F(UserTest, UpdateFollowsThePrimaryUser) {
    SingleActiveUser u(&events);
    u.Update();
    EXPECT_TRUE(log.empty());
    users.active = {7, 8};
    u.Update();
    EXPECT_EQ(log, (Lines{"+7"}));
    users.active = {7, 9};  // the second user changes: nothing
    u.Update();
    EXPECT_EQ(log, (Lines{"+7"}));
    // An empty list means no primary user, so the next Update deactivates 7.
    users.active.clear();
    u.Update();
    EXPECT_EQ(log, (Lines{"+7", "-7"}));
}

TEST_F(UserTest, DestructionDeactivatesOnlyAnActiveUser) {
    { SingleActiveUser never(&events); }
    EXPECT_TRUE(log.empty());
    {
        SingleActiveUser u(&events);
        u.SetActiveUser(4);
    }
    EXPECT_EQ(log, (Lines{"+4", "-4"}));
}
