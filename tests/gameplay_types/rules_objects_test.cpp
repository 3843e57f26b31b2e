// Commands and requirements as data creates them: defaults without XML,
// fields from XML, the subscriptions their factories make, and JSON.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/session/game_to_hud.h"
#include "game/session/game_types.h"
#include "game/session/song_data.h"
#include "game/types/rules_unit.h"
#include "reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace {

// Creates an object by its registered type name and hands it over as T. The result is null both
// when Create gives null and when the object is of another type, so one ASSERT_NE in the caller
// covers both cases.
template <typename T>
std::unique_ptr<T> Make(const char* name) {
    IObject* o = TypeRegistry::Create(name);
    T* t = dynamic_cast<T*>(o);
    // After a failed cast, o is the only pointer left to the new object, so it is freed here. A
    // null o passes through harmlessly, since both dynamic_cast and delete accept null.
    if (!t) delete o;
    return std::unique_ptr<T>(t);
}

// Nothing but the factory touches these objects, so each value below is what a rule gets when its
// data leaves the property out.
TEST(RulesObjects, CommandsWithoutXmlHoldTheirDefaults) {
    auto enable = Make<CTransitionCommand_Enable>("CTransitionCommand_Enable");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->m_iPlayer, -1);
    EXPECT_EQ(enable->m_iInstance, -1);
    EXPECT_EQ(enable->m_uState, 0u);
    EXPECT_EQ(enable->m_eIcon, VantaPowerIcon_None);
    EXPECT_STREQ(enable->m_name.c_str(), "Not initialised");
    // One check covers four flags: it fails if any of them is true, but the failure does not say
    // which.
    EXPECT_FALSE(enable->m_bUsesVantaPowerNotes || enable->m_bReady || enable->m_bActive ||
                 enable->m_bShouldUseCountdown);

    auto event = Make<CTransitionCommand_Event>("CTransitionCommand_Event");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_eFireEvent, FireEventEveryFrame);
    // The names have two homes, the list the reader fills and the slots that MoveEventNamesToSlots
    // fills. A new command has nothing in either.
    EXPECT_EQ(event->m_eventTexts.Count(), 0u);
    EXPECT_EQ(event->m_uEventNameCount, 0u);

    auto gems = Make<CTransitionCommand_ActivateGems>("CTransitionCommand_ActivateGems");
    ASSERT_NE(gems, nullptr);
    EXPECT_EQ(gems->m_eActivationTime, EVantaPowerGemActivationTimeImmediate);
    auto down = Make<CTransitionCommand_DifficultyDown>("CTransitionCommand_DifficultyDown");
    ASSERT_NE(down, nullptr);
    // The field has the same name as in CTransitionCommand_ActivateGems but a different default,
    // so data that omits the activation time means something else for each command.
    EXPECT_EQ(down->m_eActivationTime, EVantaPowerGemActivationTimeHighwayViewFuture);

    auto linear = Make<CTransitionCommand_SetMaxMultiplierLinearModifier>(
        "CTransitionCommand_SetMaxMultiplierLinearModifier");
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->m_uMaxMultiplierLinearModifier, 0u);  // adds nothing when data omits it
    auto mm = Make<CTransitionCommand_SetMultiplierMultiplier>("CTransitionCommand_SetMultiplierMultiplier");
    ASSERT_NE(mm, nullptr);
    // This default is 1, not 0 as for the linear modifier above. The decrement modifier below also
    // starts at 1.
    EXPECT_EQ(mm->m_uMultiplier, 1u);
    auto dec = Make<CTransitionCommand_ApplyRockMeterDecrementModifier>(
        "CTransitionCommand_ApplyRockMeterDecrementModifier");
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->m_fModifierValue, 1.0f);

    auto above = Make<CRequirement_DifficultyAbove>("CRequirement_DifficultyAbove");
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->m_eDifficulty, -1);
    auto section = Make<CRequirement_SectionHit>("CRequirement_SectionHit");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->m_uNumberOfSectionsToHit, 1u);
    EXPECT_EQ(section->m_uNumberOfStackedUsesAllowed, 1u);
}

// The vanta-power record, the equipable-item parameters and the channel
// type's variant as their factories return them.
TEST(RulesObjects, VantaRecordsAndGameTypesMadeByNameHoldTheirDefaults) {
    auto power = Make<CVantaPowerData>("CVantaPowerData");
    ASSERT_NE(power, nullptr);
    EXPECT_STREQ(power->m_name.c_str(), "Not initialised");
    // The loop runs over the array itself, so the check still covers every id if the array's size
    // changes.
    for (i32 id : power->m_aiIds) EXPECT_EQ(id, -1);
    EXPECT_TRUE(power->m_bFlagA);
    EXPECT_EQ(power->m_uWordA, 0u);
    EXPECT_EQ(power->m_iWordB, -1);
    EXPECT_EQ(power->m_uWordC, 0u);
    EXPECT_TRUE(power->m_bFlagB);
    EXPECT_FALSE(power->m_bFlagC);
    EXPECT_EQ(power->m_uWordD, 0u);
    for (bool f : power->m_abFlags) EXPECT_FALSE(f);
    EXPECT_EQ(power->m_uWordE, 0u);

    auto params = Make<CEquipableItemInitParams>("CEquipableItemInitParams");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->m_iPlayerIndex, -1);
    EXPECT_EQ(params->m_iItem, -1);
    EXPECT_EQ(params->m_uWordA, 0u);
    EXPECT_EQ(params->m_iWordB, -1);
    for (u32 w : params->m_auWords) EXPECT_EQ(w, 0u);
    // Asks the registered type information, not the C++ type, so it also checks that the
    // parameters are registered as a kind of CEventDataPlayer. The parent is looked up by the hash
    // of its name.
    EXPECT_TRUE(params->GetTypeInfo()->IsKindOf(HashName("CEventDataPlayer")));

    auto divud = Make<CGameType_DivudErovoz>("CGameType_DivudErovoz");
    ASSERT_NE(divud, nullptr);
    EXPECT_EQ(divud->m_uFirst, 0u);
    // The byte starts at its highest value, 255, while its two neighbours start at 0, so zeroing
    // the whole object would not give the same defaults.
    EXPECT_EQ(divud->m_uByte, 255u);
    EXPECT_EQ(divud->m_uThird, 0u);
}

TEST(RulesObjects, FieldsReadFromXmlAndTextOutlivesTheDocument) {
    CMessages errors;
    // The XML is a temporary string that ends with this statement, so the texts compared below
    // cannot lean on that buffer. Objects are then fetched by their position in the document: 0 is
    // the command, 1 the requirement.
    CReadObjects read("<Doc>" +
                          Object("CTransitionCommand_Activate", Property("Icon", "VantaPowerIcon_SmartBomb") +
                                                                    Property("Name", "Bomb 100%") +
                                                                    Property("ShouldUseCountdown", "TRUE")) +
                          Object("CRequirement_Event", Property("RequirementEvent", "EVENT_SOMETHING")) + "</Doc>",
                      errors.Fn());
    ASSERT_EQ(read.result, 1);
    auto* activate = read.As<CTransitionCommand_Activate>(0);
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(activate->m_eIcon, VantaPowerIcon_SmartBomb);
    EXPECT_STREQ(activate->m_name.c_str(), "Bomb 100%");
    // The reader takes "TRUE" as true, whereas "yes", "1" and empty text are refused for a flag,
    // as BadValuesGiveTheReadersMessage shows.
    EXPECT_TRUE(activate->m_bShouldUseCountdown);
    // This property is absent from the XML, so the field keeps the default set by the factory.
    EXPECT_FALSE(activate->m_bUsesVantaPowerNotes);
    auto* req = read.As<CRequirement_Event>(1);
    ASSERT_NE(req, nullptr);
    EXPECT_STREQ(req->m_requirementEvent.c_str(), "EVENT_SOMETHING");
    EXPECT_TRUE(errors.messages.empty());
}

TEST(RulesObjects, EventNamesMoveIntoSlotsAfterTheDocumentIsGone) {
    // At 70 characters this name is longer than a slot can keep, so it shows what happens to the
    // excess.
    const std::string longName(70, 'n');
    CReadObjects read(OneObject("CTransitionCommand_Event",
                                "<Property Name=\"VantaPowerEventArray\"><Value>EVENT_A</Value><Value>EVENT_B</Value>"
                                "<Value>" + longName + "</Value></Property>" +
                                    Property("FireEvent", "FireEventOnceEver")));
    ASSERT_EQ(read.result, 1);
    auto* event = read.As<CTransitionCommand_Event>(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_eFireEvent, FireEventOnceEver);
    ASSERT_EQ(event->m_eventTexts.Count(), 3u);
    // Reading only fills m_eventTexts; the slots get their names in this separate step. It empties
    // the list, so the count of 3 moves from m_eventTexts to m_uEventNameCount and the order of
    // the names stays the same.
    MoveEventNamesToSlots(*event);
    EXPECT_EQ(event->m_eventTexts.Count(), 0u);
    ASSERT_EQ(event->m_uEventNameCount, 3u);
    EXPECT_STREQ(event->m_aEventNames[0].c_str(), "EVENT_A");
    EXPECT_STREQ(event->m_aEventNames[1].c_str(), "EVENT_B");
    // A name that is too long is cut, not rejected: of the 70 characters the first 63 remain, the
    // last 7 are dropped, and the slot still counts as used.
    EXPECT_EQ(event->m_aEventNames[2].Length(), 63u);
    EXPECT_EQ(std::string(event->m_aEventNames[2].c_str()), longName.substr(0, 63));
}

// Six values, 1.5 to 6.5, go into a collection that takes five. The first five stay, and the sixth
// is reported by its zero-based index, hence "element 5" in the message.
TEST(RulesObjects, ACollectionElementPastItsCapacityFails) {
    CMessages errors;
    std::string values;
    for (int i = 1; i <= 6; ++i) values += "<Value>" + std::to_string(i) + ".5</Value>";
    CReadObjects read(OneObject("CRequirement_TimeOut", "<Property Name=\"Time\">" + values + "</Property>"),
                      errors.Fn());
    // The result is still 1 although one element failed: the overflow costs that element, not the
    // object or the whole read.
    ASSERT_EQ(read.result, 1);
    auto* timeout = read.As<CRequirement_TimeOut>(0);
    ASSERT_NE(timeout, nullptr);
    ASSERT_EQ(timeout->m_time.Count(), 5u);
    EXPECT_EQ(timeout->m_time[0], 1.5f);
    EXPECT_EQ(timeout->m_time[4], 5.5f);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Failed to deserialise collection element 5 in collection property \"Time\"");
}

TEST(RulesObjects, BadValuesGiveTheReadersMessage) {
    // Each row has one value its field refuses. Matching is strict: "Immediate" is not accepted as
    // a short form of the activation time, and "VantaPowerIcon_None" is refused although it is the
    // field's default, which a command gets by leaving the property out.
    struct SCase {
        const char* type;
        const char* name;
        const char* text;
    } cases[] = {
        {"CTransitionCommand_Enable", "Ready", "yes"},
        {"CTransitionCommand_Enable", "Ready", "1"},
        {"CTransitionCommand_Enable", "Ready", ""},
        {"CTransitionCommand_Enable", "Icon", "none"},
        {"CTransitionCommand_Enable", "Icon", "VantaPowerIcon_None"},
        {"CRequirement_DifficultyAbove", "Difficulty", "expert"},
        {"CTransitionCommand_ActivateGems", "ActivationTime", "Immediate"},
        {"CTransitionCommand_SetMultiplierMultiplier", "Multiplier", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        CMessages errors(1);
        CReadObjects read(OneObject(c.type, Property(c.name, c.text)), errors.Fn());
        // Exactly one message is expected, so a bad value must neither pass in silence nor be
        // reported twice. The text names the property but not the value.
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], std::string("Failed to deserialise property \"") + c.name + "\"");
        // The object is still in the list after its property failed, so a caller that must reject
        // bad data has to look at the messages, not at the number of objects.
        ASSERT_EQ(read.list.Count(), 1u);
    }
}

// Empty text is a value only for texts: it empties the name and reports
// nothing, where the other kinds fail (above).
TEST(RulesObjects, EmptyTextEmptiesATextField) {
    CMessages errors;
    // Both objects would show it if empty text were skipped: the name would still be "Not
    // initialised", and the requirement, whose property is given twice, would still hold
    // "EVENT_A". The later value replaces the earlier one.
    CReadObjects read("<Doc>" + Object("CTransitionCommand_Enable", Property("Name", "")) +
                          Object("CRequirement_Event", Property("RequirementEvent", "EVENT_A") +
                                                           Property("RequirementEvent", "")) +
                          "</Doc>",
                      errors.Fn());
    ASSERT_EQ(read.result, 1);
    auto* enable = read.As<CTransitionCommand_Enable>(0);
    auto* req = read.As<CRequirement_Event>(1);
    ASSERT_TRUE(enable && req);
    EXPECT_STREQ(enable->m_name.c_str(), "");
    EXPECT_STREQ(req->m_requirementEvent.c_str(), "");
    EXPECT_TRUE(errors.messages.empty());
}

// Collects what a log channel prints. Take copies each text into a string, so the lines can be
// searched after the logging call has returned; its first argument is ignored.
struct CLogLines {
    void Take(const char*, const char* text) { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Three unknown properties are read in two passes, six in all, yet only two lines are expected,
// one for each distinct spelling. Differences in case and in spaces both count as a misspelling.
TEST(RulesObjects, MisspelledPropertiesAreSkippedAndLoggedOncePerClassAndName) {
    CLogLines log;
    Log::SetChannelSink(1, LogSink(&log, &CLogLines::Take));
    const std::string props =
        Property("modifierValue", "4") + Property("Modifier Value", "5") + Property("modifierValue", "6");
    for (int pass = 0; pass < 2; ++pass) {
        CMessages errors;
        CReadObjects read(OneObject("CTransitionCommand_ApplyRockMeterIncrementModifier", props), errors.Fn());
        ASSERT_EQ(read.result, 1);
        auto* inc = read.As<CTransitionCommand_ApplyRockMeterIncrementModifier>(0);
        ASSERT_NE(inc, nullptr);
        // None of 4, 5 or 6 reached the field. An unknown name is not an error to the reader
        // either, so the log is the only sign of it that this test finds.
        EXPECT_EQ(inc->m_fModifierValue, 1.0f);
        EXPECT_TRUE(errors.messages.empty());
    }
    // The sink calls into the local log object, so the channel has to drop it before that object
    // goes out of scope.
    Log::ClearChannelSink(1);
    u32 lower = 0, spaced = 0;
    for (const std::string& l : log.lines) {
        // Other code may write to the same channel, so only lines that name this class are
        // counted.
        if (l.find("CTransitionCommand_ApplyRockMeterIncrementModifier") == std::string::npos) continue;
        // The comparison adds 1 for a match and 0 otherwise. With the quotes in the search text
        // only the whole name matches, so the two spellings are counted apart.
        lower += l.find("\"modifierValue\"") != std::string::npos;
        spaced += l.find("\"Modifier Value\"") != std::string::npos;
    }
    // Once for the process: a repeated run of this test logs nothing more.
    static u32 runs = 0;
    const u32 once = runs++ == 0 ? 1u : 0u;
    EXPECT_EQ(lower, once);
    EXPECT_EQ(spaced, once);
}

// The objects are read from XML first and then written, which covers both directions. Each object
// is written under a key with its class name, enumerations by name and array elements as numbers.
TEST(RulesObjects, CommandsAreWrittenAsJsonWithEnumerationNames) {
    CReadObjects read("<Doc>" +
                      Object("CTransitionCommand_ActivateGems",
                             Property("ActivationTime", "EVantaPowerGemActivationTimeHighwayViewFuture")) +
                      Object("CTransitionCommand_SmartBomb",
                             "<Property Name=\"Multiplier\"><Value>2</Value><Value>4</Value></Property>") +
                      "</Doc>");
    ASSERT_EQ(read.list.Count(), 2u);
    Json::Value gems;
    ASSERT_TRUE(PropertySerialiser::WriteJson(read.list[0], nullptr, gems, false));
    const Json::Value& g = gems["CTransitionCommand_ActivateGems"];
    EXPECT_EQ(g["ActivationTime"].asString(), "EVantaPowerGemActivationTimeHighwayViewFuture");
    EXPECT_FALSE(g.isMember("Time"));  // empty arrays are left out
    Json::Value bomb;
    ASSERT_TRUE(PropertySerialiser::WriteJson(read.list[1], nullptr, bomb, false));
    const Json::Value& m = bomb["CTransitionCommand_SmartBomb"]["Multiplier"];
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].asUInt(), 2u);
    EXPECT_EQ(m[1].asUInt(), 4u);
}

// Subscriptions need a running event manager. It is one instance shared by the whole process, so
// SetUp initialises it only if nothing has done so yet.
class RulesSubscriptions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    static u32 Count(const char* name) { return EventManager::Instance().ListenerCount(name); }
};

TEST_F(RulesSubscriptions, FactoriesSubscribeAndDestructionUnsubscribes) {
    const char* const vanta[] = {"EVENT_HUD_VANTA_POWER_TOUCHABLE", "EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED",
                                 "EVENT_VANTA_POWER_REMOTELY_ACTIVATED"};
    // Counts are compared with what was there before, because the shared manager may already have
    // listeners for these events.
    u32 base[3];
    for (int i = 0; i < 3; ++i) base[i] = Count(vanta[i]);
    {
        std::unique_ptr<IObject> a(TypeRegistry::Create("CRequirement_VantaButtonHit"));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Count(vanta[i]), base[i] + 1) << vanta[i];
        std::unique_ptr<IObject> b(TypeRegistry::Create("CRequirement_VantaButtonHit"));
        // A second object of the same type adds its own listener to each event, so the count goes
        // from base + 1 to base + 2; subscriptions belong to the object, not to the type.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Count(vanta[i]), base[i] + 2) << vanta[i];
        // Post has delivered the event by the time it returns, since the flag is checked straight
        // after it with no update in between.
        EventManager::Instance().Post(CEventName(vanta[0]), SEventArg{});
        EXPECT_TRUE(static_cast<CRequirement_VantaButtonHit*>(a.get())->m_bTouchable);
    }
    // Both objects were destroyed at the end of the block above, so the counts must be back at
    // their starting values.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Count(vanta[i]), base[i]) << vanta[i];
    // A post after destruction reaches nobody (ASan would see a stale one).
    EventManager::Instance().Post(CEventName(vanta[0]), SEventArg{});

    // A type that listens to several events has one row for each: CRequirement_FinishPosition
    // appears three times.
    struct SCase {
        const char* type;
        const char* event;
    } cases[] = {
        {"CTransitionCommand_ActivateGems", SongDataEvents::kFromHUD},
        {"CTransitionCommand_DeactivateGems", SongDataEvents::kFromHUD},
        {"CTransitionCommand_DifficultyDown", SongDataEvents::kFromHUD},
        {"CTransitionCommand_DifficultyUp", SongDataEvents::kFromHUD},
        {"CTransitionCommand_ResetToMenuDifficulty", SongDataEvents::kFromHUD},
        {"CTransitionCommand_SmartBomb", SongDataEvents::kFromHUD},
        {"CRequirement_TimeOut", SongDataEvents::kFromHUD},
        {"CRequirement_HighwayIsVisible", SongDataEvents::kFromHUD},
        {"CRequirement_NoteStreak", "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"},
        {"CRequirement_Score", "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"},
        {"CRequirement_Stars", "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"},
        {"CRequirement_Multiplier", "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"},
        {"CRequirement_TrackPercentage", "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"},
        {"CRequirement_FinishPosition", "EVENT_AWARDSMODEL_DONE"},
        {"CRequirement_FinishPosition", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"},
        {"CRequirement_FinishPosition", "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED"},
        {"CRequirement_RivalFinishPosition", "EVENT_RIVALS_RESULTS_READY"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.event);
        const u32 before = Count(c.event);
        {
            std::unique_ptr<IObject> o(TypeRegistry::Create(c.type));
            ASSERT_NE(o, nullptr);
            // Exactly one more listener: a factory that forgot the subscription and one that made
            // it twice would both fail here.
            EXPECT_EQ(Count(c.event), before + 1);
        }
        EXPECT_EQ(Count(c.event), before);
    }
}

// A result of -1 puts the first argument ahead. The five leading values are equal in all three
// results, so m_uValue decides: 9 goes before 7, and two 7s compare as 0 in either order.
TEST(RulesObjects, FinishResultsSortInAStrictDescendingOrder) {
    const SFinishResult a{{0, 0, 0, 0, 0}, 7}, b{{0, 0, 0, 0, 0}, 7}, c{{0, 0, 0, 0, 0}, 9};
    EXPECT_EQ(CompareResultsDescending(c, a), -1);
    EXPECT_EQ(CompareResultsDescending(a, c), 1);
    EXPECT_EQ(CompareResultsDescending(a, b), 0);
    EXPECT_EQ(CompareResultsDescending(b, a), 0);
    // Many equal values: a sort that trusts the comparator stays in range.
    std::vector<SFinishResult> results(64, a);
    // The 64 results are now 62 equal ones of 7, one 12 and one 3, so the two ends of the sorted
    // range are known: 12 first, 3 last.
    results[10].m_uValue = 12;
    results[50].m_uValue = 3;
    // std::sort needs a strict order in which equal elements are not less than each other. Testing
    // for < 0 gives that: two 7s compare as 0, so neither goes before the other.
    std::sort(results.begin(), results.end(),
              [](const SFinishResult& x, const SFinishResult& y) { return CompareResultsDescending(x, y) < 0; });
    EXPECT_EQ(results.front().m_uValue, 12u);
    EXPECT_EQ(results.back().m_uValue, 3u);
    // qsort uses the sign of the comparison directly, so this also relies on the 1 and 0 results.
    // The data is already in order, and the 12 must stay in front.
    std::qsort(results.data(), results.size(), sizeof(SFinishResult), [](const void* x, const void* y) {
        return int(CompareResultsDescending(*static_cast<const SFinishResult*>(x),
                                            *static_cast<const SFinishResult*>(y)));
    });
    EXPECT_EQ(results.front().m_uValue, 12u);
}

// The first record gets values other than its defaults before it is added, so the checks on
// m_aRecords[0] show that text, array element and plain fields all reach the list.
TEST(RulesObjects, TheVantaPowerListHoldsTwo) {
    CVantaPowerDataList list;
    CVantaPowerData first, second, third;
    first.m_name.Assign("First");
    first.m_aiIds[1] = 5;
    first.playerIndex = 1;
    first.energy = 0.5f;
    second.m_name.Assign("Second");
    third.m_name.Assign("Third");
    EXPECT_TRUE(list.Add(first));
    EXPECT_TRUE(list.Add(second));
    // A full list refuses the record and reports it by returning false. The count stays at 2 and
    // the two earlier records are not overwritten.
    EXPECT_FALSE(list.Add(third));
    ASSERT_EQ(list.m_uCount, 2u);
    EXPECT_STREQ(list.m_aRecords[0].m_name.c_str(), "First");
    EXPECT_EQ(list.m_aRecords[0].m_aiIds[1], 5);
    EXPECT_EQ(list.m_aRecords[0].playerIndex, 1);
    EXPECT_FLOAT_EQ(list.m_aRecords[0].energy, 0.5f);
    EXPECT_STREQ(list.m_aRecords[1].m_name.c_str(), "Second");
}

}  // namespace

namespace {

TEST(RulesObjects, RecordsNamedByEnumerationReadAndWriteTheirNames) {
    CReadObjects read("<Doc>" + Object("CStreakBanker", "") +
                      Object("CStreakAutoBanker", Property("Streak Mode", "STREAKMODE_ACCUMULATOR")) +
                      Object("CTelemetryEvent_Song_Unlocked", Property("songid", "42")) + "</Doc>");
    ASSERT_EQ(read.list.Count(), 3u);
    // The object had no properties in the XML, so this is the default mode. The next line reads
    // the mode by its enumeration name, from a property whose own name contains a space.
    EXPECT_EQ(read.As<CStreakBanker>(0)->m_eStreakMode, STREAKMODE_STANDARD);
    EXPECT_EQ(read.As<CStreakAutoBanker>(1)->m_eStreakMode, STREAKMODE_ACCUMULATOR);
    auto* unlocked = read.As<CTelemetryEvent_Song_Unlocked>(2);
    ASSERT_NE(unlocked, nullptr);
    Json::Value json;
    ASSERT_TRUE(PropertySerialiser::WriteJson(unlocked, nullptr, json, false));
    // The XML does not set the acquire type, and the untouched field is written by name too, as
    // "INVALID" rather than as a number or left out.
    EXPECT_EQ(json["CTelemetryEvent_Song_Unlocked"]["acquire_type"].asString(), "INVALID");
    unlocked->m_eAcquireType = 1;
    // The same json value is used again, so this write has to replace the earlier "INVALID" entry
    // under the class name.
    ASSERT_TRUE(PropertySerialiser::WriteJson(unlocked, nullptr, json, false));
    EXPECT_EQ(json["CTelemetryEvent_Song_Unlocked"]["acquire_type"].asString(), "QBTV_PURCHASE");
    EXPECT_EQ(json["CTelemetryEvent_Song_Unlocked"]["songid"].asUInt(), 42u);
}

}  // namespace

// Requirements subscribe themselves: one assigned over a subscribed one from
// an unsubscribed one was destroyed without taking its subscriptions off, and
// the next event called into the freed requirement.
static_assert(!std::is_copy_constructible_v<CRequirement_VantaButtonHit>);
// Checked when compiling, so no test has to run to notice a break. The types are listed one by one
// because a class can declare its own copy assignment even if its base forbids it.
static_assert(!std::is_copy_assignable_v<CRequirement_VantaButtonHit>);
static_assert(!std::is_copy_assignable_v<CRequirement_Score>);
static_assert(!std::is_copy_assignable_v<CRequirement_FinishPosition>);
static_assert(!std::is_copy_assignable_v<CRequirement_RivalFinishPosition>);
static_assert(!std::is_copy_assignable_v<CRequirement_Event>);
