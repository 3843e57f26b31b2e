// The game's two configuration downloads over the game object's life: made
// by the boot, requested once the boot configurations are in, stepped by the
// frame update and gone with the game.
#include "tests/game_object/game_fixture.h"

#include "game/services/config_download.h"

#include "platform/settings.h"

#include <chrono>
#include <string>
#include <thread>

namespace {
constexpr const char* kSettings[] = {CGameConfigDownloads::kGameKeySetting, CGameConfigDownloads::kGameCounterSetting,
                                     CGameConfigDownloads::kOnlineKeySetting,
                                     CGameConfigDownloads::kOnlineCounterSetting};

// A deployment that set the downloads' keys up.
class GameConfigDownloads : public GameFixture {
protected:
    void SetUp() override {
        for (const char* name : kSettings) Platform::SetSetting(name, "00112233445566778899aabbccddeeff");
        GameFixture::SetUp();
    }
    void TearDown() override {
        GameFixture::TearDown();
        for (const char* name : kSettings) Platform::SetSetting(name, nullptr);
    }
};

TEST_F(GameConfigDownloads, TheBootMakesBothTheConfigurationStepRequestsThemAndTheShutdownDeletesThem) {
    CGame& game = MakeGame();
    EXPECT_EQ(game.GetConfigDownloads(), nullptr);
    ASSERT_EQ(game.Boot(), 1u);
    CGameConfigDownloads* downloads = game.GetConfigDownloads();
    ASSERT_NE(downloads, nullptr);
    CConfigDownload* both[2] = {&downloads->GetGameConfig(), &downloads->GetOnlineServiceConfig()};
    for (CConfigDownload* d : both) EXPECT_EQ(d->GetState(), CConfigDownload::STATE_IDLE);
    // Not signed in: each try fails at once, without a content server no
    // fetch starts, and the retry waits its minute.
    for (CConfigDownload* d : both) d->SetSignedInQuery([] { return false; });
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
    for (CConfigDownload* d : both) {
        SCOPED_TRACE(d->GetKeyName());
        EXPECT_EQ(d->GetState(), CConfigDownload::STATE_FAILED);
        EXPECT_FALSE(d->HasFetch());
        EXPECT_STRNE(d->GetPath(), "") << "it was requested and ran";
    }
    EXPECT_STREQ(both[0]->GetKeyName(), "x0");
    EXPECT_STREQ(both[1]->GetKeyName(), "dc0");
    game.Shutdown();
    EXPECT_EQ(game.GetConfigDownloads(), nullptr);
}

TEST_F(GameConfigDownloads, AFailedDownloadIsTriedAgainByTheFrameUpdateAfterAMinute) {
    CGame& game = Booted();
    CConfigDownload& d = game.GetConfigDownloads()->GetGameConfig();
    u32 tries = 0;
    d.SetSignedInQuery([&tries] {
        ++tries;
        return false;
    });
    // A try ends when its fetch answers, which on a loaded machine can take
    // more than a few frames: a few frames, then more until it has ended,
    // bounded well inside the minute before the next try.
    const auto framesUntilEnded = [&] {
        for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
        for (u32 i = 0; i < 600 && d.GetState() != CConfigDownload::STATE_FAILED; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            game.Update(1.0f / 60);
        }
    };
    d.Request();
    framesUntilEnded();
    ASSERT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    const u32 first = tries;
    EXPECT_GE(first, 1u);
    game.Update(30.0f);
    game.Update(29.0f);
    EXPECT_EQ(tries, first) << "within the minute nothing is tried";
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    game.Update(1.5f);
    framesUntilEnded();
    EXPECT_GT(tries, first) << "the minute's end starts the next try";
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
}

// Without the keys set up nothing could be deciphered: a requested download
// fails at once, fetches and loads nothing and says nothing (the running
// game has no keys and no content server to ask).
TEST_F(GameConfigDownloads, WithoutItsKeysADownloadFailsQuietlyAndTriesNothing) {
    for (const char* name : kSettings) Platform::SetSetting(name, "");
    CGame& game = Booted();
    CConfigDownload& d = game.GetConfigDownloads()->GetGameConfig();
    u32 tries = 0;
    d.SetSignedInQuery([&tries] {
        ++tries;
        return true;
    });
    testing::internal::CaptureStderr();
    d.Request();
    for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
    game.Update(61.0f);
    for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    EXPECT_FALSE(d.HasFetch());
    EXPECT_EQ(tries, 0u) << "no fetch or load asked for the sign-in";
    EXPECT_EQ(err.find("Configuration download"), std::string::npos) << err;
}
}  // namespace
