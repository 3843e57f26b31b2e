#include "game/session/game_mode_qb.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/event_sequence.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/services/game_transitions.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "platform/flash/flash_kit.h"
#include "render/fade/screen_fade.h"
#include "storage/cache/cache_device.h"
#include "video/video_lod.h"

#include <atomic>
#include <cstring>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
namespace {
IGameModeServices g_quietServices;
std::atomic<IGameModeServices*> g_pServices{nullptr};
std::atomic<IGameDialogQueue*> g_pDialogQueue{nullptr};

constexpr const char* kRebootRequested = "EVENT_GAMEMODE_REBOOT_REQUESTED";
constexpr const char* kModeStarted = "EVENT_GAMEMODE_QB_STARTED";
constexpr const char* kCustomGuitar = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

void PostPayload(const char* name, IObject* payload, u32 kind) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, kind));
}

const f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The suspend record's counter is shared with the shell's suspend wait.
void AtomicAdd(u32* counter, i32 delta) {
    if (!counter) return;
    std::atomic_ref<u32>(*counter).fetch_add(static_cast<u32>(delta), std::memory_order_acq_rel);
}
}  // namespace

IGameModeServices& IGameModeServices::Current() {
    IGameModeServices* s = g_pServices.load(std::memory_order_acquire);
    return s ? *s : g_quietServices;
}
void IGameModeServices::Install(IGameModeServices* services) { g_pServices.store(services, std::memory_order_release); }

void IGameModeServices::ShowSaveSpinner(u32 reason) {
    if (CGame* game = CGame::GetInstance()) game->ShowSaveIndicator(reason);
}

void IGameModeServices::OpenGuide(u32 withFade) {
    if (CGame* game = CGame::GetInstance()) game->OpenGuide(withFade != 0);
}

void IGameModeServices::ApplyChannelMovieOperation() {
    CGame* game = CGame::GetInstance();
    IGameUI* ui = game ? game->GetGameUI() : nullptr;
    if (!ui || !ui->GetMovieId("QBTV")) return;
    if (FlashKit::Movie* movie = ui->GetMovie("QBTV")) movie->ForceCollectGarbage(FlashKit::Movie::kGC_Full);
}

void IGameModeServices::ReturnToFrontEnd() {
    if (CGame* game = CGame::GetInstance()) game->ReturnToFrontEnd();
}

void IGameModeServices::TouchCacheDevice() {
    CGame* game = CGame::GetInstance();
    if (!game) return;
    Pointer<CCacheStorageDevice> device;
    game->GetCacheDevice(device);
}

bool IGameModeServices::IsGameCenterSignInAllowed() { return ::IsGameCenterSignInAllowed(); }

bool IGameModeServices::IsValidHandle(u32 handle) { return UserProfileRegistry::Get().IsValidHandle(handle); }

bool IGameModeServices::IsMovieLoaded(const char* movie) {
    CGame* game = CGame::GetInstance();
    IGameUI* ui = game ? game->GetGameUI() : nullptr;
    return ui && movie && ui->IsMovieLoaded(movie);
}

IGameDialogQueue* IGameDialogQueue::Get() { return g_pDialogQueue.load(std::memory_order_acquire); }
void IGameDialogQueue::Install(IGameDialogQueue* queue) { g_pDialogQueue.store(queue, std::memory_order_release); }

CGameModeQB::CGameModeQB() = default;

// CGameModeToBeDeleted registers with the play-and-flow unit (game/types/play_flow_unit.cpp).
CGameModeToBeDeleted::CGameModeToBeDeleted() { m_attributes.m_name.Assign("ToBeDeleted"); }

void CGameModeToBeDeleted::Shutdown() {
    CGame* game = CGame::GetInstance();
    if (IGameUI* ui = game ? game->GetGameUI() : nullptr) {
        IGameModeServices& services = IGameModeServices::Current();
        for (const char* movie : {"FrontEnd", "Onboarding"})
            if (services.IsMovieLoaded(movie)) ui->UnloadMovie(movie);
    }
    CGameModeQB::Shutdown();
}

CGameModeQB::~CGameModeQB() {
    SubscribeRestart(false);
    ChannelUnsubscribe();
    ReleaseSuspendRecord();
}

void CGameModeQB::ChannelUnsubscribe() {
    if (m_bChannelSubscribed && EventsReady()) {
        EventManager& e = EventManager::Instance();
        e.Unsubscribe("EVENT_GAME_SUSPENDED", EventDelegate(this, &CGameModeQB::OnGameSuspended));
        e.Unsubscribe("EVENT_GAME_RESUMING", EventDelegate(this, &CGameModeQB::OnGameResuming));
        e.Unsubscribe("EVENT_GAME_RESUMED", EventDelegate(this, &CGameModeQB::OnGameResumed));
        e.Unsubscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_REMOVED",
                      EventDelegate(this, &CGameModeQB::OnCacheDeviceRemoved));
        e.Unsubscribe("EVENT_PLAYABLE_SONG_ENDED", EventDelegate(this, &CGameModeQB::OnPlayableSongEnded));
    }
    m_bChannelSubscribed = false;
}

void CGameModeQB::SubscribeRestart(bool on) {
    if (on == m_bRestartSubscribed || !EventsReady()) return;
    // A virtual member: a derived mode's restart is the one called.
    const EventDelegate d(this, &CGameModeQB::OnRebootRequested);
    if (on)
        EventManager::Instance().Subscribe(kRebootRequested, d);
    else
        EventManager::Instance().Unsubscribe(kRebootRequested, d);
    m_bRestartSubscribed = on;
}

void CGameModeQB::PrepareLoad() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (auto* lod = registry ? dynamic_cast<CVideoLod*>(registry->GetFeature(CVideoLod::kKey)) : nullptr)
        lod->GetTracker().Reset();
}

void CGameModeQB::CommonActivate() {
    if (CurrentGameType) CurrentGameType->CreateTrackData();
    SubscribeRestart(true);
    CEventDataGameModeStarted started;
    started.m_iGameMode = GetGameModeId();
    PostPayload(kModeStarted, &started, kEventArgPayload2);
    Activate();
    m_batches[1].Reset();
}

void CGameModeQB::Stop() {
    SubscribeRestart(false);
    Deactivate();
}

// Pause takes the base's pause slot (the pass of the third hooks) and
// Resume its resume slot (the pass of the second hooks).
void CGameModeQB::Pause() {
    SubscribeRestart(false);
    SecondGameponentPass();
}

void CGameModeQB::Resume() {
    SubscribeRestart(true);
    FirstGameponentPass();
}

u32 CGameModeQB::IsUnloaded() { return IsIdle() && IGameModeServices::Current().IsHUDIdle() ? 1u : 0u; }

void CGameModeQB::OnRebootRequested(u32, u32, u32, uptr) {
    CGame* game = CGame::GetInstance();
    if (!game) return;
    CGameModeQB* clone = Clone();
    game->FlagGameModesForDestroy(0);
    game->AddGameMode(clone);
}

void CGameModeQB::RequestCustomGuitars(bool flag) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    CGameConfig* config = GameConfig::Get();
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    const u32 count = players->GetRoleCount(kRoleGuitar);
    for (u32 i = 0; i < count; ++i) {
        const u32 slot = list[i];
        // The first place of the slot in the list.
        u32 position = i;
        for (u32 j = 0; j < i; ++j)
            if (list[j] == slot) {
                position = j;
                break;
            }
        if (position > 1) continue;
        CFixedString<kGuitarNameCapacity> name("HWLPrimary");
        if (config) name.Assign(config->GetHUDGuitarName(position));
        CEventDataCustomGuitar request;
        request.m_iPlayerIndex = static_cast<i32>(slot);
        request.m_pPlayer = nullptr;
        request.m_iGuitarIndex = static_cast<i32>(position);
        request.m_pszGuitarName.Assign(name.c_str());
        request.m_iGuitarID = -1;
        request.m_bEquipped = flag;
        PostPayload(kCustomGuitar, &request, kEventArgPayload);
    }
}

// ---- channel modes ----

void CGameModeQB::ChannelSubscribe() {
    if (m_bChannelSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    e.Subscribe("EVENT_GAME_SUSPENDED", EventDelegate(this, &CGameModeQB::OnGameSuspended));
    e.Subscribe("EVENT_GAME_RESUMING", EventDelegate(this, &CGameModeQB::OnGameResuming));
    e.Subscribe("EVENT_GAME_RESUMED", EventDelegate(this, &CGameModeQB::OnGameResumed));
    e.Subscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_REMOVED", EventDelegate(this, &CGameModeQB::OnCacheDeviceRemoved));
    e.Subscribe("EVENT_PLAYABLE_SONG_ENDED", EventDelegate(this, &CGameModeQB::OnPlayableSongEnded));
    m_bChannelSubscribed = true;
}

void CGameModeQB::ChannelUpdateLoading() {
    // The base step by name: a channel mode's own loading step is this one.
    CGameModeBase::UpdateLoad();
    if (IGameModeServices::Current().IsPlatformSignedIn()) return;
    // Offline while loading: the loads are given up.
    for (auto& b : m_batches)
        if (b && b->GetState() == CAssetManager::STATE_SUBMITTED) b->Cancel();
}

void CGameModeQB::ChannelDeactivate() {
    ChannelUnsubscribe();
    IGameModeServices& s = IGameModeServices::Current();
    s.FinishPurchaseFlow();
    s.TouchCacheDevice();
    SubscribeRestart(false);
    Deactivate();
}

void CGameModeQB::ReleaseSuspendRecord() {
    if (!m_channel.suspendRecord) return;
    AtomicAdd(m_channel.suspendRecord, -1);
    m_channel.suspendRecord = nullptr;
}

void CGameModeQB::OnGameSuspended(u32, u32 kind, u32, uptr value) {
    if (kind != kEventArgWord || !value) return;
    CScopedLock guard(m_channelLock);
    // A second suspension before the first was armed: the first record is
    // given back with its count, or the shell would wait on it for ever.
    if (m_channel.suspendRecord && m_channel.suspendRecord != reinterpret_cast<u32*>(value)) ReleaseSuspendRecord();
    // The same record is held once; but the shell zeroes its record before
    // each suspension, so a zero count is a new wait that needs our hold,
    // or the arming's decrement would wrap it.
    if (m_channel.suspendRecord == reinterpret_cast<u32*>(value) &&
        std::atomic_ref<u32>(*m_channel.suspendRecord).load(std::memory_order_acquire) != 0)
        return;
    m_channel.suspendRecord = reinterpret_cast<u32*>(value);
    AtomicAdd(m_channel.suspendRecord, 1);
    m_channel.suspended = 1;
}

void CGameModeQB::OnGameResuming(u32, u32, u32, uptr) {
    CScopedLock guard(m_channelLock);
    if (m_channel.resumePending) m_channel.resuming = 1;
}

void CGameModeQB::OnGameResumed(u32, u32, u32, uptr) {
    CScopedLock guard(m_channelLock);
    if (!m_channel.resumePending) return;
    m_channel.resumed = 1;
    m_channel.resumePending = 0;
}

void CGameModeQB::OnCacheDeviceRemoved(u32, u32, u32, uptr) {}

void CGameModeQB::OnPlayableSongEnded(u32, u32, u32, uptr) {
    IGameModeServices::Current().ApplyChannelMovieOperation();
}

void CGameModeQB::ChannelUpdate(f32 step) {
    Update(step);
    IGameModeServices& s = IGameModeServices::Current();
    CScreenFade* fade = CScreenFade::GetInstance();
    // The flags are taken under the lock and acted on outside it.
    bool resuming = false, resumed = false;
    {
        CScopedLock guard(m_channelLock);
        if (m_channel.resuming) {
            resuming = true;
            m_channel.resuming = 0;
        } else if (m_channel.resumed) {
            resumed = true;
            m_channel.resumed = 0;
        }
    }
    if (resuming) {
        if (fade && fade->GetAlpha() < 0.99f) fade->FadeOut(0.0f, kBlack, 0.0f, false);
        s.ShowSaveSpinner(1);
    } else if (resumed && s.IsValidHandle(m_channel.primaryUser)) {
        if (IGameDialogQueue* q = IGameDialogQueue::Get()) {
            SSessionDialog d;
            d.title.Assign("STR_QBTV_ONRESUME_TITLE");
            d.message.Assign("STR_QBTV_ONRESUME_MESSAGE");
            d.AddOption(1);
            d.defaultOption = 1;
            d.priority = 102;
            d.owner = 0;
            q->Show(d);
        }
        s.OpenGuide(0);
    }
    // The resume is armed once the screen is black, fading or not: an
    // instant fade has ended before the next frame looks, and starting it
    // again whenever none runs would never arm.
    CScopedLock guard(m_channelLock);
    if (m_channel.suspended) {
        if (!fade) {
            // Nothing to black out: arm the resume at once.
            ReleaseSuspendRecord();
            m_channel.suspended = 0;
            m_channel.resumePending = 1;
        } else if (!fade->IsFading() && fade->GetAlpha() < 0.99f) {
            fade->FadeOut(0.0f, kBlack, 0.0f, false);
        } else if (fade->GetAlpha() >= 0.99f) {
            ReleaseSuspendRecord();
            m_channel.suspended = 0;
            m_channel.resumePending = 1;
        }
    }
}

void CGameModeQB::CreateRewardEventSequencer() {
    // The kill switch speaks through the session hooks; without them the
    // service counts as unavailable.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    if (!hooks || !hooks->IsServiceAvailable(kRewardPrioritisationService)) return;
    AddGameponent(new CGameponentRewardEventSequencer());
}

// ---- idle state ----

// The modes' loads add it the one way: mapped once in the machine (and
// listed when it lists its names), kept in the mode's state list each time.
CGameModeStateIdle* CGameModeStateIdle::Create(CGameModeBase* mode) {
    return mode ? GameModeGameponents::AddState(*mode) : nullptr;
}
