/*
 * Keeps the session's clocks running and publishes them to linked consumers. The game-time
 * gameponent advances the shared CGameTimeRecord each frame and destroys it in its own destructor;
 * the asynchronous date-time reads that record to follow a song and otherwise counts real ticks.
 * The synchronous date-time takes its value from an online clock instead, and both publish under
 * one name, so consumers link the same way to either. The time-stretch gameponent turns debug
 * buttons into a playback speed and announces it by event. Handlers are subscribed in Initialise
 * and must be gone before the object is.
 */
#include "game/session/game_clock.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"

#include <cmath>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

}  // namespace

ENGINE_REGISTER_TYPE(CEventDataDateTimeOffset, nullptr, 0, &MakeInstance<CEventDataDateTimeOffset>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameponentDateTimeReferenceData, &CGameponent_Data::s_TypeInfo, 0,
                     &MakeInstance<CGameponentDateTimeReferenceData>, &DeclareNoFields);

// ------------------------------------------------------------------ data

void CGameponentDateTimeData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* from = PayloadAs<CGameponentDateTimeData>(kind, payload)) {
        m_iCurrent = from->m_iCurrent;
        m_iOffset = from->m_iOffset;
        m_bPaused = from->m_bPaused;
    }
}

CGameponent_Data* CGameponentDateTimeData::Clone() const {
    auto* copy = new CGameponentDateTimeData(*this);
    return copy;
}

u32 CGameponentDateTimeData::Reset() {
    m_iCurrent = 0;
    m_iOffset = 0;
    m_bPaused = 0;
    return 0;
}

void CGameponentDateTimeReferenceData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* from = PayloadAs<CGameponentDateTimeReferenceData>(kind, payload)) {
        m_iBase = from->m_iBase;
        m_iReference = from->m_iReference;
        m_iSongTimeReference = from->m_iSongTimeReference;
        // Set only when the payload had the right type; until then Update of the asynchronous
        // date-time keeps counting ticks instead of using these values.
        m_bReceived = true;
    }
}

u32 CGameponentDateTimeReferenceData::Reset() {
    m_iBase = 0;
    m_iReference = 0;
    m_iSongTimeReference = 0;
    m_bReceived = false;
    return 0;
}

// ------------------------------------------------------------------ game time

CGameponentGameTime::~CGameponentGameTime() { CGameTimeRecord::Destroy(); }

u32 CGameponentGameTime::Update(f32 frameTime) {
    const u32 r = CGameponent_Base::Update(frameTime);
    // The calibration may change between frames (the calibration menus).
    CGameTimeRecord* record = CGameTimeRecord::Get();
    // Calibration goes in before the record advances, so a change made since the last frame
    // already counts in this one.
    ApplyGameTimeCalibration(record);
    UpdateGameTimeRecord(record, frameTime);
    return r;
}

u32 CGameponentGameTime::ResetDataStreams() {
    const u32 r = CGameponent_Base::ResetDataStreams();
    if (CGameTimeRecord* record = CGameTimeRecord::Get()) record->Reset();
    return r;
}

// While a calibration is running its trial latency is used, otherwise the stored one. Without a
// record or a source the latency stays as it was.
void CGameponentGameTime::OnActivate(ILatencySource* latency) {
    CGameTimeRecord* record = CGameTimeRecord::Get();
    if (!record || !latency) return;
    record->SetLatency(latency->IsCalibrating() ? latency->GetCalibrationLatency() : latency->GetStoredLatency());
}

// ------------------------------------------------------------------ time stretch

u32 CTimeStretchGameponent::Update(f32 frameTime) {
    // The step scales with the frame time, so the ramp is independent of the frame rate: a frame
    // of 0.05 s moves the speed by 1 point, a full second of holding by 20.
    const f32 step = frameTime * kPointsPerSecond;
    const u32 r = CGameponent_Base::Update(frameTime);
    static constexpr f32 kSelect[9] = {25.0f, 50.0f, 75.0f, 100.0f, 125.0f, 150.0f, 175.0f, 200.0f, 100.0f};
    for (u32 slot = 0; slot < 2 && m_pControls; ++slot) {
        u8 buttons[IDebugControls::kButtons] = {};
        if (!m_pControls->GetButtons(slot, buttons)) continue;
        bool handled = false;
        // Buttons 1 to 9 pick a fixed speed from kSelect[b - 1], so button 3 gives 75 and button 9
        // gives 100. The lowest one pressed wins within a slot, and slot 1 is read after slot 0,
        // so its choice overrides.
        for (u32 b = 1; b <= 9 && !handled; ++b)
            if (buttons[b] & 1u) {
                SetSpeed(kSelect[b - 1]);
                handled = true;
            }
        if (handled) continue;
        // Buttons 10 and 11 test the held bit, not the went-down bit, so the speed keeps moving
        // every frame while they are down. SetSpeed clamps the result.
        if (buttons[10] & 2u)
            SetSpeed(m_fSpeed + step);
        else if (buttons[11] & 2u)
            SetSpeed(m_fSpeed - step);
    }
    // Sent every frame, changed or not. SetSpeed does not touch this parameter itself, so a speed
    // set from elsewhere reaches the sound engine here.
    if (m_pPlayback) m_pPlayback->SetGlobalParameter(ITimeStretchPlayback::kSpeedParameter, m_fSpeed);
    return r;
}

// Uses m_pPlayback unchecked: callers first make sure that there is a playback with a current
// track. Audio and video are handled separately, so a failed record of one does not stop the other
// from switching.
void CTimeStretchGameponent::SwitchPlayback(bool stretched) {
    if (m_pPlayback->IsAudioRecordFine())
        m_pPlayback->SetAudioStretched(stretched);
    else
        m_pPlayback->ReportFailedRecord("audio");
    if (m_pPlayback->IsVideoRecordFine())
        m_pPlayback->SetVideoStretched(stretched);
    else
        m_pPlayback->ReportFailedRecord("video");
}

void CTimeStretchGameponent::SetSpeed(f32 percentage) {
    // The negated test also catches a value that is not a number, for which a plain "less than 25"
    // would be false and let it through to m_fSpeed.
    if (!(percentage >= 25.0f))
        percentage = 25.0f;
    else if (percentage > 200.0f)
        percentage = 200.0f;
    // Switched by the speed that is stored: a value that is not a number
    // plays at 25, so it must not leave the playback unstretched.
    if (m_pPlayback && m_pPlayback->HasCurrentTrack()) {
        // The narrow band around 100 keeps a speed that is off only by float rounding on normal
        // playback.
        const bool stretched = percentage < 99.99999f || percentage > 100.00001f;
        SwitchPlayback(stretched);
    }
    m_fSpeed = percentage;
    if (EventsReady()) {
        CEventDataHighwayScrollSpeedOverridePercentage payload;
        // The event carries a factor rather than a percentage: 25 becomes 0.25 and 200 becomes
        // 2.0. It is taken from the clamped speed and posted on every call, even when the speed is
        // the same.
        payload.m_fScale = m_fSpeed / 100.0f;
        EventManager::Instance().Post(CEventName(DateTimeEvents::kScrollSpeedOverriden),
                                      SEventArg::Payload(&payload, kEventArgPayload2));
    }
}

u32 CTimeStretchGameponent::Shutdown() {
    const u32 r = CGameponent_Base::Shutdown();
    // Normal speed and playback, whatever the last frame held.
    if (m_pPlayback && m_pPlayback->HasCurrentTrack()) SwitchPlayback(false);
    m_fSpeed = 100.0f;
    // Reset even when no track is current, because the parameter is global to the sound engine and
    // would outlast this gameponent.
    if (m_pPlayback) m_pPlayback->SetGlobalParameter(ITimeStretchPlayback::kSpeedParameter, 100.0f);
    return r;
}

// ------------------------------------------------------------------ asynchronous date-time

CGameponentAsynchronousDateTime::CGameponentAsynchronousDateTime(i64 startMs, ITickSource* ticks)
    : m_iStart(startMs), m_iCurrent(startMs), m_pTicks(ticks ? ticks : &SystemTickSource()) {
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    // Update divides by this rate, so a source that reports zero must not get through.
    if (!m_uTicksPerSecond) m_uTicksPerSecond = 1;
    m_uLastSample = m_pTicks->GetTicks();
}

// Covers an object that is destroyed without Shutdown, whose handlers would otherwise still point
// at it.
CGameponentAsynchronousDateTime::~CGameponentAsynchronousDateTime() { Subscribe(false); }

void CGameponentAsynchronousDateTime::Subscribe(bool on) {
    using Self = CGameponentAsynchronousDateTime;
    static const SEventHandler<Self> table[] = {
        {DateTimeEvents::kHasPaused, &Self::OnPaused},
        {DateTimeEvents::kHasUnpaused, &Self::OnUnpaused},
        {DateTimeEvents::kPauseRequested, &Self::OnPauseRequested},
        {DateTimeEvents::kResumeRequested, &Self::OnResumeRequested},
        {DateTimeEvents::kForcePublish, &Self::OnForcePublish},
        {DateTimeEvents::kOffsetRequested, &Self::OnOffsetRequested},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

u32 CGameponentAsynchronousDateTime::Initialise(IAllocPool* heap) {
    if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
    m_output.SetPublishName(kDateTimePublishName);
    m_output.m_bPaused = 0;
    if (const u32 r = m_pOutput->Add(&m_output)) return r;
    if (const u32 r = m_pInput->Add(&m_reference)) return r;
    // Comes last, so an Initialise that fails on the way leaves no handler subscribed.
    Subscribe(true);
    return 0;
}

u32 CGameponentAsynchronousDateTime::ResetDataStreams() {
    const u32 r = CGameponent_Base::ResetDataStreams();
    // Only the running time goes back to the start; the offset and the pause mask keep their
    // values.
    m_iCurrent = m_iStart;
    return r;
}

u32 CGameponentAsynchronousDateTime::Update(f32 frameTime) {
    const u32 r = CGameponent_Base::Update(frameTime);
    if (!m_bStopped) {
        const u64 now = m_pTicks->GetTicks();
        m_dPending += f64(now - m_uLastSample) / f64(m_uTicksPerSecond);
        m_uLastSample = now;
    }
    // Only whole milliseconds are taken: with 0.0167 s pending the step is 16 and 0.0007 s remains
    // for later frames.
    const i64 stepMs = i64(std::floor(m_dPending * 1000.0));
    if (m_uPauseMask == 0) {
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        const f32 gameTime = clock ? clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : 0.0f;
        // Following needs a positive game time as well as a delivered reference. With a reference
        // of 1,000,000, a song time reference of 2,000, a base of 0 and a game time of 5 s the
        // result is 1,003,000. Once the condition fails, counting goes on from the last value
        // reached here.
        if (clock && gameTime > 0.0f && m_reference.HasReference()) {
            // The date-time follows the song.
            m_iCurrent = m_reference.m_iReference - m_reference.m_iSongTimeReference + i64(f64(gameTime) * 1000.0) +
                         m_reference.m_iBase;
        } else {
            m_iCurrent += stepMs;
        }
    }
    // Paused time is consumed, not caught up; the part below a millisecond
    // stays for the next frame.
    m_dPending -= f64(stepMs) / 1000.0;
    // Rounding can leave a residue just below zero, which the next floor would turn into -1 ms and
    // set the clock back.
    if (m_dPending < 0.0) m_dPending = 0.0;
    return r;
}

u32 CGameponentAsynchronousDateTime::PublishOutputData() {
    // The offset is added only to the published value, so a new offset replaces the old one
    // instead of piling up: at 10,000 an offset of 500 and then one of 200 publish 10,500 and
    // 10,200.
    m_output.m_iCurrent = m_iCurrent + m_iOffset;
    m_output.m_iOffset = m_iOffset;
    m_output.m_bPaused = m_uPauseMask != 0 ? 1 : 0;
    return CGameponent_Base::PublishOutputData();
}

u32 CGameponentAsynchronousDateTime::Shutdown() {
    Subscribe(false);
    return CGameponent_Base::Shutdown();
}

void CGameponentAsynchronousDateTime::OnPaused(u32, u32 kind, u32, uptr value) {
    // Only a pause while gameplay was active stops the date-time.
    if (const auto* p = PayloadAs<CEventDataGameplayHasPaused>(kind, value))
        if (p->m_bGameplayWasActive) m_uPauseMask |= kPausedByGameplay;
}

void CGameponentAsynchronousDateTime::OnUnpaused(u32, u32 kind, u32, uptr value) {
    // Clears just the gameplay bit. If a requested pause is also set, the mask goes from 3 to 2
    // and the date-time stays paused until OnResumeRequested.
    if (const auto* p = PayloadAs<CEventDataGameplayHasPaused>(kind, value))
        if (!p->m_bPaused) m_uPauseMask &= ~kPausedByGameplay;
}

void CGameponentAsynchronousDateTime::OnPauseRequested(u32, u32, u32, uptr) { m_uPauseMask |= kPauseRequested; }
void CGameponentAsynchronousDateTime::OnResumeRequested(u32, u32, u32, uptr) { m_uPauseMask &= ~kPauseRequested; }
void CGameponentAsynchronousDateTime::OnForcePublish(u32, u32, u32, uptr) { PublishOutputData(); }

void CGameponentAsynchronousDateTime::OnOffsetRequested(u32, u32 kind, u32, uptr value) {
    // The event's registered payload is CEventDataTimeOffset; the date-time's
    // own offset record is taken as well.
    if (const auto* p = PayloadAs<CEventDataDateTimeOffset>(kind, value))
        m_iOffset = p->m_iOffset;
    else if (const auto* t = PayloadAs<CEventDataTimeOffset>(kind, value))
        m_iOffset = t->m_tOffset.GetMs();
    else
        return;
    // Consumers get the new offset at once instead of at the next regular publish. A payload of
    // neither type has returned above, with nothing changed or published.
    PublishOutputData();
}

// ------------------------------------------------------------------ synchronous date-time

CGameponentSynchronousDateTime::~CGameponentSynchronousDateTime() {
    // After Shutdown the flag is already false, so this acts only for an object destroyed without
    // it.
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(DateTimeEvents::kForcePublish,
                                             EventDelegate(this, &CGameponentSynchronousDateTime::OnForcePublish));
}

u32 CGameponentSynchronousDateTime::Initialise(IAllocPool* heap) {
    if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
    m_output.SetPublishName(kDateTimePublishName);
    m_output.m_bPaused = 0;
    if (const u32 r = m_pOutput->Add(&m_output)) return r;
    // The flag keeps a repeated Initialise from subscribing twice. Without a ready event manager
    // Initialise still succeeds, but forced publishes are not heard.
    if (EventsReady() && !m_bSubscribed)
        m_bSubscribed = EventManager::Instance().Subscribe(
            DateTimeEvents::kForcePublish, EventDelegate(this, &CGameponentSynchronousDateTime::OnForcePublish));
    return 0;
}

u32 CGameponentSynchronousDateTime::PublishOutputData() {
    // The clock is read at each publish, forced ones included. With no clock the output keeps its
    // last value.
    if (m_pClock) m_output.m_iCurrent = m_pClock->GetCurrentTimeMs();
    return CGameponent_Base::PublishOutputData();
}

u32 CGameponentSynchronousDateTime::Shutdown() {
    if (m_bSubscribed && EventsReady()) {
        EventManager::Instance().Unsubscribe(DateTimeEvents::kForcePublish,
                                             EventDelegate(this, &CGameponentSynchronousDateTime::OnForcePublish));
        m_bSubscribed = false;
    }
    return CGameponent_Base::Shutdown();
}

void CGameponentSynchronousDateTime::OnForcePublish(u32, u32, u32, uptr) { PublishOutputData(); }

u32 LinkDateTimeInput(CGameponent_Data& receiver, CGameponentSet& set) {
    return Gameponent::LinkData(kDateTimePublishName, &receiver, set.GetListenerGroup());
}
