/*
 * Builds the game type chosen for a session and runs it through loading, play and teardown. A
 * pending index picks a row of a static table, the row's factory makes the object, a holder owns
 * it and a global pointer lets free functions query it. The guitar type adds players, solo
 * sections, punishment, count-in and HUD work to the base, and the channel types layer a streamed
 * session, prompts and dialogs over that. Game services are reached through an installable host
 * with a default object behind it, while events arrive through subscriptions that destructors
 * undo. Replacing a type has to delete the old one while the global still points at it, because
 * its destructor uses that to decide whether to release the HUD links.
 */
#include "game/session/game_types.h"

#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/event_callback.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/session/solo_sections.h"
#include "game/session/song_state_machine.h"
#include "storage/cloud/cloud_config.h"

#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_clock.h"
#include "game/services/persistent_records.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// The installed host is borrowed: nothing here deletes it, so it must stay alive until another
// pointer, or null, is installed.
std::atomic<IGameTypeHost*> g_pHost{nullptr};
IGameTypeHost g_noHost;

// Falls back to the default host object when none is installed, so callers can use the result
// without a null test. Code that must tell "no host" apart asks IGameTypeHost::Get() instead, as
// SetVocalUserToggle does.
IGameTypeHost& Host() {
    IGameTypeHost* h = g_pHost.load();
    return h ? *h : g_noHost;
}

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Posts an event without a payload, and drops it silently while the event manager is not
// initialised. Teardown code can therefore call this at any time.
void PostDefault(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

// Without a clock record this gives 0, so a time comparison such as the one in UpdatePunishment
// then runs against the start of the song.
f32 GameTimeWithOffset() {
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    return clock ? clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : 0.0f;
}

f32 GameTime() {
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    return clock ? clock->GetTime() : 0.0f;
}

// The payload's player; a payload of another class names slot 0.
CPlayer* PlayerOf(uptr payload) {
    const IObject* o = reinterpret_cast<const IObject*>(payload);
    // The class is checked before the cast, since a payload arrives as a bare integer. A null
    // payload also falls through to slot 0, so a handler that must ignore foreign payloads should
    // use PayloadAs, as OnPlayerDeactivated does.
    if (o && o->GetTypeInfo() && IsKindOf(o->GetTypeInfo(), CEventDataPlayer::s_TypeInfo.NameHash()))
        return ResolveHandle(*static_cast<const CEventDataPlayer*>(o));
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerChecked(0) : nullptr;
}

// The guitar slot (position in the guitar list) of a guitar player, or -1.
i32 GuitarSlotOf(const CPlayer* player) {
    // Null is accepted and gives -1, so a caller that has checked for slot >= 0 also knows that
    // the player exists.
    if (!player || !player->HasRole(kRoleGuitar)) return -1;
    const i32 slot = player->GetRoleIndex(kRoleGuitar);
    // The role index is bounded by kGuitarSlots because callers index m_apGuitarPlayers and
    // m_auPunishGem with the result.
    return slot >= 0 && slot < i32(CGameType_Guitar::kGuitarSlots) ? slot : -1;
}

CGameType_Base* MakeViredArozaz() { return new CGameType_ViredArozaz(); }
CGameType_Base* MakeQBTV() { return new CGameType_QBTV(); }
CGameType_Base* MakeDivudErovoz() { return new CGameType_DivudErovoz(); }

// A row's first value must equal its position. Find() indexes the array by position, while the
// created type remembers the row's own index and later looks its flags up with it.
const SGameTypeRow kRows[CGameTypeTable::kCount] = {
    {0, "VIREDAROZAZ", &MakeViredArozaz, {0, 1, 0}, 0},
    {1, "QBTV", &MakeQBTV, {1, 1, 1}, 0},
    {2, "DIVUDEROVOZ", &MakeDivudErovoz, {1, 1, 1}, 0},
};

// -1 means that no type is pending. TakePendingGameType moves the value on to g_iPrevious.
std::atomic<i32> g_iPending{-1};
std::atomic<i32> g_iPrevious{-1};

}  // namespace

// Borrowed pointer to the type in play; the CGameTypeHolder owns the object. It is null before the
// first creation, after the type's destructor has run, and when the pending index names no row.
CGameType_Base* CurrentGameType = nullptr;

i32 SongStates::GetCurrentIndex() {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    // A live song state machine outranks the host's own index. The same preference is used for the
    // state time in IsSongOver and for the running test in UpdateSoloSections.
    return machine ? machine->GetCurrentIndex() : Host().GetSongStateIndex();
}

IGameTypeHost* IGameTypeHost::Get() { return g_pHost.load(); }
void IGameTypeHost::Install(IGameTypeHost* host) { g_pHost.store(host); }

// The game types register with the rules unit (game/types/rules_unit.cpp).

// --------------------------------------------------------------------- base

CGameType_Base::CGameType_Base() {
    // The result is kept so that the destructor removes the listener only if it was really added.
    m_bCloudListening = CloudConfig::Main().AddListener(&m_cloud, CCloudConfigValues::kSection);
}

CGameType_Base::~CGameType_Base() {
    if (m_bCloudListening) CloudConfig::Main().RemoveListener(&m_cloud, CCloudConfigValues::kSection);
    // A type that is no longer current must leave the global and the HUD links alone, as both may
    // belong to its successor.
    if (CurrentGameType == this) {
        // The players' HUD-data receivers were linked for this type's
        // session; a newer type's session keeps its own.
        if (CGamePlayers* players = CGamePlayers::Get()) players->ReleaseHUDLinks();
        CurrentGameType = nullptr;
    }
    m_pShared.Reset();
    // The track data lives until this point, after the derived destructors have run, so those may
    // still use it.
    delete m_pTrackData;
    m_pTrackData = nullptr;
}

CGameponentDataTrack* CGameType_Base::CreateTrackData() {
    // Repeat calls return the same object, so asking twice neither leaks nor replaces data that
    // others already point to. The base destructor deletes it.
    if (m_pTrackData) return m_pTrackData;
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    m_pTrackData = new CGameponentDataTrack(SongDataEvents::kTrack);
    return m_pTrackData;
}

bool CGameType_Base::IsTrackLoaded() const { return m_pTrackData && m_pTrackData->m_iLoadState == kLoadReady; }

bool CGameType_Base::IsSongOver() const {
    // The song can end only in the lead-out state, and a type without track data or audio never
    // reports the end.
    if (SongStates::GetCurrentIndex() != SongStates::kLeadOut || !m_pTrackData) return false;
    const ITrackAudioObject* audio = m_pTrackData->GetAudioObject();
    if (!audio || !audio->HasReachedEnd()) return false;
    // With this flag clear, the end of the audio is enough. Otherwise the state time must also
    // reach the later of two end times: with 5.0 and 8.0, audio that finishes at 6.0 keeps the
    // song going until 8.0.
    if (m_auFlags[1] == 0) return true;
    const f32 end = m_fEndTime > m_pTrackData->m_fEndGameTime ? m_fEndTime : m_pTrackData->m_fEndGameTime;
    const CSongStateMachine* machine = CSongStateMachine::Get();
    return (machine ? machine->GetStateTime() : Host().GetSongTime()) >= end;
}

bool CGameType_Base::CurrentHasNoSetlist() { return CurrentGameType && CurrentGameType->HasNoSetlist(); }

void CGameType_Base::SetPlayerTable(const u32* values, u32 count) {
    // A null table counts as empty whatever count says, which keeps the copy below from reading
    // through it.
    if (!values) count = 0;
    m_uPlayerTableCount = count < kPlayerTableSize ? count : kPlayerTableSize;
    // Entries past the copied ones are zeroed, so a shorter table leaves nothing of a longer one
    // behind. Values beyond kPlayerTableSize are dropped.
    for (u32 i = 0; i < kPlayerTableSize; ++i) m_auPlayerTable[i] = i < m_uPlayerTableCount ? values[i] : 0;
}

void CGameType_Base::SetPersonalBest(u32 role, const SChordRecord* record) {
    // A role out of range is ignored. A null record clears the role's entry and its flag, so the
    // flag tells an absent best from one that holds default values.
    if (role >= kPersonalBestRoles) return;
    m_abPersonalBest[role] = record != nullptr;
    m_aPersonalBest[role] = record ? *record : SChordRecord{};
}

// ------------------------------------------------------------------- guitar

CGameType_Guitar::CGameType_Guitar() : m_fFarTime(FLT_MAX), m_fCountInReference(FLT_MAX), m_fFarTime2(FLT_MAX) {
    IGameTypeHost& host = Host();
    // These pointers come from the host and are not destroyed by this class, unlike the vocal
    // player, which is handed back to the host in the destructor. An entry may be null, which is
    // why the loops below test each one.
    for (u32 i = 0; i < kGuitarSlots; ++i) m_apGuitarPlayers[i] = host.GetGuitarPlayer(i);
    m_pVocal = host.CreateVocalPlayer();
    m_pFromHUD = new CGameponentPerPlayerBase(SongDataEvents::kFromHUD);
    if (CGameponentSet* set = CGameponentSet::GetCurrent()) {
        // A result of 0 means that the link was made. The group is remembered only then, so the
        // destructor never removes a link that was not added.
        if (Gameponent::LinkData(SongDataEvents::kFromHUD, m_pFromHUD, set->GetListenerGroup()) == 0)
            m_pFromHUDGroup = &set->GetListenerGroup();
    }
    CGemStream* streams[kGuitarSlots] = {host.GetGemStream(0), host.GetGemStream(1)};
    // Built after the guitar players have been fetched, because it is given their array.
    m_pSolo = new CSoloSections(m_apGuitarPlayers, streams);
    if (EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Subscribe(PlayerEvents::kChangedDifficulty,
                         EventDelegate(this, &CGameType_Guitar::OnPlayerChangedDifficulty));
        events.Subscribe(GameTypeEvents::kPlayerPunished, EventDelegate(this, &CGameType_Guitar::OnPlayerPunished));
        // The destructor unsubscribes by this flag, as the event manager may have become ready
        // only after construction.
        m_bSubscribed = true;
    }
}

CGameType_Guitar::~CGameType_Guitar() {
    if (m_bSubscribed && EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(PlayerEvents::kChangedDifficulty,
                           EventDelegate(this, &CGameType_Guitar::OnPlayerChangedDifficulty));
        events.Unsubscribe(GameTypeEvents::kPlayerPunished, EventDelegate(this, &CGameType_Guitar::OnPlayerPunished));
    }
    delete m_pSolo;
    m_pSolo = nullptr;
    // The link must not outlive the data it delivers into, while the group
    // it was added to still runs.
    CGameponentSet* set = CGameponentSet::GetCurrent();
    // The stored group is compared by address before it is used. If the current set has changed,
    // the old group may be gone, so the link is left alone rather than removed through a stale
    // pointer.
    if (m_pFromHUDGroup && set && &set->GetListenerGroup() == m_pFromHUDGroup)
        m_pFromHUDGroup->Remove(CGameponent_DataLink(SongDataEvents::kFromHUD,
                                                     EventDelegate(static_cast<CGameponent_Data*>(m_pFromHUD), &CGameponent_Data::Receive)));
    // Deleted after the link has been removed, since the link's delegate points at this object.
    delete m_pFromHUD;
    m_pFromHUD = nullptr;
    if (m_pVocal) Host().DestroyVocalPlayer(m_pVocal);
    m_pVocal = nullptr;
}

// Prepares the players for a song in a fixed order: each player's record, difficulty and host
// state first, then the HUD and the solo sections, and the event queues last. The queues are given
// m_pTrackData, so the track data should exist before this is called.
void CGameType_Guitar::PreparePlayers() {
    IGameTypeHost& host = Host();
    CGamePlayers* players = CGamePlayers::Get();
    if (players) {
        for (u32 n = 0; n < players->GetRoleCount(kRoleGuitar); ++n) {
            CPlayer* p = players->GetPlayerForRole(kRoleGuitar, n);
            if (!p) continue;
            // A grip value of 1 means left-handed. It is copied only to records that already have
            // a grip key, so records without one stay untouched.
            if (IPlayerRecord* record = host.GetPlayerRecord(p->GetUserID()); record && record->HasGripKey())
                record->SetLeftyGrip(p->GetGrip() == 1);
            if (p->IsActivated())
                if (auto* d = p->Find<CPlayerDataDifficulty>()) d->Update(GameTimeWithOffset());
            if (host.IsDynamicDifficultyOn()) host.EnableDynamicDifficulty(p->GetRoleIndex(kRoleGuitar));
            const i32 slot = GuitarSlotOf(p);
            // The host state is reset only for a player who maps to one of the fixed guitar slots.
            // A guitarist with a higher role index still gets the difficulty work above.
            if (slot >= 0 && m_apGuitarPlayers[slot]) host.ResetGuitarPlayer(m_apGuitarPlayers[slot]);
        }
        for (u32 n = 0; n < players->GetRoleCount(kRoleVocals); ++n)
            if (players->GetPlayerForRole(kRoleVocals, n) && m_pVocal) host.ResetVocalPlayer(m_pVocal);
    }
    host.ResetHUD();
    m_pSolo->Reset();
    for (CGuitarPlayerState* g : m_apGuitarPlayers)
        if (g) host.GiveEventQueues(g, m_pTrackData);
}

void CGameType_Guitar::StartVideo() {
    if (m_pTrackData && m_pTrackData->m_pVideo) m_pTrackData->m_pVideo->Start();
}

// Returns the type to its state before a song. The guitar players, vocal player and solo object
// are kept, and the track data is not released.
void CGameType_Guitar::Reset() {
    m_uState = 0;
    IGameTypeHost& host = Host();
    if (CGamePlayers* players = CGamePlayers::Get()) {
        // Two passes: every player is reset before the host-side states that belong to them, so
        // the second pass reads roles and slots as the resets left them.
        for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s)
            if (CPlayer* p = players->GetPlayerChecked(s)) p->Reset();
        for (i32 s = 0; s < i32(CGamePlayers::kSlots); ++s) {
            CPlayer* p = players->GetPlayerChecked(s);
            if (!p) continue;
            const i32 slot = GuitarSlotOf(p);
            if (slot >= 0 && m_apGuitarPlayers[slot]) host.ResetGuitarPlayer(m_apGuitarPlayers[slot]);
            if (p->HasRole(kRoleVocals) && m_pVocal) host.ResetVocalPlayer(m_pVocal);
        }
    }
    m_fFarTime = FLT_MAX;
    m_fFarTime2 = FLT_MAX;
    // A song started again (a restart skips the results, which clear them)
    // or the next song of a set list starts without the last one's punishment.
    for (u32& g : m_auPunishGem) g = 0;
    Clear();
    m_iLastBeat = -1;
    // Forgetting the last beat makes the next UpdateCountIn only record where it is. Otherwise the
    // jump back to the start would look like a new beat.
    m_bHasLastBeat = false;
}

void CGameType_Guitar::ResetMarkers() {
    Clear();
    for (u32& g : m_auPunishGem) g = 0;
}

bool CGameType_Guitar::IsTrackLoaded() const { return CGameType_Base::IsTrackLoaded(); }

bool CGameType_Guitar::IsLeadInComplete() const {
    const ITrackAudioObject* audio = m_pTrackData ? m_pTrackData->GetAudioObject() : nullptr;
    // Without track data or an audio object the lead-in counts as complete, so a caller waiting
    // for it is not held up by missing audio.
    return !audio || audio->IsLeadInComplete();
}

bool CGameType_Guitar::IsSongOver() const {
    // The guitar type adds a condition to the base rule: the track itself must also be marked
    // finished.
    return CGameType_Base::IsSongOver() && m_pTrackData && m_pTrackData->m_bTrackFinished;
}

void CGameType_Guitar::UpdateSoloSections(f32 step) {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    if (machine ? machine->IsSongRunning() : SongStates::IsSongRunning(Host().GetSongStateIndex()))
        m_pSolo->Update(step);
}

// Turns the gem recorded by OnPlayerPunished into a flag for each slot, worked out afresh on each
// call. With a gem at 12.0 the flag is off at 11.9 and on at 12.1, and it stays on until the gem
// is cleared or replaced.
void CGameType_Guitar::UpdatePunishment() {
    IGameTypeHost& host = Host();
    const f32 now = GameTimeWithOffset();
    for (u32 slot = 0; slot < kGuitarSlots; ++slot) {
        // Cleared first, so the flag also goes off when the slot has no gem (0) or the host finds
        // no time for it.
        host.SetPunishmentFlag(slot, false);
        f32 t = 0.0f;
        if (m_auPunishGem[slot] != 0 && host.GetGemTime(slot, m_auPunishGem[slot], t) && t < now)
            host.SetPunishmentFlag(slot, true);
    }
}

// Posts one event for each whole beat crossed in the last beats before the reference time. With
// the reference at beat 16 and a count-in of 4, the window opens at beat 12: moving from 11.9 to
// 12.1 changes the floor from 11 to 12 and posts, and later crossings post at 13, 14 and 15.
void CGameType_Guitar::UpdateCountIn() {
    const ITrackMarkup* markup = m_pTrackData ? m_pTrackData->m_pMarkup : nullptr;
    if (!markup) return;
    const f32 beat = markup->GetBeatAtTime(GameTime());
    const f32 reference = markup->GetBeatAtTime(m_fCountInReference);
    // Nothing is posted once the reference beat is reached. The negated form also returns when
    // either beat is not a number.
    if (!(beat < reference)) return;
    const i32 current = i32(std::floor(beat));
    // The first call after a reset has no earlier beat to compare with, so it records the beat
    // without posting, even inside the window.
    if (beat >= std::ceil(reference) - markup->GetCountInBeats() && m_bHasLastBeat && m_iLastBeat != current)
        PostDefault(GameTypeEvents::kCountInBeat);
    // Recorded before the window opens too. That way the step that enters the window is compared
    // with a real previous beat.
    m_iLastBeat = current;
    m_bHasLastBeat = true;
}

void CGameType_Guitar::Update(f32 step) {
    UpdateSoloSections(step);
    UpdatePunishment();
    UpdateCountIn();
    // The HUD is updated last, after this step's solo sections and punishment flags have been
    // settled.
    Host().UpdateHUD(step);
}

void CGameType_Guitar::Render() {
    // The solo sections are rendered even without a usable track; the video and the HUD need one.
    m_pSolo->Render();
    if (!m_pTrackData || m_pTrackData->m_iLoadState == kLoadInvalid) return;
    if (m_bVideoShown && m_pTrackData->m_pVideo) m_pTrackData->m_pVideo->Render();
    Host().RenderHUD();
}

void CGameType_Guitar::OnPlayerChangedDifficulty(u32, u32, u32, uptr payload) {
    CPlayer* p = PlayerOf(payload);
    // The payload may resolve to a player who is out or plays another role, and difficulty is
    // brought up to date here only for activated guitarists.
    if (!p || !p->HasRole(kRoleGuitar) || !p->IsActivated()) return;
    if (auto* d = p->Find<CPlayerDataDifficulty>()) d->Update(GameTimeWithOffset());
}

void CGameType_Guitar::OnPlayerPunished(u32, u32, u32, uptr payload) {
    CPlayer* p = PlayerOf(payload);
    const i32 slot = GuitarSlotOf(p);
    // This also covers a null player, for whom the slot is -1, so p can be used below.
    if (slot < 0) return;
    IGameTypeHost& host = Host();
    const u32 count = host.GetPunishmentCount(p);
    // Three cases: a count of 0 clears the gem, a count below the threshold leaves it as it was,
    // and a count at or above it picks a gem from the current time. With a threshold of 3, counts
    // 1 and 2 change nothing and 3 picks one.
    if (count == 0)
        m_auPunishGem[slot] = 0;
    else if (count >= host.GetPunishmentThreshold())
        m_auPunishGem[slot] = host.PickPunishGem(u32(slot), GameTimeWithOffset(), p->GetDifficulty(), count);
}

// ------------------------------------------------------------ channel types

bool CGameType_QBTV::HasNoSetlist() const { return !Host().ChannelHasSetlist(); }

void CGameType_QBTV::UpdateOutOfPlay(f32) {
    IGameTypeHost& host = Host();
    // An open or pending menu takes the input, so the quit request is not read behind it.
    if (host.AnyMenuOpenOrPending()) return;
    if (!m_bPrompt || !host.AnyGuitarHUDActive() || host.IsOverlayFlagSet()) return;
    // Player 0's handedness selects the control map, as the button that sets bit 0 can depend on
    // it.
    const bool lefty = CPlayerServices::Get().IsLeftyFlipActive(0) != 0;
    const u8 buttons = host.GetUIControlMap(lefty);
    const i32 action = host.GetPendingFrontEndAction();
    // The condition may hold on several steps in a row. ConfirmQuit copes with that by returning
    // while its dialog is still queued.
    if ((buttons & 1u) != 0 || action == 8) ConfirmQuit();
}

namespace {
constexpr f32 kChannelLoadStep = 0.016683333f;
constexpr f32 kChannelLoadTimeout = 60.0f;

void PostOnlineError(const char* title, const char* description) {
    if (!EventsReady()) return;
    CEventDataOnlineError e;
    e.m_iSource = 6;
    e.m_iCode = 0;
    e.m_iValueC = 3;
    e.m_iValueD = 2;
    e.m_szOptionKey.Assign(title);
    e.m_szDescriptionKey.Assign(description);
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, kEventArgPayload2));
}
}  // namespace

// Polling this drives the loading: each call below session state 3 advances the session by a fixed
// step, and the wait time grows although the method is const. It replaces the guitar type's test
// and does not look at the track data's load state.
bool CGameType_QBTV::IsTrackLoaded() const {
    IGameTypeHost& host = Host();
    if (host.GetChannelSessionState() < 3) host.AdvanceChannelSession(kChannelLoadStep);
    const bool loaded =
        host.GetChannelSessionState() == 3 && host.HasPrimaryUserPlayer() && !host.IsChannelLoadHeld();
    // Only time spent not loaded counts: the waiting state goes on checking
    // a loaded channel until the session moves play on.
    if (!loaded && host.IsDialogManagerIdle()) {
        m_fLoadingWait += kChannelLoadStep;
        // The wait is counted in calls, not real time. At about 0.0167 a call, 60 is reached after
        // roughly 3,600 calls that found the channel not loaded and the dialog manager idle.
        if (m_fLoadingWait >= kChannelLoadTimeout)
            PostOnlineError("STR_DIALOGOPTION_CONNECTION_ERROR", "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    }
    // This runs on each poll that finds the channel loaded, not just the first, so listeners must
    // accept the event more than once.
    if (loaded) {
        host.ReleaseSharedMediaPlayer();
        PostDefault("EVENT_QBTV_LOADED");
    }
    return loaded;
}

void CGameType_QBTV::LoadTrack() {
    CGameType_Guitar::LoadTrack();
    // Each load gets the full waiting time; without this, time spent on an earlier channel would
    // count towards the timeout.
    m_fLoadingWait = 0.0f;
}

void CGameType_QBTV::FadePrompt(bool on, i32 playerState) {
    // Fading on needs no players present and fading off needs exactly one, unless the state is 3,
    // which forces either. With two players present and another state, neither call reaches the
    // movie.
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 present = players ? players->GetPlayerCount() : 0;
    if (on) {
        if (playerState == 3 || present == 0) Host().InvokeChannelMovie("_root.fadeOnPrompt");
    } else if (playerState == 3 || present == 1) {
        Host().InvokeChannelMovie("_root.fadeOffPrompt");
    }
}

void CGameType_QBTV::CheckConnection() {
    IGameTypeHost& host = Host();
    // The latch keeps a lasting connection failure from posting on each update. SetState clears
    // it, so a new state can report again.
    if (host.UpdateConnectionStatus() != 2 || m_uDialogLatch) return;
    const char* title;
    const char* description;
    // The first match wins, so a refused account is reported as such even when the platform is
    // signed out as well.
    if (host.IsOnlineServiceRefused()) {
        title = "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE";
        description = "STR_DIALOGDESCRIPTION_PLAYER_BANNED";
    } else if (!host.IsPlatformSignedIn()) {
        title = "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE";
        description = "STR_DIALOGDESCRIPTION_NETWORK_LOST";
    } else if (!host.IsPlatformSignedIn()) {
        title = "STR_DIALOGOPTION_SIGNOUT";
        description = "PLT_STR_DIALOGDESCRIPTION_SIGNOUT";
    } else if (host.IsOnline()) {
        title = "STR_DIALOGOPTION_CONNECTION_ERROR";
        description = "STR_DIALOGDESCRIPTION_CONNECTION_ERROR_TRYAGAIN";
    } else {
        title = "STR_CONNECTIONERROR_TITLE";
        description = "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING";
    }
    // Set before posting, so a handler that leads back here does not raise a second dialog.
    m_uDialogLatch = 1;
    // The whole key: cut to 31 characters the first title would name no text.
    PostOnlineError(title, description);
}

void CGameType_QBTV::PreparePlayers() {
    CGameType_Guitar::PreparePlayers();
    // The settings are loaded before the delay is drawn, so the draw follows the new ones.
    m_tSocial.LoadSettings();
    m_tSocial.DrawDelay();
}

// One step of a channel: the connection and player slots first, then the session, then the guitar
// work. The guitar part is skipped while there is no current track slot, but the session and the
// social part still advance.
void CGameType_QBTV::Update(f32 step) {
    IGameTypeHost& host = Host();
    CheckConnection();
    host.SyncPlayerSetupSlot(1);
    host.SyncPlayerSetupSlot(2);
    // The latch limits this to one request; RequestLocalEndpoint sets it.
    if (host.GetOfflineModeValue() == 3 && host.DidOfflineStatusChange() && !m_uOfflineLatch) RequestLocalEndpoint();
    host.AdvanceChannelSession(step);
    if (host.HasCurrentTrackSlot()) CGameType_Guitar::Update(step);
    // These two are called for their effect on the cached values, and their results are dropped.
    // Anyone who asks again later in the step hears only of changes made since.
    HasScheduleChanged();
    HasChannelChanged();
    m_tSocial.Update(step, SongStates::GetCurrentIndex());
}

namespace {
constexpr const char* kHideJoinPrompt = "EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED";
constexpr const char* kShowJoinPrompt = "EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED";
constexpr const char* kAppearWindowEnter = "EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER";
constexpr const char* kVideoDisable = "EVENT_VIDEOLOD_VIDEO_DISABLE";

std::mutex g_endpointLock;
std::string g_endpoint = CGameType_QBTV::kDefaultLocalEndpoint;
}  // namespace

// Accepts a URL only if its scheme is http or https and its host is the local device. Scheme and
// host are compared exactly, so capital letters are refused. The port and path are not examined.
bool CGameType_QBTV::IsLoopbackEndpoint(const char* url) {
    if (!url) return false;
    std::string_view rest(url);
    const size_t scheme = rest.find("://");
    if (scheme == std::string_view::npos) return false;
    const std::string_view kind = rest.substr(0, scheme);
    if (kind != "http" && kind != "https") return false;
    rest.remove_prefix(scheme + 3);
    // find() gives npos, the largest value, when a character is absent. A URL without '@'
    // therefore passes, as does one whose '@' comes after the first slash, where it belongs to the
    // path.
    if (rest.find('@') < rest.find('/')) return false;  // user info could hide another host
    std::string_view host;
    // A bracketed host contains colons itself, so it is cut at the closing bracket instead of at
    // the first separator.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
    } else {
        const size_t end = rest.find_first_of(":/?#");
        host = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // Only a port, a path or the end may follow the host. This also refuses text stuck to a
    // closing bracket and a query placed directly after the host.
    if (!rest.empty() && rest.front() != ':' && rest.front() != '/') return false;
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8, written as four decimal parts.
    u32 parts = 0;
    size_t at = 0;
    // The bound includes host.size() so that an empty host or a trailing dot yields one more,
    // empty part, which is refused below. After a normal last part, at is size + 1 and the loop
    // ends.
    while (at <= host.size()) {
        const size_t dot = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, dot - at);
        // The limit of three digits keeps value at 999 or less, so the sum cannot overflow.
        if (part.empty() || part.size() > 3) return false;
        u32 value = 0;
        for (char ch : part) {
            if (ch < '0' || ch > '9') return false;
            value = value * 10 + u32(ch - '0');
        }
        // The first part must be 127 and each part at most 255. Parts 127, 0, 0 and 1 pass, while
        // a last part of 256 or a first part of 10 fails.
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        at = dot + 1;
    }
    // Short forms are refused: 127 and 1 alone make two parts.
    return parts == 4;
}

bool CGameType_QBTV::SetLocalEndpoint(const char* url) {
    // Null or empty text restores the default endpoint and counts as success. A refused URL
    // returns false and leaves the earlier endpoint in place.
    const bool reset = !url || !*url;
    // The offline stream stays on the device: another host is refused.
    if (!reset && !IsLoopbackEndpoint(url)) return false;
    std::lock_guard<std::mutex> guard(g_endpointLock);
    g_endpoint = reset ? kDefaultLocalEndpoint : url;
    return true;
}

const char* CGameType_QBTV::GetLocalEndpoint() {
    std::lock_guard<std::mutex> guard(g_endpointLock);
    return g_endpoint.c_str();
}

CGameType_QBTV::CGameType_QBTV() {
    {
        HeapManager* heaps = HeapManager::Instance();
        CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
        m_pDateTime = new CGameponentDateTimeData();
    }
    // The name is set before the data is linked under the same name.
    m_pDateTime->SetPublishName(kDateTimePublishName);
    if (CGameponentSet* set = CGameponentSet::GetCurrent())
        if (Gameponent::LinkData(kDateTimePublishName, m_pDateTime, set->GetListenerGroup()) == 0)
            m_pDateTimeGroup = &set->GetListenerGroup();
    m_pInventory = std::make_unique<InventoryUpdatedCallback>();
    m_pBankBalance = std::make_unique<BankBalanceUpdatedCallback>();
    // Leaves m_bSubscribedQBTV false, so the destructor will not unsubscribe handlers that were
    // never added. Anything needed without events must be set up above this line.
    if (!EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(kHideJoinPrompt, EventDelegate(this, &CGameType_QBTV::OnHideJoinPrompt));
    events.Subscribe(kShowJoinPrompt, EventDelegate(this, &CGameType_QBTV::OnShowJoinPrompt));
    events.Subscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CGameType_QBTV::OnPlayerDeactivated));
    events.Subscribe(PlayerEvents::kSongBegin, EventDelegate(this, &CGameType_QBTV::OnSongBegin));
    events.Subscribe(kAppearWindowEnter, EventDelegate(this, &CGameType_QBTV::OnAppearWindowEnter));
    if (Host().GetOfflineModeValue() == 3) {
        events.Subscribe(kVideoDisable, EventDelegate(this, &CGameType_QBTV::OnVideoDisable));
        // Remembered on its own because the offline mode is read only once here and may have
        // another value by the time of destruction.
        m_bVideoDisableSubscribed = true;
    }
    m_bSubscribedQBTV = true;
}

CGameType_QBTV::~CGameType_QBTV() {
    CGameponentSet* set = CGameponentSet::GetCurrent();
    // Same rule as for the guitar type's link: the group is used only if it is still the current
    // one, and the link goes before the data it delivers into.
    if (m_pDateTimeGroup && set && &set->GetListenerGroup() == m_pDateTimeGroup)
        m_pDateTimeGroup->Remove(CGameponent_DataLink(
            kDateTimePublishName, EventDelegate(static_cast<CGameponent_Data*>(m_pDateTime), &CGameponent_Data::Receive)));
    delete m_pDateTime;
    m_pDateTime = nullptr;
    // Called while the subscriptions still stand. It posts only if the prompt is up and the guide
    // is not open.
    DeactivateHeaderAndLegend(false);
    if (m_bSubscribedQBTV && EventsReady()) {
        EventManager& events = EventManager::Instance();
        if (m_bVideoDisableSubscribed)
            events.Unsubscribe(kVideoDisable, EventDelegate(this, &CGameType_QBTV::OnVideoDisable));
        // Once, while this type still hears it: the prompt goes with it.
        PostDefault(kHideJoinPrompt);
        events.Unsubscribe(kHideJoinPrompt, EventDelegate(this, &CGameType_QBTV::OnHideJoinPrompt));
        events.Unsubscribe(kShowJoinPrompt, EventDelegate(this, &CGameType_QBTV::OnShowJoinPrompt));
        events.Unsubscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CGameType_QBTV::OnPlayerDeactivated));
        events.Unsubscribe(PlayerEvents::kSongBegin, EventDelegate(this, &CGameType_QBTV::OnSongBegin));
        events.Unsubscribe(kAppearWindowEnter, EventDelegate(this, &CGameType_QBTV::OnAppearWindowEnter));
    }
    // Its answer would reach this type after it has gone.
    if (m_uQuitDialog) Host().CloseDialog(m_uQuitDialog);
    m_uQuitDialog = 0;
    Host().CloseStreamedContent();
    m_pInventory.reset();
    m_pBankBalance.reset();
}

void CGameType_QBTV::OnHideJoinPrompt(u32, u32, u32, uptr) {
    Host().InvokeChannelMovie("_root.hidePrompt");
    Host().OnJoinPromptHidden();
}

void CGameType_QBTV::OnShowJoinPrompt(u32, u32, u32, uptr) {
    Host().OnJoinPromptShown();
    Host().InvokeChannelMovieWith("_root.showPrompt", "STR_AUDIO_MUTED", "STR_PRESS_TO_CONTINUE");
}

void CGameType_QBTV::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    // Payloads of another class and players other than index 1 are ignored.
    if (!e || PlayerPayload::GetPlayerIndex(*e) != 1) return;
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* p = players ? players->GetPlayerChecked(1) : nullptr;
    if (p && p->HasRole(kRoleGuitar)) Host().ResetPlayerSetupSlot(1);
}

void CGameType_QBTV::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    // The second of the set list's two values, as the populator reads it.
    if (!e || e->m_iTrackValueB != -1) return;
    // A song that begins with this value at -1 takes the prompt down first and then passes the
    // primary player to the channel.
    DeactivateHeaderAndLegend(false);
    Host().HandPrimaryPlayerToChannel();
}

void CGameType_QBTV::OnAppearWindowEnter(u32, u32, u32, uptr) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    // The activated guitarists themselves: they need not sit in the first
    // slots (one in slot 1 beside a vocalist or a guitarist who is out).
    // Taken first, as an update's events may change the activated list.
    CPlayer* guitarists[CGamePlayers::kSlots] = {};
    u32 n = 0;
    // The second bound keeps n inside the local array whatever the activated count says.
    for (u32 i = 0; i < players->CountActivatedPlayers() && n < CGamePlayers::kSlots; ++i)
        if (CPlayer* p = players->GetActivatedPlayer(i); p && p->HasRole(kRoleGuitar)) guitarists[n++] = p;
    for (u32 i = 0; i < n; ++i)
        if (auto* d = guitarists[i]->Find<CPlayerDataDifficulty>()) d->Update(GameTimeWithOffset());
}

void CGameType_QBTV::OnVideoDisable(u32, u32, u32, uptr) { RequestLocalEndpoint(); }

void CGameType_QBTV::RequestLocalEndpoint() {
    Host().SetStreamedContentEndpoint(GetLocalEndpoint());
    // Stops Update from asking again. A video-disable event still sends the endpoint whether or
    // not the latch is set.
    m_uOfflineLatch = 1;
}

// The host is told about the player only when there is no setlist, but the movie call depends on
// the head count alone: one player present, or the value 3.
void CGameType_QBTV::FadeOffPrompt(i32 player) {
    IGameTypeHost& host = Host();
    if (HasNoSetlist()) host.OnPromptFadeOffPlayer(player);
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 present = players ? players->GetPlayerCount() : 0;
    if (player == 3 || present == 1) host.InvokeChannelMovie("_root.fadeOffPrompt");
}

void CGameType_QBTV::FadeOnPrompt(i32 player) {
    IGameTypeHost& host = Host();
    if (host.IsGuideIdle() && host.IsPromptPlayerWaiting(player)) host.OnPromptFadeOnPlayer(player);
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 present = players ? players->GetPlayerCount() : 0;
    if (player == 3 || present == 0) host.InvokeChannelMovie("_root.fadeOnPrompt");
}

void CGameType_QBTV::StartVideo() {
    CGameType_Guitar::StartVideo();
    // The video is started first; inside the guide the players are then put to sleep.
    if (Host().IsInGuide())
        if (CGamePlayers* players = CGamePlayers::Get()) players->SendPlayersToSleep(0);
}

void CGameType_QBTV::Render() {
    // The guitar picture needs a current track slot, but the channel session is rendered either
    // way, so it can show before a track exists.
    if (Host().HasCurrentTrackSlot()) CGameType_Guitar::Render();
    Host().RenderChannelSession();
}

bool CGameType_QBTV::HasScheduleChanged() {
    i32 schedule = 0;
    // Without a schedule the cached value stays. A sequence of 5, none, 5 therefore reports no
    // change at the end, while 5, none, 6 does.
    if (!Host().GetCurrentSchedule(schedule)) return false;
    const bool changed = schedule != m_iCachedSchedule;
    m_iCachedSchedule = schedule;
    return changed;
}

// Compares and remembers in one call, so a change is reported once: the values 4, 7, 7 give true
// at the first 7 and false at the second. Two callers would take changes from each other.
bool CGameType_QBTV::HasChannelChanged() {
    const i32 value = Host().GetSessionChannelValue();
    const bool changed = value != m_iCachedChannel;
    m_iCachedChannel = value;
    return changed;
}

bool CGameType_QBTV::HasSessionChanged() {
    const i32 value = Host().GetSessionValue();
    const bool changed = value != m_iCachedSession;
    m_iCachedSession = value;
    return changed;
}

void CGameType_QBTV::Reset() {
    CGameType_Guitar::Reset();
    m_tSocial.Reset();
}

void CGameType_QBTV::ConfirmQuit() {
    IGameTypeHost& host = Host();
    // Prevents a second dialog while the first is queued. An id whose dialog is no longer queued
    // does not block a new one.
    if (m_uQuitDialog && host.IsDialogQueued(m_uQuitDialog)) return;
    host.ConfirmQuit();
    SGameDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign("STR_CONFIRMQUIT_TITLE");
    request.message.Assign("STR_CONFIRMQUIT_MESSAGE");
    request.options[0] = kQuitToGuide;
    request.options[1] = kQuitCancel;
    request.optionCount = 2;
    // Cancel is preselected, so confirming without choosing keeps the player in the channel.
    request.defaultOption = kQuitCancel;
    // The answer is bound to this object, which is why the destructor closes a dialog that is
    // still open.
    request.answer = SGameDialogRequest::Answer(this, &CGameType_QBTV::OnQuitAnswer);
    m_uQuitDialog = host.ShowDialog(request);
}

void CGameType_QBTV::OnQuitAnswer(u32, u32 option) {
    IGameTypeHost& host = Host();
    // Cleared before acting on the answer, so the destructor does not close a finished dialog and
    // a new quit request can open another.
    m_uQuitDialog = 0;
    // Any option other than the guide counts as cancel, and the header and legend come back if the
    // prompt is still wanted and a guitar HUD is active.
    if (option == kQuitToGuide)
        host.OpenGuide(1);
    else if (m_bPrompt && host.AnyGuitarHUDActive())
        ActivateHeaderAndLegend();
}


void CGameType_QBTV::SetState(u32 value) {
    IGameTypeHost& host = Host();
    m_pSetlist = host.GetCurrentSetlist();
    m_uState = value;
    // The session record belongs to the state machine when there is one; otherwise the host keeps
    // the channel flag.
    if (CSongStateMachine* machine = CSongStateMachine::Get())
        machine->GetSessionRecord().m_uChannel = 1;
    else
        host.SetSessionChannelFlag(1);
    // The flag is set even when the overlay holds back the header and legend, as UpdateOutOfPlay
    // and a cancelled quit both depend on it.
    if (!m_bPrompt) m_bPrompt = true;
    if (!host.IsOverlayFlagSet()) ActivateHeaderAndLegend();
    const i32 state = host.QueryPortState(0);
    host.SetChannelPortFlag(state == 2 || state == 6 || state == 7);
    m_uDialogLatch = 0;
}

void CGameType_QBTV::ActivateHeaderAndLegend() {
    // Posts the two events without touching m_bPrompt; the callers set or check the flag first.
    if (!EventsReady()) return;
    CEventUILegendActivated legend;
    legend.m_uValueA = 0;
    legend.m_uValueB = 1;
    legend.m_tLegend.AddItem("2", "STR_BACK");
    EventManager::Instance().Post(CEventName("EVENT_UI_LEGEND_ACTIVATED"),
                                  SEventArg::Payload(&legend, kEventArgPayload2));
    CEventUIHeaderActivated header;
    EventManager::Instance().Post(CEventName("EVENT_UI_HEADER_ACTIVATED"),
                                  SEventArg::Payload(&header, kEventArgPayload2));
}

void CGameType_QBTV::DeactivateHeaderAndLegend(bool force) {
    // Despite the names, a true value does not take anything down: it marks the prompt as up and
    // posts nothing.
    if (force) {
        if (!m_bPrompt) m_bPrompt = true;
        return;
    }
    if (!m_bPrompt || Host().IsInGuide()) return;
    // Clearing the flag first makes the deactivation events go out once for each time the prompt
    // was up. The flag is cleared even if events are not ready.
    m_bPrompt = false;
    if (!EventsReady()) return;
    CEventUILegendDeactivated legend;
    legend.m_auValues[0] = 0;
    legend.m_auValues[1] = 0;
    legend.m_auValues[2] = 1;
    EventManager::Instance().Post(CEventName("EVENT_UI_LEGEND_DEACTIVATED"),
                                  SEventArg::Payload(&legend, kEventArgPayload2));
    PostDefault("EVENT_UI_HEADER_DEACTIVATED");
}

void CGameType_DivudErovoz::SetState(u32 value) {
    CGameType_QBTV::SetState(value);
    m_uThird = 0;
}

void CGameType_DivudErovoz::Reset() {
    CGameType_QBTV::Reset();
    m_uFirst = 0;
    m_uByte = 255;
    m_uThird = 0;
}

// -------------------------------------------------------------------- table

const SGameTypeRow* CGameTypeTable::Rows() { return kRows; }
const SGameTypeRow* CGameTypeTable::Find(i32 index) {
    // The sign is tested before the cast, so -1, the value for "nothing pending", gives null
    // rather than a huge index.
    return index >= 0 && u32(index) < kCount ? &kRows[index] : nullptr;
}

CGameTypeHolder::~CGameTypeHolder() { Clear(); }

void CGameTypeHolder::Clear() {
    // Runs each type's destructor while CurrentGameType may still point at it; that destructor
    // then releases the HUD links and clears the global.
    for (u32 i = 0; i < m_uCount; ++i) {
        delete m_apTypes[i];
        m_apTypes[i] = nullptr;
    }
    m_uCount = 0;
}

bool CGameTypeHolder::Add(CGameType_Base* type) {
    // On success the holder owns the type and will delete it. On false the caller still owns it.
    if (!type || m_uCount >= kCapacity) return false;
    m_apTypes[m_uCount++] = type;
    return true;
}

void CGameTypeHolder::PreparePlayers() {
    for (u32 i = 0; i < m_uCount; ++i) m_apTypes[i]->PreparePlayers();
}
void CGameTypeHolder::Reset() {
    // Resets the held types in the order they were added and frees none of them; Clear does that.
    for (u32 i = 0; i < m_uCount; ++i) m_apTypes[i]->Reset();
}
void CGameTypeHolder::Restart() {
    for (u32 i = 0; i < m_uCount; ++i) m_apTypes[i]->Restart();
}
void CGameTypeHolder::LeadInSecondStep() {
    for (u32 i = 0; i < m_uCount; ++i) m_apTypes[i]->LeadInSecondStep();
}
void CGameTypeHolder::LoadTrack() {
    for (u32 i = 0; i < m_uCount; ++i) m_apTypes[i]->LoadTrack();
}

// Kept in the configuration too, which the next song state machine reads:
// otherwise its configured type would replace the one just chosen.
void SetPendingGameType(i32 index) {
    // -1 is ignored, so a pending choice cannot be withdrawn through this function.
    if (index == -1) return;
    g_iPending.store(index);
    if (CGameConfig* config = GameConfig::Get()) config->GameTypeToActivate = index;
}
i32 GetPendingGameType() { return g_iPending.load(); }
i32 GetPreviousGameType() { return g_iPrevious.load(); }
// The exchange takes the pending index and leaves -1 in one step. With 1 pending, previous becomes
// 1; a second call with nothing new pending makes previous -1.
void TakePendingGameType() { g_iPrevious.store(g_iPending.exchange(-1)); }

// Replaces the held type with one built from the pending index. The index is read but not
// consumed, so TakePendingGameType has to be called separately.
void CreatePendingGameType(CGameTypeHolder& holder, void* owner) {
    if (CGameTypeHUDSettings* settings = GameTypeHUDSettings::Create()) settings->Load(CGameTypeHUDSettings::kPath);
    // Must come before CurrentGameType is set to null below. With the global already null, the old
    // type's destructor would not see itself as current and would skip releasing the HUD links.
    holder.Clear();
    holder.SetOwner(owner);
    CurrentGameType = nullptr;
    const SGameTypeRow* row = CGameTypeTable::Find(g_iPending.load());
    // An unknown or absent index leaves the holder empty and CurrentGameType null, which the query
    // functions below allow for.
    if (!row) return;
    CGameType_Base* type = row->factory();
    type->SetTypeIndex(row->index);
    holder.Add(type);
    // The type has its index and owner by now, but CurrentGameType is still null during this call,
    // so code run from it cannot find the type through the global.
    type->OnCreated();
    CurrentGameType = type;
}

const SGameTypeRow* GetGameTypeTable() { return CGameTypeTable::Rows(); }

u8 GetGameTypeFlag(i32 index) {
    const SGameTypeRow* row = CGameTypeTable::Find(index);
    return row ? row->flags[0] : 0;
}

bool IsViredArozazGameType() { return CurrentGameType && CurrentGameType->GetTypeIndex() == 0; }
// Goes by the first flag of the type's row: 0 for row 0, 1 for rows 1 and 2. It is also registered
// as a query during static initialisation, so it has to answer false while no type exists.
bool IsQBTVGameType() { return CurrentGameType && GetGameTypeFlag(CurrentGameType->GetTypeIndex()) != 0; }

namespace {
// The game-data block's channel-session record asks through this.
const bool g_channelQueryInstalled = (CPersistentQBTVSessionData::SetChannelTypeQuery(&IsQBTVGameType), true);
}  // namespace
bool HasChannelGameType() { return CurrentGameType && CurrentGameType->GetTypeIndex() != 0; }
bool IsChannelIdleOutsideGuide() {
    // The first test also guards the pointer, since it fails when there is no current type.
    return HasChannelGameType() && CurrentGameType->HasNoSetlist() && !Host().IsInGuide();
}
// True as well when no game type exists, because the setlist query answers false for a null type.
bool IsGameplayActive() { return !CGameType_Base::CurrentHasNoSetlist(); }

// ------------------------------------------------------------ player options

void TogglePlayerHandedness(CPlayer* player) { SetPlayerHandedness(player, player && player->GetGrip() != 1 ? 1 : 0); }

void SetPlayerHandedness(CPlayer* player, i32 value) {
    IGameTypeHost& host = Host();
    CPlayerServices& services = CPlayerServices::Get();
    if (!player) {
        // With no player, value is not used: the flip active for player 0 is inverted and saved.
        // From off it turns on, and from on it turns off.
        const bool lefty = services.IsLeftyFlipActive(0) == 0;
        host.SetSavedLeftyFlip(0, lefty);
        if (IPlayerRecord* record = host.GetPlayerRecordAt(0))
            record->SetPeripheralLefty(services.IsLeftyFlipActive(0) != 0);
    } else {
        const i32 index = player->GetPlayerIndex();
        if (IPlayerRecord* record = host.GetPlayerRecordAt(index)) record->SetPeripheralLefty(value != 0);
        host.SetSavedLeftyFlip(index, value != 0);
        // The record, the saved option and the grip are all updated before the event below, so a
        // listener that reads them gets the new handedness.
        player->SetGrip(value);
    }
    if (EventsReady()) {
        // The event is posted for the null case too, so a listener may receive a payload that was
        // built without a player.
        CEventDataPlayer payload(-1, player);
        EventManager::Instance().Post(CEventName(PlayerEvents::kHandednessUpdated), SEventArg::Payload(&payload));
    }
}

void SetVocalUserToggle(i32 request) {
    IGameTypeHost* host = IGameTypeHost::Get();
    // The option lives with the game: without it there is nothing to flip.
    if (request != 1 || !host) return;
    // The event is chosen from the value the host returns after the flip, so listeners are told
    // the new setting.
    const bool on = host->ToggleVocalsOption();
    PostDefault(on ? GameTypeEvents::kVocalToggleEnabled : GameTypeEvents::kVocalToggleDisabled);
}
