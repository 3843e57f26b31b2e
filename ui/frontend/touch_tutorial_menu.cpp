/*
 * Runs a tutorial of up to three pages inside one menu. The pages come from the menu definition
 * through a collection field and belong to the menu, which deletes them. Selecting an option moves
 * currentStep forward and back moves it one page back; each change redraws the page and rebuilds
 * the legend. Selecting past the last page marks the onboarding as complete and leaves by the
 * default exit transition.
 */
#include "ui/frontend/touch_tutorial_menu.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/log/log.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

#include <string>

namespace {

// The pages: at most three, each the menu's. A fourth is not stored; it is
// dropped and the rest of the definition still reads.
class CTutorialStepsField final : public CCollectionField {
public:
    CTutorialStepsField() : CCollectionField("TutorialSteps", 0) {}
    u32 GetElementKind() const override { return kFieldObject; }
    HashName GetElementClass() const override { return CTouchTutorialStep::s_TypeInfo.NameHash(); }
    // Clamped to the array size, and GetElement relies on it for its bounds check.
    u32 GetCount(const IObject* object) const override {
        const u32 n = static_cast<const CTouchTutorialMenu*>(object)->stepCount;
        return n < CTouchTutorialMenu::kMaxSteps ? n : CTouchTutorialMenu::kMaxSteps;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object)) return false;
        *static_cast<IObject**>(value) = static_cast<const CTouchTutorialMenu*>(object)->steps[i];
        return true;
    }
    // On true the menu has taken over the object; on false, for an object of another class,
    // nothing is stored or freed. Null is accepted and empties the page.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        IObject* o = *static_cast<IObject* const*>(value);
        auto* step = o ? dynamic_cast<CTouchTutorialStep*>(o) : nullptr;
        if (o && !step) return false;
        auto* menu = static_cast<CTouchTutorialMenu*>(object);
        if (i >= CTouchTutorialMenu::kMaxSteps) {
            // Handed over with the write: nobody else would free it.
            Log::Print(1, "Menus", "\"%s\": a tutorial holds %u pages; page %u is dropped\n", menu->id.c_str(),
                       CTouchTutorialMenu::kMaxSteps, i + 1);
            delete step;
            return true;
        }
        // Pages may arrive out of order. Writing page 2 into an empty menu first sets 0 and 1 to
        // null, so no unset pointer is read or deleted later.
        for (u32 k = menu->stepCount; k < i; ++k) menu->steps[k] = nullptr;
        // The old page is freed only if it is a different object; writing the same pointer again
        // must not delete it.
        if (i < menu->stepCount && menu->steps[i] != step) delete menu->steps[i];
        menu->steps[i] = step;
        if (menu->stepCount <= i) menu->stepCount = i + 1;
        return true;
    }
};

void DeclareStepFields(FieldList& f) {
    using C = CTouchTutorialStep;
    Fields::Text(f, "LeftImage", &C::leftImage);
    Fields::Text(f, "RightImage", &C::rightImage);
    Fields::Text(f, "TitleText", &C::titleText);
    Fields::Text(f, "DescriptionText", &C::descriptionText);
    Fields::Text(f, "MessageText", &C::messageText);
}

void DeclareMenuFields(FieldList& f) {
    f.PushBack(new CTutorialStepsField());
    Fields::Text(f, "DefaultExitTransition", &CTouchTutorialMenu::defaultExitTransition);
}

}  // namespace

ENGINE_REGISTER_TYPE(CTouchTutorialStep, nullptr, 0, &MakeInstance<CTouchTutorialStep>, &DeclareStepFields);
ENGINE_REGISTER_TYPE(CTouchTutorialMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CTouchTutorialMenu>,
                     &DeclareMenuFields);

CTouchTutorialMenu::~CTouchTutorialMenu() {
    // Entries may be null, which delete accepts.
    for (u32 i = 0; i < stepCount && i < kMaxSteps; ++i) delete steps[i];
    stepCount = 0;
}

// The texts come from the given step but the page number from currentStep, so callers set
// currentStep first and pass the same value.
void CTouchTutorialMenu::ShowStep(u32 step) {
    const CTouchTutorialStep* s = GetStep(step);
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    // A definition without pages has nothing to show.
    if (!s || !flash) return;
    const FlashKit::Value& member = flash->GetMemberObject();
    const FlashKit::Value texts[3] = {FlashKit::Value(s->titleText.c_str()), FlashKit::Value(s->descriptionText.c_str()),
                                      FlashKit::Value(s->messageText.c_str())};
    member.Invoke("setTutorialText", nullptr, texts, 3);
    // Steps count from 0 and the text from 1: currentStep 0 of three pages passes 1 and 3.
    CFixedString<128> number;
    GameUtils::FormatTranslatedNumbers(number, CFrontEndController::Translate("STR_STEP_X_OF_X"), currentStep + 1,
                                       stepCount);
    const FlashKit::Value numberText(number.c_str());
    member.Invoke("setStepNumberText", nullptr, &numberText, 1);
    const FlashKit::Value images[2] = {FlashKit::Value(s->leftImage.c_str()), FlashKit::Value(s->rightImage.c_str())};
    member.Invoke("setTutorialImages", nullptr, images, 2);
}

void CTouchTutorialMenu::SetupLegend(i32 player) {
    // On the first page back would leave the menu, so it is offered only if the player's stack has
    // some depth. On later pages it leads to the previous page and is always offered.
    const bool canGoBack = owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0;
    if (canGoBack || currentStep != 0) AddLegendItem("2", "STR_BACK");
}

// The legend is emptied before SetupLegend adds to it, or the back item would pile up with each
// page. It is rebuilt because that item depends on the page.
void CTouchTutorialMenu::RefreshPage(i32 player) {
    ShowStep(currentStep);
    ClearLegend();
    SetupLegend(player);
    ActivateHeaderAndLegend(player);
}

void CTouchTutorialMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    // Entering again starts from the first page, wherever the last visit ended.
    currentStep = 0;
    ShowStep(0);
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CTouchTutorialMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // With three pages the first two selections show pages 1 and 2; the third makes currentStep 3
    // and falls through to the exit. A menu without pages exits on the first selection.
    if (++currentStep < stepCount) {
        RefreshPage(player);
        return;
    }
    CGameData* data = CGameData::Get();
    SOnboardingProgress* onboarding = data ? &data->OnboardingRecord() : nullptr;
    // The record is touched only once its list is ready; otherwise completion is skipped and the
    // menu still leaves.
    if (onboarding && onboarding->tDone.IsReady()) {
        COnboardingProgress::MarkAllComplete(*onboarding);
        PostEvent("EVENT_LIVE_ONBOARDING_COMPLETE");
    }
    // Comes after the onboarding step, so completion is recorded even when this player has no
    // transition to make.
    if (!IsMenuPlayer(player)) return;
    const HashName exit(defaultExitTransition.c_str());
    if (SMenuReference* record = FindTransition(exit)) {
        SetPendingTransition(player, exit);
        record->push = 0;
    } else {
        Log::Print(1, "Menus", "\"%s\": no transition \"%s\" to leave by\n", id.c_str(), defaultExitTransition.c_str());
    }
}

void CTouchTutorialMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kBack && currentStep > 0) {
        --currentStep;
        RefreshPage(player);
        // Back has been used up here; passed on unchanged, the base class would handle it a second
        // time. On the first page it goes through untouched.
        input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}
