// What the gem highways read of a running guitar part through the
// composition root: the gem a touch gem is linked to from the gem stream,
// the game type's personal best, and the vanta-power collect window and the
// trail input from the role's judgement record; the vanta power's active
// look from the HUD's vanta-power view.
#include "app/hud_gems.h"
#include "game/config/touch_play.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "hud/highway/custom_guitar_highway_view.h"
#include "hud/highway/highway_gem.h"
#include "hud/views/hud_views.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr u32 kExpertBits = 4u << 11;
constexpr u32 kTouchLane0 = 562;  // the first touch lane at Expert

GemRecord Gem(u32 flags, f32 time) {
    GemRecord g;
    g.m_uFlags = kTouchLane0 | kExpertBits | flags;
    g.m_fTime = g.m_fEnd = time;
    return g;
}

class AppHUDGemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        players = CGamePlayers::Create();
        p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        ASSERT_NE(p, nullptr);
        p->Activate();
        p->SetDifficulty(4, true);
        guitar = std::make_unique<CGuitarGameponent>();
        AppHUDGems::Install();
    }
    void TearDown() override {
        AppHUDGems::Uninstall();
        guitar.reset();
        CGamePlayers::Destroy();
    }
    // A touch chart whose links the stream builds at the song's start.
    void Begin(const std::vector<GemRecord>& chart) {
        guitar->LoadChartGems(chart, 0.0f, 100.0f, 0);
        guitar->PreparePlayers();
        pointers.clear();
        stored = chart;
        for (u32 i = 0; i < stored.size(); ++i) {
            stored[i].m_uId = i;
            pointers.push_back(&stored[i]);
        }
        const i32 slots[2] = {0, -1};
        guitar->GetStream().BeginSong(SGemArray{pointers.data(), u32(pointers.size())}, 1, slots, true);
    }
    static IHUDCustomGems& Gems() { return IHUDCustomGems::Get(); }

    CGamePlayers* players = nullptr;
    CPlayer* p = nullptr;
    std::unique_ptr<CGuitarGameponent> guitar;
    std::vector<GemRecord> stored;
    std::vector<const GemRecord*> pointers;
};

}  // namespace

TEST_F(AppHUDGemsTest, ALinkedGemIsItsPartnerInTheStream) {
    // Gem 0 leads (kind 1, one gem on) to gem 2: gem 1 is a swipe (count 0,
    // kind 2) and is not counted. Gem 3 stands alone.
    Begin({Gem(1u << 15 | 1u << 29, 1.0f), Gem(2u << 15, 1.5f), Gem(0, 2.0f), Gem(0, 3.0f)});
    const struct {
        i32 role;
        u32 gem;
        i32 linked;
    } cases[] = {
        {0, 0, 2},    // the partner
        {0, 2, -1},   // the end of a tie leads nowhere
        {0, 1, -1},   // a swipe is no tie
        {0, 3, -1},   // no entry
        {0, 99, -1},  // past the chart
        {1, 0, -1},   // no player for the role
        {-1, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Gems().FindLinkedGem(c.role, c.gem), c.linked) << c.role << " " << c.gem;
    // Another difficulty's links are not this player's.
    p->SetDifficulty(3, true);
    EXPECT_EQ(Gems().FindLinkedGem(0, 0), -1);
}

TEST_F(AppHUDGemsTest, AGemsDifficultyIsTheOneInForceAtItsTime) {
    // Expert now, Hard from 5 s on by the player's schedule: the gems up
    // the highway past 5 s are Hard's before the switch applies.
    p->ScheduleDifficulty(3, 5.0f, true);
    const struct {
        i32 role;
        u32 difficulty;
        f32 time;
        bool inForce;
    } cases[] = {
        {0, 4, 1.0f, true},  {0, 3, 1.0f, false}, {0, 3, 5.0f, true},
        {0, 4, 6.0f, false}, {0, 3, 6.0f, true},  {1, 4, 1.0f, false},  // no player for the role
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gems().IsDifficultyInForce(c.role, c.difficulty, c.time), c.inForce)
            << c.role << " " << c.difficulty << " " << c.time;
    p->SetDifficulty(2, true);
    EXPECT_TRUE(Gems().IsDifficultyInForce(0, 2, 6.0f)) << "a set difficulty clears the schedule";
    EXPECT_FALSE(Gems().IsDifficultyInForce(0, 3, 6.0f));
}

TEST_F(AppHUDGemsTest, TheActivationTimeIsThePlayersAndTheGameTimeTheRecordsFirst) {
    p->SetActivationTime(2.5f);
    EXPECT_EQ(Gems().GetActivationTime(0), 2.5f);
    EXPECT_EQ(Gems().GetActivationTime(1), CCustomGuitarHighwayView::kNoTime) << "no player: no gem is kept off";
    EXPECT_EQ(Gems().GetGameTimeWithOffset(), 0.0f) << "no game-time record";
    CGameTimeRecord* clock = CreateGameTimeRecord();
    ASSERT_NE(clock, nullptr);
    clock->SetTime(7.25f);
    EXPECT_FLOAT_EQ(Gems().GetGameTimeWithOffset(), ::GetGameTimeWithOffset(clock, 0));
    EXPECT_FLOAT_EQ(Gems().GetGameTimeWithOffset(), 7.25f + GetGameTimeOffset(clock, 0));
    DestroyGameTimeRecord();
}

TEST_F(AppHUDGemsTest, TheCollectWindowAndTheTrailInputComeFromTheRolesRecord) {
    Begin({Gem(0, 1.0f)});
    f32 window[3] = {};
    f32 value = -1.0f;
    u32 flags[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(Gems().GetCollectWindow(1, window)) << "no record bound for the second role";
    EXPECT_FALSE(Gems().GetTrailInput(1, value, flags));
    EXPECT_EQ(value, -1.0f);

    CGuitaristData* r = CGuitarGameponent::GetPlayContext(0)->GetRecord();
    ASSERT_NE(r, nullptr);
    r->m_afSectionWindow[0] = 10.0f, r->m_afSectionWindow[1] = 20.0f, r->m_fChargedAt = 15.0f;
    ASSERT_TRUE(Gems().GetCollectWindow(0, window));
    EXPECT_EQ(window[0], 10.0f);
    EXPECT_EQ(window[1], 20.0f);
    EXPECT_EQ(window[2], 15.0f) << "the collect limit";

    r->m_fWhammyOutput = 0.5f;
    r->m_auHeldCopy[1] = r->m_auHeldCopy[5] = r->m_auHeldCopy[9] = 1;
    r->m_uSustainHeld = 1;
    // A touch lane is one of the play rules' lanes; a guitar lane holds an
    // up and a down gem, played on its column's two buttons (lane 1: the
    // first row's 1 and the second row's 4; lane 2: 2 and 5; lane 4, of ids
    // 13 and 14: 8 and 9).
    struct SCase {
        bool touch;
        u32 held[5];
    };
    const bool touchBefore = TouchPlay::IsActive();
    for (const SCase& c : {SCase{true, {0, 1, 0, 0, 0}}, SCase{false, {0, 1, 1, 0, 1}}}) {
        TouchPlay::SetActive(c.touch);
        ASSERT_TRUE(Gems().GetTrailInput(0, value, flags));
        EXPECT_EQ(value, 0.5f);
        for (u32 k = 0; k < 5; ++k) EXPECT_EQ(flags[k], c.held[k]) << k << " touch " << c.touch;
    }
    // Lanes down without a sustain in hand do not count.
    r->m_uSustainHeld = 0;
    ASSERT_TRUE(Gems().GetTrailInput(0, value, flags));
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(flags[k], 0u) << k;
    TouchPlay::SetActive(touchBefore);
}

TEST_F(AppHUDGemsTest, ThePersonalBestGemIsTheFirstGemOfTheGameTypesRecord) {
    EXPECT_EQ(Gems().GetPersonalBestGem(0), -1) << "no game type";
    CGameType_Base type;
    CGameType_Base* before = CurrentGameType;
    CurrentGameType = &type;
    EXPECT_EQ(Gems().GetPersonalBestGem(0), -1) << "no record";
    SChordRecord best;
    best.m_uFirst = 7;
    best.m_auOffsets[0] = 1;
    type.SetPersonalBest(0, &best);
    EXPECT_EQ(Gems().GetPersonalBestGem(0), 7);
    EXPECT_EQ(Gems().GetPersonalBestGem(1), -1) << "the other role has none";
    type.SetPersonalBest(5, &best);
    EXPECT_EQ(type.GetPersonalBest(5), nullptr) << "no such role";
    type.SetPersonalBest(0, nullptr);
    EXPECT_EQ(Gems().GetPersonalBestGem(0), -1);
    CurrentGameType = before;
}

namespace {

class AppHUDGemsVantaTest : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        AddGuitarist(0);
        AddGuitarist(1);
        AppHUDGems::Install();
    }
    void TearDown() override {
        delete hud;
        AppHUDGems::Uninstall();
        HUDContentTest::TearDown();
    }
    static bool Active(u32 role) {
        const IGemHighlighter* h = IHUDCustomGems::Get().GetHighlighter(i32(role));
        return h && h->IsVantaPowerActive(3);
    }
    static void Power(const char* event, i32 guitarIndex) {
        CEventDataGuitarPlayer e;
        e.m_iGuitarIndex = guitarIndex;
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&e, 5));
    }
    CHUDSystem* hud = nullptr;
};

}  // namespace

TEST_F(AppHUDGemsVantaTest, AGemLooksActiveWhileItsRolesPowerRuns) {
    EXPECT_FALSE(Active(0)) << "no HUD";
    hud = CHUDSystem::Create();
    hud->Initialise();
    CHUDVantaPowerView* view = hud->GetViewAs<CHUDVantaPowerView>(HUD_VIEW_VANTA_POWER);
    ASSERT_NE(view, nullptr);
    view->Activate();
    const struct {
        const char* event;
        i32 guitarIndex;
        bool role0, role1;
    } steps[] = {
        {"EVENT_VANTAPOWER_ACTIVATED", 0, true, false},
        {"EVENT_VANTAPOWER_ACTIVATED", 1, true, true},
        {"EVENT_VANTAPOWER_DEACTIVATED", 0, false, true},
        {"EVENT_VANTAPOWER_ACTIVATED", 5, false, true},  // no such role
        {"EVENT_VANTAPOWER_UNREADY", 1, false, false},
    };
    for (const auto& s : steps) {
        Power(s.event, s.guitarIndex);
        EXPECT_EQ(Active(0), s.role0) << s.event << " " << s.guitarIndex;
        EXPECT_EQ(Active(1), s.role1) << s.event << " " << s.guitarIndex;
    }

    // The highway's gem instance takes the answer into its flags.
    GemRecord gem;
    gem.m_uFlags = 59u | 4u << 11;
    gem.m_fTime = gem.m_fEnd = 1.0f;
    CHighwayGemInstance g;
    const IGemHighlighter* role0 = IHUDCustomGems::Get().GetHighlighter(0);
    CHighwayGemInstance::Set(g, gem, 3, role0, 0.0f, false, false, 0);
    EXPECT_EQ(g.flags & CHighwayGemInstance::kVantaPowerActive, 0u);
    Power("EVENT_VANTAPOWER_ACTIVATED", 0);
    CHighwayGemInstance::Refresh(g, gem, role0, 0.0f, false);
    EXPECT_NE(g.flags & CHighwayGemInstance::kVantaPowerActive, 0u);
    view->Reset();
    EXPECT_FALSE(Active(0)) << "a reset HUD holds no running power";
    view->Deactivate();
}
