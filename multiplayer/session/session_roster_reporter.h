#pragma once
// The host's reports of its session to the lobby's matchmaking service:
// which players joined, which left, and the session's record with its
// player count. Requests wait in a queue of at most sixteen and go out one
// remote task at a time; joins and leaves that follow one another go in
// batches of up to four ids. Results are not looked at and nothing is sent
// twice.
#include "core/base/types.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_notifications.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_matchmaking.h"

class CSessionRosterReporter {
public:
    static constexpr u32 kBatchSize = 4;

    CSessionRosterReporter() = default;
    // Cancels the task and drops every request.
    ~CSessionRosterReporter();
    CSessionRosterReporter(const CSessionRosterReporter&) = delete;
    CSessionRosterReporter& operator=(const CSessionRosterReporter&) = delete;

    // False when sixteen requests wait already.
    bool QueueJoined(u64 onlineId);
    bool QueueLeft(u64 onlineId);
    bool QueueUpdate(const CSessionMatchMakingInfo& info, u32 playerCount);

    // Once a frame while the session is played: a finished task is let go;
    // with none running, the oldest requests go out as the next task.
    // Offline (no matchmaking service of that name) the queue waits.
    void Update(f32 dt, const lkSessionID& sessionId, const char* matchmakingName);
    // The running task cancelled and the queue emptied.
    void Cancel();

    u32 GetQueueCount() const { return m_queue.Count(); }
    const SSessionInfoEntry& GetQueued(u32 i) const { return m_queue[i]; }
    const RemoteTaskHandle& GetTask() const { return m_task; }
    // The ids of the last join or leave task.
    u32 GetBatchCount() const { return m_batchCount; }
    u64 GetBatchId(u32 i) const { return i < m_batchCount ? m_batch[i] : 0; }

private:
    bool Queue(u32 kind, u64 onlineId, u32 playerCount, const CSessionMatchMakingInfo* info);
    void StartNext(lkMatchMaking& service, const lkSessionID& sessionId);

    u64 m_batch[kBatchSize] = {};
    u32 m_batchCount = 0;
    CSessionInfoQueue m_queue;
    RemoteTaskHandle m_task;
};
