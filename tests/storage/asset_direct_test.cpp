// The direct generic-file look-ups: files a batch loaded, found without the
// path prefix, and enciphered files deciphered by the key their path names.
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "tests/storage/asset_fixture.h"

namespace {

const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const u8 kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

class DirectTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        keys.SetHeap(nullptr);
        ASSERT_TRUE(keys.AddKeyWithCounter("good", kKey, 16, kCounter, 16));
        u8 other[16];
        std::memcpy(other, kKey, 16);
        other[0] ^= 0x80;
        ASSERT_TRUE(keys.AddKeyWithCounter("wrong", other, 16, kCounter, 16));
        SEncryptedFilesystemDesc d;
        d.pManager = FileSystemManager::Get();
        d.pKeyStore = &keys;
        d.tPath.Assign("/sealed");
        u32 id = 0;
        ASSERT_EQ(FileSystemManager::Get()->MountEncrypted("/encrypted", d, 0, &id), 0u);
    }
    void Seal(const char* rel, const std::string& text) {
        std::vector<u8> file;
        ASSERT_TRUE(Enciphered::Encipher(reinterpret_cast<const u8*>(text.data()), text.size(), kKey, kCounter, 8, file));
        WriteFile(std::string("sealed/") + rel, file);
    }
    bool Load(const char* path) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose(path);
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        kept.push_back(batch);
        return batch->GetStatus() == CAssetManager::STATE_LOADED;
    }
    EncryptionKeyStore keys;
    std::vector<Pointer<CAssetManager::CAssetBatch>> kept;  // they hold their records
};

TEST_F(DirectTest, FindReturnsOnlyWhatABatchLoadedDeciphered) {
    const std::string text(700, 'n');  // three chunks
    Seal("notes.xml", "<notes>" + text + "</notes>");
    const char* path = "/encrypted/notes.xml?keyname=good";
    EXPECT_FALSE(Manager().FindGenericFileDirect(path));  // never loads
    EXPECT_EQ(Manager().GetAssetCount(), 0u);
    ASSERT_TRUE(Load(path));
    Pointer<CGenericFileContainer> f = Manager().FindGenericFileDirect(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(Text(f), "<notes>" + text + "</notes>");
    EXPECT_EQ(f->GetBuffer()[f->GetSize()], '\0');
    // Backslashes reach the same record; the key name is part of the path.
    EXPECT_EQ(Manager().FindGenericFileDirect("\\encrypted\\notes.xml?keyname=good").Get(), f.Get());
    EXPECT_FALSE(Manager().FindGenericFileDirect("/encrypted/notes.xml?keyname=wrong"));
}

TEST_F(DirectTest, GetLoadsAndAnswersNullForWhatCannotBeRead) {
    Seal("a.txt", "sealed a");
    WriteFile("plain/b.txt", TextBytes("plain b"));
    struct Case {
        const char* path;
        const char* text;  // null: no file
    };
    const Case cases[] = {
        {"/encrypted/a.txt?keyname=good", "sealed a"},
        {"/encrypted/a.txt?keyname=wrong", nullptr},
        {"/encrypted/a.txt?keyname=unknown", nullptr},
        {"/encrypted/a.txt", nullptr},
        {"/encrypted/missing.txt?keyname=good", nullptr},
        {"plain/b.txt", "plain b"},
        {"plain/none.txt", nullptr},
    };
    for (const Case& c : cases) {
        Pointer<CGenericFileContainer> f = Manager().GetGenericFileDirect(c.path);
        if (c.text) {
            EXPECT_EQ(Text(f), c.text) << c.path;
        } else {
            EXPECT_FALSE(f) << c.path;
        }
    }
}

}  // namespace
