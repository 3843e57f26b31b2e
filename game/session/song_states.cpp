/*
 * Carries a song session from loading through lead-in, play, lead-out and results, with a side
 * branch for changing channel. Entry and exit hooks post events and call the session host, while
 * Update advances the players, the game type and the pause controller and then asks the state
 * machine for the next state by index. The covered flag in the base class gates this work, and the
 * cover mode given at construction decides when that flag may be set. Players, screen fade and
 * clock are looked up at each use and skipped when null. Event subscriptions name a particular
 * state object, so the states that subscribe also unsubscribe in their destructors.
 */
#include "game/session/song_states.h"
#include "game/payload/payload_cast.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "platform/display_host.h"
#include "render/fade/screen_fade.h"

#include <cstdio>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }
ISongSessionHost& Host() { return ISongSessionHost::Current(); }

// Callers pass the address of a local event object, so the pointer is good only until they return.
// With the event manager not initialised the event is dropped, not kept for later.
void PostPayload(const char* name, IObject* payload) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload));
}

// A null path is sent as an empty string, so listeners always get a valid C string.
void PostAssetError(const char* path, i32 kind) {
    CEventDataTrackAssetError error;
    error.m_szPath = path ? path : "";
    error.m_iErrorKind = kind;
    PostPayload(PlayerEvents::kTrackAssetError, &error);
}

// The flag mirrors what the event manager holds for this object. Asking for the state already
// reached returns early, so a call from OnExit followed by one from the destructor unsubscribes
// only once. While the manager is not ready the flag is left as it was, so a later call can still
// do the work. Both branches must build the delegate from the same object and method, or the
// removal would not match the subscription.
template <typename Self>
void SubscribeOne(bool on, bool& flag, const char* name, Self* self, void (Self::*fn)(u32, u32, u32, uptr)) {
    if (!EventsReady() || on == flag) return;
    if (on)
        EventManager::Instance().Subscribe(name, EventDelegate(self, fn));
    else
        EventManager::Instance().Unsubscribe(name, EventDelegate(self, fn));
    flag = on;
}

bool IsConcertType() { return IsViredArozazGameType(); }

// The cast is done only after the run-time type check by name hash. A game type that passes the
// mode test but has no type info, or is of another class, gives null, and callers then skip their
// concert work.
CGameType_ViredArozaz* ConcertType() {
    if (!IsConcertType() || !CurrentGameType->GetTypeInfo() ||
        !CurrentGameType->GetTypeInfo()->IsKindOf(CGameType_ViredArozaz::s_TypeInfo.NameHash()))
        return nullptr;
    return static_cast<CGameType_ViredArozaz*>(CurrentGameType);
}

}  // namespace


// ------------------------------------------------------------------ base

CSongState::CSongState(ECover cover) : m_eCover(cover) {
    // Read once, at construction: a setlist chosen later is not picked up. Without a game type
    // host or a current setlist the pointer stays null.
    if (const CSetlistRecord* setlist = IGameTypeHost::Get() ? IGameTypeHost::Get()->GetCurrentSetlist() : nullptr)
        m_pSetlist = setlist;
}

CSongStateMachine* CSongState::Machine() { return CSongStateMachine::Get(); }
void CSongState::Request(i32 index) { CSongStateQueue::RequestState(Machine(), index); }
// With no machine the answer is false, so callers carry on with their own checks.
bool CSongState::HasPendingRequests() { return Machine() && Machine()->HasPendingRequests(); }

void CSongState::PlayersUpdate(f32 step) {
    if (CGamePlayers* players = CGamePlayers::Get()) players->Update(step);
}
// Runs the game type as in play. LoadingUpdate is the counterpart that calls UpdateOutOfPlay, used
// while loading, changing channel and showing results; a state should use one or the other in a
// frame.
void CSongState::TypeUpdate(f32 step) {
    if (CurrentGameType) CurrentGameType->Update(step);
}
// Both the machine and its pause controller may be absent; either one missing turns this into a
// no-op.
void CSongState::PauseUpdate(f32 step) {
    if (CSongStateMachine* m = Machine())
        if (ISongPauseController* pause = m->GetPauseController()) pause->Update(step);
}
void CSongState::LoadingUpdate(f32 step) {
    if (CurrentGameType) CurrentGameType->UpdateOutOfPlay(step);
}
void CSongState::Post(const char* event) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(event), EventArgNone);
}

// Needs no player or pause step: only the game type has late work, and it is held back while
// something covers the state.
void CSongState::LateUpdate(f32 step) {
    if (!m_bCovered && CurrentGameType) CurrentGameType->LateUpdate(step);
}

void CSongState::Render() {
    if (!m_bCovered && CurrentGameType) CurrentGameType->Render();
}

// For kCoverWhileActive the test is made at the moment of covering. If gameplay is inactive then,
// the flag stays false and the state keeps running underneath, even if gameplay becomes active
// later. With kCoverNever neither half of the condition holds.
void CSongState::OnCovered(const char*) {
    if (m_eCover == kCoverAlways || (m_eCover == kCoverWhileActive && IsGameplayActive())) m_bCovered = true;
}

// Clears the flag without asking about gameplay, so a state covered while active is released even
// if gameplay has stopped since.
void CSongState::OnUncovered(const char*) {
    if (m_eCover != kCoverNever) m_bCovered = false;
}

// ------------------------------------------------------------------ loading

void CSongState_LoadTrack::OnEnter(const char*) {
    // The load is started once per entry; Update only keeps the game type alive and moves on, so a
    // slow load is waited for in the next state.
    if (CSongStateMachine* m = Machine()) m->GetGameTypeHolder().LoadTrack();
}

// Covering holds back the request as well as the update, so the session cannot move on underneath
// whatever lies on top.
void CSongState_LoadTrack::Update(f32 step) {
    if (m_bCovered) return;
    LoadingUpdate(step);
    Request(SongStates::kWaitForLoad);
}

// Leaves by itself only for a loaded QBTV track without a setlist, and then by way of the channel
// change. In other cases it keeps updating until a request comes from elsewhere.
void CSongState_WaitForLoad::Update(f32 step) {
    if (m_bCovered) return;
    LoadingUpdate(step);
    PlayersUpdate(step);
    // The concert mode's set list asks for the lead-in once the song is ready.
    if (CurrentGameType && CurrentGameType->IsTrackLoaded() && IsQBTVGameType() && CurrentGameType->HasNoSetlist())
        Request(SongStates::kChangingChannel);
}

void CSongState_WaitForPlay::Update(f32 step) {
    if (m_bCovered) return;
    LoadingUpdate(step);
    // A missing game type passes this test; only a type that says it is not ready holds the
    // session here.
    if (CurrentGameType && !CurrentGameType->IsReadyToPlay()) return;
    ISongSessionHost& host = Host();
    const i32 mode = host.GetCurrentTrackMode();
    // All four conditions must hold to skip the song: the QBTV game type, track mode 0 or 1, a
    // channel session and on-air state 2. Mode 2 with the same session and on-air state, for
    // example, still goes to the lead-in.
    if (IsQBTVGameType() && (mode == 0 || mode == 1) && host.HasChannelSession() && host.GetOnAirState() == 2)
        Request(SongStates::kNonePlaying);
    else
        Request(SongStates::kLeadIn);
}

// ------------------------------------------------------------------ lead-in

void CGameponentMicMicrophoneData::Receive(u32, u32 kind, u32, uptr payload) {
    // A payload of another kind gives null and leaves the old bytes untouched, so a stray event
    // cannot clear the microphone state.
    if (const auto* from = PayloadAs<CGameponentMicMicrophoneData>(kind, payload))
        for (u32 i = 0; i < kBytes; ++i) m_auBytes[i] = from->m_auBytes[i];
}

u32 CGameponentMicMicrophoneData::Reset() {
    for (u8& b : m_auBytes) b = 0;
    return 0;
}

// Unlike the playing and lead-out states, this one listens for its whole life and not just between
// enter and exit, so microphone data that arrives before the lead-in starts is already stored.
CSongState_LeadIn::CSongState_LeadIn() : CSongState(kCoverWhileActive) {
    m_microphone.SetPublishName(SongStateEvents::kMicrophoneInfo);
    SubscribeOne(true, m_bSubscribed, SongStateEvents::kMicrophoneInfo, this, &CSongState_LeadIn::OnMicrophone);
}

// Runs before m_microphone is destroyed, so no event can be delivered to a dead member.
CSongState_LeadIn::~CSongState_LeadIn() {
    SubscribeOne(false, m_bSubscribed, SongStateEvents::kMicrophoneInfo, this, &CSongState_LeadIn::OnMicrophone);
}

void CSongState_LeadIn::OnMicrophone(u32 context, u32 kind, u32 reserved, uptr payload) {
    m_microphone.Receive(context, kind, reserved, payload);
}

void CSongState_LeadIn::OnEnter(const char*) {
    CSongStateMachine* m = Machine();
    ISongSessionHost& host = Host();
    // Wakes every occupied slot only for a concert session with no hold and a setlist song index
    // of -1. With index 0 or above the players are left as they are.
    if (m && m->GetSessionRecord().m_uHold == 0 && host.GetSetlistSongIndex() == -1 && IsConcertType())
        if (CGamePlayers* players = CGamePlayers::Get())
            for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s)
                if (CPlayer* p = players->GetPlayerChecked(s)) p->Activate();
    // Players are prepared before the holder is reset, then the clock loses its base offset, and
    // only then does the second lead-in step run. Keep this order: the last step works on what the
    // earlier ones left behind.
    if (m) {
        m->GetGameTypeHolder().PreparePlayers();
        m->GetGameTypeHolder().Reset();
    }
    if (CGameTimeRecord* clock = CGameTimeRecord::Get()) clock->ClearBaseOffset();
    if (m) m->GetGameTypeHolder().LeadInSecondStep();
    // From opaque black to clear over two seconds.
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        static constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The first call sets full black in zero seconds, so the timed fade below has a known
        // starting point whatever the screen showed before.
        fade->FadeTo(0.0f, kBlack, 1.0f, 0.0f, false);
        fade->FadeIn(kLeadInFadeSeconds, kBlack, 0.0f, false);
    }
    if (CurrentGameType) CurrentGameType->StartVideo();
    host.ResetLastEvent();
    Post(SongStateEvents::kLeadInEnter);
}

void CSongState_LeadIn::Update(f32 step) {
    if (m_bCovered) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
    // The updates above may already have asked for a state. Stopping here keeps a second,
    // conflicting request from following it.
    if (HasPendingRequests()) return;
    // A missing game type counts as a finished lead-in, so the session does not get stuck here.
    if (!CurrentGameType || CurrentGameType->IsLeadInComplete()) {
        Request(SongStates::kPlaying);
        return;
    }
    ISongSessionHost& host = Host();
    // Lets the lead-in give up when the track is all but over. With an end of 180 and a tolerance
    // of 5, a clock at 175 asks for the lead-out; in track mode 2 the tolerance is 0 and the clock
    // must reach 180.
    const f32 tolerance = host.GetCurrentTrackMode() == 2 ? 0.0f : host.GetEndOfTrackTolerance();
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    if (host.HasCurrentTrack() && clock && clock->GetTime() >= host.GetCurrentTrackEnd() - tolerance)
        Request(SongStates::kLeadOut);
}

void CSongState_LeadIn::OnExit(const char*) { Post(SongStateEvents::kLeadInExit); }

// ------------------------------------------------------------------ playing

CSongState_Playing::~CSongState_Playing() { Subscribe(false); }

// Called with true on entry and with false on exit and destruction; the flag makes the repeated
// false harmless.
void CSongState_Playing::Subscribe(bool on) {
    SubscribeOne(on, m_bSubscribed, SongStateEvents::kOnLeadOutFrame, this, &CSongState_Playing::OnLeadOutFrame);
}

void CSongState_Playing::OnEnter(const char*) {
    // A lead-out frame that came after the last song asked for its lead-out
    // was that song's.
    m_bLeadOutFrame = false;
    Subscribe(true);
    Post(SongStateEvents::kPlayingEnter);
}

void CSongState_Playing::Update(f32 step) {
    if (m_bCovered) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
    // As in the lead-in, a request made during the updates wins over the end-of-song checks. A
    // lead-out frame noted meanwhile stays set for a later frame.
    if (HasPendingRequests()) return;
    ISongSessionHost& host = Host();
    if (host.HasCurrentTrack()) {
        const i32 music = host.GetMusicRecordState();
        // The audio end counts only while the music record state is 0. State 2 reports an asset
        // error instead, and does so on each frame that it lasts.
        if (music == 0 && host.HasTrackAudioEnded()) {
            Request(SongStates::kLeadOut);
            // Cleared so that the check below does not ask for the lead-out a second time in the
            // same frame.
            m_bLeadOutFrame = false;
        } else if (music == 2) {
            PostAssetError(host.GetMusicRecordPath(), 0);
        }
    }
    // Stands outside the track check, so a lead-out frame ends the song even when the host has no
    // current track.
    if (m_bLeadOutFrame) {
        Request(SongStates::kLeadOut);
        m_bLeadOutFrame = false;
    }
}

void CSongState_Playing::OnExit(const char*) {
    Subscribe(false);
    Post(SongStateEvents::kPlayingExit);
}

// ------------------------------------------------------------------ paused

void CSongState_Paused::Update(f32 step) {
    // Stricter than the other states: besides not being covered, gameplay must still be active, or
    // neither the game nor the pause controller is advanced.
    if (m_bCovered || !IsGameplayActive()) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
}

void CSongState_Paused::LateUpdate(f32 step) {
    if (!m_bCovered && IsGameplayActive() && CurrentGameType) CurrentGameType->LateUpdate(step);
}

void CSongState_Paused::Render() {
    if (m_bCovered) return;
    // The game needs active gameplay to be drawn, the pause controller does not, so the pause
    // display remains when gameplay is inactive. It is rendered after the game.
    if (IsGameplayActive() && CurrentGameType) CurrentGameType->Render();
    if (CSongStateMachine* m = Machine())
        if (ISongPauseController* pause = m->GetPauseController()) pause->Render();
}

// ------------------------------------------------------------------ lead-out

CSongState_LeadOut::~CSongState_LeadOut() { Subscribe(false); }

void CSongState_LeadOut::Subscribe(bool on) {
    SubscribeOne(on, m_bSubscribed, SongStateEvents::kSetlistFinished, this, &CSongState_LeadOut::OnSetlistFinished);
}

void CSongState_LeadOut::OnEnter(const char*) {
    // OnSetlistFinished leaves this flag set to stop the state. Without the reset, entering the
    // same object again would find it still stopped.
    m_bCovered = false;
    // Subscribed before the game type starts its lead-out, so a setlist that finishes during that
    // call is not missed.
    Subscribe(true);
    Post(SongStateEvents::kLeadOutEnter);
    Post(SongStateEvents::kCanIncreaseTrack);
    if (CurrentGameType) CurrentGameType->StartLeadOut();
}

// Only a concert asks for the results; other game types just stop. Setting the covered flag halts
// Update, and through the base class LateUpdate and Render too.
void CSongState_LeadOut::OnSetlistFinished(u32, u32, u32, uptr) {
    if (IsConcertType()) Request(SongStates::kResults);
    // The set list is over: nothing more runs here.
    m_bCovered = true;
}

void CSongState_LeadOut::Update(f32 step) {
    if (m_bCovered) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
}

void CSongState_LeadOut::OnExit(const char*) {
    Post(SongStateEvents::kAwardsModelDone);
    constexpr u32 kClientRewardEventPrioritisation = 25;
    // When the host lacks this service, the state posts the rivals, XP and coin events itself.
    // When the service is there, none of the three is sent from here.
    if (!Host().IsServiceAvailable(kClientRewardEventPrioritisation)) {
        Post(SongStateEvents::kRivalsDone);
        Post(SongStateEvents::kRewardXP);
        Post(SongStateEvents::kRewardCoins);
    }
    Post(SongStateEvents::kLeadOutExit);
    Subscribe(false);
}

// ------------------------------------------------------------------ results

CSongState_Results::CSongState_Results() : CSongState(kCoverNever) {
    m_setlist.SetPublishName(SongDataEvents::kSetlist);
    // The setlist data listens by itself, through a base class pointer that matches the method's
    // class. The destructor must build the identical pair to remove it.
    if (EventsReady())
        EventManager::Instance().Subscribe(SongDataEvents::kSetlist,
                                           EventDelegate(static_cast<CGameponent_Data*>(&m_setlist),
                                                         &CGameponent_Data::Receive));
}

CSongState_Results::~CSongState_Results() {
    if (EventsReady())
        EventManager::Instance().Unsubscribe(SongDataEvents::kSetlist,
                                             EventDelegate(static_cast<CGameponent_Data*>(&m_setlist),
                                                           &CGameponent_Data::Receive));
    // Covers destruction without OnExit. OnExit clears the flag after deleting, so the menu system
    // is not deleted twice.
    if (m_bMenuSystem) Host().DeleteResultsMenuSystem();
}

// An external display wins over the idiom: (true, 0) gives the console flow, (false, 0) the phone
// flow, (false, 1) the tablet flow. Other idioms fall back to the common UI folder.
const char* CSongState_Results::ChooseResultsFlow(bool externalDisplay, i32 idiom) {
    if (externalDisplay) return "UI_Console/Results/ResultsFlow.xml";
    if (idiom == 0) return "UI_Phone/Results/ResultsFlow.xml";
    if (idiom == 1) return "UI_Tablet/Results/ResultsFlow.xml";
    return "UI/Results/ResultsFlow.xml";
}

void CSongState_Results::OnEnter(const char*) {
    ISongSessionHost& host = Host();
    SResultsSessionValues values;
    host.GetResultsSessionValues(values);
    // Leaving for the guide loads no menu system and posts no results events; m_bMenuSystem stays
    // false, which OnExit relies on. A named target takes precedence over leaving.
    if (!values.namedTarget && values.leaveToGuide) {
        host.OpenGuide();
        return;
    }
    m_bMenuSystem = host.LoadResultsMenuSystem(ChooseResultsFlow(DisplayHost::IsExternalDisplayActive(),
                                                                 host.GetUserInterfaceIdiom()));
    // A named target without a menu name falls back to the quickplay menu, so the name is never
    // null below.
    const char* menu = values.namedTarget && values.namedTargetMenu ? values.namedTargetMenu : kQuickplayResults;
    host.GiveResultsMenuData(menu, &m_setlist);
    char image[260];
    // Without a named target the background follows the current song's setlist and is set with a
    // null menu; with one, it belongs to the chosen menu. A missing name leaves the background
    // alone. The name \"Rock\", for example, gives a path ending in LiveQuickPlayResults/Rock.img,
    // and snprintf cuts paths that do not fit the buffer.
    if (!values.namedTarget) {
        if (const char* setlistName = host.FindCurrentSongSetlistName()) {
            std::snprintf(image, sizeof image, kBackgroundImage, setlistName);
            host.SetResultsBackground(nullptr, image);
        }
    } else if (values.backgroundSetlistName) {
        std::snprintf(image, sizeof image, kBackgroundImage, values.backgroundSetlistName);
        host.SetResultsBackground(menu, image);
    }
    host.AddInputSource(0);
    host.AddInputSource(1);
    host.RegisterMenuSystem(kMenuSystemName);
    if (CurrentGameType) CurrentGameType->ResetMarkers();
    const bool concert = IsConcertType();
    if (concert) host.GoToMenu(menu);
    if (CGamePlayers* players = CGamePlayers::Get()) {
        const bool guitar = players->GetRoleCount(kRoleGuitar) != 0;
        const bool vocals = players->GetRoleCount(kRoleVocals) != 0;
        // The pair is tested first, so at most one of the three events goes out. With neither role
        // present none is sent.
        if (guitar && vocals)
            Post(SongStateEvents::kResultsGuitarAndVocals);
        else if (vocals)
            Post(SongStateEvents::kResultsVocals);
        else if (guitar)
            Post(SongStateEvents::kResultsGuitar);
    }
    // Marked undone here and done in OnExit, so the concert type can tell that the results are
    // still showing.
    if (auto* type = ConcertType()) type->SetResultsDone(false);
    Post(SongStateEvents::kResultsEnter);
    Post(SongStateEvents::kCanIncreaseTrack);
}

// The song is over, so the game type gets its out-of-play update and the players none.
void CSongState_Results::Update(f32 step) { LoadingUpdate(step); }

// Overrides the base to leave out the covered test: the game is still drawn while the results are
// up.
void CSongState_Results::Render() {
    if (CurrentGameType) CurrentGameType->Render();
}

void CSongState_Results::OnExit(const char*) {
    ISongSessionHost& host = Host();
    host.UnregisterMenuSystem(kMenuSystemName);
    // Posted before the menu system is deleted, and only if one was loaded, so a visit that went
    // straight to the guide announces no results exit.
    if (m_bMenuSystem) Post(SongStateEvents::kResultsExit);
    if (auto* type = ConcertType()) type->SetResultsDone(true);
    if (m_bMenuSystem) host.DeleteResultsMenuSystem();
    m_bMenuSystem = false;
}

// ------------------------------------------------------------------ channel

void CSongState_NonePlaying::OnEnter(const char*) {
    Post(SongStateEvents::kNonePlayingEnter);
    Post(SongStateEvents::kCanIncreaseTrack);
    // Paired with the enable event in OnExit; a new way out of this state must send that one too.
    Post(SongStateEvents::kHUDDisable);
    if (CurrentGameType) CurrentGameType->ResetMarkers();
}

void CSongState_NonePlaying::Update(f32 step) {
    if (m_bCovered) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
}

void CSongState_NonePlaying::OnExit(const char*) {
    Post(SongStateEvents::kHUDEnable);
    Post(SongStateEvents::kNonePlayingExit);
}

CSongState_ChangingChannel::CSongState_ChangingChannel() : CSongState(kCoverAlways) {}

// Repeats part of the cleanup in OnExit, for a state destroyed in the middle of a change, and also
// releases the fade, which OnExit does not do.
CSongState_ChangingChannel::~CSongState_ChangingChannel() {
    Subscribe(false);
    Post(SongStateEvents::kSpinnerHide);
    Host().ReleaseChannelFade();
}

void CSongState_ChangingChannel::Subscribe(bool on) {
    SubscribeOne(on, m_bSubscribed, SongStateEvents::kChannelChangeAbort, this, &CSongState_ChangingChannel::OnAbort);
}

void CSongState_ChangingChannel::OnEnter(const char* previous) {
    ISongSessionHost& host = Host();
    host.SetBlockBits(kChannelChangeBlockBit, 0, true);
    PostAbortEvent(previous);
    Post(SongStateEvents::kTelemetryChannelChange);
    // Only a song that is really playing is ended; a slot in another play state is dealt with by
    // the track resets in Update.
    if (host.HasCurrentSlot() && host.GetCurrentTrackPlayState() == kPlayPlaying) host.EndSong();
    host.StartChannelFade();
    m_bFading = true;
    // Armed again on each entry, so that Update does its reset work once per change and an earlier
    // abort does not carry over.
    m_bResetPending = true;
    m_bAbort = false;
    CEventDataSpinnerShow spinner;
    spinner.m_szText = "STR_BUFFERING";
    PostPayload(SongStateEvents::kSpinnerShow, &spinner);
    Post(SongStateEvents::kChannelChangeRequested);
    CEventScheduledAssetChannelChanged changed;
    changed.m_iChannel = host.RequestScheduledChannel();
    changed.m_pChannelData = host.GetScheduleSelectorSchedule();
    PostPayload(SongStateEvents::kScheduledChannelChanged, &changed);
    host.ResetSetlist();
    // Undone by WakeAllPlayers in OnExit, but only if the change was not aborted.
    if (CGamePlayers* players = CGamePlayers::Get()) players->SendPlayersToSleep(0);
    Subscribe(true);
    host.InvokeIfAvailable(kMovie, kFadeOffPrompt);
}

void CSongState_ChangingChannel::Update(f32 step) {
    if (m_bCovered) return;
    LoadingUpdate(step);
    ISongSessionHost& host = Host();
    if (m_bFading) host.UpdateChannelFade(step);
    // The fade goes on after the reset is finished; the track work below does not.
    if (!m_bResetPending) return;
    // Empty track slots count as invalid, so a host without tracks needs only an idle file loader.
    bool allInvalid = true;
    for (u32 i = 0; i < ISongSessionHost::kTracks; ++i) {
        ISongSessionTrack* track = host.GetTrack(i);
        if (!track) continue;
        // Read once: the loading thread may move it between two reads.
        const i32 state = track->GetLoadState();
        if (state == kLoadUnloading) track->RestorePreviousPlayState();
        // A failed load stays failed until reset: waiting for it to let go
        // would hold the change for ever.
        const bool failed = state == kLoadMissingAudio || state == kLoadMissingArchive || state == kLoadMissingVideo;
        // The range test relies on the order of the load state values from kLoadBuffering to
        // kLoadReady; a state added between them is reset as well.
        if (state == kLoadUnloading || (state >= kLoadBuffering && state <= kLoadReady) || failed) track->Reset();
        // Reads the state afresh, since Reset may have changed it. A track that is invalid at once
        // does not cost another frame.
        if (track->GetLoadState() != kLoadInvalid) allInvalid = false;
    }
    // Both conditions are needed before the track ring is released: no track may still hold a load
    // and the file loader must be done. Otherwise the whole pass is repeated next frame.
    if (!host.IsFileLoaderIdle() || !allInvalid) return;
    m_bResetPending = false;
    host.ReleaseTrackRing();
    if (CGamePlayers* players = CGamePlayers::Get())
        for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s)
            if (CPlayer* p = players->GetPlayerChecked(s)) host.ResetPlayerPowers(p);
    Post(SongStateEvents::kChannelChangeResetCompleted);
}

void CSongState_ChangingChannel::Render() {
    if (m_bFading) Host().RenderChannelFade();
}

void CSongState_ChangingChannel::OnExit(const char*) {
    ISongSessionHost& host = Host();
    Subscribe(false);
    Post(SongStateEvents::kSpinnerHide);
    // After an abort no completion event is sent, the players are not woken here and the prompt is
    // not faded back in.
    if (!m_bAbort) {
        CEventDataChannelChangeCompleted completed;
        completed.m_iChannel = host.GetScheduleCurrentChannel();
        PostPayload(SongStateEvents::kChannelChangeCompleted, &completed);
        if (CGamePlayers* players = CGamePlayers::Get()) players->WakeAllPlayers();
        host.InvokeIfAvailable(kMovie, kFadeOnPrompt);
    }
    // Outside the abort test, because the bit set on entry must be cleared however the change
    // ended.
    host.SetBlockBits(kChannelChangeBlockBit, 0, false);
}

// Makes no request of its own: it keeps players, game type and pause running until another part of
// the session moves on.
void CSongState_ChannelUnavailable::Update(f32 step) {
    if (m_bCovered) return;
    PlayersUpdate(step);
    TypeUpdate(step);
    PauseUpdate(step);
}
