#pragma once
// Matchmaking (service 138) for one context: a host publishes a session,
// keeps it current, reports who joins and leaves and invites users into it;
// any client looks sessions up. The records here are the session as the
// host publishes it, the id the server gives it, the invitation the lobby
// pushes and the base of the game's search parameters.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_service_clients.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkRemoteTask;

// The 8-byte id the server gives a session; a Blob of 8 bytes on the wire.
class lkSessionID : public lkTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kSize = lkSecurityId::kSize;

    // All 8 bytes 0, not the security id's own default.
    lkSessionID();
    explicit lkSessionID(const lkSecurityId& id) : m_sessionId(id) {}
    // Copies the 8 bytes (never the reference count).
    lkSessionID(const lkSessionID&) = default;
    lkSessionID& operator=(const lkSessionID&) = default;

    // A longer Blob keeps its first 8 bytes; a shorter one changes only
    // the bytes it carries.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkSessionID); }
    bool serialize(lkByteBuffer& buffer) const override;

    const lkSecurityId& getId() const { return m_sessionId; }
    lkSecurityId& getId() { return m_sessionId; }
    bool operator==(const lkSessionID& other) const { return m_sessionId == other.m_sessionId; }
    bool operator!=(const lkSessionID& other) const { return !(*this == other); }

    lkSecurityId m_sessionId;
};

// A published session. The client writes the host address, the game type
// and the player limit; the server's copy also carries the session id and
// the number of players. The game derives its session class from it and
// reads and writes its own fields after these.
class lkMatchMakingInfo : public lkTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kHostAddrSize = 255;

    lkMatchMakingInfo() = default;

    // Host address (cut to 255 bytes, the rest of a longer Blob stepped
    // over), session id, game type, player limit, number of players. At the
    // first failure the 32-bit fields not yet read become 0.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMatchMakingInfo); }
    // Host address, game type, player limit.
    bool serialize(lkByteBuffer& buffer) const override;

    // With an address set, its 37-byte form and size 37; with null (or a
    // set that has no fixed form), all zero and size 0. False when a given
    // set could not be written.
    bool setHostAddr(const lkReference<lkCommonAddr>& addr);
    // The host's address set, rebuilt against the local one; null unless
    // the stored address is 37 bytes that make a set.
    lkReference<lkCommonAddr> getHostAddr(const lkReference<lkCommonAddr>& local) const;

    lkSecurityId m_sessionId;
    uint8_t m_hostAddr[kHostAddrSize] = {};
    uint32_t m_hostAddrSize = 0;
    uint32_t m_gameType = 0;
    uint32_t m_maxPlayers = 0;
    // Only the server fills it; never written by the client.
    uint32_t m_numPlayers = 0;
};

// An invitation into a session, pushed by the lobby; read only.
class lkSessionInvite : public lkTaskResult {
public:
    static constexpr uint32_t kSenderNameSize = 64;
    static constexpr uint32_t kAttachmentSize = 1024;

    lkSessionInvite() = default;

    // Sender id, sender name (63 characters kept), session id, attachment
    // (1,024 bytes kept, the rest stepped over).
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkSessionInvite); }

    uint64_t m_senderId = 0;
    char m_senderName[kSenderNameSize] = {};
    lkSessionID m_sessionId;
    uint8_t m_attachment[kAttachmentSize] = {};
    uint32_t m_attachmentSize = 0;
};

// The base of the game's search parameters: writes nothing itself.
class lkSessionParams : public lkSerializable {
public:
    lkSessionParams() = default;

    bool serialize(lkByteBuffer& buffer) const override;
    // The game's parameter classes report their own size.
    virtual size_t sizeOf() const;
};

class lkMatchMaking : public lkContextServiceClient {
public:
    static constexpr uint8_t kServiceId = 138;

    static constexpr uint8_t kTaskCreateSession = 1;
    static constexpr uint8_t kTaskUpdateSession = 2;
    static constexpr uint8_t kTaskDeleteSession = 3;
    static constexpr uint8_t kTaskFindSessions = 5;
    static constexpr uint8_t kTaskReportPlayersJoined = 6;
    static constexpr uint8_t kTaskReportPlayersLeft = 7;
    static constexpr uint8_t kTaskInviteToSession = 8;
    static constexpr uint8_t kTaskUpdateSessionPlayers = 12;
    static constexpr uint8_t kTaskFindSessionsForUsers = 14;
    static constexpr uint8_t kTaskFindSessionsByID = 15;

    // The longest attachment an invitation carries.
    static constexpr uint32_t kMaxAttachmentSize = lkSessionInvite::kAttachmentSize;

    // Keeps at most 15 characters of the name; a null name is the empty one.
    lkMatchMaking(lkRemoteTaskManager* taskManager, const char* contextName)
        : lkContextServiceClient(taskManager, contextName) {}
    ~lkMatchMaking() { m_taskManager = nullptr; }

    // Every operation clears the out task and then holds what the task
    // manager started: a request it refused (a write that failed, a list
    // given as null) is a task left LK_EMPTY, a failed send one that is
    // LK_FAILED. Without a task manager the out task stays null. Records
    // are written through their serialisable side, so a derived class's
    // own fields go too; result records must outlive the task.

    // sessionId (may be null) receives the id the server gives.
    void createSession(lkReference<lkRemoteTask>& task, const lkMatchMakingInfo& session, lkSessionID* sessionId);
    void updateSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                       const lkMatchMakingInfo& session);
    void deleteSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId);
    // Up to maxResults sessions into records (an array of one concrete class).
    void findSessions(lkReference<lkRemoteTask>& task, uint32_t queryId, uint32_t maxResults,
                      const lkSessionParams& params, lkMatchMakingInfo* records);
    void reportPlayersJoined(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                             const uint64_t* userIds, uint32_t count);
    void reportPlayersLeft(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                           const uint64_t* userIds, uint32_t count);
    // An attachment over 1,024 bytes is cut to its first 1,024; a null one
    // goes as an empty Blob.
    void inviteToSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId, const uint64_t* userIds,
                         uint32_t count, const uint8_t* attachment, uint32_t attachmentSize);
    void updateSessionPlayers(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                              const lkMatchMakingInfo& session, uint32_t numPlayers);
    // The sessions of the given users: up to maxResults records, or count
    // when maxResults is 0.
    void findSessionsForUsers(lkReference<lkRemoteTask>& task, const uint64_t* userIds, uint32_t count,
                              lkMatchMakingInfo* records, uint32_t maxResults);
    // One record per id, in the ids' order.
    void findSessionsByID(lkReference<lkRemoteTask>& task, const lkSessionID* sessionIds, uint32_t count,
                          lkMatchMakingInfo* records);

private:
    void reportPlayers(lkReference<lkRemoteTask>& task, uint8_t taskId, const lkSessionID& sessionId,
                       const uint64_t* userIds, uint32_t count);
};
