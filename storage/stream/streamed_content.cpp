/*
 * Serves files over HTTP, trying a cache device before the network. A request takes a slot in
 * m_aActive and a place in m_aQueue; one thread takes it off in Run, gets the bytes in Fetch and
 * parks it in m_aFetched until Pump frees the slot and marks it finished. The SS functions keep
 * one system and one cache behind g_globalLock and hand out counted references. Pump and
 * SetServerBase take the system's lock while holding g_globalLock, so g_globalLock must not be
 * requested with the system's lock held. CreateSystem has to run before a mount's base address or
 * policy can take effect.
 */
#include "storage/stream/streamed_content.h"

#include "core/log/log.h"
#include "core/thread/make_thread.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/stream/http_client.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <curl/curl.h>
#include "storage/download/url_path.h"

namespace {

// Guards the two pointers below, each of which owns one reference to its object. It is not
// recursive, so a function holding it cannot call another SS function that takes it.
std::mutex g_globalLock;
CStreamedContentSystem* g_pSystem = nullptr;
CStreamCache* g_pCache = nullptr;

// "a/b c.bin" -> "a/b%20c.bin"; false for a path that would leave the base.
bool EscapePath(const char* path, std::string& out) {
    out.clear();
    // Null is refused here, before the loop below reads through the pointer.
    if (!path) return false;
    while (*path == '/' || *path == '\\') ++path;
    return UrlPath::Escape(path, out);
}

// Reads a whole cache file into out, blocking until the device is done. Any false makes Fetch
// download the file instead, so a missing or unreadable cache file costs a transfer and not the
// request.
bool ReadFromDevice(CCacheStorageDevice* device, const std::string& name, std::vector<u8>& out) {
    Pointer<IFileHandle> h;
    device->OpenRead(h, name.c_str());
    if (!h) return false;
    Pointer<IFileRequest> info;
    h->GetInfo(info, 0);
    if (!info || info->GetStatus() != FILE_OK) return false;
    // The file's size is the disk's to say: one no buffer holds is no hit.
    try {
        out.resize(size_t(info->GetSize()));
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    Pointer<IFileRequest> r;
    h->Read(r, SFileBuffer{out.data(), out.size()}, 0, 0, out.size());
    r->Wait();
    // A short read counts as a miss: a file of 100 bytes that yields 60 must not be served as a
    // hit.
    return r->GetStatus() == FILE_OK && r->GetTransferred() == out.size();
}

// Writes the whole entry and waits for it. Fetch adds the entry to the cache's table only on true,
// so a failed write makes no new entry.
bool WriteToDevice(CCacheStorageDevice* device, const std::string& name, std::vector<u8>& data) {
    Pointer<IFileHandle> h;
    device->OpenWrite(h, name.c_str(), data.size());
    if (!h) return false;
    Pointer<IFileRequest> r;
    h->Write(r, SFileBuffer{data.data(), data.size()}, 0, 0, data.size());
    r->Wait();
    if (r->GetStatus() == FILE_OK) return true;
    // The handle is let go first, so this function no longer holds the file open when Remove runs.
    h.Reset();
    device->Remove(name.c_str());  // no half-written entry stays
    return false;
}

// A read-only file handle over bytes already in memory. Each request it creates is completed
// before the call returns, so waiting on one needs no other thread. No method changes m_aData
// after construction, so reads need no lock.
class CMemoryHandle final : public IFileHandle {
public:
    explicit CMemoryHandle(std::vector<u8> data) : m_aData(std::move(data)) {}
    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64 length) override {
        CFileRequest* r = new CFileRequest(b, offset, length);
        out = Pointer<IFileRequest>(r);
        u64 n = 0;
        u32 status = FILE_READ_FAILED;
        // A length greater than the buffer fails with nothing copied, and a null buffer is
        // accepted only for a zero length.
        if (length <= b.uSize && (b.pData || !length)) {
            status = FILE_OK;
            // A read across the end is shortened, not failed: with 100 bytes held, offset 90 and
            // length 20 give FILE_OK and 10 bytes. At or past the end n stays 0, which also keeps
            // the subtraction from wrapping.
            if (offset < m_aData.size()) n = std::min<u64>(length, m_aData.size() - offset);
            if (n) std::memcpy(b.pData, m_aData.data() + offset, size_t(n));
        }
        r->SetResult(status, n);
        r->Complete();
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { Done(out, FILE_WRITE_FAILED, 0); }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, 0); }
    void Delete(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_NOT_SUPPORTED, 0); }
    void GetInfo(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, m_aData.size()); }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    // Hands back a request that is already complete; GetInfo uses size to report the file's
    // length.
    void Done(Pointer<IFileRequest>& out, u32 status, u64 size) {
        CFileRequest* r = new CFileRequest(SFileBuffer(), 0, size);
        out = Pointer<IFileRequest>(r);
        r->SetStatus(status);
        r->Complete();
    }
    std::vector<u8> m_aData;
};

// The streamed-data mount: an open fetches the file (or finds it in the
// stream cache) and serves its bytes.
class CStreamedDataFilesystem final : public IFilesystem {
public:
    explicit CStreamedDataFilesystem(const SSSettings& s) : m_tSettings(s) {}
    bool OnUnmount() override { return true; }
    // Blocks the opening thread for the whole fetch. A refused, failed or cancelled request leaves
    // out empty.
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override {
        out.Reset();
        CStreamedContentSystem* system = SS::GetSystem();
        if (!system) return;
        Pointer<CStreamRequest> r;
        if (system->RequestFile(path, r) == 1) {
            // This waits for the fetch and not for IsFinished, so an open does not depend on Pump
            // to return. The slot in m_aActive is still freed only by Pump or a cancel, so opens
            // without pumping use up the table.
            system->WaitFetched(r.Get());
            // The handle gets its own copy of the bytes and outlives the request.
            if (r->GetStatus() == FILE_OK) out = Pointer<IFileHandle>(new CMemoryHandle(r->GetData()));
        }
        SS::ReleaseSystem(system);
    }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "StreamedData"; }

private:
    SSSettings m_tSettings;
};

}  // namespace

// ---------------------------------------------------------------------------

void CStreamCache::AddSample(u64 bytes, f64 seconds) {
    // Keeps the division below defined when the transfer time is zero or negative.
    if (seconds <= 0) seconds = 1e-6;
    std::lock_guard<std::mutex> hold(m_tLock);
    // Megabits per second: 1,000,000 bytes in 2 seconds give 8,000,000 / 2 / 1e6 = 4.
    m_aSamples[m_uNext] = f32(f64(bytes) * 8.0 / seconds / 1e6);
    // The samples form a ring. Until it is full the used places are 0 to m_uSamples - 1, which is
    // what the sums below rely on; after that the oldest sample is overwritten.
    m_uNext = (m_uNext + 1) % kSamples;
    if (m_uSamples < kSamples) ++m_uSamples;
    f64 sum = 0;
    for (u32 i = 0; i < m_uSamples; ++i) sum += m_aSamples[i];
    const f64 mean = sum / m_uSamples;
    f64 error = 0;
    // The error is the mean absolute distance from the mean: samples 4 and 8 have mean 6 and error
    // 2.
    for (u32 i = 0; i < m_uSamples; ++i) error += std::fabs(m_aSamples[i] - mean);
    error /= m_uSamples;
    averageDownload = f32(mean);
    estimatedBandwidth = f32(mean);
    averageError = f32(error);
    // More samples and less spread give more confidence, from 0 to 1.
    const f64 spread = mean > 0 ? std::min(1.0, error / mean) : 1.0;
    // Ten samples are needed for full weight. Two samples of 4 and 8 give 0.2 * (1 - 2/6), about
    // 0.13.
    confidence = f32(std::min(1.0, m_uSamples / 10.0) * (1.0 - spread));
}

CStreamCache::SBandwidth CStreamCache::GetBandwidth() const {
    // All four figures are copied under one lock, so they belong to the same sample.
    std::lock_guard<std::mutex> hold(m_tLock);
    return {estimatedBandwidth, confidence, averageError, averageDownload};
}

void CStreamCache::Enumerate(const std::function<void(const char*)>& fn) const {
    // The lock is held while fn runs, so fn must not call a method of this cache that takes it,
    // such as Has or RemoveEntry.
    std::lock_guard<std::mutex> hold(m_tLock);
    for (const auto& [key, e] : m_aEntries) fn(key.c_str());
}

bool CStreamCache::Has(const char* key) const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return key && m_aEntries.count(key) != 0;
}

void CStreamCache::AddEntry(const std::string& key, u64 size) {
    std::lock_guard<std::mutex> hold(m_tLock);
    // Adding a key that is already present changes only its size; its links stay.
    m_aEntries[key].size = size;
}

void CStreamCache::RemoveEntry(const std::string& key) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aEntries.erase(key);
}

void CStreamCache::Reset() {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aEntries.clear();
    m_uSamples = m_uNext = 0;
    estimatedBandwidth = confidence = averageError = averageDownload = 0;
}

// ---------------------------------------------------------------------------

CStreamedContentSystem::CStreamedContentSystem(IAllocPool* heap, void* timeProvider)
    : m_pHeap(heap), m_pTimeProvider(timeProvider) {
    // The thread starts in the constructor's body, after every member has been built, because Run
    // uses the lock, the queue and m_bStop at once.
    if (const int error = MakeThread(m_tThread, [this] { Run(); })) {
        // Nothing would fetch them: requests are refused from the start.
        Log::Print(1, "Stream", "The fetch thread could not be created (%s); streamed files are off\n",
                   std::strerror(error));
        m_bStop = true;
    }
}

CStreamedContentSystem::~CStreamedContentSystem() { Stop(); }

// Ends the thread and releases whoever still waits on a queued request. It joins, so it must not
// be called with m_tLock held: Run needs that lock to see m_bStop. A second call, as from the
// destructor after Shutdown, returns early.
void CStreamedContentSystem::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        if (m_bStop && !m_tThread.joinable()) return;
        m_bStop = true;
        // Setting the cancel flags lets a transfer in progress end early, so the join below need
        // not wait for the whole body.
        for (auto& a : m_aActive)
            if (a) a->m_bCancel = true;
    }
    m_tWake.notify_all();
    if (m_tThread.joinable()) m_tThread.join();
    std::lock_guard<std::mutex> hold(m_tLock);
    // Run leaves its loop without emptying the queue. These requests are marked fetched so that
    // WaitFetched returns for them.
    for (CStreamRequest* r : m_aQueue) {
        r->m_uStatus = FILE_CANCELLED;
        r->m_bFetched = true;
    }
    m_aQueue.clear();
    m_tFetched.notify_all();
}

void CStreamedContentSystem::SetServerBase(const char* base) {
    std::lock_guard<std::mutex> hold(m_tLock);
    // The base is cut to 259 characters before the slash is added, so a stored base ends in one
    // and Fetch can append a path directly: "host/data" becomes "host/data/". Null or empty gives
    // an empty base.
    std::string b = base ? std::string(base).substr(0, 259) : std::string();
    if (!b.empty() && b.back() != '/') b += '/';
    m_sBase = b;
}

std::string CStreamedContentSystem::GetServerBase() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_sBase;
}

// Refuses a path EscapePath rejects, a stopped system and a full table. Two requests for the same
// path are not merged: each takes its own slot.
u32 CStreamedContentSystem::RequestFile(const char* relativePath, Pointer<CStreamRequest>& out) {
    out.Reset();
    std::string escaped;
    // The escaped text is only a check here. The request keeps the plain path, from which Fetch
    // makes both the cache name and the address.
    if (!EscapePath(relativePath, escaped)) return 0;
    std::lock_guard<std::mutex> hold(m_tLock);
    if (m_bStop) return 0;
    for (auto& slot : m_aActive) {
        if (slot) continue;
        Pointer<CStreamRequest> r(new CStreamRequest());
        while (*relativePath == '/' || *relativePath == '\\') ++relativePath;
        r->m_sPath = relativePath;
        slot = r;
        // The queue holds a bare pointer; the slot's reference keeps the request alive. A request
        // must therefore leave the queue before its slot is reset.
        m_aQueue.push_back(r.Get());
        // m_uPending lets Pump return without the lock when there is nothing to do. CancelRequest
        // takes one off for a queued request, Run for one cancelled during its fetch, and Pump for
        // one it finishes.
        m_uPending.fetch_add(1);
        out = r;
        m_tWake.notify_one();
        return 1;
    }
    return 0;
}

// Works on a request that is queued, being fetched, or fetched but not yet pumped; one no longer
// in the table is left alone. The request must not be null, since null would match an empty slot.
void CStreamedContentSystem::CancelRequest(CStreamRequest* request) {
    std::lock_guard<std::mutex> hold(m_tLock);
    for (auto& slot : m_aActive) {
        if (slot.Get() != request) continue;
        request->m_bCancel = true;  // the connection serving it stops
        // Only a request still in the queue is taken off the count here. One already with the
        // fetch thread or in m_aFetched is counted off there, so taking it off here too would
        // count it twice.
        for (auto it = m_aQueue.begin(); it != m_aQueue.end(); ++it) {
            if (*it == request) {
                m_aQueue.erase(it);
                m_uPending.fetch_sub(1);
                break;
            }
        }
        request->m_uStatus = FILE_CANCELLED;
        request->m_aData.clear();
        // The slot may hold the last reference, so it is reset only after the last write to the
        // request.
        slot.Reset();
        m_tFetched.notify_all();
        return;
    }
}

u32 CStreamedContentSystem::GetActiveCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    u32 n = 0;
    for (const auto& a : m_aActive) n += a ? 1 : 0;
    return n;
}

void CStreamedContentSystem::EnumerateActive(const std::function<void(const char*)>& fn) const {
    // The paths are copied so that fn runs without the lock and may call back into the system, for
    // example to request another file.
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        for (const auto& a : m_aActive)
            if (a) paths.push_back(a->m_sPath);
    }
    for (const std::string& p : paths) fn(p.c_str());
}

// The caller must hold its own reference, since Pump or a cancel may drop the table's during the
// wait. A cancel ends the wait too, so the status has to be checked afterwards.
void CStreamedContentSystem::WaitFetched(CStreamRequest* request) {
    std::unique_lock<std::mutex> hold(m_tLock);
    m_tFetched.wait(hold, [&] { return request->m_bFetched.load() || request->m_bCancel.load(); });
}

void CStreamedContentSystem::Pump() {
    if (m_uPending.load() == 0) return;
    std::lock_guard<std::mutex> hold(m_tLock);
    while (!m_aFetched.empty()) {
        // This reference keeps the request alive after its slot is reset, until m_bFinished has
        // been set.
        Pointer<CStreamRequest> r = std::move(m_aFetched.front());
        m_aFetched.pop_front();
        m_uPending.fetch_sub(1);
        for (auto& slot : m_aActive)
            if (slot.Get() == r.Get()) slot.Reset();
        r->m_bFinished = true;
    }
}

// Runs on the fetch thread without m_tLock: it may take a long time, and GetServerBase takes that
// lock itself. Results go into out and not into the request, so CancelRequest can change the
// request meanwhile.
void CStreamedContentSystem::Fetch(CStreamRequest* r, SFetched& out) {
    CStreamCache* cache = SS::GetStreamCache();
    CStreamCachePolicy* policy = cache ? cache->GetPolicy() : nullptr;
    CCacheStorageDevice* device = policy ? policy->GetStorageDevice() : nullptr;
    std::string name;
    const bool cached = device && policy->GetCacheName(r->m_sPath.c_str(), name);
    // A hit needs both an entry in the table and a readable file. If the read fails, the code goes
    // on to the download below.
    if (cached && cache->Has(name.c_str()) && ReadFromDevice(device, name, out.data)) {
        policy->OnCacheHit(out.data.size());
        out.hit = true;
        out.status = FILE_OK;
        SS::ReleaseStreamCache(cache);
        return;
    }
    std::string escaped;
    EscapePath(r->m_sPath.c_str(), escaped);
    SHttpResult http;
    HttpClient::Get(GetServerBase() + escaped, m_uTimeoutMs, &r->m_bCancel, http, m_uMaxFileBytes.load());
    // A transfer that did not end as a complete 200 response reports 0 bytes.
    if (policy) policy->OnCacheMiss(http.complete && http.status == 200 ? http.body.size() : 0);
    // The request's own flag is checked as well, because a cancel can come after the body has
    // arrived. Such a body is neither sampled nor written to the cache.
    if (http.cancelled || r->m_bCancel.load()) {
        out.status = FILE_CANCELLED;
    } else if (http.complete && http.status == 200) {
        out.data = std::move(http.body);
        out.status = FILE_OK;
        if (cache) cache->AddSample(out.data.size(), http.seconds);
        if (cached) {
            const u64 size = out.data.size();
            // MakeRoom's answer is not needed: if there is still too little space and the write
            // fails, the request keeps its bytes and only the cache entry is not added.
            if (device->GetFreeSpace() < size) policy->MakeRoom(size);
            std::vector<u8> copy = out.data;
            if (WriteToDevice(device, name, copy)) cache->AddEntry(name, size);
        }
    } else if (http.tooLarge) {
        out.status = FILE_READ_FAILED;
        Log::Print(1, "Stream", "Streamed file %s not fetched: larger than the %llu-byte limit\n", r->m_sPath.c_str(),
                   static_cast<unsigned long long>(m_uMaxFileBytes.load()));
    } else {
        // A 404 is told apart as a file that could not be opened. Another failure, such as a 500
        // or no response at all (status 0), becomes a read failure.
        out.status = http.status == 404 ? FILE_NOT_OPENED : FILE_READ_FAILED;
        Log::Print(1, "Stream", "Streamed file %s not fetched (HTTP %u)\n", r->m_sPath.c_str(), http.status);
    }
    if (cache) SS::ReleaseStreamCache(cache);
}

void CStreamedContentSystem::Run() {
    for (;;) {
        Pointer<CStreamRequest> r;
        {
            std::unique_lock<std::mutex> hold(m_tLock);
            m_tWake.wait(hold, [&] { return m_bStop || !m_aQueue.empty(); });
            // Stop comes before remaining work: whatever is still queued is left for Stop to mark
            // as cancelled.
            if (m_bStop) return;
            // Taken under the lock, while the slot still holds the request. From here on this
            // reference keeps it alive if a cancel resets the slot during the fetch.
            r = Pointer<CStreamRequest>(m_aQueue.front());
            m_aQueue.pop_front();
        }
        SFetched fetched;
        Fetch(r.Get(), fetched);
        std::lock_guard<std::mutex> hold(m_tLock);
        // The result is stored under the same lock CancelRequest uses, so a cancel comes either
        // before this check, and the data is dropped, or after it, and CancelRequest clears the
        // data.
        if (!r->m_bCancel.load()) {
            r->m_aData = std::move(fetched.data);
            r->m_bHit = fetched.hit;
            r->m_uStatus = fetched.status;
        } else {
            r->m_uStatus = FILE_CANCELLED;
        }
        r->m_bFetched = true;
        m_tFetched.notify_all();
        bool active = false;
        // No slot holds the request any more if CancelRequest ran during the fetch. After Stop the
        // slot is still there, so the request goes to m_aFetched even though it is cancelled.
        for (auto& slot : m_aActive) active |= slot.Get() == r.Get();
        if (active)
            m_aFetched.push_back(r);  // finished at the next pump
        else
            m_uPending.fetch_sub(1);  // cancelled while fetched: the result is dropped
    }
}

// Records chunkKey as a chunk of sourceKey. Both must already be entries and must differ,
// otherwise nothing changes.
void CStreamedContentSystem::LinkStreamChunk(const char* sourceKey, const char* chunkKey, u32 position) {
    CStreamCache* cache = SS::GetStreamCache();
    if (!cache || !sourceKey || !chunkKey) {
        if (cache) SS::ReleaseStreamCache(cache);
        return;
    }
    {
        // The cache's own lock: the fetch thread adds entries under it.
        std::lock_guard<std::mutex> hold(cache->m_tLock);
        auto& entries = cache->Entries();
        auto s = entries.find(sourceKey);
        auto c = entries.find(chunkKey);
        if (s != entries.end() && c != entries.end() && s != c) {
            auto& chain = s->second.chain;
            bool present = false;
            for (auto& [pos, key] : chain) present |= key == chunkKey;
            if (!present) {
                // The chain stays sorted by position, with equal positions in the order they were
                // linked: 5 put into 0, 5, 9 goes just before the 9.
                auto at = chain.begin();
                while (at != chain.end() && at->first <= position) ++at;
                chain.insert(at, {position, chunkKey});
            }
            c->second.source = sourceKey;
            // Linking the same pair again adds nothing to the chain but still raises the count.
            // After two links the first unlink leaves 1 and keeps the chunk; the second reaches 0
            // and removes it.
            ++c->second.linkCount;
        }
    }
    // Released after the block has dropped the cache's lock: for the last reference this calls
    // Reset, which takes that lock, and then lets the cache go.
    SS::ReleaseStreamCache(cache);
}

void CStreamedContentSystem::UnlinkStreamChunk(const char* chunkKey) {
    CStreamCache* cache = SS::GetStreamCache();
    if (!cache || !chunkKey) {
        if (cache) SS::ReleaseStreamCache(cache);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(cache->m_tLock);
        auto& entries = cache->Entries();
        auto c = entries.find(chunkKey);
        // The test for a count above 0 keeps the unsigned count from wrapping when a chunk that is
        // not linked is unlinked.
        if (c != entries.end() && c->second.linkCount > 0 && --c->second.linkCount == 0) {
            auto s = entries.find(c->second.source);
            if (s != entries.end()) {
                auto& chain = s->second.chain;
                for (auto it = chain.begin(); it != chain.end(); ++it)
                    if (it->second == chunkKey) {
                        chain.erase(it);
                        break;
                    }
            }
            c->second.source.clear();
        }
    }
    SS::ReleaseStreamCache(cache);
}

// ---------------------------------------------------------------------------

namespace SS {

// Creates whatever does not exist yet. If there is a system already, heap and timeProvider are
// ignored and out gets the existing one. The caller gives its reference back with ReleaseSystem.
bool CreateSystem(IAllocPool* heap, void* timeProvider, CStreamedContentSystem** out) {
    std::lock_guard<std::mutex> hold(g_globalLock);
    if (!g_pSystem) {
        g_pSystem = new CStreamedContentSystem(heap, timeProvider);
        g_pSystem->AddRef();
    }
    if (!g_pCache) {
        g_pCache = new CStreamCache();
        g_pCache->AddRef();
    }
    if (out) {
        g_pSystem->AddRef();
        *out = g_pSystem;
    }
    return true;
}

CStreamedContentSystem* GetSystem() {
    std::lock_guard<std::mutex> hold(g_globalLock);
    // The reference is added under the lock, so Shutdown cannot drop the global one between
    // reading the pointer and counting it.
    if (g_pSystem) g_pSystem->AddRef();
    return g_pSystem;
}

void ReleaseSystem(CStreamedContentSystem* system) {
    if (system) system->Release();
}

void Pump() {
    std::lock_guard<std::mutex> hold(g_globalLock);
    if (g_pSystem) g_pSystem->Pump();
}

// The pointers are cleared first, so new callers find no system or cache; holders of a reference
// keep theirs.
void Shutdown() {
    CStreamedContentSystem* system;
    CStreamCache* cache;
    {
        std::lock_guard<std::mutex> hold(g_globalLock);
        system = g_pSystem;
        cache = g_pCache;
        g_pSystem = nullptr;
        g_pCache = nullptr;
    }
    if (system) {
        // Called without g_globalLock: Stop joins the fetch thread, and Fetch takes that lock in
        // GetStreamCache, so holding it here could block both threads for good.
        system->Stop();
        system->Release();
    }
    if (cache) ReleaseStreamCache(cache);
}

void SetServerBase(const char* base) {
    std::lock_guard<std::mutex> hold(g_globalLock);
    if (g_pSystem) g_pSystem->SetServerBase(base);
}

void CancelRequest(CStreamedContentSystem* system, CStreamRequest* request) {
    if (system && request) system->CancelRequest(request);
}

void LinkStreamChunk(CStreamedContentSystem* system, const char* sourceKey, const char* chunkKey, u32 position) {
    if (system) system->LinkStreamChunk(sourceKey, chunkKey, position);
}

void UnlinkStreamChunk(CStreamedContentSystem* system, const char* chunkKey) {
    if (system) system->UnlinkStreamChunk(chunkKey);
}

CStreamCache* GetStreamCache() {
    std::lock_guard<std::mutex> hold(g_globalLock);
    if (g_pCache) g_pCache->AddRef();
    return g_pCache;
}

void ReleaseStreamCache(CStreamCache* cache) {
    if (!cache) return;
    // A count of 1 means the caller holds the last reference, so the entries and figures are
    // cleared before it goes.
    if (cache->GetRefCount() == 1) cache->Reset();
    cache->Release();
}

// Returns 1 without a manager or with its mount table full, otherwise Mount's own result.
u32 MountStreamedData(FileSystemManager* manager, const char* mountPoint, const SSSettings& settings, u32,
                      u32* idOut) {
    if (!manager || manager->GetMountCount() >= FileSystemManager::kMaxMounts) return 1;
    // An empty baseUrl leaves the system's current base in place. SetServerBase takes g_globalLock
    // itself, so it has to be called outside the locked block below.
    if (!settings.baseUrl.IsEmpty()) SetServerBase(settings.baseUrl.c_str());
    Pointer<IFilesystem> fs(new CStreamedDataFilesystem(settings));
    const u32 result = manager->Mount(mountPoint, fs.Get(), 40, idOut);
    if (result == 0 && settings.scriptBlock) {
        std::lock_guard<std::mutex> hold(g_globalLock);
        // The policy is set only after a successful mount. The cache stores a bare pointer, so the
        // policy must live for as long as fetches may use it.
        if (g_pCache) g_pCache->SetPolicy(settings.scriptBlock);
    }
    return result;
}

}  // namespace SS

u32 StreamedContent::RequestFile(CStreamedContentSystem* system, const char* relativePath,
                                 Pointer<CStreamRequest>& out) {
    return system ? system->RequestFile(relativePath, out) : 0;
}
