// The guitar configuration the judgement reads: loaded from its file, an
// absent file reported, and never silently re-created empty.
#include "game/config/guitar_config.h"
#include "game/rules/guitar/guitar_traits.h"
#include "tests/config/config_fixture.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace {

class GuitarConfigUse : public ConfigFiles {
protected:
    void TearDown() override {
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }
};

TEST_F(GuitarConfigUse, AMissingFileIsReportedAsAnError) {
    ASSERT_EQ(GuitarConfig::Get(), nullptr);
    EXPECT_FALSE(GuitarJudgementConfig::Acquire());
    EXPECT_FALSE(GuitarJudgementConfig::WasLoaded());
    EXPECT_EQ(LinesContaining("Configs/Config_Guitar.xml could not be read"), 1u);
    GuitarJudgementConfig::Release();
    EXPECT_EQ(GuitarConfig::Get(), nullptr);
}

TEST_F(GuitarConfigUse, TheFileIsLoadedOnFirstUseAndKeptWhileHeld) {
    Write(CGuitarConfig::kPath, Judgement::SmallGuitarConfig());
    ASSERT_TRUE(GuitarJudgementConfig::Acquire());
    ASSERT_TRUE(GuitarJudgementConfig::Acquire());  // a second holder
    EXPECT_FLOAT_EQ(GuitarJudgementConfig::Get()->GetStrumTimingWindow(4), 0.05f);
    GuitarJudgementConfig::Release();
    EXPECT_NE(GuitarConfig::Get(), nullptr) << "still held";
    GuitarJudgementConfig::Release();
    EXPECT_EQ(GuitarConfig::Get(), nullptr);
    // A later reader gets the file's values again, not an empty object.
    const CGuitarConfig* again = GuitarJudgementConfig::Get();
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->GetGemAfterTolerance(4), 0.1f);
    EXPECT_EQ(LinesContaining("could not be read"), 0u);
}

}  // namespace

namespace {

TEST_F(GuitarConfigUse, AConfigurationMadeElsewhereIsLeftToItsMaker) {
    CGuitarConfig* made = GuitarConfig::Create();
    EXPECT_TRUE(GuitarJudgementConfig::Acquire());
    GuitarJudgementConfig::Release();
    EXPECT_EQ(GuitarConfig::Get(), made);
}

}  // namespace
