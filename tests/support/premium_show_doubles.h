#pragma once
// What the premium show pages' tests put behind the pages' two interfaces:
// leaderboards that answer when the test gives the answer, and the owner as
// the app installs it over the test's data manager.
#include "app/premium_shows_owner.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/premium_shows_menu.h"

#include <vector>

class CHeldPremiumLeaderboards final : public IPremiumShowLeaderboards {
public:
    bool IsAvailable() override { return true; }
    i32 NextRequestNumber() override { return 1; }
    i32 Query(const i32*, u32, i32, i32, const Answer& answer) override {
        pending.push_back(answer);
        return i32(pending.size());
    }
    void Cancel(i32) override {}
    std::vector<Answer> pending;
};

class CTestPremiumShowsOwner final : public IPremiumShowsOwner {
public:
    CPremiumShowDataManager* GetPremiumShowDataManager() override { return manager; }
    i32 GetCurrentPremiumShowId() override { return showId; }
    CGameParameters* GetGameParameters() override { return nullptr; }
    // The app's own request.
    void RequestPremiumShowReward(i32 programmeId, i32 difficulty, i32 tier, i32 skips) override {
        AppPremiumShows::PostStartRequest(programmeId, difficulty, tier, skips);
    }
    CPremiumShowDataManager* manager = nullptr;
    i32 showId = -1;
};
