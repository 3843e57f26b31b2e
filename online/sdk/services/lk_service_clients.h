#pragma once
// The service clients the lobby service hands out. Each is a plain object
// holding the remote task manager (not owned); per-context clients also keep
// their context name, cut to 15 characters, which their tasks carry first.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkRemoteTaskManager;
class lkRemoteTask;
class lkRewardEvent;
// Matchmaking, stats, storage, user groups, messaging, push notifications,
// relay and marketing have headers of their own (lk_matchmaking.h,
// lk_stats.h, lk_storage.h, lk_user_groups.h, lk_messaging.h,
// lk_push_notifications.h, lk_relay_service.h, lk_marketing_messages.h).

class lkServiceClient : public lkAllocated {
public:
    explicit lkServiceClient(lkRemoteTaskManager* taskManager) : m_taskManager(taskManager) {}
    lkRemoteTaskManager* getTaskManager() const { return m_taskManager; }

protected:
    lkRemoteTaskManager* m_taskManager;
};

class lkContextServiceClient : public lkServiceClient {
public:
    static constexpr uint32_t kContextNameSize = 16;

    // A null name is kept as the empty one.
    lkContextServiceClient(lkRemoteTaskManager* taskManager, const char* contextName);
    const char* getContextName() const { return m_contextName; }

protected:
    char m_contextName[kContextNameSize];
};

class lkUtilities : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 12;
    explicit lkUtilities(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

// The publisher's variables: the game only holds the client; it sends
// nothing through it yet.
class lkPublisherVariables : public lkServiceClient {
public:
    explicit lkPublisherVariables(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkRewards : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 139;
    static constexpr uint8_t kTaskSendRewardEvents = 4;
    static constexpr uint32_t kSendBufferSize = 1024;

    lkRewards(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
    ~lkRewards() { m_taskManager = nullptr; }

    // Sends count events in one task under the context name. A null array,
    // a zero count or a null event among the first count sends nothing and
    // leaves task null.
    void sendRewardEvents(lkReference<lkRemoteTask>& task, lkRewardEvent* const* events, uint16_t count);
};

// Holds the interval the lobby pushes (type 1004); the game never asks for it.
class lkIntervalService : public lkServiceClient {
public:
    static constexpr uint32_t kDefaultInterval = 30;

    explicit lkIntervalService(lkRemoteTaskManager* taskManager);
    uint32_t getInterval() const { return m_interval; }
    void setInterval(uint32_t interval) { m_interval = interval; }
    uint32_t getCreationTime() const { return m_creationTime; }

private:
    uint32_t m_interval;
    uint32_t m_creationTime;  // milliseconds of the platform clock
};
