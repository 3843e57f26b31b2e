/*
 * Turns game, track and HUD events into per-frame state for the HUD and the audio. One component
 * collects highway events into per-player records and publishes them as a data object that
 * consumers copy; another plays a song's timed audio-control events; a third works out from the
 * gem range when the guitar and vocal HUDs are on screen and when notes are hidden. The event
 * handlers mostly store state, and the Update methods compare it with the game time and act on
 * changes. Song begin is the pivot: it selects the audio queue and sets or clears the HUD windows.
 * Track event queues are held by plain pointer throughout, so their owner has to keep them alive
 * while they are in use.
 */
#include "game/session/hud_gameponents.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/hud_common_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/hud_access.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/track/track_events.h"
#include "game/util/event_table.h"

#include <atomic>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
namespace {
// Checked before subscribing or posting, since these components can be built or destroyed while
// the event manager is not initialised.
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// One table serves both directions: the delegate is rebuilt from the object and the row's method,
// so the rows must be the same for subscribing and unsubscribing.
template <class T>
void SubscribeTable(T* self, const std::pair<const char*, void (T::*)(u32, u32, u32, uptr)>* rows, size_t n, bool on) {
    EventManager& e = EventManager::Instance();
    for (size_t i = 0; i < n; ++i) {
        const EventDelegate d(self, rows[i].second);
        if (on)
            e.Subscribe(rows[i].first, d);
        else
            e.Unsubscribe(rows[i].first, d);
    }
}

// The position of the slot in the players' Guitar list, -1 when absent.
i32 GuitarPosition(i32 slot) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return -1;
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    const u32 count = players->GetRoleCount(kRoleGuitar);
    for (u32 i = 0; i < count; ++i)
        if (i32(list[i]) == slot) return i32(i);
    return -1;
}

// The last values given to the setters further down, kept even while no HUD system exists so that
// the getters can still answer.
std::atomic<u32> g_notesHidden[2] = {0, 0};
std::atomic<u32> g_guitarInWindow{0};
}  // namespace

// ---- from-HUD data ----

void CHUDToGameGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    // The payload is read as the address of an IObject, so a sender has to pass exactly that base
    // pointer for the cast below to work.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !payload) return;
    // Only this class carries the records: another data object published
    // under the name is not copied from.
    const auto* other = dynamic_cast<const CHUDToGameGameponentData*>(reinterpret_cast<const IObject*>(payload));
    if (!other || other == this) return;
    for (u32 i = 0; i < kPlayers; ++i) players[i] = other->players[i];
    touchPauseRequested = other->touchPauseRequested;
}

u32 CHUDToGameGameponentData::Reset() {
    for (SHUDPlayerHighwayState& s : players) s = SHUDPlayerHighwayState();
    touchPauseRequested = 0;
    return 0;
}

CHUDToGameGameponent::CHUDToGameGameponent() { Subscribe(true); }

CHUDToGameGameponent::~CHUDToGameGameponent() { Subscribe(false); }

void CHUDToGameGameponent::Subscribe(bool on) {
    // When the event manager is not ready the flag stays as it was, so a later call with the same
    // argument can still do the work.
    if (on == m_bSubscribed || !EventsReady()) return;
    using Self = CHUDToGameGameponent;
    // Shown and hidden share one handler because the payload itself says which of the two it is;
    // the two render slot events likewise carry the whole map.
    static const std::pair<const char*, void (Self::*)(u32, u32, u32, uptr)> rows[] = {
        {"EVENT_HUD_GUITAR_HIGHWAY_SHOWN", &Self::OnHighwayVisibility},
        {"EVENT_HUD_GUITAR_HIGHWAY_HIDDEN", &Self::OnHighwayVisibility},
        {"EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED", &Self::OnHighwayView},
        {"EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED", &Self::OnRenderSlots},
        {"EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED", &Self::OnRenderSlots},
        {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED", &Self::OnEnterStarted},
        {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE", &Self::OnEnterComplete},
        {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED", &Self::OnExitStarted},
        {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_COMPLETE", &Self::OnExitComplete},
        {"EVENT_HUD_TOUCH_POSITIONS_UPDATED", &Self::OnTouchPositions},
        {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &Self::OnChannelChangeCompleted},
        {"EVENT_HUD_TOUCH_PAUSE_REQUESTED", &Self::OnTouchPauseRequested},
        {"EVENT_HUD_TOUCH_PAUSE_COMPLETED", &Self::OnTouchPauseCompleted},
        {"EVENT_SONG_BEGIN", &Self::OnSongBegin},
    };
    SubscribeTable(this, rows, std::size(rows), on);
    m_bSubscribed = on;
}

u32 CHUDToGameGameponent::Initialise(IAllocPool* heap) {
    const u32 r = CGameponent_Base::Initialise(heap);
    // A nonzero base result is passed on as the failure, and m_pOutput is not touched in that
    // case.
    if (r) return r;
    m_data.SetPublishName(CHUDToGameGameponentData::kPublishName);
    return m_pOutput->Add(&m_data);
}

// The delegate refers to the consumer by address, so the consumer must outlive the link held in
// the group.
u32 CHUDToGameGameponent::LinkFromHUDData(CHUDToGameGameponentData& consumer, CEventListenerGroup& group) {
    return group.Add(CGameponent_DataLink(CHUDToGameGameponentData::kPublishName,
                                          EventDelegate(&consumer, &CHUDToGameGameponentData::Receive)));
}

// Finds the record for the player index that the player payloads have in common; callers check
// their own payload type beforehand. Null means a wrong payload or an index outside the records,
// and the handlers then change nothing.
SHUDPlayerHighwayState* CHUDToGameGameponent::Record(u32 kind, uptr value, i32* player) {
    const CEventDataPlayer* e = PayloadAs<CEventDataPlayer>(kind, value);
    if (!e) return nullptr;
    const i32 p = e->m_iPlayerIndex;
    // An index from the payload is used only inside the three records.
    if (p < 0 || p >= i32(CHUDToGameGameponentData::kPlayers)) return nullptr;
    if (player) *player = p;
    return &m_data.players[p];
}

void CHUDToGameGameponent::OnHighwayVisibility(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerHighwayVisibility>(kind, value);
    if (SHUDPlayerHighwayState* s = e ? Record(kind, value) : nullptr) s->highwayVisible = e->m_bVisible ? 1 : 0;
}

void CHUDToGameGameponent::OnHighwayView(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerHighwayViewData>(kind, value);
    SHUDPlayerHighwayState* s = e ? Record(kind, value) : nullptr;
    if (!s) return;
    s->viewStart = e->m_fWindowStart;
    s->viewEnd = e->m_fWindowEnd;
    s->timeAhead = e->m_fLookAheadTime;
    s->timeBehind = e->m_fLookBehindTime;
}

// The map runs from render slot to guitar position, so it is searched backwards for each player.
// With a Guitar list of {2, 0} and slots {1, 0}, player 2 is at position 0, found in slot 1, and
// player 0 is at position 1, found in slot 0.
void CHUDToGameGameponent::OnRenderSlots(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, value);
    if (!e) return;
    // The payload's count is clamped to the array size before it bounds the search.
    const u32 count = e->m_uCount < CEventDataGuitarRoleRenderSlotMap::kSlots ? e->m_uCount
                                                                              : CEventDataGuitarRoleRenderSlotMap::kSlots;
    for (i32 p = 0; p < i32(CHUDToGameGameponentData::kPlayers); ++p) {
        const i32 k = GuitarPosition(p);
        // A player without the guitar role keeps the render slot it had; a guitarist missing from
        // the map gets -1.
        if (k < 0) continue;
        i32 slot = -1;
        for (u32 s = 0; s < count && slot < 0; ++s)
            if (i32(e->m_auRenderSlots[s]) == k) slot = i32(s);
        m_data.players[p].renderSlot = slot;
    }
}

// Shared by the four enter and exit handlers. The starts pass a sound name, its %s still unfilled,
// and the completions pass null.
void CHUDToGameGameponent::SetTransition(u32 kind, uptr value, u32 transition, const char* sound) {
    if (!PayloadAs<CEventDataGuitarPlayer>(kind, value)) return;
    i32 p = -1;
    SHUDPlayerHighwayState* s = Record(kind, value, &p);
    if (!s) return;
    s->transition = transition;
    if (sound) {
        // The sound goes by guitar position, not by player index. A player who is not in the
        // Guitar list still gets the transition recorded, only without a sound.
        const i32 k = GuitarPosition(p);
        if (k >= 0) PlayHighwaySound(u32(k), sound);
    }
}

void CHUDToGameGameponent::OnEnterStarted(u32, u32 kind, u32, uptr value) {
    SetTransition(kind, value, SHUDPlayerHighwayState::kEntering, "Highway_%s_Appear");
}
void CHUDToGameGameponent::OnEnterComplete(u32, u32 kind, u32, uptr value) {
    SetTransition(kind, value, SHUDPlayerHighwayState::kEntered, nullptr);
}
void CHUDToGameGameponent::OnExitStarted(u32, u32 kind, u32, uptr value) {
    SetTransition(kind, value, SHUDPlayerHighwayState::kExiting, "Highway_%s_Disappear");
}
void CHUDToGameGameponent::OnExitComplete(u32, u32 kind, u32, uptr value) {
    SetTransition(kind, value, SHUDPlayerHighwayState::kExited, nullptr);
}

void CHUDToGameGameponent::OnTouchPositions(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataTouchRegionPosition>(kind, value);
    SHUDPlayerHighwayState* s = e ? Record(kind, value) : nullptr;
    // A region index outside the five records is refused.
    if (!s || e->m_iRegionIndex < 0 || e->m_iRegionIndex >= i32(SHUDPlayerHighwayState::kTouchRegions)) return;
    s->touchRegions[e->m_iRegionIndex] = SFloat4{{e->m_fX, e->m_fY, e->m_fWidth, e->m_fScale}};
}

// Puts every highway straight into the exited state, without the disappear sound. The arguments
// are ignored, which lets OnSongBegin call it with zeros.
void CHUDToGameGameponent::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    for (SHUDPlayerHighwayState& s : m_data.players) s.transition = SHUDPlayerHighwayState::kExited;
}

void CHUDToGameGameponent::OnTouchPauseRequested(u32, u32 kind, u32, uptr value) {
    if (PayloadAs<CEventDataTouchPauseRequest>(kind, value)) m_data.touchPauseRequested = 1;
}

void CHUDToGameGameponent::OnTouchPauseCompleted(u32, u32 kind, u32, uptr value) {
    if (PayloadAs<CEventDataTouchPauseComplete>(kind, value)) m_data.touchPauseRequested = 0;
}

void CHUDToGameGameponent::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    // Only a song that is not a stage song resets the transitions; for a stage song the highways
    // keep the state their own events gave them.
    if (e && !e->m_bStageSong) OnChannelChangeCompleted(0, 0, 0, 0);
}

// ---- audio control ----

CAudioControlGameponent::CAudioControlGameponent() { Subscribe(true); }

CAudioControlGameponent::~CAudioControlGameponent() { Subscribe(false); }

void CAudioControlGameponent::Subscribe(bool on) {
    using Self = CAudioControlGameponent;
    static const SEventHandler<Self> table[] = {
        {"EVENT_TRACK_POST_MARKUP_LOADED", &Self::OnPostMarkupLoaded},
        {"EVENT_SONG_BEGIN", &Self::OnSongBegin},
        {"EVENT_SONG_END", &Self::OnSongEnd},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

// Files the loaded queue under its slot and, outside a song, makes it current at once. A load
// without queues stores null, which clears what the slot held before.
void CAudioControlGameponent::OnPostMarkupLoaded(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataPostMarkupLoaded>(kind, value);
    if (!e) return;
    // The markup entry is cast without a type check, so the sender must put a CTrackEventQueues
    // first in the array.
    const auto* queues = static_cast<const CTrackEventQueues*>(e->m_apMarkup[0]);
    const std::vector<STrackEvent>* queue = queues ? &queues->Queue(CTrackEventQueues::kAudioControl) : nullptr;
    // A value outside the slots is not filed, but its queue can still become the current one
    // below.
    if (e->m_iMarkupValue >= 0 && u32(e->m_iMarkupValue) < kSlots) m_apSlotQueues[e->m_iMarkupValue] = queue;
    // A song in play keeps its own events; the loaded ones wait for theirs.
    if (m_bInSong) return;
    m_pQueue = queue;
    // The index names the last event taken; -1 means none, so Update starts with event 0.
    m_iIndex = -1;
}

void CAudioControlGameponent::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!e) return;
    // Set before the slot is checked: even a song with a slot out of range keeps its current queue
    // from being replaced by a load that arrives during play.
    m_bInSong = true;
    const i32 slot = e->m_iSessionValue;
    if (slot < 0 || u32(slot) >= kSlots) return;
    // A song whose charts never loaded has no events of its own; the song
    // before's queue belongs to a track that may be loading again.
    m_pQueue = m_apSlotQueues[slot];
    m_iIndex = -1;
}

// The current queue is left in place, so Update goes on with its remaining events until another
// load or song begin replaces it.
void CAudioControlGameponent::OnSongEnd(u32, u32, u32, uptr) { m_bInSong = false; }

// Sets the parameter back to 0. If that succeeds the answer is 0 whatever the base call returned;
// the base result comes through only when the parameter could not be set.
u32 CAudioControlGameponent::ResetParameter(u32 baseResult) {
    return SetGlobalAudioParameter(kParameter, 0.0f) ? 0u : baseResult;
}

// The base call is the argument, so it has finished before the parameter is reset.
u32 CAudioControlGameponent::Initialise(IAllocPool* heap) { return ResetParameter(CGameponent_Base::Initialise(heap)); }

u32 CAudioControlGameponent::ResetDataStreams() { return ResetParameter(CGameponent_Base::ResetDataStreams()); }

// Takes at most one event per call, in queue order. With events at 1.0, 1.2 and 1.3 and a game
// time of 1.5, three updates are needed to catch up. An event that is not yet due holds back those
// behind it, so the queue has to be sorted by time.
u32 CAudioControlGameponent::Update(f32) {
    if (!m_pQueue) return 0;
    const i32 next = m_iIndex + 1;
    if (next >= i32(m_pQueue->size())) return 0;
    const STrackEvent& e = (*m_pQueue)[size_t(next)];
    const f32 t = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    if (t < e.time) return 0;
    // Advanced before the id is looked at, so an event of another kind is used up and cannot block
    // the queue.
    m_iIndex = next;
    // Only the low 11 bits of the id tell the kind of event.
    if ((e.id & 0x7FFu) != kAudioControlId) return 1;
    return SetGlobalAudioParameter(kParameter, f32(e.value)) ? 0u : 1u;
}

// ---- movie ----

CScaleformGameponent::~CScaleformGameponent() {
    // The game or its UI may not exist at this point, and an empty name means there is no movie to
    // unload.
    CGame* game = CGame::GetInstance();
    IGameUI* ui = game ? game->GetGameUI() : nullptr;
    if (ui && !m_szMovie.IsEmpty()) ui->UnloadMovie(m_szMovie.c_str());
}

// ---- menu system ----

u32 CMenuSystemGameponent::Update(f32 frameTime) {
    const u32 r = CGameponent_Base::Update(frameTime);
    if (m_pMenuSystem) {
        // Updated before it is rendered, so the frame draws the state it has just computed. The
        // base result is returned either way.
        m_pMenuSystem->Update(frameTime);
        m_pMenuSystem->Render();
    }
    return r;
}

// ---- visibility ----

// The HUD system takes the values as its per-role suppression and its
// HUD-shown inputs, when one exists.
void HUDSetNotesHidden(u32 position, bool hidden) {
    // There is storage for two guitar positions; others are ignored here and read as not hidden.
    if (position >= 2) return;
    g_notesHidden[position].store(hidden ? 1u : 0u);
    if (HUDAccess::GetHUDSystem()) HUDAccess::SetRoleValue(position, hidden ? 1u : 0u);
}
bool HUDGetNotesHidden(u32 position) { return position < 2 && g_notesHidden[position].load() != 0; }
void HUDSetGuitarInWindow(bool inWindow) {
    g_guitarInWindow.store(inWindow ? 1u : 0u);
    if (HUDAccess::GetHUDSystem()) HUDAccess::SetSharedValue(inWindow ? 1u : 0u);
}
bool HUDGetGuitarInWindow() { return g_guitarInWindow.load() != 0; }

// The time record may be null: Update then uses the global one.
CHUDVisibilityGameponent::CHUDVisibilityGameponent(CGameTimeRecord* time) : m_pTime(time) { Subscribe(true); }

CHUDVisibilityGameponent::~CHUDVisibilityGameponent() { Subscribe(false); }

void CHUDVisibilityGameponent::Subscribe(bool on) {
    if (on == m_bSubscribed || !EventsReady()) return;
    using Self = CHUDVisibilityGameponent;
    static const std::pair<const char*, void (Self::*)(u32, u32, u32, uptr)> rows[] = {
        {"EVENT_SONG_BEGIN", &Self::OnSongBegin},
        {"EVENT_STATE_LEADIN_ENTER", &Self::OnLeadInEnter},
        {"EVENT_GAMEPLAY_RESET_HUD_VISIBILITY_TIME", &Self::OnResetVisibilityTime},
        {"EVENT_VOCAL_MARKUP_AVAILABLE", &Self::OnVocalMarkupAvailable},
        {"EVENT_VOCAL_MARKUP_UNAVAILABLE", &Self::OnVocalMarkupUnavailable},
        {"EVENT_VOCALIST_CHANGED", &Self::OnVocalistChanged},
    };
    SubscribeTable(this, rows, std::size(rows), on);
    m_bSubscribed = on;
}

// FLT_MAX as the appear time keeps a window closed, because no game time reaches it. The in-window
// flags drop without an exit event, so a caller that wants listeners told has to post it first.
void CHUDVisibilityGameponent::ClearState() {
    m_pHideNotes = nullptr;
    m_fGuitarAppear = m_fGuitarDisappear = m_fVocalAppear = m_fVocalDisappear = FLT_MAX;
    m_uGuitarInWindow = m_uVocalInWindow = 0;
    m_auNotesHidden[0] = m_auNotesHidden[1] = 0;
}

u32 CHUDVisibilityGameponent::ResetDataStreams() {
    const u32 r = CGameponent_Base::ResetDataStreams();
    ClearState();
    return r;
}

void CHUDVisibilityGameponent::PostAppear(const char* name, bool value) {
    if (!EventsReady()) return;
    CEventDataHUDAppear e;
    e.m_bEntered = value;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e, kEventArgPayload2));
}

// Translates a guitar position into the player index the event carries: with a Guitar list of {2,
// 0}, position 0 is posted as player 2, guitar index 0. Nothing is posted for a position nobody
// holds.
void CHUDVisibilityGameponent::PostHideNote(const char* name, u32 position) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!EventsReady() || !players || position >= players->GetRoleCount(kRoleGuitar)) return;
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = i32(players->GetRoleList(kRoleGuitar)[position]);
    e.m_pPlayer = nullptr;
    e.m_iGuitarIndex = i32(position);
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e, kEventArgPayload));
}

void CHUDVisibilityGameponent::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!e) return;
    // Only a stage song with a known gem range gets windows; other songs leave both closed.
    if (e->m_pGemRange && e->m_bStageSong) {
        ClearState();
        const SGemRangeInfo& g = *e->m_pGemRange;
        // With a first gem at 5 s, a last gem at 100 s, a lead-in of 2 and a lead-out of 3, the
        // guitar window runs from 3 s to 103 s.
        m_fGuitarAppear = g.firstGem - m_tuning.GuitarHighwayLeadIn;
        m_fGuitarDisappear = g.lastGem + m_tuning.GuitarHighwayLeadOut;
        if (EventsReady()) {
            CEventDataGuitarHUDPresenceTimesCalculated times;
            times.m_fAppearStart = m_fGuitarAppear;
            times.m_fAppearEnd = m_fGuitarDisappear;
            times.m_fFirstGemTime = g.firstGem;
            times.m_fLastGemTime = g.lastGem;
            EventManager::Instance().Post(CEventName("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED"),
                                          SEventArg::Payload(&times, kEventArgPayload2));
        }
        m_fVocalAppear = g.firstVocal - m_tuning.VocalHighwayLeadIn;
        m_fVocalDisappear = g.lastVocalEnd + m_tuning.VocalHighwayLeadOut;
    } else {
        // Posted before ClearState, which drops the flags tested here. These exits carry true,
        // while those from Update carry false.
        if (m_uGuitarInWindow) PostAppear("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT", true);
        if (m_uVocalInWindow) PostAppear("EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT", true);
        ClearState();
    }
    // Set after both branches, since ClearState resets this pointer to null.
    m_pHideNotes = e->m_pHideNotes;
    // While this is set Update returns at once, so the new times take effect only after it has
    // been cleared.
    m_bSuspended = true;
}

void CHUDVisibilityGameponent::OnResetVisibilityTime(u32, u32, u32, uptr) {
    // Moves the appear time forward to 0 but never delays one that is already negative. An unset
    // FLT_MAX becomes 0 as well, which lets the window open from time 0.
    if (m_fGuitarAppear > 0.0f) m_fGuitarAppear = 0.0f;
}

void CHUDVisibilityGameponent::OnVocalistChanged(u32, u32 kind, u32, uptr value) {
    if (!m_uVocalMarkup || kind != kEventArgInteger) return;
    if (value == 1)
        m_uVocalInWindow = 0;
    else if (value == 0)
        PostAppear("EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT", false);
}

u32 CHUDVisibilityGameponent::Update(f32) {
    // The values last handed to the HUD stay in force meanwhile, as the calls at the end are
    // skipped too.
    if (m_bSuspended) return 0;
    CGameTimeRecord* time = m_pTime ? m_pTime : CGameTimeRecord::Get();
    // The drift still to be paid off is left out: the windows follow the
    // music, not the clock's catching up after the lead-in.
    const f32 h = GetGameTimeWithOffset(time, 0) - (time ? time->GetDrift() : 0.0f);
    CGamePlayers* players = CGamePlayers::Get();
    const u32 guitars = players ? players->GetRoleCount(kRoleGuitar) : 0;
    // At most two guitarists are followed, the size of the hidden flags array.
    const u32 watched = guitars < 2 ? guitars : 2;
    if (m_pHideNotes && !m_pHideNotes->empty()) {
        const CHUDCommonConfig* config = HUDCommonConfig::Get();
        const f32 fade = config ? config->settings.HUDFadeInOutTime : 0.0f;
        bool hidden = false;
        for (const STrackEvent& e : *m_pHideNotes)
            if (e.time <= h && h < e.end - fade) {
                hidden = true;
                break;
            }
        for (u32 i = 0; i < watched; ++i) {
            // Events go out on a change only, separately for each guitarist.
            if (hidden == (m_auNotesHidden[i] != 0)) continue;
            m_auNotesHidden[i] = hidden ? 1 : 0;
            PostHideNote(hidden ? "EVENT_GUITAR_HIDE_NOTE_ENTER" : "EVENT_GUITAR_HIDE_NOTE_EXIT", i);
        }
    }
    if (m_uGuitarInWindow) {
        // The exact disappear time still counts as inside for an open window, but is too late to
        // open a closed one. A jump back before the appear time closes the window as well.
        if (h > m_fGuitarDisappear || h < m_fGuitarAppear) {
            m_uGuitarInWindow = 0;
            PostAppear("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT", false);
        }
    } else if (m_fGuitarAppear <= h && h < m_fGuitarDisappear) {
        m_uGuitarInWindow = 1;
        PostAppear("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER", false);
        // Notes already hidden are announced again when the window opens, so a HUD that has just
        // appeared learns of them.
        for (u32 i = 0; i < watched; ++i)
            if (m_auNotesHidden[i]) PostHideNote("EVENT_GUITAR_HIDE_NOTE_ENTER", i);
    }
    // Without vocal markup the vocal window is left alone. It opens only for an activated player
    // in the first vocals position: with a first vocal at 12 s and a lead-in of 3, from 9 s on.
    if (m_uVocalMarkup) {
        CPlayer* vocalist = players ? players->GetPlayerForRole(kRoleVocals, 0) : nullptr;
        const bool active = vocalist && vocalist->IsActivated();
        if (!m_uVocalInWindow) {
            if (active && m_fVocalAppear <= h && h < m_fVocalDisappear) {
                m_uVocalInWindow = 1;
                PostAppear("EVENT_VOCAL_HUD_APPEAR_WINDOW_ENTER", false);
            }
        } else if (!active && (h > m_fVocalDisappear || h < m_fVocalAppear)) {
            m_uVocalInWindow = 0;
            PostAppear("EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT", false);
        }
    }
    // Sent on every unsuspended update, not just on changes, so a HUD system created in mid-song
    // receives the current values too.
    HUDSetNotesHidden(0, m_auNotesHidden[0] != 0);
    HUDSetNotesHidden(1, m_auNotesHidden[1] != 0);
    HUDSetGuitarInWindow(m_uGuitarInWindow != 0);
    return 0;
}
