#include "game/rules/online/leaderboard_row_requester.h"

#include "game/payload/ui_payloads.h"

CLeaderboardRowRequester::~CLeaderboardRowRequester() {
    if (m_pAdapter) m_pAdapter->~CLeaderboardAdapter();
    m_pAdapter = nullptr;
}

bool CLeaderboardRowRequester::Request(const SRequest& request) {
    // Nothing changes for a request without user or leaderboard; the answer
    // still tells whether there is an adapter.
    if (request.m_iUserIndex == -1 || request.m_iLeaderboardId == -1) return m_pAdapter != nullptr;
    m_iLeaderboardId = request.m_iLeaderboardId;
    m_callback = request.m_callback;
    m_uDialogWord = request.m_uDialogWord;
    m_szOptionText = request.m_szOptionText;
    if (!m_pAdapter) m_pAdapter = new (m_storage) CSingleRowLeaderboardAdapter(request.m_iUserIndex, request.m_uRetryLimit);
    m_bDelivered = false;
    Cancel();
    CSingleRowLeaderboardAdapter::Query q;
    q.m_iKind = kLeaderboardLocalUsers;
    q.m_iLeaderboardId = request.m_iLeaderboardId;
    q.AddUserIndex(u32(request.m_iUserIndex));
    q.m_callback = CSingleRowLeaderboardAdapter::ReadCallback(this, &CLeaderboardRowRequester::OnCompleted);
    m_uPending = m_pAdapter->AddQuery(q, request.m_iPriority);
    return true;
}

void CLeaderboardRowRequester::Cancel() {
    // The adapter is ours alone: whatever it holds is our request, also a
    // retry that runs under a new id.
    if (m_pAdapter) m_pAdapter->CancelAllQueries();
    m_uPending = CSingleRowLeaderboardAdapter::kInvalidId;
}

void CLeaderboardRowRequester::OnCompleted(u32 success, const Rows& rows) {
    m_uPending = CSingleRowLeaderboardAdapter::kInvalidId;
    if (success) {
        if (m_bDelivered) return;
        // Marked before the owner hears: an owner that asks again from its
        // callback clears the mark for its new request, and one that drops
        // the requester there leaves nothing of it to touch.
        m_bDelivered = true;
        const Callback callback = m_callback;
        if (callback) callback(1, rows);
        return;
    }
    const i32 error = m_pAdapter ? m_pAdapter->GetLastReadError() : 0;
    const bool privilegeDone = m_pAdapter && m_pAdapter->GetReadPrivilege().m_bDone;
    if (error != 0 || privilegeDone) {
        CEventDataOnlineError e;
        e.m_iSource = error != 0 ? 6 : 8;
        e.m_iCode = 0;
        e.m_iValueC = 3;
        e.m_iValueD = i32(m_uDialogWord);
        // The first text is the dialog's title (the error), the second the
        // request's option.
        e.m_szOptionKey = error != 0 ? kConnectionError : kPermissionError;
        e.m_szDescriptionKey.Assign(m_szOptionText.c_str());
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, 5));
    }
    // The owner hears of the failure too, so it does not wait for a row
    // that never comes.
    if (m_callback) m_callback(0, rows);
}
