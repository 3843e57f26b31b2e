/*
 * Drives the set-up cards on which a first guitarist, a guest guitarist and a vocalist join and
 * get ready before the menus move on to QuickPick. Entering on stack 0 resets or keeps the players
 * and opens the second card. Update then polls the hardware into flags, and UpdateOptions turns
 * those flags into option texts and Flash calls. The joined, ready and microphone flags are shared
 * by all cards, so what one stack finds out decides what another shows. A player is matched to a
 * stack by input port. The last class draws the difficulty list inside a card.
 */
#include "ui/frontend/player_setup_menus.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/touch_play.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "input/feature_set.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Slots number the players (0 and 1 guitar, 2 vocals), while stacks number the menus on screen.
// The two usually agree, but code that starts from a stack goes through the stack's port to find
// the player and then uses that player's own index as the slot.
constexpr u32 kSlots = 3;
constexpr i32 kStackSecond = 1;
constexpr i32 kStackVocals = 2;

// Joined and ready are indexed by player slot, sliderSelected by menu player. Only the vocals
// stack updates microphone from the hardware, and the first player's Update reads it to unlock the
// "Vocals" option.
struct SSharedState {
    u8 joined[kSlots] = {};
    u8 ready[kSlots] = {};
    u8 sliderSelected[kMenuPlayers] = {};
    u8 microphone = 0;
};
SSharedState s_state;

constexpr const char* kPairedConnected = "EVENT_IOS_PAIRED_GUITAR_CONNECTED";
constexpr const char* kPairedDisconnected = "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED";
constexpr const char* kGuitarFound = "EVENT_IOS_GUITAR_FOUND";
constexpr const char* kPeripheralConnected = "EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED";
constexpr const char* kPeripheralDisconnected = "EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED";
constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
constexpr const char* kMicAnalysis = "EVENT_GAMEPONENT_DATA_PUBLISH_MIC";

// Refuses negative slots before the unsigned comparison. A card without a player holds index -1,
// so this case is ordinary: writes for it are dropped and reads give false.
bool ValidSlot(i32 slot) { return slot >= 0 && u32(slot) < kSlots; }

void SetJoined(i32 slot, bool on) {
    if (ValidSlot(slot)) s_state.joined[slot] = on ? 1 : 0;
}
void SetReady(i32 slot, bool on) {
    if (ValidSlot(slot)) s_state.ready[slot] = on ? 1 : 0;
}
bool Joined(i32 slot) { return ValidSlot(slot) && s_state.joined[slot] != 0; }
bool Ready(i32 slot) { return ValidSlot(slot) && s_state.ready[slot] != 0; }


bool TouchMode() { return TouchPlay::IsActive(); }

// The peripheral-connected byte of a player slot (0 to 2), or null.
u8* PeripheralByte(CPlayerSetupPeripheralState* state, i32 slot) {
    if (!state || !ValidSlot(slot)) return nullptr;
    return slot < 2 ? &state->connected[slot] : &state->third;
}

// Sets or clears the slot's byte; posts its event when post is set.
void SetPeripheral(i32 slot, bool connected, bool post) {
    // The lock is held from the lookup to the end of the post, so the byte and its event stay
    // together. It is recursive, so code reached from the post on the same thread can take it
    // again.
    std::lock_guard<std::recursive_mutex> hold(CPlayerSetupPeripheralState::Lock());
    CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get();
    u8* byte = PeripheralByte(state, slot);
    if (!byte) return;
    *byte = connected ? 1 : 0;
    if (post) PostPlayerSetupPeripheralEvent(state, slot);
}

bool PeripheralSet(i32 slot) {
    std::lock_guard<std::recursive_mutex> hold(CPlayerSetupPeripheralState::Lock());
    const u8* byte = PeripheralByte(CPlayerSetupPeripheralState::Get(), slot);
    return byte && *byte != 0;
}

CPlayer* PlayerAt(i32 slot) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerChecked(slot) : nullptr;
}

// The live flip drives the grip, while the saved one below drives the player's handedness. Both
// give 0 for a negative slot or when there is no game data.
i32 LeftyFlipActive(i32 slot) {
    CGameData* data = CGameData::Get();
    return data && slot >= 0 ? data->IsLeftyFlipActive(u32(slot)) : 0;
}
i32 LeftyFlipSaved(i32 slot) {
    CGameData* data = CGameData::Get();
    return data && slot >= 0 ? data->IsLeftyFlip(u32(slot)) : 0;
}

// The slot's saved handedness onto its player.
void ApplySavedHandedness(i32 slot) {
    if (CPlayer* p = PlayerAt(slot)) SetPlayerHandedness(p, LeftyFlipSaved(slot));
}
// The grip follows the live lefty flip (none without a guitar).
void SetGripFromLeftyFlip(i32 slot) {
    if (CPlayer* p = PlayerAt(slot)) p->SetGrip(LeftyFlipActive(slot));
}

void AddLocalPlayers() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    // The same three records are used at each call, so after a reset the players come back in the
    // same order: guitar, guitar, vocals.
    CGamePlayers::SPlayerSetupRecord records[CGamePlayers::kSlots];
    PlayerSetupMenus::GetConcertSetupRecords(records);
    players->AddLocalPlayers(0, records);
}

void ResetSlot(i32 slot) {
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetPlayer(slot);
}

void ReleaseInactiveControllers() {
    if (CGame* game = CFrontEndController::CurrentGame()) game->ReleaseInactiveUserControllers();
}

bool VocalsEnabled() {
    CGameData* data = CGameData::Get();
    return data && data->IsVocalsEnabled();
}

bool AnyGuitarAttached() { return GameHost::IsAnyBLEGuitarAttached(); }

// Rewrites just the three bits named here and keeps any other flag of the option. A null option is
// ignored, so callers can pass the result of FindOption straight in.
void SetFlags(CMenuOption* o, bool visible, bool available, bool locked) {
    if (!o) return;
    u8 f = u8(o->flags & ~(CMenuOption::kVisible | CMenuOption::kAvailable | CMenuOption::kLocked));
    if (visible) f |= CMenuOption::kVisible;
    if (available) f |= CMenuOption::kAvailable;
    if (locked) f |= CMenuOption::kLocked;
    o->flags = f;
}
// Locked is the opposite of available here, and visibility is left as it was: a visible option
// made unavailable ends up visible and locked.
void SetAvailable(CMenuOption* o, bool available) {
    if (o) SetFlags(o, o->HasFlag(CMenuOption::kVisible), available, !available);
}

bool IsHighlighted(const CMenu& menu, i32 player, const char* name) {
    const CMenuOption* o = IsMenuPlayer(player) ? menu.GetOption(menu.GetHighlight(player)) : nullptr;
    return o && o->id == HashName(name);
}

// The menu's stack is leaving backwards.
bool GoingBack(const CMenu& menu, i32 player) {
    // An outro with a pending menu is a move to that menu; an outro with nothing pending is the
    // way back. UpdateOptions uses this to stop sending header and state to a card that is
    // closing.
    if (!menu.owner || !IsMenuPlayer(player)) return false;
    const CMenuStack& s = menu.owner->GetStack(player);
    return s.state == CMenuStack::kOutro && !s.pending;
}

}  // namespace

namespace PlayerSetupMenus {
bool IsJoined(u32 slot) { return Joined(i32(slot)); }
bool IsReady(u32 slot) { return Ready(i32(slot)); }
bool IsVolumeSliderSelected(u32 player) { return player < kMenuPlayers && s_state.sliderSelected[player] != 0; }
bool IsMicrophoneSeen() { return s_state.microphone != 0; }
void ResetSharedState() { s_state = SSharedState(); }
// "STR_REGULAR" is the fallback name, so a missing player, passed as -1, still gets a readable
// label.
const char* DifficultyName(i32 d) { return GameUtils::GetDifficultyNameId(d, "STR_REGULAR"); }
// The inverse of the ids built in FillDifficultyRequest: difficulty 3 is offered as kCustom01
// shifted left by 3, and that answer comes back as 3. Any other answer, such as one of the
// standard buttons, gives -1.
i32 DifficultyOfAnswer(u32 answer) {
    for (i32 d = 0; d <= 4; ++d)
        if (answer == DialogOptions::kCustom01 << d) return d;
    return -1;
}
// Builds one option per difficulty. Touch play starts at 1, giving four entries instead of five,
// but the ids do not shift: difficulty 1 is kCustom01 << 1 in both lists. The default is set only
// when the current difficulty is in the list, so -1, or 0 on touch, leaves the request's own
// default in place.
void FillDifficultyRequest(CDialogRequest& r, i32 current, bool touch) {
    r.title.Assign("STR_DIFFICULTY");
    r.message.Assign("");
    for (i32 d = touch ? 1 : 0; d <= 4; ++d) {
        const u32 id = DialogOptions::kCustom01 << d;
        auto* option = new CDialogOption(id);
        option->text.Assign(DifficultyName(d));
        // The request takes the option only when AddOption succeeds. On failure it still belongs
        // to this function and must be deleted, and the list ends with the entries added so far.
        if (!r.AddOption(option)) {
            delete option;
            return;
        }
        if (d == current) r.defaultOption = id;
    }
}
void GetConcertSetupRecords(CGamePlayers::SPlayerSetupRecord (&records)[CGamePlayers::kSlots]) {
    // The first field is a mask with one bit per role, hence the shift by the role number. Only
    // the first record has its second field set.
    records[0] = {1u << kRoleGuitar, 1, 1, 0};
    records[1] = {1u << kRoleGuitar, 0, 1, 0};
    records[2] = {1u << kRoleVocals, 0, 1, 0};
}
}  // namespace PlayerSetupMenus

// ---- the set-up card ----

CPlayerSetupMenu::CPlayerSetupMenu() {
    // The two paired-guitar events are followed for the whole life of the menu, unlike those in
    // Subscribe, which follow entering and leaving. Without an initialised event manager the menu
    // works but hears neither.
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe(kPairedConnected, EventDelegate(this, &CPlayerSetupMenu::OnPairedGuitarConnected));
    events.Subscribe(kPairedDisconnected, EventDelegate(this, &CPlayerSetupMenu::OnPairedGuitarDisconnected));
}

// Every delegate that points at this object has to go before its memory does. Unsubscribing works
// with freshly built delegates, which must name the same object and method as those subscribed; -1
// then drops whatever Subscribe still holds for any stack.
CPlayerSetupMenu::~CPlayerSetupMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Unsubscribe(kPairedConnected, EventDelegate(this, &CPlayerSetupMenu::OnPairedGuitarConnected));
        events.Unsubscribe(kPairedDisconnected, EventDelegate(this, &CPlayerSetupMenu::OnPairedGuitarDisconnected));
    }
    Subscribe(false, -1);
    if (m_uDifficultyDialogId && CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        // Its answer would reach a menu that is gone.
        if (CDialogRequest* queued = dialogs.FindByTicket(m_uDifficultyDialogId)) dialogs.CloseDialog(queued);
    }
}

// One flag guards each group of handlers, so entering twice does not subscribe twice, and leaving
// a stack that never subscribed does nothing. The peripheral events belong to stack 0 and the
// guitar-found event to the second stack; the two microphone feeds are taken for whichever stack
// enters.
void CPlayerSetupMenu::Subscribe(bool on, i32 player) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    const EventDelegate info(this, &CPlayerSetupMenu::OnMicrophoneInfo);
    const EventDelegate mic(this, &CPlayerSetupMenu::OnMicAnalysis);
    const EventDelegate connected(this, &CPlayerSetupMenu::OnPeripheralConnected);
    const EventDelegate disconnected(this, &CPlayerSetupMenu::OnPeripheralDisconnected);
    const EventDelegate found(this, &CPlayerSetupMenu::OnGuitarFound);
    if (on) {
        if (!m_bDataSubscribed) {
            events.Subscribe(kMicrophoneInfo, info);
            events.Subscribe(kMicAnalysis, mic);
            m_bDataSubscribed = true;
        }
        if (player == 0 && !m_bPeripheralSubscribed) {
            events.Subscribe(kPeripheralConnected, connected);
            events.Subscribe(kPeripheralDisconnected, disconnected);
            m_bPeripheralSubscribed = true;
        }
        if (player == kStackSecond && !m_bGuitarFoundSubscribed) {
            events.Subscribe(kGuitarFound, found);
            m_bGuitarFoundSubscribed = true;
        }
        return;
    }
    // Off: the data copies always; a stack's own handlers for its player;
    // everything for -1.
    if (m_bDataSubscribed) {
        events.Unsubscribe(kMicrophoneInfo, info);
        events.Unsubscribe(kMicAnalysis, mic);
        m_bDataSubscribed = false;
    }
    if (m_bPeripheralSubscribed && (player == -1 || player == 0)) {
        events.Unsubscribe(kPeripheralConnected, connected);
        events.Unsubscribe(kPeripheralDisconnected, disconnected);
        m_bPeripheralSubscribed = false;
    }
    if (m_bGuitarFoundSubscribed && (player == -1 || player == kStackSecond)) {
        events.Unsubscribe(kGuitarFound, found);
        m_bGuitarFoundSubscribed = false;
    }
}

// Invokes a function of the card's Flash object and drops the call without a word when the card
// has no valid object yet. Callers therefore resend the full state in UpdateOptions rather than
// rely on an earlier call having arrived.
void CPlayerSetupMenu::Call(const char* function, const FlashKit::Value* args, u32 count) const {
    const auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash || !flash->IsMemberValid()) return;
    flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

// Looks the player up by the port of the stack, not by the stack's number. The result is null
// until a player holds that port, as on a second card whose port is still kPortNone.
CPlayer* CPlayerSetupMenu::StackPlayer(i32 player) const {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !IsMenuPlayer(player)) return nullptr;
    return players->FindPlayerByInputPort(owner->GetStack(player).port);
}

void CPlayerSetupMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (!IsMenuPlayer(player)) return;
    Subscribe(true, player);
    PostEvent("EVENT_START_CONNECTED_MICS_REQUESTED");
    // Clearing the flag makes a microphone that is already connected count as a change in
    // RefreshPlayerState, so the vocals card is redrawn on entry.
    s_state.microphone = 0;
    CGame* game = CFrontEndController::CurrentGame();
    IPauseHost& host = IPauseHost::Current();

    if (player == 0) {
        m_iPlayerIndex = 0;
        if (owner) owner->GetStack(0).port = 0;
        // m_pEntryMenu tells a fresh start from a return. It is empty on the first entry and after
        // backing out, and it equals fromMenu when the same menu opens the card again; in both
        // cases the guest is dropped. Coming back from a menu further on matches neither, so a
        // guest who joined can stay.
        if (!m_pEntryMenu || m_pEntryMenu == fromMenu) {
            m_pEntryMenu = fromMenu;
            SetJoined(1, false);
            SetReady(1, false);
            SetPeripheral(1, false, true);
            SetPeripheral(0, true, false);
            ReleaseInactiveControllers();
            AddLocalPlayers();
        }
        // The guest survives only when both joined and still marked as connected. Otherwise all
        // three slots are reset and the local players added anew. A fresh start has just cleared
        // both marks, so it passes through here as well.
        if (!(Joined(1) && PeripheralSet(1))) {
            SetJoined(1, false);
            SetReady(1, false);
            for (i32 slot = 0; slot < i32(kSlots); ++slot) ResetSlot(slot);
            SetPeripheral(0, true, false);
            ReleaseInactiveControllers();
            AddLocalPlayers();
        }
        if (!PeripheralSet(0)) SetPeripheral(0, true, true);
        // The first player is always joined on entry but never ready. Since Update moves on once
        // every joined slot is ready, clearing the ready flag keeps the card open until "Ready" is
        // chosen.
        SetJoined(0, true);
        SetReady(0, false);
        ApplySavedHandedness(0);
        if (owner) {
            // The second stack starts without a port, so StackPlayer finds nobody for it. It gets
            // a port here only if the guest is already joined; otherwise RefreshPlayerState hands
            // one over when a second guitar shows up.
            owner->GetStack(kStackSecond).port = CMenuStack::kPortNone;
            owner->GoToMenu("PlayerSetupMenuP2", kStackSecond);
            if (CPlayer* second = PlayerAt(1); second && Joined(1))
                owner->GetStack(kStackSecond).port = second->GetInputPort();
            if (CPlayer* vocalist = PlayerAt(2); vocalist && Joined(2))
                owner->GetStack(kStackVocals).port = vocalist->GetInputPort();
        }
        const FlashKit::Value icon("guitarIcon");
        Call("setDefaultPlayerCard", &icon, 1);
        if (TouchMode()) {
            // Touch play has no Beginner.
            if (CPlayer* p = StackPlayer(0); p && p->GetMenuDifficulty() == 0) p->SetMenuDifficulty(1);
        }
        if (game) game->SetFrontEndTarget(4);
    } else if (player == kStackSecond) {
        if (!TouchMode()) host.ReconnectGuitars();
        // m_bSecondGuitaristJoined was written when the second stack was last left. If it is set,
        // the guest returns joined and ready without pressing the join button again; if not, the
        // card starts with no player, index -1.
        if (!game || !game->m_bSecondGuitaristJoined) {
            SetJoined(1, false);
            SetReady(1, false);
            m_iPlayerIndex = -1;
            if (!TouchMode() && host.IsAnyUnpairedGuitarDetected() && !host.GetRestrictToPairedDevices())
                Call("showGuitarPairingButton");
        } else {
            SetJoined(1, true);
            ApplySavedHandedness(1);
            m_iPlayerIndex = 1;
            SetGripFromLeftyFlip(1);
            SetReady(1, true);
        }
        const FlashKit::Value icon("guitarIcon");
        Call("setDefaultPlayerCard", &icon, 1);
    } else {
        const FlashKit::Value icon("micIcon");
        Call("setDefaultPlayerCard", &icon, 1);
    }

    CMenu::OnEnter(fromMenu, player);
    RefreshPlayerState(player);
    UpdateOptions(player);
}

// Polls the hardware for one stack and acts on differences between it and the stored flags, so a
// card is refreshed when something changes. Stack 0 has nothing to poll here, and solo play skips
// the second guitarist altogether.
void CPlayerSetupMenu::RefreshPlayerState(i32 player) {
    if (player == kStackVocals) {
        const u8 connected = m_MicrophoneData.GetByte(CGameponentMicMicrophoneData::kConnected) ? 1 : 0;
        if (connected != s_state.microphone) {
            s_state.microphone = connected;
            UpdateOptions(kStackVocals);
        }
        return;
    }
    if (player != kStackSecond) return;
    CGame* game = CFrontEndController::CurrentGame();
    if (game && game->m_bSoloPlay) return;
    CPlayer* second = PlayerAt(1);
    if (!second) return;
    const i32 i = second->GetPlayerIndex();
    IPauseHost& host = IPauseHost::Current();
    // A guitar other than the first player's.
    const bool otherGuitar = host.IsGuitarAttached(1);
    // The peripheral byte remembers the last known state. Only a guitar that was marked as
    // connected and is now gone clears joined and ready and posts the event, so later frames
    // without a guitar do nothing.
    if (!otherGuitar) {
        if (PeripheralSet(i)) {
            SetJoined(i, false);
            SetReady(i, false);
            SetPeripheral(i, false, true);
            UpdateOptions(kStackSecond);
        }
    } else if (!PeripheralSet(i)) {
        if (owner) owner->GetStack(kStackSecond).port = second->GetInputPort();
        m_iPlayerIndex = i;
        // A second guitar on a phone without an external screen is tracked
        // but never counted as connected.
        if (i != 1 || host.IsExternalDisplayActive() || host.GetUserInterfaceIdiom() != 0) SetPeripheral(i, true, true);
        UpdateOptions(kStackSecond);
    }
    CPlayerSetupState* setup = CPlayerSetupState::Find();
    CFeatureSet* map = setup && i >= 0 ? setup->GetGameControlMap(u32(i)) : nullptr;
    const SButton* join = map ? map->m_aButtons.Get(PlayerSetupMenus::kJoinControl) : nullptr;
    // The join button joins and readies the guest in one press; there is no separate ready step.
    // Handedness and grip are applied before the ready flag, because that flag can let the first
    // player's Update move on.
    if (join && join->IsPressed()) {
        SetJoined(i, true);
        ApplySavedHandedness(i);
        SetGripFromLeftyFlip(i);
        SetReady(i, true);
        UpdateOptions(kStackSecond);
    }
}

void CPlayerSetupMenu::SetDifficultyText(CPlayer* player) {
    CMenuOption* option = FindOption("Difficulty");
    if (!option) return;
    // With no player the difficulty is -1, which gives the fallback name. Both parts are
    // translated before they are joined, and snprintf cuts a text too long for the buffer.
    const i32 d = player ? player->GetMenuDifficulty() : -1;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s", CFrontEndController::Translate("STR_DIFFICULTY"),
                  CFrontEndController::Translate(PlayerSetupMenus::DifficultyName(d)));
    option->text.Assign(text);
}

void CPlayerSetupMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (!IsMenuPlayer(player)) return;
    // The other stacks stop after their own polling; everything below runs for stack 0 alone, so
    // readiness is judged once per frame for all slots.
    if (player != 0) {
        RefreshPlayerState(player);
        if (player == kStackVocals && s_state.microphone) {
            const CSingerSingingAnalysisData* singer = m_AnalysisData.First();
            // Turns a level in decibels into an amplitude for the meter: 0 gives 1.0, -20 gives
            // 10^-1 = 0.1. Without a singer, -100 gives 0.00001, which draws as silence.
            const f64 level = singer ? f64(singer->m_fInputLevel) : -100.0;
            const FlashKit::Value amplitude(std::pow(10.0, level * 0.05));
            Call("setVolume", &amplitude, 1);
        }
        return;
    }

    // While no guest has joined, each frame looks for a guitar whose join button is pressed, so
    // that it can be claimed.
    if (!Joined(1)) {
        if (CPlayerSetupState* setup = CPlayerSetupState::Find()) setup->ClaimGuitarOnJoinButton();
    }
    // A slot that has not joined counts as ready. With slots 0 and 1 joined and only 0 ready the
    // result is false; once 1 is ready too it is true, whatever slot 2 holds while it is not
    // joined. The check for a pending transition keeps the steps below from repeating while the
    // move is under way.
    const bool allReady = (!Joined(0) || Ready(0)) && (!Joined(1) || Ready(1)) && (!Joined(2) || Ready(2));
    if (allReady && GetPendingTransition(0) == MenuNames::kInvalid) {
        for (i32 slot = 0; slot < i32(kSlots); ++slot) {
            CPlayer* p = PlayerAt(slot);
            // Players who never joined are removed before the song is picked. The vocalist is
            // exempt, since vocals are switched by their own option and not by joining.
            if (!p || Joined(slot) || p->HasRole(kRoleVocals)) continue;
            // The port is read before the reset, because it is what finds the stack whose
            // peripheral mark must be cleared afterwards.
            const i32 port = p->GetInputPort();
            ResetSlot(slot);
            for (i32 s = 0; owner && s < i32(kMenuPlayers); ++s) {
                if (owner->GetStack(s).port != port) continue;
                SetPeripheral(s, false, true);
                break;
            }
        }
        if (SMenuReference* quickPick = FindTransition(HashName("QuickPick"))) {
            quickPick->push = 1;
            SetPendingTransition(0, HashName("QuickPick"));
        }
    }

    const bool mic = m_MicrophoneData.IsConnected();
    CMenuOption* microphone = FindOption("Microphone");
    if (microphone) {
        SetAvailable(microphone, mic && VocalsEnabled());
        // When the microphone goes away under the cursor, the highlight returns to the first
        // option. The slider must lose its focus too, or HandleInput would keep swallowing the
        // direction keys for a slider that can no longer be reached.
        if (!mic && IsHighlighted(*this, 0, "Microphone")) {
            SetHighlightedOption(0, 0, false);
            s_state.sliderSelected[0] = 0;
        }
    }
    if (CMenuOption* vocals = FindOption("Vocals")) {
        SetAvailable(vocals, s_state.microphone != 0);
        vocals->text.Assign(s_state.microphone ? (VocalsEnabled() ? "STR_VOCALS_ENABLED" : "STR_VOCALS_DISABLED")
                                               : "STR_VOCALS_UNAVAILABLE");
        if (IsHighlighted(*this, 0, "Vocals") && !vocals->IsSelectable()) SetHighlightedOption(0, 0, false);
    }
    SetAvailable(FindOption("LeftyFlip"), AnyGuitarAttached());
    SetDifficultyText(PlayerAt(0));
    for (const char* empty : {"Empty1", "Empty2"}) SetFlags(FindOption(empty), false, false, true);
    // Calls the base version on purpose of this path: the flags and texts just set are passed on
    // without rebuilding the header and the rest of the card every frame.
    CMenu::UpdateOptions(0);
    Call("updateLeftyStatus");
}

void CPlayerSetupMenu::UpdateOptions(i32 player) {
    if (!IsMenuPlayer(player)) return;
    if (!GoingBack(*this, player)) {
        if (player == kStackVocals) {
            const FlashKit::Value connected(s_state.microphone != 0);
            Call("setIsMicConnected", &connected, 1);
        } else {
            // Only the guest's card asks the host about a guitar; any other index counts as
            // connected. For index -1 the joined value below is still false, as Joined refuses
            // that slot.
            const bool connected = m_iPlayerIndex == 1 ? IPauseHost::Current().IsGuitarAttached(1) : true;
            const FlashKit::Value c(connected);
            Call("setIsControllerConnected", &c, 1);
            const FlashKit::Value j(connected && Joined(m_iPlayerIndex));
            Call("setIsPlayerJoined", &j, 1);
        }
        // The header has three forms: the vocals stack shows the microphone's state, a card
        // without a player asks for a guitar, and a card with one shows the profile name or the
        // guest label. Only the last gets a subtitle, the title of the stack's current menu.
        if (owner && owner->GetStack(player).current) {
            CFixedString<64> name;
            CFixedString<128> subtitle;
            if (player == kStackVocals) {
                name.Assign(s_state.microphone ? "STR_VOCALIST" : "STR_CONNECT_MIC");
            } else if (m_iPlayerIndex == -1) {
                name.Assign("STR_CONNECT_GUITAR");
            } else {
                if (m_iPlayerIndex == 0) {
                    CPlayer* p = PlayerAt(0);
                    const char* user = p ? UserProfileRegistry::Get().GetUserName(p->GetUserID()) : nullptr;
                    name.Assign(user ? user : "");
                } else {
                    name.Assign(CFrontEndController::Translate("STR_PLAYER_GUEST"));
                }
                subtitle.Assign(owner->GetStack(player).current->title.c_str());
            }
            const FlashKit::Value info[2] = {FlashKit::Value(name.c_str()), FlashKit::Value(subtitle.c_str())};
            Call("buildHeaderInfo", info, 2);
        }
        // A card without a player ends here, so its options are neither updated nor highlighted.
        if (m_iPlayerIndex == -1) return;
        if (CMenuOption* ready = FindOption("Ready")) ready->text.Assign("STR_NOTREADY");
        if (FindOption("Microphone")) {
            CGameData* data = CGameData::Get();
            const u32 volume = data ? data->VolumeRecord(CGameData::kMicVolume).Get() : 0;
            // The stored volume is limited to kMaxMicVolume and then divided by ten for the
            // slider, so a stored 5 is sent as 0.5.
            const FlashKit::Value v(f64(std::min(volume, PlayerSetupMenus::kMaxMicVolume)) / 10.0);
            Call("setVolume", &v, 1);
            const FlashKit::Value focus(PlayerSetupMenus::IsVolumeSliderSelected(u32(player)));
            Call("selectVolumeSlider", &focus, 1);
        }
        CPlayer* p = PlayerAt(m_iPlayerIndex);
        if (CMenuOption* lefty = FindOption("LeftyFlip")) {
            // The text names what choosing the option will do, not the present state: a grip of 1
            // is already flipped and therefore offers to disable it.
            lefty->text.Assign(p && p->GetGrip() == 1 ? "STR_LEFTYFLIP_DISABLE" : "STR_LEFTYFLIP_ENABLE");
            SetAvailable(lefty, AnyGuitarAttached());
        }
        SetDifficultyText(p);
    }
    CMenu::UpdateOptions(player);
    RefreshHighlight(player, false);
    Call("updateLeftyStatus");
}

void CPlayerSetupMenu::SetupLegend(i32 player) {
    // Only the first player's stack has a legend, and "STR_BACK" is added only when that stack has
    // a menu to go back to.
    if (player != 0) return;
    ClearLegend();
    AddLegendItem("1", "STR_SELECT");
    if (owner && owner->GetStack(0).depth) AddLegendItem("2", "STR_BACK");
}

// Acts for the player on the stack's port, so a stack whose port has no player ignores the choice.
// "Leave" is handled before the joined check; every other option needs a joined player.
void CPlayerSetupMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    CPlayer* p = StackPlayer(player);
    if (!option || !p || !IsMenuPlayer(player)) return;
    const i32 slot = p->GetPlayerIndex();
    const HashName id = option->id;
    if (id == HashName("Leave")) {
        SetJoined(slot, false);
        SetReady(slot, false);
        UpdateOptions(player);
        return;
    }
    if (!Joined(slot)) return;
    if (id == HashName("Ready")) {
        if (!Ready(slot)) {
            // The grip is brought in line with the live lefty flip before the ready flag goes up,
            // since Update may leave the card as soon as it sees that flag.
            SetGripFromLeftyFlip(slot);
            SetReady(slot, true);
        } else {
            SetReady(slot, false);
        }
    } else if (id == HashName("LeftyFlip")) {
        TogglePlayerHandedness(p);
    } else if (id == HashName("Vocals")) {
        if (option->HasFlag(CMenuOption::kAvailable) && !option->HasFlag(CMenuOption::kLocked))
            SetVocalUserToggle(s_state.microphone ? 1 : 0);
    } else if (id == HashName("Difficulty")) {
        // Returns without a refresh, because nothing has changed yet; OnDifficultyAnswer updates
        // the options once an answer is in.
        ShowDifficultyDialog(player);
        return;
    } else if (id == HashName("Microphone")) {
        // Choosing the option again gives the focus back. While it is set, HandleInput uses the
        // direction keys for the volume instead of the highlight.
        s_state.sliderSelected[player] = s_state.sliderSelected[player] ? 0 : 1;
    }
    UpdateOptions(player);
}

void CPlayerSetupMenu::ShowDifficultyDialog(i32 player) {
    if (!CDialogManager::Exists() || !owner) return;
    CPlayer* p = StackPlayer(player);
    const i32 current = p ? p->GetMenuDifficulty() : -1;
    CDialogRequest r;
    r.panel.Assign(player == 0 ? "GenericDialog" : "GenericDialogP2");
    PlayerSetupMenus::FillDifficultyRequest(r, current, TouchMode());
    // The port and the stack number travel with the request: the answer handler finds the player
    // by the first and the card to refresh by the second.
    r.port = owner->GetStack(player).port;
    r.player = u32(player);
    r.resultCallback = DialogResultFn(this, &CPlayerSetupMenu::OnDifficultyAnswer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    // Keeps the ticket and not the pointer, since the dialog may be gone when it is next needed;
    // looking up the ticket then tells. Zero means that no list is open or that it could not be
    // queued.
    m_uDifficultyDialogId = stored ? dialogs.GetTicket(stored) : 0;
}

void CPlayerSetupMenu::OnDifficultyAnswer(CDialogRequest* dialog, u32 answer) {
    // The ticket is cleared first, even on cancel, so that neither the destructor nor a guitar
    // event goes looking for a dialog that has been answered.
    m_uDifficultyDialogId = 0;
    if (!dialog || answer == DialogOptions::kCancel) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* p = players ? players->FindPlayerByInputPort(dialog->port) : nullptr;
    // An unknown answer is -1, which the player ignores.
    if (p) p->SetMenuDifficulty(PlayerSetupMenus::DifficultyOfAnswer(answer));
    UpdateOptions(i32(dialog->player));
}

void CPlayerSetupMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player)) {
        CMenu::HandleInput(input, player, touch);
        return;
    }
    u8& focus = s_state.sliderSelected[player];
    const u32 code = input->code;
    if (focus && (code == SMenuInput::kPrevious || code == SMenuInput::kNext ||
                  code == SMenuInput::kSecondaryPrevious || code == SMenuInput::kSecondaryNext)) {
        // Previous and secondary next both raise the volume, the other two lower it. The value
        // stays between 0 and kMaxMicVolume: the test on now keeps the unsigned 0 from wrapping
        // when lowered.
        const bool up = code == SMenuInput::kPrevious || code == SMenuInput::kSecondaryNext;
        CGameData* data = CGameData::Get();
        TPersistentRecord<u32>* record = data ? &data->VolumeRecord(CGameData::kMicVolume) : nullptr;
        const u32 now = record ? std::min(record->Get(), PlayerSetupMenus::kMaxMicVolume) : 0;
        const u32 n = up ? std::min(now + 1, PlayerSetupMenus::kMaxMicVolume) : (now ? now - 1 : 0);
        // The record takes its own lock and marks itself for its savers.
        if (record && record->IsReady()) record->Set(n);
        // The audio parameter is ten times the stored step, so step 5 sends 50. It is set even
        // when there is no record to store the step in.
        SetGlobalAudioParameter(PlayerSetupMenus::kMicVolumeParameter, f32(n * 10));
        UpdateOptions(player);
        // The key is used up here; left in place, the base class would also move the highlight
        // with it.
        input->code = SMenuInput::kNone;
    } else if (code == SMenuInput::kBack) {
        // The first back press only leaves the slider. Its code is cleared so that the base class
        // does not close the menu as well.
        if (focus) {
            input->code = SMenuInput::kNone;
            focus = 0;
            UpdateOptions(player);
        }
        if (player == 0) {
            SetJoined(1, false);
            SetReady(1, false);
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CPlayerSetupMenu::OnExit(CMenu* toMenu, i32 player) {
    Subscribe(false, player);
    PostEvent("EVENT_STOP_CONNECTED_MICS_REQUESTED");
    CGame* game = CFrontEndController::CurrentGame();
    if (player == 0) {
        // Leaving for the entry menu undoes the set-up: slots are reset, the other stacks closed,
        // and the entry menu forgotten so that the next entry is a fresh start. Going anywhere
        // else keeps the players and the remembered menu and only closes the other stacks.
        if (toMenu && toMenu == m_pEntryMenu) {
            SetJoined(0, false);
            SetReady(0, false);
            for (i32 slot = 0; slot < i32(kSlots); ++slot) ResetSlot(slot);
            if (owner) owner->GetStack(0).port = 0;
            m_pEntryMenu = nullptr;
            for (i32 s = 1; owner && s < 4; ++s) owner->Close(s);
            ReleaseInactiveControllers();
        } else {
            // The second stack's port is read before the loop below closes that stack. The warning
            // appears only if a guest is joined; it has a single OK and no result callback, so
            // nothing waits for its answer.
            const i32 secondPort = owner ? owner->GetStack(kStackSecond).port : -1;
            if (toMenu && secondPort >= 0 && secondPort < 3 && Joined(secondPort) && CDialogManager::Exists()) {
                CDialogRequest r;
                r.panel.Assign("GenericDialog");
                r.title.Assign("STR_WARNING");
                r.message.Assign("STR_GUEST_GUITARIST_PROGRESS_NOT_SAVED");
                r.AddOptionById(DialogOptions::kOk);
                r.defaultOption = DialogOptions::kOk;
                r.port = owner ? owner->GetStack(0).port : 0;
                r.player = 0;
                CDialogManager::Get().ShowDialog(r);
            }
            for (i32 s = 1; owner && s < 4; ++s) owner->Close(s);
        }
        if (toMenu && toMenu->idHash == HashName("QuickPick") && !(game && game->m_bSecondGuitaristJoined)) ResetSlot(1);
        if (toMenu && toMenu->idHash == HashName("ViredArozaz") && game) game->SetFrontEndTarget(0);
    } else if (IsMenuPlayer(player)) {
        // Dialogs on this stack belong to the card, so they are closed with it.
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogs(player);
        const i32 j = owner ? owner->GetStack(player).port : -1;
        const bool joined = j >= 0 && j < 3 && Joined(j);
        if (player == kStackVocals && game) game->m_bVocalistSetUp = true;
        if (player == kStackSecond) {
            // Stores the guest's state in the game object, where the next entry of the second
            // stack picks it up. A guest who did not join also loses the player slot and the
            // peripheral mark.
            if (game) game->m_bSecondGuitaristJoined = joined;
            if (!joined) {
                ResetSlot(1);
                SetPeripheral(1, false, true);
            }
        }
    }
    CMenu::OnExit(toMenu, player);
}

void CPlayerSetupMenu::OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value) {
    m_MicrophoneData.Receive(context, kind, reserved, value);
}
void CPlayerSetupMenu::OnMicAnalysis(u32 context, u32 kind, u32 reserved, uptr value) {
    m_AnalysisData.Receive(context, kind, reserved, value);
}

void CPlayerSetupMenu::OnPairedGuitarConnected(u32, u32, u32, uptr value) { OnPairedGuitar(u32(value), true); }
void CPlayerSetupMenu::OnPairedGuitarDisconnected(u32, u32, u32, uptr value) { OnPairedGuitar(u32(value), false); }

void CPlayerSetupMenu::OnPairedGuitar(u32 guitar, bool connected) {
    // The event's value is the guitar's number. Guitar 1 only changes what the card shows; guitar
    // 0 affects the first player's difficulty and any open difficulty list.
    if (guitar == 1) {
        const FlashKit::Value c(connected);
        Call("setIsControllerConnected", &c, 1);
        Call("updateInstructionPanel");
        return;
    }
    if (guitar != 0) return;
    CPlayer* first = PlayerAt(0);
    if (!connected) {
        if (!first) return;
        // The touch screen takes over, and it has no Beginner.
        if (first->GetMenuDifficulty() == 0) first->SetMenuDifficulty(1);
    }
    // The open list was built for the input in use at the time, with or without Beginner, so a
    // change of the first guitar closes it. Only a list shown on one of the stacks is closed; one
    // still waiting in the queue is left alone.
    if (!m_uDifficultyDialogId || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* asked = dialogs.FindByTicket(m_uDifficultyDialogId);
    for (i32 p = 0; asked && p < i32(kMenuPlayers); ++p) {
        if (dialogs.GetShownRequest(p) != asked) continue;
        dialogs.CloseDialog(asked);
        break;
    }
}

void CPlayerSetupMenu::OnPeripheralDisconnected(u32, u32 kind, u32, uptr value) {
    // PayloadAs gives null for an event of another kind. When the payload names this card's player
    // the index goes back to -1, and the next UpdateOptions asks for a guitar again.
    const auto* payload = PayloadAs<CEventDataPlayer>(kind, value);
    if (payload && payload->m_iPlayerIndex == m_iPlayerIndex) m_iPlayerIndex = -1;
}

void CPlayerSetupMenu::OnGuitarFound(u32, u32, u32, uptr value) {
    const bool saved = value != 0;
    IPauseHost& host = IPauseHost::Current();
    // The pairing button is offered for a guitar that is not saved yet, and only when neither
    // touch play nor the restriction to paired devices rules it out.
    if (!TouchMode() && !saved && !host.GetRestrictToPairedDevices()) Call("showGuitarPairingButton");
}

// ---- the difficulty list on the card ----

void CPlayerSetupDifficultyMenu::OnEnter(CMenu* fromMenu, i32 player) {
    EnterOptions(fromMenu, player);
    const auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash || !IsMenuPlayer(player)) return;
    // The list is drawn inside the player's set-up card.
    char path[48];
    // Card names count from 1 while players count from 0, so player 0 looks for
    // "_root.myPlayerSetupMenuP1". If the movie has no such object, the list keeps its plain look.
    std::snprintf(path, sizeof path, "_root.myPlayerSetupMenuP%d", player + 1);
    const u32 movie = flash->GetMovieId();
    FlashKit::Value member = FlashKit::Value::Null();
    if (!CScaleformManager::GetVariable(&movie, &member, path) || !member.IsObject()) return;
    CPlayer* p = FindMenuPlayer(player);
    // The values keep the text's address until the call.
    const CFixedString<32> label = PlayerLabel(p);
    const FlashKit::Value info[2] = {FlashKit::Value(label.c_str()), FlashKit::Value(title.c_str())};
    member.Invoke("buildBGInfo", nullptr, info, 2);
    // Counts the connected peripherals: exactly one selects the single-player look, while two
    // guitars give 2 and the card is numbered, as 1 for player 0.
    u32 set = 0;
    for (i32 slot = 0; slot < i32(kSlots); ++slot) set += PeripheralSet(slot) ? 1 : 0;
    if (set == 1) {
        member.Invoke("setSinglePlayerMode", nullptr, nullptr, 0);
    } else {
        const FlashKit::Value num = FlashKit::Value::UInt(u32(player + 1));
        member.Invoke("setPlayerNum", nullptr, &num, 1);
    }
}

void CPlayerSetupDifficultyMenu::OnOptionSelected(i32 index, i32 player) {
    CDifficultyMenu::OnOptionSelected(index, player);
}

void CPlayerSetupDifficultyMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Rewritten before the base class sees it, so that picking a difficulty also closes the list
    // and returns to the card.
    if (input && input->code == SMenuInput::kSelect) input->code = SMenuInput::kSelectAndBack;
    CDifficultyMenu::HandleInput(input, player, touch);
}

void CPlayerSetupDifficultyMenu::OnExit(CMenu* toMenu, i32 player) { CDifficultyMenu::OnExit(toMenu, player); }

// Gives the type system the parent class and the function that makes an instance. The parent named
// here has to match the C++ base class for casts by type info to hold.
ENGINE_REGISTER_TYPE(CPlayerSetupMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CPlayerSetupMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPlayerSetupDifficultyMenu, &CDifficultyMenu::s_TypeInfo, 0,
                     &MakeInstance<CPlayerSetupDifficultyMenu>, &DeclareNoFields);
