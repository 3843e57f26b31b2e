/*
 * Runs user-group requests as tasks that one thread drives and another may wait on. A Create
 * method lists a new task; Update starts it, polls its SDK task and drops it from the list once it
 * is no longer running. The outcome is written first, then the state, then the done signal, so a
 * reader who sees the later one can rely on the earlier.
 */
#include "online/clients/user_groups.h"

#include "online/sdk/lobby/lk_remote_task.h"

const RegistryTypeInfo UserGroup::kKey{"UserGroupRef_serviceTypeInfo"};

WaitableOnlineTask::~WaitableOnlineTask() = default;

// The signal comes from Poll, which Update and Shutdown call. Waiting for an unfinished task on
// the thread that runs those would block for good.
void WaitableOnlineTask::Wait() {
    std::unique_lock<std::mutex> hold(m_tMutex);
    m_tSignal.wait(hold, [this] { return m_bSignalled; });
}

void WaitableOnlineTask::Cancel() {
    if (m_pLobbyTask) m_pLobbyTask->Cancel();
    m_uState.store(kCancelled, std::memory_order_release);
}

void WaitableOnlineTask::Start(IUserGroupsClient* client) {
    m_pLobbyTask.Reset();
    if (client) m_pLobbyTask = StartLobbyTask(*client);
    m_uState.store(m_pLobbyTask ? kRunning : kNotStarted, std::memory_order_release);
}

// Only a running task whose SDK task is pending returns early. In any other state this falls
// through to Signal, so Start must come before the first Poll, or a new task would be signalled
// without having run.
void WaitableOnlineTask::Poll() {
    if (GetState() == kRunning && m_pLobbyTask) {
        const u32 status = m_pLobbyTask->GetStatus();
        if (status == LK_PENDING) return;
        if (status == LK_DONE) {
            // The results are written before the state says so: a reader on
            // another thread sees them once it sees the state.
            OnSucceeded(*m_pLobbyTask);
            m_uState.store(kSucceeded, std::memory_order_release);
        } else {
            m_uError = m_pLobbyTask->GetErrorCode();
            OnFailed();
            m_uState.store(kFailed, std::memory_order_release);
        }
    }
    m_pLobbyTask.Reset();
    Signal();
}

void WaitableOnlineTask::Signal() {
    {
        // Set under the mutex so that a waiter cannot miss the change between testing the flag and
        // going to sleep.
        std::lock_guard<std::mutex> hold(m_tMutex);
        m_bSignalled = true;
    }
    m_bDone.store(true, std::memory_order_release);
    m_tSignal.notify_all();
}

Pointer<IUserGroupsRemoteTask> UserGroupGetGroupsTask::StartLobbyTask(IUserGroupsClient& client) {
    return client.GetGroupsForUser(m_tUser.m_uId);
}

// With 40 results the first 32 are kept. A failed task leaves the caller's list as it was.
void UserGroupGetGroupsTask::OnSucceeded(IUserGroupsRemoteTask& task) {
    if (!m_pGroups) return;
    m_pGroups->m_uCount = 0;
    const u32 n = task.GetResultCount();
    for (u32 i = 0; i < n && m_pGroups->m_uCount < SUserGroupList::kMaxGroups; ++i)
        m_pGroups->m_auIds[m_pGroups->m_uCount++] = task.GetResult(i);
}

Pointer<IUserGroupsRemoteTask> UserGroupCountMembersTask::StartLobbyTask(IUserGroupsClient& client) {
    return client.GetNumMembers(m_uGroup);
}

void UserGroupCountMembersTask::OnSucceeded(IUserGroupsRemoteTask& task) {
    if (m_pCount && task.GetResultCount() > 0) *m_pCount = task.GetResult(0);
}

Pointer<IUserGroupsRemoteTask> UserGroupJoinTask::StartLobbyTask(IUserGroupsClient& client) {
    return client.AddUserToGroup(m_uGroup, m_tUser.m_uId);
}

UserGroup::~UserGroup() { Shutdown(); }

UserGroup* UserGroup::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<UserGroup*>(r->GetService(kKey)) : nullptr;
}

Pointer<WaitableOnlineTask> UserGroup::List(WaitableOnlineTask* task) {
    Pointer<WaitableOnlineTask> handle(task);
    m_aTasks.push_back(handle);
    return handle;
}

Pointer<WaitableOnlineTask> UserGroup::CreateGetGroupsTask(const CCorventUserID& user, SUserGroupList* groups) {
    return List(new UserGroupGetGroupsTask(user, groups));
}

Pointer<WaitableOnlineTask> UserGroup::CreateCountMembersTask(u64 group, u64* count) {
    return List(new UserGroupCountMembersTask(group, count));
}

Pointer<WaitableOnlineTask> UserGroup::CreateJoinTask(u64 group, const CCorventUserID& user) {
    return List(new UserGroupJoinTask(group, user));
}

void UserGroup::Update(f32) {
    for (size_t i = 0; i < m_aTasks.size();) {
        WaitableOnlineTask& task = *m_aTasks[i];
        if (task.GetState() == WaitableOnlineTask::kNew) task.Start(m_pClient);
        task.Poll();
        if (task.GetState() == WaitableOnlineTask::kRunning) {
            ++i;
            continue;
        }
        // Erasing moves the next task to index i, so i stays. The list's reference may be the last
        // one, so the task must not be used after this.
        m_aTasks.erase(m_aTasks.begin() + std::ptrdiff_t(i));
    }
}

void UserGroup::Shutdown() {
    for (Pointer<WaitableOnlineTask>& task : m_aTasks) {
        // Cancel takes the task out of the running state; without it, Poll would return on a
        // pending SDK task and leave its waiters blocked.
        task->Cancel();
        task->Poll();
    }
    m_aTasks.clear();
}
