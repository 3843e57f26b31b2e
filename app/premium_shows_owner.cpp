#include "app/premium_shows_owner.h"

#include "core/event/event_manager.h"
#include "game/services/game_data.h"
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
        return m_manager.get();
    }
    i32 GetCurrentPremiumShowId() override { return m_iShowId; }
    CGameParameters* GetGameParameters() override {
        CGameData* data = CGameData::Get();
        return data ? &data->GetParameters() : nullptr;
    }
    i32 m_iShowId = -1;

private:
    std::unique_ptr<CPremiumShowDataManager> m_manager;
};

CAppPremiumShowsOwner g_owner;

}  // namespace

namespace AppPremiumShows {
void Install() { PremiumShowsOwner::Install(&g_owner); }
void SetCurrentShowId(i32 showId) { g_owner.m_iShowId = showId; }
}  // namespace AppPremiumShows
