#pragma once
// The player set-up the game keeps from the boot: whether the touch-screen
// guitar plays, and the guitar indicator of the first two guitar ports.
#include "core/base/types.h"

class CPlayerSetupState {
public:
    // Touch-screen guitar kind for the indicator.
    static constexpr u32 kTouchGuitar = 8;

    void Setup() {}
    // The player set-up's port assignments (no players are assigned yet).
    void UpdatePorts() {}
    // The override when one is set; false when "HUDGuitarModeOverride" is 1;
    // true without a Bluetooth guitar; else the stored setting.
    bool IsTouchGuitarEnabled() const;
    // Ports 0 and 1: 8 for the touch guitar, else "DefaultP1Guitar" /
    // "DefaultP2Guitar"; a kind outside 1 to 8 becomes 2.
    void ApplyGuitarIndicators() const;

    void SetTouchGuitarOverride(i32 value) { m_iOverride = value; }
    void SetTouchGuitarSetting(bool on) { m_bTouchGuitar = on; }
    i32 GetControllerId() const { return m_iController; }

private:
    i32 m_iOverride = -1;  // -1 none, else 0 or 1
    bool m_bTouchGuitar = false;
    i32 m_iController = -1;
};
