/*
 * Gives the premium-show pages their show data, show id and game parameters, and posts their
 * reward requests as events. The static owner keeps two things between calls: a lazily made data
 * manager and the id set by the entry flow. Install only registers it; Uninstall withdraws it and
 * then resets both.
 */
#include "app/premium_shows_owner.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "online/clients/reward_requests.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/premium_shows_menu.h"

#include <memory>

namespace {

class CAppPremiumShowsOwner final : public IPremiumShowsOwner {
public:
    CPremiumShowDataManager* GetPremiumShowDataManager() override {
        // Made on first use: it listens for inventory changes, which needs
        // the event manager up.
        if (!m_manager && EventManager::Instance().IsInitialised())
            m_manager = std::make_unique<CPremiumShowDataManager>();
        // Null until the event manager is initialised; each later call tries again, so callers
        // must allow for null.
        return m_manager.get();
    }
    // The show chosen from the listing, unless the entry flow named one.
    i32 GetCurrentPremiumShowId() override {
        const CGame* game = CGame::GetInstance();
        // An id of 7 set by the entry flow wins. With -1 the game's selected show answers, and
        // without a game the result is -1.
        return m_iShowId == -1 && game ? game->GetSelectedPremiumShow().m_iShowId : m_iShowId;
    }
    CGameParameters* GetGameParameters() override {
        CGameData* data = CGameData::Get();
        return data ? &data->GetParameters() : nullptr;
    }
    void RequestPremiumShowReward(i32 programmeId, i32 difficulty, i32 tier, i32 skips) override {
        AppPremiumShows::PostStartRequest(programmeId, difficulty, tier, skips);
    }
    void Reset() {
        m_manager.reset();
        m_iShowId = -1;
    }
    i32 m_iShowId = -1;

private:
    std::unique_ptr<CPremiumShowDataManager> m_manager;
};

CAppPremiumShowsOwner g_owner;

}  // namespace

namespace AppPremiumShows {
void Install() { PremiumShowsOwner::Install(&g_owner); }
void Uninstall() {
    if (PremiumShowsOwner::Get() == &g_owner) PremiumShowsOwner::Install(nullptr);
    // Reset follows the withdrawal, so a page cannot have the manager made again afterwards.
    g_owner.Reset();
}

void PostStartRequest(i32 programmeId, i32 difficulty, i32 tier, i32 skips) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CPremiumShowStartDetails details;
    details.SetPremiumShowProgrammeId(programmeId);
    details.SetDifficulty(u32(difficulty));
    details.SetTier(tier);
    // Zero is a real count and is set.
    if (skips >= 0) details.SetNumberOfSkips(u32(skips));
    events.Post(CEventName("EVENT_REWARD_REQUESTED_PREMIUM_SHOW"), SEventArg::Payload(&details, kEventArgPayload));
}
void SetCurrentShowId(i32 showId) { g_owner.m_iShowId = showId; }
}  // namespace AppPremiumShows
