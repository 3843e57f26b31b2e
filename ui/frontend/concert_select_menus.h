#pragma once
// The menus between the main menu's concert option and a concert: the
// festival list with the tutorial, the festival's intro, the festival's
// acts, the showcase entries, the track and solo lists, the extras, the
// tutorial's handedness question and the set lists. A chosen set
// list or track is posted (EVENT_FE_SETLIST_SELECTED, EVENT_FE_TRACK_SELECTED)
// for the front-end controller, which starts the concert once the front end
// is left. Game thread only.
#include "core/base/types.h"
#include "ui/menus/menu.h"

class CAct;
class CFestival;

namespace ConcertSelectMenus {
// The tutorial track the guitar tutorial starts.
constexpr i32 kTutorialTrackId = -1798;
// The front-end controller's mode word for a concert the menus started.
constexpr u32 kConcertModeWord = 3;
constexpr f32 kFadeSeconds = 0.3f;
constexpr f32 kTutorialFadeDelay = 0.5f;
// An act is unlocked by its data or by the player's progress.
bool IsActUnlocked(const CAct& act);
}  // namespace ConcertSelectMenus

// The festivals (option i shows festival i) and the tutorial.
class CViredArozazMenu : public CMenu {
    ENGINE_TYPE(CViredArozazMenu)
public:
    void PopulateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    // The menu runs no per-frame work, not even the base's.
    void Update(f32 dt, i32 player) override;

private:
    void StartGuitarTutorial();
};

// Shown before a festival's acts until its intro has been seen; passed
// through along its first transition afterwards (and always without
// videos). It takes one input, in a short window after it is entered.
class CFestivalIntroMenu : public CMenu {
    ENGINE_TYPE(CFestivalIntroMenu)
public:
    enum EWindow : u32 { kIdle = 0, kEntered = 1, kWaiting = 2, kOpen = 3, kTaken = 4 };

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void Update(f32 dt, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    SMenuReference GetRedirectTransition() override;

    u32 GetWindow() const { return m_uWindow; }

private:
    u32 m_uWindow = kIdle;
    u32 m_uTakenCode = 0;
    i32 m_iTakenPlayer = 0;
};

// The acts of the game's current festival; selecting one selects its set list.
class CFestivalMenu : public CMenu {
    ENGINE_TYPE(CFestivalMenu)
public:
    static constexpr const char* kActTransition = "PlayerSetupGuitarP1";

    void PopulateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};

class CShowcaseMenu : public CMenu {
    ENGINE_TYPE(CShowcaseMenu)
public:
    static constexpr const char* kDynamicMusicSetlist = "Dynamic Music";

    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
};

// Options name a track or a set list in their "CustomData".
class CTrackSelectMenu : public CMenu {
    ENGINE_TYPE(CTrackSelectMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};

// The solo track list: choosing prepares a one-player concert game before
// the choice is posted; backing out ends solo play.
class CSoloSelectMenu : public CTrackSelectMenu {
    ENGINE_TYPE(CSoloSelectMenu)
public:
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};

// The extras: "PrevDemoContent" prepares a one-player concert game of the
// previous demo content.
class CExtrasMenu : public CMenu {
    ENGINE_TYPE(CExtrasMenu)
public:
    void OnOptionSelected(i32 index, i32 player) override;
};

// Asks before the tutorial whether the player plays right-handed (option
// 0, "RightHanded") or left-handed (option 1, "LeftHanded"), applies the
// answer to a fresh first player and starts the tutorial track.
class CTutorialHandednessMenu : public CMenu {
    ENGINE_TYPE(CTutorialHandednessMenu)
public:
    static constexpr i32 kTutorialDifficulty = 2;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
};

// A set-list page registered as a plain menu: definition files may name it,
// and it behaves as the menu base does.
class CGLSetlistsMenu : public CMenu {
    ENGINE_TYPE(CGLSetlistsMenu)
};

// The concert set lists: each entry announces the acts unlocked since the
// last visit, one dialog per act; choosing posts the set list that the
// first player's highlighted option names.
class CQLSetlistsMenu : public CMenu {
    ENGINE_TYPE(CQLSetlistsMenu)
public:
    // The announcement's text, at most this many characters.
    static constexpr u32 kMaxMessage = 511;

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};
