/*
 * Holds a player's play pass: its end time in a telemetry value and its UUID in memory and in a
 * file of user storage. Update drives it once per frame: it finishes a sign-out, calls Begin when
 * a user appears, moves the file read on by one state, retries a waiting write and runs the
 * refresh timer. The event handlers bring in purchases and sign-outs; a matching purchase replaces
 * the UUID and starts a write. Requests are asynchronous and work on member buffers, so a buffer
 * may be cleared or reused only once its request is complete.
 */
#include "shop/inventory/play_pass.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"
#include "shop/commerce/store_commerce.h"
#include "storage/fs/file_request.h"
#include "storage/fs/file_system_manager.h"

#include <strings.h>

#include <cstring>

namespace {
// The value of a kind-1 event (the user handle of a sign-out).
bool EventValue(u32 kind, uptr value, u32& out) {
    // Only kind 1 carries a plain number; for another kind out stays untouched and the caller must
    // not use it.
    if (kind != 1) return false;
    out = u32(value);
    return true;
}

void Release(Pointer<IFileRequest>& request) { request = Pointer<IFileRequest>(); }

// Finished, and how: 0 while it runs, 1 done well, 2 failed.
int Outcome(const Pointer<IFileRequest>& request) {
    // A null request counts as failed, so a call that produced no request ends the wait instead of
    // stalling the reader.
    if (!request) return 2;
    if (!request->IsComplete()) return 0;
    return request->GetStatus() == u32(FILE_OK) ? 1 : 2;
}
}  // namespace

// ---- refresh timer ---------------------------------------------------------

void CPlayPass::CRefreshTimer::Start() {
    // A running timer is left alone, since a new start tick would lose the time not yet folded.
    // The seconds already gathered are kept, so Start resumes and does not begin at zero.
    if (!m_bStopped) return;
    m_bStopped = false;
    m_uStartTick = m_pTicks->GetTicks();
}

void CPlayPass::CRefreshTimer::Stop() {
    // The fold has to come before the flag: a stopped timer no longer reads ticks, and the time
    // since the last read would be lost.
    Fold();
    m_bStopped = true;
}

void CPlayPass::CRefreshTimer::Restart() {
    m_fSeconds = 0.0;
    m_bStopped = false;
    m_uStartTick = m_pTicks->GetTicks();
}

// Moves the start tick up to now on each read, so no interval is counted twice. With 1000 ticks
// per second, a start of 5000 and a now of 6500, it adds 1.5 seconds. A clock that stands still or
// runs back adds nothing, and a rate of zero is never divided by.
f64 CPlayPass::CRefreshTimer::Fold() {
    if (m_bStopped) return m_fSeconds;
    const u64 now = m_pTicks->GetTicks();
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    if (now > m_uStartTick && perSecond) m_fSeconds += f64(now - m_uStartTick) / f64(perSecond);
    m_uStartTick = now;
    return m_fSeconds;
}

// ---- life ------------------------------------------------------------------

CPlayPass::CPlayPass()
    : m_tSynchronisedListener(this, &CPlayPass::OnSynchroniseOccurred),
      m_tSigningOutListener(this, &CPlayPass::OnUserSigningOut) {
    // The reader puts the text it loads straight into m_szUuid. The pointer stays valid because
    // the class cannot be copied.
    m_tReader.m_pUuid = &m_szUuid;
    // Needed before Start, which reads the clock through this pointer.
    m_tRefreshTimer.m_pTicks = &SystemTickSource();
    m_tRefreshTimer.Start();
}

CPlayPass::~CPlayPass() {
    // Comes before the waits: a purchase event heard later could start another write on a buffer
    // already waited for.
    End();
    // The file system's threads fill or read the pass's own buffers: a
    // request still running must end before they go.
    for (Pointer<IFileRequest>* r : {&m_tReader.m_tRequest, &m_tWriteRequest, &m_tDroppedRead})
        if (*r && !(*r)->IsComplete()) (*r)->Wait();
    Release(m_tReader.m_tRequest);
    Release(m_tWriteRequest);
    Release(m_tDroppedRead);
}

void CPlayPass::SetTickSource(ITickSource* ticks) {
    const bool running = !m_tRefreshTimer.IsStopped();
    // Folds the time run so far in the old source's ticks. The start tick means nothing to another
    // clock, so Start below takes a fresh one, and only if the timer was running before.
    m_tRefreshTimer.Stop();
    m_tRefreshTimer.m_pTicks = ticks ? ticks : &SystemTickSource();
    if (running) m_tRefreshTimer.Start();
}

// Gives 0 when there is no clock, when reading it fails or when the time is negative, so the cast
// to unsigned cannot turn a negative time into a huge one.
u64 CPlayPass::Now() {
    CTimeValue now;
    Clock* clock = Clock::Get();
    if (!clock || !clock->GetTime(now)) return 0;
    const i64 ms = now.GetMs();
    return ms > 0 ? u64(ms) : 0;
}

u32 CPlayPass::ActiveUser() const {
    // A source that has been set wins over the game object, even when it answers kNoUser.
    if (m_tUserSource) return m_tUserSource();
    CGame* game = CGame::GetInstance();
    return game ? game->GetActiveUser().GetActiveUser() : kNoUser;
}

void CPlayPass::Begin() {
    CShopTelemetryContext context(kSessionName, "");
    EventManager& events = EventManager::Instance();
    // The flag keeps a second Begin from subscribing the same listeners twice.
    if (events.IsInitialised() && !m_bSubscribed) {
        events.Subscribe(kSigningOut, m_tSigningOutListener);
        events.Subscribe(kSynchronised, m_tSynchronisedListener);
        m_bSubscribed = true;
    }
    // Registering must precede Set, which would otherwise be dropped. The zero makes the pass
    // count as ended until SetEndTime brings a real expiry.
    m_tEndTime.Register(kEndTimeName, context.GetId());
    m_tEndTime.Set(SAwardValue::Of(u64(0)));
    m_tRefreshTimer.Start();
}

void CPlayPass::Unsubscribe() {
    if (!m_bSubscribed) return;
    // Cleared even if the event manager is already gone, so a later call does nothing and a later
    // Begin can subscribe again.
    m_bSubscribed = false;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Unsubscribe(kSynchronised, m_tSynchronisedListener);
    events.Unsubscribe(kSigningOut, m_tSigningOutListener);
}

void CPlayPass::End() {
    Unsubscribe();
    m_szUuid.Assign("");
    m_tEndTime.Unregister();
    // Stopping keeps the gathered seconds, so a later Begin goes on from them.
    m_tRefreshTimer.Stop();
}

void CPlayPass::SetEndTime(i64 endTimeMs) {
    // Dropped while the value is not registered (before Begin).
    m_tEndTime.Set(SAwardValue::Of(u64(endTimeMs)));
}

// ---- end-time queries ------------------------------------------------------

u64 CPlayPass::StoredEndTime() const { return m_tEndTime.Get().v.ul; }

// An end equal to now has ended: with an end of 5000, a now of 4999 gives false and 5000 gives
// true. Before Begin the end counts as 0, which no clock value lies below, so the pass has ended.
bool CPlayPass::HasEnded(u64 now) const {
    const u64 end = m_bBegun ? StoredEndTime() : 0;
    return end <= now;
}

bool CPlayPass::IsActive() const { return m_bBegun && StoredEndTime() > Now(); }

u64 CPlayPass::GetRemainingTime() const {
    if (HasEnded(Now())) return 0;
    // The clock is read again for the subtraction: it may have moved on.
    const u64 now = Now();
    // The comparison keeps the unsigned subtraction from wrapping: an end of 1000 and a now of
    // 1001 give 0.
    const u64 end = StoredEndTime();
    return end > now ? end - now : 0;
}

// True means that the reader has finished, not that a UUID was found: a failed read gives true as
// well. The text is copied out in both cases.
bool CPlayPass::GetStatus(SPlayPassStatus& out) const {
    out.m_szUuid = m_szUuid;
    return m_bFinished;
}

// OnSynchronised matches transactions against this id. Changing it leaves a UUID already kept as
// it is.
void CPlayPass::SetProductId(const CFixedString<kProductIdCapacity>& productId) { m_szProductId = productId; }

i64 CPlayPass::GetEndTime() const { return i64(StoredEndTime()); }

// One clock reading serves both tests. With a now of 1000 and a duration of 500, an end of 1499
// gives true and an end of 1500 gives false.
bool CPlayPass::EndsWithin(u64 durationMs) const {
    const u64 now = Now();
    if (HasEnded(now)) return true;
    return now + durationMs > StoredEndTime();
}

// Compares the stored value alone, without the clock or the begun flag; an end equal to timeMs
// gives false.
bool CPlayPass::EndsBefore(u64 timeMs) const { return StoredEndTime() < timeMs; }

// ---- per frame -------------------------------------------------------------

void CPlayPass::Update() {
    // The signed-out user's handlers go before the next user begins: the
    // other way round, a user who is there in the same frame would begin
    // with both handlers unsubscribed, and neither the next sign-out nor a
    // pass purchase would be heard again.
    if (m_bSignedOut) {
        m_bSignedOut = false;
        Unsubscribe();
    }
    const u32 user = ActiveUser();
    const bool hasGame = m_tUserSource || CGame::GetInstance() != nullptr;
    // The flag limits Begin to one call per signed-in user; OnUserSigningOut clears it for the
    // next one.
    if (hasGame && !m_bBegun && user != kNoUser) {
        m_bBegun = true;
        Begin();
    }
    StepReader();
    // WriteUuid checks the running write itself and sets the mark again if that has not ended, so
    // this is a poll per frame.
    if (m_bWritePending) WriteUuid();
    // Worked out after StepReader, so a read that ends in this frame is reported in this frame.
    m_bFinished = m_tReader.m_uState == kReceived || m_tReader.m_uState == kFailed;
    RefreshIfDue();
}

void CPlayPass::RefreshIfDue() {
    // Exactly 300 seconds is not yet due. Restart then counts from zero, so the part above 300 is
    // not carried into the next round.
    if (m_tRefreshTimer.Fold() <= kRefreshSeconds) return;
    m_tRefreshTimer.Restart();
    if (m_tItemQuery) m_tItemQuery(kPassItemId, 1);
}

// ---- the UUID in user storage ----------------------------------------------

namespace {
// Answers 0 when there is no user or no user service; callers take 0 as having no id and build no
// path from it.
u64 OnlineIdOf(u32 user) {
    if (user == CPlayPass::kNoUser) return 0;
    OnlineUserService* users = OnlineUserService::Find();
    return users ? users->GetUserID(user) : 0;
}
}  // namespace

// Callers come here only with the request finished or absent, so nothing is still filling the
// buffer. The state stays kFailed until ResetReader.
void CPlayPass::FailReader() {
    m_tReader.m_uState = kFailed;
    Release(m_tReader.m_tRequest);
    m_tReader.m_szPath.Assign("");
    std::memset(m_tReader.m_szPath.Buffer(), 0, kPathCapacity);
}

void CPlayPass::ResetReader() {
    m_tReader.m_uState = kIdle;
    // Keeps a handle to the unfinished request before the reader lets go of it. This cannot
    // replace an earlier dropped read: while one is held, StepReader starts no request, so the
    // reader has none to drop.
    if (m_tReader.m_tRequest && !m_tReader.m_tRequest->IsComplete()) m_tDroppedRead = m_tReader.m_tRequest;
    Release(m_tReader.m_tRequest);
    m_tReader.m_szPath.Assign("");
    m_tReader.m_tBuffer = SFileBuffer{};
    // A dropped read may still be filling the buffer; the next read clears it.
    if (!m_tDroppedRead) std::memset(m_tReader.m_aBuffer, 0, sizeof m_tReader.m_aBuffer);
}

// Makes at most one state change per call: a good read goes from kIdle through kQuerying and
// kReading to kReceived over at least four calls. The last state and kFailed stay put until
// ResetReader.
void CPlayPass::StepReader() {
    FileSystemManager* files = FileSystemManager::Get();
    switch (m_tReader.m_uState) {
        case kIdle: {
            if (m_tDroppedRead) {
                if (!m_tDroppedRead->IsComplete()) return;
                Release(m_tDroppedRead);
            }
            CorventProcessor* processor = CorventProcessor::Find();
            // Being offline is only a wait, tried again at the next call, whereas a missing user,
            // id or file system below ends in kFailed.
            if (!processor || !processor->IsOnline()) return;
            const u32 user = ActiveUser();
            const u64 id = OnlineIdOf(user);
            if (user == kNoUser || id == 0 || !files) {
                FailReader();
                return;
            }
            m_tReader.m_szPath.Format(kPathFormat, static_cast<unsigned long long>(id));
            // The query goes first, and the read follows only if it ends with FILE_OK.
            files->QueryAsync(m_tReader.m_tRequest, m_tReader.m_szPath.c_str(), 0);
            m_tReader.m_uState = kQuerying;
            return;
        }
        case kQuerying: {
            const int outcome = Outcome(m_tReader.m_tRequest);
            if (outcome == 0) return;
            if (outcome == 2 || !files) {
                FailReader();
                return;
            }
            Release(m_tReader.m_tRequest);
            // A short file fills only the front of the array; the zeros behind it terminate the
            // text.
            std::memset(m_tReader.m_aBuffer, 0, sizeof m_tReader.m_aBuffer);
            m_tReader.m_tBuffer = SFileBuffer{m_tReader.m_aBuffer, kUuidCapacity};
            files->ReadAsync(m_tReader.m_tRequest, m_tReader.m_szPath.c_str(), m_tReader.m_tBuffer, 0, kUuidCapacity);
            m_tReader.m_uState = kReading;
            return;
        }
        case kReading: {
            const int outcome = Outcome(m_tReader.m_tRequest);
            if (outcome == 0) return;
            if (outcome == 2) {
                FailReader();
                return;
            }
            // At most 24 characters: the 25th byte is the terminator even
            // when the stored text runs on.
            char text[kUuidCapacity] = {};
            std::memcpy(text, m_tReader.m_aBuffer, kUuidCapacity - 1);
            m_tReader.m_pUuid->Assign(text);
            // Only a good read posts the event; a failed one shows just in the reader's state and
            // the finished flag.
            CEventData_PlayPassAuditLogReceived payload;
            payload.m_szPlayPass = *m_tReader.m_pUuid;
            if (EventManager::Instance().IsInitialised())
                EventManager::Instance().PostKind4(CEventName(kAuditLogReceived), 0, uptr(&payload));
            m_tReader.m_uState = kReceived;
            return;
        }
        default: return;
    }
}

void CPlayPass::WriteUuid() {
    // The file system reads the buffer on its own thread until the write
    // ends: a newer UUID follows it rather than overwriting the bytes under it.
    if (m_tWriteRequest && !m_tWriteRequest->IsComplete()) {
        // Only the mark is kept, not the text: the retry takes m_szUuid as it is then, so of
        // several UUIDs arriving during one write the last is stored.
        m_bWritePending = true;
        return;
    }
    // Cleared ahead of the checks below, so a write without a user, an online id or a file system
    // is given up and not repeated every frame.
    m_bWritePending = false;
    const u32 user = ActiveUser();
    const u64 id = OnlineIdOf(user);
    if (user == kNoUser || id == 0) return;
    FileSystemManager* files = FileSystemManager::Get();
    if (!files) return;
    m_szWriteUuid = m_szUuid;
    // The file always gets all 25 bytes, so a shorter UUID leaves nothing of a longer one behind:
    // 8 characters are followed by 17 zeros.
    std::memset(m_aWriteBuffer, 0, sizeof m_aWriteBuffer);
    std::memcpy(m_aWriteBuffer, m_szWriteUuid.c_str(), m_szWriteUuid.Length());
    m_tWriteBuffer = SFileBuffer{m_aWriteBuffer, kUuidCapacity};
    CFixedString<kPathCapacity> path;
    path.Format(kPathFormat, static_cast<unsigned long long>(id));
    files->WriteAsync(m_tWriteRequest, path.c_str(), m_tWriteBuffer, 0, kUuidCapacity);
}

void CPlayPass::OnSynchronised(const char* productId, const char* transactionId) {
    if (!productId || !transactionId) return;
    if (strcasecmp(m_szProductId.c_str(), productId) != 0) return;
    char uuid[kUuidCapacity] = {};
    // Copies at most 24 characters and leaves the last zero as terminator; a longer transaction
    // text is cut.
    std::strncpy(uuid, transactionId, kUuidCapacity - 1);
    m_szUuid.Assign(uuid);
    WriteUuid();
}

void CPlayPass::OnSynchroniseOccurred(u32, u32 kind, u32, uptr payload) {
    // Only this kind carries the address of a block; another kind's value must not be cast to a
    // pointer.
    if (kind != kEventArgBlock || !payload) return;
    const auto* event = reinterpret_cast<const SMarketplaceTransactionEvent*>(payload);
    // The block's texts are terminated within their arrays by its maker;
    // copy them bounded all the same.
    char product[sizeof event->m_productID + 1] = {};
    char transaction[sizeof event->m_marketplaceTransactionID + 1] = {};
    std::memcpy(product, event->m_productID, sizeof event->m_productID);
    std::memcpy(transaction, event->m_marketplaceTransactionID, sizeof event->m_marketplaceTransactionID);
    OnSynchronised(product, transaction);
}

void CPlayPass::OnUserSigningOut(u32, u32 kind, u32, uptr payload) {
    u32 user = 0;
    if (!EventValue(kind, payload, user)) return;
    const u32 active = (m_tUserSource || CGame::GetInstance()) ? ActiveUser() : kNoUser;
    // Another user's sign-out changes nothing here. For the active user the handlers stay
    // subscribed until the next Update sees this flag.
    m_bSignedOut = user == active;
    if (!m_bSignedOut) return;
    m_bFinished = false;
    // From here IsActive is false whatever end time is stored, and Update can call Begin for the
    // next user.
    m_bBegun = false;
    m_szUuid.Assign("");
    m_szWriteUuid.Assign("");
    // A write still waiting would otherwise run later under the path of whoever is active by then.
    m_bWritePending = false;
    // A write still running finishes with the signed-out user's UUID; its
    // request stays so that the destructor waits for it.
    if (!m_tWriteRequest || m_tWriteRequest->IsComplete()) {
        m_tWriteBuffer = SFileBuffer{};
        Release(m_tWriteRequest);
        std::memset(m_aWriteBuffer, 0, sizeof m_aWriteBuffer);
    }
    ResetReader();
}
