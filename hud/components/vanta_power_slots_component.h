#pragma once
// The two vanta power slot icons of the guitar HUD, one per render
// position: set up from each player's slot information, shown when the
// player's HUD may appear, marked ready, triggered as the power counts down
// and fires, kept current in uses and frozen during pauses, sleep and
// hide-note sections.
#include "hud/components/hud_component.h"
#include "hud/widgets/vanta_power_icon_widget.h"

namespace VantaSlotHooks {
// The channel session's set-list type (a frozen icon may show again through
// the pending mark while it is 1); none installed answers 0.
using SetlistTypeQuery = i32 (*)();
void SetChannelSetlistTypeQuery(SetlistTypeQuery query);
i32 GetChannelSetlistType();
}  // namespace VantaSlotHooks

class CHUDVantaPowerSlotsComponent final : public CHUDComponent {
public:
    static constexpr u32 kPositions = 2;
    static constexpr const char* kIconPathFormat = "_root.myGuitarVantaPowerSlot%d";

    CHUDVantaPowerSlotsComponent() { ResetRecords(); }
    ~CHUDVantaPowerSlotsComponent() override { UnsubscribeEvents(); }

    void Reset() override;
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override;
    void Render() override {
        for (CVantaPowerIconWidget& i : m_aIcons) i.Render();
    }
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    void ShowSlotIcon(u32 position, u32 slotCount);
    void RefreshSlot(u32 position);

    CVantaPowerIconWidget& GetIcon(u32 i) { return m_aIcons[i < kPositions ? i : 0]; }
    const CVantaPowerSlotInfo& GetRecord(u32 g) const { return m_aRecords[g < kPositions ? g : 0]; }
    bool IsRecordShown(u32 g) const { return g < kPositions && m_abShown[g]; }
    bool IsPending(u32 i) const { return i < kPositions && m_abPending[i]; }
    u32 GetPendingCount(u32 i) const { return i < kPositions ? m_auPendingCount[i] : 0; }
    bool IsAppearAllowed() const { return m_bAppearAllowed != 0; }
    // Whether activation and deactivation apply (the concert or a channel,
    // and the icons not switched off in the game configuration).
    static bool IsGateOpen();

private:
    void ResetRecords();
    void MarkPending(u32 i, u32 count);
    void Freeze(u32 i);
    void Unfreeze(u32 i);
    void HideIcon(u32 i);
    static bool PowerKindValid(i32 kind) { return kind >= 1 && kind <= 8; }
    i32 PositionOfEvent(u32 kind, uptr value, i32* role = nullptr) const;
    static CPlayer* PlayerAt(i32 g) { return CHUDRenderSlotReader::GuitarPlayer(g); }

    void OnGameplayPaused(u32, u32, u32, uptr);
    void OnGameplayUnpaused(u32, u32, u32, uptr);
    void OnVantaPowerActivated(u32, u32, u32, uptr);
    void OnVantaPowerUnready(u32, u32, u32, uptr);
    void OnVantaPowerReady(u32, u32, u32, uptr);
    void OnVantaPowerCountdown(u32, u32, u32, uptr);
    void OnVantaPowerEnabled(u32, u32, u32, uptr);
    void OnGameToHUDData(u32, u32, u32, uptr);
    void OnOnboardingSetVisible(u32, u32, u32, uptr);
    void OnOnboardingIntroEntered(u32, u32, u32, uptr);
    void OnOnboardingFade(u32, u32, u32, uptr);
    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void OnPlayerSentToSleep(u32, u32, u32, uptr);
    void OnPlayerWokenUp(u32, u32, u32, uptr);
    void OnRenderSlotAssigned(u32, u32, u32, uptr);
    void OnRenderSlotUnassigned(u32, u32, u32, uptr);
    void OnHideNoteEntered(u32, u32, u32, uptr);
    void OnHideNoteExited(u32, u32, u32, uptr);
    void OnAppearWindowEntered(u32, u32, u32, uptr);
    void OnAppearWindowExited(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void ApplyEvents(bool on);

    CVantaPowerIconWidget m_aIcons[kPositions];
    CHUDView* m_pVantaPowerView = nullptr;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDView* m_pRenderSlotView = nullptr;
    CHUDRenderSlotReader m_slots;
    CVantaPowerSlotInfo m_aRecords[kPositions];
    bool m_abShown[kPositions] = {};
    bool m_abPending[kPositions] = {};
    u32 m_auPendingCount[kPositions] = {};
    CHUDPresenceEventSet m_presence;
    u8 m_bAppearAllowed = 0;
    i32 m_aiLastUses[kPositions] = {0, 0};
    i32 m_aiLastIndex[kPositions] = {-1, -1};
    bool m_bSubscribed = false;
};
