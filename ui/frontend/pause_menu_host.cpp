#include "ui/frontend/pause_menu_host.h"

#include "core/log/log.h"
#include "core/type/kept_types.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/dialogs/menu_audio_data.h"
#include "game/services/game_data.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/pause_menu.h"
#include "ui/frontend/pause_submenus.h"
#include "ui/frontend/player_menus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/game/game_host_standin.h"

CPauseMenuHost::~CPauseMenuHost() { UnloadMenuSystem(); }

CGameUI* CPauseMenuHost::GameUI() { return FindGameUIContainer(); }

namespace {
// The classes the "GamePause" files make by name. The engine's
// libraries are static, so a class no code names would be left out of the
// program.
const CTypeInfo* const kMenuFileClasses[] = {
    &CPauseMenu::s_TypeInfo,         &CPauseCountdown::s_TypeInfo,           &CPauseAudioMixMenu::s_TypeInfo,
    &CPauseOptionsMenu::s_TypeInfo,  &CAdvancedCalibrationMenu::s_TypeInfo,  &CQBLivePopupMenuOption::s_TypeInfo,
    &CToggleDialogOption::s_TypeInfo, &CDropDownDialogOption::s_TypeInfo,    &CScaleformStandardDialogOption::s_TypeInfo,
    &CQBLiveSerialisableMenuOption::s_TypeInfo, &CMenuEventAudioData::s_TypeInfo, &CMenuScaleformData::s_TypeInfo,
    &CQBLiveSerialisableMenu::s_TypeInfo, &CPlayerPauseMenu::s_TypeInfo,    &CPlayerOptionsMenu::s_TypeInfo,
    &CPlayerRulesetsMenu::s_TypeInfo,     &CPlayerQuitMenu::s_TypeInfo,     &CPlayerConfirmQuitMenu::s_TypeInfo,
    &CPlayerDifficultyMenu::s_TypeInfo,
};
}  // namespace

bool CPauseMenuHost::LoadMenuSystem(const char* file) {
    UnloadMenuSystem();
    // A class the files need that is not in the type map makes no menu.
    KeptTypes::Check(kMenuFileClasses, kSystemName, file);
    m_pSystem = CMenuSystem::LoadFromFile(file);
    if (!m_pSystem) return false;
    m_pSystem->AddInputSource(&m_input);
    if (CGameUI* ui = GameUI()) {
        ui->RegisterMenuSystem(kSystemName, m_pSystem);
        // Inactive until a pause pushes it.
        ui->PopMenuSystem(kSystemName, 0);
        ui->PopMenuSystem(kSystemName, 1);
    }
    return true;
}

void CPauseMenuHost::UnloadMenuSystem() {
    if (!m_pSystem) return;
    if (CGameUI* ui = GameUI()) ui->UnregisterMenuSystem(kSystemName);
    m_pSystem->CloseAll();
    m_pSystem->RemoveInputSource(&m_input);
    delete m_pSystem;
    m_pSystem = nullptr;
}

CMenu* CPauseMenuHost::Current(u32 stack) const {
    return m_pSystem && stack < kStacks ? m_pSystem->GetStack(i32(stack)).current : nullptr;
}

const char* CPauseMenuHost::GetCurrentMenu(u32 stack) {
    const CMenu* m = Current(stack);
    return m ? m->id.c_str() : "";
}

u32 CPauseMenuHost::GetCurrentMenuKind(u32 stack) {
    CMenu* m = Current(stack);
    if (dynamic_cast<CPauseMenu*>(m)) return kMenuPause;
    return dynamic_cast<CQBLivePopupMenu*>(m) ? kMenuPopup : kMenuOther;
}

bool CPauseMenuHost::IsStackIdle(u32 stack) {
    return m_pSystem && stack < kStacks && m_pSystem->GetStack(i32(stack)).state == CMenuStack::kIdle;
}

i32 CPauseMenuHost::GetStackOwnerPort(u32 stack) {
    return m_pSystem && stack < kStacks ? m_pSystem->GetStack(i32(stack)).port : -1;
}

void CPauseMenuHost::SetStackOwnerPort(u32 stack, i32 port) {
    if (m_pSystem && stack < kStacks) m_pSystem->GetStack(i32(stack)).port = port;
}

// The menu system closes by stack number; a pausing player's port is its
// stack's number.
void CPauseMenuHost::CloseStack(i32 port) {
    if (m_pSystem && port >= 0 && port < i32(kStacks)) m_pSystem->Close(port);
}

void CPauseMenuHost::CloseAllMenus() {
    if (m_pSystem) m_pSystem->CloseAll();
}

void CPauseMenuHost::UpdateMenus(f32 step) {
    if (m_pSystem) m_pSystem->Update(step);
}

void CPauseMenuHost::PushMenuSystem(u32 stack) {
    CGameUI* ui = m_pSystem && stack < kStacks ? GameUI() : nullptr;
    if (ui) ui->PushMenuSystem(kSystemName, stack);
}

void CPauseMenuHost::GoToMenu(u32 stack, const char* menu) {
    if (m_pSystem && stack < kStacks && menu) m_pSystem->GoToMenu(menu, i32(stack));
}

// The stack's current menu hands over to the named one: the menu system's
// own move from menu to menu, with its outro and the next one's intro.
void CPauseMenuHost::SetNextMenuByName(u32 stack, const char* menu, i32 /*port*/, u32 /*value*/) {
    if (Current(stack)) GoToMenu(stack, menu);
}

// The menu on player 0's stack starts the new channel mode when its outro
// completes.
void CPauseMenuHost::SetLeaveRequested(u32 stack) {
    if (auto* m = dynamic_cast<CPauseMenu*>(Current(stack))) m->SetChannelRestartPending(1);
}

void CPauseMenuHost::RestartChannelGameMode() { CPauseMenu::StartChannelGameMode(0); }

i32 CPauseMenuHost::GetOnAirState() {
    ISongChannelSession* session = ISongChannelSession::Get();
    return session ? session->GetOnAirState() : 0;
}

void CPauseMenuHost::GivePauseMenuSetlistData(const char* menu, u32 trackCount) {
    if (!m_pSystem || !menu) return;
    if (auto* m = dynamic_cast<CPauseMenu*>(m_pSystem->FindMenu(HashName(menu)))) m->SetSkipTrackCount(trackCount);
}

// The pause popup on the stack asks its player to confirm the picked
// difficulty.
void CPauseMenuHost::ShowDifficultyConfirm(u32 stack) {
    auto* m = dynamic_cast<CPauseMenu*>(Current(stack));
    CDialogRequest* shown = m ? m->GetShownRequest(i32(stack)) : nullptr;
    CGamePauseController* controller = CGamePauseController::GetCurrent();
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->FindPlayerByInputPort(GetStackOwnerPort(stack)) : nullptr;
    if (!shown || !controller || !player || player->GetPlayerIndex() < 0) return;
    DifficultyChangeDialogs::ShowConfirmDialog(controller->GetDifficultyChange(u32(player->GetPlayerIndex())), *shown);
}

void CPauseMenuHost::SetHUDMovieFlag(bool on) {
    if (CGameData* data = CGameData::Get()) data->SetTutorialPauseMovieFlag(on);
}

bool CPauseMenuHost::IsMovieKnown(void* movie) {
    u32 id = 0;
    return CScaleformManager::FindMovieId(static_cast<const FlashKit::Movie*>(movie), &id);
}

void CPauseMenuHost::SetMoviePaused(void* movie, bool paused) {
    if (IsMovieKnown(movie)) static_cast<FlashKit::Movie*>(movie)->SetPause(paused);
}

void CPauseMenuHost::InvokeMovie(void* movie, const char* path, i32 argCount, bool arg) {
    u32 id = 0;
    if (!path || !CScaleformManager::FindMovieId(static_cast<const FlashKit::Movie*>(movie), &id)) return;
    const FlashKit::Value value(arg);
    CScaleformManager::Invoke(&id, path, argCount > 0 ? &value : nullptr, argCount > 0 ? 1u : 0u);
}
