// The reward sequence: armed on its trigger, one step's event per update
// in key order with the trigger's payload, re-armed after the last.
#include "game/payload/player_payloads.h"
#include "core/memory/system_pool.h"
#include "core/thread/thread.h"
#include "game/rules/event_sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kTrigger = "EVENT_TEST_SEQUENCE_TRIGGER";

// Every event of the three reward names: which, and the payload's player
// index and address.
class CStepLog {
public:
    CStepLog() {
        for (const char* n : kNames) EventManager::Instance().Subscribe(n, EventDelegate(this, &CStepLog::On), Id(n));
    }
    ~CStepLog() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CStepLog::On));
    }
    void On(u32 context, u32 kind, u32, uptr value) {
        names.push_back(kNames[context]);
        const auto* o = reinterpret_cast<const IObject*>(value);
        const auto* p = kind == kEventArgPayload || kind == kEventArgPayload2
                            ? dynamic_cast<const CEventDataPlayer*>(o)
                            : nullptr;
        indices.push_back(p ? p->m_iPlayerIndex : -99);
        addresses.push_back(value);
    }
    static u32 Id(const char* n) {
        for (u32 i = 0; i < 3; ++i)
            if (std::string(kNames[i]) == n) return i;
        return 0;
    }
    static constexpr const char* kNames[3] = {RewardSequenceEvents::kRivalsDone, RewardSequenceEvents::kXPRequested,
                                              RewardSequenceEvents::kCoinsRequested};
    std::vector<std::string> names;
    std::vector<i32> indices;
    std::vector<uptr> addresses;
};

// A replica that counts the runs it was told about.
class CCountingReplica final : public CEventReplica {
public:
    explicit CCountingReplica(int* count) : m_pCount(count) {}
    void OnEvent(u32, u32, uptr) override { ++*m_pCount; }
    int* m_pCount;
};

class EventSequenceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    static void Trigger(const char* name, i32 playerIndex) {
        CEventDataPlayer e(playerIndex, nullptr);
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e));
        // The poster's payload is gone; its memory now says something else.
        e.m_iPlayerIndex = -7;
    }
    // The reward steps, keyed as the sequencer keys them, added out of order.
    static void AddRewardSteps(CEventSequence& s) {
        s.AddStep(2, RewardSequenceEvents::kCoinsRequested, new CEventDataEndOfSongCoinsDone());
        s.AddStep(0, RewardSequenceEvents::kRivalsDone, new CEventDataEndOfSongRivalsDone());
        s.AddStep(1, RewardSequenceEvents::kXPRequested, new CEventDataEndOfSongXPDone());
        s.SortOrder();
    }
};

const std::vector<std::string> kRewardOrder = {RewardSequenceEvents::kRivalsDone, RewardSequenceEvents::kXPRequested,
                                               RewardSequenceEvents::kCoinsRequested};

}  // namespace

TEST_F(EventSequenceTest, StartArmsWithTenFreeEntriesAndAClippedName) {
    CEventSequence s;
    EXPECT_EQ(s.GetState(), CEventSequence::kNotStarted);
    EXPECT_EQ(s.Start(7, "EVENT_AWARDSMODEL_DONE", 11), 0u);
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    EXPECT_EQ(s.GetOwnerId(), 7u);
    EXPECT_STREQ(s.GetTriggerName(), "EVENT_AWARD");
    const std::string longName(80, 'N');
    s.Start(1, longName.c_str(), 200);
    EXPECT_EQ(std::string(s.GetTriggerName()), longName.substr(0, 59));
    for (u32 i = 0; i < CEventSequence::kMaxSteps; ++i) {
        EXPECT_TRUE(s.GetOrderEntry(i).IsFree()) << i;
        EXPECT_EQ(s.GetStep(i).m_pReplica, nullptr);
        EXPECT_EQ(s.GetStep(i).m_szEventName.Length(), 0u);
    }
    EXPECT_EQ(s.GetCurrentStep(), -1);
    s.Stop();
}

TEST_F(EventSequenceTest, StepsPostInKeyOrderWithTheTriggersPayloadThenReArm) {
    CStepLog log;
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    AddRewardSteps(s);
    Trigger(kTrigger, 2);
    EXPECT_EQ(s.GetState(), CEventSequence::kRunning);
    for (int i = 0; i < 3; ++i) s.Update();
    EXPECT_EQ(log.names, kRewardOrder);
    // The payload kept is a copy: the poster's stack object said -7 by then.
    EXPECT_EQ(log.indices, (std::vector<i32>{2, 2, 2}));
    EXPECT_EQ(log.addresses[0], log.addresses[2]);
    EXPECT_EQ(log.addresses[0], reinterpret_cast<uptr>(s.GetTriggerPayload()));
    EXPECT_EQ(s.GetState(), CEventSequence::kRunning);
    s.Update();  // past the last step: armed again, nothing posted
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    EXPECT_EQ(log.names.size(), 3u);
    // Re-armed, the next trigger runs it again from the first step.
    Trigger(kTrigger, 1);
    s.Update();
    ASSERT_EQ(log.names.size(), 4u);
    EXPECT_EQ(log.names[3], kRewardOrder[0]);
    EXPECT_EQ(log.indices[3], 1);
    s.Stop();
}

TEST_F(EventSequenceTest, ASecondTriggerDuringARunStartsAgain) {
    CStepLog log;
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    AddRewardSteps(s);
    Trigger(kTrigger, 0);
    s.Update();
    s.Update();
    Trigger(kTrigger, 1);
    s.Update();
    EXPECT_EQ(log.names, (std::vector<std::string>{kRewardOrder[0], kRewardOrder[1], kRewardOrder[0]}));
    EXPECT_EQ(log.indices.back(), 1);
    s.Stop();
}

TEST_F(EventSequenceTest, NothingRunsOutsideTheRunningState) {
    CStepLog log;
    CEventSequence s;
    s.Update();  // not started
    s.Start(0, kTrigger, 59);
    AddRewardSteps(s);
    s.Update();  // armed
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    s.Stop();
    EXPECT_EQ(s.GetState(), CEventSequence::kStopped);
    Trigger(kTrigger, 0);  // unsubscribed: no run
    s.Update();
    EXPECT_EQ(s.GetState(), CEventSequence::kStopped);
    EXPECT_TRUE(log.names.empty());
}

TEST_F(EventSequenceTest, WithoutStepsTheFirstUpdateEndsTheRun) {
    CStepLog log;
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    Trigger(kTrigger, 0);
    EXPECT_EQ(s.GetState(), CEventSequence::kRunning);
    s.Update();
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    EXPECT_TRUE(log.names.empty());
    s.Stop();
}

TEST_F(EventSequenceTest, AStepWithoutReplicaPostsNothingAndTheNextUpdateGoesOn) {
    CStepLog log;
    int told = 0;
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    s.AddStep(0, RewardSequenceEvents::kRivalsDone, nullptr);
    s.AddStep(1, RewardSequenceEvents::kXPRequested, new CCountingReplica(&told));
    s.SortOrder();
    Trigger(kTrigger, 3);
    EXPECT_EQ(told, 1);
    s.Update();
    EXPECT_TRUE(log.names.empty());
    EXPECT_EQ(s.GetCurrentStep(), 0);
    s.Update();
    EXPECT_EQ(log.names, (std::vector<std::string>{RewardSequenceEvents::kXPRequested}));
    // A restart clears the steps and their replicas.
    s.Start(0, kTrigger, 59);
    EXPECT_EQ(s.GetStep(1).m_pReplica, nullptr);
    EXPECT_EQ(s.GetStep(1).m_iId, 0);
    s.Stop();
}

TEST_F(EventSequenceTest, StepsSharingAKeyRunInTheOrderTheyWereAdded) {
    CStepLog log;
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    s.AddStep(1, RewardSequenceEvents::kCoinsRequested, new CEventReplica());
    s.AddStep(0, RewardSequenceEvents::kRivalsDone, new CEventReplica());
    s.AddStep(1, RewardSequenceEvents::kXPRequested, new CEventReplica());
    s.SortOrder();
    Trigger(kTrigger, 0);
    for (int i = 0; i < 4; ++i) s.Update();
    EXPECT_EQ(log.names, (std::vector<std::string>{RewardSequenceEvents::kRivalsDone,
                                                   RewardSequenceEvents::kCoinsRequested,
                                                   RewardSequenceEvents::kXPRequested}));
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    s.Stop();
}

// The sequence is armed with the handle the sequencer was initialised with
// as its owner id.
TEST_F(EventSequenceTest, TheSequencerRunsTheRewardsOnTheAwardsEnd) {
    CStepLog log;
    CSystemPool heap;
    auto sequencer = std::unique_ptr<IObject>(TypeRegistry::Create("CGameponentRewardEventSequencer"));
    auto* g = dynamic_cast<CGameponentRewardEventSequencer*>(sequencer.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetSequence().GetOwnerId(), 0u);
    ASSERT_EQ(g->Initialise(&heap), 0u);
    EXPECT_EQ(g->GetId(), reinterpret_cast<uptr>(&heap));
    EXPECT_EQ(g->GetSequence().GetOwnerId(), reinterpret_cast<uptr>(&heap));
    EXPECT_STREQ(g->GetSequence().GetTriggerName(), RewardSequenceEvents::kTrigger);
    Trigger(RewardSequenceEvents::kTrigger, 0);
    g->Update(0.1f);
    EXPECT_EQ(log.names, (std::vector<std::string>{kRewardOrder[0]}));
    // Shutting down finishes the run, then leaves it stopped.
    g->Shutdown();
    EXPECT_EQ(log.names, kRewardOrder);
    EXPECT_EQ(g->GetSequence().GetState(), CEventSequence::kStopped);
    Trigger(RewardSequenceEvents::kTrigger, 0);
    EXPECT_EQ(g->GetSequence().GetState(), CEventSequence::kStopped);
}

// A sequencer initialised again after its shutdown used to keep the order
// entries of its earlier armings beside the new ones: the first reward went
// out every frame, and later the table had no room for the others.
TEST_F(EventSequenceTest, ASequencerInitialisedAgainPostsEachRewardOncePerRun) {
    CStepLog log;
    CGameponentRewardEventSequencer g;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        log.names.clear();
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        Trigger(RewardSequenceEvents::kTrigger, 3);
        for (int i = 0; i < 8; ++i) g.Update(0.1f);
        EXPECT_EQ(log.names, kRewardOrder);
        EXPECT_EQ(g.GetSequence().GetState(), CEventSequence::kArmed);
        g.Shutdown();
    }
}

TEST_F(EventSequenceTest, TheReplicasReplicateAsTheirRowsSay) {
    struct {
        const char* name;
        const char* replica;
        const char* parent;
    } cases[] = {
        {"CEventReplica", "CEventReplica", nullptr},
        {"CEventDataEndOfSongDoneBase", "CEventDataEndOfSongDoneBase", "CEventReplica"},
        {"CEventDataEndOfSongRivalsDone", "CEventDataEndOfSongRivalsDone", "CEventReplica"},
        {"CEventDataEndOfSongCoinsDone", "CEventDataEndOfSongDoneBase", "CEventReplica"},
        {"CEventDataEndOfSongXPDone", "CEventDataEndOfSongDoneBase", "CEventReplica"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.name));
        auto* r = dynamic_cast<CEventReplica*>(o.get());
        ASSERT_NE(r, nullptr);
        std::unique_ptr<IObject> copy(r->CreateReplica());
        EXPECT_STREQ(copy->GetTypeInfo()->Name(), c.replica);
        const CTypeInfo* parent = o->GetTypeInfo()->Parent();
        if (c.parent) {
            ASSERT_NE(parent, nullptr);
            EXPECT_STREQ(parent->Name(), c.parent);
        } else {
            EXPECT_EQ(parent, nullptr);
        }
    }
}

// Leaving the channel used to leave the rewards still due to later frames,
// after the channel had moved on: they are posted inside the handler.
TEST_F(EventSequenceTest, LeavingTheChannelPostsTheRewardsStillDueAtOnce) {
    for (const char* leave :
         {RewardSequenceEvents::kChannelChangeRequested, RewardSequenceEvents::kChannelUnloadStarted}) {
        SCOPED_TRACE(leave);
        CStepLog log;
        CGameponentRewardEventSequencer g;
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        // Nothing running: nothing to post, the sequence stays armed.
        EventManager::Instance().Post(CEventName(leave), EventArgNone);
        EXPECT_TRUE(log.names.empty());
        EXPECT_EQ(g.GetSequence().GetState(), CEventSequence::kArmed);

        Trigger(RewardSequenceEvents::kTrigger, 4);
        g.Update(0.1f);
        ASSERT_EQ(log.names, (std::vector<std::string>{kRewardOrder[0]}));
        EventManager::Instance().Post(CEventName(leave), EventArgNone);
        EXPECT_EQ(log.names, kRewardOrder);
        EXPECT_EQ(log.indices, (std::vector<i32>{4, 4, 4}));
        EXPECT_EQ(g.GetSequence().GetState(), CEventSequence::kArmed);
        EXPECT_EQ(g.GetSequence().GetCurrentStep(), -1);
        for (int i = 0; i < 3; ++i) g.Update(0.1f);
        EXPECT_EQ(log.names.size(), 3u);

        // The next song's rewards run again one per update.
        log.names.clear();
        Trigger(RewardSequenceEvents::kTrigger, 1);
        for (int i = 0; i < 4; ++i) g.Update(0.1f);
        EXPECT_EQ(log.names, kRewardOrder);
        g.Shutdown();
    }
}

TEST_F(EventSequenceTest, ASequencerShutDownOrGoneNoLongerFollowsTheChannel) {
    CStepLog log;
    auto g = std::make_unique<CGameponentRewardEventSequencer>();
    ASSERT_EQ(g->Initialise(nullptr), 0u);
    Trigger(RewardSequenceEvents::kTrigger, 2);
    g->Shutdown();
    EXPECT_EQ(log.names, kRewardOrder);
    log.names.clear();
    EventManager::Instance().Post(CEventName(RewardSequenceEvents::kChannelChangeRequested), EventArgNone);
    EXPECT_EQ(g->GetSequence().GetState(), CEventSequence::kStopped);
    // Destroyed without a shutdown: its handlers go with it.
    auto other = std::make_unique<CGameponentRewardEventSequencer>();
    ASSERT_EQ(other->Initialise(nullptr), 0u);
    Trigger(RewardSequenceEvents::kTrigger, 2);
    other.reset();
    EventManager::Instance().Post(CEventName(RewardSequenceEvents::kChannelUnloadStarted), EventArgNone);
    EventManager::Instance().Post(CEventName(RewardSequenceEvents::kChannelChangeRequested), EventArgNone);
    EXPECT_TRUE(log.names.empty());
}

namespace {
// Listeners of the first reward step: the first sets the awards off again
// (a new payload) while the step's post is still running; the one after it,
// and a queued one, read the payload the step was posted with.
class CRetrigger {
public:
    explicit CRetrigger(const char* trigger) : m_pTrigger(trigger) {
        EventManager& events = EventManager::Instance();
        events.Subscribe(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnFirst));
        events.Subscribe(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnLater));
        events.SubscribeEx(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnQueued),
                           Thread::GetCurrentId());
    }
    ~CRetrigger() {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnQueued));
        events.Unsubscribe(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnLater));
        events.Unsubscribe(RewardSequenceEvents::kRivalsDone, EventDelegate(this, &CRetrigger::OnFirst));
    }
    void OnFirst(u32, u32, u32, uptr) {
        if (m_iRetriggers-- <= 0) return;
        CEventDataPlayer again(5, nullptr);
        EventManager::Instance().Post(CEventName(m_pTrigger), SEventArg::Payload(&again));
    }
    static i32 IndexOf(u32 kind, uptr value) {
        const auto* o = reinterpret_cast<const IObject*>(value);
        const auto* p = kind == kEventArgPayload || kind == kEventArgPayload2 ? dynamic_cast<const CEventDataPlayer*>(o)
                                                                              : nullptr;
        return p ? p->m_iPlayerIndex : -99;
    }
    void OnLater(u32, u32 kind, u32, uptr value) { later.push_back(IndexOf(kind, value)); }
    void OnQueued(u32, u32 kind, u32, uptr value) { queued.push_back(IndexOf(kind, value)); }

    const char* m_pTrigger;
    int m_iRetriggers = 1;
    std::vector<i32> later;
    std::vector<i32> queued;
};
}  // namespace

// A step's listener that sets the awards off again must not pull the
// payload from under the listeners of the same post that come after it.
TEST_F(EventSequenceTest, ATriggerDuringAStepsPostLeavesThatPostItsPayload) {
    CRetrigger listeners(kTrigger);
    CEventSequence s;
    s.Start(0, kTrigger, 59);
    AddRewardSteps(s);
    Trigger(kTrigger, 2);
    s.Update();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(listeners.later, (std::vector<i32>{2}));
    EXPECT_EQ(listeners.queued, (std::vector<i32>{2}));
    // The new trigger restarted the run with its own payload.
    EXPECT_EQ(s.GetState(), CEventSequence::kRunning);
    EXPECT_EQ(s.GetCurrentStep(), -1);
    s.Update();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(listeners.later, (std::vector<i32>{2, 5}));
    EXPECT_EQ(listeners.queued, (std::vector<i32>{2, 5}));
    s.Stop();
}
