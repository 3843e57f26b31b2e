// The HUD's configuration objects, its common archives, each role's
// "ConfigHUD3X2" and the paths of highway entities.
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/vocal_hud_config.h"
#include "tests/hud/hud_fixture.h"

namespace {

// Checks how HUD settings and archives get from disk into their objects, and which entity paths
// come from a highway's id or name. The fixture tests write small files or archives, load them
// directly or through a batch, wait for the end and compare what the objects hold. A repeated rule
// is that a later load replaces what an earlier one left, even values the new file omits. Objects
// reached through static accessors outlive a test's locals, so the tests that load them also
// release them.
class HUDConfigTest : public HUDContentTest {};

// The output starts with a marker text, so a formatter that returns without writing can be told
// from one that clears the path.
std::string EntityPath(i32 id, u32 tier) {
    CFixedString<260> out("unchanged");
    FormatHighwayEntityPath(out, id, tier);
    return out.c_str();
}

std::string NamedPath(const char* name, u32 channel, u32 tier) {
    CFixedString<260> out("unchanged");
    FormatNamedHighwayEntityPath(out, name, channel, tier);
    return out.c_str();
}

}  // namespace

TEST(HUDEntityPaths, IdAndNameFormsByTierAndMode) {
    // The id is padded with zeros to six digits, so 12 becomes HW000012. Tiers 1 and 2 share the
    // Low entity, while tier 4 takes the full one.
    EXPECT_EQ(EntityPath(12, 2), "QBTV/Highways/HW000012/HW000012_ArtIOSLow.ent");
    EXPECT_EQ(EntityPath(12, 1), "QBTV/Highways/HW000012/HW000012_ArtIOSLow.ent");
    EXPECT_EQ(EntityPath(12, 4), "QBTV/Highways/HW000012/HW000012_ArtIOS.ent");
    EXPECT_EQ(EntityPath(123456, 4), "QBTV/Highways/HW123456/HW123456_ArtIOS.ent");
    EXPECT_EQ(EntityPath(-1, 4), "unchanged") << "no highway id: the caller requests nothing";
    // Channel 0 selects the QBLive folder and channel 1 selects QBTV; the tier picks the suffix as
    // it does for ids.
    EXPECT_EQ(NamedPath("Blue", 0, 4), "QBLive/Highways/Blue/Blue_ArtIOS.ent");
    EXPECT_EQ(NamedPath("Blue", 1, 2), "QBTV/Highways/Blue/Blue_ArtIOSLow.ent");
    EXPECT_EQ(NamedPath("", 0, 4), "unchanged");
    EXPECT_EQ(NamedPath(nullptr, 0, 4), "unchanged");
}

TEST(HUDEntityPaths, NamesThatWouldLeaveTheHighwayFolderAreRefused) {
    // The refused names hold a slash or backslash, a colon, a control character or two dots in a
    // row, or are empty. "ok..not" shows that double dots are refused inside a name too, not only
    // as a whole path step.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"Blue", true},          {"Neon_Grid-2", true}, {"..", false},         {"../../etc", false},
        {"a/b", false},          {"a\\b", false},       {"c:evil", false},     {"tab\there", false},
        {"ok..not", false},      {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeHighwayName(c.name), c.safe) << c.name;
        // The formatter has to agree with the predicate on each name, so a refused name can never
        // end up in a path.
        EXPECT_EQ(NamedPath(c.name, 0, 4) != "unchanged", c.safe) << c.name;
    }
    // The limit is inclusive: a name of exactly kMaxHighwayName characters passes and one more
    // character fails.
    const std::string longest(kMaxHighwayName, 'h');
    EXPECT_TRUE(IsSafeHighwayName(longest.c_str()));
    EXPECT_FALSE(IsSafeHighwayName((longest + "h").c_str())) << "over-long names are refused";
}

TEST_F(HUDConfigTest, LoadingTwiceReadsTheFilesAgainIntoTheSameObjects) {
    WriteFile("configs/hud/guitar/confighudcommon.xml",
              Bytes("<config><HUDFadeInOutTime>0.5</HUDFadeInOutTime></config>"));
    WriteFile("configs/hud/vocal/confighudcommon.xml",
              Bytes("<config><HUDFadeInOutTime>0.25</HUDFadeInOutTime></config>"));
    HUDConfigs::Load();
    CHUDCommonConfig* common = HUDCommonConfig::Get();
    CVocalHUDCommonConfig* vocal = VocalHUDCommonConfig::Get();
    ASSERT_NE(common, nullptr);
    ASSERT_NE(vocal, nullptr);
    EXPECT_NE(HUDCameraConfig::Get(), nullptr);
    EXPECT_NE(VocalHUDTypesConfig::Get(), nullptr);
    EXPECT_FLOAT_EQ(common->settings.HUDFadeInOutTime, 0.5f);
    // Changes the value in memory only. If the second Load skipped the file because the object
    // already exists, 9.0 would survive and the 0.5 check would fail.
    common->settings.HUDFadeInOutTime = 9.0f;
    HUDConfigs::Load();
    // The address must stay the same across a reload, so that pointers taken earlier remain usable
    // until Release.
    EXPECT_EQ(HUDCommonConfig::Get(), common) << "no second creation";
    EXPECT_EQ(VocalHUDCommonConfig::Get(), vocal);
    EXPECT_FLOAT_EQ(common->settings.HUDFadeInOutTime, 0.5f) << "the file was read again";
    HUDConfigs::Release();
    EXPECT_EQ(HUDCommonConfig::Get(), nullptr);
    EXPECT_EQ(HUDCameraConfig::Get(), nullptr);
    EXPECT_EQ(VocalHUDCommonConfig::Get(), nullptr);
}

TEST_F(HUDConfigTest, TheCommonArchivesLoadInOneBatchInTheirOrder) {
    for (const char* rel : {"far/hudcommon.far", "far/hudvocal_common.far", "far/hudguitar_common.far"})
        WriteFar(rel, {{std::string(rel).substr(4) + ".txt", Bytes(rel), false}});
    CHUDCommonArchives& archives = CHUDCommonArchives::Get();
    EXPECT_EQ(&archives, &CHUDCommonArchives::Get());
    EXPECT_FALSE(archives.IsLoaded()) << "nothing requested";
    EXPECT_EQ(archives.GetState(), -1);
    archives.Load();
    // Waits at most 500 times 10 ms, about five seconds, so a batch that never ends fails the
    // checks instead of hanging the run.
    for (int i = 0; i < 500 && archives.GetState() == CAssetManager::STATE_SUBMITTED; ++i) Thread::SleepMs(10);
    EXPECT_TRUE(archives.IsLoaded());
    EXPECT_EQ(Text(Manager().FindGenericFile("hudcommon.far.txt")), "far/hudcommon.far");
    EXPECT_EQ(Text(Manager().FindGenericFile("hudguitar_common.far.txt")), "far/hudguitar_common.far");
    archives.Release();
    EXPECT_FALSE(archives.IsLoaded());
    // Destroys the shared instance so that the next test starts with nothing requested; the
    // archives reference must not be used after this.
    CHUDCommonArchives::DestroyInstance();
}

TEST_F(HUDConfigTest, AMissingCommonArchiveEndsTheBatchWithoutLoading) {
    // Only one of the three common archives exists, so one successful request must not be enough
    // to count as loaded.
    WriteFar("far/hudcommon.far", {{"only.txt", Bytes("one"), false}});
    CHUDCommonArchives& archives = CHUDCommonArchives::Get();
    archives.Load();
    for (int i = 0; i < 500 && archives.GetState() == CAssetManager::STATE_SUBMITTED; ++i) Thread::SleepMs(10);
    // Rules out a timeout of the loop above, which would also leave IsLoaded false and look like a
    // batch that ended in failure.
    EXPECT_NE(archives.GetState(), CAssetManager::STATE_SUBMITTED);
    EXPECT_FALSE(archives.IsLoaded());
    CHUDCommonArchives::DestroyInstance();
}

TEST_F(HUDConfigTest, AHolderTakesItsConfigurationFromTheLoadedBatchAndClearsOnlyItsRole) {
    WriteHighway("far/highways/blue.far", "PhoneLandscape");
    CHUDHighwayAssets pair[2];
    CBatchPtr batch;
    CAssetManager::NewBatch(batch, nullptr);
    // This request carries a prefix where the other tests pass null, and the holder must still
    // find its configuration in the batch.
    CFixedString<260> prefix("HUDRole1/");
    batch->AddRequest(CFixedString<260>("FAR/Highways/Blue.FAR"), 0, 0, &prefix);
    Manager().SubmitBatch(batch);
    batch->Wait();
    pair[0].OnBatchLoaded(*batch);
    EXPECT_TRUE(pair[0].HasConfigFile());
    SGuitarHUDType copy;
    pair[0].CopyConfig(copy);
    EXPECT_STREQ(copy.camera.c_str(), "PhoneLandscape");
    EXPECT_STREQ(copy.description.c_str(), "test");

    pair[1].RequestEntity("QBLive/Highways/Blue/Blue_ArtIOS.ent");
    EXPECT_STREQ(pair[1].GetRequestedEntity(), "QBLive/Highways/Blue/Blue_ArtIOS.ent");
    // The second argument is the role, used as an index into the pair. Role 2 lies past the last
    // holder, so the call must leave both untouched.
    CHUDHighwayAssets::Clear(pair, 2);
    EXPECT_TRUE(pair[0].HasConfigFile()) << "role 2 has no holder";
    EXPECT_STREQ(pair[1].GetRequestedEntity(), "QBLive/Highways/Blue/Blue_ArtIOS.ent");
    // Clearing role 1 empties its requested entity, while the configuration of role 0 has to
    // survive.
    CHUDHighwayAssets::Clear(pair, 1);
    EXPECT_STREQ(pair[1].GetRequestedEntity(), "");
    EXPECT_TRUE(pair[0].HasConfigFile());
    CHUDHighwayAssets::Clear(pair, 0);
    EXPECT_FALSE(pair[0].HasConfigFile());
}

TEST_F(HUDConfigTest, ABatchWithoutTheConfigurationKeepsTheDefaults) {
    WriteFar("far/highways/plain.far", {{"readme.txt", Bytes("x"), false}});
    CHUDHighwayAssets holder;
    CBatchPtr batch;
    CAssetManager::NewBatch(batch, nullptr);
    batch->AddRequest(CFixedString<260>("FAR/Highways/Plain.FAR"), 0, 0, nullptr);
    Manager().SubmitBatch(batch);
    batch->Wait();
    holder.OnBatchLoaded(*batch);
    EXPECT_FALSE(holder.HasConfigFile());
    SGuitarHUDType copy;
    // Fills the target beforehand to show that CopyConfig overwrites it even when the holder has
    // only defaults to give.
    copy.camera.Assign("stale");
    holder.CopyConfig(copy);
    EXPECT_STREQ(copy.camera.c_str(), "");
}

TEST_F(HUDConfigTest, ABatchWithoutTheConfigurationDropsTheFileOfTheHighwayBefore) {
    WriteHighway("far/highways/blue.far", "PhoneLandscape");
    WriteFar("far/highways/plain.far", {{"readme.txt", Bytes("x"), false}});
    CHUDHighwayAssets holder;
    auto loadInto = [&](const char* archive) {
        CBatchPtr batch;
        CAssetManager::NewBatch(batch, nullptr);
        batch->AddRequest(CFixedString<260>(archive), 0, 0, nullptr);
        Manager().SubmitBatch(batch);
        batch->Wait();
        holder.OnBatchLoaded(*batch);
    };
    loadInto("FAR/Highways/Blue.FAR");
    // Without a configuration held at this point, the final check would pass without proving that
    // anything was dropped.
    ASSERT_TRUE(holder.HasConfigFile());
    // No clear in between: the holder itself must not keep the old file.
    loadInto("FAR/Highways/Plain.FAR");
    EXPECT_FALSE(holder.HasConfigFile());
}

// The holder's record belongs to the highway loaded last: what an earlier
// highway set and the next one leaves out (or a next one without the file
// at all) goes back to the defaults.
TEST_F(HUDConfigTest, TheNextHighwayKeepsNothingOfTheOneBefore) {
    // Sets a lane width, a material, a model and a texture that the sparse file leaves out, so
    // each one has something to lose on the next load.
    const std::string full =
        "<HUDType camera=\"PhoneLandscape\" description=\"full\">"
        "<Highway HighwayLaneWidthSolo=\"2.5\" HighwayFloorMaterialID=\"Floor\"/>"
        "<Gems PersonalBestMarkerLeftModel=\"MarkerL\" GemTrailStreakTexture=\"Streak\"/></HUDType>";
    WriteFar("far/highways/full.far", {{"confighud3x2.xml", Bytes(full), false}});
    WriteFar("far/highways/sparse.far",
             {{"confighud3x2.xml", Bytes("<HUDType camera=\"PhonePortrait\" description=\"sparse\"/>"), false}});
    WriteFar("far/highways/plain.far", {{"readme.txt", Bytes("x"), false}});
    // The two successors cover different paths: Sparse brings a file with few attributes, Plain
    // brings no file. The expected camera is therefore the new one or the empty default.
    struct Case {
        const char* next;
        const char* camera;
    } cases[] = {{"FAR/Highways/Sparse.FAR", "PhonePortrait"}, {"FAR/Highways/Plain.FAR", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // A new holder for each case keeps the first successor from influencing the second.
        CHUDHighwayAssets holder;
        auto loadInto = [&](const char* archive) {
            CBatchPtr batch;
            CAssetManager::NewBatch(batch, nullptr);
            batch->AddRequest(CFixedString<260>(archive), 0, 0, nullptr);
            Manager().SubmitBatch(batch);
            batch->Wait();
            holder.OnBatchLoaded(*batch);
        };
        loadInto("FAR/Highways/Full.FAR");
        SGuitarHUDType first;
        holder.CopyConfig(first);
        // Confirms that the full values arrived; otherwise the comparisons with the defaults below
        // could pass with nothing to reset.
        ASSERT_FLOAT_EQ(first.laneWidthSolo, 2.5f);
        ASSERT_STREQ(first.personalBestMarkerLeftModel.c_str(), "MarkerL");
        loadInto(c.next);
        SGuitarHUDType next;
        holder.CopyConfig(next);
        // The expected values come from a default-constructed record, so the test stays right if a
        // default changes.
        const SGuitarHUDType fresh;
        EXPECT_STREQ(next.camera.c_str(), c.camera);
        EXPECT_FLOAT_EQ(next.laneWidthSolo, fresh.laneWidthSolo);
        EXPECT_STREQ(next.highwayFloorMaterialId.c_str(), fresh.highwayFloorMaterialId.c_str());
        EXPECT_STREQ(next.personalBestMarkerLeftModel.c_str(), fresh.personalBestMarkerLeftModel.c_str());
        EXPECT_STREQ(next.gemTrailStreakTexture.c_str(), fresh.gemTrailStreakTexture.c_str());
    }
}
