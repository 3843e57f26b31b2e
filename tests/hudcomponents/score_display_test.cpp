// The guitar score display over the shipped HUD movie: the clips' bind
// order, the score text, the multiplier's calls, the ring, the note-streak
// meter, showing and hiding the players' parts.
#include "game/track/section_markers.h"
#include "tests/hudcomponents/components_fixture.h"

#include <climits>

namespace {

using Strings = std::vector<std::string>;

TEST(GuitarScoreText, ThousandsAreSeparatedAndTheSignStandsApart) {
    struct Case {
        i32 score;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {INT_MAX, "2,147,483,647"},
        {-5, "-5"},
        {-123, "-123"},  // not "-,123"
        {-1234, "-1,234"},
        {-123456, "-123,456"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases) {
        // The longest text is that of INT_MIN, 14 characters and the terminator, which fits in 16.
        // INT_MIN is also the one score whose negation does not fit an i32, so the sign cannot be
        // split off by a plain negation.
        char text[16];
        GuitarScoreText::Format(c.score, text);
        EXPECT_STREQ(text, c.text) << c.score;
    }
}

class ScoreDisplay : public HUDComponentsTest {};

// The ranking's answers from each player's score state, as the scoring link
// gives them in the game.
class CScoreStateRanking final : public IRoleStatistics {
public:
    // Only the score is filled in, and the second argument is ignored. A player without statistics
    // gives false and leaves the output untouched.
    bool Get(const CPlayer& player, u32, SRoleStatistics& out) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(&player);
        if (!stats) return false;
        out.score = stats->GetGuitarStatistics()->Record().GetScore();
        return true;
    }
};

}  // namespace

TEST_F(ScoreDisplay, ActivationShowsTheClipsWithEveryPartHidden) {
    hud->Activate();
    // The journal is attached and cleared after the first activation, so the list below holds the
    // calls of the second one alone.
    Movie()->SetJournal(m_journal.Get());
    Journal().Clear();
    Score().GetWidget().Activate();  // binds anew, as every activation does
    // Three clips are shown first. Then each part number is hidden three times before the next
    // number comes, which makes 3 + 3 x 3 = 12 calls in this exact order.
    const Strings expected = {"showHUDDY()", "showHUDDY()", "showHUDDY()",
                              "hideHUD(Int 0)", "hideHUD(Int 0)", "hideHUD(Int 0)",
                              "hideHUD(Int 1)", "hideHUD(Int 1)", "hideHUD(Int 1)",
                              "hideHUD(Int 2)", "hideHUD(Int 2)", "hideHUD(Int 2)"};
    EXPECT_EQ(Journal().Calls(), expected);
    EXPECT_TRUE(Read("_root.myGuitarSinglePlayer.visible").GetBool());
    EXPECT_FALSE(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.visible").GetBool());
    EXPECT_FALSE(Score().GetWidget().IsReady()) << "no layout before the players are set";
}

TEST_F(ScoreDisplay, TheRulesScoreReachesTheTextOnceAndOnlyOnChange) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    CGuitarScoreWidget& w = Score().GetWidget();
    ASSERT_EQ(w.GetLayout(), CGuitarScoreWidget::kLayoutSingle);
    ASSERT_TRUE(Score().IsShownForPlay());
    EXPECT_TRUE(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.visible").GetBool());

    Scoring(p).SetMultiplier(2);
    Scoring(p).AddScore(617);  // 2 x 617
    Journal().Clear();
    // Four frames are more than one refresh, so the counts of exactly 1 below prove that an
    // unchanged score is not sent again, not just that it arrived.
    Frames(4);
    EXPECT_EQ(ReadText("_root.myGuitarSinglePlayer.m_SinglePlayer.m_scoreValue.myTextTF.text"), "1,234");
    EXPECT_EQ(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.m_currentScore").GetNumeric(), 1234.0);
    EXPECT_EQ(Journal().Count("set member text = String \"1,234\""), 1u);
    EXPECT_EQ(Journal().Count("set member m_currentScore = Int 1234"), 1u);
    EXPECT_EQ(Journal().CallsOf({"updateMultiplier"}), Strings{"updateMultiplier(UInt 2)"});

    Journal().Clear();
    Frames(6);
    EXPECT_TRUE(Journal().lines.empty()) << "nothing changed, nothing sent: " << Journal().lines.front();
    // The score of the frame after a change is not sent again either.
    EXPECT_EQ(w.UpdateScore(1234, 0), false);
}

// The meter keeps the score as a float for display: at i32's top that is
// 2^31, which no i32 holds; the text shows the top.
TEST_F(ScoreDisplay, AScoreAtI32sTopShowsAsItsTop) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    const struct {
        i32 score;
        const char* text;
    } cases[] = {{1234567, "1,234,567"}, {INT32_MAX, "2,147,483,647"}};
    // A float holds every whole number up to 2^24, so 1234567 comes through exactly. INT32_MAX
    // rounds up to 2147483648 and has to be brought back into range before it is formatted.
    for (const auto& c : cases) {
        Scoring(p).Record().SetScore(c.score);
        Frames(2);
        EXPECT_EQ(ReadText("_root.myGuitarSinglePlayer.m_SinglePlayer.m_scoreValue.myTextTF.text"), c.text);
    }
}

TEST_F(ScoreDisplay, MultiplierChangesCallTheMovieByTheirPendingFlags) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    CGuitarScoreWidget& w = Score().GetWidget();
    ASSERT_TRUE(w.IsReady());
    // A drop calls failMultiplier and outranks a reset when both are pending, as in 4 to 2. The
    // new value is sent by updateMultiplier unless it is 1, so 3 to 1 with a reset gives
    // resetMultiplier alone. Equal values call nothing but still clear both flags.
    struct Case {
        u32 from, to;
        bool reset, dropped;
        bool changed;
        Strings calls;
    } cases[] = {
        {1, 1, true, true, false, {}},
        {3, 1, true, false, true, {"resetMultiplier()"}},
        {1, 4, false, true, true, {"failMultiplier()", "updateMultiplier(UInt 4)"}},
        {2, 3, false, false, true, {"updateMultiplier(UInt 3)"}},
        {4, 2, true, true, true, {"failMultiplier()", "updateMultiplier(UInt 2)"}},
    };
    for (const Case& c : cases) {
        // This first call only sets the value to change from. The flags have to be raised after
        // it, because a change of multiplier uses them up, and the journal is cleared so that its
        // calls are not counted.
        w.UpdateMultiplier(c.from, 0);
        CGuitarScoreWidget::SBlock& b = w.GetBlock(0);
        b.multiplierResetPending = c.reset;
        b.streakDroppedPending = c.dropped;
        Journal().Clear();
        EXPECT_EQ(w.UpdateMultiplier(c.to, 0), c.changed) << c.from << " to " << c.to;
        // An entry may carry the call's result after an arrow. Cutting there leaves the name and
        // arguments to compare, and an entry without an arrow stays whole.
        Strings calls;
        for (const std::string& s : Journal().CallsOf({"resetMultiplier", "failMultiplier", "updateMultiplier"}))
            calls.push_back(s.substr(0, s.find(" ->")));
        EXPECT_EQ(calls, c.calls) << c.from << " to " << c.to;
        EXPECT_EQ(b.multiplierResetPending, 0) << "a change or an equal value clears the reset flag";
        if (c.dropped || !c.changed) {
            EXPECT_EQ(b.streakDroppedPending, 0);
        }
    }
}

TEST_F(ScoreDisplay, TheStatsResetAndTheStreakDropSetThePendingFlags) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Scoring(p).SetMultiplier(3);
    Frames(2);
    Journal().Clear();
    Scoring(p).OnStreakDropped();  // posts the significant drop when the streak mattered
    CEventDataGuitarPlayerStreak dropped;
    dropped.m_pPlayer = p;
    dropped.m_iPlayerIndex = p->GetPlayerIndex();
    PostPayload("EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED", dropped);
    // The flag is read before any frame runs, since the multiplier change that follows consumes
    // it.
    ASSERT_EQ(Score().GetWidget().GetBlock(0).streakDroppedPending, 1);
    Scoring(p).SetMultiplier(1);
    Frames(2);
    Strings calls;
    for (const std::string& s : Journal().CallsOf({"resetMultiplier", "failMultiplier", "updateMultiplier"}))
        calls.push_back(s.substr(0, s.find(" ->")));
    // The multiplier falls from 3 to 1 with a drop pending, so the failure is the only call: the
    // value 1 is not sent separately.
    EXPECT_EQ(calls, Strings{"failMultiplier()"});
}

TEST_F(ScoreDisplay, TheRingIsHotFromMultiplierFourAndOnlyToldOfChanges) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    struct Case {
        u32 multiplier;
        const char* hot;
    } cases[] = {{2, "Boolean false"}, {3, "Boolean false"}, {4, "Boolean true"}, {6, "Boolean true"}};
    for (const Case& c : cases) {
        Scoring(p).SetMultiplier(c.multiplier);
        Journal().Clear();
        Frames(2);
        // The name is matched whole: updateMultiplier goes out for the same change and is not
        // counted here, so one entry means one call to the ring.
        const Strings ring = Journal().CallsOf({"update"});
        ASSERT_EQ(ring.size(), 1u) << c.multiplier;
        // The hot flag comes right after the multiplier in the arguments, so 3 must read UInt 3,
        // Boolean false and 4 must read UInt 4, Boolean true.
        EXPECT_NE(ring[0].find("UInt " + std::to_string(c.multiplier) + ", " + c.hot), std::string::npos) << ring[0];
        Journal().Clear();
        Frames(2);
        EXPECT_TRUE(Journal().CallsOf({"update"}).empty()) << "the same fill and multiplier are not sent again";
    }
}

TEST_F(ScoreDisplay, TheNoteStreakMeterFollowsTheStreakAndItsFill) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    for (u32 i = 0; i < 4; ++i) Scoring(p).IncrementStreak();
    Frames(2);
    EXPECT_EQ(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.segment").GetNumeric(), 3.0);
    EXPECT_EQ(ReadText("_root.myGuitarSinglePlayer.m_SinglePlayer.streakText.text"), "4");
    CGuitarScoreWidget& w = Score().GetWidget();
    // Segments count from 0, so a streak of 4 is segment 3 and fills (3 + 1) / 10 = 0.4. The
    // direct calls below follow the same sum: segment 4 gives 5 / 10 = 0.5, and segment -1 gives 0
    // / 10 = 0.
    EXPECT_FLOAT_EQ(f32(w.GetBlock(0).noteStreakFill.GetNumeric()), 0.4f);
    // Cells below the current one lit, the current one brightest.
    EXPECT_EQ(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.noteCells.2.color").GetNumeric(), f64(0x808080));
    EXPECT_EQ(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.noteCells.3.color").GetNumeric(), f64(0xFFFFFF));
    EXPECT_EQ(Read("_root.myGuitarSinglePlayer.m_SinglePlayer.noteCells.4.color").GetNumeric(), f64(0x202020));
    // A limit of 0 counts as 10; segment -1 fills nothing.
    EXPECT_TRUE(w.UpdateNoteStreak(4, 0, 0));
    EXPECT_FLOAT_EQ(f32(w.GetBlock(0).noteStreakFill.GetNumeric()), 0.5f);
    EXPECT_TRUE(w.UpdateNoteStreak(-1, 10, 0));
    EXPECT_FLOAT_EQ(f32(w.GetBlock(0).noteStreakFill.GetNumeric()), 0.0f);
    EXPECT_FALSE(w.UpdateNoteStreak(-1, 10, 0)) << "unchanged";
}

TEST_F(ScoreDisplay, WithoutScoreTheNoteStreakAndTheScoreAreNeverSent) {
    // The answer has to be in place before the player comes on screen, because it leads to the
    // layout without score that is asserted below.
    GuitarScoreHooks::SetStartupTrackQuery([] { return true; });
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    CGuitarScoreWidget& w = Score().GetWidget();
    ASSERT_EQ(w.GetLayout(), CGuitarScoreWidget::kLayoutNoScore);
    EXPECT_TRUE(w.IsReady());
    Journal().Clear();
    // In this layout each of these four returns false although its value is new. The journal then
    // holds the streak call alone, which shows that nothing was sent behind a false result.
    EXPECT_FALSE(w.UpdateNoteStreak(3, 10, 0));
    EXPECT_FALSE(w.UpdateScore(500, 0));
    EXPECT_FALSE(w.UpdateMultiplier(3, 0));
    EXPECT_FALSE(w.UpdateStars(2, 0));
    EXPECT_TRUE(w.UpdateStreak(7, 0)) << "the streak still shows";
    EXPECT_EQ(Journal().Calls(), Strings{"updateStreak(Int 7, Boolean false)"});
    EXPECT_EQ(ReadText("_root.myGuitarNoScorePlayer.m_SinglePlayer.streakText.text"), "7");
}

TEST_F(ScoreDisplay, TwoPlayersShowTheirPartsAndHideBothBeforeTheCountGoes) {
    CScoreStateRanking ranking;
    // The installed object is a local of this test, so the pointer is taken out again at the end,
    // before the object is destroyed.
    IRoleStatistics::Install(&ranking);
    CPlayer* a = AddScoredGuitarist(0);
    CPlayer* b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({a, b});
    CGuitarScoreWidget& w = Score().GetWidget();
    ASSERT_EQ(w.GetLayout(), CGuitarScoreWidget::kLayoutTwo);
    EXPECT_EQ(w.GetShownSlotCount(), 2u);
    EXPECT_TRUE(Read("_root.myGuitarTwoPlayers.m_P1Player.visible").GetBool());
    EXPECT_TRUE(Read("_root.myGuitarTwoPlayers.m_P2Player.visible").GetBool());
    Scoring(b).AddScore(2500);
    Frames(2);
    EXPECT_EQ(ReadText("_root.myGuitarTwoPlayers.m_P2Player.m_scoreValue.myTextTF.text"), "2,500");
    EXPECT_EQ(ReadText("_root.myGuitarTwoPlayers.m_P1Player.m_scoreValue.myTextTF.text"), "0");
    // Positions count from 1 and go by score, not by slot: player b with 2500 is first although it
    // sits in the second slot.
    EXPECT_EQ(w.GetBlock(1).rankingPosition.GetInt(), 1) << "first by score";
    EXPECT_EQ(w.GetBlock(0).rankingPosition.GetInt(), 2);
    Journal().Clear();
    w.Hide();
    // Both parts must get their own hide call. A loop over the shown count would reach neither if
    // the count were set to 0 first.
    EXPECT_EQ(Journal().CallsOf({"hideHUD"}), (Strings{"hideHUD(Int 0)", "hideHUD(Int 1)"}));
    EXPECT_EQ(w.GetShownSlotCount(), 0u);
    EXPECT_FALSE(w.IsOnScreen());
    EXPECT_FALSE(Read("_root.myGuitarTwoPlayers.m_P1Player.visible").GetBool());
    IRoleStatistics::Install(nullptr);
}

TEST_F(ScoreDisplay, OneRankedPlayerShowsNoPositionAndAFreeSlotShowsNeutralValues) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Frames(2);
    // With a single player there is nobody to be ranked against, and -1 stands for no position.
    EXPECT_EQ(Score().GetWidget().GetBlock(0).rankingPosition.GetInt(), -1);
    // A first player other than 0 selects no layout: nothing is ready.
    Score().GetWidget().SetPlayers(1, -1, false);
    EXPECT_EQ(Score().GetWidget().GetLayout(), CGuitarScoreWidget::kLayoutNone);
    EXPECT_FALSE(Score().GetWidget().IsReady());
}

TEST_F(ScoreDisplay, SleepHidesAPlayerAndWakingShowsItOnlyWithoutOnboardingHiding) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    const char* part = "_root.myGuitarSinglePlayer.m_SinglePlayer.visible";
    players->SendPlayerToSleep(0);
    EXPECT_FALSE(Read(part).GetBool());
    CEventDataOnboardingHUDFeatureSetVisible hide;
    hide.m_uFeature = 0;
    hide.m_bVisible = false;
    hide.m_bImmediate = true;
    PostPayload("EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", hide);
    EXPECT_TRUE(Score().IsOnboardingHidden());
    EXPECT_TRUE(Read("_root.myGuitarSinglePlayer.onboardingHidden").GetBool());
    // Two separate reasons hide the part, sleep and onboarding. Waking removes the first only, so
    // the part has to stay hidden while the second holds.
    players->WakePlayer(0);
    EXPECT_FALSE(Read(part).GetBool()) << "onboarding keeps it hidden";
    // The player is asleep again when onboarding allows the part, so the wake that follows finds
    // neither reason left and the part shows.
    players->SendPlayerToSleep(0);
    hide.m_bVisible = true;
    PostPayload("EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", hide);
    players->WakePlayer(0);
    EXPECT_TRUE(Read(part).GetBool());
}

TEST_F(ScoreDisplay, PopupsResetOrHideTheStreakCounterByKind) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    // Kinds 2 and 7 reset the counter while 3 and 6 hide it. Both calls are collected for each
    // kind, so the size of 1 shows that a popup never causes the two together.
    struct Case {
        u32 kind;
        const char* call;
    } cases[] = {{2, "resetStreak"}, {7, "resetStreak"}, {3, "hideStreakCounter"}, {6, "hideStreakCounter"}};
    for (const Case& c : cases) {
        CEventDataPopupMessageRequested popup;
        popup.m_pPlayer = p;
        popup.m_iHighwaySlot = 0;
        popup.m_uPopupType = c.kind;
        Journal().Clear();
        PostPayload("EVENT_POPUP_MESSAGE_REQUESTED", popup);
        const Strings calls = Journal().CallsOf({"resetStreak", "hideStreakCounter"});
        ASSERT_EQ(calls.size(), 1u) << c.kind;
        EXPECT_EQ(calls[0].substr(0, calls[0].find('(')), c.call) << c.kind;
    }
}

TEST_F(ScoreDisplay, TheMultiplierFactorReachesTheDisplayOneRefreshLater) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Frames(2);
    CGuitarScoreWidget& w = Score().GetWidget();
    EXPECT_DOUBLE_EQ(w.GetBlock(0).multiplierFactor.GetNumeric(), 1.0);
    Scoring(p).SetMultiplierMultiplier(2.0f);
    // Two frames hold a single refresh of the display: with a second one inside them the new
    // factor would already be here. The refresh sends the factor stored before it and stores the
    // new one, so a change arrives one refresh late.
    Frames(2);
    EXPECT_DOUBLE_EQ(w.GetBlock(0).multiplierFactor.GetNumeric(), 1.0) << "stored this refresh";
    Frames(2);
    EXPECT_DOUBLE_EQ(w.GetBlock(0).multiplierFactor.GetNumeric(), 2.0) << "sent the next";
}

TEST_F(ScoreDisplay, TheStreakMeterResetsThroughTheHUDSystem) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Scoring(p).AddScore(300);
    Frames(2);
    // The record is changed without running a frame, so the meter still holds 300. Reading 50
    // after the reset shows that the reset itself fetches the score from the record.
    Scoring(p).Record().SetScore(50);
    hud->ResetStreakMeter(0);
    EXPECT_FLOAT_EQ(Score().GetMeter(0).GetScore(), 50.0f);
    EXPECT_FLOAT_EQ(Score().GetMeter(0).GetPulsePhase(), 0.0f);
    hud->ResetStreakMeter(5);  // no such position: nothing
}

TEST_F(ScoreDisplay, AGuitaristsDropOutResetsItsStreakMeterThroughTheGamesEntry) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Scoring(p).AddScore(300);
    Frames(2);
    ASSERT_FLOAT_EQ(Score().GetMeter(0).GetScore(), 300.0f);
    Scoring(p).Record().SetScore(50);
    // What the drop-in/drop-out component reaches through the HUD access.
    CHUDSystemBase& entry = *hud;
    // The record already says 50 here, so a position of -1 taken for slot 0 would show up at once
    // as a meter that no longer reads 300.
    entry.UpdatePlayerElement(-1);
    EXPECT_FLOAT_EQ(Score().GetMeter(0).GetScore(), 300.0f) << "no position: nothing";
    entry.UpdatePlayerElement(0);
    EXPECT_FLOAT_EQ(Score().GetMeter(0).GetScore(), 50.0f);
    EXPECT_FLOAT_EQ(Score().GetMeter(0).GetPulsePhase(), 0.0f);
}

// The stars the rules award reach the player's score part, once per change.
TEST_F(ScoreDisplay, TheStarsReachTheDisplayOnceAndOnlyOnChange) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Journal().Clear();
    Scoring(p).Record().SetStars(3);
    // The four frames cover more than one refresh while the record keeps saying 3, so the single
    // updateStars call shows that the value is compared with the last one sent.
    Frames(4);
    EXPECT_EQ(Journal().CallsOf({"updateStars"}), Strings{"updateStars(Int 3)"});
    Journal().Clear();
    Frames(4);
    EXPECT_TRUE(Journal().CallsOf({"updateStars"}).empty());
}
