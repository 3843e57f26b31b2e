/*
 * Runs one lobby connection and the service clients built on it. connect opens the connection,
 * whose onConnect callback creates the remote task manager; pump then drains received messages,
 * passing replies to that manager and pushed messages to the dispatcher, and sets m_ready on
 * acceptance. From then on the accessors create clients on demand, all sharing the manager.
 * Reconnecting, disconnecting and destruction all go through cleanUp, which leaves the object
 * ready for another connect.
 */
#include "online/sdk/lobby/lk_lobby_service.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_bandwidth_limiter.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"

lkLobbyService::lkLobbyService() = default;

// Only drops the reference to the connection; closing it is the job of release, which callers run
// first.
lkLobbyService::~lkLobbyService() {
    cleanUp();
    m_connection = nullptr;
    // The tables free their bucket arrays as members.
}

void lkLobbyService::setEventHandler(lkLobbyEventHandler* handler) { m_eventHandler = handler; }

bool lkLobbyService::connect(const lkAddr& server, const lkAuthInfo* authInfo, bool option) {
    const lkAddr address(server);
    if (authInfo == nullptr) {
        lkLogMessage("lobby connect without authentication info");
        return false;
    }
    if (m_connection) {
        // The local reference keeps the old connection alive until its disconnect returns, even if
        // a callback clears m_connection meanwhile.
        lkReference<lkLobbyConnection> old = m_connection;
        old->disconnect();
        cleanUp();
    }
    m_connectOption = option;
    m_authInfo = *authInfo;

    lkReference<lkLobbyConnection> connection(
        new lkLobbyConnection(address, this, true, !option, kMaxSendPayload, kMaxReceiveFrame));
    // Stored before connect is called, so a callback made during the attempt already finds the new
    // connection as the current one.
    m_connection = connection;
    m_ready = false;

    const bool result = connection->connect(m_authInfo);

    // These settings belong to the connection, so each new one needs them again. They are applied
    // even when connect returned false.
    lkBandwidthLimiter& limiter = connection->getBandwidthLimiter();
    limiter.setEnabled(m_bandwidthLimiting);
    limiter.configure(m_limiterRate, m_limiterCapacity);
    limiter.setMinimumChunk(kLimiterMinimumChunk);
    connection->setThrottled(m_throttle);
    return result;
}

void lkLobbyService::pump() {
    lkReference<lkByteBuffer> message;
    // m_connection is tested again on each turn because a handler called below may disconnect or
    // reconnect the service; the local reference then keeps the connection in use alive to the end
    // of the turn.
    while (m_connection) {
        lkReference<lkLobbyConnection> connection = m_connection;
        uint8_t kind = 0;
        message = nullptr;
        if (!connection->receiveMessage(kind, message)) break;

        switch (kind) {
        case lkLobbyConnection::MESSAGE_TASK_REPLY:
            if (m_remoteTaskManager && message) {
                lkReference<lkByteBuffer> handOver(message);
                m_remoteTaskManager->handleTaskReply(handOver);
            }
            break;
        case lkLobbyConnection::MESSAGE_PUSHED:
            if (message) {
                lkReference<lkByteBuffer> handOver(message);
                dispatchPushedMessage(handOver);
            }
            break;
        // The code is only recorded: the loop goes on, and an unreadable message leaves the
        // previous code in place.
        case lkLobbyConnection::MESSAGE_LOBBY_ERROR: {
            uint32_t code = 0;
            if (message && message->readUInt32(code)) m_lastLobbyError = code;
            break;
        }
        case lkLobbyConnection::MESSAGE_ACCEPTED: {
            uint64_t sessionValue = 0;
            // The value must be readable but is not used. Without a task manager the acceptance is
            // ignored, since the clients could not be built.
            if (message && message->readUInt64(sessionValue) && m_remoteTaskManager) m_ready = true;
            break;
        }
        case lkLobbyConnection::MESSAGE_RAW_TASK_REPLY:
            if (m_remoteTaskManager && message) {
                lkReference<lkByteBuffer> handOver(message);
                m_remoteTaskManager->handleRawReply(handOver);
            }
            break;
        default:
            break;
        }
    }
    // Runs once per pump, after the drain, so replies received in this frame reach their tasks
    // first.
    if (m_remoteTaskManager) m_remoteTaskManager->cleanUpTasks();
    message = nullptr;
}

uint32_t lkLobbyService::getStatus() const {
    if (!m_connection) return kStatusNoConnection;
    const uint32_t status = m_connection->getStatus();
    // A connection that is up but not yet accepted still counts as connecting. Other values pass
    // through unchanged, so the connection's constants must keep the same numbering as the kStatus
    // values.
    if (status == lkLobbyConnection::STATUS_CONNECTED) return m_ready ? kStatusConnected : kStatusConnecting;
    return status;
}

void lkLobbyService::disconnect() {
    if (m_connection) {
        lkReference<lkLobbyConnection> connection = m_connection;
        connection->disconnect();
    }
    cleanUp();
}

void lkLobbyService::release() { disconnect(); }

void lkLobbyService::releaseContentStreaming() {
    delete m_contentStreaming;
    m_contentStreaming = nullptr;
}

// Being connected is not yet being accepted, so m_ready is cleared and the accessors return null
// until pump sees MESSAGE_ACCEPTED.
void lkLobbyService::onConnect(lkReference<lkLobbyConnection> connection) {
    m_ready = false;
    delete m_remoteTaskManager;
    m_remoteTaskManager = new lkRemoteTaskManager(connection);
}

// Clients outlive a dropped connection: isAvailable reads the live status, and cleanUp frees them
// at the next connect or disconnect.
void lkLobbyService::onDisconnect(lkReference<lkLobbyConnection> /*connection*/) {}

bool lkLobbyService::isAvailable() const {
    return m_connection && m_connection->getStatus() == lkLobbyConnection::STATUS_CONNECTED && m_ready;
}

// The table stores plain pointers, so clearing it alone would leak the clients.
template <class T>
void lkLobbyService::emptyTable(lkClientTable<T>& table) {
    // Clients first, in bucket order; then the nodes with their keys.
    for (auto it = table.begin(); it != table.end(); ++it) {
        delete it.value();
        it.value() = nullptr;
    }
    table.clear();
}

// The task manager goes before the clients that were constructed with it, so a client's destructor
// must not call into it. Pointers are nulled as they are freed, so a second call, as when the
// destructor follows disconnect, finds nothing to delete. The event handler, login info and last
// error are kept.
void lkLobbyService::cleanUp() {
    delete m_remoteTaskManager;
    m_remoteTaskManager = nullptr;

    delete m_messaging;
    m_messaging = nullptr;
    emptyTable(m_matchMakingTable);
    delete m_stats;
    m_stats = nullptr;
    delete m_friends;
    m_friends = nullptr;
    delete m_publisherVariables;
    m_publisherVariables = nullptr;
    delete m_utilities;
    m_utilities = nullptr;
    delete m_eventLog;
    m_eventLog = nullptr;
    delete m_profiles;
    m_profiles = nullptr;
    delete m_contentStreaming;
    m_contentStreaming = nullptr;
    delete m_pushNotifications;
    m_pushNotifications = nullptr;
    delete m_geoLocation;
    m_geoLocation = nullptr;
    delete m_keyArchive;
    m_keyArchive = nullptr;
    delete m_userGroups;
    m_userGroups = nullptr;
    delete m_intervalService;
    m_intervalService = nullptr;
    delete m_relay;
    m_relay = nullptr;
    delete m_marketing;
    m_marketing = nullptr;
    emptyTable(m_marketplaceTable);
    emptyTable(m_rewardsTable);
    emptyTable(m_storageTable);
    emptyTable(m_linkCodeTable);

    m_connection = nullptr;
    m_ready = false;
}

// Availability is checked before the slot, so an existing client is also withheld while the lobby
// is not ready.
template <class T>
T* lkLobbyService::simpleClient(T*& slot) {
    if (!isAvailable()) return nullptr;
    if (slot == nullptr) slot = new T(m_remoteTaskManager);
    return slot;
}

// Keeps one client per context name: asking twice for the same name returns the same object, a new
// name adds an entry.
template <class T>
T* lkLobbyService::namedClient(lkClientTable<T>& table, const char* contextName) {
    if (!isAvailable() || contextName == nullptr) return nullptr;
    const lkString key(contextName);
    if (T** found = table.find(key)) return *found;
    T* client = new T(m_remoteTaskManager, contextName);
    table.add(key, client);
    return client;
}

lkMessaging* lkLobbyService::getMessaging() { return simpleClient(m_messaging); }
lkMatchMaking* lkLobbyService::getMatchMaking(const char* contextName) {
    return namedClient(m_matchMakingTable, contextName);
}
lkStats* lkLobbyService::getStats() { return simpleClient(m_stats); }
lkFriends* lkLobbyService::getFriends() { return simpleClient(m_friends); }
lkPublisherVariables* lkLobbyService::getPublisherVariables() { return simpleClient(m_publisherVariables); }
lkStorage* lkLobbyService::getStorage(const char* contextName) { return namedClient(m_storageTable, contextName); }
lkUtilities* lkLobbyService::getUtilities() { return simpleClient(m_utilities); }

lkEventLog* lkLobbyService::getEventLog(bool categoryFilter) {
    if (!isAvailable()) return nullptr;
    if (m_eventLog == nullptr) {
        m_eventLog = new lkEventLog(m_remoteTaskManager, categoryFilter);
    } else if (m_eventLog->isCategoryFilterOn() != categoryFilter) {
        // The replacement is stored before the old log is deleted, so m_eventLog does not point at
        // a freed object in between. Switching the filter ends the life of the log returned
        // earlier.
        lkEventLog* old = m_eventLog;
        m_eventLog = new lkEventLog(m_remoteTaskManager, categoryFilter);
        delete old;
    }
    return m_eventLog;
}

lkProfiles* lkLobbyService::getProfiles() { return simpleClient(m_profiles); }
lkContentStreaming* lkLobbyService::getContentStreaming() { return simpleClient(m_contentStreaming); }
lkPushNotifications* lkLobbyService::getPushNotifications() { return simpleClient(m_pushNotifications); }
lkLinkCode* lkLobbyService::getLinkCode(const char* contextName) { return namedClient(m_linkCodeTable, contextName); }
lkGeoLocation* lkLobbyService::getGeoLocation() { return simpleClient(m_geoLocation); }
lkKeyArchive* lkLobbyService::getKeyArchive() { return simpleClient(m_keyArchive); }
lkUserGroups* lkLobbyService::getUserGroups() { return simpleClient(m_userGroups); }
lkMarketplace* lkLobbyService::getMarketplace(const char* contextName) {
    return namedClient(m_marketplaceTable, contextName);
}
lkIntervalService* lkLobbyService::getIntervalService() { return simpleClient(m_intervalService); }
lkRelayService* lkLobbyService::getRelayService() { return simpleClient(m_relay); }
lkMarketing* lkLobbyService::getMarketing() { return simpleClient(m_marketing); }
lkRewards* lkLobbyService::getRewards(const char* contextName) { return namedClient(m_rewardsTable, contextName); }
