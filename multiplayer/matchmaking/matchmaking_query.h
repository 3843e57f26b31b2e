#pragma once
// Searches of the lobby for published sessions: by a server-side query and
// its parameters, by session ids, or by the users in them. The service runs
// one search at a time and polls it once per frame; the outcome reaches the
// search's listener from inside that poll, on the game-loop thread.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/service/service_registry.h"
#include "game/services/feature_stand_in.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "online/remote_task_handle.h"

class IAllocPool;
class lkMatchMaking;

// The most sessions one search hands on.
constexpr u32 kMaxMatchMakingResults = 16;
using CMatchMakingResultList = CFixedArray<CSessionMatchMakingInfo, kMaxMatchMakingResults>;

// What a finished search offers its listener. Valid only during the call.
class IMatchMakingQueryResults {
public:
    virtual ~IMatchMakingQueryResults() = default;
    virtual u32 GetNumResults() const = 0;
    virtual bool GetResult(u32 index, CSessionMatchMakingInfo& out) const = 0;
    virtual const CSessionMatchMakingInfo* GetResults() const = 0;
    // Empties the list, then appends the results; the number appended.
    virtual u32 CopyResults(CMatchMakingResultList& out) const = 0;
};

class IMatchMakingQueryListener {
public:
    virtual ~IMatchMakingQueryListener() = default;
    virtual void OnQueryResults(u32 queryId, const IMatchMakingQueryResults* results) = 0;
    virtual void OnQueryFailed(u32 queryId, const u32* errorCode) = 0;
    virtual void OnQueryCancelled(u32 queryId) = 0;
};

class CMatchMakingQuery : public IMatchMakingQueryResults {
public:
    CMatchMakingQuery(u32 queryId, IMatchMakingQueryListener* listener)
        : m_queryId(queryId), m_listener(listener) {}
    ~CMatchMakingQuery() override;
    CMatchMakingQuery(const CMatchMakingQuery&) = delete;
    CMatchMakingQuery& operator=(const CMatchMakingQuery&) = delete;

    virtual u32 GetQueryId() const { return m_queryId; }
    // False when a task is held already or none could be made.
    virtual bool Start(lkMatchMaking& matchMaking);
    // 1 once the search has ended (the listener told), else 0.
    virtual u32 Update();
    virtual void Cancel();
    // RemoteTaskHandle's states: 0 none, 1 pending, 2 failed, 3 succeeded,
    // 4 cancelled.
    virtual u32 GetStatus() const;
    virtual IMatchMakingQueryListener* GetListener() const { return m_listener; }
    virtual void CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) = 0;
    // The results answer only once the search succeeded.
    u32 GetNumResults() const override;
    bool GetResult(u32 index, CSessionMatchMakingInfo& out) const override;
    const CSessionMatchMakingInfo* GetResults() const override;
    u32 CopyResults(CMatchMakingResultList& out) const override;
    // Cancels and drops any task.
    virtual void Reset();

protected:
    CSessionMatchMakingInfo m_results[kMaxMatchMakingResults];

private:
    u32 m_queryId;
    IMatchMakingQueryListener* m_listener;
    RemoteTaskHandle m_task;
};

class CMatchMakingQueryByParams final : public CMatchMakingQuery {
public:
    CMatchMakingQueryByParams(u32 queryId, const CMatchMakingSearchParams& params, IMatchMakingQueryListener* listener)
        : CMatchMakingQuery(queryId, listener), m_params(params) {}
    void CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) override;

private:
    CMatchMakingSearchParams m_params;
};

// The ids are borrowed: they must outlive the task.
class CMatchMakingQueryBySessionId final : public CMatchMakingQuery {
public:
    CMatchMakingQueryBySessionId(const lkSessionID* ids, u32 count, IMatchMakingQueryListener* listener)
        : CMatchMakingQuery(0, listener), m_ids(ids), m_count(count) {}
    void CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) override;

private:
    const lkSessionID* m_ids;
    u32 m_count;
};

// The user ids are borrowed: they must outlive the task.
class CMatchMakingQueryByUser final : public CMatchMakingQuery {
public:
    CMatchMakingQueryByUser(const u64* users, u32 count, IMatchMakingQueryListener* listener)
        : CMatchMakingQuery(0, listener), m_users(users), m_count(count) {}
    void CreateTask(lkMatchMaking& matchMaking, lkReference<lkRemoteTask>& task) override;

private:
    const u64* m_users;
    u32 m_count;
};

// The searches as other components reach them.
class IMatchMakingSearch {
public:
    virtual ~IMatchMakingSearch() = default;
    virtual bool FindSessions(u32 queryId, const char* name, const CMatchMakingSearchParams& params,
                              IMatchMakingQueryListener* listener) = 0;
    virtual bool FindSessionsById(const lkSessionID* ids, u32 count, const char* name,
                                  IMatchMakingQueryListener* listener) = 0;
    virtual bool FindSessionById(const lkSessionID& id, const char* name, IMatchMakingQueryListener* listener) = 0;
    virtual bool FindSessionsByUser(const u64* users, u32 count, const char* name,
                                    IMatchMakingQueryListener* listener) = 0;
    virtual bool FindSessionsForUser(u64 user, const char* name, IMatchMakingQueryListener* listener) = 0;
    virtual void CancelQuery() = 0;
    virtual bool IsQueryPending() const = 0;
};

class CMatchMakingService final : public IRegistered, public IUpdatable, public IMatchMakingSearch {
public:
    static const RegistryTypeInfo kKey;

    CMatchMakingService() = default;
    ~CMatchMakingService() override;
    CMatchMakingService(const CMatchMakingService&) = delete;
    CMatchMakingService& operator=(const CMatchMakingService&) = delete;

    // Each refuses (false) while a search is pending, without a listener,
    // or without the SDK's matchmaking object for the name (offline).
    bool FindSessions(u32 queryId, const char* name, const CMatchMakingSearchParams& params,
                      IMatchMakingQueryListener* listener) override;
    bool FindSessionsById(const lkSessionID* ids, u32 count, const char* name,
                          IMatchMakingQueryListener* listener) override;
    bool FindSessionById(const lkSessionID& id, const char* name, IMatchMakingQueryListener* listener) override;
    bool FindSessionsByUser(const u64* users, u32 count, const char* name,
                            IMatchMakingQueryListener* listener) override;
    bool FindSessionsForUser(u64 user, const char* name, IMatchMakingQueryListener* listener) override;
    // Cancels (the listener is told) and deletes the current search.
    void CancelQuery() override;
    bool IsQueryPending() const override;

    void Initialise(IAllocPool* heap) override { m_heap = heap; }
    void Update(f32 timeStep) override { (void)UpdateQuery(timeStep); }
    void Shutdown() override { CancelQuery(); }
    // Polls the current search; an ended one is deleted (0), else the
    // search's own answer.
    u32 UpdateQuery(f32 timeStep);

    const CMatchMakingQuery* GetCurrentQuery() const { return m_query; }

private:
    template <typename Q, typename... Args>
    Q* NewQuery(Args&&... args);
    void DeleteQuery();

    IAllocPool* m_heap = nullptr;
    CMatchMakingQuery* m_query = nullptr;
    lkSessionID m_singleSessionId;
    u64 m_singleUserId = 0;
};
