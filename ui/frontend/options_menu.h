#pragma once
// The front end's options popup. Most entries lead on through the menu
// file's transitions; this menu adds the confirmations and actions of
// "ClearCache", "ForgetGuitars", "Brightness", "Achievements" and
// "AppCode", refuses back while saves are pending, and shows a notice
// while the content cache is being cleared. The channel mode's options
// menu derives from it and reuses its populate, update and selection.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "ui/frontend/qblive_popup_menu.h"

class CCacheClearJob;

class COptionsMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(COptionsMenu)
public:
    static constexpr u32 kAccept = 1;
    static constexpr u32 kDecline = 0x100;
    // The busy spinner shows once a clearing has taken this long.
    static constexpr f32 kSpinnerDelay = 3.0f;
    // The save indicator's reason bit while the cache is cleared.
    static constexpr u32 kClearingBusyReason = 4;

    COptionsMenu();
    ~COptionsMenu() override;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The confirmations' answers.
    void OnConfirmUnpause(CDialogRequest* request, u32 chosen);
    void OnConfirmClearCache(CDialogRequest* request, u32 chosen);
    void OnConfirmForgetGuitars(CDialogRequest* request, u32 chosen);

    bool IsClearing() const { return m_cacheJob.Get() != nullptr; }
    u32 GetClearingDialog() const { return m_uClearingDialog; }
    f32 GetClearingTime() const { return m_fClearingTime; }
    // Whether this menu has asked for the busy spinner.
    bool IsSpinnerShown() const { return m_bSpinner; }

private:
    // A "GenericDialog" request for the player and its stack's port.
    CDialogRequest MakeRequest(i32 player, const char* title, const char* message) const;
    void Confirm(i32 player, const char* title, const char* message,
                 void (COptionsMenu::*answer)(CDialogRequest*, u32));
    void EndClearing();
    void SetSpinner(bool on);

    Pointer<CCacheClearJob> m_cacheJob;
    // The clearing notice's ticket, 0 when none.
    u32 m_uClearingDialog = 0;
    f32 m_fClearingTime = 0.0f;
    bool m_bSpinner = false;
    // Each player's last confirmation, by ticket.
    u32 m_auConfirm[kMenuPlayers] = {};
};
