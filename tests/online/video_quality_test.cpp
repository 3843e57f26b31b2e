// The automatic video quality and the streamed video source, with the real
// registry, event manager, stream cache, video loader, level of detail and
// file system.
#include "online/clients/video_quality.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage/temp_dir.h"
#include "video/video_loader.h"
#include "video/video_lod.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Checks how a measured download rate becomes a video quality level and an event, and how a
// streamed video source ties a loader stream to the level of detail and the stream cache. In the
// first fixture a test sets the cache's average, updates the quality object and takes the number
// of events posted since the last count. In the second, opening a source splits its path into area
// and key and may register the stream under that key; the tests then follow the registration
// through reopening, closing and refusal. The chunk callbacks use the same keys to link cache
// entries and to look for header files.
class CEventCounter {
public:
    CEventCounter() { EventManager::Instance().Subscribe(VideoQuality::kChangedEvent, Delegate()); }
    ~CEventCounter() { EventManager::Instance().Unsubscribe(VideoQuality::kChangedEvent, Delegate()); }
    // Reading also resets the count, so each expectation covers just the events since the previous
    // one.
    u32 Take() {
        const u32 n = m_uCount;
        m_uCount = 0;
        return n;
    }

private:
    // Built anew for both calls from the same object and method, so that Unsubscribe names the
    // same target as Subscribe did.
    EventDelegate Delegate() { return EventDelegate(this, &CEventCounter::OnEvent); }
    void OnEvent(u32, u32 kind, u32, uptr value) {
        EXPECT_EQ(kind, 0u);
        EXPECT_EQ(value, 0u);
        ++m_uCount;
    }
    u32 m_uCount = 0;
};

class VideoQualityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager comes first because the counter subscribes in its constructor. It is a
        // process-wide instance, so it is initialised only if it is not yet.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        counter = std::make_unique<CEventCounter>();
        config = GameConfig::Create();
        config->SetDefaults();
        ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, nullptr));
        cache = SS::GetStreamCache();
        ASSERT_NE(cache, nullptr);
        registry = std::make_unique<ServiceRegistry>();
        // The fixture keeps a plain pointer and does not delete the object: after registration it
        // is left to the registry, and the pointer must not be used once that has shut down.
        quality = new VideoQuality;
        IRegistered* r = quality;
        ASSERT_EQ(registry->RegisterFeature(VideoQuality::kKey, &r), 1u);
    }
    void TearDown() override {
        // The counter goes first, since its destructor unsubscribes from the event manager, which
        // is shut down last. The cache is released, matching the GetStreamCache call in SetUp,
        // before the system behind it ends.
        counter.reset();
        registry->Shutdown();
        registry.reset();
        SS::ReleaseStreamCache(cache);
        SS::Shutdown();
        GameConfig::Destroy();
        EventManager::Instance().Shutdown();
    }
    // One frame with the cache's figure set so that figure x 0.75 is the value.
    void Frame(f32 figure) {
        cache->averageDownload = figure;
        quality->Update(0.016f);
    }

    CGameConfig* config = nullptr;
    CStreamCache* cache = nullptr;
    std::unique_ptr<ServiceRegistry> registry;
    VideoQuality* quality = nullptr;
    std::unique_ptr<CEventCounter> counter;
};

TEST(VideoQualityLevels, TheLevelIsThatOfTheHighestThresholdStrictlyBelow) {
    struct Case {
        f32 measured;
        i32 level;
    } cases[] = {
        {-5.0f, 1}, {0.0f, 1}, {0.574f, 1}, {0.6f, 1}, {1.022f, 1}, {1.0221f, 2},
        {1.557f, 2}, {1.5571f, 3}, {100.0f, 3},
    };
    // The pairs around 1.022 and 1.557 show that the comparison is strict: the threshold itself
    // still gives the lower level, and a value just above it the next. Zero and negative values
    // give level 1.
    for (const Case& c : cases) EXPECT_EQ(VideoQuality::LevelFor(c.measured), c.level) << c.measured;
}

TEST_F(VideoQualityTest, TheFirstUpdatePostsOnceAndTheSameLevelPostsNothing) {
    EXPECT_EQ(VideoQuality::Find(), quality);
    EXPECT_EQ(quality->GetCurrentLevel(), -1);
    // The level starts at -1, so even the lowest result counts as a change and is posted.
    Frame(0.1f);
    EXPECT_EQ(quality->GetCurrentLevel(), 1);
    EXPECT_EQ(counter->Take(), 1u);
    // 0.2 x 0.75 = 0.15 is still level 1, so nothing is posted. Dividing by 0.75 in the later
    // calls lets the wanted value be written down directly.
    Frame(0.2f);
    Frame(1.0f / 0.75f);  // measured 1.0: still 1
    EXPECT_EQ(counter->Take(), 0u);
    Frame(1.5f / 0.75f);
    EXPECT_EQ(quality->GetCurrentLevel(), 2);
    Frame(1.6f / 0.75f);
    EXPECT_EQ(quality->GetCurrentLevel(), 3);
    // Two changes, 1 to 2 and 2 to 3, make two events.
    EXPECT_EQ(counter->Take(), 2u);
    // The figure is scaled: 1.2 measured raw is only 0.9.
    Frame(1.2f);
    EXPECT_EQ(quality->GetCurrentLevel(), 1);
    EXPECT_EQ(counter->Take(), 1u);
}

TEST_F(VideoQualityTest, AChosenSettingKeepsTheLevelAndPostsNothing) {
    // A setting other than 0 is the player's own choice, and Update then leaves the level at its
    // starting value of -1 although the figure would give 3.
    config->VideoQuality = 2;
    Frame(3.0f);
    EXPECT_EQ(quality->GetCurrentLevel(), -1);
    EXPECT_EQ(counter->Take(), 0u);
    config->VideoQuality = 0;
    // Works without another Update: the cache still holds 3.0, and 3.0 x 0.75 = 2.25 lies above
    // the top threshold.
    quality->ChooseAutomaticQuality();
    EXPECT_EQ(quality->GetCurrentLevel(), 3);
    EXPECT_EQ(counter->Take(), 1u);
}

TEST_F(VideoQualityTest, TheChannelVideoFindsItAsTheVideoQualityFeature) {
    // The same object is reached through the interface's own lookup, so the two must agree on the
    // registry key.
    EXPECT_EQ(IVideoQualityFeature::Find(), quality);
}

// The source: a real loader, the level of detail in the registry.
class StreamedVideoSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = std::make_unique<ServiceRegistry>();
        lod = new CVideoLod;
        IRegistered* r = lod;
        ASSERT_EQ(registry->RegisterFeature(CVideoLod::kKey, &r), 1u);
    }
    void TearDown() override {
        // The resolver and the file system are set for the whole class and point at locals of a
        // test, so they are cleared before another test can use them.
        CStreamedVideoSource::SetContentPathResolver(nullptr);
        CStreamedVideoSource::SetFileSystem(nullptr);
        registry->Shutdown();
        registry.reset();
    }
    std::unique_ptr<ServiceRegistry> registry;
    CVideoLod* lod = nullptr;
    // Sources are locals of the tests and are destroyed before TearDown, while the level of detail
    // they withdraw from is still registered.
    CVideoLoader loader;
};

TEST_F(StreamedVideoSourceTest, ANewSourceIsEmpty) {
    CStreamedVideoSource s;
    EXPECT_STREQ(s.GetAreaName(), "");
    EXPECT_STREQ(s.GetCacheKey(), "");
    EXPECT_EQ(s.GetStream(), nullptr);
    EXPECT_EQ(s.GetSlotValue(), 0u);
    EXPECT_FALSE(s.IsRegistered());
    EXPECT_FALSE(s.IsOpen());
}

TEST_F(StreamedVideoSourceTest, TheAreaAndKeyOfAPath) {
    struct Case {
        const char* path;
        const char* area;
        const char* key;
        bool registered;
    } cases[] = {
        {"encrypted_fast/streamed_data/folder/clip.mp4?keyname=d12", "streamed_data", "folder/clip.mp4", true},
        {"/ENCRYPTED/Streamed_Data/folder/clip.mp4", "Streamed_Data", "folder/clip.mp4", true},
        {"\\Encrypted_Fast\\encrypted\\streamed_data\\a\\b.mp4", "streamed_data", "a\\b.mp4", true},
        {"/videos/encrypted/streamed_data/clip.mp4", "videos", "encrypted/streamed_data/clip.mp4", false},
        {"//streamed_data//x.mp4", "streamed_data", "x.mp4", true},
        {"/encrypted", "", "", false},
    };
    // Leading "encrypted" and "encrypted_fast" parts are skipped, in any case, with either slash
    // and several in a row. The next part is the area, and the rest up to the question mark is the
    // key. In the fourth path "videos" comes first, so "encrypted" behind it stays in the key and
    // the source is not registered.
    for (const Case& c : cases) {
        CStreamedVideoSource s;
        s.SetSlotValue(4);
        CVideoLoaderStream* stream = s.Open(loader, c.path, CVideoLoaderStream::kFile, 0, 1);
        ASSERT_NE(stream, nullptr) << c.path;
        EXPECT_STREQ(s.GetAreaName(), c.area) << c.path;
        EXPECT_STREQ(s.GetCacheKey(), c.key) << c.path;
        // Registration needs both the streamed_data area, compared without regard to case, and a
        // key that is not empty.
        EXPECT_EQ(s.IsRegistered(), c.registered && *c.key) << c.path;
        EXPECT_TRUE(s.IsOpen());
        s.Close();
        // The test gives the stream back to the loader itself, after the source has let go of it,
        // so that each path starts with a free place.
        loader.Close(stream);
        EXPECT_EQ(lod->GetStreamCount(), 0u) << c.path;
        EXPECT_STREQ(s.GetAreaName(), "");
        EXPECT_STREQ(s.GetCacheKey(), "");
    }
}

TEST_F(StreamedVideoSourceTest, ARegisteredStreamFollowsTheSlotValueUntilClosedOrDestroyed) {
    {
        CStreamedVideoSource s;
        // The value is set before Open, so the stream is registered with 3 from the start. A later
        // SetSlotValue is passed on to the existing registration, as the lookup of 7 shows.
        s.SetSlotValue(3);
        CVideoLoaderStream* stream = s.Open(loader, "/streamed_data/show/v.mp4", CVideoLoaderStream::kFile, 9, 2);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetStartArgument(), 9u);
        ASSERT_TRUE(s.IsRegistered());
        u32 value = 0;
        ASSERT_TRUE(lod->FindStream("show/v.mp4", value));
        EXPECT_EQ(value, 3u);
        s.SetSlotValue(7);
        ASSERT_TRUE(lod->FindStream("show/v.mp4", value));
        EXPECT_EQ(value, 7u);
        // Opened again: the earlier registration goes first.
        ASSERT_NE(s.Open(loader, "/streamed_data/show/w.mp4", CVideoLoaderStream::kFile, 0, 2), nullptr);
        EXPECT_FALSE(lod->FindStream("show/v.mp4", value));
        // One stream, not two: reopening replaces the entry for v.mp4 with that of w.mp4.
        EXPECT_EQ(lod->GetStreamCount(), 1u);
    }
    EXPECT_EQ(lod->GetStreamCount(), 0u) << "the destructor withdraws the stream";
}

TEST_F(StreamedVideoSourceTest, NoFreeLoaderPlaceStartsAndRegistersNothing) {
    CStreamedVideoSource held[CVideoLoader::kStreamPlaces];
    // These paths are outside the streamed_data area, so they use up the loader's places without
    // adding to the level of detail's count.
    for (auto& s : held) ASSERT_NE(s.Open(loader, "/local/a.mp4", CVideoLoaderStream::kPlain, 0, 0), nullptr);
    CStreamedVideoSource s;
    // The path would qualify for registration, but without a loader stream there is nothing to
    // register, so Open returns null and the count stays at zero.
    EXPECT_EQ(s.Open(loader, "/streamed_data/x/y.mp4", CVideoLoaderStream::kFile, 0, 0), nullptr);
    EXPECT_FALSE(s.IsRegistered());
    EXPECT_EQ(lod->GetStreamCount(), 0u);
}

TEST_F(StreamedVideoSourceTest, ARefusedRegistrationPlaysUnregistered) {
    // The level of detail holds 16 streams at most.
    int others[CVideoLod::kMaxStreams];
    for (u32 i = 0; i < CVideoLod::kMaxStreams; ++i)
        ASSERT_TRUE(lod->Register(&others[i], ("k" + std::to_string(i)).c_str(), 0, 0));
    CStreamedVideoSource s;
    // Open still returns its stream: a full level of detail costs the source its registration, not
    // its playback.
    ASSERT_NE(s.Open(loader, "/streamed_data/x/y.mp4", CVideoLoaderStream::kFile, 0, 0), nullptr);
    EXPECT_FALSE(s.IsRegistered());
    // The owners are addresses on this test's stack, so they are withdrawn before it returns,
    // while the level of detail lives on until TearDown.
    for (int& o : others) lod->Unregister(&o);
}

TEST_F(StreamedVideoSourceTest, TheFinishedStreamClearsTheOpenByte) {
    TempDir dir;
    const std::string file = dir.File("clip.bin");
    std::ofstream(file) << "four";
    CStreamedVideoSource s;
    ASSERT_NE(s.Open(loader, file.c_str(), CVideoLoaderStream::kPlain, 0, 0), nullptr);
    EXPECT_TRUE(s.IsOpen());
    // The open state is cleared from within the loader's updates. The limit of four makes a stream
    // that does not finish fail the test instead of hanging it.
    for (int i = 0; i < 4 && s.IsOpen(); ++i) loader.Update();
    EXPECT_FALSE(s.IsOpen());
}

TEST_F(StreamedVideoSourceTest, StoredAndReleasedChunksAreLinkedUnderTheSourcesKey) {
    ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, nullptr));
    CStreamCache* cache = SS::GetStreamCache();
    cache->AddEntry("show/v.mp4", 100);
    cache->AddEntry("show/v.mp4.1", 10);
    CStreamedVideoSource s;
    ASSERT_NE(s.Open(loader, "/streamed_data/show/v.mp4", CVideoLoaderStream::kFile, 0, 0), nullptr);
    ASSERT_TRUE(s.IsRegistered());
    // A chunk request of its own path, as the loader's streams carry one.
    CVideoLoader chunkLoader;
    CVideoLoaderStream* chunk =
        chunkLoader.Open("/streamed_data/show/v.mp4.1?keyname=d1", CVideoLoaderStream::kPlain, 0, {}, {}, {}, {});
    ASSERT_NE(chunk, nullptr);
    // The chunk's key comes from its own path, with the area and the query cut off: show/v.mp4.1.
    // That entry gains a link, and the source's entry, show/v.mp4, gets a chain element whose
    // first value is the 5 passed here.
    s.OnChunkStored(chunk, 5, 0, 10);
    EXPECT_EQ(cache->Entries()["show/v.mp4.1"].linkCount, 1u);
    ASSERT_EQ(cache->Entries()["show/v.mp4"].chain.size(), 1u);
    EXPECT_EQ(cache->Entries()["show/v.mp4"].chain[0].first, 5u);
    // Releasing with the same 5 undoes both sides, the link count and the chain.
    s.OnChunkReleased(chunk, 5);
    EXPECT_EQ(cache->Entries()["show/v.mp4.1"].linkCount, 0u);
    EXPECT_TRUE(cache->Entries()["show/v.mp4"].chain.empty());
    // Unregistered sources link nothing.
    CStreamedVideoSource plain;
    ASSERT_NE(plain.Open(loader, "/videos/streamed_data/v.mp4", CVideoLoaderStream::kFile, 0, 0), nullptr);
    // The count was back at zero after the release above, so a link made here by mistake would
    // show.
    plain.OnChunkStored(chunk, 1, 0, 10);
    EXPECT_EQ(cache->Entries()["show/v.mp4.1"].linkCount, 0u);
    // From here on the cache pointer must not be used; the two calls below only have to return
    // without touching it.
    SS::ReleaseStreamCache(cache);
    SS::Shutdown();
    // Without the streamed-content system the callbacks do nothing.
    s.OnChunkStored(chunk, 5, 0, 10);
    s.OnChunkReleased(chunk, 5);
}

// Puts a slash in front so that the path starts at the root mount, and refuses paths with
// "unknown" in them to play the failing case. It adds nothing else, so the streamcache folder and
// the .header ending come from the source.
class CMapResolver final : public IContentPathResolver {
public:
    bool ResolveContentPath(const char* path, CFixedString<260>& out) override {
        if (std::string(path).find("unknown") != std::string::npos) return false;
        out.Format("/%s", path);
        return true;
    }
};

TEST_F(StreamedVideoSourceTest, AChunkIsCachedWhenItsHeaderFileOpens) {
    TempDir dir;
    FileSystemManager fs(nullptr);
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(dir.Path().string().c_str());
    u32 id = 0;
    ASSERT_EQ(fs.MountNative("/", d, 0, &id), 0u);
    std::filesystem::create_directories(dir.Path() / "streamcache" / "show");
    std::ofstream((dir.Path() / "streamcache" / "show" / "v.mp4.header").string()) << "h";
    CMapResolver resolver;
    CStreamedVideoSource::SetFileSystem(&fs);
    CStreamedVideoSource s;
    ASSERT_NE(s.Open(loader, "/streamed_data/show/v.mp4", CVideoLoaderStream::kFile, 0, 0), nullptr);
    CVideoLoader other;
    // Each question uses a fresh stream from a second loader and closes it again. The answer
    // depends on the chunk's path, not on the source's: w.mp4 is reported as missing although the
    // source itself plays v.mp4.
    auto ask = [&](const char* path) {
        CVideoLoaderStream* chunk = other.Open(path, CVideoLoaderStream::kPlain, 0, {}, {}, {}, {});
        const bool cached = s.IsChunkCached(chunk, 0, 0, 0);
        other.Close(chunk);
        return cached;
    };
    // Has to come before the resolver is set. The header file is already there, so the missing
    // resolver alone makes the answer false.
    EXPECT_FALSE(ask("/streamed_data/show/v.mp4")) << "no resolver: not cached";
    CStreamedVideoSource::SetContentPathResolver(&resolver);
    EXPECT_TRUE(ask("/streamed_data/show/v.mp4?keyname=d1"));
    EXPECT_FALSE(ask("/streamed_data/show/w.mp4"));
    EXPECT_FALSE(ask("/streamed_data/unknown/v.mp4"));
}

}  // namespace
