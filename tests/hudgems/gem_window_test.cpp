// The gem window: which chart gems become instances and when they leave,
// the 80-instance limit in chart order, the highlighter's say, held and
// plain gems' ends, the touch-guitar link that keeps a gem, and resets.
#include "tests/hudgems/hudgems_fixture.h"

#include <algorithm>

namespace {

class GemWindowTest : public GemHighwayTest {
protected:
    // Update and draw pass: instances leave in the draw pass.
    void Step(f32 songTime) {
        At(songTime);
        hud->Render();
    }
};

}  // namespace

TEST_F(GemWindowTest, TheWindowHoldsTheGemsBetweenItsPastAndItsLookAhead) {
    // Speed 1: the window at 10 s is [9.75, 12.5].
    gems.AddLane(0, 5.0f);          // 0 long gone
    gems.AddLane(0, 8.0f, 9.9f);    // 1 held, its end before now
    gems.AddLane(1, 9.0f, 11.0f);   // 2 held through now
    gems.AddLane(1, 9.8f);          // 3 in the past part
    gems.AddLane(2, 10.5f);         // 4
    gems.AddLane(0, 12.4f);         // 5 at the far end
    gems.AddLane(1, 12.6f);         // 6 beyond the look-ahead
    gems.AddLane(2, 13.0f);         // 7
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    EXPECT_EQ(Indices(), (std::vector<u32>{2, 3, 4, 5}));

    // The plain gem leaves once its end is behind the window; the held one
    // as soon as its end has passed the song time, inside the past part.
    Step(10.06f);
    EXPECT_EQ(Indices(), (std::vector<u32>{2, 4, 5})) << "9.8 is behind 9.81";
    Step(11.05f);
    EXPECT_EQ(Indices(), (std::vector<u32>{5, 6, 7})) << "the held gem's end 11 passed, 10.5 left, 12.6 and 13 came in";
    EXPECT_EQ(View().GetFirstGemIndex(), 2u) << "the scan before the draw pass still found gem 2";
    Step(11.05f);
    EXPECT_EQ(View().GetFirstGemIndex(), 5u) << "the next scan starts at the first gem still held";
    EXPECT_EQ(Indices(), (std::vector<u32>{5, 6, 7}));
}

TEST_F(GemWindowTest, TheHighlighterAndTheActivationTimeKeepGemsOff) {
    struct SCase {
        const char* name;
        std::set<u32> hidden, vanta;
        f32 activation;
        std::vector<u32> expected;
    };
    const SCase cases[] = {
        {"all shown", {}, {}, -1e30f, {0, 1, 2, 3}},
        {"a hidden plain gem", {1}, {}, -1e30f, {0, 2, 3}},
        {"a hidden held gem still shows", {3}, {}, -1e30f, {0, 1, 2, 3}},
        {"a plain gem the vanta power took", {}, {2}, -1e30f, {0, 1, 3}},
        {"gems at or before the activation", {}, {}, 10.5f, {2, 3}},
    };
    gems.AddLane(0, 10.0f);
    gems.AddLane(1, 10.5f);
    gems.AddLane(2, 11.0f);
    gems.AddLane(0, 11.5f, 12.0f);
    Start();
    if (HasFatalFailure()) return;
    for (const SCase& c : cases) {
        gems.highlighter.hidden = c.hidden;
        gems.highlighter.vantaGems = c.vanta;
        gems.activation = c.activation;
        View().ResetGems();
        Step(10.0f);
        EXPECT_EQ(Indices(), c.expected) << c.name;
    }
}

TEST_F(GemWindowTest, EightyGemsAreHeldInChartOrderAndLaterOnesComeAsEarlierOnesLeave) {
    // 100 gems 20 ms apart, all inside the window at 10 s.
    for (u32 i = 0; i < 100; ++i) gems.AddLane(i32(i % 3), 10.0f + 0.02f * f32(i));
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 80u);
    for (u32 i = 0; i < 80; ++i) EXPECT_EQ(View().Gem(i).GetIndex(), i);
    EXPECT_EQ(View().GetPoolCount(), 0u) << "each instance drew with one of the 80 pooled models";

    // At 11 s the window starts at 10.75: gems 0-37 leave, 80-99 come in.
    Step(11.0f);
    Step(11.0f);
    ASSERT_EQ(View().GetGemCount(), 62u);
    for (u32 i = 0; i < 62; ++i) EXPECT_EQ(View().Gem(i).GetIndex(), 38 + i);
    EXPECT_EQ(View().GetPoolCount(), 18u) << "models of the dropped gems went back to the pool";
}

TEST_F(GemWindowTest, AGemLinkedToAVisibleGemStaysInTouchGuitarPlay) {
    gems.AddLane(0, 10.0f);  // 0, linked to 1
    gems.AddLane(1, 11.0f);  // 1
    gems.links[0] = 1;
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(Indices(), (std::vector<u32>{0, 1}));
    // At 10.5 gem 0's end is behind the window (10.25).
    gems.touchGuitar = true;
    Step(10.5f);
    EXPECT_EQ(Indices(), (std::vector<u32>{0, 1})) << "kept while its linked gem shows";
    gems.touchGuitar = false;
    Step(10.5f);
    EXPECT_EQ(Indices(), (std::vector<u32>{1})) << "without touch-guitar play the link keeps nothing";
}

// A linked gem takes a link record at its first draw and gives it back when
// it leaves, in guitar play as in touch-guitar play: the records in use are
// always those of the linked gems on screen, so a song with more linked
// gems than records still draws the ties of its last ones.
TEST_F(GemWindowTest, LinkRecordsComeBackAsLinkedGemsLeaveInEveryMode) {
    constexpr u32 kPairs = 60;
    for (u32 k = 0; k < kPairs; ++k) {
        gems.AddLane(0, 10.0f + 0.5f * f32(k));         // 2k, linked to 2k + 1
        gems.AddLane(2, 10.0f + 0.5f * f32(k) + 0.2f);  // 2k + 1
        gems.links[2 * k] = i32(2 * k + 1);
    }
    Start();
    if (HasFatalFailure()) return;
    const struct {
        const char* name;
        bool touch;
    } cases[] = {{"guitar play", false}, {"touch-guitar play", true}};
    for (const auto& c : cases) {
        gems.touchGuitar = c.touch;
        View().ResetGems();
        CGemTrailSet& links = View().Links();
        u32 linkedSeen = 0;
        for (u32 step = 0; step < 4 * (kPairs / 2 + 4); ++step) {
            const f32 t = 9.0f + 0.25f * f32(step);
            Step(t);
            std::set<i32> linkedOnScreen;
            for (u32 i = 0; i < View().GetGemCount(); ++i) {
                const u32 index = View().Gem(i).GetIndex();
                if (index % 2 != 0) continue;
                linkedOnScreen.insert(i32(index));
                linkedSeen = std::max(linkedSeen, index / 2 + 1);
                ASSERT_NE(links.FindRecord(i32(index)), nullptr)
                    << c.name << ": linked gem " << index << " draws its tie at " << t << " s";
            }
            std::set<i32> taken;
            for (u32 r = 0; r < links.GetCount(); ++r)
                if (links.Record(r).gemId != -1) taken.insert(links.Record(r).gemId);
            ASSERT_EQ(taken, linkedOnScreen) << c.name << " at " << t << " s";
        }
        EXPECT_EQ(linkedSeen, kPairs) << c.name << ": every linked gem came by";
    }
}

TEST_F(GemWindowTest, ResetsEmptyTheWindowAndTheOwnerResetsBeforeEachEnter) {
    gems.AddLane(0, 10.0f);
    gems.AddLane(1, 10.2f, 11.0f);
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 2u);
    ASSERT_NE(View().Sustains().FindRecord(1), nullptr) << "the held gem drew its trail";
    View().ResetGems();
    EXPECT_EQ(View().GetGemCount(), 0u);
    EXPECT_EQ(View().GetFirstGemIndex(), 0u);
    EXPECT_EQ(View().GetPoolCount(), 80u) << "every model back in the pool";
    EXPECT_EQ(View().Sustains().FindRecord(1), nullptr) << "trail records fresh";

    // A pause and a resume through the owner: no gem from before survives.
    EventManager& events = EventManager::Instance();
    events.Post(CEventName(HighwayOwnerEvents::kAppearEnter), EventArgNone);
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 2u);
    CPlayer* p = players->GetPlayerForRole(kRoleGuitar, 0);
    CEventDataGuitarPlayer payload;
    payload.m_iPlayerIndex = p->GetPlayerIndex();
    payload.m_pPlayer = p;
    events.Post(CEventName(HighwayOwnerEvents::kGameplayPaused), SEventArg::Payload(&payload, 5));
    ASSERT_EQ(View().Fade().m_iState, CHUDFadeTimer::kFrozen);
    ASSERT_EQ(View().GetGemCount(), 2u);
    events.Post(CEventName(HighwayOwnerEvents::kGameplayUnpaused), SEventArg::Payload(&payload, 5));
    EXPECT_EQ(View().GetGemCount(), 0u) << "the resume emptied the window first";
}

TEST_F(GemWindowTest, ADifficultyChangeRefillsAShownHighwayAtOnce) {
    gems.AddLane(0, 10.0f);
    gems.AddLane(1, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    Step(10.0f);
    ASSERT_EQ(View().GetGemCount(), 2u);
    gems.highlighter.hidden = {1};
    CPlayer* p = players->GetPlayerForRole(kRoleGuitar, 0);
    CEventDataPlayer payload;
    payload.m_iPlayerIndex = p->GetPlayerIndex();
    payload.m_pPlayer = p;
    EventManager::Instance().Post(CEventName(CustomOwnerEvents::kDifficultyChangeReset), SEventArg::Payload(&payload, 5));
    EXPECT_EQ(Indices(), (std::vector<u32>{0})) << "emptied and scanned again in the same frame";

    // A hidden highway is left alone.
    View().StartExit(true);
    Frames(1);
    ASSERT_FALSE(View().Fade().IsOnScreen());
    gems.highlighter.hidden = {};
    EventManager::Instance().Post(CEventName(CustomOwnerEvents::kDifficultyChangeReset), SEventArg::Payload(&payload, 5));
    EXPECT_EQ(Indices(), (std::vector<u32>{0}));
}

// The highway of a difficulty change is the place of the player's player
// index in the guitar role's list; a player without a player index has none,
// whatever its own role index says.
TEST_F(GemWindowTest, ADifficultyChangeFindsItsHighwayByThePlayersIndex) {
    gems.AddLane(0, 10.0f);
    gems.AddLane(1, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    const CPlayer* first = players->GetPlayerForRole(kRoleGuitar, 0);
    ASSERT_NE(first, nullptr);
    const struct {
        const char* name;
        bool playerIndex, roleIndex, refills;
    } cases[] = {
        {"its player index is the first guitarist's", true, false, true},
        {"a guitar role index without a player index", false, true, false},
    };
    for (const auto& c : cases) {
        gems.highlighter.hidden = {};
        View().ResetGems();
        Step(10.0f);
        ASSERT_EQ(View().GetGemCount(), 2u) << c.name;
        gems.highlighter.hidden = {1};
        CPlayer player(false);
        if (c.playerIndex)
            player.AddComponent(PlayerHeap::New<CPlayerDataPlayerIndex>(&player, first->GetPlayerIndex()));
        if (c.roleIndex) {
            auto* roles = PlayerHeap::New<CPlayerDataRoles>(&player, 1u << kRoleGuitar);
            roles->SetRoleIndex(kRoleGuitar, 0);
            player.AddComponent(roles);
        }
        CEventDataPlayer payload;
        payload.m_iPlayerIndex = -1;
        payload.m_pPlayer = &player;
        EventManager::Instance().Post(CEventName(CustomOwnerEvents::kDifficultyChangeReset),
                                      SEventArg::Payload(&payload, 5));
        const std::vector<u32> expected = c.refills ? std::vector<u32>{0} : std::vector<u32>{0, 1};
        EXPECT_EQ(Indices(), expected) << c.name;
    }
}

// A gem the highlighter hid shows once let go, in its place among the gems
// already shown: none of them, nor any of their models, is lost for it.
TEST_F(GemWindowTest, AGemShownLateTakesItsPlaceAmongTheShownOnes) {
    gems.AddLane(0, 10.0f);
    gems.AddLane(1, 10.5f);
    gems.AddLane(2, 11.0f);
    gems.AddLane(0, 11.5f);
    Start();
    if (HasFatalFailure()) return;
    gems.highlighter.hidden = {1};
    Step(10.0f);
    ASSERT_EQ(Indices(), (std::vector<u32>{0, 2, 3}));
    gems.highlighter.hidden.clear();
    Step(10.0f);
    EXPECT_EQ(Indices(), (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(View().GetPoolCount(), 80u - 4u) << "each of the 80 models is a shown gem's or back in the pool";
}
