/*
 * Decides when a guitar player gets the small menu and when it goes away again. Event handlers set
 * pending and connected flags or pass render slots to the host; Update reads the flags each frame,
 * opens menus through the host and runs the display timers. Two index spaces meet here: connected
 * flags go by player slot, while pending flags, timers and menu stacks go by place in the Guitar
 * role list, and GuitarPosition turns a slot into a place.
 */
#include "game/session/vanta_power_menu.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/session/song_states.h"

#include <atomic>

// CVantaPowerMenuGameponent registers itself (it is in neither registration table).
ENGINE_REGISTER_TYPE(CVantaPowerMenuGameponent, &CGameModeGameponentBase::s_TypeInfo, 0, &MakeInstance<CVantaPowerMenuGameponent>,
                     &DeclareNoFields);

namespace {
std::atomic<IVantaPowerMenuHost*> g_pHost{nullptr};

IVantaPowerMenuHost& Host() {
    static IVantaPowerMenuHost s_none;
    IVantaPowerMenuHost* h = g_pHost.load();
    return h ? *h : s_none;
}

constexpr const char* kAssigned = "EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED";
constexpr const char* kUnassigned = "EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED";
constexpr const char* kEnteredMenu = "EVENT_ENTERED_MENU";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kDisconnected = "EVENT_PLAYER_GUITAR_DISCONNECTED";
constexpr const char* kConnected = "EVENT_PLAYER_GUITAR_CONNECTED";

// The slot's first place in the Guitar list; -1 when it is not there.
i32 GuitarPosition(const CGamePlayers& players, u32 slot) {
    // With the list {2, 0}, slot 0 gives 1, slot 2 gives 0 and slot 1 gives -1.
    const PodArray<u32>& list = players.GetRoleList(kRoleGuitar);
    const u32 n = players.GetRoleCount(kRoleGuitar);
    for (u32 i = 0; i < n; ++i)
        if (list[i] == slot) return i32(i);
    return -1;
}

bool SlotFromEvent(u32 kind, uptr value, u32& out) {
    if (kind != kEventArgInteger) return false;
    // Read as signed so that a negative value fails the range test instead of becoming a huge
    // slot: 2 passes, 3 and -1 do not, and out is then left unwritten.
    const i64 v = i64(intptr_t(value));
    if (v < 0 || v >= i64(CVantaPowerMenuGameponent::kSlots)) return false;
    out = u32(v);
    return true;
}
}  // namespace

IVantaPowerMenuHost* IVantaPowerMenuHost::Get() { return g_pHost.load(); }
void IVantaPowerMenuHost::Install(IVantaPowerMenuHost* host) { g_pHost.store(host); }

CVantaPowerMenuGameponent::CVantaPowerMenuGameponent() : m_pInventory(std::make_unique<InventoryUpdatedCallback>()) {}

CVantaPowerMenuGameponent::~CVantaPowerMenuGameponent() { Subscribe(false); }

void CVantaPowerMenuGameponent::Subscribe(bool on) {
    // Returning here leaves m_bSubscribed as it was, so a repeated call adds no second set of
    // delegates, and a call made before the event manager is up can be made again later.
    if (on == m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager& e = EventManager::Instance();
    using Self = CVantaPowerMenuGameponent;
    const struct {
        const char* name;
        void (Self::*handler)(u32, u32, u32, uptr);
    } table[] = {
        {kAssigned, &Self::OnRenderSlots},
        {kUnassigned, &Self::OnRenderSlots},
        {kEnteredMenu, &Self::OnEnteredMenu},
        {kSongBegin, &Self::OnSongBegin},
        {kDisconnected, &Self::OnGuitarDisconnected},
        {kConnected, &Self::OnGuitarConnected},
        {CGameponentGameToHUDData::kPublishName, &Self::OnGameToHUD},
    };
    // One table serves both directions, so an event added to it is also removed; a delegate left
    // behind would call into a destroyed object.
    for (const auto& row : table) {
        if (on) e.Subscribe(row.name, EventDelegate(this, row.handler));
        else e.Unsubscribe(row.name, EventDelegate(this, row.handler));
    }
    m_bSubscribed = on;
}

u32 CVantaPowerMenuGameponent::Initialise(IAllocPool* heap) {
    if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
    const u32 r = m_pInput->Add(&m_hud);
    Subscribe(true);
    return r;
}

u32 CVantaPowerMenuGameponent::Shutdown() {
    Subscribe(false);
    return CGameponent_Base::Shutdown();
}

void CVantaPowerMenuGameponent::OnRenderSlots(u32, u32 kind, u32, uptr payload) {
    const auto* map = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, payload);
    const CGamePlayers* players = CGamePlayers::Get();
    if (!map || !players) return;
    for (u32 p = 0; p < kSlots; ++p) {
        const i32 position = GuitarPosition(*players, p);
        const CPlayer* player = players->GetPlayerAtIndex(i32(p));
        if (position < 0 || !player) continue;
        i32 slot = -1;
        // The map is indexed by render slot and holds guitar positions, so it is searched by
        // value: with {1, 0}, position 1 is on render slot 0. A position that is not listed keeps
        // -1, and that is passed on too.
        for (u32 r = 0; r < map->m_uCount && r < CEventDataGuitarRoleRenderSlotMap::kSlots; ++r)
            if (map->m_auRenderSlots[r] == u32(position)) {
                slot = i32(r);
                break;
            }
        Host().RefreshStackRenderSlot(player->GetInputPort(), slot);
    }
}

void CVantaPowerMenuGameponent::OnEnteredMenu(u32, u32 kind, u32, uptr payload) {
    IVantaPowerMenuHost& host = Host();
    const i32 port = host.GetEnteredPlayerMenuPort(kind, payload);
    const CGamePlayers* players = CGamePlayers::Get();
    if (port < 0 || !players) return;
    const CPlayer* owner = players->FindPlayerByInputPort(port);
    const i32 index = owner ? owner->GetPlayerIndex() : -1;
    // The render slot comes from the HUD input; an index outside the array gives -1, and -1 is
    // then sent as 0.
    i32 slot = index >= 0 && u32(index) < CHUDToGameGameponentData::kPlayers ? m_hud.players[index].renderSlot : -1;
    host.TellEnteredMenuRenderSlot(kind, payload, slot == -1 ? 0 : slot);
}

void CVantaPowerMenuGameponent::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    IVantaPowerMenuHost& host = Host();
    if (host.IsGameFlagSet()) return;
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    if (CPlayer* first = players->GetPlayerAtIndex(0); first && !first->IsActivated()) first->Activate();
    const CEventDataSongBegin* e = PayloadAs<CEventDataSongBegin>(kind, payload);
    const bool counts = e && e->m_bStageSong;
    for (u32 p = 0; p < kSlots; ++p) {
        const i32 k = GuitarPosition(*players, p);
        const CPlayer* player = players->GetPlayerAtIndex(i32(p));
        if (k < 0 || u32(k) >= kPendingPositions || !player || !player->IsActivated()) continue;
        // Overwrites the flag either way: a song that is not a stage song, or a payload of another
        // type, withdraws a menu still pending.
        m_abShowPending[k] = host.IsPendingSuppressed() ? false : counts;
    }
}

void CVantaPowerMenuGameponent::OnGuitarDisconnected(u32, u32 kind, u32, uptr value) {
    u32 slot = 0;
    if (SlotFromEvent(kind, value, slot)) m_abConnected[slot] = false;
}

void CVantaPowerMenuGameponent::OnGuitarConnected(u32, u32 kind, u32, uptr value) {
    u32 slot = 0;
    if (SlotFromEvent(kind, value, slot)) m_abConnected[slot] = true;
}

void CVantaPowerMenuGameponent::OnGameToHUD(u32, u32 kind, u32, uptr payload) {
    IVantaPowerMenuHost& host = Host();
    if (host.IsGameFlagSet()) return;
    // The kind is checked before the cast because for other kinds the value need not be a pointer;
    // dynamic_cast then weeds out payloads of other types.
    if (kind != kEventArgPayload && kind != kEventArgPayload2) return;
    const auto* data = dynamic_cast<const CGameponentGameToHUDData*>(reinterpret_cast<const IObject*>(payload));
    const CGamePlayers* players = CGamePlayers::Get();
    if (!data || !players) return;
    for (u32 p = 0; p < kSlots; ++p) {
        const i32 k = GuitarPosition(*players, p);
        const CPlayer* player = players->GetPlayerAtIndex(i32(p));
        if (k < 0 || u32(k) >= kPendingPositions || !player || !player->IsActivated() || player->IsAsleep()) continue;
        const bool freeSlot = data->players[p].vantaPower.slot.m_iPowerID == -1;
        // Place 2 has a pending flag but no timer or menu stack, so it counts as idle and closed
        // without reading past the two-entry timer array.
        const bool timerIdle = u32(k) >= kMenuPositions || !(m_afTimers[k] > 0.0f);
        // Without a running display time the timer cannot tell an open menu:
        // the menu on its stack does, so it is not entered again each frame.
        const bool menuOpen = u32(k) < kMenuPositions && host.IsVantaPowerMenuShown(u32(k));
        const bool c = !m_abShowPending[k] && freeSlot && host.GetScheduledTrackType() != 2 && timerIdle && !menuOpen;
        if (k == 0) {
            if (c) m_abShowPending[0] = true;
        } else {
            m_abShowPending[k] = c;
        }
    }
}

u32 CVantaPowerMenuGameponent::Update(f32 frameTime) {
    const u32 r = CGameponent_Base::Update(frameTime);
    IVantaPowerMenuHost& host = Host();
    CGamePlayers* players = CGamePlayers::Get();
    if (!host.HasMenuSystem() || !players) return r;
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    const u32 guitars = players->GetRoleCount(kRoleGuitar);
    const CSongStateMachine* machine = CSongStateMachine::Get();
    const CGamePauseController* pause = CGamePauseController::GetCurrent();
    for (u32 k = 0; k < kMenuPositions && k < guitars; ++k) {
        const u32 p = list[k];
        if (p >= kSlots) continue;
        CFixedString<64> menu;
        // The menu is named after the player slot, counted from 1, but runs on the stack of the
        // list place: with the list {1, 0}, place 0 opens PlayerVantaPowerMenuP2 on stack 0.
        menu.Format("PlayerVantaPowerMenuP%d", i32(p) + 1);
        const bool guideAllows = host.IsGuideIdle() || (host.IsScheduleOverlay() && host.IsInOverlay());
        const i32 state = pause ? pause->GetPlayerPauseState(p) : 0;
        // With no pause controller the pause state cannot block. With one, states other than 0 and
        // 6 block unless a multi-pause is on.
        const bool blocked = !m_abShowPending[k] || (pause && state != 0 && state != 6 && !pause->IsMultiPause());
        bool wanted = guideAllows && m_abConnected[p];
        // Slot 1 alone also waits for the rivals state: when either outer flag is set, flagB or a
        // countdown still above zero keeps the menu shut.
        if (wanted && p == 1 && host.HasGame()) {
            const SRivalsState rivals = host.GetRivalsState();
            if (host.GetRivalsFlag() || rivals.flagA) wanted = rivals.flagB ? false : !(rivals.countdown > 0.0f);
        }
        const i32 index = machine ? machine->GetCurrentIndex() : -1;
        // State 10 holds the menu back even with no programme item on air; the other states do so
        // just while there is one. Without a state machine nothing is held back.
        const bool suppressed = machine && machine->GetState(index) &&
                                (host.GetCurrentItem() != nullptr || index == 10);
        CPlayer* player = players->GetPlayerAtIndex(i32(p));
        if (!blocked && wanted && !suppressed && player && player->IsActivated() && !player->IsAsleep()) {
            host.PauseGuide(i32(p));
            host.SetStackPort(k, player->GetInputPort());
            host.GoToMenu(menu.c_str(), k);
            host.PushMenuSystem(k);
            // Cleared only on opening, so a menu held back by one of the conditions is tried again
            // on the next frame.
            m_abShowPending[k] = false;
            m_afTimers[k] = m_tuning.MiniVantaPowerMenuDisplayTime;
        }
        // While the guitar is disconnected the timer stands still and an open menu is left alone.
        if (!m_abConnected[p]) continue;
        bool dropped = false;
        // dropped is true just in the frame where the timer runs out. A display time of 0 never
        // starts it, and the menu then closes when it reports itself done.
        if (m_afTimers[k] > 0.0f) {
            m_afTimers[k] -= frameTime;
            dropped = m_afTimers[k] <= 0.0f;
        }
        if (host.IsVantaPowerMenuShown(k) && (dropped || host.IsVantaPowerMenuDone(k))) {
            host.CloseOverlays(i32(p));
            m_afTimers[k] = 0.0f;
        }
    }
    return r;
}
