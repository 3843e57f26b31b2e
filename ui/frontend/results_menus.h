#pragma once
// The menus after a song or a set list: the concert results of a festival
// act, the quick-play results, the continue/restart/quit menu, the queue of
// award notices and the end of the tutorial. Each is made by class name
// from the results flow's menu files. A chosen way out is kept as a pending
// action, every player's menus close, and the action is carried out when
// the outro completes: to the guide, a replay, or the next quick-play song.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/menus/menu.h"

class CDialogRequest;
class CGameponentDataSetlist;
class CPlayer;
class CAct;
class CFestival;
class CLiveSetlist;
struct STrackRecord;

// A player's figures as the results show them.
struct SResultsScore {
    u32 notesHit = 0;
    u32 longestStreak = 0;
    i32 score = 0;
    u32 stars = 0;
    u32 crowdRating = 0;  // set entries only
};

// Where the results read the players' figures: the song score records, and
// the set record of a set list (one entry per track, in play order, and
// the set's awesomeness rating 0 to 5).
class IResultsFigures {
public:
    virtual ~IResultsFigures() = default;
    virtual bool GetSongScore(const CPlayer* player, bool vocal, SResultsScore& out) = 0;
    virtual bool GetSetEntry(const CPlayer* player, u32 index, SResultsScore& out) = 0;
    virtual u32 GetAverageOfSetValues(const CPlayer* player) = 0;
    // A track's best star counts at the five difficulties, read under the
    // track record's lock; false when they are not kept.
    virtual bool GetTrackBestStars(const char* /*track*/, u32 (&/*stars*/)[5]) { return false; }
};

// What the results ask of the layers above the front end, installed by the
// composition root. Without a hook: offline, no online name, no microphone.
struct SResultsMenuHooks {
    // The connection status' online state.
    bool (*pIsOnline)() = nullptr;
    // The online user service's name of a user; false when it has none.
    bool (*pOnlineUserName)(u32 user, CString& out) = nullptr;
    // The player's input record offers a connected hardware microphone.
    bool (*pHasConnectedMicrophone)(const CPlayer* player) = nullptr;
    // Null: the players' statistics containers.
    IResultsFigures* pFigures = nullptr;
};

namespace ResultsMenus {
void SetHooks(const SResultsMenuHooks& hooks);
const SResultsMenuHooks& GetHooks();
// Every menu on slot 0's stack forgets where it came from, and the stack
// forgets the menus below it: no back input leads into the song.
void ClearHistory(CMenuSystem* system);
}  // namespace ResultsMenus

class CResultsMenu : public CMenu {
    ENGINE_TYPE(CResultsMenu)
public:
    enum EAction : u32 { kNone = 0, kContinue = 1, kReplay = 2 };

    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void BuildResults();
    void ShowUnlocks();
    void ClearUnlock();

    // Set by the results state before it goes to the menu; not owned.
    const CGameponentDataSetlist* m_pSetlist = nullptr;
    u32 m_ePendingAction = kNone;
    u8 m_bUnlockShown = 0;
};

class CQuickplayResultsMenu : public CMenu {
    ENGINE_TYPE(CQuickplayResultsMenu)
public:
    enum EAction : u32 { kNone = 0, kQuit = 1, kReplay = 2, kNextSong = 3 };
    static constexpr f32 kFadeSeconds = 0.3f;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void BuildResults();
    void ShowUnlocks();
    void ClearUnlock();
    // Raises the act's best star total to the sum of the best per-track
    // star counts of the set list.
    void UpdateActBestStars(const CLiveSetlist* setlist, CAct* act);
    // The song to the leaderboard menu the "Leaderboard" option leads to.
    void HandOverToLeaderboard(const STrackRecord* track, const CAct* act, const CFestival* festival);

    const CGameponentDataSetlist* m_pSetlist = nullptr;
    u8 m_bOnlineShown = 0;
    u8 m_bUnlockShown = 0;
    u32 m_uSongCount = 0;
    u32 m_ePendingAction = kNone;
};

class CProgressionMenu : public CMenu {
    ENGINE_TYPE(CProgressionMenu)
public:
    enum EAction : u32 { kNone = 0, kLeave = 1, kRestart = 2 };
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    u32 m_ePendingAction = kNone;
};

class CUnlocksMenu : public CMenu {
    ENGINE_TYPE(CUnlocksMenu)
public:
    static constexpr u32 kMaxAwards = 256;
    static constexpr u32 kNoAward = 0xFFFFFFFFu;
    enum EState : u32 { kIdle = 0, kReady = 1, kShown = 2, kRemoved = 3 };

    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // Nothing in the game queues awards here yet; false when full.
    bool QueueAward(u32 awardId);

    u32 m_aAwardQueue[kMaxAwards] = {};
    u32 m_uAwardCount = 0;
    u32 m_eAwardState = kIdle;
    u32 m_uCurrentAward = kNoAward;
};

class CTutorialResultsMenu : public CMenu {
    ENGINE_TYPE(CTutorialResultsMenu)
public:
    enum EAction : u32 { kNone = 0, kReplay = 1, kLeave = 2 };
    static constexpr u32 kTutorialSections = 6;

    ~CTutorialResultsMenu() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnReplayAnswer(CDialogRequest* request, u32 answer);

    u32 m_ePendingAction = kNone;

private:
    u32 m_uQuestion = 0;  // the replay question's ticket while it is queued
};
