#pragma once
// The challenge totem of a two-guitar game: a bar comparing the two guitar
// players' score percentages, the leader announced as totem rank events,
// the two players' cards during a rivals match; shown, hidden and frozen
// with the HUD, the results, the pause and the rivals state.
#include "hud/components/hud_component.h"
#include "hud/widgets/challenge_totem_widget.h"

namespace ChallengeTotemHooks {
// The game's player-card store, as the front end keeps it.
class IPlayerCardSource {
public:
    virtual ~IPlayerCardSource() = default;
    // The card type the channel mode asks for (0 or 1).
    virtual i32 GetNeededCardType() = 0;
    // The card record of a type (0 or 1); false when there is none.
    virtual bool GetCardByType(i32 type, SPlayerCardRecord& out) = 0;
    // Asks for both cards to be made as cards of the type.
    virtual void RequestCards(i32 /*type*/) {}
};
// None installed: there is no card store, so no cards are set up.
void SetPlayerCardSource(IPlayerCardSource* source);
IPlayerCardSource* GetPlayerCardSource();
}  // namespace ChallengeTotemHooks

class CHUDChallengeTotemComponent final : public CHUDComponent {
public:
    static constexpr const char* kRankIncreased = "EVENT_TOTEM_PLAYER_RANK_INCREASED";
    static constexpr const char* kRankDecreased = "EVENT_TOTEM_PLAYER_RANK_DECREASED";
    static constexpr f32 kLeaderLift = 0.0025f;

    struct SLocalTotemPlayer {
        i32 m_iPlayerIndex = -1;
        CFixedString<32> m_szName;
        i32 m_iRenderPosition = -1;
    };

    CHUDChallengeTotemComponent() = default;
    ~CHUDChallengeTotemComponent() override { UnsubscribeEvents(); }

    void Reset() override;
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    void MatchPair();
    void RefreshCards();

    CChallengeTotemWidget& GetWidget() { return m_widget; }
    bool IsPairShown() const { return m_bPairShown != 0; }
    i32 GetLeader() const { return m_iLeader; }
    f32 GetLastPercentage(u32 i) const { return m_afLast[i < 2 ? i : 0]; }
    bool IsRivalActive() const { return m_bRivalActive != 0; }
    u64 GetRivalId() const { return m_uRivalId; }
    bool AreCardsShown() const { return m_bCardsShown != 0; }
    u32 GetLocalPlayerCount() const { return m_uLocalCount; }
    const SLocalTotemPlayer& GetLocalPlayer(u32 i) const { return m_aLocal[i < 2 ? i : 0]; }

private:
    static bool HasTwoGuitarRoles();
    void PostLead(CPlayer* leader, CPlayer* other) const;
    void SetupCards(ChallengeTotemHooks::IPlayerCardSource& source);

    void OnHUDActivated(u32, u32, u32, uptr);
    void OnResultsEntered(u32, u32, u32, uptr);
    void OnRenderSlotChanged(u32, u32, u32, uptr) { MatchPair(); }
    void OnGameplayPaused(u32, u32, u32, uptr);
    void OnGameplayUnpaused(u32, u32, u32, uptr);
    void OnLocalPlayersUpdated(u32, u32, u32, uptr);
    void OnRivalStopped(u32, u32, u32, uptr) { m_bRivalActive = 0; }
    void OnRivalActivated(u32, u32, u32, uptr);
    void ApplyEvents(bool on);

    CChallengeTotemWidget m_widget;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDView* m_pRenderSlotView = nullptr;
    CHUDView* m_pGuitarDataView = nullptr;
    CHUDRenderSlotReader m_slots;
    CHUDPresenceEventSet m_presence;
    u8 m_bPairShown = 0;
    i32 m_iLeader = -1;
    f32 m_afLast[2] = {0.0f, 0.0f};
    u8 m_bRivalActive = 0;
    u64 m_uRivalId = 0;
    u32 m_auCardIds[2] = {0, 0};
    u8 m_bCardsShown = 0;
    SLocalTotemPlayer m_aLocal[2];
    u32 m_uLocalCount = 0;
    u8 m_bActivated = 0;  // this HUD activation subscribed and bound the totem
    bool m_bSubscribed = false;
};
