#pragma once
// The base of the popup menus: a popup shows its options as a dialog of the
// dialog manager (title, subtitle as message, one dialog option per menu
// option) and turns the dialog's answers back into menu navigation. The
// menu is shared by the players' stacks; each player has a dialog of its own.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

class CFieldList;

namespace PopupMenuFields {
// "Popup Id", "Popup Id P2" and "Default Option": the popup menu's
// declarations, also made by menus registered outside its family.
void Declare(CFieldList& fields);
}  // namespace PopupMenuFields

class CQBLivePopupMenu : public CMenu {
    ENGINE_TYPE(CQBLivePopupMenu)
public:
    static constexpr u32 kFirstOptionId = 0x10000;
    static constexpr f32 kToggleHoldOff = 0.25f;

    CQBLivePopupMenu() = default;
    // Destroys the dialog options the menu made for its plain options.
    ~CQBLivePopupMenu() override;

    void InitOptions(const CSerialisableMenu* definition) override;
    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    bool IsOutroFinished(i32 player) override;
    // Input reaches a popup through its dialog only; derived menus turn the
    // dialog's codes into navigation here (and may change the code).
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    virtual void ShowPopup(i32 player);
    // The dialog's input callback: each navigation code the dialog receives.
    virtual void OnDialogInput(CDialogRequest* request, u32 code);

    // Sets the state of the toggle option of that text; refused (false)
    // during the hold-off after a change unless forced (force 1).
    bool SetToggleOption(u8 state, const char* optionName, i32 unused, i32 player, i32 force);

    // Empties the dialog's option list; the options the popup made for plain
    // menu options go with it.
    void ClearPopupOptions();

    const CDialogRequest& GetRequest() const { return m_request; }
    CDialogRequest& GetRequest() { return m_request; }
    // The player's request as the dialog manager holds it, while it is queued.
    CDialogRequest* GetShownRequest(i32 player) const;
    // The panel the player's popup is shown on.
    const char* GetPanelFor(i32 player) const;
    f32 GetToggleTimer() const { return m_fToggleTimer; }

    CFixedString<32> popupId;    // "Popup Id"
    CFixedString<32> popupIdP2;  // "Popup Id P2"
    i32 defaultOption = i32(DialogOptions::kCancel);  // "Default Option"
    u8 backBlocked = 0;

protected:
    void CloseShownRequest(i32 player);

private:
    CDialogRequest m_request;
    // Kept by ticket: a stored request's address is reused once it leaves
    // the queue.
    u32 m_auShownTicket[kMenuPlayers] = {};
    CDialog* m_apShownTemplate[kMenuPlayers] = {};
    u8 m_abMadeOption[CDialogRequest::kMaxOptions] = {};
    f32 m_fToggleTimer = -1.0f;
};
