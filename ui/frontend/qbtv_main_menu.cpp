/*
 * Runs the main menu's quit confirmation and reports reward telemetry once two reward events have
 * arrived. Construction subscribes to both events, and leaving the menu or destroying it
 * unsubscribes. Back input and the "Quit" option lead to the same dialog, whose answer goes to the
 * pause controller. A replaceable source tells whether a game transition rules the dialog out.
 */
#include "ui/frontend/qbtv_main_menu.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_transitions.h"
#include "game/session/game_dialogs.h"
#include "game/session/pause_controller.h"
#include "ui/frontend/daily_award.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace {
constexpr const char* kDailyAward = "EVENT_REWARD_NOTIFICATION_DAILY_AWARD";
constexpr const char* kCoinsUpdate = "EVENT_REWARD_NOTIFICATION_COINS_UPDATE";
// The game's transition state while a move into the guide is under way.
constexpr i32 kMovingIntoGuide = CGameTransitions::kFrontEnd;

i32 GameTransitionState() {
    const CGame* game = CGame::GetInstance();
    if (!game) return -1;
    const CGameTransitions* t = game->GetTransitions();
    // A requested state wins over the boot target, which answers when nothing is requested. With
    // no game at all the result is -1.
    if (t && t->GetRequestedState() != CGameTransitions::kNoState) return t->GetRequestedState();
    return game->GetBootTarget();
}

QBTVMainMenuTransition::Source g_pTransitionSource = nullptr;

void SetAllowSetCanPause(bool allow) {
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetAllowSetCanPause(allow);
}
}  // namespace

void QBTVMainMenuTransition::SetSource(Source source) { g_pTransitionSource = source; }
// Setting a null source brings back the game's own state.
i32 QBTVMainMenuTransition::Get() { return g_pTransitionSource ? g_pTransitionSource() : GameTransitionState(); }

ENGINE_REGISTER_TYPE(CQBTVMainMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVMainMenu>, &DeclareNoFields);

CQBTVMainMenu::CQBTVMainMenu() {
    EventManager& events = EventManager::Instance();
    // m_bSubscribed stays false when the event manager is not ready, so Unsubscribe later has
    // nothing to undo.
    if (!events.IsInitialised()) return;
    events.Subscribe(kDailyAward, EventDelegate(this, &CQBTVMainMenu::OnDailyAwardNotification));
    events.Subscribe(kCoinsUpdate, EventDelegate(this, &CQBTVMainMenu::OnCoinsUpdateNotification));
    m_bSubscribed = true;
}

CQBTVMainMenu::~CQBTVMainMenu() { Unsubscribe(); }

void CQBTVMainMenu::Unsubscribe() {
    // OnExit and the destructor both come here; the flag makes the second call do nothing.
    if (!m_bSubscribed) return;
    m_bSubscribed = false;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Unsubscribe(kDailyAward, EventDelegate(this, &CQBTVMainMenu::OnDailyAwardNotification));
    events.Unsubscribe(kCoinsUpdate, EventDelegate(this, &CQBTVMainMenu::OnCoinsUpdateNotification));
}

void CQBTVMainMenu::SendTelemetryOnce() {
    // The events may come in either order: coins alone sends nothing, the award after it sends,
    // and a repeat of either is ignored because m_bTelemetrySent stays set.
    if (m_bTelemetrySent || !m_bDailyAwardSeen || !m_bCoinsUpdateSeen) return;
    m_bTelemetrySent = true;
    SendRewardCacheTelemetry();
}

void CQBTVMainMenu::OnDailyAwardNotification(u32, u32, u32, uptr) {
    m_bDailyAwardSeen = true;
    SendTelemetryOnce();
}

void CQBTVMainMenu::OnCoinsUpdateNotification(u32, u32, u32, uptr) {
    m_bCoinsUpdateSeen = true;
    SendTelemetryOnce();
}

void CQBTVMainMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    SetAllowSetCanPause(false);
}

void CQBTVMainMenu::OnExit(CMenu* toMenu, i32 player) {
    Unsubscribe();
    m_bDailyAwardSeen = false;
    SetAllowSetCanPause(true);
    CMenu::OnExit(toMenu, player);
}

void CQBTVMainMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    AddLegendItem("2", "STR_BACK");
}

void CQBTVMainMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // Looked up after the base has handled the selection; an index without an option gives null
    // and asks nothing.
    const CMenuOption* option = GetOption(u32(index));
    if (option && option->id == HashName("Quit")) ShowQuitConfirmation(player);
}

void CQBTVMainMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kBack) ShowQuitConfirmation(player);
    // The base receives the input in all cases, also after Back has asked for the confirmation.
    CMenu::HandleInput(input, player, touch);
}

void CQBTVMainMenu::ShowQuitConfirmation(i32 player) {
    // No question is put while the game is already moving to the front end.
    if (QBTVMainMenuTransition::Get() == kMovingIntoGuide) return;
    if (!CDialogManager::Exists()) return;
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign("STR_CONFIRMQUIT_TITLE");
    request.message.Assign("STR_CONFIRMQUIT_MESSAGE");
    request.player = player >= 0 ? u32(player) : 0;
    // A player of -1 is asked as player 0 on port 0. The port comes from the stack only for a
    // valid player index, which keeps the lookup in range.
    request.port = owner && player >= 0 && player < i32(kMenuPlayers) ? owner->GetStack(player).port : 0;
    request.AddOptionById(DialogOptions::kOk);
    request.AddOptionById(DialogOptions::kCancel);
    // Cancel is preselected, and OnQuitAnswer acts on kOk alone, so confirming without moving the
    // highlight quits nothing.
    request.defaultOption = DialogOptions::kCancel;
    request.resultCallback = DialogResultFn(this, &CQBTVMainMenu::OnQuitAnswer);
    // Which quit the answer makes is settled now, as the dialog is asked.
    IPauseHost& host = IPauseHost::Current();
    // The word travels with the request to OnQuitAnswer: 1 for a channel that has a setlist, 0
    // otherwise.
    request.userWords[0] = host.IsChannelType() && !host.HasNoSetlist() ? 1u : 0u;
    CDialogManager::Get().ShowDialog(request);
}

void CQBTVMainMenu::OnQuitAnswer(CDialogRequest* request, u32 option) {
    if (!request || option != DialogOptions::kOk) return;
    CGamePauseController* controller = CGamePauseController::GetCurrent();
    if (!controller) return;
    // The controller takes a session dialog, so the player and title are carried over from the
    // answered request.
    SSessionDialog dialog;
    dialog.owner = i32(request->player);
    dialog.title.Assign(request->title.c_str());
    // A word of 1 takes the leave path and 0 the quit path, whatever the host reports by the time
    // of the answer.
    if (request->userWords[0])
        controller->OnLeaveConfirmed(dialog, option);
    else
        controller->OnQuitConfirmed(dialog, option);
}
