/*
 * Runs the options popup on top of the general one: a select in HandleInput queues a question
 * through Confirm, and the answer comes back to one of the OnConfirm methods. Clearing the cache
 * outlasts its answer: OnConfirmClearCache starts a job and puts up a notice, Update polls the
 * job, and EndClearing takes down job, notice and spinner together. Dialogs are remembered by
 * ticket and looked up again before they are closed, since they may have gone in the meantime.
 * Visibility is set before the base class call, so the popup works with the final flags.
 */
#include "ui/frontend/options_menu.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/hash/hash_name.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_storage.h"
#include "game/services/game_transitions.h"
#include "game/session/pause_controller.h"
#include "game/session/song_state_machine.h"
#include "game/types/unit_statics.h"
#include "input/ble_discovery.h"
#include "platform/display_host.h"
#include "storage/cache/cache_clear_job.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/save_manager.h"
#include "storage/storage_services.h"
#include "ui/menus/menu_system.h"

ENGINE_REGISTER_TYPE(COptionsMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<COptionsMenu>, &DeclareNoFields);

namespace {

constexpr u32 kCompanionAppFeature = 1;
// Pause states that need no unpause check.
constexpr i32 kNotPaused = 0;
constexpr i32 kControllerLost = 6;
constexpr i32 kOverlayPlayer = 1;

void SetVisible(CMenuOption* o, bool visible) {
    o->flags = visible ? u8(o->flags | CMenuOption::kVisible) : u8(o->flags & ~CMenuOption::kVisible);
}

// Visits every option with the id instead of stopping at the first, so duplicates of an entry
// change together.
template <typename Fn>
void ForEachOption(CMenu& menu, const char* id, Fn&& fn) {
    const HashName wanted(id);
    for (u32 i = 0; i < menu.GetOptionCount(); ++i)
        if (menu.GetOption(i)->id == wanted) fn(menu.GetOption(i));
}

// A paused player 1 with no countdown running: the overlays may close.
bool NeedsUnpauseCheck() {
    // A missing song state machine or pause controller counts as nothing to unpause, so
    // "Brightness" then raises no question.
    if (!CSongStateMachine::Get()) return false;
    CGamePauseController* pause = CGamePauseController::GetCurrent();
    if (!pause || pause->IsAnyCountdownRunning()) return false;
    const i32 state = pause->GetPlayerPauseState(kOverlayPlayer);
    return state != kNotPaused && state != kControllerLost;
}

bool SavesPending() {
    CGame* game = CGame::GetInstance();
    SaveManager* saves = StorageServices::GetSaveManager();
    // Both conditions must hold: a busy save system with nothing pending does not block leaving.
    return game && game->IsSaveSystemBusy() && saves && saves->HasPendingSaves();
}

void SetClearingSpinner(bool on) {
    CGame* game = CGame::GetInstance();
    if (!game) return;
    if (on) {
        game->ShowSaveIndicator(COptionsMenu::kClearingBusyReason);
    } else if (CGameTransitions* transitions = game->GetTransitions()) {
        transitions->ClearSaveIndicatorReasons(COptionsMenu::kClearingBusyReason);
    }
}

}  // namespace

COptionsMenu::COptionsMenu() = default;

COptionsMenu::~COptionsMenu() {
    // A confirmation or notice still queued would answer a menu that is gone.
    if (CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        // The notice has no result callback, so closing it is enough.
        if (CDialogRequest* notice = m_uClearingDialog ? dialogs.FindByTicket(m_uClearingDialog) : nullptr)
            dialogs.CloseDialog(notice);
        for (u32 ticket : m_auConfirm)
            if (CDialogRequest* r = ticket ? dialogs.FindByTicket(ticket) : nullptr) {
                // The callback is bound to this object. It is dropped before the close, so that no
                // result can reach a menu under destruction.
                r->resultCallback.Reset();
                dialogs.CloseDialog(r);
            }
    }
}

void COptionsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    const bool companion = IsFeatureKillSwitched(kCompanionAppFeature);
    ForEachOption(*this, "AppCode", [&](CMenuOption* o) { SetVisible(o, companion); });
    // The popup's entry sets its timer to -1 and forbids pausing.
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

void COptionsMenu::UpdateOptions(i32 player) {
    CGame* game = CGame::GetInstance();
    // A festival hides the entry whatever the feature test says. It is looked up at each call, so
    // a change shows while the popup is open.
    const bool inFestival = game && game->m_pCurrentFestival;
    const bool companion = IsFeatureKillSwitched(kCompanionAppFeature) && !inFestival;
    ForEachOption(*this, "AppCode", [&](CMenuOption* o) { SetVisible(o, companion); });
    CQBLivePopupMenu::UpdateOptions(player);
}

void COptionsMenu::PopulateOptions(i32 player) {
    // This platform has achievements.
    ForEachOption(*this, "Achievements", [](CMenuOption* o) { SetVisible(o, true); });
    // The popup's populate shows its dialog.
    CQBLivePopupMenu::PopulateOptions(player);
}

void COptionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // A negative index would wrap to a huge unsigned number, so it becomes no option instead.
    const CMenuOption* o = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (o && o->id == HashName("AppCode") && IsFeatureKillSwitched(kCompanionAppFeature))
        PostEvent("EVENT_COMPANION_LINK_CODE_SHOW_REQUESTED");
}

// A player outside the menu range becomes player 0 with port 0; without an owner the port is 0
// too. With a popup of priority 5 on show, the request gets 6.
CDialogRequest COptionsMenu::MakeRequest(i32 player, const char* title, const char* message) const {
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(title);
    r.message.Assign(message);
    r.player = IsMenuPlayer(player) ? u32(player) : 0;
    r.port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    // Over the popup's own dialog.
    if (const CDialogRequest* shown = GetShownRequest(player)) r.priority = shown->priority + 1;
    return r;
}

// Decline is the default, so pressing select without moving does not accept. The ticket comes from
// the stored request that ShowDialog returns, not from the local one, and is 0 when nothing was
// stored.
void COptionsMenu::Confirm(i32 player, const char* title, const char* message,
                           void (COptionsMenu::*answer)(CDialogRequest*, u32)) {
    CDialogRequest r = MakeRequest(player, title, message);
    r.AddOptionById(kAccept);
    r.AddOptionById(kDecline);
    r.defaultOption = kDecline;
    r.resultCallback = DialogResultFn(this, answer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    if (IsMenuPlayer(player)) m_auConfirm[player] = stored ? dialogs.GetTicket(stored) : 0;
}

// Works by rewriting the code in place, which the caller sees afterwards. Select keeps its code
// even when a question was queued; only back can be swallowed.
void COptionsMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input) return;
    // The options button closes the popup as back does.
    if (input->code == 15) input->code = SMenuInput::kBack;
    if (input->code == SMenuInput::kSelect && IsMenuPlayer(player)) {
        const CMenuOption* o = GetOption(highlight[player]);
        // Without a highlighted option the invalid name is used, which leads into none of the
        // branches below.
        const HashName chosen = o ? o->id : MenuNames::kInvalid;
        if (chosen == HashName("Achievements")) {
            CGame* game = CGame::GetInstance();
            IGameSessionHooks* hooks = GameHost::GetSessionHooks();
            const u32 user = game ? game->GetPrimaryUserHandle() : ~0u;
            // Only the case of achievements that are not ready is answered here; otherwise the
            // select passes through with no dialog.
            if (!hooks || !hooks->AreAchievementsReady(user)) {
                CDialogRequest r = MakeRequest(player, "PLT_STR_ACHIEVEMENTS_NOT_READY_TITLE",
                                               "PLT_STR_ACHIEVEMENTS_NOT_READY_MESSAGE");
                r.customLegend = 1;
                r.AddLegendItem("1", "STR_CONTINUE");
                // With an external display active the notice has its legend item but no continue
                // option.
                if (!DisplayHost::IsExternalDisplayActive()) r.AddOptionById(DialogOptions::kContinue);
                CDialogManager::Get().ShowDialog(r);
            }
        } else if (chosen == HashName("Brightness")) {
            if (NeedsUnpauseCheck())
                Confirm(player, "STR_CHECK_UNPAUSE_PLAYERS_TITLE", "STR_CHECK_UNPAUSE_PLAYERS_MESSAGE",
                        &COptionsMenu::OnConfirmUnpause);
        } else if (chosen == HashName("ClearCache")) {
            Confirm(player, "STR_CONFIRM_CLEAR_CACHE_TITLE", "STR_CONFIRM_CLEAR_CACHE_MESSAGE",
                    &COptionsMenu::OnConfirmClearCache);
        } else if (chosen == HashName("ForgetGuitars")) {
            Confirm(player, "STR_FORGET_GUITARS", "STR_CONFIRM_FORGET_GUITARS_MESSAGE",
                    &COptionsMenu::OnConfirmForgetGuitars);
        }
    }
    // Leaving now would lose what is still being saved.
    if (input->code == SMenuInput::kBack && SavesPending()) input->code = SMenuInput::kNone;
}

void COptionsMenu::OnConfirmUnpause(CDialogRequest* request, u32 chosen) {
    if (!request) return;
    if (chosen == kAccept) {
        // Asked again because the pause may have ended, or a countdown begun, while the question
        // was open.
        if (NeedsUnpauseCheck())
            if (CGamePauseController* pause = CGamePauseController::GetCurrent())
                pause->CloseOverlays(kOverlayPlayer, false, false);
    } else if (chosen == kDecline) {
        // Declining takes the asking player's stack one step back and leaves the overlays as they
        // are.
        if (owner) owner->Back(i32(request->player));
    }
}

void COptionsMenu::OnConfirmClearCache(CDialogRequest* request, u32 chosen) {
    // A job in progress also stops here: a second accept would replace it and lose the ticket of
    // the notice on screen.
    if (!request || chosen != kAccept || m_cacheJob) return;
    Pointer<CCacheStorageDevice> device = CGameStorage::GetCacheDevice(FileSystemManager::Get());
    m_cacheJob = ClearContentCache(device.Get());
    CDialogRequest notice = MakeRequest(i32(request->player), "STR_CLEARING_CACHE_TITLE", "STR_CLEARING_CACHE_MESSAGE");
    // Replaces the port MakeRequest took from the stack, so the notice stays with the port that
    // gave the answer.
    notice.port = request->port;
    // Closed by this menu only.
    notice.backAllowed = 0;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(notice);
    // When the notice was not stored the ticket is 0, and the clearing goes on without one.
    m_uClearingDialog = stored ? dialogs.GetTicket(stored) : 0;
    m_fClearingTime = 0.0f;
}

void COptionsMenu::OnConfirmForgetGuitars(CDialogRequest* request, u32 chosen) {
    if (!request || chosen != kAccept) return;
    BleClearSavedDevices();
    BleDisconnectAllGuitars();
    // Sent last, once both calls above have returned.
    PostEvent("EVENT_FORGET_GUITARS");
}

// The common end of a clearing for Update and OnExit. It copes with a zero ticket, a notice
// already closed and a spinner that was not shown. Resetting the job makes IsClearing false and
// lets OnConfirmClearCache start another.
void COptionsMenu::EndClearing() {
    if (CDialogManager::Exists() && m_uClearingDialog) {
        CDialogManager& dialogs = CDialogManager::Get();
        if (CDialogRequest* notice = dialogs.FindByTicket(m_uClearingDialog)) dialogs.CloseDialog(notice);
    }
    m_uClearingDialog = 0;
    m_cacheJob.Reset();
    SetSpinner(false);
}

// Turning off acts only if this menu had turned the spinner on, so a clearing shorter than the
// delay leaves the save indicator alone.
void COptionsMenu::SetSpinner(bool on) {
    // Shown again on every update from the mark on; cleared once.
    if (!on && !m_bSpinner) return;
    m_bSpinner = on;
    SetClearingSpinner(on);
}

void COptionsMenu::Update(f32 dt, i32 player) {
    CQBLivePopupMenu::Update(dt, player);
    if (!m_cacheJob) return;
    if (m_cacheJob->IsFinished()) {
        // Must come before EndClearing, which lets go of the job.
        m_cacheJob->Complete();
        EndClearing();
        return;
    }
    // Counts from 0 at the accepted answer. With a dt of 0.5 the sixth unfinished update reaches
    // 3.0 and is the first to ask for the spinner.
    m_fClearingTime += dt;
    if (m_fClearingTime >= kSpinnerDelay) SetSpinner(true);
}

// The clearing is ended before the popup's own exit, so its notice does not stay behind above a
// closed popup.
void COptionsMenu::OnExit(CMenu* toMenu, i32 player) {
    // The storage system finishes the clearing on its own.
    if (m_cacheJob || m_uClearingDialog) EndClearing();
    CQBLivePopupMenu::OnExit(toMenu, player);
}
