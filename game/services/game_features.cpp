/*
 * Builds the game's registry of features and services in a fixed order, wires the objects
 * together, starts them and takes them down again. A constant row table gives order and kind, and
 * a process-wide, mutex-guarded hook table holds what other layers install: factories, listener
 * factories and links. Installing a hook only stores it; Create reads the table later, so hooks
 * must be in place before it runs. Create makes rows in batches with wiring between them, starts
 * the registry, loads the two configuration documents and attaches their section listeners.
 * Release undoes this and leaves the hooks installed.
 */
#include "game/services/game_features.h"

#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/services/cache_script.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_storage.h"
#include "storage/cloud/cloud_config.h"
#include "storage/cloud/file_watcher.h"
#include "storage/download/download_queue.h"
#include "storage/storage_services.h"
#include "video/video_lod.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {
// Row n must sit at index n - 1: CreateRows, RowListener and the factory slots all index by number
// without searching. The numbers are also written out in the batch ranges of Create, in its
// RowListener calls and in the heap choice for row 73, so inserting or moving a row means updating
// those places too.
const SGameFeatureRow kRows[CGameFeatures::kRowCount] = {
    {1, "TelemetryDirectoryRef_featureTypeInfo", false, false},
    {2, "RemoteFileSystemServiceRef_serviceTypeInfo", true, true},
    {3, "OnlineUserServiceRef_serviceTypeInfo", true, true},
    {4, "EncryptionKeyStoreRef_featureTypeInfo", false, false},
    {5, "CDeferredCorventTaskTriggerRef_serviceTypeInfo", true, true},
    {6, "RichPresenceRef_featureTypeInfo", false, true},
    {7, "MessageRelayRef_serviceTypeInfo", true, true},
    {8, "CCacheScriptRef_featureTypeInfo", false, false},
    {9, "GenericLeaderboardAdapterUpdaterRef_featureTypeInfo", false, true},
    {10, "LeaderboardQueryPriorityCheckerRef_featureTypeInfo", false, false},
    {11, "CDatabaseRef_featureTypeInfo", false, false},
    {12, "CScheduleRef_featureTypeInfo", false, true},
    {13, "CScheduleSelectorRef_featureTypeInfo", false, false},
    {14, "CVideoLodRef_featureTypeInfo", false, true},
    {15, "CMarketplaceRef_featureTypeInfo", false, true},
    {16, "QBTVOfflineModeRef_featureTypeInfo", false, false},
    {17, "VideoQualityRef_featureTypeInfo", false, true},
    {18, "FriendsRef_featureTypeInfo", false, true},
    {19, "PlayerRatingRef_serviceTypeInfo", true, true},
    {20, "ZeruzevuraSelectorRef_serviceTypeInfo", true, true},
    {21, "ZeruzevuraScoreEstimatorRef_serviceTypeInfo", true, true},
    {22, "MultiplayerZeruzevurasRef_featureTypeInfo", false, false},
    {23, "PlayerSkillCollectorRef_serviceTypeInfo", true, true},
    {24, "FirstPartySessionDuplicationRef_serviceTypeInfo", true, true},
    {25, "VIPStatusRef_featureTypeInfo", false, false},
    {26, "SingleIdentityMockRef_featureTypeInfo", false, true},
    {27, "LinkCodeRef_featureTypeInfo", false, true},
    {28, "MatchMakingVersionRef_serviceTypeInfo", true, false},
    {29, "MatchMakingRef_serviceTypeInfo", true, true},
    {30, "SessionControllerRef_serviceTypeInfo", true, true},
    {31, "SessionInvitationControllerRef_serviceTypeInfo", true, true},
    {32, "GeoLocationRef_serviceTypeInfo", true, true},
    {33, "MultiplayerControllerRef_featureTypeInfo", false, true},
    {34, "MultiplayerLoggingRef_featureTypeInfo", false, true},
    {35, "GameTypeOverrideRef_featureTypeInfo", false, true},
    {36, "MatchMakingQueryGeneratorRef_featureTypeInfo", false, false},
    {37, "MatchMakingTelemetryMessageBuilderRef_serviceTypeInfo", true, true},
    {38, "SortValueCollectorRef_serviceTypeInfo", true, true},
    {39, "OptionsDataControllerRef_featureTypeInfo", false, true},
    {40, "OptionsCollectorRef_serviceTypeInfo", true, true},
    {41, "OptionsTransmitterRef_featureTypeInfo", false, false},
    {42, "OptionsReceiverRef_featureTypeInfo", false, false},
    {43, "OptionsModelRef_featureTypeInfo", false, true},
    {44, "RealTimeDataControllerRef_featureTypeInfo", false, true},
    {45, "RealTimeSampleCollectorRef_serviceTypeInfo", true, true},
    {46, "RealTimeSampleTransmitterRef_featureTypeInfo", false, false},
    {47, "RivalsDataControllerRef_featureTypeInfo", false, true},
    {48, "RivalsRelayRef_serviceTypeInfo", true, true},
    {49, "RivalsTransmitterRef_featureTypeInfo", false, false},
    {50, "RivalsReceiverRef_featureTypeInfo", false, false},
    {51, "RivalsRef_featureTypeInfo", false, true},
    {52, "SessionDuplicationRef_featureTypeInfo", false, false},
    {53, "LobbyDataControllerRef_featureTypeInfo", false, true},
    {54, "LobbyCollectorRef_serviceTypeInfo", true, false},
    {55, "LobbyTransmitterRef_featureTypeInfo", false, false},
    {56, "LobbyReceiverRef_featureTypeInfo", false, false},
    {57, "HostedPlaylistLobbyRef_featureTypeInfo", false, true},
    {58, "RealTimeTotemRef_featureTypeInfo", false, true},
    {59, "CDiagnosticsDispatcherRef_serviceTypeInfo", true, true},
    {60, "TotemLeaderboardRef_featureTypeInfo", false, true},
    {61, "TotemLeaderboardCacheRef_featureTypeInfo", false, true},
    {62, "LeaderboardRef_featureTypeInfo", false, true},
    {63, "CFileDownloaderRef_serviceTypeInfo", true, false},
    {64, "CFileDownloadQueueRef_serviceTypeInfo", true, true},
    {65, "FilteredFileDownloadQueueRef_featureTypeInfo", false, true},
    {66, "FileWatcherRef_featureTypeInfo", false, true},
    {67, "DownloadBankRef_featureTypeInfo", false, true},
    {68, "CloudConfigRef_featureTypeInfo", false, false},
    {69, "KillswitchConfigRef_featureTypeInfo", false, false},
    {70, "MarketingCommsRef_serviceTypeInfo", true, true},
    {71, "CKeyArchiveInterfaceRef_serviceTypeInfo", true, true},
    {72, "CKeyArchiveDispatcherRef_serviceTypeInfo", true, true},
    {73, "CEventLogDispatcherRef_serviceTypeInfo", true, true},
    {74, "CorventFacadeFrameworkRef_featureTypeInfo", false, true},
    {75, "CRewardsDispatcherRef_serviceTypeInfo", true, true},
    {76, "UserGroupRef_serviceTypeInfo", true, true},
    {77, "ABTestingRef_featureTypeInfo", false, true},
    {78, "InventorySynchroniseRef_featureTypeInfo", false, true},
    {79, "RewardProcessRef_serviceTypeInfo", true, false},
    {80, "CServiceKillSwitchRef_serviceTypeInfo", true, false},
    {81, "CServiceQBTVCheckRef_serviceTypeInfo", true, false},
    {82, "CUserStorageLogRef_featureTypeInfo", false, true},
    {83, "EventLoggerMultiplayerRef_featureTypeInfo", false, true},
    {84, "PushNotificationsRef_serviceTypeInfo", true, true},
    {85, "CommerceRef_featureTypeInfo", false, true},
    {86, "NonCVNCommerceRef_featureTypeInfo", false, true},
    {87, "SongGoalsRef_featureTypeInfo", false, true},
    {88, "BatchSongGoalsRef_featureTypeInfo", false, true},
    {89, "ServerOverrideRef_featureTypeInfo", false, true},
    {90, "SQLQueryRepositoryRef_featureTypeInfo", false, true},
    {91, "OnlineFileTransferHelperRef_featureTypeInfo", false, true},
    {92, "RemoteTaskDiagnosticsRef_featureTypeInfo", false, true},
};

// Serves types that need nothing but a default constructor; the heap argument is ignored and the
// object comes from plain new. No listener is reported, so a listening type made this way is found
// only through the cast in RowListener.
template <typename T>
SGameFeatureObject MakeRegistered(IAllocPool*) {
    T* object = new T();
    SGameFeatureObject out;
    out.pInterface = object;
    // Decided at compile time, so types without IUpdatable, such as MatchMakingVersion, still
    // compile and leave pLifecycle null.
    if constexpr (std::is_base_of_v<IUpdatable, T>) out.pLifecycle = object;
    return out;
}

// The same object fills both the interface and the life-cycle slot; row 14 has its life-cycle flag
// set, so CreateRows enters it in the update list.
SGameFeatureObject MakeVideoLod(IAllocPool*) {
    auto* lod = new CVideoLod();
    return {lod, lod, nullptr};
}
SGameFeatureObject MakeCacheScript(IAllocPool*) { return {new CCacheScript(), nullptr, nullptr}; }
SGameFeatureObject MakeKeyStore(IAllocPool*) { return {new CEncryptionKeyStoreFeature(), nullptr, nullptr}; }
// The feature is created per registry, but it wraps the program-wide document, so settings loaded
// through the feature land in CloudConfig::Main() itself.
SGameFeatureObject MakeCloudConfig(IAllocPool*) {
    return {new CCloudConfigFeature(CloudConfig::Main()), nullptr, nullptr};
}
SGameFeatureObject MakeKillswitchConfig(IAllocPool*) {
    return {new CCloudConfigFeature(CloudConfig::Killswitches()), nullptr, nullptr};
}

// The rows whose objects the game makes itself.
struct SOwnFactory {
    const char* key;
    GameFeatureFactory factory;
};
// Entries are matched to rows by key, so their order here has no effect on creation order. A key
// that no row carries is skipped by SHooks::Reset without a message.
const SOwnFactory kOwnFactories[] = {
    {"EncryptionKeyStoreRef_featureTypeInfo", MakeKeyStore},
    {"RichPresenceRef_featureTypeInfo", MakeRegistered<RichPresence>},
    {"CCacheScriptRef_featureTypeInfo", MakeCacheScript},
    {"CScheduleSelectorRef_featureTypeInfo", MakeRegistered<CScheduleSelector>},
    {"CVideoLodRef_featureTypeInfo", MakeVideoLod},
    {"MatchMakingVersionRef_serviceTypeInfo", MakeRegistered<MatchMakingVersion>},
    {"CFileDownloaderRef_serviceTypeInfo", MakeRegistered<CFileDownloaderService>},
    {"CFileDownloadQueueRef_serviceTypeInfo", MakeRegistered<CFileDownloadQueueService>},
    {"FilteredFileDownloadQueueRef_featureTypeInfo", MakeRegistered<CFilteredFileDownloadQueueFeature>},
    {"FileWatcherRef_featureTypeInfo", MakeRegistered<CFileWatcherFeature>},
    {"CloudConfigRef_featureTypeInfo", MakeCloudConfig},
    {"KillswitchConfigRef_featureTypeInfo", MakeKillswitchConfig},
    {"RemoteTaskDiagnosticsRef_featureTypeInfo", MakeRegistered<RemoteTaskDiagnostics>},
};

// The mutex is not recursive, so code holding it must not call back into SetFactory, GetFactory or
// the other locking setters.
struct SHooks {
    std::mutex lock;
    GameFeatureFactory factories[CGameFeatures::kRowCount] = {};
    GameSectionListenerFactory listeners[CGameFeatures::kSectionListenerCount] = {};
    IGameFeatureLinks* links = nullptr;
    SHooks() { Reset(); }
    // Restores only the factories; listeners and links are cleared by ResetFactories. It takes no
    // lock itself: the constructor runs before anyone else can see the object, and ResetFactories
    // already holds the lock.
    void Reset() {
        for (auto& f : factories) f = nullptr;
        for (const SOwnFactory& own : kOwnFactories) {
            const SGameFeatureRow* row = CGameFeatures::FindRow(own.key);
            // Rows count from 1 and slots from 0: FileWatcherRef is row 66, so its factory goes
            // into slot 65.
            if (row) factories[row->uRow - 1] = own.factory;
        }
    }
};
// Built on first use, so a layer may install hooks at any time and finds the game's own factories
// already filled in.
SHooks& Hooks() {
    static SHooks hooks;
    return hooks;
}

// Falls back to one shared object whose calls do nothing, so callers need no null test.
IGameFeatureLinks& Links() {
    static IGameFeatureLinks none;
    IGameFeatureLinks* links = Hooks().links;
    return links ? *links : none;
}

// Null covers both a missing heap manager and whatever a failed look-up returns, so callers must
// cope with having no heap.
IAllocPool* FindHeap(const char* name) {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap(name) : nullptr;
}

// Compares hashes, not text. A key that HashKey refuses matches nothing, not even itself, and two
// keys with equal hashes would count as the same row.
bool EqualKeys(const char* a, const char* b) {
    u32 ha = 0, hb = 0;
    return ServiceRegistry::HashKey(a, ha) && ServiceRegistry::HashKey(b, hb) && ha == hb;
}

template <typename T>
T* FeatureAs(ServiceRegistry& registry, const char* key) {
    return dynamic_cast<T*>(registry.GetFeature(RegistryTypeInfo{key}));
}
template <typename T>
T* ServiceAs(ServiceRegistry& registry, const char* key) {
    return dynamic_cast<T*>(registry.GetService(RegistryTypeInfo{key}));
}
}  // namespace

const SGameFeatureRow* CGameFeatures::GetRows() { return kRows; }

// Returns the first match of a linear search that hashes both keys at each step; meant for set-up,
// not for per-frame use. It touches only the constant table and takes no lock, which lets
// SHooks::Reset call it while the lock is held.
const SGameFeatureRow* CGameFeatures::FindRow(const char* key) {
    if (!key) return nullptr;
    for (const SGameFeatureRow& row : kRows)
        if (EqualKeys(row.szKey, key)) return &row;
    return nullptr;
}

// Replaces whatever the slot held, including one of the game's own factories; passing null empties
// it and the row is then counted as missing. Rows already created are not affected, since the slot
// is read only when CreateRows reaches the row.
bool CGameFeatures::SetFactory(const char* key, GameFeatureFactory factory) {
    const SGameFeatureRow* row = FindRow(key);
    if (!row) return false;
    std::lock_guard<std::mutex> lock(Hooks().lock);
    Hooks().factories[row->uRow - 1] = factory;
    return true;
}

GameFeatureFactory CGameFeatures::GetFactory(const char* key) {
    const SGameFeatureRow* row = FindRow(key);
    if (!row) return nullptr;
    std::lock_guard<std::mutex> lock(Hooks().lock);
    return Hooks().factories[row->uRow - 1];
}

// All three kinds of hook change under one lock, so a locked reader sees either the old set or the
// new one.
void CGameFeatures::ResetFactories() {
    std::lock_guard<std::mutex> lock(Hooks().lock);
    Hooks().Reset();
    for (auto& l : Hooks().listeners) l = nullptr;
    Hooks().links = nullptr;
}

void CGameFeatures::SetSectionListenerFactory(ESectionListener which, GameSectionListenerFactory factory) {
    // The count enumerator is itself a valid value of the enum, but would index one past the end
    // of the array.
    if (which >= kSectionListenerCount) return;
    std::lock_guard<std::mutex> lock(Hooks().lock);
    Hooks().listeners[which] = factory;
}

void CGameFeatures::SetLinks(IGameFeatureLinks* links) {
    std::lock_guard<std::mutex> lock(Hooks().lock);
    Hooks().links = links;
}

IGameFeatureLinks& CGameFeatures::GetLinks() { return Links(); }

// Harmless after an explicit Release, because each of its steps leaves its own state empty.
CGameFeatures::~CGameFeatures() { Release(); }

// Both bounds are row numbers and inclusive: 68 to 73 makes six rows. Create must have set
// m_pRegistry first. A row that cannot be made is passed over and the rest go on.
void CGameFeatures::CreateRows(u32 first, u32 last, IAllocPool* online, IAllocPool* telemetry) {
    ServiceRegistry& registry = *m_pRegistry;
    for (u32 index = first; index <= last; ++index) {
        const SGameFeatureRow& row = kRows[index - 1];
        const RegistryTypeInfo key{row.szKey};
        // Whoever registered the key first keeps it. The row is not counted as missing nor listed
        // as created, and RowListener later asks the registry for that earlier object.
        if (registry.IsRegistered(key)) continue;
        GameFeatureFactory factory;
        {
            // Only the copy is made under the lock; the factory runs after it is released, so a
            // constructor may use the hook functions without deadlock.
            std::lock_guard<std::mutex> lock(Hooks().lock);
            factory = Hooks().factories[index - 1];
        }
        if (!factory) {
            ++m_uMissing;
            continue;
        }
        // Row 73 is the event-log dispatcher, the one row given the telemetry heap.
        IAllocPool* heap = index == 73 ? telemetry : online;
        SGameFeatureObject object = factory(heap);
        // A factory may decline by returning an empty object; that is not counted in m_uMissing.
        if (!object.pInterface) continue;
        IRegistered* registered = object.pInterface;
        const u32 accepted = row.bService ? registry.RegisterService(key, &registered)
                                          : registry.RegisterFeature(key, &registered);
        // A refused object still belongs to this function. It is deleted before its listener or
        // life-cycle pointer is stored, so no dangling pointer stays behind.
        if (!accepted) {
            delete object.pInterface;
            continue;
        }
        m_aCreated.push_back(index);
        m_apRowListener[index - 1] = object.pListener;
        // Both the row's flag and the object's interface are needed. Row 63 has the flag off, so
        // even an updatable object there would not be entered.
        if (row.bLifecycle && object.pLifecycle) {
            IUpdatable* lifecycle = object.pLifecycle;
            // On failure the object stays registered and can be found by key; it is only left out
            // of the life-cycle list.
            if (!registry.AddUpdatable(&lifecycle, key, 2, heap))
                Log::Print(1, "Game", "The life-cycle list is full: %s is never started\n", row.szKey);
        }
    }
}

// Prefers the listener the factory reported, which may be a different object from the registered
// one, and otherwise tries to cast the registered object. Null means that nothing listens for this
// row, and AttachListener accepts that.
ICloudConfigListener* CGameFeatures::RowListener(u32 row) const {
    if (row < 1 || row > kRowCount) return nullptr;
    if (m_apRowListener[row - 1]) return m_apRowListener[row - 1];
    // A row skipped because its key was registered already: the object
    // there is the one that listens.
    if (!m_pRegistry) return nullptr;
    const SGameFeatureRow& r = kRows[row - 1];
    const RegistryTypeInfo key{r.szKey};
    return dynamic_cast<ICloudConfigListener*>(r.bService ? m_pRegistry->GetService(key) : m_pRegistry->GetFeature(key));
}

// Remembers only accepted attachments, so Release removes exactly those. The section name is kept
// as a bare pointer and must outlive the attachment; the callers pass string literals.
void CGameFeatures::AttachListener(CloudConfig* config, const char* section, ICloudConfigListener* listener) {
    if (!config || !listener) return;
    if (config->AddListener(listener, section)) m_aAttached.push_back({config, section, listener});
}

void CGameFeatures::Create() {
    // A second call does nothing until Release has cleared the pointer.
    if (m_pRegistry) return;
    IAllocPool* online = FindHeap("Online");
    IAllocPool* telemetry = FindHeap("Telemetry");
    IAllocPool* tempHi = FindHeap("Temp (Hi)");
    m_aCreated.clear();
    m_uMissing = 0;
    for (auto& l : m_apRowListener) l = nullptr;

    // The registry makes itself the instance when it is constructed.
    m_bOwnsRegistry = !ServiceRegistry::Instance();
    // Ownership had to be settled on the line before: once the constructor has run, Instance() is
    // no longer null and the registry would look borrowed.
    m_pRegistry = m_bOwnsRegistry ? new ServiceRegistry() : ServiceRegistry::Instance();
    ServiceRegistry& registry = *m_pRegistry;
    IGameFeatureLinks& links = Links();

    // The batches end where wiring needs their objects: the friends list (row 18) and the database
    // (row 11) exist after this one. Both link calls come before registry.Initialise below.
    CreateRows(1, 25, online, telemetry);
    links.ConfigureFriends(registry, m_tContext.uPrimaryUser);
    links.AnnounceDatabase(registry);

    CreateRows(26, 67, online, telemetry);
    // The downloader is row 63 and the watcher row 66, so both look-ups must follow this batch;
    // each is skipped when nothing is found.
    if (CFileDownloader* downloader = CFileDownloaderService::Find()) downloader->SetHeap(tempHi);
    if (FileWatcher* watcher = CFileWatcherFeature::Find()) {
        // The same event name is passed to RequestOnlineFile below. The watcher is handed to both
        // documents before those requests are made.
        watcher->AddTriggerEvent("EVENT_CORVENT_READY");
        CloudConfig::Main().SetWatcher(watcher);
        CloudConfig::Killswitches().SetWatcher(watcher);
    }

    CreateRows(68, 73, online, telemetry);
    // Needs the dispatcher from row 73, the last of the batch just made.
    links.SetEventLogTempHeap(registry, tempHi);

    CreateRows(74, 84, online, telemetry);
    // Looked up afresh; rows 85 to 92, the registry's start and the push forwarder use this result
    // instead of the first one.
    online = FindHeap("Online");
    CreateRows(85, 86, online, telemetry);
    CreateRows(87, 92, online, telemetry);

    if (m_uMissing) Log::Print(1, "Game", "%u features and services have no factory and are left out\n", m_uMissing);
    // Runs after the last batch, so an object being initialised can already look up the others by
    // key, whatever their row order.
    registry.Initialise(online, [] {});

    links.AddNetworkInitProviders(registry);
    // Each number is filled in on its own, only while it is 0: a major of 0 with a minor of 7
    // becomes 25 and 7.
    if (MatchMakingVersion* version = MatchMakingVersion::Find()) {
        if (version->m_uMajor == 0) version->m_uMajor = 25;
        if (version->m_uMinor == 0) version->m_uMinor = 1;
    }
    const CGameConfig* config = GameConfig::Get();
    // Without a game configuration this is false, so the online files are requested; the facade,
    // by contrast, is then not loaded.
    const bool useLocal = config && config->UseLocalCloudConfig != 0;
    if (config && config->EnableCorventFacade) links.LoadCorventFacade(registry);
    links.SetProcessorReady(registry, m_tContext.bEnterpriseBuild);
    // With no callback set in the context, sign-in counts as not allowed and neither ready notice
    // is sent.
    if (m_tContext.pIsGameCenterSignInAllowed && m_tContext.pIsGameCenterSignInAllowed()) {
        // The game object's handler sets the processor's ready byte.
        if (m_tContext.pOnOnlineProcessorReady)
            m_tContext.pOnOnlineProcessorReady();
        else
            links.OnOnlineProcessorReady(registry);
    }
    links.MountRemoteFileSystems(registry);
    if (FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find()) {
        queue->SetLiveCategory(CFixedString<128>("live"));
        queue->SetContentCategory(CFixedString<128>("cvncontent"));
        queue->SetUserStorageCategory(CFixedString<128>("UserStorage"));
    }
    links.SetUserStorageLogPath(registry, "/UserStorage");

    CloudConfig* cloud = CCloudConfigFeature::FindCloudConfig();
    CloudConfig* kill = CCloudConfigFeature::FindKillswitchConfig();
    struct SFile {
        CloudConfig* config;
        const char* file;
        const char* version;
    };
    // The local copy is loaded first, so settings are there before any online file arrives. For
    // the first entry the path is "Configs/cloudconfig.xml" and the online name
    // "cloudconfig.xml_103". With useLocal set, the loop stops after the local load.
    for (const SFile& f : {SFile{cloud, "cloudconfig.xml", "103"}, SFile{kill, "killswitches.xml", "005"}}) {
        if (!f.config) continue;
        char path[64];
        std::snprintf(path, sizeof path, "%s%s", "Configs/", f.file);
        f.config->Load(path);
        if (useLocal) continue;
        // Hides the heap pointer of the same name inside this loop only; StartPushForwarder
        // further down still gets the heap.
        char online[64];
        std::snprintf(online, sizeof online, "%s_%s", f.file, f.version);
        f.config->RequestOnlineFile(CFixedString<260>(online), "EVENT_CORVENT_READY", 0);
    }

    // The section listeners, in order; the game keeps the six of its own.
    GameSectionListenerFactory made[kSectionListenerCount];
    {
        // Copied out so that the listener factories run without the lock held.
        std::lock_guard<std::mutex> lock(Hooks().lock);
        for (u32 i = 0; i < kSectionListenerCount; ++i) made[i] = Hooks().listeners[i];
    }
    // Ownership is taken as soon as the object is made, whether or not attaching succeeds, so a
    // listener whose document is missing is still deleted by Release.
    auto own = [this](GameSectionListenerFactory factory) -> ICloudConfigListener* {
        ICloudConfigListener* listener = factory ? factory() : nullptr;
        if (listener) m_aOwnedListeners.push_back(listener);
        return listener;
    };
    AttachListener(cloud, "Telemetry", own(made[kTelemetrySessionSettings]));
    ICloudConfigListener* multiplayer = own(made[kMultiplayerSettings]);
    // A view of an object held in m_aOwnedListeners; null when there is no listener or it does not
    // implement the settings interface. It is set even if the document is missing.
    m_pMultiplayerSettings = dynamic_cast<const IOnlineMultiplayerSettings*>(multiplayer);
    AttachListener(cloud, "OnlineMultiplayer", multiplayer);
    // One object serves two sections, so it is made once and attached twice; calling own for each
    // section would create two separate listeners.
    ICloudConfigListener* keyArchive = own(made[kKeyArchiveSettings]);
    AttachListener(cloud, "Telemetry", keyArchive);
    AttachListener(cloud, "KeyArchiveDispatcher", keyArchive);
    AttachListener(cloud, "EventLogDispatcher", own(made[kEventLogSettings]));
    AttachListener(cloud, "EULAVersion", own(made[kEulaVersionSettings]));
    AttachListener(cloud, "NetworkKeySalt", own(made[kNetworkKeySaltSettings]));
    // These four come from table rows and are not put in m_aOwnedListeners, so Release detaches
    // them but does not delete them. Row 80 is the only listener on the kill-switch document; rows
    // 20, 81 and 36 listen to the main one.
    AttachListener(kill, "ServiceAvailability", RowListener(80));
    AttachListener(cloud, "ZeruzevuraSelectionSettings", RowListener(20));
    AttachListener(cloud, "CloudConfigVersion", RowListener(81));
    AttachListener(cloud, "MatchMaking", RowListener(36));

    links.SetTelemetryHeap(registry, telemetry);
    links.AddRemoteTimeProvider(registry);
    links.StartPushForwarder(registry, online);
    // Lets Release stop the forwarder only after a Create that got this far.
    m_bForwarderStarted = true;
    links.CacheCloudConfig(cloud);
}

// Order matters: listeners are detached while they and the documents still exist, then the
// registry goes down, and the owned listeners are deleted last. Calling it without a Create, or
// twice, does nothing further.
void CGameFeatures::Release() {
    // Newest first, the reverse of attaching; the key archive listener has two entries and is
    // removed once for each section.
    for (auto it = m_aAttached.rbegin(); it != m_aAttached.rend(); ++it)
        it->pConfig->RemoveListener(it->pListener, it->szSection);
    m_aAttached.clear();
    if (m_bForwarderStarted) {
        Links().StopPushForwarder();
        m_bForwarderStarted = false;
    }
    if (m_pRegistry) {
        // The documents outlive the registry's watcher.
        CloudConfig::Main().SetWatcher(StorageServices::GetFileWatcher());
        CloudConfig::Killswitches().SetWatcher(StorageServices::GetFileWatcher());
        // The watchers were switched just above because shutting down may destroy the registry's
        // own watcher, which the documents would otherwise still point to.
        m_pRegistry->Shutdown();
        if (m_bOwnsRegistry) delete m_pRegistry;
        m_pRegistry = nullptr;
    }
    // Cleared before the loop below deletes the object it points to. Callers must not keep the
    // pointer from GetMultiplayerSettings past Release.
    m_pMultiplayerSettings = nullptr;
    for (ICloudConfigListener* listener : m_aOwnedListeners) delete listener;
    m_aOwnedListeners.clear();
    // The table only borrows these pointers, so they are dropped without a delete.
    for (auto& l : m_apRowListener) l = nullptr;
    m_aCreated.clear();
}
