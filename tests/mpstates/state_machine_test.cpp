// The named-state machine with states of the test's own: the start at the
// first tick, labelled transitions, states that hold a chosen transition,
// typed contexts, listeners, capacity, and where its storage comes from.
#include "multiplayer/matchmaking/state_machine.h"

#include "core/memory/heap.h"
#include "core/type/type_info.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Context types as an owner registers them: an abstract base and a class
// derived from it, and an unrelated one.
class CMpTestRequestContext : public IObject {
    // The macro declares the s_TypeInfo that the registration below fills in and that typed
    // context lookups compare against.
    ENGINE_TYPE(CMpTestRequestContext)
public:
    virtual int Value() const = 0;
};
// The class is abstract, so no instance of it can be made; MakeNothing goes where the two concrete
// classes below pass MakeInstance.
ENGINE_REGISTER_TYPE(CMpTestRequestContext, nullptr, 1, &MakeNothing, nullptr);

class CMpTestOwnerRequest final : public CMpTestRequestContext {
    ENGINE_TYPE(CMpTestOwnerRequest)
public:
    explicit CMpTestOwnerRequest(int v = 0) : value(v) {}
    int Value() const override { return value; }
    int value;
};
// Passing the base's s_TypeInfo is what links the two types. FindContext for CMpTestRequestContext
// can then return a CMpTestOwnerRequest, which CProbeState::OnEnter relies on.
ENGINE_REGISTER_TYPE(CMpTestOwnerRequest, &CMpTestRequestContext::s_TypeInfo, 0, &MakeInstance<CMpTestOwnerRequest>,
                     nullptr);

class CMpTestCancelContext final : public IObject {
    ENGINE_TYPE(CMpTestCancelContext)
};
ENGINE_REGISTER_TYPE(CMpTestCancelContext, nullptr, 0, &MakeInstance<CMpTestCancelContext>, nullptr);

// Names for the log: the built-in ones and those the tests use.
std::string NameOf(HashName h) {
    // The map is built once, on the first call, by a lambda run on the spot. It goes from the hash
    // value back to the text, because a HashName is compared here by its value alone.
    static const std::map<u32, std::string> names = [] {
        std::map<u32, std::string> m;
        for (const char* n : {"None", "Start", "End", "idle", "query", "join", "host", "ticking", "spare"})
            m[HashName(n).Value()] = n;
        return m;
    }();
    auto it = names.find(h.Value());
    // An unlisted name becomes "?" and no error, so a state added to these tests needs its name in
    // the list above to be told apart in the log.
    return it == names.end() ? "?" : it->second;
}

// A state that answers the labels it is given, one per update (None when it
// has none left), and notes every call in the shared log.
class CProbeState final : public IStateMachineState {
public:
    // The log and the counter are borrowed and must outlive the state. The counter may be left
    // out; the storage test passes one to see who destroys the states.
    CProbeState(const char* name, Log* log, int* destroyed = nullptr) : name(name), log(log), destroyed(destroyed) {}
    ~CProbeState() override {
        if (destroyed) ++*destroyed;
    }

    void OnEnter(const StateMachineContexts& contexts) override {
        log->push_back(name + ".enter");
        // Copies the pointers, null entries included, so a test can check their number and order
        // after the call. A second entry replaces the list of the first.
        entered.assign(contexts.begin(), contexts.end());
        const auto* request = StateMachine::FindContext<CMpTestRequestContext>(contexts);
        // Three outcomes stay apart: -2 means OnEnter has not run, -1 means it ran and found no
        // request context, and another value comes from the context found.
        requestValue = request ? request->Value() : -1;
    }
    void OnTransitionChosen() override { log->push_back(name + ".chosen"); }
    bool CanExit(u32 signal) override {
        // The call and its signal are noted before the answer, so refused attempts to leave are
        // counted as well.
        log->push_back(name + ".canExit");
        exitSignals.push_back(signal);
        return canExit;
    }
    void OnExit() override { log->push_back(name + ".exit"); }
    // Takes one label off the front per call. What is left in the deque therefore tells how many
    // updates have run, which the test of a state that will not exit uses.
    HashName Update(u32 signal) override {
        log->push_back(name + ".update");
        updateSignals.push_back(signal);
        if (labels.empty()) return StateMachine::kNone;
        const HashName label = labels.front();
        labels.pop_front();
        return label;
    }

    // Serves twice: as the prefix of the log lines and, hashed, as the name the fixture registers
    // the state under.
    std::string name;
    Log* log;
    int* destroyed;
    std::deque<HashName> labels;
    // While true, a chosen transition completes within the same signal. Set to false, it holds the
    // transition pending.
    bool canExit = true;
    std::vector<u32> updateSignals;
    std::vector<u32> exitSignals;
    std::vector<IObject*> entered;
    int requestValue = -2;
};

// Writes into the same log as the states, so a single comparison checks the order between listener
// and state calls. In the sequences below, phases 1 and 2 carry the state being left and phase 0
// the one being entered.
struct SListenerLog {
    explicit SListenerLog(Log* log) : log(log) {}
    void On(u32 phase, HashName state) { log->push_back("listener " + std::to_string(phase) + " " + NameOf(state)); }
    Log* log;
};

class StateMachineTest : public testing::Test {
protected:
    // The first 4 leaves one free place after the three states registered here, which the capacity
    // test fills with "host".
    StateMachineTest() : machine(nullptr, 4, 4) {
        for (CProbeState* s : {&idle, &query, &join})
            EXPECT_TRUE(machine.AddState(HashName(s->name.c_str()), s));
        machine.AddListener(StateMachine::Listener(&listener, &SListenerLog::On));
    }
    std::string Current() const { return NameOf(machine.GetCurrentState()); }

    // Declared first because the listener and the states take its address in their initialisers.
    Log log;
    SListenerLog listener{&log};
    CProbeState idle{"idle", &log};
    CProbeState query{"query", &log};
    CProbeState join{"join", &log};
    // Declared last, so it is built after the states and the listener it is given, and destroyed
    // before them.
    StateMachine machine;
};

TEST(StateMachineNames, TheBuiltInNamesAreTheHashesOfTheirTexts) {
    // None in particular is not 0.
    EXPECT_EQ(StateMachine::kNone.Value(), 0xDFA2AFF1u);
    // The values are written out as numbers. Comparing with HashName("Start") would still pass if
    // the hash function changed, since both sides would change together.
    EXPECT_EQ(StateMachine::kStart.Value(), 0x5EB87A8Bu);
    EXPECT_EQ(StateMachine::kEnd.Value(), 0x38B17551u);
}

TEST_F(StateMachineTest, SignalsKeepAFreshMachineInStartAndTheFirstTickEntersTheInitialState) {
    ASSERT_TRUE(machine.SetInitialState("idle"));
    EXPECT_EQ(Current(), "Start");
    machine.Signal(7);
    // Sending the tick's own signal value through Signal is not the same as calling Tick: the
    // machine stays in Start.
    machine.Signal(StateMachine::kTickSignal);
    EXPECT_EQ(Current(), "Start");
    EXPECT_TRUE(log.empty()) << "a Signal alone never leaves Start";

    machine.Tick();
    EXPECT_EQ(Current(), "idle");
    // Start itself writes nothing, being built in, but the listener sees it left like any other
    // state. The initial state is entered in this tick without being updated.
    EXPECT_EQ(log, (Log{"listener 1 Start", "listener 2 Start", "listener 0 idle", "idle.enter"}));
    EXPECT_EQ(machine.GetPendingLabel(), StateMachine::kNone);

    log.clear();
    // The second tick is the first to reach Update, and it arrives there as kTickSignal.
    machine.Tick();
    EXPECT_EQ(log, (Log{"idle.update"}));
    EXPECT_EQ(idle.updateSignals, (std::vector<u32>{StateMachine::kTickSignal}));
}

TEST_F(StateMachineTest, AChangeRunsTheListenersAndTheStateCallsInItsOrderInOneSignal) {
    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:go", "query");
    machine.Tick();
    // Drops the lines from entering idle, so the comparison below holds just what the one signal
    // caused.
    log.clear();
    idle.labels = {HashName("idle:go")};
    machine.Signal(41);
    EXPECT_EQ(Current(), "query");
    // The sequence is a contract for states: the choice is announced, the state is told and asked
    // whether it can exit, and after a yes come phase 2, its exit, phase 0 with the new name and
    // the entry. The new state gets no update in the same signal.
    EXPECT_EQ(log, (Log{"idle.update", "listener 1 idle", "idle.chosen", "idle.canExit", "listener 2 idle", "idle.exit",
                        "listener 0 query", "query.enter"}));
    EXPECT_EQ(idle.updateSignals, (std::vector<u32>{41}));
    EXPECT_EQ(idle.exitSignals, (std::vector<u32>{41}));
    EXPECT_EQ(machine.GetPendingLabel(), StateMachine::kNone);
}

TEST_F(StateMachineTest, TheFirstOfTwoTransitionsWithTheLabelIsTaken) {
    machine.SetInitialState("idle");
    // A first entry with a different label shows that the search goes by label and does not simply
    // take the state's first transition.
    machine.AddTransition("idle", "idle:other", "idle");
    machine.AddTransition("idle", "idle:go", "join");
    machine.AddTransition("idle", "idle:go", "query");
    machine.Tick();
    idle.labels = {HashName("idle:go")};
    machine.Signal(0);
    EXPECT_EQ(Current(), "join");
}

TEST_F(StateMachineTest, AStateThatWillNotExitKeepsThePendingTransitionAndIsNotUpdatedMeanwhile) {
    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:go", "query");
    machine.Tick();
    idle.canExit = false;
    // Two equal labels are queued so that an extra update would show: it would take the second
    // one, and the size check at the end expects one left.
    idle.labels = {HashName("idle:go"), HashName("idle:go")};
    log.clear();
    machine.Signal(1);
    EXPECT_EQ(Current(), "idle");
    EXPECT_EQ(machine.GetPendingLabel(), HashName("idle:go"));
    EXPECT_EQ(machine.GetPendingTarget(), HashName("query"));
    // The announcement and the chosen call belong to picking the transition, so they happen once.
    // Phase 2 and the exit wait until CanExit agrees.
    EXPECT_EQ(log, (Log{"idle.update", "listener 1 idle", "idle.chosen", "idle.canExit"}));

    log.clear();
    machine.Signal(2);
    // A tick is treated like a signal while a transition is pending: it leads to one more CanExit
    // and to no update.
    machine.Tick();
    EXPECT_EQ(log, (Log{"idle.canExit", "idle.canExit"})) << "only asked to leave";
    EXPECT_EQ(idle.exitSignals, (std::vector<u32>{1, 2, StateMachine::kTickSignal}));

    idle.canExit = true;
    log.clear();
    machine.Signal(3);
    EXPECT_EQ(Current(), "query");
    // The stored transition is carried out without a new label, so neither phase 1 nor the chosen
    // call appears again.
    EXPECT_EQ(log, (Log{"idle.canExit", "listener 2 idle", "idle.exit", "listener 0 query", "query.enter"}));
    EXPECT_EQ(idle.labels.size(), 1u) << "its update ran once";
}

TEST_F(StateMachineTest, ALabelThatMatchesNoTransitionIsDroppedAndTheStateIsAskedAgain) {
    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:go", "query");
    // The label exists, but on query. Sent by idle it must not match, since a state's label is
    // looked up among its own transitions.
    machine.AddTransition("query", "idle:elsewhere", "join");
    machine.Tick();
    // One label for each of the three signals: unmatched, None, then matched. The first two leave
    // the machine in idle and the third moves it to query.
    idle.labels = {HashName("idle:elsewhere"), StateMachine::kNone, HashName("idle:go")};
    log.clear();
    machine.Signal(0);
    EXPECT_EQ(Current(), "idle");
    EXPECT_EQ(machine.GetPendingLabel(), StateMachine::kNone);
    EXPECT_EQ(log, (Log{"idle.update"})) << "no listener, no choice, no exit";
    machine.Signal(0);
    EXPECT_EQ(Current(), "idle");
    machine.Signal(0);
    EXPECT_EQ(Current(), "query");
}

TEST_F(StateMachineTest, StatesFindTheOwnersContextsByTypeOrBaseType) {
    CMpTestCancelContext cancel;
    CMpTestOwnerRequest first(11);
    CMpTestOwnerRequest second(22);
    machine.AddContext(&cancel);
    // A null context is accepted and keeps its place in the list, so code that walks the contexts
    // has to pass over it.
    machine.AddContext(nullptr);
    machine.AddContext(&first);
    machine.AddContext(&second);
    machine.SetInitialState("idle");
    machine.Tick();

    EXPECT_EQ(idle.entered, (std::vector<IObject*>{&cancel, nullptr, &first, &second})) << "in the order added";
    // The search goes past the unrelated cancel context and the null one, then stops at the first
    // request, which gives 11 and not 22.
    EXPECT_EQ(idle.requestValue, 11) << "the first context derived from the type asked for";
    const StateMachineContexts& contexts = machine.GetContexts();
    EXPECT_EQ(StateMachine::FindContext(contexts, &CMpTestOwnerRequest::s_TypeInfo), &first);
    EXPECT_EQ(StateMachine::FindContext<CMpTestCancelContext>(contexts), &cancel);
    // Asking without a type finds nothing, even though the list holds a null entry.
    EXPECT_EQ(StateMachine::FindContext(contexts, nullptr), nullptr);

    StateMachine bare(nullptr, 1, 1);
    CProbeState lone("idle", &log);
    bare.AddState("idle", &lone);
    bare.SetInitialState("idle");
    bare.Tick();
    // It is -1 and not the initial -2, so OnEnter did run and was given a list without a request.
    EXPECT_EQ(lone.requestValue, -1) << "no context of the type";
    EXPECT_EQ(StateMachine::FindContext<CMpTestCancelContext>(bare.GetContexts()), nullptr);
}

TEST_F(StateMachineTest, EndAbsorbsUntilTheOwnerGivesItATransition) {
    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:end", StateMachine::kEnd);
    machine.Tick();
    idle.labels = {HashName("idle:end")};
    machine.Signal(0);
    EXPECT_EQ(Current(), "End");
    log.clear();
    for (int i = 0; i < 3; ++i) machine.Signal(0);
    machine.Tick();
    EXPECT_EQ(Current(), "End");
    // Neither signals nor ticks in End reach a state or the listener.
    EXPECT_TRUE(log.empty());

    // End's update always answers None: a transition from it is never taken.
    EXPECT_TRUE(machine.AddTransition(StateMachine::kEnd, StateMachine::kNone, "idle"));
    machine.Signal(0);
    EXPECT_EQ(Current(), "End");
}

TEST_F(StateMachineTest, BackInStartOnlyTheNextTickLeavesAgain) {
    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:restart", StateMachine::kStart);
    machine.Tick();
    idle.labels = {HashName("idle:restart")};
    machine.Signal(0);
    ASSERT_EQ(Current(), "Start") << "leaving Start cleared its started flag";
    // Entering Start a second time puts the machine back under the rule of the first start:
    // signals are ignored until a tick, which goes to the initial state set earlier.
    machine.Signal(0);
    machine.Signal(0);
    EXPECT_EQ(Current(), "Start");
    machine.Tick();
    EXPECT_EQ(Current(), "idle");
}

TEST_F(StateMachineTest, RegistrationKeepsTheFirstStateOfANameAndRefusesBeyondTheCapacity) {
    // Four places: idle, query, join, then one more; Start and End come on top.
    Log other;
    // It has a log of its own, so one call to it in place of the registered idle would show up
    // there.
    CProbeState impostor("idle", &other);
    EXPECT_FALSE(machine.AddState("idle", &impostor));
    // End already has its record from the machine itself, so an owner cannot replace it.
    EXPECT_FALSE(machine.AddState(StateMachine::kEnd, &impostor));
    CProbeState host("host", &log);
    CProbeState spare("spare", &log);
    EXPECT_TRUE(machine.AddState("host", &host));
    // idle, query, join and host fill the four places.
    EXPECT_FALSE(machine.AddState("spare", &spare)) << "full";
    EXPECT_FALSE(machine.AddState("ticking", nullptr));

    // The refused AddState above left no record for "spare", so a transition from it is refused
    // just like one from a name that was not offered at all.
    EXPECT_FALSE(machine.AddTransition("spare", "spare:go", "idle")) << "no record for the name";
    EXPECT_FALSE(machine.AddTransition("never", "never:go", "idle"));

    machine.SetInitialState("idle");
    machine.AddTransition("idle", "idle:spare", "spare");
    machine.AddTransition("idle", "idle:host", "host");
    machine.Tick();
    EXPECT_EQ(log.back(), "idle.enter");
    EXPECT_TRUE(other.empty()) << "the first state of the name stays";

    // A transition to a name without a record cannot be taken: the machine
    // stays, with nothing pending, and the state is asked again.
    idle.labels = {HashName("idle:spare"), HashName("idle:host")};
    log.clear();
    machine.Signal(0);
    EXPECT_EQ(Current(), "idle");
    EXPECT_EQ(machine.GetPendingLabel(), StateMachine::kNone);
    // The log ends at canExit. The missing target stops the change before phase 2 and the exit, so
    // idle has not been closed and can go on working.
    EXPECT_EQ(log, (Log{"idle.update", "listener 1 idle", "idle.chosen", "idle.canExit"}));
    machine.Signal(0);
    EXPECT_EQ(Current(), "host");
}

TEST(StateMachineStorage, EverythingComesFromTheGivenHeapAndTheOwnersObjectsSurvive) {
    CHeap heap(static_cast<IAllocPool*>(nullptr), 64 * 1024, "state machine test");
    // The count before the machine exists. The check after the inner scope compares against it, so
    // whatever the machine took must be back by then.
    const size_t before = heap.GetLiveAllocations();
    Log log;
    int destroyed = 0;
    {
        CProbeState a("idle", &log, &destroyed);
        CProbeState b("query", &log, &destroyed);
        CMpTestOwnerRequest request(3);
        {
            StateMachine machine(&heap, 2, 2);
            // Construction alone already takes storage from the heap passed in.
            EXPECT_GT(heap.GetLiveAllocations(), before);
            machine.AddState("idle", &a);
            machine.AddState("query", &b);
            machine.AddContext(&request);
            SListenerLog listener(&log);
            machine.AddListener(StateMachine::Listener(&listener, &SListenerLog::On));
            // Enough transitions to make the array grow more than once.
            for (int i = 0; i < 40; ++i) machine.AddTransition("idle", HashName::FromValue(u32(i + 1)), "query");
            machine.SetInitialState("idle");
            machine.Tick();
            EXPECT_EQ(a.requestValue, 3);
            // Choosing the last label shows that an entry added after the array has grown is still
            // found.
            a.labels = {HashName::FromValue(40)};
            machine.Signal(0);
            EXPECT_EQ(NameOf(machine.GetCurrentState()), "query");
        }
        EXPECT_EQ(heap.GetLiveAllocations(), before) << "the machine gave back all it took";
        EXPECT_EQ(destroyed, 0) << "states stay with the owner";
        EXPECT_EQ(request.Value(), 3);
    }
    // Both states are counted when the outer scope ends, which shows that the counter works and
    // that the 0 above meant no state had been destroyed.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
