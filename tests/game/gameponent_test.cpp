/*
 * Drives data from one gameponent to another and checks what arrives. A producer's data object
 * sits in its output stream and is posted under its publish name; a link held by a listener group
 * carries the post to Receive of another data object, which copies the values if the class fits.
 * Links deliver between SubscribeAll and UnsubscribeAll, so the tests unsubscribe while the linked
 * objects still live. Add, Remove and the subscribe calls answer 0 for success and 1 otherwise.
 * The event manager is a single instance shared by the tests, and the small classes registered at
 * the end serve as payloads.
 */
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"

#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GameponentTest : public ::testing::Test {
protected:
    // The event manager outlives a single test, so just the first test to run initialises it. A
    // failed assertion in SetUp keeps the test body from running.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
};

// A data object that counts what reaches its Receive.
class CCountingData : public CGameponent_ExampleData {
public:
    // Counts before the base class looks at the payload, so a delivery shows in the count even
    // when the base copies nothing from it.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override {
        ++m_uReceived;
        CGameponent_ExampleData::Receive(context, kind, reserved, payload);
    }
    u32 m_uReceived = 0;
};

// Another data class: its posts must not change an example data object.
class COtherData final : public CGameponent_Data {
    ENGINE_TYPE(COtherData)
public:
    // Differs from the 5 held by the object that receives it, so a copy made by mistake would
    // show.
    i32 m_iValue = 99;
};

// A data class of its own below the example data: its posts still carry
// example values.
class CDerivedExampleData final : public CGameponent_ExampleData {
    // Adds no fields. What sets it apart is its parent in the registration at the end of the file,
    // which is the example data and not the plain data class.
    ENGINE_TYPE(CDerivedExampleData)
};

// A data object that counts the live ones: what a read made and nothing
// freed shows as a count left over.
class CLiveData final : public CGameponent_Data {
    ENGINE_TYPE(CLiveData)
public:
    CLiveData() { ++s_iLive; }
    ~CLiveData() override { --s_iLive; }
    // Shared by all instances, so it has to be back at 0 before the next case reads it.
    static inline i32 s_iLive = 0;
};

// Keeps every message and goes on.
struct CGoOn {
    // The answer 1 tells the reader to carry on after an error. With an empty callback the same
    // error ends the read.
    i32 Take(const char* m) {
        // Stored as a std::string, so the text stays valid after the caller's buffer is gone.
        messages.push_back(m);
        return 1;
    }
    std::vector<std::string> messages;
};

// Both streams start with 5 empty slots, and Add appends behind them. The output stream ends at 5
// + 6 = 11 entries and the input stream at 5 + 11 = 16; the next object is refused with 1.
TEST_F(GameponentTest, StreamsTakeWhatTheirCapacityLeavesAfterTheStandardSize) {
    CGameponent_Base g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    EXPECT_EQ(g.GetOutputStream()->GetSize(), 5u);
    EXPECT_EQ(g.GetInputStream()->GetSize(), 5u);
    // Objects 0 to 6 go to the output stream, 7 to 18 to the input stream, and 19 is listed
    // nowhere, so it can serve as the unknown object for Remove.
    std::vector<std::unique_ptr<CGameponent_Data>> objects(20);
    for (auto& o : objects) o = std::make_unique<CGameponent_Data>();
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g.GetOutputStream()->Add(objects[i].get()), 0u) << i;
    EXPECT_EQ(g.GetOutputStream()->Add(objects[6].get()), 1u) << "the seventh";
    for (u32 i = 0; i < 11; ++i) EXPECT_EQ(g.GetInputStream()->Add(objects[7 + i].get()), 0u) << i;
    EXPECT_EQ(g.GetInputStream()->Add(objects[18].get()), 1u) << "the twelfth";
    // The same object again changes nothing.
    EXPECT_EQ(g.GetInputStream()->Add(objects[7].get()), 0u);
    // The stream was already full when object 7 came again and Add still answered 0, so a listed
    // object is recognised before the lack of room counts.
    EXPECT_EQ(g.GetInputStream()->GetSize(), 16u);
    // Remove: an unlisted object is refused, a listed one leaves its slot empty.
    EXPECT_EQ(g.GetOutputStream()->Remove(objects[19].get()), 1u);
    // Object 0 was the first one added and so sits at index 5, behind the empty slots. Removing it
    // clears that slot without closing the gap: the size stays 11 and the later objects keep their
    // indices.
    EXPECT_EQ(g.GetOutputStream()->Remove(objects[0].get()), 0u);
    EXPECT_EQ(g.GetOutputStream()->Get(5), nullptr);
    EXPECT_EQ(g.GetOutputStream()->GetSize(), 11u);
    EXPECT_EQ(g.Shutdown(), 0u);
    // After Shutdown the stream object can still be asked for; it has merely gone down to size 0.
    EXPECT_EQ(g.GetOutputStream()->GetSize(), 0u);
}

// The stream lists a, b, c in that order, and b has no publish name. Publishing walks the slots in
// order, so a goes out, b ends the walk with 1, and c is not reached.
TEST_F(GameponentTest, PublishingStopsAtTheFirstUnnamedObject) {
    CGameponent_Base g;
    g.Initialise(nullptr);
    CGameponent_ExampleData a, b, c;
    a.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_TEST_A");
    c.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_TEST_C");
    a.m_iSimpleInt = 11;
    c.m_iSimpleInt = 33;
    g.GetOutputStream()->Add(&a);
    g.GetOutputStream()->Add(&b);
    g.GetOutputStream()->Add(&c);
    CCountingData seenA, seenC;
    CEventListenerGroup group;
    // LinkData only stores the pair of name and receiver in the group. Nothing is delivered until
    // SubscribeAll runs.
    ASSERT_EQ(Gameponent::LinkData(a.GetPublishName(), &seenA, group), 0u);
    ASSERT_EQ(Gameponent::LinkData(c.GetPublishName(), &seenC, group), 0u);
    group.SubscribeAll();
    EXPECT_EQ(g.PublishOutputData(), 1u);
    // The failure further along does not take back what was posted before it: a's values have
    // already arrived.
    EXPECT_EQ(seenA.m_uReceived, 1u);
    EXPECT_EQ(seenA.m_iSimpleInt, 11);
    EXPECT_EQ(seenC.m_uReceived, 0u) << "C comes after the unnamed B";
    // A removed object leaves a slot that publishing skips.
    g.GetOutputStream()->Remove(&b);
    // This walk passes the slot that b left and answers 0. It posts a once more and then reaches
    // c.
    EXPECT_EQ(g.PublishOutputData(), 0u);
    EXPECT_EQ(seenC.m_iSimpleInt, 33);
    // A container made on its own does not publish.
    CGameponent_OutputDataStream::tOutputStreamContainer alone;
    EXPECT_FALSE(alone.m_bPublishing);
    group.UnsubscribeAll();
}

// Receive copies when the payload's class is the example data or derives from it. A sibling class,
// the plain parent class and a null payload leave the target as it was.
TEST_F(GameponentTest, ReceiveCopiesOnlyItsOwnClass) {
    CGameponent_ExampleData target;
    target.m_iSimpleInt = 5;
    COtherData other;
    // The object is cast to IObject* before its address becomes an integer. The integer carries no
    // type, so the receiver has to turn it back into the same pointer type that went in.
    target.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&other)));
    EXPECT_EQ(target.m_iSimpleInt, 5);
    CGameponent_Data plain;
    // The parent class is not enough: a plain data object has none of the example fields to copy
    // from.
    target.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&plain)));
    EXPECT_EQ(target.m_iSimpleInt, 5);
    // A zero payload is ignored, not followed.
    target.Receive(0, kEventArgPayload2, 0, 0);
    EXPECT_EQ(target.m_iSimpleInt, 5);
    CGameponent_ExampleData source;
    source.m_iSimpleInt = 42;
    source.m_vPosition = SFloat4{{1, 2, 3, 4}};
    target.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&source)));
    EXPECT_EQ(target.m_iSimpleInt, 42);
    EXPECT_EQ(target.m_vPosition, (SFloat4{{1, 2, 3, 4}}));
    // A payload of a class derived from the example data is one too.
    CDerivedExampleData derived;
    // Values unlike the 42 and 1 to 4 copied before, so a refused copy could not pass for a good
    // one.
    derived.m_iSimpleInt = 77;
    derived.m_vPosition = SFloat4{{5, 6, 7, 8}};
    target.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&derived)));
    EXPECT_EQ(target.m_iSimpleInt, 77);
    EXPECT_EQ(target.m_vPosition, (SFloat4{{5, 6, 7, 8}}));
}

TEST_F(GameponentTest, PublishNamesAreCutTo59Characters) {
    CGameponent_Data d;
    const std::string longName(80, 'N');
    // Of the 80 characters, 59 are kept, and the result is still zero-terminated, since building a
    // std::string from it stops at the right place.
    d.SetPublishName(longName.c_str());
    EXPECT_EQ(std::string(d.GetPublishName()), std::string(59, 'N'));
    // Clone hands over a raw pointer that the caller must free, hence the unique_ptr.
    std::unique_ptr<CGameponent_Data> copy(d.Clone());
    EXPECT_STREQ(copy->GetPublishName(), d.GetPublishName());
    EXPECT_EQ(copy->GetTypeInfo(), &CGameponent_Data::s_TypeInfo);
}

// The output stream holds the address of a member of the gameponent. A clone that copied this
// address would publish the source's data, so the clone's stream must list the clone's own member.
TEST_F(GameponentTest, ACloneHasStreamsOfItsOwn) {
    CGameponent_Example source;
    ASSERT_EQ(source.Initialise(nullptr), 0u);
    source.m_iTest = 7;
    source.m_output.m_iSimpleInt = 3;
    std::unique_ptr<CGameponent_Base> copy(source.Clone());
    // Clone is reached through the base class here, and the cast shows that the copy is still a
    // full CGameponent_Example.
    auto* example = dynamic_cast<CGameponent_Example*>(copy.get());
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->m_iTest, 7);
    EXPECT_EQ(example->m_output.m_iSimpleInt, 3);
    EXPECT_STREQ(example->m_output.GetPublishName(), "EXAMPLE_EVENT_DATA");
    EXPECT_NE(copy->GetOutputStream(), source.GetOutputStream());
    // Stream size 1: one empty slot, then the output object.
    EXPECT_EQ(copy->GetOutputStream()->Get(1), &example->m_output) << "the copy lists its own data";
    const u32 before = source.GetOutputStream()->GetSize();
    CGameponent_Data extra;
    extra.SetPublishName("EXTRA");
    // With a shared stream this Add would raise the source's size by one.
    copy->GetOutputStream()->Add(&extra);
    EXPECT_EQ(source.GetOutputStream()->GetSize(), before) << "adding to the copy leaves the source alone";
    // Both destroyed at the end of the test: each frees only its own streams.
}

TEST_F(GameponentTest, RegisteredClassesAreMadeAndFilledByName) {
    struct Case {
        const char* name;
        const char* parent;
    };
    // A null parent stands for a class at the root of its hierarchy; just the two example classes
    // derive from a registered class.
    const Case cases[] = {
        {"CGameponent_Data", nullptr},
        {"CGameponent_DataLink", nullptr},
        {"CGameponent_InputDataStream", nullptr},
        {"CGameponent_InputDataStream::tInputStreamContainer", nullptr},
        {"CGameponent_OutputDataStream", nullptr},
        {"CGameponent_OutputDataStream::tOutputStreamContainer", nullptr},
        {"CGameponent_Base", nullptr},
        {"CGameponent_ExampleData", "CGameponent_Data"},
        {"CGameponent_Example", "CGameponent_Base"},
    };
    for (const Case& c : cases) {
        const CTypeInfo* t = TypeRegistry::Find(HashName(c.name));
        ASSERT_NE(t, nullptr) << c.name;
        if (c.parent) {
            ASSERT_NE(t->Parent(), nullptr) << c.name;
            EXPECT_STREQ(t->Parent()->Name(), c.parent);
        } else {
            EXPECT_EQ(t->Parent(), nullptr) << c.name;
        }
        // Create makes the object on the heap and leaves it to the caller, so it goes straight
        // into an owner.
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.name));
        EXPECT_NE(o, nullptr) << c.name;
    }
    // "Data Stream Container Array": append, insert, reading past the size.
    CGameponent_InputDataStream stream;
    const CTypeInfo& type = CGameponent_InputDataStream::s_TypeInfo;
    ASSERT_EQ(type.Fields().Count(), 1u);
    auto* array = dynamic_cast<CCollectionField*>(type.Fields()[0]);
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(array->Name(), "Data Stream Container Array");
    CGameponent_Data a, b;
    // SetElement and GetElement pass an element by the address of an IObject* variable, so both
    // objects need a pointer variable of that exact type.
    IObject* pa = &a;
    IObject* pb = &b;
    // An index equal to the size appends, a smaller one inserts and moves the rest up, and a
    // larger one is refused. Two calls at index 0 therefore give b, a.
    EXPECT_TRUE(array->SetElement(&stream, 0, &pa));
    EXPECT_TRUE(array->SetElement(&stream, 0, &pb));  // inserted before a
    EXPECT_FALSE(array->SetElement(&stream, 5, &pa)) << "past the size";
    EXPECT_EQ(array->GetCount(&stream), 2u);
    IObject* got = nullptr;
    ASSERT_TRUE(array->GetElement(&stream, 1, &got));
    EXPECT_EQ(got, &a);
    EXPECT_FALSE(array->GetElement(&stream, 2, &got));
    // Indices 2 to 15 append 14 more entries, which makes 16 with the two present. Unlike Add on a
    // stream, the array field takes the same object again and again.
    for (u32 i = 2; i < 16; ++i) EXPECT_TRUE(array->SetElement(&stream, i, &pa)) << i;
    // Index 16 equals the size and would append, but the 16 slots are used up.
    EXPECT_FALSE(array->SetElement(&stream, 16, &pa)) << "full";
    // Example data fields and the link's name.
    std::unique_ptr<IObject> data(TypeRegistry::Create("CGameponent_ExampleData"));
    auto* example = static_cast<CGameponent_ExampleData*>(data.get());
    // An object made by name comes with its default values already set.
    EXPECT_EQ(example->m_vPosition, (SFloat4{{0, 0, 0, 1}}));
    const i32 seven = 7;
    // Fields are reached by index here, so the simple int has to stay the first field declared for
    // the example data.
    dynamic_cast<CValueField*>(CGameponent_ExampleData::s_TypeInfo.Fields()[0])->SetValue(example, &seven);
    EXPECT_EQ(example->m_iSimpleInt, 7);
    std::unique_ptr<IObject> link(TypeRegistry::Create("CGameponent_DataLink"));
    const char* name = "EVENT_GAMEPONENT_DATA_PUBLISH_SCORE";
    // The value is itself a pointer, so SetValue gets the address of the variable holding the
    // name.
    dynamic_cast<CValueField*>(CGameponent_DataLink::s_TypeInfo.Fields()[0])->SetValue(link.get(), &name);
    EXPECT_STREQ(static_cast<CGameponent_DataLink*>(link.get())->GetEventName(), name);
}

// A stream lists its gameponent's data objects without owning them, so a
// top-level read has no owner for a data object a file lists in a stream:
// it makes none and refuses the array. An empty array still reads.
TEST_F(GameponentTest, ATopLevelReadMakesNoDataObjectForAStreamsArray) {
    // A list entry naming a class that counts its live objects, so even one that is made and then
    // forgotten would show.
    const std::string one = "<Value><Class Type=\"CLiveData\"/></Value>";
    const struct {
        const char* property;
        const char* stream;
        std::string values;
        bool refused;
    } cases[] = {
        {"Input Data Stream", "CGameponent_InputDataStream", one, true},
        {"Output Data Stream", "CGameponent_OutputDataStream", one, true},
        {"Input Data Stream", "CGameponent_InputDataStream", one + one, true},
        {"Input Data Stream", "CGameponent_InputDataStream", "", false},
    };
    for (const auto& c : cases) {
        // Runs each document twice: with an empty callback, where an error stops the read, and
        // with one that asks to go on.
        for (const bool goOn : {false, true}) {
            // Nests the array as a file would: the gameponent, its stream property, the stream
            // object, then the array with its values.
            const std::string xml = std::string("<Doc><Class Type=\"CGameponent_Example\"><Property Name=\"") +
                                    c.property + "\"><Class Type=\"" + c.stream +
                                    "\"><Property Name=\"Data Stream Container Array\">" + c.values +
                                    "</Property></Class></Property></Class></Doc>";
            SCOPED_TRACE(xml + (goOn ? " (going on)" : " (stopping)"));
            // The parser takes a writable, zero-terminated buffer, so each run gets a fresh copy
            // of the text. It is declared before the document and so outlives it.
            std::vector<char> text(xml.begin(), xml.end());
            text.push_back('\0');
            XmlDocument doc;
            Xml::Parse(doc, text.data());
            CGoOn messages;
            const SerialErrorFn error = goOn ? SerialErrorFn(&messages, &CGoOn::Take) : SerialErrorFn();
            ObjectList list;
            const i32 read =
                PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel, error);
            EXPECT_EQ(CLiveData::s_iLive, 0) << "no data object is made";
            // Just the refused array without a callback gives 0. Going on after the error gives 1,
            // and so does the empty array.
            EXPECT_EQ(read, c.refused && !goOn ? 0 : 1);
            // One message is expected even for two listed values. It names the gameponent, the
            // outermost object, and not the stream or the data class.
            const std::vector<std::string> expected =
                c.refused && goOn ? std::vector<std::string>{"Failed to deserialise properties of object with class "
                                                             "\"CGameponent_Example\""}
                                  : std::vector<std::string>{};
            EXPECT_EQ(messages.messages, expected);
            // The gameponent is in the list even when the read answered 0, so a caller has to deal
            // with it after a failure too.
            ASSERT_EQ(list.Count(), 1u);
            auto* g = dynamic_cast<CGameponent_Example*>(list[0]);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->GetInputStream()->GetSize() + g->GetOutputStream()->GetSize(), 0u);
            // The list does not free its objects, so they are deleted here by hand.
            for (IObject* o : list) delete o;
            EXPECT_EQ(CLiveData::s_iLive, 0) << "nothing made is left behind";
            CLiveData::s_iLive = 0;  // one case's leftover must not fail the next
        }
    }
}

// ------------------------------------------------------------ listener group

TEST_F(GameponentTest, ListenerGroupHoldsEightyLinks) {
    // A group takes 80 links, here all under one name with a receiver each. The 81st is refused
    // and the count stays at 80.
    CEventListenerGroup group;
    // Sized once and not grown afterwards: the links keep the addresses of the elements, which a
    // reallocation would move.
    std::vector<CCountingData> data(81);
    for (u32 i = 0; i < 80; ++i) ASSERT_EQ(Gameponent::LinkData("EVENT_LINK_FULL", &data[i], group), 0u) << i;
    EXPECT_EQ(Gameponent::LinkData("EVENT_LINK_FULL", &data[80], group), 1u);
    EXPECT_EQ(group.GetCount(), 80u);
    group.SubscribeAll();
    CGameponent_ExampleData d;
    d.SetPublishName("EVENT_LINK_FULL");
    // Posts straight from the data object; a gameponent or a stream is not needed for it.
    d.Publish();
    EXPECT_EQ(data[79].m_uReceived, 1u);
    EXPECT_EQ(data[80].m_uReceived, 0u);
    // The receivers are declared after the group and are destroyed before it, so the links must be
    // off by then.
    group.UnsubscribeAll();
}

TEST_F(GameponentTest, SubscriptionsFollowTheGroupsState) {
    CEventListenerGroup group;
    CCountingData early, late, other;
    CGameponent_ExampleData producer;
    producer.SetPublishName("EVENT_LINK_STATE");
    // In an inactive group a link is merely stored; in an active one, as with the later link
    // below, it is subscribed at once.
    Gameponent::LinkData("EVENT_LINK_STATE", &early, group);
    producer.Publish();
    EXPECT_EQ(early.m_uReceived, 0u) << "inactive: not subscribed yet";
    EXPECT_EQ(group.SubscribeAll(), 0u);
    // Refusing the second call keeps a link from being subscribed twice, which would deliver each
    // post twice.
    EXPECT_EQ(group.SubscribeAll(), 1u) << "a second time is refused";
    producer.Publish();
    EXPECT_EQ(early.m_uReceived, 1u) << "subscribed once, delivered once";
    Gameponent::LinkData("EVENT_LINK_STATE", &late, group);
    producer.Publish();
    EXPECT_EQ(late.m_uReceived, 1u) << "added while active: subscribed at once";
    // Remove: another letter case finds it; another delegate does not.
    EXPECT_EQ(group.Remove(CGameponent_DataLink("event_link_state", EventDelegate(static_cast<CGameponent_Data*>(&other), &CGameponent_Data::Receive))),
              1u);
    // Remove needs both the name, in any letter case, and an equal delegate. The delegate is built
    // from the CGameponent_Data pointer and the base method; the call through it is virtual and
    // still ends in the counting class.
    EXPECT_EQ(group.Remove(CGameponent_DataLink("event_link_state", EventDelegate(static_cast<CGameponent_Data*>(&early),
                                                                                  &CGameponent_Data::Receive))),
              0u);
    producer.Publish();
    // The count of 2 comes from the two posts made while the link was active; the post after the
    // removal adds nothing.
    EXPECT_EQ(early.m_uReceived, 2u) << "removed by its stored name: no longer reached";
    EXPECT_EQ(late.m_uReceived, 2u);
    EXPECT_EQ(group.UnsubscribeAll(), 0u);
    EXPECT_EQ(group.UnsubscribeAll(), 1u);
    producer.Publish();
    // The group still holds the link, but a group that is switched off delivers nothing.
    EXPECT_EQ(late.m_uReceived, 2u);
}

// A link held twice (here appended from the group's own storage) is
// delivered once per link; removing one leaves the other subscribed.
TEST_F(GameponentTest, RemovingOneOfTwoEqualLinksKeepsTheOther) {
    CEventListenerGroup group;
    CCountingData twice, other;
    CGameponent_ExampleData producer;
    producer.SetPublishName("EVENT_LINK_TWICE");
    ASSERT_EQ(Gameponent::LinkData("EVENT_LINK_TWICE", &twice, group), 0u);
    ASSERT_EQ(Gameponent::LinkData("EVENT_LINK_TWICE", &other, group), 0u);
    ASSERT_EQ(group.SubscribeAll(), 0u);
    // The argument refers to the group's own first entry. Afterwards the group holds twice, other,
    // twice, so one post counts 2 and 1.
    ASSERT_EQ(group.Add(*group.Get(0)), 0u);
    producer.Publish();
    EXPECT_EQ(twice.m_uReceived, 2u);
    EXPECT_EQ(other.m_uReceived, 1u);

    // Taken as a copy, because a removal moves the entries and a reference into the group could
    // then stand for another link.
    const CGameponent_DataLink twiceLink(*group.Get(2));
    const EventDelegate otherDelegate(static_cast<CGameponent_Data*>(&other), &CGameponent_Data::Receive);
    // The first equal link goes: the one in front of the other's.
    ASSERT_EQ(group.Remove(twiceLink), 0u);
    ASSERT_EQ(group.GetCount(), 2u);
    EXPECT_TRUE(group.Get(0)->GetDelegate() == otherDelegate);
    producer.Publish();
    EXPECT_EQ(twice.m_uReceived, 3u) << "the link still held is still subscribed";
    EXPECT_EQ(other.m_uReceived, 2u);

    ASSERT_EQ(group.Remove(twiceLink), 0u);
    // The call before removed the last equal link, so there is nothing left to match.
    EXPECT_EQ(group.Remove(twiceLink), 1u);
    producer.Publish();
    EXPECT_EQ(twice.m_uReceived, 3u) << "no link left: nothing reaches it";
    EXPECT_EQ(other.m_uReceived, 3u);
    // Switched off and on again: one subscription per held link.
    group.UnsubscribeAll();
    group.SubscribeAll();
    producer.Publish();
    EXPECT_EQ(twice.m_uReceived, 3u);
    EXPECT_EQ(other.m_uReceived, 4u);
    group.UnsubscribeAll();
}

// A data object keeps its own look-up of its name: once the name leaves
// the table and another name takes its place, the object's posts must not
// reach the newcomer's listeners, and must reach its own again later.
TEST_F(GameponentTest, APublishersCachedLookUpFollowsTheNameTable) {
    CGameponent_ExampleData producer;
    producer.SetPublishName("EVENT_CACHED_LOOKUP_A");
    CCountingData own, stranger;
    {
        // The block destroys the group together with its link, after the producer has posted once
        // and so looked its name up. From then on nothing here listens to that name.
        CEventListenerGroup group;
        Gameponent::LinkData("EVENT_CACHED_LOOKUP_A", &own, group);
        group.SubscribeAll();
        producer.Publish();
        EXPECT_EQ(own.m_uReceived, 1u);
        group.UnsubscribeAll();
    }
    CEventListenerGroup others;
    // Four new names, not one, give the place left in the name table more chances of being taken
    // again.
    for (u32 i = 0; i < 4; ++i) {
        const std::string name = "EVENT_CACHED_LOOKUP_B" + std::to_string(i);
        Gameponent::LinkData(name.c_str(), &stranger, others);
    }
    others.SubscribeAll();
    producer.Publish();
    EXPECT_EQ(stranger.m_uReceived, 0u) << "another name's listeners";
    EXPECT_EQ(own.m_uReceived, 1u);

    CEventListenerGroup again;
    // Linking the old name again has to make the producer's next post arrive, so its own count
    // goes from 1 to 2 while the stranger's stays 0.
    Gameponent::LinkData("EVENT_CACHED_LOOKUP_A", &own, again);
    again.SubscribeAll();
    producer.Publish();
    EXPECT_EQ(own.m_uReceived, 2u);
    EXPECT_EQ(stranger.m_uReceived, 0u);
    again.UnsubscribeAll();
    others.UnsubscribeAll();
}

// Removing the link at index 0 moves B and C down by one instead of filling the gap with the last
// link.
TEST_F(GameponentTest, RemovingTheFirstOfThreeKeepsTheOrder) {
    CEventListenerGroup group;
    CCountingData a, b, c;
    Gameponent::LinkData("EVENT_A", &a, group);
    Gameponent::LinkData("EVENT_B", &b, group);
    Gameponent::LinkData("EVENT_C", &c, group);
    ASSERT_EQ(group.Remove(CGameponent_DataLink("EVENT_A", EventDelegate(static_cast<CGameponent_Data*>(&a),
                                                                         &CGameponent_Data::Receive))),
              0u);
    ASSERT_EQ(group.GetCount(), 2u);
    EXPECT_STREQ(group.Get(0)->GetEventName(), "EVENT_B");
    EXPECT_STREQ(group.Get(1)->GetEventName(), "EVENT_C");
    // A count still at 1 shows that moving the link down neither added to the count nor took from
    // it.
    EXPECT_EQ(group.Get(0)->GetHashCount(), 1u);
}

// ---------------------------------------------------------------------- set

// A producer that counts its frames into its output, and a consumer that
// records what its input held while it updated.
class CProducer final : public CGameponent_Base {
public:
    // The base sets up the streams, so it runs before the output is added, and its failure is
    // passed on. The set's Add makes this call, so the publish name exists once the gameponent is
    // in a set.
    u32 Initialise(IAllocPool* heap) override {
        if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
        m_out.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_FRAME");
        return m_pOutput->Add(&m_out);
    }
    u32 Reset(f32) override {
        ++m_uResets;
        return 0;
    }
    u32 Update(f32) override {
        // The value equals the number of frames updated so far: 1 after the first.
        ++m_out.m_iSimpleInt;
        return 0;
    }
    u32 Shutdown() override {
        ++m_uShutdowns;
        return CGameponent_Base::Shutdown();
    }
    CGameponent_ExampleData m_out;
    u32 m_uResets = 0, m_uShutdowns = 0;
};

class CConsumer final : public CGameponent_Base {
public:
    u32 Initialise(IAllocPool* heap) override {
        if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
        return m_pInput->Add(&m_in);
    }
    u32 Update(f32) override {
        // Records the input as it stands at this gameponent's turn, before any producer in a later
        // slot has published.
        m_seen.push_back(m_in.m_iSimpleInt);
        return 0;
    }
    CGameponent_ExampleData m_in;
    std::vector<i32> m_seen;
};

// A slot publishes its output after its update and before the next slot runs. With the producer
// first, the consumer sees 1, 2, 3; with the consumer first it sees the frame before, 0, 1, 2.
TEST_F(GameponentTest, SlotOrderIsTheDataFlowOfAFrame) {
    for (bool producerFirst : {true, false}) {
        CGameponentSet set;
        ASSERT_EQ(set.Initialise(64, nullptr), 0u);
        CProducer p;
        CConsumer c;
        if (producerFirst) {
            ASSERT_EQ(set.Add(&p), 0u);
            ASSERT_EQ(set.Add(&c), 0u);
        } else {
            ASSERT_EQ(set.Add(&c), 0u);
            ASSERT_EQ(set.Add(&p), 0u);
        }
        // Has to follow Add, since the producer gets its publish name while it is being
        // initialised.
        ASSERT_EQ(Gameponent::LinkData(p.m_out.GetPublishName(), &c.m_in, set.GetListenerGroup()), 0u);
        set.GetListenerGroup().SubscribeAll();
        for (int frame = 0; frame < 3; ++frame) set.Update(0.016f);
        const std::vector<i32> expected = producerFirst ? std::vector<i32>{1, 2, 3} : std::vector<i32>{0, 1, 2};
        EXPECT_EQ(c.m_seen, expected) << (producerFirst ? "producer first" : "consumer first");
        // The set is declared first and outlives both gameponents, so links and slots are given up
        // while the objects they point to still exist.
        set.GetListenerGroup().UnsubscribeAll();
        set.Shutdown();
    }
}

TEST_F(GameponentTest, ADisabledGameponentIsSkippedButStillShutDown) {
    CGameponentSet set;
    set.Initialise(64, nullptr);
    CProducer p;
    CConsumer c;
    set.Add(&p);
    set.Add(&c);
    Gameponent::LinkData(p.m_out.GetPublishName(), &c.m_in, set.GetListenerGroup());
    set.GetListenerGroup().SubscribeAll();
    // Disabled after Add, so it has been initialised and still needs its Shutdown.
    p.SetEnabled(false);
    set.Update(0.016f);
    EXPECT_EQ(p.m_uResets, 0u);
    EXPECT_EQ(p.m_out.m_iSimpleInt, 0);
    // The single entry shows that the frame did run for the consumer; the 0 shows that nothing was
    // published to it.
    EXPECT_EQ(c.m_seen, std::vector<i32>{0});
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
    EXPECT_EQ(p.m_uShutdowns, 1u);
}

TEST_F(GameponentTest, AddAnswersAsTheTableAndTheGameponentAllow) {
    CGameponentSet empty;
    CProducer p;
    EXPECT_EQ(empty.Add(&p), 1u) << "initialised with no slots";
    CGameponentSet set;
    // Two slots: the first goes to the gameponent without outputs, the second to the one with an
    // unnamed output, and none is left for a third.
    set.Initialise(2, nullptr);
    // A gameponent listing an unnamed output is reported but keeps its slot.
    CGameponent_Base unnamed;
    CGameponent_Data anonymous;
    unnamed.GetOutputStream()->Initialise(5, nullptr);
    EXPECT_EQ(set.Add(&unnamed), 0u) << "nothing listed yet";
    CGameponent_Base second;
    // Lists its unnamed data object during Initialise, so that Add comes across it.
    struct CUnnamedOutput final : CGameponent_Base {
        u32 Initialise(IAllocPool* heap) override {
            CGameponent_Base::Initialise(heap);
            return m_pOutput->Add(&data);
        }
        CGameponent_Data data;
    } bad;
    EXPECT_EQ(set.Add(&bad), 1u);
    // An answer of 1 does not mean that the gameponent was left out. The set still points to it
    // here, so it must stay alive until Shutdown.
    EXPECT_EQ(set.GetTable().m_apSlots[1], &bad);
    EXPECT_EQ(set.Add(&second), 1u) << "both slots used";
    // FindByType is the exact class, not a derived one.
    CGameponentSet typed;
    typed.Initialise(64, nullptr);
    CGameponent_Example example;
    typed.Add(&example);
    EXPECT_EQ(typed.FindByType(CGameponent_Base::s_TypeInfo), nullptr);
    EXPECT_EQ(typed.FindByType(CGameponent_Example::s_TypeInfo), &example);
    // The current set.
    CGameponentSet::SetCurrent(&typed);
    EXPECT_EQ(CGameponentSet::GetCurrent(), &typed);
    typed.Shutdown();
    set.Shutdown();
}

// Registration gives a class its parent and a function that makes it by name. Without an entry for
// the counting class, the read of a stream's array would make no object merely because the name is
// unknown.
ENGINE_REGISTER_TYPE(CLiveData, &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CLiveData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(COtherData, &CGameponent_Data::s_TypeInfo, 1, &MakeInstance<COtherData>, &DeclareNoFields);
// The parent given here is what lets Receive accept this class as example data.
ENGINE_REGISTER_TYPE(CDerivedExampleData, &CGameponent_ExampleData::s_TypeInfo, 0, &MakeInstance<CDerivedExampleData>,
                     &DeclareNoFields);

}  // namespace
