// The coin and XP telemetry events: made by class name, their one declared
// field and JSON text through the engine's object writer, their routes
// through the real telemetry directory; and the transition event as the UI
// builder makes it.
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"
#include "game/rules/telemetry_events.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A refused write comes back as the text "<refused>", so in a comparison it shows up as a plain
// mismatch. The final newline is turned off so that the result can be compared with a literal JSON
// string character by character.
std::string JsonText(const IObject& o) {
    Json::Value v;
    if (!PropertySerialiser::WriteJson(&o, nullptr, v, true)) return "<refused>";
    CHeapString out;
    CJsonTextWriter writer;
    writer.noFinalNewline = true;
    writer.Write(out, v);
    return out.c_str();
}

std::vector<std::string> FieldNames(const CTypeInfo& type) {
    std::vector<std::string> out;
    for (const CFieldDescriptor* d : type.Fields()) out.push_back(d->Name());
    return out;
}

// Runs the same checks for one event class, given both as a type and as its registered name, so a
// mismatch between the two shows at the registry lookup. The ASSERT lines return from this helper
// alone: when the first class fails, the calling test still goes on to the second, and the trace
// tells which one failed.
template <typename C>
void ExpectCacheEvent(const char* className, const char* field) {
    SCOPED_TRACE(className);
    EXPECT_EQ(TypeRegistry::Find(HashName(className)), &C::s_TypeInfo);
    EXPECT_EQ(FieldNames(C::s_TypeInfo), std::vector<std::string>{field});
    const CFieldDescriptor* d = FindAttribute(&C::s_TypeInfo, HashName(field));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetKind(), u32(kFieldUInt32));

    // The pointer from Create is owned here; event is a borrowed view of the same object and must
    // not be deleted.
    std::unique_ptr<IObject> made(TypeRegistry::Create(className));
    ASSERT_NE(made, nullptr);
    auto* event = dynamic_cast<C*>(made.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_uValue, 0u);
    // The class name is the outer key and the field the inner one, as in
    // {"CTelemetryEvent_UI_XP":{"TELEMETRY_UI_XP_FROM_CACHE":0}}. A zero amount is written out,
    // not left away.
    EXPECT_EQ(JsonText(*event), std::string("{\"") + className + "\":{\"" + field + "\":0}}");

    event->m_uValue = 1500;
    Json::Value v;
    ASSERT_TRUE(PropertySerialiser::WriteJson(event, nullptr, v, true));
    EXPECT_TRUE(v[className][field].isUInt());
    EXPECT_EQ(v[className][field].asUInt(), 1500u);
    // 4000000000 is above the largest signed 32-bit number, 2147483647; taken as signed it would
    // print as -294967296.
    event->m_uValue = 4000000000u;
    EXPECT_EQ(JsonText(*event), std::string("{\"") + className + "\":{\"" + field + "\":4000000000}}")
        << "unsigned, not wrapped to a negative number";
}

TEST(UICacheEvents, EachIsMadeByNameWithItsOneUnsignedFieldAtZero) {
    ExpectCacheEvent<CTelemetryEvent_UI_Coins>("CTelemetryEvent_UI_Coins", "TELEMETRY_UI_COINS_FROM_CACHE");
    ExpectCacheEvent<CTelemetryEvent_UI_XP>("CTelemetryEvent_UI_XP", "TELEMETRY_UI_XP_FROM_CACHE");
}

TEST(UICacheEvents, NeitherHasAParentNorIsKindOfAnotherClass) {
    const CTypeInfo* const records[] = {&CTelemetryEvent_UI_Coins::s_TypeInfo, &CTelemetryEvent_UI_XP::s_TypeInfo};
    const CTypeInfo* const others[] = {&CTelemetryEvent_UI_Transition::s_TypeInfo,
                                       &CTelemetryEvent_Achievement_Unlocked::s_TypeInfo,
                                       &CTelemetryEvent_UI_Coins::s_TypeInfo, &CTelemetryEvent_UI_XP::s_TypeInfo};
    for (const CTypeInfo* r : records) {
        SCOPED_TRACE(r->Name());
        EXPECT_EQ(r->Parent(), nullptr);
        // IsKindOf compares by name hash, while r == o compares the type records themselves. Of
        // the eight pairs, the two where a class meets itself must be true and the other six
        // false.
        for (const CTypeInfo* o : others) EXPECT_EQ(IsKindOf(r, o->NameHash()), r == o) << o->Name();
    }
}

// As the reward-results screens post them: the route of (class name,
// field name), then the item's reset.
class UICacheEventPosts : public TelemetryTest {
protected:
    // Posts one event through the three steps Find, Post and Reset. The event is made with a bare
    // new because Post takes it over and sets the pointer passed in to null, which is why nothing
    // is deleted here. The result is Post's own count, which is 0 when no route matches.
    template <typename C>
    static u32 PostCached(u32 amount) {
        C* event = new C();
        event->m_uValue = amount;
        TelemetryItem item;
        TelemetryItem::Find(item, C::s_TypeInfo.Name(), C::kField);
        const u32 posted = TelemetryItem::Post(item, event);
        EXPECT_EQ(event, nullptr) << "the item took the event";
        TelemetryItem::Reset(item);
        return posted;
    }
};

// The directory does hold a route, but for the XP event, so the coin event must miss by its names
// and not because the directory is empty.
TEST_F(UICacheEventPosts, WithoutARouteTheEventIsDroppedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"TELEMETRY_UI_XP_FROM_CACHE\">"
                                  "<Element Name=\"CTelemetryEvent_UI_XP\"><Destination DispatcherName=\"EventLog\"/>"
                                  "</Element></Session></Telemetry>"));
    EXPECT_EQ(PostCached<CTelemetryEvent_UI_Coins>(1500), 0u);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
}

TEST_F(UICacheEventPosts, ARoutedEventReachesItsSinkWithItsAmount) {
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"TELEMETRY_UI_COINS_FROM_CACHE\">"
                                  "<Element Name=\"CTelemetryEvent_UI_Coins\"><Destination DispatcherName=\"EventLog\"/>"
                                  "</Element></Session><Session Name=\"TELEMETRY_UI_XP_FROM_CACHE\">"
                                  "<Element Name=\"CTelemetryEvent_UI_XP\"><Destination DispatcherName=\"EventLog\"/>"
                                  "</Element></Session></Telemetry>"));
    PostCached<CTelemetryEvent_UI_Coins>(1500);
    PostCached<CTelemetryEvent_UI_XP>(320);
    PodArray<IObject*> out;
    directory->Collect(Telemetry::kSinkEventLog, out);
    std::vector<std::string> texts;
    for (IObject* o : out) texts.push_back(JsonText(*o));
    // The texts are built before the acknowledgement, since the collected pointers are not used
    // once the directory has been told that the sink is done with them.
    directory->Acknowledge(Telemetry::kSinkEventLog);
    // The sink gets the events in the order of posting, coins before XP, each under its own class
    // and field name.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "{\"CTelemetryEvent_UI_Coins\":{\"TELEMETRY_UI_COINS_FROM_CACHE\":1500}}",
                         "{\"CTelemetryEvent_UI_XP\":{\"TELEMETRY_UI_XP_FROM_CACHE\":320}}"}));
}

TEST(UITransitionEvent, TheBuildersConstructorCutsTheTextsAndCopiesTheCountedValues) {
    CTelemetryEvent_UI_Transition::ImpressionIds ids;
    ids.PushBack(11);
    // This id fills 40 bits, so a copy that passes through 32 bits would lose its upper part.
    ids.PushBack(0xFFFFFFFFFFull);
    const CTelemetryEvent_UI_Transition::ImpressionScores noScores;
    const std::string longName(200, 'm');
    // The arguments go by position and several share a plain integer type. Each therefore has a
    // different value (7, 8, 9, 10), so that two swapped parameters show up in the checks below.
    const CTelemetryEvent_UI_Transition e(CFixedString<128>("Main"), CFixedString<128>(longName.c_str()), 1234567890123ull,
                                          2.5f, 7, 8, 9, 10, 0.75f, 0x1122334455ull, 3, ids, noScores);
    EXPECT_STREQ(e.m_szScreenFrom.c_str(), "Main");
    EXPECT_EQ(e.m_szScreenFrom.Length(), 4u);
    // A fixed string of 128 keeps one place for the terminator: 200 characters are cut to 127,
    // with the start of the text kept.
    EXPECT_EQ(e.m_szScreenTo.Length(), 127u);
    EXPECT_EQ(std::string(e.m_szScreenTo.c_str()), longName.substr(0, 127));
    EXPECT_EQ(e.m_uDateTime, 1234567890123ull);
    EXPECT_EQ(e.m_fDuration, 2.5f);
    EXPECT_EQ(e.m_uLocationId, 7u);
    EXPECT_EQ(e.m_uItemId, 8u);
    EXPECT_EQ(e.m_uModule, 9u);
    EXPECT_EQ(e.m_uAction, 10u);
    EXPECT_EQ(e.m_fRelevanceScore, 0.75f);
    EXPECT_EQ(e.m_uMessageId, 0x1122334455ull);
    EXPECT_EQ(e.m_iSelectedOption, 3);
    ASSERT_EQ(e.m_impressionIds.Count(), 2u);
    EXPECT_EQ(e.m_impressionIds[0], 11u);
    EXPECT_EQ(e.m_impressionIds[1], 0xFFFFFFFFFFull);
    EXPECT_EQ(e.m_impressionScores.Count(), 0u);

    // Its JSON: the declared fields only (the option is not one); the empty
    // score list writes no member.
    Json::Value v;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&e, nullptr, v, true));
    const Json::Value& t = v["CTelemetryEvent_UI_Transition"];
    EXPECT_EQ(t["uiScreenFrom"].asString(), "Main");
    EXPECT_EQ(t["messageID"].asUInt64(), 0x1122334455ull);
    ASSERT_TRUE(t["impressionIDs"].isArray());
    ASSERT_EQ(t["impressionIDs"].size(), 2u);
    EXPECT_EQ(t["impressionIDs"][1].asUInt64(), 0xFFFFFFFFFFull);
    EXPECT_FALSE(t.isMember("impressionScores"));
    // The constructor takes thirteen values. Without the selected option, which is not declared,
    // and the empty score list, eleven members remain; a newly declared field changes this number.
    EXPECT_EQ(t.size(), 11u);
}

}  // namespace
