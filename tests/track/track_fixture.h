/*
 * Builds a complete track environment for each test and takes it down in order of dependency.
 * Tests alter files in the temporary folder first, then create a ring, queue a song and run frames
 * until the track reaches a state. Loads run on their own threads but wait for audio that the
 * frame loop pumps, so a load completes only while the test keeps running frames. The event log is
 * called on whichever thread delivers an event, which is why a mutex guards its records and its
 * getters return copies.
 */
#pragma once
// Tracks on the shipped demo song: a temporary folder mounted at the root
// holds the bundle's banks, key file, charts, stems and crowd videos (linked,
// or copied where a test changes them), the enciphered mount reads the stems
// with the shipped key, and the sound engine runs on its null sink, stepped
// by the test's frame loop together with the ring, the video manager and the
// event queue.
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "game/track/track_loaders.h"
#include "platform/sound/sound_engine.h"
#include "storage/cloud/cloud_config.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"
#include "video/video_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace track_test {

namespace fs = std::filesystem;

inline std::string Bundle() { return std::string(ENGINE_BINARY_DIR) + "/bundle"; }

// Counts posts of the named events and keeps the posting thread of each.
class CEventLog {
public:
    // Subscribes one handler for all names and passes the name's index as the context, which tells
    // On() which event came. With {"A", "B"}, a post of B arrives with context 1. The list must
    // therefore keep its order for the log's whole life.
    explicit CEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (const std::string& n : m_names)
            EventManager::Instance().Subscribe(n.c_str(), EventDelegate(this, &CEventLog::On), Index(n));
    }
    ~CEventLog() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CEventLog::On));
    }
    // The lookup inserts a zero for a name that has not been posted, so asking early is fine but
    // the method cannot be const.
    u32 Count(const std::string& n) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_counts[n];
    }
    // The ids stand in order of arrival. Check Count() before taking the first one, as the list is
    // empty until a post arrives.
    std::vector<std::thread::id> Threads(const std::string& n) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_threads[n];
    }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_paths;
    }
    std::vector<i32> Kinds() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_kinds;
    }
    // Gives a default-constructed payload when no song end has arrived, so a test that cares must
    // check the count too.
    CEventDataSongEnd LastSongEnd() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_songEnd;
    }
    CEventDataSongBegin LastSongBegin() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_songBegin;
    }
    std::vector<std::pair<u32, f32>> Commands() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_commands;
    }
    CEventDataPostMarkupLoaded LastMarkup() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_markup;
    }

private:
    u32 Index(const std::string& n) const {
        for (u32 i = 0; i < m_names.size(); ++i)
            if (m_names[i] == n) return i;
        return 0;
    }
    // Runs on the thread that delivers the event, which for the pool events is a loading thread.
    // The lock is held to the end, so one event's count, thread and payload are recorded together.
    void On(u32 context, u32 kind, u32, uptr value) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string& n = m_names[context];
        ++m_counts[n];
        m_threads[n].push_back(std::this_thread::get_id());
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        const CTypeInfo* t = o->GetTypeInfo();
        if (!t) return;
        // The argument is a bare address, so the type is checked before the cast to the concrete
        // payload.
        if (t->IsKindOf(CEventDataTrackAssetError::s_TypeInfo.NameHash())) {
            auto* e = static_cast<const CEventDataTrackAssetError*>(o);
            // Path and kind are added as a pair, so the same index in Paths() and Kinds()
            // describes the same error.
            m_paths.push_back(e->m_szPath.c_str());
            m_kinds.push_back(e->m_iErrorKind);
        } else if (t->IsKindOf(CEventDataSongEnd::s_TypeInfo.NameHash())) {
            m_songEnd = *static_cast<const CEventDataSongEnd*>(o);
        } else if (t->IsKindOf(CEventDataSongBegin::s_TypeInfo.NameHash())) {
            m_songBegin = *static_cast<const CEventDataSongBegin*>(o);
        } else if (t->IsKindOf(CEventDataPostMarkupLoaded::s_TypeInfo.NameHash())) {
            m_markup = *static_cast<const CEventDataPostMarkupLoaded*>(o);
        } else if (t->IsKindOf(CEventDataVideoTransition::s_TypeInfo.NameHash())) {
            auto* e = static_cast<const CEventDataVideoTransition*>(o);
            f32 v;
            // The first word carries the bits of a float, not an integer value: 0x3F800000 is 1.0.
            // Copying the bytes keeps the bits without breaking the aliasing rules.
            std::memcpy(&v, &e->m_auWords[0], 4);
            m_commands.push_back({e->m_uTransition, v});
        }
    }

    std::vector<std::string> m_names;
    std::mutex m_lock;
    std::map<std::string, u32> m_counts;
    std::map<std::string, std::vector<std::thread::id>> m_threads;
    std::vector<std::string> m_paths;
    std::vector<i32> m_kinds;
    CEventDataSongEnd m_songEnd;
    CEventDataSongBegin m_songBegin;
    CEventDataPostMarkupLoaded m_markup;
    std::vector<std::pair<u32, f32>> m_commands;
};

class TrackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager lives as long as the process and TearDown() leaves it alone, so later
        // tests find it initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_TRUE(fs::exists(Bundle() + "/tracks/viredarozaz/warmup/audio/warmup_song.wem"))
            << "the bundle is built by the engine_data target";
        // The banks, the key file, the song's folders.
        Link("audio/init.bnk");
        Link("audio/game.bnk");
        Link("audio/track_audio.keys");
        // Links single files and not their folders. Removing a file then removes a link in the
        // temporary folder, whereas a linked folder would lead into the bundle itself.
        for (const char* d : {"tracks/viredarozaz/warmup", "video/warmup"})
            for (const auto& e : fs::recursive_directory_iterator(Bundle() + "/" + d))
                if (e.is_regular_file()) Link(fs::relative(e.path(), Bundle()).string());
        m_fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(m_dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm, "/", d, 99, nullptr);
        m_keys.SetHeap(nullptr);
        SEncryptedFilesystemDesc e;
        e.pManager = m_fsm;
        // The store is still empty here. The mount gets its address, so the key registered after
        // the audio has started is there when the first stem is read.
        e.pKeyStore = &m_keys;
        ASSERT_EQ(m_fsm->MountEncrypted("/encrypted", e, 0, nullptr), 0u);
        SAudioSettings s;
        // A long wait, so that a slow read on a busy machine delays a stream and does not starve
        // it.
        s.engine.uStreamWaitMs = 5000;
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
        ASSERT_TRUE(RegisterTrackAudioKey(&m_keys));
        GameConfig::Create();
        // With both layout flags off, layout 2 reads the normal guitar chart, which is the
        // starting point for tests that set no layout.
        GameConfig::Get()->DefaultP1Guitar = 2;
        CGameTimeRecord::Create();
        VideoSettings::SetDisableVideos(true);
        TrackLayout::SetTouchScreenPlay(false);
        TrackLayout::SetExtendedLayout(false);
    }
    void TearDown() override {
        // The ring goes first because its tracks use the video source, the audio and the mounts.
        // The source is dropped before the manager it was built on, the video thread is stopped
        // before that manager is released, and the file system goes last.
        CTrackManager::Destroy();
        m_pSource.Reset();
        if (m_pManager) m_pManager->StopVideoThread();
        m_pManager.Reset();
        VideoSettings::SetDisableVideos(false);
        CGameTimeRecord::Destroy();
        GameConfig::Destroy();
        CGameAudio::Destroy();
        delete m_fsm;
    }

    std::string File(const std::string& rel) const { return m_dir.File(rel); }
    // Throws when the name already exists, so a test that links a file again calls Remove() first.
    void Link(const std::string& rel) {
        fs::create_directories(fs::path(File(rel)).parent_path());
        fs::create_symlink(Bundle() + "/" + rel, File(rel));
    }
    // A file the test changes: its own copy instead of the link.
    void Own(const std::string& rel) {
        // The link has to go first: copy_file refuses an existing target, and writing through the
        // link would change the bundle's file.
        fs::remove(File(rel));
        fs::copy_file(Bundle() + "/" + rel, File(rel));
    }
    // Takes away the link and leaves its target. A file that is already gone is no error, which
    // tests use to reset files between cases.
    void Remove(const std::string& rel) { fs::remove(File(rel)); }

    // Videos on: a manager of our own on a stepped clock.
    void EnableVideos() {
        // Call this before Ring(), which hands the source to the ring's Init(); a ring made
        // earlier has been given a null one.
        VideoSettings::SetDisableVideos(false);
        m_pManager = Pointer<CVideoManager>(new CVideoManager());
        m_pManager->SetClock(&m_clock);
        m_pSource = Pointer<CVideoStreamSource>(new CVideoStreamSource(m_pManager));
    }

    // A test passes its own factory to replace the loader. Destroy the old ring first when a fresh
    // one is needed, since the ring is a singleton.
    CTrackManager* Ring(i32 mode = kTrackModeConcert, CTrackManager::LoaderFactory f = nullptr, void* ctx = nullptr) {
        CTrackManager* r = CTrackManager::Create();
        r->Init(nullptr, m_pSource, mode, nullptr, nullptr, f, ctx);
        return r;
    }

    // One frame of the game loop: the sound engine's streams, the ring, the
    // videos, the queued events.
    void Frame(f32 dt = 1.0f / 60.0f) {
        // A loading thread waits for its audio, and this call is what feeds it.
        Snd::PumpStreams(0);
        if (CTrackManager* r = CTrackManager::Get()) r->Update(dt);
        if (m_pManager) {
            m_clock.Advance(dt);
            TrackVideo::UpdateManager(m_pManager.Get(), dt);
        }
        // Dispatched last, so events queued by the updates above reach their subscribers within
        // the same frame.
        EventManager::Instance().Dispatch();
        // Gives the loading threads real time to work: 3000 frames last at least 3 s, whatever dt
        // says.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the track reaches the state (false after maxFrames).
    bool RunUntil(CTrack* t, i32 state, u32 maxFrames = 3000) {
        for (u32 i = 0; i < maxFrames; ++i) {
            if (t->GetLoadState() == state) return true;
            Frame();
        }
        return t->GetLoadState() == state;
    }
    // For loads that may end either way. It waits on the state as well as the flag, because the
    // thread can finish before the game thread has moved the state on. The result tells that the
    // load ended, not that it succeeded.
    bool RunUntilNotLoading(CTrack* t, u32 maxFrames = 3000) {
        for (u32 i = 0; i < maxFrames && (t->IsLoading() || t->GetLoadState() == kLoadLoading); ++i) Frame();
        return !t->IsLoading();
    }

    TempDir m_dir;
    FileSystemManager* m_fsm = nullptr;
    EncryptionKeyStore m_keys;
    Pointer<CVideoManager> m_pManager;
    Pointer<CVideoStreamSource> m_pSource;
    // Moves only in Frame(), by dt, so video time does not depend on how long a frame really
    // takes.
    CSteppedVideoClock m_clock;
};

}  // namespace track_test
