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

class lkTimeStamp;
class lkUserInfo;

// The online service's clock and the account ids behind user names
// (records in lk_utilities.h). Each call hands back its new task.
class lkUtilities : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 12;
    static constexpr uint8_t kTaskGetServerTime = 6;
    static constexpr uint8_t kTaskGetUserInfosByName = 10;
    // The String limit of a name, the terminator included.
    static constexpr uint32_t kNameLimit = 64;

    explicit lkUtilities(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}

    // The service's current time, read into result.
    void getServerTime(lkReference<lkRemoteTask>& task, lkTimeStamp* result);
    // One record per name, in the names' order, into results (room for
    // count). A null name goes as a bare NaN tag, a longer one cut to 63
    // characters; a list that cannot be written starts nothing and leaves
    // task null.
    void getUserInfosByName(lkReference<lkRemoteTask>& task, const char* const* names, uint32_t count,
                            lkUserInfo* results);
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
