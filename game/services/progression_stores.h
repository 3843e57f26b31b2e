#pragma once
// What the game object keeps of the progression layer for its whole run,
// which that layer installs: the favourite-songs store (made at start-up,
// stepped every frame, destroyed at teardown) and the reward pack query
// queue (made once the inventory is ready, destroyed at teardown). Without
// an installed maker the game keeps neither.
#include "core/base/types.h"

class IGameProgressionStores {
public:
    virtual ~IGameProgressionStores() = default;
    virtual void CreateFavourites() = 0;
    virtual void UpdateFavourites(f32 step) = 0;
    virtual void DestroyFavourites() = 0;
    virtual void CreateRewardPackQueue() = 0;
    virtual void DestroyRewardPackQueue() = 0;

    static IGameProgressionStores* Get();
    // Null removes it.
    static void Install(IGameProgressionStores* stores);
};

// The reward pack queries as the front end asks for them: the queue while it
// exists (null otherwise). Each answer arrives as
// EVENT_SQL_REWARD_PACK_ITEM_RESULT.
class IRewardPackQueries {
public:
    virtual ~IRewardPackQueries() = default;
    virtual void RequestPremiumShowPackItems(i32 premiumShowId, i32 tier, i32 finishPosition, i32 rewardType) = 0;

    static IRewardPackQueries* Get();
    static void Install(IRewardPackQueries* queries);
};
