/*
 * Runs the channel mode from load to unload and drives its matchmaking starter. Loading listens
 * for the game parameters, queues the archives and, unless the UI archive is local, downloads a
 * language table; IsLoaded polls until all have settled or the wait is too long. Start then begins
 * either the full session or a reduced one that reports an error. While the mode runs, events only
 * set request flags and a query on the starter, and its Update passes them to the installed host.
 * Stop and unload take this down again, and the destructor covers a mode deleted early.
 */
#include "game/stage/qbtv_game_mode.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "input/feature_set.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/channel_mode_host.h"
#include "storage/localisation.h"
#include "storage/storage_services.h"
#include "video/media_player.h"

#include <atomic>
#include <cctype>
#include <cstring>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).

namespace {
using namespace ChannelModeEvents;

// Install stores with release and readers load with acquire, so a thread that sees a new host also
// sees what was written to it before. The pointer is not owned: replacing a host does not delete
// it.
std::atomic<IChannelModeHost*> g_pHost{nullptr};
IChannelModeHost g_quietHost;

bool EventsReady() { return EventManager::Instance().IsInitialised(); }
void Subscribe(bool on, const char* name, const EventDelegate& d) {
    if (!EventsReady()) return;
    if (on)
        EventManager::Instance().Subscribe(name, d);
    else
        EventManager::Instance().Unsubscribe(name, d);
}

// A character that is no hex digit counts as 0 instead of failing the whole text. The cast matters
// because std::tolower is undefined for negative values other than EOF.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The game's player set-up state, or the process's one without a game.
const CPlayerSetupState* PlayerSetup() {
    CGame* game = CGame::GetInstance();
    if (const CPlayerSetupState* setup = game ? game->GetPlayerSetup() : nullptr) return setup;
    return CPlayerSetupState::Get();
}

bool TouchGuitarInUse() {
    const CPlayerSetupState* setup = PlayerSetup();
    return setup && setup->IsTouchGuitarEnabled();
}

// Some player with a user holds the skip bit: bit 0 of the flag byte at the
// head of its game control map (its first control's).
bool OnboardingSkipPressed() {
    const CPlayerSetupState* setup = PlayerSetup();
    CGamePlayers* players = CGamePlayers::Get();
    if (!setup || !players) return false;
    for (u32 slot = 0; slot < CGamePlayers::kSlots; ++slot) {
        const CPlayer* player = players->GetPlayerAtIndex(i32(slot));
        // A slot without a user is passed over before its control map is read, so an unheld
        // controller cannot skip onboarding.
        if (!player || player->GetUserID() == CPlayerSetupState::kNoUser) continue;
        const CFeatureSet* map = setup->GetGameControlMap(slot);
        const SButton* first = map ? map->m_aButtons.Get(0) : nullptr;
        if (first && (first->m_uFlags & 1u)) return true;
    }
    return false;
}

}  // namespace

IChannelModeHost& IChannelModeHost::Current() {
    // The pointer is loaded once and then tested and used from the local copy, so a host removed
    // by another thread in between cannot turn into a null reference here.
    IChannelModeHost* h = g_pHost.load(std::memory_order_acquire);
    return h ? *h : g_quietHost;
}
void IChannelModeHost::Install(IChannelModeHost* host) { g_pHost.store(host, std::memory_order_release); }
IChannelModeHost* IChannelModeHost::Installed() { return g_pHost.load(std::memory_order_acquire); }

// ---- small records

void SChannelAssetKey::FromHex(const char* text, u8 (&out)[16]) {
    std::memset(out, 0, sizeof out);
    if (!text) return;
    size_t n = std::strlen(text);
    // A longer text is read as if it ended after 127 characters, and the pairs are counted back
    // from there.
    if (n > 127) n = 127;
    // Two digits a byte, from the end: the last pair is byte 15.
    i32 byte = 15;
    // The text "1A2" gives 0xA2 in byte 15 and 0x01 in byte 14, and the other bytes stay 0. An odd
    // first digit is thus a low half of its own, and with more than 32 digits the leading ones are
    // ignored.
    for (size_t end = n; end > 0 && byte >= 0; --byte) {
        const int low = HexDigit(text[end - 1]);
        const int high = end >= 2 ? HexDigit(text[end - 2]) : 0;
        out[byte] = u8(high * 16 + low);
        end = end >= 2 ? end - 2 : 0;
    }
}

void SChannelAssetKey::Read(const CGameParameters& parameters) {
    auto text = [&](const char* name) -> const char* {
        std::shared_ptr<const CGameParameter> p = parameters.Find(name);
        return p && p->GetType() == CGameParameter::kText ? p->GetText() : "";
    };
    FromHex(text("DefaultAssetsEncryptionKey"), m_auKey);
    FromHex(text("DefaultAssetsEncryptionCounter"), m_auCounter);
    m_bValid = true;
    m_iKind = kContentKind;
    // A refresh replaces the registered key: the old reference goes first.
    m_tHandle.Set(u32(kContentKind), kIndex, m_auKey, m_auCounter);
}

// Reports the start of a failure, not its duration: the inputs true, true, false, true answer
// true, false, false, true. One good update arms it again.
bool CRoleFailureReport::Update(bool failing) {
    if (!failing) {
        m_bReported = false;
        return false;
    }
    if (m_bReported) return false;
    m_bReported = true;
    return true;
}

void CQBTVMatchmakingStarter::Update() {
    ++m_uUpdates;
    // A disable beats an enable that is set at the same time. Whoever wants to enable must
    // therefore clear m_bDisableRequested before calling Update, or the request is lost.
    if (m_bDisableRequested) m_bEnableRequested = 0;
    IChannelModeHost::Current().RunMatchmaking(*this);
}

namespace {
constexpr const char* kSuperstarLevelUp = "EVENT_PLAYER_SUPERSTAR_LEVEL_UP";
constexpr const char* kMultiplayerReset = "EVENT_MULTIPLAYER_RESET";
constexpr const char* kRivalsOptInSet = "EVENT_RIVALS_OPT_IN_SET";

bool RivalsOptedIn() {
    CGameData* data = CGameData::Get();
    return data && data->GetRivalsFlag();
}

// The payload's player when it is the second player and a local one.
CPlayer* SecondPlayerOf(u32 kind, uptr value) {
    const auto* payload = PayloadAs<CEventDataPlayer>(kind, value);
    CPlayer* player = payload ? ResolveHandle(*payload) : nullptr;
    return player && player->GetPlayerIndex() == CQBTVMatchmakingStarter::kSecondPlayerIndex && player->IsLocal()
               ? player
               : nullptr;
}
}  // namespace

void CQBTVMatchmakingStarter::Subscribe() {
    // Without an event manager the flag stays false, so a later call can still subscribe and the
    // destructor has nothing to undo.
    if (m_bSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    e.Subscribe(kSuperstarLevelUp, EventDelegate(this, &CQBTVMatchmakingStarter::OnSuperstarLevelUp));
    e.Subscribe(kMultiplayerReset, EventDelegate(this, &CQBTVMatchmakingStarter::OnMultiplayerReset));
    e.Subscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CQBTVMatchmakingStarter::OnPlayerDeactivated));
    e.Subscribe(PlayerEvents::kActivated, EventDelegate(this, &CQBTVMatchmakingStarter::OnPlayerActivated));
    e.Subscribe(kRivalsOptInSet, EventDelegate(this, &CQBTVMatchmakingStarter::OnRivalsOptInSet));
    m_bSubscribed = true;
}

void CQBTVMatchmakingStarter::ReleaseChecks() {
    for (CAsyncResult** check : {&m_pMultiplayerCheck, &m_pRivalsCheck}) {
        // The checks are built inside m_aCheckPool, so they are ended by an explicit destructor
        // call and never deleted. Setting the pointer to null keeps a second release from ending
        // the same object twice.
        if (*check) (*check)->~CAsyncResult();
        *check = nullptr;
    }
}

void CQBTVMatchmakingStarter::StartChecks(u32 user) {
    // The new checks reuse the storage of the old ones, which must be ended first.
    ReleaseChecks();
    m_pMultiplayerCheck = CAsyncResult::CAsyncResultThunk(m_aCheckPool[0], kMultiplayerPermission, user);
    m_pRivalsCheck = CAsyncResult::CAsyncResultThunk(m_aCheckPool[1], kRivalsPermission, user);
}

CQBTVMatchmakingStarter::~CQBTVMatchmakingStarter() {
    // Done ahead of the early return, since the checks can exist without a subscription.
    ReleaseChecks();
    if (!m_bSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    e.Unsubscribe(PlayerEvents::kActivated, EventDelegate(this, &CQBTVMatchmakingStarter::OnPlayerActivated));
    e.Unsubscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CQBTVMatchmakingStarter::OnPlayerDeactivated));
    e.Unsubscribe(kRivalsOptInSet, EventDelegate(this, &CQBTVMatchmakingStarter::OnRivalsOptInSet));
    e.Unsubscribe(kMultiplayerReset, EventDelegate(this, &CQBTVMatchmakingStarter::OnMultiplayerReset));
    e.Unsubscribe(kSuperstarLevelUp, EventDelegate(this, &CQBTVMatchmakingStarter::OnSuperstarLevelUp));
}

// Stops and requests again in two updates. The host is handed the disable by itself first; setting
// both flags for one update would not work, because Update drops the enable while a disable is
// set.
void CQBTVMatchmakingStarter::Restart() {
    m_bDisableRequested = 1;
    Update();
    const CGameConfig* config = GameConfig::Get();
    // When matchmaking is barred, the disable set above stays in place and nothing is requested
    // again.
    if (m_bDisabledPermanently || (config && config->UsePersonalSchedule)) return;
    // The query stays as it was.
    m_bEnableRequested = 1;
    m_bDisableRequested = 0;
    Update();
}

void CQBTVMatchmakingStarter::OnSuperstarLevelUp(u32, u32, u32, uptr) {
    if (!m_bActive || m_uState == 0) return;
    // A level-up alone does not break a session that still fits. Without an installed host the
    // answer is true, so the restart goes ahead.
    if (IChannelModeHost::Current().IsMatchmakingRequestStale()) Restart();
}

void CQBTVMatchmakingStarter::OnMultiplayerReset(u32, u32, u32, uptr) {
    if (m_bActive) Restart();
}

bool CQBTVMatchmakingStarter::IsSolo() {
    CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* second = players ? players->GetPlayerAtIndex(kSecondPlayerIndex) : nullptr;
    // A remote second player plays elsewhere: it counts as solo.
    return !(second && second->IsLocal() && second->IsActivated());
}

void CQBTVMatchmakingStarter::OnPlayerActivated(u32, u32 kind, u32, uptr value) {
    // A second local player at this device closes challenges; OnPlayerDeactivated opens them again
    // if permission and opt-in still hold.
    if (SecondPlayerOf(kind, value) && RivalsOptedIn()) IChannelModeHost::Current().PostRivalsEnabled(false);
}

void CQBTVMatchmakingStarter::OnPlayerDeactivated(u32, u32 kind, u32, uptr value) {
    IChannelModeHost& host = IChannelModeHost::Current();
    // The event itself stands for the second player leaving, so IsSolo is not asked here, unlike
    // in OnRivalsOptInSet.
    if (SecondPlayerOf(kind, value) && host.IsRivalsPermissionGranted(*this) && RivalsOptedIn())
        host.PostRivalsEnabled(true);
}

void CQBTVMatchmakingStarter::OnRivalsOptInSet(u32, u32, u32, uptr value) {
    IChannelModeHost& host = IChannelModeHost::Current();
    // Posted for every change, also when challenges stay closed.
    host.PostRivalsEnabled(value != 0 && host.IsRivalsPermissionGranted(*this) && IsSolo());
}

// ---- construction

CGameModeQBTV::CGameModeQBTV(const SQBTVModeOptions& options) : m_options(options) {
    m_attributes.m_name.Assign(kChannelMovie);
    m_starter.Subscribe();
    // The handlers are live from construction, well before Start. They must cope with a mode that
    // is not loaded yet, which is why the multiplayer ones test m_bMatchmakingAllowed first.
    SubscribeHandlers(true);
    if (CGame* game = CGame::GetInstance()) {
        game->SubscribeRivalsArena();
        game->SubscribeRivalsPlayerEvents();
    }
}

CGameModeQBTV::~CGameModeQBTV() {
    Post(kSpinnerHide);
    SubscribeHandlers(false);
    ListenToParameters(false);
    // The queue holds the address of m_download, and its completion is bound to this object. A
    // download still running must be cancelled before both go away.
    if (m_iLanguageState == kDownloading) {
        if (FilteredFileDownloadQueue* q = StorageServices::GetDownloadQueue()) q->Cancel(&m_download);
    }
    m_assetKey.Release();
    // The song state machine goes before the base shutdown, so it does not outlive what that
    // shutdown takes down.
    if (m_pMachine) {
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    CGameModeBase::Shutdown();
}

void CGameModeQBTV::SubscribeHandlers(bool on) {
    // Repeating a call with the same value does nothing, so no handler is added twice. Without an
    // event manager m_bSubscribed keeps its value and the call can be made again later.
    if (on == m_bSubscribed || !EventsReady()) return;
    Subscribe(on, kMultiplayerEnable, EventDelegate(this, &CGameModeQBTV::OnMultiplayerEnable));
    Subscribe(on, kMultiplayerDisable, EventDelegate(this, &CGameModeQBTV::OnMultiplayerDisable));
    Subscribe(on, kMultiplayerDisablePermanently, EventDelegate(this, &CGameModeQBTV::OnMultiplayerDisablePermanently));
    Subscribe(on, kSetlistExhausted, EventDelegate(this, &CGameModeQBTV::OnSetlistExhausted));
    Subscribe(on, kChannelChangeCompleted, EventDelegate(this, &CGameModeQBTV::OnChannelChangeCompleted));
    Subscribe(on, kQBTVLoaded, EventDelegate(this, &CGameModeQBTV::OnQBTVLoaded));
    Subscribe(on, kSongBegin, EventDelegate(this, &CGameModeQBTV::OnSongBegin));
    Subscribe(on, kRivalsArenaStarted, EventDelegate(this, &CGameModeQBTV::OnRivalsArenaStarted));
    Subscribe(on, kRivalsArenaStopped, EventDelegate(this, &CGameModeQBTV::OnRivalsArenaStopped));
    m_bSubscribed = on;
}

void CGameModeQBTV::ListenToParameters(bool on) {
    CGameData* data = CGameData::Get();
    if (!data || on == m_bParametersListened) return;
    const CGameParameters::Listener l(this, &CGameModeQBTV::OnGameParameters);
    // Set before the listener is added, because adding it can call OnGameParameters at once.
    m_bParametersListened = on;
    if (on)
        data->GetParameters().AddListener(l);
    else
        data->GetParameters().RemoveListener(l);
}

// ---- load

void CGameModeQBTV::PrepareLoad() {
    if (CGameData* data = CGameData::Get()) data->SetTouchGuitar(TouchGuitarInUse());
    PrepareVideoAndRoles();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // Settled at load: matchmaking needs the hooks, an available service and a mode that is not
    // onboarding. Skipping onboarding in Update does not come back here, so that mode goes on
    // without matchmaking.
    m_bMatchmakingAllowed = hooks && hooks->IsServiceAvailable(kMatchMakingService) && !m_options.m_bOnboarding ? 1 : 0;
}

void CGameModeQBTV::BeginLoad() {
    PrepareLoad();
    // Without a configuration the UI archive counts as local. Setting UseLocalQBTVSWF turns that
    // off, and the language table is then downloaded once the parameters arrive.
    const CGameConfig* config = GameConfig::Get();
    // Decided before the listener goes in: parameters already loaded call it
    // at once, and the local archive needs no table.
    m_bLocalUIArchive = !(config && config->UseLocalQBTVSWF);
    ListenToParameters(true);
    PostLoadStarted(kLoadStarted);
    CGameModeBase::Initialise();

    IChannelModeHost& host = IChannelModeHost::Current();
    QueueCommonArchive(kCommonArchive);
    if (m_bLocalUIArchive) {
        // An external display decides before the device does, so a pad with one connected takes
        // the second-screen archive and not the tablet one.
        QueueArchive(host.IsExternalDisplayActive()       ? "Flash/Output/QBTV_Secondscreen.FAR"
                     : host.GetUserInterfaceIdiom() == 1 ? "Flash/Output/QBTV_Tablet.FAR"
                                                           : "Flash/Output/QBTV_Phone.FAR",
                     0);
        // Both states are final from the start, so IsLoaded does not wait for a download that is
        // not coming.
        m_iUIArchiveState = kLocal;
        m_iLanguageState = kNotNeeded;
    }
    RequestCustomGuitars(true);
    UnloadFrontEndMovies();
    if (CGameModeStateIdle::Create(this) && GetStateMachine())
        GetStateMachine()->Request(0, CGameModeStateIdle::s_TypeInfo.Name(), nullptr, 0.0f);
    StartLoadClock();
}

void CGameModeQBTV::OnGameParameters(CGameParameters* parameters) {
    if (!parameters) return;
    m_assetKey.Read(*parameters);
    // The parameters can arrive more than once. Each arrival reads the asset key again, but the
    // download starts only from the untouched state, which StartLanguageDownload leaves at once.
    if (m_iUIArchiveState == kNotRequested && m_iLanguageState == kNotRequested && !m_bLocalUIArchive)
        StartLanguageDownload();
}

void CGameModeQBTV::StartLanguageDownload() {
    // Set before the request is queued, so that a result written by the completion is not
    // overwritten afterwards.
    m_iLanguageState = kDownloading;
    const bool haveLocalisation = CLocalisation::Exists();
    const char* language = haveLocalisation ? CLocalisation::Get().GetLanguage() : "en";
    m_szLanguageTable.Format(kLanguageTableFormat, i32(kLanguageTableNumber), language);
    // The record is filled in completely before Enqueue is given its address. It is a member
    // because it has to live until the completion or a cancel.
    m_download.tPath.Assign(m_szLanguageTable.c_str());
    m_download.tCompletion = DownloadCompletion(this, &CGameModeQBTV::OnLocalisationDownloaded);
    m_download.uState.store(DOWNLOAD_IDLE);
    FilteredFileDownloadQueue* queue = StorageServices::GetDownloadQueue();
    // Without a queue the table cannot come: loading goes on to the error.
    if (!queue || !queue->Enqueue(&m_download)) m_iLanguageState = kFailed;
}

void CGameModeQBTV::OnLocalisationDownloaded(u32 result, const SDownloadData& data, const u8*) {
    // An unmodified table is as good as a new one. With any other result the mode still finishes
    // loading, and Start reports the error.
    if (result != DOWNLOAD_NEW_DATA && result != DOWNLOAD_NOT_MODIFIED) {
        m_iLanguageState = kFailed;
        return;
    }
    // BeginUnload relies on this state to know that there is a registered table to unload.
    m_iLanguageState = kLoaded;
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable(m_szLanguageTable.c_str());
    if (data.pData && data.uSize) loc.ParseIntoTable(m_szLanguageTable.c_str(), data.pData, data.uSize);
}

u32 CGameModeQBTV::IsLoaded() {
    CheckUIArchive();
    IChannelModeHost& host = IChannelModeHost::Current();
    bool ready = IsSessionReadyToStart();
    // A failed archive counts as done: waiting longer would not bring it, and Start turns the
    // failure into an error message.
    const bool uiDone = m_iUIArchiveState == kLoaded || m_iUIArchiveState == kLocal || m_iUIArchiveState == kFailed;
    // This is a range test, so it depends on the order of the enum: a state placed between kLoaded
    // and kNotNeeded counts as finished.
    const bool tableDone = m_iLanguageState >= kLoaded && m_iLanguageState <= kNotNeeded;
    if (!uiDone || !tableDone) ready = false;
    // Loading waits until the remote tasks are below half the limit. Written as a negated
    // comparison, it also treats a counter that is not a number as not ready.
    if (!(host.GetRemoteTaskCounter() < kRemoteTaskLimit * 0.5f)) ready = false;
    if (ready) return 1;
    // Asked only while something is still missing, and it lets the mode go on to Start rather than
    // hold the loading screen without end.
    return HasLoadWaitedTooLong() ? 1u : 0u;
}

void CGameModeQBTV::OnLoadComplete() { Post(ChannelModeEvents::kLoaded); }

// ---- start

void CGameModeQBTV::Start() {
    IChannelModeHost& host = IChannelModeHost::Current();
    CGameData* data = CGameData::Get();
    if (data) data->SetTouchGuitar(TouchGuitarInUse());
    CGameponentSet::SetCurrent(GetGameponentSet());
    // Only one error is reported, the first that applies: a time-out hides a failed archive, and a
    // failed archive hides a failed table.
    const char* error = m_bLoadTimedOut                  ? kLoadTimedOut
                        : m_iUIArchiveState == kFailed   ? kUIArchiveError
                        : m_iLanguageState == kFailed    ? kLanguageTableError
                                                         : nullptr;
    LogStart(error);
    // The reduced start creates the gameponents and the machine, but starts no song session and
    // leaves the starter inactive. The error is posted last, once the mode is subscribed and
    // activated.
    if (error) {
        CreateGameponents();
        m_pMachine = CSongStateMachine::Create();
        m_channel.primaryUser = CGame::GetInstance() ? u32(CGame::GetInstance()->GetPrimaryUser()) : 0;
        ChannelSubscribe();
        CommonActivate();
        PostOnlineError(error);
        return;
    }
    // The movie has to be there before its function is called for the version below. That call is
    // made only while the host holds no version yet.
    if (!host.IsMovieLoaded(kChannelMovie)) host.LoadMovie(kChannelMovie);
    if (!host.GetUIVersion()[0]) {
        CFixedString<32> version;
        version.Assign(host.CallMovieFunction(kChannelMovie, "_root.RequestUIVersionData"));
        host.SetUIVersion(version.c_str());
    }
    host.PrepareGuideDialogs();
    CreateGameponents();
    m_pMachine = CSongStateMachine::Create();
    if (data)
        if (CPersistentGameData* persistent = data->GetGameDataBlock()) persistent->SetChannelMode(true);
    // What the player did before decides where the guide opens again. After a premium show (3) it
    // is the overview, after a custom set list (1) the catalogue. OnChannelChangeCompleted uses
    // the value later.
    switch (host.GetPreviousChannelModeKind()) {
        case 3: m_iReturnMenu = kReturnPremiumOverview; break;
        case 2: m_iReturnMenu = kReturnPremiumMenu; break;
        case 1: m_iReturnMenu = kReturnCatalogue; break;
        default: m_iReturnMenu = kReturnNone; break;
    }
    SessionAccess::UpdateSchedule();
    const CGameConfig* config = GameConfig::Get();
    if (data && data->GetChannelFlags().m_bLiveCalibration && config && config->AllowLiveCalibration)
        Post(kLiveCalibration);
    CEventDataGameMode started;
    started.m_pGameModeData = GetGameponentSet();
    PostPayload(kStarted, &started);
    if (m_options.m_bStartedFromFrontEnd) Post(kStartedFromFE);
    // Stop halts the media player, so its hold is released here before the session begins.
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
    m_pMachine->StartSession(1);
    // The data channels are wired before the starter becomes active, since its reset and level-up
    // handlers may restart matchmaking from then on. Stop undoes the two in reverse order.
    if (m_bMatchmakingAllowed) {
        host.WireDataChannels();
        m_starter.m_bActive = 1;
    }
    host.SetOnDemand(false);
    if (data) data->GetChannelFlags().m_bOnboarding = m_options.m_bOnboarding != 0;
    if (host.GetChannelCursor() == -1) host.SetChannelCursor(0);
    m_channel.primaryUser = CGame::GetInstance() ? u32(CGame::GetInstance()->GetPrimaryUser()) : 0;
    m_channel.resuming = m_channel.resumed = m_channel.suspended = 0;
    ChannelSubscribe();
    CommonActivate();
}

// ---- frame

void CGameModeQBTV::Update(f32 step) {
    // When the common update answers false, the whole frame is skipped, for the starter and the
    // session alike.
    if (!RunCommonUpdate(step)) return;
    if (m_bMatchmakingAllowed) m_starter.Update();
    CGameData* data = CGameData::Get();
    IChannelModeHost& host = IChannelModeHost::Current();
    if (data && data->GetChannelFlags().m_bOnboardingSet && host.GetSessionState() == 3 && m_options.m_bOnboarding &&
        OnboardingSkipPressed()) {
        // Clearing the option makes the next frame fail the test above, so the event is posted
        // once even while the button stays held.
        m_options.m_bOnboarding = 0;
        Post(kOnboardingSkipped);
    }
    UpdateSession(step);
}

// ---- end and unload

void CGameModeQBTV::Stop() {
    // The dialogs on screen, whoever showed them, and all of player 1's.
    if (IDialogManager* dialogs = GameHost::Get() ? GameHost::Get()->GetDialogManager() : nullptr) {
        dialogs->CloseShownDialogs();
        dialogs->CloseAllDialogs(1);
    }
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Stop();
    Post(kMultiplayerDisable);
    if (m_bMatchmakingAllowed) {
        Post(kMultiplayerShuttingDown);
        // The flag is also set directly, so the stop does not depend on when the posted disable
        // event is handled. This last Update must come before the channels are unwired, while the
        // host can still use them.
        m_starter.m_bDisableRequested = 1;
        m_starter.Update();
        m_starter.m_bActive = 0;
        IChannelModeHost::Current().UnwireDataChannels();
    }
    if (m_pMachine) m_pMachine->Abort();
    Post(kEnded);
    ChannelDeactivate();
}

void CGameModeQBTV::BeginUnload() {
    if (BeginChannelUnload(kUnloadStarted)) {
        // The name is filled in only when a download is started, so an empty one means there is no
        // table to give up.
        if (!m_szLanguageTable.IsEmpty()) {
            if (m_iLanguageState == kDownloading) {
                if (FilteredFileDownloadQueue* q = StorageServices::GetDownloadQueue()) q->Cancel(&m_download);
                m_download.tPath.Assign("");
                // With the completion emptied, nothing in the record points back to this mode
                // after the cancel.
                m_download.tCompletion = DownloadCompletion();
                m_download.uState.store(DOWNLOAD_IDLE);
            } else if (m_iLanguageState == kLoaded && CLocalisation::Exists()) {
                CLocalisation::Get().UnloadTable(m_szLanguageTable.c_str());
            }
            // Emptied so that another pass through here does not unload the same table again.
            m_szLanguageTable.Assign("");
        }
    }
    CEventDataSpinnerShow spinner;
    spinner.m_szText.Assign(kConnecting);
    PostPayload(kSpinnerShow, &spinner);
    ListenToParameters(false);
    // Cleared only while it is still this mode's set; one that another mode has made current in
    // the meantime is left alone.
    if (CGameponentSet::GetCurrent() == GetGameponentSet()) CGameponentSet::SetCurrent(nullptr);
    // This runs again in OnUnloadComplete and in the destructor, so the base shutdown has to bear
    // repeated calls.
    CGameModeBase::Shutdown();
}

void CGameModeQBTV::OnUnloadComplete() {
    Post(kUnloaded);
    CGameModeBase::Shutdown();
}

// ---- events

void CGameModeQBTV::EnableMultiplayer() {
    if (!m_bMatchmakingAllowed) return;
    IChannelModeHost& host = IChannelModeHost::Current();
    i32 channel = host.GetSelectorChannelNumber();
    const i32 input = CGameData::Get() && CGameData::Get()->IsTouchGuitar() ? 4 : 1;
    i32 second = 1;
    // During onboarding, or without a current channel, the query keeps the selector's channel and
    // a second number of 1. Otherwise it uses the channel being played and the arena value. With
    // the arena started, a touch guitar and channel 7, the query is 2, 2, 4, 7.
    if (!m_options.m_bOnboarding && host.HasCurrentChannel()) {
        channel = host.GetCurrentChannelNumber();
        second = m_iRivalsArena;
    }
    const CGameConfig* config = GameConfig::Get();
    // The same bar as in Restart. It comes before the query is written, so a refused request
    // leaves the earlier query and flags as they were.
    if (m_starter.m_bDisabledPermanently || (config && config->UsePersonalSchedule)) return;
    m_starter.m_aiQuery[0] = 2;
    m_starter.m_aiQuery[1] = second;
    m_starter.m_aiQuery[2] = input;
    m_starter.m_aiQuery[3] = channel;
    m_starter.m_bEnableRequested = 1;
    // Cleared together with setting the enable, which Update would otherwise drop.
    m_starter.m_bDisableRequested = 0;
    m_starter.Update();
}

void CGameModeQBTV::OnMultiplayerEnable(u32, u32, u32, uptr) { EnableMultiplayer(); }

void CGameModeQBTV::OnMultiplayerDisable(u32, u32, u32, uptr) {
    if (!m_bMatchmakingAllowed) return;
    m_starter.m_bDisableRequested = 1;
    m_starter.Update();
}

void CGameModeQBTV::OnMultiplayerDisablePermanently(u32, u32, u32, uptr) {
    if (!m_bMatchmakingAllowed) return;
    m_starter.m_bDisableRequested = 1;
    // No handler here clears this flag again, so later calls of EnableMultiplayer and Restart end
    // without a request.
    m_starter.m_bDisabledPermanently = 1;
    m_starter.Update();
}

void CGameModeQBTV::OnSetlistExhausted(u32, u32, u32, uptr) { IGameModeServices::Current().OpenGuide(1); }

// The lists are static, so the returned pointer stays valid after the call, and each ends in null
// as OpenGuide expects. The premium menu's path names the overview first because it is reached
// through it.
const char* const* CGameModeQBTV::ReturnMenuPath(i32 menu, bool externalDisplay) {
    static const char* const kOverview[] = {"PremiumShowsOverview", nullptr};
    static const char* const kMenu[] = {"PremiumShowsOverview", "PremiumShowsMenu", nullptr};
    static const char* const kCatalogue[] = {"SongCatalogueMenu", nullptr};
    static const char* const kTouchCatalogue[] = {"SongCatalogueTouchMenu", nullptr};
    switch (menu) {
        case kReturnPremiumOverview: return kOverview;
        case kReturnPremiumMenu: return kMenu;
        case kReturnCatalogue: return externalDisplay ? kCatalogue : kTouchCatalogue;
        default: return nullptr;
    }
}

void CGameModeQBTV::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    EnableMultiplayer();
    SetChannelFrontEndTarget(m_iRivalsArena == 2);
    CGame* game = CGame::GetInstance();
    // The steps above run for each channel change; what follows runs only for the first one, and
    // only if the mode was asked to open the guide.
    if (!m_options.m_bOpenGuideOnFirstChannelChange) return;
    IChannelModeHost& host = IChannelModeHost::Current();
    // Without a primary user no player is activated, but the guide is still opened, with
    // kNoPrimaryUser as its user.
    const i32 user = game ? game->GetPrimaryUser() : CGame::kNoPrimaryUser;
    if (CGamePlayers* players = CGamePlayers::Get())
        if (CPlayer* p = user != CGame::kNoPrimaryUser ? players->FindPlayerByUserID(u32(user)) : nullptr) p->Activate();
    if (!host.IsGuideShowing()) host.OpenGuide(user, ReturnMenuPath(m_iReturnMenu, host.IsExternalDisplayActive()));
    // Cleared even when the guide was already showing, so it does not open by itself on a later
    // change.
    m_options.m_bOpenGuideOnFirstChannelChange = 0;
}

void CGameModeQBTV::SetChannelFrontEndTarget(bool rivalsArena) {
    CGame* game = CGame::GetInstance();
    if (!game) return;
    CGame::SFrontEndArg arg;
    arg.type = 2;
    arg.value = rivalsArena ? 1u : 0u;
    game->SetFrontEndTargetWithArgs(5, &arg, 1);
}

void CGameModeQBTV::OnQBTVLoaded(u32, u32, u32, uptr) {
    if (CGameData::Get()) IChannelModeHost::Current().CommitChannelLoad();
}

void CGameModeQBTV::OnSongBegin(u32, u32 kind, u32, uptr value) {
    CEventData_RoyaltyMode royalty;
    royalty.m_uMode = 0;
    PostPayload(kRoyaltyMode, &royalty);
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    // The spinner is hidden only for a song whose second track value is -1; with another value, or
    // without a usable payload, it is left as it is.
    if (begin && begin->m_iTrackValueB == -1) Post(kSpinnerHide);
}

void CGameModeQBTV::OnRivalsArenaStarted(u32, u32, u32, uptr) {
    // EnableMultiplayer puts this value in its query. The handler itself does not update the
    // starter, so matchmaking picks it up with the next enable, such as after a channel change.
    m_iRivalsArena = 2;
    SetChannelFrontEndTarget(true);
}

void CGameModeQBTV::OnRivalsArenaStopped(u32, u32, u32, uptr) {
    m_iRivalsArena = 0;
    SetChannelFrontEndTarget(false);
}
