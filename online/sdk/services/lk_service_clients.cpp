#include "online/sdk/services/lk_service_clients.h"

#include "online/sdk/foundation/lk_clock.h"

#include <cstring>

lkContextServiceClient::lkContextServiceClient(lkRemoteTaskManager* taskManager, const char* contextName)
    : lkServiceClient(taskManager) {
    std::memset(m_contextName, 0, sizeof(m_contextName));
    if (contextName == nullptr) return;
    for (uint32_t i = 0; i + 1 < kContextNameSize && contextName[i] != '\0'; ++i) m_contextName[i] = contextName[i];
}

lkIntervalService::lkIntervalService(lkRemoteTaskManager* taskManager)
    : lkServiceClient(taskManager), m_interval(kDefaultInterval), m_creationTime(lkPlatform::getMilliseconds()) {}
