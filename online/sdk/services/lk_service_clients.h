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

class lkMessaging : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 6;
    explicit lkMessaging(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkMatchMaking : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 138;
    lkMatchMaking(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
};

class lkStats : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 4;
    explicit lkStats(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

// Storage clients are deleted through their virtual destructor.
class lkStorage : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 10;
    lkStorage(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
    virtual ~lkStorage();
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

class lkPushNotifications : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 37;
    explicit lkPushNotifications(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkUserGroups : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 65;
    explicit lkUserGroups(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkRelayService : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 73;
    explicit lkRelayService(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
};

class lkMarketing : public lkServiceClient {
public:
    static constexpr uint8_t kServiceId = 104;
    explicit lkMarketing(lkRemoteTaskManager* taskManager) : lkServiceClient(taskManager) {}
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
