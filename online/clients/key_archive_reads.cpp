/*
 * Takes one key archive read from start to outcome. Start copies the item keys into m_aPairs and
 * Begin hands that array to an online task; Poll, driven by IsFinished, copies the values back on
 * success and lets the task go. The task writes through a pointer into the vector, so m_aPairs
 * must not grow or shrink while it runs.
 */
#include "online/clients/key_archive_reads.h"

#include "core/containers/pod_array.h"
#include "core/user/user_profile_registry.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/users/online_user_service.h"

namespace {
// The values of the signed-in user's own category.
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

Pointer<CKeyArchiveRead> CKeyArchiveRead::Start(SKeyArchiveItem* items, u32 count) {
    Pointer<CKeyArchiveRead> read(new CKeyArchiveRead(items, count));
    read->Begin();
    return read;
}

// With no items or a zero count the pointer is null and no pairs are made, so the copy in Poll has
// nothing to walk.
CKeyArchiveRead::CKeyArchiveRead(SKeyArchiveItem* items, u32 count) : m_pItems(count ? items : nullptr) {
    if (m_pItems) m_aPairs.reserve(count);
    for (u32 i = 0; m_pItems && i < count; ++i) m_aPairs.emplace_back(m_pItems[i].m_uKey, 0);
}

// The online task writes into the pairs: it is let go before they are.
CKeyArchiveRead::~CKeyArchiveRead() { m_task.Cancel(); }

void CKeyArchiveRead::Begin() {
    const u64 user = FirstSignedInUserId();
    lkLobbyService* lobby = user ? GetLobbyService() : nullptr;
    lkKeyArchive* archive = lobby ? lobby->getKeyArchive() : nullptr;
    if (archive) {
        lkReference<lkRemoteTask> task;
        archive->read(task, user, kCategory, false, m_aPairs.empty() ? nullptr : m_aPairs.data(),
                      u32(m_aPairs.size()));
        m_task.Release(task.get());
    }
    // The handle alone decides: whichever step above fell through left it empty.
    m_uState = m_task.Get() ? kRunning : kNotStarted;
}

void CKeyArchiveRead::Poll() {
    if (m_uState == kRunning) {
        u32 error = 0;
        switch (m_task.GetState(error)) {
            case RemoteTaskHandle::STATE_PENDING:
                return;
            case RemoteTaskHandle::STATE_SUCCEEDED:
                // The pairs were built in item order, so the index matches. No other outcome
                // touches the items.
                for (size_t i = 0; i < m_aPairs.size(); ++i) m_pItems[i].m_iValue = m_aPairs[i].m_value;
                m_uState = kSucceeded;
                break;
            default:
                m_uState = kFailed;
                m_uErrorCode = error;
                break;
        }
    }
    m_task.Cancel();
}

bool CKeyArchiveRead::IsFinished() {
    Poll();
    return m_uState != kRunning;
}

void CKeyArchiveRead::Cancel() {
    // Poll acts only on kRunning, so after this no later poll can copy values into the items.
    m_uState = kCancelled;
    m_task.Cancel();
}
