#pragma once
// The video manager: twenty player slots, each a video being loaded,
// prepared, played or cut to, and the one output the renderer draws. The
// game thread updates it with the song clock; the video thread decodes
// ahead; the render thread uploads the shown frame into a texture of the
// decoder's, handed out as a CVideoTextureGLES whose release callback gives
// the texture back.
//
// A video's clock is the caller's (its sound's position or the sound
// engine's clock, through IVideoClock): on a stepped clock the frame shown at
// a time is always the same.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/thread.h"
#include "audio/track_audio.h"
#include "platform/video/video_decoder.h"
#include "render/resources/texture.h"
#include "video/video_descriptor.h"
#include "video/video_loader.h"
#include "video/video_lod.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>

// The clock the videos follow, filled by the caller (the song's sound).
class IVideoClock {
public:
    virtual ~IVideoClock() = default;
    virtual f64 GetVideoClockTime() const = 0;
};

// The sound engine's clock: the frames it has rendered, in seconds (0 while
// it is not running). The manager follows it when no clock is set.
class CSoundEngineVideoClock final : public IVideoClock {
public:
    f64 GetVideoClockTime() const override;
};

// A clock the caller sets: the tests' virtual clock, or a fallback.
class CSteppedVideoClock final : public IVideoClock {
public:
    f64 GetVideoClockTime() const override { return m_fTime; }
    void Set(f64 t) { m_fTime = t; }
    void Advance(f64 dt) { m_fTime += dt; }

private:
    f64 m_fTime = 0.0;
};

struct SVideoRequest {
    static constexpr u32 kMaxStems = 4;
    enum : u32 { kLoop = 1u << 0, kStreamed = 1u << 1 };
    const char* path = nullptr;  // "mp4", "webm" or an "xml" descriptor
    u32 flags = 0;
    const char* stems[kMaxStems] = {};  // external sound stems played with it
    // The event's source name of each stem; empty: "sound".
    const char* stemNames[kMaxStems] = {};
    // The sound event the stems play in; null: kStemsEvent when a stem is
    // named, else kSoundEvent.
    const char* audioEvent = nullptr;
    static constexpr const char* kStemsEvent = "External_VideoStream";
    static constexpr const char* kSoundEvent = "External_VideoSound";
    static constexpr const char* kSoundSource = "sound";
};

// What the renderer draws: the frame object shown and the flags the media
// player and the manager work with.
class CVideoOutput {
public:
    enum EState : u32 { kIdle = 0, kStarting = 1, kRunning = 2, kEnded = 3 };

    bool IsEnabled() const { return m_bEnabled; }
    bool IsHeld() const { return m_bHeld; }
    bool IsDisplayed() const { return m_bDisplay; }
    u32 GetState() const { return m_uState; }
    bool IsPending() const { return m_bPending; }
    // The frame object drawn now (null before the first frame).
    Pointer<CVideoTextureGLES> GetFrame() const;
    // Time of the frame drawn, -1 before the first.
    f64 GetFrameTime() const { return m_fFrameTime; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    void SetHeld(bool held) { m_bHeld = held; }

private:
    friend class CVideoManager;
    bool m_bEnabled = true;
    bool m_bHeld = false;
    bool m_bDisplay = false;
    u32 m_uState = kIdle;
    bool m_bPending = false;
    f64 m_fFrameTime = -1.0;
    mutable std::mutex m_lock;
    Pointer<CVideoTextureGLES> m_frame;
    // The frame shown before. The game submits the shown frame before its
    // render step replaces it, and the render thread draws that submission
    // a frame later: this one and the one before it stay drawable.
    Pointer<CVideoTextureGLES> m_retired;
};

class CVideoManager;

// A counted handle on one slot's video, for whoever works with it (the video
// transitions take those of slots 3 and 1).
class CVideoObject : public CRefCounted {
public:
    CVideoObject(CVideoManager* manager, i32 slot) : m_pManager(manager), m_iSlot(slot) {}
    i32 GetSlot() const { return m_iSlot; }
    CVideoManager* GetManager() const { return m_pManager; }

private:
    CVideoManager* m_pManager;
    i32 m_iSlot;
};

// The source of one slot's bytes: opened through the loader with the slot's
// path and kind, closed once the slot asked to close and it no longer reads.
class CStreamCache;

class CVideoSlotSource {
public:
    void Reset();
    // Streamed chunks (kind 1) need room in the stream cache: each chunk asks
    // the cache's policy first, and waits while it has none.
    void SetStreamCache(CStreamCache* cache) { m_pCache = cache; }
    void SetSlotValue(u32 value) { m_uSlotValue = value; }
    u32 GetSlotValue() const { return m_uSlotValue; }
    bool Open(CVideoLoader& loader, const char* path, u32 kind);
    void Close(CVideoLoader& loader);
    bool IsOpen() const { return m_pStream != nullptr; }
    // The open byte: the stream is still reading.
    bool IsReading() const { return m_pStream && m_pStream->GetState() == CVideoLoaderStream::kLoading; }
    CVideoLoaderStream* GetStream() const { return m_pStream; }
    u32 GetChunksHeld() const { return m_uChunksHeld; }
    bool HasFinished() const { return m_bFinished; }
    bool Succeeded() const { return m_bSucceeded; }

private:
    void OnFinished(CVideoLoaderStream*, bool ok) {
        m_bFinished = true;
        m_bSucceeded = ok;
    }
    void OnStored(CVideoLoaderStream*, u32, u64, u32) { ++m_uChunksHeld; }
    void OnReleased(CVideoLoaderStream*, u32) {
        if (m_uChunksHeld) --m_uChunksHeld;
    }
    bool OnCacheCheck(CVideoLoaderStream*, u32, u64, u32 bytes);

    CStreamCache* m_pCache = nullptr;
    CVideoLoaderStream* m_pStream = nullptr;
    u32 m_uSlotValue = 0;
    u32 m_uChunksHeld = 0;
    bool m_bFinished = false;
    bool m_bSucceeded = false;
};

class CVideoManager : public CRefCounted {
public:
    static constexpr u32 kSlots = 20;
    static constexpr u32 kHeldObjects = 4;
    static constexpr i32 kCurrent = -1;  // "the current slot" in slot arguments
    static constexpr f32 kDefaultLoadTimeout = 20.0f;
    static constexpr f32 kDefaultBufferThreshold = 16.0f;

    // A slot's set-up.
    enum ESlotState : i32 { kSlotEmpty = 0, kSlotPreparing = 1, kSlotReady = 2, kSlotFailed = 3 };
    // A slot's stream.
    enum EStreamState : i32 { kStreamStopped = 0, kStreamWaiting = 1, kStreamPlaying = 2, kStreamEnded = 3,
                              kStreamPaused = 4 };

    // (slot switched to)
    using CutCallback = Delegate<void(i32 slot)>;

    CVideoManager();
    ~CVideoManager() override;

    // The program's shared manager, made on first use.
    static Pointer<CVideoManager> GetShared();
    static void DestroyShared();

    // The clock the videos follow; null: the sound engine's. While the
    // current video's sound plays, the video follows the sound's position.
    void SetClock(const IVideoClock* clock) { m_pClock = clock; }
    f64 GetClockTime() const { return m_pClock ? m_pClock->GetVideoClockTime() : m_engineClock.GetVideoClockTime(); }
    // The game object the videos' sound plays on.
    static constexpr u32 kSoundObject = 105;
    // The slot whose stems are playing (-1: none) and their player.
    i32 GetSoundSlot() const { return m_iSoundSlot; }
    const CTrackAudio& GetSound() const { return m_sound; }
    // Stretched playback: the videos' sound plays at the tempo of the sound
    // layer's stretch parameter, and the video with it.
    void SetSoundStretched(bool on);
    bool IsSoundStretched() const { return m_bSoundStretched; }
    // The music the videos' sound keeps time with (0: none). The sound of
    // the current video, and each one started after, runs on the music's
    // clock, so a video stays on the music however late its own sound gets
    // going. A video started or sought at time v goes with the music at
    // v - videoAhead, however far the music has played since it was asked.
    void SetMusicClock(Snd::PlayingId music, f64 videoAhead = 0.0);
    Snd::PlayingId GetMusicClock() const { return m_uMusicClock; }

    // Takes the next slot round-robin: its index, or -1 when that slot is
    // still busy, the path is empty or videos are off.
    i32 QueueRequest(const SVideoRequest& request);
    // Marks two valid slots as each other's alternative (positive/negative).
    bool LinkPair(i32 a, i32 b);
    i32 GetAlternative(i32 slot) const;
    // Starts loading the slot's video; ready (2) or failed (3) follow.
    bool Prepare(i32 slot);
    // Makes the slot current, playing from its start position at the clock's
    // present time (once ready, when it is still preparing).
    bool StartNow(i32 slot);
    // Plays the slot when the current one ends.
    bool QueueBehind(i32 slot);
    // At the current video's first frame boundary at or after the clock time,
    // the slot becomes current at the same video time, and the callback runs.
    bool ScheduleCut(i32 slot, f64 time, const CutCallback& callback);
    bool HasPendingCut() const { return m_iCutSlot >= 0; }
    // Plays the slot from its start again, from the clock time given.
    bool Restart(i32 slot, f64 time);
    bool Pause(i32 slot);
    bool Resume(i32 slot);
    bool Seek(i32 slot, f64 seconds);
    // Stops the slot's stream and frees the slot (closing its source).
    void Stop(i32 slot, u32 flag);
    // Frees the slot only when it is the current one.
    bool ReleaseCurrent(i32 slot);

    i32 GetSlotState(i32 slot) const;
    i32 GetStreamState(i32 slot) const;
    i32 GetCurrentSlot() const { return m_iCurrent; }
    const char* GetSlotPath(i32 slot) const;
    const char* GetSlotStem(i32 slot, u32 index) const;
    f64 GetSlotDuration(i32 slot) const;
    // The video time of a slot (current: -1) at the clock's present time.
    f64 GetVideoTime(i32 slot) const;
    // How long the slot has played, a looping video's rounds counted: the
    // time a song's clock follows (the video time starts again each round).
    f64 GetPlayedTime(i32 slot) const;
    f64 GetCurrentVideoTime() const { return GetVideoTime(kCurrent); }
    // Clock time of the current video's first frame boundary at or after t.
    f64 GetNextFrameBoundary(f64 t) const;
    f64 GetSecondsUntil(f64 t) const;
    bool IsVideoPlaying(i32 slot) const;
    bool IsVideoShown() const;
    bool IsDecoderIdle() const;
    // When the current stream plays, it is shown: the output displays it.
    void RevealCurrentVideo(i32 slot);

    // The counted video objects of slots 0 to 3.
    Pointer<CVideoObject> GetVideoObject(u32 index) const;
    // The output's frame as a texture (the stage loading screen fades it).
    Pointer<CTexture> GetRenderTarget() const;
    f32 loadTimeout = kDefaultLoadTimeout;
    f32 bufferThreshold = kDefaultBufferThreshold;
    // True when the stream holds more than the threshold between the times.
    bool CheckBuffer(f64 streamTime, f64 bufferedTime) const;
    // Not 0 while the test card shows instead of the video.
    u32 GetTestCardFlag() const { return m_uTestCard; }

    bool IsRunning() const { return m_bRunning; }
    void SetRunning(bool running) { m_bRunning = running; }
    CVideoOutput& GetOutput() { return m_output; }
    const CVideoOutput& GetOutput() const { return m_output; }
    CVideoLoader& GetLoader() { return m_loader; }
    // The level of detail the ready slots register with; each update gives
    // its tracker how far the shown frame runs behind the clock.
    void SetLod(CVideoLod* lod) { m_pLod = lod; }
    void SetStreamCache(CStreamCache* cache) {
        for (SSlot& s : m_aSlots) s.source.SetStreamCache(cache);
    }
    const CVideoSlotSource& GetSource(i32 slot) const { return m_aSlots[ClampSlot(slot)].source; }

    // Game thread, once a frame: loading, cuts, queues, ends, the frame due.
    void Update(f32 timeStep);
    // Render thread, GL context current: uploads the due frame.
    void Render();
    // Video thread work: decode ahead for every open slot. Without the
    // thread the render step decodes what it needs itself.
    u32 DecodeStep();
    // Render thread, GL context current: deletes the decoders' textures and
    // the test card's before the manager goes.
    void ReleaseGpuObjects();
    void StartVideoThread();
    void StopVideoThread();
    u32 GetDroppedFrames(i32 slot) const;
    // The picture shown in place of a video that cannot play (a texture
    // file the data build makes); black when it cannot be read.
    static constexpr const char* kTestCardPath = "Art/Video/TestCard.img";
    u32 GetTestCardWidth() const { return m_uTestCardWidth; }

private:
    struct SSlot {
        ESlotState state = kSlotEmpty;
        EStreamState stream = kStreamStopped;
        CFixedString<260> path;
        CFixedString<260> media;
        CFixedString<260> stems[SVideoRequest::kMaxStems];
        CFixedString<64> stemNames[SVideoRequest::kMaxStems];
        CFixedString<64> audioEvent;
        u32 flags = 0;
        i32 pair = -1;
        bool startWhenReady = false;
        bool closing = false;
        f64 startClock = 0.0;   // clock time at which video time `startOffset` showed
        f64 startOffset = 0.0;
        f64 pausedAt = 0.0;
        f64 duration = 0.0;
        f64 fps = 0.0;
        bool loop = false;
        bool descriptorStage = false;
        CVideoSlotSource source;
        std::vector<u8> bytes;
        CVideoDecoder decoder;
        mutable std::mutex decodeLock;
        u64 generation = 0;  // bumped at every jump of the video time
        struct SReturnPort* port = nullptr;
        // The frame objects handed out, made once and attached again to
        // each upload, so a warmed-up frame allocates nothing.
        Pointer<CVideoTextureGLES> wrappers[CVideoDecoder::kTextureCount];
    };
    static i32 ClampSlot(i32 slot) { return slot < 0 || slot >= i32(kSlots) ? 0 : slot; }
    bool Valid(i32 slot) const { return slot >= 0 && slot < i32(kSlots); }
    i32 Resolve(i32 slot) const { return slot == kCurrent ? m_iCurrent : slot; }
    void FailSlot(i32 slot, const char* why);
    void PumpSlot(i32 slot);
    void MakeCurrent(i32 slot, f64 clock, f64 videoTime);
    void FreeSlot(i32 slot);
    f64 RawVideoTime(const SSlot& s, f64 clock) const;
    f64 PlayedTime(const SSlot& s, f64 clock) const;
    void ShowTestCard(i32 slot);
    // Game thread, once: the card's pixels, before the render step sees the flag.
    void LoadTestCard();
    static bool HasSound(const SSlot& s);
    static bool SameSound(const SSlot& a, const SSlot& b);
    // The start goes with the music at the video time.
    void StartSound(i32 slot, f64 videoTime);
    void StopSound();
    // The current video follows its playing sound.
    void FollowSound(f64 clock);

    const IVideoClock* m_pClock = nullptr;
    CSoundEngineVideoClock m_engineClock;
    CTrackAudio m_sound;
    i32 m_iSoundSlot = -1;
    bool m_bSoundStretched = false;
    Snd::PlayingId m_uMusicClock = 0;
    f64 m_dVideoAhead = 0.0;
    // The seconds of the rounds the sound of a looping video has gone
    // through: the video's played time is that plus the sound's position.
    f64 m_dSoundRounds = 0.0;
    // Seeks the videos' sound to a video time, on the music's clock.
    void SeekSound(f64 videoTime);
    CVideoLod* m_pLod = nullptr;
    f64 m_fLastDue = -1.0;
    u64 m_uLastDueGeneration = 0;
    SSlot m_aSlots[kSlots];
    u32 m_uNext = 0;
    i32 m_iCurrent = -1;
    i32 m_iQueued = -1;
    i32 m_iCutSlot = -1;
    f64 m_fCutTime = 0.0;
    CutCallback m_cutCallback;
    bool m_bRunning = true;
    std::atomic<u32> m_uTestCard{0};
    i32 m_iTestCardSlot = -1;
    CVideoOutput m_output;
    CVideoLoader m_loader;
    Pointer<CVideoObject> m_aObjects[kHeldObjects];

    // What the render step shows: slot and video time, set by Update.
    std::atomic<i32> m_iShowSlot{-1};
    std::atomic<f64> m_fShowTime{0.0};
    std::atomic<u64> m_uShowGeneration{0};
    i32 m_iUploadedSlot = -1;
    u64 m_uUploadedGeneration = ~0ull;
    u32 m_uTestCardTexture = 0;
    bool m_bTestCardLoaded = false;
    std::vector<u8> m_aTestCardPixels;  // rows bottom first, as GL takes them
    u32 m_uTestCardWidth = 0;
    u32 m_uTestCardHeight = 0;
    Pointer<CVideoTextureGLES> m_testCard;

    // The video thread ("VideoDecodeThread" of the thread map).
    class CDecodeThread final : public CThread {
    public:
        explicit CDecodeThread(CVideoManager* owner) : CThread("VideoDecodeThread"), m_pOwner(owner) {}
        ~CDecodeThread() override { Stop(); }
        void Run() override;

    private:
        CVideoManager* m_pOwner;
    };
    std::unique_ptr<CDecodeThread> m_pVideoThread;
    std::mutex m_threadLock;
    std::condition_variable m_wake;
    bool m_bStopThread = false;
};
