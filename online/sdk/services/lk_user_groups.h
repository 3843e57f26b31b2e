#pragma once
// User groups (service 65): putting a user into a group, counting a
// group's members and listing the groups users belong to.
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// The member count of one group: one UInt64.
class lkUserGroupNumMembers : public lkTaskResult {
public:
    lkUserGroupNumMembers() = default;

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkUserGroupNumMembers); }

    uint64_t m_numMembers = 0;
};

// The groups of one user: the user id, then an array of UInt64 group ids.
class lkUserGroupList : public lkTaskResult {
public:
    static constexpr uint32_t kMaxGroups = 32;

    lkUserGroupList() = default;

    // Keeps the first 32 ids of a longer list and steps over the rest.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkUserGroupList); }

    uint64_t m_userId = 0;
    uint64_t m_groupIds[kMaxGroups] = {};
    uint32_t m_groupCount = 0;
};

class lkUserGroups : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 65;

    static constexpr uint8_t kTaskAddUserToGroup = 3;
    static constexpr uint8_t kTaskGetNumMembers = 7;
    static constexpr uint8_t kTaskGetUserGroups = 11;

    explicit lkUserGroups(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // Every operation clears the out task and then holds what the task
    // manager started: a request it refused (a list given as null) is a
    // task left LK_EMPTY. Without a task manager the out task stays null.
    // Result records must outlive the task.

    void addUserToGroup(lkReference<lkRemoteTask>& task, uint64_t groupId, uint64_t userId, int16_t value);
    void getNumMembers(lkReference<lkRemoteTask>& task, uint64_t groupId, int16_t value,
                       lkUserGroupNumMembers* result);
    // One list per user, into results (count records).
    void getUserGroups(lkReference<lkRemoteTask>& task, const uint64_t* userIds, uint32_t count, uint64_t value,
                       lkUserGroupList* results);
};
