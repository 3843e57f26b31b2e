#pragma once
// How a statistics rule reads the player's own row of one statistics
// leaderboard: a single-row adapter built on the first request, one query
// of the player's local user at a time, the row handed to the rule's
// delegate once, a ready event, and an online-error dialog when the read
// fails for good.
#include "core/event/event_manager.h"
#include "game/rules/online/leaderboard_row_requester.h"

namespace StatsLeaderboardKeys {
constexpr const char* kPermissionTryAgain = LeaderboardRowRequesterKeys::kPermissionTryAgain;
constexpr const char* kPermissionError = LeaderboardRowRequesterKeys::kPermissionError;
constexpr const char* kConnectionError = LeaderboardRowRequesterKeys::kConnectionError;
}  // namespace StatsLeaderboardKeys

// The read, its dialog and its one delivery are the row requester's; a
// statistics rule adds its ready event, keeps the row, and is not called
// back when the read fails.
template <class TRow>
class CStatsLeaderboardRequester {
public:
    using Base = CLeaderboardRowRequester<TRow>;
    using Adapter = typename Base::Adapter;
    using Rows = typename Adapter::Rows;
    // Called with the adapter's result rows (one row at most).
    using RowDelegate = Delegate<void(const Rows& rows)>;
    static constexpr u32 kNone = 0xFFFFFFFFu;

    // What a rule asks for.
    struct SRequest {
        u32 m_uUser = kNone;
        u32 m_uLeaderboardId = kNone;
        u32 m_uPriority = 2;
        u32 m_uRetries = 0;
        u32 m_uErrorLevel = 2;
        CFixedString<64> m_szOptionKey{StatsLeaderboardKeys::kPermissionTryAgain};
        RowDelegate m_delegate;
    };

    // The ready event is posted after each delivered read.
    explicit CStatsLeaderboardRequester(const char* readyEvent) : m_szReadyEvent(readyEvent) {}
    CStatsLeaderboardRequester(const CStatsLeaderboardRequester&) = delete;
    CStatsLeaderboardRequester& operator=(const CStatsLeaderboardRequester&) = delete;

    // Replaces the pending query with a read of the user's row. Without a
    // user or a leaderboard nothing changes. True when the adapter exists
    // (made by the first request that asks).
    bool Request(const SRequest& request) {
        typename Base::SRequest r;
        r.m_iUserIndex = i32(request.m_uUser);
        r.m_iLeaderboardId = i32(request.m_uLeaderboardId);
        r.m_iPriority = i32(request.m_uPriority);
        r.m_uRetryLimit = request.m_uRetries;
        r.m_uDialogWord = request.m_uErrorLevel;
        r.m_szOptionText = request.m_szOptionKey;
        r.m_callback = typename Base::Callback(this, &CStatsLeaderboardRequester::OnRows);
        if (r.m_iUserIndex != Base::kNone && r.m_iLeaderboardId != Base::kNone) m_delegate = request.m_delegate;
        return m_base.Request(r);
    }

    // The completion of a read: 1 delivered, 0 failed for good. Answers
    // all ones.
    u32 OnQueryComplete(u32 success, const Rows& rows) {
        m_base.OnCompleted(success, rows);
        return kNone;
    }

    // Drops the pending query and the adapter; the next request builds a
    // new one.
    void DestroyAdapter() { m_base.DestroyAdapter(); }

    Adapter* GetAdapter() { return m_base.GetAdapter(); }
    const Adapter* GetAdapter() const { return m_base.GetAdapter(); }
    // The row delivered last.
    const TRow& GetRow() const { return m_row; }
    u32 GetPendingQuery() const { return u32(m_base.GetPendingQuery()); }
    bool WasDelivered() const { return m_base.WasDelivered(); }
    u32 GetLeaderboardId() const { return u32(m_base.GetLeaderboardId()); }
    u32 GetErrorLevel() const { return m_base.GetDialogWord(); }
    const CFixedString<64>& GetOptionKey() const { return m_base.GetOptionText(); }

private:
    void OnRows(u32 success, const Rows& rows) {
        if (success != 1) return;
        if (rows.Count() >= 1) m_row = rows[0];
        const RowDelegate delegate = m_delegate;
        if (rows.Count() >= 1 && delegate) delegate(rows);
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName(m_szReadyEvent), SEventArg{});
    }

    Base m_base;
    TRow m_row;
    RowDelegate m_delegate;
    const char* m_szReadyEvent;
};
