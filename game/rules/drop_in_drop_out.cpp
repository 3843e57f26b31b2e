/*
 * Decides in each frame which local players are in the song: guitarists join by a control or a
 * touch and leave when idle or on request, and a vocalist follows the microphone. Update drives it
 * all: it checks the stopwatch started at song end, runs UpdateDropIn and then
 * UpdateIdleAndJoinPrompt for each guitarist it serves, and lastly the inactivity dialog. Event
 * handlers mostly just change per-slot state (idle times, disable masks, drop-out requests) that
 * the next Update acts on. Questions to the rest of the game go largely through Host(), so an
 * installed host can answer them in place of the default one.
 */
#include "game/rules/drop_in_drop_out.h"

#include "audio/game_audio.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/time/ticks.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/hud_access.h"
#include "game/rules/inventory.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "game/services/game_transitions.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/util/event_table.h"
#include "input/feature_set.h"
#include "input/touchscreen_template.h"
#include "platform/display_host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

// The play-and-flow unit registers both classes (game/types/play_flow_unit.cpp).

void CGameponentDropInDropOutData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentDropInDropOutData>(kind, payload);
    if (!o || o == this) return;
    for (auto [to, from] : {std::pair{&first, &o->first}, std::pair{&second, &o->second}}) {
        // The sender's count is cut to the array size before it bounds the copy. Values beyond the
        // new count keep their earlier contents, so readers must respect count.
        to->count = std::min(from->count, SDropSlotBytes::kSlots);
        std::copy(from->values, from->values + to->count, to->values);
    }
}

u32 CGameponentDropInDropOutData::Reset() {
    first = SDropSlotBytes{};
    second = SDropSlotBytes{};
    return 0;
}

// ---------------------------------------------------------------- stopwatch

CStopwatch::CStopwatch() : m_uTicksPerSecond(Time::GetTicksPerSecond()), m_uLastTick(Time::GetTicks()) {}

// Adds the time since the last reading: at 1000 ticks per second, 16 ticks add 0.016 seconds. A
// tick rate of 0 adds nothing instead of dividing by zero.
void CStopwatch::Advance() {
    if (m_bStopped) return;
    const u64 now = Time::GetTicks();
    if (m_uTicksPerSecond) m_fElapsed += f64(now - m_uLastTick) / f64(m_uTicksPerSecond);
    m_uLastTick = now;
}

// Leaves the watch stopped, which Update reads as no song-end count pending; only Start sets it
// going again.
void CStopwatch::ResetAndStop() {
    m_uLastTick = Time::GetTicks();
    m_fElapsed = 0.0;
    Advance();
    m_bStopped = true;
}

void CStopwatch::Start() {
    if (!m_bStopped) return;
    m_bStopped = false;
    // Advance leaves the last tick alone while stopped, so without this line the first reading
    // after a start would add the whole time the watch stood still.
    m_uLastTick = Time::GetTicks();
}

// ---------------------------------------------------------------- host

namespace {

// Stands in whenever no host is installed, so that Host() can return a reference and callers need
// no null test.
IDropInDropOutHost g_defaultHost;
std::atomic<IDropInDropOutHost*> g_host{nullptr};

IDropInDropOutHost& Host() {
    IDropInDropOutHost* h = g_host.load();
    return h ? *h : g_defaultHost;
}

// Song states a join or the idle count looks at.
enum : i32 { kLeadIn = 3, kPlaying = 4, kLeadOut = 6, kResults = 7, kNonePlaying = 9, kUnavailable = 11 };

i32 SongState() { return Host().GetSongState(); }
// Without a song state machine the state is -1, which is in neither this set nor the wider one, so
// nobody can join then.
bool InSong(i32 s) { return s == kLeadIn || s == kPlaying || s == kLeadOut; }
bool InSongOrAfter(i32 s) { return InSong(s) || s == kResults || s == kNonePlaying || s == kUnavailable; }

void PostDefault(const char* name) { EventManager::Instance().Post(CEventName(name), SEventArg()); }

// Controls that may join: 0-10, 12, 13, 19-21, 26-28.
bool IsJoinControl(u32 k) { return k <= 28 && k != 11 && !(k >= 14 && k <= 18) && !(k >= 22 && k <= 25); }

CPlayer* PrimaryUserPlayer() {
    CGamePlayers* players = CGamePlayers::Get();
    // The -1 of a missing primary user has to be caught before the cast, or the search would run
    // for user id 4294967295.
    const i32 user = Host().GetPrimaryUserId();
    return players && user != -1 ? players->FindPlayerByUserID(u32(user)) : nullptr;
}

bool AnyGuitaristActivated() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return false;
    for (u32 i = 0; i < players->GetRoleCount(kRoleGuitar); ++i)
        if (CPlayer* p = players->GetPlayerForRole(kRoleGuitar, i); p && p->IsActivated()) return true;
    return false;
}

// The same table serves subscribing and unsubscribing, so a handler added here is removed again
// without a change elsewhere.
const SEventHandler<CGameponentDropInDropOut> kEvents[] = {
    {"EVENT_GAMEPLAY_DROP_OUT_PLAYER", &CGameponentDropInDropOut::OnDropOutPlayer},
    {"EVENT_PLAYER_SET_DROP_OUT_ENABLED", &CGameponentDropInDropOut::OnSetDropOutEnabled},
    {"EVENT_PLAYER_SET_DROP_IN_ENABLED", &CGameponentDropInDropOut::OnSetDropInEnabled},
    {"EVENT_SMART_BOMB_FIRED", &CGameponentDropInDropOut::OnSmartBomb},
    {"EVENT_QBTV_MENU_GUIDE_ENTERED", &CGameponentDropInDropOut::OnGuideEntered},
    {"EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER", &CGameponentDropInDropOut::OnAppearWindowEnter},
    {"EVENT_SONG_END", &CGameponentDropInDropOut::OnSongEnd},
    {"EVENT_QBTV_MENU_GUIDE_EXITED", &CGameponentDropInDropOut::OnGuideExited},
};

}  // namespace

i32 IDropInDropOutHost::GetSongState() {
    const CSongStateMachine* m = CSongStateMachine::Get();
    return m ? m->GetCurrentIndex() : -1;
}

bool IDropInDropOutHost::IsDialogOpen() {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    for (i32 p = 0; q && p < 4; ++p)
        if (q->GetCount(p) != 0) return true;
    return false;
}

void IDropInDropOutHost::DismissDialogs(i32 port) {
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseAllDialogs(port);
}

namespace {
// The slot is paused on its own: no pause for all, and it neither plays
// nor waits for a lost controller.
bool InOwnPause(const CGamePauseController* c, u32 slot) {
    if (!c || c->IsMultiPause()) return false;
    const i32 state = c->GetPlayerPauseState(slot);
    return state != CGamePauseController::kPlaying && state != CGamePauseController::kControllerLost;
}

bool Pressed(const CFeatureSet* map, u32 k) {
    const SButton* b = map ? map->m_aButtons.Get(k) : nullptr;
    return b && b->IsPressed();
}
}  // namespace

bool IDropInDropOutHost::HasMenuOfItsOwn(u32 slot) { return InOwnPause(CGamePauseController::GetCurrent(), slot); }

// Game controls are looked up by the player's slot, UI controls by input port. The two numbers
// need not agree for one player.
bool IDropInDropOutHost::IsGameControlPressed(CPlayer* player, u32 k) {
    const i32 s = player ? player->GetPlayerIndex() : -1;
    return s >= 0 && Pressed(CPlayerSetupState::PlayerGameControls(u32(s)), k);
}

bool IDropInDropOutHost::IsUIControlPressed(u32 port, u32 k) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup && Pressed(setup->GetUIControlMap(port), k);
}

bool IDropInDropOutHost::IsTouched() {
    const CTouchscreenIOSTemplate* screen = GuitarTouchInput::FindTouchScreen();
    if (!screen) return false;
    const PodArray<STouchRecord>& touches = screen->GetTouchRecords();
    // Records from TOUCH_PHASE_ENDED upward may still be in the list, but they do not count as a
    // touch.
    for (u32 i = 0; i < touches.Count(); ++i)
        if (touches[i].m_uPhase < TOUCH_PHASE_ENDED) return true;
    return false;
}

bool IDropInDropOutHost::HasExternalDisplay() { return DisplayHost::IsExternalDisplayActive(); }

bool IDropInDropOutHost::IsPhone() {
    // Without the shell's hook the idiom counts as 0, which is also a phone's value, so an unknown
    // device is treated as a phone.
    const auto idiom = Platform::GetShell().getUserInterfaceIdiom;
    return (idiom ? idiom() : 0) == 0;
}

bool IDropInDropOutHost::IsPlayPassActive() {
    const IInventory* inventory = InventoryCache::GetInventory();
    return inventory && inventory->IsPlayPassActive();
}

bool IDropInDropOutHost::IsOnboarding() {
    const CGameData* data = CGameData::Get();
    return data && data->IsOnboarding();
}

bool IDropInDropOutHost::IsTouchGuitar() {
    const CGameData* data = CGameData::Get();
    return data && data->IsTouchGuitar();
}

// Without the game data the vocal option counts as on.
bool IDropInDropOutHost::IsVocalOptionOn() {
    const CGameData* data = CGameData::Get();
    return !data || data->IsVocalsEnabled();
}

bool IDropInDropOutHost::DisablesInactivityTimeout() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->DisableInactivityTimeout == 1;
}

i32 IDropInDropOutHost::GetPrimaryUserId() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetPrimaryUser() : -1;
}

// A requested transition takes precedence over the boot target. The result is -1 only for want of
// a game or when the boot target itself is -1.
i32 IDropInDropOutHost::GetTransitionState() {
    const CGame* game = CGame::GetInstance();
    if (!game) return -1;
    const CGameTransitions* t = game->GetTransitions();
    if (t && t->GetRequestedState() != CGameTransitions::kNoState) return t->GetRequestedState();
    return game->GetBootTarget();
}

// Any missing link on the way to the multiplayer settings gives the caller's fallback, for which
// Update passes its own m_cloud value.
f32 IDropInDropOutHost::GetSongEndDelay(f32 fallback) {
    const CGame* game = CGame::GetInstance();
    const CGameFeatures* features = game ? game->GetFeatures() : nullptr;
    const IOnlineMultiplayerSettings* settings = features ? features->GetMultiplayerSettings() : nullptr;
    return settings ? settings->GetDisableInactivePlayerOnSongEndDelay() : fallback;
}

IDropInDropOutHost* IDropInDropOutHost::Get() { return g_host.load(); }
// Null brings the default host back. The installed host is not owned and must outlive its use
// here.
void IDropInDropOutHost::Install(IDropInDropOutHost* host) { g_host.store(host); }

// ---------------------------------------------------------------- gameponent

CGameponentDropInDropOut::CGameponentDropInDropOut(bool inactivityDialog) : m_bSetupFlag(inactivityDialog) {
    // The track copy starts with every state unset.
    m_track.m_iLoadState = -1;
    m_track.m_iPlayState = -1;
    m_track.m_iStartSyncSubstate = -1;
}

CGameponentDropInDropOut::~CGameponentDropInDropOut() { EventTable::Subscribe(this, kEvents, false, m_bSubscribed); }

u32 CGameponentDropInDropOut::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(kPublishName);
    if (base == 0) {
        m_pOutput->Add(&m_output);
        m_pInput->Add(&m_guitarInput);
        m_pInput->Add(&m_fromHUD);
        m_pInput->Add(&m_track);
        m_pInput->Add(&m_rivalsArena);
    }
    EventTable::Subscribe(this, kEvents, true, m_bSubscribed);
    return base;
}

u32 CGameponentDropInDropOut::Shutdown() {
    EventTable::Subscribe(this, kEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

// Played input and autoplay input are linked to the same m_guitarInput, so the join logic does not
// need to know which of them feeds it. The first link that fails ends the walk with its result,
// and the names after it stay unlinked.
u32 CGameponentDropInDropOut::LinkInputs(CEventListenerGroup& group) {
    const struct {
        const char* name;
        CGameponent_Data* data;
    } links[] = {
        {"EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA", &m_guitarInput},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_AUTOPLAY_INPUT_DATA", &m_guitarInput},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD", &m_fromHUD},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_TRACK", &m_track},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO", &m_microphone},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &m_activeGameplay},
    };
    for (const auto& l : links)
        if (const u32 r = Gameponent::LinkData(l.name, l.data, group)) return r;
    return 0;
}

u32 CGameponentDropInDropOut::Update(f32 dt) {
    const u32 result = CGameModeGameponentBase::Update(dt);
    IDropInDropOutHost& host = Host();
    m_stopwatch.Advance();
    // Only a running stopwatch counts: a stopped one stands at 0, which a
    // delay of 0 would otherwise meet in every frame.
    if (!m_stopwatch.IsStopped() &&
        m_stopwatch.GetElapsedSeconds() >= host.GetSongEndDelay(m_cloud.DisableInactivePlayerOnSongEndDelay)) {
        PostDefault("EVENT_MULTIPLAYER_DISABLE");
        // Makes the post a single one: a watch left running would meet the delay again in the next
        // frame.
        m_stopwatch.ResetAndStop();
    }
    CGamePlayers* players = CGamePlayers::Get();
    for (i32 s = players ? players->First() : 3; players && s < 3; s = players->Next(s)) {
        CPlayer* p = players->GetPlayerAtIndex(s);
        if (!p) continue;
        if (p->HasRole(kRoleGuitar)) {
            // Slot 1 on port 1 waits until the player on port 0 is active; until then it can
            // neither join nor gather idle time. A pending drop-out request gets past this test,
            // because only the calls below can carry it out.
            if (s == 1 && p->GetInputPort() == 1 && !m_auDropOutRequest[1]) {
                CPlayer* onPort0 = players->FindPlayerByInputPort(0);
                if (!onPort0 || !onPort0->IsActivated()) continue;
            }
            // On a phone, slot 1 is served only while an external display is active.
            if (s == 1 && !host.HasExternalDisplay() && host.IsPhone()) continue;
            // Joining and activity come before the idle check, so a control pressed in this frame
            // clears the idle time before it is compared with the limit.
            UpdateDropIn(*p);
            if (InSongOrAfter(SongState())) UpdateIdleAndJoinPrompt(dt, *p);
        } else if (p->HasRole(kRoleVocals)) {
            UpdateVocalist(*p);
        }
    }
    if (m_bSetupFlag) UpdateInactivityDialog(dt);
    return result;
}

void CGameponentDropInDropOut::Join(CPlayer& player) {
    player.Activate();
    player.WakeUp();
    // A drop-out asked while the player was out is over: kept, it would
    // throw the player out again in this very update.
    m_auDropOutRequest[player.GetPlayerIndex()] = 0;
}

void CGameponentDropInDropOut::UpdateDropIn(CPlayer& player) {
    const i32 s = player.GetPlayerIndex();
    // Each requester holds its own bits in the mask, and a single one left over is enough to bar
    // the slot.
    if (s < 0 || u32(s) >= kSlots || m_auDropInDisable[s]) return;
    IDropInDropOutHost& host = Host();
    const SGuitarPlayerInput& in = m_guitarInput.entries[s];
    // Held buttons or a strum count as activity and clear the idle time at the end, but they do
    // not bring a player in. Joining takes one of the controls checked below, or a touch for slot
    // 0.
    bool acted = in.heldMask != 0 || in.strum != 0;
    const bool canJoin = !player.IsActivated() && !host.IsDialogOpen() && !host.HasMenuOfItsOwn(u32(s)) && !host.IsGuideOpen();
    const i32 state = SongState();
    for (u32 k = 0; k <= 28; ++k) {
        if (!IsJoinControl(k) || !host.IsGameControlPressed(&player, k)) continue;
        // During lead-in, playing and lead-out every join control works; in the three later states
        // only control 19 does. In kResults (7), for example, control 3 is passed over and control
        // 19 lets the player in.
        if (!(InSong(state) || (k == 19 && InSongOrAfter(state)))) continue;
        // This is also the usual path of a player who is already in: the press cannot join, but it
        // proves that somebody is playing and restarts the idle time.
        if (!canJoin) {
            m_afIdleTime[s] = 0.0f;
            return;
        }
        Join(player);
        if (&player == PrimaryUserPlayer()) {
            if (!host.IsMultiplayerEnabled()) PostDefault("EVENT_MULTIPLAYER_ENABLE");
            // Multiplayer is still on while the song end's count runs: the
            // primary user's return ends that count either way.
            m_stopwatch.ResetAndStop();
        }
        // Slot 0 needs no further setup and goes on to the idle reset at the end. Other slots
        // leave through JoinFurtherPlayer, which clears their idle time itself.
        if (s == 0) {
            acted = true;
            continue;
        }
        JoinFurtherPlayer(player);
        return;
    }
    // A touch speaks for slot 0 alone, and only during the song without an external display. If
    // joining is not possible it still counts as activity and clears the idle time.
    if (s == 0 && !acted && !host.HasExternalDisplay() && host.IsTouched() && InSong(state)) {
        if (canJoin) {
            Join(player);
            if (!host.IsMultiplayerEnabled() && !host.IsTouchGuitar()) PostDefault("EVENT_MULTIPLAYER_ENABLE");
        }
        m_afIdleTime[0] = 0.0f;
        return;
    }
    if (acted) m_afIdleTime[s] = 0.0f;
}

// The event carries both the player index and the position in the guitar role's list, and the
// position picks the configured name. With the list {0, 2}, player 2 gets k = 1 and the name
// GetHUDGuitarName(1). A player who is not listed causes no event.
void CGameponentDropInDropOut::RequestCustomGuitar(i32 s) {
    CGamePlayers* players = CGamePlayers::Get();
    const PodArray<u32>* list = players ? &players->GetRoleList(kRoleGuitar) : nullptr;
    for (u32 k = 0; list && k < list->Count(); ++k) {
        if (i32((*list)[k]) != s) continue;
        CEventDataCustomGuitar e;
        e.m_iPlayerIndex = s;
        e.m_pPlayer = nullptr;
        e.m_iGuitarIndex = i32(k);
        const CGameConfig* config = GameConfig::Get();
        CFixedString<128> name(config ? config->GetHUDGuitarName(k) : "HWLPrimary");
        e.m_pszGuitarName.Assign(name.c_str());
        e.m_iGuitarID = -1;
        e.m_bEquipped = true;
        EventManager::Instance().Post(CEventName("EVENT_HUD_CUSTOM_GUITAR_REQUESTED"), SEventArg::Payload(&e, kEventArgPayload));
        return;
    }
}

void CGameponentDropInDropOut::JoinFurtherPlayer(CPlayer& player) {
    const i32 s = player.GetPlayerIndex();
    RequestCustomGuitar(s);
    char menu[64];
    // The menu name takes the player number counted from one: slot 1 is formatted as 2.
    std::snprintf(menu, sizeof menu, kMenuFormat, s + 1);
    const i32 port = player.GetInputPort();
    if (CGameData* data = CGameData::Get()) {
        data->SetBlockBits(1, kJoinBlockBit, u32(s));
        SetPlayerHandedness(&player, data->IsLeftyFlip(u32(s)) == 1 ? 1 : 0);
    }
    // The further player starts in its own pause, on the menu that tells it
    // its progress is not saved.
    CGamePauseController* pause = CGamePauseController::GetCurrent();
    if (pause && pause->HasMenus()) {
        // Pausing and the menu stack are addressed by slot, whereas the stack's owner is given by
        // input port; the two must not be swapped.
        pause->PausePlayer(s, false, true, 0, 0, false);
        IPauseHost& menus = IPauseHost::Current();
        menus.PushMenuSystem(u32(s));
        menus.GoToMenu(u32(s), menu);
        menus.SetStackOwnerPort(u32(s), port);
    }
    m_afIdleTime[s] = 0.0f;
}

void CGameponentDropInDropOut::UpdateIdleAndJoinPrompt(f32 dt, CPlayer& player) {
    const i32 s = player.GetPlayerIndex();
    // While a requester bars dropping out, the slot's idle time stands still and the prompt is
    // left as it was. A drop-out request already set is not lost: it waits until the mask is empty
    // or the player joins anew.
    if (s < 0 || u32(s) >= kSlots || m_auDropOutDisable[s]) return;
    IDropInDropOutHost& host = Host();
    const bool before = m_uJoinPrompt != 0;
    bool shown = false;
    // The arena's extra time is added, not substituted: a limit of 30 with an addition of 15 gives
    // 45 while an arena is in progress.
    const f32 idleLimit = m_cloud.QBTVIdleTime + (m_rivalsArena.IsArenaInProgress() ? m_cloud.QBTVRivalArenaAdditionalIdleTime : 0.0f);
    // The load state is -1 from construction until track data says otherwise. Until then no idle
    // time is counted and the prompt stays hidden.
    if (m_track.m_iLoadState != -1) {
        // Time counts as idle only while the slot has notes in view, so a long stretch without
        // notes does not throw a player out.
        if (player.IsActivated() && m_activeGameplay.m_notesInView.m_abFlags[s]) m_afIdleTime[s] += dt;
        if (player.IsActivated() && !host.IsGuideOpen() && m_afIdleTime[s] >= idleLimit) {
            CGamePlayers* players = CGamePlayers::Get();
            CPlayer* second = players ? players->FindPlayerByInputPort(1) : nullptr;
            const CPlayerDataRemote* remote = second ? second->Find<CPlayerDataRemote>() : nullptr;
            // The idle player goes when there is no second player on port 1, when that is the
            // player itself, or when it is remote. With another local player there, the request is
            // 1 only if that one is awake but not active; if it is active or asleep, the result is
            // 0.
            m_auDropOutRequest[s] = (!second || second == &player || (remote && remote->m_bRemote))
                                        ? 1
                                        : u8(!second->IsAsleep() && !second->IsActivated());
        }
        // With the guide open, the prompt needs slot 0 to have reached the idle limit; with it
        // closed, no guitarist may be active. A pending guide dialog hides it in both cases, and
        // what remains follows the slot's inside-section flag.
        if (host.IsGuideOpen() && m_afIdleTime[0] < idleLimit)
            shown = false;
        else if (AnyGuitaristActivated() && !host.IsGuideOpen())
            shown = false;
        else if (host.GuideHasPendingDialog())
            shown = false;
        else
            shown = m_activeGameplay.m_insideSection.m_abFlags[s];
    }
    m_uJoinPrompt = shown ? 1 : 0;
    if (player.IsActivated() && m_auDropOutRequest[s]) {
        DropOut(player);
        m_auDropOutRequest[s] = 0;
        CGamePlayers* players = CGamePlayers::Get();
        // When slot 0 drops out, the player on port 1 goes too and its menu stack is closed. A
        // drop-out of any other slot leaves the rest alone.
        CPlayer* second = players && s == 0 ? players->FindPlayerByInputPort(1) : nullptr;
        if (second && second != &player) {
            DropOut(*second);
            IPauseHost::Current().CloseStack(second->GetInputPort());
        }
    }
    // Reports changes only, so listeners are not called in every frame. An open guide gets the
    // change as an audio state, a closed one as a HUD event.
    if (shown != before) {
        if (host.IsGuideOpen())
            SetAudioState(kPromptStateGroup, shown ? kPromptState : 0u);
        else
            PostDefault(shown ? "EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED" : "EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED");
    }
}

void CGameponentDropInDropOut::DropOut(CPlayer& player) {
    player.Deactivate();
    if (player.HasRole(kRoleGuitar)) {
        player.InGameReset();
        const i32 k = player.GetRoleIndex(kRoleGuitar);
        // The role index is negative for a player without a place in the role, and there may be no
        // HUD; in both cases there is no element to refresh.
        if (k >= 0 && HUDAccess::GetHUDSystem()) HUDAccess::UpdatePlayerElement(k);
        if (auto* guitar = dynamic_cast<CGameType_Guitar*>(CurrentGameType)) guitar->ClearPunishGemIndex(k);
    }
    if (player.GetPlayerIndex() == 1) {
        // Slot 1 leaves its own pause and its dialogs behind.
        CGamePauseController* pause = CGamePauseController::GetCurrent();
        // Lifts only a pause of the slot's own. A pause for all players is left standing, because
        // InOwnPause is false for it.
        if (InOwnPause(pause, 1)) pause->Unpause(1, false);
        IGameDialogQueue* dialogs = IGameDialogQueue::Get();
        const i32 port = player.GetInputPort();
        if (dialogs && dialogs->GetCount(port) != 0) Host().DismissDialogs(port);
    }
    CEventDataPlayer e(player.GetPlayerIndex(), nullptr);
    EventManager::Instance().Post(CEventName("EVENT_QBTV_VIDEO_MODE_ENTERED"), SEventArg::Payload(&e, kEventArgPayload2));
}

// A vocalist has no join control: the wanted state is read afresh from the microphone and the
// vocal option. Outside lead-in, playing and lead-out nothing changes, so a microphone unplugged
// in the results leaves the vocalist active until one of those states returns.
void CGameponentDropInDropOut::UpdateVocalist(CPlayer& player) {
    const i32 s = player.GetPlayerIndex();
    if (s < 0 || u32(s) >= kSlots || m_auDropInDisable[s] || !InSong(SongState()) || Host().HasMenuOfItsOwn(u32(s)))
        return;
    const bool want = m_microphone.IsConnected() && Host().IsVocalOptionOn();
    const bool was = player.IsActivated();
    if (want == was) return;
    m_afIdleTime[s] = 0.0f;
    if (want)
        player.Activate();
    else
        player.Deactivate();
    // The value is the new state: 1 when the vocalist has just come in, 0 when it has gone.
    EventManager::Instance().Post(CEventName("EVENT_VOCALIST_CHANGED"), SEventArg{kEventArgInteger, 0, uptr(was ? 0u : 1u)});
}

void CGameponentDropInDropOut::UpdateInactivityDialog(f32 dt) {
    IDropInDropOutHost& host = Host();
    bool idle = !host.IsTouched() && !host.DisablesInactivityTimeout();
    // The walk over ports 0 to 2 stops at the first one where control 13 is pressed, as one press
    // is enough to end the idle stretch.
    for (u32 port = 0; port < 3 && idle; ++port) idle = !host.IsUIControlPressed(port, 13);
    if (!idle) {
        m_fInactivity = 0.0f;
        m_bInactivityPosted = false;
        return;
    }
    // Returns without clearing, so the count is held rather than restarted: 40 seconds gathered
    // before onboarding are still 40 after it, unless some input came in between.
    if (host.IsPlayPassActive() || host.IsOnboarding()) return;
    m_fInactivity += dt;
    // Posted once per idle stretch: the dialog it raises needs no repeat.
    if (m_fInactivity > m_cloud.QBTVInactivityTime && !m_bInactivityPosted) {
        CEventDataOnlineError e;
        e.m_iSource = 9;
        e.m_iCode = 0;
        e.m_iValueC = 0;
        e.m_iValueD = 2;
        e.m_szOptionKey.Assign("STR_DIALOGOPTION_INACTIVITY");
        e.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_INACTIVITY");
        EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, kEventArgPayload2));
        m_bInactivityPosted = true;
    }
}

// Fills the output before the base class publishes it. The first list says who is active, the
// second which slots no requester bars from joining; without the player list the first is all 0.
u32 CGameponentDropInDropOut::PublishOutputData() {
    CGamePlayers* players = CGamePlayers::Get();
    for (u32 s = 0; s < kSlots; ++s) {
        CPlayer* p = players ? players->GetPlayerAtIndex(i32(s)) : nullptr;
        m_output.first.values[s] = p && p->IsActivated() ? 1 : 0;
        m_output.second.values[s] = m_auDropInDisable[s] == 0 ? 1 : 0;
    }
    m_output.first.count = m_output.second.count = kSlots;
    return CGameModeGameponentBase::PublishOutputData();
}

// ---------------------------------------------------------------- events

namespace {
void ApplyMask(u32 (&masks)[CGameponentDropInDropOut::kSlots], u32 kind, uptr payload) {
    const auto* e = PayloadAs<CEventDataSetDropInDropOutEnabled>(kind, payload);
    // The slot is the player's own: an index without a player names nobody.
    if (!e || !e->m_pPlayer) return;
    const i32 s = e->m_pPlayer->GetPlayerIndex();
    if (s < 0 || u32(s) >= CGameponentDropInDropOut::kSlots) return;
    // Each requester changes only its own bits, and repeating a call does no harm. If requesters 1
    // and 2 both disable, the mask is 3; when 1 enables again it is 2 and the slot stays barred;
    // only when 2 follows does it reach 0.
    if (e->m_bEnabled)
        masks[s] &= ~e->m_uRequester;
    else
        masks[s] |= e->m_uRequester;
}
}  // namespace

void CGameponentDropInDropOut::OnSetDropOutEnabled(u32, u32 kind, u32, uptr p) { ApplyMask(m_auDropOutDisable, kind, p); }
void CGameponentDropInDropOut::OnSetDropInEnabled(u32, u32 kind, u32, uptr p) { ApplyMask(m_auDropInDisable, kind, p); }

void CGameponentDropInDropOut::OnSmartBomb(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (e && e->m_iPlayerIndex >= 0 && u32(e->m_iPlayerIndex) < kSlots) m_afIdleTime[e->m_iPlayerIndex] = 0.0f;
}

// Every slot starts afresh in the guide, so the prompt cannot appear there on idle time gathered
// before it opened.
void CGameponentDropInDropOut::OnGuideEntered(u32, u32, u32, uptr) { std::fill(std::begin(m_afIdleTime), std::end(m_afIdleTime), 0.0f); }

// Ends a running song-end count, so the multiplayer disable it was leading to is not posted.
void CGameponentDropInDropOut::OnAppearWindowEnter(u32, u32, u32, uptr) { m_stopwatch.ResetAndStop(); }

void CGameponentDropInDropOut::OnSongEnd(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSongEnd>(kind, payload);
    if (!e || !e->m_bStageSong || Host().GuideHasPendingDialog()) return;
    // The reset comes first so that each stage song's end counts from zero. The watch is started
    // only if the primary user is out; Update then posts the disable event after the delay, unless
    // that user joins in time.
    m_stopwatch.ResetAndStop();
    CPlayer* primary = PrimaryUserPlayer();
    if (primary && !primary->IsActivated()) m_stopwatch.Start();
}

void CGameponentDropInDropOut::OnGuideExited(u32, u32, u32, uptr) {
    IDropInDropOutHost& host = Host();
    CPlayer* primary = PrimaryUserPlayer();
    // The event is meant for a primary user who is out while no guitarist plays; an open or
    // pending dialog, an idle guide or transition state 1 each suppress it.
    if (!primary || primary->IsActivated() || AnyGuitaristActivated() || host.GetTransitionState() == 1 ||
        host.IsDialogOpen() || host.GuideHasPendingDialog() || host.IsGuideIdle())
        return;
    const i32 k = primary->HasRole(kRoleGuitar) ? primary->GetRoleIndex(kRoleGuitar) : -1;
    // A primary user without the guitar role is sent as -1, and the cast through u32 makes that
    // 4294967295 instead of widening the sign on 64-bit platforms.
    EventManager::Instance().Post(CEventName("EVENT_PLAYER_DORMACTIVATED"), SEventArg{kEventArgInteger, 0, uptr(u32(k))});
}

void CGameponentDropInDropOut::OnDropOutPlayer(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    // Only notes the wish. UpdateIdleAndJoinPrompt carries it out for an active guitarist and
    // clears it, and a Join that comes first discards it.
    if (e && e->m_iPlayerIndex >= 0 && u32(e->m_iPlayerIndex) < kSlots) m_auDropOutRequest[e->m_iPlayerIndex] = 1;
}
