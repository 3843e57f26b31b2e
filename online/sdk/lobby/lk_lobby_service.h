#pragma once
// The client's one entry point to the lobby: it owns the connection, the
// remote task manager over it and one client per lobby service, created on
// first request. The game pumps it once per frame on the game-loop thread;
// nothing here locks or blocks.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/services/lk_service_clients.h"
#include "online/sdk/services/lk_key_archive.h"
#include "online/sdk/services/lk_marketplace.h"
#include "online/sdk/services/lk_marketing_messages.h"
#include "online/sdk/services/lk_messaging.h"
#include "online/sdk/services/lk_push_notifications.h"
#include "online/sdk/services/lk_relay_service.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "online/sdk/services/lk_stats.h"
#include "online/sdk/services/lk_storage.h"
#include "online/sdk/services/lk_user_groups.h"

#include <cstdint>

class lkLobbyEventHandler;
class lkRemoteTaskManager;

class lkLobbyService : public lkLobbyConnectionListener, public lkAllocated {
public:
    // Connection statuses as getStatus reports them.
    enum : uint32_t {
        kStatusNoConnection = 0,
        kStatusConnecting = 1,
        kStatusConnected = 2,
        kStatusDisconnecting = 3,
        kStatusDisconnected = 4,
    };
    static constexpr uint32_t kMaxSendPayload = 524391;
    static constexpr uint32_t kMaxReceiveFrame = 524391;
    static constexpr uint32_t kLimiterMinimumChunk = 600;

    lkLobbyService();
    ~lkLobbyService() override;

    lkLobbyService(const lkLobbyService&) = delete;
    lkLobbyService& operator=(const lkLobbyService&) = delete;

    // The handler is not owned; it must outlive the service.
    void setEventHandler(lkLobbyEventHandler* handler);
    lkLobbyEventHandler* getEventHandler() const { return m_eventHandler; }

    // Starts a new connection, dropping the old one and every client of it.
    // False without touching anything when authInfo is null.
    bool connect(const lkAddr& server, const lkAuthInfo* authInfo, bool option);
    void pump();
    uint32_t getStatus() const;
    void disconnect();
    // Before deletion: drops the connection and every client of it.
    void release();
    void releaseContentStreaming();

    // Routes one pushed message (kind 2) to the task manager, the event log
    // or the event handler.
    void dispatchPushedMessage(const lkReference<lkByteBuffer>& message);

    // Accessors answer only while the lobby has accepted the client
    // (getStatus() == 2); otherwise they return null and create nothing. The
    // returned clients stay valid until the next connect or disconnect.
    lkMessaging* getMessaging();
    lkMatchMaking* getMatchMaking(const char* contextName);
    lkStats* getStats();
    lkFriends* getFriends();
    lkPublisherVariables* getPublisherVariables();
    // The mail service is the messaging client.
    lkMessaging* getMail() { return getMessaging(); }
    lkStorage* getStorage(const char* contextName);
    lkUtilities* getUtilities();
    lkEventLog* getEventLog(bool categoryFilter);
    lkProfiles* getProfiles();
    lkContentStreaming* getContentStreaming();
    lkPushNotifications* getPushNotifications();
    lkLinkCode* getLinkCode(const char* contextName);
    lkGeoLocation* getGeoLocation();
    lkKeyArchive* getKeyArchive();
    lkUserGroups* getUserGroups();
    lkMarketplace* getMarketplace(const char* contextName);
    lkIntervalService* getIntervalService();
    lkRelayService* getRelayService();
    lkMarketing* getMarketing();
    lkRewards* getRewards(const char* contextName);

    // The event log as it stands, never created here (the type-45 filter).
    lkEventLog* findEventLog() const { return m_eventLog; }
    // The content-streaming client as it stands, never created here.
    lkContentStreaming* findContentStreaming() const { return m_contentStreaming; }
    lkRemoteTaskManager* getRemoteTaskManager() const { return m_remoteTaskManager; }
    uint32_t getLastLobbyError() const { return m_lastLobbyError; }
    bool isReady() const { return m_ready; }

    // Listener of the current connection.
    void onConnect(lkReference<lkLobbyConnection> connection) override;
    void onDisconnect(lkReference<lkLobbyConnection> connection) override;

private:
    friend class lkLobbyServiceTestAccess;

    template <class T>
    using lkClientTable = lkHashMap<lkString, T*>;

    bool isAvailable() const;
    void cleanUp();
    template <class T> T* namedClient(lkClientTable<T>& table, const char* contextName);
    // A client made on first use, while the service is available.
    template <class T> T* simpleClient(T*& slot);
    template <class T> static void emptyTable(lkClientTable<T>& table);

    lkRemoteTaskManager* m_remoteTaskManager = nullptr;
    lkMessaging* m_messaging = nullptr;
    lkClientTable<lkMatchMaking> m_matchMakingTable;
    lkStats* m_stats = nullptr;
    lkFriends* m_friends = nullptr;
    lkPublisherVariables* m_publisherVariables = nullptr;
    lkUtilities* m_utilities = nullptr;
    lkEventLog* m_eventLog = nullptr;
    lkProfiles* m_profiles = nullptr;
    lkContentStreaming* m_contentStreaming = nullptr;
    lkPushNotifications* m_pushNotifications = nullptr;
    lkGeoLocation* m_geoLocation = nullptr;
    lkKeyArchive* m_keyArchive = nullptr;
    lkUserGroups* m_userGroups = nullptr;
    lkIntervalService* m_intervalService = nullptr;
    lkRelayService* m_relay = nullptr;
    lkMarketing* m_marketing = nullptr;
    lkClientTable<lkMarketplace> m_marketplaceTable;
    lkClientTable<lkRewards> m_rewardsTable;
    lkClientTable<lkStorage> m_storageTable;
    lkClientTable<lkLinkCode> m_linkCodeTable;
    lkLobbyEventHandler* m_eventHandler = nullptr;
    lkReference<lkLobbyConnection> m_connection;
    bool m_ready = false;
    lkAuthInfo m_authInfo{};
    bool m_connectOption = false;
    uint32_t m_lastLobbyError = 0;
    // Applied to every new connection; nothing changes them.
    bool m_throttle = false;
    bool m_bandwidthLimiting = false;
    uint32_t m_limiterRate = 100;
    uint32_t m_limiterCapacity = 10000;
};
