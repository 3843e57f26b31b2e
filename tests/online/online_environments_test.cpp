// Which environment of the online service applies: the override and default
// look-ups over the shipped configuration file, and the configuration's own
// tables read once from a downloaded document.
#include "online/features/online_environments.h"

#include "game/config/game_config.h"
#include "game/services/config_download.h"
#include "online/features/network_init_providers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps the file's bytes as they are on disk. A file that cannot be opened gives an
// empty string, which Load() refuses, so a missing file shows up there.
std::string ShippedConfig() {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/configs/configcorvent.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped file with one element more just before the anchor closes.
std::string ShippedWith(const std::string& extra, const char* anchor = "</Platform>") {
    // The insertion goes before the first occurrence of the anchor. Without one the text comes
    // back unchanged and the extra element is missing.
    std::string text = ShippedConfig();
    const size_t at = text.find(anchor);
    if (at != std::string::npos) text.insert(at, extra);
    return text;
}

// Merged into the shipped file, this is the entry the tests find under
// OnlineService::kNoEnvironment, the number an unlisted build takes. Its TitleID is read as
// hexadecimal: "6A" becomes 0x6A, which is 106.
const std::string kMaxEnvironment =
    "<Environment Physical=\"MA\" Virtual=\"X\"><TitleID>6A</TitleID>"
    "<Service Name=\"auth\" URI=\"127.0.0.6\" Port=\"8446\" Version=\"1\"/>"
    "<Service Name=\"lobby\" URI=\"127.0.0.6\" Port=\"10006\"/></Environment>";

// The game's downloaded configuration as the download keeps it.
class CDocumentHolder final : public IOnlineConfigDocumentHolder {
public:
    u32 GetState() const override { return state; }
    std::shared_ptr<const XmlDocument> GetDocument() const override { return document; }
    // The download's own check and parse; its root element is "Config".
    bool Take(std::string text) {
        // The capital goes at index 1 of the opening tag and at index 2 of the closing one, past
        // the slash: "<config>" becomes "<Config>" and "</config>" becomes "</Config>". Both must
        // change, since XML names are case-sensitive and the pair has to match.
        for (const char* tag : {"<config>", "</config>"}) {
            const size_t at = text.find(tag);
            if (at != std::string::npos) text[at + (tag[1] == '/' ? 2 : 1)] = 'C';
        }
        std::vector<u8> bytes(text.begin(), text.end());
        // A failed parse stores null here, so the earlier document is gone as well.
        document = CConfigDownload::ParseChecked(bytes);
        return document != nullptr;
    }
    u32 state = 0;
    std::shared_ptr<XmlDocument> document;
};

class OnlineEnvironmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Asked before Create(), because afterwards an existing object could not be told from a
        // new one; TearDown() destroys the configuration only if it was made here.
        madeGameConfig = GameConfig::Get() == nullptr;
        game = GameConfig::Create();
        savedOverride = game->OverrideCorventEnvironment;
        savedEnvironment = game->CorventEnvironment;
        game->OverrideCorventEnvironment = 0;
        // These objects are reached through statics and outlive a test, so tables or a holder left
        // by an earlier test could otherwise answer this one's look-ups.
        OnlineServiceConfig::Destroy();
        OnlineEnvironments::Config().Reset();
        OnlineEnvironments::Config().SetHolder(nullptr);
    }
    void TearDown() override {
        OnlineServiceConfig::Destroy();
        OnlineEnvironments::Config().Reset();
        // The holders are locals of the test bodies and already destroyed by now, so the shared
        // configuration must not keep a pointer to one.
        OnlineEnvironments::Config().SetHolder(nullptr);
        game->OverrideCorventEnvironment = savedOverride;
        game->CorventEnvironment = savedEnvironment;
        if (madeGameConfig) GameConfig::Destroy();
    }
    // The fatal assertions leave just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop their own test too.
    static void Load(const std::string& text) {
        ASSERT_FALSE(text.empty());
        COnlineServiceConfig* config = OnlineServiceConfig::Create();
        ASSERT_TRUE(config->LoadFromMemory(text.data(), text.size(), COnlineServiceConfig::kPath));
        ASSERT_TRUE(config->IsLoaded());
    }
    // Null becomes -1 because 0 is a real id, that of the development environment.
    static i64 Id(const SOnlineEnvironment* e) { return e ? i64(e->id) : -1; }

    CGameConfig* game = nullptr;
    bool madeGameConfig = false;
    i32 savedOverride = 0;
    i32 savedEnvironment = 0;
};

TEST_F(OnlineEnvironmentsTest, TheOverrideIsReadyWithNothingWhileItIsOffEvenBeforeTheConfigurationLoads) {
    EXPECT_TRUE(OnlineEnvironments::Override().IsReady());
    EXPECT_EQ(OnlineEnvironments::Override().GetEnvironment(), nullptr);
    EXPECT_FALSE(OnlineEnvironments::Default().IsReady());
    EXPECT_EQ(OnlineEnvironments::Default().GetEnvironment(), nullptr);
    // Switched on, the override depends on the configuration, which is not loaded yet: it turns
    // from ready to not ready.
    game->OverrideCorventEnvironment = 1;
    EXPECT_FALSE(OnlineEnvironments::Override().IsReady());
    EXPECT_EQ(OnlineEnvironments::Override().GetEnvironment(), nullptr);
}

TEST_F(OnlineEnvironmentsTest, OverThePublishedFileTheOverrideComesBeforeTheDefault) {
    ASSERT_NO_FATAL_FAILURE(Load(ShippedConfig()));
    // The shipped file lists no "Disc" build: environment 6, which it lacks.
    EXPECT_TRUE(OnlineEnvironments::Default().IsReady());
    EXPECT_EQ(OnlineEnvironments::Default().GetEnvironment(), nullptr);
    const struct {
        const char* what;
        i32 override;
        i32 environment;
        i64 overrideId;
        i64 found;  // what the start-up arguments take, by title: -1 none
    } cases[] = {
        {"off", 0, 3, -1, -1},
        {"on, the production environment", 1, 3, 3, 1},
        {"on, the development environment", 1, 0, 0, 1},
        {"on, an environment the file lacks", 1, 5, -1, -1},
    };
    NetworkInitArgs args;
    NetworkInitProviders::AddTo(args);
    NetworkInitProviders::ListedBuild().Reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game->OverrideCorventEnvironment = c.override;
        game->CorventEnvironment = c.environment;
        // Readiness means that the look-up can answer, not that it finds something: it holds for
        // environment 5 too, which the file lacks.
        EXPECT_TRUE(OnlineEnvironments::Override().IsReady());
        EXPECT_EQ(Id(OnlineEnvironments::Override().GetEnvironment()), c.overrideId);
        // With the override off or without a match nothing supplies the arguments, since the
        // default has no environment here either.
        const NetworkInitArgsRecord* found = args.FindArgs();
        EXPECT_EQ(found ? i64(found->m_uTitleId) : -1, c.found);
    }
    NetworkInitProviders::ListedBuild().Reset();
}

TEST_F(OnlineEnvironmentsTest, AnUnlistedBuildTakesEnvironmentSixFromTheDefault) {
    ASSERT_NO_FATAL_FAILURE(Load(ShippedWith(kMaxEnvironment)));
    const SOnlineEnvironment* e = OnlineEnvironments::Default().GetEnvironment();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, OnlineService::kNoEnvironment);
    EXPECT_EQ(e->titleId, 0x6Au);
    EXPECT_STREQ(e->lobbyUri[0].c_str(), "127.0.0.6");
    // The override still wins while on.
    game->OverrideCorventEnvironment = 1;
    game->CorventEnvironment = 0;
    EXPECT_EQ(Id(OnlineEnvironments::Override().GetEnvironment()), 0);
}

TEST_F(OnlineEnvironmentsTest, TheConfigurationIsReadyOnlyWithALoadedDocument) {
    COnlineEnvironmentConfig& config = OnlineEnvironments::Config();
    EXPECT_FALSE(config.IsReady());  // no holder
    CDocumentHolder holder;
    config.SetHolder(&holder);
    EXPECT_FALSE(config.IsReady());  // no document
    ASSERT_TRUE(holder.Take(ShippedConfig()));
    const struct {
        u32 state;
        bool ready;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}};
    // Holder and document stay the same throughout, so the state alone decides: 3 is still too
    // early, 4 and 5 are ready.
    for (const auto& c : cases) {
        holder.state = c.state;
        EXPECT_EQ(config.IsReady(), c.ready) << "state " << c.state;
    }
}

TEST_F(OnlineEnvironmentsTest, TheConfigurationReadsTheDocumentOnceAndHasNoFallback) {
    COnlineEnvironmentConfig& config = OnlineEnvironments::Config();
    CDocumentHolder holder;
    holder.state = COnlineEnvironmentConfig::kStateReady;
    config.SetHolder(&holder);
    // The shipped file lists no "Disc" build, and this look-up does not
    // fall back to environment 6 even when it has one.
    ASSERT_TRUE(holder.Take(ShippedWith(kMaxEnvironment)));
    EXPECT_EQ(config.GetEnvironment(), nullptr);
    // A look-up without a match still keeps the tables, so null does not mean that the document
    // went unread.
    EXPECT_TRUE(config.HasTables());
    EXPECT_EQ(config.GetReadCount(), 1u);

    // Reset() drops the tables and the read count, which is why the count below is 1 again and not
    // 2.
    config.Reset();
    const std::string disc = "<Build Type=\"Disc\"><Target Physical=\"TEST\" Virtual=\"PROD\"/></Build>";
    ASSERT_TRUE(holder.Take(ShippedWith(disc, "</Builds>")));
    const SOnlineEnvironment* e = config.GetEnvironment();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, 3u);
    EXPECT_EQ(e->lobbyPort, 10000u);
    // A later document is not read: the tables stay.
    ASSERT_TRUE(holder.Take(ShippedConfig()));
    // Pointer equality shows that the same table entry is handed out, not an equal one from a new
    // read.
    EXPECT_EQ(config.GetEnvironment(), e);
    EXPECT_EQ(config.GetEnvironment(), e);
    EXPECT_EQ(config.GetReadCount(), 1u);
}

TEST_F(OnlineEnvironmentsTest, ADocumentWithoutThePlatformLeavesTheTablesUnread) {
    COnlineEnvironmentConfig& config = OnlineEnvironments::Config();
    CDocumentHolder holder;
    holder.state = COnlineEnvironmentConfig::kStateReady;
    config.SetHolder(&holder);
    ASSERT_TRUE(holder.Take("<config><Platform Name=\"Android\"/></config>"));
    EXPECT_EQ(config.GetEnvironment(), nullptr);
    EXPECT_FALSE(config.HasTables());
    // Tried again on the next look-up, which finds a good one.
    const std::string disc = "<Build Type=\"Disc\"><Target Physical=\"DEV\" Virtual=\"DEV\"/></Build>";
    ASSERT_TRUE(holder.Take(ShippedWith(disc, "</Builds>")));
    EXPECT_EQ(Id(config.GetEnvironment()), 0);
    // The failed attempt counts as a read too, and no Reset() came between: one for the Android
    // document, one for the good one.
    EXPECT_EQ(config.GetReadCount(), 2u);
}

}  // namespace
