// The event-log dispatcher: its definitions from the configuration section,
// the records it builds from telemetry values, the events it encodes, and
// its dispatch timing, suspension and batches.
#include "core/serial/property_serialiser.h"
#include "online/sdk/services/lk_service_records.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/directory/telemetry_enums.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The attributes go in verbatim, so callers write their own quotes. Nothing is escaped, and a
// markup character in a value would break the section. Without a body the item has neither sources
// nor searches.
std::string Item(const std::string& attributes, const std::string& body = "") {
    return "<TelemetryItem " + attributes + ">" + body + "</TelemetryItem>";
}
// A Session here is a source: its name selects the group that values are read from, and the
// Element entries inside choose which of them.
std::string Source(const char* group, const std::string& elements) {
    return std::string("<Session Name=\"") + group + "\">" + elements + "</Session>";
}
// Pairs a published value's name with the key it gets in the JSON record. An empty dispatch name
// still writes the attribute, which the EMPTYMAP case relies on.
std::string Map(const char* name, const char* dispatch) {
    return std::string("<Element Name=\"") + name + "\" DispatchName=\"" + dispatch + "\"/>";
}

// The writer ends its text with a newline, so every expected record below ends in \n. The return
// makes a std::string copy before the local buffer goes.
std::string Compact(const Json::Value& v) {
    CHeapString text;
    CJsonTextWriter w;
    w.Write(text, v);
    return text.c_str();
}

// Runs the dispatcher inside the registry and directory of the base fixture. Tests publish values,
// load a section and then look at records, queues or the countdown, without waiting on real time:
// Update is given the elapsed seconds.
class EventLogTest : public TelemetryTest {
protected:
    void SetUp() override {
        // A fatal assertion leaves only the function it stands in. Without this wrapper a failed
        // base setup would still run on to the registry call below.
        ASSERT_NO_FATAL_FAILURE(TelemetryTest::SetUp());
        log = new CEventLogDispatcher();
        // The call takes the address of an interface pointer, and the address of log has another
        // type that does not convert, hence the separate variable.
        IRegistered* r = log;
        ASSERT_EQ(registry->RegisterService(CEventLogDispatcher::kKey, &r), 1u);
    }
    // Hands the section to the dispatcher as its listener would.
    void Load(const std::string& section) {
        // The parser works in place: it writes terminators into the characters, and its nodes
        // point at them. The section is therefore copied into a member, which outlives the call
        // and leaves the caller's string untouched.
        text = section;
        doc.clear();
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
    }
    // The record the named definition gives now, as compact JSON.
    std::string Record(const char* name) {
        // The two failure texts keep an unknown name apart from a definition that found no values.
        // Neither can be mistaken for a record, which starts with a brace.
        EventLogDefinition d;
        if (!log->GetDefinition(name, d)) return "no definition";
        Json::Value v;
        if (!log->FillRecord(d, v)) return "nothing found";
        return Compact(v);
    }

    // Set in SetUp and not deleted by the fixture, since the pointer is handed to the registry
    // there.
    CEventLogDispatcher* log = nullptr;
    // Backs the nodes of doc, so it must not change while they are in use. Being declared first,
    // it is also destroyed after doc.
    std::string text;
    XmlDocument doc;
};

// Each item breaks or bends one rule: a repeated name, a missing name, no target at all, an id of
// zero, or a compression flag in different spellings.
TEST_F(EventLogTest, DefinitionsFollowTheSectionsRules) {
    Load("<EventLogDispatcher>" +
         Item("Name=\"DATASET_MAIN\" CorventId=\"3\"", Source("G1", Map("A", "a"))) +
         Item("Name=\"DATASET_MAIN\" CorventId=\"4\"", Source("G2", Map("A", "a"))) +
         Item("Name=\"DIAG\" OnlineDiagnosticsId=\"diag\" CorventCompression=\"true\"", Source("G1", Map("A", "a"))) +
         Item("Name=\"UPPER\" CorventId=\"5\" CorventCompression=\"TRUE\"") +
         Item("Name=\"YES\" CorventId=\"6\" CorventCompression=\"yes\"") +
         Item("Name=\"EMPTYMAP\" CorventId=\"7\"", Source("G1", Map("A", "")) + Source("G2", Map("B", "b"))) +
         Item("CorventId=\"8\"") + Item("Name=\"NOTARGET\"") +
         Item("Name=\"ZERO\" CorventId=\"0\"", Source("G1", Map("A", "a"))) +
         "<Settings MinimumInterval=\"30\" LocalDiagnosticsEndPoint=\"http://127.0.0.1:987/Home/Log\"/>"
         "</EventLogDispatcher>");
    // Nine items go in and six stay. The second DATASET_MAIN, the item without a name and NOTARGET
    // are left out; the first DATASET_MAIN keeps its id 3 and its group G1.
    EXPECT_EQ(log->GetDefinitionCount(), 6u);
    struct Case {
        const char* name;
        u32 id;
        bool compression;
        const char* diagnostics;
        size_t sources;
        const char* firstGroup;
    } cases[] = {
        {"DATASET_MAIN", 3, false, "", 1, "G1"},
        // Compression is read only with a CorventId.
        {"DIAG", 0, false, "diag", 1, "G1"},
        {"UPPER", 5, true, "", 0, nullptr},
        {"YES", 6, false, "", 0, nullptr},
        // The source whose only element has an empty dispatch name is gone.
        {"EMPTYMAP", 7, false, "", 1, "G2"},
        // Stored, but without sources: it never yields a record.
        {"ZERO", 0, false, "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLogDefinition d;
        ASSERT_TRUE(log->GetDefinition(c.name, d));
        EXPECT_EQ(d.m_uCorventId, c.id);
        EXPECT_EQ(d.m_bCompression, c.compression);
        EXPECT_STREQ(d.m_szOnlineDiagnosticsId.c_str(), c.diagnostics);
        ASSERT_EQ(d.m_sources.size(), c.sources);
        // Cases that expect no sources carry a null group, so element 0 is read only after the
        // size check above has shown that it exists.
        if (c.firstGroup) {
            EXPECT_STREQ(d.m_sources[0].m_szName.c_str(), c.firstGroup);
        }
    }
    EXPECT_FALSE(log->GetDefinition("NOTARGET", *std::make_unique<EventLogDefinition>()));
    EXPECT_EQ(log->GetMinimumInterval(), 30.0f);
    EXPECT_STREQ(log->GetLocalUploadUrl(), "http://127.0.0.1:987/Home/Log");

    // A new section replaces every definition; absent settings stay.
    Load("<eventlogdispatcher>" + Item("Name=\"OTHER\" CorventId=\"1\"") + "<Settings/></eventlogdispatcher>");
    // The root name is matched without regard to letter case, so the lower-case section counts as
    // the same one and its single item takes the place of the earlier six.
    EXPECT_EQ(log->GetDefinitionCount(), 1u);
    EXPECT_EQ(log->GetMinimumInterval(), 30.0f);
    EXPECT_STREQ(log->GetLocalUploadUrl(), "http://127.0.0.1:987/Home/Log");
    // Another section's name empties the table.
    Load("<Telemetry>" + Item("Name=\"OTHER\" CorventId=\"1\"") + "</Telemetry>");
    // The item inside is well formed, yet it is not read under a foreign root: the count falls to
    // 0 instead of staying at 1.
    EXPECT_EQ(log->GetDefinitionCount(), 0u);
}

// Of D0 to D69 the first 64 in document order stay, so D63 is the last one found. Names keep 63
// characters, and the 80-character one is looked up by that prefix.
TEST_F(EventLogTest, TheTableHoldsSixtyFourDefinitionsAndNamesAreCut) {
    std::string items;
    for (int i = 0; i < 70; ++i) items += Item("Name=\"D" + std::to_string(i) + "\" CorventId=\"1\"");
    const std::string longName(80, 'n');
    Load("<EventLogDispatcher>" + items + "</EventLogDispatcher>");
    EXPECT_EQ(log->GetDefinitionCount(), 64u);
    EventLogDefinition d;
    EXPECT_TRUE(log->GetDefinition("D63", d));
    EXPECT_FALSE(log->GetDefinition("D64", d));
    Load("<EventLogDispatcher>" + Item("Name=\"" + longName + "\" CorventId=\"1\"") + "</EventLogDispatcher>");
    ASSERT_TRUE(log->GetDefinition(longName.substr(0, 63).c_str(), d));
    EXPECT_EQ(d.m_szName.Length(), 63u);
}

// Publishes one value of each kind under one group and compares the whole record as text. The JSON
// object keeps its members sorted by key, so the expected text is alphabetical whatever the order
// of the mappings.
TEST_F(EventLogTest, RecordsHoldEveryValueTypeAsJson) {
    TelemetryValue<i32> score;
    TelemetryValue<u32> notes;
    TelemetryValue<i64> big;
    TelemetryValue<u64> ubig;
    TelemetryValue<f32> ratio;
    TelemetryValue<bool> won;
    TelemetryString<32> song;
    TelemetryCleverEnum mode(TelemetryEnums::kGameMode);
    TelemetryCleverEnum unnamed(TelemetryEnums::kGameMode);
    TelemetryArray<u32, 4> list;
    TelemetryArray<u32, 4> emptyList;
    score.Publish("TELEMETRY_SCORE", "SESSION_SONG", -5);
    notes.Publish("TELEMETRY_NOTES", "SESSION_SONG", 4000000000u);
    // This is -1099511627776, outside 32 bits, so a narrowing anywhere on the way would show.
    big.Publish("TELEMETRY_BIG", "SESSION_SONG", -(i64(1) << 40));
    // The largest 64-bit value, 18446744073709551615. Passing it through a signed type would turn
    // it into -1.
    ubig.Publish("TELEMETRY_UBIG", "SESSION_SONG", ~u64(0));
    ratio.Publish("TELEMETRY_RATIO", "SESSION_SONG", 0.1f);
    won.Publish("TELEMETRY_WON", "SESSION_SONG", true);
    // The tab and the quotes must come out escaped in the JSON text.
    song.Publish("TELEMETRY_SONG", "SESSION_SONG", CFixedString<32>("Tab\t\"q\""));
    mode.Publish("TELEMETRY_MODE", "SESSION_SONG", 2);
    // This value has no name in the enum, so its key is missing from the expected record, while 2
    // in the same enum gives QBTV.
    unnamed.Publish("TELEMETRY_UNNAMED", "SESSION_SONG", 6);
    // The arrays are registered without a value and filled by index afterwards. Setting 0 and 2
    // gives [7,0,9]: the gap reads as zero and the unused fourth slot is not written. The array
    // that is never set becomes null.
    list.Register("TELEMETRY_LIST", "SESSION_SONG");
    emptyList.Register("TELEMETRY_EMPTY", "SESSION_SONG");
    list.SetAt(0, 7);
    list.SetAt(2, 9);
    Load("<EventLogDispatcher>" +
         Item("Name=\"DATASET_SONG\" CorventId=\"7\"",
              Source("SESSION_SONG", Map("TELEMETRY_SCORE", "score") + Map("TELEMETRY_NOTES", "notes") +
                                         Map("TELEMETRY_BIG", "big") + Map("TELEMETRY_UBIG", "ubig") +
                                         Map("TELEMETRY_RATIO", "ratio") + Map("TELEMETRY_WON", "won") +
                                         Map("TELEMETRY_SONG", "song") + Map("TELEMETRY_MODE", "mode") +
                                         Map("TELEMETRY_UNNAMED", "unnamed") + Map("TELEMETRY_LIST", "list") +
                                         Map("TELEMETRY_EMPTY", "empty") + Map("TELEMETRY_MISSING", "missing")) +
                  Source("NO_SUCH_GROUP", Map("TELEMETRY_SCORE", "other"))) +
         Item("Name=\"DATASET_NONE\" CorventId=\"7\"", Source("NO_SUCH_GROUP", Map("TELEMETRY_SCORE", "s"))) +
         "</EventLogDispatcher>");
    // Three mappings leave no key behind: the enum value without a name, the element nobody
    // published, and the whole source whose group does not exist. The rest of the record is still
    // produced.
    EXPECT_EQ(Record("DATASET_SONG"),
              "{\"big\":-1099511627776,\"empty\":null,\"list\":[7,0,9],\"mode\":\"QBTV\",\"notes\":4000000000,"
              "\"ratio\":0.10000000149011612,\"score\":-5,\"song\":\"Tab\\t\\\"q\\\"\",\"ubig\":18446744073709551615,"
              "\"won\":true}\n");
    // The float is widened: the double is not 0.1 (the writer adds a 17th
    // digit where 16 would not read back as the same double).
    EventLogDefinition d;
    // Filled again into a JSON value, because the text alone does not show which double is stored.
    ASSERT_TRUE(log->GetDefinition("DATASET_SONG", d));
    Json::Value v;
    ASSERT_TRUE(log->FillRecord(d, v));
    EXPECT_EQ(v["ratio"].asDouble(), 0.100000001490116119384765625);
    EXPECT_NE(v["ratio"].asDouble(), 0.1);
    // A read clears the sink-5 mark; the value is written whether changed or not.
    EXPECT_FALSE(score.IsChanged(Telemetry::kSinkEventLog));
    // A definition with no value found gives no record, and for the same reason PostSession
    // refuses it below. Of the three posts only DATASET_SONG enters the queue.
    EXPECT_EQ(Record("DATASET_NONE"), "nothing found");
    EXPECT_TRUE(log->PostSession("DATASET_SONG"));
    EXPECT_FALSE(log->PostSession("DATASET_NONE"));
    EXPECT_FALSE(log->PostSession("DATASET_UNKNOWN"));
    EXPECT_EQ(log->GetQueueCount(), 1u);
}

// Groups A and C hold the searched text and B differs only in its first letter's case, so B must
// stay out. Each matching group becomes one object in the array named by the search's dispatch
// name.
TEST_F(EventLogTest, SearchesSelectGroupsByTheExactText) {
    TelemetryString<32> kindA, kindB, kindC;
    TelemetryValue<i32> valueA, valueB, valueC;
    kindA.Publish("TELEMETRY_KIND", "SESSION_A", CFixedString<32>("Guitar"));
    valueA.Publish("TELEMETRY_VALUE", "SESSION_A", 1);
    kindB.Publish("TELEMETRY_KIND", "SESSION_B", CFixedString<32>("guitar"));
    valueB.Publish("TELEMETRY_VALUE", "SESSION_B", 2);
    kindC.Publish("TELEMETRY_KIND", "SESSION_C", CFixedString<32>("Guitar"));
    valueC.Publish("TELEMETRY_VALUE", "SESSION_C", 3);
    const std::string search = "<SessionSearch ElementName=\"TELEMETRY_KIND\" ElementContents=\"Guitar\" "
                               "DispatchName=\"players\">" +
                               Map("TELEMETRY_VALUE", "v") + Map("TELEMETRY_KIND", "k") + "</SessionSearch>";
    Load("<EventLogDispatcher>" + Item("Name=\"DATASET_PLAYERS\" CorventId=\"2\"", search) +
         Item("Name=\"DATASET_NOMATCH\" CorventId=\"2\"",
              "<SessionSearch ElementName=\"TELEMETRY_KIND\" ElementContents=\"Drums\" DispatchName=\"p\">" +
                  Map("TELEMETRY_VALUE", "v") + "</SessionSearch>") +
         Item("Name=\"DATASET_HALF\" CorventId=\"2\"",
              "<SessionSearch ElementName=\"TELEMETRY_KIND\" DispatchName=\"p\">" + Map("TELEMETRY_VALUE", "v") +
                  "</SessionSearch>") +
         "</EventLogDispatcher>");
    const std::string record = Record("DATASET_PLAYERS");
    // The directory visits groups by their hashes; both orders are the
    // two matching groups only.
    EXPECT_TRUE(record == "{\"players\":[{\"k\":\"Guitar\",\"v\":1},{\"k\":\"Guitar\",\"v\":3}]}\n" ||
                record == "{\"players\":[{\"k\":\"Guitar\",\"v\":3},{\"k\":\"Guitar\",\"v\":1}]}\n")
        << record;
    // A search that matches no group adds no empty array; the record as a whole counts as not
    // found.
    EXPECT_EQ(Record("DATASET_NOMATCH"), "nothing found");
    // A search missing one of its three attributes is not kept.
    EventLogDefinition d;
    ASSERT_TRUE(log->GetDefinition("DATASET_HALF", d));
    EXPECT_TRUE(d.m_searches.empty());
}

// The return value of PostSession tells whether a record could be built, not whether it was
// queued. With 64 waiting, the next call still returns true and the count stays at 64.
TEST_F(EventLogTest, TheSixtyFifthPostIsAcceptedAndLost) {
    TelemetryValue<i32> v;
    v.Publish("TELEMETRY_V", "SESSION_S", 1);
    Load("<EventLogDispatcher>" + Item("Name=\"DATASET_S\" CorventId=\"1\"", Source("SESSION_S", Map("TELEMETRY_V", "v"))) +
         "</EventLogDispatcher>");
    for (u32 i = 0; i < 64; ++i) ASSERT_TRUE(log->PostSession("DATASET_S"));
    EXPECT_EQ(log->GetQueueCount(), 64u);
    EXPECT_TRUE(log->PostSession("DATASET_S"));
    EXPECT_EQ(log->GetQueueCount(), 64u);
    // Before any configuration nothing has a definition.
    Load("<EventLogDispatcher/>");
    EXPECT_FALSE(log->PostSession("DATASET_S"));
}

// The text is 7 characters plus the writer's newline, 8 bytes. The plain form also stores a
// terminating zero and so takes 9; the deflated form leaves it out and inflates to 8.
TEST(EventLogEncoding, PlainAndDeflatedEvents) {
    Json::Value a;
    a["a"] = 1;
    // The filler is not zero, so the terminator checked below must have been written by the
    // encoder.
    std::vector<u8> buffer(64, 0xEE);
    lkEventInfo entry;
    entry.m_data = buffer.data();
    u32 size = 0;
    ASSERT_TRUE(CEventLogDispatcher::EncodeEvent(7, false, a, 64, size, entry));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(entry.m_length, 9u);
    EXPECT_EQ(entry.m_category, 7u);
    EXPECT_FALSE(entry.m_blob);
    // Both strings are built with an explicit length; otherwise the comparison would stop before
    // the terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 9), std::string("{\"a\":1}\n\0", 9));

    ASSERT_TRUE(CEventLogDispatcher::EncodeEvent(7, true, a, 64, size, entry));
    EXPECT_TRUE(entry.m_blob);
    EXPECT_EQ(entry.m_length, size);
    std::vector<u8> inflated(64);
    // Passed in as the room available and handed back as the number of bytes inflated.
    uLongf out = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &out, buffer.data(), size), Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inflated.data()), out), "{\"a\":1}\n");
    EXPECT_EQ(buffer[0], 0x78) << "a zlib stream";

    // Nine bytes do not fit in eight; a stream that cannot end is refused.
    struct Case {
        bool compression;
        u32 capacity;
    } tooSmall[] = {{false, 8}, {true, 4}};
    for (const Case& c : tooSmall) {
        SCOPED_TRACE(c.compression);
        // The earlier successful calls left nonzero sizes in these variables, so the zeros show
        // that a refusal resets them. Capacity 9 right after is the exact fit for the plain form.
        ASSERT_FALSE(CEventLogDispatcher::EncodeEvent(9, c.compression, a, c.capacity, size, entry));
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(entry.m_length, 0u);
    }
    ASSERT_TRUE(CEventLogDispatcher::EncodeEvent(9, false, a, 9, size, entry));
}

// The countdown starts at 15 seconds, and 13 elapsed leave 2. A delay sets it to the larger of the
// two values: 60 replaces 2, but 5 does not replace 60.
TEST_F(EventLogTest, DelayOnlyLengthensTheCountdown) {
    EXPECT_EQ(log->GetCountdown(), 15.0f);
    log->Update(13.0f);
    EXPECT_EQ(log->GetCountdown(), 2.0f);
    log->DelayDispatch(60.0f);
    EXPECT_EQ(log->GetCountdown(), 60.0f);
    log->DelayDispatch(5.0f);
    EXPECT_EQ(log->GetCountdown(), 60.0f);
    // The send distributor's hold reaches the same countdown.
    log->HoldBackSends(70.0f);
    EXPECT_EQ(log->GetCountdown(), 70.0f);
}

// Two queues are involved: the dispatcher's own records from PostSession, and payloads waiting in
// the directory for sink 5. Both must be emptied while suspended, or they would pile up until
// sending resumes.
TEST_F(EventLogTest, SuspensionDropsQueuedRecordsAndSinkFivePayloads) {
    TelemetryValue<i32> v;
    v.Publish("TELEMETRY_V", "SESSION_S", 1);
    Load("<EventLogDispatcher>" + Item("Name=\"DATASET_S\" CorventId=\"1\"", Source("SESSION_S", Map("TELEMETRY_V", "v"))) +
         "</EventLogDispatcher>");
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"S\"><Element Name=\"E\">"
                                  "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>"));
    ASSERT_TRUE(log->PostSession("DATASET_S"));
    int deaths = 0;
    TelemetryItem item;
    TelemetryItem::Find(item, "E", "S");
    auto* p = new CCountedPayload(&deaths);
    TelemetryItem::Post(item, p);
    ASSERT_EQ(directory->GetQueueCount(), 1u);
    log->SetSuspended(true);
    // No time passes, so the countdown is nowhere near its end and the emptying cannot come from
    // an ordinary dispatch.
    log->Update(0.0f);
    EXPECT_EQ(log->GetQueueCount(), 0u);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    EXPECT_EQ(deaths, 1);
    // Afterwards records queue again.
    log->SetSuspended(false);
    ASSERT_TRUE(log->PostSession("DATASET_S"));
    log->Update(0.0f);
    EXPECT_EQ(log->GetQueueCount(), 1u) << "the countdown still runs";
}

// After 14 of the 15 seconds the record still waits; the last second triggers the dispatch.
// Offline it is consumed without an upload task, so it is not kept for a later attempt.
TEST_F(EventLogTest, OfflineADispatchConsumesEverythingAndSendsNothing) {
    TelemetryValue<i32> v;
    v.Publish("TELEMETRY_V", "SESSION_S", 1);
    Load("<EventLogDispatcher>" + Item("Name=\"DATASET_S\" CorventId=\"1\"", Source("SESSION_S", Map("TELEMETRY_V", "v"))) +
         "</EventLogDispatcher>");
    ASSERT_TRUE(log->PostSession("DATASET_S"));
    log->Update(14.0f);
    EXPECT_EQ(log->GetQueueCount(), 1u);
    log->Update(1.0f);
    EXPECT_EQ(log->GetQueueCount(), 0u);
    EXPECT_FALSE(log->HasUploadTask());
    // Not raised again while offline.
    EXPECT_LE(log->GetCountdown(), 0.0f);
}

// Only 2 of the 15 seconds pass in this test, so the dispatch can come only from the number of
// pending payloads: 999 are not enough, 1000 are.
TEST_F(EventLogTest, ThousandPendingPayloadsStartADispatchEarly) {
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"S\"><Element Name=\"E\">"
                                  "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>"));
    int deaths = 0;
    TelemetryItem item;
    TelemetryItem::Find(item, "E", "S");
    for (int i = 0; i < 999; ++i) {
        // A new object for each pass: Post takes over the payload and clears the pointer. The item
        // with its route is looked up once and serves every post.
        auto* p = new CCountedPayload(&deaths);
        TelemetryItem::Post(item, p);
    }
    log->Update(1.0f);
    EXPECT_EQ(directory->GetQueueCount(), 999u);
    auto* p = new CCountedPayload(&deaths);
    TelemetryItem::Post(item, p);
    log->Update(1.0f);
    // Collected and acknowledged: a payload without definition is never sent.
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    EXPECT_EQ(deaths, 1000);
}

// The session id has the usual UUID text layout, groups of 8, 4, 4, 4 and 12 with dashes between
// them. The multiplayer id is a separate value, cut to 13 characters, so the 16 letters end at M.
TEST_F(EventLogTest, TheMultiplayerSessionIdIsCutAndShared) {
    EXPECT_EQ(std::strlen(CEventLogDispatcher::GetSessionId()), 36u);
    // Copied so that it can be compared at the end: neither setting the multiplayer id nor
    // creating a second dispatcher may change it.
    const std::string id = CEventLogDispatcher::GetSessionId();
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-') << id;
    log->SetMultiplayerSessionId("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(log->GetMultiplayerSessionId(), "ABCDEFGHIJKLM");
    // Never given an id itself, yet it reports the same one, which shows that the value is shared
    // between instances.
    CEventLogDispatcher other;
    EXPECT_EQ(other.GetMultiplayerSessionId(), "ABCDEFGHIJKLM");
    EXPECT_STREQ(CEventLogDispatcher::GetSessionId(), id.c_str());
    // The shared value outlives this fixture, so it is cleared here to keep it from reaching later
    // tests in the same process.
    log->SetMultiplayerSessionId("");
}

}  // namespace
