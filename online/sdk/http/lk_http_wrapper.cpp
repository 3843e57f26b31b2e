#include "online/sdk/http/lk_http_wrapper.h"

#include "online/sdk/content/lk_content_interceptors.h"
#include "online/sdk/foundation/lk_log.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

namespace {

// libcurl allocates through the SDK's hooks.
void* curlMalloc(size_t size) { return lkAllocate(size ? size : 1); }
void curlFree(void* pointer) { lkDeallocate(pointer); }
void* curlRealloc(void* pointer, size_t size) { return lkReallocate(pointer, size ? size : 1); }
char* curlStrdup(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(lkAllocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
void* curlCalloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    const size_t bytes = count * size;
    void* block = lkAllocate(bytes ? bytes : 1);
    if (block) std::memset(block, 0, bytes);
    return block;
}

// Discards a response body nobody asked for, so libcurl never writes it
// to the process's standard output.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// ---- lkHTTPWrapperBase -------------------------------------------------

lkHTTPWrapperBase::lkHTTPWrapperBase() : m_wakeUp(new lkSemaphore(0)) {}

lkHTTPWrapperBase::~lkHTTPWrapperBase() {
    stopWorker();
    delete m_wakeUp;
}

int32_t lkHTTPWrapperBase::getStatus() { return m_status.load(); }

bool lkHTTPWrapperBase::isIdle() { return m_operation.load() == LK_HTTP_OPERATION_NONE; }

void lkHTTPWrapperBase::stopWorker() {
    m_lock.lock();
    if (m_worker && !m_shuttingDown.load()) {
        m_shuttingDown.store(true);
        m_lock.unlock();
        m_wakeUp->release();
        m_worker->join();
        m_lock.lock();
        delete m_worker;
        m_worker = nullptr;
        m_shuttingDown.store(false);
    }
    m_lock.unlock();
}

bool lkHTTPWrapperBase::startOperation(int32_t operation) {
    m_lock.lock();
    if (m_shuttingDown.load()) {
        m_lock.unlock();
        m_status.store(LK_HTTP_STATUS_FAILED);
        m_operation.store(LK_HTTP_OPERATION_NONE);
        return false;
    }
    if (!m_worker) {
        m_worker = new lkThread(this, 0, LK_HTTP_WORKER_STACK_SIZE, 0);
        if (!m_worker->start(nullptr, 0)) {
            delete m_worker;
            m_worker = nullptr;
            m_lock.unlock();
            m_status.store(LK_HTTP_STATUS_FAILED);
            m_operation.store(LK_HTTP_OPERATION_NONE);
            return false;
        }
    }
    m_lock.unlock();
    m_operation.store(operation);
    m_status.store(LK_HTTP_STATUS_RUNNING);
    m_wakeUp->release();
    return true;
}

// ---- lkHTTPWrapper -----------------------------------------------------

lkHTTPWrapper::lkHTTPWrapper() {
    curl_global_init_mem(CURL_GLOBAL_SSL, curlMalloc, curlFree, curlRealloc, curlStrdup, curlCalloc);
}

lkHTTPWrapper::~lkHTTPWrapper() {
    lkDeallocate(m_extraHeader);
    m_extraHeader = nullptr;
    abortOperation();
    stopWorker();
    // A request that was set up but never performed.
    if (m_transfer) curl_easy_cleanup(m_transfer);
    m_transfer = nullptr;
    freeHeaderList();
    curl_global_cleanup();
}

void lkHTTPWrapper::setExtraHeader(const char* line) {
    lkDeallocate(m_extraHeader);
    m_extraHeader = nullptr;
    if (!line) return;
    const size_t length = std::strlen(line);
    m_extraHeader = static_cast<char*>(lkAllocate(length + 1));
    std::memcpy(m_extraHeader, line, length + 1);
}

uint32_t lkHTTPWrapper::getTransferredBytes() {
    switch (m_operation.load()) {
    case LK_HTTP_OPERATION_GET: return m_bytesReceived.load();
    case LK_HTTP_OPERATION_PUT: return m_bytesSent.load();
    default: return m_bytesSent.load() + m_bytesReceived.load();
    }
}

float lkHTTPWrapper::getTransferRate() {
    if (m_status.load() != LK_HTTP_STATUS_RUNNING) return m_transferRate.load();
    const float elapsed = m_timer.getElapsedTimeInSeconds();
    float rate = 0.0f;
    if (elapsed >= 0.1f) rate = float(m_bytesSent.load() + m_bytesReceived.load()) / elapsed;
    m_transferRate.store(rate);
    return rate;
}

void lkHTTPWrapper::resetProgress() {
    m_transferRate.store(0.0f);
    m_bytesSent.store(0);
    m_bytesReceived.store(0);
}

void lkHTTPWrapper::freeHeaderList() {
    if (m_headerList) curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
}

bool lkHTTPWrapper::beginRequest() {
    resetProgress();
    m_downloadInterceptor = nullptr;
    m_interceptorBegun = false;
    m_httpStatus.store(0);
    m_response = nullptr;
    m_responseCapacity = 0;
    m_uploadInterceptor = nullptr;
    m_upload = nullptr;
    m_uploadLength = 0;
    m_abortRequested.store(false);
    m_status.store(LK_HTTP_STATUS_NOT_SET_UP);

    if (m_transfer) curl_easy_cleanup(m_transfer);
    m_transfer = curl_easy_init();
    freeHeaderList();
    if (!m_transfer) {
        lkLogMessage("http: no transfer handle");
        return false;
    }
    m_errorText[0] = '\0';
    bool ok = curl_easy_setopt(m_transfer, CURLOPT_VERBOSE, long(m_verbose)) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_ERRORBUFFER, m_errorText) == CURLE_OK && ok;
    return ok;
}

bool lkHTTPWrapper::appendLine(const char* line) {
    curl_slist* list = curl_slist_append(m_headerList, line);
    if (!list) return false;
    m_headerList = list;
    return true;
}

bool lkHTTPWrapper::appendTransactionLine(uint64_t transactionId) {
    char line[LK_HTTP_TRANSACTION_LINE_SIZE];
    lkSnprintf(line, sizeof line, "X-TransactionID: %llu", static_cast<unsigned long long>(transactionId));
    return appendLine(line);
}

bool lkHTTPWrapper::appendCallerLines(const lkHTTPHeader* headers, uint32_t headerCount) {
    bool ok = true;
    for (uint32_t i = 0; headers && i < headerCount; ++i) {
        if (!headers[i].name) continue;
        char line[LK_HTTP_CALLER_LINE_SIZE];
        lkSnprintf(line, sizeof line, "%s: %s", headers[i].name, headers[i].value ? headers[i].value : "");
        ok = appendLine(line) && ok;
    }
    return ok;
}

int32_t lkHTTPWrapper::finishRequest(bool setupOk, int32_t operation, bool restartTimer) {
    bool ok = setupOk;
    ok = curl_easy_setopt(m_transfer, CURLOPT_HTTPHEADER, m_headerList) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_FAILONERROR, 0L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_NOPROGRESS, long(!m_progressMeter)) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK && ok;
    if (!ok) {
        lkLogMessage("http: request options refused");
        curl_easy_cleanup(m_transfer);
        m_transfer = nullptr;
        freeHeaderList();
        return m_status.load();
    }
    resetProgress();
    if (restartTimer) {
        m_timer.reset();
        m_timer.start();
    }
    if (!startOperation(operation)) {
        lkLogMessage("http: worker unavailable");
        curl_easy_cleanup(m_transfer);
        m_transfer = nullptr;
        freeHeaderList();
    }
    return m_status.load();
}

int32_t lkHTTPWrapper::httpGet(const char* url, char* response, uint32_t responseCapacity,
                               lkDownloadInterceptor* interceptor, uint64_t transactionId, uint32_t rangeStart,
                               uint32_t rangeEnd, const lkHTTPHeader* headers, uint32_t headerCount) {
    // The worker owns the fields of a running request.
    if (m_status.load() == LK_HTTP_STATUS_RUNNING) return LK_HTTP_STATUS_NOT_SET_UP;
    if (!beginRequest()) return m_status.load();
    bool ok = curl_easy_setopt(m_transfer, CURLOPT_URL, url) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &lkHTTPWrapper::receive) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this) == CURLE_OK && ok;
    if (interceptor) {
        m_downloadInterceptor = interceptor;
    } else {
        m_response = response;
        m_responseCapacity = response ? responseCapacity : 0;
    }
    ok = appendTransactionLine(transactionId) && ok;
    if (m_extraHeader) ok = appendLine(m_extraHeader) && ok;
    if (rangeStart || rangeEnd) {
        char line[LK_HTTP_RANGE_LINE_SIZE];
        if (rangeEnd)
            lkSnprintf(line, sizeof line, "Range: bytes=%lu-%lu", static_cast<unsigned long>(rangeStart),
                       static_cast<unsigned long>(rangeEnd));
        else
            lkSnprintf(line, sizeof line, "Range: bytes=%lu-", static_cast<unsigned long>(rangeStart));
        ok = appendLine(line) && ok;
    }
    ok = appendCallerLines(headers, headerCount) && ok;
    return finishRequest(ok, LK_HTTP_OPERATION_GET, true);
}

int32_t lkHTTPWrapper::httpPut(const char* url, const char* upload, lkUploadInterceptor* interceptor, uint32_t length,
                               uint64_t transactionId, const char* checksum, char* response, uint32_t responseCapacity,
                               const lkHTTPHeader* headers, uint32_t headerCount) {
    if (m_status.load() == LK_HTTP_STATUS_RUNNING) return LK_HTTP_STATUS_NOT_SET_UP;
    if (!beginRequest()) return m_status.load();
    m_uploadInterceptor = interceptor;
    m_upload = interceptor ? nullptr : upload;
    m_uploadLength = length;
    const bool chunked = interceptor && length == 0;

    bool ok = curl_easy_setopt(m_transfer, CURLOPT_READFUNCTION, &lkHTTPWrapper::supply) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_READDATA, this) == CURLE_OK && ok;
    if (response) {
        m_response = response;
        m_responseCapacity = responseCapacity;
        ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &lkHTTPWrapper::receive) == CURLE_OK && ok;
        ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this) == CURLE_OK && ok;
    } else {
        ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &discard) == CURLE_OK && ok;
    }
    if (!chunked) ok = curl_easy_setopt(m_transfer, CURLOPT_INFILESIZE_LARGE, curl_off_t(length)) == CURLE_OK && ok;
    // An upload over HTTP is a PUT (the older PUT option says the same).
    ok = curl_easy_setopt(m_transfer, CURLOPT_UPLOAD, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_URL, url) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_CONNECTTIMEOUT, LK_HTTP_CONNECT_TIMEOUT_S) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK && ok;

    if (chunked) ok = appendLine("Transfer-Encoding: chunked") && ok;
    ok = appendTransactionLine(transactionId) && ok;
    if (m_extraHeader) ok = appendLine(m_extraHeader) && ok;
    if (checksum) {
        char line[LK_HTTP_CHECKSUM_LINE_SIZE];
        lkSnprintf(line, sizeof line, "X-Checksum: %s", checksum);
        ok = appendLine(line) && ok;
    }
    ok = appendCallerLines(headers, headerCount) && ok;
    ok = appendLine("Expect:") && ok;
    return finishRequest(ok, LK_HTTP_OPERATION_PUT, true);
}

int32_t lkHTTPWrapper::httpCopy(const char* sourceURL, const char* destination, uint64_t transactionId) {
    if (m_status.load() == LK_HTTP_STATUS_RUNNING) return LK_HTTP_STATUS_NOT_SET_UP;
    if (!beginRequest()) return m_status.load();
    char hostLine[LK_HTTP_HOST_LINE_SIZE];
    if (!buildCopyHostLine(sourceURL, destination, hostLine, sizeof hostLine)) {
        lkLogMessage("http: copy source cannot be split");
        curl_easy_cleanup(m_transfer);
        m_transfer = nullptr;
        return m_status.load();
    }
    bool ok = curl_easy_setopt(m_transfer, CURLOPT_URL, sourceURL) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_CUSTOMREQUEST, "COPY") == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &discard) == CURLE_OK && ok;

    char line[LK_HTTP_DESTINATION_LINE_SIZE];
    lkSnprintf(line, sizeof line, "Destination: %s", destination ? destination : "");
    ok = appendLine(line) && ok;
    ok = appendLine(hostLine) && ok;
    ok = appendTransactionLine(transactionId) && ok;
    if (m_extraHeader) ok = appendLine(m_extraHeader) && ok;
    ok = appendLine("Overwrite: T") && ok;
    return finishRequest(ok, LK_HTTP_OPERATION_COPY, true);
}

int32_t lkHTTPWrapper::httpDelete(const char* url, uint64_t transactionId, const lkHTTPHeader* headers,
                                  uint32_t headerCount, char* response, uint32_t responseCapacity) {
    if (m_status.load() == LK_HTTP_STATUS_RUNNING) return LK_HTTP_STATUS_NOT_SET_UP;
    if (!beginRequest()) return m_status.load();
    if (response) {
        m_response = response;
        m_responseCapacity = responseCapacity;
    }
    bool ok = curl_easy_setopt(m_transfer, CURLOPT_URL, url) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_HEADER, 0L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &lkHTTPWrapper::receive) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_NOBODY, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK && ok;
    ok = appendTransactionLine(transactionId) && ok;
    if (m_extraHeader) ok = appendLine(m_extraHeader) && ok;
    ok = appendCallerLines(headers, headerCount) && ok;
    return finishRequest(ok, LK_HTTP_OPERATION_DELETE, false);
}

int32_t lkHTTPWrapper::httpPost(const char* url, const char* body, uint32_t bodyLength, char* response,
                                uint32_t responseCapacity, lkDownloadInterceptor* interceptor, const char* contentType,
                                uint64_t transactionId, const lkHTTPHeader* headers, uint32_t headerCount) {
    if (m_status.load() == LK_HTTP_STATUS_RUNNING) return LK_HTTP_STATUS_NOT_SET_UP;
    if (!beginRequest()) return m_status.load();
    m_upload = body;
    m_uploadLength = body ? bodyLength : 0;
    bool ok = curl_easy_setopt(m_transfer, CURLOPT_READFUNCTION, &lkHTTPWrapper::supply) == CURLE_OK;
    ok = curl_easy_setopt(m_transfer, CURLOPT_READDATA, this) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_uploadLength)) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_POST, 1L) == CURLE_OK && ok;
    // A POST read through the supplier takes its length from here.
    ok = curl_easy_setopt(m_transfer, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_uploadLength)) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_URL, url) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_CONNECTTIMEOUT, LK_HTTP_CONNECT_TIMEOUT_S) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &lkHTTPWrapper::receive) == CURLE_OK && ok;
    ok = curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this) == CURLE_OK && ok;
    m_response = response;
    m_responseCapacity = response ? responseCapacity : 0;
    m_downloadInterceptor = interceptor;

    ok = appendTransactionLine(transactionId) && ok;
    if (m_uploadLength) {
        char line[LK_HTTP_POST_LINE_SIZE];
        if (contentType) {
            lkSnprintf(line, sizeof line, "Content-Type: %s", contentType);
            ok = appendLine(line) && ok;
        }
        lkSnprintf(line, sizeof line, "Content-Length: %d", int(m_uploadLength));
        ok = appendLine(line) && ok;
    }
    ok = appendCallerLines(headers, headerCount) && ok;
    ok = appendLine("Expect:") && ok;
    return finishRequest(ok, LK_HTTP_OPERATION_POST, true);
}

void lkHTTPWrapper::run(void*) {
    do {
        m_wakeUp->wait();
        if (m_transfer) perform();
    } while (!m_shuttingDown.load());
}

void lkHTTPWrapper::perform() {
    m_interceptorBegun = false;
    CURLcode result = CURLE_FAILED_INIT;
    CURLM* multi = curl_multi_init();
    if (multi) {
        CURLMcode code = curl_multi_add_handle(multi, m_transfer);
        int running = 1;
        bool stopped = false;
        while ((code == CURLM_OK || code == CURLM_CALL_MULTI_PERFORM) && running > 0) {
            const uint32_t before = m_bytesSent.load() + m_bytesReceived.load();
            code = curl_multi_perform(multi, &running);
            if (m_abortRequested.load()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                stopped = true;
                break;
            }
            if (code == CURLM_OK && running > 0 && m_bytesSent.load() + m_bytesReceived.load() == before)
                lkPlatform::sleepMilliseconds(LK_HTTP_IDLE_SLEEP_MS);
        }
        if (!stopped && (code == CURLM_OK || code == CURLM_CALL_MULTI_PERFORM)) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == m_transfer) result = message->data.result;
            }
        }
        curl_multi_remove_handle(multi, m_transfer);
        curl_multi_cleanup(multi);
    }

    int32_t status = LK_HTTP_STATUS_FAILED;
    if (result == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(m_transfer, CURLINFO_RESPONSE_CODE, &code);
        m_httpStatus.store(int32_t(code));
        if (code >= 200 && code <= 299) {
            status = LK_HTTP_STATUS_SUCCEEDED;
        } else if (m_errorText[0]) {
            if (m_response && m_responseCapacity) {
                const size_t length = std::strlen(m_errorText);
                std::memcpy(m_response, m_errorText, length < m_responseCapacity ? length : m_responseCapacity);
            }
            m_errorText[0] = '\0';
        }
    } else {
        switch (result) {
        case CURLE_SSL_CONNECT_ERROR: m_errorCode.store(LK_HTTP_ERROR_TLS_CONNECT); break;
        case CURLE_COULDNT_RESOLVE_HOST: m_errorCode.store(LK_HTTP_ERROR_HOST_NOT_RESOLVED); break;
        case CURLE_COULDNT_CONNECT: m_errorCode.store(LK_HTTP_ERROR_CANNOT_CONNECT); break;
        default: m_errorCode.store(int32_t(result)); break;
        }
        lkLogMessage("http: transfer failed");
    }
    freeHeaderList();
    curl_easy_cleanup(m_transfer);
    m_transfer = nullptr;
    // The operation is over before the status says so: a caller that sees
    // the final status may start the next request at once.
    m_operation.store(LK_HTTP_OPERATION_NONE);
    m_status.store(status);
}

size_t lkHTTPWrapper::receive(char* data, size_t size, size_t count, void* self) {
    return static_cast<lkHTTPWrapper*>(self)->onReceive(data, size * count);
}

size_t lkHTTPWrapper::supply(char* buffer, size_t size, size_t count, void* self) {
    return static_cast<lkHTTPWrapper*>(self)->onSupply(buffer, size * count);
}

size_t lkHTTPWrapper::onReceive(const char* data, size_t n) {
    if (m_downloadInterceptor) {
        if (!m_interceptorBegun) {
            curl_off_t length = -1;
            const CURLcode lengthResult = curl_easy_getinfo(m_transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            long code = 0;
            curl_easy_getinfo(m_transfer, CURLINFO_RESPONSE_CODE, &code);
            m_httpStatus.store(int32_t(code));
            if (lengthResult != CURLE_OK) return size_t(lengthResult);
            const bool unknown = length < 0;
            const uint32_t known = unknown ? 0 : length > curl_off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(length);
            if (!m_downloadInterceptor->begin(known, unknown)) {
                abortOperation();
                return size_t(-1);
            }
            m_interceptorBegun = true;
        }
        if (m_abortRequested.load()) return 0;
        const uint32_t taken = m_downloadInterceptor->write(data, uint32_t(n));
        m_bytesReceived.fetch_add(uint32_t(n));
        return size_t(taken);
    }
    if (m_abortRequested.load()) return 0;
    const uint32_t received = m_bytesReceived.load();
    if (!m_response || uint64_t(received) + n > m_responseCapacity) return 0;
    if (m_operation.load() == LK_HTTP_OPERATION_PUT) {
        // A PUT's reply is not counted: each chunk lands at the start.
        std::memcpy(m_response, data, n);
    } else {
        std::memcpy(m_response + received, data, n);
        m_bytesReceived.fetch_add(uint32_t(n));
    }
    return n;
}

size_t lkHTTPWrapper::onSupply(char* buffer, size_t n) {
    if (m_abortRequested.load()) return 0;
    if (m_uploadInterceptor) {
        const int32_t result = m_uploadInterceptor->read(buffer, uint32_t(n), m_bytesSent.load());
        if (result > 0) m_bytesSent.fetch_add(uint32_t(result));
        // A negative count is more than libcurl asked for: a read error.
        return size_t(result);
    }
    if (!m_upload) return 0;
    const uint32_t sent = m_bytesSent.load();
    if (sent >= m_uploadLength) return 0;
    const uint32_t left = m_uploadLength - sent;
    const size_t chunk = n < left ? n : left;
    std::memcpy(buffer, m_upload + sent, chunk);
    m_bytesSent.fetch_add(uint32_t(chunk));
    return chunk;
}

// ---- URLs ---------------------------------------------------------------

bool lkHTTPWrapper::parseURL(const char* url, char* host, uint32_t hostSize, uint32_t& pathPosition, int32_t& port) {
    if (!url || !host || hostSize == 0) return false;
    const char* hostStart = url;
    if (std::strncmp(url, "http", 4) == 0) {
        const char* colon = std::strchr(url, ':');
        if (!colon || !colon[1] || !colon[2]) return false;
        hostStart = colon + 3;
    }
    const char* path = std::strchr(hostStart, '/');
    if (!path) return false;
    const char* hostEnd = path;
    const char* colon = std::strchr(hostStart, ':');
    if (colon) {
        if (colon > path) return false;
        int32_t value = 0;
        for (const char* p = colon + 1; *p >= '0' && *p <= '9' && value <= 65535; ++p) value = value * 10 + (*p - '0');
        if (value == 0 || value > 65535) return false;
        port = value;
        hostEnd = colon;
    } else {
        port = std::strncmp(url, "https://", 8) == 0 ? 443 : 80;
    }
    const size_t length = size_t(hostEnd - hostStart);
    if (length > LK_HTTP_MAX_HOST_LENGTH || length >= hostSize) return false;
    std::memcpy(host, hostStart, length);
    host[length] = '\0';
    pathPosition = uint32_t(path - url);
    return true;
}

int32_t lkHTTPWrapper::getPortFromURL(const char* text) {
    if (!text) return 0;
    const char* scheme = std::strstr(text, "://");
    const char* from = scheme ? scheme + 3 : text;
    const char* colon = std::strchr(from, ':');
    if (!colon) return 0;
    int32_t value = 0;
    for (const char* p = colon + 1; *p >= '0' && *p <= '9' && value <= 65535; ++p) value = value * 10 + (*p - '0');
    return value >= 1 && value <= 65535 ? value : 0;
}

bool lkHTTPWrapper::buildCopyHostLine(const char* sourceURL, const char* destination, char* line, uint32_t size) {
    char host[LK_HTTP_MAX_HOST_LENGTH + 1];
    uint32_t pathPosition = 0;
    int32_t port = 0;
    if (!parseURL(sourceURL, host, sizeof host, pathPosition, port)) return false;
    if ((port == 80 || port == 443) && getPortFromURL(destination) == 0)
        lkSnprintf(line, size, "Host: %s", host);
    else
        lkSnprintf(line, size, "Host: %s:%d", host, int(port));
    return true;
}
