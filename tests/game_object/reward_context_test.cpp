// The track-rewards telemetry context that the primary user's reward system
// opens once, against the booted game's primary user.
#include "game/rules/player_reward_system.h"
#include "game/session/players.h"
#include "tests/game_object/game_fixture.h"

#include <string>
#include <vector>

namespace {

// Keeps the session calls the reward system makes, in order.
class CSessionJournal final : public IScoreTelemetry {
public:
    // The sub-session goes in quotes so that the entry shows where it begins and ends. User 2 with
    // end 1 is noted as "data 2", the session, the quoted sub and then "1".
    void PostSessionData(u32 user, const char* session, const char* sub, u32 end) override {
        calls.push_back("data " + std::to_string(user) + " " + session + " '" + sub + "' " + std::to_string(end));
    }
    void OpenSession(u32 user, const char* session) override {
        calls.push_back("open " + std::to_string(user) + " " + session);
    }
    void CloseSession(u32 user, const char* session) override {
        calls.push_back("close " + std::to_string(user) + " " + session);
    }
    void ItemRegistered(u32 user, const char* session, const char* name, bool on) override {
        calls.push_back(std::string(on ? "item " : "item off ") + std::to_string(user) + " " + session + " " + name);
    }
    void* CreateSessionContext(u32 user, const char* session, const char* sub) override {
        calls.push_back("context " + std::to_string(user) + " " + session + " '" + sub + "'");
        // Only the address matters: it is the token that ReleaseSessionContext compares, and the
        // int behind it is never read.
        return &context;
    }
    void ReleaseSessionContext(void* c) override {
        calls.push_back(c == &context ? "release context" : "release another context");
    }
    std::vector<std::string> calls;
    int context = 0;
};

class RewardContext : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        IScoreTelemetry::Install(&journal);
    }
    void TearDown() override {
        // The journal is a member of the fixture, so the installed pointer has to go before the
        // fixture does. Clearing it first also keeps calls made during the base teardown out of
        // the journal.
        IScoreTelemetry::Install(nullptr);
        GameFixture::TearDown();
    }
    void SignIn(u32 user) {
        // Posting only queues the event; the dispatch delivers it, so the primary user is set by
        // the time this returns.
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{1, 0, user});
        EventManager::Instance().Dispatch();
    }
    CSessionJournal journal;
};

TEST_F(RewardContext, ThePrimaryUsersSystemOpensTheContextOnceAndOthersOpenNone) {
    CGame& game = Booted();
    SignIn(2);
    ASSERT_EQ(game.GetPrimaryUser(), 2);

    CPlayer other(false);
    other.AddComponent(new CPlayerDataUserID(&other, 4, 4, 40));
    // Constructing the system is what would open the context. This player's user is 4 while the
    // primary is 2, so not even the first data call may appear.
    CPlayerRewardSystem theirs(&other);
    EXPECT_FALSE(theirs.HasTrackRewardsContext());
    EXPECT_TRUE(journal.calls.empty());

    CPlayer primary(false);
    primary.AddComponent(new CPlayerDataUserID(&primary, 2, 2, 20));
    CPlayerRewardSystem rewards(&primary);
    EXPECT_TRUE(rewards.HasTrackRewardsContext());
    // All five calls come from the constructor, and their order counts: the context is released
    // only after the item has been registered.
    const std::vector<std::string> expected = {
        "data 2 SESSION_TRACK_REWARDS '' 1",
        "open 2 SESSION_TRACK_REWARDS",
        "context 2 SESSION_TRACK_REWARDS ''",
        "item 2 SESSION_TRACK_REWARDS TELEMETRY_LAST_TRACK_REWARDS_PRIMARY_INSTRUMENT",
        "release context",
    };
    EXPECT_EQ(journal.calls, expected);
    EXPECT_TRUE(rewards.Telemetry().IsRegistered());
    // No instrument was chosen in this test, so this is the value the telemetry starts with.
    EXPECT_EQ(rewards.Telemetry().Get(), RewardInstrument::kGuitar);
    EXPECT_STREQ(rewards.Telemetry().GetValueName(), "Guitar");

    // Once per reward system.
    rewards.OpenTrackRewardsContext();
    // The constructor has already opened the context, so the explicit call must leave the count at
    // five.
    EXPECT_EQ(journal.calls.size(), expected.size());
    game.Shutdown();
}

}  // namespace
