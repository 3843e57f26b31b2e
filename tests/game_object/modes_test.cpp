// Game modes through their records and states, and the state stack they
// run on.
#include "tests/game_object/game_fixture.h"

namespace {
// The tests step the game by whole frames and read the outcome two ways: the state name of each
// record by its index, and the order of the entries in m_journal. Index 0 is the first mode added
// and the highest index is the top.
class GameModes : public GameFixture {
protected:
    // A booted game whose own modes are out of the way: it stays in the intro.
    CGame& Quiet() {
        // A target of -1 asks for no state change, so the records the tests index are the ones
        // they add themselves.
        CGame& game = Booted();
        game.SetBootTarget(-1, 0);
        return game;
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) m_game->Update(1.0f / 60);
    }
    // Picks out one mode's calls together with each game mode event. Event entries carry no mode
    // name, so a comparison of the whole list suits a test with a single mode.
    std::vector<std::string> Of(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the entry, which makes it a prefix
        // test.
        for (const auto& e : m_journal)
            if (e.rfind(prefix, 0) == 0 || e.rfind("event EVENT_GAMEMODE", 0) == 0) out.push_back(e);
        return out;
    }
};

TEST_F(GameModes, AModeLoadsPlaysAndOnDestroyStopsBeforeItUnloads) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 3));
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_WAITFORLOAD");
    Frames(1);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_LOAD") << "nothing else loads: it loads in the same frame";
    EXPECT_EQ(game.BusyByte(0), 1);
    Frames(3);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_EQ(game.BusyByte(0), 0);
    // The load's own events would pass the filter in Of as well, so they are dropped before the
    // exit is recorded.
    m_journal.clear();
    game.DestroyTopGameMode();
    Frames(3);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    // The play-exited event comes before Stop, and the mode is deleted last, so a pointer to it
    // must not be used once the record is gone.
    const std::vector<std::string> expected = {
        "event EVENT_GAMEMODE_STATE_PLAY_EXITED", "a Stop", "a BeginUnload", "event EVENT_GAMEMODE_STATE_UNLOAD_ENTERED",
        "a OnUnloadComplete", "a destroyed"};
    EXPECT_EQ(Of("a "), expected);
}

TEST_F(GameModes, TheLoadCallsComeInTheirOrder) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 1));
    Frames(3);
    // On the way in, the mode's own call comes before the event: OnLoadStarted before
    // LOAD_ENTERED, Start before PLAY_ENTERED. A listener to either event finds that call already
    // made.
    const std::vector<std::string> expected = {"a BeginLoad", "a OnLoadStarted", "event EVENT_GAMEMODE_STATE_LOAD_ENTERED",
                                               "a OnLoadComplete", "a Start", "event EVENT_GAMEMODE_STATE_PLAY_ENTERED"};
    EXPECT_EQ(Of("a "), expected);
    EXPECT_GT(static_cast<CRecordingMode*>(game.GetGameMode(0))->updates, 0u);
}

TEST_F(GameModes, FlaggedWhileLoadingItFinishesLoadingAndUnloadsWithoutPlaying) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 5));
    Frames(2);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_LOAD");
    // The flag does not cut the load short; the mode leaves only after OnLoadComplete, so
    // BeginUnload follows a finished load.
    game.DestroyTopGameMode();
    Frames(10);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    EXPECT_TRUE(Has("a OnLoadComplete"));
    EXPECT_TRUE(Has("a BeginUnload"));
    // Start and Stop go as a pair: a mode that never started is not stopped.
    EXPECT_FALSE(Has("a Start"));
    EXPECT_FALSE(Has("a Stop"));
    EXPECT_FALSE(Has("event EVENT_GAMEMODE_STATE_PLAY_ENTERED"));
}

TEST_F(GameModes, FlaggedWhileWaitingItIsDestroyedWithoutLoading) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 5));
    // No frame has run since the mode was added, so it is still waiting. With nothing loaded there
    // is nothing to unload, but the mode is still deleted.
    game.DestroyTopGameMode();
    Frames(2);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    EXPECT_FALSE(Has("a BeginLoad"));
    EXPECT_FALSE(Has("a BeginUnload"));
    EXPECT_TRUE(Has("a destroyed"));
}

TEST_F(GameModes, TwoModesLoadOneAfterTheOtherAndTheLowerPausesThenResumes) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 2));
    game.AddGameMode(new CRecordingMode(m_journal, "b", 2));
    Frames(1);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_LOAD");
    EXPECT_STREQ(game.GetGameModeState(1), "GAMEMODESTATE_WAITFORLOAD") << "waits while the first loads";
    Frames(8);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PAUSE") << "beneath the top it pauses";
    EXPECT_STREQ(game.GetGameModeState(1), "GAMEMODESTATE_PLAY");
    EXPECT_TRUE(Has("a Pause"));
    game.DestroyTopGameMode();
    Frames(6);
    ASSERT_EQ(game.GetGameModeCount(), 1u);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_TRUE(Has("a Resume"));
    // The journal is not cleared in this test, so the one Start counted is the one from before the
    // pause.
    size_t starts = 0;
    for (const auto& e : m_journal) starts += e == "a Start";
    EXPECT_EQ(starts, 1u) << "a paused mode that is the top again resumes, it does not start again";
}

// A paused mode flagged for destruction stops once, before its pause-exit
// event, and is never resumed on its way out.
TEST_F(GameModes, APausedModeFlaggedStopsBeforeItsPauseExitAndIsNotResumed) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 1));
    game.AddGameMode(new CRecordingMode(m_journal, "b", 1));
    Frames(8);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PAUSE");
    m_journal.clear();
    // Flagging from index 0 takes both records, the paused one and the one playing above it.
    game.FlagGameModesForDestroy(0);
    Frames(8);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    size_t stops = 0;
    for (const auto& e : m_journal) stops += e == "a Stop";
    EXPECT_EQ(stops, 1u);
    EXPECT_FALSE(Has("a Resume"));
    // Mode b plays on top and is never paused, so the pause-exit entry can only come from a.
    const size_t stop = IndexOf("a Stop"), exited = IndexOf("event EVENT_GAMEMODE_STATE_PAUSE_EXITED");
    // size_t(-1) is the largest value, so without this check a missing event would satisfy the
    // first comparison below.
    ASSERT_NE(exited, size_t(-1));
    EXPECT_LT(stop, exited);
    EXPECT_LT(exited, IndexOf("a BeginUnload"));
}

TEST_F(GameModes, AFifthModeIsRefusedAndDeletedBeforeAnythingIsBuiltForIt) {
    CGame& game = Quiet();
    for (int i = 0; i < 4; ++i) game.AddGameMode(new CRecordingMode(m_journal, "m", 1));
    EXPECT_EQ(game.GetGameModeCount(), CGame::kMaxGameModes);
    // The game takes ownership even when it refuses, so the caller must not use or delete the
    // pointer after this call.
    game.AddGameMode(new CRecordingMode(m_journal, "fifth", 1));
    EXPECT_EQ(game.GetGameModeCount(), CGame::kMaxGameModes);
    EXPECT_TRUE(Has("fifth destroyed")) << "the refused mode is not leaked";
}

// A mode that answers its query with a value of its own.
class CAnsweringMode final : public CGameModeBase {
public:
    explicit CAnsweringMode(u32 answer) : m_uAnswer(answer) {}
    u32 QueryValue() const override { return m_uAnswer; }

private:
    u32 m_uAnswer;
};

TEST_F(GameModes, TheTopModeAnswersTheQuery) {
    CGame& game = Quiet();
    EXPECT_EQ(game.QueryTopGameMode(), 0u) << "no game modes";
    game.AddGameMode(new CAnsweringMode(7));
    EXPECT_EQ(game.QueryTopGameMode(), 7u);
    game.AddGameMode(new CAnsweringMode(9));
    EXPECT_EQ(game.QueryTopGameMode(), 9u) << "the last record is the top";
    // The removal needs no frame: the very next query already gets 7 from the record beneath.
    game.RemoveGameMode(1);
    EXPECT_EQ(game.QueryTopGameMode(), 7u);
}

TEST_F(GameModes, ARemovedRecordsStatesExitAndTheLaterRecordsMoveDown) {
    CGame& game = Quiet();
    game.AddGameMode(new CRecordingMode(m_journal, "a", 1));
    game.AddGameMode(new CRecordingMode(m_journal, "b", 1));
    game.AddGameMode(new CRecordingMode(m_journal, "c", 1));
    // Kept from before the removal, to show that the same object moves from index 2 to 1. An index
    // is not a lasting handle to a mode.
    CGameModeBase* c = game.GetGameMode(2);
    game.RemoveGameMode(1);
    ASSERT_EQ(game.GetGameModeCount(), 2u);
    EXPECT_EQ(game.GetGameMode(1), c);
    EXPECT_TRUE(Has("b destroyed"));
}

// A state that journals what its stack tells it.
class CNoteState final : public CStackState {
public:
    // The argument o of each callback names the other state in the change, as in "s0 exit s3"
    // followed by "s3 enter s0".
    CNoteState(Journal& j, const char* n) : m_j(j), m_n(n) {}
    void OnEnter(const char* o) override { m_j.push_back(m_n + " enter " + o); }
    void OnExit(const char* o) override { m_j.push_back(m_n + " exit " + o); }
    void OnCovered(const char* o) override { m_j.push_back(m_n + " cover " + o); }
    void OnUncovered(const char* o) override { m_j.push_back(m_n + " uncover " + o); }

private:
    Journal& m_j;
    std::string m_n;
};

TEST(StateStack, RequestsCarryOutTheirKinds) {
    Journal j;
    static const char* const names[6] = {"s0", "s1", "s2", "s3", "s4", "s5"};
    // Declared before the stack, so the stack is destroyed first and the raw pointers it was given
    // stay valid for its whole life.
    std::vector<std::unique_ptr<CNoteState>> states;
    CStateStack stack;
    for (const char* n : names) {
        states.push_back(std::make_unique<CNoteState>(j, n));
        ASSERT_TRUE(stack.Register(n, states.back().get()));
    }
    // An update of 0 carries out what is due without moving the stack's time on.
    stack.Update(0);
    EXPECT_EQ(j, Journal({"s0 enter Invalid State"})) << "the first state is entered at the first update";
    j.clear();
    // Pop on depth 1 does nothing.
    stack.Request(CStateStack::REQ_POP, nullptr, nullptr, 0);
    stack.Update(0);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(stack.GetDepth(), 1u);
    // Push up to six, then once more: the old top is entered again.
    for (u32 i = 1; i < 6; ++i) stack.Request(CStateStack::REQ_PUSH, names[i], nullptr, 0);
    // One update carries out all five queued pushes: depth 1 + 5 = 6.
    stack.Update(0);
    EXPECT_EQ(stack.GetDepth(), 6u);
    j.clear();
    stack.Request(CStateStack::REQ_PUSH, names[0], nullptr, 0);
    stack.Update(0);
    EXPECT_EQ(stack.GetDepth(), 6u);
    EXPECT_EQ(j, Journal({"s5 cover s0", "s5 enter s0"}));
    // A request due at 2.0 waits for it.
    j.clear();
    // Each update so far passed 0, so two steps of 1.0 are needed. After the first the request
    // still waits; after the second the time equals the due time, and that is enough.
    stack.Request(CStateStack::REQ_POP_TO_BOTTOM, nullptr, nullptr, stack.GetTime() + 2.0f);
    stack.Update(1.0f);
    EXPECT_EQ(stack.GetDepth(), 6u);
    stack.Update(1.0f);
    EXPECT_EQ(stack.GetDepth(), 1u);
    EXPECT_EQ(j.front(), "s5 exit s4");
    // Replace the top.
    j.clear();
    stack.Request(CStateStack::REQ_REPLACE_TOP, names[3], nullptr, stack.GetTime());
    stack.Update(0);
    EXPECT_EQ(j, Journal({"s0 exit s3", "s3 enter s0"}));
    // This compares pointers, not text: the stack gives back the very name pointer it was handed,
    // so names must outlive it.
    EXPECT_EQ(stack.GetTopName(), names[3]);
    // A full queue drops the request.
    for (u32 i = 0; i < CStateStack::kMaxRequests; ++i)
        EXPECT_TRUE(stack.Request(CStateStack::REQ_PUSH, names[1], nullptr, 100.0f));
    // No update runs between these requests, so the queue stays full and Request reports the drop
    // by returning false.
    EXPECT_FALSE(stack.Request(CStateStack::REQ_PUSH, names[1], nullptr, 100.0f));
    // Clearing empties the full queue and also sets the time back from 2.0 to 0.
    stack.Clear();
    EXPECT_EQ(stack.GetRequestCount(), 0u);
    EXPECT_EQ(stack.GetTime(), 0.0f);
}
}  // namespace
