/*
 * Reads a user's own statistics rows and hands each over as row bytes. The maker picks the row
 * type for a kind; Queue then starts the read through a requester or a direct adapter, the result
 * comes back in OnRequesterRows or OnDirectRows, and Answer writes the row into a buffer for the
 * stored handler. An adapter tracks a single pending id, so a new query replaces the one before
 * it.
 */
#include "progression/leaderboards/stats_leaderboards.h"

namespace {
CStatsLeaderboardAdapters g_adapters;

// The row base as the statistics read it: the board the row came from, the
// entity, its name, and its standing (the rank) both as a word and as the
// base's 64-bit value.
template <class Out>
void CopyBase(const LeaderboardQueryParams& row, Out& out) {
    out.m_uLeaderboardId = row.m_uLeaderboardId;
    out.m_uEntityId = row.m_userId.m_uId;
    out.m_szName.Assign(row.m_szUserName.c_str());
    out.m_uRank = u32(row.m_uRank);
    out.m_iValue = i64(row.m_uRank);
}
}  // namespace

void StatsLeaderboards::Install() { g_adapters.Install(); }
void StatsLeaderboards::Uninstall() { g_adapters.Uninstall(); }

void StatsLeaderboardRows::Write(const CSuperstarLeaderboardRow& row, CLeaderboardRowBuffer& out) {
    CLeaderboardRowA r;
    CopyBase(row, r);
    r.m_uXpTotal = row.m_uXpTotal;
    // The bound is the source row's column count, so m_auColumns must have room for at least that
    // many.
    for (u32 i = 0; i < CSuperstarLeaderboardRow::kValueCount; ++i) r.m_auColumns[i] = row.m_auValues[i];
    r.Write(out);
}

void StatsLeaderboardRows::Write(const CRivalResultsLeaderboardRow& row, CLeaderboardRowBuffer& out) {
    CLeaderboardRowC r;
    CopyBase(row, r);
    r.m_uWins = row.m_uWins;
    r.m_uLosses = row.m_uLosses;
    r.m_uDraws = row.m_uDraws;
    r.m_uTotal = row.m_uTotal;
    r.Write(out);
}

void StatsLeaderboardRows::Write(const CArenaSeasonLeaderboardRow& row, CLeaderboardRowBuffer& out) {
    CLeaderboardRowD r;
    CopyBase(row, r);
    r.m_uRivalRank = row.m_uArenaRank;
    r.m_uPeakRivalRank = row.m_uPeakArenaRank;
    r.m_uTokenTotal = row.m_uTokenTotal;
    r.m_uWinStreak = row.m_uWinStreak;
    r.m_uCompletionStreak = row.m_uCompletionStreak;
    r.Write(out);
}

void StatsLeaderboardRows::Write(const CArenaLifetimeLeaderboardRow& row, CLeaderboardRowBuffer& out) {
    CLeaderboardRowB r;
    CopyBase(row, r);
    r.m_uBestWinStreak = row.m_uBestWinStreak;
    r.m_uWinTotal = row.m_uWinTotal;
    r.m_uMatchTotal = row.m_uMatchTotal;
    r.m_fWinPercentage = row.m_fWinPercentage;
    r.Write(out);
}

template <class TRow>
CStatsRowAdapter<TRow>::CStatsRowAdapter(u32 kind, u32 user, const char* readyEvent) : m_uKind(kind), m_uUser(user) {
    // Decided once here: with m_pRequester set, the direct adapter is never built.
    if (readyEvent) m_pRequester.emplace(readyEvent);
}

template <class TRow>
CStatsRowAdapter<TRow>::~CStatsRowAdapter() {
    // The pending query is cancelled while this object is still whole, because its delegates are
    // bound to this.
    Remove(m_iPending);
    m_pRequester.reset();
    m_direct.reset();
}

template <class TRow>
i32 CStatsRowAdapter<TRow>::Queue(const SLeaderboardQuery& query, ILeaderboardAnswerHandler* handler) {
    // The earlier query is dropped even when the checks below refuse the new one.
    Remove(m_iPending);
    // The query's own id wins; -1 falls back to the fifth parameter field, so an id of -1 with 100
    // in that field reads board 100.
    const i32 leaderboard = query.m_iLeaderboardId != -1 ? query.m_iLeaderboardId : query.m_aiFields[4];
    if (m_uUser == CStatsLeaderboardRequester<TRow>::kNone || leaderboard == -1) return -1;
    // Stored before either path starts, since a refusal can be answered from inside the call that
    // queues the query.
    m_pHandler = handler;
    if (m_pRequester) {
        typename Requester::SRequest request;
        request.m_uUser = m_uUser;
        request.m_uLeaderboardId = u32(leaderboard);
        request.m_uPriority = u32(StatsLeaderboards::kRivalsPriority);
        // A retry count the parameters do not give (-1) leaves the retries
        // without a practical limit.
        request.m_uRetries = u32(query.m_iRetries);
        request.m_uErrorLevel = u32(query.m_aiFields[1]);
        request.m_szOptionKey.Assign(query.m_szRetryKey.c_str());
        request.m_delegate = typename Requester::RowDelegate(this, &CStatsRowAdapter::OnRequesterRows);
        m_pRequester->Request(request);
        const u32 id = m_pRequester->GetPendingQuery();
        // The requester's "no query" is all ones, while callers of this interface expect -1.
        m_iPending = id == Requester::kNone ? -1 : i32(id);
        return m_iPending;
    }
    // Built by the first query and reused by later ones, so its user and retry limit stay fixed
    // for the adapter's life.
    if (!m_direct) m_direct.emplace(i32(m_uUser), StatsLeaderboards::kSuperstarRetries);
    typename Direct::Query q;
    q.m_iKind = ELeaderboardQueryKind_LocalUsers;
    q.m_iLeaderboardId = leaderboard;
    q.AddLocalUser(m_uUser);
    q.m_delegate = typename Direct::QueryDelegate(this, &CStatsRowAdapter::OnDirectRows);
    // A refused query is answered before its id comes back.
    m_iPending = -1;
    m_iPending = m_direct->AddQuery(q, StatsLeaderboards::kSuperstarPriority);
    return m_iPending;
}

template <class TRow>
void CStatsRowAdapter<TRow>::Remove(i32 query) {
    // A stale id does nothing: with query 7 pending, Remove(6) leaves it running. The -1 test
    // keeps "no query" from matching an idle adapter.
    if (query == -1 || query != m_iPending) return;
    // Ours alone: a retry of the query runs under a new id.
    if (m_pRequester) {
        if (typename Requester::Adapter* a = m_pRequester->GetAdapter()) a->CancelAllQueries();
    } else if (m_direct) {
        m_direct->CancelAllQueries();
    }
    m_iPending = -1;
}

template <class TRow>
const typename CStatsRowAdapter<TRow>::Direct* CStatsRowAdapter<TRow>::GetAdapter() const {
    if (m_pRequester) return m_pRequester->GetAdapter();
    return m_direct ? &*m_direct : nullptr;
}

template <class TRow>
bool CStatsRowAdapter<TRow>::HasPermissionFlag() const {
    const Direct* a = GetAdapter();
    return a && a->GetReadPrivilege().m_bDone != 0;
}

template <class TRow>
void CStatsRowAdapter<TRow>::Answer(i32 id, const TRow& row) {
    // The buffer lives on this stack frame, so a handler that needs the bytes later must copy them
    // during the call.
    CLeaderboardRowBuffer buffer;
    StatsLeaderboardRows::Write(row, buffer);
    if (m_pHandler) m_pHandler->OnLeaderboardAnswer(id, 1, 0, &buffer);
}

template <class TRow>
void CStatsRowAdapter<TRow>::OnRequesterRows(const Rows& rows) {
    const i32 id = m_iPending;
    // Cleared before the handler runs, because the handler may queue its next query from inside
    // the answer; clearing afterwards would wipe out the new id. OnDirectRows keeps the same
    // order.
    m_iPending = -1;
    // The requester makes this call before it posts its ready event, so the handler already has
    // the row when the event goes out.
    if (rows.Count()) Answer(id, rows[0]);
}

template <class TRow>
void CStatsRowAdapter<TRow>::OnDirectRows(u32 success, const Rows& rows) {
    const i32 id = m_iPending;
    m_iPending = -1;
    ILeaderboardAnswerHandler* handler = m_pHandler;
    if (!handler) return;
    // The handler can tell three outcomes apart: status 0 with the read error, status 1 with a
    // null buffer when the user has no row, and status 1 with the row's bytes.
    if (!success) {
        handler->OnLeaderboardAnswer(id, 0, m_direct ? i32(m_direct->GetLastReadError()) : 0, nullptr);
        return;
    }
    if (!rows.Count()) {
        handler->OnLeaderboardAnswer(id, 1, 0, nullptr);
        return;
    }
    Answer(id, rows[0]);
}

// These match the extern template declarations in the header. A further row type needs an entry in
// both lists, a Write overload and a case in Create.
template class CStatsRowAdapter<CSuperstarLeaderboardRow>;
template class CStatsRowAdapter<CRivalResultsLeaderboardRow>;
template class CStatsRowAdapter<CArenaSeasonLeaderboardRow>;
template class CStatsRowAdapter<CArenaLifetimeLeaderboardRow>;

ILeaderboardAdapter* CStatsLeaderboardAdapters::Create(u32 kind, u32 user) {
    ILeaderboardAdapter* made = nullptr;
    switch (kind) {
        case ILeaderboardAdapter::kSuperstar:
            // The null event name selects the direct adapter; the rivals kinds below pass a name
            // and so get a requester.
            made = new CStatsRowAdapter<CSuperstarLeaderboardRow>(kind, user, nullptr);
            break;
        case ILeaderboardAdapter::kRivalsResults:
            made = new CStatsRowAdapter<CRivalResultsLeaderboardRow>(kind, user, StatsLeaderboards::kRivalStatsReady);
            break;
        case ILeaderboardAdapter::kRivalsSeason:
            made = new CStatsRowAdapter<CArenaSeasonLeaderboardRow>(kind, user, StatsLeaderboards::kArenaSeasonReady);
            break;
        case ILeaderboardAdapter::kRivalsLifetime:
            made =
                new CStatsRowAdapter<CArenaLifetimeLeaderboardRow>(kind, user, StatsLeaderboards::kArenaLifetimeReady);
            break;
        default:
            // Leaves before the live count is raised, so only adapters that were really made are
            // counted.
            return nullptr;
    }
    ++m_uLive;
    return made;
}

void CStatsLeaderboardAdapters::Destroy(ILeaderboardAdapter* adapter) {
    if (!adapter) return;
    delete adapter;
    // The test stops the unsigned count from wrapping from 0 to 4294967295.
    if (m_uLive) --m_uLive;
}
