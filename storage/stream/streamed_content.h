#pragma once
// The streamed-content system: files of a streamed-data mount fetched over
// HTTP/1.1 from a base address, kept in the stream cache (a cache storage
// device) so a second request is a hit. Requests run on the system's own
// thread; Pump (per frame, on the game loop) finishes them.
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "storage/fs/file_request.h"
#include "storage/stream/http_client.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCacheStorageDevice;
class IAllocPool;
class FileSystemManager;

// What the game decides about the cache.
class CStreamCachePolicy {
public:
    virtual ~CStreamCachePolicy() = default;
    // The cache file name of a path (default: the path itself).
    virtual bool GetCacheName(const char* path, std::string& out) {
        out = path;
        return true;
    }
    // Frees at least that many bytes; false when it cannot.
    virtual bool MakeRoom(u64 bytes) = 0;
    virtual CCacheStorageDevice* GetStorageDevice() = 0;
    virtual void OnHit() { ++hits; }
    virtual void OnMiss() { ++misses; }
    // With the bytes served from the cache or fetched (0 when nothing came).
    virtual void OnCacheHit(u64) { OnHit(); }
    virtual void OnCacheMiss(u64) { OnMiss(); }
    u32 hits = 0, misses = 0;
};

class CStreamCache : public CRefCounted {
public:
    static constexpr u32 kSamples = 100;

    // Set by the mount while the cache's thread may read it.
    void SetPolicy(CStreamCachePolicy* policy) { m_pPolicy.store(policy); }
    CStreamCachePolicy* GetPolicy() const { return m_pPolicy.load(); }

    // Bandwidth figures from the last 100 downloads (megabits per second).
    // The download thread writes them under the cache's lock: other threads
    // read them through GetBandwidth.
    f32 estimatedBandwidth = 0;
    f32 confidence = 0;
    f32 averageError = 0;
    f32 averageDownload = 0;
    void AddSample(u64 bytes, f64 seconds);
    struct SBandwidth {
        f32 estimated = 0, confidence = 0, averageError = 0, averageDownload = 0;
    };
    SBandwidth GetBandwidth() const;
    u32 GetSampleCount() const { return m_uSamples; }

    // Entries held: calls fn with each entry's path.
    void Enumerate(const std::function<void(const char*)>& fn) const;
    bool Has(const char* key) const;
    void Reset();

    // Entry book-keeping (the system's).
    void AddEntry(const std::string& key, u64 size);
    void RemoveEntry(const std::string& key);

    struct SEntry {
        u64 size = 0;
        u32 linkCount = 0;
        std::string source;  // a linked chunk's source
        std::vector<std::pair<u32, std::string>> chain;  // a source's chunks by position
    };
    std::map<std::string, SEntry>& Entries() { return m_aEntries; }

private:
    friend class CStreamedContentSystem;  // links chunks under m_tLock
    std::atomic<CStreamCachePolicy*> m_pPolicy{nullptr};
    f32 m_aSamples[kSamples] = {};
    u32 m_uSamples = 0, m_uNext = 0;
    std::map<std::string, SEntry> m_aEntries;
    mutable std::mutex m_tLock;
};

// One file request of the system; finished once Pump has run after the
// fetch.
class CStreamRequest : public CRefCounted {
public:
    bool IsFinished() const { return m_bFinished.load(); }
    u32 GetStatus() const { return m_uStatus.load(); }  // FILE_OK or a failure
    const std::vector<u8>& GetData() const { return m_aData; }
    const std::string& GetPath() const { return m_sPath; }
    bool WasHit() const { return m_bHit; }

private:
    friend class CStreamedContentSystem;
    std::string m_sPath;
    std::vector<u8> m_aData;
    // Written under the system's lock (the fetch works on its own copies),
    // so a cancel never races the fetching thread.
    std::atomic<u32> m_uStatus{FILE_PENDING};
    bool m_bHit = false;
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bFetched{false};
    std::atomic<bool> m_bCancel{false};
};

class CStreamedContentSystem : public CRefCounted {
public:
    static constexpr u32 kMaxActive = 32;

    CStreamedContentSystem(IAllocPool* heap, void* timeProvider);
    ~CStreamedContentSystem() override;

    void SetServerBase(const char* base);
    std::string GetServerBase() const;
    void SetTimeout(u32 ms) { m_uTimeoutMs = ms; }
    // A file whose body goes past this fails (FILE_READ_FAILED) instead of
    // growing in memory for as long as the server sends.
    void SetMaxFileBytes(u64 bytes) { m_uMaxFileBytes = bytes; }

    // 1 with a request, 0 when the table of active requests is full or the
    // path is refused.
    u32 RequestFile(const char* relativePath, Pointer<CStreamRequest>& out);
    void CancelRequest(CStreamRequest* request);
    u32 GetActiveCount() const;
    // Calls fn with the path of each request still active (being streamed).
    void EnumerateActive(const std::function<void(const char*)>& fn) const;
    // Blocks until the request's fetch is done (the streamed-data mount's way).
    void WaitFetched(CStreamRequest* request);

    void Pump();
    void Stop();

    void LinkStreamChunk(const char* sourceKey, const char* chunkKey, u32 position);
    void UnlinkStreamChunk(const char* chunkKey);

private:
    void Run();
    struct SFetched {
        u32 status = FILE_PENDING;
        std::vector<u8> data;
        bool hit = false;
    };
    void Fetch(CStreamRequest* r, SFetched& out);

    IAllocPool* m_pHeap;
    void* m_pTimeProvider;
    mutable std::mutex m_tLock;
    std::condition_variable m_tWake, m_tFetched;
    std::string m_sBase = "http://127.0.0.1:4488/";
    u32 m_uTimeoutMs = 20000;
    std::atomic<u64> m_uMaxFileBytes{HttpClient::kDefaultMaxBytes};
    Pointer<CStreamRequest> m_aActive[kMaxActive];
    std::deque<CStreamRequest*> m_aQueue;
    std::deque<Pointer<CStreamRequest>> m_aFetched;
    std::atomic<u32> m_uPending{0};
    bool m_bStop = false;
    std::thread m_tThread;
};

// The settings record of a streamed-data mount.
struct SSSettings {
    u32 cacheMountId = 0;
    IAllocPool* heap = nullptr;
    void* timeProvider = nullptr;
    CStreamCachePolicy* scriptBlock = nullptr;  // becomes the stream cache's policy
    u32 serverFlag = 0;
    CFixedString<260> baseUrl;
    static void Init(SSSettings& s) { s = SSSettings(); }
    static void SetCacheMountId(SSSettings& s, u32 id) { s.cacheMountId = id; }
    static void SetHeap(SSSettings& s, IAllocPool* heap) { s.heap = heap; }
    static void SetTimeProvider(SSSettings& s, void* provider) { s.timeProvider = provider; }
    static void SetScriptBlock(SSSettings& s, CStreamCachePolicy* block) { s.scriptBlock = block; }
    static void SetServerFlag(SSSettings& s, u32 flag) { s.serverFlag = flag; }
    static void SetBaseUrl(SSSettings& s, const char* url) { s.baseUrl.Assign(url ? url : ""); }
};

namespace SS {
bool CreateSystem(IAllocPool* heap, void* timeProvider, CStreamedContentSystem** out);
// Counted access; null when none.
CStreamedContentSystem* GetSystem();
void ReleaseSystem(CStreamedContentSystem* system);
void Pump();
void Shutdown();
void SetServerBase(const char* base);
void CancelRequest(CStreamedContentSystem* system, CStreamRequest* request);
void LinkStreamChunk(CStreamedContentSystem* system, const char* sourceKey, const char* chunkKey, u32 position);
void UnlinkStreamChunk(CStreamedContentSystem* system, const char* chunkKey);

// The stream cache singleton: counted, the last release resets and frees it.
CStreamCache* GetStreamCache();
void ReleaseStreamCache(CStreamCache* cache);

// Mounts the HTTP-backed streamed-data file system; 0 on success.
u32 MountStreamedData(FileSystemManager* manager, const char* mountPoint, const SSSettings& settings, u32 deviceType,
                      u32* idOut);
}  // namespace SS

namespace StreamedContent {
u32 RequestFile(CStreamedContentSystem* system, const char* relativePath, Pointer<CStreamRequest>& out);
}
