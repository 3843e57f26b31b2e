// The guide unlocks over the real event manager and the score telemetry
// interface; the telemetry layer is a recorder of the test's own so that
// the session calls and their order show.
#include "channel/session/guide_unlocks.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/session/player_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the telemetry calls that the guide unlocks make, and checks how feature flags travel
// between the flag array and the published items. Start opens a session and brings published bits
// into the flags, saving or ending writes flags back to the items, and ending also closes the
// session. The fixture installs a recorder and a player service with a fixed user, so the expected
// log lines can be written out in full. Save events are counted after a dispatch.
class CRecordingTelemetry final : public IScoreTelemetry {
public:
    void PostSessionData(u32 user, const char* session, const char* sub, u32 end) override {
        calls.push_back("data " + std::to_string(user) + " " + session + " [" + sub + "] " + std::to_string(end));
    }
    void OpenSession(u32 user, const char* session) override {
        calls.push_back("open " + std::to_string(user) + " " + session);
    }
    void CloseSession(u32 user, const char* session) override {
        calls.push_back("close " + std::to_string(user) + " " + session);
    }
    // Registering and unregistering arrive through the same call; the last argument sorts the
    // names into two lists, each in order of arrival.
    void ItemRegistered(u32, const char*, const char* name, bool registered) override {
        (registered ? registeredNames : unregisteredNames).push_back(name);
    }
    void* CreateSessionContext(u32 user, const char* session, const char*) override {
        calls.push_back("context " + std::to_string(user) + " " + session);
        return &context;
    }
    // Logs a release just when the pointer handed out by CreateSessionContext comes back, so
    // releasing a wrong context leaves the expected line out of the log.
    void ReleaseSessionContext(void* c) override {
        if (c == &context) calls.push_back("release");
    }
    int context = 0;
    std::vector<std::string> calls;
    std::vector<std::string> registeredNames, unregisteredNames;
};

class CTestPlayers final : public CPlayerServices {
public:
    u32 GetPrimaryUser() override { return user; }
    // The tests spell this number out in their expected log lines and in the sign-out that must
    // end the session.
    u32 user = 3;
};

// Counts deliveries of the save event, not posts, so the queue has to be dispatched before count
// is read.
struct SSaves {
    u32 count = 0;
    void On(u32, u32, u32, uptr) { ++count; }
};

class GuideUnlocks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager::Instance().Subscribe(CQBTVGuideUnlocks::kSaveEvent, EventDelegate(&saves, &SSaves::On));
        CPlayerServices::Install(&players);
        IScoreTelemetry::Install(&telemetry);
    }
    void TearDown() override {
        // Destroyed while the recorder and the player service are still installed, because the
        // destructor reports unregistered items. The save subscription holds the address of saves
        // and must go before the fixture does.
        unlocks.reset();
        IScoreTelemetry::Install(nullptr);
        CPlayerServices::Install(nullptr);
        EventManager::Instance().Unsubscribe(CQBTVGuideUnlocks::kSaveEvent, EventDelegate(&saves, &SSaves::On));
        EventManager::Instance().Dispatch();
    }
    // Dispatches first, so a save posted just before the call is included. The count runs on over
    // the whole test.
    u32 Saves() {
        EventManager::Instance().Dispatch();
        return saves.count;
    }
    CQBTVGuideUnlocks& U() { return *unlocks; }

    CRecordingTelemetry telemetry;
    CTestPlayers players;
    SSaves saves;
    // Built with the fixture, before SetUp has installed the telemetry, so the object must look
    // the layer up later than in its constructor for the recorder to see anything. Declared last,
    // it is also the first member to be destroyed.
    std::unique_ptr<CQBTVGuideUnlocks> unlocks = std::make_unique<CQBTVGuideUnlocks>();
};

// The context is created for the opening data and released straight after it. The final 0 in the
// data line marks a session that is starting; End sends 1.
TEST_F(GuideUnlocks, StartOpensTheSessionAndRegistersTheSixteenItemsInOrder) {
    U().Start();
    EXPECT_TRUE(U().IsActive());
    const std::vector<std::string> expected = {"open 3 SESSION_QBTV_GUIDE", "context 3 SESSION_QBTV_GUIDE",
                                               "data 3 SESSION_QBTV_GUIDE [] 0", "release"};
    EXPECT_EQ(telemetry.calls, expected);
    ASSERT_EQ(telemetry.registeredNames.size(), 16u);
    EXPECT_EQ(telemetry.registeredNames.front(), "TELEMETRY_QBTV_GUIDE_UNLOCK_STORE_SIDE");
    EXPECT_EQ(telemetry.registeredNames[6], "TELEMETRY_QBTV_GUIDE_UNLOCK_VANTA_POWER");
    EXPECT_EQ(telemetry.registeredNames.back(), "TELEMETRY_QBTV_GUIDE_UNLOCK_RIVALS_ARENA");
    for (u32 k = 0; k < CQBTVGuideUnlocks::kFeatures; ++k)
        EXPECT_EQ(telemetry.registeredNames[k], CQBTVGuideUnlocks::kItemNames[k]);
}

TEST_F(GuideUnlocks, SaveGuideUnlocksPublishesTheFlagsAsBitsAndPostsTheSaveEvent) {
    U().Start();
    // Flag b adds 1 << b to the item's value: flags 1, 0, 1 give 1 + 4 = 5, and 1, 1, 1 give 7.
    struct SCase {
        u32 feature;
        u8 flags[3];
        u32 value;
    } cases[] = {{0, {1, 0, 0}, 1}, {5, {0, 1, 0}, 2}, {9, {0, 0, 1}, 4}, {15, {1, 1, 1}, 7}, {7, {1, 0, 1}, 5}};
    for (const SCase& c : cases)
        for (u32 b = 0; b < 3; ++b) U().Flag(c.feature, b) = c.flags[b];
    EXPECT_EQ(U().GetItemValue(0), 0u) << "the menus' writes wait for a save";
    U().SaveGuideUnlocks();
    for (const SCase& c : cases) EXPECT_EQ(U().GetItemValue(c.feature), c.value) << c.feature;
    EXPECT_EQ(U().GetItemValue(1), 0u);
    EXPECT_EQ(Saves(), 1u);
}

TEST_F(GuideUnlocks, EndSavesClosesTheSessionAndClearsTheFlags) {
    U().Start();
    U().Flag(2, 1) = 1;
    // Drops what Start logged, so the comparison below covers the calls made by End alone.
    telemetry.calls.clear();
    U().End();
    EXPECT_FALSE(U().IsActive());
    EXPECT_EQ(Saves(), 1u);
    const std::vector<std::string> expected = {"data 3 SESSION_QBTV_GUIDE [] 1", "close 3 SESSION_QBTV_GUIDE"};
    EXPECT_EQ(telemetry.calls, expected);
    EXPECT_EQ(telemetry.unregisteredNames.size(), 16u);
    for (u32 i = 0; i < sizeof U().m_abFlags; ++i) EXPECT_EQ(U().m_abFlags[i], 0u) << i;
    // Flag 1 of feature 2 is worth 2. The item still has it although the flags are zero, so End
    // must publish before it clears.
    EXPECT_EQ(U().GetItemValue(2), 2u) << "the item keeps what End published";
}

TEST_F(GuideUnlocks, AClearedFlagComesBackAtTheNextMergeOnlyWhenTheClearWasNeverPublished) {
    U().Start();
    U().Flag(4, 0) = 1;
    U().Flag(4, 2) = 1;
    U().SaveGuideUnlocks();
    ASSERT_EQ(U().GetItemValue(4), 5u);
    // The item holds 1 + 4 = 5 here. Clearing flag 0 leaves the item alone, and Merge adds the
    // item's bits back, so flag 0 returns. Clearing flag 2 and publishing writes 1, after which
    // Merge has no bit 2 to restore.
    U().Flag(4, 0) = 0;
    U().Merge();
    EXPECT_EQ(U().Flag(4, 0), 1u) << "the item still had its bit";
    U().Flag(4, 2) = 0;
    U().Publish();
    U().Merge();
    EXPECT_EQ(U().Flag(4, 2), 0u) << "the clear was published";
    EXPECT_EQ(U().Flag(4, 0), 1u);
    // Across End and Start the published bits come back.
    U().End();
    U().Start();
    EXPECT_EQ(U().Flag(4, 0), 1u);
    EXPECT_EQ(U().Flag(4, 2), 0u);
}

TEST_F(GuideUnlocks, EndWithoutStartAndASecondStartChangeNothing) {
    // Set without a session, so the test can tell that End did nothing at all: a real end would
    // have cleared the flag and posted a save.
    U().Flag(1, 1) = 1;
    U().End();
    EXPECT_TRUE(telemetry.calls.empty());
    EXPECT_EQ(Saves(), 0u);
    EXPECT_EQ(U().Flag(1, 1), 1u);
    U().Start();
    const size_t calls = telemetry.calls.size();
    U().Start();
    EXPECT_EQ(telemetry.calls.size(), calls);
    EXPECT_EQ(telemetry.registeredNames.size(), 16u);
}

TEST_F(GuideUnlocks, OnlyTheCurrentUsersSignOutEndsTheSession) {
    U().Start();
    // The last argument carries the user who signs out. The other three are the same in both
    // calls, so 7 against 3 is what makes the difference.
    U().OnUserSigningOut(0, 1, 0, uptr(7));
    EXPECT_TRUE(U().IsActive()) << "another user";
    EXPECT_EQ(Saves(), 0u);
    U().OnUserSigningOut(0, 1, 0, uptr(3));
    EXPECT_FALSE(U().IsActive());
    EXPECT_EQ(Saves(), 1u);
}

TEST_F(GuideUnlocks, TheDestructorUnregistersEveryItem) {
    U().Start();
    // No End comes before this, so the sixteen names come from the destructor itself.
    unlocks.reset();
    EXPECT_EQ(telemetry.unregisteredNames.size(), 16u);
}

TEST_F(GuideUnlocks, WithoutATelemetryLayerTheFlagsStillRoundTripThroughTheItems) {
    // Takes out the recorder that SetUp installed. The flag must come back from the item's stored
    // value, 1, as there is no layer to report to or read from.
    IScoreTelemetry::Install(nullptr);
    U().Start();
    U().Flag(11, 0) = 1;
    U().End();
    U().Start();
    EXPECT_EQ(U().Flag(11, 0), 1u);
    EXPECT_EQ(U().GetItemValue(11), 1u);
}

}  // namespace
