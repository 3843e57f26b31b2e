/*
 * Plays videos from a ring of slots and keeps one of them current. QueueRequest fills a slot,
 * Prepare starts its load, and PumpSlot, run from Update, turns the loaded bytes into an open
 * decoder. MakeCurrent then ties the video's time to the clock, and FollowSound corrects that tie
 * from the sound's position. Update publishes slot, time and generation through atomics, and
 * Render reads them, uploads the due frame and puts it into m_output. Frames are decoded ahead on
 * the decode thread, or inside Render when there is none; decodeLock guards each slot's decoder.
 */
#include "video/video_manager.h"

#include "core/log/log.h"
#include "platform/sound/sound_engine.h"
#include "core/resource/resource_registry.h"
#include "render/asset/texture_file.h"
#include "render/resources/render_resource.h"
#include "storage/asset/asset.h"
#include "storage/stream/streamed_content.h"
#include "video/video_settings.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

// Where a slot's textures come back. A texture can outlive the manager (its
// release is deferred to the resource registry), so ports are never freed:
// a detached port drops what comes back.
struct SReturnPort {
    std::mutex lock;
    CVideoDecoder* decoder = nullptr;
    // The lock is held through the call. The manager's destructor clears decoder under the same
    // lock, so it waits for a return in progress and later ones find null.
    void Back(u32 name) {
        std::lock_guard<std::mutex> g(lock);
        if (decoder) decoder->ReleaseTexture(name);
    }
    // For the test card, whose texture belongs to the manager and must not enter a decoder's pool.
    void Ignore(u32) {}
};

namespace {
constexpr u32 kTestCardValue = 0xFFFFFFFFu;
// Slack for rounding to whole frames: 3.0000000002 frames must round up to 3, not 4, and
// 2.9999999998 must round down to 3, not 2.
constexpr f64 kEpsilon = 1e-6;

// Case is ignored. The strict comparison means a name that is nothing but the extension does not
// match.
bool EndsWith(const char* s, const char* ext) {
    const size_t n = std::strlen(s), m = std::strlen(ext);
    return n > m && strcasecmp(s + n - m, ext) == 0;
}

// A request path stays inside the bundle: no parent steps, not absolute.
bool IsSafePath(const char* path) {
    // Both kinds of slash separate parts, and only a part that is exactly two dots is refused:
    // "a/../b" fails, "a..b/c" passes. Null and empty paths fail too.
    if (!path || !*path || path[0] == '/' || path[0] == '\\') return false;
    const char* p = path;
    while (*p) {
        const char* end = std::strpbrk(p, "/\\");
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

// A stem is a bundle path, rooted or not, that stays inside the bundle.
bool IsSafeStemPath(const char* path) { return path && IsSafePath(path[0] == '/' ? path + 1 : path); }

std::mutex g_sharedLock;
CVideoManager* g_shared = nullptr;
// Guards the growth of the port list. What happens inside one port is guarded by that port's own
// lock.
std::mutex g_portLock;
std::vector<std::unique_ptr<SReturnPort>>& Ports() {
    static auto* ports = new std::vector<std::unique_ptr<SReturnPort>>();  // outlives every texture
    return *ports;
}
}  // namespace

// Seconds of sound rendered so far: 96000 frames at 48000 per second give 2.0. Without a running
// sound engine the time stays 0, so a video timed by this clock stands still.
f64 CSoundEngineVideoClock::GetVideoClockTime() const {
    if (!Snd::IsInitialized() || Snd::GetSampleRate() == 0) return 0.0;
    return f64(Snd::GetRenderedFrames()) / f64(Snd::GetSampleRate());
}

// The pointer is handed out by value under the lock, so the caller's frame object stays alive when
// Render replaces m_frame a moment later.
Pointer<CVideoTextureGLES> CVideoOutput::GetFrame() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_frame;
}

// Without a cache or a policy nothing limits the load, so the answer is yes.
bool CVideoSlotSource::OnCacheCheck(CVideoLoaderStream*, u32, u64, u32 bytes) {
    CStreamCachePolicy* policy = m_pCache ? m_pCache->GetPolicy() : nullptr;
    return !policy || policy->MakeRoom(bytes);
}

// Forgets the stream without closing it. QueueRequest therefore gets here only after it has
// checked that the source is not open.
void CVideoSlotSource::Reset() {
    m_pStream = nullptr;
    m_uSlotValue = 0;
    m_uChunksHeld = 0;
    m_bFinished = m_bSucceeded = false;
}

bool CVideoSlotSource::Open(CVideoLoader& loader, const char* path, u32 kind) {
    // Cleared before the new load, because a descriptor slot opens its source twice (the xml, then
    // the media) and PumpSlot must not take the first result for the second.
    m_bFinished = m_bSucceeded = false;
    m_pStream = loader.Open(path, kind, 0, VideoLoadFinished(this, &CVideoSlotSource::OnFinished),
                            VideoChunkStored(this, &CVideoSlotSource::OnStored),
                            VideoChunkReleased(this, &CVideoSlotSource::OnReleased),
                            VideoCacheCheck(this, &CVideoSlotSource::OnCacheCheck));
    if (!m_pStream) return false;
    m_pStream->Start(m_uSlotValue);
    return true;
}

void CVideoSlotSource::Close(CVideoLoader& loader) {
    if (m_pStream) loader.Close(m_pStream);
    m_pStream = nullptr;
}

CVideoManager::CVideoManager() {
    for (u32 i = 0; i < kHeldObjects; ++i) m_aObjects[i] = Pointer<CVideoObject>(new CVideoObject(this, i32(i)));
    std::lock_guard<std::mutex> g(g_portLock);
    for (u32 i = 0; i < kSlots; ++i) {
        // The list owns the port and the slot only borrows it. The decoder's address can be kept
        // because the slots are members of the manager and do not move.
        Ports().push_back(std::make_unique<SReturnPort>());
        m_aSlots[i].port = Ports().back().get();
        m_aSlots[i].port->decoder = &m_aSlots[i].decoder;
    }
}

CVideoManager::~CVideoManager() {
    // The thread goes first, since it walks the slots. The output's frames are dropped next, while
    // the ports still lead to the decoders, and only then are the ports detached.
    StopVideoThread();
    {
        std::lock_guard<std::mutex> g(m_output.m_lock);
        m_output.m_frame.Reset();
        m_output.m_retired.Reset();
    }
    for (SSlot& s : m_aSlots) {
        std::lock_guard<std::mutex> g(s.port->lock);
        s.port->decoder = nullptr;
    }
}

Pointer<CVideoManager> CVideoManager::GetShared() {
    std::lock_guard<std::mutex> g(g_sharedLock);
    // The global is a plain pointer, so the extra reference is what keeps the manager alive
    // between callers. DestroyShared gives it back.
    if (!g_shared) {
        g_shared = new CVideoManager();
        g_shared->AddRef();  // the program's own reference
    }
    return Pointer<CVideoManager>(g_shared);
}

void CVideoManager::DestroyShared() {
    CVideoManager* m = nullptr;
    {
        // The pointer is taken out under the lock but released outside it: the release may run the
        // destructor, which stops the decode thread. Holders of a Pointer keep the manager until
        // they let go.
        std::lock_guard<std::mutex> g(g_sharedLock);
        m = g_shared;
        g_shared = nullptr;
    }
    if (m) m->Release();
}

// Takes the next slot of the ring and returns its index, or -1. Nothing is read yet; that starts
// with Prepare.
i32 CVideoManager::QueueRequest(const SVideoRequest& request) {
    if (!VideoSettings::AreVideosEnabled()) return -1;
    if (!IsSafePath(request.path)) {
        Log::Print(1, "video", "refused video path \"%s\"", request.path ? request.path : "");
        return -1;
    }
    const i32 slot = i32(m_uNext);
    SSlot& s = m_aSlots[slot];
    // Only the next slot is tried: if slot 2 is next and still in use, the request is refused even
    // when slot 0 is empty. A failed slot counts as in use until Stop frees it.
    if (s.state != kSlotEmpty || s.source.IsOpen()) return -1;
    // A path that does not fit is refused before m_uNext moves on, so the next request tries this
    // same slot.
    if (!s.path.Assign(request.path)) return -1;
    m_uNext = (m_uNext + 1) % kSlots;
    s.flags = request.flags;
    s.loop = (request.flags & SVideoRequest::kLoop) != 0;
    for (u32 i = 0; i < SVideoRequest::kMaxStems; ++i) {
        const char* stem = request.stems[i];
        // A refused stem is stored as empty, which the sound code skips; the video itself is still
        // accepted.
        if (stem && *stem && !IsSafeStemPath(stem)) {
            Log::Print(1, "video", "refused sound stem \"%s\" of \"%s\"", stem, request.path);
            stem = nullptr;
        }
        s.stems[i].Assign(stem ? stem : "");
        s.stemNames[i].Assign(request.stemNames[i] ? request.stemNames[i] : "");
    }
    s.audioEvent.Assign(request.audioEvent ? request.audioEvent : "");
    s.pair = -1;
    s.startWhenReady = s.closing = false;
    s.stream = kStreamStopped;
    s.startOffset = s.startClock = s.pausedAt = 0.0;
    s.duration = s.fps = 0.0;
    s.source.Reset();
    // Must follow Reset, which sets the value back to 0.
    s.source.SetSlotValue(u32(slot));
    s.state = kSlotPreparing;
    s.descriptorStage = false;
    return slot;
}

bool CVideoManager::LinkPair(i32 a, i32 b) {
    if (!Valid(a) || !Valid(b) || a == b) return false;
    if (m_aSlots[a].state == kSlotEmpty || m_aSlots[b].state == kSlotEmpty) return false;
    m_aSlots[a].pair = b;
    m_aSlots[b].pair = a;
    return true;
}

i32 CVideoManager::GetAlternative(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].pair : -1;
}

// Starts the load and returns true when it is under way. Called again while the load runs it
// returns false; once the slot is ready it returns true without doing anything.
bool CVideoManager::Prepare(i32 slot) {
    if (!VideoSettings::AreVideosEnabled() || !Valid(slot)) return false;
    SSlot& s = m_aSlots[slot];
    if (s.state != kSlotPreparing || s.source.IsOpen() || s.decoder.IsOpen()) return s.state == kSlotReady;
    const char* path = s.path.c_str();
    const bool xml = EndsWith(path, ".xml");
    if (!xml && !EndsWith(path, ".mp4") && !EndsWith(path, ".webm")) {
        FailSlot(slot, "not an mp4, webm or xml video");
        return false;
    }
    s.descriptorStage = xml;
    // The descriptor is read as a plain file even when the request asks for streaming. The flag is
    // applied to the media it names, when PumpSlot opens that.
    const u32 kind = (!xml && (s.flags & SVideoRequest::kStreamed)) ? CVideoLoaderStream::kFile
                                                                     : CVideoLoaderStream::kPlain;
    // For an xml request the media path stays empty until the descriptor has been read, and
    // FailSlot then logs the request's path instead.
    if (!xml) s.media.Assign(path);
    if (!s.source.Open(m_loader, path, kind)) {
        FailSlot(slot, "no free loader stream");
        return false;
    }
    return true;
}

// PumpSlot calls this with the slot's decodeLock held, so it must not take that lock. The slot
// stays occupied as failed; the card is shown only if the video was current or waiting to start.
void CVideoManager::FailSlot(i32 slot, const char* why) {
    SSlot& s = m_aSlots[slot];
    Log::Print(1, "video", "video \"%s\" failed: %s", s.media.IsEmpty() ? s.path.c_str() : s.media.c_str(), why);
    s.source.Close(m_loader);
    s.bytes.clear();
    s.state = kSlotFailed;
    s.stream = kStreamStopped;
    if (s.startWhenReady || slot == m_iCurrent) ShowTestCard(slot);
    s.startWhenReady = false;
}

void CVideoManager::LoadTestCard() {
    if (m_bTestCardLoaded) return;
    // Set before the attempt, so a picture that cannot be read is tried, and logged, once.
    m_bTestCardLoaded = true;
    Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(kTestCardPath);
    std::string error = "it cannot be read";
    TextureFile::SInfo info;
    if (file && TextureFile::Read(reinterpret_cast<const u8*>(file->GetBuffer()), file->GetSize(), info, &error)) {
        if (info.uPixelFormat == TextureFile::kFormatRGBA8888 && !info.levels.empty()) {
            const TextureFile::SLevel& l = info.levels[0];
            const u8* p = reinterpret_cast<const u8*>(file->GetBuffer()) + info.uDataOffset + l.uOffset;
            // Four bytes to a pixel: a 64 by 32 level copies 8192 bytes. Only the first level is
            // used.
            m_aTestCardPixels.assign(p, p + size_t(l.uWidth) * l.uHeight * 4);
            m_uTestCardWidth = l.uWidth;
            m_uTestCardHeight = l.uHeight;
            return;
        }
        error = "it is not an RGBA picture";
    }
    Log::Print(1, "video", "test card \"%s\" not loaded: %s", kTestCardPath, error.c_str());
    // One opaque black pixel stands in, so Render has something to upload after a failed read as
    // well.
    m_aTestCardPixels.assign({0, 0, 0, 255});
    m_uTestCardWidth = m_uTestCardHeight = 1;
}

void CVideoManager::ShowTestCard(i32 slot) {
    // The pixels must be in place before the flag is stored, because Render uses them as soon as
    // it sees the flag.
    LoadTestCard();
    m_iTestCardSlot = slot;
    m_uTestCard.store(1);
    m_output.m_uState = CVideoOutput::kRunning;
}

// Moves one slot on by at most one stage for each update. A plain video needs one finished load; a
// descriptor needs two, and passes through here for both.
void CVideoManager::PumpSlot(i32 slot) {
    SSlot& s = m_aSlots[slot];
    // Stop left this slot to be freed later because its source was still reading. Until that ends
    // the slot is not empty, so QueueRequest cannot hand it out.
    if (s.closing) {
        if (s.source.IsOpen() && !s.source.IsReading()) s.source.Close(m_loader);
        if (!s.source.IsOpen()) {
            s.closing = false;
            FreeSlot(slot);
        }
        return;
    }
    if (s.state != kSlotPreparing || !s.source.HasFinished()) return;
    CVideoLoaderStream* stream = s.source.GetStream();
    if (!s.source.Succeeded() || !stream) return FailSlot(slot, "it cannot be read");
    std::vector<u8> bytes;
    // The bytes have to be taken before Close, which gives the stream back to the loader.
    stream->TakeBytes(bytes);
    s.source.Close(m_loader);
    if (s.descriptorStage) {
        SVideoDescriptor d;
        std::string error;
        if (!VideoDescriptor::Read(reinterpret_cast<const char*>(bytes.data()), bytes.size(), d, error))
            return FailSlot(slot, error.c_str());
        // The media name is relative to the descriptor's folder: for "video/intro/a.xml" the last
        // slash is at 11, so 12 characters, "video/intro/", are kept in front of it. Without a
        // slash nothing is put in front.
        const char* path = s.path.c_str();
        const char* slash = std::strrchr(path, '/');
        const u32 folder = slash ? u32(slash - path + 1) : 0;
        CFixedString<260> media;
        media.Assign(path, folder);
        if (!media.Append(d.m_media.c_str())) return FailSlot(slot, "media path too long");
        s.media.Assign(media.c_str());
        // The descriptor can switch looping on but cannot switch off a loop the request asked for.
        if (d.m_bLoop) s.loop = true;
        s.startOffset = d.m_fStart;
        // The descriptor's own sound is the first stem unless the request
        // named one.
        if (!d.m_audio.IsEmpty() && s.stems[0].IsEmpty()) {
            s.stems[0].Assign(path, folder);
            s.stems[0].Append(d.m_audio.c_str());
            s.stemNames[0].Assign("");
        }
        s.descriptorStage = false;
        const u32 kind = (s.flags & SVideoRequest::kStreamed) ? CVideoLoaderStream::kFile : CVideoLoaderStream::kPlain;
        if (!s.source.Open(m_loader, s.media.c_str(), kind)) return FailSlot(slot, "no free loader stream");
        return;
    }
    std::string error;
    {
        // The decode thread tries every slot, so the decoder is opened under the lock. The bytes
        // move into the slot first and must stay there while the decoder is open; FreeSlot closes
        // it before clearing them.
        std::lock_guard<std::mutex> g(s.decodeLock);
        s.bytes.swap(bytes);
        if (!s.decoder.OpenMemory(s.bytes.data(), s.bytes.size(), error)) {
            s.bytes.clear();
            return FailSlot(slot, error.c_str());
        }
        s.duration = s.decoder.GetDuration();
        s.fps = s.decoder.GetFrameRate();
    }
    s.state = kSlotReady;
    s.stream = kStreamWaiting;
    // The slot's address identifies the stream, and FreeSlot unregisters with the same address.
    // With no level yet (-1) the stream begins at high quality.
    if (m_pLod) {
        const i32 level = m_pLod->GetCurrentLevel();
        m_pLod->Register(&s, s.media.c_str(), u32(slot), level < 0 ? CVideoLod::kHigh : level);
    }
    // The decode thread may be in its short wait; now there is a new decoder to fill.
    m_wake.notify_all();
    // A start asked for during loading happens now, with the clock read now, so the loading time
    // does not count as played.
    if (s.startWhenReady) {
        s.startWhenReady = false;
        MakeCurrent(slot, GetClockTime(), s.startOffset);
    }
}

// Makes the slot current so that it stands at videoTime when the clock reads clock. That moment
// may lie a little in the past, as it does for cuts and queued videos.
void CVideoManager::MakeCurrent(i32 slot, f64 clock, f64 videoTime) {
    SSlot& s = m_aSlots[slot];
    // The video it replaces goes back to waiting and stays open, so a later cut can return to it.
    if (m_iCurrent >= 0 && m_iCurrent != slot && m_aSlots[m_iCurrent].stream == kStreamPlaying)
        m_aSlots[m_iCurrent].stream = kStreamWaiting;
    // With clock 100 and videoTime 5 the start is 95, so at clock 103 the video stands at 8.
    s.startClock = clock - videoTime;
    s.stream = kStreamPlaying;
    // Tells Render that the time has jumped and the decoder must seek. The count is not reset when
    // a slot is reused, so the new video does not look like a continuation of the old one.
    ++s.generation;
    // The order of the cases matters: a silent video stops the sound, equal stems from another
    // slot play on untouched, the same slot seeks, and anything else starts afresh.
    if (!HasSound(s)) {
        StopSound();
    } else if (m_iSoundSlot >= 0 && m_iSoundSlot != slot && m_sound.IsStarted() &&
               SameSound(m_aSlots[m_iSoundSlot], s)) {
        m_iSoundSlot = slot;  // a cut between versions that share their stems: the sound goes on
    } else if (m_iSoundSlot == slot && m_sound.IsStarted()) {
        SeekSound(videoTime);
    } else {
        StopSound();
        StartSound(slot, videoTime);
    }
    m_iCurrent = slot;
    m_uTestCard.store(0);
    m_iTestCardSlot = -1;
    m_output.m_uState = CVideoOutput::kRunning;
    // Pending makes IsVideoShown answer false until Render has put up a frame of the new video.
    std::lock_guard<std::mutex> g(m_output.m_lock);
    m_output.m_bPending = true;
}

bool CVideoManager::StartNow(i32 slot) {
    if (!VideoSettings::AreVideosEnabled() || !Valid(slot)) return false;
    SSlot& s = m_aSlots[slot];
    if (s.state == kSlotReady) {
        MakeCurrent(slot, GetClockTime(), s.startOffset);
        return true;
    }
    if (s.state == kSlotPreparing) {
        // PumpSlot makes the start once the decoder is open. True here means accepted, not yet
        // playing.
        s.startWhenReady = true;
        m_output.m_uState = CVideoOutput::kStarting;
        return true;
    }
    if (s.state == kSlotFailed) ShowTestCard(slot);
    return false;
}

// The slot may still be loading when it is queued, but it takes over only if it is ready in the
// update that finds the current video's end.
bool CVideoManager::QueueBehind(i32 slot) {
    if (!VideoSettings::AreVideosEnabled() || !Valid(slot) || m_aSlots[slot].state == kSlotEmpty) return false;
    if (m_aSlots[slot].state == kSlotFailed) return false;
    m_iQueued = slot;
    return true;
}

bool CVideoManager::ScheduleCut(i32 slot, f64 time, const CutCallback& callback) {
    if (!VideoSettings::AreVideosEnabled() || !Valid(slot) || m_aSlots[slot].state != kSlotReady) return false;
    if (m_iCurrent < 0) return false;
    m_iCutSlot = slot;
    // Rounded up to a frame edge of the current video, so its last frame is shown in full. There
    // is one pending cut: a second call replaces the first, callback included.
    m_fCutTime = GetNextFrameBoundary(time);
    m_cutCallback = callback;
    return true;
}

bool CVideoManager::Restart(i32 slot, f64 time) {
    if (!VideoSettings::AreVideosEnabled() || !Valid(slot) || m_aSlots[slot].state != kSlotReady) return false;
    SSlot& s = m_aSlots[slot];
    // At the given clock time the video stands at its start offset, not necessarily at 0.
    s.startClock = time - s.startOffset;
    ++s.generation;
    if (slot == m_iSoundSlot) {
        m_dSoundRounds = 0.0;
        m_sound.Seek(f32(s.startOffset));
    }
    if (slot == m_iCurrent) {
        s.stream = kStreamPlaying;
        m_output.m_uState = CVideoOutput::kRunning;
    }
    return true;
}

bool CVideoManager::Pause(i32 slot) {
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].stream != kStreamPlaying) return false;
    SSlot& s = m_aSlots[slot];
    s.pausedAt = PlayedTime(s, GetClockTime());  // rounds kept: resuming carries on
    s.stream = kStreamPaused;
    if (slot == m_iSoundSlot) m_sound.SetPlayState(CTrackAudio::PLAY_PAUSE);
    return true;
}

// Moves the start so that the pause is not counted: paused at 12 and resumed at clock 50, the
// start becomes 38 and the video goes on from 12.
bool CVideoManager::Resume(i32 slot) {
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].stream != kStreamPaused) return false;
    SSlot& s = m_aSlots[slot];
    s.startClock = GetClockTime() - s.pausedAt;
    s.stream = kStreamPlaying;
    if (slot == m_iSoundSlot) m_sound.SetPlayState(CTrackAudio::PLAY_RESUME);
    return true;
}

bool CVideoManager::Seek(i32 slot, f64 seconds) {
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].state != kSlotReady) return false;
    SSlot& s = m_aSlots[slot];
    // Without a loop the time is held between 0 and the duration: in a 10 second video, 25 becomes
    // 10. A duration of 0 sets no upper limit.
    if (seconds < 0.0) seconds = 0.0;
    // A looping video goes round to a time past its end.
    if (!s.loop && s.duration > 0.0 && seconds > s.duration) seconds = s.duration;
    // While paused, the time is read from pausedAt and not from the start, and Resume carries on
    // from there.
    if (s.stream == kStreamPaused) s.pausedAt = seconds;
    s.startClock = GetClockTime() - seconds;
    if (s.stream == kStreamEnded) s.stream = kStreamPlaying;
    ++s.generation;
    if (slot == m_iSoundSlot) SeekSound(seconds);
    return true;
}

// Clears the slot and every index the manager still holds to it: sound, pair, test card, queue,
// cut and current. The source must be closed before this is called.
void CVideoManager::FreeSlot(i32 slot) {
    SSlot& s = m_aSlots[slot];
    if (slot == m_iSoundSlot) StopSound();
    {
        std::lock_guard<std::mutex> g(s.decodeLock);
        s.decoder.Close();
        s.bytes.clear();
        // Clearing alone would keep the capacity, and so the whole video's memory, for as long as
        // the slot lives.
        s.bytes.shrink_to_fit();
    }
    // Must come before the state is set to empty: only a slot that became ready was registered,
    // and the state is what tells.
    if (m_pLod && s.state == kSlotReady) m_pLod->Unregister(&s);
    // The partner may have been linked to another slot since, so its link is cleared only if it
    // still points here.
    if (s.pair >= 0 && m_aSlots[s.pair].pair == slot) m_aSlots[s.pair].pair = -1;
    s.pair = -1;
    s.state = kSlotEmpty;
    s.stream = kStreamStopped;
    s.startWhenReady = false;
    s.media.Assign("");
    if (m_iTestCardSlot == slot) {
        // The card stood for this slot's video: it goes with it.
        m_iTestCardSlot = -1;
        m_uTestCard.store(0);
        std::lock_guard<std::mutex> g(m_output.m_lock);
        m_output.m_frame.Reset();
        m_output.m_uState = CVideoOutput::kIdle;
    }
    if (m_iQueued == slot) m_iQueued = -1;
    if (m_iCutSlot == slot) {
        m_iCutSlot = -1;
        m_cutCallback.Reset();
    }
    if (m_iCurrent == slot) {
        m_iCurrent = -1;
        // Stored at once, so that Render does not go on with this slot until the next Update.
        m_iShowSlot.store(-1);
        m_output.m_uState = CVideoOutput::kIdle;
        // Its frame is shown no more; the frame object gives its texture
        // back when the render step next uses it.
        std::lock_guard<std::mutex> g(m_output.m_lock);
        m_output.m_frame.Reset();
        m_output.m_bPending = false;
        m_output.m_fFrameTime = -1.0;
    }
}

// Frees the slot at once, or, while its source is reading, only marks it and leaves the rest to
// PumpSlot.
void CVideoManager::Stop(i32 slot, u32) {
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].state == kSlotEmpty) return;
    SSlot& s = m_aSlots[slot];
    s.stream = kStreamStopped;
    if (slot == m_iSoundSlot) StopSound();
    if (s.startWhenReady) {
        // The start it was to make once ready goes with it: left, the output
        // read as starting for good and refused the next video.
        s.startWhenReady = false;
        if (m_iCurrent < 0 && m_output.m_uState == CVideoOutput::kStarting) m_output.m_uState = CVideoOutput::kIdle;
    }
    if (s.source.IsReading()) {
        s.closing = true;  // the source closes once it stops reading
        if (m_iCurrent == slot) {
            m_iCurrent = -1;
            m_iShowSlot.store(-1);
            m_output.m_uState = CVideoOutput::kIdle;
        }
        return;
    }
    s.source.Close(m_loader);
    FreeSlot(slot);
}

bool CVideoManager::ReleaseCurrent(i32 slot) {
    if (!Valid(slot) || slot != m_iCurrent) return false;
    Stop(slot, 0);
    return true;
}

i32 CVideoManager::GetSlotState(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].state : kSlotEmpty;
}

i32 CVideoManager::GetStreamState(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].stream : kStreamStopped;
}

// The media's path, not the request's: for an xml request it is empty until the descriptor has
// been read.
const char* CVideoManager::GetSlotPath(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].media.c_str() : "";
}

const char* CVideoManager::GetSlotStem(i32 slot, u32 index) const {
    slot = Resolve(slot);
    return Valid(slot) && index < SVideoRequest::kMaxStems ? m_aSlots[slot].stems[index].c_str() : "";
}

f64 CVideoManager::GetSlotDuration(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].duration : 0.0;
}

// Time since the start, not wrapped for a loop. It is 0 before the start and stops at the duration
// when the video does not loop.
f64 CVideoManager::PlayedTime(const SSlot& s, f64 clock) const {
    f64 v = s.stream == kStreamPaused ? s.pausedAt : clock - s.startClock;
    if (v < 0.0) v = 0.0;
    if (!s.loop && s.duration > 0.0 && v > s.duration) v = s.duration;
    return v;
}

// The position inside the video: 25 seconds played of a 10 second loop give 5.
f64 CVideoManager::RawVideoTime(const SSlot& s, f64 clock) const {
    const f64 v = PlayedTime(s, clock);
    return s.loop && s.duration > 0.0 ? std::fmod(v, s.duration) : v;
}

f64 CVideoManager::GetVideoTime(i32 slot) const {
    if (!VideoSettings::AreVideosEnabled()) return 0.0;
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].state != kSlotReady) return 0.0;
    return RawVideoTime(m_aSlots[slot], GetClockTime());
}

// Unlike GetVideoTime this counts a loop's rounds, so it keeps growing past the duration.
f64 CVideoManager::GetPlayedTime(i32 slot) const {
    if (!VideoSettings::AreVideosEnabled()) return 0.0;
    slot = Resolve(slot);
    if (!Valid(slot) || m_aSlots[slot].state != kSlotReady) return 0.0;
    return PlayedTime(m_aSlots[slot], GetClockTime());
}

// With a start of 10 and 25 frames a second, 10.05 is 1.25 frames in, rounds up to 2 and gives
// 10.08. A time already on an edge is returned as that edge. Without a current video or a frame
// rate the time comes back unchanged.
f64 CVideoManager::GetNextFrameBoundary(f64 t) const {
    if (m_iCurrent < 0) return t;
    const SSlot& s = m_aSlots[m_iCurrent];
    if (s.fps <= 0.0) return t;
    const f64 v = t - s.startClock;  // unwrapped: the boundary is a clock time
    const f64 frames = std::ceil(v * s.fps - kEpsilon);
    return s.startClock + frames / s.fps;
}

f64 CVideoManager::GetSecondsUntil(f64 t) const { return t - GetClockTime(); }

bool CVideoManager::IsVideoPlaying(i32 slot) const {
    if (!VideoSettings::AreVideosEnabled()) return false;
    return GetStreamState(slot) == kStreamPlaying;
}

// The test card counts as shown too, since Render puts it into the same output.
bool CVideoManager::IsVideoShown() const {
    if (!VideoSettings::AreVideosEnabled()) return false;
    std::lock_guard<std::mutex> g(m_output.m_lock);
    return m_output.m_frame && !m_output.m_bPending;
}

// This is about loading: a video that is merely playing has given its stream back and does not
// count.
bool CVideoManager::IsDecoderIdle() const {
    if (m_loader.GetStreamsInUse() != 0) return false;
    for (const SSlot& s : m_aSlots)
        if (s.state == kSlotPreparing) return false;
    return true;
}

void CVideoManager::RevealCurrentVideo(i32 slot) {
    slot = Resolve(slot);
    if (Valid(slot) && m_aSlots[slot].stream == kStreamPaused) Resume(slot);
    m_output.m_bDisplay = true;
}

Pointer<CVideoObject> CVideoManager::GetVideoObject(u32 index) const {
    return index < kHeldObjects ? m_aObjects[index] : Pointer<CVideoObject>();
}

Pointer<CTexture> CVideoManager::GetRenderTarget() const { return Pointer<CTexture>(m_output.GetFrame().Get()); }

bool CVideoManager::CheckBuffer(f64 streamTime, f64 bufferedTime) const {
    return bufferedTime - streamTime > f64(bufferThreshold);
}

u32 CVideoManager::GetDroppedFrames(i32 slot) const {
    slot = Resolve(slot);
    return Valid(slot) ? m_aSlots[slot].decoder.GetDroppedFrames() : 0;
}

// The loader runs first, so a load it finishes is picked up in the same frame. The cut, the
// sound's correction and the end check follow, because each may change what is published at the
// bottom.
void CVideoManager::Update(f32) {
    if (!VideoSettings::AreVideosEnabled()) return;
    m_loader.Update();
    for (i32 i = 0; i < i32(kSlots); ++i) PumpSlot(i);
    const f64 clock = GetClockTime();
    if (m_iCutSlot >= 0 && m_iCurrent >= 0 && clock + kEpsilon >= m_fCutTime) {
        const i32 to = m_iCutSlot;
        // The new video takes over at the position the current one has at the cut time, and starts
        // from that time, not from now: a cut at 12.00 noticed at 12.01 is already 0.01 seconds
        // in.
        const f64 v = PlayedTime(m_aSlots[m_iCurrent], m_fCutTime);
        // The callback is copied and the pending cut cleared before the call, so the callback can
        // schedule another cut.
        CutCallback cb = m_cutCallback;
        m_iCutSlot = -1;
        m_cutCallback.Reset();
        MakeCurrent(to, m_fCutTime, v);
        if (cb.IsBound()) cb(to);
    }
    FollowSound(clock);
    if (m_iCurrent >= 0) {
        SSlot& s = m_aSlots[m_iCurrent];
        // Compared on the clock itself, because the played time stops at the duration.
        if (s.stream == kStreamPlaying && !s.loop && s.duration > 0.0 && clock - s.startClock >= s.duration) {
            s.stream = kStreamEnded;
            if (m_iQueued >= 0 && m_aSlots[m_iQueued].state == kSlotReady) {
                const i32 next = m_iQueued;
                m_iQueued = -1;
                // The next video starts where this one ended, not when the end was noticed: start
                // 20 and duration 10 give 30, and an update at 30.02 finds it 0.02 seconds in.
                MakeCurrent(next, s.startClock + s.duration, m_aSlots[next].startOffset);
            } else {
                m_output.m_uState = CVideoOutput::kEnded;
            }
        }
    }
    const i32 cur = m_iCurrent;
    if (cur < 0 || !m_bRunning || !m_output.m_bEnabled) {
        // A negative slot stops Render from taking new video frames, and it also lets the test
        // card through if its flag is set.
        m_iShowSlot.store(-1);
        return;
    }
    SSlot& s = m_aSlots[cur];
    const f64 v = RawVideoTime(s, clock);
    // Time and generation are stored before the slot, and Render loads the slot first. A Render
    // that sees a new slot therefore does not pair it with the time of the one before.
    m_fShowTime.store(v);
    // A loop's wrap is a jump back too.
    u64 wraps = 0;
    if (s.loop && s.duration > 0.0 && s.stream == kStreamPlaying && clock > s.startClock)
        wraps = u64((clock - s.startClock) / s.duration);
    // Both kinds of jump share one number: generation 3 after two wraps is 3 * 65536 + 2 = 196610.
    m_uShowGeneration.store(s.generation * 65536 + wraps);
    m_iShowSlot.store(cur);
    if (s.fps > 0.0) {
        // The start time of the frame that v falls in: at 25 frames a second, 0.05 is 1.25 frames,
        // so frame 1, due at 0.04.
        const f64 due = std::floor(v * s.fps + kEpsilon) / s.fps;
        std::lock_guard<std::mutex> g(m_output.m_lock);
        if (!m_output.m_frame || cur != m_iUploadedSlot || std::fabs(m_output.m_fFrameTime - due) > 1e-4)
            m_output.m_bPending = true;
        // Behind: the frame shown is older than the one the last update
        // asked for (a render step has run since).
        if (m_pLod && s.stream == kStreamPlaying && m_output.m_frame && m_fLastDue >= 0.0 &&
            m_output.m_fFrameTime >= 0.0 && m_uLastDueGeneration == m_uShowGeneration.load()) {
            // If the last update wanted the frame at 1.00 and the one shown is from 0.92, the
            // sample is 0.08. The generations have to match, or a seek would be counted as lag. A
            // frame newer than asked for counts as 0.
            const f64 behind = m_fLastDue - m_output.m_fFrameTime;
            m_pLod->GetTracker().AddSample(f32(behind > 0.0 ? behind : 0.0));
        }
        m_fLastDue = due;
        m_uLastDueGeneration = m_uShowGeneration.load();
    }
}

u32 CVideoManager::DecodeStep() {
    u32 n = 0;
    for (SSlot& s : m_aSlots) {
        // A slot that Render or Update holds is passed over, not waited for, so one busy slot does
        // not hold up the others.
        std::unique_lock<std::mutex> g(s.decodeLock, std::try_to_lock);
        if (g.owns_lock() && s.decoder.IsOpen()) n += s.decoder.DecodeAhead();
    }
    return n;
}

void CVideoManager::CDecodeThread::Run() {
    CVideoManager& m = *m_pOwner;
    // The lock covers the stop flag and the wait, but not the decoding, so StopVideoThread need
    // not wait for a decode step to set the flag. Render does not notify m_wake, which is why the
    // wait has a time limit.
    std::unique_lock<std::mutex> g(m.m_threadLock);
    while (!m.m_bStopThread) {
        g.unlock();
        const u32 n = m.DecodeStep();
        g.lock();
        // The pools are full: wait for the render step to take frames.
        if (n == 0 && !m.m_bStopThread) m.m_wake.wait_for(g, std::chrono::milliseconds(2));
    }
}

void CVideoManager::StartVideoThread() {
    if (m_pVideoThread) return;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        // Left set by an earlier stop, the flag would end the new thread's loop at once.
        m_bStopThread = false;
    }
    m_pVideoThread = std::make_unique<CDecodeThread>(this);
    if (!m_pVideoThread->Start()) {
        // Without it the render step decodes, as when no thread was asked for.
        Log::Print(1, "video", "thread \"VideoDecodeThread\" could not be created: %s\n",
                   std::strerror(m_pVideoThread->GetStartError()));
        m_pVideoThread.reset();
    }
}

void CVideoManager::StopVideoThread() {
    {
        // Set under the lock Run holds from its check to its wait, so the wake that follows cannot
        // fall between the two.
        std::lock_guard<std::mutex> g(m_threadLock);
        m_bStopThread = true;
    }
    m_wake.notify_all();
    m_pVideoThread.reset();
}

// Needs the GL context. Frame objects hand their textures back before the decoders destroy them;
// the test card's texture is deleted here because its release callback ignores it.
void CVideoManager::ReleaseGpuObjects() {
    {
        std::lock_guard<std::mutex> g(m_output.m_lock);
        if (m_output.m_frame) m_output.m_frame->ReleaseGpuObjects();
        m_output.m_frame.Reset();
        if (m_output.m_retired) m_output.m_retired->ReleaseGpuObjects();
        m_output.m_retired.Reset();
    }
    for (SSlot& s : m_aSlots) {
        for (Pointer<CVideoTextureGLES>& x : s.wrappers)
            if (x && x->GetGLName()) x->ReleaseGpuObjects();
        std::lock_guard<std::mutex> g(s.decodeLock);
        s.decoder.DestroyTextures();
    }
    if (m_testCard) m_testCard->ReleaseGpuObjects();
    if (m_uTestCardTexture) {
        GLuint name = m_uTestCardTexture;
        glDeleteTextures(1, &name);
        m_uTestCardTexture = 0;
    }
    // Forces the next Render to seek and upload again, even when slot and generation are
    // unchanged.
    m_iUploadedSlot = -1;
}

// Shows what Update last published, and needs the GL context. Wherever it returns early without a
// new frame, the one already shown stays up.
void CVideoManager::Render() {
    if (!VideoSettings::AreVideosEnabled()) return;
    if (m_uTestCard.load() && m_iShowSlot.load() < 0) {
        // The test card's texture: made once, owned here.
        if (m_uTestCardTexture == 0) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(m_uTestCardWidth), GLsizei(m_uTestCardHeight), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, m_aTestCardPixels.data());
            // The texture has one level, and GL's default minifying filter expects mipmaps;
            // without this line it would be incomplete and could not be sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            m_uTestCardTexture = name;
        }
        std::lock_guard<std::mutex> g(m_output.m_lock);
        if (!m_testCard) m_testCard = RenderResource::Create<CVideoTextureGLES>();
        // Attached when the card is not the frame shown, or when ReleaseGpuObjects has taken its
        // texture away. Otherwise it just stays up.
        if (m_output.m_frame.Get() != m_testCard.Get() || m_testCard->GetGLName() == 0) {
            m_testCard->Attach(m_uTestCardTexture, m_uTestCardWidth, m_uTestCardHeight);
            m_testCard->SetReleaseCallback(kTestCardValue,
                                           CVideoTextureGLES::ReleaseCallback(m_aSlots[0].port, &SReturnPort::Ignore));
            Pointer<CVideoTextureGLES> old = m_output.m_frame;
            m_output.m_frame = m_testCard;
            if (old && old.Get() != m_testCard.Get()) old->ReleaseGpuObjects();
            // No video time: the lag sampling in Update skips negative times, so the card is not
            // measured as a late frame.
            m_output.m_fFrameTime = -1.0;
            m_iUploadedSlot = -1;
        }
        m_output.m_bPending = false;
        return;
    }
    const i32 slot = m_iShowSlot.load();
    if (slot < 0) return;
    SSlot& s = m_aSlots[slot];
    const f64 v = m_fShowTime.load();
    const u64 generation = m_uShowGeneration.load();
    // Taken before m_output.m_lock; code that needs both must keep this order. Update may have
    // freed the slot meanwhile, hence the check that follows.
    std::lock_guard<std::mutex> g(s.decodeLock);
    if (!s.decoder.IsOpen()) return;
    const bool threaded = m_pVideoThread != nullptr;
    if (slot != m_iUploadedSlot || generation != m_uUploadedGeneration) {
        // A jump (start, cut, loop, seek): decode from the key frame before
        // the new time; frames passed over there are not drops.
        std::string error;
        s.decoder.Seek(v, error);
        m_iUploadedSlot = slot;
        m_uUploadedGeneration = generation;
    }
    const SVideoFrame* f = s.decoder.FrameAt(v);
    // With no decode thread, up to 64 steps are made here, and the frame is looked up again after
    // each, as a later one may now fit the time better.
    if (!threaded)
        for (int i = 0; i < 64 && s.decoder.DecodeAhead() > 0; ++i) f = s.decoder.FrameAt(v);
    if (!f) return;
    std::lock_guard<std::mutex> og(m_output.m_lock);
    // The frame is already up, as happens when the screen refreshes faster than the video.
    // Comparing the texture name keeps the test card from passing as a video frame.
    if (m_output.m_frame && std::fabs(m_output.m_fFrameTime - f->time) < 1e-9 &&
        m_output.m_frame->GetGLName() != m_uTestCardTexture) {
        m_output.m_bPending = false;
        return;
    }
    // A frame object of this slot's that is not shown: one left attached
    // (its slot stopped showing) hands its texture back first.
    Pointer<CVideoTextureGLES>* w = nullptr;
    // Three objects are needed to keep going: with A retired and B shown, C takes the new frame; B
    // is then retired, and A is free for the next.
    for (Pointer<CVideoTextureGLES>& x : s.wrappers) {
        if (!x) x = RenderResource::Create<CVideoTextureGLES>();
        if (x && x.Get() != m_output.m_frame.Get() && x.Get() != m_output.m_retired.Get()) {
            if (x->GetGLName() != 0) x->ReleaseGpuObjects();
            w = &x;
            break;
        }
    }
    if (!w) return;
    // Uploaded only after an object has been found, so a texture is not taken with nothing to give
    // it back.
    const u32 name = s.decoder.UploadTexture(*f);
    if (name == 0) return;  // every texture is still out: try again next frame
    (*w)->Attach(name, f->width, f->height);
    (*w)->SetReleaseCallback(name, CVideoTextureGLES::ReleaseCallback(s.port, &SReturnPort::Back));
    // The frame just replaced was submitted this frame, before this step,
    // and the render thread draws it through the next: it and the one before
    // it keep their textures. That one goes back at the next upload, when
    // the wrapper search above finds it neither shown nor retired.
    m_output.m_retired = m_output.m_frame;
    m_output.m_frame = *w;
    m_output.m_fFrameTime = f->time;
    m_output.m_bPending = false;
}

bool CVideoManager::HasSound(const SSlot& s) {
    for (const CFixedString<260>& stem : s.stems)
        if (!stem.IsEmpty()) return true;
    return false;
}

// Stems are compared by position, so the same ones in another order count as different sound.
// MakeCurrent has already ruled out silent videos.
bool CVideoManager::SameSound(const SSlot& a, const SSlot& b) {
    if (!(a.audioEvent == b.audioEvent.c_str())) return false;
    for (u32 i = 0; i < SVideoRequest::kMaxStems; ++i)
        if (!(a.stems[i] == b.stems[i].c_str()) || !(a.stemNames[i] == b.stemNames[i].c_str())) return false;
    return true;
}

void CVideoManager::StartSound(i32 slot, f64 videoTime) {
    if (!Snd::IsInitialized()) return;
    const SSlot& s = m_aSlots[slot];
    STrackAudioStream streams[SVideoRequest::kMaxStems];
    u32 n = 0;
    bool named = false;
    for (u32 i = 0; i < SVideoRequest::kMaxStems; ++i) {
        if (s.stems[i].IsEmpty()) continue;
        // A single named stem is enough to choose the stems event, unless the request brought an
        // event of its own. Empty stems are skipped, so the streams handed over have no gaps.
        named |= !s.stemNames[i].IsEmpty();
        streams[n].name.Assign(s.stemNames[i].IsEmpty() ? SVideoRequest::kSoundSource : s.stemNames[i].c_str());
        // Bundle paths are rooted: the sound layer reads unrooted names
        // below its own folder.
        if (s.stems[i].c_str()[0] != '/') streams[n].path.Assign("/");
        streams[n].path.Append(s.stems[i].c_str());
        ++n;
    }
    const char* event = !s.audioEvent.IsEmpty() ? s.audioEvent.c_str()
                        : named                 ? SVideoRequest::kStemsEvent
                                                : SVideoRequest::kSoundEvent;
    if (!Snd::IsGameObjRegistered(kSoundObject)) Snd::RegisterGameObj(kSoundObject);
    m_dSoundRounds = 0.0;
    // A looping video's sound stays open at its end, to be taken round.
    if (!m_sound.Start(event, kSoundObject, f32(videoTime < 0.0 ? 0.0 : videoTime), streams, n, 0, s.loop)) {
        Log::Print(1, "video", "the sound of video \"%s\" cannot play (%s): it plays without", s.media.c_str(),
                   streams[0].path.c_str());
        return;
    }
    // Stretching and the music clock are set up before PLAY_START, so the sound begins with both
    // in place.
    m_sound.SetStretched(m_bSoundStretched ? 1u : 0u);
    if (m_uMusicClock && m_sound.FollowClockOf(m_uMusicClock)) SeekSound(videoTime < 0.0 ? 0.0 : videoTime);
    m_sound.SetPlayState(CTrackAudio::PLAY_START);
    // Set only on success. After a failed start FollowSound has no slot to follow, and the video
    // runs on the clock alone.
    m_iSoundSlot = slot;
}

void CVideoManager::SetMusicClock(Snd::PlayingId music, f64 videoAhead) {
    m_uMusicClock = music;
    m_dVideoAhead = videoAhead;
    // A sound already playing follows the new clock at once; otherwise the values wait for
    // StartSound.
    if (m_sound.IsStarted()) m_sound.FollowClockOf(music);
}

void CVideoManager::SeekSound(f64 videoTime) {
    m_dSoundRounds = 0.0;
    // With the video 2 seconds ahead, video time 5 belongs to music time 3. Video time 1 would be
    // music time -1, before the music's start, so a plain seek is used.
    const f64 music = videoTime - m_dVideoAhead;
    if (m_uMusicClock && music >= 0.0) m_sound.SeekWith(f32(videoTime), music);
    else m_sound.Seek(f32(videoTime));
}

void CVideoManager::SetSoundStretched(bool on) {
    m_bSoundStretched = on;
    if (m_sound.IsStarted()) m_sound.SetStretched(on ? 1u : 0u);
}

void CVideoManager::StopSound() {
    if (m_iSoundSlot >= 0 || m_sound.IsStarted()) m_sound.Stop();
    m_iSoundSlot = -1;
}

// Makes the video follow its sound: the start is moved so that the played time equals the sound's
// position.
void CVideoManager::FollowSound(f64 clock) {
    if (m_iSoundSlot < 0) return;
    if (m_iSoundSlot != m_iCurrent) {
        // The current video moved on without it (ended, stopped).
        if (m_iCurrent < 0 || m_aSlots[m_iSoundSlot].stream != kStreamPlaying) StopSound();
        return;
    }
    m_sound.Update();
    SSlot& s = m_aSlots[m_iCurrent];
    // Without a sample rate there is no position to follow yet, so the video keeps to the clock.
    if (s.stream != kStreamPlaying || m_sound.GetSampleRate() == 0) return;
    if (m_sound.IsEnded()) {
        // Sound shorter than a video that does not loop: the rest of the video runs on the clock.
        if (!s.loop) return;
        // A looping video takes its sound round with it: the same stems,
        // sought back to their start (nothing opened or made again), going
        // on from wherever the music is. The played time counts on.
        const u32 soundRate = m_sound.GetSampleRate();
        // Adds the finished round: 480000 samples at 48000 are 10 seconds, so 3 seconds into the
        // next round the played time is 13, not 3.
        m_dSoundRounds += soundRate ? f64(m_sound.GetLengthSamples()) / soundRate : 0.0;
        m_sound.Seek(0.0f);
    }
    // Read before the start is moved, for the comparison below.
    const f64 before = RawVideoTime(s, clock);
    // On the engine's clock, the sound's position and that clock come from
    // one look: a block rendered between two looks (a device's thread)
    // would put the video a buffer off its sound until the next update.
    u64 rendered = 0;
    const f64 position = m_dSoundRounds + m_sound.GetPositionSeconds(rendered);
    const u32 rate = Snd::GetSampleRate();
    // If the engine has rendered 10 seconds and the sound stands at 4, the video's start is 6. A
    // clock set from outside is not the engine's, so there the update's own time is used.
    s.startClock = (!m_pClock && rate ? f64(rendered) / rate : clock) - position;
    const f64 after = RawVideoTime(s, clock);
    // Stepping back (the sound started late) is a jump for the decoder.
    const f64 halfFrame = s.fps > 0.0 ? 0.5 / s.fps : 0.02;
    // Small corrections must not make the decoder seek: at 25 frames a second the limit is 0.02,
    // so going from 3.00 to 2.99 is let pass, while 2.97 counts as a jump.
    if (after + halfFrame < before) ++s.generation;
}
