#pragma once
// The channel mode's welcome screen: the five-day login reward board with
// today's reward and the play-token bonus, and the rivals arena's daily
// reward window or footer. Its content comes from the game UI's daily
// award; everything is drawn by the menu's movie member. Game thread only.
#include "core/base/types.h"
#include "core/time/time_value.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/daily_award.h"
#include "ui/menus/menu.h"

class CQBTVWelcomeMenu : public CMenu {
    ENGINE_TYPE(CQBTVWelcomeMenu)
public:
    enum EStep : u32 { kStepNone = 0, kStepReward = 1, kStepBonus = 2, kStepArena = 3 };
    static constexpr u32 kArenaUnlockEntry = 17;
    static constexpr u32 kRivalsSeasonsService = 16;
    static constexpr i64 kBonusSeconds = 10;
    static constexpr i64 kArenaSeconds = 20;

    CQBTVWelcomeMenu() = default;
    ~CQBTVWelcomeMenu() override;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void OnSuperstarStatsReady(u32 context, u32 kind, u32 reserved, uptr value);
    void ShowDailyReward();
    void PopulateDailyReward();
    void ShowArenaRewardWindow();
    bool IsArenaFooterAvailable() const;
    bool IsArenaRewardAvailable() const;

    u32 GetStep() const { return m_uStep; }
    bool IsContentShown() const { return m_bContentShown; }
    bool IsTokensBonusPlayed() const { return m_bTokensBonusPlayed; }
    const SDailyAward& GetTodayAward() const { return m_todayAward; }

private:
    // The game UI's, or null without one.
    static const CDailyAward* DailyAward();
    // Reached the level and the season the arena windows need.
    bool IsArenaAvailable(bool lastEnded) const;
    // The menu's movie member when it holds an object, else null.
    const FlashKit::Value* Member() const;
    void Call(const char* function, const FlashKit::Value* args, u32 count) const;
    void ArenaWindowStep();
    void Listen(bool on);

    FlashKit::Value m_playerCard;
    FlashKit::Value m_boardPanel;
    FlashKit::Value m_bonusPanel;
    FlashKit::Value m_arenaRewardWindow;
    FlashKit::Value m_arenaRewardFooter;
    CTimeValue m_enteredTime;
    u32 m_uStep = kStepNone;
    bool m_bContentShown = false;
    bool m_bTokensBonusPlayed = false;
    SDailyAward m_todayAward;
    bool m_bListening = false;
};
