#pragma once
// The video session of the track ring: for each of its four tracks one video
// source (which turns the song into video requests and waits until the first
// can play) and one transition handler (run every frame while the song
// plays), both chosen by the kind of game: the channel kinds get the channel
// source and fade handler, the concert kind the concert source and switch
// handler. Those belong to gameplay, above video/: the game installs the
// factory that makes them, and the session calls their operations.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"
#include "video/track_video.h"
#include "video/video_manager.h"

enum class ETrackVideoKind : u32 { kChannel = 0, kConcert = 1 };

// What a track's video keeps between songs: the version showing (a set list
// goes on with the one that showed last) and the pending-video byte.
struct STrackVideoFlags {
    bool positive = true;
    u8 pending = 0;
};

struct STrackVideoOpen {
    const char* trackName = nullptr;
    const void* scheduledTrack = nullptr;  // the channel's record, or null
    SVideoAssetRecord* records = nullptr;  // the track's four
};

struct STrackVideoSlots {
    i32 positive = -1;
    i32 negative = -1;
    i32 current = -1;
};

class CTrackVideoSession;

class ITrackVideoSource {
public:
    virtual ~ITrackVideoSource() = default;
    // 1 when the current video became ready; 0 when videos are disabled or
    // it failed. Writes the manager's slots.
    virtual i32 Open(const STrackVideoOpen& in, STrackVideoSlots& out) = 0;
};

class ITrackVideoTransitionHandler {
public:
    virtual ~ITrackVideoTransitionHandler() = default;
    virtual void Update(f32 timeStep) = 0;
    // The concert handler: becomes active.
    virtual void Start() {}
    // The concert handler: true while the positive version shows.
    virtual bool IsPositive() const { return false; }
    // The channel handler: its pre-start step and its reset.
    virtual void PreStart() {}
    virtual void Reset() {}
};

class ITrackVideoSessionFactory {
public:
    virtual ~ITrackVideoSessionFactory() = default;
    virtual ITrackVideoSource* CreateSource(ETrackVideoKind kind, CTrackVideoSession& session, u32 track) = 0;
    virtual ITrackVideoTransitionHandler* CreateHandler(ETrackVideoKind kind, CTrackVideoSession& session,
                                                        u32 track) = 0;
};

class CTrackVideoSession {
public:
    static constexpr u32 kTracks = 4;

    // The game's factory (null: sessions make nothing and open nothing).
    static void SetFactory(ITrackVideoSessionFactory* factory);
    static ITrackVideoSessionFactory* GetFactory();

    CTrackVideoSession(Pointer<CVideoManager> manager, ETrackVideoKind kind);
    ~CTrackVideoSession();
    CTrackVideoSession(const CTrackVideoSession&) = delete;
    CTrackVideoSession& operator=(const CTrackVideoSession&) = delete;

    ETrackVideoKind GetKind() const { return m_eKind; }
    CVideoManager* GetManager() const { return m_pManager.Get(); }
    // Starting and preparing channel videos happens under this lock.
    CMutex& GetLock() { return m_lock; }

    // The track's source opens its song: its result (0 while videos are
    // off, without a source, or for a track outside the ring).
    i32 Open(u32 track, const STrackVideoOpen& in);
    const STrackVideoSlots& GetSlots(u32 track) const { return m_aTracks[track < kTracks ? track : 0].slots; }
    STrackVideoFlags& GetFlags(u32 track) { return m_aTracks[track < kTracks ? track : 0].flags; }

    // The track whose song plays: its handler runs each frame.
    void SetCurrentTrack(u32 track) { m_uCurrent = track < kTracks ? track : m_uCurrent; }
    u32 GetCurrentTrack() const { return m_uCurrent; }
    // Runs the current track's handler (nothing while videos are off).
    void Update(f32 timeStep);
    void Start(u32 track);
    void PreStart(u32 track);
    void Reset(u32 track);
    // The current track's handler: the positive version shows.
    bool IsPositive() const;

    ITrackVideoSource* GetSource(u32 track) const { return track < kTracks ? m_aTracks[track].source : nullptr; }
    ITrackVideoTransitionHandler* GetHandler(u32 track) const {
        return track < kTracks ? m_aTracks[track].handler : nullptr;
    }

private:
    struct STrack {
        ITrackVideoSource* source = nullptr;
        ITrackVideoTransitionHandler* handler = nullptr;
        STrackVideoSlots slots;
        STrackVideoFlags flags;
    };
    Pointer<CVideoManager> m_pManager;
    ETrackVideoKind m_eKind;
    CMutex m_lock;
    STrack m_aTracks[kTracks];
    u32 m_uCurrent = 0;
};
