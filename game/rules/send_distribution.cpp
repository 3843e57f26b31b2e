/*
 * Staggers the online sends after a stage song by giving four services a delay each. A song end
 * reaches DistributeSends only while the channel is active; it picks a point inside each service's
 * window and hands it to that service's accessor as seconds from now. The user-storage delay
 * instead travels as an event back to the distributor's own handler, and Update counts it down.
 * Services must be installed before a distributor is constructed, since its accessors are created
 * only there.
 */
#include "game/rules/send_distribution.h"

#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/types/players_unit.h"
#include "game/util/event_table.h"

#include <random>

namespace {
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kQBTVStarted = "EVENT_GAMEMODE_QBTV_STARTED";
constexpr const char* kQBTVEnded = "EVENT_GAMEMODE_QBTV_ENDED";
constexpr const char* kUserStorageDelay = "EVENT_ONLINE_USER_STORAGE_DELAY";

IOnlineSendServices* g_pServices = nullptr;

// Without installed services this is a default CTimeValue, so windows are then measured from that
// fixed value.
CTimeValue Now() { return g_pServices ? g_pServices->GetTime() : CTimeValue(); }

CTimeValue Seconds(f32 seconds) {
    CTimeValue t;
    t.SetSeconds(seconds);
    return t;
}
}  // namespace

namespace OnlineSendHooks {
void Install(IOnlineSendServices* services) { g_pServices = services; }
IOnlineSendServices* Get() { return g_pServices; }
}  // namespace OnlineSendHooks

void CUserStorageSendDelayAccessor::SetSendDelay(f32 seconds) {
    EventManager& events = EventManager::Instance();
    // Without an initialised event manager the delay is dropped and the gate keeps its present
    // value.
    if (!events.IsInitialised()) return;
    CEventDataUserStorageDelay delay;
    delay.m_fDelay = seconds;
    events.Post(CEventName(kUserStorageDelay), SEventArg::Payload(&delay, kEventArgPayload2));
}

COnlineServicesDistributor::COnlineServicesDistributor() {
    m_pParameters = new COnlineServicesParameterAdapter();
    const CTimeValue now = Now();
    IOnlineSendServices* services = OnlineSendHooks::Get();
    const IOnlineSendServices::EService dispatched[] = {IOnlineSendServices::kKeyArchive,
                                                       IOnlineSendServices::kRewards,
                                                       IOnlineSendServices::kTelemetry};
    // Push order must follow EService, since DistributeSends pairs window i with delays[i] and
    // durations[i]. A service without an accessor still gets its entry, which keeps the later
    // indexes right.
    for (IOnlineSendServices::EService s : dispatched)
        m_aWindows.PushBack(SServiceSendWindow(services ? services->CreateAccessor(s) : nullptr, now));
    m_aWindows.PushBack(SServiceSendWindow(new CUserStorageSendDelayAccessor(), now));
    m_fUserStorageDelay = 0.0f;
    Subscribe(true);
}

COnlineServicesDistributor::~COnlineServicesDistributor() {
    // Unsubscribed first, so that no event handler can reach the windows or parameters while they
    // are torn down.
    Subscribe(false);
    for (u32 i = 0; i < m_aWindows.Count(); ++i) {
        delete m_aWindows[i].m_pAccessor;
        m_aWindows[i].m_pAccessor = nullptr;
    }
    // The adapter's own destructor leaves the configuration when it is
    // still listening.
    delete m_pParameters;
    m_pParameters = nullptr;
    m_aWindows.Clear();
}

void COnlineServicesDistributor::Subscribe(bool on) {
    // Taken off in the reverse order.
    static const SEventHandler<COnlineServicesDistributor> kOn[] = {
        {kSongEnd, &COnlineServicesDistributor::OnSongEnd},
        {kQBTVStarted, &COnlineServicesDistributor::OnQBTVStarted},
        {kQBTVEnded, &COnlineServicesDistributor::OnQBTVEnded},
        {kUserStorageDelay, &COnlineServicesDistributor::OnUserStorageDelay},
    };
    static const SEventHandler<COnlineServicesDistributor> kOff[] = {
        {kUserStorageDelay, &COnlineServicesDistributor::OnUserStorageDelay},
        {kQBTVEnded, &COnlineServicesDistributor::OnQBTVEnded},
        {kQBTVStarted, &COnlineServicesDistributor::OnQBTVStarted},
        {kSongEnd, &COnlineServicesDistributor::OnSongEnd},
    };
    EventTable::Subscribe(this, on ? kOn : kOff, on, m_bSubscribed);
}

void COnlineServicesDistributor::Update(f32 fTimeStep) {
    // Stops at zero instead of going negative: 0.5 left with a step of 0.75 gives 0.
    const f32 left = m_fUserStorageDelay - fTimeStep;
    m_fUserStorageDelay = left > 0.0f ? left : 0.0f;
}

void COnlineServicesDistributor::UnregisterParameters() {
    if (m_pParameters && !m_pParameters->IsUnregistered()) m_pParameters->Unregister();
}

void COnlineServicesDistributor::OnSongEnd(u32, u32 kind, u32, uptr payload) {
    const CEventDataSongEnd* end = PayloadAs<CEventDataSongEnd>(kind, payload);
    if (!end) return;
    IOnlineSendServices* services = OnlineSendHooks::Get();
    const bool spread = services && services->IsServiceAvailable(kResultsSpreadService);
    // When one of these conditions fails, the delays already handed out stay as they are.
    if (!m_bQBTVActive || !spread || !end->m_bStageSong) return;
    DistributeSends();
}

void COnlineServicesDistributor::DistributeSends() {
    IOnlineSendServices* services = OnlineSendHooks::Get();
    const CTimeValue now = Now();
    // Stays 0 when there are no services or no user identity, so such a device draws the same
    // numbers as bucket 0.
    u32 bucket = 0;
    if (services) services->GetUserBucket(bucket);
    // Seeded afresh each time: every distribution of one bucket replays the
    // same draws, so all devices of the bucket send together.
    std::mt19937 draws(bucket);
    const COnlineServicesParameterAdapter& p = *m_pParameters;
    const f32 delays[kServiceCount] = {p.m_fKeyArchiveSendDelay, p.m_fRewardsSendDelay, p.m_fTelemetrySendDelay,
                                       p.m_fUserStorageSendDelay};
    const f32 durations[kServiceCount] = {p.m_fKeyArchiveSendDuration, p.m_fRewardsSendDuration,
                                          p.m_fTelemetrySendDuration, p.m_fUserStorageSendDuration};
    for (u32 i = 0; i < kServiceCount && i < m_aWindows.Count(); ++i) {
        SServiceSendWindow& w = m_aWindows[i];
        const CTimeValue start = CTimeValue::Add(now, Seconds(delays[i]));
        // The same window again: the service keeps its send time.
        if (CTimeValue::Equals(start, w.m_tWindowStart)) continue;
        // Scales the 32-bit draw to the range 0 to 1. With a delay of 10, a duration of 60 and a
        // draw of 0x80000000, u is 0.5, the send falls 40 seconds from now and the accessor
        // receives 40.0. Draws are taken in service order, so reordering the services would move
        // their send times.
        const f32 u = f32(draws()) * 0x1p-32f;
        const CTimeValue send = CTimeValue::Add(start, Seconds(durations[i] * u));
        if (w.m_pAccessor) w.m_pAccessor->SetSendDelay(f32(CTimeValue::Subtract(send, now).GetMs()) / 1000.0f);
        w.m_tWindowStart = start;
    }
}

void COnlineServicesDistributor::OnQBTVStarted(u32, u32, u32, uptr) { m_bQBTVActive = true; }

void COnlineServicesDistributor::OnQBTVEnded(u32, u32, u32, uptr) {
    m_bQBTVActive = false;
    // Zero delays release what the last song held back; for user storage the zero arrives through
    // its event.
    ResetSendWindows();
}

void COnlineServicesDistributor::ResetSendWindows() {
    const CTimeValue now = Now();
    for (u32 i = 0; i < m_aWindows.Count(); ++i) {
        if (m_aWindows[i].m_pAccessor) m_aWindows[i].m_pAccessor->SetSendDelay(0.0f);
        m_aWindows[i].m_tWindowStart = now;
    }
}

void COnlineServicesDistributor::OnUserStorageDelay(u32, u32 kind, u32, uptr payload) {
    // The new delay replaces the time left instead of adding to it, so a zero opens the gate at
    // once.
    if (const CEventDataUserStorageDelay* d = PayloadAs<CEventDataUserStorageDelay>(kind, payload))
        m_fUserStorageDelay = d->m_fDelay;
}
