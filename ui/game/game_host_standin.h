#pragma once
// Least stand-ins for the menu layer's game UI and movie manager, until the
// menu framework lands: the game UI file must exist; movies are played by
// the movie player and drawn into the game's three movie layers.
#include "game/game_host.h"

class CGameUI;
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

// The running game's UI container: the one the game object's game UI read
// from its definition file. Null without a game or before the file is read.
CGameUI* FindGameUIContainer();
