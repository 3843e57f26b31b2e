#pragma once
// The telemetry directory: named telemetry values by group and key, the
// routes from the cloud configuration's "Telemetry" section to the seven
// sinks, and the bounded queue of posted records that the dispatchers
// collect.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/service/service_registry.h"
#include "core/thread/lock.h"
#include "core/type/object.h"
#include "core/xml/xml_value.h"
#include "online/clients/config_listeners.h"
#include "online/clients/rewards_dispatcher.h"
#include "storage/cloud/cloud_config.h"

#include <atomic>
#include <map>
#include <vector>

class IAllocPool;
class TelemetryProvider;

namespace Telemetry {
// djb2 over signed bytes; names are known only by this hash.
u32 HashName(const char* text);

enum ESink : u32 {
    kSinkAnalytics = 1,
    kSinkCloudSave = 2,
    kSinkLocalAnalytics = 3,
    kSinkKeyArchive = 4,
    kSinkEventLog = 5,
    kSinkRewards = 6,
    kSinkCorventFacade = 7,
};
constexpr u32 kSinkCount = 7;
// The dispatcher name of a sink id (1 to 7), or null.
const char* SinkName(u32 sink);
// The sink of a dispatcher name (exact match), or 0.
u32 SinkFromName(const char* name);

constexpr u32 kMaxRecords = 4000;
constexpr u32 kMaxSessions = 256;
constexpr u32 kMaxGroups = 256;
}  // namespace Telemetry

extern const RegistryTypeInfo TelemetryDirectoryRef_featureTypeInfo;

struct TelemetrySinkList {
    u32 m_auSinks[8] = {};
    u32 m_uCount = 0;
    bool Contains(u32 sink) const;
    // False when full.
    bool Append(u32 sink);
};

// The routes of one session: element-name hash -> sink list.
class TelemetrySessionRoutes {
public:
    explicit TelemetrySessionRoutes(u32 elementCount) : m_uCapacity(elementCount) {}
    virtual ~TelemetrySessionRoutes() = default;
    // False when the element is present already (the first one stays) or
    // the pool is full.
    bool Insert(u32 element, const TelemetrySinkList& sinks);
    const TelemetrySinkList* Find(u32 element) const;
    u32 Count() const { return u32(m_routes.size()); }
    u32 Capacity() const { return m_uCapacity; }
    const std::map<u32, TelemetrySinkList>& Routes() const { return m_routes; }

private:
    u32 m_uCapacity;
    std::map<u32, TelemetrySinkList> m_routes;
};

// Readers share, one writer excludes: a semaphore of one, taken by the
// first reader and given back by the last.
class TelemetrySharedLock {
public:
    void LockShared();
    void UnlockShared();
    void LockExclusive() { m_table.Wait(); }
    void UnlockExclusive() { m_table.Signal(1); }

private:
    CSemaphore m_table{1};
    CMutex m_readerGuard;
    u32 m_uReaders = 0;
};

// The providers registered under one group name.
class TelemetryGroup {
public:
    explicit TelemetryGroup(IAllocPool* heap);
    // False, and nothing listed, when the lists cannot grow.
    bool AddProvider(TelemetryProvider* provider, u32 key);
    // True when it was found and removed.
    bool RemoveProvider(TelemetryProvider* provider);
    // The first provider under the key, or null.
    TelemetryProvider* Find(u32 key);
    u32 Count();
    // Adopts the session's sink lists for the first provider of each key.
    void ApplyRoutes(const TelemetrySessionRoutes& routes);

private:
    friend class TelemetryDirectory;
    PodArray<u32> m_keys;
    PodArray<TelemetryProvider*> m_providers;
    TelemetrySharedLock m_lock;
    IAllocPool* m_pHeap;
};

// One queued post: the sinks that still need it, and the owned payload.
struct TelemetryRecord {
    u32 m_auSinks[8] = {};
    u32 m_uCount = 0;
    IObject* m_pPayload = nullptr;
};

class TelemetryDirectory final : public IRegistered, public ITelemetryConfigReader, public ITelemetryRecordQueue {
public:
    using ProviderDelegate = Delegate<void(TelemetryProvider*)>;
    using SessionTable = std::map<u32, TelemetrySessionRoutes*>;

    TelemetryDirectory();
    ~TelemetryDirectory() override;
    TelemetryDirectory(const TelemetryDirectory&) = delete;
    TelemetryDirectory& operator=(const TelemetryDirectory&) = delete;

    // The registered directory, or null (looked up at every use).
    static TelemetryDirectory* Find();

    // Null when 256 groups exist and the group is new, or when the group's
    // lists cannot take the provider.
    TelemetryGroup* Add(TelemetryProvider* provider, const char* key, const char* group);
    void Remove(TelemetryProvider* provider);
    // Copies the element's route; false when there is none.
    bool Find(const char* element, const char* session, TelemetrySinkList& out);
    TelemetryProvider* GetProvider(const char* key, const char* group);
    bool ForEachProviderNamed(const char* key, const ProviderDelegate& fn);
    using GroupDelegate = Delegate<void(u32 key, TelemetryProvider*)>;
    // Every provider of one group, in registration order; false when the
    // group does not exist.
    bool ForEachProviderInGroup(u32 groupHash, const GroupDelegate& fn);

    bool GetValueBool(const char* key, const char* group, bool& found);
    i32 GetValueInt32(const char* key, const char* group, bool& found);
    u32 GetValueUInt32(const char* key, const char* group, bool& found);
    f32 GetValueFloat(const char* key, const char* group, bool& found);
    // The text is the provider's own; copy it before the provider changes.
    const char* GetValueText(const char* key, const char* group, bool& found);

    void LoadConfig(const XmlElement* telemetry) override;
    // Takes nothing from the table: the sessions are copied.
    void RebuildRoutes(const SessionTable& sessions);

    // Collect takes the queue lock and keeps it until Acknowledge with the
    // same sink on the same thread.
    void Collect(u32 sink, PodArray<IObject*>& out) override;
    void Acknowledge(u32 sink) override;
    bool HasPending(u32 sink, u32 n);
    void SetHeap(IAllocPool* heap);

    // Takes the record (and its payload) in every case.
    void Enqueue(TelemetryRecord* record);

    u32 GetQueueCount();
    // Records refused because the queue was full.
    u64 GetDroppedCount() const { return m_uDropped.load(std::memory_order_relaxed); }
    u32 GetGroupCount();
    u32 GetSessionCount();

    // What the game start's factory hangs on the directory (its listener,
    // its session tracker); destroyed first when the directory goes, while
    // its tables still stand.
    class IOwnedPart {
    public:
        virtual ~IOwnedPart() = default;
    };
    void Own(IOwnedPart* part);

private:
    TelemetryGroup* FindGroup(u32 hash);
    void MoveInbox();
    static void DestroyRecord(TelemetryRecord* record);

    SessionTable m_routes;
    std::map<u32, TelemetryGroup*> m_groups;
    // Posts land in the inbox under a lock held only for the splice, so a
    // poster never waits for a dispatcher between Collect and Acknowledge.
    std::vector<TelemetryRecord*> m_queue;
    std::vector<TelemetryRecord*> m_inbox;
    CMutex m_inboxLock;
    std::atomic<u32> m_uCount{0};
    std::atomic<u64> m_uDropped{0};
    IAllocPool* m_pNodeHeap = nullptr;
    IAllocPool* m_pTableHeap = nullptr;
    TelemetrySharedLock m_tableLock;
    CMutex m_queueLock;
    std::vector<IOwnedPart*> m_owned;
};

namespace TelemetryStart {
// Creates the directory and registers it under its key (destroyed again
// when the registration fails); registers the listener with the cloud
// configuration under "Telemetry"; sets the heap "Telemetry" when the heap
// manager has one. The registry owns the directory; the listener is
// returned for the caller to keep and remove.
TelemetryDirectory* CreateDirectory(ServiceRegistry& registry, CloudConfig& config, CTelemetryConfigListener& listener);
// The game start's factory: as above with a listener of the directory's
// own, plus the session tracker that opens and closes sessions by their
// events (on the calling thread) and is installed as every save storage's
// session directory. Both go when the registry destroys the directory.
TelemetryDirectory* CreateDirectory(ServiceRegistry& registry, CloudConfig& config);
// The same with the cloud configuration registered as a feature, else the
// program's.
TelemetryDirectory* CreateDirectory(ServiceRegistry& registry);
// The directory the game's feature table registers itself, with the session
// tracker of the game start (the table adds the "Telemetry" listener). The
// tracker is entered for updates in the running registry, so that its
// shutdown stops it before the features are destroyed.
TelemetryDirectory* MakeFeatureDirectory();
}  // namespace TelemetryStart
