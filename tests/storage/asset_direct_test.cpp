// The direct generic-file look-ups: files a batch loaded, found without the
// path prefix, and enciphered files deciphered by the key their path names.
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "tests/storage/asset_fixture.h"

namespace {

// Mounts a directory of enciphered files at /encrypted and checks which paths, keys and calls lead
// to readable text. Seal writes an enciphered file into that directory, and the keyname in a path
// picks the key for reading it. Loading happens on the manager's own thread, so a test submits a
// batch, waits, and then reads the outcome. Records last only while somebody holds them, which is
// why the fixture keeps its batches. Further tests cover path splitting, batch creation, file
// requests and request groups.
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
        // Flips one bit, so the first byte goes from 0x01 to 0x81. "wrong" is thus a known name
        // with an unfitting key, a different case from a name the store does not have.
        other[0] ^= 0x80;
        ASSERT_TRUE(keys.AddKeyWithCounter("wrong", other, 16, kCounter, 16));
        SEncryptedFilesystemDesc d;
        d.pManager = FileSystemManager::Get();
        d.pKeyStore = &keys;
        // The mount reads the directory that Seal writes to: /encrypted/a.txt is served from
        // sealed/a.txt.
        d.tPath.Assign("/sealed");
        u32 id = 0;
        ASSERT_EQ(FileSystemManager::Get()->MountEncrypted("/encrypted", d, 0, &id), 0u);
    }
    // ASSERT_TRUE returns from the function it stands in, so Seal must return void. A failure here
    // ends Seal but not the test that called it.
    void Seal(const char* rel, const std::string& text) {
        std::vector<u8> file;
        ASSERT_TRUE(Enciphered::Encipher(reinterpret_cast<const u8*>(text.data()), text.size(), kKey, kCounter, 8, file));
        WriteFile(std::string("sealed/") + rel, file);
    }
    // Runs a batch with one loose file to its end. GetStatus is read after Wait because the
    // loading thread sets the outcome, and the batch goes into kept so that its record is still in
    // the table after the return.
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
    // The failed look-up must not leave an empty record behind either.
    EXPECT_EQ(Manager().GetAssetCount(), 0u);
    ASSERT_TRUE(Load(path));
    Pointer<CGenericFileContainer> f = Manager().FindGenericFileDirect(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(Text(f), "<notes>" + text + "</notes>");
    // The buffer has one zero byte beyond its size, so the contents can be read as a C string.
    EXPECT_EQ(f->GetBuffer()[f->GetSize()], '\0');
    // Backslashes reach the same record; the key name is part of the path.
    EXPECT_EQ(Manager().FindGenericFileDirect("\\encrypted\\notes.xml?keyname=good").Get(), f.Get());
    // Without the key name in the record's path, text deciphered with the good key would be handed
    // out for a path that names the wrong one.
    EXPECT_FALSE(Manager().FindGenericFileDirect("/encrypted/notes.xml?keyname=wrong"));
}

TEST_F(DirectTest, GetLoadsAndAnswersNullForWhatCannotBeRead) {
    Seal("a.txt", "sealed a");
    WriteFile("plain/b.txt", TextBytes("plain b"));
    struct Case {
        const char* path;
        const char* text;  // null: no file
    };
    // A wrong, unknown or absent key ends in null just like a missing file, so a caller never has
    // to tell garbled bytes from real ones.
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
        // No batch was submitted for these paths: unlike the Find form, Get loads the file itself
        // before it returns.
        Pointer<CGenericFileContainer> f = Manager().GetGenericFileDirect(c.path);
        if (c.text) {
            EXPECT_EQ(Text(f), c.text) << c.path;
        } else {
            EXPECT_FALSE(f) << c.path;
        }
    }
}

}  // namespace

namespace {

TEST(AssetPaths, BuildAssetPathSplitsTheExtension) {
    struct Case {
        const char* in;
        const char* path;
        const char* ext;
    };
    // The extension is what follows the last dot before any '?': "a.bin?keyname=k" gives "bin",
    // and "archive.tar.far" gives "far". Backslashes are turned but capitals stay, unlike in the
    // keys of the record table.
    const Case cases[] = {
        {"Songs\\Intro.XML", "Songs/Intro.XML", "XML"},
        {"/encrypted/a.bin?keyname=k", "/encrypted/a.bin?keyname=k", "bin"},
        {"archive.tar.far", "archive.tar.far", "far"},
        {"noext", "noext", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        CAssetManager::SAssetPath out;
        // Old text in the output shows whether a path without an extension really clears the
        // field.
        out.extension.Assign("stale");
        CAssetManager::BuildAssetPath(out, CHeapString(c.in));
        EXPECT_STREQ(out.path.c_str(), c.path) << c.in;
        EXPECT_STREQ(out.extension.c_str(), c.ext) << c.in;
    }
    CAssetManager::SAssetPath out;
    // An overlong path is cut and not refused: 300 characters become 259.
    CAssetManager::BuildAssetPath(out, CHeapString(std::string(300, 'a').c_str()));
    EXPECT_EQ(out.path.Length(), 259u);
}

// Counts the group's notifications and keeps the latest outcome. The members are atomic because
// the notification may come from the loading thread while the test's thread reads them.
class CTwoFiles final : public CAssetRequestGroup {
public:
    std::atomic<int> calls{0};
    std::atomic<bool> success{false};

protected:
    void OnBatchLoaded(bool ok) override {
        // The outcome is stored before the count rises, so whoever sees the new count also sees
        // the outcome that belongs to it.
        success = ok;
        ++calls;
    }
};

}  // namespace

TEST_F(DirectTest, BatchCreatorsAndFileRequests) {
    Pointer<CAssetManager::CBatch> a, b, c;
    CAssetManager::NewBatch(a, nullptr);
    CAssetManager::CreateBatch(b, 1);
    CAssetManager::CreateBatch2(c, 1);
    // The three creators take different arguments but must give the same start: a created batch
    // without items.
    for (auto* batch : {&a, &b, &c}) {
        ASSERT_TRUE(*batch);
        EXPECT_EQ((*batch)->GetState(), CAssetManager::STATE_CREATED);
        EXPECT_EQ((*batch)->GetItemCount(), 0u);
    }
    // Request groups' file requests: linked once, unlinked once.
    CAssetManager::SFileRequest r1, r2;
    Manager().RegisterFileRequest(&r1, "Hud\\Highway.ent", 1, 2);
    Manager().RegisterFileRequest(&r2, "hud/other.ent", 0, 0);
    // r1 is already linked, so this call is ignored as a whole: the count stays 2, and the path
    // and both numbers keep their first values.
    Manager().RegisterFileRequest(&r1, "again.ent", 9, 9);
    EXPECT_EQ(Manager().GetFileRequestCount(), 2u);
    EXPECT_STREQ(r1.path.c_str(), "Hud/Highway.ent");
    EXPECT_EQ(r1.a, 1u);
    EXPECT_EQ(r1.b, 2u);
    Manager().UnregisterFileRequest(&r1);
    Manager().UnregisterFileRequest(&r1);
    EXPECT_EQ(Manager().GetFileRequestCount(), 1u);
    // The manager was given the addresses of local objects, so both must be unlinked before they
    // go out of scope.
    Manager().UnregisterFileRequest(&r2);
    EXPECT_EQ(Manager().GetFileRequestCount(), 0u);
}

TEST_F(DirectTest, ARequestGroupLoadsItsFilesAndHearsOnce) {
    WriteFile("hud/a.txt", TextBytes("first"));
    Seal("b.txt", "second");
    CTwoFiles group;
    EXPECT_FALSE(group.Load());  // nothing asked for
    EXPECT_FALSE(group.AddPath(""));
    ASSERT_TRUE(group.AddPath("hud\\a.txt"));
    ASSERT_TRUE(group.AddPath("/encrypted/b.txt?keyname=good"));
    ASSERT_TRUE(group.Load());
    group.GetBatch()->Wait();
    // The group is told once per batch, not once per file, and the call must have run by the time
    // Wait returns, since nothing else is waited for here.
    EXPECT_EQ(group.calls.load(), 1);
    EXPECT_TRUE(group.success.load());
    EXPECT_EQ(Text(group.FindFile("hud/a.txt")), "first");
    EXPECT_EQ(Text(group.FindFile("/encrypted/b.txt?keyname=good")), "second");
    EXPECT_FALSE(group.FindFile("hud/other.txt"));  // not one of the group's
    group.ClearPaths();
    EXPECT_EQ(group.GetPathCount(), 0u);
    // FindFile answers only for paths on the group's list, so clearing the list hides even a file
    // that was loaded.
    EXPECT_FALSE(group.FindFile("hud/a.txt"));
    // A missing file fails the batch, once.
    CTwoFiles broken;
    ASSERT_TRUE(broken.AddPath("hud/missing.txt"));
    ASSERT_TRUE(broken.Load());
    broken.GetBatch()->Wait();
    EXPECT_EQ(broken.calls.load(), 1);
    EXPECT_FALSE(broken.success.load());
}

// A caller that polls the finished flag reads the outcome right after it:
// the outcome must already be there when the flag is.
TEST_F(DirectTest, APolledBatchHasItsOutcomeOnceItReadsFinished) {
    WriteFile("plain/polled.txt", TextBytes("polled"));
    // The moment between raising the flag and storing the outcome would be very short, so one
    // batch could easily miss it; many rounds make a wrong order likely to show.
    for (int i = 0; i < 400; ++i) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("plain/polled.txt");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        // Spins on purpose. Wait could hide a flag that is raised too early, while an empty loop
        // reads the state as soon as the flag turns.
        while (!batch->IsFinished()) {
        }
        ASSERT_EQ(batch->GetState(), CAssetManager::STATE_LOADED) << "batch " << i;
    }
}
