/*
 * Runs state machines built from XML text and checks which states are on the stack and in what
 * order their parts were called. Small builder functions nest Class, Property and Value elements
 * into a file, the fixture's Load turns that text into a CGamehaviour, and Start and Update drive
 * it. The test elements are registered types, so the loader can create them by the class name in
 * the text and fill them through their declared fields. They write their calls to one shared
 * journal, which the fixture empties before each test and which tests empty again to drop what
 * Start wrote.
 */
#include "game/component/gamehaviour.h"

#include "core/event/event_manager.h"
#include "game/component/component_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The loader creates the elements, so a test cannot hand them a place to write to; they share this
// one instead. As a local static it is built on first use.
std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

// An update that journals its calls; "Fail" is what its Update answers.
class CTestUpdate final : public IGamehaviour_Update {
    ENGINE_TYPE(CTestUpdate)
public:
    // The array has no initialiser, so it is ended here; without a Name in the file the journal
    // lines would otherwise read unset characters.
    CTestUpdate() { m_szName[0] = '\0'; }
    u32 Enter() override {
        Journal().push_back(std::string("enter ") + m_szName);
        return 0;
    }
    u32 Update(f32) override {
        Journal().push_back(std::string("update ") + m_szName);
        // Zero lets the machine go on; any other value is the error code that Gamehaviour's Update
        // is expected to hand back.
        return u32(m_iFail);
    }
    u32 Exit() override {
        Journal().push_back(std::string("exit ") + m_szName);
        return 0;
    }
    u32 Bind(void* owner, u32 value) override {
        // Kept so that a test can see that the owner and value given to the load arrive at the
        // element.
        m_pOwner = owner;
        m_uValue = value;
        return 0;
    }
    char m_szName[32];
    i32 m_iFail = 0;
    void* m_pOwner = nullptr;
    u32 m_uValue = 0;
};

class CTestRequirement final : public IGamehaviour_Requirement {
    ENGINE_TYPE(CTestRequirement)
public:
    bool IsMet(f32) override {
        // Written before the answer is returned, so the journal shows also the requirements that
        // were asked and not met.
        Journal().push_back(std::string("ismet ") + (m_bAnswer ? "yes" : "no"));
        return m_bAnswer;
    }
    bool m_bAnswer = false;
};

void DeclareTestUpdateFields(FieldList& f) {
    // The 32 is part of the member's type, so it has to change together with the length of
    // m_szName.
    f.PushBack(new ComponentFields::TCharArrayField<CTestUpdate, 32>("Name", &CTestUpdate::m_szName));
    Fields::Value(f, "Fail", &CTestUpdate::m_iFail);
}
void DeclareTestRequirementFields(FieldList& f) { Fields::Value(f, "Answer", &CTestRequirement::m_bAnswer); }

// A requirement that owns a part of its own, as a composite rule would:
// met when its inner answer is false. Inner parts are counted while alive.
class CTestInner final : public IObject {
    ENGINE_TYPE(CTestInner)
public:
    // Counts up here and down in the destructor, so a part that was leaked or freed twice leaves
    // the count off its starting value.
    CTestInner() { ++s_iLive; }
    ~CTestInner() override { --s_iLive; }
    static inline int s_iLive = 0;
    bool m_bAnswer = false;
};

class CTestNotRequirement final : public IGamehaviour_Requirement {
    ENGINE_TYPE(CTestNotRequirement)
public:
    // The requirement owns its inner part. A copy therefore needs a part of its own, since two
    // requirements with the same pointer would both delete it.
    ~CTestNotRequirement() override { delete m_pInner; }
    // Without an inner part the requirement is not met, rather than met by default.
    bool IsMet(f32) override { return m_pInner && !m_pInner->m_bAnswer; }
    CTestInner* m_pInner = nullptr;
};

void DeclareTestInnerFields(FieldList& f) { Fields::Value(f, "Answer", &CTestInner::m_bAnswer); }
void DeclareTestNotFields(FieldList& f) {
    // The property's body is a whole nested Class element, and the object made from it is stored
    // in m_pInner, which then owns it.
    f.PushBack(new ComponentFields::TOwnedObjectField<CTestNotRequirement, CTestInner>("Inner",
                                                                                     &CTestNotRequirement::m_pInner));
}

// Registration ties the class name used in the XML to a factory and a field list. The three
// gamehaviour elements also name the type info of their interface as base; the inner part has
// none, as it is no element itself.
ENGINE_REGISTER_TYPE(CTestInner, nullptr, 0, &MakeInstance<CTestInner>, &DeclareTestInnerFields);
ENGINE_REGISTER_TYPE(CTestNotRequirement, &IGamehaviour_Requirement::s_TypeInfo, 0, &MakeInstance<CTestNotRequirement>,
                     &DeclareTestNotFields);
ENGINE_REGISTER_TYPE(CTestUpdate, &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CTestUpdate>, &DeclareTestUpdateFields);
ENGINE_REGISTER_TYPE(CTestRequirement, &IGamehaviour_Requirement::s_TypeInfo, 0, &MakeInstance<CTestRequirement>,
                     &DeclareTestRequirementFields);

// Gamehaviour files, built from small pieces.
std::string Cls(const std::string& type, const std::string& body) {
    return "<Class Type=\"" + type + "\">" + body + "</Class>";
}
// The body goes in as it is, without escaping, so it can be plain text or nested elements. A name
// with "<" or "&" in it would break the XML.
std::string Prop(const std::string& name, const std::string& body) {
    return "<Property Name=\"" + name + "\">" + body + "</Property>";
}
// List properties hold one Value element per entry, in the order given, and the tests rely on that
// order when they index the loaded containers.
std::string Values(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += "<Value>" + i + "</Value>";
    return s;
}
// A fail code of 0 is left out of the text, so the field keeps its initial 0.
std::string Update(const std::string& name, int fail = 0) {
    return Cls("CTestUpdate", Prop("Name", name) + (fail ? Prop("Fail", std::to_string(fail)) : ""));
}
std::string Requirement(bool answer) { return Cls("CTestRequirement", Prop("Answer", answer ? "true" : "false")); }
// Both strings are written unchecked, which lets a test pass a keyword that the loader must
// refuse, or an empty target for "End".
std::string Change(const std::string& target, const std::string& type) {
    return Cls("CGamehaviour_ChangeStateCommand", Prop("StateName", target) + Prop("TransitionType", type));
}
std::string Commands(const std::vector<std::string>& commands) {
    return Cls("CGamehaviour_CommandContainer", Prop("Commands", Values(commands)));
}
// With no requirements the whole container is left out, not written empty, so such a transition
// reaches the machine without one. The command container is written even when it has no entries.
std::string Transition(const std::vector<std::string>& requirements, const std::vector<std::string>& commands) {
    std::string body;
    if (!requirements.empty())
        body += Prop("RequirementContainer",
                     Cls("CGamehaviour_RequirementContainer", Prop("Requirements", Values(requirements))));
    body += Prop("CommandContainer", Commands(commands));
    return Cls("CGamehaviour_Transition", body);
}
// Empty lists leave their container out, so State("Empty", {}, {}) loads as a state with a name
// and nothing else. The commands in onEnter belong to the state itself and not to a transition.
std::string State(const std::string& name, const std::vector<std::string>& updates,
                  const std::vector<std::string>& transitions, const std::vector<std::string>& onEnter = {}) {
    std::string body = Prop("StateName", name);
    if (!updates.empty())
        body += Prop("UpdateContainer", Cls("CGamehaviour_UpdateContainer", Prop("Updates", Values(updates))));
    if (!transitions.empty())
        body += Prop("TransitionContainer",
                     Cls("CGamehaviour_TransitionContainer", Prop("Transitions", Values(transitions))));
    if (!onEnter.empty()) body += Prop("OnEnterCommands", Commands(onEnter));
    return Cls("CGamehaviour_State", body);
}
// The states keep their order; the first one is the state that Start enters.
std::string File(const std::vector<std::string>& states) {
    return "<Gamehaviour>" +
           Cls("CGamehaviour", Prop("StateContainer", Cls("CGamehaviour_StateContainer", Prop("States", Values(states))))) +
           "</Gamehaviour>";
}

class GamehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Journal().clear();
    }
    // Reports a refused text with EXPECT, since gtest's ASSERT needs a function that returns void.
    // The caller gets a null pointer in that case and has to check it. The file object ends here,
    // while the machine lives on with the caller.
    std::unique_ptr<CGamehaviour> Load(const std::string& text, void* owner = nullptr, u32 value = 0) {
        CGamehaviourFile file;
        file.Set("test.xml", nullptr);
        CGamehaviour* g = nullptr;
        EXPECT_EQ(file.LoadFromText(text.data(), text.size(), g, owner, value), 0u) << text;
        return std::unique_ptr<CGamehaviour>(g);
    }
    // Names from the bottom of the stack to the top. Only the first m_uDepth entries are read, and
    // a state that was stacked twice is listed twice.
    static std::vector<std::string> Stack(const CGamehaviour& g) {
        std::vector<std::string> names;
        for (u32 i = 0; i < g.m_pStates->m_uDepth; ++i) names.push_back(g.m_pStates->m_apStack[i]->GetName());
        return names;
    }
};

TEST_F(GamehaviourTest, ATransitionWithoutRequirementsSwitchesOnTheFirstUpdate) {
    auto g = Load(File({State("A", {Update("a")}, {Transition({}, {Change("B", "Switch")})}), State("B", {Update("b")}, {})}));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Start(), 0u);
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"A"});
    EXPECT_EQ(g->Update(0.016f), 0u);
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"B"});
    // The old state is updated once before its transition is looked at, then left, and only then
    // is the new one entered. State B is not updated in this pass; "update b" comes with the next
    // call.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"enter a", "update a", "exit a", "enter b"}));
    g->Update(0.016f);
    EXPECT_EQ(Journal().back(), "update b");
}

TEST_F(GamehaviourTest, LayerRunsTheNewStateInTheSameFrameAndRemoveTakesItOff) {
    auto g = Load(File({State("A", {Update("a")}, {Transition({Requirement(true)}, {Change("B", "Layer")})}),
                        State("B", {Update("b")}, {Transition({}, {Change("b", "Remove")})})}));
    ASSERT_NE(g, nullptr);
    g->Start();
    // Drops "enter a" from Start, so the journal below covers one update alone.
    Journal().clear();
    g->Update(0.016f);
    // A layers B; B runs in the same pass and removes itself (by name in
    // another letter case); A stays alone.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update a", "ismet yes", "enter b", "update b", "exit b"}));
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"A"});
}

TEST_F(GamehaviourTest, EndMakesEveryLaterUpdateAnswerEnded) {
    // "End" concerns the machine as a whole, so its command names no state.
    auto g = Load(File({State("A", {Update("a")}, {Transition({}, {Change("", "End")})})}));
    ASSERT_NE(g, nullptr);
    g->Start();
    // The update that ends the machine still answers 0; kEnded is the answer from the next call
    // on.
    EXPECT_EQ(g->Update(0.016f), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->Update(0.016f), u32(CGamehaviour::kEnded));
    EXPECT_TRUE(g->m_bEnded);
}

TEST_F(GamehaviourTest, AFailingUpdateUnwindsTheMachineForGood) {
    // The transition has no requirements and would layer B at once. That "enter b" is missing from
    // the journal shows that the failing update returns before transitions are looked at.
    auto g = Load(File({State("A", {Update("a", 7)}, {Transition({}, {Change("B", "Layer")})}), State("B", {}, {})}));
    ASSERT_NE(g, nullptr);
    g->Start();
    Journal().clear();
    EXPECT_EQ(g->Update(0.016f), 7u);
    // The state is still left in the normal way, so its parts can clean up in Exit even after an
    // error.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update a", "exit a"}));
    EXPECT_TRUE(Stack(*g).empty());
    Journal().clear();
    // The error code stays: with the stack empty, the machine repeats 7 and calls nothing.
    EXPECT_EQ(g->Update(0.016f), 7u);
    EXPECT_TRUE(Journal().empty()) << "no update runs after a failure";
}

TEST_F(GamehaviourTest, ATransitionFiresOnlyWhenEveryRequirementIsMetAndAllAreAsked) {
    auto g = Load(File({State("A", {}, {Transition({Requirement(true), Requirement(false), Requirement(true)},
                                                   {Change("B", "Switch")})}),
                        State("B", {}, {})}));
    ASSERT_NE(g, nullptr);
    g->Start();
    Journal().clear();
    g->Update(0.016f);
    // The third requirement is asked although the second has already said no. An element may
    // therefore count on its IsMet being called in each pass, for instance to add up time.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ismet yes", "ismet no", "ismet yes"}));
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"A"});
}

TEST_F(GamehaviourTest, TwoMachinesFromOneFileMoveOnlyThemselves) {
    const std::string text =
        File({State("A", {}, {Transition({Requirement(true)}, {Change("b", "Switch")})}), State("B", {}, {})});
    auto first = Load(text);
    auto second = Load(text);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each loaded machine takes the next instance number. Nothing else may be loaded between the
    // two, or the difference is no longer 1.
    EXPECT_EQ(second->m_pStates->m_iInstance, first->m_pStates->m_iInstance + 1);
    first->Start();
    second->Start();
    first->Update(0.016f);
    EXPECT_EQ(Stack(*first), std::vector<std::string>{"B"}) << "another letter case finds the state";
    // The second machine was started but not updated, so it would have moved only if the first
    // one's command had reached it.
    EXPECT_EQ(Stack(*second), std::vector<std::string>{"A"});
}

TEST_F(GamehaviourTest, StopThenStartStacksTheFirstStateAgainOnTop) {
    auto g = Load(File({State("A", {Update("a")}, {}), State("B", {Update("b")}, {})}));
    ASSERT_NE(g, nullptr);
    g->Start();
    EXPECT_EQ(g->Stop(), 0u);
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"A"}) << "Stop keeps the stack";
    // Cleared after Stop, so what Stop itself calls is not part of this check.
    Journal().clear();
    g->Start();
    // Start pushes the first state without emptying the stack. Only the new top entry is entered,
    // which is why the journal holds a single "enter a".
    EXPECT_EQ(Stack(*g), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(Journal(), std::vector<std::string>{"enter a"});
    g->Stop();
}

TEST_F(GamehaviourTest, BindingGivesInstanceNumbersToTransitionCommandsOnly) {
    int owner = 0;
    auto g = Load(File({State("A", {Update("a")}, {Transition({}, {Change("B", "Switch")})}, {Change("B", "Switch")}),
                        State("Empty", {}, {})}),
                  &owner, 9);
    ASSERT_NE(g, nullptr);
    // States, transitions and commands are found by their position in the text, so the indexes
    // below follow the order in which the builders were given them.
    CGamehaviour_State* a = g->m_pStates->m_states[0];
    auto* inTransition = static_cast<CGamehaviour_ChangeStateCommand*>(
        a->m_pTransitions->m_transitions[0]->m_pCommands->m_commands[0]);
    auto* onEnter = static_cast<CGamehaviour_ChangeStateCommand*>(a->m_pOnEnter->m_commands[0]);
    EXPECT_EQ(inTransition->m_iInstance, g->m_pStates->m_iInstance);
    EXPECT_GT(inTransition->m_iInstance, 0);
    // The numbering does not go into a state's enter commands, so this one keeps -1 while its twin
    // in the transition has the machine's number.
    EXPECT_EQ(onEnter->m_iInstance, -1);
    auto* update = static_cast<CTestUpdate*>(a->m_pUpdates->m_updates[0]);
    EXPECT_EQ(update->m_pOwner, &owner);
    EXPECT_EQ(update->m_uValue, 9u);
    // A state without any container does nothing, and ends nothing.
    CGamehaviour_State* empty = g->m_pStates->m_states[1];
    // The containers of this state were never in the file, so these calls have to cope without
    // them and still answer 0.
    EXPECT_EQ(empty->Enter(), 0u);
    EXPECT_EQ(empty->Update(0.016f), 0u);
    EXPECT_EQ(empty->Exit(), 0u);
}

TEST_F(GamehaviourTest, FilesTheLoaderRefuses) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not XML", "<Gamehaviour><Class Type=\"CGamehaviour\">"},
        {"another first class", "<G>" + Cls("CGamehaviour_State", Prop("StateName", "A")) + "</G>"},
        {"no objects", "<G/>"},
    };
    for (const Case& c : cases) {
        CGamehaviourFile file;
        file.Set("bad.xml", nullptr);
        // Starts as a non-null address that is never followed, so the null below must have been
        // written by the loader.
        CGamehaviour* g = reinterpret_cast<CGamehaviour*>(this);
        EXPECT_EQ(file.LoadFromText(c.text.data(), c.text.size(), g, nullptr, 0), 1u) << c.name;
        EXPECT_EQ(g, nullptr) << c.name;
    }
    CGamehaviourFile missing;
    // Set only takes the path; it succeeds for a file that does not exist, and the error comes
    // from Load.
    EXPECT_EQ(missing.Set("gamehaviours/none.xml", nullptr), 0u);
    CGamehaviour* g = nullptr;
    EXPECT_EQ(missing.Load(g, nullptr, 0), 1u);
    EXPECT_EQ(g, nullptr);
    int heap = 0;
    CGamehaviourFile twice;
    EXPECT_EQ(twice.Set("a.xml", reinterpret_cast<IAllocPool*>(&heap)), 0u);
    // A second Set is refused while a path is held, and the first path stays. Unload makes the
    // object ready for another one.
    EXPECT_EQ(twice.Set("b.xml", nullptr), 1u);
    EXPECT_STREQ(twice.GetPath(), "a.xml");
    twice.Unload();
    EXPECT_EQ(twice.Set("b.xml", nullptr), 0u);
}

TEST_F(GamehaviourTest, TransitionTypesAreReadByTheirExactText) {
    auto g = Load(File({State("A", {}, {Transition({}, {Change("B", "Layer"), Change("B", "Remove"), Change("B", "End")})}),
                        State("B", {}, {})}));
    ASSERT_NE(g, nullptr);
    // The machine is not started, as only the values read from the text matter. One transition
    // carries the three commands, so they share a single path to the list.
    auto& commands = g->m_pStates->m_states[0]->m_pTransitions->m_transitions[0]->m_pCommands->m_commands;
    EXPECT_EQ(static_cast<CGamehaviour_ChangeStateCommand*>(commands[0])->m_eTransition,
              CGamehaviour_ChangeStateCommand::kLayer);
    EXPECT_EQ(static_cast<CGamehaviour_ChangeStateCommand*>(commands[1])->m_eTransition,
              CGamehaviour_ChangeStateCommand::kRemove);
    EXPECT_EQ(static_cast<CGamehaviour_ChangeStateCommand*>(commands[2])->m_eTransition,
              CGamehaviour_ChangeStateCommand::kEnd);
    // "layer" is not "Layer": the file is refused.
    for (const char* bad : {"layer", "SWITCH", "Jump", ""}) {
        const std::string text = File({State("A", {}, {Transition({}, {Change("B", bad)})}), State("B", {}, {})});
        CGamehaviourFile file;
        file.Set("keywords.xml", nullptr);
        CGamehaviour* loaded = nullptr;
        EXPECT_EQ(file.LoadFromText(text.data(), text.size(), loaded, nullptr, 0), 1u) << bad;
        EXPECT_EQ(loaded, nullptr) << bad;
    }
}

// Entries past a container's capacity are not stored; the rest of the file
// is read and the gamehaviour loads.
TEST_F(GamehaviourTest, EntriesPastAContainersCapacityAreNotStored) {
    // Builds n entries and gives the maker the index, so entries can have different names where
    // the test needs to tell them apart.
    auto many = [](u32 n, auto make) {
        std::vector<std::string> items;
        for (u32 i = 0; i < n; ++i) items.push_back(make(i));
        return items;
    };
    auto named = [](u32 i) { return "S" + std::to_string(i); };
    const struct {
        const char* name;
        std::string text;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        u32 (*count)(const CGamehaviour&);
        // The number expected after loading. Each text holds one entry more, 17 for a capacity of
        // 16 and 33 for 32, so exactly one is dropped.
        u32 kept;
    } cases[] = {
        {"states", File(many(17, [&](u32 i) { return State(named(i), {}, {}); })),
         [](const CGamehaviour& g) { return g.m_pStates->m_states.m_uCount; }, 16},
        {"updates", File({State("A", many(33, [&](u32 i) { return Update(named(i)); }), {}), State("B", {}, {})}),
         [](const CGamehaviour& g) { return g.m_pStates->m_states[0]->m_pUpdates->m_updates.m_uCount; }, 32},
        {"transitions",
         File({State("A", {}, many(33, [](u32) { return Transition({}, {Change("B", "Switch")}); })), State("B", {}, {})}),
         [](const CGamehaviour& g) { return g.m_pStates->m_states[0]->m_pTransitions->m_transitions.m_uCount; }, 32},
        {"requirements",
         File({State("A", {}, {Transition(many(17, [](u32) { return Requirement(true); }), {Change("B", "Switch")})}),
               State("B", {}, {})}),
         [](const CGamehaviour& g) {
             return g.m_pStates->m_states[0]->m_pTransitions->m_transitions[0]->m_pRequirements->m_requirements.m_uCount;
         },
         16},
        {"commands", File({State("A", {}, {}, many(17, [](u32) { return Change("B", "Layer"); })), State("B", {}, {})}),
         [](const CGamehaviour& g) { return g.m_pStates->m_states[0]->m_pOnEnter->m_commands.m_uCount; }, 16},
    };
    for (const auto& c : cases) {
        auto g = Load(c.text);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(c.count(*g), c.kept) << c.name;
        // What follows the full container is still read.
        EXPECT_STREQ(g->m_pStates->m_states[g->m_pStates->m_states.m_uCount - 1]->GetName(),
                     std::string(c.name) == "states" ? "S15" : "B")
            << c.name;
    }
}

TEST_F(GamehaviourTest, ACopyOwnsItsOwnStates) {
    auto g = Load(File({State("A", {Update("a")}, {Transition({Requirement(true)}, {Change("B", "Switch")})}),
                        State("B", {Update("b")}, {})}));
    ASSERT_NE(g, nullptr);
    // Copied before Start, so neither machine has a state on its stack yet.
    auto copy = std::make_unique<CGamehaviour>(*g);
    ASSERT_NE(copy->m_pStates, nullptr);
    ASSERT_EQ(copy->m_pStates->m_states.m_uCount, 2u);
    EXPECT_NE(copy->m_pStates->m_states[0], g->m_pStates->m_states[0]);
    EXPECT_STREQ(copy->m_pStates->m_states[1]->GetName(), "B");
    // The cast succeeds only if the copy made an object of the element's real class, and the name
    // shows that its fields came along.
    auto* update = dynamic_cast<CTestUpdate*>(copy->m_pStates->m_states[0]->m_pUpdates->m_updates[0]);
    ASSERT_NE(update, nullptr);
    EXPECT_STREQ(update->m_szName, "a");
    // The copy takes over the source's instance number, so it has to be bound again before it is
    // started.
    EXPECT_EQ(copy->m_pStates->m_iInstance, g->m_pStates->m_iInstance);
    // Bound again, the copy runs on its own.
    CGamehaviour::Bind(copy.get(), CGamehaviourBindContext{});
    copy->Start();
    g->Start();
    copy->Update(0.016f);
    EXPECT_EQ(Stack(*copy), std::vector<std::string>{"B"});
    // The source was started too, and its requirement would be met, but it had no update, so it
    // must still be in A.
    EXPECT_EQ(Stack(*g), std::vector<std::string>{"A"});
}

// The parts an element owns are copied with it and belong to the copy: the
// source and the copy each hold one, and each frees only its own.
TEST_F(GamehaviourTest, ACopyKeepsThePartsItsElementsOwn) {
    // Taken first, because the count is static and the checks need only the difference.
    const int before = CTestInner::s_iLive;
    const std::string inner = Cls("CTestInner", Prop("Answer", "false"));
    auto g = Load(File({State("A", {}, {Transition({Cls("CTestNotRequirement", Prop("Inner", inner))},
                                                   {Change("B", "Switch")})}),
                        State("B", {}, {})}));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CTestInner::s_iLive, before + 1);
    auto copy = std::make_unique<CGamehaviour>(*g);
    EXPECT_EQ(CTestInner::s_iLive, before + 2);
    auto* requirement = dynamic_cast<CTestNotRequirement*>(
        copy->m_pStates->m_states[0]->m_pTransitions->m_transitions[0]->m_pRequirements->m_requirements[0]);
    ASSERT_NE(requirement, nullptr);
    ASSERT_NE(requirement->m_pInner, nullptr);
    EXPECT_FALSE(requirement->m_pInner->m_bAnswer);
    CGamehaviour::Bind(copy.get(), CGamehaviourBindContext{});
    copy->Start();
    // The inner answer is false, so the requirement is met and the switch happens. With a missing
    // inner part the copy would stay in A.
    copy->Update(0.016f);
    EXPECT_EQ(Stack(*copy), std::vector<std::string>{"B"});
    // The copy goes first: one part must remain, the one of the source. Had both held the same
    // part, it would be gone here and be deleted a second time by the reset below.
    copy.reset();
    EXPECT_EQ(CTestInner::s_iLive, before + 1);
    g.reset();
    EXPECT_EQ(CTestInner::s_iLive, before);
}

}  // namespace
