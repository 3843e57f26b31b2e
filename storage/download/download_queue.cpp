/*
 * Fetches files over HTTP one at a time on a worker thread and reports each result from Update, on
 * the thread that calls it. Enqueue puts a request in m_aQueue, Run moves it to m_pRunning and
 * calls Fetch, the result waits in m_aDone, and Update hands it to the completion. m_tLock guards
 * these and the settings, and is not held during a transfer or a completion. m_uLive counts
 * accepted requests until they are delivered or their cancellation is settled. Requests are held
 * by pointer, so an owner must keep one alive until its completion or Cancel.
 */
#include "storage/download/download_queue.h"

#include "storage/download/curl_global.h"
#include "storage/download/url_path.h"

#include "core/log/log.h"
#include "core/thread/make_thread.h"

#include <cstring>
#include <curl/curl.h>

namespace {

// What Collect needs for one transfer. tooLarge separates a body over the limit from other write
// failures, which libcurl reports with the same CURLE_WRITE_ERROR.
struct SBody {
    std::vector<u8>* data;
    u64 max;
    CURL* handle;
    bool tooLarge = false;
};

// Appends one chunk to the body. Returning fewer bytes than were offered makes libcurl stop the
// transfer.
size_t Collect(char* p, size_t size, size_t n, void* user) {
    auto* body = static_cast<SBody*>(user);
    const size_t bytes = size * n;
    // The transfer library calls this: nothing may throw through its frames.
    if (body->data->empty()) {
        // One allocation for a body of announced length. The length is the
        // peer's word: room it cannot have is only not made in advance.
        curl_off_t length = -1;
        curl_easy_getinfo(body->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        try {
            // The extra byte is room for the zero that Update appends, which would otherwise force
            // a reallocation of the whole body. An unknown length is -1 and reserves nothing.
            if (length > 0 && u64(length) <= body->max) body->data->reserve(size_t(length) + 1);
        } catch (...) {
        }
    }
    // Checked per chunk because a server need not announce a length. With max 100 and 90 bytes
    // held, a chunk of 10 is taken and one of 20 is refused.
    if (body->data->size() + bytes > body->max) {
        body->tooLarge = true;
        return 0;
    }
    try {
        body->data->insert(body->data->end(), p, p + bytes);
    } catch (...) {
        body->tooLarge = true;  // more than memory holds
        return 0;
    }
    return bytes;
}

// Writes a marker byte of 1 and then the time in eight bytes, lowest first: 258 seconds gives 1,
// 2, 1 and six zeros. An unknown time leaves the validator all zero, which GetTime reads as no
// time.
void PutTime(u8* validator, i64 seconds) {
    std::memset(validator, 0, kDownloadValidatorSize);
    if (seconds <= 0) return;
    validator[0] = 1;
    for (int i = 0; i < 8; ++i) validator[1 + i] = u8(u64(seconds) >> (8 * i));
}

i64 GetTime(const u8* validator) {
    if (validator[0] != 1) return 0;
    u64 v = 0;
    // Starts from the highest byte, so each step shifts the earlier ones up: the bytes 2, 1 and
    // six zeros give 1 << 8 | 2 = 258.
    for (int i = 7; i >= 0; --i) v = v << 8 | validator[1 + i];
    return i64(v);
}

}  // namespace

const char* DownloadResultText(u32 result) {
    switch (result) {
        case DOWNLOAD_NEW_DATA: return "new data";
        case DOWNLOAD_NOT_FOUND: return "not found";
        case DOWNLOAD_SERVER_ERROR: return "server error";
        case DOWNLOAD_TIMED_OUT: return "timed out";
        case DOWNLOAD_NOT_MODIFIED: return "not modified";
        case DOWNLOAD_INCOMPLETE: return "incomplete body";
        case DOWNLOAD_NETWORK_ERROR: return "network error";
        case DOWNLOAD_BAD_PATH: return "refused path";
        case DOWNLOAD_TOO_LARGE: return "too large";
        default: return "unknown";
    }
}

// libcurl opens with the first transfer, on the queue's thread (curl_global.h).
CFileDownloadQueue::CFileDownloadQueue() {
    // Started in the constructor body, when the members Run uses already exist. If it fails,
    // m_tThread stays unjoinable and Enqueue checks for that.
    if (const int error = MakeThread(m_tThread, [this] { Run(); }))
        Log::Print(1, "Download", "The download thread could not be created (%s); downloads fail\n", std::strerror(error));
}

CFileDownloadQueue::~CFileDownloadQueue() {
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        // Both flags are set under the lock that Run holds to take a job. Run therefore either
        // sees m_bStop first or already has a job, whose cancel flag it will not reset any more.
        m_bStop = true;
        m_bCancelRunning = true;
        for (CFileDownloadRequest* r : m_aQueue) r->uState = DOWNLOAD_CANCELLED;
        m_aQueue.clear();
    }
    m_tWake.notify_all();
    // Joined after the lock is released, since Run needs the lock to finish its current job.
    if (m_tThread.joinable()) m_tThread.join();
}

void CFileDownloadQueue::Configure(const SDownloadSettings& settings) {
    std::lock_guard<std::mutex> hold(m_tLock);
    // Requests still in the queue get the new base address too, because Run builds the URL when it
    // takes them.
    m_tSettings = settings;
}

// Reads m_tSettings, so the caller must hold m_tLock. Base "B" or "B/", category "cat" and path
// "x.bin" all lead to "B/cat/x.bin"; category 0 leaves out the middle part.
bool CFileDownloadQueue::MakeUrl(const CFileDownloadRequest& request, std::string& url) const {
    const char* path = request.tPath.c_str();
    if (!*path || *path == '/' || *path == '\\') return false;
    std::string escaped;
    const char* category = request.uCategory ? CategoryName(request.uCategory) : nullptr;
    // A nonzero category without a name is refused, so the file is not looked for in the base
    // folder by mistake.
    if (request.uCategory && !category) return false;
    if (!UrlPath::Escape(path, escaped)) return false;
    std::string base = m_tSettings.baseUrl;
    if (base.empty() || base.back() != '/') base += '/';
    url = base + (category ? std::string(category) + "/" : std::string()) + escaped;
    return true;
}

bool CFileDownloadQueue::Enqueue(CFileDownloadRequest* request) {
    if (!request) return false;
    std::string url;
    std::lock_guard<std::mutex> hold(m_tLock);
    // The URL is built here only to refuse a bad path at once; Run builds it again for the
    // transfer.
    if (!MakeUrl(*request, url)) {
        Log::Print(1, "Download", "Refused download path %s\n", request->tPath.c_str());
        return false;
    }
    // Two requests are the same download if they are one object or agree in tag, category and
    // path.
    auto same = [&](const CFileDownloadRequest* o) {
        return o == request || (o->uTag == request->uTag && o->uCategory == request->uCategory &&
                                std::strcmp(o->tPath.c_str(), request->tPath.c_str()) == 0);
    };
    // A cancelled running request will not complete, and its owner may have
    // freed it already: it is no longer the path's download.
    if (m_pRunning && !m_bCancelRunning.load() && same(m_pRunning)) return false;
    for (const CFileDownloadRequest* o : m_aQueue)
        if (same(o)) return false;
    // Only the object itself is compared: another request may ask again for a path whose result
    // awaits Update, but one object must not be in two lists.
    for (const SResult& r : m_aDone)
        if (r.pRequest == request) return false;
    request->uState = DOWNLOAD_LIVE;
    m_uLive.fetch_add(1);
    if (!m_tThread.joinable()) {
        // No thread fetches it: it fails at the next update, as a transfer
        // that could not connect.
        m_aDone.push_back(SResult{request, DOWNLOAD_NETWORK_ERROR, {}, {}});
        return true;
    }
    m_aQueue.push_back(request);
    m_tWake.notify_one();
    return true;
}

void CFileDownloadQueue::Cancel(CFileDownloadRequest* request) {
    std::lock_guard<std::mutex> hold(m_tLock);
    // The queue is searched before m_pRunning because a request cancelled while running can be
    // queued again. It is then in both places, and the queued entry is the one to withdraw.
    for (auto it = m_aQueue.begin(); it != m_aQueue.end(); ++it) {
        if (*it == request) {
            m_aQueue.erase(it);
            m_uLive.fetch_sub(1);
            request->uState = DOWNLOAD_CANCELLED;
            return;
        }
    }
    if (m_pRunning == request) {
        // m_uLive is not lowered here: Run does that when the transfer ends, and doing both would
        // count the request twice. From now on Run does not dereference the request, so its owner
        // may free it.
        m_bCancelRunning = true;
        request->uState = DOWNLOAD_CANCELLED;
        return;
    }
    for (auto it = m_aDone.begin(); it != m_aDone.end(); ++it) {
        if (it->pRequest == request) {
            m_aDone.erase(it);
            m_uLive.fetch_sub(1);
            request->uState = DOWNLOAD_CANCELLED;
            return;
        }
    }
}

void CFileDownloadQueue::Update() {
    // Skips the lock when nothing is outstanding, which keeps a frequent call cheap.
    if (m_uLive.load() == 0) return;
    for (;;) {
        SResult r;
        {
            std::lock_guard<std::mutex> hold(m_tLock);
            if (m_aDone.empty()) return;
            // Moved out so that the completion runs without the lock; it may then call Enqueue or
            // Cancel, which would deadlock on m_tLock otherwise.
            r = std::move(m_aDone.front());
            m_aDone.pop_front();
            r.pRequest->uState = r.result == DOWNLOAD_NEW_DATA || r.result == DOWNLOAD_NOT_MODIFIED ? DOWNLOAD_DONE
                                                                                                    : DOWNLOAD_FAILED;
        }
        m_uLive.fetch_sub(1);
        SDownloadData data;
        r.data.push_back(0);  // texts end with a zero byte
        data.pData = r.data.data();
        // The added zero is not counted: a 5-byte body makes 6 bytes in the vector and a size of
        // 5. The data belongs to r, so it is valid only during the completion, which must copy
        // what it wants to keep.
        data.uSize = r.data.size() - 1;
        if (r.pRequest->tCompletion.IsBound()) r.pRequest->tCompletion(r.result, data, r.validator);
    }
}

// libcurl calls this during the transfer, and a nonzero return aborts it. The flag is atomic, so
// no lock is needed here.
int CFileDownloadQueue::Progress(void* self, long long, long long, long long, long long) {
    return static_cast<CFileDownloadQueue*>(self)->m_bCancelRunning.load() ? 1 : 0;
}

void CFileDownloadQueue::Fetch(const SJob& job, SResult& out) {
    SDownloadSettings settings;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        // Copied so that Configure can change the settings during a transfer without affecting it.
        settings = m_tSettings;
    }
    CURL* h = curl_easy_init();
    if (!h) {
        out.result = DOWNLOAD_NETWORK_ERROR;
        return;
    }
    SBody body{&out.data, settings.maxBytes, h};
    curl_easy_setopt(h, CURLOPT_URL, job.url.c_str());
    CurlGlobal::OpenSocketsCloseOnExec(h);
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 301 or 302 ends below as DOWNLOAD_SERVER_ERROR.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
    // This limits connecting alone; the next option limits the whole transfer, connecting
    // included.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(settings.timeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // Progress reporting is off by default, and without this line Progress would not be called and
    // a cancel could not interrupt the transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // Asks for the file's modification time, which is read back below and kept in the validator
    // for the next conditional request.
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.maxBytes));
    const i64 since = GetTime(job.validator);
    if (since > 0) {
        curl_easy_setopt(h, CURLOPT_TIMECONDITION, long(CURL_TIMECOND_IFMODSINCE));
        curl_easy_setopt(h, CURLOPT_TIMEVALUE_LARGE, curl_off_t(since));
    }
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    long unmet = 0;
    curl_off_t fileTime = -1;
    // These values belong to the handle and have to be read before it is cleaned up.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_CONDITION_UNMET, &unmet);
    curl_easy_getinfo(h, CURLINFO_FILETIME_T, &fileTime);
    curl_easy_cleanup(h);
    // The old validator stays unless new data arrives, so an unmodified or failed download keeps
    // its known time.
    std::memcpy(out.validator, job.validator, kDownloadValidatorSize);
    if (code == CURLE_OK) {
        // Covers a server that answers 304 and one that ignores the condition and sends the file,
        // where libcurl compares the times itself and sets unmet.
        if (status == 304 || unmet) {
            out.result = DOWNLOAD_NOT_MODIFIED;
            out.data.clear();
        } else if (status >= 200 && status < 300) {
            out.result = DOWNLOAD_NEW_DATA;
            PutTime(out.validator, fileTime);
        } else {
            out.result = status == 404 || status == 410 ? DOWNLOAD_NOT_FOUND : DOWNLOAD_SERVER_ERROR;
            // The body of an error response is the server's message, not the file, so it is not
            // passed on.
            out.data.clear();
        }
        return;
    }
    // Part of a body may have arrived before the failure; it is dropped so that a failed result
    // carries no data.
    out.data.clear();
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: out.result = DOWNLOAD_TIMED_OUT; break;
        case CURLE_PARTIAL_FILE: out.result = DOWNLOAD_INCOMPLETE; break;
        case CURLE_FILESIZE_EXCEEDED: out.result = DOWNLOAD_TOO_LARGE; break;
        case CURLE_WRITE_ERROR: out.result = body.tooLarge ? DOWNLOAD_TOO_LARGE : DOWNLOAD_NETWORK_ERROR; break;
        // A transfer stopped by Progress also ends here; Run then discards its result.
        default: out.result = DOWNLOAD_NETWORK_ERROR; break;
    }
    Log::Print(1, "Download", "Download of %s failed: %s\n", job.path.c_str(), DownloadResultText(out.result));
}

void CFileDownloadQueue::Run() {
    for (;;) {
        CFileDownloadRequest* request = nullptr;
        // A running request may be cancelled and freed by its owner at any
        // moment, so the fetch works on copies taken under the lock.
        SJob job;
        {
            std::unique_lock<std::mutex> hold(m_tLock);
            m_tWake.wait(hold, [&] { return m_bStop || !m_aQueue.empty(); });
            // Stop is tested before the queue, so requests still waiting do not delay the
            // shutdown.
            if (m_bStop) return;
            request = m_aQueue.front();
            m_aQueue.pop_front();
            m_pRunning = request;
            // Reset in the same locked step that sets m_pRunning, so a cancel meant for the
            // previous job cannot stop this one.
            m_bCancelRunning = false;
            MakeUrl(*request, job.url);
            job.path = request->tPath.c_str();
            std::memcpy(job.validator, request->aValidator, kDownloadValidatorSize);
        }
        SResult r{request, DOWNLOAD_NETWORK_ERROR, {}, {}};
        Fetch(job, r);
        std::lock_guard<std::mutex> hold(m_tLock);
        m_pRunning = nullptr;
        // Decided under the lock: a Cancel either came earlier and is seen here, or comes later
        // and finds the result in m_aDone.
        if (m_bCancelRunning.load()) {
            m_uLive.fetch_sub(1);  // cancelled while running: no completion
            continue;
        }
        m_aDone.push_back(std::move(r));
    }
}
