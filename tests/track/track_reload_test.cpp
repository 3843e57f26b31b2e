// A track whose load is not what the game thread last saw: given another
// song while the last load's results still wait for a frame, or asked to
// seek while its song is still loading or has failed. Gates on the loading
// thread (its pool unlock, or the end of the real loader's load) hold it
// while the game thread runs its frames in between.
#include "tests/track/track_fixture.h"

#include <condition_variable>

using namespace track_test;

namespace {

// Holds the loading thread inside its first EVENT_GAME_UNLOCK_ALL_POOLS
// after Arm() until Open().
class CUnlockGate {
public:
    CUnlockGate() { EventManager::Instance().Subscribe("EVENT_GAME_UNLOCK_ALL_POOLS", EventDelegate(this, &CUnlockGate::On)); }
    ~CUnlockGate() {
        Open();
        EventManager::Instance().Unsubscribe("EVENT_GAME_UNLOCK_ALL_POOLS", EventDelegate(this, &CUnlockGate::On));
    }
    void Arm() {
        std::lock_guard<std::mutex> g(m_lock);
        m_bArmed = true;
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [this] { return m_bEntered; });
    }
    void Open() {
        std::lock_guard<std::mutex> g(m_lock);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    void On(u32, u32, u32, uptr) {
        std::unique_lock<std::mutex> g(m_lock);
        if (!m_bArmed) return;
        m_bArmed = false;
        m_bEntered = true;
        m_cv.notify_all();
        m_cv.wait(g, [this] { return m_bOpen; });
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bArmed = false, m_bEntered = false, m_bOpen = false;
};

// Each EVENT_TRACK_POST_MARKUP_LOADED with the track's name and load state
// as it is posted.
class CMarkupAnnouncements {
public:
    explicit CMarkupAnnouncements(const CTrack* t) : m_pTrack(t) {
        EventManager::Instance().Subscribe(TrackEvents::kPostMarkupLoaded, EventDelegate(this, &CMarkupAnnouncements::On));
    }
    ~CMarkupAnnouncements() {
        EventManager::Instance().Unsubscribe(TrackEvents::kPostMarkupLoaded, EventDelegate(this, &CMarkupAnnouncements::On));
    }
    struct SSeen {
        std::string name;
        i32 loadState;
    };
    std::vector<SSeen> seen;

private:
    void On(u32, u32, u32, uptr) { seen.push_back({m_pTrack->GetName(), m_pTrack->GetLoadState()}); }
    const CTrack* m_pTrack;
};

class TrackReload : public TrackFixture {
protected:
    void SetUp() override {
        TrackFixture::SetUp();
        for (const auto& e : fs::recursive_directory_iterator(Bundle() + "/tracks/viredarozaz/encore"))
            if (e.is_regular_file()) Link(fs::relative(e.path(), Bundle()).string());
    }
    // Runs the sound engine, not the ring, until the track's thread is done:
    // the load's results wait for a frame that has not come.
    static void LoadWithoutFrames(CTrack* t) {
        for (int i = 0; i < 5000 && t->IsLoading(); ++i) {
            Snd::PumpStreams(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(TrackReload, ASongRequestedBeforeTheLastLoadWasAnnouncedAnnouncesOnlyItsOwnCharts) {
    CTrackManager* ring = Ring();
    CTrack* t = ring->GetTrack(0);
    CMarkupAnnouncements announced(t);
    ASSERT_EQ(ring->QueueTrack("encore", 0, 2, 0, nullptr, false), 0);
    LoadWithoutFrames(t);
    ASSERT_FALSE(t->IsLoading());
    ASSERT_EQ(t->GetLoadState(), kLoadBuffering);

    CUnlockGate gate;
    gate.Arm();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, 0, nullptr, false), 0);
    gate.WaitEntered();
    // The frame between the request and its thread's reset.
    Frame();
    EXPECT_TRUE(announced.seen.empty()) << "announced " << announced.seen[0].name << " in load state "
                                        << announced.seen[0].loadState;
    gate.Open();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ASSERT_EQ(announced.seen.size(), 1u);
    EXPECT_EQ(announced.seen[0].name, "warmup");
    EXPECT_NE(announced.seen[0].loadState, kLoadLoading);
}

// The real concert loader, whose load waits at its end (its audio in, the
// track not yet told) while the gate is closed.
class CHeldLoader final : public CTrackAssetLoader {
public:
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        const bool ok = m_concert.Load(r, out);
        std::unique_lock<std::mutex> g(s_lock);
        s_bReturned = true;
        s_cv.wait(g, [] { return s_bOpen; });
        return ok;
    }
    void ResetFlags() override { m_concert.ResetFlags(); }
    void Cancel() override { m_concert.Cancel(); }

    static void Close() {
        std::lock_guard<std::mutex> g(s_lock);
        s_bOpen = false;
        s_bReturned = false;
    }
    static void Open() {
        std::lock_guard<std::mutex> g(s_lock);
        s_bOpen = true;
        s_cv.notify_all();
    }
    static bool Returned() {
        std::lock_guard<std::mutex> g(s_lock);
        return s_bReturned;
    }

private:
    CTrackAssetLoaderConcert m_concert;
    // Static: a thread still leaving the wait never outlives them.
    static inline std::mutex s_lock;
    static inline std::condition_variable s_cv;
    static inline bool s_bOpen = true;
    static inline bool s_bReturned = false;
};
std::unique_ptr<CTrackAssetLoader> MakeHeld(i32, i32, void*) { return std::make_unique<CHeldLoader>(); }

// Opens the held loaders however the test ends.
struct SOpenOnExit {
    ~SOpenOnExit() { CHeldLoader::Open(); }
};

void PostSync(u32 seconds) {
    CEventDataTrackSync sync;
    sync.m_uValue = seconds;
    sync.m_bSync = false;
    EventManager::Instance().Post(CEventName(TrackEvents::kSyncRequested), SEventArg::Payload(&sync));
}

TEST_F(TrackReload, ASyncRequestDuringTheCurrentSongsLoadLeavesTheLoadToEndItself) {
    CEventLog log({"EVENT_TRACK_LOADED"});
    SOpenOnExit open;
    CHeldLoader::Close();
    CTrackManager* ring = Ring(kTrackModeConcert, &MakeHeld);
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    for (int i = 0; i < 3000 && !CHeldLoader::Returned(); ++i) Frame();
    ASSERT_TRUE(CHeldLoader::Returned());
    PostSync(2);
    for (int i = 0; i < 30; ++i) Frame();
    // Nothing of the load is in the track yet: it is not loaded.
    EXPECT_EQ(t->GetLoadState(), kLoadLoading);
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 0u);
    CHeldLoader::Open();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 1u);
    EXPECT_NE(t->GetStream(CTrack::kStreamGuitar), nullptr);
}

TEST_F(TrackReload, ASyncRequestLeavesAFailedCurrentSongFailed) {
    Remove("tracks/viredarozaz/warmup/audio/warmup_song.wem");
    CTrackManager* ring = Ring();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadMissingAudio));
    t->WaitForLoad();
    PostSync(2);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(t->GetLoadState(), kLoadMissingAudio);
    EXPECT_TRUE(t->HasLoadFailed());
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
}

}  // namespace
