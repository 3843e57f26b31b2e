#pragma once
// The game's transitions, dialogs and notices: leaving play with a screen
// fade, the save indicator's reasons, the game-level dialogs (end of a
// premium show, account change, external screen connected or disconnected),
// the restart after a screen change and the HUD pop-up requests. The game
// object owns one and forwards to it; what belongs to the game object, the
// menus, the HUD and the platform comes through the interfaces below.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/services/game_feature_objects.h"
#include "platform/flash/flash_kit.h"

#include <functional>
#include <vector>

class CPlayer;

// The game object's side.
class IGameTransitionHost {
public:
    virtual ~IGameTransitionHost() = default;
    virtual i32 GetGameState() = 0;
    // The state the game-state code has taken over from a request and waits
    // (behind the fade) to switch to; -1 for none.
    virtual i32 GetPendingGameState() { return -1; }
    virtual void DeactivatePlayers() = 0;
    // The game-state code's switch to the requested state.
    virtual void ApplyGameStateChange() = 0;
    // Front-end mode 3 and the menu system "Guide".
    virtual void ActivateGuideMenu() = 0;
    // The channel-mode guide's state (3 becomes 2 on the way back).
    virtual i32 GetGuideState() = 0;
    virtual void SetGuideState(i32 state) = 0;
    virtual void ShowChannelGuide() = 0;
    virtual bool IsConcertMode() = 0;
    // The channel-mode pause handling of the current game mode (all arguments 0).
    virtual void PauseForChannel() = 0;
    virtual void ReturnToStart() = 0;
    // The reset of the game with the reason.
    virtual void RequestReset(u32 reason) = 0;
    virtual bool IsAccountChanged() = 0;
    virtual u32 GetFrontEndState() = 0;
    virtual void HidePreFrontEndSplash() = 0;
    // The main menu's first-boot word.
    virtual u32 GetFirstBoot() = 0;
    virtual void SetFirstBoot(u32 word) = 0;
    // Whether a dialog can be shown now.
    virtual bool CanShowDialog() { return true; }
};

// The answers of the layers above the game for its transitions: the
// channel guide, the front end's controller and the game UI's movies.
// Installed by the app; with none the game keeps its own neutral answers.
class IGameTransitionOwners {
public:
    virtual ~IGameTransitionOwners() = default;
    static IGameTransitionOwners* Get();
    static void Install(IGameTransitionOwners* owners);
    // Pushes the "Guide" menu system for player 0.
    virtual void ActivateGuideMenu() = 0;
    // The channel guide's state (0 closed, 1 opening, 2 open, 3 closing, 4 leaving).
    virtual i32 GetGuideState() = 0;
    virtual void ShowChannelGuide() = 0;
    // The front-end controller's current state; 0 without one.
    virtual u32 GetFrontEndState() = 0;
    // The "Splash" element of the "PreFE" movie.
    virtual void HidePreFrontEndSplash() = 0;
};

struct SGameDialog {
    CFixedString<64> tPanel{"GenericDialog"};
    CFixedString<128> tTitle;
    CFixedString<768> tMessage;
    u32 aOptions[4] = {};
    u32 uOptionCount = 0;
    u32 uDefaultOption = 0;
    i32 iPriority = 0;
    std::function<void(u32 option)> tAnswer;
    void AddOption(u32 id) {
        if (uOptionCount < 4) aOptions[uOptionCount++] = id;
    }
};

// A source of menu input that the dialogs read: the front end's own menu
// input source, which the menu layer makes (it installs the maker).
class IDialogInputSource {
public:
    virtual ~IDialogInputSource() = default;
    using Maker = IDialogInputSource* (*)();
    static void SetMaker(Maker maker);
    // A new source, or null while no maker is installed.
    static IDialogInputSource* Make();
};

// The menus' dialog manager.
class IGameDialogs {
public:
    virtual ~IGameDialogs() = default;
    // Its id, or 0 when it could not be queued.
    virtual u32 Show(const SGameDialog& dialog) = 0;
    // The dialog shown to the player's input port now: false when none.
    virtual bool GetShownToPlayer(u32 player, u32& id, i32& priority, bool& locked) = 0;
    virtual void Close(u32 id) = 0;
    // Whether the dialog of that id is still queued (not answered nor
    // closed); dialogs that cannot tell keep every id they gave out.
    virtual bool IsQueued(u32 id) { return id != 0; }
    // Adds an input source (kept by the caller) to the dialogs' input sources.
    virtual bool AddInputSource(IDialogInputSource* /*source*/) { return false; }
    // Its owner is going: the dialogs stop reading it.
    virtual void RemoveInputSource(IDialogInputSource* /*source*/) {}
    // Reads a dialog definitions file and applies it; false when refused.
    virtual bool LoadDefinitions(const char* /*path*/) { return false; }
    // Whether these dialogs read definition files at all (dialogs built in
    // code have nothing to read, and nothing is asked of them).
    virtual bool ReadsDefinitions() const { return false; }
};

// The platform's screen switching.
class IGameScreens {
public:
    virtual ~IGameScreens() = default;
    virtual void RequestExternalScreen(bool use) = 0;
    virtual void SetExternalScreenAllowed(bool allowed) = 0;
    virtual void SetCanChangeScreen(bool can) = 0;
};

// The HUD's pop-ups.
class IGamePopups {
public:
    virtual ~IGamePopups() = default;
    // 1 when the guitar player of that index can show a pop-up.
    virtual u32 CanShowPopup(u32 playerIndex) = 0;
    virtual i32 GetPopupSlot(u32 playerIndex) = 0;
    // The player of that role and index, or null.
    virtual CPlayer* GetPlayerForRole(u32 role, u32 index) = 0;
};

// The front-end movie the save indicator is bound to.
class ISaveIndicatorMovie {
public:
    virtual ~ISaveIndicatorMovie() = default;
    virtual bool IsLoaded() = 0;
    virtual bool IsBeingDestroyed() = 0;
    virtual u32 GetKind() = 0;
    // "_root.AddMember" and "_root.RemoveMember".
    virtual void AddMember(const char* name, u32 kind) = 0;
    virtual void RemoveMember(const char* name) = 0;
    // An ActionScript function with one number, or none when argument < 0.
    virtual void Invoke(const char* function, i32 argument) = 0;
};

// The save indicator's front-end movie as the movie player holds it, found
// at each call: a movie unloaded meanwhile reads as not loaded. The member
// "_root.AddMember" hands out is kept for "_root.RemoveMember".
class CFlashSaveIndicatorMovie final : public ISaveIndicatorMovie {
public:
    using Finder = std::function<FlashKit::Movie*()>;
    explicit CFlashSaveIndicatorMovie(Finder find) : m_tFind(std::move(find)) {}
    bool IsLoaded() override { return Movie() != nullptr; }
    bool IsBeingDestroyed() override { return false; }
    u32 GetKind() override { return 0; }
    void AddMember(const char* name, u32 kind) override;
    void RemoveMember(const char* name) override;
    // A root function of the movie ("_root." is put before a bare name).
    void Invoke(const char* function, i32 argument) override;
    const FlashKit::Value& GetMember() const { return m_tMember; }
    // The movie is going: its member with it.
    void ForgetMember() { m_tMember = FlashKit::Value(); }

private:
    FlashKit::Movie* Movie() const { return m_tFind ? m_tFind() : nullptr; }
    Finder m_tFind;
    FlashKit::Value m_tMember;
};

class SaveIndicator {
public:
    static constexpr const char* kMember = "_root.mySaveSpinner";
    static constexpr u32 kMemberKind = 6;
    void Bind(ISaveIndicatorMovie* movie) { m_pMovie = movie; }
    i32 Show();
    void Hide();
    bool IsShown() const { return m_bShown; }

private:
    ISaveIndicatorMovie* m_pMovie = nullptr;
    bool m_bShown = false;
};

class CGameTransitions {
public:
    enum : i32 { kNoState = -1, kFrontEnd = 1, kPlay = 2, kReboot = 3, kChannelPlayStart = 4 };
    enum : u32 { kOptionYes = 1, kOptionNo = 256, kOptionOk = 512 };
    static constexpr u32 kResetScreenDisconnected = 6;
    static constexpr f32 kFadeDuration = 0.3f;
    static constexpr f32 kFadeDelay = 0.5f;

    CGameTransitions() = default;
    ~CGameTransitions();
    CGameTransitions(const CGameTransitions&) = delete;
    CGameTransitions& operator=(const CGameTransitions&) = delete;

    void SetHost(IGameTransitionHost* host) { m_pHost = host; }
    // Installed by the composition root for every game.
    static void SetDialogs(IGameDialogs* dialogs);
    static IGameDialogs* GetDialogs();
    static void SetScreens(IGameScreens* screens);
    static void SetPopups(IGamePopups* popups);
    static IGamePopups* GetPopups();

    // Game-state requests.
    void OpenGuide(bool withFade);
    void RequestInGame();
    void StartFadeToBlack();
    void FadeOutAndDeactivatePlayers();
    i32 GetRequestedState() const { return m_iRequestedState; }
    bool IsRequestForced() const { return m_bForce; }
    // The game-state code switched: the request is done.
    void ClearRequest() {
        m_iRequestedState = kNoState;
        m_bForce = false;
    }
    void SetFadeBackIn(bool fadeBackIn) { m_bFadeBackIn = fadeBackIn; }

    // The save indicator's reasons; shown while any is set.
    void ShowSaveIndicator(u32 reasons);
    void ClearSaveIndicatorReasons(u32 reasons);
    u32 GetSaveIndicatorReasons() const { return m_uSaveReasons; }
    // The frame's step: bit 0 follows the save system's busy state; with no
    // reason left the indicator hides, with any it shows.
    void UpdateSaveIndicator(bool saveBusy);
    SaveIndicator& GetSaveIndicator() { return m_tSaveIndicator; }

    // Dialogs.
    void ShowPremiumShowEndDialog(u32 reason);
    void ShowAccountChangedDialog();
    void OnExternalScreenConnected(bool showDialog);
    void OnExternalScreenDisconnected();
    // Also the handler of EVENT_REQUEST_GAME_RESET.
    void RestartAfterScreenChange(u32 reason);
    void SubscribeEvents();
    void UnsubscribeEvents();
    u32 GetConnectDialog() const { return m_uConnectDialog; }
    u32 GetDisconnectDialog() const { return m_uDisconnectDialog; }
    u32 GetAccountDialog() const { return m_uAccountDialog; }
    bool HasDeclinedExternalScreen() const { return m_bDeclined; }
    bool IsRebootPending() const { return m_bRebootPending; }
    u32 GetResetReason() const { return m_uResetReason; }
    bool IsResetRequested() const { return m_bResetRequested; }
    void ClearResetRequest() { m_bResetRequested = false; }

    // The HUD pop-up: the HUD's answer when it is not 1 (nothing posted),
    // else 1 after posting EVENT_POPUP_MESSAGE_REQUESTED. It needs only the
    // installed HUD answers, so the play rules reach it with or without a
    // game object; with no HUD it answers 0.
    static u32 RequestPopupMessage(const char* text, u32 playerIndex, u32 value, const char* detail);

    // Rich presence of every local user: the front-end target for the
    // primary user and users with an active player, else 15, with the
    // target's arguments; published through the rich-presence feature only
    // when the state or any argument changed for that user (arguments past
    // RichPresence::kMaxArgs are not sent). Answers how many users were
    // published.
    struct SPresenceUser {
        u32 uUser;
        bool bHasActivePlayer;
    };
    static constexpr u32 kIdlePresence = 15;
    // Whether a player of the game's players belongs to the user and is activated.
    static bool HasActivePlayer(u32 user);
    u32 UpdateRichPresence(const SPresenceUser* users, u32 count, u32 primaryUser, u32 frontEndTarget,
                           const RichPresence::SArg* args, u32 argCount);

    // The dialog definitions for the device.
    static const char* GetDialogDefinitionsPath(bool externalDisplay, i32 idiom);
    enum : i32 { kIdiomPhone = 0, kIdiomTablet = 1, kIdiomOther = 2 };
    // The two translation files of a language (and region, may be null or empty).
    static void GetTranslationPaths(const char* language, const char* region, CFixedString<260>& core,
                                    CFixedString<260>& additional);
    // The core table is replaced by the language's file, then the additional
    // table is loaded; false (logged with the file) when either failed.
    static bool LoadTranslations(const char* language, const char* region);

private:
    void FadeOut();
    void Request(i32 state, bool force);
    void OnResetEvent(u32 context, u32 kind, u32 reserved, uptr value);
    // Forgets a kept dialog id that another closed meanwhile.
    static u32& StillShown(u32& id);

    IGameTransitionHost* m_pHost = nullptr;
    i32 m_iRequestedState = kNoState;
    bool m_bForce = false;
    bool m_bFadeBackIn = false;
    u32 m_uSaveReasons = 0;
    SaveIndicator m_tSaveIndicator;
    u32 m_uConnectDialog = 0;
    u32 m_uDisconnectDialog = 0;
    u32 m_uAccountDialog = 0;
    bool m_bDeclined = false;
    bool m_bRebootPending = false;
    u32 m_uResetReason = 0;
    bool m_bResetRequested = false;
    u32 m_uScreenChange[2] = {};
    struct SSentPresence {
        u32 uUser = 0, uState = 0, uArgCount = 0;
        RichPresence::SArg aArgs[RichPresence::kMaxArgs];
    };
    std::vector<SSentPresence> m_aSentPresence;
    bool m_bSubscribed = false;
};
