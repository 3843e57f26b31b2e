// Rulesets read from their files: one per player slot by mode and role, own
// clones of the gamehaviours, standings with their telemetry value, and the
// one change a frame that EVENT_NEW_RULESET asks for.
#include "game/rules/rulesets.h"

#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/component/component_fields.h"
#include "game/component/gamehaviour.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "telemetry/sessions/payload_values.h"
#include "telemetry/sessions/session_context.h"
#include "tests/storage/asset_fixture.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// An update element that carries the name of the file it came from.
class CRulesetProbeUpdate final : public IGamehaviour_Update {
    ENGINE_TYPE(CRulesetProbeUpdate)
public:
    // Only the first character is set. That is enough for an element without a Name property to
    // read as an empty string.
    CRulesetProbeUpdate() { m_szName[0] = '\0'; }
    // The size is repeated as the template argument in DeclareProbeFields. The pointer to member
    // has the array length in its type, so changing one without the other does not compile.
    char m_szName[32];
};
// The property name given here is the one that Gamehaviour() writes into its XML. If the two drift
// apart, the probes keep an empty name and the comparisons with "A", "B" and "C" fail.
void DeclareProbeFields(FieldList& f) {
    f.PushBack(new ComponentFields::TCharArrayField<CRulesetProbeUpdate, 32>("Name", &CRulesetProbeUpdate::m_szName));
}
// Gamehaviour() names this class in a Type attribute, so the type has to be registered with its
// factory and fields before a ruleset file is read.
ENGINE_REGISTER_TYPE(CRulesetProbeUpdate, &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CRulesetProbeUpdate>,
                     &DeclareProbeFields);

// The session calls through the telemetry layer itself.
class CTelemetryHook final : public IRulesetTelemetry {
public:
    // Each call is counted before it is passed on, so a test can check the number of calls as well
    // as their effect on the providers. Opening and closing differ only in the first argument to
    // PostForUser, 0 here and 1 in CloseSession.
    void OpenSession(u32 user, const char* session) override {
        ++opened;
        TelemetrySession::PostForUser(0, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    void CloseSession(u32 user, const char* session) override {
        ++closed;
        TelemetrySession::PostForUser(1, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    // Builds a context from the same user, session and empty third string that OpenSession posts,
    // so the id returned is the one under which that session's values are found. The id is copied
    // into a fixed string before the context is released. If no context comes back, the result is
    // an empty id.
    CFixedString<85> GetContextId(u32 user, const char* session) override {
        TelemetrySessionContext* c = nullptr;
        TelemetrySessionContext::CreateWithId(c, user, CFixedString<64>(session), CFixedString<64>(""));
        CFixedString<85> id(c ? TelemetrySessionContext::GetId(c) : "");
        TelemetrySessionContext::Release(c);
        return id;
    }
    // The fixture holds the hook by value and each test gets a new fixture, so both counts start
    // at zero in every test.
    int opened = 0, closed = 0;
};

// Builds a gamehaviour with one state, "Playing", whose single update is a probe named after the
// argument. That name survives loading and cloning, so ProbeOf() can tell which file a gamehaviour
// came from.
std::string Gamehaviour(const std::string& name) {
    return "<G><Class Type=\"CGamehaviour\"><Property Name=\"StateContainer\"><Class "
           "Type=\"CGamehaviour_StateContainer\"><Property Name=\"States\"><Value><Class "
           "Type=\"CGamehaviour_State\"><Property Name=\"StateName\">Playing</Property><Property "
           "Name=\"UpdateContainer\"><Class Type=\"CGamehaviour_UpdateContainer\"><Property "
           "Name=\"Updates\"><Value><Class Type=\"CRulesetProbeUpdate\"><Property Name=\"Name\">" +
           name +
           "</Property></Class></Value></Property></Class></Property></Class></Value></Property></Class></Property></"
           "Class></G>";
}
// The Type property is "Logic" for scoring entries as well. These tests tell entries apart by Id
// and by the probe name in the file at XmlPath.
std::string Entry(const std::string& id, const std::string& path) {
    return "<Value><Class Type=\"CRulesetGamehaviour\"><Property Name=\"Id\">" + id +
           "</Property><Property Name=\"Type\">Logic</Property><Property Name=\"XmlPath\">" + path +
           "</Property></Class></Value>";
}
// Entries are written in the order given. The order matters when ids repeat, because the later
// entry is the one a ruleset gets. An empty list still gives a well-formed repository, which
// serves elsewhere as a file of the wrong class.
std::string Repository(const std::vector<std::string>& entries) {
    std::string s = "<R><Class Type=\"CRulesetGamehaviourRepository\"><Property Name=\"RulesetGamehaviours\">";
    for (const std::string& e : entries) s += e;
    return s + "</Property></Class></R>";
}
// Both gamehaviour ids may be empty when a test looks only at names. The standing type decides
// whether the ruleset's standings are sorted by score or by stars.
std::string Ruleset(const std::string& name, const std::string& logic, const std::string& scoring,
                    const std::string& standing = "ERULESETSTANDINGTYPE_SCORE") {
    return "<S><Class Type=\"CRuleset\"><Property Name=\"RulesetName\">" + name +
           "</Property><Property Name=\"LogicGamehaviour\">" + logic +
           "</Property><Property Name=\"ScoringGamehaviour\">" + scoring +
           "</Property><Property Name=\"StandingType\"><Class Type=\"CRulesetStandings\"><Property "
           "Name=\"RulesetStandingType\">" +
           standing + "</Property></Class></Property></Class></S>";
}
std::string Definitions(const std::vector<std::string>& files) {
    std::string s = "<D><Class Type=\"CRulesetDefinitions\"><Property Name=\"Files\">";
    for (const std::string& f : files) s += "<Value>" + f + "</Value>";
    return s + "</Property></Class></D>";
}

// The names of the first state's updates of a gamehaviour.
std::vector<std::string> UpdateClasses(const CGamehaviour* g) {
    std::vector<std::string> out;
    if (!g || !g->m_pStates || !g->m_pStates->m_states[0] || !g->m_pStates->m_states[0]->m_pUpdates) return out;
    const auto& list = g->m_pStates->m_states[0]->m_pUpdates->m_updates;
    for (u32 i = 0; i < list.m_uCount; ++i) {
        // An update of another class is listed under its type name, so a failed comparison shows
        // what was found in place of the probe.
        const auto* probe = dynamic_cast<const CRulesetProbeUpdate*>(list[i]);
        out.push_back(probe ? probe->m_szName : list[i]->GetTypeInfo()->Name());
    }
    return out;
}
std::string ProbeOf(const CGamehaviour* g) {
    const std::vector<std::string> u = UpdateClasses(g);
    return u.empty() ? "<none>" : u[0];
}

// Sets up the services that a CRulesetGameponent needs but does not start one. Tests write their
// files, add players and then call Start(), since files, players and the touch setting are read
// during Initialise.
class RulesetsTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a process-wide instance that TearDown below does not shut down, so
        // a later test may find it already running.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_registry = std::make_unique<ServiceRegistry>();
        m_config = std::make_unique<CloudConfig>("TestCloudConfig");
        m_directory = TelemetryStart::CreateDirectory(*m_registry, *m_config, m_listener);
        ASSERT_NE(m_directory, nullptr);
        TelemetryPayloadValues::Install();
        // The hook has to be in place before Start(), because Initialise already opens sessions
        // for the occupied slots and the tests count those calls.
        IRulesetTelemetry::Install(&m_telemetry);
        m_data = std::make_unique<CGameData>();
        CGamePlayers::Create();
    }
    void TearDown() override {
        // The gameponent goes first, while the players, the game data and the telemetry hook it
        // was started with still exist.
        m_gameponent.reset();
        CGamePlayers::Destroy();
        m_data.reset();
        IRulesetTelemetry::Install(nullptr);
        // m_listener is declared after m_config and so is destroyed before it. Removing it here
        // keeps the config from holding a listener that is already gone.
        m_config->RemoveListener(&m_listener, "Telemetry");
        m_registry->Shutdown();
        m_registry.reset();
        AssetTest::TearDown();
    }
    // Copies exactly the characters of the text. No terminating null ends up in the file.
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The usual small set: two rulesets over probe gamehaviours.
    void WriteSmallSet() {
        // The files are written under lower-case names while the repository and definitions list
        // them in mixed case, as in "Rulesets/Gamehaviours/A.xml". The tests therefore also rely
        // on paths being found regardless of case.
        Write("rulesets/gamehaviours/a.xml", Gamehaviour("A"));
        Write("rulesets/gamehaviours/b.xml", Gamehaviour("B"));
        Write("rulesets/gamehaviours/c.xml", Gamehaviour("C"));
        // The entries are 0 "Logic" to A, 1 "Score" to C, 2 "logic" to C and 3 "Logic" to B. A
        // ruleset asking for "Logic" gets B, because entry 3 comes after entry 0, and one asking
        // for "logic" gets C.
        Write("rulesets/rulesetgamehaviourrepository.xml",
              Repository({Entry("Logic", "Rulesets/Gamehaviours/A.xml"), Entry("Score", "Rulesets/Gamehaviours/C.xml"),
                          Entry("logic", "Rulesets/Gamehaviours/C.xml"),
                          Entry("Logic", "Rulesets/Gamehaviours/B.xml")}));
        // The name is in mixed case on purpose. The slot asks for the upper-case form and must
        // still find it.
        Write("rulesets/guitar.xml", Ruleset("Str_Divuderovoz_Ruleset", "Logic", "Score"));
        Write("rulesets/singing.xml", Ruleset("STR_DIVUDEROVOZ_SINGING_RULESET", "logic", "Score", "ERULESETSTANDINGTYPE_STARS"));
        // No repository entry has the id "Nothing", so this ruleset resolves its scoring but has
        // no logic gamehaviour.
        Write("rulesets/remote.xml", Ruleset("STR_REMOTE_DIVUDEROVOZ_RULESET", "Nothing", "Score"));
        Write("rulesets/rulesetdefinitions.xml",
              Definitions({"Rulesets/Guitar.xml", "Rulesets/Singing.xml", "Rulesets/Remote.xml"}));
    }
    // Replaces any gameponent from an earlier call, so references from that call are no longer
    // valid. Initialise must return 0 even when there are no ruleset files, as
    // MissingOrForeignFilesLeaveWhatTheyWouldHaveGiven starts that way.
    CRulesetGameponent& Start(bool live = false) {
        m_gameponent = std::make_unique<CRulesetGameponent>(live);
        EXPECT_EQ(m_gameponent->Initialise(nullptr), 0u);
        return *m_gameponent;
    }
    static std::string Name(const Pointer<CRuleset>& r) { return r ? r->m_szRulesetName : "<empty>"; }
    // Only posts the request. The gameponent learns of it when the test calls Dispatch() and acts
    // on it in its next Update(), so several posts before one Dispatch() compete within the same
    // frame.
    void PostNewRuleset(i32 player, const char* name) {
        CEventDataRulesetChanged e;
        e.m_iPlayerIndex = player;
        e.m_szRuleset.Assign(name);
        EventManager::Instance().Post(CEventName(RulesetNames::kNewRuleset), SEventArg::Payload(&e));
    }

    std::unique_ptr<ServiceRegistry> m_registry;
    std::unique_ptr<CloudConfig> m_config;
    CTelemetryConfigListener m_listener;
    // Points at the directory returned by CreateDirectory. The fixture does not delete it.
    TelemetryDirectory* m_directory = nullptr;
    CTelemetryHook m_telemetry;
    std::unique_ptr<CGameData> m_data;
    std::unique_ptr<CRulesetGameponent> m_gameponent;
};

TEST_F(RulesetsTest, EachSlotGetsTheRulesetOfItsModeAndRole) {
    // Guitar rulesets of every kind, and the singing one.
    std::vector<std::string> files;
    for (const char* n : {"STR_DIVUDEROVOZ_RULESET", "STR_DIVUDEROVOZ_RULESET_TOUCH", "STR_DIVUDEROVOZLIVE_RULESET",
                          "STR_DIVUDEROVOZLIVE_RULESET_TOUCH", "STR_DIVUDEROVOZ_SINGING_RULESET"}) {
        std::string file = std::string(n) + ".xml";
        for (char& c : file) c = char(std::tolower(c));
        // The names alone decide which slot gets which ruleset, so the gamehaviour ids stay empty
        // and no repository is written.
        Write("rulesets/" + file, Ruleset(n, "", ""));
        files.push_back("Rulesets/" + file);
    }
    Write("rulesets/rulesetdefinitions.xml", Definitions(files));
    struct {
        // These are the inputs of one case: live goes to the gameponent's constructor, touch to
        // the game data, and vocalInSlot1 picks the role of the second player. The names are the
        // rulesets expected in slots 0 to 2. In the first case the singing ruleset in slot 1 has
        // no touch variant, although touch is on. Slot 2 has no player and gets the guitar ruleset
        // of the mode.
        bool live, touch;
        bool vocalInSlot1;
        const char* names[3];
    } cases[] = {
        {false, true, true, {"STR_DIVUDEROVOZ_RULESET_TOUCH", "STR_DIVUDEROVOZ_SINGING_RULESET", "STR_DIVUDEROVOZ_RULESET_TOUCH"}},
        {false, false, false, {"STR_DIVUDEROVOZ_RULESET", "STR_DIVUDEROVOZ_RULESET", "STR_DIVUDEROVOZ_RULESET"}},
        {true, false, true, {"STR_DIVUDEROVOZLIVE_RULESET", "STR_DIVUDEROVOZ_SINGING_RULESET", "STR_DIVUDEROVOZLIVE_RULESET"}},
        {true, true, false, {"STR_DIVUDEROVOZLIVE_RULESET_TOUCH", "STR_DIVUDEROVOZLIVE_RULESET_TOUCH", "STR_DIVUDEROVOZLIVE_RULESET_TOUCH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "live " << c.live << " touch " << c.touch << " vocal " << c.vocalInSlot1);
        // The player list is shared by all cases of the loop, so the players of the previous case
        // have to go first.
        CGamePlayers::Get()->RemoveAllPlayers();
        CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
        CGamePlayers::Get()->AddPlayer(1, 1u << (c.vocalInSlot1 ? kRoleVocals : kRoleGuitar), 11);
        // The setting must be made before Start(), because the rulesets are chosen during
        // Initialise.
        m_data->SetTouchGuitar(c.touch);
        CRulesetGameponent& g = Start(c.live);
        ASSERT_EQ(g.GetHeldCount(), 3u);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(Name(g.GetHeld(i)), c.names[i]) << "slot " << i;
            // The output refers to the same object the gameponent holds, not to a copy. After the
            // start each slot counts as changed, so a consumer picks up all three.
            EXPECT_EQ(g.GetOutput().m_apRulesets[i].Get(), g.GetHeld(i).Get());
            EXPECT_EQ(g.GetOutput().m_abChanged[i], 1);
        }
        // The empty slot 2 has a ruleset but no standings session.
        EXPECT_TRUE(g.GetHeld(0)->m_pStandings->IsOpen());
        EXPECT_EQ(g.GetHeld(0)->m_uUserId, 10u);
        EXPECT_FALSE(g.GetHeld(2)->m_pStandings->IsOpen());
        // Ends this gameponent before the next case changes the players and the touch setting.
        m_gameponent.reset();
    }
    m_data->SetTouchGuitar(false);
}

TEST_F(RulesetsTest, IdsMatchExactlyWithTheLastEntryWinningAndNamesIgnoreCase) {
    WriteSmallSet();
    CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
    CGamePlayers::Get()->AddPlayer(1, 1u << kRoleVocals, 11);
    CRulesetGameponent& g = Start();
    const CRulesetGamehaviourRepository* repo = g.GetRepository();
    ASSERT_NE(repo, nullptr);
    // Entries with equal ids are not merged. All four stay in the list, and the choice between
    // them is made on lookup.
    ASSERT_EQ(repo->m_aGamehaviours.Count(), 4u);
    EXPECT_EQ(ProbeOf(repo->m_aGamehaviours[0]->m_pGamehaviour), "A") << "every entry loads its file";

    // "Str_Divuderovoz_Ruleset" answers the upper-case name.
    const Pointer<CRuleset>& guitar = g.GetHeld(0);
    ASSERT_TRUE(guitar);
    EXPECT_EQ(ProbeOf(guitar->m_pLogic), "B") << "of two entries \"Logic\" the later";
    EXPECT_EQ(ProbeOf(guitar->m_pScoring), "C");
    const Pointer<CRuleset>& singing = g.GetHeld(1);
    ASSERT_TRUE(singing);
    EXPECT_EQ(ProbeOf(singing->m_pLogic), "C") << "\"logic\" is its own id";

    // Each ruleset holds clones of its own.
    ASSERT_TRUE(g.GetHeld(2));
    // Slots 0 and 2 hold the same guitar ruleset, so equal pointers here would mean that two slots
    // share running state. Entry 3 is the "Logic" entry that the clones were made from, and it
    // must stay apart from them too. The comparison of m_pStates shows that the clone goes deeper
    // than the outer object.
    EXPECT_NE(g.GetHeld(0)->m_pLogic, g.GetHeld(2)->m_pLogic);
    EXPECT_NE(g.GetHeld(0)->m_pLogic, repo->m_aGamehaviours[3]->m_pGamehaviour);
    EXPECT_NE(g.GetHeld(0)->m_pLogic->m_pStates, g.GetHeld(2)->m_pLogic->m_pStates);

    // A gamehaviour id that matches nothing keeps what was held.
    Pointer<CRuleset> remote = g.GetDefinitions()->FindRuleset("str_remote_divuderovoz_ruleset");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->m_pLogic, nullptr);
    remote->ResolveGamehaviours(repo, nullptr);
    EXPECT_EQ(remote->m_pLogic, nullptr);
    EXPECT_EQ(ProbeOf(remote->m_pScoring), "C");
    EXPECT_FALSE(g.GetDefinitions()->FindRuleset("STR_UNKNOWN_RULESET"));
}

TEST_F(RulesetsTest, OnlyTheFirstChangeOfAFrameIsApplied) {
    WriteSmallSet();
    CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
    CGamePlayers::Get()->AddPlayer(1, 1u << kRoleGuitar, 11);
    CRulesetGameponent& g = Start();
    CRulesetGameponentData consumer;
    consumer.CopyFrom(g.GetOutput());
    // Clears the flag as a consumer would after handling the change. A 1 seen after the next
    // CopyFrom can then only come from the replacement below.
    consumer.m_abChanged[1] = 0;
    // Kept only to compare addresses. The slot lets go of this ruleset in the Update() below, so
    // it must not be dereferenced afterwards.
    CRuleset* before = g.GetHeld(1).Get();

    // Both requests name slot 1 before a single Dispatch(). The first must win, so the slot ends
    // up with the remote ruleset and not the singing one.
    PostNewRuleset(1, "STR_REMOTE_DIVUDEROVOZ_RULESET");
    PostNewRuleset(1, "STR_DIVUDEROVOZ_SINGING_RULESET");
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(g.HasPendingChange());
    g.Update(1.0f / 64.0f);
    EXPECT_EQ(Name(g.GetHeld(1)), "STR_REMOTE_DIVUDEROVOZ_RULESET");
    // The new ruleset takes over the user of the slot, 11, and opens a standings session of its
    // own.
    EXPECT_EQ(g.GetHeld(1)->m_uUserId, 11u);
    EXPECT_TRUE(g.GetHeld(1)->m_pStandings->IsOpen());
    EXPECT_NE(g.GetHeld(1).Get(), before);
    consumer.CopyFrom(g.GetOutput());
    EXPECT_EQ(consumer.m_abChanged[1], 1) << "the consumer sees the replaced slot";
    EXPECT_EQ(consumer.m_apRulesets[1].Get(), g.GetHeld(1).Get());

    // The second request was dropped, not kept for the next frame.
    EXPECT_FALSE(g.HasPendingChange());
    g.Update(1.0f / 64.0f);
    EXPECT_EQ(Name(g.GetHeld(1)), "STR_REMOTE_DIVUDEROVOZ_RULESET");

    // Requests that name no slot or no ruleset are ignored.
    PostNewRuleset(3, "STR_DIVUDEROVOZ_SINGING_RULESET");
    PostNewRuleset(-1, "STR_DIVUDEROVOZ_SINGING_RULESET");
    PostNewRuleset(0, "");
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(g.HasPendingChange());

    // An unknown ruleset ends the old session and keeps the old ruleset.
    const int closed = m_telemetry.closed;
    // The request is accepted although the name is unknown, because the name is looked up only in
    // Update(). By then the old session has been ended, which is why slot 0 keeps its ruleset but
    // has closed standings.
    PostNewRuleset(0, "STR_NO_SUCH_RULESET");
    EventManager::Instance().Dispatch();
    g.Update(1.0f / 64.0f);
    EXPECT_EQ(Name(g.GetHeld(0)), "Str_Divuderovoz_Ruleset");
    EXPECT_FALSE(g.GetHeld(0)->m_pStandings->IsOpen());
    EXPECT_EQ(m_telemetry.closed, closed + 1);

    g.Shutdown();
    PostNewRuleset(1, "STR_DIVUDEROVOZ_SINGING_RULESET");
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(g.HasPendingChange()) << "no longer subscribed";
}

TEST_F(RulesetsTest, StandingsSortTheSessionsPlayersAndPublishSlotZeros) {
    WriteSmallSet();
    CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
    CGamePlayers::Get()->AddPlayer(1, 1u << kRoleVocals, 11);
    CRulesetGameponent& g = Start();
    SRulesetPlayerEntryList session;
    session.m_uCount = 3;
    // Each row is index, user id, score and stars. The two orders differ: by score the users come
    // as 11, 12, 10 and by stars as 12, 10, 11. A ruleset sorting by the wrong value is therefore
    // noticed.
    const u32 rows[3][4] = {{0, 10, 500, 4}, {1, 11, 900, 2}, {2, 12, 700, 5}};
    for (u32 i = 0; i < 3; ++i) {
        session.m_aEntries[i].m_iIndex = i32(rows[i][0]);
        session.m_aEntries[i].m_userId.m_uId = rows[i][1];
        session.m_aEntries[i].SetScore(rows[i][2]);
        session.m_aEntries[i].SetStars(rows[i][3]);
    }
    // The source takes a pointer to the list, so the list has to outlive the updates that read it.
    // Setting the pointer is not enough: while m_uFilled is 0 the standings stay empty.
    g.GetSessionSource().m_pList = &session;
    g.Update(1.0f / 64.0f);
    // Not filled yet: nothing is copied.
    EXPECT_EQ(g.GetHeld(0)->m_pStandings->GetList().m_uCount, 0u);
    g.GetSessionSource().m_uFilled = 1;
    g.Update(1.0f / 64.0f);
    const SRulesetPlayerEntryList& byScore = g.GetHeld(0)->m_pStandings->GetList();
    ASSERT_EQ(byScore.m_uCount, 3u);
    EXPECT_EQ(byScore.m_aEntries[0].Score(), 900u);
    EXPECT_EQ(byScore.m_aEntries[1].Score(), 700u);
    EXPECT_EQ(byScore.m_aEntries[2].Score(), 500u);
    // Slot 1 has a vocal player and thus the singing ruleset, whose file asks for
    // ERULESETSTANDINGTYPE_STARS. It sorts the same three entries as slot 0 but by stars.
    const SRulesetPlayerEntryList& byStars = g.GetHeld(1)->m_pStandings->GetList();
    EXPECT_EQ(byStars.m_aEntries[0].Stars(), 5u);
    EXPECT_EQ(byStars.m_aEntries[2].Stars(), 2u);

    CRulesetGameponentData received;
    EventManager::Instance().Subscribe(RulesetNames::kPublish, EventDelegate(&received, &CRulesetGameponentData::Receive));
    // Returns 0 when the output was published and 1 when there is no ruleset to publish. The
    // receiver is filled only by the Dispatch() that follows.
    EXPECT_EQ(g.PublishOutputData(), 0u);
    EventManager::Instance().Dispatch();
    // The delegate points at the local variable above, and the event manager outlives this test,
    // so the subscription has to end here.
    EventManager::Instance().Unsubscribe(RulesetNames::kPublish,
                                         EventDelegate(&received, &CRulesetGameponentData::Receive));
    EXPECT_EQ(received.m_standings.m_uCount, 3u);
    EXPECT_EQ(received.m_standings.m_aEntries[0].Score(), 900u) << "slot 0's standings";
    EXPECT_EQ(received.m_apRulesets[1].Get(), g.GetHeld(1).Get());

    auto entry = [](u32 score, u32 stars) {
        SRulesetPlayerEntry e;
        e.SetScore(score);
        e.SetStars(stars);
        return e;
    };
    // A result of -1 puts the first entry ahead, so the higher value sorts first: 3 stars against
    // 2 gives -1. Equal entries give 1 whichever comes first, so a 1 does not mean that the first
    // entry is strictly lower.
    EXPECT_EQ(CRulesetStandings::CompareScore(entry(5, 0), entry(5, 0)), 1) << "equal values compare as 1";
    EXPECT_EQ(CRulesetStandings::CompareStars(entry(0, 3), entry(0, 2)), -1);
}

TEST_F(RulesetsTest, EachStandingsSessionRegistersTheLeadValueUntilItEnds) {
    WriteSmallSet();
    CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
    CRulesetGameponent& g = Start();
    // Only slot 0 has a player. Slots 1 and 2 have rulesets too, but without a user they open no
    // session.
    EXPECT_EQ(m_telemetry.opened, 1) << "only the occupied slot opens a session";
    const CFixedString<85> context = m_telemetry.GetContextId(10, RulesetNames::kSession);
    TelemetryProvider* value = m_directory->GetProvider(RulesetNames::kInLead, context.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->GetAsBool());
    EXPECT_TRUE(g.GetHeld(0)->m_pStandings->GetInLead().IsRegistered());
    // The reference is read again after EndSession(). That works because slot 0 still holds the
    // ruleset and its standings once the session has ended.
    const CContextFlagTable& table = g.GetHeld(0)->m_pStandings->GetInLeadByContext();
    // The lead value is false at the start, and Get also returns false for an unknown context.
    // Only the found flag tells the two apart.
    bool found = false;
    EXPECT_FALSE(table.Get(context.c_str(), found));
    EXPECT_TRUE(found) << "the session's context holds its lead value";
    EXPECT_EQ(table.Count(), 1u);
    // Ending the session must undo all that opening it set up: the context's entry in the table,
    // the provider in the directory and the open telemetry session.
    g.GetHeld(0)->m_pStandings->EndSession();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(m_telemetry.closed, 1);
    EXPECT_EQ(m_directory->GetProvider(RulesetNames::kInLead, context.c_str()), nullptr);
    m_gameponent.reset();
    EXPECT_EQ(m_telemetry.closed, 1) << "an ended session is not closed again";
}

TEST(ContextFlagTable, KeepsOneFlagPerContextForAtMostEightContexts) {
    CContextFlagTable table;
    for (u32 i = 0; i < CContextFlagTable::kMaxContexts; ++i)
        EXPECT_TRUE(table.Set(("ctx" + std::to_string(i)).c_str(), i % 2 == 1));
    EXPECT_FALSE(table.Set("ninth", true)) << "a ninth context finds no room";
    EXPECT_TRUE(table.Set("ctx2", true)) << "a held context still takes a new value";
    struct {
        const char* context;
        bool found, value;
    } cases[] = {{"ctx0", true, false}, {"ctx1", true, true}, {"ctx2", true, true},
                 {"ctx7", true, true},  {"ninth", false, false}, {"CTX1", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        // Starts with the opposite of the expected result, so the check passes only if Get writes
        // the flag both when it finds the context and when it does not. The "CTX1" case shows that
        // contexts are compared with regard to case.
        bool found = !c.found;
        EXPECT_EQ(table.Get(c.context, found), c.value);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_TRUE(table.Remove("ctx1"));
    EXPECT_FALSE(table.Remove("ctx1"));
    bool found = false;
    EXPECT_TRUE(table.Get("ctx7", found)) << "the others keep their values";
    EXPECT_TRUE(table.Set("ninth", true)) << "a removed context frees its room";
    // Seven contexts are left after the removal, and "ninth" makes eight again.
    EXPECT_EQ(table.Count(), CContextFlagTable::kMaxContexts);
}

TEST_F(RulesetsTest, MissingOrForeignFilesLeaveWhatTheyWouldHaveGiven) {
    // No files at all: no ruleset, nothing to publish.
    {
        CRulesetGameponent& g = Start();
        EXPECT_EQ(g.GetDefinitions(), nullptr);
        EXPECT_EQ(g.GetRepository(), nullptr);
        EXPECT_EQ(g.GetHeldCount(), 0u);
        EXPECT_EQ(g.PublishOutputData(), 1u);
        m_gameponent.reset();
    }
    // Definitions without a repository; one listed file is not a ruleset,
    // one is not XML and one is missing.
    Write("rulesets/guitar.xml", Ruleset("STR_DIVUDEROVOZ_RULESET", "Logic", "Score"));
    Write("rulesets/other.xml", Repository({}));
    // The tags are never closed, so this file exists but cannot be parsed.
    Write("rulesets/broken.xml", "<Ruleset><Class Type=\"CRuleset\">");
    Write("rulesets/rulesetdefinitions.xml",
          Definitions({"Rulesets/Other.xml", "Rulesets/Missing.xml", "Rulesets/Broken.xml", "Rulesets/Guitar.xml"}));
    CRulesetGameponent& g = Start();
    ASSERT_NE(g.GetDefinitions(), nullptr);
    // Of the four listed files, Other.xml gives a null entry 0, Missing.xml gives no entry,
    // Broken.xml gives a null entry 1 and Guitar.xml becomes entry 2. Code that walks the list has
    // to expect null entries.
    EXPECT_EQ(g.GetDefinitions()->m_uRulesetCount, 3u)
        << "a foreign object and an unreadable file keep an empty entry each; a missing file none";
    EXPECT_EQ(g.GetDefinitions()->m_apRulesets[0], nullptr);
    EXPECT_EQ(g.GetDefinitions()->m_apRulesets[1], nullptr);
    ASSERT_NE(g.GetDefinitions()->m_apRulesets[2], nullptr);
    EXPECT_STREQ(g.GetDefinitions()->m_apRulesets[2]->m_szRulesetName, "STR_DIVUDEROVOZ_RULESET");
    // No player was added in this test, yet slot 0 has the guitar ruleset. A ruleset without its
    // gamehaviours is still held, with null pointers in their place.
    ASSERT_TRUE(g.GetHeld(0));
    EXPECT_EQ(g.GetHeld(0)->m_pLogic, nullptr) << "no repository, no gamehaviours";
}

// A definitions file listing more rulesets than the list holds keeps the
// first 64 and says that the file was not read whole.
struct CRulesetLogLines {
    // Copies the text into a string of its own, so the lines can be searched after the log call
    // has returned.
    void Take(const char*, const char* text) { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST_F(RulesetsTest, FilesPastTheSixtyFourthAreReportedAndTheFirstSixtyFourKept) {
    CRulesetLogLines log;
    Log::SetChannelSink(1, LogSink(&log, &CRulesetLogLines::Take));
    std::vector<std::string> files;
    // One file more than the list holds, numbered from 0: R63 is the last one kept and R64 the
    // first one dropped.
    for (int i = 0; i < 65; ++i) {
        Write("rulesets/r" + std::to_string(i) + ".xml", Ruleset("R" + std::to_string(i), "", ""));
        files.push_back("Rulesets/R" + std::to_string(i) + ".xml");
    }
    Write("rulesets/rulesetdefinitions.xml", Definitions(files));
    CRulesetGameponent& g = Start();
    ASSERT_NE(g.GetDefinitions(), nullptr);
    // The list of file names is itself cut at 64, so R64 is never looked for. It is not a file
    // that was tried and failed.
    EXPECT_EQ(g.GetDefinitions()->m_uFileCount, 64u);
    EXPECT_EQ(g.GetDefinitions()->m_uRulesetCount, 64u);
    EXPECT_TRUE(g.GetDefinitions()->FindRuleset("r63"));
    EXPECT_FALSE(g.GetDefinitions()->FindRuleset("r64"));
    // The sink points at the local log, so it is removed once the lines are in. Later messages
    // then do not enter the count.
    Log::ClearChannelSink(1);
    u32 reported = 0;
    for (const std::string& l : log.lines)
        reported += l.find("rulesetdefinitions.xml: the objects could not be read whole") != std::string::npos ||
                    l.find("RulesetDefinitions.xml: the objects could not be read whole") != std::string::npos;
    EXPECT_EQ(reported, 1u);
}

// The shipped files: every listed file reads, and the logic files keep the
// order rules the data README gives.
TEST_F(RulesetsTest, TheShippedRulesetsReadAndKeepTheirTraitOrder) {
    const std::filesystem::path source = std::filesystem::path(ENGINE_SOURCE_DIR) / "data/bundle/rulesets";
    // The gameponent reads a copy in the test's own directory, so the source tree is left as it
    // is. Traits() below reads the source files directly.
    std::filesystem::copy(source, m_dir.Path() / "rulesets", std::filesystem::copy_options::recursive);
    CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 10);
    CGamePlayers::Get()->AddPlayer(1, 1u << kRoleVocals, 11);
    CRulesetGameponent& g = Start();
    ASSERT_NE(g.GetDefinitions(), nullptr);
    ASSERT_NE(g.GetRepository(), nullptr);
    // A missing file leaves no entry, so equal counts show that each listed file exists. A file
    // that cannot be read leaves a null entry and would not change the count, hence the null check
    // in the loop. Equal counts also make index i mean the same file in both lists.
    EXPECT_EQ(g.GetDefinitions()->m_uRulesetCount, g.GetDefinitions()->m_uFileCount);
    for (u32 i = 0; i < g.GetDefinitions()->m_uRulesetCount; ++i) {
        const CRuleset* r = g.GetDefinitions()->m_apRulesets[i];
        ASSERT_NE(r, nullptr) << g.GetDefinitions()->m_aszFiles[i];
        EXPECT_NE(g.GetRepository()->FindLast(r->m_szLogicGamehaviour), nullptr) << r->m_szRulesetName;
        EXPECT_NE(g.GetRepository()->FindLast(r->m_szScoringGamehaviour), nullptr) << r->m_szRulesetName;
    }
    for (const char* name : {"STR_DIVUDEROVOZ_RULESET", "STR_DIVUDEROVOZ_RULESET_TOUCH", "STR_DIVUDEROVOZLIVE_RULESET",
                             "STR_DIVUDEROVOZLIVE_RULESET_TOUCH", "STR_DIVUDEROVOZ_SINGING_RULESET",
                             "STR_REMOTE_DIVUDEROVOZ_RULESET"})
        EXPECT_TRUE(g.GetDefinitions()->FindRuleset(name)) << name;
    EXPECT_EQ(Name(g.GetHeld(0)), "STR_DIVUDEROVOZ_RULESET");
    EXPECT_EQ(Name(g.GetHeld(1)), "STR_DIVUDEROVOZ_SINGING_RULESET");

    // The trait lists, read as XML: the order rules.
    auto Traits = [&](const std::string& file) {
        std::ifstream in(source / "gamehaviours" / file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> out;
        for (size_t p = text.find("<Value><Class Type=\""); p != std::string::npos;
             p = text.find("<Value><Class Type=\"", p + 1)) {
            const size_t b = p + 20;
            out.push_back(text.substr(b, text.find('"', b) - b));
        }
        return out;
    };
    // A name that is not in the list gets the list's size, one past the last index. As the left
    // side of EXPECT_LT a missing trait therefore fails the check, and the touch test below uses
    // the same value to state that a trait is absent.
    auto Position = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) - list.begin();
    };
    for (const char* file : {"guitar_logic.xml", "guitar_touch_logic.xml", "guitar_remote_logic.xml"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> t = Traits(file);
        // Stops this test before back() is called on an empty list, which is what Traits() returns
        // for a file it cannot open.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t.back(), "CTraitGoodStrumDetector");
        // The reducer runs before the results: a strum whose timer runs out
        // is reported in that frame, before the next frame clears the flag.
        EXPECT_LT(Position(t, "CTraitStrumTimerReducer"), Position(t, "CTraitResultHandler"));
        EXPECT_LT(Position(t, "CTraitStrumToleranceChecker"), Position(t, "CTraitSingleNoteHandler"));
        // Together with the next two lines this fixes one chain: gem hit marker, bad input
        // checker, result handler, batch result handler. Other traits may stand between them.
        EXPECT_LT(Position(t, "CTraitGemHitMarker"), Position(t, "CTraitBadInputChecker"));
        EXPECT_LT(Position(t, "CTraitBadInputChecker"), Position(t, "CTraitResultHandler"));
        EXPECT_LT(Position(t, "CTraitResultHandler"), Position(t, "CTraitBatchResultHandler"));
    }
    const std::vector<std::string> touch = Traits("guitar_touch_logic.xml");
    EXPECT_LT(Position(touch, "CTraitTouchChecker"), Position(touch, "CTraitTapValidator"));
    EXPECT_EQ(Position(touch, "CTraitButtonChecker"), std::ptrdiff_t(touch.size())) << "no fret check on the touch screen";
    const std::vector<std::string> singing = Traits("singing_logic.xml");
    EXPECT_EQ(singing.back(), "CTraitSingingUpdatePhraseComplete");
}

}  // namespace
