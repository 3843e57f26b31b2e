/*
 * Drives the guide as a small state machine. SetGuideVisible starts an opening or a close, and
 * Update, run each frame, moves the state on once the menu stack has caught up: to kOpen when the
 * first menu's intro is done, to kClosed when stack 0 is empty. Calls to the game, its players and
 * services mostly go through Host(), while pause control comes from the song state machine. Events
 * only set a flag or show a dialog; PollToggle later turns the flag into an opening or a close.
 * The free functions at the top search programme and track lists and touch none of this state.
 */
#include "channel/session/guide_state.h"

#include "channel/session/guide_menu.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/session/song_state_machine.h"
#include "render/layer/render_layer.h"
#include "render/sprite/sprite_desc.h"
#include "render/system/render_system.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"

#include <algorithm>
#include <strings.h>

namespace {
// Not owned: nothing here deletes it. While it is null, Current() falls back to a plain
// IGuideHost, so callers of Host() need no null check.
IGuideHost* g_host = nullptr;
IGuideHost& Host() { return IGuideHost::Current(); }
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
void PostPlain(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}
// Null without a song state machine, or when its controller is of another type, so each caller
// tests the result before using it.
CGamePauseController* PauseController() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    return machine ? dynamic_cast<CGamePauseController*>(machine->GetPauseController()) : nullptr;
}
// A pause state that holds the player paused.
bool IsHeldPaused(i32 state) { return state == 1 || state == 2 || state == 4; }
}  // namespace

// ---- queries ----

CFixedString<64> QBTVGuide::MenuFilePath(bool externalDisplay, i32 idiom) {
    // The external display wins over the idiom: with idiom 1 and an external display the path is
    // still "UI_Console/QBTV/Guide/Guide.xml".
    const char* root = externalDisplay ? "UI_Console/" : idiom == 1 ? "UI_Tablet/" : idiom == 0 ? "UI_Phone/" : "UI/";
    CFixedString<64> path;
    path.Format("%s%s", root, kMenuFile);
    return path;
}

const SChannelProgramme* QBTVGuide::FindCurrentProgramme(const SChannelProgramme* programmes, u32 count,
                                                         i64 nowMs) {
    // A null list ends the loop before its first pass. The end is exclusive, so a programme from
    // 1000 to 2000 answers for 1999 but not for 2000; where two overlap, the earlier in the list
    // wins.
    for (u32 i = 0; programmes && i < count; ++i)
        if (programmes[i].m_tStart.GetMs() <= nowMs && nowMs < programmes[i].m_tEnd.GetMs()) return &programmes[i];
    return nullptr;
}

// Relies on the queue being sorted by start, because the first track that starts after t ends the
// search. With a track at 0 of length 100 and the next at 150, t = 120 gives a placeholder with
// start 100, length 50 and end 150, and the result is 0.
u32 QBTVGuide::GetScheduledTrackAt(const SScheduledTrack* queue, u32 count, SScheduledTrack& out, i64 t) {
    for (u32 i = 0; queue && i < count; ++i) {
        const SScheduledTrack& track = queue[i];
        const i64 start = track.m_tStart.GetMs();
        if (start > t) {
            // t lies in the gap before this track.
            const i64 gapStart = i == 0 ? t : queue[i - 1].m_tStart.GetMs() + queue[i - 1].m_tPlayLength.GetMs();
            // Before the first track there is no earlier end to measure from, so the gap begins at
            // t itself.
            out.m_tStart = CTimeValue::FromMs(gapStart);
            out.m_tPlayLength = CTimeValue::FromMs(start - gapStart);
            out.m_tEnd = CTimeValue::FromMs(start);
            out.m_szTitle.Assign(kMissingPlayItem);
            out.m_szArtist.Assign("");
            out.m_szAuxText.Assign("");
            out.m_ePlayable = SScheduledTrack::PLAYABLE_UNSET;
            return 0;
        }
        // The comparison is strict, so a track still answers at its exact end. With tracks 0 to
        // 100 and 150 to 250, t = 100 gives the first; if the second started at 100, the test
        // below would pick the second.
        if (t > track.m_tEnd.GetMs()) continue;
        // At the boundary the next track, once started, is the one on air.
        if (i + 1 < count) {
            const SScheduledTrack& next = queue[i + 1];
            if (next.m_tStart.GetMs() <= t && t < next.m_tEnd.GetMs()) {
                out = next;
                return 1;
            }
        }
        out = track;
        return 1;
    }
    return 0;
}

// ---- host ----

IGuideHost& IGuideHost::Current() {
    static IGuideHost quiet;
    return g_host ? *g_host : quiet;
}
void IGuideHost::Install(IGuideHost* host) { g_host = host; }

u32 IGuideHost::GetBlockMask(u32 mask) {
    const CGameData* data = CGameData::Get();
    return data ? data->GetBlockMask(mask) : 0;
}
void IGuideHost::SetBlockBits(u32 mask, u32 bits, bool on) {
    // The game data takes the same three values in reverse order, with the switch first as 1 or 0.
    if (CGameData* data = CGameData::Get()) data->SetBlockBits(on ? 1 : 0, bits, mask);
}
void IGuideHost::SetAllowSetCanPause(bool allow) {
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetAllowSetCanPause(allow);
}
void IGuideHost::OpenGuide(u32 withFade) {
    if (CGame* game = CGame::GetInstance()) game->OpenGuide(withFade != 0);
}
IGuideHost::SFrontEndTarget IGuideHost::GetFrontEndTarget() {
    SFrontEndTarget saved;
    if (CGame* game = CGame::GetInstance()) {
        CGame::SFrontEndArg args[CGame::kMaxFrontEndArgs];
        u32 count = CGame::kMaxFrontEndArgs;
        game->GetFrontEndTarget(saved.target, args, count);
        // The count is clamped to the array size, so a larger count coming back cannot make the
        // copy read past args.
        saved.args.assign(args, args + std::min<u32>(count, CGame::kMaxFrontEndArgs));
    }
    return saved;
}
void IGuideHost::SetFrontEndTarget(const SFrontEndTarget& target) {
    if (CGame* game = CGame::GetInstance())
        game->SetFrontEndTargetWithArgs(target.target, target.args.data(), u32(target.args.size()));
}

bool IGuideHost::IsOnline() { return CommonCallbacks::GetConnection() == CommonCallbacks::kConnected; }
void IGuideHost::QuitSong() { PostPlain("EVENT_QUIT_SONG"); }

// ---- the guide ----

CQBTVGuideState::CQBTVGuideState() = default;

// The event delegates hold this object's address, so they must be removed before it goes; an event
// posted later would otherwise call into a destroyed object.
CQBTVGuideState::~CQBTVGuideState() {
    ListenForExpiry(false);
    if (m_pMenuSystem) {
        // Unregistered before the delete, so that the UI is not left with a pointer to a freed
        // menu system.
        if (m_pGameUI) m_pGameUI->UnregisterMenuSystem(QBTVGuide::kMenuSystemName);
        delete m_pMenuSystem;
        m_pMenuSystem = nullptr;
    }
    if (m_bSubscribed && EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(QBTVGuide::kGuideButtonPressed, EventDelegate(this, &CQBTVGuideState::OnGuideButtonPressed));
        events.Unsubscribe(QBTVGuide::kUserSigningOut, EventDelegate(this, &CQBTVGuideState::OnUserSigningOut));
    }
}

// Changes values only: the menu system, the layer, the subscriptions, the block bits and the
// on-demand pause setting stay as they are.
void CQBTVGuideState::Reset() {
    m_eState = kClosed;
    m_iOwnerPlayer = -1;
    m_uPath = 0;
    m_bPendingDialog = false;
    m_bReopenGuide = 0;
    m_fFade = 0.0f;
}

// m_bExpiryListened mirrors the real subscription, so repeated calls neither subscribe twice nor
// unsubscribe what was never added. While the event manager is not ready the flag keeps its value,
// and a later call can try again.
void CQBTVGuideState::ListenForExpiry(bool on) {
    if (on == m_bExpiryListened || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    const EventDelegate handler(this, &CQBTVGuideState::OnPremiumShowExpired);
    if (on)
        events.Subscribe(QBTVGuide::kPremiumShowExpired, handler, 0);
    else
        events.Unsubscribe(QBTVGuide::kPremiumShowExpired, handler);
    m_bExpiryListened = on;
}

// May be called again. Subscriptions, menu system and layer each have their own guard, so after a
// menu file failed to load, another call retries the file without subscribing twice or adding a
// second layer.
void CQBTVGuideState::Load(CGameUI* ui) {
    IGuideHost& h = Host();
    if (EventsReady() && !m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Subscribe(QBTVGuide::kGuideButtonPressed, EventDelegate(this, &CQBTVGuideState::OnGuideButtonPressed), 0);
        events.Subscribe(QBTVGuide::kUserSigningOut, EventDelegate(this, &CQBTVGuideState::OnUserSigningOut), 0);
        m_bSubscribed = true;
    }
    if (m_pMenuSystem) return;
    m_pGameUI = ui;
    const CFixedString<64> file = QBTVGuide::MenuFilePath(h.IsExternalDisplayActive(), h.GetUserInterfaceIdiom());
    m_pMenuSystem = CMenuSystem::LoadFromFile(file.c_str());
    if (m_pMenuSystem) {
        m_pMenuSystem->AddInputSource(this);
        if (ui) {
            ui->RegisterMenuSystem(QBTVGuide::kMenuSystemName, m_pMenuSystem);
            // Popped at once, since loading must not show the guide; SetGuideVisible pushes it
            // when it opens.
            ui->PopMenuSystem(QBTVGuide::kMenuSystemName, 0);
        }
    }
    CRenderSystem* render = CRenderSystem::Get();
    CRenderLayerManager* layers = render ? render->GetLayerManager() : nullptr;
    if (layers && !m_pBackgroundLayer) {
        Pointer<CTexture> colour = render->FindRenderTarget("Main");
        Pointer<CTexture> depth = render->FindRenderTarget("MainDepth");
        m_pBackgroundLayer = layers->AddLayer(QBTVGuide::kBackgroundLayer, colour.Get(), depth.Get(), 0, 1,
                                              CRenderLayer::DrawCallback(), 0);
    }
}

// Goes straight to kClosed without the closing states, so it has to clear the guide's block bits
// itself; no later Update would do it.
void CQBTVGuideState::Unload() {
    if (m_bSubscribed && EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(QBTVGuide::kGuideButtonPressed, EventDelegate(this, &CQBTVGuideState::OnGuideButtonPressed));
        events.Unsubscribe(QBTVGuide::kUserSigningOut, EventDelegate(this, &CQBTVGuideState::OnUserSigningOut));
    }
    m_bSubscribed = false;
    m_pBackgroundLayer = nullptr;
    m_bReopenGuide = 0;
    m_eState = kClosed;
    IGuideHost& h = Host();
    h.SetBlockBits(0, QBTVGuide::kBlockBitGuide, false);
    h.SetBlockBits(1, QBTVGuide::kBlockBitGuide, false);
    if (m_pMenuSystem) {
        if (m_pGameUI) m_pGameUI->UnregisterMenuSystem(QBTVGuide::kMenuSystemName);
        delete m_pMenuSystem;
        m_pMenuSystem = nullptr;
    }
    m_fFade = 0.0f;
}

// A menu still waiting to enter counts as showing, so a toggle pressed in that moment closes the
// guide instead of opening it again. True also guarantees a menu system, though current may still
// be null.
bool CQBTVGuideState::MenuShowing() const {
    if (!m_pMenuSystem) return false;
    const CMenuStack& stack = m_pMenuSystem->GetStack(0);
    return stack.current != nullptr || stack.IsEnterPending();
}

// The two questions can differ: when the last menu has gone but Update has not yet left kClosing,
// IsIdle(true) is true and IsIdle(false) is false.
bool CQBTVGuideState::IsIdle(bool which) const { return which ? !MenuShowing() : m_eState == kClosed; }

bool CQBTVGuideState::IsGuideControlPressed(i32 playerIndex, bool showing) const {
    IGuideHost& h = Host();
    return showing ? h.IsCloseGuideControl(playerIndex) : h.IsOpenGuideControl(playerIndex);
}

// Finds the closing player from the port of stack 0, where SetGuideVisible stored the owner's port
// on opening; the first role-zero player on that port is taken.
void CQBTVGuideState::LeaveGuide(bool leave) {
    IGuideHost& h = Host();
    const i32 port = m_pMenuSystem ? m_pMenuSystem->GetStack(0).port : -1;
    i32 player = -1;
    for (u32 i = 0; i < h.GetRoleZeroCount() && player < 0; ++i) {
        const i32 index = h.GetRoleZeroPlayerIndex(i);
        if (h.GetPlayerPort(index) == port) player = index;
    }
    // Without an owner of the menu's port the guide still closes: a guide
    // left open with no player to close it would hold the channel.
    SetGuideVisible(false, player >= 0 ? player : m_iOwnerPlayer, leave, nullptr);
}

// Both directions only begin the change. Closing leaves kClosing or kLeaving for Update to finish,
// and opening leaves kOpening.
void CQBTVGuideState::SetGuideVisible(bool show, i32 player, bool leave, const char* const* path) {
    IGuideHost& h = Host();
    CGamePauseController* pause = PauseController();
    if (!show) {
        // A close is refused while this player's archive is loaded. The player is matched by
        // index, but the archive is asked for by position in the role-zero list. The return comes
        // before any change, so the guide stays as it was.
        for (u32 i = 0; i < h.GetRoleZeroCount(); ++i)
            if (h.GetRoleZeroPlayerIndex(i) == player && h.IsArchiveLoaded(0, i)) return;
        // Restored only from an opening or open guide. A second close during kClosing would
        // otherwise write the old target over one set in the meantime.
        if (m_eState == kOpening || m_eState == kOpen) h.SetFrontEndTarget(m_SavedFrontEndTarget);
        PostPlain(QBTVGuide::kGuideExited);
        m_eState = leave ? kLeaving : kClosing;
        if (m_pGameUI) m_pGameUI->PopMenuSystem(QBTVGuide::kMenuSystemName, 0);
        if (m_pMenuSystem)
            for (i32 p = 0; p < 4; ++p) m_pMenuSystem->Close(p);
        h.SetBlockBits(0, QBTVGuide::kBlockBitGuide, false);
        h.SetBlockBits(1, QBTVGuide::kBlockBitGuide, false);
        // With on-demand pause the guide paused its owner, so the pause menu is closed here.
        // Otherwise the activated players are woken and the prompt hidden on opening comes back.
        if (m_bOnDemandPause == 1) {
            if (pause && player >= 0) pause->ClosePauseMenu(player, false);
        } else {
            h.WakeActivatedPlayers();
            h.ShowChannelPrompt(true);
        }
        ListenForExpiry(false);
        m_uPath = 0;
        return;
    }
    // Cleared before the state test, so a request made while the guide is already up is used up
    // too and does not linger.
    h.ClearGuideRequest();
    // -1 means no particular player and keeps the previous owner.
    if (player != -1) m_iOwnerPlayer = player;
    if (m_eState != kClosed) return;
    if (h.IsPlayerActivated(1)) {
        if (pause) {
            const i32 s = pause->GetPlayerPauseState(1);
            // A global pause is left alone; only the player's own pause is lifted.
            if (!pause->IsGlobalPause() && s != 0 && s != 6) pause->Unpause(1, false);
        }
        h.ClearDialogQueue(h.GetPlayerPort(1), h.IsGuitarAttached(1));
    }
    if (!h.HasSetlist()) h.SleepRolePlayers(8);
    h.ShowChannelPrompt(false);
    PostPlain(QBTVGuide::kGuideEntered);
    if (m_pGameUI) m_pGameUI->PushMenuSystem(QBTVGuide::kMenuSystemName, 0);
    m_uPath = 0;
    // Six slots: the main menu, up to four path entries and the closing null. A main menu named by
    // the caller is skipped in any letter case, as the route already starts there. The path
    // {"qbtvmainmenu", "A", "B"} gives the route {"QBTVMainMenu", "A", "B", null} with m_uPath at
    // 2.
    const char* route[kMaxPath + 2] = {QBTVGuide::kMainMenu};
    u32 routeLength = 1;
    for (u32 i = 0; path && path[i]; ++i) {
        if (strcasecmp(path[i], QBTVGuide::kMainMenu) == 0) continue;
        if (m_uPath < kMaxPath) m_aszPath[m_uPath++].Assign(path[i]);
        // Stops at five entries, which keeps the last slot free for the null; further entries are
        // dropped.
        if (routeLength < kMaxPath + 1) route[routeLength++] = path[i];
    }
    route[routeLength] = nullptr;
    const i32 ownerPort = h.GetPlayerPort(m_iOwnerPlayer);
    if (m_pMenuSystem) {
        if (routeLength == 1)
            m_pMenuSystem->GoToMenu(QBTVGuide::kMainMenu, 0);
        else
            m_pMenuSystem->GoToMenuPath(route, 0);
        m_pMenuSystem->GetStack(0).port = ownerPort;
    }
    h.SetBlockBits(0, QBTVGuide::kBlockBitGuide, true);
    h.SetBlockBits(1, QBTVGuide::kBlockBitGuide, true);
    m_eState = kOpening;
    ListenForExpiry(true);
    // Must be read before the guide's own target is set, or closing would restore the guide's
    // target instead of the earlier one.
    m_SavedFrontEndTarget = h.GetFrontEndTarget();
    IGuideHost::SFrontEndTarget guide;
    guide.target = QBTVGuide::kFrontEndTargetGuide;
    h.SetFrontEndTarget(guide);
    // The owner is tested for being non-negative before the cast to unsigned. States 1, 2 and 4,
    // which IsHeldPaused accepts, are passed over, so a player already held is not paused again.
    if (m_bOnDemandPause == 1 && pause && m_iOwnerPlayer >= 0) {
        const i32 s = pause->GetPlayerPauseState(u32(m_iOwnerPlayer));
        if (s == 0 || s == 3 || s == 5 || s == 6) pause->Pause(m_iOwnerPlayer, false, true, 0, 1, false);
    }
}

void CQBTVGuideState::Update(f32 dt) {
    CMenu* current = m_pMenuSystem ? m_pMenuSystem->GetStack(0).current : nullptr;
    IGuideHost& h = Host();
    // kClosed is accepted as well, so a menu that reached stack 0 without SetGuideVisible also
    // counts as an open guide once its intro is finished.
    if ((m_eState == kClosed || m_eState == kOpening) && current && current->IsIntroFinished()) {
        // Records the availability at opening as the baseline: a service that was already off does
        // not close the guide, only a change in either direction does.
        for (SKillSwitchWatch& w : m_aWatches)
            if (w.service != QBTVGuide::kServiceNone) w.available = h.IsServiceAvailable(w.service);
        m_fKillSwitchCheckTimer = QBTVGuide::kKillSwitchPeriod;
        m_eState = kOpen;
        if (auto* guide = dynamic_cast<CGuideMenu*>(current)) guide->RefreshEntries();
    }
    // Relies on the order of EState: kOpen, kClosing and kLeaving finish here, while kOpening is
    // left out because its first menu may not have arrived yet. Only a reopen value of 2 opens the
    // guide again; any value is used up.
    if (m_eState >= kOpen && !current) {
        if (m_bReopenGuide == 2) h.OpenGuide(1);
        m_bReopenGuide = 0;
        m_eState = kClosed;
    } else if (m_eState == kOpen && m_fKillSwitchCheckTimer > 0.0f) {
        // Counts down from 1.0. With dt at 0.25 the check falls on the fourth Update, counting the
        // one that opened the guide.
        m_fKillSwitchCheckTimer -= dt;
        if (m_fKillSwitchCheckTimer <= 0.0f) {
            bool changed = false;
            for (const SKillSwitchWatch& w : m_aWatches)
                if (w.service != QBTVGuide::kServiceNone && h.IsServiceAvailable(w.service) != w.available)
                    changed = true;
            if (changed)
                LeaveGuide(false);
            else
                m_fKillSwitchCheckTimer = QBTVGuide::kKillSwitchPeriod;
        }
    }
    // The state as the opening and the close left it; a kill-switch close
    // moved it to 3, where the toggles are not read.
    if (m_eState == kClosed || m_eState == kOpen) PollToggle();
    if (MenuShowing()) {
        WatchPremiumShows();
        // Rises and falls at the rate of dt, so a fade cut short turns back from where it stands
        // without a jump. At the limit of 0.5 the alpha is 127.
        m_fFade = std::min(m_fFade + dt, QBTVGuide::kMaxFade);
    } else {
        m_fFade = std::max(m_fFade - dt, 0.0f);
    }
    // A press lasts for one Update, even when PollToggle was skipped or returned early; kept
    // longer, it would toggle the guide at some later, unexpected time.
    m_bGuideButtonPressed = 0;
}

// Each early return is a condition that blocks the toggle, and only the first role-zero player's
// controls are read.
void CQBTVGuideState::PollToggle() {
    IGuideHost& h = Host();
    if (h.GetRoleZeroCount() == 0) return;
    const i32 firstPort = h.GetPlayerPort(h.GetRoleZeroPlayerIndex(0));
    if (h.IsDialogShown(firstPort) || h.IsWelcomeActionPending()) return;
    if (!h.HasGame() || h.GetBlockMask(3) != 0) return;
    CGamePauseController* pause = PauseController();
    if (!pause) return;
    // Player 0 paused by anything but the guide keeps the guide shut.
    if (IsHeldPaused(pause->GetPlayerPauseState(0)) && pause->GetPauseOrigin() != 1) return;
    const i32 player = h.GetRoleZeroPlayerIndex(0);
    if (!h.HasControlMap(player)) return;
    // Read once, because it selects both which control counts and which way the toggle goes.
    const bool showing = MenuShowing();
    const bool toggle = IsGuideControlPressed(player, showing) ||
                        (h.IsDoubleTapControl(player) && h.GetConfigBool("QBTVDoubleTapForGuide")) ||
                        m_bGuideButtonPressed;
    if (toggle) SetGuideVisible(!showing, player, false, nullptr);
}

// Uses m_pMenuSystem unchecked, so it may only be called after MenuShowing() has returned true, as
// Update does.
void CQBTVGuideState::WatchPremiumShows() {
    CMenu* current = m_pMenuSystem->GetStack(0).current;
    auto* guide = dynamic_cast<CGuideMenu*>(current);
    if (!guide || !guide->IsPremiumMenu()) return;
    // Waits until the stack is at rest, so the jump to another menu does not cut into a
    // transition.
    const u32 rest = m_pMenuSystem->GetStack(0).state;
    if (rest != CMenuStack::kIdle && rest != CMenuStack::kCooldown && rest != CMenuStack::kClosed) return;
    auto* overview = dynamic_cast<CQBTVPremiumShowOverviewMenu*>(
        m_pMenuSystem->FindMenu(HashName(CQBTVPremiumShowOverviewMenu::kMenuName)));
    if (!overview) return;
    IGuideHost& h = Host();
    const i64 now = h.GetRemoteTimeMs();
    for (const CQBTVPremiumShowOverviewMenu::SShow& show : overview->GetShows()) {
        // A show counts as expired one minute before its end. With start 0 and duration 3600000
        // that is from 3540001 on. The first such show ends the search, so one call posts at most
        // one event.
        if (now > show.m_iStartMs + show.m_iDurationMs - QBTVGuide::kPremiumExpiryLeadMs) {
            PostPlain(QBTVGuide::kPremiumShowExpired);
            h.CommitPendingPremiumRequest();
            return;
        }
    }
}

void CQBTVGuideState::RenderBackground() {
    CRenderLayer* layer = m_pBackgroundLayer.Get();
    if (!layer || !m_pMenuSystem || m_eState == kLeaving) return;
    SpriteDesc sprite;
    sprite.SetRect(ANCHOR_CENTRE, 0.5f, 0.5f, layer->GetViewport().w, 1.0f);
    // The alpha sits in the top byte and the colour bytes stay zero, which gives black: a fade of
    // 0.5 gives 0x7F000000.
    sprite.SetColour(u32(GetBackgroundAlpha()) << 24);
    layer->AddSprite(sprite);
    layer->Submit();
}

void CQBTVGuideState::OnGuideButtonPressed(u32, u32, u32, uptr) { m_bGuideButtonPressed = 1; }
void CQBTVGuideState::OnUserSigningOut(u32, u32, u32, uptr) {}

void CQBTVGuideState::OnPremiumShowExpired(u32, u32, u32, uptr) {
    // The event can still arrive while the guide is closing; going to a menu then would work
    // against the close.
    if (!IsInGuide() || !m_pMenuSystem) return;
    m_pMenuSystem->GoToMenu("GuideMenu", 0);
    CDialogRequest d;
    d.panel.Assign("GenericDialog");
    d.title.Assign("STR_PREMIUM_SHOW_UNAVAILABLE_TITLE");
    d.message.Assign("STR_PREMIUM_SHOW_UNAVAILABLE_MESSAGE");
    d.AddOptionById(512);
    // Addressed to the port that stack 0 belongs to, which is the guide owner's.
    d.port = m_pMenuSystem->GetStack(0).port;
    d.priority = 50;
    CDialogManager::Get().ShowDialog(d);
}
