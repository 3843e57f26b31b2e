/*
 * Runs reads and writes on the online key-value store as tasks that are started once and then
 * polled by the interface. Start finds the user and the archive and lets the subclass launch its
 * online call; Poll turns the remote result into a final state, and Complete then releases the
 * waiters. Results are stored before the state says success, and the state before completion is
 * signalled, so a woken waiter finds both in place. The interface's list holds a reference to a
 * task until it has ended.
 */
#include "telemetry/dispatchers/key_archive_interface.h"

#include "core/containers/pod_array.h"
#include "core/user/user_profile_registry.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/users/online_user_service.h"

const RegistryTypeInfo CKeyArchiveInterface::kKey{"CKeyArchiveInterfaceRef_serviceTypeInfo"};

namespace {
// The values of the user's own category.
constexpr uint16_t kCategory = 0;

// The online id of the first signed-in user; 0 when there is none or the
// online service does not know the user.
u64 FirstSignedInUserId() {
    PodArray<u32> handles;
    UserProfileRegistry::Get().GetActiveUsers(handles);
    if (handles.IsEmpty()) return 0;
    const OnlineUserService* users = OnlineUserService::Find();
    return users ? users->GetUserID(handles[0]) : 0;
}
}  // namespace

// The online task writes into the pairs: it goes before they do.
KeyArchiveTask::~KeyArchiveTask() { m_task.Cancel(); }

void KeyArchiveTask::Wait() {
    std::unique_lock<std::mutex> hold(m_eventLock);
    // The predicate covers spurious wake-ups and makes a call after completion return at once.
    m_event.wait(hold, [this] { return m_bSignalled; });
}

void KeyArchiveTask::Complete() {
    m_uCompleted.store(1, std::memory_order_release);
    std::lock_guard<std::mutex> hold(m_eventLock);
    if (!m_bSignalled) {
        // Set under the mutex the waiter holds while it tests the flag, so the notification cannot
        // fall between its test and its sleep.
        m_bSignalled = true;
        m_event.notify_all();
    }
}

void KeyArchiveTask::Start() {
    m_task.Release();
    const u64 user = FirstSignedInUserId();
    lkLobbyService* lobby = user ? GetLobbyService() : nullptr;
    if (lkKeyArchive* archive = lobby ? lobby->getKeyArchive() : nullptr) {
        lkReference<lkRemoteTask> task;
        StartOnlineTask(*archive, user, task);
        m_task.Release(task.get());
    }
    // A missing user, lobby or archive and a call that produced no task all end up here as an
    // empty handle, so this one test decides between running and not started.
    if (m_task.Get()) {
        m_uState.store(kRunning, std::memory_order_release);
        return;
    }
    m_uState.store(kNotStarted, std::memory_order_release);
    // Nobody polls a task that did not start, so it is completed right away; otherwise Wait would
    // block forever.
    Complete();
}

void KeyArchiveTask::Poll() {
    if (GetState() == kRunning) {
        u32 error = 0;
        switch (m_task.GetState(error)) {
            case RemoteTaskHandle::STATE_PENDING:
                return;
            case RemoteTaskHandle::STATE_SUCCEEDED:
                // Runs before the state changes, so a thread that reads kSucceeded also sees the
                // values copied out here.
                OnSucceeded();
                m_uState.store(kSucceeded, std::memory_order_release);
                break;
            default:
                m_uErrorCode = error;
                m_uState.store(kFailed, std::memory_order_release);
                break;
        }
    }
    // Reached with the online task finished, or with the state set to kCancelled from outside; in
    // that case the switch was skipped and the online task is dropped here.
    m_task.Cancel();
    Complete();
}

// Copies the values, so the dispatcher's list need not stay unchanged for the task. A value of
// type 1 goes out with code 1, while type 7 keeps the pair's default code.
KeyArchiveWriteTask::KeyArchiveWriteTask(const SKeyArchiveValue* values, u32 count) {
    m_pairs.reserve(count);
    for (u32 i = 0; values && i < count; ++i) {
        lkKeyValuePair pair(values[i].m_uKey, values[i].m_iValue);
        if (values[i].m_uUpdateType <= 6) pair.m_code = uint8_t(values[i].m_uUpdateType);
        m_pairs.push_back(pair);
    }
}

void KeyArchiveWriteTask::StartOnlineTask(lkKeyArchive& archive, u64 user, lkReference<lkRemoteTask>& task) {
    archive.write(task, user, kCategory, m_pairs.empty() ? nullptr : m_pairs.data(), u32(m_pairs.size()));
}

// A null request or item array counts as zero keys, and OnSucceeded then never touches the
// request.
KeyArchiveReadTask::KeyArchiveReadTask(KeyArchiveReadRequest* request) : m_pRequest(request) {
    const u32 count = request && request->m_pItems ? request->m_uCount : 0;
    m_pairs.reserve(count);
    for (u32 i = 0; i < count; ++i) m_pairs.emplace_back(request->m_pItems[i].m_uKey, 0);
}

void KeyArchiveReadTask::StartOnlineTask(lkKeyArchive& archive, u64 user, lkReference<lkRemoteTask>& task) {
    archive.read(task, user, kCategory, false, m_pairs.empty() ? nullptr : m_pairs.data(), u32(m_pairs.size()));
}

void KeyArchiveReadTask::OnSucceeded() {
    // Matches by position: pair i was built from item i, so the caller must not reorder or shrink
    // the items while the read runs. After a failed read they keep their old values.
    for (size_t i = 0; i < m_pairs.size(); ++i) m_pRequest->m_pItems[i].m_iValue = m_pairs[i].m_value;
}

CKeyArchiveInterface::~CKeyArchiveInterface() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tasks.clear();
}

CKeyArchiveInterface* CKeyArchiveInterface::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CKeyArchiveInterface*>(r->GetService(kKey)) : nullptr;
}

void CKeyArchiveInterface::ReadValues(Pointer<KeyArchiveTask>& out, KeyArchiveReadRequest* request) {
    Pointer<KeyArchiveTask> task(new KeyArchiveReadTask(request));
    task->Start();
    if (task->GetState() != KeyArchiveTask::kNotStarted) AddTask(task);
    // Handed out even if the read did not start; the caller can tell by kNotStarted, and Wait
    // returns at once.
    out = task;
}

// Expects a task that has been started. One still in kCreated would be cancelled and completed by
// the next Update.
void CKeyArchiveInterface::AddTask(const Pointer<KeyArchiveTask>& task) {
    if (!task) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_tasks.push_back(task);
}

void CKeyArchiveInterface::Update(f32 timeStep) {
    CFeatureStandIn::Update(timeStep);
    // Polled outside the lock: a completion may wake a waiter that starts
    // the next task at once.
    std::vector<Pointer<KeyArchiveTask>> tasks;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        tasks = m_tasks;
    }
    // Plain pointers are enough because the copied list keeps a reference to each task until the
    // function returns. That list also outlives the lock below, so a task's last reference is not
    // dropped while the lock is held.
    std::vector<KeyArchiveTask*> ended;
    for (const Pointer<KeyArchiveTask>& t : tasks) {
        t->Poll();
        if (t->GetState() != KeyArchiveTask::kRunning) ended.push_back(t.Get());
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (KeyArchiveTask* t : ended) {
        // Searched again by address, since tasks may have been added or taken away while the lock
        // was free.
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            if (it->Get() == t) {
                m_tasks.erase(it);
                break;
            }
        }
    }
}

void CKeyArchiveInterface::Shutdown() {
    std::vector<Pointer<KeyArchiveTask>> tasks;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Takes the whole list at once, so the tasks are cancelled and their waiters woken without
        // holding the lock.
        tasks.swap(m_tasks);
    }
    for (const Pointer<KeyArchiveTask>& t : tasks) {
        t->Cancel();
        // Having just been marked cancelled, the task is not running, so this poll drops the
        // online task and completes it.
        t->Poll();
    }
    CFeatureStandIn::Shutdown();
}

u32 CKeyArchiveInterface::GetTaskCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return u32(m_tasks.size());
}
