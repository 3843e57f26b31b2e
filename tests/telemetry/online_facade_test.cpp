// The online facade: responder files read through the asset manager, the
// requirement and command classes made by name by the gamehaviour loader,
// driven by real events, the facade's telemetry sink and frame time.
#include "telemetry/records/online_facade.h"

#include "core/type/attribute_binder.h"
#include "game/game.h"
#include "online/clients/online_event_data.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/online_users.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

// A record routed to the facade, with properties of several value kinds.
class CFacadeTestRecord : public IObject {
    ENGINE_TYPE(CFacadeTestRecord)
public:
    CFixedString<32> m_szAction;
    u32 m_uCount = 0;
    bool m_bFlag = false;
    f32 m_fRatio = 0.0f;
};

// Inherits "Action" from its parent: the match walks the parent chain.
class CFacadeTestChildRecord : public CFacadeTestRecord {
    // Declares no fields of its own, so a match on "Action" can only come from the parent's list.
    ENGINE_TYPE(CFacadeTestChildRecord)
};

namespace {
// These names are what a requirement's PropertyName is compared with, letter case included.
void DeclareFacadeTestRecord(FieldList& l) {
    using C = CFacadeTestRecord;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "Count", &C::m_uCount);
    Attributes::Declare<C>(l, "Flag", &C::m_bFlag);
    Attributes::Declare<C>(l, "Ratio", &C::m_fRatio);
}
}  // namespace

ENGINE_REGISTER_TYPE(CFacadeTestRecord, nullptr, 0, &MakeInstance<CFacadeTestRecord>, &DeclareFacadeTestRecord);
// The parent pointer is what links the child to the inherited fields. With nullptr here the
// child's records could no longer match on "Action".
ENGINE_REGISTER_TYPE(CFacadeTestChildRecord, &CFacadeTestRecord::s_TypeInfo, 0, &MakeInstance<CFacadeTestChildRecord>,
                     &DeclareNoFields);

namespace {

// Gamehaviour files from small pieces.
std::string Cls(const std::string& type, const std::string& body) {
    return "<Class Type=\"" + type + "\">" + body + "</Class>";
}
std::string Prop(const std::string& name, const std::string& body) {
    return "<Property Name=\"" + name + "\">" + body + "</Property>";
}
// Items go in as raw text, so an item can be a whole Class element built by the helpers below.
std::string Values(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += "<Value>" + i + "</Value>";
    return s;
}
std::string Change(const std::string& target) {
    return Cls("CGamehaviour_ChangeStateCommand", Prop("StateName", target) + Prop("TransitionType", "Switch"));
}
std::string Transition(const std::string& requirement, const std::vector<std::string>& commands) {
    return Cls("CGamehaviour_Transition",
               Prop("RequirementContainer",
                    Cls("CGamehaviour_RequirementContainer", Prop("Requirements", Values({requirement})))) +
                   Prop("CommandContainer", Cls("CGamehaviour_CommandContainer", Prop("Commands", Values(commands)))));
}
// A state without transitions leaves the container out altogether. It is an end state: once
// entered, a responder stays there.
std::string State(const std::string& name, const std::vector<std::string>& transitions) {
    std::string body = Prop("StateName", name);
    if (!transitions.empty())
        body += Prop("TransitionContainer",
                     Cls("CGamehaviour_TransitionContainer", Prop("Transitions", Values(transitions))));
    return Cls("CGamehaviour_State", body);
}
// The first state listed is the one a responder starts in, so the order of the vector matters.
std::string File(const std::vector<std::string>& states) {
    return "<Gamehaviour>" +
           Cls("CGamehaviour", Prop("StateContainer", Cls("CGamehaviour_StateContainer", Prop("States", Values(states))))) +
           "</Gamehaviour>";
}
// "A" moves to "B" when the requirement is met.
std::string AToB(const std::string& requirement) {
    return File({State("A", {Transition(requirement, {Change("B")})}), State("B", {})});
}
std::string Timer(const char* time) { return Cls("CCorventFacadeTransitionRequirementTimer", Prop("Time", time)); }
std::string OnEvent(const char* name) {
    return Cls("CCorventFacadeTransitionRequirementEventActivation", Prop("EventName", name));
}
std::string OnRecord(const char* name, const char* value) {
    return Cls("CCorventFacadeTransitionRequirementRewardProcessActivation",
               Prop("PropertyName", name) + Prop("PropertyValue", value));
}
// The JSON is placed in the XML unescaped. Quotes and braces are fine in element text, but a "<"
// or "&" in it would break the file.
std::string SendReward(const std::string& event, const std::string& context, const std::string& json) {
    return Cls("CCorventTransitionCommandSendGenericRewardEvent",
               Prop("EventName", event) + Prop("Context", context) + Prop("JSONMessage", json));
}

// The current state is the top of the stack. The depth is tested first because index 0 - 1 would
// run outside the array; without a state the name is empty.
std::string StateOf(const CGamehaviour& g) {
    return g.m_pStates && g.m_pStates->m_uDepth ? g.m_pStates->m_apStack[g.m_pStates->m_uDepth - 1]->GetName() : "";
}
// Follows the pointers unchecked, so the file must have loaded and its first state must have a
// transition with a requirement, as AToB gives.
IGamehaviour_Requirement* FirstRequirement(const CGamehaviour& g) {
    return g.m_pStates->m_states[0]->m_pTransitions->m_transitions[0]->m_pRequirements->m_requirements[0];
}

// Counts the deliveries of one event and keeps the generic reward payloads.
struct SRewardsHeard {
    // The delegate holds this object's address, so the listener must stay where it was built. The
    // name is kept as a bare pointer and must outlive it; the tests pass literals.
    explicit SRewardsHeard(const char* event) : name(event) {
        EventManager::Instance().Subscribe(name, EventDelegate(this, &SRewardsHeard::On));
    }
    // Unsubscribes with a delegate built from the same object and method, which identifies the one
    // made in the constructor.
    ~SRewardsHeard() { EventManager::Instance().Unsubscribe(name, EventDelegate(this, &SRewardsHeard::On)); }
    // Counts a delivery before looking at its argument, so one without a payload still shows in
    // the count. The payload is copied, which lets a test read it after Dispatch has returned.
    void On(u32, u32 kind, u32, uptr value) {
        ++count;
        if (kind != kEventArgPayload) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CGenericRewardEvent::s_TypeInfo.NameHash()))
            payloads.push_back(*static_cast<const CGenericRewardEvent*>(o));
    }
    const char* name;
    int count = 0;
    std::vector<CGenericRewardEvent> payloads;
};

// The directory routes "Record" of session "Facade" to the facade's sink;
// the facade is registered as the game start does.
class FacadeTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is one instance for the whole process, and an earlier test may have
        // initialised it already.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        config = std::make_unique<CloudConfig>("TestCloudConfig");
        directory = TelemetryStart::CreateDirectory(*registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        const std::string doc =
            "<CloudConfig><Telemetry><Session Name=\"Facade\"><Element Name=\"Record\">"
            "<Destination DispatcherName=\"CorventFacade\"/></Element></Session></Telemetry></CloudConfig>";
        // The routes are loaded only now that the directory exists. Without them PostRecord finds
        // no destination for its item.
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        IRegistered* r = facade = new CorventFacadeFramework();
        ASSERT_EQ(registry->RegisterFeature(CorventFacadeFramework::kKey, &r), 1u);
        ASSERT_EQ(CorventFacadeFramework::Find(), facade);
    }
    // The listener leaves the config before the registry is shut down. The Dispatch then delivers
    // events still queued, which would otherwise turn up in a later test through the shared event
    // manager.
    void TearDown() override {
        config->RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // Asset keys are lower case: so are the names of the stored files.
    void Write(std::string rel, const std::string& text) {
        // The cast is needed because tolower is undefined for a negative char.
        // "CorventFacadeXML/Responders.xml" is stored as "corventfacadexml/responders.xml".
        for (char& c : rel) c = char(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(rel, TextBytes(text));
    }
    // One record through the telemetry directory to the facade's sink.
    void PostRecord(const char* action, bool child = false) {
        // The record is made on the heap because it stays in the telemetry queue after this call,
        // until the facade's next Update.
        CFacadeTestRecord* record = child ? new CFacadeTestChildRecord() : new CFacadeTestRecord();
        record->m_szAction.Assign(action);
        TelemetryItem item;
        TelemetryItem::Find(item, "Record", "Facade");
        // The single Destination in the config document gives a count of 1. A count of 0 would
        // mean that the route was not found.
        ASSERT_EQ(item.m_uCount, 1u);
        IObject* payload = record;
        TelemetryItem::PostObject(item, payload);
        TelemetryItem::Reset(item);
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CorventFacadeFramework* facade = nullptr;
    // Supplies an address for SetOwner; LoadResponders reads nothing while no owner is set.
    int owner = 0;
};

TEST_F(FacadeTest, OnlyEnabledRespondersWithAFileAreLoadedInDocumentOrder) {
    Write("r/one.xml", AToB(Timer("1.0")));
    Write("r/two.xml", AToB(Timer("5.0")));
    Write("r/bad.xml", "<Gamehaviour><Class Type=\"CGamehaviour\">");
    Write("CorventFacadeXML/Responders.xml",
          "<Responders>"
          "<Responder File=\"r/two.xml\" Enabled=\"true\"/>"
          "<Responder File=\"r/one.xml\" Enabled=\"false\"/>"
          "<Responder File=\"r/one.xml\"/>"
          "<Responder Enabled=\"true\"/>"
          "<Responder File=\"r/missing.xml\" Enabled=\"true\"/>"
          "<Responder File=\"r/bad.xml\" Enabled=\"true\"/>"
          "<Other File=\"r/one.xml\" Enabled=\"true\"/>"
          "<Responder File=\"r/one.xml\" Enabled=\"1\"/>"  // not a boolean of the engine's
          "<Responder File=\"r/one.xml\" Enabled=\"TRUE\"/>"
          "</Responders>");
    // Without an owner nothing is read.
    facade->LoadResponders();
    // Loaded means that a load was run, not that it found anything.
    EXPECT_TRUE(facade->IsLoaded());
    EXPECT_EQ(facade->GetResponderCount(), 0u);

    // The second call does read the file, although the facade already reports itself as loaded.
    // Two rows pass: two.xml with "true" and the last one.xml with "TRUE". A missing Enabled, a
    // missing File, an absent or broken file and another element name each drop their row.
    facade->SetOwner(&owner);
    facade->LoadResponders();
    ASSERT_EQ(facade->GetResponderCount(), 2u);
    // two.xml (5 s) then one.xml (1 s); both started in "A".
    facade->Update(2.0f);
    // The step of 2 s passes the 1 s timer but not the 5 s one, so the two states reveal which
    // file sits at which index.
    EXPECT_EQ(StateOf(*facade->GetResponder(0)), "A");
    EXPECT_EQ(StateOf(*facade->GetResponder(1)), "B");

    facade->Shutdown();
    EXPECT_FALSE(facade->IsLoaded());
    EXPECT_EQ(facade->GetResponderCount(), 0u);
}

TEST_F(FacadeTest, AMissingOrBrokenRespondersFileLoadsNothing) {
    facade->SetOwner(&owner);
    facade->LoadResponders();
    EXPECT_EQ(facade->GetResponderCount(), 0u);
    // The text stops inside an attribute, so it cannot be parsed. The result must be the same as
    // for an absent file: no responders, but a finished load.
    Write("CorventFacadeXML/Responders.xml", "<Responders><Responder File=");
    facade->LoadResponders();
    EXPECT_EQ(facade->GetResponderCount(), 0u);
    EXPECT_TRUE(facade->IsLoaded());
}

TEST_F(FacadeTest, TheTimerIsMetOnlyOnceTheSummedStepsExceedItsTime) {
    Write("t.xml", AToB(Timer("2.0")));
    ASSERT_TRUE(facade->AddResponder("t.xml"));
    CGamehaviour& g = *facade->GetResponder(0);
    // The fourth step brings the sum to 2.0, which is not greater than the time. The fifth makes
    // it 2.5 and the state changes. A comparison with >= would leave "A" one step early.
    for (int i = 0; i < 4; ++i) {
        facade->Update(0.5f);  // exact binary steps: 2.0 is reached, not passed
        EXPECT_EQ(StateOf(g), "A") << i;
    }
    facade->Update(0.5f);
    EXPECT_EQ(StateOf(g), "B");
}

TEST_F(FacadeTest, TheTimerStartsAgainWhenItsStateIsEnteredAgain) {
    Write("t.xml", File({State("A", {Transition(Timer("1.0"), {Change("B")})}),
                         State("B", {Transition(Timer("0.0"), {Change("A")})})}));
    ASSERT_TRUE(facade->AddResponder("t.xml"));
    CGamehaviour& g = *facade->GetResponder(0);
    // 0.75 is below 1.0 and the second step makes 1.5, so "B" is entered. The same update does not
    // go on to evaluate the 0.0 timer of "B".
    facade->Update(0.75f);
    facade->Update(0.75f);
    EXPECT_EQ(StateOf(g), "B");
    facade->Update(0.25f);  // "B" is met at once and goes back to "A"
    EXPECT_EQ(StateOf(g), "A");
    // Had the timer kept its 1.5 from the first visit, this step would leave "A" at once. Counting
    // afresh it has 0.75, and only the next step passes 1.0.
    facade->Update(0.75f);  // "A" counts from 0 again
    EXPECT_EQ(StateOf(g), "A");
    facade->Update(0.75f);
    EXPECT_EQ(StateOf(g), "B");
}

TEST_F(FacadeTest, AnEventPostedTwiceBeforeOneEvaluationIsMetOnce) {
    Write("e.xml", File({State("A", {Transition(OnEvent("EVENT_FACADE_TEST_GO"), {Change("B")})}),
                         State("B", {Transition(OnEvent("EVENT_FACADE_TEST_BACK"), {Change("A")})})}));
    ASSERT_TRUE(facade->AddResponder("e.xml"));
    CGamehaviour& g = *facade->GetResponder(0);
    EventManager& events = EventManager::Instance();
    // A requirement listens only while its state is the current one, so "A" has its listener and
    // "B" has none yet.
    EXPECT_EQ(events.ListenerCount("EVENT_FACADE_TEST_GO"), 1u);
    EXPECT_EQ(events.ListenerCount("EVENT_FACADE_TEST_BACK"), 0u);

    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "A");
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.Dispatch();
    // The requirement is asked directly, because an Update would move the responder to "B" and
    // leave nothing to ask a second time. The first call uses up the flag that both deliveries
    // set.
    auto* go = static_cast<CCorventFacadeTransitionRequirementEventActivation*>(FirstRequirement(g));
    EXPECT_TRUE(go->IsMet(0.0f));
    EXPECT_FALSE(go->IsMet(0.0f)) << "two deliveries satisfy one evaluation";

    // One more delivery sets the flag again after it was used up, and this time the responder
    // evaluates it.
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.Dispatch();
    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "B");
    // Leaving "A" unsubscribed it; entering "B" subscribed its own.
    EXPECT_EQ(events.ListenerCount("EVENT_FACADE_TEST_GO"), 0u);
    EXPECT_EQ(events.ListenerCount("EVENT_FACADE_TEST_BACK"), 1u);
    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "B");

    // This destroys the responder that g refers to, so g must not be used afterwards.
    facade->Shutdown();
    EXPECT_EQ(events.ListenerCount("EVENT_FACADE_TEST_BACK"), 0u) << "a destroyed responder leaves no listener";
}

TEST_F(FacadeTest, AnEventFiredBeforeItsStateIsEnteredDoesNotCount) {
    Write("e.xml", File({State("A", {Transition(Timer("0.0"), {Change("B")})}),
                         State("B", {Transition(OnEvent("EVENT_FACADE_TEST_GO"), {Change("A")})})}));
    ASSERT_TRUE(facade->AddResponder("e.xml"));
    CGamehaviour& g = *facade->GetResponder(0);
    EventManager& events = EventManager::Instance();
    // At this dispatch the responder is still in "A" and "B" does not listen, so the event is
    // lost. The first update enters "B" by the 0.0 timer; the second shows that nothing was
    // remembered.
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.Dispatch();
    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "B");
    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "B");
}

TEST_F(FacadeTest, ARecordFromTheFacadesSinkWithTheExactPropertyTextMeetsTheRequirement) {
    Write("r.xml", AToB(OnRecord("Action", "SongEnd")));
    ASSERT_TRUE(facade->AddResponder("r.xml"));
    CGamehaviour& g = *facade->GetResponder(0);
    auto* req = static_cast<CCorventFacadeTransitionRequirementRewardProcessActivation*>(FirstRequirement(g));
    ASSERT_EQ(req->m_pInputData, &facade->GetInputData()) << "bound to the facade's input data";
    // Each row is one frame: the records posted before it.
    const std::vector<std::vector<const char*>> frames = {{"SongStart"}, {"songend", "SongEnd "}, {}};
    for (const auto& f : frames) {
        for (const char* a : f) PostRecord(a);
        facade->Update(0.1f);
        EXPECT_EQ(StateOf(g), "A");
    }
    // The match comes second in its frame, so a first record that fails must not end the search.
    PostRecord("SongStart");
    PostRecord("SongEnd", true);  // inherited from the parent class
    facade->Update(0.1f);
    EXPECT_EQ(StateOf(g), "B");
    // The requirement only reads the records. The facade's Update is what collects and
    // acknowledges them, also in frames where nothing matched.
    EXPECT_EQ(directory->GetQueueCount(), 0u) << "every record was acknowledged";
}

TEST_F(FacadeTest, ARunOfMatchingFramesIsMetOnce) {
    Write("r.xml", AToB(OnRecord("Action", "SongEnd")));
    ASSERT_TRUE(facade->AddResponder("r.xml"));
    auto* req = static_cast<CCorventFacadeTransitionRequirementRewardProcessActivation*>(
        FirstRequirement(*facade->GetResponder(0)));
    // The test fills the facade's input data by hand and calls IsMet itself. An Update in between
    // would replace the records.
    CCorventFacadeInputData& input = facade->GetInputData();
    CFacadeTestRecord end;
    end.m_szAction.Assign("SongEnd");
    CFacadeTestRecord other;
    other.m_szAction.Assign("Other");
    const std::vector<std::vector<IObject*>> frames = {{&end}, {&other, &end}, {&end}, {}, {&end}, {&other}, {&end}};
    // Only the step from no match to a match counts. Frame 0 is met; frames 1 and 2 continue the
    // same run; the empty frame 3 ends it, so frame 4 is met. Frame 5 holds only "Other" and ends
    // that run, so frame 6 is met again.
    const std::vector<bool> met = {true, false, false, false, true, false, true};
    for (size_t i = 0; i < frames.size(); ++i) {
        input.m_records.Clear();
        for (IObject* o : frames[i]) input.m_records.PushBack(o);
        EXPECT_EQ(req->IsMet(0.0f), met[i]) << "frame " << i;
    }
    // The records live on the stack, so the facade's list must drop its pointers to them before
    // the test returns.
    input.m_records.Clear();
}

TEST_F(FacadeTest, PropertiesOfOtherKindsCompareByTheirTextAndInheritedFieldsCount) {
    CFacadeTestRecord r;
    r.m_szAction.Assign("Go");
    r.m_uCount = 42;
    r.m_bFlag = true;
    r.m_fRatio = 0.5f;
    CFacadeTestChildRecord child;
    child.m_szAction.Assign("Child");
    // One property, the text it is compared with, and the expected result. The value is turned
    // into text first: 42 equals "42" but not "042", and a true flag equals "true" but not "1". An
    // unknown name fails even against an empty text.
    struct Case {
        const char* name;
        const char* value;
        IObject* record;
        bool met;
    } cases[] = {
        {"Action", "Go", &r, true},     {"Count", "42", &r, true},      {"Count", "042", &r, false},
        {"Flag", "true", &r, true},     {"Flag", "1", &r, false},       {"Ratio", "0.5", &r, true},
        {"Missing", "", &r, false},     {"Action", "Child", &child, true}, {"action", "Go", &r, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh requirement. It remembers a match between evaluations, so a
        // second matching case on the same object would give false.
        CCorventFacadeTransitionRequirementRewardProcessActivation req;
        CCorventFacadeInputData input;
        req.m_szPropertyName.Assign(c.name);
        req.m_szPropertyValue.Assign(c.value);
        req.Bind(&input, 0);
        input.m_records.PushBack(c.record);
        EXPECT_EQ(req.IsMet(0.0f), c.met) << c.name << " = " << c.value;
    }
}

TEST_F(FacadeTest, WithoutInputDataTheRequirementIsNeverMetAndKeepsItsFlag) {
    CCorventFacadeTransitionRequirementRewardProcessActivation req;
    CFacadeTestRecord notInput;
    // Bind checks the type of what it is given. An object that is not input data leaves the
    // pointer null, just as nullptr does.
    req.Bind(&notInput, 0);
    EXPECT_EQ(req.m_pInputData, nullptr);
    req.Bind(nullptr, 0);
    EXPECT_EQ(req.m_pInputData, nullptr);
    // The flag is set by hand to show that IsMet returns before touching it when there is no input
    // data.
    req.m_bMatched = true;
    EXPECT_FALSE(req.IsMet(0.0f));
    EXPECT_TRUE(req.m_bMatched);
    // Bound to empty input data, an evaluation clears it.
    CCorventFacadeInputData input;
    req.Bind(&input, 0);
    EXPECT_FALSE(req.IsMet(0.0f));
    EXPECT_FALSE(req.m_bMatched);
}

TEST_F(FacadeTest, RecordsAreReleasedAfterTheFrameAndTheQueueIsFreeAgain) {
    // An update with an empty queue must also give the queue back, or the posts that follow could
    // not get in.
    facade->Update(0.1f);
    PostRecord("SongEnd");
    PostRecord("SongEnd", true);
    EXPECT_EQ(directory->GetQueueCount(), 2u);
    facade->Update(0.1f);
    EXPECT_EQ(facade->GetInputData().m_records.Count(), 0u);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    // The queue lock was given back: another consumer can collect.
    PodArray<IObject*> out;
    // Collect and Acknowledge belong together, even when nothing was collected: the second gives
    // back the queue that the first took.
    directory->Collect(Telemetry::kSinkCorventFacade, out);
    EXPECT_EQ(out.Count(), 0u);
    directory->Acknowledge(Telemetry::kSinkCorventFacade);
}

TEST(FacadeRecords, RegistryRowsAndDefaults) {
    // One registered class with its expected parent and its own field names in declaration order.
    // A null parent marks a class registered without a base.
    struct Row {
        const char* name;
        const CTypeInfo* parent;
        std::vector<const char*> fields;
    } rows[] = {
        {"CCorventFacadeTransitionRequirementInputActivation", &IGamehaviour_Requirement::s_TypeInfo, {"Buttons"}},
        {"CCorventFacadeTransitionRequirementEventActivation", &IGamehaviour_Requirement::s_TypeInfo, {"EventName"}},
        {"CCorventFacadeTransitionRequirementRewardProcessActivation",
         &IGamehaviour_Requirement::s_TypeInfo,
         {"PropertyName", "PropertyValue"}},
        {"CCorventFacadeTransitionRequirementTimer", &IGamehaviour_Requirement::s_TypeInfo, {"Time"}},
        {"CCorventTransitionCommandSendGenericRewardEvent",
         &IGamehaviour_Command::s_TypeInfo,
         {"EventName", "Context", "JSONMessage"}},
        {"CCorventFacadeInputData", nullptr, {}},
    };
    for (const Row& r : rows) {
        std::unique_ptr<IObject> o(TypeRegistry::Create(r.name));
        ASSERT_NE(o, nullptr) << r.name;
        const CTypeInfo* t = o->GetTypeInfo();
        EXPECT_STREQ(t->Name(), r.name);
        EXPECT_EQ(t->Parent(), r.parent) << r.name;
        EXPECT_EQ(t->Fields().Count(), r.fields.size()) << r.name;
        // Bounded by both lengths, since the count check above does not stop the test and a
        // shorter list would be read past its end.
        for (size_t i = 0; i < r.fields.size() && i < t->Fields().Count(); ++i)
            EXPECT_STREQ(t->Fields()[u32(i)]->Name(), r.fields[i]) << r.name;
    }
    // The interface type has type information but cannot be created by name.
    EXPECT_EQ(TypeRegistry::Create("IStateTransition"), nullptr);
    EXPECT_EQ(IStateTransition::s_TypeInfo.Parent(), nullptr);
    EXPECT_EQ(IStateTransition::s_TypeInfo.Flag(), 1u);
    EXPECT_EQ(IStateTransition::s_TypeInfo.Fields().Count(), 0u);

    CCorventFacadeTransitionRequirementTimer timer;
    EXPECT_EQ(timer.m_fTime, 0.0f);
    CCorventFacadeTransitionRequirementEventActivation event;
    EXPECT_TRUE(event.m_szEventName.IsEmpty());
    EXPECT_FALSE(event.IsMet(0.0f));
    // Entering without a name still returns 0, so an unnamed requirement does not make its state
    // fail; it is just never met.
    EXPECT_EQ(event.Enter(), 0u) << "no name: nothing to wait for";
    EXPECT_FALSE(event.IsMet(0.0f));
    CCorventFacadeInputData input;
    EXPECT_EQ(input.m_records.Count(), 0u);
}

// The command with the real online user service, signed in through the
// online rig, and the game's active user.
class FacadeRewardTest : public ::testing::Test, protected SOnlineUsers {
protected:
    // Wider than 32 bits, so a user id cut on its way into the reward would not compare equal.
    static constexpr u64 kAccount = 0x1234567890ull;
    void SetUp() override {
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(*registry));
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
        game = CGame::Create();
        CGame::SetInstance(game.Get());
    }
    // The global instance is cleared before the game is released, so nobody can reach a dead game
    // through it. The services follow, and the online rig stops last.
    void TearDown() override {
        CGame::SetInstance(nullptr);
        game.Reset();
        users->Shutdown();
        registry->Shutdown();
        registry.reset();
        StopOnlineUsers();
    }
    // A result of 0 is success. The caller owns the gamehaviour, which outlives the file object
    // used to read it. After a failure the pointer may be null, so callers check it before use.
    std::unique_ptr<CGamehaviour> Load(const std::string& text) {
        CGamehaviourFile file;
        file.Set("reward.xml", nullptr);
        CGamehaviour* g = nullptr;
        EXPECT_EQ(file.LoadFromText(text.data(), text.size(), g, nullptr, 0), 0u);
        return std::unique_ptr<CGamehaviour>(g);
    }
    IGamehaviour_Command* FirstCommand(const CGamehaviour& g) {
        return g.m_pStates->m_states[0]->m_pTransitions->m_transitions[0]->m_pCommands->m_commands[0];
    }

    std::unique_ptr<ServiceRegistry> registry;
    Pointer<CGame> game;
    u32 user = 0;
};

TEST_F(FacadeRewardTest, AnEventDrivenResponderSendsOneGenericRewardPerDelivery) {
    game->GetActiveUser().SetActiveUser(user);
    // Delivers whatever the sign-in and the change of user left queued before the test starts to
    // listen.
    EventManager::Instance().Dispatch();
    const std::string json = "{\"reward\":{\"kind\":\"Test\",\"amount\":3}}";
    // The transition has a command but no state change, so the responder stays in "A" and the same
    // requirement is evaluated again on the next update.
    auto g = Load(File({State("A", {Transition(OnEvent("EVENT_FACADE_TEST_GO"),
                                               {SendReward("EVENT_FACADE_TEST_REWARD", "ctx", json)})})}));
    ASSERT_NE(g, nullptr);
    SRewardsHeard heard("EVENT_FACADE_TEST_REWARD");
    // There is no facade in this fixture to start the responder. Start enters "A" and so
    // subscribes it; an event dispatched earlier would be missed.
    g->Start();
    EventManager& events = EventManager::Instance();
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.PostKind1(CEventName("EVENT_FACADE_TEST_GO"), 0, 0);
    events.Dispatch();
    // The update runs the command, which only posts the reward. The Dispatch after it makes the
    // delivery.
    g->Update(0.1f);
    events.Dispatch();
    ASSERT_EQ(heard.count, 1);
    ASSERT_EQ(heard.payloads.size(), 1u);
    EXPECT_EQ(heard.payloads[0].m_uUserId, kAccount);
    EXPECT_STREQ(heard.payloads[0].m_szContext.c_str(), "ctx");
    EXPECT_STREQ(heard.payloads[0].m_szJSONPayload.c_str(), json.c_str());
    g->Update(0.1f);
    events.Dispatch();
    EXPECT_EQ(heard.count, 1) << "no new delivery, no new reward";
}

TEST_F(FacadeRewardTest, TheCommandCutsItsTextsAndRefusesWithoutANameOrAUser) {
    // With its quotes the text has 2102 characters and is cut to 2047. The closing quote is lost,
    // so what is sent is no longer complete JSON.
    const std::string longJson = "\"" + std::string(2100, 'j') + "\"";
    auto g = Load(File({State("A", {Transition(Timer("0.0"), {SendReward("EVENT_FACADE_TEST_REWARD",
                                                                       "abcdefghijklmnopqrst", longJson)})})}));
    ASSERT_NE(g, nullptr);
    auto* cmd = static_cast<CCorventTransitionCommandSendGenericRewardEvent*>(FirstCommand(*g));
    EXPECT_STREQ(cmd->m_szContext.c_str(), "abcdefghijklmno") << "a text of 16 keeps 15 characters";
    EXPECT_EQ(cmd->m_szJSONMessage.Length(), 2047u);
    SRewardsHeard heard("EVENT_FACADE_TEST_REWARD");
    EventManager& events = EventManager::Instance();

    // No active user yet.
    EXPECT_EQ(cmd->Execute(), 1u);
    game->GetActiveUser().SetActiveUser(user + 7);  // not known online
    EXPECT_EQ(cmd->Execute(), 1u);
    game->GetActiveUser().SetActiveUser(user);
    EXPECT_EQ(cmd->Execute(), 0u);
    events.Dispatch();
    // Three calls leave one payload, so the two refused ones posted nothing.
    ASSERT_EQ(heard.payloads.size(), 1u);
    EXPECT_STREQ(heard.payloads[0].m_szContext.c_str(), "abcdefghijklmno");
    EXPECT_EQ(std::strlen(heard.payloads[0].m_szJSONPayload.c_str()), 2047u);
    EXPECT_EQ(heard.payloads[0].m_uUserId, kAccount);

    // A valid user is active and the message is set, so the missing event name is the only reason
    // left to refuse.
    CCorventTransitionCommandSendGenericRewardEvent unnamed;
    unnamed.m_szJSONMessage.Assign("{}");
    EXPECT_EQ(unnamed.Execute(), 1u);
    events.Dispatch();
    EXPECT_EQ(heard.count, 1);
}

}  // namespace
