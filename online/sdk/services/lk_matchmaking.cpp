#include "online/sdk/services/lk_matchmaking.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"

#include <cstring>

namespace {

// A Blob into at most capacity bytes; stored gets the number kept. The
// part of a longer Blob that did not fit is stepped over, so the next field
// is read from where it starts rather than from inside the Blob.
bool ReadBlobField(lkByteBuffer& buffer, uint8_t* destination, uint32_t capacity, uint32_t& stored) {
    uint32_t declared = capacity;
    if (!buffer.readBlob(destination, declared)) return false;
    stored = declared < capacity ? declared : capacity;
    if (declared <= capacity) return true;
    lkLogMessage("matchmaking: blob of %u bytes cut to %u", unsigned(declared), unsigned(capacity));
    const uint32_t rest = declared - capacity;
    if (buffer.getUnreadSize() < rest) return false;
    return buffer.setReadPosition(buffer.getReadPosition() + rest);
}

void AddUserIds(lkTaskParams& params, const uint64_t* userIds, uint32_t count) {
    if (count != 0 && !userIds) {
        lkLogMessage("lkMatchMaking: %u user ids given as null", unsigned(count));
        params.setFailed();
        return;
    }
    for (uint32_t i = 0; i < count; ++i) params.addUInt64(userIds[i]);
}

void Start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskParams& params) {
    if (!manager) {
        lkLogMessage("lkMatchMaking: no task manager");
        return;
    }
    const lkLobbyErrorCode code = manager->startTask(task, params);
    if (code != LK_NO_ERROR) lkLogMessage("lkMatchMaking: task %u not started (%u)", unsigned(params.getTaskId()), unsigned(code));
}

}  // namespace

lkSessionID::lkSessionID() { std::memset(m_sessionId.getBytes(), 0, kSize); }

bool lkSessionID::deserialize(lkByteBuffer& buffer) {
    uint32_t stored = 0;
    return ReadBlobField(buffer, m_sessionId.getBytes(), kSize, stored);
}

bool lkSessionID::serialize(lkByteBuffer& buffer) const { return buffer.writeBlob(m_sessionId.getBytes(), kSize); }

bool lkMatchMakingInfo::deserialize(lkByteBuffer& buffer) {
    uint32_t sessionBytes = 0;
    // Each field only when the one before it was read.
    const bool ok = ReadBlobField(buffer, m_hostAddr, kHostAddrSize, m_hostAddrSize) &&
                    ReadBlobField(buffer, m_sessionId.getBytes(), lkSecurityId::kSize, sessionBytes);
    const bool gameType = ok && buffer.readUInt32(m_gameType);
    const bool maxPlayers = gameType && buffer.readUInt32(m_maxPlayers);
    const bool numPlayers = maxPlayers && buffer.readUInt32(m_numPlayers);
    if (numPlayers) return true;
    if (!gameType) m_gameType = 0;
    if (!maxPlayers) m_maxPlayers = 0;
    m_numPlayers = 0;
    lkLogMessage("lkMatchMakingInfo: session record unreadable");
    return false;
}

bool lkMatchMakingInfo::serialize(lkByteBuffer& buffer) const {
    const uint32_t size = m_hostAddrSize < kHostAddrSize ? m_hostAddrSize : kHostAddrSize;
    return buffer.writeBlob(m_hostAddr, size) && buffer.writeUInt32(m_gameType) && buffer.writeUInt32(m_maxPlayers);
}

bool lkMatchMakingInfo::setHostAddr(const lkReference<lkCommonAddr>& addr) {
    std::memset(m_hostAddr, 0, sizeof(m_hostAddr));
    m_hostAddrSize = 0;
    if (!addr) return true;
    if (!addr->serializeBytes(m_hostAddr)) {
        lkLogMessage("lkMatchMakingInfo: host address has no fixed form");
        return false;
    }
    m_hostAddrSize = lkCommonAddr::kSerializedSize;
    return true;
}

lkReference<lkCommonAddr> lkMatchMakingInfo::getHostAddr(const lkReference<lkCommonAddr>& local) const {
    if (m_hostAddrSize != lkCommonAddr::kSerializedSize) {
        lkLogMessage("lkMatchMakingInfo: no host address (%u bytes)", unsigned(m_hostAddrSize));
        return nullptr;
    }
    if (!local) lkLogMessage("lkMatchMakingInfo: no local address set to compare with");
    lkReference<lkCommonAddr> host = lkMakeReference<lkCommonAddr>();
    if (!host->deserializeBytes(local, m_hostAddr)) {
        lkLogMessage("lkMatchMakingInfo: host address unreadable");
        return nullptr;
    }
    return host;
}

bool lkSessionInvite::deserialize(lkByteBuffer& buffer) {
    m_attachmentSize = kAttachmentSize;
    const bool ok = buffer.readUInt64(m_senderId) && buffer.readString(m_senderName, kSenderNameSize) &&
                    m_sessionId.deserialize(buffer) &&
                    ReadBlobField(buffer, m_attachment, kAttachmentSize, m_attachmentSize);
    if (!ok) lkLogMessage("lkSessionInvite: invitation unreadable");
    return ok;
}

bool lkSessionParams::serialize(lkByteBuffer& /*buffer*/) const { return true; }

size_t lkSessionParams::sizeOf() const {
    lkLogMessage("lkSessionParams::sizeOf: the base size");
    return sizeof(lkSessionParams);
}

void lkMatchMaking::createSession(lkReference<lkRemoteTask>& task, const lkMatchMakingInfo& session,
                                  lkSessionID* sessionId) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskCreateSession);
    params.addContextName(m_contextName);
    params.addSerializable(session);
    params.setTaskResults(sessionId, 1);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::updateSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                                  const lkMatchMakingInfo& session) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskUpdateSession);
    params.addContextName(m_contextName);
    params.addSerializable(sessionId);
    params.addSerializable(session);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::deleteSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskDeleteSession);
    params.addContextName(m_contextName);
    params.addSerializable(sessionId);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::findSessions(lkReference<lkRemoteTask>& task, uint32_t queryId, uint32_t maxResults,
                                 const lkSessionParams& searchParams, lkMatchMakingInfo* records) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskFindSessions);
    params.addContextName(m_contextName);
    params.addUInt32(queryId);
    params.addUInt32(maxResults);
    params.addSerializable(searchParams);
    params.setTaskResults(records, maxResults);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::reportPlayers(lkReference<lkRemoteTask>& task, uint8_t taskId, const lkSessionID& sessionId,
                                  const uint64_t* userIds, uint32_t count) {
    task = nullptr;
    lkTaskParams params(kServiceId, taskId);
    params.addContextName(m_contextName);
    params.addSerializable(sessionId);
    AddUserIds(params, userIds, count);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::reportPlayersJoined(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                                        const uint64_t* userIds, uint32_t count) {
    reportPlayers(task, kTaskReportPlayersJoined, sessionId, userIds, count);
}

void lkMatchMaking::reportPlayersLeft(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                                      const uint64_t* userIds, uint32_t count) {
    reportPlayers(task, kTaskReportPlayersLeft, sessionId, userIds, count);
}

void lkMatchMaking::inviteToSession(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                                    const uint64_t* userIds, uint32_t count, const uint8_t* attachment,
                                    uint32_t attachmentSize) {
    if (attachmentSize > kMaxAttachmentSize) {
        lkLogMessage("lkMatchMaking::inviteToSession: attachment of %u bytes cut to %u", unsigned(attachmentSize),
                     unsigned(kMaxAttachmentSize));
        attachmentSize = kMaxAttachmentSize;
    }
    // No attachment is an empty one.
    static const uint8_t kNone = 0;
    if (!attachment) {
        attachment = &kNone;
        attachmentSize = 0;
    }
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskInviteToSession);
    params.addContextName(m_contextName);
    params.addSerializable(sessionId);
    params.addBlob(attachment, attachmentSize);
    AddUserIds(params, userIds, count);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::updateSessionPlayers(lkReference<lkRemoteTask>& task, const lkSessionID& sessionId,
                                         const lkMatchMakingInfo& session, uint32_t numPlayers) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskUpdateSessionPlayers);
    params.addContextName(m_contextName);
    params.addSerializable(sessionId);
    params.addUInt32(numPlayers);
    params.addSerializable(session);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::findSessionsForUsers(lkReference<lkRemoteTask>& task, const uint64_t* userIds, uint32_t count,
                                         lkMatchMakingInfo* records, uint32_t maxResults) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskFindSessionsForUsers);
    params.addContextName(m_contextName);
    AddUserIds(params, userIds, count);
    params.setTaskResults(records, maxResults != 0 ? maxResults : count);
    Start(m_taskManager, task, params);
}

void lkMatchMaking::findSessionsByID(lkReference<lkRemoteTask>& task, const lkSessionID* sessionIds, uint32_t count,
                                     lkMatchMakingInfo* records) {
    task = nullptr;
    lkTaskParams params(kServiceId, kTaskFindSessionsByID);
    params.addContextName(m_contextName);
    if (count != 0 && !sessionIds) {
        lkLogMessage("lkMatchMaking::findSessionsByID: %u ids given as null", unsigned(count));
        params.setFailed();
    }
    for (uint32_t i = 0; sessionIds && i < count; ++i) params.addSerializable(sessionIds[i]);
    params.setTaskResults(records, count);
    Start(m_taskManager, task, params);
}
