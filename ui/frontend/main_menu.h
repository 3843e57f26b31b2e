#pragma once
// The front end's root menu: the way into the concert mode, the channel
// mode, the options and two set lists that start directly. On the first
// visit it waits for the movie's first-time animation before it shows a
// legend or takes input, and until onboarding is done every choice leads to
// the onboarding menus instead. Each selection blocks input for a second of
// frame time. Game thread only.
#include "core/base/types.h"
#include "game/session/song_states.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

class CMenuScaleformData;

class CMainMenu : public CMenu {
    ENGINE_TYPE(CMainMenu)
public:
    static constexpr f32 kInputBlockSeconds = 1.0f;
    // The front end's control map's options control.
    static constexpr u32 kOptionsCode = 15;

    CMainMenu();
    ~CMainMenu() override;

    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;

    f32 GetInputBlockTimer() const { return m_fInputBlock; }
    const CGameponentMicMicrophoneData& GetMicrophoneData() const { return m_microphone; }
    const FlashKit::Value& GetFirstTimeValue() const { return m_firstTime; }

    // The main menu's first-visit onboarding step is done (always, with
    // live onboarding switched off).
    static bool IsFirstVisitDone();
    // Done by the record, or ended by this menu while the record could not
    // store it (the profile not loaded yet).
    bool IsFirstVisitOver() const { return m_bFirstVisitEnded || IsFirstVisitDone(); }

private:
    void OnMicrophone(u32 context, u32 kind, u32 reserved, uptr value);
    CMenuScaleformData* LiveFlash() const;
    // The transition of that name becomes the player's pending one, pushed;
    // normal keeps it from opening as a sub-menu.
    void StartTransition(const char* name, i32 player, bool normal);

    CGameponentMicMicrophoneData m_microphone;
    FlashKit::Value m_firstTime = FlashKit::Value::Null();
    f32 m_fInputBlock = -1.0f;
    f32 m_fInputBlockDuration = kInputBlockSeconds;
    bool m_bFirstVisitEnded = false;
};
