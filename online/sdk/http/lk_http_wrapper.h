#pragma once
// One HTTP or HTTPS request at a time over libcurl, performed on a worker
// thread the wrapper owns; the caller starts a request and polls it.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_thread.h"

#include <atomic>
#include <cstdint>

class lkDownloadInterceptor;
class lkUploadInterceptor;

// libcurl's handles, kept opaque so callers need not see curl.h.
typedef void CURL;
struct curl_slist;

// One caller header line: "name: value".
struct lkHTTPHeader {
    const char* name;
    const char* value;
};

enum lkHTTPStatus : int32_t {
    LK_HTTP_STATUS_IDLE = 0,
    LK_HTTP_STATUS_RUNNING = 1,
    LK_HTTP_STATUS_SUCCEEDED = 2,
    LK_HTTP_STATUS_FAILED = 3,
    LK_HTTP_STATUS_NOT_SET_UP = 5,
};

enum lkHTTPOperation : int32_t {
    LK_HTTP_OPERATION_NONE = 0,
    LK_HTTP_OPERATION_PUT = 1,
    LK_HTTP_OPERATION_GET = 2,
    LK_HTTP_OPERATION_DELETE = 3,
    LK_HTTP_OPERATION_COPY = 4,
    LK_HTTP_OPERATION_POST = 6,
};

// Transport error codes of a failed transfer; any other libcurl result is
// kept as it is (42: aborted, 23: response larger than the buffer).
enum lkHTTPErrorCode : int32_t {
    LK_HTTP_ERROR_NONE = 0,
    LK_HTTP_ERROR_TLS_CONNECT = 1,      // libcurl 35
    LK_HTTP_ERROR_HOST_NOT_RESOLVED = 2,  // libcurl 6
    LK_HTTP_ERROR_CANNOT_CONNECT = 4,   // libcurl 7
    LK_HTTP_ERROR_WRITE = 23,           // libcurl's write error
    LK_HTTP_ERROR_ABORTED = 42,         // libcurl's aborted-by-callback
};

constexpr uint32_t LK_HTTP_ERROR_TEXT_SIZE = 1024;
constexpr uint32_t LK_HTTP_MAX_HOST_LENGTH = 383;
constexpr uint32_t LK_HTTP_WORKER_STACK_SIZE = 32768;
constexpr uint32_t LK_HTTP_IDLE_SLEEP_MS = 30;
constexpr long LK_HTTP_CONNECT_TIMEOUT_S = 60;
// Sizes of the formatted header lines (longer text is cut).
constexpr uint32_t LK_HTTP_TRANSACTION_LINE_SIZE = 45;
constexpr uint32_t LK_HTTP_RANGE_LINE_SIZE = 40;
constexpr uint32_t LK_HTTP_DESTINATION_LINE_SIZE = 396;
constexpr uint32_t LK_HTTP_HOST_LINE_SIZE = 397;
constexpr uint32_t LK_HTTP_CHECKSUM_LINE_SIZE = 50;
constexpr uint32_t LK_HTTP_CALLER_LINE_SIZE = 4096;
constexpr uint32_t LK_HTTP_POST_LINE_SIZE = 128;

class lkCSHTTPWrapper : public lkReferencable {
public:
    ~lkCSHTTPWrapper() override = default;
};

// The common table: status, idleness and the worker's end are shared; the
// requests themselves belong to the concrete wrapper.
class lkHTTPWrapperBase : public lkCSHTTPWrapper, public lkRunnable {
public:
    lkHTTPWrapperBase();
    ~lkHTTPWrapperBase() override;

    virtual int32_t httpCopy(const char* sourceURL, const char* destination, uint64_t transactionId) = 0;
    virtual int32_t httpDelete(const char* url, uint64_t transactionId, const lkHTTPHeader* headers,
                               uint32_t headerCount, char* response, uint32_t responseCapacity) = 0;
    virtual int32_t getStatus();
    virtual bool isIdle();
    virtual void stopWorker();
    virtual void setVerbose(bool verbose) = 0;
    virtual void setProgressMeter(bool on) = 0;
    virtual void abortOperation() = 0;
    virtual bool isAborted() = 0;
    virtual uint32_t getTransferredBytes() = 0;
    virtual float getTransferRate() = 0;
    virtual void resetProgress() = 0;
    virtual int32_t getHTTPStatusCode() = 0;
    void run(void* argument) override = 0;
    virtual int32_t httpGet(const char* url, char* response, uint32_t responseCapacity,
                            lkDownloadInterceptor* interceptor, uint64_t transactionId, uint32_t rangeStart,
                            uint32_t rangeEnd, const lkHTTPHeader* headers, uint32_t headerCount) = 0;
    virtual int32_t httpPut(const char* url, const char* upload, lkUploadInterceptor* interceptor,
                            uint32_t length, uint64_t transactionId, const char* checksum, char* response,
                            uint32_t responseCapacity, const lkHTTPHeader* headers, uint32_t headerCount) = 0;

protected:
    bool startOperation(int32_t operation);

    std::atomic<bool> m_shuttingDown{false};
    lkMutex m_lock;
    lkSemaphore* m_wakeUp = nullptr;
    lkThread* m_worker = nullptr;
    std::atomic<int32_t> m_status{LK_HTTP_STATUS_IDLE};
    std::atomic<int32_t> m_operation{LK_HTTP_OPERATION_NONE};
};

class lkHTTPWrapper : public lkHTTPWrapperBase {
public:
    lkHTTPWrapper();
    ~lkHTTPWrapper() override;

    int32_t httpCopy(const char* sourceURL, const char* destination, uint64_t transactionId) override;
    int32_t httpDelete(const char* url, uint64_t transactionId, const lkHTTPHeader* headers, uint32_t headerCount,
                       char* response, uint32_t responseCapacity) override;
    void setVerbose(bool verbose) override { m_verbose = verbose; }
    void setProgressMeter(bool on) override { m_progressMeter = on; }
    void abortOperation() override { m_abortRequested.store(true); }
    bool isAborted() override { return m_abortRequested.load(); }
    uint32_t getTransferredBytes() override;
    float getTransferRate() override;
    void resetProgress() override;
    int32_t getHTTPStatusCode() override { return m_httpStatus.load(); }
    void run(void* argument) override;
    int32_t httpGet(const char* url, char* response, uint32_t responseCapacity, lkDownloadInterceptor* interceptor,
                    uint64_t transactionId, uint32_t rangeStart, uint32_t rangeEnd, const lkHTTPHeader* headers,
                    uint32_t headerCount) override;
    int32_t httpPut(const char* url, const char* upload, lkUploadInterceptor* interceptor, uint32_t length,
                    uint64_t transactionId, const char* checksum, char* response, uint32_t responseCapacity,
                    const lkHTTPHeader* headers, uint32_t headerCount) override;

    int32_t getErrorCode() const { return m_errorCode.load(); }
    int32_t httpPost(const char* url, const char* body, uint32_t bodyLength, char* response,
                     uint32_t responseCapacity, lkDownloadInterceptor* interceptor, const char* contentType,
                     uint64_t transactionId, const lkHTTPHeader* headers, uint32_t headerCount);

    // A further header line sent right after the transaction id of GET,
    // PUT, COPY and DELETE requests; null removes it. Copied.
    void setExtraHeader(const char* line);
    const char* getExtraHeader() const { return m_extraHeader; }

    // Splits a URL into its host (at most 383 characters), the position of
    // its path and its port (443 for "https://" without a port, else 80).
    static bool parseURL(const char* url, char* host, uint32_t hostSize, uint32_t& pathPosition, int32_t& port);
    // The port after "scheme://host:", 0 when none or out of 1 to 65535.
    static int32_t getPortFromURL(const char* text);
    // The Host line of a COPY: the source's host alone when its port is 80
    // or 443 and the destination names no port, else host and port. False
    // when the source cannot be split.
    static bool buildCopyHostLine(const char* sourceURL, const char* destination, char* line, uint32_t size);

private:
    // Steps shared by every request before its own options; false when no
    // transfer handle could be made.
    bool beginRequest();
    bool appendLine(const char* line);
    bool appendTransactionLine(uint64_t transactionId);
    bool appendCallerLines(const lkHTTPHeader* headers, uint32_t headerCount);
    // The options every method sets, then the hand-over; returns the status.
    int32_t finishRequest(bool setupOk, int32_t operation, bool restartTimer);
    void perform();
    void freeHeaderList();

    static size_t receive(char* data, size_t size, size_t count, void* self);
    static size_t supply(char* buffer, size_t size, size_t count, void* self);
    size_t onReceive(const char* data, size_t n);
    size_t onSupply(char* buffer, size_t n);

    CURL* m_transfer = nullptr;
    curl_slist* m_headerList = nullptr;
    std::atomic<uint32_t> m_bytesSent{0};
    std::atomic<uint32_t> m_bytesReceived{0};
    lkDownloadInterceptor* m_downloadInterceptor = nullptr;
    bool m_interceptorBegun = false;
    char* m_response = nullptr;
    uint32_t m_responseCapacity = 0;
    lkUploadInterceptor* m_uploadInterceptor = nullptr;
    const char* m_upload = nullptr;
    uint32_t m_uploadLength = 0;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<float> m_transferRate{0.0f};
    lkStopwatch m_timer;
    char* m_extraHeader = nullptr;
    char m_errorText[LK_HTTP_ERROR_TEXT_SIZE] = {};
    std::atomic<int32_t> m_httpStatus{0};
    std::atomic<int32_t> m_errorCode{LK_HTTP_ERROR_NONE};
    bool m_verbose = false;
    bool m_progressMeter = false;
};
