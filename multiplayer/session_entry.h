#pragma once
// What the multiplayer controller keeps per session key: the model of the
// session's matchmaking, with the request the game placed, the one being
// worked on, and the callback that cancels that work.
#include "core/base/delegate.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"

// What a session is or a request asks for: game mode, sub game mode,
// instrument (1 guitar controller, 4 touch guitar), channel id, four
// attribute values and four sort values.
struct SessionSummary {
    u32 m_uGameMode = 0;
    u32 m_uSubGameMode = 0;
    u32 m_uInstrument = 0;
    u32 m_uChannelId = 0;
    u32 m_auAttributes[4] = {};
    u32 m_auSortValues[4] = {};
};

// How many players a session takes: the first two must sum to 1 to 12.
struct SessionSizeParameters {
    u32 m_auValues[3] = {};
};

// One matchmaking request: the name of the algorithm that serves it (empty
// for none), the session wanted, its size and the local user asking.
struct MatchRequest {
    CFixedString<32> m_szName;
    SessionSummary m_tInfo;
    SessionSizeParameters m_tSize;
    u32 m_uLocalUser = 0;
};

class CMultiplayerModel {
public:
    using CancelCallback = Delegate<void()>;
    explicit CMultiplayerModel(u32 key) : m_uSessionKey(key) {}

    u32 GetSessionKey() const { return m_uSessionKey; }
    const char* GetSessionName() const { return m_szSessionName.c_str(); }
    void SetSessionName(const char* name) { m_szSessionName.Assign(name ? name : ""); }

    // A later request replaces one not yet taken up.
    void SetPendingRequest(const MatchRequest& request) {
        m_tPending = request;
        m_bPending = true;
    }
    void ClearPendingRequest() {
        m_tPending = MatchRequest();
        m_bPending = false;
    }
    bool HasPendingRequest() const { return m_bPending; }
    const MatchRequest& GetPendingRequest() const { return m_tPending; }
    void ResetCurrentRequest() { m_tCurrent = MatchRequest(); }
    const MatchRequest& GetCurrentRequest() const { return m_tCurrent; }
    void SetCurrentRequest(const MatchRequest& request) { m_tCurrent = request; }

    // The matchmaking work sets its own cancel handler while it runs.
    void SetCancelCallback(const CancelCallback& callback) { m_cancel = callback; }
    void ClearCancelCallback() { m_cancel.Reset(); }
    // Does nothing when no callback is set.
    void Cancel() {
        if (m_cancel) m_cancel();
    }

private:
    u32 m_uSessionKey;
    CFixedString<64> m_szSessionName;
    MatchRequest m_tCurrent;
    MatchRequest m_tPending;
    bool m_bPending = false;
    CancelCallback m_cancel;
};

struct MultiplayerSessionEntry {
    MultiplayerSessionEntry(IAllocPool* heap, u32 key) : m_pHeap(heap), m_model(key) {}
    IAllocPool* m_pHeap;
    CMultiplayerModel m_model;
};
