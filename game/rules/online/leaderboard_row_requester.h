#pragma once
// Reads one local user's row on one leaderboard through a single-row
// adapter of its own, and turns a read that failed for good into an
// online-error dialog. The adapter is built in the requester's storage on
// the first request and kept until the requester goes.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/online/leaderboard_adapter.h"

#include <new>

namespace LeaderboardRowRequesterKeys {
constexpr const char* kPermissionTryAgain = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN";
constexpr const char* kPermissionError = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR";
constexpr const char* kConnectionError = "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR";
constexpr const char* kErrorEvent = "ERROR_ONLINE";
// Dialog kinds: the service failed, or the user lacks the privilege.
constexpr i32 kConnectionDialog = 6;
constexpr i32 kPermissionDialog = 8;
}  // namespace LeaderboardRowRequesterKeys

template <class TRow>
class CLeaderboardRowRequester {
public:
    using Adapter = CLeaderboardAdapter<TRow, 1, 1, 1, 1>;
    using Rows = typename Adapter::Rows;
    // success 1 with the row (at most one), or 0 when the read failed for
    // good (after the dialog was posted, when there is one).
    using Callback = Delegate<void(u32 success, const Rows& rows)>;
    static constexpr i32 kNone = -1;

    struct SRequest {
        i32 m_iUserIndex = kNone;
        i32 m_iLeaderboardId = kNone;
        i32 m_iPriority = 2;
        u32 m_uRetryLimit = 3;
        // Handed to the dialog unchanged.
        u32 m_uDialogWord = 2;
        CFixedString<64> m_szOptionText{LeaderboardRowRequesterKeys::kPermissionTryAgain};
        Callback m_callback;
    };

    CLeaderboardRowRequester() = default;
    ~CLeaderboardRowRequester() { DestroyAdapter(); }
    CLeaderboardRowRequester(const CLeaderboardRowRequester&) = delete;
    CLeaderboardRowRequester& operator=(const CLeaderboardRowRequester&) = delete;

    // Replaces the pending request with a read of the user's row. A user or
    // leaderboard of -1 asks nothing and changes nothing. True when the
    // adapter exists (built by the first request that asks).
    bool Request(const SRequest& request) {
        if (request.m_iUserIndex == kNone || request.m_iLeaderboardId == kNone) return m_pAdapter != nullptr;
        m_iLeaderboardId = request.m_iLeaderboardId;
        m_callback = request.m_callback;
        m_uDialogWord = request.m_uDialogWord;
        m_szOptionText = request.m_szOptionText;
        if (!m_pAdapter) m_pAdapter = new (m_storage) Adapter(request.m_iUserIndex, request.m_uRetryLimit);
        m_bDelivered = false;
        Cancel();
        typename Adapter::Query query;
        query.m_iKind = ELeaderboardQueryKind_LocalUsers;
        query.m_iLeaderboardId = request.m_iLeaderboardId;
        query.AddLocalUser(u32(request.m_iUserIndex));
        query.m_delegate = typename Adapter::QueryDelegate(this, &CLeaderboardRowRequester::OnCompleted);
        // A refused query has already been completed (failed) when this
        // returns; the id is then -1.
        const i32 id = m_pAdapter->AddQuery(query, request.m_iPriority);
        if (id != kNone) m_iPending = id;
        return true;
    }

    // Drops the pending request; nothing is called back for it. The adapter
    // is ours alone, so whatever it holds is ours, also a retry that waits
    // under an id we were never given.
    void Cancel() {
        if (m_pAdapter) m_pAdapter->CancelAllQueries();
        m_iPending = kNone;
    }

    // Drops the pending request and the adapter; the next request builds a
    // new one.
    void DestroyAdapter() {
        if (m_pAdapter) {
            Cancel();
            m_pAdapter->~Adapter();
        }
        m_pAdapter = nullptr;
        m_iPending = kNone;
        m_bDelivered = false;
        m_iLeaderboardId = kNone;
    }

    // The adapter's completion of the request.
    void OnCompleted(u32 success, const Rows& rows) {
        m_iPending = kNone;
        if (success == 1) {
            if (m_bDelivered) return;
            // Marked before the owner hears: an owner that asks again from
            // its callback clears the mark for its new request.
            m_bDelivered = true;
            const Callback callback = m_callback;
            if (callback) callback(1, rows);
            return;
        }
        PostDialog();
        // The owner hears of the failure too, so it does not wait for a row
        // that never comes.
        const Callback callback = m_callback;
        if (callback) callback(0, rows);
    }

    Adapter* GetAdapter() { return m_pAdapter; }
    const Adapter* GetAdapter() const { return m_pAdapter; }
    i32 GetPendingQuery() const { return m_iPending; }
    bool WasDelivered() const { return m_bDelivered; }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    u32 GetDialogWord() const { return m_uDialogWord; }
    const CFixedString<64>& GetOptionText() const { return m_szOptionText; }

private:
    // The service's failure asks the player to check the connection; a
    // refused privilege to sign in with one that has it; a failure with
    // neither (a cancelled or unknown read) asks nothing.
    void PostDialog() {
        namespace K = LeaderboardRowRequesterKeys;
        if (!m_pAdapter) return;
        const u32 error = m_pAdapter->GetLastReadError();
        const bool refused = m_pAdapter->GetReadPrivilege().m_bDone != 0;
        if (error == 0 && !refused) return;
        CEventDataOnlineError dialog;
        dialog.m_iSource = error != 0 ? K::kConnectionDialog : K::kPermissionDialog;
        dialog.m_iCode = 0;
        dialog.m_iValueC = 3;
        dialog.m_iValueD = i32(m_uDialogWord);
        dialog.m_szOptionKey = error != 0 ? K::kConnectionError : K::kPermissionError;
        dialog.m_szDescriptionKey.Assign(m_szOptionText.c_str());
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName(K::kErrorEvent), SEventArg::Payload(&dialog, 5));
    }

    alignas(Adapter) unsigned char m_storage[sizeof(Adapter)];
    Adapter* m_pAdapter = nullptr;
    i32 m_iLeaderboardId = kNone;
    Callback m_callback;
    u32 m_uDialogWord = 0;
    CFixedString<64> m_szOptionText;
    bool m_bDelivered = false;
    i32 m_iPending = kNone;
};
