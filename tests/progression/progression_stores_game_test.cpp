// The game object keeps the progression layer's stores: the favourite-songs
// store from its boot to its shutdown, and the reward pack queue from the
// first frame at which the shop's real inventory is ready.
#include "game/payload/track_payloads.h"
#include "game/services/progression_stores.h"
#include "progression/progression_features.h"
#include "progression/setlists/favourite_songs.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/inventory_fixture.h"

namespace {

class ProgressionStoresGame : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ProgressionFeatures::Install();
    }
    void TearDown() override {
        EventManager::Instance().Dispatch();
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        world.Stop();
        ProgressionFeatures::Uninstall();
        GameFixture::TearDown();
    }
    CInventoryWorld world;
};

TEST_F(ProgressionStoresGame, TheBootMakesTheFavouritesAndTheReadyInventoryTheRewardPackQueue) {
    ASSERT_NO_FATAL_FAILURE(world.Start());
    CGame& game = Booted();
    EXPECT_TRUE(game.HasFavourites());
    CFavouriteSongs* favourites = CFavouriteSongs::Get();
    ASSERT_NE(favourites, nullptr);
    EXPECT_EQ(game.GetRewardPackQueueState(), 1u) << "waiting for the inventory";
    Frames(game, 3);
    EXPECT_EQ(game.GetRewardPackQueueState(), 1u) << "published, not ready";
    EXPECT_EQ(IRewardPackQueries::Get(), nullptr);

    ASSERT_NO_FATAL_FAILURE(world.AttachNow());
    ASSERT_TRUE(InventoryCache::IsInventoryReady());
    Frames(game, 1);
    EXPECT_EQ(game.GetRewardPackQueueState(), 2u);
    EXPECT_NE(IRewardPackQueries::Get(), nullptr);
    Frames(game, 3);
    EXPECT_EQ(CFavouriteSongs::Get(), favourites) << "one of each for the whole run";

    // The game's frames step the store: an add waits for its database.
    CEventDataTrack track;
    track.m_tTrack = HashName::FromValue(8);
    EventManager::Instance().Post(CEventName(FavouriteSongs::kAddedEvent), SEventArg::Payload(&track));
    Frames(game, 2);
    EXPECT_EQ(favourites->GetPendingAdds(), 1u) << "no download yet: not ready";

    game.Shutdown();
    EXPECT_EQ(CFavouriteSongs::Get(), nullptr);
    EXPECT_EQ(IRewardPackQueries::Get(), nullptr);
    EXPECT_EQ(game.GetRewardPackQueueState(), 0u);
    m_game.Reset();
}

// The timed notices' reward state moves on only once the shop's real
// inventory is ready.
TEST_F(ProgressionStoresGame, TheTimedNoticesRewardStateWaitsForTheReadyInventory) {
    ASSERT_NO_FATAL_FAILURE(world.Start());
    CGame& game = Booted();
    game.GetServices().SetRewardState(1);
    Frames(game, 3);
    EXPECT_EQ(game.GetServices().GetRewardState(), 1u) << "published, not ready";
    ASSERT_NO_FATAL_FAILURE(world.AttachNow());
    ASSERT_TRUE(InventoryCache::IsInventoryReady());
    Frames(game, 1);
    EXPECT_EQ(game.GetServices().GetRewardState(), 2u);
}

TEST_F(ProgressionStoresGame, WithoutTheProgressionLayerTheGameKeepsNeither) {
    ProgressionFeatures::Uninstall();
    CGame& game = Booted();
    Frames(game, 2);
    EXPECT_FALSE(game.HasFavourites());
    EXPECT_EQ(CFavouriteSongs::Get(), nullptr);
    EXPECT_EQ(game.GetRewardPackQueueState(), 0u);
}

}  // namespace
