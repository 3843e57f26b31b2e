#include "game/game.h"
#include "game/rules/hud_access.h"
#include "game/rules/send_distribution.h"
#include "game/rules/vip_status.h"
#include "game/game_render.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/resource/resource_registry.h"
#include "core/thread/thread.h"
#include "core/time/ticks.h"
#include "core/user/user_profile_registry.h"
#include "core/device/device.h"
#include "audio/game_audio.h"
#include "game/config/hud_settings_config.h"
#include "game/config/online_service_config.h"
#include "game/config/score_config.h"
#include "game/config/track_listing.h"
#include "game/config/game_config.h"
#include "game/config/game_type_requirements.h"
#include "game/config/setlists.h"
#include "game/services/config_download.h"
#include "game/services/festival_access.h"
#include "game/stage/song_session_hosts.h"
#include "game/setlist/setlist_populator.h"
#include "game/config/config_overrides.h"
#include "video/video_settings.h"
#include "game/game_host.h"
#include "game/payload/track_payloads.h"
#include "game/front/in_game_panels.h"
#include "game/front/channel_panels_host.h"
#include "game/front/player_card_data.h"
#include "game/front/player_setup.h"
#include "game/front/rivals_arena_listener.h"
#include "audio/game_audio.h"
#include "render/system/swap_chain.h"
#include "storage/localisation.h"
#include "video/media_player.h"
#include "game/services/cache_script.h"
#include "game/services/game_data.h"
#include "game/services/game_telemetry_builders.h"
#include "game/services/game_language.h"
#include "game/services/game_features.h"
#include "game/services/game_storage.h"
#include "game/services/progression_stores.h"
#include "game/rules/inventory.h"
#include "game/services/stream_cache_policy.h"
#include "game/services/game_transitions.h"
#include "game/game_ports.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/util/game_utils.h"
#include "render/fade/screen_fade.h"
#include "render/font/bitmap_font.h"
#include "render/layer/render_layer.h"
#include "render/particle/particle_manager.h"
#include "render/pass/frame_pass.h"
#include "render/render_device.h"
#include "render/scene/scene_layer.h"
#include "render/sprite/screen_quad.h"
#include "render/system/render_system.h"
#include "storage/fs/file_stream.h"
#include "storage/fs/file_system_manager.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<u32> g_uFrameLimit{0};
std::atomic<bool> g_bEndRequested{false};
std::atomic<CGame*> g_pInstance{nullptr};
IGameHost* g_pHost = nullptr;
IGameSessionHooks* g_pHooks = nullptr;
IFrontEndHost* g_pFrontEnd = nullptr;
// Game-wide: the content-kind table and the calibration record.
u32* g_puContentKinds = nullptr;
CCalibrationValues* g_pCalibration = nullptr;
// The calibration values are made on first use by whichever caller comes first.
std::mutex g_calibrationLock;
std::mutex g_singletonLock;
char g_szDataVersion[12] = {};
bool g_bDataVersionListed = false;

const char* const kAwardIds[] = {
    "STR_AWARD_FEST_VADODODUD",       "STR_AWARD_FEST_OURPASTSCOLLIDE", "STR_AWARD_FEST_BLACKOUTCONSP",
    "STR_AWARD_FEST_PORTLANDCLOUDORC", "STR_AWARD_FEST_THEJEPHSONHANGO", "STR_AWARD_FEST_BROKENTIDE",
    "STR_AWARD_FEST_BEHINDTHESCENES",  "STR_AWARD_FEST_DEZUDEDOVUZU",   "STR_AWARD_FEST_YEARBOOKGHOSTS",
    "STR_AWARD_FEST_QUANTUMFREQS",     "STR_AWARD_FEST_THEOUTOUTS",     "STR_AWARD_FEST_VIVIDSCREAMS",
    "STR_AWARD_FEST_FIGHTHOUND",       "STR_AWARD_FEST_SUPERGROUP",     "STR_AWARD_FEST_PORTLANDCLOUDOR",
    "ACHIEVE_DESC_ILIKETOWATCH",       "ACHIEVE_COMPLETE_ILIKETOWATCH"};

CRenderLayerManager* Layers() {
    CFramePass* pass = CFramePass::Get();
    return pass ? pass->GetLayerManager() : nullptr;
}

Pointer<CTexture> Target(const char* name) {
    CRenderSystem* rs = CRenderSystem::Get();
    return rs ? rs->FindRenderTarget(name) : Pointer<CTexture>();
}

IFlashManager* Flash() { return g_pHost ? g_pHost->GetFlashManager() : nullptr; }
IHUDSystem* Hud() { return g_pHost ? g_pHost->GetHUDSystem() : nullptr; }

void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}
}  // namespace

namespace GameHost {
IGameHost* Get() { return g_pHost; }
void Set(IGameHost* host) { g_pHost = host; }
IGameSessionHooks* GetSessionHooks() { return g_pHooks; }
bool IsAnyBLEGuitarAttached() { return g_pHooks && g_pHooks->IsAnyBLEGuitarAttached(); }
void SetSessionHooks(IGameSessionHooks* hooks) { g_pHooks = hooks; }
IFrontEndHost* GetFrontEnd() { return g_pFrontEnd; }
void SetFrontEnd(IFrontEndHost* frontEnd) { g_pFrontEnd = frontEnd; }
}  // namespace GameHost

ENGINE_REGISTER_TYPE(CGame, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

const char* SGameStringTable::Lookup(const char* id) const {
    if (showIdsRaw || !id || !CLocalisation::Exists()) return id;
    // A copy per thread: the loading thread replaces tables meanwhile.
    thread_local std::string buffer;
    return CLocalisation::Get().TranslateInto(id, buffer);
}

CCalibrationValues::CCalibrationValues() : limits{FLT_MAX, FLT_MAX} {}

void CCalibrationValues::Reset() {
    inputLag = videoLatency = vocalsCalibration = 0.0f;
    limits[0] = limits[1] = FLT_MAX;
}

CCalibrationValues& CCalibrationValues::Get() {
    std::lock_guard<std::mutex> guard(g_calibrationLock);
    if (!g_pCalibration) g_pCalibration = new CCalibrationValues();
    return *g_pCalibration;
}

const char* CGame::Translate(const char* id) {
    if (m_pStringTable && m_pStringTable->showIdsRaw) return id;
    return m_pLanguage ? m_pLanguage->Translate(id) : m_pStringTable ? m_pStringTable->Lookup(id) : id;
}

const u32* CGame::GetContentKindTable() { return g_puContentKinds; }
CCalibrationValues* CGame::GetCalibrationRecord() {
    std::lock_guard<std::mutex> guard(g_calibrationLock);
    return g_pCalibration;
}

void CGame::RequestUIOrientation() {
    CRenderSystem* rs = CRenderSystem::Get();
    CRenderSwapChain* chain = rs ? rs->GetPrimarySwapChain() : nullptr;
    if (!chain) return;
    chain->RequestOrientation(4, 4);
    ++m_uOrientationRequests;
}

namespace {
bool IsPhoneIdiom() {
    const SPlatformShell& shell = Platform::GetShell();
    return (shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0) == 0;
}
void QueueOrientation(u32 a, u32 b) {
    CRenderSystem* rs = CRenderSystem::Get();
    if (CRenderSwapChain* chain = rs ? rs->GetPrimarySwapChain() : nullptr) chain->RequestOrientation(a, b);
}
}  // namespace

void CGame::RequestMenuOrientation() {
    if (!IsPhoneIdiom()) return;
    m_bMenuOrientation = 1;
    QueueOrientation(4, 4);
}

void CGame::ReleaseMenuOrientation() {
    if (!IsPhoneIdiom()) return;
    m_bMenuOrientation = 0;
    QueueOrientation(3, 0);
}

// The game object's side of its transitions; the layers above answer for
// the channel guide, the front end and its movies when they are installed.
class CGameTransitionHost final : public IGameTransitionHost {
public:
    explicit CGameTransitionHost(CGame* game) : m_pGame(game) {}
    i32 GetGameState() override { return m_pGame->GetGameState(); }
    i32 GetPendingGameState() override { return m_pGame->GetBootTarget(); }
    void DeactivatePlayers() override {
        if (CGamePlayers* players = CGamePlayers::Get()) players->DeactivateAllPlayers();
    }
    void ApplyGameStateChange() override {
        m_pGame->TakeTransitionRequest();
        m_pGame->UpdateGameState();
    }
    void ActivateGuideMenu() override {
        if (IGameTransitionOwners* owners = IGameTransitionOwners::Get()) owners->ActivateGuideMenu();
    }
    i32 GetGuideState() override {
        IGameTransitionOwners* owners = IGameTransitionOwners::Get();
        return owners ? owners->GetGuideState() : m_iGuideState;
    }
    void SetGuideState(i32 state) override { m_iGuideState = state; }
    void ShowChannelGuide() override {
        if (IGameTransitionOwners* owners = IGameTransitionOwners::Get()) owners->ShowChannelGuide();
    }
    bool IsConcertMode() override { return IsViredArozazGameType(); }
    void PauseForChannel() override {}
    void ReturnToStart() override { m_pGame->ReturnToStart(); }
    // The transitions ask for a reset only to restart after a screen change.
    void RequestReset(u32 reason) override { m_pGame->RequestScreenChangeRestart(reason); }
    bool IsAccountChanged() override { return false; }
    u32 GetFrontEndState() override {
        IGameTransitionOwners* owners = IGameTransitionOwners::Get();
        return owners ? owners->GetFrontEndState() : 0;
    }
    void HidePreFrontEndSplash() override {
        if (IGameTransitionOwners* owners = IGameTransitionOwners::Get()) owners->HidePreFrontEndSplash();
    }
    u32 GetFirstBoot() override { return m_uFirstBoot; }
    void SetFirstBoot(u32 word) override { m_uFirstBoot = word; }

private:
    CGame* m_pGame;
    i32 m_iGuideState = 0;
    u32 m_uFirstBoot = 1;
};

void CGame::SetMainMenuFirstBoot(u32 word) {
    if (m_pTransitionHost) m_pTransitionHost->SetFirstBoot(word);
}

u32 CGame::GetMainMenuFirstBoot() const { return m_pTransitionHost ? m_pTransitionHost->GetFirstBoot() : 1; }

void CGame::OpenGuide(bool withFade) {
    if (m_pTransitions) m_pTransitions->OpenGuide(withFade);
}

void CGame::StartFadeToBlack() {
    if (m_pTransitions) m_pTransitions->StartFadeToBlack();
}

void CGame::RecordEulaAccepted(u32 version) {
    if (m_pGameData) SetEulaAcceptedVersion(m_pGameData->EulaRecord(), version > 0x7FFFFFFFu ? 0x7FFFFFFF : i32(version));
}

void CGame::MarkOnboardingComplete() {
    if (m_pGameData) COnboardingProgress::MarkAllComplete(m_pGameData->OnboardingRecord());
}

const CLiveSetlist* CGame::FindSetlist(const char* name) const {
    return m_pSetlists && name ? m_pSetlists->FindSetlist(name) : nullptr;
}

void CGame::ShowSaveIndicator(u32 reasons) {
    if (m_pTransitions) m_pTransitions->ShowSaveIndicator(reasons);
}

void CGame::TakeTransitionRequest() {
    if (!m_pTransitions || m_pTransitions->GetRequestedState() == CGameTransitions::kNoState) return;
    SetBootTarget(m_pTransitions->GetRequestedState(), m_pTransitions->IsRequestForced() ? 1 : 0);
    m_pTransitions->ClearRequest();
}

CGame::CGame() : m_r(new SGameRender()), m_fLowestFps(FLT_MAX), m_fHighestFps(-FLT_MAX) {
    for (const char* id : kAwardIds)
        if (m_uAwardIds < kMaxAwardIds) m_aAwardIds[m_uAwardIds++].Assign(id);
    m_uLastTick = Time::GetTicks();
    m_languageCode.Assign(Language::ToCode(5));
    m_tServices.SetHost(&m_tServicesHost);
    m_pSongHosts = new CSongSessionHosts();
    m_pCachePolicy = new CGameStreamCachePolicy();
    CStartOffsetRequest::Install(&m_startOffset);
    m_pTelemetryBuilders = IGameTelemetryBuilders::Make(*this);
}

CGame::~CGame() {
    // A game that was booted and never shut down still gives back what it holds.
    if (g_pInstance.load() == this) Shutdown();
    for (u32 i = m_uGameModeCount; i-- > 0;) RemoveGameMode(i);
    // Its sessions close while the cache statistics it reads still stand.
    delete m_pTelemetryBuilders;
    m_pTelemetryBuilders = nullptr;
    delete m_pSongHosts;
    m_pSongHosts = nullptr;
    delete m_pCachePolicy;
    m_pCachePolicy = nullptr;
    if (CStartOffsetRequest::Current() == &m_startOffset) CStartOffsetRequest::Install(nullptr);
    DeleteGameUI();
    delete m_pFonts;
    delete m_pPanels;
    delete m_pPlayerCards;
    if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->Destroy();
    delete m_pRivalsArena;
    CPlayerSetupState::SetCreator(nullptr);
    delete m_pPlayerSetup;
    delete m_pStringTable;
    if (CConcertSetlistPopulator::GetSetlistTable() == m_pSetlists) CConcertSetlistPopulator::SetSetlistTable(nullptr);
    delete m_pSetlists;
    delete m_pRequirements;
    delete m_pLanguage;
    GameUserPorts::Destroy(m_pUserPorts);
    delete m_r;
}

CRenderLayer* CGame::GetFlashLayer(u32 i) const { return i < 3 ? m_r->flashLayers[i].Get() : nullptr; }

void CGame::SubscribeRivalsArena() {
    if (!m_pRivalsArena) m_pRivalsArena = new CRivalsArenaListener();
    m_pRivalsArena->SubscribeArena();
}

void CGame::SubscribeRivalsPlayerEvents() {
    if (!m_pRivalsArena) m_pRivalsArena = new CRivalsArenaListener();
    m_pRivalsArena->SubscribePlayerEvents();
}

CGame* CGame::GetInstance() { return g_pInstance.load(std::memory_order_acquire); }
void CGame::SetInstance(CGame* game) { g_pInstance.store(game, std::memory_order_release); }

CPlayerSetupState* CGame::EnsurePlayerSetup() {
    // Its control maps live on the user ports: none without them.
    if (!m_pPlayerSetup && m_pUserPorts) {
        m_pPlayerSetup = new CPlayerSetupState(m_pUserPorts, [] {
            const CGame* game = CGame::GetInstance();
            return game ? game->GetPrimaryUser() : -1;
        });
        m_pPlayerSetup->Setup();
        // A HUD loaded before the next frame reads it already.
        m_uControllerField = m_pPlayerSetup->GetControllerField();
    }
    return m_pPlayerSetup;
}

void CGame::SetFrameLimit(u32 frames) { g_uFrameLimit.store(frames, std::memory_order_relaxed); }
u32 CGame::GetFrameLimit() { return g_uFrameLimit.load(std::memory_order_relaxed); }
void CGame::RequestEnd(bool end) { g_bEndRequested.store(end, std::memory_order_relaxed); }
bool CGame::IsEndRequested() { return g_bEndRequested.load(std::memory_order_relaxed); }

Pointer<CGame> CGame::Create() { return ResourceRegistry::Instance().Create<CGame>(nullptr); }

void CreateGameInstance(Pointer<CGame>& out) { out = CGame::Create(); }

void CGame::NoteProblem(const char* file, const char* problem) {
    Log::Print(1, "Game", "%s: %s\n", file, problem);
    if (m_pszProblemFile) return;
    m_pszProblemFile = file;
    m_pszProblem = problem;
}

bool CGame::GetStartupProblem(const char*& file, const char*& problem) const {
    if (!m_pszProblemFile) return false;
    file = m_pszProblemFile;
    problem = m_pszProblem;
    return true;
}

u32 CGame::Initialise(void* records) {
    (void)records;
    m_activeUser.Update();
    return Boot();
}

u32 CGame::UpdateActive(f32 step) {
    ++m_uActiveFrames;
    const u32 r = Update(step);
    const u32 limit = GetFrameLimit();
    if (limit != 0 && m_uActiveFrames > limit) return 0;
    if (IsEndRequested()) return 0;
    return r;
}

CRenderLayer* CGame::GetLayer(const char* name) const {
    if (!std::strcmp(name, "BackgroundClear")) return m_r->backgroundClear.Get();
    if (!std::strcmp(name, "DepthStencilClear")) return m_r->depthStencilClear.Get();
    if (!std::strcmp(name, "Compose")) return m_r->compose.Get();
    if (!std::strcmp(name, "DebugScene")) return reinterpret_cast<CRenderLayer*>(m_r->debugScene.Get());
    return nullptr;
}

// ---- boot ----

void CGame::BootStep(const char* name) {
    const u64 now = Time::GetTicks();
    if (m_uBootSteps) {
        m_aBootSteps[m_uBootSteps - 1].seconds = f64(now - m_uBootStepStart) / f64(Time::GetTicksPerSecond());
    }
    m_uBootStepStart = now;
    if (name && m_uBootSteps < kMaxBootSteps) m_aBootSteps[m_uBootSteps++] = {name, 0.0};
}

void CGame::CreateConfigurations() {
    CGameConfig* config = GameConfig::Get() ? GameConfig::Get() : GameConfig::Create();
    // The engine's game-configuration overrides (--set) stand in for a file.
    ConfigOverrides::ApplyTo(*config);
    // video/ sits below the game and cannot read its configuration.
    VideoSettings::SetDisableVideos(config->DisableVideos != 0);
    if (!m_pGameData) {
        m_pGameData = new CGameData();
        m_pGameData->Setup(config->P1LeftyFlip, config->P2LeftyFlip, config->P3LeftyFlip);
    }
    MetaGameConfig::Create();
    ScoreConfig::Create();
    StreakConfig::Create();
    LeaderboardConfig::Create();
    RadioConfig::Create();
    if (COnlineServiceConfig* online = OnlineServiceConfig::Create()) online->Load("Configs/ConfigCorvent.xml");
}

u32 CGame::Boot() {
    m_uBootSteps = 0;
    BootStep("instance");
    g_pInstance.store(this, std::memory_order_release);
    BootStep("render hook");
    Platform::RegisterRenderHook();
    BootStep("seeds");
    {
        const u64 ms = u64(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        // The game's three generators: the first differs per run, the other
        // two repeat their sequences on every boot.
        GameUtils::SeedRandom(0, u32(ms));
        GameUtils::SeedRandom(1, 75745360);
        GameUtils::SeedRandom(2, 0);
    }
    BootStep("language");
    m_languageCode.Assign(Language::ToCode(GameUtils::GetGameLanguage()));
    BootStep("user ports");
    if (!m_pUserPorts) m_pUserPorts = GameUserPorts::Create();
    // A caller asking for the player set-up before its own step gets it then.
    CPlayerSetupState::SetCreator([]() -> CPlayerSetupState* {
        CGame* game = CGame::GetInstance();
        return game ? game->EnsurePlayerSetup() : nullptr;
    });
    BootStep("asset handlers");
    if (!m_r->pngHandler && !CAssetManager::ChooseHandler("image.png")) CPngAssetHandler::Create(m_r->pngHandler, nullptr);
    if (!m_r->chartHandler && !CAssetManager::ChooseHandler("chart.xmk")) {
        CXMKAssetHandler::Create(m_r->chartHandler, nullptr);
        HeapManager* heaps = HeapManager::Instance();
        if (m_r->chartHandler && heaps) m_r->chartHandler->SetHeap(heaps->FindHeap("XMK"));
    }
    BootStep("configurations");
    CreateConfigurations();
    SetPrimaryUser(kNoPrimaryUser);
    BootStep("orientation");
    RequestUIOrientation();
    BootStep("content kinds");
    {
        std::lock_guard<std::mutex> guard(g_singletonLock);
        if (!g_puContentKinds) {
            g_puContentKinds = new u32[kContentKinds];
            for (u32 i = 0; i < kContentKinds; ++i) g_puContentKinds[i] = i < 2 ? 2 : (i == 10 ? 8 : 1);
        }
    }
    BootStep("HUD system");
    (void)Hud();
    BootStep("compose layer");
    CreateComposeLayer();
    BootStep("scene layers");
    CreateSceneLayers();
    BootStep("particles");
    if (CRenderLayerManager* layers = Layers()) {
        LoadParticleShaders();
        m_r->particles = CParticleManager::Create(nullptr, layers->GetDevice(), layers);
    }
    HUDAccess::SetParticleManager(m_r->particles.Get());
    BootStep("features");
    if (!m_pFeatures) {
        m_pFeatures = new CGameFeatures();
        SGameFeatureContext context;
        context.uPrimaryUser = u64(i64(m_iPrimaryUser));
        context.pIsGameCenterSignInAllowed = &IsGameCenterSignInAllowed;
        context.pOnOnlineProcessorReady = [] {
            if (CGame* game = CGame::GetInstance()) game->OnOnlineProcessorReady();
        };
        m_pFeatures->SetContext(context);
        m_pFeatures->Create();
    }
    // The store front, the marketplace's inventory, then the favourites.
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) {
        hooks->CreateStoreFront();
        hooks->CreateMarketplace();
    }
    CreateProgressionStores();
    // The send distributor's parameters listen to the cloud configuration
    // the features made.
    if (!m_pSendDistributor) m_pSendDistributor = new COnlineServicesDistributor();
    BootStep("game audio");
    if (CGameAudio* audio = CGameAudio::Get(); audio && !audio->IsInitialised()) audio->Initialise();
    BootStep("string table");
    if (!m_pStringTable) m_pStringTable = new SGameStringTable();
    BootStep("header status");
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->CreateHeaderStatus();
    BootStep("flash layers");
    CreateFlashLayers();
    BootStep("reset subscriptions");
    if (!m_pTransitions) {
        m_pTransitionHost = new CGameTransitionHost(this);
        m_pTransitions = new CGameTransitions();
        m_pTransitions->SetHost(m_pTransitionHost);
        m_pSaveMovie = new CFlashSaveIndicatorMovie([this]() -> FlashKit::Movie* {
            IFlashManager* flash = Flash();
            return flash && m_spinner.persistentMovie >= 0 ? flash->GetMovie(m_spinner.persistentMovie) : nullptr;
        });
        m_pTransitions->GetSaveIndicator().Bind(m_pSaveMovie);
    }
    SubscribeScreenAndResetEvents(true);
    BootStep("game UI");
    if (!LoadGameUI()) {
        NoteProblem("game UI", "the game UI file could not be loaded");
        BootStep(nullptr);
        return 0;
    }
    BootStep("media player");
    m_pMediaPlayer = CMediaPlayer::Get();
    if (m_pMediaPlayer && m_r->mediaPlayer) m_pMediaPlayer->SetLayer(m_r->mediaPlayer);
    BootStep("languages");
    if (!m_pLanguage) m_pLanguage = new CGameLanguage();
    {
        SLanguageHooks hooks;
        hooks.loadTranslations = [](const char* code, const char* region) {
            CGameTransitions::LoadTranslations(code, region);
        };
        hooks.setTranslator = [](CStringTableWrapper* table) {
            if (IFlashManager* flash = Flash()) flash->SetTranslator(table);
        };
        hooks.setFlashLanguage = [](const char* code) {
            if (IFlashManager* flash = Flash()) flash->SetLanguage(code);
        };
        m_pLanguage->InitialiseLanguageAndRegion(hooks);
    }
    BootStep("calibration");
    CCalibrationValues::Get();
    BootStep("cache script");
    // The channel-mode movie holds the cache's eviction script; the feature
    // hears when that mode starts and asks the game UI for the movie.
    if (CCacheScript* script = CCacheScript::Find()) {
        script->SetMovieFinder([this](const char* name) { return m_pGameUI ? m_pGameUI->GetMovie(name) : nullptr; });
        script->SubscribeEvents();
    }
    BootStep("storage");
    SetupStorage();
    BootStep("cache policy");
    {
        HeapManager* heaps = HeapManager::Instance();
        m_pCachePolicy->SetAllocator(heaps ? heaps->FindHeap("Temp (Hi)") : nullptr);
        // The script runs where the movies do: this thread's frame.
        m_pCachePolicy->SetScriptThread(Thread::GetCurrentId());
        m_pCachePolicy->Register();
    }
    BootStep("configuration downloads");
    if (!m_pConfigDownloads)
        m_pConfigDownloads = new CGameConfigDownloads(FileSystemManager::Get(), CEncryptionKeyStoreFeature::Find());
    BootStep("track audio key");
    // The concert stems under "/encrypted" are read with this key.
    if (CGameAudio* audio = CGameAudio::Get()) audio->RegisterTrackAudioKey(CEncryptionKeyStoreFeature::Find());
    BootStep("control maps");
    GameUserPorts::AddBootControlMaps(m_pUserPorts);
    BootStep("screen fade");
    // The player container comes with the screen fade; one made before the
    // boot stays its maker's.
    if (!CGamePlayers::Get()) {
        CGamePlayers::Create();
        m_bOwnsPlayers = true;
    }
    if (Layers() && !CScreenFade::GetInstance()) CScreenFade::CreateInstance();
    BootStep("data version");
    {
        // The text holds 11 characters: a longer file is cut, not overrun.
        CFileStream stream;
        if (stream.Open("watermark.txt", CFileStream::MODE_READ)) {
            const u64 size = stream.GetSize();
            const u32 n = u32(size < sizeof m_szDataVersion - 1 ? size : sizeof m_szDataVersion - 1);
            u64 got = 0;
            if (n) stream.Read(m_szDataVersion, n, &got);
            m_szDataVersion[got <= n ? got : 0] = 0;
            m_uDataVersion = u32(std::strtoul(m_szDataVersion, nullptr, 10));
            stream.Close();
            // The version list keeps the text, not a copy, for the process's
            // life: it gets a game-wide copy, listed once however often the
            // game boots.
            std::lock_guard<std::mutex> guard(g_singletonLock);
            std::memcpy(g_szDataVersion, m_szDataVersion, sizeof g_szDataVersion);
            if (!g_bDataVersionListed) RegisterMiddlewareVersion("Data CL", g_szDataVersion);
            g_bDataVersionListed = true;
        }
    }
    BootStep("fade targets");
    if (CRenderLayerManager* layers = Layers())
        if (CScreenFade* fade = CScreenFade::GetInstance(); fade && !fade->GetLayer())
            fade->Init(layers, m_r->sceneTarget.Get(), m_r->sceneDepth.Get());
    BootStep("track listing");
    TrackListing::Create();
    BootStep("fonts");
    if (!m_pFonts) m_pFonts = new CFontManager();
    m_pFonts->Initialise(600);
    m_pDefaultFont = m_pFonts->GetFont(9);
    BootStep("player setup");
    EnsurePlayerSetup();
    BootStep("boot target");
    SetBootTarget(STATE_INTRO, 0);
    BootStep("dialog manager");
    if (g_pHost) (void)g_pHost->GetDialogManager();
    // The front end's controller with the dialogs it shows its warning in.
    if (g_pFrontEnd) g_pFrontEnd->Initialise();
    BootStep("frame rate");
    RestartFrameRate();
    BootStep("users");
    {
        PodArray<u32> handles;
        UserProfileRegistry::Get().GetActiveUsers(handles);
        for (u32 i = 0; i < handles.Count(); ++i) AddUser(handles[i]);
    }
    BootStep("handlers");
    SubscribeHandlers(true);
    BootStep("achievements");
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->StartAchievements();
    BootStep("in-game panels");
    if (!m_pPanels) m_pPanels = new CInGamePanels();
    m_pPanels->Initialise();
    BootStep("player cards");
    if (!m_pPlayerCards) m_pPlayerCards = new CPlayerCardData();
    BootStep("channel panels");
    if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->Create();
    BootStep("complete");
    m_uBootComplete = 1;
    BootStep(nullptr);
    return 1;
}

void CGame::RestartFrameRate() {
    m_uLastTick = Time::GetTicks();
    m_dAccumulated = 0.0;
    m_uFrameCount = 0;
}

void CGame::SetupStorage() { GameStorage::Setup(FileSystemManager::Get(), m_pCachePolicy); }

u32 CGame::LoadGameUI() {
    const char* file = "UI/GameUI.xml";
    const SPlatformShell& shell = Platform::GetShell();
    const i32 idiom = shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
    if (shell.isExternalDisplayActive && shell.isExternalDisplayActive())
        file = idiom == 2 ? "UI_Console/GameUITV.xml" : "UI_Console/GameUI.xml";
    else if (idiom == 0)
        file = "UI_Phone/GameUI.xml";
    else if (idiom == 1)
        file = "UI_Tablet/GameUI.xml";
    DeleteGameUI();
    IGameUI* ui = g_pHost ? g_pHost->CreateGameUI() : nullptr;
    if (!ui) return 0;
    if (!ui->Load(file)) {
        Log::Print(1, "Game", "The game UI \"%s\" did not load\n", file);
        delete ui;
        return 0;
    }
    m_pGameUI = ui;
    ui->CreateRenderLayer();
    return 1;
}

void CGame::DeleteGameUI() {
    if (!m_pGameUI) return;
    // The spinner's member and ids go before the movies they refer to.
    m_spinner.member = FlashKit::Value();
    m_spinner.flags = 0;
    m_spinner.spinnerMovie = m_spinner.persistentMovie = -1;
    if (m_pSaveMovie) m_pSaveMovie->ForgetMember();
    for (const char* movie : {"Persistent", "Spinner", "PreFE"}) m_pGameUI->UnloadMovie(movie);
    delete m_pGameUI;
    m_pGameUI = nullptr;
}

void CGame::LoadParticleShaders() {
    if (!CAssetManager::Exists()) return;
    // The manager finds its shaders among the loaded assets when it is
    // made; without them every effect would be simulated but never drawn.
    for (u32 v = 0; v < 2; ++v) {
        const char* const names[2] = {CParticleSystemShader::kVertexFiles[v], CParticleSystemShader::kPixelFiles[v]};
        for (u32 k = 0; k < 2; ++k) {
            Pointer<CAsset> record;
            if (CAssetManager::Get()->FindAsset(names[k], true, &record) && record && record->HasData())
                m_r->particleShaders[v * 2 + k] = record;
            else
                Log::Print(1, "Game", "%s: missing from the bundle or not a shader: no particle effect is drawn\n",
                           names[k]);
        }
    }
    // The render thread's context uses what was made here.
    glFinish();
}

void CGame::CreateComposeLayer() {
    CRenderLayerManager* layers = Layers();
    if (!layers) return;
    static const char* const kSpriteShaders[4] = {"shaders/Sprite_Textured.vsl", "shaders/Sprite_Textured.psl",
                                                  "shaders/Sprite_Untextured.vsl", "shaders/Sprite_Untextured.psl"};
    if (CAssetManager::Exists())
        for (u32 i = 0; i < 4; ++i) {
            Pointer<CAsset> record;
            if (CAssetManager::Get()->FindAsset(kSpriteShaders[i], true, &record) && record && record->HasData())
                m_r->spriteShaders[i] = record;
            else
                NoteProblem(kSpriteShaders[i], "missing from the bundle or not a shader");
        }
    // The render thread's context uses what was made here.
    glFinish();
    CRenderSystem* rs = CRenderSystem::Get();
    m_r->sceneTarget = rs ? rs->FindRenderTargetByHash(HashName("Scene").Value()) : Pointer<CTexture>();
    m_r->sceneDepth = rs ? rs->FindRenderTargetByHash(HashName("SceneDepth").Value()) : Pointer<CTexture>();
    Pointer<CTexture> main = rs ? rs->FindRenderTargetByHash(HashName("Main").Value()) : Pointer<CTexture>();
    m_tLowResolution = SLowResolutionRecord();
    m_tLowResolution.bLowResolution = main && main->GetWidth() < kLowResolutionWidth;
    if (!m_r->sceneTarget || !m_r->sceneDepth) {
        // A render configuration without scene targets: the game draws
        // straight into the main ones and there is nothing to compose.
        Log::Print(2, "Game", "No \"Scene\"/\"SceneDepth\" targets: drawing into the main target\n");
        m_r->sceneTarget = main;
        m_r->sceneDepth = Target("MainDepth");
        return;
    }
    m_r->compose = layers->AddLayer("Compose", main.Get(), nullptr, LAYERCLEAR_COLOUR_ON_USE, 1,
                                    CRenderLayer::DrawCallback(this, &CGame::DrawCompose), 0);
    // The sprite pair draws the scene target: the shaders' own slot names
    // are bound beside the compose names, two entries in each provider.
    m_r->composeResources = RenderResource::Create<CDataProviderResourceArray>();
    m_r->composeSamplers = RenderResource::Create<CDataProviderSamplerArray>();
    m_r->composeSampler = RenderResource::Create<CSamplerState>();
    SSamplerDesc sampler;
    sampler.uWrapU = sampler.uWrapV = sampler.uWrapW = GL_CLAMP_TO_EDGE;
    m_r->composeSampler->Set(layers->GetDevice(), sampler);
    for (const char* name : {"diffuseMap", "Texture"}) m_r->composeResources->SetResource(name, m_r->sceneTarget.Get());
    for (const char* name : {"SAMPLER_diffuseMap", "SAMPLER_Texture"})
        m_r->composeSamplers->SetSampler(name, m_r->composeSampler.Get());
    if (!CShaderInstance::Find("shaders/Sprite_Textured.vsl", m_r->composeVertex) ||
        !CShaderInstance::Find("shaders/Sprite_Textured.psl", m_r->composePixel)) {
        NoteProblem("shaders/Sprite_Textured", "the compose shaders are missing");
        m_r->composeVertex.Reset();
        m_r->composePixel.Reset();
        return;
    }
    for (CShaderInstance* shader : {m_r->composeVertex.Get(), m_r->composePixel.Get()}) {
        shader->AddProvider(m_r->composeResources.Get());
        shader->AddProvider(m_r->composeSamplers.Get());
    }
}

// Render thread: the scene target as one screen-sized sprite on the main one.
void CGame::DrawCompose(CRenderContext& context, u32) {
    CShaderInstance* vertex = m_r->composeVertex.Get();
    CShaderInstance* pixel = m_r->composePixel.Get();
    CRenderSystem* rs = CRenderSystem::Get();
    if (!vertex || !pixel || !rs || !rs->HasScreenQuads()) return;
    rs->DrawScreenQuad(context, vertex, pixel, SCREENQUAD_BIND_INSTANCES);
}

void CGame::CreateSceneLayers() {
    CRenderLayerManager* layers = Layers();
    if (!layers || !m_r->sceneTarget) return;
    const f32 black[4] = {0, 0, 0, 1};
    if (Device::GetTier() != 1) {
        m_r->debugScene = layers->AddScene("DebugScene", 1, 1000, 0xC00);
        CTexture* colour = m_r->sceneTarget.Get();
        if (m_r->debugScene) {
            const u32 view = m_r->debugScene->AddView(1, 1, &colour, m_r->sceneDepth.Get(), 0, 0, nullptr);
            CSceneView& v = m_r->debugScene->GetView(view);
            const f32 eye[3] = {0, 0, 0}, target[3] = {0, 0, -10}, up[3] = {0, 1, 0};
            if (v.pCamera) v.pCamera->LookAt(eye, target, up);
            if (v.pLightInfo) {
                f32 rows[22][4] = {};
                const f32 light[4] = {25, 25, -25, 0}, colour3[4] = {1.0f, 0.2f, 0.2f, 1.0f}, white[4] = {1, 1, 1, 1};
                std::memcpy(rows[0], light, sizeof light);
                std::memcpy(rows[3], colour3, sizeof colour3);
                std::memcpy(rows[6], white, sizeof white);
                std::memcpy(v.pLightInfo->GetWriteRecord(1), rows, sizeof rows);
            }
        }
    }
    m_r->backgroundClear = layers->AddLayer("BackgroundClear", m_r->sceneTarget.Get(), m_r->sceneDepth.Get(), 7, 0,
                                         CRenderLayer::DrawCallback(), 0);
    if (m_r->backgroundClear) m_r->backgroundClear->SetClearColour(black);
    m_r->depthStencilClear = layers->AddLayer("DepthStencilClear", m_r->sceneTarget.Get(), m_r->sceneDepth.Get(), 6, 0,
                                           CRenderLayer::DrawCallback(), 0);
    m_r->mediaPlayer = layers->AddLayer("MediaPlayer", m_r->sceneTarget.Get(), m_r->sceneDepth.Get(), 0, 1,
                                     CRenderLayer::DrawCallback(), 0);
}

void CGame::CreateFlashLayers() {
    IFlashManager* flash = Flash();
    m_bFlashContext = flash != nullptr;
    if (!flash) return;
    HeapManager* heaps = HeapManager::Instance();
    flash->Initialise(heaps ? heaps->FindHeap("Scaleform") : nullptr);
    static const char* const kNames[3] = {"ScaleformLayerMenus", "ScaleformLayerOSD", "ScaleformLayerSpinner"};
    static const u32 kOrder[3] = {1000, 1000, 100};
    CRenderLayerManager* layers = Layers();
    for (u32 i = 0; i < 3; ++i) {
        m_r->flashLayers[i].Reset();
        if (layers && m_r->sceneTarget)
            m_r->flashLayers[i] = layers->AddLayer(kNames[i], m_r->sceneTarget.Get(), m_r->sceneDepth.Get(), 0, kOrder[i],
                                                 CRenderLayer::DrawCallback(), 0);
        flash->AttachLayer(i, m_r->flashLayers[i].Get());
    }
    u32 w = 1280, h = 720;
    if (const CTexture* scene = m_r->sceneTarget.Get()) {
        // A size field of 0 gives way to the second one.
        w = scene->GetWidth() ? scene->GetWidth() : scene->GetPixelWidth();
        h = scene->GetHeight() ? scene->GetHeight() : scene->GetPixelHeight();
    }
    flash->SetViewport(w, h);
    CGameConfig* config = GameConfig::Get();
    flash->SetVisible(!(config && config->HideScaleform));
    flash->SetSoundGameObject(103, true);
}

CFontManager::CFontManager() = default;
CFontManager::~CFontManager() { ReleaseFonts(); }

void CFontManager::Initialise(u32 ordering) {
    m_layer.Reset();
    CRenderLayerManager* layers = Layers();
    CGame* game = CGame::GetInstance();
    CRenderLayer* scene = game ? game->GetLayer("BackgroundClear") : nullptr;
    if (layers && scene)
        m_layer = layers->AddLayer("FontManager", scene->GetColourTarget(0).Get(), scene->GetDepthTarget().Get(), 0,
                                   ordering, CRenderLayer::DrawCallback(), 0);
    ReleaseFonts();
    const char* const names[2] = {"AvenirLTSTDMedium", "AvenirLTSTDMedium22"};
    for (u32 i = 0; i < 2; ++i) {
        auto* font = new CBitmapFont();
        // Drawn in the font manager's layer, as its text is submitted with it.
        font->SetLayer(m_layer.Get());
        if (font->Load(names[i])) {
            m_pOwned[i] = font;
        } else {
            delete font;
            Log::Print(2, "Game", "Font \"%s\" could not be loaded\n", names[i]);
        }
    }
    m_apSlots[8] = m_pOwned[0];
    m_apSlots[9] = m_pOwned[1];
    // Either missing default font is repaired from the other.
    if (!m_apSlots[8]) m_apSlots[8] = m_apSlots[9];
    if (!m_apSlots[9]) m_apSlots[9] = m_apSlots[8];
    for (u32 i = 0; i < kSlots; ++i)
        if (i != 8 && i != 9) m_apSlots[i] = m_apSlots[8];
}

void CFontManager::ReleaseFonts() {
    for (auto*& f : m_pOwned) {
        delete f;
        f = nullptr;
    }
    for (auto*& s : m_apSlots) s = nullptr;
}

void CFontManager::Submit() {
    if (m_layer) m_layer->Submit();
}

// ---- users and handlers ----

void CGame::AddUser(u32 handle) {
    if (handle == ~0u || (handle & 31u) > 14) return;
    // A user already listed is not listed twice.
    for (const SUser& u : m_users)
        if (u.handle == handle) return;
    m_users.push_back({handle, -1});
}

void CGame::StartSaveGameLoad() {
    if (m_uSaveGameLoaded) return;
    if (m_uSaveLoadPending) {
        if (!m_uPendingUnload) return;
        // The running load was for the user who returned to start: it is
        // dropped and the load starts over for the current primary user.
        if (m_pSaveLoader) m_pSaveLoader->Reset();
        m_uSaveLoadPending = 0;
        m_uPendingUnload = 0;
    }
    if (m_pSaveLoader) m_pSaveLoader->StartLoad(u32(m_iPrimaryUser));
    m_iSaveLoadUser = m_iPrimaryUser;
    m_uSaveLoadPending = 1;
    m_fSaveLoadWait = 0.0f;
}

void CGame::OnSaveGameLoaded() {
    // The settings records are the profile's: they take and keep values only
    // while its save game is loaded, and those told of the load see them so.
    if (m_pGameData) m_pGameData->SetProfileReady(true);
    // Marks the save game loaded and posts EVENT_SAVEGAME_LOADED among its steps.
    m_tServices.OnSaveGameLoaded();
}

void CGame::LoadDialogDefinitions() {
    const SPlatformShell& shell = Platform::GetShell();
    const bool external = shell.isExternalDisplayActive && shell.isExternalDisplayActive();
    m_tServices.LoadDialogDefinitions(external, shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0);
}

void CGame::UnloadSaveGame() {
    // Only a loaded save game is unloaded and announced.
    if (!m_uSaveGameLoaded) return;
    Post("EVENT_SAVEGAME_UNLOADED");
    // The awards put the user's data away now, not at the event's delivery:
    // the game data below is deactivated in this same call.
    if (m_pGameData)
        if (IAwardsManager* awards = m_pGameData->GetAwardsManager()) awards->UnloadUser(u32(m_iPrimaryUser));
    // The game-data block the load activated stops following the songs for
    // a user whose save game is gone.
    if (CGameData* data = CGameData::Get())
        if (CPersistentGameData* block = data->GetGameDataBlock()) {
            block->Deactivate();
            // The set-list and on-demand values were this save's sessions':
            // the directory stops reading them with it.
            CGameplayData& gameplay = block->GetGameplay();
            if (gameplay.m_bRegistered) gameplay.UnregisterTelemetry();
        }
    if (m_pTelemetryBuilders) m_pTelemetryBuilders->OnSaveGameUnloaded();
    if (m_pSaveLoader) m_pSaveLoader->Reset();
    if (m_pGameData) m_pGameData->SetProfileReady(false);
    m_uSaveGameLoaded = 0;
}

void CGame::CServicesHost::StartTelemetryDataSetClient() {
    if (m_game.m_pTelemetryBuilders) m_game.m_pTelemetryBuilders->OnSaveGameLoaded();
}

bool CGame::CServicesHost::IsSetlistManagerBound() {
    // Without festivals there is nothing to bind.
    const IFestivalManager* festivals = FestivalAccess::Get();
    return !festivals || festivals->IsProgressOpen();
}

void CGame::CServicesHost::BindSetlistManager(i32 user) {
    if (IFestivalManager* festivals = FestivalAccess::Get()) festivals->PrepareForUser(u32(user));
}

f32 CGame::CServicesHost::GetDisplaySetting() {
    CGameData* data = CGameData::Get();
    return data ? data->ScreenGammaRecord().Get() : 0.0f;
}

f32 CGame::CServicesHost::GetLowerLayerLimit() { return CGameData::kDarkScreenGamma; }
f32 CGame::CServicesHost::GetUpperLayerLimit() { return CGameData::kBrightScreenGamma; }

void CGame::CServicesHost::SetSceneLayerValue(f32 value) {
    if (IRenderDevice* device = RenderDevice::Get()) device->SetScreenGamma(value);
}

void CGame::OnUserSignedIn(u32, u32, u32, uptr value) {
    const u32 user = u32(value);
    if (!HasPrimaryUser()) SetPrimaryUser(i32(user));
    AddUser(user);
    // The single active user follows the registry's signed-in users; its
    // activation reaches the friends list and the leaderboard adapters.
    m_activeUser.Update();
    // A claim may make another user primary: the save game is that one's.
    ClaimPortZeroControllers();
    StartSaveGameLoad();
}

void CGame::OnUserSignedOut(u32, u32, u32, uptr value) {
    const u32 user = u32(value);
    if (m_iPrimaryUser == i32(user)) SetPrimaryUser(kNoPrimaryUser);
    if (m_uSaveLoadPending && m_iSaveLoadUser == i32(user)) {
        // The load still running is this user's save game: it is dropped so
        // it is never held for the next user, whose sign-in loads their own.
        if (m_pSaveLoader) m_pSaveLoader->Reset();
        m_uSaveLoadPending = 0;
        m_uPendingUnload = 0;
        if (m_uBootSaveLoad == 1) m_uBootSaveLoad = 2;
    }
    for (size_t i = 0; i < m_users.size(); ++i)
        if (m_users[i].handle == user) {
            m_users.erase(m_users.begin() + long(i));
            break;
        }
    m_activeUser.Update();
}

void CGame::SetPrimaryUser(i32 user) {
    m_iPrimaryUser = user;
    if (m_pGameData) m_pGameData->SetPrimaryUser(m_iPrimaryUser);
}

namespace {
// The current game type's word the focus and rotation handlers test for 0:
// the concert's (or no game type at all); the channel types hold it set.
bool GameTypeWordIsZero() { return !CurrentGameType || CurrentGameType->GetTypeIndex() == 0; }
}  // namespace

void CGame::OnLostFocus(u32, u32, u32, uptr) {
    // In the front end, the channel guide and a channel type with a set
    // list, the session goes on as if nothing happened.
    const bool front = m_iBootTarget == STATE_FRONT_END || m_iBootTarget == STATE_CHANNEL_GUIDE ||
                       m_iGameState == STATE_FRONT_END || m_iGameState == STATE_CHANNEL_GUIDE;
    if (!CSongStateMachine::Get() ||
        (!front && (GameTypeWordIsZero() || !CGameType_Base::CurrentHasNoSetlist())))
        SetFocusLost(1);
    m_uHasFocus = 0;
}
void CGame::OnGainedFocus(u32, u32, u32, uptr) {
    SetFocusLost(0);
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->OnStoreFrontFocusRegained();
    m_uHasFocus = 1;
}
void CGame::OnInstallDeviceRemoved(u32, u32, u32, uptr) {
    ReturnToStart();
    m_uBootArgument = 1;
}
void CGame::OnCorventDisconnected(u32, u32, u32, uptr) {
    IGameSessionHooks* hooks = g_pHooks;
    if (!hooks || hooks->GetSignInSource() != 0) return;
    hooks->SetUserDefaultInt("previouslyAuthedWithGC", 0);
    hooks->SetUserDefaultInt("attemptedGCAuthAtLeastOnce", 1);
}
void CGame::OnCorventConnected(u32, u32, u32, uptr) {
    IGameSessionHooks* hooks = g_pHooks;
    if (!hooks || hooks->GetSignInSource() != 0) return;
    hooks->SetUserDefaultInt("previouslyAuthedWithGC", 1);
    hooks->SetUserDefaultInt("attemptedGCAuthAtLeastOnce", 1);
}
void CGame::OnScreenRotating(u32, u32, u32, uptr) {
    // Without a pause controller there is no song to pause. Only the concert
    // (or a song of no game type) pauses on a turn; the channel types play on.
    IGameSessionHooks* hooks = g_pHooks;
    if (!hooks || !hooks->HasPauseController() || hooks->IsRotationPauseHeld()) return;
    if (m_uHighwayEntered && GameTypeWordIsZero() && m_uHighwayCompanion == 0) hooks->RequestPause();
}
void CGame::OnHighwayEnterComplete(u32, u32, u32, uptr) { m_uHighwayEntered = 1; }
void CGame::OnHighwayExitStarted(u32, u32, u32, uptr) { m_uHighwayEntered = 0; }
void CGame::OnBufferingSpinnerActivated(u32, u32, u32, uptr) { m_uBufferingSpinner = 1; }
void CGame::OnBufferingSpinnerDeactivated(u32, u32, u32, uptr) { m_uBufferingSpinner = 0; }
void CGame::OnForceToUIOrientation(u32, u32, u32, uptr) {
    const SPlatformShell& shell = Platform::GetShell();
    const i32 idiom = shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
    if (idiom != 0) return;
    m_uForcedOrientation = 1;
    RequestUIOrientation();
}
// The transitions restart with the payload's reason.
void CGame::RestartAfterScreenChange(u32, u32, u32, uptr value) {
    if (m_pTransitions)
        m_pTransitions->RestartAfterScreenChange(u32(value));
    else
        RequestScreenChangeRestart(u32(value));
}

// A screen plugged in asks the player whether to move the picture there (the
// shell moves it only when asked); one pulled out asks for the restart the
// device screen needs.
void CGame::OnScreenChange(u32, u32, u32, uptr value) {
    if (!m_pTransitions) return;
    if (value != 0)
        m_pTransitions->OnExternalScreenConnected(true);
    else
        m_pTransitions->OnExternalScreenDisconnected();
}

void CGame::SubscribeScreenAndResetEvents(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == (m_uResetSubscribed != 0)) return;
    const EventDelegate screens(this, &CGame::OnScreenChange);
    const EventDelegate reset(this, &CGame::RestartAfterScreenChange);
    // Delivered on the boot's thread, the Game Loop, whoever posts them (the
    // shell posts the screen notice on its main thread): the reset words and
    // the dialogs are the game loop's.
    if (on) {
        events.SubscribeEx("EVENT_IOS_NOTIFY_SCREEN_CHANGE", screens, Thread::GetCurrentId());
        events.SubscribeEx("EVENT_REQUEST_GAME_RESET", reset, Thread::GetCurrentId());
    } else {
        events.Unsubscribe("EVENT_IOS_NOTIFY_SCREEN_CHANGE", screens);
        events.Unsubscribe("EVENT_REQUEST_GAME_RESET", reset);
    }
    m_uResetSubscribed = on ? 1 : 0;
}

namespace {
std::atomic<bool> g_bMainMenuActive{true};
}

bool IsMainMenuActive() { return g_bMainMenuActive.load(std::memory_order_acquire); }
void SetMainMenuActive(bool active) { g_bMainMenuActive.store(active, std::memory_order_release); }

bool IsGameCenterSignInAllowed() {
    IGameSessionHooks* hooks = g_pHooks;
    if (hooks && hooks->GetUserDefaultInt("attemptedGCAuthAtLeastOnce") != 0 &&
        hooks->GetUserDefaultInt("previouslyAuthedWithGC") == 0)
        return false;
    const CGameConfig* config = GameConfig::Get();
    return config && config->UseGameCenter != 0 && !(hooks && hooks->IsEnterpriseBuild());
}

void SetGameAudioSwitch() { SetGameAudioSwitch(kGameAudioSwitchGroup, kGameAudioSwitchOn); }
void ClearGameAudioSwitch() { SetGameAudioSwitch(kGameAudioSwitchGroup, 0); }

void CGame::SubscribeHandlers(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    if (on == (m_uSubscribed != 0)) return;
    // The shell posts focus and rotations from its own thread: those are
    // queued for the boot's thread, the Game Loop, whose frame reads the
    // focus byte and the pause controller.
    struct SHandler {
        const char* event;
        void (CGame::*handler)(u32, u32, u32, uptr);
        bool threaded;
    };
    static const SHandler kHandlers[] = {
        {"EVENT_USER_SIGNED_IN", &CGame::OnUserSignedIn, false},
        {"EVENT_USER_SIGNED_OUT", &CGame::OnUserSignedOut, false},
        {"EVENT_GAME_LOST_FOCUS", &CGame::OnLostFocus, true},
        {"EVENT_GAME_GAINED_FOCUS", &CGame::OnGainedFocus, true},
        {"EVENT_INSTALL_DEVICE_REMOVED", &CGame::OnInstallDeviceRemoved, false},
        {"EVENT_CORVENT_DISCONNECTED", &CGame::OnCorventDisconnected, false},
        {"EVENT_CORVENT_CONNECTED", &CGame::OnCorventConnected, false},
        {"EVENT_GAME_SCREEN_ROTATING", &CGame::OnScreenRotating, true},
        {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE", &CGame::OnHighwayEnterComplete, false},
        {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED", &CGame::OnHighwayExitStarted, false},
        {"ACTIVATED_BUFFERING_SPINNER", &CGame::OnBufferingSpinnerActivated, false},
        {"DEACTIVATED_BUFFERING_SPINNER", &CGame::OnBufferingSpinnerDeactivated, false},
        {"EVENT_FORCE_TO_UI_ORIENTATION", &CGame::OnForceToUIOrientation, false},
    };
    const ThreadId self = Thread::GetCurrentId();
    for (const SHandler& h : kHandlers) {
        if (!on)
            events.Unsubscribe(h.event, EventDelegate(this, h.handler));
        else if (h.threaded)
            events.SubscribeEx(h.event, EventDelegate(this, h.handler), self);
        else
            events.Subscribe(h.event, EventDelegate(this, h.handler));
    }
    m_uSubscribed = on ? 1 : 0;
}

// ---- front-end target ----

void CGame::SetFrontEndTarget(u32 target) {
    m_uFrontEndTarget = target;
    m_uFrontEndArgs = 0;
}

void CGame::SetFrontEndTargetWithArgs(u32 target, const SFrontEndArg* args, u32 count) {
    m_uFrontEndTarget = target;
    m_uFrontEndArgs = count < kMaxFrontEndArgs ? count : kMaxFrontEndArgs;
    for (u32 i = 0; i < m_uFrontEndArgs; ++i) m_aFrontEndArgs[i] = args[i];
}

void CGame::GetFrontEndTarget(u32& target, SFrontEndArg* args, u32& count) const {
    target = m_uFrontEndTarget;
    count = m_uFrontEndArgs;
    if (args)
        for (u32 i = 0; i < m_uFrontEndArgs; ++i) args[i] = m_aFrontEndArgs[i];
}

u32 CGame::Shutdown() {
    if (GetInstance() != this) return 0;
    Platform::UnregisterRenderHook();
    {
        // Not a full reset: the schedule only starts over.
        CEventScheduledReset reset;
        reset.m_bFull = false;
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName("EVENT_SCHEDULED_RESET"), SEventArg::Payload(&reset));
    }
    m_r->backgroundClear.Reset();
    m_r->compose.Reset();
    SubscribeHandlers(false);
    SubscribeScreenAndResetEvents(false);
    // The spinner handlers hold the game: they go with it.
    SubscribeSpinner(false);
    // Its menus go from the game UI while the UI is still there.
    if (g_pFrontEnd) g_pFrontEnd->Shutdown();
    DestroyMembers();
    g_pInstance.store(nullptr, std::memory_order_release);
    // Assets loaded through them keep their own references.
    CAssetHandler* const handlers[2] = {m_r->pngHandler.Get(), m_r->chartHandler.Get()};
    for (CAssetHandler* h : handlers)
        if (h) CAssetManager::UnregisterHandler(h);
    m_r->pngHandler.Reset();
    m_r->chartHandler.Reset();
    return 0;
}

bool CGame::CServicesHost::IsInventoryReady() { return InventoryCache::IsInventoryReady(); }

void CGame::CreateProgressionStores() {
    IGameProgressionStores* stores = IGameProgressionStores::Get();
    if (!stores) return;
    if (!m_bFavourites) {
        stores->CreateFavourites();
        m_bFavourites = true;
    }
    if (m_uRewardPackQueueState == 0) m_uRewardPackQueueState = 1;
}

void CGame::UpdateProgressionStores(f32 step) {
    IGameProgressionStores* stores = IGameProgressionStores::Get();
    if (!stores) return;
    if (m_bFavourites) stores->UpdateFavourites(step);
    if (m_uRewardPackQueueState == 1 && InventoryCache::IsInventoryReady()) {
        stores->CreateRewardPackQueue();
        m_uRewardPackQueueState = 2;
    }
}

void CGame::DestroyProgressionStores() {
    IGameProgressionStores* stores = IGameProgressionStores::Get();
    if (stores && m_uRewardPackQueueState == 2) stores->DestroyRewardPackQueue();
    m_uRewardPackQueueState = 0;
    if (stores && m_bFavourites) stores->DestroyFavourites();
    m_bFavourites = false;
}

void CGame::DestroyMembers() {
    // The movies stop translating through the language's table before it goes.
    if (IFlashManager* flash = Flash(); flash && m_pLanguage) flash->SetTranslator(nullptr);
    // Those told of the channel-mode movie's script hear it go while the
    // feature and the movies still exist.
    m_pCachePolicy->Unregister();
    if (CCacheScript* script = CCacheScript::Find()) {
        script->NotifyScriptUnloaded();
        script->UnsubscribeEvents();
        script->SetMovieFinder(nullptr);
    }
    // Never called once its movie and the cache device are gone.
    m_pCachePolicy->OnScriptUnloaded(m_pCachePolicy->GetScriptMovie());
    // The store front goes first. The reward pack queue's queries run on
    // the inventory, and the favourites close their database: both go
    // before the marketplace.
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->DestroyStoreFront();
    DestroyProgressionStores();
    // Their fetches and keys go while the streamed data and the key store stand.
    delete m_pConfigDownloads;
    m_pConfigDownloads = nullptr;
    // The enciphered mounts use the key store feature: they go first.
    GameStorage::Shutdown();
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) {
        hooks->DestroyMarketplace();
        hooks->StopAchievements();
    }
    m_pMarketing.reset();
    // The cloud configuration stops calling its parameters before it goes.
    if (m_pSendDistributor) {
        m_pSendDistributor->UnregisterParameters();
        delete m_pSendDistributor;
        m_pSendDistributor = nullptr;
    }
    // The VIP status leaves its session while the telemetry still stands:
    // the registry's shutdown holds its lock while it destroys features.
    if (VIPStatus* vip = VIPStatus::Find()) vip->Teardown();
    if (m_pFeatures) {
        m_pFeatures->Release();
        delete m_pFeatures;
        m_pFeatures = nullptr;
    }
    delete m_pGameData;
    m_pGameData = nullptr;
    if (m_pTransitions) {
        m_pTransitions->UnsubscribeEvents();
        delete m_pTransitions;
        m_pTransitions = nullptr;
    }
    delete m_pTransitionHost;
    m_pTransitionHost = nullptr;
    delete m_pSaveMovie;
    m_pSaveMovie = nullptr;
    delete m_pPanels;
    m_pPanels = nullptr;
    delete m_pRivalsArena;
    m_pRivalsArena = nullptr;
    delete m_pPlayerCards;
    m_pPlayerCards = nullptr;
    if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->Destroy();
    if (IHUDSystem* hud = Hud()) hud->Shutdown();
    HUDAccess::DestroyHUDSystem();
    UnloadSaveGame();
    delete m_pStringTable;
    m_pStringTable = nullptr;
    if (m_pMediaPlayer) {
        m_pMediaPlayer->SetLayer(Pointer<CRenderLayer>());
        m_pMediaPlayer->Shutdown();
        CMediaPlayer::Destroy();
        m_pMediaPlayer = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(g_calibrationLock);
        delete g_pCalibration;
        g_pCalibration = nullptr;
    }
    if (CScreenFade::GetInstance()) CScreenFade::DestroyInstance();
    delete m_pFonts;
    m_pFonts = nullptr;
    m_pDefaultFont = nullptr;
    OnlineServiceConfig::Destroy();
    MetaGameConfig::Destroy();
    TrackListing::Destroy();
    GameConfig::Destroy();
    ScoreConfig::Destroy();
    StreakConfig::Destroy();
    LeaderboardConfig::Destroy();
    RadioConfig::Destroy();
    {
        std::lock_guard<std::mutex> guard(g_singletonLock);
        delete[] g_puContentKinds;
        g_puContentKinds = nullptr;
    }
    // The player set-up's control maps live on the user ports.
    CPlayerSetupState::SetCreator(nullptr);
    delete m_pPlayerSetup;
    m_pPlayerSetup = nullptr;
    GameUserPorts::Shutdown(m_pUserPorts);
    delete m_pLanguage;
    m_pLanguage = nullptr;
    LocalisationTable::Delete();
    GameUserPorts::Destroy(m_pUserPorts);
    for (u32 i = m_uGameModeCount; i-- > 0;) RemoveGameMode(i);
    // After the modes: their teardown still reaches the players.
    if (m_bOwnsPlayers) {
        CGamePlayers::Destroy();
        m_bOwnsPlayers = false;
    }
    ReleaseIntroBatches();
    m_gameArchive.Reset();
    m_bootArchive.Reset();
    DeleteGameUI();
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->DestroyHeaderStatus();
    // The festivals read at start-up go with the game; the next one reads them again.
    if (IFestivalManager* festivals = FestivalAccess::Get()) festivals->UnloadFestivals();
    // Every set list goes, first to last.
    if (CConcertSetlistPopulator::GetSetlistTable() == m_pSetlists) CConcertSetlistPopulator::SetSetlistTable(nullptr);
    delete m_pSetlists;
    m_pSetlists = nullptr;
    delete m_pRequirements;
    m_pRequirements = nullptr;
    ReleaseFlashLayers();
    m_r->debugScene.Reset();
    m_r->depthStencilClear.Reset();
    m_r->mediaPlayer.Reset();
    m_r->composeVertex.Reset();
    m_r->composePixel.Reset();
    m_r->composeResources.Reset();
    m_r->composeSamplers.Reset();
    m_r->composeSampler.Reset();
    HUDAccess::SetParticleManager(nullptr);
    m_r->particles.Reset();
    m_r->sceneTarget.Reset();
    m_r->sceneDepth.Reset();
    // Whether or not a save game was unloaded above: sessions begun without
    // one close here too.
    if (m_pTelemetryBuilders) m_pTelemetryBuilders->OnShutdown();
    m_pendingBatch.Reset();
    for (auto& s : m_r->spriteShaders) s.Reset();
    for (auto& s : m_r->particleShaders) s.Reset();
}
