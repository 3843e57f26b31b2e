/*
 * Runs the popup menus a player sees while paused: pause, options, rulesets, quit, quit
 * confirmation and difficulty. Input arrives by slot; the slot's menu stack gives an input port,
 * the port gives the player, and the player's index finds the pause controller's record of a
 * difficulty picked but not yet applied. A question goes out as a dialog request bound to a method
 * of the asking menu, and the answer comes back later through that method, so tickets are kept to
 * close questions whose menu goes away. Turning rivals on also waits for an account check, which
 * moves on only while the pause menu updates. The hooks set through PlayerMenus are shared by the
 * menus, and each hook is tested before it is used.
 */
#include "ui/frontend/player_menus.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/hash/hash_name.h"
#include "core/ref/async.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/types/unit_statics.h"
#include "game/util/game_utils.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/game/game_host_standin.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

#include <cstdio>
#include <cstring>

// The family declares the popup menu's three attributes itself.
ENGINE_REGISTER_TYPE(CPlayerMenu, &CQBLivePopupMenu::s_TypeInfo, 0, &MakeInstance<CPlayerMenu>, &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerPauseMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerPauseMenu>, &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerOptionsMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerOptionsMenu>,
                     &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerRulesetsMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerRulesetsMenu>,
                     &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerQuitMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerQuitMenu>, &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerConfirmQuitMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerConfirmQuitMenu>,
                     &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CPlayerDifficultyMenu, &CPlayerMenu::s_TypeInfo, 0, &MakeInstance<CPlayerDifficultyMenu>,
                     &PopupMenuFields::Declare);

namespace {

// Copied in whole by SetHooks. The permission check it points to is used here but never deleted,
// so whoever sets it keeps ownership and must keep it alive while menus use it.
SPlayerMenuHooks s_hooks;

// These keys do two jobs: they find the toggle inside a dialog request, and OnDialogInput compares
// them with the chosen row's text. A different text in the menu file would leave the toggle dead.
constexpr const char* kLeftyFlipToggle = "STR_TOGGLELEFTYFLIP";
constexpr const char* kVocalsToggle = "STR_TOGGLEVOCALS";
constexpr const char* kRivalsToggle = "STR_TOGGLERIVALS";
constexpr u32 kRivalsModeService = 15;
constexpr u32 kCompanionAppFeature = 1;
// Bit 4 of a player's block mask, value 16. The difficulty menu takes it away when the player
// selects or backs out.
constexpr u32 kDifficultyBlockBit = 1u << 4;
constexpr u32 kSleepRole = 0;
// Pause states in which player 1 cannot be resumed from the video check.
constexpr i32 kNotPaused = 0;
constexpr i32 kResumeDoesNothing = 6;

// The position is the difficulty value: "Beginner" is 0 and "Expert" is 4. The difficulty menu
// reads the table both ways, from value to entry and from entry to value.
const char* const kDifficultyOptions[] = {"Beginner", "Easy", "Medium", "Hard", "Expert"};

// The sign is tested first, because -1 cast to u32 would become a huge number. Callers index
// highlight and the menu stacks with the slot right after this.
bool ValidSlot(i32 slot) { return slot >= 0 && u32(slot) < kMenuPlayers; }

// A null option is ignored, so callers can pass the result of FindOption straight in for entries a
// menu file may not have. The casts bring the int results of | and ~ back to u8.
void SetFlag(CMenuOption* o, u8 flag, bool on) {
    if (o) o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

// Keeps the two flags opposite to each other. Code that calls SetFlag with kAvailable alone leaves
// the locked flag as it was.
void SetAvailable(CMenuOption* o, bool available) {
    SetFlag(o, CMenuOption::kAvailable, available);
    SetFlag(o, CMenuOption::kLocked, !available);
}

CToggleDialogOption* ToggleOf(CDialogRequest& request, const char* key) {
    return ObjectAs<CToggleDialogOption>(request.FindOptionByName(key));
}


// True only when the first microphone is both known to the input manager and connected; a device
// that was found but unplugged counts as absent.
bool MicrophonePresent() {
    InputManager* input = InputManager::Get();
    CHWPeripheral* mic = input ? input->FindPeripheral(&InputType::kMicrophone, 0) : nullptr;
    return mic && mic->IsConnected();
}

// The dialog is still queued or shown: only then is it closed.
void CloseIfQueued(u32 ticket) {
    // Ticket 0 stands for no dialog. Destructors come through here too, so a dialog manager that
    // does not exist simply means there is nothing to close.
    if (!ticket || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    if (CDialogRequest* queued = dialogs.FindByTicket(ticket)) dialogs.CloseDialog(queued);
}

// Takes the player's index, not the menu slot. Without a current pause controller nothing happens.
void Resume(i32 playerIndex) {
    if (CGamePauseController* c = CGamePauseController::GetCurrent()) c->CloseOverlays(playerIndex, false, false);
}

// The controller's answers read who answered and what was asked.
SSessionDialog ForController(const CDialogRequest* dialog) {
    SSessionDialog d;
    // The owner handed on is the menu slot the dialog was shown for. Without a dialog the
    // controller gets owner 0 and an empty title.
    d.owner = dialog ? i32(dialog->player) : 0;
    d.title.Assign(dialog ? dialog->title.c_str() : "");
    return d;
}

void SetLeftyFlipSetting(i32 index, i32 value) {
    CGameData* data = CGameData::Get();
    // The table's own lock guards the write and marks it for its readers.
    if (data && index >= 0) data->SetLeftyFlip(u32(index), value);
}

i32 LeftyFlipActive(i32 index) {
    CGameData* data = CGameData::Get();
    return data && index >= 0 ? data->IsLeftyFlipActive(u32(index)) : 0;
}

// The end of a song: every menu closes and play leaves for the guide.
void QuitToGuide(CMenuSystem* system) {
    if (system) system->CloseAll();
    PostEvent("EVENT_QUIT_SONG");
    IPauseHost::Current().OpenGuide(1);
}

u32 RequiredRivalsStatus() {
    CGameUI* ui = FindGameUIContainer();
    return ui ? ui->GetUnlockLevels().Get(CUIUnlockLevels::kRivalsFeature) : CUIUnlockLevels::kNoLevel;
}

u32 SuperstarStatus(CPlayer* player) {
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    // Each step may come back null, and then the status is 0, the same as a player who has earned
    // nothing.
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar ? superstar->GetStatus() : 0;
}

bool RivalsModeAvailable() {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return hooks && hooks->IsServiceAvailable(kRivalsModeService);
}

bool ChannelChangeSetting(u32 setting) {
    bool on = false;
    // Off unless the hook is set, reports that it could read the setting, and the value read is
    // true. A failed read therefore looks the same as a setting that is off.
    return s_hooks.pGetChannelChangeSetting && s_hooks.pGetChannelChangeSetting(setting, on) && on;
}

void WriteChannelChangeSetting(u32 setting, bool on) {
    if (s_hooks.pSetChannelChangeSetting) s_hooks.pSetChannelChangeSetting(setting, on);
}

}  // namespace

namespace PlayerMenus {
void SetHooks(const SPlayerMenuHooks& hooks) { s_hooks = hooks; }
const SPlayerMenuHooks& GetHooks() { return s_hooks; }
const char* DifficultyLabel(i32 d) { return GameUtils::GetDifficultyNameId(d, nullptr); }
}  // namespace PlayerMenus

// ---- the permission check ----

CPermissionCheck::~CPermissionCheck() {
    // The query is freed and a refusal still on screen is closed, so neither outlives this object.
    Release();
    CloseIfQueued(m_uErrorDialog);
}

void CPermissionCheck::Release() {
    // Nulling the pointer lets this run any number of times, and it is also the mark that no check
    // is running, which Start and Update test.
    delete m_pQuery;
    m_pQuery = nullptr;
}

u32 CPermissionCheck::Start(u32 userId, Callback status, Callback error) {
    // One check at a time: 0 means a query is already running or the user is unknown. This comes
    // before the callbacks are stored, so a refused start leaves the running check's callbacks
    // untouched.
    if (m_pQuery || !UserProfileRegistry::Get().FindById(userId)) return 0;
    m_status = status;
    m_error = error;
    // Owned here until Release. The result is fetched by polling in Update, so nothing is reported
    // if Update is not called.
    m_pQuery = new CAsyncResult(kRivalsPrivilege, userId);
    return 1;
}

void CPermissionCheck::ShowError(const char* title, const char* message) {
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(title);
    r.message.Assign(message);
    r.AddOptionById(DialogOptions::kOk);
    r.defaultOption = DialogOptions::kOk;
    r.closeOnSelect = 1;
    r.backAllowed = 1;
    // At most one error dialog is kept: an earlier one still queued is closed before the new one
    // goes in, and its ticket is then overwritten.
    CloseIfQueued(m_uErrorDialog);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uErrorDialog = stored ? dialogs.GetTicket(stored) : 0;
}

// Polls once per call. While the query is pending it reports status 1 each time; on the first
// final state it frees the query and makes exactly one last report, status 2, through either the
// status or the error callback.
void CPermissionCheck::Update() {
    if (!m_pQuery) return;
    const u32 state = m_pQuery->Poll();
    if (state == CAsyncResult::POLL_PENDING) {
        m_status(1, 0);
        return;
    }
    // Both numbers must be read before Release, which deletes the query they come from.
    const u32 value = m_pQuery->GetValue();
    const u32 code = m_pQuery->GetErrorCode();
    Release();
    // The callbacks may start another check: they are taken first.
    const Callback status = m_status;
    // The local copies also keep the running callback whole: a grant makes the pause menu close
    // its waiting dialog, whose answer handler calls Cancel and clears the members.
    const Callback error = m_error;
    m_status = Callback();
    m_error = Callback();
    if (state == CAsyncResult::POLL_GRANTED) {
        status(2, 0);
        return;
    }
    // A limited account asks for the platform's membership; anything else
    // is a plain refusal.
    if (code == 0 && value == 0)
        ShowError("STR_ESHOP_AUTH_TITLE", "PLT_STR_RIVAL_CHALLENGES");
    else
        ShowError("STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION");
    // The pause menu sends both callbacks to one handler, which takes status 2 with error 0 as
    // granted. A refusal that came without a code is therefore given kRefused.
    error(2, code ? code : kRefused);
}

// Stops the check without a report: the query goes and the callbacks are emptied. An error dialog
// already shown stays up.
void CPermissionCheck::Cancel() {
    Release();
    m_status = Callback();
    m_error = Callback();
}

void CPermissionCheck::Reset() {
    Cancel();
    // The error dialog is forgotten, not closed. It stays for the player to answer, and neither
    // the destructor nor the next error will close it.
    m_uErrorDialog = 0;
}

// ---- the base ----

CPlayer* CPlayerMenu::PlayerOf(i32 slot) const {
    // The slot names a menu stack, and the stack knows the input port its player holds. Null when
    // there is no player list, no owning menu system, a slot out of range or nobody on that port;
    // callers must test for it.
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !ValidSlot(slot)) return nullptr;
    return players->FindPlayerByInputPort(owner->GetStack(slot).port);
}

CDifficultyChange* CPlayerMenu::RecordOf(i32 slot) const {
    CGamePauseController* c = CGamePauseController::GetCurrent();
    CPlayer* player = PlayerOf(slot);
    // Records are kept by player index, which need not equal the slot, so the slot goes through
    // the player first. No player gives -1 and so no record.
    const i32 index = player ? player->GetPlayerIndex() : -1;
    if (!c || index < 0 || index >= i32(CGamePauseController::kStacks)) return nullptr;
    return &c->GetDifficultyChange(u32(index));
}

void CPlayerMenu::FillRecord(i32 slot) const {
    CPlayer* player = PlayerOf(slot);
    CDifficultyChange* record = RecordOf(slot);
    if (!player || !record) return;
    const i32 d = player->GetMenuDifficulty();
    // A pick the player has made but not applied is left alone, so entering a menu again does not
    // lose it. The current value is still brought up to date, except when the player has no
    // difficulty set (-1).
    if (!record->HasChanged()) record->SetNewValue(d);
    if (d != -1) record->SetCurrentValue(d);
}

// Builds text such as "Difficulty: Hard" from the picked difficulty, not the applied one, so a
// pick shows at once. Without a name for the value, the fallback is used, translated or as it
// stands. Text past 127 characters is cut.
void CPlayerMenu::SetDifficultyText(i32 slot, bool translateFallback, const char* fallback) {
    CMenuOption* option = FindOption("Difficulty");
    if (!option) return;
    const CDifficultyChange* record = RecordOf(slot);
    const char* label = PlayerMenus::DifficultyLabel(record ? record->GetNewValue() : -1);
    const char* second = label ? CFrontEndController::Translate(label) : translateFallback ? CFrontEndController::Translate(fallback) : fallback;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s", CFrontEndController::Translate("STR_DIFFICULTY"), second);
    option->text.Assign(text);
}

// The request on screen is preferred because it carries the priority the slot's popup really has;
// the menu's own template stands in when nothing is shown.
const CDialogRequest& CPlayerMenu::PopupRequest(i32 slot) const {
    const CDialogRequest* shown = GetShownRequest(slot);
    return shown ? *shown : GetRequest();
}

// Compares hashed names, so the spelling must match the menu file. Gives -1 when the menu has no
// such entry.
i32 CPlayerMenu::IndexOfOption(const char* name) const {
    const HashName id(name);
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (GetOption(i)->id == id) return i32(i);
    return -1;
}

// The one way these menus ask a question. It fills in the shared fields, queues the request and
// returns its ticket, or 0 if it was not stored. The caller must have added the options and the
// default option before.
u32 CPlayerMenu::Show(CDialogRequest& r, i32 slot, const char* panel, const char* title, const char* message,
                      DialogResultFn answer, bool raise) {
    r.panel.Assign(panel);
    r.title.Assign(title);
    r.message.Assign(message);
    r.player = u32(slot);
    r.port = owner && ValidSlot(slot) ? owner->GetStack(slot).port : 0;
    // Ahead of the popup in the player's queue.
    r.priority = raise ? PopupRequest(slot).priority + 1 : 0;
    r.closeOnSelect = 1;
    r.backAllowed = 1;
    r.resultCallback = answer;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    const u32 ticket = stored ? dialogs.GetTicket(stored) : 0;
    if (ticket) {
        // The oldest slot is reused only once its question has gone.
        for (u32 i = 0; i < kMaxQuestions; ++i) {
            u32& kept = m_auQuestions[(m_uNextQuestion + i) % kMaxQuestions];
            if (kept && dialogs.FindByTicket(kept)) continue;
            kept = ticket;
            m_uNextQuestion = (m_uNextQuestion + i + 1) % kMaxQuestions;
            break;
        }
    }
    return ticket;
}

// The questions hold callbacks bound to this object, so those still queued must go with it. Each
// ticket is cleared before its dialog is closed, because closing can call an answer handler.
CPlayerMenu::~CPlayerMenu() {
    for (u32& ticket : m_auQuestions) {
        const u32 asked = ticket;
        ticket = 0;
        CloseIfQueued(asked);
    }
}

u32 CPlayerMenu::ShowDifficultyDialog(i32 slot) {
    const CDifficultyChange* record = RecordOf(slot);
    const i32 requested = record ? record->GetNewValue() : -1;
    CDialogRequest r;
    r.defaultOption = DialogOptions::kCancel;
    // Touch play starts at 1, so Beginner is not offered there. Ids are still made from the
    // difficulty itself, not the row, so Hard is kCustom01 << 3 in both cases and the answer is
    // decoded the same way.
    for (i32 d = IPauseHost::Current().IsTouchPlay() ? 1 : 0; d <= 4; ++d) {
        const u32 id = DialogOptions::kCustom01 << d;
        r.AddOptionById(id);
        // The option just added is the last in the list; its text is replaced with the
        // difficulty's own name.
        r.options[r.optionCount - 1]->text.Assign(PlayerMenus::DifficultyLabel(d));
        if (d == requested) r.defaultOption = id;
    }
    return Show(r, slot, slot == 0 ? "GenericDialog" : "GenericDialogP2", "STR_DIFFICULTY", "",
                DialogResultFn(this, &CPlayerMenu::OnDifficultyAnswer));
}

void CPlayerMenu::OnDifficultyAnswer(CDialogRequest* dialog, u32 answer) {
    if (!dialog || answer == DialogOptions::kCancel) return;
    CGamePlayers* players = CGamePlayers::Get();
    // The player may have left while the question was open, so the port it was asked on is looked
    // up again before the answer counts.
    if (!players || !players->FindPlayerByInputPort(dialog->port)) return;
    const i32 slot = i32(dialog->player);
    CDifficultyChange* record = RecordOf(slot);
    if (!record) return;
    i32 picked = -1;
    // The reverse of the shift in ShowDifficultyDialog: kCustom01 << 2 gives 2, Medium.
    for (i32 d = 0; d <= 4; ++d)
        if (answer == DialogOptions::kCustom01 << d) picked = d;
    // Only the record changes here. The player's own difficulty stays, and Resume or back in the
    // pause menu then asks about the pick.
    record->SetNewValue(picked);
    UpdateOptions(slot);
}

void CPlayerMenu::CloseAndResume(i32 slot) {
    CloseShownRequest(slot);
    // The record must not go on naming a popup that has just been closed.
    if (CDifficultyChange* record = RecordOf(slot)) record->popupDialog = 0;
    CPlayer* player = PlayerOf(slot);
    // The controller wants a player index. The slot is used in its place only when no player can
    // be found.
    Resume(player ? player->GetPlayerIndex() : slot);
}

void CPlayerMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Kept for the times PlayerOf finds nobody later in the visit. If nobody is found now, the
    // index from before stays.
    if (CPlayer* p = PlayerOf(player)) m_nPlayerIndex = p->GetPlayerIndex();
    CQBLivePopupMenu::OnEnter(fromMenu, player);
}

// ---- the pause menu ----

CPlayerPauseMenu::~CPlayerPauseMenu() { CloseIfQueued(m_PendingDialogId); }

void CPlayerPauseMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    AddLegendItem("2", "STR_BACK");
}

void CPlayerPauseMenu::Update(f32 dt, i32 player) {
    CPlayerMenu::Update(dt, player);
    // This is the only place here that moves the permission check on, so the waiting dialog is
    // answered only while this menu is being updated.
    if (s_hooks.pPermissionCheck) s_hooks.pPermissionCheck->Update();
    RefreshMicrophone(player, false);
}

void CPlayerPauseMenu::RefreshMicrophone(i32 slot, bool force) {
    const bool present = MicrophonePresent();
    // Work is done only when the microphone comes or goes, as this runs on every update; force
    // skips the comparison.
    if (!force && u8(present) == m_bMicrophonePresent) return;
    CMenuOption* vocals = FindOption("Vocals");
    SetAvailable(vocals, present);
    // A highlight resting on the vocals entry as the microphone goes would sit on a locked row, so
    // it moves to the first entry.
    if (vocals && !present && ValidSlot(slot) && GetOption(highlight[slot]) == vocals)
        SetHighlightedOption(slot, 0, false);
    UpdateOptions(slot);
    m_bMicrophonePresent = present ? 1 : 0;
}

void CPlayerPauseMenu::OnEnter(CMenu* fromMenu, i32 player) {
    IPauseHost& host = IPauseHost::Current();
    CGamePlayers* players = CGamePlayers::Get();
    // On a channel the second slot gets no pause menu until the player on port 0 is activated.
    if (host.IsChannelType() && player == 1) {
        CPlayer* first = players ? players->FindPlayerByInputPort(0) : nullptr;
        if (!first || !first->IsActivated()) {
            // The options were shown before the enter: the menu is not entered,
            // so its dialog goes again.
            CloseShownRequest(player);
            return;
        }
    }
    // Done before the base enter, so the record holds this player's difficulty when the option
    // texts are built from it.
    FillRecord(player);
    CGameData* data = CGameData::Get();
    const bool onboarding = data && data->GetChannelFlags().m_bOnboarding;
    if (onboarding) SetFlag(FindOption("VantaPower"), CMenuOption::kAvailable, false);
    CPlayer* p = PlayerOf(player);
    const i32 index = p ? p->GetPlayerIndex() : m_nPlayerIndex;
    // Comes after the onboarding step on purpose of order: touch play or having no setlist makes
    // the VantaPower entry available again even during onboarding, and locks the lefty flip entry.
    if (host.IsTouchPlay() || host.HasNoSetlist()) {
        SetFlag(FindOption("VantaPower"), CMenuOption::kAvailable, true);
        SetAvailable(FindOption("LeftyFlip"), false);
    } else {
        SetToggleOption(LeftyFlipActive(index) ? 1 : 0, kLeftyFlipToggle, IndexOfOption("LeftyFlip"), player, 1);
    }
    CPlayerMenu::OnEnter(fromMenu, player);
    if (CDifficultyChange* record = RecordOf(player)) {
        CDialogRequest* shown = GetShownRequest(player);
        // Gives the record the menu system and the ticket of the popup on screen, or ticket 0 if
        // none is shown.
        record->SetContext(owner, shown ? CDialogManager::Get().GetTicket(shown) : 0);
    }
    SetToggleOption(data && data->IsVocalsEnabled() ? 1 : 0, kVocalsToggle, IndexOfOption("Vocals"), player, 1);
    SetToggleOption(data && data->GetRivalsFlag() ? 1 : 0, kRivalsToggle, IndexOfOption("Rivals"), player, 1);
}

void CPlayerPauseMenu::UpdateOptions(i32 player) {
    // A menu on its way out keeps its texts and entries as they are.
    if (ValidSlot(player) && (!owner || owner->GetStack(player).state != CMenuStack::kOutro)) {
        SetDifficultyText(player, true, "STR_REGULAR");
        if (CMenuOption* rivals = FindOption("Rivals")) {
            // Both conditions must hold. If the feature needs status 3, a player with 2 does not
            // see the entry and a player with 3 does.
            const bool shown = RivalsModeAvailable() && SuperstarStatus(PlayerOf(player)) >= RequiredRivalsStatus();
            SetFlag(rivals, CMenuOption::kVisible, shown);
        }
    }
    CPlayerMenu::UpdateOptions(player);
    // Entries may have been shown or hidden just above, so the highlight is checked again after
    // the options are updated.
    if (ValidSlot(player)) RefreshHighlight(player, false);
}

void CPlayerPauseMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CPlayerMenu::HandleInput(input, player, touch);
    // The base menu has its turn first; only a back it left in the input, with a popup on screen,
    // is handled here.
    if (!input || input->code != SMenuInput::kBack || !GetShownRequest(player)) return;
    CDifficultyChange* record = RecordOf(player);
    // Back with an unapplied difficulty asks first. Without one it closes the popup and play goes
    // on.
    if (record && record->HasChanged())
        DifficultyChangeDialogs::ShowResetDialog(*record, PopupRequest(player));
    else
        CloseAndResume(player);
    // The back has been dealt with, so it is taken out of the input and cannot act a second time
    // on whatever comes next.
    input->code = SMenuInput::kNone;
}

void CPlayerPauseMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* o = GetOption(u32(index));
    if (o && ValidSlot(player)) {
        IPauseHost& host = IPauseHost::Current();
        CGameData* data = CGameData::Get();
        const bool onboarding = data && data->GetChannelFlags().m_bOnboarding;
        if (o->id == HashName("Resume")) {
            CDifficultyChange* record = RecordOf(player);
            // The same split as for back, but with the confirm dialog in place of the reset
            // dialog.
            if (record && record->HasChanged())
                DifficultyChangeDialogs::ShowConfirmDialog(*record, PopupRequest(player));
            else
                CloseAndResume(player);
        } else if (o->id == HashName("Difficulty")) {
            ShowDifficultyDialog(player);
        } else if (o->id == HashName("Quit")) {
            CDialogRequest r;
            // A channel without a setlist, outside onboarding, lets a player drop out alone, so
            // its question has its own answers. Other cases get a plain OK or Cancel that
            // OnQuitAnswer hands to the pause controller.
            if (host.IsChannelType() && host.HasNoSetlist() && !onboarding) {
                CGamePlayers* players = CGamePlayers::Get();
                const bool rivals = data && data->IsRivalsArenaActive() && players &&
                                    players->CountActivePlayersInRole(kRoleGuitar) >= 2;
                r.AddOptionById(DialogOptions::kCustom01);
                r.options[r.optionCount - 1]->text.Assign("STR_DROPOUT");
                // Only slot 0 may end the song for everybody; another slot is offered just the
                // drop-out. The two ids are taken apart again in OnChannelQuitAnswer.
                if (player == 0) {
                    r.AddOptionById((DialogOptions::kCustom01 << 1));
                    r.options[r.optionCount - 1]->text.Assign("STR_QUIT");
                }
                r.defaultOption = DialogOptions::kCustom01;
                // A question asked again replaces the one still queued.
                ClosePending();
                m_PendingDialogId =
                    Show(r, player, player == 0 ? "GenericDialog" : "GenericDialogP2", "STR_CONFIRMQUIT_TITLE",
                         rivals ? "STR_CONFIRM_RIVALS_DROP_OUT" : "STR_CONFIRMQUIT_MESSAGE",
                         DialogResultFn(this, &CPlayerPauseMenu::OnChannelQuitAnswer));
            } else {
                r.AddOptionById(DialogOptions::kOk);
                r.AddOptionById(DialogOptions::kCancel);
                r.defaultOption = DialogOptions::kCancel;
                Show(r, player, "GenericDialog", "STR_CONFIRMQUIT_TITLE", "STR_CONFIRMQUIT_MESSAGE",
                     DialogResultFn(this, &CPlayerPauseMenu::OnQuitAnswer));
            }
        } else if (o->id == HashName("DropOut")) {
            CDialogRequest r;
            r.AddOptionById(DialogOptions::kOk);
            r.AddOptionById(DialogOptions::kCancel);
            r.defaultOption = DialogOptions::kCancel;
            Show(r, player, "QBLiveGenericDialogP2", "STR_CONFIRMDROPOUT_TITLE", "STR_CONFIRMDROPOUT_MESSAGE",
                 DialogResultFn(this, &CPlayerPauseMenu::OnDropOutAnswer));
        }
    }
    CMenu::OnOptionSelected(index, player);
}

// Toggles are flipped inside the popup, so the select is caught at the dialog and the row is
// recognised by its text. The highlight is checked against the option count before it is used as
// an index. The base menu gets the input afterwards in every case.
void CPlayerPauseMenu::OnDialogInput(CDialogRequest* request, u32 code) {
    if (request && code == SMenuInput::kSelect && request->highlight < request->optionCount &&
        ValidSlot(i32(request->player))) {
        const CDialogOption* chosen = request->options[request->highlight];
        const i32 slot = i32(request->player);
        CPlayer* player = PlayerOf(slot);
        const i32 index = player ? player->GetPlayerIndex() : m_nPlayerIndex;
        CGameData* data = CGameData::Get();
        if (chosen->text == kLeftyFlipToggle) {
            // The new value is the opposite of the one in force: 1 becomes 0 and 0 becomes 1. The
            // player's handedness and the stored setting follow only if the toggle itself accepted
            // the change.
            const i32 lefty = LeftyFlipActive(index) ? 0 : 1;
            if (SetToggleOption(u8(lefty), kLeftyFlipToggle, IndexOfOption("LeftyFlip"), slot, 0)) {
                if (player) SetPlayerHandedness(player, lefty);
                SetLeftyFlipSetting(index, lefty);
            }
        } else if (chosen->text == kVocalsToggle && chosen->enabled) {
            const bool on = data && data->IsVocalsEnabled();
            if (SetToggleOption(on ? 0 : 1, kVocalsToggle, IndexOfOption("Vocals"), slot, 0)) SetVocalUserToggle(1);
        } else if (chosen->text == kRivalsToggle && chosen->enabled) {
            // Turning rivals off happens at once. Turning them on needs the account check, and
            // without a check hook the entry does nothing.
            if (data && data->GetRivalsFlag()) {
                SetRivals(0, slot);
            } else if (IPlayerPermissionCheck* check = s_hooks.pPermissionCheck) {
                const u32 user = player ? player->GetUserID() : 0;
                if (check->Start(user, IPlayerPermissionCheck::Callback(this, &CPlayerPauseMenu::OnPermissionStatus),
                                 IPlayerPermissionCheck::Callback(this, &CPlayerPauseMenu::OnPermissionError)) == 1) {
                    CDialogRequest r;
                    r.AddOptionById(DialogOptions::kCancel);
                    r.defaultOption = DialogOptions::kCancel;
                    ClosePending();
                    // The wait can be cancelled by the player. The ticket is kept because
                    // OnPermission reads the asking slot from this dialog and closes it when the
                    // check ends.
                    m_PendingDialogId = Show(r, slot, "GenericDialog", "STR_VALIDATING", "STR_PLEASE_WAIT",
                                             DialogResultFn(this, &CPlayerPauseMenu::OnValidatingAnswer));
                }
            }
        }
    }
    CPlayerMenu::OnDialogInput(request, code);
}

void CPlayerPauseMenu::SetRivals(u8 value, i32 slot) {
    // The opt-in is stored only when the toggle took the value, so the screen and the game data do
    // not part ways.
    if (!SetToggleOption(value, kRivalsToggle, IndexOfOption("Rivals"), slot, 0)) return;
    if (CGameData* data = CGameData::Get()) data->SetRivalsOptIn(value);
}

void CPlayerPauseMenu::OnPermissionStatus(u32 status, u32 error) { OnPermission(status, error); }
void CPlayerPauseMenu::OnPermissionError(u32 status, u32 error) { OnPermission(status, error); }

void CPlayerPauseMenu::OnPermission(u32 status, u32 error) {
    // The callbacks carry only two numbers, so the slot is read from the waiting dialog while it
    // is still queued; slot 0 is used if it has gone.
    i32 slot = 0;
    if (m_PendingDialogId && CDialogManager::Exists())
        if (const CDialogRequest* validating = CDialogManager::Get().FindByTicket(m_PendingDialogId))
            slot = i32(validating->player);
    if (status == 2 && error == 0) SetRivals(1, slot);
    // Status 1 means the check is still running and the waiting dialog must stay. Any other status
    // ends the wait, whether granted or refused.
    if (status == 1) return;
    ClosePending();
}

void CPlayerPauseMenu::ClosePending() {
    const u32 ticket = m_PendingDialogId;
    // Cleared first: the close calls the answer handler back.
    m_PendingDialogId = 0;
    CloseIfQueued(ticket);
}

void CPlayerPauseMenu::OnChannelQuitAnswer(CDialogRequest* dialog, u32 answer) {
    // Cleared even when no dialog is passed, since an answered question is no longer pending.
    m_PendingDialogId = 0;
    if (!dialog) return;
    const i32 slot = i32(dialog->player);
    if (answer == (DialogOptions::kCustom01 << 1)) {
        QuitToGuide(owner);
    } else if (answer == DialogOptions::kCustom01) {
        // A pick that was never applied is dropped along with the player, by setting it back to
        // the current value.
        if (CDifficultyChange* record = RecordOf(slot)) record->SetNewValue(record->GetCurrentValue());
        CGamePauseController::DropOutPlayer(slot);
    }
}

void CPlayerPauseMenu::OnQuitAnswer(CDialogRequest* dialog, u32 answer) {
    CGamePauseController* c = CGamePauseController::GetCurrent();
    if (!c) return;
    IPauseHost& host = IPauseHost::Current();
    CGameData* data = CGameData::Get();
    const bool onboarding = data && data->GetChannelFlags().m_bOnboarding;
    // A channel with a setlist, outside onboarding, is left; in the other cases the song is quit.
    // The answer goes on unread, Cancel included, so it is the controller that tells yes from no.
    if (host.IsChannelType() && !host.HasNoSetlist() && !onboarding)
        c->OnLeaveConfirmed(ForController(dialog), answer);
    else
        c->OnQuitConfirmed(ForController(dialog), answer);
}

void CPlayerPauseMenu::OnDropOutAnswer(CDialogRequest* dialog, u32 answer) {
    if (dialog && answer == DialogOptions::kOk) CGamePauseController::DropOutPlayer(i32(dialog->player));
}

void CPlayerPauseMenu::OnValidatingAnswer(CDialogRequest*, u32) {
    // Reached both by the player's Cancel and by ClosePending. After a finished check the cancel
    // finds no query and changes nothing.
    if (s_hooks.pPermissionCheck) s_hooks.pPermissionCheck->Cancel();
    m_PendingDialogId = 0;
}

void CPlayerPauseMenu::OnExit(CMenu* toMenu, i32 player) {
    CPlayerMenu::OnExit(toMenu, player);
    // The check's callbacks are bound to this menu, so it must not go on past the exit. Closing
    // the waiting dialog cancels it through the answer handler, and Reset covers the case where no
    // such dialog is queued.
    ClosePending();
    if (s_hooks.pPermissionCheck) s_hooks.pPermissionCheck->Reset();
    m_PendingDialogId = 0;
}

// ---- the options menu ----

CPlayerOptionsMenu::~CPlayerOptionsMenu() { ReleaseQueries(); }

void CPlayerOptionsMenu::ReleaseQueries() {
    // Deleting null does nothing, and the pointers are nulled after, so enter, exit and the
    // destructor can each call this freely.
    delete m_pRivalChallengesQuery;
    delete m_pTotemQuery;
    m_pRivalChallengesQuery = nullptr;
    m_pTotemQuery = nullptr;
}

void CPlayerOptionsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGameData* data = CGameData::Get();
    CPlayer* p = PlayerOf(player);
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        if (o->id == HashName("AppCode")) {
            SetFlag(o, CMenuOption::kVisible, IsFeatureKillSwitched(kCompanionAppFeature));
        } else if (o->id == HashName("Difficulty")) {
            FillRecord(player);
            if (CDifficultyChange* record = RecordOf(player)) {
                const CDialogRequest* shown = GetShownRequest(player);
                record->SetContext(owner, shown ? CDialogManager::Get().GetTicket(shown) : 0);
            }
            if (p) SetDifficultyText(player, false, "Null");
        } else if (o->id == HashName("QuickChannelChange")) {
            auto* popupOption = ObjectAs<CQBLivePopupMenuOption>(o);
            auto* dropDown = popupOption ? ObjectAs<CDropDownDialogOption>(popupOption->GetDialogOption()) : nullptr;
            if (!dropDown) continue;
            // Only borrowed from the menu option, for OnOptionSelected to read the choice from.
            m_pQuickChannelChangeOption = dropDown;
            // Two on/off settings become one of three rows: confirm on gives 0, otherwise second
            // on gives 1, neither gives 2. If both are on, confirm wins.
            const u32 selection = ChannelChangeSetting(kChannelChangeConfirm)  ? 0
                                  : ChannelChangeSetting(kChannelChangeSecond) ? 1
                                                                               : 2;
            CDialog* dialog = CDialogManager::Get().GetDialog(GetPanelFor(player), player);
            // With no dialog on screen the render data is null and just the option's own selection
            // is set.
            dropDown->SelectItem(dialog ? dialog->renderData : nullptr, i32(i), selection);
        }
    }
    IPauseHost& host = IPauseHost::Current();
    if (host.IsTouchPlay()) SetAvailable(FindOption("LeftyFlip"), false);
    const i32 index = p ? p->GetPlayerIndex() : m_nPlayerIndex;
    // The toggle is set in the menu's own request, and before the base enter below.
    if (CToggleDialogOption* toggle = ToggleOf(GetRequest(), kLeftyFlipToggle))
        toggle->value = data && index >= 0 && data->IsLeftyFlip(u32(index)) ? 1 : 0;
    // Entering again without an exit in between would otherwise lose the two earlier queries
    // without freeing them.
    ReleaseQueries();
    const u32 user = p ? p->GetUserID() : 0;
    // Both are asked for the player's account, user 0 when there is no player, and are answered
    // later in UpdateOptions.
    m_pRivalChallengesQuery = new CAsyncResult(kRivalChallengesQuery, user);
    m_pTotemQuery = new CAsyncResult(kTotemQuery, user);
    CPlayerMenu::OnEnter(fromMenu, player);
}

void CPlayerOptionsMenu::Update(f32 dt, i32 player) {
    CPlayerMenu::Update(dt, player);
    // Counts down the pause between two lefty flips; while it is still positive, HandleInput
    // ignores a select on that entry.
    if (m_fLeftyFlipTimer > 0.0f) m_fLeftyFlipTimer -= dt;
}

void CPlayerOptionsMenu::UpdateOptions(i32 player) {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        // A pointer to the member, not to the query, so the code below can both delete the query
        // and clear the member.
        CAsyncResult** query = o->id == HashName("RivalChallenges") ? &m_pRivalChallengesQuery
                               : o->id == HashName("Totem")         ? &m_pTotemQuery
                                                                    : nullptr;
        if (query && *query) {
            const u32 state = (*query)->Poll();
            // Each query is settled once: a grant makes the entry available, any other final state
            // makes it unavailable, and the query is freed. The flag then stays as it is for the
            // rest of the visit.
            if (state != CAsyncResult::POLL_PENDING) {
                SetFlag(o, CMenuOption::kAvailable, state == CAsyncResult::POLL_GRANTED);
                delete *query;
                *query = nullptr;
            }
        } else if (o->id == HashName("Difficulty") && PlayerOf(player)) {
            SetDifficultyText(player, false, "Null");
        }
    }
    CPlayerMenu::UpdateOptions(player);
}

void CPlayerOptionsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect && ValidSlot(player)) {
        const CMenuOption* o = GetOption(highlight[player]);
        CGamePlayers* players = CGamePlayers::Get();
        CGamePauseController* c = CGamePauseController::GetCurrent();
        IPauseHost& host = IPauseHost::Current();
        if (o && o->id == HashName("Video")) {
            // No game session object holds a session flag in this game: it reads clear.
            const bool sessionFlag = false;
            // Only matters with two or more activated players. A channel always asks; otherwise it
            // asks when the pause is not a shared one and player 1 is in a state that can be
            // resumed.
            if (players && players->CountActivatedPlayers() >= 2 && !sessionFlag && c) {
                const i32 second = c->GetPlayerPauseState(1);
                // Player 1 in state 3 would bring up the question; state 0 or 6 would not, as
                // there is nothing to resume.
                const bool concertAsk = !c->IsMultiPause() && second != kNotPaused && second != kResumeDoesNothing;
                if (host.IsChannelType() || concertAsk) {
                    const bool channel = host.IsChannelType();
                    CDialogRequest r;
                    r.AddOptionById(DialogOptions::kOk);
                    r.AddOptionById(DialogOptions::kCancel);
                    r.defaultOption = DialogOptions::kCancel;
                    // The last argument leaves the question at priority 0 instead of raising it
                    // over the popup.
                    Show(r, player, "GenericDialog",
                         channel ? "STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE" : "STR_CHECK_UNPAUSE_PLAYERS_TITLE",
                         channel ? "STR_AUDIOVIDEOSYNC_CHECKFIRST_MESSAGE" : "STR_CHECK_UNPAUSE_PLAYERS_MESSAGE",
                         DialogResultFn(this, &CPlayerOptionsMenu::OnVideoCheckAnswer), false);
                }
            }
        } else if (o && o->id == HashName("LeftyFlip") && m_fLeftyFlipTimer < 0.0f) {
            CPlayer* p = PlayerOf(player);
            const i32 index = p ? p->GetPlayerIndex() : m_nPlayerIndex;
            // Flips the value in force, applies it to the player, shows it in the toggle and then
            // starts the delay, so a held or repeated select does not flip it back at once.
            const i32 lefty = LeftyFlipActive(index) ? 0 : 1;
            if (p) SetPlayerHandedness(p, lefty);
            if (CToggleDialogOption* toggle = ToggleOf(GetRequest(), kLeftyFlipToggle)) toggle->value = u8(lefty);
            m_fLeftyFlipTimer = m_fLeftyFlipDelay;
        }
    }
    CPlayerMenu::HandleInput(input, player, touch);
}

void CPlayerOptionsMenu::OnVideoCheckAnswer(CDialogRequest* dialog, u32 answer) {
    if (!dialog) return;
    if (answer == DialogOptions::kOk) {
        CGamePauseController* c = CGamePauseController::GetCurrent();
        if (c && !c->IsMultiPause()) {
            // The state is read again, since player 1 may have resumed while the question was
            // open.
            const i32 second = c->GetPlayerPauseState(1);
            if (second != kNotPaused && second != kResumeDoesNothing) c->CloseOverlays(1, false, false);
        }
        if (IPauseHost::Current().IsChannelType()) {
            PostEvent("EVENT_HUD_SYSTEM_DISABLE_REQUESTED");
            if (CGamePlayers* players = CGamePlayers::Get()) players->SendRoleToSleep(kSleepRole);
        }
    } else if (answer == DialogOptions::kCancel && owner && ValidSlot(i32(dialog->player))) {
        const i32 slot = i32(dialog->player);
        if (owner->GetStack(slot).current == this && GetPendingTransition(slot) != MenuNames::kInvalid) {
            // The entry's move on waits behind the question: a back now would
            // find nothing to go back to and the move would follow anyway.
            SetPendingTransition(slot, MenuNames::kInvalid);
            // The popup is shown again because the player stays in this menu after all.
            ShowPopup(slot);
        } else {
            // The move has already happened, so cancelling means stepping back from wherever it
            // led.
            owner->Back(slot);
        }
    }
}

void CPlayerOptionsMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* o = GetOption(u32(index));
    if (!o || !ValidSlot(player)) return;
    if (o->id == HashName("AppCode")) {
        if (IsFeatureKillSwitched(kCompanionAppFeature)) PostEvent("EVENT_COMPANION_LINK_CODE_SHOW_REQUESTED");
    } else if (o->id == HashName("Difficulty")) {
        ShowDifficultyDialog(player);
    } else if (o->id == HashName("QuickChannelChange")) {
        CDropDownDialogOption* dropDown = m_pQuickChannelChangeOption;
        // The pointer is null when the menu was entered without such an entry, and a disabled list
        // must not write settings.
        if (!dropDown || !dropDown->enabled) return;
        const u32 v = dropDown->selected;
        CDialog* dialog = GetShownRequest(player) ? CDialogManager::Get().GetDialog(GetPanelFor(player), player) : nullptr;
        dropDown->SelectItem(dialog ? dialog->renderData : nullptr, index, v);
        // The reverse of the reading in OnEnter: row 0 sets confirm, row 1 sets second, and row 2
        // turns both off. Writing both each time keeps them from being on together.
        WriteChannelChangeSetting(kChannelChangeConfirm, v == 0);
        WriteChannelChangeSetting(kChannelChangeSecond, v == 1);
    }
}

void CPlayerOptionsMenu::OnExit(CMenu* toMenu, i32 player) {
    CPlayerMenu::OnExit(toMenu, player);
    // The queries belong to one visit; unanswered ones are dropped and asked anew on the next
    // enter.
    ReleaseQueries();
}

// ---- rulesets, quit and its confirmation ----

void CPlayerRulesetsMenu::PopulateOptions(i32 player) {
    // The dialog's list goes first: a popup option's dialog option goes with
    // its menu option, and the dialog would show it after it is gone.
    ClearPopupOptions();
    ClearOptions();
    CPlayerMenu::PopulateOptions(player);
}

void CPlayerQuitMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* o = GetOption(u32(index));
    if (o && ValidSlot(player)) {
        const bool dropOut = o->id == HashName("DropOut");
        if (dropOut || o->id == HashName("Quit")) {
            // One confirm menu serves both questions, so it must be told which it is asking before
            // the base call at the end handles the selection. An entry that leads to some other
            // kind of menu gives null and is left alone.
            if (auto* confirm = dynamic_cast<CPlayerConfirmQuitMenu*>(FindMenuOfOption(o)))
                confirm->m_AnswerHandler =
                    dropOut ? CPlayerConfirmQuitMenu::AnswerFn(confirm, &CPlayerConfirmQuitMenu::OnDropOutAnswer)
                            : CPlayerConfirmQuitMenu::AnswerFn(confirm, &CPlayerConfirmQuitMenu::OnQuitAnswer);
        } else if (o->id == HashName("Cancel") && owner && owner->GetStack(player).depth > 0) {
            CloseShownRequest(player);
            owner->Back(player);
        }
    }
    CMenu::OnOptionSelected(index, player);
}

void CPlayerConfirmQuitMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Set before the base enter, so the menu opens on its second entry.
    if (ValidSlot(player)) highlight[player] = 1;
    CPlayerMenu::OnEnter(fromMenu, player);
}

void CPlayerConfirmQuitMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // The handler is the one CPlayerQuitMenu chose before coming here, and it reads the entry by
    // name from the index it is given.
    m_AnswerHandler(index, player);
}

void CPlayerConfirmQuitMenu::OnDropOutAnswer(i32 index, i32 slot) {
    const CMenuOption* o = GetOption(u32(index));
    if (!o) return;
    // Yes takes out just this slot's player, while the quit question's Yes ends the song for all.
    // No steps back to the quit menu in both.
    if (o->id == HashName("Yes"))
        CGamePauseController::DropOutPlayer(slot);
    else if (o->id == HashName("No") && owner)
        owner->Back(slot);
}

void CPlayerConfirmQuitMenu::OnQuitAnswer(i32 index, i32 slot) {
    const CMenuOption* o = GetOption(u32(index));
    if (!o) return;
    if (o->id == HashName("Yes"))
        QuitToGuide(owner);
    else if (o->id == HashName("No") && owner)
        owner->Back(slot);
}

// ---- the difficulty menu ----

void CPlayerDifficultyMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CPlayerMenu::OnEnter(fromMenu, player);
    const CGameConfig* config = GameConfig::Get();
    // Without a game config all five difficulties are open.
    const i32 enabled[5] = {config ? config->EnableBeginner : 1, config ? config->EnableEasy : 1,
                            config ? config->EnableMedium : 1, config ? config->EnableHard : 1,
                            config ? config->EnableExpert : 1};
    // Goes by position, so the menu file's first five entries must stand in the order Beginner to
    // Expert. The highlight below goes by name instead.
    for (u32 d = 0; d < 5 && d < GetOptionCount(); ++d) SetFlag(GetOption(d), CMenuOption::kAvailable, enabled[d] != 0);
    if (CPlayer* p = PlayerOf(player)) {
        const i32 d = p->GetMenuDifficulty();
        // A player with no difficulty yet (-1) keeps the highlight the menu opened with.
        if (d >= 0 && d < 5) {
            const i32 index = IndexOfOption(kDifficultyOptions[d]);
            if (index >= 0) SetHighlightedOption(player, index, false);
        }
    }
    PostEvent("EVENT_QBTV_DIFFICULTY_SWIPEON");
}

void CPlayerDifficultyMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* o = GetOption(u32(index));
    i32 d = -1;
    for (i32 i = 0; o && i < 5; ++i)
        if (o->id == HashName(kDifficultyOptions[i])) d = i;
    CPlayer* p = PlayerOf(player);
    if (!p) return;
    p->SetMenuDifficulty(d);
    // A difficulty chosen by hand ends the automatic one.
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
}

void CPlayerDifficultyMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && ValidSlot(player)) {
        // At depth 0 there is no menu to return to, so back here means leaving altogether. Deeper
        // in the stack a back is left to the base menu.
        const bool first = !owner || owner->GetStack(player).depth == 0;
        const bool back = input->code == SMenuInput::kBack && first;
        if (input->code == SMenuInput::kSelect || back) {
            IPauseHost& host = IPauseHost::Current();
            CPlayer* p = PlayerOf(player);
            const i32 index = p ? p->GetPlayerIndex() : m_nPlayerIndex;
            // The block bit goes before the resume, so the player is no longer held by this menu
            // when the overlays close. A mask of 0 has nothing to take away.
            if (index >= 0 && host.GetBlockMask(index) != 0) host.SetBlockBits(index, kDifficultyBlockBit, false);
            Resume(index);
            // Backing out of the first menu without a choice takes the player out of the game; a
            // select keeps them in.
            if (back && p) p->Deactivate();
        }
    }
    CPlayerMenu::HandleInput(input, player, touch);
}

void CPlayerDifficultyMenu::OnExit(CMenu* toMenu, i32 player) {
    CPlayerMenu::OnExit(toMenu, player);
    // Pairs with the swipe-on event that OnEnter posts.
    PostEvent("EVENT_QBTV_DIFFICULTY_SWIPEOFF");
}
