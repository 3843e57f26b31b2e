// JSON text of payloads and content data, and their attributes read from
// XML definitions.
#include "core/serial/property_serialiser.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives an object's JSON text. A failed write comes back as a marker string instead of an
// assertion, so a table case can expect failure with the same comparison as any other result.
std::string Json(const IObject& o) {
    Json::Value v;
    if (!PropertySerialiser::WriteJson(&o, nullptr, v, true)) return "<write failed>";
    CHeapString s;
    CJsonTextWriter w;
    // The expected texts are compared whole and end at the closing brace.
    w.noFinalNewline = true;
    w.Write(s, v);
    return s.c_str();
}

// Objects read from one document; the list owns them.
struct CDefinitions {
    // The parser takes a writable, zero-terminated buffer, so the text is copied into buf and
    // closed with a 0; the iterator range leaves out the string's own terminator.
    explicit CDefinitions(const std::string& text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        doc.parse<0>(buf.data());
        result = PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeAll, {});
    }
    // Deletes what was read even when result reports a failure, since a refused attribute still
    // leaves its object in the list.
    ~CDefinitions() {
        for (IObject* o : list) delete o;
    }
    // Null both for an empty list and for a last object of another type, so callers assert on the
    // pointer before using it.
    template <typename T>
    T* Last() {
        return list.IsEmpty() ? nullptr : dynamic_cast<T*>(list.Back());
    }
    // Declared before doc, so it is destroyed after it: the document is parsed from this storage.
    std::vector<char> buf;
    XmlDocument doc;
    ObjectList list;
    // 1 means the read succeeded. It is not a count of objects: the festival document below holds
    // two top-level classes and still expects 1.
    i32 result = 0;
};

// The body goes in unescaped, so it can be plain text or the markup that Values builds.
std::string One(const char* cls, const char* property, const std::string& body) {
    return std::string("<Doc><Class Type=\"") + cls + "\"><Property Name=\"" + property + "\">" + body +
           "</Property></Class></Doc>";
}

// Builds the body of an array property: Values(2, "5") gives "<Value>5</Value><Value>5</Value>".
std::string Values(u32 n, const char* text) {
    std::string out;
    for (u32 i = 0; i < n; ++i) out += std::string("<Value>") + text + "</Value>";
    return out;
}

TEST(PayloadJson, PayloadsWriteTheirDeclaredFieldsExactly) {
    CTelemetryEvent_RewardCache cache;
    CTelemetryEvent_RewardCache emptied;
    emptied.m_bCacheEmpty = true;
    emptied.m_szDescription = "Reward \"daily\" cache";
    CTelemetryEvent_FileDownloads download;
    // Longer than the field keeps: of these 2000 characters the expected text has the first 1023.
    download.m_szDescription = std::string(2000, 'd').c_str();
    CEventDataChannelChangeReason reason;
    reason.m_eChannelChangeReason = ECHANNELCHANGEREASON_SELECTION_IN_UI;
    CEventDataChannelChangeReason unknown;
    // Outside the table of reasons, whose values run from 0 to 11.
    unknown.m_eChannelChangeReason = EChannelChangeReason(40);
    CEventDataRivalsPlayer rival;
    // Above 4294967295, the largest 32-bit value; an ID cut to 32 bits would be written as
    // 705032704.
    rival.m_uRivalID = 5000000000ull;
    // Left as constructed: the expected 18446744073709551615 is an unsigned 64-bit value with
    // every bit set.
    CEventDataRivalsUIStatsReady stats;
    CEventDataGuitarPlayerStreak streak;
    // Set to a value that must not show up in the text, because this payload does not declare the
    // field.
    streak.m_uStreak = 30;

    // Holds pointers to the locals above, so those objects must outlive the loop.
    const std::pair<const IObject*, std::string> cases[] = {
        {&cache, R"({"CTelemetryEvent_RewardCache":{"cacheEmpty":false,"description":"Not Set"}})"},
        {&emptied, R"({"CTelemetryEvent_RewardCache":{"cacheEmpty":true,"description":"Reward \"daily\" cache"}})"},
        {&download, "{\"CTelemetryEvent_FileDownloads\":{\"description\":\"" + std::string(1023, 'd') + "\"}}"},
        {&reason, R"({"CEventDataChannelChangeReason":{"ChannelChangeReason":"Selection in UI"}})"},
        // A value with no name in the table has no JSON form.
        {&unknown, "<write failed>"},
        {&rival, R"({"CEventDataRivalsPlayer":{"rivalID":5000000000}})"},
        {&stats, R"({"CEventDataRivalsUIStatsReady":{"rivalID":18446744073709551615}})"},
        // Payloads that declare nothing write an empty member list.
        {&streak, R"({"CEventDataGuitarPlayerStreak":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first->GetTypeInfo()->Name());
        EXPECT_EQ(Json(*c.first), c.second);
    }
}

TEST(PayloadJson, PayloadAttributesReadFromDefinitions) {
    struct SCase {
        std::string xml;
        bool ok;
        std::string json;
    };
    // Names match by exact case: "quick channel change" is refused and the reason stays at "Not
    // set". The boolean is looser and takes "True". 4294967297 is 2^32 + 1, which would read back
    // as 1 if it passed through 32 bits.
    const SCase cases[] = {
        {One("CEventDataChannelChangeReason", "ChannelChangeReason", "Quick channel change"), true,
         R"({"CEventDataChannelChangeReason":{"ChannelChangeReason":"Quick channel change"}})"},
        {One("CEventDataChannelChangeReason", "ChannelChangeReason", "quick channel change"), false,
         R"({"CEventDataChannelChangeReason":{"ChannelChangeReason":"Not set"}})"},
        {One("CEventDataRivalsPlayer", "rivalID", "4294967297"), true,
         R"({"CEventDataRivalsPlayer":{"rivalID":4294967297}})"},
        {One("CEventDataRivalsUIStatsReady", "rivalID", "18"), true,
         R"({"CEventDataRivalsUIStatsReady":{"rivalID":18}})"},
        {One("CTelemetryEvent_RewardCache", "cacheEmpty", "True"), true,
         R"({"CTelemetryEvent_RewardCache":{"cacheEmpty":true,"description":"Not Set"}})"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.xml);
        CDefinitions d(c.xml);
        EXPECT_EQ(d.result == 1, c.ok);
        // Checked for refused cases too: the object is kept with its default, and its JSON is
        // compared either way.
        ASSERT_FALSE(d.list.IsEmpty());
        EXPECT_EQ(Json(*d.list.Back()), c.json);
    }
}

TEST(ContentAttributes, EnumerationTablesHoldTheirNamesInOrder) {
    struct SCase {
        const SEnumTable& table;
        u32 count;
        const char* first;
        i32 firstValue;
        const char* last;
        i32 lastValue;
    };
    const SCase cases[] = {
        {PayloadEnums::kDifficulty, 6, "Difficulty Not Set", -1, "Expert", 4},
        {PayloadEnums::kGameTypeId, 5, "EGAMETYPEID_NONE", -1, "EGAMETYPEID_MAX", 3},
        {PayloadEnums::kFestivalPresence, 2, "PRESENCE_FEST_SD", 0, "PRESENCE_FEST_RTB", 1},
        {PayloadEnums::kChannelChangeReason, 12, "Not set", 0, "Could not find requested channel", 11},
        {PayloadEnums::kAwardType, 30, "EAWARDTYPE_INVALID", -1, "EAWARDTYPE_MAX", 28},
        {PayloadEnums::kAchievementId, 51, "EACHIEVEMENTID_INVALID", -1, "EACHIEVEMENTID_1000NOTESTREAK", 49},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.first);
        // Must stop the test on a mismatch, because c.count indexes the table below and a shorter
        // table would be read past its end.
        ASSERT_EQ(c.table.count, c.count);
        EXPECT_STREQ(c.table.names[0].name, c.first);
        EXPECT_EQ(i32(c.table.names[0].value), c.firstValue);
        EXPECT_STREQ(c.table.names[c.count - 1].name, c.last);
        EXPECT_EQ(i32(c.table.names[c.count - 1].value), c.lastValue);
        // Each value is one more than the value before it, which ties the count to the two ends:
        // from -1 to 4 makes 6 names.
        for (u32 i = 1; i < c.count; ++i) EXPECT_EQ(i32(c.table.names[i].value), i32(c.table.names[i - 1].value) + 1);
    }
}

TEST(ContentAttributes, AwardDefinitionsReadByName) {
    struct SCase {
        const char* property;
        std::string body;
        bool ok;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        bool (*check)(const CAwardData&);
    };
    // Arrays and strings treat overflow differently. A 29th game type or a 7th track fails the
    // read, yet the first 28 or 6 values stay in the array. A string of 40 characters is cut to 31
    // and the read still succeeds. A refused name leaves the award type at its invalid default.
    const SCase cases[] = {
        {"AwardType", "EAWARD_FESTIVAL_COMPLETION", true,
         [](const CAwardData& a) { return a.m_eAwardType == EAWARD_FESTIVAL_COMPLETION && i32(a.m_eAwardType) == 10; }},
        {"AwardType", "eaward_festival_completion", false,
         [](const CAwardData& a) { return a.m_eAwardType == EAWARDTYPE_INVALID; }},
        {"AchievementId", "EACHIEVEMENTID_1000NOTESTREAK", true,
         [](const CAwardData& a) { return i32(a.m_eAchievementId) == 49; }},
        {"Difficulty", "Hard", true, [](const CAwardData& a) { return a.m_eDifficulty == EDIFFICULTY_HARD; }},
        {"GameType", Values(28, "EGAMETYPEID_QBTV"), true,
         [](const CAwardData& a) { return a.m_aGameType.Count() == 28 && a.m_aGameType[27] == EGAMETYPEID_QBTV; }},
        {"GameType", Values(29, "EGAMETYPEID_QBTV"), false,
         [](const CAwardData& a) { return a.m_aGameType.Count() == 28; }},
        {"TracksToComplete", Values(7, "5"), false,
         [](const CAwardData& a) { return a.m_aTracksToComplete.Count() == 6 && a.m_aTracksToComplete[5] == 5; }},
        {"Notification", Values(100, "STR_AWARD_DONE"), true,
         [](const CAwardData& a) {
             // The count is tested first, so a shorter list ends the check before index 99 is
             // touched.
             return a.m_aNotification.Count() == 100 && a.m_aNotification[99] == "STR_AWARD_DONE";
         }},
        {"RewardContextString", std::string(40, 'r'), true,
         [](const CAwardData& a) { return a.m_szRewardContextString.Length() == 31; }},
        {"TelemetrySessionIsGlobal", "true", true, [](const CAwardData& a) { return a.m_bTelemetrySessionIsGlobal; }},
        {"LowerBoundTest", "-12", true, [](const CAwardData& a) { return a.m_iLowerBoundTest == -12; }},
    };
    for (const SCase& c : cases) {
        // Cut to 60 characters, as the body with 100 notifications runs to 2900.
        SCOPED_TRACE(std::string(c.property) + " <- " + c.body.substr(0, 60));
        CDefinitions d(One("CAwardData", c.property, c.body));
        EXPECT_EQ(d.result == 1, c.ok);
        CAwardData* a = d.Last<CAwardData>();
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(c.check(*a));
    }
}

TEST(ContentAttributes, FestivalContentReadsAndWrites) {
    // The guide item is a class nested inside a property's Value, so this also covers objects
    // owned by another object's array.
    CDefinitions d(
        "<Doc><Class Type=\"CFestival\">"
        "<Property Name=\"Name\">Summer Stage</Property>"
        "<Property Name=\"Presence\">PRESENCE_FEST_RTB</Property>"
        "<Property Name=\"GuideOverviewContent\">"
        "<Value><Class Type=\"CFestivalGuideContentItem\"><Property Name=\"ContentName\">Intro</Property>"
        "<Property Name=\"UnlockedByDefault\">TRUE</Property></Class></Value>"
        "</Property></Class>"
        "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Set 1</Property>"
        "<Property Name=\"Tracks\"><Value>Opening</Value><Value>Closing</Value></Property></Class></Doc>");
    ASSERT_EQ(d.result, 1);
    CFestival* festival = nullptr;
    CLiveSetlist* setlist = nullptr;
    // Picked out by type, so the test does not depend on the order of the list.
    for (IObject* o : d.list) {
        if (auto* f = dynamic_cast<CFestival*>(o)) festival = f;
        if (auto* s = dynamic_cast<CLiveSetlist*>(o)) setlist = s;
    }
    ASSERT_NE(festival, nullptr);
    ASSERT_NE(setlist, nullptr);
    EXPECT_EQ(festival->m_ePresence, PRESENCE_FEST_RTB);
    ASSERT_EQ(festival->m_aGuideOverviewContent.Count(), 1u);
    EXPECT_STREQ(festival->m_aGuideOverviewContent[0]->m_szContentName.c_str(), "Intro");
    EXPECT_TRUE(festival->m_aGuideOverviewContent[0]->m_bUnlockedByDefault);
    EXPECT_EQ(Json(*setlist), R"({"CLiveSetlist":{"ID":"Set 1","Tracks":["Opening","Closing"]}})");

    // Without "Presence" a festival keeps 2, which has no name to write.
    CDefinitions bare("<Doc><Class Type=\"CFestival\"><Property Name=\"Name\">Bare</Property></Class></Doc>");
    ASSERT_EQ(bare.result, 1);
    auto* plain = bare.Last<CFestival>();
    ASSERT_NE(plain, nullptr);
    // Compared as a number, since the presence table names only 0 and 1.
    EXPECT_EQ(static_cast<i32>(plain->m_ePresence), 2);
    EXPECT_EQ(Json(*plain).find("PRESENCE_FEST"), std::string::npos) << Json(*plain);

    // Only fragments are searched for, so other fields of the act can change without touching this
    // test. StartTrack is not set here; -1 is its default.
    CAct act;
    act.m_szBand = "The Band";
    act.m_uStage = 2;
    const std::string json = Json(act);
    EXPECT_NE(json.find(R"("Band":"The Band")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("Stage":2)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("StartTrack":-1)"), std::string::npos) << json;
}

}  // namespace
