#include "online/sdk/content/lk_content_streaming.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

#include <cstring>

namespace {

const char* const kStateNames[] = {"READY", "PRE_HTTP", "HTTP_OPERATION", "THROTTLED",
                                   "WRITE_METADATA", "DONE", "FAILED"};

const char kUnsetURL[] = "unset";

}  // namespace

const char* lkGetContentStreamingStateName(int32_t state) {
    if (state < 0 || state > LK_CS_FAILED) return "UNKNOWN";
    return kStateNames[state];
}

lkContentStreamingBase::lkContentStreamingBase(lkRemoteTaskManager* taskManager) : m_taskManager(taskManager) {
    m_httpWrapper = lkMakeReference<lkHTTPWrapper>();
    m_liveInterceptor = new lkLiveStreamingInterceptor(m_httpWrapper.get());
}

lkContentStreamingBase::~lkContentStreamingBase() {
    // The worker may still be inside the live-streaming interceptor.
    m_httpWrapper->abortOperation();
    m_httpWrapper->stopWorker();
    delete m_liveInterceptor;
    m_liveInterceptor = nullptr;
    m_mainTask = lkReference<lkRemoteTask>();
    m_lobbyTask = lkReference<lkRemoteTask>();
    m_httpWrapper = lkReference<lkHTTPWrapper>();
}

lkReference<lkRemoteTask> lkContentStreamingBase::failedStart() {
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>(LK_FAILED);
    task->setErrorCode(LK_START_TASK_FAILED);
    return task;
}

lkReference<lkRemoteTask> lkContentStreamingBase::queueTask(lkTaskParams& params) {
    if (!m_taskManager) {
        lkLogMessage("lkContentStreaming: no task manager");
        return failedStart();
    }
    lkReference<lkRemoteTask> task;
    const lkLobbyErrorCode code = m_taskManager->startTask(task, params);
    if (code != LK_NO_ERROR) lkLogMessage("lkContentStreaming: task %u not started (%d)", params.getTaskId(), int(code));
    if (!task) return failedStart();
    return task;
}

bool lkContentStreamingBase::initDownload(void* buffer, uint32_t capacity, lkDownloadInterceptor* interceptor,
                                          lkFileMetaData* downloadRecord, uint32_t rangeStart, uint32_t rangeEnd,
                                          lkLiveStreamRecord* liveRecord, int16_t throttlePeriod) {
    if (!m_httpWrapper->isIdle() || m_operation != LK_CS_OPERATION_NONE) {
        lkLogMessage("lkContentStreaming: download refused, a transfer is active");
        return false;
    }
    m_downloadBuffer = buffer;
    m_downloadCapacity = capacity;
    m_downloadRecord = downloadRecord;
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    m_liveRecord = liveRecord;
    m_throttlePeriod = throttlePeriod;
    m_partIndex = 0;
    m_urlListsFetched = 0;
    m_firstPart = 0;
    m_partsDone = 0;
    m_partCount = 1;
    m_retries = 0;
    m_throttling = false;
    if (!liveRecord) {
        m_multiPart = false;
        m_downloadInterceptor = interceptor;
    } else {
        m_multiPart = true;
        m_liveInterceptor->setDownloadInterceptor(interceptor);
        m_downloadInterceptor = interceptor ? static_cast<lkDownloadInterceptor*>(m_liveInterceptor) : nullptr;
    }
    return true;
}

bool lkContentStreamingBase::initUpload(uint16_t fileSlot, const void* data, lkUploadInterceptor* interceptor,
                                        uint32_t fileSize, const char* fileName, uint16_t category,
                                        const void* metaData, uint32_t metaDataLength, uint32_t tagCount,
                                        const lkTag* tags, lkFileMetaData* uploadResult,
                                        lkTaskResult* alternateUploadResult, bool commitOnly, bool multiPart) {
    if (metaDataLength > getMaxMetaDataSize()) {
        lkLogMessage("lkContentStreaming: %u metadata bytes refused", metaDataLength);
        return false;
    }
    if (!m_httpWrapper->isIdle() || m_operation != LK_CS_OPERATION_NONE) {
        lkLogMessage("lkContentStreaming: upload refused, a transfer is active");
        return false;
    }
    // The record holds no more tags than this; a longer list would overrun it.
    if (tagCount > lkFileMetaData::kMaxTags || (tagCount > 0 && !tags)) {
        lkLogMessage("lkContentStreaming: %u tags refused", tagCount);
        return false;
    }
    m_partIndex = 0;
    m_urlListsFetched = 0;
    m_firstPart = 0;
    m_partsDone = 0;
    m_partCount = 1;
    if (multiPart) {
        m_liveInterceptor->setUploadInterceptor(interceptor);
        interceptor = interceptor ? static_cast<lkUploadInterceptor*>(m_liveInterceptor) : nullptr;
    }
    m_uploadData = data;
    m_uploadInterceptor = interceptor;
    m_uploadResult = uploadResult;
    m_uploadMetaData.m_fileId = uploadResult ? uploadResult->m_fileId : 0;
    m_alternateUploadResult = alternateUploadResult;
    m_commitOnly = commitOnly;
    m_multiPart = multiPart;
    m_metaData = metaData;
    m_metaDataLength = metaDataLength;
    m_uploadMetaData.m_fileSize = fileSize;
    m_uploadMetaData.m_fileSlot = fileSlot;
    m_uploadMetaData.m_category = category;
    std::memset(m_uploadFileName, 0, sizeof(m_uploadFileName));
    if (fileName) std::strncpy(m_uploadFileName, fileName, kFileNameSize);
    const size_t kept = strnlen(m_uploadFileName, lkFileMetaData::kFileNameSize - 1);
    std::memcpy(m_uploadMetaData.m_fileName, m_uploadFileName, kept);
    m_uploadMetaData.m_fileName[kept] = '\0';
    for (uint32_t i = 0; i < tagCount; ++i) m_uploadMetaData.m_tags[i].set(tags[i].getFirst(), tags[i].getSecond());
    m_uploadMetaData.m_tagCount = tagCount;
    m_checksumPresent = false;
    return true;
}

lkReference<lkRemoteTask> lkContentStreamingBase::createMultiPartUploadURLsTask(int16_t /*firstPart*/) {
    return lkReference<lkRemoteTask>();
}

lkReference<lkRemoteTask> lkContentStreamingBase::createMultiPartUploadMetaDataTask() {
    return lkReference<lkRemoteTask>();
}

lkReference<lkRemoteTask> lkContentStreamingBase::createCopyMetaDataTask() { return lkReference<lkRemoteTask>(); }

lkReference<lkRemoteTask> lkContentStreamingBase::startOperation(int32_t operation) {
    m_operation = operation;
    m_httpWrapper->resetProgress();
    m_mainTask = lkMakeReference<lkRemoteTask>(LK_PENDING);
    m_state = LK_CS_PRE_HTTP;
    return m_mainTask;
}

void lkContentStreamingBase::getProgress(uint32_t& bytesTransferred, float& transferRate) const {
    bytesTransferred = m_httpWrapper->getTransferredBytes();
    transferRate = m_httpWrapper->getTransferRate();
}

void lkContentStreamingBase::finishDone() {
    if (m_mainTask) {
        m_mainTask->setStatus(LK_DONE);
        m_mainTask->setErrorCode(LK_NO_ERROR);
    }
    if (m_closeWhenDone && m_state != LK_CS_DONE && m_state != LK_CS_FAILED) m_httpWrapper->stopWorker();
    m_state = LK_CS_DONE;
}

void lkContentStreamingBase::finishFailed(lkLobbyErrorCode code) {
    if (m_mainTask) {
        m_mainTask->setStatus(LK_FAILED);
        if (code != LK_NO_ERROR) {
            m_mainTask->setErrorCode(code);
        } else if ((m_state == LK_CS_PRE_HTTP || m_state == LK_CS_WRITE_METADATA) && m_lobbyTask) {
            m_mainTask->setErrorCode(m_lobbyTask->getErrorCode());
        }
    }
    lkLogMessage("lkContentStreaming: transfer failed in %s", lkGetContentStreamingStateName(m_state));
    if (m_closeWhenDone && m_state != LK_CS_DONE && m_state != LK_CS_FAILED) m_httpWrapper->stopWorker();
    m_state = LK_CS_FAILED;
}

void lkContentStreamingBase::update() {
    if (m_operation != LK_CS_OPERATION_NONE && m_mainTask && m_mainTask->getStatus() == LK_FAILED_TO_START) {
        // Cancelled by the caller: what the transfer waits for now fails.
        if (m_state == LK_CS_HTTP_OPERATION && !m_httpWrapper->isAborted()) m_httpWrapper->abortOperation();
        m_mainTask->cancel();
        if (m_lobbyTask) m_lobbyTask->cancel();
    }
    switch (m_state) {
    case LK_CS_PRE_HTTP:
        lobbyTaskStep();
        break;
    case LK_CS_HTTP_OPERATION: {
        int32_t status = m_httpWrapper->getStatus();
        if (status == LK_HTTP_STATUS_SUCCEEDED && m_httpWrapper->isAborted()) status = LK_HTTP_STATUS_FAILED;
        if (status == 3 || status == 4 || status == 5) httpFailureStep();
        else if (status == LK_HTTP_STATUS_SUCCEEDED) httpSuccessStep();
        break;
    }
    case LK_CS_THROTTLED:
        throttleStep();
        break;
    case LK_CS_WRITE_METADATA: {
        const lkRemoteTaskStatus status = m_lobbyTask ? m_lobbyTask->getStatus() : LK_FAILED;
        if (status == LK_PENDING) break;
        if (status == LK_DONE) finishDone();
        else finishFailed();
        break;
    }
    default:
        break;
    }
    if (m_state == LK_CS_DONE || m_state == LK_CS_FAILED) m_operation = LK_CS_OPERATION_NONE;
}

void lkContentStreamingBase::lobbyTaskStep() {
    const lkRemoteTaskStatus status = m_lobbyTask ? m_lobbyTask->getStatus() : LK_FAILED;
    if (status == LK_PENDING) return;
    if (status != LK_DONE) {
        finishFailed();
        return;
    }
    if (m_multiPart && m_operation == LK_CS_OPERATION_DOWNLOAD && m_liveRecord) {
        m_firstPart = m_liveRecord->m_newestPart >= 10 ? int16_t(m_liveRecord->m_newestPart - 10) : int16_t(0);
        m_retries = 0;
        if (m_urlListsFetched == 0) m_firstPart = 0;
        m_partsDone = m_firstPart;
    }
    if (m_operation == LK_CS_OPERATION_COPY) m_partCount = int32_t(m_lobbyTask->getNumResults());
    ++m_urlListsFetched;
    startHTTPOperation();
}

void lkContentStreamingBase::getCurrentURL(const char*& url, uint64_t& fileId, uint32_t& expectedSize) {
    url = kUnsetURL;
    fileId = 0;
    expectedSize = 0;
    // Every list holds at most ten URLs; no part past them is requested.
    if (m_partIndex < 0 || m_partIndex > 9) {
        if (m_operation >= LK_CS_OPERATION_UPLOAD && m_operation <= LK_CS_OPERATION_COPY)
            finishFailed(LK_CONTENTSTREAMING_FAILED_TO_START_HTTP);
        return;
    }
    const int index = m_partIndex;
    if (!m_multiPart) {
        switch (m_operation) {
        case LK_CS_OPERATION_UPLOAD:
        case LK_CS_OPERATION_DELETE:
            url = m_urls[index].m_url;
            fileId = m_urls[index].m_fileId;
            break;
        case LK_CS_OPERATION_DOWNLOAD:
            if (m_downloadRecord) {
                url = m_downloadRecord->m_url;
                fileId = m_downloadRecord->m_fileId;
                expectedSize = m_downloadRecord->m_fileSize;
            }
            break;
        case LK_CS_OPERATION_COPY:
            url = m_copyResults[index].m_source.m_url;
            fileId = m_copyResults[index].m_source.m_fileId;
            break;
        default:
            break;
        }
        return;
    }
    switch (m_operation) {
    case LK_CS_OPERATION_UPLOAD:
    case LK_CS_OPERATION_DELETE:
        url = m_multiPartURLs.m_urls[index];
        m_partCount = int32_t(m_multiPartURLs.m_urlCount);
        fileId = m_multiPartURLs.m_fileId;
        break;
    case LK_CS_OPERATION_DOWNLOAD:
        if (m_liveRecord) {
            url = m_liveRecord->m_urls[index];
            m_partCount = int32_t(m_liveRecord->m_urlCount);
            fileId = m_liveRecord->m_fileId;
            expectedSize = m_liveRecord->m_expectedSize;
        }
        break;
    default:
        break;
    }
}

void lkContentStreamingBase::startHTTPOperation() {
    const char* url = kUnsetURL;
    uint64_t fileId = 0;
    uint32_t expectedSize = 0;
    getCurrentURL(url, fileId, expectedSize);
    if (m_state == LK_CS_FAILED) return;
    const uint64_t transaction = m_lobbyTask ? m_lobbyTask->getTransactionID() : 0;
    int32_t status = LK_HTTP_STATUS_NOT_SET_UP;
    switch (m_operation) {
    case LK_CS_OPERATION_UPLOAD:
        if (!m_lobbyTask || m_lobbyTask->getNumResults() == 0) {
            // The service wants no body for this file.
            finishDone();
            return;
        }
        m_uploadMetaData.m_fileId = fileId;
        status = m_httpWrapper->httpPut(url, m_uploadInterceptor ? nullptr : static_cast<const char*>(m_uploadData),
                                        m_uploadInterceptor, m_uploadMetaData.m_fileSize, transaction,
                                        (m_checksumPresent && !m_uploadInterceptor) ? m_checksum : nullptr, nullptr,
                                        0, nullptr, 0);
        break;
    case LK_CS_OPERATION_DOWNLOAD:
        status = m_httpWrapper->httpGet(url, m_downloadInterceptor ? nullptr : static_cast<char*>(m_downloadBuffer),
                                        m_downloadInterceptor ? 0 : m_downloadCapacity, m_downloadInterceptor,
                                        transaction, m_rangeStart, m_rangeEnd, nullptr, 0);
        break;
    case LK_CS_OPERATION_DELETE:
        status = m_httpWrapper->httpDelete(url, transaction, nullptr, 0, nullptr, 0);
        break;
    case LK_CS_OPERATION_COPY:
        if (m_partIndex >= 10) {
            finishFailed();
            return;
        }
        status = m_httpWrapper->httpCopy(url, m_copyResults[m_partIndex].m_destination, transaction);
        break;
    default:
        break;
    }
    if (m_state == LK_CS_DONE) return;
    if (status == LK_HTTP_STATUS_RUNNING || status == LK_HTTP_STATUS_SUCCEEDED) m_state = LK_CS_HTTP_OPERATION;
    else finishFailed(LK_CONTENTSTREAMING_FAILED_TO_START_HTTP);
}

void lkContentStreamingBase::fetchNextURLList() {
    m_state = LK_CS_PRE_HTTP;
    m_partIndex = 0;
    lkReference<lkRemoteTask> task;
    if (m_operation == LK_CS_OPERATION_DOWNLOAD) task = createMultiPartDownloadURLsTask(m_partsDone);
    else if (m_operation == LK_CS_OPERATION_UPLOAD) task = createMultiPartUploadURLsTask(m_partsDone);
    m_lobbyTask = task;
    if (!task) finishFailed();
}

void lkContentStreamingBase::enterThrottled() {
    if (!m_throttling) {
        m_throttling = true;
        m_throttleTimer.reset();
        m_throttleTimer.start();
        m_partsAtThrottleStart = m_partsDone;
    }
    m_state = LK_CS_THROTTLED;
}

void lkContentStreamingBase::throttleStep() {
    const float due = float(m_partsDone - m_partsAtThrottleStart + 1) * float(m_throttlePeriod);
    if (m_throttleTimer.getElapsedTimeInSeconds() > due) {
        m_state = LK_CS_HTTP_OPERATION;
        startHTTPOperation();
    }
}

void lkContentStreamingBase::httpSuccessStep() {
    m_retries = 0;
    switch (m_operation) {
    case LK_CS_OPERATION_UPLOAD: {
        ++m_partIndex;
        ++m_partsDone;
        if (m_multiPart) {
            if (m_partIndex >= m_partCount) fetchNextURLList();
            else startHTTPOperation();
            return;
        }
        if (m_partIndex < m_partCount) {
            startHTTPOperation();
            return;
        }
        // What was sent is what the service stores.
        m_uploadMetaData.m_fileSize = m_httpWrapper->getTransferredBytes();
        lkReference<lkRemoteTask> task = m_commitOnly ? createUploadCommitTask() : createUploadMetaDataTask();
        m_lobbyTask = task;
        if (!task) finishFailed();
        else m_state = LK_CS_WRITE_METADATA;
        return;
    }
    case LK_CS_OPERATION_DOWNLOAD: {
        ++m_partIndex;
        if (m_multiPart) {
            ++m_partsDone;
            if (m_liveRecord && m_liveRecord->m_finalPartCount != -1 && m_partsDone == m_liveRecord->m_finalPartCount) {
                m_mainTask->setNumResults(1);
                finishDone();
            } else if (m_partIndex >= m_partCount) {
                fetchNextURLList();
            } else if (m_throttling) {
                enterThrottled();
            } else {
                startHTTPOperation();
            }
            return;
        }
        if (m_partIndex < m_partCount) {
            startHTTPOperation();
            return;
        }
        const uint64_t bytes = m_httpWrapper->getTransferredBytes();
        const uint64_t expected = m_downloadRecord ? m_downloadRecord->m_fileSize : 0;
        if (bytes == expected) {
            finishDone();
            return;
        }
        if (m_rangeStart != 0 || m_rangeEnd != 0) {
            int64_t end = m_rangeEnd;
            if (m_rangeEnd == 0 || m_rangeEnd >= expected) end = int64_t(expected) - 1;
            if (int64_t(bytes) == end - int64_t(m_rangeStart) + 1) {
                finishDone();
                return;
            }
        }
        finishFailed();
        return;
    }
    case LK_CS_OPERATION_DELETE:
        ++m_partIndex;
        if (m_partIndex >= m_partCount) finishDone();
        else startHTTPOperation();
        return;
    case LK_CS_OPERATION_COPY: {
        ++m_partIndex;
        if (m_partIndex < m_partCount) {
            startHTTPOperation();
            return;
        }
        lkReference<lkRemoteTask> task = createCopyMetaDataTask();
        m_lobbyTask = task;
        if (!task) finishFailed();
        else m_state = LK_CS_WRITE_METADATA;
        return;
    }
    default:
        finishFailed(LK_CONTENTSTREAMING_HTTP_ERROR);
        return;
    }
}

void lkContentStreamingBase::httpFailureStep() {
    if (!m_multiPart) {
        finishFailed(LK_CONTENTSTREAMING_HTTP_ERROR);
        return;
    }
    switch (m_operation) {
    case LK_CS_OPERATION_DELETE:
        // A part that cannot be deleted is skipped.
        ++m_partIndex;
        if (m_partIndex < 10 && m_partIndex < m_partCount) startHTTPOperation();
        else finishFailed(LK_CONTENTSTREAMING_HTTP_ERROR);
        return;
    case LK_CS_OPERATION_DOWNLOAD:
        if (m_throttlePeriod == -1) {
            finishDone();
        } else if (m_retries < 2) {
            ++m_retries;
            enterThrottled();
        } else if (!m_liveRecord || m_liveRecord->m_finalPartCount == -1 ||
                   !(m_liveRecord->m_finalPartCount > m_partsDone + 1)) {
            finishDone();
        } else {
            finishFailed();
        }
        return;
    default:
        finishFailed(LK_CONTENTSTREAMING_HTTP_ERROR);
        return;
    }
}
