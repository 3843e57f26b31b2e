/*
 * Opens a concert's pair of crowd videos or a programme item's single video in video-manager
 * slots, then plays, cuts and fades them. A loading thread goes through CTrackVideo's open
 * methods, which release the old slots, queue new requests and store the slot numbers in atomics.
 * The game thread reads those numbers to start, render and query the video. On top of that, one
 * handler turns the performance meter into scheduled cuts between the pair, and the other turns
 * slot state and programme time into screen fades. Manager calls share one session lock, while the
 * scheduled record has its own mutex. State changes reach the rest of the game as posted events.
 */
#include "game/track/song_video.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/thread/thread.h"
#include "game/component/rock_meter_data.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/payload/track_payloads.h"
#include "game/track/track.h"
#include "game/track/track_loaders.h"
#include "render/fade/screen_fade.h"
#include "audio/track_audio.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_stream.h"
#include "storage/fs/file_system_manager.h"
#include "video/video_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Guards the key name below, which is static state shared by the sources. It is separate from the
// session lock, so reading or setting the name does not wait for a manager update.
std::mutex g_keyNameLock;
CFixedString<64> g_setlistKeyName;

// Without a file system manager this reports the file as absent, so the crowd stems are then left
// off the request.
bool FileExists(const char* path) {
    FileSystemManager* fs = FileSystemManager::Get();
    return fs && fs->Exists(path);
}
}  // namespace

// One lock serves all tracks, whichever manager they use. As a function-local static it is built
// on first use, and C++ makes that first use safe between threads.
CMutex& TrackVideo::SessionLock() {
    static CMutex lock;
    return lock;
}

// Whatever the manager calls back during Update runs with the session lock already held by this
// thread, so a callback must not assume it is free.
void TrackVideo::UpdateManager(CVideoManager* manager, f32 timeStep) {
    if (!manager) return;
    CScopedLock g(SessionLock());
    manager->Update(timeStep);
}

// Null and empty names are refused as well. The ".." test looks anywhere in the name, so "a..b" is
// refused although it names no parent directory. The length is counted in bytes, not characters.
bool TrackVideo::IsSafeName(const char* name) {
    return name && *name && std::strlen(name) <= 64 && !std::strstr(name, "..") && !std::strpbrk(name, "/\\%?&");
}

const RegistryTypeInfo IVideoQualityFeature::kKey{"VideoQualityRef_featureTypeInfo"};

// The dynamic_cast covers two cases at once: no feature under the key, and a feature of another
// type. Both give null, as does a missing registry, so callers need just one test.
IVideoQualityFeature* IVideoQualityFeature::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<IVideoQualityFeature*>(r->GetFeature(kKey)) : nullptr;
}

// ---- concert source ----------------------------------------------------------

CConcertVideoSource::CConcertVideoSource(Pointer<CVideoManager> manager) : m_pManager(std::move(manager)) {
    // The delegate holds this object's address. The destructor has to unsubscribe with a matching
    // delegate, or the event would call into a destroyed source.
    EventManager::Instance().Subscribe(TrackVideo::kForceFailEvent, EventDelegate(this, &CConcertVideoSource::OnForceFail));
}

CConcertVideoSource::~CConcertVideoSource() {
    EventManager::Instance().Unsubscribe(TrackVideo::kForceFailEvent, EventDelegate(this, &CConcertVideoSource::OnForceFail));
}

// The key name ends up in the query of the set-list descriptor path, so it must pass the same test
// as a track name: a "&" or "?" in it would change how the query reads.
void CConcertVideoSource::SetSetlistKeyName(const char* name) {
    std::lock_guard<std::mutex> g(g_keyNameLock);
    g_setlistKeyName.Assign(name && TrackVideo::IsSafeName(name) ? name : "");
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new name.
CFixedString<64> CConcertVideoSource::GetSetlistKeyName() {
    std::lock_guard<std::mutex> g(g_keyNameLock);
    return g_setlistKeyName;
}

// Reads the whole key file into memory, parses it and hands the result to the store. The key name
// becomes the setting only after the store has accepted the key, so Open does not build a path
// naming a key that was refused here.
bool CConcertVideoSource::RegisterSetlistKey(EncryptionKeyStore* store, const char* keyFile) {
    CFileStream stream;
    if (!store || !keyFile || !stream.Open(keyFile, CFileStream::MODE_READ)) {
        Log::Print(1, "Track", "no set-list video key file %s\n", keyFile ? keyFile : "");
        return false;
    }
    const u64 size = stream.GetSize();
    std::string text;
    u64 got = 0;
    // The size limit is tested first, so the buffer is not grown for a file over 4096 bytes. The
    // comma expression then resizes and reads in one condition, and a read that returns fewer
    // bytes than the file's size counts as a failure.
    if (size > 4096 || (text.resize(size_t(size)), stream.Read(text.data(), size, &got) != FILE_OK) || got != size)
        return false;
    u8 key[EncryptionKeyStore::kKeySize], counter[EncryptionKeyStore::kKeySize];
    bool ok = TrackAudio::ParseKeyFile(text.data(), text.size(), key, counter) && store->AddKey(kSetlistKeyName, key, counter);
    std::fill(text.begin(), text.end(), '\0');
    std::memset(key, 0, sizeof key);
    std::memset(counter, 0, sizeof counter);
    if (!ok) Log::Print(1, "Track", "the set-list video key file %s was refused\n", keyFile);
    else SetSetlistKeyName(kSetlistKeyName);
    return ok;
}

// Works as all or nothing: the return value is 2 with both paths filled, or 0. If just one of the
// two files exists, both paths are reset, so a request does not carry half a pair.
u32 CConcertVideoSource::CrowdStems(const char* name, bool setlist, CFixedString<260> (&stems)[2]) {
    stems[0].Assign("");
    stems[1].Assign("");
    if (!TrackVideo::IsSafeName(name)) return 0;
    const char* form = setlist ? kSetlistStem : kTrackStem;
    const char* kinds[2] = {"positive", "negative"};
    // The name is used twice, as directory and as file prefix. For a track "Foo" the first stem is
    // "Tracks/Viredarozaz/Foo/Audio/Foo_positive.wem".
    for (u32 i = 0; i < 2; ++i) stems[i].Format(form, name, name, kinds[i]);
    if (FileExists(stems[0].c_str()) && FileExists(stems[1].c_str())) return 2;
    stems[0].Assign("");
    stems[1].Assign("");
    return 0;
}

// Queues both versions, links them and then blocks until the one to be shown first is ready. A
// failure or cancellation during the wait leaves the slots allocated and reported through the out
// parameters. The caller must keep those numbers, because they are what CTrackVideo::Stop later
// uses to release the slots.
i32 CConcertVideoSource::Open(const char* name, STrackAssetRecord* records, i32& positive, i32& negative, i32& current,
                              const std::atomic<u32>* cancel) {
    // Set before the early returns, so that a caller storing the results sees no slots when
    // nothing was queued.
    positive = negative = current = -1;
    CVideoManager* m = m_pManager.Get();
    // Videos being switched off is not an error: the video record keeps its status, unlike the
    // refusals below, which mark it failed.
    if (!m || !VideoSettings::AreVideosEnabled()) return 0;
    if (!TrackVideo::IsSafeName(name)) {
        Log::Print(1, "Track", "refused video name \"%s\"\n", name ? name : "");
        if (records) records[kAssetVideo].status = kAssetFailed;
        return 0;
    }
    CFixedString<260> stems[2];
    const u32 stemCount = CrowdStems(name, m_bSetlistVideo, stems);
    CFixedString<260> paths[2];
    const char* kinds[2] = {"positive", "negative"};
    if (m_bSetlistVideo) {
        const CFixedString<64> key = GetSetlistKeyName();
        if (key.IsEmpty()) {
            Log::Print(1, "Track", "no key for the streamed set-list videos of %s\n", name);
            if (records) records[kAssetVideo].status = kAssetFailed;
            return 0;
        }
        // For a set list "Foo" the first path is
        // "/encrypted_fast/streamed_data/qblive/live/8/Setlists/Foo/Video/positive/video.xml?keyname="
        // followed by the key name.
        for (u32 i = 0; i < 2; ++i) paths[i].Format(kSetlistDescriptor, "encrypted_fast", "live/8", name, kinds[i], key.c_str());
    } else {
        for (u32 i = 0; i < 2; ++i) paths[i].Format(kTrackDescriptor, name, kinds[i]);
    }
    // The decoding libraries come in here, outside the session lock: the
    // game thread's update opens the decoder, and mapping them there held
    // one frame up by tens of milliseconds.
    CVideoDecoder::LoadSharedLibraries();
    i32 slots[2] = {-1, -1};
    {
        // Queueing, linking and preparing happen under one hold of the lock, so a manager update
        // cannot run between them and find two unlinked requests.
        CScopedLock g(TrackVideo::SessionLock());
        for (u32 i = 0; i < 2; ++i) {
            SVideoRequest r;
            r.path = paths[i].c_str();
            r.flags = SVideoRequest::kLoop;
            // Both requests get both stems, not just the one of their own version.
            if (stemCount) {
                r.stems[0] = stems[0].c_str();
                r.stems[1] = stems[1].c_str();
            }
            slots[i] = m->QueueRequest(r);
        }
        // The pair is usable only as a whole. If one request is refused, the slot the other
        // obtained is given back here, since the out parameters are still -1 and the caller could
        // not release it.
        if (slots[0] < 0 || slots[1] < 0) {
            for (i32 s : slots)
                if (s >= 0) m->Stop(s, 0);
            if (records) records[kAssetVideo].status = kAssetFailed;
            return 0;
        }
        m->LinkPair(slots[0], slots[1]);
        positive = slots[0];
        negative = slots[1];
        current = m_bStartPositive ? positive : negative;
        const i32 other = current == positive ? negative : positive;
        if (records) records[kAssetVideo].path.Assign(paths[current == positive ? 0 : 1].c_str());
        // The version to be shown is prepared ahead of its counterpart, and it is the one the loop
        // below waits for. The other may still be preparing when this method returns 1, which is
        // why CutTo checks its target's state.
        m->Prepare(current);
        m->Prepare(other);
    }
    // Poll the current slot until it is ready or fails.
    for (;;) {
        i32 state;
        {
            // The lock is held just for the query and released before the sleep. Holding it across
            // the wait would block the game thread's manager update, which opens the decoder this
            // loop is waiting for.
            CScopedLock g(TrackVideo::SessionLock());
            state = m->GetSlotState(current);
        }
        if (m_bForceFail.load()) state = CVideoManager::kSlotFailed;
        if (cancel && cancel->load()) return 0;
        // Relies on the order of the slot states: those below kSlotReady mean "keep waiting", and
        // those from it upwards end the wait. Ready itself gives 1, the rest give 0.
        if (state >= CVideoManager::kSlotReady) return state == CVideoManager::kSlotReady ? 1 : 0;
        Thread::SleepMs(8);
    }
}

// ---- track video -----------------------------------------------------------

CTrackVideo::CTrackVideo(Pointer<CVideoStreamSource> source)
    : m_pStream(std::move(source)),
      m_source(Pointer<CVideoManager>(m_pStream ? m_pStream->GetManager() : nullptr)) {}

CTrackVideo::~CTrackVideo() { Stop(); }

CVideoManager* CTrackVideo::GetManager() const { return m_pStream ? m_pStream->GetManager() : nullptr; }

// Releases the previous song's slots, copies the current version flag into the source so the new
// song opens on the version last shown, and blocks in Open.
i32 CTrackVideo::OpenConcert(const char* name, bool setlistVideo, f64 startPosition, const std::atomic<u32>* cancel,
                             STrackAssetRecord* records) {
    Stop();
    m_source.m_bSetlistVideo = setlistVideo;
    m_source.m_bStartPositive = m_bPositive;
    // Cleared before the open, so a force-fail event left over from an earlier song does not fail
    // this one. One that arrives during the wait still does.
    m_source.m_bForceFail.store(0);
    m_fStart = startPosition;
    // Open fills locals, and the atomics are written after it returns. While it waits, the game
    // thread sees slot -1 and treats this track as having no video.
    i32 pos = -1, neg = -1, cur = -1;
    const i32 r = m_source.Open(name, records, pos, neg, cur, cancel);
    m_iPositive = pos;
    m_iNegative = neg;
    m_iCurrent = cur;
    m_bPendingStart = r == 1;
    return r;
}

void CTrackVideo::SetScheduledRecord(const SScheduledTrack& record) {
    std::lock_guard<std::mutex> g(m_recordLock);
    m_record = record;
    m_bHasRecord = true;
}

bool CTrackVideo::HasScheduledRecord() const {
    std::lock_guard<std::mutex> g(m_recordLock);
    return m_bHasRecord;
}

// Returns a copy, since the loading thread may replace the stored record at any time. Before a
// record is stored the result is a default-constructed one.
SScheduledTrack CTrackVideo::GetScheduledRecord() const {
    std::lock_guard<std::mutex> g(m_recordLock);
    return m_bHasRecord ? m_record : SScheduledTrack();
}

// On false the two out parameters are left untouched, so callers should initialise them.
bool CTrackVideo::GetScheduledPlay(bool& playable, f32& playOffset) const {
    std::lock_guard<std::mutex> g(m_recordLock);
    if (!m_bHasRecord) return false;
    playable = m_record.m_ePlayable == SScheduledTrack::PLAYABLE_YES;
    playOffset = m_record.GetPlayOffsetSeconds();
    return true;
}

void CTrackVideo::GetLayoutValues(i32 (&out)[3]) const {
    std::lock_guard<std::mutex> g(m_recordLock);
    for (u32 i = 0; i < 3; ++i) out[i] = m_aiLayoutValues[i];
}

i32 CTrackVideo::OpenChannel(const SScheduledTrack& record, f64 startPosition, STrackAssetRecord* records,
                             const i32* layoutValues) {
    Stop();
    {
        // Written before the early returns below, so the values describe the latest call even if
        // it opens no video. A null pointer stores zeros instead of keeping the previous item's
        // words.
        std::lock_guard<std::mutex> g(m_recordLock);
        for (u32 i = 0; i < 3; ++i) m_aiLayoutValues[i] = layoutValues ? layoutValues[i] : 0;
    }
    CVideoManager* m = GetManager();
    if (!m) return 0;
    CFixedString<260> path;
    const bool used = record.m_bHasVideo && VideoSettings::AreVideosEnabled() &&
                      TrackLoading::StreamedMediaPath(record, TrackLoading::kMediaVideo, path);
    if (used) {
        CGameConfig* cfg = GameConfig::Get();
        if (cfg && cfg->VideoQuality == 0)
            if (IVideoQualityFeature* q = IVideoQualityFeature::Find()) q->ChooseAutomaticQuality();
    } else {
        path.Assign("");
    }
    if (records) records[kAssetVideo].path.Assign(path.c_str());
    m_fStart = startPosition;
    if (!used) {
        // An unused request takes no slot.
        m_bPending = false;
        return 0;
    }
    // As for a concert: the libraries load on this thread, not in the
    // game thread's first decoder open.
    CVideoDecoder::LoadSharedLibraries();
    CScopedLock g(TrackVideo::SessionLock());
    // Read before the request is queued, so the answer describes the manager without this video.
    // The lock stays held until the method returns, so no other track can take the idle manager
    // between this test and StartNow.
    const bool idle = m->GetCurrentSlot() < 0 && m->IsDecoderIdle();
    SVideoRequest r;
    // The manager takes paths of the root mount without their leading "/";
    // the streamed-data mount fetches by the path without its query.
    CFixedString<260> request;
    // Both steps in one: skip the first character and stop at the query. "/a/video.xml?x=1"
    // becomes "a/video.xml", and a path without "?" is taken to its end.
    request.Assign(path.c_str() + 1, u32(std::strcspn(path.c_str() + 1, "?")));
    r.path = request.c_str();
    r.flags = m_pStream->IsStreamed() ? u32(SVideoRequest::kStreamed) : 0u;
    const i32 slot = m->QueueRequest(r);
    m_bPending = false;
    if (slot < 0) {
        if (records) records[kAssetVideo].status = kAssetFailed;
        return 0;
    }
    // A channel has a single video, so the three slot numbers are the same. Stop relies on this to
    // avoid stopping one slot twice, and a transition between versions leaves the current slot
    // unchanged.
    m_iPositive = m_iNegative = m_iCurrent = slot;
    // Prepared either way; started at once only on an idle manager.
    m->Prepare(slot);
    if (idle) m->StartNow(slot);
    return 0;
}

void CTrackVideo::Start() { PlayFrom(m_fStart); }

void CTrackVideo::Render() {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    // A video that was opened behind another one draws nothing until the manager's current slot is
    // its own.
    if (m && m_iCurrent >= 0 && m->GetCurrentSlot() == m_iCurrent) m->Render();
}

// Starts the current slot and clears the pending start, but seeks only if the slot is already
// ready. A slot still preparing starts without the seek and the method still returns true.
// Negative positions are raised to 0.
bool CTrackVideo::PlayFrom(f64 position) {
    CVideoManager* m = GetManager();
    if (!m || m_iCurrent < 0 || !VideoSettings::AreVideosEnabled()) return false;
    CScopedLock g(TrackVideo::SessionLock());
    if (!m->StartNow(m_iCurrent)) return false;
    m_bStarted = true;
    m_bPendingStart = false;
    if (m->GetSlotState(m_iCurrent) == CVideoManager::kSlotReady) m->Seek(m_iCurrent, std::max(0.0, position));
    return true;
}

// The clock is set on the manager and not on a slot, so this needs no open video.
void CTrackVideo::FollowMusic(const CTrackAudio& music, f64 videoAhead) {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    if (m) m->SetMusicClock(music.GetPlayingId(), videoAhead);
}

// Can be called repeatedly: the slot numbers go back to -1, so a second call stops nothing. The
// version flag and a pending transition are kept, which lets the next song continue on the same
// version.
void CTrackVideo::Stop() {
    CVideoManager* m = GetManager();
    if (m) {
        CScopedLock g(TrackVideo::SessionLock());
        if (m_iPositive >= 0) m->Stop(m_iPositive, 0);
        // Skipped when both numbers name one slot, as they do for a channel video.
        if (m_iNegative >= 0 && m_iNegative != m_iPositive) m->Stop(m_iNegative, 0);
    }
    m_iPositive = m_iNegative = m_iCurrent = -1;
    m_bStarted = m_bPendingStart = false;
}

void CTrackVideo::Pause() {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    if (m && m_iCurrent >= 0) m->Pause(m_iCurrent);
}

void CTrackVideo::Resume() {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    if (m && m_iCurrent >= 0) m->Resume(m_iCurrent);
}

bool CTrackVideo::Seek(f64 seconds) {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 && m->Seek(m_iCurrent, seconds);
}

void CTrackVideo::Update(f32 timeStep) { TrackVideo::UpdateManager(GetManager(), timeStep); }

bool CTrackVideo::IsOpen() const { return m_iCurrent >= 0; }

bool CTrackVideo::IsStreamOpen() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 && m->GetSlotState(m_iCurrent) == CVideoManager::kSlotReady;
}

bool CTrackVideo::IsStreamFailed() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 && m->GetSlotState(m_iCurrent) == CVideoManager::kSlotFailed;
}

bool CTrackVideo::IsFirstFrameAvailable() const { return IsStreamOpen(); }

bool CTrackVideo::IsPlaying() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 && m->IsVideoPlaying(m_iCurrent);
}

f64 CTrackVideo::GetDuration() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 ? m->GetSlotDuration(m_iCurrent) : 0.0;
}

f64 CTrackVideo::GetPosition() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 ? m->GetVideoTime(m_iCurrent) : 0.0;
}

f64 CTrackVideo::GetPlayedTime() const {
    CVideoManager* m = GetManager();
    CScopedLock g(TrackVideo::SessionLock());
    return m && m_iCurrent >= 0 ? m->GetPlayedTime(m_iCurrent) : 0.0;
}

// A position before the start counts as 0, so the remainder does not exceed the duration: with a
// duration of 200 s and a position of -0.5 s it is 200 s. A position past the end gives 0, not a
// negative time.
f64 CTrackVideo::GetRemaining() const { return std::max(0.0, GetDuration() - std::max(0.0, GetPosition())); }

// A loaded video is held whole, so all of what remains is buffered.
f64 CTrackVideo::GetBufferedAhead() const { return IsStreamOpen() ? GetRemaining() : 0.0; }

// The pending value is -1 for none, 0 for negative and 1 for positive. Non-zero input is folded to
// 1, because StartTransition compares with exactly that.
void CTrackVideo::SetTransitionState(i32 state) { m_iPendingTransition = state ? 1 : 0; }

// Only a video still preparing holds the hand-over back: one that never
// opened or failed has nothing to wait for, and waiting on it would hold the
// next song (which shares it) before its start for ever.
bool CTrackVideo::IsTransitionPrepared() const {
    if (!HasPendingTransition() || m_iCurrent < 0) return true;
    CVideoManager* m = GetManager();
    if (!m) return true;
    CScopedLock g(TrackVideo::SessionLock());
    return m->GetSlotState(m_iCurrent) != CVideoManager::kSlotPreparing;
}

// Takes over the outgoing video's version. The flag is consumed even when no slots are open, so a
// song without a video still ends the transition and passes the version on to the next song.
void CTrackVideo::StartTransition() {
    if (m_iPendingTransition < 0) return;
    m_bPositive = m_iPendingTransition == 1;
    m_iPendingTransition = -1;
    CVideoManager* m = GetManager();
    if (!m || m_iPositive < 0) return;
    CScopedLock g(TrackVideo::SessionLock());
    m_iCurrent = m_bPositive ? m_iPositive.load() : m_iNegative.load();
}

// ---- concert switch handler ---------------------------------------------------

SVideoSwitchThresholds SVideoSwitchThresholds::FromGuitarConfig() {
    // Without a guitar configuration the thresholds stay 0, and WarningLevel then returns 0
    // because its span is empty.
    SVideoSwitchThresholds t;
    if (CGuitarConfig* c = GuitarConfig::Get()) {
        t.good = c->GoodVideoSwitchThreshold;
        t.bad = c->BadVideoSwitchThreshold;
        t.warning = c->BadVideoWarningThreshold;
    }
    return t;
}

CConcertSwitchHandler::CConcertSwitchHandler(CTrackVideo* video, const SVideoSwitchThresholds& thresholds)
    : m_pVideo(video), m_thresholds(thresholds) {}

// Gives 1 at the warning threshold, falling to 0 at the bad one. With bad 0.25 and warning 0.75, a
// meter of 0.5 gives 0.25 / 0.5 = 0.5. The negated comparison also catches a NaN span, along with
// equal or reversed thresholds, before the division.
f32 CConcertSwitchHandler::WarningLevel(f32 m, const SVideoSwitchThresholds& t) {
    const f32 span = t.warning - t.bad;
    if (!(span > 0.0f)) return 0.0f;
    return std::clamp((m - t.bad) / span, 0.0f, 1.0f);
}

void CConcertSwitchHandler::PostFrameTick(f32 timeStep) { PostCommand(kCmdFrameTick, timeStep); }

void CConcertSwitchHandler::PostCommand(u32 command, f32 value) {
    CEventDataVideoTransition p;
    p.m_uTransition = command;
    // The payload carries 32-bit words, so the float's bits are copied unchanged. Listeners must
    // read the word back as a float, not convert it as an integer.
    std::memcpy(&p.m_auWords[0], &value, 4);
    EventManager::Instance().Post(CEventName(kCommandEvent), SEventArg::Payload(&p));
}

// Runs in two stages. The warning command goes out on every active frame, even during a transition
// or while the song is not playing. Cuts need more: no transition, a playing song, an idle decoder
// and a loaded video record.
void CConcertSwitchHandler::Update(f32, const SConcertSwitchInputs& in) {
    if (m_iMode != 1 || !in.haveStateMachine || !m_pVideo) return;
    // Kept for OnCutDone, which runs in a later manager update and has no inputs of its own.
    m_last = in;
    const f32 m = m_pMeter ? m_pMeter->m_fValue : in.rockMeter;
    if (m_pVideo->IsPositive() && m < m_thresholds.warning) PostCommand(kCmdWarning, WarningLevel(m, m_thresholds));
    else PostCommand(kCmdNoWarning, 0.0f);
    if (in.transitionInProgress || !in.songPlaying) return;
    CVideoManager* vm = m_pVideo->GetManager();
    if (!vm) return;
    {
        CScopedLock g(TrackVideo::SessionLock());
        if (!vm->IsDecoderIdle()) return;
    }
    if (in.videoRecord == kAssetFailed) {
        CEventDataTrackAssetError e;
        e.m_szPath.Assign(in.videoPath ? in.videoPath : "");
        e.m_iErrorKind = kAssetVideo;
        EventManager::Instance().Post(CEventName(TrackEvents::kAssetError), SEventArg::Payload(&e));
        return;
    }
    if (in.videoRecord != kAssetLoaded) return;
    // Two thresholds keep the picture from flickering when bad lies below good. With bad 0.3 and
    // good 0.6, a meter of 0.45 leaves either version on screen. The comparisons are strict, so a
    // meter exactly on a threshold does not cut.
    if (m_pVideo->IsPositive()) {
        if (m < m_thresholds.bad) CutTo(false, in);
    } else if (m > m_thresholds.good) {
        CutTo(true, in);
    }
}

// Schedules a cut to the other version at a frame boundary and announces it. False means nothing
// was scheduled and the version flag is unchanged, so Update can try again on a later frame.
bool CConcertSwitchHandler::CutTo(bool positive, const SConcertSwitchInputs& in) {
    CVideoManager* vm = m_pVideo->GetManager();
    if (!VideoSettings::AreVideosEnabled()) return false;
    const i32 target = positive ? m_pVideo->GetPositiveSlot() : m_pVideo->GetNegativeSlot();
    f64 until;
    {
        CScopedLock g(TrackVideo::SessionLock());
        const i32 cur = vm->GetCurrentSlot();
        // Refusing while a cut is pending also protects m_bCutToPositive: the callback reads it
        // later, and a second request would overwrite the direction of the first.
        if (cur < 0 || cur == target || target < 0 || vm->GetSlotState(target) != CVideoManager::kSlotReady ||
            vm->HasPendingCut() || !vm->IsDecoderIdle())
            return false;
        const f64 now = vm->GetClockTime();
        // A negative offset counts as none, since a cut cannot lie in the past. At clock time 12.0
        // an offset of 0.5 looks for a boundary from 12.5, and an offset of -0.2 looks from 12.0.
        const f64 cut = vm->GetNextFrameBoundary(std::max(now, now + f64(in.transitionOffset)));
        until = vm->GetSecondsUntil(cut);
        m_bCutToPositive = positive;
        vm->ScheduleCut(target, cut, CVideoManager::CutCallback(this, &CConcertSwitchHandler::OnCutDone));
    }
    // Changed as soon as the cut is scheduled, before it is visible. From the next frame on,
    // Update compares the meter with the thresholds of the version being cut to.
    m_pVideo->SetPositive(positive);
    // Posted outside the session lock: the commands' listeners take their
    // own locks, which others hold while they reach the tracks' videos. The
    // cut completes in a later manager update on this thread, after both.
    PostCommand(kCmdCutRequested, positive ? 0.0f : 1.0f);
    PostCommand(kCmdCutScheduled, f32(until));
    return true;
}

void CConcertSwitchHandler::OnCutDone(i32) {
    Log::Print(1, "Video", "Crowd video on the %s version at %.3f s\n", m_bCutToPositive ? "positive" : "negative",
               f64(m_last.songTime));
    EventManager& ev = EventManager::Instance();
    ev.Post(CEventName(m_bCutToPositive ? kOnPositive : kOnNegative), EventArgNone);
    if (!m_bCutToPositive) return;
    f32 lastGem = m_last.lastGem;
    if (m_last.markupRecord == kAssetFailed) {
        CEventDataTrackAssetError e;
        e.m_iErrorKind = kAssetMarkup;
        ev.Post(CEventName(TrackEvents::kAssetError), SEventArg::Payload(&e));
        lastGem = 0.0f;
    }
    // With the last gem at 200 s, a cut finishing at 192 s leaves 8 s and posts the event, while
    // one at 185 s leaves 15 s and does not. A failed markup record sets the gem time to 0, so at
    // song times above 0 the event is posted.
    if (lastGem - m_last.songTime < 10.0f) ev.Post(CEventName(kLastTen), EventArgNone);
}

// ---- channel fade handler -------------------------------------------------------

namespace {
const f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

CChannelFadeHandler::CChannelFadeHandler(CTrackVideo* video, CScreenFade* fade, STrackAssetRecord* records, f32 startDelay)
    : m_pVideo(video), m_pFade(fade), m_pRecords(records), m_fStartDelay(startDelay), m_fCountdown(startDelay) {
    EventManager::Instance().Subscribe(TrackEvents::kSongLooped, EventDelegate(this, &CChannelFadeHandler::OnSongLooped));
}

CChannelFadeHandler::~CChannelFadeHandler() {
    EventManager::Instance().Unsubscribe(TrackEvents::kSongLooped, EventDelegate(this, &CChannelFadeHandler::OnSongLooped));
}

// Also disarms the pre-start and forgets the next video already handed over, so ArmPrestart must
// be called again before PreStart does anything. m_bHasVideo is not cleared.
void CChannelFadeHandler::Reset() {
    m_bStarted = m_bFadeStarted = m_bFadingOut = m_bPrestartArmed = false;
    m_iNextSlot = -1;
    m_fCountdown = m_fStartDelay;
}

void CChannelFadeHandler::CoverAndArm() {
    if (m_pFade) m_pFade->FadeTo(0.0f, kBlack, 1.0f, 0.0f, false);
    m_bFadeStarted = true;
}

void CChannelFadeHandler::OnSongLooped(u32, u32, u32, uptr) {
    // Reset has to come first because it clears the fade-in's armed flag. In the other order the
    // screen would be covered with no fade-in armed to uncover it.
    Reset();
    CoverAndArm();
}

// Follows the ring with wrap-around, so the slot after the last is slot 0. The default result,
// with null pointers and ready false, stands for no ring, no current slot, no next track, or a
// next track that is the current one.
CChannelFadeHandler::SNextVideo CChannelFadeHandler::FindNextVideo() {
    SNextVideo n;
    CTrackManager* ring = CTrackManager::Get();
    if (!ring || ring->GetCurrentSlot() < 0) return n;
    CTrack* next = ring->GetTrack((ring->GetCurrentSlot() + 1) % i32(CTrackManager::kSlots));
    if (!next || next == ring->GetCurrentTrack()) return n;
    n.video = next->GetVideo();
    n.record = &next->GetScheduledTrack();
    n.ready = ring->GetSetlist() && ring->GetSetlist()->IsNextTrackReady() && next->GetLoadState() == kLoadSyncedWaiting;
    return n;
}

void CChannelFadeHandler::PreStart(bool playable, f32 startOffset, const SNextVideo& next) {
    if (!playable || !m_bPrestartArmed || !m_pVideo) return;
    // The next video's slot, read before the session lock: the tracks'
    // state locks come first.
    const i32 nextSlot = next.video && next.video != m_pVideo ? next.video->GetCurrentSlot() : -1;
    CMutex& lock = TrackVideo::SessionLock();
    if (lock.TryLock()) return;  // busy: skipped this frame
    CVideoManager* m = m_pVideo->GetManager();
    const i32 slot = m_pVideo->GetCurrentSlot();
    if (m && slot >= 0) {
        const bool idle = m->IsDecoderIdle() && !m->HasPendingCut();
        const bool gone = m->GetSlotState(slot) != CVideoManager::kSlotReady || m->GetVideoTime(slot) > kStallSeconds;
        if ((idle && !m->IsVideoPlaying(slot)) || (gone && !m->IsVideoPlaying(slot))) {
            m->Restart(slot, m->GetClockTime() - f64(startOffset));
        } else if (!m->HasPendingCut() && next.ready && next.record && nextSlot >= 0 && nextSlot != slot &&
                   nextSlot != m_iNextSlot) {
            const i64 lengthMs = next.record->m_tEnd.GetMs() - next.record->m_tStart.GetMs();
            const bool handed = lengthMs == 0 ? m->QueueBehind(nextSlot)
                                              : m->ScheduleCut(nextSlot, f64(startOffset) + f64(lengthMs) / 1000.0,
                                                               CVideoManager::CutCallback());
            // Remembered only when the manager accepted it. A refusal leaves the old value, so a
            // later frame offers the same slot again, while an accepted slot is not handed over
            // twice.
            if (handed) m_iNextSlot = nextSlot;
        }
    }
    lock.Unlock();
}

void CChannelFadeHandler::Update(f32 timeStep, f32 songTime, f64 now, f64 itemEnd) {
    // The item given to the handler, else the one its video was loaded for.
    bool playable = false;
    f32 playOffset = 0.0f;
    if (m_pRecord) {
        PreStart(m_pRecord->m_ePlayable == SScheduledTrack::PLAYABLE_YES, m_pRecord->GetPlayOffsetSeconds());
    } else if (m_pVideo && m_pVideo->GetScheduledPlay(playable, playOffset)) {
        PreStart(playable, playOffset);
    }
    // Posted before the checks below, so the tick goes out even on frames without a video or an
    // open slot.
    CConcertSwitchHandler::PostFrameTick(timeStep);
    if (!m_pVideo) return;
    CVideoManager* m = m_pVideo->GetManager();
    const i32 slot = m_pVideo->GetCurrentSlot();
    if (!m || slot < 0) return;
    i32 state;
    bool current, playing, pending, shown;
    f64 videoTime, duration;
    {
        // One hold of the lock takes the values together, so they describe the same moment. The
        // records and the fade are then handled with the lock released.
        CScopedLock g(TrackVideo::SessionLock());
        state = m->GetSlotState(slot);
        current = m->GetCurrentSlot() == slot;
        playing = m->IsVideoPlaying(slot);
        pending = m->HasPendingCut();
        shown = m->IsVideoShown();
        videoTime = m->GetVideoTime(slot);
        duration = m->GetSlotDuration(slot);
    }
    if (m_pRecords) {
        if (state == CVideoManager::kSlotFailed) m_pRecords[kAssetVideo].status = kAssetFailed;
        else if (state == CVideoManager::kSlotReady) m_pRecords[kAssetVideo].status = kAssetLoaded;
    }
    if (state == CVideoManager::kSlotPreparing || state == CVideoManager::kSlotReady) m_bHasVideo = true;
    if (current && playing && !m_bStarted) {
        // The countdown is a fallback for a video that plays but is not yet shown, or has a cut
        // pending. With a delay of 0.1 s and frames of 0.04 s it drops below zero on the third
        // such frame. A shown video with no pending cut does not wait for it, but an armed fade
        // and a song time above 0 are needed either way.
        if (pending || !shown) m_fCountdown -= timeStep;
        if ((m_fCountdown <= 0.0f || (!pending && shown)) && m_bFadeStarted && songTime > 0.0f) {
            m_bStarted = true;
            if (m_pFade) m_pFade->FadeTo(kFadeSeconds, kBlack, 0.0f, 0.0f, false);
        }
    }
    // Whichever end comes first starts the fade-out, once. An item ending at 100 s starts it at
    // 99.5 s, so the screen is black at the end. A 60 s video starts it at about 59.45 s, as the
    // two margins add up to roughly 0.55 s. A duration of 0 switches the second test off.
    if (m_bStarted && !m_bFadingOut &&
        (now >= itemEnd - f64(kFadeSeconds) || (duration > 0.0 && videoTime >= duration - (kFrameSeconds + kEndMargin)))) {
        m_bFadingOut = true;
        if (m_pFade) m_pFade->FadeTo(kFadeSeconds, kBlack, 1.0f, 0.0f, false);
    }
}
