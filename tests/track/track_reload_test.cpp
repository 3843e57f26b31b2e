// A track given another song while its last load's results still wait for
// the game thread: what the new load announces, and what is left of the
// old one. A gate on the loading thread's pool unlock holds the new load
// before its thread has reset the track, so the game thread runs its frame
// in between.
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

}  // namespace
