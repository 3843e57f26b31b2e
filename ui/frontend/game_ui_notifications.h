#pragma once
// The channel mode's notification banner: a second guitar that may join, a
// rivals match being searched for, a rival that left; and a short warning
// about the network. Each frame decides which banner should be up.
#include "ui/frontend/game_ui_element.h"

class CGameUINotifications final : public CGameUIElement {
    ENGINE_TYPE(CGameUINotifications)
public:
    enum EKind : u32 { kNone = 0, kGuitarFound = 1, kFindingMatch = 2, kPlayerLeft = 3 };
    static constexpr f32 kJoinCooldown = 20.0f;
    static constexpr f32 kGuitarFoundTime = 10.0f;
    static constexpr f32 kNetworkWarningTime = 5.0f;

    CGameUINotifications();
    ~CGameUINotifications() override;

    void Update(f32 deltaSeconds) override;
    void OnUnbind() override { m_bMemberAdded = false; }

    // "ExtNotificationComplete": the banner has run its time.
    void OnNotificationComplete();

    u32 GetShownKind() const { return m_uShown; }
    f32 GetJoinCooldown() const { return m_fJoinCooldown; }
    bool IsMemberAdded() const { return m_bMemberAdded; }
    bool HasPlayerLeft() const { return m_bPlayerLeft; }

private:
    class CCompleteHandler;

    void OnNetworkQuality(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPremiumShowStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnDemandEnded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnActiveGameplay(u32 context, u32 kind, u32 reserved, uptr value);
    void OnArenaStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnArenaStopped(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPlayerLeft(u32 context, u32 kind, u32 reserved, uptr value);
    void OnLeadOut(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    void Display(const char* title, const char* message, f32 seconds);
    void Hide();
    bool GuitarMayJoin() const;
    bool FindingMatch() const;
    bool PlayerLeftStays();

    bool m_bMemberAdded = false;
    u32 m_uShown = kNone;
    f32 m_fJoinCooldown = 0.0f;
    bool m_bPremiumShow = false;
    bool m_bActiveGameplay = false;
    bool m_bArena = false;
    bool m_bPlayerLeft = false;
    CCompleteHandler* m_pComplete = nullptr;
};
