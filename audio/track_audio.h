#pragma once
// Concert-track audio: an engine event whose external sources are the
// track's stems, played together. Its position is the song clock, counted
// in the stems' own samples.
#include "core/string/string.h"
#include "platform/sound/sound_types.h"

struct STrackAudioStream {
    CFixedString<64> name;   // the event's source slot: "song", "guitar_left", ...
    CFixedString<260> path;
    u32 codec = 3;
};

class CTrackAudio {
public:
    static constexpr u32 kMaxStreams = 4;
    // Play states handed to SetPlayState.
    enum EPlay : i32 { PLAY_STOP = 0, PLAY_START = 1, PLAY_PAUSE = 2, PLAY_RESUME = 3 };
    // State as queried: 0 stopped, 1 playing, 2 prepared, 3 paused, 4 resumed.
    enum EState : i32 { STATE_STOPPED = 0, STATE_PLAYING = 1, STATE_PREPARED = 2, STATE_PAUSED = 3, STATE_RESUMED = 4 };
    // Global parameter holding the time-stretch percentage.
    static constexpr u32 kStretchParameter = 0x4803AFCCu;

    CTrackAudio() = default;
    ~CTrackAudio() { Stop(); }
    CTrackAudio(const CTrackAudio&) = delete;
    CTrackAudio& operator=(const CTrackAudio&) = delete;

    // Prepared, paused at startSeconds; false when a stem is missing or the
    // engine refused the event. A start the stems turn out too short for
    // fails the load once they open (IsLoadFailed). With holdAtEnd the stems stay open once they
    // have played out (IsEnded, still started), for a seek to take round.
    bool Start(const char* eventName, u32 object, f32 startSeconds, const STrackAudioStream* streams, u32 count, i32 mode,
               bool holdAtEnd = false);
    void Stop();
    void SetPlayState(i32 state);
    bool Seek(f32 seconds);
    void Restart(u32, u32);
    void SetStretched(u32 on);
    bool IsStretched() const { return m_bStretched; }
    void SetModeValue(i32 mode) { m_iMode = mode; }
    // Keeps this audio's position on another playing id's clock (the sound
    // engine's FollowPlayingId); 0 lets it run on its own again.
    bool FollowClockOf(Snd::PlayingId leader);
    // A seek on that clock: this audio at seconds goes with the leader at
    // leaderSeconds, however far the leader has played meanwhile.
    bool SeekWith(f32 seconds, f64 leaderSeconds);
    i32 GetModeValue() const { return m_iMode; }

    bool IsStarted() const { return m_uPlayingId != 0; }
    bool IsBuffered() const;
    bool IsActive() const { return m_iState == STATE_PLAYING || m_iState == STATE_RESUMED; }
    bool IsEnded() const;
    bool IsStarving() const;
    bool IsLoadFailed() const;
    i32 GetState() const { return m_iState; }

    // The song clock.
    u64 GetPositionSamples() const;
    f64 GetPositionSeconds() const;
    // The same, with the sound engine's frames rendered at that position
    // (one look at the engine, so no block falls between the two).
    f64 GetPositionSeconds(u64& renderedFrames) const;
    u32 GetSampleRate() const;
    u64 GetLengthSamples() const;
    f32 GetTempo() const { return m_fTempo; }

    // Applies a seek asked before the stems' rate was known, and the stretch.
    void Update();
    Snd::PlayingId GetPlayingId() const { return m_uPlayingId; }

private:
    Snd::PlayingId m_uPlayingId = 0;
    Snd::GameObjectId m_uObject = 0;
    i32 m_iState = STATE_STOPPED;
    i32 m_iMode = 0;
    bool m_bLoadFailed = false;
    bool m_bStretched = false;
    f32 m_fTempo = 1.0f;
    f64 m_dPendingSeek = -1;
    // The clock this audio keeps to, and where it stood when the pending
    // seek was asked (-1: nowhere).
    Snd::PlayingId m_uLeader = 0;
    f64 m_dPendingLeaderAt = -1;
    f64 LeaderSeconds() const;
    u64 PositionFrom(bool active, bool ended, u64 position, u32 rate, u64 length) const;
    mutable u64 m_uLastPosition = 0;
    mutable u32 m_uLastRate = 0;
    mutable u64 m_uLastLength = 0;
};

// The game audio system's view of a loaded track's player.
class TrackAudioPlayer {
public:
    explicit TrackAudioPlayer(CTrackAudio* track = nullptr) : m_pTrack(track) {}
    void Update(f32 trackLengthSeconds);
    u8 IsLoaded() const { return m_uLoaded; }
    bool IsPlaying() const;
    u8 IsHeld() const { return m_uHeld; }
    void SetHeld(u8 held) { m_uHeld = held; }
    f32 GetPosition() const { return m_fPosition; }
    u8 IsPositionValid() const { return m_uPositionValid; }

private:
    CTrackAudio* m_pTrack;
    u8 m_uLoaded = 0;
    u8 m_uHeld = 0;
    f32 m_fPosition = 0;
    u8 m_uPositionValid = 0;
};

// Which frame of a loaded analysis goes with the track time.
class TrackAnalysisCursor {
public:
    void Load(f32 frameRate, u32 frameCount);
    void Unload() { m_bLoaded = false; }
    void Update(f32 trackTime);
    bool IsLoaded() const { return m_bLoaded; }
    u32 GetFrame() const { return m_uFrame; }

private:
    bool m_bLoaded = false;
    f32 m_fFrameRate = 0;
    u32 m_uFrames = 0;
    u32 m_uFrame = 0;
};

// Concert-track stems are enciphered; their key is registered with the key
// store under the name the track's paths carry.
class EncryptionKeyStore;
namespace TrackAudio {
constexpr const char* kConcertKeyName = "concert_audio";
// The key file the bundle ships: "key=<32 hex>" and "counter=<32 hex>" lines.
constexpr const char* kKeyFile = "/audio/track_audio.keys";
// The key name of a track's stems; null for a name that builds no path.
const char* KeyNameFor(const char* trackName);
// The key file's text: true when it has a "key=" and a "counter=" line of
// 32 hexadecimal digits each (the last of each counts).
bool ParseKeyFile(const char* text, size_t size, u8 key[16], u8 counter[16]);
}  // namespace TrackAudio

// Reads the key file through the file system and adds its key under the
// concert key name; false (with a log line that shows no key) when the
// store is missing or refuses, or the file is missing or malformed.
bool RegisterTrackAudioKey(EncryptionKeyStore* store, const char* keyFile = TrackAudio::kKeyFile);

// Song and guitar stems of a concert track, below the enciphered mount with
// the track's key name; false (and all three empty) for a name that is
// empty, longer than 64 characters or holds "..", "/", "\", "?" or "&".
bool BuildEncryptedTrackAudioPath(const char* trackName, CString& songPath, CString& guitarLeftPath,
                                  CString& guitarRightPath);

// The whammy of a guitar role (0 to 3), 0 to 1.
namespace TrackAudio {
void SetGuitarPlayerActive(u32 role, bool active);
u32 ActiveGuitarPlayers();
constexpr u32 kWhammyShared = Snd::HashName("Whammy");
u32 WhammyParameter(u32 role);
}  // namespace TrackAudio
bool SetTrackWhammy(u32 role, f32 value);
