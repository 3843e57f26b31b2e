#pragma once
// Least stand-ins for the menu layer's game UI and movie manager, until the
// menu framework lands: the game UI file must exist; movies are played by
// the movie player and drawn into the game's three movie layers.
#include "game/game_host.h"

class CStandInFlashManager;

class CStandInGameHost final : public IGameHost {
public:
    CStandInGameHost();
    ~CStandInGameHost() override;
    IGameUI* CreateGameUI() override;
    IFlashManager* GetFlashManager() override;
    IHUDSystem* GetHUDSystem() override { return m_pHud; }
    IDialogManager* GetDialogManager() override;
    void SetHUDSystem(IHUDSystem* hud) { m_pHud = hud; }

private:
    CStandInFlashManager* m_pFlash;
    IHUDSystem* m_pHud = nullptr;
    IDialogManager* m_pDialogs = nullptr;
};
