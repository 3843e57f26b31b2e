#include "online/sdk/content/lk_content_streaming.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/lobby/lk_task_params.h"

#include <cstring>

namespace {

// Texts of the metadata tasks are sent with at most 128 characters.
constexpr uint32_t kTextLimit = 129;

// A name's share of a task buffer: its length plus extra, or full when it
// has no NUL in its first 128 characters.
uint32_t nameShare(const char* text, uint32_t extra, uint32_t full) {
    if (!text) return extra;
    const size_t length = strnlen(text, 128);
    return length < 128 ? uint32_t(length) + extra : full;
}

const uint8_t kNoMetaData = 0;

}  // namespace

lkContentStreaming::lkContentStreaming(lkRemoteTaskManager* taskManager) : lkContentStreamingBase(taskManager) {
    // Never empty, so a caller may always poll it.
    m_batchTask = failedStart();
}

lkContentStreaming::~lkContentStreaming() {
    m_batchTask = lkReference<lkRemoteTask>();
    m_currentItemTask = lkReference<lkRemoteTask>();
}

uint32_t lkContentStreaming::getMetaDataTaskSize(bool copy, uint32_t tagCount, const char* fileName,
                                                 uint32_t metaDataLength, const char* serverFileName) {
    return (copy ? 41u : 28u) + 16u * tagCount + nameShare(fileName, 80, 208) + metaDataLength +
           nameShare(serverFileName, 2, 130);
}

uint32_t lkContentStreaming::getUploadURLTaskSize(const char* fileName) {
    return 28u + nameShare(fileName, 80, 208);
}

namespace {

void addTags(lkTaskParams& params, const lkFileMetaData& record) {
    params.addArrayStart(LK_TYPE_UINT64, 2 * record.m_tagCount, 8);
    for (uint32_t i = 0; i < record.m_tagCount; ++i) {
        params.addUInt64(record.m_tags[i].getFirst());
        params.addUInt64(record.m_tags[i].getSecond());
    }
    params.addArrayEnd();
}

}  // namespace

lkReference<lkRemoteTask> lkContentStreaming::createMultiPartDownloadURLsTask(int16_t firstPart) {
    if (!m_liveRecord) return lkReference<lkRemoteTask>();
    lkTaskParams params(kServiceId, TASK_MULTIPART_DOWNLOAD_URLS, getMultiPartURLsTaskSize());
    params.addUInt64(m_liveRecord->m_fileId);
    params.addUInt32(kLocateFlags);
    params.addInt16(firstPart);
    params.addInt16(int16_t(kMaxURLs));
    params.setTaskResults(m_liveRecord, 1);
    return queueTask(params);
}

lkReference<lkRemoteTask> lkContentStreaming::createUploadMetaDataTask() {
    // The URL the body went to: the part index is already past it.
    const int index = m_partIndex > 0 ? m_partIndex - 1 : 0;
    const lkURL& url = m_urls[index < int(kMaxURLs) ? index : int(kMaxURLs) - 1];
    lkTaskParams params(kServiceId, TASK_UPLOAD_METADATA,
                        getMetaDataTaskSize(false, m_uploadMetaData.m_tagCount, m_uploadFileName, m_metaDataLength,
                                            url.m_serverFileName));
    params.addString(m_uploadFileName, kTextLimit);
    params.addUInt16(m_uploadMetaData.m_fileSlot);
    params.addUInt16(url.m_serverIndex);
    params.addString(url.m_serverFileName, kTextLimit);
    params.addUInt32(m_uploadMetaData.m_fileSize);
    params.addUInt16(m_uploadMetaData.m_category);
    params.addBlob(m_metaData ? m_metaData : &kNoMetaData, m_metaData ? m_metaDataLength : 0);
    addTags(params, m_uploadMetaData);
    params.addString("", kTextLimit);
    lkTaskResult* result = m_alternateUploadResult ? m_alternateUploadResult : m_uploadResult;
    if (result) params.setTaskResults(result, 1);
    return queueTask(params);
}

lkReference<lkRemoteTask> lkContentStreaming::createUploadCommitTask() {
    lkTaskParams params(kServiceId, TASK_UPLOAD_COMMIT, getCommitTaskSize());
    params.addUInt64(m_uploadMetaData.m_fileId);
    params.addUInt32(m_uploadMetaData.m_fileSize);
    return queueTask(params);
}

lkReference<lkRemoteTask> lkContentStreaming::createCopyMetaDataTask() {
    const lkURL& source = m_copyResults[0].m_source;
    lkTaskParams params(kServiceId, TASK_COPY_METADATA,
                        getMetaDataTaskSize(true, m_uploadMetaData.m_tagCount, m_uploadFileName, m_metaDataLength,
                                            source.m_serverFileName));
    params.addString(m_uploadFileName, kTextLimit);
    params.addUInt16(m_uploadMetaData.m_fileSlot);
    params.addUInt16(source.m_serverIndex);
    params.addString(source.m_serverFileName, 128);
    params.addUInt32(m_copyResults[0].m_fileSize);
    params.addUInt16(m_uploadMetaData.m_category);
    params.addUInt32(m_partIndex > 1 ? m_copyResults[1].m_fileSize : 0);
    params.addBlob(m_metaData ? m_metaData : &kNoMetaData, m_metaData ? m_metaDataLength : 0);
    addTags(params, m_uploadMetaData);
    params.addBool(false);
    params.addUInt64(0);
    if (m_uploadResult) params.setTaskResults(m_uploadResult, 1);
    return queueTask(params);
}

lkReference<lkRemoteTask> lkContentStreaming::startLocatedDownload(uint8_t taskId, uint64_t fileId,
                                                                   lkDownloadInterceptor* interceptor, void* buffer,
                                                                   uint32_t capacity, lkFileMetaData* record,
                                                                   uint32_t rangeStart, uint32_t rangeEnd) {
    if (!record) {
        lkLogMessage("lkContentStreaming: a download needs its record");
        return failedStart();
    }
    if (!initDownload(buffer, capacity, interceptor, record, rangeStart, rangeEnd, nullptr, -1)) return failedStart();
    if (taskId == TASK_LOCATE_BY_ID) {
        lkTaskParams params(kServiceId, taskId, getLocateByIdTaskSize());
        params.addUInt64(fileId);
        params.setTaskResults(record, 1);
        setLobbyTask(queueTask(params));
        m_uploadMetaData.m_fileId = fileId;
    } else {
        lkTaskParams params(kServiceId, taskId, getLocateTaskSize());
        params.addUInt64(fileId);
        params.addUInt32(kLocateFlags);
        params.setTaskResults(record, 1);
        setLobbyTask(queueTask(params));
    }
    if (m_lobbyTask->getStatus() == LK_PENDING) return startOperation(LK_CS_OPERATION_DOWNLOAD);
    return m_lobbyTask;
}

lkReference<lkRemoteTask> lkContentStreaming::downloadFileByID(uint64_t fileId, void* buffer, uint32_t capacity,
                                                               uint32_t rangeStart, uint32_t rangeEnd) {
    // The summary is the record of a running transfer: leave it alone then.
    if (!m_httpWrapper->isIdle() || m_operation != LK_CS_OPERATION_NONE) return failedStart();
    m_fileSummary.clear();
    return startLocatedDownload(TASK_LOCATE_BY_ID, fileId, nullptr, buffer, capacity, &m_fileSummary, rangeStart,
                                rangeEnd);
}

lkReference<lkRemoteTask> lkContentStreaming::downloadFileStreamA(uint64_t fileId, lkDownloadInterceptor* interceptor,
                                                                  lkFileMetaData* record, uint32_t rangeStart,
                                                                  uint32_t rangeEnd) {
    return startLocatedDownload(TASK_LOCATE_STREAM_A, fileId, interceptor, nullptr, 0, record, rangeStart, rangeEnd);
}

lkReference<lkRemoteTask> lkContentStreaming::downloadFileStreamB(uint64_t fileId, lkDownloadInterceptor* interceptor,
                                                                  lkFileMetaData* record, uint32_t rangeStart,
                                                                  uint32_t rangeEnd) {
    return startLocatedDownload(TASK_LOCATE_STREAM_B, fileId, interceptor, nullptr, 0, record, rangeStart, rangeEnd);
}

lkReference<lkRemoteTask> lkContentStreaming::downloadLiveStream(lkDownloadInterceptor* interceptor,
                                                                 lkLiveStreamRecord* record, int16_t throttlePeriod) {
    if (!record) return failedStart();
    if (!initDownload(nullptr, 0, interceptor, nullptr, 0, 0, record, throttlePeriod)) return failedStart();
    setLobbyTask(createMultiPartDownloadURLsTask(0));
    if (m_lobbyTask->getStatus() == LK_PENDING) return startOperation(LK_CS_OPERATION_DOWNLOAD);
    return m_lobbyTask;
}

lkReference<lkRemoteTask> lkContentStreaming::uploadFile(uint16_t fileSlot, const void* data,
                                                         lkUploadInterceptor* interceptor, uint32_t fileSize,
                                                         const char* fileName, uint16_t category,
                                                         const void* metaData, uint32_t metaDataLength,
                                                         uint32_t tagCount, const lkTag* tags,
                                                         lkFileMetaData* uploadResult, bool commitOnly) {
    if (!initUpload(fileSlot, data, interceptor, fileSize, fileName, category, metaData, metaDataLength, tagCount,
                    tags, uploadResult, nullptr, commitOnly, false))
        return failedStart();
    for (lkURL& url : m_urls) url = lkURL();
    lkTaskParams params(kServiceId, TASK_UPLOAD_URL, getUploadURLTaskSize(m_uploadFileName));
    params.addString(m_uploadFileName, kTextLimit);
    params.addUInt16(fileSlot);
    params.addUInt32(fileSize);
    params.addUInt16(category);
    params.addUInt64(m_uploadMetaData.m_fileId);
    params.setTaskResults(m_urls, 1);
    setLobbyTask(queueTask(params));
    if (m_lobbyTask->getStatus() == LK_PENDING) return startOperation(LK_CS_OPERATION_UPLOAD);
    return m_lobbyTask;
}

lkReference<lkRemoteTask> lkContentStreaming::startBatch(uint32_t kind, lkContentStreamingItem* items,
                                                         uint32_t count) {
    if (m_batchKind != BATCH_NONE || !m_httpWrapper->isIdle() || m_operation != LK_CS_OPERATION_NONE ||
        (count > 0 && !items))
        return failedStart();
    m_batchKind = kind;
    m_batchItems = items;
    m_batchCount = count;
    m_batchIndex = 0;
    m_batchTask = lkMakeReference<lkRemoteTask>(LK_PENDING);
    lkReference<lkRemoteTask> batch = m_batchTask;
    startBatchItem(0);
    return batch;
}

void lkContentStreaming::startBatchItem(uint32_t index) {
    m_batchIndex = index;
    if (index >= m_batchCount) {
        m_currentItemTask = failedStart();
        m_batchKind = BATCH_NONE;
        m_batchTask->setStatus(LK_FAILED);
        m_batchTask->setErrorCode(LK_START_TASK_FAILED);
        return;
    }
    lkContentStreamingItem& item = m_batchItems[index];
    item.status = lkContentStreamingItem::IN_PROGRESS;
    switch (m_batchKind) {
    case BATCH_BY_ID:
        m_currentItemTask = downloadFileByID(item.metaData.m_fileId, item.buffer, item.capacity, 0, 0);
        break;
    case BATCH_STREAM_A:
        m_currentItemTask =
            downloadFileStreamA(item.metaData.m_fileId, item.interceptor, &item.metaData, item.bytesTransferred, 0);
        break;
    case BATCH_STREAM_B:
        m_currentItemTask =
            downloadFileStreamB(item.metaData.m_fileId, item.interceptor, &item.metaData, item.bytesTransferred, 0);
        break;
    default:
        m_currentItemTask = failedStart();
        m_batchKind = BATCH_NONE;
        item.status = lkContentStreamingItem::FAILED;
        m_batchTask->setStatus(LK_FAILED);
        m_batchTask->setErrorCode(LK_START_TASK_FAILED);
        break;
    }
}

void lkContentStreaming::batchStep() {
    if (m_batchKind == BATCH_NONE || m_batchIndex >= m_batchCount) return;
    lkContentStreamingItem& item = m_batchItems[m_batchIndex];
    float rate = 0.0f;
    getProgress(item.bytesTransferred, rate);
    // An item whose locating task ended at once never became the transfer:
    // the state left by an earlier transfer says nothing about it.
    const bool started = m_currentItemTask && m_currentItemTask == m_mainTask;
    if (!started || m_state == LK_CS_FAILED) {
        m_batchKind = BATCH_NONE;
        item.status = lkContentStreamingItem::FAILED;
        m_batchTask->setStatus(m_currentItemTask ? m_currentItemTask->getStatus() : LK_FAILED);
        m_batchTask->setErrorCode(m_currentItemTask ? m_currentItemTask->getErrorCode() : LK_START_TASK_FAILED);
        return;
    }
    if (m_state != LK_CS_DONE) return;
    item.status = lkContentStreamingItem::DONE;
    if (m_batchIndex + 1 < m_batchCount) {
        startBatchItem(m_batchIndex + 1);
    } else {
        m_batchKind = BATCH_NONE;
        m_batchTask->setStatus(LK_DONE);
    }
}

void lkContentStreaming::update() {
    lkContentStreamingBase::update();
    batchStep();
}
