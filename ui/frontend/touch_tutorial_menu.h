#pragma once
// The touch tutorial: a few pages on playing with the touch screen, shown
// before a song played without a guitar. Select pages forward, back pages
// backward (on the first page back is the stack's own), and the selection
// on the last page leaves along the transition the opening menu named.
// Finishing it also completes the first-run onboarding while the
// onboarding record is in use. Both classes are made from the menu files.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "ui/frontend/onboarding_flow_menus.h"
#include "ui/menus/menu.h"

// One page: two pictures and three texts, handed to the movie as they are.
class CTouchTutorialStep : public IObject {
    ENGINE_TYPE(CTouchTutorialStep)
public:
    CFixedString<64> leftImage;        // "LeftImage"
    CFixedString<64> rightImage;       // "RightImage"
    CFixedString<64> titleText;        // "TitleText"
    CFixedString<64> descriptionText;  // "DescriptionText"
    CFixedString<64> messageText;      // "MessageText"
};

class CTouchTutorialMenu : public CMenu, public INextMenuHolder {
    ENGINE_TYPE(CTouchTutorialMenu)
public:
    static constexpr u32 kMaxSteps = 3;

    CTouchTutorialMenu() = default;
    // The pages were read into this menu: they go with it.
    ~CTouchTutorialMenu() override;

    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // Shows a page's texts, its "step x of y" line and its pictures.
    void ShowStep(u32 step);

    // Set by the menu that opens the tutorial, before it goes there.
    void SetExitTransition(const char* name) { defaultExitTransition.Assign(name ? name : ""); }
    const char* GetExitTransition() const { return defaultExitTransition.c_str(); }
    void SetNextMenuName(const char* name) override { SetExitTransition(name); }
    u32 GetStepCount() const { return stepCount; }
    const CTouchTutorialStep* GetStep(u32 i) const { return i < stepCount && i < kMaxSteps ? steps[i] : nullptr; }
    u32 GetCurrentStep() const { return currentStep; }

    CTouchTutorialStep* steps[kMaxSteps] = {};  // "TutorialSteps"
    u32 stepCount = 0;
    u32 currentStep = 0;
    CFixedString<32> defaultExitTransition;  // "DefaultExitTransition"

private:
    // The page shown again with its legend.
    void RefreshPage(i32 player);
};
