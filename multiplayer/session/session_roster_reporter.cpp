/*
 * Feeds queued joins, leaves and session updates to the matchmaking service through a single task
 * handle. The queue calls only append an entry; Update looks at the handle and, when it is idle,
 * lets StartNext take entries from the front and start a task. Order is kept across the kinds, so
 * a batch ends where the kind changes.
 */
#include "multiplayer/session/session_roster_reporter.h"

#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_remote_task.h"

CSessionRosterReporter::~CSessionRosterReporter() {
    Cancel();
    m_batchCount = 0;
}

bool CSessionRosterReporter::Queue(u32 kind, u64 onlineId, u32 playerCount, const CSessionMatchMakingInfo* info) {
    SSessionInfoEntry entry;
    entry.m_kind = kind;
    entry.m_onlineId = onlineId;
    entry.m_playerCount = playerCount;
    if (info) entry.m_info = *info;
    return m_queue.Add(entry);
}

bool CSessionRosterReporter::QueueJoined(u64 onlineId) {
    return Queue(SSessionInfoEntry::kPlayerJoined, onlineId, 0, nullptr);
}

bool CSessionRosterReporter::QueueLeft(u64 onlineId) {
    return Queue(SSessionInfoEntry::kPlayerLeft, onlineId, 0, nullptr);
}

bool CSessionRosterReporter::QueueUpdate(const CSessionMatchMakingInfo& info, u32 playerCount) {
    return Queue(SSessionInfoEntry::kSessionUpdate, 0, playerCount, &info);
}

void CSessionRosterReporter::Cancel() {
    m_task.Cancel();
    m_queue.Erase(0, m_queue.Count());
}

void CSessionRosterReporter::Update(f32 /*dt*/, const lkSessionID& sessionId, const char* matchmakingName) {
    u32 error = 0;
    switch (m_task.GetState(error)) {
    case RemoteTaskHandle::STATE_PENDING:
        return;
    case RemoteTaskHandle::STATE_SUCCEEDED:
    case RemoteTaskHandle::STATE_FAILED:
    case RemoteTaskHandle::STATE_CANCELLED:
        // What the lobby answered is not the reporter's business.
        m_task.Release();
        // Letting go of a finished task uses up this call, so the next request goes out in the
        // next Update at the earliest.
        return;
    default:
        break;
    }
    if (m_queue.Count() == 0) return;
    lkMatchMaking* service = GetMatchMakingService(matchmakingName);
    // Leaving before StartNext keeps the entries queued, since StartNext removes what it sends.
    if (!service) return;
    StartNext(*service, sessionId);
}

void CSessionRosterReporter::StartNext(lkMatchMaking& service, const lkSessionID& sessionId) {
    lkReference<lkRemoteTask> task;
    // The queue must not be empty here, which Update has checked. The kind is copied because the
    // entry it comes from is erased below.
    const u32 kind = m_queue[0].m_kind;
    if (kind == SSessionInfoEntry::kSessionUpdate) {
        service.updateSessionPlayers(task, sessionId, m_queue[0].m_info, m_queue[0].m_playerCount);
        // Erased only after the call, which is given a reference to the info inside this entry.
        m_queue.Erase(0, 1);
    } else {
        m_batchCount = 0;
        // Five joins followed by a leave go out as three tasks: four joins, one join, then the
        // leave.
        while (m_batchCount < kBatchSize && m_queue.Count() != 0 && m_queue[0].m_kind == kind) {
            m_batch[m_batchCount++] = m_queue[0].m_onlineId;
            m_queue.Erase(0, 1);
        }
        if (kind == SSessionInfoEntry::kPlayerJoined)
            service.reportPlayersJoined(task, sessionId, m_batch, m_batchCount);
        else
            service.reportPlayersLeft(task, sessionId, m_batch, m_batchCount);
    }
    m_task.Release(task.get());
}
