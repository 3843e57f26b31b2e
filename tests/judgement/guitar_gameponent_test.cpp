// The guitar gameponent: tables, players' logic by guitar role index,
// publishing, pauses and the song's events.
#include "game/component/gamehaviour.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_time.h"
#include "game/types/gameplay_registration.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

// Runs a guitar gameponent against a two-chord chart, a written configuration file and a clock
// moved by hand, then reads the results back from its data, the process-wide tables and the event
// log. Control enters in two ways: events posted by name, which the gameponent has handled by the
// time the post returns, and frames that set the time, reset, write one player's input and update.
// Input records and rulesets are indexed by player slot, but guitarist records, state tables and
// logic roots by guitar role index, so slot 2 is guitarist 1 here. Judging a strum needs players,
// a begun song and a ruleset in that player's slot.
bool Plays(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

// A logic gamehaviour of one state holding the guitar traits.
CGamehaviour* MakeLogic() {
    auto* g = new CGamehaviour();
    g->m_pStates = new CGamehaviour_StateContainer();
    auto* s = new CGamehaviour_State();
    s->SetName("Play");
    s->m_pUpdates = new CGamehaviour_UpdateContainer();
    // The element type is spelled out because each new expression has its own pointer type: a bare
    // braced list of them would not deduce, and Append is given the common base pointer.
    for (IGamehaviour_Update* t :
         std::initializer_list<IGamehaviour_Update*>{new CTraitStrumValidator(), new CTraitStrumToleranceChecker(),
                                                     new CTraitButtonChecker(), new CTraitSingleNoteHandler(),
                                                     new CTraitGemHitMarker(), new CTraitStrumTimerReducer(),
                                                     new CTraitResultHandler(), new CTraitBadStrumResultHandler(),
                                                     new CTraitBatchResultHandler(), new CTraitMissedBatchHandler()})
        s->m_pUpdates->m_updates.Append(t);
    g->m_pStates->m_states.Append(s);
    return g;
}

// Holds the process-wide objects the gameponent relies on, but not the gameponent itself. Each
// test makes its own as a local, so it is destroyed when the test body ends, before TearDown
// destroys the players, the clock record and the configuration.
class GuitarGameponent : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        // The event manager is a process-wide instance that TearDown leaves running, so it is
        // initialised only when no earlier test has done so.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        // Written before a test can build or initialise a gameponent, so the configuration is
        // found on first use. The missing-file test removes it again.
        Write(CGuitarConfig::kPath, SmallGuitarConfig());
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        // Puts the simple check above in place of the built-in play test, which turns every
        // guitarist away here because no track entry is loaded.
        CGuitarGameponent::SetPlayTest(&Plays);
        log.Start();
    }
    // The play test and the configuration are process-wide, so leaving either in place would carry
    // it into the next test. Destroying the configuration here also covers the tests that end
    // without calling Shutdown.
    void TearDown() override {
        log.Stop();
        CGuitarGameponent::SetPlayTest(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }
    // Players in slots 0 (vocals), 1 and 2 (guitar): guitar role indexes 0, 1.
    void AddPlayers() {
        // The vocalist is never activated and lacks the guitar role. Its place in slot 0 shifts
        // the numbering, so slot and guitar role index differ for both guitarists and a mix-up of
        // the two shows in the tests.
        players->AddPlayer(0, 1u << kRoleVocals, 10);
        for (i32 slot : {1, 2}) {
            CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, 11 + u32(slot));
            p->Activate();
            p->SetDifficulty(i32(kExpert), true);
        }
    }
    // The chart is loaded and the players prepared before the begin event, which puts the loaded
    // chart into play. The payload is a local, which is enough because the event is delivered
    // before Post returns.
    void BeginSong(CGuitarGameponent& g) {
        std::vector<GemRecord> chart = {Gem(kGreen, 1.0f), Gem(kRed, 2.0f)};
        g.LoadChartGems(chart, 0.0f, 100.0f, 0);
        g.PreparePlayers();
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    }
    // Takes the player slot, not the guitar role index. The logic is only picked up by the next
    // frame, so a test runs one frame before it looks for the logic root.
    void GiveRuleset(CGuitarGameponent& g, u32 slot) {
        Pointer<CRuleset> r(new CRuleset());
        r->m_pLogic = MakeLogic();
        g.GetRulesetData().SetSlot(slot, r);
    }
    // One frame as the gameponent set runs it.
    u32 Frame(CGuitarGameponent& g, f32 t, u32 slot = 2, SGuitarPlayerInput in = {}) {
        // The clock record decides the judged time, while the step passed to Reset and Update
        // stays at 1/60 s. A test can therefore jump from 0.5 to 1.0 in a single call.
        time->SetTime(t);
        g.Reset(1.0f / 60.0f);
        // Marked here so that callers need not do it: a record that is not valid is skipped when
        // input is copied. The parameter is a copy, so the caller's record is unchanged.
        in.valid = 1;
        g.GetInputData().entries[slot] = in;
        return g.Update(1.0f / 60.0f);
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CEventLog log;
};

TEST_F(GuitarGameponent, FillsTheProcessWideTablesWhileItLives) {
    {
        // The inner scope ends the gameponent's life before the last two checks, which expect the
        // tables to be gone with it.
        CGuitarGameponent g;
        for (u32 k = 0; k < 2; ++k) {
            EXPECT_NE(CGuitarGameponent::GetGemStateTable(k), nullptr);
            EXPECT_NE(CGuitarGameponent::GetPlayContext(k), nullptr);
            EXPECT_EQ(CGuitarGameponent::GetGemStream(k), &g.GetStream());
        }
        // One past the last guitar role index gives null rather than a read beyond the tables.
        EXPECT_EQ(CGuitarGameponent::GetGemStateTable(2), nullptr);
    }
    EXPECT_EQ(CGuitarGameponent::GetGemStateTable(0), nullptr);
    EXPECT_EQ(CGuitarGameponent::GetPlayContext(1), nullptr);
}

TEST_F(GuitarGameponent, InitialiseNamesTheDataAndLoadsTheConfiguration) {
    CGuitarGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    EXPECT_TRUE(g.WasConfigLoaded());
    EXPECT_STREQ(g.GetGuitarData().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR");
    bool listed = false;
    // Compares addresses, so the output stream must list the gameponent's own data object and not
    // a copy of it.
    for (u32 i = 0; i < g.GetOutputStream()->GetSize(); ++i) listed |= g.GetOutputStream()->Get(i) == &g.GetGuitarData();
    EXPECT_TRUE(listed);
    EXPECT_FLOAT_EQ(GuitarJudgementConfig::Get()->GetStrumTimingWindow(kExpert), 0.05f);
    // Gives up the gameponent's hold on the configuration. Nobody else holds it here, so the
    // object itself goes away, which the next check sees as null.
    g.Shutdown();
    EXPECT_EQ(GuitarConfig::Get(), nullptr) << "let go at shutdown";
}

TEST_F(GuitarGameponent, AMissingConfigurationFileIsReported) {
    // Takes away the file SetUp wrote, so Initialise meets an absent one. The report must appear
    // exactly once.
    std::filesystem::remove(m_dir.Path() / "configs" / "config_guitar.xml");
    CGuitarGameponent g;
    g.Initialise(nullptr);
    EXPECT_FALSE(g.WasConfigLoaded());
    EXPECT_EQ(LinesContaining("Configs/Config_Guitar.xml could not be read"), 1u);
    g.Shutdown();
}

// A ruleset for slot 2, which holds the second guitarist: its logic is kept
// and run at guitar role index 1, and judges that player's strum.
TEST_F(GuitarGameponent, ARulesetForTheSecondGuitaristRunsAtGuitarRoleIndexOne) {
    AddPlayers();
    CGuitarGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    BeginSong(g);
    GiveRuleset(g, 2);
    // This frame takes the ruleset over: slot 2's changed flag is cleared and its logic appears at
    // index 1, while index 0 stays empty because slot 1 was given none.
    EXPECT_EQ(Frame(g, 0.5f), 0u);
    EXPECT_EQ(g.GetLogicRoot(0), nullptr);
    ASSERT_NE(g.GetLogicRoot(1), nullptr);
    EXPECT_EQ(g.GetRulesetData().m_abChanged[2], 0u);
    // Empties the log, so that the count after the strum covers that frame alone.
    log.Take();
    SGuitarPlayerInput in;
    in.Hold(0);
    in.strum = 1;
    // Lane 0 is held and strummed exactly at the green gem's time of 1.0, so chord 0 goes to state
    // 5 for this guitarist.
    Frame(g, 1.0f, 2, in);
    const CGuitaristData& second = g.GetGuitarData().guitarists[1];
    EXPECT_EQ(second.m_iPlayerIndex, 2);
    EXPECT_FLOAT_EQ(second.m_fJudgementTime, 1.0f);
    EXPECT_EQ(second.hits[0].m_uNewHit, 1u);
    EXPECT_EQ(CGuitarGameponent::GetChordStateTable(1)->GetState(0), 5u);
    EXPECT_EQ(CGuitarGameponent::GetChordStateTable(0)->GetState(0), 0u) << "the first guitarist played nothing";
    const auto e = log.Take();
    EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_HIT_NOTE"), 1);
    // The other guitarist's window moves on, but without logic no miss is
    // reported for it.
    Frame(g, 1.2f, 1);
    // At 1.2 the chord at 1.0 lies 0.2 s back and is out of reach, so its state moves from 0 to 1
    // even though no logic runs for this guitarist.
    EXPECT_EQ(CGuitarGameponent::GetChordStateTable(0)->GetState(0), 1u);
    const auto later = log.Take();
    EXPECT_EQ(std::count(later.begin(), later.end(), "EVENT_GUITAR_MISSED_NOTE"), 0);
    g.Shutdown();
}

TEST_F(GuitarGameponent, PausesThatApplyToPlayDisableItAndStatesZeroAndFourEnableIt) {
    CGuitarGameponent g;
    // The rows run in order on one gameponent, so each starts from the state the row before left.
    // The fourth row has a pausing state that does not apply to play, and stays enabled only
    // because the third row enabled it. The second row starts disabled and shows that state 2 does
    // not enable.
    const struct {
        u32 state;
        u32 applies;
        bool enabledAfter;
    } cases[] = {{1, 1, false}, {2, 1, false}, {4, 1, true}, {1, 0, true}, {1, 1, false}, {0, 1, true}};
    for (const auto& c : cases) {
        CEventDataGameplayHasPaused e;
        e.m_bPaused = c.state;
        e.m_bGameplayWasActive = c.applies;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_HAS_PAUSED"), SEventArg::Payload(&e));
        EXPECT_EQ(g.IsEnabled(), c.enabledAfter) << c.state << " " << c.applies;
    }
}

TEST_F(GuitarGameponent, ASmartBombMovesTheJudgementPastTheBombedChords) {
    AddPlayers();
    CGuitarGameponent g;
    BeginSong(g);
    // The vanta power's bomb names its player by index only.
    struct SCase {
        bool byPointer;
        i32 lastGem;
    } cases[] = {{true, 0}, {false, 4}};
    for (const SCase& c : cases) {
        CEventDataSmartBomb e;
        // Player index 1 is the first guitarist, so the result is read at guitarist 0. When the
        // pointer is left unset, the index alone has to find the same player.
        if (c.byPointer) e.m_pPlayer = players->GetPlayerAtIndex(1);
        e.m_iPlayerIndex = 1;
        e.m_iLastGem = c.lastGem;
        EventManager::Instance().Post(CEventName("EVENT_SMART_BOMB_FIRED"), SEventArg::Payload(&e));
        // The bombed gem becomes the last chord and the one before it the previous chord: a last
        // gem of 0 gives -1 and 0, and a last gem of 4 gives 3 and 4.
        EXPECT_EQ(g.GetGuitarData().guitarists[0].m_iPreviousChord, c.lastGem - 1) << c.byPointer;
        EXPECT_EQ(g.GetGuitarData().guitarists[0].m_iLastChord, c.lastGem) << c.byPointer;
    }
}

TEST_F(GuitarGameponent, TheSongEndResetsTheRecordsPublishesOnceAndDisables) {
    AddPlayers();
    CGuitarGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    BeginSong(g);
    CGuitarGameponentData copy;
    u32 received = 0;
    struct SCounter {
        u32* n;
        void On(u32, u32, u32, uptr) { ++*n; }
    } counter{&received};
    // Subscribed only around the song end, so nothing published while the song began is counted.
    // The counter is a local, so it has to be unsubscribed before the test ends.
    EventManager::Instance().Subscribe(CGuitarGameponent::kPublishName, EventDelegate(&counter, &SCounter::On));
    // A value other than the reset value of -1, so that the reset can be seen.
    g.GetGuitarData().guitarists[0].m_iLastChord = 5;
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
    EventManager::Instance().Unsubscribe(CGuitarGameponent::kPublishName, EventDelegate(&counter, &SCounter::On));
    EXPECT_EQ(received, 1u);
    EXPECT_FALSE(g.IsEnabled());
    EXPECT_EQ(g.GetGuitarData().guitarists[0].m_iLastChord, -1);
    g.Shutdown();
}

// A consumer's copy takes the records and clears its own frame flags first.
TEST_F(GuitarGameponent, ACopyOfTheGuitarDataTakesOnlyGuitarData) {
    CGuitarGameponentData published;
    published.count = 2;
    published.guitarists[1].m_iLastChord = 4;
    CGuitarGameponentData copy;
    copy.guitarists[0].m_uAnyHit = 1;
    // An object of the general data class, passed as an address just like the real one. The
    // receiver must tell the two apart and take no records from this one, so the count stays 0.
    CGameponent_Data other;
    copy.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&other));
    EXPECT_EQ(copy.guitarists[0].m_uAnyHit, 0u) << "cleared even by another class";
    EXPECT_EQ(copy.count, 0u);
    copy.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&published));
    EXPECT_EQ(copy.count, 2u);
    EXPECT_EQ(copy.guitarists[1].m_iLastChord, 4);
}

// Entry 0 keeps its own strum of 3, although the source holds 9 there, because the source record
// is not marked valid. Entry 1 is valid and is taken over.
TEST_F(GuitarGameponent, AnInputCopyTakesOnlyValidRecords) {
    CGuitarPlayerInputGameponentData from, to;
    to.entries[0].strum = 3;
    from.entries[1].strum = 1;
    from.entries[1].valid = 1;
    from.entries[0].strum = 9;  // not valid
    to.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&from));
    EXPECT_EQ(to.entries[0].strum, 3u);
    EXPECT_EQ(to.entries[1].strum, 1u);
}

// The vanta-power commands' gem list, as their reader hands it out.
struct SGemList {
    u32 ids[8] = {};
    u32 count = 0;
};
// Hands out a pointer into the list itself and copies nothing, so the list must outlive the use of
// the ids. The void pointer must really point to an SGemList, since the cast cannot check it.
u32 ReadGemList(const void* list, const u32** ids) {
    const auto* l = static_cast<const SGemList*>(list);
    *ids = l->ids;
    return l->count;
}

TEST_F(GuitarGameponent, ActivatingGemsMarksTheListedGemsOfThatGuitarist) {
    AddPlayers();
    CGuitarGameponent g;
    BeginSong(g);
    SGemList list;
    list.ids[0] = 1;
    list.ids[1] = 40000;  // past the table: ignored
    list.count = 2;
    // The payload carries only the address of the list. That is enough because the event is
    // handled before Post returns, while the list is still in scope.
    auto post = [&](i32 guitarIndex, CPlayer* player, bool flag) {
        CEventDataGuitarPlayerSetVantaPowerActivateGems e;
        e.m_iGuitarIndex = guitarIndex;
        e.m_pPlayer = player;
        e.m_pGemIDs = &list;
        e.m_bAlternate = flag;
        EventManager::Instance().Post(CEventName("EVENT_VANTAPOWER_ACTIVATE_GEMS"), SEventArg::Payload(&e));
    };
    // These refer to tables that exist only while the gameponent lives, so they must not be used
    // after it is destroyed.
    CGemStateTable& first = *CGuitarGameponent::GetGemStateTable(0);
    CGemStateTable& second = *CGuitarGameponent::GetGemStateTable(1);
    // The vanta-power rules install their own reader, and it stays for the process.
    VantaGemList::Install(nullptr);
    post(1, nullptr, true);
    EXPECT_FALSE(second.GetVantaGem(1)) << "no reader of the commands' list: nothing is marked";
    VantaGemList::Install(&ReadGemList);
    post(1, nullptr, true);
    EXPECT_TRUE(second.GetVantaGem(1));
    EXPECT_FALSE(second.GetVantaGem(0));
    EXPECT_FALSE(first.GetVantaGem(1)) << "only the named guitarist's gems";
    // Without a guitar index the player names the guitarist.
    post(-1, players->GetPlayerAtIndex(1), true);
    // Player index 1 sits at guitar role index 0, so the mark lands in the first table although
    // the guitar index passed was -1.
    EXPECT_TRUE(first.GetVantaGem(1));
    post(1, nullptr, false);
    EXPECT_FALSE(second.GetVantaGem(1)) << "the payload's flag is written";
    EXPECT_EQ(second.GetState(1), 1u) << "the gem's state is untouched";
    // Carries no payload and so names no guitarist. The first guitarist's mark, the only one still
    // set, has to go.
    EventManager::Instance().Post(CEventName("EVENT_VANTAPOWER_DEACTIVATE_GEMS"), EventArgNone);
    EXPECT_FALSE(first.GetVantaGem(1));
    VantaGemList::Install(nullptr);
}

// Each frame the guitarist's attached track score state takes the active
// gameplay flags; the first one latches once the player slept through a
// frame with notes in view.
TEST_F(GuitarGameponent, AnAttachedTrackScoreStateTakesTheActiveGameplayFlags) {
    // The link and its Uninstall at the end form a pair around the test, so the installed link
    // does not stay behind for other tests.
    GuitarScoringLink::Install();
    AddPlayers();
    CGuitarGameponent g;
    BeginSong(g);
    CPlayer* p = players->GetPlayerAtIndex(2);
    CPlayerStatistics* stats = CPlayerStatistics::Of(p);
    ASSERT_NE(stats, nullptr);
    CGuitarTrackScoreState* state = stats->GetGuitarStatistics();
    ASSERT_NE(state, nullptr);
    // The statistics may already be attached to a song. Detaching first makes the next frame a
    // true test of the unattached case, where the raised flags must not be copied.
    if (state->IsActive()) state->DetachFromSong();
    CGameponentDataActiveGameplay& active = g.GetActiveGameplayData();
    active.m_firstLatched.m_abFlags[2] = true;
    active.m_notesInView.m_abFlags[2] = true;
    Frame(g, 0.5f);
    EXPECT_EQ(state->m_abGuitarFlags[1], 0u) << "not attached: left alone";
    state->AttachToSong("warmup");
    // Flag 0 needs sleep and notes in view in the same frame, so the first two rows, with one of
    // them each, leave it at 0. The third row has both and sets it, and the fourth shows it
    // staying. Flags 1 and 2 simply follow the two latched inputs of the frame, so they can fall
    // again. The order of the rows matters.
    const struct {
        bool asleep, inView, first, second;
        u8 expected[3];
    } frames[] = {
        {false, true, true, false, {0, 1, 0}},
        {true, false, false, true, {0, 0, 1}},
        {true, true, false, false, {1, 0, 0}},
        {false, false, true, true, {1, 1, 1}},  // the first flag stays set
    };
    for (const auto& f : frames) {
        if (f.asleep) p->SendToSleep();
        else p->WakeUp();
        active.m_notesInView.m_abFlags[2] = f.inView;
        active.m_firstLatched.m_abFlags[2] = f.first;
        active.m_secondLatched.m_abFlags[2] = f.second;
        // Always the opposite of slot 2's flag, so reading the wrong slot would give a wrong
        // result.
        active.m_notesInView.m_abFlags[1] = !f.inView;  // another slot's flags do not count
        Frame(g, 0.5f);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(state->m_abGuitarFlags[i], f.expected[i]) << i;
    }
    state->DetachFromSong();
    GuitarScoringLink::Uninstall();
}

// A set list loads the next song's chart into another track slot while a
// song plays: the song in play keeps reading its own gems.
TEST_F(GuitarGameponent, TheNextSongsChartLoadingLeavesTheSongInPlayItsGems) {
    AddPlayers();
    CGuitarGameponent g;
    BeginSong(g);
    const SGemArray& song = g.GetStream().GetSongGems();
    ASSERT_EQ(song.m_uCount, 2u);
    ASSERT_NE(song.Get(1), nullptr);
    // Kept to compare addresses later: the gem must be the same object after the second load, not
    // an equal one in a rebuilt array.
    const GemRecord* second = song.Get(1);
    std::vector<GemRecord> next = {Gem(kRed, 30.0f), Gem(kGreen, 31.0f)};
    g.LoadChartGems(next, 0.0f, 100.0f, 1);
    ASSERT_EQ(song.m_uCount, 2u);
    EXPECT_EQ(song.Get(1), second);
    EXPECT_FLOAT_EQ(song.Get(0)->m_fTime, 1.0f);
    EXPECT_FLOAT_EQ(song.Get(1)->m_fTime, 2.0f);
    // The guitarists hold their own pointers to the gems, so these are checked apart from the
    // stream.
    for (const CGuitaristData& d : g.GetGuitarData().guitarists) {
        ASSERT_NE(d.m_pGems, nullptr);
        EXPECT_FLOAT_EQ(d.m_pGems->Get(1)->m_fTime, 2.0f);
    }
    // The next song begins on the chart loaded last.
    CEventDataSongBegin begin;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    ASSERT_EQ(g.GetStream().GetSongGems().m_uCount, 2u);
    EXPECT_FLOAT_EQ(g.GetStream().GetSongGems().Get(0)->m_fTime, 30.0f);
}

// A set list's next song starts its clock again from the song's start. A
// guitarist still in play from the song before, with an activation time
// taken late in it (a drop-in, or a difficulty switch), has the next song's
// early chords judged; one who dropped out stays out.
TEST_F(GuitarGameponent, AGuitaristInPlayFromTheLastSongHasTheNextSongsEarlyChordsJudged) {
    enum class ELate { kNothing, kDropIn, kDifficultySwitch, kDropOut };
    const struct {
        const char* name;
        ELate what;
        bool inPlay;
    } cases[] = {{"nothing late", ELate::kNothing, true},
                 {"drop-in", ELate::kDropIn, true},
                 {"difficulty switch", ELate::kDifficultySwitch, true},
                 {"drop-out", ELate::kDropOut, false}};
    AddPlayers();
    CPlayer* p = players->GetPlayerAtIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One player serves all the cases, so an earlier drop-out must not leave a later case
        // without its guitarist.
        if (!p->IsActivated()) p->Activate();
        CGuitarGameponent g;
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        // The case before left the clock at 2.3, and the first song has to begin from its start.
        time->SetTime(0.0f);
        BeginSong(g);
        GiveRuleset(g, 2);
        // 12 s into the first song.
        Frame(g, 12.0f);
        switch (c.what) {
            case ELate::kNothing: break;
            case ELate::kDropIn:
                // Activating again at 12.0 stamps the player with that time, which is later than
                // both chords of the next song.
                p->Deactivate();
                p->Activate();
                break;
            case ELate::kDifficultySwitch:
                // Down and back: each switch applied takes the clock's time.
                p->ScheduleDifficulty(i32(kExpert) - 1, 11.0f, true);
                // Both scheduled times, 11.0 and 11.5, lie behind the clock's 12.0, so both
                // switches are due. The chart's gems are for expert, so the player must be back
                // there before the next song.
                p->ScheduleDifficulty(i32(kExpert), 11.5f, false);
                p->Update(0.0f);
                p->Update(0.0f);
                ASSERT_EQ(p->GetDifficulty(), i32(kExpert));
                break;
            case ELate::kDropOut: p->Deactivate(); break;
        }
        if (c.what != ELate::kNothing && c.inPlay) {
            // An activation time of 12.0 would shut out the chords at 1.0 and 2.0 if it still
            // counted in the next song.
            EXPECT_FLOAT_EQ(p->GetActivationTime(), 12.0f) << "the first song's join keeps its time";
        }

        // The next song: its chart, its clock from its start, its begin, and
        // the players' reset of its lead-in.
        std::vector<GemRecord> next = {Gem(kGreen, 1.0f), Gem(kRed, 2.0f)};
        g.LoadChartGems(next, 0.0f, 100.0f, 1);
        time->SetTime(0.0f);
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        p->Reset();
        EXPECT_EQ(p->IsActivated(), c.inPlay);
        Frame(g, 0.5f);
        log.Take();
        SGuitarPlayerInput in;
        in.Hold(0);
        in.strum = 1;
        Frame(g, 1.0f, 2, in);
        // The chord at 2.0 is never played and is 0.3 s old here, so a guitarist in play gets one
        // miss besides the hit at 1.0. One who dropped out gets neither.
        Frame(g, 2.3f);
        const auto e = log.Take();
        EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_HIT_NOTE"), c.inPlay ? 1 : 0);
        EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_MISSED_NOTE"), c.inPlay ? 1 : 0);
        g.Shutdown();
    }
}

TEST_F(GuitarGameponent, WithoutALoadedTrackEntryNoGuitaristTakesPart) {
    AddPlayers();
    // Brings back the built-in play test. The chart's gems are loaded, but that alone does not
    // give the current track a chart, so an activated guitarist, whom the replaced test would
    // accept, is turned away.
    CGuitarGameponent::SetPlayTest(nullptr);
    CGuitarGameponent g;
    BeginSong(g);
    EXPECT_FALSE(CGuitarGameponent::CurrentTrackHasChart(i32(kExpert)));
    EXPECT_FALSE(CGuitarGameponent::TakesPartInPlay(*players->GetPlayerAtIndex(1)));
}

}  // namespace
}  // namespace Judgement
