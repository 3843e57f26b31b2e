#pragma once
// Creation of the game's features and services: the registry, the 92
// objects every other part of the program finds by key, their wiring, the
// registry's start, the cloud configuration and kill switches and the
// listeners of their sections. The game object calls Create once at boot
// and Release from its teardown.
//
// Most objects belong to layers above the game. Those layers install a
// factory per key from the composition root (SetFactory); a row without a
// factory is not created (logged). The closing steps that act on objects of
// those layers go through IGameFeatureLinks, installed the same way.
#include "core/base/types.h"
#include "core/service/service_registry.h"

#include <vector>

class CloudConfig;
class ICloudConfigListener;
class IAllocPool;

// What a factory makes: the interface registered under the key, its
// life-cycle interface (for rows with a life-cycle entry; null leaves the
// row without one) and, for rows that listen to a configuration section,
// the listener (attached in the closing steps).
struct SGameFeatureObject {
    IRegistered* pInterface = nullptr;
    IUpdatable* pLifecycle = nullptr;
    ICloudConfigListener* pListener = nullptr;
};
// heap: the row's heap ("Online", or "Telemetry" for the event-log
// dispatcher), null when the memory map has none.
using GameFeatureFactory = SGameFeatureObject (*)(IAllocPool* heap);

struct SGameFeatureRow {
    u32 uRow;  // 1-based, creation order
    const char* szKey;
    bool bService;    // service map, else feature map
    bool bLifecycle;  // entered into the registry's life-cycle list
};

// A cloud-configuration section listener owned by the game object (the
// six of the closing step's orders 1 to 7), made by a higher layer.
using GameSectionListenerFactory = ICloudConfigListener* (*)();

// What the "OnlineMultiplayer" section's listener tells the song session.
class IOnlineMultiplayerSettings {
public:
    virtual ~IOnlineMultiplayerSettings() = default;
    // Seconds after a playable song end without the primary user before
    // multiplayer is switched off.
    virtual f32 GetDisableInactivePlayerOnSongEndDelay() const = 0;
};

// The closing steps that reach objects of the layers above the game. Every
// call gets the started registry; each default does nothing.
class IGameFeatureLinks {
public:
    virtual ~IGameFeatureLinks() = default;
    // Hands the friends list the primary local user, then 0 to its second setter.
    virtual void ConfigureFriends(ServiceRegistry&, u64 /*primaryUser*/) {}
    // The channel-database download manager posts that it is initialised.
    virtual void AnnounceDatabase(ServiceRegistry&) {}
    virtual void SetEventLogTempHeap(ServiceRegistry&, IAllocPool* /*tempHeap*/) {}
    // The three network-initialisation providers, in order.
    virtual void AddNetworkInitProviders(ServiceRegistry&) {}
    // Responder definitions of the data-driven online facade.
    virtual void LoadCorventFacade(ServiceRegistry&) {}
    // The online processor's ready byte.
    virtual void SetProcessorReady(ServiceRegistry&, bool /*ready*/) {}
    // The game heard the online processor is ready: its pending request is
    // released, then its ready byte set.
    virtual void OnOnlineProcessorReady(ServiceRegistry&) {}
    // Whether the player is signed in to the platform's online service.
    virtual bool IsPlatformSignedIn() { return false; }
    // "/cvncontent" and "/UserStorage", priority 99.
    virtual void MountRemoteFileSystems(ServiceRegistry&) {}
    // Where the user storage log writes its files ("/UserStorage").
    virtual void SetUserStorageLogPath(ServiceRegistry&, const char* /*path*/) {}
    // The remote time provider into the program's time sources, priority 10.
    virtual void AddRemoteTimeProvider(ServiceRegistry&) {}
    // The push-token forwarder, started with the "Online" heap; stopped in StopPushForwarder.
    virtual void StartPushForwarder(ServiceRegistry&, IAllocPool* /*onlineHeap*/) {}
    virtual void StopPushForwarder() {}
    // Leaves the main cloud configuration where the front end's binders read it, when empty.
    virtual void CacheCloudConfig(CloudConfig*) {}
    // The telemetry directory's heap ("Telemetry").
    virtual void SetTelemetryHeap(ServiceRegistry&, IAllocPool* /*telemetryHeap*/) {}
};

// The game object's answers the closing steps need.
struct SGameFeatureContext {
    u64 uPrimaryUser = 0;
    // Whether Game Center sign-in is allowed; when it is, the game object
    // hears that the online processor is ready (without a game object the
    // links hear it directly).
    bool (*pIsGameCenterSignInAllowed)() = nullptr;
    void (*pOnOnlineProcessorReady)() = nullptr;
    // Whether the application identifier marks an enterprise build.
    bool bEnterpriseBuild = false;
};

class CGameFeatures {
public:
    static constexpr u32 kRowCount = 92;
    static const SGameFeatureRow* GetRows();
    // The row of that key, or null.
    static const SGameFeatureRow* FindRow(const char* key);

    // Installed by the composition root; null removes. False for an unknown key.
    static bool SetFactory(const char* key, GameFeatureFactory factory);
    static GameFeatureFactory GetFactory(const char* key);
    // Back to the game's own factories (rows it owns) and nothing else.
    static void ResetFactories();
    // Orders 1, 2, 3 (and 4, the same object), 5, 6 and 7 of the section listeners.
    enum ESectionListener : u32 {
        kTelemetrySessionSettings,
        kMultiplayerSettings,
        kKeyArchiveSettings,
        kEventLogSettings,
        kEulaVersionSettings,
        kNetworkKeySaltSettings,
        kSectionListenerCount
    };
    static void SetSectionListenerFactory(ESectionListener which, GameSectionListenerFactory factory);
    static void SetLinks(IGameFeatureLinks* links);
    // The installed links, or ones that do nothing.
    static IGameFeatureLinks& GetLinks();

    CGameFeatures() = default;
    ~CGameFeatures();
    CGameFeatures(const CGameFeatures&) = delete;
    CGameFeatures& operator=(const CGameFeatures&) = delete;

    void SetContext(const SGameFeatureContext& context) { m_tContext = context; }

    // Once per run at boot, on the game loop. A registry that already
    // exists is used (and shut down by Release, but not destroyed).
    void Create();
    // The teardown: section listeners detached, the registry shut down and
    // destroyed, the game object's listeners and the forwarder released.
    void Release();
    ServiceRegistry* GetRegistry() const { return m_pRegistry; }

    // Rows created and registered by the last Create, in order.
    const std::vector<u32>& GetCreatedRows() const { return m_aCreated; }
    // The multiplayer settings the game keeps (null without them).
    const IOnlineMultiplayerSettings* GetMultiplayerSettings() const { return m_pMultiplayerSettings; }

private:
    void CreateRows(u32 first, u32 last, IAllocPool* online, IAllocPool* telemetry);
    void AttachListener(CloudConfig* config, const char* section, ICloudConfigListener* listener);
    ICloudConfigListener* RowListener(u32 row) const;

    struct SAttached {
        CloudConfig* pConfig;
        const char* szSection;
        ICloudConfigListener* pListener;
    };

    SGameFeatureContext m_tContext;
    ServiceRegistry* m_pRegistry = nullptr;
    std::vector<u32> m_aCreated;
    ICloudConfigListener* m_apRowListener[kRowCount] = {};
    std::vector<SAttached> m_aAttached;
    // The six listener objects the game object keeps.
    std::vector<ICloudConfigListener*> m_aOwnedListeners;
    const IOnlineMultiplayerSettings* m_pMultiplayerSettings = nullptr;
    bool m_bForwarderStarted = false;
    bool m_bOwnsRegistry = false;
    u32 m_uMissing = 0;
};
