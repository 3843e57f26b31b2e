#pragma once
// Service clients of the SDK foundation: friends, profiles, geo location,
// link code, content streaming and the event log with its category filter.
#include "online/sdk/content/lk_content_streaming.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstdint>

class lkRemoteTask;
class lkTaskResult;
class lkLinkExtended;
class lkEventInfo;
class lkFriendProposal;
class lkDMLInfo;

// Each call queues one task and returns it; the task is null only when the
// task manager refused it.
class lkFriends : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 9;
    static constexpr uint8_t kTaskGetProposals = 14;
    static constexpr uint8_t kTaskSendProposals = 18;
    static constexpr uint8_t kTaskSendUserIDsA = 19;
    static constexpr uint8_t kTaskSendUserIDsB = 20;
    static constexpr uint8_t kTaskSendProposalsExtra = 24;

    explicit lkFriends(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
    ~lkFriends() { m_taskManager = nullptr; }

    // Up to maximum proposals into results; extra goes along when it is 0
    // or more.
    lkReference<lkRemoteTask> getProposals(lkFriendProposal* results, uint32_t maximum, int32_t extra);
    // Task 18, or task 24 with extra written first when extra is 0 or more.
    lkReference<lkRemoteTask> sendProposals(const lkFriendProposal* proposals, uint32_t count, int32_t extra);
    lkReference<lkRemoteTask> sendUserIDsA(const uint64_t* ids, uint32_t count);
    lkReference<lkRemoteTask> sendUserIDsB(const uint64_t* ids, uint32_t count);

private:
    lkReference<lkRemoteTask> sendUserIDs(uint8_t taskId, const uint64_t* ids, uint32_t count);
};

class lkProfiles : public lkServiceClient {
public:
    explicit lkProfiles(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

// Its results are lkDMLInfo records.
class lkGeoLocation : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 27;
    static constexpr uint8_t kTaskGetDMLInfo = 2;

    explicit lkGeoLocation(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    lkReference<lkRemoteTask> getDMLInfo(lkDMLInfo* result);
};

// Publishes and reads link records under the client's name (up to 15
// characters).
class lkLinkCode : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 57;
    static constexpr uint8_t kTaskPublishLink = 3;
    static constexpr uint8_t kTaskGetLinks = 4;
    // The most data one link carries; more is cut.
    static constexpr uint32_t kMaxLinkData = 256;

    lkLinkCode(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}

    // The lobby service calls it before it lets the object go.
    void clear() { m_taskManager = nullptr; }

    // count values go out and count results come back. A data length of 0
    // sends the no-value marker.
    void publishLink(lkReference<lkRemoteTask>& task, uint64_t userId, const uint32_t* values,
                     lkLinkExtended* results, uint32_t count, const void* data, uint32_t dataLength, bool flag);
    // One name (under 64 characters) and one result per entry.
    void getLinks(lkReference<lkRemoteTask>& task, uint32_t value, const char* const* names,
                  lkLinkExtended* results, uint32_t count);
};

// With the filter flag set, recorded events are uploaded only once the lobby
// has sent a complete category list, and never those of a listed category.
class lkEventLog : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 67;
    static constexpr uint8_t kTaskRecordEvents = 5;
    static constexpr uint32_t kMaxFilteredCategories = 128;

    lkEventLog(lkRemoteTaskManager* taskManager, bool categoryFilter);

    bool isCategoryFilterOn() const { return m_categoryFilter; }
    bool isFilterEnabled() const { return m_categoryFilter; }
    void clearCategoryFilter();
    // False, and nothing changes, when the list is full.
    bool addFilteredCategory(uint32_t category);
    void setCategoryFilterReceived(bool received);
    void setCategoryListReceived(bool received) { setCategoryFilterReceived(received); }

    // Sends the events the filter lets through in one task; results (may be
    // null) are attached with count entries. When none is left the task
    // comes back already done and nothing is sent.
    lkReference<lkRemoteTask> recordEvents(const lkEventInfo* events, uint32_t count, lkTaskResult* results);

    bool isCategoryFilterReceived() const { return m_categoryFilterReceived; }
    uint32_t getFilteredCategoryCount() const { return m_filteredCategoryCount; }
    uint32_t getFilteredCategory(uint32_t index) const;

    // The upload decision for an event of this category (the first field of
    // its lkEventInfo); a refused event is counted as dropped.
    bool shouldUploadEvent(uint32_t category);
    uint64_t getDroppedEventCount() const { return m_droppedEvents; }

private:
    bool isKept(uint32_t category) const;

    bool m_categoryFilter;
    bool m_categoryFilterReceived = false;
    uint32_t m_filteredCategoryCount = 0;
    uint32_t m_filteredCategories[kMaxFilteredCategories] = {};
    uint64_t m_droppedEvents = 0;
};
