/*
 * Turns one statistics query into a single-row leaderboard read and hands the answer to the
 * caller's handler as row bytes. Queue picks the path by kind, either the row requester or an
 * adapter made on the first query, and both answer through OnRows. One query is pending at a time,
 * under m_iPending, and queuing another removes the one before it. The adapter set creates and
 * deletes these objects and counts those alive.
 */
#include "online/leaderboard/leaderboard_adapters.h"

i32 CLeaderboardRowAdapter::Queue(const SLeaderboardQuery& query, ILeaderboardAnswerHandler* handler) {
    // The earlier query goes before the new one is checked, so a query refused below still leaves
    // nothing pending.
    Remove(m_iPending);
    const i32 user = i32(m_uUser);
    // Field 4 gives the board when the query names none: an id of -1 with 12 in field 4 reads
    // board 12, while -1 in both returns -1 without calling the handler.
    const i32 leaderboard = query.m_iLeaderboardId != -1 ? query.m_iLeaderboardId : query.m_aiFields[4];
    const i32 priority = query.m_aiFields[2];
    const u32 retries = query.m_iRetries > 0 ? u32(query.m_iRetries) : 0u;
    if (user == -1 || leaderboard == -1) return -1;
    m_pHandler = handler;
    m_iLeaderboardId = leaderboard;
    const auto callback = CSingleRowLeaderboardAdapter::ReadCallback(this, &CLeaderboardRowAdapter::OnRows);
    if (UsesRequester()) {
        CLeaderboardRowRequester::SRequest request;
        request.m_iUserIndex = user;
        request.m_iLeaderboardId = leaderboard;
        request.m_iPriority = priority;
        request.m_uRetryLimit = retries;
        request.m_uDialogWord = u32(query.m_aiFields[1]);
        request.m_szOptionText.Assign(query.m_szRetryKey.c_str());
        request.m_callback = callback;
        m_requester.Request(request);
        const u32 id = m_requester.GetPendingQuery();
        m_iPending = id == CSingleRowLeaderboardAdapter::kInvalidId ? -1 : i32(id);
        return m_iPending;
    }
    if (!m_adapter) m_adapter.emplace(user, retries);
    CSingleRowLeaderboardAdapter::Query q;
    q.m_iKind = kLeaderboardLocalUsers;
    q.m_iLeaderboardId = leaderboard;
    q.AddUserIndex(u32(user));
    q.m_callback = callback;
    // A refused query is answered before its id comes back.
    m_iPending = -1;
    const u32 id = m_adapter->AddQuery(q, priority);
    m_iPending = id == CSingleRowLeaderboardAdapter::kInvalidId ? -1 : i32(id);
    return m_iPending;
}

void CLeaderboardRowAdapter::Remove(i32 query) {
    // An id already answered or replaced no longer equals m_iPending, so removing it late cannot
    // cancel the query that followed.
    if (query == -1 || query != m_iPending) return;
    if (UsesRequester())
        m_requester.Cancel();
    else if (m_adapter)
        // Ours alone: a retry of the query runs under a new id.
        m_adapter->CancelAllQueries();
    m_iPending = -1;
}

const CSingleRowLeaderboardAdapter* CLeaderboardRowAdapter::GetAdapter() const {
    if (UsesRequester()) return m_requester.GetAdapter();
    return m_adapter ? &*m_adapter : nullptr;
}

bool CLeaderboardRowAdapter::HasPermissionFlag() const {
    const CSingleRowLeaderboardAdapter* a = GetAdapter();
    return a && a->GetReadPrivilege().m_bDone;
}

void CLeaderboardRowAdapter::WriteRow(const LeaderboardQueryParams& row, i32 leaderboardId, CLeaderboardRowBuffer& out) {
    CLeaderboardRowBase base;
    base.m_uLeaderboardId = u32(leaderboardId);
    base.m_uEntityId = row.m_user.m_uId;
    base.m_szName.Assign(row.m_szName.c_str());
    base.m_uRank = u32(row.m_uValue);
    base.m_iValue = i64(row.GetRange());
    base.WriteBase(out);
    for (u32 i = 0; i < row.m_uColumnBytes && i < LeaderboardQueryParams::kMaxColumnBytes; ++i)
        out.WriteU8(row.m_auColumns[i]);
}

void CLeaderboardRowAdapter::OnRows(u32 success, const Rows& rows) {
    const i32 id = m_iPending;
    // Cleared before the handler runs, so that a handler queuing again from its answer finds
    // nothing to remove.
    m_iPending = -1;
    ILeaderboardAnswerHandler* handler = m_pHandler;
    if (!handler) return;
    const CSingleRowLeaderboardAdapter* a = GetAdapter();
    if (!success) {
        handler->OnLeaderboardAnswer(id, 0, a ? a->GetLastReadError() : 0, nullptr);
        return;
    }
    // No row is still a success: status 1 with a null buffer, where a failure is status 0 with the
    // read error.
    if (!rows.Count()) {
        handler->OnLeaderboardAnswer(id, 1, 0, nullptr);
        return;
    }
    // The buffer lives on this stack frame, so the handler has to take what it needs before it
    // returns.
    CLeaderboardRowBuffer buffer;
    WriteRow(rows[0], m_iLeaderboardId, buffer);
    handler->OnLeaderboardAnswer(id, 1, 0, &buffer);
}

ILeaderboardAdapter* CLeaderboardAdapterSet::Create(u32 kind, u32 user) {
    switch (kind) {
        case ILeaderboardAdapter::kSuperstar:
        case ILeaderboardAdapter::kRivalsResults:
        case ILeaderboardAdapter::kRivalsSeason:
        case ILeaderboardAdapter::kRivalsLifetime:
            ++m_uLive;
            return new CLeaderboardRowAdapter(kind, user);
        default:
            return nullptr;
    }
}

void CLeaderboardAdapterSet::Destroy(ILeaderboardAdapter* adapter) {
    if (!adapter) return;
    delete adapter;
    if (m_uLive) --m_uLive;
}
