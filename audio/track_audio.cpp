/*
 * Plays a song's stems under one playing id of the sound engine, tracks its position, and prepares
 * what the stems need: enciphered paths, their key and the whammy parameters. Start posts the
 * event paused, with one external source per stem. A seek asked before the stems are open is
 * stored and carried out by a later Update, which therefore has to be called regularly. The
 * position getters share a cache of the last position, rate and length, so they can still answer
 * once the engine no longer reports the id as active.
 */
#include "audio/track_audio.h"

#include "platform/sound/sound_engine.h"
#include "core/log/log.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_stream.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace {
Snd::SPlayingStatus Status(Snd::PlayingId id) {
    Snd::SPlayingStatus s;
    if (id) Snd::GetPlayingStatus(id, s);
    return s;
}
}  // namespace

bool CTrackAudio::Start(const char* eventName, u32 object, f32 startSeconds, const STrackAudioStream* streams, u32 count,
                        i32 mode, bool holdAtEnd) {
    // The previous track stops before the arguments are checked, so a refused Start leaves nothing
    // playing. Bad arguments only return false; a missing stem or a refused event also sets
    // m_bLoadFailed.
    Stop();
    m_bLoadFailed = false;
    m_iMode = mode;
    // Written as !(x >= 0) so that NaN is refused along with negative times.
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
        // The cookie is the hash of the stem's name. Entries are packed: if slot 1 of 3 is empty,
        // ext[0] and ext[1] hold streams 0 and 2.
        ext[used].uCookie = Snd::HashName(streams[i].name.c_str());
        ext[used].pFileName = streams[i].path.c_str();
        ++used;
    }
    // Paused from the start: a block rendered on another thread before the
    // pause would have the stems a block into the song before it begins.
    const u32 flags = Snd::kFlagStartPaused | (holdAtEnd ? Snd::kFlagHoldAtEnd : 0u);
    m_uPlayingId = Snd::PostEvent(Snd::HashName(eventName), object, flags, nullptr, nullptr, used, ext);
    if (!m_uPlayingId) {
        m_bLoadFailed = true;
        return false;
    }
    m_uObject = object;
    m_uLeader = 0;
    m_dPendingLeaderAt = -1;
    m_iState = STATE_PREPARED;
    // Cleared so that the rate and length of the song before cannot be mixed with this one's
    // position.
    m_uLastPosition = 0;
    m_uLastRate = 0;
    m_uLastLength = 0;
    // A new playing id runs at speed until the stretch is applied to it.
    m_fTempo = 1.0f;
    // -1 means no seek is waiting. A start at 0 needs none, as the new playing id begins there.
    m_dPendingSeek = startSeconds > 0 ? startSeconds : -1;
    Update();
    return true;
}

// The cached position, rate and length are left alone, so the getters keep answering for the
// stopped track until the next Start.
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
            // Only a paused track resumes; a prepared one has to go through PLAY_START.
            if (m_iState != STATE_PAUSED) break;
            Snd::ResumePlayingId(m_uPlayingId);
            m_iState = STATE_RESUMED;
            break;
        default: break;
    }
}

// While the source rate is still unknown, true only means that the seek was stored. It can still
// fail in Update, which then reports it through m_bLoadFailed.
bool CTrackAudio::Seek(f32 seconds) {
    if (!m_uPlayingId || !(seconds >= 0)) return false;
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (!s.bActive) return false;
    if (!s.uSourceRate) {
        m_dPendingSeek = seconds;  // applied once the stems are open
        // Keeps where the leader stands now, since it may have moved on by the time the stems are
        // open.
        m_dPendingLeaderAt = m_uLeader ? LeaderSeconds() : -1;
        return true;
    }
    const u64 frame = u64(std::llround(f64(seconds) * s.uSourceRate));
    // Length 0 means not known yet, so the target goes unchecked. Standing exactly at the end is
    // allowed.
    if (s.uLength && frame > s.uLength) return false;
    // A direct seek replaces an older one that was still waiting.
    m_dPendingSeek = -1;
    if (Snd::SeekPlayingId(m_uPlayingId, frame) != Snd::RESULT_SUCCESS) return false;
    m_uLastPosition = frame;
    return true;
}

bool CTrackAudio::FollowClockOf(Snd::PlayingId leader) {
    if (!m_uPlayingId || Snd::FollowPlayingId(m_uPlayingId, leader) != Snd::RESULT_SUCCESS) return false;
    m_uLeader = leader;
    // A start offset may still be waiting when the leader is set, so it is tied to the leader's
    // time at this moment.
    m_dPendingLeaderAt = m_dPendingSeek >= 0 ? LeaderSeconds() : -1;
    return true;
}

// -1 when the leader is inactive or has no rate yet; a stored seek is then carried out without
// reference to it.
f64 CTrackAudio::LeaderSeconds() const {
    const Snd::SPlayingStatus s = Status(m_uLeader);
    return s.bActive && s.uSourceRate ? f64(s.uPosition) / s.uSourceRate : -1;
}

// Seeks to a position that belongs to a given moment on the leader's clock. Without a usable
// leader or leader time it falls back to a plain Seek.
bool CTrackAudio::SeekWith(f32 seconds, f64 leaderSeconds) {
    if (!m_uLeader || !(leaderSeconds >= 0)) return Seek(seconds);
    if (!m_uPlayingId || !(seconds >= 0)) return false;
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    const Snd::SPlayingStatus l = Status(m_uLeader);
    if (!s.bActive) return false;
    if (!l.bActive || !l.uSourceRate) return Seek(seconds);
    if (!s.uSourceRate) {
        m_dPendingSeek = seconds;  // carried out once the stems are open
        m_dPendingLeaderAt = leaderSeconds;
        return true;
    }
    const u64 frame = u64(std::llround(f64(seconds) * s.uSourceRate));
    if (s.uLength && frame > s.uLength) return false;
    // Each side is converted with its own rate: 10 s at 48000 and leader time 4 s at 44100 pair
    // frame 480000 with leader frame 176400.
    const u64 leaderFrame = u64(std::llround(leaderSeconds * l.uSourceRate));
    m_dPendingSeek = -1;
    if (Snd::SeekPlayingIdWith(m_uPlayingId, frame, leaderFrame) != Snd::RESULT_SUCCESS) return false;
    m_uLastPosition = frame;
    return true;
}

void CTrackAudio::Restart(u32, u32) {
    if (!m_uPlayingId) return;
    // Goes through Seek, so before the stems are open the restart is stored like any other seek.
    // The play state does not change.
    Seek(0.0f);
}

void CTrackAudio::SetStretched(u32 on) {
    m_bStretched = on != 0;
    Update();
}

void CTrackAudio::Update() {
    if (!m_uPlayingId) return;
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (s.uSourceRate && m_dPendingSeek >= 0) {
        // On another's clock, the seek goes with where that clock stood
        // when it was asked.
        const f64 leader = m_dPendingLeaderAt;
        // Taken out before the call, so that a leader time is used for one seek only.
        m_dPendingLeaderAt = -1;
        const bool sought = m_uLeader && leader >= 0 ? SeekWith(f32(m_dPendingSeek), leader) : Seek(f32(m_dPendingSeek));
        // The stems cannot stand where they were asked to: the answer Start
        // or Seek could not give yet, so the load fails (no retry would reach it).
        if (!sought) {
            // Seek and SeekWith clear this only after their range check. A target past the end
            // returns earlier, and would otherwise be tried again on every Update.
            m_dPendingSeek = -1;
            m_bLoadFailed = true;
        }
    }
    f32 tempo = 1.0f;
    if (m_bStretched) {
        f32 percent = 100.0f;
        Snd::GetRTPCValue(kStretchParameter, m_uObject, percent);
        // Values outside 25 to 400 are ignored, not clamped: 50 gives tempo 0.5, while 20 plays at
        // normal speed.
        if (percent >= 25.0f && percent <= 400.0f) tempo = percent / 100.0f;
    }
    // m_fTempo changes only when the engine accepts the tempo, so a refused change is tried again
    // on the next Update.
    if (tempo != m_fTempo && Snd::SetPlayingTempo(m_uPlayingId, tempo) == Snd::RESULT_SUCCESS) m_fTempo = tempo;
}

bool CTrackAudio::IsBuffered() const { return Status(m_uPlayingId).bBuffered; }

bool CTrackAudio::IsEnded() const {
    if (!m_uPlayingId) return false;
    return Status(m_uPlayingId).bEnded;
}

bool CTrackAudio::IsStarving() const { return Status(m_uPlayingId).bStarving; }

// Joins the failures found by this class (missing stem, refused event, late seek) with those the
// engine reports for the playing id.
bool CTrackAudio::IsLoadFailed() const { return m_bLoadFailed || Status(m_uPlayingId).bFailed; }

u64 CTrackAudio::GetPositionSamples() const {
    const Snd::SPlayingStatus s = Status(m_uPlayingId);
    return PositionFrom(s.bActive, s.bEnded, s.uPosition, s.uSourceRate, s.uLength);
}

f64 CTrackAudio::GetPositionSeconds(u64& renderedFrames) const {
    // Position and rendered frames come from one status query, so they describe the same moment;
    // two separate calls could straddle a rendered block.
    Snd::SPlayingStatus s = Status(m_uPlayingId);
    if (!m_uPlayingId) Snd::GetPlayingStatus(0, s);  // still tells the frames rendered
    renderedFrames = s.uRendered;
    const u64 p = PositionFrom(s.bActive, s.bEnded, s.uPosition, s.uSourceRate, s.uLength);
    return m_uLastRate ? f64(p) / m_uLastRate : 0.0;
}

// Refreshes the cache behind the const getters. Active at 96000 of 144000 answers 96000; once
// ended and inactive it answers 144000; inactive without having ended, it stays at 96000.
u64 CTrackAudio::PositionFrom(bool active, bool ended, u64 position, u32 rate, u64 length) const {
    if (active) {
        m_uLastPosition = position;
        // A rate or length of 0 never overwrites a known one.
        if (rate) m_uLastRate = rate;
        if (length) m_uLastLength = length;
    } else if (ended && m_uLastLength) {
        m_uLastPosition = m_uLastLength;  // an ended track stands at its end
    }
    return m_uLastPosition;
}

f64 CTrackAudio::GetPositionSeconds() const {
    const u64 p = GetPositionSamples();
    return m_uLastRate ? f64(p) / m_uLastRate : 0.0;
}

u32 CTrackAudio::GetSampleRate() const {
    // Called only to refresh the cache; the position itself is not needed.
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
    // A track length of 0 or less sets no upper limit.
    if (trackLength > 0 && p > trackLength) p = trackLength;
    m_fPosition = p;
    // The position reads 0 until a sample rate is known; this flag tells that 0 from a real start
    // of the song.
    m_uPositionValid = m_pTrack->GetSampleRate() != 0;
}

// Combines the load result of the last Update with the track's present state, so it stays false
// until Update has run.
bool TrackAudioPlayer::IsPlaying() const { return m_uLoaded && m_pTrack->IsStarted() && m_pTrack->IsActive(); }

void TrackAnalysisCursor::Load(f32 frameRate, u32 frameCount) {
    // Demanding at least one frame also keeps m_uFrames - 1 in Update from wrapping.
    m_bLoaded = frameRate > 0 && frameCount > 0;
    m_fFrameRate = frameRate;
    m_uFrames = frameCount;
    m_uFrame = 0;
}

void TrackAnalysisCursor::Update(f32 t) {
    if (!m_bLoaded) return;
    // Picks the nearest frame: 1.26 s at 30 frames per second is 37.8, so frame 38. The upper
    // limit is applied while still in f64, because converting a value too large for u32 is
    // undefined.
    const f64 f = std::round(f64(t) * m_fFrameRate);
    m_uFrame = f <= 0 ? 0 : u32(std::min<f64>(f, m_uFrames - 1));
}

// ---- paths and whammy -------------------------------------------------------

namespace {
constexpr const char* kEncryptedMount = "/encrypted";

bool UsableTrackName(const char* track) {
    // The name goes into a path and its query: no climbing out, no
    // sub-folders, no second query field.
    return track && *track && std::strlen(track) <= 64 && !std::strstr(track, "..") && !std::strpbrk(track, "/\\?&");
}
}  // namespace

const char* TrackAudio::KeyNameFor(const char* track) {
    // Every concert track shares the one concert key.
    return UsableTrackName(track) ? kConcertKeyName : nullptr;
}

bool BuildEncryptedTrackAudioPath(const char* track, CString& song, CString& left, CString& right) {
    // The outputs are emptied first and again if any path fails to format, so the caller gets all
    // three paths or three empty strings.
    song.Assign("");
    left.Assign("");
    right.Assign("");
    const char* key = TrackAudio::KeyNameFor(track);
    if (!key) return false;
    static constexpr const char* kForm = "%s/tracks/viredarozaz/%s/audio/%s_%s.wem?keyname=%s";
    // For track "abc" the song path is
    // "/encrypted/tracks/viredarozaz/abc/audio/abc_song.wem?keyname=" followed by the key name.
    if (!song.Format(kForm, kEncryptedMount, track, track, "song", key) ||
        !left.Format(kForm, kEncryptedMount, track, track, "guitar_left", key) ||
        !right.Format(kForm, kEncryptedMount, track, track, "guitar_right", key)) {
        song.Assign("");
        left.Assign("");
        right.Assign("");
        return false;
    }
    return true;
}

bool TrackAudio::ParseKeyFile(const char* text, size_t size, u8 key[16], u8 counter[16]) {
    bool haveKey = false, haveCounter = false;
    size_t at = 0;
    char line[128];
    while (text && at < size) {
        const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        size_t n = (nl ? size_t(nl - text) : size) - at;
        const char* start = text + at;
        // Has to come before the trimming below, while n is still the full line length; afterwards
        // it would land inside the same line. A last line without a newline puts at beyond size,
        // which ends the loop.
        at += n + 1;
        while (n && (start[n - 1] == '\r' || start[n - 1] == ' ')) --n;
        if (n >= sizeof line) continue;  // no key line is that long
        std::memcpy(line, start, n);
        line[n] = '\0';
        // Lines may come in either order. If one is repeated, the last decides, so a malformed
        // later key= line undoes an earlier good one.
        if (std::strncmp(line, "key=", 4) == 0) haveKey = EncryptionKeyStore::ParseHex16(line + 4, key);
        else if (std::strncmp(line, "counter=", 8) == 0) haveCounter = EncryptionKeyStore::ParseHex16(line + 8, counter);
    }
    std::memset(line, 0, sizeof line);
    return haveKey && haveCounter;
}

bool RegisterTrackAudioKey(EncryptionKeyStore* store, const char* keyFile) {
    if (!store || !keyFile) {
        Log::Print(1, "Audio", "No key store for the track-audio key\n");
        return false;
    }
    CFileStream stream;
    if (!stream.Open(keyFile, CFileStream::MODE_READ)) {
        Log::Print(1, "Audio", "Track-audio key file %s not found\n", keyFile);
        return false;
    }
    const u64 size = stream.GetSize();
    std::string text;
    u64 got = 0;
    // The order matters: the size limit is tested before the buffer is resized and read, so at
    // most 4096 bytes are allocated. A short read counts as a failure too.
    if (size > 4096 || (text.resize(size_t(size)), stream.Read(text.data(), size, &got) != FILE_OK) || got != size) {
        Log::Print(1, "Audio", "Track-audio key file %s could not be read\n", keyFile);
        return false;
    }
    u8 key[EncryptionKeyStore::kKeySize], counter[EncryptionKeyStore::kKeySize];
    const bool parsed = TrackAudio::ParseKeyFile(text.data(), text.size(), key, counter);
    std::fill(text.begin(), text.end(), '\0');
    bool ok = parsed;
    if (!ok) Log::Print(1, "Audio", "Track-audio key file %s needs key= and counter= lines of 32 hex digits\n", keyFile);
    else if (!(ok = store->AddKey(TrackAudio::kConcertKeyName, key, counter)))
        Log::Print(1, "Audio", "The key store refused the track-audio key\n");
    std::memset(key, 0, sizeof key);
    std::memset(counter, 0, sizeof counter);
    return ok;
}

namespace TrackAudio {
namespace {
std::atomic<u32> s_activeGuitars{0};
}
void SetGuitarPlayerActive(u32 role, bool active) {
    // Bit n stands for role n, so roles 0 and 2 give mask 5 and a count of 2. The atomic or/and
    // keeps simultaneous changes to different roles from losing one another.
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
    // NaN would pass through the clamp unchanged, so non-finite values are refused first.
    if (role >= 4 || !std::isfinite(value)) return false;
    value = std::clamp(value, 0.0f, 1.0f);
    // With exactly one active guitar the shared parameter is used, whichever role asks; with none
    // or several, the role's own. The count is read on every call, so a player joining changes the
    // target of the next one.
    const u32 param = TrackAudio::ActiveGuitarPlayers() == 1 ? TrackAudio::kWhammyShared : TrackAudio::WhammyParameter(role);
    return Snd::SetRTPCValue(param, value) == Snd::RESULT_SUCCESS;
}
