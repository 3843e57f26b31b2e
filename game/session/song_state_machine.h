#pragma once
// The song state machine: runs the twelve song states of a session on a
// stacked state machine, turns requests by state index into timed requests
// carried out at its next update, pushes "Gameplay_Paused" over the running
// state on a pause and pops it on the resume, pauses an idle game by itself
// and tears the session down. One exists at a time, published in a global.
#include "game/session/game_clock.h"
#include "game/session/game_types.h"
#include "game/session/song_session_host.h"
#include "game/state/state_stack.h"

class CSongState;

// A fixed array of three per-player words with its count.
struct SPerPlayerWords {
    static constexpr u32 kCapacity = 3;
    u32 m_auValues[kCapacity] = {};
    u32 m_uCount = 0;
    void Fill(u32 value) {
        for (u32& v : m_auValues) v = value;
        m_uCount = kCapacity;
    }
    void Zero() {
        for (u32& v : m_auValues) v = 0;
    }
    bool AllZero() const {
        for (u32 i = 0; i < m_uCount; ++i)
            if (m_auValues[i]) return false;
        return true;
    }
    // 0 for a player out of range.
    u32 Get(i32 player) const { return player >= 0 && u32(player) < m_uCount ? m_auValues[player] : 0; }
};

// The values a session keeps beside its states.
struct SSongSessionRecord {
    u32 m_uHold = 0;  // holds back audio, video and the lead-in's activation
    u32 m_uSecond = 0;
    u32 m_uChannel = 1;
    CGameponentDateTimeData m_dateTime;
};

// The controller connection of each player slot as the session watches it:
// 0 and 6 are settled states, any other is a controller prompt in progress.
struct SControllerMonitor {
    static constexpr u32 kSlots = 3;
    u32 m_auConnectionState[kSlots] = {};
    bool m_bPromptSuppressed = false;
    bool IsPromptInProgress() const {
        if (m_bPromptSuppressed) return false;
        for (u32 s : m_auConnectionState)
            if (s != 0 && s != 6) return true;
        return false;
    }
};

class CSongStateMachine {
public:
    static constexpr u32 kStateCount = 12;
    static constexpr u32 kMaxStacked = 12;
    static constexpr u32 kMaxRequests = 12;
    static constexpr f32 kIdleLimit = 30.0f;

    struct SRow {
        const char* name;
        CSongState* (*factory)();
        CSongState* state;
    };

    // Create: latches the player set-up's touch decision for the session,
    // builds the twelve states, stacks "Gameplay_LoadTrack" (entered by the
    // first update), subscribes its listeners once each and makes the
    // pending game type current.
    CSongStateMachine();
    // Destroy: unsubscribes everything, deletes the states and the pause
    // controller, moves the pending game type to the previous one and
    // releases the touch latch (unless a newer machine is current).
    ~CSongStateMachine();
    CSongStateMachine(const CSongStateMachine&) = delete;
    CSongStateMachine& operator=(const CSongStateMachine&) = delete;

    static CSongStateMachine* Get();
    static CSongStateMachine* Create() { return new CSongStateMachine(); }
    void Destroy() { delete this; }

    // The table: names, and the state objects while a machine exists.
    static const SRow& Row(i32 index);
    static bool IsValidIndex(i32 index) { return index >= 0 && index < i32(kStateCount); }
    // Null for an index outside the table.
    static const char* StateName(i32 index);
    // The row whose name equals the text; -1 for none ("Invalid State").
    static i32 FindStateIndex(const char* name);

    void StartSession(u32 word);
    void Update(f32 step);
    void Render();
    // Queues a change to the state of the index. False, with nothing
    // queued, for an index outside the table, a full queue, or a pause
    // while "Gameplay_Paused" is on top.
    bool RequestState(i32 index);
    void OnPauseRequest(u32 context, u32 kind, u32 reserved, uptr payload);
    bool HasPendingRequests() const { return m_pStates && m_pStates->GetRequestCount() != 0; }
    void Abort();
    void RestartSong();
    // Lead-in, playing or lead-out.
    bool IsSongRunning() const { return SongStates::IsSongRunning(m_iCurrent); }
    // "Gameplay_Paused" is on top, or will be once the queued requests run.
    bool IsPaused() const { return m_pStates && IsPausedOnceQueueRuns(); }
    // The player's inactivity hold.
    u32 GetPlayerValue(i32 player) const { return m_holds.Get(player); }

    i32 GetCurrentIndex() const { return m_iCurrent; }
    i32 GetStateBeforePause() const { return m_iStateBeforePause; }
    f32 GetStateTime() const { return m_fStateTime; }
    f32 GetStateTimeBeforePause() const { return m_fStateTimeBeforePause; }
    f32 GetIdleTime() const { return m_fIdleTime; }
    f32 GetIdleLimit() const { return m_fIdleLimit; }
    f32 GetSessionTimer() const { return m_fSessionTimer; }
    void SetSessionTimer(f32 t) { m_fSessionTimer = t; }
    bool IsHighwayShown() const { return m_bHighwayShown; }
    bool IsHUDActivated() const { return m_bHUDActivated; }
    const SPerPlayerWords& GetAutoplayFlags() const { return m_autoplay; }
    SPerPlayerWords& GetInactivityHolds() { return m_holds; }
    const SPerPlayerWords& GetThirdWords() const { return m_third; }
    SSongSessionRecord& GetSessionRecord() { return m_record; }
    CStackedStateMachine* GetStates() const { return m_pStates; }
    CGameTypeHolder& GetGameTypeHolder() { return m_holder; }
    ISongPauseController* GetPauseController() const { return m_pPause; }
    SControllerMonitor* GetControllerMonitor() { return &m_monitor; }
    // The object of the state of an index while this machine exists.
    CSongState* GetState(i32 index) const;

private:
    void OnSongEnd(u32, u32, u32, uptr);
    void OnPlayerInput(u32, u32, u32, uptr) { m_fIdleTime = 0.0f; }
    void OnHighwayEnter(u32, u32, u32, uptr) { m_bHighwayShown = true; }
    void OnHighwayExit(u32, u32, u32, uptr) { m_bHighwayShown = false; }
    void Subscribe(bool on);
    void UpdateIdlePause(f32 step);
    bool IsOtherPlayerBlocking() const;
    // Gameplay_Paused is on top once the queued requests have run.
    bool IsPausedOnceQueueRuns() const;

    CGameTypeHolder m_holder;
    CStackedStateMachine* m_pStates = nullptr;
    // This machine's own state objects: the table's rows show the newest
    // machine's, and a machine that outlives a newer one keeps its own.
    CSongState* m_apStates[kStateCount] = {};
    i32 m_iCurrent = -1;
    i32 m_iStateBeforePause = -1;
    f32 m_fStateTimeBeforePause = 0.0f;
    f32 m_fStateTime = 0.0f;
    SSongSessionRecord m_record;
    ISongPauseController* m_pPause = nullptr;
    SControllerMonitor m_monitor;
    f32 m_fSessionTimer = 0.0f;
    f32 m_fIdleTime = 0.0f;
    f32 m_fIdleLimit = kIdleLimit;
    bool m_bHighwayShown = false;
    SPerPlayerWords m_autoplay;
    SPerPlayerWords m_holds;
    SPerPlayerWords m_third;
    bool m_bHUDActivated = false;
    bool m_bSubscribed = false;
    bool m_bTouchLatched = false;  // latched in the player set-up at creation
    // The configurations this machine created, and so frees.
    bool m_bMadeCalibration = false;
    bool m_bMadeLeaderboards = false;
};

// Requests by state index, as the states and other components make them.
namespace CSongStateQueue {
bool RequestState(CSongStateMachine* machine, i32 index);
}

namespace SongStateMachineEvents {
constexpr const char* kHasPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
constexpr const char* kHasUnpaused = "EVENT_GAMEPLAY_HAS_UNPAUSED";
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kPlayerInput = "EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED";
constexpr const char* kHighwayEnter = "EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE";
constexpr const char* kHighwayExit = "EVENT_HUD_GUITAR_HIGHWAY_EXIT_COMPLETE";
}  // namespace SongStateMachineEvents

// The focus-lost flag (1 lost, 0 regained): kept game-wide and in the
// current song state machine's pause controller, when there is one.
void SetFocusLost(u32 lost);
u32 IsFocusLost();

// Posts the abort event of the named state; other names post nothing.
void PostAbortEvent(const char* name);
// Resets the HUD system and the players' per-song view state.
void ResetSessionView(CSongStateMachine* machine);
