#pragma once
// The root menu of the channel mode's menu system: asks before the player
// leaves the channel, keeps the application from changing its pause
// behaviour while it is shown, and reports the reward cache to telemetry
// once both reward notifications have reached it. Game thread only.
#include "core/base/types.h"
#include "ui/menus/menu.h"

class CDialogRequest;

// The game's transition state the quit confirmation reads: the state the
// game's transitions asked for, else its boot target still waiting; -1
// without a game. A test gives its own source; null restores the game's.
namespace QBTVMainMenuTransition {
using Source = i32 (*)();
void SetSource(Source source);
i32 Get();
}  // namespace QBTVMainMenuTransition

class CQBTVMainMenu : public CMenu {
    ENGINE_TYPE(CQBTVMainMenu)
public:
    // Subscribes the two reward notifications.
    CQBTVMainMenu();
    ~CQBTVMainMenu() override;

    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void OnDailyAwardNotification(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCoinsUpdateNotification(u32 context, u32 kind, u32 reserved, uptr value);
    // Nothing while a move into the guide is under way.
    void ShowQuitConfirmation(i32 player);

    bool IsDailyAwardSeen() const { return m_bDailyAwardSeen; }
    bool IsCoinsUpdateSeen() const { return m_bCoinsUpdateSeen; }
    bool IsTelemetrySent() const { return m_bTelemetrySent; }

private:
    void Unsubscribe();
    void SendTelemetryOnce();
    // On the channel with a set list the player leaves the channel, else the song.
    void OnQuitAnswer(CDialogRequest* request, u32 option);

    bool m_bDailyAwardSeen = false;
    bool m_bCoinsUpdateSeen = false;
    bool m_bTelemetrySent = false;
    bool m_bSubscribed = false;
};
