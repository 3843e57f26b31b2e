// The crowd videos the bundle ships: every descriptor reads, names a media
// file beside it, and that file decodes.
#include "platform/video/video_decoder.h"
#include "video/video_descriptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {
TEST(ShippedVideos, EverySongHasAPositiveAndANegativeCrowdVideoThatDecodes) {
    const fs::path root = fs::path(ENGINE_BINARY_DIR) / "bundle" / "video";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    u32 songs = 0;
    for (const auto& song : fs::directory_iterator(root)) {
        ++songs;
        for (const char* kind : {"positive", "negative"}) {
            const fs::path xml = song.path() / kind / "video.xml";
            std::ifstream f(xml, std::ios::binary);
            ASSERT_TRUE(f) << xml;
            const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            SVideoDescriptor d;
            std::string error;
            ASSERT_TRUE(VideoDescriptor::Read(text.data(), text.size(), d, error)) << xml << ": " << error;
            EXPECT_TRUE(d.m_bLoop) << xml;
            const fs::path media = song.path() / kind / d.m_media.c_str();
            CVideoDecoder decoder;
            ASSERT_TRUE(decoder.Open(media.c_str(), error)) << error;
            EXPECT_GT(decoder.GetDuration(), 1.0) << media;
            decoder.DecodeAhead();
            EXPECT_NE(decoder.FrameAt(0.0), nullptr) << media;
        }
    }
    EXPECT_GT(songs, 0u);
}
}  // namespace

// The bundle's set-list timelines and the disconnected picture, read as the
// game reads them: through the file system mounted on the built bundle.
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/media_player.h"
#include "video/video_transition.h"

namespace {
TEST(ShippedVideos, TheDemoSetListsTransitionsAndTheDisconnectedPictureLoad) {
    FileSystemManager fsm(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
    CNativeFilesystem::Create(&fsm, "/", desc, 99, nullptr);
    CSetlistTransitionController c;
    ASSERT_TRUE(c.LoadSetlistTransitions("Warm-up Set"));
    for (u32 i = 0; i < CSetlistTransitionController::kTimelines; ++i)
        EXPECT_GT(c.GetTimeline(i).GetKeyCount(), 1u) << i;
    // The black-out starts black and fades up.
    EXPECT_FLOAT_EQ(c.GetTimeline(CSetlistTransitionController::kBlackOut).ValueAt(0.0f), 1.0f);
    Pointer<CVideoManager> manager(new CVideoManager());
    CMediaPlayer player(manager);
    ASSERT_TRUE(player.LoadDisconnectedPicture());
    EXPECT_GT(player.GetDisconnectedPicture()->GetBytes().size(), 64u);
}
}  // namespace
