#pragma once
// The menus before the main menu: the guitar pairing landing page, where
// the player connects a Bluetooth guitar or goes on without one, and the
// best-experience screens, which stay up for a set time on the monotonic
// clock and then move on along their first transition. Game thread only.
#include "core/base/types.h"
#include "core/time/ticks.h"
#include "ui/menus/menu.h"

// Elapsed time from the system's monotonic clock (not the frame clock).
class CMonotonicStopwatch {
public:
    void Restart();
    // Adds the time since the last reading unless stopped.
    f64 Read();
    // Reads once more, then stops.
    void Stop();
    bool IsStopped() const { return m_bStopped; }
    f64 GetElapsed() const { return m_fElapsed; }

    // Where every stopwatch reads its ticks; null: the monotonic clock.
    // Tests drive the screens with a clock of their own.
    static void SetTickSource(ITickSource* source);

private:
    static ITickSource& Source();

    f64 m_fElapsed = 0.0;
    bool m_bStopped = true;
    u64 m_uLast = 0;
};

// Moves the player along the menu's first transition (in definition
// order), not pushed; false when the menu has none.
bool MoveAlongFirstTransition(CMenu& menu, i32 player);

class CBestExperienceMenu : public CMenu {
    ENGINE_TYPE(CBestExperienceMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    // The screen shows no legend.
    void SetupLegend(i32) override {}

    const CMonotonicStopwatch& GetStopwatch() const { return m_stopwatch; }

    f32 waitTime = 0.0f;  // "WaitTime", seconds

private:
    CMonotonicStopwatch m_stopwatch;
};

class CGuitarPairingMenu : public CMenu {
    ENGINE_TYPE(CGuitarPairingMenu)
public:
    CGuitarPairingMenu() = default;
    ~CGuitarPairingMenu() override;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;

    // The menu the page sends the player to now.
    static const char* ChooseNextMenu();
    i32 GetPlayer() const { return m_iPlayer; }
    bool IsListening() const { return m_bListening; }

private:
    void OnGuitarFound(u32 context, u32 kind, u32 reserved, uptr value);
    void ShowPairingButton();
    void Listen(bool on);

    i32 m_iPlayer = -1;
    bool m_bListening = false;
};
