// The engine start mounts the shipped packed image between the native
// folders and the archives, starts without it, and unmounts it again.
#include "app/application_thread.h"
#include "game/game.h"
#include "core/string/paths.h"
#include "tests/storage/image_fixture.h"


namespace {

struct SSeen {
    std::vector<std::string> rootMounts;  // in table order
    SReadBack about;
};

// Looks at the mounts and reads the image's text while the engine runs.
class CMountProbe final : public CGame {
public:
    explicit CMountProbe(SSeen* seen) : m_pSeen(seen) {}
    u32 Initialise(void*) override {
        FileSystemManager* files = FileSystemManager::Get();
        for (u32 i = 0; i < files->GetMountCount(); ++i)
            if (files->GetMount(i).uHash == kRootMountHash)
                m_pSeen->rootMounts.push_back(files->GetMount(i).tFilesystem->GetName());
        m_pSeen->about = ReadThroughManager("/DISC/ABOUT.TXT");
        return 1;
    }
    u32 UpdateActive(f32) override { return 0; }
    u32 UpdateInactive(f32) override { return 0; }

private:
    SSeen* m_pSeen;
};

class ImageStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bundle = m_dir.Path() / "bundle";
        std::filesystem::copy(ENGINE_BINARY_DIR "/bundle", m_bundle, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_dir.Path() / "documents");
        Platform::SetBundlePath(m_bundle.string().c_str());
        Platform::SetDocumentsPath((m_dir.Path() / "documents").string().c_str());
    }
    void TearDown() override {
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
    }

    // Start-up, one frame, shutdown; false when start-up failed or a heap
    // block was left behind.
    bool Boot(SSeen& seen) {
        GameLoopThread loop;
        Application& app = loop.GetApplication();
        app.SetDataRequired(true);
        app.SetGame(new CMountProbe(&seen));
        loop.Start();
        loop.Stop();  // waits for shutdown; a hang is ended by the test timeout
        return !app.HasStartupFailed() && app.GetLeakedHeapCount() == 0 && FileSystemManager::Get() == nullptr;
    }

    std::string AboutText() {
        std::ifstream in(ENGINE_SOURCE_DIR "/data/disc0/disc/about.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir m_dir;
    std::filesystem::path m_bundle;
};

}  // namespace

TEST_F(ImageStartupTest, ShippedImageIsARootMountBetweenNativeAndArchives) {
    // A native copy of the same path is shadowed by the image.
    WriteBytes(m_bundle / "disc/about.txt", Bytes("native copy"));
    SSeen seen;
    EXPECT_TRUE(Boot(seen));
    EXPECT_EQ(seen.rootMounts, (std::vector<std::string>{"NativeFileSystem", "FileSystem", "ArchiveFileSystem"}));
    EXPECT_EQ(seen.about.status, FILE_OK);
    EXPECT_EQ(std::string(seen.about.data.begin(), seen.about.data.end()), AboutText());
}

TEST_F(ImageStartupTest, StartsWithoutTheImage) {
    std::filesystem::remove(m_bundle / "disc0.img");
    SSeen seen;
    EXPECT_TRUE(Boot(seen));
    EXPECT_EQ(seen.rootMounts.size(), 3u);
    EXPECT_EQ(seen.about.status, FILE_NOT_OPENED);
}

TEST_F(ImageStartupTest, StartsWithADamagedImage) {
    WriteBytes(m_bundle / "disc0.img", Bytes("TDG-FILE-SYSTEM but nothing after it"));
    SSeen seen;
    EXPECT_TRUE(Boot(seen));
    EXPECT_EQ(seen.about.status, FILE_NOT_OPENED);
}
