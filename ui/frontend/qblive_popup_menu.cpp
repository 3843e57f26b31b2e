/*
 * Runs a menu as a dialog. InitOptions builds one request from the menu's options, ShowPopup
 * completes it for a player and hands it to the dialog manager, and UpdateOptions keeps its texts
 * and states current. Answers return through OnDialogInput, which drives selection, transitions
 * and Back. The one request is shared by the players, while the ticket and template of what is on
 * screen are kept for each, and IsOutroFinished uses them to hold the menu until its dialog has
 * left.
 */
#include "ui/frontend/qblive_popup_menu.h"

#include "core/type/object_cast.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/game_host.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <cstring>

namespace {


void DeclarePopupMenuFields(FieldList& f) {
    Fields::Text(f, "Popup Id", &CQBLivePopupMenu::popupId);
    Fields::Text(f, "Popup Id P2", &CQBLivePopupMenu::popupIdP2);
    // Named in data as the standard options are ("STR_CANCEL", "CUSTOM02").
    Attributes::Enum<CQBLivePopupMenu>(f, "Default Option", &CQBLivePopupMenu::defaultOption,
                                       SEnumTable{DialogOptions::StandardNames(), DialogOptions::kStandardCount});
}

// The dialog option takes the menu option's state and text again.
void CopyState(CDialogOption& to, const CMenuOption& from) {
    // Visibility and availability are the two flags carried over; kLocked is not passed to the
    // dialog option.
    to.visible = from.HasFlag(CMenuOption::kVisible) ? 1 : 0;
    to.enabled = from.HasFlag(CMenuOption::kAvailable) ? 1 : 0;
    to.text.Assign(from.text.c_str());
    to.derivedFlag = 0;
}

}  // namespace

void PopupMenuFields::Declare(FieldList& fields) { DeclarePopupMenuFields(fields); }

ENGINE_REGISTER_TYPE(CQBLivePopupMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBLivePopupMenu>,
                     &DeclarePopupMenuFields);

CQBLivePopupMenu::~CQBLivePopupMenu() {
    // A request still queued would call back into this menu and show its
    // options after they are gone.
    if (CDialogManager::Exists())
        for (i32 p = 0; p < i32(kMenuPlayers); ++p) CloseShownRequest(p);
    // Options made in InitOptions for plain menu options belong to this menu. The others belong to
    // their CQBLivePopupMenuOption, whose destructor deletes them.
    for (u32 i = 0; i < m_request.optionCount; ++i)
        if (m_abMadeOption[i]) delete m_request.options[i];
    // The popup options' own dialog options go with them.
    m_request.ownsOptions = 0;
    // The list still holds the pointers deleted above, so ownsOptions has to be 0 by now or they
    // could be deleted twice.
    m_request.ReleaseOptions();
}

void CQBLivePopupMenu::InitOptions(const CSerialisableMenu* definition) {
    CMenu::InitOptions(definition);
    for (u32 i = 0; i < GetOptionCount() && m_request.optionCount < CDialogRequest::kMaxOptions; ++i) {
        // Ids are shifted bits: option 0 gets 0x10000, option 1 gets 0x20000, option 2 gets
        // 0x40000.
        const u32 id = kFirstOptionId << i;
        CMenuOption* option = GetOption(i);
        auto* popupOption = ObjectAs<CQBLivePopupMenuOption>(option);
        CDialogOption* dialogOption = popupOption ? popupOption->GetDialogOption() : nullptr;
        // A popup option whose definition named no dialog option is shown
        // as a plain one.
        const bool made = dialogOption == nullptr;
        if (made) dialogOption = new CGenericDialogOption(id);
        dialogOption->id = id;
        CopyState(*dialogOption, *option);
        // Must come before AddOption: optionCount is still the slot the option is about to take,
        // so flag and option share an index.
        m_abMadeOption[m_request.optionCount] = made ? 1 : 0;
        m_request.AddOption(dialogOption);
    }
    // A selection leaves the dialog open; OnDialogInput decides whether it closes.
    m_request.closeOnSelect = 0;
    m_request.ownsOptions = 0;
    m_request.title.Assign(title.c_str());
    m_request.message.Assign(subTitle.c_str());
    m_request.defaultOption = u32(defaultOption);
    m_request.inputCallback = DialogInputFn(this, &CQBLivePopupMenu::OnDialogInput);
}

void CQBLivePopupMenu::ClearPopupOptions() {
    for (u32 i = 0; i < m_request.optionCount; ++i) {
        if (m_abMadeOption[i]) delete m_request.options[i];
        m_request.options[i] = nullptr;
        // Clearing the flag with the pointer keeps the destructor from deleting the option again,
        // and a zero count lets InitOptions fill the list from slot 0.
        m_abMadeOption[i] = 0;
    }
    m_request.optionCount = 0;
}

void CQBLivePopupMenu::Update(f32 dt, i32 player) {
    // The hold-off counts down to zero or just below. From 0.25 with steps of 0.1 it passes 0.15
    // and 0.05, and SetToggleOption accepts again after the third update.
    if (m_fToggleTimer > 0.0f) m_fToggleTimer -= dt;
    CMenu::Update(dt, player);
}

void CQBLivePopupMenu::PopulateOptions(i32 player) {
    CMenu::PopulateOptions(player);
    ShowPopup(player);
}

void CQBLivePopupMenu::UpdateOptions(i32 player) {
    CMenu::UpdateOptions(player);
    // Options are paired by index, which holds because InitOptions adds one dialog option per menu
    // option in the same order. The double bound covers a list that was capped or cleared.
    for (u32 i = 0; i < m_request.optionCount && i < GetOptionCount(); ++i)
        CopyState(*m_request.options[i], *GetOption(i));
    CDialogRequest* shown = GetShownRequest(player);
    if (!shown) return;
    CDialogManager& dialogs = CDialogManager::Get();
    // Only while the template shows this popup: a request queued behind
    // another dialog would put its texts over that dialog's.
    CDialog* dialog = dialogs.GetDialog(GetPanelFor(player), player);
    if (dialog && dialogs.GetShownRequest(player) == shown && dialogs.GetShownDialog(player) == dialog)
        dialog->Refresh(&m_request);
}

void CQBLivePopupMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Ends any hold-off left from an earlier visit, so the first toggle change after entering is
    // accepted.
    m_fToggleTimer = -1.0f;
    CMenu::OnEnter(fromMenu, player);
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) {
        hooks->SetCanPause(false);
        hooks->SetAllowSetCanPause(false);
    }
}

void CQBLivePopupMenu::OnExit(CMenu* toMenu, i32 player) {
    // The ticket is kept after closing, because IsOutroFinished still needs it to follow the
    // dialog off the screen.
    if (CDialogRequest* shown = GetShownRequest(player)) {
        // Exactly the panel this player's popup was shown on.
        if (std::strcmp(shown->panel.c_str(), GetPanelFor(player)) == 0) CDialogManager::Get().CloseDialog(shown);
    }
    backBlocked = 0;
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetAllowSetCanPause(true);
    CMenu::OnExit(toMenu, player);
}

void CQBLivePopupMenu::OnOutroComplete(CMenu* nextMenu, i32 player) { CMenu::OnOutroComplete(nextMenu, player); }

bool CQBLivePopupMenu::IsOutroFinished(i32 player) {
    if (!CMenu::IsOutroFinished(player)) return false;
    // A zero ticket means that nothing was shown for this player, so there is no dialog to wait
    // for.
    if (!IsMenuPlayer(player) || m_auShownTicket[player] == 0) return true;
    if (CDialogManager::Exists()) {
        const CDialogManager& dialogs = CDialogManager::Get();
        if (const CDialogRequest* r = dialogs.FindByTicket(m_auShownTicket[player])) {
            // While the request is still queued, the outro ends only once it is both closing and
            // hidden. If it has already left the queue, the template is checked instead.
            if (!(r->closing && r->hidden)) return false;
        } else if (m_apShownTemplate[player] && !dialogs.GetShownRequest(player) &&
                   dialogs.GetShownDialog(player) == m_apShownTemplate[player]) {
            return false;  // closed, and still leaving the screen
        }
    }
    // Forgetting the ticket and template makes later calls return true as soon as the base outro
    // is finished.
    m_auShownTicket[player] = 0;
    m_apShownTemplate[player] = nullptr;
    return true;
}

void CQBLivePopupMenu::HandleInput(SMenuInput*, i32, bool) {}

const char* CQBLivePopupMenu::GetPanelFor(i32 player) const {
    // With "A" and "B" as the two ids, player 0 gets "A" and player 1 gets "B"; without "B" both
    // get "A". An empty popupId falls back to the request's panel even when popupIdP2 is set.
    if (popupId.IsEmpty()) return m_request.panel.c_str();
    return player != 0 && !popupIdP2.IsEmpty() ? popupIdP2.c_str() : popupId.c_str();
}

CDialogRequest* CQBLivePopupMenu::GetShownRequest(i32 player) const {
    if (!IsMenuPlayer(player) || !m_auShownTicket[player] || !CDialogManager::Exists()) return nullptr;
    return CDialogManager::Get().FindByTicket(m_auShownTicket[player]);
}

void CQBLivePopupMenu::CloseShownRequest(i32 player) {
    if (CDialogRequest* shown = GetShownRequest(player)) CDialogManager::Get().CloseDialog(shown);
}

void CQBLivePopupMenu::ShowPopup(i32 player) {
    if (!IsMenuPlayer(player)) return;
    m_request.popup = 1;
    // These fields are rewritten on each call because m_request serves all players; they must be
    // set before ShowDialog.
    m_request.player = u32(player);
    if (owner) m_request.port = owner->GetStack(player).port;
    if (!popupId.IsEmpty()) m_request.panel.Assign(GetPanelFor(player));
    // Opens on the player's highlighted option: highlight 1 gives id 0x20000. A highlight beyond
    // the list leaves defaultOption as it was.
    if (highlight[player] < m_request.optionCount) m_request.defaultOption = m_request.options[highlight[player]]->id;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(m_request);
    // If the manager stores nothing, ticket 0 makes GetShownRequest return null and lets the outro
    // finish without waiting.
    m_auShownTicket[player] = stored ? dialogs.GetTicket(stored) : 0;
    m_apShownTemplate[player] = stored ? dialogs.GetDialog(stored->panel.c_str(), player) : nullptr;
}

void CQBLivePopupMenu::OnDialogInput(CDialogRequest* request, u32 code) {
    if (!request || !IsMenuPlayer(i32(request->player))) return;
    const i32 p = i32(request->player);
    // Taken from the dialog first, so that HandleInput overrides and the selection below see the
    // option the player is really on.
    highlight[p] = request->highlight;
    RefreshHighlight(p, false);

    SMenuInput input;
    input.code = code;
    HandleInput(&input, p, false);

    // Switches on input.code, not on the parameter, since a derived HandleInput may have replaced
    // it.
    switch (input.code) {
        case SMenuInput::kSelect: {
            SMenuInput select;
            select.code = SMenuInput::kSelect;
            // The qualified call goes past the empty override here to the base menu's own handling
            // of a selection.
            CMenu::HandleInput(&select, p, false);
            const HashName pending = GetPendingTransition(p);
            // The popup closes only when the selection left a pending transition that this menu
            // really has; otherwise it stays up for further input.
            if (pending != MenuNames::kInvalid && FindTransition(pending)) CloseShownRequest(p);
            const u32 selected = highlight[p];
            OnOptionSelected(i32(selected), p);
            // The stored request may be closed now (its options let go):
            // the id is read from the menu's own request.
            if (selected < m_request.optionCount) {
                const u32 id = m_request.options[selected]->id;
                // Remembered in the menu's request and, if still queued, in the shown one, so the
                // chosen option becomes the default.
                m_request.defaultOption = id;
                if (CDialogRequest* shown = GetShownRequest(p)) shown->defaultOption = id;
            }
            break;
        }
        case SMenuInput::kBack:
            // Back is ignored while blocked, without an owner, or when the player's stack is
            // empty.
            if (backBlocked || !owner || owner->GetStack(p).depth == 0) break;
            CloseShownRequest(p);
            owner->Back(p);
            break;
        default:
            break;
    }
}

bool CQBLivePopupMenu::SetToggleOption(u8 state, const char* optionName, i32, i32 player, i32 force) {
    // Only a force of exactly 1 gets past the hold-off.
    if (m_fToggleTimer > 0.0f && force != 1) return false;
    auto* toggle = ObjectAs<CToggleDialogOption>(m_request.FindOptionByName(optionName));
    if (!toggle) return false;
    toggle->value = state;
    // The menu's request already has the new value, so a popup that is not on screen still counts
    // as changed; a shown one is updated from it.
    if (CDialogRequest* shown = GetShownRequest(player)) CDialogManager::Get().UpdateDialog(shown, m_request);
    m_fToggleTimer = kToggleHoldOff;
    return true;
}
