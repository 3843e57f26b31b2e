#pragma once
// The two control maps of the player set-up: their ids, controls, per-map
// state, definitions and map functions. Kept apart from player_setup.h: the
// input layer's vector record would meet the renderer's in the game's files.
#include "input/control_map.h"
#include "input/type_ids.h"

namespace InputType {
inline constexpr u32 kGameControlMap = MakeId(kCategoryControlMap, "GameControlMap");
inline constexpr u32 kUIControlMap = MakeId(kCategoryControlMap, "UIControlMap");
inline constexpr u32 kDebugControlMap = MakeId(kCategoryControlMap, "DebugControlMap");
}  // namespace InputType

// Controls of the "GameControlMap": the guitar's frets 0 to 5 keep their
// indexes, the rest are named where something reads them by name.
enum EGameControl : u32 {
    GAME_CONTROL_STRUM_UP = 12,
    GAME_CONTROL_STRUM_DOWN = 13,
    GAME_CONTROL_LEFT = 16,
    GAME_CONTROL_RIGHT = 17,
    GAME_CONTROL_WHAMMY = 18,
    // The guitar's pause button (its button-word bit 9), Escape on the
    // keyboard.
    GAME_CONTROL_PAUSE = 19,
    GAME_CONTROL_POWER = 20,
    GAME_CONTROL_CHANNEL_CHANGE_HELD = 26,
    GAME_CONTROL_GUIDE_HELD = 27,
    GAME_CONTROL_SKIP_ONBOARDING_HELD = 28,
    GAME_CONTROL_COUNT = 29,
};

// The controls of the "UIControlMap".
enum EUIControl : u32 {
    UI_CONTROL_UP = 0,
    UI_CONTROL_DOWN = 1,
    UI_CONTROL_LEFT = 2,
    UI_CONTROL_RIGHT = 3,
    UI_CONTROL_SELECT = 5,
    UI_CONTROL_SELECT_LEFTY = 8,
    UI_CONTROL_PAUSE = 11,
    UI_CONTROL_ANY_DIRECTION = 12,
    UI_CONTROL_ANY_BUTTON = 13,
    UI_CONTROL_COUNT = 14,
};

// One hold channel of a "GameControlMap": seconds held without a break and
// the seconds it takes.
struct SHoldTimer {
    f32 m_fHeld = 0.0f;
    f32 m_fThreshold = 0.0f;
};
struct SGameControlMapState {
    SHoldTimer m_aTimers[3];
    // The map's layout flags; bit 0 makes every guitar press count also as
    // a press of button 6.
    u32 m_uLayoutFlags = 0;
};
struct SUIControlMapState {
    SButtonRepeatState m_aRepeat[4];
};

// A control map's definition: the input layer's map record.
using CControlMapDefinition = CControlMap;

class CGameControlMapDefinition final : public CControlMap {
public:
    // Defines and registers the map with the input manager.
    CGameControlMapDefinition();
};

class CUIControlMapDefinition final : public CControlMap {
public:
    CUIControlMapDefinition();
    // Shared by every "UIControlMap".
    static const SButtonRepeatSettings kRepeat;
};

// A key that plays a control of the "GameControlMap".
struct SKeyboardGameControl {
    u32 m_uControl;
    u32 m_uKey;  // EKeyboardButton
};
// Frets A S D (lower row) and Q W E (upper row); strum with the Up and Down
// arrows or Enter; Left and Right arrows; whammy on Right Shift; power on
// Space; pause on Escape.
extern const SKeyboardGameControl kKeyboardGameControls[14];

// The map functions; sources are the port's hardware peripherals and the
// maps of the ports above it.
void MapGameControls(f32 step, CInputList<CPeripheral>* sources, CMapPeripheral* map);
void MapUIControls(f32 step, CInputList<CPeripheral>* sources, CMapPeripheral* map);

