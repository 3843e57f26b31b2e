/*
 * Turns the running game's state into what the HUD's highways, gems, camera, vanta-power and vocal
 * displays need. Event handlers store the latest payload values, mostly by guitar position (0 or
 * 1), and a view's Update turns them, with the clocks read through the game link, into windows,
 * highlights and speeds. Several guitar views share a base that reads the clocks, keeps each
 * position's data and binds a role's HUD record when its archive load is announced; their
 * overrides call the base version besides doing their own work. Configuration pointers may be
 * null, and neutral values then stand in.
 */
#include "hud/views/hud_views.h"

#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/player_data.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/rules/vanta/vanta_power.h"
#include "hud/hud_config.h"
#include "hud/hud_system.h"
#include "hud/hud_types.h"
#include "hud/scene/hud_scene.h"
#include "hud/views/hud_game_link.h"

#include <cmath>

namespace {

IHUDGameLink& Link() { return IHUDGameLink::Get(); }

// The guitar position of the player in a slot, -1 when it has none.
i32 GuitarPositionOfSlot(u32 slot) {
    // Handlers index two-entry arrays with the result after testing only for a negative value, so
    // it must stay within -1 to 1.
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(slot)) : nullptr;
    if (!player || !player->HasRole(kRoleGuitar)) return -1;
    const i32 p = player->GetRoleIndex(kRoleGuitar);
    return p >= 0 && p < 2 ? p : -1;
}

CPlayer* GuitarPlayer(u32 position) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerForRole(kRoleGuitar, position) : nullptr;
}

}  // namespace

// Reads the current chart's state; an entry in error is reported once for
// its track, not each time it is consulted (several times a frame).
i32 ConsultTrackChart(u32& reportedTrack, bool& reported) {
    // The caller owns the reported state, so the custom guitar view and the vocal view each report
    // a bad track once. With key 7 in error, three consultations post one event; a later error
    // under key 9 posts another.
    CFixedString<260> path;
    u32 track = 0;
    const i32 state = Link().GetChartState(path, track);
    if (state == IHUDGameLink::kChartAssetError && (!reported || reportedTrack != track)) {
        // Marked before the post, so a handler consulting the chart during it would find the track
        // already reported.
        reported = true;
        reportedTrack = track;
        CEventDataTrackAssetError error;
        error.m_szPath.Assign(path.c_str());
        error.m_iErrorKind = 1;
        if (EventManager::Instance().IsInitialised())
            EventManager::Instance().Post(CEventName(HUDViewEvents::kTrackAssetError), SEventArg::Payload(&error, 4));
    }
    return state;
}

// ---------------------------------------------------------------------------
// Guitar data

const CGameponentGameToHUDData* CHUDGuitarDataView::AsGameToHUD(u32 kind, uptr value) {
    return PayloadAs<CGameponentGameToHUDData>(kind, value);
}

void CHUDGuitarDataView::Initialise() {
    AcquireConfig();
    // On the poster's thread: the owners' handlers of the second
    // announcement, on that same thread, load their views from the binding.
    Listen("EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED", &CHUDGuitarDataView::OnViewArchive);
}

// Either pointer may be null; the code that reads them here tests for that and falls back to a
// neutral value.
void CHUDGuitarDataView::AcquireConfig() {
    m_pGameConfig = GameConfig::Get();
    m_pHUDConfig = HUDCommonConfig::Get();
}

void CHUDGuitarDataView::ReleaseConfig() {
    m_pGameConfig = nullptr;
    m_pHUDConfig = nullptr;
}

void CHUDGuitarDataView::AcquireGameRefs() {
    m_bGameRefs = true;
    m_pGuitarConfig = GuitarConfig::Get();
}

void CHUDGuitarDataView::ReleaseGameRefs() {
    m_bGameRefs = false;
    m_pGuitarConfig = nullptr;
}

void CHUDGuitarDataView::Reset() { m_apPositionData[0] = m_apPositionData[1] = nullptr; }

void CHUDGuitarDataView::Update(f32) {
    const f32 multiplier = m_pGameConfig ? m_pGameConfig->TimeMultiplier : 1.0f;
    // Only the song clock is scaled: a clock of 10 with a multiplier of 0.5 gives 5, while the
    // game clock below is taken as it comes.
    m_fSongTime = Link().GetGameTime(0) * multiplier;
    m_fGameTime = Link().GetGameTime(1);
}

void CHUDGuitarDataView::Shutdown() {
    Unlisten("EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED", &CHUDGuitarDataView::OnViewArchive);
    // The largest float replaces the last times, so nobody reads a stale song position after
    // shutdown.
    m_fSongTime = m_fGameTime = kHUDLargestFloat;
    ReleaseConfig();
    m_apRoleBinding[0].store(nullptr, std::memory_order_release);
    m_apRoleBinding[1].store(nullptr, std::memory_order_release);
}

void CHUDGuitarDataView::SubscribeGameData() { Listen(HUDViewEvents::kGameToHUD, &CHUDGuitarDataView::OnGameToHUD); }
void CHUDGuitarDataView::UnsubscribeGameData() { Unlisten(HUDViewEvents::kGameToHUD, &CHUDGuitarDataView::OnGameToHUD); }

void CHUDGuitarDataView::OnGameToHUD(u32, u32 kind, u32, uptr value) {
    const CGameponentGameToHUDData* data = AsGameToHUD(kind, value);
    if (!data) return;
    for (u32 slot = 0; slot < CGameponentGameToHUDData::kPlayers; ++slot) {
        const i32 p = GuitarPositionOfSlot(slot);
        // The block's address is kept, not a copy of it; Reset drops the address so that a new
        // session starts without the old one's data.
        if (p >= 0) m_apPositionData[p] = &data->GetPlayerData(slot);
    }
}

void CHUDGuitarDataView::OnViewArchive(u32, u32 kind, u32, uptr value) {
    const CEventDataHUDGuitarArchive* archive = PayloadAs<CEventDataHUDGuitarArchive>(kind, value);
    if (!archive || !m_pAssets) return;
    const i32 r = archive->m_iRole;
    // The role indexes the record copies, the assets and the bindings, so any value but 0 or 1
    // must stop here.
    if (r != 0 && r != 1) return;
    SGuitarHUDType* copies = m_aRoleConfig[r];
    // Each role has two copies and the one not bound is written. The first load fills copy 0, the
    // second copy 1, the third copy 0 again. A reader still holding the previous record therefore
    // sees it unchanged until the load after the next binding writes over it.
    SGuitarHUDType& next = GetRoleBinding(u32(r)) == &copies[0] ? copies[1] : copies[0];
    m_pAssets[r].CopyConfig(next);
    // The record is complete before its address is published. The release order lets a reader that
    // loads the address with acquire order see all of its contents.
    m_apRoleBinding[r].store(&next, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Highway window

void CHUDHighwayWindowView::Reset() {
    CHUDGuitarDataView::Reset();
    // The last override received would otherwise carry over into the next session.
    m_fScrollOverride = 1.0f;
}

void CHUDHighwayWindowView::SubscribeGameData() {
    CHUDGuitarDataView::SubscribeGameData();
    Listen("EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN", &CHUDHighwayWindowView::OnScrollOverride);
}

// Each event named in SubscribeGameData has to be named here as well, with the same handler, or
// that handler would stay registered.
void CHUDHighwayWindowView::UnsubscribeGameData() {
    CHUDGuitarDataView::UnsubscribeGameData();
    Unlisten("EVENT_HIGHWAY_SCROLL_SPEED_OVERRIDEN", &CHUDHighwayWindowView::OnScrollOverride);
}

void CHUDHighwayWindowView::OnScrollOverride(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CEventDataHighwayScrollSpeedOverridePercentage>(kind, value))
        m_fScrollOverride = p->m_fScale;
}

void CHUDHighwayWindowView::Update(f32 dt) {
    CHUDGuitarDataView::Update(dt);
    const f32 t = m_fSongTime;
    const f32 pastDistance = m_pGameConfig ? m_pGameConfig->HighwayViewPast : 0.0f;
    const f32 futureDistance = m_pGameConfig ? m_pGameConfig->HighwayViewFuture : 0.0f;
    for (u32 p = 0; p < kPositions; ++p) {
        CPlayer* player = GuitarPlayer(p);
        // A position without a player posts nothing this frame.
        if (!player) continue;
        const f32 s = m_pSpeeds ? m_pSpeeds->GetSpeed(p) : 0.0f;
        // Distance over speed gives seconds. With a speed of 4, a past distance of 2 and a future
        // distance of 12, the window reaches 0.5 s back and 3 s ahead, so at song time 60 it runs
        // from 59.5 to 63. A speed of zero, or no speed source, gives an empty window at the song
        // time instead of a division by zero.
        const f32 past = s > 0.0f ? pastDistance / s : 0.0f;
        const f32 future = s > 0.0f ? futureDistance / s : 0.0f;
        // One record serves both positions and is overwritten for each. After the loop it holds
        // the window of the last position that had a player, so a listener must tell positions
        // apart by the guitar index in the payload.
        m_window.m_iPlayerIndex = player->GetPlayerIndex();
        m_window.m_pPlayer = nullptr;
        m_window.m_iGuitarIndex = i32(p);
        m_window.m_fWindowStart = t - past;
        m_window.m_fWindowEnd = t + future;
        m_window.m_fLookAheadTime = future;
        m_window.m_fLookBehindTime = past;
        if (EventsReady())
            EventManager::Instance().Post(CEventName(HUDViewEvents::kHighwayViewUpdated),
                                          SEventArg::Payload(&m_window, 5), m_postCache);
    }
}

// ---------------------------------------------------------------------------
// Section gems

const GemRecord* CHUDSectionGemsView::GetCurrentGems() const { return Link().GetChartFirstGem(); }

void CHUDSectionGemsView::Reset() {
    CHUDGuitarDataView::Reset();
    for (SPosition& s : m_aPositions) {
        s.enabled = 0;
        s.flag = 0;
        s.gems = nullptr;
        s.gemCount = 0;
        // Equal values mean there is nothing to do: Update leaves the position alone until a
        // payload names a section.
        s.wanted = s.applied = -1;
    }
}

void CHUDSectionGemsView::SubscribeGameData() {
    CHUDGuitarDataView::SubscribeGameData();
    Listen(HUDViewEvents::kGameToHUD, &CHUDSectionGemsView::OnSectionWords);
}

void CHUDSectionGemsView::UnsubscribeGameData() {
    Unlisten(HUDViewEvents::kGameToHUD, &CHUDSectionGemsView::OnSectionWords);
    CHUDGuitarDataView::UnsubscribeGameData();
}

void CHUDSectionGemsView::OnSectionWords(u32, u32 kind, u32, uptr value) {
    const CGameponentGameToHUDData* data = AsGameToHUD(kind, value);
    CGamePlayers* players = CGamePlayers::Get();
    if (!data || !players) return;
    for (u32 slot = 0; slot < CGameponentGameToHUDData::kPlayers; ++slot) {
        const i32 p = GuitarPositionOfSlot(slot);
        CPlayer* player = players->GetPlayerAtIndex(i32(slot));
        if (p < 0 || !player) continue;
        // The QBTV game type goes by the difficulty chosen in the menu, the others by the one
        // being played.
        const i32 difficulty = IsQBTVGameType() ? player->GetMenuDifficulty() : player->GetDifficulty();
        const CGameToHUDData& block = data->GetPlayerData(slot);
        // The handler only notes what is wanted. Update does the marking, so when several payloads
        // arrive between two updates the last one counts.
        SetSection(u32(p), block.sectionEnabled, block.sectionId, difficulty);
        if (u32(p) < kPositions) m_aPositions[p].flag = block.sectionFlag;
    }
}

void CHUDSectionGemsView::SetSection(u32 p, i32 enabled, i32 sectionId, i32 difficulty) {
    if (p >= kPositions) return;
    m_aPositions[p].enabled = enabled;
    m_aPositions[p].wanted = sectionId;
    m_aPositions[p].difficulty = difficulty;
}

void CHUDSectionGemsView::Update(f32 dt) {
    CHUDGuitarDataView::Update(dt);
    for (u32 p = 0; p < kPositions; ++p) {
        // A position the play rules have not set up this session is left
        // as it is, its wanted section kept for when they have.
        IHUDSectionSource* source = m_apSources[p];
        if (!source || !m_apNoteState[p]) continue;
        SPosition& s = m_aPositions[p];
        // The gem list is fetched and marked only when the section changes, not in each frame.
        if (s.wanted == s.applied) continue;
        // The old marks go before the new ones are set, because the lists may overlap. Going from
        // gems 4 and 5 to gems 5 and 6, the reverse order would leave gem 5 unmarked.
        if (s.highlighter)
            for (u32 i = 0; i < s.gemCount; ++i) s.highlighter->Mark(s.gems[i], false);
        const u32* gems = nullptr;
        u32 count = 0;
        const i32 index = source->GetCurrentIndex();
        // A negative index, a disabled section or a section without gems all end in the branch
        // that clears the position.
        if (index >= 0 && s.enabled && source->GetSectionGems(s.wanted, s.difficulty, index, gems, count)) {
            if (s.highlighter)
                for (u32 i = 0; i < count; ++i) s.highlighter->Mark(gems[i], true);
            // The list is remembered because the next change of section has to unmark exactly
            // these gems.
            s.gems = gems;
            s.gemCount = count;
            s.applied = s.wanted;
        } else {
            s.gems = nullptr;
            s.gemCount = 0;
            // The wanted section is dropped too, so a section that failed is not asked for again
            // each frame. The next payload sets it anew.
            s.wanted = s.applied = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// Guitar input

void CHUDGuitarInputView::Reset() {
    CHUDGuitarDataView::Reset();
    // Kept, the last session's held buttons would show until the new
    // session's first payload arrives.
    for (SGuitarPlayerInput& input : m_aInput) input = SGuitarPlayerInput();
}

void CHUDGuitarInputView::SubscribeGameData() {
    CHUDGuitarDataView::SubscribeGameData();
    Listen(HUDViewEvents::kGameToHUD, &CHUDGuitarInputView::OnInput);
}

void CHUDGuitarInputView::UnsubscribeGameData() {
    CHUDGuitarDataView::UnsubscribeGameData();
    Unlisten(HUDViewEvents::kGameToHUD, &CHUDGuitarInputView::OnInput);
}

// Stores each guitarist's input by position, so that readers need not know which player slot the
// guitarist sits in.
void CHUDGuitarInputView::OnInput(u32, u32 kind, u32, uptr value) {
    const CGameponentGameToHUDData* data = AsGameToHUD(kind, value);
    if (!data) return;
    for (u32 slot = 0; slot < CGameponentGameToHUDData::kPlayers; ++slot) {
        const i32 p = GuitarPositionOfSlot(slot);
        if (p < 0) continue;
        m_aInput[p] = data->GetPlayerData(slot).guitarInput;
        // The base handler of the same event stores the same address, so it does not matter which
        // of the two runs first.
        m_apPositionData[p] = &data->GetPlayerData(slot);
    }
}

bool CHUDGuitarInputView::FindSectionGemForLane(u32 p, i32 lane, u32& value, bool& held, i32& laneGroup,
                                                f32& progress) const {
    // The outputs get their defaults before anything can fail: without a note source the caller
    // reads value 0, not held, lane group -1 and progress 0.
    value = 0;
    held = false;
    laneGroup = -1;
    progress = 0.0f;
    const IHUDSectionSource* notes = p < kPositions ? m_apNotes[p] : nullptr;
    if (!notes) return false;
    auto* source = const_cast<IHUDSectionSource*>(notes);
    const f32 now = notes->GetCurrentTime();
    const i32 index = notes->GetCurrentIndex();
    for (u32 s = 0; s < notes->GetSectionCount(); ++s) {
        const i32 id = notes->GetSectionId(s);
        // Only sections of kind 0 that have an id are searched.
        if (id == -1 || notes->GetSectionKind(s) != 0) continue;
        const u32* gems = nullptr;
        u32 count = 0;
        if (!source->GetSectionGems(id, notes->GetDifficulty(), index, gems, count)) continue;
        for (u32 g = 0; g < count; ++g) {
            IHUDSectionSource::SGemRecord r;
            if (!notes->GetGemRecord(gems[g], r)) continue;
            IHUDSectionSource::SGemRecord next;
            if (r.linked >= 0 && notes->GetGemRecord(u32(r.linked), next)) {
                laneGroup = notes->GetNoteLaneGroup(next.noteId);
                // Progress runs from the end of a held gem, or from the start of any other, to the
                // start of the linked gem. For a held gem ending at 10 with the next starting at
                // 12, time 11 gives 0.5 and time 9 is clamped to 0.
                const f32 t0 = r.IsHeld() ? r.end : r.start;
                const f32 span = next.start - t0;
                // Gems that touch or overlap leave no span to divide by, and count as fully
                // passed.
                f32 f = span > 0.0f ? (now - t0) / span : 1.0f;
                progress = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            }
            // The first match ends the search, so earlier sections win over later ones, and within
            // a section the order of its gem list decides.
            if (notes->GetNoteLaneGroup(r.noteId) == lane) {
                value = r.value;
                held = r.IsHeld();
                return true;
            }
        }
    }
    return false;
}

void CHUDGuitarInputView::SetFretStates(const u8 states[6]) {
    // The six states are two rows of three: states[4] lands in row 1, column 1.
    for (u32 g = 0; g < 2; ++g)
        for (u32 c = 0; c < 3; ++c) m_auFrets[g][c] = states[g * 3 + c];
}

// ---------------------------------------------------------------------------
// Camera

void CHUDCameraView::Activate() {
    AcquireGameRefs();
    SubscribeGameData();
    // The camera is chosen at once, since a change event may not come for a long time, and only
    // after subscribing, so that a later change is heard.
    SelectCamera();
}

void CHUDCameraView::Shutdown() {
    m_pCamera = nullptr;
    CHUDGuitarDataView::Shutdown();
}

void CHUDCameraView::SubscribeGameData() {
    CHUDGuitarDataView::SubscribeGameData();
    Listen("EVENT_HUD_CAMERA_CHANGED", &CHUDCameraView::OnCameraChanged);
    // The shell posts the rotation from its own thread; the camera and the
    // scene's layout belong to the game thread's frame.
    ListenHere("EVENT_GAME_SCREEN_ROTATING", &CHUDCameraView::OnScreenRotating);
}

void CHUDCameraView::UnsubscribeGameData() {
    CHUDGuitarDataView::UnsubscribeGameData();
    Unlisten("EVENT_HUD_CAMERA_CHANGED", &CHUDCameraView::OnCameraChanged);
    Unlisten("EVENT_GAME_SCREEN_ROTATING", &CHUDCameraView::OnScreenRotating);
}

void CHUDCameraView::OnCameraChanged(u32, u32, u32, uptr) { SelectCamera(); }

void CHUDCameraView::OnScreenRotating(u32, u32, u32, uptr) {
    // The camera comes before the layout callback, so that the layout runs with the camera of the
    // new orientation.
    SelectCamera();
    // The new aspect and camera apply now, without advancing the slot times.
    if (m_pfnLayout) m_pfnLayout(m_pLayoutUser);
}

void CHUDCameraView::SelectCamera() {
    const CHUDCameraConfig* cameras = HUDCameraConfig::Get();
    // Without a camera configuration the present camera stays.
    if (!cameras) return;
    // Role 0's record names the camera for both roles. While no record is bound, the camera chosen
    // before is kept.
    if (const SGuitarHUDType* bound = GetRoleBinding(0)) m_pCamera = cameras->FindHUDCamera(bound->camera.c_str());
    // A phone without an external display overrules the record's camera with one of two fixed
    // ones, picked by orientation. The record's choice therefore holds only on a tablet or an
    // external display.
    if (!Link().IsTablet() && !Link().IsExternalDisplayActive())
        m_pCamera = cameras->FindHUDCamera(Link().IsPortrait() ? "PhonePortrait" : "PhoneLandscape");
}

// ---------------------------------------------------------------------------
// Vanta power

void CHUDVantaPowerView::AcquireConfig() {
    CHUDGuitarDataView::AcquireConfig();
    m_pVantaConfig = VantaPowerHUDConfig::Get();
}

void CHUDVantaPowerView::ReleaseConfig() {
    CHUDGuitarDataView::ReleaseConfig();
    m_pVantaConfig = nullptr;
    // The roles' records are entries of the configuration that goes.
    for (auto& record : m_apRoleVantaPower) record.store(nullptr, std::memory_order_release);
}

f32 CHUDVantaPowerView::GetActivateDuration() const {
    // Without configuration the duration is 0, and Update then switches the level and the timer
    // straight to 0.
    return m_pHUDConfig ? m_pHUDConfig->settings.HUDSharedGlintsurgeActivateDuration : 0.0f;
}

void CHUDVantaPowerView::Reset() {
    CHUDGuitarDataView::Reset();
    for (SPosition& s : m_aPositions) s = SPosition();
}

void CHUDVantaPowerView::SubscribeGameData() {
    CHUDGuitarDataView::SubscribeGameData();
    Listen("EVENT_VANTAPOWER_ACTIVATED", &CHUDVantaPowerView::OnActivated);
    Listen("EVENT_VANTAPOWER_DEACTIVATED", &CHUDVantaPowerView::OnDeactivated);
    // A power that becomes unready is treated just like one that is deactivated.
    Listen("EVENT_VANTAPOWER_UNREADY", &CHUDVantaPowerView::OnDeactivated);
}

void CHUDVantaPowerView::UnsubscribeGameData() {
    CHUDGuitarDataView::UnsubscribeGameData();
    Unlisten("EVENT_VANTAPOWER_ACTIVATED", &CHUDVantaPowerView::OnActivated);
    Unlisten("EVENT_VANTAPOWER_DEACTIVATED", &CHUDVantaPowerView::OnDeactivated);
    Unlisten("EVENT_VANTAPOWER_UNREADY", &CHUDVantaPowerView::OnDeactivated);
}

void CHUDVantaPowerView::OnActivated(u32, u32 kind, u32, uptr value) { SetActive(kind, value, true); }
void CHUDVantaPowerView::OnDeactivated(u32, u32 kind, u32, uptr value) { SetActive(kind, value, false); }

void CHUDVantaPowerView::SetActive(u32 kind, uptr value, bool on) {
    const CEventDataGuitarPlayer* p = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    // The index comes from the payload, so both ends are checked before it reaches the array.
    if (p && p->m_iGuitarIndex >= 0 && p->m_iGuitarIndex < i32(kPositions)) m_aPositions[p->m_iGuitarIndex].active = on;
}

void CHUDVantaPowerView::Update(f32 dt) {
    CHUDGuitarDataView::Update(dt);
    const f32 f = GetActivateDuration();
    // The positions are Guitar-role positions: the activated guitarist may
    // hold position 1 while the one at position 0 is out.
    for (u32 p = 0; p < kPositions; ++p) {
        const CPlayer* player = GuitarPlayer(p);
        // A position passed over here keeps its timer, level and previous state as they are.
        if (!player || !player->IsActivated()) continue;
        SPosition& s = m_aPositions[p];
        // The timer restarts on each change, in either direction, and the same frame's time comes
        // off it at once. With a duration of 0.5 and frames of 0.1 it reads 0.4 after the first
        // update.
        if (s.active != s.previous) s.timer = f;
        s.timer = s.timer > dt ? s.timer - dt : 0.0f;
        // The level climbs in seconds up to the duration and falls back to 0. Comparing with the
        // duration less one frame stops it from overshooting: at 0.45 of 0.5, a frame of 0.1 sets
        // 0.5, not 0.55.
        if (s.active) s.level = s.level < f - dt ? s.level + dt : f;
        else s.level = s.level > dt ? s.level - dt : 0.0f;
        // Stored last, because the comparison above needs the state of the update before.
        s.previous = s.active;
    }
}

// ---------------------------------------------------------------------------
// Custom guitar and highway speed

void CHUDCustomGuitarView::Initialise() {
    m_bInitialised = true;
    AcquireConfig();
}

void CHUDCustomGuitarView::Defaults() {
    for (SSpeed& s : m_aSpeed) s = SSpeed();
    for (auto& parts : m_abParts)
        for (std::atomic<u8>& part : parts) part.store(0, std::memory_order_relaxed);
}

void CHUDCustomGuitarView::Reset() {
    // The defaults go in first, as RecomputeSpeeds passes over positions without a player and
    // those must not keep last session's speed.
    Defaults();
    // Cleared before the speeds are worked out, since that consults the chart and may report its
    // error for the new session.
    m_bReported = false;
    RecomputeSpeeds();
}

void CHUDCustomGuitarView::Shutdown() {
    ReleaseConfig();
    Defaults();
}

// Passes the vanta-power rules' speed changes on to the view. The view creates and deletes it and
// is called through a plain pointer, so the hook must be uninstalled before either goes. A
// negative role is dropped before the conversion to unsigned.
class CSpeedHook final : public VantaPowerHooks::IHighwaySpeed {
public:
    explicit CSpeedHook(CHUDCustomGuitarView* view) : m_pView(view) {}
    void StartChange(i32 role, f32 factor, f32 rate) override {
        if (role >= 0) m_pView->StartSpeedChange(u32(role), factor, rate);
    }
    void Reset() override { m_pView->ResetSpeedsToDifficulty(); }

private:
    CHUDCustomGuitarView* m_pView;
};

void CHUDCustomGuitarView::AcquireGameRefs() {
    m_pGuitarConfig = GuitarConfig::Get();
    // A repeated call installs the same hook again instead of creating a second one.
    if (!m_pSpeedHook) m_pSpeedHook = new CSpeedHook(this);
    VantaPowerHooks::SetHighwaySpeed(m_pSpeedHook);
}
void CHUDCustomGuitarView::ReleaseGameRefs() {
    m_pGuitarConfig = nullptr;
    // The hook is withdrawn before it is deleted, and only if it is still this view's, so that a
    // hook installed by someone else stays in place.
    if (VantaPowerHooks::GetHighwaySpeed() == m_pSpeedHook) VantaPowerHooks::SetHighwaySpeed(nullptr);
    delete m_pSpeedHook;
    m_pSpeedHook = nullptr;
}

void CHUDCustomGuitarView::StartSpeedChange(u32 p, f32 factor, f32 rate) {
    if (p >= kPositions) return;
    // The rate is speed gained or lost per second, turned here into a duration. At speed 4, a
    // factor of 1.5 covers a distance of 2, which at a rate of 0.5 takes 4 seconds. A rate of zero
    // or less gives no duration, and the change applies at once.
    const f32 distance = std::fabs(m_aSpeed[p].speed * factor - m_aSpeed[p].speed);
    StartSpeedTransition(p, factor, rate > 0.0f ? distance / rate : 0.0f);
}

void CHUDCustomGuitarView::ResetSpeedsToDifficulty() {
    const bool usable = ConsultChart() == IHUDGameLink::kChartUsable;
    for (u32 p = 0; p < kPositions; ++p) {
        SSpeed& s = m_aSpeed[p];
        CPlayer* player = GuitarPlayer(p);
        const i32 d = player ? player->GetDifficulty() : -1;
        // Without a usable chart, a player or a difficulty there is no speed to return to, and the
        // position goes on as it was, any transition included.
        if (!usable || d == -1) continue;
        // Start and target are set along with the speed, so nothing remains of a transition that
        // was under way.
        s.speed = s.start = s.target = SpeedForDifficulty(d);
        s.elapsed = 0.0f;
        s.active = 0;
    }
}

void CHUDCustomGuitarView::SubscribeGameData() {
    Listen("EVENT_PLAYER_CHANGED_DIFFICULTY", &CHUDCustomGuitarView::OnDifficultyChanged);
    Listen("EVENT_TRACK_LOADED", &CHUDCustomGuitarView::OnTrackLoaded);
    Listen("EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", &CHUDCustomGuitarView::OnPartLoaded);
}

void CHUDCustomGuitarView::UnsubscribeGameData() {
    Unlisten("EVENT_PLAYER_CHANGED_DIFFICULTY", &CHUDCustomGuitarView::OnDifficultyChanged);
    Unlisten("EVENT_TRACK_LOADED", &CHUDCustomGuitarView::OnTrackLoaded);
    Unlisten("EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED", &CHUDCustomGuitarView::OnPartLoaded);
}

i32 CHUDCustomGuitarView::ConsultChart() { return ConsultTrackChart(m_uReportedTrack, m_bReported); }

bool CHUDCustomGuitarView::HasUsableChart() { return ConsultChart() == IHUDGameLink::kChartUsable; }

f32 CHUDCustomGuitarView::SpeedForDifficulty(i32 d) {
    // Called only for its error report; the chart's speed is asked for whatever the state.
    ConsultChart();
    f32 speed = Link().GetChartHighwaySpeed(d);
    // Touch play scales the chart's speed, so 5 with a multiplier of 0.8 gives 4. Difficulty 0 and
    // values outside the table keep the chart's speed, which also keeps the index within the
    // table.
    if (Link().IsTouchPlay() && d >= 1 && d < i32(ConfigNames::kDifficultyCount)) {
        // Speeds may be worked out while the game references are not held, so the configuration is
        // then looked up directly.
        const CGuitarConfig* config = m_pGuitarConfig ? m_pGuitarConfig : GuitarConfig::Get();
        if (config) speed *= config->TouchHighwaySpeedMultiplier[d];
    }
    return speed;
}

f32 CHUDCustomGuitarView::GetCurrentChartHighwayScalar() {
    return ConsultChart() == IHUDGameLink::kChartUsable ? Link().GetChartHighwayScalar() : 1.0f;
}

void CHUDCustomGuitarView::RecomputeSpeeds() {
    const bool usable = ConsultChart() == IHUDGameLink::kChartUsable;
    // Touch play has a single highway, so position 1 is left alone.
    const u32 positions = Link().IsTouchPlay() ? 1 : kPositions;
    // A transition under way (the last track's vanta power or difficulty
    // change) would carry the new speed to its old target: it ends here.
    auto settle = [](SSpeed& s, f32 speed) {
        s.speed = s.start = s.target = speed;
        s.elapsed = 0.0f;
        s.active = 0;
    };
    for (u32 p = 0; p < positions; ++p) {
        SSpeed& s = m_aSpeed[p];
        if (!usable) {
            settle(s, 1.0f);
            continue;
        }
        CPlayer* player = GuitarPlayer(p);
        if (!player) continue;
        // The menu's difficulty is the rule, and the one being played is used only when the link
        // says so for this player. A value of -1 leaves the speed as it is.
        i32 d = player->GetMenuDifficulty();
        if (Link().UsesCurrentDifficulty(player->GetPlayerIndex())) d = player->GetDifficulty();
        if (d != -1) settle(s, SpeedForDifficulty(d));
    }
}

void CHUDCustomGuitarView::StartSpeedTransition(u32 p, f32 factor, f32 duration) {
    if (p >= kPositions) return;
    SSpeed& s = m_aSpeed[p];
    // The factor applies to the speed of this moment, not to the old target. A change from 4 to 8
    // that has reached 6 and is interrupted by a factor of 0.5 now heads for 3.
    s.start = s.speed;
    s.target = s.speed * factor;
    s.elapsed = 0.0f;
    s.duration = duration;
    s.active = 1;
    // A transition without a duration would never advance: it ends at once.
    if (!(duration > 0.0f)) {
        s.speed = s.target;
        s.active = 0;
    }
}

void CHUDCustomGuitarView::OnDifficultyChanged(u32, u32 kind, u32, uptr value) {
    const CEventDataPlayer* payload = PayloadAs<CEventDataPlayer>(kind, value);
    // Without a usable chart there is no speed for the new difficulty, so the change is ignored
    // here.
    if (!payload || !HasUsableChart()) return;
    CPlayer* player = ResolveHandle(*payload);
    if (!player || !player->HasRole(kRoleGuitar)) return;
    const i32 p = player->GetRoleIndex(kRoleGuitar);
    if (p < 0 || p >= i32(kPositions)) return;
    SSpeed& s = m_aSpeed[p];
    const f32 next = SpeedForDifficulty(player->GetDifficulty());
    if (Link().AppliesDifficultyAtOnce(player->GetPlayerIndex())) {
        // A transition under way would carry the speed back to its old
        // target: it ends here too.
        s.speed = s.target = next;
        s.elapsed = 0.0f;
        s.active = 0;
        return;
    }
    const CGuitarConfig* config = m_pGuitarConfig ? m_pGuitarConfig : GuitarConfig::Get();
    // Starting from the present speed, even in the middle of another transition, keeps the highway
    // from jumping.
    s.start = s.speed;
    s.target = next;
    s.elapsed = 0.0f;
    s.duration = config ? config->DifficultyChangeLerpTime : 0.0f;
    s.active = 1;
    // The negated comparison also holds for a duration that is not a number, which would otherwise
    // never let the transition finish.
    if (!(s.duration > 0.0f)) {
        s.speed = next;
        s.active = 0;
    }
}

void CHUDCustomGuitarView::OnTrackLoaded(u32, u32, u32, uptr) {
    // A new track may report its own asset error.
    m_bReported = false;
    RecomputeSpeeds();
}

void CHUDCustomGuitarView::Update(f32 dt) {
    for (SSpeed& s : m_aSpeed) {
        if (!s.active) continue;
        // Guards the division below.
        if (!(s.duration > 0.0f)) {
            s.speed = s.target;
            s.active = 0;
            s.elapsed = 0.0f;
            continue;
        }
        s.elapsed += dt;
        // The speed moves in a straight line: from 4 to 6 over 2 seconds, 0.5 seconds in, it is
        // 4.5. The ratio is not clamped, so a long frame can overshoot; the test below catches
        // that and sets the exact target.
        s.speed = s.start + (s.elapsed / s.duration) * (s.target - s.start);
        // The direction decides which side of the target counts as past it. Equal start and target
        // count as rising and end on the first step.
        const bool rising = s.target >= s.start;
        const bool past = rising ? s.speed >= s.target : s.speed <= s.target;
        // Within 0.01 of the target the transition also ends, slightly before its full duration.
        if (past || std::fabs(s.speed - s.target) <= 0.01f) {
            s.active = 0;
            s.speed = s.target;
            s.elapsed = 0.0f;
        }
    }
}

void CHUDCustomGuitarView::OnPartLoaded(u32, u32 kind, u32, uptr value) {
    const auto* loaded = PayloadAs<CEventDataCustomGuitarViewLoaded>(kind, value);
    if (!loaded) return;
    const i32 p = loaded->m_iGuitarIndex;
    const u32 part = loaded->m_uViewKind;
    if (p < 0 || p >= i32(kPositions) || part >= kParts) return;
    std::atomic<u8>* parts = m_abParts[p];
    // Parts may arrive in any order, and a part announced twice sets the same flag again without
    // counting twice.
    parts[part].store(1, std::memory_order_relaxed);
    for (u32 k = 0; k < kParts; ++k)
        if (!parts[k].load(std::memory_order_relaxed)) return;
    // Cleared once the set is complete, so the next guitar has to bring in all of its parts before
    // it is announced.
    for (u32 k = 0; k < kParts; ++k) parts[k].store(0, std::memory_order_relaxed);
    CEventDataCustomGuitar equipped;
    // The announcement takes its names and ids from the part that completed the set.
    equipped.m_iPlayerIndex = loaded->m_iPlayerIndex;
    equipped.m_pPlayer = nullptr;
    equipped.m_iGuitarIndex = p;
    equipped.m_pszGuitarName.Assign(loaded->m_pszGuitarName.c_str());
    equipped.m_iGuitarID = loaded->m_iGuitarID;
    equipped.m_bEquipped = loaded->m_bEquipped;
    if (EventsReady())
        EventManager::Instance().Post(CEventName(HUDViewEvents::kCustomGuitarEquipped), SEventArg::Payload(&equipped, 5));
}

// ---------------------------------------------------------------------------
// Render slots

i32 CHUDRenderSlotView::GetRenderSlotOfRole(i32 role) const {
    // -1 marks a free slot, never a guitar role: a player without one has
    // no slot, however many are free.
    if (role < 0 || !m_pSlots || m_pSlots->m_uSlotCount == 0) return -1;
    for (u32 i = 0; i < m_pSlots->m_uSlotCount && i < CHUDRenderSlots::kSlots; ++i)
        if (m_pSlots->m_aiSlots[i] == role) return i32(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Vocals

void CHUDVocalView::Clear() {
    // Reset relies on start and length being the same value here, which makes their ratio 1 until
    // the first update.
    m_fSongTime = m_fGameTime = kHUDLargestFloat;
    m_fWindowLength = m_fWindowStart = m_fWindowEnd = kHUDLargestFloat;
    m_fRenderWidth = kHUDLargestFloat;
    m_bOnboarding = false;
}

void CHUDVocalView::AcquireConfig() {
    const CVocalHUDTypesConfig* types = VocalHUDTypesConfig::Get();
    const SVocalHUDType* type = types ? types->GetCurrentVocalHUDType() : nullptr;
    // Without a current type the anchor set earlier stays.
    if (type) SetAnchor(type->highwayPosition.v[0], type->highwayPosition.v[1]);
}

namespace {
// The size of context 0 of the HUD scene's 2-D render layer: its first
// colour target. False while there is no scene, layer or target.
bool HUDRenderLayerSize(f32& width, f32& height) {
    const CHUDSystem* hud = CHUDSystem::Get();
    const CHUDScene* scene = hud ? hud->GetScene() : nullptr;
    CRenderLayer* layer = scene ? scene->GetRenderLayer() : nullptr;
    // On failure neither output has been touched, so Activate can hand the same variables to the
    // link's screen size next.
    if (!layer) return false;
    const Pointer<CTexture>& target = layer->GetColourTarget(0, 0);
    if (!target || target->GetWidth() == 0 || target->GetHeight() == 0) return false;
    width = f32(target->GetWidth());
    height = f32(target->GetHeight());
    return true;
}
}  // namespace

void CHUDVocalView::Activate() {
    AcquireGameRefs();
    f32 w = 0.0f, h = 0.0f;
    // Without the HUD's layer (a view on its own) the game's screen stands
    // in for it.
    if ((HUDRenderLayerSize(w, h) || Link().GetScreenSize(w, h)) && w > 0.0f && h > 0.0f) SetLayerSize(w, h);
    // Read after the size has been set above; when neither source knows a size, the layer width
    // from before is used.
    m_fRenderWidth = m_fLayerWidth;
    SubscribeGameData();
}

void CHUDVocalView::Deactivate() {
    // The handlers go before the values are cleared, so that a late event does not fill them
    // again.
    UnsubscribeGameData();
    ReleaseGameRefs();
    Clear();
}

void CHUDVocalView::SubscribeGameData() {
    Listen(HUDViewEvents::kGameToHUD, &CHUDVocalView::OnGameToHUD);
    Listen("EVENT_QBTV_ONBOARDING_STARTED", &CHUDVocalView::OnOnboardingStarted);
    Listen("EVENT_QBTV_ONBOARDING_ENDED", &CHUDVocalView::OnOnboardingEnded);
}

void CHUDVocalView::UnsubscribeGameData() {
    Unlisten(HUDViewEvents::kGameToHUD, &CHUDVocalView::OnGameToHUD);
    Unlisten("EVENT_QBTV_ONBOARDING_STARTED", &CHUDVocalView::OnOnboardingStarted);
    Unlisten("EVENT_QBTV_ONBOARDING_ENDED", &CHUDVocalView::OnOnboardingEnded);
}

void CHUDVocalView::OnGameToHUD(u32, u32 kind, u32, uptr value) {
    const CGameponentGameToHUDData* data = PayloadAs<CGameponentGameToHUDData>(kind, value);
    CGamePlayers* players = CGamePlayers::Get();
    if (!data || !players) return;
    for (u32 slot = 0; slot < CGameponentGameToHUDData::kPlayers; ++slot) {
        CPlayer* player = players->GetPlayerAtIndex(i32(slot));
        // Only the player at vocals position 0 is followed. When there is none, the last vocal
        // data stays until Reset.
        if (player && player->HasRole(kRoleVocals) && player->GetRoleIndex(kRoleVocals) == 0) {
            m_vocalist = data->GetPlayerData(slot).vocal;
            return;
        }
    }
}

f32 CHUDVocalView::SpeedFactor() {
    if (ConsultTrackChart(m_uReportedTrack, m_bReported) != IHUDGameLink::kChartUsable) return 1.0f;
    const f32 speed = Link().GetChartVocalSpeed();
    // A faster chart shows less time in the same space: speed 2 gives 0.5 and halves the window. A
    // speed of zero or less counts as 1.
    return speed > 0.0f ? 1.0f / speed : 1.0f;
}

void CHUDVocalView::Update(f32) {
    const CGameConfig* config = GameConfig::Get();
    const f32 multiplier = config ? config->TimeMultiplier : 1.0f;
    m_fSongTime = Link().GetGameTime(0) * multiplier;
    m_fGameTime = Link().GetGameTime(1);
    const f32 past = config ? config->VocalHighwayViewPast : 0.0f;
    const f32 future = config ? config->VocalHighwayViewFuture : 0.0f;
    const f32 f = SpeedFactor();
    // With a factor of 0.5, a past of 1 and a future of 3, the window is 2 long; at song time 20
    // it runs from 19.5 to 21.5. Without configuration it is empty and sits at the song time.
    m_fWindowLength = f * future + f * past;
    m_fWindowStart = m_fSongTime - f * past;
    m_fWindowEnd = m_fSongTime + f * future;
}

void CHUDVocalView::Reset() {
    // Before the first update both window values are the largest float:
    // their ratio is 1 and the anchor sits at its configured place. Only an
    // empty window has no ratio.
    m_fAnchorX = m_fWindowLength > 0.0f
                     ? std::fabs(m_fWindowStart) / m_fWindowLength * m_fAnchorNormX * m_fLayerWidth
                     : 0.0f;
    // The vertical anchor is a plain share of the layer's height, 0.25 of 800 being 200; the
    // window affects only the horizontal one.
    m_fAnchorY = m_fAnchorNormY * m_fLayerHeight;
    m_vocalist = CGameToHUDVocalData();
    // Lets the next session report a chart error again, even for the same track.
    m_bReported = false;
}

// ---------------------------------------------------------------------------
// Payload word

void CHUDPayloadWordView::SubscribeGameData() { Listen(HUDViewEvents::kGameToHUD, &CHUDPayloadWordView::OnGameToHUD); }
void CHUDPayloadWordView::UnsubscribeGameData() {
    Unlisten(HUDViewEvents::kGameToHUD, &CHUDPayloadWordView::OnGameToHUD);
}

// Keeps the standings of the latest payload; a payload of another type leaves them as they were.
void CHUDPayloadWordView::OnGameToHUD(u32, u32 kind, u32, uptr value) {
    if (const CGameponentGameToHUDData* data = PayloadAs<CGameponentGameToHUDData>(kind, value))
        m_pStandings = data->standings;
}

// ---------------------------------------------------------------------------
// Layout

u32 GetHUDLayoutVariant() {
    IHUDGameLink& link = Link();
    const u32 touch = link.IsTouchPlay() ? 1 : 0;
    // The order of the tests decides: an external display wins over everything and has no touch
    // variant. A tablet gives 4 or 5, a portrait phone 2 or 3, a landscape phone 0 or 1, the
    // higher number being touch play.
    if (link.IsExternalDisplayActive()) return 6;
    if (link.IsTablet()) return 4 + touch;
    if (link.IsPortrait()) return 2 + touch;
    return 0 + touch;
}

void GetHUDHighwayLayout(SVec4& out, u32 effect, u32 guitarCount, u32 position) {
    // Zeroed first, so that each early return below leaves the caller with no offset.
    out = SVec4{{0, 0, 0, 0}};
    const CHUDCommonConfig* config = HUDCommonConfig::Get();
    if (!config || effect >= HudNames::kCommonParticleCount) return;
    // The rows are packed by number of guitars: one guitar uses row 0, two guitars use row 1 for
    // position 0 and row 2 for position 1. No guitars share row 0 with one.
    const u32 row = guitarCount == 0 ? 0 : position + guitarCount * (guitarCount - 1) / 2;
    // Too high a count or position ends here instead of reading past the tables.
    if (row >= HudNames::kLayoutSlots) return;
    const u32 v = GetHUDLayoutVariant();
    const SVec4& variant = config->settings.screenParticleOffsets[row][v][effect];
    const SVec4& offset = config->settings.particleOffsets[row][effect];
    for (u32 k = 0; k < 3; ++k) out.v[k] = variant.v[k] + offset.v[k];
    // The fourth component comes from the common offset alone; the screen variant adjusts only the
    // first three.
    out.v[3] = offset.v[3];
}
