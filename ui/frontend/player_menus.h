#pragma once
// The menus one player sees while a live channel song plays: pause,
// options, rulesets, quit with its yes/no, and difficulty. Each is a popup
// of the player's own stack in "GamePause": its options are the options of
// a dialog in the player's queue. Resuming, dropping out and quitting go
// through the pause controller; game-loop thread only.
#include "core/base/types.h"
#include "core/base/delegate.h"
#include "ui/frontend/qblive_popup_menu.h"

class CAsyncResult;
class CDropDownDialogOption;
class CPlayer;
struct CDifficultyChange;

// The game's online permission check, as the pause menu's rivals toggle
// uses it. Start: 1 when the check started, 0 when one runs already or the
// user is unknown; the callbacks get (status, error), status 1 while it
// runs and 2 when it has finished.
class IPlayerPermissionCheck {
public:
    using Callback = Delegate<void(u32 status, u32 error)>;
    virtual ~IPlayerPermissionCheck() = default;
    virtual u32 Start(u32 userId, Callback status, Callback error) = 0;
    virtual void Update() = 0;
    virtual void Cancel() = 0;
    virtual void Reset() = 0;
};

// The permission check the game holds for the rivals toggle: asks the
// platform for the rivals privilege of a user known to the profile registry
// and, once refused, shows why in a dialog of its own.
class CPermissionCheck final : public IPlayerPermissionCheck {
public:
    static constexpr u32 kRivalsPrivilege = 4;
    // The error word of a refusal that came with no code of its own.
    static constexpr u32 kRefused = 1;

    CPermissionCheck() = default;
    // Its error dialog goes with it.
    ~CPermissionCheck() override;
    CPermissionCheck(const CPermissionCheck&) = delete;
    CPermissionCheck& operator=(const CPermissionCheck&) = delete;

    u32 Start(u32 userId, Callback status, Callback error) override;
    // While running: status (1, 0) each frame; once granted status (2, 0);
    // once refused the error dialog, then error (2, code).
    void Update() override;
    void Cancel() override;
    void Reset() override;

    bool IsRunning() const { return m_pQuery != nullptr; }
    // The dialog manager's ticket of the error dialog shown last, 0 for none.
    u32 GetErrorDialog() const { return m_uErrorDialog; }

private:
    void Release();
    void ShowError(const char* title, const char* message);

    CAsyncResult* m_pQuery = nullptr;
    Callback m_status;
    Callback m_error;
    u32 m_uErrorDialog = 0;
};

// Which of the game's two channel-change settings: confirm the change, or
// the second (change without the guide).
enum EChannelChangeSetting : u32 { kChannelChangeConfirm = 0, kChannelChangeSecond = 1 };

// What the player menus ask of objects the menu layer does not own. Unset,
// there is no permission check and no channel-change setting record.
struct SPlayerMenuHooks {
    IPlayerPermissionCheck* pPermissionCheck = nullptr;
    // False when the setting's record does not exist.
    bool (*pGetChannelChangeSetting)(u32 setting, bool& on) = nullptr;
    // Under the record's lock, every reader flag set; false without a record.
    bool (*pSetChannelChangeSetting)(u32 setting, bool on) = nullptr;
};

namespace PlayerMenus {
void SetHooks(const SPlayerMenuHooks& hooks);
const SPlayerMenuHooks& GetHooks();
// The text key of a difficulty (0-4), null outside.
const char* DifficultyLabel(i32 difficulty);
}  // namespace PlayerMenus

class CPlayerMenu : public CQBLivePopupMenu {
    ENGINE_TYPE(CPlayerMenu)
public:
    // Every question the four players' queues can hold.
    static constexpr u32 kMaxQuestions = 40;

    // Questions still queued would answer a menu that is gone.
    ~CPlayerMenu() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    i32 GetPlayerIndex() const { return m_nPlayerIndex; }

protected:
    // The player on the slot's stack's port, or null.
    CPlayer* PlayerOf(i32 slot) const;
    // The slot player's difficulty record of the pause controller, or null.
    CDifficultyChange* RecordOf(i32 slot) const;
    // The record takes the player's menu difficulty: as requested while no
    // change waits, as current once it is known.
    void FillRecord(i32 slot) const;
    // "%s: %s" of the translated "STR_DIFFICULTY" and the label of the
    // requested difficulty, or of the fallback for one outside 0-4.
    void SetDifficultyText(i32 slot, bool translateFallback, const char* fallback);
    // The popup's request for questions: the queued copy while it is shown.
    const CDialogRequest& PopupRequest(i32 slot) const;
    // The difficulty list, answered by the handler.
    u32 ShowDifficultyDialog(i32 slot);
    void OnDifficultyAnswer(CDialogRequest* dialog, u32 answer);
    // Closes the slot's popup dialog and resumes the slot's player.
    void CloseAndResume(i32 slot);
    // Shows r for the slot on the panel (priority one above the popup's
    // unless raise is false); the manager's ticket, 0 when not queued.
    u32 Show(CDialogRequest& r, i32 slot, const char* panel, const char* title, const char* message,
             DialogResultFn answer, bool raise = true);
    i32 IndexOfOption(const char* name) const;

    i32 m_nPlayerIndex = -1;

private:
    // The tickets of the questions this menu asked, answered or not.
    u32 m_auQuestions[kMaxQuestions] = {};
    u32 m_uNextQuestion = 0;
};

class CPlayerPauseMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerPauseMenu)
public:
    ~CPlayerPauseMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnDialogInput(CDialogRequest* request, u32 code) override;

    bool IsMicrophonePresent() const { return m_bMicrophonePresent != 0; }
    u32 GetPendingDialogId() const { return m_PendingDialogId; }

    void OnChannelQuitAnswer(CDialogRequest* dialog, u32 answer);
    void OnQuitAnswer(CDialogRequest* dialog, u32 answer);
    void OnDropOutAnswer(CDialogRequest* dialog, u32 answer);
    void OnValidatingAnswer(CDialogRequest* dialog, u32 answer);
    void OnPermissionStatus(u32 status, u32 error);
    void OnPermissionError(u32 status, u32 error);

private:
    void RefreshMicrophone(i32 slot, bool force);
    void SetRivals(u8 value, i32 slot);
    void OnPermission(u32 status, u32 error);
    void ClosePending();

    u8 m_bMicrophonePresent = 0;
    u32 m_PendingDialogId = 0;
};

class CPlayerOptionsMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerOptionsMenu)
public:
    static constexpr u32 kRivalChallengesQuery = 4;
    static constexpr u32 kTotemQuery = 8;

    ~CPlayerOptionsMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void OnVideoCheckAnswer(CDialogRequest* dialog, u32 answer);

    bool HasQueries() const { return m_pRivalChallengesQuery || m_pTotemQuery; }
    f32 GetLeftyFlipTimer() const { return m_fLeftyFlipTimer; }
    CDropDownDialogOption* GetQuickChannelChangeOption() const { return m_pQuickChannelChangeOption; }

private:
    void ReleaseQueries();

    CAsyncResult* m_pRivalChallengesQuery = nullptr;
    CAsyncResult* m_pTotemQuery = nullptr;
    CDropDownDialogOption* m_pQuickChannelChangeOption = nullptr;
    f32 m_fLeftyFlipDelay = 0.25f;
    f32 m_fLeftyFlipTimer = -1.0f;
};

class CPlayerRulesetsMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerRulesetsMenu)
public:
    void PopulateOptions(i32 player) override;
};

class CPlayerConfirmQuitMenu;

class CPlayerQuitMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerQuitMenu)
public:
    void OnOptionSelected(i32 index, i32 player) override;
};

class CPlayerConfirmQuitMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerConfirmQuitMenu)
public:
    using AnswerFn = Delegate<void(i32 index, i32 slot)>;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;

    void OnDropOutAnswer(i32 index, i32 slot);
    void OnQuitAnswer(i32 index, i32 slot);

    AnswerFn m_AnswerHandler;
};

class CPlayerDifficultyMenu : public CPlayerMenu {
    ENGINE_TYPE(CPlayerDifficultyMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};
