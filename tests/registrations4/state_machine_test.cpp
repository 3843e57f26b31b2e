/*
 * Drives CStateStack through queued requests and checks the stack and the order of the hook calls
 * that follow. Request only queues; Update moves the machine's clock on by its argument and
 * carries out what is due, calling OnEnter, OnExit, OnCovered and OnUncovered on the registered
 * states. The first state registered becomes the bottom of the stack and is entered at the first
 * Update. The states of one machine write to a shared Journal, so a single list shows the order of
 * calls across all of them.
 */
#include "game/state/state_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// Writes each hook call as own name, hook, argument: "B exit D" means that B was exited and was
// handed the name D. The journal is held by reference, so it must outlive the state.
class CLogState : public CStackState {
public:
    CLogState(const char* name, Journal& journal) : m_name(name), m_journal(journal) {}
    void OnEnter(const char* o) override { Log("enter", o); }
    void OnExit(const char* o) override { Log("exit", o); }
    void OnCovered(const char* o) override { Log("covered", o); }
    void OnUncovered(const char* o) override { Log("uncovered", o); }

private:
    // The text is joined with std::string, which must not be given a null pointer; even the first
    // state entered is handed a text, "Invalid State".
    void Log(const char* what, const char* other) { m_journal.push_back(m_name + " " + what + " " + other); }
    std::string m_name;
    Journal& m_journal;
};

// Names come from one table, as the song session's do.
const char* const A = "A";
const char* const B = "B";
const char* const C = "C";
const char* const D = "D";

class StackedStateMachine : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so log exists before the states that
    // refer to it, and the machine, declared last, is destroyed before the states it points to.
    StackedStateMachine() : a(A, log), b(B, log), c(C, log), d(D, log), machine(12, 12) {
        machine.Register(A, &a);
        machine.Register(B, &b);
        machine.Register(C, &c);
        machine.Register(D, &d);
        machine.Update(0.0f);  // enters A
        // Drops the call from entering A, so each test sees only the calls it causes.
        log.clear();
    }
    // Queues one request due at time 0 and carries it out without moving the clock. A failed
    // ASSERT here returns only from Run; the calling test goes on.
    void Run(u32 kind, const char* name, const char* argument = nullptr) {
        ASSERT_TRUE(machine.Request(kind, name, argument, 0.0f));
        machine.Update(0.0f);
    }
    // Names from the bottom up: index 0 is the bottom and the last element is the top.
    std::vector<std::string> Stack() const {
        std::vector<std::string> s;
        for (u32 i = 0; i < machine.GetDepth(); ++i) s.push_back(machine.GetName(i));
        return s;
    }
    Journal log;
    CLogState a, b, c, d;
    CStateStack machine;
};

TEST_F(StackedStateMachine, ReplacingAStateInTheMiddleCallsTheFourHooksInOrder) {
    Run(CStateStack::REQ_PUSH, B);
    Run(CStateStack::REQ_PUSH, C);
    log.clear();
    // The first name is the newcomer and the argument names the state it replaces. C lies over B,
    // so B is uncovered before it exits, and D is entered and then covered by C again. C keeps its
    // place and gets no call.
    Run(CStateStack::REQ_REPLACE_NAMED, D, B);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"A", "D", "C"}));
    EXPECT_EQ(log, (Journal{"B uncovered C", "B exit D", "D enter B", "D covered C"}));
}

TEST_F(StackedStateMachine, ANamePushedTwiceIsReplacedWhereItWasFirstPushed) {
    Run(CStateStack::REQ_PUSH, B);
    Run(CStateStack::REQ_PUSH, A);
    // The stack is A, B, A at this point. The search finds the A at index 0, and the one on top
    // stays.
    Run(CStateStack::REQ_REPLACE_NAMED, D, A);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"D", "B", "A"}));
}

TEST_F(StackedStateMachine, PushChangeAndPopCallTheirHooks) {
    // One request with the stack and calls it should give; the steps in setup run first and their
    // calls are not counted.
    struct SCase {
        const char* label;
        std::vector<std::pair<u32, const char*>> setup;
        u32 kind;
        const char* name;
        std::vector<std::string> stack;
        Journal calls;
    };
    // Edge cases: pushing the name already on top and popping a stack of one do nothing, and the
    // unknown kind 7 acts like REQ_REPLACE_TOP. After a pop the uncovered state is handed its own
    // name, not the popped one's, hence "A uncovered A". Popping to the bottom goes one state at a
    // time from the top, so a depth of four gives three exits and three uncoverings.
    const SCase cases[] = {
        {"push of the top", {}, CStateStack::REQ_PUSH, A, {"A"}, {}},
        {"push", {}, CStateStack::REQ_PUSH, B, {"A", "B"}, {"A covered B", "B enter B"}},
        {"change", {{CStateStack::REQ_PUSH, B}}, CStateStack::REQ_REPLACE_TOP, C, {"A", "C"}, {"B exit C", "C enter B"}},
        {"an unknown operation changes", {{CStateStack::REQ_PUSH, B}}, 7, C, {"A", "C"}, {"B exit C", "C enter B"}},
        {"pop of the bottom", {}, CStateStack::REQ_POP, nullptr, {"A"}, {}},
        {"pop", {{CStateStack::REQ_PUSH, B}}, CStateStack::REQ_POP, nullptr, {"A"}, {"B exit A", "A uncovered A"}},
        {"pop to base",
         {{CStateStack::REQ_PUSH, B}, {CStateStack::REQ_PUSH, C}, {CStateStack::REQ_PUSH, D}},
         CStateStack::REQ_POP_TO_BOTTOM,
         nullptr,
         {"A"},
         {"D exit C", "C uncovered C", "C exit B", "B uncovered B", "B exit A", "A uncovered A"}},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.label);
        // Each case gets a machine and journal of its own, so no stack or call carries over from
        // the case before.
        CStateStack m(12, 12);
        Journal j;
        CLogState sa(A, j), sb(B, j), sc(C, j), sd(D, j);
        m.Register(A, &sa);
        m.Register(B, &sb);
        m.Register(C, &sc);
        m.Register(D, &sd);
        m.Update(0.0f);
        for (const auto& [kind, name] : k.setup) {
            m.Request(kind, name, nullptr, 0.0f);
            m.Update(0.0f);
        }
        j.clear();
        m.Request(k.kind, k.name, nullptr, 0.0f);
        m.Update(0.0f);
        std::vector<std::string> stack;
        for (u32 i = 0; i < m.GetDepth(); ++i) stack.push_back(m.GetName(i));
        EXPECT_EQ(stack, k.stack);
        EXPECT_EQ(j, k.calls);
    }
}

TEST_F(StackedStateMachine, ACommandDueLaterWaitsForItsTime) {
    // The clock stands at 0, so the push is due at 2.0. After 1.0 and 0.9 it reads 1.9 and nothing
    // may happen; the last 0.1 reaches the due time, which counts as due.
    ASSERT_TRUE(machine.Request(CStateStack::REQ_PUSH, B, nullptr, 2.0f));
    machine.Update(1.0f);
    machine.Update(0.9f);
    EXPECT_EQ(machine.GetDepth(), 1u);
    EXPECT_TRUE(log.empty());
    machine.Update(0.1f);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"A", "B"}));
}

// A state that asks for more when it is entered, as the song states do.
class CAskingState : public CLogState {
public:
    using CLogState::CLogState;
    // Logs before it asks, so the journal shows the entry ahead of anything the callback causes.
    void OnEnter(const char* o) override {
        CLogState::OnEnter(o);
        // Calling an empty std::function throws, and states without a callback, such as sa, are
        // entered too.
        if (onEnter) onEnter();
    }
    std::function<void()> onEnter;
};

TEST_F(StackedStateMachine, ACommandQueuedByAHookRunsInTheSameStepWhenDue) {
    // A hook that queues a command due now: it runs in this step.
    {
        CStateStack m(12, 12);
        Journal j;
        CAskingState sa(A, j), sb(B, j), sc(C, j);
        m.Register(A, &sa);
        m.Register(B, &sb);
        m.Register(C, &sc);
        m.Update(0.0f);
        j.clear();
        // The hook runs inside Update and queues a request with the current time as its due time,
        // so the same Update must look at the queue again after carrying out B's push.
        sb.onEnter = [&] { m.Request(CStateStack::REQ_PUSH, C, nullptr, m.GetTime()); };
        ASSERT_TRUE(m.Request(CStateStack::REQ_PUSH, B, nullptr, 0.0f));
        m.Update(0.5f);
        EXPECT_STREQ(m.GetTopName(), C);
        EXPECT_EQ(m.GetDepth(), 3u);
        EXPECT_EQ(j, (Journal{"A covered B", "B enter B", "B covered C", "C enter C"}));
    }
    // A hook that drops the queue and asks for a pop (the resume does): the
    // command being carried out is already off the queue, so the pop is
    // what remains, and it runs.
    {
        CStateStack m(12, 12);
        Journal j;
        CAskingState sa(A, j), sb(B, j), sc(C, j);
        m.Register(A, &sa);
        m.Register(B, &sb);
        m.Register(C, &sc);
        m.Update(0.0f);
        j.clear();
        sb.onEnter = [&] {
            m.DropRequests();
            m.Request(CStateStack::REQ_POP, nullptr, nullptr, m.GetTime());
        };
        // Both pushes are queued before the Update, so C still waits behind B when B's hook drops
        // the queue. That is why C appears nowhere in the journal.
        ASSERT_TRUE(m.Request(CStateStack::REQ_PUSH, B, nullptr, 0.0f));
        ASSERT_TRUE(m.Request(CStateStack::REQ_PUSH, C, nullptr, 0.0f));
        m.Update(0.0f);
        EXPECT_EQ(m.GetDepth(), 1u);
        EXPECT_EQ(m.GetRequestCount(), 0u);
        EXPECT_EQ(j, (Journal{"A covered B", "B enter B", "B exit A", "A uncovered A"}));
    }
}

TEST_F(StackedStateMachine, AFullStackPushesNothingAndAFullQueueTakesNoMore) {
    CStateStack small(2, 2);
    Journal j;
    CLogState sa(A, j), sb(B, j), sc(C, j);
    small.Register(A, &sa);
    small.Register(B, &sb);
    small.Update(0.0f);
    EXPECT_TRUE(small.Request(CStateStack::REQ_PUSH, B, nullptr, 0.0f));
    EXPECT_TRUE(small.Request(CStateStack::REQ_PUSH, C, nullptr, 0.0f));
    // Two waiting requests fill the queue, and a third is refused at once with false.
    EXPECT_FALSE(small.Request(CStateStack::REQ_POP, nullptr, nullptr, 0.0f));
    small.Update(0.0f);
    // True from Request means only that the request was queued: the push of C was accepted above,
    // yet it changes nothing when its turn comes.
    EXPECT_EQ(small.GetDepth(), 2u);
    EXPECT_STREQ(small.GetTopName(), B);
}

TEST_F(StackedStateMachine, AStateIsFoundByTheTextOfItsName) {
    // The copy has the same text at another address, so a lookup that compared pointers would miss
    // it.
    const std::string spelt = "C";
    EXPECT_EQ(machine.Find(spelt.c_str()), &c);
    EXPECT_EQ(machine.Find("Z"), nullptr);
}

// The map is keyed by text: a second state under a name already held is
// refused and the first keeps the name, also when the name is spelt in
// another place; a name the caller frees afterwards still finds its state.
TEST_F(StackedStateMachine, ANameRegisteredAgainKeepsItsFirstState) {
    // "B2" is only the label this state writes to the journal; the machine knows a state by the
    // name given to Register.
    CLogState other("B2", log);
    const std::string spelt = "B";
    EXPECT_FALSE(machine.Register(B, &other));
    EXPECT_FALSE(machine.Register(spelt.c_str(), &other));
    EXPECT_EQ(machine.Find(B), &b);
    EXPECT_EQ(machine.GetStateCount(), 4u);
    {
        std::string temporary = "E";
        EXPECT_TRUE(machine.Register(temporary.c_str(), &other));
        // Changes the buffer that the name was read from. A map that kept the pointer would now
        // hold "F", so finding "E" below shows that it keeps its own text.
        temporary.assign("F");
    }
    EXPECT_EQ(machine.Find("E"), &other);
    EXPECT_EQ(machine.Find("F"), nullptr);
    EXPECT_FALSE(machine.Register(nullptr, &other));
    EXPECT_FALSE(machine.Register("G", nullptr));
}

// A cleared machine takes states again, the first of them on the stack;
// a full map keeps refusing a name it already holds.
TEST_F(StackedStateMachine, AClearedMachineIsRefilledAndAFullOneRefusesMore) {
    CStateStack small(2, 2);
    Journal j;
    CLogState sa(A, j), sb(B, j), sc(C, j);
    EXPECT_TRUE(small.Register(A, &sa));
    EXPECT_FALSE(small.Register(A, &sb));
    EXPECT_TRUE(small.Register(B, &sb));
    EXPECT_FALSE(small.Register(C, &sc)) << "two names fill a two-state machine";
    EXPECT_EQ(small.Find(C), nullptr);
    small.Update(0.0f);
    // With no state before it, A is handed "Invalid State" as the other name. The refused
    // registrations left no call.
    EXPECT_EQ(j, (Journal{"A enter Invalid State"}));

    small.Clear();
    EXPECT_FALSE(small.HasStates());
    EXPECT_EQ(small.Find(A), nullptr);
    EXPECT_TRUE(small.Register(C, &sc));
    // Register alone puts the first state on the stack; no Update is needed for the depth and top
    // name to show it.
    EXPECT_EQ(small.GetDepth(), 1u);
    EXPECT_STREQ(small.GetTopName(), C);
    EXPECT_EQ(small.Find(C), &sc);
}

}  // namespace
