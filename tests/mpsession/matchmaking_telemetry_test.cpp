// The matchmaking attempt records: their registered fields and factories,
// their JSON forms with enumerations by name, reading them back from the
// property form, and posting through the application's route into a real
// telemetry directory.
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/service/service_registry.h"
#include "multiplayer/matchmaking/matchmaking_telemetry.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "online/clients/reward_requests.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/support/xml_text.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// WriteJson puts the fields under a member named after the class, and this unwraps that level so
// that tests can index fields directly. The check is an EXPECT because a fatal assertion cannot be
// used in a function that returns a value.
Json::Value Body(const IObject& o) {
    Json::Value v;
    EXPECT_TRUE(PropertySerialiser::WriteJson(&o, nullptr, v, true));
    return v[o.GetTypeInfo()->Name()];
}

std::vector<std::string> FieldNames(const CTypeInfo& type) {
    std::vector<std::string> out;
    for (const CFieldDescriptor* f : type.Fields()) out.push_back(f->Name());
    return out;
}

// The single numbers are all different (6, 8, 2, 3, 1207, 4, -7), so a record that copies one
// setting into another's field fails. The negative offset also shows that the sign is kept.
CSessionMatchMakingInfo Session() {
    CSessionMatchMakingInfo s(1, 0);
    // The bytes are read lowest first, giving 0x8807060504030201 in the join record. The last
    // byte, 0x88, sets the top bit, so the value fits only an unsigned 64-bit number.
    const u8 id[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    s.SetSessionId(lkSecurityId(id));
    s.SetGameType(6);
    s.SetMaxPlayers(8);
    s.SetName("Channel 12 session");
    s.SetGameMode(2);
    s.SetSubGameMode(3);
    s.SetChannel(1207);
    s.SetInstrument(4);
    s.SetTimeOffset(-7);
    for (u32 i = 0; i < 4; ++i) {
        s.SetFilter(i, i32(i) + 1);
        // Steps of a half (0, 0.5, 1, 1.5) are exact as floats, so the tests can compare them for
        // equality.
        s.SetSort(i, 0.5f * f32(i));
    }
    return s;
}

// Builds the smallest document the reader accepts here: a root holding one Class element whose
// Type names the record to create. The text is inserted as it stands, without escaping.
std::string Properties(const char* type, const std::string& properties) {
    return std::string("<Doc><Class Type=\"") + type + "\">" + properties + "</Class></Doc>";
}
// Since nothing is escaped, the text may itself be markup; array properties rely on this to pass
// their Value elements.
std::string Property(const char* name, const std::string& text) {
    return std::string("<Property Name=\"") + name + "\">" + text + "</Property>";
}

}  // namespace

TEST(MatchMakingTelemetryRecords, FieldsAreDeclaredInOrder) {
    // The order is compared as well as the names, so moving a field in the declaration fails here
    // even when each field still works on its own.
    EXPECT_EQ(FieldNames(CMatchMakingHostTelemetryMessage::s_TypeInfo),
              (std::vector<std::string>{"result", "GameType", "GameMode", "SubGameMode", "QBTVChannelID",
                                        "GameInstrument", "MaxNumPlayers", "ServerTimeOffset", "FilterParams",
                                        "SortParams", "SessionState", "SessionAction", "ErrorText"}));
    EXPECT_EQ(FieldNames(CMatchMakingJoinTelemetryMessage::s_TypeInfo),
              (std::vector<std::string>{"failedAttempts", "result", "sortValues", "matchMakingSessionId",
                                        "matchMakingSessionName"}));
    EXPECT_EQ(CMatchMakingHostTelemetryMessage::s_TypeInfo.Parent(), nullptr);
    EXPECT_EQ(CMatchMakingJoinTelemetryMessage::s_TypeInfo.Parent(), nullptr);
}

TEST(MatchMakingTelemetryRecords, FactoryRecordsReadAsCancelled) {
    std::unique_ptr<IObject> host(TypeRegistry::Create("CMatchMakingHostTelemetryMessage"));
    std::unique_ptr<IObject> join(TypeRegistry::Create("CMatchMakingJoinTelemetryMessage"));
    // Both pointers are dereferenced right below, so a type that cannot be created by name has to
    // end the test here.
    ASSERT_TRUE(host && join);
    const Json::Value h = Body(*host);
    // "UserCancelled" is number 2 among the host results and number 3 among the join results. The
    // expectation therefore holds only if the default constructors set it; a record that was
    // merely zeroed would read "HostingFailed" or "ConnectionAttemptFailed".
    EXPECT_EQ(h["result"].asString(), "UserCancelled");
    EXPECT_EQ(h["GameType"].asUInt(), 0u);
    EXPECT_EQ(h["SessionState"].asString(), "uninitialised");
    EXPECT_EQ(h["SessionAction"].asString(), "null");
    EXPECT_EQ(h["ErrorText"].asString(), "");
    // The arrays are written at their full length of 4 even though nothing was put in them.
    ASSERT_EQ(h["FilterParams"].size(), 4u);
    ASSERT_EQ(h["SortParams"].size(), 4u);
    EXPECT_EQ(h["SortParams"][3].asFloat(), 0.0f);
    const Json::Value j = Body(*join);
    EXPECT_EQ(j["result"].asString(), "UserCancelled");
    EXPECT_EQ(j["failedAttempts"].asUInt(), 0u);
    EXPECT_EQ(j["matchMakingSessionId"].asUInt64(), 0u);
    EXPECT_EQ(j["matchMakingSessionName"].asString(), "");
    ASSERT_EQ(j["sortValues"].size(), 4u);
}

TEST(MatchMakingTelemetryRecords, CancelledHostingIsReportedOffline) {
    // Only the state is passed: 1 reads as "offline", while the action and the error text left out
    // read as "null" and as empty text.
    const CMatchMakingHostTelemetryMessage m(MATCHMAKING_HOST_USER_CANCELLED, Session(), 1);
    const Json::Value h = Body(m);
    EXPECT_EQ(h["result"].asString(), "UserCancelled");
    EXPECT_EQ(h["SessionState"].asString(), "offline");
    EXPECT_EQ(h["SessionAction"].asString(), "null");
    EXPECT_EQ(h["GameType"].asUInt(), 6u);
    EXPECT_EQ(h["MaxNumPlayers"].asUInt(), 8u);
    EXPECT_EQ(h["GameMode"].asInt(), 2);
    EXPECT_EQ(h["SubGameMode"].asInt(), 3);
    EXPECT_EQ(h["QBTVChannelID"].asInt(), 1207);
    EXPECT_EQ(h["GameInstrument"].asInt(), 4);
    EXPECT_EQ(h["ServerTimeOffset"].asInt(), -7);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(h["FilterParams"][i].asInt(), i32(i) + 1);
        EXPECT_EQ(h["SortParams"][i].asFloat(), 0.5f * f32(i));
    }
    EXPECT_EQ(h["ErrorText"].asString(), "");
}

TEST(MatchMakingTelemetryRecords, SessionErrorsCarryActionAndCutText) {
    const std::string longText(300, 'e');
    // State 12 and action 2 are written by name, as "player ticking" and "join". Of the 300
    // characters of error text the first 255 are kept.
    const CMatchMakingHostTelemetryMessage m(MATCHMAKING_HOST_SESSION_ERROR, Session(), 12, 2, longText.c_str());
    const Json::Value h = Body(m);
    EXPECT_EQ(h["result"].asString(), "SessionError");
    EXPECT_EQ(h["SessionState"].asString(), "player ticking");
    EXPECT_EQ(h["SessionAction"].asString(), "join");
    EXPECT_EQ(h["ErrorText"].asString(), longText.substr(0, 255));
    // 23 and 10 are the last valid numbers of the state and action tables, which checks their
    // upper ends. A null error text is accepted and written as empty.
    const CMatchMakingHostTelemetryMessage none(MATCHMAKING_HOST_FAILED, Session(), 23, 10, nullptr);
    EXPECT_EQ(Body(none)["ErrorText"].asString(), "");
    EXPECT_EQ(Body(none)["SessionState"].asString(), "closed");
    EXPECT_EQ(Body(none)["SessionAction"].asString(), "change parameters");
}

TEST(MatchMakingTelemetryRecords, EveryStateAndActionHasItsName) {
    // The position of a name is its number in the record, so this list fixes the numbering as well
    // as the wording. A state inserted in the middle would shift each one after it and fail from
    // that point on.
    const char* const states[] = {"uninitialised",
                                  "offline",
                                  "create/publish",
                                  "creating/publishing",
                                  "arbitrate",
                                  "arbitrating",
                                  "join",
                                  "joining",
                                  "handshaking",
                                  "create player",
                                  "creating player",
                                  "gather waiting",
                                  "player ticking",
                                  "player ticking; republish",
                                  "player ticking; republishing",
                                  "player ticking; migrate peers",
                                  "player ticking; migrating peers",
                                  "player ticking; change parameters",
                                  "player ticking; changing parameters",
                                  "close",
                                  "closing",
                                  "delete/un-publish",
                                  "deleting/un-publishing",
                                  "closed"};
    const char* const actions[] = {"null",  "create/publish", "join",  "gather peers", "create player (self)", "tick",
                                   "delete", "close",         "republish", "migrate peers", "change parameters"};
    for (u32 s = 0; s < 24; ++s) {
        CMatchMakingHostTelemetryMessage m;
        m.m_sessionState = s;
        // There are 24 states but only 11 actions. From s = 11 on the action stays at 0 and is
        // expected to read "null", so one loop covers both tables without indexing past the
        // shorter one.
        m.m_sessionAction = s < 11 ? s : 0;
        EXPECT_EQ(Body(m)["SessionState"].asString(), states[s]) << s;
        EXPECT_EQ(Body(m)["SessionAction"].asString(), actions[s < 11 ? s : 0]) << s;
    }
    const char* const hostResults[] = {"HostingFailed", "SessionCreated", "UserCancelled", "SessionError"};
    const char* const joinResults[] = {"ConnectionAttemptFailed", "AllConnectionAttemptsFailed", "Connected",
                                       "UserCancelled"};
    for (u32 r = 0; r < 4; ++r) {
        CMatchMakingHostTelemetryMessage h;
        // The result is cast from the loop counter, which ties the enumerators' numeric values to
        // the order of the names above.
        h.m_result = EMatchMakingHostResult(r);
        EXPECT_EQ(Body(h)["result"].asString(), hostResults[r]);
        CMatchMakingJoinTelemetryMessage j;
        j.m_result = EMatchMakingJoinResult(r);
        EXPECT_EQ(Body(j)["result"].asString(), joinResults[r]);
    }
}

TEST(MatchMakingTelemetryRecords, ValuesOutsideTheirTablesReadAsZero) {
    CMatchMakingHostTelemetryMessage h;
    h.m_result = EMatchMakingHostResult(9);
    // 24 and 11 are the first numbers past their tables. Such a value is written as entry 0 of its
    // own table, so a result of 9 gives "HostingFailed" and not the constructor's default,
    // "UserCancelled".
    h.m_sessionState = 24;
    h.m_sessionAction = 11;
    const Json::Value v = Body(h);
    EXPECT_EQ(v["result"].asString(), "HostingFailed");
    EXPECT_EQ(v["SessionState"].asString(), "uninitialised");
    EXPECT_EQ(v["SessionAction"].asString(), "null");
    // Starts at a number other than 0 so that the 0 expected below must have been written by
    // GetValue.
    u32 read = 7;
    // The cast is unchecked and relies on SessionState being declared as an enumeration field; a
    // change of its field kind has to be carried over here.
    const auto* field = static_cast<const CEnumField*>(FindAttribute(&h.s_TypeInfo, HashName("SessionState")));
    ASSERT_NE(field, nullptr);
    // The reading succeeds and gives 0 although the member still holds 24: the range is applied
    // when the field is read, and a value out of range is not reported as a failure.
    EXPECT_TRUE(field->GetValue(&h, read));
    EXPECT_EQ(read, 0u);
    CMatchMakingJoinTelemetryMessage j;
    j.m_result = EMatchMakingJoinResult(4);
    EXPECT_EQ(Body(j)["result"].asString(), "ConnectionAttemptFailed");
}

TEST(MatchMakingTelemetryRecords, JoinMessagesWithAndWithoutASession) {
    const CSessionMatchMakingInfo session = Session();
    const CMatchMakingJoinTelemetryMessage joined(3, MATCHMAKING_JOIN_CONNECTED, &session);
    const Json::Value v = Body(joined);
    EXPECT_EQ(v["failedAttempts"].asUInt(), 3u);
    EXPECT_EQ(v["result"].asString(), "Connected");
    EXPECT_EQ(v["matchMakingSessionName"].asString(), "Channel 12 session");
    // The session's eight id bytes taken as one number with the first byte lowest: 0x01 ends up at
    // the bottom and 0x88 at the top.
    EXPECT_EQ(v["matchMakingSessionId"].asUInt64(), 0x8807060504030201ull);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(v["sortValues"][i].asFloat(), 0.5f * f32(i));
    // A name longer than the field keeps 63 characters.
    CSessionMatchMakingInfo named = session;
    const std::string longName(63, 'q');
    // The name passed in has 67 characters, 63 times 'q' plus "rest", so exactly the added part
    // must be missing from the record.
    named.SetName((longName + "rest").c_str());
    EXPECT_EQ(Body(CMatchMakingJoinTelemetryMessage(0, MATCHMAKING_JOIN_ATTEMPT_FAILED, &named))
                  ["matchMakingSessionName"].asString(),
              longName);

    // Without a session, the attempt count and the result are still recorded, and the fields a
    // session would fill stay at zero or empty.
    const CMatchMakingJoinTelemetryMessage none(5, MATCHMAKING_JOIN_ALL_ATTEMPTS_FAILED, nullptr);
    const Json::Value n = Body(none);
    EXPECT_EQ(n["failedAttempts"].asUInt(), 5u);
    EXPECT_EQ(n["result"].asString(), "AllConnectionAttemptsFailed");
    EXPECT_EQ(n["matchMakingSessionId"].asUInt64(), 0u);
    EXPECT_EQ(n["matchMakingSessionName"].asString(), "");
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(n["sortValues"][i].asFloat(), 0.0f);
}

TEST(MatchMakingTelemetryRecords, ReadBackByNameAndUnknownNamesRefused) {
    const CXmlText xml(Properties("CMatchMakingHostTelemetryMessage",
                                  Property("result", "SessionCreated") + Property("GameType", "11") +
                                      Property("SessionState", "player ticking; republishing") +
                                      Property("SessionAction", "migrate peers") +
                                      Property("FilterParams", "<Value>4</Value><Value>-3</Value>") +
                                      Property("ErrorText", "none")));
    ObjectList created;
    ASSERT_EQ(PropertySerialiser::ReadObject(created, xml.Root(), 1, SerialErrorFn()), 1);
    ASSERT_EQ(created.Count(), 1u);
    // The reader leaves a plain pointer in the list, and the test takes it over here so that the
    // object is deleted on every way out.
    std::unique_ptr<IObject> owned(created[0]);
    // Checks that the Type attribute of the document, and nothing the test passed in, decided
    // which class was created.
    auto* host = dynamic_cast<CMatchMakingHostTelemetryMessage*>(owned.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->m_result, MATCHMAKING_HOST_SESSION_CREATED);
    EXPECT_EQ(host->m_gameType, 11u);
    // The names are turned back into their places in the tables: "player ticking; republishing" is
    // state 14 and "migrate peers" is action 9, the same numbers that writing uses.
    EXPECT_EQ(host->m_sessionState, 14u);
    EXPECT_EQ(host->m_sessionAction, 9u);
    EXPECT_EQ(host->m_filterParams[0], 4);
    EXPECT_EQ(host->m_filterParams[1], -3);
    EXPECT_STREQ(host->m_errorText.c_str(), "none");

    // A name must match exactly. "connected" fails on its case, and "2" fails although it is the
    // number of the "Connected" result, so numbers are no substitute for names. A refused text
    // leaves the field at its default, UserCancelled.
    struct Case {
        const char* text;
        bool read;
        EMatchMakingJoinResult result;
    } cases[] = {{"Connected", true, MATCHMAKING_JOIN_CONNECTED},
                 {"connected", false, MATCHMAKING_JOIN_USER_CANCELLED},
                 {"2", false, MATCHMAKING_JOIN_USER_CANCELLED},
                 {"Joined", false, MATCHMAKING_JOIN_USER_CANCELLED}};
    for (const Case& c : cases) {
        const CXmlText doc(Properties("CMatchMakingJoinTelemetryMessage", Property("result", c.text)));
        CMatchMakingJoinTelemetryMessage join;
        std::vector<std::string> errors;
        // Gathers the messages in a list made anew for each case, so an error in one case cannot
        // be counted in the next.
        struct CErrors {
            std::vector<std::string>* out;
            i32 On(const char* message) {
                out->push_back(message);
                return 1;
            }
        } sink{&errors};
        // Reading starts at the root's first child, the Class element, because the object already
        // exists and only its properties are wanted. The call returns 1 for refused names too, so
        // the refusal can be seen only in the collected errors and the unchanged result.
        EXPECT_EQ(PropertySerialiser::ReadProperties(&join, doc.Root()->first_node(), 1, nullptr,
                                                     SerialErrorFn(&sink, &CErrors::On)),
                  1)
            << c.text;
        EXPECT_EQ(errors.empty(), c.read) << c.text;
        EXPECT_EQ(join.m_result, c.result) << c.text;
    }
}

// ---------------------------------------------------------------------------

namespace {
// Builds the whole route for each test: a directory made by the application's own start code, a
// configuration that sends both record classes to the event log, and the route that Post looks up.
class MatchMakingTelemetryPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance shared by all tests in the program, so it is
        // initialised only if no earlier test has done so.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        config = std::make_unique<CloudConfig>("MatchMakingCloudConfig");
        // The directory must exist before the configuration text is loaded, since its listener on
        // the "Telemetry" section is what the loading has to reach.
        directory = TelemetryStart::CreateDirectory(*registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        // Each record class is named with its own destination inside the session group, and the
        // dispatcher name has to fit the sink that Collected() reads.
        const std::string doc =
            "<CloudConfig><Telemetry><Session Name=\"CMatchMakingTelemetry\">"
            "<Element Name=\"CMatchMakingHostTelemetryMessage\"><Destination DispatcherName=\"EventLog\"/></Element>"
            "<Element Name=\"CMatchMakingJoinTelemetryMessage\"><Destination DispatcherName=\"EventLog\"/></Element>"
            "</Session></Telemetry></CloudConfig>";
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
    }
    void TearDown() override {
        // The route is global and outlives the fixture, so it is cleared first; otherwise a later
        // post would go towards a directory that is being taken down.
        RewardRequests::SetTelemetry(nullptr);
        // The listener is declared after the configuration and is therefore destroyed before it.
        // Removing it here keeps the configuration from holding a pointer to a dead object.
        config->RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
    // Reads the event log's sink as JSON. Unlike Body(), it keeps the level with the class name,
    // because the tests need it to tell which record came first.
    std::vector<Json::Value> Collected() {
        PodArray<IObject*> records;
        directory->Collect(Telemetry::kSinkEventLog, records);
        std::vector<Json::Value> out;
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            out.push_back(v);
        }
        // Acknowledging comes after the conversion to JSON, so the collected pointers are no
        // longer used from here on and the caller gets independent copies.
        directory->Acknowledge(Telemetry::kSinkEventLog);
        return out;
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    // A plain pointer the fixture does not delete. It is null until SetUp has created the
    // directory, and tests may use it only until TearDown shuts the registry down.
    TelemetryDirectory* directory = nullptr;
};
}  // namespace

TEST_F(MatchMakingTelemetryPostTest, RecordsReachTheSinksOfTheirClassInTheGroup) {
    const CSessionMatchMakingInfo session = Session();
    // The record is allocated in the call and the test keeps no pointer to it, so it can be
    // examined afterwards only through the sink.
    EXPECT_TRUE(MatchMakingTelemetry::Post(
        new CMatchMakingHostTelemetryMessage(MATCHMAKING_HOST_SESSION_CREATED, session, 12)));
    EXPECT_TRUE(MatchMakingTelemetry::Post(new CMatchMakingJoinTelemetryMessage(0, MATCHMAKING_JOIN_CONNECTED, &session)));
    const std::vector<Json::Value> got = Collected();
    // The size check is fatal because both entries are indexed below. Their order is the order of
    // posting, host before join.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["CMatchMakingHostTelemetryMessage"]["result"].asString(), "SessionCreated");
    EXPECT_EQ(got[0]["CMatchMakingHostTelemetryMessage"]["SessionState"].asString(), "player ticking");
    EXPECT_EQ(got[1]["CMatchMakingJoinTelemetryMessage"]["result"].asString(), "Connected");
    EXPECT_EQ(got[1]["CMatchMakingJoinTelemetryMessage"]["matchMakingSessionName"].asString(), "Channel 12 session");
}

TEST_F(MatchMakingTelemetryPostTest, WithoutARouteNothingIsQueued) {
    // Taking the route away makes Post answer false, even though the directory and its
    // configuration are still in place.
    RewardRequests::SetTelemetry(nullptr);
    EXPECT_FALSE(MatchMakingTelemetry::Post(new CMatchMakingJoinTelemetryMessage()));
    EXPECT_FALSE(MatchMakingTelemetry::Post(nullptr));
    // The route is back before the queue is examined, so the checks also cover a refused record
    // being held and delivered later.
    RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    EXPECT_TRUE(Collected().empty());
}
