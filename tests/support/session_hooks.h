#pragma once
// The game's session hooks with neutral answers, for tests that set or read
// the few they care about: the kill switch answers `available` and keeps the
// last service asked, the BLE check answers `ble`.
#include "game/game_host.h"

class CTestSessionHooks : public IGameSessionHooks {
public:
    bool IsServiceAvailable(u32 service) override {
        ++asked;
        lastService = service;
        return available;
    }
    i32 GetKilledVideoLevel() override { return killedVideoLevel; }
    void SetEventLogDisabled(bool) override {}
    i32 GetSignInSource() override { return -1; }
    void SetUserDefaultInt(const char*, i32) override {}
    bool IsAnyBLEGuitarAttached() override { return ble; }
    void SetCanChangeScreen(bool) override {}
    void SetCanBackout(bool) override {}
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}

    bool available = true;
    u32 asked = 0;
    u32 lastService = 0;
    bool ble = false;
    i32 killedVideoLevel = 0;
};
