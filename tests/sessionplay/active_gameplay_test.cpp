/*
 * Drives the active-gameplay component frame by frame over a small hand-made chart and section,
 * and checks the flags it puts out for each player slot. Players are added before Initialise,
 * because the checkers are chosen from those present then; a test next feeds the track data, sets
 * the game time and view window, and calls Update before it reads the output. Song begins go
 * through the global event manager and reach the component at a Dispatch. Apart from the test with
 * a real set, which sends the HUD's window as an event, the inputs are written directly into the
 * component.
 */
#include "game/session/active_gameplay.h"

#include "../session/session_fixture.h"
#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/guitar_config.h"
#include "game/payload/track_payloads.h"
#include "game/session/hud_gameponents.h"

#include <memory>

namespace {

// The component's track input holds bare pointers to the owner and section kept here. As fixture
// members they outlive the component, which is a local of each test body.
class ActiveGameplayTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The count has to match the array, since the table is only a pointer and a length.
        owner.table = {gems, 4};
        section.start = 10.0f;
        section.end = 20.0f;
    }
    // Points the component's track input at the chart and section.
    void FeedTrack(CGameponentActiveGameplay& c, bool withSection = true) {
        c.GetTrackInput().m_pGemTableOwner = &owner;
        // A null section with a chart still in place is a valid input: gems can be searched while
        // nothing can be said about the section.
        c.GetTrackInput().m_pSectionTiming = withSection ? &section : nullptr;
    }
    // The slot is the player's index, and the window is in the same seconds as the gem times and
    // the game time.
    void Window(CGameponentActiveGameplay& c, u32 slot, f32 start, f32 end) {
        c.GetHUDInput().m_aBlocks[slot].m_fWindowStart = start;
        c.GetHUDInput().m_aBlocks[slot].m_fWindowEnd = end;
    }
    // Post is given the address of a local, so the Dispatch belongs in here too: the handlers have
    // run before e goes out of scope, and a caller can check their effect at once.
    void SongBegin(bool counts) {
        CEventDataSongBegin e;
        e.m_bStageSong = counts;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
        EventManager::Instance().Dispatch();
    }
    // There is no check for a missing record, so one has to be installed before this is called.
    static void Time(f32 t) { CGameTimeRecord::Get()->SetTime(t); }
    // Player 0, a guitarist on difficulty 2, playing.
    CPlayer* AddPlayingGuitarist() {
        players->AddPlayer(0, kGuitar, 10);
        CPlayer* p = players->GetPlayerAtIndex(0);
        p->SetDifficulty(2, true);
        p->Activate();
        return p;
    }
    // One guitarist whose checker has searched the fed chart up to its last
    // gem, at 30, which is in view.
    void SearchToTheLastGem(CGameponentActiveGameplay& c) {
        AddPlayingGuitarist();
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(c.Initialise(nullptr), 0u);
        FeedTrack(c);
        Time(29.0f);
        // Of the four gems only the one at 30, index 3, lies between 29 and 31, so the search has
        // moved to the end of the chart.
        Window(c, 0, 29.0f, 31.0f);
        c.Update(0.016f);
        ASSERT_TRUE(c.GetOutput().m_notesInView.m_abFlags[0]);
    }

    // Each gem is a time and a difficulty, in rising order of time. The one at 12 has difficulty 1
    // so that a window can hold a gem and still show nothing to a player on difficulty 2.
    SActiveGem gems[4] = {{5.0f, 2}, {12.0f, 1}, {14.0f, 2}, {30.0f, 2}};
    SActiveGemTableOwner owner;
    CSectionTracker::SSection section;
};

// The result is the gem's index, or -1 for none. A window from 2.5 to 10 on difficulty 1 passes
// over the gem at 2 as too early and the one at 3 as the wrong difficulty, and gives index 3. The
// window from 2 to 2 still finds the gem at 2, so both ends count as inside. The last input is
// where to search from: with 2, the matching gem at index 1 is left out and index 3 is found.
TEST(GemWindowSearch, FindsAGemOfTheDifficultyInsideTheWindow) {
    const SActiveGem gems[] = {{1.0f, 0}, {2.0f, 1}, {3.0f, 0}, {4.0f, 1}};
    const SActiveGemTable t{gems, 4};
    struct SCase {
        f32 start, end;
        i32 difficulty, from, found;
    } cases[] = {
        {0.0f, 10.0f, 1, -1, 1}, {2.5f, 10.0f, 1, -1, 3}, {2.0f, 2.0f, 1, 0, 1}, {0.0f, 10.0f, 1, 2, 3},
        {0.0f, 10.0f, 3, -1, -1}, {4.5f, 9.0f, 1, -1, -1}, {0.0f, 1.5f, 1, -1, -1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FindGemInWindow(t, c.start, c.end, c.difficulty, c.from), c.found) << c.start << ".." << c.end;
    // An empty table gives -1 even though the window and difficulty would accept a gem.
    EXPECT_EQ(FindGemInWindow(SActiveGemTable{}, 0.0f, 10.0f, 0, -1), -1);
}

TEST_F(ActiveGameplayTest, CheckersFollowThePlayersPresentAtInitialisation) {
    players->AddPlayer(0, kGuitar, 10);
    players->AddPlayer(1, kVocals, 11);
    players->AddPlayer(2, kCompanion, 12);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    EXPECT_NE(dynamic_cast<const CActiveGameplayGuitarChecker*>(c.GetChecker(0)), nullptr);
    // The singer does get a checker object, one of the null kind, while the companion gets no
    // checker at all. Code that walks the slots has to allow for both.
    EXPECT_NE(dynamic_cast<const CActiveGameplayNullChecker*>(c.GetChecker(1)), nullptr);
    EXPECT_EQ(c.GetChecker(2), nullptr);
    EXPECT_STREQ(c.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY");
    players->AddPlayer(2, kGuitar, 13);
    // No track data has been fed at this point, so this also runs an Update without a chart or
    // section.
    c.Update(0.016f);
    EXPECT_EQ(c.GetChecker(2), nullptr) << "a player who joins later gets none";
    c.Shutdown();
    EXPECT_EQ(c.GetChecker(0), nullptr);
}

TEST_F(ActiveGameplayTest, NotesInViewMakeAnActivatedAwakePlayerActive) {
    players->AddPlayer(0, kGuitar, 10);
    CPlayer* p = players->GetPlayerAtIndex(0);
    p->SetDifficulty(2, true);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    struct SCase {
        f32 start, end;
        bool activated;
        bool inView, active;
    } cases[] = {
        {13.0f, 16.0f, true, true, true},   // the difficulty-2 gem at 14
        {11.0f, 13.0f, true, false, false}, // only a difficulty-1 gem
        {13.0f, 16.0f, false, true, false}, // not activated
    };
    // The cases share one component, so whatever the search remembers is carried along: the window
    // steps back from 13 to 11 and then forward again, and the gem at 14 must still be found the
    // second time.
    for (const SCase& k : cases) {
        if (k.activated) p->Activate();
        else p->Deactivate();
        Time(12.0f);
        Window(c, 0, k.start, k.end);
        c.Update(0.016f);
        EXPECT_EQ(c.GetOutput().m_notesInView.m_abFlags[0], k.inView) << k.start;
        EXPECT_EQ(c.GetOutput().m_gameplayActive.m_abFlags[0], k.active) << k.start;
        // Time 12 lies between 10 and 20, and this flag holds in all three cases, whatever is in
        // view and whether or not the player is activated.
        EXPECT_TRUE(c.GetOutput().m_insideSection.m_abFlags[0]);
    }
    c.Shutdown();
}

TEST_F(ActiveGameplayTest, ASleepingGuitarPlayerIsWokenOnceWhenNotesComeIntoView) {
    CPlayer* p = AddPlayingGuitarist();
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    CEventLog log({PlayerEvents::kWokenUp});
    players->SendPlayerToSleep(0);
    ASSERT_TRUE(p->IsAsleep());
    Window(c, 0, 0.0f, 1.0f);  // nothing in view
    c.Update(0.016f);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(p->IsAsleep());
    EXPECT_FALSE(c.GetOutput().m_gameplayActive.m_abFlags[0]);
    // The gem at 5 has the player's difficulty and is now in view, so the wake condition turns
    // from false to true.
    Window(c, 0, 4.0f, 6.0f);
    c.Update(0.016f);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(p->IsAsleep()) << "woken";
    // The condition is kept from one frame to the next and a wake comes only when it changes to
    // true. Without that memory a player who falls asleep among notes would be woken again every
    // frame.
    EXPECT_TRUE(c.GetPreviousWake(0));
    EXPECT_FALSE(c.GetOutput().m_gameplayActive.m_abFlags[0]) << "asleep while evaluated";
    // Asleep again with the notes still in view: the condition holds on, so
    // there is no second wake.
    p->SendToSleep();
    c.Update(0.016f);
    EXPECT_TRUE(p->IsAsleep());
    c.Shutdown();
}

TEST_F(ActiveGameplayTest, SectionFlagsLatchUntilTheNextCountedSongBegin) {
    // Index 2 is the difficulty the player is given below. With 0.5 here the second flag waits for
    // a time past 20.5, hence false at 20.2 and true at 20.6, while the inside flag already drops
    // at 20.2.
    GuitarConfig::Create()->GemAfterTolerance[2] = 0.5f;
    players->AddPlayer(0, kGuitar, 10);
    players->AddPlayer(1, kVocals, 11);
    CPlayer* p = players->GetPlayerAtIndex(0);
    p->SetDifficulty(2, true);
    p->Activate();
    p->SetActivationTime(8.0f);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    struct SStep {
        f32 time;
        bool first, second, inside;
    } steps[] = {
        {10.0f, false, false, true},   // not yet past the start
        {10.5f, true, false, true},    // activated at 8, before the start
        {11.0f, true, false, true},
        {20.2f, true, false, false},   // the end plus 0.5 not passed
        {20.6f, true, true, false},
        {25.0f, true, true, false},
    };
    for (const SStep& s : steps) {
        Time(s.time);
        // The steps run on one component in rising time, because a latched flag depends on the
        // frames before it: the first flag, set at 10.5, must still be there at 25.
        c.Update(0.016f);
        SCOPED_TRACE(s.time);
        EXPECT_EQ(c.GetOutput().m_firstLatched.m_abFlags[0], s.first);
        EXPECT_EQ(c.GetOutput().m_secondLatched.m_abFlags[0], s.second);
        EXPECT_EQ(c.GetOutput().m_insideSection.m_abFlags[0], s.inside);
        // The vocals-only player: flags 1 to 4 stay false, 5 follows the section.
        EXPECT_FALSE(c.GetOutput().m_notesInView.m_abFlags[1]);
        EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[1]);
        EXPECT_FALSE(c.GetOutput().m_secondLatched.m_abFlags[1]);
        EXPECT_EQ(c.GetOutput().m_insideSection.m_abFlags[1], s.inside);
    }
    SongBegin(true);
    EXPECT_TRUE(c.IsEnabled());
    // No Update lies between the song begin and this check, so the event's handler itself has to
    // clear the latched flags.
    EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[0]) << "a counted song begin clears the flags";
    EXPECT_FALSE(c.GetOutput().m_secondLatched.m_abFlags[0]);
    c.Shutdown();
    GuitarConfig::Destroy();
}

TEST_F(ActiveGameplayTest, ALaterActivationDoesNotCountAsPlayingTheSection) {
    players->AddPlayer(0, kGuitar, 10);
    CPlayer* p = players->GetPlayerAtIndex(0);
    p->Activate();
    // 15 is after the start at 10 but before the end at 20. Time 11 is already past the start, so
    // the first flag stays false because of the activation and not because the start is still to
    // come; at 21 the end has passed and the second flag is set.
    p->SetActivationTime(15.0f);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    for (f32 t : {11.0f, 12.0f, 21.0f}) {
        Time(t);
        c.Update(0.016f);
    }
    EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[0]);
    EXPECT_TRUE(c.GetOutput().m_secondLatched.m_abFlags[0]) << "active before the end";
    c.Shutdown();
}

// A player who takes over a slot mid-song is judged by its own activation,
// never through the one who left (whose data went with it).
TEST_F(ActiveGameplayTest, APlayerWhoTakesOverASlotIsJudgedByItsOwnActivation) {
    CPlayer* left = AddPlayingGuitarist();
    // An activation at 0 would earn the first flag. If the checker held on to this player, the
    // check at time 11 would see it set.
    left->SetActivationTime(0.0f);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    Time(5.0f);
    c.Update(0.016f);

    // The guitarist leaves; a singer joins beside the slot, then a new
    // guitarist takes it.
    players->RemovePlayer(0);
    CPlayer* singer = players->AddPlayer(1, kVocals, 13);
    ASSERT_NE(singer, nullptr);
    singer->Activate();
    // The singer also has an activation at 0, so picking the wrong player after the slot changed
    // hands would show up in slot 0's first flag as well.
    singer->SetActivationTime(0.0f);
    CPlayer* joined = players->AddPlayer(0, kGuitar, 12);
    ASSERT_NE(joined, nullptr);
    joined->SetDifficulty(2, true);
    joined->Activate();
    joined->SetActivationTime(15.0f);
    Time(11.0f);
    c.Update(0.016f);
    EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[0]) << "activated after the section's start";
    Time(21.0f);
    c.Update(0.016f);
    EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[0]);
    EXPECT_TRUE(c.GetOutput().m_secondLatched.m_abFlags[0]) << "active before the end";
    c.Shutdown();
}

TEST_F(ActiveGameplayTest, WithoutASectionTheSectionFlagsStayFalse) {
    players->AddPlayer(0, kGuitar, 10);
    players->GetPlayerAtIndex(0)->Activate();
    // Activated at 0, this player would earn both latched flags if a section were there, so the
    // missing section alone keeps them false at 11, 15 and 25.
    players->GetPlayerAtIndex(0)->SetActivationTime(0.0f);
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c, false);
    for (f32 t : {11.0f, 15.0f, 25.0f}) {
        Time(t);
        c.Update(0.016f);
        EXPECT_FALSE(c.GetOutput().m_firstLatched.m_abFlags[0]);
        EXPECT_FALSE(c.GetOutput().m_secondLatched.m_abFlags[0]);
        EXPECT_FALSE(c.GetOutput().m_insideSection.m_abFlags[0]);
    }
    c.Shutdown();
}

// The checker reads the track data of each frame: a track that is gone
// leaves nothing of its chart or section behind.
TEST_F(ActiveGameplayTest, WithoutTrackDataNothingOfTheTrackBeforeStays) {
    AddPlayingGuitarist();
    CGameponentActiveGameplay c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    FeedTrack(c);
    Time(15.0f);
    Window(c, 0, 13.0f, 16.0f);
    c.Update(0.016f);
    // These must be true first, or the false flags after the track is gone would prove nothing.
    // Time and window stay unchanged, so only the null inputs can make the difference.
    ASSERT_TRUE(c.GetOutput().m_notesInView.m_abFlags[0]);
    ASSERT_TRUE(c.GetOutput().m_insideSection.m_abFlags[0]);

    c.GetTrackInput().m_pGemTableOwner = nullptr;
    c.GetTrackInput().m_pSectionTiming = nullptr;
    c.Update(0.016f);
    EXPECT_FALSE(c.GetOutput().m_notesInView.m_abFlags[0]);
    EXPECT_FALSE(c.GetOutput().m_gameplayActive.m_abFlags[0]);
    EXPECT_FALSE(c.GetOutput().m_insideSection.m_abFlags[0]);
    c.Shutdown();
}

TEST_F(ActiveGameplayTest, ANewChartIsSearchedFromItsFirstGem) {
    CGameponentActiveGameplay c;
    ASSERT_NO_FATAL_FAILURE(SearchToTheLastGem(c));

    // The next song's chart has two gems, both in view at its start.
    const SActiveGem next[2] = {{1.0f, 2}, {2.0f, 2}};
    SActiveGemTableOwner nextOwner;
    nextOwner.table = {next, 2};
    // The new chart has two gems, so a search resumed from index 3 of the old one would start
    // beyond its end. The change of owner has to send the search back to the first gem.
    c.GetTrackInput().m_pGemTableOwner = &nextOwner;
    Time(0.5f);
    Window(c, 0, 0.0f, 3.0f);
    c.Update(0.016f);
    EXPECT_TRUE(c.GetOutput().m_notesInView.m_abFlags[0]);
    EXPECT_TRUE(c.GetOutput().m_gameplayActive.m_abFlags[0]);
    c.Shutdown();
}

TEST_F(ActiveGameplayTest, ASongBeginSearchesTheChartFromItsFirstGem) {
    CGameponentActiveGameplay c;
    ASSERT_NO_FATAL_FAILURE(SearchToTheLastGem(c));

    // The song played again on the same chart: its first gem is in view.
    SongBegin(true);
    Time(4.0f);
    Window(c, 0, 4.0f, 6.0f);
    c.Update(0.016f);
    EXPECT_TRUE(c.GetOutput().m_notesInView.m_abFlags[0]);
    c.Shutdown();
}

// Through a real set: an uncounted song begin disables the component, so
// its output is neither updated nor published; the HUD's data arrives
// through the link.
TEST_F(ActiveGameplayTest, AnUncountedSongBeginStopsUpdatesAndPublishing) {
    AddPlayingGuitarist();
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    // The unique_ptr remains the owner and the set is handed a bare pointer, so the set is shut
    // down at the end of the body while the component still exists.
    auto owned = std::make_unique<CGameponentActiveGameplay>();
    CGameponentActiveGameplay* c = owned.get();
    ASSERT_EQ(set.Add(c), 0u);
    CEventListenerGroup group;
    ASSERT_EQ(c->LinkInputs(group), 0u);
    // Linking only fills the group; the subscription has to follow before the HUD's event can
    // arrive.
    group.SubscribeAll();
    FeedTrack(*c);

    // Stands at the receiving end of the component's published data, so the test can tell what was
    // sent from what the component holds.
    CGameponentDataActiveGameplay seen(SongDataEvents::kActiveGameplay);
    CEventListenerGroup watch;
    watch.Add(CGameponent_DataLink(SongDataEvents::kActiveGameplay, EventDelegate(static_cast<CGameponent_Data*>(&seen), &CGameponent_Data::Receive)));
    watch.SubscribeAll();

    CHUDToGameGameponentData hud;
    hud.SetPublishName(CHUDToGameGameponentData::kPublishName);
    hud.players[0].viewStart = 13.0f;
    hud.players[0].viewEnd = 16.0f;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud, 5));
    EventManager::Instance().Dispatch();
    EXPECT_FLOAT_EQ(c->GetHUDInput().m_aBlocks[0].m_fWindowStart, 13.0f);

    Time(12.0f);
    set.Update(0.016f);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(seen.m_gameplayActive.m_abFlags[0]);

    SongBegin(false);
    EXPECT_FALSE(c->IsEnabled());
    // Clears the true received earlier, which would otherwise look like a new publication.
    seen.Reset();
    hud.players[0].viewStart = 0.0f;
    hud.players[0].viewEnd = 1.0f;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud, 5));
    EventManager::Instance().Dispatch();
    set.Update(0.016f);
    EventManager::Instance().Dispatch();
    // The two checks work together. The window now holds no gem, so an Update would have turned
    // the component's output false; it is still true, so none ran. Publishing that unchanged
    // output would have made the received flag true; it is false, so nothing was sent.
    EXPECT_FALSE(seen.m_gameplayActive.m_abFlags[0]) << "nothing published";
    EXPECT_TRUE(c->GetOutput().m_gameplayActive.m_abFlags[0]) << "the output stays as it was";

    // Both groups hold delegates to objects that end with this test, so they are unsubscribed
    // before those go.
    watch.UnsubscribeAll();
    group.UnsubscribeAll();
    set.Shutdown();
}

}  // namespace
