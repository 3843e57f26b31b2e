#pragma once
// The common base of the first-run set-up screens (guitar, screen, sound,
// licence agreement): the step counter of the numbered flow, the title
// panel, the set-up legend, the handedness hint of the guitar-controls
// screen, and the clean-up after being shown over a running song (the
// dimmed layer hidden, the HUD back on, sleeping players woken). The same
// screens open from the options, where they are not numbered. Made by
// class name from the front end's menu definitions.
#include "core/base/types.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

class COnboardingMenu : public CMenu {
    ENGINE_TYPE(COnboardingMenu)
public:
    static constexpr i32 kNotNumbered = -1;
    static constexpr i32 kStepCount = 4;
    // Every screen of the family dims with this alpha.
    static constexpr f32 kDimmedAlpha = 0.95f;

    COnboardingMenu() = default;
    ~COnboardingMenu() override = default;

    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;

    // "_root.ShowDimmedBackgroundLayer" (show, alpha) of the render data's
    // movie; nothing without a Flash render data.
    static void ShowDimmedBackgroundLayer(IMenuRenderData* renderData, bool show, f32 alpha);

    // The answers of the cancel-changes question of the settings screens:
    // throw the change away, or keep it (backing out of the question keeps
    // it too).
    static constexpr u32 kDiscardChanges = 0x80;
    static constexpr u32 kKeepChanges = 0x400;
    // The answer as the screens read it: backing out counts as keeping.
    static u32 CancelChangesAnswer(u32 result) {
        return result == DialogOptions::kCancelled ? kKeepChanges : result;
    }

    i32 GetOnboardingStep() const { return onboardingStep; }
    bool IsInSong() const { return m_bInSong; }

    // "Onboarding Step": 1 to 4 in the numbered flow.
    i32 onboardingStep = kNotNumbered;

protected:
    // The named ActionScript function of the menu's member; skipped without
    // a Flash render data with a live member.
    bool InvokeMember(const char* function, const FlashKit::Value* args, u32 count);
    // The "GenericDialog" question "STR_CANCELCHANGES_MESSAGE" under the
    // title, for the player and the user of the player's menu stack, with
    // the discard and keep answers; false (nothing shown) for a player
    // outside the stacks.
    bool ShowCancelChangesQuestion(i32 player, const char* titleKey, const DialogResultFn& callback);
    // Whether the song state machine exists.
    static bool IsSongSessionActive();

    bool m_bInSong = false;
};
