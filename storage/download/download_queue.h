#pragma once
// The download queues: files fetched over HTTP(S) with libcurl, one at a
// time on the queue's own thread, from a base address of configuration
// (loopback by default). Each request completes once, from Update on the
// game loop, with a result, the bytes (followed by a 0) and a 17-byte
// validator that makes the next fetch of the file conditional.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Results handed to completions.
enum EDownloadResult : u32 {
    DOWNLOAD_NEW_DATA = 0,
    DOWNLOAD_NOT_FOUND = 1,
    DOWNLOAD_SERVER_ERROR = 2,
    DOWNLOAD_TIMED_OUT = 3,
    DOWNLOAD_NOT_MODIFIED = 4,
    DOWNLOAD_INCOMPLETE = 5,  // the body ended before its promised length
    DOWNLOAD_NETWORK_ERROR = 6,
    DOWNLOAD_BAD_PATH = 7,
    DOWNLOAD_TOO_LARGE = 8,
};
const char* DownloadResultText(u32 result);

// Request states.
enum : u32 { DOWNLOAD_IDLE = 0, DOWNLOAD_LIVE = 1, DOWNLOAD_DONE = 2, DOWNLOAD_FAILED = 3, DOWNLOAD_CANCELLED = 4 };

constexpr u32 kDownloadValidatorSize = 17;

struct SDownloadData {
    const u8* pData = nullptr;  // valid during the completion call
    u64 uSize = 0;
};

using DownloadCompletion = Delegate<void(u32 result, const SDownloadData& data, const u8* validator)>;

// Owned by the caller, who keeps it alive until it completes or is cancelled.
struct CFileDownloadRequest {
    CFixedString<128> tPath;  // relative to the base address and category
    u32 uTag = 0;
    u32 uCategory = 0;  // 0 none, else 1 + a category of the filtered queue
    u8 aValidator[kDownloadValidatorSize] = {};
    std::atomic<u32> uState{DOWNLOAD_IDLE};
    DownloadCompletion tCompletion;
};

struct SDownloadSettings {
    std::string baseUrl = "http://127.0.0.1:4488/";
    u32 connectTimeoutMs = 5000;
    u32 timeoutMs = 20000;
    u64 maxBytes = 64ull << 20;
    std::string caFile;  // extra trust anchors for https; empty: the system's
};

class CFileDownloadQueue {
public:
    CFileDownloadQueue();
    virtual ~CFileDownloadQueue();
    CFileDownloadQueue(const CFileDownloadQueue&) = delete;
    CFileDownloadQueue& operator=(const CFileDownloadQueue&) = delete;

    void SetHeap(void* heap) { m_pHeap = heap; }
    void Configure(const SDownloadSettings& settings);
    const SDownloadSettings& GetSettings() const { return m_tSettings; }

    // False (and nothing queued) when the same path with the same tag is
    // queued and live, or the path is refused.
    bool Enqueue(CFileDownloadRequest* request);
    // Removes a queued or running request; it gets no completion.
    void Cancel(CFileDownloadRequest* request);
    // Calls the completions of finished requests, in the order they finished.
    void Update();
    u32 GetLiveCount() const { return m_uLive.load(); }

    // The URL a request is fetched from; false for a path that is refused
    // (empty, absolute, climbing, or with control characters).
    bool MakeUrl(const CFileDownloadRequest& request, std::string& url) const;

protected:
    virtual const char* CategoryName(u32 /*category*/) const { return nullptr; }

private:
    struct SResult {
        CFileDownloadRequest* pRequest;
        u32 result;
        std::vector<u8> data;
        u8 validator[kDownloadValidatorSize];
    };
    struct SJob {
        std::string url;
        std::string path;
        u8 validator[kDownloadValidatorSize] = {};
    };
    void Run();
    void Fetch(const SJob& job, SResult& out);
    static int Progress(void* self, long long, long long, long long, long long);

    void* m_pHeap = nullptr;
    SDownloadSettings m_tSettings;
    mutable std::mutex m_tLock;
    std::condition_variable m_tWake;
    std::deque<CFileDownloadRequest*> m_aQueue;
    std::deque<SResult> m_aDone;
    CFileDownloadRequest* m_pRunning = nullptr;
    std::atomic<bool> m_bCancelRunning{false};
    std::atomic<u32> m_uLive{0};  // queued, running, or finished but not yet reported
    bool m_bStop = false;
    std::thread m_tThread;
};

// The queue with the three categories of boot: "live", "cvncontent" and
// "UserStorage".
class FilteredFileDownloadQueue : public CFileDownloadQueue {
public:
    enum : u32 { CATEGORY_LIVE = 1, CATEGORY_CONTENT = 2, CATEGORY_USER_STORAGE = 3 };
    void SetLiveCategory(const CFixedString<128>& name) { m_aCategories[0] = name; }
    void SetContentCategory(const CFixedString<128>& name) { m_aCategories[1] = name; }
    void SetUserStorageCategory(const CFixedString<128>& name) { m_aCategories[2] = name; }

protected:
    const char* CategoryName(u32 category) const override {
        return category >= 1 && category <= 3 && !m_aCategories[category - 1].IsEmpty()
                   ? m_aCategories[category - 1].c_str()
                   : nullptr;
    }

private:
    CFixedString<128> m_aCategories[3];
};

// A file downloader service: the scratch heap of the downloads.
class CFileDownloader {
public:
    CFileDownloader() = default;
    void SetHeap(void* heap) { m_pHeap = heap; }
    void* GetHeap() const { return m_pHeap; }

private:
    void* m_pHeap = nullptr;
};
