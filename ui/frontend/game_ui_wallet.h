#pragma once
// The front end's wallet strip: the signed-in player's coins and cash, the
// free-play tokens, the superstar level with its progress and the party
// pass's time left. Each frame decides whether the wallet is wanted and can
// be filled, shows or hides the clip, pushes the balances when they change
// and refreshes the party-pass timer once a minute. While the channel
// mode's onboarding runs, the rewards it is about to hand out are held back
// so that the movie can count them in. Game thread only; the reward query's
// row arrives on the database worker.
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "ui/frontend/game_ui_element.h"

#include <atomic>

class CGameUIWallet final : public CGameUIElement {
    ENGINE_TYPE(CGameUIWallet)
public:
    static constexpr f32 kPartyTimerInterval = 60.0f;
    static constexpr const char* kRewardQuery =
        "SELECT GameRewardPack.Coins FROM GameRewardPack WHERE GameRewardPack.Name = 'Initial Login Reward'; ";
    static constexpr const char* kFreePlayAwarded = "EVENT_QBTV_SONGLIST_FREE_PLAY_TOKEN_AWARDED";
    static constexpr const char* kOnboardingStarted = "EVENT_QBTV_ONBOARDING_STARTED";
    static constexpr const char* kFreeCoinsAwarded = "EVENT_QBTV_ONBAORDING_FREE_COINS_AWARDED";
    static constexpr const char* kStatsReady = "EVENT_PLAYER_SUPERSTAR_STATS_READY";

    CGameUIWallet();
    // Cancels a running reward query; nothing of it reaches the element after.
    ~CGameUIWallet() override;

    void Update(f32 deltaSeconds) override;
    void OnBound() override;
    void OnUnbind() override;

    // Whether the balances could be sent, and when so sends them.
    bool UpdateBalances();
    // "initVantaCoinsAndCash", once per activation.
    void SendCoinsAndCash();

    // The channel session's wish for the wallet: its menus that show the
    // wallet set it while they are on screen.
    static void SetSessionWalletWanted(bool wanted);
    static bool IsSessionWalletWanted();

    bool IsShown() const { return m_bShown; }
    bool AreFreePlaysHidden() const { return m_bHideFreePlays; }
    bool IsLoginRewardHeldBack() const { return m_bHoldBackLoginReward; }
    bool IsPartyPassActive() const { return m_bPartyPassActive; }
    f32 GetTimer() const { return m_fTimer; }
    i32 GetInitialLoginReward() const { return m_iInitialLoginReward.load(); }
    bool IsRewardQueryRunning() const { return bool(m_rewardQuery); }
    bool WereCoinsAndCashSent() const { return m_bCoinsAndCashSent; }

private:
    void OnBalancesChanged();
    void OnFreePlayAwarded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnFreeCoinsAwarded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnStatsReady(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);
    u32 OnRewardRow(SqlStatement* statement);
    void OnRewardDone();
    void DropRewardQuery();

    bool Wanted() const;
    bool Available() const;
    // "isShowing": true with the answer in showing when the call went through.
    bool AskShowing(bool& showing) const;
    void RefreshPartyTimer();
    i32 Coins() const;

    bool m_bShown = false;
    bool m_bHideFreePlays = false;
    bool m_bHoldBackLoginReward = false;
    bool m_bPartyPassActive = false;
    f32 m_fTimer = 0.0f;
    InventoryUpdatedCallback m_inventoryListener;
    BankBalanceUpdatedCallback m_balanceListener;
    std::atomic<i32> m_iInitialLoginReward{0};
    Pointer<SqlRequest> m_rewardQuery;
    bool m_bCoinsAndCashSent = false;
    bool m_bSubscribed = false;
};
