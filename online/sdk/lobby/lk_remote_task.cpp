/*
 * Follows one lobby request from start to outcome. start makes the task pending; a reply, a later
 * asynchronous result or a raw buffer then settles it, unless getStatus finds the timeout has run
 * out. Results are decoded into records the caller registered beforehand, either from binary
 * records or from a JSON text.
 */
#include "online/sdk/lobby/lk_remote_task.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_task_result.h"

#include <algorithm>

namespace {

constexpr uint8_t kTagUChar8 = 3;

// Result formats of a results section.
constexpr uint8_t kFormatRecords = 0;
constexpr uint8_t kFormatJSON = 1;

// Plain indexing would step by the size of the base class. With 32-byte records, index 2 must land
// 64 bytes in.
lkTaskResult* recordAt(lkTaskResult* first, size_t recordSize, uint32_t index) {
    // The caller's records are one concrete class laid out one after the other.
    return reinterpret_cast<lkTaskResult*>(reinterpret_cast<char*>(first) + recordSize * index);
}

}  // namespace

// The names are indexed by status value, so their order must match the enum.
const char* lkGetTaskStatusName(uint32_t status) {
    static const char* const kNames[] = {"LK_EMPTY",  "LK_PENDING",   "LK_DONE",
                                         "LK_FAILED", "LK_TIMED_OUT", "LK_FAILED_TO_START"};
    return status < sizeof(kNames) / sizeof(kNames[0]) ? kNames[status] : "Unknown";
}

lkRemoteTask::lkRemoteTask() = default;

lkRemoteTask::lkRemoteTask(lkRemoteTaskStatus status) : m_status(status) {}

lkRemoteTask::~lkRemoteTask() = default;

lkRemoteTaskStatus lkRemoteTask::getStatus() {
    // No timer runs: a task expires only when polled. With a timeout of 5, a poll at 4.9 seconds
    // still gives pending and one at 5.0 gives timed out; zero or less never expires.
    if (m_status == LK_PENDING && m_timeout > 0.0f && m_startTime.getElapsedTimeInSeconds() >= m_timeout) {
        m_status = LK_TIMED_OUT;
        m_replyBuffer = nullptr;
    }
    return m_status;
}

void lkRemoteTask::start(float timeout) {
    m_startTime.start();
    m_timeout = timeout;
    m_status = LK_PENDING;
    m_replyBuffer = nullptr;
}

void lkRemoteTask::fail(lkLobbyErrorCode code) {
    m_status = LK_FAILED;
    m_errorCode = code;
}

void lkRemoteTask::setTaskResults(lkTaskResult* results, uint32_t capacity) {
    m_results = results;
    m_capacity = capacity;
}

// Shares m_capacity with setTaskResults, so the later call sets the limit. The pointers are used
// only while m_results is null, and the records must live until the task has finished.
void lkRemoteTask::setTaskResultPointers(lkTaskResult** pointers, uint32_t capacity) {
    m_resultPointers = pointers;
    m_capacity = capacity;
}

void lkRemoteTask::handleTaskReply(lkByteBuffer& reply) {
    uint32_t code = 0;
    if (!reply.readUInt64(m_transactionId) || !reply.readUInt32(code)) {
        lkLogMessage("lkRemoteTask: unreadable reply");
        fail(LK_HANDLE_TASK_FAILED);
        return;
    }
    // The result follows in a separate message: the status stays as it is, the transaction id is
    // now known, and handleAsyncResult finishes the task.
    if (code == LK_ASYNCHRONOUS_ERROR) return;
    if (code != LK_NO_ERROR) {
        fail(lkLobbyErrorCode(code));
        return;
    }
    m_errorCode = LK_NO_ERROR;
    // The byte's value is ignored, but it must be consumed for the results to start at the right
    // position.
    uint8_t unused = 0;
    if (!reply.readUChar8(unused) || !deserializeResults(reply)) {
        lkLogMessage("lkRemoteTask: unreadable results of %llu", (unsigned long long)m_transactionId);
        fail(LK_HANDLE_TASK_FAILED);
        return;
    }
    m_status = LK_DONE;
}

void lkRemoteTask::handleAsyncResult(lkByteBuffer& result) {
    uint32_t code = 0;
    // A result that announces yet another result is not one.
    if (!result.readUInt32(code) || code == LK_ASYNCHRONOUS_ERROR) {
        fail(LK_HANDLE_TASK_FAILED);
        return;
    }
    if (code != LK_NO_ERROR) {
        fail(lkLobbyErrorCode(code));
        return;
    }
    m_errorCode = LK_NO_ERROR;
    if (!deserializeResults(result)) {
        fail(LK_HANDLE_TASK_FAILED);
        return;
    }
    m_status = LK_DONE;
}

void lkRemoteTask::setRawReply(const lkReference<lkByteBuffer>& reply, uint64_t transactionId) {
    m_replyBuffer = reply;
    m_transactionId = transactionId;
    m_status = LK_DONE;
}

bool lkRemoteTask::deserializeResults(lkByteBuffer& buffer) {
    uint8_t format = kFormatRecords;
    // The format byte is optional. When the next field has another type, nothing is consumed and
    // the records format stands.
    if (buffer.peekDataType() == kTagUChar8 && !buffer.readUChar8(format)) return false;
    if (!buffer.readUInt32(m_numResults)) return false;
    if (m_numResults == 0) return true;
    if (!buffer.readUInt32(m_maxNumResults)) return false;

    // With 10 results and room for 4, four are read and the rest stay unread, while m_numResults
    // remains 10.
    const uint32_t count = std::min(m_numResults, m_capacity);
    if (m_results) {
        // Without room for a record nothing is read into the array.
        const size_t recordSize = m_capacity ? m_results->sizeOf() : 0;
        if (format == kFormatJSON) return deserializeJSONResults(buffer, m_results, recordSize);
        if (format != kFormatRecords) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!recordAt(m_results, recordSize, i)->deserialize(buffer)) return false;
        }
        return true;
    }
    if (m_resultPointers) {
        for (uint32_t i = 0; i < count; ++i) {
            // A null entry within count fails the whole read, though earlier records are already
            // filled.
            if (!m_resultPointers[i] || !m_resultPointers[i]->deserialize(buffer)) return false;
        }
    }
    // Results nobody asked for stay unread.
    return true;
}

// The counts read from the wire are replaced by the number of records taken from the document.
bool lkRemoteTask::deserializeJSONResults(lkByteBuffer& buffer, lkTaskResult* firstRecord, size_t recordSize) {
    m_numResults = 0;
    m_maxNumResults = 0;
    const uint32_t left = buffer.getUnreadSize();
    // The shortest String is its tag and its NUL.
    if (left < 2 || !firstRecord) return false;
    // The string cannot be longer than what is unread, so this size is enough.
    char* text = static_cast<char*>(lkAllocate(left));
    if (!buffer.readString(text, left)) {
        lkDeallocate(text);
        return false;
    }

    uint32_t count = 0;
    bool ok = false;
    lkJSON document;
    if (document.parse(text)) {
        // A lone object counts as one record; without room for it, the read succeeds with a count
        // of zero.
        if (document.getKind() == LK_JSON_OBJECT && m_capacity == 0) {
            ok = true;
        } else if (document.getKind() == LK_JSON_OBJECT) {
            lkJSONTaskResult* record = dynamic_cast<lkJSONTaskResult*>(firstRecord);
            ok = record && record->readFromJSON(document);
            count = 1;
        } else if (document.getKind() == LK_JSON_ARRAY) {
            ok = true;
            const uint32_t elements = document.getCount();
            for (uint32_t i = 0; i < elements && count < m_capacity; ++i) {
                lkJSON element;
                if (!document.getElement(i, element)) {
                    ok = false;
                    break;
                }
                // Counted before it is read, so a failure at the second element leaves a count of
                // 2.
                ++count;
                lkJSONTaskResult* record = dynamic_cast<lkJSONTaskResult*>(recordAt(firstRecord, recordSize, i));
                if (!record || !record->readFromJSON(element)) {
                    ok = false;
                    break;
                }
            }
        }
    }
    lkDeallocate(text);
    m_numResults = count;
    m_maxNumResults = count;
    return ok;
}

// The outcome is given at construction, so the task can be polled without start.
lkFinishedTask::lkFinishedTask(lkRemoteTaskStatus status) : lkRemoteTask(status) {}

lkFinishedTask::~lkFinishedTask() = default;
