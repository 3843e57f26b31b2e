/*
 * Carries out session actions against the SDK and reports their progress through one callback as
 * an action and a status. Publish, Republish, ChangeParameters and Delete start remote tasks, and
 * the matching Poll methods read those tasks later and report how they ended. Publish and
 * Republish share one create task, so starting either cancels the one before. Join and Close work
 * on the SDK session directly, and a join needs its session key in the SDK's key map first. The
 * dispatcher at the end routes a reported status to one of four handlers.
 */
#include "multiplayer/session/session_platform.h"

#include "core/log/log.h"
#include "multiplayer/session/session_messages.h"
#include "online/corvent_core.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_player.h"
#include "online/sdk/net/session/lk_player_manager.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/sdk/net/transport/lk_message.h"

namespace {

constexpr const char* kLogTag = "MultiplayerSession";
constexpr u32 kLogChannel = 2;

// Indexed by action number, so the order of the texts must follow the action values.
const char* const kActionTexts[] = {
    "null", "create/publish", "join", "gather peers", "create player (self)", "tick",
    "delete", "close", "republish", "migrate peers", "change parameters",
};

// The session's players are the SDK's own class.
class CSessionPlayerFactory final : public lkPlayerFactory {
public:
    lkPlayer* create() override { return new lkPlayer(); }
    // Must name the same class that create() allocates; change the two together.
    uint32_t getSize() override { return uint32_t(sizeof(lkPlayer)); }
};

// Uses the global SDK instance when no net is given. Null when there is no instance, router or
// map, so callers must test the result.
lkSecurityKeyMap* KeyMap(lkNetImpl* net) {
    if (!net) net = lkNetImpl::getInstance();
    lkSocketRouter* router = net ? net->getSocketRouter() : nullptr;
    return router ? router->getSecurityKeyMap() : nullptr;
}

// A task the manager refused to send stays empty and would never finish:
// it counts as no task at all.
bool WentOut(const lkReference<lkRemoteTask>& task) { return task && task->getStatus() != LK_EMPTY; }

}  // namespace

const char* GetSessionActionText(u32 action) {
    // The bound comes from the table itself: with 11 texts, action 10 gives "change parameters"
    // and 11 gives "?".
    return action < sizeof(kActionTexts) / sizeof(kActionTexts[0]) ? kActionTexts[action] : "?";
}

// A null net is accepted for key handling: KeyMap then looks up the global instance at each call.
CSessionPlatform_Corvent::CSessionPlatform_Corvent(lkNetImpl* net) : m_pNet(net) {
    // Null while the SDK's singletons are being torn down: nothing to install.
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    // The slot keeps the first factory; a second one would only be dropped.
    if (slot && !slot->getFactory()) slot->setFactory(new CSessionPlayerFactory());
}

// Cancels what still runs without reporting any outcome.
CSessionPlatform_Corvent::~CSessionPlatform_Corvent() {
    m_createTask.Abort();
    m_changeTask.Abort();
    m_deleteTask.Abort();
}

void CSessionPlatform_Corvent::Notify(u32 action, u32 status) {
    // The result lives on this stack frame, so a callback that needs it later must copy the
    // fields, not keep the pointer.
    SSessionPlatformResult result;
    result.m_pPlatform = this;
    result.m_uAction = action;
    result.m_uStatus = status;
    m_callback(&result);
}

// Turns a task's final state into a session outcome. 0 stands for any other state, and callers
// take it as nothing to report yet.
u32 CSessionPlatform_Corvent::TaskOutcome(const RemoteTaskHandle& handle) {
    u32 error = 0;
    switch (handle.GetState(error)) {
    case RemoteTaskHandle::STATE_SUCCEEDED:
        return ESESSIONOUTCOME_SUCCEEDED;
    case RemoteTaskHandle::STATE_FAILED:
        return ESESSIONOUTCOME_FAILED;
    case RemoteTaskHandle::STATE_CANCELLED:
        return ESESSIONOUTCOME_CANCELLED;
    default:
        return 0;
    }
}

bool CSessionPlatform_Corvent::IsAlive(const lkSession* session) {
    if (!session) return false;
    const u32 state = session->getState();
    // Relies on the order of the SDK's state values; both ends of the range count as alive.
    return state >= LK_SESSION_CONNECTING_HOST && state <= LK_SESSION_READY;
}

// Made for repeated polling: a task that has not ended gives no report, and one that has ended is
// reported once. The outcome is read first because the handle is given up before the report.
void CSessionPlatform_Corvent::ReportAndDrop(RemoteTaskHandle& handle, u32 action) {
    const u32 outcome = TaskOutcome(handle);
    if (!outcome) return;
    // Dropped before the report, so that a task the callback starts on the
    // same handle is not the one cancelled.
    handle.Abort();
    Notify(action, outcome);
}

// Shared by Publish and Republish. The earlier create is aborted before anything can fail, so a
// false return leaves no older task behind. The service receives the address of sessionIdResult
// for a task that runs on after this call, so pass storage that outlives it.
bool CSessionPlatform_Corvent::StartCreate(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                                           ISessionPlatformClient& handler) {
    m_createTask.Abort();
    lkMatchMaking* service = GetMatchMakingService(handler.GetServiceName());
    if (!service) return false;
    lkReference<lkRemoteTask> task;
    service->createSession(task, info, &sessionIdResult);
    if (!WentOut(task)) return false;
    m_createTask = RemoteTaskHandle(task.get());
    return true;
}

void CSessionPlatform_Corvent::Publish(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                                       ISessionPlatformClient& handler) {
    const bool started = StartCreate(info, sessionIdResult, handler);
    // Logged whether or not the create started; the status reported below tells which.
    Log::Print(kLogChannel, kLogTag,
               "Publishing a session called %s, game type %d, game mode %d, sub game mode %d, channel %d, "
               "instrument %d, time offset %d, filter params [%d, %d, %d, %d], sort params [%.2f, %.2f, %.2f, "
               "%.2f].\n",
               info.GetName(), int(info.GetGameType()), info.GetGameMode(), info.GetSubGameMode(), info.GetChannel(),
               info.GetInstrument(), info.GetTimeOffset(), info.GetFilter(0), info.GetFilter(1), info.GetFilter(2),
               info.GetFilter(3), double(info.GetSort(0)), double(info.GetSort(1)), double(info.GetSort(2)),
               double(info.GetSort(3)));
    Notify(ESESSIONACTION_PUBLISH, started ? ESESSIONOUTCOME_STARTED : ESESSIONOUTCOME_FAILED);
}

// Runs its checks in a fixed order, and the first that fails reports FAILED and ends the call. The
// delivery and player managers are touched only after every check has passed.
void CSessionPlatform_Corvent::Join(ISessionPlatformClient& handler, const SSessionPlayer* localPlayer,
                                    lkSession* session, lkDeliveryManager* deliveryManager,
                                    lkPlayerManager* playerManager) {
    const auto fail = [&] { Notify(ESESSIONACTION_JOIN, ESESSIONOUTCOME_FAILED); };
    SSessionPlayer own;
    const bool hasOwn = handler.GetLocalPlayer(own);
    // A given player must be the same user as the handler's own; without an own record to compare
    // with, a given player is refused.
    if (localPlayer && (!hasOwn || !SSessionPlayer::IsSameUser(own, *localPlayer))) return fail();
    // Without a given player the request speaks for the handler's own.
    const SSessionPlayer& joining = localPlayer ? *localPlayer : own;

    const CSessionMatchMakingInfo& info = handler.GetSessionInfo();
    const lkSecurityId id = info.GetSessionId();
    const lkSecurityKey key = info.GetSessionKey();
    lkReference<lkCommonAddr> host;
    info.GetHostAddress(host, m_pNet);
    // Drops any key still held under this id, so that the registration below does not meet an old
    // one. The new key has to be in the map before the session starts to join.
    UnregisterSessionKey(id);
    if (!RegisterSessionKey(id, key)) return fail();

    const CSessionJoinRequest request(joining.m_userId, handler.GetLocalPlayerIndex(), 1, joining.m_name.c_str());
    lkReference<lkBitBuffer> data = lkMakeReference<lkBitBuffer>(0u, false);
    if (!request.write(*data)) return fail();
    // The tests run left to right, so join is not called without a session and a host address.
    if (!session || !host || !session->join(host, id, key, data.get())) return fail();

    // The join counts only when the handler and the session agree on who hosts.
    const bool client = session->getRole() != LK_SESSION_ROLE_HOST;
    const bool isHost = handler.IsHost();
    // The flags are opposites when both sides agree. A handler that says host with a session in a
    // client role gives true == true and fails; with a host role it gives true == false and goes
    // on.
    if (isHost == client) return fail();

    if (deliveryManager) {
        // Started before the player manager is attached, as that one reaches the session through
        // it. Without a delivery manager the player manager is left alone.
        deliveryManager->start(session);
        if (playerManager) playerManager->attach(deliveryManager);
    }
    // A host has nobody to wait for and is done at once. A client is only under way, and no Poll
    // method of this class reports the end of a join.
    Notify(ESESSIONACTION_JOIN, isHost ? ESESSIONOUTCOME_SUCCEEDED : ESESSIONOUTCOME_STARTED);
}

// Returns without a report when the session, the own player or the buffer is not there, or when
// writing fails.
void CSessionPlatform_Corvent::SendPlayerDetails(ISessionPlatformClient& handler, lkSession* session) {
    SSessionPlayer own;
    if (!session || !handler.GetLocalPlayer(own)) return;
    const CSessionPlayerDetails details(own);
    lkReference<lkMessage> message = lkMakeReference<lkMessage>(uint8_t(SESSION_MESSAGE_PLAYER_DETAILS), false);
    lkReference<lkBitBuffer> bits;
    // This is the message's own buffer, so writing the details into it fills the message, which
    // must happen before the send.
    message->getBitBuffer(bits);
    if (!bits || !details.write(*bits)) return;
    session->sendToAll(message, true);
}

void CSessionPlatform_Corvent::Republish(const CSessionMatchMakingInfo& info, lkSessionID& sessionIdResult,
                                         ISessionPlatformClient& handler) {
    // With a session that is not alive StartCreate is not reached, so a create already running is
    // left untouched.
    const bool started = IsAlive(handler.GetSession()) && StartCreate(info, sessionIdResult, handler);
    Notify(ESESSIONACTION_REPUBLISH, started ? ESESSIONOUTCOME_STARTED : ESESSIONOUTCOME_FAILED);
}

// A newer change replaces one still running. FAILED means that the session is not alive; CANCELLED
// means that it is alive but no update went out.
void CSessionPlatform_Corvent::ChangeParameters(const CSessionMatchMakingInfo& info,
                                                const lkSessionID& sessionIdResult, ISessionPlatformClient& handler) {
    if (!IsAlive(handler.GetSession())) return Notify(ESESSIONACTION_CHANGE_PARAMETERS, ESESSIONOUTCOME_FAILED);
    m_changeTask.Abort();
    lkReference<lkRemoteTask> task;
    // Without a service the task stays null, which WentOut below treats like a refused one.
    if (lkMatchMaking* service = GetMatchMakingService(handler.GetServiceName()))
        service->updateSession(task, sessionIdResult, info);
    if (!WentOut(task)) return Notify(ESESSIONACTION_CHANGE_PARAMETERS, ESESSIONOUTCOME_CANCELLED);
    m_changeTask = RemoteTaskHandle(task.get());
    Notify(ESESSIONACTION_CHANGE_PARAMETERS, ESESSIONOUTCOME_STARTED);
}

// Begins the leave; PollClose has to be called afterwards to finish it. A running delete is not
// cancelled. STARTED is reported even for a null or idle session, and the next PollClose then
// reports success at once.
void CSessionPlatform_Corvent::Close(ISessionPlatformClient& /*handler*/, lkSession* session,
                                     lkDeliveryManager* deliveryManager, lkPlayerManager* playerManager) {
    m_createTask.Abort();
    m_changeTask.Abort();
    if (session && session->getState() != LK_SESSION_IDLE) {
        session->leave();
        // The player manager reaches the session through the delivery
        // manager, so it lets go first.
        if (playerManager) playerManager->detach();
        if (deliveryManager) deliveryManager->stop();
    }
    Notify(ESESSIONACTION_CLOSE, ESESSIONOUTCOME_STARTED);
}

// Needs no live session, only the handler's service name and session id. An earlier delete is
// given up first.
void CSessionPlatform_Corvent::Delete(ISessionPlatformClient& handler) {
    m_deleteTask.Abort();
    lkMatchMaking* service = GetMatchMakingService(handler.GetServiceName());
    if (!service) return Notify(ESESSIONACTION_DELETE, ESESSIONOUTCOME_FAILED);
    lkReference<lkRemoteTask> task;
    service->deleteSession(task, handler.GetSessionID());
    if (!WentOut(task)) return Notify(ESESSIONACTION_DELETE, ESESSIONOUTCOME_FAILED);
    m_deleteTask = RemoteTaskHandle(task.get());
    Notify(ESESSIONACTION_DELETE, ESESSIONOUTCOME_STARTED);
}

// Republish uses the same task, so the poll must match the call that started it, or the outcome is
// reported under the wrong action.
void CSessionPlatform_Corvent::PollPublish() { ReportAndDrop(m_createTask, ESESSIONACTION_PUBLISH); }

void CSessionPlatform_Corvent::CreateLocalPlayer(lkPlayerManager* playerManager) {
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    lkPlayer* made = slot ? slot->createPlayer() : nullptr;
    if (!made) return;
    // The manager does not keep the object; this reference frees it.
    const lkReference<lkPlayer> player(made);
    // Success is the one outcome reported here; in the other cases the callback is not called.
    if (playerManager && playerManager->addPlayer(made))
        Notify(ESESSIONACTION_CREATE_PLAYER, ESESSIONOUTCOME_SUCCEEDED);
}

void CSessionPlatform_Corvent::Tick(ISessionPlatformClient& handler) {
    // Silent while the session is alive; otherwise every tick reports the failure again.
    if (!IsAlive(handler.GetSession())) Notify(ESESSIONACTION_TICK, ESESSIONOUTCOME_FAILED);
}

void CSessionPlatform_Corvent::PollRepublish(ISessionPlatformClient& handler) {
    // The session is checked before the task, so even a finished create counts as failed once the
    // session is no longer alive. The task then stays in its handle.
    if (!IsAlive(handler.GetSession())) return Notify(ESESSIONACTION_REPUBLISH, ESESSIONOUTCOME_FAILED);
    ReportAndDrop(m_createTask, ESESSIONACTION_REPUBLISH);
}

void CSessionPlatform_Corvent::MigratePeers(ISessionPlatformClient& handler) {
    if (!IsAlive(handler.GetSession())) Notify(ESESSIONACTION_MIGRATE_PEERS, ESESSIONOUTCOME_FAILED);
}

void CSessionPlatform_Corvent::PollChangeParameters(ISessionPlatformClient& handler) {
    if (!IsAlive(handler.GetSession())) return Notify(ESESSIONACTION_CHANGE_PARAMETERS, ESESSIONOUTCOME_FAILED);
    ReportAndDrop(m_changeTask, ESESSIONACTION_CHANGE_PARAMETERS);
}

// The return value tells whether the session is idle now. SUCCEEDED is reported by a call that
// already finds it idle on entry; a call whose finishLeave brings it to idle returns true without
// a report.
bool CSessionPlatform_Corvent::PollClose(lkSession* session) {
    if (!session || session->getState() == LK_SESSION_IDLE) {
        Notify(ESESSIONACTION_CLOSE, ESESSIONOUTCOME_SUCCEEDED);
        return true;
    }
    session->finishLeave();
    return session->getState() == LK_SESSION_IDLE;
}

void CSessionPlatform_Corvent::PollDelete() {
    // Keeps the handle, unlike ReportAndDrop, so later polls read and report the same outcome
    // until the task is aborted.
    if (const u32 outcome = TaskOutcome(m_deleteTask)) Notify(ESESSIONACTION_DELETE, outcome);
}

// The id comes from idSource and the key from info, so the two must belong to the same session.
bool CSessionPlatform_Corvent::RegisterSessionFrom(const CSessionMatchMakingInfo& info, const lkSessionID& idSource) {
    return RegisterSessionKey(idSource.getId(), info.GetSessionKey());
}

// Makes a key for the holder's id and stores both in info, which keeps them a pair. Nothing enters
// the key map here; registering is a separate call.
void CSessionPlatform_Corvent::GenerateSessionKey(CSessionMatchMakingInfo& info, lkSessionID& idHolder) {
    lkSecurityKey key;
    lkSecurityKeyMap::initKey(idHolder.getId(), key);
    info.SetSessionIdFrom(idHolder);
    info.SetSessionKey(key);
}

bool CSessionPlatform_Corvent::RegisterSessionKey(const lkSecurityId& id, const lkSecurityKey& key) {
    lkSecurityKeyMap* map = KeyMap(m_pNet);
    // False when no key map can be reached, as well as when the map refuses the key.
    return map && map->registerKey(id, key);
}

void CSessionPlatform_Corvent::UnregisterSessionKey(const lkSecurityId& id) {
    if (lkSecurityKeyMap* map = KeyMap(m_pNet)) map->unregisterKey(id);
}

// Calls at most one handler and passes its answer back. A null result or an unknown status calls
// none and gives false.
bool SessionResultDispatcher::Dispatch(const SSessionPlatformResult* result) const {
    if (!result) return false;
    switch (result->m_uStatus) {
    case ESESSIONOUTCOME_STARTED:
        return m_inProgress(result);
    case ESESSIONOUTCOME_SUCCEEDED:
        return m_succeeded(result);
    case ESESSIONOUTCOME_FAILED:
        return m_failed(result);
    case ESESSIONOUTCOME_CANCELLED:
        return m_cancelled(result);
    default:
        return false;
    }
}
