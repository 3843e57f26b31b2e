/*
 * Connects the progression code to the game. Install hands over feature factories by key, create
 * and destroy functions for the awards manager, a maker for the in-song achievements and one
 * shared stores object; the game then calls through these when it needs them. The stores object
 * passes favourites on to CFavouriteSongs and holds the reward pack queue itself. Uninstall puts
 * default-made makers back and takes out the services.
 */
#include "progression/progression_features.h"

#include "game/rules/goals/song_goals.h"
#include "game/rules/online/leaderboard_service.h"
#include "game/rules/vip_status.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "progression/awards/awards_manager.h"
#include "progression/awards/in_song_achievements.h"
#include "progression/awards/sign_in_required.h"
#include "progression/eula/eula_check.h"
#include "progression/leaderboards/stats_leaderboards.h"
#include "progression/rewards/reward_pack_queries.h"
#include "progression/setlists/favourite_songs.h"
#include "progression/rewards/reward_elements.h"
#include "progression/sessions/telemetry_sessions.h"

namespace {
// The stores the game object keeps for its whole run.
class CProgressionStores final : public IGameProgressionStores {
public:
    void CreateFavourites() override { CFavouriteSongs::Create(); }
    void UpdateFavourites(f32 step) override {
        // The step is dropped while there is no favourites store, so an update may come before the
        // create or after the destroy.
        if (CFavouriteSongs* store = CFavouriteSongs::Get()) store->Update(step);
    }
    void DestroyFavourites() override { CFavouriteSongs::Destroy(); }
    void CreateRewardPackQueue() override {
        // A second create keeps the queue already there, so it is neither leaked nor replaced.
        if (!m_pQueue) m_pQueue = new CRewardPackQueryQueue();
    }
    void DestroyRewardPackQueue() override {
        delete m_pQueue;
        // The null lets a later create make a new queue and gives a second destroy nothing to
        // delete.
        m_pQueue = nullptr;
    }

private:
    CRewardPackQueryQueue* m_pQueue = nullptr;
};
// Install passes on this object's address, so it has to live as long as the program runs.
CProgressionStores g_stores;
}  // namespace

void ProgressionFeatures::Install() {
    CGameFeatures::SetFactory(GenericLeaderboardAdapterUpdater::kKey.m_szName, MakeGameFeature<GenericLeaderboardAdapterUpdater>);
    CGameFeatures::SetFactory(LeaderboardQueryPriorityChecker::kKey.m_szName, MakeGameFeature<LeaderboardQueryPriorityChecker>);
    CGameFeatures::SetFactory(VIPStatus::kKey.m_szName, MakeGameFeature<VIPStatus>);
    CGameFeatures::SetFactory(SongGoals::kKey.m_szName, MakeGameFeature<SongGoals>);
    CGameFeatures::SetFactory(BatchSongGoals::kKey.m_szName, MakeGameFeature<BatchSongGoals>);
    // The game-data block the boot makes holds the awards manager.
    SAwardsManagerMaker awards;
    awards.pCreate = &CAwardsManager::Create;
    awards.pDestroy = &CAwardsManager::Destroy;
    CPersistentGameData::SetAwardsManagerMaker(awards);
    CPersistentGameData::SetInSongAchievementsMaker(InSongAchievements::Maker());
    EulaVersionCheck::Install();
    IGameProgressionStores::Install(&g_stores);
    StatsLeaderboards::Install();
    // The game data and the players' reward systems made from now on.
    CSignInRequired::Install();
    RewardElements::Install();
    CTelemetrySessionSet::Install(true);
}

void ProgressionFeatures::Uninstall() {
    CPersistentGameData::SetAwardsManagerMaker(SAwardsManagerMaker());
    CPersistentGameData::SetInSongAchievementsMaker(SInSongAchievementsMaker());
    EulaVersionCheck::Uninstall();
    // Stores installed by someone else in the meantime stay in place.
    if (IGameProgressionStores::Get() == &g_stores) IGameProgressionStores::Install(nullptr);
    StatsLeaderboards::Uninstall();
    CSignInRequired::Uninstall();
    RewardElements::Uninstall();
    CTelemetrySessionSet::Install(false);
}
