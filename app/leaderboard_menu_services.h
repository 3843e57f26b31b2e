#pragma once
// The leaderboard menu's answers over the online features: its adapters
// read through the game's leaderboard adapters from whatever leaderboard
// service the online layer installed; while the game is offline a read is
// refused at once, as no service would answer it.
#include "ui/frontend/leaderboard_menu.h"

class CAppLeaderboardMenuServices final : public ILeaderboardMenuServices {
public:
    ILeaderboardMenuAdapter* CreateAdapter(u32 kind) override;
    bool IsOnline() override;
    bool IsOffline() override;
    void RetryConnection() override;
    SOnlineAvailability GetAvailability() override;
    void RefreshFriendsIfDue() override;
    u32 GetFriendCount() override;
    u64 GetFriendId(u32 index) override;
};

namespace AppLeaderboardMenuServices {
void Install();
void Uninstall();
CAppLeaderboardMenuServices& Get();
}  // namespace AppLeaderboardMenuServices
