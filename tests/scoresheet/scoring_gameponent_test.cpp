// The score sheet and its gameponent: lines by guitar position, copies,
// song end, the published multiplier, the players' scoring gamehaviours and
// the winner rule.
#include "core/type/type_info.h"
#include "game/component/gameponent_set.h"
#include "scoresheet_fixture.h"

ENGINE_REGISTER_TYPE(CTestScoreTrait, &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTestScoreTrait>,
                     &DeclareNoFields);

namespace {

// Stops at the sheet's count, not at the size of its array, so a sheet that was never filled gives
// an empty list.
std::vector<i32> RoleIndices(const CScoringGameponentData& sheet) {
    std::vector<i32> out;
    for (u32 i = 0; i < sheet.count; ++i) out.push_back(sheet.scores[i].GetRoleIndex());
    return out;
}

}  // namespace

TEST_F(ScoreSheetTest, LinesTakeTheSlotsPositionInTheGuitarList) {
    // The role index counts guitarists in slot order and skips everyone else. In "g-g" the empty
    // slot 1 gets -1 and slot 2 becomes guitarist 1; in "vgv" the guitarist in slot 1 is guitarist
    // 0.
    struct {
        const char* roles;  // per slot: g guitar, v vocals, - empty
        std::vector<i32> expected;
    } cases[] = {
        {"ggg", {0, 1, 2}},
        {"g-g", {0, -1, 1}},
        {"vgv", {-1, 0, -1}},
        {"--g", {-1, -1, 0}},
        {"---", {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roles);
        // The player container outlives a pass of the loop, so the previous case's players must go
        // first or their slots would still be taken.
        players->RemoveAllPlayers();
        for (i32 s = 0; s < 3; ++s) {
            if (c.roles[s] == 'g') Guitarist(s, false);
            if (c.roles[s] == 'v') Singer(s);
        }
        // Must be built after the players are added: the constructor fills the lines from the
        // container as it stands at that moment.
        CScoringGameponentData sheet;
        ASSERT_EQ(sheet.count, 3u);
        EXPECT_EQ(RoleIndices(sheet), c.expected);
        for (u32 i = 0; i < 3; ++i) {
            const CScoreData& line = sheet.scores[i];
            EXPECT_EQ(line.GetPlayerSlot(), i32(i));
            EXPECT_EQ(line.GetStreak(), 0u);
            EXPECT_EQ(line.GetStreakMilestone(), -1);
            EXPECT_EQ(line.GetScore(), 0u);
            EXPECT_EQ(line.GetMultiplier(), 0u);
            EXPECT_FALSE(line.IsWinner());
        }
    }
}

// A sheet made before the player container exists (a factory run at data
// load) used to read the missing container; it is refused and completed
// once the container is there.
TEST_F(ScoreSheetTest, LinesAreRefusedUntilThePlayerContainerExists) {
    // Removes the container that SetUp made, to reach the state before players exist. A new one is
    // created below and stored in the same member, because Guitarist adds through it and TearDown
    // destroys it.
    CGamePlayers::Destroy();
    CScoringGameponentData early;
    EXPECT_EQ(early.count, 0u);
    EXPECT_FALSE(early.InitPlayerScores());
    EXPECT_EQ(early.count, 0u);
    players = CGamePlayers::Create();
    Guitarist(1, false);
    EXPECT_TRUE(early.InitPlayerScores());
    EXPECT_EQ(early.count, 3u);
    // The sole guitarist sits in slot 1, so that line gets guitar position 0 and its neighbours
    // get -1.
    EXPECT_EQ(RoleIndices(early), (std::vector<i32>{-1, 0, -1}));
    // A full sheet appends nothing more.
    EXPECT_TRUE(early.InitPlayerScores());
    EXPECT_EQ(early.count, 3u);
}

TEST_F(ScoreSheetTest, CopyTakesOnlyAScoreSheetWholeAndResetLinesKeepsTheValues) {
    Guitarist(0, false);
    CScoringGameponentData source, target;
    source.count = 2;
    // Fields 1 to 9 get the distinct values 41 to 49, so a field that is skipped or swapped in the
    // copy shows up as a wrong number.
    for (u32 f = 1; f <= 9; ++f) source.scores[1].SetField(f, 40 + f);
    source.scores[1].flag = 1;
    target.scores[2].SetScore(777);
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(target.count, 2u);
    for (u32 f = 1; f <= 9; ++f) EXPECT_EQ(target.scores[1].Field(f), 40 + f) << f;
    EXPECT_TRUE(target.scores[1].IsWinner());
    // The line past the source's count was reset, its score kept.
    EXPECT_EQ(target.scores[2].GetPlayerSlot(), -1);
    EXPECT_EQ(target.scores[2].GetScore(), 777u);

    // A track record is also gameponent data but not a score sheet. The copy must refuse it and
    // leave the target as the previous copy made it.
    CGameponentDataTrack other;
    EXPECT_FALSE(target.CopyFrom(other));
    EXPECT_EQ(target.count, 2u);
    // The score is field 5, which was filled with 40 + 5.
    EXPECT_EQ(target.scores[1].GetScore(), 45u);

    target.scores[0].SetStreak(12, 30);
    target.scores[0].SetScore(5000);
    target.scores[0].SetStars(4);
    EXPECT_EQ(target.ResetLines(), 0u);
    for (const CScoreData& line : target.scores) {
        EXPECT_EQ(line.GetPlayerSlot(), -1);
        EXPECT_EQ(line.GetRoleIndex(), -1);
        EXPECT_EQ(line.GetStreak(), 0u);
        EXPECT_EQ(line.GetStreakMilestone(), -1);
    }
    EXPECT_EQ(target.scores[0].GetScore(), 5000u);
    EXPECT_EQ(target.scores[0].GetStars(), 4u);
}

TEST_F(ScoreSheetTest, InitialiseListsTheSheetAndTwoInputsAndLinksThree) {
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    EXPECT_STREQ(scoring.GetScoreSheet().GetPublishName(), ScoringEvents::kPublish);
    // Skips empty stream entries and keeps the order, so the comparisons below check which data is
    // listed and in what sequence, not how large the stream is.
    auto listed = [](const auto* stream) {
        std::vector<const CGameponent_Data*> out;
        for (u32 i = 0; i < stream->GetSize(); ++i)
            if (stream->Get(i)) out.push_back(stream->Get(i));
        return out;
    };
    EXPECT_EQ(listed(scoring.GetOutputStream()), (std::vector<const CGameponent_Data*>{&scoring.GetScoreSheet()}));
    // The track input is linked but not listed.
    EXPECT_EQ(listed(scoring.GetInputStream()),
              (std::vector<const CGameponent_Data*>{&scoring.GetGuitarInput(), &scoring.GetRulesetInput()}));
    EXPECT_EQ(scoring.GetWinner(), -1);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(2, nullptr), 0u);
    // Three links against two listed inputs: the track gets its link here although the input
    // stream doesn't show it. The order guitar, ruleset, track is part of what is checked.
    ASSERT_EQ(scoring.LinkInputs(set.GetListenerGroup()), 0u);
    ASSERT_EQ(set.GetListenerGroup().GetCount(), 3u);
    EXPECT_STREQ(set.GetListenerGroup().Get(0)->GetEventName(), ScoringEvents::kGuitar);
    EXPECT_STREQ(set.GetListenerGroup().Get(1)->GetEventName(), ScoringEvents::kRuleset);
    EXPECT_STREQ(set.GetListenerGroup().Get(2)->GetEventName(), ScoringEvents::kTrack);
    // A published track reaches the track input through its link.
    set.GetListenerGroup().SubscribeAll();
    CGameponentDataTrack track(ScoringEvents::kTrack);
    track.m_fEndGameTime = 42.0f;
    // The track posts itself under the name given to its constructor, which is the name the third
    // link listens for; the value 42 has to arrive in the gameponent's own track input.
    track.PostPublished(EventManager::Instance());
    EXPECT_FLOAT_EQ(scoring.GetTrackInput().m_fEndGameTime, 42.0f);
    // The links write into inputs that belong to the gameponent, so they are taken off the event
    // manager before it shuts down.
    set.GetListenerGroup().UnsubscribeAll();
    scoring.Shutdown();
}

// The sheet is posted first; the players' lines then take slot, role index,
// multiplier and winner flag, so consumers see them a frame later.
TEST_F(ScoreSheetTest, PublishWritesTheMultiplierWithItsFactorAfterThePost) {
    Guitarist(0);
    Singer(1);
    Guitarist(2);
    // Multiplier 4 times factor 1.5 gives the 6 expected below. Slot 2 would give 8 times 2.0, or
    // 16, if its live flag were ignored; it has to stay at 0.
    Stats(0, 10, true, 4, 1.5f);   // 6
    Stats(2, 10, false, 8, 2.0f);  // not live: left as it was
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    CScoringGameponentData consumer;
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(1, nullptr), 0u);
    // The consumer receives the sheet through a link, as another gameponent would, so it holds
    // what was posted and not the sheet's later state.
    ASSERT_EQ(Gameponent::LinkData(ScoringEvents::kPublish, &consumer, set.GetListenerGroup()), 0u);
    set.GetListenerGroup().SubscribeAll();

    // Puts -1 into the slots first. Without this the lines could already hold their slot numbers,
    // and a post made before the write would look the same as one made after it.
    scoring.GetScoreSheet().ResetLines();
    // A marker on the singer's line: if the publish wrote to that line, 99 would be gone.
    scoring.GetScoreSheet().scores[1].SetField(CScoreData::kMultiplier, 99);
    ASSERT_EQ(scoring.PublishOutputData(), 0u);
    // What was posted: the lines as they were before the publish.
    EXPECT_EQ(consumer.scores[0].GetPlayerSlot(), -1);
    EXPECT_EQ(consumer.scores[0].GetMultiplier(), 0u);
    const CScoringGameponentData& sheet = scoring.GetScoreSheet();
    EXPECT_EQ(sheet.scores[0].GetPlayerSlot(), 0);
    EXPECT_EQ(sheet.scores[0].GetRoleIndex(), 0);
    EXPECT_EQ(sheet.scores[0].GetMultiplier(), 6u);
    EXPECT_EQ(sheet.scores[2].GetPlayerSlot(), 2);
    // Slot 2 holds the second guitarist, so slot and role index differ: 2 against 1. The singer
    // between them isn't counted.
    EXPECT_EQ(sheet.scores[2].GetRoleIndex(), 1);
    EXPECT_EQ(sheet.scores[2].GetMultiplier(), 0u);
    // The singer's line is left as it was.
    EXPECT_EQ(sheet.scores[1].GetPlayerSlot(), -1);
    EXPECT_EQ(sheet.scores[1].GetMultiplier(), 99u);

    // The second post carries what the first call wrote after posting, so slot 0 and multiplier 6
    // reach the consumer one publish late.
    ASSERT_EQ(scoring.PublishOutputData(), 0u);
    EXPECT_EQ(consumer.scores[0].GetPlayerSlot(), 0);
    EXPECT_EQ(consumer.scores[0].GetMultiplier(), 6u);
    set.GetListenerGroup().UnsubscribeAll();
    scoring.Shutdown();
}

TEST_F(ScoreSheetTest, SongEndClearsTheAssignmentsButKeepsTheScores) {
    Guitarist(0);
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    // From this call until OnGameModeStopped, posted song events reach the gameponent.
    scoring.OnGameModeStarted();
    scoring.PublishOutputData();
    // A reference into the sheet, not a copy; the checks after the song end see the same line
    // because it is cleared in place.
    CScoreData& line = scoring.GetScoreSheet().scores[0];
    line.SetStreak(25, 40);
    line.SetScore(12345);
    line.SetHitPercentage(87);
    // Moves two guitarists' input records off their reset values, one by index and one by hit
    // count, to show that the song end resets the guitar input along with the sheet.
    scoring.GetGuitarInput().guitarists[0].m_iPlayerIndex = 0;
    scoring.GetGuitarInput().guitarists[1].hitCount = 3;

    Post(ScoringEvents::kSongEnd);
    EXPECT_FALSE(scoring.IsEnabled());
    for (const CScoreData& l : scoring.GetScoreSheet().scores) EXPECT_EQ(l.GetPlayerSlot(), -1);
    EXPECT_EQ(line.GetRoleIndex(), -1);
    EXPECT_EQ(line.GetStreak(), 0u);
    EXPECT_EQ(line.GetStreakMilestone(), -1);
    EXPECT_EQ(line.GetScore(), 12345u);
    EXPECT_EQ(line.GetHitPercentage(), 87u);
    EXPECT_EQ(scoring.GetGuitarInput().guitarists[0].m_iPlayerIndex, -1);
    EXPECT_EQ(scoring.GetGuitarInput().guitarists[1].hitCount, 0u);

    Post(ScoringEvents::kSongBegin);
    EXPECT_TRUE(scoring.IsEnabled());
    // Stopped: song events no longer reach it.
    scoring.OnGameModeStopped();
    Post(ScoringEvents::kSongEnd);
    // The gameponent was enabled by the song begin, and a song end it still listened to would have
    // disabled it.
    EXPECT_TRUE(scoring.IsEnabled());
    scoring.Shutdown();
}

TEST_F(ScoreSheetTest, PauseFollowsOnlySetListPlay) {
    CScoringGameponent scoring;
    // With a set list, state 1 disables, states 0 and 4 enable, and 2 and 3 leave the setting
    // alone; without one nothing changes. State 2 is tried from both settings, since one alone
    // couldn't tell "unchanged" from "set to that value".
    struct {
        u32 hasSetlist;
        u32 state;
        bool enabledBefore;
        bool enabledAfter;
    } cases[] = {
        {1, 1, true, false}, {1, 0, false, true}, {1, 4, false, true}, {1, 2, true, true},
        {1, 2, false, false}, {1, 3, false, false}, {0, 1, true, true}, {0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set list " << c.hasSetlist << " state " << c.state);
        scoring.SetEnabled(c.enabledBefore);
        // Lives on the stack, which is enough because the handler has run by the time Post
        // returns, as the check right after it requires.
        CEventDataGameplayHasPaused e;
        e.m_bHasSetlist = c.hasSetlist;
        e.m_bPaused = c.state;
        // Just state 1 goes out as the paused event. States 2, 3 and 4 arrive as unpaused, so the
        // handler must look at the state in the payload and not rely on the event name.
        Post(c.state == 1 ? ScoringEvents::kPaused : ScoringEvents::kUnpaused, &e);
        EXPECT_EQ(scoring.IsEnabled(), c.enabledAfter);
    }
}

TEST_F(ScoreSheetTest, EachGuitarPlayerGetsItsRulesetsScoringBoundToItsLine) {
    Guitarist(0);
    Singer(1);
    Guitarist(2);
    CTestScoreTrait *a = nullptr, *b = nullptr, *c = nullptr;
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    scoring.GetRulesetInput().SetSlot(0, ScoringRuleset(a));
    // The singer's slot gets a ruleset too, so the missing gamehaviour there is due to the
    // player's role and not to an empty entry.
    scoring.GetRulesetInput().SetSlot(1, ScoringRuleset(b));
    scoring.GetRulesetInput().SetSlot(2, ScoringRuleset(c));
    b->m_uPoints = 1;
    // One update does the whole chain: it takes the changed rulesets, starts and binds their
    // gamehaviours and already runs them. That is why two updates give 2 times 100 points further
    // down.
    EXPECT_EQ(scoring.Update(1.0f / 60.0f), 0u);
    // The singer in slot 1 gets no scoring gamehaviour.
    EXPECT_NE(scoring.GetScoringGamehaviour(0), nullptr);
    EXPECT_EQ(scoring.GetScoringGamehaviour(1), nullptr);
    EXPECT_NE(scoring.GetScoringGamehaviour(2), nullptr);
    EXPECT_EQ(b->m_uBinds, 0u);
    ASSERT_NE(c->m_pBinding, nullptr);
    EXPECT_EQ(c->m_uBoundValue, 1u);
    EXPECT_EQ(c->m_pBinding->m_pGuitarist, &scoring.GetGuitarInput().guitarists[1]);
    EXPECT_EQ(c->m_pBinding->m_pSheet, &scoring.GetScoreSheet());
    EXPECT_EQ(a->m_pBinding->m_pGuitarist, &scoring.GetGuitarInput().guitarists[0]);
    scoring.Update(1.0f / 60.0f);
    EXPECT_EQ(scoring.GetScoreSheet().scores[0].GetScore(), 200u);
    EXPECT_EQ(scoring.GetScoreSheet().scores[1].GetScore(), 0u);
    EXPECT_EQ(scoring.GetScoreSheet().scores[2].GetScore(), 200u);
    // Update consumes the change flags. Left set, they would make the next frame replace
    // gamehaviours that are already running.
    for (u8 changed : scoring.GetRulesetInput().m_abChanged) EXPECT_EQ(changed, 0);
    scoring.Shutdown();
    EXPECT_EQ(scoring.GetScoringGamehaviour(0), nullptr);
}

// A ruleset change used to empty the entry and leave the old gamehaviour
// running, bound and subscribed beside its replacement: the player was
// scored twice. The old one is stopped first.
TEST_F(ScoreSheetTest, ARulesetChangeStopsTheOldScoringBeforeStartingTheNew) {
    Guitarist(0);
    CTestScoreTrait *first = nullptr, *second = nullptr;
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    // The test keeps its own Pointer to the first ruleset, because it still looks at the old
    // gamehaviour and trait after the slot has been given another one.
    Pointer<CRuleset> old = ScoringRuleset(first);
    scoring.GetRulesetInput().SetSlot(0, old);
    scoring.Update(0.1f);
    CGamehaviour* oldScoring = scoring.GetScoringGamehaviour(0);
    ASSERT_NE(oldScoring, nullptr);
    EXPECT_TRUE(oldScoring->m_bStarted);

    scoring.GetRulesetInput().SetSlot(0, ScoringRuleset(second));
    scoring.Update(0.1f);
    EXPECT_NE(scoring.GetScoringGamehaviour(0), oldScoring);
    EXPECT_FALSE(oldScoring->m_bStarted);
    // The old trait stays at one update while the new one already has its first: the swap happens
    // before the frame's scoring, so the player neither misses a frame nor gets scored twice in
    // it.
    EXPECT_EQ(first->m_uUpdates, 1u);
    EXPECT_EQ(second->m_uUpdates, 1u);
    scoring.Update(0.1f);
    EXPECT_EQ(first->m_uUpdates, 1u);
    EXPECT_EQ(second->m_uUpdates, 2u);
    // 100 from the first trait's one update and 200 from the second's two. The line keeps its
    // score across the change; had the old trait kept running, the total would be 500.
    EXPECT_EQ(scoring.GetScoreSheet().scores[0].GetScore(), 300u);
    scoring.Shutdown();
}

// Initialised again while a player's scoring runs, the gameponent stops it
// rather than forgetting it running, bound and subscribed.
TEST_F(ScoreSheetTest, InitialisingAgainStopsTheRunningScoring) {
    Guitarist(0);
    CTestScoreTrait* trait = nullptr;
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    scoring.GetRulesetInput().SetSlot(0, ScoringRuleset(trait));
    scoring.Update(0.1f);
    // Kept because the gameponent forgets this pointer on the second Initialise; whether the
    // gamehaviour was really stopped can be read just from the object itself.
    CGamehaviour* running = scoring.GetScoringGamehaviour(0);
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(running->m_bStarted);
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    EXPECT_EQ(scoring.GetScoringGamehaviour(0), nullptr);
    EXPECT_FALSE(running->m_bStarted);
    scoring.Shutdown();
}

TEST_F(ScoreSheetTest, AScoringAnsweringOneSkipsTheRestOfTheFrame) {
    Guitarist(0);
    Guitarist(1);
    CTestScoreTrait *a = nullptr, *b = nullptr;
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    scoring.GetRulesetInput().SetSlot(0, ScoringRuleset(a));
    scoring.GetRulesetInput().SetSlot(1, ScoringRuleset(b));
    scoring.GetRulesetInput().m_abChanged[2] = 0;
    // Slot 0 is updated before slot 1, so an answer of 1 from the first guitarist ends the frame
    // before the second is reached, and Update passes that 1 on to its caller.
    a->m_uResult = 1;
    EXPECT_EQ(scoring.Update(0.1f), 1u);
    EXPECT_EQ(a->m_uUpdates, 1u);
    EXPECT_EQ(b->m_uUpdates, 0u);
    scoring.Shutdown();
}

// The winner after the last gem's end plus 0.2 s: the highest live score,
// the lower slot on a tie, announced only between two or more players.
TEST_F(ScoreSheetTest, TheWinnerRule) {
    // The fixture's last gem ends at 10.0 s, so 10.3 is past the margin and 10.2 is not. An
    // inactive player is left out: with 500 against an inactive 900, slot 0 wins, but no event is
    // sent because it plays alone. A score of 0 can't win, so 0 against an inactive 500 stays at
    // -1.
    struct {
        const char* name;
        u32 scores[2];
        bool secondActive;
        f32 time;
        i32 winner;
        size_t events;
    } cases[] = {
        {"two players, higher second", {100, 300}, true, 10.3f, 1, 1},
        {"tie keeps the lower slot", {300, 300}, true, 10.3f, 0, 1},
        {"one active player: no announcement", {0, 500}, false, 10.3f, -1, 0},
        {"one active scorer", {500, 900}, false, 10.3f, 0, 0},
        {"all zero: undecided", {0, 0}, true, 10.3f, -1, 0},
        {"at the margin: not yet", {100, 300}, true, 10.2f, -1, 0},
        {"before the last gem ends", {100, 300}, true, 5.0f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players->RemoveAllPlayers();
        // Assigned into the existing member and not replaced by another object, since the
        // subscription holds its address.
        winners = CWinnerLog();
        Guitarist(0);
        Guitarist(1, c.secondActive);
        Stats(0, c.scores[0]);
        Stats(1, c.scores[1]);
        time->SetTime(c.time);
        CScoringGameponent scoring;
        scoring.CheckForWinner();
        // The second call repeats the decision with the same input; the event count must not grow
        // beyond the case's number.
        scoring.CheckForWinner();
        EXPECT_EQ(scoring.GetWinner(), c.winner);
        ASSERT_EQ(winners.kinds.size(), c.events);
        if (c.events) {
            EXPECT_EQ(winners.kinds[0], u32(kEventArgPayload2));
            EXPECT_EQ(winners.roleIndices[0], c.winner);
            // Slot and guitar position are equal here because both slots hold guitarists. In a
            // list with a singer in front they would differ.
            EXPECT_EQ(winners.playerIndices[0], c.winner);
            // The event carries indices and a null player pointer, so a listener has to find the
            // player by index.
            EXPECT_EQ(winners.players[0], nullptr);
        }
    }
}

TEST_F(ScoreSheetTest, TheWinnerWaitsForAScoreAndAnnouncesOncePerSong) {
    Guitarist(0);
    Guitarist(1);
    Stats(0, 0);
    Stats(1, 0);
    // Well past 10.2 s, so from here on the missing score is the one thing that holds the decision
    // back.
    time->SetTime(20.0f);
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    scoring.OnGameModeStarted();
    for (int i = 0; i < 3; ++i) scoring.Update(0.1f);
    EXPECT_EQ(scoring.GetWinner(), -1);
    Stats(1, 50);
    // Three updates, one announcement: once a winner is set, later frames don't announce again.
    for (int i = 0; i < 3; ++i) scoring.Update(0.1f);
    EXPECT_EQ(scoring.GetWinner(), 1);
    EXPECT_EQ(winners.kinds.size(), 1u);
    // The winner's line is flagged at the next publish.
    scoring.PublishOutputData();
    EXPECT_FALSE(scoring.GetScoreSheet().scores[0].IsWinner());
    EXPECT_TRUE(scoring.GetScoreSheet().scores[1].IsWinner());
    // Not live statistics do not count; without a track nothing is decided.
    Post(ScoringEvents::kSongBegin);
    // The song begin reopens the decision. The next win is therefore a second announcement, which
    // the final count of 2 confirms.
    EXPECT_EQ(scoring.GetWinner(), -1);
    // The sources now answer false for the last gem's end. Without that time the margin can't be
    // worked out, so the winner stays open although a live score of 50 is there.
    sources.hasTrack = false;
    scoring.Update(0.1f);
    EXPECT_EQ(scoring.GetWinner(), -1);
    sources.hasTrack = true;
    // Slot 0 has 900 but isn't live, so slot 1 wins again with its 50.
    Stats(0, 900, false);
    scoring.Update(0.1f);
    EXPECT_EQ(scoring.GetWinner(), 1);
    EXPECT_EQ(winners.kinds.size(), 2u);
    scoring.Shutdown();
}

TEST_F(ScoreSheetTest, TheScoringClassesAreMadeByName) {
    Guitarist(0, false);
    for (const char* name : {"CScoreData", "CScoringGameponentData", "CScoringGameponent"}) {
        SCOPED_TRACE(name);
        IObject* o = TypeRegistry::Create(name);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->GetTypeInfo()->Name(), name);
        delete o;
    }
    IObject* o = TypeRegistry::Create("CScoringGameponentData");
    auto* sheet = dynamic_cast<CScoringGameponentData*>(o);
    ASSERT_NE(sheet, nullptr);
    // The fixture has already made the player container, so a sheet from the factory comes with
    // its three lines filled in; without the container its count would be 0.
    EXPECT_EQ(sheet->count, 3u);
    delete o;
    auto* fresh = static_cast<CScoreData*>(TypeRegistry::Create("CScoreData"));
    // A line made alone belongs to no sheet, so nothing gives it a slot and it keeps -1, unlike
    // the lines of a new sheet.
    EXPECT_EQ(fresh->GetPlayerSlot(), -1);
    EXPECT_EQ(fresh->GetRoleIndex(), -1);
    EXPECT_EQ(fresh->GetStreakMilestone(), -1);
    EXPECT_EQ(fresh->GetScore(), 0u);
    delete fresh;
}
