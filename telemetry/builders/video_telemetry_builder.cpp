#include "telemetry/builders/video_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "core/ref/ref_counted.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/song_video_records.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "video/media_player.h"
#include "video/video_lod.h"
#include "video/video_manager.h"

namespace {
template <typename T>
void AddIfRegistered(TelemetryValue<T>& provider, T amount) {
    if (provider.IsRegistered()) provider.SetValue(T(provider.GetLocked() + amount));
}
}  // namespace

// Bound at destruction (outside the host's end), nothing may keep calling it.
VideoTelemetryBuilder::~VideoTelemetryBuilder() { End(); }

void VideoTelemetryBuilder::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    const EventDelegate up(this, &VideoTelemetryBuilder::OnQualityUp);
    const EventDelegate down(this, &VideoTelemetryBuilder::OnQualityDown);
    const EventDelegate begin(this, &VideoTelemetryBuilder::OnSongBegin);
    const EventDelegate end(this, &VideoTelemetryBuilder::OnSongEnd);
    if (on) {
        events.Subscribe(kQualityUp, up);
        events.Subscribe(kQualityDown, down);
        events.Subscribe(kSongBegin, begin);
        events.Subscribe(kSongEnd, end);
    } else {
        events.Unsubscribe(kSongEnd, end);
        events.Unsubscribe(kSongBegin, begin);
        events.Unsubscribe(kQualityDown, down);
        events.Unsubscribe(kQualityUp, up);
    }
}

void VideoTelemetryBuilder::Begin() {
    if (m_bBound) return;
    TelemetrySessionContext* context = nullptr;
    const char* group = OpenBuilderSession(kSession, context);
    // Each takes over the sinks of an entry the directory already routes
    // under the same names.
    m_timeInLods.Register(kTimeInLods, group);
    m_numLodUps.Register(kNumLodUps, group);
    m_numLodDowns.Register(kNumLodDowns, group);
    m_testCardTime.Register(kTestCardTime, group);
    m_sampleDuration.Register(kSampleDuration, group);
    m_waitingToBuffer.Register(kWaitingToBuffer, group);
    m_timeToBuffer.Register(kTimeToBuffer, group);
    Reset();
    Subscribe(true);
    m_bBound = true;
    TelemetrySessionContext::Release(context);
}

void VideoTelemetryBuilder::End() {
    if (!m_bBound) return;
    m_bBound = false;
    Subscribe(false);
    m_timeToBuffer.Unregister();
    m_waitingToBuffer.Unregister();
    m_sampleDuration.Unregister();
    m_testCardTime.Unregister();
    m_numLodDowns.Unregister();
    m_numLodUps.Unregister();
    m_timeInLods.Unregister();
    TelemetrySession::Post(1, CFixedString<32>(kSession), CFixedString<32>(""));
}

void VideoTelemetryBuilder::Reset() {
    for (u32 i = 0; i < kLevels; ++i) m_timeInLods.SetAt(i, 0.0f);
    SetIfRegistered(m_numLodUps, 0u);
    SetIfRegistered(m_numLodDowns, 0u);
    SetIfRegistered(m_testCardTime, 0.0f);
    SetIfRegistered(m_sampleDuration, 0.0f);
    SetIfRegistered(m_timeToBuffer, 0.0f);
}

// Read and written under the list's own lock, so that a reader sees
// either the old time or the new one.
void VideoTelemetryBuilder::AddToLevel(u32 level, f32 dt) {
    CScopedLock hold(m_timeInLods.GetLock());
    u32 type = 0;
    const f32 now = level < m_timeInLods.GetCount(type) ? *static_cast<const f32*>(m_timeInLods.GetAt(level)) : 0.0f;
    m_timeInLods.SetAt(level, now + dt);
}

void VideoTelemetryBuilder::Update(f32 dt) {
    if (!m_bBound || !m_bSongActive) return;
    if (const CVideoLod* lod = CVideoLod::Find()) {
        const i32 level = lod->GetCurrentLevel();
        if (level >= 0 && level < i32(kLevels)) AddToLevel(u32(level), dt);
    }
    // Held for the read: the last reference may go with the player meanwhile.
    Pointer<CVideoManager> manager;
    if (CMediaPlayer* player = CMediaPlayer::Get()) manager = player->GetManager();
    if (manager && manager->GetTestCardFlag() != 0) AddIfRegistered(m_testCardTime, dt);
    AddIfRegistered(m_sampleDuration, dt);
}

void VideoTelemetryBuilder::OnQualityUp(u32, u32, u32, uptr) {
    if (m_bBound) AddIfRegistered(m_numLodUps, 1u);
}

void VideoTelemetryBuilder::OnQualityDown(u32, u32, u32, uptr) {
    if (m_bBound) AddIfRegistered(m_numLodDowns, 1u);
}

void VideoTelemetryBuilder::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    // A concert song has no scheduled track and is not measured.
    if (!m_bBound || !begin || !begin->m_pScheduledTrack) return;
    Reset();
    if (const SSongVideoRecord* record = SongVideoRecords::GetCurrentPlayerEntry(SongVideoRecords::kCurrent)) {
        SetIfRegistered(m_waitingToBuffer, record->m_bWaitingForVideoToBuffer != 0);
        SetIfRegistered(m_timeToBuffer, record->m_fTimeToBufferInitialVideo);
    }
    m_bSongActive = true;
}

void VideoTelemetryBuilder::OnSongEnd(u32, u32, u32, uptr) {
    if (m_bBound && m_bSongActive) {
        if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
    }
    m_bSongActive = false;
}

TelemetryBuilder* MakeVideoTelemetryBuilder(const STelemetryBuilderContext& context) {
    return MakeTelemetryBuilder<VideoTelemetryBuilder>(context);
}
