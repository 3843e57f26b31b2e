/*
 * Builds and tears down the game's settings object and the game-data block it owns, and turns game
 * events into their state. Hooks, telemetry and makers live in globals here; the makers are read
 * during construction, so they must be installed before the object is made. Setup stores the first
 * lefty flips and subscribes the handlers, which then follow songs, channels, video quality and
 * blur. Most profile settings refuse stores until SetProfileReady opens them. The onboarding and
 * agreement helpers at the end work on records passed in and read the configuration and the guitar
 * hook to choose an answer.
 */
#include "game/services/game_data.h"

#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "game/config/game_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_services.h"
#include "input/peripheral.h"
#include "input/user_ports.h"
#include "video/video_lod.h"
#include "video/video_settings.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const RegistryTypeInfo IChannelScheduleFeature::kKey{"CScheduleRef_featureTypeInfo"};

IChannelScheduleFeature* IChannelScheduleFeature::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // The cast gives null both for an absent feature and for one of another type, so callers need
    // a single null test.
    return r ? dynamic_cast<IChannelScheduleFeature*>(r->GetFeature(kKey)) : nullptr;
}

namespace {
std::atomic<CGameData*> g_pGameData{nullptr};
SGameDataHooks g_hooks;
std::atomic<IGameDataTelemetry*> g_pTelemetry{nullptr};
const char kOnboardingSession[] = "SESSION_QBTV_ONBOARDING";

// Drops the event silently while the event manager is not up; callers get no sign of it.
void Post(const char* name, uptr value) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.PostKind1(CEventName(name), 0, value);
}

// Without the hook the answer is no guitar, which sends the onboarding checks to the touch slot.
bool GuitarAttached() { return g_hooks.pIsAnyBLEGuitarAttached && g_hooks.pIsAnyBLEGuitarAttached(); }

bool LiveOnboarding() {
    const CGameConfig* config = GameConfig::Get();
    // A missing configuration counts as onboarding switched on.
    return !config || config->EnableLiveOnboarding != 0;
}

struct SHandler {
    const char* name;
    void (CGameData::*fn)(u32, u32, u32, uptr);
};
// Subscribing and unsubscribing both walk this table, so a handler added here is also removed at
// teardown. The menu enter and exit events are not in it: the constructor subscribes those itself,
// before Setup runs.
const SHandler kHandlers[] = {
    {"EVENT_SONG_BEGIN", &CGameData::OnSongBegin},
    {"EVENT_QBTV_CHANNEL_CHANGE", &CGameData::OnChannelChange},
    {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &CGameData::OnChannelChangeCompleted},
    {"EVENT_VIDEOLOD_QUALITY_CHANGED", &CGameData::OnVideoLodQualityChanged},
    {"EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", &CGameData::OnTransitionBlurStateChanged},
    {"EVENT_RIVALS_ARENA_STARTED", &CGameData::OnRivalsArenaStarted},
    {"EVENT_RIVALS_ARENA_STOPPED", &CGameData::OnRivalsArenaStopped},
    {"EVENT_QBTV_ONBOARDING_STARTED", &CGameData::OnOnboardingStarted},
    {"EVENT_QBTV_ONBOARDING_ENDED", &CGameData::OnOnboardingEnded},
};

CHeap* MakeDefaultsHeap() {
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* parent = heaps ? heaps->GetThreadHeap() : nullptr;
    auto* heap = new CHeap(parent, CGameData::kDefaultsHeapBytes, CGameData::kDefaultsHeapName);
    // A size of zero is how a failed heap shows itself. The object is deleted before it was ever
    // registered, and the null returned makes the parameter store work without a heap of its own.
    if (heap->GetSize() == 0) {
        Log::Print(1, "Game", "The heap \"%s\" could not be made: parameters use the general heap\n",
                   CGameData::kDefaultsHeapName);
        delete heap;
        return nullptr;
    }
    if (heaps) heaps->AddHeap(heap);
    return heap;
}

// Stands in when no maker is installed or the maker returns null, so the constructor leaves a
// front-end object in place either way.
struct SEmptyFrontEndData final : IFrontEndData {};
}  // namespace

void CGameData::SHeapRelease::operator()(CHeap* heap) const {
    // Taken off the manager's list first, so the manager does not keep a pointer to a deleted
    // heap.
    if (HeapManager* heaps = HeapManager::Instance()) heaps->RemoveHeap(heap);
    delete heap;
}

// --- the game-data block

CPersistentGameData* CPersistentGameData::Create() {
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = heaps ? heaps->FindHeap(kHeapName) : nullptr;
    void* at = Mem::AllocFromHeap(sizeof(CPersistentGameData), heap);
    if (!at && heap) {
        // The fallback allocation comes from the general heap, so the remembered heap must become
        // null too: Destroy frees the block to whatever heap the object recorded.
        heap = nullptr;
        at = Mem::AllocFromHeap(sizeof(CPersistentGameData), nullptr);
    }
    return at ? new (at) CPersistentGameData(heap) : nullptr;
}

void CPersistentGameData::Destroy(CPersistentGameData* data) {
    if (!data) return;
    // Read before the destructor runs, because the member is gone afterwards and the free still
    // needs it.
    IAllocPool* heap = data->m_pHeap;
    data->~CPersistentGameData();
    Mem::FreeFromHeap(data, heap);
}

namespace {
struct SBlockHandler {
    const char* name;
    void (CPersistentGameData::*fn)(u32, u32, u32, uptr);
};
}  // namespace

// The handlers are private members, which a table at namespace scope could not name. Expanding the
// list inside Activate and Deactivate gives it access and keeps both on the same three events.
#define BLOCK_HANDLERS                                                                \
    const SBlockHandler handlers[] = {                                                \
        {"EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST", &CPersistentGameData::OnPublishSetlist}, \
        {"EVENT_SONG_BEGIN", &CPersistentGameData::OnSongBegin},                      \
        {"EVENT_SONG_END", &CPersistentGameData::OnSongEnd}}

void CPersistentGameData::Activate(i32 user) {
    // The user is bound before the early returns, so a call on an active block changes the user
    // without subscribing twice. With the event manager down, the user is kept but the block stays
    // inactive, and a later call can still subscribe.
    m_iUser = user;
    if (m_bActive) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    BLOCK_HANDLERS;
    for (const SBlockHandler& h : handlers) events.Subscribe(h.name, EventDelegate(this, h.fn));
    m_bActive = true;
}

void CPersistentGameData::Deactivate() {
    if (!m_bActive) return;
    BLOCK_HANDLERS;
    EventManager& events = EventManager::Instance();
    for (const SBlockHandler& h : handlers) events.Unsubscribe(h.name, EventDelegate(this, h.fn));
    m_bActive = false;
    m_iUser = -1;
}
#undef BLOCK_HANDLERS

namespace {
// The game's active user when there is one, else none (-1); the adapters
// follow the activation events from then on.
i32 ActiveUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    // The service's own "no user" value becomes -1, the form the leaderboard adapters are given.
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}

// Plain globals, read when a block is constructed. Replacing a maker later does not touch a living
// block, which copied the destroy function it needs.
SAwardsManagerMaker g_awardsMaker;
SInSongAchievementsMaker g_inSongMaker;
}  // namespace

void CPersistentGameData::SetAwardsManagerMaker(const SAwardsManagerMaker& maker) { g_awardsMaker = maker; }
void CPersistentGameData::SetInSongAchievementsMaker(const SInSongAchievementsMaker& maker) { g_inSongMaker = maker; }

CPersistentGameData::CPersistentGameData(IAllocPool* heap)
    : m_pHeap(heap), m_tQBTVLeaderboard(ActiveUserIndex(), 0), m_tQBTVProLeaderboards(ActiveUserIndex(), 0) {
    m_tPalette.SetName("Default");
    m_tQBTVSession.Subscribe();
    // Both functions are required: a manager that could be created but not destroyed would outlive
    // the block.
    if (g_awardsMaker.pCreate && g_awardsMaker.pDestroy) {
        m_pOwnedAwards = g_awardsMaker.pCreate(heap);
        m_pDestroyAwards = g_awardsMaker.pDestroy;
        // The block's own manager is the default one; SetAwardsManager may later point elsewhere
        // while the owned pointer still remembers what must be destroyed.
        m_pAwards = m_pOwnedAwards;
    }
    if (g_inSongMaker.pCreate && g_inSongMaker.pDestroy) {
        m_pInSong = g_inSongMaker.pCreate(heap);
        if (m_pInSong) m_pDestroyInSong = g_inSongMaker.pDestroy;
    }
}

CPersistentGameData::~CPersistentGameData() {
    // Comes first so that no subscription still points at the block while its parts are taken
    // down.
    Deactivate();
    if (m_pAwards == m_pOwnedAwards) m_pAwards = nullptr;
    // Destroys the manager the block made, even when another one was set over it. A manager set
    // from outside is not owned and is left alone.
    if (m_pOwnedAwards && m_pDestroyAwards) m_pDestroyAwards(m_pOwnedAwards, m_pHeap);
    m_pOwnedAwards = nullptr;
    if (m_pInSong && m_pDestroyInSong) m_pDestroyInSong(m_pInSong, m_pHeap);
    m_pInSong = nullptr;
}

// --- the game data

namespace {
std::atomic<CGameData::SignInRequiredMaker> g_signInMaker{nullptr};
std::atomic<CGameData::TelemetrySessionsMaker> g_sessionsMaker{nullptr};
}  // namespace

void CGameData::SetSignInRequiredMaker(SignInRequiredMaker maker) { g_signInMaker.store(maker); }
void CGameData::SetTelemetrySessionsMaker(TelemetrySessionsMaker maker) { g_sessionsMaker.store(maker); }

CGameData::CGameData() : m_pDefaultsHeap(MakeDefaultsHeap()) {
    // The store was made by its member initialiser, after the heap because the heap is declared
    // earlier. A null heap here leaves it on the general heap.
    m_pParameters->SetHeap(m_pDefaultsHeap.get());
    m_pBlock = CPersistentGameData::Create();
    if (const SignInRequiredMaker makeSignIn = g_signInMaker.load()) m_pSignInRequired.reset(makeSignIn());
    // The record is not ready yet and Set would refuse the value, so it is stored past the check.
    // Reads still give 0 until the record is made ready; from then on they see -1, no channel yet.
    m_tOnboardingSaveChannel.StoreUnchecked(-1);
    m_pFrontEndData.reset(g_hooks.pCreateFrontEndData ? g_hooks.pCreateFrontEndData() : nullptr);
    if (!m_pFrontEndData) m_pFrontEndData = std::make_unique<SEmptyFrontEndData>();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe("EVENT_ENTERED_MENU", EventDelegate(this, &CGameData::OnEnteredMenu));
        events.Subscribe("EVENT_EXIT_MENU", EventDelegate(this, &CGameData::OnExitMenu));
        m_pParameters->SubscribeEvents();
    }
    // The first object made takes the global slot. A second one made while it stands fails the
    // exchange, is not returned by Get and opens no telemetry sessions.
    CGameData* expected = nullptr;
    // Only the game data that is found opens the sessions, once it is.
    if (g_pGameData.compare_exchange_strong(expected, this))
        if (const TelemetrySessionsMaker makeSessions = g_sessionsMaker.load()) m_pTelemetrySessions.reset(makeSessions());
}

CGameData::~CGameData() {
    // No handler runs once teardown starts, and no one finds the object.
    UnsubscribeHandlers();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Unsubscribe("EVENT_ENTERED_MENU", EventDelegate(this, &CGameData::OnEnteredMenu));
        events.Unsubscribe("EVENT_EXIT_MENU", EventDelegate(this, &CGameData::OnExitMenu));
    }
    m_pParameters->UnsubscribeEvents();
    // The sessions hand their values over while the game data still stands.
    m_pTelemetrySessions.reset();
    m_pSignInRequired.reset();
    // The exchange clears the slot when it holds this object and otherwise leaves it alone, so
    // destroying a second instance does not hide the first. It needs a local because a failed
    // exchange overwrites its first argument.
    CGameData* self = this;
    g_pGameData.compare_exchange_strong(self, nullptr);
    // The store cancels its load before the telemetry and the records go.
    m_pParameters.reset();
    // A session still open at teardown has registered items carrying this object's channel; they
    // are withdrawn here without the closing events that EndOnboardingSession posts.
    if (m_bOnboardingActive)
        if (IGameDataTelemetry* telemetry = g_pTelemetry.load()) telemetry->UnregisterOnboardingItems();
    m_pFrontEndData.reset();
    CPersistentGameData::Destroy(m_pBlock);
    m_pBlock = nullptr;
}

IAllocPool* CGameData::GetDefaultsHeap() const { return m_pDefaultsHeap.get(); }

CGameData* CGameData::Get() { return g_pGameData.load(); }
void CGameData::SetHooks(const SGameDataHooks& hooks) { g_hooks = hooks; }
void CGameData::SetTelemetry(IGameDataTelemetry* telemetry) { g_pTelemetry.store(telemetry); }

u32 CGameData::PlayerZeroUser() const {
    // The hook's -1 and a missing hook both fall back to the primary user. If that is -1 as well,
    // the result is 0xFFFFFFFF.
    const i32 user = g_hooks.pUserOfPlayer ? g_hooks.pUserOfPlayer(0) : -1;
    return u32(user != -1 ? user : m_iPrimaryUser);
}

void CGameData::StartOnboardingSession() {
    IGameDataTelemetry* telemetry = g_pTelemetry.load();
    const u32 user = PlayerZeroUser();
    // Posted on every call, even when a session is already active; the channel lookup and the
    // items below are done once per session.
    if (telemetry) telemetry->PostSessionSet(0, user, kOnboardingSession);
    if (!m_bOnboardingActive && telemetry) {
        void* context = telemetry->CreateContext(user, kOnboardingSession);
        const char* text = nullptr;
        if (CloudConfig* cloud = CCloudConfigFeature::FindCloudConfig()) text = cloud->GetValue("InitialOnboardingChannelID");
        if (text && *text) {
            char* end = nullptr;
            const long id = std::strtol(text, &end, 10);
            // A text without leading digits leaves the channel as it was, at first -1. For example
            // "12" and "12x" both give 12, while "x" changes nothing. The range test matters where
            // long has 64 bits: 3000000000 would not fit the 32-bit member.
            if (end != text && id >= INT32_MIN && id <= INT32_MAX) m_iOnboardingChannel = i32(id);
        }
        telemetry->SetOnboardingItems(m_iOnboardingChannel, context ? telemetry->GetContextId(context) : "");
        telemetry->PostSessionData(0, user, kOnboardingSession);
        // Released last, because the id handed to SetOnboardingItems is valid while the context is
        // held.
        if (context) telemetry->ReleaseContext(context);
    }
    // Set even without telemetry, so the state follows the onboarding itself and a later end call
    // is accepted.
    m_bOnboardingActive = true;
}

void CGameData::EndOnboardingSession() {
    if (!m_bOnboardingActive) return;
    IGameDataTelemetry* telemetry = g_pTelemetry.load();
    const u32 user = PlayerZeroUser();
    if (telemetry) {
        void* context = telemetry->CreateContext(user, kOnboardingSession);
        // Closing mirrors the start in reverse: data first, then the items, then the session
        // itself, so the data is posted while the session is still open.
        telemetry->PostSessionData(1, user, kOnboardingSession);
        telemetry->UnregisterOnboardingItems();
        if (context) telemetry->ReleaseContext(context);
        telemetry->PostSessionSet(1, user, kOnboardingSession);
    }
    m_bOnboardingActive = false;
}

void CGameData::InitGameTelemetry(STelemetryRecord& record, CGameplayData* gameplay) {
    IGameDataTelemetry* telemetry = g_pTelemetry.load();
    if (void* context = telemetry ? telemetry->CreateContext(PlayerZeroUser(), "SESSION_GAME") : nullptr) {
        // The session's two values are the gameplay record's, which the game
        // modes write: registered anywhere else they would stay empty.
        if (gameplay && gameplay->RegisterTelemetry(telemetry->GetContextId(context))) {
            gameplay->m_tSetlistType.Set("");
            gameplay->m_tOnDemandType.Set("");
        }
        telemetry->ReleaseContext(context);
    }
    // Marked even when there is no telemetry or no context: the flag says that set-up has run, not
    // that the values were registered.
    record.bInitialised = true;
}

void CGameData::Setup(i32 p1LeftyFlip, i32 p2LeftyFlip, i32 p3LeftyFlip) {
    // Stored past the ready check, since Set would drop them before the profile has loaded. The
    // fourth player's slot keeps its 0.
    m_tLeftyFlip.StoreUnchecked(p1LeftyFlip, 0);
    m_tLeftyFlip.StoreUnchecked(p2LeftyFlip, 1);
    m_tLeftyFlip.StoreUnchecked(p3LeftyFlip, 2);
    SubscribeHandlers();
}

bool CGameData::IsTouchGuitar() const { return TouchPlay::IsActive(); }
void CGameData::SetTouchGuitar(bool touch) { TouchPlay::SetActive(touch); }

void CGameData::SubscribeHandlers() {
    if (m_bHandlers) return;
    EventManager& events = EventManager::Instance();
    // Returns without setting the flag, so a later call can subscribe once the event manager is
    // up.
    if (!events.IsInitialised()) return;
    for (const SHandler& h : kHandlers) events.Subscribe(h.name, EventDelegate(this, h.fn));
    // Made before the event manager was up, the store subscribes now.
    m_pParameters->SubscribeEvents();
    m_bHandlers = true;
}

void CGameData::UnsubscribeHandlers() {
    if (!m_bHandlers) return;
    EventManager& events = EventManager::Instance();
    for (const SHandler& h : kHandlers) events.Unsubscribe(h.name, EventDelegate(this, h.fn));
    m_bHandlers = false;
}

void CGameData::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // The track manager's payload carries the song in its first word; a
    // plain integer post is the value itself. Any other payload is no song.
    u32 song;
    if (const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value))
        song = u32(begin->m_iSessionValue);
    else if (kind == kEventArgInteger)
        song = u32(value);
    else
        return;
    // The order matters: the old song must move before it is overwritten. After songs 12 and 15
    // the previous is 12 and the current 15; before the first song both are 0xFFFFFFFF.
    m_uPreviousSong = m_uCurrentSong;
    m_uCurrentSong = song;
}

void CGameData::OnChannelChange(u32, u32 kind, u32, uptr value) {
    if (const auto* change = PayloadAs<CEventDataChannelChange>(kind, value))
        m_uChannelChangeTarget = u8(change->m_iChannel);
}

void CGameData::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    IChannelScheduleFeature* schedule = IChannelScheduleFeature::Find();
    u32 channel = 0;
    if (!schedule || !schedule->GetCurrentChannel(channel)) return;
    const IChannelScheduleFeature::SItem* item = schedule->FindChannel(channel);
    // A channel equal to the stored one is skipped because each store marks the savers' flags,
    // which would cause a save with nothing new in it. Items marked as not to be remembered leave
    // the last channel in place.
    if (!item || item->bDoNotRemember || channel == m_tChannel.Get()) return;
    m_tChannel.Set(channel);
}

void CGameData::OnVideoLodQualityChanged(u32, u32, u32, uptr) {
    CVideoLod* lod = CVideoLod::Find();
    if (!lod) return;
    const i32 level = lod->GetCurrentLevel();
    // The comparison keeps an unchanged level from marking the record changed.
    if (level != m_tVideoQuality.Get()) m_tVideoQuality.Set(level);
}

void CGameData::OnTransitionBlurStateChanged(u32, u32 kind, u32, uptr value) {
    const auto* state = PayloadAs<CEventDataVideoTransitionChangeBlurState>(kind, value);
    if (!state) return;
    const u32 before = m_uBlurBits;
    // Each bit is one reason for the blur. Commands go out when the first reason appears and the
    // last one goes: setting 4 takes 0 to 4 and sends 9, adding 2 gives 6 and sends nothing,
    // clearing 4 leaves 2, and clearing 2 gives 0 and sends 10.
    m_uBlurBits = state->m_uState ? (before | state->m_uValue) : (before & ~state->m_uValue);
    u32 command = 0;
    if (before == 0 && m_uBlurBits != 0) command = 9;
    if (before != 0 && m_uBlurBits == 0) command = 10;
    if (!command) return;
    // The set list's component queues transition commands from this payload.
    CEventDataVideoTransition transition;
    transition.m_uTransition = command;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_VIDEO_TRANSITION_COMMANDED"), SEventArg::Payload(&transition));
}

void CGameData::OnRivalsArenaStarted(u32, u32, u32, uptr) { m_bRivalsArena = true; }
void CGameData::OnRivalsArenaStopped(u32, u32, u32, uptr) { m_bRivalsArena = false; }

bool CGameData::IsAnyBLEGuitarAttached() { return GuitarAttached(); }

// Going back to not ready keeps the stored values but makes checked reads give 0 again. The
// dynamic difficulty, volume, latency and onboarding save-point records are not switched here.
void CGameData::SetProfileReady(bool ready) {
    m_tLeftyFlip.SetReady(ready);
    m_tEula.tAcceptedVersion.SetReady(ready);
    m_tOnboarding.tDone.SetReady(ready);
    m_tVocals.SetReady(ready);
    m_tChannel.SetReady(ready);
    m_tVideoQuality.SetReady(ready);
    m_tRivals.SetReady(ready);
    m_tMainMenuStep.tDone.SetReady(ready);
    m_tAutoCalibration.SetReady(ready);
    m_tDynamicRange.SetReady(ready);
    m_tScreenGamma.SetReady(ready);
    m_tSpeakers.SetReady(ready);
    // Must follow the rivals record's SetReady above, or Set would refuse the kept choice. The
    // pending flag is cleared so that a later profile does not receive it again.
    if (ready && m_bRivalsPending) {
        m_tRivals.Set(m_uRivalsPending);
        m_bRivalsPending = false;
    }
}

i32 CGameData::IsLeftyFlip(u32 player) const { return m_tLeftyFlip.Get(player); }

i32 CGameData::IsLeftyFlipActive(u32 player) const { return GuitarAttached() ? IsLeftyFlip(player) : 0; }

CRootPort* CGameData::GetPlayerRecord(CUserPorts* ports, u32 player, i32 primaryUser) const {
    if (!ports) return nullptr;
    i32 user = g_hooks.pUserOfPlayer ? g_hooks.pUserOfPlayer(player) : -1;
    // The fallback serves player 0 alone; any other player without a user gets null. With -1 as
    // the primary user, player 0 gets null too.
    if (user == -1 && player == 0) user = primaryUser;
    if (user == -1) return nullptr;
    return ports->GetUserPort(u32(user));
}

void CGameData::ApplyLeftyFlip(CUserPorts* ports, i32 primaryUser) {
    const i32 lefty = IsLeftyFlip(0);
    CRootPort* port = GetPlayerRecord(ports, 0, primaryUser);
    if (!port) return;
    // The first guitar found on the port receives the setting and the search ends there. Before
    // the profile is ready the setting reads 0, so the guitar is set to not flipped.
    for (CPeripheral* p : port->GetPeripherals())
        if (auto* guitar = dynamic_cast<CGuitarTemplate*>(p)) {
            guitar->SetLeftyFlip(lefty ? 1 : 0);
            return;
        }
}

void CGameData::SetRivalsOptIn(i32 value) {
    // Given before the profile has loaded, the choice is kept for it.
    if (!m_tRivals.Set(value ? 1 : 0)) {
        m_bRivalsPending = true;
        m_uRivalsPending = value ? 1 : 0;
    }
    // The event carries the caller's value as it came, while the record holds 0 or 1: an argument
    // of 5 is stored as 1 and posted as 5.
    Post("EVENT_RIVALS_OPT_IN_SET", uptr(u32(value)));
}

void CGameData::SetVideosOff(bool off) {
    m_bVideosOff = off;
    VideoSettings::SetVideosOff(off);
}

bool CGameData::AreVideosEnabled() const {
    const CGameConfig* config = GameConfig::Get();
    // Either switch is enough to turn videos off, and the configuration's cannot be overridden by
    // SetVideosOff(false).
    if (config && config->DisableVideos) return false;
    return !m_bVideosOff;
}

void CGameData::SetDynamicDifficulty(i32 enabled, u32 player) {
    // This record is not tied to the profile, so it is written and read without the ready check.
    // An index of 4 or more stores nothing, but the event below is still posted.
    m_tDynamicDifficulty.StoreUnchecked(enabled, player);
    // The difficulty component finds the player by the payload's index.
    CEventDataPlayer payload(i32(player), nullptr);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(enabled == 1 ? "EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED"
                                            : "EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED"),
                    SEventArg::Payload(&payload));
}

void CGameData::SetBlockBits(u32 mode, u32 bits, u32 index) {
    if (index >= kBlockMasks) return;
    // Other bits of the mask are untouched: from 1, mode 1 with bits 6 gives 7, and then mode 0
    // with bits 2 gives 5.
    if (mode == 1)
        m_aBlockMasks[index] |= bits;
    else
        m_aBlockMasks[index] &= ~bits;
}

// --- onboarding and the end-user agreement

bool COnboardingProgress::IsComplete(const SOnboardingProgress& record) {
    // With live onboarding off there is nothing to complete, so the answer is yes before the
    // record is even looked at.
    if (!LiveOnboarding()) return true;
    if (!record.tDone.IsReady()) return false;
    // The slot follows the controller attached now: 0 for a guitar, 1 for touch. Attaching a
    // guitar after finishing the touch part can therefore turn the answer back to false.
    return record.tDone.Get(GuitarAttached() ? 0 : 1) != 0;
}

bool COnboardingProgress::IsTouchComplete(const SOnboardingProgress& record) {
    return !LiveOnboarding() || record.tDone.Get(1) != 0;
}

bool COnboardingProgress::IsStepComplete(const SOnboardingStep& step) {
    return !LiveOnboarding() || step.tDone.Get() != 0;
}

void COnboardingProgress::OnOnboardingAchievementComplete(SOnboardingProgress& record) {
    Post("EVENT_ACHIEVEMENT_DATA_UPDATED_ON_BOARDING_COMPLETE", 0);
    // The event above goes out even when this store is refused because the record is not ready.
    record.tDone.Set(1, GuitarAttached() ? 0 : 1);
}

void COnboardingProgress::MarkTouchComplete(SOnboardingProgress& record) { record.tDone.Set(1, 1); }
void COnboardingProgress::MarkComplete(SOnboardingProgress& record) { record.tDone.Set(1, GuitarAttached() ? 0 : 1); }
void COnboardingProgress::MarkStepComplete(SOnboardingStep& step) { step.tDone.Set(1); }
void COnboardingProgress::MarkAllComplete(SOnboardingProgress& record) {
    record.tDone.Set(1, 0);
    record.tDone.Set(1, 1);
}

bool IsEulaAccepted(const SEulaRecord& record) {
    const i32 accepted = record.tAcceptedVersion.Get();
    const CGameConfig* config = GameConfig::Get();
    const i32 required = config ? config->EULAVersion : 0;
    // An outdated acceptance is stored negated, and the first test rejects it whatever the
    // required version is. With 3 required, 3 and 4 pass while 2 and -3 do not. Without a
    // configuration, 0 is enough.
    return accepted >= 0 && accepted >= required;
}

void SetEulaAcceptedVersion(SEulaRecord& record, i32 version) { record.tAcceptedVersion.Set(version); }

// --- records

CGameRecordList::~CGameRecordList() {
    // The list owns its records, so a pointer obtained from Get is valid no longer than the list.
    for (u32 i = 0; i < m_uCount; ++i) delete m_apRecords[i];
}

bool CGameRecordList::Add(CGameRecordBlock* record) {
    if (!record) return false;
    // With three records held, a fourth is destroyed here, so the caller must not touch its
    // pointer after a false result.
    if (m_uCount >= kCapacity) {
        delete record;
        return false;
    }
    m_apRecords[m_uCount++] = record;
    return true;
}
