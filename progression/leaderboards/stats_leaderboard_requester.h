#pragma once
// How a statistics rule reads the player's own row of one statistics
// leaderboard: a single-row adapter built on the first request, one query
// of the player's local user at a time, the row handed to the rule's
// delegate once, a ready event, and an online-error dialog when the read
// fails for good.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/online/leaderboard_adapter.h"

#include <new>

namespace StatsLeaderboardKeys {
constexpr const char* kPermissionTryAgain = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN";
constexpr const char* kPermissionError = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR";
constexpr const char* kConnectionError = "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR";
}  // namespace StatsLeaderboardKeys

template <class TRow>
class CStatsLeaderboardRequester {
public:
    using Adapter = CLeaderboardAdapter<TRow, 1, 1, 1, 1>;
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
    ~CStatsLeaderboardRequester() { DestroyAdapter(); }
    CStatsLeaderboardRequester(const CStatsLeaderboardRequester&) = delete;
    CStatsLeaderboardRequester& operator=(const CStatsLeaderboardRequester&) = delete;

    // Replaces the pending query with a read of the user's row. Without a
    // user or a leaderboard nothing changes. True when the adapter exists
    // (made by the first request that asks).
    bool Request(const SRequest& request) {
        if (request.m_uUser == kNone || request.m_uLeaderboardId == kNone) return m_pAdapter != nullptr;
        m_uLeaderboardId = request.m_uLeaderboardId;
        m_delegate = request.m_delegate;
        m_uErrorLevel = request.m_uErrorLevel;
        m_szOptionKey = request.m_szOptionKey;
        if (!m_pAdapter) m_pAdapter = new (m_storage) Adapter(i32(request.m_uUser), request.m_uRetries);
        m_bDelivered = false;
        if (m_uPending != kNone) m_pAdapter->CancelQuery(i32(m_uPending));
        m_uPending = kNone;
        typename Adapter::Query query;
        query.m_iKind = ELeaderboardQueryKind_LocalUsers;
        query.m_iLeaderboardId = i32(request.m_uLeaderboardId);
        query.AddLocalUser(request.m_uUser);
        query.m_delegate = typename Adapter::QueryDelegate(this, &CStatsLeaderboardRequester::OnQueryDone);
        const i32 id = m_pAdapter->AddQuery(query, i32(request.m_uPriority));
        m_uPending = id < 0 ? kNone : u32(id);
        return true;
    }

    // The completion of a read: 1 delivered, 0 failed for good. Answers
    // all ones.
    u32 OnQueryComplete(u32 success, const Rows& rows) {
        if (success == 1) {
            if (!m_bDelivered) {
                // Marked first: a delegate that asks again clears it for its
                // new request.
                m_bDelivered = true;
                if (rows.Count() >= 1) m_row = rows[0];
                const RowDelegate delegate = m_delegate;
                if (rows.Count() >= 1 && delegate) delegate(rows);
                Post(m_szReadyEvent, SEventArg{});
            }
        } else if (m_pAdapter) {
            const u32 code = m_pAdapter->GetLastQueryError();
            const bool refused = m_pAdapter->GetQueryPermissionError().m_bFailed != 0;
            if (code != 0 || refused) {
                CEventDataOnlineError error;
                error.m_iSource = code != 0 ? 6 : 8;
                error.m_iCode = 0;
                error.m_iValueC = 3;
                error.m_iValueD = i32(m_uErrorLevel);
                error.m_szOptionKey =
                    code != 0 ? StatsLeaderboardKeys::kConnectionError : StatsLeaderboardKeys::kPermissionError;
                error.m_szDescriptionKey.Assign(m_szOptionKey.c_str());
                Post("ERROR_ONLINE", SEventArg::Payload(&error, 5));
            }
        }
        m_uPending = kNone;
        return kNone;
    }

    // Drops the pending query and the adapter; the next request builds a
    // new one.
    void DestroyAdapter() {
        if (m_pAdapter) {
            if (m_uPending != kNone) m_pAdapter->CancelQuery(i32(m_uPending));
            m_pAdapter->~Adapter();
        }
        m_pAdapter = nullptr;
        m_uPending = kNone;
        m_bDelivered = false;
        m_uLeaderboardId = kNone;
    }

    Adapter* GetAdapter() { return m_pAdapter; }
    const Adapter* GetAdapter() const { return m_pAdapter; }
    // The row delivered last.
    const TRow& GetRow() const { return m_row; }
    u32 GetPendingQuery() const { return m_uPending; }
    bool WasDelivered() const { return m_bDelivered; }
    u32 GetLeaderboardId() const { return m_uLeaderboardId; }
    u32 GetErrorLevel() const { return m_uErrorLevel; }
    const CFixedString<64>& GetOptionKey() const { return m_szOptionKey; }

private:
    void OnQueryDone(u32 success, const Rows& rows) { OnQueryComplete(success, rows); }
    static void Post(const char* name, const SEventArg& arg) {
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName(name), arg);
    }

    alignas(Adapter) unsigned char m_storage[sizeof(Adapter)];
    Adapter* m_pAdapter = nullptr;
    TRow m_row;
    RowDelegate m_delegate;
    u32 m_uErrorLevel = 2;
    CFixedString<64> m_szOptionKey;
    u32 m_uPending = kNone;
    bool m_bDelivered = false;
    u32 m_uLeaderboardId = kNone;
    const char* m_szReadyEvent;
};
