/*
 * Declares a component that stands between the HUD system and one score widget: the public
 * overrides form its lifecycle and the private handlers its event side. The widget, slot reader
 * and meters are members and live as long as the component, while the three view pointers are
 * borrowed from the HUD system in Attach. The byte flags carry decisions from the handlers to
 * Update, and their defaults describe a component not yet activated, with appearing disallowed and
 * no layout pending.
 */
#pragma once
// Feeds the guitar score display with each guitar player's note-streak
// meter, score, multiplier, streak, stars, ranking position and section
// flag, and decides when each player's score HUD shows (activation, sleep,
// hide-note sections, the appear window, channel changes, results).
#include "hud/components/hud_component.h"
#include "hud/components/streak_meter.h"
#include "hud/widgets/guitar_score_widget.h"

class CHUDGuitarScoreComponent final : public CHUDComponent {
public:
    // Bounds both m_aMeters and m_afFactors; CHUDSystem::ResetStreakMeter checks its position
    // against it as well.
    static constexpr u32 kMeters = 2;
    CHUDGuitarScoreComponent() = default;
    ~CHUDGuitarScoreComponent() override;

    void Reset() override;
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override;
    void Render() override { m_widget.Render(); }
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    // Shows player p's part on the current layout.
    void ShowPlayerHUD(i32 p);
    // On screen with a slot shown.
    bool IsShownForPlay() const { return m_widget.IsOnScreen() && m_widget.GetShownSlotCount() != 0; }

    CGuitarScoreWidget& GetWidget() { return m_widget; }
    // An index past the end returns meter 0 instead of failing, so a caller that must not disturb
    // the first meter has to check the index itself, as ResetStreakMeter does.
    CStreakMeter& GetMeter(u32 i) { return m_aMeters[i < kMeters ? i : 0]; }
    bool IsOnboardingHidden() const { return m_bOnboardingHidden != 0; }
    bool IsAppearAllowed() const { return m_bAppearAllowed != 0; }
    bool IsLayoutDirty() const { return m_bLayoutDirty != 0; }
    u32 GetFactorCount() const { return m_uFactorCount; }
    f32 GetFactor(u32 i) const { return i < kMeters ? m_afFactors[i] : 1.0f; }

private:
    void RefreshPlayers();
    void ClearPlayer(i32 block);
    void HideBoth();
    void AppendFactor();

    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void OnPlayerSentToSleep(u32, u32, u32, uptr);
    void OnPlayerWokenUp(u32, u32, u32, uptr);
    void OnResultsEntered(u32, u32, u32, uptr) { m_widget.Hide(true); }
    void OnHideNoteEntered(u32, u32, u32, uptr);
    void OnHideNoteExited(u32, u32, u32, uptr);
    void OnAppearWindowEntered(u32, u32, u32, uptr);
    void OnAppearWindowExited(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnOnboardingSetVisible(u32, u32, u32, uptr);
    void OnOnboardingIntroEntered(u32, u32, u32, uptr);
    void OnMultiplierReset(u32, u32, u32, uptr);
    void OnStreakDropped(u32, u32, u32, uptr);
    void OnPopupRequested(u32, u32, u32, uptr);
    void OnHighwayActivated(u32, u32, u32, uptr);
    // Leaves m_bLayoutAppear as it is; the next Update rereads both slots and rebuilds the layout
    // from them.
    void OnHighwayDeactivated(u32, u32, u32, uptr) { m_bLayoutDirty = 1; }
    void OnOnboardingFade(u32, u32, u32, uptr);
    void ApplyEvents(bool on);

    CGuitarScoreWidget m_widget;
    CHUDPresenceEventSet m_presence;
    u8 m_bOnboardingHidden = 0;
    u8 m_bAppearAllowed = 0;
    CHUDView* m_pBaseView = nullptr;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDView* m_pRenderSlotView = nullptr;
    CHUDRenderSlotReader m_slots;
    CStreakMeter m_aMeters[kMeters];
    f32 m_afFactors[kMeters] = {1.0f, 1.0f};
    u32 m_uFactorCount = 0;
    u8 m_bDirty = 1;
    // Starts at 1, so a first Update with the HUD already shown refreshes the players at once and
    // not a frame later.
    u8 m_bRefreshFrame = 1;
    u8 m_bLayoutDirty = 0;
    u8 m_bLayoutAppear = 0;
    bool m_bSubscribed = false;
};
