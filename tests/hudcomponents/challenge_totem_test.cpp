// The two-player challenge totem: the leader and its rank events, the bar
// values with the lift at full score, changes too small to draw, the player
// cards by type, pausing and unpausing (also while not ready), and when the
// totem shows at all.
#include "tests/hudcomponents/totem_fixture.h"

#include "game/rules/score/score_state.h"

namespace {

using Strings = std::vector<std::string>;

// One point is a millionth of a percent.
constexpr i32 kMaxScore = 100000000;

// Gives all tracks the same maximum, so a bar's value is the score divided by 100000000 whichever
// entry the totem reads: 62500000 points make 0.625. There is no crowd entry to offer.
class CFigures final : public ITrackScoreSource {
public:
    CFigures() {
        figures.hasStatistics = true;
        for (i32& m : figures.maxScore) m = kMaxScore;
    }
    STrackScoreFigures* GetTrackFigures() override { return &figures; }
    bool GetCurrentEntry(SCrowdTrackEntry&) override { return false; }
    STrackScoreFigures figures;
};

// Holds one card for type 0 and one for type 1, and logs the types that are requested. A test
// edits the cards in place to play a change of card.
class CCards final : public ChallengeTotemHooks::IPlayerCardSource {
public:
    i32 GetNeededCardType() override { return needed; }
    bool GetCardByType(i32 type, SPlayerCardRecord& out) override {
        // Keeps the index inside the two cards; for another type the caller's record is left as it
        // was.
        if (type < 0 || type > 1) return false;
        out = cards[type];
        return true;
    }
    void RequestCards(i32 type) override { requested.push_back(type); }
    i32 needed = 0;
    std::vector<i32> requested;
    SPlayerCardRecord cards[2];
};

class ChallengeTotem : public TotemTest {
protected:
    void SetUp() override {
        TotemTest::SetUp();
        // The source is a member of the fixture and is installed by address, so TearDown has to
        // take it out again before the fixture is destroyed.
        ITrackScoreSource::Install(&m_figures);
    }
    void TearDown() override {
        ITrackScoreSource::Install(nullptr);
        TotemTest::TearDown();
    }
    CHUDChallengeTotemComponent& Totem() { return Component<CHUDChallengeTotemComponent>(); }
    CChallengeTotemWidget& Widget() { return Totem().GetWidget(); }
    // Two guitar players on screen, reported as the local totem players.
    // Swapped: the player of container slot 1 joins first, so render slot 0
    // (a) holds player index 1.
    void TwoPlayers(bool report = true, bool swapped = false) {
        a = AddScoredGuitarist(swapped ? 1 : 0);
        b = AddScoredGuitarist(swapped ? 0 : 1);
        Activate();
        BringOnScreen({a, b});
        if (report) {
            CEventLocalTotemPlayerInfoChanged info;
            STotemEntry ea, eb;
            ea.m_iPlayerIndex = a->GetPlayerIndex();
            ea.m_szName.Assign("a");
            eb.m_iPlayerIndex = b->GetPlayerIndex();
            eb.m_szName.Assign("b");
            info.AddEntry(ea);
            info.AddEntry(eb);
            PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", info);
        }
        // Posted after the report, so that the pair, if there is one, is already known when the
        // HUD's activation reaches the totem.
        PostNothing(HUDSystemEvents::kActivated);
    }
    // The callers run an update next; the leader and the bars are checked after that.
    void Scores(i32 sa, i32 sb) {
        Scoring(a).SetScores(sa, sa);
        Scoring(b).SetScores(sb, sb);
    }
    // The movie's values are fractions, not percentages: 0.625 stands for 62.5 percent. A side
    // other than 1 reads the second bar.
    f64 Percent(u32 side) { return Read(side == 1 ? "_root.myHudChallengeTotem.m_nP1Percent" : "_root.myHudChallengeTotem.m_nP2Percent").GetNumeric(); }
    // An index with no element gives back an unset value instead of stopping the test.
    FlashKit::Value Card(u32 i, const char* member) {
        FlashKit::Value cards = Read("_root.myHudChallengeTotem.cards"), card, v;
        if (cards.GetElement(i, &card)) card.GetMember(member, &v);
        return v;
    }

    // Sets up a fresh reader on each call, so the answer follows players who join or leave during
    // a test.
    CPlayer* SlotPlayer(u32 slot) {
        CHUDRenderSlotReader r;
        r.Set(&hud->GetRenderSlots());
        return r.PlayerOfSlot(slot);
    }

    CFigures m_figures;
    // Removing a player does not clear these pointers; a test that does so has to assign them
    // again before the next use.
    CPlayer* a = nullptr;
    CPlayer* b = nullptr;
};

}  // namespace

// The steps build on each other, because the leader carries over from one to the next. Level at
// 70000000 each, the first player still leads; the second takes over only with 80000000 against
// 70000000. In the last step the scores come to 1.2 and 1.1 of the maximum: both are cut to 1, and
// the leader's bar is then lifted to 1.0025.
TEST_F(ChallengeTotem, TheLeaderChangesOnlyOnAStrictLeadAndFullBarsLiftTheLeader) {
    TwoPlayers();
    ASSERT_TRUE(Totem().IsPairShown());
    ASSERT_TRUE(Widget().IsOnScreen());
    ASSERT_TRUE(Read("_root.myHudChallengeTotem.visible").GetBool());
    const i32 ia = a->GetPlayerIndex(), ib = b->GetPlayerIndex();
    struct Step {
        const char* what;
        i32 sa, sb;
        i32 leader;
        Strings events;
        f32 p1, p2;
    } steps[] = {
        {"level at the start", 0, 0, -1, {}, 0.0f, 0.0f},
        {"first lead", 62500000, 37500000, ia, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 0.625f, 0.375f},
        {"lead kept", 70000000, 37500000, ia, {}, 0.7f, 0.375f},
        {"level again", 70000000, 70000000, ia, {}, 0.7f, 0.7f},
        {"overtaken", 70000000, 80000000, ib, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 0.7f, 0.8f},
        {"both full", 100000000, 100000000, ib, {}, 1.0f, 1.0025f},
        {"over full, new leader", 120000000, 110000000, ia, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 1.0025f, 1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A new log for each step holds the events of this step alone, so a step without a change
        // of leader expects an empty list.
        CRankEventLog log;
        Scores(s.sa, s.sb);
        hud->Update(1.0f / 30);
        EXPECT_EQ(Totem().GetLeader(), s.leader);
        EXPECT_EQ(log.Names(), s.events);
        // The check above does not end the test when it fails, so the size is tested again before
        // the entries are read.
        if (log.events.size() == 2) {
            const SRankEvent& up = log.events[0];
            const SRankEvent& down = log.events[1];
            EXPECT_EQ(up.player, s.leader);
            // The players joined in index order here, so the first one is guitar 0 and the second
            // guitar 1.
            EXPECT_EQ(up.guitar, s.leader == ia ? 0 : 1);
            EXPECT_EQ(std::make_pair(up.previous, up.rank), std::make_pair(2, 1));
            EXPECT_EQ(down.player, s.leader == ia ? ib : ia);
            EXPECT_EQ(std::make_pair(down.previous, down.rank), std::make_pair(1, 2));
        }
        EXPECT_FLOAT_EQ(f32(Percent(1)), s.p1);
        EXPECT_FLOAT_EQ(f32(Percent(2)), s.p2);
    }
}

// The first bar belongs to render slot 0 and not to player index 0. The second pass tells the two
// apart: there the leader has index 1 but still plays in slot 0, and the lift must land on the
// first bar.
TEST_F(ChallengeTotem, AtFullScoreTheLeadersOwnBarIsLiftedWhicheverSlotItPlaysIn) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "render slot 0 holds player index 1" : "in player order");
        TwoPlayers(true, swapped);
        ASSERT_EQ(a->GetPlayerIndex(), swapped ? 1 : 0);
        ASSERT_EQ(SlotPlayer(0), a);
        // A lead has to exist before the scores draw level at the maximum. Two scores that are
        // level from the start give no leader at all, as the first step of the test above shows.
        Scores(100000000, 90000000);
        hud->Update(1.0f / 30);
        ASSERT_EQ(Totem().GetLeader(), a->GetPlayerIndex());
        Scores(100000000, 100000000);
        hud->Update(1.0f / 30);
        EXPECT_FLOAT_EQ(f32(Percent(1)), 1.0025f) << "the leader's bar";
        EXPECT_FLOAT_EQ(f32(Percent(2)), 1.0f);
        // The HUD is taken down while its players still exist, then the players and their
        // statistics go, so the second pass can add both again in the other order.
        hud->Deactivate();
        players->RemoveAllPlayers();
        m_stats.clear();
    }
}

TEST_F(ChallengeTotem, AChangeBelowAHundredThousandthOfAPercentLeavesTheBars) {
    TwoPlayers();
    Scores(50000000, 40000000);
    hud->Update(1.0f / 30);
    ASSERT_FLOAT_EQ(f32(Percent(1)), 0.5f);
    // A mark in the movie shows whether the widget wrote again.
    Movie()->SetVariable("_root.myHudChallengeTotem.m_nP1Percent", FlashKit::Value(-1.0));
    // The first two cases move one score by 9 points, which is 0.000009 percent and below the
    // limit, so the mark stays. The third moves it by 20 points, or 0.00002 percent, and is
    // written. It has to come last, because it replaces the mark that the others look for.
    struct Case {
        i32 sa, sb;
        bool written;
    } cases[] = {{50000009, 40000000, false}, {50000000, 40000009, false}, {50000020, 40000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sa + c.sb);
        Scores(c.sa, c.sb);
        hud->Update(1.0f / 30);
        EXPECT_EQ(Percent(1) != -1.0, c.written);
    }
}

TEST_F(ChallengeTotem, CardsTakeTheResolvedTypeAndItsStatus) {
    TwoPlayers();
    CChallengeTotemWidget& w = Widget();
    ASSERT_TRUE(w.IsReady());
    // The four status numbers all differ, so the number that reaches the movie tells both which
    // record and which type it was taken from.
    SPlayerCardRecord first, second;
    first.m_uStatusType0 = 10;
    first.m_uStatusType1 = 11;
    first.m_szGamerTag.Assign("one");
    first.m_szGamerImage.Assign("img://one");
    second.m_uStatusType0 = 20;
    second.m_uStatusType1 = 21;
    second.m_bZeruzevura = 1;
    second.m_szGamerTag.Assign("two");
    // A requested type of 0 or 1 applies to both cards whatever the records say. A requested 2
    // leaves the choice to the first record: with types 1 and 0 both cards become type 1 and show
    // 11 and 21. If the first record says 2 as well, the movie is given 2 and each status follows
    // its own record, so the first card shows 0 and the second 21.
    struct Case {
        i32 requested, firstType, secondType;
        i32 cardType;
        u32 status1, status2;
    } cases[] = {
        {2, 1, 0, 1, 11, 21},  // the first record's type decides both
        {2, 0, 1, 0, 10, 20},
        {0, 1, 1, 0, 10, 20},
        {1, 0, 0, 1, 11, 21},
        {2, 2, 1, 2, 0, 21},  // still 2: each card its own record's type
    };
    for (const Case& c : cases) {
        // Packs the three types into decimal digits for the trace: 2, 1 and 0 read as 210.
        SCOPED_TRACE(c.requested * 100 + c.firstType * 10 + c.secondType);
        first.m_iCardType = c.firstType;
        second.m_iCardType = c.secondType;
        // The third argument comes out in the movie as cardsAnimPlayed, which the last check of
        // the loop compares.
        w.SetupPlayerCards(first, second, c.requested == 1, c.requested);
        EXPECT_EQ(Card(0, "cardType").GetNumeric(), c.cardType);
        EXPECT_EQ(Card(1, "cardType").GetNumeric(), c.cardType);
        EXPECT_EQ(Card(0, "superstarStatus").GetNumeric(), c.status1);
        EXPECT_EQ(Card(1, "superstarStatus").GetNumeric(), c.status2);
        EXPECT_EQ(Read("_root.myHudChallengeTotem.cardsAnimPlayed").GetBool(), c.requested == 1);
    }
    // Names, image and flag do not depend on the card type, so they are checked once, on what the
    // last case left in the movie.
    EXPECT_STREQ(Card(0, "gamerTag").GetString(), "one");
    EXPECT_STREQ(Card(0, "gamerImg").GetString(), "img://one");
    EXPECT_STREQ(Card(1, "gamerTag").GetString(), "two");
    EXPECT_TRUE(Card(1, "isZeruzevura").GetBool());
    EXPECT_FALSE(Card(0, "isZeruzevura").GetBool());
}

TEST_F(ChallengeTotem, TheRivalsCardsAreSetUpOnShowAndAgainOnlyWhenACardChanges) {
    CCards cards;
    cards.needed = 1;
    cards.cards[0].m_uIdentifier = 5;
    cards.cards[0].m_szGamerTag.Assign("mine");
    cards.cards[1].m_uIdentifier = 6;
    cards.cards[1].m_szGamerTag.Assign("rival");
    ChallengeTotemHooks::SetPlayerCardSource(&cards);
    a = AddScoredGuitarist(0);
    b = AddScoredGuitarist(1);
    Activate();
    // The rival is announced before any player is on screen or reported. The cards are requested
    // at once, with the needed type of 1, but they are set up in the movie later, when the totem
    // shows.
    PostPlayerEvent("EVENT_RIVALS_PLAYER_ACTIVATED", b);
    EXPECT_TRUE(Totem().IsRivalActive());
    EXPECT_EQ(Totem().GetRivalId(), b->CopyUserID());
    EXPECT_EQ(cards.requested, std::vector<i32>{1}) << "the new rival's cards, of the mode's type";
    // Cleared here so that the counts below cover the show and what follows it, not the
    // activation.
    Journal().Clear();
    BringOnScreen({a, b});
    CEventLocalTotemPlayerInfoChanged info;
    for (CPlayer* p : {a, b}) {
        STotemEntry e;
        e.m_iPlayerIndex = p->GetPlayerIndex();
        info.AddEntry(e);
    }
    PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", info);
    PostNothing(HUDSystemEvents::kActivated);
    EXPECT_EQ(Journal().CallsOf({"setupPlayerCards"}).size(), 1u);
    EXPECT_EQ(Journal().CallsOf({"setCardsAnimPlayed"}), Strings{"setCardsAnimPlayed(Boolean false)"});
    EXPECT_TRUE(Totem().AreCardsShown());
    EXPECT_EQ(Card(1, "cardType").GetNumeric(), 1);
    // Three frames with the same cards must not set them up again, so the count stays at 1.
    Frames(3);
    EXPECT_EQ(Journal().CallsOf({"setupPlayerCards"}).size(), 1u);
    // The record changes in the source itself and no event is posted; the next update has to
    // notice the new card.
    cards.cards[1].m_uIdentifier = 7;
    cards.cards[1].m_szGamerTag.Assign("new rival");
    Scores(1, 0);
    Frames(1);
    EXPECT_EQ(Journal().CallsOf({"setupPlayerCards"}).size(), 2u);
    EXPECT_STREQ(Card(1, "gamerTag").GetString(), "new rival");
    // The rival gone: no more card set-up.
    PostNothing("EVENT_RIVALS_STOP");
    // The same kind of change as before, a new identifier and one more point, so a count that
    // stays at 2 comes from the rival having gone.
    cards.cards[1].m_uIdentifier = 8;
    Scores(2, 0);
    Frames(1);
    EXPECT_EQ(Journal().CallsOf({"setupPlayerCards"}).size(), 2u);
}

// Freezing keeps the state it came from, so the previous state shows the path taken: settled to
// frozen on the pause, frozen to settled on the unpause. The second half repeats the unpause
// without the movie's value, where the reveal has to wait for an update that finds the widget
// ready.
TEST_F(ChallengeTotem, PauseFreezesAndUnpauseRevealsAtOnceOrOnceReady) {
    TwoPlayers();
    CChallengeTotemWidget& w = Widget();
    PostNothing(HUDSystemEvents::kGameplayPaused);
    ASSERT_TRUE(w.IsFrozen());
    EXPECT_EQ(w.GetFade().m_fDuration, 0.0f);
    EXPECT_EQ(w.GetFade().m_iPreviousState, CHUDFadeTimer::kSettled);
    PostNothing(HUDSystemEvents::kGameplayUnpaused);
    EXPECT_EQ(w.GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_EQ(w.GetFade().m_iPreviousState, CHUDFadeTimer::kFrozen);
    // The unpause uses a tiny length where the pause used exactly zero, so the two can be told
    // apart here.
    EXPECT_FLOAT_EQ(w.GetFade().m_fDuration, 0.00001f);
    EXPECT_FALSE(w.IsRevealPending());

    // Not ready while frozen: the unpause leaves a pending reveal.
    PostNothing(HUDSystemEvents::kGameplayPaused);
    w.Release();
    PostNothing(HUDSystemEvents::kGameplayUnpaused);
    EXPECT_TRUE(w.IsFrozen());
    EXPECT_TRUE(w.IsRevealPending());
    // An update that finds the widget still not ready must leave it frozen; the request is carried
    // out further down, after the binding.
    hud->Update(1.0f / 30);
    EXPECT_TRUE(w.IsFrozen()) << "still not ready";
    // Binding alone does not carry out the waiting reveal. The flag is set from whether the value
    // was attached, and the update after that does the rest.
    w.Bind();
    w.SetReadyFlag(w.IsValueAttached());
    ASSERT_TRUE(w.IsReady());
    hud->Update(1.0f / 30);
    EXPECT_EQ(w.GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_FALSE(w.IsRevealPending());
}

TEST_F(ChallengeTotem, ShowAndHideWithoutTheMovieStillMoveTheFadeAndPost) {
    // A separate widget that is never bound to the movie, so calls to it cannot depend on the
    // component's own.
    CChallengeTotemWidget w;
    w.Activate();
    ASSERT_FALSE(w.IsReady());
    // Made after the activation, so it counts one event for the show and a second for the hide.
    CRankEventLog log;
    w.Show(true);
    EXPECT_EQ(w.GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_EQ(log.totem.size(), 1u);
    w.Hide(true);
    EXPECT_EQ(w.GetFadeState(), CHUDFadeTimer::kHidden);
    EXPECT_EQ(log.totem.size(), 2u);
    // Nothing is checked after this call: it only has to return without a movie to write to.
    w.SetPercentages(0.5f, 0.5f);
    w.Reveal(true);
    EXPECT_TRUE(w.IsRevealPending());
}

TEST_F(ChallengeTotem, TheTotemShowsOnlyForTheTwoReportedPlayersInTheRenderSlots) {
    TwoPlayers(false);
    EXPECT_FALSE(Totem().IsPairShown());
    EXPECT_FALSE(Widget().IsOnScreen());
    // Reported, but one of them is not a player of the render slots.
    CEventLocalTotemPlayerInfoChanged info;
    STotemEntry ea, other;
    ea.m_iPlayerIndex = a->GetPlayerIndex();
    // The players added have indices 0 and 1, so nobody in the render slots can match index 2. The
    // entry keeps the render position -1, which stands for no slot.
    other.m_iPlayerIndex = 2;
    info.AddEntry(ea);
    info.AddEntry(other);
    PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", info);
    PostNothing(HUDSystemEvents::kActivated);
    EXPECT_FALSE(Widget().IsOnScreen());
    EXPECT_EQ(Totem().GetLocalPlayer(1).m_iRenderPosition, -1);
    // Both of them: shown, and hidden again by the results.
    STotemEntry eb;
    eb.m_iPlayerIndex = b->GetPlayerIndex();
    // A new event is built because the first one still carries the entry that matches nobody.
    CEventLocalTotemPlayerInfoChanged both;
    both.AddEntry(ea);
    both.AddEntry(eb);
    PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", both);
    EXPECT_TRUE(Totem().IsPairShown());
    PostNothing(HUDSystemEvents::kActivated);
    EXPECT_TRUE(Widget().IsOnScreen());
    EXPECT_TRUE(Read("_root.myHudChallengeTotem.visible").GetBool());
    PostNothing("EVENT_STATE_RESULTS_ENTER");
    EXPECT_FALSE(Widget().IsOnScreen());
    EXPECT_FALSE(Read("_root.myHudChallengeTotem.visible").GetBool());
}

TEST_F(ChallengeTotem, WithOneGuitarPlayerTheComponentNeverSubscribes) {
    a = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({a});
    CEventLocalTotemPlayerInfoChanged info;
    STotemEntry ea;
    ea.m_iPlayerIndex = a->GetPlayerIndex();
    info.AddEntry(ea);
    // The same player is listed twice so that the report has two entries. A count of 0 then means
    // that the component did not hear the event, not that the list was too short.
    info.AddEntry(ea);
    PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", info);
    PostNothing(HUDSystemEvents::kActivated);
    EXPECT_EQ(Totem().GetLocalPlayerCount(), 0u);
    EXPECT_FALSE(Widget().IsOnScreen());
    EXPECT_FALSE(Widget().IsReady());
}

TEST_F(ChallengeTotem, TheHUDsEndUndoesTheActivationWhoeverHoldsTheGuitarRoleByThen) {
    // Two players at the start, one left before the end: the totem still
    // hides, lets the HUD movie's object go and stops listening.
    TwoPlayers();
    ASSERT_TRUE(Widget().IsOnScreen());
    {
        CRankEventLog log;
        // The player leaves before the HUD ends, so just one guitarist is left at that moment.
        // Clean-up that counted the players again would take the totem for unused and skip its
        // work.
        players->RemovePlayer(b->GetPlayerIndex());
        m_stats.pop_back();  // b's
        b = nullptr;
        hud->Deactivate();
        EXPECT_FALSE(Widget().IsOnScreen());
        EXPECT_FALSE(Widget().GetReadyFlag());
        EXPECT_FALSE(Widget().GetValue().IsSet());
        EXPECT_EQ(log.totem.size(), 1u) << "EVENT_TOTEM_DEACTIVATED";
        // Both events would touch a totem that still listened; it has to stay off the screen.
        PostNothing(HUDSystemEvents::kGameplayPaused);
        PostNothing(HUDSystemEvents::kActivated);
        EXPECT_FALSE(Widget().IsOnScreen()) << "no longer listening";
    }
    // The next two-player song binds the new HUD movie and shows the totem.
    b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({a, b});
    CEventLocalTotemPlayerInfoChanged info;
    // The report is built by hand because the first player stays on from the earlier song and only
    // the second is new.
    for (CPlayer* p : {a, b}) {
        STotemEntry e;
        e.m_iPlayerIndex = p->GetPlayerIndex();
        info.AddEntry(e);
    }
    PostPayload("EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", info);
    PostNothing(HUDSystemEvents::kActivated);
    ASSERT_TRUE(Widget().IsReady());
    EXPECT_TRUE(Widget().IsOnScreen());
    EXPECT_TRUE(Read("_root.myHudChallengeTotem.visible").GetBool());
    Scores(60000000, 40000000);
    hud->Update(1.0f / 30);
    EXPECT_FLOAT_EQ(f32(Percent(1)), 0.6f);
    hud->Deactivate();

    // One player at the start, a second joined before the end: the totem
    // never took part, so its end posts nothing.
    players->RemovePlayer(b->GetPlayerIndex());
    m_stats.pop_back();
    // Activated with a single guitarist. The second joins afterwards, and the log starts later
    // still, so it can hold nothing but events from the end.
    Activate();
    b = AddScoredGuitarist(1);
    CRankEventLog log;
    hud->Deactivate();
    EXPECT_TRUE(log.totem.empty());
}

TEST_F(ChallengeTotem, APlayerWhoLeftTheRenderSlotsNoLongerMakesThePair) {
    // Both reported players matched once; then the second leaves and a third
    // player takes the second render slot. The totem is for the two
    // reported players only, so the pair is no longer shown.
    TwoPlayers();
    ASSERT_TRUE(Totem().IsPairShown());
    // The slot is given up first and the player removed after that, so the newcomer finds the
    // second slot free.
    PostPlayerEvent(HUDSystemEvents::kHighwayDeactivated, b);
    hud->Update(1.0f / 30);
    ASSERT_EQ(hud->GetRenderSlots().CountHeld(), 1u);
    EXPECT_FALSE(Totem().IsPairShown());
    players->RemovePlayer(b->GetPlayerIndex());
    m_stats.pop_back();
    b = AddScoredGuitarist(2);
    PostPlayerEvent(HUDSystemEvents::kHighwayActivated, b);
    hud->Update(1.0f / 30);
    ASSERT_EQ(SlotPlayer(1), b);
    EXPECT_FALSE(Totem().IsPairShown()) << "the third player was never reported";
    // The second reported entry goes back to -1 although its old slot is taken again: entries are
    // matched by player, not by slot.
    EXPECT_EQ(Totem().GetLocalPlayer(1).m_iRenderPosition, -1);
    PostNothing(HUDSystemEvents::kActivated);
    EXPECT_FALSE(Widget().IsOnScreen());
}

TEST_F(ChallengeTotem, AfterTheSessionResetTheNextHUDActivationShowsTheTotemAgain) {
    // The reset puts the movie's totem back to its hidden start; the widget
    // follows it, so the HUD's activation after a restart (or the next song)
    // brings the totem back, whether it was shown or frozen by a pause.
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "shown");
        TwoPlayers();
        ASSERT_TRUE(Read("_root.myHudChallengeTotem.visible").GetBool());
        if (paused) PostNothing(HUDSystemEvents::kGameplayPaused);
        hud->ResetViewsAndComponents();
        EXPECT_FALSE(Read("_root.myHudChallengeTotem.visible").GetBool());
        EXPECT_FALSE(Widget().IsOnScreen());
        // The reset has already ended the freeze's hold on the totem, so the unpause comes late
        // and must not stop the activation that follows.
        if (paused) PostNothing(HUDSystemEvents::kGameplayUnpaused);
        PostNothing(HUDSystemEvents::kActivated);
        EXPECT_TRUE(Widget().IsOnScreen());
        EXPECT_TRUE(Read("_root.myHudChallengeTotem.visible").GetBool());
        // Being visible is not enough: a score of 60000000 must also reach the first bar as 0.6,
        // which shows that the bars are written again after the reset.
        Scores(60000000, 40000000);
        hud->Update(1.0f / 30);
        EXPECT_FLOAT_EQ(f32(Percent(1)), 0.6f);
        hud->Deactivate();
        players->RemoveAllPlayers();
        m_stats.clear();
    }
}
