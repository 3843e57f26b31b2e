/*
 * Drives a song session through a stack of named states and holds the installed host pointers that
 * the states call through. Requests by index and pause events only queue changes; the next Update
 * carries them out, reads the current index back from the name on top, then updates the states and
 * checks for an idle game. The constructor builds the states, the pause controller and the game
 * type, StartSession begins play, Update and Render run it, and Abort or RestartSong breaks it
 * off. Two machines can overlap for a while, so the shared table and globals follow the newest one
 * and the destructor compares before it clears them.
 */
#include "game/session/song_state_machine.h"
#include "game/util/event_table.h"

#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/calibration_config.h"
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/front/player_setup.h"
#include "game/payload/player_payloads.h"
#include "game/session/players.h"
#include "game/session/song_states.h"

#include <atomic>
#include <cstring>

namespace {

// The newest machine: a constructor overwrites it, and a destructor clears it only when it still
// points at the machine being destroyed.
CSongStateMachine* g_pMachine = nullptr;
ISongSessionHost g_noHost;
ISongSessionHost* g_pHost = nullptr;
// Installed with a release store and read with an acquire load, so a thread that sees the new
// pointer also sees what was written to the object before the install. Ownership stays with the
// installer: replacing a pointer deletes nothing.
std::atomic<ISongResultsHost*> g_pResultsHost{nullptr};
std::atomic<ISongChannelSession*> g_pChannelSession{nullptr};

// Gives every state class a function of one signature, which lets the table hold them side by
// side. The caller owns the new object.
template <typename T>
CSongState* Make() {
    return new T();
}

// The names' addresses are the states' identities on the stack.
CSongStateMachine::SRow g_rows[CSongStateMachine::kStateCount] = {
    {"Gameplay_LoadTrack", &Make<CSongState_LoadTrack>, nullptr},
    {"Gameplay_WaitForLoad", &Make<CSongState_WaitForLoad>, nullptr},
    {"Gameplay_WaitForPlay", &Make<CSongState_WaitForPlay>, nullptr},
    {"Gameplay_LeadIn", &Make<CSongState_LeadIn>, nullptr},
    {"Gameplay_Playing", &Make<CSongState_Playing>, nullptr},
    {"Gameplay_Paused", &Make<CSongState_Paused>, nullptr},
    {"Gameplay_LeadOut", &Make<CSongState_LeadOut>, nullptr},
    {"Gameplay_Results", &Make<CSongState_Results>, nullptr},
    {"Gameplay_Idle", &Make<CSongState_Idle>, nullptr},
    {"QBTV_NonePlaying", &Make<CSongState_NonePlaying>, nullptr},
    {"QBTV_ChangingChannel", &Make<CSongState_ChangingChannel>, nullptr},
    {"Gameplay_QBTV_ChannelUnavailable", &Make<CSongState_ChannelUnavailable>, nullptr},
};
// Row returns a reference, so an index outside the table needs a lasting object to refer to; its
// name, factory and state are null.
const CSongStateMachine::SRow kNoRow = {nullptr, nullptr, nullptr};

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Before the event manager is initialised the event is dropped, not kept for later.
void PostDefault(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

// The event argument is an address carried as an integer. The kind is tested before the cast,
// because another kind's value need not be an address, and the type information before the
// downcast. Anything that fails gives null, which OnPauseRequest ignores.
const CEventDataGameplayHasPaused* PausePayload(u32 kind, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CEventDataGameplayHasPaused::s_TypeInfo.NameHash()))
        return nullptr;
    return static_cast<const CEventDataGameplayHasPaused*>(o);
}

}  // namespace

ISongSessionHost* ISongSessionHost::Get() { return g_pHost; }
ISongChannelSession* ISongChannelSession::Get() { return g_pChannelSession.load(std::memory_order_acquire); }
void ISongChannelSession::Install(ISongChannelSession* session) {
    g_pChannelSession.store(session, std::memory_order_release);
}
// Gives callers a host without a null check; installing null brings back the one that does
// nothing.
ISongSessionHost& ISongSessionHost::Current() { return g_pHost ? *g_pHost : g_noHost; }
void ISongSessionHost::Install(ISongSessionHost* host) { g_pHost = host; }
ISongResultsHost* ISongResultsHost::Get() { return g_pResultsHost.load(std::memory_order_acquire); }
void ISongResultsHost::Install(ISongResultsHost* host) { g_pResultsHost.store(host, std::memory_order_release); }

CSongStateMachine* CSongStateMachine::Get() { return g_pMachine; }

namespace {
std::atomic<u32> g_uFocusLost{0};
}

void SetFocusLost(u32 lost) {
    // Relaxed order is enough, since the flag stands alone and publishes no other data.
    g_uFocusLost.store(lost, std::memory_order_relaxed);
    if (CSongStateMachine* machine = CSongStateMachine::Get())
        if (ISongPauseController* pause = machine->GetPauseController()) pause->SetFocusLost(lost);
}

u32 IsFocusLost() { return g_uFocusLost.load(std::memory_order_relaxed); }

// The order of the rows matters: code indexes them with the SongStates constants, so kPaused has
// to be 5, the position of "Gameplay_Paused". Insert or move a row only together with those
// constants.
const CSongStateMachine::SRow& CSongStateMachine::Row(i32 index) {
    return IsValidIndex(index) ? g_rows[index] : kNoRow;
}

const char* CSongStateMachine::StateName(i32 index) { return IsValidIndex(index) ? g_rows[index].name : nullptr; }

// Compares text, so a copy of a name held elsewhere is found too: "Gameplay_LeadIn" gives 3.
i32 CSongStateMachine::FindStateIndex(const char* name) {
    if (!name) return -1;
    for (u32 i = 0; i < kStateCount; ++i)
        if (std::strcmp(g_rows[i].name, name) == 0) return i32(i);
    return -1;
}

CSongState* CSongStateMachine::GetState(i32 index) const { return IsValidIndex(index) ? m_apStates[index] : nullptr; }

CSongStateMachine::CSongStateMachine() {
    ContextTable* contexts = ContextTable::Get();
    const u32 context = contexts ? contexts->Acquire() : 0;
    // Read before the global is overwritten, as the touch latch below depends on whether an
    // earlier machine still holds it.
    const CSongStateMachine* previous = g_pMachine;
    g_pMachine = this;
    ISongSessionHost& host = ISongSessionHost::Current();
    // A guitar connected mid-song must not switch the touch decision (nor
    // the game's controller field) under the player. Each session decides
    // afresh, also when the previous machine is still alive.
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) {
        if (previous && previous->m_bTouchLatched) setup->UnlockTouchGuitarSetting();
        setup->LockTouchGuitarSetting();
        m_bTouchLatched = true;
    }
    // Must come before CreatePendingGameType at the end of the constructor, which uses the pending
    // type. -1 in the configuration leaves the pending type as it was.
    if (const CGameConfig* config = GameConfig::Get(); config && config->GameTypeToActivate != -1)
        SetPendingGameType(config->GameTypeToActivate);
    m_pStates = new CStackedStateMachine(kMaxStacked, kMaxRequests);
    for (u32 i = 0; i < kStateCount; ++i) {
        // An older machine still alive goes on running its own states.
        SRow& row = g_rows[i];
        m_apStates[i] = row.factory();
        row.state = m_apStates[i];
        if (!m_pStates->Find(row.name)) m_pStates->Register(row.name, row.state);
    }
    m_pPause = host.CreatePauseController();
    Subscribe(true);
    m_record.m_dateTime.SetPublishName(kDateTimePublishName);
    if (!CalibrationConfig::Get()) {
        if (CCalibrationConfig* calibration = CalibrationConfig::Create()) calibration->Load(CCalibrationConfig::kPath);
        m_bMadeCalibration = true;
    }
    if (!LeaderboardConfig::Get()) {
        LeaderboardConfig::Create();
        m_bMadeLeaderboards = true;
    }
    // Fill also sets the count to three. Until then Get answers 0 for every player and AllZero is
    // true whatever the words hold.
    m_autoplay.Fill(0);
    m_holds.Fill(0);
    m_third.Fill(0);
    CreatePendingGameType(m_holder, this);
    if (contexts && context) contexts->Release(context);
}

CSongStateMachine::~CSongStateMachine() {
    if (m_pStates) {
        // The stack was given raw pointers to the state objects, so it is cleared and deleted
        // before they are.
        m_pStates->Clear();
        delete m_pStates;
        m_pStates = nullptr;
    }
    for (u32 i = 0; i < kStateCount; ++i) {
        // With machine A still alive when B is built, the rows show B's objects. Destroying A
        // leaves them in place; destroying B sets them to null.
        if (g_rows[i].state == m_apStates[i]) g_rows[i].state = nullptr;
        delete m_apStates[i];
        m_apStates[i] = nullptr;
    }
    // A newer machine's session holds the latch now.
    const bool current = g_pMachine == this;
    if (current) g_pMachine = nullptr;
    // Only what this machine made: the game's own configurations, and those
    // a newer machine goes on using, stay.
    if (current && m_bMadeLeaderboards) LeaderboardConfig::Destroy();
    if (current && m_bMadeCalibration) CalibrationConfig::Destroy();
    // Every listener goes before the pause controller, so that no delivery
    // reaches a machine or controller that is gone.
    Subscribe(false);
    ISongSessionHost& host = ISongSessionHost::Current();
    if (m_pPause) host.DestroyPauseController(m_pPause);
    m_pPause = nullptr;
    // A newer machine's game type stays current, and its pending type waits
    // for that machine's end.
    const bool ownType = CurrentGameType && CurrentGameType == m_holder.Get(0);
    m_holder.Clear();
    if (current || ownType) CurrentGameType = nullptr;
    if (current) TakePendingGameType();
    // Looked up again: the game may have deleted the set-up before its modes.
    if (m_bTouchLatched && current)
        if (CPlayerSetupState* setup = CPlayerSetupState::Find()) setup->UnlockTouchGuitarSetting();
}

// The same table serves joining and leaving, so the two cannot drift apart. Both pause events
// share one handler, which tells them apart by the payload's m_bPaused and not by the event's
// name.
void CSongStateMachine::Subscribe(bool on) {
    using Self = CSongStateMachine;
    using namespace SongStateMachineEvents;
    static const SEventHandler<Self> table[] = {
        // Each pause event once: a second subscription would push
        // "Gameplay_Paused" twice and outlive the machine's unsubscription.
        {kHasPaused, &Self::OnPauseRequest},   {kHasUnpaused, &Self::OnPauseRequest},
        {kSongEnd, &Self::OnSongEnd},          {kPlayerInput, &Self::OnPlayerInput},
        {kHighwayEnter, &Self::OnHighwayEnter}, {kHighwayExit, &Self::OnHighwayExit},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

// The autoplay flags are filled before the game type starts, so they are already right when Start
// receives the machine. PostStartSession comes last, after the game type has started.
void CSongStateMachine::StartSession(u32 word) {
    if (m_pPause) m_pPause->LoadSessionMenus();
    CGamePlayers* players = CGamePlayers::Get();
    if (players) players->StartSession(word);
    m_fSessionTimer = 0.0f;
    const CGameConfig* config = GameConfig::Get();
    m_autoplay.Fill(config && config->AutoplayAll ? 1u : 0u);
    if (CGameType_Base* type = m_holder.Get(0)) type->Start(this);
    if (players) players->PostStartSession();
}

void CSongStateMachine::Update(f32 step) {
    // The time counts from the request and not from the entry: RequestState sets it to 0 and the
    // next update adds its step before the stack changes. With a step of 0.016 a new state's first
    // Update finds 0.016.
    m_fStateTime += step;
    ISongSessionHost& host = ISongSessionHost::Current();
    if (!m_bHUDActivated) {
        // Asked whether the HUD is ready, not whether it is active: it only
        // becomes active once it runs, so that question would never let it.
        IGameTypeHost* typeHost = IGameTypeHost::Get();
        if (typeHost && typeHost->AreGuitarHUDsReady()) {
            host.ActivateHUD();
            m_bHUDActivated = true;
        }
    }
    if (!m_pStates) return;
    m_pStates->Update(step);
    // With an empty stack, or a top name the table lacks, the last known index stays. Between a
    // request and the next update m_iCurrent still names the old state.
    if (m_pStates->GetDepth()) {
        const i32 index = FindStateIndex(m_pStates->GetTopName());
        if (index >= 0) m_iCurrent = index;
    }
    // Top down; a state may queue requests but the stack changes only at
    // the next update.
    for (u32 i = m_pStates->GetDepth(); i-- > 0;)
        if (CStackState* s = m_pStates->GetState(i)) s->Update(step);
    // A second pass, so that LateUpdate runs only after the Update of every stacked state has
    // finished.
    for (u32 i = m_pStates->GetDepth(); i-- > 0;)
        if (CStackState* s = m_pStates->GetState(i)) s->LateUpdate(step);
    UpdateIdlePause(step);
}

// Idle time builds up only while the highway is shown, the playing state is current, the game type
// is one of the two kinds tested and no player has a hold. When a condition fails the time stands
// still instead of starting over; player input or the automatic pause sets it to 0. At the default
// limit of 30 seconds and 60 updates a second, that is about 1800 updates without input.
void CSongStateMachine::UpdateIdlePause(f32 step) {
    if (!m_bHighwayShown || m_iCurrent != SongStates::kPlaying || !CurrentGameType) return;
    const bool concert = IsViredArozazGameType();
    const bool channelWithSetlist = IsQBTVGameType() && !CurrentGameType->HasNoSetlist();
    if (!concert && !channelWithSetlist) return;
    if (!m_holds.AllZero()) return;
    m_fIdleTime += step;
    const CGameConfig* config = GameConfig::Get();
    // Only the pause is suppressed, not the counting: time past the limit pauses the game in the
    // first counted update after the setting is turned off, unless input came in between.
    const bool disabled = config && config->DisableAutoPause;
    if (m_fIdleTime >= m_fIdleLimit && !disabled && m_pPause) {
        // Counted again from the pause: a resume without a strum would
        // otherwise pause the game again in its first frame.
        m_fIdleTime = 0.0f;
        m_pPause->Pause(0);
    }
}

// The states' part in rendering is their Step call, which is made here and not in Update.
void CSongStateMachine::Render() {
    if (!m_pStates || !m_pStates->HasStates()) return;
    for (u32 i = m_pStates->GetDepth(); i-- > 0;)
        if (CStackState* s = m_pStates->GetState(i)) s->Step();
}

bool CSongStateMachine::RequestState(i32 index) {
    if (!IsValidIndex(index)) {
        // Refused: a row outside the table names no state.
        Log::Print(1, "SongState", "request for song state %d refused: no such state\n", index);
        return false;
    }
    if (!m_pStates) return false;
    const char* name = g_rows[index].name;
    // Compares addresses, not text, which works because the stack is handed the table's own name
    // pointers. Any new request must pass g_rows[...].name and not a literal of its own.
    if (index == SongStates::kPaused && m_pStates->GetDepth() && m_pStates->GetTopName() == name) return false;
    bool queued = false;
    // While gameplay is active, or before the first update has set m_iCurrent, the top is
    // replaced. Otherwise the request names the state to replace. The -1 test also keeps
    // g_rows[m_iCurrent] below from reading in front of the table.
    if (IsGameplayActive() || m_iCurrent == -1)
        queued = m_pStates->Request(CStateStack::REQ_REPLACE_TOP, name, nullptr, m_pStates->GetTime());
    else
        queued = m_pStates->Request(CStateStack::REQ_REPLACE_NAMED, name, g_rows[m_iCurrent].name,
                                    m_pStates->GetTime());
    m_fStateTime = 0.0f;
    return queued;
}

bool CSongStateQueue::RequestState(CSongStateMachine* machine, i32 index) {
    return machine && machine->RequestState(index);
}

// Looks at all three players, since it isn't told who asks: the requester's own open menu counts
// as well. States 0, 6, 0 do not block, one other value among them does, and a pause over
// everybody lifts the block.
bool CSongStateMachine::IsOtherPlayerBlocking() const {
    if (!m_pPause || m_pPause->IsMultiPause()) return false;
    for (u32 p = 0; p < ISongPauseController::kPlayers; ++p) {
        const i32 s = m_pPause->GetPlayerPauseState(p);
        if (s != 0 && s != 6) return true;
    }
    return false;
}

void CSongStateMachine::OnPauseRequest(u32, u32 kind, u32, uptr value) {
    const CEventDataGameplayHasPaused* payload = PausePayload(kind, value);
    if (!payload || !m_pStates) return;
    const i32 player = PlayerPayload::GetPlayerIndex(*payload);
    // Taken before the game type is told, so whatever its callbacks change cannot alter the
    // decision for this event.
    const bool blocked = IsOtherPlayerBlocking();
    if (payload->m_bPaused == 1) {
        // The game type hears of the pause even when the stack is left alone, because the event is
        // blocked or gameplay was not active.
        if (CurrentGameType) CurrentGameType->OnPlayerPaused(player);
        if (!payload->m_bGameplayWasActive || blocked) return;
        // Already paused, or about to be: the state and time to resume are
        // those of the first pause, not the paused state's own.
        if (IsPausedOnceQueueRuns()) return;
        // Example: "Gameplay_Playing" lies under "Gameplay_Paused" and a pop is queued when a new
        // pause arrives. The depth is 2, so the name at 0 is looked up and gives 4, whereas
        // m_iCurrent would still say 5.
        const u32 depth = m_pStates->GetDepth();
        // A resume of this frame has not popped yet: the state below is the
        // one that runs again.
        m_iStateBeforePause = depth >= 2 && m_pStates->GetTopName() == g_rows[SongStates::kPaused].name
                                  ? FindStateIndex(m_pStates->GetName(depth - 2))
                                  : m_iCurrent;
        m_fStateTimeBeforePause = m_fStateTime;
        m_pStates->Request(CStateStack::REQ_PUSH, g_rows[SongStates::kPaused].name, nullptr, m_pStates->GetTime());
        m_fStateTime = 0.0f;
    } else if (payload->m_bPaused == 0) {
        if (CurrentGameType) CurrentGameType->OnPlayerResumed(player);
        if (blocked) return;
        // Restored at once and not when the pop runs, so a new pause in the same frame saves the
        // running state's time again.
        m_fStateTime = m_fStateTimeBeforePause;
        m_pStates->DropRequests();
        m_pStates->Request(CStateStack::REQ_POP, nullptr, nullptr, m_pStates->GetTime());
        if (IsGameplayActive()) m_iStateBeforePause = -1;
    }
}

// Plays the queue through without running it: starts from what is on top now, then lets each push
// of the paused state turn the answer on and each pop turn it off. Paused on top with a pop and
// then a push queued gives false, then true, so the result is true.
bool CSongStateMachine::IsPausedOnceQueueRuns() const {
    const char* paused = g_rows[SongStates::kPaused].name;
    bool on = m_pStates->GetDepth() && m_pStates->GetTopName() == paused;
    u32 kind = 0;
    const char* name = nullptr;
    const char* argument = nullptr;
    for (u32 i = 0; m_pStates->GetRequest(i, kind, name, argument); ++i) {
        if (kind == CStateStack::REQ_PUSH && name == paused) on = true;
        else if (kind == CStateStack::REQ_POP || kind == CStateStack::REQ_POP_TO_BOTTOM) on = false;
    }
    return on;
}

// Zero keeps the count of three, so lookups go on working. Autoplay stays off from here until the
// next StartSession fills the flags again, and clearing the holds lets idle time count.
void CSongStateMachine::OnSongEnd(u32, u32, u32, uptr) {
    m_fSessionTimer = 0.0f;
    m_autoplay.Zero();
    m_holds.Zero();
    m_third.Zero();
}

void PostAbortEvent(const char* name) {
    if (!name) return;
    using namespace SongStateEvents;
    const struct {
        const char* state;
        const char* event;
    } table[] = {
        {"Gameplay_LeadIn", kLeadInAbort},
        {"Gameplay_Playing", kPlayingAbort},
        {"Gameplay_LeadOut", kLeadOutAbort},
        {"QBTV_ChangingChannel", kChannelChangeAbort},
    };
    for (const auto& e : table)
        if (std::strcmp(e.state, name) == 0) return PostDefault(e.event);
}

void CSongStateMachine::Abort() {
    if (m_pStates) {
        // Posted first, because the name on top is gone once the stack is cleared. Only the top
        // state's name decides which event goes out.
        PostAbortEvent(m_pStates->GetDepth() ? m_pStates->GetTopName() : nullptr);
        if (m_pStates->HasStates()) {
            // Every stacked state gets its exit call from the top down, with the invalid name as
            // its successor, as no state follows.
            for (u32 i = m_pStates->GetDepth(); i-- > 0;)
                if (CStackState* s = m_pStates->GetState(i)) s->OnExit(kInvalidStateName);
            m_pStates->Clear();
        }
    }
    if (CGamePlayers* players = CGamePlayers::Get()) players->EndSession();
    ISongSessionHost::Current().ResetHUDSessionEnd();
}

void CSongStateMachine::RestartSong() {
    if (m_pPause) m_pPause->RestartReset();
    ISongSessionHost& host = ISongSessionHost::Current();
    if (host.HasCurrentTrack()) {
        // Only a record in state 0 with a current slot and unfinished audio is restarted, and only
        // state 2 reports an asset error. Other values, such as the -1 of a host that has no
        // record, do neither.
        const i32 music = host.GetMusicRecordState();
        if (music == 0 && host.HasCurrentSlot() && !host.HasTrackAudioEnded()) {
            host.RestartTrackAudio();
        } else if (music == 2 && EventsReady()) {
            CEventDataTrackAssetError error;
            error.m_szPath = host.GetMusicRecordPath();
            error.m_iErrorKind = 0;
            EventManager::Instance().Post(CEventName(PlayerEvents::kTrackAssetError), SEventArg::Payload(&error));
        }
    }
    m_holder.Restart();
    host.EndAndUnload();
    if (CGamePlayers* players = CGamePlayers::Get())
        for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s)
            if (CPlayer* p = players->GetPlayerChecked(s)) host.ResetPlayerPowers(p);
    // Two requests in this order: the stack first drops to its bottom entry, then the change to
    // "Gameplay_LoadTrack" is asked for. Both wait for the next update, so the old states are
    // still stacked when this method returns.
    if (m_pStates) m_pStates->Request(CStateStack::REQ_POP_TO_BOTTOM, nullptr, nullptr, m_pStates->GetTime());
    RequestState(SongStates::kLoadTrack);
}

// A lighter reset than RestartSong: tracks, player powers and the state stack are left alone.
// Slots without a player are skipped.
void ResetSessionView(CSongStateMachine*) {
    ISongSessionHost::Current().ResetHUD();
    if (CGamePlayers* players = CGamePlayers::Get())
        for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s)
            if (CPlayer* p = players->GetPlayerChecked(s)) p->InGameReset();
}
