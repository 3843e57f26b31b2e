#pragma once
// The pause menu of a concert song and of a channel set list: continue,
// restart, skip, difficulty, quit, drop out, and the lefty-flip and vocals
// toggles, shown as the options of the popup's dialog. A difficulty picked
// here waits in the player's record of the pause controller until the pause
// ends; leaving the pause (resume, quit, skip, restart) goes through the
// controller. Made by class name from the pause menu definitions.
#include "core/base/types.h"
#include "ui/frontend/qblive_popup_menu.h"

class CPlayer;
struct CDifficultyChange;

class CPauseMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CPauseMenu)
public:
    static constexpr f32 kToggleDelay = 0.25f;

    CPauseMenu();
    ~CPauseMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void ShowPopup(i32 player) override;
    void OnDialogInput(CDialogRequest* request, u32 code) override;

    // A new channel game mode with the start flag as its last start value.
    static void StartChannelGameMode(u8 startFlag);
    // Cleared on each entry, set by StartChannelGameMode.
    static bool IsChannelRestart();

    // Set by the set-list quit answer: a new channel game mode starts when
    // the outro completes.
    void SetChannelRestartPending(u32 pending) { m_nChannelRestartPending = pending; }
    u32 GetChannelRestartPending() const { return m_nChannelRestartPending; }
    // The set list's track count, handed over when the menu is opened.
    void SetSkipTrackCount(u32 count) { m_nSkipTrackCount = count; }
    u32 GetSkipTrackCount() const { return m_nSkipTrackCount; }
    bool IsInTutorial() const { return m_bInTutorial; }
    bool IsMicrophonePresent() const { return m_bMicrophonePresent; }
    f32 GetLeftyFlipTimer() const { return m_fLeftyFlipTimer; }
    f32 GetVocalsTimer() const { return m_fVocalsTimer; }

    // The answers of the menu's own questions.
    void OnRestartAnswer(CDialogRequest* dialog, u32 answer);
    void OnSkipAnswer(CDialogRequest* dialog, u32 answer);
    void OnDifficultyAnswer(CDialogRequest* dialog, u32 answer);
    void OnQuitAnswer(CDialogRequest* dialog, u32 answer);
    void OnDropOutAnswer(CDialogRequest* dialog, u32 answer);

private:
    void OnTutorialStarted(u32, u32, u32, uptr) { m_bInTutorial = true; }
    void OnTutorialEnded(u32, u32, u32, uptr) { m_bInTutorial = false; }
    // The player of the slot's stack, its index and its record (each null
    // or -1 when missing).
    CPlayer* PlayerOf(i32 slot) const;
    static CDifficultyChange* RecordOfPlayer(const CPlayer* player);
    void RefreshMicrophone(i32 slot, bool force);
    // Back and "Continue": resume, or ask about the pending difficulty first.
    void ContinueOrConfirm(i32 slot);
    // A question of this menu: "source" takes the popup dialog's player,
    // port and priority, else the slot's and its stack's port.
    void Ask(i32 slot, bool source, const char* panel, const char* panelP2, const char* title, const char* message,
             void (CPauseMenu::*answer)(CDialogRequest*, u32), CDialogRequest& r);
    void Forget(const CDialogRequest* dialog);
    void CloseQuestions(i32 slot);

    u32 m_nChannelRestartPending = 0;
    bool m_bInTutorial = false;
    bool m_bMicrophonePresent = false;
    u32 m_nSkipTrackCount = 0;
    f32 m_fLeftyFlipTimer = -1.0f;
    f32 m_fVocalsTimer = -1.0f;
    // The questions each slot has queued with this menu as the answer.
    u32 m_auQuestion[kMenuPlayers] = {};
    bool m_bSubscribed = false;
};
