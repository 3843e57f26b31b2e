/*
 * Keeps one pause state per player and leads it from playing through paused, then closing or
 * countdown, back to playing. Requests come from the pause key, touch, events, dialogs and direct
 * calls; those that cannot be met at once are kept as flags. Update retries the flags, steps each
 * player's state, then reads the menu stacks and the guitar news. The states, the dimming and the
 * movie-pause value are shared by the request, menu and resume methods, and the order in which
 * they are written decides which pause events go out. Calls to the rest of the game mostly go
 * through IPauseHost.
 */
#include "game/session/pause_controller.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/memory/heap_manager.h"
#include "core/thread/thread.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/hud_gameponents.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/session/song_state_machine.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "input/feature_set.h"
#include "render/fade/screen_fade.h"
#include "render/layer/render_layer.h"
#include "render/sprite/sprite_desc.h"
#include "render/system/render_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Used while no host is installed, so Host() can return a reference and callers need no null test.
// It runs the base class's own methods, including those below that reach into CGame and CGameData.
IPauseHost g_quietHost;
std::atomic<IPauseHost*> g_pHost{nullptr};
// Kept outside the controller so that the setting outlives it: the constructor copies it into
// m_bAutoPause. RequestPause clears only that copy, so the next controller starts with the setting
// again until SetAutoPause changes it.
std::atomic<u8> g_autoPause{0};

IPauseHost& Host() { return IPauseHost::Current(); }
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
CGamePlayers* Players() { return CGamePlayers::Get(); }

// Callers pass the address of a local event, so the payload lives only until the caller returns. A
// receiver that needs the data later must copy it.
void PostPayload(const char* name, IObject* payload) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload));
}
void PostPlain(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

}  // namespace

// The acquire load pairs with the release store in Install, so a thread that sees the new pointer
// also sees the host's finished construction. The pointer is not owned: a host must live until
// another one, or null, is installed in its place.
IPauseHost& IPauseHost::Current() {
    IPauseHost* h = g_pHost.load(std::memory_order_acquire);
    return h ? *h : g_quietHost;
}
void IPauseHost::Install(IPauseHost* host) { g_pHost.store(host, std::memory_order_release); }

// 0 means that nothing blocks the player, and it is also the answer without game data or for a
// negative index. The sign is tested before the cast, since -1 would turn into index 4294967295.
u32 IPauseHost::GetBlockMask(i32 player) {
    const CGameData* data = CGameData::Get();
    return data && player >= 0 ? data->GetBlockMask(u32(player)) : 0;
}
void IPauseHost::SetBlockBits(i32 player, u32 bits, bool on) {
    if (CGameData* data = CGameData::Get(); data && player >= 0) data->SetBlockBits(on ? 1 : 0, bits, u32(player));
}
void IPauseHost::StartFadeToBlack() {
    CGame* game = CGame::GetInstance();
    if (CGameTransitions* transitions = game ? game->GetTransitions() : nullptr) transitions->StartFadeToBlack();
}
void IPauseHost::OpenGuide(u32 withFade) {
    if (CGame* game = CGame::GetInstance()) game->OpenGuide(withFade != 0);
}
// The leading :: picks the free function. Without it the name would find this method itself and
// recurse without end.
bool IPauseHost::IsChannelIdleOutsideGuide() { return ::IsChannelIdleOutsideGuide(); }
void IPauseHost::ClearSecondGuitarPlayer() {
    if (CGame* game = CGame::GetInstance()) game->m_bSecondGuitaristJoined = false;
}
void IPauseHost::RequestMenuOrientation() {
    if (CGame* game = CGame::GetInstance()) game->RequestMenuOrientation();
}
void IPauseHost::ReleaseMenuOrientation() {
    if (CGame* game = CGame::GetInstance()) game->ReleaseMenuOrientation();
}

bool IPauseHost::IsGuideRequested() {
    CGame* game = CGame::GetInstance();
    return game && game->IsGuideRequested();
}
void IPauseHost::ClearGuideRequest() {
    if (CGame* game = CGame::GetInstance()) game->ClearGuideRequest();
}
namespace {
// Bit 0 of a button's state byte: it went down in this frame.
const SButton* UIButton(i32 player, u32 entry) {
    // Null comes back for a missing setup state, a negative player, a missing control map or an
    // unmapped entry. The button queries below read all of these as "not down".
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    const CFeatureSet* map = setup && player >= 0 ? setup->GetUIControlMap(u32(player)) : nullptr;
    return map ? map->m_aButtons.Get(entry) : nullptr;
}
}  // namespace

// A press, not a hold: the pause key is still down for some frames after
// the press that paused, and read as down it would end the pause (or start
// it again in the countdown) at once.
bool IPauseHost::IsPauseButtonDown(i32 player) {
    const SButton* b = UIButton(player, UI_CONTROL_PAUSE);
    return b && b->IsPressed();
}
// A hold counts here as well as a press. Update ignores the pause key in "PauseMenu" for as long
// as this button is down. With lefty flip active the button is looked up under another entry of
// the control map.
bool IPauseHost::IsFirstButtonDown(i32 player) {
    const bool lefty = player >= 0 && CPlayerServices::Get().IsLeftyFlipActive(u32(player)) != 0;
    const SButton* b = UIButton(player, lefty ? UI_CONTROL_SELECT_LEFTY : UI_CONTROL_SELECT);
    return b && (b->IsHeld() || b->IsPressed());
}
bool IPauseHost::IsTouchPlay() { return TouchPlay::IsActive(); }
bool IPauseHost::IsChannelType() { return IsQBTVGameType(); }
bool IPauseHost::IsConcertType() { return IsViredArozazGameType(); }
bool IPauseHost::HasNoSetlist() { return CGameType_Base::CurrentHasNoSetlist(); }

// ---- construction ----

CGamePauseController::CGamePauseController() {
    // No mode is known until EVENT_GAMEMODE_QB_STARTED brings one. RequestPause takes a path of
    // its own only for mode 2, so -1 follows the general path.
    m_iGameModeId = -1;
    m_bAutoPause = g_autoPause.load() != 0;
    Subscribe(true);
    m_pHUDMovie = nullptr;
    Host().SetHUDMovieFlag(false);
}

CGamePauseController::~CGamePauseController() {
    // A reconnect, confirmation or retry dialog still up would answer a
    // controller that is gone.
    m_ownDialogs.WithdrawAll();
    DestroyDataListeners();
    m_pRenderLayer.Reset();
    // m_bMenus is set only when LoadMenuSystem succeeded, so a controller that was never loaded,
    // or whose menu file failed, does not unload a menu system here.
    if (m_bMenus) {
        Host().CloseAllMenus();
        Host().UnloadMenuSystem();
        m_bMenus = false;
    }
    Subscribe(false);
}

void CGamePauseController::Subscribe(bool on) {
    // Asking twice for the same state changes nothing, so no handler is registered twice. Without
    // a running event manager m_bSubscribed keeps its value, so it tells what was really
    // registered.
    if (on == m_bSubscribed || !EventsReady()) return;
    using Self = CGamePauseController;
    struct SRow {
        const char* name;
        void (Self::*fn)(u32, u32, u32, uptr);
        bool threaded;
    };
    // One table serves both directions, so a row added here is also removed by the destructor.
    // Rows marked true register with the id of the thread that runs Subscribe, which makes it
    // matter which thread constructs the controller.
    static const SRow rows[] = {
        {"EVENT_VANTAPOWER_ENABLED", &Self::OnVantaPowerEnabled, false},
        {"EVENT_PLAYER_GUITAR_DISCONNECTED", &Self::OnGuitarDisconnected, false},
        {"EVENT_PLAYER_GUITAR_CONNECTED", &Self::OnGuitarConnected, false},
        {"EVENT_PLAYER_GUITAR_INACTIVE", &Self::OnGuitarInactive, false},
        {"EVENT_GAMEMODE_QB_STARTED", &Self::OnGameModeStarted, false},
        {"EVENT_STORAGE_DEVICE_MISSING", &Self::OnStorageDeviceMissing, false},
        // The shell's thread posts the Bluetooth guitars' news; the update
        // reads and clears what these keep of it.
        {"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", &Self::OnPairedGuitarLost, true},
        {"EVENT_IOS_GUITAR_FOUND", &Self::OnGuitarFound, true},
        {"EVENT_UI_PAIRING_BUTTON_PRESSED", &Self::OnPairingButtonPressed, true},
        {"EVENT_GAME_SCREEN_ROTATING", &Self::OnScreenRotating, true},
        {"EVENT_SONG_END", &Self::OnSongEnd, false},
    };
    EventManager& e = EventManager::Instance();
    for (const SRow& r : rows) {
        const EventDelegate d(this, r.fn);
        if (!on)
            e.Unsubscribe(r.name, d);
        else if (r.threaded)
            e.SubscribeEx(r.name, d, Thread::GetCurrentId());
        else
            e.Subscribe(r.name, d);
    }
    m_bSubscribed = on;
}

CGamePauseController* CGamePauseController::GetCurrent() {
    CSongStateMachine* m = CSongStateMachine::Get();
    // The song machine may hold a pause controller of another class; the cast then gives null, as
    // it does for a null pointer. Callers have to test the result.
    return m ? dynamic_cast<CGamePauseController*>(m->GetPauseController()) : nullptr;
}

// ---- load ----

const char* CGamePauseController::ChooseMenuFile(bool externalScreen, i32 idiom, bool channelType, bool noSetlist) {
    // Rows are external screen, idiom 0, idiom 1 and everything else; columns are non-channel,
    // channel with a set list and channel without one. An external screen wins over the idiom, and
    // noSetlist counts only for a channel. No external screen, idiom 1, a channel with a set list:
    // row 2, column 1, "UI_TABLET/QBTV/Pause/QBTVPause.xml".
    static const char* const files[4][3] = {
        {"UI_Console/ViredArozaz/Pause/GamePause.xml", "UI_Console/QBTV/Pause/QBTVPause.xml",
         "UI_Console/QBTV/PlayerMenu/PlayerMenu.xml"},
        {"UI_Phone/ViredArozaz/Pause/GamePause.xml", "UI_PHONE/QBTV/Pause/QBTVPause.xml",
         "UI_PHONE/QBTV/PlayerMenu/PlayerMenu.xml"},
        {"UI_Tablet/ViredArozaz/Pause/GamePause.xml", "UI_TABLET/QBTV/Pause/QBTVPause.xml",
         "UI_TABLET/QBTV/PlayerMenu/PlayerMenu.xml"},
        {"UI/ViredArozaz/Pause/GamePause.xml", "UI/QBTV/Pause/QBTVPause.xml", "UI/QBTV/PlayerMenu/PlayerMenu.xml"},
    };
    const u32 row = externalScreen ? 0 : idiom == 0 ? 1 : idiom == 1 ? 2 : 3;
    const u32 column = !channelType ? 0 : noSetlist ? 2 : 1;
    return files[row][column];
}

void CGamePauseController::Load() {
    IPauseHost& h = Host();
    m_szMenuFile.Assign(ChooseMenuFile(h.IsExternalDisplayActive(), h.GetUserInterfaceIdiom(), h.IsChannelType(),
                                       h.HasNoSetlist()));
    // A failed load is not fatal: m_bMenus stays false and the menu paths are skipped, while the
    // layer and the listeners are still made, so the controller can pause and dim without a menu.
    m_bMenus = h.LoadMenuSystem(m_szMenuFile.c_str());
    CreateRenderLayer();
    CreateDataListeners();
}

void CGamePauseController::CreateRenderLayer() {
    // A second Load keeps the layer it made the first time.
    if (m_pRenderLayer) return;
    CRenderSystem* render = CRenderSystem::Get();
    CRenderLayerManager* layers = render ? render->GetLayerManager() : nullptr;
    if (!layers) return;
    // The game draws its frame into "Scene" and composes it onto "Main";
    // without scene targets it draws into "Main" itself.
    Pointer<CTexture> colour = render->FindRenderTarget("Scene");
    Pointer<CTexture> depth = render->FindRenderTarget("SceneDepth");
    // The two targets are replaced as a pair. If only one of the "Scene" targets exists, both
    // still come from "Main", so a colour target is never joined with the other set's depth.
    if (!colour || !depth) {
        colour = render->FindRenderTarget("Main");
        depth = render->FindRenderTarget("MainDepth");
    }
    m_pRenderLayer =
        layers->AddLayer("GamePauseRenderLayer", colour.Get(), depth.Get(), 0, 1, CRenderLayer::DrawCallback(), 0);
}

CRenderLayer* CGamePauseController::GetRenderLayer() const { return m_pRenderLayer.Get(); }

void CGamePauseController::CreateDataListeners() {
    // m_pDataGroup doubles as the mark that the listeners exist. It stays null when there is no
    // current set, so a later Load can try again, and DestroyDataListeners clears it last.
    if (m_pDataGroup) return;
    CGameponentSet* set = CGameponentSet::GetCurrent();
    if (!set) return;
    CEventListenerGroup& group = set->GetListenerGroup();
    m_pDataGroup = &group;
    // The HUD publishes its data as this class: a copy of another class
    // would never receive it.
    m_pFromHUD = new CHUDToGameGameponentData();
    m_pFromHUD->SetPublishName(CHUDToGameGameponentData::kPublishName);
    // Linked through the base's receive, as the unlink names it: a link of
    // another delegate form would not be found, and stay behind.
    Gameponent::LinkData(CHUDToGameGameponentData::kPublishName, m_pFromHUD, group);
    m_pTrackData = new CTrackDataListener(SongDataEvents::kTrack, *set);
    m_pDateTimeData = new CGameponentDateTimeData();
    m_pDateTimeData->SetPublishName(kDateTimePublishName);
    Gameponent::LinkData(kDateTimePublishName, m_pDateTimeData, group);
    HeapManager* heaps = HeapManager::Instance();
    // This object lives to the end of the function, so it covers the set-list and drop-in
    // listeners created below it, but not the three made above.
    CScopedThreadHeap onHeap(heaps ? heaps->FindHeap("Default") : nullptr);
    m_pSetlistData = new CSetlistDataListener(SongDataEvents::kSetlist, *set);
    m_pDropData = new CGameponentDropInDropOutData();
    m_pDropData->SetPublishName(CGameponentDropInDropOut::kPublishName);
    Gameponent::LinkData(CGameponentDropInDropOut::kPublishName, m_pDropData, group);
}

void CGamePauseController::DestroyDataListeners() {
    // The links go only while their group is still the running set's: a set
    // destroyed before the controller took its links with it.
    CGameponentSet* set = CGameponentSet::GetCurrent();
    CEventListenerGroup* group = set && &set->GetListenerGroup() == m_pDataGroup ? m_pDataGroup : nullptr;
    auto unlink = [group](const char* name, CGameponent_Data* data) {
        // The link to remove is found by an equal one built afresh, so name, object and receive
        // method must match what LinkData registered.
        if (group && data) group->Remove(CGameponent_DataLink(name, EventDelegate(data, &CGameponent_Data::Receive)));
    };
    unlink(CHUDToGameGameponentData::kPublishName, m_pFromHUD);
    unlink(kDateTimePublishName, m_pDateTimeData);
    unlink(CGameponentDropInDropOut::kPublishName, m_pDropData);
    if (!group) {
        // The track and set-list listeners remove their own links from the
        // group they were made with; that group is gone.
        if (m_pTrackData) m_pTrackData->ForgetGroup();
        if (m_pSetlistData) m_pSetlistData->ForgetGroup();
    }
    // The objects go only after their links: a link left in a living group would deliver the next
    // published data to freed memory. Deleting null does nothing, so this also works when no
    // listeners were ever made.
    delete m_pFromHUD;
    delete m_pTrackData;
    delete m_pDateTimeData;
    delete m_pSetlistData;
    delete m_pDropData;
    m_pFromHUD = nullptr;
    m_pTrackData = nullptr;
    m_pDateTimeData = nullptr;
    m_pSetlistData = nullptr;
    m_pDropData = nullptr;
    m_pDataGroup = nullptr;
}

bool CGamePauseController::IsTouchPauseRequested() const { return m_pFromHUD && m_pFromHUD->touchPauseRequested != 0; }

bool CGamePauseController::DropInFlag(u32 array, i32 player) const {
    // The slot must lie below both the published count and the array's capacity, so a count that
    // is too large cannot lead past the array. With a count of 1, player 1 gets false whatever its
    // byte holds.
    if (!m_pDropData || player < 0) return false;
    const SDropSlotBytes& a = array == 0 ? m_pDropData->first : m_pDropData->second;
    return u32(player) < a.count && u32(player) < SDropSlotBytes::kSlots && a.values[player] != 0;
}

void CGamePauseController::ResetStates() {
    // The states are written directly: unlike ResumePlayer, this posts no unpause event and closes
    // neither dialogs nor menu stacks.
    for (i32& s : m_aiState) s = kPlaying;
    // A restart comes from the pause menu: what that pause left must not
    // dim the new song or stop its first pause from opening a menu.
    m_uMultiPause = 0;
    m_uMoviePause = 0;
    m_bMenuShown = false;
    m_bOpenWithoutPress = false;
    m_fFade = 0.0f;
    // A menu still waiting for the rotation belongs to the pause the restart
    // ended: shown after it, it would pause the new song.
    m_uDeferredShow = 0;
    DropTouchPauseRequests();
}

void CGamePauseController::DropTouchPauseRequests() {
    // A touch pause waits only for the song it was asked in; kept, it would
    // pause the next song (or the restarted one) as soon as that one starts.
    for (u8& pending : m_aTouchPending) pending = 0;
    if (m_pFromHUD) m_pFromHUD->touchPauseRequested = 0;
}

// ---- queries ----

bool CGamePauseController::InLiveChannel() const { return Host().IsChannelType() && Host().HasNoSetlist(); }

bool CGamePauseController::IsGameplayActive() { return !Host().HasNoSetlist(); }

bool CGamePauseController::PlayerExists(i32 player) const {
    CGamePlayers* players = Players();
    return players && players->GetPlayerAtIndex(player) != nullptr;
}

// Stricter than PlayerExists, which only needs a filled slot. RequestPause accepts a player that
// merely exists, while Pause takes only activated ones along with the player it pauses.
bool CGamePauseController::PlayerActive(i32 player) const {
    CGamePlayers* players = Players();
    CPlayer* p = players ? players->GetPlayerAtIndex(player) : nullptr;
    return p && p->IsActivated();
}

u32 CGamePauseController::GuitarPlayers() const {
    CGamePlayers* players = Players();
    return players ? players->CountActivePlayersInRole(kRoleGuitar) : 0;
}

i32 CGamePauseController::StackOfPort(i32 port) const {
    // Stacks and input ports are separate numbers, joined by SetStackOwnerPort. The lowest stack
    // owned by the port wins, and -1 means that the port owns none.
    for (u32 s = 0; s < kStacks; ++s)
        if (Host().GetStackOwnerPort(s) == port) return static_cast<i32>(s);
    return -1;
}

i32 CGamePauseController::PlayerIndexOfPort(i32 port) const {
    CGamePlayers* players = Players();
    CPlayer* p = players ? players->FindPlayerByInputPort(port) : nullptr;
    return p ? p->GetPlayerIndex() : -1;
}

bool CGamePauseController::IsAnyCountdownRunning() const {
    return std::any_of(std::begin(m_aiState), std::end(m_aiState), [](i32 s) { return s == kCountdown; });
}

bool CGamePauseController::HasDialog(i32 player) const {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    return q && q->GetCount(player) != 0;
}

// "Open" means that the player's stack has any current menu, so the "PauseCountdown" menu and the
// calibration menus count too. The kClosing state ends only when this turns false.
bool CGamePauseController::IsPauseMenuOpen(i32 player) const {
    CGamePlayers* players = Players();
    CPlayer* p = players ? players->GetPlayerAtIndex(player) : nullptr;
    if (!p || !m_bMenus) return false;
    const i32 s = StackOfPort(p->GetInputPort());
    return s >= 0 && Host().GetCurrentMenu(u32(s))[0] != '\0';
}

bool CGamePauseController::IsPausePressed(i32 player) const {
    CGamePlayers* players = Players();
    CPlayer* p = players ? players->GetPlayerAtIndex(player) : nullptr;
    // Only an activated player in the guitar role can pause with the key; for a player without
    // that role the button is not even read.
    if (!p || !(p->GetRoleMask() & (1u << kRoleGuitar)) || !p->IsActivated()) return false;
    return Host().IsPauseButtonDown(player);
}

bool CGamePauseController::CanPause(i32 player) const {
    if (player < 0 || player >= i32(kPlayers)) return false;
    IPauseHost& h = Host();
    if (h.GetBlockMask(player) != 0) return false;
    // In a live channel the drop-in flags decide alone; dialogs and pause states are not asked.
    // Player 1 also needs player 0's flag in the first array. With first {1,0} and second {0,1}
    // both players may pause; with first {0,0} and second {1,1} only player 0 may.
    if (InLiveChannel()) {
        if (player != 0 && !DropInFlag(0, 0)) return false;
        return DropInFlag(0, player) || DropInFlag(1, player);
    }
    // A dialog of any player refuses the pause, not just one that belongs to the player asking.
    for (i32 i = 0; i < i32(IGameDialogQueue::kPlayers); ++i)
        if (HasDialog(i)) return false;
    // While player 0 stands in a pause menu that is not a popup, player 1 cannot start a pause of
    // its own. A popup on player 0's stack does not hold player 1 back.
    if (player == 1) {
        const i32 s0 = m_aiState[0];
        if (IsPauseMenuOpen(0) && (s0 == kPaused || s0 == kClosing || s0 == kResumeNext)) {
            CGamePlayers* players = Players();
            CPlayer* p0 = players ? players->GetPlayerAtIndex(0) : nullptr;
            const i32 stack = p0 ? StackOfPort(p0->GetInputPort()) : -1;
            if (stack >= 0 && !IPauseHost::IsPopupKind(h.GetCurrentMenuKind(u32(stack)))) return false;
        }
    }
    const i32 s = m_aiState[player];
    return s == kPlaying || s == kCountdown || s == kMenuClosed || s == kControllerLost;
}

bool CGamePauseController::CanUnpause(i32 player) const {
    if (player < 0 || player >= i32(kPlayers)) return false;
    IPauseHost& h = Host();
    // A whole-game pause cannot be ended by one player's key, so m_uMultiPause refuses here
    // whatever the player's state is.
    if (h.GetBlockMask(player) != 0 || m_uMultiPause) return false;
    const i32 s = m_aiState[player];
    if (s == kPlaying || s == kControllerLost) return false;
    // Stays true when the player has no stack or no dialog is waiting. Only the dialog at the head
    // of the queue is asked, and it holds the pause when its resumeAllowed is false.
    bool dialogsAllow = true;
    CGamePlayers* players = Players();
    CPlayer* p = players ? players->GetPlayerAtIndex(player) : nullptr;
    const i32 stack = p && m_bMenus ? StackOfPort(p->GetInputPort()) : -1;
    if (stack >= 0) {
        SSessionDialog head;
        u32 handle = 0;
        IGameDialogQueue* q = IGameDialogQueue::Get();
        if (q && q->GetHead(stack, head, handle)) dialogsAllow = head.resumeAllowed;
    }
    return dialogsAllow && !h.IsGuideMenuBusy();
}

// ---- the frame ----

void CGamePauseController::Update(f32 dt) {
    // A request that RequestPause refuses keeps its flag and is tried again in the next frame, so
    // it can wait for the song to reach a state that allows it. Both flags act for player 0.
    if (m_bPendingPause || m_bAutoPause) RequestPause(0, false);
    const bool hasTrack = ISongSessionHost::Current().HasCurrentTrack();
    CGamePlayers* players = Players();
    // The countdown and the dimming are the screen's, not a player's: each
    // moves by the frame's step once, however many players share it.
    bool counted = false, faded = false;
    for (i32 p = 0; p < i32(kPlayers); ++p) {
        CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
        if (!player) continue;
        // Each player takes one step per frame: a state written inside this switch is acted on by
        // it in the next frame, though the stack loop further down already sees the new value.
        switch (m_aiState[p]) {
            case kPlaying:
            case kMenuClosed:
                CheckTouchPause(p, hasTrack);
                break;
            case kPaused:
                OpenPauseMenuFor(player, p);
                break;
            case kClosing:
                // The dimming fades while the menu is still closing. Once the stack is empty the
                // rest is dropped to 0 and the player resumes in the same frame.
                if (!faded) m_fFade = std::max(0.0f, m_fFade - dt);
                faded = true;
                if (!IsPauseMenuOpen(p)) {
                    m_fFade = 0.0f;
                    ResumePlayer(p, true);
                }
                break;
            case kCountdown:
                if (!counted) m_fCountdown -= dt;
                counted = true;
                // The fade starts only when the countdown has passed zero. With dt 0.1 and a fade
                // of 0.5, a countdown of 0.15 becomes 0.05 and the fade stays; a countdown of 0.05
                // becomes -0.05 and the fade drops to 0.4. The state stays kCountdown however low
                // the value goes: EndCountdown or RequestResume moves it on.
                if (m_fCountdown < 0.0f && !faded) {
                    m_fFade = std::max(0.0f, m_fFade - dt);
                    faded = true;
                }
                // A running countdown can be broken off by a new pause, since CanPause accepts
                // kCountdown.
                CheckTouchPause(p, hasTrack);
                break;
            case kResumeNext:
                m_fFade = 0.0f;
                ResumePlayer(p, true);
                break;
            case kControllerLost:
                // Asks again each frame until a pause is accepted; PausePlayer then turns the
                // state into kPaused, which ends the asking.
                if (!InLiveChannel()) RequestPause(p, false);
                break;
            default:
                break;
        }
    }
    IPauseHost& h = Host();
    if (m_bMenus) {
        bool dimmed = false;
        // In these menus the pause key does nothing, so a calibration is not cut short by a
        // countdown.
        static const char* const kNoUnpause[] = {"AudioVideoCalibrationMenu", "CalibrationResultsMenu",
                                                 "GameplayCalibrationMenu", "VideoCalibrationMenu"};
        // This pass goes by menu stack, because the pause key ends a pause only from within an
        // open menu. The stack's owner port leads back to the player whose state is read.
        for (u32 s = 0; s < kStacks; ++s) {
            const char* menu = h.GetCurrentMenu(s);
            if (!menu[0]) continue;
            const i32 p = PlayerIndexOfPort(h.GetStackOwnerPort(s));
            if (p < 0 || p >= i32(kPlayers)) continue;
            if (m_aiState[p] != kPaused) continue;
            // The countdown is rearmed in each frame that a paused player has a menu up, so it
            // starts from the full value whenever StartUnpauseCountdown runs. The dimming
            // meanwhile rises to at most 1, once per frame even with two menus open.
            m_fCountdown = kCountdownStart;
            if (!dimmed) m_fFade = std::min(m_fFade + dt, 1.0f);
            dimmed = true;
            if (!CanUnpause(p) || !h.IsStackIdle(s)) continue;
            const HashName name(menu);
            if (name == HashName("PauseMenu") && h.IsFirstButtonDown(p)) continue;
            if (!IsPausePressed(p)) continue;
            // With a changed difficulty in a popup menu the key brings up the confirmation and
            // leaves the menu open, so the change is not lost without a question.
            if (IPauseHost::IsPopupKind(h.GetCurrentMenuKind(s)) && m_aDifficulty[p % kStacks].HasChanged()) {
                h.ShowDifficultyConfirm(s);
                continue;
            }
            bool calibration = false;
            for (const char* n : kNoUnpause) calibration = calibration || name == HashName(n);
            if (!calibration) CloseOverlays(p, false, false);
        }
    }
    CGameConfig* config = GameConfig::Get();
    const bool ignore = config && config->IgnoreGuitarDisconnects != 0;
    if (!ignore && m_uPairedLostMask) {
        // Bit i stands for the i-th guitar player. With mask 2 and two guitars,
        // ShowGuitarDisconnected(1) is called; with one guitar the bit is dropped when the mask is
        // cleared. The limit of 32 keeps the shift defined. A guitar found in the same frame waits
        // for a later one.
        const u32 guitars = players ? players->GetRoleCount(kRoleGuitar) : 0;
        for (u32 i = 0; i < guitars && i < 32; ++i)
            if (m_uPairedLostMask & (1u << i)) ShowGuitarDisconnected(i);
        m_uPairedLostMask = 0;
    } else if (m_uGuitarFound) {
        ShowFoundGuitar();
        m_uGuitarFound = 0;
    }
}

void CGamePauseController::Render() {
    CRenderLayer* layer = m_pRenderLayer.Get();
    if (!layer) return;
    SpriteDesc sprite;
    // Full width of the layer's own view, full height, centred.
    sprite.SetRect(ANCHOR_CENTRE, 0.5f, 0.5f, layer->GetViewport().w, 1.0f);
    // The alpha goes into the top byte and the colour bytes stay 0, which gives black: an alpha of
    // 128 makes 0x80000000.
    sprite.SetColour(u32(GetDarkeningAlpha()) << 24);
    layer->AddSprite(sprite);
    layer->Submit();
}

void CGamePauseController::CheckTouchPause(i32 p, bool hasTrack) {
    IPauseHost& h = Host();
    const bool can = CanPause(p);
    const bool pressed = IsPausePressed(p);
    const bool touch = p == 0 && IsTouchPauseRequested();
    h.SetCanPause(can);
    if (!HasDialog(p) && can && (pressed || m_aTouchPending[p] || touch) && hasTrack) {
        ISongSessionHost& session = ISongSessionHost::Current();
        f32 cutOff = session.GetCurrentTrackEnd();
        // Near the end of a track a pause is put off. With an end of 180, a tolerance of 2 and a
        // time of 177 the song pauses; at 179 the request is stored in m_aTouchPending and tried
        // again without a new press. In mode 2 no tolerance is taken off, so 179 still pauses.
        if (session.GetCurrentTrackMode() != 2) cutOff -= session.GetEndOfTrackTolerance();
        const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 0);
        if (now < cutOff) {
            PausePlayer(p, false, false, 0, 0, false);
            m_aTouchPending[p] = 0;
        } else {
            m_aTouchPending[p] = 1;
        }
    }
    // Posted at each check, also when nothing was asked for or the pause was refused. It says that
    // the check is done, not that a pause began.
    CEventDataTouchPauseComplete done;
    PostPayload("EVENT_HUD_TOUCH_PAUSE_COMPLETED", &done);
}

// ---- pause requests ----

bool CGamePauseController::RequestPause(i32 p, bool noMenu) {
    // The song is already held by a pause with a movie value, so no second one starts. The mark
    // lets OpenPauseMenuFor open the menu in a later frame without a key press.
    if (m_uMoviePause != 0) {
        m_bOpenWithoutPress = true;
        return false;
    }
    CSongStateMachine* machine = CSongStateMachine::Get();
    // PlayerExists also covers the code below, which uses the player list and the player without
    // testing them again.
    if (!machine || !PlayerExists(p)) return false;
    bool blocked = false;
    // With the song not running, only the machine's paused state lets a request through. A player
    // whose state lies below kClosing must then also have no menu on its stack, and the on-air
    // state must be 0.
    if (!machine->IsSongRunning()) {
        const i32 index = machine->GetCurrentIndex();
        blocked = index != SongStates::kPaused;
        if (!blocked && m_aiState[p] < kClosing) {
            CGamePlayers* players = Players();
            CPlayer* player = players->GetPlayerAtIndex(p);
            // The stack numbered by the port, whoever owns it now.
            const i32 port = player->GetInputPort();
            const bool hasStack = m_bMenus && port >= 0 && port < i32(kStacks);
            const bool noMenuOpen = !hasStack || Host().GetCurrentMenu(u32(port))[0] == '\0';
            blocked = !(noMenuOpen && Host().GetOnAirState() == 0);
        }
    }
    if (m_iGameModeId == 2) {
        if (blocked) return false;
        // A refusal returns before the pending flag is cleared, so the request stays alive and
        // Update repeats it.
        const i32 onAir = Host().GetOnAirState();
        if (onAir == 1 || onAir == 2) return false;
        // Acted on once here too: left set, it paused the player again
        // after each resume.
        if (!m_uDeferredShow) m_bPendingPause = false;
        PausePlayer(p, false, false, 0, 0, false);
        return true;
    }
    if (blocked) return false;
    if (m_bPendingPause) {
        // One request, acted on once, as the auto-pause below: left set, the
        // next update would pause the song again right after it resumed.
        if (!m_uDeferredShow) m_bPendingPause = false;
        // The player is paused without a menu and CloseOverlays sends it straight on its way back:
        // to the countdown if a menu is open on its stack, otherwise to kResumeNext. When Update
        // made the request, its switch acts on that state in the same frame.
        PausePlayer(p, false, true, 0, 0, false);
        CloseOverlays(p, false, false);
        return true;
    }
    // The forced pause skips PausePlayer's state test, so it also takes hold of a player that is
    // closing or about to resume.
    m_bOpenWithoutPress = true;
    m_bAutoPause = false;
    PausePlayer(p, false, noMenu, 0, 0, true);
    return true;
}

void CGamePauseController::RequestResume(i32 p) {
    if (!m_uDeferredShow) m_bPendingPause = false;
    if (p < 0 || p >= i32(kPlayers)) return;
    // A lost player is not resumed. Only the movie value is cleared, because RequestPause refuses
    // while it is set and Update's repeated requests for this player would get nowhere.
    if (m_aiState[p] == kControllerLost)
        m_uMoviePause = 0;
    else
        m_aiState[p] = kResumeNext;
}

void CGamePauseController::SetPendingPause(u8 value) {
    // While a menu waits for the rotation the flag is frozen: neither setting nor clearing it has
    // an effect until m_uDeferredShow is back at 0.
    if (!m_uDeferredShow) m_bPendingPause = value != 0;
}

void CGamePauseController::SetAutoPause(u8 value) {
    g_autoPause.store(value);
    if (CGamePauseController* c = GetCurrent()) c->m_bAutoPause = value != 0;
}

u8 CGamePauseController::GetGlobalAutoPause() { return g_autoPause.load(); }

// ---- the guide's pause, resume and unpause on these fields ----

// A lost player whose pause was refused does not hold the song paused, as
// the song machine counts it: its own later pause, or another player's,
// must still pause the song, and the last resume must let it go on.
bool CGamePauseController::HoldsSongPaused(i32 state) {
    return state != kPlaying && state != kMenuClosed && state != kControllerLost;
}

void CGamePauseController::PostPauseEvent(const char* name, i32 player, bool paused) {
    PostPauseEvent(name, player, paused, m_uMoviePause);
}

// Takes the resume value as an argument because ResumePlayer has already zeroed m_uMoviePause when
// it posts the unpause event; reading the field there would report 0.
void CGamePauseController::PostPauseEvent(const char* name, i32 player, bool paused, u32 resumeMode) {
    CEventDataGameplayHasPaused e;
    e.m_iPlayerIndex = player;
    e.m_bPaused = paused ? 1 : 0;
    e.m_bGameplayWasActive = IsGameplayActive() ? 1 : 0;
    e.m_iRequestingPlayerIndex = player;
    e.m_bHasSetlist = Host().HasNoSetlist() ? 0 : 1;
    e.m_uPauseContext = resumeMode;
    PostPayload(name, &e);
}

bool CGamePauseController::PausePlayer(i32 p, bool multi, bool noMenu, u32 moviePause, u32 kind, bool force) {
    if (p < 0 || p >= i32(kPlayers)) return false;
    const i32 s = m_aiState[p];
    if (!force && !(s == kPlaying || s == kCountdown || s == kMenuClosed || s == kControllerLost)) return false;
    // Taken before this player's state changes. Afterwards the player would count itself, and the
    // first pause would never be announced.
    const bool wasPaused = std::any_of(std::begin(m_aiState), std::end(m_aiState), HoldsSongPaused);
    // The song machine pushes its paused state only while no player of
    // this controller is paused yet: it hears of the pause first.
    m_uMoviePause = moviePause;
    if (!wasPaused) PostPauseEvent("EVENT_GAMEPLAY_HAS_PAUSED", p, true);
    m_aiState[p] = kPaused;
    m_uMultiPause = multi ? 1 : 0;
    m_uPauseKind = kind;
    // A pause with a movie value opens no menu here; OpenPauseMenuFor does that on a later key
    // press or on request. m_bMenuShown is set only if the menu came up or was deferred, and it
    // keeps a second player's pause from opening another.
    if (!noMenu && moviePause == 0 && m_bMenus && !m_bMenuShown) {
        CGamePlayers* players = Players();
        CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
        if (player && ShowPauseMenu(player, p, player->GetInputPort(), player->GetInputPort())) m_bMenuShown = true;
    }
    return true;
}

void CGamePauseController::ResumePlayer(i32 p, bool closeDialogs) { ResumePlayer(p, closeDialogs, m_uMoviePause); }

void CGamePauseController::ResumePlayer(i32 p, bool closeDialogs, u32 resumeMode) {
    if (p < 0 || p >= i32(kPlayers)) return;
    m_aiState[p] = kPlaying;
    // The menu still waiting for the rotation was this pause's: shown after
    // the player plays on, it would stand over the running song.
    if (m_uDeferredShow && m_iDeferredIndex == p) m_uDeferredShow = 0;
    m_uMultiPause = 0;
    m_uMoviePause = 0;
    m_bMenuShown = false;
    m_bOpenWithoutPress = false;
    if (closeDialogs)
        if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->ClosePlayerNonErrorDialogs(p);
    SetHUDMoviePaused(false);
    // The state was set to kPlaying above, so this looks at the other players only. With players 0
    // and 1 paused, resuming 1 posts nothing and resuming 0 then posts the unpause event.
    const bool stillPaused = std::any_of(std::begin(m_aiState), std::end(m_aiState), HoldsSongPaused);
    if (!stillPaused) PostPauseEvent("EVENT_GAMEPLAY_HAS_UNPAUSED", p, false, resumeMode);
}

void CGamePauseController::Unpause(i32 p, bool closeDialogs) {
    if (p < 0 || p >= i32(kPlayers)) return;
    const i32 s = m_aiState[p];
    // A player that takes no part (or whose guitar is gone) is not resumed.
    if (s == kPlaying || s == kMenuClosed || s == kControllerLost) return;
    CGamePlayers* players = Players();
    const CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
    if (m_bMenus && player) {
        if (closeDialogs)
            if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->ClosePlayerNonErrorDialogs(p);
        Host().CloseStack(player->GetInputPort());
    }
    if (m_bTouchPause) {
        // The touch pause's countdown goes; the player stays paused until
        // the countdown's own end.
        m_aiState[p] = kPaused;
        SetHUDMoviePaused(false);
        m_bTouchPause = 0;
        m_bForcePause = m_bResumeFlag = 0;
        m_uMultiPause = 0;
        return;
    }
    // The players a pause paused along with this one resume with it.
    const u32 along = m_uPausedAlongMask;
    m_uPausedAlongMask = 0;
    // A lost player counts as paused here, unlike in HoldsSongPaused, so the screen stays dimmed
    // beside it. Players about to resume along with this one are left out.
    bool othersPaused = false;
    for (i32 q = 0; q < i32(kPlayers); ++q)
        othersPaused = othersPaused || (q != p && !(along & (1u << q)) && m_aiState[q] != kPlaying &&
                                        m_aiState[q] != kMenuClosed);
    // The dimming ends with the last pause; a player still paused keeps it.
    if (!othersPaused) m_fFade = 0.0f;
    // Read before ResumePlayer zeroes the field, so that all events of this unpause carry the same
    // value.
    const u32 resumeMode = m_uMoviePause;
    u32 resumed = 0;
    // The players paused along go to kPlaying before ResumePlayer runs: still paused, they would
    // keep it from posting the unpause event. Their own events follow afterwards. With p 0 and a
    // mask of 2, player 1 is resumed here.
    for (i32 q = 0; q < i32(kPlayers); ++q)
        if (q != p && (along & (1u << q)) && m_aiState[q] != kControllerLost) {
            m_aiState[q] = kPlaying;
            resumed |= 1u << q;
        }
    ResumePlayer(p, closeDialogs, resumeMode);
    for (i32 q = 0; q < i32(kPlayers); ++q)
        if (resumed & (1u << q)) PostPauseEvent("EVENT_GAMEPLAY_HAS_UNPAUSED", q, false, resumeMode);
    m_bForcePause = m_bResumeFlag = 0;
}

void CGamePauseController::CloseOverlays(i32 p, bool, bool) {
    if (p < 0 || p >= i32(kPlayers)) return;
    const i32 s = m_aiState[p];
    // A lost player stays lost until its guitar is back: resuming it would
    // play on without the guitar and end the update's pause requests.
    if (s == kPlaying || s == kMenuClosed || s == kControllerLost) return;
    // The countdown follows on from an open menu. Without one the player skips it and resumes as
    // soon as Update meets kResumeNext.
    if (m_bMenus && IsPauseMenuOpen(p))
        StartUnpauseCountdown(p);
    else
        m_aiState[p] = kResumeNext;
}

// ---- menus ----

void CGamePauseController::OpenPauseMenuFor(CPlayer* player, i32 p) {
    if (!player) return;
    const i32 port = player->GetInputPort();
    const bool pressed = IsPausePressed(p);
    const bool heldBack = Host().IsChannelType() && !CanPause(p);
    if (!pressed && !m_bOpenWithoutPress) return;
    // A pause that this controller asked for opened its menu itself; this
    // path is for a pause a movie requested.
    if (m_uMoviePause == 0 || heldBack || m_bMenuShown) return;
    // Without its menu file the controller opens no menu at all.
    if (m_bMenus) ShowPauseMenu(player, p, port, port);
    if (m_pHUDMovie && Host().IsMovieKnown(m_pHUDMovie)) Host().SetMoviePaused(m_pHUDMovie, true);
    // Set even when no menu came up, so the following frames do not try again. ResumePlayer and
    // ResetStates clear it.
    m_bMenuShown = true;
}

// Stores the arguments for OnScreenRotating to use when the rotation comes. The player is kept as
// a plain pointer and must still exist then. The true result makes callers treat the waiting menu
// as shown, so they do not open a second one.
bool CGamePauseController::Defer(CPlayer* player, i32 index, i32 stack, i32 port) {
    m_pDeferredPlayer = player;
    m_iDeferredIndex = index;
    m_iDeferredStack = stack;
    m_iDeferredPort = port;
    Host().RequestMenuOrientation();
    return true;
}

bool CGamePauseController::ShowPauseMenu(CPlayer* player, i32 p, i32 stack, i32 port) {
    IPauseHost& h = Host();
    if (stack < 0 || stack >= i32(kStacks) || !player) return false;
    // With idiom 0, landscape and no external display the menu waits for the screen to rotate, and
    // the stack is left untouched until then. Otherwise the old menus are closed and get one
    // update before the new system is pushed.
    if (!m_uDeferredShow) {
        if (h.GetUserInterfaceIdiom() == 0 && h.IsLandscape() && !h.IsExternalDisplayActive()) {
            m_uDeferredShow = 1;
        } else {
            h.CloseStack(stack);
            h.UpdateMenus(0.016683333f);
            h.PushMenuSystem(u32(stack));
        }
    }
    const bool vocals = (player->GetRoleMask() & (1u << kRoleVocals)) != 0;
    char name[32];
    if (InLiveChannel()) {
        // A vocals player gets no menu here. The wait that may have been set just above is taken
        // back, otherwise the next rotation would show a menu from old arguments.
        if (vocals) {
            m_uDeferredShow = 0;
            return false;
        }
        if (m_uDeferredShow) return Defer(player, p, stack, port);
        // This name follows the player index, so player 0 gets "PlayerPauseMenuP1". The names in
        // the other two branches follow the stack number.
        std::snprintf(name, sizeof name, "PlayerPauseMenuP%d", p + 1);
    } else if (h.IsChannelType()) {
        if (vocals) {
            m_uDeferredShow = 0;
            return false;
        }
        if (m_uDeferredShow) return Defer(player, p, stack, port);
        std::snprintf(name, sizeof name, "%s", stack == 0 ? "OnDemandPauseMenu" : "OnDemandPauseMenuP2");
    } else {
        if (m_uDeferredShow) return Defer(player, p, stack, port);
        const char* menu = h.GetCareerSetlistId() != 0 ? "CareerPauseMenu"
                           : stack == 0                 ? "QPPauseMenu"
                                                        : "QPPauseMenuP2";
        std::snprintf(name, sizeof name, "%s", menu);
    }
    h.GoToMenu(u32(stack), name);
    // The owner port is what StackOfPort and PlayerIndexOfPort search for. Without it Update could
    // not tell whose menu is open, and the pause key would not close it.
    h.SetStackOwnerPort(u32(stack), port);
    if (!h.IsChannelType()) h.GivePauseMenuSetlistData(name, m_pSetlistData ? m_pSetlistData->GetTrackCount() : 0);
    return true;
}

void CGamePauseController::ClosePauseMenu(CPlayer* player, i32 p) {
    if (!player || p < 0 || p >= i32(kPlayers) || m_aiState[p] < kClosing) return;
    if (m_bMenus) Host().CloseStack(player->GetInputPort());
    // HoldsSongPaused does not count kMenuClosed, and Update lets such a player start a new pause.
    // No unpause event is posted here.
    m_aiState[p] = kMenuClosed;
}

void CGamePauseController::StartUnpauseCountdown(i32 p) {
    CGamePlayers* players = Players();
    CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
    if (!player) return;
    IPauseHost& h = Host();
    const i32 port = player->GetInputPort();
    if (m_bMenus && port >= 0 && port < i32(kStacks)) {
        const u32 s = u32(port);
        // An open menu is followed by the countdown as its next menu, and a popup first has all
        // dialogs closed. An empty stack goes to the countdown directly.
        if (h.GetCurrentMenu(s)[0]) {
            if (IPauseHost::IsPopupKind(h.GetCurrentMenuKind(s)))
                if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseAllDialogsForAllPlayers();
            h.SetNextMenuByName(s, "PauseCountdown", port, 1);
        } else {
            h.GoToMenu(s, "PauseCountdown");
        }
    }
    // m_fCountdown is not set here: Update has held it at its start value while the player was
    // paused with a menu open.
    m_aiState[p] = kCountdown;
    if (m_pHUDMovie) h.InvokeMovie(m_pHUDMovie, "_root.myContent.checkForLeftyFlip", 0, false);
    h.ReleaseMenuOrientation();
}

void CGamePauseController::EndCountdown(i32 p) {
    if (p < 0 || p >= i32(kPlayers)) return;
    // A lost controller stays lost: the countdown menu closing does not bring
    // the guitar back.
    if (m_aiState[p] != kControllerLost) m_aiState[p] = kResumeNext;
}

void CGamePauseController::SetHUDMovie(void* movie) {
    m_pHUDMovie = movie;
    Host().SetHUDMovieFlag(movie != nullptr);
}

void CGamePauseController::SetHUDMoviePaused(bool paused) {
    if (!m_pHUDMovie) return;
    IPauseHost& h = Host();
    // m_pHUDMovie is a plain pointer that is not owned, so the host is asked whether it still
    // knows the movie before it is paused or released.
    if (h.IsMovieKnown(m_pHUDMovie)) h.SetMoviePaused(m_pHUDMovie, paused);
    if (!paused) h.InvokeMovie(m_pHUDMovie, "_root.myContent.checkForLeftyFlip", 0, false);
}

void CGamePauseController::SendDialogCustomEvent(u32 handle, i32 value) {
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->SendCustomEvent(handle, value);
}

// ---- handlers ----

void CGamePauseController::OnVantaPowerEnabled(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, value);
    CGamePlayers* players = Players();
    // The index in the event is tried first and the event's own player pointer second. A payload
    // of another kind leaves both null and the role index at -1, so nothing is stored; the slots
    // are kept by guitar role index, 0 or 1.
    CPlayer* player = e && players ? players->GetPlayerAtIndex(e->m_iPlayerIndex) : nullptr;
    if (e && !player) player = e->m_pPlayer;
    const i32 i = player ? player->GetRoleIndex(kRoleGuitar) : -1;
    if (i >= 0 && i < 2) m_aVantaSlots[i] = e->m_tSlotInfo;
}

void CGamePauseController::OnGameModeStarted(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventDataGameModeStarted>(kind, value)) m_iGameModeId = e->m_iGameMode;
}

void CGamePauseController::OnStorageDeviceMissing(u32, u32, u32, uptr) {
    if (!InLiveChannel()) RequestPause(0, false);
}

void CGamePauseController::OnScreenRotating(u32, u32, u32, uptr) {
    if (!m_uDeferredShow) return;
    // Cleared before the call, because ShowPauseMenu would otherwise see the wait still set and
    // defer the menu again instead of opening it.
    m_uDeferredShow = 0;
    ShowPauseMenu(m_pDeferredPlayer, m_iDeferredIndex, m_iDeferredStack, m_iDeferredPort);
    if (m_iDeferredIndex >= 0 && m_iDeferredIndex < i32(kPlayers)) m_aiState[m_iDeferredIndex] = kPaused;
}

void CGamePauseController::OnSongEnd(u32, u32, u32, uptr) { DropTouchPauseRequests(); }

// ---- pause-menu answers ----

void CGamePauseController::ApplyDifficultyChange(i32 stack) {
    if (stack < 0 || stack >= i32(kStacks)) return;
    CGamePlayers* players = Players();
    if (!players || !players->HasPlayers()) return;
    CPlayer* player = players->FindPlayerByInputPort(Host().GetStackOwnerPort(u32(stack)));
    // An index of 0 or more can only come from a player that was found, so the range test below
    // also guards the use of the pointer.
    const i32 index = player ? player->GetPlayerIndex() : -1;
    // The records are kept by player index, whichever stack the player uses.
    if (index < 0 || index >= i32(kStacks)) return;
    const CDifficultyChange& change = m_aDifficulty[index];
    if (change.HasChanged()) player->SetMenuDifficulty(change.GetNewValue());
}

void CGamePauseController::ShowRetryTutorialDialog(void* movie, i32 stack) {
    SSessionDialog d;
    d.title.Assign("STR_RETRYTUTORIAL_TITLE");
    d.message.Assign("STR_RETRYTUTORIAL_MESSAGE");
    d.owner = stack;
    d.AddOption(kOptionRetry);
    d.AddOption(kOptionNoRetry);
    d.defaultOption = kOptionNoRetry;
    d.movie = movie;
    // The callback holds a pointer to this controller, so the handle goes into m_ownDialogs, which
    // the destructor withdraws.
    d.callback = GameDialogAnswer(this, &CGamePauseController::OnRetryTutorialChosen);
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) m_ownDialogs.Add(q->Show(d));
    // Keeps the pause menu from being opened over the dialog; the answer clears it again.
    m_bMenuShown = true;
    PostPlain("EVENT_TUTORIAL_RESTART_DIALOG_SHOWN");
}

void CGamePauseController::OnRetryTutorialChosen(const SSessionDialog& request, u32 option) {
    if (request.status != 0) return;
    m_bMenuShown = false;
    IPauseHost& h = Host();
    // The movie is told of either answer. Only the retry goes on to close the menus and fade out.
    if (request.movie) h.InvokeMovie(request.movie, "_root.myContent.retryPromptCallback", 1, option == kOptionRetry);
    if (option == kOptionRetry) {
        if (m_bMenus) h.CloseAllMenus();
        h.StartFadeToBlack();
    }
}

void CGamePauseController::OnSkipConfirmed(const SSessionDialog& request, u32 option) {
    if (option != kOptionConfirm) return;
    // The player is found through the owner port of the menu stack, so the change is applied
    // before the menus are closed.
    ApplyDifficultyChange(request.owner);
    IPauseHost& h = Host();
    h.CloseAllMenus();
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseNonErrorDialogs();
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeOut(0.0f, black, 0.0f, false);
    }
    CEventDataGameModeRestart restart;
    restart.m_uReason = 2;
    PostPayload("EVENT_GAMEMODE_REBOOT_REQUESTED", &restart);
}

void CGamePauseController::OnQuitConfirmed(const SSessionDialog& request, u32 option) {
    if (option != kOptionConfirm) return;
    // The answer goes to the controller that the song machine holds now, which need not be the one
    // that was given the callback. This one is used only when there is no other.
    CGamePauseController* c = GetCurrent();
    if (!c) c = this;
    c->ApplyDifficultyChange(request.owner);
    IPauseHost& h = Host();
    h.CloseAllMenus();
    PostPlain("EVENT_QUIT_SONG");
    h.ClearMenuReturnList();
    if (h.IsChannelType()) {
        h.ClearSecondGuitarPlayer();
    } else {
        CGamePlayers* players = Players();
        const bool twoPlayers = players && players->GetPlayerAtIndex(0) && players->GetPlayerAtIndex(1);
        const bool guitarsMissing = twoPlayers && !(h.IsGuitarAttached(0) && h.IsGuitarAttached(1));
        // Missing guitars count only with two players. Two players with one guitar unplugged give
        // 5; a single signed-in player outside career play, where the Game Center sign-in is not
        // allowed, gives 3.
        const bool toGuide = h.IsCareerPlay() || guitarsMissing || !h.IsPlatformSignedIn() ||
                             (h.IsGameCenterSignInAllowed() && !h.IsPrimaryProfileSignedIn());
        h.SetExitDestination(toGuide ? 5 : 3);
    }
    h.OpenGuide(1);
    c->SetHUDMovie(nullptr);
}

void CGamePauseController::OnLeaveConfirmed(const SSessionDialog&, u32 option) {
    if (option != kOptionConfirm) return;
    CGamePauseController* c = GetCurrent();
    if (!c) c = this;
    // The answer counts only while player 0 is in a pause of its own; after a resume, a lost
    // guitar or a whole-game pause it is ignored.
    if (c->m_uMultiPause || c->m_aiState[0] == kPlaying || c->m_aiState[0] == kControllerLost) return;
    IPauseHost& h = Host();
    h.CloseAllMenus();
    if (h.GetCurrentMenu(0)[0]) {
        h.SetLeaveRequested(0);
        if (IGameDialogQueue* q = IGameDialogQueue::Get())
            for (i32 i = 0; i < 4; ++i) q->CloseAllDialogs(i);
    } else {
        h.RestartChannelGameMode();
        const i32 onAir = h.GetOnAirState();
        if (onAir == 1 || onAir == 2) h.SelectGuideEntry();
    }
}

// ---- pause control of play ----

namespace {
// The states a player may be paused from without force.
bool MayPauseFrom(i32 s) { return s == 0 || s == 3 || s == 5 || s == 6; }
}  // namespace

// Without a listener the track counts as playing, but IsTrackLoaded then says no. ClosePauseMenu
// needs both in a live channel, so a missing listener fails there.
bool CGamePauseController::IsTrackPlayingOrAbsent() const {
    return !m_pTrackData || m_pTrackData->GetPlayState() == kPlayPlaying;
}
bool CGamePauseController::IsTrackLoaded() const { return m_pTrackData && m_pTrackData->GetLoadState() == kLoadReady; }

// Unlike PausePlayer, this also pauses the other active players outside a live channel. A global
// pause holds the HUD movie and opens no menu; an immediate one closes the stack; any other needs
// its menu and fails without it. The states are written only after the menu step, so a false
// result leaves them as they were.
bool CGamePauseController::Pause(i32 p, bool global, bool immediate, u32 resumeMode, u32 origin, bool force) {
    if (p < 0 || p >= i32(kPlayers)) return false;
    m_bForcePause = force ? 1 : 0;
    if (p == 0 && force) m_bForcePauseP0 = 1;
    if (!force) {
        if (!MayPauseFrom(m_aiState[p])) return false;
        // A second whole-game pause while a player is paused on its own.
        bool othersPaused = false;
        for (i32 s : m_aiState) othersPaused = othersPaused || (s != kPlaying && s != kControllerLost);
        if (global && othersPaused && !m_uMultiPause) return false;
    }
    m_uMultiPause = global ? 1 : 0;
    m_uPauseKind = origin;
    IPauseHost& h = Host();
    CGamePlayers* players = Players();
    CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
    const i32 port = player ? player->GetInputPort() : -1;
    if (global) {
        // The song machine holds the track while a player is paused; a
        // whole-game pause stops the movies too.
        SetHUDMoviePaused(true);
    } else {
        bool opened = false;
        const bool firstPaused = m_aiState[0] != kPlaying && m_aiState[0] != kControllerLost;
        // Outside a channel, player 1 joining a pause of player 0 skips the forced menu attempt.
        // If that attempt is made and fails, the ordinary path below still runs.
        const bool skipForceCheck = p == 1 && firstPaused && !h.IsChannelType();
        if (force && !skipForceCheck) {
            bool closing = false;
            for (i32 s : m_aiState) closing = closing || s >= kClosing;
            if (closing && player && m_bMenus) opened = ShowPauseMenu(player, p, port, port);
        }
        if (!opened) {
            if (!immediate) {
                if (!player || !m_bMenus || !ShowPauseMenu(player, p, port, port)) return false;
                m_bMenuShown = true;
            } else if (m_bMenus && port >= 0) {
                h.CloseStack(port);
                h.UpdateMenus(0.016683333f);
            }
        }
    }
    // Set before the events are posted, since PostPauseEvent copies it into them.
    m_uMoviePause = resumeMode;
    PostPauseEvent("EVENT_GAMEPLAY_HAS_PAUSED", p, true);
    // The mask is rebuilt by each pause and tells Unpause whom to resume. Pausing player 0 beside
    // an active player 1 in play gives mask 2, and player 1 gets its own event.
    m_uPausedAlongMask = 0;
    if (!InLiveChannel()) {
        for (i32 q = 0; q < i32(kPlayers); ++q) {
            if (q == p || !PlayerActive(q)) continue;
            if (!force && !MayPauseFrom(m_aiState[q])) continue;
            m_aiState[q] = kPaused;
            m_uPausedAlongMask |= 1u << q;
            PostPauseEvent("EVENT_GAMEPLAY_HAS_PAUSED", q, true);
        }
    }
    // The player's own state changes last, and not at all while m_bOpenMenuOnPause is set; the
    // result is true either way.
    if (m_bOpenMenuOnPause == 0) m_aiState[p] = kPaused;
    return true;
}

void CGamePauseController::ClosePauseMenu(i32 p, bool closingRequested) {
    if (!m_bMenus || p < 0 || p >= i32(kPlayers) || m_aiState[p] == kControllerLost) return;
    IPauseHost& h = Host();
    CGamePlayers* players = Players();
    CPlayer* player = players ? players->GetPlayerAtIndex(p) : nullptr;
    const i32 port = player ? player->GetInputPort() : -1;
    if (p == 0 && m_bForcePause) m_bForcePauseP0 = 0;
    // Passing false suits the paths to kClosing and kResumeNext, where Update's ResumePlayer
    // closes the dialogs later. kMenuClosed has no such step, so its paths pass true.
    auto closeMenus = [&](bool dialogs) {
        if (dialogs)
            if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->ClosePlayerNonErrorDialogs(p);
        if (port >= 0) h.CloseStack(port);
    };
    if (m_bTouchPause) {
        closeMenus(false);
        m_aiState[p] = kResumeNext;
        return;
    }
    const bool inPlay = PlayerActive(p);
    // A pause with a movie value leads an active player to the countdown, whatever the other
    // players are doing.
    if (m_uMoviePause != 0 && inPlay) {
        StartUnpauseCountdown(p);
        return;
    }
    const bool live = InLiveChannel();
    const bool tracks = (IsTrackPlayingOrAbsent() && IsTrackLoaded()) || !live;
    bool otherPaused = false;
    for (i32 q = 0; q < i32(kPlayers); ++q) otherPaused = otherPaused || (q != p && m_aiState[q] == kPaused);
    const bool forced = m_bForcePause && m_bForcePauseP0;
    // Two players, both kPaused, outside a channel with nothing forced: the first to close finds
    // the other paused and becomes kMenuClosed. When the second closes, no one else is kPaused, so
    // the countdown starts. The song thus waits for the last menu.
    if (inPlay && tracks && !closingRequested && !m_uMultiPause) {
        if (m_aiState[p] == kPaused) {
            // Leaving for the guide needs no countdown. The request is cleared here so that it
            // does not decide the next close as well.
            if (h.IsGuideRequested()) {
                closeMenus(false);
                m_aiState[p] = kClosing;
                h.ClearGuideRequest();
            } else if (!otherPaused && !forced) {
                StartUnpauseCountdown(p);
            } else {
                closeMenus(true);
                m_aiState[p] = kMenuClosed;
            }
        }
    } else if (m_uMultiPause) {
        // A whole-game pause opened no menu, so there is no stack to close and the player resumes
        // at the next update.
        m_aiState[p] = kResumeNext;
    } else if (live || (!otherPaused && !forced)) {
        closeMenus(false);
        m_aiState[p] = kClosing;
    } else {
        closeMenus(true);
        m_aiState[p] = kMenuClosed;
    }
}
