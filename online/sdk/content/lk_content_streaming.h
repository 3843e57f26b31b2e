#pragma once
// Moves user content between the device and the service's file store. A
// transfer is lobby tasks of service 50 (locating the file, handing out URLs,
// writing metadata) plus HTTP requests against those URLs; the client runs
// one transfer at a time as a state machine that the host pumps with update.
#include "online/sdk/content/lk_content_interceptors.h"
#include "online/sdk/content/lk_content_records.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_remote_task.h"

#include <cstdint>

class lkHTTPWrapper;
class lkRemoteTaskManager;
class lkTaskParams;

enum lkContentStreamingOperation : int32_t {
    LK_CS_OPERATION_NONE = 0,
    LK_CS_OPERATION_UPLOAD = 101,
    LK_CS_OPERATION_DOWNLOAD = 102,
    LK_CS_OPERATION_DELETE = 103,
    LK_CS_OPERATION_COPY = 104,
};

enum lkContentStreamingState : int32_t {
    LK_CS_READY = 0,
    LK_CS_PRE_HTTP = 1,
    LK_CS_HTTP_OPERATION = 2,
    LK_CS_THROTTLED = 3,
    LK_CS_WRITE_METADATA = 4,
    LK_CS_DONE = 5,
    LK_CS_FAILED = 6,
};

// "READY" ... "FAILED"; "UNKNOWN" out of range.
const char* lkGetContentStreamingStateName(int32_t state);

class lkContentStreamingBase : public lkAllocated {
public:
    static constexpr uint32_t kMaxURLs = 10;
    static constexpr uint32_t kFileNameSize = 128;
    static constexpr uint32_t kChecksumSize = 33;

    explicit lkContentStreamingBase(lkRemoteTaskManager* taskManager);
    virtual ~lkContentStreamingBase();
    lkContentStreamingBase(const lkContentStreamingBase&) = delete;
    lkContentStreamingBase& operator=(const lkContentStreamingBase&) = delete;

    virtual bool initUpload(uint16_t fileSlot, const void* data, lkUploadInterceptor* interceptor,
                            uint32_t fileSize, const char* fileName, uint16_t category, const void* metaData,
                            uint32_t metaDataLength, uint32_t tagCount, const lkTag* tags,
                            lkFileMetaData* uploadResult, lkTaskResult* alternateUploadResult, bool commitOnly,
                            bool multiPart);
    virtual lkReference<lkRemoteTask> createMultiPartUploadURLsTask(int16_t firstPart);
    virtual lkReference<lkRemoteTask> createMultiPartDownloadURLsTask(int16_t firstPart) = 0;
    virtual lkReference<lkRemoteTask> createUploadMetaDataTask() = 0;
    virtual lkReference<lkRemoteTask> createMultiPartUploadMetaDataTask();
    virtual lkReference<lkRemoteTask> createUploadCommitTask() = 0;
    virtual lkReference<lkRemoteTask> createCopyMetaDataTask();
    virtual uint32_t getMaxMetaDataSize() = 0;
    virtual void startHTTPOperation();

    bool initDownload(void* buffer, uint32_t capacity, lkDownloadInterceptor* interceptor,
                      lkFileMetaData* downloadRecord, uint32_t rangeStart, uint32_t rangeEnd,
                      lkLiveStreamRecord* liveRecord, int16_t throttlePeriod);
    lkReference<lkRemoteTask> startOperation(int32_t operation);
    void update();
    int32_t getState() const { return m_state; }
    int32_t getOperation() const { return m_operation; }
    void getProgress(uint32_t& bytesTransferred, float& transferRate) const;
    // Placeholder "unset" when the operation has no URL.
    void getCurrentURL(const char*& url, uint64_t& fileId, uint32_t& expectedSize);

    lkRemoteTaskManager* getTaskManager() const { return m_taskManager; }
    lkHTTPWrapper* getHTTPWrapper() const { return m_httpWrapper.get(); }
    const lkReference<lkRemoteTask>& getMainTask() const { return m_mainTask; }
    const lkReference<lkRemoteTask>& getLobbyTask() const { return m_lobbyTask; }
    void setCloseWhenDone(bool close) { m_closeWhenDone = close; }

    // Records the lobby hands out URLs into; an upload, delete or copy
    // entry point fills them through its URL task before startOperation.
    lkURL* getURLs() { return m_urls; }
    lkPreCopyResult* getCopyResults() { return m_copyResults; }
    lkMultiPartURL& getMultiPartURLs() { return m_multiPartURLs; }
    lkFileMetaData& getUploadMetaData() { return m_uploadMetaData; }

protected:
    void finishDone();
    // LK_NO_ERROR keeps the rule of the state: the lobby task's code while
    // waiting for it, the current code otherwise.
    void finishFailed(lkLobbyErrorCode code = LK_NO_ERROR);
    void setLobbyTask(const lkReference<lkRemoteTask>& task) { m_lobbyTask = task; }
    // A task ended before it started: status 3, LK_START_TASK_FAILED.
    static lkReference<lkRemoteTask> failedStart();
    // Queues a built task; an empty reference when the manager refuses it.
    lkReference<lkRemoteTask> queueTask(lkTaskParams& params);

    void lobbyTaskStep();
    void httpSuccessStep();
    void httpFailureStep();
    void throttleStep();
    void fetchNextURLList();
    void enterThrottled();

    lkMultiPartURL m_multiPartURLs;
    lkURL m_urls[kMaxURLs];
    lkUploadInterceptor* m_uploadInterceptor = nullptr;
    lkFileMetaData m_uploadMetaData;
    // Up to kFileNameSize characters, one more than the record's array holds.
    char m_uploadFileName[kFileNameSize + 1] = {};
    const void* m_uploadData = nullptr;
    lkFileMetaData* m_uploadResult = nullptr;
    lkTaskResult* m_alternateUploadResult = nullptr;
    const void* m_metaData = nullptr;
    uint32_t m_metaDataLength = 0;
    bool m_checksumPresent = false;
    char m_checksum[kChecksumSize] = {};
    lkLiveStreamingInterceptor* m_liveInterceptor = nullptr;
    lkPreCopyResult m_copyResults[kMaxURLs];
    lkDownloadInterceptor* m_downloadInterceptor = nullptr;
    lkFileMetaData* m_downloadRecord = nullptr;
    lkLiveStreamRecord* m_liveRecord = nullptr;
    void* m_downloadBuffer = nullptr;
    uint32_t m_downloadCapacity = 0;
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeEnd = 0;
    bool m_commitOnly = false;
    bool m_multiPart = false;
    lkSummaryMetaHandler m_fileSummary;
    lkReference<lkRemoteTask> m_mainTask;
    lkReference<lkRemoteTask> m_lobbyTask;
    lkReference<lkHTTPWrapper> m_httpWrapper;
    bool m_closeWhenDone = true;
    lkRemoteTaskManager* m_taskManager;
    int16_t m_partIndex = 0;
    int16_t m_throttlePeriod = -1;
    int32_t m_partCount = 1;
    uint16_t m_retries = 0;
    int16_t m_urlListsFetched = 0;
    int16_t m_firstPart = 0;
    int16_t m_partsDone = 0;
    bool m_throttling = false;
    int16_t m_partsAtThrottleStart = 0;
    lkStopwatch m_throttleTimer;
    int32_t m_operation = LK_CS_OPERATION_NONE;
    int32_t m_state = LK_CS_READY;
};

// One file of a batch download.
struct lkContentStreamingItem {
    enum Status : uint32_t { DONE = 1, IN_PROGRESS = 2, FAILED = 4 };
    lkFileMetaData metaData;
    uint32_t status = 0;
    uint32_t bytesTransferred = 0;
    // The target of a streamed item.
    lkDownloadInterceptor* interceptor = nullptr;
    // The target of a by-id item.
    void* buffer = nullptr;
    uint32_t capacity = 0;
};

class lkContentStreaming : public lkContentStreamingBase {
public:
    static constexpr uint8_t kServiceId = 50;
    static constexpr uint32_t kMaxMetaDataSize = 255;
    // The part count asked of the service with every located download.
    static constexpr uint32_t kLocateFlags = 0x40000000u;

    enum TaskId : uint8_t {
        TASK_UPLOAD_URL = 5,
        TASK_UPLOAD_METADATA = 6,
        TASK_LOCATE_STREAM_B = 9,
        TASK_LOCATE_STREAM_A = 10,
        TASK_COPY_METADATA = 16,
        TASK_UPLOAD_COMMIT = 18,
        TASK_LOCATE_BY_ID = 19,
        TASK_MULTIPART_DOWNLOAD_URLS = 22,
    };

    enum BatchKind : uint32_t { BATCH_NONE = 0, BATCH_STREAM_A = 1, BATCH_STREAM_B = 2, BATCH_BY_ID = 3 };

    explicit lkContentStreaming(lkRemoteTaskManager* taskManager);
    ~lkContentStreaming() override;

    lkReference<lkRemoteTask> createMultiPartDownloadURLsTask(int16_t firstPart) override;
    lkReference<lkRemoteTask> createUploadMetaDataTask() override;
    lkReference<lkRemoteTask> createUploadCommitTask() override;
    lkReference<lkRemoteTask> createCopyMetaDataTask() override;
    uint32_t getMaxMetaDataSize() override { return kMaxMetaDataSize; }

    lkReference<lkRemoteTask> downloadFileByID(uint64_t fileId, void* buffer, uint32_t capacity,
                                               uint32_t rangeStart, uint32_t rangeEnd);
    lkReference<lkRemoteTask> downloadFileStreamA(uint64_t fileId, lkDownloadInterceptor* interceptor,
                                                  lkFileMetaData* record, uint32_t rangeStart, uint32_t rangeEnd);
    lkReference<lkRemoteTask> downloadFileStreamB(uint64_t fileId, lkDownloadInterceptor* interceptor,
                                                  lkFileMetaData* record, uint32_t rangeStart, uint32_t rangeEnd);
    // A single-part upload: task 5 hands out the upload URL (none: the
    // transfer ends DONE at once), then the PUT, then task 6 (task 18 when
    // commitOnly) records the file. Refused while busy.
    lkReference<lkRemoteTask> uploadFile(uint16_t fileSlot, const void* data, lkUploadInterceptor* interceptor,
                                         uint32_t fileSize, const char* fileName, uint16_t category,
                                         const void* metaData, uint32_t metaDataLength, uint32_t tagCount,
                                         const lkTag* tags, lkFileMetaData* uploadResult, bool commitOnly);
    // Starts a live download whose part URLs task 22 hands out into record.
    lkReference<lkRemoteTask> downloadLiveStream(lkDownloadInterceptor* interceptor, lkLiveStreamRecord* record,
                                                 int16_t throttlePeriod);

    // Downloads the items one after another; the returned batch task ends
    // when the last is done or the first fails. Refused while busy.
    lkReference<lkRemoteTask> startBatch(uint32_t kind, lkContentStreamingItem* items, uint32_t count);
    void update();

    uint32_t getBatchKind() const { return m_batchKind; }
    const lkReference<lkRemoteTask>& getBatchTask() const { return m_batchTask; }
    const lkReference<lkRemoteTask>& getCurrentItemTask() const { return m_currentItemTask; }
    const lkSummaryMetaHandler& getFileSummary() const { return m_fileSummary; }

    // Initial sizes of the task buffers; a name without a NUL in its first
    // 128 characters counts as the longest.
    static uint32_t getLocateByIdTaskSize() { return 81; }
    static uint32_t getLocateTaskSize() { return 86; }
    static uint32_t getCommitTaskSize() { return 86; }
    static uint32_t getMultiPartURLsTaskSize() { return 92; }
    static uint32_t getUploadURLTaskSize(const char* fileName);
    static uint32_t getMetaDataTaskSize(bool copy, uint32_t tagCount, const char* fileName,
                                        uint32_t metaDataLength, const char* serverFileName);

private:
    lkReference<lkRemoteTask> startLocatedDownload(uint8_t taskId, uint64_t fileId, lkDownloadInterceptor* interceptor,
                                                   void* buffer, uint32_t capacity, lkFileMetaData* record,
                                                   uint32_t rangeStart, uint32_t rangeEnd);
    void startBatchItem(uint32_t index);
    void batchStep();

    uint32_t m_batchKind = BATCH_NONE;
    uint32_t m_batchIndex = 0;
    lkContentStreamingItem* m_batchItems = nullptr;
    uint32_t m_batchCount = 0;
    lkReference<lkRemoteTask> m_currentItemTask;
    lkReference<lkRemoteTask> m_batchTask;
};
