#include "audio/track_audio.h"

#include "platform/sound/sound_engine.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
Snd::SPlayingStatus Status(Snd::PlayingId id) {
    Snd::SPlayingStatus s;
    if (id) Snd::GetPlayingStatus(id, s);
    return s;
}
}  // namespace

bool CTrackAudio::Start(const char* eventName, u32 object, f32 startSeconds, const STrackAudioStream* streams, u32 count,
                        i32 mode) {
    Stop();
    m_bLoadFailed = false;
    m_iMode = mode;
    if (!eventName || !streams || count == 0 || count > kMaxStreams || !(startSeconds >= 0)) return false;
    FileSystemManager* fsm = FileSystemManager::Get();
    Snd::SExternalSource ext[kMaxStreams];
    u32 used = 0;
    for (u32 i = 0; i < count; ++i) {
        if (streams[i].path.IsEmpty()) continue;  // an empty stem slot stays silent
        // A stem that cannot be opened fails the start here: opens only fail later.
        if (!fsm || !fsm->Exists(streams[i].path.c_str())) {
            m_bLoadFailed = true;
            return false;
        }
        ext[used].uCookie = Snd::HashName(streams[i].name.c_str());
        ext[used].pFileName = streams[i].path.c_str();
        ++used;
    }
    m_uPlayingId = Snd::PostEvent(Snd::HashName(eventName), object, 0, nullptr, nullptr, used, ext);
    if (!m_uPlayingId) {
        m_bLoadFailed = true;
        return false;
    }
    m_uObject = object;
    Snd::PausePlayingId(m_uPlayingId);
    m_iState = STATE_PREPARED;
    m_uLastPosition = 0;
    m_uLastRate = 0;
    m_uLastLength = 0;
    m_dPendingSeek = startSeconds > 0 ? startSeconds : -1;
    Update();
    return true;
}

void CTrackAudio::Stop() {
    if (m_uPlayingId) Snd::StopPlayingId(m_uPlayingId);
    m_uPlayingId = 0;
    m_iState = STATE_STOPPED;
    m_dPendingSeek = -1;
}

void CTrackAudio::SetPlayState(i32 state) {
    if (!m_uPlayingId) return;
    switch (state) {
        case PLAY_STOP: Stop(); break;
        case PLAY_START:
            Snd::ResumePlayingId(m_uPlayingId);
            m_iState = STATE_PLAYING;
            break;
        case PLAY_PAUSE:
            Snd::PausePlayingId(m_uPlayingId);
            m_iState = STATE_PAUSED;
            break;
        case PLAY_RESUME:
            if (m_iState != STATE_PAUSED) break;
            Snd::ResumePlayingId(m_uPlayingId);
            m_iState = STATE_RESUMED;
            break;
        default: break;
    }
}

bool CTrackAudio::Seek(f32 seconds) {
    if (!m_uPlayingId || !(seconds >= 0)) return false;
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (!s.bActive) return false;
    if (!s.uSourceRate) {
        m_dPendingSeek = seconds;  // applied once the stems are open
        return true;
    }
    const u64 frame = u64(std::llround(f64(seconds) * s.uSourceRate));
    if (s.uLength && frame > s.uLength) return false;
    m_dPendingSeek = -1;
    if (Snd::SeekPlayingId(m_uPlayingId, frame) != Snd::RESULT_SUCCESS) return false;
    m_uLastPosition = frame;
    return true;
}

void CTrackAudio::Restart(u32, u32) {
    if (!m_uPlayingId) return;
    Seek(0.0f);
}

void CTrackAudio::SetStretched(u32 on) {
    m_bStretched = on != 0;
    Update();
}

void CTrackAudio::Update() {
    if (!m_uPlayingId) return;
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (s.uSourceRate && m_dPendingSeek >= 0) Seek(f32(m_dPendingSeek));
    f32 tempo = 1.0f;
    if (m_bStretched) {
        f32 percent = 100.0f;
        Snd::GetRTPCValue(kStretchParameter, m_uObject, percent);
        if (percent >= 25.0f && percent <= 400.0f) tempo = percent / 100.0f;
    }
    if (tempo != m_fTempo && Snd::SetPlayingTempo(m_uPlayingId, tempo) == Snd::RESULT_SUCCESS) m_fTempo = tempo;
}

bool CTrackAudio::IsBuffered() const { return Status(m_uPlayingId).bBuffered; }

bool CTrackAudio::IsEnded() const {
    if (!m_uPlayingId) return false;
    return Status(m_uPlayingId).bEnded;
}

bool CTrackAudio::IsStarving() const { return Status(m_uPlayingId).bStarving; }

bool CTrackAudio::IsLoadFailed() const { return m_bLoadFailed || Status(m_uPlayingId).bFailed; }

u64 CTrackAudio::GetPositionSamples() const {
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (s.bActive) {
        m_uLastPosition = s.uPosition;
        if (s.uSourceRate) m_uLastRate = s.uSourceRate;
        if (s.uLength) m_uLastLength = s.uLength;
    } else if (s.bEnded && m_uLastLength) {
        m_uLastPosition = m_uLastLength;  // an ended track stands at its end
    }
    return m_uLastPosition;
}

f64 CTrackAudio::GetPositionSeconds() const {
    const u64 p = GetPositionSamples();
    return m_uLastRate ? f64(p) / m_uLastRate : 0.0;
}

u32 CTrackAudio::GetSampleRate() const {
    GetPositionSamples();
    return m_uLastRate;
}

u64 CTrackAudio::GetLengthSamples() const {
    GetPositionSamples();
    return m_uLastLength;
}

// ---- views ------------------------------------------------------------------

void TrackAudioPlayer::Update(f32 trackLength) {
    m_uLoaded = m_pTrack && m_pTrack->IsStarted() && !m_pTrack->IsLoadFailed();
    if (!m_uLoaded) {
        m_fPosition = 0;
        m_uPositionValid = 0;
        return;
    }
    f32 p = f32(m_pTrack->GetPositionSeconds());
    if (p < 0) p = 0;
    if (trackLength > 0 && p > trackLength) p = trackLength;
    m_fPosition = p;
    m_uPositionValid = m_pTrack->GetSampleRate() != 0;
}

bool TrackAudioPlayer::IsPlaying() const { return m_uLoaded && m_pTrack->IsStarted() && m_pTrack->IsActive(); }

void TrackAnalysisCursor::Load(f32 frameRate, u32 frameCount) {
    m_bLoaded = frameRate > 0 && frameCount > 0;
    m_fFrameRate = frameRate;
    m_uFrames = frameCount;
    m_uFrame = 0;
}

void TrackAnalysisCursor::Update(f32 t) {
    if (!m_bLoaded) return;
    const f64 f = std::round(f64(t) * m_fFrameRate);
    m_uFrame = f <= 0 ? 0 : u32(std::min<f64>(f, m_uFrames - 1));
}

// ---- paths and whammy -------------------------------------------------------

bool BuildEncryptedTrackAudioPath(const char* track, CString& song, CString& left, CString& right) {
    song.Assign("");
    left.Assign("");
    right.Assign("");
    // The name goes into a path: no climbing out and no sub-folders.
    if (!track || !*track || std::strstr(track, "..") || std::strchr(track, '/') || std::strchr(track, '\\'))
        return false;
    if (std::strlen(track) > 64) return false;
    // Plain files until the enciphered stems and their key store arrive.
    song.Format("/tracks/viredarozaz/%s/audio/%s_song.wem", track, track);
    left.Format("/tracks/viredarozaz/%s/audio/%s_guitar_left.wem", track, track);
    right.Format("/tracks/viredarozaz/%s/audio/%s_guitar_right.wem", track, track);
    return true;
}

namespace TrackAudio {
namespace {
std::atomic<u32> s_activeGuitars{0};
}
void SetGuitarPlayerActive(u32 role, bool active) {
    if (role >= 4) return;
    if (active) s_activeGuitars.fetch_or(1u << role);
    else s_activeGuitars.fetch_and(~(1u << role));
}
u32 ActiveGuitarPlayers() { return u32(__builtin_popcount(s_activeGuitars.load())); }
u32 WhammyParameter(u32 role) {
    static constexpr u32 kIds[4] = {Snd::HashName("Whammy_P1"), Snd::HashName("Whammy_P2"), Snd::HashName("Whammy_P3"),
                                    Snd::HashName("Whammy_P4")};
    return role < 4 ? kIds[role] : 0;
}
}  // namespace TrackAudio

bool SetTrackWhammy(u32 role, f32 value) {
    if (role >= 4 || !std::isfinite(value)) return false;
    value = std::clamp(value, 0.0f, 1.0f);
    const u32 param = TrackAudio::ActiveGuitarPlayers() == 1 ? TrackAudio::kWhammyShared : TrackAudio::WhammyParameter(role);
    return Snd::SetRTPCValue(param, value) == Snd::RESULT_SUCCESS;
}
