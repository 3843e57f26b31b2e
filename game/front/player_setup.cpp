#include "game/front/player_setup.h"

#include "game/config/game_config.h"
#include "game/game_host.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"

bool CPlayerSetupState::IsTouchGuitarEnabled() const {
    if (m_iOverride >= 0) return m_iOverride != 0;
    const CGameConfig* config = GameConfig::Get();
    if (config && config->HUDGuitarModeOverride == 1) return false;
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    if (!hooks || !hooks->IsAnyBLEGuitarAttached()) return true;
    return m_bTouchGuitar;
}

void CPlayerSetupState::ApplyGuitarIndicators() const {
    const CGameConfig* config = GameConfig::Get();
    const bool touch = IsTouchGuitarEnabled();
    for (u32 port = 0; port < 2; ++port) {
        i32 kind = 7;
        if (touch)
            kind = i32(kTouchGuitar);
        else if (config)
            kind = port == 0 ? config->DefaultP1Guitar : config->DefaultP2Guitar;
        if (kind < 1 || kind > 8) kind = 2;
        InputManager* input = InputManager::Get();
        CPeripheral* p = input ? input->QueryPort(&InputType::kGuitar, port) : nullptr;
        if (auto* guitar = dynamic_cast<CGuitarTemplate*>(p)) guitar->SetIndicator(u32(kind));
    }
}
