// The gem highways' owner: made once by the HUD system, the vanta-note section flag, the rewind and visible-range resets,
// the streak-drop shake, and its resets in turn with a reload on the loading thread.
#include "tests/hudgems/hudgems_fixture.h"

#include <atomic>
#include <thread>

namespace {

class GemOwnerTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        gems.AddLane(0, 10.2f);
        gems.AddLane(1, 10.4f);
        Start();
        if (HasFatalFailure()) return;
        At(10.0f);
        ASSERT_EQ(View().GetGemCount(), 2u);
    }
    CPlayer* Player() { return players->GetPlayerForRole(kRoleGuitar, 0); }
    void PostPlayer(const char* name) {
        CEventDataGuitarPlayer p;
        p.m_iPlayerIndex = Player()->GetPlayerIndex();
        p.m_pPlayer = Player();
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&p, 5));
    }
};

}  // namespace

TEST_F(GemOwnerTest, TheHUDSystemMakesOneOwnerOfKindOne) {
    u32 owners = 0;
    hud->GetComponents().ForEach([&](CHUDComponent* c) { owners += dynamic_cast<CHUDCustomGuitarHighwayOwner*>(c) != nullptr; });
    EXPECT_EQ(owners, 1u);
    EXPECT_EQ(owner->GetKind(), 1);
    // Its archive-loaded announcement names its kind.
    CHUDEventLog log({HighwayOwnerEvents::kViewLoaded});
    CEventDataHUDGuitarArchive archive;
    archive.m_szArchiveName.Assign("Standard");
    archive.m_iRole = 0;
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveLoaded), SEventArg::Payload(&archive, 5));
    EXPECT_EQ(log.Count(HighwayOwnerEvents::kViewLoaded), 3u) << "the catcher, guitar and gem owners";
}

TEST_F(GemOwnerTest, VantaNoteSectionsMarkTheirRolesView) {
    EventManager& events = EventManager::Instance();
    events.Post(CEventName(CustomOwnerEvents::kVantaNoteSectionActivated), SEventArg{kEventArgInteger, 0, 1});
    EXPECT_FALSE(View(0).GetVantaSection());
    EXPECT_TRUE(View(1).GetVantaSection()) << "the event's value is the role";
    events.Post(CEventName(CustomOwnerEvents::kVantaNoteSectionActivated), SEventArg{kEventArgInteger, 0, 5});
    EXPECT_FALSE(View(0).GetVantaSection()) << "no role 5";
    events.Post(CEventName(CustomOwnerEvents::kVantaNoteSectionDeactivated), SEventArg{kEventArgInteger, 0, 1});
    EXPECT_FALSE(View(1).GetVantaSection());
    View(0).SetVantaSection(true);
    View(0).Reset();
    EXPECT_FALSE(View(0).GetVantaSection()) << "a reset clears it";
}

TEST_F(GemOwnerTest, RewindsAndVisibleRangeResetsEmptyTheWindow) {
    struct SCase {
        const char* event;
        bool player;
    };
    for (const SCase c : {SCase{CustomOwnerEvents::kCheatRewind, false}, SCase{CustomOwnerEvents::kResetVisibleRange, true}}) {
        At(10.0f);
        ASSERT_EQ(View().GetGemCount(), 2u) << c.event;
        if (c.player) PostPlayer(c.event);
        else EventManager::Instance().Post(CEventName(c.event), EventArgNone);
        EXPECT_EQ(View().GetGemCount(), 0u) << c.event;
        EXPECT_EQ(View().GetFirstGemIndex(), 0u) << c.event;
    }
    // A hidden highway is not rewound.
    At(10.0f);
    View().StartExit(true);
    Frames(1);
    ASSERT_FALSE(View().Fade().IsOnScreen());
    EventManager::Instance().Post(CEventName(CustomOwnerEvents::kCheatRewind), EventArgNone);
    EXPECT_EQ(View().GetGemCount(), 2u);
}

TEST_F(GemOwnerTest, AStreakDropShakesTheHighway) {
    Settings().HighwayShakeAmountMul3 = 0.2f;
    Settings().HighwayNumShakesMul3 = 3;
    Settings().HighwayShakeTimeMul3 = 0.5f;
    CEventDataGuitarPlayerStreak p;
    p.m_pPlayer = Player();
    p.m_uStreak = 3;
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kStreakDropped), SEventArg::Payload(&p, 5));
    EXPECT_TRUE(View().IsShaking());
    Frames(3);
    EXPECT_NE(View().GetOffset()[0], 0.0f) << "the highway moves sideways";
}

// A highway swapped on the loading thread (its unload request deactivates
// the role's views, its load loads them again) while the game thread plays
// frames and its rewinds, visible-range and difficulty resets empty and
// refill the same view's gems: each takes the view in turn, and no pooled
// model is lost or doubled (the thread sanitizer pass runs this).
TEST_F(GemOwnerTest, GameThreadResetsAndAReloadOnTheLoadingThreadTakeTheViewInTurn) {
    constexpr int kRounds = 25;
    std::atomic<bool> done{false};
    std::thread loader([this, &done] {
        for (int i = 0; i < kRounds; ++i) {
            CEventDataHUDGuitarArchive archive;
            archive.m_iRole = 0;
            EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kArchiveUnloadRequested),
                                          SEventArg::Payload(&archive, 5));
            // What the archive's announcement does on the loading thread.
            View().LockedLoad();
        }
        done = true;
    });
    CEventDataPlayer difficulty;
    difficulty.m_iPlayerIndex = Player()->GetPlayerIndex();
    difficulty.m_pPlayer = Player();
    while (!done) {
        At(10.0f);
        hud->Render();
        PostPlayer(CustomOwnerEvents::kResetVisibleRange);
        EventManager::Instance().Post(CEventName(CustomOwnerEvents::kDifficultyChangeReset),
                                      SEventArg::Payload(&difficulty, 5));
        EventManager::Instance().Post(CEventName(CustomOwnerEvents::kCheatRewind), EventArgNone);
    }
    loader.join();
    At(10.0f);
    hud->Render();
    ASSERT_TRUE(View().IsLoaded());
    EXPECT_EQ(View().GetGemCount(), 2u);
    u32 held = 0;
    for (u32 i = 0; i < View().GetGemCount(); ++i) held += View().Gem(i).renderable ? 1u : 0u;
    EXPECT_EQ(held, 2u);
    EXPECT_EQ(View().GetPoolCount() + held, CCustomGuitarHighwayView::kMaxGems);
}
