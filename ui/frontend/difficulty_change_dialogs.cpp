/*
 * Shows the two OK/Cancel questions about a difficulty picked in a pause and carries out their
 * answers. Show stores the record's address in the dialog request; when the answer comes, RecordOf
 * reads it back and accepts it only while the current pause controller holds that record. The
 * confirmation writes the new value to the player, the reset restores the record's old value, and
 * both end in CloseAndResume. A Cancel changes nothing.
 */
#include "ui/frontend/difficulty_change_dialogs.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "ui/menus/menu_system.h"

#include <cstring>

namespace DifficultyChangeDialogs {
namespace {

static_assert(sizeof(CDialogRequest::userWords) >= sizeof(CDifficultyChange*), "the record travels in the user words");

// Copies the pointer, not the record it points to. RecordOf reads the same bytes back, so the two
// must agree on the layout.
void StoreRecord(CDialogRequest& request, CDifficultyChange* record) {
    std::memcpy(request.userWords, &record, sizeof record);
}

u32 Show(CDifficultyChange& record, const CDialogRequest& source, const char* title, const char* message,
         void (*answer)(CDialogRequest*, u32)) {
    CDialogRequest r;
    r.panel.Assign(source.player != 0 ? "GenericDialogP2" : "GenericDialog");
    r.title.Assign(title);
    r.message.Assign(message);
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    // With Cancel as the default, accepting the question without moving the highlight leaves the
    // difficulty as it was.
    r.defaultOption = DialogOptions::kCancel;
    r.player = source.player;
    r.port = source.port;
    // Ahead of the popup in the player's queue.
    r.priority = source.priority + 1;
    r.closeOnSelect = 1;
    r.backAllowed = 1;
    r.resultCallback = DialogResultFn::FromFunction(answer);
    StoreRecord(r, &record);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    return stored ? dialogs.GetTicket(stored) : 0;
}

// Closes the popup the record names and resumes the player.
void CloseAndResume(CDifficultyChange& record, i32 playerIndex) {
    // The popup is looked up by its ticket, so one that is no longer found is skipped. The ticket
    // is cleared either way, and the overlays close even when there is no dialog manager.
    if (record.popupDialog && CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        if (CDialogRequest* popup = dialogs.FindByTicket(record.popupDialog)) dialogs.CloseDialog(popup);
    }
    record.popupDialog = 0;
    if (CGamePauseController* c = CGamePauseController::GetCurrent()) c->CloseOverlays(playerIndex, false, false);
}

// The guitar role wins when the player has it; any other player is handled as a vocalist. Without
// statistics or a score state there is nothing to reset.
void ResetStatsMultiplier(CPlayer* player) {
    CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    if (!stats) return;
    const u32 role = player->HasRole(kRoleGuitar) ? kRoleGuitar : kRoleVocals;
    if (CGuitarScoreState* s = stats->GetScoreState(role)) s->ResetMultiplierMultiplier();
}

}  // namespace

void SwitchDynamicDifficultyOff() {
    CGameData* data = CGameData::Get();
    // The profile's settings become ready together; before that nothing is on.
    if (!data || !data->LeftyFlipRecord().IsReady() || data->GetDynamicDifficulty(0) != 1) return;
    // The bounds cover the whole range, 0 to 4. The event goes out while the setting still reads
    // 1; without a running event manager it is skipped, but the setting is cleared all the same.
    CEventDataDynamicDifficulty bounds;
    bounds.m_uLowestDifficulty = 0;
    bounds.m_uHighestDifficulty = 4;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"), SEventArg::Payload(&bounds));
    data->SetDynamicDifficulty(0, 0);
}

CDifficultyChange* RecordOf(const CDialogRequest* dialog) {
    if (!dialog) return nullptr;
    CDifficultyChange* record = nullptr;
    // The address may belong to a pause that has ended, so it is only compared with the current
    // controller's records and not dereferenced before one of them matches.
    std::memcpy(&record, dialog->userWords, sizeof record);
    CGamePauseController* c = CGamePauseController::GetCurrent();
    if (!c || !record) return nullptr;
    for (u32 i = 0; i < CGamePauseController::kStacks; ++i)
        if (&c->GetDifficultyChange(i) == record) return record;
    return nullptr;
}

CPlayer* FindPlayer(const CDifficultyChange& record, u32 slot) {
    const auto* system = static_cast<const CMenuSystem*>(record.menuSystem);
    CGamePlayers* players = CGamePlayers::Get();
    if (!system || !players || slot >= kMenuPlayers) return nullptr;
    // The slot selects a menu stack, the stack gives an input port, and the port gives the player.
    // The slot and the player's index are therefore separate numbers, and the answers use the slot
    // only when no player is found.
    return players->FindPlayerByInputPort(system->GetStack(i32(slot)).port);
}

u32 ShowConfirmDialog(CDifficultyChange& record, const CDialogRequest& source) {
    return Show(record, source, "STR_CONFIRM_DIFFICULTYCHANGE_TITLE", "STR_CONFIRM_DIFFICULTYCHANGE_MESSAGE",
                &OnConfirmAnswer);
}

u32 ShowResetDialog(CDifficultyChange& record, const CDialogRequest& source) {
    return Show(record, source, "STR_CONFIRM_DIFFICULTYRESET_TITLE", "STR_CONFIRM_DIFFICULTYRESET_MESSAGE",
                &OnResetAnswer);
}

void OnConfirmAnswer(CDialogRequest* dialog, u32 answer) {
    CDifficultyChange* record = RecordOf(dialog);
    if (!record) return;
    CPlayer* player = FindPlayer(*record, dialog->player);
    // A cancel keeps the request and the popup.
    if (answer != DialogOptions::kOk) return;
    if (player) {
        player->SetMenuDifficulty(record->GetNewValue());
        // Keeps the record in step with the player: with current 1 and new 3, both values read 3
        // from here on, so a later reset would return to 3.
        record->SetCurrentValue(record->GetNewValue());
        player->DifficultyChangeReset();
        ResetStatsMultiplier(player);
        // Only player 0 plays with dynamic difficulty, whoever confirmed.
        SwitchDynamicDifficultyOff();
    }
    // A player gone from its port still leaves the pause.
    CloseAndResume(*record, player ? player->GetPlayerIndex() : i32(dialog->player));
}

void OnResetAnswer(CDialogRequest* dialog, u32 answer) {
    CDifficultyChange* record = RecordOf(dialog);
    if (!record) return;
    CPlayer* player = FindPlayer(*record, dialog->player);
    if (answer != DialogOptions::kOk) return;
    // Drops the pick without touching the player: with current 1 and new 3, the new value goes
    // back to 1. The player is looked up only for the index that CloseAndResume needs.
    record->SetNewValue(record->GetCurrentValue());
    CloseAndResume(*record, player ? player->GetPlayerIndex() : i32(dialog->player));
}

}  // namespace DifficultyChangeDialogs
