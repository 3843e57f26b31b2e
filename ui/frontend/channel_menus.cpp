/*
 * Fills the channel screens' Flash movies and runs a local multiplayer lobby on three menu stacks,
 * two for players and one for vocals. The lobby's flags live in one file-level state shared by its
 * menus. Entering the first stack joins its player and opens the other two. Update then polls
 * controllers, join buttons and the microphone, sends changes to the movies, and starts play once
 * at least two players have joined and all of them are ready. Leaving the first stack takes every
 * stack's player out and closes the others. The join-channel screen sends fixed sample data, and
 * the on-demand menu locks entries while offline.
 */
#include "ui/frontend/channel_menus.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "game/util/game_utils.h"
#include "input/feature_set.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

ENGINE_REGISTER_TYPE(CSongLeaderboardMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongLeaderboardMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVJoinChannelMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVJoinChannelMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVMultiplayerLocalPlayMenu, &CMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVMultiplayerLocalPlayMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVOnDemandMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVOnDemandMenu>, &DeclareNoFields);

using FlashKit::Value;

namespace {

// ---- the Flash member ----

void Call(const CMenu* menu, const char* function, const Value* args = nullptr, u32 count = 0) {
    // Without a live movie the call is dropped and the caller is not told. Nothing queues it, so a
    // state that matters has to be sent again once a movie is there.
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu)) flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

void CallBool(const CMenu* menu, const char* function, bool value) {
    const Value v(value);
    Call(menu, function, &v, 1);
}

void CallNumber(const CMenu* menu, const char* function, f64 value) {
    const Value v(value);
    Call(menu, function, &v, 1);
}

// An object of the class in the menu's movie; undefined without a movie.
Value Make(const CMenuScaleformData* flash, const char* className) {
    Value out;
    if (!flash) return out;
    const u32 id = flash->GetMovieId();
    CScaleformManager::CreateObject(&id, &out, className);
    return out;
}

// Null is accepted, so the result of GetOption can be passed straight in. The casts bring the
// promoted int back to the width of the flags.
void SetFlag(CMenuOption* o, u8 flag, bool on) {
    if (o) o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

// Available and unlocked, or unavailable and locked.
void SetAvailable(CMenuOption* o, bool available) {
    SetFlag(o, CMenuOption::kAvailable, available);
    SetFlag(o, CMenuOption::kLocked, !available);
}

// ---- the join-channel sample ----

struct SChannelItem {
    const char* title;
    const char* times;
    f64 progress;
    u32 friends;
    const char* description;
};
constexpr SChannelItem kChannelItems[] = {
    {"METAL FOREVER", "18:00 - 19:00", 50.0, 5,
     "This is some description text for the current programme in the schedule."},
    {"GRUNGE O'CLOCK", "19:00 - 20:00", 0.0, 2, "This is some description text for the next programme in the schedule."},
};

struct SIconOption {
    const char* icon;
    const char* text;
};
// The size comes from the header: more entries than kIconOptions do not compile, and fewer would
// leave null strings for BuildOptionVector to send. PopulateOptions adds the same number of engine
// options, which keeps navigation in step with the icons.
constexpr SIconOption kIcons[CQBTVJoinChannelMenu::kIconOptions] = {
    {"JoinChannel/vantapowers", "ADD VANTA POWERS"},
    {"JoinChannel/highway", "CHANGE HIGHWAY"},
    {"JoinChannel/playercard", "CHANGE PLAYER CARD"},
    {"JoinChannel/notReady", "READY"},
};

// ---- the lobby's shared flags ----

constexpr i32 kStackFirst = 0;
constexpr i32 kStackSecond = 1;
// SetPlayerJoined and SetControllerConnected send nothing about joining or controllers to this
// stack's movie. The microphone state and the level meter are sent from here instead.
constexpr i32 kStackVocals = 2;
// The constructor and the destructor both use these names; an unsubscribe under another name would
// leave a delegate to a destroyed menu behind.
constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
constexpr const char* kMicAnalysis = "EVENT_GAMEPONENT_DATA_PUBLISH_MIC";

// One byte per player, written by player index and not by input port. Stacks are matched to
// players through the port, so a stack number should not be taken for a port.
struct SLobbyState {
    u8 joined[ChannelLobby::kPlayers] = {};
    u8 ready[ChannelLobby::kPlayers] = {};
    // Set for everyone when the first stack is entered. It makes RefreshControllerStatus report a
    // player's controller once even if the connection has not changed, and SetControllerConnected
    // clears it.
    u8 pending[ChannelLobby::kPlayers] = {};
    u8 connected[ChannelLobby::kPlayers] = {};
    // While set, HandleInput turns the navigation codes into volume steps and the highlight stays
    // put.
    u8 sliderSelected = 0;
    // The last state sent to the vocals movie, kept so that Update sends only changes.
    u8 microphone = 0;
    // Play was started: the start rule waits for the lobby to be entered
    // again, as nothing closes the guide's menus here.
    u8 started = 0;
};
SLobbyState s_lobby;

bool ValidIndex(i32 i) { return i >= 0 && u32(i) < ChannelLobby::kPlayers; }
// A missing player becomes -1, which ValidIndex rejects, so Joined and Ready answer false for it
// without a null check of their own.
i32 IndexOf(const CPlayer* p) { return p ? p->GetPlayerIndex() : -1; }
bool Joined(i32 i) { return ValidIndex(i) && s_lobby.joined[i] != 0; }
bool Ready(i32 i) { return ValidIndex(i) && s_lobby.ready[i] != 0; }

i32 LeftyFlipActive(i32 index) {
    CGameData* data = CGameData::Get();
    return data && index >= 0 ? data->IsLeftyFlipActive(u32(index)) : 0;
}

// The first hardware peripheral of the player's user port reports whether
// its controller is connected; none means not connected.
bool ControllerConnected(const CPlayer& player) {
    CPlayerSetupState* setup = CPlayerSetupState::Find();
    const i32 index = player.GetPlayerIndex();
    // The sign is tested before the cast, as an index of -1 would otherwise turn into a huge
    // unsigned one.
    CRootPort* port = setup && index >= 0 ? setup->GetPlayerUserPort(u32(index)) : nullptr;
    if (!port) return false;
    for (CPeripheral* p : port->GetPeripherals())
        if (auto* hw = ObjectAs<CHWPeripheral>(p)) return hw->IsConnected();
    return false;
}

// Reads the player's game control map and not the menu input, so joining does not depend on which
// option is highlighted. A missing set-up state, map or button counts as not pressed.
bool JoinPressed(const CPlayer& player) {
    CPlayerSetupState* setup = CPlayerSetupState::Find();
    const i32 index = player.GetPlayerIndex();
    CFeatureSet* map = setup && index >= 0 ? setup->GetGameControlMap(u32(index)) : nullptr;
    const SButton* join = map ? map->m_aButtons.Get(ChannelLobby::kJoinControl) : nullptr;
    return join && join->IsPressed();
}

// Compares the hash of the name with the option's id, so the shown text can change freely. Null
// gives false, which lets callers pass an option that may not exist.
bool IsOption(const CMenuOption* o, const char* name) { return o && o->id == HashName(name); }

}  // namespace

namespace ChannelLobby {
bool IsJoined(u32 player) { return Joined(i32(player)); }
bool IsReady(u32 player) { return Ready(i32(player)); }
bool IsControllerStatusPending(u32 player) { return player < kPlayers && s_lobby.pending[player] != 0; }
bool IsControllerConnected(u32 player) { return player < kPlayers && s_lobby.connected[player] != 0; }
bool IsVolumeSliderSelected() { return s_lobby.sliderSelected != 0; }
bool IsMicrophoneConnected() { return s_lobby.microphone != 0; }
bool HasStarted() { return s_lobby.started != 0; }
// Clears everything, including the connection, slider, microphone and started flags that
// constructing a lobby menu leaves alone.
void ResetSharedState() { s_lobby = SLobbyState(); }
const char* DifficultyLabel(i32 d) { return GameUtils::GetDifficultyNameId(d, "STR_REGULAR"); }
}  // namespace ChannelLobby

// ---- the join-channel screen ----

void CQBTVJoinChannelMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    UpdatePlayerStatus();
    UpdateChannel();
}

// The rows all carry the same fixed values. They are gathered in one array and sent in a single
// call; if the array cannot be created, nothing is sent.
void CQBTVJoinChannelMenu::UpdatePlayerStatus() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    const u32 movie = flash->GetMovieId();
    Value rows;
    if (!CScaleformManager::CreateArray(&movie, &rows)) return;
    for (u32 i = 0; i < kPlayerRows; ++i) {
        Value row = Make(flash, "tdg.qbtv.multiplayer.items.PlayerStatusItem");
        row.SetMember("m_sPlayerName", Value("PLAYER NAME"));
        row.SetMember("m_sPlayerStatus", Value("notReady"));
        row.SetMember("m_sVolumeStatus", Value("active"));
        rows.SetElement(i, row);
    }
    Call(this, "updatePlayerStatus", &rows, 1);
}

void CQBTVJoinChannelMenu::UpdateChannel() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    Value channel = Make(flash, "tdg.qbtv.discover.items.ChannelInfo");
    channel.SetMember("m_sTitle", Value("QB1"));
    // In ActionScript 3 a typed Vector is a different class from Array, so the container is
    // created by its full class name and not with CreateArray.
    Value items = Make(flash, "Vector.<tdg.qbtv.discover.items.ChannelItem>");
    for (const SChannelItem& c : kChannelItems) {
        Value item = Make(flash, "tdg.qbtv.discover.items.ChannelItem");
        item.SetMember("m_sTitle", Value(c.title));
        item.SetMember("m_sTimes", Value(c.times));
        item.SetMember("m_sImage", Value(""));
        item.SetMember("m_fProgress", Value(c.progress));
        item.SetMember("m_uFriends", Value::UInt(c.friends));
        item.SetMember("m_sDescription", Value(c.description));
        items.PushBack(item);
    }
    channel.SetMember("m_aItems", items);
    Call(this, "updateChannel", &channel, 1);
}

Value CQBTVJoinChannelMenu::BuildOptionVector() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    Value vector = Make(flash, CMenuScaleformData::kOptionsVectorClass);
    // Without a movie, or if creation fails, there is no object to push into. The value goes back
    // as it is, and both callers check for a live movie first.
    if (!vector.IsObject()) return vector;
    for (const SIconOption& o : kIcons) {
        Value option = Make(flash, "tdg.qbtv.options.IconOption");
        option.SetMember("m_sIcon", Value(o.icon));
        option.SetMember("m_szText", Value(o.text));
        option.SetMember("m_bVisible", Value(true));
        option.SetMember("m_bAvailable", Value(true));
        option.SetMember("m_bLocked", Value(false));
        vector.PushBack(option);
    }
    return vector;
}

void CQBTVJoinChannelMenu::PopulateOptions(i32) {
    // Clearing first keeps a repeated call from piling up options. The engine options are added
    // below even without a movie, so the count stays kIconOptions.
    ClearOptions();
    if (CMenuScaleformData::LiveOf(this)) {
        const Value vector = BuildOptionVector();
        Call(this, "populateOptions", &vector, 1);
    }
    // The base navigation moves over the four icons.
    for (u32 i = 0; i < kIconOptions; ++i) AddOption(new CQBLiveMenuOption());
}

void CQBTVJoinChannelMenu::UpdateOptions(i32) {
    if (!CMenuScaleformData::LiveOf(this)) return;
    const Value vector = BuildOptionVector();
    Call(this, "updateOptions", &vector, 1);
}

// ---- the local lobby ----

CQBTVMultiplayerLocalPlayMenu::CQBTVMultiplayerLocalPlayMenu() {
    // The state is shared, so constructing a lobby menu resets these three flags for every player
    // and not just for the one on its own stack.
    for (u32 i = 0; i < ChannelLobby::kPlayers; ++i) {
        s_lobby.joined[i] = 0;
        s_lobby.ready[i] = 0;
        s_lobby.pending[i] = 0;
    }
    EventManager& events = EventManager::Instance();
    // Without a running event manager the menu works without microphone events. m_bSubscribed
    // stays false, so the destructor does not remove what was never added.
    if (!events.IsInitialised()) return;
    events.Subscribe(kMicrophoneInfo, EventDelegate(this, &CQBTVMultiplayerLocalPlayMenu::OnMicrophoneInfo));
    events.Subscribe(kMicAnalysis, EventDelegate(this, &CQBTVMultiplayerLocalPlayMenu::OnMicAnalysis));
    m_bSubscribed = true;
}

CQBTVMultiplayerLocalPlayMenu::~CQBTVMultiplayerLocalPlayMenu() {
    // The delegates point at this object and must be gone before it is. The manager is asked again
    // here because it may have shut down since the constructor ran.
    if (!m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kMicrophoneInfo, EventDelegate(this, &CQBTVMultiplayerLocalPlayMenu::OnMicrophoneInfo));
    events.Unsubscribe(kMicAnalysis, EventDelegate(this, &CQBTVMultiplayerLocalPlayMenu::OnMicAnalysis));
}

// Only stores the data. Update reads it later and makes the Flash calls, so event delivery never
// touches the movie.
void CQBTVMultiplayerLocalPlayMenu::OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value) {
    m_MicrophoneData.Receive(context, kind, reserved, value);
}
void CQBTVMultiplayerLocalPlayMenu::OnMicAnalysis(u32 context, u32 kind, u32 reserved, uptr value) {
    m_AnalysisData.Receive(context, kind, reserved, value);
}

// Goes by the input port stored in the stack, so changing the port changes the player. Null means
// no players, no owner, a bad stack number or nobody on that port.
CPlayer* CQBTVMultiplayerLocalPlayMenu::StackPlayer(i32 stack) const {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !IsMenuPlayer(stack)) return nullptr;
    return players->FindPlayerByInputPort(owner->GetStack(stack).port);
}

// The menu showing on a stack need not be this one. State for another stack has to go through here
// to reach the right movie.
CMenu* CQBTVMultiplayerLocalPlayMenu::TopOf(i32 stack) const {
    return owner && IsMenuPlayer(stack) ? owner->GetStack(stack).current : nullptr;
}

// The label is translated here because two strings are joined; the other options get a string id.
// A null player is looked up as difficulty -1, and text over 127 bytes is cut.
void CQBTVMultiplayerLocalPlayMenu::SetDifficultyText(CMenuOption* option, const CPlayer* player) const {
    if (!option) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s", CFrontEndController::Translate("STR_DIFFICULTY"),
                  CFrontEndController::Translate(ChannelLobby::DifficultyLabel(player ? player->GetMenuDifficulty() : -1)));
    option->text.Assign(text);
}

void CQBTVMultiplayerLocalPlayMenu::OnEnter(CMenu* fromMenu, i32 stack) {
    // Entering on any stack clears the ready flags of all players, so readiness from an earlier
    // visit cannot start play.
    for (u8& r : s_lobby.ready) r = 0;
    CGamePlayers* players = CGamePlayers::Get();
    if (stack == kStackFirst && owner) {
        s_lobby.started = 0;
        // The port has to be set before StackPlayer is called below, as that is how this stack
        // finds its player.
        owner->GetStack(kStackFirst).port = 0;
        owner->GoToMenu("QBTVMultiplayerLocalPlayP2", kStackSecond);
        if (CPlayer* second = players ? players->GetPlayerAtIndex(1) : nullptr)
            owner->GetStack(kStackSecond).port = second->GetInputPort();
        for (u8& p : s_lobby.pending) p = 1;
    }
    CPlayer* player = StackPlayer(stack);
    // Without a player on the port the menu is not entered.
    if (!player) return;
    const i32 index = player->GetPlayerIndex();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        // The text names what selecting will do and not the current state: with the flip active it
        // offers to disable it.
        if (IsOption(o, "LeftyFlip"))
            o->text.Assign(LeftyFlipActive(index) ? "STR_LEFTYFLIP_DISABLE" : "STR_LEFTYFLIP_ENABLE");
        else if (IsOption(o, "Difficulty"))
            SetDifficultyText(o, player);
        else if (IsOption(o, "Microphone"))
            o->text.Assign("STR_ADJUST_MICROPHONE");
        else if (IsOption(o, "Ready"))
            o->text.Assign(Ready(stack) ? "STR_READY" : "STR_NOTREADY");
    }
    CMenu::OnEnter(fromMenu, stack);
    if (stack == kStackFirst) {
        // The player on the first stack joins by entering; the others need the join button or
        // select.
        SetPlayerJoined(1, player, kStackFirst);
        if (owner) owner->GoToMenu("QBTVMultiplayerLocalPlayVocals", kStackVocals);
        UpdateOptions(kStackFirst);
    } else if (stack == kStackVocals) {
        CallBool(this, "setIsMicConnected", false);
    }
}

void CQBTVMultiplayerLocalPlayMenu::SetPlayerJoined(u8 joined, CPlayer* player, i32 stack) {
    const i32 index = IndexOf(player);
    if (ValidIndex(index)) {
        s_lobby.joined[index] = joined;
        // Cleared on joining and on leaving alike, so a player who drops out and returns has to
        // press ready again.
        s_lobby.ready[index] = 0;
    }
    if (joined == 1) SendPlayerItem(index, stack);
    if (stack == kStackFirst || stack == kStackSecond) CallBool(TopOf(stack), "setPlayerJoined", joined != 0);
}

void CQBTVMultiplayerLocalPlayMenu::SendPlayerItem(i32 index, i32 stack) {
    CMenu* top = TopOf(stack);
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(top);
    if (!flash) return;
    Value item = Make(flash, "tdg.qbtv.multiplayer.items.MultiplayerItem");
    item.SetMember("m_sPlayerName", Value("Player Name"));
    item.SetMember("m_uIndex", Value::UInt(u32(index)));
    item.SetMember("m_uLevel", Value::UInt(0));
    item.SetMember("m_uStatus", Value::UInt(0));
    item.SetMember("m_sPlayerCard", Value(""));
    Call(top, "setPlayer", &item, 1);
}

// Stores the new state, then tells the movie. If player 1 loses the controller, connected[1],
// joined[1] and ready[1] all become 0, and the movie gets setPlayerJoined(false) followed by
// setIsControllerConnected(false).
void CQBTVMultiplayerLocalPlayMenu::SetControllerConnected(u8 connected, CPlayer* player, i32 stack) {
    const i32 index = IndexOf(player);
    if (ValidIndex(index)) {
        s_lobby.connected[index] = connected;
        s_lobby.pending[index] = 0;
    }
    if (!connected) SetPlayerJoined(0, player, stack);
    if (stack != kStackFirst && stack != kStackSecond) return;
    // A player who is already joined gets the player item and the joined state sent again in place
    // of the controller state. This goes through SetPlayerJoined and so clears ready too.
    if (connected && Joined(index))
        SetPlayerJoined(1, player, stack);
    else
        CallBool(TopOf(stack), "setIsControllerConnected", ValidIndex(index) && s_lobby.connected[index] != 0);
}

void CQBTVMultiplayerLocalPlayMenu::RefreshControllerStatus(i32 stack) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner) return;
    for (i32 slot = players->First(); slot < i32(CGamePlayers::kSlots); slot = players->Next(slot)) {
        CPlayer* p = players->GetPlayerChecked(slot);
        if (!p) continue;
        // The first stack with the player's port wins. Without a match this stays -1, which
        // differs from every real stack, so the player is skipped.
        i32 playerStack = -1;
        for (i32 s = 0; s < i32(kMenuPlayers) && playerStack < 0; ++s)
            if (owner->GetStack(s).port == p->GetInputPort()) playerStack = s;
        const i32 index = p->GetPlayerIndex();
        if (!ValidIndex(index) || playerStack != stack) continue;
        const u8 connected = ControllerConnected(*p) ? 1 : 0;
        // Sends only on a change or while a report is pending; otherwise the movie would be
        // called, and ready cleared, on every update.
        if (connected != s_lobby.connected[index] || s_lobby.pending[index]) SetControllerConnected(connected, p, stack);
    }
}

void CQBTVMultiplayerLocalPlayMenu::CheckJoinRequests(i32 stack) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    for (i32 slot = players->First(); slot < i32(CGamePlayers::kSlots); slot = players->Next(slot)) {
        CPlayer* p = players->GetPlayerChecked(slot);
        // The joined test keeps a held button from joining again on each update, which would clear
        // the player's ready flag every time.
        if (p && !Joined(p->GetPlayerIndex()) && JoinPressed(*p)) SetPlayerJoined(1, p, stack);
    }
}

void CQBTVMultiplayerLocalPlayMenu::StartPlay() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const i32 firstPort = owner ? owner->GetStack(kStackFirst).port : 0;
    for (i32 slot = players->First(); slot < i32(CGamePlayers::kSlots); slot = players->Next(slot)) {
        CPlayer* p = players->GetPlayerChecked(slot);
        if (!p) continue;
        const i32 index = p->GetPlayerIndex();
        if (Joined(index)) {
            p->SetLocalMultiplayer(1);
            p->Activate();
            p->WakeUp();
        } else {
            // Players who did not join are put to sleep. Of these, only the one on the first
            // stack's port also has local multiplayer switched off.
            players->SendPlayerToSleep(index);
            if (p->GetInputPort() == firstPort) p->SetLocalMultiplayer(0);
        }
    }
    // Set before the entry is selected, so that no later Update can start play a second time.
    s_lobby.started = 1;
    IChannelModeHost::Current().SelectEntry(0);
}

void CQBTVMultiplayerLocalPlayMenu::Update(f32 dt, i32 stack) {
    CMenu::Update(dt, stack);
    RefreshControllerStatus(stack);
    CheckJoinRequests(stack);
    if (stack == kStackFirst && !s_lobby.started) {
        // Counted on the first stack only, so the rule runs once per round of updates. One ready
        // player gives joined 1 and waits; two joined with one ready gives allReady false; when
        // the second is ready, play starts. With nobody joined allReady stays true, and the count
        // of two stops it.
        u32 joined = 0;
        bool allReady = true;
        for (i32 i = 0; i < i32(ChannelLobby::kPlayers); ++i) {
            if (!Joined(i)) continue;
            ++joined;
            allReady = allReady && Ready(i);
        }
        if (allReady && joined >= 2) StartPlay();
    }
    const u8 microphone = m_MicrophoneData.GetByte(CGameponentMicMicrophoneData::kConnected) ? 1 : 0;
    if (stack == kStackVocals) {
        if (microphone != s_lobby.microphone) {
            CallBool(this, "setIsMicConnected", microphone != 0);
            s_lobby.microphone = microphone;
        }
        if (microphone) {
            const CSingerSingingAnalysisData* first = m_AnalysisData.First();
            // Without analysis data the level falls to -100 dB, a factor of 0.00001, so the meter
            // drops to practically nothing and does not keep its last value.
            const f32 level = first ? first->m_fInputLevel : -100.0f;
            // The level is in decibels; the meter takes a linear factor.
            const f32 exponent = 0.05f * level;
            // Amplitude decibels divide by 20, hence the 0.05: 0 dB gives 1.0, -20 dB gives 0.1
            // and -40 dB gives 0.01.
            const f32 factor = f32(std::pow(10.0, f64(exponent)));
            CallNumber(this, "setVolume", f64(factor));
        }
    }
    if (stack == kStackFirst) {
        for (u32 i = 0; i < GetOptionCount(); ++i)
            if (IsOption(GetOption(i), "Microphone")) SetAvailable(GetOption(i), microphone != 0);
        // When the microphone goes away the highlight must leave the option just locked. The
        // slider is released too, or navigation codes would still be taken as volume steps.
        if (!microphone && IsOption(GetOption(GetHighlight(kStackFirst)), "Microphone")) {
            SetHighlightedOption(kStackFirst, 0, false);
            s_lobby.sliderSelected = 0;
        }
        // Names the base version on purpose: the override would also send the player item and
        // refresh the highlight on every update.
        CMenu::UpdateOptions(kStackFirst);
    }
}

void CQBTVMultiplayerLocalPlayMenu::UpdateOptions(i32 stack) {
    if (!IsMenuPlayer(stack)) return;
    // While the stack plays its outro the texts, flags and player item are left alone; the base
    // update below still runs.
    if (!owner || owner->GetStack(stack).state != CMenuStack::kOutro) {
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            CMenuOption* o = GetOption(i);
            if (IsOption(o, "Ready"))
                o->text.Assign(Ready(stack) ? "STR_READY" : "STR_NOTREADY");
            else if (stack != kStackFirst && IsOption(o, "Microphone"))
                SetAvailable(o, false);
        }
        if (owner && (stack == kStackFirst || stack == kStackSecond)) {
            CGamePlayers* players = CGamePlayers::Get();
            // Here the stack number serves as the player index. The item then goes to whichever
            // stack holds that player's port, which may be another one.
            if (CPlayer* p = players ? players->GetPlayerAtIndex(stack) : nullptr) {
                for (i32 s = 0; s < i32(kMenuPlayers); ++s) {
                    if (owner->GetStack(s).port != p->GetInputPort()) continue;
                    SendPlayerItem(stack, s);
                    break;
                }
            }
        }
    }
    CMenu::UpdateOptions(stack);
    RefreshHighlight(stack, false);
}

// Every option known here ends at the UpdateOptions call, which brings new text and flags to the
// movie. An unknown one returns early and changes nothing.
void CQBTVMultiplayerLocalPlayMenu::OnOptionSelected(i32 index, i32 stack) {
    CMenuOption* o = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!o || !IsMenuPlayer(stack)) return;
    CPlayer* p = StackPlayer(stack);
    const i32 i = IndexOf(p);
    if (IsOption(o, "Leave")) {
        if (p && Joined(i)) SetPlayerJoined(0, p, stack);
    } else if (IsOption(o, "Ready")) {
        if (ValidIndex(i)) {
            // The grip is applied only on the way from not ready to ready. A valid index proves
            // that p is not null, as IndexOf gives -1 for null.
            if (!s_lobby.ready[i]) p->SetGrip(LeftyFlipActive(i));
            s_lobby.ready[i] = s_lobby.ready[i] ? 0 : 1;
        }
    } else if (IsOption(o, "LeftyFlip")) {
        if (p) {
            TogglePlayerHandedness(p);
            o->text.Assign(LeftyFlipActive(i) ? "STR_LEFTYFLIP_DISABLE" : "STR_LEFTYFLIP_ENABLE");
        }
    } else if (IsOption(o, "Vocals")) {
        if (o->HasFlag(CMenuOption::kAvailable) && !o->HasFlag(CMenuOption::kLocked))
            SetVocalUserToggle(s_lobby.microphone);
    } else if (IsOption(o, "Difficulty")) {
        if (p) {
            const i32 d = p->GetMenuDifficulty();
            // Steps through 0 to 4 and wraps: 3 becomes 4, 4 becomes 0, and a value outside the
            // range, such as -1, also becomes 0.
            p->SetMenuDifficulty(d >= 0 && d < 4 ? d + 1 : 0);
            SetDifficultyText(o, p);
        }
    } else if (IsOption(o, "Microphone")) {
        s_lobby.sliderSelected = s_lobby.sliderSelected ? 0 : 1;
        CallBool(this, "selectVolumeSlider", s_lobby.sliderSelected != 0);
    } else {
        return;
    }
    UpdateOptions(stack);
}

// Takes the input the lobby needs and sets its code to kNone, so the base call at the end does not
// act on it a second time.
void CQBTVMultiplayerLocalPlayMenu::HandleInput(SMenuInput* input, i32 stack, bool touch) {
    if (input && IsMenuPlayer(stack)) {
        const u32 code = input->code;
        // The two directions run opposite ways: the previous code raises the volume on the main
        // one, the next code on the secondary one.
        const bool raise = code == SMenuInput::kPrevious || code == SMenuInput::kSecondaryNext;
        const bool lower = code == SMenuInput::kNext || code == SMenuInput::kSecondaryPrevious;
        if ((raise || lower) && s_lobby.sliderSelected) {
            input->code = SMenuInput::kNone;
            CallNumber(this, "changeVolumeBy", raise ? kVolumeStep : -kVolumeStep);
            UpdateOptions(stack);
        } else if (code == SMenuInput::kSelect) {
            CPlayer* p = StackPlayer(stack);
            // For a player who has not joined, select means join and does not choose the
            // highlighted option. Once joined, the code passes on to the base.
            if (p && !Joined(p->GetPlayerIndex())) {
                SetPlayerJoined(1, p, stack);
                PopulateOptions(stack);
                UpdateOptions(stack);
                input->code = SMenuInput::kNone;
            }
        } else if (code == SMenuInput::kBack && s_lobby.sliderSelected) {
            // The first back press only releases the slider; the next one reaches the base menu.
            input->code = SMenuInput::kNone;
            s_lobby.sliderSelected = 0;
            CallBool(this, "selectVolumeSlider", false);
            UpdateOptions(stack);
        }
    }
    CMenu::HandleInput(input, stack, touch);
}

void CQBTVMultiplayerLocalPlayMenu::OnExit(CMenu* toMenu, i32 stack) {
    if (stack == kStackFirst && owner) {
        // Players are taken out before the stacks close, because StackPlayer needs the stacks'
        // ports and SetPlayerJoined needs the menus still showing on them.
        for (i32 s = 0; s < i32(kMenuPlayers); ++s) {
            CPlayer* p = StackPlayer(s);
            if (p && Joined(p->GetPlayerIndex())) SetPlayerJoined(0, p, s);
        }
        // Starts at 1 because stack 0 is the one already leaving.
        for (i32 s = 1; s < i32(kMenuPlayers); ++s) owner->Close(s);
    }
    CMenu::OnExit(toMenu, stack);
}

// ---- the on-demand entry ----

void CQBTVOnDemandMenu::PopulateOptions(i32 player) {
    IOnlineConnectionLink* link = OnlineConnection::GetLink();
    // A missing link counts as offline. Both tests must pass to unlock: online without an
    // available network still locks.
    const bool locked = !(link && link->IsOnline() && link->IsNetworkAvailable());
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        // Matches on the option's text and not on its id, so this works only while the text still
        // holds the string id. Case is ignored.
        if (strcasecmp(o->text.c_str(), "STR_PREMIUMSHOWS") == 0 || strcasecmp(o->text.c_str(), "STR_SONGS") == 0)
            SetFlag(o, CMenuOption::kLocked, locked);
    }
    // The base runs last so that it populates from options whose lock flag is already up to date.
    CMenu::PopulateOptions(player);
}
