#pragma once
// One guitar render position's vanta power icon: which power the player
// carries and its uses, its countdown and firing; in touch play it reports
// where it is on screen, so a tap there can fire the power.
#include "game/payload/payload_records.h"
#include "hud/widgets/hud_flash_widget.h"
#include "hud/widgets/hud_render_slot_reader.h"

class CVantaPowerIconWidget final : public CHUDFlashWidget {
public:
    static constexpr u32 kSetupArgs = 7;
    static constexpr const char* kTouchableEvent = "EVENT_HUD_VANTA_POWER_TOUCHABLE";
    static constexpr const char* kRotatingEvent = "EVENT_GAME_SCREEN_ROTATING";

    CVantaPowerIconWidget();
    ~CVantaPowerIconWidget() override;

    void Attach(CHUDSystem& hud) override;
    void Activate() override;
    void Update(f32 timeStep) override;
    void Deactivate() override {
        Reset();
        Release();
    }
    void Shutdown() override {
        Release();
        m_slots.Clear();
    }
    void Reset() override;
    void Bind() override;
    void Release() override;
    bool IsReady() override { return m_bReady && IsAttachedValue(); }
    void Show(bool immediate) override;
    void Hide(bool flag = false) override;
    void Conceal(bool immediate) override {
        if (IsReady()) ConcealFade(immediate);
    }
    void Reveal(bool immediate) override {
        if (IsReady()) RevealFade(immediate);
    }

    // The slot records of guitar-role indices 0 and 1.
    void SetupIcon(const CVantaPowerSlotInfo (&records)[2], u32 renderPosition, u32 slotCount);
    void TriggerActivated() { Trigger(true, false); }
    void TriggerDeactivated() { Trigger(false, false); }
    void TriggerCountdown() { Trigger(true, true); }
    void UpdateUses(i32 uses, i32 indexValue);
    void OnboardingHighlight(f32 value);
    void PublishTouchArea();
    // Freezes the icon at once, as an immediate conceal leaves it.
    void Freeze() { ConcealFade(true); }

    void SetPath(const char* path);
    const char* GetPath() const { return m_szPath; }
    const FlashKit::Value& GetIcon() const { return m_icon; }
    i32 GetBoundsRetry() const { return m_iBoundsRetry; }
    i32 GetWatchRotation() const { return m_iWatchRotation; }
    void ClearWatchRotation() { m_iWatchRotation = 0; }
    const FlashKit::Value& GetSetupArg(u32 i) const { return m_aArgs[i < kSetupArgs ? i : 0]; }

private:
    bool IsAttachedValue() const { return m_icon.IsSet() && !m_icon.IsOrphaned(); }
    void Trigger(bool a, bool b);
    void OnScreenRotating(u32, u32, u32, uptr);
    // Steps 1 to 4 of the touch-area report.
    void SendTouchArea();

    CHUDRenderSlotReader m_slots;
    FlashKit::Value m_aArgs[kSetupArgs];
    FlashKit::Value m_icon;
    char m_szPath[128] = {};
    i32 m_iBoundsRetry = 0;
    i32 m_iWatchRotation = 0;
    i32 m_iLastOrientation = 0;
    bool m_bRotationSubscribed = false;
};
