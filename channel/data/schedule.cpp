/*
 * Keeps the list of channels, chooses the current one and reports what plays now and next.
 * SetDatabase queues the channel queries; their rows reach OnChannelRow on the SQL worker, which
 * appends channels and publishes them through an atomic count. UpdateSchedule updates the channels
 * and, once the counted queries are done, picks the start channel a single time. The current
 * channel is a plain pointer to an owned channel, so ClearChannels drains the database, frees the
 * channels and clears that pointer together. The log-in heartbeat at the end works separately, on
 * its own event subscription and tick count.
 */
#include "channel/data/schedule.h"

#include "core/event/event_manager.h"
#include "core/thread/lock.h"
#include "core/time/ticks.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/payload/content_location.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "channel/data/channel_databases.h"
#include "channel/session/session_state.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"

#include <cstring>
#include <thread>

const RegistryTypeInfo CSchedule::kKey{"CScheduleRef_featureTypeInfo"};

namespace {
#include "channel/data/schedule_statements.inc"

constexpr const char* kScheduledResetEvent = "EVENT_SCHEDULED_RESET";
constexpr const char* kSongBeginEvent = "EVENT_SONG_BEGIN";
constexpr const char* kGameModeStartedEvent = "EVENT_GAMEMODE_QBTV_STARTED";

IScheduleHost* g_pScheduleHost = nullptr;
ILogInRewards* g_pRewards = nullptr;

// The event is dropped when the event manager is not up. Both callers pass a payload that lives on
// their own stack, so the pointer must not be used after the call returns.
void Post(const char* name, IObject* payload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(payload, kEventArgPayload2));
}
// Whole seconds and the remainder are converted apart, so that ticks * 1000 is not formed and
// cannot overflow on a large tick count. With a rate of 10 and 25 ticks, 25 / 10 * 1000 gives 2000
// and 5 * 1000 / 10 gives 500, together 2500 ms. A rate of zero yields 0 instead of a division by
// zero.
CTimeValue CoreClock() {
    const u64 rate = Time::GetTicksPerSecond();
    const u64 ticks = Time::GetTicks();
    return CTimeValue::FromMs(rate ? i64(ticks / rate * 1000 + ticks % rate * 1000 / rate) : 0);
}
}  // namespace

// The host is not owned here. It has to be installed before a CSchedule is constructed, because
// the constructor asks it just once for the premium-show channel's host.
void CSchedule::InstallHost(IScheduleHost* host) { g_pScheduleHost = host; }
IScheduleHost* CSchedule::GetHost() { return g_pScheduleHost; }

CSchedule::CSchedule() {
    m_pPremiumShowChannel = std::make_unique<CQBTVPremiumShowChannel>(
        g_pScheduleHost ? g_pScheduleHost->GetPremiumShowChannelHost() : nullptr);
    EventManager& events = EventManager::Instance();
    // A schedule built before the event manager is up stays unsubscribed, as nothing here tries
    // again later. m_bSubscribed tells the destructor whether there is anything to undo.
    if (events.IsInitialised()) {
        events.Subscribe(kScheduledResetEvent, EventDelegate(this, &CSchedule::OnScheduledReset));
        events.Subscribe(kSongBeginEvent, EventDelegate(this, &CSchedule::OnSongBegin));
        m_bSubscribed = true;
    }
}

CSchedule::~CSchedule() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager::Instance().Unsubscribe(kScheduledResetEvent, EventDelegate(this, &CSchedule::OnScheduledReset));
        EventManager::Instance().Unsubscribe(kSongBeginEvent, EventDelegate(this, &CSchedule::OnSongBegin));
    }
    ClearChannels();
}

// Null when there is no registry, or when the feature under kKey is not a CSchedule.
CSchedule* CSchedule::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CSchedule*>(r->GetFeature(kKey)) : nullptr;
}

void CSchedule::DrainDatabase() {
    // Rows and completions still queued point into the channels and here.
    if (!m_pDatabase) return;
    // Blocks the calling thread until the connection reports no pending requests. The yield gives
    // the worker time to finish them.
    while (m_pDatabase->HasPendingRequests()) {
        m_pDatabase->Update();
        std::this_thread::yield();
    }
}

void CSchedule::ClearChannels() {
    DrainDatabase();
    {
        // The lock is taken only after the drain: OnChannelRow takes the same non-recursive mutex,
        // so draining with it held would leave a queued row waiting for ever.
        std::lock_guard<std::mutex> hold(m_ChannelLock);
        const u32 n = m_uChannelCount.load();
        // The count drops to 0 before the slots are freed, so a search that starts from here on
        // finds no channel instead of an empty slot.
        m_uChannelCount.store(0);
        for (u32 i = 0; i < n; ++i) m_apChannels[i].reset();
    }
    m_pPremiumShowChannel.reset();
    m_iCurrentChannelId = kNoChannel;
    m_iPreviousChannelId = kNoChannel;
    m_iCurrentChannelIndex = kNoChannel;
    m_iStartChannelId = kNoChannel;
    m_pCurrentChannel = nullptr;
}

void CSchedule::Initialise(IAllocPool*) {
    m_bInitialised = true;
    if (CChannelDatabases* databases = CChannelDatabases::Find())
        databases->SetCheckTimerHandler(CChannelDatabases::CheckTimerDelegate(this, &CSchedule::SetRevisionCheckTimer));
}

// The destructor does not take the handler away, so Shutdown has to run before the object goes;
// otherwise the databases would keep a delegate to a dead schedule.
void CSchedule::Shutdown() {
    m_bInitialised = false;
    if (CChannelDatabases* databases = CChannelDatabases::Find())
        databases->SetCheckTimerHandler(CChannelDatabases::CheckTimerDelegate());
}

void CSchedule::Update(f32 elapsed) {
    ++m_uUpdates;
    // The periodic revision check: the timer counts up; past the databases'
    // refresh pause it starts over and the revision is asked for again (and,
    // after failures, the databases are refreshed too).
    m_fRevisionCheckTimer += elapsed;
    CChannelDatabases* databases = CChannelDatabases::Find();
    // The host's test looks three features up: it runs only once the pause is over.
    if (databases && !databases->IsWriteFailed() && m_fRevisionCheckTimer > f32(databases->GetRefreshSeconds()) &&
        g_pScheduleHost && g_pScheduleHost->MayCheckRevision()) {
        // The timer is reset only when a check goes out. While the host refuses, it keeps growing,
        // so the first update the host allows asks at once. SetRevisionCheckTimer with a value
        // above the pause has the same effect.
        m_fRevisionCheckTimer = 0.0f;
        CQBTVSessionState& session = CQBTVSessionState::Get();
        session.RequestRevisionDownload();
        if (databases->GetRetryCount() != 0) session.RequestDatabaseRefresh();
    }
    UpdateSchedule(elapsed);
}

void CSchedule::UpdateSchedule(f32) {
    if (m_pPremiumShowChannel) m_pPremiumShowChannel->Update();
    // The acquire pairs with the release store in OnChannelRow: a count of n seen here means that
    // slots 0 to n - 1 are fully built. A channel appended during the loop waits for the next
    // update.
    const u32 n = m_uChannelCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < n; ++i) m_apChannels[i]->Update();

    const bool saveLoaded = !g_pScheduleHost || g_pScheduleHost->IsSaveGameLoaded();
    // The done flag is set whenever the count touches 0, which it can do
    // between two channels' first queries while the worker runs; the count
    // itself says whether every query counted in so far has completed.
    const bool queriesDone = m_bQueriesDone.load() && m_uQueriesInFlight.load() == 0;
    if (m_bQueriesStarted.load() && queriesDone && !m_bLoaded && saveLoaded) {
        if (GetChannelCount() != 0) {
            SelectStartChannel();
            ChangeChannel(m_iStartChannelId, REASON_SCHEDULE_LOADED);
            EventManager& events = EventManager::Instance();
            if (events.IsInitialised()) events.PostKind1(CEventName("EVENT_QBTV_SCHEDULE_LOADED"), 0, 0);
        }
        // Set even when no channel was found, in which case neither a channel change nor the
        // loaded event happens. Nothing in the class clears it, so the start channel is selected
        // once in the schedule's life.
        m_bLoaded = 1;
    }

    if (!m_pDatabase || !m_pDatabase->HasPendingRequests()) {
        // Second half of OnDatabasesChanged: the old connection is let go once its last request
        // has ended. The delegate is copied and unbound before the call, so it fires once and a
        // new one may be bound from inside it.
        if (m_DatabaseReleaseDelegate.IsBound()) {
            const ReleaseDelegate release = m_DatabaseReleaseDelegate;
            m_DatabaseReleaseDelegate.Reset();
            release();
            m_pDatabase = nullptr;
        }
    }
    PostForecast();
}

void CSchedule::SetDatabase(CDatabase* database) {
    m_pDatabase = database;
    LoadChannels();
}

// An idle connection is dropped at once. A busy one is kept, and a pending load is counted with
// the databases so that IsChannelDatabaseReady stays false until UpdateSchedule has seen the
// requests finish and released it.
void CSchedule::OnDatabasesChanged() {
    if (!m_pDatabase || !m_pDatabase->HasPendingRequests()) {
        m_pDatabase = nullptr;
        return;
    }
    if (CChannelDatabases* databases = CChannelDatabases::Find()) {
        databases->AddPendingLoad();
        m_DatabaseReleaseDelegate = ReleaseDelegate(this, &CSchedule::ReleasePendingLoad);
    }
}

void CSchedule::ReleasePendingLoad() {
    if (CChannelDatabases* databases = CChannelDatabases::Find()) databases->ReleasePendingLoad();
}

// Both queries feed the same row callback, so onboarding channels land in the same list. A
// statement that FindChannelStatement cannot name is skipped. Neither query is counted in through
// CountQueryIn here.
void CSchedule::LoadChannels() {
    if (!m_pDatabase) return;
    for (i32 id : {i32(STATEMENT_CHANNELS), i32(STATEMENT_ONBOARDING_CHANNELS)})
        if (const char* text = FindChannelStatement(id))
            m_pDatabase->QueueQuery(text, SqlCallback(), SqlRowCallback(this, &CSchedule::OnChannelRow), SqlDoneCallback());
}

// Adds one channel for a row, unless its id is already held or the list is full. It returns true
// on each of these paths, so a skipped row is not reported as a failure.
bool CSchedule::OnChannelRow(SqlStatement* row) {
    const i32 id = row->GetInt(0);
    const char* title = row->GetTextOrEmpty(1);
    const bool tutorial = row->GetInt(3) == 1;
    const u32 logo = u32(row->GetInt(4));
    const u32 rivals = u32(row->GetInt(5));
    const u8* key = row->GetBlobOfSize(6, 16);
    const u8* counter = row->GetBlobOfSize(7, 16);

    std::lock_guard<std::mutex> hold(m_ChannelLock);
    // Told before the duplicate test: the row of the current channel is
    // always one already held, and a new download has new assets for it.
    if (m_pCurrentChannel && m_iCurrentChannelId == id) {
        CEventScheduledAssetChannelChanged e;
        e.m_iChannel = id;
        e.m_pChannelData = &m_pCurrentChannel->GetAssetRing();
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Post(CEventName("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED"), SEventArg::Payload(&e, kEventArgPayload));
    }
    if (id == kPremiumShowChannelId) {
        if (m_pPremiumShowChannel) return true;
    } else {
        // The first row for an id wins. After a new download the rows of known channels leave the
        // existing objects, and pointers to them, as they are.
        const u32 n = m_uChannelCount.load();
        for (u32 i = 0; i < n; ++i)
            if (i32(m_apChannels[i]->GetChannelId()) == id) return true;
    }
    const u32 n = m_uChannelCount.load();
    // Rows past 64 channels are dropped, because slots and items are fixed arrays.
    if (n >= kMaxChannels) return true;
    auto channel = std::make_unique<CQBTVChannel>();
    channel->Init(u32(id), title, tutorial, this, logo, rivals, key, counter);
    // Items run parallel to m_apChannels: entry n belongs to channel n, which FindChannel(u32)
    // relies on when it bounds its search by the channel count.
    SItem& item = m_aChannelItems[n];
    item.uChannel = u32(id);
    item.auLogoRef[0] = logo;
    item.auLogoRef[1] = rivals;
    m_apChannels[n] = std::move(channel);
    // Must stay last. Readers go by the count without taking the lock, so slot and item n have to
    // be complete before n + 1 becomes visible.
    m_uChannelCount.store(n + 1, std::memory_order_release);
    return true;
}

// The remembered channel is asked for only when the configured default is 1. A candidate that is
// unknown or a tutorial gives way to the default, so with default 1 and a remembered tutorial
// channel 7 the start is 1. The default itself is not checked here; ChangeChannel deals with one
// that cannot play.
void CSchedule::SelectStartChannel() {
    const CGameConfig* config = GameConfig::Get();
    const i32 fallback = config ? config->QBTVDefaultChannelID : 0;
    i32 candidate = fallback;
    i32 remembered = 0;
    if (fallback == 1 && g_pScheduleHost && g_pScheduleHost->GetRememberedChannel(remembered)) candidate = remembered;
    CQBTVChannel* channel = FindChannel(candidate);
    m_iStartChannelId = channel && !channel->IsTutorial() ? candidate : fallback;
}

// Pointer, id and index describe one choice and have to change together. The index is kNoChannel
// for the premium-show channel, which has no slot in the array.
void CSchedule::MakeCurrent(CQBTVChannel* channel, i32 id, i32 index) {
    m_pCurrentChannel = channel;
    m_iCurrentChannelId = id;
    m_iCurrentChannelIndex = index;
}

// Makes the asked channel current, or else the first one that can play. A reason of 0 is not
// posted. Others are posted before the search, so a start channel with no tracks yields two posts:
// 2 for the loaded schedule, then 11 from the fallback.
bool CSchedule::ChangeChannel(i32 channelId, u32 reason) {
    if (reason != 0) PostChangeReason(reason);
    if (channelId != kPremiumShowChannelId) {
        const u32 n = GetChannelCount();
        for (u32 i = 0; i < n; ++i) {
            CQBTVChannel* c = m_apChannels[i].get();
            // A channel with an empty track queue counts as not found, so the fallback takes over.
            if (i32(c->GetChannelId()) == channelId && c->GetQueuedTrackCount() != 0) {
                MakeCurrent(c, channelId, i32(i));
                return true;
            }
        }
    } else if (m_pPremiumShowChannel) {
        // The previous id is stored only on the way into the premium-show channel; changes between
        // ordinary channels leave it alone.
        m_iPreviousChannelId = m_iCurrentChannelId;
        MakeCurrent(m_pPremiumShowChannel.get(), kPremiumShowChannelId, kNoChannel);
        return true;
    }
    if (SelectFirstAvailableChannel()) return true;
    ShowChannelNotFound();
    return false;
}

// Takes the first channel in list order that has queued tracks and is no tutorial. If there is
// none, the current channel is cleared, and false makes ChangeChannel raise the error.
bool CSchedule::SelectFirstAvailableChannel() {
    const u32 n = GetChannelCount();
    for (u32 i = 0; i < n; ++i) {
        CQBTVChannel* c = m_apChannels[i].get();
        if (c->GetQueuedTrackCount() != 0 && !c->IsTutorial()) {
            MakeCurrent(c, i32(c->GetChannelId()), i32(i));
            PostChangeReason(REASON_FALLBACK);
            return true;
        }
    }
    MakeCurrent(nullptr, kNoChannel, kNoChannel);
    return false;
}

void CSchedule::ShowChannelNotFound() {
    MakeCurrent(nullptr, kNoChannel, kNoChannel);
    CEventDataOnlineError e;
    e.m_iSource = 1;  // schedule
    e.m_iCode = 0;
    e.m_iValueC = 3;  // fatal
    e.m_iValueD = 2;  // quit to the front end
    e.m_szOptionKey.Assign("STR_CHANNEL_NOT_FOUND_ERROR_MESSAGE_TITLE");
    e.m_szDescriptionKey.Assign("STR_CHANNEL_NOT_FOUND_ERROR_MESSAGE_DESC");
    Post("ERROR_ONLINE", &e);
}

void CSchedule::PostChangeReason(u32 reason) {
    if (g_pScheduleHost) g_pScheduleHost->PostChannelChangeReason(reason);
}

CQBTVChannel* CSchedule::GetChannelAt(u32 index) {
    return index < GetChannelCount() ? m_apChannels[index].get() : nullptr;
}

// The argument's type selects the overload: an i32 finds the channel object, a u32 its SItem. The
// premium-show channel is looked up by its id of -2 and may be null.
CQBTVChannel* CSchedule::FindChannel(i32 channelId) {
    if (channelId == kPremiumShowChannelId) return m_pPremiumShowChannel.get();
    for (u32 i = GetChannelCount(); i-- > 0;)
        if (i32(m_apChannels[i]->GetChannelId()) == channelId) return m_apChannels[i].get();
    return nullptr;
}

void CSchedule::OnScheduledReset(u32, u32, u32, uptr value) {
    const CEventScheduledReset* reset = ObjectAs<CEventScheduledReset>(reinterpret_cast<IObject*>(value));
    if (!reset) return;
    const u32 mode = reset->m_bFull ? 1u : 0u;
    // The premium-show channel is not in the array below, so this call is what reaches it while it
    // is current.
    if (m_pCurrentChannel) m_pCurrentChannel->OnDatabasesChanged(mode);
    const u32 n = GetChannelCount();
    for (u32 i = 0; i < n; ++i) m_apChannels[i]->OnDatabasesChanged(mode);
}

void CSchedule::OnSongBegin(u32, u32, u32, uptr) { m_bForecastPending = 1; }

// OnSongBegin only sets the flag and the work is done here, in the schedule's update. With no
// current channel the flag stays set, so the forecast goes out once there is one.
void CSchedule::PostForecast() {
    if (!m_pCurrentChannel || !m_bForecastPending) return;
    m_bForecastPending = 0;
    const CTimeValue now = g_pScheduleHost ? g_pScheduleHost->GetTime() : CoreClock();
    CEventDataScheduleForecast e;
    {
        // The track lock covers both searches, so current and next come from the same state of the
        // queue. It is released before the event is posted.
        CScopedLock hold(m_pCurrentChannel->GetTrackLock());
        const CChannelTrackStore& store = m_pCurrentChannel->GetTrackStore();
        const u32 n = store.QueueCount();
        for (u32 i = 0; i < n; ++i) {
            const SScheduledTrack& t = store.Queued(i);
            // Both ends are inclusive. If one track ends at 5000 and the next starts at 5000, then
            // at 5000 the one earlier in the queue is taken. With no match the payload's field
            // keeps its default.
            if (t.m_tStart.GetMs() <= now.GetMs() && now.GetMs() <= t.m_tEnd.GetMs()) {
                e.m_tCurrent = t;
                break;
            }
        }
        for (u32 i = 0; i < n; ++i)
            if (store.Queued(i).m_tStart.GetMs() > now.GetMs()) {
                e.m_tNext = store.Queued(i);
                break;
            }
    }
    Post("EVENT_SCHEDULE_FORECAST", &e);
}

bool CSchedule::IsChannelDatabaseReady() {
    if (!m_pDatabase) return false;
    const CChannelDatabases* databases = CChannelDatabases::Find();
    return !databases || databases->GetPendingLoads() == 0;
}

const char* CSchedule::FindChannelStatement(i32 id) {
    const char* found = nullptr;
    for (const SChannelStatement& s : kChannelStatements) {
        if (s.id != id) continue;
        // The scan goes on after a match for the sake of this test.
        if (found) return nullptr;  // an id given twice names nothing
        found = s.text;
    }
    return found;
}

void CSchedule::CountQueryIn() {
    m_uQueriesInFlight.fetch_add(1);
    m_bQueriesStarted.store(true);
}

void CSchedule::CountQueryOff() {
    // fetch_sub returns the value before the subtraction, so 1 means that this was the last query
    // in flight. The flag is not cleared again, which is why UpdateSchedule tests the count as
    // well.
    if (m_uQueriesInFlight.fetch_sub(1) == 1) m_bQueriesDone.store(true);
}

// The premium-show channel's id is negative and does not fit the unsigned result, so while it is
// current the session state's own channel is reported, if one was set.
bool CSchedule::GetCurrentChannel(u32& channel) {
    if (m_pCurrentChannel && m_iCurrentChannelId >= 0) {
        channel = u32(m_iCurrentChannelId);
        return true;
    }
    if (!m_bHasOwnCurrent) return false;
    channel = m_uOwnCurrent;
    return true;
}

// Ids that are negative as i32 are refused first, so 0xFFFFFFFE does not reach the premium-show
// channel as -2. On false, out holds its defaults.
bool CSchedule::GetProgrammeOnNow(u32 channel, SProgrammeOnNow& out) {
    out = SProgrammeOnNow();
    CQBTVChannel* found = i32(channel) >= 0 ? FindChannel(i32(channel)) : nullptr;
    if (!found) return false;
    const i64 now = (g_pScheduleHost ? g_pScheduleHost->GetTime() : CoreClock()).GetMs();
    // Held until return, because p refers into the channel's own programme list.
    CScopedLock lock(found->GetProgrammeLock());
    for (u32 i = 0; i < found->GetProgrammeCount(); ++i) {
        const SChannelProgramme& p = found->GetProgramme(i);
        if (p.m_tStart.GetMs() > now || now > p.m_tEnd.GetMs()) continue;
        out.szName.Assign(p.m_szTitle.c_str());
        out.iProgrammeId = p.m_iProgrammeID;
        out.uProgrammeArtRevision = GetProgrammeImageRevision(p, 15);
        out.uChannelArtRevision = found->GetLogoImageRevision();
        return true;
    }
    return false;
}

// The session state's items are searched first and so hide a channel's item with the same id. A
// pointer into m_aItems is good only until SetItem or SetLogoReferences appends, which may move
// the vector.
const IChannelScheduleFeature::SItem* CSchedule::FindChannel(u32 channel) {
    for (const SItem& item : m_aItems)
        if (item.uChannel == channel) return &item;
    for (u32 i = GetChannelCount(); i-- > 0;)
        if (m_aChannelItems[i].uChannel == channel) return &m_aChannelItems[i];
    return nullptr;
}

void CSchedule::SetItem(u32 channel, bool doNotRemember) {
    for (SItem& item : m_aItems)
        if (item.uChannel == channel) {
            item.bDoNotRemember = doNotRemember;
            return;
        }
    // Appending only after a failed search, here and in SetLogoReferences, keeps m_aItems to one
    // entry per channel.
    m_aItems.push_back({channel, doNotRemember});
}

void CSchedule::SetLogoReferences(u32 channel, u32 first, u32 second) {
    bool found = false;
    for (SItem& item : m_aItems)
        if (item.uChannel == channel) {
            item.auLogoRef[0] = first;
            item.auLogoRef[1] = second;
            found = true;
        }
    if (!found) m_aItems.push_back({channel, false, {first, second}});
}

// The log-in heartbeat.

void CQBTVLogInHeartbeat::InstallRewards(ILogInRewards* rewards) { g_pRewards = rewards; }
ILogInRewards* CQBTVLogInHeartbeat::GetRewards() { return g_pRewards; }
u64 CQBTVLogInHeartbeat::ClockNow() { return Time::GetTicks(); }
u64 CQBTVLogInHeartbeat::TicksPerSecond() { return Time::GetTicksPerSecond(); }

CQBTVLogInHeartbeat::CQBTVLogInHeartbeat() {
    m_uTicksPerSecond = TicksPerSecond();
    // Starting from the present tick count keeps the first Advance from adding all the time before
    // construction.
    m_uLastTicks = ClockNow();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kGameModeStartedEvent, EventDelegate(this, &CQBTVLogInHeartbeat::OnGameModeStarted));
}

CQBTVLogInHeartbeat::~CQBTVLogInHeartbeat() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kGameModeStartedEvent,
                                             EventDelegate(this, &CQBTVLogInHeartbeat::OnGameModeStarted));
}

void CQBTVLogInHeartbeat::OnGameModeStarted(u32, u32, u32, uptr) { SendLogIn(); }

void CQBTVLogInHeartbeat::SendLogIn() {
    if (g_pRewards) {
        const i64 ms = g_pRewards->GetTime().GetMs();
        // A clock at or below zero is sent as 0, since a negative value would turn into a huge
        // unsigned one. 1500 ms is sent as 1.
        g_pRewards->SendDailyAwardRequest(ms > 0 ? u64(ms) / 1000 : 0, 1, "LogIn");
    }
    // The interval starts over even without a rewards object, so a missing one does not lead to a
    // retry on each frame.
    m_uLastTicks = ClockNow();
    m_dElapsedSeconds = 0.0;
}

// Adds the time since the last call, unless paused, without a clock rate, or when the clock has
// gone back. At 1000 ticks per second, going from 5000 to 5500 adds 0.5. The last tick count moves
// on in each case, so paused time is not added after the pause.
void CQBTVLogInHeartbeat::Advance(u64 ticksNow) {
    if (!m_bPaused && m_uTicksPerSecond && ticksNow >= m_uLastTicks)
        m_dElapsedSeconds += f64(ticksNow - m_uLastTicks) / f64(m_uTicksPerSecond);
    m_uLastTicks = ticksNow;
}
