#include "game/services/game_features.h"

#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"

#include <gtest/gtest.h>

namespace {
class GameFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override { CGameFeatures::ResetFactories(); }
    void TearDown() override { CGameFeatures::ResetFactories(); }
};

TEST_F(GameFeaturesTest, WithoutHigherLayersTheGamesOwnRowsAreCreatedInOrder) {
    ASSERT_FALSE(ServiceRegistry::Exists());
    {
        CGameFeatures features;
        features.Create();
        ASSERT_NE(features.GetRegistry(), nullptr);
        EXPECT_EQ(ServiceRegistry::Instance(), features.GetRegistry());
        EXPECT_TRUE(features.GetRegistry()->IsStarted());
        const std::vector<u32> expected{4, 6, 8, 14, 28, 63, 64, 65, 66, 68, 69, 82, 92};
        EXPECT_EQ(features.GetCreatedRows(), expected);
        MatchMakingVersion* version = MatchMakingVersion::Find();
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->m_uMajor, 25u);
        EXPECT_EQ(version->m_uMinor, 1u);
        ASSERT_NE(CUserStorageLog::Find(), nullptr);
        EXPECT_STREQ(CUserStorageLog::Find()->GetPath(), "/UserStorage");
        EXPECT_EQ(CCloudConfigFeature::FindCloudConfig(), &CloudConfig::Main());
        EXPECT_EQ(CCloudConfigFeature::FindKillswitchConfig(), &CloudConfig::Killswitches());
        features.Release();
        EXPECT_FALSE(ServiceRegistry::Exists());
        EXPECT_EQ(features.GetRegistry(), nullptr);
    }
    EXPECT_FALSE(ServiceRegistry::Exists());
}
}  // namespace
