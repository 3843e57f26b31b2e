#pragma once
// What the multiplayer controller keeps per session key: the model of the
// session's matchmaking and the match agent that finds, joins or hosts the
// session. The agent never sees the game's classes; it talks to four
// context objects of the entry, each of which hands its calls to the model.
// The model keeps the request the game placed, the one the agent works on,
// the sessions a search found and the handler that cancels the agent's
// current step, and turns the agent's news into the game's events.
//
// Game-loop thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "multiplayer/matchmaking/async_match_agent.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/session_summary.h"

class IAllocPool;

// One matchmaking request: the matchmaking name (the context of the
// algorithm that serves it, empty for none), the session to host, its
// places and the local user asking.
using MatchRequest = multiplayer::SMatchRequest;

namespace MultiplayerSessionEvents {
constexpr const char* kConnected = "EVENT_MULTIPLAYER_SESSION_CONNECTED";
constexpr const char* kDisconnected = "EVENT_MULTIPLAYER_SESSION_DISCONNECTED";
constexpr const char* kFailed = "EVENT_MULTIPLAYER_SESSION_FAILED";
}  // namespace MultiplayerSessionEvents

class CMultiplayerModel {
public:
    // Answers true when the cancel was taken.
    using CancelCallback = multiplayer::CCancelContext::CancelHandler;

    // The agent's view of the model, one context per concern.
    class CRequestContext final : public multiplayer::CRequestContext {
        ENGINE_TYPE(CRequestContext)
    public:
        explicit CRequestContext(CMultiplayerModel& model) : m_model(model) {}
        void ClearPendingRequest() override { m_model.ClearPendingRequest(); }
        bool HasPendingRequest() const override { return m_model.HasPendingRequest(); }
        const MatchRequest& GetPendingRequest() const override { return m_model.GetPendingRequest(); }
        void OnIdle() override { m_model.ResetCurrentRequest(); }
        const MatchRequest& GetActiveRequest() const override { return m_model.GetCurrentRequest(); }
        void SetActiveRequest(const MatchRequest& request) override { m_model.SetCurrentRequest(request); }

    private:
        CMultiplayerModel& m_model;
    };
    class CQueryContext final : public multiplayer::CMatchMakingQueryContext {
        ENGINE_TYPE(CQueryContext)
    public:
        explicit CQueryContext(CMultiplayerModel& model) : m_model(model) {}
        const u32* GetSessionKey() const override { return m_model.GetSessionKey(); }
        bool GetQuery(CFixedString<32>& name, u32& queryId, CMatchMakingSearchParams& params) override {
            return m_model.BuildQuery(name, queryId, params);
        }
        const CMatchMakingResultList* GetQueryResults() const override { return &m_model.GetResults(); }
        void OnQueryStarting() override { m_model.ClearResults(); }
        void SetQueryResults(const CMatchMakingResultList& results) override { m_model.StoreResults(results); }
        bool FilterQueryResults(CMatchMakingResultList& out, const CMatchMakingResultList& in) override {
            return m_model.FilterResults(out, in);
        }

    private:
        CMultiplayerModel& m_model;
    };
    class CSessionContext final : public multiplayer::CSessionContext {
        ENGINE_TYPE(CSessionContext)
    public:
        explicit CSessionContext(CMultiplayerModel& model) : m_model(model) {}
        const u32* GetSessionKey() const override { return m_model.GetSessionKey(); }
        const MatchRequest& GetHostRequest() const override { return m_model.GetCurrentRequest(); }
        const CFixedString<64>& GetSessionName() const override { return m_model.GetSessionName(); }

    private:
        CMultiplayerModel& m_model;
    };
    class CCancelContext final : public multiplayer::CCancelContext {
        ENGINE_TYPE(CCancelContext)
    public:
        explicit CCancelContext(CMultiplayerModel& model) : m_model(model) {}
        void SetCancelHandler(const CancelHandler& handler) override { m_model.SetCancelCallback(handler); }
        void ClearCancelHandler() override { m_model.ClearCancelCallback(); }

    private:
        CMultiplayerModel& m_model;
    };

    explicit CMultiplayerModel(u32 key) : m_uSessionKey(key) {}
    CMultiplayerModel(const CMultiplayerModel&) = delete;
    CMultiplayerModel& operator=(const CMultiplayerModel&) = delete;

    const u32* GetSessionKey() const { return &m_uSessionKey; }
    const CFixedString<64>& GetSessionName() const { return m_szSessionName; }
    // Cut to 63 characters.
    void SetSessionName(const char* name) { m_szSessionName.Assign(name ? name : ""); }

    // Requests. A later request replaces one the agent has not taken yet.
    void SetPendingRequest(const MatchRequest& request);
    void ClearPendingRequest();
    bool HasPendingRequest() const { return m_bPending != 0; }
    const MatchRequest& GetPendingRequest() const { return m_tPending; }
    void ResetCurrentRequest();
    const MatchRequest& GetCurrentRequest() const { return m_tCurrent; }
    void SetCurrentRequest(const MatchRequest& request);
    // The agent works on a request: set since the last reset.
    bool HasCurrentRequest() const { return m_bCurrent != 0; }

    // The search: the query generator's query, the sessions found and their
    // filter. The algorithm's id becomes the query id only when the query
    // could be built; without a generator there is nothing to search for.
    bool BuildQuery(CFixedString<32>& name, u32& queryId, CMatchMakingSearchParams& query);
    const CMatchMakingResultList& GetResults() const { return m_results; }
    void ClearResults() { m_results.Clear(); }
    void StoreResults(const CMatchMakingResultList& results);
    // Out becomes a copy of in, thinned out by the generator's filter when
    // there is one. Always true.
    bool FilterResults(CMatchMakingResultList& out, const CMatchMakingResultList& in);

    // The agent's current step sets its cancel handler while it runs.
    void SetCancelCallback(const CancelCallback& callback) { m_cancel = callback; }
    void ClearCancelCallback() { m_cancel.Reset(); }
    bool HasCancelCallback() const { return m_cancel.IsBound(); }
    // Calls the handler when one is set; nothing otherwise.
    void Cancel();

private:
    u32 m_uSessionKey;
    CFixedString<64> m_szSessionName;
    MatchRequest m_tCurrent;
    u8 m_bCurrent = 0;
    MatchRequest m_tPending;
    u8 m_bPending = 0;
    CMatchMakingResultList m_results;
    CancelCallback m_cancel;
};

struct MultiplayerSessionEntry {
    MultiplayerSessionEntry(IAllocPool* heap, u32 key);
    ~MultiplayerSessionEntry() = default;
    MultiplayerSessionEntry(const MultiplayerSessionEntry&) = delete;
    MultiplayerSessionEntry& operator=(const MultiplayerSessionEntry&) = delete;

    // The agent's news: 1 connected, 2 ended, 3 failed become the session's
    // events with its key; other codes are ignored.
    void OnAgentNotification(u32 code);
    // Makes the agent tell the entry and takes it out of Start.
    void StartAgent();

    // Allocated from heap (the allocator of new when null); null when there
    // is no memory.
    static MultiplayerSessionEntry* Create(IAllocPool* heap, u32 key);
    static void Destroy(MultiplayerSessionEntry* entry);

    IAllocPool* m_pHeap;
    CMultiplayerModel m_model;
    CMultiplayerModel::CRequestContext m_requestContext;
    CMultiplayerModel::CQueryContext m_queryContext;
    CMultiplayerModel::CSessionContext m_sessionContext;
    CMultiplayerModel::CCancelContext m_cancelContext;
    multiplayer::CAsyncMatchAgent_GameType m_agent;
};
