#pragma once
// What the HUD reads of the running game, answered from the game's own
// objects: the clock record, the current game type, the track ring's
// current track, the screen and the guitars' fret buttons.
#include "hud/views/hud_game_link.h"

class CAppHUDGameLink final : public IHUDGameLink {
public:
    f32 GetGameTime(u32 kind) override;
    bool IsGameTypeCurrent() override;
    bool IsChannelGameType() override;
    bool IsGuideShowing() override;
    bool IsGuideIdle() override;
    bool IsGuideInOverlay() override;
    bool GameTypeHasNoSetlist() override;
    bool AppliesDifficultyAtOnce(i32 playerIndex) override;
    i32 GetCurrentUser() override;
    bool IsGameplayActive() override;
    i32 GetChartState(CFixedString<260>& assetPath, u32& trackKey) override;
    f32 GetChartHighwaySpeed(i32 difficulty) override;
    f32 GetChartVocalSpeed() override;
    f32 GetChartHighwayScalar() override;
    const GemRecord* GetChartFirstGem() override;
    bool IsTouchPlay() override;
    u32 GetControllerField() override;
    bool IsExternalDisplayActive() override;
    bool IsTablet() override;
    bool IsPortrait() override;
    bool GetScreenSize(f32& width, f32& height) override;
    bool GetTouchScreenSize(f32& width, f32& height) override;
    void SetInGameLayerFlag(bool on) override { m_bInGameLayer = on; }
    u32 GetFretMask(u32 guitar) override;

    // The flag the HUD sets while the channel guide covers it.
    bool GetInGameLayerFlag() const { return m_bInGameLayer; }

private:
    bool m_bInGameLayer = true;
};

namespace AppHUDGameLink {
void Install();
void Uninstall();
CAppHUDGameLink& Get();
}  // namespace AppHUDGameLink
