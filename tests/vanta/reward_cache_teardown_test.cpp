// Destroying a reward cache element removes exactly the listeners it added,
// with or without the game data around.
#include "game/rules/reward_cache.h"

#include "core/event/event_manager.h"
#include "game/services/game_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Compares listener counts around the life of each reward cache element. A table gives every kind
// a factory, its events and the two posts that drive it; one loop then creates, exercises and
// deletes an element while a second one of the same kind stays alive. The other test covers the
// link to the game data's delegate list, destroying the element before the game data and then
// after it. The event manager is shared by the whole process, so counts are compared with a value
// taken just before, not with zero.
class RewardCacheTeardown : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    // The argument carries no payload, so the elements react here to the event's name alone.
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), SEventArg{}); }
    static u32 Listeners(const char* name) { return EventManager::Instance().ListenerCount(name); }
};

// One row per kind of element. The events list must include the request as well, because the check
// on the surviving element relies on its being posted a second time by the final loop.
struct SKindCase {
    const char* kind;
    std::function<CRewardCacheKind*()> make;
    std::vector<const char*> events;
    const char* request;  // posted once: the element sends its request
    const char* answer;   // posted once: the element caches it (null: none)
};

TEST_F(RewardCacheTeardown, EachKindListensWhileItLivesAndDestroyingItRemovesExactlyItsListeners) {
    const SKindCase cases[] = {
        {"end-of-song XP", [] { return new CRewardCacheElementEndOfSongXp(); },
         {"EVENT_REWARD_REQUESTED_END_OF_SONG_XP", "EVENT_REWARD_NOTIFICATION_XP_UPDATE"},
         "EVENT_REWARD_REQUESTED_END_OF_SONG_XP", "EVENT_REWARD_NOTIFICATION_XP_UPDATE"},
        {"end-of-song coins", [] { return new CRewardCacheElementEndOfSongCoins(); },
         {"EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", "EVENT_REWARD_NOTIFICATION_COINS_UPDATE"},
         "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", "EVENT_REWARD_NOTIFICATION_COINS_UPDATE"},
        {"premium song end", [] { return new CRewardCacheElementPremiumSongEnd(); },
         {"EVENT_REWARD_REQUESTED_END_OF_PREMIUM_SONG"}, "EVENT_REWARD_REQUESTED_END_OF_PREMIUM_SONG", nullptr},
        {"premium show", [] { return new CRewardCacheElementPremiumShow(); },
         {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW"},
         "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK"},
        {"VIP pack", [] { return new CRewardCacheElementVipPack(); }, {"EVENT_REWARD_REQUESTED_OPEN_VIP_PACK"},
         "EVENT_REWARD_REQUESTED_OPEN_VIP_PACK", nullptr},
        {"rivals arena", [] { return new CRewardCacheElementRivalsArena(); },
         {"EVENT_RIVALS_LOCAL_PLAYER_INACTIVE", "EVENT_RIVALS_RESULTS_READY", "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED",
          "EVENT_RIVALS_PAIRED", "EVENT_RIVALS_ARENA_STOPPED", "EVENT_RIVALS_ARENA_STARTED"},
         "EVENT_RIVALS_ARENA_STARTED", "EVENT_RIVALS_RESULTS_READY"},
    };
    for (const SKindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Another element of the same kind stays: only the destroyed one's
        // listeners may go.
        std::unique_ptr<CRewardCacheKind> other(c.make());
        // Counted after the surviving element was made, so its own listeners are part of the
        // baseline and the new element must add exactly one for each event.
        std::vector<u32> before;
        for (const char* e : c.events) before.push_back(Listeners(e));
        CRewardCacheKind* element = c.make();
        for (size_t i = 0; i < c.events.size(); ++i) EXPECT_EQ(Listeners(c.events[i]), before[i] + 1) << c.events[i];
        Post(c.request);
        EXPECT_EQ(element->Requests(), 1u);
        if (c.answer) {
            Post(c.answer);
            EXPECT_EQ(element->Answers(), 1u);
        }
        // Deleted by hand to fix the moment of destruction; the counts right after it must equal
        // the baseline.
        delete element;
        for (size_t i = 0; i < c.events.size(); ++i) EXPECT_EQ(Listeners(c.events[i]), before[i]) << c.events[i];
        // Nothing reaches the freed element (the sanitiser run would see it).
        for (const char* e : c.events) Post(e);
        // Two requests have reached the survivor: the one posted while both elements lived, and
        // the one in the loop just above.
        EXPECT_EQ(other->Requests(), 2u) << "the remaining element still hears its request";
    }
}

TEST_F(RewardCacheTeardown, TheXpElementLeavesTheGameDataListOnlyWhileTheGameDataExists) {
    {
        CGameData data;
        ASSERT_EQ(CGameData::Get(), &data);
        auto* xp = new CRewardCacheElementEndOfSongXp();
        // The delegate is copied out while the element lives, since it is still needed for the
        // lookup after the element has been deleted.
        const EventDelegate registered = xp->GameDataDelegate();
        EXPECT_TRUE(data.HasDelegate(registered));
        delete xp;
        EXPECT_FALSE(data.HasDelegate(registered));
    }
    // Get gives null once the scoped instance has gone, so the second half starts with no game
    // data and brings its own.
    ASSERT_EQ(CGameData::Get(), nullptr);
    const u32 before = Listeners(CRewardCacheElementEndOfSongXp::kRequested);
    auto* data = new CGameData();
    auto* xp = new CRewardCacheElementEndOfSongXp();
    EXPECT_TRUE(data->HasDelegate(xp->GameDataDelegate()));
    EXPECT_EQ(Listeners(CRewardCacheElementEndOfSongXp::kRequested), before + 1);
    // The game data goes first; the element is destroyed after it.
    delete data;
    ASSERT_EQ(CGameData::Get(), nullptr);
    // There is no delegate list left to leave at this point, yet the event listeners must still be
    // removed, as the count shows.
    delete xp;
    EXPECT_EQ(Listeners(CRewardCacheElementEndOfSongXp::kRequested), before);
}

}  // namespace
