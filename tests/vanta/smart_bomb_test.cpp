// The smart bomb on a real guitar gameponent's chart: it plays the chords
// on the player's highway, scores them once, and with none in view still
// reports a bomb of nothing.
#include "core/event/event_manager.h"
#include "core/type/type_info.h"
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/types/rules_unit.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Judgement;

// Fires the smart bomb command at a small chart and compares the event it posts, the score it
// gives and the chord and gem states it leaves. SetUp makes one expert guitarist in slot 1;
// MakeBomb creates the command through the type registry and binds it to that player, and View
// sets the song time and the visible stretch. Execute then works on the loaded gameponent, and its
// events come back through OnBomb and OnGuitar. The score state must be attached first, or no bomb
// is reported.
bool Plays(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

class SmartBomb : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        // The event manager outlives a single test, so only the first one to run initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // MakeBomb creates the command by its type name, which needs the gameplay types
        // registered.
        GameplayRegistration::EnsureRegistered();
        Write(CGuitarConfig::kPath, SmallGuitarConfig());
        GameConfig::Create()->SetDefaults();
        // Fixes the base of the expected score, so 300 in the cases below does not hang on the
        // default settings.
        ScoreConfig::Create()->SingleNoteScore = 50;
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        CGuitarGameponent::SetPlayTest(&Plays);
        // Slot 1 holds the only guitarist: guitar role index 0.
        guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        guitarist->Activate();
        guitarist->SetDifficulty(i32(kExpert), true);
        // The delegates hold this fixture's address. TearDown must remove each of them, or a later
        // event would call into a destroyed object.
        EventManager::Instance().Subscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &SmartBomb::OnBomb));
        for (const char* n : {"EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE"})
            EventManager::Instance().Subscribe(n, EventDelegate(this, &SmartBomb::OnGuitar));
    }
    void TearDown() override {
        for (const char* n : {"EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE"})
            EventManager::Instance().Unsubscribe(n, EventDelegate(this, &SmartBomb::OnGuitar));
        EventManager::Instance().Unsubscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &SmartBomb::OnBomb));
        CGuitarGameponent::SetPlayTest(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        ScoreConfig::Destroy();
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }
    // Copies the event into the vector, so the tests can read it after Execute has returned.
    void OnBomb(u32, u32 kind, u32, uptr payload) {
        if (const auto* e = PayloadAs<CEventDataSmartBomb>(kind, payload)) bombs.push_back(*e);
    }
    void OnGuitar(u32, u32 kind, u32, uptr payload) {
        const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
        if (e && e->m_pPlayer == guitarist) ++guitarEvents;
    }
    std::unique_ptr<CTransitionCommand_SmartBomb> MakeBomb(u32 expertMultiplier) {
        // The registry gives a plain IObject. If the cast fails the object is still owned here and
        // is deleted; otherwise the returned unique_ptr takes it over.
        IObject* o = TypeRegistry::Create("CTransitionCommand_SmartBomb");
        auto* bomb = dynamic_cast<CTransitionCommand_SmartBomb*>(o);
        EXPECT_NE(bomb, nullptr);
        if (!bomb) {
            delete o;
            return nullptr;
        }
        // One multiplier for each of five difficulties, with only the expert entry different.
        // Reading the wrong entry would give 2 x 50 x 1 = 100 in place of 300.
        for (u32 d = 0; d < 5; ++d) bomb->m_multiplier.PushBack(d == kExpert ? expertMultiplier : 1u);
        // params, record and args are members of the fixture, so the pointers given to Bind stay
        // valid while the test uses the bomb. Index 1 is the guitarist's slot.
        params.m_iPlayerIndex = 1;
        params.m_pPlayers = players;
        args.m_pParams = &params;
        args.m_pOwner = &record;
        bomb->Bind(&args, SVantaBindArgs::kTag);
        return std::unique_ptr<CTransitionCommand_SmartBomb>(bomb);
    }
    // The HUD's highway of the guitarist ends at far; the song is at now.
    void View(f32 now, f32 far) {
        time->SetTime(now);
        CHUDToGameGameponentData hud;
        hud.players[1].highwayVisible = 1;
        hud.players[1].viewStart = now;
        hud.players[1].viewEnd = far;
        EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CPlayer* guitarist = nullptr;
    CEquipableItemInitParams params;
    CVantaPowerData record;
    SVantaBindArgs args;
    std::vector<CEventDataSmartBomb> bombs;
    int guitarEvents = 0;
};

TEST_F(SmartBomb, ItPlaysTheChordsInViewOnceAndWithNoneInViewBombsNothing) {
    CGuitarGameponent g;
    std::vector<GemRecord> chart = {Gem(kGreen, 1.0f), Gem(kRed, 2.0f), Gem(kYellow, 5.0f)};
    g.LoadChartGems(chart, 0.0f, 100.0f, 0);
    g.PreparePlayers();
    CEventDataSongBegin begin;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    CPlayerStatistics stats(guitarist);
    CGuitarScoreState* score = stats.GetGuitarStatistics();
    ASSERT_NE(score, nullptr);
    // This call is what separates this test from the next one, where the bomb does nothing.
    score->Attach("song");
    auto bomb = MakeBomb(3);
    ASSERT_NE(bomb, nullptr);

    // The cases run in order on the same chart and build on each other: the second plays chords 0
    // and 1, so the third still counts 2 in range but scores 0. In the fourth the view from 2.0 to
    // 5.0 includes its start and excludes its end, which leaves chord 1 alone.
    struct SCase {
        f32 now, far;
        u32 score, chords;
        i32 last;
    } cases[] = {
        {50.0f, 52.0f, 0, 0, -1},    // nothing on the highway
        {0.5f, 2.5f, 300, 2, 1},     // two chords of one gem: 2 x 50 x 1 x 3
        {0.5f, 2.5f, 0, 2, 1},       // the same chords again: already down
        {2.0f, 5.0f, 0, 1, 1},       // the far end is not in view; the chord at now is down
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.now);
        View(c.now, c.far);
        bombs.clear();
        guitarEvents = 0;
        bomb->Execute();
        ASSERT_EQ(bombs.size(), 1u);
        EXPECT_EQ(bombs[0].m_iPlayerIndex, 1);
        // The event names the player by index only; its pointer stays null.
        EXPECT_EQ(bombs[0].m_pPlayer, nullptr);
        EXPECT_EQ(bombs[0].m_uScore, c.score);
        EXPECT_EQ(bombs[0].m_uGemsInRange, c.chords);
        EXPECT_EQ(bombs[0].m_iLastGem, c.last);
        EXPECT_EQ(bombs[0].m_iStartGem, i32(kExpert)) << "the difficulty";
        // Both events come in every case, even with nothing in view or nothing left to score.
        EXPECT_EQ(guitarEvents, 2) << "the local player's failed-reset and hit";
    }
    // The bombed chords are played: their gems down and hit.
    for (i32 chord : {0, 1}) {
        // Table 0 belongs to the guitar role index, not to player slot 1. Every chord here has one
        // gem, so the same number serves as chord and gem index.
        EXPECT_EQ(CGuitarGameponent::GetChordStateTable(0)->GetState(chord), 5u) << chord;
        EXPECT_EQ(CGuitarGameponent::GetGemStateTable(0)->GetState(chord), 2u) << chord;
    }
    EXPECT_NE(CGuitarGameponent::GetChordStateTable(0)->GetState(2), 5u) << "beyond the highway";
}

TEST_F(SmartBomb, WithoutAnAttachedScoreStateNothingIsBombed) {
    CGuitarGameponent g;
    std::vector<GemRecord> chart = {Gem(kGreen, 1.0f)};
    g.LoadChartGems(chart, 0.0f, 100.0f, 0);
    g.PreparePlayers();
    CPlayerStatistics stats(guitarist);
    auto bomb = MakeBomb(1);
    ASSERT_NE(bomb, nullptr);
    // The chord at 1.0 lies within 0.5 to 2.5, so the missing bomb cannot be put down to an empty
    // view.
    View(0.5f, 2.5f);
    bomb->Execute();
    // Not even an event with zero score is posted, unlike the case of an empty highway.
    EXPECT_TRUE(bombs.empty());
    EXPECT_NE(CGuitarGameponent::GetChordStateTable(0)->GetState(0), 5u);
}

}  // namespace
