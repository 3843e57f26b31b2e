#pragma once
// The player set-up: which local user plays in which of the three player
// slots and through which controls. It defines the two control maps every
// game and menu component reads a player's guitar through ("GameControlMap"
// on the user's "UserPort%u", "UIControlMap" on its "UserPortRef%u"), hands
// free guitars and microphones to players, decides whether the touch-screen
// guitar plays, and drives the guitars' player indicators.
#include "core/base/types.h"
#include "game/config/cloud_config.h"
#include "input/type_ids.h"

class CChildPort;
class CFeatureSet;
class CGuitarTemplate;
class CHWPeripheral;
class CRootPort;
class CUserPorts;

class CGameControlMapDefinition;
class CUIControlMapDefinition;

class CPlayerSetupState;

// Lights the player indicators of the players' guitars and hands them the
// buffered-strum setting each frame.
class CControllerIndicators {
public:
    static constexpr u32 kLights = 4;

    explicit CControllerIndicators(CPlayerSetupState* owner);
    ~CControllerIndicators();
    CControllerIndicators(const CControllerIndicators&) = delete;
    CControllerIndicators& operator=(const CControllerIndicators&) = delete;

    void Update();

    bool HasFocus() const { return m_bFocus != 0; }
    bool IsLit(u32 slot) const { return slot < kLights && m_abLit[slot] != 0; }
    bool NeedsRefresh(u32 slot) const { return slot < 3 && m_abRefresh[slot] != 0; }
    CGuitarTemplate* GetLitGuitar(u32 slot) const { return slot < kLights ? m_apLit[slot] : nullptr; }
    CCloudConfigValues& GetTuning() { return m_tuning; }

    void OnLostFocus(u32, u32, u32, uptr);
    void OnGainedFocus(u32, u32, u32, uptr);
    void OnSplashMenuShown(u32, u32, u32, uptr);

private:
    bool IsInLitList(const CGuitarTemplate* guitar) const;
    void HandStrumSetting(CGuitarTemplate* guitar) const;

    CPlayerSetupState* m_pOwner;
    f64 m_dElapsed = 0.0;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTick = 0;
    u8 m_abRefresh[3] = {1, 1, 1};
    u8 m_bFocus = 1;
    u8 m_abLit[kLights] = {};
    CGuitarTemplate* m_apLit[kLights] = {};
    CCloudConfigValues m_tuning;
    bool m_bSubscribed = false;
};

class CPlayerSetupState {
public:
    static constexpr u32 kPlayers = 3;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    // Touch-screen guitar kind for the indicator.
    static constexpr u32 kTouchGuitar = 8;
    // Controller mask bits of AssignFreeControllers.
    static constexpr u32 kGuitars = 2, kPads = 4;

    using PrimaryUserSource = i32 (*)();

    // ports and primaryUser may be null: no users then, and every look-up
    // answers none.
    explicit CPlayerSetupState(CUserPorts* ports = nullptr, PrimaryUserSource primaryUser = nullptr);
    virtual ~CPlayerSetupState();
    CPlayerSetupState(const CPlayerSetupState&) = delete;
    CPlayerSetupState& operator=(const CPlayerSetupState&) = delete;

    // The one instance. Absent, it is made by the creator the game installs
    // (null: none, or none yet); a creator answering null leaves it absent.
    static CPlayerSetupState* Get();
    // The instance if one exists; never makes one.
    static CPlayerSetupState* Find();
    using Creator = CPlayerSetupState* (*)();
    static void SetCreator(Creator creator);

    void Setup() {}
    // Once a frame: a primary user who has a port and no slot yet (signed in
    // after the boot) takes player 0; a user new to player 0 (so bound, or
    // by a claim) gets a free guitar, the touch screen and the keyboard once
    // it has a port; when player 1's user changed, the last claimed
    // controller is claimed again; then the indicators. The game then takes
    // its controller field from here.
    void UpdatePorts();

    // Player users: SetPlayerUser only fills a free slot with a real user.
    void SetPlayerUser(u32 player, u32 user);
    void ClearPlayerUser(u32 player);
    // The slot's user; player 0 falls back to the primary user; kNoUser.
    u32 GetPlayerUser(u32 player) const;
    u32 GetStoredPlayerUser(u32 player) const { return player < kPlayers ? m_auUsers[player] : kNoUser; }
    CRootPort* GetPlayerUserPort(u32 player) const;
    // The guitar template on a user port (null without a port or a guitar).
    static CGuitarTemplate* GuitarTemplateOf(CRootPort* port);

    // The player's maps, or null.
    CFeatureSet* GetGameControlMap(u32 player) const;
    // The "GameControlMap" of the slot's player in the one instance: the
    // control source play components are handed.
    static const CFeatureSet* PlayerGameControls(u32 player);
    CFeatureSet* GetUIControlMap(u32 player) const;
    // The layout flags of the player's "GameControlMap" (0 without one).
    u32 GetGameControlLayoutFlags(u32 player) const;
    void SetGameControlLayoutFlags(u32 player, u32 flags);
    CFeatureSet* GetDebugControlMap(u32 player) const;
    // The control of the player's "GameControlMap" goes down this frame (value
    // 1; pressed unless it was held already); nothing without the map.
    void PressGameControl(u32 player, u32 control);

    // Touch-screen guitar decision: the lock's frozen value while locked;
    // an override when one is set; false when "HUDGuitarModeOverride" is 1;
    // true without a Bluetooth guitar; else the stored setting.
    bool IsTouchGuitarEnabled() const;
    void LockTouchGuitarSetting();
    void UnlockTouchGuitarSetting() { m_bTouchLock = 0; }
    bool IsTouchGuitarLocked() const { return m_bTouchLock != 0; }
    // Ports 0 and 1: 8 for the touch guitar, else "DefaultP1Guitar" /
    // "DefaultP2Guitar"; a kind outside 1 to 8 becomes 2.
    void ApplyGuitarIndicators() const;

    // The game's controller field, which the HUD's touch menu follows: 0
    // while the touch screen is the guitar, else the type id of the guitar
    // controller that plays instead (a song's frozen decision while locked).
    u32 GetControllerField() const { return IsTouchGuitarEnabled() ? 0u : InputType::kGuitar; }

    void SetTouchGuitarOverride(i32 value) { m_iOverride = value; }
    void SetTouchGuitarSetting(bool on) { m_bTouchGuitar = on; }

    // Controllers.
    bool HasSeveralGuitars() const;
    void AssignControllerOfType(u32 player, u32 typeId);
    u32 FindPlayerControllerUser(u32 player, u32 typeId) const;
    void AssignFreeControllers(u32 player, u32 mask);
    void ReleasePlayerControllers(u32 player);
    // A free microphone to the slot's user, unless its port holds one.
    void AttachMicrophone(u32 player, u32 typeId = InputType::kMicrophone);
    u32 FindMicrophoneUser(u32 player, u32 typeId = InputType::kMicrophone) const {
        return FindPlayerControllerUser(player, typeId);
    }
    // Binds the controller's user (or, for a free controller, player 1's
    // user, who then holds it) to player 1; false when refused.
    bool ClaimController(CHWPeripheral* controller);
    bool AssignPendingController(CHWPeripheral* controller) { return ClaimController(controller); }
    // Every guitar the input system knows, with any of the inputs pressed
    // this frame, goes to the callback; true when a call answered true.
    bool ScanGuitarsForPress(bool (CPlayerSetupState::*callback)(CHWPeripheral*), const u32* inputs, u32 count);
    // A guitar pressed this frame claimed for player 1: by any of its play
    // and menu buttons, or by its join button only.
    bool ClaimGuitarOnAnyButton();
    bool ClaimGuitarOnJoinButton();
    CHWPeripheral* GetLastClaimedController() const { return m_pLastClaimed; }
    // The last claimed controller while the input system still has it: the
    // one a guest guitarist of player 1 takes over.
    CHWPeripheral* GetPendingController() const {
        return m_pLastClaimed && IsKnownController(m_pLastClaimed) ? m_pLastClaimed : nullptr;
    }

    CUserPorts* GetUserPorts() const { return m_pPorts; }
    CControllerIndicators& GetIndicators() { return m_indicators; }

    // Event handlers.
    void OnUserSignedOut(u32 user);
    void OnPairedGuitarDisconnected(u32 player);
    void OnForgetGuitars();

private:
    void OnSignedOutEvent(u32, u32 kind, u32, uptr value);
    void OnGuitarDisconnectedEvent(u32, u32 kind, u32, uptr value);
    void OnForgetGuitarsEvent(u32, u32, u32, uptr) { OnForgetGuitars(); }
    bool ComputeTouchGuitar() const;
    // The input system still has the controller.
    static bool IsKnownController(const CHWPeripheral* controller);
    // Player 0's user takes the touch screen and the keyboard.
    void AssignScreenAndKeyboard();
    // A user new to player 0, once it has a port: its maps when missing, a
    // free guitar, the touch screen and the keyboard.
    void FitOutPlayerZero();
    // The "UIControlMap" on the user's reference port and the "GameControlMap"
    // with its hold thresholds on its port.
    void AddControlMaps(u32 user);

    CControllerIndicators m_indicators;
    CUIControlMapDefinition* m_pUIMap = nullptr;
    CGameControlMapDefinition* m_pGameMap = nullptr;
    CUserPorts* m_pPorts = nullptr;
    PrimaryUserSource m_pPrimaryUser = nullptr;
    u32 m_auUsers[kPlayers] = {kNoUser, kNoUser, kNoUser};
    CHWPeripheral* m_pLastClaimed = nullptr;
    u32 m_uSecondUser = kNoUser;  // player 1's user at the last look
    u32 m_uFittedUser = kNoUser;  // the last user FitOutPlayerZero served
    u32 m_bTouchLock = 0;
    u32 m_bTouchLocked = 0;
    bool m_bSubscribed = false;

    i32 m_iOverride = -1;  // -1 none, else 0 or 1
    bool m_bTouchGuitar = false;
};
