/*
 * Gives the set-up screens their shared entry, exit, legend and question behaviour, and the calls
 * into the Flash movie that derived screens use. Each entry, exit and intro hook runs the plain
 * menu's version first and then sends its values to the render member through InvokeMember.
 * OnEnter records whether a song session exists, and OnExit uses that record to decide whether
 * there is a song screen to restore. Derived screens that override these hooks must call this
 * base, or the record and the clean-up are lost.
 */
#include "ui/frontend/onboarding_menu.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/util/game_utils.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu_system.h"

#include <cstdio>

using FlashKit::Value;

namespace {

void DeclareOnboardingMenuFields(FieldList& f) { Fields::Value(f, "Onboarding Step", &COnboardingMenu::onboardingStep); }


// Compared in OnExit with the indices the song state machine reports, so both must follow that
// machine's numbering.
constexpr i32 kLeadIn = 3;
constexpr i32 kPlaying = 4;

// "STR_STEP_X_OF_X" with the step and the count, through the checked
// two-number format (any other text is shown as it stands).
void FormatStepText(char* out, size_t capacity, i32 step) {
    // Without a game object the string tables answer directly.
    CGame* game = CGame::GetInstance();
    // A missing translation falls back to the key itself, so the formatter is never given a null
    // text.
    const char* text =
        game ? game->Translate("STR_STEP_X_OF_X") : CPlayerServices::Get().Translate("STR_STEP_X_OF_X");
    CHeapString line;
    GameUtils::FormatTranslatedNumbers(line, text ? text : "STR_STEP_X_OF_X", u32(step), COnboardingMenu::kStepCount);
    // The line goes through "%s" so that a percent sign in translated text is not read as a
    // format. Text too long for the buffer is cut and still terminated.
    std::snprintf(out, capacity, "%s", line.c_str());
}

}  // namespace

ENGINE_REGISTER_TYPE(COnboardingMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<COnboardingMenu>,
                     &DeclareOnboardingMenuFields);

// Returns false when there is no live Flash member, otherwise whatever the call into the movie
// returns. The screens ignore the result, so a missing movie does not stop their other work.
bool COnboardingMenu::InvokeMember(const char* function, const Value* args, u32 count) {
    auto* data = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!data || !data->IsMemberValid()) return false;
    return data->GetMemberObject().Invoke(function, nullptr, args, count);
}

bool COnboardingMenu::IsSongSessionActive() { return CSongStateMachine::Get() != nullptr; }

void COnboardingMenu::ShowDimmedBackgroundLayer(IMenuRenderData* renderData, bool show, f32 alpha) {
    auto* data = ObjectAs<CMenuScaleformData>(renderData);
    if (!data) return;
    const u32 movie = data->GetMovieId();
    const Value args[2] = {Value(show), Value(f64(alpha))};
    CScaleformManager::Invoke(&movie, "_root.ShowDimmedBackgroundLayer", args, 2);
}

// The player is tested first because it is used to look up the owner's stack. True means the
// question is on its way, and callers then swallow the back input so that the menu does not close
// underneath it.
bool COnboardingMenu::ShowCancelChangesQuestion(i32 player, const char* titleKey, const DialogResultFn& callback) {
    if (!IsMenuPlayer(player)) return false;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(titleKey);
    r.message.Assign("STR_CANCELCHANGES_MESSAGE");
    r.player = u32(player);
    if (owner) r.port = owner->GetStack(player).port;
    r.AddOptionById(kDiscardChanges);
    r.AddOptionById(kKeepChanges);
    r.resultCallback = callback;
    CDialogManager::Get().ShowDialog(r);
    return true;
}

void COnboardingMenu::SetupLegend(i32 player) {
    // "STR_CONTINUE" needs a lone option with the id "Continue"; with a second option beside it
    // the legend says "STR_SELECT".
    const CMenuOption* only = GetOptionCount() == 1 ? GetOption(0) : nullptr;
    AddLegendItem("1", only && only->id == HashName("Continue") ? "STR_CONTINUE" : "STR_SELECT");
    // Back is offered only when the player's stack is not empty, that is, when there is something
    // to go back to.
    if (owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0) AddLegendItem("2", "STR_BACK");
}

void COnboardingMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);

    // Kept for OnExit, since the session may have ended by the time the screen is left. The front
    // end's target is reset only outside a song.
    m_bInSong = IsSongSessionActive();
    CGame* game = CGame::GetInstance();
    if (!m_bInSong && game) game->SetFrontEndTarget(0);

    char text[128];
    FormatStepText(text, sizeof text, onboardingStep);
    const Value step[2] = {Value::UInt(u32(onboardingStep)), Value(static_cast<const char*>(text))};
    InvokeMember("setOnboardingStep", step, 2);

    if (idHash == HashName("OnboardingGuitarControlsMenu")) {
        // Without game data the movie is told that the grip is not left-handed.
        const CGameData* data = CGameData::Get();
        const Value lefty[1] = {Value(data && data->IsLeftyFlipActive(0) != 0)};
        InvokeMember("systemSetIsLefty", lefty, 1);
    }

    // The step bar belongs to the set-up chain; a screen opened from
    // elsewhere hides it.
    const bool inChain = !fromMenu || ObjectAs<COnboardingMenu>(fromMenu) != nullptr;
    const Value bar[1] = {Value(inChain)};
    InvokeMember("SetStageNumberBarVisibility", bar, 1);

    EventManager::Instance().Post(CEventName("EVENT_UI_BACKGROUND_CONTEXT_CHANGED"), SEventArg{});
}

void COnboardingMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    // Decided by the state at entry: a screen opened outside a song restores nothing, even if a
    // session has begun since.
    if (!m_bInSong) return;

    ShowDimmedBackgroundLayer(GetRenderData(), false, kDimmedAlpha);

    if (const CSongStateMachine* machine = CSongStateMachine::Get()) {
        // While the song is paused the current index is no longer the playing one, so the state
        // before the pause is looked at too. A pause taken in state 4 brings the HUD back; if
        // neither index is 3 or 4, it is left as it is.
        const i32 now = machine->GetCurrentIndex();
        const i32 before = machine->GetStateBeforePause();
        if (now == kLeadIn || now == kPlaying || before == kLeadIn || before == kPlaying)
            EventManager::Instance().Post(CEventName("EVENT_HUD_SYSTEM_ENABLE_REQUESTED"), SEventArg{});
    }
    // Done whether or not the state machine still exists, unlike the HUD request above.
    if (CGamePlayers* players = CGamePlayers::Get()) {
        players->WakePlayer(1);
        players->WakePlayer(2);
    }
}

void COnboardingMenu::PlayIntro(CMenu* fromMenu, i32 player) {
    CMenu::PlayIntro(fromMenu, player);
    const Value info[2] = {Value(title.c_str()), Value(subTitle.c_str())};
    InvokeMember("buildBGInfo", info, 2);
}
