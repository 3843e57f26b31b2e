// The single-identity mock through the real event manager: the four action
// events answered after their delays (drawn from a seeded generator, the
// expected values worked out apart from the engine's generator), one after
// another; refusals for a wrong payload and for a full table; shutdown.
#include "online/clients/single_identity_mock.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each mock in these tests that needs known delays starts from this seed, so its first request
// gets the same random number whatever the action; only the range differs.
constexpr u32 kSeed = 5489;
// The delays of the first draws of MT19937 seeded with 5489, per action, in
// single precision.
constexpr f32 kCheckDelays[10] = {7.07361841f, 3.67738509f, 7.52895975f, 7.17504263f, 3.63493395f,
                                  7.84433889f, 7.56687927f, 4.10517025f, 6.16179657f, 4.54083538f};
// The first draw is about 0.814724, and a delay is 3 seconds plus the draw times the action's
// span. Sign-in has a span of 8: 3 + 8 * 0.814724 = 9.51779. Create-user has 10 and gives
// 11.14724, sign-out has 3 and gives 5.44417, and the check has 5 and gives 7.07362.
constexpr f32 kFirstSignIn = 9.51778984f;
constexpr f32 kFirstCreateUser = 11.1472368f;
constexpr f32 kFirstSignOut = 5.44417095f;

// The position in this array is also the context number given to Subscribe, and OnResult turns it
// back into the name. The order must match the indices used in the tests.
const char* const kResults[] = {"EVENT_SI_RESULT_CHECK_USER_AUTHENTICATED", "EVENT_SI_RESULT_SIGN_IN",
                                "EVENT_SI_RESULT_CREATE_USER", "EVENT_SI_RESULT_SIGN_OUT"};

// The fields are copied out of the payload, so no answer keeps a pointer to an object that may be
// gone after the callback.
struct SAnswer {
    std::string event;
    u32 failed;
    i32 status;
    i32 errorCode;
    i32 responseCode;
    f32 at;  // the test's clock when it came
};

class SingleIdentity : public ::testing::Test {
protected:
    // The event manager is shared by the whole process. It is started only if nobody has done so,
    // and startedEvents remembers that, so TearDown leaves a manager started elsewhere running. It
    // must be up before the mock subscribes to it.
    void SetUp() override {
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) {
            ASSERT_TRUE(events.Init(nullptr));
            startedEvents = true;
        }
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_TRUE(events.Subscribe(kResults[i], EventDelegate(this, &SingleIdentity::OnResult), i));
        }
        mock.Initialise(nullptr);
    }
    // The mock stops first, then the delegates bound to this fixture are removed, since they would
    // otherwise point at a destroyed object. Unsubscribe finds them by an equal delegate built
    // anew, and the manager is shut down last.
    void TearDown() override {
        mock.Shutdown();
        EventManager& events = EventManager::Instance();
        for (const char* name : kResults) events.Unsubscribe(name, EventDelegate(this, &SingleIdentity::OnResult));
        if (startedEvents) events.Shutdown();
    }
    void OnResult(u32 context, u32 kind, u32, uptr value) {
        ASSERT_EQ(kind, u32(kEventArgPayload));
        // The value has to be turned back into an IObject pointer, the type it was posted as,
        // before dynamic_cast can check the real class. A payload of another class gives null and
        // fails the next line.
        const auto* r = dynamic_cast<const CEventDataSingleIdentityMockResult*>(reinterpret_cast<IObject*>(value));
        ASSERT_NE(r, nullptr);
        answers.push_back({kResults[context], r->failed, r->status, r->errorCode, r->responseCode, clock});
    }
    // A null payload is posted as an event without an argument, which is how the tests produce a
    // request with its payload missing.
    static void Post(const char* name, IObject* payload) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    // The clock moves first because the mock answers from inside its Update, and OnResult stamps
    // the answer with the clock. In the other order each answer would appear one step too early.
    void Update(f32 dt) {
        clock += dt;
        mock.Update(dt);
    }
    // Updates in steps until an answer comes or the seconds pass.
    void RunFor(f32 seconds, f32 step = 0.01f) {
        // The sum of float steps is not exact, so the number of updates can be off by one. Callers
        // add a margin to the delay they wait for, 0.02 or 0.1 seconds.
        for (f32 t = 0.0f; t < seconds; t += step) Update(step);
    }
    // All four fields are compared here and in Rejected, so a half-filled result counts as
    // neither.
    static bool Succeeded(const SAnswer& a) {
        return a.failed == 0 && a.status == 3 && a.errorCode == 0 && a.responseCode == 200;
    }
    static bool Rejected(const SAnswer& a) {
        return a.failed == 1 && a.status == 4 && a.errorCode == 0 && a.responseCode == 0;
    }

    // GoogleTest builds a new fixture for each test, so each one starts at the first number of the
    // sequence.
    SingleIdentityMock mock{kSeed};
    std::vector<SAnswer> answers;
    f32 clock = 0.0f;
    bool startedEvents = false;
};

TEST_F(SingleIdentity, EachActionIsAnsweredOnItsResultEventAfterItsDelay) {
    CEventDataSingleIdentityAuthentication check;
    CEventDataSingleIdentitySignIn signIn;
    CEventDataSingleIdentityCreateUser createUser;
    CEventDataSingleIdentityAuthentication signOut;
    const struct {
        const char* action;
        IObject* payload;
        const char* result;
        f32 delay;
    } cases[] = {
        {"EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &check, kResults[0], kCheckDelays[0]},
        {"EVENT_SI_ACTION_SIGN_IN", &signIn, kResults[1], kFirstSignIn},
        {"EVENT_SI_ACTION_CREATE_USER", &createUser, kResults[2], kFirstCreateUser},
        {"EVENT_SI_SIGN_OUT", &signOut, kResults[3], kFirstSignOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // A new mock per row starts the sequence again, which makes each action take the first
        // number.
        SingleIdentityMock fresh(kSeed);
        fresh.Initialise(nullptr);
        // With two mocks listening, both would take the request and answer it. The call is
        // repeated in each round and again in TearDown, so Shutdown must accept a mock that has
        // already stopped.
        mock.Shutdown();  // only the fresh one listens
        answers.clear();
        Post(c.action, c.payload);
        ASSERT_EQ(fresh.GetPendingCount(), 1u);
        EXPECT_FLOAT_EQ(fresh.GetPendingDelay(0), c.delay);
        // Stops a hundredth of a second short of the delay, and the next step makes up the rest.
        // Together they pin the answer to its delay from both sides.
        fresh.Update(c.delay - 0.01f);
        EXPECT_TRUE(answers.empty());
        fresh.Update(0.01f);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].event, c.result);
        EXPECT_TRUE(Succeeded(answers[0]));
        EXPECT_EQ(fresh.GetPendingCount(), 0u);
        // Ends the subscriptions before the mock goes out of scope at the end of the round.
        fresh.Shutdown();
    }
}

// The table holds eight requests. The ninth uses up the ninth number, 6.16 seconds, although it is
// refused, so the request after it gets the tenth, 4.54.
TEST_F(SingleIdentity, TheNinthRequestOfAFrameIsRefusedAtOnceAndStillDrawsItsNumber) {
    CEventDataSingleIdentityAuthentication payload;
    for (int i = 0; i < 9; ++i) Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    EXPECT_EQ(mock.GetPendingCount(), 8u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].event, kResults[0]);
    EXPECT_TRUE(Rejected(answers[0]));
    for (u32 i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(mock.GetPendingDelay(i), kCheckDelays[i]) << i;
    // The head answered, a new request takes the tenth number.
    RunFor(kCheckDelays[0] + 0.02f);
    ASSERT_EQ(answers.size(), 2u);
    // The two answers so far are the refusal and the head. The head's slot is free and the others
    // have moved up, so the new request takes the last place, index 7.
    Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    ASSERT_EQ(mock.GetPendingCount(), 8u);
    EXPECT_FLOAT_EQ(mock.GetPendingDelay(7), kCheckDelays[9]);
}

// The payload is checked before a number is drawn. A bad request therefore leaves the sequence
// where it was, unlike a request refused because the table is full.
TEST_F(SingleIdentity, AMissingOrMistypedPayloadIsRefusedAtOnceWithoutADraw) {
    CEventDataSingleIdentityCreateUser createUser;
    CEventDataSingleIdentityMockResult result;
    const struct {
        const char* what;
        const char* action;
        IObject* payload;
        const char* answer;
    } cases[] = {
        {"sign-in with a create-user payload", "EVENT_SI_ACTION_SIGN_IN", &createUser, kResults[1]},
        {"sign-in without a payload", "EVENT_SI_ACTION_SIGN_IN", nullptr, kResults[1]},
        {"a check with a result payload", "EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &result, kResults[0]},
        {"sign-out with a create-user payload", "EVENT_SI_SIGN_OUT", &createUser, kResults[3]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        Post(c.action, c.payload);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].event, c.answer);
        EXPECT_TRUE(Rejected(answers[0]));
        EXPECT_EQ(mock.GetPendingCount(), 0u);
    }
    // Nothing was drawn: a good request takes the first number.
    CEventDataSingleIdentitySignIn signIn;
    // 9.51779 is the first number scaled for sign-in, after four refused requests.
    Post("EVENT_SI_ACTION_SIGN_IN", &signIn);
    EXPECT_FLOAT_EQ(mock.GetPendingDelay(0), kFirstSignIn);
}

TEST_F(SingleIdentity, QueuedRequestsAreAnsweredOneAfterAnother) {
    CEventDataSingleIdentityAuthentication payload;
    Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    const f32 step = 0.01f;
    RunFor(kCheckDelays[0] + kCheckDelays[1] + 0.1f, step);
    ASSERT_EQ(answers.size(), 2u);
    // Time moves in steps of 0.01, so an answer can come up to a step late; the second step of
    // tolerance covers rounding.
    EXPECT_NEAR(answers[0].at, kCheckDelays[0], 2 * step);
    // The second counts from the first answer, not from its own arrival.
    EXPECT_NEAR(answers[1].at - answers[0].at, kCheckDelays[1], 2 * step);
    // Both requests are answered and the table is empty, so this index has no entry and must read
    // as zero.
    EXPECT_EQ(mock.GetPendingElapsed(0), 0.0f);
}

TEST_F(SingleIdentity, ALargeStepAnswersOnlyTheHead) {
    CEventDataSingleIdentityAuthentication payload;
    Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    Post("EVENT_SI_SIGN_OUT", &payload);
    // 100 seconds exceed the longest delay, yet one update answers one request at the most. The
    // time left over is dropped, so the sign-out still has its full wait ahead.
    Update(100.0f);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].event, kResults[0]);
    ASSERT_EQ(mock.GetPendingCount(), 1u);
    EXPECT_EQ(mock.GetPendingElapsed(0), 0.0f) << "the next starts from zero";
    // Half a second is below the shortest delay of 3 seconds, so no answer can come yet.
    Update(0.5f);
    EXPECT_EQ(answers.size(), 1u);
    Update(100.0f);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].event, kResults[3]);
    EXPECT_TRUE(Succeeded(answers[1]));
}

TEST_F(SingleIdentity, DelaysStayWithinTheirRanges) {
    // Draws of 0 and 1 give the two ends of a range, and 0.5 its middle: for create-user 3 + 10 *
    // 0.5 = 8.
    const struct {
        u32 action;
        f32 u;
        f32 delay;
    } cases[] = {
        {SingleIdentityMock::kCheckUserAuthenticated, 0.0f, 3.0f}, {SingleIdentityMock::kCheckUserAuthenticated, 1.0f, 8.0f},
        {SingleIdentityMock::kSignIn, 1.0f, 11.0f},                {SingleIdentityMock::kCreateUser, 1.0f, 13.0f},
        {SingleIdentityMock::kCreateUser, 0.5f, 8.0f},             {SingleIdentityMock::kSignOut, 1.0f, 6.0f},
        {SingleIdentityMock::kSignOut, 0.0f, 3.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(SingleIdentityMock::DelayFor(c.action, c.u), c.delay) << c.action;
    // Drawn delays of sign-outs and create-users over many seeds.
    CEventDataSingleIdentityAuthentication signOut;
    CEventDataSingleIdentityCreateUser createUser;
    mock.Shutdown();
    for (u32 seed = 1; seed <= 200; ++seed) {
        // The product wraps at 32 bits. The multiplier is odd, so 200 different seeds stay
        // different while being spread far apart.
        SingleIdentityMock m(seed * 2654435761u);
        m.Initialise(nullptr);
        Post("EVENT_SI_SIGN_OUT", &signOut);
        Post("EVENT_SI_ACTION_CREATE_USER", &createUser);
        ASSERT_EQ(m.GetPendingCount(), 2u);
        // Index 0 is the sign-out and index 1 the create-user, in the order they were posted.
        EXPECT_GE(m.GetPendingDelay(0), 3.0f);
        EXPECT_LE(m.GetPendingDelay(0), 6.0f);
        EXPECT_GE(m.GetPendingDelay(1), 3.0f);
        EXPECT_LE(m.GetPendingDelay(1), 13.0f);
        m.Shutdown();
    }
}

TEST_F(SingleIdentity, ShutdownDropsPendingRequestsUnansweredAndStopsListening) {
    CEventDataSingleIdentityAuthentication payload;
    Post("EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &payload);
    Post("EVENT_SI_SIGN_OUT", &payload);
    mock.Shutdown();
    EXPECT_EQ(mock.GetPendingCount(), 0u);
    EXPECT_FALSE(mock.IsListening());
    Update(100.0f);
    // A listening mock would refuse this missing payload at once, so silence shows that it no
    // longer listens. The update before it shows that the dropped requests are not answered late.
    Post("EVENT_SI_SIGN_OUT", nullptr);
    EXPECT_TRUE(answers.empty()) << "neither answers nor refusals";
    EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_SI_ACTION_SIGN_IN"), 0u);
}

TEST_F(SingleIdentity, ThePayloadClassesAreMadeByNameAndPostedAsWholeCopies) {
    // The lookup goes by the whole string, so the spaces inside the angle brackets are part of the
    // names.
    const char* const names[] = {"CEventDataSingleIdentityMock< SSingleIdentityUserAuthenticationData >",
                                 "CEventDataSingleIdentityMock< SSingleIdentitySignInData >",
                                 "CEventDataSingleIdentityMock< SSingleIdentityCreateUserData >",
                                 "CEventDataSingleIdentityMockResult"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The caller owns the new object and deletes it through the base class.
        IObject* made = TypeRegistry::Create(name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeInfo()->Parent(), nullptr);
        EXPECT_EQ(made->GetTypeInfo()->Fields().Count(), 0u);
        delete made;
    }
    auto* made = static_cast<CEventDataSingleIdentityCreateUser*>(
        TypeRegistry::Create("CEventDataSingleIdentityMock< SSingleIdentityCreateUserData >"));
    // A newly made payload starts with empty strings, while the capacity is fixed by the type and
    // is there from the start.
    EXPECT_EQ(made->m_data.m_szText4.Length(), 0u);
    EXPECT_EQ(made->m_data.m_szText7.Capacity(), 3u);
    delete made;

    // A listener of this thread's queue gets its own copy of the answer.
    std::vector<SAnswer> queued;
    struct SQueued {
        std::vector<SAnswer>* out;
        void On(u32, u32, u32, uptr value) {
            const auto* r = dynamic_cast<const CEventDataSingleIdentityMockResult*>(reinterpret_cast<IObject*>(value));
            if (r) out->push_back({"", r->failed, r->status, r->errorCode, r->responseCode, 0.0f});
        }
    } listener{&queued};
    EventManager& events = EventManager::Instance();
    // Giving a thread id makes this a queued subscription: the answer waits until that thread
    // calls Dispatch. The fixture's own plain subscription to the same event is called during the
    // post.
    ASSERT_TRUE(events.SubscribeEx(kResults[3], EventDelegate(&listener, &SQueued::On), Thread::GetCurrentId()));
    CEventDataSingleIdentityAuthentication payload;
    Post("EVENT_SI_SIGN_OUT", &payload);
    Update(100.0f);
    EXPECT_TRUE(queued.empty()) << "delivered when the thread pumps";
    events.Dispatch();
    // Unsubscribing comes before the assertion, because a failed ASSERT returns at once and would
    // leave a delegate that points at the local listener.
    events.Unsubscribe(kResults[3], EventDelegate(&listener, &SQueued::On));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(Succeeded(queued[0]));
}

}  // namespace
