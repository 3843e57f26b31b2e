// The matchmaking telemetry service in a real telemetry directory: the NAT
// type of a connection and the last reported player count as values of
// "Online Data", and the totem and sort-value records read back from the
// event log's sink.
#include "game/payload/track_payloads.h"
#include "telemetry/records/online_records.h"
#include "tests/mpsession/matchmaking_fixture.h"

#include <string>

using namespace mmtest;

namespace {

// Connection payloads whose "NATType" is of another kind.
class CTextNATType : public IObject {
    ENGINE_TYPE(CTextNATType)
public:
    CFixedString<16> m_szNATType;
};
class CWideNATType : public IObject {
    ENGINE_TYPE(CWideNATType)
public:
    // A 64-bit number and a float both convert to the published value, unlike the text of
    // CTextNATType, which leaves the last value standing.
    u64 m_uNATType = 0;
};
class CFloatNATType : public IObject {
    ENGINE_TYPE(CFloatNATType)
public:
    f32 m_fNATType = 0.0f;
};

// The three declare functions bind differently typed members to the same property name, "NATType".
// The service therefore meets a payload class it has no special knowledge of and can find the
// value only through that name.
void DeclareText(FieldList& l) { Attributes::Declare<CTextNATType>(l, "NATType", &CTextNATType::m_szNATType); }
void DeclareWide(FieldList& l) { Attributes::Declare<CWideNATType>(l, "NATType", &CWideNATType::m_uNATType); }
void DeclareFloat(FieldList& l) { Attributes::Declare<CFloatNATType>(l, "NATType", &CFloatNATType::m_fNATType); }

}  // namespace

// Registration hands each type its factory and its declare function; the latter is what puts
// "NATType" among the fields that can be looked up at run time.
ENGINE_REGISTER_TYPE(CTextNATType, nullptr, 0, &MakeInstance<CTextNATType>, &DeclareText);
ENGINE_REGISTER_TYPE(CWideNATType, nullptr, 0, &MakeInstance<CWideNATType>, &DeclareWide);
ENGINE_REGISTER_TYPE(CFloatNATType, nullptr, 0, &MakeInstance<CFloatNATType>, &DeclareFloat);

namespace {

class MatchMakingTelemetryBuilderTest : public MatchMakingTest {
protected:
    // The directory's value, or -1 when it holds none (its value read
    // answers "found" for any key of a group it has).
    i64 Value(const char* name) {
        if (!directory->GetProvider(name, "Online Data")) return -1;
        bool found = false;
        const u32 v = directory->GetValueUInt32(name, "Online Data", found);
        // Widening the u32 to i64 leaves -1 free as a marker: a published 0, such as the player
        // count after the start, stays distinct from no value at all.
        return found ? i64(v) : -1;
    }
    void Connect(IObject* payload) {
        // Posting alone would leave the event waiting, so the dispatch follows at once and the
        // caller can check the directory on its next line. A null payload is allowed and is one of
        // the cases below.
        Post("EVENT_CORVENT_CONNECTED", payload);
        EventManager::Instance().Dispatch();
    }
    void SongEnd() {
        // The payload is a local, so the dispatch has to run before this method returns, while the
        // posted pointer still refers to a live object.
        CEventDataSongEnd e;
        Post("EVENT_SONG_END", &e);
        EventManager::Instance().Dispatch();
    }
};

}  // namespace

// The two values start differently: the player count is present as 0 from the start, while the NAT
// type is absent until a first connection reports one.
TEST_F(MatchMakingTelemetryBuilderTest, TheStartPublishesNoPlayersAndTheConnectionsNATType) {
    EXPECT_EQ(Value("LastPlayerCountReported"), 0);
    EXPECT_EQ(Value("NATType"), -1) << "no connection yet";

    Connected(2);
    EXPECT_EQ(Value("NATType"), 2);
    EXPECT_EQ(builder->GetNATType(), 2u);

    CTextNATType text;
    text.m_szNATType.Assign("5");
    CEventDataSongEnd other;
    CWideNATType wide;
    wide.m_uNATType = 6;
    CFloatNATType real;
    real.m_fNATType = 7.0f;
    // The cases run in sequence against one builder, so each expected number depends on those
    // before it. The first three must keep the 2 set by Connected(2), the 64-bit payload replaces
    // it with 6, and 7.0f then gives 7. Moving a numeric case to the front would change what the
    // ignored payloads are expected to leave behind.
    const struct {
        const char* what;
        IObject* payload;
        i64 nat;
    } cases[] = {
        {"a payload without the property", &other, 2},
        {"a text under that name", &text, 2},
        {"no payload", nullptr, 2},
        {"a 64-bit number", &wide, 6},
        {"a float", &real, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Connect(c.payload);
        EXPECT_EQ(Value("NATType"), c.nat);
    }
    // An ordinary connection afterwards still replaces the value taken from the float payload.
    Connected(1);
    EXPECT_EQ(Value("NATType"), 1);
    EXPECT_TRUE(Records().empty()) << "a connection posts no record";
}

TEST_F(MatchMakingTelemetryBuilderTest, EverySongEndPostsTheTotemState) {
    SongEnd();
    std::vector<Json::Value> got = Records("CTotemStateMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["playerCount"].asUInt(), 0u) << "no multiplayer session";
    EXPECT_EQ(got[0]["playerLevel"].asUInt(), 0u) << "no statistics yet";
    EXPECT_EQ(got[0]["loasatarCount"].asUInt(), 0u);

    // A fatal assertion inside a helper only leaves that helper, so the wrapper is needed to stop
    // this test as well when the setup fails.
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    // Reading the records also uses them up. This discards whatever the setup posted, so the count
    // of 1 below belongs to the next song end alone.
    Records();
    SongEnd();
    got = Records("CTotemStateMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["playerLevel"].asUInt(), kSuperstarStatus);
    EXPECT_EQ(got[0]["loasatarCount"].asUInt(), 0u) << "no selector";

    // The expected 2 shows that the quota is picked by exact status: neither the 5 of the status
    // below nor the sum 7 is reported.
    Quotas().quotas = {{kSuperstarStatus - 1, 5}, {kSuperstarStatus, 2}};
    SongEnd();
    got = Records("CTotemStateMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["playerLevel"].asUInt(), kSuperstarStatus);
    EXPECT_EQ(got[0]["loasatarCount"].asUInt(), 2u);

    // A quota for the next higher status does not stand in either, so the count falls back to 0.
    Quotas().quotas = {{kSuperstarStatus + 1, 5}};
    SongEnd();
    got = Records("CTotemStateMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["loasatarCount"].asUInt(), 0u) << "no quota for exactly that status";
}

TEST_F(MatchMakingTelemetryBuilderTest, SortValueReportsKeepTheCountOnlyWhilePublished) {
    // These fractions are exact in binary floating point, which lets the values read back from
    // JSON be compared for equality without a tolerance.
    const f32 desired[4] = {0.25f, 1.0f, 2.0f, 3.0f};
    const f32 session[4] = {0.5f, 1.5f, 0.0f, -1.0f};
    const std::string longName(40, 'a');
    builder->ReportSortValues(desired, session, 3, longName.c_str());
    EXPECT_EQ(Value("LastPlayerCountReported"), 3);
    std::vector<Json::Value> got = Records("CMatchmakingSortValueMessage");
    ASSERT_EQ(got.size(), 1u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(got[0]["DesiredSortValues"][i].asFloat(), desired[i]);
        EXPECT_EQ(got[0]["SessionSortValues"][i].asFloat(), session[i]);
    }
    EXPECT_EQ(got[0]["PlayerCount"].asUInt(), 3u);
    // The name of 40 characters comes back cut to its first 31, with no error and the rest of the
    // record intact.
    EXPECT_EQ(got[0]["Algorithm"].asString(), longName.substr(0, 31));

    // A service not started yet posts the record and keeps no count.
    MatchMakingTelemetryMessageBuilder early;
    // The count 9 shows up in the record only: the directory still answers 3 from the started
    // builder. The null algorithm name is accepted and reads back as empty text.
    early.ReportSortValues(desired, session, 9, nullptr);
    EXPECT_FALSE(early.IsLastPlayerCountPublished());
    EXPECT_EQ(early.GetLastPlayerCount(), 0u);
    EXPECT_EQ(Value("LastPlayerCountReported"), 3);
    got = Records("CMatchmakingSortValueMessage");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["PlayerCount"].asUInt(), 9u);
    EXPECT_EQ(got[0]["Algorithm"].asString(), "");
}

TEST_F(MatchMakingTelemetryBuilderTest, TheShutdownWithdrawsBothValuesAndStopsListening) {
    Connected(2);
    ASSERT_EQ(Value("NATType"), 2);
    // After the shutdown both values are gone from the directory, not reset to 0, which is why
    // Value() has to give -1 for each.
    builder->Shutdown();
    EXPECT_EQ(Value("NATType"), -1);
    EXPECT_EQ(Value("LastPlayerCountReported"), -1);
    EXPECT_FALSE(builder->IsNATTypePublished());
    // Both kinds of event are sent again, because a listener left behind could either post a totem
    // record or publish the NAT type anew.
    SongEnd();
    Connected(3);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(Value("NATType"), -1);
    // Started again, it publishes again.
    builder->Initialise(nullptr);
    // A restart begins from the same state as the first start: the count is back at 0, and the NAT
    // type needs a new connection.
    EXPECT_EQ(Value("LastPlayerCountReported"), 0);
    Connected(3);
    EXPECT_EQ(Value("NATType"), 3);
}

TEST_F(MatchMakingTelemetryBuilderTest, TheRecordsDeclareTheirFieldsInOrder) {
    // Collects the names in declaration order. Comparing whole vectors means that a field added,
    // dropped, renamed or moved fails the test.
    auto names = [](const CTypeInfo& type) {
        std::vector<std::string> out;
        for (const CFieldDescriptor* f : type.Fields()) out.push_back(f->Name());
        return out;
    };
    EXPECT_EQ(names(CTotemStateMessage::s_TypeInfo),
              (std::vector<std::string>{"playerCount", "playerLevel", "loasatarCount"}));
    EXPECT_EQ(names(CMatchmakingFilterMessage::s_TypeInfo),
              (std::vector<std::string>{"SessionsFound", "SessionsRemoved", "SessionsDeprioritised"}));
    for (const char* type : {"CTotemStateMessage", "CMatchmakingFilterMessage"}) {
        // The record is created by its type name, as a reader would do it, and the caller owns the
        // result. The null check is fatal because the next line goes through the pointer.
        std::unique_ptr<IObject> made(TypeRegistry::Create(type));
        ASSERT_NE(made, nullptr) << type;
        EXPECT_EQ(made->GetTypeInfo()->Parent(), nullptr);
    }
}
