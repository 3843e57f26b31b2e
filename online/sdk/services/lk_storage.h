#pragma once
// User file storage (service 10) for one context: storing, fetching,
// removing and listing named files, each with a public flag and an owner.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// A file's contents, read into the caller's buffer. m_size is the buffer's
// capacity going in and the file's full length coming out, so a length
// above the capacity tells the caller the contents were cut.
class lkFileData : public lkTaskResult {
public:
    lkFileData() = default;
    lkFileData(uint8_t* data, uint32_t capacity) : m_data(data), m_size(capacity) {}

    // One Blob. Without a buffer only the length is kept.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkFileData); }

    // Not owned.
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// Visibility before any read; a read stores 0 (private) or 1 (public).
constexpr uint32_t kLkFileVisibilityUnread = 2;
constexpr uint32_t kLkFileNameSize = 128;

// A file's description with a numeric owner.
class lkFileInfo : public lkTaskResult {
public:
    lkFileInfo() = default;

    // Value A, file id, value B, value C, visibility, owner id, file name.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkFileInfo); }

    uint64_t m_fileId = 0;
    uint32_t m_valueB = 0;
    uint32_t m_valueC = 0;
    uint32_t m_visibility = kLkFileVisibilityUnread;
    uint64_t m_ownerId = 0;
    char m_fileName[kLkFileNameSize] = {};
    // First on the wire.
    uint32_t m_valueA = 0;
};

// A file's description within a context, with the owner's whole account.
class lkContextUserStorageFileInfo : public lkTaskResult {
public:
    lkContextUserStorageFileInfo() = default;

    // Value A, value B, value C, visibility, owner, file name.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkContextUserStorageFileInfo); }

    uint32_t m_valueB = 0;
    uint32_t m_valueC = 0;
    uint32_t m_visibility = kLkFileVisibilityUnread;
    lkUserAccountID m_owner;
    char m_fileName[kLkFileNameSize] = {};
    // First on the wire.
    uint32_t m_valueA = 0;
};

// Storage clients are deleted through their virtual destructor.
class lkStorage : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 10;

    static constexpr uint8_t kTaskUploadFile = 10;
    static constexpr uint8_t kTaskRemoveFile = 11;
    static constexpr uint8_t kTaskGetFile = 12;
    static constexpr uint8_t kTaskListUserFiles = 13;
    static constexpr uint8_t kTaskListFiles = 20;
    static constexpr uint8_t kTaskGetFileByName = 21;

    // Keeps at most 15 characters of the name; a null name is the empty one.
    lkStorage(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
    virtual ~lkStorage();

    // Every operation clears the out task and then holds what the task
    // manager started: a request it refused (a write that failed, a text
    // given as null, more data than a request takes) is a task left
    // LK_EMPTY. Without a task manager the out task stays null. Texts longer
    // than 127 characters are cut. Result records and buffers must outlive
    // the task.

    // Public only when publicFlag is exactly 1. result (may be null) is the
    // caller's record for what the service answers.
    void uploadFile(lkReference<lkRemoteTask>& task, const char* fileName, const uint8_t* data, uint32_t dataSize,
                    uint32_t publicFlag, const lkUserAccountID& owner, lkTaskResult* result);
    void removeFile(lkReference<lkRemoteTask>& task, const char* fileName, const lkUserAccountID& owner);
    void getFile(lkReference<lkRemoteTask>& task, const char* fileName, lkFileData* result,
                 const lkUserAccountID& owner);
    // Up to maxResults descriptions of the owner's files.
    void listUserFiles(lkReference<lkRemoteTask>& task, const lkUserAccountID& owner, uint32_t value,
                       lkContextUserStorageFileInfo* results, uint16_t maxResults, uint16_t secondValue,
                       const char* filter);
    void listFiles(lkReference<lkRemoteTask>& task, uint32_t value, lkFileInfo* results, uint16_t maxResults,
                   uint16_t secondValue, const char* filter);
    // A file fetched without naming its owner.
    void getFileByName(lkReference<lkRemoteTask>& task, const char* fileName, lkFileData* result);
};
