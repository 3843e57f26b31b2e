// The game's three network start-up providers over the online service
// configuration: readiness before and after it loads, the override of the
// game configuration, the build's environment with and without the
// fallback, the record's fields, and the copy of the tables taken once.
#include "online/features/network_init_providers.h"

#include "game/config/game_config.h"
#include "game/config/online_service_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace NetworkInitProviders;

// Title and version are read as hexadecimal and ports as decimal, so "1A" becomes 0x1A while
// "8443" stays 8443. The extra text lands among the attributes of the auth service; the lobby's
// port is fixed at 10000.
std::string Environment(const char* physical, const char* virt, const char* title, const char* authHost,
                        const char* authPort, const char* lobbyHost, const char* extra = "") {
    return std::string("<Environment Physical=\"") + physical + "\" Virtual=\"" + virt + "\"><TitleID>" + title +
           "</TitleID><Service Name=\"auth\" URI=\"" + authHost + "\" Port=\"" + authPort + "\" Version=\"1F\"" + extra +
           "/><Service Name=\"lobby\" URI=\"" + lobbyHost + "\" Port=\"10000\"/></Environment>";
}

// Builds come before the environments they point to, all under a single platform.
std::string Document(const std::string& builds, const std::string& environments) {
    return "<config><Platform Name=\"iOS\"><Builds>" + builds + "</Builds>" + environments + "</Platform></config>";
}

// A target names its environment by the Physical and Virtual pair, so these two must match those
// given to kProduction. The tests run as a Disc build: a list holding only Dev leaves them
// unlisted.
const std::string kDiscIsProduction = "<Build Type=\"Disc\"><Target Physical=\"TEST\" Virtual=\"PROD\"/></Build>";
const std::string kProduction =
    Environment("TEST", "PROD", "1A", "auth.prod.invalid", "8443", "lobby.prod.invalid",
                " CertURIOverride=\"auth.cert.invalid\"");
const std::string kDevelopment = Environment("DEV", "DEV", "2", "auth.dev.invalid", "9443", "lobby.dev.invalid");
// Environment 6 ("MAX"), which a build without a target maps to.
const std::string kFallback = Environment("MA", "X", "6", "auth.max.invalid", "7443", "lobby.max.invalid");

// The providers, the game configuration and the online configuration are shared by the whole
// process, so each test starts from a known state and puts back what it changed. A provider
// answers in two steps: readiness says whether its answer is known yet, and the arguments may
// still be null when it is.
class NetworkInitProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before Create, which would make the answer meaningless; TearDown destroys the
        // game configuration only if it did not exist before.
        madeGameConfig = GameConfig::Get() == nullptr;
        game = GameConfig::Create();
        savedOverride = game->OverrideCorventEnvironment;
        savedEnvironment = game->CorventEnvironment;
        game->OverrideCorventEnvironment = 0;
        OnlineServiceConfig::Destroy();
        // The listed provider outlives the fixture and holds on to its copied tables, so without
        // this a test could read the document of the one before.
        ListedBuild().Reset();
        args = std::make_unique<NetworkInitArgs>();
        AddTo(*args);
    }
    void TearDown() override {
        OnlineServiceConfig::Destroy();
        ListedBuild().Reset();
        // The saved values go back before the possible Destroy below, after which the pointer may
        // no longer be used.
        game->OverrideCorventEnvironment = savedOverride;
        game->CorventEnvironment = savedEnvironment;
        if (madeGameConfig) GameConfig::Destroy();
    }
    static void Load(const std::string& document) {
        // Destroying first makes every load start from an empty configuration, with nothing merged
        // in from an earlier document.
        OnlineServiceConfig::Destroy();
        COnlineServiceConfig* config = OnlineServiceConfig::Create();
        ASSERT_TRUE(config->LoadFromMemory(document.data(), document.size(), "test"));
        ASSERT_TRUE(config->IsLoaded());
    }
    // The title id of what the arguments service finds, or -1 for none.
    i64 FoundTitle() const {
        const NetworkInitArgsRecord* found = args->FindArgs();
        return found ? i64(found->m_uTitleId) : -1;
    }

    CGameConfig* game = nullptr;
    bool madeGameConfig = false;
    i32 savedOverride = 0;
    i32 savedEnvironment = 0;
    std::unique_ptr<NetworkInitArgs> args;
};

// The order is the precedence: the override is asked before the build's environment, and the
// listed build comes last.
TEST_F(NetworkInitProvidersTest, TheGameAddsThreeInOrder) {
    ASSERT_EQ(args->GetProviderCount(), 3u);
    EXPECT_EQ(args->GetProvider(0), &Override());
    EXPECT_EQ(args->GetProvider(1), &Build());
    EXPECT_EQ(args->GetProvider(2), &ListedBuild());
}

TEST_F(NetworkInitProvidersTest, NothingIsKnownBeforeTheConfigurationHasLoaded) {
    // The override is off: known, with nothing to say.
    EXPECT_EQ(Override().GetReadiness(), 1u);
    // Readiness 1 with null arguments means there is nothing to offer, and the search can go on;
    // the readiness of 0 below means the answer is not known yet.
    EXPECT_EQ(Override().GetArgs(), nullptr);
    EXPECT_EQ(Build().GetReadiness(), 0u);
    EXPECT_EQ(Build().GetArgs(), nullptr);
    EXPECT_EQ(ListedBuild().GetReadiness(), 0u);
    EXPECT_EQ(ListedBuild().GetArgs(), nullptr);
    EXPECT_EQ(FoundTitle(), -1);
    // Switched on, the override waits for the configuration too.
    game->OverrideCorventEnvironment = 1;
    EXPECT_EQ(Override().GetReadiness(), 0u);
}

// Both environments are in the document, so a title of 0x1A shows that the build's target made the
// choice.
TEST_F(NetworkInitProvidersTest, TheBuildsEnvironmentBecomesTheRecord) {
    ASSERT_NO_FATAL_FAILURE(Load(Document(kDiscIsProduction, kProduction + kDevelopment)));
    EXPECT_EQ(Build().GetReadiness(), 1u);
    const NetworkInitArgsRecord* record = Build().GetArgs();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_uTitleId, 0x1Au);
    EXPECT_STREQ(record->m_aszAuthHosts[0], "auth.prod.invalid");
    // The certificate override fills only the middle of the three host slots; the first and last
    // keep the service's own URI.
    EXPECT_STREQ(record->m_aszAuthHosts[1], "auth.cert.invalid");
    EXPECT_STREQ(record->m_aszAuthHosts[2], "auth.prod.invalid");
    for (const auto& host : record->m_aszLobbyHosts) EXPECT_STREQ(host, "lobby.prod.invalid");
    EXPECT_EQ(record->m_uAuthPort, 8443u);
    EXPECT_EQ(record->m_uLobbyPort, 10000u);
    // The authentication's version starts it.
    EXPECT_EQ(record->m_uStartValue, 0x1Fu);
    // The same pointer is expected, so the search hands out the provider's own record and not a
    // copy.
    EXPECT_EQ(args->FindArgs(), record);
    EXPECT_EQ(ListedBuild().GetArgs()->m_uTitleId, 0x1Au);
}

// Environment 0 is the development one, with title 2. Environment 5 has no record here, so the
// override is ready but empty and the search goes on to the build's 0x1A.
TEST_F(NetworkInitProvidersTest, TheOverrideWinsWhileItIsOn) {
    ASSERT_NO_FATAL_FAILURE(Load(Document(kDiscIsProduction, kProduction + kDevelopment)));
    const struct {
        const char* name;
        i32 override;
        i32 environment;
        i64 title;
    } cases[] = {
        {"off", 0, 0, 0x1A},
        {"on, the development environment", 1, 0, 2},
        {"on, an environment without a record", 1, 5, 0x1A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The providers read these fields on each call, so switching them needs no new load.
        game->OverrideCorventEnvironment = c.override;
        game->CorventEnvironment = c.environment;
        EXPECT_EQ(Override().GetReadiness(), 1u);
        EXPECT_EQ(FoundTitle(), c.title);
    }
}

TEST_F(NetworkInitProvidersTest, AnUnlistedBuildFallsBackOnlyInTheBuildProvider) {
    const std::string devOnly = "<Build Type=\"Dev\"><Target Physical=\"DEV\" Virtual=\"DEV\"/></Build>";
    ASSERT_NO_FATAL_FAILURE(Load(Document(devOnly, kProduction + kDevelopment)));
    // The fallback is only as good as the document: environment 6 is missing from this one, so
    // even the build provider finds nothing.
    EXPECT_EQ(Build().GetArgs(), nullptr);
    EXPECT_EQ(ListedBuild().GetArgs(), nullptr);
    EXPECT_EQ(FoundTitle(), -1);

    // The first document's tables may already have been copied. Reset makes the null result below
    // come from the second document and not from that old copy.
    ListedBuild().Reset();
    ASSERT_NO_FATAL_FAILURE(Load(Document(devOnly, kProduction + kFallback)));
    ASSERT_NE(Build().GetArgs(), nullptr);
    EXPECT_EQ(Build().GetArgs()->m_uTitleId, 6u);
    EXPECT_EQ(ListedBuild().GetArgs(), nullptr);
    EXPECT_EQ(FoundTitle(), 6);
}

// The first GetArgs call takes the copy. After the second load the build provider follows the new
// document to 0x77, while the listed one stays at 0x1A until it is reset.
TEST_F(NetworkInitProvidersTest, TheListedProviderReadsTheTablesOnce) {
    ASSERT_NO_FATAL_FAILURE(Load(Document(kDiscIsProduction, kProduction)));
    ASSERT_NE(ListedBuild().GetArgs(), nullptr);
    EXPECT_TRUE(ListedBuild().HasTables());
    const std::string other = Environment("TEST", "PROD", "77", "auth.other.invalid", "1", "lobby.other.invalid");
    ASSERT_NO_FATAL_FAILURE(Load(Document(kDiscIsProduction, other)));
    EXPECT_EQ(Build().GetArgs()->m_uTitleId, 0x77u);
    EXPECT_EQ(ListedBuild().GetArgs()->m_uTitleId, 0x1Au);
}

// The largest port is 65535. Cut to sixteen bits, 70000 would become 4464, a valid-looking but
// wrong port, so the whole record is refused.
TEST_F(NetworkInitProvidersTest, APortBeyondSixteenBitsGivesNoRecord) {
    const std::string wide = Environment("TEST", "PROD", "1", "auth.invalid", "70000", "lobby.invalid");
    ASSERT_NO_FATAL_FAILURE(Load(Document(kDiscIsProduction, wide)));
    EXPECT_EQ(Build().GetArgs(), nullptr);
    EXPECT_EQ(FoundTitle(), -1);
}

}  // namespace
