// The rivals arena UI state: the rivals events it listens to while the
// rivals round runs, the challenge intro on a real channel movie, and the
// permission check with its dialogs shown through the real dialog manager.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/rivals_arena_ui_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The user-profile side: the users it knows and each one's task as the
// test moves it on.
class CPermissions final : public RivalsArenaHooks::IPermissionSource {
public:
    // The tasks map doubles as the list of known users, so a test makes a user unknown simply by
    // giving it no task, as user 9 below.
    bool HasUser(u32 user) override { return tasks.count(user) != 0; }
    void StartPermissionTask(u32 user) override { started.push_back(user); }
    // Indexing adds an empty entry for a missing user, after which HasUser would say yes, so a
    // test sets the task before anything reads it.
    SAsyncResult ReadPermissionTask(u32 user) override { return tasks[user]; }
    std::map<u32, SAsyncResult> tasks;
    std::vector<u32> started;
};

// The defaults give value 0 and error 0, so Task(kDone) is a grant, while Task(kDone, 7) is a
// refusal and Task(kFailed, 0, 5) a failure with error 5.
SAsyncResult Task(u32 state, i32 value = 0, i32 error = 0) {
    SAsyncResult r;
    r.m_uState = state;
    r.m_iValue = value;
    r.m_iError = error;
    return r;
}

struct SCall {
    u32 state;
    i32 value, error;
};

class RivalsArenaUI : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is a singleton that outlives each test, so only the first test to get
        // here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        RivalsArenaHooks::SetPermissionSource(&permissions);
        model.Initialise();
        state = std::make_unique<CRivalsArenaUIState>();
        state->SetNonPlayingModel(&model);
    }
    void TearDown() override {
        // The state goes first, while the permission source, the model and the movie it was given
        // still exist.
        state.reset();
        RivalsArenaHooks::SetPermissionSource(nullptr);
        DialogTesting::Reset();
        // An id of 0 means the test loaded no movie.
        if (id) CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    // Loads a movie whose root logs calls in root.calls and hands its id to the state. Without the
    // intro the root has no myRivalChallengeIntro member, which is the case where Start must not
    // be attempted.
    void LoadMovie(bool withIntro) {
        std::string script = "root.calls = [];\n";
        if (withIntro)
            script +=
                "var i = new Sprite(); root.myRivalChallengeIntro = i;\n"
                "i.Start = function () { root.calls.push('Start'); };\n"
                "i.Stop = function () { root.calls.push('Stop'); };\n";
        movie = Load(script);
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        state->SetMovie(id);
    }
    // Posts one event and dispatches it before returning, so the handlers have run by the next
    // line of the test. The payload travels as a pointer, and the immediate dispatch lets tests
    // pass objects from their own stack.
    void Post(const char* event, IObject* payload = nullptr) {
        EventManager& events = EventManager::Instance();
        if (payload)
            events.Post(CEventName(event), SEventArg::Payload(payload, kEventArgPayload2));
        else
            events.Post(CEventName(event), EventArgNone);
        events.Dispatch();
    }
    void OnA(u32 s, i32 v, i32 e) { callsA.push_back({s, v, e}); }
    void OnB(u32 s, i32 v, i32 e) { callsB.push_back({s, v, e}); }
    // Starts a check with both callbacks recorded. The result is 1 only when the check is left
    // running; 0 covers an immediate answer, an unknown user and a check already in progress, so
    // tests read the state to tell these apart.
    u32 Start(u32 user) {
        return state->StartPermissionCheck(user, CRivalsArenaUIState::Callback(this, &RivalsArenaUI::OnA),
                                           CRivalsArenaUIState::Callback(this, &RivalsArenaUI::OnB));
    }

    CPermissions permissions;
    CQBTVNonPlayingModel model;
    std::unique_ptr<CRivalsArenaUIState> state;
    FlashKit::Movie* movie = nullptr;
    u32 id = 0;
    // The first list takes the task's outcome for every check that ends, the second only the
    // follow-up to a refusal.
    std::vector<SCall> callsA, callsB;
};

// The same event is posted against a movie without the intro and then one with it. A timer of -1
// means no intro is running, and hiding the intro puts it back to -1.
TEST_F(RivalsArenaUI, TheIntroStartsOnlyWhenTheMovieHasIt) {
    state->StartListening();
    LoadMovie(false);
    Post("EVENT_RIVALS_UI_SHOW_INTRO");
    EXPECT_FLOAT_EQ(state->GetIntroTimer(), -1.0f);
    // LoadMovie overwrites id and TearDown removes only the last one, so the first movie has to be
    // removed here.
    CScaleformManager::RemoveMovie(id);
    LoadMovie(true);
    Post("EVENT_RIVALS_UI_SHOW_INTRO");
    EXPECT_FLOAT_EQ(state->GetIntroTimer(), CRivalsArenaUIState::kIntroSeconds);
    Post("EVENT_RIVALS_UI_HIDE_INTRO");
    EXPECT_FLOAT_EQ(state->GetIntroTimer(), -1.0f);
    EXPECT_EQ(MovieCallLog::Read(movie), (std::vector<std::string>{"Start", "Stop"}));
}

TEST_F(RivalsArenaUI, RivalsEventsAreHeardOnlyWhileListening) {
    // Nobody is subscribed yet, and Post dispatches at once, so this event is gone before
    // StartListening and cannot be heard late.
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_FALSE(state->IsArenaStarted());
    state->StartListening();
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_TRUE(state->IsArenaStarted());
    LoadMovie(true);
    Post("EVENT_RIVALS_PLAYER_ACTIVATED");
    EXPECT_TRUE(state->IsIntroActive());
    state->StopListening();
    EXPECT_FALSE(state->IsIntroActive());
    // Stopping to listen also ends the intro on the movie. There is no Start in the log because
    // the activation alone marks the intro active without starting the movie's clip.
    EXPECT_EQ(MovieCallLog::Read(movie), std::vector<std::string>{"Stop"});
    Post("EVENT_RIVALS_ARENA_STOPPED");
    // The stop event came after StopListening, so the state still holds the last thing it heard.
    EXPECT_TRUE(state->IsArenaStarted());
}

// Follows the rival through a whole round: joining fills the current rival, leaving moves it to
// the previous one, and the next join empties the previous again. With ids 77 and 78 the pair
// (previous, current) goes from (none, 77) to (77, none) to (none, 78).
TEST_F(RivalsArenaUI, APlayerWhoLeftStaysThePreviousRivalUntilTheNextJoin) {
    state->StartListening();
    CEventDataZeruzevuraPlayer zeruzevura;
    zeruzevura.m_uRivalID = 77;
    Post("EVENT_RIVALS_PLAYER_ACTIVATED");
    EXPECT_TRUE(model.IsRivalPresent());
    EXPECT_TRUE(state->IsRivalActive());
    EXPECT_FLOAT_EQ(state->GetRivalFade(), 1.0f);
    Post("EVENT_RIVALS_ZERUZEVURA_JOINED", &zeruzevura);
    EXPECT_TRUE(state->IsRivalKnown());
    EXPECT_EQ(state->GetCurrentRival().m_uId, 77u);
    Post("EVENT_RIVALS_PLAYER_LEFT");
    EXPECT_EQ(state->GetPreviousRival().m_uId, 77u);
    EXPECT_TRUE(state->GetCurrentRival().Empty());
    EXPECT_FALSE(state->IsRivalActive());
    EXPECT_FLOAT_EQ(state->GetRivalFade(), -1.0f);
    zeruzevura.m_uRivalID = 78;
    Post("EVENT_RIVALS_ZERUZEVURA_JOINED", &zeruzevura);
    EXPECT_TRUE(state->GetPreviousRival().Empty());
    EXPECT_EQ(state->GetCurrentRival().m_uId, 78u);
    // Unlike a player leaving, this event is also checked to clear the known flag and the rival in
    // the non-playing model.
    Post("EVENT_RIVALS_NO_PLAYER");
    EXPECT_TRUE(state->GetCurrentRival().Empty());
    EXPECT_FALSE(state->IsRivalKnown());
    EXPECT_FALSE(model.IsRivalPresent());
}

// StartListening is deliberately absent: the published data arrives through a subscription that
// does not depend on it.
TEST_F(RivalsArenaUI, PublishedArenaDataIsKeptWhetherOrNotItListens) {
    CGameponentRivalsArenaData published;
    published.m_tFigures.m_uRound = 3;
    published.m_tFigures.m_uByte = 1;
    Post(CGameponentRivalsArenaData::kPublishName, &published);
    EXPECT_TRUE(state->GetArenaData().WasReceived());
    EXPECT_TRUE(state->GetArenaData().IsArenaInProgress());
    EXPECT_EQ(state->GetArenaData().GetFigures().m_uByte, 1u);
}

TEST_F(RivalsArenaUI, AStopWithAPayloadClearsTheModelsRival) {
    state->StartListening();
    Post("EVENT_RIVALS_PLAYER_ACTIVATED");
    // Without a payload the stop ends the intro but leaves the model's rival in place; the second
    // stop differs only in carrying a payload, and that one clears it.
    Post("EVENT_RIVALS_STOP");
    EXPECT_TRUE(model.IsRivalPresent());
    EXPECT_FALSE(state->IsIntroActive());
    CEventDataZeruzevuraPlayer payload;
    Post("EVENT_RIVALS_STOP", &payload);
    EXPECT_FALSE(model.IsRivalPresent());
}

TEST_F(RivalsArenaUI, APermittedUserCompletesAndIsGranted) {
    permissions.tasks[3] = Task(SAsyncResult::kPending);
    EXPECT_EQ(Start(3), 1u);
    EXPECT_TRUE(state->IsPermissionCheckBusy());
    // A pending task polls as 0 and leaves the check busy, so the caller has to keep polling.
    EXPECT_EQ(state->PollPermissionCheck(), 0u);
    // Done with value 0 is the only outcome here that polls as 1. It reaches the first callback
    // unchanged and raises no dialog.
    permissions.tasks[3] = Task(SAsyncResult::kDone, 0);
    EXPECT_EQ(state->PollPermissionCheck(), 1u);
    EXPECT_TRUE(state->IsPermissionGranted());
    EXPECT_FALSE(state->IsPermissionCheckBusy());
    ASSERT_EQ(callsA.size(), 1u);
    EXPECT_EQ(callsA[0].state, u32(SAsyncResult::kDone));
    EXPECT_EQ(callsA[0].value, 0);
    EXPECT_TRUE(callsB.empty());
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // A grant is not final: this event withdraws it after the check has ended.
    Post("EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK");
    EXPECT_FALSE(state->IsPermissionGranted());
}

TEST_F(RivalsArenaUI, ACheckThatAnswersAtOnceReturnsZero) {
    permissions.tasks[3] = Task(SAsyncResult::kDone, 0);
    // The 0 means that nothing is left to poll, not that the user was refused; the grant is
    // already set.
    EXPECT_EQ(Start(3), 0u);
    EXPECT_TRUE(state->IsPermissionGranted());
    EXPECT_EQ(Start(9), 0u);  // an unknown user starts nothing
    EXPECT_EQ(permissions.started, std::vector<u32>{3});
}

TEST_F(RivalsArenaUI, ASecondCheckWhileOneRunsReturnsZeroAndLeavesTheFirst) {
    permissions.tasks[3] = Task(SAsyncResult::kPending);
    // User 4's task is already done, so if the second check were to run, it would show at once in
    // result A and in the callbacks.
    permissions.tasks[4] = Task(SAsyncResult::kDone, 0);
    EXPECT_EQ(Start(3), 1u);
    EXPECT_EQ(Start(4), 0u);
    EXPECT_EQ(permissions.started, std::vector<u32>{3});
    EXPECT_EQ(state->GetResultA().m_uState, u32(SAsyncResult::kPending));
    EXPECT_TRUE(callsA.empty());
}

TEST_F(RivalsArenaUI, FailedTasksShowTheConnectionDialogUnlessTheirErrorIsTwo) {
    struct SCase {
        // Error 5 brings up the dialog; error 0 stays as quiet as error 2.
        i32 error;
        u32 dialogs;
    } cases[] = {{2, 0}, {0, 0}, {5, 1}};
    for (const SCase& c : cases) {
        // One state serves all the cases, so the dialogs and recorded calls are cleared each time
        // to make the counts below belong to this case alone.
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        callsA.clear();
        permissions.tasks[3] = Task(SAsyncResult::kPending);
        ASSERT_EQ(Start(3), 1u);
        permissions.tasks[3] = Task(SAsyncResult::kFailed, 0, c.error);
        // A failure polls as 0, just like a pending task; only the busy flag, checked below, tells
        // them apart.
        EXPECT_EQ(state->PollPermissionCheck(), 0u);
        EXPECT_EQ(DialogTesting::Count(), c.dialogs) << c.error;
        if (c.dialogs) {
            const CDialogRequest* d = DialogTesting::Head();
            ASSERT_TRUE(d);
            EXPECT_STREQ(d->title.c_str(), "STR_CONNECTIONERROR_TITLE");
            EXPECT_STREQ(d->message.c_str(), "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION");
            EXPECT_EQ(d->priority, 100u);
        }
        ASSERT_EQ(callsA.size(), 1u);
        // The task itself carried value 0. The callback gets 1 for a failure, so a listener that
        // looks only at the value cannot mistake it for a grant.
        EXPECT_EQ(callsA[0].value, 1);
        EXPECT_EQ(callsA[0].error, c.error);
        EXPECT_FALSE(state->IsPermissionGranted());
        EXPECT_FALSE(state->IsPermissionCheckBusy());
    }
}

// A task that is done with a value other than 0 is a refusal. It polls as 0, shows one dialog with
// a single option, and calls both callbacks.
TEST_F(RivalsArenaUI, ARefusalShowsTheRivalChallengesDialogAndGrantsNothing) {
    permissions.tasks[3] = Task(SAsyncResult::kPending);
    ASSERT_EQ(Start(3), 1u);
    permissions.tasks[3] = Task(SAsyncResult::kDone, 7);
    EXPECT_EQ(state->PollPermissionCheck(), 0u);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    const CDialogRequest* d = DialogTesting::Head();
    EXPECT_STREQ(d->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(d->title.c_str(), "STR_ESHOP_AUTH_TITLE");
    EXPECT_STREQ(d->message.c_str(), "PLT_STR_RIVAL_CHALLENGES");
    EXPECT_EQ(d->word, 1u);
    EXPECT_EQ(d->optionCount, 1u);
    EXPECT_FALSE(state->IsPermissionGranted());
    ASSERT_EQ(callsA.size(), 1u);
    // The first callback gets the task's own value, 7, while the second gets a fixed done with
    // value 1.
    EXPECT_EQ(callsA[0].value, 7);
    ASSERT_EQ(callsB.size(), 1u);
    EXPECT_EQ(callsB[0].state, u32(SAsyncResult::kDone));
    EXPECT_EQ(callsB[0].value, 1);
}

TEST_F(RivalsArenaUI, AResetCheckForgetsItsCallbacks) {
    permissions.tasks[3] = Task(SAsyncResult::kPending);
    ASSERT_EQ(Start(3), 1u);
    state->ResetPermissionCheck();
    EXPECT_FALSE(state->IsPermissionCheckBusy());
    // The task finishes after the reset, yet the poll no longer looks for it and returns 0 without
    // calling back.
    permissions.tasks[3] = Task(SAsyncResult::kDone, 0);
    EXPECT_EQ(state->PollPermissionCheck(), 0u);
    EXPECT_TRUE(callsA.empty());
}

}  // namespace
