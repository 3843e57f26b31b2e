/*
 * Drives the customisations reader along its two routes: a document handed over as text, and the
 * archive-loaded event, on which it looks up the set list's file through the asset manager. Both
 * end in a HUD id. Apply turns that id into one custom-guitar event for each of the first two
 * guitar positions, and the event route does so by itself. The requests are caught by a log that
 * subscribes for the length of a test. Events are queued, so a test dispatches before it looks at
 * the log. The event manager and the players are global, so the fixture sets them up before a
 * reader or a log exists.
 */
#include "game/stage/stage_customisations.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "tests/storage/asset_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct SRequest {
    i32 slot;
    i32 position;
    std::string guitar;
};

// Lives as long as its subscription. The delegate holds this object's address, so the log must
// stay where it was made, and it has to be made after the event manager is initialised.
struct SRequestLog {
    SRequestLog() {
        EventManager::Instance().Subscribe(CStageCustomisations::kCustomGuitar, EventDelegate(this, &SRequestLog::On));
    }
    ~SRequestLog() {
        EventManager::Instance().Unsubscribe(CStageCustomisations::kCustomGuitar, EventDelegate(this, &SRequestLog::On));
    }
    // The player pointer, guitar id and equipped flag have the same values in each request, so
    // they are checked here and only slot, position and name are kept. A payload of another class
    // adds no entry and shows up in the tests as a wrong count.
    void On(u32, u32 kind, u32, uptr value) {
        EXPECT_EQ(kind, kEventArgPayload);
        if (const auto* e = PayloadAs<CEventDataCustomGuitar>(kind, value)) {
            EXPECT_EQ(e->m_pPlayer, nullptr);
            EXPECT_EQ(e->m_iGuitarID, -1);
            EXPECT_FALSE(e->m_bEquipped);
            requests.push_back({e->m_iPlayerIndex, e->m_iGuitarIndex, e->m_pszGuitarName.c_str()});
        }
    }
    std::vector<SRequest> requests;
};

class StageCustomisationsTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is initialised only if an earlier test in the process has not done so,
        // and TearDown leaves it running.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        CPlayerServices::Install(&services);
        players = CGamePlayers::Create();
    }
    void TearDown() override {
        // The reverse of SetUp: the players go while the services are still installed.
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        AssetTest::TearDown();
    }
    // Slots run from 0 upwards and each player has only the guitar role, so a player's slot and
    // guitar position are the same number.
    void Guitars(u32 n) {
        for (u32 i = 0; i < n; ++i) players->AddPlayer(i32(i), 1u << kRoleGuitar, 10 + i);
    }
    bool Read(CStageCustomisations& c, const std::string& xml) { return c.ReadDocument(xml.data(), u32(xml.size())); }
    void ArchiveLoaded(const char* setlist) {
        CEventDataSetlistInfo info;
        info.m_szSetlistName.Assign(setlist);
        EventManager::Instance().Post(CEventName(CStageCustomisations::kArchiveLoaded), SEventArg::Payload(&info));
        // Dispatching here lets the handlers run while info is still alive, and before the caller
        // checks the result.
        EventManager::Instance().Dispatch();
    }

    CPlayerServices services;
    CGamePlayers* players = nullptr;
};

TEST_F(StageCustomisationsTest, TheHighwayHUDIdIsFoundWhereverItStands) {
    // Element names match in either case but only whole, so HIGHWAY counts and Highways does not.
    // The attribute name must match exactly, so hudid is passed over. The later of two ids wins.
    // The result of the read tells only whether the text parsed: a document without an id still
    // gives true.
    struct SCase {
        const char* xml;
        bool read;
        const char* hud;
    } cases[] = {
        {"<Setlist><Highway HUDID=\"HWLChrome\"/></Setlist>", true, "HWLChrome"},
        {"<HIGHWAY HUDID=\"HWLUpper\"/>", true, "HWLUpper"},
        {"<a>text<b><c><!-- note --><highway HUDID=\"Deep\"/></c></b></a>", true, "Deep"},
        {"<a><Highway HUDID=\"First\"/><Highway HUDID=\"Later\"/></a>", true, "Later"},
        {"<a><Highway hudid=\"x\"/><Highways HUDID=\"y\"/><Highwa HUDID=\"z\"/></a>", true, ""},
        {"<a><Highway/></a>", true, ""},
        {"   ", false, ""},
        {"<broken", false, ""},
    };
    for (const SCase& c : cases) {
        // A new reader for each case, so an id from the case before cannot stand in where an empty
        // one is expected.
        CStageCustomisations reader;
        EXPECT_EQ(Read(reader, c.xml), c.read) << c.xml;
        EXPECT_STREQ(reader.GetHUDId(), c.hud) << c.xml;
    }
}

TEST_F(StageCustomisationsTest, TheFirstTwoGuitarPositionsGetTheHUDOrTheirOverride) {
    SRequestLog log;
    Guitars(3);
    CStageCustomisations reader;
    ASSERT_TRUE(Read(reader, "<Setlist><Highway HUDID=\"HWLChrome\"/></Setlist>"));
    reader.Apply();
    EventManager::Instance().Dispatch();
    ASSERT_EQ(log.requests.size(), 2u) << "a third guitar player gets none";
    EXPECT_EQ(log.requests[0].slot, 0);
    EXPECT_EQ(log.requests[0].position, 0);
    EXPECT_EQ(log.requests[0].guitar, "HWLChrome");
    EXPECT_EQ(log.requests[1].slot, 1);
    EXPECT_EQ(log.requests[1].position, 1);
    EXPECT_EQ(log.requests[1].guitar, "HWLChrome");

    log.requests.clear();
    CGameConfig* config = GameConfig::Create();
    // The type 1 override replaces the name for position 0 alone; position 1 keeps the id from the
    // document.
    config->HUDGuitarType1UseOverride = 1;
    std::strcpy(config->HUDGuitarType1Override, "HWLOverride");
    reader.Apply();
    EventManager::Instance().Dispatch();
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_EQ(log.requests[0].guitar, "HWLOverride");
    EXPECT_EQ(log.requests[1].guitar, "HWLChrome");
    GameConfig::Destroy();

    log.requests.clear();
    // Three guitar players are still there, so only the missing id can keep this reader from
    // asking.
    CStageCustomisations none;
    none.Apply();
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(log.requests.empty()) << "no HUD id, no request";
}

TEST_F(StageCustomisationsTest, TheArchiveLoadedEventReadsTheSetListsFile) {
    SRequestLog log;
    Guitars(2);
    WriteFile("setlists/seven/customisations.xml", TextBytes("<Setlist><Highway HUDID=\"HWLSeven\"/></Setlist>"));
    // The set list's archive has provided the file (its table keys are lower case).
    Pointer<CAsset> record;
    // The path is asked for in mixed case although the file was written in lower case. Both
    // lookups must work first, so that a failure further down is the reader's own.
    ASSERT_TRUE(Manager().FindAsset("Setlists/Seven/customisations.xml", true, &record));
    ASSERT_TRUE(Manager().FindGenericFile("Setlists/Seven/customisations.xml"));
    CStageCustomisations reader;
    // The sink's lambda captures nothing, so the lines it fills need static storage. Being static
    // they outlive a run, hence the clear.
    static std::vector<std::string> lines;
    lines.clear();
    Log::CFunctionSink sink([](const char* tag, const char* text) { lines.push_back(std::string(tag) + ": " + text); });
    ASSERT_TRUE(Log::SetChannelSink(1, sink.Sink()));
    ArchiveLoaded("Other");
    Log::ClearChannelSink(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Customisations: No customisations in Setlists/Other/customisations.xml\n"}))
        << "one line for the missing file";
    EXPECT_FALSE(reader.HasFile());
    EXPECT_STREQ(reader.GetHUDId(), "") << "no file: nothing changes";
    EXPECT_TRUE(log.requests.empty());
    ArchiveLoaded("Seven");
    EXPECT_TRUE(reader.HasFile());
    EXPECT_STREQ(reader.GetHUDId(), "HWLSeven");
    // Nobody called Apply: the event reads the file and sends the requests in one go.
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_EQ(log.requests[1].guitar, "HWLSeven");

    // A payload of another class is ignored.
    log.requests.clear();
    // The reader still holds HWLSeven and two guitar players are present, so a handler that
    // skipped the class check would send requests here.
    CEventDataSpinnerShow other;
    EventManager::Instance().Post(CEventName(CStageCustomisations::kArchiveLoaded), SEventArg::Payload(&other));
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(log.requests.empty());
}

// A set-list name names one folder below "Setlists": a name that would
// reach a file of another folder reads nothing, with one log line.
TEST_F(StageCustomisationsTest, ASetListNameThatIsNoFolderNameReadsNothing) {
    SRequestLog log;
    Guitars(1);
    WriteFile("setlists/seven/sub/customisations.xml", TextBytes("<Highway HUDID=\"HWLSub\"/>"));
    WriteFile("setlists/seven/customisations.xml", TextBytes("<Highway HUDID=\"HWLSeven\"/>"));
    // Both files have been provided by a loaded archive.
    Pointer<CAsset> sub, seven;
    ASSERT_TRUE(Manager().FindAsset("Setlists/Seven/Sub/customisations.xml", true, &sub));
    ASSERT_TRUE(Manager().FindAsset("Setlists/Seven/customisations.xml", true, &seven));
    ASSERT_TRUE(Manager().FindGenericFile("Setlists/Seven/Sub/customisations.xml"));
    static std::vector<std::string> lines;
    // Joined to the folder as they stand, the first three names would lead to one of the two files
    // written above, so a missing check would show as a HUD id. The last would leave the Setlists
    // folder.
    for (const char* name : {"Seven/Sub", "Seven\\Sub", "Other/../Seven", ".."}) {
        SCOPED_TRACE(name);
        CStageCustomisations reader;
        lines.clear();
        Log::CFunctionSink sink([](const char* tag, const char* text) { lines.push_back(std::string(tag) + ": " + text); });
        ASSERT_TRUE(Log::SetChannelSink(1, sink.Sink()));
        ArchiveLoaded(name);
        // The sink belongs to this pass of the loop, so the channel must let go of it before the
        // pass ends.
        Log::ClearChannelSink(1);
        EXPECT_EQ(lines.size(), 1u) << "one line";
        EXPECT_FALSE(reader.HasFile());
        EXPECT_STREQ(reader.GetHUDId(), "");
        EXPECT_TRUE(log.requests.empty());
    }
}

TEST_F(StageCustomisationsTest, TheReaderStartsWithItsTwoHandlersAndLeavesWhenDestroyed) {
    SRequestLog log;
    Guitars(1);
    WriteFile("setlists/seven/customisations.xml", TextBytes("<Highway HUDID=\"HWLSeven\"/>"));
    Pointer<CAsset> record;
    ASSERT_TRUE(Manager().FindAsset("Setlists/Seven/customisations.xml", true, &record));
    {
        CStageCustomisations reader;
        EXPECT_EQ(reader.GetHandlerCount(), 1u) << "Highway; the default handler stands apart";
        reader.SetDefaultHandler("DEFAULT", {});
        EXPECT_EQ(reader.GetHandlerCount(), 0u) << "setting the default empties the table";
    }
    // The file can be read and there is a guitar player to ask for, so an empty log can only mean
    // that the destroyed reader no longer listens.
    ArchiveLoaded("Seven");
    EXPECT_TRUE(log.requests.empty()) << "unsubscribed";
}

}  // namespace
