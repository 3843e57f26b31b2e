#pragma once
// Invitations into peer-to-peer sessions: a local player who hosts a
// session invites other online users into it through the lobby's
// matchmaking service, and the invitations the lobby pushes to this device
// are kept until the game takes them. Invited users are also the ones the
// host lets take a reserved place of its session.
//
// Requests are filed by the index the session controller files the
// inviting player's join handler under; a "valid" index is one whose
// handler exists and hosts.
//
// Game-loop thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"
#include "multiplayer/session/session_join_handler.h"
#include "multiplayer/session/session_notifications.h"
#include "online/clients/online_event_data.h"
#include "online/remote_task_handle.h"

#include <memory>

class ISessionController;

namespace SessionInvitations {
constexpr const char* kInviteReceived = "EVENT_CORVENT_SESSION_INVITE_RECEIVED";
// Users one request may invite, over all its invitations.
constexpr u32 kMaxInvitees = 11;
// Invitations kept at a time, one per sender.
constexpr u32 kMaxReceived = 16;
constexpr u32 kAttachmentCapacity = 1024;
constexpr u32 kReceivedBuckets = 16;
}  // namespace SessionInvitations

using SessionInvitees = CFixedArray<CCorventUserID, SessionInvitations::kMaxInvitees>;

// What the inviting game sends along with an invitation.
struct SSessionInviteAttachment {
    u8 m_data[SessionInvitations::kAttachmentCapacity] = {};
    u32 m_size = 0;
    // Bytes past the capacity are cut off.
    void Assign(const u8* data, u32 size);
};

// An invitation the lobby delivered: the sender, the session it is for and
// what the sender attached (at most 1,024 bytes).
struct SReceivedSessionInvite {
    CCorventUserID m_sender;
    CFixedString<64> m_senderName;
    SCorventSessionId m_sessionId;
    u8 m_attachment[SessionInvitations::kAttachmentCapacity] = {};
    u32 m_attachmentSize = 0;
};

// How an invitation task ended, as its callback is told.
class CSessionInviteResult : public CNotificationBase {
public:
    enum EKind : u32 { kSucceeded = 3, kFailed = 4, kCancelled = 5 };
    u32 m_kind = 0;
    const CSessionJoinHandler* m_handler = nullptr;
    // Succeeded: who was invited, and the attachment sent (null for none).
    const SessionInvitees* m_invitees = nullptr;
    const SSessionInviteAttachment* m_attachment = nullptr;
    // Failed: the task's error code and its state (RemoteTaskHandle's).
    u32 m_errorCode = 0;
    u32 m_taskState = 0;
};

// One remote operation of the lobby: the task that runs it and where it is.
class CRemoteOperation {
public:
    enum EState : u32 { kIdle = 0, kEnded = 1, kRunning = 2, kCancelled = 5 };
    using Callback = Delegate<void(const CSessionInviteResult& result)>;

    CRemoteOperation() = default;
    // Aborts a task that still runs; nobody is told.
    virtual ~CRemoteOperation();
    CRemoteOperation(const CRemoteOperation&) = delete;
    CRemoteOperation& operator=(const CRemoteOperation&) = delete;

    virtual bool Start() = 0;
    // Aborts the task; the callback hears of it when a task was running.
    virtual void Cancel();
    virtual u32 GetState() const { return m_state; }
    virtual void SetCallback(const Callback& callback) { m_callback = callback; }

    const RemoteTaskHandle& GetTask() const { return m_task; }

protected:
    virtual void ReportCancelled() = 0;

    RemoteTaskHandle m_task;
    u32 m_state = kIdle;
    Callback m_callback;
};

// The invite task of one inviting player: the users of its last invitation
// and what it attached, sent with the player's session to the lobby.
class CSessionInviteTask final : public CRemoteOperation {
public:
    explicit CSessionInviteTask(CSessionJoinHandler* handler) : m_handler(handler) {}

    // Starts the task of the invitees already set (idle or ended, with at
    // least one invitee).
    bool Start() override;
    // Only idle or ended and with invitees: they replace the last ones, the
    // attachment (null for none) is copied and the task starts. True once a
    // task runs.
    bool Invite(const SessionInvitees& invitees, const SSessionInviteAttachment* attachment,
                const Callback& callback);
    bool InviteOne(const CCorventUserID& userId, const SSessionInviteAttachment* attachment,
                   const Callback& callback);
    // Once a frame: a task that ended is let go and its report delivered.
    void Poll();

    CSessionJoinHandler* GetHandler() const { return m_handler; }
    void SetHandler(CSessionJoinHandler* handler) { m_handler = handler; }
    const SessionInvitees& GetInvitees() const { return m_invitees; }
    bool HasAttachment() const { return m_hasAttachment != 0; }
    const SSessionInviteAttachment& GetAttachment() const { return m_attachment; }

private:
    // Empty when the handler's matchmaking service is not there (offline).
    void StartTask(RemoteTaskHandle& out);
    void ReportCancelled() override;
    void ReportFailed(u32 errorCode, u32 taskState);
    void ReportSucceeded();
    void Deliver(const CSessionInviteResult& result);

    SessionInvitees m_invitees;
    CSessionJoinHandler* m_handler;
    SSessionInviteAttachment m_attachment;
    u32 m_hasAttachment = 0;
};

// One inviting player's invitations: who has been invited so far, and the
// task that sends the next ones.
struct CSessionInviteRequest {
    explicit CSessionInviteRequest(CSessionJoinHandler* handler) : m_task(handler) {}
    // A succeeded invitation adds its users while fewer than 11 are held.
    void OnResult(const CSessionInviteResult& result);

    SessionInvitees m_invited;
    CSessionInviteTask m_task;
};

class ISessionInvitationController {
public:
    using SessionSource = Delegate<ISessionController*()>;
    virtual ~ISessionInvitationController() = default;

    // False when the index has a request or no join handler.
    virtual bool CreateInviteRequest(u32 userIndex) = 0;
    // The request's task is aborted.
    virtual bool RemoveInviteRequest(u32 userIndex) = 0;
    virtual bool HasInviteRequest(u32 userIndex) const = 0;
    // A valid index whose request's task is not running (or cancelled).
    virtual bool IsRequestIdle(u32 userIndex) const = 0;
    // False without a request; else whether the user is not among the invited.
    virtual bool IsNotInvited(u32 userIndex, const CCorventUserID& userId) const = 0;
    // A valid index with a request that has invited fewer than 11 (counting
    // the new ones); false when the task runs or cannot start.
    virtual bool InviteUser(u32 userIndex, const CCorventUserID& userId,
                            const SSessionInviteAttachment* attachment) = 0;
    virtual bool InviteUsers(u32 userIndex, const SessionInvitees& invitees,
                             const SSessionInviteAttachment* attachment) = 0;
    // Received invitations, by their sender.
    virtual bool HasReceivedInvite(const CCorventUserID& senderId) const = 0;
    virtual const SReceivedSessionInvite* GetReceivedInvite(const CCorventUserID& senderId) const = 0;
    virtual bool CopyReceivedInvite(const CCorventUserID& senderId, SReceivedSessionInvite& out) const = 0;
    virtual bool RemoveReceivedInvite(const CCorventUserID& senderId) = 0;
    // Where the session controller is found; unset, no index is valid.
    virtual void SetSessionSource(const SessionSource& source) = 0;
};

class CSessionInvitationController final : public IRegistered,
                                           public IUpdatable,
                                           public ISessionInvitationController,
                                           public ISessionReservedPlaces {
public:
    static const RegistryTypeInfo kKey;

    CSessionInvitationController() = default;
    ~CSessionInvitationController() override;
    CSessionInvitationController(const CSessionInvitationController&) = delete;
    CSessionInvitationController& operator=(const CSessionInvitationController&) = delete;

    // Makes both maps (the received ones' 16 records up front) and listens
    // for the invitations the lobby delivers.
    void Initialise(IAllocPool* heap) override;
    // Each running task polled: a task that ended reports to its request.
    void Update(f32 timeStep) override;
    // Stops listening, drops the received invitations, then every request
    // (its task aborted).
    void Shutdown() override;

    bool CreateInviteRequest(u32 userIndex) override;
    bool RemoveInviteRequest(u32 userIndex) override;
    bool HasInviteRequest(u32 userIndex) const override;
    bool IsRequestIdle(u32 userIndex) const override;
    bool IsNotInvited(u32 userIndex, const CCorventUserID& userId) const override;
    bool InviteUser(u32 userIndex, const CCorventUserID& userId, const SSessionInviteAttachment* attachment) override;
    bool InviteUsers(u32 userIndex, const SessionInvitees& invitees,
                     const SSessionInviteAttachment* attachment) override;
    bool HasReceivedInvite(const CCorventUserID& senderId) const override;
    const SReceivedSessionInvite* GetReceivedInvite(const CCorventUserID& senderId) const override;
    bool CopyReceivedInvite(const CCorventUserID& senderId, SReceivedSessionInvite& out) const override;
    bool RemoveReceivedInvite(const CCorventUserID& senderId) override;
    void SetSessionSource(const SessionSource& source) override { m_sessionSource = source; }
    const SessionSource& GetSessionSource() const { return m_sessionSource; }

    // ISessionReservedPlaces: 1 when the request filed under the handler's
    // key has invited the user.
    u32 MayTakeReservedPlace(const u32* handlerKey, const CCorventUserID& onlineId) override;

    // A delivered invitation (any other payload is ignored); one from a
    // sender already held replaces that one, one more than 16 is dropped.
    void OnInviteReceived(u32 context, u32 kind, u32 reserved, uptr value);

    bool IsInitialised() const { return m_bInitialised; }
    u32 GetRequestCount() const { return m_requests.Count(); }
    u32 GetReceivedCount() const { return m_received.Count(); }
    const CSessionInviteRequest* FindRequest(u32 userIndex) const;

private:
    static u32 SenderKey(const CCorventUserID& id) { return id.Low() ^ id.High(); }
    // The hosting join handler of the index, or null.
    CSessionJoinHandler* ValidHandler(u32 userIndex) const;
    CSessionInviteRequest* Find(u32 userIndex) const;
    bool Invite(u32 userIndex, const SessionInvitees& invitees, const SSessionInviteAttachment* attachment);
    void DestroyRequest(CSessionInviteRequest* request);
    void DestroyRequests();

    IAllocPool* m_pHeap = nullptr;
    // Made by Initialise on its heap; the maps go before their nodes' allocators.
    std::unique_ptr<CHeapNodeAllocator> m_pRequestNodes;
    std::unique_ptr<CFixedBlockPool> m_pReceivedPool;
    HashMap<CSessionInviteRequest*> m_requests;
    HashMap<SReceivedSessionInvite> m_received;
    SessionSource m_sessionSource;
    bool m_bInitialised = false;
    bool m_bSubscribed = false;
};
