/*
 * Holds a source and a transition handler for each track, both made by an installed factory when
 * the session is constructed. Open goes to the chosen track's source and the playback calls to a
 * track's handler, while Update and IsPositive use the current track. Without a factory the
 * session still works but opens no video.
 */
#include "video/track_video_session.h"

#include "core/log/log.h"
#include "video/video_settings.h"

#include <atomic>

namespace {
std::atomic<ITrackVideoSessionFactory*> g_factory{nullptr};
}  // namespace

void CTrackVideoSession::SetFactory(ITrackVideoSessionFactory* factory) { g_factory.store(factory); }
ITrackVideoSessionFactory* CTrackVideoSession::GetFactory() { return g_factory.load(); }

CTrackVideoSession::CTrackVideoSession(Pointer<CVideoManager> manager, ETrackVideoKind kind)
    : m_pManager(std::move(manager)), m_eKind(kind) {
    ITrackVideoSessionFactory* f = GetFactory();
    if (!f) return;
    for (u32 i = 0; i < kTracks; ++i) {
        // The session is handed out while still being constructed: at index i the later tracks
        // have no source or handler yet.
        m_aTracks[i].source = f->CreateSource(kind, *this, i);
        m_aTracks[i].handler = f->CreateHandler(kind, *this, i);
    }
}

CTrackVideoSession::~CTrackVideoSession() {
    for (STrack& t : m_aTracks) {
        // The session owns what the factory returned, so each object must come from new and belong
        // to one track only.
        delete t.handler;
        delete t.source;
        t.handler = nullptr;
        t.source = nullptr;
    }
}

i32 CTrackVideoSession::Open(u32 track, const STrackVideoOpen& in) {
    if (track >= kTracks) return 0;
    STrack& t = m_aTracks[track];
    // Cleared before any check, so a refused Open leaves no slots from the previous song.
    t.slots = STrackVideoSlots();
    if (!VideoSettings::AreVideosEnabled()) return 0;
    if (!t.source) {
        Log::Print(1, "video", "track %u has no video source: \"%s\" opens without video", track,
                   in.trackName ? in.trackName : "");
        return 0;
    }
    return t.source->Open(in, t.slots);
}

void CTrackVideoSession::Update(f32 timeStep) {
    if (!VideoSettings::AreVideosEnabled()) return;
    if (ITrackVideoTransitionHandler* h = m_aTracks[m_uCurrent].handler) h->Update(timeStep);
}

void CTrackVideoSession::Start(u32 track) {
    if (ITrackVideoTransitionHandler* h = GetHandler(track)) h->Start();
}

void CTrackVideoSession::PreStart(u32 track) {
    if (!VideoSettings::AreVideosEnabled()) return;
    if (ITrackVideoTransitionHandler* h = GetHandler(track)) h->PreStart();
}

void CTrackVideoSession::Reset(u32 track) {
    // Not gated by the video setting, unlike PreStart and Update, so a handler can still be reset
    // after videos are turned off.
    if (ITrackVideoTransitionHandler* h = GetHandler(track)) h->Reset();
}

bool CTrackVideoSession::IsPositive() const {
    const ITrackVideoTransitionHandler* h = m_aTracks[m_uCurrent].handler;
    return h && h->IsPositive();
}
