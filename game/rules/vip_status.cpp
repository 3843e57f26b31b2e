/*
 * Tracks a player's VIP status and runs one pack-opening request at a time. Start opens a
 * telemetry session, registers the status values, subscribes to notifications and reads the
 * starting status from a leaderboard; later notifications update it. A pack request binds a
 * pending slot and posts an event, the pack notification completes the slot, and Poll passes the
 * outcome to the caller's callback. The game component at the end starts the feature and polls it
 * each frame, while the feature itself outlives the mode.
 */
#include "game/rules/vip_status.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"

template class CLeaderboardAdapter<CVIPLeaderboardRow, 1, 1, 1, 1>;

const RegistryTypeInfo VIPStatus::kKey{"VIPStatusRef_featureTypeInfo"};

namespace {
// Gives null while the event manager is not initialised, so callers skip posting and subscribing.
EventManager* Events() {
    EventManager& events = EventManager::Instance();
    return events.IsInitialised() ? &events : nullptr;
}

// Turns the "no user" value into -1, the form the leaderboard request is given.
i32 ActiveUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}
}  // namespace

// ---------------------------------------------------------------------------

void SVIPPackRequest::Poll() {
    // With no bound state there is nothing to refresh, and the last known state, result and error
    // stay as they are.
    if (!m_pending.m_pState) return;
    m_pending.Refresh();
    m_eState = EState(m_pending.m_uState);
    // The result is copied only on success and the error only on failure, so each keeps its
    // earlier value otherwise.
    if (m_eState == kSucceeded) m_bResult = m_pending.m_bResult;
    if (m_eState == kFailed) m_uError = u32(m_pending.m_iErrorCode);
}

// ---------------------------------------------------------------------------

VIPStatus::VIPStatus() { ListenToParameters(true); }

VIPStatus::~VIPStatus() {
    ListenToParameters(false);
    // The adapter goes before the rest of the teardown, and the waiting slot is failed before the
    // request's side of it is cleared.
    m_Requester.DestroyAdapter();
    // A caller still waiting learns that the request is over.
    m_PendingSlot.CompleteFailure(i32(kDestroyedError));
    m_Request.m_pending.Clear();
    Stop();
    // A feature that never started may still hold its subscriptions, its
    // session and its values.
    Subscribe(false);
    LeaveSession();
}

// Null when there is no registry or the registered feature is of another type; callers must test
// for it.
VIPStatus* VIPStatus::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<VIPStatus*>(registry->GetFeature(kKey)) : nullptr;
}

void VIPStatus::ListenToParameters(bool on) {
    const CGameParameters::Listener listener(this, &VIPStatus::OnGameParameters);
    if (on) {
        // Already joined: Start calls this again, and a second listener must not be added.
        if (m_pParameters) return;
        CGameData* data = CGameData::Get();
        if (!data) return;
        m_pParameters = &data->GetParameters();
        m_pParameters->AddListener(listener);
        return;
    }
    // Only the store it joined, and only while the game data still holds it.
    CGameData* data = CGameData::Get();
    if (m_pParameters && data && &data->GetParameters() == m_pParameters) m_pParameters->RemoveListener(listener);
    m_pParameters = nullptr;
}

void VIPStatus::OnGameParameters(CGameParameters* store) {
    // Defaults are restored first, so a key absent from the new store falls back instead of
    // keeping the previous store's value. The new values are used by the next Start, which
    // registers the maximum and reads the leaderboard.
    m_iLeaderboardId = kDefaultLeaderboardId;
    m_uMaxStatus = kDefaultMaxStatus;
    if (const auto id = CDefaultQBTVDataTypeInt::Find(store, kLeaderboardIdKey)) m_iLeaderboardId = id->m_iValue;
    if (const auto max = CDefaultQBTVDataTypeUInt::Find(store, kMaxStatusKey)) m_uMaxStatus = max->m_uValue;
}

void VIPStatus::Subscribe(bool on) {
    EventManager* events = Events();
    // m_bSubscribed makes repeated calls harmless; Stop, Teardown and the destructor rely on this
    // when they unsubscribe in turn.
    if (!events || on == m_bSubscribed) return;
    const EventDelegate status(this, &VIPStatus::OnVipStatusUpdate);
    const EventDelegate pack(this, &VIPStatus::OnVipPackOpened);
    if (on) {
        events->Subscribe(kStatusNotification, status);
        events->Subscribe(kPackNotification, pack);
    } else {
        events->Unsubscribe(kPackNotification, pack);
        events->Unsubscribe(kStatusNotification, status);
    }
    m_bSubscribed = on;
}

void VIPStatus::Start() {
    if (m_bStarted) return;
    // The store may have come after the feature.
    ListenToParameters(true);
    const i32 user = ActiveUserIndex();
    IScoreTelemetry* t = IScoreTelemetry::Get();
    // With no primary user, -1 becomes 0xFFFFFFFF here, and the session is still opened under that
    // number.
    const u32 telemetryUser = u32(user);
    // A start that did not get its read going left its session and values
    // behind: they are taken back first, so nothing is held twice.
    LeaveSession();
    if (t) t->OpenSession(telemetryUser, kSession);
    m_bSessionOpen = true;
    void* context = t ? t->CreateSessionContext(telemetryUser, kSession, "") : nullptr;
    // Remembered so that LeaveSession closes and unregisters under the same user, even if the
    // primary user has changed since. It must be set after the LeaveSession call above, which
    // needs the old value.
    m_uTelemetryUser = telemetryUser;
    m_CurrentStatus.Register(telemetryUser, kSession, 0);
    m_MaxStatus.Register(telemetryUser, kSession, m_uMaxStatus);
    Subscribe(true);
    if (t) t->ReleaseSessionContext(context);
    // Started only if the read got going; otherwise the next Start tries everything again.
    m_bStarted = StartRead(user);
}

// Returns whether the request was accepted, not whether a row was found; the row arrives later in
// OnLeaderboardRowRead.
bool VIPStatus::StartRead(i32 userIndex) {
    CVIPLeaderboardRequester::SRequest r;
    r.m_iUserIndex = userIndex;
    r.m_iLeaderboardId = m_iLeaderboardId;
    r.m_iPriority = kReadPriority;
    r.m_uRetryLimit = kRetryLimit;
    r.m_uDialogWord = kDialogWord;
    r.m_szOptionText.Assign(kRetryOption);
    r.m_callback = CVIPLeaderboardRequester::Callback(this, &VIPStatus::OnLeaderboardRowRead);
    return m_Requester.Request(r);
}

void VIPStatus::OnLeaderboardRowRead(u32 found, const CVIPLeaderboardAdapter::Rows& rows) {
    // A failed read or an empty table counts as status 0, which is still set and posted, so
    // listeners get an answer either way. m_row keeps its old content in that case.
    const bool hasRow = found && rows.Count() > 0;
    if (hasRow) m_row = rows[0];
    const u32 status = hasRow ? rows[0].m_uVIPStatus : 0;
    SetStatus(status);
    PostStatus(status, status);
}

void VIPStatus::SetStatus(u32 status) {
    // Without a registered value, before Start or after Stop, the status is dropped.
    if (m_CurrentStatus.IsRegistered()) m_CurrentStatus.Set(status);
}

void VIPStatus::PostStatus(u32 granted, u32 total) {
    EventManager* events = Events();
    if (!events) return;
    CRewardsProcessEventData_VIPStatus payload;
    payload.Action.Assign("VIPStatusGranted");
    payload.GrantedStatus = granted;
    payload.TotalStatus = total;
    events->Post(CEventName(kStatusUpdated), SEventArg::Payload(&payload));
}

void VIPStatus::ResetStatus() {
    SetStatus(0);
    PostStatus(0, 0);
}

void VIPStatus::OnVipStatusUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* update = PayloadAs<CRewardsProcessEventData_VIPStatus>(kind, payload);
    if (!update) return;
    // The notification's total replaces the status rather than adding to it. The same payload is
    // then posted on under kStatusUpdated with its original kind.
    SetStatus(update->TotalStatus);
    if (EventManager* events = Events())
        events->Post(CEventName(kStatusUpdated), SEventArg::Payload(const_cast<CRewardsProcessEventData_VIPStatus*>(update), kind));
}

void VIPStatus::OnVipPackOpened(u32, u32 kind, u32, uptr payload) {
    const auto* pack = PayloadAs<CRewardsProcessEventData_VIPPackOpened>(kind, payload);
    if (!pack) {
        // An unreadable payload still ends the request, as a failure, so the caller does not wait
        // forever.
        m_PendingSlot.CompleteFailure(i32(kBadPackError));
        return;
    }
    m_PendingSlot.CompleteSuccess(true);
    // The reset must come before the sum is added, or the pack's own status would be wiped. With
    // status 70 and values summing to 30, a pack opened with status ends at 30, any other at 100.
    if (pack->OpenedWithStatus) ResetStatus();
    u32 sum = 0;
    // The count comes from the payload, so it is capped at the array's size before the loop reads
    // it.
    const u32 count = pack->ValueCountA < CRewardsProcessEventData_VIPPackOpened::kMaxValuesA
                          ? pack->ValueCountA
                          : CRewardsProcessEventData_VIPPackOpened::kMaxValuesA;
    for (u32 i = 0; i < count; ++i) sum += CRewardsProcessEventData_VIPPackOpened::HighOf(pack->ValuesA[i]);
    if (sum && m_CurrentStatus.IsRegistered()) m_CurrentStatus.Set(m_CurrentStatus.Get() + sum);
}

// Polls first, so the answer reflects a completion since the last frame.
u32 VIPStatus::GetOpenVipPackState() {
    m_Request.Poll();
    return m_Request.m_eState;
}

u32 VIPStatus::GetOpenVipPackError() {
    m_Request.Poll();
    return m_Request.m_uError;
}

// A finished request keeps its state until this is called, and Request reports busy until then.
// The stored callback is left in place.
void VIPStatus::ClearOpenVipPackRequest() {
    m_Request.m_bResult = false;
    m_Request.m_uError = 0;
    m_Request.m_eState = SVIPPackRequest::kNone;
    m_Request.m_pending.Clear();
}

u32 VIPStatus::RequestOpenVipPack(const Callback& callback) { return Request(callback, false, 0); }

u32 VIPStatus::RequestOpenVipPack(const Callback& callback, u32 packId) { return Request(callback, true, packId); }

u32 VIPStatus::Request(const Callback& callback, bool hasPackId, u32 packId) {
    bool valid = true;
    if (callback)
        m_Request.m_Callback = callback;
    else
        valid = false;
    // kNoPackId marks a request without a pack, so passing it explicitly as an id is refused.
    if (hasPackId && packId == CVIPRequestVipPackEventData::kNoPackId) valid = false;
    // Busy is tested before validity: a bad call made during a running request gets kRequestBusy,
    // not kRequestRefused.
    if (GetOpenVipPackState() != SVIPPackRequest::kNone) return kRequestBusy;
    if (!valid) return kRequestRefused;
    if (!m_PendingSlot.Bind(nullptr, m_Request.m_pending)) return kRequestBusy;
    // The state is taken from the fresh binding before the event is posted, so a handler that
    // answers at once completes a slot already bound.
    m_Request.m_eState = SVIPPackRequest::EState(m_Request.m_pending.m_uState);
    CVIPRequestVipPackEventData request;
    request.m_bHasPackId = hasPackId;
    request.m_uPackId = hasPackId ? packId : CVIPRequestVipPackEventData::kNoPackId;
    if (EventManager* events = Events()) events->Post(CEventName(kOpenPackRequested), SEventArg::Payload(&request));
    return kRequestSent;
}

void VIPStatus::Poll() {
    m_Request.Poll();
    // Only a finished request reaches the callback, which receives the error code;
    // ClearOpenVipPackRequest left that at 0, and success does not change it.
    if (m_Request.m_eState != SVIPPackRequest::kSucceeded && m_Request.m_eState != SVIPPackRequest::kFailed) return;
    if (m_Request.m_Callback) m_Request.m_Callback(m_Request.m_uError);
}

void VIPStatus::Stop() {
    if (!m_bStarted) return;
    Subscribe(false);
    LeaveSession();
    m_Request.m_Callback.Reset();
    m_bStarted = false;
}

void VIPStatus::Teardown() {
    // Stop does nothing for a feature that never started, so the two calls after it release what a
    // failed Start left behind.
    Stop();
    Subscribe(false);
    LeaveSession();
}

void VIPStatus::LeaveSession() {
    // Values are unregistered before their session closes. The open flag is cleared before the
    // close call, so a repeated call does not close the session twice.
    m_MaxStatus.Unregister(m_uTelemetryUser, kSession);
    m_CurrentStatus.Unregister(m_uTelemetryUser, kSession);
    if (!m_bSessionOpen) return;
    m_bSessionOpen = false;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(m_uTelemetryUser, kSession);
}

// ---------------------------------------------------------------------------

u32 CGameponentVIP::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    // Safe to repeat for each new mode, since Start returns at once when the feature is already
    // running.
    if (VIPStatus* vip = VIPStatus::Find()) vip->Start();
    return r;
}

u32 CGameponentVIP::Update(f32 frameTime) {
    const u32 r = CGameModeGameponentBase::Update(frameTime);
    // This per-frame poll is what delivers a pack request's outcome to its callback.
    if (VIPStatus* vip = VIPStatus::Find()) vip->Poll();
    return r;
}

// The feature keeps running after the mode ends.
u32 CGameponentVIP::Shutdown() { return CGameModeGameponentBase::Shutdown(); }

void CGameponentVIP::OnActivate() { (void)VIPStatus::Find(); }

void CGameponentVIP::OnDeactivate() { (void)VIPStatus::Find(); }
