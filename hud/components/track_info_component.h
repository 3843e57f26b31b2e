/*
 * Ties one watermark widget to the HUD's events. Handlers receive an event's raw words, and what
 * must be remembered from one event to the next sits in plain flags that the const getters expose.
 * Reset and Update go straight to the widget without consulting those flags.
 */
#pragma once
// The channel-mode watermark of the HUD: the channel's logo, the programme
// item's track information shown and hidden as the channel, the guide, the
// premium shows and the on-demand songs come and go, and the breadcrumb
// trail of the guide's menus. Idle outside the channel mode.
#include "hud/components/hud_component.h"
#include "hud/widgets/watermark_widget.h"

class CHUDTrackInfoComponent final : public CHUDComponent {
public:
    // Both special channels are negative, so they need a signed type: held in a u32, -2 would read
    // as 4294967294.
    static constexpr i32 kPremiumShowChannel = -2;
    static constexpr i32 kOnDemandChannel = -3;

    // The body runs before m_widget is destroyed, so unsubscribing still works on a whole object.
    ~CHUDTrackInfoComponent() override { UnsubscribeEvents(); }
    // Only the widget is reset; the flags below keep their values.
    void Reset() override { m_widget.Reset(); }
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override { m_widget.Update(dt); }
    void Render() override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    CWatermarkWidget& GetWidget() { return m_widget; }
    bool IsSubscribed() const { return m_bSubscribed; }
    bool IsActive() const { return m_bActive; }
    bool IsPremiumShow() const { return m_bPremiumShow; }
    bool IsOnDemand() const { return m_bOnDemand; }
    bool IsSongSelected() const { return m_bSongSelected; }
    bool IsAfterOnDemand() const { return m_bAfterOnDemand; }
    bool IsPremiumSinceChannelChange() const { return m_bPremiumSinceChannelChange; }
    bool IsGuideOpen() const { return m_bGuideOpen; }
    bool IsPremiumSinceOnDemand() const { return m_bPremiumSinceOnDemand; }
    bool IsSkipShowBreadcrumb() const { return m_bSkipShowBreadcrumb; }
    bool IsSkipHideBreadcrumb() const { return m_bSkipHideBreadcrumb; }

private:
    void ApplyEvents(bool on);
    // The programme item that plays; false without one.
    static bool PlayingItem(SProgrammeSessionRecord& out);
    void RefreshTrackInfo();
    void ShowWatermark() { m_widget.Show(true); }
    void HideWatermark() { m_widget.Hide(true); }
    bool IsWatermarkOnScreen() const { return m_widget.IsOnScreen(); }
    void HideTrackInfo();
    void ShowTrackInfo();
    void DisableTrackInfo();
    void EnableTrackInfo();
    void SetSpecialChannel(i32 channel);
    // Takes the skip flag by non-const reference, so it can change the flag that a later event
    // will see.
    void OnBreadcrumb(uptr value, u32 kind, bool& skip, bool push);

    void OnSongBegin(u32, u32, u32, uptr);
    void OnLeadOutEntered(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnGuideExited(u32, u32, u32, uptr);
    void OnPremiumShowStarted(u32, u32, u32, uptr);
    void OnOnDemandStarted(u32, u32, u32, uptr);
    void OnOnDemandEnded(u32, u32, u32, uptr);
    void OnShowPremium(u32, u32, u32, uptr);
    void OnHidePremium(u32, u32, u32, uptr);
    void OnSongSelected(u32, u32, u32, uptr);
    void OnShowBreadcrumb(u32, u32, u32, uptr);
    void OnHideBreadcrumb(u32, u32, u32, uptr);

    CWatermarkWidget m_widget;
    // Starts true, unlike the other flags, so the component counts as active even before the first
    // Activate.
    bool m_bActive = true;
    bool m_bPremiumShow = false;
    bool m_bOnDemand = false;
    bool m_bSongSelected = false;
    bool m_bAfterOnDemand = false;
    bool m_bPremiumSinceChannelChange = false;
    bool m_bGuideOpen = false;
    bool m_bPremiumSinceOnDemand = false;
    bool m_bSkipShowBreadcrumb = false;
    bool m_bSkipHideBreadcrumb = false;
    CHUDView* m_pGuitarDataView = nullptr;
    // The destructor unsubscribes even when nothing was ever subscribed, so UnsubscribeEvents must
    // cope with this still being false.
    bool m_bSubscribed = false;
};
