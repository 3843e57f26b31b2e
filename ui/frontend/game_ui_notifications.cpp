/*
 * Chooses the notification banner for the channel mode and drives it through an ActionScript
 * object added on demand. Event handlers only record facts in flags, apart from the network
 * warning, which is displayed directly. Update turns the flags and the session's state into at
 * most one tracked banner, held in m_uShown, and hides it once its condition no longer holds. When
 * the movie reports that a banner has finished, the object is removed and the next Display adds it
 * again.
 */
#include "ui/frontend/game_ui_notifications.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/session/song_state_machine.h"
#include "input/input_manager.h"
#include "input/type_ids.h"
#include "platform/display_host.h"
#include "core/platformhooks/platform_hooks.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui_member.h"

#include <cstring>

using FlashKit::Value;

// Stands between the movie and the element. It is a separate counted object, so the movie can hold
// it longer than the element lives.
class CGameUINotifications::CCompleteHandler final : public FlashKit::FunctionHandler {
public:
    explicit CCompleteHandler(CGameUINotifications* owner) : m_pOwner(owner) {}
    void Call(const FlashKit::CallParams&) override {
        if (m_pOwner) m_pOwner->OnNotificationComplete();
    }
    // The movie may keep the function after the element has gone.
    void Forget() { m_pOwner = nullptr; }

private:
    CGameUINotifications* m_pOwner;
};

namespace {
bool OnePlayerOfRoleOne() {
    CGamePlayers* players = CGamePlayers::Get();
    return players && players->CountActivePlayersInRole(1) == 1;
}

bool ExtraGuitarConnected() {
    InputManager* input = InputManager::Get();
    // One guitar is taken to be in use already, so it takes two connected guitars to pass.
    return input && input->CountConnected(&InputType::kGuitar) > 1;
}

bool GuideActive() {
    IGameTypeHost* host = IGameTypeHost::Get();
    return host && host->IsInGuide();
}

bool IsPhone() {
    const SPlatformShell& shell = Platform::GetShell();
    // A shell without the idiom call counts as a phone, as the missing answer is read as 0.
    return (shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0) == 0;
}

// The channel session is steady. The session record's end word is not kept
// by any layer here, so only the song machine is asked.
bool Quiet() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    // Without a song machine nothing can be changing, so this counts as quiet.
    if (!machine) return true;
    return machine->GetCurrentIndex() != SongStates::kChangingChannel && !machine->HasPendingRequests();
}
}  // namespace

// The handler is made before subscribing, so it already exists when the first event leads to
// Display.
CGameUINotifications::CGameUINotifications() : m_pComplete(new CCompleteHandler(this)) { Subscribe(true); }

CGameUINotifications::~CGameUINotifications() {
    Subscribe(false);
    if (m_pComplete) {
        // Forget comes before Release: if the movie still holds the handler, a late call finds a
        // null owner and does nothing.
        m_pComplete->Forget();
        m_pComplete->Release();
    }
}

void CGameUINotifications::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    struct SHandler {
        const char* name;
        void (CGameUINotifications::*fn)(u32, u32, u32, uptr);
    };
    static const SHandler kHandlers[] = {
        {"EVENT_NETWORK_QUALITY", &CGameUINotifications::OnNetworkQuality},
        {"EVENT_QBTV_PREMIUM_SHOW_STARTED", &CGameUINotifications::OnPremiumShowStarted},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED", &CGameUINotifications::OnOnDemandEnded},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &CGameUINotifications::OnActiveGameplay},
        {"EVENT_RIVALS_ARENA_STARTED", &CGameUINotifications::OnArenaStarted},
        {"EVENT_RIVALS_ARENA_STOPPED", &CGameUINotifications::OnArenaStopped},
        {"EVENT_RIVALS_PLAYER_LEFT", &CGameUINotifications::OnPlayerLeft},
        {"EVENT_STATE_LEADOUT_ENTER", &CGameUINotifications::OnLeadOut},
    };
    for (const SHandler& h : kHandlers) {
        if (on)
            events.Subscribe(h.name, EventDelegate(this, h.fn));
        else
            events.Unsubscribe(h.name, EventDelegate(this, h.fn));
    }
}

void CGameUINotifications::Display(const char* title, const char* message, f32 seconds) {
    // A movie without the object never gets a banner; one whose banner went
    // (its member null since) gets the next.
    const bool placeable = GameUIMember::IsUsable(member) || member.IsNull();
    // The flag limits the add and the installed function to once per object. The completion
    // function goes into the common callback class, not into the banner object itself.
    if (!m_bMemberAdded && placeable && GameUIMember::Add(&movieId, scaleformObject.c_str(), member)) {
        m_bMemberAdded = true;
        Value callbacks;
        if (m_pComplete && CScaleformManager::GetDefinitionByName(&movieId, CommonCallbacks::kClass, &callbacks))
            CScaleformManager::InstallFunction(&movieId, callbacks, "ExtNotificationComplete", m_pComplete);
    }
    const Value args[5] = {Value(title), Value(message), Value(""), Value(f64(seconds)), Value(false)};
    GameUIMember::Call(member, "displayNotification", args, 5);
}

// The object stays in the movie and is reused by the next Display; only OnNotificationComplete
// removes it.
void CGameUINotifications::Hide() {
    GameUIMember::Call(member, "hide");
    m_uShown = kNone;
}

void CGameUINotifications::OnNotificationComplete() {
    if (m_bMemberAdded) {
        // Remove leaves the member null, which is the state in which Display may add the object
        // again.
        GameUIMember::Remove(&movieId, member);
        m_bMemberAdded = false;
    }
    m_uShown = kNone;
}

void CGameUINotifications::OnNetworkQuality(u32, u32 kind, u32, uptr value) {
    // The key travels as a terminated text block.
    if (m_uShown != kNone || kind != kEventArgBlock || !value) return;
    char key[128];
    std::strncpy(key, reinterpret_cast<const char*>(value), sizeof key - 1);
    // strncpy adds no terminator when the key fills the buffer, so a key of 127 characters or more
    // is cut and closed here.
    key[sizeof key - 1] = '\0';
    Display("STR_WARNING", key, kNetworkWarningTime);
}

void CGameUINotifications::OnPremiumShowStarted(u32, u32, u32, uptr) {
    m_bPremiumShow = true;
    m_bPlayerLeft = false;
}
void CGameUINotifications::OnOnDemandEnded(u32, u32, u32, uptr) { m_bPremiumShow = false; }

void CGameUINotifications::OnActiveGameplay(u32, u32 kind, u32, uptr value) {
    const CGameponentDataActiveGameplay* data = PayloadAs<CGameponentDataActiveGameplay>(kind, value);
    bool any = false;
    // One active player out of three is enough. A payload of another type leaves the result false,
    // which also switches the gameplay flag off.
    for (u32 i = 0; data && i < 3; ++i) any = any || data->m_gameplayActive.m_abFlags[i];
    m_bActiveGameplay = any;
}

void CGameUINotifications::OnArenaStarted(u32, u32, u32, uptr) {
    m_bArena = true;
    m_bPlayerLeft = false;
}
void CGameUINotifications::OnArenaStopped(u32, u32, u32, uptr) {
    m_bArena = false;
    m_bPlayerLeft = false;
}
void CGameUINotifications::OnPlayerLeft(u32, u32, u32, uptr) { m_bPlayerLeft = true; }
void CGameUINotifications::OnLeadOut(u32, u32, u32, uptr) { m_bPlayerLeft = false; }

// Also asked each frame while the banner is up. The arena, display and phone tests are made only
// in Update before showing it, so a change in those does not take a shown banner down.
bool CGameUINotifications::GuitarMayJoin() const {
    return OnePlayerOfRoleOne() && ExtraGuitarConnected() && !GuideActive() && !m_bPremiumShow && m_bActiveGameplay;
}

bool CGameUINotifications::FindingMatch() const {
    return OnePlayerOfRoleOne() && m_bArena && !GuideActive() && m_bActiveGameplay && Quiet();
}

// Not const, unlike the other two tests: a channel change or pending request drops the flag for
// good, so the banner does not return once things are quiet again.
bool CGameUINotifications::PlayerLeftStays() {
    if (!Quiet()) m_bPlayerLeft = false;
    return m_bArena && !GuideActive() && m_bActiveGameplay && m_bPlayerLeft && Quiet();
}

// With no banner up, looks for one in the order guitar, match, player left; with one up, only
// checks whether it still applies. A hidden banner is therefore followed by a new one on the next
// frame at the earliest.
void CGameUINotifications::Update(f32 dt) {
    if (m_uShown == kNone) {
        if (!IsQBTVGameType()) return;
        // Runs down only while no tracked banner is up and the game type fits. A guitar banner
        // that runs its full 10 seconds is thus followed by another after 30 seconds at the
        // earliest. The two tests below are still made meanwhile.
        if (m_fJoinCooldown > 0.0f) {
            m_fJoinCooldown -= dt;
        } else if (GuitarMayJoin() && !m_bArena && (DisplayHost::IsExternalDisplayActive() || !IsPhone())) {
            Display("STR_GUITAR_FOUND", "STR_PRESS_ANY_BUTTON_TO_JOIN", kGuitarFoundTime);
            m_uShown = kGuitarFound;
            m_fJoinCooldown = kJoinCooldown;
            return;
        }
        if (FindingMatch()) {
            // The negative time goes with the banners that Update itself takes down when their
            // condition ends; the guitar banner passes a real duration.
            Display("STR_RIVALS_FIND_IN_PROGRESS", "STR_WAITING_FOR_MATCH", -1.0f);
            m_uShown = kFindingMatch;
            return;
        }
        if (PlayerLeftStays()) {
            Display("STR_PLAYER_LEFT", "STR_KEEP_PLAYING_TO_WIN", -1.0f);
            m_uShown = kPlayerLeft;
        }
        return;
    }
    bool stays = false;
    switch (m_uShown) {
        case kGuitarFound: stays = GuitarMayJoin(); break;
        case kFindingMatch: stays = FindingMatch(); break;
        case kPlayerLeft: stays = PlayerLeftStays(); break;
        // An unknown kind counts as ended and is hidden.
        default: break;
    }
    if (!stays) Hide();
}

namespace {
void DeclareNotificationsFields(FieldList&) {}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUINotifications, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUINotifications>,
                     &DeclareNotificationsFields);
