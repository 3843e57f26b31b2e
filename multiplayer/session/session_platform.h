#pragma once
// The session join handlers' gateway to the online service: it publishes,
// changes and deletes a session on the lobby's matchmaking service, joins
// and leaves the SDK's peer session, creates the local player, sends the
// local player's details, keeps the session's id and pairing key in the
// SDK's key map, and reports every step through one callback. It keeps no
// session state of its own beyond three task handles and the callback.
//
// Everything runs on the thread that drives the join handlers; the SDK's
// tasks are only looked at through their status.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "multiplayer/session/session_listener_adapter.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_player.h"
#include "online/remote_task_handle.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/services/lk_matchmaking.h"

class lkDeliveryManager;
class lkNetImpl;
class lkPlayerManager;
class lkSession;

// The text of a session action ("null" .. "change parameters"); "?" past 10.
const char* GetSessionActionText(u32 action);

// What the platform places in its reports as itself.
class CSessionPlatformIdentity {
public:
    virtual ~CSessionPlatformIdentity() = default;
};

struct SSessionPlatformResult {
    const CSessionPlatformIdentity* m_pPlatform = nullptr;
    u32 m_uAction = ESESSIONACTION_NULL;
    u32 m_uStatus = 0;
};

// What the platform asks of the join handler that drives it.
class ISessionPlatformClient {
public:
    virtual ~ISessionPlatformClient() = default;
    // The matchmaking name; the lobby keeps one matchmaking service per name.
    virtual const char* GetServiceName() const = 0;
    // The id the service gave the published session.
    virtual const lkSessionID& GetSessionID() const = 0;
    virtual const CSessionMatchMakingInfo& GetSessionInfo() const = 0;
    // False when the handler has no local player.
    virtual bool GetLocalPlayer(SSessionPlayer& out) const = 0;
    virtual i32 GetLocalPlayerIndex() const = 0;
    virtual bool IsHost() const = 0;
    virtual lkSession* GetSession() const = 0;
    virtual lkDeliveryManager* GetDeliveryManager() const = 0;
    virtual lkPlayerManager* GetPlayerManager() const = 0;
};

class CSessionPlatform_Corvent : public CSessionPlatformIdentity {
public:
    using Callback = Delegate<void(const SSessionPlatformResult* result)>;

    // Makes sure the SDK's player factory is installed. The key map and the
    // address set are those of the network object given (null: the
    // process-wide one, looked up at each use).
    explicit CSessionPlatform_Corvent(lkNetImpl* net = nullptr);
    // Cancels whatever the three handles hold.
    ~CSessionPlatform_Corvent() override;
    CSessionPlatform_Corvent(const CSessionPlatform_Corvent&) = delete;
    CSessionPlatform_Corvent& operator=(const CSessionPlatform_Corvent&) = delete;

    // The last delegate set receives every report.
    virtual void SetCallback(const Callback& callback) { m_callback = callback; }
    virtual u32 ToPlatformValue(u32 value) const { return value; }

    // Create-session task for info; sessionIdResult receives the new id and
    // must outlive the task. {1, 2}, or {1, 1} when no task went out.
    virtual void Publish(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                         ISessionPlatformClient& handler);
    // Joins (or, with the handler's own address as host, hosts) the peer
    // session of the handler's session information. localPlayer may be null.
    virtual void Join(ISessionPlatformClient& handler, const SSessionPlayer* localPlayer, lkSession* session,
                      lkDeliveryManager* deliveryManager, lkPlayerManager* playerManager);
    // The local player's details to every member, reliably; no report.
    virtual void SendPlayerDetails(ISessionPlatformClient& handler, lkSession* session);
    virtual void Republish(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                           ISessionPlatformClient& handler);
    virtual void ChangeParameters(const CSessionMatchMakingInfo& info, const lkSessionID& sessionIdResult,
                                  ISessionPlatformClient& handler);
    virtual void Close(ISessionPlatformClient& handler, lkSession* session, lkDeliveryManager* deliveryManager,
                       lkPlayerManager* playerManager);
    virtual void Delete(ISessionPlatformClient& handler);
    virtual void PollPublish();
    // {4, 3} when the player manager took the player; nothing on failure.
    virtual void CreateLocalPlayer(lkPlayerManager* playerManager);
    virtual void Tick(ISessionPlatformClient& handler);
    virtual void PollRepublish(ISessionPlatformClient& handler);
    virtual void MigratePeers(ISessionPlatformClient& handler);
    virtual void PollChangeParameters(ISessionPlatformClient& handler);
    // {7, 3} once the session is idle; otherwise one step of its closing,
    // true when that step brought it to idle.
    virtual bool PollClose(lkSession* session);
    // Reports the delete task's outcome; the handle keeps the task.
    virtual void PollDelete();
    virtual bool RegisterSessionFrom(const CSessionMatchMakingInfo& info, const lkSessionID& idSource);
    // A new random id (into idHolder) and key, both stored into info.
    virtual void GenerateSessionKey(CSessionMatchMakingInfo& info, lkSessionID& idHolder);
    // False without a started network object, or when the id is already
    // registered.
    virtual bool RegisterSessionKey(const lkSecurityId& id, const lkSecurityKey& key);
    virtual void UnregisterSessionKey(const lkSecurityId& id);

    lkNetImpl* GetNet() const { return m_pNet; }

    // The outcome of a held task by the platform's rule: 0 while there is
    // nothing to report (no task, or one not finished), else the status.
    static u32 TaskOutcome(const RemoteTaskHandle& handle);
    // States 1 to 5 of the SDK session.
    static bool IsAlive(const lkSession* session);

    const RemoteTaskHandle& GetCreateTask() const { return m_createTask; }
    const RemoteTaskHandle& GetChangeTask() const { return m_changeTask; }
    const RemoteTaskHandle& GetDeleteTask() const { return m_deleteTask; }

private:
    void Notify(u32 action, u32 status);
    // True when the task went out (it is held from then on).
    bool StartCreate(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                     ISessionPlatformClient& handler);
    // Reports a finished task and cancels the handle.
    void ReportAndDrop(RemoteTaskHandle& handle, u32 action);

    lkNetImpl* m_pNet;
    Callback m_callback;
    RemoteTaskHandle m_createTask;  // publish and republish
    RemoteTaskHandle m_changeTask;
    RemoteTaskHandle m_deleteTask;
};

// Routes platform reports by status to one of four delegates.
class SessionResultDispatcher {
public:
    using Handler = Delegate<bool(const SSessionPlatformResult* result)>;

    SessionResultDispatcher() = default;
    SessionResultDispatcher(const Handler& inProgress, const Handler& succeeded, const Handler& failed,
                            const Handler& cancelled)
        : m_inProgress(inProgress), m_succeeded(succeeded), m_failed(failed), m_cancelled(cancelled) {}

    // What the matching delegate returns; false for another status.
    bool Dispatch(const SSessionPlatformResult* result) const;

private:
    Handler m_inProgress;
    Handler m_succeeded;
    Handler m_failed;
    Handler m_cancelled;
};
