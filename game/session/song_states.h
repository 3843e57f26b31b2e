/*
 * Declares the session's states, the event names they exchange and the base class through which
 * they reach the machine, the players and the game type. The state machine calls the virtual
 * hooks, and a state answers by requesting an index through the base instead of switching
 * directly. Data arriving by event is kept in members: the microphone bytes, the setlist for the
 * results, and flags that the next Update or OnExit reads. Objects can be entered more than once,
 * so members that describe a single visit are set again in OnEnter.
 */
#pragma once
// The twelve song states: small objects the song state machine enters,
// updates, renders and exits. They drive the players, the current game type
// and the pause controller each frame, decide when the session goes on and
// announce every change with an event.
#include "game/session/song_data.h"
#include "game/state/state_stack.h"

class CSongStateMachine;

namespace SongStateEvents {
// Posting and subscribing both go by these strings, so a changed text must change for every sender
// and listener at once.
constexpr const char* kLeadInEnter = "EVENT_STATE_LEADIN_ENTER";
constexpr const char* kLeadInExit = "EVENT_STATE_LEADIN_EXIT";
constexpr const char* kLeadInAbort = "EVENT_STATE_LEADIN_ABORT";
constexpr const char* kPlayingEnter = "EVENT_STATE_PLAYING_ENTER";
constexpr const char* kPlayingExit = "EVENT_STATE_PLAYING_EXIT";
constexpr const char* kPlayingAbort = "EVENT_STATE_PLAYING_ABORT";
constexpr const char* kLeadOutEnter = "EVENT_STATE_LEADOUT_ENTER";
constexpr const char* kLeadOutExit = "EVENT_STATE_LEADOUT_EXIT";
constexpr const char* kLeadOutAbort = "EVENT_STATE_LEADOUT_ABORT";
constexpr const char* kCanIncreaseTrack = "EVENT_CAN_INCREASE_TRACK";
constexpr const char* kAwardsModelDone = "EVENT_AWARDSMODEL_DONE";
constexpr const char* kRivalsDone = "EVENT_REWARDS_END_OF_SONG_RIVALS_DONE";
constexpr const char* kRewardXP = "EVENT_REWARD_REQUESTED_END_OF_SONG_XP";
constexpr const char* kRewardCoins = "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS";
constexpr const char* kResultsEnter = "EVENT_STATE_RESULTS_ENTER";
constexpr const char* kResultsExit = "EVENT_STATE_RESULTS_EXIT";
constexpr const char* kResultsGuitar = "EVENT_FE_RESULTS_MENU_ACTIVATED_GUITAR";
constexpr const char* kResultsVocals = "EVENT_FE_RESULTS_MENU_ACTIVATED_VOCALS";
constexpr const char* kResultsGuitarAndVocals = "EVENT_FE_RESULTS_MENU_ACTIVATED_GUITAR_AND_VOCALS";
constexpr const char* kNonePlayingEnter = "EVENT_QBTV_NONE_PLAYING_ENTER";
constexpr const char* kNonePlayingExit = "EVENT_QBTV_NONE_PLAYING_EXIT";
constexpr const char* kHUDDisable = "EVENT_HUD_SYSTEM_DISABLE_REQUESTED";
constexpr const char* kHUDEnable = "EVENT_HUD_SYSTEM_ENABLE_REQUESTED";
constexpr const char* kTelemetryChannelChange = "EVENT_TELEMETRY_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kSpinnerShow = "EVENT_SPINNER_SHOW_REQUESTED";
constexpr const char* kSpinnerHide = "EVENT_SPINNER_HIDE_REQUESTED";
constexpr const char* kScheduledChannelChanged = "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED";
constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
constexpr const char* kChannelChangeResetCompleted = "EVENT_QBTV_CHANNEL_CHANGE_RESET_COMPLETED";
constexpr const char* kChannelChangeAbort = "EVENT_QBTV_CHANNEL_CHANGE_ABORT";
constexpr const char* kOnLeadOutFrame = "EVENT_ON_LEADOUT_FRAME";
constexpr const char* kSetlistFinished = "EVENT_SETLIST_FINISHED";
constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
}  // namespace SongStateEvents

// The base of every song state. Render is the stack state's Step.
class CSongState : public CStackState {
public:
    // Whether Covered sets the flag only while gameplay is active (states
    // 3 to 6, 9 and 11) or always (0 to 2 and 10).
    enum ECover : u8 { kCoverAlways, kCoverWhileActive, kCoverNever };

    // The default matters: the loading states declare no constructor and so get kCoverAlways. A
    // state that should run on while covered outside gameplay has to pass another mode.
    explicit CSongState(ECover cover = kCoverAlways);
    ~CSongState() override = default;

    // Forwards to the current game type unless covered.
    void LateUpdate(f32 step) override;
    void Step() override { Render(); }
    // Override this and not Step, which only forwards here. An override replaces the covered test
    // too, and must repeat it if it is wanted.
    virtual void Render();
    void OnCovered(const char* other) override;
    void OnUncovered(const char* other) override;

    bool IsCovered() const { return m_bCovered; }
    // The set list's object when the state was made.
    const void* GetSetlist() const { return m_pSetlist; }

protected:
    static CSongStateMachine* Machine();
    // Takes one of the SongStates indices. Check HasPendingRequests first where an update in the
    // same frame may already have asked for a state.
    static void Request(i32 index);
    static bool HasPendingRequests();
    // The players, type and pause updates; each skipped when absent.
    static void PlayersUpdate(f32 step);
    static void TypeUpdate(f32 step);
    static void PauseUpdate(f32 step);
    static void LoadingUpdate(f32 step);
    static void Post(const char* event);

    // Tested by each Update that must stand still under another state. The lead-out also sets it
    // itself to stop for good once the setlist is finished.
    bool m_bCovered = false;
    // Set at construction and not changed afterwards by the states here.
    ECover m_eCover;
    // Borrowed, not owned, and untyped: it serves to identify the setlist, not to read from it.
    // May be null.
    const void* m_pSetlist = nullptr;
};

// Lasts a single uncovered update: it starts the load on entry and then hands over to the waiting
// state.
class CSongState_LoadTrack final : public CSongState {
public:
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
};

// Keeps the players and the out-of-play game type running while the track loads.
class CSongState_WaitForLoad final : public CSongState {
public:
    void Update(f32 step) override;
};

// Holds a loaded song until the game type is ready, then chooses between the lead-in and the state
// without a song.
class CSongState_WaitForPlay final : public CSongState {
public:
    void Update(f32 step) override;
};

// The microphone's connection state: connected, and capture open.
class CGameponentMicMicrophoneData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentMicMicrophoneData)
public:
    // The first two values index the byte array and the last is its length, so a new byte goes
    // before kBytes.
    enum : u32 { kConnected = 0, kCaptureOpen = 1, kBytes = 2 };
    // Copies both bytes from another such object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    // Allocated with new; the caller has to take care of the copy.
    CGameponent_Data* Clone() const override { return new CGameponentMicMicrophoneData(*this); }
    // Clears both bytes, which reads as disconnected with capture closed.
    u32 Reset() override;
    // Byte i (0 connected, 1 capture open); 0 past them.
    u8 GetByte(u32 i) const { return i < kBytes ? m_auBytes[i] : 0; }
    bool IsConnected() const { return m_auBytes[kConnected] != 0; }

    u8 m_auBytes[kBytes] = {};
};

// Shows the song's start from black and moves to play when the game type reports the lead-in
// complete, or straight to the lead-out if the clock is already near the track's end.
class CSongState_LeadIn final : public CSongState {
public:
    static constexpr f32 kLeadInFadeSeconds = 2.0f;
    CSongState_LeadIn();
    ~CSongState_LeadIn() override;
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void OnExit(const char* next) override;
    const CGameponentMicMicrophoneData& GetMicrophoneData() const { return m_microphone; }

private:
    void OnMicrophone(u32, u32, u32, uptr);
    CGameponentMicMicrophoneData m_microphone;
    // True while the event manager holds this object's delegate; changed only by the subscription
    // helper.
    bool m_bSubscribed = false;
};

// Runs the song until its audio ends or a lead-out frame event arrives, whichever comes first.
class CSongState_Playing final : public CSongState {
public:
    CSongState_Playing() : CSongState(kCoverWhileActive) {}
    ~CSongState_Playing() override;
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void OnExit(const char* next) override;
    bool IsLeadOutFrame() const { return m_bLeadOutFrame; }

private:
    // Only notes the event. The request is made in Update, so a frame that arrives while the state
    // is covered takes effect after it is uncovered.
    void OnLeadOutFrame(u32, u32, u32, uptr) { m_bLeadOutFrame = true; }
    void Subscribe(bool on);
    bool m_bLeadOutFrame = false;
    bool m_bSubscribed = false;
};

class CSongState_Paused final : public CSongState {
public:
    CSongState_Paused() : CSongState(kCoverWhileActive) {}
    void Update(f32 step) override;
    void LateUpdate(f32 step) override;
    void Render() override;
};

// Runs the end of a song and hands out its closing events on exit. It requests a state only when a
// concert's setlist finishes.
class CSongState_LeadOut final : public CSongState {
public:
    CSongState_LeadOut() : CSongState(kCoverWhileActive) {}
    ~CSongState_LeadOut() override;
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void OnExit(const char* next) override;

private:
    void OnSetlistFinished(u32, u32, u32, uptr);
    void Subscribe(bool on);
    bool m_bSubscribed = false;
};

// Loads the results menus, feeds them the setlist data and picks the background. It can also pass
// straight on to the guide, in which case it holds no menu system.
class CSongState_Results final : public CSongState {
public:
    static constexpr const char* kMenuSystemName = "Live Results";
    static constexpr const char* kQuickplayResults = "QuickplayResults";
    static constexpr const char* kLiveResults = "LiveResults";
    // Format string with a single %s for the setlist name; further conversions would need matching
    // arguments in OnEnter.
    static constexpr const char* kBackgroundImage = "art/ui/images/Backgrounds/LiveQuickPlayResults/%s.img";

    CSongState_Results();
    ~CSongState_Results() override;
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void Render() override;
    void OnExit(const char* next) override;
    // Empty on purpose along with kCoverNever: menus lying on top must not stop the results from
    // updating or drawing.
    void OnCovered(const char*) override {}
    void OnUncovered(const char*) override {}

    // The results flow file for the screen in use and the idiom.
    static const char* ChooseResultsFlow(bool externalDisplay, i32 idiom);
    bool HasMenuSystem() const { return m_bMenuSystem; }
    const CGameponentDataSetlist& GetSetlistData() const { return m_setlist; }

private:
    // True while this state has a loaded menu system to delete. OnExit and the destructor both go
    // by it, so it must be cleared on deletion.
    bool m_bMenuSystem = false;
    // Its address is given to the event manager and to the results menus, so the state must not be
    // copied or moved while either uses it.
    CGameponentDataSetlist m_setlist;
    CEventListenerGroup* m_pGroup = nullptr;
};

// Does nothing each frame: late update and drawing are emptied so that the game type is left alone
// even when there is one.
class CSongState_Idle final : public CSongState {
public:
    CSongState_Idle() : CSongState(kCoverNever) {}
    void LateUpdate(f32) override {}
    void Render() override {}
};

// Stands in for play on a channel when there is no song to join. The HUD is off from enter to
// exit.
class CSongState_NonePlaying final : public CSongState {
public:
    CSongState_NonePlaying() : CSongState(kCoverWhileActive) {}
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void OnExit(const char* next) override;
};

// Ends the current song, covers the screen with the channel fade and empties all tracks before the
// next channel may load. The steps are spread over frames because the loader has to let go of the
// tracks first.
class CSongState_ChangingChannel final : public CSongState {
public:
    // Set in the host's block bits on entry and cleared on exit; nothing else here touches it.
    static constexpr u32 kChannelChangeBlockBit = 0x10;
    static constexpr const char* kFadeOffPrompt = "_root.fadeOffPrompt";
    static constexpr const char* kFadeOnPrompt = "_root.fadeOnPrompt";
    static constexpr const char* kMovie = "QBTV";

    CSongState_ChangingChannel();
    ~CSongState_ChangingChannel() override;
    void OnEnter(const char* previous) override;
    void Update(f32 step) override;
    void Render() override;
    void OnExit(const char* next) override;

    bool IsResetPending() const { return m_bResetPending; }
    bool IsAborted() const { return m_bAbort; }

private:
    // Does not cut the reset short. The flag is read in OnExit, where it suppresses the completion
    // steps.
    void OnAbort(u32, u32, u32, uptr) { m_bAbort = true; }
    void Subscribe(bool on);
    // True from entry until all tracks are invalid and the file loader is idle.
    bool m_bResetPending = false;
    bool m_bAbort = false;
    // Set once the host's channel fade has been started; guards updating and drawing it.
    bool m_bFading = false;
    bool m_bSubscribed = false;
};

// A holding state that keeps the game running and is left only on a request from outside.
class CSongState_ChannelUnavailable final : public CSongState {
public:
    CSongState_ChannelUnavailable() : CSongState(kCoverWhileActive) {}
    void Update(f32 step) override;
};
