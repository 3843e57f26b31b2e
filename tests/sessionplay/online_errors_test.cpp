/*
 * Reports online errors to a gameponent through the event manager and checks which are handled at
 * once, queued, replaced or dropped, and what the policy of a handled error does. The outcome is
 * read from the dialog queue, the recorded guide calls, the reboot events and the number of errors
 * still waiting. The fixture installs a fake clock, a fake host and a real dialog queue as globals
 * before it creates the gameponent, and removes them after deleting it. Separate tests cover the
 * display texts, the sort order and the withdrawal of a single dialog.
 */
#include "game/session/online_errors.h"

#include "core/event/event_manager.h"
#include "game/session/game_type_host.h"
#include "tests/support/dialog_testing.h"
#include "ui/game/game_dialog_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fake clock's current reading, moved by hand. SetUp declares 1000 ticks per second, so 10000
// stands for 10 s.
u64 g_ticks = 0;
u64 FakeTicks() { return g_ticks; }

// Answers the two standing queries from plain fields that a test can change at any time, and
// records the mode of each guide call, so both the number of calls and their argument can be
// checked.
class CErrorHost : public IGameTypeHost {
public:
    bool refused = false;
    bool signedIn = true;
    std::vector<i32> guides;
    bool IsOnlineServiceRefused() override { return refused; }
    bool IsPlatformSignedIn() override { return signedIn; }
    void OpenGuide(i32 mode) override { guides.push_back(mode); }
};

// Counts the deliveries of one event between construction and destruction. The delegate holds this
// object's address and the destructor builds the same one to unsubscribe, so a counter must stay
// where it was constructed. The name is kept as a pointer and has to outlive the counter.
struct SCounter {
    explicit SCounter(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name, EventDelegate(this, &SCounter::On));
    }
    ~SCounter() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &SCounter::On)); }
    void On(u32, u32, u32, uptr) { ++count; }
    const char* m_name;
    u32 count = 0;
};

// Maps the test's terms onto the generic payload fields. A deferred value of 0 means handle now,
// while 1 and 7 both make the error wait. The policy picks the handler: 1 shows a plain dialog, 2
// quits to the guide, 3 offers quit or reboot. Policies -1, 4 and 99 have no handler and such
// reports are dropped.
CEventDataOnlineError Error(i32 type, i32 deferred, i32 priority, i32 policy, const char* title = "T",
                            const char* message = "M") {
    CEventDataOnlineError e;
    e.m_iSource = type;
    e.m_iCode = deferred;
    e.m_iValueC = priority;
    e.m_iValueD = policy;
    e.m_szOptionKey.Assign(title);
    e.m_szDescriptionKey.Assign(message);
    return e;
}

class OnlineErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Reset before the gameponent is created, so that ticks left by an earlier test do not
        // count towards its timer.
        g_ticks = 0;
        COnlineErrorHandlingGameponent::SetTickSource(&FakeTicks, 1000);
        IGameTypeHost::Install(&host);
        IGameDialogQueue::Install(&dialogs);
        component = new COnlineErrorHandlingGameponent();
        ASSERT_EQ(component->Initialise(nullptr), 0u);
        // The gameponent hears only event names added to it. This one matches the default name in
        // Report, so tests that use the default reach it.
        ASSERT_TRUE(component->AddErrorEvent(CFixedString<128>("ERROR_ONLINE")));
        component->OnActivate();
    }
    void TearDown() override {
        // The gameponent goes first, while the host and the dialog queue are still installed,
        // because its going also withdraws a choice dialog that is still open. Both are members of
        // the fixture, so their global pointers must be cleared before the fixture is destroyed.
        component->OnDeactivate();
        component->Shutdown();
        delete component;
        IGameDialogQueue::Install(nullptr);
        IGameTypeHost::Install(nullptr);
        COnlineErrorHandlingGameponent::SetTickSource(nullptr, 0);
    }
    // Takes the error by value, so the payload address refers to a copy that lives until Dispatch
    // has returned.
    void Report(CEventDataOnlineError e, const char* name = "ERROR_ONLINE") {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e));
        EventManager::Instance().Dispatch();
    }
    void Post(const char* name) {
        EventManager::Instance().Post(CEventName(name), SEventArg());
        EventManager::Instance().Dispatch();
    }
    // The dialogs shown for player 0, in queue order (titles and priorities).
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        SSessionDialog d;
        u32 handle = 0;
        // Reading empties the queue: each head is answered with its default option, which removes
        // it and brings up the next. A second call therefore returns just the dialogs shown since
        // the first. An entry reads title/message@priority, for example NOW/MSG@0.
        while (dialogs.GetHead(0, d, handle)) {
            out.push_back(std::string(d.title.c_str()) + "/" + d.message.c_str() + "@" + std::to_string(d.priority));
            // A refused answer leaves the same head in place, so the loop has to stop or it would
            // read that dialog forever.
            if (!DialogTesting::Answer(handle, d.defaultOption)) break;
        }
        return out;
    }

    CErrorHost host;
    CGameDialogQueue dialogs;
    COnlineErrorHandlingGameponent* component = nullptr;
};

TEST(OnlineErrorTexts, EachValueHasItsDisplayText) {
    EXPECT_STREQ(OnlineErrorText::Type(-1), "OnlineError: Type Not Set");
    EXPECT_STREQ(OnlineErrorText::Type(3), "OnlineError: Scheduled Asset");
    EXPECT_STREQ(OnlineErrorText::Type(9), "OnlineError: InActivity");
    EXPECT_EQ(OnlineErrorText::Type(10), nullptr);
    EXPECT_STREQ(OnlineErrorText::Priority(3), "Fatal Priority");
    EXPECT_EQ(OnlineErrorText::Priority(4), nullptr);
    EXPECT_STREQ(OnlineErrorText::Policy(3), "Quit to FEM or Reboot");
    // Value 4 has a text but no handler, so a report with this policy is still dropped.
    EXPECT_STREQ(OnlineErrorText::Policy(4), "Max");
    EXPECT_EQ(OnlineErrorText::Policy(-2), nullptr);
}

TEST(OnlineErrorOrder, HigherPriorityFirstAndEqualOnesKeepTheirOrder) {
    EXPECT_EQ(OnlineErrorEntryCompare(Error(0, 1, 3, 0), Error(0, 1, 1, 0)), -1);
    EXPECT_EQ(OnlineErrorEntryCompare(Error(0, 1, 1, 0), Error(0, 1, 3, 0)), 1);
    // Equal priorities give 1 rather than 0, whichever way round they are passed, so the result
    // does not tell a tie from a lower priority.
    EXPECT_EQ(OnlineErrorEntryCompare(Error(0, 1, 2, 0), Error(0, 1, 2, 0)), 1);
    COnlineErrorHandlingGameponent c;
    const i32 priorities[] = {1, 2, 1, 3, 2, 1, 3, 0, 2, 1};
    for (u32 i = 0; i < 10; ++i) ASSERT_TRUE(c.AppendError(Error(i32(i), 1, priorities[i], 0)));
    EXPECT_FALSE(c.AppendError(Error(10, 1, 3, 0))) << "an eleventh entry is refused";
    c.SortErrors();
    // The type doubles as the insertion index, which makes the order of ties visible: priority 3
    // was added at 3 and 6, priority 2 at 1, 4 and 8, priority 1 at 0, 2, 5 and 9, and priority 0
    // at 7.
    const i32 expectedTypes[] = {3, 6, 1, 4, 8, 0, 2, 5, 9, 7};
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(c.GetError(i).m_iSource, expectedTypes[i]) << i;
}

TEST_F(OnlineErrorsTest, AnErrorForNowIsHandledAtOnceAndEmptiesTheQueue) {
    Report(Error(2, 1, 1, 1, "OLD_A"));
    Report(Error(2, 7, 2, 1, "OLD_B"));
    EXPECT_EQ(component->GetErrorCount(), 2u);
    EXPECT_TRUE(Shown().empty()) << "deferred errors wait";
    // Its priority 0 is below that of both waiting errors. Being for now is what gets it handled
    // first, and the two others are discarded without being run.
    Report(Error(2, 0, 0, 1, "NOW", "MSG"));
    EXPECT_EQ(component->GetErrorCount(), 0u);
    EXPECT_EQ(Shown(), std::vector<std::string>{"NOW/MSG@0"});
    Post(COnlineErrorHandlingGameponent::kSectionMarkerHit);
    EXPECT_TRUE(Shown().empty()) << "the older errors went unhandled";
}

TEST_F(OnlineErrorsTest, OnlyTheMostImportantQueuedErrorRunsAtTheNextProcessingPoint) {
    for (const char* point : {COnlineErrorHandlingGameponent::kSectionMarkerHit,
                              COnlineErrorHandlingGameponent::kChannelChangeCompleted,
                              COnlineErrorHandlingGameponent::kProcessRequested}) {
        SCOPED_TRACE(point);
        Report(Error(2, 1, 1, 1, "LOW"));
        Report(Error(2, 1, 3, 1, "HIGH"));
        Report(Error(2, 1, 3, 1, "HIGH_LATER"));
        // Handling one error discards the rest, so each pass of the loop begins with an empty
        // queue again.
        Post(point);
        EXPECT_EQ(component->GetErrorCount(), 0u);
        // Between the two errors of priority 3 the earlier one wins. That priority only chooses
        // the error; the plain dialog itself is shown at 0, while the quit policies show theirs at
        // 100.
        EXPECT_EQ(Shown(), std::vector<std::string>{"HIGH/M@0"});
    }
    Post(COnlineErrorHandlingGameponent::kSectionMarkerHit);
    EXPECT_TRUE(Shown().empty()) << "an empty queue does nothing";
}

TEST_F(OnlineErrorsTest, TheQuitPolicyLeavesForTheGuideOnceInTheGameponentsLife) {
    SSessionDialog other;
    other.title.Assign("OTHER");
    other.AddOption(1);
    dialogs.Show(other);
    Report(Error(6, 0, 3, 2, "QUIT", "WHY"));
    EXPECT_EQ(host.guides, std::vector<i32>{0}) << "without a fade";
    EXPECT_EQ(Shown(), std::vector<std::string>{"QUIT/WHY@100"}) << "the other dialog was closed";
    // The quit policy is spent after its first use: a second error brings neither a dialog nor a
    // guide call for as long as this gameponent lives.
    Report(Error(6, 0, 3, 2, "QUIT_AGAIN"));
    EXPECT_EQ(host.guides.size(), 1u);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(OnlineErrorsTest, TheQuitOrRebootChoiceRebootsOrOpensTheGuideAndRearms) {
    SCounter reboots("EVENT_GAMEMODE_REBOOT_REQUESTED");
    // The expected values are running totals, since the counter and the host's list are not
    // cleared between cases. The reboot case brings the count to 1, the quit case adds guide mode
    // 1, and the cancelled case leaves both as they were.
    struct SCase {
        u32 option;
        u32 reboots;
        std::vector<i32> guides;
    } cases[] = {
        {COnlineErrorQuitOrRebootPolicy::kRebootOption, 1, {}},
        {COnlineErrorQuitOrRebootPolicy::kQuitOption, 1, {1}},
        {DialogOptions::kCancelled, 1, {1}},  // backed out of: neither
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.option);
        Report(Error(4, 0, 3, 3, "CHOOSE"));
        SSessionDialog d;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(0, d, handle));
        EXPECT_EQ(d.priority, 100);
        ASSERT_EQ(d.optionCount, 2u);
        EXPECT_EQ(d.options[0].id, 0x10000u);
        EXPECT_STREQ(d.options[0].text.c_str(), "STR_QUIT_TO_FRONTEND");
        EXPECT_EQ(d.options[1].id, 2048u);
        EXPECT_EQ(d.defaultOption, 0x10000u);
        // The handler for policy 3 is busy from showing its dialog until the answer, and while
        // busy it shows no further one.
        EXPECT_TRUE(component->GetHandler(3)->IsBusy());
        Report(Error(4, 0, 3, 3, "WHILE_OPEN"));
        EXPECT_EQ(dialogs.GetCount(0), 1u) << "no second dialog while one is open";
        ASSERT_TRUE(DialogTesting::Answer(handle, c.option));
        // The reboot request travels as an event, so the counter is read after a dispatch. The
        // guide call goes to the host directly.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(reboots.count, c.reboots);
        EXPECT_EQ(host.guides, c.guides);
        EXPECT_FALSE(component->GetHandler(3)->IsBusy()) << "re-armed";
    }
}

struct SAnswers {
    u32 count = 0;
    void On(const SSessionDialog&, u32) { ++count; }
};

// Closing by handle must remove exactly that request and leave its callback uncalled, unlike an
// answer, which removes the request and runs the callback.
TEST(GameDialogQueueClose, WithdrawsOneRequestWithoutItsAnswer) {
    CGameDialogQueue queue;
    SAnswers answers;
    SSessionDialog a;
    a.title.Assign("A");
    a.priority = 100;
    a.AddOption(1);
    a.callback = GameDialogAnswer(&answers, &SAnswers::On);
    // The copy takes the callback along, so both requests report to the same counter. It has to
    // stay 0 after A is withdrawn and reach 1 when B is answered.
    SSessionDialog b = a;
    b.title.Assign("B");
    const u32 ha = queue.Show(a);
    const u32 hb = queue.Show(b);
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    queue.CloseDialog(ha);
    EXPECT_FALSE(queue.IsQueued(ha));
    EXPECT_TRUE(queue.IsQueued(hb));
    EXPECT_EQ(queue.GetCount(0), 1u);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(queue.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "B");
    EXPECT_EQ(answers.count, 0u) << "a withdrawn request is not answered";
    queue.CloseDialog(ha);  // already gone
    // Show gave out non-zero handles for both requests, so 0 matches nothing in the queue and B
    // has to stay.
    queue.CloseDialog(0);
    EXPECT_EQ(queue.GetCount(0), 1u);
    EXPECT_TRUE(DialogTesting::Answer(hb, 1));
    EXPECT_EQ(answers.count, 1u);
}

TEST_F(OnlineErrorsTest, AnUnansweredQuitOrRebootDialogGoesWithItsMode) {
    SCounter reboots("EVENT_GAMEMODE_REBOOT_REQUESTED");
    Report(Error(4, 0, 3, 3, "FIRST_MODE"));
    SSessionDialog d;
    u32 stale = 0;
    ASSERT_TRUE(dialogs.GetHead(0, d, stale));
    // The mode goes (a quit to the guide from elsewhere) before the player answers.
    component->OnDeactivate();
    component->Shutdown();
    // The member is assigned a new gameponent below, so TearDown deletes that one and not this one
    // a second time.
    delete component;
    EXPECT_EQ(dialogs.GetCount(0), 0u) << "an error dialog survives the mode unless its owner withdraws it";
    // The handle died with the dialog, so a late answer is refused and cannot call back into the
    // deleted gameponent.
    EXPECT_FALSE(DialogTesting::Answer(stale, COnlineErrorQuitOrRebootPolicy::kRebootOption));

    // The next mode's gameponent asks again and its own answer still arrives.
    component = new COnlineErrorHandlingGameponent();
    ASSERT_EQ(component->Initialise(nullptr), 0u);
    ASSERT_TRUE(component->AddErrorEvent(CFixedString<128>("ERROR_ONLINE")));
    component->OnActivate();
    Report(Error(4, 0, 3, 3, "NEXT_MODE"));
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, d, handle));
    EXPECT_STREQ(d.title.c_str(), "NEXT_MODE");
    ASSERT_TRUE(DialogTesting::Answer(handle, COnlineErrorQuitOrRebootPolicy::kRebootOption));
    EventManager::Instance().Dispatch();
    // Only the second dialog's answer counts. The refused answer to the first must not have posted
    // a reboot.
    EXPECT_EQ(reboots.count, 1u);
    EXPECT_FALSE(component->GetHandler(3)->IsBusy());
}

// The choice waits for an answer only while its dialog is open: closed
// unanswered, or never shown, the next error asks again.
TEST_F(OnlineErrorsTest, TheQuitOrRebootChoiceAsksAgainOnceItsDialogIsGoneUnanswered) {
    SCounter reboots("EVENT_GAMEMODE_REBOOT_REQUESTED");
    // Each case names a way to close dialogs and says whether the choice is gone afterwards.
    // Closing the non-error dialogs spares it, so the handler stays busy and the second report
    // adds nothing.
    struct SCase {
        const char* name;
        void (*lose)(CGameDialogQueue&);
        bool asksAgain;
    } cases[] = {
        {"all players' dialogs closed", [](CGameDialogQueue& q) { q.CloseAllDialogsForAllPlayers(); }, true},
        {"player 0's dialogs closed", [](CGameDialogQueue& q) { q.CloseAllDialogs(0); }, true},
        {"non-error dialogs closed", [](CGameDialogQueue& q) { q.CloseNonErrorDialogs(); }, false},
    };
    u32 expectedReboots = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Report(Error(4, 0, 3, 3, "FIRST"));
        ASSERT_EQ(dialogs.GetCount(0), 1u);
        c.lose(dialogs);
        Report(Error(4, 0, 3, 3, "AGAIN"));
        SSessionDialog d;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(0, d, handle));
        EXPECT_EQ(dialogs.GetCount(0), 1u);
        // One dialog is open in each case, so the count cannot tell them apart. The title does:
        // AGAIN means the lost dialog was replaced, FIRST that it survived.
        EXPECT_STREQ(d.title.c_str(), c.asksAgain ? "AGAIN" : "FIRST");
        ASSERT_TRUE(DialogTesting::Answer(handle, COnlineErrorQuitOrRebootPolicy::kRebootOption));
        EventManager::Instance().Dispatch();
        // The count runs on across the cases, so the expected value rises from 1 to 3. In each
        // case one answer must arrive, whichever dialog was left open.
        EXPECT_EQ(reboots.count, ++expectedReboots) << "the shown dialog's answer arrives";
        EXPECT_FALSE(component->GetHandler(3)->IsBusy());
    }

    // No dialog queue: nothing is shown, so nothing is waited for.
    IGameDialogQueue::Install(nullptr);
    Report(Error(4, 0, 3, 3, "UNSEEN"));
    EXPECT_FALSE(component->GetHandler(3)->IsBusy());
    IGameDialogQueue::Install(&dialogs);
    // The unseen request was not kept for later: putting the queue back does not bring it up, and
    // the next error has to ask for itself.
    EXPECT_EQ(dialogs.GetCount(0), 0u);
    Report(Error(4, 0, 3, 3, "SEEN"));
    SSessionDialog d;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, d, handle));
    EXPECT_STREQ(d.title.c_str(), "SEEN");
    EXPECT_TRUE(component->GetHandler(3)->IsBusy());
}

TEST_F(OnlineErrorsTest, TheServiceAndPlatformStandingReplaceTheReport) {
    host.refused = true;
    // The report asks for a plain dialog at a later time, but a refused service replaces it as a
    // whole. The ban text is shown at once under the quit policy, hence priority 100 and guide
    // mode 0.
    Report(Error(2, 1, 0, 1, "IGNORED"));
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE/STR_DIALOGDESCRIPTION_PLAYER_BANNED@100"});
    EXPECT_EQ(host.guides, std::vector<i32>{0});
    EXPECT_EQ(component->GetErrorCount(), 0u);

    // Not signed in (on a gameponent whose quit policy has not acted yet):
    // the network error, which quits too; a report without any payload
    // still counts.
    COnlineErrorHandlingGameponent fresh;
    // Its own event name keeps this report away from the fixture's gameponent. This one is neither
    // initialised nor activated, as adding the event is enough to subscribe.
    ASSERT_TRUE(fresh.AddErrorEvent(CFixedString<128>("ERROR_ONLINE_FRESH")));
    host.refused = false;
    host.signedIn = false;
    EventManager::Instance().Post(CEventName("ERROR_ONLINE_FRESH"), SEventArg());
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE/STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE@100"});
    // Unsubscribes before the local is destroyed, so that the event manager does not keep a
    // delegate to a dead object.
    fresh.Shutdown();
}

TEST_F(OnlineErrorsTest, BadReportsChangeNothing) {
    // Another class of payload, no payload, and policies without a handler.
    CEventDataSpinnerShow other;
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&other));
    // The host reports normal standing here, so there is no replacement error and the empty report
    // is dropped. When the player is not signed in, the same empty report does lead to a dialog.
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg());
    EventManager::Instance().Dispatch();
    for (i32 policy : {-1, 4, 99}) {
        // Each policy is tried both for now and deferred. The count of 0 after the loop shows that
        // an error without a handler is turned away before it is queued.
        Report(Error(2, 0, 3, policy));
        Report(Error(2, 1, 3, policy));
    }
    EXPECT_EQ(component->GetErrorCount(), 0u);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(component->GetHandler(-1), nullptr);
    EXPECT_EQ(component->GetHandler(4), nullptr);
}

TEST_F(OnlineErrorsTest, ReportsAfterResumingAreDroppedUntilTheNextActivation) {
    Post(COnlineErrorHandlingGameponent::kGameResuming);
    EXPECT_TRUE(component->IsResuming());
    // One report is for now and one deferred, since resuming must stop both ways in: nothing is
    // shown and nothing is queued for later.
    Report(Error(2, 0, 0, 1, "DROPPED"));
    Report(Error(2, 1, 0, 1, "DROPPED_TOO"));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(component->GetErrorCount(), 0u);
    component->OnDeactivate();
    component->OnActivate();
    EXPECT_FALSE(component->IsResuming());
    Report(Error(2, 0, 0, 1, "TAKEN"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"TAKEN/M@0"});
}

// The shell posts the resume from its own thread while the game thread
// reports and handles online errors: the resuming flag is written there
// and read here.
TEST_F(OnlineErrorsTest, AResumeFromTheShellsThreadDropsTheReportsAfterIt) {
    std::atomic<bool> posted{false};
    std::thread shell([&] {
        EventManager::Instance().Post(CEventName(COnlineErrorHandlingGameponent::kGameResuming), SEventArg());
        // Set after Post has returned, so once the loop below sees it the resume has certainly
        // been posted.
        posted.store(true);
    });
    // Reports go on while the shell resumes; those before it are handled.
    while (!posted.load()) {
        Report(Error(2, 1, 0, 1, "BEFORE"));
        // Empties the queue on each pass, as the number of passes depends on thread timing and ten
        // waiting errors would fill it.
        component->DiscardErrors();
    }
    shell.join();
    // There is no dispatch between the join and this check, so the test expects the flag to be set
    // by the time the loop has ended.
    EXPECT_TRUE(component->IsResuming());
    (void)Shown();
    // Dialogs left from before the resume were drained above, so an empty result now speaks for
    // this report alone.
    Report(Error(2, 0, 0, 1, "DROPPED"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(OnlineErrorsTest, AFullQueueIsEmptiedBeforeTheNextError) {
    for (i32 i = 0; i < 10; ++i) Report(Error(i, 1, 0, 0));
    EXPECT_EQ(component->GetErrorCount(), 10u);
    // Ten waiting errors fill the queue. A report then clears them and goes in alone, whereas
    // AppendError called directly on a full queue refuses the new entry.
    Report(Error(42, 1, 0, 0));
    ASSERT_EQ(component->GetErrorCount(), 1u);
    EXPECT_EQ(component->GetError(0).m_iSource, 42);
}

TEST_F(OnlineErrorsTest, ErrorEventsAreRecordedOnceAndUnsubscribedAtShutdown) {
    EXPECT_FALSE(component->AddErrorEvent(CFixedString<128>("ERROR_ONLINE"))) << "already recorded";
    EXPECT_EQ(component->GetEventCount(), 1u);
    Report(Error(2, 1, 0, 0));
    EXPECT_EQ(component->GetErrorCount(), 1u) << "one subscription, one report";
    for (i32 i = 1; i < 10; ++i)
        EXPECT_TRUE(component->AddErrorEvent(CFixedString<128>(("ERROR_" + std::to_string(i)).c_str())));
    // ERROR_ONLINE and the nine names above make ten, which is the limit. A refused name is not
    // subscribed either, so of the next two reports only ERROR_9 arrives and the count goes from 1
    // to 2.
    EXPECT_FALSE(component->AddErrorEvent(CFixedString<128>("ERROR_ELEVENTH")));
    Report(Error(2, 1, 0, 0), "ERROR_ELEVENTH");
    Report(Error(2, 1, 0, 0), "ERROR_9");
    EXPECT_EQ(component->GetErrorCount(), 2u);
    // TearDown deactivates and shuts down this gameponent once more, so both calls have to
    // tolerate one that is already shut down.
    component->Shutdown();
    EXPECT_EQ(component->GetEventCount(), 0u);
    EXPECT_EQ(component->GetErrorCount(), 0u);
    Report(Error(2, 1, 0, 0));
    Report(Error(2, 1, 0, 0), "ERROR_9");
    EXPECT_EQ(component->GetErrorCount(), 0u);
}

TEST_F(OnlineErrorsTest, TheTimerPostsTheProcessingRequestOnlyPastTenSeconds) {
    SCounter requests(COnlineErrorHandlingGameponent::kProcessRequested);
    Report(Error(2, 1, 0, 1, "TICK"));
    g_ticks = 10000;  // exactly 10 s at 1000 ticks per second
    // The time comes from the tick source and not from the 0.016 passed in: 10000 / 1000 gives
    // exactly 10.0, and the request needs more than that.
    component->Update(0.016f);
    EventManager::Instance().Dispatch();
    EXPECT_DOUBLE_EQ(component->GetAccumulatedTime(), 10.0);
    EXPECT_EQ(requests.count, 0u);
    g_ticks = 10001;
    component->Update(0.016f);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(requests.count, 1u);
    // At 10.001 s the request is posted and the timer restarts from 0, without carrying the extra
    // 0.001 s over.
    EXPECT_DOUBLE_EQ(component->GetAccumulatedTime(), 0.0);
    EXPECT_EQ(Shown(), std::vector<std::string>{"TICK/M@0"}) << "the request reaches the queue";

    // A stopped timer keeps its time: deactivated after 4 s, 100 s away, 4 s more.
    g_ticks = 14001;
    // No Update ran between ticks 10001 and 14001, so stopping the timer has to add those 4 s
    // itself.
    component->OnDeactivate();
    EXPECT_TRUE(component->IsTimerStopped());
    g_ticks = 114001;
    component->Update(0.016f);
    EXPECT_DOUBLE_EQ(component->GetAccumulatedTime(), 4.0);
    // Restarting measures from the current tick, 114001. The 100 s away are skipped and the next
    // reading adds (118001 - 114001) / 1000 = 4 s to the 4 s kept.
    component->OnActivate();
    g_ticks = 118001;
    component->Update(0.016f);
    EXPECT_DOUBLE_EQ(component->GetAccumulatedTime(), 8.0);
}

}  // namespace
