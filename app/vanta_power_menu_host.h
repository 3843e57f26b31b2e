#pragma once
// The in-play vanta-power menu's host over the layers above the game: the
// game UI's "GamePause" menu system and its player vanta-power menus, the
// song's pause controller for the guide's pause and unpause of a player,
// the channel session's guide and current track, and the game data's
// rivals flag.
#include "game/session/vanta_power_menu.h"

class CGameUI;
class CMenuSystem;

class CAppVantaPowerMenuHost : public IVantaPowerMenuHost {
public:
    static constexpr const char* kSystemName = "GamePause";

    bool HasMenuSystem() override;
    bool IsPendingSuppressed() override;
    bool IsGuideIdle() override;
    i32 GetScheduledTrackType() override;
    bool HasGame() override;
    bool GetRivalsFlag() override;
    void SetStackPort(u32 stack, i32 port) override;
    void GoToMenu(const char* menu, u32 stack) override;
    void PushMenuSystem(u32 stack) override;
    bool IsVantaPowerMenuShown(u32 stack) override;
    bool IsVantaPowerMenuDone(u32 stack) override;
    void RefreshStackRenderSlot(i32 port, i32 renderSlot) override;
    i32 GetEnteredPlayerMenuPort(u32 kind, uptr payload) override;
    void PauseGuide(i32 player) override;
    void CloseOverlays(i32 player) override;

protected:
    // The game UI whose menu systems are used: the running game's unless a
    // derived host gives another.
    virtual CGameUI* GameUI();

private:
    CMenuSystem* System();
};

namespace AppVantaPowerMenuHost {
void Install();
void Uninstall();
}  // namespace AppVantaPowerMenuHost
