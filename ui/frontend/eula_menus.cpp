/*
 * Runs the two agreement menus on a shared set of helpers, with the text keys and version filled
 * in through their CEulaTextSlot base. Entering loads the string table and sends the composed text
 * to the movie; leaving unloads the table. HandleInput first gives a code to HandleAgreementInput,
 * which scrolls, stores the accepted version or asks for the decline dialog, and then passes the
 * input on to CMenu. The menus differ in what the dialog's answer does: one can go back, the other
 * stays.
 */
#include "ui/frontend/eula_menus.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/services/game_language.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "platform/flash/flash_kit.h"
#include "storage/localisation.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace {


// Calls a function of the menu's member; nothing without a live member.
void Invoke(const CMenu& menu, const char* function, const FlashKit::Value* args = nullptr, u32 count = 0) {
    const auto* data = ObjectAs<CMenuScaleformData>(menu.GetRenderData());
    if (!data || !data->IsMemberValid()) return;
    data->GetMemberObject().Invoke(function, nullptr, args, count);
}

void ShowAgreement(const CMenu& menu, const SEulaAgreement& agreement) {
    // The composed string stays in a local until Invoke returns, because arg is built from its
    // characters.
    const CHeapString text = agreement.ComposeText();
    const FlashKit::Value arg(text.c_str());
    Invoke(menu, "setAgreementText", &arg, 1);
}

// The step text of the stand-alone agreement: "STR_STEP_X_OF_X" with 1 and
// 1, through the checked two-number format.
CFixedString<128> StepText() {
    CHeapString line;
    GameUtils::FormatTranslatedNumbers(line, CFrontEndController::Translate("STR_STEP_X_OF_X"), 1, 1);
    CFixedString<128> out;
    out.Assign(line.c_str());
    return out;
}

// What both menus do with an input code; true when the decline dialog is
// wanted.
bool HandleAgreementInput(CMenu& menu, SEulaAgreement& agreement, SMenuInput* input, i32 player, bool selectCode) {
    // A code set to kNone here is used up, so the CMenu::HandleInput call that follows in both
    // menus does not act on it. Back is one of these: it becomes the decline question instead of
    // leaving the menu.
    switch (input->code) {
        case SMenuInput::kPrevious:
            input->code = SMenuInput::kNone;
            Invoke(menu, "scrollUp");
            return false;
        case SMenuInput::kNext:
            input->code = SMenuInput::kNone;
            Invoke(menu, "scrollDown");
            return false;
        case SMenuInput::kBack:
            input->code = SMenuInput::kNone;
            return true;
        default:
            break;
    }
    if (!selectCode || !IsMenuPlayer(player)) return false;
    const CMenuOption* option = menu.GetOption(menu.GetHighlight(player));
    if (!option) return false;
    // "Accept" leaves the code as it is, so CMenu::HandleInput still sees the select. "Decline"
    // clears it, since the dialog's answer decides what happens next.
    if (option->id == HashName("Accept")) {
        // The version is stored as the record keeps it (at most i32's).
        if (CGameData* data = CGameData::Get())
            SetEulaAcceptedVersion(data->EulaRecord(), agreement.version > 0x7FFFFFFFu ? 0x7FFFFFFF : i32(agreement.version));
        // Posted after the version is written, so a handler that reads the record finds the new
        // value. Without game data nothing is stored, but the event still goes out.
        EventManager::Instance().Post(CEventName("EVENT_EULA_UPDATED"), SEventArg());
        return false;
    }
    if (option->id == HashName("Decline")) {
        input->code = SMenuInput::kNone;
        return true;
    }
    return false;
}

// A template because the result callback binds to OnDeclineResult of the concrete menu class.
template <class Menu>
void ShowDecline(Menu& menu, i32 player) {
    if (!IsMenuPlayer(player)) return;
    CDialogRequest r;
    r.panel.Assign("QBLiveGenericDialog");
    r.title.Assign("STR_CONFIRM_DECLINE_EULA_TITLE");
    r.message.Assign("STR_CONFIRM_DECLINE_EULA_MESSAGE");
    r.player = u32(player);
    r.port = menu.owner ? menu.owner->GetStack(player).port : 0;
    auto* ok = new CDialogOption(SEulaAgreement::kDeclineOk);
    ok->text.Assign("STR_OK");
    auto* cancel = new CDialogOption(SEulaAgreement::kDeclineCancel);
    cancel->text.Assign("STR_CANCEL");
    // An option that AddOption refuses still belongs to this function and is deleted here. Those
    // it took are released through the request when the dialog cannot be shown.
    if (!r.AddOption(ok)) delete ok;
    if (!r.AddOption(cancel)) delete cancel;
    r.resultCallback = DialogResultFn(&menu, &Menu::OnDeclineResult);
    if (!CDialogManager::Get().ShowDialog(r)) r.ReleaseOptions();
}

void AddAgreementLegend(CMenu& menu) {
    menu.AddLegendItem("1", "STR_ACCEPT");
    menu.AddLegendItem("2", "STR_DECLINE");
}

}  // namespace

// ---- the agreement ----

const char* SEulaAgreement::LanguageCode(u32 languageId) { return CGameLanguage::TranslationCode(languageId); }

void SEulaAgreement::LoadTable() {
    // The path is kept so that UnloadTable names the table that was loaded, even if the game
    // language changes while the menu is open. The code "en" gives "UI/EULA/eula_en.lie".
    tablePath.Format(kTablePathFormat, LanguageCode(GameUtils::GetGameLanguage()));
    CLocalisation::Get().LoadTable(tablePath.c_str());
}

void SEulaAgreement::UnloadTable() {
    // An empty path means nothing was loaded yet. The Exists test keeps a menu that exits after
    // the localisation service is gone from calling Get.
    if (tablePath.IsEmpty() || !CLocalisation::Exists()) return;
    CLocalisation::Get().UnloadTable(tablePath.c_str());
}

CHeapString SEulaAgreement::ComposeText() const {
    // Each translation is kept only until the next one: copy it first.
    CHeapString text;
    text.Assign(CFrontEndController::Translate(textKey ? textKey : kDefaultTextKey));
    if (extraTextKey) {
        text.Append("\n\n");
        text.Append(CFrontEndController::Translate(extraTextKey));
    }
    return text;
}

// ---- the set-up step ----

void COnboardingEULAMenu::SetupLegend(i32) { AddAgreementLegend(*this); }

void COnboardingEULAMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // The table comes first because ShowAgreement translates the keys straight away.
    agreement.LoadTable();
    ShowAgreement(*this, agreement);
    COnboardingMenu::OnEnter(fromMenu, player);
}

void COnboardingEULAMenu::OnExit(CMenu* toMenu, i32 player) {
    agreement.UnloadTable();
    COnboardingMenu::OnExit(toMenu, player);
}

void COnboardingEULAMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    if (HandleAgreementInput(*this, agreement, input, player, input->code == SMenuInput::kSelect))
        ShowDeclineDialog(player);
    // The call names CMenu and passes over the direct base COnboardingMenu, so input handling
    // placed there would not run for this menu.
    CMenu::HandleInput(input, player, touch);
}

void COnboardingEULAMenu::ShowDeclineDialog(i32 player) { ShowDecline(*this, player); }

void COnboardingEULAMenu::OnDeclineResult(CDialogRequest* request, u32 result) {
    // Only kDeclineOk goes on to Back. The player number was checked with IsMenuPlayer in
    // ShowDecline before it went into the request, so the cast back to i32 keeps its value.
    if (result != SEulaAgreement::kDeclineOk || !request || !owner) return;
    owner->Back(i32(request->player));
}

// ---- the stand-alone agreement ----

void CStandaloneEULAMenu::SetupLegend(i32) { AddAgreementLegend(*this); }

void CStandaloneEULAMenu::OnEnter(CMenu* fromMenu, i32 player) {
    agreement.LoadTable();
    const CFixedString<128> step = StepText();
    const FlashKit::Value args[2] = {FlashKit::Value::UInt(0), FlashKit::Value(step.c_str())};
    Invoke(*this, "setOnboardingStep", args, 2);
    ShowAgreement(*this, agreement);
    CMenu::OnEnter(fromMenu, player);
}

void CStandaloneEULAMenu::OnExit(CMenu* toMenu, i32 player) {
    agreement.UnloadTable();
    CMenu::OnExit(toMenu, player);
}

void CStandaloneEULAMenu::PlayIntro(CMenu* fromMenu, i32 player) {
    CMenu::PlayIntro(fromMenu, player);
    const FlashKit::Value args[2] = {FlashKit::Value(title.c_str()), FlashKit::Value(subTitle.c_str())};
    Invoke(*this, "buildBGInfo", args, 2);
}

void CStandaloneEULAMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // A touch on an option (the stack has highlighted it) selects it here,
    // so that "Accept" follows its transition as a select does.
    if (input->code == SMenuInput::kPointerHighlight) input->code = SMenuInput::kSelect;
    if (HandleAgreementInput(*this, agreement, input, player, input->code == SMenuInput::kSelect))
        ShowDeclineDialog(player);
    CMenu::HandleInput(input, player, touch);
}

void CStandaloneEULAMenu::ShowDeclineDialog(i32 player) { ShowDecline(*this, player); }

// ShowDecline binds this method as the dialog's callback, so it has to exist although neither
// answer changes anything.
void CStandaloneEULAMenu::OnDeclineResult(CDialogRequest*, u32) {}

ENGINE_REGISTER_TYPE(COnboardingEULAMenu, &COnboardingMenu::s_TypeInfo, 0, &MakeInstance<COnboardingEULAMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CStandaloneEULAMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CStandaloneEULAMenu>,
                     &DeclareNoFields);
