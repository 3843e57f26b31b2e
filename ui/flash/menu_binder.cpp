/*
 * Lets movies steer the menus. Calls name a menu system, a menu and options by string, and either
 * act on the menu found through the game UI or post an onboarding event that carries the names.
 * Bind installs a table of functions without state and one CScaleformMenuInputHandler, which
 * remembers the systems whose input it restricted and gives the input back when it is destroyed.
 * IntOf and PrimaryUserPlayer also serve the other binders.
 */
#include "ui/flash/menu_binder.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

// Turns a null string into an empty one, so callers can hash or assign the text without a check.
const char* TextOf(const Value& v) {
    const char* s = v.GetString();
    return s ? s : "";
}

CMenuSystem* FindSystem(const Value& name) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui ? ui->GetMenuSystem(TextOf(name)) : nullptr;
}

// Compares name hashes and returns the first match, passing over null entries. Null also covers a
// missing game UI or menu system.
CMenu* FindMenu(const Value& systemName, const Value& menuName) {
    CMenuSystem* system = FindSystem(systemName);
    if (!system) return nullptr;
    const HashName wanted(TextOf(menuName));
    for (u32 i = 0; i < system->GetMenuCount(); ++i)
        if (CMenu* menu = system->GetMenu(i); menu && menu->idHash == wanted) return menu;
    return nullptr;
}

void Post(const char* event, IObject* payload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), SEventArg::Payload(payload));
}

void SetMenuOption(const CallParams& p) {
    if (p.uArgCount != 3) return;
    if (CMenu* menu = FindMenu(p.pArgs[0], p.pArgs[1])) menu->SetHighlightedOptionByName(0, TextOf(p.pArgs[2]));
}

void SetMenuOptionByIndex(const CallParams& p) {
    if (p.uArgCount != 3) return;
    if (CMenu* menu = FindMenu(p.pArgs[0], p.pArgs[1])) menu->SetHighlightedOptionByIndex(0, MenuBinder::IntOf(p.pArgs[2]));
}

// Reads the first three arguments unchecked, so callers must have tested the count. The names are
// not looked up: the event goes out even when no such menu exists.
void PostHighlight(const CallParams& p, const char* event, f32 value) {
    CEventDataOnboardingMenuOptionIntroEntered payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = MenuBinder::PrimaryUserPlayer();
    payload.m_szMenuSystem.Assign(TextOf(p.pArgs[0]));
    payload.m_szMenu.Assign(TextOf(p.pArgs[1]));
    payload.m_szOption.Assign(TextOf(p.pArgs[2]));
    payload.m_fValue = value;
    Post(event, &payload);
}

void HighlightMenuOption(const CallParams& p) {
    if (p.uArgCount != 4) return;
    PostHighlight(p, "EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", f32(p.pArgs[3].GetNumeric()));
}

void StopHighlightingMenuOption(const CallParams& p) {
    if (p.uArgCount != 3) return;
    // This call has no fourth argument, so the value is sent as zero.
    PostHighlight(p, "EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED", 0.0f);
}

void MakeMenuInput(const CallParams& p) {
    if (p.uArgCount != 1) return;
    CEventUIOnboardingInputRequested payload;
    payload.m_uInput = u32(MenuBinder::IntOf(p.pArgs[0]));
    Post("EVENT_ONBOARDING_UI_INPUT_REQUESTED", &payload);
}

// The shared body of the disable, enable and lock calls; the payload type decides how many options
// fit.
template <class Payload>
void PostOptionList(const CallParams& p, const char* event) {
    if (p.uArgCount != 3) return;
    Payload payload;
    payload.m_szMenuSystem.Assign(TextOf(p.pArgs[0]));
    payload.m_szMenu.Assign(TextOf(p.pArgs[1]));
    const Value& list = p.pArgs[2];
    // A null list is still posted, with no option named in it.
    if (!list.IsNull()) {
        const u32 size = list.GetArraySize();
        for (u32 i = 0; i < size; ++i) {
            Value element;
            // An unreadable element is skipped and the rest are still read, whereas a refused name
            // ends the loop. Either way the event goes out with the names taken so far.
            if (!list.GetElement(i, &element)) continue;
            if (!payload.AddOption(TextOf(element))) break;  // further names are dropped
        }
    }
    Post(event, &payload);
}

void DisableMenuOptions(const CallParams& p) {
    PostOptionList<CEventDataUIOnboardingDisableOptionsRequested>(p, "EVENT_ONBOARDING_DISABLE_MENU_OPTIONS");
}
// Uses the same payload type as disabling, so only the event name tells the two apart.
void EnableMenuOptions(const CallParams& p) {
    PostOptionList<CEventDataUIOnboardingDisableOptionsRequested>(p, "EVENT_ONBOARDING_ENABLE_MENU_OPTIONS");
}
void LockMenuOptions(const CallParams& p) {
    PostOptionList<CEventDataUIOnboardingLockOptionsRequested>(p, "EVENT_ONBOARDING_LOCK_MENU_OPTIONS");
}

void RestrictDialogForOnboarding(const CallParams& p) {
    // Without an argument there is nothing to tell: no post.
    if (p.uArgCount < 1) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Post(CEventName(p.pArgs[0].GetBool() ? "EVENT_QBTV_SET_ONBOARDING_DIALOG_RESTRICTION"
                                                : "EVENT_QBTV_RELEASE_ONBOARDING_DIALOG_RESTRICTION"),
                EventArgNone);
}

}  // namespace

// Integers are taken bit for bit, so an unsigned 4294967295 becomes -1. Other values go through
// their numeric form and lose the fraction: 2.9 gives 2 and -2.9 gives -2. Numbers outside the
// 32-bit range give 0, as does NaN, which fails both comparisons; converting either directly would
// be undefined.
i32 MenuBinder::IntOf(const Value& v) {
    if (v.GetType() == u32(FlashKit::VT_Int)) return v.GetInt();
    if (v.GetType() == u32(FlashKit::VT_UInt)) return i32(v.GetUInt());
    const f64 n = v.GetNumeric();
    return n >= -2147483648.0 && n <= 2147483647.0 ? i32(n) : 0;
}

CPlayer* MenuBinder::PrimaryUserPlayer() {
    i32 user = -1;
    // The game data is asked only when there is no game object. A game that reports no user (a
    // negative number) is not followed by a second try, and the result is null.
    if (const CGame* game = CGame::GetInstance())
        user = game->GetPrimaryUser();
    else if (const CGameData* data = CGameData::Get())
        user = data->GetPrimaryUser();
    const CGamePlayers* players = CGamePlayers::Get();
    return players && user >= 0 ? players->FindPlayerByUserID(u32(user)) : nullptr;
}

CScaleformMenuInputHandler::~CScaleformMenuInputHandler() {
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    for (u32 i = 0; i < m_uCount; ++i) {
        // The stored pointer may outlive its system, so it is only compared, never followed. The
        // system is looked up again by name, and one that has gone, or was replaced by another
        // object under the same name, is left alone.
        CMenuSystem* live = ui ? ui->GetMenuSystem(m_aszNames[i].c_str()) : nullptr;
        if (live && live == m_apSystems[i]) live->EnableAllInput();
    }
    m_uCount = 0;
}

void CScaleformMenuInputHandler::Call(const CallParams& p) {
    if (p.uArgCount != 3) return;
    CMenuSystem* system = FindSystem(p.pArgs[0]);
    if (!system) return;
    // Enabling ignores the code list. A system remembered from an earlier call stays remembered,
    // so the destructor enables its input once more.
    if (p.pArgs[1].GetBool()) {
        system->EnableAllInput();
        return;
    }
    // Everything goes off before the listed codes come back on; in the other order the disable
    // would follow the codes it is meant to spare. A third argument that is not an array leaves
    // all input off.
    system->DisableAllInput();
    const Value& codes = p.pArgs[2];
    if (codes.GetType() == u32(FlashKit::VT_Array)) {
        const u32 size = codes.GetArraySize();
        for (u32 i = 0; i < size; ++i) {
            Value element;
            if (codes.GetElement(i, &element)) system->EnableInputCode(MenuBinder::IntOf(element));
        }
    }
    // A system is remembered once, however often its input is restricted.
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_apSystems[i] == system) return;
    if (m_uCount >= kMaxSystems) return;
    // Both the name and the pointer are kept, because the destructor needs the name to find the
    // system and the pointer to recognise it.
    m_aszNames[m_uCount].Assign(TextOf(p.pArgs[0]));
    m_apSystems[m_uCount++] = system;
}

void MenuBinder::Bind(const u32* movieId, const Value& target) {
    struct SRow {
        const char* name;
        CScaleformPlainHandler::Fn fn;
    };
    static const SRow kRows[] = {
        {"ExtSetMenuOption", &SetMenuOption},
        {"ExtSetMenuOptionByIndex", &SetMenuOptionByIndex},
        {"ExtHighlightMenuOption", &HighlightMenuOption},
        {"ExtStopHighlightingMenuOption", &StopHighlightingMenuOption},
        {"ExtMakeMenuInput", &MakeMenuInput},
        {"ExtDisableMenuOptions", &DisableMenuOptions},
        {"ExtEnableMenuOptions", &EnableMenuOptions},
        {"ExtLockMenuOptions", &LockMenuOptions},
        {"ExtRestrictDialogForOnboarding", &RestrictDialogForOnboarding},
    };
    // Installed apart from the table because it holds state: each Bind makes its own handler with
    // its own list of systems.
    CScaleformDataBinder::Install(movieId, target, "ExtEnableMenuInput", new CScaleformMenuInputHandler());
    for (const SRow& r : kRows) CScaleformDataBinder::Install(movieId, target, r.name, new CScaleformPlainHandler(r.name, r.fn));
}
