// The configuration set the engine ships, read from the built bundle.
#include "game/config/game_type_requirements.h"
#include "game/config/guitar_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/calibration_config.h"
#include "game/config/online_service_config.h"
#include "game/config/score_config.h"
#include "game/config/setlists.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Mounts the built bundle as the root of a file system for each test, so the configurations are
// found under the same paths the engine uses. The log capture is a member and exists before SetUp
// runs, so messages from mounting count as well.
class ShippedConfigs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
        // A fatal failure in SetUp keeps the test body from running, so a bundle that was not
        // built gives this one message instead of a failure for every file.
        ASSERT_TRUE(std::filesystem::exists(bundle + "/configs/config_guitar.xml"))
            << "the bundle is built by the engine_data target";
        SNativeFilesystemDesc desc;
        // The description only borrows the characters of bundle, which has to stay alive until
        // Create returns.
        desc.tBasePath = bundle.c_str();
        // Create reports success as 0.
        ASSERT_EQ(CNativeFilesystem::Create(&m_fsm, "/", desc, 99, nullptr), 0u);
    }
    FileSystemManager m_fsm{nullptr};
    CLogCapture m_log;
};

TEST_F(ShippedConfigs, EveryBootFileLoadsWithoutALogLine) {
    // Runs parallel to configs below: entry i of one belongs to entry i of the other. A new
    // configuration has to be added at the same position in both, or a class would load another
    // one's file.
    const char* paths[] = {CMetaGameConfig::kPath, CScoreConfig::kPath, CStreakConfig::kPath, CLeaderboardConfig::kPath,
                           CRadioConfig::kPath, COnlineServiceConfig::kPath, CGuitarConfig::kPath,
                           CCalibrationConfig::kPath, CGameTypeHUDSettings::kPath};
    auto meta = std::make_unique<CMetaGameConfig>();
    auto score = std::make_unique<CScoreConfig>();
    auto streak = std::make_unique<CStreakConfig>();
    auto leaderboard = std::make_unique<CLeaderboardConfig>();
    auto radio = std::make_unique<CRadioConfig>();
    auto online = std::make_unique<COnlineServiceConfig>();
    auto guitar = std::make_unique<CGuitarConfig>();
    auto calibration = std::make_unique<CCalibrationConfig>();
    auto hud = std::make_unique<CGameTypeHUDSettings>();
    CConfigFile* configs[] = {meta.get(),   score.get(),  streak.get(),      leaderboard.get(), radio.get(),
                              online.get(), guitar.get(), calibration.get(), hud.get()};
    // EXPECT rather than ASSERT, so one run names every file that fails to load.
    for (size_t i = 0; i < std::size(paths); ++i) EXPECT_TRUE(configs[i]->Load(paths[i])) << paths[i];
    EXPECT_TRUE(m_log.Lines().empty());

    EXPECT_GT(score->SingleNoteScore, 0u);
    EXPECT_GT(score->PerfectHitPercentage, 0.0f);
    // A multiplier limit of 1 would mean that a streak never raises the score.
    EXPECT_GT(streak->MaxMultiplier, 1u);
    for (u32 d = 0; d < 5; ++d) {
        EXPECT_GT(streak->StreakIncrement[d], 0u);
        EXPECT_GT(streak->StreakValue[d][9], streak->StreakValue[d][0]);
    }
    // Every window is open, for the guitar and for touch play.
    for (const bool touch : {false, true}) {
        // The getters take no mode argument and follow the global switch, so the same five
        // difficulties are read once for each mode.
        TouchPlay::SetActive(touch);
        for (u32 d = 0; d < 5; ++d) {
            EXPECT_GT(guitar->GetGemBeforeTolerance(d), 0.0f) << d;
            EXPECT_GT(guitar->GetGemAfterTolerance(d), 0.0f) << d;
            EXPECT_GT(guitar->GetStrumTimingWindow(d), 0.0f) << d;
            EXPECT_GT(guitar->GetPerfectHitTolerance(d), 0.0f) << d;
            // The perfect window has to be narrower than the normal one, otherwise every late hit
            // that counts would also be perfect.
            EXPECT_LT(guitar->GetPerfectHitTolerance(d), guitar->GetGemAfterTolerance(d)) << d;
        }
    }
    // The switch outlives this test, and tests that run later in the same process expect it to be
    // off.
    TouchPlay::SetActive(false);

    ASSERT_TRUE(online->IsLoaded());
    for (const char* build : {"Dev", "Release"}) {
        // The build name gives an environment id and the id gives the record. A build without an
        // environment, or an id without a record, ends in null, hence the ASSERT before the record
        // is used.
        const SOnlineEnvironment* env = online->FindEnvironment(online->GetBuildEnvironment(build));
        ASSERT_NE(env, nullptr) << build;
        for (u32 i = 0; i < 3; ++i) {
            // All three address slots point at the local machine, so a shipped build contacts no
            // outside server by default.
            EXPECT_STREQ(env->authUri[i].c_str(), "127.0.0.1");
            EXPECT_STREQ(env->lobbyUri[i].c_str(), "127.0.0.1");
        }
    }
}

TEST_F(ShippedConfigs, TheDemoSongItsSetListAndTheGameTypes) {
    auto listing = std::make_unique<CTrackListing>();
    ASSERT_TRUE(listing->LoadListing());
    const STrackRecord* warmup = listing->FindTrack("warmup");
    ASSERT_NE(warmup, nullptr);
    EXPECT_FALSE(warmup->artist.IsEmpty());
    EXPECT_GT(warmup->highwaySpeed[4], 0.0f);
    // Index 0 is a real entry, the first leaderboard; a track without one has -1.
    EXPECT_EQ(warmup->quickplayLeaderboardIndex, 0);

    CSetlistTable setlists;
    setlists.LoadSetlists();
    // Has to stop the test on failure, since the next line takes the first set list without
    // another check.
    ASSERT_EQ(setlists.Count(), 1u);
    const CLiveSetlist* set = setlists.Get(0);
    // Two demo songs, each in the listing with its own crowd video. The set
    // list streams no video of its own, so no song names it as its parent:
    // a parent would make the song ask for that streamed video and fail.
    ASSERT_EQ(set->GetTrackNames().Count(), 2u);
    EXPECT_STREQ(set->GetTrackNames()[0].text, "warmup");
    for (u32 i = 0; i < set->GetTrackNames().Count(); ++i) {
        const STrackRecord* track = listing->FindTrack(set->GetTrackNames()[i].text);
        // The set list stores names and not records, so a name missing from the listing shows up
        // only in this lookup. It has to be fatal because track is used right after it.
        ASSERT_NE(track, nullptr) << set->GetTrackNames()[i].text;
        EXPECT_TRUE(track->hasVideo) << track->name.c_str();
        EXPECT_TRUE(track->parentSetlist.IsEmpty()) << track->name.c_str();
    }

    CGameTypeRequirements requirements;
    EXPECT_EQ(requirements.LoadGameTypeRequirements(), 1u);
    for (u32 g = 0; g < 3; ++g) {
        EXPECT_EQ(requirements.Get(g).slots[0].present, 1u) << g;
        // Tests bit 1 of the role mask, value 2: slot 0 has to require that role in each of the
        // three game types. Other bits may be set as well.
        EXPECT_NE(requirements.Get(g).slots[0].requiredRoles & (1u << 1), 0u) << g;
    }
    // The capture has been running since before SetUp, so a warning from any of the three loads
    // above fails here.
    EXPECT_TRUE(m_log.Lines().empty());
}

}  // namespace

#include "game/config/configurations.h"
#include "game/config/game_config.h"

namespace {

// Follows the singletons through their whole life: absent, created in two stages, created again
// and destroyed.
TEST_F(ShippedConfigs, CreateConfigurationsMakesTheBootSingletons) {
    struct SSeen {
        bool gameConfigFirst = false;
        bool othersLater = false;
    } seen;
    // The lambda captures nothing, which is what lets it convert to a plain function pointer. Its
    // results therefore travel through the void pointer to seen, which lives on this stack frame
    // until the call returns.
    GameConfigurations::CreateConfigurations(
        [](void* c) {
            auto* s = static_cast<SSeen*>(c);
            // The callback runs between the two stages: the game configuration already exists,
            // while the others are still null. Code run from it may use GameConfig but none of the
            // rest.
            s->gameConfigFirst = GameConfig::Get() != nullptr;
            s->othersLater = MetaGameConfig::Get() == nullptr && OnlineServiceConfig::Get() == nullptr;
        },
        &seen);
    EXPECT_TRUE(seen.gameConfigFirst);
    EXPECT_TRUE(seen.othersLater);
    ASSERT_NE(OnlineServiceConfig::Get(), nullptr);
    // Being loaded, and not just created, shows that its file was read from the mounted bundle.
    EXPECT_TRUE(OnlineServiceConfig::Get()->IsLoaded());
    EXPECT_NE(ScoreConfig::Get(), nullptr);
    EXPECT_NE(StreakConfig::Get(), nullptr);
    EXPECT_NE(LeaderboardConfig::Get(), nullptr);
    EXPECT_NE(RadioConfig::Get(), nullptr);
    // The game configuration keeps its built-in values: no file is read.
    EXPECT_EQ(GameConfig::Get()->WindowSizeX, 1280);
    CGameConfig* game = GameConfig::Get();
    // A second call keeps the existing object. Replacing it would leave dangling every pointer
    // handed out before.
    GameConfigurations::CreateConfigurations();
    EXPECT_EQ(GameConfig::Get(), game);
    // Singletons would otherwise survive into later tests. After this call Get returns null again,
    // and the pointer held in game must no longer be used.
    GameConfigurations::DestroyConfigurations();
    EXPECT_EQ(GameConfig::Get(), nullptr);
    EXPECT_EQ(OnlineServiceConfig::Get(), nullptr);
    EXPECT_EQ(MetaGameConfig::Get(), nullptr);
}

}  // namespace
