#pragma once
// Service clients of the SDK foundation: friends, profiles, geo location,
// link code, content streaming and the event log with its category filter.
#include "online/sdk/content/lk_content_streaming.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstdint>

class lkFriends : public lkServiceClient {
public:
    explicit lkFriends(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkProfiles : public lkServiceClient {
public:
    explicit lkProfiles(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

// Its results are lkDMLInfo records.
class lkGeoLocation : public lkServiceClient {
public:
    explicit lkGeoLocation(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkLinkCode : public lkContextServiceClient {
public:
    lkLinkCode(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
};

// With the filter flag set, recorded events are uploaded only once the lobby
// has sent a complete category list, and never those of a listed category.
class lkEventLog : public lkServiceClient {
public:
    static constexpr uint32_t kMaxFilteredCategories = 128;

    lkEventLog(lkRemoteTaskManager* taskManager, bool categoryFilter);

    bool isCategoryFilterOn() const { return m_categoryFilter; }
    void clearCategoryFilter();
    // False, and nothing changes, when the list is full.
    bool addFilteredCategory(uint32_t category);
    void setCategoryFilterReceived(bool received);

    bool isCategoryFilterReceived() const { return m_categoryFilterReceived; }
    uint32_t getFilteredCategoryCount() const { return m_filteredCategoryCount; }
    uint32_t getFilteredCategory(uint32_t index) const;

    // The upload decision for an event of this category (the first field of
    // its lkEventInfo); a refused event is counted as dropped.
    bool shouldUploadEvent(uint32_t category);
    uint64_t getDroppedEventCount() const { return m_droppedEvents; }

private:
    bool m_categoryFilter;
    bool m_categoryFilterReceived = false;
    uint32_t m_filteredCategoryCount = 0;
    uint32_t m_filteredCategories[kMaxFilteredCategories] = {};
    uint64_t m_droppedEvents = 0;
};
