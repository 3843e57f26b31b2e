// Named XML data files: from the text a batch loaded, or from the file.
#include "storage/asset/data_file_cache.h"
#include "tests/storage/asset_fixture.h"

#include <filesystem>

// Checks how a named XML file becomes a parsed document, either from text that a loaded batch
// still holds or from the disk. The first test closes off the disk route, so success there proves
// that the batch's text was used; the second covers loose, absent and malformed files. The last
// test uses no fixture and follows the parameter cache, which accepts names after Init, hands back
// the registered slot and forgets it on Unload.
class DataFileTest : public AssetTest {};

TEST_F(DataFileTest, ABatchLoadedFileParsesWithoutTheFile) {
    WriteFar("far/cfg.far", {{"cfg/params.xml", TextBytes("<Params><Speed>3</Speed></Params>"), true}});
    Pointer<CAssetManager::CArchiveBatch> batch = Manager().LoadBatch("far/cfg.far", 0, "", false);
    batch->Wait();
    ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
    // The archive is closed and nothing on disk has this path.
    ASSERT_FALSE(std::filesystem::exists(m_dir.Path() / "cfg/params.xml"));

    DataFileCache cache;
    cache.SetName("Palettes");
    XmlDocument doc;
    // Case and slashes differ from the name in the archive, so the look-up must normalise the
    // path. The batch is still in scope and keeps the loaded text findable.
    ASSERT_TRUE(cache.Load("CFG\\PARAMS.XML", doc));
    ASSERT_NE(doc.first_node(), nullptr);
    EXPECT_STREQ(doc.first_node()->name(), "Params");
    u32 speed = 0;
    EXPECT_TRUE(XmlValue::GetUInt(doc.first_node()->first_node("Speed"), speed));
    EXPECT_EQ(speed, 3u);
}

TEST_F(DataFileTest, FilesOnDiskMissingFilesAndBadText) {
    WriteFile("loose.xml", TextBytes("<Loose a=\"1\"/>"));
    WriteFile("broken.xml", TextBytes("<Open><Unclosed>"));
    DataFileCache cache;
    XmlDocument doc;
    ASSERT_TRUE(cache.Load("loose.xml", doc));
    ASSERT_NE(doc.first_node(), nullptr);
    EXPECT_STREQ(doc.first_node()->name(), "Loose");

    XmlDocument untouched;
    char keep[] = "<Keep/>";
    // Length 7 leaves out the array's closing zero. This content has to survive the failed Load
    // below.
    ParseXmlFromMemory(untouched, keep, 7);
    EXPECT_FALSE(cache.Load("nowhere.xml", untouched));
    ASSERT_NE(untouched.first_node(), nullptr);
    EXPECT_STREQ(untouched.first_node()->name(), "Keep");

    XmlDocument broken;
    // Load tells whether text was found, not whether it was well formed. A caller must also test
    // first_node().
    EXPECT_TRUE(cache.Load("broken.xml", broken));
    EXPECT_EQ(broken.first_node(), nullptr);
}

TEST(ParameterFileCache, RegisterOnceAndUnloadSafely) {
    ParameterFileCache cache;
    cache.Unload();  // before Init
    void* logic = nullptr;
    void* other = nullptr;
    // A registration before Init is refused and leaves no entry behind, or the same name would be
    // refused again after Init.
    EXPECT_FALSE(cache.Register("Singing Logic Parameters", &logic));
    cache.Init();
    EXPECT_TRUE(cache.Register("Singing Logic Parameters", &logic));
    EXPECT_TRUE(cache.Register("Singing Scoring Parameters", &other));
    // A taken name keeps its first slot, so Find still answers &logic and not &other.
    EXPECT_FALSE(cache.Register("Singing Logic Parameters", &other));
    EXPECT_EQ(cache.Find("Singing Logic Parameters"), &logic);
    cache.Unload();
    cache.Unload();
    EXPECT_EQ(cache.Find("Singing Logic Parameters"), nullptr);
}
