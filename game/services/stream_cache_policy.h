#pragma once
// The game's stream-cache policy: the name a streamed file is stored under,
// room for a download that does not fit, and hit and miss figures.
//
// Making room has two stages. The channel-mode movie's eviction script
// ("_root.myScheduleCacheEviction.Run") decides first; it runs on the
// thread the movie player runs on (the game loop), never on the cache's
// thread, which waits for it. What the script leaves short, the policy
// evicts itself, oldest track first. A track being streamed is never
// offered nor evicted.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "core/time/time_value.h"
#include "storage/stream/streamed_content.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CDatabase;
class CCacheStorageDevice;
class FileSystemManager;
class IAllocPool;
class IFilesystem;
namespace FlashKit {
class Movie;
class Value;
}  // namespace FlashKit

// What the policy needs of the channel database feature.
class IChannelDatabaseFeature : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "CDatabaseRef_featureTypeInfo"
    using OpenedListener = Delegate<void(CDatabase*)>;
    using ClosedListener = Delegate<void()>;
    virtual void AddOpenedListener(const OpenedListener& l) = 0;
    virtual void RemoveOpenedListener(const OpenedListener& l) = 0;
    virtual void AddClosedListener(const ClosedListener& l) = 0;
    virtual void RemoveClosedListener(const ClosedListener& l) = 0;
    // Keeps the database open while held.
    virtual void AddUse() = 0;
    virtual void ReleaseUse() = 0;

    // The downloaded databases the feature owns, in the order users attach them.
    enum EDownloaded : u32 { DEFINITIONS, SHOP, PREMIUM, ASSETS, RIVAL_SEASONS, DOWNLOADED_COUNT };
    static constexpr u32 kMaxPath = 259;
    // The local file of a downloaded database; empty while it has none.
    virtual const char* GetDownloadedPath(u32 which) const {
        (void)which;
        return "";
    }
    // What a listener that detaches from the databases tells the feature once
    // it has done so. It takes a reference to the target when it starts and
    // drops it after acknowledging, so the feature sees detaches in progress.
    class CDetachAcknowledgement : public CRefCounted {
    public:
        void Acknowledge() { m_uAcknowledged.fetch_add(1); }
        u32 GetAcknowledgedCount() const { return m_uAcknowledged.load(); }

    private:
        std::atomic<u32> m_uAcknowledged{0};
    };
    // Null from a feature that waits for no acknowledgement.
    virtual CDetachAcknowledgement* GetDetachAcknowledgement() { return nullptr; }
    static IChannelDatabaseFeature* Find();
};

struct SCachedTrack {
    u32 uTrackId = 0;
    CTimeValue tCreationTime;
};

struct SCacheEvictionContext {
    IAllocPool* pAllocator = nullptr;
    CCacheStorageDevice* pDevice = nullptr;
    IFilesystem* pFilesystem = nullptr;
    std::vector<u32> aProtected;
    CDatabase* pDatabase = nullptr;
    Delegate<void(const char*)> tEvicted;
};

class CGameStreamCachePolicy final : public CStreamCachePolicy {
public:
    static constexpr u64 kHeadroom = 10485760;
    static constexpr u32 kNoDatabase = 14;
    // How long the cache's thread waits for the game loop to run the script.
    static constexpr u32 kDefaultScriptWaitMs = 5000;
    // How long a schedule query may take on the database worker.
    static constexpr u32 kQueryWaitMs = 10000;
    static constexpr const char* kScriptObject = "_root.myScheduleCacheEviction";
    static constexpr const char* kScriptRun = "_root.myScheduleCacheEviction.Run";

    CGameStreamCachePolicy();
    ~CGameStreamCachePolicy() override;

    void SetAllocator(IAllocPool* heap) { m_pAllocator = heap; }
    // The cache device the policy works on (the "/streamcache" mount).
    void SetDevice(CCacheStorageDevice* device);
    // The thread the movie player runs on; its PumpScript runs the script.
    void SetScriptThread(ThreadId thread) { m_uScriptThread = thread; }
    void SetScriptWaitMs(u32 ms) { m_uScriptWaitMs = ms; }

    void Register();
    void Unregister();

    bool GetCacheName(const char* path, std::string& out) override;
    // The stream cache's call: room for bytes; true when they fit afterwards.
    bool MakeRoom(u64 bytes) override;
    CCacheStorageDevice* GetStorageDevice() override { return m_pDevice; }
    void MakeRoom(u64 required, CCacheStorageDevice* device, IFilesystem* filesystem);
    void OnCacheHit(u64 bytes) override;
    void OnCacheMiss(u64 bytes) override;

    u64 GetHitCount() const { return m_uHitCount.load(); }
    u64 GetMissCount() const { return m_uMissCount.load(); }
    u64 GetHitBytes() const { return m_uHitBytes.load(); }
    u64 GetMissedBytes() const { return m_uMissedBytes.load(); }
    void ResetCounters();
    struct SCounts {
        u64 uHitCount = 0, uHitBytes = 0, uMissCount = 0, uMissedBytes = 0;
    };
    // The four counters, each exchanged with 0: what the cache counts
    // meanwhile goes to the next reading instead of being lost.
    SCounts TakeCounters();
    u64 GetFreeSpace() const { return m_uFreeSpace.load(); }

    // Per frame, on the script thread: runs a waiting script stage.
    void PumpScript();

    void OnDatabaseOpened(CDatabase* database);
    void OnDatabaseClosed();
    void OnScriptLoaded(FlashKit::Movie* movie);
    void OnScriptUnloaded(FlashKit::Movie* movie);
    FlashKit::Movie* GetScriptMovie() const { return m_pScriptMovie; }

    // The track id in a cache path, or -1.
    static i32 ParseTrackIdFromPath(const char* path);
    // Cached tracks not in use, oldest first.
    std::vector<SCachedTrack> ListCachedTracks(SCacheEvictionContext& context);
    // Removes the track's directory; true when it is gone afterwards.
    bool EvictTrack(SCacheEvictionContext& context, i32 trackId);

    // The streamed-data mount, as the storage set-up keeps it.
    static u32 GetStreamedDataDevice();
    static const char* GetStreamedDataMountName() { return "/streamed_data"; }

    class CScriptFunction;
    struct SQuery;

private:
    void RunScriptStage(u64 required, SCacheEvictionContext& context);
    void CollectProtected(SCacheEvictionContext& context);
    void Call(u32 which, const FlashKit::Value* args, u32 count, FlashKit::Value* result);
    u32 QuerySchedule(const char* sql, const FlashKit::Value& rowFunction, const FlashKit::Value* params);

    IAllocPool* m_pAllocator = nullptr;
    CMutex m_tLock;
    std::atomic<CDatabase*> m_pDatabase{nullptr};
    FlashKit::Movie* m_pScriptMovie = nullptr;  // touched on the script thread only
    std::atomic<u64> m_uHitCount{0}, m_uHitBytes{0}, m_uMissCount{0}, m_uMissedBytes{0};
    std::atomic<u64> m_uFreeSpace{0};
    CCacheStorageDevice* m_pDevice = nullptr;

    // The script stage handed from the cache's thread to the script thread.
    struct SJob {
        u64 uRequired = 0;
        SCacheEvictionContext* pContext = nullptr;
        bool bRunning = false, bDone = false;
    };
    std::mutex m_tJobLock;
    std::condition_variable m_tJobDone;
    SJob* m_pJob = nullptr;
    ThreadId m_uScriptThread = 0;
    u32 m_uScriptWaitMs = kDefaultScriptWaitMs;
    SCacheEvictionContext* m_pActive = nullptr;  // during Run, script thread only
    std::vector<CScriptFunction*> m_aFunctions;
    bool m_bRegistered = false;
};
