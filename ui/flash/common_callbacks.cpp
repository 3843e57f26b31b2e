/*
 * Answers the general questions Flash movies ask the game: translations, background pictures,
 * device and session checks, and the connection state. A table pairs function names with plain
 * functions; InstallCommonCallbacks wraps each pair in a handler and installs it on one class of
 * the movie, while MakeHandler builds a single handler by name. The functions look up game state
 * at the time of the call, and most answer false or empty text when its owner is missing. The game
 * UI and the connection query are set from outside and held in atomics, so setting them does not
 * race with a call that reads them.
 */
#include "ui/flash/common_callbacks.h"

#include "core/device/device.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_language.h"
#include "storage/localisation.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/track/track.h"
#include "core/event/event_manager.h"
#include "input/ble_discovery.h"
#include "platform/display_host.h"
#include "render/asset/texture_asset.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/touch_regions.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

using namespace FlashKit;

namespace {

using CommonFn = void (*)(const CallParams&);

// The answer is written only when the call came with a place for it.
void SetBool(const CallParams& p, bool value) {
    if (p.pResult) p.pResult->SetBoolean(value);
}
void SetText(const CallParams& p, const char* text) {
    if (p.pResult) p.pResult->SetString(text ? text : "");
}

// Either table can ask for raw ids, and either may be absent; with neither present the answer is
// false.
bool ShowsIds(CGame& game) {
    const SGameStringTable* table = game.GetStringTable();
    CGameLanguage* language = game.GetLanguage();
    return (table && table->showIdsRaw) || (language && language->GetStringTable().GetShowKeys());
}

void Translate(const CallParams& p) {
    // Only this one checks what it is given: anything but one string is "".
    CGame* game = CGame::GetInstance();
    if (p.uArgCount != 1 || !p.pArgs || p.pArgs[0].GetType() != VT_String || !game) return SetText(p, "");
    const char* id = p.pArgs[0].GetString();
    // Compared below by pointer, not by characters, so a translation that happens to be spelled
    // like its id is still shown.
    const char* text = game->Translate(id);
    // The game answers the id itself for an id its table lacks: a movie is
    // told "" then, unless the ids are shown on purpose.
    if (text == id && !ShowsIds(*game)) text = "";
    SetText(p, text);
}

std::atomic<CGameUI*> g_gameUI{nullptr};

// The "img://" scheme dropped and the extension cut, then ".img": the
// texture the image stands for.
std::string BackgroundTexturePath(const char* url) {
    std::string path = url && std::strlen(url) > 6 ? url + 6 : "";
    // A dot counts as the start of an extension only after the last slash: "a.b/c" is not cut and
    // becomes "a.b/c.img".
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    // The path buffer holds 259 characters, the extension included.
    if (path.size() > 259 - 4) path.resize(259 - 4);
    return path + ".img";
}

void LoadBackgroundImage(const CallParams& p) {
    // The movies always pass two strings; anything else loads nothing.
    if (!p.pArgs || p.uArgCount < 2 || p.pArgs[0].GetType() != VT_String || p.pArgs[1].GetType() != VT_String) return;
    const std::string path = BackgroundTexturePath(p.pArgs[0].GetString());
    Pointer<CTexture> texture = TextureAsset::FindDirect(path.c_str());
    // Only the texture is replaced by the fallback picture; the event still carries the path that
    // was asked for.
    if (!texture) texture = TextureAsset::Find("art/ui/images/image_not_found.img");
    CEventDataScaleformImageLoaded loaded;
    loaded.m_szTextureName.Assign(path.c_str());
    loaded.m_szResource.Assign(p.pArgs[1].GetString());
    loaded.m_pMovie = p.pMovie;
    loaded.m_pTexture = texture;
    // Backgrounds fill the authored screen.
    loaded.m_uWidth = 1920;
    loaded.m_uHeight = 1080;
    loaded.m_uFormat = 50;
    // Handed over by event: the image loader swaps the texture in.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_SCALEFORM_IMAGE_LOADED"), SEventArg::Payload(&loaded, 5));
}

// Null when there is no game UI, no "FrontEnd" menu system or no current menu on its first stack.
const CMenu* FrontEndMenu() {
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    CMenuSystem* system = ui ? ui->GetMenuSystem("FrontEnd") : nullptr;
    return system ? system->GetStack(0).current : nullptr;
}

void GetBackgroundImages(const CallParams& p) {
    if (!p.pMovie || !p.pResult) return;
    // Made an array before anything is chosen, since both ways out below fill its elements.
    p.pMovie->CreateArray(p.pResult);
    char path[260];
    const CMenu* menu = FrontEndMenu();
    const HashName id = menu ? menu->idHash : MenuNames::kInvalid;
    const char* single = nullptr;
    if (id == HashName("DezuDedOvuzuBandSelect")) single = "RTB/RtbBandSelectMenu.png";
    if (id == HashName("DezuDedOvuzuSetlist")) single = "RTB/RtbSetListMenu.png";
    // The menu is not checked for null again: this relies on kInvalid, the id used without a menu,
    // differing from this name's hash. Highlight 0 gives "RTB/RtbFestivalGuide01.png".
    if (id == HashName("RTBFestivalGuideMenu")) {
        // The guide's current entry is its first player's highlight.
        std::snprintf(path, sizeof path, "RTB/RtbFestivalGuide%02u.png", menu->GetHighlight(0) + 1);
        // Points into the buffer, which is declared outside this block so that it still exists
        // when the element is set.
        single = path;
    }
    if (single) {
        p.pResult->SetElement(0, Value(single));
        return;
    }
    // Other menus, or none at all, get ten pictures: elements 0 to 9 hold "FE/FE01.png" to
    // "FE/FE10.png".
    for (u32 i = 0; i < 10; ++i) {
        std::snprintf(path, sizeof path, "FE/FE%02u.png", i + 1);
        p.pResult->SetElement(i, Value(path));
    }
}

void IsMenuSystemActive(const CallParams& p) {
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    const bool named = p.pArgs && p.uArgCount >= 1 && p.pArgs[0].GetType() == VT_String;
    // Tells whether a menu system of that name is found, not whether it has a menu on show.
    SetBool(p, ui && named && ui->GetMenuSystem(p.pArgs[0].GetString()) != nullptr);
}

// Having no current game type counts as no concert.
bool IsConcert() { return CurrentGameType && IsViredArozazGameType(); }

// The current track's listing once the track is ready.
const STrackRecord* CurrentListing() {
    const CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    // A track that is still loading gives null, so "ExtIsTutorial" answers false until it is
    // ready.
    return track && track->GetLoadState() == kLoadReady ? track->GetLoaderListing() : nullptr;
}

void IsLocalMultiplayer(const CallParams& p) {
    const CGameConfig* config = GameConfig::Get();
    // Profile mode answers true without counting the players.
    if (config && config->ProfileModeEnabled) return SetBool(p, true);
    const CGamePlayers* players = CGamePlayers::Get();
    SetBool(p, players && players->CountActivePlayersInRole(1) > 1);
}

void IsAnyGuitarConnected(const CallParams& p) {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    SetBool(p, hooks && hooks->IsAnyBLEGuitarAttached());
}

void IsUserAuthenticated(const CallParams& p) {
    const CGame* game = CGame::GetInstance();
    // The id is converted and looked up only once the game says it has a primary user; otherwise
    // the answer is false.
    const SUserProfileEntry* entry =
        game && game->HasPrimaryUser() ? UserProfileRegistry::Get().FindById(u32(game->GetPrimaryUser())) : nullptr;
    SetBool(p, entry && entry->m_bSignedIn);
}

std::atomic<CommonCallbacks::ConnectionQuery> g_connection{nullptr};

CommonCallbacks::EConnection Connection() {
    // Loaded once into a local, so that SetConnectionQuery cannot replace or clear it between the
    // null test and the call.
    const CommonCallbacks::ConnectionQuery query = g_connection.load();
    const i32 state = query ? i32(query()) : CommonCallbacks::kNotConnected;
    // A state other than these two becomes kNotConnected, which keeps the result usable as an
    // index into the word and key tables below.
    return state == CommonCallbacks::kConnecting || state == CommonCallbacks::kConnected
               ? CommonCallbacks::EConnection(state)
               : CommonCallbacks::kNotConnected;
}

void ConnectionStatus(const CallParams& p) {
    // Indexed by the connection state, so the words must stand in the enum's order; the keys in
    // the next function follow the same order.
    static const char* const kWords[] = {"notConnected", "connecting", "connected"};
    SetText(p, kWords[Connection()]);
}

// The string-table key, not its text: the movie translates it.
void ConnectionStatusText(const CallParams& p) {
    static const char* const kKeys[] = {"STR_NOT_CONNECTED_STATUS", "STR_CONNECTING", "STR_CONNECTED_STATUS"};
    SetText(p, kKeys[Connection()]);
}

// Keeps the performance markers callable from a movie; they do nothing and leave the result unset.
void Nothing(const CallParams&) {}

// The table's size is fixed by kCount, so the two must change together: a surplus row does not
// compile, while a missing one would leave a null name that MakeHandler passes to strcmp.
struct SRow {
    const char* name;
    CommonFn call;
};

// In installation order.
const SRow kRows[CommonCallbacks::kCount] = {
    {"ExtLoadBackgroundImage", &LoadBackgroundImage},
    {"ExtGetBackgroundImages", &GetBackgroundImages},
    {"ExtTranslate", &Translate},
    {"ExtIsMobile", [](const CallParams& p) { SetBool(p, true); }},
    {"ExtIsTouchGuitarEnabled", [](const CallParams& p) { SetBool(p, TouchPlay::IsActive()); }},
    {"ExtIsMenuSystemActive", &IsMenuSystemActive},
    {"ExtIsPlayingQBLive", [](const CallParams& p) { SetBool(p, IsConcert()); }},
    {"ExtIsPlayingLiveQBTV",
     [](const CallParams& p) { SetBool(p, CurrentGameType && !IsConcert() && CurrentGameType->HasNoSetlist()); }},
    {"ExtIsTutorial",
     [](const CallParams& p) {
         const STrackRecord* listing = CurrentListing();
         SetBool(p, listing && listing->tutorialTrack == 1);
     }},
    {"ExtIsHighEndDevice", [](const CallParams& p) { SetBool(p, Device::GetTier() > 2); }},
    {"ExtIsSecondScreenConnected", [](const CallParams& p) { SetBool(p, DisplayHost::IsExternalDisplayActive()); }},
    {"ExtIsLocalMultiplayer", &IsLocalMultiplayer},
    {"ExtIsPhoneDevice",
     [](const CallParams& p) {
         // Without the platform's hook the idiom is taken as 0, which is the phone's, so the
         // answer is then true.
         const SPlatformShell& shell = Platform::GetShell();
         SetBool(p, (shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0) == 0);
     }},
    {"ExtIsAnyGuitarWaiting", [](const CallParams& p) { SetBool(p, BleIsAnyGuitarWaiting()); }},
    {"ExtIOSIsAnyGuitarConnected", &IsAnyGuitarConnected},
    {"ExtIOSGetConnectionStatus", &ConnectionStatus},
    {"ExtIOSGetConnectionStatusText", &ConnectionStatusText},
    {"ExtIOSIsUserAuthenticated", &IsUserAuthenticated},
    {"ExtIOSAllowUnpairedGuitars", [](const CallParams&) { BleReconnectAllGuitars(); }},
    {"ExtEnabledQbtv",
     [](const CallParams& p) {
         const CGameConfig* config = GameConfig::Get();
         // Only the value 1 enables it; other nonzero settings count as off.
         SetBool(p, config && config->EnableQBTV == 1);
     }},
    {"AS_RegisterTouchEvent", &TouchRegionCallbacks::RegisterTouchEvent},
    {"AS_UnregisterTouchEvent", &TouchRegionCallbacks::UnregisterTouchEvent},
    {"AS_EnableBlockedTouchRegion", &TouchRegionCallbacks::EnableBlockedTouchRegion},
    {"AS_DisableBlockedTouchRegion", &TouchRegionCallbacks::DisableBlockedTouchRegion},
    {"ExtIsCellularMobile", [](const CallParams& p) { SetBool(p, true); }},
    {"TDGPerformanceMarker_Begin", &Nothing},
    {"TDGPerformanceMarker_End", &Nothing},
    {"ExtIsQBTVGuideVisible",
     [](const CallParams& p) {
         IGameTypeHost* host = IGameTypeHost::Get();
         SetBool(p, host && host->IsInGuide());
     }},
};

// Adapts a table row to the handler interface. It holds just the function pointer, so handlers
// made from the same row behave alike and keep nothing between calls.
class CCommonCallbackHandler final : public CScaleformFunctionHandler {
public:
    CCommonCallbackHandler(const char* name, CommonFn call) : CScaleformFunctionHandler(name), m_call(call) {}
    void Call(const CallParams& params) override {
        if (m_call) m_call(params);
    }

private:
    CommonFn m_call;
};

}  // namespace

void CommonCallbacks::SetConnectionQuery(ConnectionQuery query) { g_connection.store(query); }
CommonCallbacks::EConnection CommonCallbacks::GetConnection() { return Connection(); }

void CommonCallbacks::SetGameUI(CGameUI* ui) { g_gameUI.store(ui); }

CGameUI* CommonCallbacks::GetGameUI() {
    CGameUI* set = g_gameUI.load();
    // A UI set through SetGameUI wins. With none set, or after null was set, the container is
    // looked up at each call and the result is not stored.
    return set ? set : FindGameUIContainer();
}

// Null past the end, so a caller can count up from 0 until it gets null.
const char* CommonCallbacks::GetName(u32 index) { return index < kCount ? kRows[index].name : nullptr; }

// Names are matched exactly, case included; a null or unknown name gives null. The new handler is
// returned without being installed or released, so its first reference passes to the caller.
CScaleformFunctionHandler* CommonCallbacks::MakeHandler(const char* name) {
    if (!name) return nullptr;
    for (const SRow& r : kRows)
        if (std::strcmp(r.name, name) == 0) return new CCommonCallbackHandler(r.name, r.call);
    return nullptr;
}

void InstallCommonCallbacks(u32 movieId) {
    Value cls;
    // A movie without the class gets none of the functions, and no handler is created for it.
    if (!CScaleformManager::GetDefinitionByName(&movieId, CommonCallbacks::kClass, &cls)) return;
    for (const SRow& r : kRows) {
        CScaleformFunctionHandler* handler = new CCommonCallbackHandler(r.name, r.call);
        // Rows installed before this point stay installed; the rest of the table is left out.
        if (!handler) return;  // the player's block is full
        // The function object in the movie keeps its own reference.
        CScaleformManager::InstallFunction(&movieId, cls, r.name, handler);
        handler->Release();
    }
}


