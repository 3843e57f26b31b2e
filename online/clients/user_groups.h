#pragma once
// The user-group service: the online service's user-group requests (the
// groups of a user, the member count of a group, adding a user to a group)
// as waitable tasks. Each task starts on the service's next update, follows
// its SDK task frame by frame, keeps its outcome and is signalled when it
// ends; the caller polls IsDone or blocks in Wait. The SDK's user-groups
// client is reached through IUserGroupsClient.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "game/rules/player_entries.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class IAllocPool;

// A caller's list of group ids: at most 32, then the count.
struct SUserGroupList {
    static constexpr u32 kMaxGroups = 32;
    u64 m_auIds[kMaxGroups] = {};
    u32 m_uCount = 0;
};

// One SDK user-groups task. Statuses are the SDK's remote-task statuses (1
// pending, 2 done, 3 failed, 4 timed out, 5 failed to start or cancelled).
class IUserGroupsRemoteTask : public CRefCounted {
public:
    virtual u32 GetStatus() = 0;
    virtual u32 GetErrorCode() = 0;
    // The group ids of a groups task, or the member count at index 0.
    virtual u32 GetResultCount() = 0;
    virtual u64 GetResult(u32 index) = 0;
    virtual void Cancel() = 0;
};

// What the service needs of the SDK's user-groups client; a none answer
// means no task was started.
class IUserGroupsClient {
public:
    virtual ~IUserGroupsClient() = default;
    virtual Pointer<IUserGroupsRemoteTask> GetGroupsForUser(u64 user) = 0;
    virtual Pointer<IUserGroupsRemoteTask> GetNumMembers(u64 group) = 0;
    virtual Pointer<IUserGroupsRemoteTask> AddUserToGroup(u64 group, u64 user) = 0;
};

class WaitableOnlineTask : public CRefCounted {
public:
    enum EState : u32 { kNew = 0, kRunning = 1, kSucceeded = 2, kCancelled = 3, kNotStarted = 4, kFailed = 5 };

    ~WaitableOnlineTask() override;

    // Signalled: the task has ended and its outcome stays as it is.
    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // Blocks until the task is signalled (at once when it already is).
    void Wait();
    void Cancel();
    u32 GetState() const { return m_uState.load(std::memory_order_acquire); }
    u32 GetError() const { return m_uError; }

    // Starts the SDK task (none: state 4).
    void Start(IUserGroupsClient* client);
    // Follows the SDK task; a task that is no longer running is signalled.
    void Poll();

protected:
    virtual Pointer<IUserGroupsRemoteTask> StartLobbyTask(IUserGroupsClient& client) = 0;
    virtual void OnSucceeded(IUserGroupsRemoteTask& task) = 0;
    virtual void OnFailed() {}

private:
    void Signal();

    std::atomic<u32> m_uState{kNew};
    u32 m_uError = 0;
    std::mutex m_tMutex;
    std::condition_variable m_tSignal;
    bool m_bSignalled = false;
    std::atomic<bool> m_bDone{false};
    Pointer<IUserGroupsRemoteTask> m_pLobbyTask;
};

// Fills the caller's list (its count starts at 0 and stops at 32).
class UserGroupGetGroupsTask final : public WaitableOnlineTask {
public:
    UserGroupGetGroupsTask(const CCorventUserID& user, SUserGroupList* groups) : m_tUser(user), m_pGroups(groups) {}

protected:
    Pointer<IUserGroupsRemoteTask> StartLobbyTask(IUserGroupsClient& client) override;
    void OnSucceeded(IUserGroupsRemoteTask& task) override;

private:
    CCorventUserID m_tUser;
    SUserGroupList* m_pGroups;
};

class UserGroupCountMembersTask final : public WaitableOnlineTask {
public:
    UserGroupCountMembersTask(u64 group, u64* count) : m_uGroup(group), m_pCount(count) {}

protected:
    Pointer<IUserGroupsRemoteTask> StartLobbyTask(IUserGroupsClient& client) override;
    void OnSucceeded(IUserGroupsRemoteTask& task) override;

private:
    u64 m_uGroup;
    u64* m_pCount;
};

class UserGroupJoinTask final : public WaitableOnlineTask {
public:
    UserGroupJoinTask(u64 group, const CCorventUserID& user) : m_uGroup(group), m_tUser(user) {}

protected:
    Pointer<IUserGroupsRemoteTask> StartLobbyTask(IUserGroupsClient& client) override;
    void OnSucceeded(IUserGroupsRemoteTask&) override {}

private:
    u64 m_uGroup;
    CCorventUserID m_tUser;
};

class UserGroup final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;

    UserGroup() = default;
    ~UserGroup() override;
    static UserGroup* Find();

    // The SDK's user-groups client (not owned); none: every task ends not
    // started.
    void SetClient(IUserGroupsClient* client) { m_pClient = client; }

    // Each task is listed and starts on the next update; the caller's
    // result place must outlive the task's run (until it is done).
    Pointer<WaitableOnlineTask> CreateGetGroupsTask(const CCorventUserID& user, SUserGroupList* groups);
    Pointer<WaitableOnlineTask> CreateCountMembersTask(u64 group, u64* count);
    Pointer<WaitableOnlineTask> CreateJoinTask(u64 group, const CCorventUserID& user);
    u32 GetTaskCount() const { return u32(m_aTasks.size()); }

    void Initialise(IAllocPool* heap) override { m_pHeap = heap; }
    // Starts new tasks, polls them, and drops those that are no longer running.
    void Update(f32 timeStep) override;
    // Cancels and signals every listed task.
    void Shutdown() override;

private:
    Pointer<WaitableOnlineTask> List(WaitableOnlineTask* task);

    IAllocPool* m_pHeap = nullptr;
    IUserGroupsClient* m_pClient = nullptr;
    std::vector<Pointer<WaitableOnlineTask>> m_aTasks;
};
