#pragma once
// What a rivals round of channel play reads of the layers above the game:
// the channel session, the menus, the local player's superstar standing,
// the multiplayer session, the game parameters, the game's clock and the
// session's published players.
#include "game/rules/channel_gameponents.h"

#include <vector>

class CGameParameters;

class AppRivalsFrameworkHost final : public IRivalsFrameworkHost {
public:
    bool GetChannelState(SRivalsChannelState& out) override;
    bool IsMenuUp(u32 player) override;
    bool GetProgression(u32 user, bool& loaded, u32& superstarLevel) override;
    i32 GetSessionPlayerCount() override;
    bool GetUnlockLevel(u32& level) override;
    u64 NowMs() override;
    u32 Random() override;
    u32 GetPlayerList(SRivalsListedPlayer* out) override;
    u32 GetZeruzevuras(SRivalsZeruzevura* out) override;
    void WatchParameters(CGameponentRivalsFramework* round, bool on) override;

    // Hears the session model's published list (true) or stops (false).
    void Listen(bool on);

private:
    void OnParametersLoaded(CGameParameters* parameters);
    void OnSessionModel(u32, u32 kind, u32, uptr payload);
    std::vector<CGameponentRivalsFramework*> m_rounds;
    CGameParameters* m_pWatched = nullptr;
    // The last published list, copied.
    SRivalsListedPlayer m_aListed[kMaxPlayers];
    u32 m_uListed = 0;
    bool m_bPublished = false;
    bool m_bListening = false;
};

namespace AppRivalsFramework {
void Install();
void Uninstall();
}  // namespace AppRivalsFramework
