/*
 * Binds users to player slots, gives their ports controllers and control maps, and turns raw
 * guitar, keyboard and touch input into game and UI controls. Input flows in two stages:
 * MapGameControls merges the devices into a user's game map, and MapUIControls reads that map as
 * one of its own sources. UpdatePorts is the regular step: it retries binding player 0, fits that
 * user out, keeps a claimed controller with player 1 and then refreshes the guitars' lights. Hold
 * thresholds and layout flags live in the game map's data, so they exist only once a user has a
 * port and a map. The control-map definitions must outlive the maps made from them, and one shared
 * set-up is created on demand through an installed creator.
 */
#include "game/front/player_setup.h"

#include "game/front/control_maps.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/time/ticks.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/game_host.h"
#include "game/session/players.h"
#include "input/input_manager.h"
#include "input/keyboard_template.h"
#include "input/peripheral.h"
#include "input/user_ports.h"

#include <atomic>
#include <mutex>

namespace {
// Stored as the constructor's last act and withdrawn by the destructor; atomic because Get and
// Find read it without the lock.
std::atomic<CPlayerSetupState*> g_pInstance{nullptr};
std::atomic<CPlayerSetupState::Creator> g_creator{nullptr};
// Held across the whole creation, so two threads that both find no instance cannot each make one.
std::mutex g_createLock;
// The creator's own accessor calls must not create a second one.
thread_local bool t_bCreating = false;

const char kSignedOut[] = "EVENT_USER_SIGNED_OUT";
const char kGuitarLost[] = "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED";
const char kForgetGuitars[] = "EVENT_FORGET_GUITARS";
const char kLostFocus[] = "EVENT_GAME_LOST_FOCUS";
const char kGainedFocus[] = "EVENT_GAME_GAINED_FOCUS";
const char kSplashShown[] = "EVENT_SPLASH_MENU_INTENT_SHOWN";

constexpr u32 kNoUser = CPlayerSetupState::kNoUser;

// The first match in list order wins; a second guitar or keyboard among the sources is ignored.
CPeripheral* FirstOfKind(CInputList<CPeripheral>& list, u32 typeId) {
    for (CPeripheral* p : list)
        if (InputType::SameKind(p->GetTypeId(), typeId)) return p;
    return nullptr;
}

// An input the peripheral does not have counts as not held, just as Value reads it as 0.
bool Down(const CPeripheral* p, u32 i) {
    const SButton* b = p->m_aButtons.Get(i);
    return b && b->IsHeld();
}
f32 Value(const CPeripheral* p, u32 i) {
    const SButton* b = p->m_aButtons.Get(i);
    return b ? b->m_fValue : 0.0f;
}

// A channel's output is raised on every frame its input has been held
// without a break for the threshold.
void RunHoldTimer(SHoldTimer& timer, bool held, f32 step, SButton* out) {
    // With a threshold of 1.0 and steps of 0.25, a timer starting at 0 raises its output on the
    // fourth held frame and on every held frame after it. Without an output the time still adds
    // up.
    if (held) {
        timer.m_fHeld += step;
        if (timer.m_fHeld >= timer.m_fThreshold && out) {
            if (out->m_fValue < 1.0f) out->m_fValue = 1.0f;
            out->m_uAux = 0;
        }
    } else if (timer.m_fHeld > 0.0f) {
        // One frame without the input drops all the time gathered, so short holds do not add up to
        // a long one.
        timer.m_fHeld = 0.0f;
    }
}

// A word argument arrives as the address of a u32, so it must still be valid while the handler
// runs; a null address reads as kNoUser. Other kinds carry the number in the value itself, cut to
// 32 bits.
u32 EventWord(u32 kind, uptr value) {
    if (kind == kEventArgWord) return value ? *reinterpret_cast<const u32*>(value) : kNoUser;
    return u32(value);
}

u64 CachedTicksPerSecond() {
    // The tick rate is asked for once; initialising a function-local static is thread-safe in C++.
    static const u64 s_uTicks = Time::GetTicksPerSecond();
    return s_uTicks;
}
}  // namespace

// ---- control-map definitions ----

CGameControlMapDefinition::CGameControlMapDefinition() : CControlMap(&InputType::kGameControlMap) {
    SetFunction(&MapGameControls);
    SetFeatureCounts(GAME_CONTROL_COUNT, 0, 0, 0);
    // Each map carries its own hold timers and layout flags in this block, which is why the mapper
    // and the accessors check its size before casting.
    SetDataSize(sizeof(SGameControlMapState));
    // Comes after the function, counts and data size are set, so the definition is complete when
    // it is registered. AddControlMaps later asks ports for maps by this type.
    Register();
}

// One setting shared by the four directions; the running state of each repeat is kept per
// direction in the map's data.
const SButtonRepeatSettings CUIControlMapDefinition::kRepeat = {4.0f, 15.0f, 2.0f, 0.033333335f};

CUIControlMapDefinition::CUIControlMapDefinition() : CControlMap(&InputType::kUIControlMap) {
    SetFunction(&MapUIControls);
    SetFeatureCounts(UI_CONTROL_COUNT, 0, 1, 1);
    SetDataSize(sizeof(SUIControlMapState));
    Register();
}

// Several keys may feed one control: the down arrow and Enter both strum down. Controls 0 to 5 are
// the same ones the guitar's inputs 0 to 5 feed, so the two devices meet in the map.
const SKeyboardGameControl kKeyboardGameControls[14] = {
    {0, KEY_A},
    {1, KEY_S},
    {2, KEY_D},
    {3, KEY_Q},
    {4, KEY_W},
    {5, KEY_E},
    {GAME_CONTROL_STRUM_UP, KEY_UP},
    {GAME_CONTROL_STRUM_DOWN, KEY_DOWN},
    {GAME_CONTROL_STRUM_DOWN, KEY_ENTER},
    {GAME_CONTROL_LEFT, KEY_LEFT},
    {GAME_CONTROL_RIGHT, KEY_RIGHT},
    {GAME_CONTROL_WHAMMY, KEY_RIGHT_SHIFT},
    {GAME_CONTROL_POWER, KEY_SPACE},
    {GAME_CONTROL_PAUSE, KEY_ESCAPE},
};

void MapGameControls(f32 step, CInputList<CPeripheral>* sources, CMapPeripheral* map) {
    // A player without a guitar plays on the keyboard; with both, either
    // plays (each control keeps the larger value).
    if (CPeripheral* keyboard = FirstOfKind(*sources, InputType::kKeyboard))
        for (const SKeyboardGameControl& k : kKeyboardGameControls) MergeButton(map, k.m_uControl, keyboard, k.m_uKey);
    CPeripheral* guitar = FirstOfKind(*sources, InputType::kGuitar);
    // The hold timers further down read guitar inputs, so a player with only a keyboard leaves
    // here and they do not run.
    if (!guitar) return;
    // Inputs 0 to 12 have the same number on the guitar and in the map; from 13 on the numberings
    // part and the table of pairs translates.
    for (u32 i = 0; i <= 12; ++i) MergeButton(map, i, guitar, i);
    // Guitar controls 14, 15, 18 and 22 have no place in the map.
    static const u32 kPairs[][2] = {{13, 16}, {14, 13}, {15, 17}, {16, 19}, {17, 20}, {18, 21}, {19, 23},
                                    {20, 24}, {21, 25}, {22, 26}, {23, 27}, {24, 28}, {25, 29}};
    // The control comes first, then the guitar input: {13, 16} feeds control 13 from input 16,
    // while input 13 ends up on control 14.
    for (const auto& p : kPairs) MergeButton(map, p[0], guitar, p[1]);

    // The merged buttons are already in place here; only the hold timers need the data block, and
    // the size check is what makes the cast below valid.
    if (!map->GetData() || map->GetControlMap()->GetDataSize() < sizeof(SGameControlMapState)) return;
    auto* state = static_cast<SGameControlMapState*>(map->GetData());
    SButton* out = map->m_aButtons.Data();
    const u32 n = map->m_aButtons.Count();
    // A control beyond the map's button count gives null, which RunHoldTimer accepts.
    auto output = [&](u32 i) { return i < n ? &out[i] : nullptr; };
    // Either input keeps the timer going, so changing from one to the other without a gap does not
    // restart it. Timers 0, 1 and 2 must stay in the order in which AddControlMaps sets their
    // thresholds.
    RunHoldTimer(state->m_aTimers[0], Value(guitar, 13) > 0.0f || Value(guitar, 17) > 0.0f, step,
                 output(GAME_CONTROL_CHANNEL_CHANGE_HELD));
    RunHoldTimer(state->m_aTimers[1], Value(guitar, 26) > 0.0f, step, output(GAME_CONTROL_GUIDE_HELD));
    bool all = true;
    // These are the guitar's own input numbers, not the map's. All seven must be down together,
    // and letting go of any one restarts the timer.
    for (u32 i : {0u, 3u, 4u, 2u, 5u, 21u, 16u}) all = all && Down(guitar, i);
    RunHoldTimer(state->m_aTimers[2], all, step, output(GAME_CONTROL_SKIP_ONBOARDING_HELD));
}

void MapUIControls(f32 step, CInputList<CPeripheral>* sources, CMapPeripheral* map) {
    // This check covers the unchecked indexing of the button array further down.
    if (map->m_aButtons.Count() < UI_CONTROL_COUNT) return;
    if (CPeripheral* game = FirstOfKind(*sources, InputType::kGameControlMap)) {
        // Game controls 0 to 5 become UI controls 4 to 9, behind the four directions.
        for (u32 i = 0; i <= 5; ++i) MergeButton(map, 4 + i, game, i);
        MergeButton(map, 10, game, 20);
        MergeButton(map, UI_CONTROL_PAUSE, game, GAME_CONTROL_PAUSE);
        // Up and down each have two game controls feeding them. For example, guitar input 13
        // reaches game control 14 and from there UI up, while guitar input 16 reaches game control
        // 13 and from there UI down.
        MergeButton(map, UI_CONTROL_UP, game, 12);
        MergeButton(map, UI_CONTROL_UP, game, 14);
        MergeButton(map, UI_CONTROL_DOWN, game, 13);
        MergeButton(map, UI_CONTROL_DOWN, game, 15);
        MergeButton(map, UI_CONTROL_LEFT, game, 16);
        MergeButton(map, UI_CONTROL_RIGHT, game, 17);
        // Game controls 11, 18 and 23 to 25 do not count as a button here; every other one feeds
        // this control in addition to any UI control it already has.
        for (u32 i = 0; i < GAME_CONTROL_COUNT; ++i)
            if (i != 11 && i != 18 && (i < 23 || i > 25)) MergeButton(map, UI_CONTROL_ANY_BUTTON, game, i);
    }
    if (CPeripheral* touch = FirstOfKind(*sources, InputType::kTouchscreenIOS))
        if (map->m_aTouchScreens.Count() >= 1) MergeTouchScreen(map, 0, touch, 0);

    SButton* b = map->m_aButtons.Data();
    // One direction at a time: the stronger axis, then its stronger side.
    ResolveDirectionPad(&b[UI_CONTROL_LEFT], &b[UI_CONTROL_RIGHT], &b[UI_CONTROL_UP], &b[UI_CONTROL_DOWN]);

    f32 any = 0.0f;
    // Summed after the pad is resolved, so directions that lost out no longer add to it. The
    // result is limited to 0 to 1.
    for (u32 i = 0; i < 4; ++i) any += b[i].m_fValue;
    SButton& dir = b[UI_CONTROL_ANY_DIRECTION];
    dir.m_fValue = any < 0.0f ? 0.0f : (any > 1.0f ? 1.0f : any);
    // This control is computed here rather than merged from a source, so its state has to be
    // worked out against the last frame: the rule is told whether it was held then. With no
    // earlier button it counts as not held.
    const SButton* before = map->GetPrevious().m_aButtons.Get(UI_CONTROL_ANY_DIRECTION);
    dir.ApplyRule(before && before->IsHeld());

    if (!map->GetData() || map->GetControlMap()->GetDataSize() < sizeof(SUIControlMapState)) return;
    auto* state = static_cast<SUIControlMapState*>(map->GetData());
    // Runs last, so repeats follow the resolved directions rather than the raw input.
    for (u32 i = 0; i < 4; ++i) UpdateButtonRepeat(&b[i], step, &state->m_aRepeat[i], &CUIControlMapDefinition::kRepeat);
}

// ---- controller indicators ----

CControllerIndicators::CControllerIndicators(CPlayerSetupState* owner) : m_pOwner(owner) {
    m_uTicksPerSecond = CachedTicksPerSecond();
    // Update measures from the previous tick, so the clock starts here and the first step does not
    // count time from before the object existed.
    m_uLastTick = Time::GetTicks();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        // The shell posts focus changes from its own thread; the flags are
        // the frame's, on the thread that makes the indicators.
        const ThreadId self = Thread::GetCurrentId();
        events.SubscribeEx(kLostFocus, EventDelegate(this, &CControllerIndicators::OnLostFocus), self);
        events.SubscribeEx(kGainedFocus, EventDelegate(this, &CControllerIndicators::OnGainedFocus), self);
        events.Subscribe(kSplashShown, EventDelegate(this, &CControllerIndicators::OnSplashMenuShown));
        // Remembered so that the destructor only removes what was added; if the event manager was
        // not up yet, nothing is subscribed.
        m_bSubscribed = true;
    }
}

CControllerIndicators::~CControllerIndicators() {
    // The event manager may already be gone at shutdown. While it is up, the delegates must be
    // removed, since they point to this object.
    if (!m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kLostFocus, EventDelegate(this, &CControllerIndicators::OnLostFocus));
    events.Unsubscribe(kGainedFocus, EventDelegate(this, &CControllerIndicators::OnGainedFocus));
    events.Unsubscribe(kSplashShown, EventDelegate(this, &CControllerIndicators::OnSplashMenuShown));
}

void CControllerIndicators::OnLostFocus(u32, u32, u32, uptr) {
    m_bFocus = 0;
    // Marks every slot, so the next Update sends the new focus at once instead of waiting for the
    // next full pass.
    for (u8& r : m_abRefresh) r = 1;
}

void CControllerIndicators::OnGainedFocus(u32, u32, u32, uptr) {
    m_bFocus = 1;
    for (u8& r : m_abRefresh) r = 1;
}

CGuitarTemplate* CPlayerSetupState::GuitarTemplateOf(CRootPort* port) {
    return port ? dynamic_cast<CGuitarTemplate*>(port->FindPeripheral(&InputType::kGuitar)) : nullptr;
}

bool CControllerIndicators::IsInLitList(const CGuitarTemplate* guitar) const {
    // Entries are compared by address and not followed. A null guitar would match an empty entry,
    // so callers rule out null first.
    for (const CGuitarTemplate* g : m_apLit)
        if (g == guitar) return true;
    return false;
}

void CControllerIndicators::HandStrumSetting(CGuitarTemplate* guitar) const {
    guitar->SetStrumDelay(m_tuning.UsingBufferedStrumInputs ? 1 : 0);
}

// Lights up guitars that nobody holds yet, so players can tell them apart on the splash menu: with
// both slots free, the first connected guitar gets light mask 1 and the second mask 2. A third
// gets none here.
void CControllerIndicators::OnSplashMenuShown(u32, u32, u32, uptr) {
    CUserPorts* ports = m_pOwner ? m_pOwner->GetUserPorts() : nullptr;
    if (!ports) return;
    for (CHWPeripheral* p : ports->GetUnassigned()) {
        auto* guitar = dynamic_cast<CGuitarTemplate*>(p);
        if (!guitar || !InputType::SameKind(p->GetTypeId(), InputType::kGuitar) || !p->IsConnected()) continue;
        for (u32 slot = 0; slot < 2; ++slot) {
            if (m_abLit[slot]) continue;
            guitar->SetPlayerLights(1u << slot);
            m_abLit[slot] = 1;
            m_apLit[slot] = guitar;
            // One slot per guitar: without this break the first guitar would take both.
            break;
        }
    }
}

void CControllerIndicators::Update() {
    const u64 now = Time::GetTicks();
    // If the tick rate is 0 no time adds up, so the periodic full pass does not come round; marked
    // slots are still refreshed.
    if (m_uTicksPerSecond) m_dElapsed += f64(now - m_uLastTick) / f64(m_uTicksPerSecond);
    m_uLastTick = now;
    bool full = false;
    // A full pass comes once more than 16 seconds have built up, and counting then starts again
    // from zero.
    if (m_dElapsed > 16.0) {
        m_dElapsed = 0.0;
        full = true;
    }
    if (!m_pOwner) return;
    for (u32 slot = 0; slot < 3; ++slot) {
        if (m_pOwner->GetPlayerUser(slot) == kNoUser) continue;
        CRootPort* port = m_pOwner->GetPlayerUserPort(slot);
        CGuitarTemplate* guitar = CPlayerSetupState::GuitarTemplateOf(port);
        if (!guitar) {
            // Leaves the slot marked while it has no guitar, so one that turns up is set up on
            // that very step.
            m_abRefresh[slot] = 1;
            continue;
        }
        // Between refreshes only the strum setting is sent, and it goes out on every step.
        if (!full && !m_abRefresh[slot]) {
            HandStrumSetting(guitar);
            continue;
        }
        // Lights are given once: a guitar already lit from the splash menu keeps its light, and a
        // slot whose light is given out does not give it again.
        if (!IsInLitList(guitar) && !m_abLit[slot]) {
            guitar->SetPlayerLights(1u << slot);
            m_abLit[slot] = 1;
            m_apLit[slot] = guitar;
        }
        guitar->SetFocus(m_bFocus ? 32 : 0);
        m_abRefresh[slot] = 0;
        HandStrumSetting(guitar);
    }
    // What follows is for guitars without a holder: on a full pass, connected ones that were given
    // no slot light get all four low light bits.
    if (!full) return;
    if (CUserPorts* ports = m_pOwner->GetUserPorts())
        for (CHWPeripheral* p : ports->GetUnassigned())
            if (auto* guitar = dynamic_cast<CGuitarTemplate*>(p); guitar && p->IsConnected() && !IsInLitList(guitar))
                guitar->SetPlayerLights(0xF);
}

// ---- player set-up ----

CPlayerSetupState::CPlayerSetupState(CUserPorts* ports, PrimaryUserSource primaryUser)
    : m_indicators(this), m_pPorts(ports), m_pPrimaryUser(primaryUser) {
    // The definitions come before SetPlayerUser below, which may create maps of these types
    // straight away.
    m_pUIMap = new CUIControlMapDefinition();
    m_pGameMap = new CGameControlMapDefinition();
    // No primary user (-1) is kNoUser; any other handle is a user.
    const u32 primary = primaryUser ? u32(primaryUser()) : kNoUser;
    SetPlayerUser(0, primary);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe(kSignedOut, EventDelegate(this, &CPlayerSetupState::OnSignedOutEvent));
        const ThreadId self = Thread::GetCurrentId();
        events.SubscribeEx(kGuitarLost, EventDelegate(this, &CPlayerSetupState::OnGuitarDisconnectedEvent), self);
        events.SubscribeEx(kForgetGuitars, EventDelegate(this, &CPlayerSetupState::OnForgetGuitarsEvent), self);
        m_bSubscribed = true;
    }
    FitOutPlayerZero();
    // Published last, so no other thread can get a half-built set-up. Until then Find returns null
    // even to code called from this constructor.
    g_pInstance.store(this);
}

CPlayerSetupState::~CPlayerSetupState() {
    CPlayerSetupState* self = this;
    // Withdraws only this object; if another one has been published since, it stays. The exchange
    // writes to its first argument on failure, hence the local copy of the pointer.
    g_pInstance.compare_exchange_strong(self, nullptr);
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed && events.IsInitialised()) {
        events.Unsubscribe(kSignedOut, EventDelegate(this, &CPlayerSetupState::OnSignedOutEvent));
        events.Unsubscribe(kGuitarLost, EventDelegate(this, &CPlayerSetupState::OnGuitarDisconnectedEvent));
        events.Unsubscribe(kForgetGuitars, EventDelegate(this, &CPlayerSetupState::OnForgetGuitarsEvent));
    }
    // Maps made from the definitions go before the definitions do.
    for (u32 p = 0; p < kPlayers; ++p) ClearPlayerUser(p);
    delete m_pUIMap;
    delete m_pGameMap;
}

CPlayerSetupState* CPlayerSetupState::Get() {
    if (CPlayerSetupState* setup = g_pInstance.load()) return setup;
    // A nested call from the creator must stop here: its thread already holds g_createLock, and
    // locking a std::mutex again from the same thread is undefined.
    if (!g_creator.load() || t_bCreating) return nullptr;
    std::lock_guard<std::mutex> guard(g_createLock);
    // Another thread may have finished creating it while this one waited for the lock.
    if (CPlayerSetupState* setup = g_pInstance.load()) return setup;
    const Creator create = g_creator.load();
    if (!create) return nullptr;
    t_bCreating = true;
    // The creator has to construct a set-up, whose constructor stores itself in g_pInstance. If it
    // makes none, the result is null and the next call tries again.
    create();
    t_bCreating = false;
    return g_pInstance.load();
}

// Unlike Get, this does not create a set-up, so it may return null even with a creator installed.
CPlayerSetupState* CPlayerSetupState::Find() { return g_pInstance.load(); }

void CPlayerSetupState::SetCreator(Creator creator) { g_creator.store(creator); }

void CPlayerSetupState::AssignScreenAndKeyboard() {
    const u32 user = GetPlayerUser(0);
    InputManager* input = InputManager::Get();
    if (user == kNoUser || !m_pPorts || !input) return;
    // The touch screen and the keyboard play for player 0, unless a user
    // holds them already: a port must not list a controller twice, nor two
    // ports the same one.
    for (const u32 type : {InputType::kTouchscreenIOS, InputType::kKeyboard})
        if (auto* c = dynamic_cast<CHWPeripheral*>(input->QueryPort(&type, 0)))
            if (m_pPorts->FindUserOfController(c) == kNoUser) m_pPorts->AssignController(user, c);
}

void CPlayerSetupState::FitOutPlayerZero() {
    const u32 user = m_auUsers[0];
    // Works once per user, and only when that user's port exists; until then each step tries
    // again. It reads the slot itself, not GetPlayerUser, which would also report a primary user
    // who is not bound yet.
    if (user == kNoUser || user == m_uFittedUser || !m_pPorts || !m_pPorts->GetUserPort(user)) return;
    m_uFittedUser = user;
    // Bound before its user had a port (a claim at sign-in comes before the
    // port does): the maps could not be made then.
    if (!GetGameControlMap(0) || !GetUIControlMap(0)) AddControlMaps(user);
    // Guitars only; pads are left alone here. The touch screen and keyboard follow by their own
    // rule.
    AssignFreeControllers(0, kGuitars);
    AssignScreenAndKeyboard();
}

// Looks the pointer up among the present controllers without following it, so a remembered
// controller that has gone is recognised before use.
bool CPlayerSetupState::IsKnownController(const CHWPeripheral* controller) {
    InputManager* input = InputManager::Get();
    return input && input->GetHWPeripherals().Contains(controller);
}

void CPlayerSetupState::UpdatePorts() {
    // Covers a primary user who turns up after construction. Unlike the constructor it waits for
    // the port, so the maps can be made together with the binding. A slot that is already bound is
    // not switched over.
    if (m_auUsers[0] == kNoUser && m_pPrimaryUser && m_pPorts) {
        const u32 primary = u32(m_pPrimaryUser());
        if (primary != kNoUser && m_pPorts->GetUserPort(primary)) SetPlayerUser(0, primary);
    }
    // Whoever bound player 0, this step or a claim, its new user gets its
    // controllers here.
    FitOutPlayerZero();
    const u32 second = GetPlayerUser(1);
    if (second != m_uSecondUser) {
        // Stored before the claim, which records player 1's user itself when it succeeds; either
        // way the next step sees no change and does not claim again.
        m_uSecondUser = second;
        // The claimed controller stays with player 1.
        if (m_pLastClaimed && IsKnownController(m_pLastClaimed)) ClaimController(m_pLastClaimed);
    }
    // After the bindings, so the lights and focus follow this step's users and guitars.
    m_indicators.Update();
}

void CPlayerSetupState::SetPlayerUser(u32 player, u32 user) {
    // A bound slot is not overwritten: to change its user, ClearPlayerUser has to come first, as
    // ClaimController does.
    if (player >= kPlayers || user == kNoUser || m_auUsers[player] != kNoUser) return;
    m_auUsers[player] = user;
    AddControlMaps(user);
}

void CPlayerSetupState::AddControlMaps(u32 user) {
    if (!m_pPorts) return;
    // The UI map belongs to the user's child port and the game map to the root port. Maps that
    // exist are kept, so calling this again does not double them.
    if (CChildPort* ref = m_pPorts->GetUserPortRef(user))
        if (!ref->FindMapPeripheral(&InputType::kUIControlMap)) ref->CreateMapPeripheral(&InputType::kUIControlMap);
    CRootPort* port = m_pPorts->GetUserPort(user);
    if (!port) return;
    CMapPeripheral* map = port->FindMapPeripheral(&InputType::kGameControlMap);
    if (!map) map = port->CreateMapPeripheral(&InputType::kGameControlMap);
    if (!map || !map->GetData()) return;
    const CCloudConfigValues& tuning = m_indicators.GetTuning();
    // A map that already existed is reset too: running hold times and the layout flags go back to
    // their defaults before the thresholds are filled in.
    auto* state = static_cast<SGameControlMapState*>(map->GetData());
    *state = SGameControlMapState{};
    state->m_aTimers[0].m_fThreshold = tuning.ChannelChangeHeldButtonTime;
    state->m_aTimers[1].m_fThreshold = tuning.QBTVGuideActivationHeldButtonTime;
    state->m_aTimers[2].m_fThreshold = tuning.SkipOnboardingHeldButtonTime;
}

void CPlayerSetupState::ClearPlayerUser(u32 player) {
    if (player >= kPlayers || m_auUsers[player] == kNoUser) return;
    const u32 user = m_auUsers[player];
    // Emptied before the search below, which would otherwise find this very slot. With one user in
    // slots 0 and 1, clearing slot 1 leaves the maps alone and clearing slot 0 afterwards destroys
    // them.
    m_auUsers[player] = kNoUser;
    if (!m_pPorts) return;
    // Another slot may still hold the same user and its maps.
    for (u32 p = 0; p < kPlayers; ++p)
        if (m_auUsers[p] == user) return;
    if (CChildPort* ref = m_pPorts->GetUserPortRef(user)) ref->DestroyMapPeripheral(&InputType::kUIControlMap);
    if (CRootPort* port = m_pPorts->GetUserPort(user)) port->DestroyMapPeripheral(&InputType::kGameControlMap);
}

u32 CPlayerSetupState::GetPlayerUser(u32 player) const {
    if (player >= kPlayers) return kNoUser;
    u32 user = m_auUsers[player];
    // Player 0 falls back to the primary user while its slot is empty, so the answer can be a user
    // who is not bound and has no maps yet. Other players have no such fallback.
    if (user == kNoUser && player == 0 && m_pPrimaryUser) {
        user = u32(m_pPrimaryUser());
    }
    return user;
}

CRootPort* CPlayerSetupState::GetPlayerUserPort(u32 player) const {
    const u32 user = GetPlayerUser(player);
    return user != kNoUser && m_pPorts ? m_pPorts->GetUserPort(user) : nullptr;
}

CFeatureSet* CPlayerSetupState::GetGameControlMap(u32 player) const {
    CRootPort* port = GetPlayerUserPort(player);
    return port ? port->FindMapPeripheral(&InputType::kGameControlMap) : nullptr;
}

const CFeatureSet* CPlayerSetupState::PlayerGameControls(u32 player) {
    // Goes through Get, so asking for a player's controls may create the set-up.
    const CPlayerSetupState* setup = Get();
    return setup ? setup->GetGameControlMap(player) : nullptr;
}

namespace {
SGameControlMapState* GameMapState(const CPlayerSetupState& setup, u32 player) {
    CRootPort* port = setup.GetPlayerUserPort(player);
    CMapPeripheral* map = port ? port->FindMapPeripheral(&InputType::kGameControlMap) : nullptr;
    // Null when the port, map or data is absent or too small; layout flags then read as 0.
    if (!map || !map->GetData() || map->GetControlMap()->GetDataSize() < sizeof(SGameControlMapState)) return nullptr;
    return static_cast<SGameControlMapState*>(map->GetData());
}
}  // namespace

u32 CPlayerSetupState::GetGameControlLayoutFlags(u32 player) const {
    const SGameControlMapState* state = GameMapState(*this, player);
    return state ? state->m_uLayoutFlags : 0;
}

void CPlayerSetupState::SetGameControlLayoutFlags(u32 player, u32 flags) {
    // Without a game map the flags are dropped, not kept for later, so they must be set after the
    // map is made.
    if (SGameControlMapState* state = GameMapState(*this, player)) state->m_uLayoutFlags = flags;
}

CFeatureSet* CPlayerSetupState::GetUIControlMap(u32 player) const {
    const u32 user = GetPlayerUser(player);
    CChildPort* ref = user != kNoUser && m_pPorts ? m_pPorts->GetUserPortRef(user) : nullptr;
    return ref ? ref->FindMapPeripheral(&InputType::kUIControlMap) : nullptr;
}

void CPlayerSetupState::PressGameControl(u32 player, u32 control) {
    CFeatureSet* map = GetGameControlMap(player);
    SButton* b = map ? map->m_aButtons.Get(control) : nullptr;
    if (!b) return;
    b->m_fValue = 1.0f;
    // Pressed marks only the first frame: a control that was up becomes pressed and held, one
    // already held stays just held. Released is cleared, and the other flag bits survive.
    const bool held = (b->m_uFlags & BUTTON_HELD) != 0;
    b->m_uFlags = u8((b->m_uFlags & ~u32(BUTTON_PRESSED | BUTTON_HELD | BUTTON_RELEASED)) | BUTTON_HELD |
                     (held ? 0u : u32(BUTTON_PRESSED)));
}

CFeatureSet* CPlayerSetupState::GetDebugControlMap(u32 player) const {
    CRootPort* port = GetPlayerUserPort(player);
    return port ? port->FindMapPeripheral(&InputType::kDebugControlMap) : nullptr;
}

bool CPlayerSetupState::ComputeTouchGuitar() const {
    // The first rule that applies decides: an override of 0 or more, then a config value of 1 that
    // turns touch off, then touch when no BLE guitar is attached or no hooks are installed, and
    // last the stored choice.
    if (m_iOverride >= 0) return m_iOverride != 0;
    const CGameConfig* config = GameConfig::Get();
    if (config && config->HUDGuitarModeOverride == 1) return false;
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    if (!hooks || !hooks->IsAnyBLEGuitarAttached()) return true;
    return m_bTouchGuitar;
}

bool CPlayerSetupState::IsTouchGuitarEnabled() const {
    if (m_bTouchLock) return m_bTouchLocked != 0;
    return ComputeTouchGuitar();
}

void CPlayerSetupState::LockTouchGuitarSetting() {
    // Only the first lock takes the value. Locking again keeps it, even if a guitar has been
    // attached since.
    if (!m_bTouchLock) m_bTouchLocked = ComputeTouchGuitar() ? 1 : 0;
    m_bTouchLock = 1;
}

void CPlayerSetupState::ApplyGuitarIndicators() const {
    const CGameConfig* config = GameConfig::Get();
    const bool touch = IsTouchGuitarEnabled();
    for (u32 port = 0; port < 2; ++port) {
        i32 kind = 7;
        if (touch)
            kind = i32(kTouchGuitar);
        else if (config)
            kind = port == 0 ? config->DefaultP1Guitar : config->DefaultP2Guitar;
        // Values outside 1 to 8 become 2: a configured 0 or 9 both end up there. The 7 above
        // applies only when touch is off and there is no config.
        if (kind < 1 || kind > 8) kind = 2;
        InputManager* input = InputManager::Get();
        // The guitar is looked up by index in the input manager, not through the player's user
        // port.
        CPeripheral* p = input ? input->QueryPort(&InputType::kGuitar, port) : nullptr;
        if (auto* guitar = dynamic_cast<CGuitarTemplate*>(p)) guitar->SetIndicator(u32(kind));
    }
}

bool CPlayerSetupState::HasSeveralGuitars() const {
    InputManager* input = InputManager::Get();
    return input && input->CountConnected(&InputType::kGuitar) > 1;
}

void CPlayerSetupState::AssignControllerOfType(u32 player, u32 typeId) {
    InputManager* input = InputManager::Get();
    if (!input || !m_pPorts) return;
    CHWPeripheral* found = nullptr;
    for (CHWPeripheral* p : input->GetHWPeripherals()) {
        if (!InputType::SameKind(p->GetTypeId(), typeId)) continue;
        const u32 holder = m_pPorts->FindUserOfController(p);
        // List order decides: a held microphone met before a free one is taken from its holder,
        // while held controllers of other types are passed over.
        if (holder == kNoUser) {
            found = p;
            break;
        }
        // A microphone goes to whoever sings now.
        if (InputType::SameKind(typeId, InputType::kMicrophone)) {
            m_pPorts->UnassignController(holder, p);
            found = p;
            break;
        }
    }
    const u32 user = GetPlayerUser(player);
    if (found && user != kNoUser) m_pPorts->AssignController(user, found);
}

u32 CPlayerSetupState::FindPlayerControllerUser(u32 player, u32 typeId) const {
    CRootPort* port = GetPlayerUserPort(player);
    CPeripheral* p = port ? port->FindPeripheral(&typeId) : nullptr;
    // A controller was found through a port, and that port came from m_pPorts, so the pointer
    // needs no check of its own here.
    return p ? m_pPorts->FindUserOfController(p) : kNoUser;
}

void CPlayerSetupState::AssignFreeControllers(u32 player, u32 mask) {
    const u32 user = GetPlayerUser(player);
    InputManager* input = InputManager::Get();
    if (user == kNoUser || !m_pPorts || !input) return;
    CRootPort* own = m_pPorts->GetUserPort(user);
    if (!own) return;
    static const u32 kPadTypes[] = {InputType::kPS3Pad, InputType::kPS4Pad, InputType::kDurangoPad};
    for (u32 i = 0; i < input->GetPortCount(); ++i) {
        CRootPort* hw = input->GetPort(i);
        if (!hw) continue;
        // Assigning may change the port's own list during the walk, so a copy is walked.
        CInputList<CPeripheral> list;
        for (CPeripheral* p : hw->GetPeripherals()) list.PushBack(p);
        for (CPeripheral* p : list) {
            auto* c = dynamic_cast<CHWPeripheral*>(p);
            if (!c || m_pPorts->FindUserOfController(c) != kNoUser) continue;
            const u32 type = c->GetTypeId();
            // The user's port is asked again for each controller, so with two free guitars the
            // first is assigned and the second stays free.
            if ((mask & kGuitars) && InputType::SameKind(type, InputType::kGuitar) &&
                !own->FindPeripheral(&InputType::kGuitar)) {
                m_pPorts->AssignController(user, c);
                continue;
            }
            if (!(mask & kPads)) continue;
            for (u32 pad : kPadTypes)
                if (InputType::SameKind(type, pad)) {
                    // At most one pad of each type: a second PS4 pad is left free, but a PS3 pad
                    // can still join a PS4 pad.
                    if (!own->FindPeripheral(&pad)) m_pPorts->AssignController(user, c);
                    break;
                }
        }
    }
}

void CPlayerSetupState::ReleasePlayerControllers(u32 player) {
    CGamePlayers* players = CGamePlayers::Get();
    // Only for a player present in the game's container; the slot keeps its user, only the
    // controllers are released.
    if (!players || !players->GetPlayerAtIndex(i32(player)) || !m_pPorts) return;
    const u32 user = GetPlayerUser(player);
    if (user != kNoUser) m_pPorts->ReleaseUserControllers(user);
}

void CPlayerSetupState::AttachMicrophone(u32 player, u32 typeId) {
    // A port that already has one keeps it.
    if (CRootPort* port = GetPlayerUserPort(player))
        if (port->FindPeripheral(&typeId)) return;
    AssignControllerOfType(player, typeId);
}

bool CPlayerSetupState::ClaimController(CHWPeripheral* controller) {
    if (!controller || !m_pPorts) return false;
    const u32 holder = m_pPorts->FindUserOfController(controller);
    CGamePlayers* players = CGamePlayers::Get();
    // A controller whose holder is already playing cannot be claimed, which also covers player 1
    // pressing again on its own guitar.
    if (holder != kNoUser && players && players->FindPlayerByUserID(holder)) return false;
    // Player 1's old controllers go first; otherwise the check below for one of the same type
    // would refuse the new one.
    ReleasePlayerControllers(1);
    u32 bind = holder;
    // A free controller goes to player 1's present user and fails without one. A held controller
    // works the other way round: its holder becomes player 1's user, unless that user is signed
    // in.
    if (holder == kNoUser) {
        bind = GetPlayerUser(1);
        if (bind == kNoUser) return false;
        const u32 type = controller->GetTypeId();
        CRootPort* port = m_pPorts->GetUserPort(bind);
        if (port && port->FindPeripheral(&type)) return false;
        if (!m_pPorts->AssignController(bind, controller)) return false;
    } else if (const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(holder);
               entry && entry->m_bSignedIn) {
        // A signed-in user keeps the controller.
        return false;
    }
    if (players && players->GetPlayerAtIndex(1)) {
        players->SetPlayerUser(1, bind);
    }
    // The container binds through the set-up when its bindings are ours;
    // otherwise, or without a player 1, the set-up binds here.
    if (GetStoredPlayerUser(1) != bind) {
        ClearPlayerUser(1);
        SetPlayerUser(1, bind);
    }
    m_pLastClaimed = controller;
    // Recorded here so that UpdatePorts does not take this change for someone else's and claim
    // again.
    m_uSecondUser = GetPlayerUser(1);
    return true;
}

bool CPlayerSetupState::ScanGuitarsForPress(bool (CPlayerSetupState::*callback)(CHWPeripheral*), const u32* inputs,
                                            u32 count) {
    InputManager* input = InputManager::Get();
    if (!input) return false;
    // A claim moves controllers between lists: walk a copy.
    CInputList<CHWPeripheral> guitars;
    for (CHWPeripheral* p : input->GetHWPeripherals())
        if (InputType::SameKind(p->GetTypeId(), InputType::kGuitar)) guitars.PushBack(p);
    bool any = false;
    for (CHWPeripheral* g : guitars)
        for (u32 i = 0; i < count; ++i) {
            const SButton* b = g->m_aButtons.Get(inputs[i]);
            // The callback runs for each pressed input of each guitar, so it must cope with
            // repeated calls in one frame. One success is enough for a true result.
            if (b && b->IsPressed() && (this->*callback)(g)) any = true;
        }
    return any;
}

bool CPlayerSetupState::ClaimGuitarOnAnyButton() {
    // Raw guitar inputs, read before any mapping. The count passed below must match the length of
    // this list.
    static const u32 kInputs[] = {0, 1, 2, 3, 4, 5, 23, 12, 16, 13, 17, 19, 20};
    return ScanGuitarsForPress(&CPlayerSetupState::ClaimController, kInputs, 13);
}

bool CPlayerSetupState::ClaimGuitarOnJoinButton() {
    // Input 23 is also in the list above; here it alone counts.
    static const u32 kJoin[] = {23};
    return ScanGuitarsForPress(&CPlayerSetupState::ClaimController, kJoin, 1);
}

void CPlayerSetupState::OnUserSignedOut(u32 user) {
    if (user == kNoUser) return;
    // Every slot of this user is emptied directly, without ClearPlayerUser, so no port is looked
    // up. UpdatePorts can then bind player 0 again.
    for (u32& u : m_auUsers)
        if (u == user) u = kNoUser;
    // Its controllers went back with its port: signed in again, it is fitted out again.
    if (m_uFittedUser == user) m_uFittedUser = kNoUser;
}

// Clears the inputs only; the guitar is not unassigned here.
void CPlayerSetupState::OnPairedGuitarDisconnected(u32 player) {
    CRootPort* port = GetPlayerUserPort(player);
    CPeripheral* guitar = port ? port->FindPeripheral(&InputType::kGuitar) : nullptr;
    if (!guitar) return;
    // The guitar's last state must not stay held.
    for (u32 i = 0; i < guitar->m_aButtons.Count() && i <= 29; ++i) {
        // Input 29 is the highest one MapGameControls reads. Left held, these inputs would go on
        // feeding the map and its hold timers.
        guitar->m_aButtons[i].Clear();
        guitar->m_aButtons[i].m_uAux = 0;
    }
}

void CPlayerSetupState::OnForgetGuitars() {
    for (u32 p = 0; p < kPlayers; ++p) OnPairedGuitarDisconnected(p);
}

void CPlayerSetupState::OnSignedOutEvent(u32, u32 kind, u32, uptr value) { OnUserSignedOut(EventWord(kind, value)); }

void CPlayerSetupState::OnGuitarDisconnectedEvent(u32, u32 kind, u32, uptr value) {
    const u32 player = EventWord(kind, value);
    // Drops numbers outside the slots, including the kNoUser that a null argument yields.
    if (player < kPlayers) OnPairedGuitarDisconnected(player);
}
