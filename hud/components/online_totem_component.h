#pragma once
// The channel mode's single-player score totem: ranks the local guitar
// player against up to nine other players (the real-time totem's players or
// the ruleset's standings), announces rank changes, and decides when the
// totem shows, hides, freezes and resumes.
#include "game/rules/player_entries.h"
#include "game/session/game_to_hud.h"
#include "hud/components/hud_component.h"
#include "hud/widgets/online_totem_widget.h"

namespace OnlineTotemHooks {
// The real-time totem's players, at most `capacity` of them copied into
// `out`; the number copied. None installed: no players.
using PlayerListQuery = u32 (*)(STotemSourceEntry* out, u32 capacity);
void SetPlayerListQuery(PlayerListQuery query);
u32 GetPlayers(STotemSourceEntry* out, u32 capacity);
}  // namespace OnlineTotemHooks

class CHUDOnlineTotemComponent final : public CHUDComponent {
public:
    static constexpr f32 kDefaultRefreshTime = 5.0f;
    static constexpr u32 kMaxSourceEntries = 10;
    static constexpr u32 kMaxOpponents = 9;
    static constexpr u32 kResetRank = 10;
    static constexpr u32 kOnlineTotemFeature = 2;
    static constexpr const char* kRankIncreased = "EVENT_TOTEM_PLAYER_RANK_INCREASED";
    static constexpr const char* kRankDecreased = "EVENT_TOTEM_PLAYER_RANK_DECREASED";
    static constexpr const char* kRankGold = "EVENT_TOTEM_PLAYER_RANK_GOLD";
    static constexpr const char* kRankSilver = "EVENT_TOTEM_PLAYER_RANK_SILVER";
    static constexpr const char* kRankBronze = "EVENT_TOTEM_PLAYER_RANK_BRONZE";

    struct SLocalPlayer {
        CCorventUserID m_tId;
        char m_szName[STotemPlayerRecord::kNameSize] = {};
        u32 m_uScore = 0;
        u32 m_uRank = kResetRank;
        u8 m_bNoLocalEntry = 1;
    };
    struct SOpponent {
        CCorventUserID m_tId;
        char m_szName[STotemPlayerRecord::kNameSize] = {};
        u32 m_uScore = 0;
        u32 m_uRank = kMaxOpponents;
        u8 m_bAhead = 0;
        u8 m_uSecond = 0;
        u8 m_bAI = 0;
    };

    CHUDOnlineTotemComponent();
    ~CHUDOnlineTotemComponent() override;

    void Reset() override;
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    void RebuildRanking(f32 dt);
    void ComputeRanks();

    COnlineTotemWidget& GetWidget() { return m_widget; }
    const SLocalPlayer& GetLocalPlayer() const { return m_local; }
    u32 GetOpponentCount() const { return m_uOpponents; }
    const SOpponent& GetOpponent(u32 i) const { return m_aOpponents[i < kMaxOpponents ? i : 0]; }
    bool IsAppearAllowed() const { return m_bAppearAllowed != 0; }
    bool IsActivatePending() const { return m_bActivatePending != 0; }
    f32 GetRefreshTime() const { return m_refresh.GetRefreshTime(); }
    CTotemRefreshTimeListener& GetRefreshListener() { return m_refresh; }
    // Whether the component works at all (the channel mode).
    static bool IsGateOpen();

private:
    void PostRankChange(u32 rank, u32 previous) const;
    // Shows the totem, or waits for an update that finds the local player.
    // Whatever would take a shown totem away drops that wait as well.
    void ActivateOrDefer();
    void Deactivate1() { m_widget.Hide(true); }
    // Takes the totem away, or the show still waiting to come.
    void Withdraw() {
        m_bActivatePending = 0;
        if (OnScreen()) Deactivate1();
    }
    void Freeze() { m_widget.Conceal(true); }
    void Unfreeze() { m_widget.Reveal(true); }
    bool OnScreen() const { return m_widget.IsOnScreen(); }
    bool Frozen() const { return m_widget.IsFrozen(); }
    static u32 Active();
    static u32 Sleeping();
    static bool GuideClear();

    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void OnPlayerSentToSleep(u32, u32, u32, uptr);
    void OnPlayerWokenUp(u32, u32, u32, uptr);
    void OnResultsEntered(u32, u32, u32, uptr);
    void OnRenderSlotChanged(u32, u32, u32, uptr);
    void OnHideNoteEntered(u32, u32, u32, uptr);
    void OnHideNoteExited(u32, u32, u32, uptr);
    void OnAppearWindowEntered(u32, u32, u32, uptr);
    void OnAppearWindowExited(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnPremiumShowStarted(u32 c, u32 k, u32 r, uptr v) { OnResultsEntered(c, k, r, v); }
    void OnOnboardingIntroEntered(u32, u32, u32, uptr);
    void OnOnboardingSetVisible(u32, u32, u32, uptr);
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnGuideExited(u32, u32, u32, uptr);
    void ApplyEvents(bool on);

    COnlineTotemWidget m_widget;
    u8 m_bAppearAllowed = 0;
    u8 m_bActivatePending = 0;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDView* m_pGuitarDataView = nullptr;
    CHUDView* m_pRenderSlotView = nullptr;
    CHUDView* m_pPayloadWordView = nullptr;
    CHUDRenderSlotReader m_slots;
    SLocalPlayer m_local;
    SOpponent m_aOpponents[kMaxOpponents];
    u32 m_uOpponents = 0;
    CHUDPresenceEventSet m_presence;
    CTotemRefreshTimeListener m_refresh{kDefaultRefreshTime};
    f32 m_fElapsed = 0.0f;
    u8 m_bActivated = 0;  // this HUD activation was in the channel mode
    bool m_bSubscribed = false;
};
