/*
 * Sends session invitations for local players who host, and keeps the ones the lobby delivers. An
 * invitation passes from the controller to the request filed under the player's index, whose task
 * hands it to the matchmaking service; Update polls that task, and a success adds the users to the
 * request's invited list. That list limits further invitations, answers whether a user was invited
 * and decides who may take a reserved place. Delivered invitations arrive by event and wait in a
 * second map, keyed by sender. Initialise must come first, and CreateInviteRequest before an
 * index's first invitation.
 */
#include "multiplayer/session/session_invitation_controller.h"

#include "core/event/event_manager.h"
#include "core/memory/alloc_pool.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/session/session_controller.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <algorithm>
#include <cstring>
#include <new>

const RegistryTypeInfo CSessionInvitationController::kKey{"SessionInvitationControllerRef_serviceTypeInfo"};

namespace {
constexpr const char* kSite = "CSessionInvitationController";
}  // namespace

// Null data counts as no attachment whatever the size; 1,500 bytes are kept as 1,024. Bytes beyond
// m_size may be left from an earlier attachment, so readers must go by m_size.
void SSessionInviteAttachment::Assign(const u8* data, u32 size) {
    m_size = data ? std::min(size, SessionInvitations::kAttachmentCapacity) : 0;
    if (m_size) std::memcpy(m_data, data, m_size);
}

// ---- remote operation and invite task

CRemoteOperation::~CRemoteOperation() { m_task.Abort(); }

void CRemoteOperation::Cancel() {
    // Read before the abort and the state change below, which would hide that a task was running.
    // A second Cancel therefore reports nothing.
    const bool running = m_state == kRunning && m_task.Get();
    m_task.Abort();
    // Even an idle operation ends up here, and nothing sets the state back: 5 is above kEnded, so
    // Start and Invite refuse from then on. Inviting again takes a new request.
    m_state = kCancelled;
    if (running) ReportCancelled();
}

bool CSessionInviteTask::Start() {
    if (m_state > kEnded || m_invitees.Count() == 0) return false;
    StartTask(m_task);
    if (!m_task.Get()) return false;
    m_state = kRunning;
    return true;
}

bool CSessionInviteTask::Invite(const SessionInvitees& invitees, const SSessionInviteAttachment* attachment,
                                const Callback& callback) {
    // Checked before anything is overwritten, because a running task still needs its invitees and
    // attachment for the report of its success.
    if (m_state > kEnded || invitees.Count() == 0) return false;
    m_invitees = invitees;
    m_hasAttachment = attachment ? 1 : 0;
    if (attachment)
        m_attachment.Assign(attachment->m_data, attachment->m_size);
    else
        m_attachment.m_size = 0;
    m_callback = callback;
    return Start();
}

bool CSessionInviteTask::InviteOne(const CCorventUserID& userId, const SSessionInviteAttachment* attachment,
                                   const Callback& callback) {
    SessionInvitees one;
    one.PushBack(userId);
    return Invite(one, attachment, callback);
}

void CSessionInviteTask::StartTask(RemoteTaskHandle& out) {
    // Letting go of the last task first means every early return leaves the handle empty, which
    // Start reads as failure.
    out.Release();
    if (!m_handler) return;
    lkMatchMaking* service = GetMatchMakingService(m_handler->GetServiceName());
    if (!service) return;
    u64 ids[SessionInvitations::kMaxInvitees];
    const u32 count = std::min(m_invitees.Count(), SessionInvitations::kMaxInvitees);
    for (u32 i = 0; i < count; ++i) ids[i] = m_invitees[i].m_uId;
    lkReference<lkRemoteTask> task;
    service->inviteToSession(task, m_handler->GetSessionID(), ids, count,
                             m_hasAttachment ? m_attachment.m_data : nullptr, m_hasAttachment ? m_attachment.m_size : 0);
    // A task the manager refused to start is no invitation under way; one
    // whose send failed runs on and reports the failure.
    if (task && task->getStatus() != LK_EMPTY) out.Release(task.get());
}

void CSessionInviteTask::Poll() {
    if (m_state != kRunning) return;
    u32 error = 0;
    const u32 state = m_task.GetState(error);
    if (state == RemoteTaskHandle::STATE_PENDING) return;
    // Released before any report: the callback may start the next task in this same handle, and a
    // later release would drop that one.
    m_task.Release();
    if (state == RemoteTaskHandle::STATE_CANCELLED) {
        m_state = kCancelled;
        ReportCancelled();
        return;
    }
    // Set ahead of the report so that the callback finds the task ready to start again, after a
    // failure as well as a success.
    m_state = kEnded;
    if (state == RemoteTaskHandle::STATE_SUCCEEDED)
        ReportSucceeded();
    else
        ReportFailed(error, state);
}

void CSessionInviteTask::Deliver(const CSessionInviteResult& result) {
    if (m_callback) m_callback(result);
}

// The result points into this task rather than holding copies, and the next Invite overwrites
// both, so a callback must copy what it wants to keep.
void CSessionInviteTask::ReportSucceeded() {
    CSessionInviteResult result;
    result.m_kind = CSessionInviteResult::kSucceeded;
    result.m_handler = m_handler;
    result.m_invitees = &m_invitees;
    result.m_attachment = m_hasAttachment ? &m_attachment : nullptr;
    Deliver(result);
}

void CSessionInviteTask::ReportFailed(u32 errorCode, u32 taskState) {
    CSessionInviteResult result;
    result.m_kind = CSessionInviteResult::kFailed;
    result.m_handler = m_handler;
    result.m_errorCode = errorCode;
    result.m_taskState = taskState;
    Deliver(result);
}

void CSessionInviteTask::ReportCancelled() {
    CSessionInviteResult result;
    result.m_kind = CSessionInviteResult::kCancelled;
    result.m_handler = m_handler;
    Deliver(result);
}

// Only a success counts, so users of a failed or cancelled invitation use up none of the 11
// places. Repeats are not looked for: a user invited twice is listed twice.
void CSessionInviteRequest::OnResult(const CSessionInviteResult& result) {
    if (result.m_kind != CSessionInviteResult::kSucceeded || !result.m_invitees) return;
    for (const CCorventUserID& id : *result.m_invitees)
        if (!m_invited.PushBack(id)) break;
}

// ---- controller

CSessionInvitationController::~CSessionInvitationController() { Shutdown(); }

void CSessionInvitationController::Initialise(IAllocPool* heap) {
    // Must run before m_pHeap changes, since the old requests go back to the heap they came from.
    if (m_bInitialised) Shutdown();
    m_pHeap = heap;
    // Each map takes its nodes from the allocator made just before it, so the allocator has to
    // exist by the time of Init.
    m_pRequestNodes = std::make_unique<CHeapNodeAllocator>(HashMap<CSessionInviteRequest*>::kNodeSize, heap);
    m_requests.Init(m_pRequestNodes.get(), 1, heap);
    m_pReceivedPool = std::make_unique<CFixedBlockPool>(heap);
    m_pReceivedPool->Init(SessionInvitations::kMaxReceived, u32(HashMap<SReceivedSessionInvite>::kNodeSize));
    m_received.Init(m_pReceivedPool.get(), SessionInvitations::kReceivedBuckets, heap);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(SessionInvitations::kInviteReceived,
                                         EventDelegate(this, &CSessionInvitationController::OnInviteReceived));
    m_bInitialised = true;
}

// Results arrive only through this call: until it has seen a task end, the request counts as
// running and refuses another invitation.
void CSessionInvitationController::Update(f32) {
    // Each task reports to its own request, which files nothing new.
    m_requests.ForEach([](u32, CSessionInviteRequest* const& request) { request->m_task.Poll(); });
}

// Also run by the destructor and by a repeated Initialise, so each step must bear being repeated.
// Listening stops first so that no delivery reaches a destroyed map, and the node allocators go
// last because the maps still give nodes back to them.
void CSessionInvitationController::Shutdown() {
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Unsubscribe(SessionInvitations::kInviteReceived,
                               EventDelegate(this, &CSessionInvitationController::OnInviteReceived));
        m_bSubscribed = false;
    }
    m_received.Destroy();
    DestroyRequests();
    m_requests.Destroy();
    m_pReceivedPool.reset();
    m_pRequestNodes.reset();
    m_bInitialised = false;
}

CSessionInviteRequest* CSessionInvitationController::Find(u32 userIndex) const {
    CSessionInviteRequest* const* found = m_requests.FindValue(userIndex);
    return found ? *found : nullptr;
}

const CSessionInviteRequest* CSessionInvitationController::FindRequest(u32 userIndex) const { return Find(userIndex); }

// Asked afresh on each call instead of being remembered, as the handler of an index can be
// replaced or stop hosting between calls.
CSessionJoinHandler* CSessionInvitationController::ValidHandler(u32 userIndex) const {
    ISessionController* sessions = m_sessionSource ? m_sessionSource() : nullptr;
    CSessionJoinHandler* handler = sessions ? sessions->GetHandler(&userIndex) : nullptr;
    return handler && handler->IsHost() ? handler : nullptr;
}

// Mirrors the allocation in CreateInviteRequest: the destructor is called by hand, then the block
// returns to the heap, or to the aligned operator delete when there is none.
void CSessionInvitationController::DestroyRequest(CSessionInviteRequest* request) {
    if (!request) return;
    request->~CSessionInviteRequest();
    if (m_pHeap)
        m_pHeap->Free(request, 0, 0, kSite);
    else
        ::operator delete(request, std::align_val_t(alignof(CSessionInviteRequest)));
}

void CSessionInvitationController::DestroyRequests() {
    // The map holds dangling pointers from here until Clear, so nothing may look up a request in
    // between.
    m_requests.ForEach([&](u32, CSessionInviteRequest* const& request) { DestroyRequest(request); });
    m_requests.Clear();
}

// The handler only has to exist here; whether it hosts is checked when an invitation is sent.
bool CSessionInvitationController::CreateInviteRequest(u32 userIndex) {
    if (!m_bInitialised || Find(userIndex)) return false;
    ISessionController* sessions = m_sessionSource ? m_sessionSource() : nullptr;
    CSessionJoinHandler* handler = sessions ? sessions->GetHandler(&userIndex) : nullptr;
    if (!handler) return false;
    void* block = m_pHeap
                      ? m_pHeap->Alloc(sizeof(CSessionInviteRequest), alignof(CSessionInviteRequest), 0, 0, kSite)
                      : ::operator new(sizeof(CSessionInviteRequest), std::align_val_t(alignof(CSessionInviteRequest)),
                                       std::nothrow);
    if (!block) return false;
    auto* request = new (block) CSessionInviteRequest(handler);
    if (!m_requests.Insert(userIndex, request)) {
        DestroyRequest(request);
        return false;
    }
    return true;
}

// The invited list goes with the request, so its users can no longer take a reserved place.
// Erasing first keeps the map from holding a destroyed request.
bool CSessionInvitationController::RemoveInviteRequest(u32 userIndex) {
    CSessionInviteRequest* request = Find(userIndex);
    if (!request) return false;
    m_requests.Erase(userIndex);
    DestroyRequest(request);
    return true;
}

bool CSessionInvitationController::HasInviteRequest(u32 userIndex) const { return Find(userIndex) != nullptr; }

bool CSessionInvitationController::IsRequestIdle(u32 userIndex) const {
    const CSessionInviteRequest* request = Find(userIndex);
    return ValidHandler(userIndex) && request && request->m_task.GetState() < CRemoteOperation::kRunning;
}

// The list grows only on success, so a user whose invitation is still under way counts as not
// invited.
bool CSessionInvitationController::IsNotInvited(u32 userIndex, const CCorventUserID& userId) const {
    const CSessionInviteRequest* request = Find(userIndex);
    return request && FindSlotIndex(request->m_invited, userId) < 0;
}

bool CSessionInvitationController::Invite(u32 userIndex, const SessionInvitees& invitees,
                                          const SSessionInviteAttachment* attachment) {
    CSessionJoinHandler* handler = ValidHandler(userIndex);
    CSessionInviteRequest* request = Find(userIndex);
    if (!handler || !request) return false;
    // With 9 users invited, 2 more make 11 and pass, while 3 make 12 and the whole invitation is
    // refused, not shortened. The sum is taken in 64 bits so it cannot wrap.
    if (u64(request->m_invited.Count()) + invitees.Count() > SessionInvitations::kMaxInvitees) return false;
    // The index's handler of today: one made again since the request was
    // filed is the one whose session is hosted now.
    if (request->m_task.GetState() != CRemoteOperation::kRunning) request->m_task.SetHandler(handler);
    return request->m_task.Invite(invitees, attachment,
                                  CRemoteOperation::Callback(request, &CSessionInviteRequest::OnResult));
}

bool CSessionInvitationController::InviteUser(u32 userIndex, const CCorventUserID& userId,
                                              const SSessionInviteAttachment* attachment) {
    SessionInvitees one;
    one.PushBack(userId);
    return Invite(userIndex, one, attachment);
}

bool CSessionInvitationController::InviteUsers(u32 userIndex, const SessionInvitees& invitees,
                                               const SSessionInviteAttachment* attachment) {
    return Invite(userIndex, invitees, attachment);
}

bool CSessionInvitationController::HasReceivedInvite(const CCorventUserID& senderId) const {
    return GetReceivedInvite(senderId) != nullptr;
}

// The pointer leads into the map's own record, which a newer invitation overwrites in place and
// removal ends; CopyReceivedInvite gives a copy that lasts.
const SReceivedSessionInvite* CSessionInvitationController::GetReceivedInvite(const CCorventUserID& senderId) const {
    // Two senders may fold to one key: only the sender's own record answers.
    const SReceivedSessionInvite* found = m_received.FindValue(SenderKey(senderId));
    return found && found->m_sender == senderId ? found : nullptr;
}

bool CSessionInvitationController::CopyReceivedInvite(const CCorventUserID& senderId,
                                                      SReceivedSessionInvite& out) const {
    const SReceivedSessionInvite* found = GetReceivedInvite(senderId);
    if (!found) return false;
    out = *found;
    return true;
}

// The lookup compares the full id first; erasing by key alone could remove the invitation of
// another sender with the same key.
bool CSessionInvitationController::RemoveReceivedInvite(const CCorventUserID& senderId) {
    return GetReceivedInvite(senderId) && m_received.Erase(SenderKey(senderId));
}

u32 CSessionInvitationController::MayTakeReservedPlace(const u32* handlerKey, const CCorventUserID& onlineId) {
    if (!handlerKey) return 0;
    const CSessionInviteRequest* request = Find(*handlerKey);
    return request && FindSlotIndex(request->m_invited, onlineId) >= 0 ? 1 : 0;
}

void CSessionInvitationController::OnInviteReceived(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataCorventSessionInvite>(kind, value);
    if (!payload || !m_bInitialised) return;
    const SCorventSessionInvite& invite = payload->m_invite;
    // Filled as a fresh local and then assigned whole, so a 200-byte attachment replacing a
    // 1,000-byte one leaves none of the old bytes behind.
    SReceivedSessionInvite received;
    received.m_sender = CCorventUserID(invite.m_uSenderId);
    received.m_senderName.Assign(invite.m_szSenderName.c_str());
    received.m_sessionId = invite.m_sessionId;
    received.m_sessionId.m_uSize = std::min(received.m_sessionId.m_uSize, SCorventSessionId::kSize);
    // The size a payload claims is never trusted past what it can hold.
    received.m_attachmentSize = std::min(invite.m_uAttachmentSize, SessionInvitations::kAttachmentCapacity);
    std::memcpy(received.m_attachment, invite.m_auAttachment, received.m_attachmentSize);
    // The key is the two halves of the id XORed: halves 5 and 0 give 5, and so do 4 and 1, so
    // different senders can meet in one record.
    const u32 key = SenderKey(received.m_sender);
    // The newer invitation takes the key's record, also from another sender
    // whose id folds to the same key.
    if (SReceivedSessionInvite* held = m_received.FindValue(key)) {
        *held = received;
        return;
    }
    // With every record of the pool taken the invitation is dropped.
    m_received.Insert(key, received);
}
