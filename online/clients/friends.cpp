#include "online/clients/friends.h"

#include "core/log/log.h"
#include "core/memory/mem.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_service_clients.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

const RegistryTypeInfo Friends::kKey{"FriendsRef_featureTypeInfo"};

namespace {
// The platform may answer on a thread of its own, after the list it asked
// for has gone: its answer finds the buffer through the live resolvers,
// under this lock, which every resolver also holds while it drops a fetch.
std::mutex& LiveLock() {
    static std::mutex s_lock;
    return s_lock;
}
// Linked through the resolvers themselves: nothing is allocated for it.
FriendListResolver* g_pLive = nullptr;
// Process-wide, so that an answer never fills another resolver's fetch.
std::atomic<u32> g_uNextFetch{1};

bool IsServiceOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline();
}
}  // namespace

// ---------------------------------------------------------------- buffers

void FriendListBuffer::FreePlayerIds() {
    if (m_pPlayerIds) Mem::FreeFromHeap(m_pPlayerIds, m_pHeap);
    m_pPlayerIds = nullptr;
    for (const char*& id : m_apPlayerIds) id = nullptr;
}

// --------------------------------------------------------------- resolver

FriendListResolver::FriendListResolver() {
    std::lock_guard<std::mutex> guard(LiveLock());
    m_pNextLive = g_pLive;
    g_pLive = this;
}

FriendListResolver::~FriendListResolver() {
    Reset();
    std::lock_guard<std::mutex> guard(LiveLock());
    for (FriendListResolver** at = &g_pLive; *at; at = &(*at)->m_pNextLive) {
        if (*at != this) continue;
        *at = m_pNextLive;
        break;
    }
}

void FriendListResolver::SetHeap(IAllocPool* heap) {
    for (FriendListBuffer& b : m_aBuffers) b.m_pHeap = heap;
}

void FriendListResolver::Reset() {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (FriendListBuffer& b : m_aBuffers) {
        b.FreePlayerIds();
        b.m_tTask.Cancel();
        // A fetch dropped midway would keep its buffer from the next one.
        const u32 state = b.m_uState.load(std::memory_order_acquire);
        if (state != FriendListBuffer::STATE_IDLE) {
            b.m_iResult = -1;
            b.m_uCount = 0;
        }
        b.m_uFetch.store(0, std::memory_order_release);
        b.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
    }
    m_uPhase = PHASE_IDLE;
    m_uCurrent = 0;
    m_bInvalidate = false;
}

void FriendListResolver::SetLocalUser(u32 user) {
    if (user == m_uUser) return;
    m_uUser = user;
    FriendListBuffer& current = m_aBuffers[m_uCurrent];
    if (current.m_uState.load(std::memory_order_acquire) == FriendListBuffer::STATE_IDLE) {
        current.m_iResult = -1;
        current.m_uCount = 0;
    }
    if (m_uPhase != PHASE_IDLE) m_bInvalidate = true;
}

void FriendListResolver::RequestRefresh() {
    if (m_uPhase != PHASE_IDLE) return;
    m_uRefreshRequest.store(1, std::memory_order_release);
}

void FriendListResolver::Update(f32 timeStep) {
    if (m_uUser == kNoUser) return;
    if (m_uPhase == PHASE_IDLE) {
        // A failed fetch asks again by itself.
        if (m_iLastResult == 1) m_uRefreshRequest.store(1, std::memory_order_release);
        u32 requested = 1;
        if (m_fTimer >= kRefreshIntervalSeconds && PlatformProcessor::Find() &&
            m_uRefreshRequest.compare_exchange_strong(requested, 0, std::memory_order_acq_rel)) {
            m_fTimer = 0.0f;
            m_iLastResult = -1;
            m_uPhase = PHASE_START_REQUESTED;
        }
        m_fTimer = std::min(m_fTimer + timeStep, kRefreshIntervalSeconds);
    }
    StepBack();
}

void FriendListResolver::StepBack() {
    FriendListBuffer& back = Back();
    if (m_uPhase == PHASE_START_REQUESTED && IsServiceOnline() &&
        back.m_uState.load(std::memory_order_acquire) == FriendListBuffer::STATE_IDLE) {
        back.m_iResult = -1;
        back.m_uCount = 0;
        u32 idle = FriendListBuffer::STATE_IDLE;
        if (back.m_uState.compare_exchange_strong(idle, FriendListBuffer::STATE_REQUESTED, std::memory_order_acq_rel))
            m_uPhase = PHASE_FETCHING;
    }
    if (m_uPhase != PHASE_FETCHING) return;

    if (back.m_uState.load(std::memory_order_acquire) == FriendListBuffer::STATE_REQUESTED) {
        IOnlinePlatform& platform = OnlinePlatform::Get();
        std::string player;
        if (platform.GetLocalPlayerId(player)) {
            const u32 fetch = g_uNextFetch.fetch_add(1, std::memory_order_relaxed);
            back.m_uFetch.store(fetch, std::memory_order_release);
            // Waiting before asking: the platform may answer inside the call.
            back.m_uState.store(FriendListBuffer::STATE_WAITING_FOR_PLATFORM, std::memory_order_release);
            platform.LoadFriendPlayers(&FriendListResolver::OnPlatformFriends, uptr(fetch));
        } else {
            back.m_iResult = 1;
            back.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
        }
    }

    const u32 state = back.m_uState.load(std::memory_order_acquire);
    if (state == FriendListBuffer::STATE_PLATFORM_RECEIVED) {
        const CorventProcessor* processor = CorventProcessor::Find();
        lkUtilities* utilities = processor && processor->IsOnline() && !processor->IsOffline()
                                     ? GetUtilitiesService()
                                     : nullptr;
        if (utilities) {
            lkReference<lkRemoteTask> task;
            utilities->getUserInfosByName(task, back.m_apPlayerIds, back.m_uCount, back.m_aUserInfos);
            back.m_tTask.Release(task.get());
            back.m_uState.store(FriendListBuffer::STATE_WAITING_FOR_SERVICE, std::memory_order_release);
            Poll(back);
        }
    } else if (state == FriendListBuffer::STATE_WAITING_FOR_SERVICE) {
        Poll(back);
    }

    if (back.m_uState.load(std::memory_order_acquire) != FriendListBuffer::STATE_IDLE) return;
    if (m_bInvalidate) {
        // The list is of a user who is gone.
        back.m_iResult = -1;
        back.m_uCount = 0;
        m_bInvalidate = false;
        m_iLastResult = -1;
    } else {
        m_iLastResult = back.m_iResult;
    }
    m_uPhase = PHASE_IDLE;
    m_uCurrent ^= 1u;
}

void FriendListResolver::Poll(FriendListBuffer& buffer) {
    u32 error = 0;
    const u32 state = buffer.m_tTask.GetState(error);
    if (state == RemoteTaskHandle::STATE_PENDING) return;
    if (state != RemoteTaskHandle::STATE_SUCCEEDED) {
        Log::Print(1, "Friends", "the user id query failed (%s)", GetLobbyErrorName(error));
        Fail(buffer);
        return;
    }
    const u32 results = std::min(buffer.m_tTask.Get()->getNumResults(), FriendListBuffer::kMaxFriends);
    const u32 count = std::min(buffer.m_uCount, FriendListBuffer::kMaxFriends);
    for (u32 i = 0; i < count; ++i) {
        CCorventUserID id(CCorventUserID::kInvalid);
        const char* player = buffer.m_apPlayerIds[i];
        for (u32 j = 0; player && j < results; ++j) {
            const lkUserInfo& info = buffer.m_aUserInfos[j];
            // The record's name ends within its field.
            if (std::strncmp(info.m_userName, player, lkUserInfo::kUserNameSize) == 0) {
                id = CCorventUserID(info.m_userId);
                break;
            }
        }
        buffer.m_aEntries[i].m_tUserId = id;
    }
    buffer.FreePlayerIds();
    buffer.m_tTask.Release();
    buffer.m_iResult = 0;
    buffer.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
}

void FriendListResolver::Fail(FriendListBuffer& buffer) {
    buffer.FreePlayerIds();
    buffer.m_tTask.Release();
    buffer.m_iResult = 1;
    buffer.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
}

void FriendListResolver::OnPlatformFriends(uptr context, const SPlatformFriend* friends, u32 count, bool listed) {
    const u32 fetch = u32(context);
    if (fetch == 0) return;
    std::lock_guard<std::mutex> guard(LiveLock());
    for (FriendListResolver* resolver = g_pLive; resolver; resolver = resolver->m_pNextLive) {
        for (FriendListBuffer& buffer : resolver->m_aBuffers) {
            if (buffer.m_uFetch.load(std::memory_order_acquire) != fetch) continue;
            if (buffer.m_uState.load(std::memory_order_acquire) != FriendListBuffer::STATE_WAITING_FOR_PLATFORM)
                return;
            resolver->FillFromPlatform(buffer, friends, count, listed);
            return;
        }
    }
}

void FriendListResolver::FillFromPlatform(FriendListBuffer& buffer, const SPlatformFriend* friends, u32 count,
                                          bool listed) {
    buffer.m_uFetch.store(0, std::memory_order_release);
    // No list: the fetch ends as failed rather than waiting for ever.
    if (!listed || (count > 0 && !friends)) {
        buffer.m_iResult = 1;
        buffer.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
        return;
    }
    u32 n = 0;
    size_t bytes = 0;
    for (u32 i = 0; i < count && n < FriendListBuffer::kMaxFriends; ++i, ++n) {
        FriendEntry& entry = buffer.m_aEntries[n];
        const char* name = friends[i].displayName.c_str();
        entry.m_szName.Assign(name, u32(std::strlen(name)));
        // Set by the user id query; a failed query leaves none rather than
        // another fetch's.
        entry.m_tUserId = CCorventUserID(CCorventUserID::kInvalid);
        bytes += std::strlen(friends[i].playerId.c_str()) + 1;
    }
    // The platform's texts go with its answer: one block keeps copies.
    char* block = nullptr;
    if (bytes) {
        block = static_cast<char*>(Mem::AllocFromHeap(bytes, buffer.m_pHeap));
        if (!block) {
            Log::Print(1, "Friends", "no room for %zu bytes of player ids", bytes);
            buffer.m_iResult = 1;
            buffer.m_uState.store(FriendListBuffer::STATE_IDLE, std::memory_order_release);
            return;
        }
    }
    char* at = block;
    for (u32 i = 0; i < n; ++i) {
        const char* id = friends[i].playerId.c_str();
        const size_t length = std::strlen(id) + 1;
        std::memcpy(at, id, length);
        buffer.m_apPlayerIds[i] = at;
        at += length;
    }
    buffer.m_pPlayerIds = block;
    buffer.m_uCount = n;
    u32 waiting = FriendListBuffer::STATE_WAITING_FOR_PLATFORM;
    buffer.m_uState.compare_exchange_strong(waiting, FriendListBuffer::STATE_PLATFORM_RECEIVED,
                                            std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- feature

Friends::Friends() = default;

Friends::~Friends() { Shutdown(); }

Friends* Friends::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<Friends*>(r->GetFeature(kKey)) : nullptr;
}

void Friends::Initialise(IAllocPool* heap) { m_tResolver.SetHeap(heap); }

void Friends::Shutdown() {
    // Cancelled rather than let go: a reply would still fill the records.
    for (RemoteTaskHandle& task : m_atTasks) task.Cancel();
    m_tMail.Cancel();
    m_tResolver.Reset();
}

void Friends::RequestRefresh(u32) { m_tResolver.RequestRefresh(); }

bool Friends::GetEntry(u32 index, FriendEntry& out) const {
    const FriendListBuffer& current = m_tResolver.Current();
    if (index >= current.m_uCount || index >= FriendListBuffer::kMaxFriends) return false;
    const FriendEntry& entry = current.m_aEntries[index];
    out.m_szName.Assign(entry.m_szName.c_str(), entry.m_szName.Length());
    out.m_tUserId = entry.m_tUserId;
    return true;
}

void Friends::Update(f32 timeStep) {
    if (IsServiceOnline()) {
        m_tMail.Update(timeStep);
        UpdateProposals();
    }
    m_tResolver.Update(timeStep);
}

void Friends::UpdateProposals() {
    for (u32 i = 0; i < TASK_COUNT; ++i) {
        RemoteTaskHandle& task = m_atTasks[i];
        if (!task.Get()) continue;
        const u32 state = task.GetSimpleState();
        if (state == RemoteTaskHandle::STATE_PENDING) continue;
        if (state == RemoteTaskHandle::STATE_SUCCEEDED) {
            if (i == TASK_QUERY) m_uProposalCount = std::min(task.Get()->getNumResults(), kMaxProposals);
            // Let go, so that the list's next entries can be sent.
            task.Release();
        } else {
            task.Cancel();
        }
    }

    lkFriends* friends = GetFriendsService();
    if (!friends) return;
    const lkLobbyService* lobby = GetLobbyService();
    if (!m_bProposalQueryIssued && lobby && lobby->getStatus() == lkLobbyService::kStatusConnected &&
        !m_atTasks[TASK_QUERY].Get()) {
        m_atTasks[TASK_QUERY].Release(friends->getProposals(m_aProposals, kMaxProposals, -1).get());
        m_bProposalQueryIssued = true;
    }
    if (!m_aPendingProposals.empty() && !m_atTasks[TASK_PROPOSALS].Get()) {
        m_atTasks[TASK_PROPOSALS].Release(
            friends->sendProposals(m_aPendingProposals.data(), u32(m_aPendingProposals.size()), -1).get());
        m_aPendingProposals.clear();
    }
    if (!m_aPendingListA.empty() && !m_atTasks[TASK_LIST_A].Get()) {
        m_atTasks[TASK_LIST_A].Release(friends->sendUserIDsA(m_aPendingListA.data(), u32(m_aPendingListA.size())).get());
        m_aPendingListA.clear();
    }
    if (!m_aPendingListB.empty() && !m_atTasks[TASK_LIST_B].Get()) {
        m_atTasks[TASK_LIST_B].Release(friends->sendUserIDsB(m_aPendingListB.data(), u32(m_aPendingListB.size())).get());
        m_aPendingListB.clear();
    }
}

u32 Friends::QueueProposals(const lkFriendProposal* proposals, u32 count) {
    if (!proposals) return 0;
    const u32 taken = std::min(count, kMaxPending - u32(m_aPendingProposals.size()));
    m_aPendingProposals.insert(m_aPendingProposals.end(), proposals, proposals + taken);
    return taken;
}

namespace {
u32 QueueIds(std::vector<u64>& list, const u64* ids, u32 count) {
    if (!ids) return 0;
    const u32 taken = std::min(count, Friends::kMaxPending - u32(list.size()));
    list.insert(list.end(), ids, ids + taken);
    return taken;
}
}  // namespace

u32 Friends::QueueFriendListA(const u64* ids, u32 count) { return QueueIds(m_aPendingListA, ids, count); }
u32 Friends::QueueFriendListB(const u64* ids, u32 count) { return QueueIds(m_aPendingListB, ids, count); }

u32 Friends::GetProposalCount() const { return m_uProposalCount; }

const lkFriendProposal* Friends::GetProposal(u32 index) const {
    return index < m_uProposalCount ? &m_aProposals[index] : nullptr;
}
