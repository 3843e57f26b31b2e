// The game-mode base: its gameponents' hooks and the set's listener group
// through activation and deactivation, its states and batches at shutdown.
#include "game/session/game_mode_base.h"

#include "core/event/event_manager.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/session/game_mode_qb.h"
#include "game/stage/qbtv_game_mode.h"
#include "tests/storage/asset_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class GameModeBaseTest : public ::testing::Test {
protected:
    // The event manager is a process-wide singleton, so the first test to run initialises it and
    // later ones find it ready. Nothing shuts it down between tests, so a subscription left behind
    // would still be there for the next one.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
};

// Writes every hook it receives into a shared log, with whether the mode's
// links were subscribed at that moment.
class CLoggingGameponent : public CGameModeGameponentBase {
public:
    // The log and the mode are held by reference and must outlive the gameponent. The destructor
    // still writes to the log, so a test declares its log before the mode that owns the
    // gameponent.
    CLoggingGameponent(std::string name, std::vector<std::string>& log, CGameModeBase& mode)
        : m_name(std::move(name)), m_log(log), m_mode(mode) {}
    ~CLoggingGameponent() override { m_log.push_back(m_name + ":deleted"); }
    void OnActivate() override { Note("activate"); }
    void OnSecondHook() override { Note("second"); }
    void OnThirdHook() override { Note("third"); }
    void OnDeactivate() override { Note("deactivate"); }

private:
    // The suffix is read from the listener group at the moment of the call: "a:activate+" says
    // that a's hook ran with the links already subscribed. The set is dereferenced unchecked, so a
    // hook may run only while the mode has one; the destructor writes its entry without asking the
    // mode.
    void Note(const char* what) {
        const bool subscribed = m_mode.GetGameponentSet()->GetListenerGroup().IsActive();
        m_log.push_back(m_name + ":" + what + (subscribed ? "+" : "-"));
    }
    std::string m_name;
    std::vector<std::string>& m_log;
    CGameModeBase& m_mode;
};

// Publishes a counter every update; a plain gameponent without mode hooks.
class CCounter final : public CGameponent_Base {
public:
    CCounter() { m_out.SetPublishName("EVENT_MODE_BASE_COUNTER"); }
    u32 Initialise(IAllocPool* heap) override {
        // A non-zero result is an error code and goes straight back to the caller, so the output
        // stream is touched only after the base has set itself up.
        if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
        // Listing m_out in the output stream is what lets the set's publishing and resetting reach
        // it; the class has no code of its own for either.
        return m_pOutput->Add(&m_out);
    }
    u32 Update(f32) override {
        // The count rises whether or not anyone is subscribed, so a late subscriber sees how many
        // updates it missed.
        ++m_out.m_iSimpleInt;
        return 0;
    }
    CGameponent_ExampleData m_out;
};

// Counts what reaches it.
class CCountingData : public CGameponent_ExampleData {
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override {
        ++m_uReceived;
        // The base does the actual reception and brings the published number into m_iSimpleInt;
        // without this call the test could count arrivals but not check what arrived.
        CGameponent_ExampleData::Receive(context, kind, reserved, payload);
    }
    u32 m_uReceived = 0;
};

// Only the attributes are made by their factory; the three bases make nothing.
TEST_F(GameModeBaseTest, TheBaseClassesRegisterWithTheirFactories) {
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"CGameModeAttributes", true},
        {"CGameModeBase", false},
        {"CGameModeStateBase", false},
        {"CGameModeGameponentBase", false},
    };
    for (const auto& c : cases) {
        // The pointer takes ownership of whatever the factory returns, and a null result from a
        // class that makes nothing is harmless to it.
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        EXPECT_EQ(made != nullptr, c.made) << c.name;
        if (c.made) {
            auto* attributes = dynamic_cast<CGameModeAttributes*>(made.get());
            ASSERT_NE(attributes, nullptr);
            EXPECT_STREQ(attributes->GetName(), "");
        }
    }
}

TEST_F(GameModeBaseTest, ActivationSubscribesThenRunsTheHooksAndDeactivationTheReverse) {
    std::vector<std::string> log;
    // Declared outside the inner block, as the log is, so that it outlives the mode whose listener
    // group links to it.
    CCountingData seen;
    {
        CGameModeBase mode;
        mode.Initialise();
        ASSERT_NE(mode.GetGameponentSet(), nullptr);
        // The mode takes ownership of each gameponent, so the test deletes none of them; the order
        // of adding is the order in which hooks run.
        mode.AddGameponent(new CLoggingGameponent("a", log, mode));
        mode.AddGameponent(new CCounter());
        mode.AddGameponent(new CLoggingGameponent("b", log, mode));
        // LinkData answers 0 on success. The group is not active yet, so the link is recorded but
        // receives nothing until Activate subscribes it.
        ASSERT_EQ(Gameponent::LinkData("EVENT_MODE_BASE_COUNTER", &seen, mode.GetGameponentSet()->GetListenerGroup()), 0u);

        mode.UpdateMode(0.016f);
        EXPECT_EQ(seen.m_uReceived, 0u) << "links wait for the activation";
        EXPECT_TRUE(log.empty()) << "no hook before the activation";

        mode.Activate();
        EXPECT_EQ(log, (std::vector<std::string>{"a:activate+", "b:activate+"}));
        mode.UpdateMode(0.016f);
        EXPECT_EQ(seen.m_uReceived, 1u);
        EXPECT_EQ(seen.m_iSimpleInt, 2) << "the counter ran in both updates, published in the second";

        log.clear();
        // The pass names and hook names are one apart: the first pass runs OnSecondHook on every
        // gameponent, and the second pass then runs OnThirdHook. The counter between a and b
        // leaves no entry, as it has no mode hooks.
        mode.FirstGameponentPass();
        mode.SecondGameponentPass();
        EXPECT_EQ(log, (std::vector<std::string>{"a:second+", "b:second+", "a:third+", "b:third+"}));

        log.clear();
        // The result tells whether the group had been subscribed: 0 when there was something to
        // unsubscribe, 1 when there was not.
        EXPECT_EQ(mode.Deactivate(), 0u);
        EXPECT_EQ(log, (std::vector<std::string>{"a:deactivate+", "b:deactivate+"})) << "hooks before the unsubscription";
        EXPECT_FALSE(mode.GetGameponentSet()->GetListenerGroup().IsActive());
        mode.UpdateMode(0.016f);
        EXPECT_EQ(seen.m_uReceived, 1u) << "unsubscribed";

        log.clear();
        EXPECT_EQ(mode.Deactivate(), 1u) << "nothing left to unsubscribe";
        // The deactivation hooks run even when the mode is already inactive, now with "-", so a
        // hook cannot take it for granted that the links are live.
        EXPECT_EQ(log, (std::vector<std::string>{"a:deactivate-", "b:deactivate-"}));

        // A second activation subscribes the links once again, not twice.
        mode.Activate();
        mode.UpdateMode(0.016f);
        // The total goes from 1 to 2 for one update; a link subscribed twice would have taken it
        // to 3.
        EXPECT_EQ(seen.m_uReceived, 2u);
        EXPECT_EQ(mode.Deactivate(), 0u);
        // Cleared so that the comparison after the block sees nothing but the entries of the
        // destructors.
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b:deleted", "a:deleted"})) << "destroyed from the last";
}

TEST_F(GameModeBaseTest, AModeWithoutGameponentsOrSetAnswersFromTheGroupAlone) {
    CGameModeBase bare;  // never initialised: no set
    bare.Activate();
    bare.UpdateMode(0.016f);
    // Without a set there is no group to unsubscribe, so the answer is the same 1 that an already
    // inactive mode gives.
    EXPECT_EQ(bare.Deactivate(), 1u);

    CGameModeBase empty;
    empty.Initialise();
    empty.Activate();
    // A group without a single link still becomes active, which is why the first Deactivate below
    // answers 0 and the second 1.
    EXPECT_TRUE(empty.GetGameponentSet()->GetListenerGroup().IsActive());
    empty.UpdateMode(0.016f);
    empty.FirstGameponentPass();
    empty.SecondGameponentPass();
    EXPECT_EQ(empty.Deactivate(), 0u);
    EXPECT_EQ(empty.Deactivate(), 1u);
}

TEST_F(GameModeBaseTest, ResettingTheGameponentsResetsWhatTheirStreamsList) {
    CGameModeBase mode;
    mode.Initialise();
    // The mode owns both counters; these pointers serve only to look inside them and are valid for
    // as long as the mode keeps them.
    auto* first = new CCounter();
    auto* second = new CCounter();
    mode.AddGameponent(first);
    mode.AddGameponent(second);
    mode.UpdateMode(0.016f);
    mode.UpdateMode(0.016f);
    ASSERT_EQ(first->m_out.m_iSimpleInt, 2);
    ASSERT_EQ(second->m_out.m_iSimpleInt, 2);
    // CCounter has no reset code, so the return from 2 to 0 can come only through the data it
    // listed in its output stream.
    mode.ResetGameponents();
    EXPECT_EQ(first->m_out.m_iSimpleInt, 0);
    EXPECT_EQ(second->m_out.m_iSimpleInt, 0);
}

// Logs its machine calls; counts its own destruction.
class CLoggingState : public CGameModeStateBase {
public:
    CLoggingState(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    ~CLoggingState() override { m_log.push_back(m_name + ":deleted"); }
    void Update(f32) override { m_log.push_back(m_name + ":update"); }
    // The previous state's name is appended to a string, so it must not be null; the same holds
    // for the next name in Exit, which at shutdown is "Invalid State".
    void Enter(const char* previous) override { m_log.push_back(m_name + ":enter:" + previous); }
    void Exit(const char* next) override { m_log.push_back(m_name + ":exit:" + next); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

TEST_F(GameModeBaseTest, StatesUpdateFromTheTopAndExitFromTheTopAtShutdown) {
    std::vector<std::string> log;
    CGameModeBase mode;
    auto* refused = new CLoggingState("refused", log);
    EXPECT_FALSE(mode.AddModeState("Lower", refused)) << "no machine before Initialise";
    delete refused;  // not taken
    // Removes the entry that deleting the refused state has just written.
    log.clear();
    mode.Initialise();
    ASSERT_TRUE(mode.AddModeState("Lower", new CLoggingState("lower", log)));
    ASSERT_TRUE(mode.AddModeState("Upper", new CLoggingState("upper", log)));
    // This reference ends with the mode's Shutdown, after which GetStateMachine returns null.
    CStateStack& machine = *mode.GetStateMachine();
    machine.Update(0.0f);  // enters the first registered state
    // A request is only queued; the Update after it carries out the push and brings the depth to
    // 2.
    ASSERT_TRUE(machine.Request(CStateStack::REQ_PUSH, "Upper", nullptr, 0.0f));
    machine.Update(0.0f);
    ASSERT_EQ(machine.GetDepth(), 2u);
    log.clear();

    mode.UpdateMode(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"upper:update", "lower:update"}));

    log.clear();
    mode.Shutdown();
    // Two orders meet here: the exits run from the top of the stack down, while the deletions
    // follow the order in which the states were registered. Both states have left before the first
    // one is deleted.
    EXPECT_EQ(log, (std::vector<std::string>{"upper:exit:Invalid State", "lower:exit:Invalid State", "lower:deleted",
                                             "upper:deleted"}));
    EXPECT_EQ(mode.GetStateMachine(), nullptr);
    EXPECT_EQ(mode.GetGameponentSet(), nullptr);
}

// The mode's machine takes ten states and ten queued requests, where the
// game object's stacks stop at six; the next of each is refused and not taken.
TEST_F(GameModeBaseTest, TheModeMachineHoldsTenStatesAndTenRequests) {
    std::vector<std::string> log;
    CGameModeBase mode;
    mode.Initialise();
    static const char* const kNames[11] = {"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"};
    for (u32 i = 0; i < 10; ++i)
        ASSERT_TRUE(mode.AddModeState(kNames[i], new CLoggingState(kNames[i], log))) << i;
    // A refused state stays with the caller, so the test has to delete it; the ten accepted ones
    // belong to the machine.
    auto* eleventh = new CLoggingState("S10", log);
    EXPECT_FALSE(mode.AddModeState(kNames[10], eleventh));
    delete eleventh;

    CStateStack& machine = *mode.GetStateMachine();
    machine.Update(0.0f);
    for (u32 i = 1; i < 10; ++i) ASSERT_TRUE(machine.Request(CStateStack::REQ_PUSH, kNames[i], nullptr, 5.0f)) << i;
    // S0 was entered by the first Update, so the nine pushes of S1 to S9 already make a stack of
    // ten. This tenth request names S9 again: it fills the queue without adding to the depth.
    ASSERT_TRUE(machine.Request(CStateStack::REQ_PUSH, kNames[9], nullptr, 5.0f));
    EXPECT_FALSE(machine.Request(CStateStack::REQ_PUSH, kNames[1], nullptr, 5.0f)) << "an eleventh request";
    EXPECT_EQ(machine.GetRequestCount(), 10u);
    machine.Update(5.0f);
    EXPECT_EQ(machine.GetDepth(), 10u) << "all ten stacked";
    EXPECT_STREQ(machine.GetTopName(), "S9");

    CStateStack gameStack;
    EXPECT_EQ(gameStack.GetMaxStates(), 6u);
    EXPECT_EQ(gameStack.GetMaxRequests(), 6u);
    mode.Shutdown();
}

// The gameponent set is made on the heap "Default", the heap it is
// initialised with, and goes with the mode's shutdown.
TEST_F(GameModeBaseTest, TheGameponentSetLivesOnTheDefaultHeap) {
    // The manager exists for this test alone. The inner block makes the mode and the heap go
    // before Destroy is called.
    ASSERT_NE(HeapManager::Create(), nullptr);
    {
        CHeap heap(static_cast<IAllocPool*>(nullptr), 256 * 1024, "Default", true);
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(&heap));
        // Taken before Initialise, so an equal count after Shutdown shows that everything the mode
        // took from this heap was given back.
        const size_t before = heap.GetLiveAllocations();
        CGameModeBase mode;
        mode.Initialise();
        ASSERT_NE(mode.GetGameponentSet(), nullptr);
        EXPECT_TRUE(heap.Owns(mode.GetGameponentSet()));
        mode.Shutdown();
        EXPECT_EQ(heap.GetLiveAllocations(), before);
        // The manager holds the address of a local heap, which must be taken out before the heap
        // leaves its scope.
        HeapManager::Instance()->RemoveHeap(&heap);
    }
    HeapManager::Destroy();
}

// The asset manager and its loading thread, held inside a handler so a
// second batch stays queued (loading, state 1).
class GameModeBatchTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", TextBytes("held"));
        WriteFile("queued.txt", TextBytes("queued"));
        m_holder = CAssetManager::CreateAssetBatch(false);
        m_holder->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(m_holder.Get()));
        // Once the handler is entered, the loading thread is occupied until release is signalled.
        // Without this wait a test's own batch might be picked up before its state is checked.
        m_blocker->entered.Wait();
    }
    void TearDown() override {
        // The release must come before the wait, or the test would wait for a thread that is
        // itself held in the handler. The null checks cover tests that have dropped the blocker
        // and a SetUp that stopped early.
        if (m_blocker) m_blocker->release.Signal();
        if (m_holder) m_holder->Wait();
        m_holder.Reset();
        m_blocker.Reset();
        AssetTest::TearDown();
    }
    Pointer<CBlockingHandler> m_blocker;
    Pointer<CAssetManager::CAssetBatch> m_holder;
};

TEST_F(GameModeBatchTest, ShutdownCancelsABatchStillLoading) {
    Pointer<CAssetManager::CAssetBatch> queued = CAssetManager::CreateAssetBatch(false);
    queued->AddLoose("queued.txt");
    Manager().SubmitBatch(CBatchPtr(queued.Get()));
    ASSERT_EQ(queued->GetState(), CAssetManager::STATE_SUBMITTED);

    CGameModeBase mode;
    mode.Initialise();
    mode.SetBatch(1, CBatchPtr(queued.Get()));
    EXPECT_FALSE(mode.IsModeLoaded()) << "a batch is loading";
    EXPECT_FALSE(mode.IsIdle()) << "the loader has work pending";
    // Shutdown asks for the cancel and does not wait for it. The held loading thread cannot answer
    // yet, so the batch stays at STATE_CANCEL_REQUESTED until the blocker is released.
    mode.Shutdown();
    EXPECT_EQ(queued->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);

    m_blocker->release.Signal();
    m_holder->Wait();
    queued->Wait();
    m_blocker.Reset();
    EXPECT_EQ(queued->GetState(), CAssetManager::STATE_CANCELLED);
    EXPECT_TRUE(mode.IsModeLoaded());
    EXPECT_TRUE(mode.IsIdle()) << "nothing pending any more";
    // The busy flag is enough by itself: with no batch pending, the mode again reports that it is
    // neither loaded nor idle.
    mode.SetBusy(1);
    EXPECT_FALSE(mode.IsModeLoaded());
    EXPECT_FALSE(mode.IsIdle());
}


// A channel mode whose platform goes offline while it loads gives its loads
// up; while signed in they go on.
class COfflineServices : public IGameModeServices {
public:
    bool signedIn = true;
    bool IsPlatformSignedIn() override { return signedIn; }
};

TEST_F(GameModeBatchTest, AChannelModeOfflineWhileLoadingCancelsItsLoads) {
    Pointer<CAssetManager::CAssetBatch> queued = CAssetManager::CreateAssetBatch(false);
    queued->AddLoose("queued.txt");
    Manager().SubmitBatch(CBatchPtr(queued.Get()));
    ASSERT_EQ(queued->GetState(), CAssetManager::STATE_SUBMITTED);
    COfflineServices services;
    // The services are a local object, so the null Install at the end has to come before they go
    // out of scope, and the mode's block closes before that.
    IGameModeServices::Install(&services);
    {
        // The channel mode's own loading step.
        CGameModeQBTV mode;
        mode.Initialise();
        mode.SetBatch(1, CBatchPtr(queued.Get()));
        mode.UpdateLoad();
        EXPECT_EQ(queued->GetState(), CAssetManager::STATE_SUBMITTED);
        services.signedIn = false;
        mode.UpdateLoad();
        EXPECT_EQ(queued->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
        // A requested cancel still counts as loading; the mode is loaded only when the loading
        // thread has finished with the batch.
        EXPECT_FALSE(mode.IsModeLoaded());
        m_blocker->release.Signal();
        m_holder->Wait();
        queued->Wait();
        m_blocker.Reset();
        EXPECT_EQ(queued->GetState(), CAssetManager::STATE_CANCELLED);
        mode.Shutdown();
    }
    IGameModeServices::Install(nullptr);
}

// The platform goes offline just as a load completes, with the batch at the
// loading thread's post-batch sync: the cancel is too late, and the mode
// must still see its load over rather than wait on it for good.
TEST_F(GameModeBatchTest, AChannelModeOfflineAsItsLoadCompletesStillEndsItsLoading) {
    // This test needs the loading thread free, so it ends the fixture's holding batch first.
    m_blocker->release.Signal();
    m_holder->Wait();
    m_blocker.Reset();
    ResourceRegistry& registry = ResourceRegistry::Instance();
    // Makes the loading thread stop after a batch until its callbacks are run. The loop below
    // waits for that point, so the cancel is certain to come after the load.
    registry.SetPostBatchSync(true);
    Pointer<CAssetManager::CAssetBatch> loading = CAssetManager::CreateAssetBatch(false);
    loading->AddLoose("queued.txt");
    Manager().SubmitBatch(CBatchPtr(loading.Get()));
    while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
    COfflineServices services;
    IGameModeServices::Install(&services);
    {
        CGameModeQBTV mode;
        mode.Initialise();
        mode.SetBatch(1, CBatchPtr(loading.Get()));
        services.signedIn = false;
        mode.UpdateLoad();
        EXPECT_EQ(loading->GetState(), CAssetManager::STATE_CANCEL_REQUESTED) << "the mode gave its load up";
        // Lets the loading thread go on, and so must come before the wait. The batch then moves
        // from STATE_CANCEL_REQUESTED to STATE_LOADED, not to STATE_CANCELLED.
        registry.RunPostBatchCallbacks();
        loading->Wait();
        // The registry is shared by the whole process; left on, the sync would stop the batches of
        // later tests.
        registry.SetPostBatchSync(false);
        EXPECT_EQ(loading->GetState(), CAssetManager::STATE_LOADED) << "it had loaded already";
        EXPECT_TRUE(mode.IsModeLoaded()) << "nothing of the mode is still loading";
        mode.Shutdown();
    }
    IGameModeServices::Install(nullptr);
}
}  // namespace
