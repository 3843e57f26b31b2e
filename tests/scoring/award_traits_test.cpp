/*
 * Drives the award traits one frame at a time against the fixture's song state and counts the
 * events they post. A test makes a trait with Trait, begins a song, changes the streak or the song
 * record, calls Update and asks the recorder for the events under a name. The trait has to exist
 * before BeginSong, because the song's begin sets its awarded mark. Trait, test and fixture share
 * one context, so a value written there is what the next Update reads.
 */
#include "game/rules/score/award_traits.h"
#include "scoring_fixture.h"

namespace {

class Awards : public ScoringTest {
protected:
    // The trait is handed back bound and entered, and the caller owns it. Letting the pointer go
    // also ends its event subscriptions.
    template <class T>
    std::unique_ptr<T> Trait() {
        auto t = std::make_unique<T>();
        t->BindContext(&context);
        t->Enter();
        return t;
    }
    // Made once the event manager is up.
    void SetUp() override {
        ScoringTest::SetUp();
        recorder = std::make_unique<CPostRecorder>(std::vector<std::string>{
            "EVENT_AWARDED_HOT_START", "EVENT_AWARDED_STRONG_FINISH", "EVENT_STATS_FULLCOMBO",
            "EVENT_POPUP_MESSAGE_REQUESTED"});
    }
    void TearDown() override {
        // Released in the reverse order of SetUp, before the base takes down what the recorder was
        // built on.
        recorder.reset();
        ScoringTest::TearDown();
    }
    std::unique_ptr<CPostRecorder> recorder;
    CPostRecorder& posted() { return *recorder; }
};

TEST_F(Awards, HotStartOnTheFrameTheThirtiethChordCompletesTheStreak) {
    auto hot = Trait<CTraitHotStart>();
    BeginSong();
    // Chords count from 0, so the thirtieth is chord 29. The streak is raised before Update, which
    // therefore sees a streak of 30 on that very frame and not one frame later.
    for (i32 chord = 0; chord < 30; ++chord) {
        state->IncrementStreak();
        context.lastChord = chord;
        hot->Update(0.016f);
        EXPECT_EQ(posted().Named("EVENT_AWARDED_HOT_START").size(), chord == 29 ? 1u : 0u) << chord;
    }
    const auto popups = posted().Named("EVENT_POPUP_MESSAGE_REQUESTED");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "STR_AWARD_HOT_START");
    EXPECT_EQ(popups[0].popupType, 6u);
    EXPECT_EQ(posted().Named("EVENT_AWARDED_HOT_START")[0].index, 0);
    // Streak and chord still meet the condition here, so a second event could be held back only by
    // the awarded mark.
    hot->Update(0.016f);
    EXPECT_EQ(posted().Named("EVENT_AWARDED_HOT_START").size(), 1u) << "once per song";
}

TEST_F(Awards, TheAwardIsPostedButItsPopupOnlyWhileTheHUDDrawsTheHighway) {
    struct SCase {
        const char* name;
        bool drawn;
        bool hud;
    };
    for (const SCase c : {SCase{"drawn", true, true}, SCase{"not drawn", false, true}, SCase{"no HUD", true, false}}) {
        SCOPED_TRACE(c.name);
        posted().Clear();
        if (!c.drawn) slots.Free();
        if (!c.hud) CGameTransitions::SetPopups(nullptr);
        auto hot = Trait<CTraitHotStart>();
        BeginSong();
        for (i32 chord = 0; chord < 30; ++chord) {
            state->IncrementStreak();
            context.lastChord = chord;
            hot->Update(0.016f);
        }
        EXPECT_EQ(posted().Named("EVENT_AWARDED_HOT_START").size(), 1u);
        const auto shown = posted().Named("EVENT_POPUP_MESSAGE_REQUESTED");
        // The condition groups as (drawn and hud) ? 1 : 0. The award itself is expected in all
        // three cases, the popup in the first alone.
        ASSERT_EQ(shown.size(), c.drawn && c.hud ? 1u : 0u);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].player, player);
            EXPECT_EQ(shown[0].popupSlot, 0);
            EXPECT_EQ(shown[0].text, "");
        }
        // The cases share the fixture, so each puts back what it took: the slot, the popups and
        // the streak. With a streak of 30 left over, the next case would not start its count from
        // nothing.
        hot->Exit();
        slots.m_aiSlots[0] = 0;
        CGameTransitions::SetPopups(&popups);
        state->OnStreakDropped();
    }
}

TEST_F(Awards, AMissBeforeTheThirtiethChordLosesTheHotStart) {
    auto hot = Trait<CTraitHotStart>();
    BeginSong();
    // The drop at chord 5 leaves a streak of 24 at chord 29. By chord 35 it is 30 again and still
    // earns nothing, so the streak must run unbroken from the first chord.
    for (i32 chord = 0; chord < 40; ++chord) {
        if (chord == 5)
            state->OnStreakDropped();
        else
            state->IncrementStreak();
        context.lastChord = chord;
        hot->Update(0.016f);
    }
    EXPECT_TRUE(posted().Named("EVENT_AWARDED_HOT_START").empty());
}

bool Tutorial(const char* name) { return std::string(name) == "TUT0001"; }

TEST_F(Awards, TutorialTracksGiveNoAwardsOutsideTheChannel) {
    ScoreRules::SetTutorialQuery(&Tutorial);
    auto hot = Trait<CTraitHotStart>();
    auto combo = Trait<CTraitFullCombo>();
    BeginSong("TUT0001");
    // The begin alone sets the mark, before any Update: a trait that counts as awarded has nothing
    // left to give in this song.
    EXPECT_EQ(hot->m_bAwarded, 1);
    EXPECT_EQ(combo->m_bAwarded, 1);
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CurrentGameType = &channel;
    BeginSong("TUT0001");
    EXPECT_EQ(hot->m_bAwarded, 0) << "the channel does not consult the mark";
    // The global points at a local of this test and must be cleared before that local goes out of
    // scope.
    CurrentGameType = nullptr;
    ScoreRules::SetTutorialQuery(nullptr);
}

TEST_F(Awards, StrongFinishOnlyAfterTheLastGemAndOnlyWithTheStreak) {
    auto finish = Trait<CTraitStrongFinish>();
    BeginSong();
    context.gemCount = 100;
    context.lastGemTime = 60.0f;
    context.lastGemDifficulty = 4;
    for (u32 i = 0; i < 19; ++i) state->IncrementStreak();
    clock->SetTime(60.1f);  // inside the gem's window and the frame after it
    finish->Update(0.016f);
    // Now the last gem is past, but the streak is one short. The trait must stay open, since the
    // twentieth hit below earns the award at this same clock time.
    clock->SetTime(60.2f);
    finish->Update(0.016f);
    EXPECT_TRUE(posted().Named("EVENT_AWARDED_STRONG_FINISH").empty()) << "a streak of 19 of 20";
    EXPECT_EQ(finish->m_bAwarded, 0) << "tested again every frame";
    state->IncrementStreak();
    finish->Update(0.016f);
    ASSERT_EQ(posted().Named("EVENT_AWARDED_STRONG_FINISH").size(), 1u);
    EXPECT_EQ(posted().Named("EVENT_POPUP_MESSAGE_REQUESTED")[0].popupType, 7u);
}

TEST_F(Awards, FullComboNeedsHitsNoMissesAndTheGuitarFlags) {
    auto combo = Trait<CTraitFullCombo>();
    // The first row is the one that earns the award. The others each change a single value of it,
    // so a failing row names the condition that was not honoured.
    const struct {
        u32 hit, missed;
        u8 flags[3];
        u32 broken;
        bool awarded;
    } cases[] = {{10, 0, {0, 1, 1}, 0, true},  {0, 0, {0, 1, 1}, 0, false}, {10, 1, {0, 1, 1}, 0, false},
                 {10, 0, {1, 1, 1}, 0, false}, {10, 0, {0, 0, 1}, 0, false}, {10, 0, {0, 1, 1}, 1, false}};
    for (const auto& c : cases) {
        posted().Clear();
        stats->Reset();
        BeginSong();
        // The figures are set after BeginSong, so they belong to the song that Update then judges.
        state->Record().SetNotesHit(c.hit);
        state->Record().SetNotesMissed(c.missed);
        for (u32 i = 0; i < 3; ++i) state->m_abGuitarFlags[i] = c.flags[i];
        state->m_uBrokenInPlay = c.broken;
        combo->Update(0.016f);
        EXPECT_EQ(posted().Named("EVENT_STATS_FULLCOMBO").size(), c.awarded ? 1u : 0u) << c.hit << " " << c.missed;
        EndSong();
    }
}

TEST_F(Awards, FullComboDisabledSuppressesItUntilTheNextSong) {
    auto combo = Trait<CTraitFullCombo>();
    BeginSong();
    state->Record().SetNotesHit(10);
    // With ten hits, no misses and these two flags the combo would be awarded, which leaves the
    // posted event as the sole reason for the silence.
    state->m_abGuitarFlags[1] = state->m_abGuitarFlags[2] = 1;
    Post("EVENT_FULL_COMBO_DISABLED");
    combo->Update(0.016f);
    EXPECT_TRUE(posted().Named("EVENT_STATS_FULLCOMBO").empty());
    EndSong();
    BeginSong();
    state->Record().SetNotesHit(10);
    state->m_abGuitarFlags[1] = state->m_abGuitarFlags[2] = 1;
    combo->Update(0.016f);
    EXPECT_EQ(posted().Named("EVENT_STATS_FULLCOMBO").size(), 1u);
    // No expectation follows the last post. A handler still subscribed would run on a destroyed
    // object.
    combo.reset();
    Post("EVENT_FULL_COMBO_DISABLED");  // a destroyed trait is no longer subscribed
}

}  // namespace
