#pragma once
// The programme guide's controller: owns the "Guide" menu system, opens and
// closes it for a player, polls the controls that toggle it, closes it when
// a watched kill switch changes or a listed premium show expires, and draws
// the darkened picture behind it. One instance lives in the channel session
// record, which updates it every frame. Game thread only.
//
// The channel session record (channel/session/session_state.h) embeds this
// class: include this header there.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/game.h"
#include "game/payload/payload_records.h"
#include "core/ref/ref_counted.h"
#include "ui/menus/menu_system.h"

#include <vector>

class CGameUI;
class CMenuSystem;
class CRenderLayer;

namespace QBTVGuide {
inline constexpr const char* kMenuSystemName = "Guide";
inline constexpr const char* kMainMenu = "QBTVMainMenu";
inline constexpr const char* kMenuFile = "QBTV/Guide/Guide.xml";
inline constexpr const char* kBackgroundLayer = "Guide menu background layer";
inline constexpr const char* kGuideEntered = "EVENT_QBTV_MENU_GUIDE_ENTERED";
inline constexpr const char* kGuideExited = "EVENT_QBTV_MENU_GUIDE_EXITED";
inline constexpr const char* kPremiumShowExpired = "EVENT_QBTV_PREMIUM_SHOW_EXPIRED";
inline constexpr const char* kGuideButtonPressed = "EVENT_UI_QBTV_BUTTON_PRESSED";
inline constexpr const char* kUserSigningOut = "EVENT_USER_SIGNING_OUT";
inline constexpr const char* kMissingPlayItem = "<Missing Play Item>";
inline constexpr f32 kMaxFade = 0.5f;
inline constexpr f32 kKillSwitchPeriod = 1.0f;
inline constexpr i64 kPremiumExpiryLeadMs = 60000;
inline constexpr u32 kServicePremiumShows = 9;
inline constexpr u32 kServiceRivalsSeasons = 16;
inline constexpr u32 kServiceNone = 26;
inline constexpr u32 kFrontEndTargetGuide = 14;
inline constexpr u32 kBlockBitGuide = 1u << 2;

// The menu file of a display: "UI_Console/" with an external display, else
// "UI_Tablet/" (idiom 1), "UI_Phone/" (idiom 0), "UI/" otherwise.
CFixedString<64> MenuFilePath(bool externalDisplay, i32 idiom);

// The programme on air at now (start <= now < end), in list order; null
// when none. The channel's queries (CQBTVChannel) answer with these.
const SChannelProgramme* FindCurrentProgramme(const SChannelProgramme* programmes, u32 count, i64 nowMs);
inline const SChannelProgramme* FindCurrentProgramme(const std::vector<SChannelProgramme>& programmes, i64 nowMs) {
    return FindCurrentProgramme(programmes.data(), u32(programmes.size()), nowMs);
}
// Fills out with the queued track at t: 1 for a real track, 0 for a gap
// (a placeholder) or a time past every track (out unchanged).
u32 GetScheduledTrackAt(const SScheduledTrack* queue, u32 count, SScheduledTrack& out, i64 tMs);
inline u32 GetScheduledTrackAt(const std::vector<SScheduledTrack>& queue, SScheduledTrack& out, i64 tMs) {
    return GetScheduledTrackAt(queue.data(), u32(queue.size()), out, tMs);
}
}  // namespace QBTVGuide

// What the guide needs of the game object, its players, the HUD, the
// online service and the dialogs. Installed by the composition root;
// without one every query answers the quiet value and every call does
// nothing.
class IGuideHost {
public:
    virtual ~IGuideHost() = default;
    static IGuideHost& Current();
    static void Install(IGuideHost* host);

    // Game object.
    virtual bool HasGame() { return CGame::GetInstance() != nullptr; }
    // By default the game data's block masks and the game's guide.
    virtual u32 GetBlockMask(u32 mask);
    virtual void SetBlockBits(u32 mask, u32 bits, bool on);
    virtual void ClearGuideRequest() {
        if (CGame* game = CGame::GetInstance()) game->ClearGuideRequest();
    }
    virtual bool IsOnboarding() { return false; }
    virtual void OpenGuide(u32 withFade);
    // The front-end target with its argument list as one opaque record.
    struct SFrontEndTarget {
        u32 target = 0;
        std::vector<CGame::SFrontEndArg> args;
    };
    // By default the game object's (none without one).
    virtual SFrontEndTarget GetFrontEndTarget();
    virtual void SetFrontEndTarget(const SFrontEndTarget& target);
    virtual bool GetConfigBool(const char* /*key*/) { return false; }

    // Display.
    virtual bool IsExternalDisplayActive() { return false; }
    virtual i32 GetUserInterfaceIdiom() { return 0; }
    // By default the session hooks': whether the shell may pause by itself.
    virtual void SetAllowSetCanPause(bool allow);

    // Players: the role-0 list, indices, ports and activation.
    virtual u32 GetRoleZeroCount() { return 0; }
    virtual i32 GetRoleZeroPlayerIndex(u32 /*position*/) { return -1; }
    virtual i32 GetPlayerPort(i32 /*playerIndex*/) { return -1; }
    virtual bool IsPlayerActivated(i32 /*slot*/) { return false; }
    virtual void WakeActivatedPlayers() {}
    virtual void SleepRolePlayers(u32 /*role*/) {}
    virtual bool HasSetlist() { return true; }
    virtual void ShowChannelPrompt(bool /*on*/) {}
    // Bits of a player's game control map (false without a map).
    virtual bool HasControlMap(i32 /*playerIndex*/) { return false; }
    virtual bool IsOpenGuideControl(i32 /*playerIndex*/) { return false; }
    virtual bool IsCloseGuideControl(i32 /*playerIndex*/) { return false; }
    virtual bool IsDoubleTapControl(i32 /*playerIndex*/) { return false; }

    // HUD, dialogs, services, time.
    virtual bool IsArchiveLoaded(u32 /*role*/, u32 /*position*/) { return false; }
    virtual bool IsDialogShown(i32 /*port*/) { return false; }
    virtual void ClearDialogQueue(i32 /*port*/, bool /*includingShown*/) {}
    virtual bool IsGuitarAttached(u32 /*slot*/) { return false; }
    virtual bool IsWelcomeActionPending() { return false; }
    virtual bool IsServiceAvailable(u32 /*service*/) { return true; }
    virtual i64 GetRemoteTimeMs() { return 0; }
    virtual void CommitPendingPremiumRequest() {}

    // What the guide's root menu asks. Online: the connection the movies
    // are told of (connected).
    virtual bool IsOnline();
    // 1 while the game moves into the channel guide.
    virtual i32 GetGuideTransitionState() { return 0; }
    // The game object's state word; 2 cancels the permission checks when
    // the guide's menu is left.
    virtual u32 GetGameStateWord() { return 0; }
    // Commits the game layer's channel object's pending state.
    virtual void CommitPendingChannel() {}
    // The current game type is the channel type and has a set list.
    virtual bool IsChannelTypeWithSetlist() { return false; }
    // The quit confirmation's "OK": leave the channel, or quit the song
    // (by default EVENT_QUIT_SONG).
    virtual void QuitChannel() {}
    virtual void QuitSong();
};

class CQBTVGuideState : public CMenuInputSource {
public:
    enum EState : i32 { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3, kLeaving = 4 };
    static constexpr u32 kMaxPath = 4;

    CQBTVGuideState();
    ~CQBTVGuideState() override;
    CQBTVGuideState(const CQBTVGuideState&) = delete;
    CQBTVGuideState& operator=(const CQBTVGuideState&) = delete;

    void Load(CGameUI* ui);
    void Unload();
    void Update(f32 dt);
    void RenderBackground();
    void SetGuideVisible(bool show, i32 player, bool leave, const char* const* path);
    // The channel modes' form: no leave flag.
    void SetGuideVisible(u32 show, i32 player, const char* const* path) { SetGuideVisible(show != 0, player, false, path); }
    // Back to a new guide's values without events (a new session).
    void Reset();
    void LeaveGuide(bool leave);
    // Entry 0 leaves the guide for the player who opened it; no other entry
    // is defined.
    void SelectEntry(u32 entry) {
        if (entry == 0) LeaveGuide(false);
    }
    bool IsIdle(bool which) const;
    bool IsInGuide() const { return m_eState == kOpening || m_eState == kOpen; }
    bool IsLeavingGuide() const { return m_eState == kClosing || m_eState == kLeaving; }
    bool IsGuideControlPressed(i32 playerIndex, bool showing) const;

    // The session record's view.
    i32 GetState() const { return m_eState; }
    i32 GetUser() const { return m_iOwnerPlayer; }
    u32 GetPathLength() const { return m_uPath; }
    const char* GetPath(u32 i) const { return i < m_uPath ? m_aszPath[i].c_str() : ""; }
    f32 GetFade() const { return m_fFade; }
    CMenuSystem* GetMenuSystem() const { return m_pMenuSystem; }
    bool HasPendingDialog() const { return m_bPendingDialog; }
    void SetPendingDialog(bool pending) { m_bPendingDialog = pending; }
    void SetOnDemandPause(u32 on) { m_bOnDemandPause = on; }
    u32 GetOnDemandPause() const { return m_bOnDemandPause; }
    void SetReopenGuide(u32 value) { m_bReopenGuide = value; }
    // The darkening sprite's alpha.
    u8 GetBackgroundAlpha() const { return u8(u32(m_fFade * 255.0f)); }

    void OnGuideButtonPressed(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnUserSigningOut(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPremiumShowExpired(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    struct SKillSwitchWatch {
        u32 service = QBTVGuide::kServiceNone;
        bool available = false;
    };
    bool MenuShowing() const;
    void PollToggle();
    void WatchPremiumShows();
    void ListenForExpiry(bool on);

    CMenuSystem* m_pMenuSystem = nullptr;
    CGameUI* m_pGameUI = nullptr;
    Pointer<CRenderLayer> m_pBackgroundLayer;
    f32 m_fFade = 0.0f;
    i32 m_eState = kClosed;
    u32 m_bOnDemandPause = 0;
    u32 m_bReopenGuide = 0;
    i32 m_iOwnerPlayer = -1;
    IGuideHost::SFrontEndTarget m_SavedFrontEndTarget;
    u8 m_bGuideButtonPressed = 0;
    f32 m_fKillSwitchCheckTimer = 0.0f;
    SKillSwitchWatch m_aWatches[2] = {{QBTVGuide::kServicePremiumShows, false},
                                      {QBTVGuide::kServiceRivalsSeasons, false}};
    bool m_bSubscribed = false;
    bool m_bExpiryListened = false;
    bool m_bPendingDialog = false;
    CFixedString<64> m_aszPath[kMaxPath];
    u32 m_uPath = 0;
};
