#pragma once
// Reads one local user's row on one leaderboard through a single-row
// adapter and turns a failed read into an online-error dialog.
#include "game/rules/online/leaderboard_adapter.h"

#include <new>

class CLeaderboardRowRequester {
public:
    using Rows = CSingleRowLeaderboardAdapter::Rows;
    using Callback = Delegate<void(u32 success, const Rows& rows)>;

    struct SRequest {
        i32 m_iUserIndex = -1;
        i32 m_iLeaderboardId = -1;
        i32 m_iPriority = 2;
        u32 m_uRetryLimit = 3;
        u32 m_uDialogWord = 2;
        CFixedString<64> m_szOptionText{"STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN"};
        // Called with success 1 and the rows, or success 0 and no rows.
        Callback m_callback;
    };

    static constexpr const char* kConnectionError = "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR";
    static constexpr const char* kPermissionError = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR";

    CLeaderboardRowRequester() = default;
    ~CLeaderboardRowRequester();
    CLeaderboardRowRequester(const CLeaderboardRowRequester&) = delete;
    CLeaderboardRowRequester& operator=(const CLeaderboardRowRequester&) = delete;

    // Replaces the pending request. A user or leaderboard of -1 asks
    // nothing and changes nothing. True when the adapter exists (made by
    // the first request that asks).
    bool Request(const SRequest& request);
    // Nothing is called back for the dropped request.
    void Cancel();

    CSingleRowLeaderboardAdapter* GetAdapter() { return m_pAdapter; }
    const CSingleRowLeaderboardAdapter* GetAdapter() const { return m_pAdapter; }
    u32 GetPendingQuery() const { return m_uPending; }
    bool WasDelivered() const { return m_bDelivered; }

private:
    void OnCompleted(u32 success, const Rows& rows);

    alignas(CSingleRowLeaderboardAdapter) unsigned char m_storage[sizeof(CSingleRowLeaderboardAdapter)];
    CSingleRowLeaderboardAdapter* m_pAdapter = nullptr;
    i32 m_iLeaderboardId = -1;
    Callback m_callback;
    u32 m_uDialogWord = 0;
    CFixedString<64> m_szOptionText;
    bool m_bDelivered = false;
    u32 m_uPending = CSingleRowLeaderboardAdapter::kInvalidId;
};
